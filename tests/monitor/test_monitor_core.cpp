/*
 * Drives the monitor core through its status messages and button handlers and checks the outcome
 * in two places: the state the core keeps and the calls the fake host recorded. A record message
 * carries only a mapping number, so a test first stores the record's bytes in the host under that
 * number and then sends the message. Most job tests begin with Announce, since the job record
 * supplies the job, the printer and the endpoint that replies go to. State builds up within a
 * test, so the order of its messages matters, and once the monitor has ended, later messages do
 * nothing. The last tests check the bar and window placement arithmetic without a core.
 */
#include "fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace zv::monitor;
using zv::monitor::test::FakeHost;

namespace {

constexpr std::uint32_t kEndpoint = 0x1234ABCD;

// The buffer is exactly the 264 bytes that the core requires for a job record;
// MappingsThatCannotBeReadChangeNothing cuts off one byte to get it refused.
std::vector<std::uint8_t> JobBytes(const std::string& printer = "Zelvo One") {
    std::vector<std::uint8_t> b(264);
    WriteStatusRecord(JobRecord{7, printer, "labels.lbl", kEndpoint}, b.data());
    return b;
}

// The code sets the buffer size while the type of r selects what is written, so the two must
// belong to the same record. A code with a smaller size would let the write run past the buffer.
template <typename R> std::vector<std::uint8_t> Bytes(const R& r, std::uint16_t code) {
    std::vector<std::uint8_t> b(StatusRecordSize(code));
    WriteStatusRecord(r, b.data());
    return b;
}

// The host must stay declared before the core: members are built in declaration order and the core
// is constructed from the host.
struct MonitorCoreTest : ::testing::Test {
    FakeHost host;
    MonitorCore core{host};

