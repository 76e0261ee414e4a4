/*
 * Gives an object its main font and keeps one single-byte and one double-byte record beside it.
 * All three come from a font panel, but only the main one is written to an archive or copied from
 * another object. A value of -1 in size, effect, underline or strikeout means that this kind of
 * object has no such field, and the copying code here respects that. Derived classes supply their
 * own panel through GetPanel and extend the load and save methods.
 */
#include "text/fontobj.h"
#include "text/fontpage.h"

#include "platform/core/archive.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_SERIAL(CFontObj, CZvObj, 0)

namespace {} // namespace

// Takes the face, its names and the LOGFONT, but leaves size, effect, underline, strikeout and
// style flags of the target alone; callers rely on this to change the face only.
void CopyFontFace(FONTREC& to, const ENUMLOGFONT& from) {
    to.lf = from.elfLogFont;
    std::memcpy(to.fullName, from.elfFullName, LF_FULLFACESIZE);
    std::memcpy(to.styleName, from.elfStyle, LF_FACESIZE);
}

void CopyFontFace(FONTREC& to, const FONTREC& from) {
    to.lf = from.lf;
    std::memcpy(to.fullName, from.fullName, LF_FULLFACESIZE);
    std::memcpy(to.styleName, from.styleName, LF_FACESIZE);
}

// Weights from 500 up count as bold, so 400 gives no bold bit and 700 does.
DWORD FontStyleBits(const LOGFONT& lf) {
    return (lf.lfItalic ? FONTREC_ITALIC : 0) | (lf.lfWeight >= 500 ? FONTREC_BOLD : 0);
}

CFontObj::CFontObj() {
    InitFonts();
}

CFontObj::CFontObj(const CRect& position) : CZvObj(position) {
    InitFonts();
}

// The records are cleared first because the load tests fields of the main one against -1. The load
// takes over the face and selected fields only; GetFont at the end fills the complete main record.
void CFontObj::InitFonts() {
    m_fontMain = m_fontSingleByte = m_fontMultiByte = FONTREC{};
    CFontObj::LoadAttrsFromPanel(kFontGroup, 0, nullptr);
    CFontPanel* panel = GetFontPanel();
    m_fontSingleByte = panel->m_singleByteFont;
    panel->GetCurrentFont(m_fontMultiByte);
    panel->GetFont(m_fontMain);
}

// Gives the double-byte face in the size and with the effects of the main font, so mixed text
// looks uniform.
void CFontObj::GetMultiByteFont(FONTREC& out) const {
    out = m_fontMultiByte;
    out.Point = m_fontMain.Point;
    out.Effect = m_fontMain.Effect;
    out.Underline = m_fontMain.Underline;
    out.Strikeout = m_fontMain.Strikeout;
}

CZvPanel* CFontObj::GetPanel() const {
    return GetFontPanel();
}

DWORD CFontObj::GetAttrMask(DWORD mask) const {
    return mask & kFontGroup;
}

void CFontObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        // The record is stored as raw bytes, so the layout of FONTREC is part of the file format:
        // a changed or reordered field makes existing files unreadable.
        ar.Write(&m_fontMain, sizeof(FONTREC));
    } else {
        FONTREC f;
        ar.EnsureRead(&f, sizeof(FONTREC));
        // The stored values are bounded before the panel works with them. Validation may put
        // another face in place, so the style bits are derived from its result and not from the
        // stored font.
        BoundStoredFont(f);
        GetFontPanel()->ValidateFont(f);
        f.flags |= FontStyleBits(f.lf);
        m_fontMain = f;
    }
}

CZvObj* CFontObj::Clone() const {
    auto* copy = new CFontObj(m_position);
    copy->CopyBase(this);
    return copy;
}

void CFontObj::CopyBase(const CFontObj* source) {
    CZvObj::CopyBase(source);
    CopyFontAttrs(source, FALSE);
}

namespace {
// Sizes and effects travel only into fields this kind uses (-1 marks the others).
void TakeUsed(FONTREC& to, const FONTREC& from) {
    if (to.Effect != -1)
        to.Effect = from.Effect;
    if (to.Underline != -1)
        to.Underline = from.Underline;
    if (to.Strikeout != -1)
        to.Strikeout = from.Strikeout;
    if (to.Point != -1)
        to.Point = from.Point;
}
} // namespace

// With fontOnly set, the general object attributes stay as they are. The single-byte and
// double-byte records are not copied in either case.
BOOL CFontObj::CopyFontAttrs(const CFontObj* source, BOOL fontOnly) {
    if (!fontOnly)
        CZvObj::CopyAttrs(source, ZV_ATTR_ALL);
    CopyFontFace(m_fontMain, source->m_fontMain);
    TakeUsed(m_fontMain, source->m_fontMain);
    return TRUE;
}

