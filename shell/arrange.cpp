// The arrangement commands of the label view and the Edit menu's select all
// and clear. Every command works on the view's selection and records its
// changes as one undo step.
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/viewcmds.h"

#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/label/zvoleobj.h"
#include "document/objects/grpobj.h"
#include "document/objects/obj_geometry.h"
#include "document/objects/rect_fit.h"
#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "platform/framework/afxres.h"
#include "shell/autotext.h"
#include "shell/framesheet.h"
#include "shell/inserts.h"
#include "shell/options.h"
#include "shell/textsheet.h"
#include "shell/tool.h"
#include "shell/zvview.h"

#include <algorithm>
#include <vector>

// The range entries go by the numeric order of the command ids, so an id numbered between two
// bounds reaches that range's handler as well. Ranges of a single id serve handlers that take the
// id as an argument, such as OnOptions, which three commands share. Clear, copy and cut use
// OnUpdateCopy together and are therefore enabled and disabled alike.
BEGIN_MESSAGE_MAP(CLabelCommands, CCmdTarget)
ON_COMMAND(ID_OBJECT_GROUP, &CLabelCommands::OnGroup)
ON_UPDATE_COMMAND_UI(ID_OBJECT_GROUP, &CLabelCommands::OnUpdateGroup)
ON_COMMAND(ID_OBJECT_UNGROUP, &CLabelCommands::OnUngroup)
ON_UPDATE_COMMAND_UI(ID_OBJECT_UNGROUP, &CLabelCommands::OnUpdateUngroup)
ON_COMMAND_RANGE(ID_OBJECT_BACKWARD, ID_OBJECT_TO_FRONT, &CLabelCommands::OnOrder)
ON_UPDATE_COMMAND_UI_RANGE(ID_OBJECT_BACKWARD, ID_OBJECT_TO_FRONT, &CLabelCommands::OnUpdateOrder)
ON_COMMAND_RANGE(ID_ROTATE_0, ID_ROTATE_90, &CLabelCommands::OnRotate)
ON_UPDATE_COMMAND_UI_RANGE(ID_ROTATE_0, ID_ROTATE_90, &CLabelCommands::OnUpdateRotate)
ON_COMMAND(ID_ALIGN_MODE, &CLabelCommands::OnAlignMode)
ON_UPDATE_COMMAND_UI(ID_ALIGN_MODE, &CLabelCommands::OnUpdateAlignMode)
ON_COMMAND_RANGE(ID_ALIGN_BOTTOM, ID_ALIGN_VCENTER, &CLabelCommands::OnAlign)
ON_UPDATE_COMMAND_UI_RANGE(ID_ALIGN_BOTTOM, ID_ALIGN_VCENTER, &CLabelCommands::OnUpdateAlign)
ON_COMMAND(ID_SIZE_GROW, &CLabelCommands::OnGrow)
ON_COMMAND(ID_SIZE_SHRINK, &CLabelCommands::OnShrink)
ON_COMMAND_RANGE(ID_FIT_TO_LABEL, ID_FIT_TO_LABEL_KEEP, &CLabelCommands::OnFitToLabel)
ON_UPDATE_COMMAND_UI_RANGE(ID_SIZE_GROW, ID_SIZE_SHRINK, &CLabelCommands::OnUpdateNeedSelection)
ON_COMMAND_RANGE(ID_OBJECT_NEXT, ID_OBJECT_PREVIOUS, &CLabelCommands::OnNextPrevious)
ON_COMMAND(ID_OBJECT_PROPERTIES_COMMON, &CLabelCommands::OnPropertiesCommon)
ON_COMMAND(ID_OBJECT_PROPERTIES, &CLabelCommands::OnPropertiesOwn)
ON_UPDATE_COMMAND_UI(ID_OBJECT_PROPERTIES_COMMON, &CLabelCommands::OnUpdateProperties)
ON_UPDATE_COMMAND_UI(ID_OBJECT_PROPERTIES, &CLabelCommands::OnUpdateProperties)
ON_COMMAND(ID_OBJECT_SET_DEFAULT, &CLabelCommands::OnSetDefault)
ON_UPDATE_COMMAND_UI(ID_OBJECT_SET_DEFAULT, &CLabelCommands::OnUpdateSetDefault)
ON_COMMAND_RANGE(ID_OBJECT_COLORS, ID_OBJECT_COLORS, &CLabelCommands::OnObjectAttributes)
ON_COMMAND_RANGE(ID_OBJECT_LINE_FILL, ID_OBJECT_LINE_FILL, &CLabelCommands::OnObjectAttributes)
ON_UPDATE_COMMAND_UI(ID_OBJECT_COLORS, &CLabelCommands::OnUpdateObjectAttributes)
ON_UPDATE_COMMAND_UI(ID_OBJECT_LINE_FILL, &CLabelCommands::OnUpdateObjectAttributes)
ON_COMMAND_RANGE(ID_FORMAT_TEXT, ID_FORMAT_TEXT, &CLabelCommands::OnFormatFont)
ON_COMMAND_RANGE(ID_FORMAT_FONT, ID_FORMAT_FONT, &CLabelCommands::OnFormatFont)
ON_COMMAND_RANGE(ID_DB_OPTIONS, ID_DB_OPTIONS, &CLabelCommands::OnOptions)
ON_COMMAND(ID_FRAME_STYLE, &CLabelCommands::OnFrameStyle)
ON_COMMAND_RANGE(ID_OPTIONS_PROPERTY_DOCK, ID_OPTIONS_PROPERTY_DOCK, &CLabelCommands::OnOptions)
ON_COMMAND_RANGE(ID_OPTIONS_OBJECT_DOCK, ID_OPTIONS_OBJECT_DOCK, &CLabelCommands::OnOptions)
// Barcodes (ID_INSERT_BARCODE) are the view's own insert.
ON_COMMAND(ID_INSERT_ARRANGED_TEXT, &CLabelCommands::OnInsertArrangedText)
ON_UPDATE_COMMAND_UI(ID_INSERT_ARRANGED_TEXT, &CLabelCommands::OnUpdateInsert)
ON_COMMAND_RANGE(ID_INSERT_CLIPART, ID_INSERT_DATETIME, &CLabelCommands::OnInsert)
ON_COMMAND_RANGE(ID_INSERT_PICTURE, ID_INSERT_POSTAL, &CLabelCommands::OnInsert)
ON_UPDATE_COMMAND_UI_RANGE(ID_INSERT_CLIPART, ID_INSERT_DATETIME, &CLabelCommands::OnUpdateInsert)
ON_UPDATE_COMMAND_UI_RANGE(ID_INSERT_PICTURE, ID_INSERT_POSTAL, &CLabelCommands::OnUpdateInsert)
ON_COMMAND(ID_CHANGE_PICTURE, &CLabelCommands::OnChangePicture)
ON_COMMAND(ID_ADDRESS_LOOKUP, &CLabelCommands::OnAddressLookup)
ON_UPDATE_COMMAND_UI(ID_ADDRESS_LOOKUP, &CLabelCommands::OnUpdateAddressLookup)
ON_COMMAND(ID_OLE_INSERT_NEW, &CLabelCommands::OnInsertEmbedded)
ON_COMMAND(ID_AUTO_FORMAT_TEXTS, &CLabelCommands::OnAutoFormatTexts)
ON_UPDATE_COMMAND_UI(ID_AUTO_FORMAT_TEXTS, &CLabelCommands::OnUpdateAutoFormatTexts)
ON_COMMAND(ID_EDIT_SELECT_ALL, &CLabelCommands::OnSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CLabelCommands::OnUpdateSelectAll)
ON_COMMAND(ID_EDIT_CLEAR, &CLabelCommands::OnClear)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CLabelCommands::OnUpdateCopy)
ON_COMMAND(ID_EDIT_COPY, &CLabelCommands::OnCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CLabelCommands::OnUpdateCopy)
ON_COMMAND(ID_EDIT_CUT, &CLabelCommands::OnCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CLabelCommands::OnUpdateCopy)
ON_COMMAND(ID_EDIT_PASTE, &CLabelCommands::OnPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CLabelCommands::OnUpdatePaste)
END_MESSAGE_MAP()

