/*
 * Carries the label options between the profile and the running application: construction loads
 * them, destruction stores them, and the setters pass changes on to the open labels. Part of the
 * state lies outside the template, such as the display unit and the undo limit, and loading sets
 * it there. The first template made is remembered, and the static methods find the active label
 * through it. Layout notices carry a pointer to a sheet on the stack, so a receiver must copy what
 * it wants to keep before it returns.
 */
#include "document/label/zvdoctempl.h"

#include "document/label/layout_sheet.h"
#include "document/label/measure_unit.h"
#include "document/label/undo_history.h"
#include "document/label/zvdoc.h"
#include "document/printers/printer_list.h"
#include "platform/core/services.h"
#include "platform/framework/view.h"
#include "platform/registry/profile.h"

#include <algorithm>
#include <cstdio>

namespace {

const char kSection[] = "Layout Settings";
const char kPrintSection[] = "Settings\\Print";
struct LayoutNoticeSinkSlot {
    using Value = LayoutNoticeSink;
};

void Notify(WPARAM w, LPARAM l) {
    if (zv::Service<LayoutNoticeSinkSlot>())
        zv::Service<LayoutNoticeSinkSlot>()(w, l);
}

CString ColorKey(int i) {
    CString key;
    key.Format("UserColor%d", i);
    return key;
}

} // namespace

void SetLayoutNoticeSink(LayoutNoticeSink sink) {
    zv::CurrentServices().Set<LayoutNoticeSinkSlot>(sink);
}

BOOL CZvDocTemplate::s_bOleFrame = FALSE;
CZvDocTemplate* CZvDocTemplate::s_pFirst = nullptr;

CZvDocTemplate::CZvDocTemplate(UINT id, CRuntimeClass* doc, CRuntimeClass* frame,
                               CRuntimeClass* view)
    : CMultiDocTemplate(id, doc, frame, view) {
    std::fill(std::begin(m_customColors), std::end(m_customColors), RGB(255, 255, 255));
    // Later templates leave the pointer alone, and the destructor clears it only for the template
    // that set it.
    if (!s_pFirst)
        s_pFirst = this;
    LoadOptions();
}

CZvDocTemplate::~CZvDocTemplate() {
    SaveOptions();
    if (s_pFirst == this)
        s_pFirst = nullptr;
}

// The last argument of each read is the value used when the key is missing.
void CZvDocTemplate::LoadOptions() {
    CProfile& p = AfxGetProfile();
    m_bObjectFrame = p.GetProfileInt(kSection, "ObjectFrame", 0);
    m_bObjectIcon = p.GetProfileInt(kSection, "ObjectIcon", 1);
    m_bFieldName = p.GetProfileInt(kSection, "DBFieldName", 0);
    s_bOleFrame = p.GetProfileInt(kSection, "OleFrame", 0);
    m_nAlignMode = int(p.GetProfileInt(kSection, "AlignMode", 0));
    // The default is the raw unit now in force, so a missing key leaves the unit unchanged.
    SetAppDisplayUnit(int(p.GetProfileInt(kSection, "Unit", ::GetDisplayUnit(TRUE))));
    // Values below 1 give 1 (SetUndoLimit); never written back.
    SetUndoLimit(int(p.GetProfileInt(kSection, "UndoMax", 10)));
    CLayoutSheet::LoadProfile();
    m_nNewSize = int(p.GetProfileInt(kSection, "NewSize", 1));
    m_nNumReset = int(p.GetProfileInt(kPrintSection, "NumReset", 0));
    m_defaultBackground.LoadDefaults();
    for (int i = 0; i < 16; ++i) {
        const CString text = p.GetProfileString(kSection, ColorKey(i));
        int r, g, b;
        // All three numbers are required; an empty or incomplete text gives white. "255,128,0" is
        // read as red 255, green 128, blue 0. The BYTE casts keep the low eight bits, so 256 would
        // become 0.
        if (!text.IsEmpty() && std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b) == 3)
            m_customColors[i] = RGB(BYTE(r), BYTE(g), BYTE(b));
        else
            m_customColors[i] = RGB(255, 255, 255);
    }
}

