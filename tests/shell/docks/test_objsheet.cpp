// The object property sheet in the running editor: a double click on an
// object opens it; each page's OK and Cancel over a table of objects; brushes
// of every style survive an unchanged OK byte for byte in the saved label;
// changes undo and redo; the last page is remembered; a monochrome label has
// no colour page.
#include "../editing_fixture.h"
#include "../golden_compare.h"
#include "../view_input.h"

#include "document/label/zvdoc.h"
#include "document/objects/grpobj.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/polyobj.h"
#include "document/objects/rectobj.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/drawtools.h"
#include "shell/propsheet/objproperty.h"
#include "shell/zvview.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

// Puts one object at a time into a label, double clicks its centre in the view and plays the user
// of the modal sheet that opens. Where a run hook is set, it stands in for the window, edits the
// page models and returns the button's id; the tests of real widgets set no hook and queue a zero
// timer before the click instead. Results are read from the object, or from the label's saved
// bytes before and after. The hook and the last page name are static, so a test must not inherit
// them from the one before.
class ObjSheetTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        // A fatal failure in the base fixture only leaves that function, so without this check the
        // lines below would use a document that may not exist.
        if (HasFatalFailure())
            return;
        doc->GetLayout().m_bMonochrome = FALSE;
        // A page name left by an earlier sheet would decide which page opens first here.
        CZvObjProperty::LastPageName().Empty();
        Pump();
    }
    void TearDown() override {
        // A leftover hook would hold references to locals of a finished test.
        CZvObjProperty::SetRunHook(nullptr);
        LabelEditingTest::TearDown();
    }
    // Positions are kept in label coordinates, while mouse input needs client ones; LabelToClient
    // converts the point in place.
    QPoint Center(const CRect& r) {
        POINT p = r.CenterPoint();
        view->LabelToClient(p);
        return QPoint(p.x, p.y);
    }
    // Opens the sheet of the object by a double click; the hook answers.
    int Open(CZvObj* object, std::function<INT_PTR(CZvObjProperty&)> answer) {
        // The count is returned so that a caller can tell a sheet that did not open (0) from one
        // that ran once.
        int runs = 0;
        CZvObjProperty::SetRunHook([&](CZvObjProperty& sheet) {
            ++runs;
            return answer(sheet);
        });
        DoubleClick(view, Center(object->m_position));
        Pump();
        // The hook captures runs and answer by reference, so it has to go before this function
        // returns.
        CZvObjProperty::SetRunHook(nullptr);
        return runs;
    }
    // Empties the label and its history for the next case.
    void ClearLabel() {
        // The selection is dropped first, so the view no longer refers to an object about to be
        // removed.
        view->SelectObj(nullptr, FALSE);
        doc->GetUndoHistory().Clear();
        while (doc->GetObjects().GetCount())
            doc->RemoveObject(static_cast<CZvObj*>(doc->GetObjects().GetHead()), TRUE);
        Pump();
    }
};

struct Kind {
    const char* name;
    std::function<CZvObj*(const CRect&)> make;
};

// The order matters: the test of registered sheets takes the polygon by its index, 3.
std::vector<Kind> Kinds() {
    return {
        {"rectangle", [](const CRect& r) { return new CRectObj(r); }},
        {"rounded",
         [](const CRect& r) {
             auto* o = new CRectObj(r);
             o->m_nShape = CRectObj::roundRectangle;
             return o;
         }},
        {"ellipse",
         [](const CRect& r) {
             auto* o = new CRectObj(r);
             o->m_nShape = CRectObj::ellipse;
             return o;
         }},
        {"polygon",
         [](const CRect& r) {
             auto* o = new CPolyObj(r);
             // The four corners run round the same rectangle the other kinds fill, so a click at
             // its centre lands inside the shape.
             o->AddPoint(CPoint(r.left, r.top), nullptr, FALSE);
             o->AddPoint(CPoint(r.right, r.top), nullptr, FALSE);
             o->AddPoint(CPoint(r.right, r.bottom), nullptr, FALSE);
             o->AddPoint(CPoint(r.left, r.bottom), nullptr, FALSE);
             return o;
         }},
    };
}

