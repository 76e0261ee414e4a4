#include "shell/artsheet.h"

#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/syscolors.h"
#include "shell/inserts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <iterator>
#include <vector>

namespace {

constexpr COLORREF kTransparent = RGB(192, 192, 192);
constexpr DWORD Help(UINT control) {
    return 0xB0D40000u + control;
}
constexpr DWORD kPreviewHelp = 0xB0D403E9u;

// Context help of the pages' controls.
const DWORD kInputHelp[] = {IDC_ARNG_PREVIEW,
                            kPreviewHelp,
                            IDC_ARNG_TEXT,
                            Help(IDC_ARNG_TEXT),
                            IDC_ARNG_GUIDE_SHOWN,
                            Help(IDC_ARNG_GUIDE_SHOWN),
                            0,
                            0};
constexpr UINT kSetupControls[] = {IDC_ARNG_SETUP_HELP,       IDC_ARNG_STYLE_FIRST,
                                   IDC_ARNG_STYLE_FIRST + 1,  IDC_ARNG_STYLE_FIRST + 2,
                                   IDC_ARNG_STYLE_FIRST + 3,  IDC_ARNG_STYLE_FIRST + 4,
                                   IDC_ARNG_STYLE_FIRST + 5,  IDC_ARNG_ORIENT_FIRST,
                                   IDC_ARNG_ORIENT_FIRST + 1, IDC_ARNG_ORIENT_FIRST + 2,
                                   IDC_ARNG_ORIENT_FIRST + 3, IDC_ARNG_ORIENT_FIRST + 4,
                                   IDC_ARNG_ORIENT_FIRST + 5, IDC_ARNG_ORDER_FIRST,
                                   IDC_ARNG_ORDER_FIRST + 1,  IDC_ARNG_SPACE_FIRST,
                                   IDC_ARNG_SPACE_FIRST + 1,  IDC_ARNG_SPACE_FIRST + 2,
                                   IDC_ARNG_SQUARE,           IDC_ARNG_FIT};

std::vector<DWORD> HelpTable(bool input, bool setup) {
    std::vector<DWORD> t;
    for (size_t i = 0; input && kInputHelp[i] != 0; i += 2) {
        t.push_back(kInputHelp[i]);
        t.push_back(kInputHelp[i + 1]);
    }
    for (size_t i = 0; setup && i < std::size(kSetupControls); ++i) {
        t.push_back(kSetupControls[i]);
        t.push_back(Help(kSetupControls[i]));
    }
    t.push_back(0);
    t.push_back(0);
    return t;
}
const std::vector<DWORD>& SetupHelp() {
    static const std::vector<DWORD> t = HelpTable(false, true);
    return t;
}
const std::vector<DWORD>& CombinedHelp() {
    static const std::vector<DWORD> t = HelpTable(true, true);
    return t;
}

// The picture buttons in the order of their icons.
constexpr UINT kPictureButtons[] = {
    IDC_ARNG_STYLE_FIRST,      IDC_ARNG_STYLE_FIRST + 1,  IDC_ARNG_STYLE_FIRST + 2,
    IDC_ARNG_STYLE_FIRST + 3,  IDC_ARNG_STYLE_FIRST + 4,  IDC_ARNG_STYLE_FIRST + 5,
    IDC_ARNG_ORIENT_FIRST,     IDC_ARNG_ORIENT_FIRST + 1, IDC_ARNG_ORIENT_FIRST + 2,
    IDC_ARNG_ORIENT_FIRST + 3, IDC_ARNG_ORIENT_FIRST + 4, IDC_ARNG_ORIENT_FIRST + 5,
    IDC_ARNG_SPACE_FIRST,      IDC_ARNG_SPACE_FIRST + 1,  IDC_ARNG_SPACE_FIRST + 2,
    IDC_ARNG_ORDER_FIRST,      IDC_ARNG_ORDER_FIRST + 1};
constexpr UINT kPictureBitmaps[] = {
    IDB_ARNG_STYLE_FIRST,      IDB_ARNG_STYLE_FIRST + 1,  IDB_ARNG_STYLE_FIRST + 2,
    IDB_ARNG_STYLE_FIRST + 3,  IDB_ARNG_STYLE_FIRST + 4,  IDB_ARNG_STYLE_FIRST + 5,
    IDB_ARNG_ORIENT_FIRST,     IDB_ARNG_ORIENT_FIRST + 1, IDB_ARNG_ORIENT_FIRST + 2,
    IDB_ARNG_ORIENT_FIRST + 3, IDB_ARNG_ORIENT_FIRST + 4, IDB_ARNG_ORIENT_TURNED,
    IDB_ARNG_SPACE_FIRST,      IDB_ARNG_SPACE_FIRST + 1,  IDB_ARNG_SPACE_FIRST + 2,
    IDB_ARNG_ORDER_FIRST,      IDB_ARNG_ORDER_FIRST + 1};

static_assert(std::size(kPictureButtons) == 17 && std::size(kPictureBitmaps) == 17);

bool IsSetupButton(UINT id) {
    return (id >= IDC_ARNG_STYLE_FIRST && id <= IDC_ARNG_ORIENT_FIRST + 5) ||
           (id >= IDC_ARNG_ORDER_FIRST && id <= IDC_ARNG_SPACE_FIRST + 2) || id == IDC_ARNG_SQUARE;
}

// The radio buttons and check boxes of the setup values.
void ShowSetup(CWnd* page, const CArngSetupModel& m) {
    for (int i = 0; i < 6; ++i) {
        page->CheckDlgButton(IDC_ARNG_STYLE_FIRST + i, m.m_nGuideStyle == i);
        page->CheckDlgButton(IDC_ARNG_ORIENT_FIRST + i, m.m_nOrientation == i);
    }
    for (int i = 0; i < 3; ++i)
        page->CheckDlgButton(IDC_ARNG_SPACE_FIRST + i, m.m_nSpacing == i);
    for (int i = 0; i < 2; ++i)
        page->CheckDlgButton(IDC_ARNG_ORDER_FIRST + i, m.m_nReverse == i);
    page->CheckDlgButton(IDC_ARNG_SQUARE, m.m_bSquare ? 1 : 0);
    page->CheckDlgButton(IDC_ARNG_FIT, m.m_bFitFont ? 1 : 0);
}

// The text box: as long as the object is not linked, at most 100 characters.
void ShowInput(CWnd* page, const CArngInputModel& m) {
    if (auto* edit = qobject_cast<QLineEdit*>(page->GetDlgItemWidget(IDC_ARNG_TEXT))) {
        edit->setMaxLength(CArngInputModel::kMaxTextChars);
        edit->setEnabled(m.IsTextEnabled());
    }
}

void SheetOkFollows(CPropertyPage* page, const CString& text) {
    if (auto* sheet = dynamic_cast<CArtObjSheet*>(page->GetSheet()))
        sheet->UpdateOkButton(text);
}

// The text box changed: the page takes its text, and OK follows it.
void TakeTypedText(CPropertyPage* page, CArngInputModel& m) {
    m.m_strText = page->GetDlgItemText(IDC_ARNG_TEXT);
    SheetOkFollows(page, m.m_strText);
}

// The preview's colours: the window colours in a monochrome label, else the colour
// page's fill and back colours (the defaults' without a colour page).
void PreviewColours(const CPropertyPage* page, const CColorDlg* colours, COLORREF& text,
                    COLORREF& back) {
    const auto* sheet = dynamic_cast<const CZvObjProperty*>(page->GetSheet());
    if (sheet && sheet->m_bMonochrome) {
        text = GetSysColor(COLOR_WINDOWTEXT);
        back = GetSysColor(COLOR_WINDOW);
    } else if (colours) {
        text = colours->m_model.Color(ColorPageModel::kBrush);
        back = colours->m_model.Color(ColorPageModel::kBack);
    } else {
        text = RGB(0, 0, 0);
        back = RGB(255, 255, 255);
    }
}

void ShowPreview(CPropertyPage* page, CArtObj& preview, const CArngInputModel& input,
                 const CArngSetupModel& setup, const CFontDlg* font, const CColorDlg* colours) {
    auto* label = qobject_cast<QLabel*>(page->GetDlgItemWidget(IDC_ARNG_PREVIEW));
    if (!label)
        return;
    FONTREC rec = preview.m_fontMain;
    if (font)
        font->m_model.GetFontRecord(rec);
    COLORREF text, back;
    PreviewColours(page, colours, text, back);
    const QSize size = label->minimumSize().expandedTo(QSize(40, 20));
    label->setPixmap(
        QPixmap::fromImage(RenderArtPreview(preview, input, setup, rec, text, back, size)));
}

} // namespace

