/*
 * Runs the palette dock from which objects are put on a label: it fills a list widget from the
 * palette model and turns mouse gestures on it into commands. The event filter tells clicks from
 * drags and hands the dock a row; the dock looks up the image at that row, refuses dimmed ones,
 * and then posts a command to the main window, posts a drop or a class to a label view, or
 * reorders the model. List rows and the model's items share one order, so FillPalette rebuilds the
 * list after a change. CreateDock makes the list, so it has to come before any palette work.
 */
#include "shell/docks/objdock.h"
#include "platform/core/services.h"
#include "shell/options.h"

#include "document/label/zvdoctempl.h"
#include "platform/framework/afxres.h"
#include "platform/framework/frame.h"
#include "platform/framework/menu.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "shell/inserts.h"
#include "shell/profile.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
// The object dock of the main frame.
struct ObjectDockState {
    // Not owned: CreateDock puts the dock here, and the dock's destructor takes it out again.
    CObjectDock* dock = nullptr;
};

// Returned by reference, so that CreateDock and the destructor can write the slot that
// GetObjectDock reads.
CObjectDock*& ObjectDockInPlace() {
    return zv::CurrentServices().Own<ObjectDockState>().dock;
}
// Captions when the insert commands carry none.
const char* const kFallbackNames[kBuiltinKinds] = {
    "Barcode", "Clip Art", "Arranged Text", "Montage", "Illustration", "Picture", "Date/Time"};
// Names, glyphs and colors are indexed by kind, in the order of kObjectKindCommands. CreateDock
// also addresses kinds 0 and 3 by number, so the order must not change here alone.
const char* const kGlyphs[kBuiltinKinds] = {"|||", "Art", "Abc", ":-)", "Ill", "Pic", "12:00"};
const QColor kColors[kBuiltinKinds] = {
    QColor(40, 40, 40),  QColor(30, 120, 200), QColor(200, 80, 30), QColor(230, 170, 40),
    QColor(60, 150, 60), QColor(120, 60, 160), QColor(20, 130, 130)};

// Built-in images get a drawn tile with their own color and glyph. Higher images try the library's
// icon first and end in a grey "OLE" tile when the library or its icon is missing. The image must
// not be negative, as it indexes the tables directly.
QIcon KindIcon(int image) {
    // Embedded-object classes have no registry here: they all show the
    // resource library's default class icon.
    if (image >= kBuiltinKinds)
        if (CResourceLibrary* lib = AfxGetResourceHandle()) {
            QIcon icon = lib->LoadIcon(IDI_OLE_CLASS_DEFAULT);
            if (!icon.isNull())
                return icon;
        }
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = image < kBuiltinKinds ? kColors[image] : QColor(100, 100, 100);
    p.setBrush(c);
    p.setPen(c.darker());
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter,
               image < kBuiltinKinds ? kGlyphs[image] : "OLE");
    return QIcon(pm);
}

// Cuts everything up to the last newline: "Insert a bar code\nBarcode" gives "Barcode", and a text
// without a newline comes back whole. A missing string gives an empty result, which the callers
// replace by a fallback.
CString CaptionOf(UINT command) {
    CString s;
    if (!s.LoadString(command))
        return s;
    int nl = s.ReverseFind('\n');
    return nl >= 0 ? s.Mid(nl + 1) : s;
}

