// The about box and, cut above its OK button, the splash window of the
// start-up: company and user names and the product version from the profile
// (with the machine-wide fallback) and a link to the maker's web address.
#pragma once

#include "platform/framework/dialog.h"

enum : UINT {
    IDD_ABOUTBOX = 300,
    IDC_ABOUT_COMPANY = 2000,
    IDC_ABOUT_USER = 2001,
    IDC_ABOUT_LINK = 2003,
    IDC_ABOUT_VERSION = 2004,
    IDS_SPLASH_CAPTION = 151,
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
    BOOL OnInitDialog() override;
    bool PreQtEvent(QWidget* widget, QEvent* event) override;
    // Opens the text (a web address) with the desktop's handler.
    static void OpenLink(const CString& text);
    BOOL m_bSplash = FALSE;
};
