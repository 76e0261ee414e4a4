// The application object: start-up and exit, the message loop with idle
// processing, the profile, the recent-file list and the shell command line.
#pragma once

#include "platform/framework/wnd.h"

#include <memory>
#include <vector>

class CDocManager;
class CDocument;
class CDocTemplate;
class CResourceLibrary;
class QObject;

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };

    virtual ~CCommandLineInfo() = default;
    // One argument: bFlag when it is a switch (the text without its "-" or "/").
    virtual void ParseParam(LPCTSTR param, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

private:
    int m_nPrintToArgs = 0; // printer, driver, port still expected after /pt
};

class CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCTSTR section, LPCTSTR entryFormat, int nSize);
    int GetSize() const { return m_nSize; }
    int GetCount() const { return int(m_names.size()); }
    const CString& operator[](int i) const { return m_names[size_t(i)]; }
    // Puts the path first; an equal path already in the list moves up.
    void Add(LPCTSTR path);
    void Remove(int index);
    void ReadList();
    void WriteList();
    // Shows the entries in the menu of the item the update is for.
    void UpdateMenu(CCmdUI* pCmdUI);

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;

private:
    int m_nSize;
    std::vector<CString> m_names;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the message loop until the main window is gone; returns ExitInstance's result.
    virtual int Run();
    // Called when the message queue is empty, with 0 after every message and
    // one more for each further idle call; return TRUE to be called again
    // before the next message. Count 0 updates the frames' command states.
    virtual BOOL OnIdle(LONG lCount);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // --- documents ---
    void AddDocTemplate(CDocTemplate* pTemplate);
    virtual CDocument* OpenDocumentFile(LPCTSTR fileName);
    virtual void AddToRecentFileList(LPCTSTR pathName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);

    // --- command line ---
    // The program's arguments (without the program name), as given to AfxWinMain.
    void SetCommandLine(const std::vector<std::string>& args) { m_args = args; }
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // --- profile (forwarded to the process's settings store profile) ---
    void SetRegistryKey(LPCTSTR key);
    void SetRegistryKey(UINT idKey);
    // "Software\<registry key>\<profile name>", or empty without a registry key.
    CString GetAppRegistryKeyPath() const;
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int nValue);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT nBytes);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);

    // --- wait cursor ---
    void DoWaitCursor(int nCode);

    // Standard command handlers, for applications to put in their maps.
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    void OnAppExit();

    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    CString m_pszHelpFilePath;
    CString m_pszExeName;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;
    CDocManager* m_pDocManager = nullptr;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    CCommandLineInfo* m_pCmdInfo = nullptr;

    // The idle machinery: a message arrived, so idle counting starts again.
    void NoteMessage();

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string> m_args;
    QObject* m_pIdleDriver = nullptr;
    int m_nWaitCursor = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// The program's entry: creates the Qt application, runs InitInstance (and
// ExitInstance when it fails) and the message loop. argv is the program's.
int AfxWinMain(int argc, char** argv);
// Ends the message loop with the exit code.
void AfxPostQuitMessage(int nExitCode);
