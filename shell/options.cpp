/*
 * Runs the editor's options dialog as a cycle of copying in, editing and copying out.
 * RunOptionsSheet fills the pages' members from the label template, the label, the two docks and
 * the profile, runs the sheet, and writes the members back only when it ends with IDOK. In
 * between, each page moves its members to and from its controls in DoDataExchange, and the two
 * dock pages also read their lists in OnOK. The folder helpers supply the folder page's first
 * value and a fallback for paths without a folder part.
 */
#include "shell/options.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "platform/core/paths.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/registry/profile.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/objdock.h"
#include "shell/docks/propdock.h"
#include "shell/fileutil.h"
#include "shell/inserts.h"
#include "shell/mainfrm.h"
#include "shell/profile.h"
#include "shell/viewcmds.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QWidget>

#include <algorithm>

namespace {

// The help tables hold pairs of control id and help id, closed by a pair of zeros; a new control's
// pair goes in before that end.
const DWORD kDisplayHelp[] = {IDC_OPTION_SHOW_FRAMES,
                              0x81400821,
                              IDC_OPTION_SHOW_ICONS,
                              0x81400822,
                              IDC_OPTION_FRAME_OLE,
                              0x81400824,
                              IDC_OPTION_UNIT,
                              0x81400826,
                              IDC_OPTION_FIELD_NAMES,
                              0x81400820,
                              0,
                              0};
const DWORD kMonoHelp[] = {
    IDC_OPTION_PAPER_COLOR, 0xB7160480, IDC_OPTION_INK_COLOR, 0xB7160481, 0, 0};
const DWORD kPropSetupHelp[] = {IDC_PROPDOCK_AUTO_FIT,
                                0x9F472124,
                                IDC_PROPDOCK_DOCKED,
                                0x9F472125,
                                IDC_PROPDOCK_PANELS,
                                0x9F472123,
                                0,
                                0};
const DWORD kObjSetupHelp[] = {IDC_OBJDOCK_CAPTIONS,
                               0xAB5C2AF9,
                               IDC_OBJDOCK_DOCKED,
                               0xAB5C2AFA,
                               IDC_OBJDOCK_OLE_CLASSES,
                               0xAB5C2AFB,
                               IDC_OBJDOCK_ITEMS,
                               0xAB5C2AFC,
                               0,
                               0};
const DWORD kFolderHelp[] = {IDC_OPTION_FOLDER,
                             0x81B30D16,
                             IDC_OPTION_NEW_SIZE,
                             0x81B30CE4,
                             IDC_OPTION_RESTART_NUMBERING,
                             0x81B30D1A,
                             IDC_OPTION_BROWSE,
                             0x81B30D17,
                             0,
                             0};

// Indexed by panel number, in step with kPanelFallbacks and with m_offered. The same number also
// picks the dock's button icon, so a panel moved here must move in all of them.
constexpr UINT kPanelNameStrings[kDockPanelCount] = {IDS_PANEL_PAGE,   IDS_PANEL_FONT,
                                                     IDS_PANEL_LAYOUT, IDS_PANEL_TEXT,
                                                     IDS_PANEL_COLOR,  IDS_PANEL_DATABASE};
const char* const kPanelFallbacks[kDockPanelCount] = {"Page", "Font",   "Layout",
                                                      "Text", "Colour", "Database"};
constexpr int kMaxFolderLength = 255;
// The caption is taken from the string of the menu command itself, cut down by ShortName.
constexpr UINT kOptionsCaption = ID_DB_OPTIONS;

// The part of a string after its last newline (the short name of a prompt).
CString ShortName(UINT id, const char* fallback) {
    // "Open the options\nOptions" gives "Options", and a string without a newline is returned
    // whole. The fallback is used only when the string cannot be loaded.
    CString s;
    if (!s.LoadString(id))
        return fallback;
    const int nl = s.ReverseFind('\n');
    return nl >= 0 ? s.Mid(nl + 1) : s;
}

// A function-local static is built on first use, so a hook can be set at any time without
// depending on the order of static initialisation.
COptionsSheet::RunHook& Hook() {
    static COptionsSheet::RunHook hook;
    return hook;
}

} // namespace

