/*
 * Places a frameless line edit over a grid cell and reports to the grid through a callback.
 * CreateOver builds the widget and installs a filter that passes its key presses to PreQtEvent.
 * There a key becomes a message with the cell's row and column, moves the caret or selection, is
 * swallowed, or goes on to the base class. Changes to the text take another path, the textEdited
 * signal. The destructor detaches the widget and disposes of it.
 */
#include "database/window/dbcelledit.h"

#include "database/window/dbwindefs.h"
#include "platform/framework/textconv.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The keys reach the editor before the line edit handles them.
class KeyFilter : public QObject {
public:
    KeyFilter(CDBCellEdit* owner, QObject* parent) : QObject(parent), m_owner(owner) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        return widget && event->type() == QEvent::KeyPress && m_owner->PreQtEvent(widget, event);
    }

private:
    CDBCellEdit* m_owner;
};

} // namespace

CDBCellEdit::CDBCellEdit(long row, int column, const CString& initialText, Sink sink)
    : m_row(row), m_column(column), m_initialText(initialText), m_sink(std::move(sink)) {}

CDBCellEdit::~CDBCellEdit() {
    // The widget is hidden now but deleted later, so an editor destroyed from within one of the
    // widget's own events does not free it in mid-event. The filter must come off first because it
    // holds a plain pointer to this editor.
    if (QWidget* w = UnsubclassWindow()) {
        // No key reaches this editor once it has gone.
        for (QObject* child : w->children())
            if (dynamic_cast<KeyFilter*>(child))
                w->removeEventFilter(child);
        w->hide();
        w->deleteLater();
    }
}

BOOL CDBCellEdit::CreateOver(QWidget* parent, const CRect& rect, BOOL readOnly, int limit) {
    if (!parent)
        return FALSE;
    auto* line = new QLineEdit(parent);
    line->setObjectName("DBCellEdit");
    line->setFrame(false);
    line->setText(zvfw::ToQString(m_initialText));
    line->setGeometry(int(rect.left), int(rect.top), int(rect.Width()), int(rect.Height()));
    // A limit of 0 or less keeps the line edit's own maximum.
    if (limit > 0)
        line->setMaxLength(limit);
    line->setReadOnly(readOnly);
    SubclassWidget(line);
    line->installEventFilter(new KeyFilter(this, line));
    // Qt emits textEdited for the user's edits but not for setText, so filling the line from code
    // is not reported as a change.
    QObject::connect(line, &QLineEdit::textEdited, line, [this](const QString&) {
        if (m_row != -1 && m_bModifiable && m_sink)
            m_sink(WM_DBCELL_MODIFIED, m_row, m_column);
    });
    line->show();
    // With the whole text selected at the start, the first arrow key leaves the cell.
    line->selectAll();
    line->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

BOOL CDBCellEdit::IsAllSelected() const {
    auto* line = qobject_cast<QLineEdit*>(m_pWidget);
    // An empty text counts as selected, so the arrows can leave an empty cell too.
    return line && (line->text().isEmpty() || line->selectedText() == line->text());
}

void CDBCellEdit::SelectAll() {
    if (auto* line = qobject_cast<QLineEdit*>(m_pWidget))
        line->selectAll();
}

void CDBCellEdit::SelectBytes(int offset, int length) {
    auto* line = qobject_cast<QLineEdit*>(m_pWidget);
    if (!line || offset < 0 || length < 0)
        return;
    const CString text = GetWindowText();
    // A range past the end is cut to the text: with 5 bytes, offset 2 and length 10 give 2 to 5,
    // and offset 9 gives an empty selection at 5.
    const int end = std::min(offset + length, text.GetLength());
    offset = std::min(offset, end);
    // Character positions of the widget's text from byte offsets.
    const int first = int(zvfw::ToQString(text.Left(offset)).size());
    // Each position is the length of the converted text before it. For a two-byte character
    // followed by "ab", offset 2 and length 1 give 1 and 2, which selects "a".
    const int last = int(zvfw::ToQString(text.Left(end)).size());
    // The caret ends the selection, so the widget scrolls the end into view.
    line->setSelection(first, last - first);
}

bool CDBCellEdit::PreQtEvent(QWidget* widget, QEvent* event) {
    // The default options 0x244 contain DBCELL_GRID (0x4). SetOptions replaces the whole value, so
    // a caller must include that bit to keep the grid keys.
    if (event->type() != QEvent::KeyPress || !(m_options & DBCELL_GRID) || !m_sink)
        return CEdit::PreQtEvent(widget, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* line = qobject_cast<QLineEdit*>(m_pWidget);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    const bool all = IsAllSelected();
    const bool arrows = !(m_options & DBCELL_NOARROWS);
    auto post = [&](UINT message) {
        m_sink(message, m_row, m_column);
        return true;
    };
    m_lastKey = UINT(key->key());
    switch (key->key()) {
    // An arrow that does not leave the cell stays in it (the caret moves),
    // never reaching the grid behind the editor.
    case Qt::Key_Up:
        if (arrows && (all || !m_bModifiable))
            return post(WM_DBCELL_UP);
        return true;
    case Qt::Key_Down:
        if (arrows && (all || !m_bModifiable))
            return post(WM_DBCELL_DOWN);
        return true;
    case Qt::Key_Left:
        // In a cell that cannot be modified, Shift+Left extends the selection instead of leaving,
        // unless all the text is selected already.
        if (arrows && (all || (!m_bModifiable && !shift)))
            return post(WM_DBCELL_LEFT);
        // The caret is moved by hand, since returning true keeps the key from the line edit.
        if (line)
            line->cursorBackward(shift);
        return true;
    case Qt::Key_Right:
        if (arrows && (all || (!m_bModifiable && !shift)))
            return post(WM_DBCELL_RIGHT);
        if (line)
            line->cursorForward(shift);
        return true;
    case Qt::Key_Tab:
        return post(WM_DBCELL_RIGHT);
    case Qt::Key_Backtab:
        return post(WM_DBCELL_LEFT);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is swallowed, and so is Shift+Enter when DBCELL_ENTER_MESSAGE is set.
        if (key->modifiers() & Qt::ControlModifier)
            return true;
        if (shift)
            return (m_options & DBCELL_ENTER_MESSAGE) ? true : post(WM_DBCELL_UP);
        return post(WM_DBCELL_ENTER);
    case Qt::Key_Escape:
        return post(WM_DBCELL_CANCEL);
    case Qt::Key_PageUp:
        return post(WM_DBCELL_PAGEUP);
    case Qt::Key_PageDown:
        return post(WM_DBCELL_PAGEDOWN);
    case Qt::Key_F2:
        if (line) {
            // IsAllSelected is also true for an empty text, hence the second test.
            if (all && !line->text().isEmpty())
                line->deselect();
            else
                line->selectAll();
        }
        return true;
    default:
        break;
    }
    // Ordinary characters come through here, and what they change is reported by textEdited.
    return CEdit::PreQtEvent(widget, event);
}
