/*
 * Turns clicks, drags and keystrokes into edits of the one text object the view has under edit. A
 * press first closes the text edited before, then picks the text under the point or creates an
 * empty one and puts the caret there. Edits call BeginEditStep before they touch the characters,
 * so the undo copy holds the earlier state, and lay out before the caret is placed.
 * CSelectText::s_bNewTypingStep is the shared switch between undo steps: caret moves, clicks and
 * cancelling set it, and the next edit clears it. Two handlers of CZvView for numbering ranges
 * follow the tool.
 */
#include "shell/texttool.h"

#include "document/label/zvdoc.h"
#include "document/printers/printer_model.h"
#include "platform/core/dbcs.h"
#include "platform/framework/afxres.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/docks/dock_models.h"
#include "shell/zvview.h"
#include "text/selecttext.h"
#include "text/textobj.h"
#include "text/textpanel.h"

#include <QGuiApplication>

// Holds a lead byte already shifted into the high half, 0 when none is waiting. It is static, so
// the text tool has one pending character whichever view is in use.
UINT CZvTextTool::s_nPendingLead = 0;

namespace {
Qt::KeyboardModifiers Mods() {
    return QGuiApplication::keyboardModifiers();
}
} // namespace

// Safe to call with no text under edit: the caret is hidden, the pending byte dropped and nothing
// else happens. A text that still has characters just leaves edit mode; an empty one is removed
// from the document, so callers must not use an earlier pointer to it afterwards.
void CZvTextTool::LeaveText(CZvView* view) {
    CTextObj* text = view->GetEditedText();
    view->HideCaret();
    s_nPendingLead = 0;
    if (!text)
        return;
    text->CollapseSelection();
    text->m_bInEdit = FALSE;
    text->m_bNewText = FALSE;
    view->Invalidate(FALSE);
    if (text->GetLength() != 0)
        return;
    CZvDoc* doc = view->GetDocument();
    doc->BroadcastEditMode(nullptr);
    // The name of the newest undo step decides how the empty text goes: if it is still the
    // insertion, nothing was recorded since.
    if (doc->GetUndoHistory().GetCurrentStringId() == IDS_UNDO_INSERT) {
        // A text made by the click and left empty goes together with the step that added it.
        doc->RemoveObject(text, TRUE);
    } else {
        // An existing text emptied by the user goes in a step of its own, so that undo brings it
        // back.
        doc->RecordUndo(text, UNDO_DELETED, IDS_UNDO_DELETE_CHARS);
        doc->RemoveObject(text, FALSE);
    }
    doc->UpdateAllViews(nullptr, ZV_HINT_ALL);
}

// The base call records the press point and takes the capture. LeaveText comes before the hit
// test, so a text left empty is already removed and this click can't find it again.
void CZvTextTool::OnLButtonDown(CZvView* view, UINT flags, CPoint point) {
    CZvDoc* doc = view->GetDocument();
    if (!doc)
        return;
    view->SelectObj(nullptr, FALSE);
    CZvTool::OnLButtonDown(view, flags, point);
    CPoint label = point;
    view->ClientToLabel(label);
    LeaveText(view);

    // A text with a merge field is not edited in place; a click on it is handled as a click on
    // free space and starts a new text.
    auto* text = dynamic_cast<CTextObj*>(doc->ObjectAt(label, RUNTIME_CLASS(CTextObj)));
    if (text && text->m_pMergeField)
        text = nullptr;
    if (!text || (flags & MK_SHIFT)) {
        // A plain click starts from an empty frame at the point, while Shift starts from the
        // view's default rectangle.
        CRect frame(label, label);
        if (flags & MK_SHIFT) {
            RECT r;
            frame = view->GetDefaultInsertRect(r);
        }
        text = new CTextObj(frame);
        // A new text has no extent along its line yet. Orientation 1 gives up the height and
        // others the width, which matters for the Shift rectangle since a plain click's frame is
        // empty already.
        if (text->m_nOrientation == 1)
            frame.bottom = frame.top;
        else
            frame.right = frame.left;
        // The constructor got the frame before it was collapsed, so both rectangles are set again.
        text->m_rcText = frame;
        text->m_position = frame;
        text->m_bNewText = TRUE;
        text->m_nTextOption = 0;
        doc->AddObject(text, TRUE, nullptr);
        if (flags & MK_SHIFT) {
            RECT labelRect{};
            doc->GetLabelRect(nullptr, &labelRect, FALSE);
            text->FitFontToLabel(labelRect);
        }
    }
    view->GetSelectText().SetObject(text);
    // The caret index is looked up from the label point, not the client point, and has to be set
    // before the view places its caret.
    text->SetCaretPos(text->CharFromPoint(label.x, label.y));
    view->UpdateCaret();
    text->m_bInEdit = TRUE;
    text->SyncFontWithCaret();
    view->Invalidate(FALSE);
    m_bDragging = TRUE;
    // Typing at the new caret position must not join the step of typing done elsewhere.
    CSelectText::s_bNewTypingStep = TRUE;
}

