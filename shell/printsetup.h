// The print setup sheet: the printer page (template IDD_PRINT_DRIVER_PAGE: a label printer of
// the family or any other installed printer, with their driver settings) and
// the page setup page (template IDD_PRINT_SETUP_PAGE: tape or media, width, length or
// automatic length, margins and orientation). Both work on the sheet's working
// copy of a layout; every change goes to the printer at once, so the pages show
// what the printer accepts. On Cancel the printer gets the caller's layout
// again.
//
// Printer objects: those of the printer list live to the end of the program;
// an object the printer page selects for a printer the list does not hold is
// the page's own until the sheet hands it to the list (AdoptChosenPrinter, on
// OK) and is freed with the page on every other path.
#pragma once

#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"
#include "shell/panelmsg.h"

#include <memory>
#include <vector>

class CLabelPrinterInfo;
class QComboBox;

class CZvPrintDriverPage : public CPropertyPageHelp {
public:
    CZvPrintDriverPage();
    ~CZvPrintDriverPage() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void OnCancel() override;

    // Moves the page's own object `printer` out of the page (nullptr when the
    // page does not own it).
    std::unique_ptr<CLabelPrinterInfo> Release(CLabelPrinterInfo* printer);
    bool Owns(const CLabelPrinterInfo* printer) const;
    // Frees every object the page still owns (the sheet's end).
    void FreeOwned();

    CLayoutSheet* m_pLayout = nullptr; // the sheet's working layout
    int m_nKind =
        -1; // 0 label printer (IDC_PRINTER_MAKER_RADIO), 1 other printer (IDC_PRINTER_OTHER_RADIO)
    CLabelPrinterInfo* m_pMaker = nullptr;
    CLabelPrinterInfo* m_pOther = nullptr;

private:
    QComboBox* List(int id) const;
    QComboBox* KindList(int kind) const {
        return List(kind == 0 ? IDC_PRINTER_MAKER_LIST : IDC_PRINTER_OTHER_LIST);
    }
    void FillList(int kind, const std::vector<std::string>& names, const std::string& current,
                  const std::vector<std::string>& fallbacks);
    CLabelPrinterInfo* ObjectFor(const std::string& name);
    void ShowPrinterData(CLabelPrinterInfo* printer);
    void OnPrinterKind();
    BOOL SelectChosenPrinter(int kind);
    void OnPrinterProperties();
    void OnSetupChanged();
    void ApplyPrinter(BOOL remember);
    void Drop(CLabelPrinterInfo*& slot);

    std::vector<std::unique_ptr<CLabelPrinterInfo>> m_owned;
    std::string m_current;
    DWORD m_keptModel = 0;
};

class CZvPrintSetupPage : public CPropertyPageHelp {
public:
    CZvPrintSetupPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CLayoutSheet* m_pLayout = nullptr;
    // Which mode the page shows: 4 media, 8 no media and no paper source, 12 neither.
    int Mode() const { return m_nMode; }

private:
    QComboBox* List(int id) const;
    // The model tables of the working layout's printer, or nullptr.
    const PrinterModelInfo* Model() const;
    void ShowLengthControls(BOOL shown, BOOL sourceHidden);
    void FillTapeList(BOOL mediaMode);
    void FillPaperSources(BOOL hidden);
    void FillWidthList(BOOL mediaMode);
    void ShowLength(BOOL fromSpin);
    void ShowMargins();
    void ShowOrientation();
    // The media entry chosen in the tape list, or nullptr.
    const struct MediaEntry* ChosenMedia() const;
    LONG MediaLength(const struct MediaEntry& m) const;
    int WidthListId() const;
    void SelectFirstTape();
    void OnMarginEdit(int id);
    void OnLengthEdit();
    void OnLengthUpdate();
    void OnLengthSpin(int position);
    void OnAutoLength();
    void OnTapeList();
    void OnWidthList();
    void OnOrientation();

    BOOL m_bLengthShown = TRUE;
    BOOL m_bSourceHidden = FALSE;
    CMeasureUnit m_unit;
    int m_nDisplayUnit = 0;
    BOOL m_bMediaMode = FALSE;
    int m_nMode = 12;
    int m_nTapeChoice = -1; // the index of the entry last chosen in the tape list
    LONG m_nMaxLength = kPanelMaxLength;
    bool m_bShowing = false;
};

class CZvPrintSetupSheet : public CZvPropertySheet {
public:
    explicit CZvPrintSetupSheet(UINT nIDCaption = IDS_PRINT_SETUP_CAPTION, CWnd* parent = nullptr,
                                UINT firstPage = 0);
    ~CZvPrintSetupSheet() override;

    // Runs the sheet on a copy of `layout`, with the page setup page when
    // asked. Any answer but IDOK gives the printer the caller's layout again.
    virtual INT_PTR DoSetupModal(const CLayoutSheet& layout, BOOL withPageSetup);
    // After IDOK: hands the chosen printer to the printer list when the list
    // does not hold that very object, and sends the working layout to `view`
    // (WM_PANEL_PAGE, a copy the view owns). 0 without a printer, else 1.
    int Apply(CWnd* view);
    // The printer the working layout uses, now owned by the printer list.
    CLabelPrinterInfo* AdoptChosenPrinter();

    CLayoutSheet m_layout;
    CZvPrintDriverPage m_printerPage;
    CZvPrintSetupPage m_setupPage;
};

// The print setup command of a label view or a preview: the sheet with both
// pages on the document's layout; on OK the layout goes to `notify` (the
// label view or the preview). TRUE after OK.
class CZvDoc;
BOOL RunLabelPrintSetup(CZvDoc& doc, CWnd* notify);
// The print setup command without a label: the printer page on a scratch
// layout of the current printer; on OK the chosen printer becomes the current
// one and the property dock shows it. TRUE after OK.
BOOL RunAppPrintSetup();
