// The font service over the installed faces: realises the selected LOGFONT at the
// device context's scale, measures with its metrics and draws glyph images through
// the context's clip, colours and binary raster mode.
#include "platform/core/dbcs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using zvfont::FontInstance;

// One character of a code-page string: its code and byte length.
struct CharAt {
    // A single byte, or lead * 256 + trail: the bytes 0x82 0xA0 give 0x82A0. This is the form in
    // which FontInstance takes its characters.
    UINT code;
    int bytes;
};
// Needs i < len. A lead byte that is last in the run or stands before a zero counts as a character
// of one byte, so a loop that adds `bytes` moves on at each step and cannot pass `len`.
CharAt NextChar(const char* s, int i, int len) {
    BYTE b = BYTE(s[i]);
    if (IsDBCSLeadByte(b) && i + 1 < len && s[i + 1] != 0)
        return {(UINT(b) << 8) | BYTE(s[i + 1]), 2};
    return {b, 1};
}

// Device pixels per logical unit on each axis.
struct Scale {
    double x = 1, y = 1;
};
// Maps two axis vectors of 10000 logical units and takes their device lengths, so the rounding of
// LPtoDP to whole pixels hardly shows in the ratio. Using the length rather than the coordinate
// difference keeps the scale positive for a flipped axis. A vector mapped to 5000 pixels gives
// 0.5.
Scale DeviceScale(const CDC& dc) {
    POINT p[3] = {{0, 0}, {10000, 0}, {0, 10000}};
    dc.LPtoDP(p, 3);
    Scale s;
    s.x = std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y)) / 10000.0;
    s.y = std::hypot(double(p[2].x - p[0].x), double(p[2].y - p[0].y)) / 10000.0;
    // The scales are used as divisors when going back to logical units, so a mapping that
    // collapses an axis must not leave zero here.
    if (s.x <= 0)
        s.x = 1;
    if (s.y <= 0)
        s.y = 1;
    return s;
}

// The font as selected, with its height and width still in logical units. ExtTextOut also reads
// the underline and strike-out flags from it.
LOGFONT SelectedFont(const CDC& dc) {
    LOGFONT lf;
    ::GetObject(dc.GetCurrentObject(OBJ_FONT), sizeof lf, &lf);
    return lf;
}

// The selected font realised in device pixels. With unequal axis scales and no
// width of its own, the font is stretched like the mapping.
std::shared_ptr<FontInstance> Realise(const CDC& dc, Scale* scaleOut = nullptr) {
    Scale sc = DeviceScale(dc);
    if (scaleOut)
        *scaleOut = sc;
    LOGFONT lf = SelectedFont(dc);
    LOGFONT dev = lf;
    // The sign survives the scaling, since it tells an em height (negative) from a cell height
    // (positive).
    dev.lfHeight = LONG(std::lround(double(lf.lfHeight) * sc.y));
    // Zero would ask for the default size, so a tiny font is held at one pixel: height -1 at scale
    // 0.3 rounds to 0 and becomes -1. A height that was zero from the start stays zero.
    if (lf.lfHeight != 0 && dev.lfHeight == 0)
        dev.lfHeight = lf.lfHeight < 0 ? -1 : 1;
    // A width the font asks for scales with the x axis. It is kept at 1 or more because 0 would
    // mean the face's natural width.
    if (lf.lfWidth != 0) {
        dev.lfWidth = LONG(std::max(1L, std::lround(std::abs(double(lf.lfWidth)) * sc.x)));
    } else if (std::abs(sc.x - sc.y) > 1e-9 * std::max(sc.x, sc.y)) {
        // With width 0 the face comes out in the proportions of its height, which follows the y
        // scale. Its average width is then corrected by the ratio of the axes: average 10 at
        // scales x 2 and y 1 gives a width of 20.
        auto natural = FontInstance::Get(dev);
        dev.lfWidth =
            LONG(std::max(1L, std::lround(natural->Metrics().tmAveCharWidth * sc.x / sc.y)));
    }
    return FontInstance::Get(dev);
}

// Rounds to the nearest unit, halves away from zero: 15 pixels at scale 2 give 8. The scale must
// not be zero, which DeviceScale sees to.
LONG ToLogical(LONG v, double scale) {
    return LONG(std::lround(double(v) / scale));
}

