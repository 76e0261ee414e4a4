// CGrpObj: label objects held as one. Its position is always the union of its
// members' positions; moving, stretching and turning it does the same to every
// member. It owns its members.
#pragma once

#include "document/objects/zvobj.h"
#include "platform/core/collections.h"

class CGrpObj : public CZvObj {
    DECLARE_SERIAL(CGrpObj)
public:
    // Groups nest at most this deep in a record; deeper nesting is refused.
    static constexpr int kMaxNesting = 64;

    CGrpObj();
    explicit CGrpObj(const CRect& position);
    ~CGrpObj() override;

    void AddMember(CZvObj* object);
    // Records an undo action (kind 5) per member, then empties the list
    // without deleting the members.
    void RemoveAllMembers();
    BOOL RecalcBounds();
    void CopyFrom(const CGrpObj* source);
    // Exchanges members and base parts with the other group and makes the
    // undo history's actions before stopAction follow the members.
    void SwapContents(CGrpObj* other, const void* stopAction);
    const CObList& GetMembers() const { return m_members; }
    INT_PTR GetMemberCount() const { return m_members.GetCount(); }

    // Record after the head: WORD 0, then the member list as an object list.
    // Reading refuses members that are not label objects, references to
    // objects read before (the group itself, an enclosing group, a member
    // twice) and nesting deeper than kMaxNesting.
    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    CZvObj* Clone() const override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL DrawHandleFeedback(CDC* dc, int n, POINT point, int mode, RECT* out) override;
    BOOL Offset(int dx, int dy) override;
    BOOL MoveTo(const RECT& rect) override;
    BOOL OnEditProperties() override;
    BOOL SetRotation(int angle) override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    void Merge(IObjMergeLink* merge, BOOL showNames) override;
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

private:
    void DeleteMembers();
    CObList m_members{10};
};
