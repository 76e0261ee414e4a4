/*
 * Lets the user build the composite field templates of a table in two nested modal dialogs. The
 * entry function at the end takes a backup of the manager, and the list dialog then works on the
 * live manager: the edit dialog adds or reparses a field itself, while deletes and moves go to the
 * manager directly. After a change the list is brought in line and the buttons are set again.
 * Leaving with anything but OK restores the backup.
 */
#include "database/window/dbcompositedlg.h"

#include "database/document/dbcomposite.h"
#include "database/document/dbdocument.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"

#include <QLineEdit>
#include <QListWidget>

using zvfw::FromQString;
using zvfw::ToQString;

namespace {

// A dialog without this control is let pass, so callers need no check of their own.
void Enable(CDialog* dialog, UINT id, bool enable) {
    if (CWnd* w = dialog->GetDlgItem(id))
        w->EnableWindow(enable);
}

} // namespace

// ---- the edit dialog ----

BEGIN_MESSAGE_MAP(CDBCompositeFieldEditDlg, CDialog)
ON_BN_CLICKED(IDC_DB_COMPOSITE_INSERT, &CDBCompositeFieldEditDlg::OnInsert)
ON_EN_CHANGE(IDC_DB_COMPOSITE_TEMPLATE, &CDBCompositeFieldEditDlg::OnTextChanged)
ON_LBN_SELCHANGE(IDC_DB_COMPOSITE_FIELDS, &CDBCompositeFieldEditDlg::OnFieldSelection)
ON_LBN_DBLCLK(IDC_DB_COMPOSITE_FIELDS, &CDBCompositeFieldEditDlg::OnInsert)
END_MESSAGE_MAP()

CDBCompositeFieldEditDlg::CDBCompositeFieldEditDlg(CWnd* parent)
    : CDialog(IDD_DB_COMPOSITE_EDIT, parent) {}

// Has to run before DoModal, because OnInitDialog fills the controls from these members.
void CDBCompositeFieldEditDlg::Init(CDBCompositeFields* manager, const CString& templateText,
                                    const std::vector<CString>& listed, int mode, int index) {
    m_pManager = manager;
    // m_strInitial keeps the text as handed in; OnTextChanged compares the editor with it to
    // decide on OK.
    m_strInitial = m_strTemplate = templateText;
    m_listed = listed;
    m_nMode = mode;
    m_nIndex = index;
}

CString CDBCompositeFieldEditDlg::EditorText() const {
    auto* editor = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_COMPOSITE_TEMPLATE));
    return editor ? FromQString(editor->text()) : CString();
}

BOOL CDBCompositeFieldEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    if (auto* fields = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_DB_COMPOSITE_FIELDS))) {
        fields->clear();
        const CDBFieldModel* model = m_pManager ? m_pManager->GetModel() : nullptr;
        // A null model leaves the list empty, and fields that cannot be referred to are not
        // offered.
        for (int i = 0; model && i < model->GetCount(); ++i)
            if (model->IsReferable(i))
                fields->addItem(ToQString(model->fields[size_t(i)].displayName));
    }
    if (auto* editor = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_COMPOSITE_TEMPLATE))) {
        editor->setText(ToQString(m_strInitial));
        editor->selectAll();
        editor->setFocus();
    }
    // Both go off after the fills above, so a change notice raised while filling cannot leave OK
    // enabled on an unchanged text.
    Enable(this, IDOK, false);
    Enable(this, IDC_DB_COMPOSITE_INSERT, false);
    // FALSE keeps the focus that was set on the editor above.
    return FALSE;
}

void CDBCompositeFieldEditDlg::OnFieldSelection() {
    auto* fields = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_DB_COMPOSITE_FIELDS));
    Enable(this, IDC_DB_COMPOSITE_INSERT, fields && !fields->selectedItems().isEmpty());
}

// Also runs on a double click in the field list. References are joined in list order, not in the
// order of selection: with Name above City and both selected, [Name][City] is inserted.
void CDBCompositeFieldEditDlg::OnInsert() {
    auto* fields = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_DB_COMPOSITE_FIELDS));
    auto* editor = qobject_cast<QLineEdit*>(GetDlgItemWidget(IDC_DB_COMPOSITE_TEMPLATE));
    if (!fields || !editor)
        return;
    QString references;
    for (int i = 0; i < fields->count(); ++i)
        if (fields->item(i)->isSelected())
            references += "[" + fields->item(i)->text() + "]";
    if (references.isEmpty())
        return;
    // QLineEdit::insert replaces selected text, and OnInitDialog selects everything, so an insert
    // straight after opening replaces the whole template.
    editor->insert(references); // at the caret, which then stands after it
    OnTextChanged();
    editor->setFocus();
}

void CDBCompositeFieldEditDlg::OnTextChanged() {
    m_strTemplate = EditorText();
    const bool changed = m_strTemplate.str() != m_strInitial.str();
    // A new template starts from an empty text, so a changed one is never empty; an edited one
    // could be cleared, which m_bEditing rules out.
    Enable(this, IDOK, m_bEditing ? changed && !m_strTemplate.IsEmpty() : changed);
}

