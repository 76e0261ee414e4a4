/*
 * Edits the font and layout of a text object in a property sheet and redraws a font sample as the
 * choices change. EditTextProperties copies the object's settings into the models of the two
 * pages, runs the sheet, and after OK copies back only the models marked as changed. Each page
 * fills its controls from its model in OnInitDialog, which must come after that first copy; from
 * then on OnCommand carries the user's changes into the model. While code fills controls,
 * m_bShowing is set so that the notices this causes do not count as edits. InstallTextObjectSheet
 * registers the sheet for the text object class.
 */
#include "shell/textsheet.h"
#include "platform/framework/resources.h"

#include "document/objects/zvobj.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/dc.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "text/textobj.h"
#include "text/zvstring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSpinBox>

#include <cstring>
#include <functional>

namespace {

constexpr DWORD FontHelp(UINT control) {
    return ControlHelpId(IDD_TEXT_FONT_PAGE, control);
}
// Pairs of a control and its help number, closed by a pair of zeros; a new entry needs both halves
// and must stand before that end.
const DWORD kFontHelp[] = {IDC_FONT_SB_FACE,
                           FontHelp(IDC_FONT_SB_FACE),
                           IDC_FONT_STYLE,
                           FontHelp(IDC_FONT_STYLE),
                           IDC_FONT_MB_FACE,
                           FontHelp(IDC_FONT_MB_FACE),
                           IDC_FONT_EFFECT,
                           FontHelp(IDC_FONT_EFFECT),
                           IDC_FONT_UNDERLINE,
                           FontHelp(IDC_FONT_UNDERLINE),
                           IDC_FONT_STRIKEOUT,
                           FontHelp(IDC_FONT_STRIKEOUT),
                           IDC_FONT_SAMPLE,
                           FontHelp(IDC_FONT_SAMPLE),
                           IDC_FONT_SIZE,
                           FontHelp(IDC_FONT_SIZE),
                           0,
                           0};
// Two picture buttons of the text page that its layout does not show; their
// help entries are kept.
constexpr int IDC_TEXT_PICTURE_BUTTON1 = 14269, IDC_TEXT_PICTURE_BUTTON2 = 14263;
constexpr DWORD TextHelp(UINT control) {
    return ControlHelpId(IDD_TEXT_PAGE, control);
}
const DWORD kTextHelp[] = {IDC_TEXT_H_ALIGN,
                           TextHelp(IDC_TEXT_H_ALIGN),
                           IDC_TEXT_V_ALIGN,
                           TextHelp(IDC_TEXT_V_ALIGN),
                           IDC_TEXT_OPTION_FOLLOW,
                           TextHelp(IDC_TEXT_OPTION_FOLLOW),
                           IDC_TEXT_DIR_HORIZONTAL,
                           TextHelp(IDC_TEXT_DIR_HORIZONTAL),
                           IDC_TEXT_PICTURE_BUTTON1,
                           TextHelp(IDC_TEXT_PICTURE_BUTTON1),
                           IDC_TEXT_PICTURE_BUTTON2,
                           TextHelp(IDC_TEXT_PICTURE_BUTTON2),
                           IDC_TEXT_CHAR_PITCH,
                           TextHelp(IDC_TEXT_CHAR_PITCH),
                           IDC_TEXT_LINE_PITCH,
                           TextHelp(IDC_TEXT_LINE_PITCH),
                           IDC_TEXT_CHAR_PITCH_SPIN,
                           TextHelp(IDC_TEXT_CHAR_PITCH_SPIN),
                           IDC_TEXT_LINE_PITCH_SPIN,
                           TextHelp(IDC_TEXT_LINE_PITCH_SPIN),
                           IDC_TEXT_ALIGN_GROUP,
                           TextHelp(IDC_TEXT_ALIGN_GROUP),
                           IDC_TEXT_OPTION_GROUP,
                           TextHelp(IDC_TEXT_OPTION_GROUP),
                           IDC_TEXT_DIR_GROUP,
                           TextHelp(IDC_TEXT_DIR_GROUP),
                           IDC_TEXT_PITCH_GROUP,
                           TextHelp(IDC_TEXT_PITCH_GROUP),
                           0,
                           0};

// The radio groups of the text page.
const int kOptionIds[] = {IDC_TEXT_OPTION_FOLLOW, IDC_TEXT_OPTION_FIXED, IDC_TEXT_OPTION_FILL};
// A button's place in this array and in the one above is the value kept in the model, so the order
// must not change.
const int kDirectionIds[] = {IDC_TEXT_DIR_HORIZONTAL, IDC_TEXT_DIR_VERTICAL, IDC_TEXT_DIR_TURNED};
constexpr int kCharPitchEdit = IDC_TEXT_CHAR_PITCH, kLinePitchEdit = IDC_TEXT_LINE_PITCH;
constexpr int kCharPitchSpin = IDC_TEXT_CHAR_PITCH_SPIN, kLinePitchSpin = IDC_TEXT_LINE_PITCH_SPIN;

constexpr int kLineSampleW = 64, kLineSampleH = 16;

// A COLORREF has no place for alpha, so only the three colour channels are carried over.
COLORREF FromQColor(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

QString NoneText() {
    CString s;
    if (!s.LoadString(IDS_ATTR_NONE))
        s = "None";
    return zvfw::ToQString(s);
}

// An underline or strikeout choice as its line sample.
QIcon LineChoiceSample(int item) {
    QPixmap pm(kLineSampleW, kLineSampleH);
    pm.fill(QApplication::palette().color(QPalette::Base));
    QPainter p(&pm);
    p.setPen(QPen(QApplication::palette().color(QPalette::Text), 1));
    for (int y : TextLinePositions(item, 0, kLineSampleH))
        p.drawLine(3, y, kLineSampleW - 4, y);
    return QIcon(pm);
}

void FillLineChoices(QComboBox* combo) {
    if (!combo)
        return;
    combo->clear();
    combo->setIconSize(QSize(kLineSampleW, kLineSampleH));
    // Each choice sits at the index equal to its value. ShowLineChoice and OnCommand use the index
    // as the value, so nothing may be put in between.
    combo->addItem(NoneText(), 0);
    combo->addItem(LineChoiceSample(1), QString(), 1);
    combo->addItem(LineChoiceSample(2), QString(), 2);
}

void ShowLineChoice(QComboBox* combo, int value) {
    if (!combo)
        return;
    // -1: the object kind has no such line.
    combo->setEnabled(value != -1);
    // A value outside 0 to 2 is shown as no line; with -1 the box is disabled as well.
    combo->setCurrentIndex(value >= 0 && value <= 2 ? value : 0);
}

void FillFaces(QComboBox* combo, const std::vector<CString>& faces, const CString& current) {
    if (!combo)
        return;
    combo->clear();
    int selected = -1;
    for (const CString& f : faces) {
        // The count before the item is added is the index it will get. With duplicate names the
        // first match stays selected.
        if (selected < 0 && f == current)
            selected = combo->count();
        combo->addItem(zvfw::ToQString(f));
    }
    combo->setCurrentIndex(selected);
    // A face that is not in the list, such as a font that is not installed, still shows its name
    // as typed text. A box that cannot be edited stays without a selection.
    if (selected < 0 && combo->isEditable())
        combo->setEditText(zvfw::ToQString(current));
}

// Calls back when a face box takes the focus (the box worked in becomes the current one).
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void()> onFocus)
        : QObject(parent), m_onFocus(std::move(onFocus)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && m_onFocus)
            m_onFocus();
        // The focus event is only observed and goes on to the box, which still has to handle it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocus;
};

