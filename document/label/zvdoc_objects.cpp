// The label document's operations on its object list: adding and removing
// with undo recording, hit testing, the label rectangle, re-layout, the
// passes over the objects and the statistics.
#include "document/label/zvdoc.h"
#include "document/objects/grpobj.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/rect_fit.h"
#include "document/objects/zvobj.h"
#include "platform/gdi/dc.h"

#include <algorithm>

namespace {

// The cast is unchecked, so the object lists must hold nothing but CZvObj objects.
CZvObj* Obj(CObject* o) {
    return static_cast<CZvObj*>(o);
}

// IntersectRect and UnionRect expect left <= right and top <= bottom, which a stored position need
// not satisfy.
CRect Normalized(const RECT& r) {
    CRect c(r);
    c.NormalizeRect();
    return c;
}

// A rectangle without width or height meets nothing, because its intersection is empty.
bool Meets(const RECT& a, const RECT& b) {
    CRect i;
    return i.IntersectRect(Normalized(a), Normalized(b)) != 0;
}

// Members of a group belong to the group's document too: their field links
// are written through it.
void TakeDocument(CZvObj* object, IObjDocument* doc) {
    // Needed on each insertion through AddObject, as an object reaches its document's data through
    // this pointer. The recursion also covers groups within groups.
    object->m_pDocument = doc;
    if (auto* group = dynamic_cast<CGrpObj*>(object))
        for (POSITION p = group->GetMembers().GetHeadPosition(); p;)
            TakeDocument(Obj(group->GetMembers().GetNext(p)), doc);
}

bool InList(const CObList* list, const CObject* o) {
    return list && list->Find(const_cast<CObject*>(o)) != nullptr;
}

} // namespace

// --- list changes

void CZvDoc::AddObject(CZvObj* object, BOOL newStep, CZvObj* before) {
    // The end of the list is the top of the drawing order, as hit testing walks from the tail. The
    // object goes there unless before is found in the list. Without newStep the record joins the
    // undo step already open.
    if (!object)
        return;
    if (newStep)
        m_undo.BeginGroup(IDS_UNDO_INSERT);
    CObList& list = m_contents.objects;
    POSITION pos = before ? list.Find(before) : nullptr;
    if (pos)
        list.InsertBefore(pos, object);
    else
        list.AddTail(object);
    m_undo.Record(&list, object, UNDO_ADDED);
    TakeDocument(object, this);
    SetModifiedFlag();
}

// With del FALSE the object only leaves the list and the selections, and the caller keeps it. With
// del TRUE it is destroyed, even if it was not in the list. No undo record is made in either case.
void CZvDoc::RemoveObject(CZvObj* object, BOOL del) {
    CObList& list = m_contents.objects;
    if (POSITION pos = object ? list.Find(object) : nullptr) {
        list.RemoveAt(pos);
        SetModifiedFlag();
        for (ILabelView* v : LabelViews())
            v->RemoveFromSelection(object);
    } else if (!del) {
        return;
    }
    if (!del || !object)
        return;
    // Must come while the object still exists, since its area is needed for the repaint.
    object->Invalidate(nullptr);
    // No step may keep a pointer to the deleted object. The steps back to the
    // newest insert step go, as they always did; when that step is absent the
    // history is not wiped, only the steps that refer to the object.
    m_undo.DiscardUntil(IDS_UNDO_INSERT, TRUE);
    // More than one step can refer to the object, so this repeats until none is found.
    while (m_undo.DiscardHolding(object)) {
    }
    object->Remove();
}

// Takes the objects out without destroying them, as the undo records still refer to them. Objects
// that are not in the document's list are ignored. No undo step is opened here, so the caller does
// that first.
void CZvDoc::RemoveObjects(const CObList& remove) {
    CObList& list = m_contents.objects;
    for (POSITION p = remove.GetHeadPosition(); p;) {
        CObject* o = remove.GetNext(p);
        POSITION at = list.Find(o);
        if (!at)
            continue;
        // Recorded while the object is still in the list, the reverse of the insertions, which
        // record afterwards.
        m_undo.Record(&list, o, UNDO_TAKEN_OUT);
        list.RemoveAt(at);
    }
}