void CZvTextTool::OnLButtonUp(CZvView* view, UINT flags, CPoint point) {
    m_bDragging = FALSE;
    CZvTool::OnLButtonUp(view, flags, point);
}

// Extends the selection only while a press of this tool is still held and a text is under edit;
// otherwise the move just shows the text cursor.
void CZvTextTool::OnMouseMove(CZvView* view, UINT flags, CPoint point) {
    CTextObj* text = view->GetEditedText();
    if (m_bDragging && (flags & MK_LBUTTON) && text) {
        CPoint label = point;
        view->ClientToLabel(label);
        text->ExtendSelectionTo(label);
        view->UpdateCaret();
        text->SyncFontWithCaret();
        view->Invalidate(FALSE);
        return;
    }
    view->SetToolCursor(kCursorText);
}

// Selects the caret's line, or the whole text from 0 to its length with Ctrl. LoadSelection comes
// first because the line limits are searched from m_nCaret.
void CZvTextTool::OnLButtonDblClk(CZvView* view, UINT, CPoint) {
    CTextObj* text = view->GetEditedText();
    if (!text || text->m_pMergeField)
        return;
    const bool ctrl = Mods() & Qt::ControlModifier;
    text->LoadSelection();
    const int end = ctrl ? text->GetLength() : text->LineEndAfter(text->m_nCaret);
    const int home = ctrl ? 0 : text->LineStartBefore(text->m_nCaret);
    text->SelectRange(home, end);
    view->UpdateCaret();
    text->SyncFontWithCaret();
    text->m_bInEdit = TRUE;
    view->Invalidate(FALSE);
    CSelectText::s_bNewTypingStep = TRUE;
}

// The base call ends a drag still holding the capture. LeaveText asks the view for the edited
// text, so it must run before the selection lets go of the object.
void CZvTextTool::OnCancel(CZvView* view) {
    CZvTool::OnCancel(view);
    m_bDragging = FALSE;
    LeaveText(view);
    view->GetSelectText().SetObject(nullptr);
    view->HideCaret();
    CSelectText::s_bNewTypingStep = TRUE;
}

void CZvTextTool::BeginEditStep(CZvView* view, CTextObj* text, UINT stringId, BOOL forceNew) {
    CZvDoc* doc = view->GetDocument();
    // The copy the step keeps has the caret and selection of the moment.
    text->LoadSelection();
    // Typing "abc" after a click records once: "a" finds the flag set, while "b" and "c" find it
    // clear and IDS_UNDO_TYPING as the newest step. A Backspace then has another id and records
    // again.
    if (forceNew || doc->GetUndoHistory().GetCurrentStringId() != stringId ||
        CSelectText::s_bNewTypingStep) {
        doc->RecordUndo(text, UNDO_TEXT, stringId);
    }
    // Cleared even when a step was forced, so a caller that wants the next edit kept apart must
    // set the flag after this call.
    CSelectText::s_bNewTypingStep = FALSE;
}

// Layout runs even when nothing changed, and the caret is updated after it because its place
// depends on the new layout.
void CZvTextTool::AfterEdit(CZvView* view, CTextObj* text, BOOL changed) {
    if (changed)
        view->GetDocument()->SetModifiedFlag();
    text->RecalcLayout(TRUE, 0);
    view->Invalidate(FALSE);
    view->UpdateCaret();
}