namespace {

// The cast is unchecked: the lists handed to it may hold nothing but CZvObj objects.
CZvObj* Obj(CObject* o) {
    return static_cast<CZvObj*>(o);
}

// Copies the pointers out of the list, so a command can go on looping while its changes add to or
// empty the list. The objects themselves are not copied.
std::vector<CZvObj*> Items(const CObList& list) {
    std::vector<CZvObj*> out;
    out.reserve(size_t(list.GetCount()));
    for (POSITION p = list.GetHeadPosition(); p;)
        out.push_back(Obj(list.GetNext(p)));
    return out;
}

// The rotation commands in the order of their angles 0, 90, 180 and 270.
constexpr UINT kRotationCommands[4] = {ID_ROTATE_0, ID_ROTATE_90, ID_ROTATE_180, ID_ROTATE_270};

// An object whose rotation mask is 0 is passed over by the rotation commands.
bool CanTurn(CZvObj* o) {
    return o->GetAttrMask(ZV_ATTR_ROTATION) != 0;
}

// A missing document or template counts as the mode being off.
BOOL AlignModeOn(CZvDoc* doc) {
    CZvDocTemplate* t = doc ? doc->GetZvTemplate() : nullptr;
    return t && t->m_nAlignMode != 0;
}

// The label's margin frame, grown for automatic length.
CRect MarginFrame(CZvDoc* doc) {
    // The document is used unchecked, so callers test it for null first.
    RECT label{};
    doc->GetLabelRect(nullptr, &label, TRUE);
    return CRect(label);
}

} // namespace

