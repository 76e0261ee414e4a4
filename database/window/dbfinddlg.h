// The find, replace and sort dialogs of a database window. Find and replace
// keep the search options of the profile, drive the document's find and
// replace engine while they stay open (each result shows in the record list
// behind them) and leave the engine to the document for later steps. The
// sort dialog fills the document's sort order from up to three fields.
#pragma once

#include "database/document/dbsettings.h"
#include "platform/framework/dialog.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include <vector>

class CDBDocument;
class QComboBox;

constexpr UINT ID_DB_REPLACE = ID_EDIT_REPLACE;

// A search or replacement text that would end the engine's pattern: a
// double quote, "|", "[" or the full-width left square bracket (checked on
// the code-page text, character by character).
BOOL DBHasForbiddenSearchChar(const CString& text);

// What the find and replace dialogs share: the options, the check boxes and
// the engine steps.
class CDBSearchDlg : public CDialog {
public:
    CDBSearchDlg(UINT templateId, CWnd* parent);
    void SetDocument(CDBDocument* document) { m_pDocument = document; }
    BOOL OnInitDialog() override;
    void OnSearchChanged();
    const DBSearchOptions& GetOptions() const { return m_options; }

protected:
    // Reads the controls back; FALSE (message 17634) when a text is refused.
    BOOL ReadOptions();
    // Gives changed options to the document's engine (made when missing);
    // newSearch forces a new search from the first record.
    class CDBFindReplace* PrepareEngine(BOOL newSearch);
    virtual void UpdateButtons();
    CDBDocument* m_pDocument = nullptr;
    DBSearchOptions m_options;
    BOOL m_bHasWidthOption = FALSE;
};

class CDBFindDlg : public CDBSearchDlg {
public:
    explicit CDBFindDlg(CWnd* parent = nullptr);
    void OnFindNext();
    void OnFindAll();
    BOOL IsNothingFound() const { return m_bNothingFound; }
    // Whether Find all closed the dialog (its marks stay).
    BOOL HasFoundAll() const { return m_bFoundAll; }

protected:
    void UpdateButtons() override;
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bNothingFound = FALSE;
    BOOL m_bFoundAll = FALSE;
};

class CDBReplaceDlg : public CDBSearchDlg {
public:
    explicit CDBReplaceDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();

protected:
    void UpdateButtons() override;
    DECLARE_MESSAGE_MAP()

private:
    void Step(int how);
};

// The document's sort order: stored field names by row (a row without a
// field keeps an empty entry when a later row has one) and their directions.
struct DBSortSpec {
    std::vector<CString> names;
    BOOL ascending[3] = {TRUE, TRUE, TRUE};
};

class CDBSortDlg : public CDialog {
public:
    explicit CDBSortDlg(CWnd* parent = nullptr);
    void SetDocument(CDBDocument* document) { m_pDocument = document; }
    // The fields chosen beforehand (the record list's selected columns, by ordinal).
    void SetPreselection(const std::vector<int>& ordinals) { m_preselected = ordinals; }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnFieldChanged(int row);
    void OnFieldEdited(int row);
    const DBSortSpec& GetSpec() const { return m_spec; }

protected:
    DECLARE_MESSAGE_MAP()

private:
    QComboBox* Box(int row) const;
    // The ordinal of the field chosen in the row, or -1.
    int ChosenOrdinal(int row) const;
    void EnableRow(int row, BOOL enable);
    void UpdateOk();
    void OnField0() { OnFieldChanged(0); }
    void OnField1() { OnFieldChanged(1); }
    void OnField2() { OnFieldChanged(2); }
    void OnEdit0() { OnFieldEdited(0); }
    void OnEdit1() { OnFieldEdited(1); }
    void OnEdit2() { OnFieldEdited(2); }

    CDBDocument* m_pDocument = nullptr;
    std::vector<int> m_preselected;
    DBSortSpec m_spec;
};

// The commands: each ends the cell edit first and works on the open table.
void DBRunFind(CDBDocument* document, CWnd* parent);
void DBRunReplace(CDBDocument* document, CWnd* parent);
// Runs the sort dialog and sorts the open table by its choice; TRUE when sorted.
BOOL DBRunSort(CDBDocument* document, CWnd* parent);
