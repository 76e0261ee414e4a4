/*
 * Carries the monitor's core on Qt: it loads the model and text libraries, builds the window, and
 * turns clicks, keys and socket packets into calls on m_core, which acts on the screen, spooler
 * and partner through the host methods further down. Start sets things up in a fixed order, with
 * the listening socket last. A packet passes from AcceptConnections through ReadConnection to
 * Dispatch, which takes another route while the delete confirmation is open. State, tape and file
 * pictures are drawn by the model library through Inf, the bars by DrawProgress itself. EndMonitor
 * closes the sockets and can end the event loop.
 */
#include "monitor/zvwatch/monitor_app.h"

#include "monitor/control_canvas.h"
#include "platform/core/paths.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/bitmap.h"
#include "platform/ipc/local_socket.h"
#include "platform/ipc/shared_library.h"
#include "platform/ipc/shared_memory.h"
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/print/status_protocol.h"
#include "platform/registry/winreg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyle>
#include <QUiLoader>
#include <QWhatsThis>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace zv::monitor {

namespace {

// Held in a function so that it is built on first use. The hook is shared by the whole process,
// not kept per MonitorApp, and while it is empty Message opens a real message box.
MonitorApp::MessageHandler& MessageHook() {
    static MonitorApp::MessageHandler hook;
    return hook;
}
// While this hook is empty, Confirm runs the real dialog.
MonitorApp::ConfirmHandler& ConfirmHook() {
    static MonitorApp::ConfirmHandler hook;
    return hook;
}

// Texts compiled in: the text library may be the thing that is missing.
constexpr const char* kNoModelLibrary = "Failed to load model information file.";
constexpr const char* kNoTextLibrary = "Failed to load localize file.";
constexpr const char* kErrorCaption = "Error";
constexpr const char* kMonitorKeyBase = "SOFTWARE\\Vantrel Industries, Ltd.\\Zelvo\\Driver\\3.0\\";
// Bit mask within the printer's attributes: a value of 3 has it set, a value of 1 does not.
constexpr DWORD kAttributeDirect = 2;

QString FromCodePage(const std::string& text) {
    return zvfw::ToQString(text.c_str());
}

// The monitor's own pictures: button icons and the bar bitmaps.
QPixmap ButtonIcon(char glyph, bool pressed) {
    // The same 24 pixels as the icon size BuildFullWindow gives the buttons, so the icons are not
    // rescaled there.
    QPixmap pixmap(24, 24);
    pixmap.fill(pressed ? QColor(150, 150, 150) : QColor(220, 220, 220));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? QColor(0, 0, 120) : QColor(40, 40, 40));
    if (glyph == 'p') {
        p.drawRect(7, 6, 4, 12);
        p.drawRect(13, 6, 4, 12);
    } else if (glyph == 'r') {
        const QPointF tri[] = {{8, 5}, {19, 12}, {8, 19}};
        p.drawPolygon(tri, 3);
    } else {
        p.setPen(QPen(pressed ? QColor(120, 0, 0) : QColor(200, 0, 0), 3));
        p.drawLine(7, 7, 17, 17);
        p.drawLine(17, 7, 7, 17);
    }
    return pixmap;
}

// Makes a vertical gradient, with t running from 0 in the top row to 1 in the bottom one. With 11
// rows and red going from 90 to 0, row 5 has t = 0.5 and red 45. A single row would divide by
// zero, so it takes the first colour.
QImage Bar(int w, int h, QColor from, QColor to) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const double t = h > 1 ? double(y) / (h - 1) : 0;
        const QColor c(int(from.red() + (to.red() - from.red()) * t),
                       int(from.green() + (to.green() - from.green()) * t),
                       int(from.blue() + (to.blue() - from.blue()) * t));
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, c.rgb());
    }
    return image;
}

