#include "shell/textsheet.h"

#include "document/objects/zvobj.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/dc.h"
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
    return 0xB7140000u + control;
}
const DWORD kFontHelp[] = {14200, FontHelp(14200), 14201, FontHelp(14201), 14202, FontHelp(14202),
                           14204, FontHelp(14204), 14205, FontHelp(14205), 14206, FontHelp(14206),
                           14207, FontHelp(14207), 14208, FontHelp(14208), 0,     0};
constexpr DWORD TextHelp(UINT control) {
    return 0x80000000u + 14101u * 65536u + control;
}
const DWORD kTextHelp[] = {14250, TextHelp(14250), 14251, TextHelp(14251), 14252, TextHelp(14252),
                           14270, TextHelp(14270), 14269, TextHelp(14269), 14263, TextHelp(14263),
                           14265, TextHelp(14265), 14266, TextHelp(14266), 14267, TextHelp(14267),
                           14268, TextHelp(14268), 14253, TextHelp(14253), 14256, TextHelp(14256),
                           14259, TextHelp(14259), 14260, TextHelp(14260), 0,     0};

// The radio groups of the text page.
const int kOptionIds[] = {14252, 14257, 14258};
const int kDirectionIds[] = {14270, 14271, 14272};
constexpr int kCharPitchEdit = 14265, kLinePitchEdit = 14266;
constexpr int kCharPitchSpin = 14267, kLinePitchSpin = 14268;

constexpr int kLineSampleW = 64, kLineSampleH = 16;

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
    combo->addItem(NoneText(), 0);
    combo->addItem(LineChoiceSample(1), QString(), 1);
    combo->addItem(LineChoiceSample(2), QString(), 2);
}

void ShowLineChoice(QComboBox* combo, int value) {
    if (!combo)
        return;
    // -1: the object kind has no such line.
    combo->setEnabled(value != -1);
    combo->setCurrentIndex(value >= 0 && value <= 2 ? value : 0);
}

void FillFaces(QComboBox* combo, const std::vector<CString>& faces, const CString& current) {
    if (!combo)
        return;
    combo->clear();
    int selected = -1;
    for (const CString& f : faces) {
        if (selected < 0 && f == current)
            selected = combo->count();
        combo->addItem(zvfw::ToQString(f));
    }
    combo->setCurrentIndex(selected);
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
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocus;
};

CString LoadOr(UINT id, const char* fallback) {
    CString s;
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
    m_bShowing = true;
    FillLineChoices(Combo(14205));
    FillLineChoices(Combo(14206));
    m_model.Open();
    FillFaces(Combo(14200), m_model.SingleByteFaces(), m_model.m_strSingleByteFace);
    FillFaces(Combo(14202), m_model.MultiByteFaces(), m_model.m_strMultiByteFace);
    if (QComboBox* mb = Combo(14202))
        mb->setEnabled(m_model.IsMultiByteEnabled());
    for (int id : {14200, 14202})
        if (QComboBox* face = Combo(id))
            face->installEventFilter(new FocusWatch(face, [this, id] {
                if (m_bShowing || m_model.m_bSingleByteCurrent == (id == 14200))
                    return;
                m_model.FocusFace(id == 14200);
                ShowStyles();
                ShowSample();
            }));
    ShowStyles();
    if (QComboBox* effect = Combo(14204))
        effect->setCurrentIndex(
            m_model.m_nEffect >= 0 && m_model.m_nEffect < effect->count() ? m_model.m_nEffect : -1);
    if (QComboBox* size = Combo(14208)) {
        if (!m_model.IsSizeEnabled()) {
            size->setEnabled(false);
            size->setCurrentIndex(-1);
            size->setEditText(QString());
        } else {
            const int at = size->findText(zvfw::ToQString(m_model.m_strSize));
            size->setCurrentIndex(at);
            if (at < 0)
                size->setEditText(zvfw::ToQString(m_model.m_strSize));
        }
    }
    ShowLineChoice(Combo(14205), m_model.m_nUnderline);
    ShowLineChoice(Combo(14206), m_model.m_nStrikeout);
    m_bShowing = false;
    ShowSample();
    if (QComboBox* first = Combo(m_model.m_bSingleByteCurrent ? 14200 : 14202))
        first->setFocus();
    m_model.m_bModified = FALSE;
    return FALSE;
}

