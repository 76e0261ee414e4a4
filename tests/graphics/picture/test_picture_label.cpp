// Pictures in labels, through the label document: a label holding pictures of every
// kind is saved and opened again, draws the same, and exports as a one-picture label.
#include "picture_test_util.h"

#include "tests/document/label/zvdoc_test_util.h"
#include "tests/support/printer_fixture.h"

#include "document/label/label_services.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "graphics/picture/image_import.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/paths.h"
#include "platform/framework/msgbox.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace pictest;

namespace {

// Fixture for labels without a printer. SetUp installs the document and image services and
// replaces message boxes with a handler that notes the help id and answers IDOK, so nothing waits
// for a user. The handler captures this, so TearDown removes it along with the picture factory.
// NewDoc makes the documents and Render turns their objects into pixels for comparison.
class PictureLabel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(ZV_BIN_DIR);
        InstallLabelDocumentServices();
        InstallImageObjectServices();
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            messages.push_back(r.helpId);
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHandler({});
        SetLabelPictureFactory(nullptr);
    }
    std::unique_ptr<CZvDoc> NewDoc() {
        auto doc = std::make_unique<CZvDoc>();
        // The unique_ptr owns the document, so the document must not delete itself as well.
        doc->m_bAutoDelete = FALSE;
        doc->GetLayout().m_pPrinter = nullptr;
        doc->GetLayout().m_nWidth = 2880;
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }
    // The document's objects drawn at 1 label unit per pixel.
    static QImage Render(CZvDoc& doc, const CRect& area) {
        QImage image(area.Width(), area.Height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc;
        dc.CreateImageDC(&image);
        // Puts the top left corner of the area at pixel (0, 0), so objects keep their label
        // coordinates while drawing.
        dc.SetWindowOrg(area.left, area.top);
        // GetNext returns the object and moves p on. Objects are drawn in list order, so later
        // ones cover earlier ones, and a changed order could show in the comparison.
        for (POSITION p = doc.GetObjects().GetHeadPosition(); p;)
            static_cast<CZvObj*>(doc.GetObjects().GetNext(p))->Draw(&dc, 0);
        // The DC draws into this image, so it is closed before the image is returned.
        dc.DeleteDC();
        return image;
    }
    std::string File(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
    std::vector<UINT> messages;
};

TEST_F(PictureLabel, SavedAndOpenedLabelDrawsTheSamePictures) {
    auto doc = NewDoc();
    int x = 0;
    for (const char* name : {"imp.jpg", "d8.bmp", "shapes.wmf", "shapes.emf"}) {
        // The rectangle starts empty because loading gives the object its own size; MoveTo then
        // sets a common 160 x 100. The document takes the object over in AddObject, so the test
        // does not delete it.
        auto* obj = new CImageObj(CRect(x, 0, x, 0), 0);
        const std::string path = Fixture(name);
        ASSERT_TRUE(obj->LoadFromFile(path.c_str(), doc.get())) << name;
        obj->MoveTo(CRect(x, 0, x + 160, 100));
        doc->AddObject(obj, TRUE, nullptr);
        // A step of 170 leaves a gap of 10 between pictures. They start at 0, 170, 340 and 510,
        // and the last ends at 670, inside the 680-wide area.
        x += 170;
    }
    const CRect area(0, 0, 680, 100);
    const QImage before = Render(*doc, area);
    QImage white(before.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // The limit is 17000 pixels, while one picture covers at most 160 * 100 = 16000, so a single
    // visible picture cannot satisfy it.
    EXPECT_GT(CountDiff(before, white), 680 * 100 / 4); // the four pictures show
    const std::string path = File("pictures.lbl");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));

    auto back = NewDoc();
    ASSERT_TRUE(back->OnOpenDocument(path.c_str()));
    ASSERT_EQ(back->GetObjects().GetCount(), 4);
    // The count of 4 asserted above keeps i inside the array. The indexes follow the order in
    // which the files were added, so 2 is the WMF and 3 the EMF.
    int kinds[4], i = 0;
    for (POSITION p = back->GetObjects().GetHeadPosition(); p; ++i)
        kinds[i] = static_cast<CImageObj*>(back->GetObjects().GetNext(p))->m_nKind;
    EXPECT_EQ(kinds[0], CImageObj::kindBitmap);
    EXPECT_EQ(kinds[2], CImageObj::kindPlaceable);
    EXPECT_EQ(kinds[3], CImageObj::kindEnhanced);
    // Comparing drawings covers the positions and the picture data together, which the kinds alone
    // would not.
    EXPECT_EQ(CountDiff(Render(*back, area), before), 0);
    EXPECT_TRUE(messages.empty());
}

