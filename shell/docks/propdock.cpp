/*
 * Hosts six property panels in one dock and keeps them in step with the active label. OnCommand
 * routes a control's id to its panel's handler, which updates the panel's state and posts the
 * change to the active view or a command to the main window. The other way, Refresh and
 * OnPanelMessage read the label or a report and write the controls, mostly with m_bShowing set so
 * that the writes are not taken for input. Visibility and places come from m_model and reach the
 * widgets through RecalcPanels. A text binding has to be registered before CreateDock builds the
 * panels.
 */
#include "shell/docks/propdock.h"

#include "database/document/dbconnect.h"
#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/printers/label_printer_info.h"
#include "platform/core/services.h"
#include "platform/framework/frame.h"
#include "platform/framework/textconv.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/dbpanel_source.h"
#include "shell/mainfrm.h"
#include "shell/zvapp.h"
#include "shell/zvview.h"
#include "text/fontobj.h"
#include "text/fontpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using zvfw::FromQString;
using zvfw::ToQString;

namespace {
// The property dock of the main frame, and how long typing waits before it applies.
struct PropertyDockState {
    // Not owned: CreateDock sets it and the dock's destructor clears it.
    CPropertyDock* dock = nullptr;
    // In milliseconds. Read at each keystroke, so a new value also works for edits that already
    // exist.
    int typingDelay = kDockTypingDelayMs;
};

PropertyDockState& DockState() {
    return zv::CurrentServices().Own<PropertyDockState>();
}
// A local static is constructed at the first call, so a panel can register whenever start-up
// reaches it.
TextPanelBinding& Binding() {
    static TextPanelBinding binding;
    return binding;
}

// The tables are indexed by panel number: 0 page, 1 font, 2 layout, 3 text, 4 color, 5 database.
// BuildPanels fills m_panels in the same order and Refresh uses the bare numbers, so a new panel
// has to be added in each of these places.
constexpr UINT kPanelClose[kDockPanelCount] = {IDC_DOCK_PAGE_CLOSE,   IDC_DOCK_FONT_CLOSE,
                                               IDC_DOCK_LAYOUT_CLOSE, IDC_DOCK_TEXT_CLOSE,
                                               IDC_DOCK_COLOR_CLOSE,  IDC_DOCK_DATABASE_CLOSE};
constexpr UINT kPanelButton[kDockPanelCount] = {IDC_DOCK_SHOW_PAGE,   IDC_DOCK_SHOW_FONT,
                                                IDC_DOCK_SHOW_LAYOUT, IDC_DOCK_SHOW_TEXT,
                                                IDC_DOCK_SHOW_COLOR,  IDC_DOCK_SHOW_DATABASE};
constexpr UINT kPanelNames[kDockPanelCount] = {IDS_PANEL_PAGE, IDS_PANEL_FONT,  IDS_PANEL_LAYOUT,
                                               IDS_PANEL_TEXT, IDS_PANEL_COLOR, IDS_PANEL_DATABASE};
const char* const kPanelLetters[kDockPanelCount] = {"Pg", "F", "L", "T", "C", "DB"};
// Room for the title line and two rows of controls: the second row begins at 44 and is 22 to 24
// high, so it ends at 68 at most.
constexpr int kPanelHeight = 74;
constexpr UINT kPrintSetup = ID_FILE_PRINT_SETUP;

// A double click on the strip behind the dock's controls opens the options.
class CaptionDoubleClick : public QObject {
public:
    // Not the owner of the dock; the parent, the dock's content widget, deletes the filter.
    CaptionDoubleClick(CPropertyDock* dock, QObject* parent) : QObject(parent), m_dock(dock) {}

protected:
    // A double click that a control accepts does not reach the content widget, so this sees those
    // on the bare strip.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonDblClick)
            return false;
        m_dock->OnCaptionCommand(kCaptionOptions);
        return true;
    }

private:
    CPropertyDock* m_dock;
};

// Typing in an edit is applied when the user pauses: a single-shot timer,
// started again by every keystroke, sends the focus back to the label view,
// and the edit applies its value as it loses the focus. Text the panel
// writes itself starts no timer.
void WatchTyping(QLineEdit* edit) {
    // The zvTyped property on the edit means that it holds typed text not yet applied. The timer
    // is a child of the edit and goes with it.
    auto* timer = new QTimer(edit);
    timer->setSingleShot(true);
    // textEdited is emitted for the user's typing but not for setText, so the panel's own writes
    // do not get here.
    QObject::connect(edit, &QLineEdit::textEdited, timer, [edit, timer] {
        edit->setProperty("zvTyped", true);
        // Starting a running timer restarts it, so the delay counts from the last keystroke.
        timer->start(DockState().typingDelay);
    });
    // However the edit was finished, by Enter, by leaving it or by the timer, nothing is pending
    // after this.
    QObject::connect(edit, &QLineEdit::editingFinished, timer, [edit, timer] {
        edit->setProperty("zvTyped", false);
        timer->stop();
    });
    QObject::connect(timer, &QTimer::timeout, edit, [edit] {
        // ShowLayout clears the flag without stopping the timer; the late timeout then does
        // nothing.
        if (!edit->property("zvTyped").toBool())
            return;
        if (CZvView* view = CZvApp::GetActiveLabelView())
            if (QWidget* w = view->GetWidget())
                w->setFocus(Qt::OtherFocusReason);
        // Without a window system the focus may stay: the edit is left all the same.
        if (edit->property("zvTyped").toBool())
            emit edit->editingFinished();
    });
}

// The id names the control on the panel, and the command is what a click posts to the main window.
// The tooltip comes from the command's string.
struct LayoutButton {
    UINT id, command;
    const char* glyph;
};
// The order is the place on the panel: the first eight make the upper row, the other eight the
// lower one.
const LayoutButton kLayoutButtons[] = {{IDC_DOCK_ALIGN_LEFT, ID_ALIGN_LEFT, "|<"},
                                       {IDC_DOCK_ALIGN_HCENTER, ID_ALIGN_HCENTER, "<|"},
                                       {IDC_DOCK_ALIGN_RIGHT, ID_ALIGN_RIGHT, ">|"},
                                       {IDC_DOCK_ALIGN_TOP, ID_ALIGN_TOP, "T"},
                                       {IDC_DOCK_ALIGN_VCENTER, ID_ALIGN_VCENTER, "_"},
                                       {IDC_DOCK_ALIGN_BOTTOM, ID_ALIGN_BOTTOM, "+"},
                                       {IDC_DOCK_GROW, ID_SIZE_GROW, "W"},
                                       {IDC_DOCK_SHRINK, ID_SIZE_SHRINK, "H"},
                                       {IDC_DOCK_FIT, ID_FIT_TO_LABEL, "WH"},
                                       {IDC_DOCK_FIT_KEEP, ID_FIT_TO_LABEL_KEEP, "=="},
                                       {IDC_DOCK_TO_FRONT, ID_OBJECT_TO_FRONT, "^"},
                                       {IDC_DOCK_TO_BACK, ID_OBJECT_TO_BACK, "v"},
                                       {IDC_DOCK_TURN_LEFT, ID_TURN_270, "<"},
                                       {IDC_DOCK_TURN_RIGHT, ID_TURN_90, ">"},
                                       {IDC_DOCK_GROUP, ID_OBJECT_GROUP, "[]"},
                                       {IDC_DOCK_UNGROUP, ID_OBJECT_UNGROUP, "]["}};
// One button serves two targets: labelCommand when a label is active, dbCommand when none is and
// the active window may be a database.
struct DbButton {
    UINT id, labelCommand, dbCommand;
    const char* glyph;
};
const DbButton kDbButtons[] = {{IDC_DOCK_RECORD_FIRST, ID_RECORD_FIRST, ID_DB_FIRST_RECORD, "|<"},
                               {IDC_DOCK_RECORD_PREV, ID_RECORD_PREV, ID_DB_PREV_RECORD, "<"},
                               {IDC_DOCK_RECORD_NEXT, ID_RECORD_NEXT, ID_DB_NEXT_RECORD, ">"},
                               {IDC_DOCK_RECORD_LAST, ID_RECORD_LAST, ID_DB_LAST_RECORD, ">|"}};

// Takes the part after the last newline, the whole text without one, and nothing for a missing
// string.
CString PartAfterNewline(UINT id) {
    CString s;
    if (!s.LoadString(id))
        return s;
    int nl = s.ReverseFind('\n');
    return nl >= 0 ? s.Mid(nl + 1) : s;
}

// Makes one panel button. The id is stored with the button because Item and OnCommand know
// controls by id alone.
QToolButton* ToolButton(QWidget* parent, UINT id, const QString& text, bool checkable,
                        const QRect& r) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(checkable);
    b->setProperty("ctrlId", int(id));
    b->setGeometry(r);
    b->setAutoRaise(false);
    CString tip;
    // A string "Sets bold text\nBold" gives the status bar "Sets bold text" and the tooltip
    // "Bold". Without a newline both show the whole text; without a string both stay empty.
    if (tip.LoadString(id)) {
        int nl = tip.Find('\n');
        b->setToolTip(ToQString(nl >= 0 ? tip.Mid(nl + 1) : tip));
        b->setStatusTip(ToQString(nl >= 0 ? tip.Left(nl) : tip));
    }
    return b;
}

