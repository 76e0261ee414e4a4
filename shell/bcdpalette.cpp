#include "shell/bcdpalette.h"

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/bcdsheet.h"

#include <QAbstractButton>
#include <QEvent>
#include <QWidget>

namespace {
// Tells the palette when the focus leaves its window or one of its buttons.
class FocusWatch : public QObject {
public:
    explicit FocusWatch(CBcdCtrlCharDlg* palette) : m_palette(palette) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusOut)
            m_palette->OnKillFocus();
        return false;
    }

private:
    CBcdCtrlCharDlg* m_palette;
};
} // namespace

CBcdCtrlCharDlg::CBcdCtrlCharDlg(CBcdInputDlg* page)
    : CDialogHelp(IDD_BCD_CTRLCHAR, page), m_page(page) {}

CBcdCtrlCharDlg::~CBcdCtrlCharDlg() {
    if (QWidget* w = GetWidget()) {
        w->removeEventFilter(m_focusWatch.get());
        for (QWidget* child : w->findChildren<QWidget*>())
            child->removeEventFilter(m_focusWatch.get());
    }
}

BOOL CBcdCtrlCharDlg::CreateHidden() {
    if (!Create(IDD_BCD_CTRLCHAR, m_page))
        return FALSE;
    ShowWindow(SW_HIDE);
    m_focusWatch = std::make_unique<FocusWatch>(this);
    GetWidget()->installEventFilter(m_focusWatch.get());
    for (QWidget* child : GetWidget()->findChildren<QWidget*>())
        child->installEventFilter(m_focusWatch.get());
    return TRUE;
}

void CBcdCtrlCharDlg::OnKillFocus() {
    // Only a palette that went away while its button still showed it gives the focus
    // back: while it shows, the user may move on to any other control.
    if (!GetWidget() || GetWidget()->isVisible() || !m_page->IsDlgButtonChecked(IDC_BCD_PALETTE))
        return;
    m_page->SetPaletteCheck(FALSE);
    m_page->FocusDataEdit();
}

int CBcdCtrlCharDlg::CodeOfButton(int id) const {
    if (id >= int(IDC_BCD_CODE_NUL) && id < int(IDC_BCD_CODE_NUL) + 32)
        return codeBase + (id - int(IDC_BCD_CODE_NUL));
    if (id == int(IDC_BCD_CODE_DEL))
        return 0x7F;
    if (id >= int(IDC_BCD_FNC1) && id < int(IDC_BCD_FNC1) + 4)
        return codeBase + 0x21 + (id - int(IDC_BCD_FNC1));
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
    return GetDlgItemText(int(IDC_BCD_CODE_NUL) + index);
}

void CBcdCtrlCharDlg::OnClose() {
    ShowWindow(SW_HIDE);
    m_page->SetPaletteCheck(FALSE);
    m_page->FocusDataEdit();
}

void CBcdCtrlCharDlg::ShowFunctionButtons(bool shown) {
    for (int i = 0; i < 4; ++i)
        if (QWidget* w = GetDlgItemWidget(int(IDC_BCD_FNC1) + i))
            w->setVisible(shown);
}
