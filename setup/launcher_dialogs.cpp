/*
 * Runs the setup launcher as a short chain of dialogs. The application loads the resources and
 * opens the launcher dialog, which does its whole work while it is being initialised: it asks for
 * a component and a model, builds the command, starts it and ends. Both choice dialogs share one
 * base class that fills the buttons from an icon table and returns the chosen button's id as the
 * dialog result. The resource library has to be set before the dialogs run and stays loaded until
 * ExitInstance.
 */
#include "setup/launcher_dialogs.h"

#include "zv_version.h"

#include "platform/core/cform.h"
#include "platform/core/paths.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "resources/zvsetup/zvsetup_ids.h"
#include "setup/launcher_commands.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <memory>

namespace zv::setup {

namespace {

// The order decides which button counts as the last one.
const std::vector<ButtonIcon> kComponentIcons = {
    {IDC_COMPONENT_EDITOR, IDI_COMPONENT_EDITOR},
    {2002, 1003},
    {IDC_COMPONENT_DRIVER, IDI_COMPONENT_DRIVER},
    {2001, 1004},
    {2004, 1007},
    {2005, 1008},
};
const std::vector<ButtonIcon> kModelIcons = {
    {2102, 1108}, {2101, 1107}, {2100, 1104}, {2103, 1109},
    {2104, 1110}, {2105, 1100}, {2106, 1111}, {2107, 1112},
    {2108, 1113}, {2109, 1114}, {2110, 1115}, {IDC_MODEL_ZVPC, IDI_MODEL_ZVPC},
};

// Without a resource library the text is empty.
CString LoadText(UINT id) {
    CString s;
    if (CResourceLibrary* lib = AfxGetResourceHandle())
        lib->LoadString(id, s);
    return s;
}

} // namespace

// One range covers the component and the model buttons for both dialogs; OnChoice then lets
// through only the ids between the dialog's own first and last button.
BEGIN_MESSAGE_MAP(CChoiceDlg, CDialog)
ON_COMMAND_RANGE(IDC_COMPONENT_FIRST, IDC_MODEL_LAST, &CChoiceDlg::OnChoice)
ON_COMMAND(IDC_CHOICE_CANCEL, &CChoiceDlg::OnChoiceCancel)
ON_COMMAND(IDC_CHOICE_BACK, &CChoiceDlg::OnBack)
END_MESSAGE_MAP()

CChoiceDlg::CChoiceDlg(UINT templateId, std::vector<ButtonIcon> table, UINT firstButton,
                       UINT lastButton)
    : CDialog(templateId), m_table(std::move(table)), m_first(firstButton), m_last(lastButton) {}

BOOL CChoiceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (auto* picture = GetWidget()->findChild<QLabel*>("picture"); picture && lib)
        picture->setPixmap(QPixmap::fromImage(lib->LoadBitmap(IDB_CHOICE_PICTURE)));
    UINT last = 0;
    m_shown.clear();
    for (const ButtonIcon& entry : m_table) {
        auto* button = qobject_cast<QAbstractButton*>(GetDlgItemWidget(int(entry.button)));
        const QIcon icon = lib ? lib->LoadIcon(entry.icon) : QIcon();
        // An entry counts only if the template has its button and the resources have its icon, so
        // the resources decide which choices are offered.
        if (!button || icon.isNull())
            continue;
        button->setIcon(icon);
        m_shown.push_back(entry.button);
        last = entry.button;
    }
    // A single remaining choice is no question: the dialog ends at once with that button's id, as
    // if it had been pressed.
    if (m_shown.size() == 1) {
        EndDialog(int(last));
    } else if (m_shown.empty()) {
        EndDialog(0);
    } else {
        CenterWindow();
    }
    return TRUE;
}

void CChoiceDlg::OnChoice(UINT id) {
    // Every model of the model table can be chosen, not only the first six:
    // each has its own driver installer.
    if (id >= m_first && id <= m_last)
        EndDialog(int(id));
}

CComponentDlg::CComponentDlg()
    : CChoiceDlg(IDD_COMPONENTS, kComponentIcons, IDC_COMPONENT_FIRST, IDC_COMPONENT_LAST) {}

