#include "shell/profile.h"

#include "platform/core/dbcs.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/font.h"
#include "platform/ipc/instance_marker.h"
#include "platform/ipc/local_socket.h"
#include "platform/registry/profile.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// --- profile values -----------------------------------------------------------------------------

const char* ParseIntList(const char* text, int* out, int skip, int count) {
    const char* p = text ? text : "";
    while (*p && skip > 0) {
        while (*p && *p != ',')
            p = CharNext(p);
        if (!*p)
            break;
        ++p;
        --skip;
    }
    int n = 0;
    while (*p && n < count) {
        const char* start = p;
        while (*p && *p != ',')
            p = CharNext(p);
        out[n++] = std::atoi(std::string(start, size_t(p - start)).c_str());
        if (*p == ',')
            ++p;
    }
    for (; n < count; ++n)
        out[n] = 0;
    return p;
}

CString GetProfileStringEx(LPCTSTR section, LPCTSTR key, LPCTSTR def) {
    return AfxGetProfile().GetProfileStringEx(section, key, def);
}

CString GetMachineProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR def) {
    return AfxGetProfile().GetMachineProfileString(section, key, def);
}

BOOL WriteMachineProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value) {
    return AfxGetProfile().WriteMachineProfileString(section, key, value);
}

HKEY OpenMachineProfileKey(LPCTSTR section) {
    return AfxGetProfile().OpenMachineProfileKey(section);
}

BOOL GetProfileRect(LPCTSTR section, LPCTSTR key, RECT& out) {
    CString v = AfxGetProfile().GetProfileString(section, key, "");
    if (v.IsEmpty())
        return FALSE;
    int n[4];
    ParseIntList(v.c_str(), n, 0, 4);
    out = {n[0], n[1], n[2], n[3]};
    return TRUE;
}

