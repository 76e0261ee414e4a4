// Points, sizes and rectangles with the semantics of the platform's structures:
// rectangles exclude their right and bottom edges.
#pragma once

#include "platform/core/wintypes.h"

// POINT, SIZE and RECT are plain data, zero by default. CPoint, CSize and CRect add operations but
// no fields, so they can be passed wherever the plain structure is expected.
struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
// Nothing enforces left <= right or top <= bottom; code that needs this order calls NormalizeRect
// first.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CSize;
class CRect;

// A position. Adding or subtracting a size moves it, while subtracting another point gives the
// distance as a CSize.
class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int ix, int iy) {
        x = ix;
        y = iy;
    }
    CPoint(POINT p) : POINT(p) {}
    // Explicit, so a size turns into a point only where the code asks for it.
    explicit CPoint(SIZE s) {
        x = s.cx;
        y = s.cy;
    }
    // Low word x, high word y, both sign-extended (mouse message parameters).
    explicit CPoint(DWORD_PTR packed) {
        // The cast to SHORT restores the sign: packed 0x0005FFFF gives x -1 and y 5, where the
        // bare low word would give 65535.
        x = SHORT(LOWORD(packed));
        y = SHORT(HIWORD(packed));
    }

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void Offset(SIZE s) { Offset(s.cx, s.cy); }
    bool operator==(const POINT& p) const { return x == p.x && y == p.y; }
    bool operator!=(const POINT& p) const { return !(*this == p); }
    CPoint& operator+=(SIZE s) {
        x += s.cx;
        y += s.cy;
        return *this;
    }
    CPoint& operator-=(SIZE s) {
        x -= s.cx;
        y -= s.cy;
        return *this;
    }
    CPoint& operator+=(POINT p) {
        x += p.x;
        y += p.y;
        return *this;
    }
    CPoint& operator-=(POINT p) {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    // Only declared here, because CSize is still incomplete; the body follows that class.
    inline CSize operator-(POINT p) const;
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int icx, int icy) {
        cx = icx;
        cy = icy;
    }
    CSize(SIZE s) : SIZE(s) {}
    explicit CSize(POINT p) {
        cx = p.x;
        cy = p.y;
    }

    bool operator==(const SIZE& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const SIZE& s) const { return !(*this == s); }
    CSize& operator+=(SIZE s) {
        cx += s.cx;
        cy += s.cy;
        return *this;
    }
    CSize& operator-=(SIZE s) {
        cx -= s.cx;
        cy -= s.cy;
        return *this;
    }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

// The offset that leads from p to this point: (10, 7) - (4, 5) is (6, 2).
inline CSize CPoint::operator-(POINT p) const {
    return CSize(x - p.x, y - p.y);
}

// A rectangle stored as two corners. The methods keep the coordinates as given and do not reorder
// them, apart from NormalizeRect.
class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& r) : RECT(r) {}
    // Origin (10, 20) with size (30, 40) gives right 40 and bottom 60. A negative size gives a
    // reversed rectangle.
    CRect(POINT topLeft, SIZE size) {
        left = topLeft.x;
        top = topLeft.y;
        right = left + size.cx;
        bottom = top + size.cy;
    }
    CRect(POINT topLeft, POINT bottomRight) {
        left = topLeft.x;
        top = topLeft.y;
        right = bottomRight.x;
        bottom = bottomRight.y;
    }

    // Negative when the edges are reversed, as is Height.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction toward zero: edges 0 and 5 give 2, edges -5 and 0 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty: no area (width or height <= 0). Null: all four coordinates 0.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // (5, 5, 5, 5) is empty but not null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // The right and bottom edges are outside the rectangle.
    bool PtInRect(POINT p) const {
        // (0, 0, 10, 10) contains (9, 9) but not (10, 9). A reversed rectangle contains no point.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // The pointer is dereferenced here and in EqualRect, so it must not be null.
    void CopyRect(const RECT* r) { *this = *r; }
    bool EqualRect(const RECT* r) const { return *this == *r; }

    // Swaps reversed edges: (10, 10, 2, 4) becomes (2, 4, 10, 10). A rectangle dragged up or to
    // the left counts as empty until this is done.
    void NormalizeRect();
    // Moves both opposite edges outward, so the width grows by 2 * dx: (10, 10, 20, 20) inflated
    // by 3 is (7, 7, 23, 23).
    void InflateRect(int dx, int dy) {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // The fields of r are used as four margins, not as coordinates.
    void InflateRect(const RECT& r) { InflateRect(r.left, r.top, r.right, r.bottom); }
    // There is no lower limit: a width of 4 deflated by 3 becomes -2, and the rectangle counts as
    // empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    // Opposite edges move by the same amount, so the size stays the same.
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Both return false and leave an empty rectangle when there is no common area.
    bool IntersectRect(const RECT& a, const RECT& b);
    // Empty operands are ignored; false when both are empty.
    bool UnionRect(const RECT& a, const RECT& b);

    // Compares coordinates, not areas, so two empty rectangles at different places are unequal.
    bool operator==(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    CRect& operator+=(POINT p) {
        OffsetRect(p);
        return *this;
    }
    CRect& operator-=(POINT p) {
        OffsetRect(-p.x, -p.y);
        return *this;
    }
    CRect& operator&=(const RECT& r) {
        IntersectRect(*this, r);
        return *this;
    }
    CRect& operator|=(const RECT& r) {
        UnionRect(*this, r);
        return *this;
    }
    CRect operator+(POINT p) const {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    CRect operator-(POINT p) const {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    // Without a common area the result is (0, 0, 0, 0).
    CRect operator&(const RECT& o) const {
        CRect r;
        r.IntersectRect(*this, o);
        return r;
    }
    // The smallest rectangle around both, including any gap: (0, 0, 2, 2) | (8, 8, 10, 10) is (0,
    // 0, 10, 10).
    CRect operator|(const RECT& o) const {
        CRect r;
        r.UnionRect(*this, o);
        return r;
    }

    // Lets a CRect be passed where a RECT pointer is wanted. The pointer refers to this object, so
    // writes through it change the rectangle.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};
