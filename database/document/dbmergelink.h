// The database side of a label's merge link: connecting a label's CDBMerge
// to its database file and table, the fields it uses, the values of the
// current record, and the change notices of database documents. Installed
// as the label document's ILabelDatabaseService.
//
// Each merge link keeps its own read-only connection and recordset
// (CDBRecordset), so a label reads its table whether or not a database
// window shows it; while one does, the recordset follows that window.
#pragma once

#include "database/document/dbcomposite.h"
#include "database/document/dbdocdefs.h"
#include "database/document/dbpassword.h"
#include "database/document/dbrecordset.h"
#include "document/label/label_view.h"
#include "platform/dao/dao.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <map>
#include <memory>
#include <vector>

class CDBDocument;
class CDBMerge;
class CDBMergeField;
struct CDaoFieldInfo;

class CDBMergeService : public ILabelDatabaseService {
public:
    CDBMergeService() = default;
    ~CDBMergeService() override = default;

    // ---- ILabelDatabaseService ----
    // Opens the file for the merge link and re-reads its table; tells the
    // user and answers FALSE when it cannot (the link is left as it was).
    BOOL Connect(CDBMerge& merge, LPCTSTR path) override;
    // Opening a label in the editor: the database window of the file (an
    // open one, else a new one showing the link's table or query at its
    // current record, through the installed DBWindowFinder) comes first, so
    // the link follows that window; then as Connect. FALSE, with the window
    // left open, when the database no longer holds the table or query.
    BOOL ConnectShowingDatabase(CDBMerge& merge, LPCTSTR path) override;
    void GetFieldText(const CDBMerge& merge, const CDBMergeField* field, CString& out) override;
    // The columns of the window that shows the link's table when there is
    // one (its composite fields rendered anew), else those the link read.
    void GetFieldName(const CDBMerge& merge, const CDBMergeField* field, CString& out) override;
    // A binary field's bytes (pictures); FALSE for other values and empty fields.
    BOOL GetFieldBytes(const CDBMerge& merge, const CDBMergeField* field,
                       std::vector<BYTE>& out) override;
    // notice: a const DBCHANGENOTICE* (the caller's copy); database is not used.
    // While a print job walks the link's records a notice is kept and taken
    // in when the job ends (ClearPrintRange); FALSE meanwhile.
    BOOL OnDatabaseChanged(CDBMerge& merge, void* database, const void* notice) override;
    BOOL CanAddSource(const CDBMerge& merge, const CDBMergeList& source) override;
    int AskReplace(const CDBMerge& merge) override {
        return ILabelDatabaseService::AskReplace(merge);
    }
    // Saves the link's state, then takes the source: an empty link (or one of
    // another table or database) takes its file and table and connects; the
    // same table keeps its fields and connection.
    BOOL AddSource(CDBMerge& merge, const CDBMergeList& source) override;
    // Puts back the state AddSource saved (nothing when none was saved).
    void CopyFrom(CDBMerge& merge, const CDBMergeList& source) override;
    CDBMergeField* FindOrAddField(CDBMerge& merge, const CDBMergeField& info) override;
    // With alias arrays (an imported older label): the first column, table
    // fields then composite fields, whose old name is name; else a listed
    // field of that name, else the table's field of that name added.
    CDBMergeField* LinkFieldByName(CDBMerge& merge, const CString& name) override;
    // Asks (message IDP_DB_CONVERT_LEGACY), converts the older label's
    // records into a new database beside it (DBMakeNewDatabaseName) and links
    // the merge to its table; a failure shows IDP_DB_LEGACY_FAILED.
    int AddLegacySource(CDBMerge& merge, LPCTSTR legacyPath, DWORD offset,
                        BOOL showDatabase) override;
    // The open database document of the merge's file takes the protection.
    BOOL SetDocumentWriteProtect(CDBMerge& merge, BOOL protect) override;
    BOOL SetPrintRange(CDBMerge& merge, const DBPrintRange* range) override;
    LONG GetPrintCount(const CDBMerge& merge, const DBPrintRange* range) override;
    BOOL MoveFirst(CDBMerge& merge) override;
    BOOL MoveNext(CDBMerge& merge) override;
    void ClearPrintRange(CDBMerge& merge) override;
    LONG GetRecordCount(const CDBMerge& merge) override;
    LONG GetPosition(CDBMerge& merge) override;

