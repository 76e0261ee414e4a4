// The print dialog (template IDD_PRINT): the printer with its status and port,
// the printer's print options, copies, numbering steps and the records of a
// merge-linked label; and the printing-status window (template IDD_PRINT_STATUS) whose
// Cancel sets the process-wide abort flag that the abort procedure polls.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"
#include "shell/printing/print_loop.h"

#include <cstdint>

class CLabelPrinterInfo;
class CZvDoc;

// The process-wide state of printing.
struct PrintAbortState {
    static PrintAbortState& Get();
    BOOL userAbort = FALSE;
};

// The abort procedure of every print job: pumps the waiting messages while the
// user has not cancelled; FALSE once the user-abort flag is set.
BOOL PrintAbortProc();

// The status text of a printer from its spooler status bits.
CString FormatPrinterStatus(DWORD status);

// Records the dialog counts for a range mode: all 1..last, current 1, marked
// 1..marked, from-to from..to.
void PrintRangeBounds(int rangeMode, LONG last, LONG marked, LONG from, LONG to, LONG& first,
                      LONG& end);
// copies x numbering count (below 1 counts as 1) x (|first - last| + 1)
// within maximum; computed in 64 bits, so no count wraps.
bool PrintTotalWithin(std::int64_t copies, std::int64_t numbering, LONG first, LONG last,
                      std::int64_t maximum);
// Whether the option radios placed for the printer's features are shown
// disabled (they then only tell the printer's state).
bool OptionRadiosFixed(DWORD features, int placed);

class CPrintDlg : public CDialogHelp {
public:
    explicit CPrintDlg(CWnd* parent = nullptr);

    // What the dialog edits; the caller fills them before DoModal.
    DWORD m_nPrintMode = 0; // 0x1000, 0x2000 or 0x4000
    int m_nCopies = 1;
    int m_nNumbering = 1;
    int m_nNumberingOption = 0;
    int m_nRangeMode = 0;
    UINT m_nFrom = 1, m_nTo = 1;
    PrintOptions m_options;
    CLabelPrinterInfo* m_pPrinter = nullptr;
    CZvDoc* m_pDoc = nullptr;  // the label (its monochrome flag and print mode)
    BOOL m_bMonoLabel = FALSE; // the label prints in one colour

    // The largest total the printer model takes (5000 when the model gives none).
    int MaxTotal() const;
    // Which groups InitOptions showed (for callers and tests).
    bool CopiesShown() const { return m_bCopies; }
    bool NumberingShown() const { return m_bNumbering; }
    bool RangeShown() const { return m_bRange; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitOptions();
    void LayoutGroups(DWORD features, DWORD caps);
    void CheckRadioPattern(DWORD features, DWORD state, bool firstOnly);
    DWORD ComposeOptions() const;
    void OnRangeChoice(UINT id);
    void OnDriverSettings();
    void ShowIds(std::initializer_list<int> ids, bool show);
    void EnableIds(std::initializer_list<int> ids, bool enable);
    void EnableRange(bool enable);
    void UpdateMonoDraft();

    DWORD m_chosenAtOpen = 0;
    bool m_bCopies = false, m_bNumbering = false, m_bRange = false;
};

// The printing-status window: modeless over its owner; clears the abort
// flag when it is made, sets it when the user cancels.
class CPrintStatusDlg : public CDialog {
public:
    explicit CPrintStatusDlg(CWnd* owner);
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void SetProgress(int percent);
};

// The label view's print command: the print dialog, then the job on the
// label's printer with the printing-status window. FALSE when the user
// cancelled the dialog or the job did not reach the printer.
BOOL RunViewPrintCommand(CWnd* view, CZvDoc& doc, bool askOptions = true);
