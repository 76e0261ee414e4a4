// What the property dock, the object dock and their panels know without
// windows: which panels are offered and shown and where they go, the object
// palette's items and order, and the panels' own states with the messages a
// user's action sends. The widgets in propdock.h and objdock.h show these
// models and feed them the user's actions; tests drive them directly.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/panelmsg.h"

#include <array>
#include <functional>
#include <vector>

class CWinApp;
class CLayoutSheet;

// --- property dock

constexpr int kDockPanelCount = 6; // page, font, layout, text, colour, database

struct DockPanelPlace {
    bool buttonVisible = false;
    CPoint button; // top-left of the toggle button
    bool visible = false;
    CPoint panel; // top-left of the panel
};

class PropertyDockModel {
public:
    PropertyDockModel();
    // "PropertyDock" profile keys; the colour panel's offered default is given.
    void LoadSettings(CWinApp* app, int colorOfferedDefault);
    void SaveSettings(CWinApp* app) const;

    void SetSizes(CSize button, const std::array<int, kDockPanelCount>& panelWidths, int barHeight);
    int PanelWidth(int index) const { return m_widths[size_t(index)]; }
    int OfferedCount() const;
    bool Offered(int index) const { return m_offered[size_t(index)] != 0; }
    bool Shown(int index) const { return m_shown[size_t(index)] != 0; }
    bool Docked() const { return m_docked; }
    BOOL AutoRegulation() const { return m_autoRegulation; }
    void SetAutoRegulation(BOOL on) { m_autoRegulation = on; }

    // A toggle button (or a close button, checked false) of a panel; with the
    // docking frame's width for the automatic fitting.
    void Toggle(int index, bool checked, int frameWidth);
    // WM_PANEL_SHOW: switched on as by a click, when its button is offered.
    bool Show(int index, int frameWidth);
    // Floating: only the first shown panel stays on. Docked again: as it is.
    void SetDocked(bool docked);
    // The options page: panels no longer offered are switched off.
    void SetOffered(const std::array<BYTE, kDockPanelCount>& offered);
    void FitPanelsToWidth(int index, int frameWidth);
    // Places buttons and panels; the size of the bar.
    CSize Layout(std::array<DockPanelPlace, kDockPanelCount>& places) const;
    const std::array<BYTE, kDockPanelCount>& OfferedFlags() const { return m_offered; }
    const std::array<BYTE, kDockPanelCount>& ShownFlags() const { return m_shown; }

private:
    std::array<BYTE, kDockPanelCount> m_offered{};
    std::array<BYTE, kDockPanelCount> m_shown{};
    std::array<int, kDockPanelCount> m_widths{};
    BOOL m_autoRegulation = TRUE;
    bool m_docked = true;
    CSize m_button{24, 24};
    int m_barHeight = 80;
};

// --- check-box list and drag-reorder list

struct PaletteRow {
    int image = 0;
    CString caption;
    DWORD_PTR data = 0; // the check: 0 unchecked, above 0 checked
    bool selected = false;
    bool cut = false;
};

// A palette: availability of the built-in kinds, one check per position and
// one image index per position. A position is listed when its kind is
// available (an image index beyond the availability array counts as
// available unless `unavailable` says otherwise).
struct PaletteArrays {
    std::vector<BYTE> availability;
    std::vector<BYTE> checks;
    std::vector<int> order;
    std::function<bool(int image)> unavailable;
    bool Listed(size_t position) const;
};

class CheckListModel {
public:
    std::vector<PaletteRow>& Rows() { return m_rows; }
    const std::vector<PaletteRow>& Rows() const { return m_rows; }
    void InsertItem(int index, const CString& caption, int image);
    void SetChecks(const PaletteArrays& palette);
    void GetChecks(PaletteArrays& palette) const;
    // A click on a report row toggles its check.
    void Click(int row);
    // The space bar toggles every selected row.
    void Space();
    bool Checked(int row) const { return m_rows[size_t(row)].data > 0; }

protected:
    std::vector<PaletteRow> m_rows;
};

class DragListModel : public CheckListModel {
public:
    void Fill(const PaletteArrays& palette, const std::vector<CString>& names);
    // The listed positions take the rows' sequence; others keep their entries.
    void ReadBack(PaletteArrays& palette) const;
    // Moves a row from source to target; the rows between close up.
    void MoveItem(int source, int target);
    // A drag from a row released over a row (-1: outside the list: nothing).
    void Drop(int source, int target) {
        if (target >= 0)
            MoveItem(source, target);
    }
};

// --- object dock palette

constexpr int kBuiltinKinds = 7;
// The caption of an embedded-object class (no class registry names one).
constexpr const char* kUnregisteredClassName = "None";
// Insert commands of the built-in kinds in kind order.
extern const UINT kObjectKindCommands[kBuiltinKinds];

