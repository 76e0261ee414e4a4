/*
 * Puts the date/time property page and its holidays dialog on screen and runs the sheet around
 * them. The page keeps its state in m_model: OnCommand passes each user change to the model,
 * refreshes the controls that depend on it and redraws the preview, while the Show functions copy
 * the model back into the controls. Two flags, m_bShowing and m_bInEditChange, keep those writes
 * from being taken for user input. EditDateTimeProperties copies an object into the pages, runs
 * the sheet and copies the values back after OK. InstallDateTimeObjects registers the sheet and
 * the insert command, so it has to run before either is used.
 */
#include "shell/datetimesheet.h"

#include "document/objects/zvobj.h"
#include "platform/core/cform.h"
#include "platform/core/codepage.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/framework/textconv.h"
#include "platform/gdi/dc.h"
#include "shell/inserts.h"
#include "text/datetimeobj.h"
#include "text/datetimepanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The background colour of the two direction bitmaps. MakeButtonIcon makes just the pixels of
// exactly this colour see-through, so it has to match the bitmaps' paper.
constexpr COLORREF kButtonPaper = RGB(192, 192, 192);

constexpr DWORD PageHelp(UINT control) {
    return 0xB4BC0000u + control;
}
// Context help of the page: its controls map to 0xB4BC0000 plus the control id.
const DWORD kPageHelp[] = {IDC_DATETIME_DATE,
                           PageHelp(IDC_DATETIME_DATE),
                           IDC_DATETIME_TIME,
                           PageHelp(IDC_DATETIME_TIME),
                           IDC_DATETIME_CALENDAR,
                           PageHelp(IDC_DATETIME_CALENDAR),
                           IDC_DATETIME_FORMAT,
                           PageHelp(IDC_DATETIME_FORMAT),
                           IDC_DATETIME_HORIZONTAL,
                           PageHelp(IDC_DATETIME_HORIZONTAL),
                           IDC_DATETIME_VERTICAL,
                           PageHelp(IDC_DATETIME_VERTICAL),
                           IDC_DATETIME_YEAR,
                           PageHelp(IDC_DATETIME_YEAR),
                           IDC_DATETIME_HOUR,
                           PageHelp(IDC_DATETIME_HOUR),
                           IDC_DATETIME_PREVIEW,
                           PageHelp(IDC_DATETIME_PREVIEW),
                           IDC_DATETIME_HOLIDAYS,
                           PageHelp(IDC_DATETIME_HOLIDAYS),
                           IDC_DATETIME_MINUTE,
                           PageHelp(IDC_DATETIME_MINUTE),
                           IDC_DATETIME_CURRENT,
                           PageHelp(IDC_DATETIME_CURRENT),
                           IDC_DATETIME_MONTH,
                           PageHelp(IDC_DATETIME_MONTH),
                           IDC_DATETIME_DAY,
                           PageHelp(IDC_DATETIME_DAY),
                           IDC_DATETIME_SHOW_GROUP,
                           PageHelp(IDC_DATETIME_SHOW_GROUP),
                           IDC_DATETIME_FORMAT_LABEL,
                           PageHelp(IDC_DATETIME_FORMAT_LABEL),
                           IDC_DATETIME_DIRECTION_GROUP,
                           PageHelp(IDC_DATETIME_DIRECTION_GROUP),
                           0,
                           0};

// The alpha of the Qt colour is dropped, since a COLORREF made by RGB has no place for it.
COLORREF FromQColor(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// Signals are blocked so that a refill is not announced as a change of selection. An index outside
// the new list selects nothing: 30 in a list of 30 entries gives -1, as the last index is 29.
void FillCombo(QComboBox* combo, const std::vector<CString>& items, int selected) {
    if (!combo)
        return;
    QSignalBlocker block(combo);
    combo->clear();
    for (const CString& s : items)
        combo->addItem(zvfw::ToQString(s));
    combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
}

CString Number(int v) {
    CString s;
    s.Format("%d", v);
    return s;
}

} // namespace

// ---------------------------------------------------------------- holidays dialog

