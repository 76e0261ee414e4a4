// The label view's print command under the offscreen platform: the print
// dialog's checks, the printing-status window's progress and cancel, and the
// pages the virtual label printer writes.
#include "editor_fixture.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/printers/label_printer_info.h"
#include "document/printers/printer_model.h"
#include "shell/mainfrm.h"
#include "shell/printdlg.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <climits>
#include <functional>
#include <map>

namespace {

QString Fixture(const char* name) {
    return QString(ZV_SOURCE_DIR "/tests/shell/printing/fixtures/") + name;
}

// The shown window holding the dialog template of that name.
QWidget* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QWidget* form = w->objectName() == name ? w : w->findChild<QWidget*>(name);
            form && form->isVisible() && form->window()->isVisible())
            return form->window();
    return nullptr;
}

// Runs `answer` on the print dialog once it is shown modally.
void WhenPrintDialogShows(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg || !dlg->findChild<QWidget*>("Dialog12600"))
            return;
        timer->stop();
        timer->deleteLater();
        answer(dlg);
    });
    timer->start();
}

void Type(QWidget* dlg, const char* edit, const QString& text) {
    auto* e = dlg->findChild<QLineEdit*>(edit);
    ASSERT_NE(e, nullptr) << edit;
    e->setText(text);
}

void Press(QWidget* dlg, const char* button) {
    auto* b = dlg->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

} // namespace

TEST(PrintDialogChecks, TotalsStayWithinTheMaximumIn64Bits) {
    struct Case {
        std::int64_t copies, numbering;
        LONG first, last;
        std::int64_t maximum;
        bool within;
    } cases[] = {
        {100, 10, 3, 7, 5000, true},                      // 100 x 10 x 5 = 5000
        {101, 10, 3, 7, 5000, false},                     // one copy more
        {100, 10, 7, 3, 5000, true},                      // from and to either way round
        {5000, 0, 1, 1, 5000, true},                      // a numbering count of 0 counts as 1
        {5000, -1, 1, 1, 5000, true},                     // so does a label without numbering
        {1, 1, 1, 5001, 5000, false},                     // records alone
        {9999, 9999, 1, INT_MAX, INT64_MAX / 128, false}, // far past 32 bits
        {9999, 9999, 1, 1000, INT64_MAX / 128, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintTotalWithin(c.copies, c.numbering, c.first, c.last, c.maximum), c.within)
            << c.copies << " x " << c.numbering << " x " << c.first << ".." << c.last;

    struct Range {
        int mode;
        LONG first, last;
    } ranges[] = {
        {kPrintAll, 1, 40}, {kPrintCurrent, 1, 1}, {kPrintMarked, 1, 6}, {kPrintFromTo, 9, 4}};
    for (const Range& r : ranges) {
        LONG first = 0, last = 0;
        PrintRangeBounds(r.mode, 40, 6, 9, 4, first, last);
        EXPECT_EQ(first, r.first) << r.mode;
        EXPECT_EQ(last, r.last) << r.mode;
    }
}

TEST(PrintDialogChecks, OptionRadiosAreFixedOnlyForALoneRadioOrFeatureHundredAlone) {
    struct Case {
        DWORD features;
        int placed;
        bool fixed;
    } cases[] = {
        {0x0, 1, true},    // monochrome alone
        {0x8, 2, false},   // colour or not
        {0x100, 2, true},  // the 0x100 pair shows the state only
        {0x101, 2, false}, // with a check-box option the user may change it
        {0x300, 2, false}, // likewise with the special tape
        {0x180, 4, false}, // two radio features
        {0x800 | 0x80, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionRadiosFixed(c.features, c.placed), c.fixed) << std::hex << c.features;
}

class PrintDialogTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        for (const char* name : {"shapes.lbl", "merged.lbl", "merged.zvdb"})
            ASSERT_TRUE(QFile::copy(Fixture(name), dir.filePath(name))) << name;
        ASSERT_TRUE(Start());
    }
    int Pages() const {
        return int(QDir(dir.filePath("out")).entryList({"*.png"}, QDir::Files).size());
    }
    QStringList Leftovers() const {
        return QDir(dir.filePath("out")).entryList({".*.part"}, QDir::Files | QDir::Hidden);
    }
    void Open(const char* name) {
        ASSERT_NE(app->OpenDocumentFile(dir.filePath(name).toLocal8Bit().constData()), nullptr);
        Pump();
        ASSERT_NE(ActiveView(), nullptr);
    }
    void Print() { Main()->SendMessage(WM_COMMAND, ID_FILE_PRINT); }
};

