/*
 * Lets the user edit a label object's drawing attributes, colours and position in a modal property
 * sheet. RunObjectPropertySheet hands the object to the runner registered for its class or nearest
 * base, or else opens the general sheet. That sheet's DoModal moves the values from the object
 * into each page's data and from there into the page's model, and on OK takes them back the same
 * way. While the sheet is open the controls are only views: a change goes into the model, and the
 * drawing and position pages then redisplay themselves from it with m_bShowing set, so that their
 * own updates are not taken for user input.
 */
#include "shell/propsheet/objproperty.h"
#include "platform/framework/resources.h"

#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/obj_drawcontext.h"
#include "document/objects/zvobj.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>

#include <map>
#include <typeinfo>

namespace {
// Pairs of control ID and help ID, closed by a pair of zeros. A new control needs both values,
// placed before the zeros; the two tables below have the same form.
const DWORD kDrawHelp[] = {IDC_DRAW_PATTERN,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_PATTERN),
                           IDC_DRAW_BRUSH_GROUP,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_BRUSH_GROUP),
                           IDC_DRAW_MODE_GROUP,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_MODE_GROUP),
                           IDC_DRAW_TRANSPARENT,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_TRANSPARENT),
                           IDC_DRAW_HIDDEN1,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_HIDDEN1),
                           IDC_DRAW_WIDTH_SPIN,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_WIDTH_SPIN),
                           IDC_DRAW_LINE_STYLE,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_LINE_STYLE),
                           IDC_DRAW_WIDTH,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_WIDTH),
                           IDC_DRAW_PEN_GROUP,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_PEN_GROUP),
                           IDC_DRAW_INVERTED,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_INVERTED),
                           IDC_DRAW_FILL,
                           ControlHelpId(IDD_OBJ_DRAW_PAGE, IDC_DRAW_FILL),
                           0,
                           0};
const DWORD kColorHelp[] = {IDC_COLOR_BACK,
                            ControlHelpId(IDD_OBJ_COLOR_PAGE, IDC_COLOR_BACK),
                            IDC_COLOR_BRUSH,
                            ControlHelpId(IDD_OBJ_COLOR_PAGE, IDC_COLOR_BRUSH),
                            IDC_COLOR_PEN,
                            ControlHelpId(IDD_OBJ_COLOR_PAGE, IDC_COLOR_PEN),
                            IDC_COLOR_MORE,
                            ControlHelpId(IDD_OBJ_COLOR_PAGE, IDC_COLOR_MORE),
                            0,
                            0};
const DWORD kPosHelp[] = {IDC_POS_ROTATE_0,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_ROTATE_0),
                          IDC_POS_ROTATE_90,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_ROTATE_90),
                          IDC_POS_ROTATE_180,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_ROTATE_180),
                          IDC_POS_ROTATE_270,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_ROTATE_270),
                          IDC_POS_ROTATION_GROUP,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_ROTATION_GROUP),
                          IDC_POS_HEIGHT,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_HEIGHT),
                          IDC_POS_HEIGHT_SPIN,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_HEIGHT_SPIN),
                          IDC_POS_LEFT,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_LEFT),
                          IDC_POS_LEFT_LABEL,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_LEFT_LABEL),
                          IDC_POS_LEFT_SPIN,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_LEFT_SPIN),
                          IDC_POS_GROUP,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_GROUP),
                          IDC_POS_TOP,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_TOP),
                          IDC_POS_TOP_SPIN,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_TOP_SPIN),
                          IDC_POS_WIDTH,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_WIDTH),
                          IDC_POS_WIDTH_SPIN,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_WIDTH_SPIN),
                          IDC_POS_KEEP_ASPECT,
                          ControlHelpId(IDD_OBJ_POS_PAGE, IDC_POS_KEEP_ASPECT),
                          0,
                          0};

// Size in pixels of a sample and of the combo boxes' icons. Fill samples are drawn at twice this
// height and scaled down when shown.
constexpr int kSampleW = 64, kSampleH = 16;

QString NoneText() {
    CString s;
    if (!s.LoadString(IDS_ATTR_NONE))
        s = "None";
    return zvfw::ToQString(s);
}

