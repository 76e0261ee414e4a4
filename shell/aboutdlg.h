// The about box and, cut above its OK button, the splash window of the
// start-up: company and user names and the product version from the profile
// (with the machine-wide fallback) and a link to the maker's web address.
#pragma once

#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
    BOOL OnInitDialog() override;
    bool PreQtEvent(QWidget* widget, QEvent* event) override;
    // Opens the text (a web address) with the desktop's handler.
    static void OpenLink(const CString& text);
    BOOL m_bSplash = FALSE;
};