TEST_F(PrintDialogTest, TooManyLabelsKeepTheDialogOpenAndOkPrints) {
    Open("merged.lbl");
    EXPECT_EQ(FormatPrinterStatus(0), "Ready");
    EXPECT_EQ(FormatPrinterStatus(0x80 | 0x1), "Paused; Offline");
    EXPECT_EQ(FormatPrinterStatus(0x8), "Paper jam; Ready");

    // Cancel prints nothing.
    WhenPrintDialogShows([](QWidget* dlg) { Press(dlg, "cancel"); });
    Print();
    Pump();
    EXPECT_EQ(Pages(), 0);

    bool stayedOpen = false, groupsShown = false;
    WhenPrintDialogShows([&](QWidget* dlg) {
        auto* all = dlg->findChild<QRadioButton*>("rangeAll");
        auto* copies = dlg->findChild<QLineEdit*>("copies");
        groupsShown = all && all->isVisible() && copies && copies->isVisible();
        if (all)
            all->click();
        // 7 records x 50 copies pass the printer's maximum of 99 labels.
        Type(dlg, "copies", "50");
        Press(dlg, "ok");
        stayedOpen = dlg->isVisible();
        Type(dlg, "copies", "1");
        Press(dlg, "ok");
    });
    Print();
    Pump();
    EXPECT_TRUE(groupsShown);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No more than 99 labels can be printed at once.");
    EXPECT_EQ(Pages(), 7);
    EXPECT_EQ(TopLevel("Dialog12850"), nullptr);
    EXPECT_TRUE(Main()->IsWindowEnabled());
}

// A refused value changes nothing yet: Cancel after it leaves the label's
// print mode and the printer's options as they were when the dialog opened,
// whatever the user had chosen in the dialog meanwhile.
TEST_F(PrintDialogTest, ARefusedOkThenCancelChangesNeitherModeNorOptions) {
    Open("shapes.lbl");
    CZvDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    CLabelPrinterInfo* printer = doc->GetLayout().m_pPrinter;
    ASSERT_NE(printer, nullptr);
    const int mode = doc->GetMode();
    const DWORD options = printer->GetCapsMask();
    bool stayedOpen = false;
    QStringList toggled;
    WhenPrintDialogShows([&](QWidget* dlg) {
        // Every option the user may change is changed.
        for (auto* box : dlg->findChildren<QAbstractButton*>())
            if (box->isCheckable() && box->isVisible() && box->isEnabled() &&
                box->objectName().startsWith("option")) {
                box->click();
                toggled << box->objectName();
            }
        Type(dlg, "copies", "100000");
        Press(dlg, "ok");
        stayedOpen = dlg->isVisible();
        Press(dlg, "cancel");
    });
    Print();
    Pump();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(doc->GetMode(), mode);
    EXPECT_EQ(printer->GetCapsMask(), options) << toggled.join(",").toStdString();
    EXPECT_EQ(Pages(), 0);
}