// --- display

BOOL COptionDsp::OnInitDialog() {
    return InitDialogWithHelpTable(kDisplayHelp);
}

void COptionDsp::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_OPTION_SHOW_FRAMES, m_bObjectFrame);
    DDX_Check(dx, IDC_OPTION_SHOW_ICONS, m_bObjectIcon);
    DDX_Check(dx, IDC_OPTION_FRAME_OLE, m_bOleFrame);
    // The row number is itself the stored unit, so the rows of the combo box must keep the order
    // of the unit codes.
    DDX_CBIndex(dx, IDC_OPTION_UNIT, m_nUnit);
    DDX_Check(dx, IDC_OPTION_FIELD_NAMES, m_bFieldName);
}

// --- monochrome colours

BOOL COptionMono::OnInitDialog() {
    // The pickers are made under the same control ids that DoDataExchange later uses to reach
    // them.
    m_paperPicker.CreateFromPlaceholder(this, IDC_OPTION_PAPER_COLOR);
    m_inkPicker.CreateFromPlaceholder(this, IDC_OPTION_INK_COLOR);
    return InitDialogWithHelpTable(kMonoHelp);
}

void COptionMono::DoDataExchange(CDataExchange* dx) {
    DDX_ColorPicker(dx, IDC_OPTION_PAPER_COLOR, m_paper);
    DDX_ColorPicker(dx, IDC_OPTION_INK_COLOR, m_ink);
}

// --- property dock

PaletteArrays CPropSetup::Palette() const {
    // Availability is 1 for all panels and the order is the identity 0 to 5, so row i is panel i.
    // OnOK relies on this when it copies the checks back by index.
    PaletteArrays p;
    p.availability.assign(kDockPanelCount, 1);
    p.checks.assign(m_offered.begin(), m_offered.end());
    for (int i = 0; i < kDockPanelCount; ++i)
        p.order.push_back(i);
    return p;
}

BOOL CPropSetup::OnInitDialog() {
    m_list.ReplaceControl(this, IDC_PROPDOCK_PANELS);
    CPropertyDock* dock = GetPropertyDock();
    // Without a property dock the rows get an empty icon; the page still works.
    m_list.SetIcons([dock](int image) { return dock ? dock->GetButtonIcon(image) : QIcon(); });
    for (int i = 0; i < kDockPanelCount; ++i)
        m_list.InsertItem(i, ShortName(kPanelNameStrings[i], kPanelFallbacks[i]), i);
    // The rows are inserted first, so that the checks have rows to apply to.
    m_list.SetChecks(Palette());
    return InitDialogWithHelpTable(kPropSetupHelp);
}

void CPropSetup::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_PROPDOCK_AUTO_FIT, m_bAutoRegulation);
    DDX_Check(dx, IDC_PROPDOCK_DOCKED, m_bDocked);
}

void CPropSetup::OnOK() {
    // Without a list widget there is nothing to read, and m_offered keeps what LoadFromDock put
    // there.
    if (!m_list.GetWidget())
        return;
    // Starts from the full set of six entries, which GetChecks then updates from the list; the
    // checks are reduced to 0 or 1 below.
    PaletteArrays p = Palette();
    m_list.GetChecks(p);
    for (int i = 0; i < kDockPanelCount; ++i)
        m_offered[size_t(i)] = p.checks[size_t(i)] ? 1 : 0;
}

void CPropSetup::LoadFromDock(CPropertyDock* dock) {
    // Without a dock the members keep their constructor values, and ApplyToDock likewise does
    // nothing.
    if (!dock)
        return;
    m_offered = dock->Model().OfferedFlags();
    m_bAutoRegulation = dock->Model().AutoRegulation() ? TRUE : FALSE;
    m_bDocked = dock->IsDocked() ? TRUE : FALSE;
}