CString LoadOr(UINT id, const char* fallback) {
    CString s;
    // A string that loads but is empty counts as missing too, so the caller gets the fallback and
    // not a blank sample.
    if (!s.LoadString(id) || s.IsEmpty())
        s = fallback;
    return s;
}

} // namespace

// --- CFontDlg

QComboBox* CFontDlg::Combo(int id) const {
    return qobject_cast<QComboBox*>(GetDlgItemWidget(id));
}

BOOL CFontDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kFontHelp);
    if (auto* sheet = dynamic_cast<CZvObjProperty*>(GetSheet()))
        m_bMonochrome = sheet->m_bMonochrome;
    // Set until all boxes are filled: without it OnCommand would take each change made here for
    // the user's choice and write it to the model.
    m_bShowing = true;
    FillLineChoices(Combo(IDC_FONT_UNDERLINE));
    FillLineChoices(Combo(IDC_FONT_STRIKEOUT));
    // The model is opened before its face lists and current faces are read below.
    m_model.Open();
    FillFaces(Combo(IDC_FONT_SB_FACE), m_model.SingleByteFaces(), m_model.m_strSingleByteFace);
    FillFaces(Combo(IDC_FONT_MB_FACE), m_model.MultiByteFaces(), m_model.m_strMultiByteFace);
    if (QComboBox* mb = Combo(IDC_FONT_MB_FACE))
        mb->setEnabled(m_model.IsMultiByteEnabled());
    // Each watcher has its box as its Qt parent and is destroyed with it.
    for (int id : {IDC_FONT_SB_FACE, IDC_FONT_MB_FACE})
        if (QComboBox* face = Combo(id))
            face->installEventFilter(new FocusWatch(face, [this, id] {
                // Nothing is done during the filling, or when the box is already the current one;
                // otherwise each return of the focus would rebuild the style list.
                if (m_bShowing || m_model.m_bSingleByteCurrent == (id == IDC_FONT_SB_FACE))
                    return;
                m_model.FocusFace(id == IDC_FONT_SB_FACE);
                ShowStyles();
                ShowSample();
            }));
    ShowStyles();
    // An effect outside the list is shown as no selection.
    if (QComboBox* effect = Combo(IDC_FONT_EFFECT))
        effect->setCurrentIndex(
            m_model.m_nEffect >= 0 && m_model.m_nEffect < effect->count() ? m_model.m_nEffect : -1);
    if (QComboBox* size = Combo(IDC_FONT_SIZE)) {
        if (!m_model.IsSizeEnabled()) {
            size->setEnabled(false);
            size->setCurrentIndex(-1);
            size->setEditText(QString());
        } else {
            const int at = size->findText(zvfw::ToQString(m_model.m_strSize));
            // The index is set before the text, because setting it to -1 clears an editable box. A
            // size such as 13 that is not in the list then still appears as text.
            size->setCurrentIndex(at);
            if (at < 0)
                size->setEditText(zvfw::ToQString(m_model.m_strSize));
        }
    }
    ShowLineChoice(Combo(IDC_FONT_UNDERLINE), m_model.m_nUnderline);
    ShowLineChoice(Combo(IDC_FONT_STRIKEOUT), m_model.m_nStrikeout);
    m_bShowing = false;
    ShowSample();
    if (QComboBox* first =
            Combo(m_model.m_bSingleByteCurrent ? IDC_FONT_SB_FACE : IDC_FONT_MB_FACE))
        first->setFocus();
    // Cleared last, so that nothing done while opening counts as a change and OK without an edit
    // leaves the font alone.
    m_model.m_bModified = FALSE;
    // FALSE tells the framework that the focus has been set here, so it does not move it to the
    // first control.
    return FALSE;
}

