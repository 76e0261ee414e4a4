// CDBCsvExport: writes the table or query open in a database window to a
// comma-separated file: a header line of the column names, then one line per
// record, with CR LF line ends and text in the program's code page.
#pragma once

#include "database/engine/dbdocumentbase.h"
#include "platform/dao/variant.h"

#include <vector>

class CDaoRecordset;

// What the export reads of the document: the open source, its table model and
// the record list with the user's selection.
class CDBCsvSource {
public:
    virtual ~CDBCsvSource() = default;
    // 1 table, 2 query, other: nothing open.
    virtual int GetSourceKind() const = 0;
    virtual CDBDocumentBase* GetDocument() = 0;
    virtual CDaoRecordset* GetRecordset() = 0;
    virtual int GetColumnCount() const = 0;
    virtual CString GetFieldDisplayName(int column) const = 0;
    virtual CString GetFieldName(int column) const = 0;
    virtual BOOL HasTextForm(int column) const = 0;
    // The selected columns in ascending order; empty when none is selected.
    virtual std::vector<int> GetSelectedColumns() const = 0;
    // Bookmarks of the marked records, else of every record, in index order.
    virtual std::vector<COleVariant> GetRecordBookmarks() const = 0;
    // Puts the recordset back on the record index's current record.
    virtual void RestoreCurrentRecord() = 0;
    // The save-failure report for the path.
    virtual void ReportSaveFailure(const CString& path) = 0;
};

class CDBCsvExport {
public:
    CDBCsvExport() = default;
    void SetDocument(CDBCsvSource* document) { m_pDocument = document; }
    void SetPath(const CString& path) { m_strPath = path; }
    BOOL Export();
    BOOL ExportSource();

    // One cell's text: strings quoted with inner quotes doubled; other values
    // quoted only when they hold a separator, quote or line break.
    static CString QuoteText(const CString& text);

private:
    CDBCsvSource* m_pDocument = nullptr;
    CString m_strPath;
};
