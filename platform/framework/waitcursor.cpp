// The wait cursor shown while a long command runs.

#include "platform/framework/wnd.h"

#include <QApplication>
#include <QCursor>

CWaitCursor::CWaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
CWaitCursor::~CWaitCursor() {
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
void CWaitCursor::Restore() {
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
