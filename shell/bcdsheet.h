// The barcode's sheet in the editor until the object property sheet carries the barcode
// pages: one dialog with the protocol page's choice and the data page's text, bound to
// the page models the object fills and reads back.
#pragma once

#include "graphics/barcode/bcdpages.h"
#include "shell/dialoghelp.h"

enum : UINT {
    IDD_BARCODE = 9001,
    IDC_BCD_PROTOCOL = 9150,
    IDC_BCD_DATA = 9151,
    IDC_BCD_LIMITS = 9152,
};

class CBcdSheetDlg : public CDialogHelp {
public:
    CBcdSheetDlg(CBcdObj& object, CBcdPages& pages, CWnd* parent = nullptr)
        : CDialogHelp(IDD_BARCODE, parent), m_object(object), m_pages(pages) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    CBcdObj& m_object;
    CBcdPages& m_pages;
    std::vector<int> m_protocols;
};

// Runs the dialog for the object's pages; TRUE after OK. Installed with SetBcdSheetRunner.
BOOL RunBarcodeSheetDialog(CBcdObj& object, const CString& caption, CBcdPages& pages);
