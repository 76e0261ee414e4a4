/*
 * Runs dialogs built from resource layouts and moves values between their controls and member
 * variables. Creating a dialog loads the layout, attaches the widget and then runs OnInitDialog,
 * which fills the controls through UpdateData(FALSE). OK and Cancel travel as WM_COMMAND to OnOK
 * and OnCancel, and both finish in EndDialog. UpdateData runs DoDataExchange, where DDX functions
 * copy a control's value and DDV functions check it; a bad value shows a message and throws out of
 * the exchange. The control prepared last is shared state, so a check belongs directly after the
 * copy it tests.
 */
#include "platform/framework/dialog.h"

#include "platform/core/cform.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wndbridge.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

namespace {

class DialogWidget : public zvfw::Bridge<QDialog> {
public:
    DialogWidget(CWnd* owner, QWidget* parent) : Bridge(owner, parent) {}
    // Escape and the close box are the Cancel command.
    void reject() override {
        if (m_owner)
            m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        else
            QDialog::reject();
    }
    // Routed like Cancel, so that OnOK can validate first and leave the dialog open.
    void accept() override {
        if (m_owner)
            m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        else
            QDialog::accept();
    }
    // Ends the exec loop by calling QDialog::done directly; going through accept or reject would
    // send the command again and come back to EndDialog.
    void ReallyDone(int r) { QDialog::done(r); }
};

void Message(UINT id, const CString& a1 = CString(), const CString& a2 = CString()) {
    CString text;
    if (a2.IsEmpty())
        AfxFormatString1(text, id, a1);
    else
        AfxFormatString2(text, id, a1, a2);
    AfxMessageBox(text, MB_ICONEXCLAMATION, id);
}

} // namespace

// --- CDataExchange ------------------------------------------------------------------------------

QWidget* CDataExchange::PrepareCtrl(int id) {
    // Recorded even when no control has this id. Exchanges other than DDX_Control skip a missing
    // control, so the member keeps its value.
    m_idLastControl = id;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItemWidget(id) : nullptr;
}

// Leaves DoDataExchange at once: controls after this one are not exchanged, while members already
// set keep their new values. The focus moves only when saving.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_pDlgWnd)
        if (QWidget* w = m_pDlgWnd->GetDlgItemWidget(m_idLastControl)) {
            w->setFocus(Qt::OtherFocusReason);
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->selectAll();
        }
    throw CDataExchangeFailure{};
}

