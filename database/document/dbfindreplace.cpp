/*
 * Searches the open source for a text as the record list displays it, and steps through, replaces
 * or marks what it finds. SetOptions resets the search, BeginSearch fixes which columns or records
 * it covers, and ForEachRow then walks the records while ScanRecord and ScanText list the
 * occurrences in each. Between calls the position is held in three fields: m_shownRow is the
 * record, m_matches its occurrences and m_shown the index of the one on display, with -1 standing
 * before the first. Replacements go through ReplaceMatch, which writes with the document's own
 * cell edit and gathers the edits of one search into one undo step.
 */
#include "database/document/dbfindreplace.h"

#include "database/document/dbdocument.h"
#include "database/document/dbundo.h"
#include "database/engine/dbfieldtypes.h"
#include "database/engine/dbstring.h"
#include "platform/dao/daorecordset.h"
#include "platform/framework/msgbox.h"

#include <memory>
#include <tuple>

CDBFindReplace::CDBFindReplace(CDBDocument* document) : m_pDocument(document) {
    NewSearchId();
}

void CDBFindReplace::NewSearchId() {
    // The counter is shared by all engines, so an undo step left by an earlier engine can't carry
    // the id of a new search.
    static unsigned long long last = 0;
    m_nSearchId = ++last;
}

BOOL CDBFindReplace::OptionsChanged(const DBSearchOptions& o) const {
    return o.search != m_options.search || o.replace != m_options.replace ||
           o.matchCase != m_options.matchCase || o.halfFull != m_options.halfFull ||
           o.wholeField != m_options.wholeField ||
           o.selectedFieldOnly != m_options.selectedFieldOnly;
}

// The new id makes later replacements open an undo step of their own, and clearing m_bInProgress
// sends the next FindNext back to the first record.
void CDBFindReplace::SetOptions(const DBSearchOptions& options) {
    m_options = options;
    SaveSearchOptions(options);
    NewSearchId();
    m_bInProgress = FALSE;
    m_matches.clear();
    m_shown = -1;
    m_shownRow = -1;
}

// Lists the occurrences in one text from left to right without overlap, because each search
// resumes behind the previous hit: "aa" in "aaaa" gives offsets 0 and 2. Lengths come from the
// text consumed, not from the search text.
std::vector<CDBFindReplace::Match> CDBFindReplace::ScanText(int field, const CString& text) const {
    std::vector<Match> out;
    if (m_options.search.IsEmpty())
        return out;
    int flags = (m_options.matchCase ? DBCMP_CASE : 0) | (m_options.halfFull ? DBCMP_WIDTH : 0);
    int start = 0;
    while (start <= text.GetLength()) {
        int consumed = 0, position = 0, end = 0;
        const char* hit =
            DBFindText(LPCTSTR(text) + start, m_options.search, flags, &consumed, &position, &end);
        // A hit that consumes nothing would leave start where it is and loop forever.
        if (!hit || consumed <= 0)
            break;
        int offset = start + position;
        // Only the first hit counts here: it must begin at 0 and reach the end of the text,
        // otherwise the field has no match.
        if (m_options.wholeField) {
            if (offset == 0 && offset + consumed == text.GetLength())
                out.push_back({field, 0, consumed});
            break;
        }
        out.push_back({field, offset, consumed});
        start = offset + consumed;
    }
    return out;
}

void CDBFindReplace::BeginSearch() {
    m_bColumnsOnly = FALSE;
    m_bMarkedOnly = FALSE;
    m_columnSearched.clear();
    if (!m_options.selectedFieldOnly)
        return;
    // Selected columns win over marked records; with neither, every field
    // of every record is searched.
    const int fields = m_pDocument->GetFieldCount();
    for (int f : m_selectedColumns) {
        // Column numbers outside the open source are passed over. If none is left, m_bColumnsOnly
        // stays FALSE and marked records are considered instead.
        if (f < 0 || f >= fields)
            continue;
        if (m_columnSearched.empty())
            m_columnSearched.assign(size_t(fields), false);
        m_columnSearched[size_t(f)] = true;
        m_bColumnsOnly = TRUE;
    }
    if (!m_bColumnsOnly)
        m_bMarkedOnly = m_pDocument->GetRecordIndex().GetMarkCount() > 0;
}