// --- icons

void CArngButtonIcons::Load() {
    CResourceLibrary* lib = AfxGetResourceHandle();
    for (size_t i = 0; i < m_icons.size(); ++i)
        m_icons[i] =
            lib ? MakeButtonIcon(lib->LoadBitmap(kPictureBitmaps[i]), kTransparent) : QIcon();
}

void CArngButtonIcons::Apply(CWnd* page) const {
    for (size_t i = 0; i < m_icons.size(); ++i)
        if (auto* b =
                qobject_cast<QAbstractButton*>(page->GetDlgItemWidget(int(kPictureButtons[i]))))
            b->setIcon(m_icons[i]);
}

// --- the input page

BOOL CArngInputDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kInputHelp);
    ShowInput(this, m_model);
    SheetOkFollows(this, m_model.m_strText);
    DrawPreview();
    return TRUE;
}

void CArngInputDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_ARNG_TEXT, m_model.m_strText);
    DDV_MaxChars(dx, m_model.m_strText, CArngInputModel::kMaxTextChars);
    DDX_Check(dx, IDC_ARNG_GUIDE_SHOWN, m_model.m_bGuideShown);
}

BOOL CArngInputDlg::OnSetActive() {
    DrawPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CArngInputDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    m_nCommand = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_nCommand == IDC_ARNG_TEXT && code == EN_CHANGE) {
        TakeTypedText(this, m_model);
        DrawPreview();
        return TRUE;
    }
    if (m_nCommand == IDC_ARNG_GUIDE_SHOWN && code == BN_CLICKED) {
        m_model.m_bGuideShown = !m_model.m_bGuideShown;
        DrawPreview();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CArngInputDlg::DrawPreview() {
    if (!GetWidget())
        return;
    static const CArngSetupModel kNone;
    ShowPreview(this, m_preview, m_model, m_pSetupPage ? m_pSetupPage->m_model : kNone, m_pFontPage,
                m_pColorPage);
}

// --- the setup page

BOOL CArngSetupDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(SetupHelp().data());
    m_icons.Load();
    m_icons.Apply(this);
    ShowSetup(this, m_model);
    if (m_pInputPage)
        m_pInputPage->DrawPreview();
    return TRUE;
}