CZvDoc* CLabelCommands::Doc() const {
    return m_pView->GetDocument();
}

// --- helpers shared by the commands -----------------------------------------------------------

// Records the object (the first record of the command begins the step),
// invalidates it before and after the change and marks the label modified.
template <class Change>
static bool ChangeObject(CZvDoc* doc, CZvObj* o, BYTE kind, UINT& step, Change&& change) {
    // The caller starts step with the id of the undo text and hands the same variable in for all
    // objects of one command, which is what joins them into one step. If the record fails, the
    // object stays as it was and false is returned.
    if (!doc->RecordUndoGroup(o, kind, &step))
        return false;
    // The object is invalidated at its old place and again at its new one; with the second call
    // alone a moved object would leave its old picture behind.
    o->Invalidate(nullptr);
    change();
    o->Invalidate(nullptr);
    doc->SetModifiedFlag();
    return true;
}

// --- grouping ---------------------------------------------------------------------------------

void CLabelCommands::OnGroup() {
    // A group needs at least two objects, the same limit OnUpdateGroup sets.
    CZvDoc* doc = Doc();
    CObList& sel = m_pView->GetSelection();
    if (!doc || sel.GetCount() < 2)
        return;
    // Sorting puts the selection into stacking order, so the tail of the copy is the topmost
    // object and the members later enter the group from the bottom up.
    m_pView->SortSelection();
    CObList objects;
    // The command works on its own copy, because the selection changes before it ends.
    objects.AddTail(&sel);
    auto* group = new CGrpObj;
    doc->GetUndoHistory().BeginGroup(IDS_UNDO_GROUP);
    // The group stands where the topmost selected object stood once the
    // selected objects are taken out.
    doc->AddObject(group, FALSE, Obj(objects.GetTail()));
    // This follows AddObject because the topmost object had to be in the document still to mark
    // the group's place. With A, B, C, D in the document and A and C selected, the list ends as B,
    // group, D.
    doc->UpdateAllViews(nullptr, ZV_HINT_REMOVED, &objects);
    doc->RemoveObjects(objects);
    // The undo history records the list an object was put into, here the group's own member list,
    // and takes it as a changeable list; hence the cast.
    auto& members = const_cast<CObList&>(group->GetMembers());
    for (CZvObj* o : Items(objects)) {
        group->AddMember(o);
        doc->GetUndoHistory().Record(&members, o, UNDO_INSERTED);
    }
    m_pView->SelectObj(group, FALSE);
    group->Invalidate(nullptr);
    doc->SetModifiedFlag();
}

