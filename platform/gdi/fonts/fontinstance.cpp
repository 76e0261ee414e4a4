/*
 * Turns a LOGFONT into a realised font and answers questions about it: text metrics, glyph
 * outlines, bitmaps, advances and font listings. FontInstance::Get picks a family and style from
 * the catalogue, borrows a shared FreeType face and scales design figures through MakeTextMetrics,
 * which enumeration uses too. Glyph queries go through LoadOutline, which applies synthetic
 * styles, vertical turning, rotation and the caller's matrix. Results are then measured,
 * rasterized or written as native records, and kept in per-instance caches. One recursive mutex
 * guards the FreeType state, because instances of different sizes share a face and must activate
 * their own size first.
 */
#include "platform/gdi/fonts/fontinstance.h"

#include "platform/core/dbcs.h"
#include "platform/gdi/fonts/designmetrics.h"
#include "platform/gdi/fonts/fontcatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zvfont {

namespace {

// Recursive because locked code calls locked code: GlyphOutline holds it through
// GlyphOutlineUncached and LoadOutline, and evicting an instance in FontInstance::Get can run
// ~Impl, which locks again.
std::recursive_mutex g_ftMutex;

// Created on first use and not freed, since cached instances may still close faces while the
// process exits.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Rounds a quotient the caller has already computed. Halves go away from zero: 2.5 gives 3 and
// -2.5 gives -3.
long RoundDiv(double v) {
    return long(std::lround(v));
}

// FreeType 26.6 and 16.16 helpers.
inline long F26(double px) {
    return long(std::lround(px * 64.0));
}
inline FIXED FixedFrom26(FT_Pos v) {
    // Ten more fraction bits: 1.5 pixels is 96 in 26.6 and 98304 in 16.16, stored as value 1,
    // fract 0x8000. For -0.5 pixels the result is value -1, fract 0x8000.
    LONG l = LONG(v) << 10; // 26.6 -> 16.16
    FIXED f;
    f.fract = WORD(l & 0xFFFF);
    f.value = SHORT(l >> 16);
    return f;
}

bool IsDoubleByteChar(UINT ch) {
    return ch > 0xFF;
}

// MakeTextMetrics divides by ascent plus descent, so a face that reports no cell gets one of
// exactly an em, split 80 to 20.
void FixEmptyCell(DesignMetrics& dm) {
    if (dm.winAscent + dm.winDescent <= 0) {
        dm.winAscent = dm.upem * 0.8;
        dm.winDescent = dm.upem * 0.2;
    }
}

// From an open face (its Unicode character map selected).
DesignMetrics DesignMetricsOf(FT_Face face) {
    DesignMetrics dm;
    // The em size is a divisor in all scaling, so zero must not get through; faces without one are
    // treated as 2048 units.
    dm.upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // A zero OS/2 ascent counts as absent, but a zero descent is believed when the ascent is set,
    // since a face may have nothing below the baseline. FreeType's descender is negative below the
    // baseline, hence the sign change.
    dm.winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    dm.winDescent =
        os2 && (os2->usWinAscent || os2->usWinDescent) ? os2->usWinDescent : -face->descender;
    FixEmptyCell(dm);
    dm.avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;
    // The average width divides lfWidth later, so it must end up positive. The advance of 'x' in
    // font units comes next, then half an em. This lookup is why the Unicode character map must be
    // selected beforehand.
    if (dm.avgUnits == 0) {
        FT_UInt gx = FT_Get_Char_Index(face, 'x');
        if (gx && FT_Load_Glyph(face, gx, FT_LOAD_NO_SCALE) == 0)
            dm.avgUnits = face->glyph->advance.x;
        else
            dm.avgUnits = dm.upem / 2;
    }
    dm.lineGap = hhea ? hhea->Line_Gap : 0;
    dm.hheaSpan =
        hhea ? double(hhea->Ascender) - double(hhea->Descender) : dm.winAscent + dm.winDescent;
    dm.maxAdv = hhea && hhea->advance_Width_Max ? hhea->advance_Width_Max : face->max_advance_width;
    return dm;
}

// The same figures read straight from the font file's tables, without
// opening the face: listing every installed family would otherwise parse
// each face whole (large collections many times over) before the editor can
// show its first window. Only faces whose tables give every figure directly
// are read this way; for the rest the caller opens the face.
bool DesignMetricsFromFile(const std::string& file, int index, DesignMetrics& dm) {
    if (index < 0 || index > 0xFFFF) // named instances of variable faces
        return false;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    // Succeeds only when all n bytes arrive, so a truncated file fails instead of leaving a buffer
    // half filled.
    auto read = [f](long at, void* to, size_t n) {
        return std::fseek(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
    };
    auto u16 = [](const BYTE* p) { return unsigned(p[0]) << 8 | p[1]; };
    // Table numbers are big-endian. Going through uint16_t and int16_t restores the sign: bytes FF
    // 38 are 65336 unsigned and -200 here.
    auto s16 = [&](const BYTE* p) { return double(int16_t(uint16_t(u16(p)))); };
    auto u32 = [](const BYTE* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    bool ok = false;
    BYTE hdr[12];
    long base = 0;
    if (read(0, hdr, 12)) {
        // A collection starts with a face count at byte 8 and an array of 4-byte offsets from byte
        // 12, so face 2 has its offset at byte 20. The header at that offset replaces the
        // collection's in hdr, and from there both kinds of file are handled alike.
        if (std::memcmp(hdr, "ttcf", 4) == 0) {
            BYTE off[4];
            if (uint32_t(index) < u32(hdr + 8) && read(12 + 4L * index, off, 4)) {
                base = long(u32(off));
                ok = read(base, hdr, 12);
            }
        } else {
            // A plain font file holds a single face, so any other index is refused.
            ok = index == 0;
        }
    }
    // hdr is read only after ok is set; if the file was too short its bytes are uninitialized.
    const uint32_t version = ok ? u32(hdr) : 0;
    ok = ok && (version == 0x00010000 || std::memcmp(hdr, "OTTO", 4) == 0 ||
                std::memcmp(hdr, "true", 4) == 0);
    BYTE head[20] = {}, os2[78] = {}, hhea[12] = {};
    bool haveHead = false, haveOs2 = false, haveHhea = false;
    const unsigned tables = ok ? u16(hdr + 4) : 0;
    // Walks the 16-byte table records: tag, checksum, offset, length. The cap of 512 bounds the
    // work when a damaged header claims thousands of tables.
    for (unsigned i = 0; ok && i < tables && i < 512; ++i) {
        BYTE rec[16];
        if (!read(base + 12 + 16L * i, rec, 16)) {
            ok = false;
            break;
        }
        // Table offsets count from the start of the file, even inside a collection, so base is not
        // added here.
        const long at = long(u32(rec + 8));
        const uint32_t len = u32(rec + 12);
        // A table shorter than the bytes needed counts as missing, which sends the caller to
        // FreeType. An old, short OS/2 table without the window ascent and descent is such a case.
        if (std::memcmp(rec, "head", 4) == 0 && len >= sizeof head)
            haveHead = read(at, head, sizeof head);
        else if (std::memcmp(rec, "OS/2", 4) == 0 && len >= sizeof os2)
            haveOs2 = read(at, os2, sizeof os2);
        else if (std::memcmp(rec, "hhea", 4) == 0 && len >= sizeof hhea)
            haveHhea = read(at, hhea, sizeof hhea);
    }
    std::fclose(f);
    if (!ok || !haveHead || !haveOs2 || !haveHhea)
        return false;
    const unsigned upem = u16(head + 18), winAscent = u16(os2 + 74), winDescent = u16(os2 + 76);
    const double avg = s16(os2 + 2);
    const unsigned maxAdv = u16(hhea + 10);
    // These are the values for which DesignMetricsOf would use a fallback that may need the open
    // face. Refusing them keeps both ways of reading in agreement.
    if (upem < 16 || winAscent == 0 || avg <= 0 || maxAdv == 0)
        return false;
    dm.upem = upem;
    dm.winAscent = winAscent;
    dm.winDescent = winDescent;
    FixEmptyCell(dm);
    dm.avgUnits = avg;
    dm.lineGap = s16(hhea + 8);
    dm.hheaSpan = s16(hhea + 4) - s16(hhea + 6);
    dm.maxAdv = maxAdv;
    return true;
}

// Pixel sizes and factors for one realised size. The two axes differ when lfWidth asks for a
// narrower or wider face than the design.
struct Scaling {
    double ppemX = 12, ppemY = 12;
    double scaleX = 1, scaleY = 1; // font units -> pixels
    FT_Pos boldStrength = 0;       // 26.6
};

// Text metrics of a style of a family realised for `lf`; the one rule both a
// realised font and the font enumeration use.
Scaling MakeTextMetrics(const DesignMetrics& dm, const LOGFONT& lf, const FontFamily& fam,
                        const FaceStyle& st, TEXTMETRIC& tm) {
    const int wantWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    const bool wantItalic = lf.lfItalic != 0;
    // Bold is synthesized only when the request is at least semibold and the style found is
    // lighter; a real bold is left as drawn. FontInstance::Get repeats this test for the outlines,
    // so both must change together.
    const bool synthBold = wantWeight >= FW_SEMIBOLD && st.weight < FW_SEMIBOLD;
    const double upem = dm.upem;
    Scaling sc;
    // Height: negative = em height, positive = cell height (ascent + descent).
    if (lf.lfHeight < 0)
        sc.ppemY = -double(lf.lfHeight);
    else if (lf.lfHeight > 0)
        sc.ppemY = double(lf.lfHeight) * upem / (dm.winAscent + dm.winDescent);
    else
        sc.ppemY = 16.0 * upem / (dm.winAscent + dm.winDescent);
    // Keeps extreme requests within a range that FreeType's 26.6 sizes can express, and keeps the
    // scale above zero.
    sc.ppemY = std::clamp(sc.ppemY, 1.0 / 64, 16384.0);
    // Worked case: with an em of 2048 and a cell of 2560 units, lfHeight 20 gives 20 * 2048 / 2560
    // = 16 pixels per em, the same as lfHeight -16.
    sc.scaleY = sc.ppemY / upem;
    // Width: the average character width becomes lfWidth.
    sc.ppemX = sc.ppemY;
    // With an em of 2048 and an average width of 1024, lfWidth 8 gives 8 * 2048 / 1024 = 16 pixels
    // per em. The sign of lfWidth is ignored, and zero keeps the width in proportion to the
    // height.
    if (lf.lfWidth > 0)
        sc.ppemX = std::clamp(double(lf.lfWidth) * upem / dm.avgUnits, 1.0 / 64, 16384.0);
    else if (lf.lfWidth < 0)
        sc.ppemX = std::clamp(double(-lf.lfWidth) * upem / dm.avgUnits, 1.0 / 64, 16384.0);
    sc.scaleX = sc.ppemX / upem;
    // One twenty-fourth of the em, but at least one pixel (64 in 26.6), so small text still looks
    // bolder. An em of 48 pixels gives 2 pixels.
    if (synthBold)
        sc.boldStrength = std::max<FT_Pos>(64, F26(sc.ppemY / 24.0));

    tm = TEXTMETRIC{};
    tm.tmAscent = LONG(RoundDiv(dm.winAscent * sc.scaleY));
    tm.tmDescent = LONG(RoundDiv(dm.winDescent * sc.scaleY));
    // Summed from the rounded parts, not rounded separately, so ascent plus descent equals the
    // height exactly.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(RoundDiv(sc.ppemY)));
    // The part of the line gap not already covered by the cell being taller than the hhea span. A
    // gap of 100 with a cell of 2500 and a span of 2450 leaves 50 units; a negative rest becomes
    // zero.
    tm.tmExternalLeading = std::max<LONG>(
        0,
        LONG(RoundDiv((dm.lineGap - ((dm.winAscent + dm.winDescent) - dm.hheaSpan)) * sc.scaleY)));
    tm.tmAveCharWidth = std::max<LONG>(1, LONG(RoundDiv(dm.avgUnits * sc.scaleX)));
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, LONG(RoundDiv(dm.maxAdv * sc.scaleX)));
    if (synthBold) {
        // Emboldening widens each advance, so the widths grow by the strength rounded to pixels:
        // 128 in 26.6 adds 2.
        LONG extra = LONG((sc.boldStrength + 32) >> 6);
        tm.tmAveCharWidth += extra;
        tm.tmMaxCharWidth += extra;
    }
    tm.tmWeight = synthBold ? FW_BOLD : st.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    // Follows the request, not the style, because a missing italic is produced by slanting the
    // upright outline.
    tm.tmItalic = wantItalic ? 255 : 0;
    tm.tmUnderlined = lf.lfUnderline;
    tm.tmStruckOut = lf.lfStrikeOut;
    // The TMPF_FIXED_PITCH bit is set for variable-pitch families, following the platform's
    // inverted meaning.
    tm.tmPitchAndFamily =
        BYTE(fam.family | TMPF_TRUETYPE | TMPF_VECTOR | (fam.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    // Needs a family with at least one character set. The requested one is reported only if the
    // family has it; otherwise the primary one stands.
    BYTE cs = fam.charsets.front();
    if (lf.lfCharSet != DEFAULT_CHARSET &&
        std::find(fam.charsets.begin(), fam.charsets.end(), lf.lfCharSet) != fam.charsets.end())
        cs = lf.lfCharSet;
    tm.tmCharSet = cs;
    return sc;
}

} // namespace

// Glyph outline in 26.6 pixel units with y up, after every transformation,
// plus the advance vector transformed the same way.
struct OutlineData {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Vector advance{0, 0};
    // True for glyphs without points, such as a space. Such a glyph is still valid and has an
    // advance.
    bool empty = true;
    // The returned outline points into the vectors, so FreeType calls on it change this object.
    // Resizing a vector while the view is in use would leave it dangling.
    FT_Outline View() {
        FT_Outline o{};
        o.n_points = short(points.size());
        o.n_contours = short(contours.size());
        o.points = points.data();
        o.tags = tags.data();
        o.contours = contours.data();
        o.flags = FT_OUTLINE_NONE;
        return o;
    }
};

// Open faces, one per font file and face index, shared by every realised size of them
// (each instance has its own FT_Size): realising another size then costs no file
// opening and parsing. A face closes with its last instance. Guarded by g_ftMutex.
struct SharedFace {
    // Several instances hold this pointer, so the face's current size may belong to another one.
    // Call Impl::Activate before a scaled query.
    FT_Face face = nullptr;
    DesignMetrics metrics;
    // Number of instances holding the face. AcquireFace raises it and ReleaseFace closes the face
    // when it reaches zero.
    int users = 0;
};
std::map<std::pair<std::string, long>, SharedFace>& SharedFaces() {
    // Never destroyed: instances cached elsewhere release their faces at exit.
    static auto* faces = new std::map<std::pair<std::string, long>, SharedFace>;
    return *faces;
}

// The glyph of a character code of the code page. Symbol faces (only a symbol
// character map, as private picture fonts have) take single-byte codes as they
// stand, at 0xF000 + code, whatever the code page would make of them.
FT_UInt CharGlyphIndex(FT_Face face, UINT ch) {
    if (face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL) {
        if (ch > 0xFF)
            return 0;
        // Picture fonts usually place their glyphs at 0xF000 plus the code, so 0x41 is looked up
        // as 0xF041 first and as plain 0x41 after that.
        const FT_UInt gi = FT_Get_Char_Index(face, 0xF000 | ch);
        return gi ? gi : FT_Get_Char_Index(face, ch);
    }
    const char32_t u = CodePageCharToUnicode(ch);
    return u ? FT_Get_Char_Index(face, u) : 0;
}

// Returns null when FreeType can't open the file, and then no user is counted. The pointer stays
// valid while other faces come and go, because map entries don't move. Each success needs one
// ReleaseFace, and g_ftMutex must be held.
SharedFace* AcquireFace(const std::string& file, long index) {
    auto& faces = SharedFaces();
    const auto key = std::make_pair(file, index);
    auto it = faces.find(key);
    if (it == faces.end()) {
        FT_Face face = nullptr;
        if (FT_New_Face(Library(), file.c_str(), index, &face) != 0)
            return nullptr;
        // A symbol face has no Unicode map: its own map takes the single-byte codes.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
            FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
        SharedFace shared;
        shared.face = face;
        shared.metrics = DesignMetricsOf(face);
        it = faces.emplace(key, shared).first;
    }
    ++it->second.users;
    return &it->second;
}

// Finds the entry by its face pointer, since an instance doesn't keep the file name. It returns
// right after the erase because the iterator is no longer valid then.
void ReleaseFace(FT_Face face) {
    auto& faces = SharedFaces();
    for (auto it = faces.begin(); it != faces.end(); ++it) {
        if (it->second.face != face)
            continue;
        if (--it->second.users == 0) {
            FT_Done_Face(face);
            faces.erase(it);
        }
        return;
    }
}

struct FontInstance::Impl {
    FT_Face face = nullptr; // shared (SharedFaces); `size` is this instance's
    FT_Size size = nullptr;
    bool vertical = false; // "@" face: double-byte glyphs turned for vertical writing
    bool synthBold = false;
    bool synthItalic = false;
    double ppemY = 12, ppemX = 12;
    double scaleX = 1, scaleY = 1; // font units -> pixels
    FT_Pos boldStrength = 0;       // 26.6
    int ascentPx = 0, descentPx = 0;
    // The size goes first: FT_Done_Face frees the sizes still attached to a face, so the reverse
    // order could free this one twice. An instance that got no face has nothing to release.
    ~Impl() {
        if (face) {
            std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
            if (size)
                FT_Done_Size(size);
            ReleaseFace(face);
        }
    }
    // Makes this instance's size the face's current one (before any scaled query).
    void Activate() const {
        if (size)
            FT_Activate_Size(size);
    }
};

FontInstance::~FontInstance() = default;

std::shared_ptr<FontInstance> FontInstance::Get(const LOGFONT& lfIn) {
    // Held to the end, so two threads asking for the same font can't both realise it or disturb
    // the cache list.
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    // Small cache keyed by the LOGFONT bytes: text code realises the same few
    // fonts over and over.
    static std::list<std::pair<std::string, std::shared_ptr<FontInstance>>> cache;
    LOGFONT lf = lfIn;
    // Forces a terminator, as a caller may have filled all 32 bytes of the name.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    std::string key(reinterpret_cast<const char*>(&lf), sizeof(lf));
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first == key) {
            // Moves the hit to the front without copying, which keeps the list in order of last
            // use; the back is what gets evicted.
            cache.splice(cache.begin(), cache, it);
            return it->second;
        }
    }

    std::shared_ptr<FontInstance> fi(new FontInstance);
    fi->m_lf = lf;
    fi->m_impl = std::make_unique<Impl>();
    Impl& im = *fi->m_impl;

    const char* requested = lf.lfFaceName;
    // The '@' marks the vertical variant and is not part of the family name, so the lookup goes on
    // without it.
    if (requested[0] == '@') {
        im.vertical = true;
        ++requested;
    }
    FontCatalog& cat = FontCatalog::Instance();
    const FontFamily* fam = cat.FindFamily(requested);
    CString usedName;
    if (fam) {
        // The catalogue's own spelling of the matching name replaces the caller's, since
        // FindFamily ignores case and a family can have several names.
        usedName = requested;
        for (const CString& n : fam->names)
            if (n.CompareNoCase(requested) == 0)
                usedName = n;
    } else {
        fam = &cat.Substitute(requested, lf.lfCharSet);
        if (!fam->names.empty())
            usedName = fam->names.front();
    }
    fi->m_familyName = usedName;
    fi->m_faceName = im.vertical ? CString("@") + usedName : usedName;
    // This return, like the one for a face that fails to open, comes before the cache insertion,
    // so the next request tries again.
    if (fam->styles.empty())
        return fi; // no fonts at all on this machine: metrics stay zero

    int wantWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    bool wantItalic = lf.lfItalic != 0;
    const FaceStyle& st = FontCatalog::NearestStyle(*fam, wantWeight, wantItalic);
    im.synthItalic = wantItalic && !st.italic;
    im.synthBold = wantWeight >= FW_SEMIBOLD && st.weight < FW_SEMIBOLD;
    fi->m_styleName = Utf8ToCodePage(st.styleName);
    fi->m_fullName = Utf8ToCodePage(st.fullName);

    SharedFace* shared = AcquireFace(st.file, st.index);
    if (!shared)
        return fi;
    // Set straight after the face is acquired, because ~Impl uses it to decide whether there is a
    // user to give back.
    im.face = shared->face;
    FT_Face face = im.face;
    if (FT_New_Size(face, &im.size) != 0)
        im.size = nullptr;
    // FT_Set_Char_Size below changes whichever size is active. Without this step it would rescale
    // another instance sharing the face.
    im.Activate();
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const DesignMetrics dm = shared->metrics;
    const double upem = dm.upem;
    const double winAscent = dm.winAscent;

    Scaling sc = MakeTextMetrics(dm, lf, *fam, st, fi->m_tm);
    im.ppemX = sc.ppemX;
    im.ppemY = sc.ppemY;
    im.scaleX = sc.scaleX;
    im.scaleY = sc.scaleY;
    im.boldStrength = sc.boldStrength;
    // At 72 dots per inch one point is one pixel, so the pixel sizes can be passed as they are.
    FT_Set_Char_Size(face, F26(im.ppemX), F26(im.ppemY), 72, 72);

    // The baseline turns counter-clockwise by the escapement (tenths of a degree).
    fi->m_escapement = (lf.lfEscapement % 3600) * M_PI / 1800.0;
    const TEXTMETRIC& tm = fi->m_tm;
    im.ascentPx = tm.tmAscent;
    im.descentPx = tm.tmDescent;

    // Underline and strike-out, from the tables when present.
    double ulPos = post ? post->underlinePosition : -upem / 10;
    double ulSize = post && post->underlineThickness ? post->underlineThickness : upem / 20;
    double soPos = os2 && os2->yStrikeoutPosition ? os2->yStrikeoutPosition : winAscent / 3;
    double soSize = os2 && os2->yStrikeoutSize ? os2->yStrikeoutSize : ulSize;
    // Positions are relative to the baseline with y up, so an underline is normally negative. The
    // thickness is kept at one pixel or more, since at small sizes it would round to zero and the
    // line would vanish.
    fi->m_underlinePos = int(RoundDiv(ulPos * im.scaleY));
    fi->m_underlineSize = std::max(1, int(RoundDiv(ulSize * im.scaleY)));
    fi->m_strikePos = int(RoundDiv(soPos * im.scaleY));
    fi->m_strikeSize = std::max(1, int(RoundDiv(soSize * im.scaleY)));

    cache.emplace_front(key, fi);
    // Eviction only drops the cache's reference. An instance still held by a caller lives on, and
    // its face stays open.
    if (cache.size() > 48)
        cache.pop_back();
    return fi;
}

// With no buffer this returns the size needed: the structure plus four terminated names. Names of
// 5, 5, 7 and 12 bytes give 212 + 6 + 6 + 8 + 13 = 245. With a buffer it copies as much as fits
// and still returns the full size, so a caller may ask for just the leading fields.
UINT FontInstance::GetOutlineTextMetrics(UINT cb, OUTLINETEXTMETRIC* otm) const {
    std::string family = m_familyName.str(), face = m_faceName.str(), style = m_styleName.str(),
                full = m_fullName.str();
    UINT total = UINT(sizeof(OUTLINETEXTMETRIC) + family.size() + 1 + face.size() + 1 +
                      style.size() + 1 + full.size() + 1);
    if (cb == 0 || !otm)
        return total;
    std::vector<BYTE> buf(total, 0);
    OUTLINETEXTMETRIC o{};
    o.otmSize = total;
    o.otmTextMetrics = m_tm;
    const Impl& im = *m_impl;
    FT_Face f = im.face;
    auto* os2 = f ? static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)) : nullptr;
    auto* hhea = f ? static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA)) : nullptr;
    auto* post = f ? static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)) : nullptr;
    if (os2)
        std::memcpy(&o.otmPanoseNumber, os2->panose, sizeof(PANOSE));
    o.otmfsSelection = os2 ? os2->fsSelection : 0;
    o.otmfsType = os2 ? os2->fsType : 0;
    o.otmsCharSlopeRise = 1;
    o.otmsCharSlopeRun = 0;
    // Keeps the whole degrees of the 16.16 angle and reports tenths: -12 degrees becomes -120.
    o.otmItalicAngle = post ? int((post->italicAngle >> 16) * 10) : 0;
    o.otmEMSquare = f ? f->units_per_EM : 0;
    o.otmAscent = os2 ? int(RoundDiv(os2->sTypoAscender * im.scaleY)) : m_tm.tmAscent;
    o.otmDescent = os2 ? int(RoundDiv(os2->sTypoDescender * im.scaleY)) : -m_tm.tmDescent;
    o.otmLineGap = os2 ? UINT(std::max(0L, RoundDiv(os2->sTypoLineGap * im.scaleY))) : 0;
    o.otmsCapEmHeight = os2 ? UINT(std::max(0L, RoundDiv(os2->sCapHeight * im.scaleY))) : 0;
    o.otmsXHeight = os2 ? UINT(std::max(0L, RoundDiv(os2->sxHeight * im.scaleY))) : 0;
    if (f) {
        // Font box in pixels with y up, so top is normally greater than bottom.
        o.otmrcFontBox.left = LONG(RoundDiv(f->bbox.xMin * im.scaleX));
        o.otmrcFontBox.right = LONG(RoundDiv(f->bbox.xMax * im.scaleX));
        o.otmrcFontBox.top = LONG(RoundDiv(f->bbox.yMax * im.scaleY));
        o.otmrcFontBox.bottom = LONG(RoundDiv(f->bbox.yMin * im.scaleY));
    }
    o.otmMacAscent = hhea ? int(RoundDiv(hhea->Ascender * im.scaleY)) : m_tm.tmAscent;
    o.otmMacDescent = hhea ? int(RoundDiv(hhea->Descender * im.scaleY)) : -m_tm.tmDescent;
    o.otmMacLineGap = hhea ? UINT(std::max(0L, RoundDiv(hhea->Line_Gap * im.scaleY))) : 0;
    o.otmusMinimumPPEM = 9;
    if (os2) {
        o.otmptSubscriptSize = POINT{LONG(RoundDiv(os2->ySubscriptXSize * im.scaleX)),
                                     LONG(RoundDiv(os2->ySubscriptYSize * im.scaleY))};
        o.otmptSubscriptOffset = POINT{LONG(RoundDiv(os2->ySubscriptXOffset * im.scaleX)),
                                       LONG(RoundDiv(os2->ySubscriptYOffset * im.scaleY))};
        o.otmptSuperscriptSize = POINT{LONG(RoundDiv(os2->ySuperscriptXSize * im.scaleX)),
                                       LONG(RoundDiv(os2->ySuperscriptYSize * im.scaleY))};
        o.otmptSuperscriptOffset = POINT{LONG(RoundDiv(os2->ySuperscriptXOffset * im.scaleX)),
                                         LONG(RoundDiv(os2->ySuperscriptYOffset * im.scaleY))};
    }
    o.otmsStrikeoutSize = UINT(m_strikeSize);
    o.otmsStrikeoutPosition = m_strikePos;
    o.otmsUnderscoreSize = m_underlineSize;
    o.otmsUnderscorePosition = m_underlinePos;
    DWORD off = sizeof(OUTLINETEXTMETRIC);
    // Appends a name with its terminator and returns where it starts, counted from the start of
    // the structure. The total computed above must count the same four strings, or this would
    // write past the buffer.
    auto put = [&](const std::string& s) {
        DWORD at = off;
        std::memcpy(buf.data() + off, s.c_str(), s.size() + 1);
        off += DWORD(s.size() + 1);
        return at;
    };
    o.otmpFamilyName = put(family);
    o.otmpFaceName = put(face);
    o.otmpStyleName = put(style);
    o.otmpFullName = put(full);
    // Copied last, once put has supplied the name offsets. The copy to the caller then takes the
    // finished block.
    std::memcpy(buf.data(), &o, sizeof(o));
    std::memcpy(otm, buf.data(), std::min<UINT>(cb, total));
    return total;
}