// Makes the empty frame each panel starts from. For a width of 272 the title runs from 4 to 250
// and the close button starts at 254, so the two do not overlap.
QFrame* PanelFrame(QWidget* parent, int width, UINT closeId, UINT titleId) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFixedSize(width, kPanelHeight);
    auto* title = new QLabel(ToQString(PartAfterNewline(titleId)), f);
    title->setGeometry(4, 2, width - 26, 14);
    QFont small = title->font();
    // Small, yet readable: 10 points become 8.5, and anything that would fall below 6 is held at
    // 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    title->setFont(small);
    ToolButton(f, closeId, "x", false, QRect(width - 18, 2, 15, 14));
    return f;
}

// Built at each call, so a change of the display unit takes effect with the next value shown or
// read. The 720 is the same scale ShowLayout uses to work out the least margin.
CMeasureUnit Unit() {
    CMeasureUnit u;
    u.Set(GetDisplayUnit(FALSE), 720);
    return u;
}

// The panels make it 16 pixels wide, so it serves as a pair of arrows while the value is shown in
// the edit beside it.
QSpinBox* ArrowSpin(QWidget* parent, UINT id, const QRect& r) {
    auto* s = new QSpinBox(parent);
    s->setProperty("ctrlId", int(id));
    s->setGeometry(r);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return s;
}
} // namespace

// BuildTextPanel reads the binding once to make the status object and enable the controls.
// Registered after CreateDock, it would leave the text panel disabled and PostText without a
// status to send.
void RegisterTextPanel(TextPanelBinding binding) {
    Binding() = std::move(binding);
}

CPropertyDock* GetPropertyDock() {
    return DockState().dock;
}

// Zero or a negative value brings back the default delay.
void CPropertyDock::SetTypingDelay(int ms) {
    DockState().typingDelay = ms > 0 ? ms : kDockTypingDelayMs;
}

CPropertyDock::CPropertyDock() : m_fontStatus(std::make_unique<CFontStatus>()) {
    m_model.LoadSettings(AfxGetApp(), CZvApp::GetColorPanelDefault());
    CZvObj defaults;
    // Colors 1 to 3 of a default object: fill, line and back. The numbers are those WM_PANEL_COLOR
    // carries, while m_colors and m_pickers count from 0.
    m_colors = {defaults.GetColor(1), defaults.GetColor(2), defaults.GetColor(3)};
}

CPropertyDock::~CPropertyDock() {
    m_model.SaveSettings(AfxGetApp());
    // Only the dock that is registered clears the entry; a newer one stays reachable.
    if (DockState().dock == this)
        DockState().dock = nullptr;
}

// Searches all descendants of the content at each call and keeps no table. Null before the dock is
// created or for an unknown id, so callers have to test the result.
QWidget* CPropertyDock::Item(int id) const {
    QWidget* content = m_pContent;
    if (!content)
        return nullptr;
    for (QWidget* w : content->findChildren<QWidget*>())
        if (zvfw::WidgetCtrlId(w) == id)
            return w;
    return nullptr;
}

// Works for tool buttons, check boxes and radio buttons alike; any other widget or a missing id is
// passed over.
void CPropertyDock::SetChecked(int id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(Item(id)))
        b->setChecked(on);
}

// A missing button counts as not checked.
bool CPropertyDock::IsChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Item(id));
    return b && b->isChecked();
}

BOOL CPropertyDock::CreateDock(CWnd* frame) {
    if (!Create(frame, 0, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                IDW_PROPERTY_DOCK))
        return FALSE;
    DockState().dock = this;
    CString title;
    if (!title.LoadString(IDS_PROPERTY_DOCK_TITLE))
        title = "Properties";
    GetDockWidget()->setWindowTitle(ToQString(PartAfterNewline(IDS_PROPERTY_DOCK_TITLE)));
    EnableDocking(CBRS_ALIGN_ANY);
    BuildPanels();
    // After BuildPanels, because the controls must exist before their notifications can be
    // connected.
    zvfw::ConnectControlNotifications(this, m_pContent);
    // The strip behind the controls: its menu on a right click, the options
    // on a double click.
    m_pContent->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_pContent, &QWidget::customContextMenuRequested, m_pContent,
                     [this](const QPoint& at) { ShowCaptionMenu(m_pContent->mapToGlobal(at)); });
    m_pContent->installEventFilter(new CaptionDoubleClick(this, m_pContent));
    QPointer<QDockWidget> dw = GetDockWidget();
    QObject::connect(dw, &QDockWidget::topLevelChanged, dw, [this](bool floating) {
        // The model has to know the new state before RecalcPanels asks it for the places.
        m_model.SetDocked(!floating);
        RecalcPanels();
    });
    RecalcPanels();
    // With no panel offered the dock would be an empty strip, so it is hidden, as SetPanelButtons
    // does.
    if (!m_model.OfferedCount())
        GetDockWidget()->hide();
    return TRUE;
}

void CPropertyDock::BuildPanels() {
    QWidget* content = m_pContent;
    QFont f = content->font();
    // Nine tenths of the inherited size, but at least 7 points: 10 become 9, while 7.5 would give
    // 6.75 and is held at 7. The panels are children and take this font over, so it is set before
    // they are built.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.9));
    content->setFont(f);
    const CSize button(24, 22);
    for (int i = 0; i < kDockPanelCount; ++i) {
        // All buttons start at 0, 0; RecalcPanels moves them to the places the model gives them.
        auto* b = ToolButton(content, kPanelButton[i], kPanelLetters[i], true,
                             QRect(0, 0, button.cx, button.cy));
        // Replaces the tooltip ToolButton took from the button's id by the panel's name.
        b->setToolTip(ToQString(PartAfterNewline(kPanelNames[i])));
        m_buttons[size_t(i)] = b;
    }
    m_panels = {BuildPagePanel(), BuildFontPanel(),  BuildLayoutPanel(),
                BuildTextPanel(), BuildColorPanel(), BuildDatabasePanel()};
    // The length, margin, point size and pitch edits apply typing after a pause.
    for (int id : {IDC_DOCK_PAGE_LENGTH, IDC_DOCK_PAGE_MARGIN, IDC_DOCK_TEXT_CHAR_PITCH,
                   IDC_DOCK_TEXT_LINE_PITCH})
        if (auto* e = qobject_cast<QLineEdit*>(Item(id)))
            WatchTyping(e);
    if (auto* size = qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_SIZE)))
        if (QLineEdit* e = size->lineEdit())
            WatchTyping(e);
    // The widths are read from the finished frames, so a panel's width is stated only in its
    // builder.
    std::array<int, kDockPanelCount> widths{};
    for (int i = 0; i < kDockPanelCount; ++i)
        widths[size_t(i)] = m_panels[size_t(i)]->width();
    // The height handed over is 74 + 12 = 86. The first RecalcPanels in CreateDock needs these
    // sizes.
    m_model.SetSizes(button, widths, kPanelHeight + 12);
}

QFrame* CPropertyDock::BuildPagePanel() {
    QFrame* p = PanelFrame(m_pContent, 272, IDC_DOCK_PAGE_CLOSE, IDS_PANEL_PAGE);
    auto* list = new QComboBox(p);
    list->setProperty("ctrlId", IDC_DOCK_PAGE_LIST);
    list->setGeometry(4, 18, 150, 22);
    auto* tape = new QComboBox(p);
    tape->setProperty("ctrlId", IDC_DOCK_PAGE_TAPE);
    tape->setGeometry(158, 18, 88, 22);
    // Lies exactly where the tape list is: ShowLayout shows one of the two, depending on the mode.
    // It is found there by its object name, not by a control id.
    auto* width = new QLabel(p);
    width->setObjectName("widthText");
    width->setGeometry(158, 18, 88, 22);
    width->hide();
    auto* length = new QLineEdit(p);
    length->setProperty("ctrlId", IDC_DOCK_PAGE_LENGTH);
    length->setGeometry(4, 44, 70, 22);
    QSpinBox* lengthSpin = ArrowSpin(p, IDC_DOCK_PAGE_LENGTH_SPIN, QRect(74, 44, 16, 22));
    // valueChanged comes for setValue as well as for the user's steps; m_bShowing tells them
    // apart.
    QObject::connect(lengthSpin, &QSpinBox::valueChanged, p, [this](int v) {
        if (m_bShowing || m_page.mode != kPagePanelMedia)
            return;
        // A spin step: the length in the display unit's steps, never zero.
        LONG length = std::min<LONG>(Unit().FromSpin(v, 0), m_page.maxLength);
        // Zero is refused. A step to the present length counts only while the length is automatic,
        // because it then fixes that length.
        if (length <= 0 || (length == m_page.length && !m_page.autoLength))
            return;
        // Stepping from the automatic length sets a fixed one.
        LeaveAutoLength();
        // LeaveAutoLength has posted the end of the automatic length before this length is posted,
        // so the view receives the two in that order.
        m_page.length = length;
        m_bShowing = true;
        if (auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_LENGTH)))
            e->setText(ToQString(Unit().Format(int(length), TRUE)));
        m_bShowing = false;
        PostPage(ZV_PAGE_LENGTH, length);
    });
    auto* autoLen = new QCheckBox(p);
    autoLen->setProperty("ctrlId", IDC_DOCK_PAGE_AUTO_LENGTH);
    autoLen->setGeometry(92, 46, 50, 18);
    autoLen->setText(ToQString(AutoLengthText()));
    auto* margin = new QLineEdit(p);
    margin->setProperty("ctrlId", IDC_DOCK_PAGE_MARGIN);
    margin->setGeometry(144, 44, 50, 22);
    QSpinBox* marginSpin = ArrowSpin(p, IDC_DOCK_PAGE_MARGIN_SPIN, QRect(194, 44, 16, 22));
    auto* marginTimer = new QTimer(p);
    marginTimer->setSingleShot(true);
    marginTimer->setInterval(2000);
    // The margin is read when the timer fires, so it is the last one set.
    QObject::connect(marginTimer, &QTimer::timeout, p,
                     [this] { PostPage(ZV_PAGE_MARGIN_RECALC, m_page.margin); });
    // Each step posts the margin and restarts the two seconds: five quick steps post
    // ZV_PAGE_MARGIN five times and ZV_PAGE_MARGIN_RECALC once.
    QObject::connect(marginSpin, &QSpinBox::valueChanged, p, [this, marginTimer](int v) {
        if (m_bShowing || m_page.mode != kPagePanelMedia)
            return;
        // Only the lower limit is kept here; the upper one is the spin's range, which ShowLayout
        // sets.
        m_page.margin = std::max<LONG>(0, Unit().FromSpin(v, 0));
        m_bShowing = true;
        if (auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_MARGIN)))
            e->setText(ToQString(Unit().Format(int(m_page.margin), TRUE)));
        m_bShowing = false;
        PostPage(ZV_PAGE_MARGIN, m_page.margin);
        // The full recalculation follows when the steps have settled.
        marginTimer->start();
    });
    // Both are checkable and independent as far as Qt knows; OnPageCommand makes them behave as a
    // pair.
    ToolButton(p, IDC_DOCK_PAGE_LANDSCAPE, "L", true, QRect(214, 44, 18, 22));
    ToolButton(p, IDC_DOCK_PAGE_PORTRAIT, "P", true, QRect(232, 44, 18, 22));
    ToolButton(p, IDC_DOCK_PAGE_PRINTER, "...", false, QRect(250, 44, 18, 22));
    return p;
}

