/*
 * Reads enhanced and placeable Windows metafiles into lists of records and replays those lists on
 * a device context. FromEnhanced and FromPlaceable copy the block, check its header and walk the
 * records up to the end record, keeping pointers into that copy. Play saves the target, then
 * PlayEmf or PlayWmf builds a Player, gives it a frame and an object table, and sends the records
 * in file order through a table of handlers. A handler checks the record's length, then changes
 * the Player's state or calls one of its figure methods. Figures are mapped to the target
 * rectangle and drawn at once, or collected in a path between BeginPath and EndPath.
 */
#include "graphics/picture/metafile.h"

#include "graphics/picture/picture_utils.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/dib_read.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobj.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/rgn.h"

#include "platform/core/codepage.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The record types played here, by their standard names; the others are skipped.
enum EmfRecordType : DWORD {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    // EmfArc turns the arc, chord and pie types into kinds 0, 1 and 2 by subtraction, so these
    // three values must stay consecutive.
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_POLYDRAW = 56,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    // The five 16-bit types from here on run in the same order as types 2 to 6, at a constant
    // distance of 83; EmfPoly relies on that to fold them onto the 32-bit ones.
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_EXTCREATEPEN = 95,
};

// A Windows metafile function: the low byte names it; for most, the high byte is the
// number of its 16-bit parameters.
enum WmfRecordType : DWORD {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// Copies the bytes instead of casting the pointer, because a field of a record need not be aligned
// for its type. It checks no length, so the caller must know that sizeof(T) bytes are there.
template <class T> T Load(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The pen and brush of a metafile as written; realised on the target for each figure.
struct PenDesc {
    int style = PS_SOLID;
    // In the metafile's logical units. Figure scales it to the target and keeps 0 as 0, while a
    // positive width never falls below 1.
    double width = 0;
    COLORREF colour = 0;
};
struct BrushDesc {
    UINT style = BS_SOLID;
    COLORREF colour = RGB(255, 255, 255);
    // Read only when the style is BS_HATCHED.
    int hatch = 0;
};
// A font as the metafile describes it (heights in its logical units).
struct FontDesc {
    LONG height = 0, width = 0, escapement = 0, weight = 400;
    BYTE italic = 0, underline = 0, strikeOut = 0, charSet = DEFAULT_CHARSET;
    QString face;
};
// One slot of the object table. The kind tells which of the three descriptions counts; none marks
// a free slot that AddObject may take, and otherKind holds a slot without changing anything when
// selected.
struct Obj {
    enum Kind { none, penKind, brushKind, fontKind, otherKind } kind = none;
    PenDesc pen;
    BrushDesc brush;
    FontDesc font;
};

// What a save record copies and a restore record brings back: mapping, selected tools, colours,
// modes and current point. The tools are held by value, so a deleted object stays in use while it
// is selected.
struct State {
    int mapMode = MM_TEXT;
    // Window origin and extent, then the viewport's on the next line. Extents of 1 and origins of
    // 0 make the mapping an identity until a record changes them.
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    // Set by WmfSetWindowExt; until then FrameFromWindow leaves the frame taken from the placeable
    // header in force.
    bool windowExtSet = false;
    PenDesc pen;
    BrushDesc brush;
    FontDesc font;
    COLORREF textColour = 0, backColour = RGB(255, 255, 255);
    int backMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN, fill = ALTERNATE;
    // Kept in logical units and mapped when used, so a mapping change between a move and a line
    // also moves the line's start.
    POINT cur{0, 0};
    int dcLevel = 0; // the target's saved level behind a saved state (its clip)
};

// One figure of a path, in the target's logical coordinates (a path keeps the mapping
// that was current when each figure was added).
struct PathFigure {
    std::vector<POINT> pts;
    bool closed = false;
};

constexpr double kPi = std::numbers::pi;
// The point types of a PolyDraw record.
constexpr BYTE kPtCloseFigure = 1, kPtLineTo = 2, kPtBezierTo = 4, kPtMoveTo = 6;

// A path's point budget: flattened curves of a damaged metafile never grow without end.
constexpr std::size_t kMaxPathPoints = std::size_t(1) << 20;

// Playback: the metafile's coordinates to the target's logical coordinates.
class Player {
public:
    Player(CDC* dc, const RECT& rect) : m_dc(dc), m_rect(rect) {}

    // Frame of the picture in the metafile's "device" space, mapped onto the rect.
    void SetFrame(double left, double top, double width, double height) {
        m_fl = left;
        m_ft = top;
        // Map and the scales divide by the frame's size, so a zero is replaced by 1. A negative
        // size is kept and mirrors the picture.
        m_fw = width ? width : 1;
        m_fh = height ? height : 1;
    }
    // Enhanced metafiles: logical -> reference device pixels through the mapping.
    bool useMapping = true;
    State st;
    // Stack of saved states, newest last; Restore cuts it back to the level it returns to.
    std::vector<State> saved;
    // Sized once before the first record is played and not grown afterwards; an index beyond it is
    // ignored by the handlers.
    std::vector<Obj> objects;

    // Works in two steps: logical units to device space through window and viewport, then device
    // space to the rectangle through the frame. With a window extent of 1000, a viewport extent of
    // 500 and zero origins, x = 200 becomes 100; a frame 400 wide from 0 on a rectangle 800 wide
    // from 0 then gives 200.
    POINT Map(double x, double y) const {
        double dx = x, dy = y;
        if (useMapping) {
            if (st.mapMode == MM_ANISOTROPIC || st.mapMode == MM_ISOTROPIC) {
                // A zero window extent counts as 1 to keep the division defined. Extents of
                // opposite sign flip the axis.
                dx = (x - st.wox) * st.vex / (st.wex ? st.wex : 1) + st.vox;
                dy = (y - st.woy) * st.vey / (st.wey ? st.wey : 1) + st.voy;
            } else {
                // In the other mapping modes one logical unit is one device unit, and only the
                // origins shift the point.
                dx = x - st.wox + st.vox;
                dy = y - st.woy + st.voy;
            }
        }
        const double w = double(m_rect.right - m_rect.left), h = double(m_rect.bottom - m_rect.top);
        return POINT{Bound(m_rect.left + (dx - m_fl) * w / m_fw),
                     Bound(m_rect.top + (dy - m_ft) * h / m_fh)};
    }
    // Figures far outside any page are drawn at a bounded size: a metafile's
    // coordinates must not make the drawing layer build regions of any size.
    static LONG Bound(double v) {
        // The limit is 65536 either way. Clamping before rounding also keeps the result within a
        // LONG, whatever the division in Map produced.
        constexpr double kLimit = 1 << 16;
        return LONG(std::lround(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v)));
    }
    // Target units per logical unit across, for pen and character widths. It repeats Map's factors
    // without the origins and drops the sign, since a mirrored picture still needs a positive
    // width. In Map's example it is 800 / 400 * 0.5 = 1.
    double ScaleX() const {
        double s = double(m_rect.right - m_rect.left) / m_fw;
        if (useMapping && (st.mapMode == MM_ANISOTROPIC || st.mapMode == MM_ISOTROPIC))
            s *= st.vex / (st.wex ? st.wex : 1);
        return std::fabs(s);
    }

    // The same factor down the page; Text uses it for the font's height.
    double ScaleY() const {
        double s = double(m_rect.bottom - m_rect.top) / m_fh;
        if (useMapping && (st.mapMode == MM_ANISOTROPIC || st.mapMode == MM_ISOTROPIC))
            s *= st.vey / (st.wey ? st.wey : 1);
        return std::fabs(s);
    }

    // Text at a reference point in the current font, colours and alignment; the font's
    // height follows the picture's scale (bounded, like the pens' widths).
    void Text(double x, double y, const QString& text) {
        if (text.isEmpty())
            return;
        const POINT p = Map(x, y);
        // Scales a font measure, keeps its sign and never lets a nonzero one round to 0, because a
        // zero height asks GDI for its default size. A height of 12 at scale 0.01 is 0.12 and
        // becomes 1, and -12 becomes -1.
        auto scaled = [](double v, double scale) {
            const double d = std::clamp(v * scale, -4096.0, 4096.0);
            const LONG r = LONG(std::lround(d));
            return r == 0 && v != 0 ? (v < 0 ? -1 : 1) : r;
        };
        LOGFONT lf;
        lf.lfHeight = scaled(st.font.height, ScaleY());
        lf.lfWidth = scaled(st.font.width, ScaleX());
        // Angles are in tenths of a degree and are not scaled. The record's separate orientation
        // is not kept, so the characters turn with the baseline.
        lf.lfEscapement = lf.lfOrientation = st.font.escapement;
        lf.lfWeight = std::clamp<LONG>(st.font.weight, 0, 1000);
        lf.lfItalic = st.font.italic;
        lf.lfUnderline = st.font.underline;
        lf.lfStrikeOut = st.font.strikeOut;
        lf.lfCharSet = st.font.charSet;
        const CString face = QStringToCp932(st.font.face);
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        CFont font;
        if (!font.CreateFontIndirect(&lf))
            return;
        CFont* oldFont = m_dc->SelectObject(&font);
        const COLORREF oldText = m_dc->SetTextColor(st.textColour);
        const COLORREF oldBack = m_dc->SetBkColor(st.backColour);
        // A value other than TRANSPARENT counts as opaque, so a damaged mode never reaches the
        // device context.
        const int oldMode = m_dc->SetBkMode(st.backMode == TRANSPARENT ? TRANSPARENT : OPAQUE);
        // With TA_UPDATECP the text would go to the device context's own position instead of the
        // given point, so the flag is removed.
        const UINT oldAlign = m_dc->SetTextAlign(st.textAlign & ~TA_UPDATECP);
        // TextOut here takes bytes, so the length passed is that of the converted string and not
        // the number of characters in the QString.
        const CString cp932 = QStringToCp932(text);
        m_dc->TextOut(p.x, p.y, cp932, cp932.GetLength());
        m_dc->SetTextAlign(oldAlign);
        m_dc->SetBkMode(oldMode);
        m_dc->SetBkColor(oldBack);
        m_dc->SetTextColor(oldText);
        // The local font must leave the device context before its destructor runs at the end of
        // this method.
        m_dc->SelectObject(oldFont);
    }

    // Selects the current pen and brush, runs the figure, restores.
    template <class F> void Figure(bool filled, F draw, bool stroked = true) {
        CPen pen;
        // The horizontal scale serves for the pen in both directions. A width of 10 at scale 0.02
        // is 0.2, rounds to 0 and is raised to 1; a width of 0 stays 0, the thinnest pen, at any
        // scale.
        const double scaled = std::min(st.pen.width * ScaleX(), 4096.0);
        const int width = st.pen.width > 0 ? std::max(1, int(std::lround(scaled))) : 0;
        // Only the line style, end cap and join bits are passed on; the pen type bit of an
        // extended pen is dropped. Without a stroke a null pen is used, so that a fill gets no
        // outline.
        pen.CreatePen(stroked ? st.pen.style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)
                              : PS_NULL,
                      width, st.pen.colour);
        CBrush brush;
        // An unfilled figure gets the null brush, which lets closed shapes be drawn as bare
        // outlines. Hatches keep their pattern, and the remaining brush styles are drawn in their
        // plain colour.
        if (!filled || st.brush.style == BS_NULL)
            brush.CreateStockObject(NULL_BRUSH);
        else if (st.brush.style == BS_HATCHED)
            brush.CreateHatchBrush(st.brush.hatch, st.brush.colour);
        else
            brush.CreateSolidBrush(st.brush.colour);
        CPen* oldPen = m_dc->SelectObject(&pen);
        CBrush* oldBrush = m_dc->SelectObject(&brush);
        const int oldRop = m_dc->SetROP2(st.rop2);
        const int oldFill = m_dc->SetPolyFillMode(st.fill);
        // The callback runs while the temporary pen and brush are selected, so it should only
        // issue drawing calls and leave the selection alone.
        draw();
        // The settings go back in reverse order, and both tools are deselected before the local
        // pen and brush are destroyed.
        m_dc->SetPolyFillMode(oldFill);
        m_dc->SetROP2(oldRop);
        m_dc->SelectObject(oldBrush);
        m_dc->SelectObject(oldPen);
    }

