// The shape library as shipped (libzvbackdrop.so from the build): every shape
// the picture object, the frames, the clip shapes and the clip-art sets ask
// for is there, builds stay inside their rectangle at every turn, a sample
// drawn on a one-bit band matches its golden image at 0, 90, 180 and 270
// degrees, and the committed contact sheet of every set is what the library
// draws today.
#include "tests/document/objects/objects_test_util.h"

#include "document/objects/obj_attrs.h"
#include "graphics/picture/frame_obj.h"
#include "graphics/picture/image_obj.h"
#include "graphics/picture/pict_obj.h"
#include "graphics/picture/vector_shape.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zv::backdrop;

std::string Golden(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + name;
}
std::string ContactSheetPath() {
    return std::string(ZV_TEST_SUPPORT_DIR) + "/../../docs/images/shapes-contact-sheet.png";
}
// Only the presence of the variable counts, so even an empty value switches CheckGolden from
// comparing images to overwriting them.
bool UpdateGolden() {
    return std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
}

// Compares ink, not colour: a pixel counts when just one of the two images is darker than grey 128
// there. Greys 0 and 127 agree, while 127 and 128 differ. Images of different sizes give -1, so a
// check for 0 fails on them too.
long CountDiff(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (qGray(a.pixel(x, y)) < 128) != (qGray(b.pixel(x, y)) < 128);
    return n;
}

// In update mode this returns before the stored image is loaded, so a missing golden file can be
// created that way. The ASSERT macros leave only this helper; the calling test goes on.
void CheckGolden(const QImage& image, const std::string& path) {
    if (UpdateGolden()) {
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        return;
    }
    const QImage golden(QString::fromStdString(path));
    ASSERT_FALSE(golden.isNull()) << path;
    EXPECT_EQ(CountDiff(image, golden), 0) << path;
}

// A white one-bit band at 360 dpi with black ink and a DC over it.
struct Band {
    // The image is declared before the DC that draws into it, so it is constructed first and
    // destroyed last.
    QImage image;
    CDC dc;
    Band(int w, int h) : image(w, h, QImage::Format_Mono) {
        // In Qt's default table for one-bit images index 1 is white, so Dark counts nothing until
        // something is drawn.
        image.fill(1);
        DeviceInfo info;
        info.bitsPixel = 1;
        info.dpiX = info.dpiY = 360;
        dc.CreateImageDC(&image, &info);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
        // With no pen a shape is its filled area only. DrawShape selects a pen of its own for
        // frames and puts this one back.
        dc.SelectStockObject(NULL_PEN);
        dc.SelectStockObject(BLACK_BRUSH);
        dc.SetPolyFillMode(WINDING);
    }
    ~Band() { dc.DeleteDC(); }
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in the
    // loops: QRect(0, 0, 140, 18) covers rows 0 to 17. The rectangle must lie within the image, as
    // nothing is clamped here.
    int Dark(const QRect& in) const {
        int n = 0;
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    }
};

// How each set is drawn by its users.
void DrawShape(CDC* dc, int shapeSet, int shape, const RECT& cell, int rotation) {
    // The frame and clip-shape sets are picked out by exact number first; what is left is split at
    // kClipArtSetFirst, and lower sets take the plain Draw.
    CVectorShape renderer(shapeSet);
    if (shapeSet == kFrameSet) {
        // Frames up to 32 get a one-unit black outline, and those from 33 on are filled only. The
        // even-odd fill leaves an inner outline open whichever way its points run.
        CPen pen(shape <= 32 ? PS_SOLID : PS_NULL, 1, RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        const int fill = dc->SetPolyFillMode(ALTERNATE);
        renderer.DrawStretched(dc, shape, &cell, rotation, TRUE);
        // Both settings go back because the next shape uses the same DC, and because the pen is a
        // local that must not stay selected once it is destroyed.
        dc->SetPolyFillMode(fill);
        dc->SelectObject(old);
    } else if (shapeSet == kClipShapeSet) {
        // Build has to succeed before FitToRect is tried, and only part 0 is drawn. If either
        // fails the cell stays blank without an error, which then shows up in the image
        // comparison.
        if (renderer.Build(shape, &cell, rotation) && renderer.FitToRect())
            if (CShapePart* part = renderer.GetPart(0)) {
                const int fill = dc->SetPolyFillMode(ALTERNATE);
                part->Draw(dc);
                dc->SetPolyFillMode(fill);
            }
    } else if (shapeSet >= kClipArtSetFirst) {
        renderer.DrawWithPartColors(dc, shape, cell, rotation);
    } else {
        renderer.Draw(dc, shape, cell, rotation);
    }
}

class ShapeLibraryTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // The folder is set before the library is first asked for here. A failed assertion in
        // SetUp keeps the test body from running, so the tests can rely on a loaded library.
        SetProgramFolder(ZV_BIN_DIR);
        ASSERT_NE(ShapeLibInstance(), nullptr) << "libzvbackdrop.so is not beside the programs";
    }
};

