// Copy, cut and paste through the Edit commands: within a label, between two
// label windows and between two editor processes; paste of another program's
// picture and text; drops between windows; and payloads from outside that
// must be refused without changing the label or its selection.
#include "editing_fixture.h"
#include "printer_world.h"

#include "document/label/native_payload.h"
#include "document/objects/grpobj.h"
#include "document/objects/zvpanel.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/framework/afxres.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/msgbox.h"
#include "shell/clipboard.h"
#include "shell/mainfrm.h"
#include "shell/viewcmds.h"
#include "text/nativetext.h"
#include "text/textobj.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <cstdlib>

namespace {

QByteArray Bytes(const std::vector<BYTE>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Puts data on the clipboard as another program would.
void Offer(const QString& format, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(format, bytes);
    zvfw::SetClipboardMimeData(data);
}

QStringList ClipboardFormats() {
    // A clipboard without data gives an empty list, so callers can test for a format without a
    // null check.
    const QMimeData* data = zvfw::GetClipboardMimeData();
    return data ? data->formats() : QStringList();
}

// Starts each test with an empty clipboard and two rectangles, a before b in the object list. The
// expected positions and indexes in the tests are derived from these two.
class ClipboardTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        // The clipboard can be shared with the session and outlast a test, so whatever an earlier
        // test left on it is replaced first.
        zvfw::SetClipboardMimeData(new QMimeData);
        a = AddRect(CRect(72, 72, 216, 216));
        b = AddRect(CRect(288, 144, 360, 288));
    }
    // Opens a second label window and makes it active.
    CZvView* NewWindow() {
        Main()->SendMessage(WM_COMMAND, ID_FILE_NEW);
        Pump();
        CZvView* other = ActiveView();
        // Shows that the command really made another view. The result may still be null, which the
        // callers check before they use it.
        EXPECT_NE(other, view);
        return other;
    }
    CRectObj *a = nullptr, *b = nullptr;
};

TEST_F(ClipboardTest, CopyOffersObjectsTextAndPicture) {
    // Nothing is selected yet, so there is nothing to copy and the command is off.
    EXPECT_FALSE(State(ID_EDIT_COPY).m_bEnabled);
    Select({a});
    EXPECT_TRUE(State(ID_EDIT_COPY).m_bEnabled);
    Command(ID_EDIT_COPY);
    QStringList formats = ClipboardFormats();
    EXPECT_TRUE(formats.contains(kNativeLabelFormat));
    EXPECT_TRUE(formats.contains("image/png"));
    EXPECT_FALSE(formats.contains("text/plain")); // a rectangle has no text
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(zvfw::GetClipboardMimeData()->data("image/png"), "PNG"));
    // 146 units (with the inflation) at 192 dots per inch.
    EXPECT_NEAR(picture.width(), 146 * 192 / 720, 2);

    auto* text = new CTextObj(CRect(400, 100, 700, 200));
    doc->AddObject(text, FALSE, nullptr);
    text->SetText("Shelf 4", 0);
    Select({text});
    Command(ID_EDIT_COPY);
    const QMimeData* data = zvfw::GetClipboardMimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "Shelf 4");
    EXPECT_EQ(QString::fromUtf8(data->data("text/plain;charset=utf-8")), "Shelf 4");
    // Two objects: no text.
    Select({text, a});
    // The clipboard held "Shelf 4" from the copy before, so this also shows that a new copy
    // replaces the old formats instead of adding to them.
    Command(ID_EDIT_COPY);
    EXPECT_FALSE(ClipboardFormats().contains("text/plain"));
    EXPECT_TRUE(ClipboardFormats().contains(kNativeLabelFormat));
}

TEST_F(ClipboardTest, PasteInTheSameLabelLandsBesideTheCopyAsOneStep) {
    Select({a, b});
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(State(ID_EDIT_PASTE).m_bEnabled);
    // The originals are still selected, so the copies are moved by 30 units both ways to keep them
    // from covering the originals: a goes from (72, 72) to (102, 102), b from (288, 144) to (318,
    // 174).
    ExpectOneStep(ID_EDIT_PASTE);
    std::vector<CZvObj*> list = Objects();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2]->m_position, CRect(102, 102, 246, 246));
    EXPECT_EQ(list[3]->m_position, CRect(318, 174, 390, 318));
    // The pasted objects replace the originals as the selection, in list order.
    EXPECT_EQ(Selection(), (std::vector<CZvObj*>{list[2], list[3]}));

    // With nothing selected the objects keep their stored places.
    view->SelectObj(nullptr, FALSE);
    Command(ID_EDIT_PASTE);
    list = Objects();
    ASSERT_EQ(list.size(), 6u);
    // The clipboard still holds the first copy. Without a selection there is no shift, so this
    // object lies exactly on a.
    EXPECT_EQ(list[4]->m_position, a->m_position);
}

