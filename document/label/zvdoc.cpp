// The label document: members, life cycle, the label file, the temporary
// copy, export, database relinking and the seams objects and the undo
// history reach it through.
#include "document/label/zvdoc.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "document/label/ole_item.h"
#include "document/label/zvdoctempl.h"
#include "document/label/zvoleobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/zvobj.h"
#include "platform/core/codepage.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/services.h"
#include "platform/framework/afxres.h"
#include "platform/framework/commondlg.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/view.h"
#include "platform/storage/olestreamfile.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// Tag type for the service registry: the slot type is the lookup key and its Value alias names
// what is stored under it.
struct LabelDatabaseServiceSlot {
    using Value = ILabelDatabaseService*;
};
struct LabelPictureFactorySlot {
    using Value = LabelPictureFactory;
};

// An empty path means there is no file to remove. The result of unlink is ignored, so a file that
// is already gone is no error.
void RemoveFile(const CString& path) {
    if (!path.IsEmpty())
        ::unlink(NativePath(path.c_str()).c_str());
}

// Walks the list from head to tail and descends into a group where it stands, so the items come
// out in drawing order. An OLE object without an item adds nothing.
void CollectItems(const CObList& list, std::vector<CZvItem*>& out) {
    for (POSITION p = list.GetHeadPosition(); p;) {
        CObject* o = list.GetNext(p);
        if (auto* ole = dynamic_cast<CZvOleObj*>(o); ole && ole->m_pItem)
            out.push_back(ole->m_pItem);
        else if (auto* group = dynamic_cast<CGrpObj*>(o))
            CollectItems(group->GetMembers(), out);
    }
}

std::vector<CZvItem*> LiveItemsOf(const CObList& list) {
    std::vector<CZvItem*> out;
    CollectItems(list, out);
    return out;
}

} // namespace

void SetLabelDatabaseService(ILabelDatabaseService* service) {
    zv::CurrentServices().Set<LabelDatabaseServiceSlot>(service);
}
ILabelDatabaseService* GetLabelDatabaseService() {
    return zv::Service<LabelDatabaseServiceSlot>();
}
void SetLabelPictureFactory(LabelPictureFactory factory) {
    zv::CurrentServices().Set<LabelPictureFactorySlot>(factory);
}
LabelPictureFactory GetLabelPictureFactory() {
    return zv::Service<LabelPictureFactorySlot>();
}

// Answers nullptr for a null document or one of another class.
IObjDocument* ResolveZvDoc(CDocument* document) {
    return dynamic_cast<CZvDoc*>(document);
}

// --- the merge link as objects see it

int CDocMergeLink::GetFieldIndex(const CDBMergeField* field) const {
    // The merge record numbers fields from 1 and objects number them from 0: record index 3
    // becomes 2, and record index 0 becomes -1, the same answer as without a merge record.
    return m_pMerge ? int(m_pMerge->FieldIndexOf(field)) - 1 : -1;
}

// The reverse of GetFieldIndex: index 0 asks the record for field 1. Negative indexes are refused
// before the cast, because DWORD(-1) + 1 would wrap to 0.
CDBMergeField* CDocMergeLink::GetFieldAt(int index) const {
    return (m_pMerge && index >= 0) ? m_pMerge->FieldFromIndex(DWORD(index) + 1) : nullptr;
}

void CDocMergeLink::GetFieldText(CString& out, const CDBMergeField* field) const {
    // Emptied first, so the caller never keeps an earlier text when the merge record, the field or
    // the service is missing.
    out.Empty();
    if (m_pMerge && field && zv::Service<LabelDatabaseServiceSlot>())
        zv::Service<LabelDatabaseServiceSlot>()->GetFieldText(*m_pMerge, field, out);
}

bool CDocMergeLink::GetFieldBytes(std::vector<BYTE>& out, const CDBMergeField* field) const {
    out.clear();
    return m_pMerge && field && zv::Service<LabelDatabaseServiceSlot>() &&
           zv::Service<LabelDatabaseServiceSlot>()->GetFieldBytes(*m_pMerge, field, out);
}

void CDocMergeLink::GetFieldName(CString& out, const CDBMergeField* field) const {
    // The field's own name is the fallback; the service gets the chance to replace it only when
    // there is a merge record to ask about.
    out = field ? field->m_strName : CString();
    if (m_pMerge && field && zv::Service<LabelDatabaseServiceSlot>())
        zv::Service<LabelDatabaseServiceSlot>()->GetFieldName(*m_pMerge, field, out);
}