void StretchImage(CDC* dc, const QImage& image, int x, int y, int w, int h) {
    // Bars of zero width come here as well, for example a cooling bar at 0 percent.
    if (w <= 0 || h <= 0)
        return;
    CBitmap bitmap;
    bitmap.Attach(CreateBitmapFromImage(image));
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(&bitmap);
    dc->StretchBlt(x, y, w, h, &source, 0, 0, image.width(), image.height(), SRCCOPY);
    source.SelectObject(old);
}

// Gives a value only when the key opens and the entry is a full REG_DWORD. Missing or of another
// type both give nothing, so callers can tell that apart from a stored 0.
std::optional<DWORD> ReadDword(HKEY root, const std::string& key, const char* value) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG rc =
        RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
        return std::nullopt;
    return data;
}

std::string Lower(std::string s) {
    // The character goes in as unsigned char because std::tolower is undefined for negative values
    // other than EOF, which plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// Besides replacing the message box, a handler set here keeps ShowHelp from opening its pop-up.
void MonitorApp::SetMessageHandler(MessageHandler handler) {
    MessageHook() = std::move(handler);
}
void MonitorApp::SetConfirmHandler(ConfirmHandler handler) {
    ConfirmHook() = std::move(handler);
}

MonitorApp::MonitorApp() = default;

MonitorApp::~MonitorApp() {
    // The notifiers go before the connections whose descriptors they watch. The model library is
    // released after the text library whose pointer it was given, and is not called in between.
    for (auto& [fd, peer] : m_peers)
        delete peer.notifier;
    m_peers.clear();
    delete m_serverNotifier;
    delete m_full;
    m_text.reset();
    m_modelLibrary.reset();
}

void MonitorApp::Message(const std::string& text) {
    // LoadText gives nothing while m_text is null, so the compiled-in caption serves for failures
    // that come before the text library is loaded.
    const std::string caption = LoadText(kStrErrorCaption).value_or(kErrorCaption);
    if (MessageHook()) {
        MessageHook()(caption, text);
        return;
    }
    QMessageBox::critical(nullptr, FromCodePage(caption), FromCodePage(text));
}

// Answers 0 when there is no entry point, whereas the library itself answers 1. Start makes its
// first two calls before the window exists, which works because codes 1 and 2 do not use the
// window.
int MonitorApp::Inf(int code, std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d,
                    std::intptr_t e, std::intptr_t f) {
    return m_inf ? m_inf(m_full, code, a, b, c, d, e, f) : 0;
}

// Derives the file names from the prefix: "C:\Drv\ZVPC" becomes "zvpc", which gives zvpcn.so for
// the code, zvpcn.rcc for the model's texts and zvpcu.rcc for the text library.
bool MonitorApp::LoadLibraries(const std::string& prefix) {
    // Only the prefix's file name counts: both libraries come from the program's own
    // folder, whatever folder the command line names.
    std::string base = prefix;
    // On this platform std::filesystem does not treat a backslash as a separator; without the
    // replacement, filename() would return a whole Windows-style path.
    std::replace(base.begin(), base.end(), '\\', '/');
    base = Lower(std::filesystem::path(base).filename().string());
    const std::filesystem::path folder(static_cast<const char*>(GetProgramFolder()));
    // A prefix that is empty or ends in a separator has no file name and is reported like a model
    // library that cannot be loaded.
    if (base.empty() ||
        !(m_modelLibrary = zv::ipc::SharedLibrary::Load((folder / (base + "n.so")).string()))) {
        Message(kNoModelLibrary);
        return false;
    }
    // Optional: without it the window keeps the form's title and MonitorKey ends at its fixed
    // base.
    m_modelText = CResourceLibrary::Load(CString((folder / (base + "n.rcc")).string().c_str()));
    m_text = CResourceLibrary::Load(CString((folder / (base + "u.rcc")).string().c_str()));
    if (!m_text) {
        Message(kNoTextLibrary);
        // m_inf is set only after this check, so unloading here leaves no entry point into a
        // library that is gone.
        m_modelLibrary.reset();
        return false;
    }
    m_inf = reinterpret_cast<InfDllProcFn>(m_modelLibrary->Symbol("InfDllProc"));
    return true;
}

// Returns false only when the form cannot be read or built. A control the form lacks is passed
// over, and its signal is then not connected.
bool MonitorApp::BuildFullWindow() {
    QFile f(m_text->EntryPath("dialog/ZVMULTM.ui"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QUiLoader loader;
    m_full = loader.load(&f);
    if (!m_full)
        return false;
    m_full->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    m_full->setFixedSize(m_full->size());
    // Routes the window's close and key events through eventFilter first.
    m_full->installEventFilter(this);
    if (auto* line = qobject_cast<QLabel*>(m_full->findChild<QLabel*>("line")))
        line->setPixmap(QPixmap::fromImage(QImage(m_text->EntryPath("bitmap/LINE.bmp"))));
    auto button = [&](int id) { return qobject_cast<QAbstractButton*>(FindControl(m_full, id)); };
    if (auto* b = button(kCtlPause))
        connect(b, &QAbstractButton::clicked, this,
                [this] { m_core.OnPause(MonitorWindow::Full); });
    if (auto* b = button(kCtlResume))
        connect(b, &QAbstractButton::clicked, this,
                [this] { m_core.OnResume(MonitorWindow::Full); });
    if (auto* b = button(kCtlDelete)) {
        // Reads m_icons, so Start has to fill the map before it calls this method; operator[]
        // would otherwise insert an empty picture.
        b->setIcon(m_icons["DELETE"]);
        connect(b, &QAbstractButton::clicked, this,
                [this] { m_core.OnDelete(MonitorWindow::Full); });
    }
    if (auto* b = button(kCtlHelp))
        connect(b, &QAbstractButton::clicked, this, [this] { ShowHelp(); });
    for (int id : {kCtlPause, kCtlResume, kCtlDelete})
        if (auto* b = button(id))
            b->setIconSize(QSize(24, 24));
    return true;
}

void MonitorApp::LoadAccelerators() {
    // Resource names match without regard to case.
    const QDir dir(m_text->EntryPath("accel"));
    QString file;
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare("Accelerators.json", Qt::CaseInsensitive) == 0)
            file = dir.filePath(entry);
    QFile f(file);
    // A missing accelerator file is reported, but Start goes on and the window works without
    // shortcuts.
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        Message(LoadText(304).value_or(""));
        return;
    }
    // Text that does not parse as a JSON array gives an empty one, and the loop then adds nothing.
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        const QKeySequence key(o["key"].toString());
        const int id = o["id"].toInt();
        // A button whose mnemonic is the same key already gives its command; a second
        // shortcut would make the key ambiguous and give nothing.
        if (auto* b = qobject_cast<QAbstractButton*>(FindControl(m_full, id));
            b && QKeySequence::mnemonic(b->text()) == key)
            continue;
        // The window is the parent, so the shortcuts are deleted along with it. The id is captured
        // by value because the loop's variable is gone by the time a key is pressed.
        auto* shortcut = new QShortcut(key, m_full);
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            if (id == kCtlHelp)
                ShowHelp();
            else if (id == ID_NEXT_CONTROL)
                m_core.OnTab(MonitorWindow::Full);
        });
    }
}

