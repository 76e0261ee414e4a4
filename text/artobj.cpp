/*
 * Keeps the state of a text object arranged along a guide: its archive record, the import of an
 * older program's records, and the exchange of values with the panel and the property pages.
 * Values from archives, old records, panels and pages pass through Sanitize before they count as
 * valid. Layout is not computed here; changes mark it stale in m_nLayoutState. An object without
 * m_pDocument is still being inserted, and the page code then also updates the panel defaults and
 * the size. ImportOldRecords runs ImportOld once per part and passes the part number in a static
 * member, so imports must not overlap.
 */
#include "text/artobj.h"

#include "text/artpage.h"
#include "text/artpanel.h"
#include "text/artres.h"
#include "text/old_record_reader.h"

#include "platform/core/archive.h"
#include "platform/core/dbcs.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

IMPLEMENT_SERIAL(CArtObj, CFontObj, 0)

const int CArtObj::kDefaultGuide[kStyles][6] = {
    {65, 95, 5, 35, -1, -1},  {95, 65, 95, 5, 35, 5}, {95, 95, 40, 40, -1, -1},
    {95, 95, 40, 40, -1, -1}, {50, 95, 50, 5, 50, 5}, {70, 95, 70, 30, 55, 30},
};

// The index of the part ImportOld takes from a record. ImportOldRecords sets it before each call
// and puts it back to 0, so a direct call to ImportOld imports the first part.
int CArtObj::s_nImportPart = 0;

namespace {
constexpr int kQueryEditable = 4;
// Guide parameters are percentages of the frame; stored values far outside would
// only put handles far off the label.
constexpr int kMinGuide = -1000, kMaxGuide = 1000;
} // namespace

// ---------------------------------------------------------------- construction

CArtObj::CArtObj() {
    InitArt();
}

CArtObj::CArtObj(const CRect& position) : CFontObj(position) {
    InitArt();
}

// Shared by both constructors. The text and the guide get their values before the panel is
// applied, because LoadAttrsFromPanel may measure the text and replace the guide.
void CArtObj::InitArt() {
    m_strText.Empty();
    m_bSizeToText = FALSE;
    m_nLayoutState = kAllStale;
    m_nCount = 0;
    SetDefaultGuide(kLines);
    // This kind sizes every character from its layout and draws no lines.
    m_fontMain.Underline = m_fontMain.Strikeout = m_fontMain.Point = -1;
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, GetPanel());
}

CArtObj::~CArtObj() = default;

// Clamps the style, so -1 gives the first row and 9 the last, and the table is not read out of
// range. It changes neither m_nGuideStyle nor the layout state; callers see to both.
void CArtObj::SetDefaultGuide(int style) {
    const int s = std::clamp(style, 0, kStyles - 1);
    std::copy(std::begin(kDefaultGuide[s]), std::end(kDefaultGuide[s]), m_guide.begin());
}

// Choices out of range fall back to a default, so a spacing of 7 becomes 1, while guide values are
// clamped, so 5000 becomes 1000. Run it after taking values from outside and before using them.
void CArtObj::Sanitize() {
    if (m_nGuideStyle < 0 || m_nGuideStyle >= kStyles)
        m_nGuideStyle = kLines;
    if (m_nOrientation < 0 || m_nOrientation >= kOrientations)
        m_nOrientation = 0;
    if (m_nSpacing < 0 || m_nSpacing > 2)
        m_nSpacing = 1;
    m_nReverse = m_nReverse ? 1 : 0;
    for (int& g : m_guide)
        g = std::clamp(g, kMinGuide, kMaxGuide);
}

// ---------------------------------------------------------------- record

