/*
 * Serves a merge link's reads and moves either from a recordset opened here or from the open
 * document that shows the same source. The choice is not cached: the reading and moving methods
 * ask GetDocument at each call and fall back on the own recordset when it gives null. OpenSource
 * comes first, since it sets the source name and decides between the two. A print range is walked
 * with MoveFirst and then MoveNext, which keep the walk position in the caller's DBPrintRange,
 * where GetFieldValue picks it up.
 */
#include "database/document/dbrecordset.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"

#include <algorithm>

namespace {
// The low word 0x0BCD is 3021, DAO's error number for "No current record".
constexpr SCODE kNoCurrentRecord = SCODE(0x800A0BCD);

// Having no current record is an ordinary state, for instance in an empty recordset, so it raises
// no message box. The callers return FALSE for it all the same.
void Report(CDaoException& e) {
    if (e.m_scode != kNoCurrentRecord)
        DBReportDaoException(e);
}

// The brackets keep a name with spaces, such as Order Lines, one identifier in the SQL.
CString DefaultSql(const CString& name) {
    CString sql;
    sql.Format("Select * From [%s]", (LPCTSTR)name);
    return sql;
}
} // namespace

CDBRecordset::CDBRecordset(CDaoDatabase* database, const CString& databasePath)
    : m_pDatabase(database), m_strPath(databasePath) {}

CDBRecordset::~CDBRecordset() {
    Close();
}

// The bound flag alone proves nothing: the document may have closed, unloaded its rows or opened
// another source since it was set. So the document is looked up by path each time, and no pointer
// to it is kept that could dangle.
CDBDocument* CDBRecordset::GetDocument() const {
    if (!m_bBound)
        return nullptr;
    CDBDocument* doc = CDBDocument::FindByPath(m_strPath);
    if (!doc || !doc->AreRowsLoaded() || doc->GetSourceName() != m_strName)
        return nullptr;
    return doc;
}

// Drops the own recordset only. The source name and the bound flag stay, which is what lets
// EnsureSource open the same source again later.
void CDBRecordset::Close() {
    if (m_pRecordset) {
        // The destructor comes through here, and an exception leaving a destructor would end the
        // program, so a failing close is swallowed.
        try {
            if (m_pRecordset->IsOpen())
                m_pRecordset->Close();
        } catch (CDaoException&) {
        }
        m_pRecordset.reset();
    }
    m_nCount = 0;
}

// The recordset is built in a local and becomes the member only when everything has worked, so a
// failure leaves the object closed with a count of 0. savedRecord is zero-based and clamped: with
// 5 records, 9 becomes 4 and -3 becomes 0. An empty source leaves it as it came.
BOOL CDBRecordset::OpenOwn(LONG& savedRecord) {
    Close();
    auto rs = std::make_unique<CDaoRecordset>(m_pDatabase);
    try {
        // A query is opened through its definition, so its own SQL picks and orders the records; a
        // table gets a plain select of all its fields.
        if (m_bQuery) {
            CDaoQueryDef query(m_pDatabase);
            query.Open(m_strName);
            rs->Open(&query, dbOpenDynaset);
        } else {
            rs->Open(dbOpenDynaset, DefaultSql(m_strName));
        }
        m_nCount = rs->GetRecordCount();
        if (m_nCount > 0) {
            if (savedRecord < 0)
                savedRecord = 0;
            if (savedRecord > m_nCount - 1)
                savedRecord = m_nCount - 1;
            rs->SetAbsolutePosition(savedRecord);
        }
    } catch (CDaoException& e) {
        Report(e);
        m_nCount = 0;
        return FALSE;
    }
    m_pRecordset = std::move(rs);
    return TRUE;
}

// The name is stored before anything can fail, so even after FALSE a later EnsureSource tries this
// source again.
BOOL CDBRecordset::OpenSource(const CString& name, LONG& savedRecord) {
    m_strName = name;
    Close();
    m_bBound = FALSE;
    m_bQuery = FALSE;
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        return FALSE;
    // A missing table shows itself by an exception, and the name is then tried as a query. Only
    // when both lookups throw is the source taken as absent.
    try {
        CDaoTableDefInfo info;
        m_pDatabase->GetTableDefInfo(name, info);
    } catch (CDaoException&) {
        try {
            CDaoQueryDefInfo q;
            m_pDatabase->GetQueryDefInfo(name, q);
            m_bQuery = TRUE;
        } catch (CDaoException&) {
            return FALSE;
        }
    }
    // When the document serves, no recordset is opened here and savedRecord is not touched.
    CDBDocument* doc = CDBDocument::FindByPath(m_strPath);
    if (doc && doc->AreRowsLoaded() && doc->GetSourceName() == name) {
        m_bBound = TRUE; // the record list serves
        return TRUE;
    }
    return OpenOwn(savedRecord);
}

