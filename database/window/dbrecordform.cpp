/*
 * Shows one record of a record view as a page of label, edit and check box slots, with buttons and
 * a number field to move between records. A slot is a visible line, a position is m_scroll + slot,
 * and m_fields turns a position into the document's field index. Text flows from the document into
 * m_texts (ReloadRecord), then into the slots and m_initial (FillFields), and back through
 * ApplyFields, which writes the slots that differ from m_initial. Moving by Tab, Enter, scroll bar
 * or button runs ApplyFields first and stops when it fails, because a refill replaces what the
 * slots hold. m_bBusy marks changes made by the form itself, so that the scroll bar's signal does
 * not start another scroll.
 */
#include "database/window/dbrecordform.h"

#include "database/document/dbdocument.h"
#include "database/window/dblistfont.h"
#include "database/window/dbrecordgrid.h"
#include "database/window/dbrecordview.h"
#include "database/window/dbwindefs.h"
#include "platform/core/codepage.h"
#include "platform/core/dbcs.h"
#include "platform/dao/daorecordset.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDBRecordFormDlg, CDialog)

namespace {
// Serves both as the fixed width of the label widgets and as the limit given to DBFormFitLabel;
// the two must agree or fitted labels would be clipped.
constexpr int kLabelWidth = 160;

// Hands a widget's events to a function first; true consumes the event.
class EventHook : public QObject {
public:
    // The widget passed as parent owns the hook, so the hook is deleted together with the widget
    // it filters.
    EventHook(QObject* parent, std::function<bool(QEvent*)> fn)
        : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* event) override { return m_fn(event); }

private:
    std::function<bool(QEvent*)> m_fn;
};

// The Tab key (Backtab and Shift+Tab backward): 1 forward, -1 backward, 0 other.
int TabDirection(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return 0;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backtab)
        return -1;
    if (key->key() != Qt::Key_Tab)
        return 0;
    return (key->modifiers() & Qt::ShiftModifier) ? -1 : 1;
}

bool IsEnterKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Ties a button to its bitmap and to its one-bit place in the Tab order. AttachControls and
// WindowProc use the same index into kButtons and m_buttons, so both must keep the same order and
// length.
struct ButtonRole {
    UINT id;
    UINT bitmap;
    UINT stop;
};
// In the order of CDBRecordFormDlg::m_buttons.
constexpr ButtonRole kButtons[] = {
    {IDC_DB_FORM_NEW, IDB_DB_FORM_NEW, DBFORM_STOP_NEW},
    {IDC_DB_FORM_FIRST, IDB_DB_FORM_FIRST, DBFORM_STOP_FIRST},
    {IDC_DB_FORM_NEXT, IDB_DB_FORM_NEXT, DBFORM_STOP_NEXT},
    {IDC_DB_FORM_PREVIOUS, IDB_DB_FORM_PREVIOUS, DBFORM_STOP_PREVIOUS},
    {IDC_DB_FORM_LAST, IDB_DB_FORM_LAST, DBFORM_STOP_LAST},
    {IDC_DB_FORM_CLOSE, 0, DBFORM_STOP_CLOSE},
};
constexpr int kTopArea = 12;
constexpr int kBottomArea = 56;
} // namespace

// Three quarters of the screen height, less the two areas, is divided into rows. With height 600,
// areas 12 and 56 and a row step of 24, 450 - 68 = 382 leaves 15 rows; a table of 8 fields then
// gets 8.
int DBFormFieldsPerPage(int screenHeight, int topArea, int bottomArea, int rowStep,
                        int fieldCount) {
    // Without this return the clamp below would get an upper bound under its lower bound, which
    // std::clamp does not allow.
    if (fieldCount <= 0)
        return 1;
    int usable = screenHeight * 3 / 4 - topArea - bottomArea;
    int perPage = rowStep > 0 ? usable / rowStep : 0;
    // A screen too small for one row still shows one field at a time.
    return std::clamp(perPage, 1, fieldCount);
}