TEST_F(ClipboardTest, CutTakesTheSelectionAwayOnlyWhenItReachedTheClipboard) {
    Select({a});
    ExpectOneStep(ID_EDIT_CUT);
    // The cut object leaves the document; b moves up to index 0.
    EXPECT_EQ(Objects(), std::vector<CZvObj*>{b});
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(Objects().size(), 2u);
    // The cut left nothing selected, so the rectangle returns to its old place, now behind b in
    // the list.
    EXPECT_EQ(Objects()[1]->m_position, CRect(72, 72, 216, 216));

    // An edited text without a character selection copies nothing: the
    // clipboard stays as it was, and cut takes nothing away.
    auto* text = new CTextObj(CRect(400, 100, 700, 200));
    doc->AddObject(text, FALSE, nullptr);
    text->SetText("Aisle", 0);
    view->SetEditObject(text);
    EXPECT_FALSE(State(ID_EDIT_CUT).m_bEnabled);
    const QStringList before = ClipboardFormats();
    // b is selected while the text is still being edited. The edited text decides what Cut acts
    // on, so b must survive.
    Select({b});
    Command(ID_EDIT_CUT);
    EXPECT_EQ(ClipboardFormats(), before);
    // Still three: b, the pasted rectangle and the text.
    EXPECT_EQ(Objects().size(), 3u);
    // Ends the in-place editing so that the view no longer refers to the text when the test is
    // torn down.
    view->SetEditObject(nullptr);
}

TEST_F(ClipboardTest, EditedTextCopiesAndPastesItsOwnData) {
    auto* text = new CTextObj(CRect(400, 100, 700, 200));
    doc->AddObject(text, FALSE, nullptr);
    text->SetText("Aisle", 0);
    view->SetEditObject(text);
    // Anchor 0 and end 5 cover the five characters of "Aisle". Without such a range Copy has
    // nothing to take from an edited text.
    view->GetSelectText().m_nAnchor = 0;
    view->GetSelectText().m_nEnd = 5;
    EXPECT_TRUE(State(ID_EDIT_COPY).m_bEnabled);
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(ClipboardFormats().contains(kNativeTextFormat));
    EXPECT_EQ(zvfw::GetClipboardMimeData()->text(), "Aisle");
    // While a text is edited, Copy offers the characters and not the text object, so the label
    // format must be missing.
    EXPECT_FALSE(ClipboardFormats().contains(kNativeLabelFormat));
    // Plain text of another program goes into the edited text.
    auto* data = new QMimeData;
    data->setText("Row 7");
    zvfw::SetClipboardMimeData(data);
    EXPECT_TRUE(State(ID_EDIT_PASTE).m_bEnabled);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    Command(ID_EDIT_PASTE);
    CString now;
    text->GetText(now);
    // Checks for the pasted words alone and leaves open what else the text holds around them.
    EXPECT_TRUE(zvfw::ToQString(now).contains("Row 7")) << now.c_str();
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps + 1);
    view->SetEditObject(nullptr);
}

TEST_F(ClipboardTest, PictureOfAnotherProgramBecomesAPictureObject) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* data = new QMimeData;
    // The image is offered without the editor's own format, so Paste has to take the picture
    // route.
    data->setImageData(image);
    zvfw::SetClipboardMimeData(data);
    Select({a});
    EXPECT_TRUE(State(ID_EDIT_PASTE).m_bEnabled);
    ExpectOneStep(ID_EDIT_PASTE);
    ASSERT_EQ(Objects().size(), 3u);
    // The new picture comes after a and b, at index 2.
    auto* picture = dynamic_cast<CImageObj*>(Objects()[2]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->m_nPictureWidth, 40);
    // The picture takes over the selection from a.
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{picture});

    // Text alone, with no text edited in place, is nothing to paste.
    auto* text = new QMimeData;
    text->setText("loose text");
    zvfw::SetClipboardMimeData(text);
    EXPECT_FALSE(State(ID_EDIT_PASTE).m_bEnabled);
}