    // Expects 1 for every message, handled or ignored, so a test has to look at the host or the
    // state to learn whether anything was done.
    void Send(std::uint16_t cls, std::uint16_t code, std::intptr_t lParam = 0,
              MonitorWindow w = MonitorWindow::Full) {
        EXPECT_EQ(core.OnStatusMessage(w, MakeWParam(cls, code), lParam), 1);
    }
    // Makes the partner reachable before the job is announced, so that replies sent afterwards are
    // recorded. Mapping 1 holds the job from here on.
    void Announce() {
        host.liveEndpoints.push_back(kEndpoint);
        host.mappings[1] = JobBytes();
        Send(kClassRecord, kRecordJob, 1);
    }
    // Searches all calls since the host was made, so a match may come from an earlier step of the
    // same test. Tests that care about the latest call look at calls.back() instead.
    bool Called(const std::string& call) const {
        return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
    }
};

// The rejected values have 0, 7 or 0xFFFF in their upper 16 bits, with the lower bits at both
// extremes. The status message at the end shows that the core was responsive all along, so the
// silence before it came from the range check.
TEST_F(MonitorCoreTest, OnlyTheAcceptedRangeIsHandled) {
    for (std::uint32_t w : {0u, 0xFFFFu, 0x70000u, 0x7FFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(core.OnStatusMessage(MonitorWindow::Full, w, 0), 1) << std::hex << w;
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.statusText.empty());
    Send(kClassStatus, 20);
    EXPECT_EQ(host.statusText, "Cover open.");
}

TEST_F(MonitorCoreTest, JobRecordAnnouncesTheJob) {
    Announce();
    const MonitorState& s = core.State();
    EXPECT_TRUE(s.jobPresent);
    EXPECT_EQ(s.jobId, 7u);
    EXPECT_EQ(s.printerName, "Zelvo One");
    EXPECT_TRUE(s.spooled);
    EXPECT_EQ(s.driverEndpoint, kEndpoint);
    EXPECT_EQ(host.documentName, "labels.lbl");
    EXPECT_TRUE(Called("state 1"));
    EXPECT_TRUE(Called("enable buttons"));
}

// Covers three ways a record can come to nothing: the mapping does not exist, it is one byte
// short, or the record code is unknown. Only the first is reported to the user.
TEST_F(MonitorCoreTest, MappingsThatCannotBeReadChangeNothing) {
    Send(kClassRecord, kRecordJob, 99);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Failed to open Memory Mapped File. ERROR CODE /2");
    EXPECT_FALSE(core.State().jobPresent);

    // A mapping smaller than the announced record is not read at all.
    auto shortJob = JobBytes();
    shortJob.resize(263);
    host.mappings[2] = shortJob;
    Send(kClassRecord, kRecordJob, 2);
    EXPECT_FALSE(core.State().jobPresent);
    EXPECT_EQ(host.errors.size(), 1u);
    // Unknown record codes are ignored without opening anything.
    Send(kClassRecord, 300, 99);
    // Mapping 99 does not exist, so an attempt to read it would have added a second error.
    EXPECT_EQ(host.errors.size(), 1u);
}

// The top two bits of the code choose the picture: 0x8000 error, 0x4000 warning, neither normal.
// The low 14 bits are the text id, so 0x4005 gives a warning with text 5.
TEST_F(MonitorCoreTest, StatusClassRedrawsOnlyOnChangeAndKeepsTheAlertFlags) {
    struct Step {
        std::uint16_t code;
        int state, draws;
        bool pending, statusAlert;
    };
    // The rows run on one core, so each draws count includes the earlier rows: it goes up only
    // where the picture differs from the row before.
    const Step steps[] = {
        {0x4000 | 5, kStateWarning, 1, true, true},
        {0x4000 | 5, kStateWarning, 1, true, true}, // same state: no redraw
        {0x8000 | 20, kStateError, 2, true, true},
        {25, kStateNormal, 3, false, false},
        {25, kStateNormal, 3, false, false},
    };
    for (const Step& st : steps) {
        Send(kClassStatus, st.code);
        EXPECT_EQ(core.State().statePicture, st.state) << std::hex << st.code;
        EXPECT_EQ(host.stateDraws, st.draws) << std::hex << st.code;
        EXPECT_EQ(core.State().pendingAlert, st.pending) << std::hex << st.code;
        EXPECT_EQ(core.State().statusAlert, st.statusAlert) << std::hex << st.code;
        EXPECT_EQ(core.State().statusTextId, st.code & 0x3FFFu);
    }
    // An error also puts the full window on top; a warning only brings it forward.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "topmost"), 1);
    // A second warning with the same state does not set the pending flag again once
    // it was cleared by a record.
    Send(kClassStatus, 0x4000 | 5);
    Send(kClassRecord, kRecordProgress, 77); // clears both flags (mapping missing)
    EXPECT_FALSE(core.State().pendingAlert);
    Send(kClassStatus, 0x4000 | 5);
    // The picture already showed a warning, so this message changed nothing. The pending flag is
    // raised by a change of picture, while the status alert flag is raised by the message itself.
    EXPECT_FALSE(core.State().pendingAlert);
    EXPECT_TRUE(core.State().statusAlert);
}

// The code is added to text 311 in lower-case hex, so 0x3A appears as 3a. The status line ends up
// empty.
TEST_F(MonitorCoreTest, MissingStatusTextIsReportedWithItsCode) {
    Send(kClassStatus, 0x3A);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Failed to load String Resource. Code 3a");
    EXPECT_EQ(host.statusText, "");
}

// Both classes act on the two windows together and override the mini preference, since an alert
// has to appear in the full window. A fatal error goes further than a warning and also disables
// resume in both windows.
TEST_F(MonitorCoreTest, WarningAndFatalAlerts) {
    host.hasMini = true;
    core.Start(kDisplayMini);
    Send(kClassWarning, 5);
    EXPECT_EQ(host.display, kDisplayFull);
    EXPECT_TRUE(Called("topmost"));
    EXPECT_TRUE(Called("foreground full"));
    EXPECT_EQ(host.statusText, "End of tape.");
    // A message of the warning class shows the error picture; the warning picture belongs to the
    // status and window classes.
    EXPECT_EQ(core.State().statePicture, kStateError);
    EXPECT_TRUE(core.State().alertShown);
    EXPECT_FALSE(core.State().resumed);
    EXPECT_FALSE(core.State().fatal);
    EXPECT_EQ(core.State().buttonState, kButtonNone);
    // One look for each window, both painted as paused, although buttonState itself is still
    // kButtonNone.
    ASSERT_EQ(host.looks.size(), 2u);
    EXPECT_TRUE(host.looks[0].second && host.looks[1].second);

    // With the flag set, the rest of the code is a printer error number, 0x2A = 42, and not a text
    // id. The fake has no format text at this point, so the sentence comes from the core.
    Send(kClassFatal, kFatalErrorNumberFlag | 0x2A);
    EXPECT_TRUE(core.State().fatal);
    EXPECT_EQ(core.State().statusTextId, unsigned(kStrFatalFormat));
    EXPECT_EQ(host.statusText, "Printer error 42.");
    EXPECT_EQ(core.State().statePicture, kStateFatal);
    EXPECT_TRUE(Called("disable resume full"));
    EXPECT_TRUE(Called("disable resume mini"));

    // A library that has its own format is used, with one number only.
    host.texts[kStrFatalFormat] = "Error %d (%s)";
    Send(kClassFatal, kFatalErrorNumberFlag | 3);
    // Only %d is replaced. The %s stays as it is because there is no second value to fill it.
    EXPECT_EQ(host.statusText, "Error 3 (%s)");
    // Without the flag the code is an ordinary text id again, here 20.
    Send(kClassFatal, 20);
    EXPECT_EQ(host.statusText, "Cover open.");
}

// A cancel needs both a nonzero end code and a spooled job. The monitor ends in all three cases,
// whether or not a command was sent.
TEST_F(MonitorCoreTest, JobEndCancelsOnlyAnUnfinishedSpooledJob) {
    struct Case {
        std::uint16_t code;
        bool spooled;
        std::size_t commands;
    };
    for (const Case c : {Case{0, true, 0}, Case{1, true, 1}, Case{1, false, 0}}) {
        // Each case needs its own host and core, because ending is final for a core.
        FakeHost h;
        h.spooled = c.spooled;
        h.mappings[1] = JobBytes();
        MonitorCore m(h);
        m.OnStatusMessage(MonitorWindow::Full, MakeWParam(kClassRecord, kRecordJob), 1);
        m.OnStatusMessage(MonitorWindow::Full, MakeWParam(kClassJobEnd, c.code), 0);
        EXPECT_EQ(h.jobCommands.size(), c.commands) << c.code << c.spooled;
        if (c.commands) {
            // The same command that OnDelete issues; pause issues 1 and resume 2.
            EXPECT_EQ(h.jobCommands[0], 3u);
        }
        EXPECT_EQ(h.ends, 1);
        EXPECT_TRUE(m.State().ended);
    }
}

// The high bits name the display: 0x8000 full, 0x4000 mini, 0x2000 none. With no such bit the
// preference decides, and 0x1000 requests nothing.
TEST_F(MonitorCoreTest, WindowCommandShow) {
    struct Case {
        bool hasMini;
        int preference;
        std::uint16_t code;
        int display; // -1: nothing happens
    };
    const Case cases[] = {
        {true, kDisplayFull, 0x8001, kDisplayFull},
        {true, kDisplayFull, 0x4001, kDisplayMini},
        {true, kDisplayFull, 0x2001, kDisplayNone},
        {true, kDisplayMini, 0x0001, kDisplayMini},
        {true, kDisplayNone, 0x0001, kDisplayNone},
        {false, kDisplayMini, 0x4001, kDisplayMini}, // nothing to show without a mini window
        {true, kDisplayFull, 0x1001, -1},
    };
    for (const Case& c : cases) {
        FakeHost h;
        h.hasMini = c.hasMini;
        MonitorCore m(h);
        m.Start(c.preference);
        // Start has already shown a display, so the value is reset to make sure that what is
        // checked comes from the message.
        h.display = -1;
        m.OnStatusMessage(MonitorWindow::Full, MakeWParam(kClassWindow, c.code), 0);
        EXPECT_EQ(h.display, c.display) << std::hex << c.code;
    }
    // Without a mini window the preference falls back to the full window at start.
    FakeHost h;
    MonitorCore m(h);
    m.Start(kDisplayMini);
    EXPECT_EQ(h.display, kDisplayFull);
    EXPECT_EQ(m.State().displayPreference, kDisplayFull);
    m.OnStatusMessage(MonitorWindow::Full, MakeWParam(kClassWindow, 0x0001), 0);
    EXPECT_EQ(h.display, kDisplayFull);
}

// These commands change one thing at a time: the button look without the button state, the
// picture, or the cooling bar.
TEST_F(MonitorCoreTest, WindowCommandsLookStateAndCooling) {
    Send(kClassWindow, 0x4002);
    // One look only, as this host has no mini window; with one there would be two.
    ASSERT_EQ(host.looks.size(), 1u);
    EXPECT_FALSE(host.looks.back().second);
    EXPECT_EQ(core.State().buttonState, kButtonNone);
    Send(kClassWindow, 0x8002);
    EXPECT_TRUE(host.looks.back().second);
    Send(kClassWindow, 0x1002);
    EXPECT_EQ(host.looks.size(), 2u);

    struct Case {
        std::uint16_t code;
        int state;
    };
    // The bits do not mean the same as in the status class: here 0x4000 is the error and 0x8000
    // the normal picture. A code with none of the three known bits gives the warning picture.
    const Case states[] = {{0x4003, kStateError},
                           {0x8003, kStateNormal},
                           {0x2003, kStateFatal},
                           {0x1003, kStateWarning},
                           {0x0003, kStateWarning}};
    for (const Case& c : states) {
        const int draws = host.stateDraws;
        Send(kClassWindow, c.code);
        EXPECT_EQ(core.State().statePicture, c.state) << std::hex << c.code;
        // Unlike the status class, this command redraws even if the picture stays the same, as in
        // the last two rows, which both show the warning.
        EXPECT_EQ(host.stateDraws, draws + 1) << "redrawn in every case";
    }

    // The cooling command carries no progress of its own, so the stored 40 is drawn again beside
    // the cooling value. That value is limited to 100, which turns 250 into 100.
    core.State().percent = 40;
    Send(kClassWindow, 4, 250);
    EXPECT_TRUE(Called("progress 40 cooling 100"));
}

// Each argument packs two 16-bit halves, high << 16 | low. Text numbers are built from a base plus
// the record's value: 200 + 2 = 202 and, for tape kind 4, 100 + 4 = 104. The last argument is the
// slot, 1 for this record and 2 for the second media record.
TEST_F(MonitorCoreTest, MediaRecordsPackTheTapeTextArguments) {
    host.hasMini = true;
    host.mappings[5] = Bytes(MediaRecord{"", 1, 2, 3, 12, 4, 1, 1, 0x0102}, kRecordMedia);
    Send(kClassRecord, kRecordMedia, 5);
    ASSERT_EQ(host.tapeTexts.size(), 2u);
    const std::array<std::intptr_t, 7> full{
        0, 1 << 16 | 202, 3 << 16 | 12, 104 << 16 | 1, 1 << 16 | 0x0102, 0, 1};
    EXPECT_EQ(host.tapeTexts[0], full);
    // The mini window gets the same six values; only the window entry in front differs.
    auto mini = full;
    mini[0] = 1;
    EXPECT_EQ(host.tapeTexts[1], mini);
    EXPECT_TRUE(Called("kind 1 4"));
    EXPECT_EQ(core.State().tapeKind1, 4);
    EXPECT_EQ(host.tapeText1, "") << "an empty tape text keeps the built one";

    // Besides bringing its own tape text, this record leaves the inch flag at 0, which the second
    // media record below depends on.
    host.mappings[6] = Bytes(MediaRecord{"Custom", 0, 0, 0, 6, 10, 0, 0, 0}, kRecordMedia);
    Send(kClassRecord, kRecordMedia, 6);
    EXPECT_EQ(host.tapeText1, "Custom");

    // Record 259 takes the inch flag of the last 257 (now 0, then 1) and shows on the
    // full window only.
    host.tapeTexts.clear();
    host.mappings[7] = Bytes(Media2Record{5, 6, 24, 2, 0}, kRecordMedia2);
    Send(kClassRecord, kRecordMedia2, 7);
    ASSERT_EQ(host.tapeTexts.size(), 1u);
    const std::array<std::intptr_t, 7> second{0, 205, 6 << 16 | 24, 102 << 16, 0, 0, 2};
    EXPECT_EQ(host.tapeTexts[0], second);
    // Sends the first record again to set the inch flag back to 1. It adds tape texts of its own,
    // so the list is cleared before the next check.
    Send(kClassRecord, kRecordMedia, 5);
    host.tapeTexts.clear();
    Send(kClassRecord, kRecordMedia2, 7);
    // Index 4 is argument d, because index 0 holds the window. Its high half is the inch flag, now
    // 1.
    EXPECT_EQ(host.tapeTexts[0][4], 1 << 16);
    EXPECT_EQ(core.State().tapeKind2, 2);
}

// A record holds the finished flag, the page count and the percentage. The rows share one core, so
// the second row still expects the 3 pages of the first.
TEST_F(MonitorCoreTest, ProgressRecord) {
    struct Step {
        ProgressRecord record;
        unsigned pages;
        int percent;
        int ends;
    };
    const Step steps[] = {
        {{0, 3, 60}, 3, 60, 0},
        {{0, 0, 70}, 3, 70, 0},   // pages 0 leaves the count
        {{0, 4, 250}, 4, 100, 0}, // percent clamped before drawing
        {{1, 5, 100}, 5, 100, 1}, // finished ends the monitor
    };
    for (const Step& st : steps) {
        host.mappings[9] = Bytes(st.record, kRecordProgress);
        Send(kClassRecord, kRecordProgress, 9);
        EXPECT_EQ(host.pages, st.pages);
        EXPECT_EQ(host.percent, st.percent);
        EXPECT_EQ(host.ends, st.ends);
    }
    // Nothing is handled after the end.
    Send(kClassStatus, 20);
    // Text 20 exists in the fake, so the empty status line shows that the message was dropped and
    // not that its text was missing.
    EXPECT_EQ(host.statusText, "");
}

// Pressing a button has two separate effects: a reply to the partner and a command to the print
// job. Before a job is announced there is neither a partner nor a job to address.
TEST_F(MonitorCoreTest, RepliesGoOnlyToALiveEndpoint) {
    core.OnPause(MonitorWindow::Full); // no job, no endpoint
    EXPECT_TRUE(host.replies.empty());
    EXPECT_TRUE(host.jobCommands.empty());
    Announce();
    core.OnResume(MonitorWindow::Full);
    core.OnPause(MonitorWindow::Full);
    ASSERT_EQ(host.replies.size(), 2u);
    EXPECT_EQ(host.replies[0], std::make_pair(kEndpoint, std::uint16_t(kReplyResume)));
    EXPECT_EQ(host.replies[1], std::make_pair(kEndpoint, std::uint16_t(kReplyPause)));
    EXPECT_EQ(host.jobCommands, (std::vector<std::uint32_t>{2, 1}));
    host.liveEndpoints.clear(); // the partner went away
    core.OnResume(MonitorWindow::Full);
    EXPECT_EQ(host.replies.size(), 2u);
    // The button state changes even though the reply could not be delivered.
    EXPECT_EQ(core.State().buttonState, kButtonResumed);
}

// Pausing twice sends a single reply, since the second press finds the state already reached. The
// handlers also move the stored focus: 1 after pause, 2 after resume, 3 after delete.
TEST_F(MonitorCoreTest, PauseAndResume) {
    Announce();
    core.OnPause(MonitorWindow::Full);
    EXPECT_EQ(core.State().buttonState, kButtonPaused);
    EXPECT_FALSE(core.State().resumed);
    EXPECT_EQ(core.State().focusFull, 1);
    core.OnPause(MonitorWindow::Full); // already paused
    EXPECT_EQ(host.replies.size(), 1u);

    host.statusText = "x";
    core.OnResume(MonitorWindow::Full);
    // Resuming replaces the old status line with text 0.
    EXPECT_EQ(host.statusText, "No Errors.");
    EXPECT_EQ(core.State().buttonState, kButtonResumed);
    EXPECT_TRUE(core.State().resumed);
    EXPECT_EQ(core.State().focusFull, 2);
    EXPECT_EQ(host.replies.back().second, kReplyResume);
    EXPECT_EQ(host.jobCommands, (std::vector<std::uint32_t>{1, 2}));

    // A pending alert resumes at once, even when the buttons already look resumed.
    Send(kClassStatus, 0x4000 | 5);
    ASSERT_TRUE(core.State().pendingAlert);
    const auto before = host.replies.size();
    core.OnResume(MonitorWindow::Full);
    EXPECT_EQ(host.replies.size(), before + 1);
}

// The alert moves the display to the full window without touching the preference, which is how
// resume finds its way back to the mini window. It also takes the window down from topmost.
TEST_F(MonitorCoreTest, ResumeSwitchesToThePreferredWindow) {
    host.hasMini = true;
    core.Start(kDisplayMini);
    Announce();
    Send(kClassWarning, 5);
    EXPECT_EQ(host.display, kDisplayFull);
    core.OnResume(MonitorWindow::Full);
    EXPECT_EQ(host.display, kDisplayMini);
    EXPECT_TRUE(Called("not topmost"));
    EXPECT_FALSE(core.State().alertShown);
}

// With no job there is nothing to cancel, so the question is skipped and the monitor simply ends.
TEST_F(MonitorCoreTest, DeleteBeforeTheJobEndsWithoutQuestionOrReply) {
    core.OnDelete(MonitorWindow::Full);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.confirms, 0);
    EXPECT_TRUE(host.replies.empty());
    EXPECT_TRUE(host.jobCommands.empty());
}

// Delete pauses the job before it asks, so that printing does not go on behind the question.
// Cancel does not undo this pause; the user has to resume.
TEST_F(MonitorCoreTest, DeleteAsksThenDeletes) {
    Announce();
    host.answer = ConfirmAnswer::Cancel;
    core.OnDelete(MonitorWindow::Full);
    EXPECT_EQ(host.confirms, 1);
    EXPECT_EQ(host.ends, 0);
    EXPECT_EQ(core.State().buttonState, kButtonPaused) << "a cancelled question leaves it paused";
    ASSERT_EQ(host.replies.size(), 1u);
    EXPECT_EQ(host.replies[0].second, kReplyPause);

    host.answer = ConfirmAnswer::Ok;
    core.OnDelete(MonitorWindow::Full);
    EXPECT_EQ(host.replies.back().second, kReplyDelete);
    EXPECT_EQ(host.jobCommands.back(), 3u);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(core.State().focusFull, 3);
}

// After a fatal error, delete still pauses first but skips the question. Both replies go out
// although the printer cannot be opened, the failure is reported once, and the monitor ends all
// the same.
TEST_F(MonitorCoreTest, DeleteAfterAFatalErrorDoesNotAsk) {
    Announce();
    Send(kClassFatal, 20);
    host.printerOpens = false;
    core.OnDelete(MonitorWindow::Full);
    EXPECT_EQ(host.confirms, 0);
    ASSERT_EQ(host.replies.size(), 2u);
    EXPECT_EQ(host.replies[0].second, kReplyPause);
    EXPECT_EQ(host.replies[1].second, kReplyDelete);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "The printer cannot be found.");
    EXPECT_EQ(host.ends, 1);
}