// Damaged pictures inside labels: a 3 KB JPEG record claiming 8000 x 8000 and a bitfields
// picture whose masks scatter their bits. Each label opens with its picture refused, before
// anything is made for it (the JPEG once took seconds and 736 MB), and draws.
TEST_F(PictureLabel, DamagedPictureRecordsAreRefusedWhenTheLabelOpens) {
    for (const char* name :
         {"label_jpeg_record_8000.lbl", "label_bitfields_noncontiguous_masks.lbl"}) {
        SCOPED_TRACE(name);
        // Taken anew for each label, because the peak never falls: growth caused by the first
        // label is already part of the second one's starting value.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        auto doc = NewDoc();
        const std::string path = std::string(ZV_TEST_DATA_DIR "/hostile/") + name;
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        int pictures = 0;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            if (auto* image = dynamic_cast<CImageObj*>(doc->GetObjects().GetNext(p))) {
                ++pictures;
                // The object itself stays in the label; only its picture data is null.
                EXPECT_EQ(image->GetPictureData(), nullptr);
            }
        // Without this count the loop would also pass for a label in which no picture object was
        // found.
        EXPECT_EQ(pictures, 1);
        // Drawing has to get through an object that has no picture data.
        EXPECT_FALSE(Render(*doc, CRect(0, 0, 400, 400)).isNull());
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L << 10) << "kilobytes";
    }
}

TEST_F(PictureLabel, OnePictureExportHoldsTheRenderedLabel) {
    auto doc = NewDoc();
    // The view lives on the stack and is destroyed before the document, so it is removed again
    // after the export.
    FakeLabelView view;
    doc->AddView(&view);
    auto* obj = new CImageObj(CRect(0, 0, 0, 0), 0);
    const std::string path = Fixture("d24.bmp");
    ASSERT_TRUE(obj->LoadFromFile(path.c_str(), doc.get()));
    doc->AddObject(obj, TRUE, nullptr);
    const std::string target = File("one.lbi");
    ASSERT_TRUE(doc->ExportPictureLabel(target.c_str()));
    doc->RemoveView(&view);
    auto back = NewDoc();
    ASSERT_TRUE(back->OnOpenDocument(target.c_str()));
    ASSERT_EQ(back->GetObjects().GetCount(), 1);
    auto* picture = dynamic_cast<CImageObj*>(back->GetObjects().GetHead());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->m_nKind, CImageObj::kindBitmap);
    ASSERT_NE(picture->GetPictureData(), nullptr);
    // The exported picture takes exactly the rectangle of the original object. obj may still be
    // read here because doc, which holds it, is alive.
    EXPECT_EQ(picture->m_position, obj->m_position);
}

} // namespace

// A virtual label printer in a private settings store (see printer_fixture.h): a bitmap
// put on a label starts at one pixel per dot of the label's printer.
class PictureOnPrinterLabel : public PrinterTest {
protected:
    // The base fixture goes first here and last in TearDown, since the printer registered below
    // lives in the settings it provides. The printer's output goes to the temporary folder, so
    // that folder is checked before its path is used.
    void SetUp() override {
        PrinterTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(RegisterVirtualLabelPrinter("ZV Label", "ZV Driver",
                                                "FOLDER:" + dir.path().toStdString(), "zvpcf.dll",
                                                kDefaultRegistryKey, true));
        printer = GetPrinterList().Load("ZV Label", 0);
        ASSERT_NE(printer, nullptr);
        GetPrinterList().SetCurrent(printer);
        InstallLabelDocumentServices();
        InstallImageObjectServices();
        // Import messages are dropped, so a failed load shows up through the test's own checks.
        CImageImporter::SetMessageSink([](UINT, bool) {});
    }
    void TearDown() override {
        CImageImporter::SetMessageSink(nullptr);
        SetLabelPictureFactory(nullptr);
        PrinterTest::TearDown();
    }
    QTemporaryDir dir;
    CLabelPrinterInfo* printer = nullptr;
};

TEST_F(PictureOnPrinterLabel, ABitmapStartsAtOnePixelPerPrinterDot) {
    const PrinterModelInfo* model = printer->GetModelInfo();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->xResolution, 0);
    CZvDoc doc;
    // The document is on the stack and must not delete itself.
    doc.m_bAutoDelete = FALSE;
    doc.GetLayout().m_pPrinter = printer;
    SIZE res{0, 0};
    doc.GetLayout().GetResolution(res);
    ASSERT_EQ(res.cx, model->xResolution);
    // With a document the resolution comes from its printer; without one 360 dots per inch are
    // assumed.
    struct Case {
        IObjDocument* document; // null: no document and no active label
        LONG dpiX, dpiY;
    } cases[] = {{&doc, res.cx, res.cy}, {nullptr, 360, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpiX);
        CImageObj obj(CRect(100, 50, 100, 50), 0);
        const std::string path = Fixture("d24.bmp"); // 37 x 23 pixels
        ASSERT_TRUE(obj.LoadFromFile(path.c_str(), c.document));
        // Loading keeps the top left corner and sets the size at 720 units per inch. At 360 dots
        // per inch a pixel takes 2 units, so 37 x 23 pixels become 74 x 46 and the rectangle is
        // (100, 50, 174, 96).
        EXPECT_EQ(obj.m_position,
                  CRect(100, 50, 100 + MulDiv(720, 37, c.dpiX), 50 + MulDiv(720, 23, c.dpiY)));
    }
}
