/*
 * Runs find, replace and sort on the open table through modal dialogs over the record list. The
 * find and replace dialogs share a base that reads the controls into one option set and keeps the
 * search engine in the document, so a search goes on from one button press to the next. A step
 * reads the options, closes the open cell editor, prepares the engine, runs it and shows the
 * result in the grid. Search mode begins before such a dialog and ends after it. The sort dialog
 * collects up to three fields with their directions, and the document does the sorting.
 */
#include "database/window/dbfinddlg.h"

#include "database/document/dbdocument.h"
#include "database/document/dbfindreplace.h"
#include "database/engine/dbfieldtypes.h"
#include "database/window/dbfindshow.h"
#include "database/window/dbframe.h"
#include "database/window/dbrecordedit.h"
#include "database/window/dbwindefs.h"
#include "platform/core/dbcs.h"
#include "platform/core/editor_services.h"
#include "platform/dao/dao.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/textconv.h"
#include "platform/framework/view.h"

#include <algorithm>

#include <QComboBox>

namespace {

// Null when the parent is no database frame or its record pane is no record view. The helpers
// below build on this, so they also work without a record list.
IDBRecordView* RecordViewOf(CWnd* parent) {
    auto* frame = dynamic_cast<CDBFrame*>(parent);
    return frame ? dynamic_cast<IDBRecordView*>(frame->GetRecordPane()) : nullptr;
}

// FALSE means the view would not end the edit, and the callers then give up their command. Without
// a record view there is no edit to end, so the answer is TRUE.
BOOL EndCellEdit(CWnd* parent) {
    IDBRecordView* view = RecordViewOf(parent);
    return view ? view->EndEdit(TRUE, TRUE, TRUE, nullptr) : TRUE;
}

void ReloadRecordView(CWnd* parent) {
    if (IDBRecordView* view = RecordViewOf(parent))
        view->ReloadRecords();
}

CDBRecordEdit* RecordEditOf(CWnd* parent) {
    IDBRecordView* view = RecordViewOf(parent);
    return view ? dynamic_cast<CDBRecordEdit*>(view->GetRecordEdit()) : nullptr;
}

// The record list shows the record a step made current, with the cell
// editor open on the occurrence the step found.
void ShowCurrentRecord(CDBDocument* document, CWnd* parent) {
    IDBRecordView* view = RecordViewOf(parent);
    if (!view || !document || document->GetCurrentRecord() < 0)
        return;
    IDBRecordGrid* grid = view->GetGrid();
    grid->EnsureRowVisible(document->GetCurrentRecord());
    grid->InvalidateGrid();
    view->RedrawRowHeaders(-1, -1);
    DBShowFoundText(document, view);
}

} // namespace

// Walks by characters, not bytes, because the second byte of a double-byte character can equal a
// barred one: the Shift-JIS long vowel mark is 0x81 0x5B, and 0x5B alone is '['. A lead byte at
// the very end has no partner and is tested as a single byte.
BOOL DBHasForbiddenSearchChar(const CString& text) {
    const char* p = text.c_str();
    while (*p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (IsDBCSLeadByte(c) && p[1]) {
            if (c == 0x81 && static_cast<unsigned char>(p[1]) == 0x6D)
                return TRUE; // the full-width left square bracket
            p += 2;
            continue;
        }
        if (c == '"' || c == '|' || c == '[')
            return TRUE;
        ++p;
    }
    return FALSE;
}

void DBShowFoundText(CDBDocument* document, IDBRecordView* view) {
    CDBFindReplace* engine = document ? document->GetFindEngine() : nullptr;
    const CDBFindReplace::Match* match = engine ? engine->GetShownMatch() : nullptr;
    // A match in a row other than the current one is not shown, so no editor opens away from the
    // current record.
    if (!view || !match || engine->GetShownRow() != document->GetCurrentRecord())
        return;
    // A copy stays valid whatever the grid and editor calls below do to the engine's match.
    const CDBFindReplace::Match shown = *match;
    const long row = engine->GetShownRow();
    IDBRecordGrid* grid = view->GetGrid();
    grid->EnsureRowVisible(row);
    grid->EnsureColumnVisible(shown.field);
    auto* request = new EditRequest;
    request->row = row;
    request->column = shown.field;
    grid->GetCellRect(row, shown.field, request->cell);
    // Same-row editing keeps the column selection the search may be limited to.
    if (!view->EditCell(request, DBEDIT_SAMEROW))
        return;
    // The cell editor is looked up after EditCell succeeded, so selecting the occurrence has to be
    // the last step.
    if (auto* edit = dynamic_cast<CDBRecordEdit*>(view->GetRecordEdit()))
        if (CDBCellEdit* editor = edit->GetCellEditWindow())
            editor->SelectBytes(shown.offset, shown.length);
}