// Tracks the mouse on the palette: a short click inserts, a drag moves, a
// double click opens the options; without a button the item under the
// pointer is hot.
class PaletteTracker : public QObject {
public:
    // Being a child of the list, the tracker is deleted with it.
    PaletteTracker(CObjectDock* dock, QListWidget* list)
        : QObject(list), m_dock(dock), m_list(list) {}

protected:
    // A gesture lasts from a left press to its release, and m_row holds its row in between.
    // Returning true keeps an event from the list widget, which would otherwise run its own press
    // and selection handling.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton)
                return false;
            QListWidgetItem* it = m_list->itemAt(me->position().toPoint());
            // A press beside the items stores -1, so the moves and the release that follow start
            // neither a drag nor an insert.
            m_row = it ? m_list->row(it) : -1;
            m_press = me->globalPosition().toPoint();
            m_dragging = false;
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton)
                return false;
            QListWidgetItem* it = m_list->itemAt(me->position().toPoint());
            // Qt sends press, release, double click and release. Clearing m_row makes the final
            // release do nothing, so the second click does not insert as well.
            m_dock->OnDoubleClick(it ? m_list->row(it) : -1);
            m_row = -1;
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!(me->buttons() & Qt::LeftButton)) {
                m_dock->HoverAt(me->position().toPoint());
                return false;
            }
            // The distance is the sum of both axes: with a start distance of 10, a move by 6 and 5
            // pixels begins a drag. Once set, the flag stays until the release, even if the
            // pointer returns to where it was pressed.
            if (m_row >= 0 && (me->globalPosition().toPoint() - m_press).manhattanLength() >=
                                  QApplication::startDragDistance())
                m_dragging = true;
            if (m_dragging)
                m_dock->DragMoveTo(m_row, me->globalPosition().toPoint());
            return m_row >= 0;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton || m_row < 0)
                return false;
            // The row is taken and cleared before the dock is called, so the gesture is already
            // over when the dock rebuilds the list or posts.
            int row = m_row;
            m_row = -1;
            if (m_dragging) {
                // The drag image and the override cursor go before the drop looks for the widget
                // under the point.
                m_dock->EndDrag();
                m_dock->DropAt(row, me->globalPosition().toPoint());
            } else {
                m_dock->InsertItemAt(row);
            }
            m_dragging = false;
            return true;
        }
        default:
            return false;
        }
    }

private:
    CObjectDock* m_dock;
    QListWidget* m_list;
    // -1 while no gesture that began on an item is running.
    int m_row = -1;
    QPoint m_press;
    bool m_dragging = false;
};

// Null when there is no main window or it is not a frame window; callers test for it.
CFrameWnd* MainFrame() {
    return dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

// The label view under a global point, found from the widget there upwards.
CZvView* ViewAt(const QPoint& global, QPoint& client) {
    // Starts at the innermost widget, since a view is usually hit through a child such as its
    // viewport. The client point is written only when a view is found.
    QWidget* w = QApplication::widgetAt(global);
    for (; w; w = w->parentWidget())
        if (auto* v = dynamic_cast<CZvView*>(CWnd::FromWidget(w))) {
            // For a scroll area the point is taken relative to the viewport, leaving out the frame
            // and anything placed around the viewport.
            client = v->GetWidget()->mapFromGlobal(global);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(v->GetWidget()))
                client = area->viewport()->mapFromGlobal(global);
            return v;
        }
    return nullptr;
}
} // namespace

CObjectDock* GetObjectDock() {
    return ObjectDockInPlace();
}

CObjectDock::CObjectDock() {
    // Without a stored rectangle the default of 500 by 80 stays.
    CRect r;
    if (GetProfileRect("ObjectDock", "FloatRect", r))
        m_floatRect = r;
}

CObjectDock::~CObjectDock() {
    // A drag still running would otherwise leave its image and the override cursor behind.
    EndDrag();
    m_model.Save(AfxGetApp());
    WriteProfileRect("ObjectDock", "FloatRect", m_floatRect);
    // Another dock may have registered itself since; its entry must survive.
    if (ObjectDockInPlace() == this)
        ObjectDockInPlace() = nullptr;
}