bool FontInstance::HasGlyph(UINT ch) const {
    if (!m_impl->face)
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    return CharGlyphIndex(m_impl->face, ch) != 0;
}

// Produces the transformed outline behind bitmaps, metrics and advances. The order matters:
// embolden, slant, turn for vertical writing, then rotate and apply the matrix, so the synthetic
// styles act on the upright glyph. Returns false when there is no face, no glyph or no outline;
// blank glyphs succeed with empty set.
bool FontInstance::LoadOutline(UINT ch, const MAT2* mat, double escapement,
                               OutlineData& out) const {
    const Impl& im = *m_impl;
    if (!im.face)
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    FT_UInt gi = CharGlyphIndex(im.face, ch);
    if (gi == 0)
        return false;
    // Another instance may have used the shared face since the last call, and the glyph would load
    // at that instance's size.
    im.Activate();
    if (FT_Load_Glyph(im.face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = im.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Outline& src = slot->outline;
    // Copied because the slot belongs to the face and the next glyph load overwrites it.
    out.points.assign(src.points, src.points + src.n_points);
    out.tags.assign(src.tags, src.tags + src.n_points);
    out.contours.assign(src.contours, src.contours + src.n_contours);
    out.empty = src.n_points == 0;
    // Advance from the unhinted linear advance (16.16) -> 26.6.
    out.advance = FT_Vector{(slot->linearHoriAdvance + 512) >> 10, 0};
    FT_Outline o = out.View();
    if (im.synthBold && !out.empty) {
        FT_Outline_EmboldenXY(&o, im.boldStrength, im.boldStrength);
        // FreeType's emboldening grows the outline to the right and upward. Moving it back by half
        // the strength centres the growth on the original strokes.
        FT_Outline_Translate(&o, -im.boldStrength / 2, -im.boldStrength / 2);
    }
    if (im.synthBold)
        out.advance.x += im.boldStrength;
    if (im.synthItalic && !out.empty) {
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000}; // about 12 degrees
        FT_Outline_Transform(&o, &shear);
    }
    if (im.vertical && IsDoubleByteChar(ch)) {
        // Vertical faces turn full-width glyphs a quarter turn counter-clockwise so
        // that a run set at escapement 270 degrees reads top to bottom.
        FT_Pos adv = out.advance.x;
        FT_Pos asc = F26(im.ascentPx), desc = F26(im.descentPx);
        for (FT_Vector& p : out.points) {
            // Both old coordinates are saved first, since each new one depends on the other axis.
            // The turn maps (x, y) to (-y, x); adding the ascent makes the glyph start at x = 0,
            // and the second shift puts the middle of its advance at the middle of the cell
            // height.
            FT_Pos x = p.x, y = p.y;
            p.x = -y + asc;
            p.y = x - adv / 2 + (asc - desc) / 2;
        }
        // After the turn the glyph advances by its cell height, the distance between characters in
        // a column.
        out.advance.x = asc + desc;
    }
    // Escapement, then the caller's matrix.
    double c = std::cos(escapement), s = std::sin(escapement);
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    if (mat) {
        m11 = FixedToDouble(mat->eM11);
        m12 = FixedToDouble(mat->eM12);
        m21 = FixedToDouble(mat->eM21);
        m22 = FixedToDouble(mat->eM22);
    }
    // Column vectors: p' = M * R * p, with M = [[m11, m21], [m12, m22]].
    double a = m11 * c + m21 * s, b = m11 * -s + m21 * c;
    double cc = m12 * c + m22 * s, d = m12 * -s + m22 * c;
    auto apply = [&](FT_Vector& v) {
        double x = double(v.x), y = double(v.y);
        v.x = FT_Pos(std::lround(a * x + b * y));
        v.y = FT_Pos(std::lround(cc * x + d * y));
    };
    for (FT_Vector& p : out.points)
        apply(p);
    // The advance turns with the glyph, so the next character lands along the slanted baseline.
    apply(out.advance);
    return true;
}

namespace {

struct Box {
    long left = 0, top = 0, right = 0, bottom = 0; // pixels; top > bottom (y up)
};

// Rounds outward to whole pixels so no part of the glyph is cut off: 10 to 130 in 26.6 becomes
// pixels 0 to 3. A box without extent is widened to one pixel, so the bitmap sizes made from it
// are not zero.
Box PixelBox(FT_Outline& o) {
    FT_BBox bb;
    FT_Outline_Get_BBox(&o, &bb);
    Box b;
    b.left = long(std::floor(bb.xMin / 64.0));
    b.right = long(std::ceil(bb.xMax / 64.0));
    b.bottom = long(std::floor(bb.yMin / 64.0));
    b.top = long(std::ceil(bb.yMax / 64.0));
    if (b.right <= b.left)
        b.right = b.left + 1;
    if (b.top <= b.bottom)
        b.top = b.bottom + 1;
    return b;
}

// Renders the outline into a top-down bitmap covering `box`.
void Rasterize(FT_Outline& o, const Box& box, bool mono, std::vector<BYTE>& rows, int& pitch) {
    int w = int(box.right - box.left), h = int(box.top - box.bottom);
    // Monochrome rows are padded to 4 bytes, as the platform's glyph bitmaps are: 33 pixels take 8
    // bytes. Grey rows use one byte per pixel without padding.
    pitch = mono ? ((w + 31) / 32) * 4 : w;
    rows.assign(size_t(pitch) * size_t(h), 0);
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    bm.pitch = pitch;
    bm.buffer = rows.data();
    bm.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
    bm.num_grays = 256;
    // The bitmap's lower left corner is FreeType's origin, so the glyph is moved there and
    // afterwards moved back, leaving the caller's outline in place.
    FT_Outline_Translate(&o, -box.left * 64, -box.bottom * 64);
    FT_Outline_Get_Bitmap(Library(), &o, &bm);
    FT_Outline_Translate(&o, box.left * 64, box.bottom * 64);
}

// Writes one contour in the platform's native record format.
class NativeWriter {
public:
    explicit NativeWriter(std::vector<BYTE>& out) : m_out(out) {}
    void Begin(FT_Vector start) {
        // Positions are kept as offsets, because appending can move the vector's storage. The
        // header goes out with length zero and End fills it in.
        m_headerAt = m_out.size();
        TTPOLYGONHEADER h{};
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart.x = FixedFrom26(start.x);
        h.pfxStart.y = FixedFrom26(start.y);
        Append(&h, sizeof(h));
        m_curveAt = 0;
        m_curveType = 0;
        m_last = start;
        m_start = start;
    }
    void Line(FT_Vector p) {
        // Consecutive lines share one record. A triangle is a 16-byte header, a 4-byte record head
        // and three 8-byte points, 44 bytes in all.
        if (m_curveType != TT_PRIM_LINE)
            StartCurve(TT_PRIM_LINE);
        Point(p);
        m_last = p;
    }
    // A quadratic B-spline record: control points then the final on-curve point.
    void Spline(const std::vector<FT_Vector>& pts) {
        StartCurve(TT_PRIM_QSPLINE);
        for (const FT_Vector& p : pts)
            Point(p);
        m_last = pts.back();
        m_curveType = 0; // a spline record holds exactly one B-spline
    }
    void End() {
        // Closes the contour with a line unless the last curve already came back to the start.
        if (m_last.x != m_start.x || m_last.y != m_start.y)
            Line(m_start);
        TTPOLYGONHEADER h;
        std::memcpy(&h, m_out.data() + m_headerAt, sizeof(h));
        h.cb = DWORD(m_out.size() - m_headerAt);
        std::memcpy(m_out.data() + m_headerAt, &h, sizeof(h));
    }
    FT_Vector Last() const { return m_last; }

private:
    void StartCurve(WORD type) {
        m_curveAt = m_out.size();
        WORD hdr[2] = {type, 0};
        Append(hdr, sizeof(hdr));
        m_curveType = type;
    }
    void Point(FT_Vector p) {
        POINTFX fx{FixedFrom26(p.x), FixedFrom26(p.y)};
        Append(&fx, sizeof(fx));
        // Raises the point count stored two bytes into the current record. memcpy is used because
        // the byte buffer promises no alignment for a WORD.
        WORD count;
        std::memcpy(&count, m_out.data() + m_curveAt + 2, 2);
        ++count;
        std::memcpy(m_out.data() + m_curveAt + 2, &count, 2);
    }
    void Append(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    std::vector<BYTE>& m_out;
    size_t m_headerAt = 0, m_curveAt = 0;
    WORD m_curveType = 0;
    FT_Vector m_last{}, m_start{};
};

FT_Vector Mid(FT_Vector a, FT_Vector b) {
    return FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Approximates a cubic by quadratics whose distance from it stays under `tol`
// (26.6 units), splitting at the middle until it does.
void CubicToQuads(FT_Vector p0, FT_Vector p1, FT_Vector p2, FT_Vector p3, double tol, int depth,
                  NativeWriter& w) {
    double ex = double(p3.x) - 3.0 * p2.x + 3.0 * p1.x - p0.x;
    double ey = double(p3.y) - 3.0 * p2.y + 3.0 * p1.y - p0.y;
    // The distance depends on the cubic's third difference, times about 0.048. A length of 80
    // gives 3.85, under the tolerance of 4, so one quadratic is enough. Halving the curve divides
    // the length by 8: 800 needs two rounds of splitting and gives four pieces.
    double err = std::sqrt(3.0) / 36.0 * std::hypot(ex, ey);
    // The depth limit ends the recursion even for extreme coordinates, at no more than 1024
    // pieces.
    if (err <= tol || depth >= 10) {
        FT_Vector q{FT_Pos(std::lround((3.0 * (p1.x + p2.x) - p0.x - p3.x) / 4.0)),
                    FT_Pos(std::lround((3.0 * (p1.y + p2.y) - p0.y - p3.y) / 4.0))};
        w.Spline({q, p3});
        return;
    }
    // Splits the curve at its middle by repeated averaging. Both halves share m, so the pieces
    // join without a gap.
    FT_Vector p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
    FT_Vector p012 = Mid(p01, p12), p123 = Mid(p12, p23);
    FT_Vector m = Mid(p012, p123);
    CubicToQuads(p0, p01, p012, m, tol, depth + 1, w);
    CubicToQuads(m, p123, p23, p3, tol, depth + 1, w);
}

void WriteNative(OutlineData& od, std::vector<BYTE>& out) {
    NativeWriter w(out);
    int first = 0;
    for (size_t c = 0; c < od.contours.size(); ++c) {
        // FreeType stores the index of each contour's last point. With ends 3 and 7, the second
        // contour runs from 4 to 7.
        int last = od.contours[c];
        int n = last - first + 1;
        if (n <= 0) {
            first = last + 1;
            continue;
        }
        // Indices wrap around the contour, so pt(n) is pt(0) and the walk may begin at any point.
        auto pt = [&](int i) { return od.points[size_t(first + ((i % n) + n) % n)]; };
        auto tag = [&](int i) { return FT_CURVE_TAG(od.tags[size_t(first + ((i % n) + n) % n)]); };
        // Start at an on-curve point; with none, at the middle of the first two.
        int startIdx = -1;
        for (int i = 0; i < n; ++i)
            if (tag(i) == FT_CURVE_TAG_ON) {
                startIdx = i;
                break;
            }
        FT_Vector start = startIdx >= 0 ? pt(startIdx) : Mid(pt(0), pt(1));
        int base = startIdx >= 0 ? startIdx : 0;
        w.Begin(start);
        std::vector<FT_Vector> spline;
        int i = 1;
        // The final step is the return to the start. With an on-curve start that takes n steps.
        // With none, all n control points must be visited first: four points are taken as 1, 2, 3,
        // 0 and then the start, five steps.
        int steps = startIdx >= 0 ? n : n + 1;
        while (i <= steps) {
            int idx = base + (startIdx >= 0 ? i : i);
            FT_Vector p = (i == steps) ? start : pt(idx);
            char t = (i == steps) ? char(FT_CURVE_TAG_ON) : tag(idx);
            if (t == FT_CURVE_TAG_ON) {
                if (spline.empty()) {
                    w.Line(p);
                } else {
                    spline.push_back(p);
                    w.Spline(spline);
                    spline.clear();
                }
                ++i;
            } else if (t == FT_CURVE_TAG_CONIC) {
                // Control points in a row are collected into one spline. The on-curve points
                // halfway between them are implied in the native record just as in the font, so
                // they are not written.
                spline.push_back(p);
                ++i;
            } else { // cubic: two control points then an end point
                FT_Vector c1 = p;
                FT_Vector c2 = pt(idx + 1);
                // When the cubic's end point would be the last step, it is the start point itself,
                // which closes the contour exactly.
                FT_Vector end = (i + 2 >= steps) ? start : pt(idx + 2);
                if (!spline.empty()) {
                    // A conic run before a cubic cannot occur in valid fonts; close it.
                    spline.push_back(c1);
                    w.Spline(spline);
                    spline.clear();
                }
                CubicToQuads(w.Last(), c1, c2, end, 4.0 /* 1/16 pixel */, 0, w);
                i += 3;
            }
        }
        if (!spline.empty()) {
            spline.push_back(start);
            w.Spline(spline);
        }
        w.End();
        first = last + 1;
    }
}

} // namespace

DWORD FontInstance::GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buffer,
                                    const MAT2* mat) const {
    // Uses the font's own rotation. CharABC calls GlyphOutline directly with zero, to measure
    // along an unrotated baseline.
    return GlyphOutline(ch, format, gm, cb, buffer, mat, m_escapement);
}

DWORD FontInstance::GlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buffer,
                                 const MAT2* mat, double escapement) const {
    if (format & GGO_GLYPH_INDEX)
        return GDI_ERROR; // the callers pass characters only
    if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_NATIVE)
        return GDI_ERROR;
    // Text is drawn glyph by glyph, and its callers ask each glyph twice (the
    // size, then the data), for every label of a print job: the answers are kept.
    OutlineKey key{};
    key.ch = ch;
    key.format = format;
    key.hasMat = mat != nullptr;
    if (mat)
        key.mat = *mat;
    key.escapement = escapement;
    // Covers the cache as well as FreeType, and is held until the copy is done because the answer
    // is read by reference from the cache.
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    auto hit = m_outlineCache.find(key);
    if (hit == m_outlineCache.end()) {
        // Emptied before inserting, so the new entry survives and hit stays valid.
        if (m_outlineCache.size() > 4096)
            m_outlineCache.clear();
        hit = m_outlineCache.emplace(key, GlyphOutlineUncached(ch, format, mat, escapement)).first;
    }
    const OutlineAnswer& a = hit->second;
    // Failures are cached like successes, so asking again for a character the face lacks doesn't
    // search it anew.
    if (!a.ok)
        return GDI_ERROR;
    // Filled in before the buffer checks, so a size query, or a call whose buffer is too small,
    // still gets the metrics.
    if (gm)
        *gm = a.metrics;
    if (format == GGO_METRICS)
        return 0;
    // A size query. A blank glyph answers 0 here, which is not an error.
    if (cb == 0 || !buffer)
        return DWORD(a.data.size());
    if (cb < a.data.size())
        return GDI_ERROR;
    if (!a.data.empty())
        std::memcpy(buffer, a.data.data(), a.data.size());
    return DWORD(a.data.size());
}

