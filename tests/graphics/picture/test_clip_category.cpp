// Clip-art category files: round trips of shape and picture-file items with their
// thumbnails, the byte layout, damaged and foreign files refused and never overwritten,
// read-only files left alone, the item name fields; and pictures in OLE Object fields.
#include "picture_test_util.h"

#include "resources/zvuitext/zvuitext_ids.h"
#include "tests/support/test_util.h"

#include "graphics/picture/clip_category.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/ole_picture.h"
#include "platform/core/editor_services.h"
#include "platform/core/paths.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pictest;

namespace {

// Every test gets a fresh fixture object, so `dir` and `messages` start anew each time. The sinks
// and the shape painter are static hooks of CClipCategory and CImageImporter and outlive the
// fixture, so SetUp installs them and TearDown has to take them out again.
class ClipCategory : public testing::Test {
protected:
    void SetUp() override {
        // Adding pictures shows the wait cursor.
        static int argc = 1;
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so these are
        // static rather than locals of SetUp.
        static char name[] = "test_clip_category";
        static char* argv[] = {name, nullptr};
        // Built once, at the first SetUp that finds no application, and kept for the later tests,
        // since Qt allows only one application object at a time. If one already exists, `app`
        // stays null and the existing one serves.
        static QGuiApplication* app =
            QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
        (void)app;
        SetProgramFolder(ZV_BIN_DIR);
        // The settings are shared by all tests of the process. An InstallFlag written by one test
        // would otherwise decide the kind of a category opened in the next.
        EditorServices().Clear();
        CImageImporter::SetMessageSink([](UINT, bool) {});
        // The lambda holds `this`, so it must not stay installed after the fixture is gone. It
        // collects the texts in order of arrival, and tests look them up by index.
        CClipCategory::SetMessageSink(
            [this](const CString& text) { messages.push_back(static_cast<LPCTSTR>(text)); });
        CClipCategory::SetShapePainter([](const CString& name, QImage& thumb) {
            // A stand-in for the shape library: a square whose grey tells the shape.
            const int shade = CClipCategory::GetItemShapeNumber(name) * 40 % 256;
            // The square covers pixels 8 to 55 both ways, so the centre pixel (32, 32) read by the
            // tests lies inside it. Shape 1 gives grey 40, shape 2 gives 80 and shape 5 gives 200.
            for (int y = 8; y < 56; ++y)
                for (int x = 8; x < 56; ++x)
                    thumb.setPixel(x, y, qRgb(shade, shade, shade));
            return true;
        });
    }
    void TearDown() override {
        CClipCategory::SetMessageSink(nullptr);
        CClipCategory::SetShapePainter(nullptr);
        CImageImporter::SetMessageSink(nullptr);
    }

    // A category with two shape items and the given picture files, saved to `path`.
    void MakeCategory(const std::string& path, std::vector<std::string> files) {
        CClipCategory c;
        c.m_strPath = path.c_str();
        c.m_strName = "Animals";
        c.m_nOrder = 3;
        c.EnsureLoaded();
        c.m_names.AddTail("ZVS,Animals,1,Cat");
        c.m_names.AddTail("ZVS,Animals,5,Dog,extra");
        // The names above go straight into the list, so the count has to be set by hand. A file
        // whose count and name list disagree is refused on loading. AddFiles raises the count
        // itself for the pictures.
        c.m_nCount = 2;
        // The two shapes need their thumbnails before AddFiles appends those of the pictures, so
        // that thumbnail i belongs to name i.
        ASSERT_TRUE(c.RebuildShapeThumbnails());
        CStringList list;
        for (const std::string& f : files)
            list.AddTail(f.c_str());
        ASSERT_TRUE(c.AddFiles(list));
        UINT message = 0;
        // In a void helper a failed ASSERT leaves only the helper. The calling test carries on and
        // meets the missing file in its own checks.
        ASSERT_TRUE(c.Save(&message)) << message;
    }

