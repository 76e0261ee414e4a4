// The setup launcher's windows: the component and model choices, and the hidden
// main window whose start-up runs the whole flow (choose, build the command, start
// it, end).
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"
#include "resources/zvsetup/zvsetup_ids.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CResourceLibrary;

namespace zv::setup {

struct ButtonIcon {
    UINT button, icon;
};

// A choice of buttons. Buttons whose icon loads take part; with several the dialog
// is shown in the middle of the screen; with exactly one it ends at once with that
// button's id (the user never sees it); with none it ends with 0.
class CChoiceDlg : public CDialog {
public:
    CChoiceDlg(UINT templateId, std::vector<ButtonIcon> table, UINT firstButton, UINT lastButton);
    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    // Buttons shown, in the table's order (after initialisation).
    const std::vector<UINT>& ShownButtons() const { return m_shown; }

protected:
    void OnChoice(UINT id);
    void OnChoiceCancel() { EndDialog(IDCANCEL); }
    void OnBack() { EndDialog(IDC_CHOICE_BACK); }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<ButtonIcon> m_table;
    UINT m_first, m_last;
    std::vector<UINT> m_shown;
};

class CComponentDlg : public CChoiceDlg {
public:
    CComponentDlg();
    // The editor's text names the version the suite was built as.
    BOOL OnInitDialog() override;
};

class CModelDlg : public CChoiceDlg {
public:
    CModelDlg();
};

// Starts a program; 0 or the error number (the process id in *pid).
using ProgramStarter = std::function<int(const std::vector<std::string>& argv, int* pid)>;

class CLauncherDlg : public CDialog {
public:
    // programFolder empty: the folder of the running program.
    explicit CLauncherDlg(std::string programFolder = {}, ProgramStarter starter = {});
    BOOL OnInitDialog() override;

    // What the flow started (empty when it ended without starting anything).
    const std::vector<std::string>& StartedCommand() const { return m_command; }
    int StartedProcess() const { return m_pid; }

    // How a choice dialog is run; tests answer it.
    std::function<INT_PTR(CChoiceDlg&)> m_runChoice = [](CChoiceDlg& d) { return d.DoModal(); };

private:
    std::string m_folder;
    ProgramStarter m_starter;
    std::vector<std::string> m_command;
    int m_pid = -1;
};

class CLauncherApp : public CWinApp {
public:
    CLauncherApp();
    ~CLauncherApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    std::unique_ptr<CResourceLibrary> m_resources;
};

} // namespace zv::setup
