/*
 * Starts, runs and ends the label editor process. InitInstance reads the command line, may hand a
 * file to an editor already running, installs the services and object sheets, creates the two
 * document templates and the main frame, and then lets RunShellCommand open or print. ExitInstance
 * takes this down again in an order that keeps settings and resources available to whatever still
 * saves. The remaining methods route menu commands to the templates and find the active label
 * document or view for other modules.
 */
#include "shell/zvapp.h"

#include "shell/bcdaddressdlg.h"

#include "database/window/dbwindow.h"
#include "document/label/label_services.h"
#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/label/zvoleobj.h"
#include "document/objects/bkgrobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "document/printers/printer_list.h"
#include "graphics/barcode/bcddocument.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/dbcs.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/framework/failure.h"
#include "platform/framework/frame.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/registry/settingsstore.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/aboutdlg.h"
#include "shell/artsheet.h"
#include "shell/autoformat.h"
#include "shell/bcdsheet.h"
#include "shell/childfrm.h"
#include "shell/database_services.h"
#include "shell/datetimesheet.h"
#include "shell/dialoghelp.h"
#include "shell/framesheet.h"
#include "shell/imagepage.h"
#include "shell/mainfrm.h"
#include "shell/montagesheet.h"
#include "shell/options.h"
#include "shell/pictsheet.h"
#include "shell/printer_settings_dialog.h"
#include "shell/printing/print_command.h"
#include "shell/printsetup.h"
#include "shell/profile.h"
#include "shell/propsheet/shell_host.h"
#include "shell/textsheet.h"
#include "shell/texttool.h"
#include "shell/zvview.h"
#include "text/text_classes.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <clocale>
#include <iostream>
#include <unistd.h>

// The whole range of recent-file ids goes to one handler, which tells the entries apart by id. The
// update handler is attached to the first id only.
BEGIN_MESSAGE_MAP(CZvApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, &CZvApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, &CZvApp::OnFileNew)
ON_COMMAND(ID_FILE_NEW_FROM_TEMPLATE, &CZvApp::OnFileNewFromTemplate)
ON_COMMAND(ID_FILE_OPEN, &CZvApp::OnFileOpen)
ON_COMMAND(ID_FILE_NEW_DATABASE, &CZvApp::OnFileNewDatabase)
ON_COMMAND(ID_FILE_NEW_DATABASE_IMPORT, &CZvApp::OnFileNewDatabaseImport)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CZvApp::OnFilePrintSetup)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CZvApp::OnOpenRecent)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

// The object kinds a label file may hold are created from their stored class
// names only: this table, kept in the program, keeps them in it too.
extern const CRuntimeClass* const g_labelObjectClasses[];
[[gnu::used]] const CRuntimeClass* const g_labelObjectClasses[] = {
    RUNTIME_CLASS(CRectObj),  RUNTIME_CLASS(CPolyObj),  RUNTIME_CLASS(CGrpObj),
    RUNTIME_CLASS(CBkgrObj),  RUNTIME_CLASS(CZvOleObj), RUNTIME_CLASS(CBcdObj),
    RUNTIME_CLASS(CFrameObj), RUNTIME_CLASS(CPictObj),  RUNTIME_CLASS(CMontageObj),
};

namespace {
// Serves only as a key: the type selects the entry in the service registry, and Value gives the
// type stored there.
struct BarcodeProbeSlot {
    using Value = AvailabilityProbe;
};
} // namespace

// InitInstance installs its own probe only when none is set, so a probe set earlier decides
// whether the barcode command stays in the menu.
void SetBarcodeAvailabilityProbe(AvailabilityProbe probe) {
    zv::CurrentServices().Set<BarcodeProbeSlot>(probe);
}

BOOL IsPostalLibraryPresent() {
    return CBcdAddressDlg::IsLibraryPresent();
}

// --- document manager ---------------------------------------------------------------------------

BOOL CZvDocManager::DoPromptFileName(CString& fileName, UINT title, DWORD flags, BOOL open,
                                     CDocTemplate* tmpl) {
    if (!CDocManager::DoPromptFileName(fileName, title, flags, open, tmpl))
        return FALSE;
    // Only a confirmed prompt sets this. From then on GetInitialFolder proposes no folder, while a
    // cancelled prompt leaves the proposal in force.
    m_bConfirmed = TRUE;
    return TRUE;
}

