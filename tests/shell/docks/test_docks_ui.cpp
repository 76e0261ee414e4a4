// The docks in the running editor under the offscreen platform: shown,
// floated, docked on every side and restored after a restart; the panels'
// controls send their panel messages to the active label view and show what
// comes back; the object palette's click and drop; screenshots of the docked
// editor compared with golden images.
#include "../editor_fixture.h"
#include "../golden_compare.h"

#include "document/label/zvdoc.h"
#include "document/objects/obj_seams.h"
#include "graphics/barcode/bcdpages.h"
#include "platform/core/paths.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/wndbridge.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/childfrm.h"
#include "shell/docks/objdock.h"
#include "shell/docks/propdock.h"
#include "shell/mainfrm.h"
#include "shell/options.h"
#include "shell/zvview.h"
#include "text/fontpanel.h"
#include "text/textpanel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace {

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the window messages posted to a widget.
class PostTap : public QObject {
public:
    explicit PostTap(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PostTap() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    std::vector<Posted> seen;
    const Posted* Find(UINT msg) const {
        for (const Posted& p : seen)
            if (p.msg == msg)
                return &p;
        return nullptr;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == zvfw::MessageEvent::Type()) {
            auto* m = static_cast<zvfw::MessageEvent*>(e);
            seen.push_back({m->msg, m->wParam, m->lParam});
            // Kept from their receiver: the test looks at what was sent, not
            // at what the view or the main window does with it (an insert
            // command would open its dialog).
            return m->msg == WM_COMMAND || (m->msg >= WM_PANEL_PAGE && m->msg <= WM_PANEL_SHOW) ||
                   m->msg == WM_VIEW_DROPOBJECT;
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

class DocksTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterPrinter();
        ASSERT_TRUE(Start());
        ASSERT_NE(Main(), nullptr);
        // Inserting an object runs its property sheet first: answer Cancel, so
        // the palette's commands never wait on a modal dialog here.
        SetBcdSheetRunner([](CBcdObj&, const CString&, CBcdPages&) -> BOOL { return FALSE; });
        mw = Main()->GetMainWindowWidget();
        prop = Main()->GetPropertyDock();
        obj = Main()->GetObjectDock();
        ASSERT_NE(prop, nullptr);
        ASSERT_NE(obj, nullptr);
        mw->resize(1200, 800);
        Pump();
    }
    QWidget* PropItem(int id) {
        for (QWidget* w : prop->GetContentWidget()->findChildren<QWidget*>())
            if (zvfw::WidgetCtrlId(w) == id)
                return w;
        return nullptr;
    }
    void Click(int id) {
        auto* b = qobject_cast<QAbstractButton*>(PropItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
        Pump();
    }
    QMainWindow* mw = nullptr;
    CPropertyDock* prop = nullptr;
    CObjectDock* obj = nullptr;
};

TEST_F(DocksTest, DocksShowFloatDockOnEverySideAndComeBackAfterARestart) {
    EXPECT_TRUE(prop->IsVisible());
    EXPECT_TRUE(obj->IsVisible());
    QDockWidget* pd = prop->GetDockWidget();
    QDockWidget* od = obj->GetDockWidget();
    for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea,
                                    Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea}) {
        mw->addDockWidget(area, od);
        mw->addDockWidget(area, pd);
        Pump();
        EXPECT_EQ(mw->dockWidgetArea(od), area);
        EXPECT_EQ(mw->dockWidgetArea(pd), area);
    }
    // Floating: the property dock keeps one panel.
    // The colour panel is not offered for a printer without colours.
    EXPECT_FALSE(prop->Model().Offered(4));
    Click(8402);
    Click(8403);
    EXPECT_TRUE(prop->Model().Shown(0) && prop->Model().Shown(1));
    prop->SetFloating(TRUE);
    Pump();
    EXPECT_FALSE(prop->IsDocked());
    EXPECT_TRUE(prop->Model().Shown(0));
    EXPECT_FALSE(prop->Model().Shown(1));
    // The view command hides and shows a dock.
    Main()->SendMessage(WM_COMMAND, ID_VIEW_OBJECTDOCK);
    EXPECT_FALSE(obj->IsVisible());
    Main()->SendMessage(WM_COMMAND, ID_VIEW_OBJECTDOCK);
    EXPECT_TRUE(obj->IsVisible());
    mw->addDockWidget(Qt::RightDockWidgetArea, od);
    prop->SetFloating(FALSE);
    mw->addDockWidget(Qt::BottomDockWidgetArea, pd);
    Pump();
    Exit();
    app.reset();
    ASSERT_TRUE(Start());
    mw = Main()->GetMainWindowWidget();
    prop = Main()->GetPropertyDock();
    obj = Main()->GetObjectDock();
    Pump();
    EXPECT_EQ(mw->dockWidgetArea(obj->GetDockWidget()), Qt::RightDockWidgetArea);
    EXPECT_EQ(mw->dockWidgetArea(prop->GetDockWidget()), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(prop->Model().Shown(0)); // the panel switches are kept as well
}

TEST_F(DocksTest, PanelsSendTheirChangesToTheActiveView) {
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < kDockPanelCount; ++i)
        if (!prop->Model().Shown(i))
            Click(8402 + i);
    PostTap tap(view->GetWidget());
    // Font: bold.
    Click(8425);
    const Posted* font = tap.Find(WM_PANEL_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->wParam, 4u);
    EXPECT_EQ(reinterpret_cast<CFontStatus*>(font->lParam)->m_nStyle & 2, 2u);
    // Page: with a fixed length, a typed length goes out, a zero length is refused,
    // and a spin step sends the next length.
    CZvDoc* doc = ActiveDoc();
    doc->GetLayout().m_bAutoLength = FALSE;
    prop->SendMessage(WM_PANEL_PAGE, WPARAM(-1), LPARAM(&doc->GetLayout()));
    auto* length = qobject_cast<QLineEdit*>(PropItem(8410));
    ASSERT_NE(length, nullptr);
    ASSERT_EQ(prop->PageState().mode, 4);
    ASSERT_FALSE(length->isReadOnly());
    tap.seen.clear();
    length->setText("0");
    emit length->editingFinished();
    Pump();
    EXPECT_EQ(tap.Find(WM_PANEL_PAGE), nullptr);
    length->setText("50");
    emit length->editingFinished();
    Pump();
    const Posted* page = tap.Find(WM_PANEL_PAGE);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wParam, 1u);
    EXPECT_EQ(page->lParam, 1417); // 50 mm in 1/720 inch
    tap.seen.clear();
    auto* spin = qobject_cast<QSpinBox*>(PropItem(8411));
    ASSERT_NE(spin, nullptr);
    spin->stepUp();
    Pump();
    page = tap.Find(WM_PANEL_PAGE);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wParam, 1u);
    EXPECT_GT(page->lParam, 1417);
    // The auto-length box and the orientation buttons.
    tap.seen.clear();
    Click(8412);
    page = tap.Find(WM_PANEL_PAGE);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wParam, 8u);
    // Text: an alignment and a typed pitch go out in the text objects' record.
    tap.seen.clear();
    Click(8456);
    const Posted* text = tap.Find(WM_PANEL_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->wParam, 1u);
    EXPECT_EQ(reinterpret_cast<CTextStatus*>(text->lParam)->m_nHAlign, 1);
    auto* pitch = qobject_cast<QLineEdit*>(PropItem(8491));
    ASSERT_NE(pitch, nullptr);
    tap.seen.clear();
    pitch->setText("250");
    emit pitch->editingFinished();
    Pump();
    text = tap.Find(WM_PANEL_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->wParam, 8u);
    EXPECT_EQ(reinterpret_cast<CTextStatus*>(text->lParam)->m_nLinePitch, 100);
    // Colour: a picker's choice.
    tap.seen.clear();
    auto* picker = dynamic_cast<CColorPicker*>(CWnd::FromWidget(PropItem(8471)));
    ASSERT_NE(picker, nullptr);
    picker->OpenPopup();
    ASSERT_TRUE(picker->IsPopupOpen());
    picker->ChooseCell(4); // red
    Pump();
    const Posted* color = tap.Find(WM_PANEL_COLOR);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->wParam, 1u);
    EXPECT_EQ(COLORREF(color->lParam), RGB(255, 0, 0));
    // A press outside the popup closes it without a choice.
    picker->OpenPopup();
    picker->ClosePopup(false);
    EXPECT_EQ(picker->GetSelectedColor(), RGB(255, 0, 0));
}