// Holds no state of its own: the methods realise the font again from the context they are given,
// so a new font selection or mapping takes effect at the next call. Coordinates from callers are
// logical; placing and masking are done in device pixels.
class FaceService : public IFontService {
public:
    BOOL ExtTextOut(CDC& dc, int x, int y, UINT options, const RECT* rc, const char* text,
                    int count, const int* dx) override;
    CSize TabbedTextOut(CDC& dc, int x, int y, const char* text, int count, int tabCount,
                        const int* tabs, int tabOrigin) override;
    int DrawText(CDC& dc, const char* text, int count, RECT* rc, UINT format) override;
    CSize GetTextExtent(const CDC& dc, const char* text, int count) override;
    BOOL GetTextMetrics(const CDC& dc, TEXTMETRIC* tm) override;
    int GetTextFace(const CDC& dc, int count, char* face) override;
    BOOL GetCharWidth(const CDC& dc, UINT first, UINT last, int* widths) override;
    BOOL GetCharABCWidths(const CDC& dc, UINT first, UINT last, ABC* abc) override;
    UINT GetOutlineTextMetrics(const CDC& dc, UINT size, OUTLINETEXTMETRIC* otm) override;
    DWORD GetGlyphOutline(const CDC& dc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size,
                          void* buffer, const MAT2* mat) override;
};

// Width of a run along the baseline, in device pixels (26.6), with the
// context's character extra.
long RunAdvance(const FontInstance& fi, const char* text, int count, double extraDev) {
    // Summed in 1/64 pixel so that a fractional character extra is not lost. An extra of 0.3 pixel
    // adds 19/64 for each character, nearly 3 pixels over ten characters, where rounding to whole
    // pixels would add none.
    long w = 0;
    for (int i = 0; i < count;) {
        CharAt c = NextChar(text, i, count);
        w += long(fi.CharAdvance(c.code)) * 64 + long(std::lround(extraDev * 64));
        i += c.bytes;
    }
    return w;
}

// A one-bit mask over a device rectangle, painted through the context in one colour.
// Built as an 8-bit image (QPainter fills polygons into it without antialiasing) and
// handed over as one bit per pixel.
class Mask {
public:
    // The origin is the device position of image pixel (0, 0). The size is at least 1 x 1, because
    // bounds cut by the clip box can be empty and a QImage of no size has no pixels to draw into.
    Mask(const QRect& bounds) : m_origin(bounds.topLeft()) {
        m_image = QImage(std::max(1, bounds.width()), std::max(1, bounds.height()),
                         QImage::Format_Grayscale8);
        m_image.fill(0);
    }
    // `left` and `top` are device pixels. Ink is only added and never removed, so overlapping
    // glyph boxes do not erase one another, and pixels outside the mask are skipped.
    void Glyph(int left, int top, const FontInstance::Image& img) {
        const int w = m_image.width(), h = m_image.height();
        for (int yy = 0; yy < img.height; ++yy) {
            int py = top + yy - m_origin.y();
            if (py < 0 || py >= h)
                continue;
            uchar* row = m_image.scanLine(py);
            for (int xx = 0; xx < img.width; ++xx) {
                int px = left + xx - m_origin.x();
                if (px >= 0 && px < w && img.coverage[size_t(yy * img.width + xx)])
                    row[px] = 255;
            }
        }
    }
    // Takes device coordinates and moves them by the origin. With antialiasing off the fill leaves
    // only full or no ink, which the reduction to one bit in Paint relies on. The painter ends on
    // return, before the image is read again.
    void Polygon(const QPolygonF& poly) {
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.translate(-m_origin.x(), -m_origin.y());
        p.drawPolygon(poly);
    }
    // Call it after drawing and before Paint, since it clears only ink that is already there. The
    // right and bottom edges are outside: a rectangle at left 10 with width 5 keeps columns 10 to
    // 14.
    void ClipTo(const QRect& r) {
        const int w = m_image.width(), h = m_image.height();
        for (int yy = 0; yy < h; ++yy) {
            uchar* row = m_image.scanLine(yy);
            for (int xx = 0; xx < w; ++xx)
                if (!r.contains(xx + m_origin.x(), yy + m_origin.y()))
                    row[xx] = 0;
        }
    }
    void Paint(CDC& dc, COLORREF colour) {
        QImage mono(m_image.size(), QImage::Format_Mono);
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // A new QImage has undefined contents, and the last partial byte of a row is only ORed
        // into, so the bits must start at zero.
        mono.fill(0);
        const int w = m_image.width(), h = m_image.height();
        for (int yy = 0; yy < h; ++yy) {
            const uchar* src = m_image.constScanLine(yy);
            uchar* dst = mono.scanLine(yy);
            // Eight pixels a byte: the high bit of each coverage value is its ink.
            int xx = 0;
            // The leftmost pixel ends up in the highest bit, as Format_Mono expects: ink in the
            // first and last of eight pixels gives 0x81.
            for (; xx + 8 <= w; xx += 8) {
                uchar b = 0;
                for (int k = 0; k < 8; ++k)
                    b = uchar((b << 1) | (src[xx + k] >> 7));
                dst[xx >> 3] = b;
            }
            // The pixels left over when the width is not a multiple of 8. At width 10, pixels 8
            // and 9 set bits 0x80 and 0x40 of the second byte.
            for (; xx < w; ++xx)
                if (src[xx] >= 128)
                    dst[xx >> 3] |= uchar(0x80 >> (xx & 7));
        }
        dc.PaintMaskDevice(m_origin.x(), m_origin.y(), mono, colour);
    }

private:
    QPoint m_origin;
    QImage m_image;
};

