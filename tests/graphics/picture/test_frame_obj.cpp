// Frames drawn from the frame sheets: corner pieces and whole edge tiles,
// the rectangle snapped to whole pieces, the sheet's pixels landing one to one
// at the sheet's own resolution, quarter turns, and the cases that draw no
// frame at all.
#include "tests/document/objects/objects_test_util.h"

#include "document/label/zvdoc.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/obj_drawcontext.h"
#include "graphics/picture/frame_obj.h"
#include "platform/gdi/dc.h"

#include <QImage>
#include <QTransform>

#include <gtest/gtest.h>

namespace {

bool Dark(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

int DarkCount(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += Dark(img, x, y);
    return n;
}

// A small sheet whose style 0 cell has solid corner pieces and edge pieces
// that hold one dark line across their middle, so that corners and tiles can
// be told apart: 15-pixel cells, 5-pixel pieces.
constexpr int kCell = 15, kPiece = 5;
QImage& TestSheet() {
    static QImage sheet;
    return sheet;
}
bool LoadTestSheet(UINT id, QImage& out) {
    if (id != 507 || TestSheet().isNull())
        return false;
    out = TestSheet();
    return true;
}
QImage MakeTestSheet() {
    QImage sheet(10 * kCell, kCell, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const int col = x / kPiece, row = y / kPiece;
            const bool corner = col != 1 && row != 1;
            const bool tile = (col == 1) != (row == 1);
            const bool line = (col == 1 && x == kPiece + 2) || (row == 1 && y == kPiece + 2);
            if (corner || (tile && line))
                sheet.setPixel(x, y, qRgb(0, 0, 0));
        }
    return sheet;
}

bool LoadFromSourceTree(UINT id, QImage& out) {
    out = QImage(
        QString("%1/../../../resources/zvuitext/bitmap/%2.bmp").arg(ZV_TEST_SOURCE_DIR).arg(id));
    return !out.isNull();
}

// The frame drawn on white; `dpi` 0 draws in pixels as a preview cell does.
QImage DrawFrame(CFrameObj& frame, QSize size, int dpi, bool printing = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    EXPECT_TRUE(dc.CreateImageDC(&image));
    dc.m_bPrinting = printing;
    if (dpi) {
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(dpi, dpi);
    }
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    frame.m_pen.color = RGB(0, 0, 0);
    frame.Draw(&dc, dpi ? 0u : UINT(ZV_DRAW_PREVIEW));
    dc.DeleteDC();
    return image;
}

class FrameDraw : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        TestSheet() = MakeTestSheet();
        SetObjBitmapLoader(&LoadTestSheet);
    }
    void TearDown() override {
        SetObjBitmapLoader(nullptr);
        ObjectsTest::TearDown();
    }
};

