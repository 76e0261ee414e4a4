/*
 * Holds the state of the line and fill, colour and position pages while a property sheet is open.
 * Load copies the exchange record of an object into a model, the user's actions change the model,
 * and Save writes the result back with marks of what changed. The line and fill model keeps list
 * indexes, not style values, so its three lists are built in Load and must stay as they are until
 * Save turns the indexes back into styles. Load has to come first, since Save and the change tests
 * rely on what it stored.
 */
#include "shell/propsheet/page_models.h"

#include "document/objects/obj_attrs.h"
#include "document/objects/rect_fit.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Gives -1 for a value that is not in the list. Load raises that to 0, so a style the list cannot
// show selects the first entry.
int IndexOf(const std::vector<int>& items, int value) {
    auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? -1 : int(it - items.begin());
}
// Ascending order with 0 in front matters: entry 0 of the fill list stands for no tiled fill,
// because Save writes a tile just for an index above 0.
constexpr int kTilesKept[] = {0, 1, 3, 5, 6, 7, 9, 10, 12, 15, 17};
} // namespace

std::vector<int> PatternCellItems(WORD options, const CDrawDlgData& data) {
    std::vector<int> items;
    if (!(options & kDrawOptRestricted)) {
        for (int i = 0; i < 60; ++i)
            items.push_back(i);
        return items;
    }
    // The object's own pattern joins the two plain ones so that it can be shown and kept. Hatch 37
    // gives {0, 1, 37} and is selected as index 2.
    items = {0, 1};
    if (data.m_brushStyle == ZV_BS_PATTERN && IndexOf(items, int(data.m_brushHatch)) < 0 &&
        data.m_brushHatch < 60)
        items.push_back(int(data.m_brushHatch));
    return items;
}

std::vector<int> FillPatternItems(WORD options, const CDrawDlgData& data) {
    std::vector<int> items;
    // Both bits are needed to shorten the list; either one alone leaves the full range 0 to 20.
    const bool restricted = (options & (kDrawOptRestricted | kDrawOptRestrictedTiles)) ==
                            (kDrawOptRestricted | kDrawOptRestrictedTiles);
    if (!restricted) {
        for (int i = 0; i <= 20; ++i)
            items.push_back(i);
        return items;
    }
    items.assign(std::begin(kTilesKept), std::end(kTilesKept));
    if (data.m_brushStyle == ZV_BS_TILED && data.m_brushHatch <= 20 &&
        IndexOf(items, int(data.m_brushHatch)) < 0) {
        items.push_back(int(data.m_brushHatch));
        // Sorting puts the object's own tile in its numeric place: 8 lands between 7 and 9, at
        // index 6. Load looks for the index after this, so the shift does no harm.
        std::sort(items.begin(), items.end());
    }
    return items;
}

std::vector<int> LineStyleItems(WORD options, const CDrawDlgData& data) {
    // ZV_PS_INSIDEFRAME has to stay at index 1 in both versions of the list, because
    // ChooseLineStyle and WidthAbove1 recognise the solid line by that index.
    if (!(options & kDrawOptRestricted))
        return {ZV_PS_NULL, ZV_PS_INSIDEFRAME, ZV_PS_DASH,
                ZV_PS_DOT,  ZV_PS_DASHDOT,     ZV_PS_DASHDOTDOT};
    std::vector<int> items = {ZV_PS_NULL, ZV_PS_INSIDEFRAME};
    int own = int(data.m_penStyle);
    if (own >= ZV_PS_DASH && own <= ZV_PS_DASHDOTDOT)
        items.push_back(own);
    return items;
}

// --- DrawPageModel

