#include "text/artobj.h"

#include "text/artpage.h"
#include "text/artpanel.h"
#include "text/artres.h"

#include "platform/core/archive.h"

#include <algorithm>

IMPLEMENT_SERIAL(CArtObj, CFontObj, 0)

const int CArtObj::kDefaultGuide[kStyles][6] = {
    {65, 95, 5, 35, -1, -1},  {95, 65, 95, 5, 35, 5}, {95, 95, 40, 40, -1, -1},
    {95, 95, 40, 40, -1, -1}, {50, 95, 50, 5, 50, 5}, {70, 95, 70, 30, 55, 30},
};

int CArtObj::s_nImportPart = 0;

namespace {
constexpr int kQueryEditable = 4;
// Guide parameters are percentages of the frame; stored values far outside would
// only put handles far off the label.
constexpr int kMinGuide = -1000, kMaxGuide = 1000;
} // namespace

// ---------------------------------------------------------------- construction

CArtObj::CArtObj() {
    InitArt();
}

CArtObj::CArtObj(const CRect& position) : CFontObj(position) {
    InitArt();
}

void CArtObj::InitArt() {
    m_strText.Empty();
    m_bSizeToText = FALSE;
    m_nLayoutState = kAllStale;
    m_nCount = 0;
    SetDefaultGuide(kLines);
    // This kind sizes every character from its layout and draws no lines.
    m_fontMain.Underline = m_fontMain.Strikeout = m_fontMain.Point = -1;
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, GetPanel());
}

CArtObj::~CArtObj() = default;

void CArtObj::SetDefaultGuide(int style) {
    const int s = std::clamp(style, 0, kStyles - 1);
    std::copy(std::begin(kDefaultGuide[s]), std::end(kDefaultGuide[s]), m_guide.begin());
}

void CArtObj::Sanitize() {
    if (m_nGuideStyle < 0 || m_nGuideStyle >= kStyles)
        m_nGuideStyle = kLines;
    if (m_nOrientation < 0 || m_nOrientation >= kOrientations)
        m_nOrientation = 0;
    if (m_nSpacing < 0 || m_nSpacing > 2)
        m_nSpacing = 1;
    m_nReverse = m_nReverse ? 1 : 0;
    for (int& g : m_guide)
        g = std::clamp(g, kMinGuide, kMaxGuide);
}

// ---------------------------------------------------------------- record

void CArtObj::Serialize(CArchive& ar) {
    CFontObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kArchiveVersion;
        ar << m_strText;
        ar << BYTE(m_nGuideStyle) << m_nOrientation << m_bGuideShown << m_bSquare << m_bFitFont
           << m_nSpacing << m_nReverse;
        for (int g : m_guide)
            ar << g;
        return;
    }
    DWORD version;
    BYTE style;
    ar >> version;
    ar >> m_strText;
    ar >> style >> m_nOrientation >> m_bGuideShown >> m_bSquare >> m_bFitFont >> m_nSpacing >>
        m_nReverse;
    for (int& g : m_guide)
        ar >> g;
    m_nGuideStyle = style;
    // Version 0 kept the ellipse ring a quarter turn back, with the orientations
    // numbered from the other side; any other version is read as version 1.
    if (version == 0 && m_nGuideStyle == kEllipse) {
        m_nRotation += 90;
        switch (m_nOrientation) {
        case 1:
            m_nOrientation = 4;
            break;
        case 2:
            m_nOrientation = 1;
            break;
        case 3:
            m_nOrientation = 2;
            break;
        case 4:
            m_nOrientation = 3;
            break;
        default:
            break;
        }
    }
    m_fontMain.Underline = m_fontMain.Strikeout = m_fontMain.Point = -1;
    Sanitize();
    m_nCount = 0;
    m_nLayoutState = kAllStale;
}

// ---------------------------------------------------------------- older format

UINT CArtObj::ImportOld(CFile*, UINT, const LegacyLayoutRecord*) {
    return 0;
}