TEST_F(ClipboardTest, BetweenTwoLabelWindows) {
    Select({a, b});
    Command(ID_EDIT_COPY);
    CZvView* other = NewWindow();
    ASSERT_NE(other, nullptr);
    CZvDoc* second = other->GetDocument();
    ASSERT_NE(second, doc);
    // The new label has no selection, so the objects arrive at their stored places without a
    // shift, although both were selected when copied.
    Command(ID_EDIT_PASTE, other);
    const std::vector<CZvObj*> pasted = Objects(second);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->m_position, a->m_position);
    EXPECT_EQ(pasted[1]->m_position, b->m_position);
    // Pasted objects must belong to the document they were pasted into. The cast makes both sides
    // the same interface pointer type for the comparison.
    EXPECT_EQ(pasted[0]->m_pDocument, static_cast<IObjDocument*>(second));
    EXPECT_EQ(Selection(other), pasted);
    // The label copied from keeps just its own two rectangles.
    EXPECT_EQ(Objects().size(), 2u);
}

TEST_F(ClipboardTest, DragAndDropBetweenWindows) {
    Select({a});
    COleDataSource source;
    ASSERT_TRUE(BuildSelectionData(view, source));
    // Detach hands over the data, and the drag events below carry it as a bare pointer; it
    // therefore has to live until the last send.
    std::unique_ptr<QMimeData> mime(source.Detach());
    CZvView* other = NewWindow();
    ASSERT_NE(other, nullptr);
    // A scroll area gets its drag and drop events at the viewport, so they are sent there and not
    // to the outer widget.
    QWidget* port = qobject_cast<QAbstractScrollArea*>(other->GetWidget())->viewport();
    EXPECT_TRUE(port->acceptDrops());
    const QPoint at(60, 40);
    // Sends the enter event before the drop, as Qt does in a real drag. sendEvent returns after
    // the event was handled, so the accepted flags can be read at once.
    auto send = [&](Qt::KeyboardModifiers mods) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                              mods);
        QApplication::sendEvent(port, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                        mods);
        QApplication::sendEvent(port, &drop);
        return std::make_pair(enter.isAccepted(), drop.isAccepted());
    };
    // Ctrl and Shift together refuse the drop.
    EXPECT_EQ(send(Qt::ControlModifier | Qt::ShiftModifier), std::make_pair(false, false));
    // The refused drop must leave the new label empty; the count of one object below relies on it.
    EXPECT_TRUE(Objects(other->GetDocument()).empty());
    EXPECT_EQ(send(Qt::ControlModifier), std::make_pair(true, true));
    const std::vector<CZvObj*> dropped = Objects(other->GetDocument());
    ASSERT_EQ(dropped.size(), 1u);
    CPoint label(at.x(), at.y());
    // Turns the drop point from window pixels into label units in place; the top left corner of
    // the dropped object has to land exactly there.
    other->ClientToLabel(label);
    EXPECT_EQ(dropped[0]->m_position.TopLeft(), label);
    EXPECT_EQ(dropped[0]->m_position.Size(), a->m_position.Size());
}

