#include "platform/framework/keystate.h"

#include "platform/framework/afxres.h"

#include <QGuiApplication>

#include <dlfcn.h>

namespace zvfw {

namespace {

KeyLockSource& Source() {
    static KeyLockSource source;
    return source;
}

// The X server's indicator lights: Caps Lock, Num Lock and Scroll Lock are
// the first three of the keyboard extension's standard indicators. libX11
// is already loaded by Qt's X11 platform; it is looked up at run time so
// that the framework does not need it elsewhere.
BOOL X11IndicatorState(unsigned& state) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return FALSE;
    using GetIndicatorState = int (*)(void* display, unsigned device, unsigned* state);
    static const GetIndicatorState get = [] {
        void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return lib ? reinterpret_cast<GetIndicatorState>(::dlsym(lib, "XkbGetIndicatorState"))
                   : nullptr;
    }();
    constexpr unsigned kUseCoreKeyboard = 0x0100;
    return get && get(x11->display(), kUseCoreKeyboard, &state) == 0;
#else
    (void)state;
    return FALSE;
#endif
}

} // namespace

BOOL IsKeyLockOn(UINT vk) {
    if (Source())
        return Source()(vk);
    unsigned bit = vk == VK_CAPITAL ? 1u : vk == VK_NUMLOCK ? 2u : vk == VK_SCROLL ? 4u : 0u;
    unsigned state = 0;
    return bit && X11IndicatorState(state) && (state & bit) != 0;
}

void SetKeyLockSource(KeyLockSource source) {
    Source() = std::move(source);
}

} // namespace zvfw