TEST_F(DocksTest, TypedValuesAreAppliedAfterAPause) {
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < kDockPanelCount; ++i)
        if (!prop->Model().Shown(i))
            Click(8402 + i);
    CPropertyDock::SetTypingDelay(60);
    CZvDoc* doc = ActiveDoc();
    doc->GetLayout().m_bAutoLength = FALSE;
    prop->SendMessage(WM_PANEL_PAGE, WPARAM(-1), LPARAM(&doc->GetLayout()));
    PostTap tap(view->GetWidget());
    auto* size = qobject_cast<QComboBox*>(PropItem(8424));
    ASSERT_NE(size, nullptr);
    // Each edit: keystrokes send nothing; the pause sends the typed value once.
    const struct {
        QLineEdit* edit;
        const char* typed;
        UINT message;
        WPARAM which;
    } rows[] = {
        {qobject_cast<QLineEdit*>(PropItem(8410)), "60", WM_PANEL_PAGE, 1},
        {qobject_cast<QLineEdit*>(PropItem(8415)), "3", WM_PANEL_PAGE, 256},
        {size->lineEdit(), "20", WM_PANEL_FONT, 2},
        {qobject_cast<QLineEdit*>(PropItem(8490)), "12", WM_PANEL_TEXT, 4},
        {qobject_cast<QLineEdit*>(PropItem(8491)), "7", WM_PANEL_TEXT, 8},
    };
    for (const auto& row : rows) {
        ASSERT_NE(row.edit, nullptr) << row.typed;
        tap.seen.clear();
        row.edit->selectAll();
        QTest::keyClicks(row.edit, row.typed);
        EXPECT_EQ(tap.Find(row.message), nullptr) << row.typed;
        Pump(200);
        ASSERT_EQ(std::count_if(tap.seen.begin(), tap.seen.end(),
                                [&](const Posted& p) { return p.msg == row.message; }),
                  1)
            << row.typed;
        EXPECT_EQ(tap.Find(row.message)->wParam, row.which) << row.typed;
        // Nothing more arrives once the value was applied.
        tap.seen.clear();
        Pump(150);
        EXPECT_EQ(tap.Find(row.message), nullptr) << row.typed;
    }
    CPropertyDock::SetTypingDelay(0);
}