// In the New and Edit modes the dialog closes only after the manager took the template. A
// duplicate or a text that does not parse gives a message and leaves the dialog open for
// correction.
void CDBCompositeFieldEditDlg::OnOK() {
    m_strTemplate = EditorText();
    if (m_nMode == New || m_nMode == Edit) {
        for (size_t i = 0; i < m_listed.size(); ++i) {
            if (m_nMode == Edit && int(i) == m_nIndex)
                continue;
            if (m_listed[i].str() == m_strTemplate.str()) {
                AfxMessageBox(IDP_DB_COMPOSITE_DUPLICATE, MB_OK, 0);
                return;
            }
        }
        BOOL ok = FALSE;
        if (!m_pManager) {
            ok = FALSE;
        } else if (m_nMode == New) {
            // A negative index appends; otherwise the field goes behind that manager entry. A null
            // pointer from either call means that nothing was added.
            ok = (m_nIndex < 0 ? m_pManager->Add(m_strTemplate)
                               : m_pManager->InsertAfter(m_nIndex, m_strTemplate)) != nullptr;
        } else if (CDBCompositeField* field = m_pManager->GetAt(m_nIndex)) {
            ok = field->ParseTemplate(m_pManager->GetModel(), m_strTemplate, FALSE);
        }
        if (!ok) {
            AfxMessageBox(IDP_DB_COMPOSITE_INVALID, MB_OK);
            return;
        }
    }
    EndDialog(IDOK);
}

// ---- the list dialog ----

BEGIN_MESSAGE_MAP(CDBCompositeFieldsDlg, CDialog)
ON_BN_CLICKED(IDC_DB_COMPOSITE_NEW, &CDBCompositeFieldsDlg::OnNew)
ON_BN_CLICKED(IDC_DB_COMPOSITE_EDIT, &CDBCompositeFieldsDlg::OnEdit)
ON_BN_CLICKED(IDC_DB_COMPOSITE_DELETE, &CDBCompositeFieldsDlg::OnDelete)
ON_BN_CLICKED(IDC_DB_COMPOSITE_UP, &CDBCompositeFieldsDlg::OnMoveUp)
ON_BN_CLICKED(IDC_DB_COMPOSITE_DOWN, &CDBCompositeFieldsDlg::OnMoveDown)
ON_LBN_SELCHANGE(IDC_DB_COMPOSITE_LIST, &CDBCompositeFieldsDlg::OnSelectionChanged)
ON_LBN_DBLCLK(IDC_DB_COMPOSITE_LIST, &CDBCompositeFieldsDlg::OnEdit)
END_MESSAGE_MAP()

CDBCompositeFieldsDlg::CDBCompositeFieldsDlg(CWnd* parent)
    : CDialog(IDD_DB_COMPOSITE_LIST, parent) {}

QListWidget* CDBCompositeFieldsDlg::GetList() const {
    return qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_DB_COMPOSITE_LIST));
}

// A blank entry ends the walk while an empty one is only passed over, so there can be fewer list
// rows than manager entries. ManagerIndex translates back.
std::vector<CString> CDBCompositeFieldsDlg::CurrentTemplates() const {
    std::vector<CString> out;
    for (int i = 0; m_pManager && i < m_pManager->GetCount(); ++i) {
        const CDBCompositeField& field = m_pManager->GetAtOrBlank(i);
        if (field.IsBlank())
            break;
        if (!field.IsEmpty())
            out.push_back(field.GetTemplate());
    }
    return out;
}

// Counts row down over the non-empty entries. With A, an empty field and B in the manager, row 1
// drops to 0 at A, skips the empty field and returns 2 at B.
int CDBCompositeFieldsDlg::ManagerIndex(int row) const {
    for (int i = 0; row >= 0 && m_pManager && i < m_pManager->GetCount(); ++i) {
        if (m_pManager->GetAtOrBlank(i).IsEmpty())
            continue;
        if (row-- == 0)
            return i;
    }
    return -1;
}

BOOL CDBCompositeFieldsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pManager)
        m_pManager->RenderAll();
    // Taken after RenderAll, so whatever that does to the templates does not count as a change by
    // the user.
    m_initial = CurrentTemplates();
    Refill();
    Select(GetList() && GetList()->count() > 0 ? 0 : -1);
    Enable(this, IDOK, false);
    UpdateButtons();
    return TRUE;
}

void CDBCompositeFieldsDlg::Refill() {
    QListWidget* list = GetList();
    if (!list)
        return;
    list->clear();
    for (const CString& text : CurrentTemplates())
        list->addItem(ToQString(text));
}

void CDBCompositeFieldsDlg::Select(int row) {
    if (QListWidget* list = GetList()) {
        list->setCurrentRow(row);
        if (row < 0)
            list->clearSelection();
    }
}