// A question that fails to appear counts neither as Ok nor as Cancel: text 310 is shown with 0
// added, and the monitor ends.
TEST_F(MonitorCoreTest, AConfirmationThatCannotBeShownEndsTheMonitor) {
    Announce();
    host.answer = ConfirmAnswer::Failed;
    core.OnDelete(MonitorWindow::Full);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "There is fatal error.Application will be finished. ERROR CODE / 0");
    EXPECT_EQ(host.ends, 1);
}

// While the question is up, an unfinished progress record and a job record return false; a status
// message and a finished progress record return true. Progress still reaches the display in the
// meantime, and the finished record ends the monitor from within the question.
TEST_F(MonitorCoreTest, MessagesDuringTheConfirmation) {
    Announce();
    host.mappings[9] = Bytes(ProgressRecord{0, 2, 40}, kRecordProgress);
    EXPECT_FALSE(core.OnStatusMessageDuringConfirm(MonitorWindow::Full,
                                                   MakeWParam(kClassRecord, kRecordProgress), 9));
    EXPECT_EQ(host.percent, 40) << "forwarded to the owner";
    EXPECT_FALSE(core.OnStatusMessageDuringConfirm(MonitorWindow::Full,
                                                   MakeWParam(kClassRecord, kRecordJob), 1));
    EXPECT_TRUE(
        core.OnStatusMessageDuringConfirm(MonitorWindow::Full, MakeWParam(kClassStatus, 20), 0));
    host.mappings[9] = Bytes(ProgressRecord{1, 5, 100}, kRecordProgress);
    EXPECT_TRUE(core.OnStatusMessageDuringConfirm(MonitorWindow::Full,
                                                  MakeWParam(kClassRecord, kRecordProgress), 9));
    EXPECT_EQ(host.ends, 1);
}