TEST_F(ObjSheetTest, UnchangedOkKeepsEveryBrushByteForByte) {
    // The fields are style, colour and hatch; the last also carries the pattern or tile number.
    const ZvBrush brushes[] = {
        {ZV_BS_SOLID, RGB(1, 2, 3), 0}, {ZV_BS_NULL, 0, 0},   {ZV_BS_HATCHED, RGB(9, 9, 9), 2},
        {ZV_BS_PATTERN, 0, 31},         {ZV_BS_TILED, 0, 12}, {ZV_BS_TILED2, 0, 3}};
    for (const Kind& kind : Kinds())
        for (const ZvBrush& brush : brushes) {
            SCOPED_TRACE(testing::Message() << kind.name << " brush " << brush.style);
            CZvObj* o = kind.make(CRect(200, 100, 600, 400));
            o->m_brush = brush;
            // 13 is what a line width of 5 gives: MulDiv(5, 10, 4) rounds 12.5 up.
            o->m_pen = ZvPen{ZV_PS_SOLID, 13, 13, RGB(4, 5, 6)};
            doc->AddObject(o, FALSE, nullptr);
            // Taken after the object is added, so a difference can only come from the sheet.
            const QByteArray before = Saved(doc);
            UINT masks = 0;
            EXPECT_EQ(Open(o,
                           [&](CZvObjProperty& s) {
                               // One bit per page: 1 for drawing, 2 for colour, 4 for whatever
                               // else is there. The sum 7 needs all three.
                               for (int i = 0; i < s.GetPageCount(); ++i)
                                   masks |= s.GetPage(i) == &s.m_drawPage    ? 1u
                                            : s.GetPage(i) == &s.m_colorPage ? 2u
                                                                             : 4u;
                               return IDOK;
                           }),
                      1);
            EXPECT_EQ(masks, 7u);
            EXPECT_EQ(Saved(doc), before);
            ClearLabel();
        }
}

TEST_F(ObjSheetTest, CancelKeepsTheObjectAndOkAppliesEveryPage) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        CZvObj* o = kind.make(CRect(200, 100, 600, 400));
        // Starting without a fill makes the chosen pattern show up as a change of style.
        o->m_brush = ZvBrush{ZV_BS_NULL, 0, 0};
        doc->AddObject(o, FALSE, nullptr);
        const QByteArray before = Saved(doc);
        // Both runs make the same edits in the models of all three pages, so the returned button
        // alone decides whether the object changes.
        auto change = [](CZvObjProperty& s) {
            s.m_drawPage.m_model.ChoosePattern(5);
            s.m_drawPage.m_model.SetWidthText("8");
            s.m_colorPage.m_model.SetColor(ColorPageModel::kBrush, RGB(0, 0, 255));
            s.m_posPage.m_model.Apply(PosPageModel::kLeft, 300);
            s.m_posPage.m_model.SetRotation(1);
        };
        Open(o, [&](CZvObjProperty& s) {
            change(s);
            return IDCANCEL;
        });
        EXPECT_EQ(Saved(doc), before);
        Open(o, [&](CZvObjProperty& s) {
            change(s);
            return IDOK;
        });
        EXPECT_EQ(o->m_brush.style, DWORD(ZV_BS_PATTERN));
        EXPECT_EQ(o->m_brush.hatch, 5u);
        EXPECT_EQ(o->m_brush.color, RGB(0, 0, 255));
        // A width of 8 is stored as 20.
        EXPECT_EQ(o->m_pen.widthX, MulDiv(8, 10, 4));
        EXPECT_NE(o->m_position, CRect(200, 100, 600, 400));
        // SetRotation takes an index, not degrees: 1 means a quarter turn.
        EXPECT_EQ(o->m_nRotation, 90);
        const QByteArray after = Saved(doc);
        EXPECT_NE(after, before);
        // A single step has to take back brush, pen, colour, position and rotation together;
        // separate steps per page would leave some of them behind.
        doc->GetUndoHistory().Undo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), before) << "undo";
        doc->GetUndoHistory().Redo(1);
        doc->RefreshAfterUndo();
        EXPECT_EQ(Saved(doc), after) << "redo";
        ClearLabel();
    }
}

TEST_F(ObjSheetTest, MonochromeLabelHasNoColourPage) {
    doc->GetLayout().m_bMonochrome = TRUE;
    CZvObj* o = new CRectObj(CRect(200, 100, 600, 400));
    doc->AddObject(o, FALSE, nullptr);
    int pages = 0;
    BOOL mono = FALSE;
    Open(o, [&](CZvObjProperty& s) {
        pages = s.GetPageCount();
        mono = s.m_drawPage.m_bMonoSample;
        // The colour page's model is a member of the sheet and can be edited even when its page is
        // absent; what it holds must not reach the object.
        s.m_colorPage.m_model.SetColor(ColorPageModel::kBrush, RGB(0, 0, 255));
        return IDOK;
    });
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(mono);
    EXPECT_NE(o->m_brush.color, RGB(0, 0, 255));
    // Another sheet of a colour label samples in colour: the flag is the sheet's own.
    CZvObjProperty other("x");
    EXPECT_FALSE(other.m_drawPage.m_bMonoSample);
}