    // Kind 0 is a rectangle, 1 an ellipse and 2 a rounded rectangle whose corner ellipse measures
    // ew by eh in logical units. The mapped corners may come out in any order when the mapping
    // mirrors.
    void Rect(double l, double t, double r, double b, int kind, double ew = 0, double eh = 0) {
        const POINT a = Map(l, t), z = Map(r, b);
        if (inPath) {
            PathFigure f;
            f.closed = true;
            if (kind == 0) {
                // Four corners are enough, as the closed flag supplies the last edge.
                f.pts = {a, POINT{z.x, a.y}, z, POINT{a.x, z.y}};
            } else if (kind == 1) {
                AddEllipsePoints(f.pts, a, z, 0, 2 * kPi);
            } else {
                // Quarter ellipses of the corner size, counterclockwise from the top right.
                const POINT e = Map(l + ew, t + eh);
                // The corner's size is the mapped distance from the box's first corner, capped at
                // the box itself so that corners cannot reach outside it.
                const LONG cw = std::min(std::labs(e.x - a.x), std::labs(z.x - a.x)),
                           ch = std::min(std::labs(e.y - a.y), std::labs(z.y - a.y));
                // The corner boxes below need a sorted box, which a mirrored mapping does not
                // give. With x0 = 0, x1 = 100 and cw = 30 the right corners span 70 to 100 and the
                // left ones 0 to 30.
                const LONG x0 = std::min(a.x, z.x), x1 = std::max(a.x, z.x);
                const LONG y0 = std::min(a.y, z.y), y1 = std::max(a.y, z.y);
                const POINT corners[4][2] = {{{x1 - cw, y0}, {x1, y0 + ch}},
                                             {{x0, y0}, {x0 + cw, y0 + ch}},
                                             {{x0, y1 - ch}, {x0 + cw, y1}},
                                             {{x1 - cw, y1 - ch}, {x1, y1}}};
                // Quarter q covers the angles from q to q + 1 right angles: top right, top left,
                // bottom left, bottom right. The straight sides appear because the end of one
                // quarter is joined to the start of the next.
                for (int q = 0; q < 4; ++q)
                    AddEllipsePoints(f.pts, corners[q][0], corners[q][1], q * kPi / 2,
                                     (q + 1) * kPi / 2);
            }
            AddPathFigure(std::move(f));
            return;
        }
        Figure(true, [&] {
            if (kind == 0)
                m_dc->Rectangle(a.x, a.y, z.x, z.y);
            else if (kind == 1)
                m_dc->Ellipse(a.x, a.y, z.x, z.y);
            else {
                const POINT e = Map(l + ew, t + eh);
                m_dc->RoundRect(a.x, a.y, z.x, z.y, e.x - a.x, e.y - a.y);
            }
        });
    }
    // A picture record: the source rectangle of a packed DIB (checked at the drawing
    // layer's entry: header, table and bits within the record) stretched onto the
    // destination rectangle. Source rows count from the bottom of bottom-up pictures.
    void Picture(const std::vector<BYTE>& block, std::size_t bitsOffset, double x, double y,
                 double w, double h, int sx, int sy, int sw, int sh, DWORD rop) {
        // EmfPicture passes the length of header and colour table as the offset of the bits, which
        // it has placed right behind them; WmfPicture passes 0 with its DIB as it stands in the
        // record.
        PackedDib dib;
        if (sw <= 0 || sh <= 0 || !ReadPackedDib(block.data(), block.size(), dib, bitsOffset))
            return;
        const QImage image = DecodeDib(dib.Info(), dib.bits, dib.bitsSize);
        if (image.isNull())
            return;
        // Turns a row counted from the bottom into one counted from the top, as QImage needs. In
        // an image 100 rows high, sy = 10 and sh = 20 give 70, so rows 70 to 89 are taken.
        if (dib.Info()->bmiHeader.biHeight > 0)
            sy = image.height() - sy - sh;
        // QImage::copy would pad an area outside the image with blank pixels, so the source is
        // first cut to the image.
        const QRect src = QRect(sx, sy, sw, sh).intersected(image.rect());
        if (src.isEmpty())
            return;
        POINT a = Map(x, y), z = Map(x + w, y + h);
        QImage part = image.copy(src).convertToFormat(QImage::Format_RGB32);
        // Mirroring must come before the swaps below, since it reads the direction from the
        // unsorted corners. After the swaps the corners are in order and the flip is in the
        // pixels.
        part = part.mirrored(z.x < a.x, z.y < a.y);
        if (z.x < a.x)
            std::swap(a.x, z.x);
        if (z.y < a.y)
            std::swap(a.y, z.y);
        // A destination without width or height has nothing to draw, and returning here avoids
        // creating a bitmap for it.
        if (z.x == a.x || z.y == a.y)
            return;
        // The listed operations combine just the source with the destination. Other codes, such as
        // those that need a brush pattern, are drawn as a plain copy.
        switch (rop) {
        case SRCCOPY:
        case SRCAND:
        case SRCPAINT:
        case SRCINVERT:
        case NOTSRCCOPY:
        case SRCERASE:
        case MERGEPAINT:
        case NOTSRCERASE:
            break;
        default:
            rop = SRCCOPY;
        }
        CBitmap bmp;
        if (!bmp.Attach(CreateBitmapFromImage(part)))
            return;
        CDC mem;
        if (!mem.CreateCompatibleDC(m_dc))
            return;
        CBitmap* old = mem.SelectObject(&bmp);
        // COLORONCOLOR drops rows and columns when shrinking instead of merging them; the old mode
        // is put back after the blit.
        const int oldMode = m_dc->SetStretchBltMode(COLORONCOLOR);
        m_dc->StretchBlt(a.x, a.y, z.x - a.x, z.y - a.y, &mem, 0, 0, part.width(), part.height(),
                         rop);
        m_dc->SetStretchBltMode(oldMode);
        // The bitmap is taken out of the memory context before either of them is destroyed.
        mem.SelectObject(old);
    }
    // Kind 0 is an open arc, 1 a chord and 2 a pie. The points (x1, y1) and (x2, y2) need not lie
    // on the ellipse: just their direction from its centre counts.
    void Arc(int kind, double l, double t, double r, double b, double x1, double y1, double x2,
             double y2) {
        const POINT a = Map(l, t), z = Map(r, b), s = Map(x1, y1), e = Map(x2, y2);
        if (inPath) {
            // Counterclockwise on the page from the start radial to the end radial.
            const double cx = (a.x + z.x) / 2.0, cy = (a.y + z.y) / 2.0;
            // The vertical difference is reversed because y grows down the page. With the centre
            // at (50, 50), a start at (100, 50) gives angle 0 and an end at (50, 0) gives a
            // quarter turn, so the arc runs over the upper right.
            const double t0 = std::atan2(cy - s.y, s.x - cx);
            double t1 = std::atan2(cy - e.y, e.x - cx);
            // An end at or before the start is one turn further on. From a quarter turn to angle 0
            // the arc covers three quarters, and equal radials give the whole ellipse.
            if (t1 <= t0)
                t1 += 2 * kPi;
            PathFigure f;
            f.closed = kind != 0;
            // A pie begins at the centre, so closing the figure adds the two radial edges; a chord
            // is just the arc closed by a straight line.
            if (kind == 2)
                f.pts.push_back(POINT{LONG(std::lround(cx)), LONG(std::lround(cy))});
            AddEllipsePoints(f.pts, a, z, t0, t1);
            AddPathFigure(std::move(f));
            return;
        }
        Figure(kind != 0, [&] {
            if (kind == 0)
                m_dc->Arc(a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
            else if (kind == 1)
                m_dc->Chord(a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
            else
                m_dc->Pie(a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
        });
    }
    // kind: 0 polyline, 1 polygon, 2 bezier; "to" figures start at the current point.
    void Poly(const std::vector<POINT>& logical, int kind, bool to) {
        if (inPath) {
            if (logical.empty())
                return;
            // A "to" form goes on with the open figure if there is one; otherwise it begins a new
            // figure at the current point. The other forms begin at their own first point.
            if (!to || !figureOpen)
                StartPathFigure(to ? Map(st.cur.x, st.cur.y) : Map(logical[0].x, logical[0].y));
            // The first point of a plain form has already been used as the start. A plain curve
            // record of four points therefore reads points 1 to 3, and a "to" record of three
            // reads 0 to 2.
            std::size_t i = to ? 0 : 1;
            if (kind == 2) {
                // An incomplete group of fewer than three points at the end is left out.
                for (; i + 3 <= logical.size(); i += 3)
                    PathBezier(Map(logical[i].x, logical[i].y),
                               Map(logical[i + 1].x, logical[i + 1].y),
                               Map(logical[i + 2].x, logical[i + 2].y));
            } else {
                for (; i < logical.size(); ++i)
                    PathLine(Map(logical[i].x, logical[i].y));
            }
            // Only the "to" forms move the current point, which stays in logical units.
            if (to)
                st.cur = logical.back();
            // A polygon is closed at once. A plain polyline or curve is finished but open, so a
            // following line starts a new figure, while a "to" form leaves its figure open for
            // more.
            if (kind == 1)
                CloseFigure();
            else if (!to)
                figureOpen = false;
            return;
        }
        std::vector<POINT> pts;
        if (to)
            pts.push_back(Map(st.cur.x, st.cur.y));
        // The start point is mapped before the current point moves on below; the reverse order
        // would begin the figure at its own end.
        for (const POINT& p : logical)
            pts.push_back(Map(p.x, p.y));
        if (to && !logical.empty())
            st.cur = logical.back();
        if (pts.size() < 2)
            return;
        Figure(kind == 1, [&] {
            if (kind == 1)
                m_dc->Polygon(pts.data(), int(pts.size()));
            else if (kind == 2) {
                // PolyBezier needs a start plus three points for each curve, as with 4 or 7.
                // Outside a path a record with another number is not drawn.
                if ((pts.size() - 1) % 3 == 0)
                    m_dc->PolyBezier(pts.data(), int(pts.size()));
            } else {
                m_dc->Polyline(pts.data(), int(pts.size()));
            }
        });
    }
    // The counts must be non-negative and add up to the number of points, because the slices below
    // are taken without a check. Both handlers that call this verify the sum first.
    void PolyPoly(const std::vector<POINT>& logical, const std::vector<int>& counts, bool filled) {
        std::vector<POINT> pts;
        for (const POINT& p : logical)
            pts.push_back(Map(p.x, p.y));
        if (inPath) {
            // Offset of the next figure's first point: counts of 3 and 2 take points 0 to 2 and
            // then 3 to 4.
            std::size_t at = 0;
            for (int n : counts) {
                PathFigure f;
                f.pts.assign(pts.begin() + std::ptrdiff_t(at),
                             pts.begin() + std::ptrdiff_t(at + n));
                f.closed = filled;
                at += std::size_t(n);
                AddPathFigure(std::move(f));
            }
            return;
        }
        std::vector<INT> c(counts.begin(), counts.end());
        // Filled figures go to GDI in a single call, so the polygon fill mode decides where they
        // overlap and leaves holes. Polylines have no fill and are drawn one by one.
        Figure(filled, [&] {
            if (filled) {
                m_dc->PolyPolygon(pts.data(), c.data(), int(c.size()));
            } else {
                std::size_t at = 0;
                for (int n : counts) {
                    m_dc->Polyline(pts.data() + at, n);
                    at += std::size_t(n);
                }
            }
        });
    }
    void LineTo(double x, double y) {
        // Both ends are mapped before the current point is replaced, since the start depends on
        // the old one.
        const POINT a = Map(st.cur.x, st.cur.y), b = Map(x, y);
        st.cur = POINT{LONG(x), LONG(y)};
        if (inPath) {
            if (!figureOpen)
                StartPathFigure(a);
            PathLine(b);
            return;
        }
        Figure(false, [&] {
            // The device context's own position is set for each line; the position that lasts
            // between records is st.cur.
            m_dc->MoveTo(a.x, a.y);
            m_dc->LineTo(b.x, b.y);
        });
    }
    // Copies the description into the state. A free slot, a slot of another kind or an index
    // outside the table leaves the selection as it was.
    void Select(std::size_t index) {
        if (index < objects.size()) {
            if (objects[index].kind == Obj::penKind)
                st.pen = objects[index].pen;
            else if (objects[index].kind == Obj::brushKind)
                st.brush = objects[index].brush;
            else if (objects[index].kind == Obj::fontKind)
                st.font = objects[index].font;
        }
    }
    // A Windows metafile's new object takes the lowest free slot of the table.
    void AddObject(const Obj& o) {
        // Later records name objects by slot, so this search order must match the one the metafile
        // was written with. If slots 0 to 2 are taken and 1 is deleted, the next object goes to 1.
        // When the table is full the object is dropped.
        for (Obj& slot : objects)
            if (slot.kind == Obj::none) {
                slot = o;
                return;
            }
    }
    // A Windows metafile's window, once its extent is set, is the picture's frame.
    void FrameFromWindow() {
        // Coordinates then scale straight from the window to the rectangle: with an origin of 0
        // and an extent of 1000, x = 500 lands at 100 in a rectangle 200 wide.
        if (st.windowExtSet)
            SetFrame(st.wox, st.woy, st.wex, st.wey);
    }
    // The state and the target's own level are saved together, so that Restore can bring both back
    // in step.
    void Save() {
        State s = st;
        // The target's own state keeps the clip a path may change.
        s.dcLevel = m_dc->SaveDC();
        saved.push_back(s);
    }
    // With three saved states, -1 gives target 2, the newest, and 2 gives target 1. A value of 0
    // or one out of range gives a target equal to the stack's size, and nothing happens. The
    // 64-bit step lets the smallest 32-bit number be negated without overflow.
    void Restore(int which) {
        // Negative: relative to the newest; positive: an absolute level.
        std::size_t target = which < 0 ? (std::size_t(-std::int64_t(which)) <= saved.size()
                                              ? saved.size() - std::size_t(-std::int64_t(which))
                                              : saved.size())
                                       : std::size_t(which > 0 ? which - 1 : saved.size());
        if (target < saved.size()) {
            // The level is 0 for states saved by a Windows metafile, which then restores no device
            // context.
            if (saved[target].dcLevel > 0)
                m_dc->RestoreDC(saved[target].dcLevel);
            // The state is copied before the stack is cut, because the cut removes the restored
            // entry along with the newer ones.
            st = saved[target];
            saved.resize(target);
        }
    }

    // ---- paths: between BeginPath and EndPath figures are recorded, not drawn; the
    // path is then filled, stroked or made the clip, and is gone afterwards.
    bool inPath = false;
    // Points are stored already mapped. The list fills up between BeginPath and EndPath and is
    // taken by the next DrawPath or ClipToPath.
    std::vector<PathFigure> path;

    // Drops a path that was recorded but not used, and starts a fresh point budget.
    void BeginPath() {
        path.clear();
        m_pathPoints = 0;
        figureOpen = false;
        inPath = true;
    }
    // Keeps the figures, unlike AbortPath: the finished path waits for a record that draws it or
    // clips to it.
    void EndPath() {
        inPath = false;
        figureOpen = false;
    }
    void AbortPath() {
        path.clear();
        inPath = false;
        figureOpen = false;
    }
    void MoveTo(double x, double y) {
        // No figure is created yet, so moves in a row leave no stray single points in the path.
        st.cur = POINT{LONG(x), LONG(y)};
        figureOpen = false; // the next line starts a figure here
    }
    // Does nothing to the path unless a figure is open, which protects an earlier finished figure
    // from being closed by a stray record.
    void CloseFigure() {
        if (inPath && figureOpen && !path.empty())
            path.back().closed = true;
        figureOpen = false;
    }
    // A finished path filled, stroked, or both (EMR_FILLPATH, EMR_STROKEPATH,
    // EMR_STROKEANDFILLPATH). A path still open is discarded, as is a path that was used.
    void DrawPath(DWORD how) {
        // The path is moved out first, so it is gone on every way out of this method.
        std::vector<PathFigure> figures;
        figures.swap(path);
        if (inPath)
            return AbortPath();
        // A fill record fills only, a stroke record strokes only, and EMR_STROKEANDFILLPATH passes
        // both tests.
        DrawFigures(figures, how != EMR_STROKEPATH, how != EMR_FILLPATH);
    }
    // The path made the clip, combined with the current one by the mode; a picture never
    // draws beyond the clip it was given to play in.
    void ClipToPath(int mode) {
        std::vector<PathFigure> figures;
        figures.swap(path);
        // The region modes run from RGN_AND to RGN_COPY; another value leaves the clip unchanged
        // and the path is still used up.
        if (inPath || mode < RGN_AND || mode > RGN_COPY)
            return AbortPath();
        std::vector<POINT> pts;
        std::vector<INT> counts;
        // Fewer than three points enclose no area and add nothing to a region.
        for (const PathFigure& f : figures)
            if (f.pts.size() >= 3) {
                pts.insert(pts.end(), f.pts.begin(), f.pts.end());
                counts.push_back(INT(f.pts.size()));
            }
        CRgn rgn;
        // A path without area still counts as an empty region: copied or intersected, it hides
        // what is drawn next.
        if (counts.empty())
            rgn.CreateRectRgn(0, 0, 0, 0);
        else {
            // Path points are in logical units, but clip regions are in device units, so the
            // copies are converted here.
            m_dc->LPtoDP(pts.data(), int(pts.size()));
            rgn.CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), st.fill);
        }
        // A copy would replace the outer clip altogether. The outer clip is therefore selected
        // first, and the new region is intersected with it on the next call.
        if (mode == RGN_COPY && m_hasOuterClip)
            m_dc->SelectClipRgn(&m_outerClip, RGN_COPY);
        m_dc->SelectClipRgn(&rgn, mode == RGN_COPY && m_hasOuterClip ? RGN_AND : mode);
        // Modes such as RGN_OR can extend the clip past the outer one, so the result is cut back
        // to it.
        if (m_hasOuterClip && mode != RGN_COPY)
            m_dc->SelectClipRgn(&m_outerClip, RGN_AND);
    }
    // Remembers the clip the picture was given (before any record changes it).
    void TakeOuterClip() { m_hasOuterClip = m_dc->GetClipRgn(&m_outerClip) == 1; }

    // Lines and Bezier curves by point type (PolyDraw): added to the path, or stroked as
    // figures of their own outside one.
    void PolyDraw(const std::vector<POINT>& logical, const BYTE* types) {
        // Outside a path the record borrows the path recorder, then strokes the result itself.
        const bool own = !inPath;
        std::vector<PathFigure> keep;
        if (own) {
            // A finished path may still be waiting for its fill or stroke record. It is set aside
            // here and put back after the loop, since BeginPath clears the list.
            keep.swap(path);
            BeginPath();
        }
        for (std::size_t i = 0; i < logical.size(); ++i) {
            const POINT p = logical[i];
            // Removes the close bit to leave the bare type: 3 becomes 2, a line.
            const BYTE t = types[i] & ~BYTE(kPtCloseFigure);
            if (t == kPtMoveTo) {
                MoveTo(p.x, p.y);
            } else if (t == kPtLineTo) {
                LineTo(p.x, p.y);
            } else if (t == kPtBezierTo && i + 2 < logical.size() &&
                       (types[i + 1] & ~BYTE(kPtCloseFigure)) == kPtBezierTo &&
                       (types[i + 2] & ~BYTE(kPtCloseFigure)) == kPtBezierTo) {
                Poly({logical[i], logical[i + 1], logical[i + 2]}, 2, true);
                // Steps over the two control points, so the close flag tested below is that of the
                // curve's end point.
                i += 2;
            } else {
                break; // a damaged type ends the figure list
            }
            if (types[i] & kPtCloseFigure)
                CloseFigure();
        }
        if (own) {
            // The recorder's flags are cleared and the earlier path is put back before the new
            // figures are drawn, so nothing of this record stays in the path.
            std::vector<PathFigure> figures;
            figures.swap(path);
            inPath = false;
            figureOpen = false;
            path.swap(keep);
            DrawFigures(figures, false, true);
        }
    }

private:
    void DrawFigures(const std::vector<PathFigure>& figures, bool fill, bool stroke) {
        if (figures.empty())
            return;
        // The fill comes before the stroke, so that the outline lies on top and is not half
        // covered.
        if (fill) {
            std::vector<POINT> pts;
            std::vector<INT> counts;
            // The figures are gathered for one PolyPolygon call, so that an inner figure can cut a
            // hole in an outer one under the fill mode.
            for (const PathFigure& f : figures)
                if (f.pts.size() >= 2) {
                    pts.insert(pts.end(), f.pts.begin(), f.pts.end());
                    counts.push_back(INT(f.pts.size()));
                }
            if (!counts.empty())
                Figure(
                    true, [&] { m_dc->PolyPolygon(pts.data(), counts.data(), int(counts.size())); },
                    false);
        }
        if (stroke)
            Figure(false, [&] {
                for (const PathFigure& f : figures) {
                    if (f.pts.size() < 2)
                        continue;
                    // Figure selected the null brush for this pass, so Polygon adds the closing
                    // edge without filling.
                    if (f.closed)
                        m_dc->Polygon(f.pts.data(), int(f.pts.size()));
                    else
                        m_dc->Polyline(f.pts.data(), int(f.pts.size()));
                }
            });
    }
    // Grants the whole request or none of it. The count runs over the entire path since BeginPath,
    // with a limit of 1,048,576 points.
    bool Budget(std::size_t more) {
        if (m_pathPoints + more > kMaxPathPoints)
            return false;
        m_pathPoints += more;
        return true;
    }
    // Adds a complete shape, such as an ellipse or a pie. Nothing may be appended to it, so the
    // next line starts a figure of its own. A shape that would exceed the budget is dropped whole.
    void AddPathFigure(PathFigure f) {
        if (f.pts.empty() || !Budget(f.pts.size()))
            return;
        path.push_back(std::move(f));
        figureOpen = false;
    }
    void StartPathFigure(POINT p) {
        if (!Budget(1))
            return;
        path.push_back(PathFigure{{p}, false});
        figureOpen = true;
    }
    // Without an open figure, or with the budget used up, the point is left out and the path stays
    // as it is.
    void PathLine(POINT p) {
        if (figureOpen && !path.empty() && Budget(1))
            path.back().pts.push_back(p);
    }
    // A cubic Bezier from the figure's last point, in straight pieces of a few pixels.
    void PathBezier(POINT c1, POINT c2, POINT e) {
        if (!figureOpen || path.empty())
            return;
        // This must be a copy: PathLine appends to the same vector, which may move its storage and
        // leave a reference dangling.
        const POINT s = path.back().pts.back();
        // The length of the control polygon, which the curve never exceeds. A length of 100 gives
        // 25 pieces and one of 1000 is held at 64.
        const double reach = std::hypot(double(c1.x - s.x), double(c1.y - s.y)) +
                             std::hypot(double(c2.x - c1.x), double(c2.y - c1.y)) +
                             std::hypot(double(e.x - c2.x), double(e.y - c2.y));
        const int steps = int(std::clamp(reach / 4, 1.0, 64.0));
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1 - t;
            // The four weights add up to 1; halfway they are 0.125, 0.375, 0.375 and 0.125. At the
            // last step only d remains, so the curve ends exactly on its end point.
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            PathLine(POINT{LONG(std::lround(a * s.x + b * c1.x + c * c2.x + d * e.x)),
                           LONG(std::lround(a * s.y + b * c1.y + c * c2.y + d * e.y))});
        }
    }
    // Points of the ellipse inscribed in the box from angle t0 to t1 (radians,
    // counterclockwise on the page), in pieces of a few pixels.
    static void AddEllipsePoints(std::vector<POINT>& out, POINT a, POINT z, double t0, double t1) {
        const double cx = (a.x + z.x) / 2.0, cy = (a.y + z.y) / 2.0;
        // Absolute radii let the box corners arrive in either order.
        const double rx = std::fabs(z.x - a.x) / 2.0, ry = std::fabs(z.y - a.y) / 2.0;
        // Arc length at the larger radius. A full circle of radius 100 has a length of about 628
        // and gets 157 pieces; a tiny arc still gets 4.
        const double reach = (t1 - t0) * std::max(rx, ry);
        const int steps = int(std::clamp(reach / 4, 4.0, 256.0));
        // Both ends are included, so n pieces give n + 1 points.
        for (int k = 0; k <= steps; ++k) {
            const double t = t0 + (t1 - t0) * k / steps;
            // The sine is subtracted because y grows down the page, which makes rising angles run
            // counterclockwise.
            out.push_back(POINT{LONG(std::lround(cx + rx * std::cos(t))),
                                LONG(std::lround(cy - ry * std::sin(t)))});
        }
    }

