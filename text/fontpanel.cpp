/*
 * Keeps the default single- and double-byte fonts and the list of installed outline faces behind
 * them. LoadSettings enumerates the faces first, because the multi-byte mode found there decides
 * which settings sections are read; each record read then passes through ValidateFont, which maps
 * it to an installed face and style. SetFont stores a choice and GetFont gives the font in force,
 * both depending on that mode. The face list, the mode and the last faces seen are static, so an
 * enumeration started by one panel affects the others.
 */
#include "text/fontpanel.h"

#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/core/dbcs.h"
#include "platform/core/services.h"
#include "platform/gdi/fonts/fontcatalog.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNCREATE(CFontStatus, CObject)
IMPLEMENT_SERIAL(CFontPanel, CZvPanel, 0)

int CFontPanel::s_nMultiByteMode = 0;
// Created by the first panel and deleted with the last one alive; s_nFontListRefs counts them.
std::vector<ENUMLOGFONT>* CFontPanel::s_pFontList = nullptr;
int CFontPanel::s_nFontListRefs = 0;
// The last face of each kind seen by EnumDisplayFonts. FindStyleVariant falls back on the
// multi-byte one when a face has no outline style.
ENUMLOGFONT CFontPanel::s_lastMultiByteFace{};
ENUMLOGFONT CFontPanel::s_lastSingleByteFace{};
int CFontPanel::s_nMultiByteFaces = 0;
int CFontPanel::s_nShiftJisFaces = 0;

namespace {

// In tenths of a point, so 320 is 32 points.
constexpr LONG kDefaultPoint = 320;
// Weights from here up count as bold, so a medium face of weight 500 is grouped with the bold
// ones.
constexpr LONG kBoldWeight = 500;
constexpr BYTE kOutlineOnly = 7; // OUT_TT_ONLY_PRECIS
constexpr BYTE kVariablePitch = 2;
// Written into the last byte of a synthesized style's full name by ArrangeStyleList.
constexpr BYTE kMarkItalic = 0x0F, kMarkBold = 0xF0, kMarkBoldItalic = 0xFF;

// Process-wide: the multi-byte character sets are read from the resources once.
bool g_charsetsBuilt = false;

// The system's code page is double-byte, so double-byte faces are expected until
// an enumeration shows otherwise.
constexpr bool kAnsiCodePageIsDoubleByte = true;

// One entry per family (no face) or per style of one face.
std::vector<CFontPanel::EnumEntry> Enumerate(const char* face) {
    std::vector<CFontPanel::EnumEntry> out;
    zvfont::EnumFonts(
        face, DEFAULT_CHARSET, false,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX*, DWORD type, LPARAM data) {
            CFontPanel::EnumEntry e{};
            e.elf.elfLogFont = elf->elfLogFont;
            std::memcpy(e.elf.elfFullName, elf->elfFullName, LF_FULLFACESIZE);
            std::memcpy(e.elf.elfStyle, elf->elfStyle, LF_FACESIZE);
            e.fontType = type;
            // The callback captures nothing, so the result vector travels through the LPARAM;
            // returning 1 continues the enumeration.
            reinterpret_cast<std::vector<CFontPanel::EnumEntry>*>(data)->push_back(e);
            return 1;
        },
        LPARAM(&out));
    return out;
}

std::vector<CFontPanel::EnumEntry> SystemFamilies() {
    return Enumerate(nullptr);
}

std::vector<CFontPanel::EnumEntry> SystemStyles(const char* face) {
    // Enumerate takes a null face as a request for the families, so a missing face returns no
    // styles instead.
    if (!face || !*face)
        return {};
    return Enumerate(face);
}

// An installed family keeps the name it was asked for. Otherwise the catalog's substitute supplies
// its first name, or the requested name stays when the substitute has none.
CString SystemFace(const LOGFONT& lf) {
    zvfont::FontCatalog& catalog = zvfont::FontCatalog::Instance();
    if (catalog.FindFamily(lf.lfFaceName))
        return CString(lf.lfFaceName);
    const zvfont::FontFamily& sub = catalog.Substitute(lf.lfFaceName, lf.lfCharSet);
    return sub.names.empty() ? CString(lf.lfFaceName) : sub.names[0];
}

