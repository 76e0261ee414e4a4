// A label window under the offscreen platform, driven through the
// framework's commands and events: rulers in the display unit, every zoom
// step and the printer-dot zoom, the wheel and the keys, split panes, the
// painted label compared with golden images, and the document properties.
#include "editor_fixture.h"
#include "golden_compare.h"

#include "document/label/layout_sheet.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/rectobj.h"
#include "platform/framework/frame.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/dc.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/docprops.h"
#include "shell/mainfrm.h"
#include "shell/ruler.h"
#include "shell/zoom.h"
#include "shell/zvview.h"
#include "text/textobj.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Sends one wheel event to the viewport, since a scroll area gets its wheel input there and not on
// the outer widget. sendEvent returns after delivery, so a caller can look at the result at once.
// The view's widget must be a scroll area: the cast is not checked.
void Wheel(CZvView* view, int delta, Qt::KeyboardModifiers mods) {
    auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
    QWidget* target = area->viewport();
    QPointF at(10, 10);
    // The empty QPoint is the pixel delta, and the turn goes into the vertical angle delta. Qt
    // counts that in eighths of a degree, so 120 is one notch of an ordinary wheel and a negative
    // value turns it towards the user.
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

// The press goes to the view's own widget, not to its viewport, and no release follows it.
void Key(CZvView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(view->GetWidget(), &e);
}

// A few shapes that show fills, outlines and an ellipse.
void AddShapes(CZvDoc& doc) {
    // Coordinates are label units, 720 to the inch: this rectangle runs from 0.1 to 0.6 inch.
    // Tests lean on the order and the gaps: this shape is the head of the object list, the next
    // starts at 504, and the last ends at 1224, inside the 1800 of the large label.
    auto* r = new CRectObj(CRect(72, 36, 432, 180));
    doc.AddObject(r, FALSE, nullptr);
    auto* e = new CRectObj(CRect(504, 36, 792, 216));
    e->m_nShape = CRectObj::ellipse;
    doc.AddObject(e, FALSE, nullptr);
    auto* rr = new CRectObj(CRect(864, 72, 1224, 252));
    rr->m_nShape = CRectObj::roundRectangle;
    doc.AddObject(rr, FALSE, nullptr);
}

// A label of 2.5 by 0.7 inches, larger than the virtual printer's default.
void MakeLargeLabel(CZvDoc& doc) {
    CLayoutSheet& layout = doc.GetLayout();
    // Landscape, with both sizes in 720ths of an inch: 504 / 720 = 0.7 and 1800 / 720 = 2.5. The
    // length is the long, horizontal side.
    layout.m_bPortrait = FALSE;
    layout.m_bAutoLength = FALSE;
    layout.m_nWidth = 504;
    layout.m_nLength = 1800;
    // The layout fields are written directly, so the scroll ranges are brought up to date by hand
    // before the repaint. Views of another class are skipped by the cast.
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CZvView*>(v))
            view->UpdateScrollSizes();
    doc.UpdateAllViews(nullptr);
}

// The view's client area from the top-left of the scroll range.
QImage RenderView(CZvView* view, int w, int h) {
    // Image and rectangle have the same size, and two results of equal size can be compared with
    // ==, which looks at the pixels. Tests use that to see whether a state changes the drawing.
    QImage image(w, h, QImage::Format_RGB32);
    view->RenderToImage(image, CRect(0, 0, w, h));
    return image;
}

// The label as the window draws it: exact pixels.
void CompareWithGolden(const QImage& image, const char* name) {
    CompareGolden(image, name, "tests/shell/golden/", GoldenMatch::Exact);
}

} // namespace

