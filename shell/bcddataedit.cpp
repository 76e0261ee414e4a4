#include "shell/bcddataedit.h"

#include "graphics/barcode/bcdobj.h"
#include "platform/framework/afxres.h"
#include "platform/framework/textconv.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/bcdsheet.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <string>

namespace {
// A CR or LF that is not part of a line break shows as its control picture in the
// multi-line control, which would otherwise turn it into a line break of its own.
constexpr char16_t kCrPicture = 0x240D;
constexpr char16_t kLfPicture = 0x240A;
} // namespace

// The data edit's key and mouse rules around the control's own handling.
class BcdDataEditFilter : public QObject {
public:
    explicit BcdDataEditFilter(CBcdDataEdit* edit) : m_edit(edit) {}

protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (m_inside)
            return false;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
                WidenOverMarker(key == Qt::Key_Backspace);
                return false;
            }
            UINT vk = 0;
            switch (key) {
            case Qt::Key_Left:
                vk = VK_LEFT;
                break;
            case Qt::Key_Right:
                vk = VK_RIGHT;
                break;
            case Qt::Key_Up:
                vk = VK_UP;
                break;
            case Qt::Key_Down:
                vk = VK_DOWN;
                break;
            default:
                return false;
            }
            Deliver(target, e);
            m_edit->UpdateFeedback(vk);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            Deliver(target, e);
            m_edit->UpdateFeedback(0);
            return true;
        }
        return false;
    }

private:
    // The control's own handling first (the filter steps aside while it runs).
    void Deliver(QObject* target, QEvent* e) {
        m_inside = true;
        std::unique_ptr<QEvent> copy(e->clone());
        QCoreApplication::sendEvent(target, copy.get());
        e->setAccepted(copy->isAccepted());
        m_inside = false;
    }
    // Backspace behind a marker of two or more bytes, or Delete in front of one, selects
    // the whole marker so that the key removes it at once.
    void WidenOverMarker(bool backspace) {
        CBcdSheet* sheet = m_edit->m_page->sheet;
        if (!sheet || sheet->mergeLinked)
            return;
        CBcdDataPage probe = *sheet->models.data;
        probe.text = m_edit->GetText();
        int first = 0, end = 0;
        m_edit->GetSelection(&first, &end);
        const int before = first, after = end;
        probe.SelectMarkerForDeletion(backspace, &first, &end);
        if (first != before || end != after)
            m_edit->SetSelection(first, end);
    }
    CBcdDataEdit* m_edit;
    bool m_inside = false;
};

CBcdDataEdit::CBcdDataEdit(CBcdInputDlg* page) : m_page(page) {}

CBcdDataEdit::~CBcdDataEdit() {
    if (QWidget* w = GetWidget()) {
        w->removeEventFilter(m_filter.get());
        if (auto* area = qobject_cast<QPlainTextEdit*>(w))
            area->viewport()->removeEventFilter(m_filter.get());
    }
}

void CBcdDataEdit::Recreate(int protocol) {
    const bool multi = (protocol & 0x200) != 0;
    QWidget* old = m_page->GetDlgItemWidget(IDC_BCD_DATA);
    if (!old || (old == GetWidget() && multi == m_multiLine))
        return;
    const CString text = old == GetWidget() ? GetText() : CString();
    QWidget* parent = old->parentWidget();
    QWidget* w = nullptr;
    if (multi) {
        auto* area = new QPlainTextEdit(parent);
        // Five lines high; Enter starts a new line, Tab leaves the control.
        area->setTabChangesFocus(true);
        const int lines = area->fontMetrics().lineSpacing() * 5;
        area->setFixedHeight(lines + 2 * area->frameWidth() +
                             int(area->document()->documentMargin() * 2));
        w = area;
    } else {
        w = new QLineEdit(parent);
    }
    w->setObjectName(old->objectName());
    w->setProperty("ctrlId", IDC_BCD_DATA);
    w->setMinimumWidth(old->minimumWidth());
    w->setEnabled(old->isEnabled());
    if (QLayout* layout = parent ? parent->layout() : nullptr)
        delete layout->replaceWidget(old, w);
    QWidget::setTabOrder(old->previousInFocusChain(), w);
    if (m_filter) {
        old->removeEventFilter(m_filter.get());
        if (auto* area = qobject_cast<QPlainTextEdit*>(old))
            area->viewport()->removeEventFilter(m_filter.get());
    }
    if (old == GetWidget())
        UnsubclassWindow();
    delete old;
    SubclassWidget(w);
    m_multiLine = multi;
    Connect();
    w->setVisible(true);
    if (!text.IsEmpty())
        SetText(text);
}