void CZvDocTemplate::SaveOptions() {
    CProfile& p = AfxGetProfile();
    p.WriteProfileInt(kSection, "ObjectFrame", m_bObjectFrame);
    p.WriteProfileInt(kSection, "ObjectIcon", m_bObjectIcon);
    p.WriteProfileInt(kSection, "DBFieldName", m_bFieldName);
    p.WriteProfileInt(kSection, "OleFrame", s_bOleFrame);
    p.WriteProfileInt(kSection, "AlignMode", m_nAlignMode);
    p.WriteProfileInt(kSection, "Unit", ::GetDisplayUnit(TRUE));
    CLayoutSheet::SaveProfile();
    p.WriteProfileInt(kSection, "NewSize", m_nNewSize);
    p.WriteProfileInt(kPrintSection, "NumReset", m_nNumReset);
    m_defaultBackground.SaveDefaults();
    // Compacted: removed slots are left out, every colour (black and white
    // too) is kept, and keys past the last one written are deleted so that
    // a colour the user removed does not come back at the next start.
    int index = 0;
    // If slot 1 was removed, the colour of slot 2 is stored as UserColor1. Fifteen colours then
    // fill keys 0 to 14 and key 15 is deleted. A missing key loads as white, so slots can shift
    // and end in white after a restart.
    for (COLORREF c : m_customColors) {
        if (c == kNoCustomColor)
            continue;
        CString text;
        text.Format("%d,%d,%d", int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
        p.WriteProfileString(kSection, ColorKey(index++), text);
    }
    for (; index < 16; ++index)
        p.WriteProfileString(kSection, ColorKey(index), nullptr);
}

// Only the first document is considered, and only if it is unmodified, has no path and its title
// ends in 1, as in "Label1". Without a path to open nothing is closed.
CDocument* CZvDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL visible) {
    if (path && *path && !m_docList.empty()) {
        CDocument* first = m_docList.front();
        const CString& title = first->GetTitle();
        // The test for an empty title has to stand before the index of its last character.
        if (!first->IsModified() && first->GetPathName().IsEmpty() && !title.IsEmpty() &&
            title[title.GetLength() - 1] == '1') {
            // Taken off the list first, so that m_docList holds no pointer to a document that is
            // being closed.
            RemoveDocument(first);
            first->OnCloseDocument();
        }
    }
    return CMultiDocTemplate::OpenDocumentFile(path, visible);
}

// The unit is set before the views are touched, as they repaint and rebuild their rulers with it.
// Rulers and the notice follow even when update is FALSE.
void CZvDocTemplate::SetDisplayUnit(int unit, BOOL update) {
    SetAppDisplayUnit(unit);
    // Works on a copy, so a change to the document list during the updates cannot upset the loop.
    for (CDocument* d : std::vector<CDocument*>(m_docList)) {
        if (update)
            d->UpdateAllViews(nullptr, ZV_HINT_ALL);
        for (CView* v : d->GetViews())
            if (auto* lv = dynamic_cast<ILabelView*>(v))
                lv->SyncRulers();
    }
    Notify(64, unit);
}

int CZvDocTemplate::GetDisplayUnit(BOOL raw) {
    return ::GetDisplayUnit(raw);
}

void CZvDocTemplate::SetShowFieldNames(BOOL show) {
    m_bFieldName = show;
    for (CDocument* d : m_docList) {
        auto* doc = dynamic_cast<CZvDoc*>(d);
        if (!doc)
            continue;
        // The hint goes out on both sides of the change: first while the objects still show the
        // old text, then with the new one, whose extent may differ.
        doc->UpdateAllViews(nullptr, ZV_HINT_MERGED);
        doc->UpdateMergeFields(show);
        doc->UpdateAllViews(nullptr, ZV_HINT_MERGED);
    }
}

// Gives the first label document, in list order, that has an active label view, or null if there
// is none.
CZvDoc* CZvDocTemplate::GetActiveLabelDoc() {
    if (!s_pFirst)
        return nullptr;
    for (CDocument* d : s_pFirst->m_docList)
        if (auto* doc = dynamic_cast<CZvDoc*>(d); doc && doc->GetActiveLabelView())
            return doc;
    return nullptr;
}