void CArtObj::ImportOldRecords(CFile*, UINT, const LegacyLayoutRecord*, IObjDocument*, CObList*) {}

// ---------------------------------------------------------------- attributes

void CArtObj::GetTypeName(CString& out) const {
    CString s;
    s.LoadString(ArtIds().typeName);
    const int cut = s.Find('\n');
    out = cut >= 0 ? s.Mid(cut + 1) : CString();
}

CZvPanel* CArtObj::GetPanel() const {
    return GetArtPanel();
}

DWORD CArtObj::GetAttrMask(DWORD mask) const {
    return mask & kAttrMask;
}

BOOL CArtObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* panel) {
    BOOL result = CFontObj::LoadAttrsFromPanel(mask, colorSelector, panel);
    if (!panel)
        panel = GetPanel();
    if (mask == ZV_ATTR_ALL) {
        if (auto* art = DYNAMIC_DOWNCAST(CArtPanel, panel)) {
            m_nGuideStyle = art->m_nGuideStyle;
            m_nOrientation = art->m_nOrientation;
            m_nSpacing = art->m_nSpacing;
            m_nReverse = art->m_nReverse;
            m_bSquare = art->m_bSquare;
            m_bFitFont = art->m_bFitFont;
            m_bGuideShown = art->m_bGuideShown;
            Sanitize();
            SetDefaultGuide(m_nGuideStyle);
            const CSize natural = MeasureText();
            SetSize(natural.cx, natural.cy);
            result = TRUE;
        }
    }
    m_nLayoutState = kAllStale;
    return result;
}

BOOL CArtObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* panel) {
    if (mask == ZV_ATTR_OWN)
        return FALSE;
    BOOL result = CFontObj::SaveAttrsToPanel(mask, colorSelector, panel);
    if (!panel)
        panel = GetPanel();
    if (mask == ZV_ATTR_ALL) {
        if (auto* art = DYNAMIC_DOWNCAST(CArtPanel, panel)) {
            art->m_nGuideStyle = m_nGuideStyle;
            art->m_nOrientation = m_nOrientation;
            art->m_nSpacing = m_nSpacing;
            art->m_nReverse = m_nReverse;
            art->m_bSquare = m_bSquare;
            art->m_bFitFont = m_bFitFont;
            art->m_bGuideShown = m_bGuideShown;
            result = TRUE;
        }
    }
    return result;
}

void CArtObj::CopyArtAttrs(const CArtObj* source, BOOL withoutFont) {
    if (!source)
        return;
    if (!withoutFont)
        CopyFontAttrs(source, FALSE);
    m_nGuideStyle = source->m_nGuideStyle;
    m_nOrientation = source->m_nOrientation;
    m_bSquare = source->m_bSquare;
    m_bFitFont = source->m_bFitFont;
    m_nReverse = source->m_nReverse;
    m_bGuideShown = source->m_bGuideShown;
    m_nLayoutState = kAllStale;
}

void CArtObj::CopyFrom(const CArtObj* source) {
    CFontObj::CopyBase(source);
    m_strText = source->m_strText;
    m_nGuideStyle = source->m_nGuideStyle;
    m_nOrientation = source->m_nOrientation;
    m_bSquare = source->m_bSquare;
    m_bFitFont = source->m_bFitFont;
    m_nSpacing = source->m_nSpacing;
    m_nReverse = source->m_nReverse;
    m_bGuideShown = source->m_bGuideShown;
    m_guide = source->m_guide;
    m_nCount = 0;
    m_nLayoutState = kAllStale;
    m_bSizeToText = FALSE;
}

