// The image object: its archive record at every version, the older format, geometry
// and rotation, drawing on colour and one-bit targets, and the picture sources.
#include "picture_test_util.h"

#include "resources/zvuitext/zvuitext_ids.h"
#include "tests/document/objects/objects_test_util.h"

#include "document/label/label_view.h"
#include "document/objects/obj_profile.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "graphics/picture/picture_utils.h"
#include "platform/core/exceptions.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

using namespace pictest;

namespace {

class ImageObj : public testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(ZV_BIN_DIR);
        CImageImporter::SetMessageSink([this](UINT id, bool) { messages.push_back(id); });
        CImageObj::s_bPageAsBitmap = FALSE;
        CImageObj::s_bShowFieldNames = FALSE;
    }
    void TearDown() override { CImageImporter::SetMessageSink(nullptr); }

    std::unique_ptr<CImageObj> FromFile(const std::string& name,
                                        CRect at = CRect(100, 200, 100, 200)) {
        auto obj = std::make_unique<CImageObj>(at, 0);
        const std::string path = Fixture(name);
        EXPECT_TRUE(obj->LoadFromFile(path.c_str(), nullptr)) << name;
        return obj;
    }
    std::vector<UINT> messages;
};

std::string Golden(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + name;
}
bool UpdateGolden() {
    return std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
}

void CheckGoldenBytes(const Bytes& bytes, const std::string& name) {
    if (UpdateGolden()) {
        std::ofstream(Golden(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return;
    }
    EXPECT_EQ(bytes, ReadBytes(Golden(name))) << name;
}

void CheckGoldenImage(const QImage& image, const std::string& name) {
    if (UpdateGolden()) {
        image.save(QString::fromStdString(Golden(name)));
        return;
    }
    const QImage golden(QString::fromStdString(Golden(name)));
    ASSERT_FALSE(golden.isNull()) << name;
    EXPECT_EQ(CountDiff(image, golden), 0) << name;
}

// Where the picture data sits in a record written by this program: after the class
// tag (15 bytes for a new class "CImageObj"), the 58-byte head and items 1 to 11.
constexpr std::size_t kDataLengthAt = 15 + 58 + 2 + 12 + 2 + 4 + 2 + 48 + 4;

DWORD Load32(const Bytes& b, std::size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The record with its stored data replaced (length and bytes).
Bytes WithData(const Bytes& record, const Bytes& data) {
    const DWORD old = Load32(record, kDataLengthAt);
    Bytes out(record.begin(), record.begin() + kDataLengthAt);
    const DWORD n = DWORD(data.size());
    out.insert(out.end(), reinterpret_cast<const BYTE*>(&n), reinterpret_cast<const BYTE*>(&n) + 4);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), record.begin() + kDataLengthAt + 4 + old, record.end());
    return out;
}

// The same record as a writer of schema 0 made it: schema word 0, no item 18.
Bytes AsSchema0(const Bytes& record) {
    Bytes out(record.begin(), record.end() - 4);
    out[2] = 0;
    out[3] = 0;
    return out;
}

TEST_F(ImageObj, RecordsAtEveryVersion) {
    auto obj = FromFile("d8.bmp", CRect(100, 200, 100, 200));
    obj->m_nResolutionX = 300;
    obj->m_nResolutionY = 200;
    obj->m_bClip = TRUE;
    obj->m_nClipShape = 1;
    obj->m_transparentColor = RGB(1, 2, 3);
    obj->m_nDrawMode = ZV_R2_MASKPEN;
    // The source name is stored as given; a fixed one keeps the record independent of
    // where the sources are checked out.
    obj->m_strSource = "d8.bmp";
    const Bytes record = StoreObject(obj.get());
    CheckGoldenBytes(record, "image_schema1.bin");
    ASSERT_GT(record.size(), kDataLengthAt + 12);
    EXPECT_EQ(std::string(record.begin() + kDataLengthAt + 4, record.begin() + kDataLengthAt + 12),
              "ZLCWSF01");

    const Bytes plain = ReadBytes(Fixture("d8.bmp"));
    Block canonical(CheckPackedPicture(plain.data(), plain.size()));
    const Bytes canonicalBytes(canonical.get(), canonical.get() + DibBlockSize(canonical.get()));
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"schema 1, compressed", record},
        {"schema 0, compressed", AsSchema0(record)},
        {"schema 1, stored before compression existed", WithData(record, plain)},
        {"schema 0, stored before compression existed", AsSchema0(WithData(record, plain))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto back = LoadObject(c.bytes);
        auto* img = dynamic_cast<CImageObj*>(back.get());
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->m_nKind, CImageObj::kindBitmap);
        EXPECT_EQ(img->m_nResolutionX, 300);
        EXPECT_EQ(img->m_transparentColor, RGB(1, 2, 3));
        EXPECT_TRUE(img->m_bClip);
        EXPECT_EQ(img->m_nClipShape, 1);
        EXPECT_TRUE(img->IsTransparent());
        EXPECT_EQ(img->m_pictureRect, obj->m_pictureRect);
        EXPECT_EQ(img->m_strSource, obj->m_strSource);
        ASSERT_EQ(std::size_t(img->GetDataSize()), canonicalBytes.size());
        EXPECT_EQ(Bytes(img->GetPictureData(), img->GetPictureData() + img->GetDataSize()),
                  canonicalBytes);
        // Written again, the record is the same bytes as the first one.
        EXPECT_EQ(StoreObject(img), record);
    }
}

