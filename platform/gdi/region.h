// Regions: sets of device pixels kept as y-bands of sorted x intervals, and the
// rasterisers that turn shapes into them. Every filled shape, pen stroke and clip of
// the drawing layer goes through this one representation, so that pixel rules (the
// right and bottom edges excluded, top-left sampling) hold the same everywhere.
#pragma once

#include "platform/core/geometry.h"

#include <vector>

struct DPoint {
    double x = 0;
    double y = 0;
};

class PixelRegion {
public:
    struct Band {
        int top = 0;
        int bottom = 0;
        std::vector<int> xs; // pairs [x0, x1), sorted, disjoint, not touching
    };

    PixelRegion() = default;
    explicit PixelRegion(const RECT& r);

    static PixelRegion FromRect(int l, int t, int r, int b) {
        return PixelRegion(RECT{l, t, r, b});
    }
    // Pixels whose centre lies inside the polygons (several closed contours), with the
    // given fill mode (ALTERNATE or WINDING). Vertices are in pixel-corner coordinates:
    // the square (0,0)-(10,0)-(10,10)-(0,10) covers exactly 10 x 10 pixels.
    //
    // The shape makers take an optional clip rectangle: only the rows inside it are
    // rasterised and spans are cut one pixel beyond its sides, so that the cost follows
    // the clip, not the shape, and every pixel inside the clip is what the whole shape
    // would give.
    static PixelRegion FromPolygons(const std::vector<std::vector<DPoint>>& contours, int fillMode,
                                    const RECT* clip = nullptr);
    static PixelRegion FromPolygon(const POINT* pts, int count, int fillMode,
                                   const RECT* clip = nullptr);
    // The ellipse inscribed in [l, r) x [t, b), symmetric inside the box.
    static PixelRegion Ellipse(int l, int t, int r, int b, const RECT* clip = nullptr);
    // Rectangle [l, r) x [t, b) whose corners are quarters of an ew x eh ellipse.
    static PixelRegion RoundRect(int l, int t, int r, int b, int ew, int eh,
                                 const RECT* clip = nullptr);
    // Disc of the given diameter centred on (cx, cy) (pixel-corner coordinates).
    static PixelRegion Disc(double cx, double cy, double diameter, const RECT* clip = nullptr);

    // Rows of spans, each row y with its [x0, x1) pairs in any order; built by the pen.
    static PixelRegion FromRows(int top, std::vector<std::vector<int>>& rows);
    // The union of rectangles [left, right) x [top, bottom), one band for each run of rows
    // that the same rectangles cross (empty rectangles add nothing).
    static PixelRegion FromRects(const std::vector<RECT>& rects);

    bool IsEmpty() const { return bands_.empty(); }
    CRect Box() const;
    int Complexity() const; // NULLREGION, SIMPLEREGION or COMPLEXREGION
    bool Contains(int x, int y) const;
    bool IntersectsRect(const RECT& r) const;
    bool operator==(const PixelRegion& o) const;
    void Offset(int dx, int dy);
    // The region less everything outside [left, right) x [top, bottom): the
    // pixels of `*this & PixelRegion(r)`, made in place.
    void ClipTo(const RECT& r);
    std::size_t PixelCount() const;

    // op is RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
    static PixelRegion Combine(const PixelRegion& a, const PixelRegion& b, int op);
    PixelRegion operator&(const PixelRegion& o) const { return Combine(*this, o, 1); }
    PixelRegion operator|(const PixelRegion& o) const { return Combine(*this, o, 2); }
    PixelRegion operator-(const PixelRegion& o) const { return Combine(*this, o, 4); }
    // The pixels of the region that have a 4-neighbour outside it.
    PixelRegion Boundary() const;
    // The region less everything within w pixels of its outside horizontally and h
    // vertically (used for frames of regions).
    PixelRegion Erode(int w, int h) const;

    const std::vector<Band>& Bands() const { return bands_; }
    // The band holding row y, or nullptr.
    const Band* BandAt(int y) const;

private:
    void AppendBand(int top, int bottom, std::vector<int>&& xs);
    std::vector<Band> bands_;
};
