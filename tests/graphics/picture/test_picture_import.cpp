// The picture import library and the importer: the compressed form, decoding of
// every file kind against independent decodes, file types and failure reports.
#include "picture_test_util.h"

#include "graphics/picture/image_import.h"
#include "graphics/picture/zvpicload.h"
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>

#include "platform/framework/resources.h"
#include "platform/framework/wnd.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <fstream>
#include <random>
#include <sys/resource.h>

using namespace pictest;

namespace {

// Fixture for the tests below. SetUp fetches the library's function table into lib and installs a
// sink that records each importer message as an id with its modal flag, so a test can compare the
// exact list of reports. Compress and Expand wrap the library calls: they copy the returned block
// into a vector and hand it back through lib->release.
class PictureImport : public testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(ZV_BIN_DIR);
        lib = GetPictureLibrary();
        ASSERT_NE(lib, nullptr);
        messages.clear();
        // The sink captures this, so TearDown has to remove it; left installed, a later import
        // would write into a destroyed fixture.
        CImageImporter::SetMessageSink([this](UINT id, bool modal) {
            messages.push_back({id, modal});
        });
    }
    void TearDown() override { CImageImporter::SetMessageSink(nullptr); }

    // Copies the packed block and then releases it with the library's own function, since the
    // library allocated it. The check on compress does not stop the test.
    std::vector<BYTE> Compress(const std::vector<BYTE>& in) {
        void* out = nullptr;
        unsigned n = 0;
        EXPECT_TRUE(lib->compress(in.data(), unsigned(in.size()), &out, &n));
        std::vector<BYTE> v(static_cast<BYTE*>(out), static_cast<BYTE*>(out) + n);
        lib->release(out);
        return v;
    }
    // Returns false and leaves result untouched when the library refuses the data; the block is
    // copied and released only after success.
    bool Expand(const std::vector<BYTE>& in, std::vector<BYTE>& result) {
        void* out = nullptr;
        unsigned n = 0;
        if (!lib->expand(in.data(), unsigned(in.size()), &out, &n))
            return false;
        result.assign(static_cast<BYTE*>(out), static_cast<BYTE*>(out) + n);
        lib->release(out);
        return true;
    }

    const PictureLibrary* lib = nullptr;
    std::vector<std::pair<UINT, bool>> messages;
};

// Whatever the writer produced expands back exactly: empty data, tiny data, pictures,
// and data that deflate cannot shrink.
TEST_F(PictureImport, CompressedFormExpandsBackExactly) {
    // Both outputs start with values that are wrong for empty input, so the checks prove that
    // compress writes null and 0 itself instead of leaving them alone.
    void* out = reinterpret_cast<void*>(1);
    unsigned n = 99;
    EXPECT_TRUE(lib->compress(nullptr, 0, &out, &n));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0u);

    // The fixed seed gives the same noise in each run, so a failure can be repeated. Random bytes
    // have no repetition for deflate to use, which exercises output that is no smaller than its
    // input.
    std::mt19937 rng(3);
    std::vector<BYTE> noise(70000);
    for (BYTE& b : noise)
        b = BYTE(rng());
    // The inputs run from a single byte, through one long run of equal bytes and the noise, to two
    // real bitmap files.
    const std::vector<std::vector<BYTE>> inputs = {{42},
                                                   std::vector<BYTE>(100000, 7),
                                                   noise,
                                                   ReadBytes(Fixture("d24.bmp")),
                                                   ReadBytes(Fixture("rle8.bmp"))};
    for (const auto& in : inputs) {
        const std::vector<BYTE> packed = Compress(in);
        // The header takes 16 bytes: the eight-character mark checked next, then four bytes of
        // length from offset 8 and four of checksum from offset 12, the offsets the damage test
        // changes.
        ASSERT_GE(packed.size(), 16u);
        EXPECT_EQ(std::string(packed.begin(), packed.begin() + 8), "ZLCWSF01");
        std::vector<BYTE> back;
        ASSERT_TRUE(Expand(packed, back));
        EXPECT_EQ(back, in);
    }
}

