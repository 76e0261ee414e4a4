/*
 * Lets the user pick a colour from a drop-down grid, from a colour dialog or with the navigation
 * keys. ColorPaletteModel keeps sixteen fixed colours, any extra ones after them and the current
 * index; the button paints the current colour, and the grid reads the model while it draws.
 * OpenPopup remembers the index in m_openIndex so that a cancelled choice can return to it.
 * ChooseCell, MoreColors and OnKey change the model first and then call Notify, which tells the
 * parent window.
 */
#include "shell/controls/colorpicker.h"

#include "platform/core/services.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/dialog.h"
#include "platform/framework/wndbridge.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFF0000 is blue. The palette code
// copies exactly sixteen entries from either table.
const COLORREF kStandard[16] = {0xFFFFFF, 0x000000, 0xC0C0C0, 0x808080, 0x0000FF, 0x000080,
                                0x00FFFF, 0x008080, 0x00FF00, 0x008000, 0xFFFF00, 0x808000,
                                0xFF0000, 0x800000, 0xFF00FF, 0x800080};
const COLORREF kGreys[16] = {0xFFFFFF, 0xDFDFDF, 0xCFCFCF, 0xC0C0C0, 0xB0B0B0, 0xA0A0A0,
                             0x909090, 0x808080, 0x707070, 0x606060, 0x505050, 0x404040,
                             0x303030, 0x202020, 0x101010, 0x000000};
// The label template's sixteen custom colours, set while a label sets them.
struct CustomColorsSlot {
    using Value = COLORREF*;
};
// Side of a grid cell in pixels; eight columns make the grid 128 pixels wide.
constexpr int kCell = 16;
constexpr int kMoreColorsText = IDS_MORE_COLORS;

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
} // namespace

const COLORREF* ColorPaletteEntries(int mode) {
    return mode == 1 ? kGreys : kStandard;
}

// Stores the pointer and not the colours, so the array must stay alive while it is set. With
// nullptr the pickers use the colour dialog's saved colours.
void SetColorPickerCustomColors(COLORREF* sixteen) {
    zv::CurrentServices().Set<CustomColorsSlot>(sixteen);
}

COLORREF* GetColorPickerCustomColors() {
    COLORREF* custom = zv::Service<CustomColorsSlot>();
    return custom ? custom : CColorDialog::GetSavedCustomColors();
}

// --- ColorPaletteModel

ColorPaletteModel::ColorPaletteModel() : m_colors(kStandard, kStandard + 16) {}

// Replaces the first sixteen colours and leaves the extra ones and the current index alone. The
// same index may then mean another colour: 4 is red in the standard palette and 0xB0B0B0 among the
// greys.
void ColorPaletteModel::SetPaletteMode(int mode) {
    m_mode = mode == 1 ? 1 : 0;
    const COLORREF* p = ColorPaletteEntries(m_mode);
    if (m_colors.size() < 16)
        m_colors.resize(16);
    std::copy(p, p + 16, m_colors.begin());
}

// Rebuilds the list behind the sixteen fixed colours while keeping the current colour, though not
// necessarily its index.
void ColorPaletteModel::Refresh(const COLORREF* custom) {
    const bool hadCurrent = m_current >= 0;
    // Read before the list is cut, because the current index may point at one of the extra colours
    // about to go.
    const COLORREF current = CurrentColor();
    m_colors.resize(16);
    // The grey palette takes no custom colours. Entries of 0xFFFFFFFF, the value GetColor returns
    // for no colour, and colours already listed are skipped: white and two new colours bring the
    // list to 18.
    if (m_mode != 1 && custom)
        for (int i = 0; i < 16; ++i)
            if (custom[i] != 0xFFFFFFFFu &&
                std::find(m_colors.begin(), m_colors.end(), custom[i]) == m_colors.end())
                m_colors.push_back(custom[i]);
    // Finds the former colour again or appends it: a colour that was at index 19 moves to 18 when
    // only two custom colours now come before it.
    m_current = hadCurrent ? AddColor(current) : -1;
}

// An index out of range, such as -1 for no selection, gives COLORREF(-1).
COLORREF ColorPaletteModel::GetColor(int index) const {
    return index >= 0 && index < GetCount() ? m_colors[size_t(index)] : COLORREF(-1);
}

// Returns the index of the first equal colour, so adding a colour twice does not lengthen the
// list.
int ColorPaletteModel::AddColor(COLORREF color) {
    auto it = std::find(m_colors.begin(), m_colors.end(), color);
    if (it != m_colors.end())
        return int(it - m_colors.begin());
    m_colors.push_back(color);
    return GetCount() - 1;
}

