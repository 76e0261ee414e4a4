// Splitter windows in a child frame: dynamic splits that create panes on the
// same document, shared scroll bars that keep rows and columns aligned,
// joining by dragging a bar, a derived splitter that keeps a window of its own
// beside each pane (as rulers do) and renumbers it when rows go; and documents
// that open and save through the archive.
#include "test_main.h"

#include "platform/core/archive.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/frame.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/splitter.h"
#include "platform/framework/textconv.h"
#include "platform/framework/view.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/syscolors.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Leaves opening and saving to CDocument, which goes through Serialize. Its two extra fields let a
// test count how often the document was emptied and make a save fail on purpose.
class SplitDoc : public CDocument {
    DECLARE_DYNCREATE(SplitDoc)
public:
    CString m_text = "";
    int m_cleared = 0;
    bool m_failWhileStoring = false;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_text;
            // Thrown after the text has gone into the archive, so the failure hits a save that is
            // already under way and not one that has yet to start.
            if (m_failWhileStoring)
                throw CArchiveException(CArchiveException::genericException);
        } else {
            ar >> m_text;
        }
    }
    // The base class calls this at more than one point in a document's life, so tests compare the
    // counter with an earlier value and not with a fixed number.
    void DeleteContents() override {
        m_text.Empty();
        ++m_cleared;
    }
};
IMPLEMENT_DYNCREATE(SplitDoc, CDocument)

class SplitView : public CScrollView {
    DECLARE_DYNCREATE(SplitView)
public:
    int m_initialUpdates = 0;
    std::vector<LRESULT> wheels;
    void OnDraw(CDC*) override {}
    // Counts its calls so that a test can see each pane initialised exactly once, including those
    // created later by a split. The content of 2000 by 3000 is larger than any pane here, so there
    // is room to scroll both ways; the last two sizes are the page and line steps.
    void OnInitialUpdate() override {
        ++m_initialUpdates;
        SetScrollSizes(MM_TEXT, CSize(2000, 3000), CSize(100, 100), CSize(10, 10));
    }
};
IMPLEMENT_DYNCREATE(SplitView, CScrollView)

// Keeps a marker window of its own above each pane, with an id made from the
// pane's place, and moves the pane down by the marker's height.
class MarkerSplitter : public CSplitterWnd {
    DECLARE_DYNAMIC(MarkerSplitter)
public:
    static constexpr int kMarker = 17;
    // Gives 42400 for (0, 0), 42416 for (1, 0) and 42417 for (1, 1). Ids stay distinct as long as
    // there are fewer than 17 columns; here there are at most two.
    static int MarkerId(int row, int col) { return 16 * (row + 2650) + col; }
    // When FALSE, the markers get a height of zero, the panes fill their cells and TrackRowSize
    // adds nothing. The two places that read it have to agree.
    BOOL m_shown = TRUE;