BOOL CObjectDock::CreateDock(CWnd* frame) {
    if (!Create(frame, 0, CBRS_LEFT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC, IDW_OBJECT_DOCK))
        return FALSE;
    ObjectDockInPlace() = this;
    CString title = CaptionOf(IDC_OBJECT_PALETTE);
    GetDockWidget()->setWindowTitle(zvfw::ToQString(title.IsEmpty() ? CString("Objects") : title));
    EnableDocking(CBRS_ALIGN_ANY);
    m_list = new QListWidget(m_pContent);
    m_list->setProperty("ctrlId", int(IDC_OBJECT_PALETTE));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(32, 32));
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWrapping(true);
    m_list->setGridSize(QSize(72, 56));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without focus on the palette, a click leaves the keyboard with the widget that had it, such
    // as the label view.
    m_list->setFocusPolicy(Qt::NoFocus);
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Dark));
    m_list->setPalette(pal);
    // The filter sits on the viewport because a scroll area receives its mouse events there. Mouse
    // tracking is needed too: without it Qt reports no moves while no button is down, and hovering
    // would not work.
    m_list->viewport()->installEventFilter(new PaletteTracker(this, m_list));
    m_list->viewport()->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_list, &QWidget::customContextMenuRequested, m_list,
                     [this](const QPoint& at) { ShowPaletteMenu(at); });
    auto* lay = new QHBoxLayout(m_pContent);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(m_list);
    std::array<BYTE, kBuiltinKinds> available;
    available.fill(1);
    // Barcodes are offered where start-up kept their insert command.
    CZvApp* app = CZvApp::Get();
    CZvDocTemplate* tmpl = app ? app->GetLabelTemplate() : nullptr;
    CMenu* menu = tmpl ? tmpl->GetSharedMenu() : nullptr;
    // With no application, template or menu the barcode kind counts as not available.
    available[0] = menu && menu->FindAction(kObjectKindCommands[0]) ? 1 : 0;
    available[3] = AreMontageFontsInstalled() ? 1 : 0;
    std::vector<CString> names;
    for (int k = 0; k < kBuiltinKinds; ++k) {
        CString c = CaptionOf(kObjectKindCommands[k]);
        names.push_back(c.IsEmpty() ? CString(kFallbackNames[k]) : c);
    }
    // Availability and names are matched to kinds by index, so both must be complete before the
    // model loads. Dimming and filling come after it because they work on the loaded items.
    m_model.Load(AfxGetApp(), available, names);
    // A kind the editor cannot make yet is shown dimmed: a click or a drop on
    // it must not look as if it did something.
    for (int k = 0; k < kBuiltinKinds; ++k)
        if (!FindInsertKind(kObjectKindCommands[k]))
            m_model.SetDimmed(k, true);
    FillPalette();
    QObject::connect(GetDockWidget(), &QDockWidget::dockLocationChanged, m_list,
                     [this](Qt::DockWidgetArea area) { ApplyShape(area); });
    // Only floating is handled here: docking arrives through dockLocationChanged, which also tells
    // the area.
    QObject::connect(GetDockWidget(), &QDockWidget::topLevelChanged, m_list, [this](bool floating) {
        if (floating)
            ApplyShape(Qt::NoDockWidgetArea);
    });
    ApplyShape(Qt::BottomDockWidgetArea);
    return TRUE;
}

void CObjectDock::ApplyShape(int area) {
    if (!m_pContent)
        return;
    // Docked across the frame the bar is 80 pixels high with captions, 66
    // without; docked at a side it is 80 wide; floating it keeps its size.
    const int across = m_model.ShowCaptions() ? 80 : 66;
    // The limits of the previous shape are lifted first. Going from the bottom to the left side, a
    // height still fixed at 80 would leave a bar 80 pixels high.
    m_pContent->setMinimumSize(0, 0);
    m_pContent->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) {
        m_list->setFlow(QListView::LeftToRight);
        m_pContent->setFixedHeight(across);
    } else if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
        m_list->setFlow(QListView::TopToBottom);
        m_pContent->setFixedWidth(80);
    } else {
        m_pContent->resize(m_floatRect.Width(), m_floatRect.Height());
    }
}