void CDBCompositeFieldsDlg::UpdateButtons() {
    QListWidget* list = GetList();
    // The current row counts only while it is selected, since Qt can keep a current item that is
    // not. With three rows, row 0 can only move down and row 2 only up.
    const int row =
        list && list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
    const int count = list ? list->count() : 0;
    Enable(this, IDC_DB_COMPOSITE_UP, row > 0);
    Enable(this, IDC_DB_COMPOSITE_DOWN, row >= 0 && row < count - 1);
    Enable(this, IDC_DB_COMPOSITE_EDIT, row >= 0);
    Enable(this, IDC_DB_COMPOSITE_DELETE, row >= 0);
    // OK only once the list differs from what it was when the dialog opened.
    const std::vector<CString> now = CurrentTemplates();
    // Order counts too: moving a field up and down again gives equal lists, and OK goes off.
    bool differs = now.size() != m_initial.size();
    for (size_t i = 0; !differs && i < now.size(); ++i)
        differs = now[i].str() != m_initial[i].str();
    Enable(this, IDOK, differs);
}

void CDBCompositeFieldsDlg::OnSelectionChanged() {
    UpdateButtons();
}

// The edit dialog itself puts the field into the manager, behind the entry of the current row, so
// after OK the list only has to be rebuilt. With row 1 current, the new field is selected as row
// 2.
void CDBCompositeFieldsDlg::OnNew() {
    QListWidget* list = GetList();
    const int row = list ? list->currentRow() : -1;
    CDBCompositeFieldEditDlg dlg(this);
    dlg.Init(m_pManager, CString(), CurrentTemplates(), CDBCompositeFieldEditDlg::New,
             ManagerIndex(row));
    if (dlg.DoModal() != IDOK || dlg.m_strTemplate.IsEmpty())
        return;
    Refill();
    Select(row < 0 ? 0 : row + 1);
    UpdateButtons();
}

void CDBCompositeFieldsDlg::OnEdit() {
    QListWidget* list = GetList();
    const int row = list && list->currentItem() ? list->currentRow() : -1;
    if (row < 0)
        return;
    CDBCompositeFieldEditDlg dlg(this);
    dlg.Init(m_pManager, FromQString(list->item(row)->text()), CurrentTemplates(),
             CDBCompositeFieldEditDlg::Edit, row);
    // Set before DoModal: OnTextChanged reads the flag and OnInitDialog the caption.
    dlg.m_bEditing = TRUE;
    dlg.m_strCaption.LoadString(IDS_DB_COMPOSITE_EDIT_CAPTION);
    if (dlg.DoModal() != IDOK || dlg.m_strTemplate.IsEmpty())
        return;
    // The template was already parsed into the manager before the dialog closed, so only the shown
    // text is replaced here.
    list->item(row)->setText(ToQString(dlg.m_strTemplate));
    Select(row);
    UpdateButtons();
}

void CDBCompositeFieldsDlg::OnDelete() {
    QListWidget* list = GetList();
    const int row = list && list->currentItem() ? list->currentRow() : -1;
    if (row < 0 || !m_pManager)
        return;
    m_pManager->RemoveAt(row);
    Refill();
    const int count = list->count();
    // Selects the row that moved into the gap, or the last one: deleting row 2 of three leaves a
    // count of 2 and selects row 1.
    Select(count == 0 ? -1 : std::min(row, count - 1));
    UpdateButtons();
}

void CDBCompositeFieldsDlg::OnMoveUp() {
    QListWidget* list = GetList();
    const int row = list && list->currentItem() ? list->currentRow() : -1;
    if (row <= 0 || !m_pManager)
        return;
    // Both rows are translated to manager indexes, so an empty field between them keeps its place
    // and just the two visible neighbours trade positions.
    m_pManager->Swap(ManagerIndex(row), ManagerIndex(row - 1));
    Refill();
    Select(row - 1);
    UpdateButtons();
}

void CDBCompositeFieldsDlg::OnMoveDown() {
    QListWidget* list = GetList();
    const int row = list && list->currentItem() ? list->currentRow() : -1;
    if (row < 0 || row >= list->count() - 1 || !m_pManager)
        return;
    // The row test above keeps row + 1 a real list entry; past the end ManagerIndex would give -1.
    m_pManager->Swap(ManagerIndex(row), ManagerIndex(row + 1));
    Refill();
    Select(row + 1);
    UpdateButtons();
}

// The manager already holds the edits, so OK renders them once more and closes.
void CDBCompositeFieldsDlg::OnOK() {
    if (m_pManager)
        m_pManager->RenderAll();
    EndDialog(IDOK);
}

BOOL DBEditCompositeFields(CDBDocument* document, CWnd* parent) {
    CDBCompositeFields* manager = document ? document->GetCompositeFields() : nullptr;
    if (!manager)
        return FALSE;
    // The backup has to come before the dialog, which edits the manager in place; the cancel path
    // depends on it.
    manager->Backup();
    CDBCompositeFieldsDlg dlg(parent);
    dlg.SetManager(manager);
    if (dlg.DoModal() != IDOK) {
        manager->RestoreBackup();
        return FALSE;
    }
    // Sent after OK alone, since a restored list has nothing new to tell.
    document->SendChangeNotice(DBN_RECORDS_CHANGED, document->GetSourceName(), TRUE);
    return TRUE;
}
