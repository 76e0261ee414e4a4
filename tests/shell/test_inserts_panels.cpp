// Inserts, the context menu and the property dock's messages as the label
// view takes them: enable states over tables of selections, one undo step
// per change, and page values out of range refused.
#include "editing_fixture.h"

#include "document/objects/obj_seams.h"
#include "graphics/picture/image_obj.h"
#include "platform/core/paths.h"
#include "platform/framework/afxres.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/textconv.h"
#include "shell/inserts.h"
#include "shell/panelmsg.h"
#include "shell/viewcmds.h"

#include <QImage>
#include <QMimeData>
#include <QPoint>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The object property sheet, answered as the user would.
class SheetHost : public IObjShellHost {
public:
    // No sheet opens: the call is counted and the preset answer returned, so a test can see
    // whether the properties were asked and play OK or Cancel.
    BOOL RunObjectProperties(CZvObj*, const CString&, UINT) override {
        ++runs;
        return answer;
    }
    void PostPanelColor(int, COLORREF) override {}
    BOOL answer = TRUE;
    int runs = 0;
};

// Two rectangles apart from each other give every test the same start: a is added first and lies
// lowest in the stacking order, with b above it. The property sheet is replaced by host, so
// commands that ask for it do not wait for a user.
class InsertTest : public LabelEditingTest {
protected:
    void SetUp() override {
        LabelEditingTest::SetUp();
        // The host is a member of the fixture, so TearDown has to withdraw the pointer before the
        // fixture goes.
        SetObjShellHost(&host);
        // An empty clipboard keeps Paste disabled, which the context menu table relies on.
        zvfw::SetClipboardMimeData(new QMimeData);
        a = AddRect(CRect(72, 72, 216, 216));
        b = AddRect(CRect(288, 144, 360, 288));
    }
    void TearDown() override {
        SetObjShellHost(nullptr);
        LabelEditingTest::TearDown();
    }
    SheetHost host;
    CRectObj *a = nullptr, *b = nullptr;
};

TEST_F(InsertTest, InsertRunsTheSheetAndAddsOneStepOnlyOnOk) {
    host.answer = FALSE;
    const int steps = doc->GetUndoHistory().GetUndoCount();
    Command(ID_INSERT_CLIPART);
    // The sheet was asked once, yet its refusal leaves the two rectangles and the undo count as
    // they were.
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);

    host.answer = TRUE;
    ExpectOneStep(ID_INSERT_CLIPART);
    ASSERT_EQ(Objects().size(), 3u);
    // New objects join the end of the list, after a and b, so index 2 is the clip art.
    auto* art = dynamic_cast<CImageObj*>(Objects()[2]);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(Selection(), std::vector<CZvObj*>{art});
    EXPECT_EQ(CZvTool::GetCurrentId(), int(ZV_TOOL_SELECT));

    // Dropped from the object dock: centred on the point, even near the edge.
    const QPoint at(3, 5);
    view->SendMessage(WM_VIEW_DROPOBJECT, ID_INSERT_CLIPART, MAKELPARAM(at.x(), at.y()));
    ASSERT_EQ(Objects().size(), 4u);
    // The drop point comes in client pixels and is converted to label units; one unit of slack
    // covers the rounding of the centre in a rectangle with an odd side.
    CPoint centre(at.x(), at.y());
    view->ClientToLabel(centre);
    const CPoint c = Objects()[3]->m_position.CenterPoint();
    EXPECT_LE(std::abs(c.x - centre.x), 1);
    EXPECT_LE(std::abs(c.y - centre.y), 1);
}

