// Print setup and print preview under the offscreen platform: the sheet's
// printer and page setup pages changing printer, tape and orientation, the
// printer objects on every way out of the sheet, and the preview's pages,
// zoom, print setup, printing and closing.
#include "editor_fixture.h"
#include "golden_compare.h"
#include "printer_world.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "document/printers/printer_list.h"
#include "document/printers/printer_model.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/objdock.h"
#include "shell/mainfrm.h"
#include "shell/panelmsg.h"
#include "shell/preview.h"
#include "shell/printsetup.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <array>
#include <functional>

namespace {

constexpr const char* kPrinterA = "Zelvo Label Printer";
constexpr const char* kPrinterB = "Zelvo Label Printer B";

QString Fixture(const char* name) {
    return QString(ZV_SOURCE_DIR "/tests/shell/printing/fixtures/") + name;
}

// Runs `answer` once a modal window whose form has that name shows.
void WhenModalShows(const char* form, std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    const QString name = form;
    QObject::connect(timer, &QTimer::timeout, [timer, answer, name] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg || (!dlg->findChild<QWidget*>(name) && dlg->objectName() != name))
            return;
        timer->stop();
        timer->deleteLater();
        answer(dlg);
    });
    timer->start();
}

CZvPrintSetupSheet* SheetOf(QWidget* dlg) {
    return dynamic_cast<CZvPrintSetupSheet*>(CWnd::FromWidget(dlg));
}

void Choose(CWnd& page, int id, const QString& text) {
    auto* list = qobject_cast<QComboBox*>(page.GetDlgItemWidget(id));
    ASSERT_NE(list, nullptr) << id;
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
}

void Click(CWnd& page, int id) {
    auto* button = qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

bool Known(const CLabelPrinterInfo* printer) {
    for (CLabelPrinterInfo* p : GetPrinterList().GetPrinters())
        if (p == printer)
            return true;
    return false;
}

} // namespace

class PrintSetupTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The second printer is registered last: it is the default one.
        RegisterPrinter(kPrinterB);
        RegisterPrinter(kPrinterA);
        for (const char* name : {"shapes.lbl", "merged.lbl", "merged.zvdb"})
            ASSERT_TRUE(QFile::copy(Fixture(name), dir.filePath(name))) << name;
        ASSERT_TRUE(Start());
    }
    void Open(const char* name) {
        ASSERT_NE(app->OpenDocumentFile(dir.filePath(name).toLocal8Bit().constData()), nullptr);
        Pump();
        ASSERT_NE(ActiveView(), nullptr);
    }
    int Pages() const {
        return int(QDir(dir.filePath("out")).entryList({"*.png"}, QDir::Files).size());
    }
    void Command(UINT id) { Main()->SendMessage(WM_COMMAND, id); }
};

