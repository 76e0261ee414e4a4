/*
 * Gives code written against the CTreeCtrl and CImageList interface a working tree on top of
 * QTreeWidget, with items passed around as plain QTreeWidgetItem pointers. Input reaches
 * TreeWidget, which turns clicks, drags, keys, focus and current-item changes into notification
 * structures; CTreeCtrl::Notify stamps them and sends them to the owner as WM_NOTIFY. Image
 * numbers and user data live in item data roles, and icons are rendered from the attached image
 * list. Label editing is a small state machine around m_pEdit, m_editItem and m_endingEdit:
 * EditLabel opens it and FinishLabelEdit closes it, whether by key, focus loss or call.
 */
#include "platform/framework/treectrl.h"

#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/framework/wndbridge.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QValidator>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kDataRole = Qt::UserRole + 3;

// COLORREF keeps red in the lowest byte, the reverse of QRgb, so the bytes are picked apart one by
// one: 0x000000FF gives red 255, green 0, blue 0.
QColor ToQColor(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Refuses a text longer than the limit in code-page bytes.
class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString& input, int&) const override {
        // Bytes are counted, not characters, because a double-byte character takes two. With a
        // limit of 5, two kanji and one Latin letter fit, while a third kanji would make 6 and the
        // edit is refused. A limit of 0 or less means no limit.
        if (m_limit > 0 && QStringToCp932(input).GetLength() > m_limit)
            return Invalid;
        return Acceptable;
    }

private:
    int m_limit;
};

class TreeWidget : public zvfw::Bridge<QTreeWidget> {
public:
    explicit TreeWidget(CTreeCtrl* owner) : Bridge(owner, nullptr), m_tree(owner) {
        setColumnCount(1);
        header()->hide();
        setRootIsDecorated(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setIconSize(QSize(16, 16));
        // This also fires when code changes the current item, as SelectItem does, so the owner
        // gets TVN_SELCHANGED for its own calls too. Either item may be null, for instance when
        // nothing was current before.
        connect(this, &QTreeWidget::currentItemChanged,
                [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                    if (m_owner)
                        m_tree->NotifySelChanged(before, now);
                });
    }

protected:
    // Mouse events of a scroll area arrive at its viewport, so they are caught here. Positions are
    // in viewport coordinates, the same ones that itemAt and CTreeCtrl::HitTest use.
    bool viewportEvent(QEvent* e) override {
        if (m_owner) {
            switch (e->type()) {
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(e);
                m_press = me->position().toPoint();
                m_dragSent = false;
                if (me->button() == Qt::RightButton) {
                    NMHDR h;
                    h.code = NM_RCLICK;
                    m_tree->Notify(h);
                    // Swallowing the press keeps the base class from selecting the item under the
                    // pointer; the owner decides what a right click does.
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (me->button() == Qt::LeftButton) {
                    NMHDR h;
                    h.code = NM_CLICK;
                    m_tree->Notify(h);
                }
                break;
            }
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(e);
                // A drag starts once the pointer has moved far enough, counted as horizontal plus
                // vertical distance: with a start distance of 10, 6 right and 4 down is enough.
                // m_dragSent allows one attempt per press, so a drag begun on empty space is not
                // retried when the pointer later crosses an item.
                if ((me->buttons() & Qt::LeftButton) && !m_dragSent &&
                    (me->position().toPoint() - m_press).manhattanLength() >=
                        QApplication::startDragDistance()) {
                    m_dragSent = true;
                    // The dragged item is the one under the original press, not the one the
                    // pointer has reached by now.
                    if (QTreeWidgetItem* item = itemAt(m_press)) {
                        NMTREEVIEW nm;
                        nm.hdr.code = TVN_BEGINDRAG;
                        nm.itemNew = item;
                        nm.ptDrag = CPoint(m_press.x(), m_press.y());
                        m_tree->Notify(nm.hdr);
                        return true;
                    }
                }
                break;
            }
            default:
                break;
            }
        }
        return QTreeWidget::viewportEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (m_owner) {
            NMTVKEYDOWN nm;
            nm.hdr.code = TVN_KEYDOWN;
            switch (e->key()) {
            case Qt::Key_F2:
                nm.wVKey = VK_F2;
                break;
            case Qt::Key_Delete:
                nm.wVKey = VK_DELETE;
                break;
            default:
                nm.wVKey = WORD(e->key() & 0xFFFF);
                break;
            }
            // A nonzero answer from the owner means the key is used up, so the tree does not also
            // navigate or search with it.
            if (m_tree->Notify(nm.hdr))
                return;
        }
        QTreeWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QTreeWidget::focusInEvent(e);
        if (m_owner) {
            NMHDR h;
            h.code = NM_SETFOCUS;
            m_tree->Notify(h);
        }
    }

private:
    CTreeCtrl* m_tree;
    QPoint m_press;
    bool m_dragSent = false;
};