BOOL CFontDlg::OnSetActive() {
    CPropertyPageHelp::OnSetActive();
    // The colours may have been changed on the colour page while this one was hidden, so the
    // sample is drawn afresh.
    ShowSample();
    return TRUE;
}

void CFontDlg::ShowStyles() {
    QComboBox* style = Combo(IDC_FONT_STYLE);
    if (!style)
        return;
    // The old value is restored, not simply cleared: OnInitDialog calls this while the flag is
    // still set and needs it to stay set, whereas OnCommand calls it with the flag off.
    const bool was = m_bShowing;
    m_bShowing = true;
    style->clear();
    for (const CString& name : m_model.StyleNames())
        style->addItem(zvfw::ToQString(name));
    style->setCurrentIndex(m_model.StyleIndex());
    m_bShowing = was;
}

// Draws the current font choice into an image of its own and never touches the label. If the size
// is empty or no drawing context can be made, the result is the plain white image.
QImage CFontDlg::RenderSample(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (size.isEmpty())
        return image;
    FONTREC rec{};
    m_model.GetFontRecord(rec);
    // The character set of the chosen font decides which sample text is shown, so the letters suit
    // the font.
    const bool multi = IsMultiByteCharSet(rec.lf) != 0;
    CString text = multi ? LoadOr(IDS_TEXT_SAMPLE_MULTIBYTE, "AaBbYyZz")
                         : LoadOr(IDS_TEXT_SAMPLE_SINGLEBYTE, "AaBbYyZz");
    CZvString sample(rec);
    sample.InsertString(0, text, text.GetLength());
    // Colours: the system's in monochrome, else the colour page's, else the defaults.
    if (m_bMonochrome) {
        const COLORREF ink = FromQColor(QApplication::palette().color(QPalette::WindowText));
        sample.m_crLine = sample.m_crFill = ink;
        sample.m_crBack = FromQColor(QApplication::palette().color(QPalette::Window));
    } else if (m_pColorPage) {
        sample.m_crLine = m_pColorPage->m_model.Color(ColorPageModel::kPen);
        sample.m_crFill = m_pColorPage->m_model.Color(ColorPageModel::kBrush);
        sample.m_crBack = m_pColorPage->m_model.Color(ColorPageModel::kBack);
    } else {
        CZvObj defaults;
        sample.SetColors(defaults);
    }
    CDC dc;
    CRect box;
    if (!CreateLabelUnitDC(dc, image, box))
        return image;
    sample.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    // Without a positive point size there is no height to draw at, so the text is fitted to the
    // box. This comes before Layout, which works with the resulting size.
    if (rec.Point <= 0)
        sample.FitToRect(&ic, box.Width(), box.Height(), FALSE);
    sample.Layout(&ic);
    // The alignment is on the baseline, so the origin is the middle of the baseline: a box at (0,
    // 0), 100 wide and 40 high, gives (50, 32) and leaves a fifth below for descenders.
    sample.m_ptOrigin = CPoint(box.left + box.Width() / 2, box.top + box.Height() * 4 / 5);
    // A fixed point size can be larger than the box; clipping keeps such a sample inside it.
    dc.IntersectClipRect(box);
    sample.Draw(&dc, 0);
    // The context draws on the image, so it is closed before the image is handed out.
    dc.DeleteDC();
    return image;
}

