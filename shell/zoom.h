// Zoom of the label windows: values in tenths of a percent (1000 = 100 %),
// the nine zoom steps, the printer-dot zoom (one printer dot per screen
// pixel), the zoom box of the first toolbar and the zoom dialog.
#pragma once

#include "platform/framework/controlbars.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <array>

class QComboBox;

enum : UINT {
    IDC_ZOOM_BOX = 2300,
};

inline constexpr std::array<int, 9> kZoomSteps = {25, 50, 75, 100, 125, 150, 200, 300, 400};
inline constexpr int kPrinterDotEntry = 9;

// The next step above (larger) or below the zoom, times 10; -1 when none.
int NextZoomStep(int zoom, bool larger);
// The zoom step index of a zoom (zoom / 10 is a step), or -1.
int ZoomStepIndex(int zoom);
// The printer-dot zoom of the active label document; (1000, 1000) without one.
CSize GetPrinterDotZoom();
// A zoom pair the label view can draw with: values of 0 or below (a printer
// reporting no resolution) are refused.
inline bool IsUsableZoom(int zx, int zy) {
    return zx > 0 && zy > 0;
}

// The ten entries of the zoom list: the steps in string 1254's format, then
// the printer-dot entry (string IDS_ZOOM_PRINTER_DOT).
QStringList ZoomListTexts();

class CZoomToolBar : public CToolBar {
public:
    // Loads the toolbar; a label toolbar gets the zoom box in place of its
    // zoom button (shown while the bar lies horizontally).
    BOOL LoadToolBar(UINT nIDResource);
    UINT GetResourceId() const { return m_nResource; }
    // Shows the zoom (x) in the box.
    void SetZoom(int zoom);
    QComboBox* GetZoomBox() const { return m_pBox; }
    BOOL IsZoomBoxShown() const { return m_pBox && !m_bBoxHidden; }
    // The box's selection: a step, or the printer-dot zoom's x value.
    int GetSelectedZoom() const;
    // What choosing an entry of the box does.
    void OnZoomSelChange();
    // The bar lies horizontally (box) or vertically (plain button).
    void SetVertical(bool vertical);

private:
    void ShowBox();
    void HideBox();

    QComboBox* m_pBox = nullptr;
    QAction* m_pBoxAction = nullptr;
    BOOL m_bBoxHidden = FALSE;
    int m_nZoomButton = -1;
    UINT m_nResource = 0;
};

class CZoomDlg : public CDialogHelp {
public:
    explicit CZoomDlg(CWnd* parent = nullptr) : CDialogHelp(IDD_ZOOM, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    int m_nZoomX = 1000;
    int m_nZoomY = 1000;
};