// The focus starts on resume after the announcement and goes round delete, help, pause and resume.
// Six steps cover a full round and the wrap. Each step needs the focus call to be the last one, so
// a button action following it would be noticed.
TEST_F(MonitorCoreTest, TabMovesTheFocusWithoutPressingButtons) {
    Announce();
    const int expected[] = {kCtlDelete, kCtlHelp, kCtlPause, kCtlResume, kCtlDelete, kCtlHelp};
    for (int id : expected) {
        core.OnTab(MonitorWindow::Full);
        EXPECT_EQ(host.calls.back(), "focus " + std::to_string(id));
    }
    EXPECT_TRUE(host.replies.empty()) << "neither paused nor resumed";
    EXPECT_EQ(core.State().buttonState, kButtonResumed);
    EXPECT_FALSE(core.State().focusMoveFull);

    // After a click on pause, Tab onto resume does not resume.
    core.OnPause(MonitorWindow::Full);
    core.OnTab(MonitorWindow::Full);
    EXPECT_EQ(host.calls.back(), "focus " + std::to_string(kCtlResume));
    EXPECT_EQ(core.State().buttonState, kButtonPaused);
    EXPECT_EQ(host.replies.size(), 1u);
    // A click after the focus move acts.
    core.OnResume(MonitorWindow::Full);
    EXPECT_EQ(core.State().buttonState, kButtonResumed);
}

