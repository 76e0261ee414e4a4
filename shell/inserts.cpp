/*
 * Turns insert commands into new objects on the label, and builds the context menu and its look-up
 * and picture commands. A table maps each command to a factory; menu commands and drops both end
 * in InsertObjectInView, which looks the factory up there. Embedded objects take a path of their
 * own that does not use the table. The commands that work on the selection walk through its
 * objects and record undo before they change one.
 */
#include "shell/inserts.h"

#include "shell/bcdaddressdlg.h"
#include "text/textobj.h"

#include "document/label/zvdoc.h"
#include "document/objects/zvobj.h"
#include "graphics/barcode/bcdobj.h"
#include "graphics/barcode/bcdpanel.h"
#include "graphics/montage/montage_obj.h"
#include "graphics/picture/image_obj.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/framework/winapp.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace {

struct InsertKind {
    InsertFactory make = nullptr;
    BOOL sheetOutsideLabel = FALSE;
};

// The table is a local static, so it is built with its three entries at the first call.
// RegisterInsertKind can therefore be used from start-up code in any order.
std::map<UINT, InsertKind>& Kinds() {
    static std::map<UINT, InsertKind> kinds = {
        {ID_INSERT_BARCODE,
         {[](const RECT& r) -> CZvObj* { return new CBcdObj(CRect(r)); }, FALSE}},
        {ID_INSERT_PICTURE,
         {[](const RECT& r) -> CZvObj* { return new CImageObj(CRect(r), 0); }, FALSE}},
        {ID_INSERT_CLIPART,
         {[](const RECT& r) -> CZvObj* { return new CImageObj(CRect(r), 1); }, FALSE}},
    };
    return kinds;
}

// The context menu's entries: the first submenu of menu 200 of the
// resource library, or the editor's own list when the library has none.
std::vector<UINT> ContextEntries() {
    // Stays empty without a resource library or without the menu in it, and then no context menu
    // opens. An item that has no id reads as 0 and so counts as a separator as well.
    std::vector<UINT> out;
    if (CResourceLibrary* lib = AfxGetResourceHandle(); lib && lib->HasMenu(IDR_CONTEXT_MENU)) {
        const QJsonArray menu = lib->MenuDescription(IDR_CONTEXT_MENU);
        const QJsonArray items =
            menu.isEmpty() ? QJsonArray() : menu.first().toObject().value("items").toArray();
        for (const auto& v : items) {
            const QJsonObject o = v.toObject();
            out.push_back(o.value("separator").toBool() ? 0u : UINT(o.value("id").toInt()));
        }
    }
    return out;
}

} // namespace

// A second registration for the same command replaces the first, and a null factory removes the
// kind, after which its command is disabled and inserts nothing.
void RegisterInsertKind(UINT command, InsertFactory factory, BOOL sheetOutsideLabel) {
    if (factory)
        Kinds()[command] = InsertKind{factory, sheetOutsideLabel};
    else
        Kinds().erase(command);
}

InsertFactory FindInsertKind(UINT command) {
    auto it = Kinds().find(command);
    return it == Kinds().end() ? nullptr : it->second.make;
}

BOOL IsInsertEnabled(CZvView* view, UINT command) {
    CZvDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !FindInsertKind(command))
        return FALSE;
    // Barcodes only where the label's printer prints them and the symbol
    // library is there to draw them.
    if (command == ID_INSERT_BARCODE)
        return (doc->GetLayout().GetPrinterCaps() & 0x1) != 0 &&
               CBcdPanel::IsLinearLibraryPresent();
    // Montages only with the face fonts to draw them.
    if (command == ID_INSERT_MONTAGE)
        return AreMontageFontsReady();
    return TRUE;
}

