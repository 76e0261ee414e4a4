/*
 * Runs the update from a modal dialog, on the same thread as the window. OnOK hands the dialog to
 * an Updater as its IUpdateUi, and the Updater calls back for errors, progress and cancel
 * requests. Events are handled during the copying because CancelPending pumps them, so m_running
 * and m_cancel carry the state between OnOK and clicks that arrive while it is still working.
 */
#include "setup/patcher_dialog.h"

#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"

#include <QApplication>
#include <QIcon>
#include <QProgressDialog>
#include <QWidget>

#include <filesystem>

namespace zv::patcher {

// Without a resource library the text is empty. The first "%s" is replaced, and a "%s" inside arg
// stays as it is.
CString FormatMessageText(UINT id, const std::string& arg) {
    CString text;
    if (CResourceLibrary* lib = AfxGetResourceHandle())
        lib->LoadString(id, text);
    std::string s = text.str();
    if (const size_t at = s.find("%s"); at != std::string::npos)
        s.replace(at, 2, arg);
    return CString(s);
}

CUpdateDlg::CUpdateDlg(std::string programFolder, UpdateProfile profile)
    : CDialog(IDD_PATCHER_MAIN), m_folder(std::move(programFolder)), m_profile(std::move(profile)) {
}

CUpdateDlg::~CUpdateDlg() {
    delete m_progress;
}

BOOL CUpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    if (CResourceLibrary* lib = AfxGetResourceHandle(); lib && lib->HasEntry("icon/ICON.png"))
        GetWidget()->setWindowIcon(QIcon(lib->EntryPath("icon/ICON.png")));
    SetDlgItemText(IDC_PATCHER_MODULE, m_profile.module.c_str());
    return TRUE;
}

void CUpdateDlg::OnOK() {
    // CancelPending handles events in the middle of RunUpdate, so a second OK could arrive here
    // and start a nested update.
    if (m_running)
        return;
    m_running = true;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    SetDlgItemText(IDC_PATCHER_STATUS, FormatMessageText(IDS_UPDATE_RUNNING, {}));
    // The updater works on its own copy of the profile, from which it strips the "+" marks;
    // m_profile keeps them.
    Updater updater(m_folder, m_profile, *this);
    m_succeeded = updater.RunUpdate();
    delete m_progress;
    m_progress = nullptr;
    if (m_succeeded) {
        SetDlgItemText(IDC_PATCHER_STATUS, FormatMessageText(IDS_UPDATE_FINISHED, {}));
        AfxShowMessageBox(this, FormatMessageText(IDS_UPDATE_DONE, {}),
                          FormatMessageText(IDS_SUCCESS_CAPTION, {}), MB_OK | MB_ICONINFORMATION,
                          0);
    }
    m_running = false;
    // Also reached when the update failed, after ShowError has told the user; Succeeded() tells
    // the two outcomes apart.
    EndDialog(IDOK);
}

void CUpdateDlg::OnCancel() {
    // While the update runs, Cancel asks it to stop; the update ends the dialog.
    if (m_running) {
        m_cancel = true;
        return;
    }
    EndDialog(IDCANCEL);
}

void CUpdateDlg::ShowError(UINT id, const std::string& arg) {
    AfxShowMessageBox(this, FormatMessageText(id, arg), "", MB_OK | MB_ICONERROR, 0);
}

bool CUpdateDlg::CancelPending() {
    // Lets a waiting click on either Cancel button take effect before the flags are read.
    QApplication::processEvents();
    return m_cancel || (m_progress && m_progress->wasCanceled());
}

void CUpdateDlg::CopyProgress(const std::string& name, size_t done, size_t total) {
    // Made at the first file, so an update that fails its checks before copying never shows a
    // progress window.
    if (!m_progress) {
        m_progress = new QProgressDialog(GetWidget());
        m_progress->setWindowTitle(QString::fromLocal8Bit(m_profile.progressTitle.c_str()));
        m_progress->setMinimumDuration(0);
    }
    // Set before the value, because the bar ignores values above its maximum, 100 by default. For
    // three files the values are 0, 1 and 2, so the dialog does not reach 3 and reset itself.
    m_progress->setMaximum(int(total));
    m_progress->setValue(int(done));
    m_progress->setLabelText(QString::fromLocal8Bit(name.c_str()));
}

int RunPatcher(const std::string& programFolder) {
    std::unique_ptr<CResourceLibrary> lib =
        CResourceLibrary::Load(CString(programFolder + "/zvpatcher.rcc"));
    // Must come before the first FormatMessageText, which takes its texts from this library.
    AfxSetResourceHandle(lib.get());
    const std::string dataFile = programFolder + "/zvpatcher.dat";
    std::error_code ec;
    UpdateProfile profile;
    std::string problem;
    int code = 0;
    if (!std::filesystem::is_regular_file(dataFile, ec)) {
        AfxShowMessageBox(nullptr, FormatMessageText(IDS_FILE_MISSING, "zvpatcher.dat"), "",
                          MB_OK | MB_ICONERROR, 0);
        code = 1;
    } else if (!ReadUpdateProfile(dataFile, profile, problem)) {
        AfxShowMessageBox(nullptr, FormatMessageText(IDS_DATA_INVALID, problem), "",
                          MB_OK | MB_ICONERROR, 0);
        code = 1;
    } else if (lib) {
        // Without its library the window cannot be made: the program ends silently.
        CUpdateDlg dlg(programFolder, std::move(profile));
        dlg.DoModal();
        // Showing the dialog counts as success for the exit code, even if the user cancelled or
        // the update failed.
        code = 0;
    } else {
        code = 1;
    }
    // lib is freed on return, so the global handle must stop pointing at it first.
    AfxSetResourceHandle(nullptr);
    return code;
}

} // namespace zv::patcher