BOOL CFontDlg::OnSetActive() {
    CPropertyPageHelp::OnSetActive();
    ShowSample();
    return TRUE;
}

void CFontDlg::ShowStyles() {
    QComboBox* style = Combo(14201);
    if (!style)
        return;
    const bool was = m_bShowing;
    m_bShowing = true;
    style->clear();
    for (const CString& name : m_model.StyleNames())
        style->addItem(zvfw::ToQString(name));
    style->setCurrentIndex(m_model.StyleIndex());
    m_bShowing = was;
}

QImage CFontDlg::RenderSample(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (size.isEmpty())
        return image;
    FONTREC rec{};
    m_model.GetFontRecord(rec);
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
    if (rec.Point <= 0)
        sample.FitToRect(&ic, box.Width(), box.Height(), FALSE);
    sample.Layout(&ic);
    sample.m_ptOrigin = CPoint(box.left + box.Width() / 2, box.top + box.Height() * 4 / 5);
    dc.IntersectClipRect(box);
    sample.Draw(&dc, 0);
    dc.DeleteDC();
    return image;
}

void CFontDlg::ShowSample() {
    auto* label = qobject_cast<QLabel*>(GetDlgItemWidget(14207));
    if (!label)
        return;
    const QSize size = label->minimumSize().expandedTo(QSize(40, 20));
    label->setPixmap(QPixmap::fromImage(RenderSample(size)));
}

BOOL CFontDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    QComboBox* c = Combo(id);
    switch (id) {
    case 14200:
    case 14202:
        if (!c || (code != CBN_SELCHANGE && code != CBN_EDITCHANGE))
            return TRUE;
        if (id == 14202 && code != CBN_SELCHANGE)
            return TRUE;
        // The face box worked in becomes the current one; its styles fill the style box.
        m_model.FocusFace(id == 14200);
        m_model.ChooseFace(zvfw::FromQString(c->currentText()));
        ShowStyles();
        break;
    case 14201:
        if (c && code == CBN_SELCHANGE)
            m_model.ChooseStyle(c->currentIndex());
        break;
    case 14208:
        if (!c || (code != CBN_SELCHANGE && code != CBN_EDITCHANGE))
            return TRUE;
        m_model.m_strSize = zvfw::FromQString(c->currentText());
        m_model.m_bModified = TRUE;
        break;
    case 14204:
        if (c && code == CBN_SELCHANGE)
            m_model.m_nEffect = c->currentIndex();
        m_model.m_bModified = TRUE;
        break;
    case 14205:
    case 14206:
        if (c && code == CBN_SELCHANGE)
            (id == 14205 ? m_model.m_nUnderline : m_model.m_nStrikeout) = c->currentIndex();
        m_model.m_bModified = TRUE;
        break;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
    ShowSample();
    return TRUE;
}

void CFontDlg::OnOK() {
    m_model.OnOK();
}

// --- CTextDlg

BOOL CTextDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kTextHelp);
    m_bShowing = true;
    auto select = [this](int id, int index) {
        if (auto* c = qobject_cast<QComboBox*>(GetDlgItemWidget(id)))
            c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    };
    select(14250, m_model.m_nHAlign);
    select(14251, m_model.m_nVAlign);
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(kOptionIds[i], m_model.m_nTextOption == i ? 1 : 0);
        CheckDlgButton(kDirectionIds[i], m_model.m_nOrientation == i ? 1 : 0);
    }
    struct Pitch {
        int edit, spin, low, high;
        int value;
        bool line;
    };
    const Pitch pitches[] = {{kCharPitchEdit, kCharPitchSpin, CTextPageModel::kMinPitch,
                              CTextPageModel::kMaxPitch, m_model.m_nCharPitch, false},
                             {kLinePitchEdit, kLinePitchSpin, CTextPageModel::kMinPitch, 100,
                              m_model.m_nLinePitch, true}};
    for (const Pitch& p : pitches) {
        SetDlgItemText(p.edit, m_model.PitchText(p.value, p.line));
        if (auto* spin = qobject_cast<QSpinBox*>(GetDlgItemWidget(p.spin))) {
            spin->setRange(p.low, p.high);
            spin->setValue(p.value);
            const int edit = p.edit;
            const bool line = p.line;
            QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, edit, line](int v) {
                if (m_bShowing)
                    return;
                SetDlgItemText(edit, m_model.PitchText(v, line));
            });
        }
    }
    m_model.m_bChanged = FALSE;
    m_bShowing = false;
    return TRUE;
}