// Builds the label with an access key taken from the position: 0 gives A, 25 gives Z, and later
// positions share Z. "Address" at position 2 becomes "Address(&C):", or "Addres...(&C):" when one
// character has to go.
CString DBFormFitLabel(const CString& name, int position, int maxWidth,
                       const std::function<int(const CString&)>& measure) {
    char letter = position < 26 ? char('A' + position) : 'Z';
    CString tail;
    tail.Format("(&%c):", letter);
    // Width is measured without ampersands, since the access key marker is not drawn as a
    // character.
    auto shown = [](const CString& text) {
        CString s = text;
        s.Replace("&", "");
        return s;
    };
    CString label = name + tail;
    if (measure(shown(label)) <= maxWidth)
        return label;
    CString cut = name;
    CString dots;
    dots.Format("...(&%c):", letter);
    // Shortens from the end until the label fits. DbcsSafeLength keeps a double-byte character
    // from being split, so a step may remove two bytes. When one byte or less is left the loop
    // ends, and that label is returned even if it is still too wide.
    while (cut.GetLength() > 1) {
        int len = DbcsSafeLength(cut.c_str(), cut.GetLength(), cut.GetLength() - 1);
        cut = cut.Left(len);
        label = cut + dots;
        if (measure(shown(label)) <= maxWidth)
            break;
    }
    return cut + dots;
}

CDBRecordFormDlg::CDBRecordFormDlg(CDBRecordView* view)
    : CDialog(IDD_DB_RECORD_FORM, nullptr), m_pView(view) {}

CDBRecordFormDlg::~CDBRecordFormDlg() = default;

// Decides whether a slot works as a check box or as an edit. Without a document or an open
// recordset the field counts as text.
BOOL CDBRecordFormDlg::IsFieldBoolean(int field) const {
    CDaoRecordset* rs = m_pDoc ? m_pDoc->GetRecordset() : nullptr;
    if (!rs)
        return FALSE;
    CDaoFieldInfo info;
    rs->GetFieldInfo(field, info);
    return info.m_nType == dbBoolean;
}

// The order matters: BuildFields needs m_fields and m_pScroll, and ReloadRecord needs the slots
// that BuildFields creates. The scroll bar gets its range and value before its signal is
// connected, so setting it up does not call ScrollTo.
BOOL CDBRecordFormDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pDoc = m_pView->GetDocument();
    m_fields = m_pView->GetSelectedFieldList();
    if (QDialog* d = GetDialogWidget())
        d->setWindowTitle(Cp932ToQString(m_pDoc->GetSourceName().c_str()));
    m_pScroll = qobject_cast<QScrollBar*>(GetDlgItemWidget(IDC_DB_FORM_SCROLL));
    BuildFields();
    m_row = m_pView->GetCurrentRow();
    ReloadRecord();
    if (m_pScroll) {
        // The value is the position shown in the first slot. With 10 fields and 4 slots it runs
        // from 0 to 6, so the last page is always full.
        m_pScroll->setRange(0, std::max(0, int(m_fields.size()) - m_perPage));
        m_pScroll->setPageStep(m_perPage);
        m_pScroll->setValue(0);
        QObject::connect(m_pScroll, &QAbstractSlider::valueChanged, m_pScroll, [this](int value) {
            if (!m_bBusy)
                ScrollTo(value);
        });
    }
    auto button = [this](UINT id, UINT code) {
        if (auto* b = qobject_cast<QPushButton*>(GetDlgItemWidget(int(id))))
            QObject::connect(b, &QPushButton::clicked, b, [this, code] { Navigate(code); });
    };
    button(IDC_DB_FORM_FIRST, DBNAV_FIRST);
    button(IDC_DB_FORM_PREVIOUS, DBNAV_PREV);
    button(IDC_DB_FORM_NEXT, DBNAV_NEXT);
    button(IDC_DB_FORM_LAST, DBNAV_LAST);
    button(IDC_DB_FORM_NEW, DBNAV_NEWROW);
    if (auto* close = qobject_cast<QPushButton*>(GetDlgItemWidget(int(IDC_DB_FORM_CLOSE))))
        QObject::connect(close, &QPushButton::clicked, close, [this] {
            // Closing keeps nothing unconverted: a bad text keeps the form open.
            if (ApplyFields())
                EndDialog(IDOK);
        });
    if (auto* number = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_FORM_NUMBER)))
        number->installEventFilter(new EventHook(number, [this](QEvent* e) {
            // Enter goes to the typed number, never to a default button.
            if (IsEnterKey(e)) {
                OnNumberEntered();
                return true;
            }
            const int tab = TabDirection(e);
            // The number field lies between the Previous and Next stops. The walk starts at the
            // neighbour and MoveFocusStop carries on past it when that button is disabled.
            if (tab)
                MoveFocusStop(tab > 0 ? DBFORM_STOP_NEXT : DBFORM_STOP_PREVIOUS, tab < 0);
            return tab != 0;
        }));
    AttachControls();
    if (!m_edits.empty() && m_edits[0]->isVisible()) {
        m_edits[0]->setFocus();
        m_edits[0]->selectAll();
    }
    // FALSE tells the dialog framework that the focus has been set here and must not be moved to
    // the first control.
    return FALSE;
}