TEST_F(EditorTest, ANewLabelWindowHasRulersInTheDisplayUnit) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CChildFrame* child = ActiveChild();
    ASSERT_NE(child, nullptr);
    CRulerSplitWnd& splitter = child->GetSplitter();
    CRulerBar* h = splitter.GetRuler(0, 0, CRulerBar::kHorizontal);
    CRulerBar* v = splitter.GetRuler(0, 0, CRulerBar::kVertical);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    // 16 * 2650 is 42400, so in the first pane the vertical ruler's id lies 300 above the
    // horizontal one's.
    EXPECT_EQ(h->GetDlgCtrlID(), 16 * 2650);
    EXPECT_EQ(v->GetDlgCtrlID(), 42700);
    // Compared with the template's setting and not with a fixed unit, so the check holds for
    // inches and millimetres alike.
    EXPECT_EQ(CRulerBar::GetRulerUnitIndex(), CZvDocTemplate::GetDisplayUnit(FALSE));
    CRect hr, vr, viewRect;
    h->GetClientRect(&hr);
    v->GetClientRect(&vr);
    EXPECT_EQ(hr.Height(), splitter.GetRulerHeight());
    EXPECT_EQ(vr.Width(), splitter.GetRulerWidth());
    // The rulers' scale and corner box (millimetres or inches, as the unit is).
    QImage ruler(200, splitter.GetRulerHeight(), QImage::Format_RGB32);
    h->Render(ruler);
    // The last column, two pixels down, serves as the background colour. The loop then walks the
    // fourth row from the bottom, beginning past the corner box, and counts the pixels that
    // differ. A tick two pixels wide counts twice, so the result is only held against a lower
    // bound.
    const QRgb face = ruler.pixel(ruler.width() - 1, 2);
    int marks = 0;
    for (int x = splitter.GetRulerWidth() + 1; x < ruler.width(); ++x)
        marks += ruler.pixel(x, ruler.height() - 4) != face;
    EXPECT_GT(marks, 5) << "ticks are drawn";

    // Hiding the rulers gives the view the whole cell.
    ActiveView()->GetClientRect(&viewRect);
    // Taken while the rulers show, because the hidden state is checked as a gain of exactly one
    // ruler width.
    const int withRulers = viewRect.Width();
    child->SendMessage(WM_COMMAND, ID_VIEW_RULER);
    ActiveView()->GetClientRect(&viewRect);
    EXPECT_EQ(viewRect.Width(), withRulers + splitter.GetRulerWidth());
    // Hiding shrinks the ruler window to no height but keeps the object: h is asked again here and
    // in the marker checks further down.
    h->GetWindowRect(&hr);
    EXPECT_EQ(hr.Height(), 0);
    EXPECT_FALSE(CChildFrame::Defaults().rulers) << "the new state is the default";
    // The same command toggles back, so the marker checks below run with the rulers showing.
    child->SendMessage(WM_COMMAND, ID_VIEW_RULER);
    EXPECT_TRUE(child->AreRulersShown());

    // The pointer marker follows the label point the tools report.
    POINT at{720, 360};
    // The address of a local travels in the LPARAM. That works because SendMessage returns only
    // after the message is handled; a posted message could find the point gone.
    splitter.SendMessage(WM_RULER_CURSOR, 0, LPARAM(&at));
    // LabelToClient converts in place, so it gets a copy. The rulers must have done the same
    // conversion, from label units to the view's pixels.
    POINT px = at;
    ActiveView()->LabelToClient(px);
    EXPECT_EQ(h->GetMarker(1), px.x);
    EXPECT_EQ(v->GetMarker(1), px.y);
    // A null point means the pointer has left the label, and the marker goes back to -1.
    splitter.SendMessage(WM_RULER_CURSOR, 0, 0);
    EXPECT_EQ(h->GetMarker(1), -1);
}