TEST_F(InsertTest, InsertPictureAsksForTheFileFirst) {
    SetProgramFolder(ZV_BIN_DIR "/");
    QTemporaryDir files;
    const QString picture = files.filePath("dot.bmp");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(picture, "BMP"));
    QString answer;
    int asked = 0;
    // The handler stands in for the dialog and reads answer by reference: while that is empty it
    // cancels, and once set it returns the file. It refers to locals of this test, so it is
    // removed at the end.
    CFileDialog::SetHandler([&](CFileDialog& d) {
        ++asked;
        EXPECT_TRUE(d.m_bOpenFileDialog);
        if (answer.isEmpty())
            return INT_PTR(IDCANCEL);
        d.m_strPathName = zvfw::FromLocalPath(answer.toStdString());
        return INT_PTR(IDOK);
    });
    const int steps = doc->GetUndoHistory().GetUndoCount();
    // Cancelled: no empty picture, no sheet, no step.
    Command(ID_INSERT_PICTURE);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host.runs, 0);
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
    // A file chosen: the picture comes in at its size, in one step.
    answer = picture;
    ExpectOneStep(ID_INSERT_PICTURE);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(host.runs, 0) << "the properties are not asked before the picture";
    ASSERT_EQ(Objects().size(), 3u);
    auto* inserted = dynamic_cast<CImageObj*>(Objects()[2]);
    ASSERT_NE(inserted, nullptr);
    // No size is passed with the command, so a rectangle that is not empty shows that the picture
    // set it.
    EXPECT_FALSE(inserted->m_position.IsRectEmpty());
    // The dock's Picture button drops the same command.
    view->SendMessage(WM_VIEW_DROPOBJECT, ID_INSERT_PICTURE, MAKELPARAM(40, 40));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Objects().size(), 4u);
    CFileDialog::SetHandler(nullptr);
    SetProgramFolder("");
}

TEST_F(InsertTest, InsertEntriesAreEnabledForTheKindsThatExist) {
    const std::pair<UINT, bool> rows[] = {
        {ID_INSERT_PICTURE, true},       {ID_INSERT_CLIPART, true},
        {ID_INSERT_ARRANGED_TEXT, true}, {ID_INSERT_DATETIME, true},
        {ID_INSERT_FRAME_PICTURE, true}, {ID_INSERT_MONTAGE, true},
    };
    // Inserting needs no selection, so the states must be the same with nothing selected and with
    // two objects.
    for (const auto& selection : {std::vector<CZvObj*>{}, std::vector<CZvObj*>{a, b}})
        for (auto [id, enabled] : rows) {
            Select(selection);
            EXPECT_EQ(bool(State(id).m_bEnabled), enabled) << id;
        }
    // A kind taken away is no longer offered; registered again, it is.
    RegisterInsertKind(ID_INSERT_MONTAGE, nullptr);
    EXPECT_FALSE(State(ID_INSERT_MONTAGE).m_bEnabled);
    // The function makes the object for a given rectangle; a null function in its place takes the
    // kind away.
    RegisterInsertKind(ID_INSERT_MONTAGE,
                       [](const RECT& r) -> CZvObj* { return new CRectObj(CRect(r)); });
    EXPECT_TRUE(State(ID_INSERT_MONTAGE).m_bEnabled);
    RegisterInsertKind(ID_INSERT_MONTAGE, nullptr);
}

