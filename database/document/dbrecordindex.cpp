/*
 * Keeps the list of records as bookmark keys in row order and answers which row a record is on,
 * which rows are marked and where the current row moves. Build fills the list from a recordset;
 * the add, delete and insert calls then adjust it without reading the recordset again. The
 * key-to-row hash is derived from the list and rebuilt on the next look-up after rows have
 * shifted. A key or row of -1 stands for none.
 */
#include "database/document/dbrecordindex.h"

#include "platform/dao/daorecordset.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr UINT kMkShift = 0x4;
constexpr UINT kMkControl = 0x8;
} // namespace

// A bookmark that is not exactly eight bytes long yields -1.
CDBRecordIndex::Key CDBRecordIndex::KeyOfBookmark(const COleVariant& bookmark) {
    Key key = -1;
    if (bookmark.vt == VT_BYTES && bookmark.bytes.size() == sizeof key)
        std::memcpy(&key, bookmark.bytes.data(), sizeof key);
    return key;
}

COleVariant CDBRecordIndex::BookmarkOfKey(Key key) {
    std::vector<BYTE> bytes(sizeof key);
    std::memcpy(bytes.data(), &key, sizeof key);
    return COleVariant::Bytes(bytes);
}

void CDBRecordIndex::Build(CDaoRecordset& rs) {
    Key current = -1;
    // Read before the walk below moves the recordset off its current record.
    if (!rs.IsBOF() && !rs.IsEOF() && !rs.IsDeleted())
        current = KeyOfBookmark(rs.GetBookmark());
    std::vector<Key> keys;
    // A negative count would turn into a huge size, hence the max.
    keys.reserve(size_t(std::max(0L, rs.GetRecordCount())));
    if (rs.GetRecordCount() > 0) {
        rs.MoveFirst();
        while (!rs.IsEOF()) {
            keys.push_back(KeyOfBookmark(rs.GetBookmark()));
            rs.MoveNext();
        }
    }
    m_keys.swap(keys);
    // The hash must be marked stale before the look-ups below, or marks and current row would be
    // matched against the old rows.
    m_rowOfKeyValid = false;
    std::unordered_set<Key> kept;
    for (Key k : m_marks)
        if (RowOfKey(k) >= 0)
            kept.insert(k);
    m_marks.swap(kept);
    m_current = current >= 0 ? RowOfKey(current) : -1;
    if (m_current < 0 && !m_keys.empty())
        m_current = 0;
    // The anchor is a row number, not a record, so it is kept only while that row still exists.
    if (m_anchor >= GetCount())
        m_anchor = -1;
    // The walk left the recordset past its last record; this puts it back on the current row.
    if (m_current >= 0)
        rs.SetBookmark(BookmarkOfRow(m_current));
}

void CDBRecordIndex::Clear() {
    m_keys.clear();
    m_rowOfKey.clear();
    m_rowOfKeyValid = false;
    m_marks.clear();
    m_current = m_anchor = -1;
}

// Const because look-ups call it; the hash is a mutable cache. emplace keeps the first row if a
// key occurs twice.
void CDBRecordIndex::IndexKeys() const {
    if (m_rowOfKeyValid)
        return;
    m_rowOfKey.clear();
    m_rowOfKey.reserve(m_keys.size());
    for (long i = 0; i < long(m_keys.size()); ++i)
        m_rowOfKey.emplace(m_keys[size_t(i)], i);
    m_rowOfKeyValid = true;
}

CDBRecordIndex::Key CDBRecordIndex::KeyOfRow(long row) const {
    return row >= 0 && row < GetCount() ? m_keys[size_t(row)] : -1;
}

long CDBRecordIndex::RowOfKey(Key key) const {
    IndexKeys();
    auto it = m_rowOfKey.find(key);
    return it == m_rowOfKey.end() ? -1 : it->second;
}

BOOL CDBRecordIndex::SetCurrentRow(long row) {
    if (row < 0 || row >= GetCount())
        return FALSE;
    m_current = row;
    return TRUE;
}