TEST_F(PrintSetupTest, ChangesPrinterTapeAndOrientationOfTheLabel) {
    Open("shapes.lbl");
    CLayoutSheet& layout = ActiveDoc()->GetLayout();
    ASSERT_EQ(layout.GetPrinterName(), kPrinterA);
    const BOOL wasPortrait = layout.m_bPortrait;
    QImage printerPage, setupPage;
    int mode = 0;
    bool turnable = false, lengthEditable = false;
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->GetPageCount(), 2);
        QCoreApplication::processEvents();
        printerPage = dlg->grab().toImage();
        Choose(sheet->m_printerPage, IDC_PRINTER_MAKER_LIST, kPrinterB);
        EXPECT_TRUE(sheet->m_printerPage.IsDlgButtonChecked(IDC_PRINTER_MAKER_RADIO));
        // Leaving the printer page hands the chosen printer to the working layout.
        sheet->SetActivePage(1);
        EXPECT_EQ(sheet->m_layout.GetPrinterName(), kPrinterB);
        CZvPrintSetupPage& page = sheet->m_setupPage;
        mode = page.Mode();
        Choose(page, IDC_SETUP_WIDTH_LIST, "24 mm");
        // Automatic length off: the length can be typed.
        Click(page, IDC_SETUP_AUTO_LENGTH);
        lengthEditable = page.GetDlgItem(IDC_SETUP_LENGTH)->IsWindowEnabled();
        if (auto* length = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(IDC_SETUP_LENGTH))) {
            length->setText("60");
            emit length->editingFinished();
        }
        turnable = page.GetDlgItem(IDC_SETUP_LANDSCAPE)->IsWindowEnabled();
        Click(page, wasPortrait ? IDC_SETUP_LANDSCAPE : IDC_SETUP_PORTRAIT);
        QCoreApplication::processEvents();
        setupPage = dlg->grab().toImage();
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_EQ(mode, 4) << "the virtual printer chooses media, the tape in the width list";
    CLayoutSheet& after = ActiveDoc()->GetLayout();
    EXPECT_EQ(after.GetPrinterName(), kPrinterB);
    EXPECT_TRUE(Known(after.m_pPrinter)) << "the list holds the printer the label prints on";
    EXPECT_EQ(after.m_nPaperId, 261);
    EXPECT_EQ(after.m_nWidth, MulDiv(170, 720, 180));
    EXPECT_TRUE(lengthEditable);
    EXPECT_FALSE(after.m_bAutoLength);
    EXPECT_NEAR(after.m_nLength, 1701, 4) << "60 mm";
    EXPECT_TRUE(turnable) << "the virtual printer turns its pages";
    EXPECT_NE(after.m_bPortrait, wasPortrait);
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(boxes.empty());
    CompareGolden(printerPage, "print_setup_printer.png");
    CompareGolden(setupPage, "print_setup_page.png");

    // The label prints on the chosen printer.
    WhenModalShows("Dialog12600", [](QWidget* dlg) {
        if (auto* ok = dlg->findChild<QPushButton*>("ok"))
            ok->click();
    });
    Command(ID_FILE_PRINT);
    Pump();
    EXPECT_EQ(Pages(), 1);
}

// What a window is sent by WM_PANEL_PAGE: the code and the paper id (of the
// whole layout for -1, which the receiver owns).
class PageRecorder : public CWnd {
public:
    std::vector<std::pair<int, LONG>> seen;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PANEL_PAGE)
            return 0;
        const int code = int(INT_PTR(wParam));
        if (code == ZV_PAGE_WHOLE)
            seen.emplace_back(code, TakePanelLayout(lParam)->m_nPaperId);
        else
            seen.emplace_back(code, LONG(lParam));
        return 1;
    }
};

// OK with a media entry: the view gets the whole layout and then the media
// through its media handler, which gives the label the media's side margins.
TEST_F(PrintSetupTest, ApplyHandsAMediaEntryToTheViewsMediaHandler) {
    Open("shapes.lbl");
    CLayoutSheet& layout = ActiveDoc()->GetLayout();
    ASSERT_NE(layout.m_pPrinter, nullptr);
    // The virtual printer's driver lists no media of its own: one is added
    // to the model for the test.
    auto* model = const_cast<PrinterModelInfo*>(layout.m_pPrinter->GetModelInfo());
    ASSERT_NE(model, nullptr);
    MediaEntry media;
    media.id = 900;
    media.autoLength = 1;
    model->media.push_back(media);
    const LONG tape = layout.m_nPaperId;
    struct Case {
        LONG paper;
        std::vector<std::pair<int, LONG>> sent;
    } cases[] = {
        {900, {{ZV_PAGE_WHOLE, 900}, {ZV_PAGE_MEDIA, 900}}},
        {tape, {{ZV_PAGE_WHOLE, tape}}},
    };
    for (const Case& c : cases) {
        CZvPrintSetupSheet sheet;
        sheet.m_layout = layout;
        sheet.m_layout.m_nPaperId = c.paper;
        PageRecorder view;
        EXPECT_EQ(sheet.Apply(&view), 1);
        EXPECT_EQ(view.seen, c.sent) << c.paper;
    }
    model->media.pop_back();
}

