// The text tool in a label window under the offscreen platform: a click makes or
// enters a text, keys and input-method events type single- and double-byte
// characters, the mouse and Shift+arrows select, Backspace and Delete delete, and
// every step undoes and redoes to the same saved bytes. A label with several texts
// is saved, opened again and read by an independent compound-file reader.
#include "editing_fixture.h"
#include "golden_compare.h"
#include "view_input.h"

#include "document/label/zvdoc.h"
#include "platform/framework/textconv.h"
#include "shell/childfrm.h"
#include "shell/printing/page_render.h"
#include "shell/printing/print_loop.h"
#include "shell/texttool.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"
#include "text/nativetext.h"
#include "text/textobj.h"
#include "text/textpanel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <set>

namespace {

void Key(CZvView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {}) {
    QTest::simulateEvent(view->GetWidget(), true, key, mods, text, false);
    QTest::simulateEvent(view->GetWidget(), false, key, mods, text, false);
}

// Each character as the keyboard sends it: a key press carrying its text.
void Type(CZvView* view, const QString& text) {
    for (QChar c : text)
        Key(view, c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode() : 0,
            Qt::NoModifier, QString(c));
}

void Compose(CZvView* view, const QString& preedit, const QString& commit) {
    QInputMethodEvent e(preedit, {});
    if (!commit.isNull())
        e.setCommitString(commit);
    QApplication::sendEvent(view->GetWidget(), &e);
}

CString Text(CTextObj* t) {
    CString s;
    t->GetText(s, FALSE);
    return s;
}

CString Cp(const char* utf8) {
    return zvfw::FromQString(QString::fromUtf8(utf8));
}

} // namespace

class TextToolTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        if (HasFatalFailure())
            return;
        view->SendMessage(WM_COMMAND, ID_TOOL_TEXT);
        ASSERT_EQ(CZvTool::GetCurrentId(), ZV_TOOL_TEXT);
    }
    void TearDown() override {
        // The test may have opened another window in place of the first.
        if (CZvView* active = ActiveView())
            active->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
        LabelEditingTest::TearDown();
    }
    CTextObj* Edited() { return view->GetEditedText(); }
    int Steps() { return doc->GetUndoHistory().GetUndoCount(); }
    // Starts a new text at the label point.
    CTextObj* NewText(POINT at) {
        Click(view, ToClient(view, at));
        return Edited();
    }
};

