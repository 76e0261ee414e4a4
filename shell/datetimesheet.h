// The date/time object's property sheet: the date/time page (what is shown, its
// format, the stored date and time or the current ones, the direction, and a preview
// drawn by the object's own renderer) and the font page in front of the colour and
// position pages; and the holidays dialog the page opens for calendars. The pages'
// logic is CDateTimePageModel and CHolidayList (text/), which tests drive directly.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/colorpicker.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"
#include "shell/textsheet.h"
#include "text/datetimepage.h"
#include "text/holidays.h"

#include <QImage>

class CDateTimeObj;

// The holidays dialog: week start, the colours of weekly holidays and of marked
// days, circles, the weekly holidays and the every-year days of the holidays file.
// OK writes the user's copy of the file; when it cannot be written the dialog says
// so (message 13903) and stays open, with every tick as the user left it.
class CHolidayDlg : public CDialogHelp {
public:
    explicit CHolidayDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    BOOL m_bMono = FALSE;
    int m_nYear = 0, m_nMonth = 1; // the year the day list follows, the month shown first
    int m_nTopWeek = -1;
    COLORREF m_crHoliColor = 0, m_crFestColor = 0;
    int m_bCircle = 0;
    std::array<int, 7> m_holiFlags{};
    CHolidayList m_list;

private:
    void FillDays();
    int ShownMonth() const;
    CColorPicker m_holiPicker, m_festPicker;
};

class CDateTimeDlg : public CPropertyPageHelp {
public:
    CDateTimeDlg() : CPropertyPageHelp(IDD_DATETIME_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // The preview as the page shows it, in a box of the given size (pixels).
    QImage RenderPreview(QSize size) const;
    // Runs the holidays dialog (the holidays button); TRUE after OK.
    BOOL EditHolidays();

    CDateTimePageModel m_model;
    CFontDlg* m_pFontPage = nullptr;
    CColorDlg* m_pColorPage = nullptr;
    BOOL m_bMono = FALSE;
    UINT m_nLastCommand = 0;

private:
    void ShowFormats();
    void ShowDays();
    void ShowEnabling();
    void ShowValues();
    void ShowPreview();
    void TakeYearField();
    bool m_bShowing = false;
    bool m_bInEditChange = false;
};

class CDateTimeObjSheet : public CZvObjProperty {
public:
    explicit CDateTimeObjSheet(const CString& caption) : CZvObjProperty(caption) {}
    CDateTimeDlg m_dateTimePage;
    CFontDlg m_fontPage;
};

// Runs the sheet over a date/time object; TRUE after OK, the object then holding the
// pages' values (the rectangle fitted to the new content).
BOOL EditDateTimeProperties(CDateTimeObj* object, const CString& caption, UINT pageMask);
// Makes the date/time sheet the one the objects' properties open, and Insert > Date
// and Time make date/time objects (once, at start-up).
void InstallDateTimeObjects();