// Tries in turn the folder of the proposed name, the DefPath setting, the documents folder and the
// current directory. An empty result, given after the first confirmed prompt, means no proposal.
CString CZvDocManager::GetInitialFolder(const CString& proposed) {
    if (m_bConfirmed)
        return CString();
    // QFileInfo gives "." as the path of a bare file name, so "a.lbl" falls through to the
    // settings while "/x/a.lbl" yields "/x".
    QFileInfo info(zvfw::ToQString(proposed));
    if (!proposed.IsEmpty() && info.path() != "." && !info.path().isEmpty())
        return zvfw::FromQString(info.path());
    CString folder = GetProfileStringEx("Settings", "DefPath", "");
    if (folder.IsEmpty())
        folder = GetDocumentsFolder();
    if (folder.IsEmpty())
        folder = zvfw::FromQString(QDir::currentPath());
    return folder;
}

// --- application
// ----------------------------------------------------------------------------------

CZvApp::CZvApp() : CWinApp("Zelvo Editor") {}

// Covers a run that never reached ExitInstance. After a normal exit the pointers are already null
// and this does nothing.
CZvApp::~CZvApp() {
    DeleteDocManager();
}

void CZvApp::DeleteDocManager() {
    // The templates go with the document manager; the label template writes
    // its options and colours as it goes, so this happens while the settings
    // store still stands (the end of ExitInstance, not static destruction).
    delete m_pDocManager;
    // The template pointers do not own anything, so they are cleared together with the manager to
    // leave none dangling.
    m_pDocManager = nullptr;
    m_pLabelTemplate = nullptr;
    m_pDatabaseTemplate = nullptr;
}

// Gives nullptr when there is no application object or it is of another class, so callers have to
// check.
CZvApp* CZvApp::Get() {
    return dynamic_cast<CZvApp*>(AfxGetApp());
}

int CZvApp::GetColorPanelDefault() {
    const CZvApp* app = Get();
    return app ? app->m_nColorPanelDefault : 0;
}