// A run's characters with their pen advances (device pixels along the baseline): the
// given spacing, else each character's advance and the context's character extra.
struct RunChars {
    // `chars` and `adv` run in parallel, one entry for each character, and the glyph images in
    // ExtTextOut use the same index.
    std::vector<CharAt> chars;
    std::vector<double> adv;
    double width = 0;
};

RunChars MeasureRun(const FontInstance& fi, const char* text, int count, const int* dx,
                    double scaleX, double extraDev) {
    RunChars run;
    for (int i = 0, k = 0; i < count; ++k) {
        CharAt c = NextChar(text, i, count);
        run.chars.push_back(c);
        run.adv.push_back(dx ? dx[k] * scaleX : fi.CharAdvance(c.code) + extraDev);
        i += c.bytes;
    }
    for (double a : run.adv)
        run.width += a;
    return run;
}

// Where a run lies in device pixels: its baseline's start, the direction along the
// baseline and the direction "down" across it.
struct RunFrame {
    // (ox, oy) is the start, (bx, by) the unit vector along the baseline and (nx, ny) the one
    // across it. The defaults describe an unrotated run.
    double ox = 0, oy = 0, bx = 1, by = 0, nx = 0, ny = 1;
    double across = 0; // the baseline's offset below the reference point

    // A negative `down` lies above the baseline, so the top of the cell is At(along, -ascent).
    QPointF At(double along, double down) const {
        return QPointF(ox + bx * along + nx * down, oy + by * along + ny * down);
    }
};

// The frame of a run of the width from the device reference point, by the context's
// text alignment.
RunFrame PlaceRun(double escapement, POINT ref, UINT align, double width, const TEXTMETRIC& tm) {
    // Device y grows downwards, hence the minus sign for a counter-clockwise angle. At 90 degrees
    // the baseline direction is (0, -1) and "down" is (1, 0): the text climbs and its underside
    // faces right.
    RunFrame f;
    f.bx = std::cos(escapement);
    f.by = -std::sin(escapement);
    f.nx = std::sin(escapement);
    f.ny = std::cos(escapement);
    double along = 0; // offset of the start along the baseline
    // The whole masked value is compared because the flags share bits: TA_CENTER contains the bit
    // of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so testing single bits would confuse them.
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT:
        along = -width;
        break;
    case TA_CENTER:
        along = -width / 2;
        break;
    default:
        break;
    }
    // Finds how far the baseline lies below the reference point. With ascent 12, descent 3 and an
    // unrotated run at y = 100, TA_TOP puts the baseline at 112, TA_BOTTOM at 97 and TA_BASELINE
    // at 100.
    switch (align & (TA_TOP | TA_BOTTOM | TA_BASELINE)) {
    case TA_BASELINE:
        f.across = 0;
        break;
    case TA_BOTTOM:
        f.across = -tm.tmDescent;
        break;
    default:
        f.across = tm.tmAscent;
        break; // TA_TOP
    }
    // Both offsets go along the turned axes, so alignment follows the rotation of the text.
    f.ox = ref.x + f.bx * along + f.nx * f.across;
    f.oy = ref.y + f.by * along + f.ny * f.across;
    return f;
}

