// The face montage: its defaults and profile keys, its archive record (kept
// whole, crafted values refused before they index a table), the older record,
// the part rectangles and size commands, and drawing every layout with parts and
// effects (golden images), turned by quarter turns and in one colour.
#include "montage_test_util.h"

#include "document/objects/obj_attrs.h"
#include "graphics/montage/montage_data.h"
#include "graphics/montage/montage_obj.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <QImage>
#include <QTransform>

#include <cstdlib>
#include <cstring>

namespace {

// The thirteen part numbers, by part index, that LoadSettings gives on an empty profile. The last
// three are 0, which stands for a hidden part, so a fresh face shows parts 0 to 9 only.
const std::array<int, kMontageParts> kFreshParts = {30, 79, 53, 43, 27, 76, 1, 1, 36, 15, 0, 0, 0};

std::string Golden(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + name;
}

// Counts drawn pixels by grey value, so coloured ink counts as well as black: qGray weighs red,
// green and blue 11:16:5, which makes RGB(200, 0, 0) about 68 and RGB(0, 0, 180) about 28, both
// under 128.
int Dark(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

// Images of different sizes give one more than the pixel count of the first, so the result is
// above zero even when that image is empty. Pixels are compared exactly, with no tolerance.
int CountDiff(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// With ZV_UPDATE_GOLDEN set, the image replaces the stored one and nothing is compared, so callers
// need checks of their own to notice a blank drawing. The ASSERT leaves only this helper; the
// calling test goes on.
void CheckGolden(const QImage& image, const std::string& name) {
    if (std::getenv("ZV_UPDATE_GOLDEN")) {
        image.save(QString::fromStdString(Golden(name)));
        return;
    }
    const QImage golden(QString::fromStdString(Golden(name)));
    ASSERT_FALSE(golden.isNull()) << name;
    // Both sides go to RGB32 first, because a loaded PNG may come back in another pixel format or
    // with an alpha channel, and pixel() would then differ for the same colour.
    EXPECT_EQ(CountDiff(image.convertToFormat(QImage::Format_RGB32),
                        golden.convertToFormat(QImage::Format_RGB32)),
              0)
        << name;
}

// The montage drawn on white at one unit a pixel (as previews draw).
QImage Draw(CMontageObj& o, int side, UINT flags = ZV_DRAW_PREVIEW, COLORREF text = RGB(0, 0, 0)) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    EXPECT_TRUE(dc.CreateImageDC(&image));
    dc.SetTextColor(text);
    dc.SetBkColor(RGB(255, 255, 255));
    // Overwrites the caller's rectangle and leaves it changed: the montage fills the whole image,
    // whatever position it was made with.
    o.m_position = CRect(0, 0, side, side);
    o.Draw(&dc, flags);
    dc.DeleteDC();
    return image;
}

// Serialises a copy, since the argument is const and Serialize also loads. The archive sits in its
// own scope and is closed there, so that its buffered bytes reach the memory file before the
// length is read.
Bytes Record(const MontageData& d) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        MontageData copy = d;
        copy.Serialize(ar);
        ar.Close();
    }
    // Read before Detach, which takes the buffer away from the file. From then on the memory
    // belongs to this function, hence the free once the bytes are copied.
    const DWORD n = f.GetLength();
    BYTE* p = f.Detach();
    Bytes out(p, p + n);
    free(p);
    return out;
}

// Takes the bytes by value: the memory file works directly on this private copy, which outlives
// both the file and the archive, and the caller's record stays as it was.
MontageData ReadRecord(Bytes bytes) {
    CMemFile f(bytes.data(), UINT(bytes.size()));
    CArchive ar(&f, CArchive::load);
    MontageData d;
    d.Serialize(ar);
    return d;
}

// Writes the low 16 bits, low byte first, so 0x8000 becomes 00 80 and loads as a negative number.
// Both at and at + 1 must lie inside the record.
void Put16(Bytes& b, size_t at, int v) {
    b[at] = BYTE(v & 0xFF);
    b[at + 1] = BYTE((v >> 8) & 0xFF);
}

} // namespace

