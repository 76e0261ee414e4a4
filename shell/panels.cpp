// The property dock's changes as the label view takes them: page values go to
// the label's layout, font, text-layout and colour changes to the text edited
// in place, else to the selection, and always to the defaults for new
// objects. Lengths are checked like typed input before anything changes.
#include "document/label/native_payload.h"
#include "document/label/zvdoc.h"
#include "document/label/zvdoctempl.h"
#include "document/objects/zvobj.h"
#include "document/objects/zvpanel.h"
#include "shell/panelmsg.h"
#include "shell/propsheet/shell_host.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"
#include "text/fontobj.h"
#include "text/fontpanel.h"
#include "text/textobj.h"

#include <algorithm>

namespace {

CZvObj* Obj(CObject* o) {
    return static_cast<CZvObj*>(o);
}

bool IsKnownPageCode(int code) {
    switch (code) {
    case ZV_PAGE_LENGTH:
    case ZV_PAGE_WIDTH:
    case ZV_PAGE_MARGIN:
    case ZV_PAGE_AUTOLENGTH:
    case ZV_PAGE_PAPER:
    case ZV_PAGE_PORTRAIT:
    case ZV_PAGE_MEDIA:
    case ZV_PAGE_MARGIN_RECALC:
    case ZV_PAGE_WHOLE:
        return true;
    default:
        return false;
    }
}

} // namespace

// The dock is told the layout in force synchronously: the sheet outlives the call.
void TellDockLayout(const CLayoutSheet& layout) {
    SendToPropertyDock(WM_PANEL_PAGE, WPARAM(ZV_PAGE_WHOLE), reinterpret_cast<LPARAM>(&layout));
}

BOOL IsPanelPageValueInRange(int code, LPARAM value) {
    switch (code) {
    case ZV_PAGE_LENGTH:
        return value >= 0 && value <= kPanelMaxLength;
    case ZV_PAGE_WIDTH:
        return value > 0 && value <= kPanelMaxWidth;
    case ZV_PAGE_MARGIN:
    case ZV_PAGE_MARGIN_RECALC:
        // Below 0 counts as 0.
        return value >= LPARAM(INT_MIN) && value <= kPanelMaxMargin;
    case ZV_PAGE_PAPER:
    case ZV_PAGE_MEDIA:
    case ZV_PAGE_AUTOLENGTH:
    case ZV_PAGE_PORTRAIT:
        return value >= LPARAM(INT_MIN) && value <= LPARAM(INT_MAX);
    case ZV_PAGE_WHOLE:
        return value != 0;
    default:
        return FALSE;
    }
}

