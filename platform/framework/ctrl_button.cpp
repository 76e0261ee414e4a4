// Push buttons, check boxes and radio buttons behind CButton.

#include "platform/framework/wnd.h"

#include <QAbstractButton>
#include <QCheckBox>

// Reads and sets the check state through QAbstractButton, so the same two methods serve every
// button kind, with a third state for QCheckBox alone.
IMPLEMENT_DYNAMIC(CButton, CWnd)

int CButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(m_pWidget);
    if (!b)
        return 0;
    // Comes first because a partially checked box also answers true to isChecked.
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && cb->checkState() == Qt::PartiallyChecked)
        return BST_INDETERMINATE;
    return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int n) {
    auto* b = qobject_cast<QAbstractButton*>(m_pWidget);
    if (!b)
        return;
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && n == BST_INDETERMINATE) {
        cb->setTristate(true);
        cb->setCheckState(Qt::PartiallyChecked);
        return;
    }
    // On buttons other than check boxes BST_INDETERMINATE is nonzero and so means checked.
    b->setChecked(n != 0);
}
