/*
 * Keeps the editing steps of a label as groups of actions, each of which toggles between done and
 * undone. BeginGroup opens a step and Record adds actions to it; Undo and Redo then move m_undone,
 * the oldest undone step, or null when all steps are done. Actions find their object by its index
 * in the list, so the list must be in the state the action left it in, which fixes the order of
 * every walk. Objects outside the list belong to the action or not depending on its kind, and that
 * kind changes with each toggle.
 */
#include "document/label/undo_history.h"

#include "platform/core/services.h"

IMPLEMENT_DYNAMIC(CUndoAction, CObject)
IMPLEMENT_DYNAMIC(CUndoGroup, CObject)
IMPLEMENT_DYNAMIC(CUndoHistory, CObject)

namespace {

// The editor's undo limit, kept with its services.
struct UndoLimit {
    int value = 10;
};

int& Limit() {
    return zv::CurrentServices().Own<UndoLimit>().value;
}

POSITION PositionOf(CObList* list, int index) {
    // A null position tells the callers that the index names no object.
    return index >= 0 ? list->FindIndex(index) : nullptr;
}

} // namespace

int GetUndoLimit() {
    return Limit();
}
void SetUndoLimit(int limit) {
    // At least 1: with 0 the loop in BeginGroup would go on removing from an empty list.
    Limit() = limit < 1 ? 1 : limit;
}

// --- CUndoAction

CUndoAction::CUndoAction(CUndoHistory* history) : m_pHistory(history) {}

CUndoAction::~CUndoAction() {
    // The host, where there is one, does the destroying; plain delete is the fallback.
    if (m_pObject && OwnsObject()) {
        IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr;
        if (host)
            host->DestroyObject(m_pObject);
        else
            delete m_pObject;
    }
}

BOOL CUndoAction::OwnsObject() const {
    // After UNDO_DELETED the action holds the removed object, after UNDO_CHANGED and UNDO_TEXT a
    // copy. An UNDO_TAKEN_OUT object is held too, but is not destroyed with the action.
    return m_kind == UNDO_DELETED || m_kind == UNDO_CHANGED || m_kind == UNDO_TEXT;
}

// Must run while the object is still in the list, since its index is looked up here. The fields
// are set only after all checks, so a failed call leaves nothing to own.
BOOL CUndoAction::Set(CObList* list, CObject* object, BYTE kind) {
    if (!list || !object)
        return FALSE;
    int index = 0;
    POSITION pos = list->GetHeadPosition();
    while (pos && list->GetAt(pos) != object) {
        list->GetNext(pos);
        ++index;
    }
    if (!pos)
        return FALSE;
    IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr;
    CObject* held = nullptr;
    CRect rect;
    switch (kind) {
    case UNDO_DELETED:
    case UNDO_TAKEN_OUT:
        held = object;
        break;
    case UNDO_CHANGED:
    case UNDO_TEXT:
        // The copy keeps the state before the edit, so the change must be recorded before it is
        // made.
        held = host ? host->CloneObject(object) : nullptr;
        if (!held)
            return FALSE;
        break;
    case UNDO_RECT:
        if (!host)
            return FALSE;
        rect = host->GetObjectRect(object);
        break;
    // Added and inserted objects stay in the list; their index is enough to take them out later.
    default:
        break;
    }
    m_nIndex = index;
    m_pObject = held;
    m_rect = rect;
    m_pList = list;
    m_kind = kind;
    return TRUE;
}

void CUndoAction::TakeOut(BYTE newKind) {
    POSITION pos = PositionOf(m_pList, m_nIndex);
    if (!pos)
        return;
    CObject* object = m_pList->GetAt(pos);
    // Invalidated while still in the list, so that its area is redrawn without it.
    if (IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr)
        host->InvalidateObject(object);
    m_pList->RemoveAt(pos);
    m_pObject = object;
    // The new kind settles ownership: UNDO_DELETED makes the action destroy the object if it is
    // never put back.
    m_kind = newKind;
}

void CUndoAction::PutBack() {
    if (!m_pObject)
        return;
    // Inserting before the object now at the index restores the old place: B, taken from A, B, C
    // at index 1, goes in before C.
    POSITION pos = PositionOf(m_pList, m_nIndex);
    if (pos) {
        m_pList->InsertBefore(pos, m_pObject);
    } else {
        // The list has become shorter than the index, so the object goes last and the index
        // follows, or the next TakeOut would miss it.
        m_nIndex = int(m_pList->GetCount());
        m_pList->AddTail(m_pObject);
    }
    CObject* object = m_pObject;
    // The list has the object again; the kind flips so that the next Toggle takes it out the same
    // way.
    m_pObject = nullptr;
    m_kind = (m_kind == UNDO_DELETED) ? UNDO_ADDED : UNDO_INSERTED;
    if (IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr) {
        host->InvalidateObject(object);
        host->SelectObject(object);
    }
}