// The order of the steps matters: resources come before anything that loads strings, services
// before documents, and the printer before the main frame. FALSE ends the program, with
// m_nExitCode telling whether that was a failure.
BOOL CZvApp::InitInstance() {
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // Printing from the command line runs without anybody to answer a
    // message box, start-up's included: messages go to standard error.
    const bool printCommand = cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrint ||
                              cmdInfo.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    if (printCommand)
        SendMessagesToStandardError();
    // A second editor started with a file hands it to the running one.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen && !cmdInfo.m_bRunEmbedded &&
        IsOtherEditorRunning()) {
        // The path is made absolute because the running editor may have another current directory.
        const std::string path =
            QFileInfo(QString::fromStdString(zvfw::ToLocalPath(cmdInfo.m_strFileName)))
                .absoluteFilePath()
                .toStdString();
        // If the hand-over fails, start-up simply goes on and this process opens the file itself.
        if (HandOverToRunningEditor(path)) {
            m_nExitCode = 0;
            return FALSE;
        }
    }

    m_pResources = CResourceLibrary::Load("zvuitext");
    if (!m_pResources)
        return FALSE;
    // From here on string ids can be resolved, which SetRegistryKey needs on the next line.
    AfxSetResourceHandle(m_pResources.get());
    SetRegistryKey(IDS_REGISTRY_KEY);
    InstallVirtualPrinterSettingsDialog();
    InstallLabelDocumentServices();
    InstallDatabaseServices();
    // Pictures: pasted and dropped ones, and those of the labels opened.
    InstallImageObjectServices();
    // The services and the panel list are members of this object and are registered by address, so
    // ExitInstance withdraws them.
    SetEditorServices(&m_services);
    RegisterTextClasses();
    RegisterBarcodeClasses();
    InstallBarcodeDocumentQueries();
    SetObjPanelList(&m_panels);
    InstallObjectShellHost();
    InstallTextObjectSheet();
    InstallArtObjectSheet();
    InstallFrameObjectSheet();
    InstallImageObjectSheet();
    InstallPictObjectSheet();
    InstallMontageObjectSheet();
    SetMontageFontsProbe([] { return AreMontageFontsInstalled(); });
    // Date/time objects: their sheet and Insert > Date and Time.
    InstallDateTimeObjects();
    // Keeps a probe that was installed before start-up.
    if (!zv::Service<BarcodeProbeSlot>())
        SetBarcodeAvailabilityProbe(&CBcdPanel::IsAvailable);
    // The barcode's own property sheet (a test may have installed its runner before).
    InstallBarcodeSheet();

    if (cmdInfo.m_bShowSplash && cmdInfo.m_nShellCommand != CCommandLineInfo::FilePrint &&
        cmdInfo.m_nShellCommand != CCommandLineInfo::FilePrintTo)
        ShowSplash();

    LoadStdProfileSettings(GetProfileInt("Settings", "MaxMRU", 6));
    // The manager takes over both templates. The members only point at them for direct use by the
    // commands.
    m_pDocManager = new CZvDocManager;
    m_pLabelTemplate = new CZvDocTemplate(IDR_LABELTYPE, RUNTIME_CLASS(CZvDoc),
                                          RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CZvView));
    m_pDocManager->AddDocTemplate(m_pLabelTemplate);
    // The main frame does not exist yet, so the callback looks it up each time it is called.
    m_pDatabaseTemplate = DBCreateDocTemplate([](unsigned image) {
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->SetToolbarImage(image);
    });
    m_pDocManager->AddDocTemplate(m_pDatabaseTemplate);

    // Runs before the main frame is created, so the shared label menu has lost its unavailable
    // commands by the time a window uses it. Without a printer the program ends with exit code 1.
    if (!InitPrinterAndMenus(m_pLabelTemplate)) {
        CloseSplash();
        m_nExitCode = 1;
        return FALSE;
    }

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        CloseSplash();
        return FALSE;
    }
    // Has to be set before the shell command runs, because code such as GetActiveLabelDoc reaches
    // the frame through AfxGetMainWnd.
    m_pMainWnd = frame;
    frame->GetWidget()->resize(1024, 720);

    // Points to a local variable, so it must be null again before this function returns. Both
    // paths below see to that.
    m_pCmdInfo = &cmdInfo;
    // The returned show state is applied only after the shell command has succeeded, so a failed
    // open or a print job does not show the frame here. An embedded start stays hidden.
    const int show = frame->RestoreWindowPlacement(cmdInfo.m_bRunEmbedded ? SW_HIDE : m_nCmdShow);
    if (!cmdInfo.m_bRunEmbedded) {
        BOOL ok = RunShellCommand(cmdInfo);
        m_pCmdInfo = nullptr;
        if (!ok) {
            CloseSplash();
            return FALSE;
        }
        m_nCmdShow = show;
        frame->ShowWindow(show);
        frame->UpdateWindow();
        // Labels a failed run wrote to recovery files.
        zvfw::OfferRecoveryFiles();
    }
    m_pCmdInfo = nullptr;
    // Reached only by a start that stays running. ExitInstance removes the marker again.
    SetMainWindowMarker();
    CloseSplash();
    return TRUE;
}

// TRUE lets start-up continue to the visible window, and FALSE ends the program with the exit code
// set here. Printing returns FALSE even when it succeeded.
BOOL CZvApp::RunShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        if (OpenDocumentFile(info.m_strFileName))
            return TRUE;
        // The reason goes to standard error and the exit code becomes 1, so a calling script can
        // notice the failure.
        std::cerr << "zvdesign: " << zvfw::ToLocalPath(info.m_strFileName)
                  << ": the label could not be opened\n";
        m_nExitCode = 1;
        return FALSE;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo: {
        m_nCmdShow = SW_HIDE;
        {
            // The printer name is passed on only for the print-to command. An empty string stands
            // for no named printer.
            const PrintCommandResult result =
                PrintLabelFileCommand(zvfw::ToLocalPath(info.m_strFileName),
                                      info.m_nShellCommand == CCommandLineInfo::FilePrintTo
                                          ? std::string(info.m_strPrinterName.c_str())
                                          : std::string());
            if (result.exitStatus != 0)
                std::cerr << "zvdesign: " << result.message << '\n';
            m_nExitCode = result.exitStatus;
        }
        // The job took the messages for itself; what the exit says still goes
        // to standard error.
        SendMessagesToStandardError();
        // Printing from the command line ends the program afterwards.
        return FALSE;
    }
    // There is nothing to undo, so the program just ends with its exit code unchanged.
    case CCommandLineInfo::AppUnregister:
        return FALSE;
    default:
        return TRUE;
    }
}