// Creates one slot for each visible line, not for each field; scrolling refills the same widgets.
// The slot vectors and m_initial are indexed by slot and must stay the same length, m_perPage.
void CDBRecordFormDlg::BuildFields() {
    int n = int(m_fields.size());
    QScreen* screen = QGuiApplication::primaryScreen();
    int screenHeight = screen ? screen->availableGeometry().height() : 600;
    m_perPage = DBFormFieldsPerPage(screenHeight, kTopArea, kBottomArea, kDBFormRowStep, n);
    QWidget* area = GetDlgItemWidget(IDC_DB_FORM_FIELDS);
    if (!area)
        return;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < m_perPage; ++i) {
        auto* label = new QLabel(area);
        label->setProperty("ctrlId", int(IDC_DB_FORM_SLOT_FIRST + i));
        label->setFixedWidth(kLabelWidth);
        auto* edit = new QLineEdit(area);
        // Labels take the first n ids, then each slot has a pair for edit and check box. With n =
        // 5, slot 1 has its label at offset 1, its edit at 7 and its check box at 8.
        edit->setProperty("ctrlId", int(IDC_DB_FORM_SLOT_FIRST + n + 2 * i));
        edit->setMinimumWidth(240);
        edit->setFixedHeight(kDBFormRowStep - 2);
        // The fields edit like the grid's cells, in the database list font.
        edit->setFont(DBListQFont());
        auto* check = new QCheckBox(area);
        check->setProperty("ctrlId", int(IDC_DB_FORM_SLOT_FIRST + 1 + n + 2 * i));
        check->hide();
        // The label's access key moves the focus to its buddy. A boolean field hides the label and
        // puts the same text on the check box, which then answers to the key itself.
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(check, i, 2);
        // Enter and Tab go from field to field, then on to the buttons;
        // Enter never reaches a default button.
        edit->installEventFilter(new EventHook(edit, [this, i](QEvent* e) {
            if (IsEnterKey(e)) {
                OnFieldEnter(i);
                return true;
            }
            const int tab = TabDirection(e);
            if (tab)
                NextField(i, tab < 0);
            return tab != 0;
        }));
        auto control = std::make_unique<CDBFieldCheckBox>();
        control->SetFlags(DBBUTTON_FORM_CHECK);
        control->Attach(check, this);
        m_checkControls.push_back(std::move(control));
        m_labels.push_back(label);
        m_edits.push_back(edit);
        m_checks.push_back(check);
    }
    m_initial.assign(size_t(m_perPage), CString());
    // All fields fit: no scroll bar.
    if (m_pScroll && m_perPage >= n) {
        m_pScroll->hide();
        m_pScroll->setEnabled(false);
    }
    // Before a click on the scroll bar acts, the current field is stored; a
    // text that does not convert keeps the focus and the click is dropped.
    if (m_pScroll)
        m_pScroll->installEventFilter(new EventHook(m_pScroll, [this](QEvent* e) {
            // The message is sent only for a mouse press. Its answer 0 means ApplyFields failed,
            // and returning true then keeps the press from the scroll bar.
            return e->type() == QEvent::MouseButtonPress &&
                   SendMessage(WM_DBFORM_SCROLLCLICK, 0, 0) == 0;
        }));
}