namespace {
// The columns selected in the record list; none when no column is selected
// (the view's selected fields then stand for every field).
std::vector<int> SelectedColumns(IDBRecordView* view) {
    IDBRecordGrid* grid = view ? view->GetGrid() : nullptr;
    if (!grid || grid->GetSelectedColumnCount() == 0)
        return {};
    return grid->GetSelectedColumns();
}
} // namespace

// ---- CDBSearchDlg ----

CDBSearchDlg::CDBSearchDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CDBSearchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadSearchOptions(m_options);
    // Without the width box ReadOptions stores halfFull as off.
    m_bHasWidthOption = GetDlgItem(IDC_DB_FIND_WIDTH) != nullptr;
    // Selected fields only needs marked records or selected columns.
    const BOOL columns = !SelectedColumns(RecordViewOf(m_pParentWnd)).empty();
    const BOOL marks = m_pDocument && m_pDocument->GetRecordIndex().GetMarkCount() > 0;
    if (!columns && !marks) {
        // The loaded option is cleared along with disabling the box, because the box is checked
        // from it below and ReadOptions reads it back.
        m_options.selectedFieldOnly = FALSE;
        if (CWnd* box = GetDlgItem(IDC_DB_FIND_SELECTED))
            box->EnableWindow(FALSE);
    }
    SetDlgItemText(IDC_DB_FIND_TEXT, m_options.search);
    if (GetDlgItem(IDC_DB_REPLACE_TEXT))
        SetDlgItemText(IDC_DB_REPLACE_TEXT, m_options.replace);
    CheckDlgButton(IDC_DB_FIND_CASE, m_options.matchCase ? 1 : 0);
    CheckDlgButton(IDC_DB_FIND_WIDTH, m_options.halfFull ? 1 : 0);
    CheckDlgButton(IDC_DB_FIND_WHOLE, m_options.wholeField ? 1 : 0);
    CheckDlgButton(IDC_DB_FIND_SELECTED, m_options.selectedFieldOnly ? 1 : 0);
    // An engine of an earlier search is dropped; the first step makes a new one.
    if (m_pDocument)
        m_pDocument->SetFindEngine(nullptr);
    UpdateButtons();
    return TRUE;
}

void CDBSearchDlg::OnSearchChanged() {
    UpdateButtons();
}

// Empty in the base; CDBFindDlg and CDBReplaceDlg each define their own for the buttons they have.
void CDBSearchDlg::UpdateButtons() {}

// Collects into a copy and stores it at the end, so a barred character leaves m_options as it was,
// and callers stop on FALSE. Without a replacement box the earlier replacement text is carried
// along unchanged.
BOOL CDBSearchDlg::ReadOptions() {
    DBSearchOptions read = m_options;
    read.search = GetDlgItemText(IDC_DB_FIND_TEXT);
    if (GetDlgItem(IDC_DB_REPLACE_TEXT))
        read.replace = GetDlgItemText(IDC_DB_REPLACE_TEXT);
    if (DBHasForbiddenSearchChar(read.search) ||
        (GetDlgItem(IDC_DB_REPLACE_TEXT) && DBHasForbiddenSearchChar(read.replace))) {
        AfxMessageBox(IDP_DB_FIND_BAD_CHAR, MB_OK);
        return FALSE;
    }
    read.matchCase = IsDlgButtonChecked(IDC_DB_FIND_CASE) ? TRUE : FALSE;
    read.halfFull = m_bHasWidthOption && IsDlgButtonChecked(IDC_DB_FIND_WIDTH) ? TRUE : FALSE;
    read.wholeField = IsDlgButtonChecked(IDC_DB_FIND_WHOLE) ? TRUE : FALSE;
    read.selectedFieldOnly = IsDlgButtonChecked(IDC_DB_FIND_SELECTED) ? TRUE : FALSE;
    m_options = read;
    return TRUE;
}

