/*
 * Checks the picture and tape text code at two levels. The first tests call its helpers directly:
 * the width table's bytes, text building, placement arithmetic and transparent drawing into a
 * small QImage. The ZvpcnLibrary fixture then loads the shared object with dlopen and works only
 * through its entry InfDllProc, against labels that carry their control id in a ctrlId property.
 * The ids are handed over first; draw and erase codes then leave their result in a label's pixmap,
 * which the fixture reads back. The last test reads the strings and bitmaps of the resource file
 * on their own.
 */
#include "monitor/model_info.h"
#include "monitor/zvpcn/zvpcn.h"
#include "platform/framework/resources.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "resources/zvpcu/zvpcu_ids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstring>
#include <dlfcn.h>
#include <memory>

using namespace zv::monitor;

namespace {

// The first call creates the application and later calls return the same one, so each test that
// needs Qt can simply call this. argc and argv are static because QApplication keeps references to
// them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_zvpcn";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's devices and fonts outlive any exit-time order.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Compares raw memory, so a change of member order, padding or text size fails here. A row is 202
// bytes: a 16-bit code, 100 bytes of millimetre text and 100 bytes of inch text, each padded with
// zeros.
TEST(ZvpcnTables, WidthTableBytes) {
    struct Row {
        std::int16_t code;
        const char* mm;
        const char* inch;
    };
    const Row rows[] = {{6, "6 mm", "1/4 \""},   {9, "9 mm", "3/8 \""}, {12, "12 mm", "1/2 \""},
                        {18, "18 mm", "3/4 \""}, {24, "24 mm", "1 \""}, {-1, "", ""}};
    ASSERT_EQ(sizeof kTapeWidthNames, 6 * 202u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(kTapeWidthNames);
    for (int i = 0; i < 6; ++i) {
        unsigned char expected[202] = {};
        // Low byte first: 24 gives 18 00, and the closing row's -1 gives FF FF.
        expected[0] = std::uint8_t(rows[i].code & 0xFF);
        expected[1] = std::uint8_t((rows[i].code >> 8) & 0xFF);
        std::memcpy(expected + 2, rows[i].mm, std::strlen(rows[i].mm));
        std::memcpy(expected + 102, rows[i].inch, std::strlen(rows[i].inch));
        EXPECT_EQ(std::memcmp(bytes + 202 * i, expected, 202), 0) << "row " << i;
    }
}

// The low word of b picks the width row, the high word of d the unit (0 millimetres, 1 inches),
// and the high word of c the kind text. A blank follows the width; the kind and a second blank are
// added only when the low word of c is 0. That is why an empty kind still leaves two blanks after
// "6 mm".
TEST(ZvpcnTables, TapeText) {
    // Takes the place of the string table: 101 has a text, and other ids, such as 104 below, give
    // an empty one.
    auto kinds = [](unsigned id) { return id == 101 ? std::string("Laminated") : std::string(); };
    struct Case {
        std::intptr_t b, c, d;
        const char* text;
    };
    const Case cases[] = {
        {12, 101 << 16, 0, "12 mm Laminated "},
        {12, 101 << 16, 0xFFFF, "12 mm Laminated "},
        {12, 101 << 16, 0x10000, "1/2 \" Laminated "},
        {3 << 16 | 24, 101 << 16, 1 << 16 | 5, "1 \" Laminated "}, // b's high word is not the width
        {7, 101 << 16, 0, " Laminated "},                          // no row: starts with the blank
        {12, 101 << 16 | 1, 0, "12 mm "},                          // no kind text
        {6, 104 << 16, 0, "6 mm  "},                               // a kind without text
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildTapeText(c.b, c.c, c.d, kinds), c.text) << c.b << " " << c.c;
}

// Centring halves the spare room on both axes: (132 - 64) / 2 = 34 and (70 - 48) / 2 = 11. Right
// alignment puts all the spare width on the left, 22 - 16 = 6, but still centres vertically.
TEST(ZvpcnTables, PicturePlacement) {
    EXPECT_EQ(CentredPosition(CSize(132, 70), CSize(64, 48)), CPoint(34, 11));
    // A picture larger than its control gets a negative position; -3 / 2 is cut towards zero and
    // gives -1.
    EXPECT_EQ(CentredPosition(CSize(10, 10), CSize(13, 13)), CPoint(-1, -1));
    EXPECT_EQ(RightAlignedPosition(CSize(22, 24), CSize(16, 12)), CPoint(6, 6));
    EXPECT_EQ(RightAlignedPosition(CSize(22, 16), CSize(16, 13)), CPoint(6, 1));
}

// A 6 x 4 blue destination; the source goes to (1, 1).
QImage Destination() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    return image;
}

// Draws the source at (1, 1) through a memory context compatible with the target's. It returns
// void because ASSERT_TRUE needs that; a failed assertion leaves this helper but not the calling
// test.
void DrawSource(QImage& target, const QImage& source) {
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&target));
    CBitmap bitmap;
    bitmap.Attach(CreateBitmapFromImage(source));
    CDC src;
    src.CreateCompatibleDC(&dc);
    // The previous bitmap is kept and selected back after drawing, so that bitmap is no longer in
    // use by src when the two are destroyed.
    CBitmap* old = src.SelectObject(&bitmap);
    DrawTransparent(&dc, 1, 1, source.width(), source.height(), &src);
    src.SelectObject(old);
}

