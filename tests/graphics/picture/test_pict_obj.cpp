// The picture object: its record and its defaults, the checks on category
// and part numbers read from files and the profile, its square, its older
// format's record, and how it draws its parts through the shape library.
#include "tests/document/objects/objects_test_util.h"

#include "document/objects/obj_attrs.h"
#include "graphics/picture/image_obj.h"
#include "graphics/picture/pict_obj.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Store(const CObject* obj) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(obj);
        ar.Close();
    }
    const DWORD n = f.GetLength();
    BYTE* p = f.Detach();
    Bytes out(p, p + n);
    free(p);
    return out;
}

std::unique_ptr<CObject> Load(const Bytes& b) {
    CMemFile f(const_cast<BYTE*>(b.data()), UINT(b.size()));
    CArchive ar(&f, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(RUNTIME_CLASS(CPictObj)));
}

// Where the picture's own record starts in a stored object: the class tag
// (0xFFFF, schema, name length, "CPictObj") and the 58-byte head.
constexpr size_t kRecordAt = 2 + 2 + 2 + 8 + 58;

// Counts dark pixels of an area of an image.
int Dark(const QImage& img, const QRect& in) {
    int n = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

QImage DrawOnBand(CPictObj& p, int w, int h) {
    QImage image(w, h, QImage::Format_Mono);
    image.fill(1);
    DeviceInfo info;
    info.bitsPixel = 1;
    CDC dc;
    dc.CreateImageDC(&image, &info);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    p.m_brush.color = RGB(0, 0, 0);
    p.Draw(&dc, 0);
    dc.DeleteDC();
    return image;
}

class PictObjTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        SetProgramFolder(ZV_BIN_DIR);
        RegisterPictureClasses();
    }
};

TEST_F(PictObjTest, RecordRoundTripKeepsWhatTheTablesDoNotUse) {
    CPictObj p(CRect(10, 20, 730, 740));
    p.m_nCategory = 7; // a one-part category: values 2 to 4 stay stored
    const int values[kPictValues] = {3, 60000, 0, 17};
    std::copy(std::begin(values), std::end(values), p.m_nValues);
    const Bytes b = Store(&p);
    // The record: word 0, category, four values, double word 0.
    ASSERT_EQ(b.size(), kRecordAt + 2 + 2 + 8 + 4);
    const BYTE* r = b.data() + kRecordAt;
    EXPECT_EQ(r[0] | r[1] << 8, 0);
    EXPECT_EQ(r[2] | r[3] << 8, 7);
    EXPECT_EQ(r[6] | r[7] << 8, 60000);
    EXPECT_EQ(r[12] | r[13] << 8 | r[14] << 16 | r[15] << 24, 0);
    auto back = Load(b);
    auto* q = dynamic_cast<CPictObj*>(back.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_nCategory, 7);
    EXPECT_EQ(std::vector<int>(q->m_nValues, q->m_nValues + 4),
              std::vector<int>(values, values + 4));
    EXPECT_EQ(q->m_position, p.m_position);
    EXPECT_EQ(Store(q), b);
}