TEST_F(ImageObj, RecordEdgeCases) {
    // No picture: a stored length of 0 and no data; the loaded object keeps none.
    CImageObj empty(CRect(0, 0, 10, 10), 0);
    const Bytes none = StoreObject(&empty);
    EXPECT_EQ(Load32(none, kDataLengthAt), 0u);
    auto back = LoadObject(none);
    EXPECT_EQ(static_cast<CImageObj*>(back.get())->GetPictureData(), nullptr);

    auto obj = FromFile("d24.bmp");
    const Bytes record = StoreObject(obj.get());
    // A JPEG file image (kind 4) is imported on load and becomes a bitmap.
    Bytes jpeg = WithData(record, ReadBytes(Fixture("imp.jpg")));
    jpeg[kDataLengthAt - 4] = 4;
    auto fromJpeg = LoadObject(jpeg);
    auto* j = static_cast<CImageObj*>(fromJpeg.get());
    EXPECT_EQ(j->m_nKind, CImageObj::kindBitmap);
    ASSERT_NE(j->GetPictureData(), nullptr);
    EXPECT_EQ(DibGetInfoHeader(j->GetPictureData())->biWidth, 41);

    // A resolution pair of (0, 300) keeps the default 360 x 360.
    Bytes res = record;
    const std::size_t resAt = res.size() - 16;
    std::memset(res.data() + resAt, 0, 4);
    auto r = LoadObject(res);
    EXPECT_EQ(static_cast<CImageObj*>(r.get())->m_nResolutionX, 360);
    EXPECT_EQ(static_cast<CImageObj*>(r.get())->m_nResolutionY, 360);

    // A damaged picture in a record is dropped; the object reads on without it.
    Bytes damaged = ReadBytes(Fixture("d24.bmp"));
    damaged.resize(100);
    auto d = LoadObject(WithData(record, damaged));
    EXPECT_EQ(static_cast<CImageObj*>(d.get())->GetPictureData(), nullptr);

    // A stored length far beyond the bytes present ends in the archive's error, not
    // in an allocation of that size.
    Bytes lying = record;
    const DWORD huge = 0x7FFFFFF0;
    std::memcpy(lying.data() + kDataLengthAt, &huge, 4);
    EXPECT_THROW(LoadObject(lying), CArchiveException);
    // A schema the reader does not know.
    Bytes schema = record;
    schema[2] = 5;
    EXPECT_THROW(LoadObject(schema), CArchiveException);
}

