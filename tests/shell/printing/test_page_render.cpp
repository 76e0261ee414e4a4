// Page rendering and whole jobs on the virtual label printer: bands equal
// direct drawing, page counts as PNG pages in the printer's folder, and
// automatic-length labels.
#include "shell/printing/page_render.h"

#include "document/label/label_services.h"
#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/objects/grpobj.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "document/printers/label_printer_info.h"
#include "platform/gdi/dc.h"
#include "tests/support/printer_fixture.h"
#include "text/artobj.h"
#include "text/text_classes.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A merge link over n records (all of them, or from-to).
class CountingMergeSource : public IPrintMergeSource {
public:
    // A count of 0 stands for a link with no rows: MoveFirst then answers FALSE and GetPrintCount
    // gives 0 in modes other than from-to.
    explicit CountingMergeSource(LONG records) : m_records(records) {}
    BOOL SetPrintRange(DBPrintRange* range) override {
        m_range = *range;
        return TRUE;
    }
    // A from-to range is inclusive, so 2 to 4 counts 3 records, and it is not clamped to
    // m_records. The other modes, current record and marked records included, count the whole
    // source, so a test that prints the current record has to build its source with one record.
    LONG GetPrintCount(DBPrintRange* r) override {
        return r->mode == kMergeFromTo ? r->to - r->from + 1 : m_records;
    }
    BOOL MoveFirst() override {
        m_row = 0;
        return m_records > 0;
    }
    // Steps first and then compares with the count of the stored range: with 3 records it answers
    // TRUE, TRUE, FALSE, which makes 3 rows together with the one MoveFirst set. m_row counts from
    // the start of the range and is not a record number.
    BOOL MoveNext() override { return ++m_row < GetPrintCount(&m_range); }
    void ClearPrintRange() override { m_range = DBPrintRange{}; }
    LONG GetRecordCount() override { return m_records; }

private:
    LONG m_records;
    LONG m_row = 0;
    // MoveNext counts against this copy, so SetPrintRange has to come before the rows are walked;
    // until then, and after ClearPrintRange, it is a default range.
    DBPrintRange m_range;
};

