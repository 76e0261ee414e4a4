// Single-line edit controls behind CEdit.

#include "platform/framework/textconv.h"
#include "platform/framework/wnd.h"

#include <QLineEdit>

#include <algorithm>

IMPLEMENT_DYNAMIC(CEdit, CWnd)

using zvfw::FromQString;
using zvfw::ToQString;

// A limit of 0 stands for 32767 characters, which is also QLineEdit's own default.
void CEdit::SetLimitText(UINT n) {
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->setMaxLength(n ? int(n) : 32767);
}
UINT CEdit::GetLimitText() const {
    auto* e = qobject_cast<QLineEdit*>(m_pWidget);
    return e ? UINT(e->maxLength()) : 0;
}
// Takes a start and an end, while Qt wants a start and a length: (2, 5) selects 3 characters from
// position 2. The pair (0, -1) selects everything, and an end before the start gives length 0.
void CEdit::SetSel(int a, int b) {
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) {
        if (a == 0 && b == -1)
            e->selectAll();
        else if (a < 0)
            e->deselect();
        else
            e->setSelection(a, std::max(0, b - a));
    }
}
void CEdit::ReplaceSel(LPCTSTR text) {
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->insert(ToQString(text));
}
void CEdit::SetReadOnly(BOOL ro) {
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->setReadOnly(ro);
}