// The mini window's round has three stops, without help. A Tab that reaches the full window while
// the mini one is shown moves the focus in the mini window, and the round continues from there.
TEST_F(MonitorCoreTest, MiniWindowTabAndForwarding) {
    host.hasMini = true;
    core.Start(kDisplayMini);
    Announce();
    core.OnTab(MonitorWindow::Full); // forwarded to the shown mini window
    EXPECT_EQ(host.calls.back(), "focus " + std::to_string(kCtlDelete));
    const int expected[] = {kCtlPause, kCtlResume, kCtlDelete, kCtlPause};
    for (int id : expected) {
        core.OnTab(MonitorWindow::Mini);
        EXPECT_EQ(host.calls.back(), "focus " + std::to_string(id));
    }
    EXPECT_TRUE(host.replies.empty());
}

// The round is full, mini, none and full again, and each click also becomes the new preference.
// The loop stops at mini, so without the alert the next click would have hidden the window.
TEST_F(MonitorCoreTest, TrayClickCycles) {
    host.hasMini = true;
    core.Start(kDisplayFull);
    const int cycle[] = {kDisplayMini, kDisplayNone, kDisplayFull, kDisplayMini};
    for (int d : cycle) {
        core.OnTrayClick();
        EXPECT_EQ(host.display, d);
        EXPECT_EQ(core.State().displayPreference, d);
    }
    Send(kClassWarning, 5);
    core.OnTrayClick();
    EXPECT_EQ(host.display, kDisplayFull) << "no cycling while an alert is shown";
}