FontInstance::OutlineAnswer
FontInstance::GlyphOutlineUncached(UINT ch, UINT format, const MAT2* mat, double escapement) const {
    OutlineAnswer a;
    OutlineData od;
    if (!LoadOutline(ch, mat, escapement, od))
        return a;
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    a.ok = true;
    GLYPHMETRICS& m = a.metrics;
    // Rounded to whole pixels after rotation: 672 in 26.6 is 10.5 pixels and gives 11.
    m.gmCellIncX = SHORT(std::lround(od.advance.x / 64.0));
    m.gmCellIncY = SHORT(std::lround(od.advance.y / 64.0));
    FT_Outline o = od.View();
    Box box;
    if (od.empty) {
        // A blank glyph reports a 1 by 1 box at the origin and has no data, though its cell
        // increments are real.
        m.gmBlackBoxX = 1;
        m.gmBlackBoxY = 1;
        m.gmptGlyphOrigin = POINT{0, 0};
    } else {
        box = PixelBox(o);
        m.gmBlackBoxX = UINT(box.right - box.left);
        m.gmBlackBoxY = UINT(box.top - box.bottom);
        m.gmptGlyphOrigin = POINT{LONG(box.left), LONG(box.top)};
    }
    if (format == GGO_METRICS || od.empty)
        return a;
    if (format == GGO_BITMAP) {
        int pitch = 0;
        Rasterize(o, box, true, a.data, pitch);
    } else {
        WriteNative(od, a.data);
    }
    return a;
}