void CFontDlg::ShowSample() {
    auto* label = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_FONT_SAMPLE));
    if (!label)
        return;
    // Taken from the minimum size, so it does not depend on the pixmap set last. Each side has a
    // lower limit: a minimum of 30 by 50 gives 40 by 50.
    const QSize size = label->minimumSize().expandedTo(QSize(40, 20));
    label->setPixmap(QPixmap::fromImage(RenderSample(size)));
}

// Takes the change from the control into the model and then redraws the sample. Notices that are
// of no interest return early, without a redraw.
BOOL CFontDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    QComboBox* c = Combo(id);
    switch (id) {
    case IDC_FONT_SB_FACE:
    case IDC_FONT_MB_FACE:
        if (!c || (code != CBN_SELCHANGE && code != CBN_EDITCHANGE))
            return TRUE;
        // The multi-byte box reacts only to a choice from its list; text typed into it is ignored.
        if (id == IDC_FONT_MB_FACE && code != CBN_SELCHANGE)
            return TRUE;
        // The face box worked in becomes the current one; its styles fill the style box.
        m_model.FocusFace(id == IDC_FONT_SB_FACE);
        // ChooseFace is not told which box is meant and depends on the FocusFace call before it.
        // The style list belongs to the chosen face and so is rebuilt afterwards.
        m_model.ChooseFace(zvfw::FromQString(c->currentText()));
        ShowStyles();
        break;
    case IDC_FONT_STYLE:
        if (c && code == CBN_SELCHANGE)
            m_model.ChooseStyle(c->currentIndex());
        break;
    case IDC_FONT_SIZE:
        if (!c || (code != CBN_SELCHANGE && code != CBN_EDITCHANGE))
            return TRUE;
        // Kept as text and updated with each keystroke, so it may be half typed, such as 1 on the
        // way to 12.
        m_model.m_strSize = zvfw::FromQString(c->currentText());
        m_model.m_bModified = TRUE;
        break;
    case IDC_FONT_EFFECT:
        if (c && code == CBN_SELCHANGE)
            m_model.m_nEffect = c->currentIndex();
        m_model.m_bModified = TRUE;
        break;
    case IDC_FONT_UNDERLINE:
    case IDC_FONT_STRIKEOUT:
        // The conditional picks the member to be written, so both boxes share one assignment. The
        // index is the value, as FillLineChoices arranged.
        if (c && code == CBN_SELCHANGE)
            (id == IDC_FONT_UNDERLINE ? m_model.m_nUnderline : m_model.m_nStrikeout) =
                c->currentIndex();
        m_model.m_bModified = TRUE;
        break;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
    ShowSample();
    return TRUE;
}