LRESULT CZvView::OnPanelPage(WPARAM wParam, LPARAM lParam) {
    const int code = int(INT_PTR(wParam));
    // The copy of a whole layout is this view's as soon as it arrives.
    std::unique_ptr<CLayoutSheet> whole;
    if (code == ZV_PAGE_WHOLE)
        whole = TakePanelLayout(lParam);
    CZvDoc* doc = GetDocument();
    if (!doc || !IsPanelPageValueInRange(code, lParam)) {
        // A known code with a value out of range: the dock shows the layout
        // in force again. Unknown codes are answered with nothing.
        if (doc && IsKnownPageCode(code))
            TellDockLayout(doc->GetLayout());
        return 0;
    }
    CLayoutSheet& layout = doc->GetLayout();
    const CRect oldMargins = layout.m_margins;
    const LONG value = LONG(lParam);
    DWORD mask = 0;
    bool clamp = false;
    RECT requested = layout.m_margins;
    switch (code) {
    case ZV_PAGE_LENGTH:
        layout.m_nLength = value;
        mask = 0x21E;
        break;
    case ZV_PAGE_WIDTH:
        layout.m_nWidth = value;
        layout.m_margins.left = layout.m_margins.right = 0;
        mask = 0x21E;
        break;
    case ZV_PAGE_MARGIN:
    case ZV_PAGE_MARGIN_RECALC:
        requested.top = requested.bottom = std::max<LONG>(value, 0);
        clamp = true;
        break;
    case ZV_PAGE_AUTOLENGTH:
        if (!value) {
            RECT paper{};
            doc->GetLabelRect(&paper, nullptr, TRUE);
            const CRect p(paper);
            layout.m_nLength = layout.m_bPortrait ? p.Height() : p.Width();
        }
        layout.m_bAutoLength = value != 0;
        mask = 0x21E;
        break;
    case ZV_PAGE_PAPER:
        layout.m_nPaperId = value;
        layout.m_bAutoLength = FALSE;
        layout.m_margins.SetRectEmpty();
        mask = 0x11C;
        break;
    case ZV_PAGE_PORTRAIT:
        layout.m_bPortrait = value != 0;
        mask = 0x21E;
        break;
    case ZV_PAGE_MEDIA:
        layout.m_nPaperId = value;
        if (layout.GetPrinterCaps() & 0x4)
            layout.m_margins.left = layout.m_margins.right = 0;
        else
            layout.m_margins.SetRectEmpty();
        mask = 0x1D;
        break;
    case ZV_PAGE_WHOLE:
        layout = *whole;
        mask = 0x1F;
        break;
    default:
        return 0;
    }
    BOOL changed = FALSE;
    if (mask)
        changed = doc->ChangeLayout(mask);
    if (clamp) {
        changed = layout.ClampMargins(requested);
        if (changed) {
            if (code == ZV_PAGE_MARGIN_RECALC)
                layout.Recalc(0x8000021E);
            doc->UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
        }
    }
    if (changed) {
        doc->m_bSaveLabelSize = 1;
        doc->SetModifiedFlag();
        // Left and right margins lie across the tape, top and bottom along it.
        const int dl = layout.m_margins.left - oldMargins.left;
        const int dt = layout.m_margins.top - oldMargins.top;
        if (dl || dt) {
            if (layout.m_bPortrait)
                doc->OffsetObjects(dl, dt);
            else
                doc->OffsetObjects(dt, dl);
            doc->UpdateAllViews(nullptr, ZV_HINT_ALL, nullptr);
        }
    }
    TellDockLayout(layout);
    // A whole new layout may bring a printer with other capabilities.
    if (code == ZV_PAGE_WHOLE)
        UpdateObjectDockItem(ID_INSERT_BARCODE);
    return changed;
}

// A font or text-layout change from the property dock goes to the defaults, then to
// the edited text's selection, else to the selected objects, in one undo step. -1 is
// an object's report to the dock, not a change.
LRESULT CZvView::OnPanelFont(WPARAM wParam, LPARAM lParam) {
    if (int(wParam) == -1)
        return 0;
    const LRESULT result = ApplyToDefaults(WM_PANEL_FONT, int(wParam), lParam);
    if (GetEditedText())
        ApplyPanelChange(ZV_APPLY_FONT, wParam, reinterpret_cast<CObject*>(lParam));
    else
        ApplyToSelection(ZV_APPLY_FONT, int(wParam), lParam);
    return result;
}

LRESULT CZvView::OnPanelText(WPARAM wParam, LPARAM lParam) {
    if (int(wParam) == -1)
        return 0;
    const LRESULT result = ApplyToDefaults(WM_PANEL_TEXT, int(wParam), lParam);
    if (GetEditedText())
        ApplyPanelChange(ZV_APPLY_TEXT, wParam, reinterpret_cast<CObject*>(lParam));
    else
        ApplyToSelection(ZV_APPLY_TEXT, int(wParam), lParam);
    return result;
}

LRESULT CZvView::OnPanelColor(WPARAM wParam, LPARAM lParam) {
    const int index = int(wParam);
    if (index < ZV_COLOR_BRUSH || index > ZV_COLOR_BACK)
        return 0;
    const COLORREF color = COLORREF(lParam);
    if (CZvDoc* doc = GetDocument()) {
        UINT step = IDS_UNDO_COLOR;
        for (POSITION p = m_selection.GetHeadPosition(); p;) {
            CZvObj* o = Obj(m_selection.GetNext(p));
            if (!doc->RecordUndoGroup(o, UNDO_CHANGED, &step))
                continue;
            o->Invalidate(nullptr);
            o->SetColor(index, color);
            o->Invalidate(nullptr);
            doc->SetModifiedFlag();
        }
    }
    return ApplyToDefaults(WM_PANEL_COLOR, index, lParam);
}