BOOL CArngSetupDlg::OnSetActive() {
    if (m_pInputPage)
        m_pInputPage->DrawPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CArngSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    m_nCommand = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && IsSetupButton(m_nCommand)) {
        m_model.OnClicked(m_nCommand);
        if (m_pInputPage)
            m_pInputPage->DrawPreview();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CArngSetupDlg::OnOK() {
    // Fit to frame has no handler of its own: it is read with the other values.
    m_model.m_bFitFont = IsDlgButtonChecked(IDC_ARNG_FIT) != 0;
}

// --- the combined page

BOOL CArngDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(CombinedHelp().data());
    m_icons.Load();
    m_icons.Apply(this);
    ShowInput(this, m_model.input);
    ShowSetup(this, m_model.setup);
    SheetOkFollows(this, m_model.input.m_strText);
    DrawPreview();
    return TRUE;
}

void CArngDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_ARNG_TEXT, m_model.input.m_strText);
    DDV_MaxChars(dx, m_model.input.m_strText, CArngInputModel::kMaxTextChars);
    DDX_Check(dx, IDC_ARNG_GUIDE_SHOWN, m_model.input.m_bGuideShown);
}

BOOL CArngDlg::OnSetActive() {
    DrawPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CArngDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    m_nCommand = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_nCommand == IDC_ARNG_TEXT && code == EN_CHANGE) {
        TakeTypedText(this, m_model.input);
        DrawPreview();
        return TRUE;
    }
    if (code == BN_CLICKED && (m_nCommand == IDC_ARNG_GUIDE_SHOWN || IsSetupButton(m_nCommand))) {
        m_model.OnClicked(m_nCommand);
        DrawPreview();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CArngDlg::OnOK() {
    m_model.setup.m_bFitFont = IsDlgButtonChecked(IDC_ARNG_FIT) != 0;
}

void CArngDlg::DrawPreview() {
    if (GetWidget())
        ShowPreview(this, m_preview, m_model.input, m_model.setup, m_pFontPage, m_pColorPage);
}

// --- the sheet

BOOL CArtObjSheet::OnInitDialog() {
    CZvObjProperty::OnInitDialog();
    UpdateOkButton(m_inputPage.m_model.m_strText);
    return TRUE;
}

void CArtObjSheet::UpdateOkButton(const CString& text) {
    m_okEnabled = !text.IsEmpty();
    if (QWidget* ok = GetDlgItemWidget(IDOK))
        ok->setEnabled(m_okEnabled);
}

BOOL CArtObjSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // An arranged text always has text: OK does nothing while the text is empty.
    if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0 && !m_okEnabled)
        return TRUE;
    return CZvObjProperty::OnCommand(wParam, lParam);
}