void CObjectDock::FillPalette() {
    if (!m_list)
        return;
    m_list->clear();
    // The list row of an item equals its index in Items(), and all methods taking a row rely on
    // that.
    for (int image : m_model.Items()) {
        auto* it = new QListWidgetItem(
            KindIcon(image),
            m_model.ShowCaptions() ? zvfw::ToQString(m_model.Caption(image)) : QString());
        // HoverAt reads the image back from here, and takes the enabled flag below as its sign for
        // a dimmed item.
        it->setData(Qt::UserRole, image);
        if (m_model.Dimmed(image))
            it->setFlags(it->flags() & ~Qt::ItemIsEnabled);
        m_list->addItem(it);
    }
}

// Rows out of range, including the tracker's -1 for no item, are ignored.
void CObjectDock::InsertItemAt(int row) {
    if (row < 0 || row >= int(m_model.Items().size()))
        return;
    int image = m_model.Items()[size_t(row)];
    if (m_model.Dimmed(image))
        return;
    // Command 0 marks an embedded-object class, as opposed to a built-in kind.
    UINT command = ObjectPaletteModel::CommandOf(image);
    if (!command) {
        // An embedded-object class goes to the active label view, in its
        // insertion square.
        if (CZvView* view = CZvApp::GetActiveLabelView())
            PostOleClass(view, image, nullptr);
        return;
    }
    // Posted, so the command runs after the mouse event has been dealt with.
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, command, 0);
}

void CObjectDock::PostOleClass(CZvView* view, int image, const QPoint* client) {
    // A class whose text does not parse as a class id posts nothing.
    ZvClassIdMessage message;
    if (!ParseClassIdText(m_model.ClassOf(image), message.clsid))
        return;
    // The point -1, -1 stands for no drop point.
    message.dropPoint = client ? POINT{client->x(), client->y()} : POINT{-1, -1};
    PostInsertClassId(view, message);
}

void CObjectDock::DropAt(int row, const QPoint& global) {
    if (row < 0 || row >= int(m_model.Items().size()))
        return;
    int image = m_model.Items()[size_t(row)];
    if (m_model.Dimmed(image))
        return;
    // The palette is tested first, so a release over it reorders and is not taken for a drop on a
    // view.
    QPoint local = m_list->viewport()->mapFromGlobal(global);
    if (m_list->viewport()->rect().contains(local)) {
        m_model.MoveItem(row, DropTargetRow(row, local));
        FillPalette();
        return;
    }
    QPoint client;
    if (CZvView* view = ViewAt(global, client)) {
        UINT command = ObjectPaletteModel::CommandOf(image);
        // The drop point travels in one value, x in the low word and y in the high word: 300, 40
        // becomes 40 * 65536 + 300 = 2621740.
        if (command)
            view->PostMessage(WM_VIEW_DROPOBJECT, command,
                              MAKELONG(WORD(client.x()), WORD(client.y())));
        else
            PostOleClass(view, image, &client);
    }
}

int CObjectDock::DropTargetRow(int row, const QPoint& local) const {
    // A drop on no item means the last row. With five items, dragging row 4 onto row 1 gives 2, or
    // 1 at that item's left edge; dragging row 0 onto row 3 gives 3. The step behind the target is
    // taken only for targets before the dragged row, so the result stays within the list.
    QListWidgetItem* target = m_list->itemAt(local);
    int to = target ? m_list->row(target) : int(m_model.Items().size()) - 1;
    // Moving towards the front, a drop right of the target's left edge puts
    // the item behind the target.
    if (target && to < row && local.x() > m_list->visualItemRect(target).left())
        ++to;
    return to;
}