// The label edit box: Enter takes the text, Esc cancels, losing the focus takes it.
class LabelEdit : public QLineEdit {
public:
    LabelEdit(QWidget* parent, std::function<void(bool)> done)
        : QLineEdit(parent), m_done(std::move(done)) {}
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            // The callback hides this box and schedules its deletion, so return at once rather
            // than pass the key to the base class.
            m_done(true);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            m_done(false);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // A popup such as the box's own context menu takes the focus only for a while, so it must
        // not end the edit.
        if (e->reason() != Qt::PopupFocusReason)
            m_done(false);
    }

private:
    std::function<void(bool)> m_done;
};

} // namespace

// ---- CImageList ----

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask) {
    CResourceLibrary* lib = AfxGetResourceHandle();
    if (!lib)
        return FALSE;
    return Create(lib->LoadBitmap(bitmapId), cx, mask);
}

// Replaces the list with cells cut from a horizontal strip, each cx wide and as tall as the strip.
// Old images are dropped before the checks, so a null strip or a bad width leaves the list empty.
BOOL CImageList::Create(const QImage& strip, int cx, COLORREF mask) {
    m_images.clear();
    if (strip.isNull() || cx <= 0)
        return FALSE;
    m_cx = cx;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides so that only the colour decides; matching pixels become
    // fully transparent.
    const QRgb key = ToQColor(mask).rgb() & 0xFFFFFF;
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    // Only whole cells are taken: a strip 70 wide with cx 16 gives four images, at 0, 16, 32 and
    // 48, and the last 6 columns are ignored.
    for (int x = 0; x + cx <= argb.width(); x += cx)
        m_images.push_back(argb.copy(x, 0, cx, argb.height()));
    return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF colour) {
    COLORREF old = m_background;
    m_background = colour;
    return old;
}

// Paints the image over the current background colour into an opaque pixmap. Icons already handed
// out keep the old colour after SetBkColor, until RefreshImages or SetItemImage renders them
// again. An index out of range gives a null pixmap, so the item shows no icon.
QPixmap CImageList::GetPixmap(int index) const {
    if (index < 0 || index >= int(m_images.size()))
        return QPixmap();
    QImage out(m_images[size_t(index)].size(), QImage::Format_RGB32);
    out.fill(ToQColor(m_background));
    QPainter p(&out);
    p.drawImage(0, 0, m_images[size_t(index)]);
    p.end();
    return QPixmap::fromImage(out);
}

// ---- CTreeCtrl ----

CTreeCtrl::CTreeCtrl() = default;

CTreeCtrl::~CTreeCtrl() {
    delete m_pEdit;
}

BOOL CTreeCtrl::Create(DWORD, const RECT& rect, CWnd* parent, UINT id) {
    auto* w = new TreeWidget(this);
    if (parent && parent->GetWidget())
        w->setParent(parent->GetWidget());
    AttachOwnedWidget(w);
    // Notifications go to the window that made the control, whatever
    // widgets lie between them.
    SetOwner(parent);
    SetDlgCtrlID(int(id));
    w->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    w->show();
    return TRUE;
}

