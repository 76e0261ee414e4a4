/*
 * Opens a resource library, a compiled Qt resource file, and hands out its texts, menus, dialogs
 * and images by numeric id. Load registers the file under a root of its own and parses the string
 * and help tables into maps at once; other entries are read from the registered tree when asked
 * for. AfxSetResourceHandle makes one library current and gives CString a loader that looks there.
 * The current pointer does not own the library: whoever holds the unique_ptr does, and the
 * destructor clears the pointer if it still refers to that library.
 */
#include "platform/framework/resources.h"

#include "platform/framework/afxres.h"
#include "platform/framework/textconv.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QResource>
#include <QUiLoader>
#include <QWidget>

#include <atomic>

namespace zvfw {

namespace {
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
} // namespace

// Reads one entry per line: an optional name, an id, then the text. "IDS_X 0x10 Hello" stores
// "Hello" under 16. Blank lines, # lines and lines without a valid id are skipped, and a repeated
// id replaces the earlier text.
void ParseStringTable(const QByteArray& utf8, std::unordered_map<UINT, CString>& out) {
    const QList<QByteArray> lines = utf8.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        int i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            continue;
        // A name may stand before the id ("IDS_X 1234 text"): the programs look
        // texts up by number; the names are for the generated id headers.
        if (IsNameStart(line[i])) {
            int k = i;
            while (k < line.size() && (IsNameStart(line[k]) || (line[k] >= '0' && line[k] <= '9')))
                ++k;
            // A name must be followed by a blank; "IDS-X 5 text" stops at the hyphen and is
            // skipped.
            if (k >= line.size() || (line[k] != ' ' && line[k] != '\t'))
                continue;
            while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
                ++k;
            i = k;
        }
        int start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        bool ok = false;
        QByteArray num = line.mid(start, i - start);
        // Only the 0x prefix changes the base: "0x1F" is 31, while "010" is plain 10, not octal.
        qulonglong id = num.startsWith("0x") || num.startsWith("0X")
                            ? num.mid(2).toULongLong(&ok, 16)
                            : num.toULongLong(&ok, 10);
        // The id is parsed in 64 bits, so the range test is needed: the cast below would turn
        // 0x100000001 into 1.
        if (!ok || id > 0xFFFFFFFFull)
            continue;
        // Further blanks belong to the text, so an entry can start with spaces. An id with nothing
        // after it stores an empty text.
        if (i < line.size())
            ++i; // one separator; the rest is the text
        QByteArray raw = line.mid(i);
        QByteArray text;
        // Scanning bytes before decoding works because UTF-8 does not use the backslash byte
        // inside longer characters. "\n" and "\t" become line feed and tab, any other escaped byte
        // stands for itself, and a lone backslash at the end is kept.
        for (int k = 0; k < raw.size(); ++k) {
            char c = raw[k];
            if (c == '\\' && k + 1 < raw.size()) {
                char n = raw[++k];
                text += n == 'n' ? '\n' : n == 't' ? '\t' : n;
            } else {
                text += c;
            }
        }
        out[UINT(id)] = FromQString(QString::fromUtf8(text));
    }
}

} // namespace zvfw