void DrawPageModel::Load(const CDrawDlgData& data, WORD options) {
    // The whole record is kept so that Save can start from it and hand back a brush or pen the
    // user left alone.
    m_data = data;
    m_patterns = PatternCellItems(options, data);
    m_fills = FillPatternItems(options, data);
    m_lineStyles = LineStyleItems(options, data);
    m_patternSel = 0;
    if (data.m_brushStyle == ZV_BS_PATTERN)
        m_patternSel = std::max(0, IndexOf(m_patterns, int(data.m_brushHatch)));
    m_fillSel = 0;
    if (data.m_brushStyle == ZV_BS_TILED)
        m_fillSel = std::max(0, IndexOf(m_fills, int(data.m_brushHatch)));
    m_lineSel = std::max(0, IndexOf(m_lineStyles, int(data.m_penStyle)));
    m_width = Clamp(data.m_nWidth);
    m_bTransparent = data.m_bTransparent;
    m_bInverted = data.m_bInverted;
    m_bChanged = FALSE;
    m_brushTouched = m_penTouched = false;
}

void DrawPageModel::Save(CDrawDlgData& out) const {
    out = m_data;
    // A fill index above 0 wins over the pattern. In the shortened tile list, fill index 3 is
    // written as ZV_BS_TILED with hatch 5; with fill index 0 the chosen pattern is written.
    if (m_brushTouched) {
        out.m_brushStyle = ZV_BS_PATTERN;
        out.m_brushHatch = DWORD(m_patterns[size_t(m_patternSel)]);
        if (m_fillSel > 0) {
            out.m_brushStyle = ZV_BS_TILED;
            out.m_brushHatch = DWORD(m_fills[size_t(m_fillSel)]);
        }
    }
    if (m_penTouched)
        out.m_penStyle = DWORD(m_lineStyles[size_t(m_lineSel)]);
    out.m_nWidth = Clamp(m_width);
    out.m_bTransparent = m_bTransparent;
    out.m_bInverted = m_bInverted;
    out.m_bChanged = m_bChanged;
}

void DrawPageModel::ChoosePattern(int index) {
    if (index < 0 || index >= int(m_patterns.size()))
        return;
    m_patternSel = index;
    // Pattern and tile exclude each other, but entry 0 does not clear the other list. Choosing
    // pattern 0 while fill 4 is selected leaves fill 4 in force.
    if (index > 0)
        m_fillSel = 0;
    m_brushTouched = true;
    m_bChanged = TRUE;
}

void DrawPageModel::ChooseFill(int index) {
    if (index < 0 || index >= int(m_fills.size()))
        return;
    m_fillSel = index;
    if (index > 0)
        m_patternSel = 0;
    m_brushTouched = true;
    m_bChanged = TRUE;
}

void DrawPageModel::ChooseLineStyle(int index) {
    if (index < 0 || index >= int(m_lineStyles.size()))
        return;
    m_lineSel = index;
    // Counterpart of WidthAbove1: leaving the solid line brings the width back to 1, as the other
    // styles have no wider form.
    if (index != 1)
        m_width = 1;
    m_penTouched = true;
    m_bChanged = TRUE;
}

void DrawPageModel::WidthAbove1() {
    // A wide line can only be drawn solid inside the frame.
    if (m_width > 1 && m_lineSel > 1) {
        m_lineSel = 1;
        m_penTouched = true;
    }
}

void DrawPageModel::SetWidthText(const char* text) {
    while (text && (*text == ' ' || *text == '\t'))
        ++text;
    // Text without a leading number counts as 0 and becomes 1, "12 x" gives 12, and "50" is cut to
    // 20.
    m_width = Clamp(text ? std::atoi(text) : 0);
    WidthAbove1();
    m_bChanged = TRUE;
}

void DrawPageModel::SetWidthPosition(int position) {
    m_width = Clamp(position);
    WidthAbove1();
    m_bChanged = TRUE;
}

void DrawPageModel::SetTransparent(BOOL on) {
    m_bTransparent = on;
    m_bChanged = TRUE;
}

void DrawPageModel::SetInverted(BOOL on) {
    m_bInverted = on;
    m_bChanged = TRUE;
}

// --- ColorPageModel

