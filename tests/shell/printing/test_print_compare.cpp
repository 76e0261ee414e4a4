// What prints is what the label shows: every label of the fixtures is printed through the
// real print loop onto the virtual label printer, and each page is compared with a
// drawing of the same label made the way printing draws (a device context marked as
// printing, the paper and background under the objects, pictures through their
// two-colour copy when the page prints as a bitmap, colour bands copied onto the one-bit
// page), and with the screen's drawing where the two must agree.
#include "shell/printing/page_render.h"

#include "document/label/label_services.h"
#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/objects/bkgrobj.h"
#include "document/objects/rectobj.h"
#include "document/printers/label_printer_info.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/picture/image_obj.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/rgn.h"
#include "platform/print/mono_turn.h"
#include "tests/graphics/picture/picture_test_util.h"
#include "tests/support/printer_fixture.h"
#include "text/text_classes.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::string Fixture(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/fixtures/" + name;
}

// A page as the printer receives it: the printable area of HORZRES x VERTRES dots at the
// printing offset of the physical page.
struct PageFrame {
    int width = 0, height = 0; // printable area, dots
    int dpiX = 0, dpiY = 0;
    int physicalWidth = 0, physicalHeight = 0;
    int offsetX = 0, offsetY = 0; // the printable area on the physical page
    POINT mapOffset{0, 0};        // the label's shift by the printer's offset
};

struct LabelCase {
    const char* name;
    std::function<void(CZvDoc&)> build; // builds on a new label; none: the fixture file
    bool matchesScreen;                 // the screen shows what prints
    bool draft = false;                 // printed as a monochrome draft
};

class PrintCompareTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        InstallLabelDocumentServices();
        RegisterTextClasses();
        RegisterBarcodeClasses();
        RegisterPictureClasses();
        RegisterLabelPrinter("ZV Label", true);
        printer = GetPrinterList().Load("ZV Label", 0);
        ASSERT_NE(printer, nullptr);
        GetPrinterList().SetCurrent(printer);
        CImageObj::s_bPageAsBitmap = FALSE;
    }
    void TearDown() override {
        if (roundCaps && printer && printer->GetModelInfo())
            const_cast<PrinterModelInfo*>(printer->GetModelInfo())->capabilities &=
                ~DWORD(PRINTER_CAP_ROUND_LABEL);
        RemoveLabelDocumentServices();
        PrinterTest::TearDown();
    }

    std::unique_ptr<CZvDoc> Open(const LabelCase& c) {
        auto doc = std::make_unique<CZvDoc>();
        doc->m_bAutoDelete = FALSE;
        if (c.build) {
            EXPECT_TRUE(doc->OnNewDocument());
            doc->GetLayout().m_bAutoLength = FALSE;
            c.build(*doc);
        } else {
            EXPECT_TRUE(doc->OnOpenDocument(Fixture(c.name).c_str())) << c.name;
        }
        doc->GetLayout().m_pPrinter = printer;
        doc->GetLayout().Recalc(0x8000021E);
        return doc;
    }

    // The printer's page for the label, as the print loop prepares it (an automatic
    // length makes the page as long as the label).
    PageFrame Frame(CZvDoc& doc) {
        PageFrame f;
        HDC dc = printer->CreatePrinterDC();
        EXPECT_NE(dc, nullptr);
        if (!dc)
            return f;
        CLayoutSheet& layout = doc.GetLayout();
        if (layout.m_bAutoLength) {
            CRect paper, label;
            doc.GetLabelRect(&paper, &label, TRUE);
            const LONG length = layout.m_bPortrait ? paper.Height() : paper.Width();
            const int dpi = ::GetDeviceCaps(dc, layout.m_bPortrait ? LOGPIXELSY : LOGPIXELSX);
            if (HDC fresh = printer->ResetDCForPaper(dc, MulDiv(length, dpi, 720)))
                dc = fresh;
        }
        f.width = ::GetDeviceCaps(dc, HORZRES);
        f.height = ::GetDeviceCaps(dc, VERTRES);
        f.dpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
        f.dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
        f.physicalWidth = ::GetDeviceCaps(dc, PHYSICALWIDTH);
        f.physicalHeight = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
        f.offsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX);
        f.offsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
        const POINT off = printer->GetPrintOffset();
        f.mapOffset = layout.m_bPortrait ? off : POINT{off.y, off.x};
        printer->DeletePrinterDC(dc);
        return f;
    }

    // The label drawn on a colour page of the frame's printable area, then copied onto a
    // one-bit page: printing (a DC marked as printing, the paper with its background,
    // the objects) or the screen (the tape colours, the paper and the objects with the
    // screen's draw flags; the editor's guides around and on the label, which no label
    // shows, are left out).
    static QImage Drawn(CZvDoc& doc, const PageFrame& f, bool printing, bool draft = false) {
        // A draft is drawn one bit deep; other pages in colour.
        QImage colour(f.width, f.height, draft ? QImage::Format_Mono : QImage::Format_RGB32);
        if (draft)
            colour.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        colour.fill(draft ? 1u : 0xFFFFFFFFu);
        DeviceInfo info;
        info.width = f.width;
        info.height = f.height;
        info.dpiX = f.dpiX;
        info.dpiY = f.dpiY;
        info.bitsPixel = draft ? 1 : 32;
        info.technology = printing ? DT_RASPRINTER : DT_RASDISPLAY;
        CDC dc;
        EXPECT_TRUE(dc.CreateImageDC(&colour, &info));
        dc.m_bPrinting = printing;
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(f.dpiX, f.dpiY);
        dc.SetViewportOrg(-f.mapOffset.x, -f.mapOffset.y);
        const BOOL before = CImageObj::s_bPageAsBitmap;
        CImageObj::s_bPageAsBitmap =
            printing && doc.GetLayout().MustPrintAsBitmap(draft) ? TRUE : FALSE;
        RECT clip{};
        dc.GetClipBox(&clip);
        if (!printing)
            doc.SetTapeColors(&dc);
        doc.DrawLabelPaper(&dc, &clip, 0, TRUE);
        doc.DrawObjects(&dc, nullptr, clip);
        CImageObj::s_bPageAsBitmap = before;
        dc.DeleteDC();
        if (draft)
            return colour;

        QImage mono(f.width, f.height, QImage::Format_Mono);
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mono.fill(1);
        info.bitsPixel = 1;
        CDC from, to;
        EXPECT_TRUE(from.CreateImageDC(&colour));
        EXPECT_TRUE(to.CreateImageDC(&mono, &info));
        to.BitBlt(0, 0, f.width, f.height, &from, 0, 0, SRCCOPY);
        return mono;
    }

    // The screen's drawing painted in update rectangles of w x h dots, as the view paints
    // what it uncovers; a colour page.
    static QImage ScreenInTiles(CZvDoc& doc, const PageFrame& f, int w, int h) {
        QImage colour(f.width, f.height, QImage::Format_RGB32);
        colour.fill(0xFFFFFFFFu);
        DeviceInfo info;
        info.width = f.width;
        info.height = f.height;
        info.dpiX = f.dpiX;
        info.dpiY = f.dpiY;
        info.bitsPixel = 32;
        info.technology = DT_RASDISPLAY;
        CDC dc;
        EXPECT_TRUE(dc.CreateImageDC(&colour, &info));
        for (int y = 0; y < f.height; y += h)
            for (int x = 0; x < f.width; x += w) {
                const int saved = dc.SaveDC();
                dc.SetMapMode(MM_ANISOTROPIC);
                dc.SetWindowExt(720, 720);
                dc.SetViewportExt(f.dpiX, f.dpiY);
                dc.SetViewportOrg(-f.mapOffset.x, -f.mapOffset.y);
                CRgn tile;
                tile.CreateRectRgn(x, y, x + w, y + h);
                dc.SelectClipRgn(&tile);
                RECT clip{};
                dc.GetClipBox(&clip);
                doc.SetTapeColors(&dc);
                doc.DrawLabelPaper(&dc, &clip, 0, TRUE);
                doc.DrawObjects(&dc, nullptr, clip);
                dc.RestoreDC(saved);
            }
        return colour;
    }

    // The printable area of a delivered page (pages run along the tape: a landscape
    // label's page is turned back first).
    static QImage PrintableArea(const QImage& delivered, const PageFrame& f, bool landscape) {
        QImage page = landscape ? delivered.transformed(QTransform().rotate(90)) : delivered;
        EXPECT_EQ(page.size(), QSize(f.physicalWidth, f.physicalHeight));
        return page.copy(f.offsetX, f.offsetY, f.width, f.height);
    }

    QImage PrintOnePage(CZvDoc& doc, bool draft = false) {
        QDir out(QString::fromStdString(OutputFolder("ZV Label")));
        out.removeRecursively();
        PrintOptions options;
        options.monoDraft = draft;
        LabelJobSettings settings;
        settings.title = "compare";
        const LabelJobResult r = PrintLabelJob(doc, options, settings);
        EXPECT_TRUE(r.completed);
        EXPECT_TRUE(r.banded);
        const QStringList pages = out.entryList({"*.png"}, QDir::Files, QDir::Name);
        EXPECT_EQ(pages.size(), 1);
        return pages.isEmpty() ? QImage() : QImage(out.filePath(pages[0]));
    }

    // Pixels that differ within rect (the whole page when empty); the images go beside
    // the test's output when they do.
    static long Differ(const QImage& a, const QImage& b, const QRect& within, const char* name,
                       const char* what) {
        if (a.size() != b.size())
            return -1;
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        const QRect r = within.isEmpty() ? x.rect() : within.intersected(x.rect());
        long n = 0;
        for (int j = r.top(); j <= r.bottom(); ++j)
            for (int i = r.left(); i <= r.right(); ++i)
                if (x.pixel(i, j) != y.pixel(i, j)) {
                    if (n < 30 && std::getenv("ZV_KEEP_COMPARE"))
                        fprintf(stderr, "%s %s (%d,%d) %08x %08x\n", name, what, i, j,
                                x.pixel(i, j), y.pixel(i, j));
                    ++n;
                }
        if (n && std::getenv("ZV_KEEP_COMPARE")) {
            const QString base =
                QString("%1/%2-%3").arg(std::getenv("ZV_KEEP_COMPARE"), name, what);
            x.save(base + "-a.png");
            y.save(base + "-b.png");
        }
        return n;
    }

    CLabelPrinterInfo* printer = nullptr;
    bool roundCaps = false;
};