void CArtObj::Serialize(CArchive& ar) {
    CFontObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The version follows the base class's part of the record, so this class can change its
        // own fields independently of the base.
        ar << kArchiveVersion;
        ar << m_strText;
        // The order and width of these fields are the file format. The style takes one byte in the
        // file, which is why loading goes through a BYTE variable.
        ar << BYTE(m_nGuideStyle) << m_nOrientation << m_bGuideShown << m_bSquare << m_bFitFont
           << m_nSpacing << m_nReverse;
        for (int g : m_guide)
            ar << g;
        return;
    }
    DWORD version;
    BYTE style;
    ar >> version;
    ar >> m_strText;
    ar >> style >> m_nOrientation >> m_bGuideShown >> m_bSquare >> m_bFitFont >> m_nSpacing >>
        m_nReverse;
    for (int& g : m_guide)
        ar >> g;
    m_nGuideStyle = style;
    // Version 0 kept the ellipse ring a quarter turn back, with the orientations
    // numbered from the other side; any other version is read as version 1.
    if (version == 0 && m_nGuideStyle == kEllipse) {
        // The turn and the renumbering belong together: adding 90 degrees moves the ring, and 1,
        // 2, 3, 4 become 4, 1, 2, 3 so that the text keeps its place. The rotation was loaded by
        // the base class above.
        m_nRotation += 90;
        switch (m_nOrientation) {
        case 1:
            m_nOrientation = 4;
            break;
        case 2:
            m_nOrientation = 1;
            break;
        case 3:
            m_nOrientation = 2;
            break;
        case 4:
            m_nOrientation = 3;
            break;
        default:
            break;
        }
    }
    // The base class has just loaded the font from the file, so the "not used" values must be set
    // again after it.
    m_fontMain.Underline = m_fontMain.Strikeout = m_fontMain.Point = -1;
    Sanitize();
    // An object may be loaded over an existing one, so any earlier layout is dropped.
    m_nCount = 0;
    m_nLayoutState = kAllStale;
}

// ---------------------------------------------------------------- older format