// Walks from the tail and puts each object before the last one inserted, which keeps the order: A,
// B, C before X gives C X, then B C X, then A B C X. A null position means the head of the list.
void CZvDoc::InsertObjectsBefore(const CObList& insert, POSITION pos) {
    CObList& list = m_contents.objects;
    for (POSITION p = insert.GetTailPosition(); p;) {
        CObject* o = insert.GetPrev(p);
        pos = pos ? list.InsertBefore(pos, o) : list.AddHead(o);
        m_undo.Record(&list, o, UNDO_INSERTED);
        Obj(o)->Invalidate(nullptr);
    }
}

// The mirror of InsertObjectsBefore: it walks forward, so A, B, C after X gives X A B C. A null
// position means the end of the list.
void CZvDoc::InsertObjectsAfter(const CObList& insert, POSITION pos) {
    CObList& list = m_contents.objects;
    for (POSITION p = insert.GetHeadPosition(); p;) {
        CObject* o = insert.GetNext(p);
        pos = pos ? list.InsertAfter(pos, o) : list.AddTail(o);
        m_undo.Record(&list, o, UNDO_INSERTED);
        Obj(o)->Invalidate(nullptr);
    }
}

void CZvDoc::OffsetObjects(int dx, int dy) {
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;)
        Obj(m_contents.objects.GetNext(p))->Offset(dx, dy);
}

// --- hit testing

CZvObj* CZvDoc::ObjectAt(POINT point, const CRuntimeClass* cls) {
    // A rectangle of one unit stands for the point, because Intersects takes a rectangle and an
    // empty one would meet nothing by the usual rule.
    const RECT hit{point.x, point.y, point.x + 1, point.y + 1};
    CObList& list = m_contents.objects;
    // From the tail, so that the topmost object under the point is found first.
    for (POSITION p = list.GetTailPosition(); p;) {
        CZvObj* o = Obj(list.GetPrev(p));
        if (o->Intersects(hit) && (!cls || o->IsKindOf(cls)))
            return o;
    }
    return nullptr;
}

CZvObj* CZvDoc::ObjectAtInList(POINT point, const CObList* within) {
    if (!within)
        return nullptr;
    const RECT hit{point.x, point.y, point.x + 1, point.y + 1};
    CObList& list = m_contents.objects;
    // The document's list is walked rather than within, so the result is the topmost of the listed
    // objects whatever order within has.
    for (POSITION p = list.GetTailPosition(); p;) {
        CZvObj* o = Obj(list.GetPrev(p));
        if (o->Intersects(hit) && InList(within, o))
            return o;
    }
    return nullptr;
}

// Lets repeated clicks cycle through stacked objects, with the current selection as skip. Take A,
// B, C under the point with C on top, and topDown set: skipping C gives B, skipping B gives A, and
// skipping A runs off the head and starts again at C.
CZvObj* CZvDoc::NextObjectAt(POINT point, const CObList* skip, BOOL topDown, int queryCode) {
    const RECT hit{point.x, point.y, point.x + 1, point.y + 1};
    CObList& list = m_contents.objects;
    auto step = [&](POSITION& p) {
        if (topDown)
            list.GetPrev(p);
        else
            list.GetNext(p);
    };
    auto walk = [&](POSITION p) -> CZvObj* {
        while (p) {
            CZvObj* o = Obj(list.GetAt(p));
            // The position moves on before the test, so the loop advances whether or not the
            // object is accepted. A query code of 0 accepts objects without asking them.
            step(p);
            if (o->Intersects(hit) && !InList(skip, o) &&
                (queryCode == 0 || o->Query(queryCode, 0, nullptr)))
                return o;
        }
        return nullptr;
    };
    // First pass: from the neighbour of the topmost selected object under the point.
    if (CZvObj* current = ObjectAtInList(point, skip)) {
        POSITION p = list.Find(current);
        if (p) {
            step(p);
            if (CZvObj* o = walk(p))
                return o;
        }
    }
    // Second pass over the whole list, reached when nothing is selected under the point or the
    // first pass ran to the end. It gives null when all objects hit are in skip or fail the query.
    return walk(topDown ? list.GetTailPosition() : list.GetHeadPosition());
}

// --- label geometry