class PageRenderTest : public PrinterTest {
protected:
    // The printer is registered before it is loaded and made current before a test creates a
    // document, because NewDoc requires the new layout to have picked up this very printer.
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterLabelPrinter("ZV Label", true);
        printer = GetPrinterList().Load("ZV Label", 0);
        ASSERT_NE(printer, nullptr);
        GetPrinterList().SetCurrent(printer);
    }
    // The document goes first, while the document services it was created under are still
    // installed. The automatic-length default is static and would otherwise carry over into the
    // next test.
    void TearDown() override {
        doc.reset();
        RemoveLabelDocumentServices();
        CLayoutSheet::s_autoLengthDefault = TRUE;
        PrinterTest::TearDown();
    }

    // Replaces the document of an earlier call. The ASSERT lines return from this helper only, so
    // after a failure here the calling test still runs on.
    void NewDoc(BOOL autoLength = FALSE) {
        doc = std::make_unique<CZvDoc>();
        // The unique_ptr owns the document, so it must not delete itself when it is closed.
        doc->m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_EQ(doc->GetLayout().m_pPrinter, printer);
        doc->GetLayout().m_bAutoLength = autoLength;
        // Runs after the length mode is changed, so that the layout's derived values follow the
        // new mode.
        doc->GetLayout().Recalc(0x1E);
    }

    // Shapes that cross band edges: rectangles, an ellipse, slanted lines.
    void AddShapes(LONG right = 1400) {
        // Only this rectangle and the last point of the polyline follow the right argument; the
        // ellipse and the other points stay put. A larger value therefore makes the drawing longer
        // without changing its height.
        auto* r = new CRectObj(CRect(20, 20, right, 300));
        r->m_brush.color = RGB(0, 0, 0);
        doc->AddObject(r, TRUE, nullptr);
        auto* e = new CRectObj(CRect(200, 60, 900, 420));
        e->m_nShape = CRectObj::ellipse;
        doc->AddObject(e, TRUE, nullptr);
        auto* p = new CPolyObj(CRect(0, 0, 0, 0));
        p->m_nKind = CPolyObj::polyline;
        for (POINT pt : {POINT{30, 400}, POINT{500, 90}, POINT{777, 433}, POINT{right, 150}})
            p->AddPoint(pt, nullptr, FALSE);
        doc->AddObject(p, TRUE, nullptr);
    }

    // A one-bit page of 301 x 197 dots at the printer's resolution.
    DeviceInfo OneBitDevice() const {
        SIZE res;
        doc->GetLayout().GetResolution(res);
        DeviceInfo info;
        // Neither side is a multiple of the usual test band: 301 = 4 x 64 + 45 and 197 = 3 x 50 +
        // 47, so the last column and the last row of bands are partial ones.
        info.width = 301;
        info.height = 197;
        info.dpiX = res.cx;
        info.dpiY = res.cy;
        info.bitsPixel = 1;
        info.technology = DT_RASPRINTER;
        return info;
    }
    static QImage BlankPage(const DeviceInfo& info) {
        QImage img(info.width, info.height, QImage::Format_Mono);
        // Index 0 is black and index 1 is white, so filling with 1 gives a white page.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(1);
        return img;
    }

    // The page drawn whole (the label's drawing routine over the page).
    QImage DrawnWhole(const DeviceInfo& info, const PageMapping& map) {
        QImage image = BlankPage(info);
        CDC dc;
        EXPECT_TRUE(dc.CreateImageDC(&image, &info));
        RenderPageDirect(*doc, dc.GetSafeHdc(), map);
        dc.DeleteDC();
        // Pages are compared as RGB32, so that equality means equal colours and does not depend on
        // how a one-bit image stores them.
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // Drawn band by band, in bands of several shapes, the page is the whole one.
    void ExpectBandsEqual(const QImage& whole, const DeviceInfo& info, const PageMapping& map) {
        // The sizes cut the page in different ways: 64 x 50 in both directions, 1000 x 7 into 29
        // strips over the full width, since the band is wider than the page, and 13 x 197 into 24
        // columns of full height.
        for (SIZE band : {SIZE{64, 50}, SIZE{1000, 7}, SIZE{13, 197}}) {
            SCOPED_TRACE(testing::Message() << "band " << band.cx << "x" << band.cy);
            QImage banded = BlankPage(info);
            CDC dc;
            ASSERT_TRUE(dc.CreateImageDC(&banded, &info));
            RenderPageBands(*doc, dc.GetSafeHdc(), map, band, TRUE);
            dc.DeleteDC();
            EXPECT_EQ(banded.convertToFormat(QImage::Format_RGB32), whole);
        }
    }

    QStringList Pages() const {
        return QDir(QString::fromStdString(OutputFolder("ZV Label")))
            .entryList({"*.png"}, QDir::Files, QDir::Name);
    }
    QImage PageImage(const QString& name) const {
        return QImage(QDir(QString::fromStdString(OutputFolder("ZV Label"))).filePath(name));
    }
    // Removes the folder along with its files; Pages() then lists nothing, as QDir gives an empty
    // list for a folder that does not exist. Tests that print several jobs call this before each
    // one, because pages of earlier jobs would be counted too.
    void ClearPages() const {
        QDir(QString::fromStdString(OutputFolder("ZV Label"))).removeRecursively();
    }

    // Borrowed from the printer list; the fixture does not delete it.
    CLabelPrinterInfo* printer = nullptr;
    std::unique_ptr<CZvDoc> doc;
};