QFrame* CPropertyDock::BuildFontPanel() {
    QFrame* p = PanelFrame(m_pContent, 232, IDC_DOCK_FONT_CLOSE, IDS_PANEL_FONT);
    auto* face = new QComboBox(p);
    face->setProperty("ctrlId", IDC_DOCK_FONT_FACE);
    face->setGeometry(4, 18, 160, 22);
    // Called before the static font list is read. If the list is still null, the face box stays
    // empty.
    GetFontPanel();
    if (CFontPanel::s_pFontList)
        for (const ENUMLOGFONT& e : *CFontPanel::s_pFontList)
            // Face names are code-page text, whatever the user's locale.
            face->addItem(ToQString(CString(e.elfLogFont.lfFaceName)));
    auto* size = new QComboBox(p);
    // The entries are suggestions; any size can be typed.
    size->setEditable(true);
    size->setProperty("ctrlId", IDC_DOCK_FONT_SIZE);
    size->setGeometry(168, 18, 60, 22);
    for (int s : {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72})
        size->addItem(QString::number(s));
    // Comes for Enter and for leaving the box. BuildPanels also puts WatchTyping on this edit, so
    // a pause in typing ends here as well.
    if (QLineEdit* e = size->lineEdit())
        QObject::connect(e, &QLineEdit::editingFinished, e, [this] { ApplyPointSize(); });
    ToolButton(p, IDC_DOCK_FONT_BOLD, "B", true, QRect(4, 44, 18, 22));
    ToolButton(p, IDC_DOCK_FONT_ITALIC, "I", true, QRect(22, 44, 18, 22));
    ToolButton(p, IDC_DOCK_FONT_UNDERLINE, "U", true, QRect(44, 44, 18, 22));
    ToolButton(p, IDC_DOCK_FONT_DOUBLE_UNDERLINE, "UU", true, QRect(62, 44, 22, 22));
    ToolButton(p, IDC_DOCK_FONT_STRIKEOUT, "S", true, QRect(88, 44, 18, 22));
    ToolButton(p, IDC_DOCK_FONT_DOUBLE_STRIKEOUT, "SS", true, QRect(106, 44, 22, 22));
    // The six ids run on from IDC_DOCK_FONT_EFFECT1, and button k stands for effect k + 1. No
    // effect is shown by all six being off.
    for (int k = 0; k < 6; ++k)
        ToolButton(p, UINT(IDC_DOCK_FONT_EFFECT1 + k), QString::number(k + 1), true,
                   QRect(132 + k * 16, 44, 16, 22));
    GetFontPanel()->GetFontStatus(*m_fontStatus);
    FontPanelState s;
    s.face = m_fontStatus->m_strFace;
    s.style = m_fontStatus->m_nStyle;
    s.point = m_fontStatus->m_nPoint;
    s.effect = m_fontStatus->m_nEffect;
    s.strikeout = m_fontStatus->m_nStrikeout;
    s.underline = m_fontStatus->m_nUnderline;
    // A null source says that the state belongs to no selected object but is the default for new
    // text.
    m_font.ShowState(s, nullptr);
    // The boxes show the defaults from the start: a size box left on its
    // list's first entry would hand that size to the next text it touches.
    ShowFont();
    return p;
}

// The width is 8 + 8 * 22 = 184: eight buttons and a border of 4 on each side.
QFrame* CPropertyDock::BuildLayoutPanel() {
    QFrame* p = PanelFrame(m_pContent, 8 + 8 * 22, IDC_DOCK_LAYOUT_CLOSE, IDS_PANEL_LAYOUT);
    int i = 0;
    for (const LayoutButton& b : kLayoutButtons) {
        // Eight to a row: button 10 is in column 2 of the second row, at x = 4 + 44 = 48 and y =
        // 18 + 26 = 44.
        QToolButton* tb =
            ToolButton(p, b.id, b.glyph, false, QRect(4 + (i % 8) * 22, 18 + (i / 8) * 26, 22, 24));
        CString prompt;
        if (prompt.LoadString(b.command)) {
            int nl = prompt.Find('\n');
            tb->setToolTip(ToQString(nl >= 0 ? prompt.Mid(nl + 1) : prompt));
        }
        // Disabled until RefreshLayoutPanel has asked the active view about the command.
        tb->setEnabled(false);
        ++i;
    }
    return p;
}

QFrame* CPropertyDock::BuildTextPanel() {
    QFrame* p = PanelFrame(m_pContent, 252, IDC_DOCK_TEXT_CLOSE, IDS_PANEL_TEXT);
    // In groups: three horizontal and three vertical alignments, three line pitch presets,
    // horizontal and vertical writing, three options. The ids must run on from
    // IDC_DOCK_TEXT_HALIGN in this order, since a button's id is the first one plus its index.
    const char* glyphs[] = {"L", "C", "R", "T", "M", "B", "-", "0", "+", "H", "V", "1", "2", "3"};
    for (int k = 0; k < 14; ++k)
        ToolButton(p, UINT(IDC_DOCK_TEXT_HALIGN + k), glyphs[k], true,
                   QRect(4 + (k % 7) * 20, 18 + (k / 7) * 26, 20, 24));
    auto* cp = new QLineEdit(p);
    cp->setProperty("ctrlId", IDC_DOCK_TEXT_CHAR_PITCH);
    cp->setGeometry(150, 18, 80, 22);
    QSpinBox* charSpin = ArrowSpin(p, IDC_DOCK_TEXT_CHAR_PITCH_SPIN, QRect(230, 18, 16, 22));
    // The negative part lets the pitch go below the normal one, which is 0.
    charSpin->setRange(-100, 300);
    auto* lp = new QLineEdit(p);
    lp->setProperty("ctrlId", IDC_DOCK_TEXT_LINE_PITCH);
    lp->setGeometry(150, 44, 80, 22);
    QSpinBox* lineSpin = ArrowSpin(p, IDC_DOCK_TEXT_LINE_PITCH_SPIN, QRect(230, 44, 16, 22));
    lineSpin->setRange(-100, 100);
    // A spin step is applied to the pitch shown in the edit beside it.
    QObject::connect(charSpin, &QSpinBox::valueChanged, p, [this](int v) {
        if (m_bShowing)
            return;
        auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_TEXT_CHAR_PITCH));
        // valueChanged gives the new value but not the direction, so it is compared with the
        // state: at a pitch of 10, a spin value of 11 is a step of 1 and 9 a step of -1. The step
        // starts from the edit's text, so a pitch typed but not yet applied is counted in.
        int step = v > m_text.State().charPitch ? 1 : -1;
        PostText(m_text.ApplyCharPitch(e ? FromQString(e->text()) : CString(), step));
        // Puts the spin back on the state's pitch, so that the next step is again measured from
        // the right value.
        ShowText();
    });
    QObject::connect(lineSpin, &QSpinBox::valueChanged, p, [this](int v) {
        if (m_bShowing)
            return;
        auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_TEXT_LINE_PITCH));
        // Same as for the character pitch: only the direction is taken from the spin.
        int step = v > m_text.State().linePitch ? 1 : -1;
        PostText(m_text.ApplyLinePitch(e ? FromQString(e->text()) : CString(), step));
        ShowText();
    });
    // With no registered binding nothing could carry out these controls, so all are disabled but
    // the close button; the labels are left alone.
    for (QWidget* w : p->findChildren<QWidget*>())
        if (zvfw::WidgetCtrlId(w) != IDC_DOCK_TEXT_CLOSE && !qobject_cast<QLabel*>(w))
            w->setEnabled(bool(Binding().makeStatus));
    if (Binding().makeStatus) {
        // m_textStatus owns the object, and PostText uses the same one for each message.
        m_textStatus.reset(Binding().makeStatus());
        if (Binding().defaults)
            Binding().defaults(m_text.State());
    }
    return p;
}