void CDBRecordFormDlg::AttachControls() {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto* widget = qobject_cast<QAbstractButton*>(GetDlgItemWidget(int(kButtons[i].id)));
        CDBCellButton& button = m_buttons[i];
        button.SetFlags(DBBUTTON_FORM_NAVIGATION);
        button.SetDefaultId(kButtons[i].id);
        button.SetBitmap(kButtons[i].bitmap);
        button.Attach(widget, this);
    }
}

CDBCellButton* CDBRecordFormDlg::GetButton(UINT id) {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (kButtons[i].id == id)
            return &m_buttons[i];
    return nullptr;
}

// Finds the slot that shows a document field now, or -1 when it is scrolled out or not in the
// form. With m_fields {4, 2, 7, 1}, m_scroll 1 and two slots, field 7 is in slot 1 and field 4
// gives -1.
int CDBRecordFormDlg::SlotOfField(int field) const {
    for (int i = 0; i < m_perPage; ++i) {
        const int pos = m_scroll + i;
        if (pos < int(m_fields.size()) && m_fields[size_t(pos)] == field)
            return i;
    }
    return -1;
}

// Returns a position in m_fields, not a slot, so the result stays meaningful after scrolling; -1
// means the focus is outside the slots.
int CDBRecordFormDlg::GetFocusPosition() const {
    for (int i = 0; i < m_perPage; ++i)
        if (m_edits[size_t(i)]->hasFocus() || m_checks[size_t(i)]->hasFocus())
            return m_scroll + i;
    return -1;
}

void CDBRecordFormDlg::FocusSlot(int slot) {
    if (slot < 0 || slot >= m_perPage)
        return;
    // FillFields shows either the edit or the check box of a used slot, so the edit's visibility
    // tells which of the two can take the focus.
    if (m_edits[size_t(slot)]->isVisible()) {
        m_edits[size_t(slot)]->setFocus(Qt::TabFocusReason);
        m_edits[size_t(slot)]->selectAll();
    } else {
        m_checks[size_t(slot)]->setFocus(Qt::TabFocusReason);
    }
}

// Moves one field on or back after storing the page; a refused text stops the move. Past the last
// field the focus goes on to the First stop, and before the first field back to the Close stop.
void CDBRecordFormDlg::NextField(int slot, BOOL backward) {
    const int n = int(m_fields.size());
    const int pos = m_scroll + slot;
    if (pos < 0 || pos >= n || !ApplyFields())
        return;
    if (!backward && pos + 1 >= n) {
        MoveFocusStop(DBFORM_STOP_FIRST, FALSE);
        return;
    }
    if (backward && pos == 0) {
        MoveFocusStop(DBFORM_STOP_CLOSE, TRUE);
        return;
    }
    const int target = backward ? pos - 1 : pos + 1;
    // Scrolls just far enough to bring the target into view. With 4 slots, m_scroll 0 and target
    // 4, ScrollTo(1) puts the target in slot 3; going backward it lands in slot 0.
    if (target < m_scroll)
        ScrollTo(target);
    else if (target >= m_scroll + m_perPage)
        ScrollTo(target - m_perPage + 1);
    FocusSlot(target - m_scroll);
}

// Walks a ring of one-bit stops until it meets one in m_stopMask. Shifting out at the bottom wraps
// to the start of the fields, and passing the top wraps to their end. Going forward therefore
// enters the fields at the first one, going backward at the last one.
void CDBRecordFormDlg::MoveFocusStop(UINT stop, BOOL backward) {
    // The two field stops are always in the mask, so the walk ends.
    for (int steps = 0; steps < 20; ++steps) {
        if (stop == 0)
            stop = DBFORM_STOP_FIELDS_START;
        else if (stop > DBFORM_STOP_FIELDS_START)
            stop = DBFORM_STOP_FIELDS_END;
        if (m_stopMask & stop)
            break;
        stop = backward ? stop >> 1 : stop << 1;
    }
    const int n = int(m_fields.size());
    switch (stop) {
    case DBFORM_STOP_FIELDS_END:
        // ScrollTo also stores the page, but only when the page really changes, and it does not
        // report a failure. Storing here first keeps the focus from being moved away from a
        // refused text.
        if (!ApplyFields())
            return;
        // With 10 fields and 4 slots this scrolls to 6, and slot 3 then shows position 9. With no
        // fields FocusSlot gets -1 and does nothing.
        ScrollTo(n - m_perPage);
        FocusSlot(std::min(n, m_perPage) - 1);
        return;
    case DBFORM_STOP_FIELDS_START:
        if (!ApplyFields())
            return;
        ScrollTo(0);
        FocusSlot(0);
        return;
    case DBFORM_STOP_NUMBER:
        if (auto* number = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_FORM_NUMBER))) {
            number->setFocus(Qt::TabFocusReason);
            number->selectAll();
        }
        return;
    default:
        for (const ButtonRole& role : kButtons)
            if (role.stop == stop)
                if (QWidget* w = GetDlgItemWidget(int(role.id)))
                    w->setFocus(Qt::TabFocusReason);
        return;
    }
}

