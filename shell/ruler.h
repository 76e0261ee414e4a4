// The rulers of a label window and the splitter that carries them: every
// pane of the splitter (a label view) has a horizontal ruler above it and a
// vertical ruler at its left, scaled in the display unit at the window's
// zoom. The splitter also turns the wheel into scrolling and, with Ctrl, into
// zoom steps, and shows the pointer and drag markers the view reports.
#pragma once

#include "platform/framework/splitter.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <cstdint>

class CZvView;

constexpr UINT WM_RULER_CURSOR = WM_USER + 102;
constexpr UINT WM_RULER_TRACKRECT = WM_USER + 103;
constexpr int kRulerMinThickness = 17;

// One record of the ruler unit table.
struct RulerUnit {
    const char* abbreviation;
    int fontHeight;
    int ticksPerInchX1000;
    int labelDivisor;
    int majorInterval;
    int mediumInterval;
};
// The record of a unit (0 mm, 1 in, 2 pt); entry 3 is the inch in tenths.
const RulerUnit& GetRulerUnit(int entry);

// The tick spacing of a ruler: the unit record, and the step (a power of ten)
// that keeps neighbouring ticks at least 4 pixels apart. A zoom or a pixel
// density of 0 or below gives step 0: no ticks at all.
struct RulerScale {
    const RulerUnit* unit;
    int step;
};
RulerScale ComputeRulerScale(int unit, int zoom, int pixelsPerInch);
// The pixel offset of tick i along the axis before the scroll and corner
// offsets: ceil(i x step x zoom x P / (ticks per 1000 inches)), zoom in tenths of a percent.
int64_t RulerTickOffset(const RulerScale& scale, int64_t i, int zoom, int pixelsPerInch);

class CRulerBar : public CWnd {
public:
    enum Kind { kHorizontal = 1, kVertical = 2 };
    explicit CRulerBar(int kind) : m_nKind(kind) {}

    BOOL Create(CWnd* splitter, UINT nID, const CRect& rect);
    int GetKind() const { return m_nKind; }
    void SetShown(BOOL shown) { m_bShown = shown; }
    BOOL IsShown() const { return m_bShown; }
    void SetZoom(int zoom) { m_nZoom = zoom; }
    int GetZoom() const { return m_nZoom; }
    // The view's scroll position along the axis; repaints at once.
    void SetScrollPos(int pixels);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetSize(int cornerWidth, int cornerHeight) {
        m_cxCorner = cornerWidth;
        m_cyCorner = cornerHeight;
    }
    // Moves marker 0 or 1 to a position along the axis (-1 hides it).
    void SetMarker(int position, int index);
    int GetMarker(int index) const { return m_markers[index & 1]; }
    // The display unit of all rulers (0 mm, 1 in, 2 pt).
    static void SetRulerUnit(int unit);
    static int GetRulerUnitIndex();

    // Draws the ruler into an image of its client size.
    void Render(class QImage& image) const;
    bool PreQtEvent(QWidget* widget, QEvent* event) override;
    void PostNcDestroy() override { delete this; }

private:
    void OnCornerMouse(CPoint point, bool doubleClick);

    BOOL m_bShown = TRUE;
    int m_nZoom = 1000;
    int m_nKind;
    int m_nScrollPos = 0;
    int m_cxCorner = kRulerMinThickness;
    int m_cyCorner = kRulerMinThickness;
    int m_markers[2] = {-1, -1};
    bool m_bCornerCapture = false;
};

class CRulerSplitWnd : public CSplitterWnd {
    DECLARE_DYNCREATE(CRulerSplitWnd)
public:
    CRulerSplitWnd();

    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit,
                    CCreateContext* pContext) override;
    void RecalcLayout() override;
    void DeleteView(int row, int col) override;
    void DeleteRow(int rowDelete) override;
    void DeleteColumn(int colDelete) override;
    void TrackRowSize(int y, int row) override;
    void TrackColumnSize(int x, int col) override;

    void ShowRulers(BOOL show);
    // Gives every pane's view the zoom, recomputes its scroll sizes and the
    // rulers' scale, and lays out again.
    void SetZoom(int zx, int zy);
    CRulerBar* GetRuler(int row, int col, int kind) const;
    CRulerBar* GetRulerOfView(const CWnd* view, int kind) const;
    int GetRulerWidth() const { return m_cxRuler; }
    int GetRulerHeight() const { return m_cyRuler; }
    static UINT RulerId(int row, int col, int kind) {
        return kind == CRulerBar::kHorizontal ? UINT(16 * (row + 2650) + col)
                                              : UINT(16 * row + col + 42700);
    }

    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    LRESULT OnRulerCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnRulerTrackRect(WPARAM wParam, LPARAM lParam);
    void OnDestroy();

protected:
    DECLARE_MESSAGE_MAP()
    BOOL CreateRuler(int row, int col, int kind, const CRect& rect);
    void DestroyRulers(int row, int col);
    void RenumberRulers(int fromRow, int fromCol, int toRow, int toCol);
    BOOL RulersShown() const;
    void GetFrameZoom(int& zx, int& zy) const;

    int m_cxRuler = kRulerMinThickness;
    int m_cyRuler = kRulerMinThickness;
    BOOL m_bExtentShown = FALSE;
};