void CBcdDataEdit::Connect() {
    QWidget* w = GetWidget();
    if (!m_filter)
        m_filter = std::make_unique<BcdDataEditFilter>(this);
    w->installEventFilter(m_filter.get());
    auto changed = [this] {
        if (!m_setting)
            OnUpdate();
    };
    auto moved = [this] {
        if (!m_setting)
            m_page->ShowCharName();
    };
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(line, &QLineEdit::textChanged, line, changed);
        QObject::connect(line, &QLineEdit::cursorPositionChanged, line, moved);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        area->viewport()->installEventFilter(m_filter.get());
        QObject::connect(area, &QPlainTextEdit::textChanged, area, changed);
        QObject::connect(area, &QPlainTextEdit::cursorPositionChanged, area, moved);
    }
}

QString CBcdDataEdit::ToShown(const CString& text) const {
    if (!m_multiLine)
        return zvfw::ToQString(text);
    const std::string& s = text.str();
    QString shown;
    std::string run;
    auto flush = [&] {
        shown += zvfw::ToQString(CString(run));
        run.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            flush();
            shown += QChar(u'\n');
            ++i;
        } else if (s[i] == '\r' || s[i] == '\n') {
            flush();
            shown += QChar(s[i] == '\r' ? kCrPicture : kLfPicture);
        } else {
            run += s[i];
        }
    }
    flush();
    return shown;
}

CString CBcdDataEdit::FromShown(const QString& shown) const {
    if (!m_multiLine)
        return zvfw::FromQString(shown);
    std::string out;
    QString run;
    auto flush = [&] {
        out += zvfw::FromQString(run).str();
        run.clear();
    };
    for (QChar c : shown) {
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            flush();
            out += "\r\n";
        } else if (c == kCrPicture || c == kLfPicture) {
            flush();
            out += c == kCrPicture ? '\r' : '\n';
        } else {
            run += c;
        }
    }
    flush();
    return CString(out);
}

namespace {
QString ShownText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* area = qobject_cast<QPlainTextEdit*>(w))
        return area->toPlainText();
    return QString();
}
} // namespace

CString CBcdDataEdit::GetText() const {
    return FromShown(ShownText(GetWidget()));
}

void CBcdDataEdit::SetText(const CString& text, bool accepted) {
    m_setting = true;
    if (auto* line = qobject_cast<QLineEdit*>(GetWidget()))
        line->setText(ToShown(text));
    else if (auto* area = qobject_cast<QPlainTextEdit*>(GetWidget()))
        area->setPlainText(ToShown(text));
    m_setting = false;
    if (accepted)
        m_accepted = text;
}

int CBcdDataEdit::ShownPosition(const QString& shown, int bytes) const {
    const CString text = FromShown(shown);
    return int(
        ToShown(CString(text.str().substr(0, size_t(std::clamp(bytes, 0, text.GetLength())))))
            .length());
}

void CBcdDataEdit::GetSelection(int* first, int* end) const {
    const QString shown = ShownText(GetWidget());
    int a = 0, b = 0;
    if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
        a = b = line->cursorPosition();
        if (line->hasSelectedText()) {
            a = line->selectionStart();
            b = line->selectionEnd();
        }
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        const QTextCursor c = area->textCursor();
        a = c.selectionStart();
        b = c.selectionEnd();
    }
    *first = FromShown(shown.left(a)).GetLength();
    *end = FromShown(shown.left(b)).GetLength();
}

namespace {
// Whether the caret stands at the start of a selection made leftwards.
bool CaretAtStart(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->hasSelectedText() && line->cursorPosition() == line->selectionStart();
    if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = area->textCursor();
        return c.hasSelection() && c.position() == c.selectionStart();
    }
    return false;
}
} // namespace