// The real window: the width edit clamps what is typed, and the page the
// sheet was closed on opens first next time.
TEST_F(ObjSheetTest, WidgetsClampTheWidthAndTheLastPageIsRemembered) {
    CZvObj* o = new CRectObj(CRect(200, 100, 600, 400));
    doc->AddObject(o, FALSE, nullptr);
    QString shown;
    // The sheet is modal and holds up the code after the click until it closes, so the timer is
    // queued beforehand and fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* sheet = dynamic_cast<CZvObjProperty*>(CWnd::FromWidget(dlg));
        ASSERT_NE(sheet, nullptr);
        auto* width = qobject_cast<QLineEdit*>(sheet->m_drawPage.GetDlgItemWidget(IDC_DRAW_WIDTH));
        ASSERT_NE(width, nullptr);
        width->setText("25");
        // setText does not emit editingFinished, so the signal that ends the user's typing is sent
        // by hand; the text is read back afterwards.
        emit width->editingFinished();
        shown = width->text();
        // Index 2 is the last of the three pages, so it cannot be mistaken for the default first
        // one.
        sheet->SetActivePage(2);
        sheet->SendMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(view, Center(o->m_position));
    Pump();
    EXPECT_EQ(shown, "20");
    // The clamped 20 reaches the pen as 50, where the typed 25 would have given 63.
    EXPECT_EQ(o->m_pen.widthX, MulDiv(20, 10, 4));
    // Stays -1 if no sheet comes up the second time, which fails the check below.
    int active = -1;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CZvObjProperty*>(CWnd::FromWidget(dlg)) : nullptr;
        if (!sheet)
            return;
        active = sheet->GetActiveIndex();
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    DoubleClick(view, Center(o->m_position));
    Pump();
    EXPECT_EQ(active, 2);
}

TEST_F(ObjSheetTest, RegisteredKindsRunTheirOwnSheet) {
    CZvObj* o = Kinds()[3].make(CRect(200, 100, 600, 400));
    doc->AddObject(o, FALSE, nullptr);
    UINT seenMask = 0;
    // The handler runs during the double click and opens a sheet itself, so the hook is set inside
    // it, around that one DoModal call.
    RegisterObjectSheet(RUNTIME_CLASS(CPolyObj), [&](CZvObj* obj, const CString&, UINT mask) {
        seenMask = mask;
        CZvObjProperty sheet("poly");
        CZvObjProperty::SetRunHook([](CZvObjProperty& s) {
            s.m_drawPage.m_model.SetWidthText("4");
            return IDOK;
        });
        // Takes the position page out of the offered set; the remaining pages still apply their
        // changes.
        BOOL ok = sheet.DoModal(obj, mask & ~kObjPagePosition) == IDOK;
        CZvObjProperty::SetRunHook(nullptr);
        return ok;
    });
    DoubleClick(view, Center(o->m_position));
    Pump();
    // The registration outlives the click and its handler refers to seenMask, a local of this
    // test.
    UnregisterObjectSheets();
    EXPECT_EQ(seenMask, 7u);
    EXPECT_EQ(o->m_pen.widthX, MulDiv(4, 10, 4));
}

} // namespace

namespace {

void CompareSheetGolden(const QImage& image, const QString& name) {
    CompareGolden(image, name, "tests/shell/docks/golden/");
}

TEST_F(ObjSheetTest, ScreenshotsOfTheSheetsPages) {
    CZvObj* o = new CRectObj(CRect(200, 100, 600, 400));
    o->m_brush = ZvBrush{ZV_BS_PATTERN, RGB(0, 0, 255), 9};
    // Width 20 corresponds to 8 on the page, by the same 10 to 4 ratio.
    o->m_pen = ZvPen{ZV_PS_INSIDEFRAME, 20, 20, RGB(255, 0, 0)};
    doc->AddObject(o, FALSE, nullptr);
    std::vector<QImage> shots;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* sheet = dlg ? dynamic_cast<CZvObjProperty*>(CWnd::FromWidget(dlg)) : nullptr;
        if (!sheet)
            return;
        // A fixed size keeps the shots comparable with the stored images.
        dlg->resize(420, 360);
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            sheet->SetActivePage(i);
            // Lets the newly shown page lay itself out and paint before it is grabbed.
            QCoreApplication::processEvents();
            shots.push_back(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    DoubleClick(view, Center(o->m_position));
    Pump();
    // Without this stop, a sheet that did not open would leave the list empty and the loop would
    // pass without comparing anything.
    ASSERT_EQ(shots.size(), 3u);
    for (size_t i = 0; i < shots.size(); ++i)
        CompareSheetGolden(shots[i], QString("sheet_page%1.png").arg(i));
}

} // namespace