// A returned value makes main leave with that status; no value means the monitor is set up and the
// event loop may run.
std::optional<int> MonitorApp::Start(const std::string& prefix) {
    // The failures are told in a message; the exit status says so too.
    if (!LoadLibraries(prefix))
        return 1;
    // The library keeps this bare pointer, so m_text must stay loaded for as long as tape texts
    // are asked for.
    Inf(kInfSetResourceModule, reinterpret_cast<std::intptr_t>(m_text.get()));
    // Each argument carries two ids, the second in the high word: 1003 << 16 | 1000 hands over the
    // state picture and the first tape text. The order has to match the unpacking under code 2 in
    // the library.
    Inf(kInfSetControlIds, kCtlStatePicture << 16 | kCtlTapeText1, kCtlNumber << 16 | kCtlTapeText2,
        kCtlFilePicture << 16 | kCtlTapePicture1, kCtlTapePicture2 << 16 | kCtlProgress);

    // The model library has no icons of its own: the monitor's stand in.
    m_icons = {{"STOP", ButtonIcon('p', false)},   {"STOPDOWN", ButtonIcon('p', true)},
               {"RETRY", ButtonIcon('r', false)},  {"RETRYDOWN", ButtonIcon('r', true)},
               {"DELETE", ButtonIcon('d', false)}, {"DELETEDOWN", ButtonIcon('d', true)}};
    // These are source pictures only; StretchImage scales them to whatever size the bar geometry
    // asks for.
    m_progressBar = Bar(76, 11, QColor(90, 140, 255), QColor(0, 40, 160));
    m_coolingBar = Bar(76, 11, QColor(120, 220, 255), QColor(0, 140, 200));
    m_vline = Bar(1, 11, QColor(255, 255, 255), QColor(255, 255, 255));

    // A missing preference becomes 0, which is kDisplayFull.
    const int preference =
        int(ReadDword(HKEY_LOCAL_MACHINE, MonitorKey(), "MonitorDisplay").value_or(0));
    if (!BuildFullWindow()) {
        Message(LoadText(303).value_or(""));
        return 1;
    }
    CString title;
    if (m_modelText && m_modelText->LoadString(1, title))
        m_full->setWindowTitle(zvfw::ToQString(title));

    // Without a mini window the full window's saved place is applied but never written.
    const QRect work = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    // The two values are read separately, and if either is missing RestoreWindowPosition chooses
    // the bottom-right corner and ignores the other.
    std::optional<int> x, y;
    if (auto v = ReadDword(HKEY_CURRENT_USER, MonitorKey(), "MonPosLX"))
        x = int(*v);
    if (auto v = ReadDword(HKEY_CURRENT_USER, MonitorKey(), "MonPosLY"))
        y = int(*v);
    // QRect::right() is the last pixel inside, CRect wants the edge after it: a work area 1024
    // wide from 0 has right() 1023, so the edge is 1024.
    const CPoint at = RestoreWindowPosition(x, y, CSize(m_full->width(), m_full->height()),
                                            CRect(0, 0, work.right() + 1, work.bottom() + 1));
    m_full->move(at.x, at.y);

    // First pictures: the file, the state and the unknown tapes.
    Inf(kInfDrawFileIcon);
    DrawStatePicture(kStateNormal);
    DrawTapeKind(1, 10);
    DrawTapeKind(2, 10);
    DrawProgress(0, std::nullopt);

    m_core.Start(preference);
    if (auto* help = FindControl(m_full, kCtlHelp))
        help->setEnabled(true);
    SetButtonLook(MonitorWindow::Full, false);
    if (auto* resume = FindControl(m_full, kCtlResume))
        resume->setFocus();
    // Needs the finished window, because a key is skipped when a button's mnemonic already covers
    // it.
    LoadAccelerators();

    // The socket opens after the window and the core are ready, so the first status message finds
    // both in place. The process id makes the endpoint's name this monitor's own.
    m_server =
        zv::ipc::LocalServer::Listen(zv::ipc::LocalSocketPath(MonitorEndpointName(getpid())));
    if (!m_server) {
        Message(LoadText(kStrFatal).value_or("") + std::to_string(errno));
        return 0;
    }
    m_serverNotifier = new QSocketNotifier(m_server->Fd(), QSocketNotifier::Read);
    connect(m_serverNotifier, &QSocketNotifier::activated, this, [this] { AcceptConnections(); });
    return std::nullopt;
}