// The virtual printer offers half cut and chain printing as check boxes and
// no radio feature; a monochrome label on a model that renders monochrome
// bands offers the monochrome draft. OK hands
// the choices to the printer and the print loop; the dialog opens on them
// again; a label in colours never offers the draft.
TEST_F(PrintDialogTest, OptionsAndTheMonochromeDraftReachThePrinter) {
    Open("shapes.lbl");
    CZvDoc* doc = ActiveDoc();
    CLabelPrinterInfo* printer = doc->GetLayout().m_pPrinter;
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(printer->GetFeatures(), 0x5u);
    ASSERT_TRUE(doc->GetLayout().m_bMonochrome);
    const DWORD before = printer->GetCapsMask();
    CLayoutSheet::s_monoDraft = FALSE;
    // The draft needs a model that renders monochrome bands (capability
    // 0x100), which the virtual printer's model is given here.
    auto* model = const_cast<PrinterModelInfo*>(printer->GetModelInfo());
    ASSERT_NE(model, nullptr);
    const DWORD caps = model->capabilities;
    model->capabilities |= 0x100;
    auto button = [](QWidget* dlg, const char* name) {
        auto* b = dlg->findChild<QAbstractButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    };
    struct Shown {
        bool visible, enabled, checked;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [&](QWidget* dlg, const char* name) {
        QAbstractButton* b = button(dlg, name);
        return b ? Shown{b->isVisible(), b->isEnabled(), b->isChecked()} : Shown{};
    };
    std::map<std::string, Shown> first, second;
    const char* const names[] = {"monochrome", "colour",  "option100", "option1",
                                 "option4",    "option2", "monoDraft"};
    WhenPrintDialogShows([&](QWidget* dlg) {
        for (const char* n : names)
            first[n] = shown(dlg, n);
        button(dlg, "monoDraft")->click();
        button(dlg, "option1")->click();
        Press(dlg, "ok");
    });
    Print();
    Pump();
    // The lone radio shows the state only; the printer's two boxes are offered.
    EXPECT_EQ(first["monochrome"], (Shown{true, false, true}));
    EXPECT_FALSE(first["colour"].visible);
    EXPECT_FALSE(first["option100"].visible);
    EXPECT_TRUE(first["option1"].visible && first["option1"].enabled);
    EXPECT_TRUE(first["option4"].visible && first["option4"].enabled);
    EXPECT_FALSE(first["option2"].visible);
    EXPECT_EQ(first["monoDraft"], (Shown{true, true, false}));
    EXPECT_EQ(printer->GetCapsMask() & 0x1, (before & 0x1) ^ 0x1);
    EXPECT_TRUE(CLayoutSheet::s_monoDraft);
    EXPECT_EQ(Pages(), 1);

    WhenPrintDialogShows([&](QWidget* dlg) {
        for (const char* n : names)
            second[n] = shown(dlg, n);
        Press(dlg, "cancel");
    });
    Print();
    Pump();
    EXPECT_TRUE(second["monoDraft"].checked);
    EXPECT_EQ(second["option1"].checked, (printer->GetCapsMask() & 0x1) != 0);

    // A label in colours: no draft.
    doc->GetLayout().m_bMonochrome = FALSE;
    Shown draft{};
    WhenPrintDialogShows([&](QWidget* dlg) {
        draft = shown(dlg, "monoDraft");
        Press(dlg, "cancel");
    });
    Print();
    Pump();
    EXPECT_FALSE(draft.visible && draft.enabled);
    doc->GetLayout().m_bMonochrome = TRUE;
    // Without the capability the box is hidden and the draft default off.
    model->capabilities = caps & ~DWORD(0x100);
    CLayoutSheet::s_monoDraft = TRUE;
    WhenPrintDialogShows([&](QWidget* dlg) {
        draft = shown(dlg, "monoDraft");
        Press(dlg, "cancel");
    });
    Print();
    Pump();
    EXPECT_FALSE(draft.visible);
    EXPECT_FALSE(CLayoutSheet::s_monoDraft);
    model->capabilities = caps;
    CLayoutSheet::s_monoDraft = FALSE;
    printer->SetCapsMask(before);
}

TEST_F(PrintDialogTest, StatusWindowShowsProgressAndItsCancelEndsTheJobCleanly) {
    Open("merged.lbl");
    WhenPrintDialogShows([](QWidget* dlg) {
        if (auto* all = dlg->findChild<QRadioButton*>("rangeAll"))
            all->click();
        Press(dlg, "ok");
    });
    // While the job runs: once two records are out, the user cancels.
    int progressSeen = -1;
    QString counter;
    auto* watch = new QTimer;
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
        QWidget* status = TopLevel("Dialog12850");
        if (!status || Pages() < 2)
            return;
        if (auto* bar = status->findChild<QProgressBar*>("progress"))
            progressSeen = bar->value();
        if (auto* label = status->findChild<QLabel*>("recordCounter"))
            counter = label->text();
        watch->stop();
        Press(status, "cancel");
    });
    watch->start();
    Print();
    Pump();
    delete watch;
    // Seven records: two were out when the user cancelled, and the cancelled
    // job took them back.
    EXPECT_EQ(Pages(), 0);
    EXPECT_GT(progressSeen, 0);
    EXPECT_LT(progressSeen, 100);
    EXPECT_TRUE(counter.contains("of 7")) << counter.toStdString();
    EXPECT_TRUE(Leftovers().isEmpty());
    EXPECT_EQ(TopLevel("Dialog12850"), nullptr);
    EXPECT_TRUE(Main()->IsWindowEnabled());
    EXPECT_TRUE(boxes.empty());
}