    CDC* m_dc;
    RECT m_rect;
    double m_fl = 0, m_ft = 0, m_fw = 1, m_fh = 1;
    // True while the last figure of the path can take more points. Closing, moving, adding a
    // complete shape and ending the path clear it.
    bool figureOpen = false;
    std::size_t m_pathPoints = 0;
    // Valid only when the flag below is set; without an outer clip, ClipToPath applies its mode
    // directly.
    CRgn m_outerClip;
    bool m_hasOuterClip = false;
};

BrushDesc StockBrush(DWORD i) {
    BrushDesc b;
    switch (i) {
    case WHITE_BRUSH:
        b.colour = RGB(255, 255, 255);
        break;
    case LTGRAY_BRUSH:
        b.colour = RGB(192, 192, 192);
        break;
    case GRAY_BRUSH:
        b.colour = RGB(128, 128, 128);
        break;
    case DKGRAY_BRUSH:
        b.colour = RGB(64, 64, 64);
        break;
    case BLACK_BRUSH:
        b.colour = 0;
        break;
    // EmfSelectObject passes numbers up to NULL_BRUSH, so from there that is the one value that
    // arrives here.
    default:
        b.style = BS_NULL;
        break;
    }
    return b;
}

} // namespace

// ------------------------------------------------------------------ reading