// The model's name is text 3 of the model library and completes the registry path; Start reads the
// preference and the saved position under it.
std::string MonitorApp::MonitorKey() const {
    CString model;
    if (m_modelText)
        m_modelText->LoadString(3, model);
    return std::string(kMonitorKeyBase) + static_cast<const char*>(model);
}

// Empty before the socket is open and again after EndMonitor has released the server.
std::string MonitorApp::SocketPath() const {
    return m_server ? m_server->Path() : std::string();
}

int MonitorApp::RefusedConnections() const {
    return m_server ? m_server->RefusedCount() : 0;
}

QString MonitorApp::ControlText(int id) const {
    if (auto* label = qobject_cast<QLabel*>(FindControl(m_full, id)))
        return label->text();
    return {};
}

void MonitorApp::AcceptConnections() {
    // One notification can stand for several waiting connections, so this goes on until Accept
    // gives none.
    while (auto c = m_server->Accept(0)) {
        const int fd = c->Fd();
        Peer& peer = m_peers[fd];
        peer.connection = std::move(c);
        peer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        // Captures the descriptor rather than a reference to the peer: the entry may be erased
        // before a late notification, and ReadConnection then finds nothing and returns.
        connect(peer.notifier, &QSocketNotifier::activated, this,
                [this, fd] { ReadConnection(fd); });
    }
}