// Gives null without a document or loaded rows, and the step then does nothing. A newly made
// engine must get its options, so newSearch is forced on for it. An existing engine gets them
// again only when the caller asks for a new search or the options differ.
CDBFindReplace* CDBSearchDlg::PrepareEngine(BOOL newSearch) {
    if (!m_pDocument || !m_pDocument->AreRowsLoaded())
        return nullptr;
    CDBFindReplace* engine = m_pDocument->GetFindEngine();
    if (!engine) {
        m_pDocument->SetFindEngine(std::make_unique<CDBFindReplace>(m_pDocument));
        engine = m_pDocument->GetFindEngine();
        newSearch = TRUE;
    }
    if (newSearch || engine->OptionsChanged(m_options))
        engine->SetOptions(m_options);
    // A search that starts now may be limited to these columns.
    engine->SetSelectedColumns(SelectedColumns(RecordViewOf(m_pParentWnd)));
    return engine;
}

// ---- CDBFindDlg ----

BEGIN_MESSAGE_MAP(CDBFindDlg, CDialog)
ON_EN_CHANGE(IDC_DB_FIND_TEXT, &CDBFindDlg::OnSearchChanged)
ON_BN_CLICKED(IDC_DB_FIND_NEXT, &CDBFindDlg::OnFindNext)
ON_BN_CLICKED(IDC_DB_FIND_ALL, &CDBFindDlg::OnFindAll)
END_MESSAGE_MAP()

CDBFindDlg::CDBFindDlg(CWnd* parent) : CDBSearchDlg(IDD_DB_FIND, parent) {}

// An empty search text turns both buttons off, so a press always has something to look for.
void CDBFindDlg::UpdateButtons() {
    const BOOL text = !GetDlgItemText(IDC_DB_FIND_TEXT).IsEmpty();
    for (UINT id : {IDC_DB_FIND_NEXT, IDC_DB_FIND_ALL})
        if (CWnd* b = GetDlgItem(id))
            b->EnableWindow(text);
}

void CDBFindDlg::OnFindNext() {
    // The editor a step opened on the last occurrence closes first.
    if (!ReadOptions() || !EndCellEdit(m_pParentWnd))
        return;
    // After a step that found nothing, the options are set again even if they are unchanged, so
    // this press begins a new search.
    CDBFindReplace* engine = PrepareEngine(m_bNothingFound);
    if (!engine)
        return;
    m_bNothingFound = !engine->FindNext();
    ShowCurrentRecord(m_pDocument, m_pParentWnd);
}

void CDBFindDlg::OnFindAll() {
    if (!ReadOptions() || !EndCellEdit(m_pParentWnd))
        return;
    // Marking always starts from the first record.
    CDBFindReplace* engine = PrepareEngine(TRUE);
    if (!engine)
        return;
    engine->MarkAll();
    // DBRunFind asks for this flag once the dialog has closed, and EndSearch then leaves the marks
    // in place.
    m_bFoundAll = TRUE;
    ReloadRecordView(m_pParentWnd);
    // The result code carries no meaning here, since DBRunFind does not look at it.
    EndDialog(IDCANCEL);
}

// ---- CDBReplaceDlg ----

BEGIN_MESSAGE_MAP(CDBReplaceDlg, CDialog)
ON_EN_CHANGE(IDC_DB_FIND_TEXT, &CDBReplaceDlg::OnSearchChanged)
ON_BN_CLICKED(IDC_DB_FIND_NEXT, &CDBReplaceDlg::OnFindNext)
ON_BN_CLICKED(IDC_DB_REPLACE_ONE, &CDBReplaceDlg::OnReplace)
ON_BN_CLICKED(IDC_DB_REPLACE_ALL, &CDBReplaceDlg::OnReplaceAll)
END_MESSAGE_MAP()

CDBReplaceDlg::CDBReplaceDlg(CWnd* parent) : CDBSearchDlg(IDD_DB_REPLACE, parent) {}

BOOL CDBReplaceDlg::OnInitDialog() {
    return CDBSearchDlg::OnInitDialog();
}

// Goes by the search text alone, so it also turns the replace buttons back on after Step disabled
// them for an occurrence that cannot be replaced.
void CDBReplaceDlg::UpdateButtons() {
    const BOOL text = !GetDlgItemText(IDC_DB_FIND_TEXT).IsEmpty();
    for (UINT id : {IDC_DB_FIND_NEXT, IDC_DB_REPLACE_ONE, IDC_DB_REPLACE_ALL})
        if (CWnd* b = GetDlgItem(id))
            b->EnableWindow(text);
}

