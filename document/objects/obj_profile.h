// Colours in the editor's settings, as the object defaults holders keep them.
#pragma once

#include "platform/core/editor_services.h"

// Colours as "r,g,b" text: an empty value gives the default; missing numbers
// count as 0 and each number keeps its low 8 bits.
COLORREF ReadObjProfileColor(CEditorServices* profile, LPCTSTR section, LPCTSTR key,
                             COLORREF defaultColor);
void WriteObjProfileColor(CEditorServices* profile, LPCTSTR section, LPCTSTR key, COLORREF color);