void ColorPageModel::Load(const CColorDlgData& data) {
    m_colors[kBrush] = data.m_brushColor;
    m_colors[kPen] = data.m_penColor;
    m_colors[kBack] = data.m_backColor;
    m_labels[kBrush] = data.m_brushLabel;
    m_labels[kPen] = data.m_penLabel;
    m_labels[kBack] = data.m_backLabel;
    m_last = kBrush;
    // The first enabled group takes the dialog's colour until the user works on another. If none
    // is enabled, m_last stays on the brush and SetColor ignores the colour.
    for (Which w : {kBrush, kPen, kBack})
        if (m_labels[w] != 0) {
            m_last = w;
            break;
        }
    m_bChanged = FALSE;
}

void ColorPageModel::Save(CColorDlgData& out) const {
    out.m_brushColor = m_colors[kBrush];
    out.m_penColor = m_colors[kPen];
    out.m_backColor = m_colors[kBack];
    out.m_brushLabel = m_labels[kBrush];
    out.m_penLabel = m_labels[kPen];
    out.m_backLabel = m_labels[kBack];
    out.m_bChanged = m_bChanged;
}

void ColorPageModel::SetColor(Which which, COLORREF color) {
    if (!Enabled(which))
        return;
    // The group counts as worked on even when the same colour is picked again; just a different
    // colour marks the page as changed.
    m_last = which;
    if (m_colors[which] != color) {
        m_colors[which] = color;
        m_bChanged = TRUE;
    }
}

void ColorPageModel::ApplyDialogColor(COLORREF color) {
    SetColor(m_last, color);
}

// --- PosPageModel

void PosPageModel::Load(const CPosDlgData& data) {
    m_rect = m_initialRect = data.m_rect;
    m_nRotation = m_initialRotation = data.m_nRotation;
    m_bRotationEnabled = data.m_bRotationEnabled;
    m_bPositionEnabled = data.m_bPositionEnabled;
}

void PosPageModel::Save(CPosDlgData& out) const {
    out.m_rect = m_rect;
    out.m_nRotation = m_nRotation;
    out.m_bRotationEnabled = m_bRotationEnabled;
    out.m_bPositionEnabled = m_bPositionEnabled;
    // Bit 1 reports the rectangle and bit 2 the rotation, both compared with the loaded values, so
    // a move that is undone by hand reports nothing.
    out.m_nChanges = 0;
    if (!(m_rect == m_initialRect))
        out.m_nChanges |= 1;
    if (m_nRotation != m_initialRotation)
        out.m_nChanges |= 2;
}

LONG PosPageModel::Value(Field field) const {
    switch (field) {
    case kLeft:
        return m_rect.left;
    case kTop:
        return m_rect.top;
    case kWidth:
        return m_rect.right - m_rect.left;
    case kHeight:
        return m_rect.bottom - m_rect.top;
    }
    return 0;
}

void PosPageModel::Apply(Field field, LONG value) {
    CRect old = m_rect;
    CRect r = m_rect;
    // Left and top move the whole rectangle, width and height move the right or bottom edge. From
    // 10..50, left 25 gives 25..65, and width 60 then gives 25..85.
    switch (field) {
    case kLeft:
        r.OffsetRect(value - r.left, 0);
        break;
    case kTop:
        r.OffsetRect(0, value - r.top);
        break;
    case kWidth:
        r.right = r.left + value;
        break;
    case kHeight:
        r.bottom = r.top + value;
        break;
    }
    if (m_bKeepAspect && (field == kWidth || field == kHeight)) {
        // Fitted to the old proportions from the top-left corner: growing when
        // the new value exceeds the old extent, shrinking otherwise.
        LONG oldExtent = field == kWidth ? std::labs(old.Width()) : std::labs(old.Height());
        RECT fitted;
        FitRectKeepAspect(r, old, fitted, std::labs(value) > oldExtent);
        r = fitted;
    }
    m_rect = r;
}
