/*
 * Carries the application from its start to its end: AfxWinMain sets up Qt, finds the one
 * registered CWinApp, hands it the arguments and calls InitInstance, then Run, which spins the
 * event loop and finishes with ExitInstance. The application object must therefore be constructed
 * before AfxWinMain looks for it. While the loop runs, an idle driver calls OnIdle before the loop
 * would sleep. Document requests are passed to the document manager, which exists once a template
 * has been added, and settings go to the shared profile, where the recent file list is also kept
 * between runs.
 */
#include "platform/framework/winapp.h"

#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/failure.h"
#include "platform/framework/frame.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/registry/profile.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <clocale>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
// A static inside a function is set up on first use, so a global application object can register
// itself whatever the order in which global objects are constructed.
CWinApp*& TheApp() {
    static CWinApp* app = nullptr;
    return app;
}
} // namespace

CWinApp* AfxGetApp() {
    return TheApp();
}
CWnd* AfxGetMainWnd() {
    return TheApp() ? TheApp()->m_pMainWnd : nullptr;
}
LPCTSTR AfxGetAppName() {
    return TheApp() ? TheApp()->m_pszAppName.c_str() : "";
}
void AfxPostQuitMessage(int code) {
    QCoreApplication::exit(code);
}

// --- idle processing ----------------------------------------------------------------------

namespace {

// Runs the application's OnIdle whenever the event loop is about to wait:
// count 0 after each message, then one more per round while OnIdle asks for
// more; a new message starts the count again.
class IdleDriver : public QObject {
public:
    // Needs the event dispatcher that comes with the Qt application object; without one nothing is
    // connected and OnIdle would not be called.
    explicit IdleDriver(CWinApp* app) : m_app(app) {
        if (auto* d = QAbstractEventDispatcher::instance())
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &IdleDriver::AboutToBlock);
    }
    void NoteMessage() {
        m_count = 0;
        m_wanted = true;
    }

private:
    // The zero timer keeps the loop from sleeping and runs one idle round from the loop itself.
    // While m_scheduled is set no second timer is started, and once m_wanted is false the loop may
    // really wait. Passing this as the timer's context drops a pending round if the driver is
    // deleted.
    void AboutToBlock() {
        if (m_scheduled || !m_wanted)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            if (!m_wanted)
                return;
            // With CWinApp::OnIdle, count 0 answers TRUE and count 1 answers FALSE, so two rounds
            // follow a message before the driver rests.
            if (!m_app->OnIdle(m_count++))
                m_wanted = false;
        });
    }
    CWinApp* m_app;
    LONG m_count = 0;
    // Starts out true so that one idle pass happens even before the first message.
    bool m_wanted = true;
    bool m_scheduled = false;
};

} // namespace

void CWinApp::NoteMessage() {
    // There may be no driver yet: it is created by the constructor or, failing that, by Run.
    if (m_pIdleDriver)
        static_cast<IdleDriver*>(m_pIdleDriver)->NoteMessage();
}

// --- CWinApp --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
    // The last application constructed is the one AfxGetApp returns.
    TheApp() = this;
    if (appName) {
        m_pszAppName = appName;
        AfxGetProfile().SetApplicationName(m_pszAppName);
    }
    // A global application object is built before main, when Qt does not exist yet; Run then
    // creates the driver.
    if (QCoreApplication::instance())
        m_pIdleDriver = new IdleDriver(this);
}

// The document manager goes first, while AfxGetApp still finds this object. The registration is
// cleared only if it is still this one's.
CWinApp::~CWinApp() {
    delete m_pDocManager;
    m_pDocManager = nullptr;
    delete m_pIdleDriver;
    if (TheApp() == this)
        TheApp() = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

// The list exists only after LoadStdProfileSettings with a count above 0. AfxWinMain calls this
// after a failed InitInstance too, so the list is saved then as well.
int CWinApp::ExitInstance() {
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return 0;
}

void zvfwSetRunning(bool running);

int CWinApp::Run() {
    if (!m_pIdleDriver)
        m_pIdleDriver = new IdleDriver(this);
    zvfwSetRunning(true);
    QApplication::exec();
    zvfwSetRunning(false);
    return ExitInstance();
}

// Count 0 refreshes the state of the frame's commands and asks for another round; higher counts
// end the idle work. An override should keep calling this for count 0, or menus and toolbars go
// stale.
BOOL CWinApp::OnIdle(LONG lCount) {
    if (lCount <= 0) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && frame->IsWindow())
            frame->OnIdleUpdateCmdUI();
        return TRUE;
    }
    return FALSE;
}