std::unique_ptr<CMetafilePicture> CMetafilePicture::FromEnhanced(const void* data,
                                                                 std::size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    // The fixed part of the header takes 88 bytes, and the first field must be the header's record
    // type. The fields below can then be read without further length checks.
    if (!p || size < 88 || Load<DWORD>(p) != 1)
        return nullptr;
    const DWORD bytes = Load<DWORD>(p + 48);
    // The header's own length of the file; never trusted beyond the block.
    if (bytes < 88 || bytes > size)
        return nullptr;
    std::unique_ptr<CMetafilePicture> mf(new CMetafilePicture);
    mf->m_enhanced = true;
    // The records point into this copy, so it must not be resized or replaced once they are built.
    mf->m_data.assign(p, p + bytes);
    const BYTE* d = mf->m_data.data();
    mf->m_frame =
        RECT{Load<LONG>(d + 24), Load<LONG>(d + 28), Load<LONG>(d + 32), Load<LONG>(d + 36)};
    mf->m_handles = Load<WORD>(d + 56);
    mf->m_device = SIZE{Load<LONG>(d + 72), Load<LONG>(d + 76)};
    mf->m_millimetres = SIZE{Load<LONG>(d + 80), Load<LONG>(d + 84)};
    // PlayEmf divides the device size by the millimetres to scale the frame, so sizes of zero or
    // less are refused.
    if (mf->m_device.cx <= 0 || mf->m_device.cy <= 0 || mf->m_millimetres.cx <= 0 ||
        mf->m_millimetres.cy <= 0)
        return nullptr;
    // The walk starts at 0 because the header is itself a record. It enters the list and is
    // skipped when played, as it has no handler.
    std::size_t at = 0;
    bool ended = false;
    while (at + 8 <= bytes) {
        const DWORD type = Load<DWORD>(d + at), len = Load<DWORD>(d + at + 4);
        // A length covers the record's own 8-byte head, so a smaller one would stall the walk.
        // Comparing with what is left, instead of adding to the offset, cannot overflow.
        if (len < 8 || len % 4 != 0 || len > bytes - at)
            return nullptr;
        mf->m_records.push_back(Record{type, d + at + 8, std::size_t(len) - 8});
        at += len;
        if (type == EMR_EOF) {
            ended = true;
            break;
        }
    }
    // A list that runs out before its end record is treated as damaged, and nothing of it is kept.
    if (!ended)
        return nullptr;
    return mf;
}