// The device pixels the run can ink: its cell and the glyph boxes (which may reach
// outside the cell: italics, swashes), within the visible part of the device, so that a
// run far larger than the surface (a huge font from a damaged file) is masked only where
// it can show.
QRect RunBounds(CDC& dc, const RunFrame& f, const QPolygonF& cell, const RunChars& run,
                const std::vector<FontInstance::Image>& images) {
    // The margin of two pixels leaves room for rounding when the cell polygon is filled.
    QRect bounds = cell.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    double pen = 0;
    for (size_t i = 0; i < run.chars.size(); ++i) {
        const auto& img = images[i];
        if (img.width > 0) {
            QPointF p = f.At(pen, 0);
            // MaskRunInk rounds the pen to the nearest pixel while this takes the floor; the extra
            // pixel of width and height covers the difference. A pen at 10.7 is 10 here and 11
            // there.
            bounds = bounds.united(QRect(int(std::floor(p.x())) + img.left,
                                         int(std::floor(p.y())) + img.top, img.width + 1,
                                         img.height + 1));
        }
        pen += run.adv[i];
    }
    // The clip box is converted from logical units, and its corners are sorted because the mapping
    // may flip an axis. If the box can't be had, the bounds stay uncut.
    if (RECT vis; dc.GetClipBox(&vis) != ERROR) {
        POINT c[2] = {{vis.left, vis.top}, {vis.right, vis.bottom}};
        dc.LPtoDP(c, 2);
        const QRect visible = QRect(QPoint(std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y)),
                                    QPoint(std::max(c[0].x, c[1].x), std::max(c[0].y, c[1].y)))
                                  .adjusted(-2, -2, 2, 2);
        bounds = bounds.intersected(visible);
    }
    return bounds;
}

// The glyphs at their pen positions, then the underline and strike-out bars.
void MaskRunInk(Mask& ink, const FontInstance& fi, const LOGFONT& lf, const RunFrame& f,
                const RunChars& run, const std::vector<FontInstance::Image>& images) {
    // The pen keeps its fraction and each glyph is rounded from it separately, so rounding errors
    // do not add up along the run. A blank glyph draws nothing but still moves the pen.
    double pen = 0;
    for (size_t i = 0; i < run.chars.size(); ++i) {
        const auto& img = images[i];
        if (img.width > 0) {
            QPointF p = f.At(pen, 0);
            ink.Glyph(int(std::lround(p.x())) + img.left, int(std::lround(p.y())) + img.top, img);
        }
        pen += run.adv[i];
    }
    auto line = [&](double pos, int thickness) {
        // pos: distance above the baseline of the line's top edge.
        QPolygonF bar;
        // The four corners go through the frame, so the bar turns with the text. Its thickness
        // grows downwards from the top edge: pos 5 with thickness 1 covers 5 down to 4 pixels
        // above the baseline.
        bar << f.At(0, -pos) << f.At(run.width, -pos) << f.At(run.width, -pos + thickness)
            << f.At(0, -pos + thickness);
        ink.Polygon(bar);
    };
    // The underline position is treated as the middle of the line, so half the thickness is added
    // to reach its top edge: position -2 and thickness 2 cover 1 to 3 pixels below the baseline.
    // The strike-out position is used as the top edge directly.
    if (lf.lfUnderline)
        line(fi.UnderlinePosition() + fi.UnderlineThickness() / 2.0, fi.UnderlineThickness());
    if (lf.lfStrikeOut)
        line(fi.StrikeoutPosition(), fi.StrikeoutThickness());
}