    // ---- merge-link operations ----
    // TRUE when the merge link can take fields of this table: it has none
    // yet, or it already uses this file and table.
    BOOL CanAddSource(const CDBMerge& merge, const CString& path, const CString& table) const;
    // Makes the file and table the merge link's data source and connects.
    BOOL LinkSource(CDBMerge& merge, const CString& path, const CString& table);
    // The merge field of the table field with this name: the one the link
    // already lists, else a new one added to it. Null when the table has no
    // such field or the link is not connected.
    CDBMergeField* FindOrAddField(CDBMerge& merge, const CString& fieldName);
    // The listed merge field of that name (byte comparison), or null.
    CDBMergeField* LinkFieldByName(const CDBMerge& merge, const CString& fieldName) const;
    // Makes the 0-based record current (clamped to the last record).
    BOOL MoveToRecord(CDBMerge& merge, long record) override;
    long GetRecordCount(const CDBMerge& merge) const;
    CDBRecordset* GetRecordset(const CDBMerge& merge) const;
    // Forgets the merge link's connection (the label resets or closes).
    void Disconnect(const CDBMerge& merge) override;
    // Whether the merge link is connected to the database file (any
    // spelling of its path): the link reads it, so the file must stay where
    // it is while the label is open.
    BOOL IsConnectedTo(const CDBMerge& merge, const CString& path) const;
    // A database document is about to open the file for writing, which no
    // other connection of this process may hold: the links on it close
    // theirs (they read nothing meanwhile). ResumeConnections opens them
    // again, beside the document when it opened, each at its record.
    void PauseConnections(const CString& path);
    void ResumeConnections(const CString& path);

private:
    // Bound to a database window and outside a print job, the window's
    // current record becomes the merge link's: the label shows, counts from
    // and prints the record the window shows.
    void TakeWindowPosition(const CDBMerge& merge);
    // The field's value in the merge link's current record.
    bool CurrentValue(const CDBMerge& merge, const CDBMergeField* field, COleVariant& value);
    bool CurrentValue(const CDBMerge& merge, const CString& fieldName, COleVariant& value);
    struct Link {
        CString path;
        CString table;
        std::unique_ptr<CDaoDatabase> database;
        std::unique_ptr<CDBRecordset> recordset;
        // The password the file accepted for this link, held in memory only.
        std::unique_ptr<CDBPassword> password = std::make_unique<CDBPassword>();
        BOOL paused = FALSE; // the connection is closed for a document's open
        // The table's field identities and composite fields, as its settings hold them.
        std::unique_ptr<CDBCompositeFields> composite;
        DBPrintRange range;                   // mode None outside a print job
        std::vector<DBCHANGENOTICE> deferred; // notices that came during a job
    };
    // What AddSource found, for CopyFrom.
    struct SavedState {
        BOOL wasEmpty = TRUE;
        CString table;
        LONG current = -1;
    };
    Link* Find(const CDBMerge& merge) const;
    CDBMergeField* LinkFieldByAlias(CDBMerge& merge, const CString& name);
    // After the table was stored again: a fresh connection, fields and
    // composite fields; the merge fields take their current names.
    void ReadStructureAgain(CDBMerge& merge, Link& link, LONG& current);
    BOOL OpenLink(CDBMerge& merge, const CString& path, const CString& table);
    mutable std::map<const CDBMerge*, Link> m_links;
    std::map<const CDBMerge*, SavedState> m_saved;
};

// Keeps the merge links off a database file while a database document opens
// it (CDBMergeService::PauseConnections), for the life of the object.
class DBLinkConnectionsPause {
public:
    explicit DBLinkConnectionsPause(const CString& path);
    ~DBLinkConnectionsPause();
    DBLinkConnectionsPause(const DBLinkConnectionsPause&) = delete;
    DBLinkConnectionsPause& operator=(const DBLinkConnectionsPause&) = delete;

private:
    CDBMergeService* m_service;
    CString m_path;
};

// Opens a read-only connection to a database file for a merge link: with the
// password of the database document that has the file open, else with the
// one held, asking for another (as the database window does) while the file
// refuses it and ask allows. Nothing is reported; FALSE when not open.
BOOL DBOpenLinkConnection(const CString& path, CDBPassword& password, BOOL ask,
                          std::unique_ptr<CDaoDatabase>& out);

// Finds the database window of a file, or opens one (the database window's
// side installs it): the window whose document has the file open gives
// kFound; otherwise the file opens in a new window, which selects record
// (0-based, -1 none) once it shows source: kOpened when it shows it,
// kOpenedWithoutSource when the database has no such table or query.
// kFailed when the file could not be opened (the window's open told the
// user why). document is the window's document for every result but kFailed.
enum class DBWindowFound { kFound, kFailed, kOpened, kOpenedWithoutSource };
using DBWindowFinder = DBWindowFound (*)(const CString& path, const CString& source, long record,
                                         CDBDocument*& document);
void SetDBWindowFinder(DBWindowFinder finder);
DBWindowFinder GetDBWindowFinder();

// Fills a merge field from a table field's information, with a new identity.
void DBFillMergeField(CDBMergeField& field, const CDaoFieldInfo& info);
// Empties the source's field list and adds a merge field for every column
// of its table whose type bit (1 << type) lies in typeMask: the table's
// fields, then its composite fields (Memo), each with its stored identity.
// A database document that has the file open gives the columns (and keeps
// the identities in the table's settings); otherwise the file is read. FALSE
// when the database or the table cannot be opened.
BOOL DBBuildFieldList(CDBMergeList& source, DWORD typeMask);