TEST_F(TextToolTest, TypingDeletingAndSelectingEachUndoAndRedo) {
    CTextObj* t = NewText(CPoint(144, 144));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(view->IsCaretShown());
    EXPECT_EQ(Steps(), 1); // the new text
    const CRect emptyCaret = view->GetCaretRect();

    QByteArray before = Saved(doc);
    Type(view, "abc");
    t = Edited();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Text(t), CString("abc"));
    EXPECT_EQ(Steps(), 2) << "three characters are one typing step";
    EXPECT_GT(view->GetCaretRect().left, emptyCaret.left);
    ExpectUndoRedo(before, "typing");

    // Two Backspaces: one deletion step; undo gives the three characters back.
    before = Saved(doc);
    Key(view, Qt::Key_Backspace, Qt::NoModifier, "\b");
    Key(view, Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(Text(Edited()), CString("a"));
    EXPECT_EQ(Steps(), 3);
    ExpectUndoRedo(before, "backspace");
    Undo();
    EXPECT_EQ(Text(Edited()), CString("abc"));
    Redo();

    // Typing, an arrow key and typing again: two typing steps.
    Type(view, "bc");
    Key(view, Qt::Key_Left);
    Type(view, "X");
    EXPECT_EQ(Text(Edited()), CString("abXc"));
    EXPECT_EQ(Steps(), 5);

    // Shift+Right twice then Shift+Left once selects one character; typing replaces it.
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    Key(view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(view->GetSelectText().HasSelection());
    EXPECT_EQ(view->GetSelectText().m_nAnchor, 0);
    EXPECT_EQ(view->GetSelectText().m_nEnd, 1);
    before = Saved(doc);
    Type(view, "Z");
    EXPECT_EQ(Text(Edited()), CString("ZbXc"));
    EXPECT_EQ(doc->GetUndoHistory().GetCurrentStringId(), UINT(IDS_UNDO_TYPE_OVER));
    ExpectUndoRedo(before, "typing over a selection");

    // Delete at the caret, then Enter makes a second line.
    before = Saved(doc);
    Key(view, Qt::Key_Delete);
    EXPECT_EQ(Text(Edited()), CString("ZXc"));
    ExpectUndoRedo(before, "delete");
    Key(view, Qt::Key_End);
    before = Saved(doc);
    Key(view, Qt::Key_Return, Qt::NoModifier, "\r");
    Type(view, "2");
    EXPECT_EQ(Text(Edited()), CString("ZXc\r\n2"));
    ExpectUndoRedo(before, "new line");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TextToolTest, DragAndDoubleClickSelectAndTheSelectionIsDeleted) {
    CTextObj* t = NewText(CPoint(144, 144));
    ASSERT_NE(t, nullptr);
    Type(view, "hello world");
    t = Edited();
    t->RecalcLayout(TRUE, 0);
    const CRect r = t->m_rcText;
    const int mid = (r.top + r.bottom) / 2;
    // From before the first character to the middle of the text.
    Drag(view, ToClient(view, CPoint(r.left + 4, mid)),
         ToClient(view, CPoint((r.left + r.right) / 2, mid)));
    ASSERT_TRUE(view->GetSelectText().HasSelection());
    EXPECT_EQ(std::min(view->GetSelectText().m_nAnchor, view->GetSelectText().m_nEnd), 0);
    const int selected = std::abs(view->GetSelectText().m_nAnchor - view->GetSelectText().m_nEnd);
    EXPECT_GT(selected, 2);
    EXPECT_LT(selected, 10);
    const QByteArray before = Saved(doc);
    Key(view, Qt::Key_Delete);
    EXPECT_EQ(Edited()->GetLength(), 11 - selected);
    ExpectUndoRedo(before, "deleting a dragged selection");

    // A double-click selects the whole line without its CR.
    Key(view, Qt::Key_End, Qt::ControlModifier);
    Key(view, Qt::Key_Return, Qt::NoModifier, "\r");
    Type(view, "x");
    t = Edited();
    const int len = t->GetLength();
    const QPoint first = ToClient(view, CPoint(t->m_rcText.left + 10, t->m_rcText.top + 10));
    Click(view, first);
    Mouse(view, QEvent::MouseButtonDblClick, first, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->GetSelectText().m_nAnchor, 0);
    EXPECT_EQ(view->GetSelectText().m_nEnd, len - 2) << "the first line, its CR excluded";
}

TEST_F(TextToolTest, DoubleByteKeysAndInputMethodComposition) {
    CTextObj* t = NewText(CPoint(144, 144));
    ASSERT_NE(t, nullptr);
    FONTREC defaultBefore;
    CFontObj::GetFontPanel()->GetFont(defaultBefore);

    // A double-byte character from the keyboard arrives as two bytes: one character.
    const QByteArray before = Saved(doc);
    Type(view, QString::fromUtf8("あい"));
    t = Edited();
    ASSERT_EQ(t->GetLength(), 2);
    const CString a = Cp("あ");
    EXPECT_EQ(t->GetCharAt(0), WORD(BYTE(a[0]) << 8 | BYTE(a[1])));
    EXPECT_EQ(CZvTextTool::GetPendingLead(), 0u);
    ExpectUndoRedo(before, "double-byte typing");

    // Composition: shown at the caret, nothing inserted until the commit.
    const QByteArray beforeIme = Saved(doc);
    Compose(view, QString::fromUtf8("かん"), QString());
    EXPECT_EQ(view->GetPreeditText(), Cp("かん"));
    EXPECT_TRUE(view->IsInputMethodOpen());
    EXPECT_EQ(Edited()->GetLength(), 2);
    QImage shot(200, 100, QImage::Format_ARGB32);
    view->RenderToImage(shot, CRect(0, 0, 200, 100)); // draws the composition without failing
    Compose(view, QString(), QString::fromUtf8("漢字"));
    t = Edited();
    EXPECT_TRUE(view->GetPreeditText().IsEmpty());
    EXPECT_FALSE(view->IsInputMethodOpen());
    EXPECT_EQ(Text(t), Cp("あい漢字"));
    // The input method's characters took the double-byte font; the default stayed.
    FONTREC mb;
    t->GetMultiByteFont(mb);
    EXPECT_STREQ(t->GetRunAt(3)->m_font.lf.lfFaceName, mb.lf.lfFaceName);
    FONTREC defaultAfter;
    CFontObj::GetFontPanel()->GetFont(defaultAfter);
    EXPECT_STREQ(defaultAfter.lf.lfFaceName, defaultBefore.lf.lfFaceName);
    ExpectUndoRedo(beforeIme, "input-method commit");

    // A lead byte whose trail never comes is forgotten when the focus goes.
    view->SendMessage(WM_CHAR, 0x82, 1);
    EXPECT_NE(CZvTextTool::GetPendingLead(), 0u);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(view->GetWidget(), &out);
    EXPECT_EQ(CZvTextTool::GetPendingLead(), 0u);
    EXPECT_EQ(Edited()->GetLength(), 4);
}

TEST_F(TextToolTest, CopyCutAndPasteEachUndoAndRedo) {
    ASSERT_NE(NewText(CPoint(144, 144)), nullptr);
    Type(view, "abc");
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(view->CopyEditedText(FALSE));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), QString("ab"));
    EXPECT_EQ(data->data(kNativeTextFormat).size(), 3 * int(kNativeTextRecordSize));

    Key(view, Qt::Key_End);
    QByteArray before = Saved(doc);
    ASSERT_TRUE(view->PasteIntoEditedText());
    EXPECT_EQ(Text(Edited()), CString("abcab"));
    ExpectUndoRedo(before, "native paste");

    // Plain text from another program.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("-x日"));
    before = Saved(doc);
    ASSERT_TRUE(view->PasteIntoEditedText());
    EXPECT_EQ(Text(Edited()), CString("abcab-x") + Cp("日"));
    ExpectUndoRedo(before, "plain paste");

    // Cut takes the selection out in an undo step.
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Right, Qt::ShiftModifier);
    before = Saved(doc);
    ASSERT_TRUE(view->CopyEditedText(TRUE));
    EXPECT_EQ(Text(Edited()).Left(4), CString("bcab"));
    ExpectUndoRedo(before, "cut");
}

