// The face montage's record (layout format, style, the 13 part rectangles in the
// 400 x 400 design square, the part numbers and the four effects), the fixed part
// table over the four face fonts, and what the defaults holder and the dialogs
// need of them: the profile keys, the archive record, the older 140-byte record,
// the default rectangles of each layout format and the size commands.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <array>
#include <cstdint>

class CArchive;

constexpr int kMontageParts = 13;
constexpr int kMontageFormats = 6;
constexpr int kMontageEffects = 4;
constexpr int kMontageSquare = 400; // side of the design square

// Flag bits of the part table.
enum : UINT {
    MONTAGE_FILL = 0x01,       // a fill character is drawn first in the background colour
    MONTAGE_OWN_COLOR = 0x02,  // the part keeps the context's text colour
    MONTAGE_RESIZABLE = 0x04,  // the size commands apply
    MONTAGE_CENTRE_FIX = 0x08, // horizontal centring correction
    MONTAGE_FIXED = 0x20,      // cannot be dragged
    MONTAGE_VERTICAL = 0x40,   // dragged vertically only
};

struct MontagePartInfo {
    UINT nameId; // the part's name (user-interface string)
    int font;    // n of "VT Face J%d"
    int first;   // character of part number 1
    int lowest;  // the default (lowest) part number
    int count;   // the highest part number
    int partner; // the paired part, -1 for none
    UINT flags;
};

// The part table, indexed by part 0 to 12.
const MontagePartInfo& MontagePart(int part);
inline bool IsMontagePart(int part) {
    return part >= 0 && part < kMontageParts;
}
// The order parts are drawn in (later parts cover earlier ones).
extern const int kMontageDrawOrder[kMontageParts];

// The choice grids' layout and attribute filters of a part.
struct MontagePartFilter {
    int columns;
    int rows;
    int filters;     // 0 to 2
    UINT firstLabel; // the first filter's string (the second is the next)
};
const MontagePartFilter& MontageFilter(int part);
// The attribute of a part number for filter 0 or 1 (bits 4i to 4i + 3 of the
// number's attribute byte); -1 for a number outside 1 .. count.
int MontageAttribute(int part, int number, int filter);

struct MontageData {
    WORD reserved = 0;
    int format = 0;
    int style = 0;
    std::array<CRect, kMontageParts> rects{};
    std::array<int, kMontageParts> parts{};
    std::array<int, kMontageEffects> effects{};

    bool operator==(const MontageData&) const = default;

    // The profile section "Objects\Montage".
    void LoadSettings();
    void SaveSettings() const;
    // The archive record (also the defaults holder's record).
    void Serialize(CArchive& ar);
    // The older 140-byte record of a file of the version.
    void ImportOld(const BYTE* record, UINT version);

    // Every rectangle to the defaults of the format.
    void SetDefaultRects();
    // Every part number to its default (part 0 to 1, the others to 0), effects to 0.
    void ResetParts();

    static CRect DefaultRect(int format, int part);
    // The format as the default rectangles index it (0 to 5).
    static int ValidFormat(int format) {
        return format >= 0 && format < kMontageFormats ? format : 0;
    }
    // The character of a part number; 0 when the part is hidden (number 0 or
    // less) or the number lies beyond the part's characters.
    static UINT PartChar(int part, int number);

    // The size command (ID_MONTAGE_SIZE_DEFAULT .. ID_MONTAGE_SIZE_TALLER) whose size the part's
    // rectangle has now, against its default.
    UINT GetSizeCommand(int part) const;
    // Resizes the part from its default rectangle, centred where it is now.
    void ApplySizeCommand(int part, UINT command);
};

// Reads up to count integers of a comma list; the missing ones become 0.
void ParseMontageList(const CString& text, int* out, int count);