// Returns the occurrences ordered by field and then by offset; ReplaceAll relies on that order.
// Offsets count within the displayed text, so they fit what GetCellText returns for the same
// field.
std::vector<CDBFindReplace::Match> CDBFindReplace::ScanRecord(long row, CDaoRecordset& rs,
                                                              BOOL forWriting) {
    std::vector<Match> out;
    // The mark is read as each record is scanned, so marks must stay in place until the walk is
    // over.
    if (m_bMarkedOnly && !m_pDocument->GetRecordIndex().IsMarked(row))
        return out;
    short n = rs.GetFieldCount();
    for (short f = 0; f < n; ++f) {
        if (m_bColumnsOnly &&
            (size_t(f) >= m_columnSearched.size() || !m_columnSearched[size_t(f)]))
            continue;
        CDaoFieldInfo info;
        rs.GetFieldInfo(f, info);
        if (!DBFieldHasTextForm(info) || info.m_nType == dbBoolean)
            continue;
        // Only ReplaceAll asks for this. Find steps and MarkAll still report AutoNumber values.
        if (forWriting && DBIsAutoNumber(info))
            continue;
        COleVariant v = rs.GetFieldValue(f);
        if (v.vt == VT_NULL || v.vt == VT_EMPTY)
            continue;
        // The text the record list shows for the value.
        CString text = m_pDocument->VariantToText(v);
        auto found = ScanText(f, text);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::vector<CDBFindReplace::Match> CDBFindReplace::ScanRow(long row) {
    std::vector<Match> out;
    ForEachRow(row, [&](long r, CDaoRecordset& rs) {
        // The walk skips records that are not in the index, so the first one delivered may be a
        // later row; its matches must not be taken for this row's.
        if (r == row)
            out = ScanRecord(r, rs);
        return FALSE;
    });
    return out;
}

// Calls fn for the records from fromRow on until it returns FALSE. A start outside the index
// visits nothing, which is how a search past the last record ends. A database error is reported
// here and ends the walk, and the caller keeps what it collected so far.
void CDBFindReplace::ForEachRow(long fromRow, const std::function<BOOL(long, CDaoRecordset&)>& fn) {
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    if (!m_pDocument->AreRowsLoaded() || fromRow < 0 || fromRow >= index.GetCount())
        return;
    // A recordset of its own, so the document's current record stays.
    CDaoRecordset rs(m_pDocument->GetDatabase());
    try {
        rs.Open(dbOpenDynaset, m_pDocument->GetSourceName());
        rs.SetBookmark(index.BookmarkOfRow(fromRow));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The row number is looked up from the bookmark's key, not counted along with the
            // walk, since the recordset can hold records the index lacks.
            long row = index.RowOfKey(CDBRecordIndex::KeyOfBookmark(rs.GetBookmark()));
            if (row < 0)
                continue; // a record the list does not show
            if (!fn(row, rs))
                break;
        }
    } catch (CDaoException& e) {
        m_pDocument->ReportDaoException(e);
    }
}

// Widens the search to every field and record, then rescans the current record and finds the shown
// occurrence again by field, offset and length. If it is gone, or the user has moved to another
// record, m_shown stays -1 and FindNext begins with the record's first occurrence.
void CDBFindReplace::PrepareFindNext() {
    m_options.selectedFieldOnly = FALSE;
    m_bColumnsOnly = FALSE;
    m_bMarkedOnly = FALSE;
    if (!m_bInProgress)
        return; // the next step starts from the first record
    const long current = m_pDocument->GetCurrentRecord();
    const Match* shown = current == m_shownRow ? GetShownMatch() : nullptr;
    const Match kept = shown ? *shown : Match{-1, -1, -1};
    // The record's values may have changed since the occurrence was shown.
    m_shownRow = current;
    m_matches = ScanRow(current);
    m_shown = -1;
    for (size_t i = 0; i < m_matches.size(); ++i)
        if (m_matches[i].field == kept.field && m_matches[i].offset == kept.offset &&
            m_matches[i].length == kept.length)
            m_shown = int(i);
}

void CDBFindReplace::ForgetShown() {
    const long current = m_pDocument->GetCurrentRecord();
    if (!m_bInProgress || current == m_shownRow)
        return;
    // The search goes on from the record the user moved to, before its
    // first occurrence.
    m_shownRow = current;
    // With no current record (-1) the list is empty, and FindNext goes on at row -1 + 1 = 0.
    m_matches = current >= 0 ? ScanRow(current) : std::vector<Match>{};
    m_shown = -1;
    m_bReplaceable = TRUE;
}

// Records whether the shown occurrence may be replaced, for Replace to check. The flag stays TRUE
// when the field's description can't be read.
void CDBFindReplace::NoteShown() {
    m_bReplaceable = TRUE;
    const Match* shown = GetShownMatch();
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    if (!shown || !rs)
        return;
    try {
        CDaoFieldInfo info;
        rs->GetFieldInfo(shown->field, info);
        m_bReplaceable = !DBIsAutoNumber(info);
    } catch (CDaoException&) {
    }
}

const CDBFindReplace::Match* CDBFindReplace::GetShownMatch() const {
    return m_shown >= 0 && m_shown < int(m_matches.size()) ? &m_matches[size_t(m_shown)] : nullptr;
}

BOOL CDBFindReplace::FindNext() {
    // Further occurrences in the same record come first; the database is read only when they are
    // used up.
    if (m_bInProgress && m_shown + 1 < int(m_matches.size())) {
        ++m_shown;
        NoteShown();
        return TRUE;
    }
    long from = m_bInProgress ? m_shownRow + 1 : 0;
    if (!m_bInProgress)
        BeginSearch();
    m_bInProgress = TRUE;
    m_matches.clear();
    m_shown = -1;
    long foundRow = -1;
    ForEachRow(from, [&](long row, CDaoRecordset& rs) {
        m_matches = ScanRecord(row, rs);
        if (m_matches.empty())
            return TRUE;
        foundRow = row;
        return FALSE;
    });
    // A miss leaves m_bInProgress and m_shownRow as they are, so another call searches the same
    // remaining rows instead of starting over.
    if (foundRow < 0) {
        m_matches.clear();
        AfxMessageBox(IDP_DB_NOT_FOUND, MB_OK);
        return FALSE;
    }
    m_shownRow = foundRow;
    m_shown = 0;
    m_pDocument->Navigate(DBNAV_GOTO, foundRow);
    NoteShown();
    return TRUE;
}

BOOL CDBFindReplace::ReplaceMatch(long row, const Match& match, BOOL notify) {
    if (m_pDocument->GetCurrentRecord() != row && m_pDocument->Navigate(DBNAV_GOTO, row) < 0)
        return FALSE;
    CString text = m_pDocument->GetCellText(row, match.field);
    // The text is read afresh, so a match that now reaches past its end is refused.
    if (match.offset + match.length > text.GetLength())
        return FALSE;
    // Replacing offset 3, length 1 of "abcabc" with "xy" joins "abc", "xy" and "bc".
    CString updated =
        text.Left(match.offset) + m_options.replace + text.Mid(match.offset + match.length);
    // Every replacement of one search is one undo step: the document's step
    // while it is still this search's, else a new one. The record is saved
    // before its first replacement.
    std::unique_ptr<CDBUndoAction> step;
    auto* current = dynamic_cast<CDBUndoTableEdit*>(m_pDocument->GetUndoAction());
    const bool joined = current && current->GetSearchId() == m_nSearchId;
    // The step is taken out of the document because SetCellText can install an undo action of its
    // own, which would delete this one.
    if (joined)
        step = m_pDocument->TakeUndoAction();
    else
        step = std::make_unique<CDBUndoTableEdit>(m_pDocument, m_nSearchId);
    auto* edit = static_cast<CDBUndoTableEdit*>(step.get());
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    const long long key = index.KeyOfRow(row);
    if (!edit->HasRecord(key)) {
        CDaoRecordset* rs = m_pDocument->GetRecordset();
        try {
            rs->SetBookmark(index.BookmarkOfRow(row));
            edit->AddRecord({key, row, DBReadRecordValues(*rs)});
        } catch (CDaoException& e) {
            // A joined step goes back even on failure, or the search's earlier replacements could
            // no longer be undone. A new step holds nothing yet and is dropped.
            if (joined)
                m_pDocument->SetUndoAction(std::move(step));
            m_pDocument->ReportDaoException(e);
            return FALSE;
        }
    }
    const BOOL ok = m_pDocument->SetCellText(match.field, updated, notify);
    // The row step the store left gives way to this search's step.
    if (ok || joined)
        m_pDocument->SetUndoAction(std::move(step));
    return ok;
}

BOOL CDBFindReplace::Replace() {
    const Match* shown = GetShownMatch();
    // An AutoNumber value is never replaced: the step only goes on.
    if (!shown || !m_bReplaceable)
        return FindNext();
    Match m = *shown;
    if (!ReplaceMatch(m_shownRow, m, TRUE))
        return FALSE;
    // Later occurrences in the same field move by the change of length.
    int delta = m_options.replace.GetLength() - m.length;
    for (size_t i = size_t(m_shown) + 1; i < m_matches.size(); ++i)
        if (m_matches[i].field == m.field)
            m_matches[i].offset += delta;
    m_matches.erase(m_matches.begin() + m_shown);
    // FindNext advances m_shown before using it. After the erase, stepping back makes it land on
    // the occurrence that followed the replaced one, and the inserted text is not searched again.
    --m_shown;
    return FindNext();
}

long CDBFindReplace::ReplaceAll() {
    // A search in progress goes on from the occurrence it stands on (the
    // shown one, else the next one of the current record); a new search
    // starts from the first record.
    long from = 0;
    const Match* next = nullptr;
    if (m_bInProgress && m_shownRow >= 0) {
        const int at = GetShownMatch() ? m_shown : m_shown + 1;
        if (at >= 0 && at < int(m_matches.size()))
            next = &m_matches[size_t(at)];
        from = next ? m_shownRow : m_shownRow + 1;
    } else {
        BeginSearch();
    }
    // Field -1 means there is no starting occurrence, so nothing is filtered out of the first
    // record.
    const Match start = next ? *next : Match{-1, -1, -1};
    // All occurrences are collected before the first write, so replacement text that contains the
    // search text is not found again.
    std::vector<std::pair<long, std::vector<Match>>> hits;
    ForEachRow(from, [&](long row, CDaoRecordset& rs) {
        auto found = ScanRecord(row, rs, TRUE);
        if (row == from && start.field >= 0)
            std::erase_if(found, [&](const Match& m) {
                // Starting at field 2, offset 5, this drops matches in fields 0 and 1 and those
                // before offset 5 in field 2.
                return std::tie(m.field, m.offset) < std::tie(start.field, start.offset);
            });
        if (!found.empty())
            hits.emplace_back(row, std::move(found));
        return TRUE;
    });
    long replaced = 0;
    BOOL failed = FALSE;
    for (auto& [row, matches] : hits) {
        // Right to left within the record, so earlier offsets stay valid.
        for (size_t i = matches.size(); i-- > 0 && !failed;) {
            if (!ReplaceMatch(row, matches[i], FALSE)) {
                // Show the occurrence that could not be replaced.
                m_bInProgress = TRUE;
                m_shownRow = row;
                m_matches = matches;
                m_shown = int(i);
                NoteShown();
                failed = TRUE;
            } else {
                ++replaced;
            }
        }
        if (failed)
            break;
    }
    if (!failed) {
        // The search came to its end: a later step starts a new one.
        m_bInProgress = FALSE;
        m_matches.clear();
        m_shown = -1;
        m_shownRow = -1;
    }
    // The single replacements ran without notice, so one posted notice covers the batch, also when
    // it stopped at a failure after some had succeeded.
    if (replaced > 0)
        m_pDocument->SendChangeNotice(DBN_RECORDS_CHANGED, m_pDocument->GetSourceName(), TRUE,
                                      WM_DB_DATACHANGED2);
    else if (!failed)
        AfxMessageBox(IDP_DB_NOT_FOUND, MB_OK);
    return replaced;
}

// Marks the records that contain an occurrence and returns their number, not the number of
// occurrences. When nothing is found, the existing marks stay.
long CDBFindReplace::MarkAll() {
    CDBRecordIndex& index = m_pDocument->GetRecordIndex();
    std::vector<long> rows;
    BeginSearch();
    ForEachRow(0, [&](long row, CDaoRecordset& rs) {
        if (!ScanRecord(row, rs).empty())
            rows.push_back(row);
        return TRUE;
    });
    if (rows.empty()) {
        AfxMessageBox(IDP_DB_NOT_FOUND, MB_OK);
        return 0;
    }
    // Clearing has to wait until the scan is done: a search limited to marked records reads these
    // marks and would find nothing without them.
    index.ClearMarks();
    for (long r : rows)
        index.Mark(r, TRUE);
    m_pDocument->Navigate(DBNAV_GOTO, rows.back());
    return long(rows.size());
}
