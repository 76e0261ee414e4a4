/*
 * Gathers the settings for a delimited text import, previews their effect and carries out the
 * import behind a progress window. Each settings handler writes into m_settings and then calls
 * FillPreview, which hands the settings to m_import and opens the file anew. OnOK settles the
 * table name, ImportFile feeds m_import's progress callback into a CDBProgressDlg, and ShowReport
 * turns m_report into messages. The path and the document have to be set before the dialog runs,
 * because the first preview and OK depend on them.
 */
#include "database/window/dbimportdlg.h"

#include "database/document/dbdocument.h"
#include "database/document/dbsettings.h"
#include "database/engine/dbstring.h"
#include "database/window/dbtreeview.h"
#include "platform/core/codepage.h"
#include "platform/core/editor_services.h"
#include "platform/core/paths.h"
#include "platform/dao/dao.h"
#include "platform/framework/msgbox.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>

#include <string>

// ---- CDBProgressDlg ----

CDBProgressDlg::CDBProgressDlg(CWnd* parent) : CDialog(IDD_DB_PROGRESS, parent) {}

BOOL CDBProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_DB_PROGRESS_BAR))) {
        bar->setRange(0, 100);
        // The counter can hold a range and position from before the window existed, so the bar
        // starts from it and not from zero.
        bar->setValue(m_counter.GetPercent());
    }
    SetDlgItemText(IDC_DB_PROGRESS_TEXT, m_strText);
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->ShowWindow(m_bCanCancel ? SW_SHOW : SW_HIDE);
    // Read once, while the window is being made: a later EnableCancel would neither show the
    // button nor block the other windows, yet Show would start to let user input through.
    if (m_bCanCancel && GetWidget())
        GetWidget()->window()->setWindowModality(Qt::ApplicationModal);
    return TRUE;
}

// The base handler is not called, so Escape cannot close the window under running work, even when
// cancelling is not enabled.
void CDBProgressDlg::OnCancel() {
    // The work ends itself when it next reports; the window stays until then.
    if (m_bCanCancel)
        m_bCancelled = TRUE;
}

void CDBProgressDlg::Step(std::int64_t n) {
    m_counter.Step(n);
    Show(m_counter);
}

void CDBProgressDlg::Show(const CDBProgressCounter& counter) {
    // Step passes m_counter itself and then nothing needs copying. A counter from outside replaces
    // the dialog's own, so later Steps and GetPos go on from its state.
    if (&counter != &m_counter)
        m_counter = counter;
    if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_DB_PROGRESS_BAR)))
        bar->setValue(m_counter.GetPercent());
    // Work that can be cancelled takes the click on Cancel; the window is
    // modal, so the rest of the program stays out of reach meanwhile.
    QCoreApplication::processEvents(m_bCanCancel ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
}

// Reads the bar back, so the result is what the user sees. QProgressBar ignores a value outside
// its range, so this can differ from the counter's percentage; without a bar the counter answers.
int CDBProgressDlg::GetPos() const {
    auto* bar = qobject_cast<QProgressBar*>(GetDlgItemWidget(IDC_DB_PROGRESS_BAR));
    return bar ? bar->value() : m_counter.GetPercent();
}

// ---- CDBImportDlg ----

BEGIN_MESSAGE_MAP(CDBImportDlg, CDialog)
ON_BN_CLICKED(IDC_DB_IMPORT_FIRSTLINE, &CDBImportDlg::OnFirstLine)
ON_CONTROL(CBN_SELCHANGE, IDC_DB_IMPORT_DELIMITER, &CDBImportDlg::OnDelimiterChanged)
ON_CONTROL(CBN_EDITCHANGE, IDC_DB_IMPORT_DELIMITER, &CDBImportDlg::OnDelimiterEdited)
ON_CONTROL(CBN_SELCHANGE, IDC_DB_IMPORT_ENCODING, &CDBImportDlg::OnEncodingChanged)
END_MESSAGE_MAP()