// The number picks the branch in Step: 2 finds the next occurrence, 6 replaces the shown one, and
// 5 reaches the default branch, which replaces all.
void CDBReplaceDlg::OnFindNext() {
    Step(2);
}
void CDBReplaceDlg::OnReplace() {
    Step(6);
}
void CDBReplaceDlg::OnReplaceAll() {
    // Here the edit ends before the options are read, so the editor is closed even when a barred
    // character then stops the step.
    if (!EndCellEdit(m_pParentWnd))
        return;
    Step(5);
}

void CDBReplaceDlg::Step(int how) {
    if (!ReadOptions() || !EndCellEdit(m_pParentWnd))
        return;
    CDBFindReplace* engine = PrepareEngine(FALSE);
    if (!engine)
        return;
    BOOL more = FALSE;
    switch (how) {
    case 2:
        more = engine->FindNext();
        break;
    case 6: {
        // The row whose occurrence is replaced shows its new text.
        const long replaced = engine->GetShownMatch() ? engine->GetShownRow() : -1;
        more = engine->Replace();
        if (IDBRecordView* view = RecordViewOf(m_pParentWnd); view && replaced >= 0)
            view->GetGrid()->ReadRow(replaced);
        break;
    }
    default:
        // Any number of rows can change here, so the whole list is reloaded, not one row. With
        // more at FALSE the engine is dropped below in any case.
        engine->ReplaceAll();
        more = FALSE;
        ReloadRecordView(m_pParentWnd);
        break;
    }
    // An occurrence a Replace all could not replace is shown.
    ShowCurrentRecord(m_pDocument, m_pParentWnd);
    // A step that came to the end starts the next one anew, and the buttons
    // follow the search text again.
    if (!more) {
        // Comes after the showing above, which takes the match from this engine. The return is
        // needed too, because the code below still uses the engine pointer.
        m_pDocument->SetFindEngine(nullptr);
        UpdateButtons();
        return;
    }
    // An occurrence in an AutoNumber field can only be passed over.
    for (UINT id : {IDC_DB_REPLACE_ONE, IDC_DB_REPLACE_ALL})
        if (CWnd* b = GetDlgItem(id))
            b->EnableWindow(engine->IsReplaceable());
}

// ---- CDBSortDlg ----

BEGIN_MESSAGE_MAP(CDBSortDlg, CDialog)
ON_CBN_SELCHANGE(IDC_DB_SORT_FIELD1, &CDBSortDlg::OnField0)
ON_CBN_SELCHANGE(IDC_DB_SORT_FIELD1 + 1, &CDBSortDlg::OnField1)
ON_CBN_SELCHANGE(IDC_DB_SORT_FIELD1 + 2, &CDBSortDlg::OnField2)
ON_CONTROL(CBN_EDITCHANGE, IDC_DB_SORT_FIELD1, &CDBSortDlg::OnEdit0)
ON_CONTROL(CBN_EDITCHANGE, IDC_DB_SORT_FIELD1 + 1, &CDBSortDlg::OnEdit1)
ON_CONTROL(CBN_EDITCHANGE, IDC_DB_SORT_FIELD1 + 2, &CDBSortDlg::OnEdit2)
END_MESSAGE_MAP()

CDBSortDlg::CDBSortDlg(CWnd* parent) : CDialog(IDD_DB_SORT, parent) {}

// The three field boxes have consecutive ids, so row runs from 0 to 2. The direction buttons in
// EnableRow are numbered the same way.
QComboBox* CDBSortDlg::Box(int row) const {
    return qobject_cast<QComboBox*>(GetDlgItemWidget(int(IDC_DB_SORT_FIELD1) + row));
}

// Entry 0 is the none entry and a negative index means no entry; both give -1. The field ordinal
// comes from the item data, because the box index is shifted by the none entry and by the fields
// left out.
int CDBSortDlg::ChosenOrdinal(int row) const {
    QComboBox* box = Box(row);
    if (!box || box->currentIndex() <= 0)
        return -1;
    return box->itemData(box->currentIndex()).toInt();
}

void CDBSortDlg::EnableRow(int row, BOOL enable) {
    for (UINT id : {IDC_DB_SORT_ASC1 + row, IDC_DB_SORT_DESC1 + row})
        if (CWnd* b = GetDlgItem(int(id)))
            b->EnableWindow(enable);
}

// One chosen row is enough, and it need not be the first.
void CDBSortDlg::UpdateOk() {
    BOOL any = FALSE;
    for (int row = 0; row < 3; ++row)
        any = any || ChosenOrdinal(row) >= 0;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(any);
}

