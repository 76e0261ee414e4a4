// CPropertyDock: the dock of six property panels (page, font, layout, text,
// colour, database) behind a column of toggle buttons. The panels show the
// active label and its selection and send every change to the active label
// view as a panel message; the dock receives the label's state back through
// the same messages. The panels' logic lives in dock_models.h.
#pragma once

#include "platform/framework/controlbars.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/colorpicker.h"
#include "shell/docks/dock_models.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QString>

class CLayoutSheet;
class CFontStatus;
class QAbstractButton;
class QIcon;
class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;

enum : UINT {
    IDW_PROPERTY_DOCK = 59512,
    IDD_PROPERTY_DOCK = 8001,
};

// The controls of the dock, which builds its panels itself (no dialog
// template); a panel's commands are the ids from its close button up.
enum : UINT {
    // The column of buttons that show and hide the panels, in panel order.
    IDC_DOCK_SHOW_PAGE = 8402,
    IDC_DOCK_SHOW_FONT = 8403,
    IDC_DOCK_SHOW_LAYOUT = 8404,
    IDC_DOCK_SHOW_TEXT = 8405,
    IDC_DOCK_SHOW_COLOR = 8406,
    IDC_DOCK_SHOW_DATABASE = 8407,
    // Page panel.
    IDC_DOCK_PAGE_CLOSE = 8408,
    IDC_DOCK_PAGE_LIST = 8409, // widths or media, by the printer's mode
    IDC_DOCK_PAGE_LENGTH = 8410,
    IDC_DOCK_PAGE_LENGTH_SPIN = 8411,
    IDC_DOCK_PAGE_AUTO_LENGTH = 8412,
    IDC_DOCK_PAGE_TAPE = 8413,
    IDC_DOCK_PAGE_PRINTER = 8414,
    IDC_DOCK_PAGE_MARGIN = 8415,
    IDC_DOCK_PAGE_MARGIN_SPIN = 8416,
    IDC_DOCK_PAGE_LANDSCAPE = 8417,
    IDC_DOCK_PAGE_PORTRAIT = 8418,
    IDC_DOCK_PAGE_LAST = 8421,
    // Font panel.
    IDC_DOCK_FONT_CLOSE = 8422,
    IDC_DOCK_FONT_FACE = 8423,
    IDC_DOCK_FONT_SIZE = 8424,
    IDC_DOCK_FONT_BOLD = 8425,
    IDC_DOCK_FONT_ITALIC = 8426,
    IDC_DOCK_FONT_UNDERLINE = 8427,
    IDC_DOCK_FONT_DOUBLE_UNDERLINE = 8428,
    IDC_DOCK_FONT_STRIKEOUT = 8429,
    IDC_DOCK_FONT_DOUBLE_STRIKEOUT = 8430,
    IDC_DOCK_FONT_EFFECT1 = 8431, // effects 1 to 6 in a row
    IDC_DOCK_FONT_EFFECT6 = 8436,
    // Layout panel: its buttons send the arrangement commands.
    IDC_DOCK_LAYOUT_CLOSE = 8437,
    IDC_DOCK_ALIGN_LEFT = 8438,
    IDC_DOCK_ALIGN_HCENTER = 8439,
    IDC_DOCK_ALIGN_RIGHT = 8440,
    IDC_DOCK_ALIGN_TOP = 8441,
    IDC_DOCK_ALIGN_VCENTER = 8442,
    IDC_DOCK_ALIGN_BOTTOM = 8443,
    IDC_DOCK_TURN_LEFT = 8444,
    IDC_DOCK_TURN_RIGHT = 8445,
    IDC_DOCK_GROW = 8446,
    IDC_DOCK_SHRINK = 8447,
    IDC_DOCK_FIT = 8448,
    IDC_DOCK_FIT_KEEP = 8449,
    IDC_DOCK_TO_FRONT = 8450,
    IDC_DOCK_TO_BACK = 8451,
    IDC_DOCK_GROUP = 8452,
    IDC_DOCK_UNGROUP = 8453,
    // Text panel: three buttons each for the horizontal and vertical alignment,
    // the line pitch presets (narrow, normal, wide) and the text option.
    IDC_DOCK_TEXT_CLOSE = 8454,
    IDC_DOCK_TEXT_HALIGN = 8455,
    IDC_DOCK_TEXT_VALIGN = 8458,
    IDC_DOCK_TEXT_PITCH_PRESET = 8461,
    IDC_DOCK_TEXT_HORIZONTAL = 8464,
    IDC_DOCK_TEXT_VERTICAL = 8465,
    IDC_DOCK_TEXT_OPTION = 8466,
    IDC_DOCK_TEXT_OPTION_LAST = 8468,
    IDC_DOCK_TEXT_CHAR_PITCH = 8490,
    IDC_DOCK_TEXT_LINE_PITCH = 8491,
    IDC_DOCK_TEXT_CHAR_PITCH_SPIN = 8492,
    IDC_DOCK_TEXT_LINE_PITCH_SPIN = 8493,
    // Colour panel.
    IDC_DOCK_COLOR_CLOSE = 8469,
    IDC_DOCK_PEN_COLOR = 8470,
    IDC_DOCK_BRUSH_COLOR = 8471,
    IDC_DOCK_BACK_COLOR = 8472,
    // Database panel.
    IDC_DOCK_DATABASE_CLOSE = 8476,
    IDC_DOCK_RECORD_FIRST = 8477,
    IDC_DOCK_RECORD_PREV = 8478,
    IDC_DOCK_RECORD_NEXT = 8479,
    IDC_DOCK_RECORD_LAST = 8480,
    IDC_DOCK_FIELD_NAMES = 8481,
    IDC_DOCK_FIELD_VALUES = 8482,
    IDC_DOCK_RECORD_POSITION = 8486,
};

