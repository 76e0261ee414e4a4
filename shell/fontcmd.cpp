// The label's font command (ID_FORMAT_TEXT and the standard Format Font ID_FORMAT_FONT): a text
// object made for the occasion runs the text object's sheet; what the user
// changed becomes the defaults for new text and is applied to the text edited
// in place, else to the selected objects, as one undo step.
#include "document/objects/obj_seams.h"
#include "shell/panelmsg.h"
#include "shell/textsheet.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"
#include "text/fontpanel.h"
#include "text/textobj.h"
#include "text/textpanel.h"

void CLabelCommands::OnFormatFont(UINT id) {
    if (!Doc())
        return;
    CTextObj sample{CRect()};
    CString caption;
    sample.GetTypeName(caption);
    BOOL ok = FALSE;
    const DWORD changed = EditTextProperties(&sample, caption, id, ok);
    if (!ok || changed == 0)
        return;

    // The defaults first: new text starts with what the sheet set.
    sample.SaveAttrsToPanel(CFontObj::kTextLayoutGroup, 0, nullptr);
    sample.SaveAttrsToPanel(CFontObj::kFontGroup, 0, CFontObj::GetFontPanel());
    if (IObjShellHost* host = GetObjShellHost()) {
        host->PostToPropertyDock(WM_PANEL_FONT, WPARAM(-1),
                                 reinterpret_cast<LPARAM>(CFontObj::GetFontPanel()));
        host->PostToPropertyDock(WM_PANEL_TEXT, WPARAM(-1),
                                 reinterpret_cast<LPARAM>(GetTextPanel()));
    }

    // The edited text or the selection takes the changed groups from the defaults.
    const DWORD mask = changed & (CFontObj::kFontGroup | CFontObj::kTextLayoutGroup);
    if (!m_pView->ApplyToEditedText(mask, CFontObj::GetFontPanel()))
        m_pView->ApplyToSelection(mask, 0, reinterpret_cast<LPARAM>(CFontObj::GetFontPanel()));
}
