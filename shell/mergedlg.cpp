/*
 * Links labels and databases through one walk over the open documents, which serves both the
 * counts and the picker lists. List entries carry raw pointers that the OK handlers read back.
 * Linking a table starts in ConnectDatabaseToLayout, which settles on one label and hands the
 * source to that label's first label view. The field dialog works directly on the caller's source:
 * a kind with a different type mask has the installed builder fill the source's field list again,
 * and OK removes the fields left unselected.
 */
#include "shell/mergedlg.h"

#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"
#include "document/objects/zvobj.h"
#include "platform/core/services.h"
#include "platform/framework/doctemplate.h"
#include "platform/framework/document.h"
#include "platform/framework/winapp.h"
#include "shell/zvview.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// The database side's builder of a source's field list, set while it is installed.
struct FieldListBuilderSlot {
    using Value = MergeFieldListBuilder;
};

// A null class matches each document. Without an application or a document manager fn is not
// called, so callers see no documents. The walk goes template by template, and this order decides
// which document counts as the first.
template <typename Fn> void ForEachDocument(const CRuntimeClass* documentClass, Fn fn) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pDocManager)
        return;
    for (CDocTemplate* t : app->m_pDocManager->GetTemplates())
        for (CDocument* d : t->GetDocuments())
            if (!documentClass || d->IsKindOf(documentClass))
                fn(d);
}

void EnableOk(CDialog* dialog, bool enable) {
    if (CWnd* ok = dialog->GetDlgItem(IDOK))
        ok->EnableWindow(enable);
}

} // namespace

// *first is written only when a document matches. With none the caller's value stays as it was, so
// it has to be initialized beforehand, as ConnectDatabaseToLayout does with null.
int CountDocuments(const CRuntimeClass* documentClass, CDocument** first) {
    int count = 0;
    ForEachDocument(documentClass, [&](CDocument* d) {
        if (count++ == 0 && first)
            *first = d;
    });
    return count;
}

void FillDocumentList(const CRuntimeClass* documentClass, QListWidget* list) {
    if (!list)
        return;
    list->clear();
    ForEachDocument(documentClass, [&](CDocument* d) {
        // Passing the list to the constructor adds the item and makes the list its owner, so
        // clear() above deletes the old entries.
        auto* item = new QListWidgetItem(QString::fromStdString(d->GetTitle().str()), list);
        // The void* is made from a CDocument*, and CSelectDocumentDlg::OnOK casts it back to that
        // same type, so both ends have to change together. The entry does not keep the document
        // alive.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(d)));
    });
}

// ---- the document pickers ----

BEGIN_MESSAGE_MAP(CSelectDocumentDlg, CDialogHelp)
ON_CONTROL(LBN_SELCHANGE, IDC_SELECT_DOC_LIST, &CSelectDocumentDlg::OnSelectionChanged)
ON_CONTROL(LBN_DBLCLK, IDC_SELECT_DOC_LIST, &CSelectDocumentDlg::OnDoubleClick)
ON_CONTROL(LBN_SELCHANGE, IDC_SELECT_LAYOUT_LIST, &CSelectDocumentDlg::OnSelectionChanged)
ON_CONTROL(LBN_DBLCLK, IDC_SELECT_LAYOUT_LIST, &CSelectDocumentDlg::OnDoubleClick)
END_MESSAGE_MAP()

CSelectDocumentDlg::CSelectDocumentDlg(UINT templateId, UINT listId,
                                       const CRuntimeClass* documentClass, CWnd* parent)
    : CDialogHelp(templateId, parent), m_nList(listId), m_pClass(documentClass) {}

QListWidget* CSelectDocumentDlg::List() const {
    return qobject_cast<QListWidget*>(GetDlgItemWidget(m_nList));
}

BOOL CSelectDocumentDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    FillDocumentList(m_pClass, List());
    OnSelectionChanged();
    return TRUE;
}

// A list can have a current item that is not selected, so both are tested, as in OnOK.
void CSelectDocumentDlg::OnSelectionChanged() {
    QListWidget* list = List();
    EnableOk(this, list && list->currentItem() && list->currentItem()->isSelected());
}

void CSelectDocumentDlg::OnDoubleClick() {
    QListWidget* list = List();
    if (list && list->currentItem())
        OnOK();
}

// Tests the selection again because a double-click gets here without the OK button. Returning
// without EndDialog keeps the dialog open and leaves m_pDocument unchanged.
void CSelectDocumentDlg::OnOK() {
    QListWidget* list = List();
    QListWidgetItem* item = list ? list->currentItem() : nullptr;
    if (!item || !item->isSelected())
        return;
    m_pDocument = static_cast<CDocument*>(item->data(Qt::UserRole).value<void*>());
    EndDialog(IDOK);
}

// ---- linking a database window's table to a label ----

int CountLabelDocuments() {
    return CountDocuments(RUNTIME_CLASS(CZvDoc));
}

int CountLabelDocuments(const std::function<bool(const CDBMerge&)>& test) {
    int count = 0;
    ForEachDocument(RUNTIME_CLASS(CZvDoc), [&](CDocument* d) {
        if (auto* label = dynamic_cast<CZvDoc*>(d); label && test(label->GetMerge()))
            ++count;
    });
    return count;
}

