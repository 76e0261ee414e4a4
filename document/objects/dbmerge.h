// The merge link of a label: the database file and table or query it is
// linked to and the database fields its objects use, with their archive
// records (they are part of the label file). The operations on a live
// database (connecting, moving through records, merging values) belong to
// the database side and build on these classes.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/object.h"
#include "platform/storage/stgtypes.h"

#include <vector>

class CArchive;

// One GUID with its archive record: DWORD, WORD, WORD, 8 bytes.
class CGuidHolder : public CObject {
    DECLARE_DYNAMIC(CGuidHolder)
public:
    CGuidHolder() = default;
    CGuidHolder(const CGuidHolder& other) : CObject(), m_guid(other.m_guid) {}
    CGuidHolder& operator=(const CGuidHolder& other) {
        m_guid = other.m_guid;
        return *this;
    }
    void Serialize(CArchive& ar) override;
    void CreateNew();
    BOOL IsNull() const { return m_guid == GUID_NULL; }
    bool operator==(const CGuidHolder& other) const { return m_guid == other.m_guid; }

    GUID m_guid;
};

void SerializeGuid(CArchive& ar, GUID& guid);

// One database field linked into a label. Shared by reference count between
// the data sources that list it.
class CDBMergeField : public CObject {
    DECLARE_SERIAL(CDBMergeField)
public:
    CDBMergeField() = default;
    void Serialize(CArchive& ar) override;

    void AddRef() { ++m_nRefs; }
    // Deletes the field when the last reference goes.
    void Release();
    BOOL IsComposite() const { return m_nKind == 1; }
    void CountLink() { ++m_nLinkCount; }
    BOOL IsSameField(const CDBMergeField& other) const { return m_fieldId == other.m_fieldId; }
    void NewLinkIdentity() { m_linkId.CreateNew(); }
    const CGuidHolder& GetLinkIdentity() const { return m_linkId; }
    // Copies everything but the reference count.
    void Assign(const CDBMergeField& other);

    // Field information, in the order of the data-access layer's field info.
    CString m_strName;
    WORD m_nType = 0;
    LONG m_lSize = 0; // not stored
    DWORD m_lAttributes = 0;
    WORD m_nOrdinalPosition = 0;
    BOOL m_bRequired = FALSE;
    BOOL m_bAllowZeroLength = FALSE;
    DWORD m_lCollatingOrder = 0;
    CString m_strForeignName, m_strSourceField, m_strSourceTable, m_strValidationRule,
        m_strValidationText, m_strDefaultValue;
    DWORD m_nKind = 0;
    CGuidHolder m_linkId; // not stored: null after loading
    GUID m_fieldId;
    DWORD m_nLinkCount = 0;

private:
    ~CDBMergeField() override = default; // only Release deletes
    int m_nRefs = 1;
    friend class CDBMergeList;
};

class CDBMerge;

// One data source of a merge: database path, table or query, and its fields
// (one reference held on each).
class CDBMergeList : public CObject {
    DECLARE_SERIAL(CDBMergeList)
public:
    CDBMergeList() = default;
    CDBMergeList(const CDBMergeList& other);
    CDBMergeList& operator=(const CDBMergeList& other);
    ~CDBMergeList() override;

    void Serialize(CArchive& ar) override;

    void SetDatabasePath(LPCTSTR path) { m_strDatabase = path; }
    const CString& GetDatabasePath() const { return m_strDatabase; }
    void SetTableName(LPCTSTR name) { m_strTable = name; }
    const CString& GetTableName() const { return m_strTable; }
    // Appends, taking over the caller's reference.
    void AddField(CDBMergeField* field);
    // Removes the entry and releases it.
    void RemoveField(CDBMergeField* field);
    CString GetFieldName(const CDBMergeField* field) const;
    WORD GetFieldType(const CDBMergeField* field) const;
    const std::vector<CDBMergeField*>& GetFields() const { return m_fields; }
    void RemoveAllFields();

    CDBMerge* m_pOwner = nullptr;
    BOOL m_bAttached = FALSE;
    // Set only in a saved state: the destructor then releases no field.
    BOOL m_bBorrowed = FALSE;

private:
    CString m_strDatabase;
    CString m_strTable;
    std::vector<CDBMergeField*> m_fields;
};

// The merge link of one label document.
class CDBMerge : public CObject {
    DECLARE_SERIAL(CDBMerge)
public:
    CDBMerge() = default;
    CDBMerge(const CDBMerge&) = delete;
    CDBMerge& operator=(const CDBMerge&) = delete;
    ~CDBMerge() override = default;

    // The file record: WORD version 1, DWORD empty, and for a link with a
    // data source its names, current record and sources.
    void Serialize(CArchive& ar) override;

    BOOL IsEmpty() const { return m_sources.empty(); }
    // Empties the link: no data source and no database path; the table or
    // query name and the current record are kept.
    void Reset();
    // Exchanges the stored link with another merge.
    void Swap(CDBMerge& other);
    const CString& GetDatabasePath() const { return m_strDatabase; }
    void SetDatabasePath(LPCTSTR path) { m_strDatabase = path; }
    const CString& GetTableName() const { return m_strTable; }
    void SetTableName(LPCTSTR name) { m_strTable = name; }
    const CString& GetOpenSourceName() const { return m_strOpenSource; }
    void SetOpenSourceName(LPCTSTR name) { m_strOpenSource = name; }
    LONG GetCurrentRecord() const { return m_nCurrentRecord; }
    void SetCurrentRecord(LONG record) { m_nCurrentRecord = record; }
    BOOL GetLinkCheck() const { return m_bLinkCheck; }
    void SetLinkCheck(BOOL check) { m_bLinkCheck = check; }

    // Attaches a copy of the source (its fields shared).
    void AddSource(const CDBMergeList& source);
    const std::vector<CDBMergeList>& GetSources() const { return m_sources; }
    std::vector<CDBMergeList>& GetSources() { return m_sources; }

    // The index a label object stores for its field: the position in the
    // last data source's field list matched by field identity, plus 1; 0 for
    // none. FieldFromIndex is the reverse; out of range gives none.
    DWORD FieldIndexOf(const CDBMergeField* field) const;
    CDBMergeField* FieldFromIndex(DWORD index) const;

    // The objects of an imported older label name their fields the old way:
    // the converter of its records keeps, at the same position, each old
    // name (or old composite form) in the first array and the name (or
    // template) it became in the second. Not part of the label file.
    void ClearAliases() {
        m_aliasOld.clear();
        m_aliasNew.clear();
    }
    void AddAlias(const CString& oldName, const CString& newName) {
        m_aliasOld.push_back(oldName);
        m_aliasNew.push_back(newName);
    }
    const std::vector<CString>& GetAliasOld() const { return m_aliasOld; }
    const std::vector<CString>& GetAliasNew() const { return m_aliasNew; }
    // The old name of a column ("" when it has none; the last entry wins).
    CString AliasOf(const CString& columnName) const;

private:
    CString m_strDatabase;
    CString m_strOpenSource;
    CString m_strTable;
    std::vector<CDBMergeList> m_sources;
    LONG m_nCurrentRecord = -1;
    BOOL m_bLinkCheck = TRUE;
    std::vector<CString> m_aliasOld, m_aliasNew;
};