TEST_F(PageRenderTest, BandsEqualDirectDrawingPixelForPixel) {
    NewDoc();
    AddShapes();
    const DeviceInfo info = OneBitDevice();
    ASSERT_GT(info.dpiX, 0);
    auto page = [&] { return BlankPage(info); };
    // The offset is not zero and differs in x and y, so a band that lost it or swapped its parts
    // would not match the whole page.
    const PageMapping map{info.dpiX, info.dpiY, POINT{3, 5}};
    QImage direct = page();
    {
        // The context lives in its own scope, so it is gone before the image it draws into is
        // compared.
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&direct, &info));
        RenderPageDirect(*doc, dc.GetSafeHdc(), map);
    }
    // Two blank pages would also be equal, so the comparisons below mean something only once the
    // shapes are known to show.
    ASSERT_NE(direct.convertToFormat(QImage::Format_RGB32),
              page().convertToFormat(QImage::Format_RGB32))
        << "the page shows the shapes";
    // The expected count is columns times rows, each rounded up: 301/64 gives 5 and 197/50 gives
    // 4, so 20 bands. A band of the page's own size gives 1, and bands one dot wide give 301.
    struct Case {
        SIZE band;
        int bands;
    } cases[] = {{{64, 50}, 5 * 4}, {{301, 197}, 1}, {{1000, 7}, 29}, {{1, 197}, 301}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band.cx << "x" << c.band.cy);
        QImage banded = page();
        CDC dc;
        ASSERT_TRUE(dc.CreateImageDC(&banded, &info));
        EXPECT_EQ(RenderPageBands(*doc, dc.GetSafeHdc(), map, c.band, TRUE), c.bands);
        dc.DeleteDC();
        EXPECT_EQ(banded.convertToFormat(QImage::Format_RGB32),
                  direct.convertToFormat(QImage::Format_RGB32));
    }
    // A cancel after the first band ends the page there.
    QImage cut = page();
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(&cut, &info));
    // The callback refuses to go on when first asked, and the band already drawn is counted: the
    // result is 1 out of the 20 this band size would take.
    EXPECT_EQ(RenderPageBands(*doc, dc.GetSafeHdc(), map, {64, 50}, TRUE, [] { return false; }), 1);
    // A page or a band with a zero side gives no bands, so the count never comes from a division
    // by zero.
    EXPECT_EQ(BandCount({0, 10}, {5, 5}), 0);
    EXPECT_EQ(BandCount({10, 10}, {0, 5}), 0);
}

// Text cut by band edges: glyphs drawn band by band join up exactly as when
// the page is drawn whole, for single-byte and double-byte text.
TEST_F(PageRenderTest, TextAcrossBandEdgesEqualsDirectDrawing) {
    // CreateObject finds CTextObj by its name, so the text classes have to be registered first.
    RegisterTextClasses();
    NewDoc();
    AddShapes();
    const DeviceInfo info = OneBitDevice();
    const PageMapping map{info.dpiX, info.dpiY, POINT{3, 5}};
    auto drawn = [&] { return DrawnWhole(info, map); };
    // Drawn before the texts are added: it is the baseline that shows whether they leave any mark
    // on the page.
    const QImage shapes = drawn();
    const char* lines[] = {"Shelf 12 gyp", "\x92\x49 A-4 \x83\x89\x83\x78\x83\x8b"};
    LONG top = 30;
    for (const char* line : lines) {
        auto* t = static_cast<CZvObj*>(CRuntimeClass::CreateObject("CTextObj"));
        ASSERT_NE(t, nullptr);
        t->MoveTo(CRect(25, top, 1180, top + 190));
        t->SetText(CString(line), 0);
        doc->AddObject(t, TRUE, nullptr);
        // Each box is 190 high, so a step of 200 leaves a gap of 10: the first spans 30 to 220,
        // the second 230 to 420.
        top += 200;
    }
    const QImage direct = drawn();
    ASSERT_NE(direct, shapes) << "the page shows the text";
    ExpectBandsEqual(direct, info, map);
}