void CObjectDock::HoverAt(const QPoint& local) {
    if (!m_list || m_bDragging)
        return;
    QListWidgetItem* it = m_list->itemAt(local);
    // Over a dimmed item the last message and the last hot item stay as they are.
    if (it && !(it->flags() & Qt::ItemIsEnabled))
        return;
    if (CFrameWnd* frame = MainFrame()) {
        if (it)
            frame->SetMessageText(m_model.Caption(it->data(Qt::UserRole).toInt()).c_str());
        else
            frame->SetMessageText(UINT(IDC_OBJECT_PALETTE));
    }
    // Set over the gaps between items too, because the palette's prompt was shown there and
    // RefreshHot must replace it later.
    m_bHot = true;
    if (it)
        m_list->setCurrentItem(it);
    else
        m_list->clearSelection();
}

// The tracker's hover moves end when the cursor leaves the viewport, so this idle-time check is
// what ends the hot state.
LRESULT CObjectDock::RefreshHot(const QPoint& global) {
    if (!m_list)
        return 1;
    const QPoint local = m_list->viewport()->mapFromGlobal(global);
    if (m_list->viewport()->isVisible() && m_list->viewport()->rect().contains(local)) {
        HoverAt(local);
        return 1;
    }
    // Only the first check after leaving writes the idle prompt; later ones leave the status bar
    // to others.
    if (m_bHot) {
        if (CFrameWnd* frame = MainFrame())
            frame->SetMessageText(UINT(AFX_IDS_IDLEMESSAGE));
        m_bHot = false;
        m_list->clearSelection();
    }
    return 1;
}

void CObjectDock::OnDoubleClick(int row) {
    OnPaletteCommand(ID_OPTIONS_OBJECT_DOCK, row);
}

void CObjectDock::DragMoveTo(int row, const QPoint& global) {
    if (!m_list || row < 0 || row >= int(m_model.Items().size()))
        return;
    const int image = m_model.Items()[size_t(row)];
    if (m_model.Dimmed(image))
        return;
    m_bDragging = true;
    // Made on the first move of a drag and only moved afterwards, until EndDrag deletes it.
    if (!m_dragImage) {
        auto* picture = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setPixmap(KindIcon(image).pixmap(32, 32));
        picture->resize(32, 32);
        m_dragImage = picture;
    }
    QPoint client;
    const bool overPalette =
        m_list->viewport()->rect().contains(m_list->viewport()->mapFromGlobal(global));
    const bool allowed = overPalette || ViewAt(global, client) != nullptr;
    if (allowed) {
        // Just beside the hot spot, so that the image never stands for the
        // window under the cursor.
        m_dragImage->move(global + QPoint(1, 1));
        m_dragImage->show();
    } else {
        m_dragImage->hide();
    }
    const QCursor cursor(allowed ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    // Override cursors form a stack. Pushing once and changing the top afterwards means the single
    // restore in EndDrag brings the old cursor back.
    if (m_bCursorSet) {
        QApplication::changeOverrideCursor(cursor);
    } else {
        QApplication::setOverrideCursor(cursor);
        m_bCursorSet = true;
    }
}

// May be called at any time: with no image and no cursor set it changes nothing, as after the drag
// of a dimmed item.
void CObjectDock::EndDrag() {
    delete m_dragImage;
    m_dragImage = nullptr;
    if (m_bCursorSet)
        QApplication::restoreOverrideCursor();
    m_bCursorSet = false;
    m_bDragging = false;
}

void CObjectDock::OnPaletteCommand(UINT id, int row) {
    switch (id) {
    case ID_PALETTE_INSERT:
        InsertItemAt(row);
        break;
    case ID_PALETTE_REMOVE_CLASS:
        if (row >= 0 && row < int(m_model.Items().size()) &&
            m_model.RemoveOleClass(m_model.Items()[size_t(row)]))
            FillPalette();
        break;
    case ID_OPTIONS_OBJECT_DOCK:
        if (CZvApp::GetActiveLabelDoc())
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, ID_OPTIONS_OBJECT_DOCK, 0);
        break;
    case ID_PALETTE_DOCKED:
        // Toggles: a docked bar is set floating, a floating one is docked.
        SetFloating(IsDocked());
        break;
    case ID_PALETTE_CAPTIONS: {
        m_model.SetShowCaptions(!m_model.ShowCaptions());
        FillPalette();
        // The height of a bar docked at the top or bottom depends on the captions, 80 or 66
        // pixels, so the shape is applied again for the present area.
        QMainWindow* mw = GetDockingFrame() ? GetDockingFrame()->GetMainWindowWidget() : nullptr;
        ApplyShape(IsDocked() && mw ? int(mw->dockWidgetArea(GetDockWidget()))
                                    : int(Qt::NoDockWidgetArea));
        break;
    }
    default:
        break;
    }
}