BOOL CTextDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (m_bShowing)
        return TRUE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    m_model.OnCommand(code);
    if (auto* c = qobject_cast<QComboBox*>(GetDlgItemWidget(id)); c && code == CBN_SELCHANGE) {
        if (id == 14250)
            m_model.m_nHAlign = c->currentIndex();
        else if (id == 14251)
            m_model.m_nVAlign = c->currentIndex();
        return TRUE;
    }
    for (int i = 0; i < 3; ++i) {
        if (id == kOptionIds[i] && IsDlgButtonChecked(id))
            m_model.m_nTextOption = i;
        if (id == kDirectionIds[i] && IsDlgButtonChecked(id))
            m_model.m_nOrientation = i;
    }
    if ((id == kCharPitchEdit || id == kLinePitchEdit) && code == EN_CHANGE) {
        const bool line = id == kLinePitchEdit;
        const CString typed = GetDlgItemText(id);
        const CString shown = m_model.OnPitchEdited(typed, line);
        if (shown != typed) {
            m_bShowing = true;
            SetDlgItemText(id, shown);
            m_bShowing = false;
        }
    }
    return TRUE;
}

void CTextDlg::OnOK() {
    m_model.OnOK(GetDlgItemText(kCharPitchEdit), GetDlgItemText(kLinePitchEdit));
}

// --- the sheet

DWORD EditTextProperties(CTextObj* text, const CString& caption, UINT command, BOOL& ok) {
    ok = FALSE;
    if (!text)
        return 0;
    const UINT first = command == ID_TEXT_SHEET_FONT_PAGE ? 1 : 0;
    CTextObjSheet sheet(caption, first);
    if (command == ID_TEXT_SHEET_FONT_PAGE)
        CZvObjProperty::LastPageName().Empty();
    text->ExchangeTextPage(sheet.m_textPage.m_model, FALSE);
    text->ExchangeFontPage(sheet.m_fontPage.m_model, FALSE);
    sheet.AddPage(&sheet.m_textPage);
    sheet.AddPage(&sheet.m_fontPage);
    // The object's label gets the colour and position pages; the defaults get neither.
    const UINT mask = text->m_pDocument ? (kObjPageColor | kObjPagePosition) : 0;
    sheet.m_fontPage.m_pColorPage = &sheet.m_colorPage;
    if (sheet.DoModal(text, mask) != IDOK)
        return 0;
    ok = TRUE;
    DWORD changed = 0;
    if (sheet.m_fontPage.m_model.m_bModified) {
        text->ExchangeFontPage(sheet.m_fontPage.m_model, TRUE);
        text->ApplyAttrsToRange(CFontObj::kFontGroup, 0, nullptr);
        changed |= CFontObj::kFontGroup;
    }
    if (sheet.m_textPage.m_model.m_bChanged) {
        text->ExchangeTextPage(sheet.m_textPage.m_model, TRUE);
        changed |= CFontObj::kTextLayoutGroup;
    }
    if (text->GetLength() > 0) {
        text->ApplyAttrsToRange(8, 0, nullptr);
        text->Invalidate(nullptr);
        text->RecalcLayout(TRUE, 0);
        text->Invalidate(nullptr);
    }
    return changed;
}

void InstallTextObjectSheet() {
    RegisterObjectSheet(RUNTIME_CLASS(CTextObj),
                        [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
                            if (!(mask & CTextObj::kOwnSheet)) {
                                // The common properties: the common pages alone.
                                CZvObjProperty sheet(caption);
                                return sheet.DoModal(object, mask & 7) == IDOK;
                            }
                            BOOL ok = FALSE;
                            EditTextProperties(DYNAMIC_DOWNCAST(CTextObj, object), caption, 0, ok);
                            return ok;
                        });
}
