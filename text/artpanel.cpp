#include "text/artpanel.h"

#include "platform/core/archive.h"
#include "platform/core/editor_services.h"

IMPLEMENT_SERIAL(CArtPanel, CFontPanel, 0)

namespace {
struct Key {
    const char* name;
    int CArtPanel::*member;
    int defaultValue;
};
// The profile keys, in the order they are written.
const Key kKeys[] = {
    {"GuideStyle", &CArtPanel::m_nGuideStyle, 0},  {"Orient", &CArtPanel::m_nOrientation, 0},
    {"Space", &CArtPanel::m_nSpacing, 1},          {"Distance", &CArtPanel::m_nReverse, 0},
    {"SqFont", &CArtPanel::m_bSquare, 1},          {"FitFont", &CArtPanel::m_bFitFont, 1},
    {"GuideEnable", &CArtPanel::m_bGuideShown, 1},
};

bool InRange(int v, int low, int high) {
    return v >= low && v <= high;
}
} // namespace

CArtPanel::CArtPanel() = default;
CArtPanel::~CArtPanel() = default;

void CArtPanel::Sanitize() {
    // The style indexes the guide tables and is a byte wherever it is kept; an
    // orientation or spacing outside its few values has no layout either.
    if (!InRange(m_nGuideStyle, 0, 5))
        m_nGuideStyle = 0;
    if (!InRange(m_nOrientation, 0, 5))
        m_nOrientation = 0;
    if (!InRange(m_nSpacing, 0, 2))
        m_nSpacing = 1;
    m_nReverse = m_nReverse ? 1 : 0;
}

void CArtPanel::LoadSettings() {
    CEditorServices& p = EditorServices();
    for (const Key& k : kKeys)
        this->*k.member = p.GetInt(kSection, k.name, k.defaultValue);
    // The style is kept in eight bits.
    m_nGuideStyle &= 0xFF;
    Sanitize();
    *static_cast<CFontPanel*>(this) = *GetFontPanel();
    CZvPanel::LoadSettings();
}

void CArtPanel::SaveSettings() {
    CEditorServices& p = EditorServices();
    for (const Key& k : kKeys)
        p.WriteInt(kSection, k.name, this->*k.member);
}

void CArtPanel::Serialize(CArchive& ar) {
    CFontPanel::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kRecordVersion << BYTE(m_nGuideStyle) << m_nOrientation << m_bGuideShown << m_bSquare
           << m_bFitFont << m_nSpacing << m_nReverse;
        return;
    }
    DWORD version;
    BYTE style;
    ar >> version >> style >> m_nOrientation >> m_bGuideShown >> m_bSquare >> m_bFitFont >>
        m_nSpacing >> m_nReverse;
    m_nGuideStyle = style;
    Sanitize();
}

CArtPanel* GetArtPanel() {
    // The font panel comes first, so that a look-up by the font panel's class finds it.
    GetFontPanel();
    static CZvPanelSlot slot;
    return slot.Get<CArtPanel>();
}