LRESULT CDBRecordFormDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DBCELL_TAB: {
        // A navigation button hands Tab on to the stop after (or before) it.
        auto* from = reinterpret_cast<CDBCellControl*>(wParam);
        // The pointer in wParam is only compared with the addresses of the buttons, so a message
        // from another control finds no match and moves nothing.
        const BOOL backward = lParam != 0;
        for (size_t i = 0; i < m_buttons.size(); ++i)
            if (from == &m_buttons[i]) {
                const UINT stop = kButtons[i].stop;
                MoveFocusStop(backward ? stop >> 1 : stop << 1, backward);
            }
        return 0;
    }
    case WM_DBFORM_SCROLLCLICK:
        // This result goes back to the scroll bar's event hook, where 0 drops the click.
        return ApplyFields() ? 1 : 0;
    case WM_DBCELL_CLICKED:
        // A check box's click changes its field.
        return 1;
    case WM_DBCELL_RIGHT:
    case WM_DBCELL_DOWN:
    case WM_DBCELL_LEFT:
    case WM_DBCELL_UP:
    case WM_DBCELL_ENTER: {
        // lParam is taken as a document field index, the same number FillFields gives the check
        // box control as its column. A negative index or a field not on the page is ignored.
        const int slot = int(lParam) < 0 ? -1 : SlotOfField(int(lParam));
        if (slot < 0)
            return 0;
        if (message == WM_DBCELL_ENTER)
            OnFieldEnter(slot);
        else
            NextField(slot, message == WM_DBCELL_LEFT || message == WM_DBCELL_UP);
        return 0;
    }
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

QLineEdit* CDBRecordFormDlg::GetSlotEdit(int slot) const {
    return slot >= 0 && size_t(slot) < m_edits.size() ? m_edits[size_t(slot)] : nullptr;
}
QCheckBox* CDBRecordFormDlg::GetSlotCheck(int slot) const {
    return slot >= 0 && size_t(slot) < m_checks.size() ? m_checks[size_t(slot)] : nullptr;
}
QLabel* CDBRecordFormDlg::GetSlotLabel(int slot) const {
    return slot >= 0 && size_t(slot) < m_labels.size() ? m_labels[size_t(slot)] : nullptr;
}

// Reads the texts of all the form's fields, not only the visible ones, so scrolling needs no
// further reads. A row outside the records, such as the append row, gives empty texts. Typing not
// yet applied is replaced, so callers must store it first.
void CDBRecordFormDlg::ReloadRecord() {
    if (!m_pDoc)
        return;
    m_row = m_pView->GetCurrentRow();
    m_texts.assign(m_fields.size(), CString());
    BOOL record = m_row >= 0 && m_row < m_pDoc->GetRecordCount();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_texts[i] = record ? m_pDoc->GetCellText(m_row, m_fields[i]) : CString();
    FillFields();
    ShowRecordNumber();
    UpdateNavigation();
}