TEST_F(EditorTest, ZoomGoesThroughEveryStepAndThePrinterDots) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CChildFrame* child = ActiveChild();
    CMainFrame* main = Main();
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    int zx, zy;
    // Down to 25 %, then up through every step to 400 %.
    for (int i = 0; i < 8; ++i)
        main->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_OUT);
    // Zoom is counted in tenths of a percent, so 250 is 25 %. There are nine steps from 250 to
    // 4000, which means eight steps down reach the bottom from any of them, and surplus steps must
    // stay there.
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 250);
    std::vector<int> seen{zx};
    // Eight steps lead from 250 to 4000; the other two push against the upper end. Only changes
    // are recorded, so a zoom that stays at 4000 adds nothing, while one that wrapped round would
    // show up as an extra entry.
    for (int i = 0; i < 10; ++i) {
        main->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_IN);
        child->GetZoom(zx, zy);
        if (zx != seen.back())
            seen.push_back(zx);
    }
    EXPECT_EQ(seen, (std::vector<int>{250, 500, 750, 1000, 1250, 1500, 2000, 3000, 4000}));
    EXPECT_EQ(view->GetZoomX(), 4000);
    EXPECT_EQ(main->GetZoomToolBar().GetZoomBox()->currentText(), "400%");
    EXPECT_EQ(child->GetSplitter().GetRuler(0, 0, CRulerBar::kVertical)->GetZoom(), 4000);
    EXPECT_EQ(view->GetHitTolerance(), CSize(8, 8)) << "4 pixels at 400 %";
    EXPECT_EQ(CChildFrame::Defaults().zoomX, 4000) << "a chosen zoom becomes the default";

    // The printer-dot zoom: the virtual printer's resolution over the screen's.
    main->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_PRINTER);
    // The expected value is taken from the document, as the ratio depends on the printer and the
    // screen and is not a fixed number.
    SIZE ratio = ActiveDoc()->GetPrinterScreenRatio();
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, ratio.cx);
    EXPECT_EQ(view->GetZoomX(), ratio.cx);
    EXPECT_EQ(view->GetZoomY(), ratio.cx) << "both axes are drawn at the x zoom";
    // The ratio may happen to equal an ordinary step, and then the box need not show the
    // printer-dot entry. ZoomStepIndex gives a negative value for a zoom that is not a step.
    if (ZoomStepIndex(ratio.cx) < 0) {
        EXPECT_EQ(main->GetZoomToolBar().GetZoomBox()->currentIndex(), kPrinterDotEntry);
    }

    // The zoom box applies its choice and makes it the default.
    QComboBox* box = main->GetZoomToolBar().GetZoomBox();
    // Index 1 is the second step, 50 %. The handler is called by hand after the selection is set,
    // as the toolbar would do for a user's choice.
    box->setCurrentIndex(1);
    main->GetZoomToolBar().OnZoomSelChange();
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 500);
    EXPECT_EQ(CChildFrame::Defaults().zoomX, 500);

    // A zoom the program sets (a printer change) is not a default; 0 is refused.
    child->SetZoom(1875, 1875);
    // Still the 500 chosen in the box above, although the window itself is now at 1875.
    EXPECT_EQ(CChildFrame::Defaults().zoomX, 500);
    child->SetZoom(0, 0);
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 1875);
    EXPECT_FALSE(child->RefitZoom(1000, 1000)) << "exactly 100 % is no refit";
    // The frame keeps the two axes apart and reports 1875 for y, while the view draws both at the
    // x zoom and reports 3750 for its own y.
    EXPECT_TRUE(child->RefitZoom(3750, 1875));
    child->GetZoom(zx, zy);
    EXPECT_EQ(zy, 1875);
    EXPECT_EQ(view->GetZoomY(), 3750);
}