void ColorPaletteModel::SetItemColor(int index, COLORREF color) {
    if (index >= 0 && index < GetCount())
        m_colors[size_t(index)] = color;
}

// True only when the current index changed, which lets the caller notify on real changes alone. Up
// and Page Up step back one colour just as Left does, not a whole row.
bool ColorPaletteModel::OnKey(UINT key) {
    int t = m_current;
    switch (key) {
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP:
        t = m_current - 1;
        break;
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
        t = m_current + 1;
        break;
    case VK_HOME:
        t = 0;
        break;
    case VK_END:
        t = GetCount() - 1;
        break;
    default:
        return false;
    }
    // There is no wrapping at either end. With no selection (-1), a forward key gives 0, while a
    // backward key gives -2 and is refused.
    if (t < 0 || t >= GetCount() || t == m_current)
        return false;
    m_current = t;
    return true;
}

// Opens below the button, or above it when there is no room: with the screen ending at 1080, a
// button from 1050 to 1072 and a popup 100 high, 1172 is too far and the top becomes 950. The left
// edge is tested last, so it wins when the popup is wider than the screen.
void ColorPopupPlacement(const CRect& button, const CSize& popup, const CRect& screen,
                         CPoint& topLeft) {
    topLeft = CPoint(button.left, button.bottom);
    if (topLeft.y + popup.cy > screen.bottom)
        topLeft.y = button.top - popup.cy;
    if (topLeft.x + popup.cx > screen.right)
        topLeft.x = screen.right - popup.cx;
    if (topLeft.x < screen.left)
        topLeft.x = screen.left;
}

// --- widgets

namespace {
class PickerWidget : public zvfw::Bridge<QWidget> {
public:
    PickerWidget(CColorPicker* owner, QWidget* parent) : Bridge(owner, parent), m_picker(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(40, 20);
    }
    // Called when the picker is destroyed before its widget; painting, clicks and keys then do
    // nothing for it.
    void Forget() { m_picker = nullptr; }
    QSize sizeHint() const override { return QSize(60, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_picker)
            m_picker->OnPaint(p, width(), height(), hasFocus());
    }
    void mousePressEvent(QMouseEvent*) override {
        setFocus();
        if (m_picker && isEnabled())
            m_picker->OpenPopup();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Only the navigation keys (Page Up/Down, End, Home and the arrows) move here.
        const UINT vk = zvfw::VirtualKey(e->key());
        // These eight keys have consecutive Windows key codes, so one range test covers them.
        // Other keys go on to QWidget.
        if (vk < VK_PRIOR || vk > VK_DOWN) {
            QWidget::keyPressEvent(e);
            return;
        }
        if (m_picker)
            m_picker->OnKey(vk);
    }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    CColorPicker* m_picker;
};
} // namespace

CColorPicker::CColorPicker() = default;

CColorPicker::~CColorPicker() {
    if (auto* w = dynamic_cast<PickerWidget*>(m_pWidget))
        w->Forget();
    // The popup has no parent that would delete it, so the picker does.
    delete m_popup;
}

BOOL CColorPicker::Create(QWidget* parent, int controlId, DWORD style) {
    m_style = style;
    auto* w = new PickerWidget(this, parent);
    AttachOwnedWidget(w);
    SetDlgCtrlID(controlId);
    w->setProperty("ctrlId", controlId);
    // Qt hides a window of this type by itself on a click outside, without a call of ClosePopup.
    // The model needs no restoring then, since opening the popup does not change the current
    // colour.
    m_popup = new QFrame(nullptr, Qt::Popup);
    m_popup->setObjectName("color");
    m_popup->setFrameShape(QFrame::Panel);
    m_popup->setFrameShadow(QFrame::Raised);
    auto* lay = new QVBoxLayout(m_popup);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    m_grid.Create(m_popup, 101);
    // Colours are read from the model while painting, so the grid holds no copies. The black outer
    // and white inner frame keep the selected cell visible on both light and dark colours.
    m_grid.SetCellDrawer([this](QPainter& p, const QRect& cell, int i, bool selected, bool) {
        p.fillRect(cell, ToQColor(m_model.GetColor(i)));
        p.setPen(selected ? QColor(Qt::black) : QColor(128, 128, 128));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        if (selected) {
            p.setPen(Qt::white);
            p.drawRect(cell.adjusted(1, 1, -2, -2));
        }
    });
    lay->addWidget(m_grid.GetWidget());
    m_grid.SetNotifyHandler([this](UINT code) {
        if (code == 1)
            ChooseCell(m_grid.GetCurSel());
    });
    CString more;
    if (!more.LoadString(kMoreColorsText))
        more = "Other...";
    auto* button = new QPushButton(QString::fromLocal8Bit(more.c_str()), m_popup);
    button->setObjectName("more");
    button->setProperty("ctrlId", 102);
    lay->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, m_popup, [this] { MoreColors(); });
    SetPaletteMode(0);
    m_model.Refresh(GetColorPickerCustomColors());
    return TRUE;
}