void CLabelCommands::OnUpdateGroup(CCmdUI* ui) {
    ui->Enable(m_pView->GetSelection().GetCount() >= 2);
}

void CLabelCommands::OnUngroup() {
    // Puts the members of each selected group in the group's place in the stacking order: A, group
    // of X and Y, B becomes A, X, Y, B.
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    // The groups are collected before anything changes, since the loop below adds the members to
    // the selection. A group found among the members is therefore not taken apart by the same
    // command; that needs another one.
    std::vector<CGrpObj*> groups;
    for (CZvObj* o : Items(m_pView->GetSelection()))
        if (auto* g = dynamic_cast<CGrpObj*>(o))
            groups.push_back(g);
    if (groups.empty())
        return;
    doc->GetUndoHistory().BeginGroup(IDS_UNDO_UNGROUP);
    CObList& list = doc->GetObjects();
    for (CGrpObj* g : groups) {
        // A group that is not in the document's own list has no place for its members and is left
        // alone.
        POSITION at = list.Find(g);
        if (!at)
            continue;
        CObList members;
        // The members are copied before the group is emptied, and go in while the group is still
        // in the list, because its position marks where they belong.
        members.AddTail(const_cast<CObList*>(&g->GetMembers()));
        doc->InsertObjectsBefore(members, at);
        m_pView->AddListToSelection(members);
        // The group is emptied before it is recorded and removed; by then its members stand in the
        // document's list and no longer in the group.
        g->RemoveAllMembers();
        g->Invalidate(nullptr);
        doc->RecordUndo(g, UNDO_DELETED, 0);
        doc->RemoveObject(g, FALSE);
    }
    doc->SetModifiedFlag();
}

void CLabelCommands::OnUpdateUngroup(CCmdUI* ui) {
    // One group among the selected objects is enough; OnUngroup passes over the others.
    bool any = false;
    for (CZvObj* o : Items(m_pView->GetSelection()))
        any = any || dynamic_cast<CGrpObj*>(o) != nullptr;
    ui->Enable(any);
}

// --- stacking order ---------------------------------------------------------------------------

void CLabelCommands::OnOrder(UINT id) {
    CZvDoc* doc = Doc();
    CObList& sel = m_pView->GetSelection();
    if (!doc || sel.IsEmpty() || doc->GetObjects().IsEmpty())
        return;
    // After sorting, the head of the block is its lowest object and the tail its highest, which
    // the neighbour search below relies on.
    m_pView->SortSelection();
    CObList block;
    block.AddTail(&sel);
    CObList& list = doc->GetObjects();
    // The neighbour the block goes next to, found before the block leaves.
    CObject* neighbour = nullptr;
    // GetPrev and GetNext step the position on, so afterwards p stands at the neighbour, or is
    // null at the end of the list. The object below the lowest selected one is never selected
    // itself, nor is the one above the highest, so the neighbour survives the removal of the
    // block.
    if (id == ID_OBJECT_BACKWARD) {
        POSITION p = list.Find(block.GetHead());
        list.GetPrev(p);
        neighbour = p ? list.GetAt(p) : nullptr;
    } else if (id == ID_OBJECT_FORWARD) {
        POSITION p = list.Find(block.GetTail());
        list.GetNext(p);
        neighbour = p ? list.GetAt(p) : nullptr;
    }
    doc->GetUndoHistory().BeginGroup(IDS_UNDO_ORDER);
    // The whole block leaves and comes back in one piece, so a scattered selection closes up. With
    // A, B, C, D and B and D selected, backward finds A as the neighbour and gives B, D, A, C.
    doc->RemoveObjects(block);
    // The neighbour is looked up again in the shortened list. The position stays null for the
    // to-back and to-front commands, which look for no neighbour, and for a block that already had
    // nothing beyond it.
    POSITION at = neighbour ? list.Find(neighbour) : nullptr;
    if (id == ID_OBJECT_BACKWARD || id == ID_OBJECT_TO_BACK)
        doc->InsertObjectsBefore(block, at);
    else
        doc->InsertObjectsAfter(block, at);
    doc->SetModifiedFlag();
}

