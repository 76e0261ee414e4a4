/*
 * Exports the records of the open source as comma-separated text, one line per record under a
 * header of display names. Export admits the source kinds it can handle and ExportSource does the
 * work: it picks the columns, steps the document's own recordset through the bookmarks, and
 * formats values with Cell and QuoteText. Output goes to a temporary file that replaces the target
 * only after every read, write and close has succeeded.
 */
#include "database/engine/dbcsvexport.h"

#include "platform/core/paths.h"
#include "platform/dao/daorecordset.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
// Strings are quoted whatever they hold; other values only when their text needs it. A Yes/No
// value takes its words from the document and is left empty without one.
CString Cell(const COleVariant& v, CDBDocumentBase* doc) {
    if (v.vt == VT_BSTR)
        return CDBCsvExport::QuoteText(v.strVal);
    CString text = v.vt == VT_BOOL ? (doc ? doc->BooleanToText(v.boolVal != 0) : CString())
                                   : DBValueToText(v, nullptr);
    // A decimal comma, a quote or a line break must not split the column.
    if (text.FindOneOf(",\"\r\n") >= 0)
        return CDBCsvExport::QuoteText(text);
    return text;
}
} // namespace

// Each inner quote is copied together with the text before it and then doubled: a"b becomes
// "a""b". An empty text gives a pair of quotes.
CString CDBCsvExport::QuoteText(const CString& text) {
    CString out = "\"";
    const std::string& s = text.str();
    size_t start = 0, q;
    while ((q = s.find('"', start)) != std::string::npos) {
        out += CString(s.substr(start, q - start + 1)) + "\"";
        start = q + 1;
    }
    out += CString(s.substr(start));
    out += "\"";
    return out;
}

BOOL CDBCsvExport::Export() {
    if (!m_pDocument)
        return FALSE;
    int kind = m_pDocument->GetSourceKind();
    if (kind == 1 || kind == 2)
        return ExportSource();
    return FALSE;
}

BOOL CDBCsvExport::ExportSource() {
    CDBDocumentBase* doc = m_pDocument->GetDocument();
    std::vector<int> columns = m_pDocument->GetSelectedColumns();
    // No selected columns means all of them.
    if (columns.empty())
        for (int c = 0; c < m_pDocument->GetColumnCount(); ++c)
            columns.push_back(c);
    // Written beside the target and renamed into place, so a failed write
    // leaves an existing file as it was.
    std::unique_ptr<CSafeSaveFile> save;
    try {
        save = std::make_unique<CSafeSaveFile>(m_strPath);
    } catch (CFileException&) {
        m_pDocument->ReportSaveFailure(m_strPath);
        return FALSE;
    }
    FILE* f = std::fopen(save->NativeTempPath().c_str(), "wb");
    // Once ok is false it stays so: later writes do nothing, which also covers a file that could
    // not be opened, and the record loop stops.
    bool ok = f != nullptr;
    auto write = [&](const CString& line) {
        if (ok &&
            std::fwrite(line.c_str(), 1, size_t(line.GetLength()), f) != size_t(line.GetLength()))
            ok = false;
        if (ok && std::fwrite("\r\n", 1, 2, f) != 2)
            ok = false;
    };
    CString header;
    for (size_t i = 0; i < columns.size(); ++i) {
        CString name = QuoteText(m_pDocument->GetFieldDisplayName(columns[i]));
        header += i ? "," + name : name;
    }
    write(header);
    bool daoFailed = false;
    CDaoRecordset* rs = m_pDocument->GetRecordset();
    try {
        for (const COleVariant& bm : m_pDocument->GetRecordBookmarks()) {
            if (!ok)
                break;
            rs->SetBookmark(bm);
            CString line;
            for (size_t i = 0; i < columns.size(); ++i) {
                // The comma comes before the test for a text form, so a column without one leaves
                // an empty cell and later cells stay under their headers: "a",,5.
                if (i)
                    line += ",";
                if (!m_pDocument->HasTextForm(columns[i]))
                    continue;
                line += Cell(rs->GetFieldValue(m_pDocument->GetFieldName(columns[i])), doc);
            }
            write(line);
        }
    } catch (CDaoException& e) {
        daoFailed = true;
        if (doc)
            doc->ReportDaoException(e);
    }
    // The loop moved the recordset the document itself uses, so its current record has to be set
    // again. This is not tried after a data-access failure.
    if (!daoFailed)
        m_pDocument->RestoreCurrentRecord();
    // Buffered data may reach the disk only now, so a full disk can first show up in the flush or
    // the close. Both must come before Commit renames the file.
    if (f && std::fflush(f) != 0)
        ok = false;
    if (f && std::fclose(f) != 0)
        ok = false;
    // A read failure (already reported) leaves a part of the records: the temporary
    // file goes with `save` and a file that was there stays as it was.
    if (daoFailed)
        return FALSE;
    if (!ok || !save->Commit()) {
        m_pDocument->ReportSaveFailure(m_strPath);
        return FALSE;
    }
    return TRUE;
}
