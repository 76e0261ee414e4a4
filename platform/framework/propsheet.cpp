/*
 * Runs property sheets and wizards as modal Qt dialogs that host page dialogs. DoModal calls
 * BuildWidget, which makes the frame, the buttons and one empty holder per page; EnsurePage later
 * creates a page's own widget inside its holder. Button commands reach the On... methods through
 * the message map; these ask the active page first and then change page, apply, or close through
 * EndDialog. m_pages and the holders in the tab or stack widget must keep the same order, because
 * one index serves both. m_bSwitching marks page changes made by the code rather than by the user.
 */
#include "platform/framework/propsheet.h"

#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

namespace {
// The dialog frame of a sheet. Escape and the close box end in reject(), which is turned into an
// IDCANCEL command so that OnCancel can ask the active page before anything closes.
class SheetWidget : public zvfw::Bridge<QDialog> {
public:
    SheetWidget(CWnd* owner, QWidget* parent) : Bridge(owner, parent) {}
    void reject() override {
        if (m_owner)
            m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        else
            QDialog::reject();
    }
    // done() ends exec() without passing through reject(), so closing from EndDialog does not send
    // another IDCANCEL.
    void ReallyDone(int r) { QDialog::done(r); }
};
} // namespace

// --- CPropertyPage
// -------------------------------------------------------------------------------------

CPropertyPage::CPropertyPage() : CDialog(0, nullptr) {}
CPropertyPage::CPropertyPage(UINT id, UINT caption) : CDialog(id, nullptr), m_nIDCaption(caption) {}

// The first activation only clears the flag; later ones copy the page's members back into its
// controls, so changes made elsewhere show up. RemovePage and DoModal set the flag again when they
// discard the page's widget.
BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    // FALSE here stops a page change, OK, Apply and Finish alike, since each of them asks this
    // first.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    // Apply runs the page's OK code, so a page that overrides only OnOK stores its data on both
    // buttons.
    OnOK();
    return TRUE;
}

// The string resource comes first, then the title of the created form. A page without a caption id
// therefore has an empty caption until its widget exists.
CString CPropertyPage::GetCaption() const {
    CString c;
    if (m_nIDCaption && c.LoadString(m_nIDCaption))
        return c;
    if (m_pWidget)
        return FromQString(m_pWidget->windowTitle());
    return c;
}

// --- CPropertySheet
// --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_COMMAND(IDOK, &CPropertySheet::OnOK)
ON_COMMAND(IDCANCEL, &CPropertySheet::OnCancel)
ON_COMMAND(ID_APPLY_NOW, &CPropertySheet::OnApplyNow)
ON_COMMAND(ID_WIZBACK, &CPropertySheet::OnWizBack)
ON_COMMAND(ID_WIZNEXT, &CPropertySheet::OnWizNext)
ON_COMMAND(ID_WIZFINISH, &CPropertySheet::OnWizFinish)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT caption, CWnd* parent, UINT select) : m_pParentWnd(parent) {
    if (caption)
        m_strCaption.LoadString(caption);
    // The index cannot be checked yet, as no pages have been added; BuildWidget does that.
    m_psh.nStartPage = select;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT select)
    : m_strCaption(caption ? caption : ""), m_pParentWnd(parent) {
    m_psh.nStartPage = select;
}

CPropertySheet::~CPropertySheet() {
    if (m_pWidget)
        DestroyWindow();
}

