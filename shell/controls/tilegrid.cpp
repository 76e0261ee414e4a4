/*
 * Keeps a scrolling grid of items and turns mouse, key and wheel input into a current item that
 * the owner is told about. Qt events enter the private widget, which forwards them to the grid;
 * the grid asks the model for the hit or target, stores it there, repaints and then notifies. Cell
 * sizes are worked out from the widget's size at each call, so nothing has to be updated on a
 * resize. The model can be used without a widget.
 */
#include "shell/controls/tilegrid.h"

#include "platform/framework/wndbridge.h"
#include "shell/controls/placeholder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

// --- TileGridModel

void TileGridModel::SetItemCount(int count, int columns, int visibleRows, bool clear) {
    m_count = std::max(0, count);
    m_columns = std::max(1, columns);
    m_rows = std::max(1, visibleRows);
    m_data.resize(size_t(m_count), 0);
    // Item data may be addresses of strings in m_texts, so both are cleared together.
    if (clear) {
        std::fill(m_data.begin(), m_data.end(), 0);
        m_texts.clear();
    }
    // Runs after the new count and columns are stored, since both clamps depend on them. An empty
    // grid keeps 0 as its current item.
    m_current = std::clamp(m_current, 0, std::max(0, m_count - 1));
    ScrollTo(m_scroll);
}

void TileGridModel::ScrollTo(int row) {
    m_scroll = std::clamp(row, 0, std::max(0, TotalRows() - m_rows));
}

void TileGridModel::SetCurSel(int index) {
    m_current = std::clamp(index, 0, std::max(0, m_count - 1));
    // Puts the item in the last visible row, or scrolls to the top when it lies in the first rows.
    // With 4 columns and 3 visible rows, item 17 is in row 4, so the scroll row becomes 2 and rows
    // 2 to 4 show.
    m_scroll = std::max(0, m_current / m_columns - m_rows + 1);
}

void TileGridModel::SetItemData(int index, ItemData value) {
    if (index >= 0 && index < m_count)
        m_data[size_t(index)] = value;
}

TileGridModel::ItemData TileGridModel::GetItemData(int index) const {
    return index >= 0 && index < m_count ? m_data[size_t(index)] : 0;
}

void TileGridModel::SetItemText(int index, const CString& text) {
    if (index < 0 || index >= m_count)
        return;
    // Each string has its own allocation, so its address, kept as the item's data, stays valid
    // while m_texts grows. A replaced text stays in m_texts until a clearing SetItemCount.
    m_texts.push_back(std::make_unique<CString>(text));
    m_data[size_t(index)] = reinterpret_cast<ItemData>(m_texts.back().get());
}

// Compares the data with the addresses of owned strings and never dereferences it, so an item
// holding a number or colour gives an empty text.
CString TileGridModel::GetItemText(int index) const {
    ItemData d = GetItemData(index);
    for (const auto& t : m_texts)
        if (reinterpret_cast<ItemData>(t.get()) == d && d != 0)
            return *t;
    return CString();
}

int TileGridModel::SelectString(int start, const CString& text) {
    for (int i = std::max(start, 0); i < m_count; ++i) {
        CString t = GetItemText(i);
        if (!t.IsEmpty() && t.CompareNoCase(text) == 0) {
            SetCurSel(i);
            return i;
        }
    }
    SetCurSel(0);
    return -1;
}

// Reorders the first n data values only; the current index stays put and may then denote another
// item. Items without text compare as empty and come first, in their old order.
void TileGridModel::SortItems(int n) {
    n = std::min(n, m_count);
    if (n <= 1)
        return;
    std::stable_sort(m_data.begin(), m_data.begin() + n, [this](ItemData a, ItemData b) {
        CString ta, tb;
        for (const auto& t : m_texts) {
            if (reinterpret_cast<ItemData>(t.get()) == a)
                ta = *t;
            if (reinterpret_cast<ItemData>(t.get()) == b)
                tb = *t;
        }
        return ta.CompareNoCase(tb) < 0;
    });
}