QTreeWidget* CTreeCtrl::GetTreeWidget() const {
    return qobject_cast<QTreeWidget*>(m_pWidget);
}

// The list is kept by pointer, not copied, so it must stay alive while items are inserted or their
// images change.
void CTreeCtrl::SetImageList(CImageList* images) {
    m_pImages = images;
    RefreshImages();
}

void CTreeCtrl::ApplyImage(HTREEITEM item) const {
    if (!item)
        return;
    int image = item->data(0, kImageRole).toInt();
    if (m_pImages)
        item->setIcon(0, m_pImages->GetPixmap(image));
}

void CTreeCtrl::RefreshImages() {
    QTreeWidget* t = GetTreeWidget();
    if (!t)
        return;
    // Recursion covers children of collapsed items too, since they keep icons of their own.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        ApplyImage(i);
        for (int k = 0; k < i->childCount(); ++k)
            walk(i->child(k));
    };
    for (int k = 0; k < t->topLevelItemCount(); ++k)
        walk(t->topLevelItem(k));
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    QTreeWidget* t = GetTreeWidget();
    if (!t)
        return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(CString(text ? text : "")));
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyImage(item);
    // Both TVI_ROOT and null mean top level. TVI_ROOT is a marker rather than an item, so it must
    // be sorted out before parent is dereferenced.
    const bool top = parent == TVI_ROOT || parent == nullptr;
    const int count = top ? t->topLevelItemCount() : parent->childCount();
    auto childAt = [&](int i) { return top ? t->topLevelItem(i) : parent->child(i); };
    // Appending is the default: it serves TVI_LAST, a null after, and an item that is not among
    // this parent's children.
    int index = count;
    if (after == TVI_FIRST) {
        index = 0;
    } else if (after == TVI_SORT) {
        // Ascending by label, letter case ignored; equal labels keep their order.
        const CString label(text ? text : "");
        index = 0;
        // Stops at the first label greater than the new one, which assumes the siblings are
        // already in order. Inserting "B" into a, b, b, c passes the first three and lands at
        // index 3.
        while (index < count &&
               DbcsCompareNoCase(FromQString(childAt(index)->text(0)).c_str(), label.c_str()) <= 0)
            ++index;
    } else if (after != TVI_LAST && after) {
        for (int i = 0; i < count; ++i)
            if (childAt(i) == after) {
                index = i + 1;
                break;
            }
    }
    if (top)
        t->insertTopLevelItem(index, item);
    else
        parent->insertChild(index, item);
    return item;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (!item || !GetTreeWidget())
        return FALSE;
    // The edit must end while the item still exists, because FinishLabelEdit sends its pointer to
    // the owner in TVN_ENDLABELEDIT.
    if (m_editItem == item)
        EndEditLabelNow(TRUE);
    delete item; // the widget moves the current item and tells its owner
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    QTreeWidget* t = GetTreeWidget();
    if (!t)
        return FALSE;
    EndEditLabelNow(TRUE);
    t->clear();
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    return item ? FromQString(item->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
    if (!item)
        return FALSE;
    item->setText(0, ToQString(CString(text ? text : "")));
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    if (!item)
        return FALSE;
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    if (!item)
        return FALSE;
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ApplyImage(item);
    return TRUE;
}

// An item whose data was never set reads as 0. The value is a bare number to the tree: if it holds
// a pointer, deleting the item does not free the target.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    return item ? DWORD_PTR(item->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    if (!item)
        return FALSE;
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    QTreeWidget* t = GetTreeWidget();
    return t && t->topLevelItemCount() ? t->topLevelItem(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    return item ? item->parent() : nullptr;
}