// Margins typed in the sheet reach the side the orientation maps the edit to
// (the layout keeps them in the printer's orientation), within what the
// printer allows; text that is no number keeps the margin.
TEST_F(PrintSetupTest, TypedMarginsReachTheirSideInEitherOrientation) {
    Open("shapes.lbl");
    // The side of the layout's margins (left, top, right, bottom) each edit
    // reaches.
    const struct {
        int portrait;
        int edit;
        int side;
    } cases[] = {
        {1, IDC_SETUP_MARGIN_LEFT, 0},  {1, IDC_SETUP_MARGIN_TOP, 1},
        {1, IDC_SETUP_MARGIN_RIGHT, 2}, {1, IDC_SETUP_MARGIN_BOTTOM, 3},
        {0, IDC_SETUP_MARGIN_LEFT, 1},  {0, IDC_SETUP_MARGIN_TOP, 2},
        {0, IDC_SETUP_MARGIN_RIGHT, 3}, {0, IDC_SETUP_MARGIN_BOTTOM, 0},
    };
    auto sides = [](const CRect& r) {
        return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom};
    };
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(1);
        CZvPrintSetupPage& page = sheet->m_setupPage;
        CLayoutSheet& layout = sheet->m_layout;
        auto type = [&](int id, const char* text) {
            auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(id));
            ASSERT_NE(edit, nullptr);
            edit->setText(text);
            page.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
        };
        for (const auto& c : cases) {
            Click(page, c.portrait ? IDC_SETUP_PORTRAIT : IDC_SETUP_LANDSCAPE);
            type(c.edit, "0");
            const auto before = sides(layout.m_margins);
            type(c.edit, "x");
            EXPECT_EQ(sides(layout.m_margins), before) << c.edit;
            type(c.edit, "8"); // 227 units, which the printer may cut to its own maximum
            auto expected = before;
            const auto after = sides(layout.m_margins);
            EXPECT_GT(after[size_t(c.side)], before[size_t(c.side)]) << c.portrait << " " << c.edit;
            EXPECT_LE(after[size_t(c.side)], 227) << c.portrait << " " << c.edit;
            expected[size_t(c.side)] = after[size_t(c.side)];
            EXPECT_EQ(after, expected) << c.portrait << " " << c.edit;
        }
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
}

