// Table design: the fields of a table as the design dialog edits them (a
// small field model), the table design dialog and the field definition
// dialog, and applying a design to the database: a new table, or the open
// table rebuilt with its records inside one transaction.
#pragma once

#include "platform/dao/daoinfo.h"
#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>
#include <vector>

class CDaoDatabase;
class CDaoRecordset;
class CDBDocument;
class QTreeWidget;

// One field of a design: its information, and for a stored field the name
// it has in the table (the records are copied from it).
struct DBDesignField {
    CDaoFieldInfo info;
    CString storedName;
    BOOL stored = FALSE;
};

class CDBTableModel {
public:
    std::vector<DBDesignField> fields;
    // Reads the fields of a stored table.
    BOOL Load(CDaoDatabase* database, const CString& table);
    // A new field before position (or at the end).
    void ReplaceField(int position, const CDaoFieldInfo& info);
    // A field edited in the dialog: name and type. A field whose type did
    // not change keeps its size, required flag, validation and default.
    void SetFieldInfo(int position, const CString& name, short type);
    void RemoveField(int position);
    void MoveField(int from, int to);
    BOOL IsSameFields(const CDBTableModel& other) const;
};

// Defaults of a type as the design gives them to a new field.
void InitFieldInfoForType(CDaoFieldInfo& info, BOOL autoIncrement);

class CDBTableDesignDlg;

class CDBFieldDefDlg : public CDialog {
public:
    explicit CDBFieldDefDlg(CDBTableDesignDlg* owner);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTypeChanged();
    void OnNameChanged();

    CString m_strCaption;
    CString m_strInitialName;
    CString m_strTypeText;
    DWORD m_nTypeMask = 1;
    int m_nEditing = -1;
    // Results.
    short m_nType = 0;
    CString m_strName;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void UpdateOk();
    CDBTableDesignDlg* m_pOwner;
    int m_nInitialType = 0;
};

class CDBTableDesignDlg : public CDialog {
public:
    explicit CDBTableDesignDlg(CWnd* parent = nullptr);
    // document: the database document whose open table is designed (its
    // indexes and relations keep fields); nullptr for a new table.
    BOOL SetTable(CDBTableModel* model, const CDBTableModel* original,
                  CDBDocument* document = nullptr);
    BOOL OnInitDialog() override;

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    void OnSelectionChanged();
    QTreeWidget* GetList() const;
    // Whether the field at a row may be deleted: not an AutoNumber, and for a
    // field stored in the table, in no index, in no relation and not required.
    // Such a field can be neither deleted nor edited, since the database would
    // refuse the whole design on OK.
    BOOL CanDeleteField(int row) const;
    // Whether a row's name clashes with name (width and case blind), the row skip excepted.
    BOOL IsNameTaken(const CString& name, int skip) const;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void FillRow(int row);
    void Select(int row);
    void UpdateOk();
    CDBTableModel* m_pModel = nullptr;
    const CDBTableModel* m_pOriginal = nullptr;
    CDBDocument* m_pDocument = nullptr;
};

// A new table through the design dialog; FALSE when cancelled or refused.
BOOL DBDesignNewTable(CDBDocument* document, CWnd* parent, CString* createdName = nullptr);
// The open table's design through the dialog, applied by rebuilding the
// table with its records in one transaction; FALSE when cancelled or failed
// (the table is then as it was).
BOOL DBDesignOpenTable(CDBDocument* document, CWnd* parent);
// Applies a design to a stored table (the rebuild itself). Values a new
// field type cannot hold are counted, and the user is asked (message 17746)
// before they are dropped; No leaves the table as it was. With the
// document, the table's settings (field identities, composite templates) are
// carried over to the new fields in the same transaction. fill, when given,
// sets further values of each record of the new table (its position in table
// order, the record being edited) inside the same transaction; a DAO
// exception it throws rolls the whole change back.
using DBDesignFill = std::function<void(long record, CDaoRecordset& target)>;
BOOL DBApplyTableDesign(CDaoDatabase* database, const CString& table, const CDBTableModel& model,
                        CDBDocument* settingsOwner = nullptr, const DBDesignFill& fill = {});