CHolidayDlg::CHolidayDlg(CWnd* parent) : CDialogHelp(IDD_HOLIDAYS, parent) {
    // The marks are loaded here because OnInitDialog already needs them for the day list. Ticks
    // change this copy alone until OnOK saves it.
    m_list.Load();
}

// Covers just the plain values. The weekday ticks are read by hand in OnOK, the day ticks are
// stored as they are made, and the month is a matter of display that is not handed back.
void CHolidayDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_HOLIDAY_CIRCLE, m_bCircle);
    DDX_CBIndex(dx, IDC_HOLIDAY_WEEK_START, m_nTopWeek);
    DDX_ColorPicker(dx, IDC_HOLIDAY_HOLI_COLOR, m_crHoliColor);
    DDX_ColorPicker(dx, IDC_HOLIDAY_FEST_COLOR, m_crFestColor);
}

// Counts from 0, while m_nMonth counts from 1. Without a list or a selection the starting month is
// used, and the clamp keeps the result usable as an index into the marks: an m_nMonth of 0 would
// give -1 and becomes 0.
int CHolidayDlg::ShownMonth() const {
    auto* month = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_HOLIDAY_MONTH));
    const int index = month ? month->currentIndex() : -1;
    return std::clamp(index < 0 ? m_nMonth - 1 : index, 0, 11);
}

BOOL CHolidayDlg::OnInitDialog() {
    // The pickers replace their placeholders before the base initialisation, so that they exist by
    // the time the colours are moved into the controls.
    m_holiPicker.CreateFromPlaceholder(this, IDC_HOLIDAY_HOLI_COLOR);
    m_festPicker.CreateFromPlaceholder(this, IDC_HOLIDAY_FEST_COLOR);
    CDialogHelp::OnInitDialog();
    if (m_bMono)
        for (int id :
             {IDC_HOLIDAY_HOLI_COLOR, IDC_HOLIDAY_HOLI_COLOR_LABEL, IDC_HOLIDAY_FEST_COLOR,
              IDC_HOLIDAY_FEST_COLOR_LABEL, IDC_HOLIDAY_WEEKDAYS, IDC_HOLIDAY_WEEKDAYS_LABEL})
            if (QWidget* w = GetDlgItemWidget(id))
                w->setEnabled(false);
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_HOLIDAY_MONTH)), MonthNames(),
              std::clamp(m_nMonth, 1, 12) - 1);
    FillDays();
    if (auto* days = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_HOLIDAY_DAYS)))
        // Every tick reaches the marks at once, so changing the month loses none.
        QObject::connect(days, &QListWidget::itemChanged, days, [this, days](QListWidgetItem* it) {
            // The row is the day less one, and the month is asked for at each tick, so the mark
            // lands in the month now on show. Rows outside 0 to 30 are ignored.
            const int row = days->row(it);
            if (row >= 0 && row < 31)
                m_list.m_marks[size_t(ShownMonth())][size_t(row)] =
                    it->checkState() == Qt::Checked ? 1 : 0;
        });
    // The same seven names serve the weekly holidays and the week start, so an index means the
    // same weekday in m_holiFlags and in m_nTopWeek.
    const std::vector<CString> names = HolidayWeekdayNames();
    if (auto* weekdays = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_HOLIDAY_WEEKDAYS))) {
        QSignalBlocker block(weekdays);
        weekdays->clear();
        for (size_t i = 0; i < names.size(); ++i) {
            auto* it = new QListWidgetItem(zvfw::ToQString(names[i]), weekdays);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(m_holiFlags[i] ? Qt::Checked : Qt::Unchecked);
        }
    }
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_HOLIDAY_WEEK_START)), names,
              m_nTopWeek);
    return TRUE;
}

// Rebuilds the ticks of the shown month from the marks. The signals must stay blocked: setFlags on
// a new, still unticked item would otherwise run the itemChanged handler, which would write 0 over
// the mark before the next line reads it.
void CHolidayDlg::FillDays() {
    auto* days = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_HOLIDAY_DAYS));
    if (!days)
        return;
    const int m = ShownMonth();
    QSignalBlocker block(days);
    days->clear();
    const std::vector<CString> items = HolidayDayItems(m_nYear, m + 1);
    for (size_t d = 0; d < items.size(); ++d) {
        auto* it = new QListWidgetItem(zvfw::ToQString(items[d]), days);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(m_list.m_marks[size_t(m)][d] ? Qt::Checked : Qt::Unchecked);
    }
}