TEST_F(EditorTest, CtrlWheelZoomsAndTheWheelAndKeysScroll) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CChildFrame* child = ActiveChild();
    CZvView* view = ActiveView();
    int zx, zy;
    // Two notches in a single message. From 100 % they give one step, to 125 %, and not two.
    Wheel(view, 240, Qt::ControlModifier);
    Pump(50);
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 1250) << "one step per wheel message";
    Wheel(view, 60, Qt::ControlModifier);
    Pump(50);
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 1250) << "less than one notch does nothing";
    // The half notch before this is not saved up: added to it, -120 would leave -60, too little
    // for a step. The zoom must go from 1250 back to 1000.
    Wheel(view, -120, Qt::ControlModifier);
    Pump(50);
    child->GetZoom(zx, zy);
    EXPECT_EQ(zx, 1000);

    // At 400 % the label is larger than the window: wheel and keys scroll.
    MakeLargeLabel(*ActiveDoc());
    child->SetZoom(4000, 4000);
    Pump();
    // The scrolling checks mean nothing while the label fits the window, so this and the next
    // assertion stop the test in that case.
    ASSERT_GT(view->GetTotalSize().cx, 0);
    CPoint start = view->GetScrollPosition();
    CRect client;
    view->GetClientRect(&client);
    // Fetched only for the failure message below, to show the paper size beside the window and the
    // zoom.
    RECT paper{};
    ActiveDoc()->GetLabelRect(&paper, nullptr, TRUE);
    ASSERT_GT(view->GetTotalSize().cx, client.Width())
        << client.Width() << "x" << client.Height() << " paper " << CRect(paper).Width() << "x"
        << CRect(paper).Height() << " zoom " << view->GetZoomX();
    // From here on positions are read without pumping, so the view has to scroll while it handles
    // the event. Either axis may move for the wheel; End, Home and Page Down are checked on x
    // alone.
    Wheel(view, -120, Qt::NoModifier);
    CPoint afterWheel = view->GetScrollPosition();
    EXPECT_NE(afterWheel, start);
    Key(view, Qt::Key_End);
    CPoint atEnd = view->GetScrollPosition();
    EXPECT_GT(atEnd.x, afterWheel.x);
    Key(view, Qt::Key_Home);
    EXPECT_EQ(view->GetScrollPosition().x, 0);
    Key(view, Qt::Key_PageDown);
    EXPECT_GT(view->GetScrollPosition().x, 0) << "Page Down scrolls right";
    // The horizontal ruler follows the view.
    CRulerBar* h = child->GetSplitter().GetRuler(0, 0, CRulerBar::kHorizontal);
    EXPECT_EQ(h->GetScrollPos(), view->GetScrollPosition().x);
}

TEST_F(EditorTest, SplittingAndJoiningPanesKeepsTheirRulers) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CChildFrame* child = ActiveChild();
    // Maximized first, so that splits at 150 and 200 pixels leave room for a pane on either side.
    ActiveChild()->MDIMaximize();
    Pump();
    CRulerSplitWnd& s = child->GetSplitter();
    ASSERT_TRUE(s.SplitRow(150));
    ASSERT_TRUE(s.SplitColumn(200));
    Pump();
    EXPECT_EQ(s.GetRowCount(), 2);
    EXPECT_EQ(s.GetColumnCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            EXPECT_NE(dynamic_cast<CZvView*>(s.GetPane(r, c)), nullptr) << r << c;
            EXPECT_NE(s.GetRuler(r, c, CRulerBar::kHorizontal), nullptr) << r << c;
            EXPECT_NE(s.GetRuler(r, c, CRulerBar::kVertical), nullptr) << r << c;
        }
    // Removing the first row moves the second row's rulers up.
    CRulerBar* lower = s.GetRuler(1, 1, CRulerBar::kVertical);
    // The pointer is kept to compare identity: after the removal the very same ruler must answer
    // for row 0, and row 1 must have none. A ruler created anew in row 0 would fail here.
    s.DeleteRow(0);
    Pump();
    EXPECT_EQ(s.GetRowCount(), 1);
    EXPECT_EQ(s.GetRuler(0, 1, CRulerBar::kVertical), lower);
    EXPECT_EQ(s.GetRuler(1, 1, CRulerBar::kVertical), nullptr);
    // So the next split finds free ids.
    ASSERT_TRUE(s.SplitRow(150));
    EXPECT_NE(s.GetRuler(1, 0, CRulerBar::kHorizontal), nullptr);
    // The higher index goes first in each direction, which leaves the pane at row 0, column 0.
    s.DeleteColumn(1);
    s.DeleteRow(1);
    EXPECT_EQ(s.GetColumnCount(), 1);
    EXPECT_EQ(s.GetRowCount(), 1);
}