TEST_F(PictObjTest, CraftedRecordsNeverIndexOutsideTheTables) {
    // Categories and values a file may hold: kept as read, drawn as nothing
    // (or as the library's nothing) and written back unchanged.
    const struct {
        WORD first, category, values[4];
        DWORD tail;
        bool draws;
    } cases[] = {
        {0, 14, {1, 1, 1, 1}, 0, false},           // one past the table
        {0, 0xFFFF, {1, 1, 1, 1}, 0, false},       // far past it
        {7, 5, {0xFFFF, 1, 1, 1}, 99, false},      // a variant the library has not
        {0, 0, {0, 0, 0, 0}, 0, false},            // every part left out
        {0, 4, {52, 78, 9, 9}, 0, true},           // the last variants of both parts
        {0, 13, {48, 0xFFFF, 0xFFFF, 0}, 0, true}, // unused values out of range
    };
    CPictObj model(CRect(0, 0, 110, 110));
    Bytes head = Store(&model);
    head.resize(kRecordAt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        Bytes b = head;
        auto w16 = [&](WORD v) {
            b.push_back(BYTE(v));
            b.push_back(BYTE(v >> 8));
        };
        w16(c.first), w16(c.category);
        for (WORD v : c.values)
            w16(v);
        w16(WORD(c.tail)), w16(WORD(c.tail >> 16));
        auto obj = Load(b);
        auto* p = dynamic_cast<CPictObj*>(obj.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCategory, c.category);
        EXPECT_EQ(p->GetCategoryEntry() != nullptr, c.category < kPictCategories);
        EXPECT_EQ(p->GetPartEntry(2), nullptr);
        EXPECT_EQ(p->GetPartEntry(-1), nullptr);
        const QImage img = DrawOnBand(*p, 110, 110);
        EXPECT_EQ(Dark(img, QRect(0, 0, 110, 110)) > 0, c.draws);
        // The first word and the last double word are written as 0.
        Bytes again = Store(p);
        Bytes expected = b;
        expected[kRecordAt] = expected[kRecordAt + 1] = 0;
        std::fill(expected.end() - 4, expected.end(), 0);
        EXPECT_EQ(again, expected);
    }
    // A record cut short is refused.
    Bytes cut = head;
    cut.insert(cut.end(), {0, 0, 3, 0});
    EXPECT_THROW(Load(cut), CArchiveException);
}

TEST_F(PictObjTest, DefaultsFromTheProfileAreChecked) {
    const struct {
        int category;
        int expected;
    } cases[] = {{5, 5}, {13, 13}, {14, 0}, {-1, 0}, {1 << 30, 0}};
    for (const auto& c : cases) {
        m_profile.WriteInt("Objects\\MakePicture", "Category", c.category);
        m_profile.WriteInt("Objects\\MakePicture", "Value2", 77);
        CPictPanel panel;
        panel.LoadSettings();
        EXPECT_EQ(panel.m_nCategory, c.expected) << c.category;
        EXPECT_EQ(panel.m_nValues[0], 1); // the default
        EXPECT_EQ(panel.m_nValues[1], 77);
    }
    // The panel's record: category, four values, a double word 0; the
    // category read back is checked as well.
    CPictPanel panel;
    panel.m_nCategory = 3;
    panel.m_nValues[3] = 9;
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        panel.Serialize(ar);
    }
    EXPECT_EQ(f.GetLength(), 14u);
    f.SeekToBegin();
    CPictPanel read;
    {
        CArchive ar(&f, CArchive::load);
        read.Serialize(ar);
    }
    EXPECT_EQ(read.m_nCategory, 3);
    EXPECT_EQ(read.m_nValues[3], 9);
    BYTE bad[14] = {40, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    CMemFile g(bad, sizeof bad);
    {
        CArchive ar(&g, CArchive::load);
        read.Serialize(ar);
    }
    EXPECT_EQ(read.m_nCategory, 0);
    // New pictures take the defaults; saving them back writes the five keys.
    m_profile.WriteInt("Objects\\MakePicture", "Category", 9);
    static_cast<CPictPanel*>(CPictObj().GetPanel())->LoadSettings();
    CPictObj fresh(CRect(0, 0, 10, 10));
    EXPECT_EQ(fresh.m_nCategory, 9);
    fresh.m_nValues[2] = 4;
    fresh.SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
    fresh.GetPanel()->SaveSettings();
    EXPECT_EQ(m_profile.GetInt("Objects\\MakePicture", "Value3", 0), 4);
}

TEST_F(PictObjTest, SquareQueryPartRectsAndAttributeGroups) {
    CPictObj p(CRect(0, 0, 1440, 720));
    RECT square{};
    EXPECT_TRUE(p.Query(ZV_QUERY_NATURAL_RECT, 0, &square));
    EXPECT_EQ(CRect(square), CRect(360, 0, 1080, 720));
    EXPECT_TRUE(p.Query(17, 0, nullptr));
    EXPECT_EQ(p.GetAttrMask(ZV_ATTR_ALL), DWORD(41));
    p.m_nCategory = 3;
    RECT r{};
    ASSERT_TRUE(p.GetPartRect(1, &r, nullptr));
    // Area (10, 24, 28, 55) of the 55-unit square, per axis onto 1440 x 720.
    EXPECT_EQ(CRect(r),
              CRect(MulDiv(10, 1440, 55), MulDiv(24, 720, 55), MulDiv(28, 1440, 55), 720));
    p.m_nCategory = 8;
    EXPECT_FALSE(p.GetPartRect(1, &r, nullptr)); // one part only
    // Clone copies category and values.
    p.m_nValues[0] = 12;
    std::unique_ptr<CZvObj> copy(p.Clone());
    auto* c = dynamic_cast<CPictObj*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nCategory, 8);
    EXPECT_EQ(c->m_nValues[0], 12);
}

