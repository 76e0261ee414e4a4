// The fonts of the text entries: the fixed-cell font service (the same glyphs on every
// machine) and a font panel that knows no installed faces, so every face name is kept.
#pragma once

#include "text/fontpanel.h"

#include "platform/gdi/font.h"

#include <vector>

inline void UseFixedFonts() {
    SetFontService(&FixedCellFontService());
    CFontPanel::SetEnumerators([] { return std::vector<CFontPanel::EnumEntry>{}; },
                               [](const char*) { return std::vector<CFontPanel::EnumEntry>{}; },
                               [](const LOGFONT& lf) { return CString(lf.lfFaceName); });
}