namespace {

constexpr UINT kOldArtGroupHeader = 44, kOldArtPart = 240, kOldArtExtra = 24, kOldArtEntry = 20;
constexpr int kOldKinds = 6, kOldVariants = 9;

// The older program's fixed arrangements. Each key table is indexed by part row
// (0-3), layout kind (0-5) and variant (0-8); a row is nine entries, "-" none.
struct OldArtKey {
    // Entries are matched by row and kind, then by position in the string. Write nine entries in
    // each row: a missing one at the end would read as 0, not as none.
    int row, kind;
    const char* entries;
};

// The numbers are indexes into kOldStyles. Row 0, kind 0, variant 2 holds 1, and kOldStyles[1] is
// guide style 4.
const OldArtKey kOldStyleKeys[] = {
    {0, 0, "0 0 1 0 1 0 1 - -"}, {0, 1, "1 1 1 1 1 1 1 - -"}, {0, 2, "2 2 2 2 2 2 - - -"},
    {0, 3, "2 2 2 2 2 2 2 2 2"}, {0, 4, "4 4 4 4 1 1 1 1 4"}, {1, 0, "- 0 1 2 1 2 1 - -"},
    {1, 1, "- 1 - 1 1 1 1 - -"}, {1, 2, "- 2 - 2 - 2 - - -"}, {1, 3, "2 2 2 2 2 2 2 2 2"},
    {1, 4, "- - - - 1 1 4 4 4"}, {2, 0, "- - - - 2 2 2 - -"}, {2, 1, "- - - - - 2 2 - -"},
    {2, 3, "2 2 2 2 2 2 2 2 2"}, {3, 0, "- - - - - - 2 - -"}, {3, 1, "- - - - - - 2 - -"},
    {3, 3, "- - 2 2 2 2 2 - -"},
};
const OldArtKey kOldParamKeys[] = {
    {0, 1, "- - 0 0 - - - - -"}, {0, 2, "- - 1 1 2 2 - - -"}, {0, 3, "- 2 2 2 - - - 1 -"},
    {0, 4, "- 4 5 6 - - - - 6"}, {0, 5, "2 - - - - - - - -"}, {1, 0, "- - - 2 - 2 - - -"},
    {1, 1, "- - 0 0 0 0 0 - -"}, {1, 2, "- - - 1 - 2 - - -"}, {1, 3, "2 1 2 2 - - - - 2"},
    {1, 4, "- - - - 0 0 4 - 6"}, {1, 5, "2 - - - - - - - -"}, {2, 0, "- - - - 2 2 2 - -"},
    {2, 1, "- - - - - 2 2 - -"}, {2, 3, "1 - 2 2 - - - 2 1"}, {2, 5, "2 - - - - - - - -"},
    {3, 0, "- - - - - - 2 - -"}, {3, 1, "- - - - - - 2 - -"}, {3, 3, "- - 2 2 - - - - -"},
    {3, 5, "2 - - - - - - - -"},
};
const OldArtKey kOldRectKeys[] = {
    {0, 0, "0 3 9 0 9 0 9 - -"},       {0, 1, "- - - - - 9 9 - -"},
    {0, 3, "16 19 19 19 - - - 12 15"}, {0, 4, "- - - - 1 12 11 2 -"},
    {1, 0, "- 0 10 4 10 13 10 - -"},   {1, 1, "- - - - - 10 10 - -"},
    {1, 3, "20 18 22 22 - - - 8 22"},  {1, 4, "- - - - 8 7 8 7 -"},
    {2, 0, "- - - - 4 14 5 - -"},      {2, 1, "- - - - - 4 5 - -"},
    {2, 3, "15 17 20 20 - - - 21 7"},  {3, 0, "- - - - - - 6 - -"},
    {3, 1, "- - - - - - 6 - -"},       {3, 3, "- - 21 21 - - - - -"},
};
const OldArtKey kOldRotationKeys[] = {
    {0, 3, "1 0 0 0 0 - - 0 0"}, {1, 0, "- - 2 - 2 - 2 - -"}, {1, 3, "2 1 1 1 0 - - 2 1"},
    {2, 3, "3 3 2 2 2 - - 3 2"}, {3, 3, "- - 3 3 2 - - - -"},
};
const int kOldStyles[5] = {2, 4, 0, 1, 5};
const int kOldParams[7][6] = {
    {95, 50, 95, 50, 5, 50}, {95, 65, 35, 5, -1, -1}, {95, 95, 5, 5, -1, -1},
    {25, 95, 25, 5, 75, 5},  {70, 45, 70, 30, 5, 30}, {75, 95, 75, 25, 45, 25},
    {75, 55, 75, 25, 5, 25},
};
// Left, top, right and bottom as percentages of the whole record's rectangle.
const int kOldRects[23][4] = {
    {0, 0, 100, 100},  {0, 0, 50, 50},   {50, 0, 100, 50},  {25, 25, 75, 75},   {20, 30, 80, 60},
    {10, 20, 90, 50},  {10, 50, 90, 80}, {0, 40, 75, 100},  {25, 40, 100, 100}, {0, 0, 100, 50},
    {0, 50, 100, 100}, {0, 0, 75, 60},   {25, 0, 100, 60},  {30, 30, 70, 50},   {30, 50, 70, 70},
    {0, 0, 50, 60},    {50, 0, 100, 60}, {0, 40, 50, 100},  {50, 40, 100, 100}, {20, 0, 80, 30},
    {20, 70, 80, 100}, {0, 20, 30, 80},  {70, 20, 100, 80},
};
const int kOldOrientations[6] = {0, 0, 1, 3, 2, 4};

// The entry of a key table; -1 for none, and for kinds and variants the tables
// do not have.
template <size_t N> int OldArtLookup(const OldArtKey (&table)[N], int row, int kind, int variant) {
    if (kind < 0 || kind >= kOldKinds || variant < 0 || variant >= kOldVariants)
        return -1;
    for (const OldArtKey& k : table) {
        if (k.row != row || k.kind != kind)
            continue;
        const char* p = k.entries;
        // Steps through the entries one by one. atoi stops at the next space, so "19 12 15" gives
        // 19.
        for (int v = 0;; ++v) {
            while (*p == ' ')
                ++p;
            if (v == variant)
                return *p == '-' ? -1 : std::atoi(p);
            while (*p && *p != ' ')
                ++p;
        }
    }
    return -1;
}

// Reads a little-endian word as signed: FF FF gives -1. Callers therefore test counts for negative
// values before converting them to unsigned.
int OldS16(const BYTE* p) {
    return SHORT(WORD(p[0] | p[1] << 8));
}

} // namespace