TEST_F(ImageObj, AttributesAndCopies) {
    CImageObj obj(CRect(0, 0, 10, 10), 0);
    obj.m_nKind = CImageObj::kindBitmap;
    obj.m_nDrawMode = ZV_R2_NOTMASKPEN;
    EXPECT_TRUE(obj.IsTransparent());
    obj.SetTransparent(FALSE);
    EXPECT_EQ(obj.m_nDrawMode, ZV_R2_NOTCOPYPEN);
    obj.SetTransparent(TRUE);
    EXPECT_EQ(obj.m_nDrawMode, ZV_R2_NOTMASKPEN);
    EXPECT_EQ(obj.GetAttrMask(ZV_ATTR_DRAWMODE), DWORD(ZV_ATTR_DRAWMODE));
    obj.m_nKind = CImageObj::kindEnhanced;
    EXPECT_FALSE(obj.IsTransparent());
    EXPECT_EQ(obj.GetAttrMask(ZV_ATTR_DRAWMODE), 0u);
    EXPECT_EQ(obj.GetAttrMask(ZV_ATTR_ROTATION), 0u);
    EXPECT_EQ(obj.GetAttrMask(ZV_ATTR_BRUSH), 0u);

    CImageObj clip(CRect(5, 5, 50, 50), 1);
    clip.m_strSource = "ZVS,CLIPSHAPE,3";
    ASSERT_TRUE(clip.SetNaturalSize(FALSE));
    std::unique_ptr<CZvObj> copy(clip.Clone());
    auto* c = static_cast<CImageObj*>(copy.get());
    EXPECT_EQ(c->m_nKind, CImageObj::kindClipArt);
    EXPECT_EQ(c->GetPictureData(), nullptr);
    EXPECT_EQ(c->m_strSource, clip.m_strSource);
    EXPECT_EQ(c->m_position, clip.m_position);
}

