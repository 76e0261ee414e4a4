// The status monitor's behaviour without its windows: the dispatcher of the partner's
// status messages, the pause, resume and delete buttons, the focus cycle, the
// notification-area cycle and the geometry of bars and windows. Everything it does to
// the screen, the spooler and the partner goes through MonitorHost, so the whole state
// machine runs headless in tests; zvwatch's windows implement the host.
#pragma once

#include "platform/core/geometry.h"
#include "platform/print/status_protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::monitor {

enum class MonitorWindow { Full, Mini };

// Display states (also the "MonitorDisplay" preference).
enum Display : int { kDisplayFull = 0, kDisplayMini = 1, kDisplayNone = 2 };

// State pictures.
enum StatePicture : int { kStateNormal = 1, kStateError = 2, kStateFatal = 3, kStateWarning = 4 };

// Button states.
enum ButtonState : int { kButtonNone = 0, kButtonPaused = 1, kButtonResumed = 2 };

// The stops of a window's focus cycle, in Tab order (the mini window has no help button).
enum FocusStop : int { kFocusPause = 0, kFocusResume = 1, kFocusDelete = 2, kFocusHelp = 3 };

// The two tape slots: their pictures and tape texts.
enum TapeSlot : int { kTapeSlot1 = 1, kTapeSlot2 = 2 };
// The tape kind until a record names one.
constexpr int kTapeKindUnknown = 10;

// Corners of the work area a window can be moved to.
enum WorkAreaCorner : int {
    kCornerTopLeft = 0,
    kCornerBottomLeft = 1,
    kCornerTopRight = 2,
    kCornerBottomRight = 3,
};

// Control ids of the monitor windows.
enum MonitorControl : int {
    kCtlTapeText1 = 1000,
    kCtlStatePicture = 1003,
    kCtlStatusText = 1004,
    kCtlTapeText2 = 1005,
    kCtlHelp = 1006,
    kCtlProgress = 1007,
    kCtlPercent = 1009,
    kCtlPause = 1010,
    kCtlResume = 1011,
    kCtlDelete = 1012,
    kCtlTapePicture1 = 1013,
    kCtlPageCount = 1014,
    kCtlNumber = 1015,
    kCtlDocumentName = 1016,
    kCtlTapePicture2 = 1017,
    kCtlFilePicture = 1018,
};

// Texts of the text library the monitor uses itself.
enum MonitorString : unsigned {
    kStrNoErrors = 0,
    kStrPrinterNotFound = 305,
    kStrConfirmDelete = 308,
    kStrMappingFailed = 309,
    kStrFatal = 310,
    kStrStringMissing = 311,
    kStrErrorCaption = 400,
    kStrConfirmCaption = 401,
    kStrFatalFormat = 1000,
};

enum class ConfirmAnswer { Ok, Cancel, Failed };

class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    // Windows. Showing one window hides the other; the shown one becomes the
    // foreground window. Full when the text library has no mini window and Mini
    // is asked: nothing is shown.
    virtual bool HasMiniWindow() const = 0;
    virtual void ShowDisplay(int display) = 0;
    virtual bool IsMiniShown() const = 0;
    virtual void SetTopmost(bool topmost) = 0; // the full window
    virtual void SetForeground(MonitorWindow window) = 0;
    // Button looks of one window: running (resume checked) or paused (pause checked).
    virtual void SetButtonLook(MonitorWindow window, bool paused) = 0;
    virtual void EnableResume(MonitorWindow window, bool enable) = 0;
    virtual void EnableJobButtons() = 0;
    virtual void SetFocusControl(MonitorWindow window, int controlId) = 0;

    // Contents.
    virtual void SetStatusText(const std::string& text) = 0; // control 1004 of the full window
    virtual void DrawStatePicture(int state) = 0;            // erases, then draws
    virtual void SetDocumentName(const std::string& name) = 0;
    virtual void DrawTapeKind(int slot, int kind) = 0; // erases tape picture 1 or 2, then draws
    // The model library's "show tape text" call for one window.
    virtual void ShowTapeText(MonitorWindow window, std::intptr_t a, std::intptr_t b,
                              std::intptr_t c, std::intptr_t d, std::intptr_t e,
                              std::intptr_t f) = 0;
    virtual void SetTapeText1(const std::string& text) = 0;
    virtual void SetPageCount(unsigned pages) = 0; // both windows
    // Progress bar with percent (and the percent text) of both windows, then their
    // cooling bars when `cooling` is given.
    virtual void DrawProgress(int percent, std::optional<int> cooling) = 0;

    // Texts, messages and the end.
    virtual std::optional<std::string> LoadText(unsigned id) = 0;
    virtual void ShowError(const std::string& text) = 0; // caption 400, error icon
    virtual ConfirmAnswer Confirm() = 0;                 // the delete confirmation
    virtual void EndMonitor() = 0;                       // destroys the hidden main window

    // The partner and the spooler.
    // The mapped bytes of mapping `number`; nothing (with errno in *error) when it
    // cannot be opened or mapped.
    virtual std::optional<std::vector<std::uint8_t>> ReadMapping(std::uint32_t number,
                                                                 int* error) = 0;
    // Sends a reply to the partner's endpoint; false when the endpoint is gone.
    virtual bool SendReply(std::uint32_t endpoint, std::uint16_t reply) = 0;
    // Whether the printer's jobs are spooled (its attributes lack the direct bit).
    virtual bool IsSpooled(const std::string& printer) = 0;
    // SetJob on the spooler; false when the printer cannot be opened.
    virtual bool ControlJob(const std::string& printer, std::uint32_t jobId,
                            std::uint32_t command) = 0;
};