BOOL CZvView::ApplyToSelection(DWORD mask, int code, LPARAM value) {
    CZvDoc* doc = GetDocument();
    if (!doc || !(mask & (ZV_APPLY_FONT | ZV_APPLY_TEXT)))
        return FALSE;
    CObList targets;
    for (POSITION p = m_selection.GetHeadPosition(); p;) {
        CZvObj* o = Obj(m_selection.GetNext(p));
        if (o->GetAttrMask(ZV_APPLY_FONT) || o->GetAttrMask(ZV_APPLY_TEXT))
            targets.AddTail(o);
    }
    if (targets.IsEmpty())
        return FALSE;
    // A change that leaves every object as it was (the size it already has)
    // is no step of its own for Undo. The stored form names fonts through the
    // label's font table, so the font records are compared too.
    const auto snapshot = [&] {
        std::vector<BYTE> bytes = WriteNativePayload(targets, doc);
        for (POSITION p = targets.GetHeadPosition(); p;)
            if (auto* f = dynamic_cast<const CFontObj*>(targets.GetNext(p)))
                for (const FONTREC* r : {&f->m_fontMain, &f->m_fontSingleByte, &f->m_fontMultiByte})
                    bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(r),
                                 reinterpret_cast<const BYTE*>(r) + sizeof(FONTREC));
        return bytes;
    };
    const std::vector<BYTE> before = snapshot();
    BOOL any = FALSE;
    UINT step = IDS_UNDO_PROPERTIES;
    for (POSITION p = targets.GetHeadPosition(); p;) {
        CZvObj* o = Obj(targets.GetNext(p));
        if (!doc->RecordUndoGroup(o, UNDO_CHANGED, &step))
            continue;
        o->Invalidate(nullptr);
        if (mask & ZV_APPLY_FONT) {
            o->LoadAttrsFromPanel(ZV_APPLY_FONT, code, reinterpret_cast<CObject*>(value));
            o->SaveAttrsToPanel(ZV_APPLY_FONT, 0, nullptr);
        }
        if (mask & ZV_APPLY_TEXT)
            o->LoadAttrsFromPanel(ZV_APPLY_TEXT, code, nullptr);
        o->Invalidate(nullptr);
        any = TRUE;
    }
    if (!any)
        return FALSE;
    doc->SetModifiedFlag();
    // Only a size is judged this way: other font changes may live in the
    // label's font table, out of the objects' own bytes.
    if (mask == ZV_APPLY_FONT && code == int(CFontStatus::kSize) && !before.empty() &&
        snapshot() == before) {
        doc->GetUndoHistory().DiscardUntil(IDS_UNDO_PROPERTIES, TRUE);
        return FALSE;
    }
    return TRUE;
}

LRESULT CZvView::ApplyToDefaults(UINT message, int code, LPARAM value) {
    switch (message) {
    case WM_PANEL_PAGE: {
        std::unique_ptr<CLayoutSheet> whole;
        if (code == ZV_PAGE_WHOLE)
            whole = TakePanelLayout(value);
        if (CZvDoc* active = CZvDocTemplate::GetActiveLabelDoc()) {
            TellDockLayout(active->GetLayout());
            return 0;
        }
        if (!IsPanelPageValueInRange(code, value))
            return 0;
        return CZvDocTemplate::SetLayoutValue(code, whole ? reinterpret_cast<LPARAM>(whole.get())
                                                          : value);
    }
    case WM_PANEL_FONT: {
        CTextObj scratch{CRect()};
        scratch.LoadAttrsFromPanel(ZV_APPLY_FONT, code, reinterpret_cast<CObject*>(value));
        return scratch.SaveAttrsToPanel(ZV_APPLY_FONT, code, CFontObj::GetFontPanel());
    }
    case WM_PANEL_TEXT: {
        CTextObj scratch{CRect()};
        scratch.LoadAttrsFromPanel(ZV_APPLY_TEXT, code, reinterpret_cast<CObject*>(value));
        return scratch.SaveAttrsToPanel(ZV_APPLY_TEXT, 0, nullptr);
    }
    case WM_PANEL_COLOR: {
        if (code < ZV_COLOR_BRUSH || code > ZV_COLOR_BACK)
            return 0;
        CZvObj scratch;
        scratch.SetColor(code, COLORREF(value));
        BOOL any = FALSE;
        const CObList& holders = GetObjPanelList()->GetList();
        for (POSITION p = holders.GetHeadPosition(); p;) {
            if (auto* holder = dynamic_cast<CZvPanel*>(holders.GetNext(p))) {
                scratch.SaveAttrsToPanel(ZV_ATTR_COLORS, code, holder);
                any = TRUE;
            }
        }
        return any;
    }
    default:
        return 0;
    }
}

BOOL CZvView::ApplyToEditedText(DWORD mask, CObject* source) {
    return GetEditedText() && ApplyPanelChange(mask, 0, source) != 0;
}
