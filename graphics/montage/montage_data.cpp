/*
 * Keeps the fixed tables of the 13 face parts and moves a montage record between memory, the
 * profile, the archive and the older binary layout. Part, number and format values index these
 * tables, so the lookups check them before they select an entry. Loading the settings fixes the
 * format first, then takes that layout's default rectangles, then lays the saved rectangles over
 * them. The size commands start from the same default rectangles, so what they give depends on the
 * current format.
 */
#include "graphics/montage/montage_data.h"

#include "platform/core/archive.h"
#include "platform/core/editor_services.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

const char kSection[] = "Objects\\Montage";
// One number for parts 0 to 12, used by LoadSettings when the profile holds no list. A number has
// to stay within its part's count in kParts; 0 hides the part, as it does here for parts 10, 11
// and 12.
const char kDefaultParts[] = "30,79,53,43,27,76,1,1,36,15,0,0,0";

// The row position is the part number, which the records, the draw order and the other tables rely
// on, so rows cannot be moved. Parts that share a font need separate character ranges: in font 2,
// part 3 takes 0x21 to 0x61 and part 11 starts at 0x67. Partners name each other, as rows 4 and 5
// do.
const MontagePartInfo kParts[kMontageParts] = {
    {IDS_MONTAGE_PART_0, 1, 0xBF, 1, 54, -1, 0x29},
    {IDS_MONTAGE_PART_1, 3, 0x80, 0, 109, -1, 0x2A},
    {IDS_MONTAGE_PART_2, 3, 0x21, 0, 86, -1, 0x2A},
    {IDS_MONTAGE_PART_3, 2, 0x21, 0, 65, -1, 0x4E},
    {IDS_MONTAGE_PART_4, 2, 0x80, 0, 96, 5, 0x14},
    {IDS_MONTAGE_PART_5, 4, 0x80, 0, 96, 4, 0x14},
    {IDS_MONTAGE_PART_6, 2, 0xF1, 0, 14, 7, 0x01},
    {IDS_MONTAGE_PART_7, 4, 0xF1, 0, 14, 6, 0x01},
    {IDS_MONTAGE_PART_8, 1, 0x21, 0, 43, -1, 0x44},
    {IDS_MONTAGE_PART_9, 4, 0x21, 0, 72, -1, 0x44},
    {IDS_MONTAGE_PART_10, 1, 0x4C, 0, 32, -1, 0x4A},
    {IDS_MONTAGE_PART_11, 2, 0x67, 0, 20, -1, 0x48},
    {IDS_MONTAGE_PART_12, 4, 0x6D, 0, 11, -1, 0x00},
};

// Partnered parts have equal rows, 4 with 5 and 6 with 7, so both sides of a pair get the same
// grid and labels.
const MontagePartFilter kFilters[kMontageParts] = {
    {5, 2, 2, IDS_MONTAGE_FILTER_0},  {5, 2, 2, IDS_MONTAGE_FILTER_1},
    {5, 4, 2, IDS_MONTAGE_FILTER_2},  {4, 5, 2, IDS_MONTAGE_FILTER_3},
    {4, 5, 2, IDS_MONTAGE_FILTER_4},  {4, 5, 2, IDS_MONTAGE_FILTER_4},
    {5, 3, 1, IDS_MONTAGE_FILTER_6},  {5, 3, 1, IDS_MONTAGE_FILTER_6},
    {5, 4, 2, IDS_MONTAGE_FILTER_8},  {4, 5, 2, IDS_MONTAGE_FILTER_9},
    {5, 4, 1, IDS_MONTAGE_FILTER_10}, {4, 4, 1, IDS_MONTAGE_FILTER_11},
    {5, 4, 1, IDS_MONTAGE_FILTER_12},
};