void CFontDlg::OnOK() {
    // Only the model is finished here; EditTextProperties writes it to the text object once the
    // sheet has closed with OK.
    m_model.OnOK();
}

// --- CTextDlg

BOOL CTextDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kTextHelp);
    m_bShowing = true;
    auto select = [this](int id, int index) {
        // An index outside the list is shown as no selection.
        if (auto* c = qobject_cast<QComboBox*>(GetDlgItemWidget(id)))
            c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    };
    select(IDC_TEXT_H_ALIGN, m_model.m_nHAlign);
    select(IDC_TEXT_V_ALIGN, m_model.m_nVAlign);
    // One loop serves both radio groups because each has three buttons. A model value outside 0 to
    // 2 leaves the whole group unchecked.
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(kOptionIds[i], m_model.m_nTextOption == i ? 1 : 0);
        CheckDlgButton(kDirectionIds[i], m_model.m_nOrientation == i ? 1 : 0);
    }
    struct Pitch {
        int edit, spin, low, high;
        int value;
        bool line;
    };
    // The two pitches differ only in their controls, value and upper limit, so the loop below sets
    // up both; the line pitch stops at 100.
    const Pitch pitches[] = {{kCharPitchEdit, kCharPitchSpin, CTextPageModel::kMinPitch,
                              CTextPageModel::kMaxPitch, m_model.m_nCharPitch, false},
                             {kLinePitchEdit, kLinePitchSpin, CTextPageModel::kMinPitch, 100,
                              m_model.m_nLinePitch, true}};
    for (const Pitch& p : pitches) {
        SetDlgItemText(p.edit, m_model.PitchText(p.value, p.line));
        if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(p.spin))) {
            spin->setRange(p.low, p.high);
            // Range and value are set before the signal is connected, so this first value does not
            // run the handler.
            spin->setValue(p.value);
            // Copied for the handler, which runs long after this function has returned: p refers
            // to a local array that is gone by then.
            const int edit = p.edit;
            const bool line = p.line;
            QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, edit, line](int v) {
                if (m_bShowing)
                    return;
                // Only the edit's text is set here. The model learns the new pitch from the edit's
                // change notice, which arrives in OnCommand.
                SetDlgItemText(edit, m_model.PitchText(v, line));
            });
        }
    }
    m_model.m_bChanged = FALSE;
    m_bShowing = false;
    return TRUE;
}

// Passes each notice code to the model first and then stores the value of the control concerned.
// The combo boxes return early; radio buttons and pitch edits are handled below.
BOOL CTextDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    m_model.OnCommand(code);
    if (auto* c = qobject_cast<QComboBox*>(GetDlgItemWidget(id)); c && code == CBN_SELCHANGE) {
        if (id == IDC_TEXT_H_ALIGN)
            m_model.m_nHAlign = c->currentIndex();
        else if (id == IDC_TEXT_V_ALIGN)
            m_model.m_nVAlign = c->currentIndex();
        return TRUE;
    }
    for (int i = 0; i < 3; ++i) {
        // Only the button that is checked writes its index, so a notice from the one losing its
        // check changes nothing.
        if (id == kOptionIds[i] && IsDlgButtonChecked(id))
            m_model.m_nTextOption = i;
        if (id == kDirectionIds[i] && IsDlgButtonChecked(id))
            m_model.m_nOrientation = i;
    }
    if ((id == kCharPitchEdit || id == kLinePitchEdit) && code == EN_CHANGE) {
        const bool line = id == kLinePitchEdit;
        const CString typed = GetDlgItemText(id);
        // The model takes the typed text and returns what the edit should show, which may differ.
        const CString shown = m_model.OnPitchEdited(typed, line);
        // Written back only when it differs, since setting the text of an edit disturbs the caret.
        // The flag keeps the notice this causes from coming back in here.
        if (shown != typed) {
            m_bShowing = true;
            SetDlgItemText(id, shown);
            m_bShowing = false;
        }
    }
    return TRUE;
}