// Replaces the message box handler for the whole process. Every request is answered with IDOK,
// whatever buttons it offers, so nothing waits for a user.
void CZvApp::SendMessagesToStandardError() {
    AfxSetMessageBoxHandler([](const MessageBoxRequest& r) {
        std::cerr << "zvdesign: " << r.text.str() << '\n';
        return IDOK;
    });
}

// The splash is the about dialog made modeless. m_bSplash is set before Create so that the dialog
// already knows its role while it is being built.
void CZvApp::ShowSplash() {
    m_pSplash = new CAboutDlg;
    m_pSplash->m_bSplash = TRUE;
    // A splash that cannot be created does not stop start-up, and the null pointer turns later
    // CloseSplash calls into no-ops.
    if (!m_pSplash->Create(IDD_ABOUTBOX, nullptr)) {
        delete m_pSplash;
        m_pSplash = nullptr;
        return;
    }
    CString caption;
    if (caption.LoadString(IDR_MAINFRAME))
        m_pSplash->SetWindowText(caption);
    m_pSplash->ShowWindow(SW_SHOW);
    m_pSplash->UpdateWindow();
}

// May be called repeatedly: the failure paths, the end of InitInstance and ExitInstance all use
// it.
void CZvApp::CloseSplash() {
    if (!m_pSplash)
        return;
    m_pSplash->DestroyWindow();
    delete m_pSplash;
    m_pSplash = nullptr;
}

// FALSE means that no printer could be selected, and InitInstance then gives up. The printer must
// be selected first, since the sheet size, one menu entry and the colour panel default all depend
// on it.
BOOL CZvApp::InitPrinterAndMenus(CZvDocTemplate* tmpl) {
    // "DefPrn", "DefZvPrn", string IDS_DEFAULT_PRINTER_NAME, then any installed printer; the
    // printer list shows message IDP_NO_PRINTER itself when none binds.
    if (!GetPrinterList().SelectDefault(""))
        return FALSE;
    CChildFrame::LoadSettings();
    if (tmpl && tmpl->m_nNewSize == 1) {
        CLayoutSheet scratch(GetPrinterList().GetCurrent());
        scratch.LoadSheetSize();
    }
    // Commands are removed from the menu that the label windows share, so one pass serves them
    // all. Without a template or menu these checks, and the montage font installation, are
    // skipped.
    if (CMenu* menu = tmpl ? tmpl->GetSharedMenu() : nullptr) {
        // This installs the fonts as well as testing for them. ExitInstance uninstalls them.
        if (!InstallMontageFonts())
            menu->RemoveMenu(ID_INSERT_MONTAGE, MF_BYCOMMAND);
        // A missing probe counts as unavailable, and the first test also prevents calling a null
        // one.
        if (!(zv::Service<BarcodeProbeSlot>() && zv::Service<BarcodeProbeSlot>()()))
            menu->RemoveMenu(ID_INSERT_BARCODE, MF_BYCOMMAND);
        if (!IsPostalLibraryPresent())
            menu->RemoveMenu(ID_INSERT_POSTAL, MF_BYCOMMAND);
        CLayoutSheet probe(GetPrinterList().GetCurrent());
        // The numbering range command stays only if bit 0x40 is set in the current printer's
        // capabilities.
        if (!(probe.GetPrinterCaps() & 0x40))
            menu->RemoveMenu(ID_NUMBERING_RANGE, MF_BYCOMMAND);
    }
    CLabelPrinterInfo* printer = GetPrinterList().GetCurrent();
    // Either bit of 0x48 is enough: a mask of 0x08 or 0x40 gives 1, while 0x30 gives 0. No printer
    // also gives 0.
    m_nColorPanelDefault = printer && (printer->GetCapsMask() & 0x48) ? 1 : 0;
    // The code page of the labels is double-byte: the time locale stays "C".
    return TRUE;
}

// The order is the reverse of a dependency chain: panels are saved before they are deleted, and
// the templates, which write settings, go before the resources are released.
int CZvApp::ExitInstance() {
    // Everything saved from here on reaches each settings file in one write.
    zv::settings::WriteBatch settingsBatch;
    m_panels.SaveAll();
    m_panels.DeleteAll();
    // Withdraws the pointer to m_panels, which other code could otherwise still use after the
    // panels are gone.
    SetObjPanelList(nullptr);
    RemoveObjectShellHost();
    CChildFrame::SaveSettings();
    RemoveMainWindowMarker();
    int r = CWinApp::ExitInstance();
    // Services that someone else has installed in the meantime are left in place.
    if (&EditorServices() == &m_services)
        SetEditorServices(nullptr);
    UninstallMontageFonts();
    CloseSplash();
    DeleteDocManager();
    RemoveDatabaseServices();
    // The handle is cleared before the library is freed, so it never refers to a released library.
    AfxSetResourceHandle(nullptr);
    m_pResources.reset();
    // An exit code set during start-up or printing takes precedence over the framework's result.
    return m_nExitCode != 0 ? m_nExitCode : r;
}