TEST_F(PictObjTest, OlderFormatRecord) {
    Bytes b(24, 0);
    b[0] = 0;
    b[8] = 0, b[10] = 0, b[12] = 100, b[14] = 50; // edges in dots
    const Bytes record = {9, 9, 4, 0, 7, 0, 0, 0, 3, 0, 200, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    b.insert(b.end(), record.begin(), record.end());
    LegacyLayoutRecord layout;
    layout.resolution = 360;
    CMemFile f(b.data(), UINT(b.size()));
    CPictObj p;
    EXPECT_EQ(p.ImportOld(&f, 1, &layout), 44u);
    EXPECT_EQ(p.m_nCategory, 4);
    EXPECT_EQ(std::vector<int>(p.m_nValues, p.m_nValues + 4), (std::vector<int>{7, 0, 3, 200}));
    Bytes shortRecord(b.begin(), b.end() - 1);
    CMemFile g(shortRecord.data(), UINT(shortRecord.size()));
    EXPECT_EQ(CPictObj().ImportOld(&g, 1, &layout), 0u);
}

TEST_F(PictObjTest, DrawingPartsInTheFillColour) {
    // Category 4 (sky and ground): the first part fills the upper area, the
    // second the lower one; a value of 0 leaves a part out.
    CPictObj p(CRect(0, 0, 220, 220));
    p.m_nCategory = 4;
    p.m_nValues[0] = 1, p.m_nValues[1] = 1;
    const QRect upper(0, 0, 220, 88), lower(0, 140, 220, 80);
    QImage both = DrawOnBand(p, 220, 220);
    EXPECT_GT(Dark(both, upper), 200);
    EXPECT_GT(Dark(both, lower), 200);
    p.m_nValues[0] = 0;
    QImage second = DrawOnBand(p, 220, 220);
    EXPECT_EQ(Dark(second, upper), 0);
    EXPECT_EQ(Dark(second, lower), Dark(both, lower));
    p.m_nValues[1] = 0;
    EXPECT_EQ(Dark(DrawOnBand(p, 220, 220), QRect(0, 0, 220, 220)), 0);
    // Every category draws its first variants inside the rectangle shrunk by one.
    for (int c = 0; c < kPictCategories; ++c) {
        CPictObj q(CRect(0, 0, 100, 100));
        q.m_nCategory = c;
        std::fill(std::begin(q.m_nValues), std::end(q.m_nValues), 1);
        QImage img(110, 110, QImage::Format_Mono);
        img = DrawOnBand(q, 110, 110);
        EXPECT_GT(Dark(img, QRect(1, 1, 98, 98)), 100) << c;
        EXPECT_EQ(Dark(img, QRect(0, 100, 110, 10)) + Dark(img, QRect(100, 0, 10, 100)), 0) << c;
    }
}

// The seeds of the record's fuzz corpus are records this program writes.
TEST_F(PictObjTest, FuzzCorpusSeedsAreCurrentRecords) {
    const std::string dir = std::string(ZV_TEST_SUPPORT_DIR) + "/../../fuzz/corpus/pict_record/";
    for (int c : {0, 4, 8, 13}) {
        CPictObj p(CRect(0, 0, 720, 720));
        p.m_nCategory = c;
        std::fill(std::begin(p.m_nValues), std::end(p.m_nValues), 2);
        const Bytes b = Store(&p);
        const std::string path = dir + "category" + std::to_string(c) + ".bin";
        if (std::getenv("ZV_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), b)
            << path;
    }
}

} // namespace