TEST_F(EditorTest, TheLabelPaintsLikeTheGoldenImages) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CZvDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    MakeLargeLabel(*doc);
    AddShapes(*doc);
    doc->UpdateAllViews(nullptr);
    CZvView* view = ActiveView();
    // Taken before any selection is made, since handles would change the pixels, and the
    // comparison allows no difference.
    CompareWithGolden(RenderView(view, 300, 120), "label_100.png");
    ActiveChild()->SetZoom(4000, 4000);
    CompareWithGolden(RenderView(view, 480, 400), "label_400.png");
    // A selected object shows its handles only in the active view.
    const QImage plain = RenderView(view, 480, 400);
    // The head of the list is the plain rectangle from AddShapes. The image just before this was
    // drawn at the same zoom and size, so the selection is the only thing that can make the two
    // differ.
    view->SelectObj(static_cast<CZvObj*>(doc->GetObjects().GetHead()), FALSE);
    EXPECT_NE(RenderView(view, 480, 400), plain) << "handles";
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
    // The head is already selected and the tail is not, so a list of two raises the count from 1
    // to 2, not to 3.
    CObList twice;
    twice.AddTail(doc->GetObjects().GetHead());
    twice.AddTail(doc->GetObjects().GetTail());
    view->AddListToSelection(twice);
    EXPECT_EQ(view->GetSelection().GetCount(), 2) << "an object is never selected twice";
}

TEST_F(EditorTest, TheSelectionFollowsTheRubberBandAndTheHints) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CZvDoc* doc = ActiveDoc();
    AddShapes(*doc);
    CZvView* view = ActiveView();
    // The first shape ends exactly on the band's right edge: not taken.
    view->SelectInRect(CRect(0, 0, 432, 400), FALSE, FALSE);
    EXPECT_EQ(view->GetSelection().GetCount(), 0);
    // One unit wider than before: the right edge at 432 now lies inside 433. The next shape starts
    // at 504 and stays out.
    view->SelectInRect(CRect(0, 0, 433, 400), FALSE, FALSE);
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
    // The band covers all three shapes, the last of which ends at 1224. The selected one is
    // dropped and the other two come in, so the count is 2 and not 3.
    view->SelectInRect(CRect(0, 0, 2000, 400), TRUE, TRUE);
    EXPECT_EQ(view->GetSelection().GetCount(), 2) << "toggle drops the first, adds two";
    // Objects leaving the label leave the selection; the view's own list does not.
    doc->UpdateAllViews(nullptr, ZV_HINT_REMOVED, &view->GetSelection());
    EXPECT_EQ(view->GetSelection().GetCount(), 2);
    // A separate list holding one of the selected objects does shrink the selection. What spared
    // it above was which list was passed, not the objects in it.
    CObList leaving;
    leaving.AddTail(view->GetSelection().GetHead());
    doc->UpdateAllViews(nullptr, ZV_HINT_REMOVED, &leaving);
    EXPECT_EQ(view->GetSelection().GetCount(), 1);
    // The default insertion square starts at the visible top-left of the label.
    RECT r;
    view->GetDefaultInsertRect(r);
    EXPECT_EQ(CRect(r).Width(), CRect(r).Height());
    EXPECT_GT(CRect(r).Width(), 0);
}

// Records the areas the view's window paints.
class PaintTap : public QObject {
public:
    // Watches from construction to destruction, so a tap opened in a block collects just the
    // painting done inside that block. The widget is borrowed and must outlive the tap.
    explicit PaintTap(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintTap() override { m_widget->removeEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Regions of successive paint events are added up in the widget's own coordinates, so it
        // does not matter how Qt divides or merges the repaints.
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Passes the event on. Returning true would swallow it, and the view would no longer
        // paint.
        return false;
    }

private:
    QWidget* m_widget;
};

TEST_F(EditorTest, TheInPlaceTextSelectionIsDrawnAloneAndRefreshedByItsHint) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CZvDoc* doc = ActiveDoc();
    MakeLargeLabel(*doc);
    AddShapes(*doc);
    // Placed to the right of the third shape, which ends at 1224, and still inside the label's
    // length of 1800, so nothing overlaps the text.
    auto* text = new CTextObj(CRect(1296, 72, 1696, 252));
    doc->AddObject(text, FALSE, nullptr);
    text->SetText("Aisle", 0);
    CZvView* view = ActiveView();
    QWidget* viewport = qobject_cast<QAbstractScrollArea*>(view->GetWidget())->viewport();
    // Switches the edit object and the selected range together. On, the range 0 to 5 covers all of
    // "Aisle"; off, both ends return to 0 so that no old range is left behind.
    auto edit = [&](bool on) {
        view->SetEditObject(on ? text : nullptr);
        view->GetSelectText().m_nAnchor = 0;
        view->GetSelectText().m_nEnd = on ? 5 : 0;
    };
    const QImage plain = RenderView(view, 300, 120);
    edit(true);
    EXPECT_NE(RenderView(view, 300, 120), plain) << "the characters show selected";
    // With objects selected only their handles show.
    view->SelectObj(static_cast<CZvObj*>(doc->GetObjects().GetHead()), FALSE);
    // Drawn with the text range still set, then compared with a drawing without it. Equal images
    // show that the range adds nothing while an object is selected.
    const QImage handlesAndText = RenderView(view, 300, 120);
    edit(false);
    EXPECT_EQ(RenderView(view, 300, 120), handlesAndText);
    // Clearing the object selection lets the text range show again, which the paint checks below
    // need.
    view->SelectObj(nullptr, FALSE);
    edit(true);