BOOL CHolidayDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_HOLIDAY_MONTH && HIWORD(wParam) == CBN_SELCHANGE) {
        FillDays();
        return TRUE;
    }
    return CDialogHelp::OnCommand(wParam, lParam);
}

// The dialog closes only through the base call at the end, which is reached once the file has been
// saved. A non-zero result of Save is the error number whose text goes into the message.
void CHolidayDlg::OnOK() {
    if (auto* weekdays = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_HOLIDAY_WEEKDAYS)))
        for (int i = 0; i < 7 && i < weekdays->count(); ++i)
            m_holiFlags[size_t(i)] = weekdays->item(i)->checkState() == Qt::Checked ? 1 : 0;
    if (const int error = m_list.Save()) {
        // Nothing is lost: the file is as it was and the dialog keeps the ticks.
        const std::string path = UserHolidayFilePath();
        // Keeps the path up to and including its last slash: "/a/b/days" has it at index 4, so
        // five characters remain, "/a/b/". Without a slash, npos + 1 is 0 and the folder is empty.
        const CString folder = PathFromNative(path.substr(0, path.rfind('/') + 1));
        CString message;
        AfxFormatString2(message, IDP_HOLIDAY_FILE_UNWRITABLE, folder, StrErrorC(error));
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDialogHelp::OnOK();
}

// ---------------------------------------------------------------- the page

BOOL CDateTimeDlg::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    // Replaces the table that the base class has just built from the child widgets with the fixed
    // one above.
    InitDialogWithHelpTable(kPageHelp);
    // Has to be known before the first preview and before the holidays dialog opens, as both read
    // it. In a sheet of another type it keeps its value.
    if (auto* sheet = dynamic_cast<CZvObjProperty*>(GetSheet()))
        m_bMono = sheet->m_bMonochrome;
    if (CResourceLibrary* lib = AfxGetResourceHandle())
        for (auto [id, bitmap] : {std::pair{IDC_DATETIME_HORIZONTAL, IDB_DATETIME_HORIZONTAL},
                                  std::pair{IDC_DATETIME_VERTICAL, IDB_DATETIME_VERTICAL}})
            if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItemWidget(int(id))))
                button->setIcon(MakeButtonIcon(lib->LoadBitmap(bitmap), kButtonPaper));
    // From here until the flag is cleared OnCommand ignores all notifications, so filling the
    // controls cannot write half-set values back into the model. The model is opened first because
    // every Show function reads from it.
    m_bShowing = true;
    m_model.Open();
    ShowFormats();
    // The month names are filled in only here; later ShowDays just moves the selection.
    // StoredMonth counts from 1 and the list from 0.
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DATETIME_MONTH)), MonthNames(),
              m_model.m_draw.StoredMonth() - 1);
    ShowDays();
    ShowValues();
    ShowEnabling();
    m_bShowing = false;
    ShowPreview();
    return TRUE;
}

BOOL CDateTimeDlg::OnSetActive() {
    CPropertyPageHelp::OnSetActive();
    // The font and colour pages may have changed what the preview shows.
    ShowPreview();
    return TRUE;
}

// The year is otherwise read when its field loses the focus, so a year still being typed is taken
// here before the page is left.
BOOL CDateTimeDlg::OnKillActive() {
    TakeYearField();
    return CPropertyPageHelp::OnKillActive();
}

// The list of names belongs to the current mode, so this has to run again after SetMode has
// changed it.
void CDateTimeDlg::ShowFormats() {
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DATETIME_FORMAT)),
              m_model.m_formatNames, m_model.FormatIndex());
}

