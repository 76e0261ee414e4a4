/*
 * Checks the font catalogue and font instances against independent sources: tables read by
 * fontTools, outlines decomposed by FreeType, and listings written by child processes in other
 * locales. MakeFont builds the LOGFONTs given to FontInstance::Get, whose metrics, outlines and
 * bitmaps are then compared; native outline bytes pass through ParseNative into contours matched
 * by point or by signed area. Tests in one process reach the same catalogue through
 * FontCatalog::Instance(), so one that adds a font must remove it again. SameUnderEveryLocale runs
 * this program once per locale, and ListingForOneLocale hands its text back through a file named
 * in the environment.
 */
#include "platform/gdi/fonts/fontcatalog.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace zvfont;
namespace fs = std::filesystem;

namespace {

const char* kLatinFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kJapaneseFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* kCffFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A negative height asks for an em of that many pixels, a positive one for a cell of that height.
// Width 0 keeps the face's natural proportions, and the escapement is in tenths of a degree, so
// 900 is a quarter turn.
LOGFONT MakeFont(const char* face, int height, int width = 0, int escapement = 0,
                 BYTE charset = DEFAULT_CHARSET) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charset;
    // The record was zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name stays
    // terminated even when it is cut.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Runs a short python3 fontTools script and returns its output lines as key=value.
std::map<std::string, long> FontToolsFacts(const std::string& file, int fontNumber,
                                           const std::string& chars) {
    // Each output line is a key and a whole number, which is what the fscanf loop below expects.
    // Advances are keyed by code point, so 'A' is reported as adv65. A character the font does not
    // map raises an error and ends the output there.
    std::string script = "import sys\n"
                         "from fontTools.ttLib import TTFont\n"
                         "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))\n"
                         "os2 = f['OS/2']\n"
                         "print('upem', f['head'].unitsPerEm)\n"
                         "print('winAscent', os2.usWinAscent)\n"
                         "print('winDescent', os2.usWinDescent)\n"
                         "print('avg', os2.xAvgCharWidth)\n"
                         "cmap = f.getBestCmap()\n"
                         "for ch in sys.argv[3]:\n"
                         "    print('adv%d' % ord(ch), f['hmtx'][cmap[ord(ch)]][0])\n";
    // The process id keeps test programs running at the same time from writing over each other's
    // script.
    fs::path dir = fs::temp_directory_path() / ("zvfonts-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path py = dir / "facts.py";
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before python3 starts reading it.
    std::ofstream(py) << script;
    // The arguments are wrapped in single quotes for the shell, so neither the file name nor the
    // characters may contain one.
    std::string cmd = "/usr/bin/python3 '" + py.string() + "' '" + file + "' " +
                      std::to_string(fontNumber) + " '" + chars + "'";
    std::map<std::string, long> facts;
    FILE* p = popen(cmd.c_str(), "r");
    // An empty map is the only sign of failure. It also results when python3 or fontTools is not
    // there, since nothing is printed then, and the caller asserts that the map is not empty.
    if (!p)
        return facts;
    char key[64];
    long value;
    // The width of 63 leaves room for the terminator in key. Reading stops at the end of the
    // output or at the first line that is not a word and a number.
    while (std::fscanf(p, "%63s %ld", key, &value) == 2)
        facts[key] = value;
    pclose(p);
    return facts;
}

// One closed polygon. The edge from the last point back to the first is implied, so users such as
// SignedArea have to add it themselves.
struct Contour {
    std::vector<std::pair<double, double>> pts; // flattened
};

double Fixed(const FIXED& f) {
    return FixedToDouble(f);
}

// Parses the native outline stream into flattened closed polygons, checking its structure.
std::vector<Contour> ParseNative(const std::vector<BYTE>& data) {
    std::vector<Contour> out;
    size_t at = 0;
    while (at < data.size()) {
        TTPOLYGONHEADER h;
        EXPECT_LE(at + sizeof(h), data.size());
        // Headers, counts and points are copied out with memcpy because their offsets in a byte
        // vector promise no alignment for the structures.
        std::memcpy(&h, data.data() + at, sizeof(h));
        EXPECT_EQ(h.dwType, TT_POLYGON_TYPE);
        EXPECT_GE(h.cb, sizeof(h));
        // The byte count in the header covers the header and all the curve records after it, so it
        // also gives the distance to the next polygon.
        EXPECT_LE(at + h.cb, data.size());
        Contour c;
        double cx = Fixed(h.pfxStart.x), cy = Fixed(h.pfxStart.y);
        c.pts.emplace_back(cx, cy);
        size_t p = at + sizeof(h);
        // A curve record is a 2-byte type, a 2-byte count and then count points of 8 bytes each:
        // three points make 4 + 24 = 28 bytes.
        while (p < at + h.cb) {
            WORD type, count;
            std::memcpy(&type, data.data() + p, 2);
            std::memcpy(&count, data.data() + p + 2, 2);
            EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
            std::vector<std::pair<double, double>> pts;
            for (WORD i = 0; i < count; ++i) {
                POINTFX fx;
                std::memcpy(&fx, data.data() + p + 4 + i * 8, 8);
                pts.emplace_back(Fixed(fx.x), Fixed(fx.y));
            }
            p += 4 + size_t(count) * 8;
            if (type == TT_PRIM_LINE) {
                for (auto& q : pts)
                    c.pts.push_back(q);
            } else {
                // B-spline: on-curve points implied between consecutive controls.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    auto ctrl = pts[i];
                    // The last point of a spline record is on the curve and the ones before it are
                    // controls. With points A, B and C, the first arc has control A and ends
                    // halfway between A and B; the second has control B and ends at C.
                    auto end = (i + 2 == pts.size())
                                   ? pts[i + 1]
                                   : std::make_pair((pts[i].first + pts[i + 1].first) / 2,
                                                    (pts[i].second + pts[i + 1].second) / 2);
                    // This must be a copy: emplace_back below can move the vector's storage, which
                    // would leave a reference dangling.
                    auto start = c.pts.back();
                    // Step 0 is left out because the start point is already in the polygon; step
                    // 16 gives t = 1 and lands exactly on the end point.
                    for (int s = 1; s <= 16; ++s) {
                        double t = s / 16.0;
                        double x = (1 - t) * (1 - t) * start.first + 2 * (1 - t) * t * ctrl.first +
                                   t * t * end.first;
                        double y = (1 - t) * (1 - t) * start.second +
                                   2 * (1 - t) * t * ctrl.second + t * t * end.second;
                        c.pts.emplace_back(x, y);
                    }
                }
            }
        }
        // The records must fill the polygon exactly; a wrong count in any of them would carry p
        // past the announced end or leave the walk out of step.
        EXPECT_EQ(p, at + h.cb);
        out.push_back(std::move(c));
        at += h.cb;
    }
    return out;
}

// Shoelace formula: positive for counter-clockwise contours with y pointing up, negative for
// clockwise ones, so holes wound the other way are subtracted. The square (0,0), (2,0), (2,2),
// (0,2) sums to 8 and gives 4. The modulo supplies the closing edge, and a contour without points
// adds nothing.
double SignedArea(const std::vector<Contour>& cs) {
    double a = 0;
    for (const Contour& c : cs)
        for (size_t i = 0; i < c.pts.size(); ++i) {
            auto p = c.pts[i], q = c.pts[(i + 1) % c.pts.size()];
            a += p.first * q.second - q.first * p.second;
        }
    return a / 2;
}

// FreeType's own outline of a glyph at an em size, flattened finely, for comparison.
std::vector<Contour> FreeTypeContours(const char* file, int index, char32_t ch, int ppem) {
    // A file that cannot be opened gives an empty result, which the caller notices through its
    // contour count and its check for a non-zero area.
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    std::vector<Contour> out;
    if (FT_New_Face(lib, file, index, &face) == 0) {
        // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel, so 200 becomes 12800
        // and means an em of 200 pixels.
        FT_Set_Char_Size(face, ppem * 64, ppem * 64, 72, 72);
        // Hinting would move points to the pixel grid, and an embedded bitmap would take the place
        // of the outline; both would spoil the comparison of shapes.
        FT_Load_Char(face, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        // FreeType's callbacks receive the control and end points of a segment but not where it
        // starts, so the current pen position is kept here between calls.
        struct Ctx {
            std::vector<Contour>* out;
            double x = 0, y = 0;
        } ctx{&out};
        // Zeroing also sets shift and delta to 0, so the callbacks get plain 26.6 coordinates, and
        // dividing by 64 turns them into pixels.
        FT_Outline_Funcs funcs{};
        // The callbacks capture nothing, as they must convert to C function pointers; their state
        // comes through the user pointer. Returning 0 lets the decomposition go on, while any
        // other value would stop it.
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->out->emplace_back();
            c->x = to->x / 64.0;
            c->y = to->y / 64.0;
            c->out->back().pts.emplace_back(c->x, c->y);
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->x = to->x / 64.0;
            c->y = to->y / 64.0;
            c->out->back().pts.emplace_back(c->x, c->y);
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* k, const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            double x0 = c->x, y0 = c->y, kx = k->x / 64.0, ky = k->y / 64.0, x1 = to->x / 64.0,
                   y1 = to->y / 64.0;
            // These curves are cut into 32 pieces and those in ParseNative into 16, so the two
            // polygons differ slightly and can be compared by area but not point by point.
            for (int s = 1; s <= 32; ++s) {
                double t = s / 32.0;
                c->out->back().pts.emplace_back(
                    (1 - t) * (1 - t) * x0 + 2 * (1 - t) * t * kx + t * t * x1,
                    (1 - t) * (1 - t) * y0 + 2 * (1 - t) * t * ky + t * t * y1);
            }
            c->x = x1;
            c->y = y1;
            return 0;
        };
        // Needed for the CFF face. ParseNative accepts only lines and quadratic splines, so for
        // such a face the two sides describe the same shape with different kinds of curve.
        funcs.cubic_to = [](const FT_Vector* k1, const FT_Vector* k2, const FT_Vector* to,
                            void* u) {
            auto* c = static_cast<Ctx*>(u);
            double x0 = c->x, y0 = c->y;
            double ax = k1->x / 64.0, ay = k1->y / 64.0, bx = k2->x / 64.0, by = k2->y / 64.0;
            double x1 = to->x / 64.0, y1 = to->y / 64.0;
            for (int s = 1; s <= 32; ++s) {
                double t = s / 32.0, m = 1 - t;
                c->out->back().pts.emplace_back(
                    m * m * m * x0 + 3 * m * m * t * ax + 3 * m * t * t * bx + t * t * t * x1,
                    m * m * m * y0 + 3 * m * m * t * ay + 3 * m * t * t * by + t * t * t * y1);
            }
            c->x = x1;
            c->y = y1;
            return 0;
        };
        // The outline belongs to the face's glyph slot, so it has to be walked before FT_Done_Face
        // releases it.
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &ctx);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return out;
}

std::vector<BYTE> NativeOutline(const FontInstance& fi, UINT ch, const MAT2* mat,
                                GLYPHMETRICS* gm = nullptr) {
    GLYPHMETRICS local;
    // GetGlyphOutline is called twice: without a buffer it returns the bytes needed, then it fills
    // a buffer of that size and must return the same number. A glyph without an outline, such as a
    // space, needs 0 bytes, and the second call is skipped.
    DWORD size = fi.GetGlyphOutline(ch, GGO_NATIVE, gm ? gm : &local, 0, nullptr, mat);
    EXPECT_NE(size, GDI_ERROR);
    std::vector<BYTE> data(size);
    if (size) {
        EXPECT_EQ(fi.GetGlyphOutline(ch, GGO_NATIVE, gm ? gm : &local, size, data.data(), mat),
                  size);
    }
    return data;
}

TEST(FontInstance, UnrotatedMeasuresLeaveASharedRotatedFontAlone) {
    // One cached instance turned a quarter: measuring along the baseline
    // (CharABC, advances) while another thread asks for its rotated outline
    // must never let the other see it unrotated.
    auto fi = FontInstance::Get(MakeFont("DejaVu Sans", -40, 0, 900));
    // A FIXED holds its fraction first and its whole part second, so {0, 1} is 1.0 and this is the
    // identity matrix.
    const MAT2 id{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    ASSERT_NE(fi->GetGlyphOutline('W', GGO_METRICS, &gm, 0, nullptr, &id), GDI_ERROR);
    // The reference values are taken before the second thread starts. At a quarter turn the whole
    // advance is vertical, so a call that saw the font unrotated would return a non-zero X and be
    // counted.
    const short incX = gm.gmCellIncX, incY = gm.gmCellIncY;
    ASSERT_EQ(incX, 0);
    ASSERT_NE(incY, 0);
    int unrotated = 0;
    // No ASSERT_ may stand between here and join(): returning early would destroy a running thread
    // object, which terminates the program.
    std::thread measurer([&] {
        for (int i = 0; i < 3000; ++i) {
            ABC abc{};
            fi->CharABC('A' + i % 26, abc);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        // Each call gets a fresh record, so a value left by an earlier call cannot hide a wrong
        // one.
        GLYPHMETRICS g{};
        fi->GetGlyphOutline('W', GGO_METRICS, &g, 0, nullptr, &id);
        if (g.gmCellIncX != incX || g.gmCellIncY != incY)
            ++unrotated;
    }
    measurer.join();
    EXPECT_EQ(unrotated, 0);
    ABC abc{};
    ASSERT_TRUE(fi->CharABC('W', abc));
    // The three widths add up to the advance. abcB is unsigned and is cast first, so that a
    // negative abcA or abcC is added as a signed number.
    EXPECT_EQ(abc.abcA + int(abc.abcB) + abc.abcC, fi->CharAdvance('W'));
}

} // namespace

TEST(FontCatalog, JapaneseAndLatinFacesWithCharsetsAndVerticalVariants) {
    // Face names are handled in the code page, so the UTF-8 literal has to be converted before it
    // can match.
    CString ipaGothic = Utf8ToCodePage("IPAゴシック");
    const FontFamily* ipa = FontCatalog::Instance().FindFamily(ipaGothic);
    ASSERT_NE(ipa, nullptr);
    EXPECT_EQ(ipa->charsets.front(), SHIFTJIS_CHARSET);
    // Comparing the pointers shows that both names lead to the same family entry and not to two
    // entries with like contents.
    EXPECT_EQ(FontCatalog::Instance().FindFamily("ipagothic"), ipa) << "English name, any case";
    const FontFamily* dejavu = FontCatalog::Instance().FindFamily("DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    EXPECT_EQ(dejavu->charsets.front(), ANSI_CHARSET);

    // The enumeration callback captures nothing, so both the flags it sets and the name it looks
    // for travel through its LPARAM.
    struct Seen {
        bool ipa = false, ipaVertical = false, dejavu = false;
        CString ipaName;
    } seen;
    seen.ipaName = ipaGothic;
    EnumFonts(
        nullptr, DEFAULT_CHARSET, false,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX* ntm, DWORD type, LPARAM data) {
            auto* s = reinterpret_cast<Seen*>(data);
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            EXPECT_TRUE(ntm->ntmTm.tmPitchAndFamily & TMPF_TRUETYPE);
            CString face = elf->elfLogFont.lfFaceName;
            if (face == s->ipaName) {
                s->ipa = true;
                EXPECT_EQ(elf->elfLogFont.lfCharSet, SHIFTJIS_CHARSET);
            }
            if (face == CString("@") + s->ipaName)
                s->ipaVertical = true;
            if (face == "DejaVu Sans")
                s->dejavu = true;
            // A non-zero result asks for the next font; 0 ends the listing, as the last part of
            // this test checks.
            return 1;
        },
        LPARAM(&seen));
    EXPECT_TRUE(seen.ipa);
    EXPECT_TRUE(seen.ipaVertical);
    EXPECT_TRUE(seen.dejavu);

    // Styles of one face, and stopping early.
    std::vector<std::string> styles;
    EnumFonts(
        "DejaVu Sans", DEFAULT_CHARSET, false,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX*, DWORD, LPARAM data) {
            reinterpret_cast<std::vector<std::string>*>(data)->push_back(elf->elfStyle);
            return 1;
        },
        LPARAM(&styles));
    EXPECT_NE(std::find(styles.begin(), styles.end(), "Bold"), styles.end());
    int calls = 0;
    int r = EnumFonts(
        nullptr, DEFAULT_CHARSET, true,
        [](const ENUMLOGFONTEX*, const NEWTEXTMETRICEX*, DWORD, LPARAM data) {
            ++*reinterpret_cast<int*>(data);
            return 0;
        },
        LPARAM(&calls));
    // The callback's 0 becomes the result of EnumFonts, which lets a caller tell a stopped listing
    // from a full one.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(calls, 1);
}

// Every field of a TEXTMETRIC, for comparing two without their padding.
std::vector<long> Fields(const TEXTMETRIC& t) {
    // A failed comparison prints both lists, and the position tells the field: counting from 0,
    // entry 5 is tmAveCharWidth. A field left out here would go unchecked.
    return {t.tmHeight,          t.tmAscent,           t.tmDescent,          t.tmInternalLeading,
            t.tmExternalLeading, t.tmAveCharWidth,     t.tmMaxCharWidth,     t.tmWeight,
            t.tmOverhang,        t.tmDigitizedAspectX, t.tmDigitizedAspectY, t.tmFirstChar,
            t.tmLastChar,        t.tmDefaultChar,      t.tmBreakChar,        t.tmItalic,
            t.tmUnderlined,      t.tmStruckOut,        t.tmPitchAndFamily,   t.tmCharSet};
}

// Listing the fonts reads each face's metrics from its tables without opening
// it; every installed style must list the metrics a font realised from the
// listed record has, or the font panel would size its samples wrongly.
TEST(FontCatalog, ListedMetricsAreThoseOfTheRealisedFont) {
    struct Entry {
        LOGFONT lf;
        TEXTMETRIC tm;
    };
    std::vector<Entry> listed;
    auto collect = [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX* ntm, DWORD, LPARAM data) {
        // The records are copied because the pointers are used only during the callback; the cast
        // keeps just the TEXTMETRIC part of the larger structure.
        reinterpret_cast<std::vector<Entry>*>(data)->push_back(
            {elf->elfLogFont, static_cast<const TEXTMETRIC&>(ntm->ntmTm)});
        return 1;
    };
    // This pass names no face, and the loop below then lists the styles of each family by its
    // first name. A font met in both passes is simply checked twice.
    EnumFonts(nullptr, DEFAULT_CHARSET, true, collect, LPARAM(&listed));
    for (const FontFamily& fam : FontCatalog::Instance().Families())
        if (!fam.names.empty())
            EnumFonts(fam.names.front().c_str(), DEFAULT_CHARSET, false, collect, LPARAM(&listed));
    // Without a floor on the count, an empty listing would pass the loop below without checking
    // anything.
    ASSERT_GT(listed.size(), 20u);
    for (const Entry& e : listed) {
        LOGFONT probe = e.lf;
        // Listed metrics are stated for an em of 16 pixels at natural width, so the font is
        // realised at just that size before the two are compared.
        probe.lfHeight = -16;
        probe.lfWidth = 0;
        TEXTMETRIC tm = FontInstance::Get(probe)->Metrics();
        tm.tmCharSet = e.lf.lfCharSet; // the listing states the listed set
        EXPECT_EQ(Fields(tm), Fields(e.tm))
            << e.lf.lfFaceName << " weight " << e.lf.lfWeight << " italic " << int(e.lf.lfItalic);
    }
}

TEST(FontInstance, MetricsAndAdvancesAgreeWithTheFontTables) {
    struct Case {
        const char* face;
        const char* file;
        int fontNumber;
        const char* chars;
    };
    const Case cases[] = {{"DejaVu Sans", kLatinFile, 0, "AgWi1"},
                          {"IPAGothic", kJapaneseFile, 0, "AgWi1"}};
    for (const Case& c : cases) {
        auto facts = FontToolsFacts(c.file, c.fontNumber, c.chars);
        ASSERT_FALSE(facts.empty()) << "python3-fonttools must be installed";
        // Held as a double so that the scaling below is not a whole-number division: 1900 units of
        // 2048 at 24 pixels are 22.27, which rounds to 22.
        double upem = facts["upem"];
        for (int ppem : {12, 24, 100, 360}) {
            auto fi = FontInstance::Get(MakeFont(c.face, -ppem));
            const TEXTMETRIC& tm = fi->Metrics();
            SCOPED_TRACE(std::string(c.face) + " ppem " + std::to_string(ppem));
            EXPECT_EQ(tm.tmAscent, std::lround(facts["winAscent"] * ppem / upem));
            EXPECT_EQ(tm.tmDescent, std::lround(facts["winDescent"] * ppem / upem));
            // Ascent and descent are rounded separately and then added; rounding their sum once
            // could differ by a pixel.
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
            EXPECT_EQ(tm.tmAveCharWidth, std::lround(facts["avg"] * ppem / upem));
            // Internal leading is the part of the cell beyond the em: a cell of 28 pixels for an
            // em of 24 leaves 4.
            EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - ppem);
            for (const char* p = c.chars; *p; ++p) {
                // The key is built as the script prints it, so 'A' looks up adv65. A key that was
                // not reported reads as 0 and shows up as a mismatch.
                long expected = std::lround(facts["adv" + std::to_string(int(*p))] * ppem / upem);
                EXPECT_NEAR(fi->CharAdvance(BYTE(*p)), expected, 1) << *p;
            }
        }
    }
    // Positive height: the cell height (ascent + descent) is the requested one.
    auto cell = FontInstance::Get(MakeFont("DejaVu Sans", 100));
    EXPECT_NEAR(cell->Metrics().tmHeight, 100, 1);
}

TEST(FontInstance, WidthScalingGivesTheRequestedAverageWidth) {
    for (int width : {5, 17, 40}) {
        auto fi = FontInstance::Get(MakeFont("DejaVu Sans", -48, width));
        EXPECT_EQ(fi->Metrics().tmAveCharWidth, width);
        // Only the horizontal scale may change, so the height has to equal that of the font
        // realised without a width.
        EXPECT_EQ(fi->Metrics().tmHeight,
                  FontInstance::Get(MakeFont("DejaVu Sans", -48))->Metrics().tmHeight);
    }
    auto narrow = FontInstance::Get(MakeFont("DejaVu Sans", -48, 10));
    auto wide = FontInstance::Get(MakeFont("DejaVu Sans", -48, 40));
    // Advances are whole pixels, so an error of one pixel in the narrow font counts four times
    // here; hence the tolerance of 4.
    EXPECT_NEAR(wide->CharAdvance('W'), 4 * narrow->CharAdvance('W'), 4);
}

TEST(FontInstance, NativeOutlineParsesBackIntoFreeTypesContours) {
    MAT2 identity = MakeMat2(1, 0, 0, 1);
    // Each character is given twice because FontInstance takes code page values and FreeType takes
    // Unicode.
    struct Case {
        const char* face;
        const char* file;
        int index;
        UINT ch;
        char32_t unicode;
    };
    // 0x82A0 is HIRAGANA A in the code page; 0x8EA9 is a kanji.
    const Case cases[] = {
        {"DejaVu Sans", kLatinFile, 0, 'g', U'g'},
        {"DejaVu Sans", kLatinFile, 0, '@', U'@'},
        {"IPAGothic", kJapaneseFile, 0, 0x82A0, U'\u3042'},
        {"Noto Sans CJK JP", kCffFile, 0, 0x82A0, U'\u3042'}, // cubic outlines
        {"Noto Sans CJK JP", kCffFile, 0, 'S', U'S'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.ch));
        auto fi = FontInstance::Get(MakeFont(c.face, -200));
        auto native = ParseNative(NativeOutline(*fi, c.ch, &identity));
        auto reference = FreeTypeContours(c.file, c.index, c.unicode, 200);
        // This has to stop the test, because the loop below uses one index for both lists.
        ASSERT_EQ(native.size(), reference.size());
        double a = SignedArea(native), b = SignedArea(reference);
        ASSERT_NE(b, 0);
        // The ratio also checks direction: contours wound the other way would give -1.
        EXPECT_NEAR(a / b, 1.0, 0.005);
        // Every contour starts on the outline and matches in size.
        for (size_t i = 0; i < native.size(); ++i) {
            // Contours are paired by position, so their order must agree as well. The fixed 1.0
            // allows for very small contours, where one per cent is next to nothing: an area of
            // 500 may differ by 6.
            std::vector<Contour> one{native[i]}, two{reference[i]};
            EXPECT_NEAR(SignedArea(one), SignedArea(two), std::abs(SignedArea(two)) * 0.01 + 1.0);
        }
    }
}