TEST_F(TextToolTest, DockChangesGoToTheEditedSelectionElseTheSelectedTexts) {
    ASSERT_NE(NewText(CPoint(144, 144)), nullptr);
    Type(view, "one two");
    Key(view, Qt::Key_Left, Qt::ShiftModifier);
    Key(view, Qt::Key_Left, Qt::ShiftModifier);
    const LONG before = Edited()->GetRunAt(0)->m_font.Point;
    CFontStatus size;
    size.m_nPoint = before * 2;
    QByteArray saved = Saved(doc);
    EXPECT_EQ(view->SendMessage(WM_PANEL_FONT, CFontStatus::kSize, LPARAM(&size)), 1);
    CTextObj* t = Edited();
    EXPECT_EQ(t->GetRunAt(0)->m_font.Point, before) << "outside the selection";
    EXPECT_EQ(t->GetRunAt(6)->m_font.Point, before * 2) << "inside the selection";
    ExpectUndoRedo(saved, "font size from the dock");
    // A report to the dock (-1) changes nothing.
    EXPECT_EQ(view->SendMessage(WM_PANEL_FONT, WPARAM(-1), LPARAM(&size)), 0);

    // With the select tool the selected text takes a text state.
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    t = static_cast<CTextObj*>(doc->GetObjects().GetHead());
    view->SelectObj(t, FALSE);
    CTextStatus state;
    state.m_nHAlign = 2;
    state.m_nLinePitch = 40;
    saved = Saved(doc);
    EXPECT_EQ(view->SendMessage(WM_PANEL_TEXT, CTextStatus::kHAlign | CTextStatus::kLinePitch,
                                LPARAM(&state)),
              1);
    t = static_cast<CTextObj*>(doc->GetObjects().GetHead());
    EXPECT_EQ(t->m_nHAlign, 2);
    EXPECT_EQ(t->m_nLinePitch, 40);
    ExpectUndoRedo(saved, "text state from the dock");
    view->SendMessage(WM_COMMAND, ID_TOOL_TEXT);
}