TEST_F(MontageTest, AFreshProfileGivesTheStandardFaceAndNewMontagesTakeIt) {
    MontageData d;
    d.LoadSettings();
    EXPECT_EQ(d.format, 0);
    EXPECT_EQ(d.style, 0);
    EXPECT_EQ(d.parts, kFreshParts);
    EXPECT_EQ(d.effects, (std::array<int, 4>{0, 0, 0, 0}));
    for (int i = 0; i < kMontageParts; ++i) {
        EXPECT_EQ(d.rects[size_t(i)], MontageData::DefaultRect(0, i)) << i;
        EXPECT_FALSE(d.rects[size_t(i)].IsRectEmpty()) << i;
        // Only the centre is held to the square, so a default rectangle may reach over its edge.
        EXPECT_TRUE(
            CRect(0, 0, kMontageSquare, kMontageSquare).PtInRect(d.rects[size_t(i)].CenterPoint()))
            << i;
    }
    // Every layout has its 13 rectangles.
    for (int f = 0; f < kMontageFormats; ++f)
        for (int i = 0; i < kMontageParts; ++i)
            EXPECT_FALSE(MontageData::DefaultRect(f, i).IsRectEmpty()) << f << "/" << i;
    CMontageObj o(CRect(0, 0, 720, 720));
    EXPECT_EQ(o.m_data, d);
    // Parts 10 to 12 are hidden: they have no character.
    for (int part : {10, 11, 12})
        EXPECT_EQ(MontageData::PartChar(part, o.m_data.parts[size_t(part)]), 0u);
}

TEST_F(MontageTest, ProfileKeysAreWrittenAndReadBackAndBadValuesFallBack) {
    MontageData d;
    d.LoadSettings();
    d.format = 3;
    d.style = 5;
    d.parts = {2, 3, 4, 5, 6, 6, 2, 2, 7, 8, 9, 10, 11};
    d.rects[4] = CRect(10, 20, 30, 40);
    d.effects = {1, 2, 3, 0};
    d.SaveSettings();
    // The strings are compared whole, so the separators are part of the format: the number lists
    // end each entry with a comma, while a rectangle is left, top, right, bottom with none at the
    // end.
    EXPECT_EQ(m_profile.GetString("Objects\\Montage", "PartNo"), "2,3,4,5,6,6,2,2,7,8,9,10,11,");
    EXPECT_EQ(m_profile.GetString("Objects\\Montage", "Effect"), "1,2,3,0,");
    EXPECT_EQ(m_profile.GetString("Objects\\Montage", "PartRgn4"), "10,20,30,40");
    MontageData back;
    back.LoadSettings();
    EXPECT_EQ(back, d);

    struct Row {
        const char* key;
        const char* value;
        std::function<void(const MontageData&)> check;
    };
    // A format outside 0 to 5 falls back to 0 and is not clamped to the nearest layout: 9 gives 0,
    // not 5.
    const Row rows[] = {{"Format", "9", [](const MontageData& m) { EXPECT_EQ(m.format, 0); }},
                        {"Format", "-1", [](const MontageData& m) { EXPECT_EQ(m.format, 0); }},
                        {"PartRgn2", "1,2,3",
                         [](const MontageData& m) {
                             // A rectangle with too few numbers is dropped whole; its first values
                             // are not mixed with the default ones.
                             EXPECT_EQ(m.rects[2], MontageData::DefaultRect(m.format, 2));
                         }},
                        {"PartRgn2", "junk",
                         [](const MontageData& m) {
                             EXPECT_EQ(m.rects[2], MontageData::DefaultRect(m.format, 2));
                         }},
                        {"PartNo", "5,6",
                         [](const MontageData& m) {
                             // A short list keeps what it has and the rest become 0, not the
                             // standard face: part 2 ends up hidden instead of taking the fresh
                             // value 53.
                             EXPECT_EQ(m.parts[0], 5);
                             EXPECT_EQ(m.parts[1], 6);
                             for (size_t i = 2; i < m.parts.size(); ++i)
                                 EXPECT_EQ(m.parts[i], 0) << i;
                         }},
                        {"Effect", "1,2", [](const MontageData& m) {
                             EXPECT_EQ(m.effects, (std::array<int, 4>{1, 2, 0, 0}));
                         }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.value);
        // Each row gets empty services, so the bad value of one row cannot reach the next.
        CEditorServices fresh;
        SetEditorServices(&fresh);
        fresh.WriteString("Objects\\Montage", row.key, row.value);
        MontageData m;
        m.LoadSettings();
        row.check(m);
    }
    // The last row's services are gone once the loop ends, so the fixture's own profile must be
    // put back before anything else uses them.
    SetEditorServices(&m_profile);
}