// A picture of grey steps: printed as a bitmap it is dithered, never solid.
CImageObj* GreyPicture(const CRect& at) {
    pictest::Block pic = pictest::MakePicture(64, 32, 8);
    BYTE* bits = DibGetBits(pic.get());
    const int stride = (64 + 3) & ~3;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            bits[y * stride + x] = BYTE(96 + (x / 16) * 16);
    auto* o = new CImageObj(at, 0);
    EXPECT_TRUE(o->SetPictureData(DibDuplicate(pic.get()), DibBlockSize(pic.get())));
    EXPECT_TRUE(o->SetNaturalSize(TRUE));
    o->PlaceInRect(at.left, at.top, at.right, at.bottom);
    return o;
}

// A one-bit picture of a checkerboard of 4 x 4 cells.
CImageObj* OneBitPicture(const CRect& at) {
    pictest::Block pic = pictest::MakePicture(32, 32, 1);
    BYTE* bits = DibGetBits(pic.get());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x / 4) + (y / 4)) % 2)
                bits[y * 4 + x / 8] |= BYTE(0x80 >> (x % 8));
    auto* o = new CImageObj(at, 0);
    EXPECT_TRUE(o->SetPictureData(DibDuplicate(pic.get()), DibBlockSize(pic.get())));
    EXPECT_TRUE(o->SetNaturalSize(TRUE));
    o->PlaceInRect(at.left, at.top, at.right, at.bottom);
    return o;
}

CRect LabelRect(CZvDoc& doc) {
    RECT label{};
    doc.GetLabelRect(nullptr, &label, FALSE);
    CRect r(label);
    r.NormalizeRect();
    return r;
}

void AddShapes(CZvDoc& doc) {
    const CRect l = LabelRect(doc);
    auto* r = new CRectObj(CRect(l.left + 20, l.top + 20, l.left + l.Width() / 2, l.bottom - 40));
    r->m_brush = ZvBrush{ZV_BS_SOLID, RGB(0, 0, 0), 0};
    doc.AddObject(r, TRUE, nullptr);
    auto* e = new CRectObj(CRect(l.left + l.Width() / 3, l.top + 10, l.right - 20, l.bottom - 10));
    e->m_nShape = CRectObj::ellipse;
    doc.AddObject(e, TRUE, nullptr);
}

CBcdObj* Barcode(const CRect& at, int protocol, const char* data) {
    auto* o = new CBcdObj(at);
    o->bcdSetup.Protocol = protocol;
    o->bcdSetup.Width = 1;
    o->SetText(data, 0);
    o->Regenerate();
    o->m_position = at;
    return o;
}