// Accepts two kinds of source: a font panel replaces all three records, while a CFontStatus
// changes only the parts of the main font whose bits are set in which. A request for exactly the
// font or the text layout group bypasses the base class.
BOOL CFontObj::LoadAttrsFromPanel(DWORD mask, int which, CObject* source) {
    BOOL result = FALSE;
    if (mask != kFontGroup && mask != kTextLayoutGroup)
        result = CZvObj::LoadAttrsFromPanel(mask, which, source);
    if (!source)
        source = GetPanel();
    if (!(mask & kFontGroup) || !source)
        return result;
    if (auto* panel = DYNAMIC_DOWNCAST(CFontPanel, source)) {
        panel->GetCurrentFont(m_fontMultiByte);
        m_fontSingleByte = panel->m_singleByteFont;
        FONTREC f;
        panel->GetFont(f);
        CopyFontFace(m_fontMain, f);
        TakeUsed(m_fontMain, f);
        m_fontMain.flags = f.flags;
        return TRUE;
    }
    if (auto* status = DYNAMIC_DOWNCAST(CFontStatus, source)) {
        CFontPanel* fonts = GetFontPanel();
        const DWORD bits = DWORD(which);
        ENUMLOGFONT elf;
        // The new face is looked up in the current style. This comes before the style step, so
        // that a request for both finds the style within the new face.
        if ((bits & CFontStatus::kFace) &&
            fonts->FindStyleVariant(status->m_strFace, m_fontMain.flags, elf))
            CopyFontFace(m_fontMain, elf);
        if (bits & CFontStatus::kStyle) {
            // The extra byte keeps the name terminated even if it fills all LF_FACESIZE
            // characters.
            char face[LF_FACESIZE + 1] = {};
            std::memcpy(face, m_fontMain.lf.lfFaceName, LF_FACESIZE);
            if (fonts->FindStyleVariant(face, status->m_nStyle, elf))
                CopyFontFace(m_fontMain, elf);
            m_fontMain.flags = status->m_nStyle;
        }
        if ((bits & CFontStatus::kSize) && m_fontMain.Point != -1) {
            // A width of 0 lets GDI choose the one that fits the height; a width kept from the old
            // size would distort the characters.
            m_fontMain.lf.lfWidth = 0;
            m_fontMain.Point = LONG(status->m_nPoint);
        }
        if ((bits & CFontStatus::kEffect) && m_fontMain.Effect != -1)
            m_fontMain.Effect = LONG(status->m_nEffect);
        if ((bits & CFontStatus::kStrikeout) && m_fontMain.Strikeout != -1)
            m_fontMain.Strikeout = LONG(status->m_nStrikeout);
        if ((bits & CFontStatus::kUnderline) && m_fontMain.Underline != -1)
            m_fontMain.Underline = LONG(status->m_nUnderline);
        return TRUE;
    }
    return result;
}

BOOL CFontObj::SaveAttrsToPanel(DWORD mask, int which, CObject* panel) {
    BOOL result = FALSE;
    if (mask != ZV_ATTR_OWN)
        result = CZvObj::SaveAttrsToPanel(mask, which, panel);
    // Without a panel the virtual GetPanel decides, so a date/time object stores its fonts in the
    // date/time defaults and not in the font panel.
    CObject* target = panel ? panel : GetPanel();
    if ((mask & kFontGroup) && target) {
        if (auto* fonts = DYNAMIC_DOWNCAST(CFontPanel, target)) {
            // The main record last, so it ends as the panel's current default.
            fonts->SetFont(m_fontMultiByte);
            fonts->SetFont(m_fontSingleByte);
            fonts->SetFont(m_fontMain);
            return TRUE;
        }
    }
    return result;
}

void CFontObj::ExchangeFontPage(CFontPageModel& page, BOOL save) {
    if (!save) {
        page.SetMultiByteFace(m_fontMultiByte);
        page.SetSingleByteFace(m_fontSingleByte);
        page.SetFontRecord(m_fontMain);
        // The page starts on the single-byte side when the main font's character set is not a
        // double-byte one.
        page.m_bSingleByteCurrent = IsMultiByteCharSet(m_fontMain.lf) == 0;
        return;
    }
    page.GetFontRecord(m_fontMain);
    // An object outside any label stands for the defaults being edited.
    if (!m_pDocument)
        SaveAttrsToPanel(kFontGroup, 0, nullptr);
    page.GetSingleByteRecord(m_fontSingleByte);
    page.GetMultiByteRecord(m_fontMultiByte);
}

bool SameInstalledFont(const FONTREC& a, const FONTREC& b) {
    // Validation also rewrites what every layout recomputes (escapement, height) and
    // the bytes behind the names' ends; only the face it names counts as a change.
    auto same = [](const char* x, const char* y, size_t n) { return std::strncmp(x, y, n) == 0; };
    // strncmp stops at the end of each name, so leftover bytes behind it do not count. Italic is
    // compared as yes or no because any nonzero value means italic.
    return same(a.lf.lfFaceName, b.lf.lfFaceName, LF_FACESIZE) &&
           same(a.styleName, b.styleName, LF_FACESIZE) &&
           same(a.fullName, b.fullName, LF_FULLFACESIZE - 1) &&
           SyntheticMarker(a) == SyntheticMarker(b) && a.lf.lfWeight == b.lf.lfWeight &&
           (a.lf.lfItalic != 0) == (b.lf.lfItalic != 0) && a.lf.lfCharSet == b.lf.lfCharSet;
}

// TRUE means that the main font now names another face than before, not that the font was valid.
// The other two records are not checked.
BOOL CFontObj::ValidateFonts() {
    const FONTREC before = m_fontMain;
    GetFontPanel()->ValidateFont(m_fontMain);
    return !SameInstalledFont(before, m_fontMain);
}

BOOL CFontObj::RunOwnSheet() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    return host->RunObjectProperties(this, caption, 7 | kOwnSheet);
}