void CLabelCommands::OnUpdateOrder(CCmdUI* ui) {
    CZvDoc* doc = Doc();
    CObList& sel = m_pView->GetSelection();
    if (!doc || doc->GetObjects().IsEmpty() || sel.IsEmpty()) {
        ui->Enable(FALSE);
        return;
    }
    // The two downward commands are off when the selection's first object is already the lowest of
    // the label, the two upward ones when its last object is already the highest.
    const bool down = ui->m_nID == ID_OBJECT_BACKWARD || ui->m_nID == ID_OBJECT_TO_BACK;
    ui->Enable(down ? sel.GetHead() != doc->GetObjects().GetHead()
                    : sel.GetTail() != doc->GetObjects().GetTail());
}

// --- rotation ---------------------------------------------------------------------------------

void CLabelCommands::OnRotate(UINT id) {
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    // The two turn commands add to each object's own angle; the others set one angle for all.
    const bool turn = id == ID_TURN_90 || id == ID_TURN_270;
    int angle = 0;
    for (int i = 0; i < 4; ++i)
        if (kRotationCommands[i] == id)
            angle = i * 90;
    // The step begins with the first object that is recorded, so a selection in which nothing
    // turns leaves no empty undo step.
    UINT step = IDS_UNDO_ROTATE;
    for (CZvObj* o : Items(m_pView->GetSelection())) {
        if (!CanTurn(o))
            continue;
        int target = angle;
        // A turn the other way adds 270 instead of taking 90 off, which keeps the angle from going
        // below 0: 0 becomes 270, and 90 becomes 360 % 360 = 0.
        if (turn)
            target = (o->m_nRotation + (id == ID_TURN_90 ? 90 : 270)) % 360;
        else if (o->m_nRotation == angle)
            continue;
        ChangeObject(doc, o, UNDO_CHANGED, step, [&] { o->SetRotation(target); });
    }
}

void CLabelCommands::OnUpdateRotate(CCmdUI* ui) {
    bool any = false, same = true;
    // The value -1 means that no object has been looked at yet. Comparing each object with the one
    // before it is enough, since any difference in the selection shows up between two neighbours.
    // Objects that cannot turn take part in the comparison too.
    int rotation = -1;
    for (CZvObj* o : Items(m_pView->GetSelection())) {
        any = any || CanTurn(o);
        if (rotation >= 0 && o->m_nRotation != rotation)
            same = false;
        rotation = o->m_nRotation;
    }
    ui->Enable(any);
    // Turns are actions and not states, so they are enabled but get no radio mark.
    if (ui->m_nID == ID_TURN_90 || ui->m_nID == ID_TURN_270)
        return;
    // The range tests have to come before the table is read, as they keep the index within 0 to 3:
    // 180 reads entry 2, while 45 is turned away and marks nothing.
    const bool marked = any && same && rotation >= 0 && rotation % 90 == 0 && rotation < 360 &&
                        kRotationCommands[rotation / 90] == ui->m_nID;
    ui->SetRadio(marked);
}

// --- alignment --------------------------------------------------------------------------------

