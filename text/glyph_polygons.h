// Glyph outlines as integer polygons: conversion of the native outline records
// (TTPOLYGONHEADER / TTPOLYCURVE), spline flattening, the synthetic italic shear, the
// synthetic bold thickening and filling. Synthetic styles and several effects are drawn
// from these polygons instead of through text output.
#pragma once

#include "platform/gdi/dc.h"

#include <vector>

// A set of closed polygons: the points of all polygons in order, and one count each.
struct PolygonSet {
    std::vector<POINT> points;
    std::vector<INT> counts;

    int PolygonCount() const { return int(counts.size()); }
    int PointTotal() const;
    void Clear() {
        points.clear();
        counts.clear();
    }
};

// The point capacity of the shared polygon sets. Conversion stops taking polygons
// when fewer than kOutlineReserve points remain.
constexpr int kPolygonCapacity = 10000;
constexpr int kOutlineReserve = 260;
// The most points one spline segment may produce.
constexpr int kMaxSplinePoints = 257;

// The two process-wide sets the renderers reuse (one user-interface thread only).
PolygonSet& PrimaryPolygons();
PolygonSet& SecondaryPolygons();

// Converts outline records into polygons appended to `out` (which is cleared
// first); no more than `capacity` points are ever written. `pixelUnit` (1-64) is the
// flattening resolution. Malformed records end the conversion. Returns the number
// of polygons.
int OutlineToPolygons(const BYTE* data, DWORD size, PolygonSet& out, int capacity, int pixelUnit);

// Flattens one quadratic segment given in 16.16 fixed point into whole-unit points
// appended to `out` (2^k of them for the level k chosen from the curvature).
// `running` counts the points of the current call; a segment that would take it
// above kMaxSplinePoints produces nothing. Returns the number of points added.
int FlattenSpline(std::vector<POINT>& out, POINT p0, POINT p1, POINT p2, int& running,
                  int pixelUnit);

// Synthetic italic: a 22.5-degree shear, along x for horizontal writing and along y
// at 900 and 2700; the glyph's black box follows.
void SlantPolygons(PolygonSet& set, GLYPHMETRICS& gm, int angle);

// Synthetic bold: moves every edge outward (w > 0) or inward (w < 0) by w / 3 in each
// axis; the glyph's black box grows by 2w / 3. Returns the new point total.
int EmboldenPolygons(PolygonSet& set, GLYPHMETRICS& gm, int w);

// Fills (and with a pen width outlines) the set in one colour, with the window origin
// moved by (dx, dy) for the call, through the context's fill mode.
void FillPolygons(CDC* dc, int dx, int dy, const PolygonSet& set, int penWidth, COLORREF colour);

// Synthetic styles on the shared primary set (italic slants by the angle, bold thickens
// by the stroke); bold also fills the shared secondary set with the inner edge, which is
// otherwise left empty.
void ApplySyntheticStyles(bool italic, bool bold, int angle, int stroke, GLYPHMETRICS& gm);

// One layer of a glyph: both shared sets filled (and outlined with a pen width), moved by
// (sx, sy) toward the lower right.
void FillGlyphLayer(CDC* dc, int sx, int sy, int pen, COLORREF colour);