// Shows the page starting at m_scroll and sets m_initial to exactly what each slot displays, which
// makes the slots count as unmodified. ApplyFields must run before m_scroll changes, or typed text
// would be lost.
void CDBRecordFormDlg::FillFields() {
    m_bBusy = TRUE;
    int n = int(m_fields.size());
    for (int i = 0; i < m_perPage; ++i) {
        int pos = m_scroll + i;
        QLabel* label = m_labels[size_t(i)];
        QLineEdit* edit = m_edits[size_t(i)];
        QCheckBox* check = m_checks[size_t(i)];
        // ScrollTo keeps m_scroll at or below n - m_perPage, so a slot without a field occurs only
        // when the field list is empty.
        if (pos >= n) {
            m_checkControls[size_t(i)]->SetRowColumn(-1, -1);
            label->hide();
            edit->hide();
            check->hide();
            continue;
        }
        int field = m_fields[size_t(pos)];
        m_checkControls[size_t(i)]->SetRowColumn(m_row, field);
        QFontMetrics metrics(label->font());
        // The access letter follows the position, so a field keeps its letter wherever it is
        // scrolled to.
        CString text = DBFormFitLabel(
            m_pDoc->GetFieldName(field), pos, kLabelWidth, [&metrics](const CString& s) {
                return metrics.horizontalAdvance(Cp932ToQString(s.c_str()));
            });
        label->setText(Cp932ToQString(text.c_str()));
        const CString& value = m_texts[size_t(pos)];
        if (IsFieldBoolean(field)) {
            label->hide();
            edit->hide();
            edit->setEnabled(false);
            check->setText(Cp932ToQString(text.c_str()));
            check->setEnabled(true);
            check->show();
            // An empty value counts as the false word.
            check->setChecked(value == m_pDoc->GetTrueWord());
            // The check state is kept as "1" or "0", independent of the document's words for true
            // and false. An empty value thus starts as "0" and is not written as false unless the
            // user changes it.
            m_initial[size_t(i)] = check->isChecked() ? "1" : "0";
        } else {
            check->hide();
            check->setEnabled(false);
            label->show();
            edit->show();
            edit->setEnabled(true);
            CString shown = value;
            BOOL cut = shown.GetLength() > kDBFormMaxText;
            if (cut)
                shown =
                    shown.Left(DbcsSafeLength(shown.c_str(), shown.GetLength(), kDBFormMaxText));
            // A cut text is read-only because storing it would lose the part not shown;
            // IsSlotModified also passes over read-only edits.
            edit->setReadOnly(cut);
            edit->setText(Cp932ToQString(shown.c_str()));
            m_initial[size_t(i)] = shown;
        }
    }
    m_bBusy = FALSE;
}

// Compares in the document's code page with what FillFields or the last ApplyFields recorded, so
// typing a change and taking it back counts as unmodified.
BOOL CDBRecordFormDlg::IsSlotModified(int slot) const {
    int pos = m_scroll + slot;
    if (pos >= int(m_fields.size()))
        return FALSE;
    if (IsFieldBoolean(m_fields[size_t(pos)]))
        return CString(m_checks[size_t(slot)]->isChecked() ? "1" : "0") != m_initial[size_t(slot)];
    return !m_edits[size_t(slot)]->isReadOnly() &&
           QStringToCp932(m_edits[size_t(slot)]->text()) != m_initial[size_t(slot)];
}

