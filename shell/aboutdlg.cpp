/*
 * Fills the about box and lets the same dialog serve as the splash window; m_bSplash has to be set
 * before OnInitDialog runs, because the cutting and the window flags are settled there. PreQtEvent
 * then looks at the events of the dialog's own widget: a press on the link goes to OpenLink,
 * another press moves the window, and a paint draws the border lines.
 */
#include "shell/aboutdlg.h"

#include "platform/framework/textconv.h"
#include "platform/gdi/syscolors.h"
#include "shell/mainfrm.h"
#include "shell/profile.h"
#include "zv_version.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWindow>

namespace {
// A COLORREF holds red in its lowest byte and QColor's number form holds blue there, so the
// channels are taken out one by one: RGB(255, 0, 0) is 0x0000FF and would turn blue if passed as
// it is.
QColor Qc(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

void CAboutDlg::OpenLink(const CString& text) {
    if (!text.IsEmpty())
        QDesktopServices::openUrl(QUrl(zvfw::ToQString(text)));
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    QWidget* dlg = GetWidget();
    if (m_bSplash && dlg) {
        // The splash shows everything above the OK button.
        if (QWidget* ok = GetDlgItemWidget(IDOK)) {
            // The layout has to settle before the button's top is read. With OK at 180 the window
            // becomes 180 high; the lower bound of 1 keeps the height positive.
            dlg->adjustSize();
            int top = ok->mapTo(dlg, QPoint(0, 0)).y();
            ok->hide();
            dlg->setFixedHeight(std::max(1, top));
        }
        dlg->setWindowFlag(Qt::FramelessWindowHint, true);
        dlg->setWindowFlag(Qt::SplashScreen, true);
    }
    SetDlgItemText(IDC_ABOUT_COMPANY, GetProfileStringEx("Settings", "CompanyName", ""));
    SetDlgItemText(IDC_ABOUT_USER, GetProfileStringEx("Settings", "UserName", ""));
    CString version = GetProfileStringEx("Settings", "ProductVersion", "");
    // Without an installed version, the one the program was built as.
    if (version.IsEmpty())
        version = CString("Version ") + ZV_PRODUCT_VERSION;
    if (GetDlgItemWidget(IDC_ABOUT_VERSION))
        SetDlgItemText(IDC_ABOUT_VERSION, version);
    if (QWidget* link = GetDlgItemWidget(IDC_ABOUT_LINK))
        link->setCursor(Qt::PointingHandCursor);
    return TRUE;
}

bool CAboutDlg::PreQtEvent(QWidget* widget, QEvent* e) {
    if (widget == m_pWidget) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            QWidget* link = GetDlgItemWidget(IDC_ABOUT_LINK);
            QPoint p = me->position().toPoint();
            // The link's geometry is given in its parent's coordinates, so the point is mapped
            // from the dialog to that parent before the test.
            if (link && link->geometry().contains(link->parentWidget()->mapFrom(widget, p))) {
                CString address;
                address.LoadString(IDS_WEB_ADDRESS);
                OpenLink(address);
                return true;
            }
            // Anywhere else the window is dragged as if by its caption.
            if (QWindow* w = widget->windowHandle())
                w->startSystemMove();
            return true;
        }
        if (e->type() == QEvent::Paint) {
            QPainter p(widget);
            // On a 300 x 200 dialog the lines run between the corners 1,1 and 297,197.
            QRect r = widget->rect().adjusted(1, 1, -2, -2);
            p.setPen(Qc(GetSysColor(COLOR_BTNSHADOW)));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(Qc(GetSysColor(COLOR_BTNFACE)));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(Qc(GetSysColor(COLOR_WINDOWFRAME)));
            p.drawRect(r.adjusted(1, 1, -1, -1));
            return false;
        }
    }
    return CDialog::PreQtEvent(widget, e);
}
