/*
 * Runs a check list on a Qt list widget, with the model as the authority: a change goes to m_model
 * first, and Sync then rebuilds the items from it. An event filter takes the left button's events
 * away from Qt and turns them into OnPress, OnMove and OnRelease, while the space bar becomes
 * OnSpace. The plain list toggles a row on the press; the dragging list waits for the release,
 * because only then is a click told from a drag.
 */
#include "shell/controls/checklist.h"

#include "platform/framework/textconv.h"
#include "platform/framework/wndbridge.h"
#include "shell/controls/placeholder.h"

#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

namespace {
class CheckListWidget : public zvfw::Bridge<QListWidget> {
public:
    CheckListWidget(CCheckListCtrl* owner, QWidget* parent) : Bridge(owner, parent), m_ctrl(owner) {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Mouse events of an item view arrive at its viewport, so the filter sits there and not on
        // the list itself.
        viewport()->installEventFilter(&m_filter);
        m_filter.widget = this;
    }
    // Called by the control's destructor, since the widget may outlive it. With a null pointer the
    // events fall back to the plain QListWidget behaviour.
    void Forget() { m_ctrl = nullptr; }
    CCheckListCtrl* Ctrl() const { return m_ctrl; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space && m_ctrl) {
            m_ctrl->OnSpace();
            return;
        }
        QListWidget::keyPressEvent(e);
    }

private:
    // Returning true keeps an event from QListWidget; false lets it through.
    struct Filter : QObject {
        CheckListWidget* widget = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            CCheckListCtrl* c = widget ? widget->Ctrl() : nullptr;
            if (!c)
                return false;
            auto row = [this](QMouseEvent* me) {
                QListWidgetItem* it = widget->itemAt(me->position().toPoint());
                return it ? widget->row(it) : -1;
            };
            switch (e->type()) {
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (me->button() == Qt::RightButton) {
                    // Once the mouse has moved to another row, -1 and false cancel the drag and
                    // the order stays as it was.
                    c->OnRelease(-1, false); // a right press ends a drag
                    return false;
                }
                if (me->button() != Qt::LeftButton)
                    return false;
                int r = row(me);
                // The press is kept from Qt, so the current row has to be set here; -1, for a
                // press below the rows, leaves none current.
                widget->setCurrentRow(r);
                c->OnPress(r);
                return true;
            }
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(e);
                // A move event reports no single button, so the held buttons are tested instead.
                if (me->buttons() & Qt::LeftButton) {
                    c->OnMove(row(me));
                    return true;
                }
                return false;
            }
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(e);
                if (me->button() != Qt::LeftButton)
                    return false;
                // Qt keeps sending events to the viewport while the button is held, so the release
                // may lie outside it; the second argument tells this apart from empty space below
                // the rows.
                c->OnRelease(row(me),
                             widget->viewport()->rect().contains(me->position().toPoint()));
                return true;
            }
            default:
                return false;
            }
        }
    } m_filter;
    CCheckListCtrl* m_ctrl;
};
} // namespace

CCheckListCtrl::CCheckListCtrl() = default;

CCheckListCtrl::~CCheckListCtrl() {
    if (auto* w = dynamic_cast<CheckListWidget*>(m_pWidget))
        w->Forget();
}

QListWidget* CCheckListCtrl::List() const {
    return qobject_cast<QListWidget*>(m_pWidget);
}

BOOL CCheckListCtrl::Create(QWidget* parent, int controlId) {
    auto* w = new CheckListWidget(this, parent);
    AttachOwnedWidget(w);
    SetDlgCtrlID(controlId);
    w->setProperty("ctrlId", controlId);
    w->setIconSize(QSize(16, 16));
    return TRUE;
}

BOOL CCheckListCtrl::ReplaceControl(CWnd* dialog, int controlId) {
    return ReplacePlaceholder(dialog, controlId, [&](QWidget* parent) {
        Create(parent, controlId);
        return m_pWidget;
    });
}

void CCheckListCtrl::Sync() {
    QListWidget* l = List();
    if (!l)
        return;
    // Deletes all items, so an item pointer must not be kept across a call of Sync. The widget's
    // current row is lost as well.
    l->clear();
    for (const PaletteRow& r : m_model.Rows()) {
        auto* it = new QListWidgetItem(zvfw::ToQString(r.caption));
        // Qt's own item dragging is switched off because CDragListCtrl does the reordering.
        it->setFlags((it->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDragEnabled);
        it->setCheckState(r.data > 0 ? Qt::Checked : Qt::Unchecked);
        if (m_icons)
            it->setIcon(m_icons(r.image));
        l->addItem(it);
    }
    // A second pass, since an item can be selected only once it belongs to a list.
    for (size_t i = 0; i < m_model.Rows().size(); ++i)
        if (m_model.Rows()[i].selected)
            l->item(int(i))->setSelected(true);
}

int CCheckListCtrl::InsertItem(int index, const CString& caption, int image) {
    m_model.InsertItem(index, caption, image);
    Sync();
    return index;
}

void CCheckListCtrl::SetChecks(const PaletteArrays& palette) {
    m_model.SetChecks(palette);
    Sync();
}

void CCheckListCtrl::GetChecks(PaletteArrays& palette) const {
    m_model.GetChecks(palette);
}

BOOL CCheckListCtrl::GetCheck(int row) const {
    return row >= 0 && row < int(m_model.Rows().size()) && m_model.Checked(row);
}

void CCheckListCtrl::OnPress(int row) {
    // A click on a row toggles its check.
    m_model.Click(row);
    // Leaves the pressed row as the only selected one; -1 matches no row and clears the selection.
    for (size_t i = 0; i < m_model.Rows().size(); ++i)
        m_model.Rows()[i].selected = int(i) == row;
    Sync();
}

void CCheckListCtrl::OnSpace() {
    QListWidget* l = List();
    // A selection made with the keyboard exists only in the widget, so it is copied to the model
    // before Space acts on it. The current row counts as selected even if it is not.
    for (size_t i = 0; i < m_model.Rows().size(); ++i)
        m_model.Rows()[i].selected =
            l && l->item(int(i)) && (l->item(int(i))->isSelected() || l->currentRow() == int(i));
    m_model.Space();
    Sync();
}

void CDragListCtrl::Fill(const PaletteArrays& palette, const std::vector<CString>& names) {
    m_model.Fill(palette, names);
    Sync();
}

void CDragListCtrl::MoveItem(int source, int target) {
    m_model.MoveItem(source, target);
    Sync();
}

// Only notes where the press happened; no check changes until the release.
void CDragListCtrl::OnPress(int row) {
    m_source = m_target = row;
    m_moved = false;
    m_dragging = row >= 0;
}

void CDragListCtrl::OnMove(int row) {
    if (!m_dragging)
        return;
    // m_moved stays set once another row was reached, so going from row 2 to row 4 and back is
    // still a drag and toggles nothing.
    if (row >= 0 && row != m_target) {
        m_target = row;
        m_moved = true;
    }
}

void CDragListCtrl::OnRelease(int row, bool inside) {
    if (!m_dragging)
        return;
    m_dragging = false;
    if (!m_moved) {
        // The base version is named explicitly, because the override would start a new drag
        // instead of toggling the row.
        CCheckListCtrl::OnPress(m_source); // a plain click
        return;
    }
    // A release on empty space inside the list uses the last row passed over: press on row 1, move
    // to row 3, release below the rows, and the model gets Drop(1, 3). A release outside drops
    // nothing.
    if (inside && row >= 0)
        m_target = row;
    if (inside)
        m_model.Drop(m_source, m_target);
    Sync();
}