TEST(FontInstance, RotatedOutlinesAreTheUnrotatedOnesTurned) {
    // Negates y, giving coordinates that grow down the page.
    MAT2 flip = MakeMat2(1, 0, 0, -1);
    auto upright = FontInstance::Get(MakeFont("IPAGothic", -120));
    for (int esc : {900, 2700, 450}) {
        auto turned = FontInstance::Get(MakeFont("IPAGothic", -120, 0, esc));
        // Tenths of a degree to radians: 900 gives pi / 2.
        double t = esc * M_PI / 1800.0;
        auto a = ParseNative(NativeOutline(*upright, 'R', &flip));
        auto b = ParseNative(NativeOutline(*turned, 'R', &flip));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // Points are compared one to one, so turning the font must change neither the number
            // nor the order of points in a contour.
            ASSERT_EQ(a[i].pts.size(), b[i].pts.size());
            for (size_t k = 0; k < a[i].pts.size(); ++k) {
                // In flipped (page) space a counter-clockwise turn of the font is a
                // clockwise turn of the coordinates: (x, y) -> (x cos t + y sin t, -x sin t + y cos
                // t).
                double x = a[i].pts[k].first, y = a[i].pts[k].second;
                // At 900 the cosine is 0 and the sine 1, so (10, 0) goes to (0, -10): text that
                // ran to the right now runs up the page.
                EXPECT_NEAR(b[i].pts[k].first, x * std::cos(t) + y * std::sin(t), 0.1);
                EXPECT_NEAR(b[i].pts[k].second, -x * std::sin(t) + y * std::cos(t), 0.1);
            }
        }
        GLYPHMETRICS gm0, gm1;
        upright->GetGlyphOutline('R', GGO_METRICS, &gm0, 0, nullptr, &flip);
        turned->GetGlyphOutline('R', GGO_METRICS, &gm1, 0, nullptr, &flip);
        // The advance turns with the glyph: 60 pixels at 450 become 42 across and -42 down, with
        // one pixel allowed for rounding.
        EXPECT_NEAR(gm1.gmCellIncX, std::lround(gm0.gmCellIncX * std::cos(t)), 1);
        EXPECT_NEAR(gm1.gmCellIncY, std::lround(-gm0.gmCellIncX * std::sin(t)), 1);
    }
}