long CDBRecordIndex::Navigate(UINT code, long row, long page) {
    long count = GetCount();
    if (count == 0)
        return -1;
    long target = m_current;
    // The DBNAV_TOTOP and DBNAV_TOBOTTOM bits do not change the target row, so they are masked
    // off; DBNAV_TRACK is compared as a whole value first.
    UINT move = code == DBNAV_TRACK ? code : (code & ~(DBNAV_TOTOP | DBNAV_TOBOTTOM));
    switch (move) {
    case DBNAV_NEXT:
        target = m_current + 1;
        break;
    case DBNAV_PREV:
        target = m_current - 1;
        break;
    case DBNAV_FIRST:
        target = 0;
        break;
    case DBNAV_LAST:
        target = count - 1;
        break;
    case DBNAV_GOTO:
    case DBNAV_TRACK:
        target = row;
        break;
    case DBNAV_PAGEUP:
        // Page moves stop at the ends, single steps do not: with 50 rows, page 20 and current row
        // 45, page down goes to 49, while a further DBNAV_NEXT aims at 50 and is refused with -1.
        target = std::max(0L, m_current - page);
        break;
    case DBNAV_PAGEDOWN:
        target = std::min(count - 1, m_current + page);
        break;
    default:
        return -1;
    }
    if (!SetCurrentRow(target))
        return -1;
    return m_current;
}

void CDBRecordIndex::OnRecordAdded(Key key) {
    if (RowOfKey(key) >= 0)
        return;
    // Appending shifts no row, so the hash can take the one new entry instead of being rebuilt.
    m_keys.push_back(key);
    if (m_rowOfKeyValid)
        m_rowOfKey.emplace(key, long(m_keys.size()) - 1);
}

void CDBRecordIndex::OnRecordDeleted(Key key) {
    long row = RowOfKey(key);
    if (row < 0)
        return;
    // The rows behind it move up by one, so the hash is stale from here on.
    m_keys.erase(m_keys.begin() + row);
    m_rowOfKeyValid = false;
    m_marks.erase(key);
    if (m_current >= GetCount())
        m_current = GetCount() - 1;
    // An anchor on the deleted row is dropped; one further down follows its record, so 7 becomes 6
    // when row 3 goes.
    if (m_anchor == row)
        m_anchor = -1;
    else if (m_anchor > row)
        --m_anchor;
}

void CDBRecordIndex::InsertRecordAt(long row, Key key) {
    if (key < 0 || RowOfKey(key) >= 0)
        return;
    // After clamping, a negative row inserts at the front and a row past the end appends.
    row = std::clamp(row, 0L, GetCount());
    m_keys.insert(m_keys.begin() + row, key);
    m_rowOfKeyValid = false;
    // A current row at or after the new one moves down with its record: 4 becomes 5 on an insert
    // at 4. A value of -1 stays, as row is at least 0 here.
    if (m_current >= row)
        ++m_current;
    if (m_anchor >= row)
        ++m_anchor;
}

// Keys without a row are dropped, so a saved set can be restored after some of its records have
// gone.
void CDBRecordIndex::SetMarkedKeys(const std::vector<Key>& keys) {
    m_marks.clear();
    for (Key k : keys)
        if (RowOfKey(k) >= 0)
            m_marks.insert(k);
}

BOOL CDBRecordIndex::IsMarked(long row) const {
    Key k = KeyOfRow(row);
    return k >= 0 && m_marks.count(k) != 0;
}

void CDBRecordIndex::Mark(long row, BOOL marked) {
    Key k = KeyOfRow(row);
    if (k < 0)
        return;
    if (marked)
        m_marks.insert(k);
    else
        m_marks.erase(k);
}

std::vector<long> CDBRecordIndex::GetMarkedRows() const {
    std::vector<long> rows;
    rows.reserve(m_marks.size());
    for (Key k : m_marks) {
        long r = RowOfKey(k);
        if (r >= 0)
            rows.push_back(r);
    }
    // The set of marks has no order, so the rows are sorted into list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDBRecordIndex::SelectRange(long row) {
    if (row < 0 || row >= GetCount())
        return;
    if (m_anchor < 0 || m_anchor >= GetCount())
        m_anchor = row;
    m_marks.clear();
    // Works in both directions: with anchor 5, row 2 marks 2 to 5, and a following call with row 8
    // marks 5 to 8.
    for (long r = std::min(m_anchor, row); r <= std::max(m_anchor, row); ++r)
        m_marks.insert(m_keys[size_t(r)]);
}

void CDBRecordIndex::ClickRow(long row, UINT keyFlags) {
    if (row < 0 || row >= GetCount())
        return;
    // Control is tested first, so it wins when both keys are down.
    if (keyFlags & kMkControl) {
        Mark(row, !IsMarked(row));
        m_anchor = row;
    } else if (keyFlags & kMkShift) {
        SelectRange(row);
    } else {
        // Read before the marks are cleared, or the row would look unmarked and a second click
        // could never unmark it.
        BOOL was = IsMarked(row);
        m_marks.clear();
        if (!was)
            Mark(row, TRUE);
        m_anchor = row;
    }
}