// The text object's part of the text panel: its state record (the lParam of
// WM_PANEL_TEXT to the view) and the text defaults holder that reports to
// the dock. The text objects register it once at start-up; without it the
// text panel shows the defaults and sends nothing.
struct TextPanelBinding {
    // A new state record owned by the panel (the text object's CTextStatus).
    std::function<CObject*()> makeStatus;
    // The panel's state into the record, and a record or holder into a state.
    std::function<void(const TextPanelState& from, CObject* to)> write;
    std::function<bool(const CObject* from, TextPanelState& to)> read;
    // The defaults for new text, shown when the panel starts.
    std::function<void(TextPanelState& out)> defaults;
};
void RegisterTextPanel(TextPanelBinding binding);
// The binding to the text objects of text/textpanel.h (the main frame registers it).
void RegisterStandardTextPanel();

// How long the page, font and text panels wait after the last keystroke in
// an edit before they apply what was typed.
constexpr int kDockTypingDelayMs = 2000;

// Commands of the menu of the strip behind the property dock's controls.
enum : UINT {
    kCaptionDocked = ID_PROPDOCK_DOCKED,        // docked (checked) or floating
    kCaptionOptions = ID_OPTIONS_PROPERTY_DOCK, // the options, at the property dock's page
};

class CPropertyDock : public CDialogBar {
public:
    // The pause before typed values are applied (0: the standard delay);
    // process-wide, for every dock made later or now.
    static void SetTypingDelay(int ms);

    CPropertyDock();
    ~CPropertyDock() override;
    // Creates the bar, its buttons and panels in the frame.
    BOOL CreateDock(CWnd* frame);

    void TogglePanel(int index, bool checked);
    void SetPanelButtons(const std::array<BYTE, kDockPanelCount>& offered);
    // The small icon of a panel's toggle button (0..5), as lists show it.
    QIcon GetButtonIcon(int index) const;
    int CountOfferedPanels() const { return m_model.OfferedCount(); }
    PropertyDockModel& Model() { return m_model; }
    // Places buttons and panels as the model says.
    void RecalcPanels();
    // Idle refresh: layout, colour, database panels and the page panel's layout.
    void Refresh();
    // The dock's side of the panel messages.
    LRESULT OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable) override;

    // Panel states (for tests and the panels).
    FontPanelModel& FontModel() { return m_font; }
    TextPanelModel& TextModel() { return m_text; }
    // What the page panel shows.
    struct PageShown {
        int mode = kPagePanelMedia;
        LONG length = 0, margin = 0, width = 0;
        BOOL autoLength = FALSE, portrait = FALSE;
        int listIndex = -1, tapeIndex = -1;
        LONG maxLength = kPanelMaxLength;
        bool marginBold = false;
    };
    const PageShown& PageState() const { return m_page; }
    BOOL ShowLayout(const CLayoutSheet* layout);
    COLORREF PanelColor(int which) const { return m_colors[size_t(which - 1)]; }

    // The strip behind the controls: its menu (right button) and commands;
    // a double click gives the options command.
    struct CaptionEntry {
        UINT id;
        const char* fallback;
        bool enabled, checked;
    };
    std::vector<CaptionEntry> CaptionMenuEntries();
    void OnCaptionCommand(UINT id);
    void ShowCaptionMenu(const QPoint& global);
    QFrame* PanelWidget(int index) const { return m_panels[size_t(index)]; }

private:
    void BuildPanels();
    QFrame* BuildPagePanel();
    QFrame* BuildFontPanel();
    QFrame* BuildLayoutPanel();
    QFrame* BuildTextPanel();
    QFrame* BuildColorPanel();
    QFrame* BuildDatabasePanel();
    void ShowFont();
    // Shows the selected text's font (else the defaults) when it changed.
    void RefreshFontPanel();
    void ShowText();
    void PostPage(int code, LPARAM value);
    void PostFont(DWORD which);
    void PostText(DWORD which);
    void OnPageCommand(int id, int code);
    void OnFontCommand(int id, int code);
    void OnTextCommand(int id, int code);
    void RefreshLayoutPanel();
    void RefreshColorPanel();
    void RefreshDatabasePanel();
    void ApplyLength();
    // The text the length box shows for the automatic length.
    static CString AutoLengthText();
    // A typed or stepped length turns the automatic length off first.
    void LeaveAutoLength();
    void ApplyMargin();
    void ApplyPointSize();
    int FrameWidth() const;
    QWidget* Item(int id) const;
    void SetChecked(int id, bool on);
    bool IsChecked(int id) const;

    PropertyDockModel m_model;
    std::array<QFrame*, kDockPanelCount> m_panels{};
    std::array<QAbstractButton*, kDockPanelCount> m_buttons{};
    FontPanelModel m_font;
    const void* m_lastFontSource = nullptr;
    FontPanelState m_lastFontState;
    TextPanelModel m_text;
    std::unique_ptr<CFontStatus> m_fontStatus;
    std::unique_ptr<CObject> m_textStatus;
    CColorPicker m_pickers[3]; // fill, line, back
    std::array<COLORREF, 3> m_colors{};
    bool m_monoSeen = true;
    PageShown m_page;
    CString m_shownPrinter;
    std::vector<int> m_listIds, m_tapeIds, m_mediaTapeIds;
    bool m_bShowing = false;
    const CLayoutSheet* m_lastLayout = nullptr;
    DWORD m_lastLayoutStamp = 0;
};

// The main frame's property dock (null before it is made and after it goes).
CPropertyDock* GetPropertyDock();
// The database panel's record position, "current/count" with the 0-based
// current record; empty (the position is hidden) without records.
QString RecordPositionText(long current, long count);
