/*
 * Makes a list of label objects behave as one: moving, rotating, merging and drawing are passed on
 * to the members, and m_position follows the union of their rectangles. The group owns its
 * members; the destructor, CopyFrom and a read dispose of the old ones through Remove, whereas
 * RemoveAllMembers merely detaches them. RecalcBounds rebuilds the union after members have
 * changed. MoveTo and SetRotation work from the old rectangle and angle, so these are updated
 * after their loops.
 */
#include "document/objects/grpobj.h"

#include "document/objects/obj_geometry.h"
#include "platform/core/archive.h"
#include "platform/core/exceptions.h"

#include <utility>
#include <vector>

IMPLEMENT_SERIAL(CGrpObj, CZvObj, 0)

namespace {
// Counts the group records being read at this moment on this thread; a group within a group
// re-enters Serialize through ReadObject.
thread_local int t_readDepth = 0;

CRect Normalized(const RECT& r) {
    CRect n(r);
    n.NormalizeRect();
    return n;
}

CZvObj* Member(CObject* o) {
    // The cast is unchecked and relies on the list holding CZvObj objects alone, which is why
    // Serialize tests the class before adding.
    return static_cast<CZvObj*>(o);
}
} // namespace

CGrpObj::CGrpObj() = default;

CGrpObj::CGrpObj(const CRect& position) : CZvObj(position) {
    // AddMember grows the rectangle from the members; starting from the given position would leave
    // that area in the union.
    m_position.SetRectEmpty();
}

CGrpObj::~CGrpObj() {
    DeleteMembers();
}

void CGrpObj::DeleteMembers() {
    // The member leaves the list before Remove disposes of it, so the list never holds a dead
    // pointer.
    while (!m_members.IsEmpty())
        Member(m_members.RemoveHead())->Remove();
}

void CGrpObj::AddMember(CZvObj* object) {
    if (!object)
        return;
    m_members.AddTail(object);
    // UnionRect ignores empty rectangles, and one with left past right counts as empty: (30, 0,
    // 10, 20) must first become (10, 0, 30, 20) to be included.
    m_position.UnionRect(m_position, Normalized(object->m_position));
}

void CGrpObj::RemoveAllMembers() {
    // From the last member back, each recorded where it stands just before it
    // goes: undone in reverse, they come back in their order.
    while (!m_members.IsEmpty()) {
        if (m_pDocument)
            m_pDocument->RecordUndo(&m_members, Member(m_members.GetTail()), 5);
        m_members.RemoveTail();
    }
}

BOOL CGrpObj::RecalcBounds() {
    CRect bounds;
    for (POSITION pos = m_members.GetHeadPosition(); pos;) {
        CZvObj* m = Member(m_members.GetNext(pos));
        // A nested group is brought up to date before its rectangle enters the union. The return
        // value tells of a change in this group's own rectangle only.
        if (CGrpObj* g = DYNAMIC_DOWNCAST(CGrpObj, m))
            g->RecalcBounds();
        bounds.UnionRect(bounds, Normalized(m->m_position));
    }
    if (bounds == m_position)
        return FALSE;
    m_position = bounds;
    return TRUE;
}

void CGrpObj::CopyFrom(const CGrpObj* source) {
    // Copying onto itself would delete the members before they could be cloned.
    if (source == this)
        return;
    CopyBase(source);
    DeleteMembers();
    for (POSITION pos = source->m_members.GetHeadPosition(); pos;)
        m_members.AddTail(Member(source->m_members.GetNext(pos))->Clone());
}

void CGrpObj::SwapContents(CGrpObj* other, const void* stopAction) {
    if (!other || other == this)
        return;
    std::vector<CObject*> mine, theirs;
    while (!m_members.IsEmpty())
        mine.push_back(m_members.RemoveHead());
    while (!other->m_members.IsEmpty())
        theirs.push_back(other->m_members.RemoveHead());
    for (CObject* o : theirs)
        m_members.AddTail(o);
    for (CObject* o : mine)
        other->m_members.AddTail(o);
    std::swap(m_position, other->m_position);
    std::swap(m_wAutoKind, other->m_wAutoKind);
    std::swap(m_pMergeField, other->m_pMergeField);
    std::swap(m_pDocument, other->m_pDocument);
    std::swap(m_nRotation, other->m_nRotation);
    std::swap(m_pen, other->m_pen);
    std::swap(m_brush, other->m_brush);
    std::swap(m_backColor, other->m_backColor);
    std::swap(m_nDrawMode, other->m_nDrawMode);
    // Actions recorded against the members that left now refer to those at
    // the same place in this group's list.
    IObjDocument* doc = m_pDocument ? m_pDocument : other->m_pDocument;
    if (!doc)
        return;
    // Pairs go by position: with a, b, c here and x, y there, a is replaced by x and b by y, while
    // c has no partner and gets no call.
    for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
        doc->ReplaceUndoObject(Member(mine[i]), Member(theirs[i]), stopAction);
}

void CGrpObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << WORD(0);
        m_members.Serialize(ar);
        return;
    }
    WORD zero;
    ar >> zero;
    // Tested before the guard raises the count, so this throw leaves it balanced. Later exits
    // lower it through the guard's destructor, exceptions included.
    if (t_readDepth >= kMaxNesting)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    struct DepthGuard {
        DepthGuard() { ++t_readDepth; }
        ~DepthGuard() { --t_readDepth; }
    } guard;
    DeleteMembers();
    try {
        const DWORD count = ar.ReadCount();
        for (DWORD i = 0; i < count; ++i) {
            // Taken anew for each member: if it is 40, objects built by this read have serials
            // from 40 on, and a back reference to object 12 is refused.
            const std::uint64_t firstNew = NextCreationSerial();
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CZvObj));
            CZvObj* member = DYNAMIC_DOWNCAST(CZvObj, o);
            if (!member)
                AfxThrowArchiveException(o ? CArchiveException::badClass
                                           : CArchiveException::badIndex,
                                         ar.m_strFileName);
            // Every member is a new object of this record. A reference to one
            // read before would be this group, a group around it, a member
            // twice or an object owned elsewhere: owning it would free it twice.
            if (member->GetCreationSerial() < firstNew)
                AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            m_members.AddTail(member);
        }
    } catch (...) {
        // Frees the members accepted so far, so a failed read leaves an empty group. A refused
        // object was never added and is not freed here.
        DeleteMembers();
        throw;
    }
}

void CGrpObj::GetTypeName(CString& out) const {
    out.LoadString(IDS_ZVOBJ_GROUP);
}

CZvObj* CGrpObj::Clone() const {
    CGrpObj* copy = new CGrpObj;
    copy->CopyFrom(this);
    return copy;
}

BOOL CGrpObj::Offset(int dx, int dy) {
    // If the base refuses the move, the members stay put too, in step with the group's rectangle.
    if (!CZvObj::Offset(dx, dy))
        return FALSE;
    for (POSITION pos = m_members.GetHeadPosition(); pos;)
        Member(m_members.GetNext(pos))->Offset(dx, dy);
    return TRUE;
}

BOOL CGrpObj::MoveTo(const RECT& rect) {
    if (m_position == rect)
        return FALSE;
    for (POSITION pos = m_members.GetHeadPosition(); pos;) {
        CZvObj* m = Member(m_members.GetNext(pos));
        RECT r = m->m_position;
        // m_position must remain the old frame until the loop ends, because each member is mapped
        // from it to rect.
        MapRect(rect, m_position, r);
        m->MoveTo(r);
    }
    // The final rectangle is rebuilt from where the members really ended up, so it can differ from
    // rect.
    return RecalcBounds();
}

BOOL CGrpObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!m_pDocument || !host)
        return FALSE;
    CString caption;
    caption.LoadString(IDS_ZVOBJ_GROUP);
    return host->RunObjectProperties(this, caption, 4);
}

BOOL CGrpObj::SetRotation(int angle) {
    // Members turn by the difference: going from 90 to 30 gives d = -60, and a member at 20 comes
    // to -40, wrapped to 320. m_nRotation must therefore keep the old angle until the end.
    const int d = angle - m_nRotation;
    const CRect frame = m_position;
    for (POSITION pos = m_members.GetHeadPosition(); pos;) {
        CZvObj* m = Member(m_members.GetNext(pos));
        const CRect& r = m->m_position;
        // Summed in 64 bits, since two large coordinates could overflow a LONG before the halving.
        POINT c{LONG((std::int64_t(r.left) + r.right) / 2),
                LONG((std::int64_t(r.top) + r.bottom) / 2)};
        const POINT before = c;
        RotatePoints(frame, &c, 1, d);
        // Only the centre is turned within the group's frame; the member is shifted by the same
        // distance and gets its own angle below.
        m->Offset(c.x - before.x, c.y - before.y);
        int turned = (m->m_nRotation + d) % 360;
        if (turned < 0)
            turned += 360;
        m->SetRotation(turned);
    }
    RecalcBounds();
    m_nRotation = angle;
    return TRUE;
}

BOOL CGrpObj::Query(int code, LPARAM argument, void* out) {
    if (code == ZV_QUERY_MERGE_LINK) {
        // Stops at the first member that answers TRUE. Nested groups answer through this same
        // loop, so a link at a deeper level is found as well.
        for (POSITION pos = m_members.GetHeadPosition(); pos;)
            if (Member(m_members.GetNext(pos))->Query(ZV_QUERY_MERGE_LINK, argument, out))
                return TRUE;
        return FALSE;
    }
    return CZvObj::Query(code, argument, out);
}

void CGrpObj::Merge(IObjMergeLink* merge, BOOL showNames) {
    for (POSITION pos = m_members.GetHeadPosition(); pos;) {
        CZvObj* m = Member(m_members.GetNext(pos));
        if (m->Query(ZV_QUERY_MERGE_LINK, 0, nullptr))
            m->Merge(merge, showNames);
    }
    // Merged values can change the size of members, so the union is rebuilt.
    RecalcBounds();
}

UINT CGrpObj::ImportOld(CFile* file, UINT, const LegacyLayoutRecord* layout) {
    return ReadOldHeader(file, layout);
}

void CGrpObj::Draw(CDC* dc, UINT flags) {
    // Members never show their own dotted frames.
    for (POSITION pos = m_members.GetHeadPosition(); pos;)
        Member(m_members.GetNext(pos))->Draw(dc, flags & ~UINT(ZV_DRAW_FRAME));
    // Comes after the members and with the caller's full flags, so a requested frame is drawn
    // once, for the group.
    CZvObj::Draw(dc, flags);
}

BOOL CGrpObj::DrawHandleFeedback(CDC* dc, int n, POINT point, int mode, RECT* out) {
    TrackHandleRect(dc, n, point, mode, out);
    return TRUE;
}