class ObjectPaletteModel {
public:
    ObjectPaletteModel();
    // Availability of the built-in kinds is fixed here; names are the captions
    // (image index order: built-in kinds, then OLE classes).
    void Load(CWinApp* app, const std::array<BYTE, kBuiltinKinds>& available,
              const std::vector<CString>& builtinNames);
    void Save(CWinApp* app) const;
    // The items of the palette in order: image indices.
    const std::vector<int>& Items() const { return m_items; }
    CString Caption(int image) const;
    bool IsAvailable(int image) const;
    void ApplyOrder(const std::vector<BYTE>& show, const std::vector<int>& order);
    // Show flags and order with the palette's present sequence written into
    // the shown positions.
    void GetOrder(std::vector<BYTE>& show, std::vector<int>& order) const;
    // Moves a palette item (drag inside the palette).
    void MoveItem(int from, int to);
    // A new OLE class: -1 when already present, 0 when classes are not offered.
    int AddOleClass(const CString& clsid, const CString& name);
    // Takes an embedded-object class out of the palette: its item, caption,
    // class text and one position of the order and show arrays; the images
    // above it move one lower. FALSE for a built-in kind or an unknown image.
    bool RemoveOleClass(int image);
    // The class text of an embedded-object class item; empty for other images.
    CString ClassOf(int image) const;
    void SetDimmed(int image, bool dimmed);
    bool Dimmed(int image) const;
    BOOL ShowCaptions() const { return m_showItem; }
    // Whether embedded-object classes join the palette ("OleRegst").
    BOOL OleClassesOffered() const { return m_oleRegst; }
    void SetOleClassesOffered(BOOL on) { m_oleRegst = on; }
    void SetShowCaptions(BOOL on) { m_showItem = on; }
    PaletteArrays Arrays() const;
    const std::vector<CString>& Names() const { return m_names; }
    // The insert command of an item (0 for an OLE class).
    static UINT CommandOf(int image) {
        return image >= 0 && image < kBuiltinKinds ? kObjectKindCommands[image] : 0;
    }

private:
    std::array<BYTE, kBuiltinKinds> m_available{};
    std::vector<CString> m_names;
    std::vector<CString> m_classes; // CLSID texts, image 7 + i
    std::vector<BYTE> m_show;
    std::vector<int> m_order;
    std::vector<int> m_items;
    std::vector<int> m_dimmed;
    BOOL m_showItem = TRUE;
    BOOL m_oleRegst = TRUE;
};

// --- page panel

// What the page panel offers for a printer.
enum PagePanelMode : int {
    kPagePanelMedia = 4,   // media and tape lists, length and margin
    kPagePanelNoMedia = 8, // a printer of the family without media: its widths
    kPagePanelOther = 12,  // a printer outside the family, or a table mode with bit 2
};
int GetPagePanelMode(DWORD modelCode, WORD tableMode, DWORD caps);
// The longest label in label units: the model's maximum in dots at its
// resolution, or kPanelMaxLength when the model gives none (or no resolution).
LONG PagePanelMaxLength(LONG maxDots, LONG resolution);
// A typed length or margin: the parsed value, or the old one when the text
// is empty, not a number, or (for a length) zero or negative.
LONG ParsePanelLength(const CString& text, int unit, LONG oldValue, bool mustBePositive);

// --- font panel

// The largest point size the editor accepts, in label units (a point is 10).
constexpr DWORD kMaxPanelPoint = 9990;

struct FontPanelState {
    CString face;
    DWORD style = 0; // 1 italic, 2 bold
    DWORD point = 0;
    DWORD effect = 0;
    DWORD strikeout = 0;
    DWORD underline = 0;
    bool operator==(const FontPanelState& o) const {
        return face == o.face && style == o.style && point == o.point && effect == o.effect &&
               strikeout == o.strikeout && underline == o.underline;
    }
};

class FontPanelModel {
public:
    // A state reported to the dock. While a typed size is being echoed the
    // reports of the same selection are ignored; a report from a newly
    // selected object is always shown.
    bool ShowState(const FontPanelState& state, const void* source);
    // The typed or chosen point size text (in points); which-bit 2.
    DWORD ApplyPointText(const CString& text);
    // Style buttons (which 4), underline and strikeout pairs (32, 16), effects (8).
    DWORD SetStyle(bool bold, bool italic);
    DWORD ClickUnderline(int value, bool nowChecked);
    DWORD ClickStrikeout(int value, bool nowChecked);
    DWORD ClickEffect(int effect, bool nowChecked);
    DWORD ChooseFace(const CString& face);
    // The guard after a typed size was applied (timer 15).
    void StartEchoGuard() { m_guard = true; }
    void StopEchoGuard() { m_guard = false; }
    bool EchoGuard() const { return m_guard; }
    const FontPanelState& State() const { return m_state; }
    FontPanelState& State() { return m_state; }

private:
    FontPanelState m_state;
    bool m_guard = false;
    const void* m_source = nullptr;
};

// --- text panel

struct TextPanelState {
    int hAlign = 0, vAlign = 0, option = 0;
    int linePitch = 0, charPitch = 0;
    int vertical = 0;
};

class TextPanelModel {
public:
    // The character (line) pitch from the edit's text plus a spin step,
    // clamped to -100..300 (-100..100); which-bit 4 (8).
    DWORD ApplyCharPitch(const CString& text, int step);
    DWORD ApplyLinePitch(const CString& text, int step);
    DWORD SetHAlign(int v) {
        m_state.hAlign = v;
        return 1;
    }
    DWORD SetVAlign(int v) {
        m_state.vAlign = v;
        return 2;
    }
    DWORD SetLinePreset(int v) {
        m_state.linePitch = v;
        return 8;
    }
    DWORD SetVertical(int v) {
        m_state.vertical = v;
        return 16;
    }
    DWORD SetOption(int v) {
        m_state.option = v;
        return 32;
    }
    // The preset radio of the line pitch: 0 negative, 1 zero, 2 positive.
    int LinePreset() const { return m_state.linePitch < 0 ? 0 : m_state.linePitch == 0 ? 1 : 2; }
    TextPanelState& State() { return m_state; }
    const TextPanelState& State() const { return m_state; }

private:
    TextPanelState m_state;
};

// The record position of the database panel: "current/count", never past the
// count; empty when there are no records.
CString DatabasePositionText(long current, long count);

// A class id text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as its 16 bytes
// (the first three groups little-endian, as the id is stored); FALSE for any
// other text (out untouched).
bool ParseClassIdText(const CString& text, unsigned char out[16]);
