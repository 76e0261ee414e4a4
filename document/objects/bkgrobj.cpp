/*
 * Paints the fill behind a label and keeps its brush and back colour as profile defaults.
 * LoadDefaults and SaveDefaults work on one section with the same four keys, so a key changed in
 * one must change in the other. The object adds a single zero word to the base archive record.
 * Draw brackets its painting between Select and Restore of a CObjDrawContext.
 */
#include "document/objects/bkgrobj.h"

#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/gdi/dc.h"

IMPLEMENT_SERIAL(CBkgrObj, CZvObj, 0)

namespace {
constexpr LPCTSTR kSection = "Objects\\BackGround";
}

CBkgrObj::CBkgrObj() {
    InitFields(TRUE);
    m_brush = ZvBrush{ZV_BS_NULL, 0, 0};
    m_backColor = RGB(255, 255, 255);
}

void CBkgrObj::LoadDefaults() {
    CEditorServices* p = &EditorServices();
    m_brush.style = DWORD(p->GetInt(kSection, "BrushStyle", ZV_BS_NULL));
    m_brush.color = ReadObjProfileColor(p, kSection, "BrushColor", 0);
    m_brush.hatch = DWORD(p->GetInt(kSection, "BrushHatch", 0));
    m_backColor = ReadObjProfileColor(p, kSection, "BkColor", RGB(255, 255, 255));
}

void CBkgrObj::SaveDefaults() const {
    CEditorServices* p = &EditorServices();
    p->WriteInt(kSection, "BrushStyle", int(m_brush.style));
    WriteObjProfileColor(p, kSection, "BrushColor", m_brush.color);
    p->WriteInt(kSection, "BrushHatch", int(m_brush.hatch));
    WriteObjProfileColor(p, kSection, "BkColor", m_backColor);
}

void CBkgrObj::ImportOldLayout(const LegacyLayoutRecord& layout) {
    m_brush.style = ZV_BS_NULL;
    m_brush.color = layout.colors[0];
    m_backColor = layout.backColor;
}

void CBkgrObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << WORD(0);
    } else {
        // The word is read and dropped, but it must be consumed so that the next record starts at
        // the right place.
        WORD zero;
        ar >> zero;
    }
}

DWORD CBkgrObj::GetAttrMask(DWORD mask) const {
    // 13 is binary 1101, so the bits worth 1, 4 and 8 pass: a mask of 15 gives 13, a mask of 2
    // gives 0.
    return mask & 13;
}

void CBkgrObj::GetTypeName(CString& out) const {
    out.LoadString(IDS_ZVOBJ_BACKGROUND);
}

BOOL CBkgrObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    caption.LoadString(IDS_ZVOBJ_BACKGROUND);
    return host->RunObjectProperties(this, caption, 3);
}

void CBkgrObj::Draw(CDC* dc, UINT flags) {
    // Returns before the context is selected, so there is nothing to restore on this path.
    if (m_brush.hatch == 0)
        return;
    m_nDrawMode = ZV_R2_COPYPEN;
    CObjDrawContext ctx;
    ctx.Select(dc, this, flags);
    if (IsTiledFill())
        FillPattern(dc, &m_position, int(m_brush.hatch), nullptr, (flags & ZV_DRAW_MONO) != 0);
    else
        dc->Rectangle(&m_position);
    ctx.Restore(dc);
}
