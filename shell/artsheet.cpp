/*
 * Runs the property sheet of an arranged text. EditArtProperties copies the object's values into
 * the models of the pages, links the pages to each other, shows the sheet and writes the models
 * back on OK. While the sheet is open, the input, setup and combined pages change their own models
 * and redraw the preview from the current values of all linked pages; such a link may be null.
 * Text changes also go to the sheet, which accepts OK only while there is text.
 * InstallArtObjectSheet makes the sheet known to the shell.
 */
#include "shell/artsheet.h"

#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/syscolors.h"
#include "shell/inserts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <vector>

namespace {

constexpr COLORREF kTransparent = RGB(192, 192, 192);
// The low 16 bits of the base are zero, so the control id can be read straight from the result:
// control 1000 (0x3E8) gives 0xB0D403E8.
constexpr DWORD Help(UINT control) {
    return 0xB0D40000u + control;
}
// The preview's help id stands apart from the rule of the other controls.
constexpr DWORD kPreviewHelp = 0xB0D403E9u;

// The picture buttons with the bitmaps of their pictures, in button order.
std::vector<std::pair<UINT, UINT>> PictureButtons() {
    // Gives 17 pairs: six styles, six orientations, three spacings and two orders. Both the icons
    // and the help table are built from this list, so a new picture button belongs here.
    const ArtResourceIds& ids = ArtIds();
    std::vector<std::pair<UINT, UINT>> out;
    for (int i = 0; i < 6; ++i)
        out.emplace_back(ids.styles[i], ids.styleBitmaps[i]);
    for (int i = 0; i < 6; ++i)
        out.emplace_back(ids.orientations[i], ids.orientationBitmaps[i]);
    for (int i = 0; i < 3; ++i)
        out.emplace_back(ids.spacings[i], ids.spacingBitmaps[i]);
    for (int i = 0; i < 2; ++i)
        out.emplace_back(ids.orders[i], ids.orderBitmaps[i]);
    return out;
}

// Context help of the pages' controls: the input page's, the setup page's, or both.
std::vector<DWORD> HelpTable(bool input, bool setup) {
    // The table is a flat run of pairs, control id then help id. It is handed on as a bare pointer
    // without a length, so the two zeros at the end have to stay.
    const ArtResourceIds& ids = ArtIds();
    std::vector<DWORD> t;
    if (input)
        t = {ids.preview,    kPreviewHelp,   ids.text,
             Help(ids.text), ids.guideShown, Help(ids.guideShown)};
    if (setup) {
        std::vector<UINT> controls{ids.guideGroup};
        for (const auto& [button, bitmap] : PictureButtons())
            controls.push_back(button);
        controls.push_back(ids.square);
        controls.push_back(ids.fit);
        for (UINT id : controls) {
            t.push_back(id);
            t.push_back(Help(id));
        }
    }
    t.push_back(0);
    t.push_back(0);
    return t;
}
const std::vector<DWORD>& InputHelp() {
    // The table is built on the first call and then kept, so the pointer given to a page stays
    // valid after the page is gone. The same holds for the two tables below.
    static const std::vector<DWORD> t = HelpTable(true, false);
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

bool IsSetupButton(UINT id) {
    // Asks a throwaway model whether it knows the button, so the list of setup buttons is kept in
    // CArngSetupModel::OnClicked alone and the page's real values are not changed by the question.
    CArngSetupModel probe;
    return probe.OnClicked(id) != FALSE;
}

// The radio buttons and check boxes of the setup values.
void ShowSetup(CWnd* page, const CArngSetupModel& m) {
    const ArtResourceIds& ids = ArtIds();
    // Each comparison is true for one index of its group, so setting a button also clears its
    // neighbours: orientation 2 checks orientations[2] and unchecks the other five.
    for (int i = 0; i < 6; ++i) {
        page->CheckDlgButton(int(ids.styles[i]), m.m_nGuideStyle == i);
        page->CheckDlgButton(int(ids.orientations[i]), m.m_nOrientation == i);
    }
    for (int i = 0; i < 3; ++i)
        page->CheckDlgButton(int(ids.spacings[i]), m.m_nSpacing == i);
    for (int i = 0; i < 2; ++i)
        page->CheckDlgButton(int(ids.orders[i]), m.m_nReverse == i);
    page->CheckDlgButton(int(ids.square), m.m_bSquare ? 1 : 0);
    page->CheckDlgButton(int(ids.fit), m.m_bFitFont ? 1 : 0);
}

// The text box: as long as the object is not linked, at most 100 characters.
void ShowInput(CWnd* page, const CArngInputModel& m) {
    if (auto* edit = qobject_cast<QLineEdit*>(page->GetDlgItemWidget(int(ArtIds().text)))) {
        edit->setMaxLength(CArngInputModel::kMaxTextChars);
        edit->setEnabled(m.IsTextEnabled());
    }
}

void SheetOkFollows(CPropertyPage* page, const CString& text) {
    // A page shown in some other kind of sheet has no OK rule to follow, and nothing happens.
    if (auto* sheet = dynamic_cast<CArtObjSheet*>(page->GetSheet()))
        sheet->UpdateOkButton(text);
}

// The text box changed: the page takes its text, and OK follows it.
void TakeTypedText(CPropertyPage* page, CArngInputModel& m) {
    m.m_strText = page->GetDlgItemText(int(ArtIds().text));
    SheetOkFollows(page, m.m_strText);
}

// The preview's colours: the window colours in a monochrome label, else the colour
// page's fill and back colours (the defaults' without a colour page).
void PreviewColours(const CPropertyPage* page, const CColorDlg* colours, COLORREF& text,
                    COLORREF& back) {
    const auto* sheet = dynamic_cast<const CZvObjProperty*>(page->GetSheet());
    // Monochrome comes first, so the colour page's choice is not shown in a label that has no
    // colours.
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
    auto* label = qobject_cast<QLabel*>(page->GetDlgItemWidget(int(ArtIds().preview)));
    if (!label)
        return;
    // The preview starts from the font of its own object; a font page lays its present values over
    // that, so changes show before they are applied.
    FONTREC rec = preview.m_fontMain;
    if (font)
        font->m_model.GetFontRecord(rec);
    COLORREF text, back;
    PreviewColours(page, colours, text, back);
    // The label's minimum size is used, raised to at least 40 x 20: 0 x 0 gives 40 x 20, and 120 x
    // 10 gives 120 x 20.
    const QSize size = label->minimumSize().expandedTo(QSize(40, 20));
    label->setPixmap(
        QPixmap::fromImage(RenderArtPreview(preview, input, setup, rec, text, back, size)));
}

} // namespace

// --- icons

void CArngButtonIcons::Load() {
    CResourceLibrary* lib = AfxGetResourceHandle();
    // Clearing first lets Load run again without doubling the entries. Without a resource library
    // each button still gets an entry, with an empty icon.
    m_icons.clear();
    for (const auto& [button, bitmap] : PictureButtons())
        m_icons.emplace_back(button,
                             lib ? MakeButtonIcon(lib->LoadBitmap(bitmap), kTransparent) : QIcon());
}

void CArngButtonIcons::Apply(CWnd* page) const {
    // Sets what Load has collected, so Load has to run first. Buttons the page does not have are
    // passed over.
    for (const auto& [button, icon] : m_icons)
        if (auto* b = qobject_cast<QAbstractButton*>(page->GetDlgItemWidget(int(button))))
            b->setIcon(icon);
}

// --- the input page

BOOL CArngInputDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(InputHelp().data());
    ShowInput(this, m_model);
    // The text may be empty from the start, so OK is set here and not just after the first typing.
    SheetOkFollows(this, m_model.m_strText);
    DrawPreview();
    return TRUE;
}

void CArngInputDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, int(ArtIds().text), m_model.m_strText);
    DDV_MaxChars(dx, m_model.m_strText, CArngInputModel::kMaxTextChars);
    DDX_Check(dx, int(ArtIds().guideShown), m_model.m_bGuideShown);
}

BOOL CArngInputDlg::OnSetActive() {
    // Font, colours and setup may have changed on other pages since this one was last in front.
    DrawPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CArngInputDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word names the control and the high word says what happened to it; both are needed,
    // as a text box also sends codes other than EN_CHANGE.
    m_nCommand = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_nCommand == ArtIds().text && code == EN_CHANGE) {
        TakeTypedText(this, m_model);
        DrawPreview();
        return TRUE;
    }
    if (m_nCommand == ArtIds().guideShown && code == BN_CLICKED) {
        // The model flips along with the check box. Both start from the same value through
        // DoDataExchange, so they stay in step.
        m_model.m_bGuideShown = !m_model.m_bGuideShown;
        DrawPreview();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CArngInputDlg::DrawPreview() {
    // The setup page calls this too, possibly before this page has a window; then there is nothing
    // to draw on.
    if (!GetWidget())
        return;
    // Stands in for the setup values when no setup page is linked.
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
    // The preview sits on the input page, so this page has it redrawn there whenever its own
    // values matter.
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
    // Clicks the setup model does not know go on to the base class, as do all other notifications.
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
    m_model.m_bFitFont = IsDlgButtonChecked(int(ArtIds().fit)) != 0;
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
    DDX_Text(dx, int(ArtIds().text), m_model.input.m_strText);
    DDV_MaxChars(dx, m_model.input.m_strText, CArngInputModel::kMaxTextChars);
    DDX_Check(dx, int(ArtIds().guideShown), m_model.input.m_bGuideShown);
}

BOOL CArngDlg::OnSetActive() {
    DrawPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CArngDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    m_nCommand = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_nCommand == ArtIds().text && code == EN_CHANGE) {
        TakeTypedText(this, m_model.input);
        DrawPreview();
        return TRUE;
    }
    // The combined model takes the guide check box and the setup buttons through one call, where
    // the separate pages handle them apart.
    if (code == BN_CLICKED && (m_nCommand == ArtIds().guideShown || IsSetupButton(m_nCommand))) {
        m_model.OnClicked(m_nCommand);
        DrawPreview();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CArngDlg::OnOK() {
    // Read from the check box here for the same reason as in CArngSetupDlg::OnOK.
    m_model.setup.m_bFitFont = IsDlgButtonChecked(int(ArtIds().fit)) != 0;
}

void CArngDlg::DrawPreview() {
    if (GetWidget())
        ShowPreview(this, m_preview, m_model.input, m_model.setup, m_pFontPage, m_pColorPage);
}

// --- the sheet

BOOL CArtObjSheet::OnInitDialog() {
    CZvObjProperty::OnInitDialog();
    // Done after the base class has set up the dialog, so the OK button can be found.
    UpdateOkButton(m_inputPage.m_model.m_strText);
    return TRUE;
}

void CArtObjSheet::UpdateOkButton(const CString& text) {
    // The state is kept in a member as well as in the button, because OnCommand has to refuse OK
    // by it even if the command does not come from the button.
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
    // FALSE copies from the object to the page's model, TRUE further down copies back.
    object->ExchangeInputPage(sheet.m_inputPage.m_model, FALSE);
    object->ExchangeSetupPage(sheet.m_setupPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_inputPage);
    sheet.AddPage(&sheet.m_setupPage);
    // The sizes and lines this kind does not use stay unused on the font page.
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = object->m_fontMain.Point = -1;
    object->ExchangeFontPage(sheet.m_fontPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_fontPage);
    // The links have to stand before DoModal, since the pages follow them as soon as they are set
    // up. All pages are members of the sheet, so the pointers live as long as their users.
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
    // A mirrored rectangle is put in order first: left 300 and right 100 become 100 and 300.
    object->m_position.NormalizeRect();
    // The old picture is invalidated before the new values arrive, unless the position is empty
    // and nothing was shown; the call at the end covers the new picture.
    if (!object->Query(ZV_QUERY_EMPTY_POSITION, 0, nullptr))
        object->Invalidate(nullptr);
    object->ExchangeFontPage(sheet.m_fontPage.m_model, TRUE);
    // The exchange just above may have written these three fields, so they are set back to unused.
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = object->m_fontMain.Point = -1;
    object->ExchangeInputPage(sheet.m_inputPage.m_model, TRUE);
    object->ExchangeSetupPage(sheet.m_setupPage.m_model, TRUE);
    object->Invalidate(nullptr);
    return TRUE;
}

void InstallArtObjectSheet() {
    // The shell picks this function by the object's class. The mask decides between the object's
    // own sheet and the common pages.
    RegisterObjectSheet(RUNTIME_CLASS(CArtObj),
                        [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
                            if (!(mask & CArtObj::kOwnSheet)) {
                                // The common properties: the common pages alone.
                                CZvObjProperty sheet(caption);
                                // Just the three lowest bits of the mask are passed on as the
                                // choice of pages.
                                return sheet.DoModal(object, mask & 7) == IDOK;
                            }
                            // An object of another class becomes null in the cast, and
                            // EditArtProperties answers that with FALSE.
                            return EditArtProperties(DYNAMIC_DOWNCAST(CArtObj, object), caption);
                        });
    // A new arranged text edits the defaults of the next one: its sheet runs before it
    // belongs to the label.
    RegisterInsertKind(
        ID_INSERT_ARRANGED_TEXT, [](const RECT& r) -> CZvObj* { return new CArtObj(CRect(r)); },
        TRUE);
}
