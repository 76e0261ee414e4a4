/*
 * Provides overflow-checked scaling of integers and the rectangle operations that need more than a
 * line. Intersection and union read their operands before storing the result, so the target may
 * itself be an operand.
 */
#include "platform/core/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// The 64-bit product cannot overflow. 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4. A zero
// divisor or a result outside int returns -1, which can also be a genuine result.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    std::int64_t num = std::int64_t(a) * std::int64_t(b);
    bool negative = (num < 0) != (c < 0);
    std::uint64_t n = num < 0 ? std::uint64_t(-num) : std::uint64_t(num);
    std::uint64_t d = c < 0 ? std::uint64_t(-std::int64_t(c)) : std::uint64_t(c);
    std::uint64_t q = (n + d / 2) / d; // half away from zero
    if (q > std::uint64_t(INT32_MAX) + (negative ? 1u : 0u))
        return -1;
    return negative ? int(-std::int64_t(q)) : int(q);
}

void CRect::NormalizeRect() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

bool CRect::IntersectRect(const RECT& a, const RECT& b) {
    CRect ra(a), rb(b);
    if (ra.IsRectEmpty() || rb.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    // Rectangles that only touch, one ending at 10 where the other starts, share no area.
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    *this = r;
    return true;
}

bool CRect::UnionRect(const RECT& a, const RECT& b) {
    CRect ra(a), rb(b);
    if (ra.IsRectEmpty()) {
        if (rb.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = rb;
        return true;
    }
    if (rb.IsRectEmpty()) {
        *this = ra;
        return true;
    }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
    return true;
}