void CWinApp::WinHelp(DWORD_PTR data, UINT cmd) {
    AfxWinHelp(m_pMainWnd, m_pszHelpFilePath, cmd, data);
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The templates see commands after the application.
    if (m_pDocManager)
        for (CDocTemplate* t : m_pDocManager->GetTemplates())
            if (t->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
    return FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* t) {
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(t);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR fileName) {
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(fileName) : nullptr;
}

void CWinApp::AddToRecentFileList(LPCTSTR path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

// Without a document manager there is nothing to save, so the answer lets the caller go on.
BOOL CWinApp::SaveAllModified() {
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

void CWinApp::CloseAllDocuments(BOOL end) {
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(end);
}

BOOL CWinApp::DoPromptFileName(CString& name, UINT title, DWORD flags, BOOL open, CDocTemplate* t) {
    return m_pDocManager ? m_pDocManager->DoPromptFileName(name, title, flags, open, t) : FALSE;
}

void CWinApp::OnFileNew() {
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}
void CWinApp::OnFileOpen() {
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    // The menu ids are consecutive, so the distance from the first one is the list index: the
    // first id plus 2 opens the third file.
    int index = int(nID) - int(ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetCount())
        return FALSE;
    // The path is copied because the list may be reordered while the file opens. A file that does
    // not open is dropped from the list, and the command still counts as handled.
    CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui) {
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(ui);
    else
        ui->Enable(FALSE);
}

// Only asks the main window to close, so its own close handling decides whether the program ends.
void CWinApp::OnAppExit() {
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

// Qt stacks override cursors, so two calls with a positive code need two with a negative one. The
// count keeps this from popping a cursor it did not push, such as that of a CWaitCursor; code 0
// does nothing.
void CWinApp::DoWaitCursor(int code) {
    if (code > 0) {
        ++m_nWaitCursor;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (code < 0 && m_nWaitCursor > 0) {
        --m_nWaitCursor;
        QApplication::restoreOverrideCursor();
    }
}

// --- profile ----------------------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_pszRegistryKey = key ? key : "";
    // The profile name falls back on the application name, which must be known by now; AfxWinMain
    // fills in a missing one before InitInstance.
    if (m_pszProfileName.IsEmpty())
        m_pszProfileName = m_pszAppName;
    AfxGetProfile().SetApplicationName(m_pszProfileName);
    AfxGetProfile().SetRegistryKey(m_pszRegistryKey);
}

void CWinApp::SetRegistryKey(UINT id) {
    CString key;
    key.LoadString(id);
    SetRegistryKey(key);
}

CString CWinApp::GetAppRegistryKeyPath() const {
    return m_pszRegistryKey.IsEmpty() ? CString() : AfxGetProfile().GetAppKeyPath();
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) {
    return AfxGetProfile().GetProfileInt(section, entry, def);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    return AfxGetProfile().WriteProfileInt(section, entry, value);
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) {
    return AfxGetProfile().GetProfileString(section, entry, def);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    return AfxGetProfile().WriteProfileString(section, entry, value);
}

// The profile hands over a block allocated with new[], which is copied and freed here. On failure
// data is left as it was.
BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data) {
    BYTE* block = nullptr;
    UINT n = 0;
    if (!AfxGetProfile().GetProfileBinary(section, entry, &block, &n))
        return FALSE;
    data.assign(block, block + n);
    delete[] block;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT n) {
    return AfxGetProfile().WriteProfileBinary(section, entry, data, n);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    // There are menu ids for 16 entries only. A count of 0 removes the list, after which the
    // recent file commands do nothing or are disabled.
    if (nMaxMRU > 16)
        nMaxMRU = 16;
    if (nMaxMRU == 0) {
        m_pRecentFileList.reset();
        return;
    }
    // This replaces an existing list by the one stored in the profile, so entries added since the
    // last WriteList are lost.
    m_pRecentFileList =
        std::make_unique<CRecentFileList>(0, "Recent File List", "File%d", int(nMaxMRU));
    m_pRecentFileList->ReadList();
}

// --- command line -------------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(LPCTSTR param, BOOL bFlag, BOOL) {
    // Switches arrive without their leading character and are compared without regard to case;
    // unknown ones are ignored.
    if (bFlag) {
        CString f(param);
        if (f.CompareNoCase("pt") == 0) {
            m_nShellCommand = FilePrintTo;
            // The three plain arguments after the file name are the printer, the driver and the
            // port.
            m_nPrintToArgs = 3;
        } else if (f.CompareNoCase("p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (f.CompareNoCase("dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (f.CompareNoCase("Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
        } else if (f.CompareNoCase("Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
        } else if (f.CompareNoCase("Unregister") == 0 || f.CompareNoCase("Unregserver") == 0) {
            m_nShellCommand = AppUnregister;
        }
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        // Only the default command turns into opening; after a print switch the file is still
        // printed.
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
    } else if (m_nShellCommand == FilePrintTo && m_nPrintToArgs > 0) {
        // The number still expected picks the target: 3 gives index 0, the printer, 2 the driver
        // and 1 the port. Further arguments are ignored.
        CString* targets[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        *targets[3 - m_nPrintToArgs] = param;
        --m_nPrintToArgs;
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    // Switches begin with '-', or with '/' when the rest names a known switch
    // (other arguments starting with '/' are absolute paths on this system).
    static const char* const known[] = {"p",          "pt",         "dde",        "embedding",
                                        "automation", "unregister", "unregserver"};
    for (size_t i = 0; i < m_args.size(); ++i) {
        const std::string& a = m_args[i];
        bool last = i + 1 == m_args.size();
        bool flag = false;
        // A lone '-' is a plain argument, as a switch needs at least one more character.
        if (a.size() > 1 && a[0] == '-')
            flag = true;
        else if (a.size() > 1 && a[0] == '/') {
            // The whole rest must match, so /P is a switch while /pictures is a path.
            for (const char* k : known)
                if (CString(a.substr(1)).CompareNoCase(k) == 0)
                    flag = true;
        }
        if (flag)
            info.ParseParam(a.c_str() + 1, TRUE, last);
        else
            info.ParseParam(zvfw::FromLocalPath(a), FALSE, last);
    }
    // Only the address is kept: the caller's object must outlive the use of m_pCmdInfo.
    m_pCmdInfo = &info;
}

// FALSE tells the caller not to go on into the event loop, either because the command failed or
// because its work is finished.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // Going through the command route first lets a handler in the message map or a template
        // replace the default; success is judged by whether a main window exists.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        // Set before the document is opened, since opening it may create the main window.
        m_nCmdShow = SW_HIDE;
        CDocument* doc = OpenDocumentFile(info.m_strFileName);
        if (doc && m_pMainWnd)
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        // Printing from the command line ends the program afterwards.
        return FALSE;
    }
    case CCommandLineInfo::AppUnregister:
        return FALSE;
    default:
        return TRUE;
    }
}

// --- recent files
// ---------------------------------------------------------------------------------

CRecentFileList::CRecentFileList(UINT start, LPCTSTR section, LPCTSTR format, int size)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(format), m_nSize(size) {}

// Keeps the newest path first and each path once. With room for four, adding C to A, B, C, D gives
// C, A, B, D; adding E instead gives E, A, B, C and D drops out.
void CRecentFileList::Add(LPCTSTR path) {
    if (!path || !*path)
        return;
    CString p(path);
    m_names.erase(std::remove(m_names.begin(), m_names.end(), p), m_names.end());
    m_names.insert(m_names.begin(), p);
    if (int(m_names.size()) > m_nSize)
        m_names.resize(size_t(m_nSize));
}

void CRecentFileList::Remove(int i) {
    if (i >= 0 && i < GetCount())
        m_names.erase(m_names.begin() + i);
}

// Empty entries are skipped and the rest close up: if only File1 and File3 are stored, they become
// indexes 0 and 1, and the next WriteList numbers them File1 and File2.
void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    m_names.clear();
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat.c_str(), i + 1);
        CString v = app->GetProfileString(m_strSectionName, entry);
        if (!v.IsEmpty())
            m_names.push_back(v);
    }
}

void CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // Covers all slots, not just the used ones, because a longer list saved earlier may still have
    // entries there; unused slots are passed a null value.
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat.c_str(), i + 1);
        app->WriteProfileString(m_strSectionName, entry,
                                i < GetCount() ? m_names[size_t(i)].c_str() : nullptr);
    }
}

