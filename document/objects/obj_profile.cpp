/*
 * Stores colours in the editor's settings as decimal red, green and blue, and reads them back
 * tolerantly.
 */
#include "document/objects/obj_profile.h"

#include <cstdlib>

COLORREF ReadObjProfileColor(CEditorServices* profile, LPCTSTR section, LPCTSTR key,
                             COLORREF defaultColor) {
    CString text = profile->GetString(section, key);
    if (text.IsEmpty())
        return defaultColor;
    // Up to three numbers separated by commas; a place without a number is 0.
    int values[3] = {0, 0, 0};
    const char* s = text;
    for (int i = 0; i < 3 && *s; ++i) {
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        // Without digits strtol leaves end at s and the 0 stays: "12,,300" gives 12, 0 and 300,
        // whose low byte is 44.
        if (end != s)
            values[i] = int(v);
        s = end;
        // Skips anything left after the number, so stray text cannot shift the later values.
        while (*s && *s != ',')
            ++s;
        if (*s == ',')
            ++s;
    }
    return RGB(BYTE(values[0] & 0xFF), BYTE(values[1] & 0xFF), BYTE(values[2] & 0xFF));
}

void WriteObjProfileColor(CEditorServices* profile, LPCTSTR section, LPCTSTR key, COLORREF color) {
    CString s;
    s.Format("%d,%d,%d", GetRValue(color), GetGValue(color), GetBValue(color));
    profile->WriteString(section, key, s);
}