TEST_F(ShapeLibraryTest, EveryShapeTheCallersAskForIsThere) {
    for (int row = 0; row < kPictParts; ++row) {
        const PictPart* part = PictPartRow(row);
        // binary_search relies on these numbers being in ascending order.
        const std::vector<int> numbers = ShapeLibShapeNumbers(200 + part->setOffset);
        // Values count from 1, so value v stands for shape firstShape + v - 1: with firstShape
        // 101, value 3 is shape 103. A smallest below 1 is raised to 1, as such values have no
        // shape to look for.
        for (int v = std::max(1, part->smallest); v <= part->largest; ++v)
            EXPECT_TRUE(
                std::binary_search(numbers.begin(), numbers.end(), part->firstShape + v - 1))
                << "row " << row << " value " << v;
    }
    const auto oneTo = [](int n) {
        std::vector<int> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(i);
        return v;
    };
    EXPECT_EQ(ShapeLibShapeNumbers(kFrameSet), oneTo(45));
    EXPECT_EQ(ShapeLibShapeNumbers(kClipShapeSet), oneTo(6));
    for (int s = kClipArtSetFirst; s <= kClipArtSetLast; ++s) {
        const std::vector<int> numbers = ShapeLibShapeNumbers(s);
        EXPECT_GE(numbers.size(), 10u) << s;
        // Comparing a set with 1 to its own size catches gaps, duplicates and disorder: {1, 2, 4}
        // has three entries and differs from {1, 2, 3}.
        EXPECT_EQ(numbers, oneTo(int(numbers.size()))) << s;
    }
    // Outside the sets and numbers: nothing, and no flags.
    const RECT r{0, 0, 50, 50};
    for (auto [set, shape] : {std::pair{200, 1}, {204, 46}, {204, 0}, {230, 1}, {201, -5}}) {
        // A build that finds nothing still returns a result, with a count of 0, and it is freed
        // like any other.
        ShapeLibResult* result = ShapeLibBuild(set, shape, &r, 0);
        EXPECT_EQ(result->count, 0) << set << "/" << shape;
        ShapeLibFree(result);
        EXPECT_EQ(ShapeLibPartFlags(set, shape), 0);
    }
}

TEST_F(ShapeLibraryTest, BuildsStayInsideTheirRectangle) {
    const RECT rect{10, 20, 210, 120};
    for (int s = kPictureSetFirst; s <= kClipArtSetLast; ++s) {
        const std::vector<int> numbers = ShapeLibShapeNumbers(s);
        // Every seventh shape is sampled, starting with the first; a set of 10 is tested at
        // indices 0 and 7.
        for (size_t i = 0; i < numbers.size(); i += 7) {
            // The 30 covers a turn that is no quarter turn. For the picture sets the test below
            // leaves just 0 and 30.
            for (int rotation : {0, 90, 180, 270, 30}) {
                // Turned picture parts come back in the frame DrawPair maps from.
                if (s <= kPictureSetLast && rotation % 360 != 0 && rotation % 90 == 0)
                    continue;
                ShapeLibResult* result = ShapeLibBuild(s, numbers[i], &rect, rotation);
                ASSERT_GE(result->count, 1) << s << "/" << numbers[i];
                for (int p = 0; p < result->count; ++p) {
                    const ShapePolygonSet* set = result->sets[p];
                    // The points of all polygons in a part lie in one array, and pointCounts tells
                    // how many belong to each. Counts of 4 and 3 mean 7 points to check.
                    int total = 0;
                    for (int k = 0; k < set->polygonCount; ++k)
                        total += set->pointCounts[k];
                    EXPECT_GT(total, 2);
                    for (int k = 0; k < total; ++k) {
                        const POINT pt = set->points[k];
                        // The right and bottom edges are allowed, since these are outline
                        // coordinates and not pixels: x may be 210 and y may be 120.
                        ASSERT_TRUE(pt.x >= rect.left && pt.x <= rect.right && pt.y >= rect.top &&
                                    pt.y <= rect.bottom)
                            << s << "/" << numbers[i] << " at " << rotation << ": " << pt.x << ","
                            << pt.y;
                    }
                }
                ShapeLibFree(result);
            }
        }
    }
}