// A damaged or lying compressed form is refused before anything large is allocated.
TEST_F(PictureImport, DamagedCompressedFormsAreRefused) {
    const std::vector<BYTE> in = ReadBytes(Fixture("d8.bmp"));
    const std::vector<BYTE> good = Compress(in);
    // Makes a fresh copy of the valid form and applies one change to it, so each case built this
    // way differs from good data in a single respect.
    auto with = [&](auto change) {
        std::vector<BYTE> v = good;
        change(v);
        return v;
    };
    // The offsets follow the header: byte 7 ends the mark, byte 8 is the low byte of the
    // little-endian length and byte 11 its high byte, so 0x40 there claims at least 0x40000000
    // bytes. Byte 12 belongs to the checksum, and byte 40 lies past the 16-byte header, inside the
    // compressed stream.
    const std::vector<std::pair<const char*, std::vector<BYTE>>> cases = {
        {"truncated", std::vector<BYTE>(good.begin(), good.end() - 3)},
        {"header only", std::vector<BYTE>(good.begin(), good.begin() + 16)},
        {"wrong magic", with([](auto& v) { v[7] = '2'; })},
        {"length a byte short", with([&](auto& v) { v[8] = BYTE(in.size() - 1); })},
        {"length of 1 GiB", with([](auto& v) { v[11] = 0x40; })},
        {"crc off", with([](auto& v) { v[12] ^= 1; })},
        {"stream bit flipped", with([](auto& v) { v[40] ^= 0x10; })},
        {"trailing bytes", with([](auto& v) { v.push_back(0); })},
    };
    for (const auto& [what, data] : cases) {
        std::vector<BYTE> out;
        EXPECT_FALSE(Expand(data, out)) << what;
    }
}

TEST_F(PictureImport, FileTypesByLastExtension) {
    // Case is ignored and the text after the last dot decides, so archive.tar.bmp is type 0, while
    // the dot in dir.jpg/file belongs to the folder and gives -1. Spellings are separate entries:
    // jpg is 4 but jpeg is 8, and tif is 1 while tiff is unknown.
    const std::pair<const char*, int> cases[] = {
        {"a.bmp", 0},         {"a.TIF", 1},      {"a.ico", 2},           {"a.gif", 3},
        {"photo.jpg", 4},     {"x.dib", 5},      {"x.wmf", 6},           {"x.EMF", 7},
        {"PHOTO.JPEG", 8},    {"photo.jpeg", 8}, {"archive.tar.bmp", 0}, {"noext", -1},
        {"dir.jpg/file", -1}, {"a.png", 9},      {"a.tiff", -1},
    };
    for (auto [name, type] : cases)
        EXPECT_EQ(GetImageFileType(name), type) << name;
}