QFrame* CPropertyDock::BuildColorPanel() {
    QFrame* p = PanelFrame(m_pContent, 200, IDC_DOCK_COLOR_CLOSE, IDS_PANEL_COLOR);
    const UINT ids[3] = {IDC_DOCK_BRUSH_COLOR, IDC_DOCK_PEN_COLOR, IDC_DOCK_BACK_COLOR};
    const char* labels[3] = {"Fill", "Line", "Back"};
    // Position i is used for the picker, its label and m_colors, and OnCommand sends it as color i
    // + 1. The three arrays have to stay in the same order.
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(labels[i], p);
        l->setGeometry(4 + i * 64, 20, 60, 14);
        m_pickers[i].Create(p, int(ids[i]));
        m_pickers[i].GetWidget()->setGeometry(4 + i * 64, 36, 60, 24);
        m_pickers[i].SelectColor(m_colors[size_t(i)]);
    }
    return p;
}

QFrame* CPropertyDock::BuildDatabasePanel() {
    QFrame* p = PanelFrame(m_pContent, 150, IDC_DOCK_DATABASE_CLOSE, IDS_PANEL_DATABASE);
    int i = 0;
    for (const DbButton& b : kDbButtons) {
        // The record buttons and both radio buttons start disabled; RefreshDatabasePanel enables
        // what the active document allows.
        ToolButton(p, b.id, b.glyph, false, QRect(4 + i * 22, 18, 22, 22))->setEnabled(false);
        ++i;
    }
    auto* names = new QRadioButton("Names", p);
    names->setProperty("ctrlId", IDC_DOCK_FIELD_NAMES);
    names->setGeometry(4, 44, 70, 20);
    auto* values = new QRadioButton("Values", p);
    values->setProperty("ctrlId", IDC_DOCK_FIELD_VALUES);
    values->setGeometry(74, 44, 72, 20);
    names->setEnabled(false);
    values->setEnabled(false);
    auto* pos = new QLabel(p);
    pos->setProperty("ctrlId", IDC_DOCK_RECORD_POSITION);
    // Begins right of the four buttons, which end at 4 + 4 * 22 = 92. Hidden as long as there is
    // no position to show.
    pos->setGeometry(96, 20, 52, 18);
    pos->hide();
    return p;
}

int CPropertyDock::FrameWidth() const {
    CFrameWnd* frame = GetDockingFrame();
    if (frame && frame->GetWidget())
        return frame->GetWidget()->width();
    // Without a frame to measure, a width no real window reaches is given, so that it does not
    // limit the panels.
    return 100000;
}

void CPropertyDock::RecalcPanels() {
    if (!m_pContent)
        return;
    std::array<DockPanelPlace, kDockPanelCount> places;
    // The model works out all places and the total size; the loop only carries them over to the
    // widgets.
    CSize size = m_model.Layout(places);
    for (int i = 0; i < kDockPanelCount; ++i) {
        const DockPanelPlace& pl = places[size_t(i)];
        QAbstractButton* b = m_buttons[size_t(i)];
        b->setVisible(pl.buttonVisible);
        if (pl.buttonVisible)
            b->move(pl.button.x, pl.button.y);
        // Taken from the model, so the button also follows a panel closed by its "x" or shown by
        // WM_PANEL_SHOW.
        b->setChecked(m_model.Shown(i));
        QFrame* p = m_panels[size_t(i)];
        p->setVisible(pl.visible);
        if (pl.visible)
            p->move(pl.panel.x, pl.panel.y);
    }
    // Keeps a minimum of 6 by 1, as the size may be empty when there is nothing to place.
    m_pContent->setFixedSize(std::max(6, int(size.cx)), std::max(1, int(size.cy)));
    // The dock widget is fitted to the content's new fixed size.
    if (QDockWidget* dw = GetDockWidget())
        dw->adjustSize();
}

void CPropertyDock::TogglePanel(int index, bool checked) {
    // The model decides with the frame's width in hand. RecalcPanels then sets the check marks
    // from its answer, so a button shows what the model did and not just the click.
    m_model.Toggle(index, checked, FrameWidth());
    RecalcPanels();
    // The click took the focus to the dock; this gives the keyboard back to the label.
    if (CZvView* v = CZvApp::GetActiveLabelView())
        v->SetFocus();
}

void CPropertyDock::SetPanelButtons(const std::array<BYTE, kDockPanelCount>& offered) {
    m_model.SetOffered(offered);
    // With nothing offered the whole dock is hidden and there is nothing to place.
    if (!m_model.OfferedCount()) {
        if (GetDockWidget())
            GetDockWidget()->hide();
        return;
    }
    RecalcPanels();
}

// --- messages from the panels' controls

BOOL CPropertyDock::OnCommand(WPARAM wParam, LPARAM lParam) {
    // As in a Windows WM_COMMAND, the low word is the control's id and the high word its
    // notification code.
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // The show and close buttons come before the test of m_bShowing, so they work at any time.
    for (int i = 0; i < kDockPanelCount; ++i) {
        if (id == int(kPanelButton[i])) {
            // By the time the click is reported the button has already toggled, so its check mark
            // is the wanted state.
            TogglePanel(i, IsChecked(id));
            return TRUE;
        }
        if (id == int(kPanelClose[i])) {
            TogglePanel(i, false);
            return TRUE;
        }
    }
    // Notifications caused by the panel's own writes end here. Without this, showing a layout
    // would send its values back to the label as if the user had entered them.
    if (m_bShowing)
        return TRUE;
    // The panels are told apart by ranges of ids, so a new control needs an id inside the range of
    // its panel.
    if (id >= IDC_DOCK_PAGE_CLOSE && id <= IDC_DOCK_PAGE_LAST) {
        OnPageCommand(id, code);
        return TRUE;
    }
    if (id >= IDC_DOCK_FONT_CLOSE && id <= IDC_DOCK_FONT_EFFECT6) {
        OnFontCommand(id, code);
        return TRUE;
    }
    for (const LayoutButton& b : kLayoutButtons)
        if (id == int(b.id)) {
            // Takes the same way as a menu command, so the panel needs no layout code of its own.
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, b.command, 0);
            return TRUE;
        }
    if ((id >= IDC_DOCK_TEXT_HALIGN && id <= IDC_DOCK_TEXT_OPTION_LAST) ||
        (id >= IDC_DOCK_TEXT_CHAR_PITCH && id <= IDC_DOCK_TEXT_LINE_PITCH_SPIN)) {
        OnTextCommand(id, code);
        return TRUE;
    }
    const int pickerIds[3] = {IDC_DOCK_BRUSH_COLOR, IDC_DOCK_PEN_COLOR, IDC_DOCK_BACK_COLOR};
    // Only notification code 1 is acted on. The color is kept in m_colors, so a report of the same
    // color from the label leaves the picker alone. The message carries 1 for fill, 2 for line and
    // 3 for back.
    for (int i = 0; i < 3; ++i)
        if (id == pickerIds[i] && code == 1) {
            m_colors[size_t(i)] = m_pickers[i].GetSelectedColor();
            CMainFrame::PostToActiveView(WM_PANEL_COLOR, WPARAM(i + 1),
                                         LPARAM(m_colors[size_t(i)]));
            return TRUE;
        }
    // Without an active label the record buttons mean the database window's records.
    const bool database = CZvApp::GetActiveLabelDoc() == nullptr;
    for (const DbButton& b : kDbButtons)
        if (id == int(b.id)) {
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, database ? b.dbCommand : b.labelCommand, 0);
            return TRUE;
        }
    if (id == IDC_DOCK_FIELD_NAMES || id == IDC_DOCK_FIELD_VALUES) {
        // The choice is kept in the label template, not in a document; RefreshDatabasePanel reads
        // the template's m_bFieldName to check the buttons.
        if (CZvApp* app = CZvApp::Get())
            if (CZvDocTemplate* t = app->GetLabelTemplate())
                t->SetShowFieldNames(id == IDC_DOCK_FIELD_NAMES);
        return TRUE;
    }
    return CDialogBar::OnCommand(wParam, lParam);
}

// With a label view the change goes to that view. With neither a view nor a label document it
// becomes a default for new labels. With a document but no view it is dropped.
void CPropertyDock::PostPage(int code, LPARAM value) {
    if (CZvApp::GetActiveLabelView())
        CMainFrame::PostToActiveView(WM_PANEL_PAGE, WPARAM(code), value);
    else if (!CZvApp::GetActiveLabelDoc())
        CZvDocTemplate::SetLayoutValue(code, value); // the defaults of new labels
}