    // Hint 6 draws the text again; so does activating the view.
    CRect area = text->m_position;
    // Converts in place from label units to the viewport's pixels, the coordinates the tap
    // records. The QRect is built from width and height because QRect takes its right and bottom
    // edges as inclusive, unlike CRect.
    view->LabelRectToClient(area);
    const QRect textArea(area.left, area.top, area.Width(), area.Height());
    // Flushes the repaints still waiting from the selection changes. Left pending, they would land
    // in the tap and the check would pass without the hint.
    Pump();
    {
        PaintTap tap(viewport);
        doc->UpdateAllViews(nullptr, ZV_HINT_TEXT_SEL, nullptr);
        Pump();
        EXPECT_TRUE(tap.painted.intersects(textArea));
    }
    // Deactivated and pumped outside the tap, so that only the painting caused by the activation
    // is counted.
    view->OnActivateView(FALSE, nullptr, view);
    Pump();
    {
        PaintTap tap(viewport);
        view->OnActivateView(TRUE, view, nullptr);
        Pump();
        EXPECT_TRUE(tap.painted.intersects(textArea));
    }
    edit(false);
}

TEST_F(EditorTest, TheInsertionSquareFitsTheLabelAndAvoidsItsObjects) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CZvDoc* doc = ActiveDoc();
    MakeLargeLabel(*doc);
    CZvView* view = ActiveView();
    RECT framed{};
    // Only the second rectangle, the margin frame, is wanted; null is passed for the first.
    doc->GetLabelRect(nullptr, &framed, FALSE);
    const CRect frame(framed);
    CRect visible;
    view->GetClientRect(&visible);
    // Turns the client area from pixels into label units in place, so that it can be intersected
    // with the frame.
    view->ClientRectToLabel(visible);
    CRect meet;
    ASSERT_TRUE(meet.IntersectRect(visible, frame));
    // 2880 units are 4 inches. On this label, 504 high, the frame's height is the smallest of the
    // three and sets the side.
    const int side = std::min({int(frame.Width()), int(frame.Height()), 2880});
    RECT r;
    // Nothing on the label: at the visible top-left of the margin frame, as
    // large as the frame's smaller side.
    EXPECT_EQ(CRect(view->GetDefaultInsertRect(r)),
              CRect(meet.left, meet.top, meet.left + side, meet.top + side));
    // An object across the frame's whole height: the square goes to its right.
    auto* tall = new CRectObj(CRect(meet.left, meet.top, meet.left + 200, frame.bottom));
    // It reaches from the visible top down to the frame's bottom, so there is no room below it and
    // the square has to move right by its width of 200.
    doc->AddObject(tall, FALSE, nullptr);
    EXPECT_EQ(CRect(view->GetDefaultInsertRect(r)),
              CRect(meet.left + 200, meet.top, meet.left + 200 + side, meet.top + side));
    // A low object: below it, when the square still fits above the frame's bottom.
    doc->RemoveObject(tall, TRUE);
    auto* low = new CRectObj(CRect(meet.left, meet.top, meet.left + 200, meet.top + 10));
    doc->AddObject(low, FALSE, nullptr);
    const CRect below(view->GetDefaultInsertRect(r));
    // When the frame's top is visible and its height is the side, top + 10 + side comes to bottom
    // + 10. That does not fit, and the square goes to the right as before.
    if (meet.top + 10 + side < frame.bottom)
        EXPECT_EQ(below, CRect(meet.left, meet.top + 10, meet.left + side, meet.top + 10 + side));
    else
        EXPECT_EQ(below, CRect(meet.left + 200, meet.top, meet.left + 200 + side, meet.top + side));
}