// Paints from back to front: the opaque rectangle, the background cell of the run, then glyphs and
// bars in one mask. `count` is in bytes, and a count of zero or less draws no text.
BOOL FaceService::ExtTextOut(CDC& dc, int x, int y, UINT options, const RECT* rc, const char* text,
                             int count, const int* dx) {
    Scale sc;
    auto fi = Realise(dc, &sc);
    const TEXTMETRIC& tm = fi->Metrics();
    QRect clipRect;
    bool clipped = false;
    if (rc) {
        CRect dr(*rc);
        dc.LPtoDP(&dr);
        // A flipped axis swaps the edges, and the clip rectangle needs a positive width and
        // height.
        dr.NormalizeRect();
        clipRect = QRect(dr.left, dr.top, dr.Width(), dr.Height());
        clipped = (options & ETO_CLIPPED) != 0;
        // Done before the check for text, so a call without text can still fill the rectangle. The
        // background colour is set again afterwards, whatever the fill leaves in the context.
        if (options & ETO_OPAQUE) {
            COLORREF bk = dc.GetBkColor();
            dc.FillSolidRect(rc, bk);
            dc.SetBkColor(bk);
        }
    }
    if (!text || count <= 0)
        return TRUE;

    UINT align = dc.GetTextAlign();
    POINT ref{x, y};
    // The current position is in logical units like x and y, so it must be taken before the
    // conversion to device pixels.
    if (align & TA_UPDATECP)
        ref = dc.GetCurrentPosition();
    dc.LPtoDP(&ref, 1);
    const RunChars run = MeasureRun(*fi, text, count, dx, sc.x, dc.GetTextCharacterExtra() * sc.x);
    const RunFrame f = PlaceRun(fi->Escapement(), ref, align, run.width, tm);

    // The cell box of the run, rotated.
    QPolygonF cell;
    // The corners go round the outline in order; another order would make the polygon cross
    // itself.
    cell << f.At(0, -tm.tmAscent) << f.At(run.width, -tm.tmAscent) << f.At(run.width, tm.tmDescent)
         << f.At(0, tm.tmDescent);
    const bool mono = true; // one-bit glyphs on every device: label output is one bit
    std::vector<FontInstance::Image> images(run.chars.size());
    for (size_t i = 0; i < run.chars.size(); ++i)
        fi->RenderGlyph(run.chars[i].code, mono, images[i]);
    const QRect bounds = RunBounds(dc, f, cell, run, images);

    // Must come before the ink, which it would otherwise cover. It depends on the background mode
    // alone and fills the cell of the run even without ETO_OPAQUE.
    if (dc.GetBkMode() == OPAQUE) {
        Mask back(bounds);
        back.Polygon(cell);
        if (clipped)
            back.ClipTo(clipRect);
        back.Paint(dc, dc.GetBkColor());
    }
    Mask ink(bounds);
    MaskRunInk(ink, *fi, SelectedFont(dc), f, run, images);
    if (clipped)
        ink.ClipTo(clipRect);
    ink.Paint(dc, dc.GetTextColor());

    if (align & TA_UPDATECP) {
        // Goes to the end of the baseline, then back across it to the line of the reference point.
        // With TA_TOP, reference (10, 100), ascent 12 and width 50, the baseline starts at (10,
        // 112) and the end is (60, 100).
        POINT end{LONG(std::lround(f.ox + f.bx * run.width - f.nx * f.across)),
                  LONG(std::lround(f.oy + f.by * run.width - f.ny * f.across))};
        if ((align & (TA_LEFT | TA_RIGHT | TA_CENTER)) == TA_LEFT) {
            dc.DPtoLP(&end, 1);
            dc.MoveTo(end.x, end.y);
        }
    }
    return TRUE;
}

// A negative count means zero-terminated text. The width is measured along the baseline whatever
// the rotation, and turned from 1/64 pixel into logical units: 3200 is 50 pixels, or 25 units at
// scale 2. Null text has no width but still the font's height.
CSize FaceService::GetTextExtent(const CDC& dc, const char* text, int count) {
    Scale sc;
    auto fi = Realise(dc, &sc);
    if (count < 0)
        count = text ? int(std::strlen(text)) : 0;
    long w = text ? RunAdvance(*fi, text, count, dc.GetTextCharacterExtra() * sc.x) : 0;
    return CSize(int(std::lround(w / 64.0 / sc.x)), int(ToLogical(fi->Metrics().tmHeight, sc.y)));
}