void CTextDlg::OnOK() {
    // The pitches are handed over once more as text, so the model finishes with what the edits
    // show at this moment.
    m_model.OnOK(GetDlgItemText(kCharPitchEdit), GetDlgItemText(kLinePitchEdit));
}

// --- the sheet

DWORD EditTextProperties(CTextObj* text, const CString& caption, UINT command, BOOL& ok) {
    // Stays FALSE for a null text and for a cancelled sheet, both of which return 0. A result of 0
    // with ok TRUE means OK was pressed with neither page changed.
    ok = FALSE;
    if (!text)
        return 0;
    // An index in the order of the AddPage calls below: 1 is the font page, 0 the text page.
    const UINT first = command == ID_FORMAT_FONT ? 1 : 0;
    CTextObjSheet sheet(caption, first);
    if (command == ID_FORMAT_FONT)
        CZvObjProperty::LastPageName().Empty();
    // FALSE copies from the object to the page, TRUE further down copies back. Both models must be
    // filled before DoModal, because the pages read them when they open.
    text->ExchangeTextPage(sheet.m_textPage.m_model, FALSE);
    text->ExchangeFontPage(sheet.m_fontPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_textPage);
    sheet.AddPage(&sheet.m_fontPage);
    // The object's label gets the colour and position pages; the defaults get neither.
    const UINT mask = text->m_pDocument ? (kObjPageColor | kObjPagePosition) : 0;
    // Set even when the mask leaves the colour page out, as the font sample takes its colours from
    // that page. Both pages belong to the sheet, so the pointer lasts as long as its user.
    sheet.m_fontPage.m_pColorPage = &sheet.m_colorPage;
    if (sheet.DoModal(text, mask) != IDOK)
        return 0;
    ok = TRUE;
    DWORD changed = 0;
    // A page that was not touched writes nothing back. If both were changed, the result holds both
    // group bits.
    if (sheet.m_fontPage.m_model.m_bModified) {
        text->ExchangeFontPage(sheet.m_fontPage.m_model, TRUE);
        text->ApplyAttrsToRange(CFontObj::kFontGroup, 0, nullptr);
        changed |= CFontObj::kFontGroup;
    }
    if (sheet.m_textPage.m_model.m_bChanged) {
        text->ExchangeTextPage(sheet.m_textPage.m_model, TRUE);
        changed |= CFontObj::kTextLayoutGroup;
    }
    // Runs after each OK, whichever page was changed, but not for a text without characters. The
    // text is invalidated on both sides of the new layout because its extent may change.
    if (text->GetLength() > 0) {
        text->ApplyAttrsToRange(8, 0, nullptr);
        text->Invalidate(nullptr);
        text->RecalcLayout(TRUE, 0);
        text->Invalidate(nullptr);
    }
    return changed;
}

void InstallTextObjectSheet() {
    // The handler captures nothing and gets all it needs as arguments, so it can stay registered
    // after this function returns.
    RegisterObjectSheet(RUNTIME_CLASS(CTextObj),
                        [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
                            if (!(mask & CTextObj::kOwnSheet)) {
                                // The common properties: the common pages alone.
                                CZvObjProperty sheet(caption);
                                // Only the lowest three bits reach the common sheet: a mask of 15,
                                // for instance, becomes 7.
                                return sheet.DoModal(object, mask & 7) == IDOK;
                            }
                            BOOL ok = FALSE;
                            // The cast gives null for an object of another class, which
                            // EditTextProperties answers with ok FALSE. Command 0 opens the sheet
                            // at the text page.
                            EditTextProperties(DYNAMIC_DOWNCAST(CTextObj, object), caption, 0, ok);
                            return ok;
                        });
}