std::unique_ptr<CMetafilePicture> CMetafilePicture::FromPlaceable(const void* data,
                                                                  std::size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    // The 18 bytes are the standard metafile header that follows the placeable one.
    if (!p || size < kPlaceableHeaderSize + 18 || !IsPlaceableMetafile(p))
        return nullptr;
    const std::size_t total = PlaceableDataSize(p, size);
    if (total < kPlaceableHeaderSize + 18) // the placeable header and the METAHEADER
        return nullptr;
    std::unique_ptr<CMetafilePicture> mf(new CMetafilePicture);
    mf->m_data.assign(p, p + total);
    const BYTE* d = mf->m_data.data();
    // These bounds are the frame until a window extent record replaces it.
    GetPlaceableBounds(&mf->m_frame, d);
    const BYTE* wmf = d + kPlaceableHeaderSize;
    const std::size_t wmfSize = total - kPlaceableHeaderSize;
    // The header gives its size in 16-bit words, and 9 words match the 18 bytes skipped below.
    const WORD headerWords = Load<WORD>(wmf + 2);
    if (headerWords != 9)
        return nullptr;
    mf->m_handles = Load<WORD>(wmf + 10);
    std::size_t at = 18;
    bool ended = false;
    while (at + 6 <= wmfSize) {
        // The size counts 16-bit words and includes the 6-byte head: 5 words are 10 bytes, which
        // leaves 4 bytes of parameters.
        const DWORD words = Load<DWORD>(wmf + at);
        const WORD fn = Load<WORD>(wmf + at + 4);
        // Three words are the head alone, the least that moves the walk forward. The product is
        // formed in 64 bits so that a huge count cannot wrap round and pass.
        if (words < 3 || std::uint64_t(words) * 2 > wmfSize - at)
            return nullptr;
        mf->m_records.push_back(Record{fn, wmf + at + 6, std::size_t(words) * 2 - 6});
        at += std::size_t(words) * 2;
        if (fn == META_EOF) {
            ended = true;
            break;
        }
    }
    if (!ended)
        return nullptr;
    return mf;
}

// Nothing is converted: the result keeps its Windows metafile records and plays them as such.
std::unique_ptr<CMetafilePicture> PlaceableToEnhMetafile(const void* data, std::size_t size) {
    return CMetafilePicture::FromPlaceable(data, size);
}

// ------------------------------------------------------------------ playing

BOOL CMetafilePicture::Play(CDC* dc, const RECT& rect) const {
    if (!dc)
        return FALSE;
    // Encloses the whole playback, so clips left by the records and saves without a matching
    // restore are undone by the RestoreDC below.
    const int saved = dc->SaveDC();
    if (m_enhanced)
        PlayEmf(dc, rect);
    else
        PlayWmf(dc, rect);
    dc->RestoreDC(saved);
    return TRUE;
}

namespace {

// One record's parameters (after its type and size), with reads that stay inside them.
struct Params {
    DWORD type;
    // Points behind the record's head. Offsets in the enhanced handlers are therefore 8 less than
    // those counted from the start of the record.
    const BYTE* q;
    std::size_t n; // bytes

    bool Has(std::size_t bytes) const { return n >= bytes; }
    // Long and Dword check nothing, so a handler must call Has for the bytes it needs first. Word
    // does its own check.
    LONG Long(std::size_t at) const { return Load<LONG>(q + at); }
    DWORD Dword(std::size_t at) const { return Load<DWORD>(q + at); }
    // count points from a byte offset, as pairs of 16-bit (small) or 32-bit coordinates;
    // false when they would leave the record.
    bool Points(std::size_t at, DWORD count, bool small, std::vector<POINT>& out) const {
        const std::size_t each = small ? 4 : 8;
        // Dividing the room left avoids an overflow in count times size, and the min keeps the
        // subtraction from going below zero. With 36 bytes and an offset of 20, two 32-bit points
        // fit.
        if (count > (n - std::min(n, at)) / each)
            return false;
        out.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* e = q + at + i * each;
            out[i] = small ? POINT{Load<SHORT>(e), Load<SHORT>(e + 2)}
                           : POINT{Load<LONG>(e), Load<LONG>(e + 4)};
        }
        return true;
    }
    // Windows metafiles count in 16-bit words; a word past the record reads as 0.
    bool HasWords(std::size_t words) const { return n >= words * 2; }
    SHORT Word(std::size_t i) const { return i * 2 + 2 <= n ? Load<SHORT>(q + i * 2) : 0; }
};

using RecordHandler = void (*)(Player&, const Params&);
struct RecordEntry {
    DWORD type;
    RecordHandler play;
};

// Plays one record through its handler in the table; a record without one is skipped.
template <std::size_t N>
void PlayRecord(const RecordEntry (&table)[N], Player& pl, const Params& p) {
    // A plain linear search; the first entry with the record's type is used.
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const RecordEntry& e) { return e.type == p.type; });
    if (found != std::end(table))
        found->play(pl, p);
}

// ---- records of both kinds (a colour is a 32-bit value first in the record)

void SetTextColour(Player& pl, const Params& p) {
    // The mask drops the top byte, which is not part of the red, green and blue values.
    if (p.Has(4))
        pl.st.textColour = p.Dword(0) & 0xFFFFFF;
}

void SetBackColour(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.st.backColour = p.Dword(0) & 0xFFFFFF;
}

// ---- enhanced metafile records

// Polylines, polygons and Bezier curves, with 32-bit or 16-bit points; the "to" forms
// start at the current point.
void EmfPoly(Player& pl, const Params& p) {
    std::vector<POINT> pts;
    // The parameters begin with a 16-byte bounding box, which is not used; the count stands at 16
    // and the points at 20.
    if (!p.Has(20))
        return;
    const bool small = p.type >= EMR_POLYBEZIER16;
    // Folds a 16-bit type onto its 32-bit partner: 86 - (85 - 2) = 3, a polygon.
    const DWORD t = small ? p.type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : p.type;
    if (!p.Points(20, p.Dword(16), small, pts))
        return;
    const int kind =
        (t == EMR_POLYBEZIER || t == EMR_POLYBEZIERTO) ? 2 : (t == EMR_POLYGON ? 1 : 0);
    pl.Poly(pts, kind, t == EMR_POLYBEZIERTO || t == EMR_POLYLINETO);
}

// Several polylines or polygons: the counts, then all points; the counts must add up.
void EmfPolyPoly(Player& pl, const Params& p) {
    std::vector<POINT> pts;
    if (!p.Has(24))
        return;
    const bool small = p.type >= EMR_POLYPOLYLINE16;
    const DWORD polys = p.Dword(16), count = p.Dword(20);
    // Checked before the vector is allocated, so a damaged count cannot ask for more memory than
    // the record could justify.
    if (polys > (p.n - 24) / 4)
        return;
    std::vector<int> counts(polys);
    std::uint64_t sum = 0;
    for (DWORD i = 0; i < polys; ++i) {
        // Limiting each count to the largest int keeps it from turning negative, and the 64-bit
        // sum cannot wrap round to match by accident.
        counts[i] = int(std::min<DWORD>(p.Dword(24 + 4 * i), 0x7FFFFFFF));
        sum += DWORD(counts[i]);
    }
    if (sum != count || !p.Points(24 + 4 * std::size_t(polys), count, small, pts))
        return;
    pl.PolyPoly(pts, counts, p.type == EMR_POLYPOLYGON || p.type == EMR_POLYPOLYGON16);
}

// The mapping's four pairs: window and viewport, origin and extent.
template <double State::*X, double State::*Y> void EmfSetPair(Player& pl, const Params& p) {
    // The template arguments name the two members to set, so one body serves the four mapping
    // records in the table.
    if (p.Has(8)) {
        pl.st.*X = p.Long(0);
        pl.st.*Y = p.Long(4);
    }
}

void EmfSetMapMode(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.st.mapMode = int(p.Dword(0));
}

void EmfSetPolyFillMode(Player& pl, const Params& p) {
    // A value other than WINDING falls back to ALTERNATE.
    if (p.Has(4))
        pl.st.fill = p.Dword(0) == WINDING ? WINDING : ALTERNATE;
}

void EmfSetRop2(Player& pl, const Params& p) {
    // The drawing modes run from 1 to 16; another number leaves the current mode.
    if (p.Has(4) && p.Dword(0) >= 1 && p.Dword(0) <= 16)
        pl.st.rop2 = int(p.Dword(0));
}

void EmfSetBkMode(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.st.backMode = int(p.Dword(0));
}

void EmfSetTextAlign(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.st.textAlign = p.Dword(0);
}

