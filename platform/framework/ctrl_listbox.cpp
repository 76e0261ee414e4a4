// List boxes behind CListBox.

#include "platform/framework/textconv.h"
#include "platform/framework/wnd.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

IMPLEMENT_DYNAMIC(CListBox, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

// Sets l to null when the window has no widget or one of another kind; each method tests it before
// use.
#define ZV_LIST auto* l = qobject_cast<QListWidget*>(m_pWidget)
int CListBox::AddString(LPCTSTR t) {
    ZV_LIST;
    if (!l)
        return LB_ERR;
    // Holds back the widget's signals, so a change made by code does not reach connected slots the
    // way a user's choice would.
    QSignalBlocker block(l);
    l->addItem(ToQString(t));
    return l->count() - 1;
}
int CListBox::InsertString(int i, LPCTSTR t) {
    ZV_LIST;
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    // With 3 items, -1 and 9 both give 3, which appends, while 1 inserts before the second item.
    int at = i < 0 ? l->count() : std::min(i, l->count());
    l->insertItem(at, ToQString(t));
    return at;
}
int CListBox::DeleteString(UINT i) {
    ZV_LIST;
    if (!l || int(i) >= l->count())
        return LB_ERR;
    QSignalBlocker block(l);
    // takeItem hands over ownership, so the item has to be deleted here.
    delete l->takeItem(int(i));
    return l->count();
}
void CListBox::ResetContent() {
    ZV_LIST;
    if (!l)
        return;
    QSignalBlocker block(l);
    l->clear();
}
int CListBox::GetCount() const {
    ZV_LIST;
    return l ? l->count() : LB_ERR;
}
int CListBox::GetCurSel() const {
    ZV_LIST;
    return l ? l->currentRow() : LB_ERR;
}
int CListBox::SetCurSel(int i) {
    ZV_LIST;
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    if (i < 0 || i >= l->count()) {
        l->setCurrentRow(-1);
        return LB_ERR;
    }
    l->setCurrentRow(i);
    return i;
}
int CListBox::GetText(int i, CString& t) const {
    ZV_LIST;
    if (!l || i < 0 || i >= l->count())
        return LB_ERR;
    t = FromQString(l->item(i)->text());
    return t.GetLength();
}
int CListBox::FindStringExact(int after, LPCTSTR text) const {
    ZV_LIST;
    if (!l)
        return LB_ERR;
    int n = l->count();
    for (int k = 1; k <= n; ++k) {
        // Starts behind the given item and wraps round, testing that item last: with n = 4 and
        // after = 2 the order is 3, 0, 1, 2. A negative value starts at 0.
        int i = after < 0 ? k - 1 : (after + k) % n;
        if (FromQString(l->item(i)->text()).CompareNoCase(text) == 0)
            return i;
    }
    return LB_ERR;
}
int CListBox::SetItemData(int i, DWORD_PTR d) {
    ZV_LIST;
    if (!l || i < 0 || i >= l->count())
        return LB_ERR;
    l->item(i)->setData(Qt::UserRole, QVariant::fromValue(quintptr(d)));
    return 0;
}
DWORD_PTR CListBox::GetItemData(int i) const {
    ZV_LIST;
    // The error value shares its type with the data, so stored data equal to it cannot be told
    // from a failure.
    if (!l || i < 0 || i >= l->count())
        return DWORD_PTR(LB_ERR);
    return DWORD_PTR(l->item(i)->data(Qt::UserRole).value<quintptr>());
}
#undef ZV_LIST