TEST_F(ClipboardTest, HostilePayloadsAreRefusedAndChangeNothing) {
    Select({a});
    Command(ID_EDIT_COPY);
    // A valid payload of one rectangle, from which the damaged ones are made by changing or
    // cutting its bytes.
    const QByteArray good = zvfw::GetClipboardMimeData()->data(kNativeLabelFormat);
    ASSERT_GT(good.size(), 60);

    auto archive = [](auto write) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            write(ar);
            // Closing the archive writes out what it still buffers, so it has to happen before the
            // file's data is read. The returned array is a copy and outlives the file.
            ar.Close();
        }
        return QByteArray(reinterpret_cast<const char*>(file.GetData()),
                          qsizetype(file.GetLength()));
    };
    CZvPanel panel;
    CRectObj loose(CRect(0, 0, 50, 50));
    CGrpObj group;
    group.AddMember(new CRectObj(CRect(0, 0, 5, 5)));
    QByteArray huge = good;
    // The two-byte count is replaced by six bytes: a marker of 0xFFFF and then a four-byte count,
    // lowest byte first, 0x0FFFFFF0. The objects that follow are still just the one rectangle.
    huge.replace(0, 2, QByteArray("\xFF\xFF\xF0\xFF\xFF\x0F", 6)); // a count near 2^28
    struct Row {
        const char* name;
        QByteArray payload;
    };
    const std::vector<Row> rows = {
        {"another class", archive([&](CArchive& ar) {
             // The archive itself is well formed here; the payload has to be refused because the
             // object is not of a class a label takes.
             ar.WriteCount(1);
             ar.WriteObject(&panel);
         })},
        {"a huge count", huge},
        {"cut short", good.left(good.size() / 2)},
        {"the same object twice", archive([&](CArchive& ar) {
             ar.WriteCount(2);
             // An archive writes a repeated pointer as a reference to the first record, so reading
             // would give the same object twice, and the label would hold it in two places.
             ar.WriteObject(&loose);
             ar.WriteObject(&loose);
         })},
        {"no objects", archive([&](CArchive& ar) { ar.WriteCount(0); })},
        {"empty", QByteArray()},
        {"a group and its member listed again", archive([&](CArchive& ar) {
             ar.WriteCount(2);
             // The member is already stored as part of the group. Listed again, it would be in the
             // group and directly in the label at the same time.
             ar.WriteObject(&group);
             ar.WriteObject(group.GetMembers().GetHead());
         })},
    };
    // Taken once before the loop, so a change that slips through in one row also shows up in the
    // rows after it.
    const QByteArray before = Saved();
    const int steps = doc->GetUndoHistory().GetUndoCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The selection and the message list are set anew for each payload, so that the checks
        // below count one row and not the rows before it.
        Select({b});
        boxes.clear();
        Offer(kNativeLabelFormat, row.payload);
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(Saved(), before);
        EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
        EXPECT_EQ(Selection(), std::vector<CZvObj*>{b});
        // A refusal is reported to the user with exactly one message.
        EXPECT_EQ(boxes.size(), 1u);
    }

    // A field number that names no field of this label gives no link.
    CObList read;
    QByteArray linked = good;
    // The record head's last four bytes: the field number (the count, the
    // class tag with its name, then 54 bytes of the head).
    const int at = 2 + 6 + int(std::strlen("CRectObj")) + 54;
    // "CRectObj" has 8 characters, so the field number starts at 2 + 6 + 8 + 54 = 70 and takes
    // bytes 70 to 73. Four bytes replace four, so the rest of the payload keeps its place. A
    // change in the record head moves this offset.
    linked.replace(at, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    // Reads the payload directly instead of pasting it, so the object can be examined before any
    // label has it. Unlike the payloads above, this one is accepted; just the link is dropped.
    ASSERT_TRUE(ReadNativePayload(reinterpret_cast<const BYTE*>(linked.constData()),
                                  std::size_t(linked.size()), doc, read));
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_FALSE(static_cast<CZvObj*>(read.GetHead())->HasMergeLink());
    // The object was not added to the document, so the test has to delete it.
    delete read.RemoveHead();
}

TEST_F(ClipboardTest, TooLargeAPictureIsLeftOutWithAMessage) {
    // At 192 dots per inch and 720 units per inch this side would need 200000 * 192 / 720, about
    // 53333 pixels.
    CRectObj* huge = AddRect(CRect(0, 0, 200000, 200000));
    Select({huge});
    boxes.clear();
    Command(ID_EDIT_COPY);
    EXPECT_EQ(boxes.size(), 1u);
    // Leaving out the picture does not stop the copy: the object can still be pasted into a label.
    EXPECT_TRUE(ClipboardFormats().contains(kNativeLabelFormat));
    EXPECT_FALSE(ClipboardFormats().contains("image/png"));
}

// Starts this test program again as a second editor that copies from a label
// file or pastes into a new label and saves it.
bool RunPeer(const QStringList& env, const QString& action, const QString& label,
             const QString& world, std::string& output) {
    QProcess p;
    QStringList e = env;
    // The child learns its task from these three variables; without them the peer test skips
    // itself.
    e << "ZV_CLIPBOARD_PEER=" + action << "ZV_CLIPBOARD_PEER_LABEL=" + label
      << "ZV_CLIPBOARD_PEER_WORLD=" + world;
    p.setEnvironment(e);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClipboardPeer.*"});
    // Gives up after 60 seconds with output unchanged. The child is then killed when the QProcess
    // object is destroyed.
    if (!p.waitForFinished(60000))
        return false;
    output = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
    // The exit code is not enough, because a skipped test also ends with 0. The OK line shows that
    // the peer test really ran and passed.
    return p.exitCode() == 0 && QString::fromStdString(output).contains("[       OK ]");
}

