/*
 * Forwards the print loop's record calls to the database service, passing the label's merge link
 * with each. The service is looked up once, at construction, and may be null.
 */
#include "shell/printing/label_merge_source.h"

#include "document/label/label_view.h"
#include "document/label/zvdoc.h"
#include "document/objects/dbmerge.h"

CLabelMergeSource::CLabelMergeSource(CZvDoc& doc) : m_doc(doc), m_db(GetLabelDatabaseService()) {}

BOOL CLabelMergeSource::HasRecords(CZvDoc& doc) {
    // Statistics are gathered only once a link and a service are known to exist.
    if (doc.GetMerge().IsEmpty() || !GetLabelDatabaseService())
        return FALSE;
    LabelStatistics stats;
    doc.GetStatistics(stats, FALSE);
    return stats.mergedCount != 0;
}

BOOL CLabelMergeSource::SetPrintRange(DBPrintRange* range) {
    if (range)
        range->position = 0;
    // Without a service the range counts as set, but the count is 0 and MoveFirst fails, so no
    // record is walked.
    return m_db ? m_db->SetPrintRange(m_doc.GetMerge(), range) : TRUE;
}

LONG CLabelMergeSource::GetPrintCount(DBPrintRange* range) {
    return m_db ? m_db->GetPrintCount(m_doc.GetMerge(), range) : 0;
}

BOOL CLabelMergeSource::MoveFirst() {
    return m_db && m_db->MoveFirst(m_doc.GetMerge());
}

BOOL CLabelMergeSource::MoveNext() {
    return m_db && m_db->MoveNext(m_doc.GetMerge());
}

void CLabelMergeSource::ClearPrintRange() {
    if (m_db)
        m_db->ClearPrintRange(m_doc.GetMerge());
}

LONG CLabelMergeSource::GetRecordCount() {
    return m_db ? m_db->GetRecordCount(m_doc.GetMerge()) : 0;
}