// The sheet keeps the bare pointer and does not delete the page, so the page must live as long as
// the sheet uses it.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page)
        return;
    page->m_pSheet = this;
    m_pages.push_back(page);
    // A sheet on screen shows the new page's tab at once (pages that follow a choice
    // made on another page come and go while the sheet runs).
    if (!m_pTabs && !m_pStack)
        return;
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    // Adding the first tab makes it current and emits currentChanged, which must not be taken for
    // a click.
    m_bSwitching = true;
    if (m_pTabs)
        m_pTabs->addTab(holder, ToQString(page->m_nIDCaption ? page->GetCaption() : CString()));
    else
        m_pStack->addWidget(holder);
    m_bSwitching = false;
    // Without a caption id the tab's text comes from the form, so the page is created now and
    // EnsurePage sets the label.
    if (m_pTabs && page->m_nIDCaption == 0)
        EnsurePage(GetPageCount() - 1);
}

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* p = m_pages[size_t(index)];
    // The page's widget lives inside the holder deleted below, so the page has to let go of it
    // first.
    if (p->GetWidget())
        p->DestroyWindow();
    // A page added again later is made and filled afresh.
    p->m_bFirstSetActive = TRUE;
    m_pages.erase(m_pages.begin() + index);
    // The tab widget's own change of page is not the user's choice.
    m_bSwitching = true;
    if (m_pTabs) {
        QWidget* holder = m_pTabs->widget(index);
        // removeTab only takes the holder out of the tab widget; deleting it is left to the
        // caller.
        m_pTabs->removeTab(index);
        delete holder;
    }
    if (m_pStack) {
        QWidget* holder = m_pStack->widget(index);
        m_pStack->removeWidget(holder);
        delete holder;
    }
    m_bSwitching = false;
    // Keeps the index on the same page: with page 3 active, removing page 1 gives 2. If the active
    // page was the last one, the index moves to the new last page, or to -1 when none is left,
    // which GetActivePage reports as null.
    if (index < m_nActive)
        --m_nActive;
    if (m_nActive >= GetPageCount())
        m_nActive = GetPageCount() - 1;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page)
            return int(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return m_nActive >= 0 && m_nActive < GetPageCount() ? m_pages[size_t(m_nActive)] : nullptr;
}

int CPropertySheet::IndexOfTemplate(UINT id) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->GetTemplateId() == id)
            return int(i);
    return -1;
}

// Creates the page's form in its holder and runs OnInitDialog, once for each widget made. The
// index must be valid, and the tab or stack widget must exist if the page has no widget yet.
BOOL CPropertySheet::EnsurePage(int index) {
    CPropertyPage* p = m_pages[size_t(index)];
    if (p->GetWidget())
        return TRUE;
    QWidget* holder = m_pTabs ? m_pTabs->widget(index) : m_pStack->widget(index);
    if (!p->CreateDialogWidget(holder, true))
        return FALSE;
    holder->layout()->addWidget(p->GetWidget());
    p->GetWidget()->show();
    if (m_pTabs)
        m_pTabs->setTabText(index, ToQString(p->GetCaption()));
    p->OnInitDialog();
    return TRUE;
}

// Tab clicks, wizard buttons and callers change page through here. Before the sheet has a widget,
// only the start page is noted. Afterwards the old page must agree and the new one must be created
// before m_nActive moves, so a refusal leaves the old page active.
BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!m_pWidget) {
        m_psh.nStartPage = UINT(index);
        return TRUE;
    }
    // Choosing the active page again skips its validation. During the first call from BuildWidget
    // there is no old page, as DoModal has set m_nActive to -1.
    if (CPropertyPage* old = GetActivePage(); old && index != m_nActive && !old->OnKillActive())
        return FALSE;
    if (!EnsurePage(index))
        return FALSE;
    m_nActive = index;
    m_bSwitching = true;
    if (m_pTabs)
        m_pTabs->setCurrentIndex(index);
    if (m_pStack)
        m_pStack->setCurrentIndex(index);
    m_bSwitching = false;
    m_pages[size_t(index)]->OnSetActive();
    if (!m_pages[size_t(index)]->GetCaption().IsEmpty() && IsWizard())
        m_pWidget->setWindowTitle(ToQString(m_strCaption));
    UpdateWizardButtons();
    return TRUE;
}

