#include "database/window/dblistfont.h"

#include "platform/framework/textconv.h"
#include "platform/gdi/gdiobj.h"

#include <QFont>

#include <algorithm>
#include <cstdlib>

namespace {
LOGFONT& ListFont() {
    static LOGFONT font = [] {
        LOGFONT lf;
        HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
        if (!stock)
            stock = GetStockObject(SYSTEM_FONT);
        GetObject(stock, sizeof lf, &lf);
        // Records hold Japanese text: the face is chosen (or stood in for)
        // for the program's double-byte character set, as a label's text is,
        // so that the list draws every character the cell editor shows.
        lf.lfCharSet = SHIFTJIS_CHARSET;
        return lf;
    }();
    return font;
}
} // namespace

const LOGFONT& DBGetListFont() {
    return ListFont();
}

void DBSetListFont(const LOGFONT& font) {
    ListFont() = font;
}

QFont DBListQFont() {
    const LOGFONT& lf = ListFont();
    QFont font(zvfw::ToQString(CString(lf.lfFaceName)));
    if (lf.lfHeight != 0)
        font.setPixelSize(int(std::labs(lf.lfHeight)));
    if (lf.lfWeight > 0)
        font.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight) / 10, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    return font;
}
