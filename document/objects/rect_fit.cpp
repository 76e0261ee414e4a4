/*
 * Integer arithmetic for scaling rectangles and fitting proportions; both functions keep no state
 * and write their result through out.
 */
#include "document/objects/rect_fit.h"

#include <cstdlib>

void ScaleRect(RECT& out, const RECT& in, int mx, int my, int dx, int dy) {
    // The edges are computed before out is written, so in and out may be the same rectangle.
    const LONG x = MulDiv(in.left, mx, dx);
    const LONG y = MulDiv(in.top, my, dy);
    const LONG right = MulDiv(in.right, mx, dx);
    const LONG bottom = MulDiv(in.bottom, my, dy);
    out = RECT{x, y, right, bottom};
}

void FitRectKeepAspect(const RECT& box, const RECT& shape, RECT& out, BOOL cover) {
    const int w0 = std::abs(shape.right - shape.left);
    const int h0 = std::abs(shape.bottom - shape.top);
    const int W = std::abs(box.right - box.left);
    const int H = std::abs(box.bottom - box.top);
    // For a 100x50 box and a 40x40 shape, h1 is 100 and w1 is 50: fitting inside gives 50x50,
    // covering gives 100x100. A shape side of zero takes the box's size instead of dividing by
    // zero.
    const int h1 = w0 ? MulDiv(h0, W, w0) : H;
    const int w1 = h0 ? MulDiv(w0, H, h0) : W;
    int w, h;
    if (!cover) {
        if (h1 > H) {
            w = w1;
            h = H;
        } else if (w1 > W) {
            w = W;
            h = h1;
        } else {
            w = w1;
            h = h1;
        }
    } else {
        if (h1 < H) {
            w = w1;
            h = H;
        } else if (w1 < W) {
            w = W;
            h = h1;
        } else {
            w = w1;
            h = h1;
        }
    }
    out.left = box.left;
    out.top = box.top;
    out.right = box.left + (box.right < box.left ? -w : w);
    out.bottom = box.top + (box.bottom < box.top ? -h : h);
}