int TileGridModel::HitTest(int x, int y, int clientWidth, int clientHeight) const {
    if (x < 0 || y < 0)
        return -1;
    const int cellW = std::max(1, (clientWidth + 1) / m_columns);
    const int cellH = std::max(1, (clientHeight + 1) / m_rows);
    // Pixels left over by the division belong to the last column: at width 102 with 4 columns a
    // cell is 25 wide, and x = 101 gives 4, clamped to 3. Rows work alike.
    const int column = std::min(x / cellW, m_columns - 1);
    const int row = std::min(y / cellH, m_rows - 1) + m_scroll;
    const long long index = (long long)row * m_columns + column;
    return index < m_count ? int(index) : -1;
}

bool TileGridModel::CellRect(int index, int clientWidth, int clientHeight, int& x, int& y, int& w,
                             int& h) const {
    if (index < 0 || index >= m_count)
        return false;
    int row = index / m_columns - m_scroll;
    if (row < 0 || row >= m_rows)
        return false;
    w = clientWidth / m_columns;
    h = clientHeight / m_rows;
    x = (index % m_columns) * w;
    y = row * h;
    return true;
}

int TileGridModel::KeyTarget(UINT key) const {
    if (m_count <= 0)
        return -1;
    int t = m_current;
    switch (key) {
    case VK_PRIOR:
        t -= m_rows * m_columns;
        break;
    case VK_NEXT:
        t += m_rows * m_columns;
        break;
    case VK_HOME:
        t = 0;
        break;
    case VK_END:
        t = m_count - 1;
        break;
    case VK_LEFT:
        t -= 1;
        break;
    case VK_RIGHT:
        t += 1;
        break;
    case VK_UP:
        t -= m_columns;
        break;
    case VK_DOWN:
        t += m_columns;
        break;
    default:
        return -1;
    }
    // A move past either end keeps its column. With 10 items in 4 columns and 3 visible rows, Page
    // Down from 5 gives 17, which becomes 8 + 1 = 9. Down from 7 gives 11, then 8 + 3 = 11, still
    // too far, so one row back is 7: no change, and the result is -1.
    const int column = m_current % m_columns;
    if (t < 0) {
        t = column; // the same column in the first row
        if (t >= m_count)
            t = m_count - 1;
    } else if (t >= m_count) {
        // The last existing item in the same column.
        int lastRowStart = ((m_count - 1) / m_columns) * m_columns;
        t = lastRowStart + column;
        if (t >= m_count)
            t -= m_columns;
        if (t < 0)
            t = m_count - 1;
    }
    return t == m_current ? -1 : t;
}

// --- CTileGrid widget