    // The pane comes first, so a failed creation leaves no stray marker. The marker is a child of
    // the splitter's widget, which deletes it at the latest when the splitter goes. It needs its
    // own show() because a child added to a visible parent stays hidden.
    BOOL CreateView(int row, int col, CRuntimeClass* cls, SIZE size, CCreateContext* ctx) override {
        if (!CSplitterWnd::CreateView(row, col, cls, size, ctx))
            return FALSE;
        auto* marker = new QWidget(GetWidget());
        marker->setProperty("ctrlId", MarkerId(row, col));
        marker->show();
        return TRUE;
    }
    // Removes the marker along with its pane. The row and column must still be the ones the
    // marker's id was made from, so this has to run before any renumbering.
    void DeleteView(int row, int col) override {
        CSplitterWnd::DeleteView(row, col);
        if (QWidget* m = Marker(row, col))
            delete m;
    }
    void DeleteRow(int rowDelete) override {
        CSplitterWnd::DeleteRow(rowDelete);
        // The rows below moved up: so do their markers' ids.
        for (int r = rowDelete + 1; r <= GetRowCount(); ++r)
            for (int c = 0; c < GetColumnCount(); ++c)
                if (QWidget* m = Marker(r, c))
                    m->setProperty("ctrlId", MarkerId(r - 1, c));
        // A layout made before the renumbering could not find the moved markers under their new
        // places, so it is done again here.
        RecalcLayout();
    }
    // The base class measures a row from the top of its pane, which lies 17 below the top of the
    // cell while markers are shown. Adding 17 cancels this: letting go at 150 gives a row height
    // of 150, not 133.
    void TrackRowSize(int y, int row) override {
        CSplitterWnd::TrackRowSize(y + (m_shown ? kMarker : 0), row);
    }
    // The base class works out the cells first; then each pane is moved down within its own cell.
    // In a cell 200 high the marker takes 17 and the pane the remaining 183. A place that has no
    // marker or no pane yet is skipped.
    void RecalcLayout() override {
        CSplitterWnd::RecalcLayout();
        for (int r = 0; r < GetRowCount(); ++r)
            for (int c = 0; c < GetColumnCount(); ++c) {
                CRect cell = GetCellRect(r, c);
                // A cell lower than the marker gives it only its own height, so the pane's height
                // can reach zero but never goes negative.
                int h = m_shown ? std::min(kMarker, int(cell.Height())) : 0;
                if (QWidget* m = Marker(r, c))
                    m->setGeometry(cell.left, cell.top, cell.Width(), h);
                if (CWnd* pane = GetPane(r, c))
                    pane->MoveWindow(cell.left, cell.top + h, cell.Width(), cell.Height() - h);
            }
    }
    // Finds a marker by its current id instead of a stored pointer, so renumbering only has to
    // change the property. Only direct children are searched. A child without the property reads
    // as 0, which no marker id equals. Null means there is no marker at that place.
    QWidget* Marker(int row, int col) const {
        for (QWidget* k :
             GetWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (k->property("ctrlId").toInt() == MarkerId(row, col))
                return k;
        return nullptr;
    }
};
IMPLEMENT_DYNAMIC(MarkerSplitter, CSplitterWnd)

class SplitChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(SplitChild)
public:
    MarkerSplitter m_splitter;
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
        // Two rows and two columns are the most allowed, and 17 is the smallest size a row or
        // column may have. The window starts with a single pane; ctx carries the view class from
        // which later panes are made too.
        return m_splitter.Create(this, 2, 2, CSize(17, 17), ctx);
    }
};
IMPLEMENT_DYNCREATE(SplitChild, CMDIChildWnd)

class SplitApp : public CWinApp {
public:
    SplitApp() : CWinApp("Split App") {}
    BOOL InitInstance() override {
        AddDocTemplate(new CMultiDocTemplate(200, RUNTIME_CLASS(SplitDoc),
                                             RUNTIME_CLASS(SplitChild), RUNTIME_CLASS(SplitView)));
        auto* frame = new CMDIFrameWnd;
        if (!frame->LoadFrame(100))
            return FALSE;
        m_pMainWnd = frame;
        // Large enough to hold the 800 by 600 child window that NewWindow sets up.
        frame->GetWidget()->resize(900, 700);
        frame->ShowWindow(SW_SHOW);
        return TRUE;
    }
};

