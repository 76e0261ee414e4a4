// The dialogs that link labels and databases: picking one of the open
// database documents (350) or label documents (351), and choosing which
// fields of a data source to place and as which kind of object (352). The
// document enumeration behind them walks every template's documents.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <functional>
#include <vector>

class CDBMerge;
class CDBMergeList;
class CDocument;
class CZvObj;
class QListWidget;
struct CRuntimeClass;

// The fields a prototype accepts when it answers nothing of its own.
constexpr DWORD kMergeAllFieldTypes = 0x40EFF;

// The number of open documents of the class (all documents for null); the
// first one counted goes to *first when given.
int CountDocuments(const CRuntimeClass* documentClass, CDocument** first = nullptr);
// Fills the list with the titles of the open documents of the class, each
// entry carrying its document.
void FillDocumentList(const CRuntimeClass* documentClass, QListWidget* list);

// Picks one open document of a class from a list; OK only with a selection.
class CSelectDocumentDlg : public CDialogHelp {
public:
    CSelectDocumentDlg(UINT templateId, UINT listId, const CRuntimeClass* documentClass,
                       CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSelectionChanged();
    void OnDoubleClick();
    // The chosen document after OK, else null.
    CDocument* m_pDocument = nullptr;

protected:
    DECLARE_MESSAGE_MAP()

private:
    QListWidget* List() const;
    UINT m_nList;
    const CRuntimeClass* m_pClass;
};

// Dialog 350: one of the open database documents.
class CSelectDocDlg : public CSelectDocumentDlg {
public:
    explicit CSelectDocDlg(const CRuntimeClass* databaseClass, CWnd* parent = nullptr)
        : CSelectDocumentDlg(IDD_SELECT_DOC, IDC_SELECT_DOC_LIST, databaseClass, parent) {}
};

// Dialog 351: one of the open label documents.
class CSelectLayoutDlg : public CSelectDocumentDlg {
public:
    explicit CSelectLayoutDlg(const CRuntimeClass* labelClass, CWnd* parent = nullptr)
        : CSelectDocumentDlg(IDD_SELECT_LAYOUT, IDC_SELECT_LAYOUT_LIST, labelClass, parent) {}
};

// The label side of a database window's "Link to a label": no label
// document open, nothing; one, that one; several, the user picks one (dialog
// 351; Cancel ends). The chosen label then places objects for the fields the
// user chooses (dialog 352).
void ConnectDatabaseToLayout(CDBMergeList& source);
// The number of open label documents.
int CountLabelDocuments();
// The number of open label documents whose merge link passes the test.
int CountLabelDocuments(const std::function<bool(const CDBMerge&)>& test);

// Builds a source's field list for a field-type mask (the database side
// installs it); FALSE when the source cannot be read.
using MergeFieldListBuilder = BOOL (*)(CDBMergeList& source, DWORD typeMask);
void SetMergeFieldListBuilder(MergeFieldListBuilder builder);

// Dialog 352: the kind of object (the first entry: none, each field placed
// as its type's own object) and the fields to place. On OK the source keeps
// only the selected fields.
class CSelectMergeDlg : public CDialogHelp {
public:
    CSelectMergeDlg(CDBMergeList& source, const std::vector<CZvObj*>& kinds,
                    CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKindChanged();
    // The chosen prototype after OK; null for the first entry.
    CZvObj* m_pKind = nullptr;
    // The mask the field list was last filled with.
    DWORD m_nListedMask = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    QListWidget* Fields() const;
    CDBMergeList& m_source;
    std::vector<CZvObj*> m_kinds;
};