TEST_F(ShapeLibraryTest, TurnedPicturePairsLandInTheirRectangle) {
    // A two-part picture drawn through DrawPair fills the same box at every
    // quarter turn (the parts' frame and the renderer's offsets agree).
    for (int rotation : {0, 90, 180, 270}) {
        // The band leaves 20 pixels around the target box. The strips checked below stop 2 pixels
        // short of it, so edge rounding is tolerated but a misplaced part is not.
        Band band(140, 140);
        CVectorShape renderer(201);
        ASSERT_TRUE(renderer.DrawPair(&band.dc, 251, 101, RECT{20, 20, 120, 120}, rotation));
        EXPECT_EQ(band.Dark(QRect(0, 0, 140, 18)), 0) << rotation;
        EXPECT_EQ(band.Dark(QRect(0, 122, 140, 18)), 0) << rotation;
        EXPECT_EQ(band.Dark(QRect(0, 0, 18, 140)), 0) << rotation;
        EXPECT_EQ(band.Dark(QRect(122, 0, 18, 140)), 0) << rotation;
        // The box holds 10000 pixels; asking for more than 300 dark ones keeps an empty drawing
        // from passing the margin checks.
        EXPECT_GT(band.Dark(QRect(20, 20, 100, 100)), 300) << rotation;
    }
}

TEST_F(ShapeLibraryTest, SampleGoldenImagesAtEveryQuarterTurn) {
    // One shape of each kind side by side on a one-bit band.
    const struct {
        int set, shape;
    } sample[] = {{203, 801}, {204, 27}, {205, 3}, {217, 1}, {215, 3}};
    for (int rotation : {0, 90, 180, 270}) {
        Band band(5 * 72, 72);
        for (size_t i = 0; i < std::size(sample); ++i) {
            // Cells are 64 pixels square at a pitch of 72, so the second runs from x = 76 to 140
            // and neighbours stay 8 pixels apart.
            const RECT cell{int(i) * 72 + 4, 4, int(i) * 72 + 68, 68};
            DrawShape(&band.dc, sample[i].set, sample[i].shape, cell, rotation);
        }
        // This guards against a blank band, but it does not stop the test: in update mode the
        // image is saved even when this fails.
        EXPECT_GT(band.Dark(QRect(0, 0, band.image.width(), 72)), 2000);
        CheckGolden(band.image, Golden("shapes_rot" + std::to_string(rotation) + ".png"));
    }
}

TEST_F(ShapeLibraryTest, FramesStretchAlongTheLabel) {
    // A vector frame of a label: its outline runs around the rectangle and
    // leaves the inside empty; a style no frame has draws nothing.
    for (int style : {0, 12, 26, 44}) {
        // Styles count from 0, so 44 is the last of the 45 frames, and 45 in the second loop is
        // the first that must draw nothing.
        CFrameObj frame(CRect(0, 0, 300, 100));
        frame.m_nCategory = 2;
        frame.m_nStyle = style;
        frame.m_pen.color = RGB(0, 0, 0);
        Band band(300, 100);
        frame.Draw(&band.dc, 0);
        EXPECT_GT(band.Dark(QRect(0, 0, 300, 8)), 100) << style;
        EXPECT_GT(band.Dark(QRect(0, 0, 8, 100)), 30) << style;
        EXPECT_EQ(band.Dark(QRect(40, 30, 220, 40)), 0) << style;
    }
    for (int style : {-1, 45, 1000}) {
        CFrameObj frame(CRect(0, 0, 300, 100));
        frame.m_nCategory = 2;
        frame.m_nStyle = style;
        Band band(300, 100);
        frame.Draw(&band.dc, 0);
        EXPECT_EQ(band.Dark(QRect(0, 0, 300, 100)), 0) << style;
    }
}

