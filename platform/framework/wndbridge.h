// The glue between a QWidget subclass and the CWnd that owns it: events reach
// the window's message handling first, and the window learns when Qt deletes
// the widget. Framework-internal.
#pragma once

#include "platform/framework/wnd.h"

#include <QEvent>
#include <QPointer>
#include <utility>

namespace zvfw {

// The virtual-key code of a Qt key (0 for keys without one).
UINT VirtualKey(int qtKey);

class BridgeBase {
public:
    virtual ~BridgeBase() = default;
    virtual void DetachOwner() = 0;
    virtual CWnd* Owner() const = 0;
};

template <class Base> class Bridge : public Base, public BridgeBase {
public:
    template <class... A>
    explicit Bridge(CWnd* owner, A&&... args) : Base(std::forward<A>(args)...), m_owner(owner) {}
    ~Bridge() override {
        if (CWnd* o = m_owner) {
            m_owner = nullptr;
            o->OnWidgetDestroyed();
        }
    }
    void DetachOwner() override { m_owner = nullptr; }
    CWnd* Owner() const override { return m_owner; }

protected:
    bool event(QEvent* e) override {
        if (m_owner && m_owner->PreQtEvent(this, e))
            return true;
        // The base handler may delete this widget (deferred deletion): look only
        // through a guard afterwards.
        QPointer<QObject> alive(this);
        bool r = Base::event(e);
        if (alive && m_owner)
            m_owner->PostQtEvent(this, e);
        return r;
    }

    CWnd* m_owner;
};

// The event that carries a posted window message.
class MessageEvent : public QEvent {
public:
    MessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(Type()), msg(m), wParam(w), lParam(l) {}
    static QEvent::Type Type();
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

} // namespace zvfw