// --- construction

IMPLEMENT_DYNCREATE(CZvDoc, CDocument)

LabelClasses CZvDoc::GetLabelClasses() {
    LabelClasses k;
    k.object = RUNTIME_CLASS(CZvObj);
    k.background = RUNTIME_CLASS(CBkgrObj);
    // The cast is unchecked, so this may be called only with objects derived from CZvObj.
    k.creationSerial = [](const CObject* o) {
        return static_cast<const CZvObj*>(o)->GetCreationSerial();
    };
    k.nextSerial = [] { return CZvObj::NextCreationSerial(); };
    return k;
}

// The merge link keeps a pointer into m_contents, which is declared before it and therefore
// already constructed here.
CZvDoc::CZvDoc() : m_contents(GetLabelClasses()), m_mergeLink(&m_contents.merge), m_undo(this) {
    m_contents.document = this;
    m_contents.layout = CLayoutSheet(); // the printer list's current printer
    // A new document has no summary until NewSummary runs; OnNewDocument and the save paths create
    // one before they use it.
    m_contents.summary.reset();
    GetBackground()->m_pDocument = this;
}

CZvDoc::~CZvDoc() {
    // The history may hold objects that refer to list entries; it goes first.
    m_undo.Clear();
    m_contents.DeleteObjects();
    // The database side keeps a connection for the merge link: it goes with the label.
    if (ILabelDatabaseService* db = GetLabelDatabaseService())
        db->Disconnect(m_contents.merge);
    // Does nothing when DeleteAndRemoveTemp has already taken the name away.
    RemoveFile(m_strTempFile);
}

void CZvDoc::NewSummary() {
    m_contents.summary = NewLabelSummary();
    m_contents.summary->BeginEditTimer();
}

// Answers nullptr without a template or with one of another class. The option getters below then
// use their defaults: frames off, icons on, field names off.
CZvDocTemplate* CZvDoc::GetZvTemplate() const {
    return dynamic_cast<CZvDocTemplate*>(GetDocTemplate());
}

BOOL CZvDoc::GetObjectFrameOption() const {
    CZvDocTemplate* t = GetZvTemplate();
    return t ? t->m_bObjectFrame : FALSE;
}
BOOL CZvDoc::GetObjectIconOption() const {
    CZvDocTemplate* t = GetZvTemplate();
    return t ? t->m_bObjectIcon : TRUE;
}
BOOL CZvDoc::GetFieldNameOption() const {
    CZvDocTemplate* t = GetZvTemplate();
    return t ? t->m_bFieldName : FALSE;
}

// Hands back the previous mode, so a caller can restore it later.
int CZvDoc::SetMode(int mode) {
    const int old = m_nMode;
    m_nMode = mode;
    return old;
}

// --- life cycle

BOOL CZvDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (CZvDocTemplate* t = GetZvTemplate()) {
        GetBackground()->CopyAttrs(&t->m_defaultBackground, 0);
        // Set again after the attributes were copied, so the background refers to this document
        // and not to anything taken from the template's default.
        GetBackground()->m_pDocument = this;
    }
    ChangeLayout(0);
    m_contents.layout.SetMonoFromPrinter();
    // Must come before the stamps below, since the constructor leaves the summary null.
    NewSummary();
    m_contents.summary->StampCreated();
    m_contents.summary->SetPageCount(1);
    CString app;
    app.LoadString(AFX_IDS_APP_TITLE);
    m_contents.summary->SetAppName(app);
    return TRUE;
}

// Id 0 stands for no specific message and shows the general open failure. Save and export callers
// substitute the save failure themselves before calling.
void CZvDoc::ReportFileError(UINT messageId) {
    AfxMessageBox(messageId ? messageId : UINT(AFX_IDP_FAILED_TO_OPEN_DOC),
                  MB_OK | MB_ICONEXCLAMATION);
}