void MonitorApp::ReadConnection(int fd) {
    auto it = m_peers.find(fd);
    if (it == m_peers.end())
        return;
    auto packet = it->second.connection->Receive(0);
    // No packet does not by itself mean the end: the peer is dropped only when the connection
    // reports itself closed, otherwise it waits for the next notification.
    if (!packet) {
        if (it->second.connection->Closed()) {
            it->second.notifier->setEnabled(false);
            // This runs inside the notifier's own signal, so the object must not be deleted before
            // that signal returns. It is disabled first, since it would otherwise go on watching a
            // descriptor that the erase gives up.
            it->second.notifier->deleteLater();
            m_peers.erase(it);
        }
        return;
    }
    // Dispatching may end the monitor and close every connection, this one included.
    if (auto m = DecodeWireMessage(packet->data(), packet->size());
        m && m->message == WM_MONITOR_STATUS)
        Dispatch(m->wParam, m->lParam);
}

void MonitorApp::Dispatch(std::uint32_t wParam, std::uint32_t lParam) {
    // Messages that arrive after the end are dropped.
    if (Ended())
        return;
    if (m_confirm) {
        // done(0) ends the dialog's exec(), so Confirm, still waiting further up the stack,
        // returns Cancel. Without this branch the message would be handled as if no question were
        // open.
        if (m_core.OnStatusMessageDuringConfirm(MonitorWindow::Full, wParam, lParam))
            m_confirm->done(0);
        return;
    }
    if (auto* help = FindControl(m_full, kCtlHelp); help && !help->isEnabled())
        help->setEnabled(true);
    m_core.OnStatusMessage(MonitorWindow::Full, wParam, lParam);
}

bool MonitorApp::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window counts as pressing delete: the event is ignored and the core decides what
    // follows. Once EndMonitor has set m_closing, a close goes through as usual.
    if (watched == m_full && event->type() == QEvent::Close && !m_closing) {
        event->ignore();
        m_core.OnDelete(MonitorWindow::Full);
        return true;
    }
    // F1 opens the help only while an alert is shown; otherwise the key goes on to the window.
    if (watched == m_full && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 && m_core.State().alertShown) {
        ShowHelp();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MonitorApp::ShowHelp() {
    // Help is the pop-up text of the current status; there is no help file to fail.
    const unsigned id = m_core.State().statusTextId;
    QString text = zvfw::ToQString(m_text->LoadHelpText(id));
    // A status without a help text of its own shows the status line instead.
    if (text.isEmpty())
        text = ControlText(kCtlStatusText);
    if (auto* help = FindControl(m_full, kCtlHelp)) {
        help->setFocus();
        if (!MessageHook())
            QWhatsThis::showText(help->mapToGlobal(QPoint(0, 0)), text, help);
    }
    // focusFull holds the next stop, not the current one. Help now has the focus, so the following
    // Tab goes to the pause button.
    m_core.State().focusFull = kFocusPause;
}

void MonitorApp::SetLabel(int id, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(FindControl(m_full, id)))
        label->setText(text);
}

