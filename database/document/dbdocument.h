// CDBDocument: the document of a database window. One .zvdb database file
// opened through the data-access layer, the table that is open in it (its
// source) with its recordset and record index, a private scratch database
// for work tables, write protection, and the change notices that linked
// labels follow. Every change goes straight into the database, so "saving"
// means committing pending row edits; Save As copies the file.
//
// The window that shows the document (a later part of the system) reaches it
// through the record-edit, navigation and structure calls below; the
// document itself needs no window and is driven headless by the tests.
#pragma once

#include "database/document/dbclipblock.h"
#include "database/document/dbcomposite.h"
#include "database/document/dbdocdefs.h"
#include "database/document/dbjoint.h"
#include "database/document/dbnoticesink.h"
#include "database/document/dbpassword.h"
#include "database/document/dbrecordindex.h"
#include "database/document/dbremovedfields.h"
#include "database/document/dbrowstore.h"
#include "database/document/dbundo.h"
#include "database/engine/dbdata.h"
#include "platform/dao/dao.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/document.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDBDocument;
class CDBObjectDesc;
class CDBFindReplace;

class CDBDocument : public CDocument, public CDBDataHost {
    DECLARE_DYNCREATE(CDBDocument)
public:
    CDBDocument();
    ~CDBDocument() override;

    // The document's id in notices and payloads; FromId answers null for an
    // id that names no live database document.
    DWORD GetDocumentId() const { return m_nId; }
    static CDBDocument* FromId(DWORD id);
    // The live document that has the database file open (any spelling of
    // its path), or null.
    static CDBDocument* FindByPath(const CString& path);
    // The password the document's database accepted (empty when it has
    // none): labels on the same file open their own connections with it.
    const CDBPassword& GetPassword() const { return m_password; }
    // The same file, whatever the spelling of the path.
    static BOOL IsSameFile(const CString& a, const CString& b);

