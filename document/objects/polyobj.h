// CPolyObj: closed polygons, polylines and straight lines. The points are kept
// in the frame in which they were last laid out; stretching the object changes
// only its position, and the points are mapped onto it when drawn.
#pragma once

#include "document/objects/zvobj.h"
#include "platform/core/exceptions.h"

#include <vector>

class CObList;

class CPolyObj : public CZvObj {
    DECLARE_SERIAL(CPolyObj)
public:
    enum Kind : int { polygon = 0, polyline = 1, line = 2 };
    // The record's point count is 16 bits wide.
    static constexpr int kMaxStoredPoints = 0xFFFF;

    CPolyObj();
    explicit CPolyObj(const CRect& position);

    // Adds a point given in label units; see the layout rules in the .cpp.
    void AddPoint(POINT point, IObjView* view, BOOL dropCollinear);
    // Keeps the first n points (never fewer than 2) and lays out again.
    int SetPointCount(int n);
    BOOL RecalcBounds(BOOL normalise);
    void LabelToFrame(POINT* points, int count) const;
    void FrameToLabel(POINT* points, int count) const;
    // The points in label units.
    std::vector<POINT> GetLabelPoints() const;

    // The older format's multi-polyline record: one polyline per piece between
    // separator points, appended to the list with the document set.
    static void CreateFromOld(CFile* file, UINT version, const LegacyLayoutRecord* layout,
                              IObjDocument* document, CObList* list);

    // Record after the head: WORD 0, kind, reserved, 1, count, capacity (16 bits
    // each), frame, then count points. Saving refuses more points than the
    // count can hold.
    void Serialize(CArchive& ar) override;
    void GetHandle(POINT& out, int n, int mode) const override;
    int GetHandleCount(int mode) const override;
    UINT GetHandleCursor(int n, int mode) const override;
    BOOL Intersects(const RECT& rect) const override;
    BOOL MoveHandleTo(int n, POINT point, int mode) override;
    void ConstrainHandlePoint(POINT& out, int n, POINT point, int mode,
                              const RECT& start) const override;
    void GetTypeName(CString& out) const override;
    DWORD GetAttrMask(DWORD mask) const override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    void DrawOutline(CDC* dc, const RECT& rect) override;
    BOOL MoveTo(const RECT& rect) override;
    BOOL OnEditProperties() override;
    BOOL SetRotation(int angle) override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return int(m_points.size()); }
    const POINT* GetPoints() const { return m_points.data(); }

    int m_nKind = polygon;
    WORD m_wReserved = 0;
    CRect m_frame;

private:
    bool UsesPointHandles(int mode) const { return m_nKind == line || mode == ZV_TRACK_CREATE; }
    // Extends the laid-out frame by the point just added; false when the full
    // RecalcBounds is needed instead.
    bool GrowBoundsBy(POINT point, int countBefore);
    void RememberBox(const CRect& box);
    int m_nCount = 0;
    std::vector<POINT> m_points; // size() is the capacity
    // The box of the first m_boxCount points without the pen, as the last
    // bounds pass left it with the frame m_boxFrame.
    CRect m_pointBox;
    CRect m_boxFrame;
    int m_boxCount = -1;
};

// Raised when a polygon holds more points than its record can count.
class CPolyPointCountException : public CArchiveException {
public:
    explicit CPolyPointCountException(int count)
        : CArchiveException(CArchiveException::genericException), m_nCount(count) {}
    int m_nCount;

protected:
    CString Describe() const override;
};