// The attributes of the face fonts' characters, indexed by the part number
// (entry 0 unused): filter 0 in the low four bits, filter 1 in the high four.
// Written by graphics/montage/fonts/make-face-fonts.py --tables with the fonts.
constexpr signed char kAttr0[] = {0,  0,  0,  0,  16, 16, 16, 32, 32, 32, 1,  1,  1,  17,
                                  17, 17, 33, 33, 33, 2,  2,  2,  18, 18, 18, 34, 34, 34,
                                  3,  3,  3,  19, 19, 19, 35, 35, 35, 4,  4,  4,  20, 20,
                                  20, 36, 36, 36, 5,  5,  5,  21, 21, 21, 37, 37, 37};
constexpr signed char kAttr1[] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 34,
    34, 34, 34, 34, 34, 34, 34, 34, 34, 51, 51, 51, 51, 51, 51, 51, 51, 51, 51, 68, 68, 68,
    68, 68, 68, 68, 68, 68, 68, 69, 69, 69, 69, 69, 69, 69, 69, 69, 69, 38, 38, 38, 38, 38,
    38, 38, 38, 38, 38, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 72, 72, 72, 72, 72, 72, 72,
    72, 72, 72, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 26};
constexpr signed char kAttr2[] = {
    0,  0,  16, 32, 48, 0,  16, 32, 48, 0,  16, 1,  17, 33, 49, 1,  17, 33, 49, 1,  17, 2,
    18, 34, 50, 2,  18, 34, 50, 2,  18, 3,  19, 35, 51, 3,  19, 35, 51, 3,  19, 4,  20, 36,
    52, 4,  20, 36, 52, 4,  20, 5,  21, 37, 53, 5,  21, 37, 53, 5,  21, 6,  22, 38, 54, 6,
    22, 38, 54, 6,  22, 7,  23, 39, 55, 7,  23, 39, 55, 7,  23, 8,  24, 40, 56, 8,  24};
constexpr signed char kAttr3[] = {
    0,  0,  16, 32, 48, 64, 1,  17, 33, 49, 65, 2,  18, 34, 50, 66, 3,  19, 35, 51, 67, 4,
    20, 36, 52, 68, 5,  21, 37, 53, 69, 6,  22, 38, 54, 70, 7,  23, 39, 55, 71, 8,  24, 40,
    56, 72, 9,  25, 41, 57, 73, 10, 26, 42, 58, 74, 11, 27, 43, 59, 75, 12, 28, 44, 60, 76};
constexpr signed char kAttr4[] = {
    0,  0,  0,  0,  16, 16, 16, 32, 32, 32, 48, 48, 48, 1,  1,  1,  17, 17, 17, 33,
    33, 33, 49, 49, 49, 2,  2,  2,  18, 18, 18, 34, 34, 34, 50, 50, 50, 3,  3,  3,
    19, 19, 19, 35, 35, 35, 51, 51, 51, 4,  4,  4,  20, 20, 20, 36, 36, 36, 52, 52,
    52, 5,  5,  5,  21, 21, 21, 37, 37, 37, 53, 53, 53, 6,  6,  6,  22, 22, 22, 38,
    38, 38, 54, 54, 54, 7,  7,  7,  23, 23, 23, 39, 39, 39, 55, 55, 55};
constexpr signed char kAttr5[] = {
    0,  0,  0,  0,  16, 16, 16, 32, 32, 32, 48, 48, 48, 1,  1,  1,  17, 17, 17, 33,
    33, 33, 49, 49, 49, 2,  2,  2,  18, 18, 18, 34, 34, 34, 50, 50, 50, 3,  3,  3,
    19, 19, 19, 35, 35, 35, 51, 51, 51, 4,  4,  4,  20, 20, 20, 36, 36, 36, 52, 52,
    52, 5,  5,  5,  21, 21, 21, 37, 37, 37, 53, 53, 53, 6,  6,  6,  22, 22, 22, 38,
    38, 38, 54, 54, 54, 7,  7,  7,  23, 23, 23, 39, 39, 39, 55, 55, 55};