// Carries out the page panel's controls. m_page.mode decides what the first list holds, and
// ShowLayout sets it.
void CPropertyDock::OnPageCommand(int id, int code) {
    auto* list = qobject_cast<QComboBox*>(Item(IDC_DOCK_PAGE_LIST));
    auto* tape = qobject_cast<QComboBox*>(Item(IDC_DOCK_PAGE_TAPE));
    switch (id) {
    case IDC_DOCK_PAGE_LIST:
        if (code != CBN_SELCHANGE || !list || list->currentIndex() < 0)
            return;
        // In media mode entry 0 is the continuous one: it names no paper, so the tape chosen
        // beside it is sent. The other entries send their own id as ZV_PAGE_PAPER. In the other
        // mode the list holds tapes and sends ZV_PAGE_MEDIA.
        if (m_page.mode == kPagePanelMedia && list->currentIndex() == 0) {
            if (tape && tape->currentIndex() >= 0)
                PostPage(ZV_PAGE_MEDIA, tape->currentData().toInt());
        } else {
            PostPage(m_page.mode == kPagePanelMedia ? ZV_PAGE_PAPER : ZV_PAGE_MEDIA,
                     list->currentData().toInt());
        }
        break;
    case IDC_DOCK_PAGE_TAPE:
        // Selecting a tape sends the tape's id itself, whatever the paper list shows.
        if (code == CBN_SELCHANGE && tape && tape->currentIndex() >= 0)
            PostPage(ZV_PAGE_MEDIA, tape->currentData().toInt());
        break;
    case IDC_DOCK_PAGE_AUTO_LENGTH:
        // m_page.autoLength is not touched here; it follows when the changed layout is shown.
        PostPage(ZV_PAGE_AUTOLENGTH, IsChecked(IDC_DOCK_PAGE_AUTO_LENGTH) ? 1 : 0);
        break;
    case IDC_DOCK_PAGE_LANDSCAPE:
    case IDC_DOCK_PAGE_PORTRAIT:
        // Both are set each time, so a click on the one already chosen cannot leave both off.
        SetChecked(IDC_DOCK_PAGE_LANDSCAPE, id == IDC_DOCK_PAGE_LANDSCAPE);
        SetChecked(IDC_DOCK_PAGE_PORTRAIT, id == IDC_DOCK_PAGE_PORTRAIT);
        PostPage(ZV_PAGE_PORTRAIT, id == IDC_DOCK_PAGE_PORTRAIT ? 1 : 0);
        break;
    case IDC_DOCK_PAGE_LENGTH:
        // Only leaving the edit applies it; notifications during typing are passed over.
        if (code == EN_KILLFOCUS)
            ApplyLength();
        break;
    case IDC_DOCK_PAGE_MARGIN:
        if (code == EN_KILLFOCUS)
            ApplyMargin();
        break;
    case IDC_DOCK_PAGE_PRINTER:
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, kPrintSetup, 0);
        break;
    default:
        break;
    }
}

// ApplyLength compares the edit's text with this one, so everything that shows the automatic
// length has to take its text from here.
CString CPropertyDock::AutoLengthText() {
    CString text;
    if (!text.LoadString(IDS_SETUP_AUTO_LENGTH))
        text = "Auto";
    return text;
}

// Ends the automatic length in the state, in the check box and in the label. Callers post their
// fixed length after it, so the label gets the length when it is no longer automatic.
void CPropertyDock::LeaveAutoLength() {
    if (!m_page.autoLength)
        return;
    m_page.autoLength = false;
    // The check box is written under m_bShowing, or its notification would post the same change
    // again.
    m_bShowing = true;
    SetChecked(IDC_DOCK_PAGE_AUTO_LENGTH, false);
    m_bShowing = false;
    PostPage(ZV_PAGE_AUTOLENGTH, 0);
}

void CPropertyDock::ApplyLength() {
    auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_LENGTH));
    // Read-only is how ShowLayout marks a mode in which the length cannot be set.
    if (!e || e->isReadOnly())
        return;
    CMeasureUnit u = Unit();
    CString text = FromQString(e->text());
    if (m_page.autoLength) {
        // Typing a length over the automatic one fixes the length, as the
        // print setup's page does.
        CString typed = text;
        // Only the comparison uses the trimmed copy: an empty edit, or the word for the automatic
        // length with blanks around it, means that nothing was typed.
        typed.Trim();
        if (typed.IsEmpty() || typed == AutoLengthText())
            return;
        // The old value passed is 0, so text that gives no length ends as 0 and the word for the
        // automatic length is put back.
        const LONG v = std::min(ParsePanelLength(text, u.GetUnit(), 0, true), m_page.maxLength);
        if (v <= 0) {
            m_bShowing = true;
            e->setText(ToQString(AutoLengthText()));
            m_bShowing = false;
            return;
        }
        LeaveAutoLength();
        m_page.length = v;
        // The edit and its spin are brought to the value actually taken, which may be the limit or
        // a rounded form of what was typed.
        m_bShowing = true;
        e->setText(ToQString(u.Format(int(v), TRUE)));
        if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_LENGTH_SPIN)))
            spin->setValue(u.ToSpin(int(v)));
        m_bShowing = false;
        PostPage(ZV_PAGE_LENGTH, v);
        return;
    }
    // Text that still reads as the present length is not parsed: the shown form may be rounded,
    // and reading it back could change the length without anyone having typed.
    if (text == u.Format(int(m_page.length), TRUE))
        return;
    // A length of zero or less is refused: the old value stays.
    LONG v = ParsePanelLength(text, u.GetUnit(), m_page.length, true);
    // A longer length is cut to the printer's limit, which ShowLayout stores.
    v = std::min(v, m_page.maxLength);
    m_bShowing = true;
    e->setText(ToQString(u.Format(int(v), TRUE)));
    if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_LENGTH_SPIN)))
        spin->setValue(u.ToSpin(int(v)));
    m_bShowing = false;
    // The edit is rewritten in any case, but only a real change is posted.
    if (v != m_page.length) {
        m_page.length = v;
        PostPage(ZV_PAGE_LENGTH, v);
    }
}

void CPropertyDock::ApplyMargin() {
    auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_MARGIN));
    // Margins are set in media mode only; in the other mode the control is hidden.
    if (!e || m_page.mode != kPagePanelMedia)
        return;
    CMeasureUnit u = Unit();
    CString text = FromQString(e->text());
    // As for the length, unchanged text is not read back, which spares the margin a rounding.
    if (text == u.Format(int(m_page.margin), TRUE))
        return;
    LONG v = ParsePanelLength(text, u.GetUnit(), m_page.margin, false);
    // Half the greatest length, the same limit the spin's range has: for 7200 the margin ends at
    // 3600.
    v = std::min(v, m_page.maxLength / 2);
    m_bShowing = true;
    e->setText(ToQString(u.Format(int(v), TRUE)));
    if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_MARGIN_SPIN)))
        spin->setValue(u.ToSpin(int(v)));
    m_bShowing = false;
    m_page.margin = v;
    // An edit is finished when it gets here, so the recalculation is asked for at once, without
    // the two seconds the spin waits.
    PostPage(ZV_PAGE_MARGIN_RECALC, v);
}

// Fills the whole page panel from a layout. The answer is FALSE without a layout or content, and
// also when the layout's paper is not in the printer's lists; in that last case the remaining
// controls are still filled.
BOOL CPropertyDock::ShowLayout(const CLayoutSheet* layout) {
    if (!layout || !m_pContent)
        return FALSE;
    // A layout shown ends the typing still pending in the length and margin.
    for (int id : {IDC_DOCK_PAGE_LENGTH, IDC_DOCK_PAGE_MARGIN})
        if (QWidget* e = Item(id))
            e->setProperty("zvTyped", false);
    // Stays set until the end of the method, since nearly everything below writes a control. A
    // return added in between would have to clear it, or OnCommand would go on ignoring the user.
    m_bShowing = true;
    const int unit = GetDisplayUnit(FALSE);
    const PrinterModelInfo* info =
        layout->m_pPrinter ? layout->m_pPrinter->GetModelInfo() : nullptr;
    // Without printer information the panel is in the simple mode with a general limit, and its
    // list stays empty.
    m_page.mode = info ? GetPagePanelMode(info->modelCode, info->tableMode, info->capabilities)
                       : kPagePanelOther;
    m_page.maxLength =
        info ? PagePanelMaxLength(info->maxLength, info->yResolution) : kPanelMaxLength;
    auto* list = qobject_cast<QComboBox*>(Item(IDC_DOCK_PAGE_LIST));
    auto* tape = qobject_cast<QComboBox*>(Item(IDC_DOCK_PAGE_TAPE));
    auto* widthText = m_panels[0]->findChild<QLabel*>("widthText");
    // The entries depend on the printer, so both lists are refilled at each call.
    list->clear();
    tape->clear();
    // Unit 0 takes the millimetre name; any other display unit takes the inch name.
    auto name = [unit](const char* mm, const char* inch) {
        return QString::fromLocal8Bit(unit == 0 ? mm : inch);
    };
    BOOL found = TRUE;
    if (m_page.mode == kPagePanelMedia) {
        list->addItem(ToQString(PartAfterNewline(IDS_SETUP_NO_MEDIA).IsEmpty()
                                    ? CString("Continuous")
                                    : PartAfterNewline(IDS_SETUP_NO_MEDIA)),
                      0);
        // The media follow the continuous entry, so media[i] is at list index i + 1. The lookup
        // below subtracts that 1 again.
        for (const MediaEntry& m : info->media)
            list->addItem(name(m.mmName, m.inchName), int(m.id));
        for (const TapeRecord& t : info->tapes)
            tape->addItem(name(t.mmName, t.inchName), int(t.id));
        int mi = list->findData(int(layout->m_nPaperId));
        int tapeId = int(layout->m_nPaperId);
        // A paper found behind entry 0 brings its own tape with it. Otherwise the layout's id is
        // taken as that of a tape, with the continuous entry in the list: findData gives -1 for an
        // unknown id and 0 for the continuous entry itself.
        if (mi > 0) {
            tapeId = info->media[size_t(mi - 1)].tapeId;
        } else {
            mi = 0;
        }
        list->setCurrentIndex(mi);
        // If the printer has no such tape, the answer becomes FALSE.
        int ti = tape->findData(tapeId);
        if (ti >= 0)
            tape->setCurrentIndex(ti);
        else
            found = FALSE;
        // The least margin: the model's feed at its resolution.
        m_page.marginBold = false;
    } else {
        // In this mode the tapes go into the first list, and OnPageCommand sends their ids as
        // ZV_PAGE_MEDIA.
        if (info)
            for (const TapeRecord& t : info->tapes)
                list->addItem(name(t.mmName, t.inchName), int(t.id));
        int ti = list->findData(int(layout->m_nPaperId));
        if (ti >= 0)
            list->setCurrentIndex(ti);
        else
            found = FALSE;
    }
    const bool m4 = m_page.mode == kPagePanelMedia;
    // The tape list and the width text share one place, so exactly one of them is visible.
    tape->setVisible(m4);
    widthText->setVisible(!m4);
    CMeasureUnit u = Unit();
    m_page.width = layout->m_nWidth;
    widthText->setText(ToQString(u.Format(int(m_page.width), TRUE)));
    for (int id : {IDC_DOCK_PAGE_LENGTH_SPIN, IDC_DOCK_PAGE_AUTO_LENGTH, IDC_DOCK_PAGE_MARGIN,
                   IDC_DOCK_PAGE_MARGIN_SPIN})
        if (QWidget* w = Item(id)) {
            w->setVisible(m4);
            w->setEnabled(m4);
        }
    m_page.autoLength = layout->m_bAutoLength;
    m_page.length = layout->m_nLength;
    m_page.portrait = layout->m_bPortrait;
    auto* length = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_LENGTH));
    // Outside media mode the length is shown but cannot be edited.
    length->setReadOnly(!m4);
    length->setText(m4 && m_page.autoLength ? ToQString(AutoLengthText())
                                            : ToQString(u.Format(int(m_page.length), TRUE)));
    SetChecked(IDC_DOCK_PAGE_AUTO_LENGTH, m_page.autoLength);
    if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_LENGTH_SPIN))) {
        // The range is set before the value, because a spin box forces a value into the range it
        // has at that moment.
        spin->setRange(0, u.ToSpin(int(m_page.maxLength)));
        spin->setValue(u.ToSpin(int(m_page.length)));
    }
    if (m4) {
        m_page.margin = layout->m_margins.top;
        LONG minMargin = 0;
        // Converts the feed from the printer's resolution to the 720 scale: 90 at a resolution of
        // 360 gives 90 * 720 / 360 = 180. The product is formed in long long so that it cannot
        // overflow a LONG.
        if (info && info->xResolution > 0)
            minMargin = LONG((long long)info->currentFeed.length * 720 / info->xResolution);
        // A margin that is at least this minimum is shown in bold.
        m_page.marginBold = m_page.margin >= minMargin;
        auto* margin = qobject_cast<QLineEdit*>(Item(IDC_DOCK_PAGE_MARGIN));
        margin->setText(ToQString(u.Format(int(m_page.margin), TRUE)));
        QFont f = margin->font();
        f.setBold(m_page.marginBold);
        margin->setFont(f);
        if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_PAGE_MARGIN_SPIN))) {
            spin->setRange(0, u.ToSpin(int(m_page.maxLength / 2)));
            spin->setValue(u.ToSpin(int(m_page.margin)));
        }
    }
    // The two buttons are shown only where the printer's mask has this bit; without printer
    // information they are hidden.
    const bool orientation = info && (info->changeMask & 0x10);
    for (int id : {IDC_DOCK_PAGE_LANDSCAPE, IDC_DOCK_PAGE_PORTRAIT})
        if (QWidget* w = Item(id))
            w->setVisible(orientation);
    // One of the two is checked, the other not, as OnPageCommand leaves them after a click.
    SetChecked(IDC_DOCK_PAGE_PORTRAIT, m_page.portrait);
    SetChecked(IDC_DOCK_PAGE_LANDSCAPE, !m_page.portrait);
    m_page.listIndex = list->currentIndex();
    m_page.tapeIndex = tape->currentIndex();
    m_shownPrinter = layout->GetPrinterName();
    m_bShowing = false;
    return found;
}