void CLabelCommands::OnAlign(UINT id) {
    CZvDoc* doc = Doc();
    // The mode switch shares the alignment commands' handler range but moves nothing.
    if (!doc || id == ID_ALIGN_MODE)
        return;
    CRect ref;
    // In align mode the objects line up with the label's margin frame, otherwise with the
    // rectangle around the selection.
    if (AlignModeOn(doc)) {
        ref = MarginFrame(doc);
    } else {
        RECT b;
        if (!m_pView->GetSelectionBounds(b))
            return;
        ref = b;
    }
    const int cx = (ref.left + ref.right) / 2, cy = (ref.top + ref.bottom) / 2;
    UINT step = IDS_UNDO_ALIGN;
    for (CZvObj* o : Items(m_pView->GetSelection())) {
        // A rectangle may be stored mirrored, with right smaller than left, so the outer edges are
        // found with min and max. An object with left 300 and right 100, aligned left to 50, moves
        // by 50 - 100 = -50.
        const CRect& r = o->m_position;
        int dx = 0, dy = 0;
        switch (id) {
        case ID_ALIGN_BOTTOM:
            dy = ref.bottom - std::max(r.top, r.bottom);
            break;
        case ID_ALIGN_HCENTER:
            // Centring moves the middle and leaves the size alone: with cx at 200, an object from
            // 50 to 150 has its middle at 100 and moves by 100.
            dx = cx - (r.left + r.right) / 2;
            break;
        case ID_ALIGN_LEFT:
            dx = ref.left - std::min(r.left, r.right);
            break;
        case ID_ALIGN_RIGHT:
            dx = ref.right - std::max(r.left, r.right);
            break;
        case ID_ALIGN_TOP:
            dy = ref.top - std::min(r.top, r.bottom);
            break;
        case ID_ALIGN_VCENTER:
            dy = cy - (r.top + r.bottom) / 2;
            break;
        default:
            break;
        }
        // Objects already in place are neither recorded nor touched, so aligning twice adds no
        // second undo step.
        if (dx || dy)
            ChangeObject(doc, o, UNDO_RECT, step, [&] { o->Offset(dx, dy); });
    }
}

void CLabelCommands::OnUpdateAlign(CCmdUI* ui) {
    // Against the label one object can be aligned; without align mode a single object would be its
    // own reference and never move, so two are needed.
    const INT_PTR n = m_pView->GetSelection().GetCount();
    ui->Enable(n >= (AlignModeOn(Doc()) ? 1 : 2));
}

void CLabelCommands::OnAlignMode() {
    CZvDoc* doc = Doc();
    // The mode is kept in the document's template and not in the view. Any nonzero value counts as
    // on and goes back to 0.
    if (CZvDocTemplate* t = doc ? doc->GetZvTemplate() : nullptr)
        t->m_nAlignMode = t->m_nAlignMode ? 0 : 1;
}

void CLabelCommands::OnUpdateAlignMode(CCmdUI* ui) {
    ui->SetCheck(AlignModeOn(Doc()) ? 1 : 0);
}

// --- sizes ------------------------------------------------------------------------------------

bool GrowShrinkRect(const RECT& rect, int d, RECT& out) {
    // The left and top edges stay, and the right and bottom edges move by d, away from them when
    // growing. A width from 100 to 300 with d = 10 ends at 310; mirrored, from 300 to 100, it ends
    // at 90. Clamping at the fixed edge keeps shrinking from turning the rectangle over: from 100
    // to 105 with d = -10 ends at 100 and not at 95.
    const CRect old(rect);
    CRect r(old);
    r.right = old.left > old.right ? std::min(old.left, old.right - d)
                                   : std::max(old.left, old.right + d);
    r.bottom = old.top > old.bottom ? std::min(old.top, old.bottom - d)
                                    : std::max(old.top, old.bottom + d);
    RECT fitted;
    // Moving both edges by the same amount alters the proportions of anything not square, so the
    // result is fitted to those of the old rectangle. The last argument tells shrinking from
    // growing.
    FitRectKeepAspect(r, old, fitted, d < 0);
    const CRect f(fitted);
    const long w = std::abs(long(f.Width())), h = std::abs(long(f.Height()));
    out = fitted;
    // Shrinking is limited by width and height added together, growing by each side on its own. An
    // unchanged rectangle is refused too, which spares an empty undo step. The output is written
    // even when the result is false, so callers must go by the result.
    if (d < 0)
        return w + h >= kMinShrunkExtent && f != old;
    return w <= kMaxGrownSide && h <= kMaxGrownSide && f != old;
}

void CLabelCommands::OnGrow() {
    GrowShrink(kGrowStep);
}

void CLabelCommands::OnShrink() {
    GrowShrink(-kGrowStep);
}