// Every kind the library reads gives the pixels an independent decoder gives.
TEST_F(PictureImport, FilesDecodeLikeTheReferenceDecoder) {
    // The tolerance is passed on to CountDiff. PNG and the two bitmaps must match exactly; JPEG,
    // TIFF and icon are allowed a difference of 1.
    struct Case {
        const char* file;
        const char* ref;
        int tolerance;
    } cases[] = {
        {"imp.jpg", "imp_ref_jpg.png", 1}, {"imp_grey.jpg", "imp_ref_grey_jpg.png", 1},
        {"imp.png", "imp_ref_png.png", 0}, {"imp.tif", "imp_ref_tif.png", 1},
        {"imp.ico", "imp_ref_ico.png", 1}, {"d4.bmp", "ref_d4.png", 0},
        {"rle8.bmp", "ref_rle8.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        CImageImporter importer(path.c_str(), TRUE);
        Block pic(importer.Import());
        ASSERT_TRUE(pic);
        // 40 is the size of a plain BITMAPINFOHEADER, so whatever the source format, the
        // importer's result starts with that header and not a longer variant.
        EXPECT_EQ(DibGetInfoHeader(pic.get())->biSize, 40u);
        const QImage ref(QString::fromStdString(Fixture(c.ref)));
        EXPECT_EQ(CountDiff(Decode(pic.get()), ref, c.tolerance), 0);
    }
    // The importers above ran with messages on, so an empty list shows that none of the successful
    // imports reported anything.
    EXPECT_TRUE(messages.empty());
    // The JPEG's density arrives as pixels per metre.
    const std::string jpg = Fixture("imp.jpg");
    CImageImporter importer(jpg.c_str(), TRUE);
    Block pic(importer.Import());
    ASSERT_TRUE(pic);
    EXPECT_EQ(DibGetInfoHeader(pic.get())->biXPelsPerMeter, 11800); // 118 dots per cm
}

// Files that claim more picture than their data can hold, or more than a picture may
// have, are refused before anything is made for them; a decode that fails halfway
// keeps nothing (the sanitizer pass checks for leaks). Each of these once cost seconds
// and most of a gigabyte, or left up to a gigabyte behind per attempt.
TEST_F(PictureImport, PicturesClaimingMoreThanTheirDataAreRefusedAtOnce) {
    QTemporaryDir dir;
    // The stream is a temporary that is closed at the end of its statement, so the file is
    // complete on disk before its path is returned and imported.
    auto write = [&](const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    auto hostile = [](const char* name) {
        return ReadBytes(std::string(ZV_TEST_DATA_DIR "/hostile/") + name);
    };
    // The cut JPEG claiming 8000 x 8000: within the pixel bound, far beyond its data.
    std::vector<BYTE> jpeg8000 = hostile("jpeg_16000_scan_cut.jpg");
    // These checks pin the layout that the patch below relies on. FF C0 is the baseline frame
    // marker; two length bytes and one precision byte follow it, which puts the height at 163 and
    // the width at 165. If the data file changes, the test stops here instead of overwriting
    // unrelated bytes.
    ASSERT_GT(jpeg8000.size(), 170u);
    ASSERT_EQ(jpeg8000[158], 0xFF);
    ASSERT_EQ(jpeg8000[159], 0xC0);
    for (int at : {163, 165}) { // height, width (big-endian)
        // 0x1F40 is 31 * 256 + 64 = 8000.
        jpeg8000[size_t(at)] = 0x1F;
        jpeg8000[size_t(at) + 1] = 0x40;
    }
    // A good JPEG cut in the middle of its scan: no longer a picture with a grey end.
    std::vector<BYTE> cutScan = ReadBytes(Fixture("imp.jpg"));
    // At 900 bytes the headers are still there but the scan data breaks off.
    cutScan.resize(900);
    // The status tells the two refusals apart. 16000 x 16000 exceeds the pixel bound and gives
    // ZVPIC_NO_MEMORY. 8000 x 8000 passes it, but means a million 8 x 8 blocks, and 372 bytes hold
    // only 2976 bits, so it counts as ZVPIC_DAMAGED.
    struct Case {
        const char* name;
        const char* format;
        std::string path;
        int status;
    } cases[] = {
        {"interlaced PNG, 16000 x 16000", "PNG",
         write("a.png", hostile("png_interlaced_16000_truncated.png")), ZVPIC_NO_MEMORY},
        {"PNG, 16000 x 16000", "PNG", write("b.png", hostile("png_16000_truncated.png")),
         ZVPIC_NO_MEMORY},
        {"PNG failing in its rows", "PNG", write("c.png", hostile("png_libpng_error_min.png")),
         ZVPIC_DAMAGED},
        {"JPEG, 16000 x 16000", "JPG", write("d.jpg", hostile("jpeg_16000_scan_cut.jpg")),
         ZVPIC_NO_MEMORY},
        {"JPEG, 8000 x 8000 in 372 bytes", "JPG", write("e.jpg", jpeg8000), ZVPIC_DAMAGED},
        {"JPEG cut in its scan", "JPG", write("f.jpg", cutScan), ZVPIC_DAMAGED},
    };
    // ru_maxrss is the peak memory of the whole process and never falls, so a large block counts
    // even if the import has already freed it. On Linux it is in kilobytes, which makes the limit
    // of 64L << 10 equal to 64 MiB.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        void* pic = lib->import(c.format, c.path.c_str(), nullptr, nullptr, &status);
        EXPECT_EQ(pic, nullptr);
        // Reached only when the check above has already failed; releasing the picture keeps that
        // failure from adding a leak.
        if (pic)
            lib->release(pic);
        EXPECT_EQ(status, c.status);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L << 10) << "kilobytes";
}

TEST_F(PictureImport, FailuresAreReportedOnceWithTheirMessage) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    std::vector<BYTE> damagedJpeg = ReadBytes(Fixture("imp.jpg"));
    damagedJpeg.resize(200);
    // Eight letters that match none of the formats. The same bytes go out under several
    // extensions, so the differing messages show that the extension selects the reader.
    const std::vector<BYTE> text = {'h', 'e', 'l', 'l', 'o', '!', '!', '!'};
    // show becomes the modal flag of the expected message. The gif and the file without an
    // extension share one message, although GetImageFileType knows gif as type 3.
    struct Case {
        std::string path;
        BOOL show;
        std::vector<std::pair<UINT, bool>> expected;
    } cases[] = {
        {write("cut.jpg", damagedJpeg), TRUE, {{IDP_PICTURE_BAD_JPEG, true}}},
        {write("text.bmp", text), TRUE, {{IDP_PICTURE_BAD_BMP, true}}},
        {write("text.tif", text), TRUE, {{IDP_PICTURE_BAD_TIFF, true}}},
        {write("text.ico", text), TRUE, {{IDP_PICTURE_BAD_ICON, true}}},
        {dir.filePath("missing.bmp").toStdString(), TRUE, {{IDP_PICTURE_READ_FAILED, true}}},
        {write("plain.wmf", text), TRUE, {{IDP_PICTURE_NOT_WMF, true}}},
        {write("plain.emf", text), TRUE, {{IDP_PICTURE_NOT_EMF, true}}},
        {write("picture.gif", text), TRUE, {{IDP_PICTURE_KIND_UNUSABLE, true}}},
        {write("noext", text), TRUE, {{IDP_PICTURE_KIND_UNUSABLE, true}}},
        // Without messages: nothing modal, and an unknown kind only leaves a log line.
        {write("cut2.jpg", damagedJpeg), FALSE, {{IDP_PICTURE_BAD_JPEG, false}}},
        {write("clip.gif", text), FALSE, {{IDP_PICTURE_KIND_UNUSABLE, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        messages.clear();
        CImageImporter importer(c.path.c_str(), c.show);
        EXPECT_EQ(importer.Import(), nullptr);
        // Comparing the whole list catches a missing message, a wrong one and a second report of
        // the same failure alike.
        EXPECT_EQ(messages, c.expected);
    }
}

} // namespace

namespace {

// The progress window from the resource library's template: text lines, a bar that
// follows the work, centred over its owner; a JPEG import shows it and takes it away.
TEST_F(PictureImport, ProgressWindow) {
    // QApplication keeps references to argc and argv, so these must live as long as it does; hence
    // static. An application that already exists is reused, as Qt allows only one.
    static int argc = 1;
    static char name[] = "test_picture_import";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    // This lib is the resource library holding the dialog template and hides the fixture's picture
    // library for the rest of the test.
    std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load("zvuitext");
    if (!lib)
        GTEST_SKIP() << "zvuitext.rcc not found beside the tests";
    // Only a plain pointer is registered, so it is cleared at the end of the test, before the
    // unique_ptr destroys the library.
    AfxSetResourceHandle(lib.get());
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    CWnd ownerWnd;
    // Attaches the window object to a widget that lives on the stack. The pair is separated again
    // by UnsubclassWindow before either is destroyed.
    ownerWnd.SubclassWidget(&owner);
    {
        CProgressDlg dlg(&ownerWnd);
        ASSERT_TRUE(dlg.CreateModeless());
        dlg.SetText("Loading", "photo.jpg");
        dlg.SetPos(40);
        auto* bar = qobject_cast<QProgressBar*>(dlg.GetDlgItemWidget(IDC_ZV_PROGRESS_BAR));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), 40);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_ZV_PROGRESS_LINE2), CString("photo.jpg"));
        const QPoint centre = dlg.GetWidget()->frameGeometry().center();
        // Centres are rounded to whole pixels, hence the margin of 2.
        EXPECT_NEAR(centre.x(), owner.frameGeometry().center().x(), 2);
        EXPECT_NEAR(centre.y(), owner.frameGeometry().center().y(), 2);
        dlg.DestroyWindow();
    }
    const int before = QApplication::topLevelWidgets().size();
    const std::string jpg = Fixture("imp.jpg");
    CImageImporter importer(jpg.c_str(), TRUE);
    Block pic(importer.Import());
    EXPECT_TRUE(pic);
    // No event loop runs here, so widgets released with deleteLater would still be counted. This
    // delivers their deletion at once. An earlier window may go in the same pass, which is why
    // fewer windows than before are accepted too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(QApplication::topLevelWidgets().size(), before);
    ownerWnd.UnsubclassWindow();
    AfxSetResourceHandle(nullptr);
}

} // namespace
