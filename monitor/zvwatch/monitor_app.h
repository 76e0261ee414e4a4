// zvwatch's windows and its links to the outside: the libraries it loads, the full
// monitor window built from the text library's template, the local socket the partner
// talks to, the shared memory it reads, the replies it sends and the spooler. The
// behaviour itself is MonitorCore's; this class is its host.
#pragma once

#include "monitor/monitor_core.h"
#include "monitor/zvpcn/zvpcn.h"

#include <QImage>
#include <QObject>
#include <QPixmap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CResourceLibrary;
class QDialog;
class QSocketNotifier;
class QWidget;

namespace zv::ipc {
class LocalConnection;
class LocalServer;
class SharedLibrary;
} // namespace zv::ipc

namespace zv::monitor {

class MonitorApp : public QObject, public MonitorHost {
public:
    // Tests answer the monitor's message boxes and its delete question here; without a
    // handler they are shown to the user.
    using MessageHandler = std::function<void(const std::string& caption, const std::string& text)>;
    using ConfirmHandler = std::function<ConfirmAnswer()>;
    static void SetMessageHandler(MessageHandler handler);
    static void SetConfirmHandler(ConfirmHandler handler);

    MonitorApp();
    ~MonitorApp() override;

    // Loads the libraries named by `prefix` (only their file name counts: they are
    // taken from the program folder), builds the windows, shows the first one and
    // starts listening. Nothing when the monitor runs; else the exit code.
    std::optional<int> Start(const std::string& prefix);
    // When set, the end of the monitor also ends the application's event loop.
    void SetQuitOnEnd(bool quit) { m_quitOnEnd = quit; }

    bool Ended() const { return m_core.State().ended; }
    MonitorCore& Core() { return m_core; }
    QWidget* FullWindow() const { return m_full; }
    std::string SocketPath() const;
    int RefusedConnections() const;
    // The text of a label of the full window.
    QString ControlText(int id) const;

    // MonitorHost
    bool HasMiniWindow() const override { return false; }
    void ShowDisplay(int display) override;
    bool IsMiniShown() const override { return false; }
    void SetTopmost(bool topmost) override;
    void SetForeground(MonitorWindow window) override;
    void SetButtonLook(MonitorWindow window, bool paused) override;
    void EnableResume(MonitorWindow window, bool enable) override;
    void EnableJobButtons() override;
    void SetFocusControl(MonitorWindow window, int controlId) override;
    void SetStatusText(const std::string& text) override;
    void DrawStatePicture(int state) override;
    void SetDocumentName(const std::string& name) override;
    void DrawTapeKind(int slot, int kind) override;
    void ShowTapeText(MonitorWindow window, std::intptr_t a, std::intptr_t b, std::intptr_t c,
                      std::intptr_t d, std::intptr_t e, std::intptr_t f) override;
    void SetTapeText1(const std::string& text) override;
    void SetPageCount(unsigned pages) override;
    void DrawProgress(int percent, std::optional<int> cooling) override;
    std::optional<std::string> LoadText(unsigned id) override;
    void ShowError(const std::string& text) override;
    ConfirmAnswer Confirm() override;
    void EndMonitor() override;
    std::optional<std::vector<std::uint8_t>> ReadMapping(std::uint32_t number, int* error) override;
    bool SendReply(std::uint32_t endpoint, std::uint16_t reply) override;
    bool IsSpooled(const std::string& printer) override;
    bool ControlJob(const std::string& printer, std::uint32_t jobId,
                    std::uint32_t command) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Message(const std::string& text);
    int Inf(int code, std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0,
            std::intptr_t d = 0, std::intptr_t e = 0, std::intptr_t f = 0);
    bool LoadLibraries(const std::string& prefix);
    bool BuildFullWindow();
    void LoadAccelerators();
    void ShowHelp();
    void SetLabel(int id, const QString& text);
    void AcceptConnections();
    void ReadConnection(int fd);
    void Dispatch(std::uint32_t wParam, std::uint32_t lParam);
    std::string MonitorKey() const;

    MonitorCore m_core{*this};
    std::unique_ptr<zv::ipc::SharedLibrary> m_modelLibrary;
    InfDllProcFn m_inf = nullptr;
    std::unique_ptr<CResourceLibrary> m_text;      // zvpcu
    std::unique_ptr<CResourceLibrary> m_modelText; // zvpcn's strings and pictures
    QWidget* m_full = nullptr;
    QDialog* m_confirm = nullptr;
    std::map<std::string, QPixmap> m_icons;
    QImage m_progressBar, m_coolingBar, m_vline;
    std::unique_ptr<zv::ipc::LocalServer> m_server;
    QSocketNotifier* m_serverNotifier = nullptr;
    struct Peer {
        std::unique_ptr<zv::ipc::LocalConnection> connection;
        QSocketNotifier* notifier = nullptr;
    };
    std::map<int, Peer> m_peers;
    bool m_quitOnEnd = false;
    bool m_closing = false;
};

} // namespace zv::monitor