BOOL WriteProfileRect(LPCTSTR section, LPCTSTR key, const RECT& r) {
    CString v;
    v.Format("%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
    return AfxGetProfile().WriteProfileString(section, key, v);
}

COLORREF GetProfileColor(LPCTSTR section, LPCTSTR key, COLORREF def) {
    CString v = AfxGetProfile().GetProfileString(section, key, "");
    if (v.IsEmpty())
        return def;
    int n[3];
    ParseIntList(v.c_str(), n, 0, 3);
    return RGB(BYTE(n[0] & 0xFF), BYTE(n[1] & 0xFF), BYTE(n[2] & 0xFF));
}

BOOL WriteProfileColor(LPCTSTR section, LPCTSTR key, COLORREF c) {
    CString v;
    v.Format("%d,%d,%d", GetRValue(c), GetGValue(c), GetBValue(c));
    return AfxGetProfile().WriteProfileString(section, key, v);
}

// --- main-window marker
// ---------------------------------------------------------------------------

namespace {

// A path that a second editor hands over is one message of at most this many bytes.
constexpr std::size_t kMaxHandOver = 8192;

// The hand-over goes over the project's local socket, so both sides check that the
// other is a process of this user: another user's request is never opened, and a
// second editor never hands its file to another user's listener.
struct MarkerState {
    zv::ipc::InstanceMarker marker{kMainWindowMarker};
    std::unique_ptr<zv::ipc::LocalServer> server;
    std::unique_ptr<QSocketNotifier> notifier;
};

MarkerState& Marker() {
    static MarkerState state;
    return state;
}

// One request per connection: the absolute path, answered "ok" once the file is open
// or "failed".
void AnswerHandOver(std::unique_ptr<zv::ipc::LocalConnection> connection) {
    zv::ipc::LocalConnection* c = connection.release();
    auto* notifier = new QSocketNotifier(c->Fd(), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [c, notifier] {
        const auto request = c->Receive(0);
        if (!request && !c->Closed())
            return; // nothing whole yet
        // Opening a file may show a message: no second turn for this connection.
        notifier->setEnabled(false);
        bool opened = false;
        if (request && !request->empty() && request->size() <= kMaxHandOver) {
            const std::string path(request->begin(), request->end());
            if (path.find_first_of(std::string("\n\0", 2)) == std::string::npos)
                if (CWinApp* app = AfxGetApp())
                    opened = app->OpenDocumentFile(zvfw::FromLocalPath(path)) != nullptr;
        }
        if (request)
            c->Send(opened ? "ok" : "failed", opened ? 2 : 6);
        delete c;
        notifier->deleteLater();
    });
}

} // namespace

BOOL SetMainWindowMarker() {
    MarkerState& m = Marker();
    if (m.marker.IsHeld())
        return TRUE;
    if (!m.marker.Acquire())
        return FALSE;
    // The lock is ours, so a socket file left there belongs to an editor that ended
    // (Listen replaces it).
    m.server = zv::ipc::LocalServer::Listen(m.marker.SocketPath());
    if (!m.server)
        return TRUE;
    zv::ipc::LocalServer* server = m.server.get();
    m.notifier = std::make_unique<QSocketNotifier>(server->Fd(), QSocketNotifier::Read);
    QObject::connect(m.notifier.get(), &QSocketNotifier::activated, m.notifier.get(), [server] {
        while (auto connection = server->Accept(0))
            AnswerHandOver(std::move(connection));
    });
    return TRUE;
}

void RemoveMainWindowMarker() {
    MarkerState& m = Marker();
    m.notifier.reset();
    m.server.reset();
    m.marker.Release();
}

BOOL IsMainWindowMarkerSet() {
    return Marker().marker.IsHeld();
}

BOOL IsOtherEditorRunning() {
    return !Marker().marker.IsHeld() && zv::ipc::IsInstanceMarkerHeld(kMainWindowMarker);
}

BOOL HandOverToRunningEditor(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.size() > kMaxHandOver ||
        absolutePath.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return FALSE;
    auto connection = zv::ipc::LocalConnection::Connect(Marker().marker.SocketPath());
    if (!connection || !connection->Send(absolutePath.data(), absolutePath.size()))
        return FALSE;
    // The running editor answers once it has tried to open the file.
    const auto answer = connection->Receive(30000);
    return answer && std::string(answer->begin(), answer->end()) == "ok";
}

// --- private font files
// ---------------------------------------------------------------------------

namespace {

// The shared table of private font copies: one line "<pid> <name> <path>"
// per editor and font, changed only under the lock file beside it.
struct FontTable {
    struct Entry {
        long pid;
        unsigned long long token; // the installer within its editor
        std::string name, path;
    };
    std::vector<Entry> entries;
};

std::string FontFolder() {
    return zv::ipc::RuntimeFolder();
}

class FontTableLock {
public:
    FontTableLock() {
        std::string folder = FontFolder();
        if (folder.empty())
            return;
        m_fd = ::open((folder + "/zvdesign-fonts.lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FontTableLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool ProcessAlive(long pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A copy that this user made: a regular file (not a link) owned by the user.
bool IsOwnCopy(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

FontTable ReadTable() {
    FontTable t;
    std::ifstream in(FontFolder() + "/zvdesign-fonts.list");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        FontTable::Entry e;
        if (ls >> e.pid >> e.token >> e.name >> e.path && ProcessAlive(e.pid) && IsOwnCopy(e.path))
            t.entries.push_back(e);
    }
    return t;
}

void WriteTable(const FontTable& t) {
    const std::string target = FontFolder() + "/zvdesign-fonts.list";
    const std::string temp = target + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& e : t.entries)
            out << e.pid << ' ' << e.token << ' ' << e.name << ' ' << e.path << '\n';
    }
    ::chmod(temp.c_str(), 0600);
    ::rename(temp.c_str(), target.c_str());
}

bool CopyFile(const std::string& from, const std::string& to) {
    QFile::remove(QString::fromStdString(to));
    return QFile::copy(QString::fromStdString(from), QString::fromStdString(to));
}

// Font copies no living editor uses any more: those of an editor that crashed (its
// lines were dropped when the table was read), and a copy made by an editor that
// crashed before it wrote its line. Every copy is listed while the lock is held, so
// under the lock an unlisted copy is nobody's.
void RemoveOrphans(const FontTable& live) {
    WriteTable(live);
    const std::string folder = FontFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("zvfont", 0) != 0 || name.size() < 10 ||
            name.compare(name.size() - 4, 4, ".ttf") != 0)
            continue;
        const std::string path = folder + "/" + name;
        bool used = false;
        for (const auto& e : live.entries)
            used = used || e.path == path;
        if (!used && IsOwnCopy(path))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

} // namespace

CFontFileInstaller::~CFontFileInstaller() {
    Uninstall();
}

BOOL CFontFileInstaller::Install(const char* name) {
    if (!name || !*name || std::string(name).find_first_of("/ \n") != std::string::npos)
        return FALSE;
    const std::string font = zvfw::ToLocalPath(GetProgramFolder()) + name + ".ttf";
    if (::access(font.c_str(), R_OK) != 0)
        return FALSE;
    FontTableLock lock;
    if (!lock.Held())
        return FALSE;
    FontTable table = ReadTable();
    std::string path;
    for (const auto& e : table.entries)
        if (e.name == name) {
            path = e.path;
            break;
        }
    if (path.empty()) {
        // The first editor makes the copy, under a name nobody can guess.
        try {
            CString made = CreateUniqueTempFile("zvfont", "ttf",
                                                zvfw::FromLocalPath(FontFolder() + "/").c_str());
            path = zvfw::ToLocalPath(made);
        } catch (...) {
            return FALSE;
        }
        if (!CopyFile(font, path)) {
            ::unlink(path.c_str());
            return FALSE;
        }
    }
    if (AddFontResource(path.c_str()) <= 0) {
        bool shared = false;
        for (const auto& e : table.entries)
            shared = shared || e.path == path;
        if (!shared)
            ::unlink(path.c_str());
        return FALSE;
    }
    table.entries.push_back({long(::getpid()), reinterpret_cast<uintptr_t>(this), name, path});
    RemoveOrphans(table);
    m_strPath = zvfw::FromLocalPath(path);
    m_strName = name;
    return TRUE;
}

void CFontFileInstaller::Uninstall() {
    if (m_strPath.IsEmpty())
        return;
    const std::string path = zvfw::ToLocalPath(m_strPath);
    RemoveFontResource(path.c_str());
    FontTableLock lock;
    if (lock.Held()) {
        FontTable table = ReadTable();
        const long me = long(::getpid());
        const auto token = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this));
        bool othersUse = false;
        std::vector<FontTable::Entry> kept;
        for (const auto& e : table.entries) {
            if (e.pid == me && e.token == token && e.path == path)
                continue;
            othersUse = othersUse || e.path == path;
            kept.push_back(e);
        }
        table.entries = kept;
        RemoveOrphans(table);
        // The last editor that uses the copy deletes it.
        if (!othersUse)
            ::unlink(path.c_str());
    }
    m_strPath.Empty();
}

namespace {
// The four face fonts the montage installs for the process.
struct MontageFonts {
    CFontFileInstaller fonts[4];
};

CFontFileInstaller (&FaceFonts())[4] {
    return zv::CurrentServices().Own<MontageFonts>().fonts;
}
} // namespace

BOOL InstallMontageFonts() {
    for (int i = 0; i < 4; ++i) {
        if (FaceFonts()[i].IsInstalled())
            continue;
        CString name;
        name.Format("vtfacej%d", i + 1);
        if (!FaceFonts()[i].Install(name.c_str()))
            return FALSE;
    }
    return TRUE;
}

BOOL AreMontageFontsInstalled() {
    for (const auto& f : FaceFonts())
        if (!f.IsInstalled())
            return FALSE;
    return TRUE;
}

void UninstallMontageFonts() {
    for (auto& f : FaceFonts())
        f.Uninstall();
}