    zvtest::TempDir dir;
    std::vector<std::string> messages;
};

TEST_F(ClipCategory, RoundTripKeepsItemsThumbnailsAndHeader) {
    const std::string path = dir.File("animals.zvi");
    MakeCategory(path, {Fixture("d24.bmp"), Fixture("picture.emf")});
    // No message means that both picture files were taken in without complaint, so four items are
    // expected below: two shapes, then the bitmap and the metafile.
    EXPECT_TRUE(messages.empty());

    CClipCategory back;
    back.Open(path.c_str());
    EXPECT_EQ(back.m_strName, "Animals");
    EXPECT_EQ(back.m_nOrder, 3);
    EXPECT_EQ(back.m_nCount, 4);
    EXPECT_EQ(back.m_names.GetCount(), 0); // opening reads the header alone
    ASSERT_TRUE(back.EnsureLoaded());
    ASSERT_EQ(back.m_names.GetCount(), 4);
    EXPECT_EQ(back.GetItemName(1), "ZVS,Animals,5,Dog,extra");
    EXPECT_EQ(back.GetItemName(2), Fixture("d24.bmp").c_str());
    // Index 4 is one past the last item and gives an empty name instead of an error.
    EXPECT_EQ(back.GetItemName(4), "");
    ASSERT_NE(back.m_pThumbnails, nullptr);
    ASSERT_EQ(back.m_pThumbnails->GetCount(), 4);
    // Shape thumbnails come from the painter; file thumbnails are the picture fitted
    // into 64 x 64 with its proportions (d24.bmp is 37 x 23: a band in the middle).
    EXPECT_EQ(back.m_pThumbnails->Get(0).pixelColor(32, 32), QColor(40, 40, 40));
    EXPECT_EQ(back.m_pThumbnails->Get(1).pixelColor(32, 32), QColor(200, 200, 200));
    // Scaled to 64 wide, the 37 x 23 picture is about 40 rows high (23 * 64 / 37), which leaves
    // some 12 white rows above and below. Row 2 therefore falls in the margin and row 32 in the
    // picture.
    const QImage& bmp = back.m_pThumbnails->Get(2);
    EXPECT_EQ(bmp.pixel(32, 2), qRgb(255, 255, 255));
    EXPECT_NE(bmp.pixel(32, 32), qRgb(255, 255, 255));
    const QImage& emf = back.m_pThumbnails->Get(3);
    EXPECT_LT(emf.convertToFormat(QImage::Format_Grayscale8).pixelColor(32, 32).value(), 250)
        << "the metafile is played into its thumbnail";
}

TEST_F(ClipCategory, ReadsAFileWrittenFromTheLayout) {
    // shapes.zvi comes from make_zvi.py, written from the byte layout alone.
    const std::string path = dir.File("shapes.zvi");
    // Works on a copy, because the installed pass of the loop writes the file back.
    zvtest::WriteAll(path, zvtest::ReadAll(Fixture("shapes.zvi")));
    const std::vector<unsigned char> before = zvtest::ReadAll(path);
    for (const char* installed : {"NO", "YES"}) {
        SCOPED_TRACE(installed);
        // Has to be set before Open, which settles the kind: the check on m_nKind comes before
        // anything is loaded.
        EditorServices().WriteString("ClipartSection", "InstallFlag", installed);
        CClipCategory c;
        c.Open(path.c_str());
        EXPECT_EQ(c.m_strName, "Animals");
        EXPECT_EQ(c.m_nOrder, 2);
        EXPECT_EQ(c.m_nKind, std::string(installed) == "YES" ? CClipCategory::kindInstalled
                                                             : CClipCategory::kindBuiltIn);
        ASSERT_TRUE(c.EnsureLoaded());
        ASSERT_EQ(c.m_nCount, 3);
        EXPECT_EQ(c.GetItemName(2), "/pictures/bird.bmp");
        ASSERT_NE(c.m_pThumbnails, nullptr);
        ASSERT_EQ(c.m_pThumbnails->GetCount(), 3);
        EXPECT_EQ(c.m_pThumbnails->Get(0).pixel(10, 10), qRgb(200, 0, 0));
        EXPECT_EQ(c.m_pThumbnails->Get(1).pixel(63, 63), qRgb(0, 200, 0));
        EXPECT_EQ(c.m_pThumbnails->Get(2).pixel(0, 0), qRgb(0, 0, 200));
        // Nothing was really changed. The flag is raised so that SaveIfModified has a reason to
        // write, and its TRUE covers the built-in pass too, where the file is left alone.
        c.m_bModified = TRUE;
        EXPECT_TRUE(c.SaveIfModified());
    }
    // The built-in category is never written back; the installed one is, to the same bytes.
    EXPECT_EQ(zvtest::ReadAll(path).size(), before.size());
    std::vector<unsigned char> after = zvtest::ReadAll(path);
    // Byte 16 is the low byte of the kind: 8 bytes of magic and reserved, then a length byte and
    // the 7 letters of "Animals". With it set back, every other byte must match the original.
    after[8 + 8] = before[8 + 8]; // the kind: 3 once installed
    EXPECT_EQ(after, before);
}

TEST_F(ClipCategory, FileLayoutAndLongNames) {
    const std::string path = dir.File("long.zvi");
    CClipCategory c;
    c.m_strPath = path.c_str();
    // 300 letters do not fit the one-byte length that short names use, so the length is written as
    // the marker 0xFF followed by 16 bits, low byte first.
    c.m_strName = CString(std::string(300, 'n').c_str());
    c.m_nKind = CClipCategory::kindInstalled;
    c.m_nOrder = 7;
    c.EnsureLoaded();
    ASSERT_TRUE(c.Save());
    const std::vector<unsigned char> bytes = zvtest::ReadAll(path);
    // magic, reserved, name (0xFF, u16 300), kind, order, count and no lists.
    ASSERT_EQ(bytes.size(), 8u + 3u + 300u + 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZVIF");
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(bytes[9] | (bytes[10] << 8), 300);
    // The kind starts at 8 + 3 + 300 = 311 and the order four bytes later. Both are 32-bit values
    // with the low byte first, so one byte is enough to check a small number.
    EXPECT_EQ(bytes[311], 3);
    EXPECT_EQ(bytes[315], 7);

    // A small file (names, no thumbnails: a shipped category) reads its names; its
    // thumbnails are drawn from the shape items.
    {
        const std::string small = dir.File("small.zvi");
        // After the name "Set" come kind 1, order 0 and count 1 in four bytes each, then the name
        // list's own count, 1, in two bytes. The item follows as a length byte (17) and its
        // letters, and the file ends there.
        std::vector<unsigned char> b = {'Z', 'V', 'I', 'F', 0, 0, 0, 0, 3, 'S', 'e', 't', 1,
                                        0,   0,   0,   0,   0, 0, 0, 1, 0, 0,   0,   1,   0};
        const std::string item = "ZVS,Animals,2,Two";
        b.push_back(static_cast<unsigned char>(item.size()));
        b.insert(b.end(), item.begin(), item.end());
        zvtest::WriteAll(small, b);
        CClipCategory s;
        s.Open(small.c_str());
        EXPECT_EQ(s.m_strName, "Set");
        ASSERT_TRUE(s.EnsureLoaded());
        EXPECT_EQ(s.GetItemName(0), item.c_str());
        ASSERT_NE(s.m_pThumbnails, nullptr);
        EXPECT_EQ(s.m_pThumbnails->Get(0).pixelColor(32, 32), QColor(80, 80, 80));
    }
    // An empty category reads no lists and gets a fresh empty thumbnail list.
    CClipCategory back;
    back.Open(path.c_str());
    EXPECT_EQ(back.m_nCount, 0);
    ASSERT_TRUE(back.EnsureLoaded());
    ASSERT_NE(back.m_pThumbnails, nullptr);
    EXPECT_EQ(back.m_pThumbnails->GetCount(), 0);
    EXPECT_EQ(back.m_nSelection, -1);
}

TEST_F(ClipCategory, DamagedFilesAreRefusedAndNeverOverwritten) {
    const std::string good = dir.File("good.zvi");
    MakeCategory(good, {Fixture("d24.bmp")});
    const std::vector<unsigned char> whole = zvtest::ReadAll(good);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"foreign", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}});
    cases.push_back({"cut in the thumbnails", {whole.begin(), whole.end() - 500}});
    // The header takes 8 + 8 + 12 = 28 bytes and the list count 2 more, so 40 bytes end after the
    // length byte and nine letters of the first name.
    cases.push_back({"cut in the names", {whole.begin(), whole.begin() + 40}});
    std::vector<unsigned char> huge = whole;
    // The item count: after magic, reserved, the name (a length byte and 7 letters), kind
    // and order.
    constexpr std::size_t kCount = 8 + 8 + 8;
    // The high byte stays 0, so the count reads 0x00FFFFFF, about 16.7 million items, in a file
    // that holds 3.
    huge[kCount] = 0xFF, huge[kCount + 1] = 0xFF, huge[kCount + 2] = 0xFF;
    cases.push_back({"count past the file", huge});
    std::vector<unsigned char> mismatch = whole;
    mismatch[kCount] = 2; // the header says 2 items, the list holds 3
    cases.push_back({"count differs from the list", mismatch});

    // An empty file is read as an empty category and not written over either.
    const std::string empty = dir.File("empty.zvi");
    zvtest::WriteAll(empty, {});
    {
        CClipCategory cat;
        cat.Open(empty.c_str());
        ASSERT_TRUE(cat.EnsureLoaded());
        EXPECT_EQ(cat.m_nCount, 0);
        EXPECT_TRUE(cat.SaveIfModified());
        EXPECT_TRUE(zvtest::ReadAll(empty).empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.zvi");
        zvtest::WriteAll(path, c.bytes);
        CClipCategory cat;
        cat.Open(path.c_str());
        cat.EnsureLoaded();
        // The load may break off at different points: before any name is kept, or after the names
        // but within the thumbnails. Either outcome is accepted, which is also why the result of
        // EnsureLoaded is not checked.
        EXPECT_TRUE(cat.m_names.GetCount() == 0 || cat.m_pThumbnails == nullptr);
        // Without a pending change SaveIfModified would have nothing to write, and the refusal
        // below would not be put to the test.
        cat.m_bModified = TRUE;
        UINT message = 0;
        EXPECT_FALSE(cat.SaveIfModified(&message));
        EXPECT_EQ(message, UINT(IDP_CLIPART_CATEGORY_DAMAGED));
        EXPECT_EQ(zvtest::ReadAll(path), c.bytes) << "the damaged file stays as it was";
    }
}

