// The text tool: a click puts a caret into a text object or starts a new one, a drag
// selects characters, typed characters and the editing keys go into the edited text,
// and each run of typing or deleting is one undo step.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/tool.h"

class CTextObj;

// Undo step names of in-place text editing.
enum : UINT {
    IDS_UNDO_TYPING = 1201,
    IDS_UNDO_DELETE_CHARS = 1208,
};

class CZvTextTool : public CZvTool {
public:
    CZvTextTool() : CZvTool(ZV_TOOL_TEXT) {}
    void OnLButtonDown(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonDblClk(CZvView* view, UINT flags, CPoint point) override;
    void OnLButtonUp(CZvView* view, UINT flags, CPoint point) override;
    void OnMouseMove(CZvView* view, UINT flags, CPoint point) override;
    void OnCancel(CZvView* view) override;
    void OnChar(CZvView* view, UINT ch, UINT repeat, UINT flags) override;
    BOOL OnKeyDown(CZvView* view, UINT key, UINT repeat, UINT flags) override;

    // Forgets a double-byte character whose trail byte has not come (focus lost,
    // editing cancelled).
    static void ClearPendingLead() { s_nPendingLead = 0; }
    static UINT GetPendingLead() { return s_nPendingLead; }

private:
    // Ends editing of the view's text: collapses its selection and removes it when
    // it is empty.
    static void LeaveText(CZvView* view);
    // Starts the undo step of an edit unless the newest step continues it.
    static void BeginEditStep(CZvView* view, CTextObj* text, UINT stringId, BOOL forceNew);
    // After a change of the characters: lay out, mark modified, redraw, place the caret.
    static void AfterEdit(CZvView* view, CTextObj* text, BOOL changed);

    BOOL m_bDragging = FALSE;
    static UINT s_nPendingLead;
};
