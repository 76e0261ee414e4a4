// Bases of the editor's dialogs, property pages and sheets: pop-up help for
// single controls through a table of control ids and help context ids.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/propsheet.h"

#include <QIcon>
#include <QImage>

#include <vector>

// Pairs of (control id, help context id) ending with (0, 0).
class CHelpIdTable {
public:
    // From the window's child controls in window order: each one with a
    // non-zero context help id adds a pair.
    explicit CHelpIdTable(CWnd* wnd);
    CHelpIdTable() = default;
    virtual ~CHelpIdTable() = default;
    // Uses a static array as it is (not copied, not owned).
    void Attach(const DWORD* table);
    const DWORD* GetTable() const { return m_table ? m_table : m_owned.data(); }
    // The help id of a control: 0 without an entry; OK and Cancel always
    // find their standard topics (their own ids).
    DWORD Find(int ctrlId) const;

private:
    std::vector<DWORD> m_owned{0, 0};
    const DWORD* m_table = nullptr;
};

// The pop-up help file: the application's help file with "Q" put in front of its file name.
CString GetPopupHelpPath();

class CDialogHelp : public CDialog {
public:
    explicit CDialogHelp(UINT nIDTemplate = 0, CWnd* pParent = nullptr)
        : CDialog(nIDTemplate, pParent) {}
    ~CDialogHelp() override;
    BOOL OnInitDialog() override;
    virtual BOOL InitDialogWithHelpTable(const DWORD* table);
    BOOL OnHelpInfo(HELPINFO* info);
    void OnContextMenu(CWnd* pWnd, CPoint point);
    void OnDestroy();
    const CHelpIdTable* GetHelpTable() const { return m_pHelpTable; }

protected:
    DECLARE_MESSAGE_MAP()
    CHelpIdTable* m_pHelpTable = nullptr;
};

class CPropertyPageHelp : public CPropertyPage {
public:
    CPropertyPageHelp() = default;
    explicit CPropertyPageHelp(UINT nIDTemplate, UINT nIDCaption = 0)
        : CPropertyPage(nIDTemplate, nIDCaption) {}
    ~CPropertyPageHelp() override;
    BOOL OnInitDialog() override;
    virtual BOOL InitDialogWithHelpTable(const DWORD* table);
    BOOL OnHelpInfo(HELPINFO* info);
    void OnContextMenu(CWnd* pWnd, CPoint point);
    void OnDestroy();
    const CHelpIdTable* GetHelpTable() const { return m_pHelpTable; }

protected:
    DECLARE_MESSAGE_MAP()
    CHelpIdTable* m_pHelpTable = nullptr;
};

class CZvPropertySheet : public CPropertySheet {
public:
    explicit CZvPropertySheet(UINT nIDCaption, CWnd* pParent = nullptr, UINT iSelectPage = 0)
        : CPropertySheet(nIDCaption, pParent, iSelectPage) {}
    explicit CZvPropertySheet(LPCTSTR caption, CWnd* pParent = nullptr, UINT iSelectPage = 0)
        : CPropertySheet(caption, pParent, iSelectPage) {}
    BOOL OnInitDialog() override;
    // Without Apply and Help buttons; the pages lose their Help flag.
    INT_PTR DoModal() override;
    void ClearPageHelp();
    BOOL OnHelpInfo(HELPINFO* info);

protected:
    DECLARE_MESSAGE_MAP()
};

// An icon from a picture in which the transparent colour shows through.
QIcon MakeButtonIcon(const QImage& picture, COLORREF transparent);

class CDC;
// A context over a picture that draws in label units (1/720 inch at the screen's
// resolution), as the pages' samples and previews do; `box` receives the whole picture in
// those units. FALSE when no context can be made.
BOOL CreateLabelUnitDC(CDC& dc, QImage& image, CRect& box);