// Returns the number of bytes read, or 0 if the record is refused. Fields are changed as reading
// goes on, so after a 0 the object may be half filled and should be discarded, as ImportOldRecords
// does.
UINT CArtObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    if (!file)
        return 0;
    OldRecordReader in(file);
    BYTE tag[2], header[kOldHeaderSize], group[kOldArtGroupHeader];
    if (!in.Read(tag, 2) || (tag[0] | tag[1] << 8) != 0x0101)
        return 0;
    if (!in.Read(header, sizeof header) || !ParseOldHeader(header, layout))
        return 0;
    if (!in.Read(group, sizeof group))
        return 0;
    const int count = OldS16(group + 10), kind = OldS16(group + 12), variant = OldS16(group + 14);
    const int part = s_nImportPart;
    if (count <= 0 || part < 0 || part >= count)
        return 0;
    // The tables have four rows, so the fifth and later parts share the row of the fourth.
    const int row = std::min(part, 3);
    const int style = OldArtLookup(kOldStyleKeys, row, kind, variant);
    // The range test covers both the -1 for "none" and any index beyond kOldStyles.
    m_nGuideStyle = style >= 0 && style < 5 ? kOldStyles[style] : kLines;
    const int params = OldArtLookup(kOldParamKeys, row, kind, variant);
    if (params >= 0 && params < 7)
        std::copy(std::begin(kOldParams[params]), std::end(kOldParams[params]), m_guide.begin());
    else
        SetDefaultGuide(m_nGuideStyle);
    // A copy is needed because m_position is about to be overwritten while the percentages still
    // refer to the whole rectangle.
    const CRect whole = m_position;
    const LONG l = whole.left, t = whole.top, w = whole.Width(), h = whole.Height();
    const int rect = OldArtLookup(kOldRectKeys, row, kind, variant);
    if (rect >= 0 && rect < 23) {
        const int* e = kOldRects[rect];
        // For kind 0, variant 2, part 0 finds rectangle 9, {0, 0, 100, 50}, the upper half, and
        // part 1 finds rectangle 10, {0, 50, 100, 100}, the lower half.
        m_position.SetRect(l + e[0] * w / 100, t + e[1] * h / 100, l + e[2] * w / 100,
                           t + e[3] * h / 100);
    } else {
        // Without a slice of its own each part takes a band across the record.
        const LONG step = h / count - h / (2 * count);
        // The bands overlap. With a height of 300 and three parts the step is 100 - 50 = 50, so
        // the parts cover 0 to 200, 50 to 250 and 100 to 300.
        m_position.top += step * part;
        m_position.bottom -= step * (count - 1 - part);
    }
    static const int kRotations[4] = {0, 90, 180, 270};
    const int rotation = OldArtLookup(kOldRotationKeys, row, kind, variant);
    // Without a table entry the rotation the object already has stays.
    if (rotation >= 0 && rotation < 4)
        m_nRotation = kRotations[rotation];

    // The part records, each 240 bytes; this part's own is at its index. The count
    // is bounded by the bytes present before anything is read.
    if (DWORD(count) > in.Remaining() / kOldArtPart)
        return 0;
    // The records of the other parts are read too, because the data of kind 5 lies behind them and
    // the returned total must cover the whole record.
    std::vector<BYTE> parts(size_t(count) * kOldArtPart);
    if (!in.Read(parts.data(), UINT(parts.size())))
        return 0;
    const BYTE* mine = parts.data() + size_t(part) * kOldArtPart;
    const char* text = reinterpret_cast<const char*>(mine + 6);
    // The text field runs from byte 6 to byte 56 of the part and may lack a terminator, so the
    // length is capped at 50.
    std::string raw(text, strnlen(text, 56 - 6));
    // At most kMaxChars characters; a lead byte without its trail is left out.
    std::string kept;
    int chars = 0;
    // The limit counts characters, not bytes: a double-byte character moves i by two and chars by
    // one.
    for (size_t i = 0; i < raw.size() && chars < kMaxChars; ++chars) {
        if (IsDBCSLeadByte(BYTE(raw[i]))) {
            if (i + 1 >= raw.size())
                break;
            kept.append(raw, i, 2);
            i += 2;
        } else {
            kept += raw[i++];
        }
    }
    m_strText = CString(kept);
    const BYTE orientation = mine[56];
    // Maps the old numbers to the new ones, for example 2 to 1 and 5 to 4. Values of 6 and above
    // become 0.
    m_nOrientation = orientation < 6 ? kOldOrientations[orientation] : 0;
    m_nReverse = mine[60] ? 1 : 0;
    ImportOldFont(mine + 76);
    m_fontMain.Underline = m_fontMain.Strikeout = m_fontMain.Point = -1;
    // The panel is shared, so an import also changes the font it holds. It comes after the line
    // above so that the panel receives the -1 values too.
    GetArtPanel()->SetFont(m_fontMain);

    // Records of this kind carry a table of entries followed by one block of data per entry.
    // Nothing is taken from the blocks, but they are skipped so that the total covers them.
    if (kind == 5) {
        BYTE extra[kOldArtExtra];
        if (!in.Read(extra, sizeof extra))
            return 0;
        const int entries = OldS16(extra + 14);
        // The sign is tested first, since a negative number converted to DWORD would become huge.
        // The second test bounds the allocation by the bytes present.
        if (entries < 0 || DWORD(entries) > in.Remaining() / kOldArtEntry)
            return 0;
        std::vector<BYTE> table(size_t(entries) * kOldArtEntry);
        if (entries && !in.Read(table.data(), UINT(table.size())))
            return 0;
        for (int i = 0; i < entries; ++i) {
            const BYTE* e = table.data() + size_t(i) * kOldArtEntry + 4;
            // The top byte is widened to DWORD before the shift, because a value of 0x80 or more
            // would not fit a signed int.
            const DWORD size = DWORD(e[0] | e[1] << 8 | e[2] << 16 | DWORD(e[3]) << 24);
            if (!in.Skip(size))
                return 0;
        }
    }
    Sanitize();
    m_nCount = 0;
    m_nLayoutState = kAllStale;
    return in.Total();
}