TEST_F(ClipboardTest, BetweenTwoEditorProcesses) {
    // A clipboard private to this process would make the exchange impossible, so the test stops
    // here instead of failing later for a less clear reason.
    ASSERT_TRUE(zvfw::UsesSessionClipboard());
    // This editor copies; the other one pastes into a new label and saves it.
    Select({a, b});
    Command(ID_EDIT_COPY);
    const QString pasted = dir.filePath("pasted.lbl");
    std::string output;
    ASSERT_TRUE(RunPeer(ChildEnvironment(), "paste", pasted, dir.path(), output)) << output;
    LabelContents contents(CZvDoc::GetLabelClasses());
    UINT message = 0;
    // The file is read straight from the disk, without opening it in this editor, to see just what
    // the other process saved.
    ASSERT_TRUE(OpenLabelFile(zvfw::FromQString(pasted), contents, &message));
    ASSERT_EQ(contents.objects.GetCount(), 2);
    EXPECT_EQ(static_cast<CZvObj*>(contents.objects.GetHead())->m_position, a->m_position);
    EXPECT_EQ(static_cast<CZvObj*>(contents.objects.GetTail())->m_position, b->m_position);

    // The other one copies everything of a label file; this one pastes.
    const QString source = dir.filePath("source.lbl");
    CRectObj* c = AddRect(CRect(500, 40, 560, 100));
    ASSERT_TRUE(doc->OnSaveDocument(zvfw::FromQString(source)));
    view->SelectObj(nullptr, FALSE);
    doc->GetUndoHistory().Clear();
    // c has been saved to the file and now leaves this label, so an object at its position after
    // the paste must have come from the other process.
    doc->RemoveObject(c, TRUE);
    ASSERT_TRUE(RunPeer(ChildEnvironment(), "copy", source, dir.path(), output)) << output;
    Command(ID_EDIT_PASTE);
    // Two rectangles were left here and the file holds three, a, b and c in that order, which
    // makes five with the copy of c at index 4. Nothing is selected, so it keeps its position.
    ASSERT_EQ(Objects().size(), 5u);
    EXPECT_EQ(Objects()[4]->m_position, CRect(500, 40, 560, 100));
}

} // namespace

// Runs only as the second editor of BetweenTwoEditorProcesses.
TEST(ClipboardPeer, CopyOrPaste) {
    const char* action = std::getenv("ZV_CLIPBOARD_PEER");
    const char* label = std::getenv("ZV_CLIPBOARD_PEER_LABEL");
    const char* world = std::getenv("ZV_CLIPBOARD_PEER_WORLD");
    // In an ordinary run of the whole test program the variables are not set, and the test is
    // skipped.
    if (!action || !label || !world)
        GTEST_SKIP() << "the second editor of ClipboardTest.BetweenTwoEditorProcesses";
    TestQt();
    UsePrivatePrinterWorld(world);
    // Answers message boxes at once; a box waiting for a user would hold the child until the
    // parent's time limit.
    AfxSetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
    CZvApp app;
    ASSERT_TRUE(app.InitInstance());
    const CString path = zvfw::FromLocalPath(label);
    // Any action other than "copy" is taken as paste. The label path is the file to open when
    // copying and the file to write when pasting.
    const bool copy = std::string(action) == "copy";
    if (copy)
        ASSERT_NE(app.OpenDocumentFile(path), nullptr);
    QCoreApplication::processEvents();
    CZvView* view = CZvApp::GetActiveLabelView();
    CZvDoc* doc = CZvApp::GetActiveLabelDoc();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(doc, nullptr);
    if (copy) {
        view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
        view->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    } else {
        // Pastes into the label that is active after start-up, as no file was opened for this
        // action.
        view->SendMessage(WM_COMMAND, ID_EDIT_PASTE);
        EXPECT_FALSE(doc->GetObjects().IsEmpty());
        EXPECT_TRUE(doc->OnSaveDocument(path));
    }
    // With the label marked as unchanged, leaving the program does not lead to the question
    // whether to save it.
    doc->SetModifiedFlag(FALSE);
    CWnd* main = app.m_pMainWnd;
    // The exit command is queued before the event loop starts and carried out once Run is
    // processing events, so the program closes in the regular way and Run returns.
    QTimer::singleShot(0, [main] { main->SendMessage(WM_COMMAND, ID_APP_EXIT); });
    app.Run();
}
