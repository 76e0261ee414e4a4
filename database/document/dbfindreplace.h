// CDBFindReplace: finds a text in the records of a database document's open
// table, shows each occurrence (the record becomes current), replaces
// occurrences, or marks every record that has one. The search text is
// compared literally (width-blind, case-blind unless asked) with the text
// each value shows in the record list, so pattern characters of the query
// language ("*", "?", "#", "[") are plain characters here, and dates and
// currency match as they are displayed. Records are visited in list order in
// one pass over the table; rows are found from records through the record
// index's hash.
//
// "Selected fields only" limits a search to the record list's selected
// columns, or, with no column selected, to the records marked when the
// search started; with neither it searches everything. F3 always searches
// every field of every record.
#pragma once

#include "database/document/dbsettings.h"
#include "platform/core/cstring.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <functional>
#include <vector>

class CDBDocument;
class CDaoRecordset;

class CDBFindReplace {
public:
    struct Match {
        int field;
        int offset; // bytes into the field's text
        int length;
    };

    explicit CDBFindReplace(CDBDocument* document);

    BOOL OptionsChanged(const DBSearchOptions& options) const;
    // Takes the options (a new search) and saves them to the profile.
    void SetOptions(const DBSearchOptions& options);
    const DBSearchOptions& GetOptions() const { return m_options; }
    // The fields whose columns the record list has selected now; a search
    // that starts with "selected fields only" searches just these.
    void SetSelectedColumns(std::vector<int> fields) { m_selectedColumns = std::move(fields); }
    // What limits the search under way: its selected columns, or its marked records.
    BOOL IsColumnsOnly() const { return m_bColumnsOnly; }
    BOOL IsMarkedOnly() const { return m_bMarkedOnly; }

    // The occurrences in the text of one value.
    std::vector<Match> ScanText(int field, const CString& text) const;
    // The occurrences in the record of a row.
    std::vector<Match> ScanRow(long row);

    // Shows the next occurrence: the rest of the current record's, then the
    // first of the next record that has one. FALSE (message) at the end.
    BOOL FindNext();
    // Before F3 in the record list: the search covers every field again, and
    // goes on from the current record: from the occurrence shown there when
    // it still stands, else from the record's first occurrence (or the next
    // record's), also when the user moved to another record.
    void PrepareFindNext();
    const Match* GetShownMatch() const;
    // The user moved to another record: no occurrence is shown any more.
    void ForgetShown();
    long GetShownRow() const { return m_shownRow; }
    // Replaces the shown occurrence and shows the next one; with none shown
    // yet, only finds. FALSE when nothing is left or the value was refused.
    BOOL Replace();
    // FALSE while the occurrence shown lies in an AutoNumber field: it
    // cannot be replaced.
    BOOL IsReplaceable() const { return m_bReplaceable; }
    // Replaces every occurrence that can be written: from the occurrence a
    // search in progress stands on (the shown one, else the next one) to the
    // last record, or from the first record for a new search. The number
    // replaced.
    long ReplaceAll();
    // Marks exactly the records that have an occurrence; the number marked.
    // The last one becomes current.
    long MarkAll();

private:
    // Calls fn for each row from fromRow on, in list order, with the recordset
    // on its record; fn answers FALSE to stop.
    void ForEachRow(long fromRow, const std::function<BOOL(long, CDaoRecordset&)>& fn);
    // A search starts: what "selected fields only" limits it to.
    void BeginSearch();
    // forWriting: only fields a replacement can be written to.
    std::vector<Match> ScanRecord(long row, CDaoRecordset& rs, BOOL forWriting = FALSE);
    // The occurrence is shown: whether it can be replaced.
    void NoteShown();
    BOOL ReplaceMatch(long row, const Match& match, BOOL notify);
    // Starts a search of its own: its replacements make one undo step.
    void NewSearchId();

    CDBDocument* m_pDocument;
    DBSearchOptions m_options;
    BOOL m_bInProgress = FALSE;
    long m_shownRow = -1;
    std::vector<Match> m_matches;
    int m_shown = -1;
    // Names this search's undo step, so later replacements join it while it
    // is still the document's step.
    unsigned long long m_nSearchId = 0;
    std::vector<int> m_selectedColumns;
    // Per field: searched in columns-only mode.
    std::vector<bool> m_columnSearched;
    BOOL m_bColumnsOnly = FALSE;
    BOOL m_bMarkedOnly = FALSE;
    BOOL m_bReplaceable = TRUE;
};