namespace {
class TileGridWidget : public zvfw::Bridge<QWidget> {
public:
    TileGridWidget(CTileGrid* owner, QWidget* parent) : Bridge(owner, parent), m_grid(owner) {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not erase the background for this widget, so OnPaint has to fill the whole area.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Called by the grid's destructor; a widget that outlives its grid then ignores events instead
    // of using a dead pointer.
    void Forget() { m_grid = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_grid)
            m_grid->OnPaint(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        setFocus();
        if (m_grid)
            m_grid->OnPress(int(e->position().x()), int(e->position().y()));
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (m_grid)
            m_grid->OnDoubleClick();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Only the navigation keys (Page Up/Down, End, Home and the arrows) move here.
        const UINT vk = zvfw::VirtualKey(e->key());
        // The eight navigation codes are consecutive, so a range test is enough. Other keys go to
        // the base class, which lets the parent have them.
        if (vk < VK_PRIOR || vk > VK_DOWN) {
            QWidget::keyPressEvent(e);
            return;
        }
        if (m_grid)
            m_grid->OnKey(vk);
    }
    void wheelEvent(QWheelEvent* e) override {
        if (m_grid)
            m_grid->OnWheel(e->angleDelta().y());
    }
    // The selected cell is drawn differently with focus, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    CTileGrid* m_grid;
};
} // namespace

CTileGrid::CTileGrid() = default;
CTileGrid::~CTileGrid() {
    if (auto* w = dynamic_cast<TileGridWidget*>(m_pWidget))
        w->Forget();
}

BOOL CTileGrid::Create(QWidget* parent, int controlId) {
    auto* w = new TileGridWidget(this, parent);
    AttachOwnedWidget(w);
    SetDlgCtrlID(controlId);
    w->setProperty("ctrlId", controlId);
    return TRUE;
}

BOOL CTileGrid::ReplaceControl(CWnd* dialog, int controlId) {
    return ReplacePlaceholder(dialog, controlId, [&](QWidget* parent) {
        Create(parent, controlId);
        return m_pWidget;
    });
}

void CTileGrid::SetItemCount(int count, int columns, int visibleRows, bool clear) {
    m_model.SetItemCount(count, columns, visibleRows, clear);
    if (m_pWidget)
        m_pWidget->update();
}

void CTileGrid::SetCurSel(int index) {
    m_model.SetCurSel(index);
    if (m_pWidget)
        m_pWidget->update();
}

void CTileGrid::DrawItemBackground(QPainter& p, const QRect& cell, bool selected,
                                   bool focused) const {
    const QPalette& pal = QApplication::palette();
    QColor back = focused    ? pal.color(QPalette::Highlight)
                  : selected ? pal.color(QPalette::Inactive, QPalette::Highlight)
                             : pal.color(QPalette::Base);
    // Fill mode paints every cell; frame mode below draws only around the selected one and leaves
    // the rest to what is already painted.
    if (!m_bFrameSelection) {
        p.fillRect(cell, back);
        if (focused) {
            p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        return;
    }
    if (selected) {
        int width = focused ? 3 : 2;
        p.setPen(QPen(pal.color(QPalette::Highlight), width));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so the rectangle shrinks to keep the frame inside the
        // cell. At width 3 it moves in by 1 at the left and top and by 2 at the right and bottom.
        p.drawRect(cell.adjusted(width / 2, width / 2, -(width + 1) / 2, -(width + 1) / 2));
    }
}

void CTileGrid::OnPaint(QPainter& p) {
    QWidget* w = m_pWidget;
    if (!w)
        return;
    p.fillRect(w->rect(), QApplication::palette().color(QPalette::Button));
    const bool focus = w->hasFocus();
    // Starts at the first visible item; the first one below the visible rows has no rectangle and
    // ends the loop.
    for (int i = m_model.ScrollRow() * m_model.Columns(); i < m_model.GetCount(); ++i) {
        int x, y, cw, ch;
        if (!m_model.CellRect(i, w->width(), w->height(), x, y, cw, ch))
            break;
        QRect cell(x, y, cw, ch);
        bool selected = i == m_model.GetCurSel();
        if (m_drawer)
            m_drawer(p, cell, i, selected, selected && focus);
        else
            DrawItemBackground(p, cell, selected, selected && focus);
    }
}

// Code 1 reports a press or a key move, 2 a double click. Without a handler the parent gets
// WM_COMMAND with the id in the low word and the code in the high word.
void CTileGrid::Notify(UINT code) {
    if (m_notify) {
        m_notify(code);
        return;
    }
    CWnd* parent = GetParent();
    if (parent)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), WORD(code)), LPARAM(this));
}

void CTileGrid::OnPress(int x, int y) {
    int hit = m_model.HitTest(x, y, m_pWidget->width(), m_pWidget->height());
    if (hit >= 0 && hit != m_model.GetCurSel()) {
        m_model.SetCurSel(hit);
        m_pWidget->update();
    }
    // Sent even when the press hit the current item or no item, so the receiver can't take it as a
    // change.
    Notify(1);
}

void CTileGrid::OnDoubleClick() {
    Notify(2);
}

// Unlike a press, a key that leaves the current item unchanged sends no notification.
void CTileGrid::OnKey(UINT key) {
    int t = m_model.KeyTarget(key);
    if (t < 0)
        return;
    m_model.SetCurSel(t);
    m_pWidget->update();
    Notify(1);
}

// Moves one row per event whatever the size of delta; the current item stays, even out of view,
// and nobody is notified.
void CTileGrid::OnWheel(int delta) {
    m_model.ScrollTo(m_model.ScrollRow() + (delta >= 60 ? -1 : 1));
    m_pWidget->update();
}