BOOL CZvDoc::OnOpenDocument(LPCTSTR path) {
    // Cleared before the import, because SetPathName later reads IMPORTED_LEGACY to decide whether
    // this document takes the path.
    m_dwImportFlags = 0;
    // An older flat label file becomes a new, untitled label; anything else
    // is read as a compound file.
    UINT legacyMessage = 0;
    const int legacy = ImportLegacyFile(path, &legacyMessage);
    if (legacy > 0)
        return TRUE;
    if (legacy < 0) {
        if (legacyMessage)
            ReportFileError(legacyMessage);
        return FALSE;
    }
    // Everything is read into this local set first; the document's own contents are touched only
    // after the whole read has succeeded.
    LabelContents fresh(GetLabelClasses());
    fresh.document = this;
    fresh.summary->BeginEditTimer();
    // Objects resolve their field links against the merge record being read.
    m_mergeLink.SetMerge(&fresh.merge);
    UINT message = 0;
    const BOOL ok = OpenLabelFile(path, fresh, &message);
    // Put back on success and on failure alike: fresh ends with this function, and a link left on
    // its merge record would dangle.
    m_mergeLink.SetMerge(&m_contents.merge);
    if (!ok) {
        // fresh goes with what it read; this document stays as it was.
        ReportFileError(message);
        return FALSE;
    }
    // Items read inside object records but missing from the item list are
    // taken in, so the document owns (and saves) every one.
    for (CZvItem* item : LiveItemsOf(fresh.objects))
        if (std::find(fresh.items.begin(), fresh.items.end(), item) == fresh.items.end()) {
            fresh.items.push_back(item);
            // The document's list owns the item from here on, so it is no longer marked as held by
            // the object that read it.
            item->m_bHeldByOwner = false;
        }
    // The history refers to the objects being replaced.
    m_undo.Clear();
    // The swap exchanges the two sets: the document now has the label just read, and fresh has the
    // previous one, whose objects are deleted below.
    m_contents.Swap(fresh);
    m_contents.classes = GetLabelClasses();
    // The background and the top-level objects came in with the swap, so their back pointers are
    // set to this document before anything uses them.
    GetBackground()->m_pDocument = this;
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;)
        static_cast<CZvObj*>(m_contents.objects.GetNext(p))->m_pDocument = this;
    fresh.DeleteObjects();
    // Cleared before relinking, because RelinkDatabase sets the flag again when the user picks
    // another database, and that change must still count as unsaved.
    SetModifiedFlag(FALSE);
    // A null database path makes the search start with the path stored in the merge record; the
    // label's path serves to look beside it.
    RelinkDatabase(nullptr, path);
    ChangeLayout(CHANGE_LAYOUT | CHANGE_REPEAT_FILTER);
    return TRUE;
}

// Only top-level objects are asked, from the head of the list. The first one with editable text
// decides, even if its text is empty, and an existing title is kept.
void CZvDoc::SetDefaultSummaryTitle() {
    CDocSummaryInfo* s = m_contents.summary.get();
    if (!s || !s->GetTitle().IsEmpty())
        return;
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;) {
        auto* o = static_cast<CZvObj*>(m_contents.objects.GetNext(p));
        if (!o->Query(ZV_QUERY_EDITABLE_TEXT, 0, nullptr))
            continue;
        CString text;
        o->GetText(text);
        int end = text.GetLength();
        // Finds the earliest break of the three: for "Ab\r\nCd" the carriage return sets end to 2,
        // the line feed at 3 is not smaller, and the title becomes "Ab".
        for (const char stop : {'\r', '\n', '\f'}) {
            const int at = text.Find(stop);
            if (at >= 0 && at < end)
                end = at;
        }
        s->SetTitle(text.Left(end));
        return;
    }
}