void CBcdDataEdit::SetSelection(int first, int end) {
    const QString shown = ShownText(GetWidget());
    const int a = ShownPosition(shown, first), c = ShownPosition(shown, end);
    m_setting = true;
    if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
        if (a == c)
            line->setCursorPosition(c);
        else
            line->setSelection(a, c - a);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(GetWidget())) {
        QTextCursor cursor(area->document());
        cursor.setPosition(a);
        cursor.setPosition(c, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
        area->ensureCursorVisible();
    }
    m_setting = false;
}

void CBcdDataEdit::SetLimit(int bytes) {
    // The limit counts bytes; the one-line control counts characters, never fewer.
    auto* line = qobject_cast<QLineEdit*>(GetWidget());
    if (!line)
        return;
    const int limit = std::max(bytes, std::max(int(line->text().length()), 1));
    if (line->maxLength() == limit)
        return;
    // The control sets its text again for a new limit, which moves the caret to the end.
    int first = 0, end = 0;
    GetSelection(&first, &end);
    const bool atStart = CaretAtStart(line);
    m_setting = true;
    line->setMaxLength(limit);
    m_setting = false;
    Reselect(first, end, atStart);
}

void CBcdDataEdit::OnUpdate() {
    CBcdSheet* sheet = m_page->sheet;
    if (!sheet || sheet->mergeLinked)
        return;
    CBcdDataPage& m = *sheet->models.data;
    const CString typed = GetText();
    int first = 0, end = 0;
    GetSelection(&first, &end);
    int caret = end;
    CString kept = m.FilterTyped(typed, &caret);
    if (m.maxLength > 0 && kept.GetLength() > m.TextLimit() &&
        kept.GetLength() > m_accepted.GetLength()) {
        // Beyond the limit: the change is refused, the caret where it was made.
        caret = std::clamp(end - (typed.GetLength() - m_accepted.GetLength()), 0,
                           m_accepted.GetLength());
        kept = m_accepted;
        m.PairMarkers(kept, nullptr);
    }
    if (kept != typed) {
        SetText(kept);
        SetSelection(caret, caret);
    }
    m.text = kept;
    m_accepted = kept;
    SetLimit(m.TextLimit());
    if (feedbackEnabled)
        UpdateFeedback(0);
    sheet->UpdateOkButton(TRUE);
}

CBcdDataPage* CBcdDataEdit::Model(int* first, int* end) {
    CBcdSheet* sheet = m_page->sheet;
    if (!sheet || !GetWidget())
        return nullptr;
    CBcdDataPage& m = *sheet->models.data;
    m.text = GetText();
    GetSelection(first, end);
    return &m;
}

void CBcdDataEdit::Reselect(int first, int end, bool caretAtStart) {
    if (caretAtStart)
        SetSelection(end, first);
    else
        SetSelection(first, end);
}

void CBcdDataEdit::UpdateFeedback(UINT key) {
    int first = 0, end = 0;
    CBcdDataPage* model = Model(&first, &end);
    if (!model)
        return;
    CBcdDataPage& m = *model;
    const int wasFirst = first, wasEnd = end;
    m.SnapSelection(key == 0 || key == VK_LEFT || key == VK_UP, &first, &end);
    if (first != wasFirst || end != wasEnd)
        Reselect(first, end, CaretAtStart(GetWidget()));
    m_page->ShowCharName();
    BOOL checked = FALSE, enabled = FALSE;
    m.NumberingButtonState(first, end, &checked, &enabled);
    m_page->CheckDlgButton(IDC_BCD_NUMBERING, checked ? 1 : 0);
    if (QWidget* button = m_page->GetDlgItemWidget(IDC_BCD_NUMBERING))
        button->setEnabled(enabled != FALSE);
    m_page->sheet->UpdateOkButton(TRUE);
}

void CBcdDataEdit::SetRange(BOOL on) {
    int first = 0, end = 0;
    CBcdDataPage* model = Model(&first, &end);
    if (!model)
        return;
    CBcdDataPage& m = *model;
    m.PairMarkers(m.text, nullptr);
    if (!m.SetRange(on, &first, &end)) {
        UpdateFeedback(0);
        return;
    }
    feedbackEnabled = FALSE;
    SetText(m.text);
    OnUpdate();
    feedbackEnabled = TRUE;
    GetWidget()->setFocus();
    SetSelection(first, end);
    SetLimit(m.TextLimit());
}