TEST_F(ImageObj, GeometryNaturalSizeMovesAndTurns) {
    Block pic = MakePicture(360, 180, 24);
    auto obj = std::make_unique<CImageObj>(CRect(100, 100, 100, 100), 0);
    ASSERT_TRUE(obj->SetPictureData(DibDuplicate(pic.get()), DibBlockSize(pic.get())));
    ASSERT_TRUE(obj->SetNaturalSize(TRUE));
    EXPECT_EQ(obj->m_position, CRect(100, 100, 820, 460));
    RECT natural;
    obj->m_nResolutionX = obj->m_nResolutionY = 180;
    ASSERT_TRUE(obj->GetNaturalRect(&natural));
    EXPECT_EQ(CRect(natural), CRect(100, 100, 1540, 820));
    EXPECT_EQ(obj->m_position, CRect(100, 100, 820, 460)); // the query changes nothing
    obj->m_nResolutionX = obj->m_nResolutionY = 360;

    // Clip to the middle; moving keeps the pixel clip, resizing scales the picture.
    obj->m_bClip = TRUE;
    obj->m_pixelClipRect.SetRect(90, 45, 270, 135);
    obj->PlaceInRect(0, 0, 360, 180);
    EXPECT_EQ(obj->m_pictureRect, CRect(-179, -89, 540, 270)); // +0.5 truncated toward 0
    obj->Offset(10, 20);
    EXPECT_EQ(obj->m_pixelClipRect, CRect(90, 45, 270, 135));
    EXPECT_EQ(obj->m_pictureRect, CRect(-169, -69, 550, 290));
    obj->MoveTo(CRect(0, 0, 720, 360));
    EXPECT_EQ(obj->m_pictureRect, CRect(-359, -179, 1080, 540));
    // Natural size of the visible pixels only, starting at the object's corner.
    ASSERT_TRUE(obj->GetNaturalRect(&natural));
    EXPECT_EQ(CRect(natural), CRect(0, 0, 360, 180));

    // A quarter turn swaps the picture's size and turns the rectangles; back again
    // restores them.
    const CRect pos = obj->m_position, picture = obj->m_pictureRect, pixel = obj->m_pixelClipRect;
    ASSERT_TRUE(obj->SetRotation(90));
    EXPECT_EQ(obj->m_nPictureWidth, 180);
    EXPECT_EQ(obj->m_nPictureHeight, 360);
    EXPECT_EQ(obj->m_position.Width(), pos.Height());
    EXPECT_FALSE(obj->SetRotation(90));
    ASSERT_TRUE(obj->SetRotation(0));
    EXPECT_EQ(obj->m_position, pos);
    EXPECT_EQ(obj->m_pictureRect, picture);
    EXPECT_EQ(obj->m_pixelClipRect, pixel);

    // With "Bitmap Size Init" the picture's own pixels per metre decide: 300 pixels at
    // 11811 per metre are 720 label units; a picture without them keeps its rectangle.
    CEditorServices profile;
    profile.WriteInt("Layout Settings", "Bitmap Size Init", 1);
    SetEditorServices(&profile);
    Block dpm = MakePicture(300, 150, 24);
    DibGetInfoHeader(dpm.get())->biXPelsPerMeter = 11811;
    DibGetInfoHeader(dpm.get())->biYPelsPerMeter = 11811;
    CImageObj sized(CRect(10, 10, 20, 20), 0);
    ASSERT_TRUE(sized.SetPictureData(DibDuplicate(dpm.get()), DibBlockSize(dpm.get())));
    ASSERT_TRUE(sized.SetNaturalSize(TRUE));
    EXPECT_EQ(sized.m_position, CRect(10, 10, 730, 370));
    DibGetInfoHeader(dpm.get())->biXPelsPerMeter = 0;
    CImageObj kept(CRect(10, 10, 20, 20), 0);
    ASSERT_TRUE(kept.SetPictureData(DibDuplicate(dpm.get()), DibBlockSize(dpm.get())));
    ASSERT_TRUE(kept.SetNaturalSize(TRUE));
    EXPECT_EQ(kept.m_position, CRect(10, 10, 20, 20));
    SetEditorServices(nullptr);

    EXPECT_EQ(MapRectBetween(CRect(0, 0, 0, 10), CRect(0, 0, 5, 5), CRect(1, 1, 2, 2)),
              CRect(0, 0, 0, 10));
    EXPECT_EQ(MapRectBetween(CRect(0, 0, 3, 3), CRect(10, 10, 20, 20), CRect(1, 1, 2, 2)),
              CRect(13, 13, 17, 17));
}