BOOL CPropertySheet::BuildWidget() {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QWidget* pw = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    auto* dlg = new SheetWidget(this, pw);
    dlg->setWindowTitle(ToQString(m_strCaption));
    AttachOwnedWidget(dlg);
    auto* lay = new QVBoxLayout(dlg);
    auto* buttons = new QWidget(dlg);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto add = [&](int id, const char* text) {
        auto* b = new QPushButton(QObject::tr(text), buttons);
        b->setProperty("ctrlId", id);
        // Qt would otherwise make a focused button the default, and Enter would press it instead
        // of the button marked with setDefault.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    if (IsWizard()) {
        m_pStack = new QStackedWidget(dlg);
        lay->addWidget(m_pStack, 1);
        add(ID_WIZBACK, "< &Back");
        add(ID_WIZNEXT, "&Next >")->setDefault(true);
        add(ID_WIZFINISH, "Finish");
        add(IDCANCEL, "Cancel");
        if (m_psh.dwFlags & PSH_HASHELP)
            add(IDHELP, "Help");
    } else {
        m_pTabs = new QTabWidget(dlg);
        // Every tab shows its whole caption: the sheet is as wide as its tabs.
        m_pTabs->setUsesScrollButtons(false);
        m_pTabs->setElideMode(Qt::ElideNone);
        lay->addWidget(m_pTabs, 1);
        add(IDOK, "OK")->setDefault(true);
        add(IDCANCEL, "Cancel");
        if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
            add(ID_APPLY_NOW, "&Apply");
        if (m_psh.dwFlags & PSH_HASHELP)
            add(IDHELP, "Help");
    }
    lay->addWidget(buttons);
    // Holders are added in the order of m_pages, so page i sits in tab or stack position i.
    for (CPropertyPage* p : m_pages) {
        auto* holder = new QWidget;
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        if (m_pTabs)
            m_pTabs->addTab(holder, ToQString(p->m_nIDCaption ? p->GetCaption() : CString()));
        else
            m_pStack->addWidget(holder);
    }
    zvfw::ConnectControlNotifications(this, buttons);
    if (m_pTabs) {
        // Qt reports the change after the tab has already switched, so a refusal has to be undone:
        // going from tab 0 to a refused tab 2 sets tab 0 again, with m_bSwitching up so that the
        // way back is not handled as a click.
        QObject::connect(m_pTabs, &QTabWidget::currentChanged, dlg, [this](int index) {
            if (m_bSwitching || index == m_nActive)
                return;
            int back = m_nActive;
            if (!SetActivePage(index)) {
                m_bSwitching = true;
                m_pTabs->setCurrentIndex(back);
                m_bSwitching = false;
            }
        });
    }
    // Every page is made once up front so tabs carry their captions.
    if (m_pTabs)
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[size_t(i)]->m_nIDCaption == 0 && !EnsurePage(i))
                return FALSE;
    // The frame, buttons and holders exist by now, but no page is active yet.
    OnInitDialog();
    // A start page past the end falls back to the first: with 3 pages, 5 becomes 0.
    int start = int(m_psh.nStartPage) < GetPageCount() ? int(m_psh.nStartPage) : 0;
    return SetActivePage(start);
}

INT_PTR CPropertySheet::DoModal() {
    if (m_pages.empty())
        return -1;
    // -1 stands for "not ended yet" and is tested again after the build and after exec().
    m_nResult = -1;
    m_nActive = -1;
    if (!BuildWidget()) {
        DestroyWindow();
        return -1;
    }
    auto* dlg = static_cast<SheetWidget*>(m_pWidget);
    // EndDialog may already have been called while the sheet was being built, for example from
    // OnInitDialog; the dialog is then not run at all.
    if (m_nResult == -1) {
        dlg->setModal(true);
        dlg->exec();
    }
    int r = m_nResult == -1 ? IDCANCEL : m_nResult;
    // Pages can be shown again by a later DoModal.
    for (CPropertyPage* p : m_pages) {
        if (p->GetWidget())
            p->DestroyWindow();
        p->m_bFirstSetActive = TRUE;
    }
    // These widgets go with the dialog, and AddPage uses the two pointers to tell whether the
    // sheet is on screen.
    m_pTabs = nullptr;
    m_pStack = nullptr;
    DestroyWindow();
    return r;
}

// The result is stored before closing because DoModal returns m_nResult, not the value of exec().
void CPropertySheet::EndDialog(int result) {
    m_nResult = result;
    if (auto* d = dynamic_cast<SheetWidget*>(m_pWidget))
        d->ReallyDone(result);
}

// The flags are kept, so this may be called before the sheet exists; SetActivePage applies them
// later.
void CPropertySheet::SetWizardButtons(DWORD flags) {
    m_dwWizButtons = flags;
    UpdateWizardButtons();
}

void CPropertySheet::SetFinishText(LPCTSTR text) {
    if (auto* b = qobject_cast<QPushButton*>(GetDlgItemWidget(ID_WIZFINISH)))
        b->setText(ToQString(text));
}

