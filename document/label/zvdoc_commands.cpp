// The label document's commands: Undo and Redo, the display unit, the
// monochrome switch, the background and the merge link's record.
#include "document/label/zvdoc.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "document/label/measure_unit.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/afxres.h"

#include <algorithm>

// Routes the label's menu commands to their handlers and lets the menus ask when each may run.
// Undo and redo broadcast a null selection and a null edit object before the step, then refresh.
// The record commands depend on GetRecordPosition, which both the handler and the update handler
// call, so enabling and moving use the same zero-based range.
BEGIN_MESSAGE_MAP(CZvDoc, CDocument)
ON_COMMAND(ID_EDIT_UNDO, &CZvDoc::OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CZvDoc::OnUpdateEditUndo)
ON_COMMAND(ID_EDIT_REDO, &CZvDoc::OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CZvDoc::OnUpdateEditRedo)
ON_COMMAND(ID_CYCLE_UNIT, &CZvDoc::OnCycleUnit)
ON_COMMAND(ID_TOGGLE_MONO, &CZvDoc::OnToggleMono)
ON_UPDATE_COMMAND_UI(ID_TOGGLE_MONO, &CZvDoc::OnUpdateToggleMono)
ON_COMMAND(ID_BACKGROUND_PROPERTIES, &CZvDoc::OnBackgroundProperties)
ON_COMMAND_RANGE(ID_RECORD_FIRST, ID_RECORD_PREV, &CZvDoc::OnRecordMove)
ON_UPDATE_COMMAND_UI_RANGE(ID_RECORD_FIRST, ID_RECORD_PREV, &CZvDoc::OnUpdateRecordMove)
END_MESSAGE_MAP()

void CZvDoc::OnEditUndo() {
    if (m_undo.GetUndoCount() <= 0)
        return;
    // Both broadcasts must come before the step, because undoing may change or take away objects
    // the views still hold.
    BroadcastSelect(nullptr, FALSE);
    BroadcastEditMode(nullptr);
    m_undo.Undo(1);
    RefreshAfterUndo();
}

void CZvDoc::OnUpdateEditUndo(CCmdUI* ui) {
    ui->Enable(m_undo.GetUndoCount() > 0);
}

void CZvDoc::OnEditRedo() {
    if (m_undo.GetRedoCount() <= 0)
        return;
    BroadcastSelect(nullptr, FALSE);
    BroadcastEditMode(nullptr);
    m_undo.Redo(1);
    RefreshAfterUndo();
}

void CZvDoc::OnUpdateEditRedo(CCmdUI* ui) {
    ui->Enable(m_undo.GetRedoCount() > 0);
}

void CZvDoc::OnCycleUnit() {
    // Millimetre, inch, point, and round again.
    int unit = ::GetDisplayUnit(TRUE);
    // A unit outside the three named ones also lands on millimetres, so the cycle can start from
    // any value.
    unit = unit == ZV_UNIT_MM ? ZV_UNIT_INCH : unit == ZV_UNIT_INCH ? ZV_UNIT_POINT : ZV_UNIT_MM;
    if (CZvDocTemplate* t = GetZvTemplate())
        t->SetDisplayUnit(unit, FALSE);
}

void CZvDoc::OnToggleMono() {
    // A view setting of the label: it does not count as a change.
    CLayoutSheet& layout = GetLayout();
    layout.m_bMonochrome = !layout.m_bMonochrome;
    UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}

void CZvDoc::OnUpdateToggleMono(CCmdUI* ui) {
    ui->SetCheck(GetLayout().m_bMonochrome ? 1 : 0);
}

void CZvDoc::OnBackgroundProperties() {
    // A missing background, or FALSE from its properties, leaves the template default and the
    // modified flag as they were.
    CBkgrObj* background = GetBackground();
    if (!background || !background->OnEditProperties())
        return;
    // New labels start with this background.
    if (CZvDocTemplate* t = GetZvTemplate())
        t->m_defaultBackground.CopyBase(background);
    SetModifiedFlag();
    UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}

// Gives a zero-based position and the record count. Both are zeroed first, so a FALSE result
// leaves 0 and 0. The position is held within the records: with 5 records, a stored 7 becomes 4
// and -1 becomes 0.
BOOL CZvDoc::GetRecordPosition(long& current, long& count) {
    current = count = 0;
    ILabelDatabaseService* db = GetLabelDatabaseService();
    CDBMerge& merge = GetMerge();
    if (!db || merge.IsEmpty())
        return FALSE;
    count = db->GetRecordCount(merge);
    if (count <= 0) {
        count = 0;
        return FALSE;
    }
    // A link that never moved stands on its first record.
    current = std::clamp(long(db->GetPosition(merge)), 0L, count - 1);
    return TRUE;
}

void CZvDoc::OnRecordMove(UINT id) {
    long current = 0, count = 0;
    if (!GetRecordPosition(current, count))
        return;
    long target = current;
    switch (id) {
    case ID_RECORD_FIRST:
        target = 0;
        break;
    case ID_RECORD_LAST:
        target = count - 1;
        break;
    case ID_RECORD_NEXT:
        target = current + 1;
        break;
    case ID_RECORD_PREV:
        target = current - 1;
        break;
    default:
        return;
    }
    // There is no wrap-around: on record 4 of 0 to 4, next gives 5 and is refused.
    if (target < 0 || target >= count)
        return;
    // No null test is needed here, since GetRecordPosition returns TRUE only when there is a
    // service.
    ILabelDatabaseService* db = GetLabelDatabaseService();
    if (!db->MoveToRecord(GetMerge(), target))
        return;
    // The merged objects take the record's values and are redrawn; moving
    // through the records does not change the label.
    UpdateMergeFields(GetFieldNameOption());
    UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}

// A label without merged objects disables all the moves, even if its link has records. With a
// single record both directions are disabled, because current is 0 and count - 1 is 0.
void CZvDoc::OnUpdateRecordMove(CCmdUI* ui) {
    LabelStatistics stats;
    GetStatistics(stats, FALSE);
    long current = 0, count = 0;
    if (stats.mergedCount == 0 || !GetRecordPosition(current, count)) {
        ui->Enable(FALSE);
        return;
    }
    const bool back = current > 0;
    const bool forward = current < count - 1;
    ui->Enable(ui->m_nID == ID_RECORD_FIRST || ui->m_nID == ID_RECORD_PREV ? back : forward);
}
