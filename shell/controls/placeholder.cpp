/*
 * Swaps a dialog's placeholder for a real control, building the control first so that a failed
 * `create` leaves the placeholder as it was.
 */
#include "shell/controls/placeholder.h"

#include "platform/framework/wnd.h"

#include <QLayout>
#include <QVariant>
#include <QWidget>

BOOL ReplacePlaceholder(CWnd* dialog, int controlId,
                        const std::function<QWidget*(QWidget* parent)>& create) {
    QWidget* placeholder = dialog ? dialog->GetDlgItemWidget(controlId) : nullptr;
    if (!placeholder || !placeholder->parentWidget())
        return FALSE;
    QWidget* parent = placeholder->parentWidget();
    QWidget* control = create(parent);
    if (!control)
        return FALSE;
    control->setGeometry(placeholder->geometry());
    control->setToolTip(placeholder->toolTip());
    // replaceWidget hands back the old layout item, which the caller must delete.
    if (QLayout* lay = parent->layout())
        delete lay->replaceWidget(placeholder, control);
    // The placeholder lives on until the event loop runs, so its id goes now and two children
    // never share it.
    placeholder->setProperty("ctrlId", QVariant());
    placeholder->hide();
    placeholder->deleteLater();
    control->show();
    return TRUE;
}
