// Property pages and sheets, including wizard mode. Pages are dialogs from
// the resource library, created when first shown.
#pragma once

#include "platform/framework/dialog.h"

#include <vector>

class QTabWidget;
class QStackedWidget;
class QPushButton;

struct PROPSHEETPAGE_FLAGS {
    DWORD dwFlags = 0;
};
struct PROPSHEETHEADER_FLAGS {
    DWORD dwFlags = 0;
    UINT nStartPage = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

    virtual BOOL OnSetActive();
    // Validates and stores the page's data; FALSE keeps the page active.
    virtual BOOL OnKillActive();
    void OnOK() override {}
    void OnCancel() override {}
    virtual BOOL OnApply();
    virtual void OnReset() { OnCancel(); }
    virtual BOOL OnQueryCancel() { return TRUE; }
    // 0: go to the next (previous) page; -1: stay; else the template id of
    // the page to go to.
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    virtual BOOL OnWizardFinish() { return TRUE; }
    void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
    BOOL IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    CString GetCaption() const;

    PROPSHEETPAGE_FLAGS m_psp;
    UINT m_nIDCaption = 0;

protected:
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bModified = FALSE;
    friend class CPropertySheet;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(UINT nIDCaption = 0, CWnd* pParent = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR caption, CWnd* pParent = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages[size_t(index)]; }
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetTitle(LPCTSTR title) { m_strCaption = title; }
    CString GetTitle() const { return m_strCaption; }

    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD flags);
    void SetFinishText(LPCTSTR text);
    // Acts as if the user pressed the button (PSBTN_NEXT, PSBTN_OK ...).
    BOOL PressButton(int nButton);

    // IDOK, IDCANCEL, or ID_WIZFINISH for a finished wizard.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog() { return TRUE; }
    void EndDialog(int result);

    PROPSHEETHEADER_FLAGS m_psh;

    void OnOK();
    void OnCancel();
    void OnApplyNow();
    void OnWizBack();
    void OnWizNext();
    void OnWizFinish();

protected:
    DECLARE_MESSAGE_MAP()
    BOOL BuildWidget();
    BOOL EnsurePage(int index);
    void UpdateWizardButtons();
    int IndexOfTemplate(UINT id) const;

    std::vector<CPropertyPage*> m_pages;
    CString m_strCaption;
    CWnd* m_pParentWnd;
    int m_nActive = -1;
    int m_nResult = -1;
    DWORD m_dwWizButtons = PSWIZB_BACK | PSWIZB_NEXT;
    QTabWidget* m_pTabs = nullptr;
    QStackedWidget* m_pStack = nullptr;
    bool m_bSwitching = false;
};