CDBImportDlg::CDBImportDlg(CWnd* parent)
    : CDialog(IDD_DB_IMPORT_TEXT, parent), m_import(DBImportSettings()) {}

QTableWidget* CDBImportDlg::GetPreview() const {
    return qobject_cast<QTableWidget*>(GetDlgItemWidget(IDC_DB_IMPORT_PREVIEW));
}

BOOL CDBImportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_IMPORT_DELIMITER))) {
        combo->setCurrentIndex(0);
        // OnDelimiterEdited limits typing to one character, but the text of a chosen entry has to
        // fit in the same field, so the limit follows its length. The minimum of 1 keeps an empty
        // entry from blocking the keyboard.
        if (QLineEdit* edit = combo->lineEdit())
            edit->setMaxLength(std::max(1, int(combo->currentText().size())));
    }
    if (auto* table = GetPreview()) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setShowGrid(true);
    }
    CheckDlgButton(IDC_DB_IMPORT_FIRSTLINE, 1);
    // Set together with the check box, because FillPreview looks at m_settings and not at the
    // control. The delimiter and encoding start from the defaults of DBImportSettings.
    m_settings.firstLineNames = TRUE;
    FillPreview();
    return TRUE;
}

void CDBImportDlg::OnFirstLine() {
    m_settings.firstLineNames = IsDlgButtonChecked(IDC_DB_IMPORT_FIRSTLINE) != 0;
    if (auto* table = GetPreview())
        table->horizontalHeader()->setVisible(m_settings.firstLineNames);
    FillPreview();
}

void CDBImportDlg::OnDelimiterChanged() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_IMPORT_DELIMITER));
    // The order must match the entries of the combo box: index 1 gives the tab, index 3 the
    // semicolon. An index of -1, when no entry is current, gives the comma.
    static const char kDelimiters[] = {',', '\t', ' ', ';'};
    int index = combo ? combo->currentIndex() : 0;
    m_settings.delimiter = index >= 0 && index < 4 ? kDelimiters[index] : ',';
    if (combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(std::max(1, int(combo->currentText().size())));
    // Emptying the field may have disabled OK; a chosen entry supplies a delimiter again.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(TRUE);
    FillPreview();
}

void CDBImportDlg::OnDelimiterEdited() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_IMPORT_DELIMITER));
    if (!combo)
        return;
    const QString text = combo->currentText();
    if (combo->findText(text) >= 0)
        return; // an entry was chosen: the selection change decides
    // The text was copied before this limit shortens the field, so the checks below work on what
    // was typed. With "xy" the field is cut to "x", and the delimiter becomes 'x' as well.
    if (combo->lineEdit())
        combo->lineEdit()->setMaxLength(1);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!text.isEmpty());
    // The last delimiter and its preview stay in place while the field is empty; OK is disabled
    // until there is a character again.
    if (text.isEmpty())
        return;
    // One typed character is the delimiter.
    CString typed = FromQString(text.left(1));
    m_settings.delimiter = typed.IsEmpty() ? ',' : typed[0];
    FillPreview();
}

void CDBImportDlg::OnEncodingChanged() {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_DB_IMPORT_ENCODING));
    // Index 1 means UTF-8; any other state, including no selection or no combo box, means
    // Shift-JIS.
    m_settings.encoding =
        combo && combo->currentIndex() == 1 ? DBTextEncoding::Utf8 : DBTextEncoding::ShiftJis;
    FillPreview();
}

