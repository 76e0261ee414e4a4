// The import-tables dialog, which copies one table of another database file
// into the open database, and the table picker, which chooses a table or
// query of the document's own database. Both show a tree of the database:
// the file at the root, then folders of tables (and, in the picker, queries).
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/treectrl.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <memory>

class CDBDocument;
class CDaoDatabase;

constexpr UINT IDC_DB_TABLES_TREE = 17370;

// Item data of the dialogs' tree items.
constexpr DWORD_PTR DBPICK_ROOT = 0;
constexpr DWORD_PTR DBPICK_TABLES = 1;
constexpr DWORD_PTR DBPICK_QUERIES = 2;
constexpr DWORD_PTR DBPICK_TABLE = 3;
constexpr DWORD_PTR DBPICK_QUERY = 4;

// What both dialogs share: the tree in the template's place, its images and
// the OK button that follows the selection.
class CDBTableTreeDlg : public CDialog {
public:
    explicit CDBTableTreeDlg(CWnd* parent);
    ~CDBTableTreeDlg() override;
    BOOL OnInitDialog() override;
    CTreeCtrl& GetTree() { return m_tree; }
    // Selects the item of that label (for the keyboard and the tests).
    BOOL SelectLabel(const CString& label);
    LRESULT OnNotify(WPARAM, LPARAM);

protected:
    DECLARE_MESSAGE_MAP()
    HTREEITEM SelectedObject() const;
    void UpdateOk();
    virtual void OnItemChosen() {}
    CTreeCtrl m_tree;
    CImageList m_images;
};

class CDBImportTablesDlg : public CDBTableTreeDlg {
public:
    explicit CDBImportTablesDlg(CWnd* parent = nullptr);
    ~CDBImportTablesDlg() override;
    void SetPath(const CString& path) { m_strPath = path; }
    void SetDocument(CDBDocument* document) { m_pDocument = document; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Copies the selected table; TRUE when it was stored (under GetStoredName()).
    BOOL ImportSelected();
    const CString& GetStoredName() const { return m_strStored; }

protected:
    void OnItemChosen() override { OnOK(); }

private:
    CString m_strPath;
    CDBDocument* m_pDocument = nullptr;
    std::unique_ptr<CDaoDatabase> m_pSource;
    CString m_strStored;
};

class CDBTablePickDlg : public CDBTableTreeDlg {
public:
    explicit CDBTablePickDlg(CWnd* parent = nullptr);
    void SetDocument(CDBDocument* document) { m_pDocument = document; }
    // OK takes only a table or query whose fields the document can read (a
    // label's data source).
    void SetNeedFields(BOOL need) { m_bNeedFields = need; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The chosen table or query, after IDOK.
    const CString& GetName() const { return m_strName; }

protected:
    void OnItemChosen() override { OnOK(); }

private:
    CDBDocument* m_pDocument = nullptr;
    CString m_strName;
    BOOL m_bNeedFields = FALSE;
};
