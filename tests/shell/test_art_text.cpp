// Arranged text in the editor: Insert > Arranged Text, its toolbar button and the object
// dock make one through its sheet (one undo step, nothing on Cancel, the values become
// the next one's defaults); a double click edits one in one step; the real pages offer
// OK only with text and preview what they hold; the guide handles drag with the mouse
// (Shift keeps an arch symmetric); rotation, the property dock's font and colour and the
// clipboard reach it; a saved label reopens with its arranged texts.
#include "editing_fixture.h"
#include "view_input.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/afxres.h"
#include "platform/framework/menu.h"
#include "shell/artsheet.h"
#include "shell/docks/objdock.h"
#include "shell/inserts.h"
#include "shell/mainfrm.h"
#include "shell/panelmsg.h"
#include "shell/printing/print_command.h"
#include "shell/viewcmds.h"
#include "text/artpanel.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

CArtObjSheet* OpenSheet() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dlg ? dynamic_cast<CArtObjSheet*>(CWnd::FromWidget(dlg)) : nullptr;
}

std::vector<std::string> PageNames(CArtObjSheet& s) {
    std::vector<std::string> pages;
    for (int i = 0; i < s.GetPageCount(); ++i)
        pages.push_back(s.GetPage(i) == &s.m_inputPage   ? "input"
                        : s.GetPage(i) == &s.m_setupPage ? "setup"
                        : s.GetPage(i) == &s.m_fontPage  ? "font"
                        : s.GetPage(i) == &s.m_colorPage ? "colour"
                        : s.GetPage(i) == &s.m_posPage   ? "position"
                                                         : "other");
    return pages;
}

class ArtTextTest : public LabelEditingTest {
protected:
    ArtTextTest() {
        labelWidth = 1440;
        labelLength = 3240;
    }
    void SetUp() override {
        LabelEditingTest::SetUp();
        if (HasFatalFailure())
            return;
        doc->GetLayout().m_bMonochrome = FALSE;
        CZvObjProperty::LastPageName().Empty();
    }
    void TearDown() override {
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
    }
    // The hook answers the next sheets for the user; the number of sheets run.
    int Answer(const std::function<INT_PTR(CArtObjSheet&)>& answer,
               const std::function<void()>& action) {
        int runs = 0;
        CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
            ++runs;
            auto* own = dynamic_cast<CArtObjSheet*>(&sheet);
            EXPECT_NE(own, nullptr);
            return own ? answer(*own) : INT_PTR(IDCANCEL);
        });
        action();
        Pump();
        CZvObjProperty::SetRunHook(nullptr);
        return runs;
    }
    std::vector<CArtObj*> ArtObjects() {
        std::vector<CArtObj*> out;
        for (POSITION p = doc->GetObjects().GetHeadPosition(); p;)
            if (auto* a = dynamic_cast<CArtObj*>(Obj(doc->GetObjects().GetNext(p))))
                out.push_back(a);
        return out;
    }
    static CZvObj* Obj(CObject* o) { return static_cast<CZvObj*>(o); }
    CArtObj* AddArt(int style, const CRect& r, const char* text) {
        auto* a = new CArtObj(r);
        a->m_strText = text;
        a->m_nGuideStyle = style;
        a->SetDefaultGuide(style);
        a->m_position = r;
        a->m_bFitFont = FALSE;
        doc->AddObject(a, FALSE, nullptr);
        view->Invalidate();
        Pump();
        return a;
    }
};

} // namespace

