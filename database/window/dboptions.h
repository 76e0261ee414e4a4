// The database option sheet (the Yes/No words and the number format of the
// database window) and the password dialog.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/propsheet.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CDBOption;

class CDBOptionPage : public CPropertyPage {
public:
    explicit CDBOptionPage(CDBOption* sheet);
    BOOL OnInitDialog() override;
    void OnWordsChanged();
    void OnLocaleClicked();

protected:
    DECLARE_MESSAGE_MAP()

private:
    CDBOption* m_pSheet;
};

class CDBOption : public CPropertySheet {
public:
    explicit CDBOption(CWnd* parent = nullptr);
    ~CDBOption() override;
    BOOL OnInitDialog() override;
    // OK is enabled only while a value differs from the one the sheet opened with.
    void UpdateOk();

    int m_nWordIndex = 0;
    int m_nLocaleCheck = 0;

private:
    CDBOptionPage* m_pPage;
    int m_nStartWordIndex = 0;
    int m_nStartLocaleCheck = 0;
};

// Runs the option sheet over the current display options; after OK with a
// change, stores them and lets every database document show its values anew.
// TRUE when something was stored.
BOOL DBRunOptionSheet(CWnd* parent);

class CDBPasswordDlg : public CDialog {
public:
    explicit CDBPasswordDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    // Wiped when the dialog goes.
    ~CDBPasswordDlg() override;
    CString m_strPassword;
};

// Installs the password dialog as the database documents' password prompt.
void DBInstallPasswordPrompt();