TEST(ClipArtShapeSets, ItemCategoriesMapToTheirSets) {
    // The category is the text between the first two commas, matched with its case. A MONOCHROME
    // ending is ignored for BIRD but not for CLIPSHAPE, and a missing or empty category gives -1.
    const struct {
        const char* item;
        int set;
    } cases[] = {
        {"ZVS,BIRD,3,Robin", 217},
        {"ZVS,BIRDMONOCHROME,3,Robin", 217},
        {"ZVS,CLIPSHAPE,2,Star", 205},
        {"ZVS,CLIPSHAPEMONOCHROME,2", -1},
        {"ZVS,SIGN", 229},
        {"ZVS,PARTSGX3000,1,x", 228},
        {"ZVS,bird,1,lower case", -1},
        {"ZVS", -1},
        {"ZVS,,1,empty", -1},
        {"ZVS,MONOCHROME,1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CImageObj::GetClipArtShapeSet(c.item), c.set) << c.item;
}

// The image object's uses: clip-art items drawn in black on white, and
// pictures clipped to a library clip shape (a shape it cannot build, or one
// beyond 7, shows the whole clip rectangle).
TEST_F(ShapeLibraryTest, ImageObjectsDrawClipArtAndLibraryClipShapes) {
    auto render = [](CImageObj& obj) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc;
        dc.CreateImageDC(&image);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
        obj.Draw(&dc, 0);
        // The DC lets go of the image before the image is returned.
        dc.DeleteDC();
        return image;
    };
    auto dark = [](const QImage& img, QRect in) {
        int n = 0;
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    CImageObj art(CRect(10, 10, 110, 110), 1);
    art.m_nKind = CImageObj::kindClipArt;
    art.m_strSource = "ZVS,STAR,1,star";
    // This object is filled in by hand instead of through SetFromImage, so its picture rectangle
    // is given here.
    art.m_pictureRect = art.m_position;
    EXPECT_GT(dark(render(art), QRect(10, 10, 100, 100)), 1000);
    CImageObj unknown(CRect(10, 10, 110, 110), 1);
    unknown.m_nKind = CImageObj::kindClipArt;
    unknown.m_strSource = "ZVS,NOSUCH,1,none";
    unknown.m_pictureRect = unknown.m_position;
    EXPECT_EQ(dark(render(unknown), QRect(0, 0, 120, 120)), 0);

    QImage black(50, 50, QImage::Format_RGB32);
    // With an all-black picture, a white pixel inside the clip rectangle can only mean that the
    // shape cut it away.
    black.fill(Qt::black);
    for (const auto& [shape, cornerShows] : {std::pair{3, false}, {5, false}, {9, true}}) {
        CImageObj picture(CRect(10, 10, 110, 110), 0);
        ASSERT_TRUE(picture.SetFromImage(black, CRect(10, 10, 110, 110), FALSE));
        picture.m_bClip = TRUE;
        // These lines read the rectangle and pixel size of the picture, so they must follow
        // SetFromImage. Both clips cover the whole picture, which leaves the shape as the only
        // thing that can hide part of it.
        picture.m_clipRect = picture.m_pictureRect;
        picture.m_pixelClipRect = CRect(0, 0, picture.m_nPictureWidth, picture.m_nPictureHeight);
        picture.m_nClipShape = shape;
        const QImage img = render(picture);
        // CRect excludes its right and bottom edges while a QRect made from two points includes
        // both, hence the - 1.
        const QRect r = QRect(QPoint(picture.m_clipRect.left, picture.m_clipRect.top),
                              QPoint(picture.m_clipRect.right - 1, picture.m_clipRect.bottom - 1));
        EXPECT_EQ(dark(img, QRect(r.left() + 1, r.top() + 1, 3, 3)) > 0, cornerShows) << shape;
        EXPECT_GT(dark(img, QRect(r.center() - QPoint(5, 5), QSize(10, 10))), 90) << shape;
    }
}

// Every set, one row of cells per picture part row, frame set, clip-shape
// set and clip-art set, in the order of docs/images/README.md.
TEST_F(ShapeLibraryTest, ContactSheetOfEverySet) {
    constexpr int kCell = 40, kColumns = 40, kGap = 8;
    std::vector<std::pair<int, std::vector<int>>> rows;
    for (int row = 0; row < kPictParts; ++row) {
        const PictPart* part = PictPartRow(row);
        std::vector<int> shapes;
        // Unlike the lookup test, this starts at 1 even if smallest is higher, so a value's column
        // depends on the value alone.
        for (int v = 1; v <= part->largest; ++v)
            shapes.push_back(part->firstShape + v - 1);
        rows.emplace_back(200 + part->setOffset, shapes);
    }
    for (int s = kFrameSet; s <= kClipArtSetLast; ++s)
        rows.emplace_back(s, ShapeLibShapeNumbers(s));
    // Rows are rounded up: 45 frames in 40 columns take (45 + 39) / 40 = 2 rows, or 88 pixels with
    // the gap. The drawing loop must advance top by the same amounts, or the last sets would miss
    // the band.
    int height = 0;
    for (const auto& r : rows)
        height += int((r.second.size() + kColumns - 1) / kColumns) * kCell + kGap;
    Band band(kColumns * kCell, height);
    int top = 0;
    for (const auto& [set, shapes] : rows) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            // Index 41 lands in column 1 of the second row, at x = 40 and y = top + 40.
            const int x = int(i % kColumns) * kCell, y = top + int(i / kColumns) * kCell;
            // Frames get a wide cell of 36 by 24 and so are drawn stretched; other shapes get a
            // square of 34.
            const RECT cell = set == kFrameSet ? RECT{x + 2, y + 8, x + kCell - 2, y + kCell - 8}
                                               : RECT{x + 3, y + 3, x + kCell - 3, y + kCell - 3};
            DrawShape(&band.dc, set, shapes[i], cell, 0);
        }
        top += int((shapes.size() + kColumns - 1) / kColumns) * kCell;
        // A rule between the sets.
        band.dc.PatBlt(0, top + kGap / 2 - 1, kColumns * kCell, 1, BLACKNESS);
        top += kGap;
    }
    // In update mode this rewrites the sheet in the docs folder, not a file among the golden
    // images.
    CheckGolden(band.image, ContactSheetPath());
}

} // namespace
