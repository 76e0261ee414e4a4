// The label document's commands: Undo and Redo, the display unit, the
// monochrome switch and the background.
#include "document/label/zvdoc.h"

#include "document/label/measure_unit.h"
#include "document/label/zvdoctempl.h"
#include "platform/framework/afxres.h"

BEGIN_MESSAGE_MAP(CZvDoc, CDocument)
ON_COMMAND(ID_EDIT_UNDO, &CZvDoc::OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CZvDoc::OnUpdateEditUndo)
ON_COMMAND(ID_EDIT_REDO, &CZvDoc::OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CZvDoc::OnUpdateEditRedo)
ON_COMMAND(ID_CYCLE_UNIT, &CZvDoc::OnCycleUnit)
ON_COMMAND(ID_TOGGLE_MONO, &CZvDoc::OnToggleMono)
ON_UPDATE_COMMAND_UI(ID_TOGGLE_MONO, &CZvDoc::OnUpdateToggleMono)
ON_COMMAND(ID_BACKGROUND_PROPS, &CZvDoc::OnBackgroundProperties)
END_MESSAGE_MAP()

void CZvDoc::OnEditUndo() {
    if (m_undo.GetUndoCount() <= 0)
        return;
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
    CBkgrObj* background = GetBackground();
    if (!background || !background->OnEditProperties())
        return;
    // New labels start with this background.
    if (CZvDocTemplate* t = GetZvTemplate())
        t->m_defaultBackground.CopyBase(background);
    SetModifiedFlag();
    UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}
