// The update program's window and start-up: dialog "MAIN" of its resource library
// (static text 1002, status text 1005, OK and Cancel) runs the update when OK is
// pressed.
#pragma once

#include "platform/framework/dialog.h"
#include "resources/zvpatcher/zvpatcher_ids.h"
#include "setup/patcher_update.h"

#include <memory>
#include <string>

class CResourceLibrary;
class QProgressDialog;

namespace zv::patcher {

// The text of message id with its "%s" replaced by arg (the text is the library's,
// the argument is never read as a format).
CString FormatMessageText(UINT id, const std::string& arg);

class CUpdateDlg : public CDialog, public IUpdateUi {
public:
    CUpdateDlg(std::string programFolder, UpdateProfile profile);
    ~CUpdateDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // IUpdateUi
    void ShowError(UINT id, const std::string& arg) override;
    bool CancelPending() override;
    void CopyProgress(const std::string& name, size_t done, size_t total) override;

    bool Succeeded() const { return m_succeeded; }

private:
    std::string m_folder;
    UpdateProfile m_profile;
    bool m_running = false;
    bool m_cancel = false;
    bool m_succeeded = false;
    QProgressDialog* m_progress = nullptr;
};

// The program: finds its folder from its own real path, loads "zvpatcher.rcc" from
// there, reads "zvpatcher.dat" beside it and runs the dialog. Returns the exit code.
int RunPatcher(const std::string& programFolder);

} // namespace zv::patcher