// Rebuilds the list in the menu around the anchor, the item with the first recent file id. The
// anchor stays in place even when the list is empty, since the next update needs it to find the
// menu and the position.
void CRecentFileList::UpdateMenu(CCmdUI* ui) {
    QAction* anchor = ui->m_pAction;
    if (!anchor) {
        ui->Enable(GetCount() > 0);
        return;
    }
    QMenu* menu = nullptr;
    for (QObject* w : anchor->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(w)))
            break;
    if (!menu)
        return;
    // Drop the entries shown last time (they follow the anchor), then show the list.
    for (QAction* a : menu->actions()) {
        UINT id = CMenu::ActionId(a);
        if (a != anchor && id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16) {
            menu->removeAction(a);
            // Deletion waits for the event loop, as the action may still be in use further up the
            // call chain.
            a->deleteLater();
        }
    }
    if (GetCount() == 0) {
        ui->Enable(FALSE);
        return;
    }
    ui->Enable(TRUE);
    auto label = [](int i, const CString& path) {
        QString name = QFileInfo(zvfw::ToQString(path)).fileName();
        // Index 0 with a path ending in a.txt gives "&1 a.txt", where the digit 1 is the shortcut
        // key.
        return QString("&%1 %2").arg(i + 1).arg(name);
    };
    anchor->setText(label(0, m_names[0]));
    QList<QAction*> all = menu->actions();
    QAction* before = nullptr;
    int at = int(all.indexOf(anchor));
    // When the anchor is the last item, before stays null and insertAction appends. Inserting each
    // entry ahead of the same fixed item keeps them in list order.
    if (at + 1 < all.size())
        before = all[at + 1];
    for (int i = 1; i < GetCount(); ++i) {
        auto* a = new QAction(label(i, m_names[size_t(i)]), menu);
        // The reverse of the subtraction in OnOpenRecentFile, and within the id range that the
        // clean-up above looks for.
        a->setData(uint(ID_FILE_MRU_FILE1 + UINT(i)));
        menu->insertAction(before, a);
    }
}

