// The print loop's view of a label's merge link: the record range calls go
// to the database side installed for label documents (ILabelDatabaseService).
#pragma once

#include "shell/printing/print_loop.h"

class CZvDoc;
class ILabelDatabaseService;

class CLabelMergeSource : public IPrintMergeSource {
public:
    explicit CLabelMergeSource(CZvDoc& doc);
    // TRUE when the label has merged objects and a database side to read
    // their records: a job must then walk them.
    static BOOL HasRecords(CZvDoc& doc);

    BOOL SetPrintRange(DBPrintRange* range) override;
    LONG GetPrintCount(DBPrintRange* range) override;
    BOOL MoveFirst() override;
    BOOL MoveNext() override;
    void ClearPrintRange() override;
    LONG GetRecordCount() override;

private:
    CZvDoc& m_doc;
    ILabelDatabaseService* m_db;
};
