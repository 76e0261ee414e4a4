/*
 * Keeps the default pen, brush, back colour and draw mode for new objects, stores them in the
 * profile or an archive, and manages the list of their holders. A holder being loaded copies one
 * already in the list if it can and reads the profile otherwise. The list deletes its holders and
 * then takes a new generation number, which CZvPanelSlot compares before it reuses a cached
 * pointer.
 */
#include "document/objects/zvpanel.h"

#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/core/services.h"

#include <atomic>

IMPLEMENT_SERIAL(CZvPanel, CObject, 0)

namespace {
constexpr LPCTSTR kSection = "Objects";
// The rectangle kind trims thick outlines by a device pixel on platforms whose
// rectangle drawing covers the far edges; the drawing layer here does.
constexpr int kDefaultAdjustDraw = 2;

// A key type for the services: Value names what Get and Set exchange under it.
struct PanelListSlot {
    using Value = CZvPanelList*;
};
} // namespace

int CZvPanel::s_nAdjustDraw = kDefaultAdjustDraw;

void CZvPanel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << DWORD(m_pen.style) << int(m_pen.widthX) << int(m_pen.widthY) << DWORD(m_pen.color);
        ar << DWORD(m_brush.style) << DWORD(m_brush.color) << DWORD(m_brush.hatch);
        ar << DWORD(m_backColor) << WORD(m_nDrawMode);
    } else {
        // The locals repeat the types written above, so reading consumes the same bytes: 16 for
        // the pen, 12 for the brush, 4 for the back colour and 2 for the mode.
        DWORD penStyle, penColor, brushStyle, brushColor, hatch, back;
        int wx, wy;
        WORD mode;
        ar >> penStyle >> wx >> wy >> penColor >> brushStyle >> brushColor >> hatch >> back >> mode;
        m_pen = ZvPen{penStyle, wx, wy, penColor};
        m_brush = ZvBrush{brushStyle, brushColor, hatch};
        m_backColor = back;
        m_nDrawMode = mode;
    }
}

void CZvPanel::SaveSettings() {
    CEditorServices* p = &EditorServices();
    p->WriteInt(kSection, "PenStyle", int(m_pen.style));
    p->WriteInt(kSection, "PenWidth", m_pen.widthX);
    WriteObjProfileColor(p, kSection, "PenColor", m_pen.color);
    p->WriteInt(kSection, "BrushStyle", int(m_brush.style));
    WriteObjProfileColor(p, kSection, "BrushColor", m_brush.color);
    p->WriteInt(kSection, "BrushHatch", int(m_brush.hatch));
    WriteObjProfileColor(p, kSection, "BkColor", m_backColor);
    p->WriteInt(kSection, "ROPMode", m_nDrawMode);
    p->WriteInt(kSection, "AdjustDraw", s_nAdjustDraw);
}

void CZvPanel::LoadSettings() {
    // IsKindOf also accepts derived holders, so the first one registered may be of another kind.
    // CopyFrom then takes just the four common attributes, and s_nAdjustDraw keeps its value.
    if (CZvPanel* first = GetObjPanelList()->FindPanel(RUNTIME_CLASS(CZvPanel))) {
        CopyFrom(first);
        return;
    }
    CEditorServices* p = &EditorServices();
    m_pen.style = DWORD(p->GetInt(kSection, "PenStyle", ZV_PS_INSIDEFRAME));
    // One stored width serves both axes: a saved 5 gives widthX 5 and widthY 5.
    m_pen.widthX = m_pen.widthY = p->GetInt(kSection, "PenWidth", 5);
    m_pen.color = ReadObjProfileColor(p, kSection, "PenColor", 0);
    m_brush.style = DWORD(p->GetInt(kSection, "BrushStyle", ZV_BS_PATTERN));
    m_brush.color = ReadObjProfileColor(p, kSection, "BrushColor", 0);
    m_brush.hatch = DWORD(p->GetInt(kSection, "BrushHatch", 0));
    m_backColor = ReadObjProfileColor(p, kSection, "BkColor", 0xFFFFFF);
    m_nDrawMode = p->GetInt(kSection, "ROPMode", ZV_R2_MASKPEN);
    s_nAdjustDraw = p->GetInt(kSection, "AdjustDraw", kDefaultAdjustDraw);
}

// A null source or the holder itself changes nothing.
CZvPanel* CZvPanel::CopyFrom(const CZvPanel* other) {
    if (other && other != this) {
        m_pen = other->m_pen;
        m_brush = other->m_brush;
        m_backColor = other->m_backColor;
        m_nDrawMode = other->m_nDrawMode;
    }
    return this;
}

// ------------------------------------------------------------------ list

namespace {
UINT NextGeneration() {
    // Starts at 1, apart from the 0 of a slot that has not been filled; the atomic step gives
    // concurrent callers different numbers.
    static std::atomic<UINT> next{1};
    return next.fetch_add(1);
}
} // namespace

CZvPanelList::CZvPanelList() : m_nGeneration(NextGeneration()) {}

CZvPanelList::~CZvPanelList() {
    DeleteAll();
}

void CZvPanelList::AddPanel(CZvPanel* panel) {
    if (panel)
        m_panels.AddTail(panel);
}

CZvPanel* CZvPanelList::FindPanel(const CRuntimeClass* cls) const {
    // GetNext returns the current entry and moves pos on, so the loop ends after the tail.
    for (POSITION pos = m_panels.GetHeadPosition(); pos;) {
        CObject* o = m_panels.GetNext(pos);
        if (o && o->IsKindOf(cls))
            return static_cast<CZvPanel*>(o);
    }
    return nullptr;
}

void CZvPanelList::SaveAll() {
    for (POSITION pos = m_panels.GetHeadPosition(); pos;) {
        if (CObject* o = m_panels.GetNext(pos))
            static_cast<CZvPanel*>(o)->SaveSettings();
    }
}

void CZvPanelList::DeleteAll() {
    while (!m_panels.IsEmpty())
        delete m_panels.RemoveHead();
    // Makes cached pointers stale: a slot filled at generation 1 sees 2 here and creates a new
    // holder instead of returning the deleted one.
    m_nGeneration = NextGeneration();
}

CZvPanelList* GetObjPanelList() {
    zv::Services& services = zv::CurrentServices();
    // An installed list takes precedence over the one the services own.
    if (CZvPanelList* list = services.Get<PanelListSlot>())
        return list;
    return &services.Own<CZvPanelList>();
}

void SetObjPanelList(CZvPanelList* list) {
    zv::CurrentServices().Set<PanelListSlot>(list);
}