// --- entry
// ---------------------------------------------------------------------------------------------

namespace {

// An exception escaping an event handler would end the program with the
// documents unsaved: it is reported and the event loop goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Stays false if an exception cuts the delivery short, so Qt takes the event as not
        // handled.
        bool result = false;
        zvfw::RunGuarded([&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};

} // namespace

int AfxWinMain(int argc, char** argv) {
    GuardedApplication qapp(argc, argv);
    // Qt hands the user's locale to the C library; numbers in text stay in the
    // C form there, as the original platform's runtime kept them (display
    // formats come from QLocale).
    std::setlocale(LC_NUMERIC, "C");
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    app->SetCommandLine(args);
    // baseName stops at the first dot, so tool.v2.bin gives "tool".
    app->m_pszExeName = zvfw::FromLocalPath(
        QFileInfo(QCoreApplication::applicationFilePath()).baseName().toStdString());
    // An application constructed without a name takes that of the executable. This has to happen
    // before InitInstance, which may already read the profile.
    if (app->m_pszAppName.IsEmpty()) {
        app->m_pszAppName = app->m_pszExeName;
        AfxGetProfile().SetApplicationName(app->m_pszAppName);
    }
    if (!app->InitInstance()) {
        // Anything start-up built is torn down before the loop would start.
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