// Arranged texts cut by band edges, turned and fitted: drawn band by band they join up as
// when the page is drawn whole.
TEST_F(PageRenderTest, ArrangedTextAcrossBandEdgesEqualsDirectDrawing) {
    RegisterTextClasses();
    NewDoc();
    const DeviceInfo info = OneBitDevice();
    const PageMapping map{info.dpiX, info.dpiY, POINT{3, 5}};
    auto drawn = [&] { return DrawnWhole(info, map); };
    const QImage blank = drawn();
    // Each entry holds the guide style, the orientation, the rotation and the box. The boxes do
    // not overlap, so no text can hide a fault in another.
    const struct {
        int style, orientation, rotation;
        CRect rect;
    } arts[] = {{2, 0, 0, CRect(20, 20, 600, 600)},
                {4, 5, 90, CRect(620, 30, 1180, 580)},
                {5, 2, 0, CRect(30, 620, 1180, 1000)}};
    for (const auto& a : arts) {
        auto* o = static_cast<CArtObj*>(CRuntimeClass::CreateObject("CArtObj"));
        ASSERT_NE(o, nullptr);
        o->m_nGuideStyle = a.style;
        o->SetDefaultGuide(a.style);
        o->m_nOrientation = a.orientation;
        o->m_strText = "Band \x93\xfa\x96\x7b edges";
        o->m_position = a.rect;
        if (a.rotation)
            o->SetRotation(a.rotation);
        doc->AddObject(o, TRUE, nullptr);
    }
    const QImage direct = drawn();
    ASSERT_NE(direct, blank) << "the page shows the arranged texts";
    ExpectBandsEqual(direct, info, map);
}

TEST_F(PageRenderTest, PagesWrittenByTheVirtualPrinter) {
    // A printer that makes the copies itself is sent each page once, which changes the expected
    // counts below; the property records which way the run went.
    const bool printerCopies = (printer->GetModelInfo()->capabilities & 0x20) != 0;
    RecordProperty("printerMakesCopies", printerCopies);
    struct Case {
        int range;
        LONG from, to;
        int copies, numbering;
        LONG records; // 0: no merge link
    } cases[] = {
        {kPrintAll, 0, 0, 2, -1, 0},   {kPrintAll, 0, 0, 1, 3, 0},     {kPrintAll, 0, 0, 2, 2, 3},
        {kPrintFromTo, 2, 4, 1, 0, 6}, {kPrintCurrent, 0, 0, 3, 1, 5}, {kPrintAll, 0, 0, 0, 1, 2},
    };
    NewDoc();
    AddShapes();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "range " << c.range << " copies " << c.copies << " numbering "
                     << c.numbering << " records " << c.records);
        ClearPages();
        // The source counts all its records in current-record mode, so for that case it is built
        // with a single one.
        CountingMergeSource merge(c.range == kPrintCurrent ? 1 : c.records);
        PrintOptions o;
        o.rangeMode = c.range;
        o.from = c.from;
        o.to = c.to;
        o.copies = c.copies;
        o.numberingCount = c.numbering;
        o.merge = c.records ? &merge : nullptr;
        LabelJobSettings s;
        s.title = "shapes";
        const LabelJobResult r = PrintLabelJob(*doc, o, s);
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.completed);
        EXPECT_TRUE(r.banded); // a label printer receives bands
        // The records that should print: 1 without a merge link, 3 for the inclusive range 2 to 4,
        // 1 for the current record, otherwise the whole source.
        const LONG records = c.records == 0 ? 1
                                            : (c.range == kPrintFromTo    ? c.to - c.from + 1
                                               : c.range == kPrintCurrent ? 1
                                                                          : c.records);
        // A numbering count of -1 or 0 means no numbering and still prints one step.
        const int steps = c.numbering >= 1 ? c.numbering : 1;
        // Zero copies sends no page, yet the job is expected to start and complete.
        const int copiesSent = c.copies == 0 ? 0 : (printerCopies ? 1 : c.copies);
        // The three factors multiply: 2 copies, 2 numbering steps and 3 records make 12 pages, or
        // 6 when the printer makes the copies.
        const qsizetype expected = qsizetype(copiesSent) * steps * records;
        EXPECT_EQ(r.pagesSent, expected);
        EXPECT_EQ(Pages().size(), expected);
    }
}

