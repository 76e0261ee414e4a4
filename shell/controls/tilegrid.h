// CTileGrid: a grid of equal cells for pickers of samples (colours, frame
// styles, thumbnails). TileGridModel holds what the grid knows without a
// window: items, columns, visible rows, the current item and the scroll row,
// and answers hit tests and keys; the widget paints cells through a drawer
// the owner gives and reports choices as command notifications.
#pragma once

#include "platform/core/cstring.h"
#include "platform/framework/wnd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QRect;

class TileGridModel {
public:
    // Item data is pointer-wide: an index, a colour or an address.
    using ItemData = std::uintptr_t;

    void SetItemCount(int count, int columns, int visibleRows, bool clear);
    // Clamped to 0 .. count - 1; the scroll row follows so the item shows.
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    int GetCount() const { return m_count; }
    int Columns() const { return m_columns; }
    int VisibleRows() const { return m_rows; }
    int TotalRows() const { return (m_count + m_columns - 1) / m_columns; }
    int ScrollRow() const { return m_scroll; }
    // Scrolls to a row, clamped to 0 .. total rows - visible rows.
    void ScrollTo(int row);

    void SetItemData(int index, ItemData value);
    ItemData GetItemData(int index) const;
    void SetItemText(int index, const CString& text);
    CString GetItemText(int index) const;
    // The first item from max(start, 0) whose text equals the given one
    // without regard to case becomes current; -1 (and item 0) when none.
    int SelectString(int start, const CString& text);
    void SortItems(int n);

    // The item under a client point of a client area of that size; -1 when
    // the point holds no item. Never divides by zero; column and row are
    // clamped into the grid.
    int HitTest(int x, int y, int clientWidth, int clientHeight) const;
    // Cell rectangle (x, y, w, h) of an item in a client area; FALSE when
    // the item is not in a visible row.
    bool CellRect(int index, int clientWidth, int clientHeight, int& x, int& y, int& w,
                  int& h) const;
    // Arrow, page, Home and End keys (virtual-key codes); the new current
    // item, or -1 when the key changes nothing.
    int KeyTarget(UINT key) const;

private:
    int m_columns = 1;
    int m_rows = 1;
    int m_current = 0;
    int m_count = 0;
    int m_scroll = 0;
    std::vector<ItemData> m_data;
    std::vector<std::unique_ptr<CString>> m_texts;
};

class CTileGrid : public CWnd {
public:
    CTileGrid();
    ~CTileGrid() override;
    // Paints one cell: painter, cell rectangle, item, selected, focused.
    using CellDrawer = std::function<void(QPainter&, const QRect&, int, bool, bool)>;

    // Creates the grid in place of a placeholder control of a dialog.
    BOOL ReplaceControl(CWnd* dialog, int controlId);
    BOOL Create(QWidget* parent, int controlId);
    void SetCellDrawer(CellDrawer drawer) { m_drawer = std::move(drawer); }
    // Notifications go to this handler instead of the parent window.
    void SetNotifyHandler(std::function<void(UINT code)> handler) { m_notify = std::move(handler); }
    TileGridModel& Model() { return m_model; }
    const TileGridModel& Model() const { return m_model; }
    void SetItemCount(int count, int columns, int visibleRows, bool clear);
    void SetCurSel(int index);
    int GetCurSel() const { return m_model.GetCurSel(); }
    // The selected cell is marked by a frame instead of a fill.
    void SetFrameSelection(bool on) { m_bFrameSelection = on; }
    // The default background of a cell (for drawers).
    void DrawItemBackground(QPainter& p, const QRect& cell, bool selected, bool focused) const;

    // Widget events (from the widget).
    void OnPaint(QPainter& p);
    void OnPress(int x, int y);
    void OnDoubleClick();
    void OnKey(UINT key);
    void OnWheel(int delta);
    void Notify(UINT code);

private:
    TileGridModel m_model;
    CellDrawer m_drawer;
    std::function<void(UINT)> m_notify;
    bool m_bFrameSelection = false;
};