TEST_F(MontageTest, TheRecordKeepsReservedStyleAndEffectsThroughSaveAndLoad) {
    CMontageObj o(CRect(100, 200, 820, 920));
    // The values from here on are chosen to show that nothing is tidied on the way: a style above
    // 0x7FFF, an effect of 9, and a rectangle reaching outside the 400-unit square must all come
    // back as they were.
    o.m_data.reserved = 0x1234;
    o.m_data.style = 0xBEEF;
    o.m_data.format = 4;
    o.m_data.effects = {3, 2, 4, 9};
    o.m_data.parts = {54, 109, 86, 65, 96, 1, 14, 13, 43, 72, 32, 20, 11};
    o.m_data.rects[7] = CRect(-5, 6, 700, 800);
    o.m_nRotation = 90;
    const Bytes bytes = StoreObject(&o);
    // Behind the base record: 8 bytes of head, 13 rectangles, 13 numbers, 4 effects.
    EXPECT_EQ(Record(o.m_data).size(), 8u + 13 * 16 + 13 * 2 + 4);
    auto back = LoadObject(bytes);
    auto* m = dynamic_cast<CMontageObj*>(back.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_data, o.m_data);
    EXPECT_EQ(m->m_nRotation, 90);
    EXPECT_EQ(StoreObject(m), bytes) << "written back byte for byte";
    // A clone and the defaults holder carry the same record.
    std::unique_ptr<CZvObj> clone(o.Clone());
    EXPECT_EQ(dynamic_cast<CMontageObj*>(clone.get())->m_data, o.m_data);
    ASSERT_TRUE(o.SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr));
    // The new object has another rectangle and is given no data here, so a match shows that it
    // took the record saved to the panel just before.
    CMontageObj fresh(CRect(0, 0, 10, 10));
    EXPECT_EQ(fresh.m_data, o.m_data);
}