// Where the panel learns the faces: the system's, unless a test put its own in the
// services.
struct FaceSources {
    CFontPanel::FamilyEnumerator families = SystemFamilies;
    CFontPanel::StyleEnumerator styles = SystemStyles;
    CFontPanel::FaceMatcher matcher = SystemFace;
};

// Returned by reference, so what SetEnumerators stores here is what later enumerations call.
FaceSources& Sources() {
    return zv::CurrentServices().Own<FaceSources>();
}

// Clears the whole field first, so no old bytes remain behind a shorter name, and copies at most
// size - 1 characters to keep a terminator. A null source leaves the field empty.
void CopyName(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    if (src)
        std::strncpy(dst, src, size - 1);
}

// An empty resource string counts as missing.
CString LoadText(UINT id, const char* fallback) {
    CString s;
    if (!s.LoadString(id) || s.IsEmpty())
        s = fallback;
    return s;
}

DWORD StyleOf(const LOGFONT& lf) {
    return (lf.lfItalic ? FONTREC_ITALIC : 0) | (lf.lfWeight >= kBoldWeight ? FONTREC_BOLD : 0);
}

// Replaces the whole LOGFONT, height and width included, and both names. Point, effects, lines and
// flags stay, so a caller that needs its own height or width must set them again afterwards.
void CopyEnum(FONTREC& rec, const ENUMLOGFONT& elf) {
    rec.lf = elf.elfLogFont;
    std::memcpy(rec.fullName, elf.elfFullName, LF_FULLFACESIZE);
    std::memcpy(rec.styleName, elf.elfStyle, LF_FACESIZE);
}

} // namespace

CFontPanel* GetFontPanel() {
    static CZvPanelSlot slot;
    return slot.Get<CFontPanel>();
}

// A null argument puts the system's own source back for that role.
void CFontPanel::SetEnumerators(FamilyEnumerator families, StyleEnumerator styles,
                                FaceMatcher matcher) {
    FaceSources& sources = Sources();
    sources.families = families ? std::move(families) : FamilyEnumerator(SystemFamilies);
    sources.styles = styles ? std::move(styles) : StyleEnumerator(SystemStyles);
    sources.matcher = matcher ? std::move(matcher) : FaceMatcher(SystemFace);
}