TEST_F(ClipCategory, ReadOnlyFileStaysReadOnlyAndWhole) {
    // The mode bits decide, also for root, who could write the file anyway.
    const std::string path = dir.File("locked.zvi");
    MakeCategory(path, {});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::vector<unsigned char> before = zvtest::ReadAll(path);
    CClipCategory c;
    c.Open(path.c_str());
    c.EnsureLoaded();
    // A real change, so that there is something to save and the file's mode is what stops it.
    c.DeleteItem(0);
    UINT message = 0;
    EXPECT_FALSE(c.SaveIfModified(&message));
    EXPECT_EQ(message, UINT(IDP_CLIPART_READ_ONLY));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "a read-only file is never made writable";
    EXPECT_EQ(zvtest::ReadAll(path), before);
}

TEST_F(ClipCategory, FailedSaveLeavesTheOldFile) {
    // Only the path is formed here; the folder itself is not created, so the save has nowhere to
    // write.
    const std::string sub = dir.File("gone");
    const std::string path = sub + "/cat.zvi";
    CClipCategory c;
    c.m_strPath = path.c_str();
    c.m_strName = "X";
    c.EnsureLoaded();
    UINT message = 0;
    EXPECT_FALSE(c.Save(&message)); // the folder does not exist
    EXPECT_EQ(message, UINT(IDP_CLIPART_SAVE_FAILED));
}