// Reads the position from the Qt scroll bar itself, so the tests see what the widget shows and not
// what the framework believes. The cast is unchecked: pass only panes whose widget is a scroll
// area, as those of SplitView are.
int Vert(CWnd* pane) {
    return static_cast<QAbstractScrollArea*>(pane->GetWidget())->verticalScrollBar()->value();
}
int Horz(CWnd* pane) {
    return static_cast<QAbstractScrollArea*>(pane->GetWidget())->horizontalScrollBar()->value();
}

} // namespace

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(TestResources(), nullptr);
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text.str());
            return IDOK;
        });
        app = std::make_unique<SplitApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        if (app->m_pMainWnd) {
            app->CloseAllDocuments(FALSE);
            app->m_pMainWnd->DestroyWindow();
        }
        Pump();
        app.reset();
        AfxSetMessageBoxHandler(nullptr);
    }
    // A new document window, maximised so that the splitter has room.
    MarkerSplitter& NewWindow() {
        app->OnFileNew();
        auto* child = dynamic_cast<SplitChild*>(frame->MDIGetActive());
        EXPECT_NE(child, nullptr);
        child->GetWidget()->resize(800, 600);
        Pump();
        child->m_splitter.RecalcLayout();
        return child->m_splitter;
    }

    std::unique_ptr<SplitApp> app;
    CMDIFrameWnd* frame = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(SplitterTest, SplitsCreatePanesOnTheSameDocumentUpToTheMaximum) {
    MarkerSplitter& s = NewWindow();
    ASSERT_EQ(s.GetRowCount(), 1);
    auto* first = dynamic_cast<SplitView*>(s.GetPane(0, 0));
    ASSERT_NE(first, nullptr);
    // Pane ids count 16 per row and 1 per column from the first id, so pane (1, 1) is the first id
    // + 17.
    EXPECT_EQ(first->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST));
    CDocument* doc = first->GetDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(frame->MDIGetActive()->GetActiveView(), first);

    // Too close to the top (below the minimum) or to the bottom: no split.
    EXPECT_FALSE(s.SplitRow(10));
    int cur = 0, min = 0;
    s.GetRowInfo(0, cur, min);
    EXPECT_EQ(min, 17);
    // The lower row would get less than 10, below the minimum of 17, so the request is refused and
    // the row count stays at one.
    EXPECT_FALSE(s.SplitRow(cur - 10));
    EXPECT_EQ(s.GetRowCount(), 1);

    ASSERT_TRUE(s.SplitRow(200));
    ASSERT_TRUE(s.SplitColumn(300));
    EXPECT_FALSE(s.SplitRow(100)) << "the maximum is two rows";
    ASSERT_EQ(s.GetRowCount(), 2);
    ASSERT_EQ(s.GetColumnCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* v = dynamic_cast<SplitView*>(s.GetPane(r, c));
            ASSERT_NE(v, nullptr) << r << "," << c;
            EXPECT_EQ(v->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST) + 16 * r + c);
            EXPECT_EQ(v->GetDocument(), doc);
            // The panes created by the two splits were initialised like the first one, and the
            // first one was not initialised a second time.
            EXPECT_EQ(v->m_initialUpdates, 1);
            EXPECT_NE(s.Marker(r, c), nullptr);
            int row = -1, col = -1;
            EXPECT_TRUE(s.IsChildPane(v, &row, &col));
            EXPECT_EQ(row * 16 + col, r * 16 + c);
        }
    EXPECT_EQ(doc->GetViews().size(), 4u);
    // Row 0 got the size asked for; the derived layout moved each pane under its marker.
    s.GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 200);
    QRect g = s.GetPane(1, 1)->GetWidget()->geometry();
    // Row 0 takes 200 and the gap between rows 6, so the lower cell begins at 206. The marker sits
    // there and the pane starts 17 further down, at 223. Columns have no marker, so the left edge
    // is just 306.
    EXPECT_EQ(g.top(), 200 + 6 + MarkerSplitter::kMarker);
    EXPECT_EQ(g.left(), 300 + 6);
    EXPECT_EQ(s.Marker(1, 1)->geometry().top(), 206);
}

TEST_F(SplitterTest, RowsShareVerticalAndColumnsHorizontalPositions) {
    MarkerSplitter& s = NewWindow();
    ASSERT_TRUE(s.SplitRow(250));
    ASSERT_TRUE(s.SplitColumn(350));
    auto* v00 = dynamic_cast<SplitView*>(s.GetPane(0, 0));
    CWnd* v01 = s.GetPane(0, 1);
    CWnd* v10 = s.GetPane(1, 0);
    CWnd* v11 = s.GetPane(1, 1);
    ASSERT_TRUE(v00 && v01 && v10 && v11);

    // Scrolling one pane moves its row vertically and its column horizontally. The pane diagonally
    // opposite shares neither with it and keeps both positions.
    EXPECT_TRUE(s.DoScrollBy(v00, CSize(40, 70)));
    EXPECT_EQ(Vert(v00), 70);
    EXPECT_EQ(Vert(v01), 70) << "same row";
    EXPECT_EQ(Vert(v10), 0);
    EXPECT_EQ(Horz(v00), 40);
    EXPECT_EQ(Horz(v10), 40) << "same column";
    EXPECT_EQ(Horz(v01), 0);
    EXPECT_EQ(Horz(v11), 0);

    // The shared bars show the positions and move their panes.
    CScrollBar* rowBar = v00->GetScrollBarCtrl(SB_VERT);
    ASSERT_NE(rowBar, nullptr);
    EXPECT_EQ(rowBar->GetScrollPos(), 70);
    EXPECT_EQ(rowBar->GetDlgCtrlID(), int(AFX_IDW_VSCROLL_FIRST));
    CScrollBar* colBar = s.GetPaneScrollBar(v11, SB_HORZ);
    ASSERT_NE(colBar, nullptr);
    EXPECT_EQ(colBar->GetDlgCtrlID(), int(AFX_IDW_HSCROLL_FIRST) + 1);
    colBar->SetScrollPos(25);
    EXPECT_EQ(Horz(v01), 25);
    EXPECT_EQ(Horz(v11), 25);
    // A pane that scrolls itself takes its row along too.
    static_cast<CScrollView*>(v11)->ScrollToPosition(CPoint(25, 90));
    EXPECT_EQ(Vert(v10), 90);
    EXPECT_EQ(s.GetPaneScrollBar(v10, SB_VERT)->GetScrollPos(), 90);

    // The wheel over a pane goes to the splitter: the active pane's row scrolls
    // by three lines per notch.
    s.SetActivePane(0, 0);
    // Qt delivers wheel events to the viewport of a scroll area, so the event is sent there. The
    // target is v01 while v00 is the active pane.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(v01->GetWidget())->viewport();
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(Vert(v00), 80);
    EXPECT_EQ(Vert(v01), 80);
    EXPECT_EQ(Vert(v10), 90) << "another row";
}