void EmfMoveTo(Player& pl, const Params& p) {
    if (p.Has(8))
        pl.MoveTo(p.Long(0), p.Long(4));
}

void EmfLineTo(Player& pl, const Params& p) {
    if (p.Has(8))
        pl.LineTo(p.Long(0), p.Long(4));
}

void EmfBeginPath(Player& pl, const Params&) {
    pl.BeginPath();
}

void EmfEndPath(Player& pl, const Params&) {
    pl.EndPath();
}

void EmfCloseFigure(Player& pl, const Params&) {
    pl.CloseFigure();
}

void EmfDrawPath(Player& pl, const Params& p) {
    pl.DrawPath(p.type);
}

void EmfSelectClipPath(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.ClipToPath(int(p.Dword(0)));
}

void EmfAbortPath(Player& pl, const Params&) {
    pl.AbortPath();
}

// Points and then one type byte per point, both inside the record.
void EmfPolyDraw(Player& pl, const Params& p) {
    std::vector<POINT> pts;
    if (!p.Has(20))
        return;
    const bool small = p.type == EMR_POLYDRAW16;
    const DWORD count = p.Dword(16);
    // Each point takes its coordinates plus one type byte, hence 5 or 9. Four small points need 20
    // + 20 = 40 bytes, with the types starting at 36.
    if (!p.Points(20, count, small, pts) ||
        std::uint64_t(20) + std::uint64_t(count) * (small ? 5 : 9) > p.n)
        return;
    pl.PolyDraw(pts, p.q + 20 + std::size_t(count) * (small ? 4 : 8));
}

void EmfSaveDC(Player& pl, const Params&) {
    pl.Save();
}

void EmfRestoreDC(Player& pl, const Params& p) {
    if (p.Has(4))
        pl.Restore(p.Long(0));
}

// An object of the table, or a stock object (the high bit set).
void EmfSelectObject(Player& pl, const Params& p) {
    if (!p.Has(4))
        return;
    const DWORD i = p.Dword(0);
    if (!(i & 0x80000000u)) {
        pl.Select(i);
        return;
    }
    // Stock numbers start with the brushes, up to NULL_BRUSH, followed by the pens and fonts. The
    // stock fonts share the default description, and the palette among their numbers is ignored.
    const DWORD s = i & 0x7FFFFFFFu;
    if (s <= NULL_BRUSH)
        pl.st.brush = StockBrush(s);
    else if (s == WHITE_PEN)
        pl.st.pen = PenDesc{PS_SOLID, 0, RGB(255, 255, 255)};
    else if (s == BLACK_PEN)
        pl.st.pen = PenDesc{PS_SOLID, 0, 0};
    else if (s == NULL_PEN)
        pl.st.pen = PenDesc{PS_NULL, 0, 0};
    else if (s >= OEM_FIXED_FONT && s <= DEFAULT_GUI_FONT && s != DEFAULT_PALETTE)
        pl.st.font = FontDesc{};
}

// The table's object at the record's first index, or null when the index is outside it.
Obj* EmfObjectSlot(Player& pl, const Params& p) {
    // Reads the index unchecked, so the caller must have made sure of at least 4 bytes.
    return p.Dword(0) < pl.objects.size() ? &pl.objects[p.Dword(0)] : nullptr;
}

void EmfCreatePen(Player& pl, const Params& p) {
    if (!p.Has(20))
        return;
    if (Obj* o = EmfObjectSlot(pl, p)) {
        o->kind = Obj::penKind;
        // The width is stored as a point, of which only the x at offset 8 is used; the colour
        // follows the unused y.
        o->pen = PenDesc{int(p.Dword(4)), double(p.Long(8)), p.Dword(16)};
    }
}

void EmfExtCreatePen(Player& pl, const Params& p) {
    if (!p.Has(40))
        return;
    if (Obj* o = EmfObjectSlot(pl, p)) {
        o->kind = Obj::penKind;
        // Style, width and colour are taken from offsets 20, 24 and 32. The brush style and hatch
        // of the extended pen are not read, so it draws in its plain colour.
        o->pen = PenDesc{int(p.Dword(20)), double(p.Dword(24)), p.Dword(32)};
    }
}

void EmfCreateBrushIndirect(Player& pl, const Params& p) {
    if (!p.Has(16))
        return;
    if (Obj* o = EmfObjectSlot(pl, p)) {
        o->kind = Obj::brushKind;
        o->brush = BrushDesc{p.Dword(4), p.Dword(8), int(p.Dword(12))};
    }
}

void EmfDeleteObject(Player& pl, const Params& p) {
    if (!p.Has(4))
        return;
    // Resetting the slot frees it. A pen, brush or font selected from it goes on working, since
    // the state holds a copy.
    if (Obj* o = EmfObjectSlot(pl, p))
        *o = Obj{};
}

// A font: its index and the LOGFONTW behind it (92 bytes).
void EmfExtCreateFontIndirectW(Player& pl, const Params& p) {
    if (!p.Has(96))
        return;
    Obj* o = EmfObjectSlot(pl, p);
    if (!o)
        return;
    *o = Obj{};
    o->kind = Obj::fontKind;
    const BYTE* lf = p.q + 4;
    o->font.height = Load<LONG>(lf);
    o->font.width = Load<LONG>(lf + 4);
    o->font.escapement = Load<LONG>(lf + 8);
    // The orientation at offset 12 is passed over, as Text uses the escapement for both angles.
    o->font.weight = Load<LONG>(lf + 16);
    o->font.italic = lf[20];
    o->font.underline = lf[21];
    o->font.strikeOut = lf[22];
    o->font.charSet = lf[23];
    // The face name may fill its 32 units without a terminator, so the length is counted with that
    // limit.
    char16_t face[32];
    std::memcpy(face, lf + 28, sizeof face);
    int len = 0;
    while (len < 32 && face[len])
        ++len;
    o->font.face = QString::fromUtf16(face, len);
}

// Ellipses and rectangles in their bounding box.
void EmfEllipseOrRectangle(Player& pl, const Params& p) {
    if (p.Has(16))
        pl.Rect(p.Long(0), p.Long(4), p.Long(8), p.Long(12), p.type == EMR_ELLIPSE ? 1 : 0);
}

void EmfRoundRect(Player& pl, const Params& p) {
    if (p.Has(24))
        pl.Rect(p.Long(0), p.Long(4), p.Long(8), p.Long(12), 2, p.Long(16), p.Long(20));
}

// Arcs, chords and pies: the box, then the start and end radials.
void EmfArc(Player& pl, const Params& p) {
    if (p.Has(32))
        pl.Arc(int(p.type - EMR_ARC), p.Long(0), p.Long(4), p.Long(8), p.Long(12), p.Long(16),
               p.Long(20), p.Long(24), p.Long(28));
}

// Text: its reference point and the string at an offset from the record's start,
// checked against the record (one or two bytes a character).
void EmfExtTextOut(Player& pl, const Params& p) {
    if (!p.Has(68))
        return;
    // The offset counts from the record's start, so 8 is added to the parameter size for the check
    // and taken off the offset for the pointer. With an offset of 76, five two-byte characters end
    // at 86.
    const DWORD count = p.Dword(36), off = p.Dword(40);
    const std::size_t each = p.type == EMR_EXTTEXTOUTW ? 2 : 1;
    if (count == 0 || count > 65536 || off < 8 ||
        std::uint64_t(off) + std::uint64_t(count) * each > std::uint64_t(p.n) + 8)
        return;
    const BYTE* text = p.q + off - 8;
    QString str;
    if (each == 2) {
        // The text may start at an odd address, so it is copied into aligned units before it is
        // decoded.
        std::vector<char16_t> units(count);
        std::memcpy(units.data(), text, count * 2);
        str = QString::fromUtf16(units.data(), qsizetype(count));
    } else {
        str = QString::fromLatin1(reinterpret_cast<const char*>(text), qsizetype(count));
    }
    pl.Text(p.Long(28), p.Long(32), str);
}

// Stretched DIB bits, bit block transfers: a picture given by offsets from the record's
// start (its 8-byte head included), each checked against it.
void EmfPicture(Player& pl, const Params& p) {
    const bool dibits = p.type == EMR_STRETCHDIBITS;
    // These are the fixed parameters of the three layouts without the 8-byte head. The fields read
    // below lie within them.
    if (!p.Has(dibits ? 72 : (p.type == EMR_STRETCHBLT ? 100 : 92)))
        return;
    const std::size_t at = dibits ? 40 : 76;
    const DWORD offBmi = p.Dword(at), cbBmi = p.Dword(at + 4);
    const DWORD offBits = p.Dword(at + 8), cbBits = p.Dword(at + 12);
    const DWORD usage = p.Dword(dibits ? 56 : 72);
    const std::uint64_t len = std::uint64_t(p.n) + 8;
    // A transfer without a picture has no header of 40 bytes and ends here. The sums are formed in
    // 64 bits, since an offset and a size near the 32-bit limit could wrap round.
    if (usage != DIB_RGB_COLORS || cbBmi < 40 || offBmi < 8 || offBits < 8 ||
        std::uint64_t(offBmi) + cbBmi > len || std::uint64_t(offBits) + cbBits > len)
        return;
    // Header and bits may lie apart in the record; joining them gives the packed form Picture
    // expects, with the bits at cbBmi.
    std::vector<BYTE> block(p.q + offBmi - 8, p.q + offBmi - 8 + cbBmi);
    block.insert(block.end(), p.q + offBits - 8, p.q + offBits - 8 + cbBits);
    const LONG x = p.Long(16), y = p.Long(20);
    if (dibits) {
        pl.Picture(block, cbBmi, x, y, p.Long(64), p.Long(68), p.Long(24), p.Long(28), p.Long(32),
                   p.Long(36), p.Dword(60));
    } else {
        const LONG cx = p.Long(24), cy = p.Long(28);
        const bool stretch = p.type == EMR_STRETCHBLT;
        // EMR_BITBLT has no source size of its own, so the destination's size is used for both.
        pl.Picture(block, cbBmi, x, y, cx, cy, p.Long(36), p.Long(40), stretch ? p.Long(92) : cx,
                   stretch ? p.Long(96) : cy, p.Dword(32));
    }
}