// The order of the tests matters. CLOSE is handled before OPEN, so a code with both reopens the
// recordset, and UNBOUND comes last, so it wins over BOUND.
void CDBRecordset::SetState(DWORD code, LONG& savedRecord) {
    if (!(code & DBN_STATE_LINK))
        return;
    if ((code & DBN_STATE_CLOSE) && IsOpen())
        Close();
    if ((code & DBN_STATE_OPEN) && !IsOpen() && !OpenOwn(savedRecord))
        m_bBound = FALSE;
    if (code & DBN_STATE_BOUND)
        m_bBound = TRUE;
    if (code & DBN_STATE_UNBOUND)
        m_bBound = FALSE;
}

// Does nothing while the document or an own recordset can serve, or before a source was named.
// Clearing the flag means a document that shows the table again later is not followed until
// OpenSource or SetState binds anew.
void CDBRecordset::EnsureSource(LONG& savedRecord) {
    if (GetDocument() || IsOpen() || m_strName.IsEmpty())
        return;
    m_bBound = FALSE;
    OpenOwn(savedRecord);
}

CDaoRecordset* CDBRecordset::ActiveRecordset() const {
    if (CDBDocument* doc = GetDocument())
        return doc->GetRecordset();
    return m_pRecordset.get();
}

// The own count is the one taken when the recordset was opened; records added since then are not
// in it.
long CDBRecordset::GetRecordCount() const {
    if (CDBDocument* doc = GetDocument())
        return doc->GetRecordCount();
    return IsOpen() ? m_nCount : 0;
}

// Returns -1 for a closed recordset as well as for a failing one. MoveNext and MovePrev rely on
// this to refuse the step.
long CDBRecordset::GetPosition() const {
    if (CDBDocument* doc = GetDocument())
        return doc->GetCurrentRecord();
    if (!IsOpen())
        return -1;
    try {
        return m_pRecordset->GetAbsolutePosition();
    } catch (CDaoException&) {
        return -1;
    }
}

long CDBRecordset::GetPrintCount(const DBPrintRange* range) const {
    long count = GetRecordCount();
    int mode = range ? range->mode : DBPrintRange::None;
    switch (mode) {
    case DBPrintRange::None:
    case DBPrintRange::All:
        return count;
    // Marks live in the document's record index, so an own recordset has none to count.
    case DBPrintRange::Marked:
        if (CDBDocument* doc = GetDocument())
            return doc->GetRecordIndex().GetMarkCount();
        return 0;
    case DBPrintRange::FromTo:
        if (range->from < 0 || range->from > count - 1 || range->to < 0)
            return 0;
        // The end is cut to the last record: with 10 records, from 3 to 20 gives 9 - 3 + 1 = 7. A
        // reversed range, from 5 to 2, would give -2 and is raised to 0.
        return std::max(0L, std::min(range->to, count - 1) - range->from + 1);
    case DBPrintRange::Current:
        return count > 0 ? 1 : 0;
    default:
        return 0;
    }
}

