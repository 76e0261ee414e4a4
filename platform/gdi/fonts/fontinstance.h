// A realised font: a LOGFONT matched to an installed face and scaled to a size
// in device pixels. Gives the metrics, widths, glyph outlines and glyph images
// that text measurement and text output use.
#pragma once

#include "platform/core/cstring.h"
#include "platform/gdi/fonts/fontdefs.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zvfont {

class FontInstance {
public:
    // `lf` carries its height and width already in device pixels (negative height:
    // em height; positive: cell height; 0: the default size). Never fails: a face
    // that is not installed is replaced by a substitute, as the platform does.
    // Instances are shared and cached by their LOGFONT bytes.
    static std::shared_ptr<FontInstance> Get(const LOGFONT& lf);
    ~FontInstance();

    const LOGFONT& LogFont() const { return m_lf; }
    const TEXTMETRIC& Metrics() const { return m_tm; }
    // The face actually used, with "@" for vertical faces (code page).
    const CString& FaceName() const { return m_faceName; }
    // Fills up to `cb` bytes of the outline metrics followed by the names; returns
    // the full size needed (call with cb 0 to ask).
    UINT GetOutlineTextMetrics(UINT cb, OUTLINETEXTMETRIC* otm) const;

    // Whether the face has a glyph for a code-page character (byte, or lead * 256 + trail).
    bool HasGlyph(UINT ch) const;
    // Advance width along the baseline, in pixels (unrotated).
    int CharAdvance(UINT ch) const;
    bool CharABC(UINT ch, ABC& abc) const;
    // Extent of a code-page string along the baseline and the cell height.
    CSize TextExtent(const char* s, int len) const;
    // Escapement in radians, counter-clockwise.
    double Escapement() const { return m_escapement; }

    // The platform's glyph query: GGO_METRICS, GGO_BITMAP (one bit per pixel,
    // rows padded to 32 bits, top row first) or GGO_NATIVE (TTPOLYGONHEADER /
    // TTPOLYCURVE records with 16.16 points; lines and quadratic splines only).
    // The glyph is turned by the escapement and then by `mat` (identity when
    // null). Returns the size of the data (0 for metrics or a blank glyph), or
    // GDI_ERROR for a character the face lacks, a too small buffer or bad format.
    DWORD GetGlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buffer,
                          const MAT2* mat) const;

    // A glyph ready for text output in device orientation (y down): coverage
    // (0 or 255 when `mono`, else 0..255) of a width x height box whose top-left
    // lies at (left, top) from the pen position; the pen then moves by
    // (advanceX, advanceY) in device pixels (26.6 fixed point).
    struct Image {
        int left = 0, top = 0, width = 0, height = 0;
        long advanceX = 0, advanceY = 0;
        std::vector<BYTE> coverage;
    };
    bool RenderGlyph(UINT ch, bool mono, Image& out) const;

    // Underline and strike-out placement in pixels (positions above the baseline, y up).
    int UnderlinePosition() const { return m_underlinePos; }
    int UnderlineThickness() const { return m_underlineSize; }
    int StrikeoutPosition() const { return m_strikePos; }
    int StrikeoutThickness() const { return m_strikeSize; }

    struct Impl;

private:
    FontInstance() = default;
    // The outline turned by `escapement` (radians), then by `mat`.
    bool LoadOutline(UINT ch, const MAT2* mat, double escapement, struct OutlineData& out) const;
    DWORD GlyphOutline(UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buffer,
                       const MAT2* mat, double escapement) const;
    // One answer of the glyph query: metrics and data (none for GGO_METRICS).
    struct OutlineAnswer {
        bool ok = false;
        GLYPHMETRICS metrics{};
        std::vector<BYTE> data;
    };
    struct OutlineKey {
        UINT ch = 0, format = 0;
        bool hasMat = false;
        MAT2 mat{};
        double escapement = 0;
        bool operator==(const OutlineKey& o) const {
            return ch == o.ch && format == o.format && hasMat == o.hasMat &&
                   std::memcmp(&mat, &o.mat, sizeof mat) == 0 && escapement == o.escapement;
        }
    };
    struct OutlineKeyHash {
        std::size_t operator()(const OutlineKey& k) const {
            std::size_t h = std::hash<UINT>()(k.ch) * 31 + k.format;
            h = h * 31 + std::hash<double>()(k.escapement);
            if (k.hasMat) {
                std::uint32_t words[4];
                std::memcpy(words, &k.mat, sizeof words);
                for (std::uint32_t w : words)
                    h = h * 31 + w;
            }
            return h;
        }
    };
    OutlineAnswer GlyphOutlineUncached(UINT ch, UINT format, const MAT2* mat,
                                       double escapement) const;
    bool RenderGlyphUncached(UINT ch, bool mono, Image& out) const;
    int CharAdvanceUncached(UINT ch) const;

    LOGFONT m_lf{};
    TEXTMETRIC m_tm{};
    CString m_faceName;
    CString m_familyName, m_styleName, m_fullName;
    double m_escapement = 0;
    int m_underlinePos = 0, m_underlineSize = 1, m_strikePos = 0, m_strikeSize = 1;
    std::unique_ptr<Impl> m_impl;
    // Per-font caches of advances and glyph images (bounded; cleared when full).
    mutable std::unordered_map<UINT, int> m_advanceCache;
    mutable std::unordered_map<UINT, Image> m_imageCache[2];
    mutable std::unordered_map<OutlineKey, OutlineAnswer, OutlineKeyHash> m_outlineCache;
};

// Adds a font file for this process only; returns the number of faces added.
int AddFontResource(const char* path);
// Removes a font file added before; FALSE when it was not added.
BOOL RemoveFontResource(const char* path);

// Family enumeration. With `face` null or empty: one entry per family (per
// family and character set when `charset` is DEFAULT_CHARSET and `perCharset`);
// with a face: one entry per style of that face. Only entries of `charset` are
// given unless it is DEFAULT_CHARSET. The callback returns 0 to stop; the
// result is the last value it returned (1 when it was never called).
using FontEnumCallback = int (*)(const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX* ntm,
                                 DWORD fontType, LPARAM data);
int EnumFonts(const char* face, BYTE charset, bool perCharset, FontEnumCallback cb, LPARAM data);

} // namespace zvfont