TEST_F(DocksTest, CaptionStripMenuDocksFloatsAndOpensTheOptions) {
    PostTap tap(mw);
    auto entries = [&] {
        std::vector<std::pair<bool, bool>> out; // enabled, checked
        for (const auto& e : prop->CaptionMenuEntries())
            out.emplace_back(e.enabled, e.checked);
        return out;
    };
    auto optionsPosted = [&] {
        return std::count_if(tap.seen.begin(), tap.seen.end(), [](const Posted& p) {
            return p.msg == WM_COMMAND && LOWORD(p.wParam) == kCaptionOptions;
        });
    };
    // Docked, with a label: the options are offered.
    EXPECT_EQ(entries(), (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}}));
    prop->OnCaptionCommand(kCaptionOptions);
    Pump();
    EXPECT_EQ(optionsPosted(), 1);
    // A double click on the strip is the same command.
    QTest::mouseDClick(prop->GetContentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    Pump();
    EXPECT_EQ(optionsPosted(), 2);
    // The first entry floats the dock and docks it again.
    prop->OnCaptionCommand(kCaptionDocked);
    Pump();
    EXPECT_FALSE(prop->IsDocked());
    EXPECT_EQ(entries()[0], std::make_pair(true, false));
    prop->OnCaptionCommand(kCaptionDocked);
    Pump();
    EXPECT_TRUE(prop->IsDocked());
    // Without a label the options are greyed and nothing is sent.
    Main()->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    Pump();
    ASSERT_EQ(ActiveDoc(), nullptr);
    EXPECT_EQ(entries()[1], std::make_pair(false, false));
    tap.seen.clear();
    prop->OnCaptionCommand(kCaptionOptions);
    Pump();
    EXPECT_EQ(optionsPosted(), 0);
}

