// CDBObjectDesc: a table or query on the "DataBase" clipboard or in a drag
// between database windows. It names the object, the database file that holds
// it and the state of the operation (cut, copied, cleared, dragged).
//
// The payload names its database document by id and this running program by
// an instance id, never by address. A payload that comes from another running
// editor, or whose document has closed, is read like a file: the database it
// names is opened read-only and must hold the object. The connect string is
// always written empty, so a database password never travels on the
// clipboard; a protected source file asks for its password when it is read.
#pragma once

#include "platform/core/archive.h"
#include "platform/core/cstring.h"
#include "platform/core/object.h"
#include "platform/core/wintypes.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <QByteArray>

#include <memory>

class CDBDocument;
class CDaoDatabase;

constexpr const char* DB_OBJECT_FORMAT = "DataBase";

// The state word of a descriptor.
constexpr DWORD DBOBJ_DRAGGED = 0;
constexpr DWORD DBOBJ_CUT = 1;
constexpr DWORD DBOBJ_COPIED = 4;
constexpr DWORD DBOBJ_CLEARED = 8;

// Names under which cut and cleared objects wait in their database.
constexpr const char* kDBHiddenCutName = "~~#HIDDEN_CUT_ZVDB";
constexpr const char* kDBHiddenClearName = "~~#HIDDEN_CLEAR_ZVDB";

// The largest payload read; a real one is a few hundred bytes.
constexpr int kDBObjectPayloadMax = 16384;

// A table or query name that no table or query of the database has: the
// base itself when free, else the base with its trailing number counted up
// (keeping its count of digits); empty when no such name fits in 64 bytes.
CString DBMakeUniqueTableName(CDaoDatabase* database, const CString& base);

// Copies a table of one database into another under newName, inside one
// transaction: fields with the defaults of their types (a counter stays one
// only when asked), then every record. FALSE (reported) leaves no table.
BOOL DBCopyTable(CDaoDatabase* source, const CString& sourceName, CDaoDatabase* target,
                 const CString& newName, BOOL keepAutoIncrement);

// Empties the clipboard's "DataBase" object when the document made it, so
// that it can no longer be pasted. hiddenOnly: only a cut or cleared object,
// whose hidden table goes when the document closes; a copied table stays in
// its file, where a paste (in another editor too) still reads it.
void DBReleaseClipboardObject(DWORD documentId, BOOL hiddenOnly = FALSE);

class CDBObjectDesc : public CObject {
public:
    CDBObjectDesc() = default;
    CDBObjectDesc(int kind, const CString& databasePath, const CString& objectName, DWORD state,
                  DWORD documentId);

    // The fields in the payload's order: kind, database file, connect string
    // (always empty), object name, state, 0, document id; then the writer's
    // instance id. Loading checks nothing beyond the archive; FromPayload
    // checks the values.
    void Serialize(CArchive& ar) override;

    int GetKind() const { return m_nKind; }
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    BOOL IsName(const CString& name) const { return m_strName == name; }
    const CString& GetDatabasePath() const { return m_strPath; }
    void SetDatabasePath(const CString& path) { m_strPath = path; }
    DWORD GetState() const { return m_nState; }
    void SetState(DWORD state) { m_nState = state; }
    DWORD GetDocumentId() const { return m_nDocumentId; }
    // Whether this running program wrote the payload.
    BOOL IsFromThisProgram() const;
    // The running program that wrote the payload.
    unsigned long long GetInstanceId() const { return m_nInstance; }
    // The name under which the object can be found in its database now.
    CString GetStoredName() const;

    QByteArray ToPayload() const;
    // TRUE with out filled when the payload is whole and its values are sane:
    // a table or query kind, a known state, an absolute path and a name of at
    // most 64 bytes that the engine accepts. Anything else leaves out as it was.
    static BOOL FromPayload(const QByteArray& payload, CDBObjectDesc& out);

    // The in-process document that still has the object's database open, or null.
    CDBDocument* GetSourceDocument() const;

    // Copies the object into the target document's database under a name
    // that is free there; the new name becomes this descriptor's name. The
    // whole copy runs in one transaction: any failure leaves no table or
    // query behind. Errors are reported; FALSE then.
    BOOL CopyInto(CDBDocument* target);
    // Gives a cut object of the document's database a visible name made free
    // from its former one (the name becomes this descriptor's); FALSE when no
    // name can be made or the engine refuses.
    BOOL RestoreCut(CDBDocument* document);

private:
    BOOL CopyTable(CDaoDatabase* source, CDBDocument* target, const CString& newName);
    BOOL CopyQuery(CDaoDatabase* source, CDBDocument* target, const CString& newName);

    int m_nKind = 0;
    CString m_strPath;
    CString m_strName;
    DWORD m_nState = 0;
    DWORD m_nDocumentId = 0;
    unsigned long long m_nInstance = 0;
};