struct MonitorState {
    bool jobPresent = false;
    std::uint32_t jobId = 0;
    std::string printerName;
    bool spooled = false;
    std::uint32_t driverEndpoint = 0;
    unsigned statusTextId = 0; // also the help context
    int statePicture = kStateNormal;
    bool alertShown = false, statusAlert = false, pendingAlert = false;
    bool fatal = false, resumed = true;
    int buttonState = kButtonResumed;
    int tapeKind1 = kTapeKindUnknown, tapeKind2 = kTapeKindUnknown;
    std::uint8_t inchFlag = 0;
    int percent = 0, coolingPercent = 0;
    int display = kDisplayFull;
    int displayPreference = kDisplayFull;
    int focusFull = kFocusDelete, focusMini = kFocusDelete; // the next stop of each cycle
    bool focusMoveFull = false, focusMoveMini = false;
    bool confirmShown = false;
    bool ended = false;
};

class MonitorCore {
public:
    explicit MonitorCore(MonitorHost& host);

    MonitorState& State() { return m_state; }
    const MonitorState& State() const { return m_state; }

    // The first window after start, from the "MonitorDisplay" preference.
    void Start(int displayPreference);

    // The partner's message as `receiving` got it. Always answers 1.
    int OnStatusMessage(MonitorWindow receiving, std::uint32_t wParam, std::intptr_t lParam);
    // The same message while the delete confirmation is open: handled for its owner
    // window; true when the confirmation must close.
    bool OnStatusMessageDuringConfirm(MonitorWindow owner, std::uint32_t wParam,
                                      std::intptr_t lParam);

    // Buttons (the press from a focus move is told by the window's focus-move flag).
    void OnPause(MonitorWindow window);
    void OnResume(MonitorWindow window);
    void OnDelete(MonitorWindow window);
    // The Tab accelerator as `window` got it.
    void OnTab(MonitorWindow window);
    // A left click on the notification-area icon.
    void OnTrayClick();

private:
    // The message classes after the record class.
    void OnAlert(std::uint16_t cls, std::uint16_t code);
    void OnStatus(MonitorWindow receiving, std::uint16_t code);
    void OnWindowCommand(std::uint16_t code, std::intptr_t lParam);
    void AlertForward(bool topmost);
    void ReadRecord(std::uint16_t code, std::uint32_t mapping);
    void ShowStatusText(unsigned id);
    void SetLookBoth(bool paused);
    void Reply(std::uint16_t reply);
    void SpoolerCommand(std::uint32_t command);
    void Show(int display);
    void EndJob();
    bool& FocusMove(MonitorWindow w) {
        return w == MonitorWindow::Full ? m_state.focusMoveFull : m_state.focusMoveMini;
    }
    int& FocusPosition(MonitorWindow w) {
        return w == MonitorWindow::Full ? m_state.focusFull : m_state.focusMini;
    }

    MonitorHost& m_host;
    MonitorState m_state;
};

// ---- geometry (pixels; divisions truncate toward zero)

struct BarGeometry {
    int width = 0, height = 0;     // the stretched bar from (0, 0)
    bool lines = false;            // the one-pixel lines are drawn
    int lineX = 0, lineHeight = 0; // the moving line; the other line is at x = 0
    int startLineHeight = 0;
};
// The progress bar in a control of w x h pixels.
BarGeometry ProgressBarGeometry(int w, int h, int percent);
// The cooling bar; nothing (width 0, no lines) for 0 percent.
BarGeometry CoolingBarGeometry(int w, int h, int percent);

// Where a window of `size` goes: its saved top-left clamped into the work area, or the
// bottom-right corner when either saved value is missing.
CPoint RestoreWindowPosition(std::optional<int> savedX, std::optional<int> savedY, CSize size,
                             const CRect& workArea);
// Where a window goes in a corner (a WorkAreaCorner); any other value: nothing.
std::optional<CPoint> MoveToCorner(int corner, CSize size, const CRect& workArea);

// A percent as the partner may send it, clamped to 0..100 before any drawing.
int ClampPercent(long long percent);

} // namespace zv::monitor