TEST_F(ArtTextTest, InsertFromTheMenuToolbarAndDock) {
    // Where the user finds it.
    CMenu* menu = app->GetLabelTemplate()->GetSharedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindAction(ID_INSERT_ARRANGED_TEXT), nullptr);
    const int button = Main()->GetToolBar2().CommandToIndex(ID_INSERT_ARRANGED_TEXT);
    ASSERT_GE(button, 0);
    EXPECT_TRUE(State(ID_INSERT_ARRANGED_TEXT).m_bEnabled);

    // Cancel adds nothing and leaves no step.
    const QByteArray empty = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    EXPECT_EQ(Answer([](CArtObjSheet&) { return INT_PTR(IDCANCEL); },
                     [&] { Command(ID_INSERT_ARRANGED_TEXT); }),
              1);
    EXPECT_TRUE(ArtObjects().empty());
    EXPECT_EQ(Saved(), empty);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);

    // OK: a new object outside the label (input, setup, font and colour pages, no
    // position), added as one step, selected, the size of its text.
    std::vector<std::string> pages;
    Answer(
        [&](CArtObjSheet& s) {
            pages = PageNames(s);
            EXPECT_TRUE(s.m_inputPage.m_model.m_strText.IsEmpty());
            EXPECT_FALSE(s.m_inputPage.m_model.m_bLinked);
            EXPECT_EQ(s.m_setupPage.m_model.m_nGuideStyle, 0);
            s.m_inputPage.m_model.m_strText = "On a wave";
            s.m_setupPage.m_model.OnClicked(ArtIds().styles[5]);
            s.m_setupPage.m_model.OnClicked(ArtIds().orientations[1]);
            return INT_PTR(IDOK);
        },
        [&] { Command(ID_INSERT_ARRANGED_TEXT); });
    EXPECT_EQ(pages, (std::vector<std::string>{"input", "setup", "font", "colour"}));
    ASSERT_EQ(ArtObjects().size(), 1u);
    CArtObj* wave = ArtObjects()[0];
    EXPECT_EQ(std::string(wave->m_strText), "On a wave");
    EXPECT_EQ(wave->m_nGuideStyle, 5);
    EXPECT_EQ(wave->m_nOrientation, 1);
    EXPECT_EQ(wave->m_pDocument, static_cast<IObjDocument*>(doc));
    EXPECT_EQ(wave->m_position.Size(), wave->MeasureText());
    EXPECT_TRUE(view->IsSelected(wave));
    ExpectUndoRedo(empty, "insert");

    // The values became the defaults: the toolbar's next one starts on a wave.
    int shownStyle = -1;
    Answer(
        [&](CArtObjSheet& s) {
            shownStyle = s.m_setupPage.m_model.m_nGuideStyle;
            s.m_inputPage.m_model.m_strText = "Toolbar";
            return INT_PTR(IDOK);
        },
        [&] { Main()->GetToolBar2().GetAction(button)->trigger(); });
    EXPECT_EQ(shownStyle, 5);
    EXPECT_EQ(ArtObjects().size(), 2u);

    // Dropped from the object dock on the view.
    const QPoint at(60, 40);
    Answer(
        [&](CArtObjSheet& s) {
            s.m_inputPage.m_model.m_strText = "Dropped";
            return INT_PTR(IDOK);
        },
        [&] {
            view->SendMessage(WM_VIEW_DROPOBJECT, ID_INSERT_ARRANGED_TEXT,
                              MAKELPARAM(at.x(), at.y()));
        });
    ASSERT_EQ(ArtObjects().size(), 3u);
    EXPECT_EQ(std::string(ArtObjects()[2]->m_strText), "Dropped");
}

TEST_F(ArtTextTest, DoubleClickEditsInOneStepAndKeepsTheDefaults) {
    CArtObj* art = AddArt(4, CRect(300, 200, 1500, 700), "Double");
    art->m_guide = {40, 90, 40, 10, 30, 10};
    const QByteArray before = Saved();
    const QPoint centre = ToClient(view, art->m_position.CenterPoint());

    // Cancel: nothing changes, no step stays.
    const int steps = doc->GetUndoHistory().GetUndoCount();
    EXPECT_EQ(
        Answer([](CArtObjSheet&) { return INT_PTR(IDCANCEL); }, [&] { DoubleClick(view, centre); }),
        1);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);

    // The same style keeps the dragged guide; the text, orientation and order change.
    std::vector<std::string> pages;
    Answer(
        [&](CArtObjSheet& s) {
            pages = PageNames(s);
            EXPECT_EQ(std::string(s.m_inputPage.m_model.m_strText), "Double");
            EXPECT_EQ(s.m_setupPage.m_model.m_nGuideStyle, 4);
            s.m_inputPage.m_model.m_strText = "Edited";
            s.m_setupPage.m_model.OnClicked(ArtIds().orientations[3]);
            s.m_setupPage.m_model.OnClicked(ArtIds().orders[1]);
            return INT_PTR(IDOK);
        },
        [&] { DoubleClick(view, centre); });
    EXPECT_EQ(pages, (std::vector<std::string>{"input", "setup", "font", "colour", "position"}));
    EXPECT_EQ(std::string(art->m_strText), "Edited");
    EXPECT_EQ(art->m_nOrientation, 3);
    EXPECT_EQ(art->m_nReverse, 1);
    EXPECT_EQ(art->m_guide, (std::array<int, 6>{40, 90, 40, 10, 30, 10}));
    EXPECT_EQ(art->m_position, CRect(300, 200, 1500, 700))
        << "an object of a label keeps its frame";
    EXPECT_EQ(GetArtPanel()->m_nOrientation, 0) << "editing an object changes no default";
    ExpectUndoRedo(before, "double click");

    // Another style starts from its default guide.
    Answer(
        [&](CArtObjSheet& s) {
            s.m_setupPage.m_model.OnClicked(ArtIds().styles[1]);
            return INT_PTR(IDOK);
        },
        [&] { DoubleClick(view, centre); });
    EXPECT_EQ(art->m_guide, (std::array<int, 6>{95, 65, 95, 5, 35, 5}));
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 2);
}