TEST_F(DocksTest, StoredObjectClassesShowTheLibrarysIconAndNoName) {
    // A class the palette kept from an earlier session: no registry names it
    // here, so it shows the resource library's class icon and "None".
    app->WriteProfileInt("ObjectDock", "ClassNum", 1);
    app->WriteProfileString("ObjectDock", "ClassID0", "{00000000-0000-0000-C000-000000000046}");
    ObjectPaletteModel m;
    std::array<BYTE, kBuiltinKinds> available;
    available.fill(1);
    m.Load(app.get(), available, std::vector<CString>(kBuiltinKinds, CString("kind")));
    EXPECT_EQ(m.Items().back(), kBuiltinKinds);
    EXPECT_EQ(std::string(m.Caption(kBuiltinKinds)), "None");
    CResourceLibrary* lib = AfxGetResourceHandle();
    ASSERT_NE(lib, nullptr);
    const QIcon icon = lib->LoadIcon(IDI_OLE_CLASS_DEFAULT);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(DocksTest, TheDockShowsWhatTheLabelReports) {
    // A colour reported by an object.
    prop->SendMessage(WM_PANEL_COLOR, 2, LPARAM(RGB(0, 0, 128)));
    EXPECT_EQ(prop->PanelColor(2), RGB(0, 0, 128));
    // A font state reported by the text defaults.
    CFontPanel* holder = GetFontPanel();
    holder->m_status.m_nStyle = 2;
    holder->m_status.m_nPoint = 240;
    holder->m_status.m_nUnderline = 2;
    EXPECT_EQ(prop->SendMessage(WM_PANEL_FONT, WPARAM(-1), LPARAM(holder)), 1);
    EXPECT_EQ(prop->FontModel().State().point, 240u);
    EXPECT_EQ(prop->SendMessage(WM_PANEL_FONT, 3, LPARAM(holder)), 0);
    // WM_PANEL_SHOW switches a panel on.
    EXPECT_FALSE(prop->Model().Shown(3));
    prop->SendMessage(WM_PANEL_SHOW, 3, 0);
    EXPECT_TRUE(prop->Model().Shown(3));
    // The active label's layout.
    CZvDoc* doc = ActiveDoc();
    ASSERT_NE(doc, nullptr);
    prop->SendMessage(WM_PANEL_PAGE, WPARAM(-1), LPARAM(&doc->GetLayout()));
    EXPECT_EQ(prop->PageState().length, doc->GetLayout().m_nLength);
    EXPECT_EQ(prop->SendMessage(WM_PANEL_PAGE, 5, 0), 0);
}

TEST_F(DocksTest, PaletteClickAndDropOnALabel) {
    QListWidget* list = obj->Palette();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 0);
    PostTap mainTap(Main()->GetWidget());
    // A kind inserted without a dialog of its own (the barcode's dialog would wait for
    // an answer).
    int row = 0;
    while (row + 1 < list->count() &&
           ObjectPaletteModel::CommandOf(obj->Model().Items()[size_t(row)]) == ID_INSERT_BARCODE)
        ++row;
    const int image = obj->Model().Items()[size_t(row)];
    obj->InsertItemAt(row);
    Pump();
    const Posted* cmd = mainTap.Find(WM_COMMAND);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(LOWORD(cmd->wParam), ObjectPaletteModel::CommandOf(image));
    // Dropped on the label view: the view is told the kind and the point.
    CZvView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
    QWidget* viewport = area->viewport();
    PostTap viewTap(view->GetWidget());
    const QPoint at(40, 30);
    obj->DropAt(row, viewport->mapToGlobal(at));
    Pump();
    const Posted* drop = viewTap.Find(WM_VIEW_DROPOBJECT);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->wParam, ObjectPaletteModel::CommandOf(image));
    EXPECT_EQ(LOWORD(drop->lParam), 40);
    EXPECT_EQ(HIWORD(drop->lParam), 30);
    // Inside the palette a drop reorders.
    const std::vector<int> before = obj->Model().Items();
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    obj->DropAt(0, list->viewport()->mapToGlobal(last.center()));
    EXPECT_EQ(obj->Model().Items().back(), before.front());
    // A dimmed kind does nothing.
    obj->SendMessage(WM_OBJDOCK_ENABLE, ObjectPaletteModel::CommandOf(before[1]), 0);
    mainTap.seen.clear();
    for (int row = 0; row < list->count(); ++row)
        if (obj->Model().Items()[size_t(row)] == before[1])
            obj->InsertItemAt(row);
    Pump();
    EXPECT_EQ(mainTap.Find(WM_COMMAND), nullptr);
}