TEST_F(PageRenderTest, CancelledJobWritesNothing) {
    NewDoc();
    AddShapes();
    CLayoutSheet::s_directPrint = TRUE; // every printer then receives direct drawing
    PrintOptions o;
    o.copies = 1;
    o.numberingCount = 4;
    LabelJobSettings s;
    int asked = 0;
    // Answers TRUE twice and FALSE on the third call, so the job is stopped after it has begun
    // sending its 4 pages.
    s.abortProc = [&] { return ++asked < 3; };
    const LabelJobResult r = PrintLabelJob(*doc, o, s);
    CLayoutSheet::s_directPrint = FALSE;
    EXPECT_FALSE(r.banded);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.completed);
    // One page had been sent when the job stopped, but the folder stays empty: pages of a
    // cancelled job are not delivered.
    EXPECT_EQ(r.pagesSent, 1);
    EXPECT_TRUE(Pages().isEmpty());
}

TEST_F(PageRenderTest, AutoLengthPagesFollowTheLabel) {
    std::vector<QSize> sizes;
    for (LONG right : {1400, 2800}) {
        ClearPages();
        NewDoc(TRUE);
        AddShapes(right);
        PrintOptions o;
        LabelJobSettings s;
        const LabelJobResult r = PrintLabelJob(*doc, o, s);
        ASSERT_TRUE(r.completed);
        const QStringList pages = Pages();
        ASSERT_EQ(pages.size(), 1);
        sizes.push_back(PageImage(pages[0]).size());
    }
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NE(sizes[0], sizes[1]);
    // Compares the longer sides, so the check does not depend on which way the label's page is
    // turned when it is delivered.
    EXPECT_GT(std::max(sizes[1].width(), sizes[1].height()),
              std::max(sizes[0].width(), sizes[0].height()));
}

} // namespace

namespace {

// A merge link whose range holds no record prints nothing rather than the label's fields
// unmerged, and the job says so.
TEST_F(PageRenderTest, AMergeLinkWithoutRecordsPrintsNothing) {
    NewDoc();
    AddShapes();
    for (int range : {kPrintAll, kPrintMarked}) {
        SCOPED_TRACE(range);
        ClearPages();
        // With 0 records the source reports a count of 0 for both modes tried here, so the job has
        // nothing to merge.
        CountingMergeSource none(0);
        PrintOptions o;
        o.rangeMode = range;
        o.merge = &none;
        const LabelJobResult r = PrintLabelJob(*doc, o, LabelJobSettings{});
        // A cancelled job is not completed either; noRecords is what tells the two apart.
        EXPECT_TRUE(r.noRecords);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.pagesSent, 0);
        EXPECT_TRUE(Pages().isEmpty());
    }
}

// The progress moves with every band of a page, never back, and ends at 100.
TEST_F(PageRenderTest, ProgressMovesWithEveryBand) {
    NewDoc();
    AddShapes();
    const int savedX = CLayoutSheet::s_xBand, savedY = CLayoutSheet::s_yBand;
    // Small bands split each page into many, which gives the progress enough steps to be seen
    // within a page.
    CLayoutSheet::s_xBand = CLayoutSheet::s_yBand = 32;
    PrintOptions o;
    o.copies = 2;
    std::vector<int> seen;
    LabelJobSettings s;
    s.progress = [&](int percent) { seen.push_back(percent); };
    const LabelJobResult r = PrintLabelJob(*doc, o, s);
    // The band sizes are static, so they are put back before the ASSERT lines, which would leave
    // the test early and let later tests run with small bands.
    CLayoutSheet::s_xBand = savedX;
    CLayoutSheet::s_yBand = savedY;
    ASSERT_TRUE(r.completed);
    ASSERT_TRUE(r.banded);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.size(), std::size_t(2 * r.pagesSent));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // With 2 pages sent, the first page ends at 50, so a value strictly between 0 and 50 can come
    // only from bands inside that page.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](int p) {
        return p > 0 && p < 100 / r.pagesSent;
    })) << "the first page's bands move the progress before it ends";
    // One page done and 3 of 6 bands of the next make 1.5 of 4 pages, 37.5 percent, cut to 37.
    // Zero bands or zero pages give 0 instead of a division by zero.
    EXPECT_EQ(BandProgress(1, 3, 6, 4), 37);
    EXPECT_EQ(BandProgress(0, 0, 0, 4), 0);
    EXPECT_EQ(BandProgress(5, 1, 1, 0), 0);
}

} // namespace
