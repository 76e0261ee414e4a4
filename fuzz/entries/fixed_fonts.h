// The text entries measure with fixed cells and list no installed faces, so that an
// input reaches the same code on every machine, whatever fonts it has.
#pragma once

#include "text/fontpanel.h"

#include "platform/gdi/font.h"

#include <vector>

inline void UseFixedTextFonts() {
    static const bool ready = [] {
        SetFontService(&FixedCellFontService());
        CFontPanel::SetEnumerators([] { return std::vector<CFontPanel::EnumEntry>{}; },
                                   [](const char*) { return std::vector<CFontPanel::EnumEntry>{}; },
                                   [](const LOGFONT& lf) { return CString(lf.lfFaceName); });
        return true;
    }();
    (void)ready;
}