constexpr signed char kAttr6[] = {0, 0, 1, 2, 3, 4, 5, 6, 16, 17, 18, 19, 20, 21, 22};
constexpr signed char kAttr7[] = {0, 0, 1, 2, 3, 4, 5, 6, 16, 17, 18, 19, 20, 21, 22};
constexpr signed char kAttr8[] = {0,  0,  16, 32, 48, 64, 80, 1,  17, 33, 49, 65, 81, 2,  18,
                                  34, 50, 66, 82, 3,  19, 35, 51, 67, 83, 4,  20, 36, 52, 68,
                                  84, 5,  21, 37, 53, 69, 85, 6,  22, 38, 54, 70, 86, 7};
constexpr signed char kAttr9[] = {0,  0,  16, 32, 48, 64, 80, 1,  17, 33, 49, 65, 81, 2,  18,
                                  34, 50, 66, 82, 3,  19, 35, 51, 67, 83, 4,  20, 36, 52, 68,
                                  84, 5,  21, 37, 53, 69, 85, 6,  22, 38, 54, 70, 86, 7,  23,
                                  39, 55, 71, 87, 8,  24, 40, 56, 72, 88, 9,  25, 41, 57, 73,
                                  89, 10, 26, 42, 58, 74, 90, 11, 27, 43, 59, 75, 91};
constexpr signed char kAttr10[] = {0,  0,  16, 32, 48, 1,  17, 33, 49, 2,  18,
                                   34, 50, 3,  19, 35, 51, 4,  20, 36, 52, 5,
                                   21, 37, 53, 6,  22, 38, 54, 7,  23, 39, 55};
constexpr signed char kAttr11[] = {0,  0,  16, 32, 48, 1,  17, 33, 49, 2, 18,
                                   34, 50, 3,  19, 35, 51, 4,  4,  4,  4};
constexpr signed char kAttr12[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The tables differ in length, and an array loses its size once it is held as a pointer, so the
// length travels with it as the bound for MontageAttribute.
struct AttributeTable {
    const signed char* values;
    size_t size;
};
// Indexed by part. Since entry 0 is unused, a table needs one entry more than the part's count:
// part 0 has 54 numbers and 55 entries.
const AttributeTable kAttributes[kMontageParts] = {
    {kAttr0, std::size(kAttr0)},   {kAttr1, std::size(kAttr1)},   {kAttr2, std::size(kAttr2)},
    {kAttr3, std::size(kAttr3)},   {kAttr4, std::size(kAttr4)},   {kAttr4, std::size(kAttr4)},
    {kAttr6, std::size(kAttr6)},   {kAttr6, std::size(kAttr6)},   {kAttr8, std::size(kAttr8)},
    {kAttr9, std::size(kAttr9)},   {kAttr10, std::size(kAttr10)}, {kAttr11, std::size(kAttr11)},
    {kAttr12, std::size(kAttr12)},
};

// The older numbering of a part's characters. The face fonts kept the order
// of the older fonts, so a number stays what it was, except part 11's numbers
// above 17: those were the face effects, which the record now holds apart.
int TranslateOldNumber(int part, int number) {
    // Zero or less means a hidden part and passes through unchanged.
    if (number < 1)
        return number;
    // The effect held in such a number is lost here, so ImportOld has to read it out before it
    // calls this.
    if (part == 11 && number > 17)
        return 0;
    return number;
}

// Rectangles from a file or the profile are kept within a wide band around the
// design square, so that mapping and turning them cannot overflow.
constexpr int kRectBound = kMontageSquare * 8;
// The edges are clamped one by one and not put in order: (-5000, 0, 400, 9000) becomes (-3200, 0,
// 400, 3200).
CRect BoundRect(int l, int t, int r, int b) {
    auto c = [](int v) { return std::clamp(v, -kRectBound, kRectBound); };
    return CRect(c(l), c(t), c(r), c(b));
}

// Reads a little-endian 16-bit value at any alignment. The SHORT cast restores the sign: bytes F6
// FF form 0xFFF6, which is returned as -10.
int S16(const BYTE* p) {
    return SHORT(WORD(p[0] | (p[1] << 8)));
}

// The last value gets a comma too. That does no harm on reading, because ParseMontageList stops at
// its count.
void FormatList(CString& out, const int* values, int count) {
    out.Empty();
    for (int i = 0; i < count; ++i) {
        CString one;
        one.Format("%d,", values[i]);
        out += one;
    }
}

} // namespace

