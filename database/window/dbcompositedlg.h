// The composite-field dialogs of a database window: the list of the open
// table's composite fields (new, edit, delete, move up and down) and the
// editor of one template with the table's fields to insert. The list dialog
// changes the table's composite fields directly; the caller keeps a backup
// for Cancel (DBEditCompositeFields does it all).
#pragma once

#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <vector>

class CDBCompositeFields;
class CDBDocument;
class QListWidget;

class CDBCompositeFieldEditDlg : public CDialog {
public:
    enum Mode { New = 1, Edit = 2 };
    explicit CDBCompositeFieldEditDlg(CWnd* parent = nullptr);
    // index: New: the manager index after which the field goes (-1: at the
    // end); Edit: the list entry being edited. listed: the list dialog's
    // templates (a duplicate is refused).
    void Init(CDBCompositeFields* manager, const CString& templateText,
              const std::vector<CString>& listed, int mode, int index);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnInsert();
    void OnTextChanged();
    void OnFieldSelection();

    CString m_strCaption;
    BOOL m_bEditing = FALSE;
    // The template after OK.
    CString m_strTemplate;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString EditorText() const;
    CDBCompositeFields* m_pManager = nullptr;
    CString m_strInitial;
    std::vector<CString> m_listed;
    int m_nMode = New;
    int m_nIndex = -1;
};

class CDBCompositeFieldsDlg : public CDialog {
public:
    explicit CDBCompositeFieldsDlg(CWnd* parent = nullptr);
    void SetManager(CDBCompositeFields* manager) { m_pManager = manager; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    void OnSelectionChanged();
    // The templates of the non-empty composite fields, in list order.
    std::vector<CString> CurrentTemplates() const;
    QListWidget* GetList() const;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void Refill();
    void Select(int row);
    void UpdateButtons();
    // The manager index of list entry row (empty fields skipped), or -1.
    int ManagerIndex(int row) const;
    CDBCompositeFields* m_pManager = nullptr;
    std::vector<CString> m_initial;
};

// Command 44018: the list dialog over the open table's composite fields.
// Cancel puts the list back; OK keeps it and tells the linked labels.
BOOL DBEditCompositeFields(CDBDocument* document, CWnd* parent);