namespace {

CResourceLibrary*& Current() {
    static CResourceLibrary* lib = nullptr;
    return lib;
}

// Looks up the current library at each call, so changing or clearing it takes effect at once.
bool StringLoader(UINT id, CString& out) {
    CResourceLibrary* lib = Current();
    return lib && lib->LoadString(id, out);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

CResourceLibrary* AfxGetResourceHandle() {
    return Current();
}

void AfxSetResourceHandle(CResourceLibrary* library) {
    Current() = library;
    CString::SetStringLoader(&StringLoader);
}

std::unique_ptr<CResourceLibrary> CResourceLibrary::Load(const CString& fileName) {
    QString name = zvfw::ToQString(fileName);
    if (name.isEmpty())
        return nullptr;
    // "app" becomes "app.rcc"; a name that already has a suffix is left alone.
    if (QFileInfo(name).suffix().isEmpty())
        name += ".rcc";
    QString path;
    if (QFileInfo(name).isAbsolute()) {
        path = name;
    } else {
        QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        // A file beside the program wins over one of the same name in the working directory.
        path = QFileInfo::exists(beside) ? beside : QDir::current().filePath(name);
    }
    if (!QFileInfo(path).isFile())
        return nullptr;

    static std::atomic<int> serial{0};
    std::unique_ptr<CResourceLibrary> lib(new CResourceLibrary);
    // The destructor must pass the same path and root to unregister the file; an absolute path
    // still fits if the working directory changes.
    lib->m_filePath = QFileInfo(path).absoluteFilePath();
    // A new number for each load keeps libraries with equal entry names apart in Qt's resource
    // tree.
    lib->m_root = QString("/zvres%1").arg(++serial);
    if (!QResource::registerResource(lib->m_filePath, lib->m_root))
        return nullptr;

    QDir root(":" + lib->m_root);
    // Files are read in name order, so when two of them define the same id, the later name wins.
    for (const QString& file :
         QDir(root.filePath("strings")).entryList({"*.txt"}, QDir::Files, QDir::Name))
        zvfw::ParseStringTable(ReadAll(root.filePath("strings/" + file)), lib->m_strings);
    std::unordered_map<UINT, CString> help;
    for (const QString& file :
         QDir(root.filePath("help")).entryList({"*.txt"}, QDir::Files, QDir::Name))
        zvfw::ParseStringTable(ReadAll(root.filePath("help/" + file)), help);
    for (auto& [id, text] : help)
        lib->m_help[DWORD(id)] = text;
    return lib;
}

CResourceLibrary::~CResourceLibrary() {
    if (Current() == this)
        Current() = nullptr;
    QResource::unregisterResource(m_filePath, m_root);
}

QString CResourceLibrary::EntryPath(const QString& relative) const {
    return ":" + m_root + "/" + relative;
}

bool CResourceLibrary::HasEntry(const QString& relative) const {
    return QFileInfo::exists(EntryPath(relative));
}

bool CResourceLibrary::LoadString(UINT id, CString& out) const {
    auto it = m_strings.find(id);
    if (it == m_strings.end())
        return false;
    out = it->second;
    return true;
}

CString CResourceLibrary::LoadHelpText(DWORD helpId) const {
    auto it = m_help.find(helpId);
    return it == m_help.end() ? CString() : it->second;
}

bool CResourceLibrary::HasMenu(UINT id) const {
    return HasEntry(QString("menu/%1.json").arg(id));
}

// A missing or malformed file yields an empty array: ReadAll returns no bytes on failure, and an
// invalid document has no array. The accelerator and toolbar methods behave alike.
QJsonArray CResourceLibrary::MenuDescription(UINT id) const {
    return QJsonDocument::fromJson(ReadAll(EntryPath(QString("menu/%1.json").arg(id)))).array();
}

QJsonArray CResourceLibrary::AcceleratorDescription(UINT id) const {
    return QJsonDocument::fromJson(ReadAll(EntryPath(QString("accel/%1.json").arg(id)))).array();
}

QJsonObject CResourceLibrary::ToolbarDescription(UINT id) const {
    return QJsonDocument::fromJson(ReadAll(EntryPath(QString("toolbar/%1.json").arg(id)))).object();
}

bool CResourceLibrary::HasDialog(UINT id) const {
    return HasEntry(QString("dialog/%1.ui").arg(id));
}

namespace {
// One form loader for the process. A loader made the ordinary way loads every
// designer plugin it finds (one of them drags in a whole scene-graph stack)
// for each form; the system's forms use standard widgets only, so the loader
// is made once with no plugin paths.
QUiLoader& FormLoader() {
    static QUiLoader* loader = [] {
        const QStringList paths = QCoreApplication::libraryPaths();
        // The paths are empty only while the loader is constructed and are put back for the rest
        // of the program. The loader is not deleted, so it is not torn down after the application
        // object at exit.
        QCoreApplication::setLibraryPaths({});
        auto* made = new QUiLoader;
        QCoreApplication::setLibraryPaths(paths);
        return made;
    }();
    return *loader;
}
} // namespace

QWidget* CResourceLibrary::LoadDialog(UINT templateId, QWidget* parent) const {
    QFile f(EntryPath(QString("dialog/%1.ui").arg(templateId)));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QWidget* form = FormLoader().load(&f, parent);
    if (!form)
        return nullptr;
    // A form drawn as a dialog or main window must live inside its host.
    form->setWindowFlags(Qt::Widget);
    // Gives controls a help id made from the template and control ids, unless the form sets one.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        QVariant idv = w->property("ctrlId");
        if (!idv.isValid())
            continue;
        int id = idv.toInt();
        if (w->property("helpId").isValid())
            continue;
        // These ids recur across dialogs, so a topic per dialog would not fit them; AfxWinHelp
        // handles OK and Cancel itself.
        if (id == 0 || id == IDC_STATIC || id == 0xFFFF || id == IDOK || id == IDCANCEL ||
            id == IDHELP)
            continue;
        // Template 100 (0x64) and control 1001 (0x3E9) give 0x806403E9. The masks keep 15 bits of
        // the template and 16 of the control, so neither part spills into the other or the top
        // bit.
        DWORD help = 0x80000000u + (DWORD(templateId & 0x7FFF) << 16) + DWORD(id & 0xFFFF);
        w->setProperty("helpId", qulonglong(help));
    }
    return form;
}

namespace {
QString FirstExisting(const CResourceLibrary& lib, const QString& stem,
                      std::initializer_list<const char*> exts) {
    // The order of the extensions is the order of preference: where both exist, a .png is taken
    // before a .bmp.
    for (const char* e : exts) {
        QString p = lib.EntryPath(stem + e);
        if (QFileInfo::exists(p))
            return p;
    }
    return {};
}
} // namespace

// A missing bitmap gives a null QImage, so callers can test isNull(); LoadIcon likewise returns an
// empty icon.
QImage CResourceLibrary::LoadBitmap(UINT id) const {
    QString p = FirstExisting(*this, QString("bitmap/%1").arg(id), {".png", ".bmp"});
    return p.isEmpty() ? QImage() : QImage(p);
}

QIcon CResourceLibrary::LoadIcon(UINT id) const {
    QString p = FirstExisting(*this, QString("icon/%1").arg(id), {".png", ".ico", ".bmp"});
    return p.isEmpty() ? QIcon() : QIcon(p);
}

QCursor CResourceLibrary::LoadCursor(UINT id) const {
    QString p = FirstExisting(*this, QString("cursor/%1").arg(id), {".png", ".bmp"});
    if (p.isEmpty())
        return QCursor();
    QPixmap pm(p);
    // The hot spot is the top left pixel for each cursor loaded here.
    return QCursor(pm, 0, 0);
}