// Turns one old record into as many objects as it has parts. The count is read ahead, then the
// file goes back to the start for each part. Parts that fail are left out and the others are still
// added. The file stays where the last read ended.
void CArtObj::ImportOldRecords(CFile* file, UINT version, const LegacyLayoutRecord* layout,
                               IObjDocument* document, CObList* list) {
    if (!file || !list)
        return;
    DWORD start = 0;
    BYTE group[kOldArtGroupHeader];
    try {
        start = file->GetPosition();
        // The skip has to land on the group header that ImportOld reaches after reading the tag
        // and the record header.
        file->Seek(26, CFile::current);
        if (file->Read(group, sizeof group) != sizeof group)
            return;
    } catch (CException&) {
        return;
    }
    const int count = OldS16(group + 10);
    // A part needs its 240 bytes: a count beyond the record's bytes makes nothing.
    const DWORD length = file->GetLength();
    // Testing start against length first keeps the unsigned subtraction from wrapping. With 1000
    // bytes left, at most 4 parts are accepted.
    if (count <= 0 || start > length || DWORD(count) > (length - start) / kOldArtPart)
        return;
    for (int part = 0; part < count; ++part) {
        // Must be set before the call, as ImportOld has no parameter for the part.
        s_nImportPart = part;
        auto* art = new CArtObj;
        UINT read = 0;
        try {
            file->Seek(LONG(start), CFile::begin);
            read = art->ImportOld(file, version, layout);
        } catch (CException&) {
            // An exception counts the same as a refused record, so one damaged part does not stop
            // the loop.
            read = 0;
        }
        if (!read) {
            delete art;
            continue;
        }
        // Set after the import has succeeded; until then the object belongs to no document and can
        // simply be deleted.
        art->m_pDocument = document;
        list->AddTail(art);
    }
    s_nImportPart = 0;
}

// ---------------------------------------------------------------- attributes

void CArtObj::GetTypeName(CString& out) const {
    CString s;
    s.LoadString(ArtIds().typeName);
    // The resource string holds two texts divided by a newline, and the type name is the second.
    // "Short\nLong" gives "Long"; a string without a newline gives an empty name.
    const int cut = s.Find('\n');
    out = cut >= 0 ? s.Mid(cut + 1) : CString();
}

CZvPanel* CArtObj::GetPanel() const {
    return GetArtPanel();
}

DWORD CArtObj::GetAttrMask(DWORD mask) const {
    return mask & kAttrMask;
}

