// CZvApp: the editor's application object. Start-up loads the resource
// library, builds the document templates, binds a printer, removes the label
// commands that cannot work here, creates the main frame and carries out the
// command line; exit saves the defaults holders and the label-window
// settings and frees the resource library.
#pragma once

#include "document/label/label_services.h"
#include "document/objects/zvpanel.h"
#include "platform/core/collections.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <memory>

class CAboutDlg;
class CMainFrame;
class CZvDoc;
class CZvDocTemplate;
class CZvPanel;
class CZvView;

enum : UINT {
    IDS_CANNOT_OPEN_FILE = 9902,
};

// The document manager of the editor: the open and save dialogs start in the
// label folder until the user has once confirmed a dialog.
class CZvDocManager : public CDocManager {
public:
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate) override;
    BOOL m_bConfirmed = FALSE;

protected:
    CString GetInitialFolder(const CString& proposedName) override;
};

// The availability of the commands that need other libraries; the libraries'
// own code installs the probes. Without a probe the command is missing.
using AvailabilityProbe = BOOL (*)();
void SetBarcodeAvailabilityProbe(AvailabilityProbe probe);
// TRUE when the postal library named by string IDS_BCD_POSTAL_LIBRARY lies in the program
// folder.
BOOL IsPostalLibraryPresent();

class CZvApp : public CWinApp {
public:
    CZvApp();
    ~CZvApp() override;

    static CZvApp* Get();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // Binds the printer and prunes the label menu; FALSE when no printer binds.
    BOOL InitPrinterAndMenus(CZvDocTemplate* labelTemplate);

    // Defaults holders of the object kinds (owned from registration).
    void AddPanel(CZvPanel* panel);
    CZvPanel* FindPanel(const CRuntimeClass* cls) const;

    static CZvDoc* GetActiveLabelDoc();
    static CZvView* GetActiveLabelView();
    static CDocument* GetActiveDocOfClass(const CRuntimeClass* cls);
    static BOOL IsStampEdition();

    CZvDocTemplate* GetLabelTemplate() const { return m_pLabelTemplate; }
    CDocTemplate* GetDatabaseTemplate() const { return m_pDatabaseTemplate; }
    CResourceLibrary* GetResources() const { return m_pResources.get(); }
    // The status the program ends with (printing from the command line, a
    // file that cannot be opened).
    int GetExitCode() const { return m_nExitCode; }
    // 1 when the current printer offers a colour feature at start-up.
    static int GetColorPanelDefault();

    void OnAppAbout();
    void OnFileNew();
    // New from Template: the auto-format wizard.
    void OnFileNewFromTemplate();
    void OnFileOpen();
    // New database, and new database filled by an import at once.
    void OnFileNewDatabase();
    void OnFileNewDatabaseImport();
    // Print setup without a label: the printer page on the current printer.
    void OnFilePrintSetup();
    void OnOpenRecent(UINT id);

protected:
    DECLARE_MESSAGE_MAP()
    // Runs the shell command of the command line; FALSE ends start-up.
    BOOL RunShellCommand(CCommandLineInfo& info);
    static void SendMessagesToStandardError();
    void ShowSplash();
    void CloseSplash();
    void DeleteDocManager();

    std::unique_ptr<CResourceLibrary> m_pResources;
    CZvPanelList m_panels;
    CZvDocTemplate* m_pLabelTemplate = nullptr;
    CDocTemplate* m_pDatabaseTemplate = nullptr;
    CAppEditorServices m_services;
    CAboutDlg* m_pSplash = nullptr;
    int m_nExitCode = 0;
    int m_nColorPanelDefault = 0;
};