TEST_F(InsertTest, ContextMenuEntriesOverSelections) {
    // Added last, the picture lies above a and b. So ID_OBJECT_TO_FRONT is off for the picture,
    // while for a and b together it is on and ID_OBJECT_TO_BACK is off.
    auto* picture = new CImageObj(CRect(500, 50, 600, 150), 0);
    doc->AddObject(picture, FALSE, nullptr);
    struct Row {
        const char* name;
        std::vector<CZvObj*> selected;              // before the right click
        CZvObj* under;                              // nullptr: the bare label
        std::vector<CZvObj*> selection;             // after it
        std::vector<std::pair<UINT, bool>> entries; // enable state of each entry
    };
    const std::vector<Row> rows = {
        {"bare label",
         {},
         nullptr,
         {},
         {{ID_EDIT_CUT, false},
          {ID_EDIT_COPY, false},
          {ID_EDIT_PASTE, false},
          {ID_EDIT_CLEAR, false},
          {ID_OBJECT_GROUP, false},
          {ID_OBJECT_UNGROUP, false},
          {ID_OBJECT_TO_FRONT, false},
          {ID_OBJECT_TO_BACK, false},
          {ID_OBJECT_PROPERTIES_COMMON, false},
          {ID_OBJECT_PROPERTIES, false},
          {ID_OBJECT_SET_DEFAULT, false}}},
        {"an unselected rectangle",
         {b},
         a,
         {a},
         {{ID_EDIT_CUT, true},
          {ID_EDIT_COPY, true},
          {ID_EDIT_PASTE, false},
          {ID_EDIT_CLEAR, true},
          {ID_OBJECT_GROUP, false},
          {ID_OBJECT_UNGROUP, false},
          {ID_OBJECT_TO_FRONT, true},
          {ID_OBJECT_TO_BACK, false},
          {ID_OBJECT_PROPERTIES_COMMON, true},
          {ID_OBJECT_PROPERTIES, true},
          {ID_OBJECT_SET_DEFAULT, true}}},
        {"one of two selected",
         {a, b},
         b,
         {a, b},
         {{ID_EDIT_CUT, true},
          {ID_OBJECT_GROUP, true},
          {ID_OBJECT_TO_FRONT, true},
          {ID_OBJECT_TO_BACK, false},
          {ID_OBJECT_PROPERTIES, false},
          {ID_OBJECT_SET_DEFAULT, false}}},
        {"a picture",
         {},
         picture,
         {picture},
         {{ID_CHANGE_PICTURE, true},
          {ID_OBJECT_TO_FRONT, false},
          {ID_OBJECT_TO_BACK, true},
          {ID_OBJECT_PROPERTIES, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Select(row.selected);
        // (1000, 400) lies clear of a, b and the picture.
        const CPoint at = row.under ? row.under->m_position.CenterPoint() : CPoint(1000, 400);
        POINT client = at;
        view->LabelToClient(client);
        // Preparing the menu also settles the selection: an unselected object under the pointer
        // replaces it, while a selected one leaves it as it is. The states below depend on that
        // and are read after this call.
        const std::vector<UINT> menu = PrepareContextMenu(view, client);
        EXPECT_EQ(Selection(), row.selection);
        const bool hasPicture =
            std::find(menu.begin(), menu.end(), UINT(ID_CHANGE_PICTURE)) != menu.end();
        EXPECT_EQ(hasPicture, row.under == picture);
        // The postal library lies beside the program: the address look-up is offered.
        EXPECT_EQ(std::count(menu.begin(), menu.end(), UINT(ID_ADDRESS_LOOKUP)), 1);
        for (auto [id, enabled] : row.entries) {
            // Whether the picture entry is listed was checked above against the object under the
            // pointer; here its state alone counts.
            if (id != ID_CHANGE_PICTURE)
                EXPECT_NE(std::find(menu.begin(), menu.end(), id), menu.end()) << id;
            EXPECT_EQ(bool(State(id).m_bEnabled), enabled) << id;
        }
    }
    // Shape tools have no menu.
    CZvTool::SetCurrentId(ZV_TOOL_RECT);
    POINT client = a->m_position.CenterPoint();
    view->LabelToClient(client);
    // An empty list is the sign for no menu, even with an object under the pointer.
    EXPECT_TRUE(PrepareContextMenu(view, client).empty());
}

class PanelTest : public InsertTest {};

TEST_F(PanelTest, ColourChangesTheSelectionInOneStepAndAlwaysTheDefaults) {
    Select({a, b});
    const QByteArray before = Saved();
    // One message recolours both pens in a single step, so one undo has to bring back both.
    view->SendMessage(WM_PANEL_COLOR, ZV_COLOR_PEN, LPARAM(RGB(200, 10, 10)));
    EXPECT_EQ(a->m_pen.color, RGB(200, 10, 10));
    EXPECT_EQ(b->m_pen.color, RGB(200, 10, 10));
    const QByteArray after = Saved();
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Saved(), before);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Saved(), after);
    // Nothing selected: only the defaults of new objects.
    view->SelectObj(nullptr, FALSE);
    const int steps = doc->GetUndoHistory().GetUndoCount();
    view->SendMessage(WM_PANEL_COLOR, ZV_COLOR_BRUSH, LPARAM(RGB(1, 2, 3)));
    // The defaults are not part of the label, so there is nothing to undo.
    EXPECT_EQ(doc->GetUndoHistory().GetUndoCount(), steps);
    // A rectangle made now, and not added to the label, takes its brush from the defaults and so
    // shows the new colour.
    EXPECT_EQ(CRectObj(CRect(0, 0, 5, 5)).m_brush.color, RGB(1, 2, 3));
    // An index that names no colour changes nothing.
    EXPECT_EQ(view->SendMessage(WM_PANEL_COLOR, 7, LPARAM(RGB(9, 9, 9))), 0);
}

TEST_F(PanelTest, PageValuesOutOfRangeAndUnknownCodesChangeNothing) {
    // Lengths, widths and margins lie outside their limits, and unit 5 and code 3 name nothing.
    // The value 1 << 40 needs the full width of the message parameter: its low 32 bits are all 0,
    // so cutting it down before the range check would hide how large it is.
    const struct {
        int code;
        LPARAM value;
    } rows[] = {
        {ZV_PAGE_LENGTH, -1},
        {ZV_PAGE_LENGTH, kPanelMaxLength + 1},
        {ZV_PAGE_LENGTH, LPARAM(1) << 40},
        {ZV_PAGE_WIDTH, 0},
        {ZV_PAGE_WIDTH, kPanelMaxWidth + 1},
        {ZV_PAGE_MARGIN, kPanelMaxMargin + 1},
        {ZV_PAGE_MARGIN_RECALC, 1000000},
        {ZV_PAGE_UNIT, 5},
        {3, 100},
    };
    // Cleared first, so that a set flag in the loop can come only from a message that should have
    // been refused.
    doc->SetModifiedFlag(FALSE);
    const QByteArray before = Saved();
    const LONG length = doc->GetLayout().m_nLength;
    for (const auto& row : rows) {
        EXPECT_EQ(view->SendMessage(WM_PANEL_PAGE, WPARAM(row.code), row.value), 0) << row.code;
        EXPECT_EQ(doc->GetLayout().m_nLength, length);
        EXPECT_FALSE(doc->IsModified()) << row.code;
        EXPECT_EQ(Saved(), before) << row.code;
    }
    // Both calls must pass, so a check that refused everything fails here.
    EXPECT_TRUE(IsPanelPageValueInRange(ZV_PAGE_LENGTH, 1440));
    EXPECT_TRUE(IsPanelPageValueInRange(ZV_PAGE_MARGIN, -20)); // counts as 0
}

TEST_F(PanelTest, AWholeLayoutTravelsAsACopyTheViewOwns) {
    {
        CLayoutSheet sheet(doc->GetLayout());
        // Turned the other way from the label, so that its arrival can be seen.
        sheet.m_bPortrait = !doc->GetLayout().m_bPortrait;
        ASSERT_TRUE(PostPanelLayout(view, WM_PANEL_PAGE, sheet));
    } // the sender's sheet is gone before the message arrives
    // Read after posting but before Pump: the message is still waiting, so this is the old
    // orientation.
    const BOOL portrait = doc->GetLayout().m_bPortrait;
    Pump(50);
    EXPECT_NE(doc->GetLayout().m_bPortrait, portrait);
    EXPECT_TRUE(doc->IsModified());
}

} // namespace