TEST_F(TextToolTest, AnEmptyNewTextLeavesNothingBehind) {
    ASSERT_NE(NewText(CPoint(144, 144)), nullptr);
    EXPECT_EQ(doc->GetObjects().GetCount(), 1);
    // A click elsewhere without typing: the empty text and its step go.
    ASSERT_NE(NewText(CPoint(720, 300)), nullptr);
    EXPECT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(Steps(), 1);
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(view->GetEditedText(), nullptr);
    EXPECT_FALSE(view->IsCaretShown());
    view->SendMessage(WM_COMMAND, ID_TOOL_TEXT);
}

TEST_F(TextToolTest, UndoingTheNewTextEndsItsEditingAndTypingGoesNowhere) {
    ASSERT_NE(NewText(CPoint(144, 144)), nullptr);
    Type(view, "ab");
    Undo(); // the typing
    EXPECT_NE(Edited(), nullptr);
    EXPECT_EQ(Edited()->GetLength(), 0);
    Undo(); // the new text
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);
    EXPECT_EQ(Edited(), nullptr);
    Type(view, "cd"); // nothing is edited: no crash, no change
    EXPECT_EQ(doc->GetObjects().GetCount(), 0);
    Redo();
    Redo();
    ASSERT_EQ(doc->GetObjects().GetCount(), 1);
    EXPECT_EQ(Text(static_cast<CTextObj*>(doc->GetObjects().GetHead())), CString("ab"));
}

TEST_F(TextToolTest, ShiftClickMakesATextInTheDefaultSquareSizedToTheLabel) {
    CTextObj* a = NewText(CPoint(144, 144));
    Type(view, "a");
    Click(view, ToClient(view, CPoint(150, 150)), Qt::ShiftModifier);
    CTextObj* b = Edited();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    RECT label{};
    doc->GetLabelRect(nullptr, &label, FALSE);
    EXPECT_EQ(b->m_fontMain.Point, std::min(CRect(label).Width(), CRect(label).Height()));
    Type(view, "b");
    EXPECT_EQ(doc->GetObjects().GetCount(), 2);
}

TEST_F(TextToolTest, SeveralTextsSurviveSavingAndOpeningAndAnotherReaderFindsContents) {
    const char* words[] = {"first", "second line", "third"};
    int y = 100;
    for (const char* w : words) {
        ASSERT_NE(NewText(CPoint(100, y)), nullptr);
        Type(view, w);
        y += 300;
    }
    Type(view, QString::fromUtf8("日本"));
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    ASSERT_EQ(doc->GetObjects().GetCount(), 3);
    const QString path = dir.filePath("texts.lbl");
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromQString(path)));

    // What was saved, taken before opening: the framework may close the saved window.
    std::vector<std::pair<CString, CRect>> saved;
    for (POSITION p = doc->GetObjects().GetHeadPosition(); p;) {
        auto* x = static_cast<CTextObj*>(doc->GetObjects().GetNext(p));
        saved.emplace_back(Text(x), x->m_position);
    }
    CDocument* opened = app->OpenDocumentFile(zvfw::FromQString(path));
    auto* again = dynamic_cast<CZvDoc*>(opened);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetObjects().GetCount(), 3);
    size_t i = 0;
    for (POSITION q = again->GetObjects().GetHeadPosition(); q; ++i) {
        auto* z = dynamic_cast<CTextObj*>(again->GetObjects().GetNext(q));
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(Text(z), saved[i].first);
        EXPECT_EQ(z->m_position, saved[i].second);
    }
    EXPECT_EQ(Text(static_cast<CTextObj*>(again->GetObjects().GetTail())), Cp("third日本"));

    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
              "sys.exit(0 if f.exists('Contents') and f.get_size('Contents') > 0 else 3)",
              path});
    ASSERT_TRUE(py.waitForFinished(20000));
    if (py.exitCode() == 1 && py.readAllStandardError().contains("No module named"))
        GTEST_SKIP() << "python3-olefile is not installed";
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

