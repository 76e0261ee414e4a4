// Undo and redo of a label's object list. A step (CUndoGroup) is one user
// action; it holds the recorded changes (CUndoAction) of one or more objects.
// An action remembers its object by its place in a named list, so it survives
// the replacement of objects; toggling it applies its inverse and turns it
// into that inverse, so one action serves for undo and for redo.
//
// The history reaches objects and views only through IUndoHost, which the
// label document implements (objects: copy, rectangle, group contents;
// views: selection, in-place text editing, invalidation).
#pragma once

#include "platform/core/collections.h"
#include "platform/core/geometry.h"

class CUndoAction;
class CUndoHistory;

// Action kinds.
enum : BYTE {
    UNDO_NONE = 0,
    UNDO_ADDED = 1,     // object was added; holds nothing
    UNDO_DELETED = 2,   // object is about to be deleted; holds it (owned)
    UNDO_CHANGED = 3,   // object is about to change; holds a copy (owned)
    UNDO_INSERTED = 4,  // object was put in by a list operation; holds nothing
    UNDO_TAKEN_OUT = 5, // object is about to be taken out by a list operation; holds it (not owned)
    UNDO_RECT = 6,      // object is about to be moved or resized; holds its rectangle
    UNDO_TEXT = 7,      // a text object's text is about to change; holds a copy (owned)
};

class IUndoHost {
public:
    virtual ~IUndoHost() = default;
    // A copy of the object for kinds 3 and 7; nullptr when it cannot be made.
    virtual CObject* CloneObject(CObject* object) = 0;
    // Destroys an object the history owns and no list holds any more.
    virtual void DestroyObject(CObject* object) = 0;
    virtual CRect GetObjectRect(CObject* object) = 0;
    virtual void MoveObjectTo(CObject* object, const CRect& rect) = 0;
    // Redraws the object's area in every view.
    virtual void InvalidateObject(CObject* object) = 0;
    // Groups stay in their list on undo: their contents are exchanged with
    // the copy's instead, and actions up to stop that hold the members are
    // redirected (CUndoHistory::ReplaceObject).
    virtual BOOL IsGroup(CObject* object) = 0;
    virtual void SwapGroupContents(CObject* group, CObject* copy, const CUndoAction* stop) = 0;
    // Selects the object in every label view.
    virtual void SelectObject(CObject* object) = 0;
    // Every view's in-place text selection takes the object and the active
    // view resumes editing it.
    virtual void EditText(CObject* object) = 0;
};

class CUndoAction : public CObject {
    DECLARE_DYNAMIC(CUndoAction)
public:
    CUndoAction(CUndoHistory* history);
    ~CUndoAction() override;

    // Records the object's place in the list and what the kind holds. FALSE
    // (and nothing kept) when the object is not in the list or a needed copy
    // cannot be made.
    BOOL Set(CObList* list, CObject* object, BYTE kind);
    // Applies the inverse and becomes it. Nothing happens when no object
    // stands at the recorded place (kinds that need one).
    void Toggle();
    void ReplaceObject(CObject* oldObject, CObject* newObject);

    BYTE GetKind() const { return m_kind; }
    CObList* GetList() const { return m_pList; }
    int GetIndex() const { return m_nIndex; }
    CObject* GetObject() const { return m_pObject; }
    const CRect& GetRect() const { return m_rect; }
    BOOL OwnsObject() const;

private:
    void PutBack();
    void TakeOut(BYTE newKind);
    void SwapWithCopy(bool text);

    CUndoHistory* m_pHistory;
    BYTE m_kind = UNDO_NONE;
    CObList* m_pList = nullptr;
    int m_nIndex = 0;
    CObject* m_pObject = nullptr;
    CRect m_rect;
};

class CUndoGroup : public CObject {
    DECLARE_DYNAMIC(CUndoGroup)
public:
    CUndoGroup(CUndoHistory* history, UINT stringId);
    ~CUndoGroup() override;

    BOOL Add(CObList* list, CObject* object, BYTE kind);
    void UndoAll();
    void RedoAll();
    UINT GetStringId() const { return m_nStringId; }
    CObList& GetActions() { return m_actions; }

private:
    CUndoHistory* m_pHistory;
    CObList m_actions{10};
    UINT m_nStringId;
};

// The process-wide step limit ("UndoMax"); values below 1 count as 1.
int GetUndoLimit();
void SetUndoLimit(int limit);

class CUndoHistory : public CObject {
    DECLARE_DYNAMIC(CUndoHistory)
public:
    explicit CUndoHistory(IUndoHost* host = nullptr);
    ~CUndoHistory() override;
    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    void SetHost(IUndoHost* host) { m_pHost = host; }
    IUndoHost* GetHost() const { return m_pHost; }

    // Drops every undone step, then the oldest steps beyond the limit, and
    // starts a new step.
    void BeginGroup(UINT stringId);
    BOOL Record(CObList* list, CObject* object, BYTE kind);

    int GetUndoCount() const;
    void Undo(int n);
    int GetRedoCount() const;
    void Redo(int n);
    void Clear();
    // From the newest step backwards, deletes the steps up to and including
    // the newest one with that string id; all of them when none has it, unless
    // keepWhenAbsent. 0 deletes nothing. Nothing counts as undone afterwards.
    void DiscardUntil(UINT stringId, BOOL keepWhenAbsent = FALSE);
    // Deletes the steps back to and including the newest one that holds the
    // object, so that no step keeps a pointer to it; FALSE when none held it.
    BOOL DiscardHolding(const CObject* object);
    UINT GetCurrentStringId() const;
    void ReplaceObject(CObject* oldObject, CObject* newObject, const CUndoAction* stop);

    int GetGroupCount() const { return int(m_groups.GetCount()); }

private:
    void DeleteFrom(POSITION pos); // deletes the group at pos and all after it
    // Deletes the group at pos and all after it, and the undone groups before it.
    void DeleteWithOlderUndone(POSITION pos);

    IUndoHost* m_pHost;
    CObList m_groups{10};
    POSITION m_undone = nullptr; // oldest undone group
};