BOOL CZvDoc::OnSaveDocument(LPCTSTR path) {
    // Older flat label files are only ever read: a label is never saved over one
    // (the one it was imported from included).
    {
        // The probe has its own block so that its file object is gone before SaveContents writes
        // to the same path.
        CFile target;
        bool older = false;
        try {
            // A target that cannot be opened, such as a new file name, counts as not older, and
            // the save goes on.
            older = path && target.Open(path, CFile::modeRead | CFile::shareDenyNone) &&
                    IsLegacyFile(target);
        } catch (CException&) {
            older = false;
        }
        if (older) {
            ReportFileError(IDP_FAILED_ACCESS_WRITE);
            return FALSE;
        }
    }
    if (!m_contents.summary)
        NewSummary();
    CDocSummaryInfo* s = m_contents.summary.get();
    // The summary is updated before the write because it is stored with the contents.
    s->StampSaved();
    s->BumpRevision();
    s->SetLastAuthor(s->GetAuthor());
    s->AddEditTime();
    // Restarted right after the elapsed time was added, so the next save does not count the same
    // span twice.
    s->BeginEditTimer();
    BOOL dropped = FALSE;
    // A merge link that no object uses any more is dropped before the write. FALSE leaves out the
    // area totals, since only the count of linked objects matters here.
    if (!m_contents.merge.IsEmpty()) {
        LabelStatistics stats;
        GetStatistics(stats, FALSE);
        if (stats.mergedCount == 0) {
            m_contents.merge.Reset();
            dropped = TRUE;
        }
    }
    SetDefaultSummaryTitle();
    UINT message = 0;
    const BOOL ok = SaveContents(path, &message);
    // A dropped link clears the history even when the write failed: its steps could bring back
    // objects linked to fields of the record that was just reset.
    if (ok || dropped)
        m_undo.Clear();
    if (!ok) {
        ReportFileError(message ? message : UINT(AFX_IDP_FAILED_TO_SAVE_DOC));
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CZvDoc::OnCloseDocument() {
    // Done before the base call, since in MFC closing can delete the document and its members must
    // not be touched afterwards.
    if (m_bSaveLabelSize)
        m_contents.layout.SaveSheetSize();
    CDocument::OnCloseDocument();
}

void CZvDoc::SetPathName(LPCTSTR path, BOOL addToMRU) {
    // An imported older file stays untitled, so the next save asks for a
    // new name and never overwrites the older file.
    if (!(m_dwImportFlags & IMPORTED_LEGACY))
        CDocument::SetPathName(path, addToMRU);
    // The flag holds for one call only. After an import the first call leaves the label untitled,
    // and the next one, from the save under a new name, takes the path.
    m_dwImportFlags = 0;
}

BOOL CZvDoc::SaveToTempFile(LPCTSTR templateName) {
    if (templateName) {
        if (!m_contents.summary)
            NewSummary();
        m_contents.summary->SetTemplate(templateName);
    }
    RemoveFile(m_strTempFile);
    // Emptied before a new file is made, so a failed creation leaves no stale name for the
    // destructor to remove.
    m_strTempFile.Empty();
    try {
        m_strTempFile = CreateUniqueTempFile("ZVA", "tmp");
    } catch (CFileException&) {
        return FALSE;
    }
    // This is a full save: it raises the revision, clears the modified flag and empties the undo
    // history.
    return OnSaveDocument(m_strTempFile);
}

// Works on a document made with new; the caller must not use it afterwards. The name is copied to
// a local because the member dies with the document, and emptied so that the destructor leaves the
// file to the last line.
void CZvDoc::DeleteAndRemoveTemp() {
    const CString temp = m_strTempFile;
    m_strTempFile.Empty();
    delete this;
    RemoveFile(temp);
}

// --- export

BOOL CZvDoc::RenderLabelImage(QImage& image, CRect& bounds) {
    RECT label;
    GetLabelRect(nullptr, &label, FALSE);
    RECT b;
    // The label rectangle is the clip, so the bounds cover only what meets the label. On this and
    // the next early return, image and bounds are left as they were.
    if (!GetObjectsBounds(b, &label))
        return FALSE;
    ILabelView* view = GetActiveLabelView();
    if (!view)
        return FALSE;
    SIZE res;
    m_contents.layout.GetResolution(res);
    bounds = b;
    return view->RenderToBitmap(&m_contents.objects, bounds, res, m_contents.layout.m_bMonochrome,
                                image);
}

BOOL CZvDoc::ExportPictureLabel(LPCTSTR path) {
    // The live label is written as it stands, with its objects replaced by
    // one picture: no revision bump, no merge-link drop, no history change,
    // and the document's own path and modified state stay.
    CObList picture;
    QImage image;
    CRect bounds;
    // Without a factory, or when nothing could be rendered, picture stays empty and the label is
    // written below with its ordinary objects.
    if (zv::Service<LabelPictureFactorySlot>() && RenderLabelImage(image, bounds)) {
        if (CZvObj* object = zv::Service<LabelPictureFactorySlot>()(image, bounds)) {
            object->m_pDocument = this;
            picture.AddTail(object);
        }
    }
    m_dwImportFlags |= EXPORTING_PICTURE;
    // Points into this function's local list, so it must be set back to null before returning.
    m_contents.writeObjects = picture.IsEmpty() ? nullptr : &picture;
    UINT message = 0;
    BOOL ok;
    if (picture.IsEmpty()) {
        ok = SaveContents(path, &message);
    } else {
        // The embedded objects are not part of the picture.
        std::vector<CZvItem*> items;
        // Swapped out so that the written file lists no embedded objects, then swapped back
        // whether or not the write succeeded.
        items.swap(m_contents.items);
        ok = SaveLabelFile(path, m_contents, &message);
        items.swap(m_contents.items);
    }
    m_contents.writeObjects = nullptr;
    m_dwImportFlags &= ~DWORD(EXPORTING_PICTURE);
    // The list holds bare pointers; the picture object belongs to this function and is released
    // through its own Remove.
    while (!picture.IsEmpty())
        static_cast<CZvObj*>(picture.RemoveHead())->Remove();
    if (!ok)
        ReportFileError(message ? message : UINT(AFX_IDP_FAILED_TO_SAVE_DOC));
    return ok;
}

BOOL CZvDoc::ExportBitmapFile(LPCTSTR path) {
    QImage image;
    CRect bounds;
    if (!RenderLabelImage(image, bounds) || image.isNull())
        return FALSE;
    // Written beside the target and renamed over it, so a failed write keeps
    // what was there.
    try {
        CSafeSaveFile save(path);
        // The format is named because QImage would otherwise guess it from the temporary file's
        // suffix. Commit runs only after a complete write.
        return image.save(QString::fromStdString(save.NativeTempPath()), "BMP") && save.Commit();
    } catch (CFileException&) {
        return FALSE;
    }
}

void CZvDoc::OnFileExport() {
    CString name = GetTitle();
    const int dot = name.ReverseFind('.');
    // Only the last extension goes: "a.b.lbi" suggests "a.b". A dot in first place is kept, so the
    // suggestion does not become empty.
    if (dot > 0)
        name = name.Left(dot);
    CString filter;
    filter.LoadString(IDS_EXPORT_FILTER);
    CFileDialog dlg(FALSE, "lbi", name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    dlg.m_strTitle.LoadString(IDS_EXPORT_TITLE);
    dlg.m_strInitialDir = PathFolderPart(GetPathName());
    if (dlg.DoModal() != IDOK)
        return;
    if (dlg.GetFileExt().CompareNoCase("lbi") == 0)
        ExportPictureLabel(dlg.GetPathName());
    else
        ExportBitmapFile(dlg.GetPathName()); // nothing is reported when rendering fails
}

// --- database

BOOL CZvDoc::GetMergeDatabaseName(CString& path) const {
    if (m_contents.merge.IsEmpty())
        return FALSE;
    // path goes in as the label's path and comes out as the database's file name in the label's
    // folder: a label in labels/ with a stored data/stock.mdb gives labels/stock.mdb.
    path = PathFolderPart(path) + PathNamePart(m_contents.merge.GetDatabasePath());
    return TRUE;
}

// path supplies the starting folder and name, and changes only when the user confirms.
BOOL CZvDoc::BrowseDatabase(CString& path) {
    CString filter;
    filter.LoadString(IDS_DATABASE_FILTER);
    CFileDialog dlg(TRUE, "mdb", PathNamePart(path),
                    OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    filter);
    dlg.m_strInitialDir = PathFolderPart(path);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    path = dlg.GetPathName();
    return TRUE;
}

BOOL CZvDoc::RelinkDatabase(LPCTSTR databasePath, LPCTSTR documentPath) {
    CDBMerge& merge = m_contents.merge;
    if (!GetDocTemplate() || merge.IsEmpty())
        return FALSE;
    return FindAndConnectDatabase(databasePath, documentPath, TRUE);
}

BOOL CZvDoc::FindAndConnectDatabase(LPCTSTR databasePath, LPCTSTR documentPath, BOOL showDatabase) {
    CDBMerge& merge = m_contents.merge;
    if (merge.IsEmpty())
        return FALSE;
    CString candidate = databasePath ? CString(databasePath) : merge.GetDatabasePath();
    if (!IsExistingFile(candidate)) {
        // Without a document path this is empty and only the bare database name is tried.
        CString beside = documentPath ? documentPath : "";
        if (GetMergeDatabaseName(beside) && IsExistingFile(beside)) {
            candidate = beside;
        } else {
            CString prompt;
            AfxFormatString1(prompt, IDP_DATABASE_NOT_FOUND, PathNamePart(candidate));
            // The file dialog opens only after a Yes. Answering No and cancelling the dialog end
            // the same way: link checking is turned off and the label stays unconnected.
            if (AfxMessageBox(prompt, MB_YESNO | MB_ICONQUESTION, IDP_DATABASE_NOT_FOUND) !=
                    IDYES ||
                !BrowseDatabase(candidate)) {
                merge.SetLinkCheck(FALSE);
                return FALSE;
            }
            // The user's choice differs from what the label file stores, so the label counts as
            // modified; a database found beside the label does not mark it.
            SetModifiedFlag(TRUE);
        }
    }
    ILabelDatabaseService* db = zv::Service<LabelDatabaseServiceSlot>();
    // Having no service is treated like a failed connection.
    if (db && (showDatabase ? db->ConnectShowingDatabase(merge, candidate)
                            : db->Connect(merge, candidate)))
        return TRUE;
    merge.SetLinkCheck(FALSE);
    return FALSE;
}

BOOL CZvDoc::OnDatabaseChanged(void* database, const void* notice) {
    if (!zv::Service<LabelDatabaseServiceSlot>() ||
        !zv::Service<LabelDatabaseServiceSlot>()->OnDatabaseChanged(m_contents.merge, database,
                                                                    notice))
        return FALSE;
    // The views are told twice, while the objects still show the old data and again after they
    // took the new, so an object whose extent changes can be redrawn in both places.
    UpdateAllViews(nullptr, ZV_HINT_MERGED);
    UpdateMergeFields(GetFieldNameOption());
    UpdateAllViews(nullptr, ZV_HINT_MERGED);
    return TRUE;
}

// --- views

std::vector<ILabelView*> CZvDoc::LabelViews() const {
    std::vector<ILabelView*> out;
    for (CView* v : GetViews())
        if (auto* lv = dynamic_cast<ILabelView*>(v))
            out.push_back(lv);
    return out;
}

ILabelView* CZvDoc::GetActiveLabelView() const {
    for (ILabelView* v : LabelViews())
        if (v->IsLabelViewActive())
            return v;
    return nullptr;
}

ILabelView* CZvDoc::GetFirstLabelView() const {
    std::vector<ILabelView*> views = LabelViews();
    return views.empty() ? nullptr : views.front();
}

void CZvDoc::BroadcastSelect(CZvObj* object, BOOL add) {
    for (ILabelView* v : LabelViews())
        v->SelectObj(object, add);
}

// Every view gets the object before the active one resumes, so the active view already knows what
// to edit. Null clears the edit object and passes FALSE to ResumeEdit.
void CZvDoc::BroadcastEditMode(CZvObj* text) {
    for (ILabelView* v : LabelViews())
        v->SetEditObject(text);
    if (ILabelView* active = GetActiveLabelView())
        active->ResumeEdit(text != nullptr);
}

void CZvDoc::RefreshAfterUndo() {
    for (ILabelView* v : LabelViews())
        v->SortSelection();
    UpdateMergeFields(GetFieldNameOption());
    UpdateAllViews(nullptr, ZV_HINT_MERGED);
}

// --- IObjDocument and IUndoHost

void CZvDoc::UpdateObjectViews(CZvObj* object) {
    UpdateAllViews(nullptr, ZV_HINT_OBJECT, object);
}

// The kind is narrowed to a BYTE, so it must be one of the UNDO_ values.
BOOL CZvDoc::RecordUndo(CObList* list, CZvObj* object, int kind) {
    return m_undo.Record(list, object, BYTE(kind));
}

// The object interface passes the stop action untyped; it must really be a CUndoAction or null.
void CZvDoc::ReplaceUndoObject(CZvObj* oldObject, CZvObj* newObject, const void* stopAction) {
    m_undo.ReplaceObject(oldObject, newObject, static_cast<const CUndoAction*>(stopAction));
}

// The nullptr for anything but a label object makes the history refuse to record the step.
CObject* CZvDoc::CloneObject(CObject* object) {
    auto* o = dynamic_cast<CZvObj*>(object);
    return o ? o->Clone() : nullptr;
}

void CZvDoc::DestroyObject(CObject* object) {
    if (auto* o = dynamic_cast<CZvObj*>(object))
        o->Remove();
    else
        delete object;
}

CRect CZvDoc::GetObjectRect(CObject* object) {
    auto* o = dynamic_cast<CZvObj*>(object);
    return o ? o->m_position : CRect();
}

void CZvDoc::MoveObjectTo(CObject* object, const CRect& rect) {
    if (auto* o = dynamic_cast<CZvObj*>(object))
        o->MoveTo(rect);
}

void CZvDoc::InvalidateObject(CObject* object) {
    UpdateAllViews(nullptr, ZV_HINT_OBJECT, object);
}

BOOL CZvDoc::IsGroup(CObject* object) {
    // Classes derived from CGrpObj count as groups too; null does not.
    return object && object->IsKindOf(RUNTIME_CLASS(CGrpObj));
}

void CZvDoc::SwapGroupContents(CObject* group, CObject* copy, const CUndoAction* stop) {
    auto* g = dynamic_cast<CGrpObj*>(group);
    auto* c = dynamic_cast<CGrpObj*>(copy);
    if (g && c)
        g->SwapContents(c, stop);
}

void CZvDoc::SelectObject(CObject* object) {
    // TRUE adds to the selection, so the objects of a step with several actions end up selected
    // together.
    BroadcastSelect(dynamic_cast<CZvObj*>(object), TRUE);
}

void CZvDoc::EditText(CObject* object) {
    BroadcastEditMode(dynamic_cast<CZvObj*>(object));
}

// --- embedded objects

std::vector<CZvItem*> CZvDoc::LiveItems() const {
    return LiveItemsOf(m_contents.objects);
}

BOOL CZvDoc::SaveContents(LPCTSTR path, UINT* message) {
    // Items held only by undo steps (copies, deleted objects) are not part
    // of the label; the file lists the items its objects show.
    std::vector<CZvItem*> live = LiveItems();
    std::vector<CZvItem*> written;
    // Goes through the document's list and not through live, so the file keeps the document's item
    // order: items 1, 2, 3 with 3 and 1 shown are written as 1, 3.
    for (CZvItem* item : m_contents.items)
        if (std::find(live.begin(), live.end(), item) != live.end())
            written.push_back(item);
    written.swap(m_contents.items);
    const BOOL ok = SaveLabelFile(path, m_contents, message);
    // Restores the full list after success and failure alike; the items left out of the file still
    // belong to the document.
    written.swap(m_contents.items);
    return ok;
}

CZvItem* CZvDoc::CloneItem(const CZvItem* item, CObject* owner) {
    if (!item)
        return nullptr;
    // Takes one more than the highest number in use: items 2 and 5 raise it to 3 and then 6, and
    // an empty list gives 1. Gaps are not filled, so the copy's number cannot clash with a listed
    // item.
    DWORD number = 1;
    for (CZvItem* i : m_contents.items)
        number = std::max(number, i->m_dwItemNumber + 1);
    auto* copy = new CZvItem(number, owner);
    copy->m_dwDrawAspect = item->m_dwDrawAspect;
    copy->m_dwItemType = item->m_dwItemType;
    IStorage* store = m_contents.itemStore.Get();
    const std::u16string from = StgNameFromCp932(item->GetStorageName());
    ComPtr<IStorage> probe;
    // Opened only to learn whether the item has stored data. Without a store or a sub-storage the
    // copy is still made, with its attributes alone.
    if (store &&
        SUCCEEDED(store->OpenStorage(from, STGM_READ | STGM_SHARE_EXCLUSIVE, probe.Out()))) {
        // The probe holds the sub-storage exclusively and must let go before it can be copied.
        probe.Reset();
        if (FAILED(store->MoveElementTo(from, store, StgNameFromCp932(copy->GetStorageName()),
                                        STGMOVE_COPY))) {
            // The copy is not in the item list yet, so deleting it is all the cleanup needed.
            delete copy;
            return nullptr;
        }
    }
    m_contents.items.push_back(copy);
    return copy;
}

void CZvDoc::DeleteItem(CZvItem* item) {
    auto it = std::find(m_contents.items.begin(), m_contents.items.end(), item);
    // An item the document does not list is left alone and not deleted.
    if (it == m_contents.items.end())
        return;
    m_contents.items.erase(it);
    if (IStorage* store = m_contents.itemStore.Get())
        store->DestroyElement(StgNameFromCp932(item->GetStorageName()));
    // Comes last, because the storage name above is read from the item.
    delete item;
}