// The base class takes its share of the attributes first. The fields of this class are taken just
// for ZV_ATTR_ALL and from a CArtPanel; with another mask or panel the result is the base's
// answer. The layout becomes stale either way.
BOOL CArtObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = CFontObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    if (!panel)
        panel = GetPanel();
    if (mask == ZV_ATTR_ALL) {
        if (auto* art = DYNAMIC_DOWNCAST(CArtPanel, panel)) {
            m_nGuideStyle = art->m_nGuideStyle;
            m_nOrientation = art->m_nOrientation;
            m_nSpacing = art->m_nSpacing;
            m_nReverse = art->m_nReverse;
            m_bSquare = art->m_bSquare;
            m_bFitFont = art->m_bFitFont;
            m_bGuideShown = art->m_bGuideShown;
            // Sanitize comes before the guide is chosen so that both use the same valid style.
            // Measuring comes last because it depends on the attributes just loaded.
            Sanitize();
            SetDefaultGuide(m_nGuideStyle);
            const CSize natural = MeasureText();
            SetSize(natural.cx, natural.cy);
            result = TRUE;
        }
    }
    m_nLayoutState = kAllStale;
    return result;
}

BOOL CArtObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    // A request for ZV_ATTR_OWN is turned down before the base class can write anything to the
    // panel.
    if (mask == ZV_ATTR_OWN)
        return FALSE;
    BOOL result = CFontObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (!panel)
        panel = GetPanel();
    if (mask == ZV_ATTR_ALL) {
        if (auto* art = DYNAMIC_DOWNCAST(CArtPanel, panel)) {
            // The guide's parameters are not handed over. Loading from the panel starts again from
            // the default guide of the style.
            art->m_nGuideStyle = m_nGuideStyle;
            art->m_nOrientation = m_nOrientation;
            art->m_nSpacing = m_nSpacing;
            art->m_nReverse = m_nReverse;
            art->m_bSquare = m_bSquare;
            art->m_bFitFont = m_bFitFont;
            art->m_bGuideShown = m_bGuideShown;
            result = TRUE;
        }
    }
    return result;
}

// Takes over the look and leaves the text as it is. With withoutFont set, the object keeps its own
// font attributes too.
void CArtObj::CopyArtAttrs(const CArtObj* source, BOOL withoutFont) {
    if (!source)
        return;
    if (!withoutFont)
        CopyFontAttrs(source, FALSE);
    m_nGuideStyle = source->m_nGuideStyle;
    m_nOrientation = source->m_nOrientation;
    m_bSquare = source->m_bSquare;
    m_bFitFont = source->m_bFitFont;
    m_nReverse = source->m_nReverse;
    m_bGuideShown = source->m_bGuideShown;
    m_nLayoutState = kAllStale;
}

// Copies what the user set but not the computed layout, which the copy has to build for itself.
// The source must not be null.
void CArtObj::CopyFrom(const CArtObj* source) {
    CFontObj::CopyBase(source);
    m_strText = source->m_strText;
    m_nGuideStyle = source->m_nGuideStyle;
    m_nOrientation = source->m_nOrientation;
    m_bSquare = source->m_bSquare;
    m_bFitFont = source->m_bFitFont;
    m_nSpacing = source->m_nSpacing;
    m_nReverse = source->m_nReverse;
    m_bGuideShown = source->m_bGuideShown;
    m_guide = source->m_guide;
    m_nCount = 0;
    m_nLayoutState = kAllStale;
    // With this flag cleared, a copy that has a merge link keeps its rectangle when the next value
    // arrives.
    m_bSizeToText = FALSE;
}

