/*
 * Maps points between rectangles and turns them by quarter turns, changing the caller's data in
 * place; a rectangle is mapped as its two corner points.
 */
#include "document/objects/obj_geometry.h"

namespace {
LONG MapCoord(LONG v, LONG srcLo, LONG srcHi, LONG dstLo, LONG dstHi) {
    LONG srcExt = srcHi - srcLo;
    // MulDiv cannot divide by a zero extent.
    if (srcExt == 0)
        return LONG((std::int64_t(dstLo) + dstHi) / 2);
    // Rounds to the nearest unit: 15 in 10..30 mapped onto 100..200 gives 5 * 100 / 20 + 100 =
    // 125.
    return MulDiv(v - srcLo, dstHi - dstLo, srcExt) + dstLo;
}
} // namespace

void MapRect(const RECT& target, const RECT& source, RECT& rect) {
    POINT pts[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    MapPoints(target, source, pts, 2);
    // The corners are not put in order, so a mirrored target yields a reversed rectangle.
    rect = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

void MapPoints(const RECT& target, const RECT& source, POINT* points, int count) {
    for (int i = 0; i < count; ++i) {
        points[i].x = MapCoord(points[i].x, source.left, source.right, target.left, target.right);
        points[i].y = MapCoord(points[i].y, source.top, source.bottom, target.top, target.bottom);
    }
}

void RotatePoints(const RECT& frame, POINT* points, int count, int angle) {
    const double cx = (double(frame.left) + frame.right) / 2;
    const double cy = (double(frame.top) + frame.bottom) / 2;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        double nx, ny;
        switch (angle) {
        case 90:
        case -270:
            // In the frame (0, 0, 10, 4) the centre is (5, 2), and the point (10, 2) moves to (5,
            // 7).
            nx = cx - (y - cy);
            ny = cy + (x - cx);
            break;
        case 180:
        case -180:
            nx = 2 * cx - x;
            ny = 2 * cy - y;
            break;
        case -90:
        case 270:
            nx = cx + (y - cy);
            ny = cy - (x - cx);
            break;
        default:
            return;
        }
        points[i].x = LONG(nx);
        points[i].y = LONG(ny);
    }
}