// Returning TRUE asks for another idle call. Counts 1 and 2 do so regardless of the base class, so
// that the cycle reaches count 3, where the docks are refreshed. For all other counts the base
// class decides.
BOOL CZvApp::OnIdle(LONG count) {
    BOOL more = CWinApp::OnIdle(count);
    if (count == 1 || count == 2)
        return TRUE;
    if (count == 3) {
        if (auto* main = dynamic_cast<CMainFrame*>(m_pMainWnd))
            main->RefreshDocks();
        return TRUE;
    }
    return more;
}

// A context request becomes a popup request against the popup help file. The help path is swapped
// for this one call only and restored afterwards, so later requests find the usual file.
void CZvApp::WinHelp(DWORD_PTR data, UINT cmd) {
    const CString saved = m_pszHelpFilePath;
    if (cmd == HELP_CONTEXT) {
        cmd = HELP_CONTEXTPOPUP;
        m_pszHelpFilePath = GetPopupHelpPath();
    } else if (cmd == HELP_FINDER) {
        // Closes help that is already open before the finder is shown.
        CWinApp::WinHelp(0, HELP_QUIT);
    }
    CWinApp::WinHelp(data, cmd);
    m_pszHelpFilePath = saved;
}

void CZvApp::AddPanel(CZvPanel* panel) {
    m_panels.AddPanel(panel);
}

CZvPanel* CZvApp::FindPanel(const CRuntimeClass* cls) const {
    return m_panels.FindPanel(cls);
}

// When no child window is active, GetActiveFrame returns the main frame itself, which has no
// document of interest here. Classes derived from cls are accepted too.
CDocument* CZvApp::GetActiveDocOfClass(const CRuntimeClass* cls) {
    auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* frame = main ? main->GetActiveFrame() : nullptr;
    if (!frame || frame == main)
        return nullptr;
    CDocument* doc = frame->GetActiveDocument();
    return doc && doc->IsKindOf(cls) ? doc : nullptr;
}

CZvDoc* CZvApp::GetActiveLabelDoc() {
    // The cast is sound because IsKindOf has already checked the class, and a null result stays
    // null.
    return static_cast<CZvDoc*>(GetActiveDocOfClass(RUNTIME_CLASS(CZvDoc)));
}

// Gives nullptr as well when the active child window shows another kind of view, such as a
// database window.
CZvView* CZvApp::GetActiveLabelView() {
    auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* frame = main ? main->GetActiveFrame() : nullptr;
    if (!frame || frame == main)
        return nullptr;
    return dynamic_cast<CZvView*>(frame->GetActiveView());
}

// Decided by the application title in the resources alone: the whole title must match, ignoring
// case. A missing title counts as no.
BOOL CZvApp::IsStampEdition() {
    CString title;
    if (!title.LoadString(AFX_IDS_APP_TITLE))
        return FALSE;
    return DbcsCompareNoCase(title.c_str(), "Markvale Editor") == 0;
}

void CZvApp::OnAppAbout() {
    CAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}

void CZvApp::OnOpenRecent(UINT id) {
    OnOpenRecentFile(id);
}

// Goes straight to the label template, because the document manager would have two templates to
// choose from. The null name asks for a new, untitled document.
void CZvApp::OnFileNew() {
    if (m_pLabelTemplate)
        m_pLabelTemplate->OpenDocumentFile(nullptr, TRUE);
}

void CZvApp::OnFileOpen() {
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

// Differs from the import command below only in the last argument.
void CZvApp::OnFileNewDatabase() {
    DBCreateNewDatabase(m_pDatabaseTemplate, GetDefaultFolder(), true, false);
}

void CZvApp::OnFileNewDatabaseImport() {
    DBCreateNewDatabase(m_pDatabaseTemplate, GetDefaultFolder(), true, true);
}

void CZvApp::OnFileNewFromTemplate() {
    RunAutoFormatWizard();
}

void CZvApp::OnFilePrintSetup() {
    RunAppPrintSetup();
}