// Parts 1, 6 and 7 come before part 0, whose background-coloured fill hides what lies behind the
// face; the features follow on top. Each part must appear exactly once, or it would be drawn twice
// or not at all.
const int kMontageDrawOrder[kMontageParts] = {1, 6, 7, 0, 10, 2, 11, 3, 8, 9, 4, 5, 12};

const MontagePartInfo& MontagePart(int part) {
    // An invalid part gets row 0, so the reference is valid for whatever is passed. Callers that
    // must tell a bad part from part 0 have to test IsMontagePart themselves.
    return kParts[IsMontagePart(part) ? part : 0];
}

const MontagePartFilter& MontageFilter(int part) {
    return kFilters[IsMontagePart(part) ? part : 0];
}

int MontageAttribute(int part, int number, int filter) {
    if (!IsMontagePart(part) || filter < 0 || filter > 1)
        return -1;
    const AttributeTable& t = kAttributes[part];
    // The first test uses the part's count, the second the real table length, so a count raised
    // without extending the table gives -1 and not a read past its end.
    if (number < 1 || number > MontagePart(part).count || size_t(number) >= t.size)
        return -1;
    // The BYTE cast keeps the shift free of sign extension. Part 0, number 4 has the value 16
    // (0x10), which gives 0 for filter 0 and 1 for filter 1.
    return (BYTE(t.values[number]) >> (4 * filter)) & 0x0F;
}

void ParseMontageList(const CString& text, int* out, int count) {
    // A null p marks the end of the text; the loop still runs on so that the remaining outputs
    // become 0. With a count of 4, "12x,,40000" gives 12, 0, 32767, 0.
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        out[i] = 0;
        if (!p)
            continue;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // Without digits strtol leaves end at p and the entry stays 0. The clamp keeps values
        // within the 16 bits that Serialize stores for a part number.
        if (end != p)
            out[i] = int(std::clamp<long>(v, -32768, 32767));
        // The search starts at p and not at end, so whatever follows the digits is skipped up to
        // the next comma.
        const char* comma = std::strchr(p, ',');
        p = comma ? comma + 1 : nullptr;
    }
}

CRect MontageData::DefaultRect(int format, int part) {
    if (!IsMontagePart(part))
        return CRect();
    CString text;
    // The layout strings need consecutive identifiers in format order, as the format is added to
    // the first one. A string that cannot be loaded gives an empty rectangle.
    if (!text.LoadString(IDS_MONTAGE_LAYOUT_0 + UINT(ValidFormat(format))))
        return CRect();
    int v[kMontageParts * 4];
    ParseMontageList(text, v, kMontageParts * 4);
    // Four numbers per part, in the order left, top, right, bottom: part 8 reads entries 32 to 35.
    return CRect(v[part * 4], v[part * 4 + 1], v[part * 4 + 2], v[part * 4 + 3]);
}

UINT MontageData::PartChar(int part, int number) {
    if (!IsMontagePart(part) || number < 1 || number > MontagePart(part).count)
        return 0;
    // Number 1 is the first character itself, hence the -1: part 8, number 36 gives 0x21 + 35 =
    // 0x44.
    return UINT(MontagePart(part).first + number - 1);
}

void MontageData::SetDefaultRects() {
    CString text;
    // Zeroed beforehand, so a layout string that fails to load leaves empty rectangles instead of
    // undefined values.
    int v[kMontageParts * 4] = {};
    if (text.LoadString(IDS_MONTAGE_LAYOUT_0 + UINT(ValidFormat(format))))
        ParseMontageList(text, v, kMontageParts * 4);
    for (int i = 0; i < kMontageParts; ++i)
        rects[size_t(i)] = CRect(v[i * 4], v[i * 4 + 1], v[i * 4 + 2], v[i * 4 + 3]);
}