void CUndoAction::SwapWithCopy(bool text) {
    IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr;
    POSITION pos = PositionOf(m_pList, m_nIndex);
    if (!pos || !m_pObject || !host)
        return;
    CObject* current = m_pList->GetAt(pos);
    host->InvalidateObject(current);
    CObject* inList = current;
    if (host->IsGroup(current)) {
        // The group stays the same object in its list; only what it holds moves.
        host->SwapGroupContents(current, m_pObject, this);
    } else {
        m_pList->SetAt(pos, m_pObject);
        // Older actions may still hold the object that leaves the list; they are pointed at the
        // one taking its place. This action is the stop mark, as it makes its own exchange below.
        if (m_pHistory)
            m_pHistory->ReplaceObject(current, m_pObject, this);
        inList = m_pObject;
        m_pObject = current;
    }
    // The object now shown may cover another area than the one invalidated above.
    host->InvalidateObject(inList);
    if (text)
        host->EditText(inList);
    else
        host->SelectObject(inList);
}

void CUndoAction::Toggle() {
    switch (m_kind) {
    case UNDO_ADDED:
        TakeOut(UNDO_DELETED);
        break;
    case UNDO_INSERTED:
        TakeOut(UNDO_TAKEN_OUT);
        break;
    case UNDO_DELETED:
    case UNDO_TAKEN_OUT:
        PutBack();
        break;
    case UNDO_CHANGED:
        SwapWithCopy(false);
        break;
    case UNDO_TEXT:
        SwapWithCopy(true);
        break;
    case UNDO_RECT: {
        IUndoHost* host = m_pHistory ? m_pHistory->GetHost() : nullptr;
        POSITION pos = PositionOf(m_pList, m_nIndex);
        if (!pos || !host)
            return;
        CObject* object = m_pList->GetAt(pos);
        host->InvalidateObject(object);
        // The present rectangle is saved before the move and kept in m_rect, so the next Toggle
        // moves the object back.
        CRect old = host->GetObjectRect(object);
        host->MoveObjectTo(object, m_rect);
        m_rect = old;
        host->InvalidateObject(object);
        host->SelectObject(object);
        break;
    }
    default:
        break;
    }
}

void CUndoAction::ReplaceObject(CObject* oldObject, CObject* newObject) {
    if (m_pObject == oldObject)
        m_pObject = newObject;
}

// --- CUndoGroup

CUndoGroup::CUndoGroup(CUndoHistory* history, UINT stringId)
    : m_pHistory(history), m_nStringId(stringId) {}

CUndoGroup::~CUndoGroup() {
    // Newest first, so that an object held by several actions is released
    // in the reverse order of recording.
    while (!m_actions.IsEmpty())
        delete m_actions.RemoveTail();
}

BOOL CUndoGroup::Add(CObList* list, CObject* object, BYTE kind) {
    auto* action = new CUndoAction(m_pHistory);
    if (!action->Set(list, object, kind)) {
        delete action;
        return FALSE;
    }
    m_actions.AddTail(action);
    return TRUE;
}

// Newest first, because each index fits the list as it was when recorded. If A and then B are
// deleted from A, B, C, both have index 0: putting back B, then A restores A, B, C; the other
// order gives B, A, C.
void CUndoGroup::UndoAll() {
    POSITION pos = m_actions.GetTailPosition();
    while (pos)
        static_cast<CUndoAction*>(m_actions.GetPrev(pos))->Toggle();
}

// Oldest first, repeating the changes in the order they were recorded.
void CUndoGroup::RedoAll() {
    POSITION pos = m_actions.GetHeadPosition();
    while (pos)
        static_cast<CUndoAction*>(m_actions.GetNext(pos))->Toggle();
}

// --- CUndoHistory

CUndoHistory::CUndoHistory(IUndoHost* host) : m_pHost(host) {}

CUndoHistory::~CUndoHistory() {
    Clear();
}

// Deletes the step at pos and all newer ones, from the tail back. Clearing m_undone is right only
// if no undone step remains before pos; DeleteWithOlderUndone sees to that.
void CUndoHistory::DeleteFrom(POSITION pos) {
    if (!pos)
        return;
    while (!m_groups.IsEmpty()) {
        POSITION tail = m_groups.GetTailPosition();
        CObject* group = m_groups.GetAt(tail);
        m_groups.RemoveAt(tail);
        delete group;
        if (tail == pos)
            break;
    }
    m_undone = nullptr;
}

void CUndoHistory::BeginGroup(UINT stringId) {
    // A new step ends the chance to redo, so the undone steps go first and do not count towards
    // the limit.
    if (m_undone)
        DeleteFrom(m_undone);
    // Leaves room for the new step: at a limit of 10, ten steps shrink to nine before the tenth is
    // added.
    while (m_groups.GetCount() >= GetUndoLimit())
        delete m_groups.RemoveHead();
    m_groups.AddTail(new CUndoGroup(this, stringId));
}