TEST_F(MontageTest, CraftedRecordsAreCheckedBeforeTheyIndexATable) {
    MontageData plain;
    plain.LoadSettings();
    struct Row {
        const char* name;
        size_t at; // offset in the record
        int value;
        std::function<void(const MontageData&)> check;
    };
    // The part numbers start at 8 + 208 = 216, two bytes each, so part n is at partsAt + 2 * n:
    // the hair, part 1, at +2 and the mouth, part 9, at +18.
    const size_t partsAt = 8 + 13 * 16;
    const Row rows[] = {
        {"format far out", 4, 0x7FFF, [](const MontageData& d) { EXPECT_EQ(d.format, 0); }},
        {"format negative", 4, 0xFFFF, [](const MontageData& d) { EXPECT_EQ(d.format, 0); }},
        {"format 6", 4, 6, [](const MontageData& d) { EXPECT_EQ(d.format, 0); }},
        {"format 5", 4, 5, [](const MontageData& d) { EXPECT_EQ(d.format, 5); }},
        {"face beyond its count", partsAt, 55,
         [](const MontageData& d) { EXPECT_EQ(MontageData::PartChar(0, d.parts[0]), 0u); }},
        {"hair far out", partsAt + 2, 0x7FFF,
         [](const MontageData& d) { EXPECT_EQ(MontageData::PartChar(1, d.parts[1]), 0u); }},
        {"mouth negative", partsAt + 18, 0x8000,
         [](const MontageData& d) {
             // Unlike the format, which is reset to 0 on loading, a bad part number stays in the
             // record as it is. It is the lookup that must refuse it, by returning character 0.
             EXPECT_LT(d.parts[9], 0);
             EXPECT_EQ(MontageData::PartChar(9, d.parts[9]), 0u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = Record(plain);
        // Only one field of an otherwise good record is changed, so a failure points at that
        // field.
        Put16(bytes, row.at, row.value);
        const MontageData d = ReadRecord(bytes);
        row.check(d);
        // The attributes, the size commands and the drawing stay inside their tables.
        for (int part = 0; part < kMontageParts; ++part)
            for (int filter = 0; filter < 2; ++filter)
                EXPECT_GE(MontageAttribute(part, d.parts[size_t(part)], filter), -1);
        CMontageObj o;
        o.m_data = d;
        o.m_data.ApplySizeCommand(3, ID_MONTAGE_SIZE_LARGER);
        // The picture itself is not examined; the point is that drawing gets through with the
        // crafted values.
        Draw(o, 60);
    }
    // Numbers at the ends of a part's range are characters of that part.
    EXPECT_EQ(MontageData::PartChar(0, 54), 0xBFu + 53);
    // Part numbers count from 1 because 0 means hidden, so number n is the part's first character
    // plus n - 1: number 11 gives 0x6D + 10.
    EXPECT_EQ(MontageData::PartChar(12, 11), 0x6Du + 10);
    EXPECT_EQ(MontageData::PartChar(13, 1), 0u);
    EXPECT_EQ(MontageAttribute(13, 1, 0), -1);
    EXPECT_EQ(MontageAttribute(4, 97, 0), -1);
}

TEST_F(MontageTest, OlderRecordsAreConvertedAndEarlyVersionsCorrected) {
    // Thirteen rectangles of four 16-bit values fill 104 bytes, up to 0x68; thirteen part numbers
    // follow up to 0x82, then the format, the word at 0x84, and four effect bytes from 0x88 that
    // end the 140.
    Bytes rec(140, 0);
    for (int i = 0; i < kMontageParts; ++i) {
        Put16(rec, size_t(i) * 8, 10 + i);
        Put16(rec, size_t(i) * 8 + 2, 20 + i);
        Put16(rec, size_t(i) * 8 + 4, 110 + i);
        Put16(rec, size_t(i) * 8 + 6, 120 + i);
        Put16(rec, 0x68 + size_t(i) * 2, i + 1);
    }
    // Replaces the 12 written by the loop with a value that the two versions treat differently:
    // kept as a part number for 0x31, turned into an effect for 0x30.
    Put16(rec, 0x68 + 11 * 2, 25);
    Put16(rec, 0x82, 2);
    Put16(rec, 0x84, 7);
    rec[0x88] = 1;
    rec[0x89] = 2;
    rec[0x8A] = 3;
    rec[0x8B] = 4;

    MontageData now;
    now.ImportOld(rec.data(), 0x31);
    EXPECT_EQ(now.rects[3], CRect(13, 23, 113, 123));
    EXPECT_EQ(now.format, 2);
    EXPECT_EQ(now.reserved, 7);
    EXPECT_EQ(now.style, 7);
    EXPECT_EQ(now.effects, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(now.parts[11], 25);

    MontageData early;
    // The same bytes read as version 0x30: the word at 0x84 now fills only reserved and leaves
    // style 0, and the effect bytes 1, 2, 3, 4 are ignored.
    early.ImportOld(rec.data(), 0x30);
    EXPECT_EQ(early.style, 0);
    EXPECT_EQ(early.reserved, 7);
    EXPECT_EQ(early.effects, (std::array<int, 4>{0, 0, 2, 0})) << "part 11's 25 held effect 2";
    EXPECT_EQ(early.parts[11], 0);
    EXPECT_EQ(early.parts[4], 5);

    Put16(rec, 0x82, 77);
    MontageData bad;
    bad.ImportOld(rec.data(), 0x31);
    EXPECT_EQ(bad.format, 0);
}

TEST_F(MontageTest, SizeCommandsResizeFromTheDefaultAboutTheCurrentCentre) {
    MontageData d;
    d.LoadSettings();
    const CRect def = MontageData::DefaultRect(0, 3);
    // One step is a sixteenth of the default size, rounded down, and is applied on both sides.
    const int sx = def.Width() >> 4, sy = def.Height() >> 4;
    d.rects[3].OffsetRect(10, -6); // moved by a drag first
    const CPoint centre = d.rects[3].CenterPoint();
    struct Row {
        UINT command;
        int width, height;
    };
    // The side that shrinks in WIDER and TALLER loses half a step at each end. It is written 2 *
    // (sy / 2) because the halving rounds down: a step of 3 takes away 2, not 3.
    const Row rows[] = {
        {ID_MONTAGE_SIZE_LARGER, def.Width() + 2 * sx, def.Height() + 2 * sy},
        {ID_MONTAGE_SIZE_SMALLER, def.Width() - 2 * sx, def.Height() - 2 * sy},
        {ID_MONTAGE_SIZE_WIDER, def.Width() + 2 * sx, def.Height() - 2 * (sy / 2)},
        {ID_MONTAGE_SIZE_TALLER, def.Width() - 2 * (sx / 2), def.Height() + 2 * sy},
        {ID_MONTAGE_SIZE_DEFAULT, def.Width(), def.Height()},
    };
    // The commands run one after another on the same rectangle without a reset. The sizes match
    // only because each starts from the default; if SMALLER worked on the current size, it would
    // merely undo LARGER.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        d.ApplySizeCommand(3, row.command);
        EXPECT_EQ(d.rects[3].Width(), row.width);
        EXPECT_EQ(d.rects[3].Height(), row.height);
        // The centre was noted once, before the loop, so the one unit allowed for rounding covers
        // all five commands together and the rectangle may not creep.
        EXPECT_LE(std::abs(d.rects[3].CenterPoint().x - centre.x), 1);
        EXPECT_LE(std::abs(d.rects[3].CenterPoint().y - centre.y), 1);
        // No command is stored: the size alone must be enough to tell which one was applied.
        EXPECT_EQ(d.GetSizeCommand(3), row.command);
    }
    // A default of 64 by 32 grows to 72 by 36.
    EXPECT_EQ(64 + 2 * (64 >> 4), 72);
    // The nose grows upwards: its bottom stays.
    const int bottom = d.rects[8].bottom;
    d.ApplySizeCommand(8, ID_MONTAGE_SIZE_LARGER);
    EXPECT_EQ(d.rects[8].bottom, bottom);
    EXPECT_GT(d.rects[8].Height(), MontageData::DefaultRect(0, 8).Height());
    // Other commands and parts change nothing.
    const MontageData before = d;
    d.ApplySizeCommand(3, ID_MONTAGE_SIZE_TALLER + 1);
    d.ApplySizeCommand(13, ID_MONTAGE_SIZE_LARGER);
    EXPECT_EQ(d, before);
}

TEST_F(MontageTest, PartRectanglesMapOntoTheObjectAndStayInsideIt) {
    CMontageObj o(CRect(100, 100, 900, 900));
    RECT r;
    ASSERT_TRUE(o.GetPartRect(0, r));
    const CRect d0 = o.m_data.rects[0];
    // The object is 800 wide and the square 400, so each unit of the square counts as two, added
    // to the object's corner at 100.
    EXPECT_EQ(CRect(r),
              CRect(100 + d0.left * 2, 100 + d0.top * 2, 100 + d0.right * 2, 100 + d0.bottom * 2));
    EXPECT_FALSE(o.GetPartRect(13, r));
    EXPECT_FALSE(o.GetPartRect(-1, r));
    // Dragged past the right and bottom edges: moved back inside, size kept.
    o.SetPartRect(4, CRect(850, 880, 950, 960));
    // The right edge comes back from 950 to 900 and the bottom from 960 to 900, which puts the
    // corner at 800, 820. Less the origin and halved, that is 350, 360, with the size 100 by 80
    // stored as 50 by 40.
    EXPECT_EQ(o.m_data.rects[4], CRect(350, 360, 400, 400));
    o.SetPartRect(5, CRect(0, 50, 40, 90));
    // Unmoved, the corner would have been stored as -50, -25.
    EXPECT_EQ(o.m_data.rects[5].left, 0);
    EXPECT_EQ(o.m_data.rects[5].top, 0);
    // The natural rectangle is the object made square about its centre.
    CMontageObj wide(CRect(0, 0, 400, 200));
    RECT square;
    EXPECT_TRUE(wide.Query(ZV_QUERY_NATURAL_RECT, 0, &square));
    EXPECT_EQ(CRect(square), CRect(100, 0, 300, 200));
}

TEST_F(MontageTest, EveryLayoutDrawsWithPartsAndEffects) {
    // Six faces: every layout, the hidden parts shown, and each effect in turn.
    const std::array<int, kMontageParts> parts[kMontageFormats] = {
        {30, 79, 53, 43, 27, 27, 1, 1, 36, 15, 0, 0, 0},
        {12, 21, 4, 8, 40, 40, 3, 3, 8, 1, 0, 9, 0},
        {20, 45, 31, 12, 13, 13, 5, 5, 20, 50, 17, 0, 2},
        {44, 65, 71, 28, 61, 61, 9, 9, 2, 25, 0, 5, 0},
        {5, 95, 12, 57, 85, 85, 2, 2, 27, 43, 0, 0, 7},
        {52, 101, 83, 36, 2, 2, 12, 12, 41, 68, 22, 13, 11},
    };
    const std::array<int, 4> effects[kMontageFormats] = {{0, 0, 0, 0}, {0, 1, 1, 0}, {2, 0, 2, 0},
                                                         {0, 3, 3, 0}, {1, 0, 4, 0}, {3, 2, 1, 1}};
    for (int f = 0; f < kMontageFormats; ++f) {
        SCOPED_TRACE(f);
        CMontageObj o;
        o.m_pen.color = RGB(0, 0, 0);
        o.m_brush.color = RGB(0, 0, 0);
        o.m_backColor = RGB(255, 255, 255);
        o.m_data.format = f;
        // Must follow the change of format, since the rectangles belong to a layout and would
        // otherwise stay those the object was made with.
        o.m_data.SetDefaultRects();
        o.m_data.parts = parts[f];
        o.m_data.effects = effects[f];
        const QImage image = Draw(o, 200);
        // Keeps a blank face from being stored as a golden image, as CheckGolden compares nothing
        // while updating.
        EXPECT_GT(Dark(image), 1500);
        CheckGolden(image, "layout" + std::to_string(f) + ".png");
    }
}

TEST_F(MontageTest, QuarterTurnsTurnTheWholeFace) {
    CMontageObj o;
    o.m_pen.color = o.m_brush.color = RGB(0, 0, 0);
    o.m_backColor = RGB(255, 255, 255);
    const QImage upright = Draw(o, 160);
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        o.m_nRotation = rotation;
        const QImage turned = Draw(o, 160);
        // The upright face turned clockwise by the rotation, within a few pixels
        // of rounding at each glyph's edges.
        const QImage expected = upright.transformed(QTransform().rotate(rotation));
        int same = 0, dark = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                const bool a = qGray(turned.pixel(x, y)) < 128,
                           b = qGray(expected.pixel(x, y)) < 128;
                // Counts pixels dark in either picture, and beside them those dark in both. White
                // shared by the two is left out, or the background would make any two faces look
                // alike.
                dark += a || b;
                same += a && b;
            }
        // More than 70 percent of the ink must coincide, written without division. Two blank
        // pictures fail too, as 0 is not greater than 0.
        EXPECT_GT(same * 100, dark * 70) << same << " of " << dark;
        CheckGolden(turned, "rotated" + std::to_string(rotation) + ".png");
    }
}

TEST_F(MontageTest, ColoursAndTheCasesThatDrawNothing) {
    CMontageObj o;
    o.m_pen.color = RGB(200, 0, 0);   // the parts
    o.m_brush.color = RGB(0, 0, 180); // the hair (the context's text colour)
    o.m_backColor = RGB(255, 255, 255);
    const QImage colour = Draw(o, 120);
    bool red = false, blue = false;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = colour.pixel(x, y);
            // The second condition keeps white out, which is also strong in red.
            red = red || (qRed(p) > 150 && qBlue(p) < 80);
            blue = blue || (qBlue(p) > 150 && qRed(p) < 80);
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // One colour: every part in the context's text colour.
    const QImage mono = Draw(o, 120, ZV_DRAW_PREVIEW | ZV_DRAW_MONO, RGB(0, 0, 0));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const QRgb p = mono.pixel(x, y);
            // The pen is still red and the brush blue, so a part drawn in its own colour, or
            // smoothed to grey at its edges, stops the test here.
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
        }
    // An entirely white picture would pass the loop above.
    EXPECT_GT(Dark(mono), 500);
    // No fonts, an empty rectangle, or every part hidden: nothing.
    SetMontageFontsProbe(nullptr);
    EXPECT_EQ(Dark(Draw(o, 120)), 0);
    // The probe is put back so that the next pictures are empty for their own reasons and not for
    // want of fonts.
    SetMontageFontsProbe([] { return TRUE; });
    CMontageObj hidden;
    hidden.m_data.parts.fill(0);
    EXPECT_EQ(Dark(Draw(hidden, 120)), 0);
    // Parts too small to draw are left out.
    EXPECT_EQ(Dark(Draw(o, 4)), 0);
}
