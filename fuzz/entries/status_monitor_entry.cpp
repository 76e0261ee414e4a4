/*
 * Drives the status parsers and MonitorCore with arbitrary bytes through a host that displays
 * nothing. The first byte sets the message count and the start value, eight bytes follow for each
 * message, and the remainder goes to the parsers directly and to the core as the mapping its host
 * returns. Checks lie in the host's callbacks, and otherwise a crash is the finding.
 */
#include "fuzz/entries/fuzz_entries.h"

#include "monitor/monitor_core.h"
#include "platform/print/status_protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zv::monitor;

namespace {

// Reports success for replies, spooling and job control, so the core can go on past those calls,
// but cancels each confirmation.
struct QuietHost : MonitorHost {
    std::vector<std::uint8_t> mapping;
    bool HasMiniWindow() const override { return true; }
    void ShowDisplay(int) override {}
    bool IsMiniShown() const override { return false; }
    void SetTopmost(bool) override {}
    void SetForeground(MonitorWindow) override {}
    void SetButtonLook(MonitorWindow, bool) override {}
    void EnableResume(MonitorWindow, bool) override {}
    void EnableJobButtons() override {}
    void SetFocusControl(MonitorWindow, int) override {}
    void SetStatusText(const std::string&) override {}
    void DrawStatePicture(int) override {}
    void SetDocumentName(const std::string&) override {}
    void DrawTapeKind(int, int) override {}
    void ShowTapeText(MonitorWindow, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                      std::intptr_t, std::intptr_t) override {}
    void SetTapeText1(const std::string&) override {}
    void SetPageCount(unsigned) override {}
    // Progress must stay within 0 to 100, and so must the cooling value when there is one.
    void DrawProgress(int percent, std::optional<int> cooling) override {
        if (percent < 0 || percent > 100 || (cooling && (*cooling < 0 || *cooling > 100)))
            std::abort();
    }
    // The one text supplied holds printf conversions, so using it as a format string would
    // misbehave visibly; other ids have no text.
    std::optional<std::string> LoadText(unsigned id) override {
        if (id == 1000)
            return std::string("%d%s%n");
        return std::nullopt;
    }
    void ShowError(const std::string&) override {}
    ConfirmAnswer Confirm() override { return ConfirmAnswer::Cancel; }
    void EndMonitor() override {}
    std::optional<std::vector<std::uint8_t>> ReadMapping(std::uint32_t, int*) override {
        return mapping;
    }
    bool SendReply(std::uint32_t, std::uint16_t) override { return true; }
    bool IsSpooled(const std::string&) override { return true; }
    bool ControlJob(const std::string&, std::uint32_t, std::uint32_t) override { return true; }
};

} // namespace

int ZvFuzzStatusMonitor(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // With 20 bytes starting with 0x35, the low half asks for 5 messages but (20 - 1) / 8 allows
    // 2; Start gets 3, and the 3 bytes from offset 17 on become the mapping. The limit keeps rest
    // from passing the end.
    const std::size_t messages = std::min<std::size_t>(data[0] % 16, (size - 1) / 8);
    QuietHost host;
    const std::uint8_t* rest = data + 1 + messages * 8;
    host.mapping.assign(rest, data + size);
    for (std::uint16_t code = kRecordJob; code <= kRecordMedia2; ++code)
        ParseStatusRecord(code, host.mapping.data(), host.mapping.size());
    DecodeWireMessage(rest, data + size - rest);

    MonitorCore core(host);
    core.Start(data[0] >> 4);
    for (std::size_t i = 0; i < messages; ++i) {
        std::uint32_t w = 0, l = 0;
        // Copied because the two words may lie at unaligned addresses.
        std::memcpy(&w, data + 1 + i * 8, 4);
        std::memcpy(&l, data + 5 + i * 8, 4);
        core.OnStatusMessage(i % 2 ? MonitorWindow::Mini : MonitorWindow::Full, w, l);
        if (w & 1)
            core.OnTab(MonitorWindow::Full);
    }
    core.OnResume(MonitorWindow::Full);
    core.OnDelete(MonitorWindow::Full);
    return 0;
}