namespace {

CString TextOf(QWidget* w) {
    CWnd* c = CWnd::FromWidgetWrap(w);
    return c ? c->GetWindowText() : CString();
}

void SetTextOf(QWidget* w, const CString& s) {
    if (CWnd* c = CWnd::FromWidgetWrap(w))
        c->SetWindowText(s);
}

// Reads a whole number: optional blanks and sign, digits, optional blanks.
bool ParseInteger(const CString& text, bool allowSign, long long& out) {
    CString t(text);
    t.Trim();
    if (t.IsEmpty())
        return false;
    const char* s = t.c_str();
    // strtoll would accept a minus sign, so it is refused here for unsigned fields; a plus sign
    // passes.
    if (!allowSign && *s == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s, &end, 10);
    // errno catches overflow and *end catches trailing text: "12" passes, while "12a" stops at the
    // letter and fails.
    return errno == 0 && end && *end == '\0' && end != s;
}

template <class T>
void ExchangeInt(CDataExchange* dx, int id, T& value, T lo, T hi, bool isSigned, UINT msg) {
    QWidget* w = dx->PrepareEditCtrl(id);
    if (!w)
        return;
    if (dx->m_bSaveAndValidate) {
        long long v = 0;
        // The range is tested on the long long, before narrowing: for UINT, 4294967295 passes and
        // 4294967296 is refused instead of wrapping to 0.
        if (!ParseInteger(TextOf(w), isSigned, v) || v < (long long)lo || v > (long long)hi) {
            // Shown before Fail, because Fail does not return.
            Message(msg);
            dx->Fail();
        }
        value = T(v);
    } else {
        CString s;
        if (isSigned)
            s.Format("%lld", (long long)value);
        else
            s.Format("%llu", (unsigned long long)value);
        SetTextOf(w, s);
    }
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    QWidget* w = dx->PrepareEditCtrl(id);
    if (!w)
        return;
    if (dx->m_bSaveAndValidate)
        value = TextOf(w);
    else
        SetTextOf(w, value);
}

void DDX_Text(CDataExchange* dx, int id, int& v) {
    ExchangeInt<int>(dx, id, v, INT32_MIN, INT32_MAX, true, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* dx, int id, long& v) {
    // The bounds are the 32-bit ones even where long is wider, so a larger number typed in is
    // refused.
    ExchangeInt<long>(dx, id, v, INT32_MIN, INT32_MAX, true, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* dx, int id, UINT& v) {
    ExchangeInt<UINT>(dx, id, v, 0, UINT32_MAX, false, AFX_IDP_PARSE_UINT);
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
    QWidget* w = dx->PrepareEditCtrl(id);
    if (!w)
        return;
    if (dx->m_bSaveAndValidate) {
        CString t = TextOf(w);
        t.Trim();
        char* end = nullptr;
        double d = t.IsEmpty() ? 0 : StrToDoubleC(t.c_str(), &end);
        // An empty field is an error and is not read as 0; trailing text, infinities and NaN are
        // refused too.
        if (t.IsEmpty() || !end || *end != '\0' || !std::isfinite(d)) {
            Message(AFX_IDP_PARSE_REAL);
            dx->Fail();
        }
        value = d;
    } else {
        CString s;
        // Fifteen significant digits show 0.1 as "0.1" without binary rounding digits. The cost is
        // that 1.0/3 is read back as 0.333333333333333, not as the exact value loaded.
        s.Format("%.*g", 15, value);
        SetTextOf(w, s);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    auto* b = qobject_cast<QAbstractButton*>(dx->PrepareCtrl(id));
    if (!b)
        return;
    auto* c = static_cast<CButton*>(CWnd::FromWidgetWrap(b));
    if (dx->m_bSaveAndValidate)
        value = c->GetCheck();
    else
        c->SetCheck(value);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    auto* first = qobject_cast<QRadioButton*>(dx->PrepareCtrl(id));
    if (!first || !first->parentWidget())
        return;
    std::vector<QRadioButton*> group;
    bool in = false;
    // Walks the siblings in child order and counts from the first button. For A, B, C, D, where D
    // has the "group" property, starting at A collects A, B and C, so a checked C gives 2.
    for (QObject* o : first->parentWidget()->children()) {
        auto* r = qobject_cast<QRadioButton*>(o);
        if (!r)
            continue;
        if (r == first)
            in = true;
        else if (in && r->property("group").toBool())
            break;
        if (in)
            group.push_back(r);
    }
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                value = int(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i) {
            // Qt does not let the checked button of an exclusive group be unchecked by itself, so
            // exclusivity is lifted for a moment. Without this a value of -1 could not clear the
            // group.
            group[i]->setAutoExclusive(false);
            group[i]->setChecked(int(i) == value);
            group[i]->setAutoExclusive(true);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    auto* c = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
    if (!c)
        return;
    auto* w = static_cast<CComboBox*>(CWnd::FromWidgetWrap(c));
    if (dx->m_bSaveAndValidate)
        index = w->GetCurSel();
    else
        w->SetCurSel(index);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
    auto* c = qobject_cast<QComboBox*>(dx->PrepareCtrl(id));
    if (!c)
        return;
    auto* w = static_cast<CComboBox*>(CWnd::FromWidgetWrap(c));
    if (dx->m_bSaveAndValidate) {
        value = FromQString(c->currentText());
    } else if (c->isEditable()) {
        c->setEditText(ToQString(value));
    } else {
        w->SelectString(-1, value);
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    auto* l = qobject_cast<QListWidget*>(dx->PrepareCtrl(id));
    if (!l)
        return;
    auto* w = static_cast<CListBox*>(CWnd::FromWidgetWrap(l));
    if (dx->m_bSaveAndValidate)
        index = w->GetCurSel();
    else
        w->SetCurSel(index);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
    auto* l = qobject_cast<QListWidget*>(dx->PrepareCtrl(id));
    if (!l)
        return;
    auto* w = static_cast<CListBox*>(CWnd::FromWidgetWrap(l));
    if (dx->m_bSaveAndValidate) {
        int i = w->GetCurSel();
        // Emptied first, so that no selection yields an empty string instead of the old value.
        value.Empty();
        if (i >= 0)
            w->GetText(i, value);
    } else {
        // No match gives LB_ERR, which is -1, and SetCurSel then clears the selection.
        w->SetCurSel(w->FindStringExact(-1, value));
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Each UpdateData call comes through here again, so a control that is already bound is left
    // alone.
    if (control.GetWidget())
        return;
    QWidget* w = dx->PrepareCtrl(id);
    if (!w || !control.SubclassWidget(w))
        dx->Fail();
}

namespace {
// Both limits are allowed values: with 1 to 10, 10 passes and 11 brings up the message with both
// limits formatted by fmt. Loading is not checked, so an out-of-range member still reaches its
// control.
template <class T> void Range(CDataExchange* dx, T v, T lo, T hi, const char* fmt, UINT msg) {
    if (!dx->m_bSaveAndValidate || (v >= lo && v <= hi))
        return;
    CString a, b;
    CNumberLocaleScope c;
    a.Format(fmt, lo);
    b.Format(fmt, hi);
    Message(msg, a, b);
    dx->Fail();
}
} // namespace

void DDV_MinMaxInt(CDataExchange* dx, int v, int lo, int hi) {
    Range(dx, v, lo, hi, "%d", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT v, UINT lo, UINT hi) {
    Range(dx, v, lo, hi, "%u", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxLong(CDataExchange* dx, long v, long lo, long hi) {
    Range(dx, v, lo, hi, "%ld", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxDWord(CDataExchange* dx, DWORD v, DWORD lo, DWORD hi) {
    Range(dx, v, lo, hi, "%u", AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxDouble(CDataExchange* dx, double v, double lo, double hi) {
    Range(dx, v, lo, hi, "%g", AFX_IDP_PARSE_REAL_RANGE);
}

void DDV_MaxChars(CDataExchange* dx, const CString& v, int n) {
    // Works on the control of the last PrepareCtrl call, so it must follow the DDX call for the
    // same field.
    if (!dx->m_bSaveAndValidate) {
        // Loading limits the control instead.
        if (auto* e =
                qobject_cast<QLineEdit*>(dx->m_pDlgWnd->GetDlgItemWidget(dx->m_idLastControl)))
            e->setMaxLength(n);
        return;
    }
    if (v.GetLength() <= n)
        return;
    CString a;
    a.Format("%d", n);
    Message(AFX_IDP_PARSE_STRING_SIZE, a);
    dx->Fail();
}

// --- CDialog
// --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT id, CWnd* parent) : m_nIDTemplate(id), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    if (m_pWidget)
        DestroyWindow();
}

QDialog* CDialog::GetDialogWidget() const {
    return qobject_cast<QDialog*>(m_pWidget);
}

BOOL CDialog::CreateDialogWidget(QWidget* parentWidget, bool asChild) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!lib || !lib->HasDialog(m_nIDTemplate))
        return FALSE;
    auto* dlg = new DialogWidget(this, parentWidget);
    if (asChild)
        dlg->setWindowFlags(Qt::Widget);
    QWidget* form = lib->LoadDialog(m_nIDTemplate, dlg);
    if (!form) {
        delete dlg;
        return FALSE;
    }
    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(form);
    dlg->setWindowTitle(form->windowTitle());
    if (!form->windowIcon().isNull())
        dlg->setWindowIcon(form->windowIcon());
    AttachOwnedWidget(dlg);
    SetDlgCtrlID(int(m_nIDTemplate));
    zvfw::ConnectControlNotifications(this, dlg);
    return TRUE;
}

BOOL CDialog::InitDialogNow() {
    // The result is dropped, so returning FALSE from OnInitDialog has no effect on the focus or on
    // creation.
    BOOL focusDefault = OnInitDialog();
    (void)focusDefault;
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    QWidget* pw = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    if (!CreateDialogWidget(pw, false))
        return -1;
    m_bModal = true;
    m_nModalResult = -1;
    InitDialogNow();
    QDialog* dlg = GetDialogWidget();
    if (!dlg)
        return m_nModalResult; // ended during initialisation
    int r = m_nModalResult;
    // -1 means not ended yet. If OnInitDialog already called EndDialog, exec must be skipped:
    // done() ran before the loop existed and would not stop it.
    if (r == -1) {
        dlg->setModal(true);
        dlg->exec();
        r = m_nModalResult;
    }
    m_bModal = false;
    if (m_pWidget)
        DestroyWindow();
    // A loop that stopped without EndDialog leaves -1 and is reported as Cancel.
    return r == -1 ? IDCANCEL : r;
}

BOOL CDialog::Create(UINT id, CWnd* parent) {
    if (id)
        m_nIDTemplate = id;
    m_pParentWnd = parent;
    QWidget* pw = parent && parent->GetWidget() ? parent->GetWidget()->window() : nullptr;
    if (!CreateDialogWidget(pw, false))
        return FALSE;
    m_bModal = false;
    InitDialogNow();
    // OnInitDialog may have destroyed the window.
    if (m_pWidget)
        m_pWidget->show();
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return; // the dialog stays open
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// The result is stored first, because DoModal reads it once done() has ended the loop. A modeless
// dialog is only hidden and keeps its widget until DestroyWindow.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (auto* d = dynamic_cast<DialogWidget*>(m_pWidget)) {
        if (m_bModal)
            d->ReallyDone(result);
        else
            d->hide();
    }
}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
    if (ctl && ctl->GetWidget())
        ctl->GetWidget()->setFocus(Qt::TabFocusReason);
}