TEST_F(SplitterTest, DraggingABarTooFarJoinsRowsAndRenumbersWhatMovesUp) {
    MarkerSplitter& s = NewWindow();
    ASSERT_TRUE(s.SplitRow(200));
    // Kept to show later that the surviving pane and marker are these same objects, moved up and
    // renumbered, and not newly created ones.
    CWnd* lower = s.GetPane(1, 0);
    QWidget* lowerMarker = s.Marker(1, 0);
    ASSERT_TRUE(lower && lowerMarker);
    // Activates the pane that is about to disappear, so the test can see the activation pass to
    // the one that stays.
    s.SetActivePane(0, 0);

    // A size the rows can hold: the bar lands where it was let go, although
    // the pane itself starts below its marker.
    s.TrackRowSize(150, 0);
    // Tracking only notes the wanted size; the layout applies it.
    s.RecalcLayout();
    int cur = 0, min = 0;
    s.GetRowInfo(0, cur, min);
    EXPECT_EQ(s.GetRowCount(), 2);
    EXPECT_EQ(cur, 150);

    // Dragged above the first row's minimum: the first row goes, the second
    // moves up and takes its ids; the active pane moved to it first.
    s.TrackRowSize(2, 0);
    Pump();
    ASSERT_EQ(s.GetRowCount(), 1);
    EXPECT_EQ(s.GetPane(0, 0), lower);
    EXPECT_EQ(lower->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(s.Marker(0, 0), lowerMarker);
    EXPECT_EQ(s.Marker(1, 0), nullptr);
    EXPECT_EQ(frame->MDIGetActive()->GetActiveView(), lower);
    // The deleted pane has also left the document's list of views; otherwise later updates would
    // go to a view that no longer exists.
    EXPECT_EQ(static_cast<CView*>(lower)->GetDocument()->GetViews().size(), 1u);
    EXPECT_NE(s.GetPaneScrollBar(lower, SB_VERT), nullptr);
    EXPECT_EQ(s.GetPaneScrollBar(lower, SB_VERT)->GetDlgCtrlID(), int(AFX_IDW_VSCROLL_FIRST));
    // The freed place can be split again.
    EXPECT_TRUE(s.SplitRow(100));
    EXPECT_NE(s.Marker(1, 0), nullptr);

    // Columns join the same way: dragged close to the right edge, the right column goes.
    ASSERT_TRUE(s.SplitColumn(300));
    CWnd* left = s.GetPane(0, 0);
    int cx = 0;
    s.GetColumnInfo(0, cx, min);
    int cx1 = 0;
    s.GetColumnInfo(1, cx1, min);
    // The sum of both widths is close to the right edge and leaves the second column less than its
    // minimum, so that column goes and the left pane stays. No marker height is involved here,
    // since markers only shift panes downwards.
    s.TrackColumnSize(cx + cx1, 0);
    EXPECT_EQ(s.GetColumnCount(), 1);
    EXPECT_EQ(s.GetPane(0, 0), left);
}

TEST_F(SplitterTest, TheUserSplitsWithTheSplitBoxAndMovesTheBar) {
    MarkerSplitter& s = NewWindow();
    QWidget* w = s.GetWidget();
    // The vertical bars take up the right edge of the splitter, so what is left of them ends at
    // the width less one scroll bar. Three pixels beyond that and three from the top is inside the
    // split box.
    CRect inside(0, 0, w->width() - GetSystemMetrics(SM_CXVSCROLL), 0);
    // The row split box sits above the vertical scroll bar.
    QPoint box(int(inside.right) + 3, 3);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseMove(w, QPoint(box.x(), 240));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(box.x(), 240));
    ASSERT_EQ(s.GetRowCount(), 2);
    int cur = 0, min = 0;
    s.GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 240);

    // The bar between the rows moves up by 40.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 242));
    QTest::mouseMove(w, QPoint(100, 200));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
    s.GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 200);
    EXPECT_EQ(s.GetRowCount(), 2);
}