// Puts the picker in the placeholder's place, taking over its geometry, tool tip, minimum size,
// enabled state and layout slot. Returns FALSE before anything is created when the placeholder or
// its parent is missing.
BOOL CColorPicker::CreateFromPlaceholder(CWnd* dialog, int controlId) {
    QWidget* placeholder = dialog ? dialog->GetDlgItemWidget(controlId) : nullptr;
    if (!placeholder || !placeholder->parentWidget())
        return FALSE;
    QWidget* parent = placeholder->parentWidget();
    // A placeholder without this property gives style 0.
    Create(parent, controlId, DWORD(placeholder->property("pickerStyle").toUInt()));
    m_pWidget->setGeometry(placeholder->geometry());
    m_pWidget->setToolTip(placeholder->toolTip());
    m_pWidget->setMinimumSize(placeholder->minimumSize().expandedTo(QSize(40, 20)));
    // replaceWidget hands the old layout item back to the caller, who has to delete it; it returns
    // null when the placeholder was not in the layout.
    if (QLayout* lay = parent->layout())
        delete lay->replaceWidget(placeholder, m_pWidget);
    else if (parent->layout() == nullptr) {
        // The parent has no layout of its own, so the layouts below it are tried until one holds
        // the placeholder.
        for (QLayout* l : parent->findChildren<QLayout*>())
            if (QLayoutItem* old = l->replaceWidget(placeholder, m_pWidget)) {
                delete old;
                break;
            }
    }
    m_pWidget->setEnabled(placeholder->isEnabled());
    // deleteLater runs only later, from the event loop; until then two widgets would carry the
    // same control id.
    placeholder->setProperty("ctrlId", QVariant());
    placeholder->hide();
    placeholder->deleteLater();
    m_pWidget->show();
    return TRUE;
}

void CColorPicker::SetPaletteMode(int mode) {
    m_model.SetPaletteMode(mode);
    // A disabled picker paints no colour, so it needs no repaint here.
    if (m_pWidget && m_pWidget->isEnabled())
        m_pWidget->update();
}

// Repaints but does not notify, as with the other setters: the parent hears only of choices made
// by the user.
void CColorPicker::SetCurSel(int index) {
    m_model.SetCurSel(index);
    if (m_pWidget)
        m_pWidget->update();
}

int CColorPicker::AddColor(COLORREF color) {
    return m_model.AddColor(color);
}

void CColorPicker::SetItemColor(int index, COLORREF color) {
    m_model.SetItemColor(index, color);
    if (m_pWidget)
        m_pWidget->update();
}

void CColorPicker::SelectColor(COLORREF color) {
    m_model.SelectColor(color);
    if (m_pWidget)
        m_pWidget->update();
}

bool CColorPicker::IsPopupOpen() const {
    return m_popup && m_popup->isVisible();
}

void CColorPicker::OpenPopup() {
    if (!m_popup || !m_pWidget)
        return;
    // The custom colours may have changed since the last opening. The index is saved after this
    // call because Refresh can renumber the current colour.
    m_model.Refresh(GetColorPickerCustomColors());
    m_openIndex = m_model.GetCurSel();
    const int count = m_model.GetCount();
    // Eight colours to a row, rounded up: 18 colours need (18 + 7) / 8 = 3 rows.
    const int rows = (count + 7) / 8;
    m_grid.SetItemCount(count, 8, rows, true);
    // Without a current colour the grid marks its first cell, while m_openIndex stays -1 and the
    // model keeps no selection.
    m_grid.SetCurSel(std::max(0, m_openIndex));
    // The button for more colours is left out when the low four bits of the style are 1 or the
    // palette is grey. This is settled before adjustSize, so the popup shrinks to fit.
    const bool button = !((m_style & 0xF) == 1 || m_model.PaletteMode() == 1);
    if (QWidget* more = m_popup->findChild<QWidget*>("more"))
        more->setVisible(button);
    m_grid.GetWidget()->setFixedSize(8 * kCell, rows * kCell);
    m_popup->adjustSize();
    // The popup opens on the screen that holds its button.
    QPoint g = m_pWidget->mapToGlobal(QPoint(0, 0));
    CRect buttonRect(g.x(), g.y(), g.x() + m_pWidget->width(), g.y() + m_pWidget->height());
    // The middle of the button's top edge decides for a button lying across two screens. If that
    // point is on no screen, the widget's own screen is used.
    QScreen* screen = QGuiApplication::screenAt(g + QPoint(m_pWidget->width() / 2, 0));
    if (!screen)
        screen = m_pWidget->screen();
    QRect sg = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    CPoint at;
    ColorPopupPlacement(buttonRect, CSize(m_popup->width(), m_popup->height()),
                        CRect(sg.left(), sg.top(), sg.left() + sg.width(), sg.top() + sg.height()),
                        at);
    m_popup->move(at.x, at.y);
    m_popup->show();
}