// Null or TVI_ROOT gives the first top-level item, so a walk over any level can start here and go
// on with GetNextSiblingItem until null.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    if (!item || item == TVI_ROOT)
        return GetRootItem();
    return item->childCount() ? item->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    QTreeWidget* t = GetTreeWidget();
    if (!item || !t)
        return nullptr;
    // Qt reports no parent for top-level items, so their siblings have to be looked up through the
    // widget instead.
    if (QTreeWidgetItem* p = item->parent()) {
        int i = p->indexOfChild(item);
        return i + 1 < p->childCount() ? p->child(i + 1) : nullptr;
    }
    int i = t->indexOfTopLevelItem(item);
    return i >= 0 && i + 1 < t->topLevelItemCount() ? t->topLevelItem(i + 1) : nullptr;
}

UINT CTreeCtrl::GetCount() const {
    QTreeWidget* t = GetTreeWidget();
    if (!t)
        return 0;
    UINT n = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        ++n;
        for (int k = 0; k < i->childCount(); ++k)
            walk(i->child(k));
    };
    for (int k = 0; k < t->topLevelItemCount(); ++k)
        walk(t->topLevelItem(k));
    return n;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    return item && item->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    QTreeWidget* t = GetTreeWidget();
    return t ? t->currentItem() : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    QTreeWidget* t = GetTreeWidget();
    if (!t)
        return FALSE;
    t->setCurrentItem(item);
    if (item)
        item->setSelected(true);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    if (!item)
        return FALSE;
    item->setExpanded(code == TVE_EXPAND);
    return TRUE;
}

// Sorts the direct children only; deeper levels keep their order. The children are detached,
// sorted stably so equal labels stay as they were, and put back.
BOOL CTreeCtrl::SortChildren(HTREEITEM item) {
    if (!item)
        return FALSE;
    QList<QTreeWidgetItem*> children = item->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return DbcsCompareNoCase(FromQString(a->text(0)).c_str(), FromQString(b->text(0)).c_str()) <
               0;
    });
    item->addChildren(children);
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    QTreeWidget* t = GetTreeWidget();
    if (!t || !item)
        return FALSE;
    t->scrollToItem(item);
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
    QTreeWidget* t = GetTreeWidget();
    HTREEITEM item = t ? t->itemAt(QPoint(point.x, point.y)) : nullptr;
    if (flags)
        *flags = item ? TVHT_ONITEM : TVHT_NOWHERE;
    return item;
}

// QRect's right and bottom name the last pixel inside, while RECT's lie one past it, hence the
// added 1: left 20 and width 100 give right() 119 and a RECT right of 120. An item without a
// visible rectangle, such as one under a collapsed parent, yields FALSE.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL) const {
    QTreeWidget* t = GetTreeWidget();
    if (!t || !item || !rect)
        return FALSE;
    QRect r = t->visualItemRect(item);
    if (r.isEmpty())
        return FALSE;
    *rect = CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return TRUE;
}

void CTreeCtrl::SetLabelLimit(int bytes) {
    m_labelLimit = bytes;
    if (m_pEdit)
        if (auto* e = qobject_cast<QLineEdit*>(m_pEdit->GetWidget()))
            e->setValidator(new ByteLimitValidator(bytes, e));
}