// A label printer without barcodes: the object dock dims its barcode item
// and the insert is refused from the menu and from the dock.
TEST_F(PrintSetupTest, APrinterWithoutBarcodesDimsTheDocksBarcode) {
    Open("shapes.lbl");
    CObjectDock* dock = Main()->GetObjectDock();
    ASSERT_NE(dock, nullptr);
    auto barcodeDimmed = [&] {
        for (int row = 0; row < dock->Palette()->count(); ++row)
            if (ObjectPaletteModel::CommandOf(dock->Model().Items()[size_t(row)]) ==
                ID_INSERT_BARCODE)
                return !(dock->Palette()->item(row)->flags() & Qt::ItemIsEnabled);
        return true; // not offered at all
    };
    ASSERT_FALSE(barcodeDimmed()) << "the label printer prints barcodes";
    // The label's printer model loses its barcodes (as a model whose tables
    // say so has none); print setup hands the label its layout again.
    auto* model =
        const_cast<PrinterModelInfo*>(ActiveDoc()->GetLayout().m_pPrinter->GetModelInfo());
    ASSERT_NE(model, nullptr);
    model->capabilities &= ~DWORD(0x1);
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_TRUE(barcodeDimmed());
    CCmdUI ui;
    ui.m_nID = ID_INSERT_BARCODE;
    ActiveView()->OnUpdateInsertBarcode(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    const int objects = ActiveDoc()->GetObjects().GetCount();
    CRect square;
    ActiveView()->GetDefaultInsertRect(square);
    EXPECT_FALSE(ActiveView()->InsertObject(ID_INSERT_BARCODE, square));
    EXPECT_EQ(ActiveDoc()->GetObjects().GetCount(), objects);
    // Barcodes again: the item is offered once the view is activated.
    model->capabilities |= 0x1;
    ActiveView()->OnActivateView(FALSE, nullptr, ActiveView());
    ActiveView()->OnActivateView(TRUE, ActiveView(), nullptr);
    EXPECT_FALSE(barcodeDimmed());
}

// Every way through the sheet: the label and the printer list keep objects
// that live, and the printer's settings are the label's again after Cancel
// (AddressSanitizer sees any object freed while in use).
TEST_F(PrintSetupTest, PrinterObjectsSurviveEveryPathThroughOkAndCancel) {
    Open("shapes.lbl");
    enum End { kOk, kCancel, kClose, kApplyDefault };
    struct Case {
        const char* name;
        const char* printer; // chosen in the maker list (nullptr: none)
        bool backAgain;      // then the first printer chosen again
        const char* tape;    // chosen in the width list of the page setup page (nullptr: none)
        End end;
        const char* expected; // the label's printer afterwards
    } cases[] = {
        {"ok unchanged", nullptr, false, nullptr, kOk, kPrinterA},
        {"cancel after tape", nullptr, false, "24 mm", kCancel, kPrinterA},
        {"cancel after printer and tape", kPrinterB, false, "9 mm", kCancel, kPrinterA},
        {"window closed after printer", kPrinterB, false, "6 mm", kClose, kPrinterA},
        {"ok after printer", kPrinterB, false, "12 mm", kOk, kPrinterB},
        {"there and back, ok", kPrinterA, true, nullptr, kOk, kPrinterB},
        {"default button, cancel", kPrinterA, false, nullptr, kApplyDefault, kPrinterB},
        {"ok back to the first", kPrinterA, false, "18 mm", kOk, kPrinterA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLayoutSheet& layout = ActiveDoc()->GetLayout();
        const LONG paperBefore = layout.m_nPaperId;
        const QString before = static_cast<const char*>(layout.GetPrinterName());
        WhenModalShows("Page12700", [&](QWidget* dlg) {
            CZvPrintSetupSheet* sheet = SheetOf(dlg);
            ASSERT_NE(sheet, nullptr);
            CZvPrintDriverPage& printers = sheet->m_printerPage;
            if (c.printer) {
                Choose(printers, IDC_PRINTER_MAKER_LIST, c.printer);
                sheet->SetActivePage(1);
                if (c.backAgain) {
                    sheet->SetActivePage(0);
                    Choose(printers, IDC_PRINTER_MAKER_LIST, before);
                    sheet->SetActivePage(1);
                    sheet->SetActivePage(0);
                    Choose(printers, IDC_PRINTER_MAKER_LIST,
                           c.printer == std::string(kPrinterA) ? kPrinterB : kPrinterA);
                    sheet->SetActivePage(1);
                }
            }
            if (c.tape) {
                sheet->SetActivePage(1);
                Choose(sheet->m_setupPage, IDC_SETUP_WIDTH_LIST, c.tape);
            }
            switch (c.end) {
            case kOk:
                sheet->SendMessage(WM_COMMAND, IDOK, 0);
                break;
            case kCancel:
                sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
                break;
            case kClose:
                static_cast<QDialog*>(dlg)->reject();
                break;
            case kApplyDefault:
                sheet->SetActivePage(0);
                Click(printers, IDC_PRINTER_MAKE_DEFAULT);
                sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
                break;
            }
        });
        Command(ID_FILE_PRINT_SETUP);
        Pump();
        CLayoutSheet& after = ActiveDoc()->GetLayout();
        EXPECT_EQ(after.GetPrinterName(), c.expected);
        ASSERT_TRUE(Known(after.m_pPrinter));
        if (c.end != kOk) {
            EXPECT_EQ(after.m_nPaperId, paperBefore);
            // The printer holds the label's paper again.
            PaperSettings s;
            after.m_pPrinter->GetPaperSettings(s);
            EXPECT_EQ(s.paperId, paperBefore);
        }
        // Every printer of the list still answers.
        for (CLabelPrinterInfo* p : GetPrinterList().GetPrinters())
            EXPECT_FALSE(p->DisplayName().empty());
    }
    EXPECT_TRUE(boxes.empty());
}

// The label printer's own settings dialog from the printer page: Cancel
// changes nothing, OK gives the working layout the tape chosen there.
TEST_F(PrintSetupTest, DriverSettingsOfTheLabelPrinterReachTheWorkingLayout) {
    Open("shapes.lbl");
    const LONG paperBefore = ActiveDoc()->GetLayout().m_nPaperId;
    ASSERT_NE(paperBefore, 261);
    LONG afterCancel = 0, afterOk = 0;
    auto answerDriver = [](bool ok) {
        WhenModalShows("VirtualPrinterSettings", [ok](QWidget* driver) {
            auto* tape = driver->findChild<QComboBox*>("tape");
            ASSERT_NE(tape, nullptr);
            tape->setCurrentIndex(tape->findData(261));
            if (ok)
                static_cast<QDialog*>(driver)->accept();
            else
                static_cast<QDialog*>(driver)->reject();
        });
    };
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        answerDriver(false);
        Click(sheet->m_printerPage, IDC_PRINTER_MAKER_PROPERTIES);
        afterCancel = sheet->m_layout.m_nPaperId;
        answerDriver(true);
        Click(sheet->m_printerPage, IDC_PRINTER_MAKER_PROPERTIES);
        afterOk = sheet->m_layout.m_nPaperId;
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_EQ(afterCancel, paperBefore);
    EXPECT_EQ(afterOk, 261);
    CLayoutSheet& after = ActiveDoc()->GetLayout();
    EXPECT_EQ(after.m_nPaperId, 261);
    EXPECT_TRUE(Known(after.m_pPrinter));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintSetupTest, WithoutALabelThePrinterPageChoosesTheCurrentPrinter) {
    bool onePage = false, otherDisabled = false, otherRefused = false;
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        onePage = sheet->GetPageCount() == 1;
        // No other printer is installed: its list and radio are disabled, and
        // choosing that kind anyway is refused.
        CZvPrintDriverPage& page = sheet->m_printerPage;
        otherDisabled = !page.GetDlgItem(IDC_PRINTER_OTHER_LIST)->IsWindowEnabled() &&
                        !page.GetDlgItem(IDC_PRINTER_OTHER_RADIO)->IsWindowEnabled();
        page.CheckDlgButton(IDC_PRINTER_OTHER_RADIO, BST_CHECKED);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PRINTER_OTHER_RADIO, BN_CLICKED), 0);
        otherRefused = page.IsDlgButtonChecked(IDC_PRINTER_MAKER_RADIO) &&
                       !page.IsDlgButtonChecked(IDC_PRINTER_OTHER_RADIO) && page.m_nKind == 0;
        Choose(sheet->m_printerPage, IDC_PRINTER_MAKER_LIST, kPrinterB);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(RunAppPrintSetup());
    EXPECT_TRUE(onePage);
    EXPECT_TRUE(otherDisabled);
    EXPECT_TRUE(otherRefused);
    CLabelPrinterInfo* current = GetPrinterList().GetCurrent();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->DisplayName(), kPrinterB);
    EXPECT_TRUE(Known(current));

    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        Choose(sheet->m_printerPage, IDC_PRINTER_MAKER_LIST, kPrinterA);
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(RunAppPrintSetup());
    EXPECT_EQ(GetPrinterList().GetCurrent()->DisplayName(), kPrinterB);
}