void CObjectDock::ShowPaletteMenu(const QPoint& at) {
    // For a scroll area Qt gives the menu point in viewport coordinates, which is why itemAt and
    // the viewport's mapToGlobal take it unchanged.
    QListWidgetItem* it = m_list->itemAt(at);
    const int row = it ? m_list->row(it) : -1;
    const bool view = CZvApp::GetActiveLabelView() != nullptr;
    QMenu menu(m_list);
    // The label is the part after the first newline of the string, or the fallback when the string
    // is missing. A check of -1 makes a plain item; 0 and 1 make a checkable one, off or on.
    auto add = [&](UINT id, const char* fallback, bool enabled, int check) {
        CString text;
        if (text.LoadString(id)) {
            int nl = text.Find('\n');
            if (nl >= 0)
                text = text.Mid(nl + 1);
        } else {
            text = fallback;
        }
        QAction* a = menu.addAction(zvfw::ToQString(text));
        a->setEnabled(enabled);
        if (check >= 0) {
            a->setCheckable(true);
            a->setChecked(check != 0);
        }
        a->setData(id);
    };
    const bool oleClass =
        row >= 0 && ObjectPaletteModel::CommandOf(m_model.Items()[size_t(row)]) == 0;
    add(ID_PALETTE_INSERT, "Insert", view && row >= 0, -1);
    add(ID_PALETTE_REMOVE_CLASS, "Remove Object Class", oleClass, -1);
    // Options is offered only where Insert is not, that is beside the items or without a label
    // view, and only with an active label document.
    add(ID_OPTIONS_OBJECT_DOCK, "Options...", !(view && row >= 0) && CZvApp::GetActiveLabelDoc(),
        -1);
    menu.addSeparator();
    add(ID_PALETTE_DOCKED, "Docked", true, IsDocked() ? 1 : 0);
    add(ID_PALETTE_CAPTIONS, "Show Captions", true, m_model.ShowCaptions() ? 1 : 0);
    if (QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at)))
        OnPaletteCommand(chosen->data().toUInt(), row);
    // While the menu was open its moves did not reach the palette, so the hot state is brought up
    // to date for where the cursor is now.
    RefreshHot(QCursor::pos());
}

LRESULT CObjectDock::EnableKind(UINT command, BOOL enabled) {
    for (int k = 0; k < kBuiltinKinds; ++k)
        if (kObjectKindCommands[k] == command) {
            // Enabling cannot light up a kind that has no insert kind: it stays dimmed even when
            // enabled is TRUE. An unchanged state returns early and saves rebuilding the list.
            const bool dimmed = !enabled || !FindInsertKind(command);
            if (m_model.Dimmed(k) == dimmed)
                return 1;
            m_model.SetDimmed(k, dimmed);
            FillPalette();
            return 1;
        }
    return 0;
}

LRESULT CObjectDock::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_OBJDOCK_ENABLE)
        return EnableKind(UINT(wParam), BOOL(lParam));
    // The message's parameters are not used; the cursor is read when the message is handled.
    if (message == WM_OBJDOCK_REFRESH)
        return RefreshHot(QCursor::pos());
    return CDialogBar::WindowProc(message, wParam, lParam);
}

// Nothing to do here: kinds are dimmed through WM_OBJDOCK_ENABLE.
void CObjectDock::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

QIcon ObjectKindIcon(int image) {
    return KindIcon(image);
}