// EMR_FLATTENPATH and EMR_WIDENPATH have no handler: the path is kept flat already, and
// widening keeps it as it is.
const RecordEntry kEmfRecords[] = {
    {EMR_POLYBEZIER, EmfPoly},
    {EMR_POLYGON, EmfPoly},
    {EMR_POLYLINE, EmfPoly},
    {EMR_POLYBEZIERTO, EmfPoly},
    {EMR_POLYLINETO, EmfPoly},
    {EMR_POLYBEZIER16, EmfPoly},
    {EMR_POLYGON16, EmfPoly},
    {EMR_POLYLINE16, EmfPoly},
    {EMR_POLYBEZIERTO16, EmfPoly},
    {EMR_POLYLINETO16, EmfPoly},
    {EMR_POLYPOLYLINE, EmfPolyPoly},
    {EMR_POLYPOLYGON, EmfPolyPoly},
    {EMR_POLYPOLYLINE16, EmfPolyPoly},
    {EMR_POLYPOLYGON16, EmfPolyPoly},
    {EMR_SETWINDOWEXTEX, EmfSetPair<&State::wex, &State::wey>},
    {EMR_SETWINDOWORGEX, EmfSetPair<&State::wox, &State::woy>},
    {EMR_SETVIEWPORTEXTEX, EmfSetPair<&State::vex, &State::vey>},
    {EMR_SETVIEWPORTORGEX, EmfSetPair<&State::vox, &State::voy>},
    {EMR_SETMAPMODE, EmfSetMapMode},
    {EMR_SETPOLYFILLMODE, EmfSetPolyFillMode},
    {EMR_SETROP2, EmfSetRop2},
    {EMR_MOVETOEX, EmfMoveTo},
    {EMR_BEGINPATH, EmfBeginPath},
    {EMR_ENDPATH, EmfEndPath},
    {EMR_CLOSEFIGURE, EmfCloseFigure},
    {EMR_FILLPATH, EmfDrawPath},
    {EMR_STROKEANDFILLPATH, EmfDrawPath},
    {EMR_STROKEPATH, EmfDrawPath},
    {EMR_SELECTCLIPPATH, EmfSelectClipPath},
    {EMR_ABORTPATH, EmfAbortPath},
    {EMR_POLYDRAW, EmfPolyDraw},
    {EMR_POLYDRAW16, EmfPolyDraw},
    {EMR_LINETO, EmfLineTo},
    {EMR_SAVEDC, EmfSaveDC},
    {EMR_RESTOREDC, EmfRestoreDC},
    {EMR_SELECTOBJECT, EmfSelectObject},
    {EMR_CREATEPEN, EmfCreatePen},
    {EMR_EXTCREATEPEN, EmfExtCreatePen},
    {EMR_CREATEBRUSHINDIRECT, EmfCreateBrushIndirect},
    {EMR_DELETEOBJECT, EmfDeleteObject},
    {EMR_ELLIPSE, EmfEllipseOrRectangle},
    {EMR_RECTANGLE, EmfEllipseOrRectangle},
    {EMR_ROUNDRECT, EmfRoundRect},
    {EMR_ARC, EmfArc},
    {EMR_CHORD, EmfArc},
    {EMR_PIE, EmfArc},
    {EMR_SETTEXTCOLOR, SetTextColour},
    {EMR_SETBKCOLOR, SetBackColour},
    {EMR_SETBKMODE, EmfSetBkMode},
    {EMR_SETTEXTALIGN, EmfSetTextAlign},
    {EMR_EXTCREATEFONTINDIRECTW, EmfExtCreateFontIndirectW},
    {EMR_EXTTEXTOUTA, EmfExtTextOut},
    {EMR_EXTTEXTOUTW, EmfExtTextOut},
    {EMR_STRETCHDIBITS, EmfPicture},
    {EMR_BITBLT, EmfPicture},
    {EMR_STRETCHBLT, EmfPicture},
};

// ---- Windows metafile records (parameters in reverse order: y before x, bottom first)

void WmfSetMapMode(Player& pl, const Params& p) {
    // Kept with the state, but Map does not look at it here, because PlayWmf turns the mapping
    // off.
    if (p.HasWords(1))
        pl.st.mapMode = p.Word(0);
}

void WmfSetRop2(Player& pl, const Params& p) {
    if (p.HasWords(1) && p.Word(0) >= 1 && p.Word(0) <= 16)
        pl.st.rop2 = p.Word(0);
}

void WmfSetPolyFillMode(Player& pl, const Params& p) {
    if (p.HasWords(1))
        pl.st.fill = p.Word(0) == WINDING ? WINDING : ALTERNATE;
}

void WmfSetBkMode(Player& pl, const Params& p) {
    if (p.HasWords(1))
        pl.st.backMode = p.Word(0);
}

void WmfSetTextAlign(Player& pl, const Params& p) {
    // The cast to WORD keeps a set top bit from spreading into the upper half of the wider field.
    if (p.HasWords(1))
        pl.st.textAlign = WORD(p.Word(0));
}

void WmfSetWindowOrg(Player& pl, const Params& p) {
    if (p.HasWords(2)) {
        pl.st.woy = p.Word(0);
        pl.st.wox = p.Word(1);
        // Has an effect only once an extent is known, so an origin record may come before or after
        // the extent.
        pl.FrameFromWindow();
    }
}

void WmfSetWindowExt(Player& pl, const Params& p) {
    // A zero extent would leave no usable frame and is ignored. Negative ones are accepted and
    // mirror the picture.
    if (p.HasWords(2) && p.Word(0) && p.Word(1)) {
        pl.st.wey = p.Word(0);
        pl.st.wex = p.Word(1);
        pl.st.windowExtSet = true;
        pl.FrameFromWindow();
    }
}

void WmfMoveTo(Player& pl, const Params& p) {
    // Sets the point directly: Windows metafile records never open a path here, so there is no
    // figure to end.
    if (p.HasWords(2))
        pl.st.cur = POINT{p.Word(1), p.Word(0)};
}

void WmfLineTo(Player& pl, const Params& p) {
    if (p.HasWords(2))
        pl.LineTo(p.Word(1), p.Word(0));
}

void WmfEllipseOrRectangle(Player& pl, const Params& p) {
    // The words hold bottom, right, top and left in that order, so reading them backwards gives
    // Rect its left, top, right and bottom.
    if (p.HasWords(4))
        pl.Rect(p.Word(3), p.Word(2), p.Word(1), p.Word(0), p.type == META_ELLIPSE ? 1 : 0);
}

void WmfRoundRect(Player& pl, const Params& p) {
    if (p.HasWords(6))
        pl.Rect(p.Word(5), p.Word(4), p.Word(3), p.Word(2), 2, p.Word(1), p.Word(0));
}

void WmfArc(Player& pl, const Params& p) {
    // Unlike the enhanced types, these three codes are not consecutive and are matched by name.
    // Words 7 to 4 are the box, 3 and 2 the start point, 1 and 0 the end point.
    if (p.HasWords(8))
        pl.Arc(p.type == META_ARC ? 0 : (p.type == META_CHORD ? 1 : 2), p.Word(7), p.Word(6),
               p.Word(5), p.Word(4), p.Word(3), p.Word(2), p.Word(1), p.Word(0));
}

// Stretched DIBs and DIB bit block transfers with their picture (the forms without one,
// just the high byte's number of parameters, are skipped).
void WmfPicture(Player& pl, const Params& p) {
    // Bytes before the DIB: eleven words for META_STRETCHDIB, which has a colour usage word, ten
    // for META_DIBSTRETCHBLT and eight for META_DIBBITBLT.
    const std::size_t head =
        p.type == META_STRETCHDIB ? 22 : (p.type == META_DIBSTRETCHBLT ? 20 : 16);
    // The second test spots a record that holds nothing but its parameters. For META_DIBBITBLT the
    // high byte is 9, and (9 + 3) * 2 - 6 = 18 bytes.
    if (p.n <= head + 4 ||
        (p.type != META_STRETCHDIB && p.n == std::size_t((p.type >> 8) + 3) * 2 - 6))
        return;
    // The low word comes first. Each half goes through WORD, because a negative low word would
    // otherwise fill the high one with set bits.
    const DWORD rop = DWORD(WORD(p.Word(0))) | (DWORD(WORD(p.Word(1))) << 16);
    const std::vector<BYTE> block(p.q + head, p.q + p.n);
    auto w = [&](std::size_t i) { return p.Word(i); };
    if (p.type == META_STRETCHDIB) {
        if (w(2) != DIB_RGB_COLORS)
            return;
        pl.Picture(block, 0, w(10), w(9), w(8), w(7), w(6), w(5), w(4), w(3), rop);
    } else if (p.type == META_DIBSTRETCHBLT) {
        pl.Picture(block, 0, w(9), w(8), w(7), w(6), w(5), w(4), w(3), w(2), rop);
    } else {
        // This form has one size for source and destination, so words 5 and 4 are passed twice.
        pl.Picture(block, 0, w(7), w(6), w(5), w(4), w(3), w(2), w(5), w(4), rop);
    }
}

void WmfPolygonOrPolyline(Player& pl, const Params& p) {
    const int count = p.Word(0);
    // One word for the count and two for each point: three points need 7 words.
    if (count < 0 || !p.HasWords(1 + 2 * std::size_t(count)))
        return;
    std::vector<POINT> pts(static_cast<std::size_t>(count));
    // Inside a point list x comes before y, unlike in the single coordinates of these records.
    for (int i = 0; i < count; ++i)
        pts[i] = POINT{p.Word(1 + 2 * i), p.Word(2 + 2 * i)};
    pl.Poly(pts, p.type == META_POLYGON ? 1 : 0, false);
}