TEST(FontInstance, GlyphBitmapMatchesTheImageUsedForTextOutput) {
    MAT2 identity = MakeMat2(1, 0, 0, 1);
    for (UINT ch : {UINT('A'), UINT('g'), UINT(0x82A0)}) {
        auto fi = FontInstance::Get(MakeFont("IPAGothic", -37));
        GLYPHMETRICS gm;
        DWORD size = fi->GetGlyphOutline(ch, GGO_BITMAP, &gm, 0, nullptr, &identity);
        ASSERT_NE(size, GDI_ERROR);
        // Rows are padded to whole 32-bit units: a width of 33 gives (64 / 32) * 4 = 8 bytes.
        UINT pitch = ((gm.gmBlackBoxX + 31) / 32) * 4;
        EXPECT_EQ(size, pitch * gm.gmBlackBoxY);
        std::vector<BYTE> bits(size);
        ASSERT_EQ(fi->GetGlyphOutline(ch, GGO_BITMAP, &gm, size, bits.data(), &identity), size);
        FontInstance::Image img;
        ASSERT_TRUE(fi->RenderGlyph(ch, true, img));
        ASSERT_EQ(UINT(img.width), gm.gmBlackBoxX);
        ASSERT_EQ(UINT(img.height), gm.gmBlackBoxY);
        EXPECT_EQ(img.left, gm.gmptGlyphOrigin.x);
        // The glyph origin counts upwards from the baseline and the image's top counts downwards,
        // so an origin of 28 corresponds to a top of -28.
        EXPECT_EQ(img.top, -gm.gmptGlyphOrigin.y);
        int ink = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1 and is
                // shifted down by 7 - 2 = 5.
                bool bit = (bits[size_t(y) * pitch + size_t(x / 8)] >> (7 - x % 8)) & 1;
                EXPECT_EQ(bit, img.coverage[size_t(y * img.width + x)] != 0) << x << "," << y;
                ink += bit;
            }
        // Two blank images would agree at each pixel, so some ink is required as well.
        EXPECT_GT(ink, 20);
    }
    // A too small buffer is refused; metrics-only calls return 0.
    auto fi = FontInstance::Get(MakeFont("DejaVu Sans", -30));
    GLYPHMETRICS gm;
    EXPECT_EQ(fi->GetGlyphOutline('W', GGO_METRICS, &gm, 0, nullptr, nullptr), 0u);
    BYTE small[4];
    EXPECT_EQ(fi->GetGlyphOutline('W', GGO_BITMAP, &gm, sizeof(small), small, nullptr), GDI_ERROR);
}

