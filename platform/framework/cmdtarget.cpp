/*
 * Routes commands, update requests and window messages to handlers found in message maps, and
 * applies the resulting item state to a QAction. A lookup starts at the map of the object's most
 * derived class and follows the base-map links until a handler accepts or the chain ends.
 * CCmdUI::DoUpdate drives the update path: it sends itself through OnCmdMsg as the extra argument,
 * and the handler calls back into its setters.
 */
#include "platform/framework/cmdtarget.h"

#include "platform/framework/textconv.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root of each map chain: a lone end marker and no base map, which stops the lookup loops.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSigEnd, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// The first accepting entry wins, so a derived class overrides its bases, and within a map the
// earlier entry wins. An entry covers an inclusive id range: 100 to 110 matches 105 and 110 but
// not 111.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    const bool update = nCode == CN_UPDATE_COMMAND_UI;
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSigEnd; ++e) {
            if (e->nMessage != WM_COMMAND || nID < e->nID || nID > e->nLastID)
                continue;
            if (update) {
                if (e->nSig != AfxSigUpdate)
                    continue;
                // A pure lookup reports the target and runs nothing, so pExtra is not touched.
                if (pHandlerInfo) {
                    pHandlerInfo->pTarget = this;
                    return TRUE;
                }
                auto* ui = static_cast<CCmdUI*>(pExtra);
                // Cleared before the call so that a request left from an earlier target does not
                // count for this one.
                ui->m_bContinueRouting = FALSE;
                e->pfn(this, nID, 0, 0, pExtra);
                // A handler that asks to continue routing lets the next target decide.
                if (ui->m_bContinueRouting)
                    return FALSE;
                return TRUE;
            }
            if (e->nSig == AfxSigUpdate || e->nCode != UINT(nCode))
                continue;
            // In a lookup an AfxSigCmdEx entry counts as a handler, although it might decline when
            // really called.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            LRESULT r = e->pfn(this, nID, 0, 0, pExtra);
            if (e->nSig == AfxSigCmdEx && !r)
                continue; // declined: look further
            return TRUE;
        }
    }
    return FALSE;
}

// Unlike commands, a window message cannot be declined: the first match ends the search even if
// its result is 0. Without a match *pResult is left unchanged.
BOOL CCmdTarget::DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSigEnd; ++e) {
            if (e->nSig != AfxSigMsg || e->nMessage != msg)
                continue;
            LRESULT r = e->pfn(this, msg, wParam, lParam, nullptr);
            if (pResult)
                *pResult = r;
            return TRUE;
        }
    }
    return FALSE;
}

// Qt stacks override cursors, so each call needs its own EndWaitCursor.
void CCmdTarget::BeginWaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
void CCmdTarget::EndWaitCursor() {
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
void CCmdTarget::RestoreWaitCursor() {
    // Pushes only when no override is active, so repeated calls do not deepen the stack.
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// --- CCmdUI --------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
    m_bEnabled = bOn;
    // Tells DoUpdate that a handler chose the state itself.
    m_bEnableChanged = TRUE;
    if (m_pAction)
        m_pAction->setEnabled(bOn);
}

void CCmdUI::SetCheck(int nCheck) {
    m_nCheck = nCheck;
    if (m_pAction) {
        if (nCheck && !m_pAction->isCheckable())
            m_pAction->setCheckable(true);
        // Leaves any action group so that checking this item does not uncheck others, unless
        // SetRadio marked it as a radio item.
        if (!m_bRadio && m_pAction->actionGroup())
            m_pAction->setActionGroup(nullptr);
        if (m_pAction->isCheckable())
            m_pAction->setChecked(nCheck != 0);
    }
}

void CCmdUI::SetRadio(BOOL bOn) {
    m_bRadio = bOn;
    m_nCheck = bOn ? 1 : 0;
    if (m_pAction) {
        // A one-action exclusive group gives the item the radio mark in menus
        // without tying it to other items.
        if (bOn && !m_pAction->actionGroup()) {
            auto* group = new QActionGroup(m_pAction);
            // Allows the group to have nothing checked, so its single action can be unchecked
            // again.
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            m_pAction->setActionGroup(group);
        }
        if (bOn && !m_pAction->isCheckable())
            m_pAction->setCheckable(true);
        if (m_pAction->isCheckable())
            m_pAction->setChecked(bOn);
    }
}

void CCmdUI::SetText(LPCTSTR text) {
    m_bTextSet = TRUE;
    m_strText = text;
    if (m_pAction) {
        // Keep the shortcut text that follows a tab in menu items.
        QString old = m_pAction->text();
        QString neu = zvfw::ToQString(text);
        int tab = old.indexOf('\t');
        // With old text "Undo\tCtrl+Z" and new text "Undo Typing", the part from the tab on is
        // appended, giving "Undo Typing\tCtrl+Z". New text with its own tab is used as it is.
        if (tab >= 0 && !neu.contains('\t'))
            neu += old.mid(tab);
        m_pAction->setText(neu);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler) {
    if (!pTarget)
        return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A handler that called Enable and then continued routing returns unhandled, yet its choice
    // stands because m_bEnableChanged is set.
    if (!handled && bDisableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a lookup, so the command itself is not run.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
