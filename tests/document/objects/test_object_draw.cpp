// Pixels of the label objects on one-bit bands and colour buffers.
#include "objects_test_util.h"

#include "document/objects/bkgrobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/obj_drawcontext.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QImage>

namespace {

// Draws label objects into small in-memory images and checks single pixels or the bounding box of
// the ink. Typically a test builds a Surface, draws through its device context, then calls
// Image(), which closes the context and hands back the picture for Dark and DarkBox to read. The
// fixture installs a loader that finds bitmaps by number in the source tree. Object positions are
// in units of 1/720 inch, so on a Surface at 720 dpi one unit is one pixel and the checked
// coordinates can be read straight off the rectangles.
bool LoadFromSourceTree(UINT id, QImage& out) {
    out = QImage(
        QString("%1/../../../resources/zvuitext/bitmap/%2.bmp").arg(ZV_TEST_SOURCE_DIR).arg(id));
    return !out.isNull();
}

// An image with a device context in label units at the given resolution.
struct Surface {
    // Declared before dc so that it is destroyed after it: the context draws into this image.
    QImage image;
    CDC dc;
    Surface(int w, int h, int dpi, bool mono) {
        image = QImage(w, h, mono ? QImage::Format_Mono : QImage::Format_RGB32);
        if (mono) {
            // Index 0 is black and 1 is white, so filling with 1 gives blank paper.
            image.setColor(0, qRgb(0, 0, 0));
            image.setColor(1, qRgb(255, 255, 255));
            image.fill(1);
        } else {
            image.fill(Qt::white);
        }
        DeviceInfo info;
        info.dpiX = info.dpiY = dpi;
        info.bitsPixel = mono ? 1 : 32;
        EXPECT_TRUE(dc.CreateImageDC(&image, &info));
        // The mode comes first because the extents have no effect in the fixed mapping modes. A
        // pixel is then units * dpi / 720: at 144 dpi, 100 units become 20 pixels.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(dpi, dpi);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
    }
    QImage Image() {
        // Ends drawing before the image is handed out, so nothing more can be drawn on this
        // Surface afterwards. The returned QImage shares its pixels by reference count and stays
        // valid when the Surface is gone.
        dc.DeleteDC();
        return image;
    }
};

// Goes by brightness, not by blackness: pure red has a qGray of 87 and counts as dark too.
bool Dark(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

// Grows from a null rectangle, so an image without ink gives an empty box. Edges are inclusive:
// ink at x 2 and x 5 gives right 5 and width 4.
QRect DarkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Dark(img, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

class ObjectDraw : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        SetObjBitmapLoader(&LoadFromSourceTree);
        SetProgramFolder(ZV_BIN_DIR);
    }
    void TearDown() override {
        // Takes back the loader that SetUp installed, before the base class tears down.
        SetObjBitmapLoader(nullptr);
        ObjectsTest::TearDown();
    }
};

TEST_F(ObjectDraw, ContextColoursWidthsAndModes) {
    Surface s(10, 10, 720, false);
    CRectObj o(CRect(0, 0, 5, 5));
    // The first four columns go into the object and Select; the last four are what the context
    // must then show. Modes 4 and 9 with flag 0x40 both end as mode 13, with pure black and white
    // in place of the object's colours, while mode 8 without the flag passes unchanged.
    const struct {
        DWORD style;
        int width, mode;
        UINT flags;
        int drawnWidth, drawnMode;
        COLORREF pen, back;
    } table[] = {
        {ZV_PS_DASH, 20, 13, 0, 1, 13, RGB(9, 9, 9), RGB(8, 8, 8)}, // dashed: one unit
        {ZV_PS_INSIDEFRAME, 5, 13, 0x80, 7, 13, RGB(9, 9, 9), RGB(8, 8, 8)},
        {ZV_PS_INSIDEFRAME, 25, 13, 0x80, 26, 13, RGB(9, 9, 9), RGB(8, 8, 8)},
        {ZV_PS_INSIDEFRAME, 25, 13, 0, 25, 13, RGB(9, 9, 9), RGB(8, 8, 8)},
        {ZV_PS_SOLID, 1, 4, 0x40, 1, 13, RGB(255, 255, 255), RGB(0, 0, 0)}, // inverted mono
        {ZV_PS_SOLID, 1, 9, 0x40, 1, 13, RGB(0, 0, 0), RGB(255, 255, 255)},
        {ZV_PS_SOLID, 1, 8, 0, 1, 8, RGB(9, 9, 9), RGB(8, 8, 8)},
    };
    for (const auto& t : table) {
        o.m_pen = ZvPen{t.style, t.width, t.width, RGB(9, 9, 9)};
        o.m_brush.color = RGB(9, 9, 9);
        // Close to the pen colour but different, so that swapped pen and back colours would fail
        // the checks.
        o.m_backColor = RGB(8, 8, 8);
        o.m_nDrawMode = t.mode;
        CObjDrawContext ctx;
        ctx.Select(&s.dc, &o, t.flags);
        EXPECT_EQ(ctx.SelectedPen().widthX, t.drawnWidth) << t.width;
        EXPECT_EQ(ctx.SelectedPen().widthY, t.drawnWidth);
        EXPECT_EQ(s.dc.GetROP2(), t.drawnMode);
        EXPECT_EQ(ctx.SelectedPen().color, t.pen);
        EXPECT_EQ(s.dc.GetBkColor(), t.back);
        // All rows share one device context, so whatever Restore left behind would leak into the
        // next row.
        ctx.Restore(&s.dc);
        EXPECT_EQ(s.dc.GetROP2(), R2_COPYPEN);
        EXPECT_EQ(s.dc.GetTextColor(), RGB(0, 0, 0));
    }
}

TEST_F(ObjectDraw, TransparentPatternZeroHasNoFill) {
    for (int mode : {9, 13}) {
        Surface s(100, 100, 720, false);
        // Red tells an untouched centre from one filled with white. It also stays behind as the
        // context's back colour, so the white expected for mode 13 cannot come from there.
        s.dc.FillSolidRect(CRect(0, 0, 100, 100), RGB(255, 0, 0));
        CRectObj o(CRect(10, 10, 90, 90));
        o.m_pen = ZvPen{ZV_PS_INSIDEFRAME, 2, 2, RGB(0, 0, 0)};
        o.m_brush = ZvBrush{3, RGB(0, 0, 0), 0};
        o.m_nDrawMode = mode;
        o.Draw(&s.dc, 0);
        QImage img = s.Image();
        EXPECT_EQ(img.pixel(50, 50), mode == 9 ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << mode;
        EXPECT_EQ(img.pixel(10, 50), qRgb(0, 0, 0));
    }
}

TEST_F(ObjectDraw, PatternCellsFollowTheObjectsCorner) {
    // The same object three pixels further right shows the same pattern.
    QImage a, b;
    for (int shift : {0, 3}) {
        Surface s(64, 32, 720, true);
        CRectObj o(CRect(4 + shift, 4, 44 + shift, 28));
        // With no outline, the compared pixels hold nothing but the pattern.
        o.m_pen.style = ZV_PS_NULL;
        o.m_brush = ZvBrush{3, RGB(0, 0, 0), 54}; // zigzag
        o.m_nDrawMode = 13;
        o.Draw(&s.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
        (shift ? b : a) = s.Image();
    }
    // Two blank images would also match pixel for pixel, so the ink is counted to prove that a
    // pattern was drawn.
    int dark = 0;
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 43; ++x) {
            EXPECT_EQ(Dark(a, x, y), Dark(b, x + 3, y)) << x << "," << y;
            dark += Dark(a, x, y);
        }
    EXPECT_GT(dark, 0);
    // Cell 1 is solid: every pixel of the fill is ink.
    Surface s(32, 32, 720, true);
    CRectObj solid(CRect(0, 0, 16, 16));
    solid.m_pen.style = ZV_PS_NULL;
    solid.m_brush = ZvBrush{3, 0, 1};
    solid.m_nDrawMode = 13;
    solid.Draw(&s.dc, ZV_DRAW_MONO);
    QImage img = s.Image();
    EXPECT_TRUE(Dark(img, 5, 5));
    EXPECT_FALSE(Dark(img, 20, 20));
}

TEST_F(ObjectDraw, InvertedObjectInMonochromeDrawsInTheBackColour) {
    // A colour buffer: on one-bit surfaces one-bit patterns keep their own bits.
    Surface s(40, 40, 720, false);
    // The object is expected to come out white, which would not show on the Surface's white paper.
    s.dc.FillSolidRect(CRect(0, 0, 40, 40), RGB(0, 0, 0));
    s.dc.SetBkColor(RGB(255, 255, 255)); // FillSolidRect leaves its colour as back colour
    CRectObj o(CRect(5, 5, 35, 35));
    o.m_pen = ZvPen{ZV_PS_INSIDEFRAME, 1, 1, RGB(0, 0, 0)};
    o.m_brush = ZvBrush{3, RGB(0, 0, 0), 1}; // solid cell
    o.m_nDrawMode = 4;
    o.Draw(&s.dc, ZV_DRAW_MONO);
    QImage img = s.Image();
    EXPECT_FALSE(Dark(img, 20, 20)); // white on black
    EXPECT_TRUE(Dark(img, 2, 2));
}

TEST_F(ObjectDraw, TransparentMonochromeOutlineKeepsWhatIsBelow) {
    Surface s(40, 40, 720, true);
    // The bar covers x 15 to 24 inside the object's 5 to 35, so row 20 crosses the outline at 5,
    // bare paper at 10 and the bar at 20.
    s.dc.FillSolidRect(CRect(15, 0, 25, 40), RGB(0, 0, 0)); // a black bar below
    s.dc.SetBkColor(RGB(255, 255, 255));
    CRectObj o(CRect(5, 5, 35, 35));
    o.m_pen = ZvPen{ZV_PS_INSIDEFRAME, 1, 1, 0};
    o.m_brush = ZvBrush{3, 0, 0};
    o.m_nDrawMode = 9;
    o.Draw(&s.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
    QImage img = s.Image();
    EXPECT_TRUE(Dark(img, 20, 20));  // the bar shows through
    EXPECT_FALSE(Dark(img, 10, 20)); // no fill
    EXPECT_TRUE(Dark(img, 5, 20));   // outline
}

TEST_F(ObjectDraw, TiledFillsStayInsideTheClip) {
    CBkgrObj bk;
    bk.m_position = CRect(0, 0, 200, 200);
    bk.m_brush = ZvBrush{5, 0, 2}; // checks
    {
        Surface s(200, 200, 720, false);
        // Leaves 20 by 40 pixels open, x 50 to 69 and y 50 to 89, of an object that covers the
        // whole surface.
        s.dc.IntersectClipRect(50, 50, 70, 90);
        bk.Draw(&s.dc, 0);
        QImage img = s.Image();
        const QRect box = DarkBox(img);
        EXPECT_TRUE(QRect(50, 50, 20, 40).contains(box)) << box.x() << "," << box.y();
        EXPECT_FALSE(box.isEmpty());
    }
    {
        // Monochrome printing uses the black-and-white tile of the same index.
        Surface s(64, 64, 720, false);
        bk.Draw(&s.dc, ZV_DRAW_MONO);
        QImage img = s.Image();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb p = img.pixel(x, y);
                // ASSERT leaves the test at the first bad pixel instead of reporting up to 4096 of
                // them.
                ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
            }
        // 8-pixel checks of the tile at the tile's own size (720 dpi -> 2x).
        EXPECT_NE(Dark(img, 1, 1), Dark(img, 17, 1));
    }
    {
        // At screen scale (96 dpi: below 360) a tile covers exactly its pixels.
        Surface s(64, 64, 96, false);
        // At 96 dpi a pixel is 7.5 units, so 480 units fill the 64 pixels exactly. Checks are now
        // 8 pixels wide: x 9 is in the next one, and x 17 has the first colour again.
        bk.m_position = CRect(0, 0, 480, 480);
        bk.Draw(&s.dc, 0);
        QImage img = s.Image();
        EXPECT_NE(Dark(img, 1, 1), Dark(img, 9, 1));
        EXPECT_EQ(Dark(img, 1, 1), Dark(img, 17, 1));
    }
    bk.m_brush.hatch = 0; // pattern 0: not drawn
    Surface s(20, 20, 720, false);
    bk.Draw(&s.dc, 0);
    EXPECT_TRUE(DarkBox(s.Image()).isEmpty());
}

TEST_F(ObjectDraw, EveryShapeAtFourRotations) {
    // Kinds 0 to 2 are the shapes of CRectObj and 3 to 5 the kinds 0 to 2 of CPolyObj. All of them
    // span the same 400 x 100 rectangle; the third point of the polygons lies on its corner and
    // does not widen it.
    auto make = [](int kind) -> std::unique_ptr<CZvObj> {
        const CRect r(100, 200, 500, 300); // 400 x 100 units
        if (kind < 3) {
            auto o = std::make_unique<CRectObj>(r);
            o->m_nShape = kind;
            o->m_brush = ZvBrush{3, 0, 1};
            return o;
        }
        auto p = std::make_unique<CPolyObj>();
        p->m_nKind = kind - 3;
        p->m_pen.widthX = p->m_pen.widthY = 1;
        p->AddPoint(POINT{100, 200}, nullptr, FALSE);
        p->AddPoint(POINT{500, 300}, nullptr, FALSE);
        if (kind - 3 != CPolyObj::line)
            p->AddPoint(POINT{100, 300}, nullptr, FALSE);
        return p;
    };
    for (int kind = 0; kind < 6; ++kind) {
        for (int angle : {0, 90, 180, 270}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " angle " << angle);
            auto o = make(kind);
            o->m_pen.style = ZV_PS_INSIDEFRAME;
            o->m_pen.color = 0;
            o->m_nDrawMode = 13;
            if (angle) {
                ASSERT_TRUE(o->SetRotation(angle));
            }
            // Read after the rotation, since that is the area the drawing must fill. Only the copy
            // is normalized, so the object is drawn with its position as SetRotation left it.
            CRect pos = o->m_position;
            pos.NormalizeRect();
            Surface s(120, 120, 144, true); // 5 units per pixel
            o->Draw(&s.dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
            const QRect box = DarkBox(s.Image());
            // Unrotated, 100, 200 to 500, 300 becomes a box at 20, 40 of 80 by 20 pixels. The
            // tolerance of 2 pixels, or 10 units, leaves room for pen width and rounding.
            const QRect want(pos.left / 5, pos.top / 5, pos.Width() / 5, pos.Height() / 5);
            EXPECT_NEAR(box.left(), want.left(), 2);
            EXPECT_NEAR(box.top(), want.top(), 2);
            EXPECT_NEAR(box.width(), want.width(), 2);
            EXPECT_NEAR(box.height(), want.height(), 2);
        }
    }
}

TEST_F(ObjectDraw, GroupMembersNeverShowTheirFrames) {
    CGrpObj g;
    for (CRect r : {CRect(0, 0, 100, 100), CRect(50, 50, 200, 200)}) {
        auto* m = new CRectObj(r);
        // Without pen and brush the members paint nothing themselves, so any ink in the image must
        // be a frame.
        m->m_pen.style = ZV_PS_NULL;
        m->m_brush.style = ZV_BS_NULL;
        g.AddMember(m);
    }
    // The group's 200 units fill the 60 pixels. Member edges at 50 and 100 units would fall on
    // pixels 15 and 30, away from the group's own frame.
    Surface s(60, 60, 216, true); // 10 units per 3 pixels
    g.Draw(&s.dc, ZV_DRAW_FRAME);
    QImage img = s.Image();
    const QRect box = DarkBox(img);
    EXPECT_EQ(box.left(), 0);
    EXPECT_GE(box.right(), 58);
    EXPECT_FALSE(Dark(img, 15, 25)); // where the first member's frame would be
    EXPECT_FALSE(Dark(img, 30, 15)); // and the second one's
}

TEST_F(ObjectDraw, TransparentBitmapTwoPasses) {
    // A one-bit source: 0 bits paint the text colour, 1 bits leave the target.
    CBitmap src;
    // CreateBitmap takes rows padded to 16 bits, so the second byte of each row is filler.
    const BYTE bits[] = {0x0F, 0, 0x0F, 0};
    ASSERT_TRUE(src.CreateBitmap(8, 2, 1, 1, bits));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    mem.SelectObject(&src);
    for (UINT flags : {0u, UINT(ZV_DRAW_ONEBIT)}) {
        QImage img(8, 2, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 255));
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&img, nullptr));
        dc.SetTextColor(RGB(255, 0, 0));
        CObjDrawContext ctx;
        // Needed only as an argument for Select; the object itself is never drawn.
        CRectObj o(CRect(0, 0, 1, 1));
        ctx.Select(&dc, &o, flags);
        // Set again because Select may have put the object's own text colour in its place.
        dc.SetTextColor(RGB(255, 0, 0));
        ctx.DrawTransparentBitmap(&dc, 0, 0, 8, 2, &mem, 0, 0);
        ctx.Restore(&dc);
        dc.DeleteDC();
        // With ZV_DRAW_ONEBIT the 0 bits come out black although the text colour is red. The 1
        // bits keep the blue below in both runs.
        EXPECT_EQ(img.pixel(0, 0), flags ? qRgb(0, 0, 0) : qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(7, 0), qRgb(0, 0, 255));
    }
}

} // namespace