BOOL CUndoHistory::Record(CObList* list, CObject* object, BYTE kind) {
    // Recording into a step that has been undone would mix states.
    if (m_groups.IsEmpty() || m_undone)
        return FALSE;
    return static_cast<CUndoGroup*>(m_groups.GetTail())->Add(list, object, kind);
}

int CUndoHistory::GetUndoCount() const {
    int n = 0;
    POSITION pos = m_groups.GetHeadPosition();
    // Steps before m_undone are done, those from it on are undone: of five steps with m_undone at
    // the fourth, three can be undone and two redone.
    while (pos && pos != m_undone) {
        m_groups.GetNext(pos);
        ++n;
    }
    return n;
}

int CUndoHistory::GetRedoCount() const {
    int n = 0;
    POSITION pos = m_undone;
    while (pos) {
        m_groups.GetNext(pos);
        ++n;
    }
    return n;
}

void CUndoHistory::Undo(int n) {
    // The count is limited to the steps available, so the positions below are never null; a
    // negative n does nothing.
    for (int count = std::min(n, GetUndoCount()); count > 0; --count) {
        POSITION pos = m_undone;
        if (pos)
            m_groups.GetPrev(pos);
        else
            pos = m_groups.GetTailPosition();
        static_cast<CUndoGroup*>(m_groups.GetAt(pos))->UndoAll();
        m_undone = pos;
    }
}

void CUndoHistory::Redo(int n) {
    for (int count = std::min(n, GetRedoCount()); count > 0; --count) {
        POSITION pos = m_undone;
        static_cast<CUndoGroup*>(m_groups.GetAt(pos))->RedoAll();
        // Past the newest step this becomes null, which again means that nothing is undone.
        m_groups.GetNext(pos);
        m_undone = pos;
    }
}

void CUndoHistory::Clear() {
    while (!m_groups.IsEmpty())
        delete m_groups.RemoveTail();
    m_undone = nullptr;
}

void CUndoHistory::DiscardUntil(UINT stringId, BOOL keepWhenAbsent) {
    // 0 stands for no step, as in GetCurrentStringId.
    if (stringId == 0)
        return;
    POSITION pos = m_groups.GetTailPosition();
    while (pos && static_cast<CUndoGroup*>(m_groups.GetAt(pos))->GetStringId() != stringId)
        m_groups.GetPrev(pos);
    // Without a matching step, either everything goes or only the undone steps.
    if (!pos) {
        if (!keepWhenAbsent)
            Clear();
        else if (m_undone)
            DeleteFrom(m_undone);
        return;
    }
    DeleteWithOlderUndone(pos);
}

void CUndoHistory::DeleteWithOlderUndone(POSITION pos) {
    // Undone steps older than the one found go too: kept, they would count as done and
    // be undone a second time.
    POSITION from = pos;
    // With five steps, m_undone at the second and pos at the fourth, deletion starts at the second
    // and only the first stays. If m_undone is pos or newer, the loop finds nothing and deletion
    // starts at pos.
    for (POSITION p = m_groups.GetHeadPosition(); p && p != pos; m_groups.GetNext(p)) {
        if (p == m_undone) {
            from = p;
            break;
        }
    }
    DeleteFrom(from);
}

// Drops the newest step with an action that holds this object, and all later steps. If that action
// owns the object, it is destroyed as well, so the caller must not use it after TRUE.
BOOL CUndoHistory::DiscardHolding(const CObject* object) {
    POSITION pos = m_groups.GetTailPosition();
    while (pos) {
        auto* group = static_cast<CUndoGroup*>(m_groups.GetAt(pos));
        bool holds = false;
        POSITION a = group->GetActions().GetHeadPosition();
        while (a && !holds)
            holds =
                static_cast<CUndoAction*>(group->GetActions().GetNext(a))->GetObject() == object;
        if (holds)
            break;
        m_groups.GetPrev(pos);
    }
    if (!pos)
        return FALSE;
    DeleteWithOlderUndone(pos);
    return TRUE;
}

UINT CUndoHistory::GetCurrentStringId() const {
    // The same condition under which Record refuses: there is no open step to name.
    if (m_undone || m_groups.IsEmpty())
        return 0;
    return static_cast<const CUndoGroup*>(m_groups.GetTail())->GetStringId();
}

void CUndoHistory::ReplaceObject(CObject* oldObject, CObject* newObject, const CUndoAction* stop) {
    POSITION g = m_groups.GetHeadPosition();
    while (g) {
        auto* group = static_cast<CUndoGroup*>(m_groups.GetNext(g));
        POSITION a = group->GetActions().GetHeadPosition();
        while (a) {
            auto* action = static_cast<CUndoAction*>(group->GetActions().GetNext(a));
            // Ends the whole walk, not just this group: actions from stop onwards keep their
            // pointers.
            if (action == stop)
                return;
            action->ReplaceObject(oldObject, newObject);
        }
    }
}