// --- font panel

void CPropertyDock::ShowFont() {
    // Writes the state in m_font to the controls; nothing is sent to the label. The flag keeps the
    // combo boxes and buttons from reporting these writes as input.
    m_bShowing = true;
    const FontPanelState& s = m_font.State();
    if (auto* face = qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_FACE))) {
        // The whole name has to match, case included. A face that is not installed leaves the box
        // on the entry it had.
        int i = face->findText(ToQString(s.face), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (i >= 0)
            face->setCurrentIndex(i);
    }
    if (auto* size = qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_SIZE))) {
        // Sizes are formatted in a fixed unit, not in the display unit the page panel uses.
        CMeasureUnit points;
        points.Set(2, 720);
        const QString text = ToQString(points.Format(int(s.point), FALSE));
        // The list's current entry follows the size shown (none for a size
        // the list lacks): opening the list then starts from it instead of
        // putting its first entry back into the box.
        size->setCurrentIndex(size->findText(text, Qt::MatchFixedString));
        // Comes last because setCurrentIndex replaces the text and, for -1, clears it; a size
        // missing from the list would otherwise not be seen.
        size->setEditText(text);
    }
    // Bit 1 of the style is italic and bit 2 is bold, so style 3 checks both.
    SetChecked(IDC_DOCK_FONT_ITALIC, s.style & 1);
    SetChecked(IDC_DOCK_FONT_BOLD, s.style & 2);
    // 0 is no line, 1 a single and 2 a double one, so at most one button of each pair is checked.
    SetChecked(IDC_DOCK_FONT_UNDERLINE, s.underline == 1);
    SetChecked(IDC_DOCK_FONT_DOUBLE_UNDERLINE, s.underline == 2);
    SetChecked(IDC_DOCK_FONT_STRIKEOUT, s.strikeout == 1);
    SetChecked(IDC_DOCK_FONT_DOUBLE_STRIKEOUT, s.strikeout == 2);
    // Effect 3 checks the third button only; effect 0 checks none.
    for (int k = 1; k <= 6; ++k)
        SetChecked(IDC_DOCK_FONT_EFFECT1 - 1 + k, int(s.effect) == k);
    m_bShowing = false;
}

// The message is posted with a pointer to the status and handled later, so the status is a member:
// a local one would be gone by then. The first parameter tells the view which of the fields to
// take.
void CPropertyDock::PostFont(DWORD which) {
    const FontPanelState& s = m_font.State();
    m_fontStatus->m_strFace = s.face;
    m_fontStatus->m_nStyle = s.style;
    m_fontStatus->m_nPoint = s.point;
    m_fontStatus->m_nEffect = s.effect;
    m_fontStatus->m_nStrikeout = s.strikeout;
    m_fontStatus->m_nUnderline = s.underline;
    CMainFrame::PostToActiveView(WM_PANEL_FONT, which, LPARAM(m_fontStatus.get()));
}

void CPropertyDock::ApplyPointSize() {
    if (m_bShowing)
        return;
    auto* size = qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_SIZE));
    if (!size)
        return;
    // The box applies a size once however it was finished (Enter, leaving
    // it, or the list's entry matching the typed text): the same size again
    // is no change to send.
    const DWORD shown = m_font.State().point;
    const DWORD which = m_font.ApplyPointText(FromQString(size->currentText()));
    if (m_font.State().point == shown) {
        // Text that was refused or means the same size is replaced by the proper form of the
        // present size.
        ShowFont();
        return;
    }
    PostFont(which);
    // Echoes of the old size from the same selection are held back a moment.
    m_font.StartEchoGuard();
    // After two seconds reports are shown again. The timer hangs on the content widget, so it does
    // not fire once that is gone.
    QPointer<QWidget> guard = m_pContent;
    QTimer::singleShot(2000, m_pContent, [this, guard] {
        if (guard)
            m_font.StopEchoGuard();
    });
    ShowFont();
}

// Most controls go the same way: the click changes m_font, which answers with the fields
// concerned, PostFont sends them, and ShowFont brings the buttons back in line with the state.
void CPropertyDock::OnFontCommand(int id, int code) {
    switch (id) {
    case IDC_DOCK_FONT_FACE:
        if (code == CBN_SELCHANGE)
            if (auto* face = qobject_cast<QComboBox*>(Item(IDC_DOCK_FONT_FACE)))
                PostFont(m_font.ChooseFace(FromQString(face->currentText())));
        break;
    case IDC_DOCK_FONT_SIZE:
        // Typing (and the text a chosen entry puts in the box) is the user's
        // until it is applied: showing the state now would put the old size back.
        if (code == CBN_SELCHANGE)
            ApplyPointSize();
        return;
    case IDC_DOCK_FONT_BOLD:
    case IDC_DOCK_FONT_ITALIC:
        // Bold and italic share one style value, so the state of both buttons is read whichever
        // was clicked.
        PostFont(m_font.SetStyle(IsChecked(IDC_DOCK_FONT_BOLD), IsChecked(IDC_DOCK_FONT_ITALIC)));
        break;
    case IDC_DOCK_FONT_UNDERLINE:
    case IDC_DOCK_FONT_DOUBLE_UNDERLINE:
        // Single and double exclude each other: the partner is switched off, and the clicked
        // button says whether its own line is wanted or taken away.
        SetChecked(id == IDC_DOCK_FONT_UNDERLINE ? IDC_DOCK_FONT_DOUBLE_UNDERLINE
                                                 : IDC_DOCK_FONT_UNDERLINE,
                   false);
        PostFont(m_font.ClickUnderline(id == IDC_DOCK_FONT_UNDERLINE ? 1 : 2, IsChecked(id)));
        break;
    case IDC_DOCK_FONT_STRIKEOUT:
    case IDC_DOCK_FONT_DOUBLE_STRIKEOUT:
        // The same rule as for underlining, with the strikeout pair.
        SetChecked(id == IDC_DOCK_FONT_STRIKEOUT ? IDC_DOCK_FONT_DOUBLE_STRIKEOUT
                                                 : IDC_DOCK_FONT_STRIKEOUT,
                   false);
        PostFont(m_font.ClickStrikeout(id == IDC_DOCK_FONT_STRIKEOUT ? 1 : 2, IsChecked(id)));
        break;
    default:
        if (id >= IDC_DOCK_FONT_EFFECT1 && id <= IDC_DOCK_FONT_EFFECT6) {
            // At most one effect can be on, so the others are switched off first. A click on the
            // active one unchecks it, and that is passed on as off.
            for (int k = IDC_DOCK_FONT_EFFECT1; k <= IDC_DOCK_FONT_EFFECT6; ++k)
                if (k != id)
                    SetChecked(k, false);
            // The number is counted from the first id plus one, so the fourth button passes effect
            // 4.
            PostFont(m_font.ClickEffect(id - IDC_DOCK_FONT_EFFECT1 + 1, IsChecked(id)));
        }
        break;
    }
    ShowFont();
}

