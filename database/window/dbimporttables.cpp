/*
 * Shows a database as a tree from which the user picks one object, either to copy a table in from
 * another file or to hand back a name. The base dialog makes the tree, keeps OK in step with the
 * selection and passes a double click to OnItemChosen; the derived OnInitDialog methods call it
 * first and then fill the tree. Item data separates objects that can be picked from the root and
 * folders, so every inserted item is tagged. The import dialog keeps its source database open in
 * m_pSource until it is destroyed, because ImportSelected reads from it.
 */
#include "database/window/dbimporttables.h"

#include "database/document/dbdocument.h"
#include "database/document/dbobjectdesc.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"
#include "database/window/dbframe.h"
#include "database/window/dbtreeview.h"
#include "database/window/dbwindefs.h"
#include "platform/core/editor_services.h"
#include "platform/dao/dao.h"
#include "platform/framework/wnd.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QTreeWidget>

namespace {

// The fallback keeps a folder from appearing without a label when the string resource is missing
// or empty.
CString LoadText(UINT id, const char* fallback) {
    std::string s = EditorServices().LoadString(id);
    return CString(s.empty() ? fallback : s.c_str());
}

// One set bit from either mask is enough to leave a table out: attributes of 2 fail the first
// test, since 2 & 0x80000002 is 2. The two reserved names are left out whatever their attributes.
bool IsListedTable(const CDaoTableDefInfo& info) {
    return !(info.m_lAttributes & 0x80000002) && !(info.m_lAttributes & 1) &&
           info.m_strName != kDBHiddenCutName && info.m_strName != kDBHiddenClearName;
}

// Gives the first table tree among the document's views, or null when there is none, which the
// caller has to check.
CDBTreeView* TreeOf(CDBDocument* doc) {
    if (!doc)
        return nullptr;
    for (CView* view : doc->GetViews())
        if (auto* tree = dynamic_cast<CDBTreeView*>(view))
            return tree;
    return nullptr;
}

} // namespace

// ---- CDBTableTreeDlg ----

BEGIN_MESSAGE_MAP(CDBTableTreeDlg, CDialog)
ON_MESSAGE(WM_NOTIFY, &CDBTableTreeDlg::OnNotify)
END_MESSAGE_MAP()

CDBTableTreeDlg::CDBTableTreeDlg(CWnd* parent) : CDialog(IDD_DB_TABLES, parent) {}
CDBTableTreeDlg::~CDBTableTreeDlg() = default;

BOOL CDBTableTreeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    QWidget* host = GetWidget() ? GetWidget()->findChild<QWidget*>("treeHost") : nullptr;
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, IDC_DB_TABLES_TREE))
        return TRUE;
    // The host's layout takes over the size and position of the tree, so the 10 by 10 rectangle
    // given to Create is just a placeholder.
    if (host && host->layout())
        host->layout()->addWidget(m_tree.GetWidget());
    if (m_images.Create(IDB_DB_TREE_IMAGES, 16, 1, RGB(255, 0, 255))) {
        QColor c = QApplication::palette().color(QPalette::Base);
        // The images get the palette's base colour behind them, so their masked parts blend with
        // the tree's background under the user's colour scheme.
        m_images.SetBkColor(RGB(c.red(), c.green(), c.blue()));
        m_tree.SetImageList(&m_images);
    }
    // A double click on the root or a folder must not accept the dialog, hence the test. The tree
    // widget is also the connection's context, so the connection ends with it.
    QObject::connect(m_tree.GetTreeWidget(), &QTreeWidget::itemDoubleClicked,
                     m_tree.GetTreeWidget(), [this] {
                         if (SelectedObject())
                             OnItemChosen();
                     });
    return TRUE;
}

// Null stands for no selection as well as for the root or a folder. OK, the double click and the
// import all rely on this one test.
HTREEITEM CDBTableTreeDlg::SelectedObject() const {
    HTREEITEM item = m_tree.GetSelectedItem();
    if (!item)
        return nullptr;
    const DWORD_PTR data = m_tree.GetItemData(item);
    return data == DBPICK_TABLE || data == DBPICK_QUERY ? item : nullptr;
}

void CDBTableTreeDlg::UpdateOk() {
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(SelectedObject() != nullptr);
}

LRESULT CDBTableTreeDlg::OnNotify(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TVN_SELCHANGED)
        UpdateOk();
    return 0;
}