// Writes the changed slots of the page. On a record each field is handed over separately, so
// fields before a refused one are already set when FALSE is returned. On the append row the texts
// are collected and added as one record. With nothing changed it returns TRUE and writes nothing.
BOOL CDBRecordFormDlg::ApplyFields() {
    if (!m_pDoc)
        return TRUE;
    // SetCellText below is given no row, so m_row has to be the document's current record when a
    // field is stored.
    BOOL onRecord = m_row >= 0 && m_row < m_pDoc->GetRecordCount();
    std::vector<CString> newRecord;
    BOOL any = FALSE;
    for (int i = 0; i < m_perPage; ++i) {
        if (!IsSlotModified(i))
            continue;
        int pos = m_scroll + i;
        int field = m_fields[size_t(pos)];
        CString text = IsFieldBoolean(field)
                           ? m_pDoc->BooleanToText(m_checks[size_t(i)]->isChecked())
                           : QStringToCp932(m_edits[size_t(i)]->text());
        if (onRecord) {
            // The document converts the text by the field's type and
            // reports a text it refuses; the field keeps the focus.
            if (!m_pDoc->SetCellText(field, text)) {
                m_edits[size_t(i)]->setFocus();
                m_edits[size_t(i)]->selectAll();
                return FALSE;
            }
            m_pView->GetListCtrl()->ReadRow(m_row);
        } else {
            // The new record has one text for each field of the document, indexed by document
            // field and not by form position; fields left untouched or not in the form stay empty.
            if (newRecord.empty())
                newRecord.assign(size_t(m_pDoc->GetFieldCount()), CString());
            newRecord[size_t(field)] = text;
        }
        // The typed text becomes the new basis for comparison. A field already stored is therefore
        // not written again when ScrollTo calls ApplyFields a second time within one move.
        m_texts[size_t(pos)] = text;
        m_initial[size_t(i)] =
            IsFieldBoolean(field) ? CString(m_checks[size_t(i)]->isChecked() ? "1" : "0") : text;
        any = TRUE;
    }
    if (any && !onRecord && !newRecord.empty()) {
        // Typed into the append row: the record is added and becomes current.
        if (!m_pView->AppendRecord(newRecord)) {
            if (!m_edits.empty())
                m_edits[0]->setFocus();
            return FALSE;
        }
        // The record now has a row of its own and the number of entries has changed, so the number
        // display and the enabled buttons are worked out again.
        m_row = m_pView->GetCurrentRow();
        ShowRecordNumber();
        UpdateNavigation();
    }
    return TRUE;
}

// The page is stored before the view moves, because the reload that follows the move replaces the
// slot texts. With fewer than two entries, the append row included, there is nowhere to go and
// FALSE is returned.
BOOL CDBRecordFormDlg::Navigate(UINT code, long row) {
    if (!ApplyFields())
        return FALSE;
    if (m_pView->GetEntryCount() < 2)
        return FALSE;
    if (!m_pView->MoveTo(code, row))
        return FALSE;
    // The view reloads the form after the move.
    if (!m_edits.empty() && m_edits[0]->isVisible())
        m_edits[0]->setFocus();
    return TRUE;
}

// Makes the given position the first one shown, as far as a full page allows: with 10 fields and 4
// slots, 9 becomes 6. The old page is stored while m_scroll still describes it.
void CDBRecordFormDlg::ScrollTo(int first) {
    int n = int(m_fields.size());
    first = std::clamp(first, 0, std::max(0, n - m_perPage));
    if (first == m_scroll)
        return;
    if (!ApplyFields()) {
        // The user may already have moved the scroll bar, so it is set back to the page still
        // shown, with m_bBusy keeping its signal from calling ScrollTo again.
        m_bBusy = TRUE;
        if (m_pScroll)
            m_pScroll->setValue(m_scroll);
        m_bBusy = FALSE;
        return;
    }
    m_scroll = first;
    FillFields();
    // FillFields clears m_bBusy when it ends, so the flag has to be set again for the scroll bar.
    m_bBusy = TRUE;
    if (m_pScroll)
        m_pScroll->setValue(m_scroll);
    m_bBusy = FALSE;
}

void CDBRecordFormDlg::ShowRecordNumber() {
    CString number, count;
    // Rows count from 0 and the display from 1, while the total leaves out the append row. On the
    // append row after 5 records it reads 6 and "/5".
    number.Format("%ld", m_row + 1);
    count.Format("/%ld",
                 m_pView->GetEntryCount() - (m_pView->GetListCtrl()->HasAppendRow() ? 1 : 0));
    SetDlgItemText(IDC_DB_FORM_NUMBER, number);
    SetDlgItemText(IDC_DB_FORM_COUNT, count);
}