void CPropSetup::ApplyToDock(CPropertyDock* dock) const {
    if (!dock)
        return;
    // SetFloating is called only when the wanted state differs, and then the dock's present state
    // is the right argument: a docked dock (TRUE) is to float, a floating one (FALSE) is to dock.
    // Both sides go through bool so that two different nonzero values count as equal.
    if (bool(m_bDocked) != bool(dock->IsDocked()))
        dock->SetFloating(dock->IsDocked());
    dock->Model().SetAutoRegulation(m_bAutoRegulation);
    dock->SetPanelButtons(m_offered);
}

// --- object dock

BOOL CObjectDockSetupPage::OnInitDialog() {
    m_list.ReplaceControl(this, IDC_OBJDOCK_ITEMS);
    m_list.SetIcons([](int image) { return ObjectKindIcon(image); });
    m_list.Fill(m_palette, m_names);
    return InitDialogWithHelpTable(kObjSetupHelp);
}

void CObjectDockSetupPage::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_OBJDOCK_CAPTIONS, m_bShowCaptions);
    DDX_Check(dx, IDC_OBJDOCK_DOCKED, m_bDocked);
    DDX_Check(dx, IDC_OBJDOCK_OLE_CLASSES, m_bOleClasses);
}

void CObjectDockSetupPage::OnOK() {
    // As in CPropSetup::OnOK, a page without a list widget leaves the palette as
    // ExchangeObjectDockSetup filled it.
    if (m_list.GetWidget())
        m_list.ReadBack(m_palette);
}

void ExchangeObjectDockSetup(CObjectDock* dock, CObjectDockSetupPage& page, BOOL save) {
    if (!dock)
        return;
    ObjectPaletteModel& model = dock->Model();
    // Loading only reads the dock and returns here; everything below is the save direction.
    if (!save) {
        page.m_palette = model.Arrays();
        page.m_names = model.Names();
        page.m_bShowCaptions = model.ShowCaptions() ? TRUE : FALSE;
        page.m_bOleClasses = model.OleClassesOffered() ? TRUE : FALSE;
        page.m_bDocked = dock->IsDocked() ? TRUE : FALSE;
        return;
    }
    model.SetOleClassesOffered(page.m_bOleClasses);
    model.ApplyOrder(page.m_palette.checks, page.m_palette.order);
    model.SetShowCaptions(page.m_bShowCaptions);
    // The same toggle as in CPropSetup::ApplyToDock: the present state is passed because it is the
    // one to leave.
    if (bool(page.m_bDocked) != bool(dock->IsDocked()))
        dock->SetFloating(dock->IsDocked());
    // Comes last, after all the changes to the model and to the docked state.
    dock->FillPalette();
}

// --- default folder

CString GetDefaultFolder() {
    // An empty result means that no folder was stored, and each later source is asked only while
    // the folder is still empty.
    CString folder = GetProfileStringEx("Settings", "DefPath", "");
    if (folder.IsEmpty())
        folder = GetDocumentsFolder();
    if (folder.IsEmpty())
        folder = zvfw::FromQString(QDir::currentPath());
    return folder;
}

CString SplitPathFolder(const CString& path) {
    // Both separators count; a path without one has no folder part.
    const int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // ReverseFind gives -1 for a missing separator, so the maximum is the last separator of either
    // kind: "jobs/may\a.x" is cut at 8 and gives "jobs/may". A cut at 0, as in "/a", also takes
    // the default folder.
    return cut > 0 ? path.Left(cut) : GetDefaultFolder();
}

BOOL COptionDlg2::OnInitDialog() {
    // Only the first two sizes are offered for new labels.
    if (auto* sizes = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_OPTION_NEW_SIZE)))
        while (sizes->count() > 2)
            sizes->removeItem(sizes->count() - 1);
    // Hiding the box does not drop its value: m_bNumReset still passes through DoDataExchange and
    // is stored by SaveDefPath.
    if (QWidget* reset = GetDlgItemWidget(IDC_OPTION_RESTART_NUMBERING))
        reset->setVisible(m_bNumResetShown);
    return InitDialogWithHelpTable(kFolderHelp);
}