CZvObj* CArtObj::Clone() const {
    // The constructor fills the new object from the panel, so CopyFrom has to run afterwards to
    // put this object's values in place. The caller owns the result.
    auto* copy = new CArtObj(m_position);
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------- changes

BOOL CArtObj::Offset(int dx, int dy) {
    // A shift leaves the shape of the layout alone, so just the positions are marked, added to
    // whatever was stale already. MoveTo and SetRotation mark everything.
    m_nLayoutState |= kPositionsStale;
    return CFontObj::Offset(dx, dy);
}

BOOL CArtObj::MoveTo(const RECT& rect) {
    m_nLayoutState = kAllStale;
    return CFontObj::MoveTo(rect);
}

BOOL CArtObj::SetRotation(int angle) {
    m_nLayoutState = kAllStale;
    return CFontObj::SetRotation(angle);
}

BOOL CArtObj::Query(int code, LPARAM argument, void* out) {
    switch (code) {
    case kQueryEditable:
        // The text of a linked object comes from its merge field, so it is not offered for
        // editing.
        return !HasMergeLink();
    case ZV_QUERY_FIELD_TYPES:
        return BOOL(kFieldTypes);
    default:
        return CFontObj::Query(code, argument, out);
    }
}

void CArtObj::SetText(const CString& text, int) {
    const CString old = m_strText;
    // The old text is saved first because the test below needs it, and the new one is stored
    // before measuring because MeasureText takes no argument and works on the object. Without a
    // link, going from "" to "AB" sets the size, and going on to "ABC" keeps it.
    m_strText = text;
    // A new object takes its size from its first text, a linked one from the first
    // value merged after the link was made; later texts keep the rectangle.
    if ((old.IsEmpty() && !HasMergeLink()) || (m_bSizeToText && HasMergeLink())) {
        const CSize natural = MeasureText();
        SetSize(natural.cx, natural.cy);
        m_bSizeToText = FALSE;
    }
    m_nLayoutState = kAllStale;
}

BOOL CArtObj::SetMergeLink(CDBMergeField* field, LPARAM) {
    m_pMergeField = field;
    // Arms the one-time sizing in SetText. The first value merged after this call sets the size
    // and clears the flag.
    m_bSizeToText = TRUE;
    return TRUE;
}

BOOL CArtObj::OnEditProperties() {
    return RunOwnSheet();
}

// ---------------------------------------------------------------- pages

namespace {
// The values of the setup page, which the combined page holds too.
void TakeSetup(CArtObj& o, const CArngSetupModel& s) {
    // A new object, or a new guide style, starts from the style's default guide.
    if (!o.m_pDocument || s.m_nGuideStyle != o.m_nGuideStyle)
        o.SetDefaultGuide(s.m_nGuideStyle);
    // Assigned after the test above, which compares the object's old style with the page's. Done
    // earlier, a change of style would go unnoticed and the old guide would stay.
    o.m_nGuideStyle = s.m_nGuideStyle;
    o.m_nOrientation = s.m_nOrientation;
    o.m_bSquare = s.m_bSquare;
    o.m_bFitFont = s.m_bFitFont;
    o.m_nSpacing = s.m_nSpacing;
    o.m_nReverse = s.m_nReverse;
}

void GiveSetup(const CArtObj& o, CArngSetupModel& s) {
    s.m_nGuideStyle = o.m_nGuideStyle;
    s.m_nOrientation = o.m_nOrientation;
    s.m_bSquare = o.m_bSquare;
    s.m_bFitFont = o.m_bFitFont;
    s.m_nSpacing = o.m_nSpacing;
    s.m_nReverse = o.m_nReverse;
}
} // namespace

void CArtObj::ExchangeInputPage(CArngInputModel& page, BOOL toObject) {
    if (!toObject) {
        page.m_strText = m_strText;
        page.m_bGuideShown = m_bGuideShown;
        // Goes to the page but is not taken back; the link itself is changed through SetMergeLink.
        page.m_bLinked = HasMergeLink();
        return;
    }
    // The text is assigned directly and not through SetText, so editing an object that is already
    // in a document keeps its rectangle.
    m_strText = page.m_strText;
    m_bGuideShown = page.m_bGuideShown;
    TookPageValues();
}

void CArtObj::ExchangeSetupPage(CArngSetupModel& page, BOOL toObject) {
    if (!toObject) {
        GiveSetup(*this, page);
        return;
    }
    TakeSetup(*this, page);
    TookPageValues();
}

void CArtObj::ExchangeArngPage(CArngModel& page, BOOL toObject) {
    if (!toObject) {
        ExchangeInputPage(page.input, FALSE);
        GiveSetup(*this, page.setup);
        return;
    }
    // The single-page functions are not used in this direction, because each ends in
    // TookPageValues. The first would then save defaults and measure the text with the old setup
    // values still in place.
    m_strText = page.input.m_strText;
    m_bGuideShown = page.input.m_bGuideShown;
    TakeSetup(*this, page.setup);
    TookPageValues();
}

void CArtObj::TookPageValues() {
    // Comes first so that the panel is not given values out of range as defaults for later
    // objects.
    Sanitize();
    // A new object being inserted makes its values the defaults for the next one and
    // takes the natural size of its text.
    if (!m_pDocument) {
        // The null panel makes SaveAttrsToPanel use this class's own panel.
        SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
        const CSize natural = MeasureText();
        SetSize(natural.cx, natural.cy);
    }
    m_nLayoutState = kAllStale;
}