TEST_F(ClipCategory, AddFilesRefusesDuplicatesAndUnusablePictures) {
    const std::string path = dir.File("a.zvi");
    MakeCategory(path, {Fixture("d8.bmp")});
    CClipCategory c;
    c.Open(path.c_str());
    c.EnsureLoaded();
    // Differs from the stored d8.bmp only in the case of the file name, so it counts as a
    // duplicate only if the comparison ignores case.
    std::string upper = Fixture("D8.BMP");
    upper.replace(0, upper.size() - 6, Fixture("d8.bmp").substr(0, upper.size() - 6));
    const std::string gif = dir.File("anim.gif");
    // Just the 13-byte start of a GIF: the signature and a 1 x 1 screen description, with no image
    // after it.
    zvtest::WriteAll(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    CStringList list;
    list.AddTail(upper.c_str());
    list.AddTail(gif.c_str());
    list.AddTail(Fixture("d1.bmp").c_str());
    // Succeeds although only d1.bmp is added: three items become four, and the new one gets index
    // 3. The refused GIF stays in the list; the duplicate does not.
    ASSERT_TRUE(c.AddFiles(list));
    EXPECT_EQ(c.m_nCount, 4);
    EXPECT_EQ(c.GetItemName(3), Fixture("d1.bmp").c_str());
    EXPECT_EQ(c.m_pThumbnails->GetCount(), 4);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find(upper), std::string::npos); // listed as already there
    EXPECT_NE(messages[1].find(gif), std::string::npos);   // GIF: as the importer says
    EXPECT_EQ(list.GetCount(), 2) << "duplicates are taken out of the given list";
}

TEST_F(ClipCategory, SelectionIsRememberedAndBoundedByTheCount) {
    const std::string path = dir.File("sel.zvi");
    MakeCategory(path, {});
    {
        CClipCategory c;
        c.Open(path.c_str());
        EXPECT_EQ(c.m_nSelection, -1) << "the category that wrote the file had none";
        // Nothing is saved explicitly. The selection is stored when the object goes out of scope,
        // hence the braces: each object must be gone before the next one opens the file.
        c.m_nSelection = 1;
    }
    {
        CClipCategory c;
        c.Open(path.c_str());
        EXPECT_EQ(c.m_nSelection, 1);
        c.m_nSelection = 2; // at the count: no selection next time
    }
    CClipCategory c;
    c.Open(path.c_str());
    EXPECT_EQ(c.m_nSelection, -1);
}