// The sample starts out white and stays so if the DC, the bitmap or the brush cannot be made, so
// the list still gets an entry. The bitmap is declared before the brush made from it and therefore
// outlives it.
QIcon PatternSample(int cell) {
    QImage img(kSampleW, kSampleH, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    if (dc.CreateImageDC(&img)) {
        CBitmap bm;
        CBrush brush;
        if (CreatePatternBitmap(&bm, cell) && brush.CreatePatternBrush(&bm)) {
            CRect r(0, 0, kSampleW, kSampleH);
            dc.FillRect(&r, &brush);
        }
        dc.DeleteDC();
    }
    return QIcon(QPixmap::fromImage(img));
}

QIcon FillSample(int index, BOOL mono) {
    QImage img(kSampleW, kSampleH * 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    if (dc.CreateImageDC(&img)) {
        CRect r(0, 0, kSampleW, kSampleH * 2);
        CZvObj::FillPattern(&dc, &r, index, nullptr, mono);
        dc.DeleteDC();
    }
    return QIcon(QPixmap::fromImage(img));
}

// Any style not named here is drawn solid. That includes ZV_PS_NULL, but FillCombo shows that one
// as text and never asks for its sample.
QIcon LineSample(int style) {
    QPixmap pm(kSampleW, kSampleH);
    pm.fill(Qt::white);
    QPainter p(&pm);
    Qt::PenStyle s = style == ZV_PS_DASH         ? Qt::DashLine
                     : style == ZV_PS_DOT        ? Qt::DotLine
                     : style == ZV_PS_DASHDOT    ? Qt::DashDotLine
                     : style == ZV_PS_DASHDOTDOT ? Qt::DashDotDotLine
                                                 : Qt::SolidLine;
    p.setPen(QPen(Qt::black, 1, s));
    // Runs from x = 3 to x = 60 at y = 8, which leaves three white pixels at either end of the 64.
    p.drawLine(3, kSampleH / 2, kSampleW - 4, kSampleH / 2);
    return QIcon(pm);
}

// Entries keep the order of items, because ShowModel and OnCommand exchange plain list positions
// with the model; sorting or filtering here would select the wrong value. The entry equal to
// noneValue gets a word in place of a picture.
void FillCombo(QComboBox* combo, const std::vector<int>& items,
               const std::function<QIcon(int)>& sample, int noneValue) {
    if (!combo)
        return;
    combo->clear();
    combo->setIconSize(QSize(kSampleW, kSampleH));
    for (int v : items) {
        if (v == noneValue)
            combo->addItem(NoneText(), v);
        else
            combo->addItem(sample(v), QString(), v);
    }
}

// A static inside the function is built on first use, so a sheet can be registered during start-up
// whatever the order in which source files are initialised. The key is the address of the class
// record, not its name.
std::map<const CRuntimeClass*, ObjectSheetRunner>& Runners() {
    static std::map<const CRuntimeClass*, ObjectSheetRunner> runners;
    return runners;
}

// Empty until SetRunHook fills it; while it is empty, DoModal shows the real dialog.
CZvObjProperty::RunHook& Hook() {
    static CZvObjProperty::RunHook hook;
    return hook;
}
} // namespace

// --- CDrawDlg

QComboBox* CDrawDlg::Combo(int id) const {
    // Null when the control is missing or is not a combo box. OnCommand relies on this, since it
    // asks for every ID that reaches it, buttons included.
    return qobject_cast<QComboBox*>(GetDlgItemWidget(id));
}

BOOL CDrawDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kDrawHelp);
    const BOOL mono = m_bMonoSample;
    // The last argument names the value shown as the word for none: 0 for patterns and fills, but
    // ZV_PS_NULL for line styles.
    FillCombo(
        Combo(IDC_DRAW_PATTERN), m_model.Patterns(), [](int v) { return PatternSample(v); }, 0);
    FillCombo(
        Combo(IDC_DRAW_FILL), m_model.Fills(), [mono](int v) { return FillSample(v, mono); }, 0);
    FillCombo(
        Combo(IDC_DRAW_LINE_STYLE), m_model.LineStyles(), [](int v) { return LineSample(v); },
        ZV_PS_NULL);
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_DRAW_WIDTH_SPIN))) {
        // The range is set before the signal is connected, because raising the minimum to 1 can
        // itself change the spin box's value, and that change must not reach the model.
        spin->setRange(1, 20);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int v) {
            if (m_bShowing)
                return;
            m_model.SetWidthPosition(v);
            ShowModel();
        });
    }
    // The three flags in m_data that rule these groups must be in place before the page is
    // created; DoModal has the object fill m_data before it adds the page.
    for (int id : {IDC_DRAW_BRUSH_GROUP, IDC_DRAW_PATTERN, IDC_DRAW_PATTERN_LABEL, IDC_DRAW_FILL,
                   IDC_DRAW_FILL_LABEL})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(m_data.m_bBrushEnabled);
    for (int id : {IDC_DRAW_PEN_GROUP, IDC_DRAW_LINE_STYLE, IDC_DRAW_STYLE_LABEL,
                   IDC_DRAW_WIDTH_LABEL, IDC_DRAW_WIDTH, IDC_DRAW_WIDTH_SPIN})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(m_data.m_bPenEnabled);
    for (int id : {IDC_DRAW_MODE_GROUP, IDC_DRAW_TRANSPARENT, IDC_DRAW_INVERTED})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(m_data.m_bModeEnabled);
    for (int id : {IDC_DRAW_HIDDEN1, IDC_DRAW_HIDDEN2})
        if (QWidget* w = GetDlgItemWidget(id))
            w->hide();
    // Comes after the combo boxes are filled, as a position can only be selected once its entry
    // exists.
    ShowModel();
    return TRUE;
}

