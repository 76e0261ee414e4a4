/*
 * Turns font records into the texts, style lists and flags a font page shows, and turns the user's
 * choices back into records. The object stores its faces, style, size and lines first; Open comes
 * after that, because it matches those stored texts against the installed faces and styles. Later
 * choices change the list of the current face, which m_bSingleByteCurrent selects. The readers
 * work on a record the caller has already filled, since what it holds decides which lines are
 * replaced.
 */
#include "text/fontpage.h"

#include "text/fontobj.h"
#include "text/fontpanel.h"

#include "platform/core/cform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
CString FaceOf(const LOGFONT& lf) {
    // A name may fill the whole array without a terminator, so the length is bounded by
    // LF_FACESIZE.
    return CString(lf.lfFaceName, int(strnlen(lf.lfFaceName, LF_FACESIZE)));
}
CString StyleOf(const ENUMLOGFONT& e) {
    return CString(e.elfStyle, int(strnlen(e.elfStyle, LF_FACESIZE)));
}
std::vector<ENUMLOGFONT> StylesOf(const CString& face) {
    std::vector<ENUMLOGFONT> out;
    if (!face.IsEmpty())
        CFontPanel::BuildStyleList(face, out);
    return out;
}
} // namespace

CFontPageModel::CFontPageModel() = default;

// Point counts tenths: 320 gives "32" and 105 gives "10.5". The sign is written apart because -5 /
// 10 is 0 and would lose it; -5 gives "-0.5". The leading '-' is also what IsSizeEnabled takes as
// no usable size, so a Point of -1 disables the size.
CString CFontPageModel::FormatPoints(LONG point) {
    CString s;
    if (point % 10 == 0)
        s.Format("%ld", long(point / 10));
    else
        s.Format("%s%ld.%ld", point < 0 ? "-" : "", long(std::labs(point) / 10),
                 long(std::labs(point) % 10));
    return s;
}

// The character set decides which face box is filled and becomes current. The other box keeps its
// face, so that one has to be set through SetSingleByteFace or SetMultiByteFace.
void CFontPageModel::SetFontRecord(const FONTREC& rec) {
    m_strStyle = CString(rec.styleName, int(strnlen(rec.styleName, LF_FACESIZE)));
    m_strSize = FormatPoints(rec.Point);
    m_nEffect = rec.Effect;
    m_nUnderline = rec.Underline;
    m_nStrikeout = rec.Strikeout;
    if (IsMultiByteCharSet(rec.lf)) {
        m_strMultiByteFace = FaceOf(rec.lf);
        m_multiByteStyles = StylesOf(m_strMultiByteFace);
        m_bSingleByteCurrent = FALSE;
    } else {
        m_strSingleByteFace = FaceOf(rec.lf);
        m_singleByteStyles = StylesOf(m_strSingleByteFace);
        m_bSingleByteCurrent = TRUE;
    }
}

void CFontPageModel::SetSingleByteFace(const FONTREC& rec) {
    m_strSingleByteFace = FaceOf(rec.lf);
}
void CFontPageModel::SetMultiByteFace(const FONTREC& rec) {
    m_strMultiByteFace = FaceOf(rec.lf);
}

void CFontPageModel::Open() {
    m_singleByteFaces.clear();
    m_multiByteFaces.clear();
    // The font panel keeps the shared face list alive.
    GetFontPanel();
    CFontPanel::EnumDisplayFonts();
    // Read after EnumDisplayFonts, which sets the mode from the faces it finds.
    m_bMultiByteEnabled = CFontPanel::s_nMultiByteMode != 0;
    if (CFontPanel::s_pFontList)
        for (const ENUMLOGFONT& e : *CFontPanel::s_pFontList) {
            const bool multi = IsMultiByteCharSet(e.elfLogFont) != 0;
            (multi && m_bMultiByteEnabled ? m_multiByteFaces : m_singleByteFaces)
                .push_back(FaceOf(e.elfLogFont));
        }
    if (m_multiByteFaces.empty())
        m_bMultiByteEnabled = FALSE;
    // Each box shows the first face that begins with its text.
    auto pick = [](const std::vector<CString>& faces, CString& face) {
        // An empty text has length 0 and so matches the first face; a text that matches nothing is
        // kept.
        for (const CString& f : faces)
            if (std::strncmp(f, face, size_t(face.GetLength())) == 0) {
                face = f;
                return;
            }
    };
    pick(m_singleByteFaces, m_strSingleByteFace);
    pick(m_multiByteFaces, m_strMultiByteFace);
    // The faces may just have been replaced by full names, so both style lists are built again.
    m_singleByteStyles = StylesOf(m_strSingleByteFace);
    m_multiByteStyles = StylesOf(m_strMultiByteFace);
    // Must come before StyleIndex, which searches the list this flag selects.
    if (!m_bMultiByteEnabled)
        m_bSingleByteCurrent = TRUE;
    // The style box selects the first style that begins with the stored style.
    const int index = StyleIndex();
    if (index >= 0)
        m_strStyle = StyleOf(CurrentStyles()[size_t(index)]);
    m_bModified = FALSE;
}

