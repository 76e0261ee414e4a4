// The catalogue of installed outline fonts, built from fontconfig: families with
// their localized names, styles, character sets and files. Stands in for the
// system font table that font enumeration and font matching read.
#pragma once

#include "platform/core/cstring.h"
#include "platform/gdi/fonts/fontdefs.h"

#include <string>
#include <vector>

namespace zvfont {

struct FaceStyle {
    std::string file;      // font file path
    int index = 0;         // face index inside a collection
    std::string styleName; // e.g. "Regular", "Bold Italic" (UTF-8)
    std::string fullName;  // e.g. "DejaVu Sans Bold" (UTF-8)
    int weight = FW_NORMAL;
    bool italic = false;
    int width = 100;  // fontconfig's width: 100 normal, 87 semi-condensed, 75 condensed
    bool cff = false; // cubic (PostScript) outlines
};

struct FontFamily {
    // Family names as the system shows them, in CP932; `names[0]` is the name
    // used for enumeration (the Japanese name when the family has one, since
    // the system's code page is Japanese).
    std::vector<CString> names;
    std::vector<BYTE> charsets; // primary first
    bool fixedPitch = false;
    BYTE family = FF_DONTCARE;
    std::vector<FaceStyle> styles;
};

class FontCatalog {
public:
    // The process-wide catalogue. Rebuilt after AddFontResource/RemoveFontResource.
    static FontCatalog& Instance();

    const std::vector<FontFamily>& Families();
    // The family one of whose names equals `face` (case-insensitive), or null.
    const FontFamily* FindFamily(const char* face);
    // The family that stands in for a face that is not installed: fontconfig's
    // substitution for the name, else the first family able to show `charset`.
    const FontFamily& Substitute(const char* face, BYTE charset);
    // The style of `family` nearest to the requested weight and italic state.
    static const FaceStyle& NearestStyle(const FontFamily& family, int weight, bool italic);

    // Adds or removes a font file for this process only. Returns the number of
    // faces added (0 on failure) / whether the file was known.
    int AddFontFile(const std::string& path);
    bool RemoveFontFile(const std::string& path);

    void Invalidate() { m_built = false; }

private:
    void Build();
    std::vector<FontFamily> m_families;
    std::vector<std::string> m_privateFiles;
    bool m_built = false;
};

// CP932 <-> UTF-8 for names; unconvertible characters become '?'.
CString Utf8ToCodePage(const std::string& utf8);
std::string CodePageToUtf8(const char* cp);
// A character of the code page (a byte, or lead byte * 256 + trail byte) as a
// Unicode code point; 0 when it has none.
char32_t CodePageCharToUnicode(UINT ch);

} // namespace zvfont
