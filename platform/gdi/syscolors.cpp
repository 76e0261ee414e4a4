/*
 * Answers colour, brush and size queries from the running Qt GUI application where there is one,
 * and from fixed values otherwise. GetSysColor reads the palette afresh on each call and falls
 * back to ClassicColour for indexes it has no palette role for. GetSysColorBrush builds on it and
 * remembers the last brush and colour per index in static arrays under a mutex. GetSystemMetrics
 * takes just the screen size from ScreenPixelSize and holds the rest as constants.
 */
#include "platform/gdi/syscolors.h"

#include "platform/gdi/gdiobj.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <mutex>

namespace {

// Alpha is dropped, since a COLORREF carries only the three colour bytes.
COLORREF FromQ(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

COLORREF ClassicColour(int index) {
    switch (index) {
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
        return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION:
        return RGB(128, 128, 128);
    case COLOR_MENU:
        return RGB(192, 192, 192);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
        return RGB(0, 0, 0);
    case COLOR_MENUTEXT:
        return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
        return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER:
        return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER:
        return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE:
        return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT:
        return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
        return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
        return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(0, 0, 0);
    case COLOR_3DLIGHT:
        return RGB(223, 223, 223);
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    // An unknown index gives 0, the same value as black, so callers cannot tell the two apart.
    default:
        return 0;
    }
}

} // namespace

COLORREF GetSysColor(int index) {
    // The cast is null both with no application object and with a plain QCoreApplication, which
    // has no palette to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ClassicColour(index);
    QPalette p = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW:
        return FromQ(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
        return FromQ(p.color(QPalette::Text));
    case COLOR_HIGHLIGHT:
        return FromQ(p.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return FromQ(p.color(QPalette::HighlightedText));
    case COLOR_BTNFACE:
    case COLOR_MENU:
        return FromQ(p.color(QPalette::Button));
    case COLOR_BTNTEXT:
        return FromQ(p.color(QPalette::ButtonText));
    case COLOR_BTNSHADOW:
        return FromQ(p.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT:
        return FromQ(p.color(QPalette::Light));
    case COLOR_3DDKSHADOW:
        return FromQ(p.color(QPalette::Shadow));
    case COLOR_3DLIGHT:
        return FromQ(p.color(QPalette::Midlight));
    // Greyed text is the Text role of the Disabled group, not a role of its own.
    case COLOR_GRAYTEXT:
        return FromQ(p.color(QPalette::Disabled, QPalette::Text));
    case COLOR_INFOTEXT:
        return FromQ(p.color(QPalette::ToolTipText));
    case COLOR_INFOBK:
        return FromQ(p.color(QPalette::ToolTipBase));
    case COLOR_APPWORKSPACE:
        return FromQ(p.color(QPalette::Mid));
    // Captions, borders, the scroll bar and the desktop have no case above and keep their classic
    // colours even under Qt.
    default:
        return ClassicColour(index);
    }
}

HBRUSH GetSysColorBrush(int index) {
    // One brush per index for the process, never deleted (like stock objects).
    static std::mutex m;
    static HBRUSH brushes[32] = {};
    static COLORREF colours[32] = {};
    // Both arrays have 32 slots, so the range check must come before they are indexed; GetSysColor
    // itself accepts any index.
    if (index < 0 || index >= 32)
        return nullptr;
    std::lock_guard<std::mutex> lock(m);
    COLORREF c = GetSysColor(index);
    // The null test matters for black: colours starts at 0, so the colour test alone would take an
    // unfilled slot as a match and return nullptr. After a palette change the colour differs, and
    // the next call makes a new brush.
    if (!brushes[index] || colours[index] != c) {
        HBRUSH b = CreateSolidBrush(c);
        b->stock = true;
        brushes[index] = b; // an older brush stays valid for holders that kept it
        colours[index] = c;
    }
    return brushes[index];
}

SIZE ScreenPixelSize() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QSize z = s->size();
            // A screen that reports no area counts as no screen, so callers do not get a zero
            // size.
            if (z.width() > 0 && z.height() > 0)
                return SIZE{z.width(), z.height()};
        }
    }
    return SIZE{1920, 1080};
}

int GetSystemMetrics(int index) {
    switch (index) {
    // Both indexes give the whole screen width; nothing is taken off for the second.
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return ScreenPixelSize().cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return ScreenPixelSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    default:
        return 0;
    }
}