// ---- host

void MonitorApp::ShowDisplay(int display) {
    if (!m_full)
        return;
    // This host has just the full window, so both the mini display and no display hide it.
    if (display == kDisplayFull) {
        m_full->show();
        m_full->raise();
        m_full->activateWindow();
    } else {
        m_full->hide();
    }
}

void MonitorApp::SetTopmost(bool topmost) {
    // Read before the flag changes, because changing window flags hides the window in Qt. Only a
    // window that was visible is shown again, so a hidden one does not pop up.
    const bool visible = m_full && m_full->isVisible();
    // Leaves early when the flag already has the wanted value, which spares the window a needless
    // hide and show.
    if (!m_full || bool(m_full->windowFlags() & Qt::WindowStaysOnTopHint) == topmost)
        return;
    m_full->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible)
        m_full->show();
}

void MonitorApp::SetForeground(MonitorWindow) {
    if (m_full && m_full->isVisible()) {
        m_full->raise();
        m_full->activateWindow();
    }
}

// The window argument is ignored, as there is one window. Paused gives pause the pressed picture
// and resume the plain one; running swaps them.
void MonitorApp::SetButtonLook(MonitorWindow, bool paused) {
    auto button = [&](int id) { return qobject_cast<QAbstractButton*>(FindControl(m_full, id)); };
    QAbstractButton* pause = button(kCtlPause);
    QAbstractButton* resume = button(kCtlResume);
    if (pause)
        pause->setIcon(paused ? m_icons["STOPDOWN"] : m_icons["STOP"]);
    if (resume)
        resume->setIcon(paused ? m_icons["RETRY"] : m_icons["RETRYDOWN"]);
    if (auto* del = button(kCtlDelete))
        del->setIcon(m_icons["DELETE"]);
    // setChecked does not emit clicked, so updating the look does not call back into OnPause or
    // OnResume.
    if (paused && pause)
        pause->setChecked(true);
    if (!paused && resume)
        resume->setChecked(true);
}

void MonitorApp::EnableResume(MonitorWindow, bool enable) {
    if (auto* b = FindControl(m_full, kCtlResume))
        b->setEnabled(enable);
}

void MonitorApp::EnableJobButtons() {
    for (int id : {kCtlPause, kCtlResume, kCtlDelete})
        if (auto* b = FindControl(m_full, id))
            b->setEnabled(true);
}

void MonitorApp::SetFocusControl(MonitorWindow, int controlId) {
    if (auto* c = FindControl(m_full, controlId))
        c->setFocus(Qt::TabFocusReason);
}

void MonitorApp::SetStatusText(const std::string& text) {
    SetLabel(kCtlStatusText, FromCodePage(text));
}

void MonitorApp::DrawStatePicture(int state) {
    // The library draws pictures transparently, so without the erase the previous one would show
    // through. A state without a picture leaves the control blank.
    Inf(kInfEraseControl, kEraseStatePicture);
    Inf(kInfDrawState, state);
}

void MonitorApp::SetDocumentName(const std::string& name) {
    SetLabel(kCtlDocumentName, FromCodePage(name));
}

void MonitorApp::DrawTapeKind(int slot, int kind) {
    // The two codes take the slot differently: erasing wants a target constant, drawing wants the
    // slot number as its second argument.
    Inf(kInfEraseControl, slot == 1 ? kEraseTapePicture1 : kEraseTapePicture2);
    Inf(kInfDrawTapeKind, kind, slot);
}

void MonitorApp::ShowTapeText(MonitorWindow, std::intptr_t a, std::intptr_t b, std::intptr_t c,
                              std::intptr_t d, std::intptr_t e, std::intptr_t f) {
    Inf(kInfShowTapeText, a, b, c, d, e, f);
}

