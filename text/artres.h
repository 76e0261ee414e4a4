// The resource ids of the arranged text: its type name, its pages, their controls and the
// pictures of the setup page's buttons, by the names the resource library gives them
// (artres.cpp reads the library's generated names). The buttons of a group stand in
// value order (guide style 0-5, orientation 0-5, spacing 0-2, order 0-1).
#pragma once

#include "platform/core/wintypes.h"

struct ArtResourceIds {
    UINT typeName; // string: the prompt, then the type name after the line break
    UINT inputPage, setupPage, combinedPage;
    UINT text, guideShown, square, fit, preview, guideGroup;
    UINT styles[6], orientations[6], spacings[3], orders[2];
    UINT styleBitmaps[6], orientationBitmaps[6], spacingBitmaps[3], orderBitmaps[2];
};

const ArtResourceIds& ArtIds();