BOOL CZvDoc::GetObjectsBounds(RECT& out, const RECT* clip) {
    // The clip only selects objects; it does not cut them. One that lies partly inside adds its
    // whole rectangle, so the result can reach beyond the clip.
    CRect bounds;
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;) {
        CZvObj* o = Obj(m_contents.objects.GetNext(p));
        const CRect r = Normalized(o->m_position);
        if (clip && !Meets(r, *clip))
            continue;
        // Empty bounds are replaced rather than united, so the origin does not get into the
        // result.
        if (bounds.IsRectEmpty())
            bounds = r;
        else
            bounds.UnionRect(bounds, r);
    }
    out = bounds;
    return !bounds.IsRectEmpty();
}

// Without fitLength or automatic length this gives the layout's own rectangles and TRUE. Otherwise
// the label is shortened to its objects, and the result tells whether any object was found on it.
BOOL CZvDoc::GetLabelRect(RECT* paperOut, RECT* labelOut, BOOL fitLength) {
    const CLayoutSheet& layout = m_contents.layout;
    RECT paper, label;
    layout.GetPaperRect(paper);
    layout.MapToMargins(label, paper);
    if (!fitLength || !layout.m_bAutoLength) {
        if (paperOut)
            *paperOut = paper;
        if (labelOut)
            *labelOut = label;
        return TRUE;
    }
    RECT shortest, printable;
    layout.GetMinimumPaperRect(shortest);
    layout.MapToMargins(printable, shortest);
    RECT b;
    const BOOL any = GetObjectsBounds(b, &label);
    if (layout.m_bPortrait) {
        // The gap above the topmost object is repeated below the lowest one. With label.top 100
        // and objects from 150 to 800 the edge is 800 + 50 = 850. An object starting above the
        // label adds nothing.
        LONG edge = any ? b.bottom + std::max<LONG>(0, b.top - label.top) : 0;
        // The shortest allowed paper sets the lower limit, which also serves a label without
        // objects. The test below sets the upper limit: the length is only ever reduced.
        edge = std::max(edge, printable.bottom);
        if (edge < label.bottom)
            label.bottom = edge;
        paper.bottom = label.bottom + layout.m_margins.bottom;
    } else {
        LONG edge = any ? b.right + std::max<LONG>(0, b.left - label.left) : 0;
        edge = std::max(edge, printable.right);
        if (edge < label.right)
            label.right = edge;
        paper.right = label.right + layout.m_margins.bottom;
    }
    if (paperOut)
        *paperOut = paper;
    if (labelOut)
        *labelOut = label;
    return any;
}

// Views are refreshed only when Recalc reports a change. The result is passed on so that the
// caller can decide about the modified flag, which is not set here.
BOOL CZvDoc::ChangeLayout(DWORD mask) {
    const BOOL changed = m_contents.layout.Recalc(mask);
    if (changed) {
        for (ILabelView* v : LabelViews()) {
            v->UpdateScrollSizes();
            v->RefitZoom();
        }
        UpdateAllViews(nullptr, ZV_HINT_ALL);
    }
    return changed;
}

SIZE CZvDoc::GetPrinterScreenRatio() const {
    SIZE res;
    m_contents.layout.GetResolution(res);
    const DeviceInfo screen = ScreenDeviceInfo();
    // In thousandths: a 300 dpi printer and a 96 dpi screen give 3125. MulDiv works with a 64-bit
    // product and rounds.
    return SIZE{MulDiv(res.cx, 1000, screen.dpiX), MulDiv(res.cy, 1000, screen.dpiY)};
}

void CZvDoc::FitObjectsToLayout(const CLayoutSheet& layout) {
    RECT o;
    // The old rectangle must be measured before the objects move and before the layout is
    // replaced, because GetLabelRect depends on both.
    GetLabelRect(nullptr, &o, TRUE);
    RECT paper, n;
    layout.GetPaperRect(paper);
    layout.MapToMargins(n, paper);
    if (layout.m_bAutoLength) {
        if (layout.m_bPortrait)
            n.bottom = n.top + (o.right - o.left);
        else
            n.right = n.left + (o.bottom - o.top);
        RECT fitted;
        FitRectKeepAspect(n, o, fitted, FALSE);
        if (layout.m_bPortrait)
            n.bottom = n.top + (fitted.bottom - fitted.top);
        else
            n.right = n.left + (fitted.right - fitted.left);
    }
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;) {
        CZvObj* obj = Obj(m_contents.objects.GetNext(p));
        RECT r = obj->m_position;
        // Each position is carried over from the old label rectangle to the new one, so the
        // objects keep their relative places.
        MapRect(n, o, r);
        obj->MoveTo(r);
    }
    m_contents.layout = layout;
}