// UpdateDayList runs first, so that the list and both selections come from the state it leaves
// behind. Days and months count from 1, the lists from 0: day 31 is entry 30.
void CDateTimeDlg::ShowDays() {
    m_model.UpdateDayList();
    const CDateTimeDraw& d = m_model.m_draw;
    FillCombo(qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DATETIME_DAY)),
              DayListItems(d.StoredYear(), d.StoredMonth()), d.m_nDay - 1);
    if (auto* month = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DATETIME_MONTH))) {
        QSignalBlocker block(month);
        month->setCurrentIndex(d.StoredMonth() - 1);
    }
}

// The flag is saved and restored rather than cleared, because OnInitDialog calls this with the
// flag already set and still has controls to fill afterwards.
void CDateTimeDlg::ShowValues() {
    const bool was = m_bShowing;
    m_bShowing = true;
    const CDateTimeDraw& d = m_model.m_draw;
    CheckDlgButton(IDC_DATETIME_DATE, d.m_nMode == CDateTimeDraw::kDate);
    CheckDlgButton(IDC_DATETIME_TIME, d.m_nMode == CDateTimeDraw::kTime);
    CheckDlgButton(IDC_DATETIME_CALENDAR, d.m_nMode == CDateTimeDraw::kCalendar);
    CheckDlgButton(IDC_DATETIME_HORIZONTAL, d.m_nOrient == 0);
    CheckDlgButton(IDC_DATETIME_VERTICAL, d.m_nOrient != 0);
    CheckDlgButton(IDC_DATETIME_CURRENT, d.m_nOption != 0);
    SetDlgItemText(IDC_DATETIME_YEAR, Number(d.m_nYear));
    m_bInEditChange = true;
    SetDlgItemText(IDC_DATETIME_HOUR, Number(d.m_nHour));
    SetDlgItemText(IDC_DATETIME_MINUTE, Number(d.m_nMinute));
    m_bInEditChange = false;
    m_bShowing = was;
}

// The model decides what applies; labels and the direction group are switched together with the
// fields they belong to.
void CDateTimeDlg::ShowEnabling() {
    const CDateTimePageModel::Enabling e = m_model.GetEnabling();
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (QWidget* w = GetDlgItemWidget(id))
                w->setEnabled(on);
    };
    enable({IDC_DATETIME_YEAR, IDC_DATETIME_YEAR_LABEL}, e.year);
    enable({IDC_DATETIME_MONTH, IDC_DATETIME_MONTH_LABEL}, e.month);
    enable({IDC_DATETIME_DAY, IDC_DATETIME_DAY_LABEL}, e.day);
    enable({IDC_DATETIME_HOUR, IDC_DATETIME_MINUTE, IDC_DATETIME_TIME_LABEL}, e.time);
    enable({IDC_DATETIME_HOLIDAYS}, e.holidays);
    enable({IDC_DATETIME_HORIZONTAL, IDC_DATETIME_VERTICAL, IDC_DATETIME_DIRECTION_GROUP},
           e.orientation);
}

// A year the model refuses is replaced in the field by the one it still holds, with m_bShowing set
// so that this write is not handled as input.
void CDateTimeDlg::TakeYearField() {
    if (!GetDlgItemWidget(IDC_DATETIME_YEAR))
        return;
    if (!m_model.TakeYear(GetDlgItemText(IDC_DATETIME_YEAR))) {
        const bool was = m_bShowing;
        m_bShowing = true;
        SetDlgItemText(IDC_DATETIME_YEAR, Number(m_model.m_draw.m_nYear));
        m_bShowing = was;
    }
}

