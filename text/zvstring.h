// CZvString: one run of styled text (one font, rotation, writing direction, pitch and
// colour set) as every text-like label object keeps it. The run owns its characters
// (16-bit: a byte, or lead * 256 + trail) and the per-character layout that Layout
// leaves behind; measuring, caret placement, hit testing and the renderers read that
// layout. All lengths are label units (1/720 inch), angles tenths of a degree,
// clockwise on the page.
#pragma once

#include "text/fontrec.h"
#include "text/glyph_polygons.h"

#include "document/objects/obj_attrs.h"
#include "platform/core/collections.h"
#include "platform/gdi/dc.h"

#include <cstdint>
#include <vector>

class CZvObj;

// Draw flags the renderers read (the other bits belong to the callers):
// ZV_DRAW_MONO the caller set the context's colours; with ZV_DRAW_ONEBIT a one-bit
// bitmap target whose bits are set directly; ZV_DRAW_DIRECT glyphs as polygons.

// Text alignment values the run understands.
constexpr int ZV_ALIGN_BASELINE_LEFT = 24;   // TA_BASELINE | TA_LEFT
constexpr int ZV_ALIGN_BASELINE_CENTRE = 30; // TA_BASELINE | TA_CENTER
constexpr int ZV_ALIGN_TOP_CENTRE = 6;       // TA_TOP | TA_CENTER

class CZvString : public CWordArray {
    DECLARE_SERIAL(CZvString)
public:
    static constexpr DWORD kArchiveVersion = 110;

    CZvString();
    explicit CZvString(const FONTREC& font);
    CZvString(const CZvString& other);
    ~CZvString() override;

    // Copies characters, placement, extents, font, alignment, rotation, writing
    // direction, line metrics, colours and pitch; the next Layout rebuilds the rest.
    CZvString& operator=(const CZvString& other);

    void Serialize(CArchive& ar) override;

    // ---- editing (indexes count characters)
    void InsertChars(int index, const WORD* chars, int count);
    // Inserts code-page text, one element per character.
    void InsertString(int index, const char* text, int byteCount);
    // A negative count removes everything from index to the end.
    void Delete(int index, int count);
    void AppendChars(const CZvString& other);
    void SetFontSize(int width, int point);
    // Line, fill and back colours from the object's pen, brush and back colours.
    void SetColors(const CZvObj& object);
    BOOL EndsWithNewline() const;

    // ---- layout and measurement
    void Layout(CDC* dc);
    int GetStrokeWidth() const;
    CRect GetEffectMargins(int stroke) const;
    CSize MeasureRange(CDC* dc, int first, int last) const;
    CRect GetBoundRect(CDC* dc);
    void GetCharPos(CDC* dc, int index, CSize& cell, CPoint& pos) const;
    int CaretFromPoint(CDC* dc, int angle, int x, int y) const;
    void InvertRange(CDC* dc, int first, int count) const;
    void SetOrigin(int angle, const CRect& rect, int along, int across);
    void MakeEscapement(LOGFONT& lf) const;
    BOOL FitToRect(CDC* dc, int width, int height, BOOL quick);

    // ---- drawing
    void Draw(CDC* dc, DWORD drawFlags);
    void DrawPlain(CDC* dc);
    void DrawLines(CDC* dc);
    static void TextOutChar(CDC* dc, UINT ch, int x, int y);
    void DrawGlyphs(CDC* dc);
    void DrawEffectBitmap(CDC* dc);
    void DrawOutlined(CDC* dc, DWORD drawFlags);
    void DrawAlongGuide(CDC* dc, DWORD drawFlags);

    // ---- facts the renderers share
    // The writing angle (rotation plus 900 when vertical) in 0..3599.
    int EffectiveAngle() const;
    bool IsSyntheticBold() const;
    bool IsSyntheticItalic() const;
    bool IsMultiByte() const;
    // Vertical writing of a single-byte face: characters stand upright in a column.
    bool IsSingleByteVertical() const { return m_bVertical && !IsMultiByte(); }
    // Characters before the first carriage return.
    int VisibleCount() const;
    // The space and the double-byte blank, which effect 6 leaves without a box.
    static bool IsBlankChar(UINT ch);

    // Runs carry a number that grows with every run made in the process, so an
    // owner reading runs from an archive can tell a new run from a reference to
    // one read before (which it must not own a second time).
    std::uint64_t GetCreationSerial() const { return m_nSerial; }
    static std::uint64_t NextCreationSerial();

    // Process-wide double-byte blank (32 until the owner loads it).
    static WORD DoubleByteBlank();
    static void SetDoubleByteBlank(WORD ch);

    // ---- data (names as the file format and the owners know them)
    CPoint m_ptOrigin;
    int m_nAdvance = 0;
    int m_nHeight = 0;
    int m_nAscent = 0;
    int m_nInkLeft = 0;
    int m_nInkRight = 0;
    FONTREC m_font{};
    int m_nTextAlign = ZV_ALIGN_BASELINE_LEFT;
    int m_nRotation = 0;
    int m_bVertical = 0;
    int m_nLineAscent = 0;
    int m_nLineDescent = 0;
    COLORREF m_crLine = 0;
    COLORREF m_crFill = 0;
    COLORREF m_crBack = RGB(255, 255, 255);
    std::vector<GLYPHMETRICS> m_glyphs;
    TEXTMETRIC m_tm{};
    int m_nStroke = 1;
    int m_nPixelUnit = 64;
    int m_nCharPitch = 0;

private:
    std::uint64_t m_nSerial = 0;
    void Init();
    // The LOGFONT the outline renderers and layout select: synthetic styles removed,
    // vertical face and escapement applied.
    LOGFONT OutlineFont() const;
    // The pen's start after the alignment rules.
    CPoint StartPoint() const;
    // Moves a point by d along the writing direction of angle a.
    static void Advance(CPoint& p, int a, int d);
    // The offset of a single-byte vertical run's glyph reference (label units).
    CPoint VerticalOffset(int a, int ci) const;
    int PenStep(int i) const;
    // Effect 6 in device pixels: draws the character's box (none for blanks) with its
    // corner at `at` and returns the shift that puts the ink sd into the box.
    static CPoint DrawCellBox(CDC* dc, UINT ch, COLORREF colour, int a, int sd, int dA, int dD,
                              int db, int dox, CPoint at);
    int Extent(int first, int last) const;
    void ReadBody(CArchive& ar);
};

// (x, y) turned by an angle in radians, each coordinate truncated toward zero.
CPoint RotatePoint(int x, int y, double angle);