// --- undo recording

BOOL CZvDoc::RecordUndo(CZvObj* object, BYTE kind, UINT stringId) {
    if (stringId)
        m_undo.BeginGroup(stringId);
    return m_undo.Record(&m_contents.objects, object, kind);
}

// Made for loops over several objects. The id is set to 0 through the pointer once it is used, so
// calls sharing the same variable open one step and put the rest into it.
BOOL CZvDoc::RecordUndoGroup(CZvObj* object, BYTE kind, UINT* stringId) {
    UINT id = stringId ? *stringId : 0;
    if (id) {
        m_undo.BeginGroup(id);
        *stringId = 0;
    }
    return m_undo.Record(&m_contents.objects, object, kind);
}

// --- passes

void CZvDoc::GetStatistics(LabelStatistics& out, BOOL areas) {
    out = LabelStatistics{};
    CObList& list = m_contents.objects;
    for (POSITION p = list.GetHeadPosition(); p;) {
        CZvObj* o = Obj(list.GetNext(p));
        // The two counts are independent, so an object that answers both queries is counted in
        // both.
        if (o->Query(ZV_QUERY_MERGE_LINK, 0, nullptr))
            ++out.mergedCount;
        if (o->Query(ZV_QUERY_NUMBERING, 0, nullptr))
            ++out.numberingCount;
    }
    if (!areas)
        return;
    RECT label;
    // The fitted rectangle is used, so with automatic length the area is that of the shortened
    // label.
    GetLabelRect(nullptr, &label, TRUE);
    const CRect l = Normalized(label);
    // Widened before multiplying, since 100000 by 100000 would already overflow 32 bits.
    out.labelArea = std::int64_t(l.Width()) * l.Height();
    for (POSITION p = list.GetHeadPosition(); p;) {
        CZvObj* o = Obj(list.GetNext(p));
        CRect i;
        // Only the part on the label counts. Overlaps are not taken off, so the sums can exceed
        // the label's area.
        if (!i.IntersectRect(Normalized(o->m_position), l))
            continue;
        const std::int64_t area = std::int64_t(i.Width()) * i.Height();
        if (o->Query(ZV_QUERY_COLOURED_AREA, 1, nullptr))
            out.colorArea += area;
        else
            out.plainArea += area;
    }
}

void CZvDoc::UpdateMergeFields(BOOL fieldNames) {
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;) {
        CZvObj* o = Obj(m_contents.objects.GetNext(p));
        if (o->Query(ZV_QUERY_MERGE_LINK, 0, nullptr))
            o->Merge(&m_mergeLink, fieldNames);
    }
}

void CZvDoc::StepNumbering(int steps) {
    for (POSITION p = m_contents.objects.GetHeadPosition(); p;) {
        CZvObj* o = Obj(m_contents.objects.GetNext(p));
        if (o->Query(ZV_QUERY_NUMBERING, 0, nullptr))
            o->StepNumbering(steps);
    }
}

void CZvDoc::RemoveMergeObjects() {
    // Sent while the merged objects still exist, so that views can act on their present areas.
    UpdateAllViews(nullptr, ZV_HINT_MERGED);
    // The history may hold the objects deleted below.
    m_undo.Clear();
    CObList& list = m_contents.objects;
    for (POSITION p = list.GetHeadPosition(); p;) {
        // The position is kept because GetNext moves p on. Removing at then leaves p valid for the
        // next round.
        POSITION at = p;
        CZvObj* o = Obj(list.GetNext(p));
        if (!o->Query(ZV_QUERY_MERGE_LINK, 0, nullptr))
            continue;
        // The list and the selections must drop the pointer before Remove destroys the object.
        list.RemoveAt(at);
        for (ILabelView* v : LabelViews())
            v->RemoveFromSelection(o);
        o->Remove();
    }
    // Reset only after the linked objects are gone, since they point to fields of this merge.
    m_contents.merge.Reset();
    RefreshAfterUndo();
    SetModifiedFlag();
}
