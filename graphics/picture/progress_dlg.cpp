/*
 * Shows progress in a modeless window: CreateModeless builds it, OnInitDialog centres it over its
 * owner, and SetPos and SetText then update the controls.
 */
#include "graphics/picture/progress_dlg.h"

#include <QProgressBar>
#include <QWidget>

CProgressDlg::CProgressDlg(CWnd* parent) : CDialog(IDD_ZV_PROGRESS, parent) {}

BOOL CProgressDlg::CreateModeless() {
    return Create(IDD_ZV_PROGRESS, m_pParentWnd);
}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Centred over the owner, size unchanged.
    QWidget* self = GetWidget();
    QWidget* owner = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
    if (self && owner) {
        self->adjustSize(); // the template's layout decides the size before it is placed
        // QRect's right() is left + width - 1, hence the + 1: an owner from 100 to 899 and a
        // dialog 300 wide give (1000 - 300) / 2 = 350.
        const QRect p = owner->frameGeometry();
        const QSize s = self->frameGeometry().size();
        self->move((p.left() + p.right() + 1 - s.width()) / 2,
                   (p.top() + p.bottom() + 1 - s.height()) / 2);
    }
    return TRUE;
}

void CProgressDlg::SetPos(int percent) {
    m_pos = percent;
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_ZV_PROGRESS_BAR))) {
        bar->setRange(0, 100);
        bar->setValue(percent);
    }
    // repaint() draws at once, where update() would wait for the event loop, which a busy caller
    // doesn't return to.
    if (GetWidget())
        GetWidget()->repaint();
}

void CProgressDlg::SetText(LPCTSTR line1, LPCTSTR line2) {
    if (GetDlgItem(IDC_ZV_PROGRESS_LINE1))
        SetDlgItemText(IDC_ZV_PROGRESS_LINE1, line1);
    if (GetDlgItem(IDC_ZV_PROGRESS_LINE2))
        SetDlgItemText(IDC_ZV_PROGRESS_LINE2, line2);
}
