#include "shell/bcdpalette.h"

#include "shell/bcdsheet.h"

#include <QAbstractButton>
#include <QWidget>

CBcdCtrlCharDlg::CBcdCtrlCharDlg(CBcdInputDlg* page)
    : CDialogHelp(IDD_BCD_CTRLCHAR, page), m_page(page) {}

BOOL CBcdCtrlCharDlg::CreateHidden() {
    if (!Create(IDD_BCD_CTRLCHAR, m_page))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

int CBcdCtrlCharDlg::CodeOfButton(int id) const {
    if (id >= int(IDC_BCD_CODE_FIRST) && id < int(IDC_BCD_CODE_FIRST) + 32)
        return codeBase + (id - int(IDC_BCD_CODE_FIRST));
    if (id == int(IDC_BCD_CODE_DEL))
        return 0x7F;
    if (id >= int(IDC_BCD_FUNCTION_FIRST) && id < int(IDC_BCD_FUNCTION_FIRST) + 4)
        return codeBase + 0x21 + (id - int(IDC_BCD_FUNCTION_FIRST));
    return -1;
}

BOOL CBcdCtrlCharDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const int code = CodeOfButton(LOWORD(wParam));
        if (code >= 0) {
            InsertCode(code);
            return TRUE;
        }
    }
    return CDialogHelp::OnCommand(wParam, lParam);
}

void CBcdCtrlCharDlg::InsertCode(int code) {
    m_page->InsertCode(code);
}

CString CBcdCtrlCharDlg::GetCodeName(int index) const {
    if (index < 0 || index > 36)
        return CString();
    return GetDlgItemText(int(IDC_BCD_CODE_FIRST) + index);
}

void CBcdCtrlCharDlg::OnClose() {
    ShowWindow(SW_HIDE);
    m_page->SetPaletteCheck(FALSE);
    m_page->FocusDataEdit();
}

void CBcdCtrlCharDlg::ShowFunctionButtons(bool shown) {
    for (int i = 0; i < 4; ++i)
        if (QWidget* w = GetDlgItemWidget(int(IDC_BCD_FUNCTION_FIRST) + i))
            w->setVisible(shown);
}