// Opens the label box over the item, or returns null if the owner refuses. An edit already running
// is finished first and its text offered to the owner, so at most one box is tracked at a time.
CEdit* CTreeCtrl::EditLabel(HTREEITEM item) {
    QTreeWidget* t = GetTreeWidget();
    if (!t || !item)
        return nullptr;
    EndEditLabelNow(FALSE);
    NMTVDISPINFO nm;
    nm.hdr.code = TVN_BEGINLABELEDIT;
    nm.item = item;
    nm.hasText = true;
    nm.text = GetItemText(item);
    m_editItem = item;
    auto* edit = new LabelEdit(t->viewport(), [this](bool cancel) { FinishLabelEdit(cancel); });
    edit->setText(item->text(0));
    // The CEdit is in place before TVN_BEGINLABELEDIT goes out, so the owner's handler can already
    // reach it through GetEditControl.
    m_pEdit = new CEdit;
    m_pEdit->SubclassWidget(edit);
    if (Notify(nm.hdr)) {
        // Refused.
        m_editItem = nullptr;
        m_pEdit->UnsubclassWindow();
        delete m_pEdit;
        m_pEdit = nullptr;
        delete edit;
        return nullptr;
    }
    if (m_labelLimit > 0)
        edit->setValidator(new ByteLimitValidator(m_labelLimit, edit));
    // Scrolling comes first because the item's rectangle depends on the scroll position. The box
    // is at least 160 wide, so a short label still leaves room to type.
    t->scrollToItem(item);
    QRect r = t->visualItemRect(item);
    edit->setGeometry(r.left() + 18, r.top(), std::max(r.width(), 160), r.height() + 2);
    edit->show();
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    return m_pEdit;
}

CEdit* CTreeCtrl::GetEditControl() const {
    return m_pEdit;
}

BOOL CTreeCtrl::EndEditLabelNow(BOOL cancel) {
    if (!m_pEdit)
        return FALSE;
    FinishLabelEdit(cancel != FALSE);
    return TRUE;
}

// Closes the box and reports the result. The text is read before the CEdit goes, and the members
// are cleared before the owner is told, so GetEditControl gives null in its handler.
void CTreeCtrl::FinishLabelEdit(bool cancel) {
    if (m_endingEdit || !m_pEdit)
        return;
    // Hiding the box can take its focus away, which calls back here through LabelEdit; the flag
    // keeps the edit from being reported twice.
    m_endingEdit = true;
    QWidget* w = m_pEdit->UnsubclassWindow();
    auto* line = qobject_cast<QLineEdit*>(w);
    CString text = line ? FromQString(line->text()) : CString();
    delete m_pEdit;
    m_pEdit = nullptr;
    HTREEITEM item = m_editItem;
    m_editItem = nullptr;
    if (w) {
        w->hide();
        // Deletion is deferred because this call may come from the box's own key or focus handler,
        // which still has to return.
        w->deleteLater();
    }
    NMTVDISPINFO nm;
    nm.hdr.code = TVN_ENDLABELEDIT;
    nm.item = item;
    nm.hasText = !cancel;
    nm.text = text;
    // The tree changes the label only when the owner answers nonzero; after a cancel, hasText is
    // false and the old label stays.
    if (Notify(nm.hdr) && !cancel && item)
        SetItemText(item, text);
    m_endingEdit = false;
    if (QTreeWidget* t = GetTreeWidget())
        t->setFocus(Qt::OtherFocusReason);
}

void CTreeCtrl::NotifySelChanged(HTREEITEM oldItem, HTREEITEM newItem) {
    NMTREEVIEW nm;
    nm.hdr.code = TVN_SELCHANGED;
    nm.itemOld = oldItem;
    nm.itemNew = newItem;
    Notify(nm.hdr);
}

// Sends synchronously, so headers on the caller's stack are enough, but a handler must not keep
// the pointer. Without an owner the result is 0, which lets an edit begin, passes keys on to the
// tree and leaves an edited label unchanged.
LRESULT CTreeCtrl::Notify(NMHDR& header) {
    header.hwndFrom = this;
    header.idFrom = UINT_PTR(GetDlgCtrlID());
    CWnd* parent = GetOwner();
    if (!parent)
        return 0;
    return parent->SendMessage(WM_NOTIFY, WPARAM(header.idFrom), LPARAM(&header));
}

bool CTreeCtrl::PreQtEvent(QWidget* widget, QEvent* event) {
    // Keys belong to the tree itself, which reports them as TVN_KEYDOWN.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return false;
    return CWnd::PreQtEvent(widget, event);
}