void MontageData::ResetParts() {
    for (int i = 0; i < kMontageParts; ++i)
        parts[size_t(i)] = MontagePart(i).lowest;
    effects.fill(0);
}

void MontageData::LoadSettings() {
    CEditorServices& p = EditorServices();
    format = ValidFormat(p.GetInt(kSection, "Format", 0));
    style = p.GetInt(kSection, "Style", 0);
    CString list = p.GetString(kSection, "PartNo");
    ParseMontageList(list.IsEmpty() ? CString(kDefaultParts) : list, parts.data(), kMontageParts);
    // Needs the format set above. It also supplies the rectangle for each key below that is absent
    // or malformed.
    SetDefaultRects();
    for (int i = 0; i < kMontageParts; ++i) {
        CString key;
        key.Format("PartRgn%d", i);
        const CString text = p.GetString(kSection, key.c_str());
        int l, t, r, b;
        char tail;
        // The extra %c catches trailing text: "1,2,3,4" converts four items and is accepted,
        // "1,2,3,4x" converts five and "1,2,3" three, and both of those keep the default.
        if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) == 4)
            rects[size_t(i)] = BoundRect(l, t, r, b);
    }
    list = p.GetString(kSection, "Effect");
    ParseMontageList(list.IsEmpty() ? CString("0,0,0,0") : list, effects.data(), kMontageEffects);
}

void MontageData::SaveSettings() const {
    CEditorServices& p = EditorServices();
    p.WriteInt(kSection, "Format", format);
    p.WriteInt(kSection, "Style", style);
    CString list;
    FormatList(list, parts.data(), kMontageParts);
    p.WriteString(kSection, "PartNo", list);
    for (int i = 0; i < kMontageParts; ++i) {
        CString key, value;
        key.Format("PartRgn%d", i);
        const CRect& r = rects[size_t(i)];
        value.Format("%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
        p.WriteString(kSection, key.c_str(), value);
    }
    FormatList(list, effects.data(), kMontageEffects);
    p.WriteString(kSection, "Effect", list);
}

void MontageData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // No field is tagged or counted, so the order and widths here must match the loading
        // branch exactly. Part numbers are cut to 16 bits and effects to 8.
        ar << WORD(0) << reserved << WORD(format) << WORD(style);
        for (const CRect& r : rects)
            ar << int(r.left) << int(r.top) << int(r.right) << int(r.bottom);
        for (int n : parts)
            ar << WORD(n);
        for (int e : effects)
            ar << BYTE(e);
    } else {
        WORD skipped = 0, f = 0, s = 0;
        ar >> skipped >> reserved >> f >> s;
        // The format picks a row of default rectangles: a value no row has
        // becomes the first layout.
        format = ValidFormat(SHORT(f));
        style = s;
        for (CRect& r : rects) {
            int l, t, rr, b;
            ar >> l >> t >> rr >> b;
            r = BoundRect(l, t, rr, b);
        }
        for (int& n : parts) {
            // Read as a signed short, so a negative number stored as a WORD comes back negative
            // and the part stays hidden.
            short v;
            ar >> v;
            n = v;
        }
        for (int& e : effects) {
            BYTE v;
            ar >> v;
            e = v;
        }
    }
}