void MonitorApp::SetTapeText1(const std::string& text) {
    SetLabel(kCtlTapeText1, FromCodePage(text));
}

void MonitorApp::SetPageCount(unsigned pages) {
    SetLabel(kCtlPageCount, QString::number(pages));
}

// Redraws everything on each call: erase, progress bar with its lines, then the cooling bar. Only
// the percent label is updated when the control or its drawing context is missing.
void MonitorApp::DrawProgress(int percent, std::optional<int> cooling) {
    Inf(kInfEraseControl, kEraseProgress);
    QWidget* control = FindControl(m_full, kCtlProgress);
    if (control) {
        ControlCanvas canvas(control);
        if (CDC* dc = canvas.DC()) {
            const int w = control->width(), h = control->height();
            const BarGeometry bar = ProgressBarGeometry(w, h, percent);
            StretchImage(dc, m_progressBar, 0, 0, bar.width, bar.height);
            if (bar.lines) {
                // The line picture is one pixel wide and is stretched only in height. The moving
                // line goes at lineX, the other at the left edge.
                StretchImage(dc, m_vline, bar.lineX, 0, 1, bar.lineHeight);
                StretchImage(dc, m_vline, 0, 0, 1, bar.startLineHeight);
            }
            if (cooling) {
                const BarGeometry cool = CoolingBarGeometry(w, h, *cooling);
                // Starts at the same origin as the progress bar and is drawn after it, so it
                // covers the progress bar where they overlap.
                StretchImage(dc, m_coolingBar, 0, 0, cool.width, cool.height);
                if (cool.lines) {
                    StretchImage(dc, m_vline, cool.lineX, 0, 1, cool.lineHeight);
                    StretchImage(dc, m_vline, 0, 0, 1, cool.startLineHeight);
                }
            }
        }
    }
    SetLabel(kCtlPercent, QString::number(percent));
}

std::optional<std::string> MonitorApp::LoadText(unsigned id) {
    CString s;
    // Nothing means the text is missing, which callers can tell from a text that is present but
    // empty.
    if (!m_text || !m_text->LoadString(id, s))
        return std::nullopt;
    return std::string(static_cast<const char*>(s));
}

void MonitorApp::ShowError(const std::string& text) {
    Message(text);
}

// Blocks in a nested event loop until the question is answered, while sockets are still served, so
// Dispatch can run in the meantime. Failed means that the dialog's form could not be opened or
// built, not that the user declined.
ConfirmAnswer MonitorApp::Confirm() {
    if (ConfirmHook())
        return ConfirmHook()();
    QFile f(m_text->EntryPath("dialog/MESSAGEBOX.ui"));
    if (!f.open(QIODevice::ReadOnly))
        return ConfirmAnswer::Failed;
    QUiLoader loader;
    QDialog dialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    QWidget* form = loader.load(&f, &dialog);
    if (!form)
        return ConfirmAnswer::Failed;
    // The form is a plain child without a layout to size the dialog, so the dialog takes the
    // form's size.
    dialog.setFixedSize(form->size());
    dialog.setWindowTitle(FromCodePage(LoadText(kStrConfirmCaption).value_or("")));
    if (auto* text = qobject_cast<QLabel*>(FindControl(form, IDC_MESSAGE_TEXT)))
        text->setText(FromCodePage(LoadText(kStrConfirmDelete).value_or("")));
    if (auto* icon = qobject_cast<QLabel*>(FindControl(form, IDC_MESSAGE_ICON)))
        icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    if (auto* ok = qobject_cast<QAbstractButton*>(FindControl(form, IDOK)))
        connect(ok, &QAbstractButton::clicked, &dialog, [&dialog] { dialog.done(IDOK); });
    if (auto* cancel = qobject_cast<QAbstractButton*>(FindControl(form, IDCANCEL)))
        connect(cancel, &QAbstractButton::clicked, &dialog, [&dialog] { dialog.done(0); });
    // Subtracts half the dialog from the screen's centre: on 1920 x 1080 the centre is (959, 539),
    // and a 300 x 120 dialog goes to (809, 479).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    // Set only while exec() runs, because it points to a local object. Dispatch uses it both to
    // see that the question is open and to close it.
    m_confirm = &dialog;
    const int answer = dialog.exec();
    m_confirm = nullptr;
    // Everything but OK is a cancel: the cancel button, Escape and a close forced by Dispatch all
    // end with 0.
    return answer == IDOK ? ConfirmAnswer::Ok : ConfirmAnswer::Cancel;
}