TEST(FontInstance, MissingGlyphsFailAndUnknownFacesResolve) {
    auto latin = FontInstance::Get(MakeFont("DejaVu Sans", -20));
    GLYPHMETRICS gm;
    // GDI_ERROR says that the face has no such glyph; the 0 returned for the space below says that
    // the glyph exists but draws nothing.
    EXPECT_EQ(latin->GetGlyphOutline(0x82A0, GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_FALSE(latin->HasGlyph(0x82A0));
    EXPECT_TRUE(latin->HasGlyph('A'));
    // A space has metrics but no outline data.
    EXPECT_EQ(latin->GetGlyphOutline(' ', GGO_NATIVE, &gm, 0, nullptr, nullptr), 0u);
    EXPECT_GT(gm.gmCellIncX, 0);

    auto unknown = FontInstance::Get(MakeFont("No Such Face 123", -20));
    EXPECT_FALSE(unknown->FaceName().IsEmpty());
    // FaceName reports the face that was chosen, not the name that was asked for.
    EXPECT_NE(unknown->FaceName(), "No Such Face 123");
    EXPECT_GT(unknown->Metrics().tmHeight, 0);
    // Asking for Japanese gives a face that has Japanese glyphs.
    auto jp = FontInstance::Get(MakeFont("No Such Face 123", -20, 0, 0, SHIFTJIS_CHARSET));
    EXPECT_TRUE(jp->HasGlyph(0x82A0)) << jp->FaceName().c_str();
    // The vertical face keeps its "@" and turns full-width glyphs, not Latin ones.
    CString at = CString("@") + Utf8ToCodePage("IPAゴシック");
    auto vert = FontInstance::Get(MakeFont(at, -100));
    // Mid(1) drops the "@", which gives the horizontal form of the same face to compare with.
    auto horiz = FontInstance::Get(MakeFont(at.Mid(1), -100));
    EXPECT_EQ(vert->FaceName(), at);
    GLYPHMETRICS gv, gh;
    vert->GetGlyphOutline(0x8EA9, GGO_METRICS, &gv, 0, nullptr, nullptr);
    horiz->GetGlyphOutline(0x8EA9, GGO_METRICS, &gh, 0, nullptr, nullptr);
    // In the vertical face a full-width glyph advances by the height of the cell.
    EXPECT_EQ(gv.gmCellIncX, vert->Metrics().tmHeight);
    vert->GetGlyphOutline('A', GGO_METRICS, &gv, 0, nullptr, nullptr);
    horiz->GetGlyphOutline('A', GGO_METRICS, &gh, 0, nullptr, nullptr);
    // An 'A' lying on its side would have a box as wide as the upright letter is tall, so equal
    // widths show that it was not turned.
    EXPECT_EQ(gv.gmBlackBoxX, gh.gmBlackBoxX);
}

TEST(FontInstance, SyntheticStylesAndOutlineMetrics) {
    // DejaVu Sans Mono has no light italic; IPAGothic has no bold or italic at all.
    LOGFONT lf = MakeFont("IPAGothic", -50);
    auto plain = FontInstance::Get(lf);
    lf.lfWeight = FW_BOLD;
    auto bold = FontInstance::Get(lf);
    EXPECT_EQ(bold->Metrics().tmWeight, FW_BOLD);
    EXPECT_GT(bold->CharAdvance('H'), plain->CharAdvance('H'));
    // Weight goes back to normal so that the next font differs from the plain one by its slant
    // alone.
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 1;
    auto italic = FontInstance::Get(lf);
    // The face has no italic: the glyph is slanted, its top ink moving right of its bottom ink.
    auto slant = [](const FontInstance& fi) {
        FontInstance::Image img;
        EXPECT_TRUE(fi.RenderGlyph('H', true, img));
        auto leftInk = [&](int y) {
            for (int x = 0; x < img.width; ++x)
                if (img.coverage[size_t(y * img.width + x)])
                    return x;
            return -1;
        };
        return leftInk(0) - leftInk(img.height - 1);
    };
    EXPECT_LE(std::abs(slant(*plain)), 1);
    EXPECT_GE(slant(*italic), 5);

    // Called without a buffer, this returns the full size needed, including the names stored
    // behind the structure, which is why a plain OUTLINETEXTMETRIC would not do.
    UINT need = plain->GetOutlineTextMetrics(0, nullptr);
    std::vector<BYTE> buf(need);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRIC*>(buf.data());
    ASSERT_EQ(plain->GetOutlineTextMetrics(need, otm), need);
    EXPECT_EQ(otm->otmSize, need);
    EXPECT_EQ(otm->otmTextMetrics.tmHeight, plain->Metrics().tmHeight);
    EXPECT_GT(otm->otmsStrikeoutSize, 0u);
    EXPECT_GT(otm->otmsStrikeoutPosition, 0);
    // otmpFaceName is an offset from the start of the buffer, so it is added to the buffer's
    // address to reach the string.
    EXPECT_EQ(CString(reinterpret_cast<const char*>(buf.data() + otm->otmpFaceName)),
              plain->FaceName());
}

TEST(FontResource, PrivateFontFilesComeAndGo) {
    // Make a font with a family name nobody has installed, with fontTools.
    fs::path dir = fs::temp_directory_path() / ("zvfontres-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "zvtestface.ttf";
    // Name records 1, 4 and 16 hold the family and full names, and 6 holds the PostScript name,
    // which may not contain spaces.
    std::string cmd =
        std::string("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
                    "f=TTFont(sys.argv[1])\nfor r in f['name'].names:\n"
                    "    if r.nameID in (1,4,16): r.string='ZV Private Test'\n"
                    "    if r.nameID==6: r.string='ZVPrivateTest'\n"
                    "f.save(sys.argv[2])\" '") +
        kLatinFile + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The family has to be unknown first; otherwise finding it later would not show that
    // AddFontResource brought it in.
    EXPECT_EQ(FontCatalog::Instance().FindFamily("ZV Private Test"), nullptr);
    EXPECT_GT(AddFontResource(out.c_str()), 0);
    EXPECT_NE(FontCatalog::Instance().FindFamily("ZV Private Test"), nullptr);
    EXPECT_EQ(FontInstance::Get(MakeFont("ZV Private Test", -10))->FaceName(), "ZV Private Test");
    EXPECT_TRUE(RemoveFontResource(out.c_str()));
    // The file was registered once, so a second removal has nothing left to remove and reports
    // false.
    EXPECT_FALSE(RemoveFontResource(out.c_str()));
    // The catalogue must forget the family at once; a leftover entry would also appear in listings
    // made later in this process.
    EXPECT_EQ(FontCatalog::Instance().FindFamily("ZV Private Test"), nullptr);
    EXPECT_EQ(AddFontResource((dir / "missing.ttf").c_str()), 0);
    fs::remove_all(dir);
}

// The catalogue must not depend on the user's language: fontconfig lists a
// font's names in the locale's languages first, and substitutes faces for the
// locale's language unless told otherwise. The listing below (every family's
// names, character sets and styles, and the faces that stand in for missing
// ones) is written by child processes under several locales and must be the
// same under each.
namespace {

std::string CatalogListing() {
    // The listing is plain text compared as a whole, so the order of families, names, character
    // sets and styles counts as much as their contents.
    std::ostringstream out;
    for (const FontFamily& fam : FontCatalog::Instance().Families()) {
        for (const CString& n : fam.names)
            out << CodePageToUtf8(n) << "|";
        for (BYTE cs : fam.charsets)
            out << " cs" << int(cs);
        for (const FaceStyle& st : fam.styles)
            out << "\n  " << st.file << "#" << st.index << " " << st.styleName << " / "
                << st.fullName << " " << st.weight << (st.italic ? " italic" : "");
        out << "\n";
    }
    // Some names appear under two character sets, because the face that stands in may depend on
    // the set as well as on the name.
    const struct {
        const char* face;
        BYTE charset;
    } missing[] = {{"sans-serif", ANSI_CHARSET},    {"serif", DEFAULT_CHARSET},
                   {"monospace", ANSI_CHARSET},     {"Arial", ANSI_CHARSET},
                   {"MS Gothic", ANSI_CHARSET},     {"MS Gothic", SHIFTJIS_CHARSET},
                   {"NoSuchFace", DEFAULT_CHARSET}, {"NoSuchFace", SHIFTJIS_CHARSET}};
    for (const auto& m : missing)
        out << "substitute " << m.face << " " << int(m.charset) << ": "
            << CodePageToUtf8(FontCatalog::Instance().Substitute(m.face, m.charset).names.front())
            << "\n";
    const std::string zenkaku = Utf8ToCodePage("ＭＳ ゴシック").str();
    out << "substitute zenkaku: "
        << CodePageToUtf8(
               FontCatalog::Instance().Substitute(zenkaku.c_str(), DEFAULT_CHARSET).names.front())
        << "\n";
    return out.str();
}

} // namespace

TEST(FontCatalog, ListingForOneLocale) {
    // In an ordinary run the variable is not set and the test skips itself; it only writes the
    // listing, and the parent process does the comparing.
    const char* file = std::getenv("ZV_FONT_LISTING");
    if (!file)
        GTEST_SKIP() << "run by SameUnderEveryLocale in a process of the locale it checks";
    std::ofstream(file) << CatalogListing();
}

TEST(FontCatalog, SameUnderEveryLocale) {
    // The link names the running test program, so the children list fonts with exactly the same
    // code.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path dir = fs::temp_directory_path() / ("zvfontlocale-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::map<std::string, std::string> listings;
    for (const char* lang : {"C.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8"}) {
        const fs::path out = dir / lang;
        // LANGUAGE, FC_LANG and LC_CTYPE are removed so that settings inherited from the user
        // cannot compete with the locale under test. The child's output is discarded; only its
        // exit status and its file are used.
        const std::string cmd =
            std::string("env -u LANGUAGE -u FC_LANG -u LC_CTYPE ZV_TEST_LOCALE_FONTS=1 LANG=") +
            lang + " LC_ALL=" + lang + " ZV_FONT_LISTING='" + out.string() + "' '" + self.string() +
            "' --gtest_filter=FontCatalog.ListingForOneLocale >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << lang;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        listings[lang] = text.str();
        // An exit status of 0 is not enough: a child whose test was skipped, or whose filter
        // matched nothing, also ends with 0 but writes no listing.
        ASSERT_FALSE(listings[lang].empty()) << lang;
    }
    fs::remove_all(dir);
    const std::string& c = listings["C.UTF-8"];
    EXPECT_EQ(listings["ja_JP.UTF-8"], c);
    EXPECT_EQ(listings["de_DE.UTF-8"], c);
    // Japanese faces are listed under their Japanese names, others under their English ones.
    EXPECT_NE(c.find("IPAゴシック|IPAGothic|"), std::string::npos);
    // The leading line break ties the match to the start of a family's line, and cs0 is
    // ANSI_CHARSET as its first character set.
    EXPECT_NE(c.find("\nDejaVu Sans| cs0"), std::string::npos);
    // This process's listing is the same too, whatever its locale.
    EXPECT_EQ(CatalogListing(), c);
}
