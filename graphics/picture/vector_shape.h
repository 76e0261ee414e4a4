// CVectorShape: draws one shape of a shape-library set (document/objects/
// shape_lib.h) into a device context: centred, as a pair of picture parts,
// stretched like a frame, or fitted to a rectangle. One renderer per drawing,
// on the stack; all drawing is done in device pixels.
#pragma once

#include "document/objects/shape_lib.h"
#include "platform/core/coll_list.h"
#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gdi/gdidefs.h"

#include <vector>

class CDC;

// One part of a built shape: its polygons back to back.
class CShapePart : public CObject {
    DECLARE_DYNAMIC(CShapePart)
public:
    CShapePart() = default;
    ~CShapePart() override = default;

    // Copies a set of the library; FALSE (and the part left empty) when the
    // set is inconsistent or cannot be stored.
    BOOL CopyFrom(const ShapePolygonSet* set);
    // The sum of the point counts.
    int GetPointCount() const;
    // Polygon for one polygon, PolyPolygon for more, with the DC's pen, brush
    // and fill mode; FALSE when there is none.
    BOOL Draw(CDC* dc) const;

    int m_nPolygons = 0;
    std::vector<int> m_counts;
    std::vector<POINT> m_points;
    COLORREF m_color = 0;
};

class CVectorShape {
public:
    explicit CVectorShape(int shapeSet) : m_nShapeSet(shapeSet) {}
    ~CVectorShape() { FreeParts(); }
    CVectorShape(const CVectorShape&) = delete;
    CVectorShape& operator=(const CVectorShape&) = delete;

    // Builds the shape in rect (whatever coordinates the caller uses). An
    // empty rectangle disables the renderer for good.
    BOOL Build(int shape, const RECT* rect, int rotation);
    void FreeParts();
    CShapePart* GetPart(int index) const;
    int GetPartCount() const { return int(m_parts.GetCount()); }

    // Each part centred on its own in rect, with the DC's pen and brush.
    BOOL Draw(CDC* dc, int shape, RECT rect, int rotation);
    // All parts centred as one, each in black or white by its own colour's
    // brightness (the DC's text and background colours).
    BOOL DrawWithPartColors(CDC* dc, int shape, RECT rect, int rotation);
    // The first parts of two shapes built in one square and mapped into rect.
    BOOL DrawPair(CDC* dc, int firstShape, int secondShape, RECT rect, int rotation);
    // The first part stretched into rect; with keepEnds the outer 5/11 at both
    // ends keep their proportions and only the middle stretches.
    BOOL DrawStretched(CDC* dc, int shape, const RECT* rect, int rotation, BOOL keepEnds);
    // Every part scaled (each axis on its own) from their common box into the
    // rectangle of the last build.
    BOOL FitToRect();

    static void GetPointBounds(RECT* out, int count, const POINT* points);
    static void OffsetPoints(int count, POINT* points, int dx, int dy);
    static void MapFromSquare(int rotation, RECT target, RECT square, CShapePart* part);
    static BOOL DrawPartCentred(CDC* dc, CShapePart* part, RECT rect);
    static void ColorToRgbQuad(RGBQUAD* out, COLORREF color);

    BOOL IsEnabled() const { return m_bEnabled; }
    const RECT& GetBuildRect() const { return m_rect; }

private:
    // The rectangle in device pixels, normalised.
    static RECT ToDevice(CDC* dc, RECT rect);

    RECT m_rect{0, 0, 0, 0};
    CObList m_parts;
    BOOL m_bEnabled = TRUE;
    int m_nShapeSet = 0;
};