// A frame of one pixel on each side is taken off first: 82 x 13 leaves 80 x 11. The width is cut
// down to whole pixels, 80 * 37 / 100 = 29, and the line sits on the last filled column, 28. An
// empty bar has no lines, so the -1 in its row is not compared.
TEST(MonitorGeometry, ProgressAndCoolingBars) {
    struct Case {
        int w, h, percent;
        int width, height, lineX;
        bool lines;
    };
    const Case progress[] = {
        {82, 13, 37, 29, 11, 28, true},
        {82, 13, 0, 0, 11, -1, false},
        {82, 13, 100, 80, 11, 79, true},
        {123, 13, 1, 1, 11, 0, true},
    };
    for (const Case& c : progress) {
        const BarGeometry g = ProgressBarGeometry(c.w, c.h, c.percent);
        EXPECT_EQ(g.width, c.width) << c.w << " " << c.percent;
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.lines, c.lines);
        if (c.lines) {
            EXPECT_EQ(g.lineX, c.lineX);
        }
    }
    const BarGeometry none = CoolingBarGeometry(82, 13, 0);
    EXPECT_FALSE(none.lines);
    EXPECT_EQ(none.width, 0);
    const BarGeometry cool = CoolingBarGeometry(82, 13, 50);
    EXPECT_EQ(cool.width, 40);
    EXPECT_EQ(cool.height, 6); // (13 - 2) / 2 + 1
    EXPECT_EQ(cool.lineX, 39);
    EXPECT_EQ(cool.lineHeight, 6);
    // The start line keeps the full inner height of 11, while the bar and its end line take only
    // the 6 of the lower height.
    EXPECT_EQ(cool.startLineHeight, 11);
}