    // ---- life cycle ----
    // Creates a new, empty database at the path name set beforehand
    // (SetPathName). A file already there is replaced only once the new
    // database is complete.
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR pathName) override;
    // Save As: copies the database to newPath and goes on with the copy.
    // Refuses the open file itself; a failed copy keeps the open database.
    BOOL OnSaveDocument(LPCTSTR newPath) override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;
    BOOL SaveModified() override;
    void OnCloseDocument() override;
    void Serialize(CArchive&) override {}
    // Save: every change is in the database already; what is still typed
    // or pending in the record list is stored. (The class library's Save
    // would try to copy the database over itself.)
    void OnDbFileSave();
    // Compacts the database: a copy without free space is made in a private
    // folder beside the file and renamed over it; on any failure the
    // original file is open again, unchanged.
    // Refused (FALSE, nothing changed) while labels read the database.
    BOOL CompactDatabase();
    // The number of label documents whose merge link reads this database
    // (the main window's count); the window then stays, and neither Save As
    // nor compaction takes the file from under them.
    int CountLinkedLabels() const;
    // Close and Save As (the class library's commands): refused while labels
    // read the database or the table tree waits to open another source.
    void OnFileCloseDatabase();
    void OnFileSaveAsDatabase();
    void OnUpdateFileCloseOrSaveAs(CCmdUI* cmdUI);

    const CString& GetDatabasePath() const { return m_strPath; }
    const CString& GetScratchPath() const { return m_strScratchPath; }
    BOOL IsNewDatabase() const { return m_bNewDatabase; }
    // The file's creation and last-write times as display texts.
    const CString& GetFileCreatedText() const { return m_strCreatedTime; }
    const CString& GetFileWrittenText() const { return m_strModifiedTime; }
    BOOL IsClosing() const { return m_bClosing; }

    // ---- write protection and display ----
    BOOL SetWriteProtect(BOOL state);
    void ApplyBooleanWords(int displayType);
    void ReloadOptions();
    CString VariantToText(const COleVariant& value) const;
    const CString& GetTrueWord() const { return m_strTrue; }

    // ---- the source ----
    // Opens a table as the source, with all its records in the record index.
    BOOL OpenTable(LPCTSTR name);
    // Opens a query as the source: its records, read as its text selects them.
    BOOL OpenQuery(LPCTSTR name);
    BOOL CloseSource(CDaoDatabase* newDatabase = nullptr);
    // Stores what is pending in the open source and closes it, as the window
    // does when the user leaves it; FALSE (source still open) when the
    // pending record could not be stored. Fields removed from the table are
    // dropped first, unless keepRemovedFields (a structure change of the
    // record list itself, which opens the table again at once).
    BOOL CommitSource(BOOL keepRemovedFields = FALSE);
    CString GetSourceName() const;
    BOOL AreRowsLoaded() const { return m_bRowsLoaded; }
    CDBRecordIndex& GetRecordIndex() { return m_index; }
    CDBData& GetData() { return *m_pData; }

    // ---- records (the record view's calls) ----
    // The current row after the move, or -1 (nothing moved). The row's
    // record becomes the recordset's current record.
    long Navigate(UINT code, long row = -1);
    // A linked label's move: the record list moves as for the user's own
    // move when the window has one (it redraws, and every label on the
    // source is told), else Navigate.
    long MoveShownRecord(UINT code, long row = -1);
    int GetCurrentRecord() const;
    int GetRecordCount() const;
    int GetFieldCount() const;
    CString GetFieldName(int field) const;
    // The display text of a field of a row.
    CString GetCellText(long row, int field);
    // Stores the text typed into a field of the current row. FALSE (reported,
    // record unchanged) when the text does not convert or the record is refused.
    // notify FALSE: the caller announces a batch of edits once.
    BOOL SetCellText(int field, const CString& text, BOOL notify = TRUE);
    // Appends a record from field texts (missing: Null); it becomes current.
    BOOL AppendRecord(const std::vector<CString>& texts);
    // Deletes the marked records, else the current one, in one transaction.
    // Records that other records depend on stay (message 17660 names the
    // first of them); FALSE when none could be deleted.
    BOOL DeleteRecords();
    // The rows whose records a trial delete accepts, in order; when any is
    // refused, message 17660 names the first refused row.
    std::vector<long> DeletableRows(const std::vector<long>& rows);
    // Row marking on a click in the record list.
    void SelectListRow(long row, UINT keyFlags);
    void SetPendingRecord(int row) { m_nPendingRecord = row; }
    int GetPendingRecord() const { return m_nPendingRecord; }

    // ---- undo: the one last undoable edit ----
    BOOL CanUndo() const { return m_pUndo != nullptr; }
    // Takes back the last undoable edit and forgets it. FALSE when it could
    // not be taken back: the user has been told, the table is as it was and
    // the edit can still be undone.
    BOOL Undo();
    // A new edit's action replaces (and deletes) the previous one.
    // A record edit's step keeps the record list's column selection with it.
    void SetUndoAction(std::unique_ptr<CDBUndoAction> action);
    // Hands the step over (the document has none afterwards).
    std::unique_ptr<CDBUndoAction> TakeUndoAction() { return std::move(m_pUndo); }
    // The undo step when it is one of the record edits' actions, else null.
    CDBUndoAction* GetUndoAction() const { return m_pUndo.get(); }
    void DiscardUndo() { m_pUndo.reset(); }
    // The Undo command, which the database frame routes here once a label
    // edit in the table tree has had its turn: the cell editor's typing,
    // else the undo step.
    void OnEditUndo();
    // Whether there is anything for OnEditUndo to take back.
    BOOL CanEditUndo() const {
        return m_pUndo != nullptr || (m_pRowStore && m_pRowStore->HasTyping());
    }

    // The records the last copy or cut of records kept for the clipboard.
    DBClipRecords& GetClipRecords() { return m_clipRecords; }
    const DBClipRecords& GetClipRecords() const { return m_clipRecords; }

    // The record edit controller whose rows are stored before anything that
    // leaves them (null: none).
    void SetRowStore(IDBRowStore* store) { m_pRowStore = store; }
    IDBRowStore* GetRowStore() const { return m_pRowStore; }

    // ---- fields removed from the open table until it is committed ----
    // A cut or clear of fields takes them out of the record list only: they
    // stay in the table, out of sight, until the table is committed (another
    // table opened, the window closed, saved or compacted, a table tree or
    // design change), when they are dropped in one transaction. Until then
    // the removal can be undone and a cut pasted from the fields' own values.
    using RemovedField = DBRemovedField;
    // Takes the fields (stored names of the open table) out of the record
    // list. FALSE (reported, nothing changed) when the table cannot be read
    // without them.
    BOOL RemoveFields(const std::vector<CString>& names, BOOL cut);
    // Brings removed fields back into the record list at their places in
    // the table.
    BOOL RestoreFields(const std::vector<CString>& names);
    const std::vector<RemovedField>& GetRemovedFields() const { return m_removed.GetFields(); }
    const RemovedField* FindRemovedField(const GUID& guid) const;
    // A paste took the values of the removed field: it goes unasked.
    void MarkRemovedFieldPasted(const CString& name);
    // Drops the removed fields from the table in one transaction (asking
    // first when a cut one was never pasted). FALSE when the user said No
    // or the database refused: the fields are still there and still removed.
    BOOL DropRemovedFields();
    // The same, with the table open again afterwards.
    BOOL DropRemovedFieldsKeepingSource();

    // ---- tables ----
    // Creates a table with the fields; the name must be valid and free.
    BOOL CreateTable(LPCTSTR name, const std::vector<CDaoFieldInfo>& fields);
    BOOL RenameTable(LPCTSTR oldName, LPCTSTR newName);
    BOOL DeleteTable(LPCTSTR name);
    // Tables the user sees (hidden and system tables left out).
    std::vector<CString> GetTableNames() const;
    // The tables, then the queries, a data source can be chosen from: hidden
    // and system objects and the cut and cleared objects left out.
    std::vector<CString> GetUserObjectNames() const;
    BOOL FindTableOrQuery(LPCTSTR name, int* kind = nullptr) const;

    // ---- structure: names, field identities and composite fields ----
    // A name no table or query has: the base when free, else its trailing
    // number counted up keeping its width ("a007", "a008"); "" when no free
    // name fits in 64 bytes. simple: the base followed by 1, untested.
    CString MakeUniqueName(const CString& base, BOOL simple = FALSE) const;
    // The word for new fields followed by the first free number (by the open
    // table's fields), never longer than 64 bytes.
    CString MakeUniqueFieldName(BOOL simple = FALSE) const;
    // The open table's fields with their identities, and its composite fields.
    CDBFieldModel* GetFieldModel() const { return m_pModel.get(); }
    CDBCompositeFields* GetCompositeFields() const { return m_pComposite.get(); }
    // The composite fields of any table or query of the database: the
    // document's own for the open table (or a null name); otherwise a new
    // manager with its own model, which the caller releases and deletes (a
    // query's has its fields and no composite fields). Null when the table
    // or query cannot be read.
    CDBCompositeFields* GetCompositeFields(const CString& tableName);
    CDBJointManager* GetJointManager();
    // Reads a table's settings table into the model's identities and the
    // composite fields; a table without one keeps new identities.
    BOOL LoadViewSettings(const CString& tableName, CDBCompositeFields& composite,
                          CDBFieldModel& model);
    // Writes them when they changed (or a label linked a field), inside one
    // transaction; a failure leaves the old settings table as it was.
    BOOL SaveViewSettings(const CString& tableName, CDBCompositeFields& composite,
                          const CDBFieldModel& model);
    // After a table's design changed, inside the caller's transaction: the
    // settings of table are written for the fields of rebuilt (the new copy,
    // or the table itself when it was altered in place); before holds the
    // fields as they were. origins[i] is the old name of the new field i (""
    // for a new field); each field keeps its identity, so merge links follow
    // renames and new types, and the composite templates name the fields as
    // they are now (references to dropped fields go). FALSE (reported) when
    // the settings cannot be written: the caller rolls the whole change back.
    BOOL CarryViewSettings(const CString& table, const CDBFieldModel& before,
                           const CString& rebuilt, const std::vector<CString>& origins);
    // ---- tables and queries cut, cleared and copied in the table tree ----
    // The descriptors of the pending cut, the pending cleared and the last
    // copied object; setting one replaces the previous descriptor.
    CDBObjectDesc* GetPendingCut() const { return m_pCut.get(); }
    CDBObjectDesc* GetPendingClear() const { return m_pClear.get(); }
    void SetPendingCut(std::unique_ptr<CDBObjectDesc> desc);
    void SetPendingClear(std::unique_ptr<CDBObjectDesc> desc);
    void SetCopyDesc(std::unique_ptr<CDBObjectDesc> desc);
    // A paste took the pending cut object (it may then be dropped unasked).
    void MarkCutPasted() { m_bCutPasted = TRUE; }
    // A cut object waits that no paste has taken: dropping it loses the table.
    BOOL HasUnpastedCut() const;
    // Asks whether the unpasted cut object may be dropped for good; TRUE when
    // there is none or the user said Yes.
    BOOL ConfirmDropCut();
    // Drops the hidden cut and cleared objects and forgets their descriptors.
    void PurgeHiddenObjects();
    // Opens another database file (read-only or for writing), asking for its
    // password as the document's own open does; FALSE (reported) on failure
    // or Cancel.
    static BOOL OpenOtherDatabase(const CString& path, std::unique_ptr<CDaoDatabase>& out,
                                  BOOL readOnly);

    // ---- find, replace and sort ----
    // The engine of the last find or replace dialog; it lives on for F3.
    CDBFindReplace* GetFindEngine() const { return m_pFind.get(); }
    void SetFindEngine(std::unique_ptr<CDBFindReplace> engine);
    // Orders the open table's records by the stored field names (empty
    // entries passed over), each ascending or not; the current record stays.
    BOOL SortOpenTable(const std::vector<CString>& names, const std::vector<BOOL>& ascending);

    // ---- the record commands (first, last, append row, next, previous) ----
    // The move of the command: the record edit controller's when the window
    // has one, else the record index's; every mark is cleared and linked
    // labels are told. Enabled while the move leads to a row.
    void OnRecordCommand(UINT id);
    void OnUpdateRecordCommand(CCmdUI* cmdUI);
    BOOL CanMoveRecord(UINT code);
    // A view of the document's window (its table tree) waits to open
    // another table or query.
    BOOL IsTreeSwitchPending() const;

    // ---- the labels ----
    // "Link to a label" (44020): the open table's fields go to a label
    // document (dbconnect.h), once the row being typed is stored.
    void OnConnectLayout();
    void OnUpdateConnectLayout(CCmdUI* cmdUI);
    // The number of open label documents.
    int CountLabelDocuments() const;

    // ---- change notices ----
    // Fills a notice and hands a copy to the main window: sent (answer: the
    // labels that took it) or posted.
    int SendChangeNotice(DWORD code, const CString& object, BOOL post = FALSE,
                         UINT message = WM_DB_DATACHANGED);

    // ---- CDBDataHost ----
    CString BooleanToText(BOOL value) const override { return value ? m_strTrue : m_strFalse; }
    CDaoDatabase* GetDatabase() const override { return m_pDatabase.get(); }
    CDaoTableDef* GetTableDef() const override { return m_pTableDef.get(); }
    void ReportDaoException(CDaoException& e) override;
    CDaoDatabase* GetScratchDatabase() const override { return m_pScratch.get(); }
    BOOL IsReadOnly() const override { return m_bReadOnly; }
    BOOL IsWriteProtected() const override { return m_bReadOnly || m_bWriteProtect; }
    int GetSourceKind() const override { return m_nSourceKind; }
    CDaoRecordset* GetRecordset() const override { return m_pRecordset.get(); }
    BOOL CanUpdateTableDef() const override;
    void SetStructureChangedMark(int) override {}
    BOOL EndCellEdit() override { return TRUE; }
    void ReselectEditText() override {}
    void RemoveCellEditor() override {}
    BOOL AskYesNo(UINT messageId) override;
    void ReportCommitFailure() override;
    BOOL CommitRows() override;
    std::vector<COleVariant> GetRemovedRowBookmarks() const override { return {}; }
    void ClearUndoBookmarks() override {}
    BOOL HasStructureChanges() const override { return FALSE; }
    BOOL SaveStructure() override { return TRUE; }
    BOOL SaveViewSettings() override;
    BOOL DetachSource() override;
    void CloseWorkTable(BOOL) override {}
    void AfterCommit(const CString& sourceName) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    // The member functions live in one file per concern: dbdocument.cpp (life
    // cycle, display, notices), dbdocsave.cpp (save as, compaction, close),
    // dbdocsource.cpp (the source), dbdocrecords.cpp (records, sort),
    // dbdoctables.cpp (tables, free names), dbdocsettings.cpp (table
    // settings), dbdoctreeclip.cpp (the table tree's cut and cleared
    // objects), dbremovedfields.cpp (fields out of the record list),
    // dbundo.cpp (the undo step) and dbconnect.cpp (linking a label).

    // ---- dbdocument.cpp ----
    BOOL OpenDatabaseFile(const CString& path, std::unique_ptr<CDaoDatabase>& out,
                          BOOL askPassword);
    BOOL CreateScratchDatabase();
    void DropScratchDatabase();
    void InstallDatabase(std::unique_ptr<CDaoDatabase> database, const CString& path);
    BOOL CheckWritable();
    void ReadFileTimes(const CString& path);

    // ---- dbdocsave.cpp ----
    // A copy of the open database without free space, at a path that does not exist yet.
    BOOL WriteCopy(const CString& copyPath, BOOL report);
    // Opens the file again when a failed compaction left it closed.
    BOOL ReopenIfClosed(const CString& path);
    // Before a copy of the file: the cut object asked about, pending rows
    // stored, removed fields dropped, hidden objects purged. source: the
    // source to open again in the copy.
    BOOL PrepareCopy(CString& source);

    // ---- dbdocsource.cpp ----
    // Stores the rows the row store holds and the recordset's open edit;
    // FALSE (the user told) when a row is refused.
    BOOL CommitPending();

    // ---- dbremovedfields.cpp ----
    // The open table's recordset and field model without the removed fields.
    BOOL ShowWithoutRemovedFields();
    // Asks whether cut fields no paste took may go; TRUE when none or Yes.
    BOOL ConfirmDropUnpastedFields();
    // Drops the removed fields and carries the table's settings, in one
    // transaction; FALSE (reported) leaves the table as it was.
    BOOL DeleteRemovedFieldsFromTable();

    DWORD m_nId;
    std::unique_ptr<CDBJointManager> m_pJoint;
    std::unique_ptr<CDBFieldModel> m_pModel;
    std::unique_ptr<CDBCompositeFields> m_pComposite;
    std::unique_ptr<CDaoDatabase> m_pDatabase;
    std::unique_ptr<CDaoTableDef> m_pTableDef;
    std::unique_ptr<CDaoRecordset> m_pRecordset;
    std::unique_ptr<CDaoDatabase> m_pScratch;
    std::unique_ptr<CDBData> m_pData;
    CDBRecordIndex m_index;
    std::unique_ptr<CDBUndoAction> m_pUndo;
    IDBRowStore* m_pRowStore = nullptr;
    DBClipRecords m_clipRecords;
    CDBPassword m_password;
    int m_nSourceKind = 0;
    CString m_strPath;
    CString m_strScratchPath;
    CString m_strTrue, m_strFalse;
    CString m_strModifiedTime, m_strCreatedTime;
    int m_nDisplayType = 0;
    int m_nDisplayLocale = 0;
    int m_nPendingRecord = -1;
    BOOL m_bRowsLoaded = FALSE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bWriteProtect = FALSE;
    BOOL m_bNewDatabase = FALSE;
    BOOL m_bClosing = FALSE;
    std::unique_ptr<CDBObjectDesc> m_pCut;
    std::unique_ptr<CDBObjectDesc> m_pClear;
    std::unique_ptr<CDBObjectDesc> m_pCopy;
    BOOL m_bCutPasted = FALSE;
    std::unique_ptr<CDBFindReplace> m_pFind;
    CString m_strQueryName;
    // Fields removed from the open table and not yet dropped.
    CDBRemovedFields m_removed;
};