TEST_F(FrameDraw, TheRectangleSnapsToWholePiecesAndEdgesTakeWholeTiles) {
    const struct Case {
        int width;
        int drawnWidth; // 0: nothing drawn
        int tiles;      // tiles along the top edge
    } cases[] = {
        {kPiece - 2, 0, 0},              // narrower than a piece
        {2 * kPiece, 2 * kPiece, 0},     // the corners only
        {3 * kPiece + 2, 3 * kPiece, 1}, // snapped down to one tile
        {5 * kPiece, 5 * kPiece, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CFrameObj frame(CRect(2, 2, 2 + c.width, 2 + 4 * kPiece));
        frame.m_nCategory = 0;
        frame.m_nStyle = 0;
        const QImage img = DrawFrame(frame, QSize(40, 40), 0);
        if (!c.drawnWidth) {
            EXPECT_EQ(DarkCount(img), 0);
            continue;
        }
        // The top row: both corners solid, each tile one dark pixel in its middle.
        int dark = 0;
        for (int x = 0; x < img.width(); ++x)
            dark += Dark(img, x, 2);
        EXPECT_EQ(dark, 2 * kPiece + c.tiles);
        EXPECT_TRUE(Dark(img, 2 + c.drawnWidth - 1, 2)) << "right corner at the snapped edge";
        EXPECT_FALSE(Dark(img, 2 + c.drawnWidth, 2));
    }
}

TEST_F(FrameDraw, WhatDrawsNoFrame) {
    const struct Case {
        int category, style;
        bool sheet;
        const char* what;
    } cases[] = {
        {0, 0, false, "the sheet is missing"},
        {0, 10, true, "a style beyond the sheet's cells"},
        {0, -1, true, "a negative style"},
        {2, 0, true, "a vector frame without the shape library"},
        {7, 0, true, "an unknown category"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.sheet)
            TestSheet() = QImage();
        CFrameObj frame(CRect(0, 0, 30, 30));
        frame.m_nCategory = c.category;
        frame.m_nStyle = c.style;
        EXPECT_EQ(DarkCount(DrawFrame(frame, QSize(40, 40), 0)), 0);
        TestSheet() = MakeTestSheet();
    }
}

// At 180 dots per inch a pixel of the screen sheet is one dot: the corner of
// the drawn frame is the cell's corner piece, turned with the frame.
TEST_F(FrameDraw, TheSheetsPiecesLandWholeOnTheLabelAndTurnWithTheFrame) {
    SetObjBitmapLoader(&LoadFromSourceTree);
    QImage sheet;
    ASSERT_TRUE(LoadFromSourceTree(507, sheet));
    const int p = sheet.width() / 10, t = p / 3;
    ASSERT_EQ(sheet.height(), 2 * p) << "two rows of ten line frames";
    for (int style : {3, 16}) {
        for (int rotation : {0, 90, 180}) {
            SCOPED_TRACE(testing::Message() << "style " << style << " turned " << rotation);
            QImage cell = sheet.copy((style % 10) * p, (style / 10) * p, p, p);
            cell = cell.transformed(QTransform().rotate(rotation));
            // Ten pieces square, in label units (four to a dot).
            CFrameObj frame(CRect(0, 0, 10 * t * 4, 10 * t * 4));
            frame.m_nCategory = 0;
            frame.m_nStyle = style;
            frame.m_nRotation = rotation;
            const QImage img = DrawFrame(frame, QSize(10 * t, 10 * t), 180);
            int differ = 0;
            for (int y = 0; y < t; ++y)
                for (int x = 0; x < t; ++x) {
                    differ += Dark(img, x, y) != Dark(cell, x, y);
                    differ += Dark(img, 10 * t - 1 - x, 10 * t - 1 - y) !=
                              Dark(cell, p - 1 - x, p - 1 - y);
                }
            EXPECT_EQ(differ, 0);
            // A top tile repeats the cell's top edge piece.
            for (int y = 0; y < t; ++y)
                for (int x = 0; x < t; ++x)
                    differ += Dark(img, 4 * t + x, y) != Dark(cell, t + x, y);
            EXPECT_EQ(differ, 0) << "top tile";
        }
    }
}

// Printing for a printer above 180 dots per inch takes the finer sheet, at two
// label units a pixel: at 360 dpi its pixels land one to one. The screen, at
// the same resolution, shows the coarse sheet's pixels doubled.
TEST_F(FrameDraw, PrintingAbove180DpiUsesTheFinerSheet) {
    SetObjBitmapLoader(&LoadFromSourceTree);
    CZvDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.GetLayout().m_pPrinter = nullptr; // no printer model: 720 dpi
    QImage fine, coarse;
    ASSERT_TRUE(LoadFromSourceTree(506, fine));
    ASSERT_TRUE(LoadFromSourceTree(507, coarse));
    const int p = fine.width() / 10, t = p / 3;
    ASSERT_EQ(coarse.width() * 2, fine.width());
    for (bool printing : {true, false}) {
        SCOPED_TRACE(printing ? "printing" : "screen");
        CFrameObj frame(CRect(0, 0, 10 * t * 2, 10 * t * 2));
        frame.m_pDocument = &doc;
        frame.m_nCategory = 0;
        frame.m_nStyle = 5;
        const QImage img = DrawFrame(frame, QSize(10 * t, 10 * t), 360, printing);
        frame.m_pDocument = nullptr;
        int differ = 0;
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                const bool expected =
                    printing ? Dark(fine, 5 * p + x, y) : Dark(coarse, 5 * (p / 2) + x / 2, y / 2);
                differ += Dark(img, x, y) != expected;
            }
        EXPECT_EQ(differ, 0);
    }
}

} // namespace