CZvObj* CArtObj::Clone() const {
    auto* copy = new CArtObj(m_position);
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------- changes

BOOL CArtObj::Offset(int dx, int dy) {
    m_nLayoutState |= kPositionsStale;
    return CFontObj::Offset(dx, dy);
}

BOOL CArtObj::MoveTo(const RECT& rect) {
    m_nLayoutState = kAllStale;
    return CFontObj::MoveTo(rect);
}

BOOL CArtObj::SetRotation(int angle) {
    m_nLayoutState = kAllStale;
    return CFontObj::SetRotation(angle);
}

BOOL CArtObj::Query(int code, LPARAM argument, void* out) {
    switch (code) {
    case kQueryEditable:
        return !HasMergeLink();
    case ZV_QUERY_FIELD_TYPES:
        return BOOL(kFieldTypes);
    default:
        return CFontObj::Query(code, argument, out);
    }
}

void CArtObj::SetText(const CString& text, int) {
    const CString old = m_strText;
    m_strText = text;
    // A new object takes its size from its first text, a linked one from the first
    // value merged after the link was made; later texts keep the rectangle.
    if ((old.IsEmpty() && !HasMergeLink()) || (m_bSizeToText && HasMergeLink())) {
        const CSize natural = MeasureText();
        SetSize(natural.cx, natural.cy);
        m_bSizeToText = FALSE;
    }
    m_nLayoutState = kAllStale;
}

BOOL CArtObj::SetMergeLink(CDBMergeField* field, LPARAM) {
    m_pMergeField = field;
    m_bSizeToText = TRUE;
    return TRUE;
}

BOOL CArtObj::OnEditProperties() {
    return RunOwnSheet();
}

// ---------------------------------------------------------------- pages

namespace {
// The values of the setup page, which the combined page holds too.
void TakeSetup(CArtObj& o, const CArngSetupModel& s) {
    // A new object, or a new guide style, starts from the style's default guide.
    if (!o.m_pDocument || s.m_nGuideStyle != o.m_nGuideStyle)
        o.SetDefaultGuide(s.m_nGuideStyle);
    o.m_nGuideStyle = s.m_nGuideStyle;
    o.m_nOrientation = s.m_nOrientation;
    o.m_bSquare = s.m_bSquare;
    o.m_bFitFont = s.m_bFitFont;
    o.m_nSpacing = s.m_nSpacing;
    o.m_nReverse = s.m_nReverse;
}

void GiveSetup(const CArtObj& o, CArngSetupModel& s) {
    s.m_nGuideStyle = o.m_nGuideStyle;
    s.m_nOrientation = o.m_nOrientation;
    s.m_bSquare = o.m_bSquare;
    s.m_bFitFont = o.m_bFitFont;
    s.m_nSpacing = o.m_nSpacing;
    s.m_nReverse = o.m_nReverse;
}
} // namespace

void CArtObj::ExchangeInputPage(CArngInputModel& page, BOOL toObject) {
    if (!toObject) {
        page.m_strText = m_strText;
        page.m_bGuideShown = m_bGuideShown;
        page.m_bLinked = HasMergeLink();
        return;
    }
    m_strText = page.m_strText;
    m_bGuideShown = page.m_bGuideShown;
    TookPageValues();
}

void CArtObj::ExchangeSetupPage(CArngSetupModel& page, BOOL toObject) {
    if (!toObject) {
        GiveSetup(*this, page);
        return;
    }
    TakeSetup(*this, page);
    TookPageValues();
}

void CArtObj::ExchangeArngPage(CArngModel& page, BOOL toObject) {
    if (!toObject) {
        ExchangeInputPage(page.input, FALSE);
        GiveSetup(*this, page.setup);
        return;
    }
    m_strText = page.input.m_strText;
    m_bGuideShown = page.input.m_bGuideShown;
    TakeSetup(*this, page.setup);
    TookPageValues();
}

void CArtObj::TookPageValues() {
    Sanitize();
    // A new object being inserted makes its values the defaults for the next one and
    // takes the natural size of its text.
    if (!m_pDocument) {
        SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
        const CSize natural = MeasureText();
        SetSize(natural.cx, natural.cy);
    }
    m_nLayoutState = kAllStale;
}