TEST_F(SplitterTest, ClosingTheWindowTakesEveryPaneAndTheDocument) {
    MarkerSplitter& s = NewWindow();
    ASSERT_TRUE(s.SplitRow(200));
    ASSERT_TRUE(s.SplitColumn(200));
    // Four views share one document here, and closing has to take them down together. From this
    // call on, the reference s must not be used.
    app->CloseAllDocuments(FALSE);
    Pump();
    EXPECT_EQ(app->m_pDocManager->GetDocumentCount(), 0);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
}

// --- documents through the archive ---------------------------------------------------------------

class ArchiveDocTest : public SplitterTest {
protected:
    SplitDoc* NewDoc() {
        app->OnFileNew();
        return dynamic_cast<SplitDoc*>(frame->MDIGetActive()->GetActiveDocument());
    }
    CString PathOf(const char* name) { return zvfw::FromQString(QDir(tmp.path()).filePath(name)); }
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QStringList Files() { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir tmp;
};

TEST_F(ArchiveDocTest, SavesAndOpensThroughSerialize) {
    SplitDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    doc->m_text = "label";
    doc->SetModifiedFlag();
    CString path = PathOf("a.note");
    // Called directly and not through the Save command, so no file dialog appears.
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(doc->IsModified());
    QFile f(zvfw::ToQString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One length byte of 5 and then the five letters, six bytes in all. The size is given
    // explicitly so that the comparison covers exactly these bytes.
    EXPECT_EQ(f.readAll(), QByteArray("\x05label", 6)) << "the archive's string form";
    EXPECT_EQ(Files(), QStringList{"a.note"}) << "no temporary file stays behind";

    SplitDoc* other = NewDoc();
    // Creating the document may already have emptied it, so the count is taken just before the
    // open and must grow by exactly one.
    int cleared = other->m_cleared;
    ASSERT_TRUE(other->OnOpenDocument(path));
    EXPECT_EQ(other->m_text, "label");
    EXPECT_EQ(other->m_cleared, cleared + 1) << "emptied before reading";
    EXPECT_FALSE(other->IsModified());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ArchiveDocTest, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
    SplitDoc* doc = NewDoc();
    CString path = PathOf("keep.note");
    doc->m_text = "old";
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // Sets a known mode so that the later save can be seen to keep it, whatever the default for
    // new files is.
    ASSERT_EQ(::chmod(zvfw::ToLocalPath(path).c_str(), 0640), 0);

    doc->m_text = "new";
    doc->SetModifiedFlag();
    // Makes Serialize throw after "new" has been written to the archive. The old content found
    // below shows that those bytes never reached the target file.
    doc->m_failWhileStoring = true;
    EXPECT_FALSE(doc->OnSaveDocument(path));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(boxes, std::vector<std::string>{"Failed to save document."});
    QFile f(zvfw::ToQString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x03old", 4));
    EXPECT_EQ(Files(), QStringList{"keep.note"});

    // A good save replaces the file and keeps its permissions.
    doc->m_failWhileStoring = false;
    ASSERT_TRUE(doc->OnSaveDocument(path));
    struct stat st {};
    ASSERT_EQ(::stat(zvfw::ToLocalPath(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Files(), QStringList{"keep.note"});

    // A folder that does not exist.
    boxes.clear();
    EXPECT_FALSE(doc->OnSaveDocument(PathOf("missing/x.note")));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ArchiveDocTest, ATruncatedFileIsRefusedAndLeavesTheDocumentEmpty) {
    CString path = PathOf("short.note");
    QFile f(zvfw::ToQString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split because a, b and c are hexadecimal digits and would otherwise be read
    // as part of the \x escape.
    f.write(QByteArray("\x09"
                       "abc",
                       4)); // says nine bytes, holds three
    f.close();
    SplitDoc* doc = NewDoc();
    // Gives the document some text first, so that finding it empty after the failed open proves it
    // was cleared.
    doc->m_text = "before";
    EXPECT_FALSE(doc->OnOpenDocument(path));
    EXPECT_EQ(doc->m_text, "");
    EXPECT_EQ(boxes, std::vector<std::string>{"Failed to open document."});

    boxes.clear();
    EXPECT_FALSE(doc->OnOpenDocument(PathOf("absent.note")));
    EXPECT_EQ(boxes.size(), 1u);
    // Through the template a failed open leaves no window.
    int before = app->m_pDocManager->GetDocumentCount();
    EXPECT_EQ(app->OpenDocumentFile(path), nullptr);
    Pump();
    EXPECT_EQ(app->m_pDocManager->GetDocumentCount(), before);
}
