// CZvDoc: the label document. One label, stored as a compound file: the
// object list (head drawn first, tail on top), the page layout, the
// background, the merge link to a database, the embedded objects, the
// summary information and the undo history. Views own no label data; they
// reach the label through the operations here.
#pragma once

#include "document/label/label_file.h"
#include "document/label/label_view.h"
#include "document/label/undo_history.h"
#include "document/objects/bkgrobj.h"
#include "document/objects/dbmerge.h"
#include "document/objects/obj_seams.h"
#include "platform/framework/document.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <cstdint>
#include <vector>

class CDC;
class CRgn;
class CZvDocTemplate;
class QImage;

// Update hints of the label views.
enum : LPARAM {
    ZV_HINT_ALL = 0,
    ZV_HINT_OBJECT = 1,
    ZV_HINT_MERGED = 5,
};

// Commands of the document (besides the standard Undo and Redo).
enum : UINT {
    // The merge link's record: first, last, next, previous.
};

// The label statistics record (32 bytes).
#pragma pack(push, 4)
struct LabelStatistics {
    DWORD mergedCount = 0;    // objects linked to a database field (query 15)
    DWORD numberingCount = 0; // objects with numbering (query 12)
    std::int64_t labelArea = 0;
    std::int64_t plainArea = 0;
    std::int64_t colorArea = 0; // objects answering query 18 with 1 (colour pictures)
};
#pragma pack(pop)
static_assert(sizeof(LabelStatistics) == 32);

// The merge link as label objects see it, over the document's CDBMerge.
class CDocMergeLink : public IObjMergeLink {
public:
    explicit CDocMergeLink(CDBMerge* merge) : m_pMerge(merge) {}
    void SetMerge(CDBMerge* merge) { m_pMerge = merge; }
    CDBMerge* GetMerge() const { return m_pMerge; }
    int GetFieldIndex(const CDBMergeField* field) const override;
    CDBMergeField* GetFieldAt(int index) const override;
    void GetFieldText(CString& out, const CDBMergeField* field) const override;
    void GetFieldName(CString& out, const CDBMergeField* field) const override;
    bool GetFieldBytes(std::vector<BYTE>& out, const CDBMergeField* field) const override;

private:
    CDBMerge* m_pMerge;
};

class CZvDoc : public CDocument, public IObjDocument, public IUndoHost {
    DECLARE_DYNCREATE(CZvDoc)
public:
    // Import flags.
    enum : DWORD { IMPORTED_LEGACY = 1, EXPORTING_PICTURE = 2 };

    CZvDoc();
    ~CZvDoc() override;
    CZvDoc(const CZvDoc&) = delete;
    CZvDoc& operator=(const CZvDoc&) = delete;

    // The classes a label file's body is read with.
    static LabelClasses GetLabelClasses();

    // --- life cycle (framework)
    BOOL OnNewDocument() override;
    // Reads into fresh contents and takes them over only when the whole file
    // was read: a refused file leaves this document as it was, and nothing
    // else (database relinking, re-layout) runs after a failure.
    BOOL OnOpenDocument(LPCTSTR path) override;
    // Older flat label files (legacy_label.h) are imported, never written:
    // 1 imported, 0 not an older file (the compound-file reader takes it),
    // -1 failed; *message is the message to show (0: already shown).
    int ImportLegacyFile(LPCTSTR path, UINT* message = nullptr);
    static BOOL IsLegacyFile(CFile& file);
    BOOL OnSaveDocument(LPCTSTR path) override;
    void OnCloseDocument() override;
    void SetPathName(LPCTSTR path, BOOL addToMRU = TRUE) override;
    BOOL IsModified() override { return CDocument::IsModified(); }
    void SetModifiedFlag(BOOL modified = TRUE) override { CDocument::SetModifiedFlag(modified); }

    // Saves into a new temporary file with an unpredictable name (replacing
    // the previous one), for the auto-format wizard's working copy.
    BOOL SaveToTempFile(LPCTSTR templateName);
    const CString& GetTempFileName() const { return m_strTempFile; }
    // Deletes the document, then its temporary file.
    void DeleteAndRemoveTemp();