// Only mode None moves a real current record. The other modes just set the position in the range,
// and GetFieldValue seeks the row when a value is wanted.
BOOL CDBRecordset::MoveFirst(DBPrintRange* range) {
    long count = GetRecordCount();
    if (count <= 0)
        return FALSE;
    int mode = range ? range->mode : DBPrintRange::None;
    CDBDocument* doc = GetDocument();
    switch (mode) {
    case DBPrintRange::None:
        if (doc)
            return doc->MoveShownRecord(DBNAV_FIRST) >= 0;
        // Without a document, a count above 0 can only come from an open recordset, so the pointer
        // is not null here.
        try {
            m_pRecordset->MoveFirst();
        } catch (CDaoException& e) {
            Report(e);
            return FALSE;
        }
        return TRUE;
    case DBPrintRange::FromTo:
        if (range->from < 0 || range->from > count - 1 || range->to < range->from)
            return FALSE;
        range->position = range->from;
        return TRUE;
    case DBPrintRange::Current:
        range->position = GetPosition();
        return range->position >= 0;
    // Filling in both ends lets MoveNext treat All and FromTo with one test.
    case DBPrintRange::All:
        range->from = 0;
        range->to = count - 1;
        range->position = 0;
        return TRUE;
    case DBPrintRange::Marked: {
        if (!doc)
            return FALSE;
        auto rows = doc->GetRecordIndex().GetMarkedRows();
        if (rows.empty())
            return FALSE;
        range->position = rows.front();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL CDBRecordset::MoveNext(DBPrintRange* range) {
    long count = GetRecordCount();
    int mode = range ? range->mode : DBPrintRange::None;
    CDBDocument* doc = GetDocument();
    switch (mode) {
    case DBPrintRange::None:
        if (doc)
            return doc->MoveShownRecord(DBNAV_NEXT) >= 0;
        // Stops on the last record instead of running on to EOF: with 5 records, position 4 is
        // refused.
        if (!IsOpen() || GetPosition() < 0 || GetPosition() >= count - 1)
            return FALSE;
        try {
            m_pRecordset->MoveNext();
        } catch (CDaoException& e) {
            Report(e);
            return FALSE;
        }
        return TRUE;
    case DBPrintRange::FromTo:
    case DBPrintRange::All:
        ++range->position;
        return range->position <= count - 1 && range->position <= range->to;
    case DBPrintRange::Marked: {
        if (!doc)
            return FALSE;
        auto rows = doc->GetRecordIndex().GetMarkedRows();
        // Finds the first marked row above the position, which needs the rows in ascending order.
        // With rows 2, 5 and 9 and position 5 it gives 9, and it still works if row 5 has lost its
        // mark meanwhile.
        auto it = std::upper_bound(rows.begin(), rows.end(), range->position);
        if (it == rows.end())
            return FALSE;
        range->position = *it;
        return TRUE;
    }
    // Mode Current ends here: its single record was already given by MoveFirst.
    default:
        return FALSE;
    }
}

BOOL CDBRecordset::MovePrev() {
    if (CDBDocument* doc = GetDocument())
        return doc->MoveShownRecord(DBNAV_PREV) >= 0;
    if (!IsOpen() || GetPosition() <= 0)
        return FALSE;
    try {
        m_pRecordset->MovePrev();
    } catch (CDaoException& e) {
        Report(e);
        return FALSE;
    }
    return TRUE;
}

BOOL CDBRecordset::MoveLast() {
    if (CDBDocument* doc = GetDocument())
        return doc->MoveShownRecord(DBNAV_LAST) >= 0;
    if (!IsOpen() || m_nCount <= 0)
        return FALSE;
    try {
        m_pRecordset->MoveLast();
    } catch (CDaoException& e) {
        Report(e);
        return FALSE;
    }
    return TRUE;
}

BOOL CDBRecordset::MoveToRow(long row) {
    if (CDBDocument* doc = GetDocument())
        return doc->MoveShownRecord(DBNAV_GOTO, row) >= 0;
    if (!IsOpen() || row < 0 || row >= m_nCount)
        return FALSE;
    try {
        m_pRecordset->SetAbsolutePosition(row);
    } catch (CDaoException& e) {
        Report(e);
        return FALSE;
    }
    return TRUE;
}

// The value is emptied first, so a caller that gets FALSE never sees the previous record's value.
// TRUE with an empty value is also possible, when the recordset stands before the first or after
// the last record.
BOOL CDBRecordset::GetFieldValue(const CString& fieldName, COleVariant& value,
                                 const DBPrintRange* range) {
    value = COleVariant();
    if (fieldName.IsEmpty())
        return FALSE;
    int mode = range ? range->mode : DBPrintRange::None;
    CDBDocument* doc = GetDocument();
    CDaoRecordset* rs = ActiveRecordset();
    if (!rs || !rs->IsOpen())
        return FALSE;
    try {
        if (mode == DBPrintRange::None || mode == DBPrintRange::Current) {
            if (rs->IsBOF() || rs->IsEOF())
                return TRUE;
            value = rs->GetFieldValue(fieldName);
            return TRUE;
        }
        if (mode != DBPrintRange::Marked && mode != DBPrintRange::FromTo &&
            mode != DBPrintRange::All)
            return TRUE;
        long row = range->position;
        if (doc) {
            // Read the print row, then put the record list back where it was.
            CDBRecordIndex& index = doc->GetRecordIndex();
            if (row < 0 || row >= index.GetCount())
                return FALSE;
            rs->SetBookmark(index.BookmarkOfRow(row));
            value = rs->GetFieldValue(fieldName);
            if (index.GetCurrentRow() >= 0)
                rs->SetBookmark(index.BookmarkOfRow(index.GetCurrentRow()));
            return TRUE;
        }
        if (row < 0 || row >= m_nCount)
            return FALSE;
        rs->SetAbsolutePosition(row);
        value = rs->GetFieldValue(fieldName);
        return TRUE;
    } catch (CDaoException& e) {
        Report(e);
        return FALSE;
    }
}

// ---- iterator ----

CDBRecordIterator::CDBRecordIterator(const CDBRecordIndex& index, int columnCount)
    : m_index(index), m_marked(index.GetMarkedRows()), m_columnCount(columnCount) {}

BOOL CDBRecordIterator::First(COleVariant& bookmark, long& row) {
    m_position = 0;
    m_nextMarked = 0;
    return Next(bookmark, row);
}

// Marked rows were copied when the iterator was made, so later changes of the marks do not alter
// the walk. The index itself is held by reference and must outlive the iterator.
BOOL CDBRecordIterator::Next(COleVariant& bookmark, long& row) {
    if (!m_marked.empty()) {
        if (m_nextMarked >= m_marked.size())
            return FALSE;
        row = m_marked[m_nextMarked++];
    } else {
        if (m_position >= m_index.GetCount())
            return FALSE;
        row = m_position++;
    }
    bookmark = m_index.BookmarkOfRow(row);
    return TRUE;
}

// Runs through the columns once: 3 columns give 0, 1, 2 and then -1. First rewinds the rows but
// not this counter.
int CDBRecordIterator::NextColumn() {
    if (m_column >= m_columnCount)
        return -1;
    return m_column++;
}