std::vector<CString> CFontPageModel::StyleNames() const {
    std::vector<CString> names;
    for (const ENUMLOGFONT& e : CurrentStyles())
        names.push_back(StyleOf(e));
    return names;
}

// Compares only the length of the stored style, so "Bold" also matches "Bold Italic" if that comes
// first, and an empty style gives 0 for a list that has entries.
int CFontPageModel::StyleIndex() const {
    const auto& styles = CurrentStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        if (std::strncmp(StyleOf(styles[i]), m_strStyle, size_t(m_strStyle.GetLength())) == 0)
            return int(i);
    return -1;
}

void CFontPageModel::FocusFace(BOOL singleByte) {
    if (!singleByte && !m_bMultiByteEnabled)
        return;
    m_bSingleByteCurrent = singleByte;
    m_bModified = TRUE;
}

// The old index is taken before the lists change, since StyleIndex reads the current list. Index 3
// in a new list of two styles becomes 1, and -1 becomes 0. A face without styles leaves the style
// text alone.
void CFontPageModel::ChooseFace(const CString& face) {
    const int kept = StyleIndex();
    std::vector<ENUMLOGFONT> styles = StylesOf(face);
    (m_bSingleByteCurrent ? m_strSingleByteFace : m_strMultiByteFace) = face;
    (m_bSingleByteCurrent ? m_singleByteStyles : m_multiByteStyles) = styles;
    if (!styles.empty())
        m_strStyle = StyleOf(styles[size_t(std::clamp(kept, 0, int(styles.size()) - 1))]);
    m_bModified = TRUE;
}

void CFontPageModel::ChooseStyle(int index) {
    const auto& styles = CurrentStyles();
    if (index >= 0 && index < int(styles.size()))
        m_strStyle = StyleOf(styles[size_t(index)]);
    m_bModified = TRUE;
}

// The style must match in full here, unlike in StyleIndex; without a match the last style is used.
void CFontPageModel::FillStyleAndLines(FONTREC& rec, const std::vector<ENUMLOGFONT>& styles) const {
    // An empty list (a face without styles) leaves the record's face as it was.
    if (!styles.empty()) {
        const ENUMLOGFONT* chosen = &styles.back();
        for (const ENUMLOGFONT& e : styles)
            if (StyleOf(e) == m_strStyle) {
                chosen = &e;
                break;
            }
        CopyFontFace(rec, *chosen);
    }
    if (rec.Strikeout != -1)
        rec.Strikeout = m_nStrikeout;
    if (rec.Underline != -1)
        rec.Underline = m_nUnderline;
}

// Gives tenths of a point, cut to a whole number: "10.5" becomes 105. The floor of 0.1 turns "0"
// into 1, so an enabled size never yields 0 or the -1 that stands for no size.
LONG CFontPageModel::SizeAsUnits() const {
    if (!IsSizeEnabled())
        return -1;
    const double points = StrToDoubleC(m_strSize);
    return LONG(std::max(points, 0.1) * 10);
}

void CFontPageModel::GetFontRecord(FONTREC& rec) const {
    FillStyleAndLines(rec, CurrentStyles());
    rec.Effect = m_nEffect;
    rec.Point = IsSizeEnabled() ? std::max<LONG>(1, LONG(StrToDoubleC(m_strSize) * 10)) : -1;
    // A negative lfHeight asks for a character height rather than a cell height.
    rec.lf.lfHeight = -rec.Point;
    // Follows FillStyleAndLines, because the flags derive from the italic and weight of the style
    // just copied.
    rec.flags = FontStyleBits(rec.lf);
}

void CFontPageModel::GetSingleByteRecord(FONTREC& rec) const {
    FillStyleAndLines(rec, m_singleByteStyles);
    rec.Effect = m_nEffect;
    rec.Point = SizeAsUnits();
    rec.lf.lfHeight = -rec.Point;
}

void CFontPageModel::GetMultiByteRecord(FONTREC& rec) const {
    // With the double-byte choice disabled its face is not selectable, so the single-byte styles
    // supply the face.
    FillStyleAndLines(rec, m_bMultiByteEnabled ? m_multiByteStyles : m_singleByteStyles);
    rec.Effect = m_nEffect;
    rec.Point = SizeAsUnits();
    rec.lf.lfHeight = -rec.Point;
}

// An empty or negative size becomes one marker whose first byte is 0xFF, which IsSizeEnabled
// rejects, so later reads still give -1.
void CFontPageModel::OnOK() {
    if (!IsSizeEnabled())
        m_strSize = CString("\xFF");
}

// For top 100 and height 20, item 1 gives 110 and item 2 gives 108 and 112. Multiplying before
// dividing keeps the fifths exact until the last step.
std::vector<int> TextLinePositions(int item, int top, int height) {
    if (item == 1)
        return {top + height / 2};
    if (item == 2)
        return {top + 2 * height / 5, top + 3 * height / 5};
    return {};
}