    // --- export
    // The export command: asks for a file; ".lbi" writes a one-picture label,
    // anything else a bitmap file.
    void OnFileExport();
    // Writes a one-picture label to path without touching the live label
    // (its undo history, revision, merge link, path and modified state).
    BOOL ExportPictureLabel(LPCTSTR path);
    // Writes the label's picture as a bitmap file; FALSE when nothing could
    // be rendered (nothing is written then).
    BOOL ExportBitmapFile(LPCTSTR path);
    // Renders the whole label (through the active label view) into image and
    // the bounds it covers; FALSE when no object meets the label or there is
    // no active label view.
    BOOL RenderLabelImage(QImage& image, CRect& bounds);

    // --- database
    BOOL RelinkDatabase(LPCTSTR databasePath, LPCTSTR documentPath);
    BOOL GetMergeDatabaseName(CString& path) const;
    BOOL BrowseDatabase(CString& path);
    BOOL OnDatabaseChanged(void* database, const void* notice);

    // --- drawing
    // The draw flags of DrawObjects for this DC (ownList: the document's own
    // list is drawn).
    UINT ComposeDrawFlags(CDC* dc, BOOL ownList);
    void DrawObjects(CDC* dc, const CObList* list, const RECT& clip);
    void DrawLabelPaper(CDC* dc, const RECT* clip, UINT paperFlags, BOOL fitLength);
    void DrawPaper(CDC* dc, const RECT* clip);
    void SetTapeColors(CDC* dc);

    // --- object list (drawing order: head bottom, tail top)
    CObList& GetObjects() { return m_contents.objects; }
    void AddObject(CZvObj* object, BOOL newStep, CZvObj* before);
    void RemoveObject(CZvObj* object, BOOL del);
    void RemoveObjects(const CObList& list);
    void InsertObjectsBefore(const CObList& list, POSITION pos);
    void InsertObjectsAfter(const CObList& list, POSITION pos);
    void OffsetObjects(int dx, int dy);

    // --- hit testing
    CZvObj* ObjectAt(POINT point, const CRuntimeClass* cls = nullptr);
    CZvObj* ObjectAtInList(POINT point, const CObList* list);
    CZvObj* NextObjectAt(POINT point, const CObList* skip, BOOL topDown, int queryCode);

    // --- label geometry
    BOOL GetLabelRect(RECT* paper, RECT* label, BOOL fitLength);
    BOOL GetObjectsBounds(RECT& out, const RECT* clip);
    BOOL ChangeLayout(DWORD mask);
    SIZE GetPrinterScreenRatio() const;
    void FitObjectsToLayout(const CLayoutSheet& layout);

    // --- undo recording
    BOOL RecordUndo(CZvObj* object, BYTE kind, UINT stringId);
    BOOL RecordUndoGroup(CZvObj* object, BYTE kind, UINT* stringId);
    CUndoHistory& GetUndoHistory() { return m_undo; }

    // --- views
    void BroadcastSelect(CZvObj* object, BOOL add);
    void BroadcastEditMode(CZvObj* text);
    void RefreshAfterUndo();
    ILabelView* GetActiveLabelView() const;
    ILabelView* GetFirstLabelView() const;

    // --- passes
    void GetStatistics(LabelStatistics& out, BOOL areas);
    void UpdateMergeFields(BOOL fieldNames);
    void StepNumbering(int steps);
    void RemoveMergeObjects();

    // --- database fields
    // Inserts objects for the fields of a data source (view null: the first
    // label view; without one nothing happens): a source of another database
    // or table is taken only when the user agrees to replace the link (its
    // merged objects are removed); the view chooses the kind of object.
    // TRUE when objects were made.
    BOOL InsertMergeField(const CDBMergeList& source, ILabelView* view);
    // One object per field of the source (a clone of sample, else a text
    // object for text, number, date and memo fields and an image for long
    // binary ones), linked, placed from the view's insertion rectangle 30
    // right and 90 down each, added in one undo step and selected. Answers
    // the number of objects made.
    int CreateMergeObjects(const CDBMergeList& source, const CZvObj* sample, ILabelView* view);
    // After an import of the older format: every linked object takes the
    // field named by its text, or loses its link when the label has no data
    // source.
    void RelinkFieldsByName();
    // Steps of RelinkDatabase after its document test: finds the database
    // (stored path, then beside the label, then the user) and connects;
    // showDatabase: in a database window as well (the editor's own open,
    // not printing from the command line).
    BOOL FindAndConnectDatabase(LPCTSTR databasePath, LPCTSTR documentPath,
                                BOOL showDatabase = FALSE);