void MonitorApp::EndMonitor() {
    // Set before anything else, so that eventFilter no longer turns a close of the window into
    // another delete.
    m_closing = true;
    if (m_full)
        m_full->hide();
    // Stopped before the server is released, so that the notifier does not watch a closed
    // descriptor.
    if (m_serverNotifier)
        m_serverNotifier->setEnabled(false);
    m_server.reset();
    // The partner learns of the end from its connection closing.
    for (auto& [fd, peer] : m_peers) {
        peer.notifier->setEnabled(false);
        // The end may come from a message read in one of these notifiers' own signals, so deletion
        // waits until the event loop runs again.
        peer.notifier->deleteLater();
    }
    m_peers.clear();
    // Without SetQuitOnEnd(true) the event loop goes on after the monitor has ended, and the
    // caller decides when to leave.
    if (m_quitOnEnd)
        QCoreApplication::exit(0);
}

std::optional<std::vector<std::uint8_t>> MonitorApp::ReadMapping(std::uint32_t number, int* error) {
    auto mapping = zv::ipc::SharedMemory::Open(StatusMappingName(number), error);
    if (!mapping)
        return std::nullopt;
    // The records are small: no more than the largest is copied out of the view.
    const std::size_t size = std::min<std::size_t>(mapping->Size(), 4096);
    const auto* bytes = static_cast<const std::uint8_t*>(mapping->Data());
    // Returns a copy, so the bytes stay valid after the mapping is closed on return. A smaller
    // mapping is copied whole; one of 65536 bytes gives its first 4096.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool MonitorApp::SendReply(std::uint32_t endpoint, std::uint16_t reply) {
    const std::string path = zv::ipc::LocalSocketPath(PartnerEndpointName(endpoint));
    // Each reply opens a connection of its own to the partner's endpoint and closes it on return.
    // A failed send gives false, just like an endpoint that cannot be reached.
    auto connection = zv::ipc::LocalConnection::Connect(path);
    if (!connection)
        return false;
    std::uint8_t packet[kWireMessageSize];
    // The reply travels in the high word of wParam, with the low word and lParam zero: reply 5 is
    // sent as 0x00050000.
    EncodeWireMessage(WireMessage{WM_MONITOR_STATUS, std::uint32_t(reply) << 16, 0}, packet);
    return connection->Send(packet, sizeof packet);
}

bool MonitorApp::IsSpooled(const std::string& printer) {
    // The name comes from the partner's record: one key name, never a path below it.
    if (printer.empty() || printer.find('\\') != std::string::npos)
        return false;
    // Read only: the monitor never changes the printer's settings.
    const auto attributes = GetPrinterSettingsStore()->ReadDword(
        StoreRoot::Machine, std::string(::kPrintersKey) + "\\" + printer, kAttributesValue);
    // A printer without stored attributes counts as not spooled, the same answer as for one with
    // the direct bit set.
    return attributes && !(*attributes & kAttributeDirect);
}

bool MonitorApp::ControlJob(const std::string& printer, std::uint32_t jobId,
                            std::uint32_t command) {
    HANDLE handle = nullptr;
    if (!OpenPrinter(printer.c_str(), &handle, nullptr))
        return false;
    SetJob(handle, jobId, command);
    ClosePrinter(handle);
    // True says only that the printer could be opened; the outcome of SetJob is not passed on.
    return true;
}

} // namespace zv::monitor