BOOL InsertObjectInView(CZvView* view, UINT command, const RECT& rect) {
    CZvDoc* doc = view ? view->GetDocument() : nullptr;
    InsertFactory make = FindInsertKind(command);
    if (!doc || !make || !IsInsertEnabled(view, command))
        return FALSE;
    // Sent, not posted, so the select tool is already current when the object is made. It stays
    // current if the sheet is then cancelled.
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    CZvObj* o = make(rect);
    if (!o)
        return FALSE;
    // The entry is sure to exist because make was found in it, so the index operator adds nothing
    // to the table. The document has to be set before the sheet opens if the sheet is to see it.
    if (!Kinds()[command].sheetOutsideLabel)
        o->m_pDocument = doc;
    // Until the sheet is confirmed the object is in no list of the label, so a cancel only has to
    // dispose of the object itself.
    if (!o->OnEditProperties()) {
        o->Remove();
        return FALSE;
    }
    // The old selection is cleared before the object is added, so the new object ends up as the
    // only selected one.
    view->SelectObj(nullptr, FALSE);
    doc->AddObject(o, TRUE, nullptr);
    view->SelectObj(o, TRUE);
    o->Invalidate(nullptr);
    return TRUE;
}

std::vector<UINT> PrepareContextMenu(CZvView* view, POINT clientPoint) {
    const int tool = CZvTool::GetCurrentId();
    CZvDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || (tool != ZV_TOOL_SELECT && tool != ZV_TOOL_TEXT))
        return {};
    CPoint p(clientPoint);
    view->ClientToLabel(p);
    CZvObj* under = nullptr;
    if (tool == ZV_TOOL_SELECT) {
        // Selected objects are tried first, so a click where objects overlap keeps the present
        // selection instead of moving it to another object. With the text tool nothing is hit, and
        // the picture command is left out.
        under = doc->ObjectAtInList(p, &view->GetSelection());
        if (!under)
            under = doc->ObjectAt(p);
        if (under && !view->IsSelected(under)) {
            view->SelectObj(under, FALSE);
            // Repaints at once, so the new selection is visible before the menu opens.
            view->UpdateWindow();
        }
    }
    std::vector<UINT> entries = ContextEntries();
    const bool picture =
        under && dynamic_cast<CImageObj*>(under) && !under->Query(ZV_QUERY_MERGE_LINK, 0, nullptr);
    // The postal look-up needs the postal library beside the program.
    std::vector<UINT> out;
    for (UINT id : entries) {
        if (id == ID_CHANGE_PICTURE && !picture)
            continue;
        if (id == ID_ADDRESS_LOOKUP && !CBcdAddressDlg::IsLibraryPresent())
            continue;
        // Drops a separator at the start or right after another one. If the picture command is
        // left out of "cut, 0, change picture, 0, properties", the result is "cut, 0, properties".
        // The loop below removes one left at the end.
        if (id == 0 && (out.empty() || out.back() == 0))
            continue;
        out.push_back(id);
    }
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

void ShowContextMenu(CZvView* view, POINT clientPoint, POINT screenPoint) {
    const std::vector<UINT> entries = PrepareContextMenu(view, clientPoint);
    if (entries.empty())
        return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_CONTEXT_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // The popup is loaded afresh, and the prepared list only decides which of these two commands
    // are removed. A further command filtered in PrepareContextMenu must be named here too.
    for (UINT id : {UINT(ID_CHANGE_PICTURE), UINT(ID_ADDRESS_LOOKUP)})
        if (std::find(entries.begin(), entries.end(), id) == entries.end())
            popup->RemoveMenu(id, MF_BYCOMMAND);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, AfxGetMainWnd());
}

void CLabelCommands::OnInsert(UINT id) {
    RECT r;
    m_pView->GetDefaultInsertRect(r);
    InsertObjectInView(m_pView, id, r);
}

void CLabelCommands::OnUpdateInsert(CCmdUI* ui) {
    ui->Enable(IsInsertEnabled(m_pView, ui->m_nID));
}

void CLabelCommands::OnUpdateAddressLookup(CCmdUI* ui) {
    ui->Enable(CBcdAddressDlg::IsLibraryPresent());
}