CSize FaceService::TabbedTextOut(CDC& dc, int x, int y, const char* text, int count, int tabCount,
                                 const int* tabs, int tabOrigin) {
    if (count < 0)
        count = text ? int(std::strlen(text)) : 0;
    Scale sc;
    auto fi = Realise(dc, &sc);
    int defaultTab = int(ToLogical(fi->Metrics().tmAveCharWidth, sc.x)) * 8;
    int pos = x;
    int start = 0;
    int tabIndex = 0;
    // Takes the listed stops in order and drops those already passed; `tabIndex` never goes back.
    // After the list, stops repeat at a fixed interval from `tabOrigin`: the single given stop, or
    // else the default of eight average widths. With origin 0 and interval 40, both 80 and 95 lead
    // to 120.
    auto nextStop = [&](int from) {
        while (tabCount > 0 && tabs && tabIndex < tabCount) {
            int stop = tabOrigin + std::abs(tabs[tabIndex]);
            ++tabIndex;
            if (stop > from)
                return stop;
        }
        int interval = (tabCount == 1 && tabs) ? std::abs(tabs[0]) : defaultTab;
        // Avoids a division by zero and still moves the position forward.
        if (interval <= 0)
            return from + 1;
        return tabOrigin + ((from - tabOrigin) / interval + 1) * interval;
    };
    UINT align = dc.GetTextAlign();
    // With TA_UPDATECP on, ExtTextOut would start at the current position and ignore `pos`. The
    // caller's alignment is put back after the loop.
    dc.SetTextAlign(align & ~TA_UPDATECP);
    // Runs up to and including `count`, so the text after the last tab is drawn by the same
    // branch. The end is tested first, and text[count] is never read.
    for (int i = 0; i <= count;) {
        if (i == count || text[i] == '\t') {
            int len = i - start;
            if (len > 0) {
                ExtTextOut(dc, pos, y, 0, nullptr, text + start, len, nullptr);
                pos += GetTextExtent(dc, text + start, len).cx;
            }
            if (i == count)
                break;
            pos = nextStop(pos);
            start = i + 1;
            ++i;
            continue;
        }
        // Steps by whole characters, so the tab test looks only at the first byte of each.
        i += NextChar(text, i, count).bytes;
    }
    dc.SetTextAlign(align);
    return CSize(pos - x, int(ToLogical(fi->Metrics().tmHeight, sc.y)));
}

// Splits text into the lines DrawText shows; strips '&' prefixes unless DT_NOPREFIX.
struct DrawLine {
    std::string text;
    // Equals the text's length when the prefix was the last thing on the line; DrawText checks for
    // that.
    int underline = -1; // byte index of the prefixed character
};

// Builds the current line character by character and measures it in logical units, as `width` is.
// Tabs become spaces and prefixes are removed here, so DrawText can measure and draw the stored
// text as it is.
std::vector<DrawLine> LayoutLines(FaceService& fs, CDC& dc, const char* text, int count, int width,
                                  UINT format) {
    std::vector<DrawLine> lines;
    DrawLine cur;
    auto measure = [&](const std::string& s) {
        return fs.GetTextExtent(dc, s.data(), int(s.size())).cx;
    };
    auto flush = [&] {
        lines.push_back(cur);
        cur = DrawLine{};
    };
    for (int i = 0; i < count;) {
        char c = text[i];
        // CR LF counts as one break, a lone CR or LF as one each, so two breaks in a row give an
        // empty line. With DT_SINGLELINE these characters stay in the text.
        if (!(format & DT_SINGLELINE) && (c == '\r' || c == '\n')) {
            flush();
            i += (c == '\r' && i + 1 < count && text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == '&' && !(format & DT_NOPREFIX)) {
            // A doubled prefix stands for the character itself: "A&&B" shows as "A&B".
            if (i + 1 < count && text[i + 1] == '&') {
                cur.text += '&';
                i += 2;
                continue;
            }
            // The next character will be appended at this index: "&File" is stored as "File" with
            // underline 0. A later prefix on the same line replaces an earlier one.
            cur.underline = int(cur.text.size());
            ++i;
            continue;
        }
        CharAt ch = NextChar(text, i, count);
        std::string piece(text + i, size_t(ch.bytes));
        if (c == '\t' && (format & DT_EXPANDTABS)) {
            int tab = fs.GetTextExtent(dc, "        ", 8).cx;
            int w = measure(cur.text);
            // The next multiple of eight spaces' width: with a tab of 40, text 50 wide is padded
            // to at least 80. If spaces have no width, the target is the present width and the
            // padding loop does not run.
            int target = tab > 0 ? (w / tab + 1) * tab : w;
            while (measure(cur.text) < target)
                cur.text += ' ';
            ++i;
            continue;
        }
        // An empty line takes the next character whatever its width, so a rectangle narrower than
        // one character still makes progress.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !cur.text.empty() &&
            measure(cur.text + piece) > width) {
            // A space that does not fit ends the line and is dropped; otherwise break
            // at the last space, or before a double-byte character or this one.
            if (c == ' ') {
                flush();
                ++i;
                continue;
            }
            size_t brk = cur.text.find_last_of(' ');
            if (ch.bytes == 2 || brk == std::string::npos) {
                flush();
            } else {
                // The unfinished word moves to the next line and the space before it is dropped:
                // if "one two thr" is full, "one two" is flushed and "thr" starts the new line.
                std::string rest = cur.text.substr(brk + 1);
                cur.text.erase(brk);
                flush();
                cur.text = rest;
            }
        }
        cur.text += piece;
        i += ch.bytes;
    }
    // A break at the very end adds no empty line, but empty text still yields one line, so
    // DrawText reports one line height for it.
    if (!cur.text.empty() || lines.empty())
        lines.push_back(cur);
    return lines;
}

