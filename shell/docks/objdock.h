// CObjectDock: the dock with the palette of object kinds that can be put on
// a label. A click on an item sends the kind's insert command to the main
// window; dragging an item onto a label view posts WM_VIEW_DROPOBJECT with
// the drop point to that view; inside the palette a drag reorders the items.
// Order, visibility, captions and the floating size are kept in the profile
// (ObjectPaletteModel in dock_models.h).
#pragma once

#include "platform/framework/controlbars.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/dock_models.h"

#include <functional>

class QIcon;
class QListWidget;
class QPoint;
class QWidget;
class CZvView;

enum : UINT {
    IDW_OBJECT_DOCK = 59492,
    IDD_OBJECT_DOCK = 11000,
};

// Commands of the palette's context menu (their texts: the strings of the
// same ids, with built-in fallbacks); its options item is ID_OPTIONS_OBJECT_DOCK.
enum : UINT {
    ID_PALETTE_INSERT = 42001,
    ID_PALETTE_REMOVE_CLASS = 42002,
    ID_PALETTE_DOCKED = 42004,
    ID_PALETTE_CAPTIONS = 42005,
};

class CObjectDock : public CDialogBar {
public:
    CObjectDock();
    ~CObjectDock() override;
    BOOL CreateDock(CWnd* frame);

    ObjectPaletteModel& Model() { return m_model; }
    QListWidget* Palette() const { return m_list; }
    // Rebuilds the palette's items from the model.
    void FillPalette();
    // The item at a palette row: a click inserts it.
    void InsertItemAt(int row);
    // A drag of a palette row released at a global point: reorders inside the
    // palette, drops on a label view, nothing elsewhere.
    void DropAt(int row, const QPoint& global);
    // The mouse over a palette point (no drag): the status bar shows the
    // caption of the item there (the palette's prompt over no item) and the
    // item is shown hot; nothing changes over a dimmed item or while dragging.
    void HoverAt(const QPoint& local);
    // WM_OBJDOCK_REFRESH at idle time with the cursor's global point: the hot
    // item follows it; once it left the palette the status bar shows the idle
    // prompt again. Answers 1.
    LRESULT RefreshHot(const QPoint& global);
    bool IsHot() const { return m_bHot; }
    // A double click on an item: the options at the object dock page.
    void OnDoubleClick(int row);
    // While a row is dragged: its image follows the global point over the
    // palette and the label views with the arrow; elsewhere the image hides
    // and the cursor says no. EndDrag takes image and cursor away.
    void DragMoveTo(int row, const QPoint& global);
    void EndDrag();
    QWidget* DragImage() const { return m_dragImage; }
    // WM_OBJDOCK_ENABLE: dims or enables a built-in kind; 1 when it is one.
    LRESULT EnableKind(UINT command, BOOL enabled);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable) override;
    // The bar's shape for a dock area (a Qt::DockWidgetArea, none when floating).
    void ApplyShape(int area);
    // The palette menu's commands: 42001 insert the item at the row, 42002
    // remove the embedded-object class at the row, 42003 the options (to the
    // main window), 42004 docked or floating, 42005 captions.
    void OnPaletteCommand(UINT id, int row);
    // The palette's own menu at a point of the palette.
    void ShowPaletteMenu(const QPoint& at);

private:
    // Posts WM_VIEW_INSERTOLE with the image's class (by value) to the view,
    // at a client point or (nullptr) in the insertion square.
    void PostOleClass(CZvView* view, int image, const QPoint* client);
    // The row a drop inside the palette moves a dragged row to.
    int DropTargetRow(int row, const QPoint& local) const;
    ObjectPaletteModel m_model;
    QListWidget* m_list = nullptr;
    QWidget* m_dragImage = nullptr;
    bool m_bHot = false;
    bool m_bDragging = false;
    bool m_bCursorSet = false;
    CRect m_floatRect{0, 0, 500, 80};
};

CObjectDock* GetObjectDock();
// The palette's icon of a kind (image index: built-in kinds, then OLE classes).
QIcon ObjectKindIcon(int image);