    // --- members
    CLayoutSheet& GetLayout() { return m_contents.layout; }
    CDBMerge& GetMerge() { return m_contents.merge; }
    CBkgrObj* GetBackground() { return static_cast<CBkgrObj*>(m_contents.background.get()); }
    CDocSummaryInfo* GetSummaryInfo() { return m_contents.summary.get(); }
    LabelContents& GetContents() { return m_contents; }
    DWORD GetImportFlags() const { return m_dwImportFlags; }
    void SetImportFlags(DWORD flags) { m_dwImportFlags = flags; }
    int SetMode(int mode);
    int GetMode() const { return m_nMode; }
    BYTE m_bSaveLabelSize = 0;

    // The label options of the document's template (defaults without one).
    BOOL GetObjectFrameOption() const;
    BOOL GetObjectIconOption() const;
    BOOL GetFieldNameOption() const;
    CZvDocTemplate* GetZvTemplate() const;

    // --- IObjDocument
    IObjMergeLink* GetObjMergeLink() override { return &m_mergeLink; }
    void UpdateObjectViews(CZvObj* object) override;
    BOOL RecordUndo(CObList* list, CZvObj* object, int kind) override;
    void ReplaceUndoObject(CZvObj* oldObject, CZvObj* newObject, const void* stopAction) override;

    // --- IUndoHost
    CObject* CloneObject(CObject* object) override;
    void DestroyObject(CObject* object) override;
    CRect GetObjectRect(CObject* object) override;
    void MoveObjectTo(CObject* object, const CRect& rect) override;
    void InvalidateObject(CObject* object) override;
    BOOL IsGroup(CObject* object) override;
    void SwapGroupContents(CObject* group, CObject* copy, const CUndoAction* stop) override;
    void SelectObject(CObject* object) override;
    void EditText(CObject* object) override;

    // --- embedded objects (items): the document owns them and their data
    // Copies the item's data under a new item number for owner; nullptr
    // when the data cannot be copied.
    CZvItem* CloneItem(const CZvItem* item, CObject* owner);
    // Deletes the item and its sub-storage.
    void DeleteItem(CZvItem* item);

    // An empty summary title takes the first editable text of the label.
    void SetDefaultSummaryTitle();

    // Reports a failed open or save with its message (the message id's text).
    static void ReportFileError(UINT messageId);

    // --- commands (zvdoc_commands.cpp)
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnCycleUnit();
    void OnToggleMono();
    void OnUpdateToggleMono(CCmdUI* ui);
    void OnBackgroundProperties();
    // The record commands move the merge link and redraw the merged objects;
    // they are enabled only while objects are linked to fields and the link
    // can move that way.
    void OnRecordMove(UINT id);
    void OnUpdateRecordMove(CCmdUI* ui);
    // The merge link's record position: the 0-based current record and the
    // record count; FALSE (both 0) without a connected link with records.
    BOOL GetRecordPosition(long& current, long& count);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void NewSummary();
    std::vector<ILabelView*> LabelViews() const;
    // The items shown by objects of the list (groups included), in list order.
    std::vector<CZvItem*> LiveItems() const;
    BOOL SaveContents(LPCTSTR path, UINT* message);
    // Steps of ImportLegacyFile (zvdoc_legacy.cpp).
    int ImportLegacyBody(CFile& file, UINT* message);
    // Reads object records from start up to start + length into list; false
    // for a damaged list (a length or count beyond the bytes present).
    bool ImportLegacyRecords(CFile& file, DWORD start, DWORD length, CObList& list, UINT version,
                             const LegacyLayoutRecord& context, int depth);

    LabelContents m_contents;
    CDocMergeLink m_mergeLink;
    CUndoHistory m_undo;
    CString m_strTempFile;
    DWORD m_dwImportFlags = 0;
    int m_nMode = 0;
};

// The document's resolver for objects read from an archive.
IObjDocument* ResolveZvDoc(CDocument* document);

// Renders objects into an image of the bounds (label units) at a resolution
// in dots per inch, white paper, one bit per pixel when mono. The label view's
// bitmap renderer; FALSE for empty bounds or an image too large to make.
BOOL RenderLabelObjects(CZvDoc& doc, const CObList* objects, const CRect& bounds, SIZE resolution,
                        BOOL mono, QImage& out);