void CDBImportDlg::FillPreview() {
    QTableWidget* table = GetPreview();
    if (!table)
        return;
    // Emptied before the file is opened, so that a file that cannot be read leaves an empty
    // preview and not the rows of the previous settings.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(0);
    m_import.SetSettings(m_settings);
    // The encoding goes to the reader and the remaining settings act through m_import, so both
    // need the current m_settings before Preview runs.
    CDBDelimitedReader reader(m_settings.encoding);
    if (!reader.Open(m_strPath))
        return;
    std::vector<std::vector<CString>> rows;
    // A local report keeps problems met during a preview out of m_report, which belongs to the
    // real import.
    DBImportReport report;
    m_import.Preview(reader, rows, report);
    const auto& names = m_import.GetColumnNames();
    table->setColumnCount(int(names.size()));
    QStringList headers;
    for (const CString& n : names)
        headers << ToQString(n);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setVisible(m_settings.firstLineNames);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[size_t(r)].size()); ++c)
            table->setItem(r, c, new QTableWidgetItem(ToQString(rows[size_t(r)][size_t(c)])));
    // The width follows the header text and not the cells: a name 50 pixels wide gets the minimum
    // of 80, one of 120 gets 135.
    for (int c = 0; c < table->columnCount(); ++c)
        table->setColumnWidth(
            c, std::max(80, table->fontMetrics().horizontalAdvance(headers.value(c)) + 15));
}

BOOL CDBImportDlg::ImportFile(CDaoDatabase* database) {
    m_progress.clear();
    // Cancelling is not enabled for this window, so Show holds back user input and the settings
    // cannot change while the import runs.
    CDBProgressDlg progress(this);
    progress.m_strText = PathNamePart(m_strPath);
    progress.Create(IDD_DB_PROGRESS, this);
    progress.SetWindowText(GetWindowText());
    progress.ShowWindow(SW_SHOW);
    m_import.SetSettings(m_settings);
    BOOL ok = m_import.ImportFile(database, m_strPath, m_strTable, m_report,
                                  [&](const CDBProgressCounter& c) {
                                      // Show moves the bar first, so GetPos records the value this
                                      // report led to.
                                      progress.Show(c);
                                      m_progress.push_back(progress.GetPos());
                                  });
    progress.DestroyWindow();
    return ok;
}

// An error ends the report at once. Without one, the two warnings are independent and can appear
// one after the other.
void CDBImportDlg::ShowReport() {
    CString text;
    if (m_report.errorMessage) {
        AfxFormatString1(text, m_report.errorMessage, std::to_string(m_report.errorLine).c_str());
        if (!m_report.errorDetail.IsEmpty())
            text += CString("\n") + m_report.errorDetail;
        AfxMessageBox(text, MB_OK);
        return;
    }
    if (m_report.fieldsCut) {
        AfxFormatString2(text, IDP_DB_IMPORT_FIELDS_CUT, std::to_string(m_report.fieldsCut).c_str(),
                         std::to_string(m_report.firstCutLine).c_str());
        AfxMessageBox(text, MB_OK);
    }
    if (m_report.firstExtraColumnsLine) {
        AfxFormatString1(text, IDP_DB_IMPORT_COLUMNS_DROPPED,
                         std::to_string(m_report.firstExtraColumnsLine).c_str());
        AfxMessageBox(text, MB_OK);
    }
}

void CDBImportDlg::OnOK() {
    CDaoDatabase* db = m_pDocument ? m_pDocument->GetDatabase() : nullptr;
    if (!db || !db->IsOpen())
        return;
    // Has to come before ImportFile, which takes the table name from m_strTable.
    m_strTable = DBMakeUniqueTableName(db, CDBTextImport::TableNameFromPath(m_strPath));
    if (m_strTable.IsEmpty())
        return; // the dialog stays open
    if (!ImportFile(db)) {
        ShowReport();
        return; // nothing was imported; the dialog stays open
    }
    // A successful import can still have cut fields or dropped columns, so the report is shown on
    // this path too.
    ShowReport();
    for (CView* v : m_pDocument->GetViews())
        if (auto* tree = dynamic_cast<CDBTreeView*>(v))
            tree->InsertObjectItem(DBKIND_TABLE, m_strTable, TRUE);
    // An import cannot be undone, and the step before it no longer lies
    // on top of what the database holds.
    m_pDocument->DiscardUndo();
    EndDialog(IDOK);
}