// Enables the buttons for the current row and builds the Tab mask from the result, so it must run
// whenever m_row or the number of entries changes.
void CDBRecordFormDlg::UpdateNavigation() {
    long entries = m_pView->GetEntryCount();
    BOOL append = m_pView->GetListCtrl()->HasAppendRow();
    long records = entries - (append ? 1 : 0);
    long r = m_row;
    BOOL onAppend = append && r == entries - 1;
    auto enable = [this](UINT id, BOOL on) {
        if (QWidget* w = GetDlgItemWidget(int(id)))
            w->setEnabled(on);
    };
    enable(IDC_DB_FORM_FIRST, r > 0);
    enable(IDC_DB_FORM_PREVIOUS, r > 0);
    // With 5 records and an append row, Next still works on row 4 and leads to the append row,
    // where it is disabled. Without an append row it is already disabled on row 4.
    enable(IDC_DB_FORM_NEXT, records > 0 && !onAppend && (append || r < records - 1));
    enable(IDC_DB_FORM_LAST, records > 1 && r != records - 1);
    enable(IDC_DB_FORM_NEW, append && records > 0 && !onAppend);
    // Tab reaches the buttons that are enabled, never a disabled one.
    m_stopMask =
        DBFORM_STOP_FIELDS_END | DBFORM_STOP_NUMBER | DBFORM_STOP_CLOSE | DBFORM_STOP_FIELDS_START;
    // Runs after the enabling above, whose results it reads. Close is already in the mask, so Tab
    // has a stop there whatever this loop finds.
    for (const ButtonRole& role : kButtons)
        if (QWidget* w = GetDlgItemWidget(int(role.id)); w && w->isEnabled())
            m_stopMask |= role.stop;
}

void CDBRecordFormDlg::OnNumberEntered() {
    CString text = GetDlgItemText(IDC_DB_FORM_NUMBER);
    text.Trim();
    if (text.IsEmpty()) {
        UpdateNavigation();
        return;
    }
    char* end = nullptr;
    // Trailing characters leave end before the terminator, so "12a" is refused below. A number too
    // large for long comes back as the largest long and fails the range check.
    long number = std::strtol(text.c_str(), &end, 10);
    long entries = m_pView->GetEntryCount();
    // The current number, 0 or beyond the entries only restore the display.
    if (!end || *end || number == m_row + 1 || number < 1 || number > entries) {
        ShowRecordNumber();
        return;
    }
    // The typed number counts from 1 and the row from 0. The range includes the append row: with 5
    // records and an append row, 6 goes to row 5. When the move fails the old number is shown
    // again.
    if (!Navigate(DBNAV_GOTO, number - 1))
        ShowRecordNumber();
}

void CDBRecordFormDlg::OnFieldEnter(int slot) {
    int pos = m_scroll + slot;
    int n = int(m_fields.size());
    if (pos + 1 < n) {
        if (!ApplyFields())
            return;
        // From the last slot the page moves up by one, so the next field appears in that same
        // slot: with 4 slots, position 4 less the new m_scroll 1 gives slot 3.
        if (slot + 1 >= m_perPage)
            ScrollTo(m_scroll + 1);
        int next = std::min(pos + 1 - m_scroll, m_perPage - 1);
        QWidget* target = m_edits[size_t(next)]->isVisible()
                              ? static_cast<QWidget*>(m_edits[size_t(next)])
                              : m_checks[size_t(next)];
        target->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(target))
            e->selectAll();
        return;
    }
    // Enter on the last field goes to the next record, but never from the
    // last record into the append row: only the new-record button goes there.
    long records = m_pDoc->GetRecordCount();
    // This holds for the last record and also for the append row, where ApplyFields adds the typed
    // record; in both cases the form does not move on.
    if (m_row >= records - 1) {
        ApplyFields();
        return;
    }
    if (Navigate(DBNAV_NEXT)) {
        ScrollTo(0);
        if (!m_edits.empty() && m_edits[0]->isVisible()) {
            m_edits[0]->setFocus();
            m_edits[0]->selectAll();
        }
    }
}

// The empty override also keeps the base class from closing the dialog.
void CDBRecordFormDlg::OnOK() {
    // Enter in a field is the field's own move; the form has no OK button.
}

void CDBRecordFormDlg::OnCancel() {
    // Esc restores the changed fields; with nothing changed it closes.
    BOOL changed = FALSE;
    // Checking the visible slots is enough, because ScrollTo stores a page before leaving it.
    for (int i = 0; i < m_perPage; ++i)
        changed = changed || IsSlotModified(i);
    if (!changed) {
        EndDialog(IDCANCEL);
        return;
    }
    // The slots are refilled from m_texts, so only typing since the last ApplyFields is undone;
    // fields already stored keep their new text. The slots then count as unmodified, and the next
    // Esc closes the form.
    FillFields();
}
