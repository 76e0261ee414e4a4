/*
 * Hands heap copies of records from a sender to the receiver of a posted message: the Post
 * functions give up ownership once the message is queued, and the Take functions pick it up.
 */
#include "shell/panelmsg.h"

#include "document/label/layout_sheet.h"
#include "platform/framework/wnd.h"

BOOL PostPanelLayout(CWnd* target, UINT message, const CLayoutSheet& sheet) {
    if (!target)
        return FALSE;
    auto copy = std::make_unique<CLayoutSheet>(sheet);
    if (!target->PostMessage(message, WPARAM(ZV_PAGE_WHOLE), reinterpret_cast<LPARAM>(copy.get())))
        return FALSE;
    // Only a queued message owns the copy; on failure the unique_ptr still frees it.
    copy.release();
    return TRUE;
}

std::unique_ptr<CLayoutSheet> TakePanelLayout(LPARAM lParam) {
    // Call once per message, since a second call would free the copy twice.
    return std::unique_ptr<CLayoutSheet>(reinterpret_cast<CLayoutSheet*>(lParam));
}

BOOL PostInsertClassId(CWnd* target, const ZvClassIdMessage& message) {
    if (!target)
        return FALSE;
    auto copy = std::make_unique<ZvClassIdMessage>(message);
    if (!target->PostMessage(WM_VIEW_INSERTOLE, 0, reinterpret_cast<LPARAM>(copy.get())))
        return FALSE;
    copy.release();
    return TRUE;
}

std::unique_ptr<ZvClassIdMessage> TakeInsertClassId(LPARAM lParam) {
    return std::unique_ptr<ZvClassIdMessage>(reinterpret_cast<ZvClassIdMessage*>(lParam));
}
