// CColorPicker: the colour field of dialogs and panels. A swatch with a
// drop-down arrow opens a popup grid of the 16 palette colours (standard or
// greys) and the 16 custom colours, with a button for the colour dialog.
// ColorPaletteModel is its list of colours and current entry without a
// window; ColorPopupPlacement places the popup on the screen of its button.
#pragma once

#include "platform/framework/wnd.h"
#include "shell/controls/tilegrid.h"

#include <memory>
#include <vector>

class CDataExchange;
class QFrame;

// The 16 fixed colours of each palette mode (0 standard, 1 greys).
const COLORREF* ColorPaletteEntries(int mode);

// Where the pickers find the 16 custom colours (the label template's); a
// null pointer falls back to the colour dialog's own set.
void SetColorPickerCustomColors(COLORREF* sixteen);
COLORREF* GetColorPickerCustomColors();

class ColorPaletteModel {
public:
    ColorPaletteModel();
    // 0 standard, 1 greys: rewrites entries 0-15.
    void SetPaletteMode(int mode);
    int PaletteMode() const { return m_mode; }
    // Entries after the 16th are removed; outside grey mode the custom
    // colours follow, each once; the colour that was current stays current
    // (appended when it is gone).
    void Refresh(const COLORREF* custom);
    int GetCount() const { return int(m_colors.size()); }
    int GetCurSel() const { return m_current; }
    void SetCurSel(int index) { m_current = index >= 0 && index < GetCount() ? index : -1; }
    COLORREF GetColor(int index) const;
    COLORREF CurrentColor() const { return GetColor(m_current); }
    // The index of the colour, appended when absent.
    int AddColor(COLORREF color);
    void SetItemColor(int index, COLORREF color);
    // Selects the colour, appending it when absent (loading from data).
    void SelectColor(COLORREF color) { m_current = AddColor(color); }
    // Page Up/Left/Up, Page Down/Right/Down, Home, End; TRUE when the entry changed.
    bool OnKey(UINT key);

private:
    std::vector<COLORREF> m_colors;
    int m_current = -1;
    int m_mode = 0;
};

// The popup's top-left corner: below the button, or above it when it would
// pass the bottom of the button's screen; moved left to end at that screen's
// right edge. All rectangles in global coordinates.
void ColorPopupPlacement(const CRect& button, const CSize& popup, const CRect& screen,
                         CPoint& topLeft);

class CColorPicker : public CWnd {
public:
    CColorPicker();
    ~CColorPicker() override;
    // The picker takes the placeholder's place, id, help id and tooltip.
    BOOL CreateFromPlaceholder(CWnd* dialog, int controlId);
    BOOL Create(QWidget* parent, int controlId, DWORD style = 0);

    void SetPaletteMode(int mode);
    int GetCount() const { return m_model.GetCount(); }
    int GetCurSel() const { return m_model.GetCurSel(); }
    void SetCurSel(int index);
    COLORREF GetColor(int index) const { return m_model.GetColor(index); }
    int AddColor(COLORREF color);
    void SetItemColor(int index, COLORREF color);
    COLORREF GetSelectedColor() const { return m_model.CurrentColor(); }
    void SelectColor(COLORREF color);
    ColorPaletteModel& Model() { return m_model; }

    // Opens the popup (as a press on the arrow does).
    void OpenPopup();
    void ClosePopup(bool chosen);
    bool IsPopupOpen() const;
    // Chooses a popup cell as a click does, and closes the popup.
    void ChooseCell(int index);
    // The more-colours button: the colour dialog over the custom colours.
    void MoreColors();
    QFrame* Popup() const { return m_popup; }
    CTileGrid& Grid() { return m_grid; }

    // Widget events.
    void OnPaint(class QPainter& p, int width, int height, bool focused);
    void OnKey(UINT key);
    void Notify();

private:
    ColorPaletteModel m_model;
    DWORD m_style = 0;
    QFrame* m_popup = nullptr;
    CTileGrid m_grid;
    int m_openIndex = -1;
};

// Saving takes the current colour; loading selects it (appended when absent).
void DDX_ColorPicker(CDataExchange* dx, int controlId, COLORREF& color);