BOOL CDBSortDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CDaoTableDef* def = m_pDocument ? m_pDocument->GetTableDef() : nullptr;
    // Candidates: every field but Memo and Long Binary, in ordinal order.
    std::vector<std::pair<int, CString>> candidates;
    if (def && def->IsOpen()) {
        // A DAO failure part way ends the reading and keeps the fields collected so far.
        try {
            for (short i = 0, n = def->GetFieldCount(); i < n; ++i) {
                CDaoFieldInfo info;
                def->GetFieldInfo(i, info, AFX_DAO_ALL_INFO);
                if (info.m_nType == dbMemo || info.m_nType == dbLongBinary)
                    continue;
                // The caption is just for show; OnOK finds the field name again through the
                // ordinal.
                candidates.emplace_back(i, info.m_strCaption.IsEmpty() ? info.m_strName
                                                                       : info.m_strCaption);
            }
        } catch (CDaoException&) {
        }
    }
    // Keeps the order of the selected columns and drops those that are no candidates. With columns
    // 4 and 2 selected and 4 a Memo field, row 0 starts on field 2 and the other rows on none.
    std::vector<int> preselected;
    for (int ordinal : m_preselected)
        for (auto& c : candidates)
            if (c.first == ordinal)
                preselected.push_back(ordinal);
    std::string none = EditorServices().LoadString(IDS_DB_SORT_NONE);
    for (int row = 0; row < 3; ++row) {
        QComboBox* box = Box(row);
        if (!box)
            continue;
        // Signals stay blocked during the fill, or the change handlers could run while later boxes
        // are still unfilled.
        box->blockSignals(true);
        box->clear();
        box->addItem(QString::fromStdString(none.empty() ? "(none)" : none), -1);
        for (auto& [ordinal, name] : candidates)
            box->addItem(zvfw::ToQString(name), ordinal);
        int index = 0;
        if (row < int(preselected.size()))
            index = box->findData(preselected[size_t(row)]);
        // findData gives -1 for a value the box does not hold; the max turns that into the none
        // entry.
        box->setCurrentIndex(std::max(0, index));
        box->blockSignals(false);
        EnableRow(row, index > 0);
        // Each row starts as ascending, even while its buttons are disabled.
        CheckDlgButton(IDC_DB_SORT_ASC1 + row, 1);
        CheckDlgButton(IDC_DB_SORT_DESC1 + row, 0);
    }
    UpdateOk();
    return TRUE;
}

// A pick from the list moves the index itself, so unlike in OnFieldEdited the index alone decides
// here.
void CDBSortDlg::OnFieldChanged(int row) {
    QComboBox* box = Box(row);
    if (!box || box->currentIndex() < 0)
        return;
    EnableRow(row, box->currentIndex() > 0);
    UpdateOk();
}

void CDBSortDlg::OnFieldEdited(int row) {
    QComboBox* box = Box(row);
    if (!box)
        return;
    // Typing need not move the index of an editable box, so the text is looked up and the index
    // set to the entry it names. Signals are blocked so that this does not run OnFieldChanged as
    // well.
    const int found = box->findText(box->currentText(), Qt::MatchExactly);
    if (found >= 0 && found != box->currentIndex()) {
        box->blockSignals(true);
        box->setCurrentIndex(found);
        box->blockSignals(false);
    }
    EnableRow(row, found > 0);
    // Typed text that names no entry chooses nothing in that row.
    BOOL any = FALSE;
    for (int r = 0; r < 3; ++r) {
        // ChosenOrdinal could still report the entry chosen before the typing, so the edited row
        // goes by the lookup.
        if (r == row)
            any = any || found > 0;
        else
            any = any || ChosenOrdinal(r) >= 0;
    }
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(any);
}

// Builds the specification anew, row by row. A row that cannot be used is passed over without a
// message, and the dialog closes all the same.
void CDBSortDlg::OnOK() {
    m_spec = DBSortSpec();
    CDaoTableDef* def = m_pDocument ? m_pDocument->GetTableDef() : nullptr;
    std::vector<int> taken;
    for (int row = 0; row < 3; ++row) {
        QComboBox* box = Box(row);
        const int ordinal = ChosenOrdinal(row);
        // A row whose text names no entry is passed over.
        if (ordinal < 0 || !box || box->findText(box->currentText(), Qt::MatchExactly) <= 0)
            continue;
        // The same field twice: the later row is passed over (by ordinal,
        // whatever the names shown).
        if (std::find(taken.begin(), taken.end(), ordinal) != taken.end())
            continue;
        CDaoFieldInfo info;
        try {
            if (!def)
                continue;
            // Read again by ordinal, because the box may show a caption while the specification
            // needs the field name.
            def->GetFieldInfo(ordinal, info);
        } catch (CDaoException&) {
            continue;
        }
        taken.push_back(ordinal);
        // Pads with empty names so that names[row] and ascending[row] belong together. With only
        // row 1 set, to City, names first grows to one empty entry and the push then puts City at
        // index 1, beside ascending[1].
        if (m_spec.names.size() < size_t(row))
            m_spec.names.resize(size_t(row));
        m_spec.names.push_back(info.m_strName);
        m_spec.ascending[row] = IsDlgButtonChecked(IDC_DB_SORT_ASC1 + row) ? TRUE : FALSE;
    }
    EndDialog(IDOK);
}