// Answers every object's property sheet with OK, passing the rest on to the
// editor's own host.
class OkSheets : public IObjShellHost {
public:
    OkSheets() : m_next(GetObjShellHost()) { SetObjShellHost(this); }
    ~OkSheets() override { SetObjShellHost(m_next); }
    BOOL RunObjectProperties(CZvObj*, const CString&, UINT) override { return TRUE; }
    void PostPanelColor(int which, COLORREF color) override {
        if (m_next)
            m_next->PostPanelColor(which, color);
    }

private:
    IObjShellHost* m_next;
};

TEST_F(DocksTest, EveryPaletteItemInsertsItsObjectByClickAndByDrop) {
    OkSheets sheets;
    SetBcdSheetRunner([](CBcdObj&, const CString&, CBcdPages&) -> BOOL { return TRUE; });
    // A picture is inserted from the file the user picks first.
    SetProgramFolder(ZV_BIN_DIR "/");
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("dot.bmp");
    QImage dot(20, 20, QImage::Format_RGB32);
    dot.fill(Qt::black);
    ASSERT_TRUE(dot.save(picture, "BMP"));
    CFileDialog::SetHandler([&](CFileDialog& d) {
        d.m_strPathName = zvfw::FromLocalPath(picture.toStdString());
        return INT_PTR(IDOK);
    });
    struct Restore {
        ~Restore() {
            CFileDialog::SetHandler(nullptr);
            SetProgramFolder("");
        }
    } restore;
    CZvView* view = ActiveView();
    CZvDoc* doc = ActiveDoc();
    ASSERT_NE(view, nullptr);
    auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
    QListWidget* list = obj->Palette();
    // The kinds the editor makes, by the class of the object they put on the label.
    const std::map<UINT, const char*> made = {
        {ID_INSERT_BARCODE, "CBcdObj"},       {ID_INSERT_CLIPART, "CImageObj"},
        {ID_INSERT_ARRANGED_TEXT, "CArtObj"}, {ID_INSERT_PICTURE, "CImageObj"},
        {ID_INSERT_DATETIME, "CDateTimeObj"}, {ID_INSERT_FRAME_PICTURE, "CPictObj"},
        {ID_INSERT_MONTAGE, "CMontageObj"},
    };
    auto lastClass = [&] {
        CObList& objects = doc->GetObjects();
        return objects.IsEmpty()
                   ? std::string()
                   : std::string(objects.GetTail()->GetRuntimeClass()->m_lpszClassName);
    };
    std::set<UINT> inserted, dimmed;
    for (int row = 0; row < list->count(); ++row) {
        const int image = obj->Model().Items()[size_t(row)];
        const UINT command = ObjectPaletteModel::CommandOf(image);
        const auto kind = made.find(command);
        const int before = doc->GetObjects().GetCount();
        if (kind == made.end()) {
            // A kind not built yet: shown dimmed, and neither a click nor a drop does anything.
            EXPECT_FALSE(list->item(row)->flags() & Qt::ItemIsEnabled) << command;
            obj->InsertItemAt(row);
            obj->DropAt(row, area->viewport()->mapToGlobal(QPoint(50, 40)));
            Pump();
            EXPECT_EQ(doc->GetObjects().GetCount(), before) << command;
            dimmed.insert(command);
            continue;
        }
        EXPECT_TRUE(list->item(row)->flags() & Qt::ItemIsEnabled) << command;
        // The click goes the way of the insert command.
        obj->InsertItemAt(row);
        Pump();
        ASSERT_EQ(doc->GetObjects().GetCount(), before + 1) << command;
        EXPECT_EQ(lastClass(), kind->second) << command;
        // The drop puts the kind's object centred on the drop point.
        const QPoint at(70 + 10 * row, 50);
        obj->DropAt(row, area->viewport()->mapToGlobal(at));
        Pump();
        ASSERT_EQ(doc->GetObjects().GetCount(), before + 2) << command;
        EXPECT_EQ(lastClass(), kind->second) << command;
        CPoint centre(at.x(), at.y());
        view->ClientToLabel(centre);
        const CPoint c =
            static_cast<CZvObj*>(doc->GetObjects().GetTail())->m_position.CenterPoint();
        if (command != ID_INSERT_ARRANGED_TEXT && command != ID_INSERT_DATETIME) {
            // (The text kinds take the size of their text once placed.)
            EXPECT_LE(std::abs(c.x - centre.x), 1) << command;
            EXPECT_LE(std::abs(c.y - centre.y), 1) << command;
        }
        inserted.insert(command);
    }
    EXPECT_EQ(inserted.size(), made.size());
    EXPECT_TRUE(dimmed.empty()) << "every kind the palette lists is built";
    // A kind the editor turns off is shown dimmed: neither a click nor a drop
    // does anything.
    obj->EnableKind(ID_INSERT_FRAME_PICTURE, FALSE);
    for (int row = 0; row < list->count(); ++row) {
        if (ObjectPaletteModel::CommandOf(obj->Model().Items()[size_t(row)]) !=
            ID_INSERT_FRAME_PICTURE)
            continue;
        const int before = doc->GetObjects().GetCount();
        EXPECT_FALSE(list->item(row)->flags() & Qt::ItemIsEnabled);
        obj->InsertItemAt(row);
        obj->DropAt(row, area->viewport()->mapToGlobal(QPoint(50, 40)));
        Pump();
        EXPECT_EQ(doc->GetObjects().GetCount(), before);
        dimmed.insert(ID_INSERT_FRAME_PICTURE);
    }
    EXPECT_TRUE(dimmed.count(ID_INSERT_FRAME_PICTURE));
    obj->EnableKind(ID_INSERT_FRAME_PICTURE, TRUE);
    SetBcdSheetRunner([](CBcdObj&, const CString&, CBcdPages&) -> BOOL { return FALSE; });
}

