// A monitor host that records what the core asks of the windows, the spooler and the
// partner, with answers a test can set.
#pragma once

#include "monitor/monitor_core.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace zv::monitor::test {

// Window actions such as showing, focusing and drawing append a line to calls in the order they
// arrive, so a test can check sequence as well as presence. Texts, the document name and the page
// count keep only the last value set, so how often they were set is not visible.
struct FakeHost : MonitorHost {
    bool hasMini = false;
    bool miniShown = false;
    std::vector<std::string> calls;
    // LoadText knows only these ids unless a test adds more. Any other id, such as 0x3A, sends the
    // core down its missing-text path.
    std::map<unsigned, std::string> texts{
        {0, "No Errors."},
        {5, "End of tape."},
        {20, "Cover open."},
        {305, "The printer cannot be found."},
        {309, "Failed to open Memory Mapped File. ERROR CODE /"},
        {310, "There is fatal error.Application will be finished. ERROR CODE / "},
        {311, "Failed to load String Resource."}};
    // Keyed by the mapping number that a record message carries in its lParam.
    std::map<std::uint32_t, std::vector<std::uint8_t>> mappings;
    // A reply is accepted only for an endpoint listed here; clearing the list plays a partner that
    // has gone away.
    std::vector<std::uint32_t> liveEndpoints;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> replies;
    // Holds only commands that got through; one refused because printerOpens is false leaves no
    // trace here.
    std::vector<std::uint32_t> jobCommands;
    bool spooled = true, printerOpens = true;
    ConfirmAnswer answer = ConfirmAnswer::Ok;
    int confirms = 0, ends = 0, stateDraws = 0;
    std::string statusText, documentName, tapeText1;
    std::vector<std::string> errors;
    unsigned pages = 0;
    int percent = -1;
    // -1 means no display was requested. Tests put it back to -1 to see whether a later message
    // requests one.
    int display = -1;
    std::vector<std::pair<MonitorWindow, bool>> looks;
    std::vector<std::array<std::intptr_t, 7>> tapeTexts; // window, a..f

    bool HasMiniWindow() const override { return hasMini; }
    void ShowDisplay(int d) override {
        display = d;
        // Without a mini window this stays false even when the mini display is requested, while
        // display still records the request.
        miniShown = hasMini && d == kDisplayMini;
        calls.push_back("show " + std::to_string(d));
    }
    bool IsMiniShown() const override { return miniShown; }
    void SetTopmost(bool t) override { calls.push_back(t ? "topmost" : "not topmost"); }
    void SetForeground(MonitorWindow w) override {
        calls.push_back(w == MonitorWindow::Full ? "foreground full" : "foreground mini");
    }
    // Looks stay out of calls; tests count them here, one entry for each window painted.
    void SetButtonLook(MonitorWindow w, bool paused) override { looks.emplace_back(w, paused); }
    void EnableResume(MonitorWindow w, bool e) override {
        calls.push_back(std::string(e ? "enable" : "disable") + " resume " +
                        (w == MonitorWindow::Full ? "full" : "mini"));
    }
    void EnableJobButtons() override { calls.push_back("enable buttons"); }
    // The window is dropped, so a test can tell which control got the focus but not in which
    // window.
    void SetFocusControl(MonitorWindow, int id) override {
        calls.push_back("focus " + std::to_string(id));
    }
    void SetStatusText(const std::string& t) override { statusText = t; }
    void DrawStatePicture(int s) override {
        ++stateDraws;
        calls.push_back("state " + std::to_string(s));
    }
    void SetDocumentName(const std::string& n) override { documentName = n; }
    void DrawTapeKind(int slot, int kind) override {
        calls.push_back("kind " + std::to_string(slot) + " " + std::to_string(kind));
    }
    void ShowTapeText(MonitorWindow w, std::intptr_t a, std::intptr_t b, std::intptr_t c,
                      std::intptr_t d, std::intptr_t e, std::intptr_t f) override {
        // The window comes first as 0 or 1, so a whole call can be compared with one array.
        tapeTexts.push_back({w == MonitorWindow::Full ? 0 : 1, a, b, c, d, e, f});
    }
    void SetTapeText1(const std::string& t) override { tapeText1 = t; }
    void SetPageCount(unsigned p) override { pages = p; }
    void DrawProgress(int p, std::optional<int> cooling) override {
        percent = p;
        calls.push_back("progress " + std::to_string(p) +
                        (cooling ? " cooling " + std::to_string(*cooling) : std::string()));
    }
    std::optional<std::string> LoadText(unsigned id) override {
        auto it = texts.find(id);
        if (it == texts.end())
            return std::nullopt;
        return it->second;
    }
    void ShowError(const std::string& t) override { errors.push_back(t); }
    ConfirmAnswer Confirm() override {
        ++confirms;
        return answer;
    }
    void EndMonitor() override { ++ends; }
    std::optional<std::vector<std::uint8_t>> ReadMapping(std::uint32_t n, int* error) override {
        auto it = mappings.find(n);
        // The error is written only on failure. Its value 2 shows up at the end of the core's
        // message, as in "ERROR CODE /2".
        if (it == mappings.end()) {
            *error = 2;
            return std::nullopt;
        }
        return it->second;
    }
    bool SendReply(std::uint32_t endpoint, std::uint16_t reply) override {
        for (auto e : liveEndpoints) {
            // The first match returns, so an endpoint listed twice still records one reply.
            if (e == endpoint) {
                replies.emplace_back(endpoint, reply);
                return true;
            }
        }
        return false;
    }
    bool IsSpooled(const std::string&) override { return spooled; }
    bool ControlJob(const std::string&, std::uint32_t, std::uint32_t command) override {
        // The refusal comes before the recording, as a printer that cannot be opened receives no
        // command.
        if (!printerOpens)
            return false;
        jobCommands.push_back(command);
        return true;
    }
};

} // namespace zv::monitor::test
