// Combo boxes behind CComboBox.

#include "platform/framework/textconv.h"
#include "platform/framework/wnd.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

// Carries out list, selection and item data calls on the QComboBox behind the window, each
// reporting failure or doing nothing when there is none. Calls that change the items or the
// selection block the combo box's signals, so changes made by code do not look like a choice by
// the user.
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

// Declares c in the calling method; it is null when the widget is missing or of another type, so
// each use is followed by a check.
#define ZV_COMBO auto* c = qobject_cast<QComboBox*>(m_pWidget)
int CComboBox::AddString(LPCTSTR t) {
    ZV_COMBO;
    if (!c)
        return CB_ERR;
    QSignalBlocker block(c);
    c->addItem(ToQString(t));
    return c->count() - 1;
}
int CComboBox::InsertString(int i, LPCTSTR t) {
    ZV_COMBO;
    if (!c)
        return CB_ERR;
    QSignalBlocker block(c);
    // A negative index appends, and one past the end is pulled back: with 3 items, 9 inserts at 3.
    int at = i < 0 ? c->count() : std::min(i, c->count());
    c->insertItem(at, ToQString(t));
    return at;
}
int CComboBox::DeleteString(UINT i) {
    ZV_COMBO;
    if (!c || int(i) >= c->count())
        return CB_ERR;
    QSignalBlocker block(c);
    c->removeItem(int(i));
    return c->count();
}
void CComboBox::ResetContent() {
    ZV_COMBO;
    if (!c)
        return;
    QSignalBlocker block(c);
    c->clear();
}
int CComboBox::GetCount() const {
    ZV_COMBO;
    return c ? c->count() : CB_ERR;
}
int CComboBox::GetCurSel() const {
    ZV_COMBO;
    return c ? c->currentIndex() : CB_ERR;
}
int CComboBox::SetCurSel(int i) {
    ZV_COMBO;
    if (!c)
        return CB_ERR;
    QSignalBlocker block(c);
    // An index out of range clears the selection, so SetCurSel(-1) deselects and still returns
    // CB_ERR.
    if (i < 0 || i >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(i);
    return i;
}
int CComboBox::GetLBText(int i, CString& t) const {
    ZV_COMBO;
    if (!c || i < 0 || i >= c->count())
        return CB_ERR;
    t = FromQString(c->itemText(i));
    return t.GetLength();
}
int CComboBox::GetLBTextLen(int i) const {
    CString t;
    return GetLBText(i, t);
}
int CComboBox::FindStringExact(int after, LPCTSTR text) const {
    ZV_COMBO;
    if (!c)
        return CB_ERR;
    int n = c->count();
    for (int k = 1; k <= n; ++k) {
        // The search starts behind after and wraps round, trying that item last: with 4 items and
        // after 2 the order is 3, 0, 1, 2. A negative after starts at 0.
        int i = (after + k + n) % n;
        if (after < 0)
            i = k - 1;
        if (FromQString(c->itemText(i)).CompareNoCase(text) == 0)
            return i;
    }
    return CB_ERR;
}
int CComboBox::SelectString(int after, LPCTSTR prefix) {
    ZV_COMBO;
    if (!c)
        return CB_ERR;
    CString p(prefix);
    int n = c->count();
    for (int k = 1; k <= n; ++k) {
        int i = after < 0 ? k - 1 : (after + k) % n;
        CString item = FromQString(c->itemText(i));
        // Compares only the start of each item, ignoring case, so an empty prefix matches the
        // first item tried.
        if (item.Left(p.GetLength()).CompareNoCase(p) == 0)
            return SetCurSel(i);
    }
    return CB_ERR;
}
int CComboBox::SetItemData(int i, DWORD_PTR d) {
    ZV_COMBO;
    if (!c || i < 0 || i >= c->count())
        return CB_ERR;
    c->setItemData(i, QVariant::fromValue(quintptr(d)));
    return 0;
}
DWORD_PTR CComboBox::GetItemData(int i) const {
    ZV_COMBO;
    if (!c || i < 0 || i >= c->count())
        return DWORD_PTR(CB_ERR);
    // An item without stored data gives 0.
    return DWORD_PTR(c->itemData(i).value<quintptr>());
}
#undef ZV_COMBO