const LabelCase kLabels[] = {
    {"shapes.lbl", {}, true},
    {"text.lbl", {}, true},
    {"auto1400.lbl", {}, true},
    {"auto2800.lbl", {}, true},
    {"bcd_linear.lbl", {}, true},
    {"bcd_retail.lbl", {}, true},
    {"bcd_codabar.lbl", {}, true},
    {"bcd_qrcode.lbl", {}, true},
    {"bcd_pdf417.lbl", {}, true},
    {"solid background",
     [](CZvDoc& doc) {
         doc.GetBackground()->m_brush = ZvBrush{ZV_BS_SOLID, RGB(0, 0, 0), 1};
         const CRect l = LabelRect(doc);
         auto* r = new CRectObj(CRect(l.left + 60, l.top + 60, l.right - 60, l.bottom - 60));
         r->m_brush = ZvBrush{ZV_BS_SOLID, RGB(255, 255, 255), 0};
         doc.AddObject(r, TRUE, nullptr);
     },
     true},
    {"pattern background",
     [](CZvDoc& doc) {
         doc.GetBackground()->m_brush = ZvBrush{ZV_BS_PATTERN, RGB(0, 0, 0), 7};
         AddShapes(doc);
     },
     true},
    {"landscape shapes",
     [](CZvDoc& doc) {
         doc.GetLayout().m_bPortrait = FALSE;
         AddShapes(doc);
     },
     true},
    {"portrait shapes",
     [](CZvDoc& doc) {
         doc.GetLayout().m_bPortrait = TRUE;
         AddShapes(doc);
     },
     true},
    // A barcode whose data is invalid shows a hatched box on the screen, and prints
    // nothing.
    {"invalid barcode",
     [](CZvDoc& doc) {
         const CRect l = LabelRect(doc);
         CBcdObj* bad =
             Barcode(CRect(l.left + 20, l.top + 20, l.right - 20, l.bottom - 20), 4, "not digits");
         EXPECT_FALSE(bad->IsValid());
         doc.AddObject(bad, TRUE, nullptr);
     },
     false},
    // Grey pictures of a monochrome label print as a draft through their dithered
    // two-colour copy; the screen shows them grey.
    {"monochrome grey picture",
     [](CZvDoc& doc) {
         doc.GetLayout().m_bMonochrome = TRUE;
         const CRect l = LabelRect(doc);
         doc.AddObject(GreyPicture(CRect(l.left + 20, l.top + 20, l.left + 660, l.bottom - 20)),
                       TRUE, nullptr);
     },
     false, true},
    {"monochrome shapes draft",
     [](CZvDoc& doc) {
         doc.GetLayout().m_bMonochrome = TRUE;
         AddShapes(doc);
     },
     true, true},
    {"colour grey picture",
     [](CZvDoc& doc) {
         const CRect l = LabelRect(doc);
         doc.AddObject(GreyPicture(CRect(l.left + 20, l.top + 20, l.left + 660, l.bottom - 20)),
                       TRUE, nullptr);
     },
     true},
    {"one-bit picture",
     [](CZvDoc& doc) {
         const CRect l = LabelRect(doc);
         doc.AddObject(OneBitPicture(CRect(l.left + 30, l.top + 15, l.left + 350, l.bottom - 25)),
                       TRUE, nullptr);
         CImageObj* clipped =
             OneBitPicture(CRect(l.left + 400, l.top + 15, l.left + 720, l.bottom - 25));
         clipped->SetTransparent(TRUE);
         doc.AddObject(clipped, TRUE, nullptr);
     },
     true},
    {"monochrome one-bit picture",
     [](CZvDoc& doc) {
         doc.GetLayout().m_bMonochrome = TRUE;
         const CRect l = LabelRect(doc);
         doc.AddObject(OneBitPicture(CRect(l.left + 30, l.top + 15, l.left + 350, l.bottom - 25)),
                       TRUE, nullptr);
     },
     true},
};