// Draws the object on a white target of the given depth, at 1 label unit per pixel.
QImage Render(CImageObj& obj, const CRect& area, bool mono, COLORREF ink = RGB(0, 0, 0),
              COLORREF paper = RGB(255, 255, 255)) {
    QImage image(area.Width(), area.Height(), mono ? QImage::Format_Mono : QImage::Format_RGB32);
    image.fill(mono ? 1 : 0xFFFFFFFF);
    if (!mono)
        image.fill(Qt::white);
    DeviceInfo info;
    info.bitsPixel = mono ? 1 : 32;
    CDC dc;
    dc.CreateImageDC(&image, &info);
    dc.SetWindowOrg(area.left, area.top);
    dc.SetTextColor(ink);
    dc.SetBkColor(paper);
    obj.Draw(&dc, 0);
    dc.DeleteDC();
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST_F(ImageObj, DrawingGoldenImages) {
    // A 24 x 16 picture: left half red, right half white, a black bar at the top.
    Block pic = MakePicture(24, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            BYTE* p = DibGetBits(pic.get()) + y * 72 + 3 * x;
            const bool bar = y >= 13;
            const bool red = x < 12;
            p[0] = bar ? 0 : (red ? 0 : 255);
            p[1] = bar ? 0 : (red ? 0 : 255);
            p[2] = bar ? 0 : 255;
        }
    auto make = [&] {
        auto o = std::make_unique<CImageObj>(CRect(4, 4, 4, 4), 0);
        EXPECT_TRUE(o->SetPictureData(DibDuplicate(pic.get()), DibBlockSize(pic.get())));
        o->m_nResolutionX = o->m_nResolutionY = 720;
        EXPECT_TRUE(o->SetNaturalSize(TRUE));
        o->MoveTo(CRect(4, 4, 52, 36));
        return o;
    };
    const CRect area(0, 0, 60, 60);
    for (int angle : {0, 90, 180, 270}) {
        auto o = make();
        if (angle) {
            ASSERT_TRUE(o->SetRotation(angle));
        }
        for (bool mono : {false, true})
            CheckGoldenImage(Render(*o, area, mono),
                             "draw_rot" + std::to_string(angle) + (mono ? "_mono" : "") + ".png");
    }
    {
        auto o = make();
        const QImage plain = Render(*o, area, false);
        EXPECT_EQ(plain.pixel(10, 30), qRgb(255, 0, 0)); // red half
        EXPECT_EQ(plain.pixel(10, 6), qRgb(0, 0, 0));    // the bar at the top
        o->m_nDrawMode = ZV_R2_NOTCOPYPEN;
        const QImage inverted = Render(*o, area, false);
        EXPECT_EQ(inverted.pixel(10, 30), qRgb(0, 255, 255));
        CheckGoldenImage(inverted, "draw_inverted.png");
    }
    {
        // Transparent white over a grey label: the grey shows where the picture is white.
        auto o = make();
        o->SetTransparent(TRUE);
        const int before = o->m_nDrawMode;
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(qRgb(128, 128, 128));
        CDC dc;
        dc.CreateImageDC(&image);
        o->Draw(&dc, 0);
        dc.DeleteDC();
        EXPECT_EQ(image.pixel(40, 30), qRgb(128, 128, 128));
        EXPECT_EQ(image.pixel(10, 30), qRgb(255, 0, 0));
        EXPECT_EQ(o->m_nDrawMode, before); // drawing changes nothing stored
        CheckGoldenImage(image, "draw_transparent.png");
    }
    {
        // Clipped to an ellipse: the corners of the clip rectangle keep the label.
        auto o = make();
        o->m_bClip = TRUE;
        o->m_nClipShape = 1;
        o->m_pixelClipRect.SetRect(0, 0, 24, 16);
        o->PlaceInRect(4, 4, 52, 36);
        const QImage image = Render(*o, area, false);
        EXPECT_EQ(image.pixel(5, 33), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
        CheckGoldenImage(image, "draw_clip_ellipse.png");
    }
    {
        // A two-colour picture draws in the context's ink and paper; inverted, swapped.
        Block mono = MakePicture(8, 8, 1);
        std::memset(DibGetBits(mono.get()), 0xF0, 32); // left half entry 1 (white)
        auto o = std::make_unique<CImageObj>(CRect(0, 0, 0, 0), 0);
        ASSERT_TRUE(o->SetPictureData(DibDuplicate(mono.get()), DibBlockSize(mono.get())));
        o->m_nResolutionX = o->m_nResolutionY = 720;
        ASSERT_TRUE(o->SetNaturalSize(TRUE));
        const QImage inked = Render(*o, CRect(0, 0, 8, 8), false, RGB(0, 0, 255), RGB(255, 255, 0));
        EXPECT_EQ(inked.pixel(6, 3), qRgb(0, 0, 255)); // black pixels in ink
        EXPECT_EQ(inked.pixel(1, 3), qRgb(255, 255, 0));
        o->m_nDrawMode = ZV_R2_NOTCOPYPEN;
        const QImage swapped =
            Render(*o, CRect(0, 0, 8, 8), false, RGB(0, 0, 255), RGB(255, 255, 0));
        EXPECT_EQ(swapped.pixel(6, 3), qRgb(255, 255, 0));
        CheckGoldenImage(swapped, "draw_two_colour_inverted.png");
        // Stored picture untouched by the colouring.
        EXPECT_EQ(Bytes(o->GetPictureData(), o->GetPictureData() + o->GetDataSize()),
                  Bytes(mono.get(), mono.get() + DibBlockSize(mono.get())));
    }
}

TEST_F(ImageObj, FilesOfEveryKind) {
    struct Case {
        const char* file;
        int kind;
        int width, height;
    } cases[] = {
        {"imp.jpg", CImageObj::kindBitmap, 41, 27},
        {"imp.png", CImageObj::kindBitmap, 41, 27},
        {"imp.tif", CImageObj::kindBitmap, 41, 27},
        {"d24.bmp", CImageObj::kindBitmap, 37, 23},
        {"shapes.wmf", CImageObj::kindPlaceable, 720, 360},
        {"shapes.emf", CImageObj::kindEnhanced, 7200, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto o = FromFile(c.file);
        EXPECT_EQ(o->m_nKind, c.kind);
        EXPECT_EQ(o->m_nPictureWidth, c.width);
        EXPECT_EQ(o->m_nPictureHeight, c.height);
        EXPECT_EQ(o->m_strSource, Fixture(c.file).c_str());
        EXPECT_FALSE(o->m_position.IsRectEmpty());
        // It draws: something other than white lands in its rectangle.
        o->MoveTo(CRect(o->m_position.left, o->m_position.top, o->m_position.left + 200,
                        o->m_position.top + 100));
        const QImage drawn = Render(*o,
                                    CRect(o->m_position.left, o->m_position.top,
                                          o->m_position.left + 200, o->m_position.top + 200),
                                    false);
        bool ink = false;
        for (int y = 0; y < drawn.height() && !ink; ++y)
            for (int x = 0; x < drawn.width() && !ink; ++x)
                ink = drawn.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_TRUE(ink);
    }
    EXPECT_TRUE(messages.empty());

    // A failed import keeps the old picture and the old source name together.
    auto o = FromFile("d8.bmp");
    const Bytes before(o->GetPictureData(), o->GetPictureData() + o->GetDataSize());
    const CString name = o->m_strSource;
    QTemporaryDir dir;
    const std::string bad = dir.filePath("bad.jpg").toStdString();
    std::ofstream(bad) << "not a picture";
    EXPECT_FALSE(o->ChangePicture(bad.c_str()));
    EXPECT_FALSE(o->LoadFromFile(bad.c_str(), nullptr));
    EXPECT_EQ(o->m_strSource, name);
    EXPECT_EQ(Bytes(o->GetPictureData(), o->GetPictureData() + o->GetDataSize()), before);
    EXPECT_EQ(messages, (std::vector<UINT>{IDP_PICTURE_BAD_JPEG, IDP_PICTURE_BAD_JPEG}));
    // A metafile writes no bitmap file.
    auto wmf = FromFile("shapes.wmf");
    EXPECT_FALSE(wmf->SaveDibToFile(dir.filePath("x.bmp").toUtf8().constData()));
    EXPECT_TRUE(o->SaveDibToFile(dir.filePath("x.bmp").toUtf8().constData()));
    EXPECT_EQ(ReadBytes(dir.filePath("x.bmp").toStdString()), before);
}

TEST_F(ImageObj, ClipboardPasteThroughTheSystemClipboard) {
    static int argc = 1;
    static char name[] = "test_image_obj";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Another application copies a picture.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(0, 128, 255));
    clipboard->setImage(image);
    const QMimeData* offered = clipboard->mimeData();
    ASSERT_TRUE(CImageObj::CanPaste(offered));
    CImageObj obj(CRect(0, 0, 0, 0), 0);
    ASSERT_TRUE(obj.PasteMimeData(offered));
    EXPECT_EQ(obj.m_nKind, CImageObj::kindBitmap);
    EXPECT_EQ(obj.m_nPictureWidth, 30);
    EXPECT_EQ(Decode(obj.GetPictureData()).pixel(3, 3), qRgb(0, 128, 255));

    // Text with a drawing: the metafile is taken; a damaged one keeps the old picture.
    auto* both = new QMimeData;
    both->setText("drawing");
    both->setImageData(image);
    const Bytes emf = ReadBytes(Fixture("shapes.emf"));
    both->setData("image/x-emf",
                  QByteArray(reinterpret_cast<const char*>(emf.data()), int(emf.size())));
    clipboard->setMimeData(both);
    ASSERT_TRUE(obj.PasteMimeData(clipboard->mimeData()));
    EXPECT_EQ(obj.m_nKind, CImageObj::kindEnhanced);
    auto* cut = new QMimeData;
    cut->setData("image/x-emf", QByteArray(reinterpret_cast<const char*>(emf.data()), 100));
    clipboard->setMimeData(cut);
    EXPECT_FALSE(obj.PasteMimeData(clipboard->mimeData()));
    EXPECT_EQ(obj.m_nKind, CImageObj::kindEnhanced);
    EXPECT_EQ(obj.GetDataSize(), int(emf.size()));

    // Copying offers one format by kind, which pastes back as the same picture.
    std::unique_ptr<QMimeData> copied(obj.CopyMimeData());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->formats(), QStringList{"image/x-emf"});
    CImageObj again(CRect(0, 0, 0, 0), 0);
    ASSERT_TRUE(again.PasteMimeData(copied.get()));
    EXPECT_EQ(again.GetDataSize(), obj.GetDataSize());
}

// A merge link whose picture field holds a packed picture per record.
class PictureLink : public IObjMergeLink {
public:
    Bytes value;
    int GetFieldIndex(const CDBMergeField*) const override { return 0; }
    CDBMergeField* GetFieldAt(int) const override { return nullptr; }
    void GetFieldText(CString& out, const CDBMergeField*) const override { out.Empty(); }
    void GetFieldName(CString& out, const CDBMergeField*) const override { out = "Photo"; }
    bool GetFieldBytes(std::vector<BYTE>& out, const CDBMergeField*) const override {
        out = value;
        return true;
    }
};

TEST_F(ImageObj, MergedPictureFromADatabaseField) {
    CImageObj obj(CRect(0, 0, 0, 0), 0);
    obj.m_pMergeField = reinterpret_cast<CDBMergeField*>(&obj); // any field: only compared
    PictureLink link;
    link.value = ReadBytes(Fixture("d24.bmp"));
    obj.Merge(&link, FALSE);
    EXPECT_EQ(obj.m_strSource, "Photo");
    ASSERT_NE(obj.GetPictureData(), nullptr);
    EXPECT_EQ(obj.m_nPictureWidth, 37);
    EXPECT_EQ(obj.m_pixelClipRect, CRect(0, 0, 37, 23));
    // The next record without a picture leaves the object empty; a damaged one too.
    link.value.clear();
    obj.Merge(&link, FALSE);
    EXPECT_EQ(obj.GetPictureData(), nullptr);
    link.value = Bytes(50, 'B');
    obj.Merge(&link, FALSE);
    EXPECT_EQ(obj.GetPictureData(), nullptr);
    // Field names shown on screen instead of the picture.
    link.value = ReadBytes(Fixture("d24.bmp"));
    obj.Merge(&link, FALSE);
    ASSERT_NE(obj.GetPictureData(), nullptr);
}

TEST_F(ImageObj, OnePictureLabelExport) {
    InstallImageObjectServices();
    LabelPictureFactory factory = GetLabelPictureFactory();
    ASSERT_NE(factory, nullptr);
    QImage label(40, 30, QImage::Format_RGB32);
    label.fill(qRgb(10, 20, 30));
    std::unique_ptr<CZvObj> made(factory(label, CRect(0, 0, 800, 600)));
    auto* img = dynamic_cast<CImageObj*>(made.get());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->m_position, CRect(0, 0, 800, 600));
    EXPECT_EQ(img->m_nPictureWidth, 40);
    SetLabelPictureFactory(nullptr);
}

} // namespace