// Maps each pixel to a letter and compares it with a text picture. rows needs one string for each
// image line, at least as long as the image is wide, because it is indexed without a check. The
// mask drops the alpha byte, and an unlisted colour becomes '?', which matches none of the
// expected pictures.
void ExpectPixels(const QImage& image, const std::vector<const char*>& rows) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            char c = '?';
            if (p == 0x0000FF)
                c = 'b';
            else if (p == 0xFF0000)
                c = 'R';
            else if (p == 0x00FF00)
                c = 'G';
            else if (p == 0x000000)
                c = 'K';
            else if (p == 0xFFFFFF)
                c = 'W';
            EXPECT_EQ(c, rows[y][x]) << "pixel " << x << "," << y;
        }
    }
}

// DrawTransparent is given no key colour: magenta, which fills the source's top corners, has to be
// left out by itself. The red pixel at source (1, 0) lands on (2, 1), and the green one at (0, 1)
// on (1, 2).
TEST(ZvpcnDrawing, TransparentColourBitmap) {
    App();
    QImage source(3, 2, QImage::Format_RGB32);
    const QRgb key = qRgb(255, 0, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    const QRgb px[2][3] = {{key, red, key}, {green, key, red}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, px[y][x]);
    QImage target = Destination();
    DrawSource(target, source);
    ExpectPixels(target, {"bbbbbb", "bbRbbb", "bGbRbb", "bbbbbb"});
}

TEST(ZvpcnDrawing, TransparentOneBitBitmap) {
    App();
    // White key: the black pixels are drawn.
    QImage mono(3, 2, QImage::Format_Mono);
    // Index 0 is black and 1 is white. For a one-bit image setPixel takes such an index and not a
    // colour, so the bit patterns can be passed straight in.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const int bitsWhiteKey[2][3] = {{1, 0, 1}, {0, 1, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            mono.setPixel(x, y, bitsWhiteKey[y][x]);
    QImage target = Destination();
    DrawSource(target, mono);
    ExpectPixels(target, {"bbbbbb", "bbKbbb", "bKbKbb", "bbbbbb"});

    // Black key: the white pixels are drawn.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            mono.setPixel(x, y, 1 - bitsWhiteKey[y][x]);
    // Starts from a fresh blue image; the black pixels of the first pass lie at the same places
    // and would otherwise stay if nothing were drawn.
    target = Destination();
    DrawSource(target, mono);
    ExpectPixels(target, {"bbbbbb", "bbWbbb", "bWbWbb", "bbbbbb"});
}

// Just one context is null in each call, so the source check and the destination check are each
// exercised alone.
TEST(ZvpcnDrawing, MissingContextsDrawNothing) {
    App();
    QImage target = Destination();
    CDC dc;
    dc.CreateImageDC(&target);
    DrawTransparent(&dc, 0, 0, 3, 3, nullptr);
    DrawTransparent(nullptr, 0, 0, 3, 3, &dc);
    ExpectPixels(target, {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"});
}

// The library itself, loaded as the monitor loads it.
class ZvpcnLibrary : public ::testing::Test {
protected:
    // Builds the labels that the library looks for, then tells it their ids. A failed assertion
    // here skips the test body, so the tests can rely on m_handle and m_proc.
    void SetUp() override {
        App();
        m_window = std::make_unique<QWidget>();
        // RTLD_NOW resolves the symbols at once, so a missing function shows up at the assertion
        // below and not in the middle of a test.
        m_handle = dlopen(ZV_BIN_DIR "/zvpcn.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_proc = reinterpret_cast<InfDllProcFn>(dlsym(m_handle, "InfDllProc"));
        ASSERT_NE(m_proc, nullptr);
        // The window owns the labels. The raw pointers kept in the fixture are good only as long
        // as m_window is.
        auto add = [&](int id, int w, int h) {
            auto* label = new QLabel(m_window.get());
            label->setProperty("ctrlId", id);
            label->resize(w, h);
            return label;
        };
        add(IDC_TAPE_TEXT1, 120, 13);
        m_state = add(IDC_STATE_PICTURE, 132, 70);
        add(IDC_TAPE_TEXT2, 116, 13);
        add(IDC_NUMBER, 26, 13);
        m_tape1 = add(IDC_TAPE_PICTURE1, 22, 24);
        m_file = add(IDC_FILE_PICTURE, 22, 24);
        m_progress = add(IDC_PROGRESS, 123, 13);
        m_tape2 = add(IDC_TAPE_PICTURE2, 22, 16);
        // Each argument packs two control ids, one in the low word and one in the high word. This
        // has to precede the drawing codes, which name a picture or a slot but carry no control
        // id.
        Call(kInfSetControlIds, IDC_STATE_PICTURE << 16 | IDC_TAPE_TEXT1,
             IDC_NUMBER << 16 | IDC_TAPE_TEXT2, IDC_FILE_PICTURE << 16 | IDC_TAPE_PICTURE1,
             IDC_TAPE_PICTURE2 << 16 | IDC_PROGRESS);
        m_face = GetSysColor(COLOR_BTNFACE);
    }
    // Also runs after a failed assertion in SetUp, so the handle can still be null.
    void TearDown() override {
        if (m_handle)
            dlclose(m_handle);
    }
    // Passes everything on to the library's entry point. Arguments a code does not use stay 0, and
    // window = false sends a null window.
    int Call(int code, std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0,
             std::intptr_t d = 0, std::intptr_t e = 0, std::intptr_t f = 0, bool window = true) {
        return m_proc(window ? m_window.get() : nullptr, code, a, b, c, d, e, f);
    }
    // How many pixels of a control's picture differ from the button face.
    int Drawn(QLabel* label) {
        // A label that never got a pixmap gives an image of size zero, so a result of 0 means
        // either a plain face or no picture at all.
        const QImage image = label->pixmap().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // QRgb and COLORREF hold red and blue in opposite places, so the pixel is rebuilt
                // with RGB() before it is compared.
                if (RGB(qRed(p), qGreen(p), qBlue(p)) != m_face)
                    ++n;
            }
        return n;
    }
    // Searches by the ctrlId property that SetUp sets. An id without a label gives an empty
    // string.
    QString Text(int id) {
        for (QLabel* l : m_window->findChildren<QLabel*>())
            if (l->property("ctrlId").toInt() == id)
                return l->text();
        return {};
    }
    void* m_handle = nullptr;
    InfDllProcFn m_proc = nullptr;
    std::unique_ptr<QWidget> m_window;
    QLabel *m_state = nullptr, *m_tape1 = nullptr, *m_tape2 = nullptr, *m_file = nullptr,
           *m_progress = nullptr;
    COLORREF m_face = 0;
};

TEST_F(ZvpcnLibrary, PicturesDrawIntoTheirControls) {
    EXPECT_EQ(Call(kInfEraseControl, kEraseStatePicture), 1);
    EXPECT_EQ(Drawn(m_state), 0);
    Call(kInfDrawState, 4);
    EXPECT_EQ(Drawn(m_state), 0) << "state 4 leaves the picture erased";
    Call(kInfDrawState, 1);
    const int normal = Drawn(m_state);
    EXPECT_GT(normal, 500);
    // Centred, and the key colour of the picture's corners shows the face beneath.
    const QImage state = m_state->pixmap().toImage();
    // m_face has blue in the high byte, the image has red there, so the two are swapped: a face of
    // 0x112233 becomes 0x332211.
    EXPECT_EQ(state.pixel(0, 0) & 0xFFFFFF,
              QRgb(m_face & 0xFF) << 16 | (m_face & 0xFF00) | (m_face >> 16 & 0xFF));
    // (66, 35) is the middle of the 132 x 70 control, where the centred picture must cover the
    // face.
    EXPECT_NE(state.pixel(66, 35), state.pixel(0, 0));

    struct Kind {
        int kind;
        bool drawn;
    };
    for (const Kind k :
         {Kind{0, true}, Kind{5, true}, Kind{10, true}, Kind{6, false}, Kind{9, false}}) {
        // The pixmap lasts from call to call. Without this erase the picture of the previous kind
        // would be counted for kinds 6 and 9, which draw nothing.
        Call(kInfEraseControl, kEraseTapePicture1);
        Call(kInfDrawTapeKind, k.kind, 1);
        EXPECT_EQ(Drawn(m_tape1) > 0, k.drawn) << "kind " << k.kind;
    }
    Call(kInfEraseControl, kEraseTapePicture2);
    Call(kInfDrawTapeKind, 2, 2);
    EXPECT_GT(Drawn(m_tape2), 0);
    // Right-aligned: the leftmost columns stay face-coloured.
    const QImage tape2 = m_tape2->pixmap().toImage();
    // A 16-pixel picture in this 22-pixel control would start at column 6, so column 0 must have
    // one colour from top to bottom.
    for (int y = 0; y < tape2.height(); ++y)
        EXPECT_EQ(tape2.pixel(0, y), tape2.pixel(0, 0));

    Call(kInfDrawFileIcon);
    EXPECT_GT(Drawn(m_file), 0);
    Call(kInfEraseControl, kEraseProgress);
    EXPECT_EQ(Drawn(m_progress), 0);
    // No window: nothing happens, and the answer is still 1.
    EXPECT_EQ(Call(kInfDrawFileIcon, 0, 0, 0, 0, 0, 0, false), 1);
    // A code outside the named ones used here is answered with 1 as well.
    EXPECT_EQ(Call(99), 1);
}

// The arguments after the first are the b, c and d of BuildTapeText, and the last one picks tape
// text 1 or 2. The low word of d is the number to show: 1 << 16 | 42 means inches and "42".
TEST_F(ZvpcnLibrary, TapeTextGoesToItsControls) {
    auto lib = CResourceLibrary::Load(ZV_BIN_DIR "/zvpcu.rcc");
    ASSERT_TRUE(lib);
    // Only an address is passed, so lib has to stay alive until the library is told to drop it at
    // the end of the test.
    Call(kInfSetResourceModule, reinterpret_cast<std::intptr_t>(lib.get()));
    Call(kInfShowTapeText, 0, 12, 101 << 16, 1 << 16 | 42, 0, 1);
    EXPECT_EQ(Text(IDC_TAPE_TEXT1), "1/2 \" Laminated ");
    EXPECT_EQ(Text(IDC_NUMBER), "42");
    // The low word 1 suppresses the kind, so the text of 105 must not appear.
    Call(kInfShowTapeText, 0, 24, 105 << 16 | 1, 0, 0, 2);
    EXPECT_EQ(Text(IDC_TAPE_TEXT2), "24 mm ");
    // 0xFFFF fills the low word only: the unit stays millimetres, and the number is shown
    // unsigned, not as -1.
    Call(kInfShowTapeText, 0, 9, 103 << 16, 0xFFFF, 0, 1);
    EXPECT_EQ(Text(IDC_TAPE_TEXT1), "9 mm Non-Laminated ");
    EXPECT_EQ(Text(IDC_NUMBER), "65535");
    // Takes the address back before lib is destroyed on leaving the test.
    Call(kInfSetResourceModule, 0);
}

TEST(ZvpcnResources, StringsAndPictures) {
    App();
    auto lib = CResourceLibrary::Load(ZV_BIN_DIR "/zvpcn.rcc");
    ASSERT_TRUE(lib);
    CString s;
    ASSERT_TRUE(lib->LoadString(1, s));
    EXPECT_STREQ(s, "Vantrel ZELVO PC");
    ASSERT_TRUE(lib->LoadString(2, s));
    EXPECT_STREQ(s, "zvmonhelp.HLP");
    ASSERT_TRUE(lib->LoadString(3, s));
    EXPECT_STREQ(s, "Vantrel ZELVO PC");
    // QImage is null for a missing entry and for one it cannot decode, so this covers both.
    for (const char* name :
         {"NORMAL", "RECOVER", "UNRECOVER", "FILE", "RAMI", "UNKNOWN", "PAPER", "ROLE"})
        EXPECT_FALSE(QImage(lib->EntryPath(QString("bitmap/%1.bmp").arg(name))).isNull()) << name;
    EXPECT_FALSE(lib->HasEntry("icon"));
}

} // namespace