// --- text panel

void CPropertyDock::ShowText() {
    // Writes the state in m_text to the controls under the flag, so neither the buttons nor the
    // spins send anything.
    m_bShowing = true;
    const TextPanelState& s = m_text.State();
    // Each group has three buttons with ids in a row, and the value is the index. A value outside
    // 0 to 2, such as a line pitch that is no preset, leaves its group unchecked.
    for (int k = 0; k < 3; ++k) {
        SetChecked(IDC_DOCK_TEXT_HALIGN + k, s.hAlign == k);
        SetChecked(IDC_DOCK_TEXT_VALIGN + k, s.vAlign == k);
        SetChecked(IDC_DOCK_TEXT_PITCH_PRESET + k, m_text.LinePreset() == k);
        SetChecked(IDC_DOCK_TEXT_OPTION + k, s.option == k);
    }
    SetChecked(IDC_DOCK_TEXT_HORIZONTAL, s.vertical == 0);
    SetChecked(IDC_DOCK_TEXT_VERTICAL, s.vertical == 1);
    CString zeroChar, zeroLine;
    if (!zeroChar.LoadString(IDS_CHAR_PITCH_ZERO))
        zeroChar = "Normal";
    if (!zeroLine.LoadString(IDS_LINE_PITCH_ZERO))
        zeroLine = "Normal";
    // A pitch of 0 appears as a word, other values as a number.
    if (auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_TEXT_CHAR_PITCH)))
        e->setText(s.charPitch ? QString::number(s.charPitch) : ToQString(zeroChar));
    if (auto* e = qobject_cast<QLineEdit*>(Item(IDC_DOCK_TEXT_LINE_PITCH)))
        e->setText(s.linePitch ? QString::number(s.linePitch) : ToQString(zeroLine));
    // The spins have to stand on the state's values, because the next step's direction is found by
    // comparing with them.
    if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_TEXT_CHAR_PITCH_SPIN)))
        spin->setValue(s.charPitch);
    if (auto* spin = qobject_cast<QSpinBox*>(Item(IDC_DOCK_TEXT_LINE_PITCH_SPIN)))
        spin->setValue(s.linePitch);
    m_bShowing = false;
}

void CPropertyDock::PostText(DWORD which) {
    // Without a binding there is no status object to fill, so nothing is sent.
    if (!m_textStatus || !Binding().write)
        return;
    // The binding translates the panel's state into its own status object. The message carries a
    // pointer to it, so it has to live on in m_textStatus until the view has read it.
    Binding().write(m_text.State(), m_textStatus.get());
    CMainFrame::PostToActiveView(WM_PANEL_TEXT, which, LPARAM(m_textStatus.get()));
}

void CPropertyDock::OnTextCommand(int id, int code) {
    if ((id == IDC_DOCK_TEXT_CHAR_PITCH || id == IDC_DOCK_TEXT_LINE_PITCH) && code != EN_KILLFOCUS)
        return; // typing: applied when the edit is left
    // Stays 0 when the command changes nothing; PostText is then skipped.
    DWORD which = 0;
    auto text = [this](int edit) {
        auto* e = qobject_cast<QLineEdit*>(Item(edit));
        return e ? FromQString(e->text()) : CString();
    };
    // Within a group the value is the distance from its first id. The line presets are turned into
    // percentages around the middle button: (0 - 1) * 25 = -25, then 0, then 25.
    if (id >= IDC_DOCK_TEXT_HALIGN && id < IDC_DOCK_TEXT_HALIGN + 3)
        which = m_text.SetHAlign(id - IDC_DOCK_TEXT_HALIGN);
    else if (id >= IDC_DOCK_TEXT_VALIGN && id < IDC_DOCK_TEXT_VALIGN + 3)
        which = m_text.SetVAlign(id - IDC_DOCK_TEXT_VALIGN);
    else if (id >= IDC_DOCK_TEXT_PITCH_PRESET && id < IDC_DOCK_TEXT_PITCH_PRESET + 3)
        which = m_text.SetLinePreset((id - IDC_DOCK_TEXT_PITCH_PRESET - 1) * 25);
    else if (id == IDC_DOCK_TEXT_HORIZONTAL || id == IDC_DOCK_TEXT_VERTICAL)
        which = m_text.SetVertical(id - IDC_DOCK_TEXT_HORIZONTAL);
    else if (id >= IDC_DOCK_TEXT_OPTION && id <= IDC_DOCK_TEXT_OPTION_LAST)
        which = m_text.SetOption(id - IDC_DOCK_TEXT_OPTION);
    else if (id == IDC_DOCK_TEXT_CHAR_PITCH && code == EN_KILLFOCUS)
        which = m_text.ApplyCharPitch(text(IDC_DOCK_TEXT_CHAR_PITCH), 0);
    else if (id == IDC_DOCK_TEXT_LINE_PITCH && code == EN_KILLFOCUS)
        which = m_text.ApplyLinePitch(text(IDC_DOCK_TEXT_LINE_PITCH), 0);
    if (which)
        PostText(which);
    // Also runs when nothing was sent: a click has already toggled its button, and this sets the
    // group back to the state.
    ShowText();
}

// --- refresh and the dock's messages

void CPropertyDock::RefreshLayoutPanel() {
    // Asks the active view about each command the way a menu would, so the buttons need no rules
    // of their own. Without a view or frame all are disabled.
    CZvView* view = CZvApp::GetActiveLabelView();
    CFrameWnd* frame = GetDockingFrame();
    for (const LayoutButton& b : kLayoutButtons) {
        QWidget* w = Item(int(b.id));
        if (!w)
            continue;
        if (!view || !frame) {
            w->setEnabled(false);
            continue;
        }
        CCmdUI ui;
        ui.m_nID = b.command;
        ui.DoUpdate(view, TRUE);
        // m_bEnableChanged is set when a handler has decided. A command nobody answered for is
        // therefore disabled, not left at its initial enabled state.
        w->setEnabled(ui.m_bEnabled && ui.m_bEnableChanged);
    }
}

// The pickers are disabled for a monochrome layout.
void CPropertyDock::RefreshColorPanel() {
    CZvDoc* doc = CZvApp::GetActiveLabelDoc();
    if (!doc)
        return;
    const bool mono = doc->GetLayout().m_bMonochrome;
    // Acts only when the answer differs from the last one, as this runs at each refresh. Without
    // an active label the pickers keep their state.
    if (mono == m_monoSeen)
        return;
    m_monoSeen = mono;
    for (auto& p : m_pickers)
        if (p.GetWidget())
            p.GetWidget()->setEnabled(!mono);
}

void CPropertyDock::RefreshDatabasePanel() {
    // The document the panel works for: the active label, else the active
    // database window's document.
    CZvDoc* doc = CZvApp::GetActiveLabelDoc();
    // Looked for only when no label is active: a label takes precedence over a database window.
    CDocument* database = doc ? nullptr : ActiveDatabaseDocument();
    LabelStatistics stats;
    if (doc)
        doc->GetStatistics(stats, FALSE);
    // Choosing between names and values makes sense only for a label with merged fields.
    const bool merged = doc && stats.mergedCount > 0;
    for (int id : {IDC_DOCK_FIELD_NAMES, IDC_DOCK_FIELD_VALUES})
        if (QWidget* w = Item(id))
            w->setEnabled(merged);
    CZvApp* app = CZvApp::Get();
    CZvDocTemplate* t = app ? app->GetLabelTemplate() : nullptr;
    SetChecked(IDC_DOCK_FIELD_NAMES, merged && t && t->m_bFieldName);
    SetChecked(IDC_DOCK_FIELD_VALUES, merged && t && !t->m_bFieldName);
    for (const DbButton& b : kDbButtons)
        if (QWidget* w = Item(int(b.id))) {
            CCmdUI ui;
            ui.m_nID = doc ? b.labelCommand : b.dbCommand;
            // The command is put to the label view or to the database document, whichever the
            // panel works for. With neither it is disabled outright.
            if (CZvView* v = doc ? CZvApp::GetActiveLabelView() : nullptr)
                ui.DoUpdate(v, TRUE);
            else if (database)
                ui.DoUpdate(database, TRUE);
            else
                ui.Enable(FALSE);
            w->setEnabled(ui.m_bEnabled && ui.m_bEnableChanged);
        }
    // With no merged label and no database both stay 0, which gives an empty text and hides the
    // position.
    long current = 0, count = 0;
    if (merged)
        doc->GetRecordPosition(current, count);
    else if (database)
        DatabaseRecordPosition(database, current, count);
    if (auto* pos = qobject_cast<QLabel*>(Item(IDC_DOCK_RECORD_POSITION))) {
        const QString text = RecordPositionText(current, count);
        pos->setText(text);
        pos->setVisible(!text.isEmpty());
    }
}

