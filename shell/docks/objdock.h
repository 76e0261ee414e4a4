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
class CZvView;

enum : UINT {
    IDW_OBJECT_DOCK = 59492,
    IDD_OBJECT_DOCK = 11000,
};

// Commands of the palette's context menu (their texts: the strings of the
// same ids, with built-in fallbacks); its options item is ID_OPTIONS_OBJECT_DOCK.
enum : UINT {
    ID_PALETTE_INSERT = 42001,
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
    // WM_OBJDOCK_ENABLE: dims or enables a built-in kind; 1 when it is one.
    LRESULT EnableKind(UINT command, BOOL enabled);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable) override;
    // The bar's shape for a dock area (a Qt::DockWidgetArea, none when floating).
    void ApplyShape(int area);
    // The palette menu's commands: 42001 insert the item at the row, 42003 the
    // options (to the main window), 42004 docked or floating, 42005 captions.
    void OnPaletteCommand(UINT id, int row);
    // The palette's own menu at a point of the palette.
    void ShowPaletteMenu(const QPoint& at);

private:
    // Posts WM_VIEW_INSERTOLE with the image's class (by value) to the view,
    // at a client point or (nullptr) in the insertion square.
    void PostOleClass(CZvView* view, int image, const QPoint* client);
    ObjectPaletteModel m_model;
    QListWidget* m_list = nullptr;
    CRect m_floatRect{0, 0, 500, 80};
};

CObjectDock* GetObjectDock();
// The palette's icon of a kind (image index: built-in kinds, then OLE classes).
QIcon ObjectKindIcon(int image);