TEST_F(PrintCompareTest, EveryLabelPrintsAsPrintingDrawsAndAsTheScreenShowsIt) {
    for (const LabelCase& c : kLabels) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CZvDoc> doc = Open(c);
        const PageFrame f = Frame(*doc);
        ASSERT_GT(f.width, 0);
        const bool landscape = !doc->GetLayout().m_bPortrait;
        const QImage printed = PrintableArea(PrintOnePage(*doc, c.draft), f, landscape);
        const QImage expected = Drawn(*doc, f, true, c.draft);
        if (std::getenv("ZV_KEEP_COMPARE"))
            printed.save(QString("%1/%2-printed.png").arg(std::getenv("ZV_KEEP_COMPARE"), c.name));
        EXPECT_EQ(Differ(printed, expected, {}, c.name, "print"), 0);
        if (std::string(c.name) == "monochrome grey picture") {
            // Dithered: the picture covers most of the page, neither solid nor empty.
            const QImage grey = printed.convertToFormat(QImage::Format_Grayscale8);
            long black = 0;
            for (int y = 0; y < grey.height(); ++y)
                for (int x = 0; x < grey.width(); ++x)
                    black += grey.pixelColor(x, y).value() < 128;
            const double share = double(black) / (grey.width() * grey.height());
            EXPECT_GT(share, 0.1);
            EXPECT_LT(share, 0.8) << "the grey picture prints solid";
        }
        if (!c.matchesScreen)
            continue;
        // Within the label (the screen frames it with decorations) the screen shows what
        // prints.
        CRect label = LabelRect(*doc);
        const QRect inside(MulDiv(label.left, f.dpiX, 720) - f.mapOffset.x + 2,
                           MulDiv(label.top, f.dpiY, 720) - f.mapOffset.y + 2,
                           MulDiv(label.Width(), f.dpiX, 720) - 4,
                           MulDiv(label.Height(), f.dpiY, 720) - 4);
        EXPECT_EQ(Differ(printed, Drawn(*doc, f, false), inside, c.name, "screen"), 0);
    }
}

// On a round label the objects print only within the ellipse inside the label; the
// screen shows them whole.
TEST_F(PrintCompareTest, RoundLabelsPrintWithinTheirEllipse) {
    ASSERT_NE(printer->GetModelInfo(), nullptr);
    const_cast<PrinterModelInfo*>(printer->GetModelInfo())->capabilities |= PRINTER_CAP_ROUND_LABEL;
    roundCaps = true;
    const LabelCase round{"round",
                          [](CZvDoc& doc) {
                              auto* all = new CRectObj(LabelRect(doc));
                              all->m_brush = ZvBrush{ZV_BS_SOLID, RGB(0, 0, 0), 0};
                              doc.AddObject(all, TRUE, nullptr);
                          },
                          false};
    std::unique_ptr<CZvDoc> doc = Open(round);
    const PageFrame f = Frame(*doc);
    const QImage printed = PrintableArea(PrintOnePage(*doc), f, !doc->GetLayout().m_bPortrait);
    EXPECT_EQ(Differ(printed, Drawn(*doc, f, true), {}, "round", "print"), 0);
    // A rectangle over the whole label: its corners stay white, its middle is black.
    const CRect label = LabelRect(*doc);
    const QPoint corner(MulDiv(label.left, f.dpiX, 720) - f.mapOffset.x + 1,
                        MulDiv(label.top, f.dpiY, 720) - f.mapOffset.y + 1);
    const QPoint middle(MulDiv(label.CenterPoint().x, f.dpiX, 720) - f.mapOffset.x,
                        MulDiv(label.CenterPoint().y, f.dpiY, 720) - f.mapOffset.y);
    ASSERT_TRUE(printed.rect().contains(corner));
    ASSERT_TRUE(printed.rect().contains(middle));
    EXPECT_EQ(printed.pixel(corner), qRgb(255, 255, 255));
    EXPECT_EQ(printed.pixel(middle), qRgb(0, 0, 0));
}

} // namespace

namespace {

// Pictures look the same whichever part of them the screen paints: painted in update
// rectangles they equal the page drawn at once (which the test above finds equal to what
// prints).
TEST_F(PrintCompareTest, PicturesPaintedInPartsEqualThePicturesDrawnWhole) {
    for (const LabelCase& c : kLabels) {
        const std::string name = c.name;
        if (name != "one-bit picture" && name != "colour grey picture")
            continue;
        SCOPED_TRACE(name);
        std::unique_ptr<CZvDoc> doc = Open(c);
        const PageFrame f = Frame(*doc);
        const QImage whole = ScreenInTiles(*doc, f, f.width, f.height);
        for (QSize tile : {QSize(37, 53), QSize(64, 64), QSize(500, 11)}) {
            SCOPED_TRACE(testing::Message() << "tiles " << tile.width() << "x" << tile.height());
            const QImage parts = ScreenInTiles(*doc, f, tile.width(), tile.height());
            EXPECT_EQ(Differ(parts, whole, {}, c.name, "tiles"), 0);
        }
    }
}

} // namespace