// The current record counts from 0: 0 of 5 reads "1/5", 7 of 5 is held at "5/5", and -1 gives
// "0/5". With no records the text is empty.
QString RecordPositionText(long current, long count) {
    if (count < 1)
        return QString();
    // The position never shows beyond the count.
    const long shown = std::clamp(current + 1, 0L, count);
    return QStringLiteral("%1/%2").arg(shown).arg(count);
}

void CPropertyDock::RefreshFontPanel() {
    // The font of the first selected text, else the defaults for new text;
    // shown again only when it changed, so typing in the size box stays.
    FontPanelState s;
    // Serves as the identity of the object the font came from, for comparison only; it is not
    // followed later.
    const void* source = nullptr;
    if (CZvView* view = CZvApp::GetActiveLabelView())
        for (POSITION p = view->GetSelection().GetHeadPosition(); p && !source;)
            if (auto* f = dynamic_cast<const CFontObj*>(view->GetSelection().GetNext(p))) {
                // The loop ends at the first text object, so with several selected its font is the
                // one shown.
                const FONTREC& r = f->m_fontMain;
                // The length is bounded because a name that fills the array need not end in a
                // zero.
                s.face = CString(r.lf.lfFaceName, int(strnlen(r.lf.lfFaceName, LF_FACESIZE)));
                s.style = r.flags;
                s.point = DWORD(r.Point);
                s.effect = DWORD(r.Effect);
                s.strikeout = DWORD(r.Strikeout);
                s.underline = DWORD(r.Underline);
                source = f;
            }
    if (!source) {
        CFontStatus defaults;
        GetFontPanel()->GetFontStatus(defaults);
        s.face = defaults.m_strFace;
        s.style = defaults.m_nStyle;
        s.point = defaults.m_nPoint;
        s.effect = defaults.m_nEffect;
        s.strikeout = defaults.m_nStrikeout;
        s.underline = defaults.m_nUnderline;
    }
    // The same object with the same font means nothing to show. A different object counts as a
    // change even if its font is equal.
    if (source == m_lastFontSource && s == m_lastFontState)
        return;
    m_lastFontSource = source;
    m_lastFontState = s;
    // ShowState may turn a state down, for instance an old size coming back while the echo guard
    // is on; the boxes then keep what they show.
    if (m_font.ShowState(s, source))
        ShowFont();
}

void CPropertyDock::Refresh() {
    // Called again and again through WM_PANEL_REFRESH, so each part first checks whether anything
    // changed or only sets enabled states. Panels that are not shown are skipped; the text panel
    // has no part here and is updated by WM_PANEL_TEXT.
    if (!m_pContent)
        return;
    if (m_model.Shown(1))
        RefreshFontPanel();
    if (m_model.Shown(2))
        RefreshLayoutPanel();
    if (m_model.Shown(4))
        RefreshColorPanel();
    if (m_model.Shown(5))
        RefreshDatabasePanel();
    // The page panel follows the active label's layout.
    if (CZvDoc* doc = CZvApp::GetActiveLabelDoc()) {
        const CLayoutSheet& l = doc->GetLayout();
        // One number made from the layout's fields to notice a change without keeping a copy: a
        // length greater by 1 raises it by 31. Overflow just wraps, and different layouts can
        // happen to give the same number. A field that should update the panel has to be part of
        // the sum.
        DWORD stamp = DWORD(l.m_nLength) * 31u + DWORD(l.m_nWidth) * 17u +
                      DWORD(l.m_nPaperId) * 7u + DWORD(l.m_bAutoLength) * 3u +
                      DWORD(l.m_bPortrait) + DWORD(l.m_margins.top) * 131u;
        // The address is compared too, so that changing to another label always shows its layout.
        if (&l != m_lastLayout || stamp != m_lastLayoutStamp) {
            m_lastLayout = &l;
            m_lastLayoutStamp = stamp;
            ShowLayout(&l);
        }
    }
}

// Takes the reports that come to the dock. The same message numbers go out to the view with other
// codes, and the codes handled here mark a report to be shown.
LRESULT CPropertyDock::OnPanelMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int code = int(wParam);
    switch (message) {
    case WM_PANEL_PAGE:
        // The layout in lParam is shown only while a label is active; otherwise the answer is 1
        // and the panel stays as it is.
        if (code == -1) {
            if (!CZvApp::GetActiveLabelDoc())
                return 1;
            return ShowLayout(reinterpret_cast<const CLayoutSheet*>(lParam));
        }
        // The same, but shown whether or not a label is active.
        if (code == -2)
            return ShowLayout(reinterpret_cast<const CLayoutSheet*>(lParam));
        // Forgetting the last layout makes Refresh show the active one again even if its stamp is
        // the same.
        if (code == 64) {
            m_lastLayout = nullptr;
            Refresh();
        }
        return 0;
    case WM_PANEL_FONT: {
        if (code != -1)
            return 0;
        // The parameter is a bare number, so the sender has to pass a live object. The cast then
        // confirms that it is a font panel, and another kind of object is answered with 0.
        auto* holder = dynamic_cast<CFontPanel*>(reinterpret_cast<CObject*>(lParam));
        if (!holder)
            return 0;
        FontPanelState s;
        s.face = holder->m_status.m_strFace;
        s.style = holder->m_status.m_nStyle;
        s.point = holder->m_status.m_nPoint;
        s.effect = holder->m_status.m_nEffect;
        s.strikeout = holder->m_status.m_nStrikeout;
        s.underline = holder->m_status.m_nUnderline;
        // The selection the report comes from: a report for another object
        // is shown even while a typed size is being echoed.
        const void* source = nullptr;
        if (CZvView* v = CZvApp::GetActiveLabelView())
            if (!v->GetSelection().IsEmpty())
                source = v->GetSelection().GetHead();
        if (m_font.ShowState(s, source))
            ShowFont();
        return 1;
    }
    case WM_PANEL_TEXT:
        if (code != -1)
            return 0;
        // The binding reads the report straight into the panel's state, and the controls are
        // written only when it answers yes. Without a binding the message is accepted and ignored.
        if (Binding().read &&
            Binding().read(reinterpret_cast<const CObject*>(lParam), m_text.State()))
            ShowText();
        return 1;
    case WM_PANEL_COLOR:
        if (wParam >= 1 && wParam <= 3) {
            COLORREF c = COLORREF(lParam);
            // wParam 1 to 3 selects the color and is lowered by 1 for the arrays. The color
            // already shown is not set again.
            if (m_colors[wParam - 1] != c) {
                m_colors[wParam - 1] = c;
                m_pickers[wParam - 1].SelectColor(c);
            }
        }
        return 1;
    case WM_PANEL_REFRESH:
        Refresh();
        return 1;
    case WM_PANEL_SHOW:
        // The places are worked out again only when Show returns true.
        if (m_model.Show(code, FrameWidth()))
            RecalcPanels();
        return 1;
    default:
        return 0;
    }
}

LRESULT CPropertyDock::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The panel messages have to be one unbroken range from WM_PANEL_PAGE to WM_PANEL_SHOW for
    // this test.
    if (message >= WM_PANEL_PAGE && message <= WM_PANEL_SHOW)
        return OnPanelMessage(message, wParam, lParam);
    return CDialogBar::WindowProc(message, wParam, lParam);
}

void CPropertyDock::OnUpdateCmdUI(CFrameWnd*, BOOL) {
    // The panels update themselves at idle time (Refresh).
}

// --- the caption strip's menu

std::vector<CPropertyDock::CaptionEntry> CPropertyDock::CaptionMenuEntries() {
    // Describes the menu as it stands at this moment, so it is asked for anew each time the menu
    // opens. Options needs an active label, which OnCaptionCommand tests once more.
    CaptionEntry docked{kCaptionDocked, "Docked", true, IsDocked() != FALSE};
    CaptionEntry options{kCaptionOptions, "Options...", CZvApp::GetActiveLabelDoc() != nullptr,
                         false};
    return {docked, options};
}

void CPropertyDock::OnCaptionCommand(UINT id) {
    switch (id) {
    case kCaptionDocked:
        // A docked bar is made floating and a floating one docked; the topLevelChanged handler
        // then updates the model and the layout.
        SetFloating(IsDocked());
        break;
    case kCaptionOptions:
        // The label opens its options at the property dock's page.
        if (CZvApp::GetActiveLabelDoc())
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, kCaptionOptions, 0);
        break;
    default:
        break;
    }
}

void CPropertyDock::ShowCaptionMenu(const QPoint& global) {
    QMenu menu(m_pContent);
    for (const CaptionEntry& e : CaptionMenuEntries()) {
        CString text;
        // Here only the string's presence matters; PartAfterNewline loads it again to cut off the
        // prompt. Without a string the built-in text is used.
        if (text.LoadString(e.id))
            text = PartAfterNewline(e.id);
        else
            text = e.fallback;
        QAction* a = menu.addAction(ToQString(text));
        a->setEnabled(e.enabled);
        // Docked shows a check mark; Options is a plain item.
        if (e.id == kCaptionDocked) {
            a->setCheckable(true);
            a->setChecked(e.checked);
        }
        a->setData(e.id);
    }
    // exec returns null when the menu is closed without a choice. Otherwise the item's data is the
    // command id.
    if (QAction* chosen = menu.exec(global))
        OnCaptionCommand(chosen->data().toUInt());
}

// Draws the panel's letters in a small box. An index outside the panels gives an empty icon.
QIcon CPropertyDock::GetButtonIcon(int index) const {
    if (index < 0 || index >= kDockPanelCount)
        return QIcon();
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // A one-pixel outline covers one pixel more than the size given, so 15 by 15 reaches the last
    // column and row of the 16-pixel image.
    p.drawRect(0, 0, 15, 15);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, kPanelLetters[index]);
    return QIcon(pm);
}