BOOL EditArtProperties(CArtObj* object, const CString& caption) {
    if (!object)
        return FALSE;
    CArtObjSheet sheet(caption);
    object->ExchangeInputPage(sheet.m_inputPage.m_model, FALSE);
    object->ExchangeSetupPage(sheet.m_setupPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_inputPage);
    sheet.AddPage(&sheet.m_setupPage);
    // The sizes and lines this kind does not use stay unused on the font page.
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = object->m_fontMain.Point = -1;
    object->ExchangeFontPage(sheet.m_fontPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_fontPage);
    sheet.m_inputPage.m_pFontPage = &sheet.m_fontPage;
    sheet.m_inputPage.m_pColorPage = &sheet.m_colorPage;
    sheet.m_inputPage.m_pSetupPage = &sheet.m_setupPage;
    sheet.m_setupPage.m_pFontPage = &sheet.m_fontPage;
    sheet.m_setupPage.m_pColorPage = &sheet.m_colorPage;
    sheet.m_setupPage.m_pInputPage = &sheet.m_inputPage;
    sheet.m_fontPage.m_pColorPage = &sheet.m_colorPage;
    // The colour page, and the position page for an object of a label.
    if (sheet.DoModal(object, kObjPageColor | kObjPagePosition) != IDOK)
        return FALSE;
    object->m_position.NormalizeRect();
    if (!object->Query(ZV_QUERY_EMPTY_POSITION, 0, nullptr))
        object->Invalidate(nullptr);
    object->ExchangeFontPage(sheet.m_fontPage.m_model, TRUE);
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = object->m_fontMain.Point = -1;
    object->ExchangeInputPage(sheet.m_inputPage.m_model, TRUE);
    object->ExchangeSetupPage(sheet.m_setupPage.m_model, TRUE);
    object->Invalidate(nullptr);
    return TRUE;
}

void InstallArtObjectSheet() {
    RegisterObjectSheet(RUNTIME_CLASS(CArtObj),
                        [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
                            if (!(mask & CArtObj::kOwnSheet)) {
                                // The common properties: the common pages alone.
                                CZvObjProperty sheet(caption);
                                return sheet.DoModal(object, mask & 7) == IDOK;
                            }
                            return EditArtProperties(DYNAMIC_DOWNCAST(CArtObj, object), caption);
                        });
    // A new arranged text edits the defaults of the next one: its sheet runs before it
    // belongs to the label.
    RegisterInsertKind(
        ID_INSERT_ARRANGED_TEXT, [](const RECT& r) -> CZvObj* { return new CArtObj(CRect(r)); },
        TRUE);
}
