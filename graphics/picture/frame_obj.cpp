#include "graphics/picture/frame_obj.h"

#include "document/objects/obj_attrs.h"
#include "document/objects/obj_seams.h"
#include "platform/core/editor_services.h"

#include <algorithm>

IMPLEMENT_SERIAL(CFramePanel, CZvPanel, 0)
IMPLEMENT_SERIAL(CFrameObj, CZvObj, 0)

namespace {
const char kSection[] = "Objects\\Frame";
constexpr int kStyleCounts[3] = {20, 10, 45};
// The frame's groups: pen, colours and rotation.
constexpr DWORD kFrameGroups = ZV_ATTR_PEN | ZV_ATTR_COLORS | ZV_ATTR_ROTATION;

// A stored category or style as the drawing can use it.
int ValidCategory(int category) {
    return category >= 0 && category <= 2 ? category : 0;
}
int ValidStyle(int category, int style) {
    return style >= 0 && style < FrameStyleCount(category) ? style : 0;
}
} // namespace

int FrameStyleCount(int category) {
    return kStyleCounts[((category % 3) + 3) % 3];
}

// --- defaults holder

void CFramePanel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << WORD(m_nCategory) << WORD(m_nStyle) << WORD(m_bCenter ? 1 : 0);
    } else {
        WORD category = 0, style = 0, center = 0;
        ar >> category >> style >> center;
        m_nCategory = ValidCategory(category);
        m_nStyle = ValidStyle(m_nCategory, style);
        m_bCenter = center != 0;
    }
}

void CFramePanel::SaveSettings() {
    CEditorServices& p = EditorServices();
    p.WriteInt(kSection, "Category", m_nCategory);
    p.WriteInt(kSection, "Style", m_nStyle);
    p.WriteInt(kSection, "Center", m_bCenter ? 1 : 0);
}

void CFramePanel::LoadSettings() {
    CEditorServices& p = EditorServices();
    m_nCategory = ValidCategory(p.GetInt(kSection, "Category", 0));
    m_nStyle = ValidStyle(m_nCategory, p.GetInt(kSection, "Style", 0));
    m_bCenter = p.GetInt(kSection, "Center", 1) != 0;
    CZvPanel::LoadSettings();
}

// --- the object

CFrameObj::CFrameObj() {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

CFrameObj::CFrameObj(const CRect& position) : CZvObj(position) {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
}

void CFrameObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << WORD(0) << WORD(m_nCategory) << WORD(m_nStyle) << WORD(m_bCenter ? 1 : 0);
    } else {
        WORD reserved = 0, category = 0, style = 0, center = 0;
        ar >> reserved >> category >> style >> center;
        // Values outside the tables draw no frame; they are kept as read.
        m_nCategory = category;
        m_nStyle = style;
        m_bCenter = center != 0;
    }
}

void CFrameObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_ZV_FRAME))
        out = "Frame";
}

CZvPanel* CFrameObj::GetPanel() const {
    static CZvPanelSlot slot;
    return slot.Get<CFramePanel>();
}

DWORD CFrameObj::GetAttrMask(DWORD mask) const {
    return mask & kFrameGroups;
}

BOOL CFrameObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CFramePanel, holder) : nullptr) {
            m_nCategory = p->m_nCategory;
            m_nStyle = p->m_nStyle;
            m_bCenter = p->m_bCenter;
            result = TRUE;
        }
    }
    return result;
}

BOOL CFrameObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = FALSE;
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (mask == ZV_ATTR_OWN || mask == ZV_ATTR_ALL) {
        CObject* holder = panel ? panel : GetPanel();
        if (auto* p = holder ? DYNAMIC_DOWNCAST(CFramePanel, holder) : nullptr) {
            p->m_nCategory = ValidCategory(m_nCategory);
            p->m_nStyle = ValidStyle(p->m_nCategory, m_nStyle);
            p->m_bCenter = m_bCenter;
            result = TRUE;
        }
    }
    return result;
}

CZvObj* CFrameObj::Clone() const {
    auto* copy = new CFrameObj;
    copy->CopyBase(this);
    copy->CopyClassAttrs(this, 0);
    return copy;
}

BOOL CFrameObj::CopyClassAttrs(const CFrameObj* other, DWORD mask) {
    if (!other)
        return FALSE;
    if (mask == 0)
        CopyAttrs(other, ZV_ATTR_ALL);
    m_nCategory = other->m_nCategory;
    m_nStyle = other->m_nStyle;
    m_bCenter = other->m_bCenter;
    return TRUE;
}

void CFrameObj::Draw(CDC* dc, UINT flags) {
    // The frame artwork (the resource library's frame bitmaps and the shape
    // library's vector frames) is not available here: like a frame whose
    // bitmap cannot be loaded, only the base drawing runs.
    CZvObj::Draw(dc, flags);
}

BOOL CFrameObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    // A frame of a label also gets the colour and position pages.
    return host->RunObjectProperties(this, caption, m_pDocument ? 6 : 0);
}