void CZvDocTemplate::SetActiveMonoColors(COLORREF paper, COLORREF ink) {
    CZvDoc* doc = GetActiveLabelDoc();
    if (!doc)
        return;
    doc->GetLayout().SetMonoColors(paper, ink, TRUE);
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, ZV_HINT_ALL);
}

void CZvDocTemplate::OnPrinterChanged(const std::string& name) {
    for (CLabelPrinterInfo* printer : GetPrinterList().GetPrinters()) {
        // Printers whose Reload returns false are passed over, and so are the documents that use
        // them.
        if (!printer->Reload(name))
            continue;
        for (CDocument* d : m_docList) {
            auto* doc = dynamic_cast<CZvDoc*>(d);
            // The order matters: ChangeLayout runs only for labels on this printer, and a label
            // counts as modified only if its layout really changed.
            if (doc && doc->GetLayout().m_pPrinter == printer && doc->ChangeLayout(0))
                doc->SetModifiedFlag();
        }
    }
    // The notice is sent even when no printer was reloaded. It carries a copy of the active
    // label's layout, or a freshly calculated sheet if no label is active.
    CLayoutSheet sheet;
    if (CZvDoc* active = GetActiveLabelDoc())
        sheet = active->GetLayout();
    else
        sheet.Recalc(0);
    Notify(WPARAM(-2), reinterpret_cast<LPARAM>(&sheet));
}

// Works on a sheet of its own and leaves the open labels untouched; the outcome reaches the sink
// only. Each code sets its fields and the mask that tells Recalc what was given.
BOOL CZvDocTemplate::SetLayoutValue(int code, LPARAM value) {
    CLayoutSheet sheet;
    DWORD mask;
    switch (code) {
    case 1:
        sheet.m_nLength = LONG(value);
        mask = 4;
        break;
    case 2:
        sheet.m_nWidth = LONG(value);
        mask = 2;
        break;
    case 4:
    case 0x100: {
        // One value serves both margins: 5000 becomes 3600 and -5 becomes 0.
        const LONG v = LONG(std::clamp<LPARAM>(value, 0, 3600));
        sheet.m_margins.top = v;
        sheet.m_margins.bottom = v;
        mask = 8;
        break;
    }
    case 8:
        sheet.m_bAutoLength = value != 0;
        mask = 0;
        break;
    case 16:
        sheet.m_nPaperId = LONG(value);
        sheet.m_bAutoLength = FALSE;
        mask = 0x108;
        break;
    case 0x80:
        sheet.m_nPaperId = LONG(value);
        mask = 9;
        break;
    case 0x20:
        sheet.m_bPortrait = value != 0;
        mask = 0x10;
        break;
    case -1:
        // Here value is a pointer to a whole CLayoutSheet, which is copied, so the caller's sheet
        // is not altered.
        if (!value)
            return FALSE;
        sheet = *reinterpret_cast<const CLayoutSheet*>(value);
        mask = 0x1F;
        break;
    default:
        return FALSE;
    }
    const BOOL result = sheet.Recalc(mask);
    // Sent whatever Recalc returned. An unknown code or a null sheet has already left without a
    // notice.
    Notify(WPARAM(-2), reinterpret_cast<LPARAM>(&sheet));
    return result;
}

void CZvDocTemplate::AddPrinter(CLabelPrinterInfo* printer) {
    GetPrinterList().Add(printer);
}
CLabelPrinterInfo* CZvDocTemplate::FindPrinter(const std::string& name, DWORD modelCode) {
    return GetPrinterList().Find(name, modelCode);
}
void CZvDocTemplate::SetCurrentPrinter(const std::string& name, DWORD modelCode) {
    GetPrinterList().SetCurrentName(name, modelCode);
}
CLabelPrinterInfo* CZvDocTemplate::GetCurrentPrinter() {
    return GetPrinterList().GetCurrent();
}