// Notify comes last, so the parent's handler finds the popup hidden and the model up to date.
void CColorPicker::ClosePopup(bool chosen) {
    if (!m_popup)
        return;
    m_popup->hide();
    if (!chosen)
        m_model.SetCurSel(m_openIndex);
    if (m_pWidget)
        m_pWidget->update();
    if (chosen)
        Notify();
}

void CColorPicker::ChooseCell(int index) {
    // A grid can have cells beyond the last colour, such as 18 to 23 in three rows for 18 colours;
    // choosing one counts as cancelling.
    if (index < 0 || index >= m_model.GetCount()) {
        ClosePopup(false);
        return;
    }
    m_model.SetCurSel(index);
    ClosePopup(true);
}

void CColorPicker::MoreColors() {
    // An open popup grabs the mouse and keyboard, so it is hidden before the modal dialog runs.
    if (m_popup)
        m_popup->hide();
    // With no colour selected at opening this is COLORREF(-1), and the dialog starts from black.
    COLORREF start = m_model.GetColor(m_openIndex);
    CColorDialog dlg(start == COLORREF(-1) ? 0 : start, CC_FULLOPEN, this);
    // The dialog works on the shared array itself, so the Refresh after OK reads the custom
    // colours as the user left them.
    dlg.m_lpCustColors = GetColorPickerCustomColors();
    if (dlg.DoModal() != IDOK) {
        m_model.SetCurSel(m_openIndex);
        return;
    }
    m_model.Refresh(GetColorPickerCustomColors());
    m_model.SelectColor(dlg.GetColor());
    if (m_pWidget)
        m_pWidget->update();
    Notify();
}

void CColorPicker::OnPaint(QPainter& p, int width, int height, bool focused) {
    const QPalette& pal = m_pWidget->palette();
    p.fillRect(0, 0, width, height, pal.color(QPalette::Button));
    // The arrow part is as wide as a scroll bar in the current style; the rest of the width is for
    // the colour.
    const int arrow = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QRect swatch(0, 0, width - arrow, height);
    QRect arrowRect(width - arrow, 0, arrow, height);
    QStyleOption opt;
    opt.initFrom(m_pWidget);
    // Leaves a band about 8 pixels high in the middle: a height of 22 trims 11 - 4 = 7 pixels from
    // the top and the bottom.
    opt.rect = arrowRect.adjusted(2, height / 2 - 4, -2, -(height / 2 - 4));
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, m_pWidget);
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(QRect(0, 0, width - 1, height - 1));
    QRect inner = swatch.adjusted(2, 2, -1, -2);
    // A disabled picker, or one without a selection, shows only the button's background.
    if (m_pWidget->isEnabled() && m_model.GetCurSel() >= 0)
        p.fillRect(inner, ToQColor(m_model.CurrentColor()));
    if (focused) {
        p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

// Changes the colour directly, without opening the popup; a key that moves nothing sends no
// notice.
void CColorPicker::OnKey(UINT key) {
    if (m_model.OnKey(key)) {
        m_pWidget->update();
        Notify();
    }
}

// Packs the control id into the low word and notification code 1 into the high word. lParam
// carries the picker's own pointer, and SendMessage returns only after the parent has handled the
// message.
void CColorPicker::Notify() {
    CWnd* parent = GetParent();
    if (parent)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), 1), LPARAM(this));
}

void DDX_ColorPicker(CDataExchange* dx, int controlId, COLORREF& color) {
    QWidget* w = dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItemWidget(controlId) : nullptr;
    auto* picker = dynamic_cast<CColorPicker*>(CWnd::FromWidget(w));
    if (!picker)
        return;
    // Without a selection, saving leaves the caller's colour as it was. Loading goes through
    // SelectColor and so sends no notice.
    if (dx->m_bSaveAndValidate) {
        if (picker->GetCurSel() >= 0)
            color = picker->GetSelectedColor();
    } else {
        picker->SelectColor(color);
    }
}