// Copies the whole model into the controls. The setters below can raise change notifications at
// once, and both the spin box handler and OnCommand drop them while m_bShowing is set. The flag is
// a plain bool, not a counter, so a nested call would clear it too early.
void CDrawDlg::ShowModel() {
    m_bShowing = true;
    if (QComboBox* c = Combo(IDC_DRAW_PATTERN))
        c->setCurrentIndex(m_model.PatternIndex());
    if (QComboBox* c = Combo(IDC_DRAW_FILL))
        c->setCurrentIndex(m_model.FillIndex());
    if (QComboBox* c = Combo(IDC_DRAW_LINE_STYLE))
        c->setCurrentIndex(m_model.LineStyleIndex());
    CString w;
    w.Format("%d", m_model.Width());
    if (GetDlgItemText(IDC_DRAW_WIDTH) != w)
        SetDlgItemText(IDC_DRAW_WIDTH, w);
    // The spin box stops at 20 while the text does not. With a model width of 25 the text reads 25
    // and the spin box 20, and m_bShowing keeps that 20 from being written back to the model.
    if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(IDC_DRAW_WIDTH_SPIN)))
        spin->setValue(m_model.Width());
    CheckDlgButton(IDC_DRAW_TRANSPARENT, m_model.Transparent() ? 1 : 0);
    CheckDlgButton(IDC_DRAW_INVERTED, m_model.Inverted() ? 1 : 0);
    m_bShowing = false;
}

// When saving, only the width text has to be fetched: the other controls put their changes into
// the model as they happen, but a width still being typed has not yet lost the focus. Text equal
// to the model's width is not applied again.
void CDrawDlg::DoDataExchange(CDataExchange* dx) {
    if (!dx->m_bSaveAndValidate) {
        ShowModel();
        return;
    }
    CString w;
    w.Format("%d", m_model.Width());
    CString typed = GetDlgItemText(IDC_DRAW_WIDTH);
    if (typed != w)
        m_model.SetWidthText(typed);
}

BOOL CDrawDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    QComboBox* c = Combo(id);
    switch (id) {
    case IDC_DRAW_PATTERN:
        if (c && code == CBN_SELCHANGE)
            m_model.ChoosePattern(c->currentIndex());
        break;
    case IDC_DRAW_FILL:
        if (c && code == CBN_SELCHANGE)
            m_model.ChooseFill(c->currentIndex());
        break;
    case IDC_DRAW_LINE_STYLE:
        if (c && code == CBN_SELCHANGE)
            m_model.ChooseLineStyle(c->currentIndex());
        break;
    case IDC_DRAW_WIDTH:
        // The text is read only when the field loses the focus. Other notifications return before
        // the ShowModel below, which would otherwise overwrite a half-typed number: on the way to
        // 12, the 1 is never applied.
        if (code == EN_KILLFOCUS)
            m_model.SetWidthText(GetDlgItemText(IDC_DRAW_WIDTH));
        else
            return TRUE;
        break;
    case IDC_DRAW_TRANSPARENT:
        m_model.SetTransparent(IsDlgButtonChecked(IDC_DRAW_TRANSPARENT) != 0);
        break;
    case IDC_DRAW_INVERTED:
        m_model.SetInverted(IsDlgButtonChecked(IDC_DRAW_INVERTED) != 0);
        break;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
    // Redisplays every control, not just the one used, so any setting the model adjusts along with
    // the choice is shown too.
    ShowModel();
    return TRUE;
}