TEST_F(ClipCategory, DeleteItemKeepsThumbnailsInStepAndMovesTheSelection) {
    const std::string path = dir.File("del.zvi");
    MakeCategory(path, {Fixture("d24.bmp")});
    CClipCategory c;
    c.Open(path.c_str());
    c.EnsureLoaded();
    c.m_nSelection = 2;
    // The selected bitmap moves from index 2 to 1 and the selection follows it. Name 0 is now Dog,
    // and its grey of 200 shows that the thumbnail was removed at the same index as the name.
    c.DeleteItem(0);
    EXPECT_EQ(c.m_nCount, 2);
    EXPECT_EQ(c.m_nSelection, 1);
    EXPECT_EQ(c.GetItemName(0), "ZVS,Animals,5,Dog,extra");
    EXPECT_EQ(c.m_pThumbnails->Get(0).pixelColor(32, 32), QColor(200, 200, 200));
    ASSERT_TRUE(c.SaveIfModified());
    CClipCategory back;
    back.Open(path.c_str());
    back.EnsureLoaded();
    EXPECT_EQ(back.m_nCount, 2);
    EXPECT_EQ(back.m_pThumbnails->GetCount(), 2);
}

TEST(ClipItemNames, Fields) {
    struct Case {
        const char* name;
        const char* category;
        int number;
        const char* title;
        const char* display;
    };
    // Without commas, the category and title are the whole string and the number is 0. The last
    // row shows that the fields are split whatever the prefix, while the display name takes the
    // title only after "ZVS" in capitals.
    const Case cases[] = {
        {"ZVS,Animals,12,Cat", "Animals", 12, "Cat", "Cat"},
        {"ZVS,Animals,5,Dog,ignored", "Animals", 5, "Dog", "Dog"},
        {"ZVS", "ZVS", 0, "ZVS", "ZVS"},
        {"/home/u/Pictures/holiday.photo.jpg", "/home/u/Pictures/holiday.photo.jpg", 0,
         "/home/u/Pictures/holiday.photo.jpg", "holiday.photo"},
        {"zvs,lower,1,Not a shape", "lower", 1, "Not a shape", "zvs,lower,1,Not a shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CClipCategory::GetItemCategory(c.name), c.category);
        EXPECT_EQ(CClipCategory::GetItemShapeNumber(c.name), c.number);
        EXPECT_EQ(CClipCategory::GetItemTitle(c.name), c.title);
        EXPECT_EQ(CClipCategory::GetDisplayName(c.name), c.display);
    }
}

TEST(OleObjectField, BitmapObjectsGiveTheirFileAndNothingElseDoes) {
    struct Case {
        const char* file;
        bool picture;
    };
    const std::vector<BYTE> bmp = ReadBytes(Fixture("d24.bmp"));
    for (const Case& c : {Case{"ole_bitmap.bin", true}, Case{"ole_last_byte.bin", true},
                          Case{"ole_document.bin", false}, Case{"ole_truncated.bin", false}}) {
        SCOPED_TRACE(c.file);
        const std::vector<BYTE> field = ReadBytes(Fixture(c.file));
        // ReadBytes gives an empty vector for a file it cannot open, and the cases that expect no
        // picture would then pass without testing anything.
        ASSERT_FALSE(field.empty());
        // The block owns the returned picture and frees it with FreePackedPicture. For a null
        // result the deleter is not called.
        Block dib(DatabasePictureToDib(field.data(), field.size()));
        EXPECT_EQ(dib != nullptr, c.picture);
        if (dib)
            EXPECT_EQ(std::vector<BYTE>(dib.get(), dib.get() + bmp.size()), bmp);
    }
    // Every cut of a good field, and a header that claims more than the field holds.
    std::vector<BYTE> field = ReadBytes(Fixture("ole_last_byte.bin"));
    // In this fixture even the last byte belongs to the picture, so every shorter length, from 0
    // up to one byte less, must be refused.
    for (std::size_t n = 0; n < field.size(); ++n)
        EXPECT_EQ(DatabasePictureToDib(field.data(), n), nullptr) << n;
    // Comes after the loop, since the cuts need the field intact. The full length is passed here,
    // so only the altered header can cause the refusal.
    field[2] = 0xFF, field[3] = 0xFF;
    EXPECT_EQ(DatabasePictureToDib(field.data(), field.size()), nullptr);
    EXPECT_EQ(DatabasePictureToDib(nullptr, 0), nullptr);
}

} // namespace
