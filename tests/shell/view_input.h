// Mouse input to a label view as the window system delivers it, and the
// conversions between label units and the view's client pixels.
#pragma once

#include "shell/zvview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>

// Plays mouse gestures into a label view by sending Qt events straight to the viewport of its
// scroll area. Click, DoubleClick and Drag are sequences of Mouse calls, with positions in
// viewport pixels. A test that thinks in label units converts them with ToClient first, and
// ToLabel goes the other way.
inline QWidget* Viewport(CZvView* view) {
    return qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
}

inline void Mouse(CZvView* view, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = Viewport(view);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
    // sendEvent delivers before it returns, so the event can live on the stack and a test can
    // check the result at once.
    QApplication::sendEvent(w, &e);
}

inline void Click(CZvView* view, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    // On a release the left button is the one that changed, but it is no longer among those held.
    Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

inline void DoubleClick(CZvView* view, QPoint at) {
    Click(view, at);
    Mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A left-button drag from a to b through a few moves.
inline void Drag(CZvView* view, QPoint a, QPoint b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(view, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
    // From (0,0) to (100,40) the moves go to (25,10), (50,20), (75,30) and (100,40), so the last
    // one already reaches b before the release.
    for (int i = 1; i <= 4; ++i)
        Mouse(view, QEvent::MouseMove, a + (b - a) * i / 4, Qt::NoButton, Qt::LeftButton, mods);
    Mouse(view, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
}

inline QPoint ToClient(CZvView* view, POINT label) {
    view->LabelToClient(label);
    return QPoint(label.x, label.y);
}

inline CPoint ToLabel(CZvView* view, QPoint client) {
    CPoint p(client.x(), client.y());
    view->ClientToLabel(p);
    return p;
}