// The real sheet: OK only with text, the preview follows the pages, the picture
// buttons show their pictures and set their values.
TEST_F(ArtTextTest, RealPagesOfferOkOnlyWithTextAndPreviewTheirValues) {
    CArtObj* art = AddArt(0, CRect(300, 200, 1500, 700), "Preview");
    bool okWhileEmpty = true, stillOpen = false, okWithText = false, icons = false;
    int inkBefore = 0, inkAfter = 0;
    auto ink = [](CWnd& page) {
        auto* label = qobject_cast<QLabel*>(page.GetDlgItemWidget(int(ArtIds().preview)));
        const QImage img = label ? label->pixmap().toImage() : QImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    QTimer::singleShot(0, [&] {
        CArtObjSheet* sheet = OpenSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(0);
        QCoreApplication::processEvents();
        auto* edit =
            qobject_cast<QLineEdit*>(sheet->m_inputPage.GetDlgItemWidget(int(ArtIds().text)));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), 100);
        inkBefore = ink(sheet->m_inputPage);
        edit->setText("");
        okWhileEmpty = sheet->IsOkEnabled() || (sheet->GetDlgItemWidget(IDOK) &&
                                                sheet->GetDlgItemWidget(IDOK)->isEnabled());
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
        QCoreApplication::processEvents();
        stillOpen = OpenSheet() == sheet;
        edit->setText("WWWWWWWW");
        okWithText = sheet->IsOkEnabled() != FALSE;
        // The setup page: pictures on the buttons; the arch chosen by a click.
        sheet->SetActivePage(1);
        QCoreApplication::processEvents();
        auto* arch = qobject_cast<QAbstractButton*>(
            sheet->m_setupPage.GetDlgItemWidget(int(ArtIds().styles[4])));
        ASSERT_NE(arch, nullptr);
        icons = !arch->icon().isNull();
        arch->click();
        sheet->SetActivePage(0);
        QCoreApplication::processEvents();
        inkAfter = ink(sheet->m_inputPage);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(view, ToClient(view, art->m_position.CenterPoint()));
    Pump();
    EXPECT_FALSE(okWhileEmpty);
    EXPECT_TRUE(stillOpen) << "OK does nothing while the text is empty";
    EXPECT_TRUE(okWithText);
    EXPECT_TRUE(icons);
    EXPECT_GT(inkBefore, 50);
    EXPECT_GT(inkAfter, inkBefore) << "the preview shows the longer text";
    EXPECT_EQ(std::string(art->m_strText), "WWWWWWWW");
    EXPECT_EQ(art->m_nGuideStyle, 4);
}

// The combined page holds both pages' controls: filled from the object, its clicks and
// typing set the values, and they go back to the object.
TEST_F(ArtTextTest, CombinedPageHoldsBothPagesValues) {
    CArtObj* art = AddArt(0, CRect(300, 200, 1500, 700), "Both");
    CZvObjProperty sheet("Arranged Text");
    CArngDlg page;
    art->ExchangeArngPage(page.m_model, FALSE);
    EXPECT_EQ(std::string(page.m_model.input.m_strText), "Both");
    EXPECT_EQ(page.m_model.setup.m_nGuideStyle, 0);
    sheet.AddPage(&page);
    bool icons = false;
    int ink = 0;
    QTimer::singleShot(0, [&] {
        QCoreApplication::processEvents();
        auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItemWidget(int(ArtIds().text)));
        auto* wave = qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(int(ArtIds().styles[5])));
        auto* shown =
            qobject_cast<QAbstractButton*>(page.GetDlgItemWidget(int(ArtIds().guideShown)));
        ASSERT_TRUE(edit && wave && shown);
        icons = !wave->icon().isNull();
        edit->setText("Combined");
        wave->click();
        shown->click();
        if (auto* label = qobject_cast<QLabel*>(page.GetDlgItemWidget(int(ArtIds().preview)))) {
            const QImage img = label->pixmap().toImage();
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    ink += qGray(img.pixel(x, y)) < 128;
        }
        sheet.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(sheet.DoModal(art, 0), IDOK);
    const BOOL wasShown = art->m_bGuideShown;
    art->ExchangeArngPage(page.m_model, TRUE);
    EXPECT_TRUE(icons);
    EXPECT_GT(ink, 50);
    EXPECT_EQ(std::string(art->m_strText), "Combined");
    EXPECT_EQ(art->m_nGuideStyle, 5);
    EXPECT_EQ(art->m_guide, (std::array<int, 6>{70, 95, 70, 30, 55, 30}));
    EXPECT_NE(art->m_bGuideShown, wasShown);
}

TEST_F(ArtTextTest, GuideHandlesDragWithTheMouse) {
    CArtObj* art = AddArt(4, CRect(300, 200, 1500, 800), "Handles");
    view->SelectObj(art, FALSE);
    Pump();
    POINT h9;
    art->GetHandle(h9, 9, ZV_TRACK_SELECT);
    const QByteArray before = Saved();
    // Handle 9 dragged up: its height grows; handle 11 stays.
    Drag(view, ToClient(view, h9), ToClient(view, POINT{h9.x, h9.y - 120}));
    Pump();
    EXPECT_GT(art->m_guide[0], 50);
    EXPECT_EQ(art->m_guide[2], 50);
    ExpectUndoRedo(before, "guide handle");
    // With Shift the arch stays symmetric.
    art->GetHandle(h9, 9, ZV_TRACK_SELECT);
    Drag(view, ToClient(view, h9), ToClient(view, POINT{h9.x, h9.y + 60}), Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(art->m_guide[2], art->m_guide[0]);
    // Its frame's handles resize it.
    POINT h8;
    art->GetHandle(h8, 8, ZV_TRACK_SELECT);
    Drag(view, ToClient(view, h8), ToClient(view, POINT{h8.x + 200, h8.y}));
    Pump();
    EXPECT_GT(art->m_position.right, 1600);
}

TEST_F(ArtTextTest, RotationDockAndClipboardReachIt) {
    CArtObj* art = AddArt(2, CRect(300, 200, 1100, 1000), "Ring");
    Select({art});
    QByteArray before = Saved();
    Command(ID_ROTATE_90);
    EXPECT_EQ(art->m_nRotation, 90);
    ExpectUndoRedo(before, "rotation");

    // The property dock's font face and fill colour, one step each; a size leaves
    // the characters to their layout.
    before = Saved();
    CFontStatus font;
    font.m_strFace = "IPAGothic";
    font.m_nPoint = 300;
    view->SendMessage(WM_PANEL_FONT, CFontStatus::kFace | CFontStatus::kSize, LPARAM(&font));
    Pump();
    EXPECT_STREQ(art->m_fontMain.lf.lfFaceName, "IPAGothic");
    EXPECT_EQ(art->m_fontMain.Point, -1);
    ExpectUndoRedo(before, "font face");
    before = Saved();
    view->SendMessage(WM_PANEL_COLOR, ZV_COLOR_BRUSH, LPARAM(RGB(200, 0, 0)));
    Pump();
    EXPECT_EQ(art->m_brush.color, RGB(200, 0, 0));
    ExpectUndoRedo(before, "fill colour");

    // Copy and paste make a second arranged text with the same values.
    Select({art});
    Command(ID_EDIT_COPY);
    Command(ID_EDIT_PASTE);
    Pump();
    ASSERT_EQ(ArtObjects().size(), 2u);
    CArtObj* copy = ArtObjects()[1];
    EXPECT_EQ(std::string(copy->m_strText), "Ring");
    EXPECT_EQ(copy->m_nGuideStyle, 2);
    EXPECT_EQ(copy->m_guide, art->m_guide);
}

TEST_F(ArtTextTest, SavedLabelsReopenWithTheirArrangedTexts) {
    CArtObj* a = AddArt(4, CRect(200, 100, 1400, 500), "Arch text");
    a->m_nOrientation = 5;
    a->m_guide = {45, 90, 55, 10, 55, 12};
    CArtObj* b = AddArt(3, CRect(300, 600, 1100, 1400), "\x93\xfa\x96\x7b Ring");
    b->SetRotation(90);
    const std::string path = dir.filePath("arranged.lbl").toStdString();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    auto reopened = std::make_unique<CZvDoc>();
    reopened->m_bAutoDelete = FALSE;
    ASSERT_TRUE(reopened->OnOpenDocument(path.c_str()));
    std::vector<CArtObj*> back;
    for (POSITION p = reopened->GetObjects().GetHeadPosition(); p;)
        if (auto* o = dynamic_cast<CArtObj*>(Obj(reopened->GetObjects().GetNext(p))))
            back.push_back(o);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(std::string(back[0]->m_strText), "Arch text");
    EXPECT_EQ(back[0]->m_nOrientation, 5);
    EXPECT_EQ(back[0]->m_guide, a->m_guide);
    EXPECT_EQ(back[0]->m_position, a->m_position);
    EXPECT_EQ(std::string(back[1]->m_strText), "\x93\xfa\x96\x7b Ring");
    EXPECT_EQ(back[1]->m_nRotation, 90);
    EXPECT_EQ(back[1]->m_position, b->m_position);
}

// A label of arranged texts saved, printed by `zvdesign -p` (bands on the virtual label
// printer) and printed again here drawing the page whole with the view's drawing routine
// (direct printing): the two pages are the same, dot for dot.
TEST_F(ArtTextTest, PrintedPageEqualsTheViewsDrawing) {
    // One after another along the tape, each within its width.
    const struct {
        int style, orientation, rotation;
        CRect rect;
        const char* text;
        BOOL fit;
    } objects[] = {
        {0, 0, 0, CRect(40, 60, 560, 600), "Two lines", FALSE},
        {1, 2, 0, CRect(580, 60, 1100, 600), "Broken", TRUE},
        {2, 0, 0, CRect(1120, 80, 1620, 580), "\x93\xfa\x96\x7b ring", FALSE},
        {3, 4, 90, CRect(1640, 80, 2140, 580), "Rectangle", FALSE},
        {4, 5, 0, CRect(2160, 60, 2680, 600), "Arch", TRUE},
        {5, 1, 180, CRect(2700, 60, 3220, 600), "Wave", FALSE},
    };
    for (const auto& o : objects) {
        CArtObj* a = AddArt(o.style, o.rect, o.text);
        a->m_nOrientation = o.orientation;
        a->m_bFitFont = o.fit;
        if (o.rotation)
            a->SetRotation(o.rotation);
    }
    const std::string path = dir.filePath("print.lbl").toStdString();
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const QString out = dir.filePath("out");
    auto page = [&] {
        QDirIterator it(out, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList all;
        while (it.hasNext())
            all << it.next();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? QImage() : QImage(all.front());
    };

    QDir(out).removeRecursively();
    QProcess p;
    p.setEnvironment(ChildEnvironment());
    p.start(ZV_BIN_DIR "/zvdesign", {"-p", QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage printed = page();
    ASSERT_FALSE(printed.isNull());
    if (const char* keep = std::getenv("ZV_KEEP_ART_PAGE"))
        printed.save(keep);

    QDir(out).removeRecursively();
    CLayoutSheet::s_directPrint = TRUE;
    const PrintCommandResult direct = PrintLabelFileCommand(path, "");
    CLayoutSheet::s_directPrint = FALSE;
    EXPECT_EQ(direct.exitStatus, 0) << direct.message;
    const QImage drawn = page();
    ASSERT_EQ(printed.size(), drawn.size());
    EXPECT_EQ(printed.convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32));
    // Every arranged text reached the page.
    int dark = 0;
    const QImage rgb = printed.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            dark += qGray(rgb.pixel(x, y)) < 128;
    EXPECT_GT(dark, 5000);
}