void CLabelCommands::GrowShrink(int d) {
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    UINT step = IDS_UNDO_SIZE;
    // Each object is sized from its own top-left corner and judged on its own: one that has
    // reached its limit stays while the others still change.
    for (CZvObj* o : Items(m_pView->GetSelection())) {
        RECT r;
        if (GrowShrinkRect(o->m_position, d, r))
            ChangeObject(doc, o, UNDO_CHANGED, step, [&] { o->MoveTo(r); });
    }
}

void CLabelCommands::OnFitToLabel(UINT id) {
    CZvDoc* doc = Doc();
    RECT b;
    if (!doc || !m_pView->GetSelectionBounds(b))
        return;
    const CRect s(b);
    CRect f = MarginFrame(doc);
    // The fitted selection keeps its distance from the frame's left and top edges as far as the
    // spare room allows. With a frame 400 wide from 0, a fitted width of 300 and a selection
    // starting at 250, the shift is min(250, 100) = 100; a selection starting left of the frame
    // gives 0.
    if (id == ID_FIT_TO_LABEL_KEEP) {
        RECT fit;
        FitRectKeepAspect(f, s, fit, FALSE);
        CRect k(fit);
        const int dx = std::max(0, std::min(int(s.left - f.left), int(f.Width() - k.Width())));
        const int dy = std::max(0, std::min(int(s.top - f.top), int(f.Height() - k.Height())));
        k.OffsetRect(dx, dy);
        f = k;
    }
    // A selection that already fills the target is left alone and records nothing.
    if (f == s)
        return;
    UINT step = IDS_UNDO_SIZE;
    for (CZvObj* o : Items(m_pView->GetSelection())) {
        RECT r = o->m_position;
        // All objects go through the same mapping from the old bounds to the new, so they keep
        // their places relative to each other. With bounds growing from 0..100 to 0..200, an
        // object at 10..30 goes to 20..60. The mapping works on a copy, so the old place is still
        // known when it is invalidated.
        MapRect(f, s, r);
        ChangeObject(doc, o, UNDO_CHANGED, step, [&] { o->MoveTo(r); });
    }
}

void CLabelCommands::OnUpdateNeedSelection(CCmdUI* ui) {
    ui->Enable(!m_pView->GetSelection().IsEmpty());
}

// --- walking through the objects --------------------------------------------------------------

void CLabelCommands::OnNextPrevious(UINT id) {
    CZvDoc* doc = Doc();
    if (!doc || doc->GetObjects().IsEmpty())
        return;
    CObList& list = doc->GetObjects();
    const bool next = id == ID_OBJECT_NEXT;
    CObject* target = nullptr;
    CObList& sel = m_pView->GetSelection();
    // The walk starts from the first selected object. Stepping past an end leaves the target null,
    // as does an empty selection.
    if (!sel.IsEmpty())
        if (POSITION p = list.Find(sel.GetHead())) {
            if (next)
                list.GetNext(p);
            else
                list.GetPrev(p);
            target = p ? list.GetAt(p) : nullptr;
        }
    // A null target wraps round: with A, B, C and C selected, next gives A. With nothing selected,
    // next begins at the head and previous at the tail.
    if (!target)
        target = next ? list.GetHead() : list.GetTail();
    m_pView->SelectAndScrollIntoView(Obj(target), TRUE);
}

// --- property sheets and defaults -------------------------------------------------------------

void CLabelCommands::OnPropertiesCommon() {
    Properties(true);
}

void CLabelCommands::OnPropertiesOwn() {
    Properties(false);
}

void CLabelCommands::Properties(bool common) {
    CZvDoc* doc = Doc();
    CObList& sel = m_pView->GetSelection();
    // The command handler repeats the conditions of OnUpdateProperties: exactly one object and the
    // selection tool.
    if (!doc || sel.GetCount() != 1 || CZvTool::GetCurrentId() != ZV_TOOL_SELECT)
        return;
    CZvObj* o = Obj(sel.GetHead());
    // The sheet changes the object itself, so the object has to be recorded before the sheet runs;
    // afterwards its earlier state would be gone.
    doc->RecordUndo(o, UNDO_CHANGED, IDS_UNDO_PROPERTIES);
    BOOL changed = FALSE;
    if (common) {
        CString caption;
        o->GetTypeName(caption);
        IObjShellHost* host = GetObjShellHost();
        // Without a shell host no sheet can be shown, which counts as no change and drops the step
        // again.
        changed = host && host->RunObjectProperties(o, caption, 7);
    } else {
        changed = o->OnEditProperties();
    }
    if (!changed) {
        // Nothing changed: the step just begun goes again.
        doc->GetUndoHistory().DiscardUntil(IDS_UNDO_PROPERTIES, TRUE);
        return;
    }
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
}

