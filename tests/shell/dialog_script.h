// Answers the modal dialogs that a command brings up, in whatever order they
// come: each dialog goes to the first handler whose control id it holds, and
// a dialog no handler knows is cancelled, so an unexpected dialog fails the
// test instead of hanging it. The ids of the dialogs met are kept in order
// (0 for one nobody knew).
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

class DialogScript {
public:
    using Handler = std::function<void(QDialog*)>;
    explicit DialogScript(std::vector<std::pair<int, Handler>> handlers)
        : m_handlers(std::move(handlers)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    const std::vector<int>& Seen() const { return m_seen; }

    static QWidget* Control(QDialog* d, int ctrlId) {
        for (QWidget* c : d->findChildren<QWidget*>())
            if (c->property("ctrlId").toInt() == ctrlId)
                return c;
        return nullptr;
    }
    static void Press(QDialog* d, int ctrlId) {
        if (auto* b = qobject_cast<QPushButton*>(Control(d, ctrlId)))
            b->click();
    }
    // Answers the next dialog that opens over `outer` while a handler of `outer` still
    // runs (a script's own timer does not fire again inside its handler): call it just
    // before pressing the button that opens the dialog.
    static void AnswerNested(QDialog* outer, Handler handler) {
        auto* timer = new QTimer(outer);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, outer, [timer, outer, handler] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d == outer)
                return;
            timer->stop();
            timer->deleteLater();
            handler(d);
        });
        timer->start();
    }

private:
    void Poll() {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d == m_last)
            return;
        m_last = d;
        for (auto& [id, handler] : m_handlers)
            if (Control(d, id)) {
                m_seen.push_back(id);
                handler(d);
                return;
            }
        m_seen.push_back(0);
        d->reject();
    }
    std::vector<std::pair<int, Handler>> m_handlers;
    std::vector<int> m_seen;
    QPointer<QDialog> m_last;
    QTimer m_timer;
};