// Cases that end in break go on to redraw the preview, while those that return have changed
// nothing it shows or have redrawn it themselves. The last command is noted even when the
// notification is then ignored.
BOOL CDateTimeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    m_nLastCommand = UINT(id);
    if (m_bShowing)
        return TRUE;
    auto selection = [this](int control) {
        auto* c = qobject_cast<QComboBox*>(GetDlgItemWidget(control));
        return c ? c->currentIndex() : -1;
    };
    switch (id) {
    case IDC_DATETIME_DATE:
    case IDC_DATETIME_TIME:
    case IDC_DATETIME_CALENDAR:
        // The mode is the distance from the first button's id, so the three ids have to be
        // consecutive and in the order of the CDateTimeDraw modes. The check for a ticked button
        // passes over the one being switched off. Formats, days and enabling are refreshed only
        // when SetMode returns true.
        if (code == BN_CLICKED && IsDlgButtonChecked(id) &&
            m_model.SetMode(id - IDC_DATETIME_DATE)) {
            ShowFormats();
            ShowDays();
            ShowEnabling();
        }
        break;
    case IDC_DATETIME_FORMAT:
        if (code == CBN_SELCHANGE)
            m_model.SetFormatIndex(selection(id));
        break;
    case IDC_DATETIME_HORIZONTAL:
    case IDC_DATETIME_VERTICAL:
        if (code == BN_CLICKED && IsDlgButtonChecked(id))
            m_model.SetOrientation(id == IDC_DATETIME_VERTICAL);
        break;
    case IDC_DATETIME_MONTH:
        if (code == CBN_SELCHANGE && selection(id) >= 0) {
            m_model.SetMonth(selection(id) + 1);
            ShowDays();
        }
        break;
    case IDC_DATETIME_DAY:
        if (code == CBN_SELCHANGE && selection(id) >= 0)
            m_model.SetDay(selection(id) + 1);
        break;
    case IDC_DATETIME_YEAR:
        // The year is judged when the field is left, not at each key, so that a half-typed "20" on
        // the way to "2024" is not refused.
        if (code != EN_KILLFOCUS)
            return TRUE;
        TakeYearField();
        // The stored month is set again under the new year before the days are rebuilt, because
        // the length of February depends on the year: 29 days in 2024, 28 in 2023.
        m_model.SetMonth(m_model.m_draw.StoredMonth());
        ShowDays();
        break;
    case IDC_DATETIME_HOUR:
    case IDC_DATETIME_MINUTE: {
        const bool hour = id == IDC_DATETIME_HOUR;
        // Read before the typed text is offered to the model, so that a refused entry can be
        // replaced by the former number.
        const int stored = hour ? m_model.m_draw.m_nHour : m_model.m_draw.m_nMinute;
        if (code == EN_CHANGE && !m_bInEditChange) {
            const CString typed = GetDlgItemText(id);
            const BOOL taken = hour ? m_model.TakeHour(typed) : m_model.TakeMinute(typed);
            if (!taken) {
                // Writing to the field causes another EN_CHANGE; the flag sends that one to the
                // last branch, which returns without touching the model.
                m_bInEditChange = true;
                SetDlgItemText(id, Number(stored));
                m_bInEditChange = false;
            }
        } else if (code == EN_KILLFOCUS) {
            // On leaving, the field is rewritten from the stored number, so "07" with 7 stored
            // becomes "7".
            m_bInEditChange = true;
            SetDlgItemText(id, Number(stored));
            m_bInEditChange = false;
        } else {
            return TRUE;
        }
        break;
    }
    case IDC_DATETIME_CURRENT:
        if (code != BN_CLICKED)
            return TRUE;
        // The model flips the option, and ShowValues then sets the check box from it along with
        // the fields, so the two cannot drift apart.
        m_model.ToggleCurrent();
        ShowEnabling();
        ShowValues();
        break;
    case IDC_DATETIME_HOLIDAYS:
        if (code == BN_CLICKED)
            EditHolidays();
        return TRUE;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
    ShowPreview();
    return TRUE;
}

