// CDBRecordIndex: the rows of the open source in list order, each named by
// its record's bookmark, with the current row, the marked rows and the
// anchor of a range selection. Marks are kept by record, not by row number,
// so they stay on their records when other records are added or deleted.
// Look-ups from a record to its row go through a hash, so marking, finding
// and pasting over many rows stay linear.
#pragma once

#include "database/document/dbdocdefs.h"
#include "platform/dao/variant.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDaoRecordset;

class CDBRecordIndex {
public:
    using Key = long long;

    // Reads the bookmarks of every record of the recordset (its order), and
    // keeps the marks of records that are still there. The current row
    // becomes the one of the recordset's current record, else the first.
    void Build(CDaoRecordset& recordset);
    void Clear();

    long GetCount() const { return long(m_keys.size()); }
    long GetCurrentRow() const { return m_current; }
    // Moves the current row by a navigation code (row for DBNAV_GOTO and
    // DBNAV_TRACK, page for the page moves) and answers the new row, or -1
    // when the move is not possible (the current row is then unchanged).
    long Navigate(UINT code, long row = -1, long page = 20);
    BOOL SetCurrentRow(long row);

    Key KeyOfRow(long row) const;
    // -1 when the record is not in the index.
    long RowOfKey(Key key) const;
    static Key KeyOfBookmark(const COleVariant& bookmark);
    static COleVariant BookmarkOfKey(Key key);
    COleVariant BookmarkOfRow(long row) const { return BookmarkOfKey(KeyOfRow(row)); }

    // Keeps the index in step with single-record edits.
    void OnRecordAdded(Key key);
    void OnRecordDeleted(Key key);
    // Puts a record (back) at a row of the list; a row past the end appends.
    void InsertRecordAt(long row, Key key);

    // The marked records by key, to keep and bring back a set of marks.
    std::vector<Key> GetMarkedKeys() const { return {m_marks.begin(), m_marks.end()}; }
    void SetMarkedKeys(const std::vector<Key>& keys);

    // Marks.
    BOOL IsMarked(long row) const;
    void Mark(long row, BOOL marked);
    void ClearMarks() { m_marks.clear(); }
    long GetMarkCount() const { return long(m_marks.size()); }
    // Marked rows in list order.
    std::vector<long> GetMarkedRows() const;
    // Marks the rows from the anchor to row (inclusive) and no others; the
    // anchor stays. Without an anchor the row becomes the anchor.
    void SelectRange(long row);
    void SetAnchor(long row) { m_anchor = row; }
    long GetAnchor() const { return m_anchor; }

    // Row marking on a click: keyFlags MK_CONTROL toggles the row, MK_SHIFT
    // marks the range from the anchor, no key leaves the row alone marked,
    // or none when it was the marked one.
    void ClickRow(long row, UINT keyFlags);

private:
    void IndexKeys() const;
    std::vector<Key> m_keys;
    mutable std::unordered_map<Key, long> m_rowOfKey;
    mutable bool m_rowOfKeyValid = false;
    std::unordered_set<Key> m_marks;
    long m_current = -1;
    long m_anchor = -1;
};