// Characters selected in a text become a numbering range through the command; the
// view frames the range; the step undoes and redoes; printing three numbering steps
// prints three different labels and leaves the text as it was.
TEST_F(TextToolTest, NumberingRangeIsMarkedFramedUndoneAndPrintedInSteps) {
    CTextObj* t = NewText(CPoint(144, 144));
    ASSERT_NE(t, nullptr);
    Type(view, "No 009");
    for (int i = 0; i < 3; ++i)
        Key(view, Qt::Key_Left, Qt::ShiftModifier);
    CCmdUI ui;
    ui.m_nID = ID_NUMBERING_RANGE;
    ui.DoUpdate(view, TRUE);
    EXPECT_EQ(bool(ui.m_bEnabled), (doc->GetLayout().GetPrinterCaps() & 0x40) != 0)
        << "offered when the printer numbers";

    auto grab = [&] {
        view->Invalidate(FALSE);
        Pump();
        return Viewport(view)->grab().toImage();
    };
    const QImage unframed = grab();
    const QByteArray before = Saved(doc);
    view->SendMessage(WM_COMMAND, ID_NUMBERING_RANGE);
    t = Edited();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->m_ranges.size(), 1u);
    EXPECT_EQ(t->m_ranges[0].first, 3);
    EXPECT_EQ(t->m_ranges[0].end, 6);
    EXPECT_EQ(doc->GetUndoHistory().GetCurrentStringId(), UINT(IDS_UNDO_TYPE_OVER));
    EXPECT_NE(grab(), unframed) << "the range is framed";
    ExpectUndoRedo(before, "numbering range");

    // The same selection again removes the range, in its own step.
    view->SendMessage(WM_COMMAND, ID_NUMBERING_RANGE);
    EXPECT_TRUE(Edited()->m_ranges.empty());
    Undo();
    ASSERT_EQ(Edited()->m_ranges.size(), 1u);

    // A selection crossing the range cannot become one.
    Key(view, Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        Key(view, Qt::Key_Left, Qt::ShiftModifier);
    ui.DoUpdate(view, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
    const int steps = Steps();
    view->SendMessage(WM_COMMAND, ID_NUMBERING_RANGE);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Edited()->m_ranges.size(), 1u);

    // Leave the text, then print three numbering steps.
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    Pump();
    CTextObj* printed = static_cast<CTextObj*>(doc->GetObjects().GetHead());
    // Small enough to fit across the tape.
    for (int i = 0; i < printed->GetLength(); ++i) {
        FONTREC& f = printed->GetRunAt(i)->m_font;
        f.Point = 100;
        f.lf.lfHeight = -100;
        f.lf.lfWidth = 0;
    }
    printed->Offset(20 - printed->m_position.left, 0);
    printed->RecalcLayout(TRUE, 0);
    // The label as the window shows it: the range framed with its marker.
    view->SelectObj(nullptr, FALSE);
    CRect shown = printed->m_position;
    shown.InflateRect(10, 10);
    POINT corners[2] = {{shown.left, shown.top}, {shown.right, shown.bottom}};
    view->LabelToClient(corners[0]);
    view->LabelToClient(corners[1]);
    CompareGolden(
        grab().copy(QRect(QPoint(corners[0].x, corners[0].y), QPoint(corners[1].x, corners[1].y))
                        .normalized()),
        "numbering_frame.png", "tests/shell/golden/", GoldenMatch::Exact);
    doc->StepNumbering(1);
    EXPECT_EQ(Text(printed), CString("No 010"));
    doc->StepNumbering(-1);
    QDir out(dir.filePath("out"));
    out.removeRecursively();
    PrintOptions o;
    o.numberingCount = 3;
    LabelJobSettings s;
    const LabelJobResult r = PrintLabelJob(*doc, o, s);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(r.pagesSent, 3);
    EXPECT_EQ(Text(printed), CString("No 012")) << "the next job goes on from here";
    QStringList pages;
    QDirIterator it(dir.filePath("out"), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    ASSERT_EQ(pages.size(), 3);
    std::set<QByteArray> images;
    for (const QString& p : pages) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        images.insert(f.readAll());
    }
    EXPECT_EQ(images.size(), 3u) << "each step prints its own number";
    if (qEnvironmentVariableIsSet("ZV_KEEP_PAGES"))
        for (int i = 0; i < pages.size(); ++i)
            QFile::copy(pages[i], QString("/tmp/numbering_page%1.png").arg(i));
}