void CLabelCommands::OnUpdateProperties(CCmdUI* ui) {
    ui->Enable(m_pView->GetSelection().GetCount() == 1 &&
               CZvTool::GetCurrentId() == ZV_TOOL_SELECT);
}

void CLabelCommands::OnSetDefault() {
    CObList& sel = m_pView->GetSelection();
    if (sel.IsEmpty())
        return;
    CZvObj* o = Obj(sel.GetHead());
    // The object first stores all its attributes in its own panel, with every bit of the mask set;
    // that panel is then the source for the others.
    o->SaveAttrsToPanel(DWORD(-1), 0, nullptr);
    CZvPanel* holder = o->GetPanel();
    if (!holder)
        return;
    // The other panels take over the values of this one. The source itself is passed over, as are
    // list entries that are no CZvPanel.
    for (POSITION p = GetObjPanelList()->GetList().GetHeadPosition(); p;)
        if (auto* panel = dynamic_cast<CZvPanel*>(GetObjPanelList()->GetList().GetNext(p)))
            if (panel != holder)
                panel->CopyFrom(holder);
}

void CLabelCommands::OnUpdateSetDefault(CCmdUI* ui) {
    CObList& sel = m_pView->GetSelection();
    // The count is tested first because GetHead needs a list that is not empty. Embedded objects
    // cannot set defaults.
    ui->Enable(sel.GetCount() == 1 && !dynamic_cast<CZvOleObj*>(sel.GetHead()));
}

// --- select all and clear ---------------------------------------------------------------------

void CLabelCommands::OnSelectAll() {
    if (CZvDoc* doc = Doc())
        m_pView->AddListToSelection(doc->GetObjects());
}

void CLabelCommands::OnUpdateSelectAll(CCmdUI* ui) {
    CZvDoc* doc = Doc();
    ui->Enable(doc && !doc->GetObjects().IsEmpty());
}

void CLabelCommands::OnClear() {
    CZvDoc* doc = Doc();
    CObList& sel = m_pView->GetSelection();
    // The characters of text edited in place are the text tool's to delete.
    if (!doc || sel.IsEmpty() || m_pView->GetEditedText())
        return;
    // The objects are kept in a separate list, since the selection need not survive the notice to
    // the views.
    CObList leaving;
    leaving.AddTail(&sel);
    // The views hear of the removal while the objects are still in the document.
    doc->UpdateAllViews(nullptr, ZV_HINT_REMOVED, &leaving);
    UINT step = IDS_UNDO_DELETE;
    for (CZvObj* o : Items(leaving)) {
        // Each object is invalidated while it still belongs to the label, and leaves only if its
        // undo record succeeded; otherwise it could not be brought back.
        o->Invalidate(nullptr);
        if (doc->RecordUndoGroup(o, UNDO_DELETED, &step))
            doc->RemoveObject(o, FALSE);
    }
    m_pView->SelectObj(nullptr, FALSE);
    doc->SetModifiedFlag();
    // This comes last, because the tool can tell that its object is gone only after the removals.
    CZvTool::ReleaseIfObjectGone(m_pView);
}

void CLabelCommands::OnUpdateCopy(CCmdUI* ui) {
    // While text is edited in place the commands are about its characters, so selected text
    // decides; otherwise selected objects do.
    if (m_pView->GetEditedText())
        ui->Enable(m_pView->GetSelectText().HasSelection());
    else
        ui->Enable(!m_pView->GetSelection().IsEmpty());
}