// The largest position that keeps the window inside is 1024 - 330 = 694 across and 740 - 240 = 500
// down. Larger values are pulled back to it and negative ones go to 0. If either coordinate is
// missing, the other is ignored as well.
TEST(MonitorGeometry, WindowPlacement) {
    const CRect work(0, 0, 1024, 740);
    const CSize size(330, 240);
    struct Case {
        std::optional<int> x, y;
        long px, py;
    };
    const Case cases[] = {
        {100, 50, 100, 50},
        {5000, 5000, 694, 500}, // fully inside the right and bottom edges
        {-40, -3, 0, 0},
        {std::nullopt, 50, 694, 500}, // a missing value: bottom-right corner
        {100, std::nullopt, 694, 500},
    };
    for (const Case& c : cases) {
        const CPoint p = RestoreWindowPosition(c.x, c.y, size, work);
        EXPECT_EQ(p.x, c.px);
        EXPECT_EQ(p.y, c.py);
    }
    struct Corner {
        int corner;
        long x, y;
    };
    // Bit 0 of the corner number selects the bottom edge and bit 1 the right edge, so 2 is top
    // right. Numbers from 4 up are not corners, and 4 gives no position.
    for (const Corner c :
         {Corner{0, 0, 0}, Corner{1, 0, 500}, Corner{2, 694, 0}, Corner{3, 694, 500}}) {
        const auto p = MoveToCorner(c.corner, size, work);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->x, c.x);
        EXPECT_EQ(p->y, c.y);
    }
    EXPECT_FALSE(MoveToCorner(4, size, work));
}

} // namespace
