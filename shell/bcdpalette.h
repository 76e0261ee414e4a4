// The control-character palette of the barcode's data page: a small modeless window
// whose buttons put characters that cannot be typed into the data edit. For QR Code,
// PDF417 and the customer barcode the codes are the control characters themselves (a
// zero byte written "[NUL]"); for the linear protocols the bytes from 0xB0 up that the
// linear library reads as control characters and, with the four function buttons, as
// the function codes.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <memory>

class QObject;

class CBcdInputDlg;

class CBcdCtrlCharDlg : public CDialogHelp {
public:
    explicit CBcdCtrlCharDlg(CBcdInputDlg* page);
    ~CBcdCtrlCharDlg() override;
    // Creates the window hidden, owned by the page's sheet.
    BOOL CreateHidden();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override { OnClose(); }
    void OnCancel() override { OnClose(); }
    // The code a button inserts; -1 for no palette button.
    int CodeOfButton(int id) const;
    void InsertCode(int code);
    // The name of palette index `index` (the caption of button IDC_BCD_CODE_NUL + index): 0-31 the
    // codes from codeBase, 32 DEL, 33-36 the function codes.
    CString GetCodeName(int index) const;
    // Hidden again; the page's palette button is released and the data edit takes the focus.
    void OnClose();
    // Shows the four function buttons (linear protocols) or hides them.
    void ShowFunctionButtons(bool shown);
    // The focus left the palette: once the palette is no longer shown, the page's
    // palette button is released and the data edit takes the focus back.
    void OnKillFocus();

    int codeBase = 0;

private:
    CBcdInputDlg* m_page;
    std::unique_ptr<QObject> m_focusWatch;
};