BOOL CDateTimeDlg::EditHolidays() {
    // The dialog works on copies of the calendar settings, which go back into the draw state only
    // after OK; Cancel leaves that state as it was.
    CDateTimeDraw& d = m_model.m_draw;
    CHolidayDlg dialog(this);
    dialog.m_bMono = m_bMono;
    m_model.HolidayYearMonth(dialog.m_nYear, dialog.m_nMonth);
    // Brings any number into 0 to 6, the entries of the week list. The remainder of a negative
    // number is negative in C++, hence the added 7: -1 gives -1 + 7 = 6, and 8 gives 1.
    dialog.m_nTopWeek = ((d.m_nTopWeek % 7) + 7) % 7;
    dialog.m_crFestColor = d.m_crFestColor;
    dialog.m_crHoliColor = d.m_crHoliColor;
    dialog.m_bCircle = d.m_nHoliCircle;
    dialog.m_holiFlags = d.m_holiFlags;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // DoModal gives IDOK only after the holidays file has been saved, so the load comes after it.
    // Year and month are those the dialog was opened with, whichever month was chosen in its list.
    d.LoadHolidays(dialog.m_nYear, dialog.m_nMonth);
    d.m_nTopWeek = dialog.m_nTopWeek;
    d.m_crFestColor = dialog.m_crFestColor;
    d.m_crHoliColor = dialog.m_crHoliColor;
    d.m_nHoliCircle = dialog.m_bCircle;
    d.m_holiFlags = dialog.m_holiFlags;
    ShowPreview();
    return TRUE;
}

// Draws a copy of the model's draw state, so that setting the rotation to 0 for an upright preview
// does not reach the object. An empty size returns before a drawing context is made.
QImage CDateTimeDlg::RenderPreview(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (size.isEmpty())
        return image;
    CDateTimeDraw d = m_model.m_draw;
    d.m_nRotation = 0;
    // The font page's current font; formats that need a double-byte face take the
    // page's double-byte one.
    FONTREC font{};
    if (m_pFontPage) {
        m_pFontPage->m_model.GetFontRecord(font);
    } else {
        GetDateTimePanel()->GetFont(font);
    }
    // The replacement comes from the font page if its window exists, else from the panel. The
    // panel's record gets no lines (-1) and keeps the effect of the font it replaces.
    if (CDateTimeDraw::NeedsMultiByteFont(d.m_nFormat) && !IsMultiByteCharSet(font.lf)) {
        FONTREC mb{};
        if (m_pFontPage && m_pFontPage->IsWindow()) {
            m_pFontPage->m_model.GetMultiByteRecord(mb);
        } else {
            GetDateTimePanel()->GetCurrentFont(mb);
            mb.Underline = mb.Strikeout = -1;
            mb.Effect = font.Effect;
        }
        font = mb;
    }
    // Black on white unless the sheet says otherwise: a monochrome sheet uses the window colours
    // of the Qt palette, and it comes before the colour page. The paper is set as the background
    // colour of the drawing; the box itself is filled white.
    COLORREF ink = RGB(0, 0, 0), paper = RGB(255, 255, 255);
    const auto* sheet = dynamic_cast<const CZvObjProperty*>(GetSheet());
    if (sheet && sheet->m_bMonochrome) {
        ink = FromQColor(QApplication::palette().color(QPalette::WindowText));
        paper = FromQColor(QApplication::palette().color(QPalette::Window));
    } else if (m_pColorPage) {
        ink = m_pColorPage->m_model.Color(ColorPageModel::kBrush);
        paper = m_pColorPage->m_model.Color(ColorPageModel::kBack);
    }
    CDC dc;
    CRect box;
    if (!CreateLabelUnitDC(dc, image, box))
        return image;
    dc.IntersectClipRect(&box);
    dc.FillSolidRect(&box, RGB(255, 255, 255));
    dc.SetTextColor(ink);
    dc.SetBkColor(paper);
    // Margins are taken off both sides. Upright text loses 35% of the width left and right, so
    // 1000 units leave 300; level text loses 20% of the height above and below, so 1000 leave 600.
    CRect r = box;
    switch (d.m_nMode) {
    case CDateTimeDraw::kDate:
    case CDateTimeDraw::kTime:
        if (d.m_nOrient)
            r.DeflateRect(r.Width() * 35 / 100, 0);
        else
            r.DeflateRect(0, r.Height() * 20 / 100);
        if (d.m_nMode == CDateTimeDraw::kDate)
            d.DrawDate(&dc, font, r, 0);
        else
            d.DrawTime(&dc, font, r, 0);
        break;
    case CDateTimeDraw::kCalendar:
        if (d.m_nFormat == IDS_CALENDAR_STRIP_KANJI || d.m_nFormat == IDS_CALENDAR_STRIP) {
            // The first part of the strip.
            r.DeflateRect(0, r.Height() * 15 / 100);
            // The strip is laid out five times as wide as the box, and the clip rectangle set
            // above cuts it: of 5000 units in a box of 1000, the first fifth shows.
            r.right = r.left + 5 * r.Width();
        }
        d.DrawCalendar(&dc, font, r, m_bMono ? UINT(ZV_DRAW_MONO) : 0u);
        break;
    default:
        break;
    }
    // The context draws into the image, so it is closed before the image is handed out.
    dc.DeleteDC();
    return image;
}