int FaceService::DrawText(CDC& dc, const char* text, int count, RECT* rc, UINT format) {
    if (!text || !rc)
        return 0;
    if (count < 0)
        count = int(std::strlen(text));
    Scale sc;
    auto fi = Realise(dc, &sc);
    int lineHeight = int(ToLogical(fi->Metrics().tmHeight, sc.y));
    CRect r(*rc);
    std::vector<DrawLine> lines = LayoutLines(*this, dc, text, count, r.Width(), format);
    int widest = 0;
    for (const DrawLine& l : lines)
        widest = std::max(widest, int(GetTextExtent(dc, l.text.data(), int(l.text.size())).cx));
    int total = lineHeight * int(lines.size());
    // Only measures: right and bottom are set from the widest line and the total height, the
    // top-left corner stays, and nothing is drawn.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
        return total;
    }
    int top = r.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = r.top + (r.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = r.bottom - lineHeight;
    }
    // The positions below are top-left corners of the line cells. Setting the alignment whole also
    // switches TA_UPDATECP off, which would make ExtTextOut ignore them. The old value is restored
    // at the end.
    UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (const DrawLine& l : lines) {
        int w = GetTextExtent(dc, l.text.data(), int(l.text.size())).cx;
        int left = r.left;
        if (format & DT_CENTER)
            left = r.left + (r.Width() - w) / 2;
        else if (format & DT_RIGHT)
            left = r.right - w;
        // Without ETO_CLIPPED the rectangle has no effect, as ETO_OPAQUE is not passed either.
        ExtTextOut(dc, left, top, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, &r, l.text.data(),
                   int(l.text.size()), nullptr);
        if (l.underline >= 0 && l.underline < int(l.text.size())) {
            // The bar runs from the width of the text before the character to the width including
            // it, both measured as the text is drawn, and a double-byte character is underlined
            // whole.
            int x0 = left + GetTextExtent(dc, l.text.data(), l.underline).cx;
            CharAt c = NextChar(l.text.data(), l.underline, int(l.text.size()));
            int x1 = x0 + GetTextExtent(dc, l.text.data() + l.underline, c.bytes).cx;
            int base = top + int(ToLogical(fi->Metrics().tmAscent, sc.y)) + 1;
            // One device pixel can round to zero logical units at a large scale (1 / 4 gives 0),
            // so the bar is at least one unit thick.
            dc.FillSolidRect(x0, base, x1 - x0, std::max(1, int(ToLogical(1, sc.y))),
                             dc.GetTextColor());
        }
        top += lineHeight;
    }
    dc.SetTextAlign(oldAlign);
    return total;
}

BOOL FaceService::GetTextMetrics(const CDC& dc, TEXTMETRIC* tm) {
    if (!tm)
        return FALSE;
    Scale sc;
    auto fi = Realise(dc, &sc);
    *tm = fi->Metrics();
    // The metrics come in device pixels. Heights go back by the y scale and widths by the x scale;
    // at scale 1 there is nothing to convert.
    if (sc.x != 1 || sc.y != 1) {
        for (LONG* v : {&tm->tmHeight, &tm->tmAscent, &tm->tmDescent, &tm->tmInternalLeading,
                        &tm->tmExternalLeading})
            *v = ToLogical(*v, sc.y);
        tm->tmAveCharWidth = ToLogical(tm->tmAveCharWidth, sc.x);
        tm->tmMaxCharWidth = ToLogical(tm->tmMaxCharWidth, sc.x);
    }
    return TRUE;
}