// Reads decimal character sets separated by commas: "128, 134" adds 128 and 134, since atoi skips
// the leading blank.
void CFontPanel::AddCharsetList(const char* list) {
    if (!list)
        return;
    const char* piece = list;
    for (const char* p = list;; ++p) {
        // Steps over a double-byte character whole, so its second byte is not tested as a
        // separator. The test of p[1] keeps a lead byte at the very end from carrying the loop
        // past the terminator.
        if (*p && IsDBCSLeadByte(BYTE(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == ',' || *p == 0) {
            // An empty piece (",," or a trailing comma) names no character set:
            // reading it as 0 would make the Western set count as multi-byte.
            std::string s(piece, size_t(p - piece));
            if (s.find_first_not_of(" \t") != std::string::npos)
                AddMultiByteCharSet(BYTE(std::atoi(s.c_str())));
            // The end is tested after the piece has been added, so the last number needs no comma
            // behind it.
            if (*p == 0)
                break;
            piece = p + 1;
        }
    }
}

CFontPanel::CFontPanel() {
    if (!s_pFontList)
        s_pFontList = new std::vector<ENUMLOGFONT>;
    ++s_nFontListRefs;
    // The multi-byte character sets and the starting mode are set up by the first panel only; a
    // later panel must not reset the mode that an enumeration has found.
    if (!g_charsetsBuilt) {
        g_charsetsBuilt = true;
        AddMultiByteCharSet(GB2312_CHARSET);
        CString list;
        if (list.LoadString(IDS_FONT_MB_CHARSETS))
            AddCharsetList(list);
        s_nMultiByteMode = kAnsiCodePageIsDoubleByte ? 1 : 0;
    }
    // Unlike the list above, this is read for each panel. LoadFontSection uses it when a
    // double-byte section has no CharSet.
    CString cs;
    if (cs.LoadString(IDS_FONT_DEFAULT_MB_CHARSET))
        m_nDefaultCharset = BYTE(std::atoi(cs));
    else
        m_nDefaultCharset = SHIFTJIS_CHARSET;
}

CFontPanel::~CFontPanel() {
    // Setting the pointer to null lets the next panel create a new list and makes EnumDisplayFonts
    // return early when no panel exists.
    if (--s_nFontListRefs == 0) {
        delete s_pFontList;
        s_pFontList = nullptr;
    }
}

// The reference count is left alone, because both panels already hold their own reference to the
// face list.
CFontPanel& CFontPanel::operator=(const CFontPanel& other) {
    if (this != &other) {
        CopyFrom(&other);
        m_multiByteFont = other.m_multiByteFont;
        m_singleByteFont = other.m_singleByteFont;
        m_bSingleByteOnly = other.m_bSingleByteOnly;
        m_styleList = other.m_styleList;
    }
    return *this;
}

// The double-byte font is in force only when such faces exist and the single-byte choice is off.
void CFontPanel::GetFont(FONTREC& out) const {
    if (!m_bSingleByteOnly && s_nMultiByteMode)
        GetCurrentFont(out);
    else
        out = m_singleByteFont;
}

// Face and flags come from the font of the current mode, while size, effect and lines are taken
// from the single-byte record. SetFont keeps these equal in both records.
void CFontPanel::GetCurrentFont(FONTREC& out) const {
    out = s_nMultiByteMode ? m_multiByteFont : m_singleByteFont;
    out.Effect = m_singleByteFont.Effect;
    out.Underline = m_singleByteFont.Underline;
    out.Strikeout = m_singleByteFont.Strikeout;
    out.Point = m_singleByteFont.Point;
}

// Stores the record in the slot for its character set and gives the other slot the same size,
// effect, lines and flags, but not the face. Without multi-byte mode a double-byte record also
// goes into the single-byte slot.
void CFontPanel::SetFont(const FONTREC& rec) {
    FONTREC* other;
    if (!IsMultiByteCharSet(rec.lf) || !s_nMultiByteMode) {
        m_singleByteFont = rec;
        m_bSingleByteOnly = 1;
        // Without multi-byte mode this points at the record just stored, so the copies below
        // change nothing and the double-byte font stays as it was.
        other = s_nMultiByteMode ? &m_multiByteFont : &m_singleByteFont;
    } else {
        m_multiByteFont = rec;
        m_bSingleByteOnly = 0;
        other = &m_singleByteFont;
    }
    other->Effect = rec.Effect;
    other->Underline = rec.Underline;
    other->Strikeout = rec.Strikeout;
    other->Point = rec.Point;
    // The list follows the face just set, so FindStyleVariant with an empty face answers for that
    // face.
    RebuildStyleList(rec);
    other->flags = rec.flags;
}

// The casts keep the bits, so a field of -1 is reported as 0xFFFFFFFF.
void CFontPanel::GetFontStatus(CFontStatus& out) const {
    FONTREC f;
    GetFont(f);
    out.m_strFace = CString(f.lf.lfFaceName, int(strnlen(f.lf.lfFaceName, LF_FACESIZE)));
    out.m_nStyle = f.flags;
    out.m_nPoint = DWORD(f.Point);
    out.m_nEffect = DWORD(f.Effect);
    out.m_nStrikeout = DWORD(f.Strikeout);
    out.m_nUnderline = DWORD(f.Underline);
}

void CFontPanel::RebuildStyleList(const FONTREC& rec) {
    // One byte longer than the name and zeroed, so a name that fills all of LF_FACESIZE is still
    // terminated.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, rec.lf.lfFaceName, LF_FACESIZE);
    BuildStyleList(face, m_styleList);
}

// A leading '@' marks the vertical-writing twin of a face. The two names are compared as prefixes,
// so longer names that begin with them are hidden too.
bool CFontPanel::IsHiddenFace(const char* face) {
    return face[0] == '@' || std::strncmp(face, "ZV Frame", 8) == 0 ||
           std::strncmp(face, "VT Face", 7) == 0;
}

// Rebuilds the shared list from the outline families that are not hidden, then derives the mode
// from the counts. The optional caller is the panel that is switched to single-byte when no
// double-byte face turns up.
void CFontPanel::EnumDisplayFonts(CFontPanel* caller) {
    if (!s_pFontList)
        return;
    // Emptied in place, so the pointer that other code holds to the shared list stays valid; its
    // elements do not.
    s_pFontList->clear();
    s_nMultiByteFaces = s_nShiftJisFaces = 0;
    for (const EnumEntry& e : Sources().families()) {
        char face[LF_FACESIZE + 1] = {};
        std::memcpy(face, e.elf.elfLogFont.lfFaceName, LF_FACESIZE);
        if (IsHiddenFace(face) || !(e.fontType & TRUETYPE_FONTTYPE))
            continue;
        s_pFontList->push_back(e.elf);
        if (int mb = IsMultiByteCharSet(e.elf.elfLogFont)) {
            ++s_nMultiByteFaces;
            s_lastMultiByteFace = e.elf;
            // IsMultiByteCharSet returns 2 for this group and another nonzero value for the other
            // multi-byte sets.
            if (mb == 2)
                ++s_nShiftJisFaces;
        } else {
            s_lastSingleByteFace = e.elf;
        }
    }
    if (s_nMultiByteFaces) {
        // Three multi-byte faces with one in the second group give mode 2; three with none give
        // mode 1.
        s_nMultiByteMode = s_nShiftJisFaces ? 2 : 1;
    } else {
        s_nMultiByteMode = 0;
        if (caller)
            caller->m_bSingleByteOnly = 1;
    }
}

// Builds the styles offered for one face: duplicates dropped, missing italic and bold variants
// added, and the result sorted. An empty input gives an empty list, which callers take as a face
// without outline styles.
void CFontPanel::ArrangeStyleList(const std::vector<ENUMLOGFONT>& enumerated,
                                  std::vector<ENUMLOGFONT>& out) {
    out.clear();
    for (const ENUMLOGFONT& e : enumerated) {
        // Styles are told apart by name only, and the first entry with a name wins.
        bool seen = std::any_of(out.begin(), out.end(), [&](const ENUMLOGFONT& k) {
            return std::strncmp(k.elfStyle, e.elfStyle, LF_FACESIZE) == 0;
        });
        if (seen)
            continue;
        ENUMLOGFONT k{};
        k.elfLogFont = e.elfLogFont;
        std::memset(k.elfLogFont.lfFaceName, 0, LF_FACESIZE);
        std::strncpy(k.elfLogFont.lfFaceName, e.elfLogFont.lfFaceName, LF_FACESIZE - 1);
        // Leaves the last byte of the full name zero, so a nonzero byte there belongs to a
        // synthesized style.
        CopyName(k.elfFullName, LF_FULLFACESIZE,
                 std::string(e.elfFullName, strnlen(e.elfFullName, LF_FULLFACESIZE - 1)).c_str());
        CopyName(k.elfStyle, LF_FACESIZE,
                 std::string(e.elfStyle, strnlen(e.elfStyle, LF_FACESIZE - 1)).c_str());
        // Width 0 lets the font mapper use the natural proportions, and the precision restricts it
        // to TrueType fonts.
        k.elfLogFont.lfWidth = 0;
        k.elfLogFont.lfOutPrecision = kOutlineOnly;
        out.push_back(k);
    }
    if (out.empty())
        return;
    auto has = [&](bool italic, bool bold) {
        return std::any_of(out.begin(), out.end(), [&](const ENUMLOGFONT& k) {
            return (k.elfLogFont.lfItalic != 0) == italic &&
                   (k.elfLogFont.lfWeight >= kBoldWeight) == bold;
        });
    };
    // Held by value, because push_back in synth can reallocate the vector and leave a reference
    // dangling.
    const ENUMLOGFONT first = out.front();
    auto synth = [&](bool italic, bool bold, UINT id, const char* fallback, BYTE mark) {
        ENUMLOGFONT s = first;
        if (italic)
            s.elfLogFont.lfItalic = 255;
        if (bold)
            s.elfLogFont.lfWeight = 700;
        CopyName(s.elfStyle, LF_FACESIZE, LoadText(id, fallback));
        // This byte is no longer a terminator, so the full name has to be read with a length
        // limit.
        s.elfFullName[LF_FULLFACESIZE - 1] = char(mark);
        out.push_back(s);
    };
    // All four are tested before anything is added, so a synthesized italic cannot count as a real
    // one. A face with only a regular style gains three entries, one with only bold gains bold
    // italic, and one with only bold italic gains none.
    const bool regular = has(false, false), italic = has(true, false), bold = has(false, true),
               boldItalic = has(true, true);
    if (regular) {
        if (!italic)
            synth(true, false, IDS_FONT_SYNTH_ITALIC, "Italic", kMarkItalic);
        if (!bold)
            synth(false, true, IDS_FONT_SYNTH_BOLD, "Bold", kMarkBold);
        if (!boldItalic)
            synth(true, true, IDS_FONT_SYNTH_BOLDITALIC, "Bold Italic", kMarkBoldItalic);
    } else if (!boldItalic && (italic || bold)) {
        synth(true, true, IDS_FONT_SYNTH_BOLDITALIC, "Bold Italic", kMarkBoldItalic);
    }
    // Orders regular 0, italic 1, bold 2 and bold italic 3. The sort is stable, so styles with the
    // same key, such as two upright weights below 500, keep their enumerated order.
    std::stable_sort(out.begin(), out.end(), [](const ENUMLOGFONT& a, const ENUMLOGFONT& b) {
        auto key = [](const ENUMLOGFONT& e) {
            return (e.elfLogFont.lfWeight >= kBoldWeight ? 2 : 0) + (e.elfLogFont.lfItalic ? 1 : 0);
        };
        return key(a) < key(b);
    });
}

// Other font types are dropped before arranging, so a face without outline styles gets no
// synthesized ones either.
void CFontPanel::BuildStyleList(const char* face, std::vector<ENUMLOGFONT>& out) {
    std::vector<ENUMLOGFONT> outline;
    for (const EnumEntry& e : Sources().styles(face))
        if (e.fontType & TRUETYPE_FONTTYPE)
            outline.push_back(e.elf);
    ArrangeStyleList(outline, out);
}

// Looks for the exact slant and weight, then the same slant, then the same weight, then takes the
// first style. In a face with only Bold and Bold Italic, a request for plain italic misses the
// exact match and gets Bold Italic by slant. An empty face name means the current default face and
// returns its first style, whatever style was asked for. On FALSE, out is not written.
BOOL CFontPanel::FindStyleVariant(const char* face, DWORD style, ENUMLOGFONT& out) const {
    if (!face || !*face) {
        // The current default face may have no outline style at all.
        if (m_styleList.empty())
            return FALSE;
        out = m_styleList.front();
        return TRUE;
    }
    std::vector<ENUMLOGFONT> list;
    BuildStyleList(face, list);
    const bool italic = style & FONTREC_ITALIC, bold = style & FONTREC_BOLD;
    auto isItalic = [](const ENUMLOGFONT& e) { return e.elfLogFont.lfItalic != 0; };
    auto isBold = [](const ENUMLOGFONT& e) { return e.elfLogFont.lfWeight >= kBoldWeight; };
    for (const ENUMLOGFONT& e : list)
        if (isItalic(e) == italic && isBold(e) == bold)
            return out = e, TRUE;
    for (const ENUMLOGFONT& e : list)
        if (isItalic(e) == italic)
            return out = e, TRUE;
    // The face is unknown or has no outline style, so the last multi-byte face seen stands in,
    // without regard to the style.
    if (list.empty()) {
        if (!s_lastMultiByteFace.elfLogFont.lfFaceName[0])
            return FALSE;
        out = s_lastMultiByteFace;
        return TRUE;
    }
    for (const ENUMLOGFONT& e : list)
        if (isBold(e) == bold)
            return out = e, TRUE;
    out = list.front();
    return TRUE;
}

// Maps the record to an installed face and the nearest style. The result is TRUE even when no
// variant was found and the face stayed as it was, so it does not tell whether anything changed.
BOOL CFontPanel::ValidateFont(FONTREC& rec) {
    LOGFONT lf = rec.lf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    const CString actual = Sources().matcher(lf);
    // Saved because CopyEnum overwrites the whole LOGFONT; the height is likewise rebuilt from
    // Point below.
    const LONG width = rec.lf.lfWidth;
    ENUMLOGFONT elf;
    if (FindStyleVariant(actual, StyleOf(rec.lf), elf))
        CopyEnum(rec, elf);
    rec.lf.lfHeight = -rec.Point;
    rec.lf.lfWidth = width;
    return TRUE;
}

// Reads one section into a fresh record, replacing missing values with defaults. An empty face or
// style name counts as missing.
void CFontPanel::LoadFontSection(LPCTSTR section, FONTREC& rec, BOOL singleByte) {
    CEditorServices* p = &EditorServices();
    rec = FONTREC{};
    CString face = p->GetString(section, "FontName");
    if (face.IsEmpty())
        face = LoadText(singleByte ? IDS_FONT_DEFAULT_SB_FACE : IDS_FONT_DEFAULT_MB_FACE,
                        singleByte ? "DejaVu Sans" : "IPAGothic");
    CString style = p->GetString(section, "FontStyle");
    if (style.IsEmpty())
        style =
            LoadText(singleByte ? IDS_FONT_DEFAULT_SB_STYLE : IDS_FONT_DEFAULT_MB_STYLE, "Regular");
    CopyName(rec.lf.lfFaceName, LF_FACESIZE, face);
    // Provisional: ValidateFont chooses by italic and weight, not by this name, and replaces it
    // when it finds a variant.
    CopyName(rec.styleName, LF_FACESIZE, style);
    rec.lf.lfCharSet =
        BYTE(p->GetInt(section, "CharSet", singleByte ? DEFAULT_CHARSET : m_nDefaultCharset));
    rec.lf.lfItalic = BYTE(p->GetInt(section, "Italic", 0));
    // "Bold" holds a weight such as 400 or 700, not a yes or no.
    rec.lf.lfWeight = p->GetInt(section, "Bold", FW_NORMAL);
    rec.Effect = p->GetInt(section, "Effect", 0);
    rec.Underline = p->GetInt(section, "Underline", 0);
    rec.Strikeout = p->GetInt(section, "Strikeout", 0);
    rec.Point = p->GetInt(section, "Point", kDefaultPoint);
    // A size of zero or less would give no usable height, so the default replaces it.
    if (rec.Point < 1)
        rec.Point = kDefaultPoint;
    rec.lf.lfOutPrecision = kOutlineOnly;
    rec.lf.lfPitchAndFamily = kVariablePitch;
    rec.lf.lfHeight = -rec.Point;
    rec.flags = StyleOf(rec.lf);
    // Comes last, because it needs the face, character set, italic, weight and Point read above.
    ValidateFont(rec);
}

namespace {
// Uses the same keys as LoadFontSection, so a key changed in one must change in the other.
void WriteFontSection(LPCTSTR section, const FONTREC& f) {
    CEditorServices* p = &EditorServices();
    p->WriteString(section, "FontName",
                   CString(f.lf.lfFaceName, int(strnlen(f.lf.lfFaceName, LF_FACESIZE))));
    p->WriteString(section, "FontStyle",
                   CString(f.styleName, int(strnlen(f.styleName, LF_FACESIZE))));
    p->WriteInt(section, "CharSet", f.lf.lfCharSet);
    p->WriteInt(section, "Italic", f.lf.lfItalic);
    p->WriteInt(section, "Bold", f.lf.lfWeight);
    p->WriteInt(section, "Effect", f.Effect);
    p->WriteInt(section, "Underline", f.Underline);
    p->WriteInt(section, "Strikeout", f.Strikeout);
    p->WriteInt(section, "Point", f.Point);
}
} // namespace

// With double-byte faces the two fonts have sections of their own; without them the single "Font"
// section is read and the double-byte record is left alone.
void CFontPanel::LoadSettings() {
    CZvPanel::LoadSettings();
    EnumDisplayFonts(this);
    if (s_nMultiByteMode) {
        m_bSingleByteOnly = DWORD(EditorServices().GetInt("Font", "IsSBFont", 0));
        LoadFontSection("Font\\SingleByte", m_singleByteFont, TRUE);
        LoadFontSection("Font\\MultiByte", m_multiByteFont, FALSE);
        // Validation may have ended on a face that is not multi-byte. The first multi-byte face of
        // the list then takes its place, while the size and effects read from the settings stay.
        if (!IsMultiByteCharSet(m_multiByteFont.lf) && s_pFontList) {
            auto it =
                std::find_if(s_pFontList->begin(), s_pFontList->end(), [](const ENUMLOGFONT& e) {
                    return IsMultiByteCharSet(e.elfLogFont) != 0;
                });
            if (it != s_pFontList->end()) {
                CopyEnum(m_multiByteFont, *it);
                m_multiByteFont.lf.lfWidth = 0;
            }
        }
    } else {
        LoadFontSection("Font", m_singleByteFont, TRUE);
        m_bSingleByteOnly = 1;
    }
    // Builds the list for the same font that GetFont returns.
    RebuildStyleList(m_bSingleByteOnly || !s_nMultiByteMode ? m_singleByteFont : m_multiByteFont);
}

// Without multi-byte mode only "Font" is written, so the two separate sections keep what an
// earlier save put there.
void CFontPanel::SaveSettings() {
    if (s_nMultiByteMode) {
        EditorServices().WriteInt("Font", "IsSBFont", int(m_bSingleByteOnly));
        WriteFontSection("Font\\SingleByte", m_singleByteFont);
        WriteFontSection("Font\\MultiByte", m_multiByteFont);
    } else {
        WriteFontSection("Font", m_singleByteFont);
    }
}

// Enumerates first, because ValidateFont can fall back on the last multi-byte face found and the
// mode decides whether the second font is checked.
int CFontPanel::OnFontChange() {
    EnumDisplayFonts(this);
    ValidateFont(m_singleByteFont);
    if (s_nMultiByteMode)
        ValidateFont(m_multiByteFont);
    // No test of the mode is needed: without double-byte faces, EnumDisplayFonts has just set
    // m_bSingleByteOnly on this panel.
    RebuildStyleList(m_bSingleByteOnly ? m_singleByteFont : m_multiByteFont);
    return 0;
}

void CFontPanel::Serialize(CArchive& ar) {
    CZvPanel::Serialize(ar);
    if (ar.IsStoring()) {
        // Both records are stored as raw bytes, so a change to the size or layout of FONTREC
        // changes the stored format.
        ar.Write(&m_singleByteFont, sizeof(FONTREC));
        ar.Write(&m_multiByteFont, sizeof(FONTREC));
        ar << m_bSingleByteOnly;
    } else {
        // Read into locals, so the members change only after all three values have been read.
        FONTREC sb, mb;
        DWORD only;
        ar.EnsureRead(&sb, sizeof(FONTREC));
        ar.EnsureRead(&mb, sizeof(FONTREC));
        ar >> only;
        for (FONTREC* f : {&sb, &mb}) {
            BoundStoredFont(*f);
            // The bits are added to the stored flags: a weight of 700 sets the bold bit even if it
            // was stored clear, and no stored bit is removed.
            f->flags |= StyleOf(f->lf);
        }
        m_singleByteFont = sb;
        m_multiByteFont = mb;
        m_bSingleByteOnly = only;
    }
}