// The mouse on the palette without a button, a double click, dragging with
// its image and cursor, where a reordered item lands, and removing an
// embedded-object class from the palette's menu.
TEST_F(DocksTest, PaletteHoverDoubleClickDragReorderAndClassRemoval) {
    mw->addDockWidget(Qt::BottomDockWidgetArea, obj->GetDockWidget());
    Pump();
    QListWidget* list = obj->Palette();
    QWidget* viewport = list->viewport();
    auto* status = dynamic_cast<CStatusBar*>(Main()->GetMessageBar());
    ASSERT_NE(status, nullptr);
    auto statusText = [&] { return std::string(status->GetPaneText(0)); };
    auto rowOf = [&](UINT command) {
        for (int row = 0; row < list->count(); ++row)
            if (ObjectPaletteModel::CommandOf(obj->Model().Items()[size_t(row)]) == command)
                return row;
        return -1;
    };
    auto move = [&](const QPoint& at) {
        QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    auto centre = [&](int row) { return list->visualItemRect(list->item(row)).center(); };

    // Hovering: the item's caption, the palette's prompt between items; a
    // dimmed item changes nothing.
    const int picture = rowOf(ID_INSERT_PICTURE);
    ASSERT_GE(picture, 0);
    move(centre(picture));
    EXPECT_EQ(statusText(),
              std::string(obj->Model().Caption(obj->Model().Items()[size_t(picture)])));
    EXPECT_TRUE(obj->IsHot());
    EXPECT_TRUE(list->item(picture)->isSelected());
    const QPoint empty(viewport->width() - 2, viewport->height() - 2);
    ASSERT_EQ(list->itemAt(empty), nullptr);
    move(empty);
    EXPECT_EQ(statusText(), "Click an object kind to insert it, or drag it onto the label");
    // A kind the editor turns off is dimmed.
    obj->EnableKind(ID_INSERT_FRAME_PICTURE, FALSE);
    const int dimmed = rowOf(ID_INSERT_FRAME_PICTURE);
    ASSERT_GE(dimmed, 0);
    move(centre(dimmed));
    EXPECT_EQ(statusText(), "Click an object kind to insert it, or drag it onto the label");
    // The idle refresh: the cursor left the palette, the idle prompt returns.
    EXPECT_EQ(obj->RefreshHot(mw->mapToGlobal(QPoint(-50, -50))), 1);
    EXPECT_EQ(statusText(), "Ready");
    EXPECT_FALSE(obj->IsHot());

    // A double click asks for the options at the object dock page.
    {
        PostTap tap(Main()->GetWidget());
        QMouseEvent e(QEvent::MouseButtonDblClick, centre(picture),
                      viewport->mapToGlobal(centre(picture)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
        Pump();
        const Posted* options = tap.Find(WM_COMMAND);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(LOWORD(options->wParam), UINT(ID_OPTIONS_OBJECT_DOCK));
    }

    // Dragging: the image shows over the palette and the label, the cursor
    // says no elsewhere.
    auto* area = qobject_cast<QAbstractScrollArea*>(ActiveView()->GetWidget());
    const struct {
        QPoint global;
        bool image;
        Qt::CursorShape cursor;
    } drags[] = {
        {viewport->mapToGlobal(centre(0)), true, Qt::ArrowCursor},
        {area->viewport()->mapToGlobal(QPoint(30, 30)), true, Qt::ArrowCursor},
        {prop->GetContentWidget()->mapToGlobal(QPoint(5, 5)), false, Qt::ForbiddenCursor},
    };
    for (const auto& d : drags) {
        obj->DragMoveTo(picture, d.global);
        ASSERT_NE(obj->DragImage(), nullptr);
        EXPECT_EQ(obj->DragImage()->isVisible(), d.image);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), d.cursor);
    }
    obj->EndDrag();
    EXPECT_EQ(obj->DragImage(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Towards the front: dropped on the target, the item lands behind it;
    // dropped on its left edge, in its place.
    std::vector<int> items = obj->Model().Items();
    ASSERT_GE(items.size(), 4u);
    auto moved = [](std::vector<int> order, int from, int to) {
        const int v = order[size_t(from)];
        order.erase(order.begin() + from);
        order.insert(order.begin() + to, v);
        return order;
    };
    ASSERT_GT(picture, 2);
    obj->DropAt(picture, viewport->mapToGlobal(centre(1)));
    EXPECT_EQ(obj->Model().Items(), moved(items, picture, 2));
    items = obj->Model().Items();
    const QRect first = list->visualItemRect(list->item(0));
    obj->DropAt(2, viewport->mapToGlobal(QPoint(first.left(), first.center().y())));
    EXPECT_EQ(obj->Model().Items(), moved(items, 2, 0));

    // An embedded-object class: its menu offers removal, which takes it away.
    const int pictureNow = rowOf(ID_INSERT_PICTURE);
    ASSERT_GE(obj->Model().AddOleClass("{00000000-0000-0000-C000-000000000046}", "None"), 0);
    obj->FillPalette();
    const int ole = list->count() - 1;
    bool removeOffered = false, removeOfferedOnBuiltin = true;
    auto removeEntry = [&](int row) {
        bool enabled = false;
        QTimer::singleShot(30, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (a->data().toUInt() == ID_PALETTE_REMOVE_CLASS)
                        enabled = a->isEnabled();
                menu->close();
            }
        });
        obj->ShowPaletteMenu(centre(row));
        return enabled;
    };
    removeOffered = removeEntry(ole);
    removeOfferedOnBuiltin = removeEntry(pictureNow);
    EXPECT_TRUE(removeOffered);
    EXPECT_FALSE(removeOfferedOnBuiltin);
    const size_t before = obj->Model().Items().size();
    obj->OnPaletteCommand(ID_PALETTE_REMOVE_CLASS, pictureNow);
    EXPECT_EQ(obj->Model().Items().size(), before) << "built-in kinds stay";
    obj->OnPaletteCommand(ID_PALETTE_REMOVE_CLASS, ole);
    EXPECT_EQ(obj->Model().Items().size(), before - 1);
    EXPECT_EQ(list->count(), int(before - 1));
    EXPECT_TRUE(obj->Model().ClassOf(kBuiltinKinds).IsEmpty());
}

TEST_F(DocksTest, CaptionsOffShrinkTheHorizontalPalette) {
    mw->addDockWidget(Qt::BottomDockWidgetArea, obj->GetDockWidget());
    Pump();
    EXPECT_EQ(obj->GetContentWidget()->height(), 80);
    obj->OnPaletteCommand(42005, -1);
    Pump();
    EXPECT_FALSE(obj->Model().ShowCaptions());
    EXPECT_EQ(obj->GetContentWidget()->height(), 66);
    EXPECT_TRUE(obj->Palette()->item(0)->text().isEmpty());
    obj->OnPaletteCommand(42004, -1);
    Pump();
    EXPECT_FALSE(obj->IsDocked());
    obj->OnPaletteCommand(42004, -1);
    EXPECT_TRUE(obj->IsDocked());
}

void CompareWithGolden(const QImage& image, const char* name) {
    CompareGolden(image, name, "tests/shell/docks/golden/");
}

TEST_F(DocksTest, ScreenshotsOfTheDockedEditor) {
    mw->resize(1000, 700);
    for (int i : {0, 1, 2})
        if (!prop->Model().Shown(i))
            Click(8402 + i);
    mw->addDockWidget(Qt::TopDockWidgetArea, prop->GetDockWidget());
    mw->addDockWidget(Qt::BottomDockWidgetArea, obj->GetDockWidget());
    Main()->RefreshDocks();
    Pump(50);
    CompareWithGolden(prop->GetDockWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                      "property_dock.png");
    CompareWithGolden(obj->GetDockWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                      "object_dock.png");
    CompareWithGolden(mw->grab().toImage().convertToFormat(QImage::Format_RGB32),
                      "docked_editor.png");
}

} // namespace