void COptionDlg2::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_OPTION_FOLDER, m_strPath);
    // A typed text of 300 characters leaves its first 255 in m_strPath, and that shortened text is
    // what OnKillActive checks.
    if (m_strPath.GetLength() > kMaxFolderLength)
        m_strPath = m_strPath.Left(kMaxFolderLength);
    DDX_CBIndex(dx, IDC_OPTION_NEW_SIZE, m_nNewSize);
    DDX_Check(dx, IDC_OPTION_RESTART_NUMBERING, m_bNumReset);
}

BOOL COptionDlg2::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) != IDC_OPTION_BROWSE)
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    // Reads all the controls first, so that the dialog starts at the folder just typed and the
    // UpdateData(FALSE) below does not overwrite unread changes to the size or the numbering box.
    UpdateData(TRUE);
    CFolderDialog dlg(this);
    dlg.SetPath(m_strPath.IsEmpty() ? GetDefaultFolder() : m_strPath);
    if (dlg.DoModal() == IDOK) {
        m_strPath = dlg.GetPath();
        UpdateData(FALSE);
    }
    return TRUE;
}

BOOL COptionDlg2::IsFolderAcceptable(const CString& path) {
    return FolderExists(path);
}

BOOL COptionDlg2::OnKillActive() {
    // The check must see the text as it stands in the control, not the value from the last
    // exchange.
    if (!UpdateData(TRUE))
        return FALSE;
    if (IsFolderAcceptable(m_strPath))
        return TRUE;
    CString format, text;
    if (!format.LoadString(IDS_FOLDER_MISSING))
        format = "The folder %s does not exist.";
    // The loaded string has to contain exactly one %s, as the built-in text does, because the path
    // is the only argument.
    text.Format(format.c_str(), m_strPath.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    if (QWidget* edit = GetDlgItemWidget(IDC_OPTION_FOLDER))
        edit->setFocus();
    return FALSE;
}

void COptionDlg2::LoadDefPath(CZvDoc* doc) {
    // Both members start equal, and SaveDefPath later compares them to tell whether the user
    // changed the folder. The value may come from a fallback and not from the profile.
    m_strPath = m_strLoadedPath = GetDefaultFolder();
    CZvApp* app = CZvApp::Get();
    if (CZvDocTemplate* t = app ? app->GetLabelTemplate() : nullptr) {
        m_nNewSize = t->m_nNewSize;
        m_bNumReset = t->m_nNumReset ? TRUE : FALSE;
    }
    m_bNumResetShown = TRUE;
    // The box is hidden only when a label view is active and its printer's capabilities lack bit
    // 0x40. With no document or no active view it stays visible.
    if (doc && doc->GetActiveLabelView() && !(doc->GetLayout().GetPrinterCaps() & 0x40))
        m_bNumResetShown = FALSE;
}

void COptionDlg2::SaveDefPath(CZvDoc*) {
    // An unchanged folder is not written, so that the documents folder is followed if it moves.
    if (m_strPath != m_strLoadedPath)
        AfxGetProfile().WriteProfileString("Settings", "DefPath", m_strPath);
    CZvApp* app = CZvApp::Get();
    if (CZvDocTemplate* t = app ? app->GetLabelTemplate() : nullptr) {
        t->m_nNewSize = m_nNewSize;
        t->m_nNumReset = m_bNumReset ? 1 : 0;
    }
}

// --- the sheet

void COptionsSheet::SetRunHook(RunHook hook) {
    // An empty function removes the hook, and DoModal shows the sheet again.
    Hook() = std::move(hook);
}

INT_PTR COptionsSheet::DoModal() {
    // With a hook, the base class does not run here, so the caller takes the page members just as
    // the hook leaves them.
    if (Hook())
        return Hook()(*this);
    return CZvPropertySheet::DoModal();
}

UINT OptionsStartPage(UINT command) {
    // The numbers are zero-based positions in the order of the AddPage calls in RunOptionsSheet;
    // inserting or moving a page there means changing them here. Other commands, ID_DB_OPTIONS
    // among them, open the first page.
    switch (command) {
    case ID_OPTIONS_PROPERTY_DOCK:
        return 2;
    case ID_OPTIONS_OBJECT_DOCK:
        return 3;
    default:
        return 0;
    }
}

void CLabelCommands::OnOptions(UINT id) {
    RunOptionsSheet(Doc(), id);
}

INT_PTR RunOptionsSheet(CZvDoc* doc, UINT command) {
    CZvApp* app = CZvApp::Get();
    // The template may be null. The display page then keeps its constructor values, apart from the
    // OLE frame and the unit, which are read through static members.
    CZvDocTemplate* tmpl = app ? app->GetLabelTemplate() : nullptr;
    COptionsSheet sheet(ShortName(kOptionsCaption, "Options"), OptionsStartPage(command));
    sheet.AddPage(&sheet.m_display);
    sheet.AddPage(&sheet.m_mono);
    sheet.AddPage(&sheet.m_propSetup);
    sheet.AddPage(&sheet.m_objSetup);
    sheet.AddPage(&sheet.m_folder);

    if (tmpl) {
        sheet.m_display.m_bObjectFrame = tmpl->m_bObjectFrame ? TRUE : FALSE;
        sheet.m_display.m_bObjectIcon = tmpl->m_bObjectIcon ? TRUE : FALSE;
        sheet.m_display.m_bFieldName = tmpl->m_bFieldName ? TRUE : FALSE;
    }
    sheet.m_display.m_bOleFrame = CZvDocTemplate::s_bOleFrame ? TRUE : FALSE;
    sheet.m_display.m_nUnit = CZvDocTemplate::GetDisplayUnit(TRUE);
    if (doc) {
        sheet.m_mono.m_paper = doc->GetLayout().m_monoPaper;
        sheet.m_mono.m_ink = doc->GetLayout().m_monoInk;
    }
    // Taken before the sheet runs, to tell afterwards whether a colour was changed. Without a
    // document these are the page's own white and black.
    const COLORREF paper = sheet.m_mono.m_paper;
    const COLORREF ink = sheet.m_mono.m_ink;
    sheet.m_propSetup.LoadFromDock(GetPropertyDock());
    ExchangeObjectDockSetup(GetObjectDock(), sheet.m_objSetup, FALSE);
    sheet.m_folder.LoadDefPath(doc);

    const INT_PTR result = sheet.DoModal();
    // Leaves before the first write, so any result other than IDOK stores nothing.
    if (result != IDOK)
        return result;

    sheet.m_folder.SaveDefPath(doc);
    ExchangeObjectDockSetup(GetObjectDock(), sheet.m_objSetup, TRUE);
    // Follows the object dock's exchange, which may have docked or floated it and so changed the
    // space left in the frame.
    if (auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        main->RecalcLayout();
    // The label's printer decides whether barcodes can be dropped from the dock.
    if (auto* view = doc ? dynamic_cast<CZvView*>(doc->GetActiveLabelView()) : nullptr)
        view->UpdateObjectDockItem(ID_INSERT_BARCODE);
    sheet.m_propSetup.ApplyToDock(GetPropertyDock());
    // A static setting, so it is stored even when there is no template.
    CZvDocTemplate::s_bOleFrame = sheet.m_display.m_bOleFrame;
    if (tmpl) {
        tmpl->m_bObjectFrame = sheet.m_display.m_bObjectFrame;
        tmpl->m_bObjectIcon = sheet.m_display.m_bObjectIcon;
        tmpl->SetDisplayUnit(sheet.m_display.m_nUnit, TRUE);
        tmpl->SetShowFieldNames(sheet.m_display.m_bFieldName);
    }
    // Changing one colour sends both; leaving both as they were makes no call, so an untouched
    // page does not set the label's colours again.
    if (sheet.m_mono.m_paper != paper || sheet.m_mono.m_ink != ink)
        CZvDocTemplate::SetActiveMonoColors(sheet.m_mono.m_paper, sheet.m_mono.m_ink);
    return result;
}
