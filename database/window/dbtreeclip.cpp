// The table tree's clipboard: cut, copy, paste and clear of whole tables and
// queries, dragging a table to another database window and dropping one, and
// the undo steps of these operations and of a rename.
#include "database/document/dbdocument.h"
#include "database/document/dbobjectshare.h"
#include "database/document/dbsettings.h"
#include "database/document/dbundo.h"
#include "database/window/dbframe.h"
#include "database/window/dbtreeundo.h"
#include "database/window/dbtreeview.h"
#include "platform/dao/dao.h"
#include "platform/framework/clipboard.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/wnd.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeWidget>

namespace {

// Takes drags over the tree widget's viewport to the tree view.
class DropFilter : public QObject {
public:
    // The parent owns the filter and deletes it, as Qt does for child objects. The view is only
    // borrowed and must stay alive while drag events can still arrive.
    DropFilter(CDBTreeView* view, QObject* parent) : QObject(parent), m_view(view) {}
    // Returning true consumes the drag events, so the tree widget's own drag and drop handling
    // does not see them. Other events return false and take their normal way.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* de = static_cast<QDragMoveEvent*>(e);
            if (m_view->CanDropData(de->mimeData())) {
                // The drag also offers move and link, so the action is fixed to copy before
                // accept(), which keeps the action that was set.
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            // The paste runs to its end inside the event, because its result decides between
            // accept and ignore.
            if (m_view->DropData(de->mimeData())) {
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    CDBTreeView* m_view;
};

// False for items that stand for no database object, such as the tables folder.
bool IsObjectKind(int kind) {
    return DBIsTableKind(kind) || DBIsQueryKind(kind);
}

// Null means that no label is being edited. Callers use it as that test, then let the command act
// on the tree item instead.
QLineEdit* LabelEditBox(CTreeCtrl& tree) {
    CEdit* edit = tree.GetEditControl();
    return edit ? qobject_cast<QLineEdit*>(edit->GetWidget()) : nullptr;
}

} // namespace

// ---- the clipboard object ----

BOOL CDBTreeView::ReadClipboardObject(CDBObjectDesc& out) {
    // GetData is reached only once the format is known to be there. A payload that does not decode
    // also gives FALSE, so out may be used only after TRUE.
    COleDataObject data;
    if (!data.AttachClipboard() || !data.IsDataAvailable(DB_OBJECT_FORMAT))
        return FALSE;
    return CDBObjectDesc::FromPayload(data.GetData(DB_OBJECT_FORMAT), out);
}

void CDBTreeView::WriteClipboardObject(const CDBObjectDesc& desc) {
    // Another editor pasting it may ask this one for the object.
    DBOfferObject(desc);
    // The object is already on offer when the clipboard shows it, so a paste that follows at once
    // can ask for it.
    COleDataSource source;
    source.CacheData(DB_OBJECT_FORMAT, desc.ToPayload());
    source.SetClipboard();
}

// The argument is ignored. An empty result doubles as "nothing to paste", which EditEnableState
// and PrepareContextMenu rely on.
CString CDBTreeView::GetClipboardObjectName(int) {
    CDBObjectDesc desc;
    return ReadClipboardObject(desc) ? desc.GetName() : CString();
}

DWORD CDBTreeView::GetClipboardObjectState(int) {
    CDBObjectDesc desc;
    return ReadClipboardObject(desc) ? desc.GetState() : 0;
}

// Does nothing unless the clipboard holds an object called oldName. A negative state keeps the
// present one. The payload cannot be edited in place, so the whole entry is written again.
void CDBTreeView::RenameClipboardObject(const CString& oldName, const CString& newName, int state) {
    CDBObjectDesc desc;
    if (!ReadClipboardObject(desc) || !desc.IsName(oldName))
        return;
    desc.SetName(newName);
    if (state >= 0)
        desc.SetState(DWORD(state));
    WriteClipboardObject(desc);
}

void CDBTreeView::ReleaseClipboardObject() {
    if (CDBDocument* doc = GetDocument())
        DBReleaseClipboardObject(doc->GetDocumentId());
}

// ---- primitives ----

BOOL CDBTreeView::RenameTableOrQuery(int kind, const CString& from, const CString& to) {
    CDBDocument* doc = GetDocument();
    if (!doc || !doc->GetDatabase())
        return FALSE;
    // DAO errors are reported here and become FALSE, so callers can chain renames with plain tests
    // and need no message of their own. A kind that is neither table nor query gives FALSE without
    // a message.
    try {
        if (DBIsTableKind(kind)) {
            CDaoTableDef def(doc->GetDatabase());
            def.Open(from);
            def.SetName(to);
            def.Close();
        } else if (DBIsQueryKind(kind)) {
            CDaoQueryDef def(doc->GetDatabase());
            def.Open(from);
            def.SetName(to);
            def.Close();
        } else {
            return FALSE;
        }
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

BOOL CDBTreeView::DeleteTableOrQuery(const CString& hiddenName) {
    CDBDocument* doc = GetDocument();
    if (!doc || !doc->GetDatabase())
        return FALSE;
    int kind = 0;
    try {
        // An object that is already absent counts as success, which is the usual case when nothing
        // was hidden before. The kind comes from the lookup, because the hidden name may hold
        // either a table or a query.
        if (!doc->FindTableOrQuery(hiddenName, &kind))
            return TRUE;
        if (DBIsQueryKind(kind))
            doc->GetDatabase()->DeleteQueryDef(hiddenName);
        else
            doc->GetDatabase()->DeleteTableDef(hiddenName);
    } catch (CDaoException& e) {
        DBReportDaoException(e);
        return FALSE;
    }
    return TRUE;
}

// A table on either side of a relation counts. The cut and clear commands refuse such tables,
// while copying them stays allowed.
BOOL CDBTreeView::IsRelatedTable(const CString& name) const {
    CDBDocument* doc = GetDocument();
    CDaoDatabase* db = doc ? doc->GetDatabase() : nullptr;
    if (!db || !db->IsOpen())
        return FALSE;
    try {
        for (short i = 0, n = db->GetRelationCount(); i < n; ++i) {
            CDaoRelationInfo info;
            db->GetRelationInfo(i, info);
            if (info.m_strTable == name || info.m_strForeignTable == name)
                return TRUE;
        }
    } catch (CDaoException&) {
    }
    return FALSE;
}

// Proves that the object can be renamed by giving it a trial name and then its own name again:
// Orders becomes the hidden name plus TRY, then Orders. Callers run this before HideAsCut or
// HideAsCleared, since those first delete the object hidden earlier, and a table that cannot be
// renamed should be found out before that loss.
BOOL CDBTreeView::TryRename(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    if (!doc || !item)
        return FALSE;
    const CString label = m_tree.GetItemText(item);
    const int kind = GetItemKind(item);
    // The source must be committed before its object is renamed; if that fails, nothing has been
    // renamed yet. Rows may no longer be loaded afterwards, which is why CutCommand remembers what
    // was open.
    if (item == m_openItem && doc->AreRowsLoaded()) {
        if (!doc->CommitSource())
            return FALSE;
        SetOpenItemImage(DBIsTableKind(kind) ? 1 : 2, FALSE);
    }
    // Sent before the rename, while the object can still be found under the name in the notice.
    doc->SendChangeNotice(DBN_OBJECT_REMOVED, label, FALSE, WM_DB_DATACHANGED2);
    const CString trial = CString(kDBHiddenCutName) + "TRY";
    if (!RenameTableOrQuery(kind, label, trial))
        return FALSE;
    return RenameTableOrQuery(kind, trial, label);
}

// A cut does not delete: the object is renamed to kDBHiddenCutName and stays in the database with
// its rows, so that undo can bring it back. There is one such name, so the object cut before it
// has to be deleted first.
BOOL CDBTreeView::HideAsCut(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    if (!doc)
        return FALSE;
    m_tree.GetTreeWidget()->repaint();
    if (!DeleteTableOrQuery(kDBHiddenCutName))
        return FALSE;
    // The object behind this descriptor has just been deleted. The descriptor goes at once, so a
    // later step that fails cannot leave one that names nothing.
    doc->SetPendingCut(nullptr);
    if (item == m_openItem && doc->AreRowsLoaded() && !doc->CommitSource())
        return FALSE;
    const CString label = m_tree.GetItemText(item);
    doc->SendChangeNotice(DBN_OBJECT_REMOVED, label, FALSE, WM_DB_DATACHANGED2);
    return RenameTableOrQuery(GetItemKind(item), label, kDBHiddenCutName);
}

// Works like HideAsCut but with a hidden name of its own, so one cut object and one cleared object
// can be kept at the same time.
BOOL CDBTreeView::HideAsCleared(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    if (!doc)
        return FALSE;
    m_tree.GetTreeWidget()->repaint();
    if (!DeleteTableOrQuery(kDBHiddenClearName))
        return FALSE;
    doc->SetPendingClear(nullptr);
    if (doc->AreRowsLoaded() && !doc->CommitSource())
        return FALSE;
    const CString label = m_tree.GetItemText(item);
    doc->SendChangeNotice(DBN_OBJECT_REMOVED, label, FALSE, WM_DB_DATACHANGED2);
    if (!RenameTableOrQuery(GetItemKind(item), label, kDBHiddenClearName))
        return FALSE;
    // A copy of it on the clipboard is now read from the hidden name.
    CDBObjectDesc clip;
    // The source document is compared too, since another database may have a table of the same
    // name. An entry in the cut state is left alone: it stands for the object under
    // kDBHiddenCutName, not for this one.
    if (ReadClipboardObject(clip) && clip.IsName(label) && clip.GetSourceDocument() == doc &&
        clip.GetState() != DBOBJ_CUT) {
        clip.SetState(DBOBJ_CLEARED);
        WriteClipboardObject(clip);
    }
    return TRUE;
}

// Everything that can refuse the cut comes first: the kind, the user's answer, the trial rename
// and the hiding. Only then do the clipboard, the pending descriptor, the undo step and the tree
// change, so a refused cut leaves those for the new object unset.
BOOL CDBTreeView::CutItem(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    if (!doc || !item)
        return FALSE;
    const int kind = GetItemKind(item);
    if (!IsObjectKind(kind))
        return FALSE;
    // The object cut before is dropped by this cut: never without the user's
    // word while no paste has taken it.
    if (!doc->ConfirmDropCut())
        return FALSE;
    if (!TryRename(item) || !HideAsCut(item))
        return FALSE;
    // The tree item still shows the old name, because only the database object was renamed. The
    // item is needed until here, so RemoveItem comes last.
    const CString label = m_tree.GetItemText(item);
    auto desc = std::make_unique<CDBObjectDesc>(kind, doc->GetDatabasePath(), label, DBOBJ_CUT,
                                                doc->GetDocumentId());
    // Written before the move below, which leaves desc empty. The clipboard gets a payload of its
    // own, while the document owns the descriptor.
    WriteClipboardObject(*desc);
    doc->SetPendingCut(std::move(desc));
    // Creating the step also sends the removal notice under the old name, so it belongs after the
    // object is hidden.
    doc->SetUndoAction(std::make_unique<CDBUndoTreeOp>(doc, DBUNDO_TREE_CUT, label, label, kind));
    RemoveItem(item);
    return TRUE;
}

BOOL CDBTreeView::CopyItem(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    const int kind = GetItemKind(item);
    if (!doc || !IsObjectKind(kind))
        return FALSE;
    // Only a description goes to the clipboard, not the rows; the source is read when it is
    // pasted. That is why clearing a table or undoing a cut has to adjust the clipboard entry.
    auto desc = std::make_unique<CDBObjectDesc>(
        kind, doc->GetDatabasePath(), m_tree.GetItemText(item), DBOBJ_COPIED, doc->GetDocumentId());
    WriteClipboardObject(*desc);
    doc->SetCopyDesc(std::move(desc));
    return TRUE;
}

// Shared by paste and drop. undoKind tells the two steps apart, though both are undone by
// UndoPaste.
BOOL CDBTreeView::PasteObject(CDBObjectDesc& desc, UINT undoKind) {
    CDBDocument* doc = GetDocument();
    if (!doc || doc->IsWriteProtected())
        return FALSE;
    if (!desc.CopyInto(doc))
        return FALSE;
    // The name is read from the descriptor after CopyInto, so the tree item and the undo step
    // carry the name it holds at that point.
    InsertObjectItem(desc.GetKind(), desc.GetName(), TRUE);
    doc->SetUndoAction(std::make_unique<CDBUndoTreeOp>(doc, undoKind, desc.GetName(),
                                                       desc.GetName(), desc.GetKind()));
    return TRUE;
}

// ---- commands ----

BOOL CDBTreeView::ForwardToLabelEdit(UINT id) {
    // TRUE means that a label is being edited and the command belongs to its text, even for an id
    // that does nothing there. The caller must then leave the tables alone.
    QLineEdit* box = LabelEditBox(m_tree);
    if (!box)
        return FALSE;
    switch (id) {
    case ID_EDIT_CUT:
        box->cut();
        break;
    case ID_EDIT_COPY:
        box->copy();
        break;
    case ID_EDIT_PASTE:
        box->paste();
        break;
    case ID_EDIT_CLEAR:
        box->del();
        break;
    default:
        break;
    }
    // Callers clear the flag before they come here and some return straight away on TRUE, so it is
    // set again for them.
    m_bReady = TRUE;
    return TRUE;
}

// 1 enabled, 0 disabled.
int CDBTreeView::EditEnableState(UINT id) {
    CDBDocument* doc = GetDocument();
    if (!doc || m_bOpenPending || !m_bReady)
        return 0;
    // Copying changes nothing, so it stays available in a write-protected document.
    const BOOL changes = id != ID_EDIT_COPY;
    if (changes && doc->IsWriteProtected())
        return 0;
    if (QLineEdit* box = LabelEditBox(m_tree)) {
        switch (id) {
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
            return box->hasSelectedText() ? 1 : 0;
        case ID_EDIT_PASTE: {
            COleDataObject data;
            return data.AttachClipboard() && data.HasText() ? 1 : 0;
        }
        default:
            // Clear needs no selection: QLineEdit::del then removes the character to the right of
            // the cursor.
            return 1;
        }
    }
    // Tested before the selected item is looked at, because a paste does not depend on what is
    // selected.
    if (id == ID_EDIT_PASTE)
        return GetClipboardObjectName().IsEmpty() ? 0 : 1;
    HTREEITEM item = m_tree.GetSelectedItem();
    const int kind = GetItemKind(item);
    if (!DBIsTableKind(kind))
        return 0; // queries are neither cut, copied nor cleared here
    if (id != ID_EDIT_COPY && IsRelatedTable(m_tree.GetItemText(item)))
        return 0;
    return 1;
}

void CDBTreeView::OnUpdateEditCut(CCmdUI* cmdUI) {
    cmdUI->Enable(EditEnableState(ID_EDIT_CUT));
}
void CDBTreeView::OnUpdateEditCopy(CCmdUI* cmdUI) {
    cmdUI->Enable(EditEnableState(ID_EDIT_COPY));
}
void CDBTreeView::OnUpdateEditPaste(CCmdUI* cmdUI) {
    cmdUI->Enable(EditEnableState(ID_EDIT_PASTE));
}
void CDBTreeView::OnUpdateEditClear(CCmdUI* cmdUI) {
    cmdUI->Enable(EditEnableState(ID_EDIT_CLEAR));
}

// With fromMenu the cut goes to the given tree item and the label box is not considered. TRUE also
// covers a cut of label text.
BOOL CDBTreeView::CutCommand(HTREEITEM item, BOOL fromMenu) {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_bReady || doc->IsWriteProtected())
        return FALSE;
    // Cleared while the command runs, so that another edit command arriving meanwhile returns at
    // once. Each way out must set it again or leave that to the delayed open of the newly selected
    // item.
    m_bReady = FALSE;
    CWaitCursor wait;
    // Taken before the cut, which may commit and unload the open source; needed below to open it
    // again when the cut fails.
    const int sourceKind = doc->GetSourceKind();
    const CString openName = doc->GetSourceName();
    BOOL ok = FALSE;
    try {
        if (!EndEdit()) {
            m_bReady = TRUE;
            return FALSE;
        }
        if (!fromMenu && ForwardToLabelEdit(ID_EDIT_CUT))
            return TRUE;
        const BOOL wasOpen = item == m_openItem;
        // CutItem runs last in the chain, so a query or a related table is refused before anything
        // changes, whatever state the menu showed.
        ok = item && DBIsTableKind(GetItemKind(item)) &&
             !IsRelatedTable(m_tree.GetItemText(item)) && CutItem(item);
        if (ok) {
            // If the cut item was not the open one, the open object stays as it is and no delayed
            // open follows, so the flag is set here.
            if (fromMenu && !wasOpen)
                m_bReady = TRUE;
            if (!fromMenu)
                m_tree.SetFocus();
            HTREEITEM now = m_tree.GetSelectedItem();
            // With no table or query selected, nothing will be opened that could set the flag, and
            // there are no records left to show.
            if (!IsObjectKind(GetItemKind(now))) {
                HideRecordView();
                m_bReady = TRUE;
            }
            return TRUE;
        }
    } catch (CException& e) {
        // Told, and the commands stay usable.
        DBReportException(e);
    }
    // Reached after a refused cut or an exception. TryRename may already have unloaded the rows,
    // so the object that was open is opened again. An empty name means that none was open.
    if (!doc->AreRowsLoaded() && !openName.IsEmpty())
        OpenObject(sourceKind, openName);
    m_bReady = TRUE;
    return ok;
}

void CDBTreeView::OnEditCut() {
    CutCommand(m_tree.GetSelectedItem(), FALSE);
}

void CDBTreeView::OnTreeCut() {
    // The item under the right click wins over the selection, which may be a different one.
    CutCommand(m_clickedItem ? m_clickedItem : m_tree.GetSelectedItem(), TRUE);
}

void CDBTreeView::OnEditCopy() {
    if (!m_bReady)
        return;
    m_bReady = FALSE;
    CWaitCursor wait;
    try {
        // The order matters: when the label box takes the copy, CopyItem is skipped, so the
        // clipboard keeps the copied text. The focus moves only after an object was copied.
        if (EndEdit() && !ForwardToLabelEdit(ID_EDIT_COPY) && CopyItem(m_tree.GetSelectedItem()))
            m_tree.SetFocus();
    } catch (CException& e) {
        DBReportException(e);
    }
    m_bReady = TRUE;
}

void CDBTreeView::OnTreeCopy() {
    CWaitCursor wait;
    try {
        if (EndEdit())
            CopyItem(m_clickedItem ? m_clickedItem : m_tree.GetSelectedItem());
    } catch (CException& e) {
        DBReportException(e);
    }
}

void CDBTreeView::OnEditPaste() {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_bReady || doc->IsWriteProtected())
        return;
    m_bReady = FALSE;
    CWaitCursor wait;
    try {
        // Ends here both when the running edit cannot be finished and when the label box has taken
        // the paste.
        if (!EndEdit() || ForwardToLabelEdit(ID_EDIT_PASTE)) {
            m_bReady = TRUE;
            return;
        }
        CDBObjectDesc desc;
        if (!ReadClipboardObject(desc) || !PasteObject(desc, DBUNDO_TREE_PASTE)) {
            m_bReady = TRUE;
            return;
        }
        m_tree.SetFocus();
        // The pasted item is selected; its delayed open sets the ready flag.
        if (!m_bOpenPending)
            m_bReady = TRUE;
        return;
    } catch (CException& e) {
        DBReportException(e);
    }
    // Only an exception leads here, since each path inside the try block returns.
    m_bReady = TRUE;
}

void CDBTreeView::OnEditClear() {
    CDBDocument* doc = GetDocument();
    if (!doc || !m_bReady || doc->IsWriteProtected())
        return;
    m_bReady = FALSE;
    try {
        if (!EndEdit() || ForwardToLabelEdit(ID_EDIT_CLEAR)) {
            m_bReady = TRUE;
            return;
        }
        HTREEITEM item = m_tree.GetSelectedItem();
        const int kind = GetItemKind(item);
        if (!DBIsTableKind(kind) || IsRelatedTable(m_tree.GetItemText(item))) {
            m_bReady = TRUE;
            return;
        }
        const int sourceKind = doc->GetSourceKind();
        const CString openName = doc->GetSourceName();
        const CString label = m_tree.GetItemText(item);
        CString question;
        AfxFormatString1(question, IDP_DB_CONFIRM_CLEAR, label);
        // Asked before the first change to the database, so answering No leaves the table and an
        // object cleared earlier as they were.
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            m_bReady = TRUE;
            return;
        }
        CWaitCursor wait;
        if (!TryRename(item)) {
            m_bReady = TRUE;
            return;
        }
        // Hiding may have unloaded the open source before it failed, so that source is opened
        // again.
        if (!HideAsCleared(item)) {
            if (!doc->AreRowsLoaded() && !openName.IsEmpty())
                OpenObject(sourceKind, openName);
            m_bReady = TRUE;
            return;
        }
        // Must follow HideAsCleared, which resets the pending descriptor after deleting the
        // previous cleared object. Set earlier, it would be lost.
        doc->SetPendingClear(std::make_unique<CDBObjectDesc>(kind, doc->GetDatabasePath(), label,
                                                             DBOBJ_CLEARED, doc->GetDocumentId()));
        doc->SetUndoAction(
            std::make_unique<CDBUndoTreeOp>(doc, DBUNDO_TREE_CLEAR, label, label, kind));
        // Reset before the item goes, so that m_openItem does not point at a removed item.
        m_openItem = nullptr;
        RemoveItem(item);
        m_tree.SetFocus();
        // As after a cut: with no object selected no delayed open follows, so the flag is set
        // here.
        if (!IsObjectKind(GetItemKind(m_tree.GetSelectedItem()))) {
            HideRecordView();
            m_bReady = TRUE;
        }
        return;
    } catch (CException& e) {
        DBReportException(e);
    }
    m_bReady = TRUE;
}

// ---- the context menu ----

void CDBTreeView::PrepareContextMenu(CMenu& popup) {
    CDBDocument* doc = GetDocument();
    const BOOL locked = !doc || doc->IsWriteProtected();
    const CString name = m_tree.GetItemText(m_clickedItem);
    const int kind = GetItemKind(m_clickedItem);
    // Only greys and never enables, so the order of the calls below does not matter. A command
    // left alone keeps the state it has in the menu resource, which is loaded anew for each
    // showing.
    auto grey = [&](UINT id, bool off) {
        if (off)
            popup.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    };
    grey(ID_EDIT_PASTE, locked || GetClipboardObjectName().IsEmpty());
    grey(ID_DB_TREE_CUT, locked || DBIsQueryKind(kind) || IsRelatedTable(name));
    grey(ID_DB_TREE_RENAME, locked);
    grey(ID_DB_TREE_OPEN, m_clickedItem == m_openItem);
    grey(ID_DB_TREE_COPY, DBIsQueryKind(kind));
    // On the tables folder this leaves paste and the new table command, each under its own
    // condition.
    if (!IsObjectKind(kind))
        for (UINT id : {ID_DB_TREE_OPEN, ID_DB_TREE_RENAME, ID_DB_TREE_CUT, ID_DB_TREE_COPY})
            grey(id, true);
    CDBFrame* frame = GetDBFrame();
    grey(ID_DB_NEW_TABLE, !frame || !frame->CanDesignTable());
}

void CDBTreeView::ShowContextMenu(CPoint screen) {
    // Tables and queries, and the tables folder: where a new database gets
    // its first table.
    const bool onFolder = m_clickedItem && m_clickedItem == m_tables;
    if (!IsObjectKind(GetItemKind(m_clickedItem)) && !onFolder)
        return;
    if (onFolder && m_tree.GetSelectedItem() != m_tables)
        m_tree.SelectItem(m_tables);
    CMenu menu;
    if (!menu.LoadMenu(IDR_DB_TREE_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    PrepareContextMenu(*popup);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- drag and drop ----

QMimeData* CDBTreeView::MakeDragData(HTREEITEM item) {
    CDBDocument* doc = GetDocument();
    const int kind = GetItemKind(item);
    // Only tables can be dragged; for other items BeginDrag gets null and starts nothing. The
    // caller owns the returned data until it hands it to a QDrag.
    if (!doc || !DBIsTableKind(kind))
        return nullptr;
    CDBObjectDesc desc(kind, doc->GetDatabasePath(), m_tree.GetItemText(item), DBOBJ_DRAGGED,
                       doc->GetDocumentId());
    DBOfferObject(desc);
    auto* data = new QMimeData;
    data->setData(DB_OBJECT_FORMAT, desc.ToPayload());
    return data;
}

void CDBTreeView::BeginDrag(const NMTREEVIEW& info) {
    if (!EndEdit())
        return;
    // The item under the point where the drag began is taken, not the selected one.
    HTREEITEM item = m_tree.HitTest(info.ptDrag);
    m_clickedItem = item;
    QMimeData* data = MakeDragData(item);
    if (!data)
        return;
    auto* drag = new QDrag(m_tree.GetTreeWidget());
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    // Whatever the target does, this side changes nothing afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    drag->deleteLater();
}

// Called for each drag move, so it only looks for the format and does not decode the payload. A
// payload that turns out unreadable is refused in DropData.
BOOL CDBTreeView::CanDropData(const QMimeData* data) const {
    CDBDocument* doc = GetDocument();
    if (!doc || !doc->GetDatabase() || !doc->GetDatabase()->IsOpen() || !data ||
        !data->hasFormat(DB_OBJECT_FORMAT))
        return FALSE;
    return !doc->IsWriteProtected();
}

BOOL CDBTreeView::DropData(const QMimeData* data) {
    CDBDocument* doc = GetDocument();
    // Also guarantees that doc is not null for the code below.
    if (!CanDropData(data))
        return FALSE;
    // An edit that cannot be finished stops the drop before anything is copied, and this pane is
    // activated.
    if (!EndEdit()) {
        if (CDBFrame* frame = GetDBFrame())
            frame->ActivatePane(this);
        return FALSE;
    }
    CDBObjectDesc desc;
    BOOL ok = FALSE;
    try {
        ok = CDBObjectDesc::FromPayload(data->data(DB_OBJECT_FORMAT), desc) &&
             PasteObject(desc, DBUNDO_TREE_DROP);
    } catch (CException& e) {
        DBReportException(e);
        ok = FALSE;
    }
    if (!ok) {
        doc->DiscardUndo();
        return FALSE;
    }
    // The drag may have started in another database window, so the target's window is activated
    // first and then the tree's pane within it.
    if (CDBFrame* frame = GetDBFrame()) {
        if (CMDIFrameWnd* main = frame->GetMDIFrame())
            main->MDIActivate(frame);
        frame->ActivatePane(this);
    }
    return TRUE;
}

void CDBTreeView::InstallDropTarget() {
    QTreeWidget* widget = m_tree.GetTreeWidget();
    // May be called repeatedly: it does nothing before the widget exists or once the filter is in
    // place, so events are not filtered twice.
    if (!widget || m_pDropFilter)
        return;
    widget->viewport()->setAcceptDrops(true);
    widget->setAcceptDrops(true);
    m_pDropFilter = new DropFilter(this, widget);
    // Item views receive their drag events on the viewport, so the filter sits there and not on
    // the widget itself.
    widget->viewport()->installEventFilter(m_pDropFilter);
}

// ---- undo ----

CDBUndoTreeOp::CDBUndoTreeOp(CDBDocument* document, UINT kind, const CString& name,
                             const CString& secondName, int objectKind)
    : CDBUndoAction(kind, document, std::make_unique<DBUndoInfo>()), m_strName(name),
      m_strSecond(secondName), m_nObjectKind(objectKind) {
    // The step announces the change as it is created, so it must be built only after the database
    // has been changed. Cut and clear report the object as removed, the other kinds report changed
    // records.
    const DWORD code = (kind == DBUNDO_TREE_CUT || kind == DBUNDO_TREE_CLEAR) ? DBN_OBJECT_REMOVED
                                                                              : DBN_RECORDS_CHANGED;
    if (!m_strName.IsEmpty())
        document->SendChangeNotice(code, m_strName, TRUE, WM_DB_DATACHANGED);
}

CDBTreeView* CDBUndoTreeOp::FindTree() const {
    // The tree is looked up when undo runs, not stored, because the view may have been closed
    // since. Without one, Undo gives up and returns FALSE.
    for (CView* view : m_pDocument->GetViews())
        if (auto* tree = dynamic_cast<CDBTreeView*>(view))
            return tree;
    return nullptr;
}

namespace {

// The clipboard's copy of an object that was cut or cleared (state) now
// names it under the name it has again, as a copied object.
void RenameClipboardObject(CDBDocument* doc, const CString& oldName, const CString& newName,
                           DWORD state) {
    // Name, document and state must all match, so whatever else was put on the clipboard since
    // then stays untouched. As a copied object the entry is read from the visible name again, not
    // from the hidden one.
    CDBObjectDesc clip;
    if (CDBTreeView::ReadClipboardObject(clip) && clip.IsName(oldName) &&
        clip.GetSourceDocument() == doc && clip.GetState() == state) {
        clip.SetName(newName);
        clip.SetState(DBOBJ_COPIED);
        CDBTreeView::WriteClipboardObject(clip);
    }
}

} // namespace

BOOL CDBUndoTreeOp::Undo() {
    CDBTreeView* tree = FindTree();
    if (!tree)
        return FALSE;
    CWaitCursor wait;
    BOOL ok = FALSE;
    // The steps below may throw, as UndoPaste does when a delete fails; the error is reported here
    // and the undo counts as failed.
    try {
        switch (m_nKind) {
        case DBUNDO_TREE_CUT:
            ok = UndoCut(*tree);
            break;
        case DBUNDO_TREE_CLEAR:
            ok = UndoClear(*tree);
            break;
        case DBUNDO_TREE_RENAME:
            ok = UndoRename(*tree);
            break;
        case DBUNDO_TREE_PASTE:
        case DBUNDO_TREE_DROP:
            ok = UndoPaste(*tree);
            break;
        default:
            break;
        }
    } catch (CException& e) {
        DBReportException(e);
        ok = FALSE;
    }
    if (!m_strName.IsEmpty())
        m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, m_strName, TRUE, WM_DB_DATACHANGED);
    return ok;
}

BOOL CDBUndoTreeOp::UndoCut(CDBTreeView& tree) {
    CDBDocument* doc = m_pDocument;
    CDBObjectDesc* cut = doc->GetPendingCut();
    if (!cut)
        return FALSE;
    BOOL ok = FALSE;
    // Kept as a copy because RestoreCut may change the descriptor's name, while the clipboard
    // still holds the old one.
    const CString oldName = cut->GetName();
    if (cut->RestoreCut(doc)) {
        tree.InsertObjectItem(cut->GetKind(), cut->GetName(), TRUE);
        RenameClipboardObject(doc, oldName, cut->GetName(), DBOBJ_CUT);
        ok = TRUE;
    }
    // Done on failure too. The document owns the descriptor, so cut must not be used after this.
    doc->SetPendingCut(nullptr);
    return ok;
}

BOOL CDBUndoTreeOp::UndoClear(CDBTreeView& tree) {
    CDBDocument* doc = m_pDocument;
    CDBObjectDesc* cleared = doc->GetPendingClear();
    if (!cleared)
        return FALSE;
    BOOL ok = FALSE;
    const CString oldName = cleared->GetName();
    // The old name may have been taken since the clear, so a free one is derived from it. An empty
    // result means that there is none, and the object is not renamed.
    const CString name = DBMakeUniqueTableName(doc->GetDatabase(), oldName);
    if (!name.IsEmpty() && tree.RenameTableOrQuery(cleared->GetKind(), kDBHiddenClearName, name)) {
        tree.InsertObjectItem(cleared->GetKind(), name, TRUE);
        RenameClipboardObject(doc, oldName, name, DBOBJ_CLEARED);
        ok = TRUE;
    }
    doc->SetPendingClear(nullptr);
    return ok;
}

BOOL CDBUndoTreeOp::UndoRename(CDBTreeView& tree) {
    // m_strName is the name now, m_strSecond the one before.
    HTREEITEM item = tree.FindItem(m_strName);
    // Goes through the tree's own rename, so the item and the database object change together. An
    // item that is no longer there makes the undo fail.
    const BOOL ok = item && tree.RenameItem(item, m_strSecond);
    // The rename made a step of its own: undo has no redo.
    m_pDocument->DiscardUndo();
    return ok;
}

BOOL CDBUndoTreeOp::UndoPaste(CDBTreeView& tree) {
    CDBDocument* doc = m_pDocument;
    HTREEITEM item = tree.FindItem(m_strName);
    if (!item)
        return FALSE;
    // Only when the pasted object is the one now open: its source has to be committed before the
    // object can be deleted.
    if (doc->AreRowsLoaded() && doc->GetSourceName() == m_strName && !doc->CommitSource())
        return FALSE;
    const int kind = tree.GetItemKind(item);
    doc->SendChangeNotice(DBN_OBJECT_REMOVED, m_strName, FALSE, WM_DB_DATACHANGED2);
    // This is a real deletion without a hidden copy. If it throws, the lines below are skipped and
    // the item stays in the tree, matching the object that still exists.
    if (DBIsQueryKind(kind))
        doc->GetDatabase()->DeleteQueryDef(m_strName);
    else
        doc->GetDatabase()->DeleteTableDef(m_strName);
    tree.RemoveItem(item);
    CDBObjectDesc clip;
    // A clipboard entry with the deleted name could no longer be read from this object, so it is
    // released. A cut entry is kept, since its object lives under the hidden name.
    if (CDBTreeView::ReadClipboardObject(clip) && clip.IsName(m_strName) &&
        !(clip.GetState() & DBOBJ_CUT))
        tree.ReleaseClipboardObject();
    return TRUE;
}