void WmfPolyPolygon(Player& pl, const Params& p) {
    const int polys = p.Word(0);
    if (polys <= 0 || !p.HasWords(1 + std::size_t(polys)))
        return;
    std::vector<int> counts(static_cast<std::size_t>(polys));
    std::size_t total = 0;
    for (int i = 0; i < polys; ++i) {
        // A negative count is taken as 0, so the total matches what PolyPoly will slice.
        counts[i] = p.Word(1 + i) < 0 ? 0 : p.Word(1 + i);
        total += std::size_t(counts[i]);
    }
    if (!p.HasWords(1 + std::size_t(polys) + 2 * total))
        return;
    std::vector<POINT> pts(total);
    // The points follow the count word and one word for each polygon; with two polygons the first
    // point is in words 3 and 4.
    for (std::size_t i = 0; i < total; ++i)
        pts[i] = POINT{p.Word(1 + polys + 2 * i), p.Word(2 + polys + 2 * i)};
    pl.PolyPoly(pts, counts, true);
}

void WmfCreatePen(Player& pl, const Params& p) {
    if (!p.HasWords(5))
        return;
    Obj o;
    o.kind = Obj::penKind;
    // The width is a point whose y in word 2 is not used, which puts the colour at byte 6.
    o.pen = PenDesc{WORD(p.Word(0)), double(p.Word(1)), p.Dword(6)};
    pl.AddObject(o);
}

void WmfCreateBrush(Player& pl, const Params& p) {
    if (!p.HasWords(4))
        return;
    Obj o;
    o.kind = Obj::brushKind;
    // The colour starts at byte 2, right behind the style word, and the hatch follows in word 3.
    o.brush = BrushDesc{WORD(p.Word(0)), p.Dword(2), WORD(p.Word(3))};
    pl.AddObject(o);
}

// A font: 18 bytes of measures and flags, then the face name (bytes). A record too
// short for them still takes its slot, as a default font.
void WmfCreateFont(Player& pl, const Params& p) {
    Obj o;
    o.kind = Obj::fontKind;
    if (p.HasWords(9)) {
        const BYTE* q = p.q;
        o.font.height = p.Word(0);
        o.font.width = p.Word(1);
        o.font.escapement = p.Word(2);
        // Word 3, the orientation, is passed over. The single-byte flags start at byte 10, behind
        // the five measures.
        o.font.weight = p.Word(4);
        o.font.italic = q[10];
        o.font.underline = q[11];
        o.font.strikeOut = q[12];
        o.font.charSet = q[13];
        std::size_t len = 0;
        // The name ends at a zero byte, at 32 bytes or at the end of the record, whichever comes
        // first.
        while (18 + len < p.n && len < 32 && q[18 + len])
            ++len;
        const std::string_view name(reinterpret_cast<const char*>(q + 18), len);
        o.font.face = o.font.charSet == SHIFTJIS_CHARSET
                          ? Cp932ToQString(name)
                          : QString::fromLatin1(name.data(), qsizetype(len));
    }
    pl.AddObject(o);
}

// Palettes, pattern brushes and regions are not drawn with, but take their slot.
void WmfCreateOther(Player& pl, const Params&) {
    // Without the placeholder, later objects would slide into lower slots and select records would
    // pick the wrong ones.
    Obj o;
    o.kind = Obj::otherKind;
    pl.AddObject(o);
}

// Text in the font's code page: the string's length, the string (padded to a whole
// word), the position; the extended form puts the position first and may hold a
// rectangle before the string.
void WmfTextOut(Player& pl, const Params& p) {
    const bool ext = p.type == META_EXTTEXTOUT;
    if (!p.HasWords(ext ? 4 : 3))
        return;
    const int len = ext ? p.Word(2) : p.Word(0);
    // The extended form has four words before the string, and 8 more bytes of rectangle if either
    // option is set, so the string starts at 8 or 16. The plain form has just the length before
    // it.
    const std::size_t at = ext ? 8 + ((WORD(p.Word(3)) & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 0) : 2;
    // Rounds up to an even number of bytes: 5 becomes 6, and 6 stays 6.
    const std::size_t padded = (std::size_t(std::max(len, 0)) + 1) & ~std::size_t(1);
    // The plain form also needs 4 bytes of position after the padded string, so 5 characters take
    // 2 + 6 + 4 = 12 bytes. The extended form may end without its padding.
    if (len <= 0 || (ext ? at + std::size_t(len) : at + padded + 4) > p.n)
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(p.q + at), std::size_t(len));
    // The character set comes from the font selected at this moment, so the font's select record
    // must have been played before.
    const QString str = pl.st.font.charSet == SHIFTJIS_CHARSET
                            ? Cp932ToQString(bytes)
                            : QString::fromLatin1(bytes.data(), qsizetype(len));
    const std::size_t pos = at + padded;
    if (ext)
        pl.Text(p.Word(1), p.Word(0), str);
    else
        pl.Text(Load<SHORT>(p.q + pos + 2), Load<SHORT>(p.q + pos), str);
}

void WmfSelectObject(Player& pl, const Params& p) {
    if (p.HasWords(1))
        pl.Select(WORD(p.Word(0)));
}

void WmfDeleteObject(Player& pl, const Params& p) {
    // The slot becomes the next candidate for AddObject if no lower one is free.
    if (p.HasWords(1) && WORD(p.Word(0)) < pl.objects.size())
        pl.objects[WORD(p.Word(0))] = Obj{};
}

// Only the metafile's state is saved: a Windows metafile sets no clip here.
void WmfSaveDC(Player& pl, const Params&) {
    // The saved level stays 0, which tells Restore to leave the target's own state alone.
    pl.saved.push_back(pl.st);
}

void WmfRestoreDC(Player& pl, const Params& p) {
    if (p.HasWords(1))
        pl.Restore(p.Word(0));
}

// Functions not listed here are skipped by PlayRecord, META_EOF among them.
const RecordEntry kWmfRecords[] = {
    {META_SETMAPMODE, WmfSetMapMode},
    {META_SETROP2, WmfSetRop2},
    {META_SETPOLYFILLMODE, WmfSetPolyFillMode},
    {META_SETWINDOWORG, WmfSetWindowOrg},
    {META_SETWINDOWEXT, WmfSetWindowExt},
    {META_MOVETO, WmfMoveTo},
    {META_LINETO, WmfLineTo},
    {META_RECTANGLE, WmfEllipseOrRectangle},
    {META_ELLIPSE, WmfEllipseOrRectangle},
    {META_ROUNDRECT, WmfRoundRect},
    {META_ARC, WmfArc},
    {META_CHORD, WmfArc},
    {META_PIE, WmfArc},
    {META_STRETCHDIB, WmfPicture},
    {META_DIBSTRETCHBLT, WmfPicture},
    {META_DIBBITBLT, WmfPicture},
    {META_POLYGON, WmfPolygonOrPolyline},
    {META_POLYLINE, WmfPolygonOrPolyline},
    {META_POLYPOLYGON, WmfPolyPolygon},
    {META_CREATEPENINDIRECT, WmfCreatePen},
    {META_CREATEBRUSHINDIRECT, WmfCreateBrush},
    {META_CREATEFONTINDIRECT, WmfCreateFont},
    {META_SETTEXTCOLOR, SetTextColour},
    {META_SETBKCOLOR, SetBackColour},
    {META_SETBKMODE, WmfSetBkMode},
    {META_SETTEXTALIGN, WmfSetTextAlign},
    {META_TEXTOUT, WmfTextOut},
    {META_EXTTEXTOUT, WmfTextOut},
    {META_CREATEPALETTE, WmfCreateOther},
    {META_CREATEPATTERNBRUSH, WmfCreateOther},
    {META_DIBCREATEPATTERNBRUSH, WmfCreateOther},
    {META_CREATEREGION, WmfCreateOther},
    {META_SELECTOBJECT, WmfSelectObject},
    {META_DELETEOBJECT, WmfDeleteObject},
    {META_SAVEDC, WmfSaveDC},
    {META_RESTOREDC, WmfRestoreDC},
};

} // namespace

void CMetafilePicture::PlayEmf(CDC* dc, const RECT& rect) const {
    Player pl(dc, rect);
    // The frame (0.01 mm) in reference device pixels.
    const double sx = double(m_device.cx) / (m_millimetres.cx * 100.0);
    // A device of 1920 pixels and 480 mm gives 1920 / 48000 = 0.04 pixels for each 0.01 mm, so a
    // frame 10000 units wide spans 400 pixels. Map then stretches those 400 pixels over the
    // rectangle.
    const double sy = double(m_device.cy) / (m_millimetres.cy * 100.0);
    pl.SetFrame(m_frame.left * sx, m_frame.top * sy, (m_frame.right - m_frame.left) * sx,
                (m_frame.bottom - m_frame.top) * sy);
    // The table has at least one slot even if the header announces none.
    pl.objects.resize(std::size_t(std::max(m_handles, 1)));
    // Must run before the first record, since a clip record would otherwise change what is
    // remembered as the outer clip.
    pl.TakeOuterClip();
    for (const Record& r : m_records)
        PlayRecord(kEmfRecords, pl, Params{r.type, r.params, r.size});
}

void CMetafilePicture::PlayWmf(CDC* dc, const RECT& rect) const {
    Player pl(dc, rect);
    // Coordinates go straight from the frame to the rectangle. The window's origin and extent act
    // through the frame instead, and applying them in Map as well would count them twice.
    pl.useMapping = false;
    const RECT& box = m_frame;
    pl.SetFrame(box.left, box.top, box.right - box.left, box.bottom - box.top);
    // The header's object count fixes the number of slots; AddObject fills them but does not add
    // more.
    pl.objects.resize(std::size_t(m_handles));
    for (const Record& r : m_records)
        PlayRecord(kWmfRecords, pl, Params{r.type, r.params, r.size});
}
