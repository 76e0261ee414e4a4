// The text import dialog: the first records of a delimited text file in a
// preview, the delimiter, the file's encoding and whether the first line
// holds the field names; OK imports the file into a new table of the
// database and shows it in the table tree. And the progress dialog that the
// import shows while it reads the file.
#pragma once

#include "database/document/dbobjectdesc.h"
#include "database/window/dbtextimport.h"
#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

class CDBDocument;
class QTableWidget;

class CDBProgressDlg : public CDialog {
public:
    explicit CDBProgressDlg(CWnd* parent = nullptr);
    // Before the window is made.
    void SetRange(std::int64_t start, std::int64_t total) { m_counter.SetRange(start, total); }
    void Step(std::int64_t n);
    // Shows the counter's state (the import counts on its own).
    void Show(const CDBProgressCounter& counter);
    int GetPos() const;
    BOOL OnInitDialog() override;
    // Before the window is made: a Cancel button (and Escape) that the work
    // asks about with IsCancelled; the dialog then takes the user's input
    // while the work runs and keeps it from every other window.
    void EnableCancel() { m_bCanCancel = TRUE; }
    BOOL IsCancelled() const { return m_bCancelled; }
    void OnCancel() override;
    CString m_strText;

private:
    CDBProgressCounter m_counter;
    BOOL m_bCanCancel = FALSE;
    BOOL m_bCancelled = FALSE;
};

class CDBImportDlg : public CDialog {
public:
    explicit CDBImportDlg(CWnd* parent = nullptr);
    void SetPath(const CString& path) { m_strPath = path; }
    void SetDocument(CDBDocument* document) { m_pDocument = document; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Imports into the document's database under GetTableName(); the report
    // tells what went wrong or what was cut.
    BOOL ImportFile(CDaoDatabase* database);

    void OnFirstLine();
    void OnDelimiterChanged();
    void OnDelimiterEdited();
    void OnEncodingChanged();
    void FillPreview();

    const CString& GetTableName() const { return m_strTable; }
    const DBImportReport& GetReport() const { return m_report; }
    const CDBTextImport& GetImport() const { return m_import; }
    char GetDelimiter() const { return m_settings.delimiter; }
    QTableWidget* GetPreview() const;
    // The progress seen by the last import, in percent, in order.
    const std::vector<int>& GetProgressSeen() const { return m_progress; }

protected:
    DECLARE_MESSAGE_MAP()

private:
    void ShowReport();
    CString m_strPath;
    CDBDocument* m_pDocument = nullptr;
    DBImportSettings m_settings;
    CDBTextImport m_import;
    CString m_strTable;
    DBImportReport m_report;
    std::vector<int> m_progress;
};