void CDateTimeDlg::ShowPreview() {
    auto* label = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_DATETIME_PREVIEW));
    if (!label)
        return;
    // Uses the label's minimum size, not its current one, so the pixmap does not depend on the
    // layout. Each side is raised on its own: 100 by 10 becomes 100 by 20.
    const QSize size = label->minimumSize().expandedTo(QSize(40, 20));
    label->setPixmap(QPixmap::fromImage(RenderPreview(size)));
}

// ---------------------------------------------------------------- the sheet

BOOL EditDateTimeProperties(CDateTimeObj* object, const CString& caption, UINT pageMask) {
    // The exchange functions copy from the object to the page with FALSE and back with TRUE. Null
    // gives FALSE, which also covers a failed cast in the registered handler.
    if (!object)
        return FALSE;
    CDateTimeObjSheet sheet(caption);
    object->ExchangeDateTimePage(sheet.m_dateTimePage.m_model.m_draw, FALSE);
    // This kind draws no lines under or through its text.
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = -1;
    object->ExchangeFontPage(sheet.m_fontPage.m_model, FALSE);
    // The order of the calls is the order of the two tabs. The pages then get pointers to each
    // other for the preview; all are members of this sheet and so live equally long.
    sheet.AddPage(&sheet.m_dateTimePage);
    sheet.AddPage(&sheet.m_fontPage);
    sheet.m_dateTimePage.m_pFontPage = &sheet.m_fontPage;
    sheet.m_dateTimePage.m_pColorPage = &sheet.m_colorPage;
    sheet.m_fontPage.m_pColorPage = &sheet.m_colorPage;
    // Only the colour and position bits are passed on, as the other two pages have been added by
    // hand.
    if (sheet.DoModal(object, pageMask & (kObjPageColor | kObjPagePosition)) != IDOK)
        return FALSE;
    // The old rectangle is invalidated before the new values can change the object's extent; the
    // call at the end covers the new one.
    object->m_position.NormalizeRect();
    if (!object->m_position.IsRectEmpty())
        object->Invalidate(nullptr);
    if (sheet.m_fontPage.m_model.m_bModified)
        object->ExchangeFontPage(sheet.m_fontPage.m_model, TRUE);
    // Set once more, since the font page may just have written its own line settings into the
    // font.
    object->m_fontMain.Underline = object->m_fontMain.Strikeout = -1;
    object->ExchangeDateTimePage(sheet.m_dateTimePage.m_model.m_draw, TRUE);
    if (!object->m_pDocument)
        object->BuildText();
    object->Invalidate(nullptr);
    return TRUE;
}

void InstallDateTimeObjects() {
    RegisterObjectSheet(
        RUNTIME_CLASS(CDateTimeObj), [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
            // Without the kOwnSheet bit only the common sheet is wanted, and the three lowest bits
            // of the mask choose its pages.
            if (!(mask & CDateTimeObj::kOwnSheet)) {
                // The common properties: the common pages alone.
                CZvObjProperty sheet(caption);
                return sheet.DoModal(object, mask & 7) == IDOK;
            }
            return EditDateTimeProperties(DYNAMIC_DOWNCAST(CDateTimeObj, object), caption, mask);
        });
    // The new object takes its rectangle from the one passed in and belongs to the caller.
    RegisterInsertKind(ID_INSERT_DATETIME,
                       [](const RECT& r) -> CZvObj* { return new CDateTimeObj(CRect(r)); });
}