// Takes one byte per call, so a double-byte character needs two. The font panel supplies the
// attributes of the inserted character and may be switched for that one insertion, then put back.
void CZvTextTool::OnChar(CZvView* view, UINT ch, UINT repeat, UINT flags) {
    CTextObj* text = view->GetEditedText();
    if (!text) {
        CZvTool::OnChar(view, ch, repeat, flags);
        return;
    }
    if (ch == 8) {
        s_nPendingLead = 0;
        BeginEditStep(view, text, IDS_UNDO_DELETE_CHARS, FALSE);
        const BOOL changed = text->DeleteChars(-1);
        AfterEdit(view, text, changed);
        text->SyncFontWithCaret();
        return;
    }
    // Control characters other than the carriage return insert nothing; Backspace was handled
    // above.
    if (ch < 32 && ch != CTextObj::kCR)
        return;
    ch &= 0xFF;
    CFontPanel* panel = CFontObj::GetFontPanel();
    const BOOL imeOpen = view->IsInputMethodOpen();
    // Kept from before any switch to the double-byte font, so the panel can return to it after the
    // insertion.
    FONTREC savedDefault;
    panel->GetFont(savedDefault);
    BOOL restoreDefault = imeOpen;
    WORD character;
    if (s_nPendingLead) {
        FONTREC current;
        panel->GetFont(current);
        // A double-byte character always takes a face that has it: the object's
        // double-byte font when the input method is open or the default is single-byte.
        if (imeOpen || !IsMultiByteCharSet(current.lf)) {
            FONTREC mb;
            text->GetMultiByteFont(mb);
            panel->SetFont(mb);
            restoreDefault = TRUE;
        }
        // A lead byte 0x81 waits as 0x8100; with trail byte 0x40 the character becomes 0x8140.
        character = WORD(s_nPendingLead | ch);
        s_nPendingLead = 0;
    } else if (IsDBCSLeadByte(BYTE(ch))) {
        // The trail byte comes as the next character.
        s_nPendingLead = ch << 8;
        text->CFontObj::LoadAttrsFromPanel(CFontObj::kFontGroup, 0, nullptr);
        return;
    } else {
        character = WORD(ch);
    }
    // Must follow the possible SetFont above, as it takes the font group from the panel. The
    // qualified name calls the CFontObj version directly, without virtual dispatch.
    text->CFontObj::LoadAttrsFromPanel(CFontObj::kFontGroup, 0, nullptr);

    text->LoadSelection();
    // Anchor and end are equal when there is just a caret. Replacing a selection gets a forced
    // step so that undo brings the replaced characters back.
    const BOOL overSelection = text->m_nSelAnchor != text->m_nSelEnd;
    if (overSelection) {
        BeginEditStep(view, text, IDS_UNDO_TEXT, TRUE);
        // Typing after the replacement continues in a typing step of its own.
        CSelectText::s_bNewTypingStep = TRUE;
    } else {
        BeginEditStep(view, text, IDS_UNDO_TYPING, FALSE);
    }
    text->InsertChar(character);
    AfterEdit(view, text, TRUE);
    // The saved font goes back into the panel instead of syncing with the caret, which now stands
    // behind a character that may have the double-byte face.
    if (restoreDefault) {
        panel->SetFont(savedDefault);
        text->CFontObj::LoadAttrsFromPanel(CFontObj::kFontGroup, 0, nullptr);
    } else {
        text->SyncFontWithCaret();
    }
}

// Returns TRUE for keys it used. Without an edited text the base tool nudges or scrolls; with one,
// other keys return FALSE and don't reach the base.
BOOL CZvTextTool::OnKeyDown(CZvView* view, UINT key, UINT repeat, UINT flags) {
    CTextObj* text = view->GetEditedText();
    if (!text)
        return CZvTool::OnKeyDown(view, key, repeat, flags);
    const Qt::KeyboardModifiers mods = Mods();
    switch (key) {
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        s_nPendingLead = 0;
        text->MoveCaretByKey(key, (mods & Qt::ShiftModifier) != 0,
                             (mods & Qt::ControlModifier) != 0);
        CSelectText::s_bNewTypingStep = TRUE;
        view->Invalidate(FALSE);
        break;
    // Shares its undo name with Backspace, so a mixed run of both is one step. AfterEdit isn't
    // used here because the caret and font are updated after the switch.
    case VK_DELETE: {
        s_nPendingLead = 0;
        BeginEditStep(view, text, IDS_UNDO_DELETE_CHARS, FALSE);
        const BOOL changed = text->DeleteChars(1);
        if (changed)
            view->GetDocument()->SetModifiedFlag();
        text->RecalcLayout(TRUE, 0);
        view->Invalidate(FALSE);
        break;
    }
    case VK_ESCAPE:
        // Returns at once: cancelling may have removed the text, so the shared code after the
        // switch must not touch it.
        OnCancel(view);
        return TRUE;
    default:
        return FALSE;
    }
    view->UpdateCaret();
    text->SyncFontWithCaret();
    return TRUE;
}

// --- numbering ranges --------------------------------------------------------------------------

void CZvView::OnNumberingRange() {
    CTextObj* text = GetEditedText();
    CZvDoc* doc = GetDocument();
    if (!text || !doc || !text->Query(ZV_QUERY_NUMBERING_RANGE, 0, nullptr))
        return;
    text->LoadSelection();
    // The undo copy is taken before the toggle, and the object is invalidated on both sides of it
    // to repaint its old and new look.
    doc->RecordUndo(text, UNDO_TEXT, IDS_UNDO_TEXT);
    CSelectText::s_bNewTypingStep = TRUE;
    text->Invalidate(nullptr);
    text->ToggleNumberingRange();
    text->Invalidate(nullptr);
    Invalidate(FALSE);
    doc->SetModifiedFlag();
}

// The command needs an edited text that accepts a numbering range and a printer whose capabilities
// include numbering.
void CZvView::OnUpdateNumberingRange(CCmdUI* cmdUI) {
    CTextObj* text = GetEditedText();
    CZvDoc* doc = GetDocument();
    cmdUI->Enable(text && doc && (doc->GetLayout().GetPrinterCaps() & PRINTER_CAP_NUMBERING) != 0 &&
                  text->Query(ZV_QUERY_NUMBERING_RANGE, 0, nullptr));
}
