/*
 * Connects label objects to the user interface: a request for properties goes on to the property
 * sheet, attribute reports go to a replaceable dock function, and system colours come from the Qt
 * palette. InstallObjectShellHost makes the host known to the objects, and RemoveObjectShellHost
 * takes back both the host and the dock function.
 */
#include "shell/propsheet/shell_host.h"

#include "document/objects/obj_seams.h"
#include "platform/core/services.h"
#include "platform/framework/afxres.h"
#include "shell/propsheet/objproperty.h"

#include <QApplication>
#include <QPalette>

namespace {
constexpr UINT kPanelColorMessage = WM_USER + 125;

PropertyDockSink& Sink() {
    static PropertyDockSink sink;
    return sink;
}

COLORREF FromQColor(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

class ShellHost : public IObjShellHost {
public:
    BOOL RunObjectProperties(CZvObj* object, const CString& caption, UINT pageMask) override {
        return RunObjectPropertySheet(object, caption, pageMask);
    }
    void PostPanelColor(int which, COLORREF color) override {
        SendToPropertyDock(kPanelColorMessage, WPARAM(which), LPARAM(color));
    }
    void PostToPropertyDock(UINT message, WPARAM wParam, LPARAM lParam) override {
        SendToPropertyDock(message, wParam, lParam);
    }
    COLORREF GetSysWindowColor() const override {
        return FromQColor(QApplication::palette().color(QPalette::Base));
    }
    COLORREF GetSysWindowTextColor() const override {
        return FromQColor(QApplication::palette().color(QPalette::Text));
    }
};

ShellHost& Host() {
    return zv::CurrentServices().Own<ShellHost>();
}
} // namespace

void SetPropertyDockSink(PropertyDockSink sink) {
    Sink() = std::move(sink);
}

void SendToPropertyDock(UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty function must not be called, so a report sent before a dock is set, or after it was
    // removed, ends here.
    if (Sink())
        Sink()(message, wParam, lParam);
}

void InstallObjectShellHost() {
    SetObjShellHost(&Host());
}

void RemoveObjectShellHost() {
    // A host that someone else has installed in the meantime stays in place.
    if (GetObjShellHost() == &Host())
        SetObjShellHost(nullptr);
    SetPropertyDockSink(nullptr);
}
