// The attribute commands of the label: line and fill (ID_OBJECT_LINE_FILL) and colours
// (ID_OBJECT_COLORS) edited on a neutral object and applied to the defaults of every
// kind of object and to the selection of the label view, as one undo step.
#include "document/label/zvdoc.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/propsheet/objproperty.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"

#include <vector>

void CLabelCommands::OnObjectAttributes(UINT id) {
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    const bool mono = doc->GetLayout().m_bMonochrome;
    if (id == ID_OBJECT_COLORS && mono)
        return;
    // A plain object with the defaults of the base holder carries the values.
    CZvObj sample(CRect(0, 0, 0, 0));
    CZvObjProperty sheet(IDS_ZVOBJ_OBJECT, nullptr, id == ID_OBJECT_COLORS ? 1 : 0);
    sheet.m_bRememberLastPage = FALSE;
    if (sheet.DoModal(&sample, kObjPageDraw | kObjPageColor) != IDOK)
        return;

    // New objects of every kind start with these attributes.
    CZvPanelList* holders = GetObjPanelList();
    for (POSITION p = holders ? holders->GetList().GetHeadPosition() : nullptr; p;)
        if (auto* holder = dynamic_cast<CZvPanel*>(holders->GetList().GetNext(p)))
            sample.SaveAttrsToPanel(ZV_ATTR_ALL, 0, holder);

    const DWORD changed = sheet.m_dwChanged;
    if (changed == 0)
        return;
    std::vector<CZvObj*> selected;
    CObList& sel = m_pView->GetSelection();
    for (POSITION p = sel.GetHeadPosition(); p;)
        selected.push_back(static_cast<CZvObj*>(sel.GetNext(p)));
    UINT step = IDS_UNDO_PROPERTIES;
    bool any = false;
    for (CZvObj* o : selected) {
        if (!doc->RecordUndoGroup(o, UNDO_CHANGED, &step))
            continue;
        o->Invalidate(nullptr);
        // The object hears that its pen changed (its own outline may follow).
        if (o->CopyAttrs(&sample, changed) && (changed & ZV_ATTR_PEN))
            o->Query(ZV_QUERY_PEN_CHANGED, 0, nullptr);
        o->Invalidate(nullptr);
        any = true;
    }
    if (any)
        doc->SetModifiedFlag();
}

void CLabelCommands::OnUpdateObjectAttributes(CCmdUI* ui) {
    CZvDoc* doc = Doc();
    ui->Enable(doc && !(ui->m_nID == ID_OBJECT_COLORS && doc->GetLayout().m_bMonochrome));
}