void CPropertySheet::UpdateWizardButtons() {
    if (!IsWizard() || !m_pWidget)
        return;
    if (QWidget* b = GetDlgItemWidget(ID_WIZBACK))
        b->setEnabled(m_dwWizButtons & PSWIZB_BACK);
    if (QWidget* b = GetDlgItemWidget(ID_WIZNEXT))
        b->setEnabled(m_dwWizButtons & PSWIZB_NEXT);
    if (QWidget* b = GetDlgItemWidget(ID_WIZFINISH)) {
        // PSWIZB_FINISH shows the button enabled, PSWIZB_DISABLEDFINISH shows it greyed, and with
        // neither it is hidden, as with the initial Back and Next flags.
        b->setVisible(m_dwWizButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH));
        b->setEnabled(m_dwWizButtons & PSWIZB_FINISH);
    }
}

// Calls the same methods as the real buttons, so their checks and page vetoes hold here too. TRUE
// means only that the button number is known, not that the page changed or the sheet closed.
BOOL CPropertySheet::PressButton(int n) {
    switch (n) {
    case PSBTN_BACK:
        OnWizBack();
        break;
    case PSBTN_NEXT:
        OnWizNext();
        break;
    case PSBTN_FINISH:
        OnWizFinish();
        break;
    case PSBTN_OK:
        OnOK();
        break;
    case PSBTN_APPLYNOW:
        OnApplyNow();
        break;
    case PSBTN_CANCEL:
        OnCancel();
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

// Only the active page is validated here; a page shown earlier was asked when SetActivePage left
// it. Pages whose widget was not made are passed over, as they have no controls to store.
void CPropertySheet::OnOK() {
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive())
        return;
    for (CPropertyPage* p : m_pages)
        if (p->GetWidget())
            p->OnOK();
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
    // The active page alone can veto. After that, each created page gets OnReset, which calls its
    // OnCancel unless overridden.
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnQueryCancel())
        return;
    for (CPropertyPage* p : m_pages)
        if (p->GetWidget())
            p->OnReset();
    EndDialog(IDCANCEL);
}

void CPropertySheet::OnApplyNow() {
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive())
        return;
    // The modified mark is cleared only when OnApply returns TRUE, so a page that refuses is tried
    // again at the next Apply.
    for (CPropertyPage* p : m_pages)
        if (p->GetWidget() && p->IsModified() && p->OnApply())
            p->SetModified(FALSE);
}

void CPropertySheet::OnWizBack() {
    // The flag is tested again because PressButton gets here even when the button on screen is
    // disabled.
    if (!IsWizard() || !(m_dwWizButtons & PSWIZB_BACK))
        return;
    CPropertyPage* page = GetActivePage();
    if (!page)
        return;
    LRESULT r = page->OnWizardBack();
    if (r == -1)
        return;
    // On page 2, 0 leads to page 1; on page 0 it gives -1 and nothing happens. An unknown template
    // id also gives -1.
    int target = r == 0 ? m_nActive - 1 : IndexOfTemplate(UINT(r));
    if (target < 0)
        return;
    // Leaving the page stores (and validates) what was typed on it.
    SetActivePage(target);
}

void CPropertySheet::OnWizNext() {
    if (!IsWizard() || !(m_dwWizButtons & PSWIZB_NEXT))
        return;
    CPropertyPage* page = GetActivePage();
    if (!page)
        return;
    // This runs before SetActivePage calls OnKillActive, so a page that chooses the next step from
    // its controls must fetch their values itself.
    LRESULT r = page->OnWizardNext();
    if (r == -1)
        return;
    // On the last of 3 pages, 0 gives 3, which is out of range, so the wizard stays where it is.
    int target = r == 0 ? m_nActive + 1 : IndexOfTemplate(UINT(r));
    if (target < 0 || target >= GetPageCount())
        return;
    SetActivePage(target);
}

void CPropertySheet::OnWizFinish() {
    if (!IsWizard() || !(m_dwWizButtons & PSWIZB_FINISH))
        return;
    CPropertyPage* page = GetActivePage();
    // Validation comes before OnWizardFinish, so the page finishes with its data already stored.
    // OnOK of the pages is not called on this path.
    if (page && !page->OnKillActive())
        return;
    if (page && !page->OnWizardFinish())
        return;
    EndDialog(ID_WIZFINISH);
}