// ---- the commands ----

namespace {

// While a find or replace dialog is open, rows stored keep no undo copy of
// their own.
void BeginSearch(CWnd* parent) {
    if (CDBRecordEdit* edit = RecordEditOf(parent))
        edit->BeginSearchMode();
}

// After a find or replace dialog closed: the marks and the column selection
// of a search go (unless Find all made the marks), the current record stays
// current, the record list takes the focus and search mode ends.
void EndSearch(CDBDocument* document, CWnd* parent, BOOL keepMarks) {
    IDBRecordView* view = RecordViewOf(parent);
    IDBRecordGrid* grid = view ? view->GetGrid() : nullptr;
    CDBRecordIndex& index = document->GetRecordIndex();
    // With keepMarks set, the column selection stays along with the marks. The list is reloaded
    // only when something was cleared.
    if (document->GetFindEngine() && !keepMarks &&
        ((grid && grid->GetSelectedColumnCount() > 0) || index.GetMarkCount() > 0)) {
        index.ClearMarks();
        if (grid)
            grid->DeselectColumn(-1);
        ReloadRecordView(parent);
    }
    const long current = document->GetCurrentRecord();
    if (current >= 0)
        document->Navigate(DBNAV_GOTO, current);
    if (auto* frame = dynamic_cast<CDBFrame*>(parent))
        if (auto* pane = dynamic_cast<CView*>(frame->GetRecordPane()))
            frame->ActivatePane(pane);
    // Search mode ends before the record is shown, because showing it can open a cell editor on
    // the last occurrence.
    if (CDBRecordEdit* edit = RecordEditOf(parent))
        edit->EndSearchMode();
    ShowCurrentRecord(document, parent);
}

} // namespace

void DBRunFind(CDBDocument* document, CWnd* parent) {
    // An edit that cannot be ended stops the command before search mode begins, so BeginSearch and
    // EndSearch stay paired.
    if (!document || !document->AreRowsLoaded() || !EndCellEdit(parent))
        return;
    CDBFindDlg dialog(parent);
    dialog.SetDocument(document);
    BeginSearch(parent);
    dialog.DoModal();
    EndSearch(document, parent, dialog.HasFoundAll());
}

void DBRunReplace(CDBDocument* document, CWnd* parent) {
    // Replacing writes to records, so unlike find it does not open on a write-protected document.
    if (!document || !document->AreRowsLoaded() || document->IsWriteProtected() ||
        !EndCellEdit(parent))
        return;
    CDBReplaceDlg dialog(parent);
    dialog.SetDocument(document);
    BeginSearch(parent);
    dialog.DoModal();
    EndSearch(document, parent, FALSE);
}

// FALSE covers a cancelled dialog as well as a failed sort or an unmet condition. The record list
// is reloaded only once the document has sorted.
BOOL DBRunSort(CDBDocument* document, CWnd* parent) {
    if (!document || !document->AreRowsLoaded() || document->GetSourceKind() != 1 ||
        !EndCellEdit(parent))
        return FALSE;
    CDBSortDlg dialog(parent);
    dialog.SetDocument(document);
    // The grid's column numbers are taken as field ordinals; the dialog drops those it does not
    // offer and uses the first three that remain.
    dialog.SetPreselection(SelectedColumns(RecordViewOf(parent)));
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // The reference points into the dialog, which lives until this function returns.
    const DBSortSpec& spec = dialog.GetSpec();
    // All three flags go along even when there are fewer names. Both lists are kept by row, so a
    // flag past the last name belongs to no field.
    std::vector<BOOL> ascending(spec.ascending, spec.ascending + 3);
    if (!document->SortOpenTable(spec.names, ascending))
        return FALSE;
    ReloadRecordView(parent);
    return TRUE;
}