// With one label, chosen is the document CountDocuments stored. With several, the dialog's pick
// replaces it.
void ConnectDatabaseToLayout(CDBMergeList& source) {
    CDocument* chosen = nullptr;
    const int count = CountDocuments(RUNTIME_CLASS(CZvDoc), &chosen);
    if (count == 0)
        return;
    if (count > 1) {
        CSelectLayoutDlg dlg(RUNTIME_CLASS(CZvDoc), AfxGetMainWnd());
        if (dlg.DoModal() != IDOK)
            return;
        chosen = dlg.m_pDocument;
    }
    auto* label = dynamic_cast<CZvDoc*>(chosen);
    if (!label)
        return;
    // Only the first CZvView gets the fields; going on would insert them again for each further
    // view of the same label. A label without such a view gets nothing.
    for (CView* v : label->GetViews())
        if (auto* view = dynamic_cast<CZvView*>(v)) {
            view->InsertMergeFields(source);
            return;
        }
}

// ---- the field dialog ----

void SetMergeFieldListBuilder(MergeFieldListBuilder builder) {
    // The slot type is the key under which OnKindChanged finds the builder again.
    zv::CurrentServices().Set<FieldListBuilderSlot>(builder);
}

BEGIN_MESSAGE_MAP(CSelectMergeDlg, CDialogHelp)
ON_CONTROL(CBN_SELCHANGE, IDC_SELECT_MERGE_KIND, &CSelectMergeDlg::OnKindChanged)
END_MESSAGE_MAP()

CSelectMergeDlg::CSelectMergeDlg(CDBMergeList& source, const std::vector<CZvObj*>& kinds,
                                 CWnd* parent)
    : CDialogHelp(IDD_SELECT_MERGE, parent), m_source(source), m_kinds(kinds) {}

QListWidget* CSelectMergeDlg::Fields() const {
    return qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_SELECT_MERGE_FIELDS));
}

BOOL CSelectMergeDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    if (auto* kinds = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_SELECT_MERGE_KIND))) {
        kinds->clear();
        CString none;
        none.LoadString(IDS_MERGE_NO_OBJECT);
        // The entry for no object comes first, so entry n of the combo box stands for m_kinds[n -
        // 1]. OnKindChanged and OnOK rely on this shift.
        kinds->addItem(QString::fromStdString(none.str()));
        for (CZvObj* kind : m_kinds) {
            CString name;
            kind->GetTypeName(name);
            kinds->addItem(QString::fromStdString(name.str()));
        }
        kinds->setCurrentIndex(0);
    }
    // Fills the field list for the first time: m_nListedMask starts at 0, and the mask compared
    // with it is never 0.
    OnKindChanged();
    return TRUE;
}

void CSelectMergeDlg::OnKindChanged() {
    auto* kinds = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_SELECT_MERGE_KIND));
    const int entry = kinds ? kinds->currentIndex() : 0;
    DWORD mask = 0;
    // With three kinds, entry 2 asks m_kinds[1]. Entry 0, a failed query and an answer of 0 all
    // end in kMergeAllFieldTypes.
    if (entry > 0 && size_t(entry) <= m_kinds.size()) {
        DWORD answer = 0;
        if (m_kinds[size_t(entry - 1)]->Query(ZV_QUERY_FIELD_TYPES, 0, &answer))
            mask = answer;
    }
    if (mask == 0)
        mask = kMergeAllFieldTypes;
    QListWidget* fields = Fields();
    // The items point at the fields of m_source, so the list is emptied and filled again whenever
    // the builder runs. Kinds with the same mask share one filling, which keeps the user's
    // selection when switching between them.
    if (mask != m_nListedMask && fields) {
        fields->clear();
        if (auto builder = zv::Service<FieldListBuilderSlot>();
            builder && builder(m_source, mask)) {
            for (CDBMergeField* f : m_source.GetFields()) {
                auto* item = new QListWidgetItem(
                    QString::fromStdString(m_source.GetFieldName(f).str()), fields);
                item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(f)));
            }
        }
        m_nListedMask = mask;
    }
    // OK depends on the list having entries, not on a selection. Without a builder, or when it
    // fails, the list is empty and OK is disabled.
    EnableOk(this, fields && fields->count() > 0);
}

void CSelectMergeDlg::OnOK() {
    auto* kinds = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_SELECT_MERGE_KIND));
    const int entry = kinds ? kinds->currentIndex() : 0;
    m_pKind = entry > 0 && size_t(entry) <= m_kinds.size() ? m_kinds[size_t(entry - 1)] : nullptr;
    // The unselected fields are gathered before the source is changed. Of the listed fields A, B
    // and C with only B selected, A and C are removed and B stays.
    std::vector<CDBMergeField*> unselected;
    if (QListWidget* fields = Fields())
        for (int i = 0; i < fields->count(); ++i)
            if (!fields->item(i)->isSelected())
                unselected.push_back(static_cast<CDBMergeField*>(
                    fields->item(i)->data(Qt::UserRole).value<void*>()));
    for (CDBMergeField* f : unselected)
        m_source.RemoveField(f);
    EndDialog(IDOK);
}