// Searches just the third level, below root and folder, so a file path or folder label cannot
// match. The first match wins: if a table and a query share a label in the picker, the table is
// selected, as its folder comes first.
BOOL CDBTableTreeDlg::SelectLabel(const CString& label) {
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root))
        for (HTREEITEM folder = m_tree.GetChildItem(root); folder;
             folder = m_tree.GetNextSiblingItem(folder))
            for (HTREEITEM i = m_tree.GetChildItem(folder); i; i = m_tree.GetNextSiblingItem(i))
                if (m_tree.GetItemText(i) == label) {
                    m_tree.SelectItem(i);
                    UpdateOk();
                    return TRUE;
                }
    return FALSE;
}

// ---- CDBImportTablesDlg ----

CDBImportTablesDlg::CDBImportTablesDlg(CWnd* parent) : CDBTableTreeDlg(parent) {}

// An exception leaving a destructor would end the program, so a failure to close is swallowed. The
// unique_ptr then deletes the object.
CDBImportTablesDlg::~CDBImportTablesDlg() {
    if (m_pSource) {
        try {
            m_pSource->Close();
        } catch (CDaoException&) {
        }
    }
}

BOOL CDBImportTablesDlg::OnInitDialog() {
    CDBTableTreeDlg::OnInitDialog();
    m_pSource.reset();
    // Read-only: the import only reads the other file. A wrong password
    // asks again; Cancel ends the dialog with nothing imported.
    if (!CDBDocument::OpenOtherDatabase(m_strPath, m_pSource, TRUE)) {
        m_pSource.reset();
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_tree.DeleteAllItems();
    HTREEITEM root = m_tree.InsertItem(m_strPath, DBKIND_ROOT, DBKIND_ROOT);
    m_tree.SetItemData(root, DBPICK_ROOT);
    HTREEITEM folder = m_tree.InsertItem(LoadText(IDS_DB_TABLES_FOLDER, "Tables"),
                                         DBKIND_TABLES_FOLDER, DBKIND_TABLES_FOLDER, root);
    m_tree.SetItemData(folder, DBPICK_TABLES);
    m_tree.Expand(root, TVE_EXPAND);
    try {
        for (short i = 0, n = m_pSource->GetTableDefCount(); i < n; ++i) {
            CDaoTableDefInfo info;
            m_pSource->GetTableDefInfo(i, info);
            if (!IsListedTable(info))
                continue;
            // Appended in the engine's own order, whereas the picker below sorts its entries by
            // name.
            HTREEITEM item =
                m_tree.InsertItem(info.m_strName, DBKIND_TABLE, DBKIND_TABLE, folder, TVI_LAST);
            m_tree.SetItemData(item, DBPICK_TABLE);
        }
    } catch (CDaoException&) {
        // The listing ends where the engine stopped it.
    }
    m_tree.Expand(folder, TVE_EXPAND);
    // The tree was rebuilt after the base class set it up, so OK is brought in line with the new
    // selection.
    UpdateOk();
    return TRUE;
}

// Copies in a fixed order: find the source table, settle a name in the target, copy, then tell the
// document and its tree. Each early return leaves m_strStored, the undo history and the tree as
// they were. A write-protected document is refused before the source is searched.
BOOL CDBImportTablesDlg::ImportSelected() {
    HTREEITEM item = SelectedObject();
    CDaoDatabase* target = m_pDocument ? m_pDocument->GetDatabase() : nullptr;
    if (!item || !m_pSource || !target || m_pDocument->IsWriteProtected())
        return FALSE;
    const CString label = m_tree.GetItemText(item);
    // The source table whose name equals the label, letter case aside.
    CString sourceName;
    try {
        // The loop ends at the first match, and the copy then uses the name as the engine spells
        // it, not the label.
        for (short i = 0, n = m_pSource->GetTableDefCount(); i < n && sourceName.IsEmpty(); ++i) {
            CDaoTableDefInfo info;
            m_pSource->GetTableDefInfo(i, info);
            if (!(info.m_lAttributes & 0x80000002) && !DBNamesDiffer(info.m_strName, label))
                sourceName = info.m_strName;
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    if (sourceName.IsEmpty())
        return FALSE;
    // The new name is settled against the target database and can differ from the label, so the
    // steps after the copy use newName.
    const CString newName = DBMakeUniqueTableName(target, label);
    if (newName.IsEmpty())
        return FALSE;
    CWaitCursor wait;
    if (!DBCopyTable(m_pSource.get(), sourceName, target, newName, TRUE))
        return FALSE;
    m_strStored = newName;
    // A table that came from elsewhere cannot be taken back by Undo.
    m_pDocument->DiscardUndo();
    m_pDocument->SendChangeNotice(DBN_OBJECT_STORED, newName);
    if (CDBTreeView* tree = TreeOf(m_pDocument))
        tree->InsertObjectItem(DBKIND_TABLE, newName, TRUE);
    return TRUE;
}

// Also reached by a double click, through OnItemChosen. Because IDOK does not prove that a table
// was copied, a caller has to look at GetStoredName, which stays empty if nothing was stored.
void CDBImportTablesDlg::OnOK() {
    if (!SelectedObject())
        return;
    ImportSelected();
    // OK follows every import that was started, whether or not it succeeded.
    EndDialog(IDOK);
}

// ---- CDBTablePickDlg ----

CDBTablePickDlg::CDBTablePickDlg(CWnd* parent) : CDBTableTreeDlg(parent) {}

// Without an open database the tree holds just the root and two empty folders, so there is nothing
// to pick and OK stays disabled.
BOOL CDBTablePickDlg::OnInitDialog() {
    CDBTableTreeDlg::OnInitDialog();
    CDaoDatabase* db = m_pDocument ? m_pDocument->GetDatabase() : nullptr;
    m_tree.DeleteAllItems();
    HTREEITEM root = m_tree.InsertItem(m_pDocument ? m_pDocument->GetDatabasePath() : CString(),
                                       DBKIND_ROOT, DBKIND_ROOT);
    m_tree.SetItemData(root, DBPICK_ROOT);
    HTREEITEM tables = m_tree.InsertItem(LoadText(IDS_DB_TABLES_FOLDER, "Tables"),
                                         DBKIND_TABLES_FOLDER, DBKIND_TABLES_FOLDER, root);
    m_tree.SetItemData(tables, DBPICK_TABLES);
    HTREEITEM queries = m_tree.InsertItem(LoadText(IDS_DB_QUERIES_FOLDER, "Queries"),
                                          DBKIND_QUERIES_FOLDER, DBKIND_QUERIES_FOLDER, root);
    m_tree.SetItemData(queries, DBPICK_QUERIES);
    if (db && db->IsOpen()) {
        try {
            for (short i = 0, n = db->GetTableDefCount(); i < n; ++i) {
                CDaoTableDefInfo info;
                db->GetTableDefInfo(i, info);
                if (!IsListedTable(info))
                    continue;
                m_tree.SetItemData(
                    m_tree.InsertItem(info.m_strName, DBKIND_TABLE, DBKIND_TABLE, tables, TVI_SORT),
                    DBPICK_TABLE);
            }
            // The picker, unlike the table tree, offers the "~sq_" queries too.
            for (short i = 0, n = db->GetQueryDefCount(); i < n; ++i) {
                CDaoQueryDefInfo info;
                db->GetQueryDefInfo(i, info);
                // Queries are screened by type and name; unlike the tables, they are not tested
                // for attributes.
                if (info.m_nType == 5 || info.m_strName == kDBHiddenCutName ||
                    info.m_strName == kDBHiddenClearName)
                    continue;
                m_tree.SetItemData(m_tree.InsertItem(info.m_strName, DBKIND_QUERY, DBKIND_QUERY,
                                                     queries, TVI_SORT),
                                   DBPICK_QUERY);
            }
        } catch (CDaoException& e) {
            // Both loops share one try block, so an error among the tables also skips the queries.
            // Entries added before the error stay and can be picked.
            DBReportDaoException(e);
        }
    }
    m_tree.Expand(root, TVE_EXPAND);
    m_tree.Expand(tables, TVE_EXPAND);
    m_tree.Expand(queries, TVE_EXPAND);
    UpdateOk();
    return TRUE;
}

void CDBTablePickDlg::OnOK() {
    HTREEITEM item = SelectedObject();
    if (!item)
        return;
    const CString name = m_tree.GetItemText(item);
    if (m_bNeedFields) {
        // Only a source whose fields the document can read is taken; the
        // picker stays open otherwise.
        CDBCompositeFields* fields = m_pDocument ? m_pDocument->GetCompositeFields(name) : nullptr;
        if (!fields)
            return;
        // The document may return a field set it keeps or one made for this call. Just the latter
        // is deleted here; deleting the former would leave the document with a dangling pointer.
        if (!fields->IsOwnedByDocument())
            delete fields;
    }
    // Stored after the checks, so a refused choice does not change what GetName returns.
    m_strName = name;
    EndDialog(IDOK);
}
