// CRectObj: rectangles, rounded rectangles and ellipses.
#pragma once

#include "document/objects/zvobj.h"

class CRectObj : public CZvObj {
    DECLARE_SERIAL(CRectObj)
public:
    enum Shape : int { rectangle = 0, roundRectangle = 1, ellipse = 2 };

    CRectObj();
    explicit CRectObj(const CRect& position);

    // reset: both roundness values become a quarter of the shorter side;
    // otherwise each is held to 1 ... its side (0 for a side of 0).
    void AdjustRoundness(BOOL reset);

    // Record after the head: WORD 0, WORD shape, roundness x, roundness y.
    void Serialize(CArchive& ar) override;
    int GetHandleCount(int mode) const override;
    void GetHandle(POINT& out, int n, int mode) const override;
    BOOL Intersects(const RECT& rect) const override;
    BOOL MoveHandleTo(int n, POINT point, int mode) override;
    void GetTypeName(CString& out) const override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    void DrawOutline(CDC* dc, const RECT& rect) override;
    BOOL MoveTo(const RECT& rect) override;
    BOOL SetRotation(int angle) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    // Takes a device pixel off the far edges when a thick pen is selected and
    // the AdjustDraw setting asks for it.
    static void AdjustDrawRect(CDC* dc, RECT& rect);

    // Old pattern numbers 0-21 to cells of the pattern strip.
    static int OldPatternToCell(int oldPattern);

    int m_nShape = rectangle;
    CPoint m_roundness;
};