// The paper-source list of the page setup page shows the bins of the chosen
// printer, the first chosen; it is shown but empty and disabled for the
// virtual label printer, whose tapes are its only paper.
TEST_F(PrintSetupTest, PaperSourcesAreTheChosenPrintersBins) {
    AddTestOtherPrinter("Office Printer", {"Automatic", "Tray 1", std::string(24, 'M')});
    Open("shapes.lbl");
    struct Shown {
        bool visible = false, enabled = false;
        QStringList names;
        int current = -2;
    };
    auto shown = [](CZvPrintSetupPage& page) {
        Shown s;
        auto* list = qobject_cast<QComboBox*>(page.GetDlgItemWidget(IDC_SETUP_SOURCE_LIST));
        if (!list)
            return s;
        s.visible = list->isVisibleTo(list->window());
        s.enabled = list->isEnabled();
        for (int i = 0; i < list->count(); ++i)
            s.names << list->itemText(i);
        s.current = list->currentIndex();
        return s;
    };
    Shown label, office;
    bool labelCaption = false, officeCaption = false;
    QImage officePage;
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        CZvPrintSetupPage& page = sheet->m_setupPage;
        sheet->SetActivePage(1);
        label = shown(page);
        labelCaption = page.GetDlgItemWidget(IDC_SETUP_SOURCE_LABEL)->isVisibleTo(dlg);
        sheet->SetActivePage(0);
        Choose(sheet->m_printerPage, IDC_PRINTER_OTHER_LIST, "Office Printer");
        sheet->SetActivePage(1);
        office = shown(page);
        officeCaption = page.GetDlgItemWidget(IDC_SETUP_SOURCE_LABEL)->isVisibleTo(dlg);
        QCoreApplication::processEvents();
        officePage = dlg->grab().toImage();
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_TRUE(label.visible);
    EXPECT_TRUE(labelCaption);
    EXPECT_FALSE(label.enabled) << "no paper sources";
    EXPECT_TRUE(label.names.isEmpty());
    EXPECT_TRUE(office.visible);
    EXPECT_TRUE(officeCaption);
    EXPECT_TRUE(office.enabled);
    // A name that fills its 24 bytes keeps them all.
    EXPECT_EQ(office.names, QStringList({"Automatic", "Tray 1", QString(24, 'M')}));
    EXPECT_EQ(office.current, 0);
    CompareGolden(officePage, "print_setup_sources.png");
    // The choice is shown only: cancelling leaves the label on its printer.
    EXPECT_EQ(ActiveDoc()->GetLayout().GetPrinterName(), kPrinterA);

    // OK with the other printer: the page's own object goes to the printer
    // list, and the paper sources show again when the sheet opens on it.
    Shown again;
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        Choose(sheet->m_printerPage, IDC_PRINTER_OTHER_LIST, "Office Printer");
        sheet->SetActivePage(1);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_EQ(ActiveDoc()->GetLayout().GetPrinterName(), "Office Printer");
    EXPECT_TRUE(Known(ActiveDoc()->GetLayout().m_pPrinter));
    WhenModalShows("Page12700", [&](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(1);
        again = shown(sheet->m_setupPage);
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Command(ID_FILE_PRINT_SETUP);
    Pump();
    EXPECT_EQ(again.names, office.names);
    EXPECT_TRUE(again.enabled);
    EXPECT_TRUE(boxes.empty());
}

class PrintPreviewTest : public PrintSetupTest {
protected:
    CZvPreviewView* Preview() const { return CZvPreviewView::Of(ActiveView()); }
    QImage Shot() const {
        QCoreApplication::processEvents();
        return Preview()->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void Bar(UINT id) { Preview()->OnCommand(MAKEWPARAM(id, BN_CLICKED), 0); }
};

TEST_F(PrintPreviewTest, AMergedLabelShowsOnePagePerRecordAndSteps) {
    Open("merged.lbl");
    Command(ID_FILE_PRINT_PREVIEW);
    Pump();
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(Preview()->GetPageCount(), 7);
    EXPECT_EQ(Preview()->GetPage(), 0);
    const QImage first = Shot();
    Bar(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(Preview()->GetPage(), 1);
    const QImage second = Shot();
    EXPECT_NE(first, second) << "each page shows its own record";
    Bar(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(Shot(), first);
    // Stepping stops at either end.
    Bar(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(Preview()->GetPage(), 0);
    for (int i = 0; i < 10; ++i)
        Bar(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(Preview()->GetPage(), 6);
    CompareGolden(first, "preview_merged_first.png");
    // The label window shows the field names again, and nothing was printed.
    Bar(AFX_ID_PREVIEW_CLOSE);
    Pump();
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_EQ(Pages(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintPreviewTest, ZoomClicksPrintSetupAndPrintFromThePreview) {
    Open("shapes.lbl");
    Command(ID_FILE_PRINT_PREVIEW);
    Pump();
    CZvPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetPageCount(), 1);
    CompareGolden(Shot(), "preview_shapes.png");

    // Three clicks on the page: out, middle, in and out again, without scroll bars at the end.
    const double fit = preview->Scale();
    QWidget* page = preview->PageWidget();
    const QPoint centre = page->rect().center();
    preview->ClickZoom(centre);
    EXPECT_EQ(preview->GetZoomState(), CZvPreviewView::kZoomMiddle);
    const double middle = preview->Scale();
    preview->ClickZoom(centre);
    EXPECT_EQ(preview->GetZoomState(), CZvPreviewView::kZoomIn);
    EXPECT_GT(preview->Scale(), middle);
    EXPECT_GT(middle, fit);
    preview->ClickZoom(centre);
    EXPECT_EQ(preview->GetZoomState(), CZvPreviewView::kZoomOut);
    EXPECT_DOUBLE_EQ(preview->Scale(), fit);
    EXPECT_EQ(preview->ScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The bar's buttons step the same states and stop at the ends.
    Bar(AFX_ID_PREVIEW_ZOOMOUT);
    EXPECT_EQ(preview->GetZoomState(), CZvPreviewView::kZoomOut);
    Bar(AFX_ID_PREVIEW_ZOOMIN);
    Bar(AFX_ID_PREVIEW_ZOOMIN);
    Bar(AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_EQ(preview->GetZoomState(), CZvPreviewView::kZoomIn);
    Bar(AFX_ID_PREVIEW_ZOOMOUT);
    Bar(AFX_ID_PREVIEW_ZOOMOUT);

    // Print setup from the preview: another tape gives the page its new size.
    const QSize before = preview->ShownPage().size();
    WhenModalShows("Page12700", [](QWidget* dlg) {
        CZvPrintSetupSheet* sheet = SheetOf(dlg);
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(1);
        Choose(sheet->m_setupPage, IDC_SETUP_WIDTH_LIST, "6 mm");
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    Bar(ID_FILE_PRINT_SETUP);
    Pump();
    ASSERT_EQ(Preview(), preview);
    EXPECT_EQ(ActiveDoc()->GetLayout().m_nPaperId, 257);
    EXPECT_NE(preview->ShownPage().size(), before);

    // Printing from the preview closes it first, then prints from the label view.
    bool previewOpenAtPrint = true;
    WhenModalShows("Dialog12600", [&](QWidget* dlg) {
        previewOpenAtPrint = Preview() != nullptr;
        if (auto* ok = dlg->findChild<QPushButton*>("ok"))
            ok->click();
    });
    Bar(AFX_ID_PREVIEW_PRINT);
    Pump();
    EXPECT_FALSE(previewOpenAtPrint);
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_EQ(Pages(), 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintPreviewTest, AMonochromeLabelShowsInItsPaperAndInkColours) {
    Open("shapes.lbl");
    CLayoutSheet& layout = ActiveDoc()->GetLayout();
    layout.m_bMonochrome = TRUE;
    layout.m_monoInk = RGB(200, 0, 0);
    layout.m_monoPaper = RGB(255, 255, 200);
    Command(ID_FILE_PRINT_PREVIEW);
    Pump();
    ASSERT_NE(Preview(), nullptr);
    const QImage page = Preview()->ShownPage();
    int ink = 0, paper = 0, other = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            ink += p == qRgb(200, 0, 0);
            paper += p == qRgb(255, 255, 200);
            other += p != qRgb(200, 0, 0) && p != qRgb(255, 255, 200);
        }
    EXPECT_GT(ink, 0);
    EXPECT_GT(paper, ink);
    EXPECT_EQ(other, 0);
}

// An automatic-length label previews as long as its objects, as it prints.
TEST_F(PrintPreviewTest, AutomaticLengthLabelsPreviewAtTheirOwnLength) {
    QSize sizes[2];
    const char* names[2] = {"auto1400.lbl", "auto2800.lbl"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QFile::copy(Fixture(names[i]), dir.filePath(names[i])));
        Open(names[i]);
        ASSERT_TRUE(ActiveDoc()->GetLayout().m_bAutoLength) << names[i];
        Command(ID_FILE_PRINT_PREVIEW);
        Pump();
        ASSERT_NE(Preview(), nullptr) << names[i];
        sizes[i] = Preview()->ShownPage().size();
        Bar(AFX_ID_PREVIEW_CLOSE);
        Pump();
    }
    const int shortLength = std::max(sizes[0].width(), sizes[0].height());
    const int longLength = std::max(sizes[1].width(), sizes[1].height());
    EXPECT_GT(longLength, shortLength + shortLength / 2) << "twice the objects' length";
    EXPECT_EQ(std::min(sizes[0].width(), sizes[0].height()),
              std::min(sizes[1].width(), sizes[1].height()))
        << "the same tape";
}