void CDrawDlg::OnOK() {
    UpdateData(TRUE);
}

// --- CColorDlg

BOOL CColorDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // These IDs, the labels and m_pickers are parallel: position i must mean the same colour group
    // as ColorPageModel::Which(i). OnCommand repeats the ID list and needs the same order.
    const int ids[3] = {IDC_COLOR_BRUSH, IDC_COLOR_PEN, IDC_COLOR_BACK};
    const int labels[3] = {IDC_COLOR_BRUSH_LABEL, IDC_COLOR_PEN_LABEL, IDC_COLOR_BACK_LABEL};
    for (int i = 0; i < 3; ++i)
        m_pickers[i].CreateFromPlaceholder(this, ids[i]);
    InitDialogWithHelpTable(kColorHelp);
    for (int i = 0; i < 3; ++i) {
        auto which = ColorPageModel::Which(i);
        m_pickers[i].SelectColor(m_model.Color(which));
        // A label of 0 means the object has no use for this colour, so the label and its picker
        // are disabled. A positive value is the string resource to show, and a negative one keeps
        // the dialog's own text with the picker enabled.
        int label = m_model.Label(which);
        if (label > 0) {
            CString text;
            if (text.LoadString(UINT(label)))
                SetDlgItemText(labels[i], text);
        }
        BOOL on = label != 0;
        if (QWidget* w = GetDlgItemWidget(labels[i]))
            w->setEnabled(on);
        if (m_pickers[i].GetWidget())
            m_pickers[i].GetWidget()->setEnabled(on);
    }
    return TRUE;
}

void CColorDlg::DoDataExchange(CDataExchange* dx) {
    if (dx->m_bSaveAndValidate)
        return; // the pickers report every change as it happens
    for (int i = 0; i < 3; ++i)
        if (m_pickers[i].GetWidget())
            m_pickers[i].SelectColor(m_model.Color(ColorPageModel::Which(i)));
}

