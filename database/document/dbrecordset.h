// CDBRecordset: the records a label's merge link reads. Unbound, it keeps
// its own recordset on the table; bound (the table is shown by an open
// database document), it follows that document's record index, so the label
// and the record list show the same record and print ranges use the list's
// marks. The state bits of the change notices switch between the two.
//
// CDBRecordIterator walks the marked rows of a record index (all rows when
// none is marked) and the columns of its table.
#pragma once

#include "database/document/dbdocdefs.h"
#include "database/document/dbrecordindex.h"
#include "platform/dao/daorecordset.h"

#include <memory>

class CDBDocument;

class CDBRecordset {
public:
    // database: the merge link's own read-only connection to the file.
    CDBRecordset(CDaoDatabase* database, const CString& databasePath);
    ~CDBRecordset();
    CDBRecordset(const CDBRecordset&) = delete;
    CDBRecordset& operator=(const CDBRecordset&) = delete;

    // Opens the table (or follows the document that shows it); savedRecord
    // is the merge link's current record and is clamped to the last record
    // (written back through it). FALSE when the table does not exist.
    BOOL OpenSource(const CString& name, LONG& savedRecord);
    void Close();
    BOOL IsOpen() const { return m_pRecordset != nullptr; }
    BOOL IsBound() const { return m_bBound; }
    const CString& GetSourceName() const { return m_strName; }
    // Applies a notice's state bits (only codes with DBN_STATE_LINK).
    void SetState(DWORD code, LONG& savedRecord);
    // Bound to a window that no longer shows the table (it closed, or
    // opened another): reads on its own again.
    void EnsureSource(LONG& savedRecord);
    // The document showing the table when bound, else null.
    CDBDocument* GetDocument() const;

    // Print ranges (mode None: plain navigation).
    BOOL MoveFirst(DBPrintRange* range);
    BOOL MoveNext(DBPrintRange* range);
    BOOL MovePrev();
    BOOL MoveLast();
    BOOL MoveToRow(long row);
    long GetPosition() const;
    long GetRecordCount() const;
    long GetPrintCount(const DBPrintRange* range) const;
    // The field's value in the record the range selects (its walk position),
    // or the current record for modes None and Current.
    BOOL GetFieldValue(const CString& fieldName, COleVariant& value, const DBPrintRange* range);

private:
    BOOL OpenOwn(LONG& savedRecord);
    CDaoRecordset* ActiveRecordset() const;
    CDaoDatabase* m_pDatabase;
    CString m_strPath;
    CString m_strName;
    std::unique_ptr<CDaoRecordset> m_pRecordset;
    BOOL m_bBound = FALSE;
    // The source is a query: its own text selects the records.
    BOOL m_bQuery = FALSE;
    long m_nCount = 0;
};

class CDBRecordIterator {
public:
    // columnCount: the number of fields of the table.
    CDBRecordIterator(const CDBRecordIndex& index, int columnCount);
    // The first / next row to visit; FALSE at the end.
    BOOL First(COleVariant& bookmark, long& row);
    BOOL Next(COleVariant& bookmark, long& row);
    // The next field to visit, -1 at the end.
    int NextColumn();

private:
    const CDBRecordIndex& m_index;
    std::vector<long> m_marked;
    size_t m_nextMarked = 0;
    long m_position = 0;
    int m_columnCount;
    int m_column = 0;
};