bool FontInstance::RenderGlyph(UINT ch, bool mono, Image& img) const {
    // Grey and monochrome images are kept apart, because the same character gives different
    // coverage in each.
    auto& cache = m_imageCache[mono ? 1 : 0];
    auto hit = cache.find(ch);
    if (hit != cache.end()) {
        img = hit->second;
        return true; // only successful renders are cached
    }
    // On failure img still carries an advance for the missing character, so callers can move the
    // pen even when this returns false.
    bool ok = RenderGlyphUncached(ch, mono, img);
    if (ok) {
        if (cache.size() > 4096)
            cache.clear();
        cache.emplace(ch, img);
    }
    return ok;
}

bool FontInstance::RenderGlyphUncached(UINT ch, bool mono, Image& img) const {
    OutlineData od;
    img = Image{};
    if (!LoadOutline(ch, nullptr, m_escapement, od)) {
        // A character the face lacks draws as the face's missing-glyph box would:
        // nothing here, but the pen still moves by the default width.
        double adv = m_tm.tmAveCharWidth;
        img.advanceX = long(std::lround(std::cos(m_escapement) * adv * 64));
        img.advanceY = long(std::lround(-std::sin(m_escapement) * adv * 64));
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
    img.advanceX = od.advance.x;
    img.advanceY = -od.advance.y; // device y grows downward
    if (od.empty)
        return true;
    FT_Outline o = od.View();
    Box box = PixelBox(o);
    std::vector<BYTE> rows;
    int pitch = 0;
    Rasterize(o, box, mono, rows, pitch);
    img.left = int(box.left);
    // A box reaching 12 pixels above the baseline gives top = -12, the offset from the baseline
    // down to the first row.
    img.top = int(-box.top);
    img.width = int(box.right - box.left);
    img.height = int(box.top - box.bottom);
    img.coverage.assign(size_t(img.width) * size_t(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Monochrome bits run from the high end of each byte: pixel 10 is bit 5 of byte 1.
            // Both modes end as one coverage byte per pixel, 0 or 255 for monochrome, with the row
            // padding dropped.
            BYTE v = mono ? BYTE((rows[size_t(y * pitch + x / 8)] >> (7 - x % 8)) & 1 ? 255 : 0)
                          : rows[size_t(y * pitch + x)];
            img.coverage[size_t(y * img.width + x)] = v;
        }
    return true;
}

int FontInstance::CharAdvance(UINT ch) const {
    auto hit = m_advanceCache.find(ch);
    if (hit != m_advanceCache.end())
        return hit->second;
    int adv = CharAdvanceUncached(ch);
    if (m_advanceCache.size() > 8192)
        m_advanceCache.clear();
    m_advanceCache.emplace(ch, adv);
    return adv;
}

// A font without a face measures 0, while a character missing from a real face takes the average
// width, so text around it keeps its spacing.
int FontInstance::CharAdvanceUncached(UINT ch) const {
    OutlineData od;
    MAT2 id = MakeMat2(1, 0, 0, 1);
    // Measured unrotated: the advance along the baseline.
    if (!m_impl->face)
        return 0;
    if (!LoadOutline(ch, &id, 0.0, od))
        return m_tm.tmAveCharWidth;
    return int(std::lround(od.advance.x / 64.0));
}

bool FontInstance::CharABC(UINT ch, ABC& abc) const {
    GLYPHMETRICS gm{};
    MAT2 id = MakeMat2(1, 0, 0, 1);
    // Measured unrotated, whatever the font's escapement.
    if (GlyphOutline(ch, GGO_METRICS, &gm, 0, nullptr, &id, 0.0) == GDI_ERROR) {
        abc = ABC{0, UINT(m_tm.tmAveCharWidth), 0};
        return false;
    }
    abc.abcA = gm.gmptGlyphOrigin.x;
    abc.abcB = gm.gmBlackBoxX;
    // C is what remains of the advance: cell 11, A 1 and B 8 leave 2. The cast keeps the
    // arithmetic signed, so a glyph that overhangs its cell gets a negative C: 10 - 1 - 11 = -2.
    abc.abcC = gm.gmCellIncX - abc.abcA - int(abc.abcB);
    return true;
}

// Adds up rounded advances without applying the escapement; the height is the font's, even for an
// empty string.
CSize FontInstance::TextExtent(const char* s, int len) const {
    long width = 0;
    for (int i = 0; i < len;) {
        UINT ch = BYTE(s[i]);
        int n = 1;
        // A lead byte and its trail byte form one code, 0x82 and 0xA0 giving 0x82A0. A lead byte
        // at the very end has no partner and is measured alone, so the loop doesn't read past len.
        if (IsDBCSLeadByte(BYTE(s[i])) && i + 1 < len) {
            ch = (UINT(BYTE(s[i])) << 8) | BYTE(s[i + 1]);
            n = 2;
        }
        width += CharAdvance(ch);
        i += n;
    }
    return CSize(int(width), m_tm.tmHeight);
}

int AddFontResource(const char* path) {
    return path ? FontCatalog::Instance().AddFontFile(path) : 0;
}

BOOL RemoveFontResource(const char* path) {
    return path && FontCatalog::Instance().RemoveFontFile(path) ? TRUE : FALSE;
}

namespace {

// The design figures of the faces listed, kept between runs (guarded by g_ftMutex).
DesignMetricsCache& ListedFaceFigures() {
    static DesignMetricsCache cache(DesignMetricsCache::DefaultPath());
    return cache;
}

// Enumeration metrics of the style a font realised from `lf` would use, from
// design figures found once per face and process: in the user's cache while
// the file is unchanged, else read from the tables when they give them, else
// from the face opened once; what was measured is cached for the next run.
void EnumMetrics(const FontFamily& fam, const LOGFONT& lf, TEXTMETRIC& tm) {
    const FaceStyle& st =
        FontCatalog::NearestStyle(fam, lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, lf.lfItalic);
    static std::map<std::pair<std::string, int>, std::optional<DesignMetrics>> known;
    std::optional<DesignMetrics> dm;
    {
        std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
        // Adds an empty entry the first time. If no source yields figures it stays empty, and the
        // face is not tried again in this process.
        auto [it, added] = known.try_emplace({st.file, st.index});
        if (added) {
            DesignMetrics read;
            FT_Face face = nullptr;
            it->second = ListedFaceFigures().Find(st.file, st.index);
            if (!it->second) {
                if (DesignMetricsFromFile(st.file, st.index, read)) {
                    it->second = read;
                } else if (FT_New_Face(Library(), st.file.c_str(), st.index, &face) == 0) {
                    // DesignMetricsOf may have to look up 'x', which needs the Unicode map.
                    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
                    it->second = DesignMetricsOf(face);
                    FT_Done_Face(face);
                }
                if (it->second)
                    ListedFaceFigures().Store(st.file, st.index, *it->second);
            }
        }
        // Copied under the lock, so the scaling below can run without it.
        dm = it->second;
    }
    if (dm)
        MakeTextMetrics(*dm, lf, fam, st, tm);
    else
        tm = TEXTMETRIC{}; // a face that cannot be opened realises with zero metrics
}

void FillEnumEntry(const FontFamily& fam, const CString& name, const FaceStyle& st, BYTE charset,
                   ENUMLOGFONTEX& elf, NEWTEXTMETRICEX& ntm) {
    // Zeroing both records first supplies the terminators: each strncpy below leaves the last byte
    // of its field untouched.
    elf = ENUMLOGFONTEX{};
    ntm = NEWTEXTMETRICEX{};
    LOGFONT lf{};
    std::strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    lf.lfWeight = st.weight;
    lf.lfItalic = st.italic ? 255 : 0;
    lf.lfCharSet = charset;
    // A negative height asks for a 16 pixel em. Once measured, height and width are replaced by
    // the resulting cell height and average width, which is what the callback sees.
    lf.lfHeight = -16;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = BYTE(fam.family | (fam.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
    // Metrics of the style at the enumeration size.
    TEXTMETRIC tm;
    EnumMetrics(fam, lf, tm);
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    elf.elfLogFont = lf;
    CString full = Utf8ToCodePage(st.fullName);
    CString style = Utf8ToCodePage(st.styleName);
    std::strncpy(elf.elfFullName, full.c_str(), LF_FULLFACESIZE - 1);
    std::strncpy(elf.elfStyle, style.c_str(), LF_FACESIZE - 1);
    const char* script = charset == SHIFTJIS_CHARSET ? "Japanese"
                         : charset == GB2312_CHARSET ? "CHINESE_GB2312"
                         : charset == SYMBOL_CHARSET ? "Symbol"
                                                     : "Western";
    std::strncpy(elf.elfScript, script, LF_FACESIZE - 1);
    // Copies just the base part; the ntm fields are filled separately. Character set, weight and
    // italic are then set from the entry being listed.
    static_cast<TEXTMETRIC&>(ntm.ntmTm) = tm;
    ntm.ntmTm.tmCharSet = charset;
    ntm.ntmTm.tmWeight = st.weight;
    ntm.ntmTm.tmItalic = st.italic ? 255 : 0;
    // Regular means neither italic nor bold, so a medium or semibold upright style counts as
    // regular too.
    ntm.ntmTm.ntmFlags = (st.italic ? NTM_ITALIC : 0) | (st.weight >= FW_BOLD ? NTM_BOLD : 0) |
                         (!st.italic && st.weight < FW_BOLD ? NTM_REGULAR : 0) |
                         (st.cff ? NTM_PS_OPENTYPE : NTM_TT_OPENTYPE);
    ntm.ntmTm.ntmSizeEM = 2048;
    ntm.ntmTm.ntmCellHeight = UINT(tm.tmHeight);
    ntm.ntmTm.ntmAvgWidth = UINT(tm.tmAveCharWidth);
}

} // namespace

// Calls cb for each entry until it returns 0, which ends the listing with 0. Otherwise the result
// is the callback's last value, or 1 if nothing matched. A named face lists all its styles;
// without a name each family is shown once per character set, with an added "@" entry where
// vertical writing applies.
int EnumFonts(const char* face, BYTE charset, bool perCharset, FontEnumCallback cb, LPARAM data) {
    if (!cb)
        return 0;
    // Figures measured by this listing are kept for the next run, however it ends.
    struct SaveFigures {
        ~SaveFigures() {
            std::lock_guard<std::recursive_mutex> lock(g_ftMutex);
            ListedFaceFigures().Save();
        }
    } saveFigures;
    FontCatalog& cat = FontCatalog::Instance();
    int result = 1;
    ENUMLOGFONTEX elf;
    NEWTEXTMETRICEX ntm;
    // Take a family with Shift-JIS and ANSI. DEFAULT_CHARSET gives both with perCharset and just
    // the primary without it; ANSI_CHARSET gives ANSI alone; SYMBOL_CHARSET gives an empty list,
    // so the family is passed over.
    auto charsetsOf = [&](const FontFamily& fam) {
        std::vector<BYTE> sets;
        if (charset != DEFAULT_CHARSET) {
            if (std::find(fam.charsets.begin(), fam.charsets.end(), charset) != fam.charsets.end())
                sets.push_back(charset);
        } else if (perCharset) {
            sets = fam.charsets;
        } else {
            sets.push_back(fam.charsets.front());
        }
        return sets;
    };
    if (face && *face) {
        bool vertical = face[0] == '@';
        const FontFamily* fam = cat.FindFamily(vertical ? face + 1 : face);
        if (!fam)
            return result;
        // Entries repeat the name as the caller wrote it, '@' included, so the LOGFONT handed to
        // the callback realises the vertical variant again.
        CString name = face;
        for (BYTE cs : charsetsOf(*fam)) {
            for (const FaceStyle& st : fam->styles) {
                FillEnumEntry(*fam, name, st, cs, elf, ntm);
                result = cb(&elf, &ntm, TRUETYPE_FONTTYPE, data);
                if (result == 0)
                    return 0;
            }
        }
        return result;
    }
    // Copy: the callback may realise fonts, which never rebuilds the catalogue,
    // but keep the loop independent of it anyway.
    std::vector<FontFamily> fams = cat.Families();
    for (const FontFamily& fam : fams) {
        if (fam.styles.empty())
            continue;
        // One style stands for the family: the one nearest to normal weight and upright.
        const FaceStyle& st = FontCatalog::NearestStyle(fam, FW_NORMAL, false);
        for (BYTE cs : charsetsOf(fam)) {
            FillEnumEntry(fam, fam.names.front(), st, cs, elf, ntm);
            result = cb(&elf, &ntm, TRUETYPE_FONTTYPE, data);
            if (result == 0)
                return 0;
            // Faces with a Japanese or Chinese character set also exist as
            // vertical "@" faces.
            if (cs == SHIFTJIS_CHARSET || cs == GB2312_CHARSET) {
                CString at = CString("@") + fam.names.front();
                FillEnumEntry(fam, at, st, cs, elf, ntm);
                result = cb(&elf, &ntm, TRUETYPE_FONTTYPE, data);
                if (result == 0)
                    return 0;
            }
        }
    }
    return result;
}

} // namespace zvfont