BOOL CColorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int ids[3] = {IDC_COLOR_BRUSH, IDC_COLOR_PEN, IDC_COLOR_BACK};
    // Only code 1 from a picker counts as a newly selected colour; its other notifications fall
    // through to the base class.
    for (int i = 0; i < 3; ++i)
        if (id == ids[i] && HIWORD(wParam) == 1) {
            m_model.SetColor(ColorPageModel::Which(i), m_pickers[i].GetSelectedColor());
            return TRUE;
        }
    if (id == IDC_COLOR_MORE) {
        OnMoreColors();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CColorDlg::OnMoreColors() {
    // The dialog works directly on this array of 16 colours, so what the user mixes there stays in
    // it for the next call. 0xFFFFFFFF marks an unused place; it is replaced by black as the
    // starting colour and is not offered to the pickers.
    COLORREF* custom = GetColorPickerCustomColors();
    CColorDialog dlg(custom[0] == 0xFFFFFFFFu ? 0 : custom[0], CC_FULLOPEN, this);
    dlg.m_lpCustColors = custom;
    if (dlg.DoModal() != IDOK)
        return;
    for (auto& p : m_pickers) {
        if (!p.GetWidget())
            continue;
        for (int i = 0; i < 16; ++i)
            if (custom[i] != 0xFFFFFFFFu)
                p.AddColor(custom[i]);
    }
    // The chosen colour is applied to the group the user worked on last.
    m_model.ApplyDialogColor(dlg.GetColor());
    // The group's number is also its picker's position in m_pickers. The model takes the colour
    // first, and the picker is then set from the model.
    int last = int(m_model.LastGroup());
    if (m_pickers[last].GetWidget())
        m_pickers[last].SelectColor(m_model.Color(m_model.LastGroup()));
}

// --- CPosDlg

namespace {
// Ties an edit field and its spin box to the model value they both show, so the loops below treat
// the four measures alike.
struct PosField {
    int edit, spin;
    PosPageModel::Field field;
};
const PosField kPosFields[] = {{IDC_POS_LEFT, IDC_POS_LEFT_SPIN, PosPageModel::kLeft},
                               {IDC_POS_TOP, IDC_POS_TOP_SPIN, PosPageModel::kTop},
                               {IDC_POS_WIDTH, IDC_POS_WIDTH_SPIN, PosPageModel::kWidth},
                               {IDC_POS_HEIGHT, IDC_POS_HEIGHT_SPIN, PosPageModel::kHeight}};
CMeasureUnit DisplayUnit() {
    CMeasureUnit u;
    u.Set(GetDisplayUnit(FALSE), 720);
    return u;
}
} // namespace

BOOL CPosDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kPosHelp);
    CMeasureUnit unit = DisplayUnit();
    for (const PosField& f : kPosFields)
        if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(f.spin))) {
            // Allows 32767 of the model's units either way, converted to spin steps. As on the
            // drawing page, the range is set before the signal is connected.
            spin->setRange(-unit.ToSpin(32767), unit.ToSpin(32767));
            PosPageModel::Field field = f.field;
            // The field and the unit are captured by value because both are locals that are gone
            // when the signal arrives. The page itself is captured by pointer and must outlive the
            // spin box.
            QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, field, unit](int v) {
                if (m_bShowing)
                    return;
                m_model.Apply(field, unit.FromSpin(v, 0));
                ShowValues();
            });
        }
    for (int id : {IDC_POS_ROTATION_GROUP, IDC_POS_ROTATE_0, IDC_POS_ROTATE_90, IDC_POS_ROTATE_180,
                   IDC_POS_ROTATE_270})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(m_model.RotationEnabled());
    // The rotation is a count of quarter turns added to the first button's ID, so the four IDs
    // must be consecutive: rotation 2 checks IDC_POS_ROTATE_180. A value outside 0 to 3 leaves all
    // four buttons unchecked.
    if (m_model.Rotation() >= 0 && m_model.Rotation() < 4)
        CheckDlgButton(IDC_POS_ROTATE_0 + m_model.Rotation(), 1);
    ShowValues();
    return TRUE;
}

BOOL CPosDlg::OnSetActive() {
    CPropertyPageHelp::OnSetActive();
    ShowValues();
    for (int id : {IDC_POS_GROUP, IDC_POS_LEFT, IDC_POS_LEFT_SPIN, IDC_POS_TOP, IDC_POS_TOP_SPIN,
                   IDC_POS_WIDTH, IDC_POS_WIDTH_SPIN, IDC_POS_HEIGHT, IDC_POS_HEIGHT_SPIN,
                   IDC_POS_KEEP_ASPECT, IDC_POS_LEFT_LABEL})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(m_model.PositionEnabled());
    // Must follow the loop above, which enables the size fields together with the rest; a locked
    // size then switches width and height off again while left and top stay usable.
    if (m_bSizeLocked)
        for (int id : {IDC_POS_WIDTH, IDC_POS_WIDTH_SPIN, IDC_POS_HEIGHT, IDC_POS_HEIGHT_SPIN})
            if (QWidget* w = GetDlgItemWidget(id))
                w->setEnabled(false);
    return TRUE;
}

// Writes all four measures into both of their controls. m_bShowing makes OnCommand and the spin
// box handlers ignore the changes this causes.
void CPosDlg::ShowValues() {
    m_bShowing = true;
    CMeasureUnit unit = DisplayUnit();
    for (const PosField& f : kPosFields) {
        LONG v = m_model.Value(f.field);
        SetDlgItemText(f.edit, unit.Format(int(v), TRUE));
        if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(f.spin)))
            spin->setValue(unit.ToSpin(int(v)));
    }
    m_bShowing = false;
}

void CPosDlg::ReadEdits() {
    CMeasureUnit unit = DisplayUnit();
    for (const PosField& f : kPosFields) {
        LONG v = m_model.Value(f.field);
        CString text = GetDlgItemText(f.edit);
        // Text that still matches the formatted value is skipped, so a value rounded for display
        // is not altered just by being read back. An empty field also leaves the model as it is.
        if (text != unit.Format(int(v), TRUE) && !text.IsEmpty())
            m_model.Apply(f.field, unit.Parse(text, int(v)));
    }
}