// The base class runs first; then the label's own text serves as a pattern, whose Qt place marker
// such as %1 is replaced by the product version.
BOOL CComponentDlg::OnInitDialog() {
    CChoiceDlg::OnInitDialog();
    if (QWidget* w = GetWidget())
        if (auto* text = w->findChild<QLabel*>("editorText"))
            text->setText(text->text().arg(ZV_PRODUCT_VERSION));
    return TRUE;
}

CModelDlg::CModelDlg() : CChoiceDlg(IDD_MODELS, kModelIcons, IDC_MODEL_FIRST, IDC_MODEL_LAST) {}

// An empty starter falls back to StartProgram. Any other starter must keep its convention: 0 for
// success, otherwise an error number that can be turned into text.
CLauncherDlg::CLauncherDlg(std::string programFolder, ProgramStarter starter)
    : CDialog(IDD_LAUNCHER), m_folder(std::move(programFolder)),
      m_starter(starter ? std::move(starter) : ProgramStarter(StartProgram)) {}

BOOL CLauncherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CResourceLibrary* lib = AfxGetResourceHandle())
        GetWidget()->setWindowIcon(lib->LoadIcon(IDI_LAUNCHER));
    if (m_folder.empty()) {
        m_folder = GetProgramFolder().str();
        // BuildCommand appends paths that begin with a slash, so a trailing one is removed here;
        // the root folder "/" is left alone.
        if (m_folder.size() > 1 && m_folder.back() == '/')
            m_folder.pop_back();
    }
    const int osKind = GetOsKind();
    UINT component = 0, model = 0;
    // Going back from the models asks for the component again with fresh dialogs, while cancelling
    // either dialog ends the launcher before anything is started. The loop is left only with both
    // choices made.
    for (;;) {
        CComponentDlg components;
        const INT_PTR c = m_runChoice(components);
        if (c == IDCANCEL) {
            EndDialog(0);
            return TRUE;
        }
        component = UINT(c);
        CModelDlg models;
        const INT_PTR m = m_runChoice(models);
        if (m == IDCANCEL) {
            EndDialog(0);
            return TRUE;
        }
        if (m != IDC_CHOICE_BACK) {
            model = UINT(m);
            break;
        }
    }
    // The driver id depends on all three values, so it can be looked up only after the loop.
    const UINT subId = SubfolderStringId(component);
    const UINT driverId = DriverSetupStringId(model, component, osKind);
    const CString subfolder = subId ? LoadText(subId) : CString();
    const CString driver = driverId ? LoadText(driverId) : CString();
    m_command = BuildCommand(m_folder, component, subfolder.str(), driver.str());
    UseInstallerBesideProgram(m_command, m_folder);
    if (const int err = m_starter(m_command, &m_pid); err != 0) {
        // A start that fails is said, not passed over: the user would wait for an
        // installer that never comes.
        std::string text = LoadText(IDS_START_FAILED).str();
        // m_command[0] exists here: BuildCommand puts the program first on both of its paths, and
        // UseInstallerBesideProgram at most replaces it.
        for (const std::string& arg : {m_command[0], std::string(StrErrorC(err))})
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, arg);
        AfxShowMessageBox(this, text.c_str(), "Vantrel Setup", MB_OK | MB_ICONERROR, 0);
        // After a failed start the process id is set to -1, whatever the starter left in it.
        m_pid = -1;
    }
    // The launcher ends whether or not the start succeeded, and does not wait for the installer.
    EndDialog(0);
    return TRUE;
}

CLauncherApp::CLauncherApp() : CWinApp("setup") {}

CLauncherApp::~CLauncherApp() = default;

BOOL CLauncherApp::InitInstance() {
    m_resources = CResourceLibrary::Load("zvsetup");
    if (!m_resources)
        return FALSE;
    AfxSetResourceHandle(m_resources.get());
    CLauncherDlg dlg;
    // The main window pointer refers to a local dialog, so it is set only around DoModal and
    // cleared before the dialog goes out of scope.
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The program ends when its main window has ended.
    return FALSE;
}

int CLauncherApp::ExitInstance() {
    // The global handle is a bare pointer into m_resources, so it is cleared before the library is
    // freed; the other order would leave it dangling for a moment.
    AfxSetResourceHandle(nullptr);
    m_resources.reset();
    return CWinApp::ExitInstance();
}

} // namespace zv::setup