void CLabelCommands::OnAddressLookup() {
    CZvDoc* doc = Doc();
    if (!doc || !CBcdAddressDlg::IsLibraryPresent())
        return;
    if (CTextObj* edited = m_pView->GetEditedText()) {
        // Only the text selected in the edited object is looked up and replaced.
        CString text;
        edited->GetText(text, TRUE);
        if (CBcdAddressDlg::Lookup(&text, m_pView) && !text.IsEmpty()) {
            edited->SetText(text, 1);
            edited->Invalidate(nullptr);
            doc->SetModifiedFlag();
        }
        return;
    }
    // Declared outside the loop and passed by address, so that the undo calls for all objects
    // share this one variable.
    UINT step = IDS_UNDO_PROPERTIES;
    CObList& sel = m_pView->GetSelection();
    for (POSITION p = sel.GetHeadPosition(); p;) {
        auto* o = dynamic_cast<CZvObj*>(sel.GetNext(p));
        if (!o || !o->Query(4, 0, nullptr))
            continue;
        CString text;
        o->GetText(text);
        if (!CBcdAddressDlg::Lookup(&text, m_pView) || text.IsEmpty())
            continue;
        // Undo is recorded before the text changes, while the object still has its old state. An
        // object that cannot be recorded is left as it is.
        if (!doc->RecordUndoGroup(o, UNDO_CHANGED, &step))
            continue;
        // Invalidated before and after the change, because the new text may cover a different area
        // than the old one.
        o->Invalidate(nullptr);
        o->SetText(text, 0);
        o->Invalidate(nullptr);
        doc->SetModifiedFlag();
    }
}

void CLabelCommands::OnChangePicture() {
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    UINT step = IDS_UNDO_PROPERTIES;
    CObList& sel = m_pView->GetSelection();
    for (POSITION p = sel.GetHeadPosition(); p;) {
        auto* image = dynamic_cast<CImageObj*>(sel.GetNext(p));
        // Here too undo is recorded before the picture is changed; selected objects that are not
        // images are passed over.
        if (!image || !doc->RecordUndoGroup(image, UNDO_CHANGED, &step))
            continue;
        if (image->ChangePicture(nullptr)) {
            image->Invalidate(nullptr);
            doc->SetModifiedFlag();
        }
    }
}

LRESULT CZvView::OnViewDropObject(WPARAM command, LPARAM point) {
    // The casts to short keep the sign of client coordinates: a low word of 0xFFFF is -1, not
    // 65535.
    const int x = short(LOWORD(DWORD(point))), y = short(HIWORD(DWORD(point)));
    CPoint at(x, y);
    ClientToLabel(at);
    RECT r;
    GetDefaultInsertRect(r);
    CRect square(r);
    // Moves the default square so that its centre lies on the drop point. A square from 0,0 to
    // 100,100 dropped at 300,200 is shifted by 250,150 and ends at 250,150 to 350,250.
    square.OffsetRect(at.x - square.CenterPoint().x, at.y - square.CenterPoint().y);
    return InsertObjectInView(this, UINT(command), square);
}

LRESULT CZvView::OnViewInsertOle(WPARAM, LPARAM message) {
    // The unique_ptr takes over the message data and frees it on return, so the drop point is
    // valid only during the call below.
    const std::unique_ptr<ZvClassIdMessage> copy = TakeInsertClassId(message);
    if (copy) {
        // Only -1 in both coordinates means that there is no drop point; a single -1 is still a
        // position.
        const bool atPoint = !(copy->dropPoint.x == -1 && copy->dropPoint.y == -1);
        InsertEmbeddedObject(this, copy->clsid, atPoint ? &copy->dropPoint : nullptr);
    }
    return 1;
}

BOOL InsertEmbeddedObject(CZvView* view, const unsigned char* /*classId*/,
                          const POINT* /*clientPoint*/) {
    if (!view)
        return FALSE;
    view->SendMessage(WM_COMMAND, ID_TOOL_SELECT);
    AfxMessageBox(IDP_OLE_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

void CLabelCommands::OnInsertEmbedded() {
    InsertEmbeddedObject(m_pView, nullptr, nullptr);
}