void CPosDlg::DoDataExchange(CDataExchange* dx) {
    if (dx->m_bSaveAndValidate)
        ReadEdits();
    else
        ShowValues();
}

BOOL CPosDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    for (const PosField& f : kPosFields)
        if (id == f.edit) {
            // As with the line width, typed text is read when the field loses the focus. It is
            // then shown again in the standard format, and other edit notifications end here.
            if (code == EN_KILLFOCUS) {
                ReadEdits();
                ShowValues();
            }
            return TRUE;
        }
    if (id == IDC_POS_KEEP_ASPECT) {
        m_model.SetKeepAspect(IsDlgButtonChecked(IDC_POS_KEEP_ASPECT) != 0);
        return TRUE;
    }
    if (id >= IDC_POS_ROTATE_0 && id <= IDC_POS_ROTATE_270) {
        // The reverse of the sum in OnInitDialog: the 90 degree button gives 1 and the 270 degree
        // button gives 3.
        m_model.SetRotation(id - IDC_POS_ROTATE_0);
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CPosDlg::OnOK() {
    UpdateData(TRUE);
}

// --- CZvObjProperty

CZvObjProperty::CZvObjProperty(UINT caption, CWnd* parent, UINT page)
    : CZvPropertySheet(caption, parent, page) {}
CZvObjProperty::CZvObjProperty(LPCTSTR caption, CWnd* parent, UINT page)
    : CZvPropertySheet(caption, parent, page) {}

// One name shared by all object sheets of the program. It holds the C++ type name of a page class,
// not a caption, so a page can be found again in a sheet with other pages or another order.
CString& CZvObjProperty::LastPageName() {
    static CString name;
    return name;
}

void CZvObjProperty::SetRunHook(RunHook hook) {
    Hook() = std::move(hook);
}

// Must run before the pages are created, since the drawing page reads m_bMonoSample when it makes
// its fill samples. Without an active label everything keeps its present value, and the option
// bits are only added here, never cleared.
void CZvObjProperty::PrepareFromActiveLabel() {
    CZvDoc* doc = CZvDocTemplate::GetActiveLabelDoc();
    if (!doc)
        return;
    const CLayoutSheet& layout = doc->GetLayout();
    m_bMonochrome = layout.m_bMonochrome;
    // The samples of this sheet follow its own label; other sheets keep theirs.
    m_drawPage.m_bMonoSample = m_bMonochrome;
    if (layout.m_nTableMode == 10)
        m_drawPage.m_nOptions |= kDrawOptRestricted;
    if (layout.GetPrinterCaps() & 0x400)
        m_drawPage.m_nOptions |= kDrawOptRestrictedTiles;
}

// Loads the pages the mask asks for, runs the sheet and writes back on OK. A page that cannot be
// offered has its bit removed from mask, so the second half does not write back data that was
// never loaded. If no page remains, the result is IDCANCEL and nothing is shown.
INT_PTR CZvObjProperty::DoModal(CZvObj* object, UINT mask) {
    if (!object)
        return IDCANCEL;
    CString title = GetTitle();
    m_psh.dwFlags |= 0x00000001; // the properties-title style
    if (!title.IsEmpty()) {
        CString t;
        t.Format("%s Properties", title.c_str());
        SetTitle(t);
    }
    PrepareFromActiveLabel();
    if (mask & kObjPageDraw) {
        object->ExchangeLineAttrs(&m_drawPage.m_data, FALSE);
        m_drawPage.LoadModel();
        AddPage(&m_drawPage);
    }
    if (mask & kObjPageColor) {
        if (m_bMonochrome) {
            mask &= ~kObjPageColor;
        } else {
            object->ExchangeColors(&m_colorPage.m_data, FALSE);
            m_colorPage.LoadModel();
            AddPage(&m_colorPage);
        }
    }
    if (mask & kObjPagePosition) {
        if (object->ExchangePosition(&m_posPage.m_data, FALSE)) {
            m_posPage.LoadModel();
            AddPage(&m_posPage);
        } else {
            mask &= ~kObjPagePosition;
        }
    }
    // For an object outside a document the remembered page is dropped, so the sheet does not
    // reopen on it.
    if (!object->m_pDocument)
        LastPageName().Empty();
    if (GetPageCount() == 0)
        return IDCANCEL;
    // A hook receives the sheet with its pages already loaded, and its result is treated like the
    // dialog's: only IDOK leads to the write-back.
    INT_PTR r = Hook() ? Hook()(*this) : CZvPropertySheet::DoModal();
    if (r != IDOK)
        return r;
    // Done before the new values are written, while the object still has its old place and look,
    // so the area it may be leaving is marked for repainting.
    object->Invalidate(nullptr);
    if (mask & kObjPageDraw) {
        // The model goes into the page data first and from there into the object; m_bChanged is
        // looked at only after that exchange. Changes on both the drawing and the colour page add
        // up to 0x13 | 8 = 0x1B, while the position page adds no bits here.
        m_drawPage.SaveModel();
        object->ExchangeLineAttrs(&m_drawPage.m_data, TRUE);
        if (m_drawPage.m_data.m_bChanged)
            m_dwChanged |= 0x13;
    }
    if (mask & kObjPageColor) {
        m_colorPage.SaveModel();
        object->ExchangeColors(&m_colorPage.m_data, TRUE);
        if (m_colorPage.m_data.m_bChanged)
            m_dwChanged |= 8;
    }
    if (mask & kObjPagePosition) {
        m_posPage.SaveModel();
        object->ExchangePosition(&m_posPage.m_data, TRUE);
    }
    return IDOK;
}

// Writes the current settings to the object without closing the sheet. A page whose window does
// not exist is skipped, as the user cannot have changed it. The drawing and position pages first
// collect text still being typed; the colour page needs no such step. Unlike DoModal, this neither
// invalidates the object nor touches m_dwChanged.
void CZvObjProperty::UpdateObject(CZvObj* object, UINT mask) {
    if (!object)
        return;
    if ((mask & kObjPageDraw) && m_drawPage.GetWidget()) {
        m_drawPage.UpdateData(TRUE);
        m_drawPage.SaveModel();
        object->ExchangeLineAttrs(&m_drawPage.m_data, TRUE);
    }
    if ((mask & kObjPageColor) && m_colorPage.GetWidget()) {
        m_colorPage.SaveModel();
        object->ExchangeColors(&m_colorPage.m_data, TRUE);
    }
    if ((mask & kObjPagePosition) && m_posPage.GetWidget()) {
        m_posPage.UpdateData(TRUE);
        m_posPage.SaveModel();
        object->ExchangePosition(&m_posPage.m_data, TRUE);
    }
}

BOOL CZvObjProperty::OnInitDialog() {
    CZvPropertySheet::OnInitDialog();
    // Dereferencing the page makes typeid give its actual class rather than the base. If no page
    // of this sheet matches, the start page stays as it was.
    if (m_bRememberLastPage && !LastPageName().IsEmpty())
        for (int i = 0; i < GetPageCount(); ++i)
            if (LastPageName() == typeid(*GetPage(i)).name()) {
                m_psh.nStartPage = UINT(i);
                break;
            }
    return TRUE;
}

BOOL CZvObjProperty::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a button click. The page is noted before the base class handles the
    // click, since that may close the sheet.
    if (HIWORD(wParam) == 0 && m_bRememberLastPage)
        if (CPropertyPage* page = GetActivePage())
            LastPageName() = typeid(*page).name();
    return CZvPropertySheet::OnCommand(wParam, lParam);
}

// --- registration

void RegisterObjectSheet(const CRuntimeClass* objectClass, ObjectSheetRunner runner) {
    // Registering a class again replaces its earlier runner, and a null class is ignored.
    if (objectClass)
        Runners()[objectClass] = std::move(runner);
}

void UnregisterObjectSheets() {
    Runners().clear();
}

BOOL RunObjectPropertySheet(CZvObj* object, const CString& caption, UINT mask) {
    if (!object)
        return FALSE;
    // The nearest registered class on the object's line of bases.
    for (const CRuntimeClass* c = object->GetRuntimeClass(); c; c = c->m_pBaseClass) {
        // The search starts at the object's own class, so a runner for a derived class wins over
        // one for its base. An entry with an empty runner is passed over and the search goes on
        // upwards.
        auto it = Runners().find(c);
        if (it != Runners().end() && it->second)
            return it->second(object, caption, mask);
    }
    // No class on the line has a runner, so the general sheet is used. Any result but IDOK,
    // including the case where no page could be offered, is reported as FALSE.
    CZvObjProperty sheet(caption);
    return sheet.DoModal(object, mask) == IDOK;
}