// Without a buffer the result is the size needed, including the terminator; with one it is the
// number of bytes copied, without it.
int FaceService::GetTextFace(const CDC& dc, int count, char* face) {
    auto fi = Realise(dc);
    const CString& name = fi->FaceName();
    if (!face || count <= 0)
        return name.GetLength() + 1;
    // One byte of the buffer is held back for the terminator written below.
    int n = DbcsSafeLength(name.c_str(), name.GetLength(), count - 1);
    std::memcpy(face, name.c_str(), size_t(n));
    face[n] = 0;
    return n;
}

// The range includes `last`, so `widths` must hold last - first + 1 entries. The context's
// character extra is not added, unlike in GetTextExtent.
BOOL FaceService::GetCharWidth(const CDC& dc, UINT first, UINT last, int* widths) {
    if (!widths || last < first)
        return FALSE;
    Scale sc;
    auto fi = Realise(dc, &sc);
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = int(ToLogical(fi->CharAdvance(c), sc.x));
    return TRUE;
}

BOOL FaceService::GetCharABCWidths(const CDC& dc, UINT first, UINT last, ABC* abc) {
    if (!abc || last < first)
        return FALSE;
    auto fi = Realise(dc);
    for (UINT c = first; c <= last; ++c)
        fi->CharABC(c, abc[c - first]);
    return TRUE;
}

UINT FaceService::GetOutlineTextMetrics(const CDC& dc, UINT size, OUTLINETEXTMETRIC* otm) {
    return Realise(dc)->GetOutlineTextMetrics(size, otm);
}

// The font is realised anew on each call, so a caller that asks for the size first and then for
// the data must keep the same font and mapping selected in between.
DWORD FaceService::GetGlyphOutline(const CDC& dc, UINT ch, UINT format, GLYPHMETRICS* gm,
                                   DWORD size, void* buffer, const MAT2* mat) {
    return Realise(dc)->GetGlyphOutline(ch, format, gm, size, buffer, mat);
}

} // namespace

IFontService& FaceFontService() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static FaceService service;
    return service;
}

int EnumFontFamilies(HDC, const char* face, FONTENUMPROC proc, LPARAM data) {
    if (!proc)
        return 0;
    // The lambda below must not capture anything, or it could not be passed as a plain function
    // pointer; the caller's callback and data travel through the LPARAM instead. The struct lives
    // on the stack, which is enough because it is used only during the enumeration.
    struct Ctx {
        FONTENUMPROC proc;
        LPARAM data;
    } ctx{proc, data};
    return zvfont::EnumFonts(
        face, DEFAULT_CHARSET, false,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX* ntm, DWORD type, LPARAM p) {
            auto* c = reinterpret_cast<Ctx*>(p);
            return c->proc(&elf->elfLogFont, &ntm->ntmTm, type, c->data);
        },
        LPARAM(&ctx));
}

int EnumFontFamiliesEx(HDC, const LOGFONT* lf, FONTENUMPROC proc, LPARAM data, DWORD) {
    if (!proc || !lf)
        return 0;
    struct Ctx {
        FONTENUMPROC proc;
        LPARAM data;
    } ctx{proc, data};
    // Only the face name and character set of `lf` are used. An empty name lists the families, one
    // entry for each character set when the set is DEFAULT_CHARSET.
    return zvfont::EnumFonts(
        lf->lfFaceName, lf->lfCharSet, true,
        [](const ENUMLOGFONTEX* elf, const NEWTEXTMETRICEX* ntm, DWORD type, LPARAM p) {
            auto* c = reinterpret_cast<Ctx*>(p);
            return c->proc(&elf->elfLogFont, &ntm->ntmTm, type, c->data);
        },
        LPARAM(&ctx));
}

// The qualified name is needed: without it this function would call itself.
int AddFontResource(const char* path) {
    return zvfont::AddFontResource(path);
}

BOOL RemoveFontResource(const char* path) {
    return zvfont::RemoveFontResource(path);
}
