/*
 * Keeps the text settings in one shared panel object and moves them between the profile, an
 * archive and a settings page. The profile is read and written through a single table of keys, so
 * both directions stay in step. The archive holds fewer values than the profile, and loading from
 * it resets the pitches. For the page, a small model turns pitch numbers into field text and back,
 * with a word from the resources standing for zero.
 */
#include "text/textpanel.h"

#include "platform/core/archive.h"
#include "platform/core/editor_services.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNCREATE(CTextStatus, CObject)
IMPLEMENT_SERIAL(CTextPanel, CFontPanel, 0)

CTextPanel::CTextPanel() = default;
CTextPanel::~CTextPanel() = default;

namespace {
// Ties a profile name to a member through a pointer to member, so a new setting needs one more
// table row and no change to the load and save loops.
struct Key {
    const char* name;
    int CTextPanel::*member;
};
// The profile keys, in the order they are written.
const Key kKeys[] = {
    {"Text Option", &CTextPanel::m_nTextOption},
    {"Horizontal Alignment", &CTextPanel::m_nHAlign},
    {"Vertical Alignment", &CTextPanel::m_nVAlign},
    {"Orientation", &CTextPanel::m_nOrientation},
    {"Line Pitch Int", &CTextPanel::m_nLinePitch},
    {"Char Pitch Int", &CTextPanel::m_nCharPitch},
};
} // namespace

void CTextPanel::LoadSettings() {
    CZvPanel::LoadSettings();
    CEditorServices& p = EditorServices();
    for (const Key& k : kKeys)
        this->*k.member = p.GetInt(kSection, k.name, 0);
}

void CTextPanel::SaveSettings() {
    CZvPanel::SaveSettings();
    CEditorServices& p = EditorServices();
    for (const Key& k : kKeys)
        p.WriteInt(kSection, k.name, this->*k.member);
}

void CTextPanel::Serialize(CArchive& ar) {
    CFontPanel::Serialize(ar);
    if (ar.IsStoring()) {
        // The order and the two leading zero values are part of the stored layout and must match
        // the reading branch, which skips those two.
        ar << DWORD(0) << DWORD(0) << DWORD(m_nOrientation) << DWORD(m_nHAlign) << DWORD(m_nVAlign)
           << DWORD(m_nTextOption);
    } else {
        DWORD skip, o, h, v, t;
        ar >> skip >> skip >> o >> h >> v >> t;
        m_nOrientation = int(o);
        m_nHAlign = int(h);
        m_nVAlign = int(v);
        m_nTextOption = int(t);
        // The archive has no pitches, so values left from before must not survive a load.
        m_nLinePitch = m_nCharPitch = 0;
    }
}

void CTextPanel::GetTextStatus(CTextStatus& out) const {
    out.m_nHAlign = m_nHAlign;
    out.m_nVAlign = m_nVAlign;
    out.m_nCharPitch = m_nCharPitch;
    out.m_nLinePitch = m_nLinePitch;
    out.m_nTextOption = m_nTextOption;
    // Any orientation other than 0 counts as vertical.
    out.m_bVertical = m_nOrientation != 0;
}

CTextPanel* GetTextPanel() {
    // The font panel comes first, so that a look-up by the font panel's class finds it.
    GetFontPanel();
    // The static slot outlives the call, so later calls go through the same one.
    static CZvPanelSlot slot;
    return slot.Get<CTextPanel>();
}

// ---------------------------------------------------------------- text page

CTextPageModel::CTextPageModel() {
    if (!m_strLinePitchZero.LoadString(IDS_LINE_PITCH_ZERO))
        m_strLinePitchZero.Empty();
    if (!m_strCharPitchZero.LoadString(IDS_CHAR_PITCH_ZERO))
        m_strCharPitchZero.Empty();
}

CString CTextPageModel::PitchText(int value, bool line) const {
    if (value == 0)
        return line ? m_strLinePitchZero : m_strCharPitchZero;
    CString s;
    s.Format("%d", value);
    return s;
}

// Only the exact text "0" is replaced by the word; other spellings such as "00" stay as typed and
// still parse to zero.
CString CTextPageModel::OnPitchEdited(const CString& text, bool line) const {
    if (text == "0")
        return line ? m_strLinePitchZero : m_strCharPitchZero;
    return text;
}

// The zero word is tested first, because strtol can't read it as a number on purpose, only by
// finding no digits.
int CTextPageModel::ParsePitch(const CString& text, bool line) const {
    const CString& zero = line ? m_strLinePitchZero : m_strCharPitchZero;
    if (!zero.IsEmpty() && text == zero)
        return 0;
    // strtol stops at the first character that isn't part of a number, so "12x" gives 12. A number
    // too large for long comes back as the limit of long, which the clamp then brings into range.
    const long v = std::strtol(text, nullptr, 10);
    return int(std::clamp<long>(v, kMinPitch, kMaxPitch));
}

// The flag is only ever set here; other codes leave it as it was.
void CTextPageModel::OnCommand(UINT notifyCode) {
    if (notifyCode == 0 || notifyCode == 1 || notifyCode == 0x300)
        m_bChanged = TRUE;
}

// The second argument of ParsePitch must match the field, since each pitch has its own word for
// zero.
void CTextPageModel::OnOK(const CString& charPitchText, const CString& linePitchText) {
    m_nCharPitch = ParsePitch(charPitchText, false);
    m_nLinePitch = ParsePitch(linePitchText, true);
}