TEST_F(EditorTest, TheSummaryPageEditsWhatOtherToolsRead) {
    RegisterPrinter();
    ASSERT_TRUE(Start());
    CZvDoc* doc = ActiveDoc();
    AddShapes(*doc);
    CSummPage summary;
    CStatPage statistics;
    FillDocumentPropertyPages(*doc, summary, statistics);
    EXPECT_EQ(statistics.m_strPageCount, "1");
    EXPECT_EQ(statistics.m_strPrivate, "3") << "the label's objects";
    summary.m_strTitle = "Shelf labels";
    summary.m_strAuthor = "Kim";
    summary.m_strComments = "Aisle 4";
    // Filling the pages only copies values out; the edited strings reach the document, and mark it
    // modified, through this call.
    ApplySummaryPage(*doc, summary);
    EXPECT_TRUE(doc->IsModified());

    // Through the command: the sheet's summary page edits the title.
    QTimer::singleShot(50, [] {
        // Runs inside the sheet's own event loop, which is why the timer is armed before the
        // command is sent. If no dialog is visible when it fires, it does nothing and is not
        // repeated.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                for (QLineEdit* e : d->findChildren<QLineEdit*>())
                    if (e->property("ctrlId").toInt() == IDC_SUMMARY_KEYWORDS)
                        e->setText("shelf, aisle");
                // The button is found by its caption, with the mnemonic's ampersand taken out, so
                // "&OK" matches as well.
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text().remove('&') == "OK")
                        b->click();
            }
    });
    // Comes back only when the sheet has closed, so the keywords typed by the timer can be read on
    // the next line.
    ActiveView()->SendMessage(WM_COMMAND, ID_FILE_PROPERTIES);
    EXPECT_EQ(doc->GetSummaryInfo()->GetKeywords(), "shelf, aisle");

    const QString path = dir.filePath("summary.lbl");
    // Saved after both edits, so the file must hold the title, author and comments set directly
    // and the keywords entered through the sheet.
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromLocalPath(path.toStdString())));
    doc->SetModifiedFlag(FALSE);
    // The system's interpreter, where the distribution's olefile lives.
    QString python = QFile::exists("/usr/bin/python3") ? QString("/usr/bin/python3")
                                                       : QStandardPaths::findExecutable("python3");
    QProcess probe;
    probe.start(python, {"-c", "import olefile"});
    probe.waitForFinished(10000);
    // The skip leaves the test at this point. The checks on the pages and the sheet have already
    // run; only the reading of the saved file by another tool is left out.
    if (python.isEmpty() || probe.exitCode() != 0)
        GTEST_SKIP() << "olefile is not installed";
    QProcess p;
    // With -c, argv[0] is the option itself, so the path is argv[1]. olefile hands the properties
    // over as bytes, which are decoded as code page 932; the strings used here are plain ASCII.
    p.start(python, {"-c",
                     "import olefile,sys\n"
                     "m=olefile.OleFileIO(sys.argv[1]).get_metadata()\n"
                     "print(m.title.decode('cp932'));print(m.author.decode('cp932'))\n"
                     "print(m.comments.decode('cp932'));print(m.keywords.decode('cp932'))",
                     path});
    ASSERT_TRUE(p.waitForFinished(20000));
    // The output ends in a newline, so split leaves an empty fifth part; mid(0, 4) keeps the four
    // printed lines.
    EXPECT_EQ(QString(p.readAllStandardOutput()).split('\n').mid(0, 4),
              (QStringList{"Shelf labels", "Kim", "Aisle 4", "shelf, aisle"}))
        << p.readAllStandardError().toStdString();
}
