/*
 * Turns status messages, button presses and tray clicks into changes of one shared state and into
 * calls on the host, which does the drawing, job control and replies. OnStatusMessage splits a
 * message into class and code and passes it to the record, alert, status or window handler. A job
 * record supplies the endpoint, printer name and job id that replies and spooler commands depend
 * on. The button handlers share the focus flags and buttonState, which keeps a repeated press from
 * sending its command twice. Once EndJob has run, further status messages are ignored.
 */
#include "monitor/monitor_core.h"

#include "platform/print/spooler.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace zv::monitor {

namespace {
// The fatal-error format the text library may carry as string 1000; this one stands in
// when it does not.
constexpr const char* kDefaultFatalFormat = "Printer error %d.";

std::string FormatNumber(const std::string& format, int number) {
    // The format comes from a resource file: only one %d is honoured, anything else is
    // taken literally, so a translated text cannot make the formatting read arguments.
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With number 7, "Error %d of %d" becomes "Error 7 of %d". A percent sign at the very end
        // fails the length test and is copied as it is.
        if (!used && format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            out += std::to_string(number);
            used = true;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}
} // namespace

// The wide parameter lets a 64-bit value be limited before it is narrowed: 4294967297 gives 100,
// where narrowing first would give 1.
int ClampPercent(long long percent) {
    return int(std::clamp<long long>(percent, 0, 100));
}

MonitorCore::MonitorCore(MonitorHost& host) : m_host(host) {}

void MonitorCore::Start(int displayPreference) {
    if (displayPreference < kDisplayFull || displayPreference > kDisplayNone)
        displayPreference = kDisplayFull;
    // Without a mini window every preference, kDisplayNone included, becomes the full window.
    if (!m_host.HasMiniWindow())
        displayPreference = kDisplayFull;
    m_state.displayPreference = displayPreference;
    m_state.display = displayPreference;
    m_host.ShowDisplay(displayPreference);
}

// Changes the current display only. The preference stays, so OnResume can return to it after an
// alert has forced the full window open.
void MonitorCore::Show(int display) {
    m_state.display = display;
    m_host.ShowDisplay(display);
}

// Sets the look alone; buttonState is left to the caller, because the same look goes with
// different states.
void MonitorCore::SetLookBoth(bool paused) {
    m_host.SetButtonLook(MonitorWindow::Full, paused);
    if (m_host.HasMiniWindow())
        m_host.SetButtonLook(MonitorWindow::Mini, paused);
}

void MonitorCore::Reply(std::uint16_t reply) {
    // Only while the job's partner endpoint exists; before record 256 there is none.
    if (m_state.driverEndpoint != 0)
        m_host.SendReply(m_state.driverEndpoint, reply);
}

// Does nothing for a job that is not spooled, and drops the result of ControlJob. OnDelete calls
// ControlJob itself for the cancel because it has to report a failure.
void MonitorCore::SpoolerCommand(std::uint32_t command) {
    if (m_state.spooled)
        m_host.ControlJob(m_state.printerName, m_state.jobId, command);
}

void MonitorCore::EndJob() {
    // Set before the host call, so a status message delivered while EndMonitor runs is already
    // turned away.
    m_state.ended = true;
    m_host.EndMonitor();
}

void MonitorCore::ShowStatusText(unsigned id) {
    m_state.statusTextId = id;
    if (auto text = m_host.LoadText(id)) {
        m_host.SetStatusText(*text);
        return;
    }
    // A missing text is reported with its id in hexadecimal, so id 1000 adds " Code 3e8". The
    // status line is then emptied, or it would go on showing the previous message.
    char code[32];
    std::snprintf(code, sizeof code, " Code %x", id);
    m_host.ShowError(m_host.LoadText(kStrStringMissing).value_or("") + code);
    m_host.SetStatusText("");
}

void MonitorCore::AlertForward(bool topmost) {
    // False leaves an earlier topmost setting in place; it does not remove it.
    if (topmost)
        m_host.SetTopmost(true);
    if (m_state.display != kDisplayFull)
        Show(kDisplayFull);
    m_host.SetForeground(MonitorWindow::Full);
}

// The high word of wParam is the class and the low word the code: 0x00020005 is class 2, code 5.
// The result is 1 for refused and unknown messages too.
int MonitorCore::OnStatusMessage(MonitorWindow receiving, std::uint32_t wParam,
                                 std::intptr_t lParam) {
    if (wParam < kFirstAcceptedWParam || wParam > kLastAcceptedWParam || m_state.ended)
        return 1;
    const std::uint16_t cls = std::uint16_t(wParam >> 16);
    const std::uint16_t code = std::uint16_t(wParam & 0xFFFF);
    switch (cls) {
    case kClassRecord:
        // A record of whatever code drops both status flags, even when ReadRecord then ignores it.
        // alertShown is kept, so a warning or fatal alert goes on blocking tray clicks.
        m_state.statusAlert = m_state.pendingAlert = false;
        ReadRecord(code, std::uint32_t(lParam));
        break;
    case kClassWarning:
    case kClassFatal:
        OnAlert(cls, code);
        break;
    case kClassJobEnd:
        m_state.statusAlert = m_state.pendingAlert = false;
        // A job that ended normally is left to the spooler; only a partner that reports
        // the job unfinished has its spooled remainder cancelled.
        if (code == kJobEndUnfinished)
            SpoolerCommand(JOB_CONTROL_CANCEL);
        EndJob();
        break;
    case kClassStatus:
        OnStatus(receiving, code);
        break;
    case kClassWindow:
        OnWindowCommand(code, lParam);
        break;
    default:
        break;
    }
    return 1;
}

void MonitorCore::OnAlert(std::uint16_t cls, std::uint16_t code) {
    m_state.statusAlert = m_state.pendingAlert = false;
    AlertForward(true);
    m_state.resumed = false;
    m_state.focusFull = m_state.focusMini = kFocusPause;
    if (cls == kClassWarning) {
        ShowStatusText(code);
        m_state.statePicture = kStateError;
        m_host.DrawStatePicture(kStateError);
        SetLookBoth(true);
    } else {
        // Makes a later OnDelete cancel the job without asking first.
        m_state.fatal = true;
        // With the flag set, the masked bits are an error number to put into the format; without
        // it, the whole code is a text id.
        if (code & kFatalErrorNumberFlag) {
            m_state.statusTextId = kStrFatalFormat;
            const std::string format =
                m_host.LoadText(kStrFatalFormat).value_or(kDefaultFatalFormat);
            m_host.SetStatusText(FormatNumber(format, code & kFatalErrorNumberMask));
        } else {
            ShowStatusText(code);
        }
        m_state.statePicture = kStateFatal;
        m_host.DrawStatePicture(kStateFatal);
        SetLookBoth(true);
        m_host.EnableResume(MonitorWindow::Full, false);
        if (m_host.HasMiniWindow())
            m_host.EnableResume(MonitorWindow::Mini, false);
    }
    // Tray clicks stay blocked while alertShown is set. kButtonNone lets the next press of either
    // pause or resume act, whichever was pressed before the alert.
    m_state.alertShown = true;
    m_state.buttonState = kButtonNone;
}

void MonitorCore::OnStatus(MonitorWindow receiving, std::uint16_t code) {
    // The error flag wins when both flags are set.
    const bool error = code & kStatusErrorFlag;
    const bool warning = !error && (code & kStatusWarningFlag);
    const int state = error ? kStateError : warning ? kStateWarning : kStateNormal;
    const bool changed = state != m_state.statePicture;
    if (error || warning) {
        m_host.SetForeground(receiving);
        // Raised only when the state changes. After a class warning, which already set
        // kStateError, a status error leaves pendingAlert false.
        if (changed)
            m_state.pendingAlert = true;
    } else {
        m_state.pendingAlert = false;
    }
    ShowStatusText(code & kStatusTextMask);
    m_state.statePicture = state;
    if (changed)
        m_host.DrawStatePicture(state);
    if (error || warning) {
        // An error also makes the window topmost; a warning only brings it to the front.
        AlertForward(error);
        m_state.statusAlert = true;
    } else {
        m_state.statusAlert = false;
    }
}

void MonitorCore::OnWindowCommand(std::uint16_t code, std::intptr_t lParam) {
    // The low byte of the code is the command and the high byte its argument: 0x0203 is command 3
    // with argument 2. Only the cooling command uses lParam.
    const int argument = code >> 8;
    switch (code & 0xFF) {
    case kWindowShow: {
        // Stays -1 for an unknown argument, which leaves the windows as they are.
        int display = -1;
        if (argument == kShowPreferred)
            display = m_state.displayPreference;
        else if (argument == kShowFull)
            display = kDisplayFull;
        else if (argument == kShowMini)
            display = kDisplayMini;
        else if (argument == kShowNothing)
            display = kDisplayNone;
        if (display >= 0)
            Show(display);
        break;
    }
    case kWindowButtonLook:
        if (argument == kLookRunning || argument == kLookPaused) {
            SetLookBoth(argument == kLookPaused);
            m_state.buttonState = kButtonNone;
        }
        break;
    case kWindowStatePicture:
        // Other arguments redraw the picture as it is.
        if (argument == kPictureError)
            m_state.statePicture = kStateError;
        else if (argument == kPictureNormal)
            m_state.statePicture = kStateNormal;
        else if (argument == kPictureFatal)
            m_state.statePicture = kStateFatal;
        else if (argument == kPictureWarning)
            m_state.statePicture = kStateWarning;
        m_host.DrawStatePicture(m_state.statePicture);
        break;
    case kWindowCooling:
        // The cooling value is drawn together with the last print percentage, which it does not
        // change.
        m_state.coolingPercent = ClampPercent(lParam);
        m_host.DrawProgress(m_state.percent, m_state.coolingPercent);
        break;
    default:
        break;
    }
}

void MonitorCore::ReadRecord(std::uint16_t code, std::uint32_t mapping) {
    // Tested before the mapping is opened, so an unknown code is ignored without an error message.
    if (StatusRecordSize(code) == 0)
        return;
    int error = 0;
    auto view = m_host.ReadMapping(mapping, &error);
    if (!view) {
        m_host.ShowError(m_host.LoadText(kStrMappingFailed).value_or("") + std::to_string(error));
        return;
    }
    auto record = ParseStatusRecord(code, view->data(), view->size());
    if (!record)
        return; // a mapping smaller than its record is not read

    if (auto* job = std::get_if<JobRecord>(&*record)) {
        // Until this is set, OnDelete just ends the monitor. The name, id and endpoint stored
        // below are what SpoolerCommand and Reply work from.
        m_state.jobPresent = true;
        m_host.SetDocumentName(job->documentName);
        m_state.printerName = job->printerName;
        m_state.spooled = m_host.IsSpooled(job->printerName);
        m_state.jobId = job->jobId;
        m_state.driverEndpoint = job->driverEndpoint;
        m_state.statePicture = kStateNormal;
        m_host.DrawStatePicture(kStateNormal);
        m_host.EnableJobButtons();
    } else if (auto* media = std::get_if<MediaRecord>(&*record)) {
        m_state.tapeKind1 = media->tapeKind;
        m_host.DrawTapeKind(kTapeSlot1, media->tapeKind);
        m_state.inchFlag = media->inchFlag;
        // Each argument packs two values, one above bit 16 and one below, in the layout
        // BuildTapeText takes apart. Kind 3 with noKindText 0 gives c = 103 << 16, so string 103
        // is looked up; inchFlag 1 with number 0 gives d = 0x10000, which is above 0xFFFF and
        // selects inch names.
        const std::intptr_t a = std::intptr_t(media->valueA) << 16 | (media->valueB + 200);
        const std::intptr_t b = std::intptr_t(media->valueC) << 16 | media->widthCode;
        const std::intptr_t c = std::intptr_t(media->tapeKind + 100) << 16 | media->noKindText;
        const std::intptr_t d = std::intptr_t(media->inchFlag) << 16 | media->number;
        m_host.ShowTapeText(MonitorWindow::Full, a, b, c, d, 0, kTapeSlot1);
        if (m_host.HasMiniWindow())
            m_host.ShowTapeText(MonitorWindow::Mini, a, b, c, d, 0, kTapeSlot1);
        if (!media->tapeText.empty())
            m_host.SetTapeText1(media->tapeText);
    } else if (auto* progress = std::get_if<ProgressRecord>(&*record)) {
        // A count of 0 leaves the page count already shown.
        if (progress->pages != 0)
            m_host.SetPageCount(progress->pages);
        m_state.percent = ClampPercent(progress->percent);
        m_host.DrawProgress(m_state.percent, std::nullopt);
        if (progress->finished) {
            EndJob();
        } else {
            m_state.statePicture = kStateNormal;
        }
    } else if (auto* media2 = std::get_if<Media2Record>(&*record)) {
        m_state.tapeKind2 = media2->tapeKind;
        m_host.DrawTapeKind(kTapeSlot2, media2->tapeKind);
        const std::intptr_t a = media2->valueA + 200;
        const std::intptr_t b = std::intptr_t(media2->valueB) << 16 | media2->widthCode;
        const std::intptr_t c = std::intptr_t(media2->tapeKind + 100) << 16 | media2->noKindText;
        // The unit is taken from the last MediaRecord, so the order in which the two records
        // arrive matters.
        const std::intptr_t d = std::intptr_t(m_state.inchFlag) << 16;
        m_host.ShowTapeText(MonitorWindow::Full, a, b, c, d, 0, kTapeSlot2);
    }
}

bool MonitorCore::OnStatusMessageDuringConfirm(MonitorWindow owner, std::uint32_t wParam,
                                               std::intptr_t lParam) {
    const std::uint16_t cls = std::uint16_t(wParam >> 16);
    const std::uint16_t code = std::uint16_t(wParam & 0xFFFF);
    // Has to run before the result is worked out, since a finished progress record sets ended in
    // here. A record then gives true only if it is a progress record and the job has ended; every
    // other class gives true, even when the message was refused.
    OnStatusMessage(owner, wParam, lParam);
    if (cls == kClassRecord)
        return code == kRecordProgress && m_state.ended;
    return true;
}

void MonitorCore::OnPause(MonitorWindow window) {
    bool& focusMove = FocusMove(window);
    if (focusMove) {
        focusMove = false;
    } else if (m_state.buttonState != kButtonPaused) {
        SetLookBoth(true);
        SpoolerCommand(JOB_CONTROL_PAUSE);
        Reply(kReplyPause);
        m_state.buttonState = kButtonPaused;
        m_state.resumed = false;
    }
    FocusPosition(window) = kFocusResume;
}

void MonitorCore::OnResume(MonitorWindow window) {
    bool& focusMove = FocusMove(window);
    // The mini window's branch does not look at pendingAlert. It changes its own button look and
    // leaves the status text, the state picture and the full window's buttons alone.
    if (window == MonitorWindow::Mini) {
        if (focusMove) {
            focusMove = false;
        } else if (m_state.buttonState != kButtonResumed) {
            m_host.SetTopmost(false);
            m_host.SetButtonLook(MonitorWindow::Mini, false);
            SpoolerCommand(JOB_CONTROL_RESUME);
            m_state.alertShown = false;
            m_state.resumed = true;
            m_state.buttonState = kButtonResumed;
            Reply(kReplyResume);
        }
        FocusPosition(window) = kFocusDelete;
        return;
    }
    // A pending alert comes before the focus flag and buttonState, so resume is sent even if it
    // was the last button pressed. The flag stays set here; a later message clears it.
    if (m_state.pendingAlert) {
        focusMove = false;
        SetLookBoth(false);
        SpoolerCommand(JOB_CONTROL_RESUME);
        m_state.buttonState = kButtonResumed;
        m_state.resumed = true;
        Reply(kReplyResume);
    } else if (focusMove) {
        focusMove = false;
    } else if (m_state.buttonState != kButtonResumed) {
        m_host.SetTopmost(false);
        // Goes back to the preferred display after an alert opened the full window.
        if (m_state.displayPreference != kDisplayFull) {
            if (m_state.displayPreference == kDisplayNone)
                Show(kDisplayNone);
            else if (!m_host.IsMiniShown())
                Show(kDisplayMini);
        }
        SetLookBoth(false);
        ShowStatusText(kStrNoErrors);
        SpoolerCommand(JOB_CONTROL_RESUME);
        m_state.statePicture = kStateNormal;
        m_host.DrawStatePicture(kStateNormal);
        m_state.buttonState = kButtonResumed;
        m_state.alertShown = false;
        m_state.resumed = true;
        Reply(kReplyResume);
    }
    FocusPosition(window) = kFocusDelete;
}

void MonitorCore::OnDelete(MonitorWindow window) {
    // Without a job record there is nothing to pause or cancel, so no question is asked.
    if (!m_state.jobPresent) {
        EndJob();
        return;
    }
    bool& focusMove = FocusMove(window);
    if (focusMove) {
        focusMove = false;
        return;
    }
    // The job is paused before the question, so it is held while the user decides.
    SetLookBoth(true);
    m_state.buttonState = kButtonPaused;
    Reply(kReplyPause);
    SpoolerCommand(JOB_CONTROL_PAUSE);
    if (!m_state.fatal) {
        // Blocks tray clicks while the question is open. Status messages can still arrive then,
        // which is why ended is tested afterwards.
        m_state.confirmShown = true;
        const ConfirmAnswer answer = m_host.Confirm();
        m_state.confirmShown = false;
        if (m_state.ended)
            return; // the job ended while the question was open
        if (answer == ConfirmAnswer::Failed) {
            m_host.ShowError(m_host.LoadText(kStrFatal).value_or("") + "0");
            EndJob();
            return;
        }
        // Ok joins the route of a fatal alert below. After any other answer that gets here the job
        // stays paused until resume is pressed.
        if (answer == ConfirmAnswer::Ok)
            m_state.fatal = true;
    }
    if (m_state.fatal) {
        Reply(kReplyDelete);
        if (m_state.spooled &&
            !m_host.ControlJob(m_state.printerName, m_state.jobId, JOB_CONTROL_CANCEL))
            m_host.ShowError(m_host.LoadText(kStrPrinterNotFound).value_or(""));
        EndJob();
    }
    m_state.resumed = false;
    FocusPosition(window) = kFocusHelp;
}

void MonitorCore::OnTab(MonitorWindow window) {
    // A tab sent to the window that is not displayed goes to the other one. The two tests need
    // different values of display, so the calls cannot bounce back and forth.
    if (window == MonitorWindow::Full && m_state.display == kDisplayMini) {
        OnTab(MonitorWindow::Mini);
        return;
    }
    if (window == MonitorWindow::Mini && m_state.display == kDisplayFull) {
        OnTab(MonitorWindow::Full);
        return;
    }
    int& position = FocusPosition(window);
    // The mini window has no help button: its cycle is pause, resume, delete.
    const int cycle = window == MonitorWindow::Full ? kFocusHelp + 1 : kFocusDelete + 1;
    // OnDelete stores kFocusHelp for either window; the remainder folds it back into the mini
    // window's shorter cycle.
    const int at = position % cycle;
    bool& focusMove = FocusMove(window);
    switch (at) {
    case kFocusPause:
        // Set only when pause is not yet pressed. A flag left over with no press to consume it
        // would swallow the user's next real click.
        focusMove = m_state.buttonState != kButtonPaused;
        m_host.SetFocusControl(window, kCtlPause);
        // A radio button taking the focus from the keyboard is pressed by it: the press
        // only consumes the flag, so the job is not paused.
        if (focusMove)
            OnPause(window);
        break;
    case kFocusResume:
        focusMove = m_state.buttonState != kButtonResumed;
        m_host.SetFocusControl(window, kCtlResume);
        // In the full window OnResume puts a pending alert before the flag and would really resume
        // the job, so moving the focus must not call it then. The flag is cleared instead.
        if (focusMove && !m_state.pendingAlert)
            OnResume(window);
        else
            focusMove = false;
        break;
    case kFocusDelete:
        m_host.SetFocusControl(window, kCtlDelete);
        break;
    default:
        m_host.SetFocusControl(window, kCtlHelp);
        break;
    }
    // Replaces the position OnPause or OnResume has just stored and wraps to the start after the
    // last button.
    position = (at + 1) % cycle;
}

void MonitorCore::OnTrayClick() {
    if (m_state.confirmShown || m_state.alertShown || m_state.statusAlert ||
        !m_host.HasMiniWindow())
        return;
    // The cycle is full, mini, none and back to full. The choice also becomes the preference, so
    // OnResume returns to it after an alert.
    const int next = m_state.display == kDisplayFull   ? kDisplayMini
                     : m_state.display == kDisplayMini ? kDisplayNone
                                                       : kDisplayFull;
    m_state.displayPreference = next;
    Show(next);
}

BarGeometry ProgressBarGeometry(int w, int h, int percent) {
    BarGeometry g;
    // The 2 leaves a one-pixel border on each side. Multiplying before dividing keeps the
    // fraction: w 202 at 50 percent gives 200 * 50 / 100 = 100, with the end line at x = 99. At 0
    // percent lines is false and lineX, then -1, has no meaning.
    g.width = (w - 2) * percent / 100;
    g.height = h - 2;
    g.lines = percent > 0;
    g.lineX = g.width - 1;
    g.lineHeight = h - 2;
    g.startLineHeight = h - 2;
    return g;
}

BarGeometry CoolingBarGeometry(int w, int h, int percent) {
    BarGeometry g;
    // No cooling returns the geometry in its default state.
    if (percent == 0)
        return g;
    g.width = percent * (w - 2) / 100;
    // About half the inner height, while the start line keeps all of it: h 20 gives a bar of 18 /
    // 2 + 1 = 10 and a start line of 18.
    g.height = (h - 2) / 2 + 1;
    g.lines = true;
    g.lineX = g.width - 1;
    g.lineHeight = g.height;
    g.startLineHeight = h - 2;
    return g;
}

CPoint RestoreWindowPosition(std::optional<int> savedX, std::optional<int> savedY, CSize size,
                             const CRect& workArea) {
    // One missing coordinate discards the other as well. The result can be dereferenced because
    // kCornerBottomRight passes MoveToCorner's range test.
    if (!savedX || !savedY)
        return *MoveToCorner(kCornerBottomRight, size, workArea);
    // std::clamp needs a lower bound no greater than the upper, so a window larger than the work
    // area gets the limit 0. With a right edge of 1920 and a width of 300 the limit is 1620, and a
    // saved x of 1800 becomes 1620.
    const int maxX = std::max(0, int(workArea.right) - int(size.cx));
    const int maxY = std::max(0, int(workArea.bottom) - int(size.cy));
    return CPoint(std::clamp(*savedX, 0, maxX), std::clamp(*savedY, 0, maxY));
}

std::optional<CPoint> MoveToCorner(int corner, CSize size, const CRect& workArea) {
    // An unknown corner gives no position, so callers must test the result unless they pass one of
    // the named corners.
    if (corner < kCornerTopLeft || corner > kCornerBottomRight)
        return std::nullopt;
    const bool right = corner == kCornerTopRight || corner == kCornerBottomRight;
    const bool bottom = corner == kCornerBottomLeft || corner == kCornerBottomRight;
    // For a work area ending at 1920, 1040 and a window of 300 by 200, the bottom right corner
    // gives (1620, 840).
    return CPoint(right ? workArea.right - size.cx : 0, bottom ? workArea.bottom - size.cy : 0);
}

} // namespace zv::monitor