void MontageData::ImportOld(const BYTE* rec, UINT version) {
    // The rectangles take 13 x 8 = 104 bytes, which is why the part numbers start at 0x68; these
    // take 26 more and end at 0x82, where the format lies.
    for (int i = 0; i < kMontageParts; ++i)
        rects[size_t(i)] = CRect(S16(rec + i * 8), S16(rec + i * 8 + 2), S16(rec + i * 8 + 4),
                                 S16(rec + i * 8 + 6));
    for (int i = 0; i < kMontageParts; ++i)
        parts[size_t(i)] = S16(rec + 0x68 + i * 2);
    format = ValidFormat(S16(rec + 0x82));
    reserved = WORD(S16(rec + 0x84));
    style = WORD(S16(rec + 0x84));
    for (int i = 0; i < kMontageEffects; ++i)
        effects[size_t(i)] = rec[0x88 + i];
    // Records before version 0x31 have no separate effects, so the bytes just read are dropped.
    // The effect comes from part 11's number, and this must happen before the translation below
    // clears it: 30 gives effect 3 and leaves part 11 at 0, while 12 stays 12 with no effect.
    if (version < 0x31) {
        style = 0;
        effects.fill(0);
        if (parts[11] > 17)
            effects[2] = parts[11] / 10;
        for (int i = 0; i < kMontageParts; ++i)
            parts[size_t(i)] = TranslateOldNumber(i, parts[size_t(i)]);
    }
}

UINT MontageData::GetSizeCommand(int part) const {
    if (!IsMontagePart(part))
        return ID_MONTAGE_SIZE_DEFAULT;
    const CRect d = DefaultRect(format, part);
    const CRect& c = rects[size_t(part)];
    const int dw = d.Width(), dh = d.Height(), w = c.Width(), h = c.Height();
    if (w == dw && h == dh)
        return ID_MONTAGE_SIZE_DEFAULT;
    if (w > dw && h > dh)
        return ID_MONTAGE_SIZE_LARGER;
    if (w < dw && h < dh)
        return ID_MONTAGE_SIZE_SMALLER;
    // The height may equal the default, because ApplySizeCommand narrows by half a step, which
    // rounds to 0 for a default height of 16 to 31.
    if (w > dw && h <= dh)
        return ID_MONTAGE_SIZE_WIDER;
    if (w <= dw && h > dh)
        return ID_MONTAGE_SIZE_TALLER;
    // Reached when one side is smaller and the other unchanged: against 100 x 80, a size of 100 x
    // 70 counts as the default.
    return ID_MONTAGE_SIZE_DEFAULT;
}

// The new size comes from the default rectangle, so repeating a command does not make the part
// grow further. The range test relies on the size commands having consecutive identifiers from
// DEFAULT to TALLER.
void MontageData::ApplySizeCommand(int part, UINT command) {
    if (!IsMontagePart(part) || command < ID_MONTAGE_SIZE_DEFAULT ||
        command > ID_MONTAGE_SIZE_TALLER)
        return;
    CRect d = DefaultRect(format, part);
    const CRect& c = rects[size_t(part)];
    const int dw = d.Width(), dh = d.Height();
    d.OffsetRect((c.left + c.right) / 2 - (d.left + d.right) / 2,
                 (c.top + c.bottom) / 2 - (d.top + d.bottom) / 2);
    const int bottom = d.bottom;
    // A step is a sixteenth of the default side, added at both edges. From 160 x 80 the steps are
    // 10 and 5: larger gives 180 x 90, smaller 140 x 70, wider 180 x 76 and taller 150 x 90. A
    // side below 16 has a step of 0 and does not change.
    const int sx = dw >> 4, sy = dh >> 4;
    switch (command) {
    case ID_MONTAGE_SIZE_LARGER:
        d.InflateRect(sx, sy);
        break;
    case ID_MONTAGE_SIZE_SMALLER:
        d.InflateRect(-sx, -sy);
        break;
    case ID_MONTAGE_SIZE_WIDER:
        d.InflateRect(sx, -sy / 2);
        break;
    case ID_MONTAGE_SIZE_TALLER:
        d.InflateRect(-sx / 2, sy);
        break;
    default:
        break;
    }
    // The nose grows upwards: its tip stays where it was.
    if (part == 8)
        d.OffsetRect(0, bottom - d.bottom);
    rects[size_t(part)] = d;
}