// The record range and counts typed into the dialog: from and to in either
// order print the records between them, and every value outside its range
// keeps the dialog open with a message and prints nothing.
TEST_F(PrintDialogTest, RangesAndCountsAreCheckedBeforeAnythingPrints) {
    Open("merged.lbl"); // seven records, none marked
    struct Case {
        const char* range;
        const char* from;
        const char* to;
        const char* copies;
        const char* refusal; // the message, or nullptr when the job prints
        int pages;
    } cases[] = {
        {"rangeFromTo", "6", "2", "1", nullptr, 5},
        {"rangeFromTo", "7", "7", "1", nullptr, 1},
        {"rangeCurrent", "", "", "1", nullptr, 1},
        {"rangeAll", "", "", "1", nullptr, 7},
        {"rangeFromTo", "0", "3", "1", "Please enter an integer between 1 and 7.", 0},
        {"rangeFromTo", "2", "8", "1", "Please enter an integer between 1 and 7.", 0},
        {"rangeFromTo", "-2", "3", "1", "Please enter a positive integer.", 0},
        {"rangeFromTo", "1", "4294967298", "1", "Please enter a positive integer.", 0},
        {"rangeAll", "", "", "0", "Please enter an integer between 1 and 99.", 0},
        {"rangeAll", "", "", "x", "Please enter an integer.", 0},
        {"rangeAll", "", "", "15", "No more than 99 labels can be printed at once.", 0},
        {"rangeFromTo", "3", "5", "34", "No more than 99 labels can be printed at once.", 0},
        {"rangeFromTo", "3", "5", "33", nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.range << " " << c.from << ".." << c.to << " copies " << c.copies);
        QDir(dir.filePath("out")).removeRecursively();
        boxes.clear();
        bool stayedOpen = false, markedOff = false;
        WhenPrintDialogShows([&](QWidget* dlg) {
            auto* marked = dlg->findChild<QRadioButton*>("rangeMarked");
            markedOff = marked && !marked->isEnabled();
            if (auto* radio = dlg->findChild<QRadioButton*>(c.range))
                radio->click();
            if (*c.from)
                Type(dlg, "from", c.from);
            if (*c.to)
                Type(dlg, "to", c.to);
            Type(dlg, "copies", c.copies);
            Press(dlg, "ok");
            stayedOpen = dlg->isVisible();
            if (stayedOpen)
                Press(dlg, "cancel");
        });
        Print();
        Pump();
        EXPECT_TRUE(markedOff) << "no record is marked";
        EXPECT_EQ(stayedOpen, c.refusal != nullptr);
        if (c.refusal) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.refusal);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(Pages(), c.pages);
    }
    EXPECT_TRUE(Main()->IsWindowEnabled());
}
