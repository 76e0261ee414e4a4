// The logic of the object property sheet's three common pages, kept apart
// from their widgets so that it can be driven without windows: what each list
// offers, what a choice does to the other controls, and what the page writes
// back into the object's exchange record.
#pragma once

#include "document/objects/obj_seams.h"

#include <vector>

// Options of the line and fill page.
enum : WORD {
    kDrawOptRestricted = 1,      // only the plain entries of each list
    kDrawOptRestrictedTiles = 2, // with kDrawOptRestricted: only the printable tiled fills
};

// The entries of the three sample lists for an object's values.
std::vector<int> PatternCellItems(WORD options, const CDrawDlgData& data);
std::vector<int> FillPatternItems(WORD options, const CDrawDlgData& data);
std::vector<int> LineStyleItems(WORD options, const CDrawDlgData& data);

// The line and fill page. Load takes the object's values; the Choose and Set
// operations are the user's actions; Save writes the page back. A brush or a
// pen that the user did not touch is written back as it was loaded, so a
// style the lists cannot show (no fill, a hatch, an old pattern) survives an
// OK without changes.
class DrawPageModel {
public:
    void Load(const CDrawDlgData& data, WORD options);
    void Save(CDrawDlgData& out) const;

    void ChoosePattern(int index);
    void ChooseFill(int index);
    void ChooseLineStyle(int index);
    // The width edit losing the focus with this text.
    void SetWidthText(const char* text);
    // A spin step to this position.
    void SetWidthPosition(int position);
    void SetTransparent(BOOL on);
    void SetInverted(BOOL on);

    const std::vector<int>& Patterns() const { return m_patterns; }
    const std::vector<int>& Fills() const { return m_fills; }
    const std::vector<int>& LineStyles() const { return m_lineStyles; }
    int PatternIndex() const { return m_patternSel; }
    int FillIndex() const { return m_fillSel; }
    int LineStyleIndex() const { return m_lineSel; }
    int Width() const { return m_width; }
    BOOL Transparent() const { return m_bTransparent; }
    BOOL Inverted() const { return m_bInverted; }
    BOOL Changed() const { return m_bChanged; }
    const CDrawDlgData& Data() const { return m_data; }

private:
    static int Clamp(int w) { return w < 1 ? 1 : (w > 20 ? 20 : w); }
    void WidthAbove1();

    CDrawDlgData m_data;
    std::vector<int> m_patterns, m_fills, m_lineStyles;
    int m_patternSel = 0, m_fillSel = 0, m_lineSel = 0;
    int m_width = 1;
    BOOL m_bTransparent = FALSE, m_bInverted = FALSE;
    BOOL m_bChanged = FALSE;
    bool m_brushTouched = false;
    bool m_penTouched = false;
};

// The colour page: three colours, each group enabled or relabelled.
class ColorPageModel {
public:
    enum Which { kBrush = 0, kPen = 1, kBack = 2 };
    void Load(const CColorDlgData& data);
    void Save(CColorDlgData& out) const;
    void SetColor(Which which, COLORREF color);
    // A colour chosen in the colour dialog goes to the group the user worked
    // on last (the fill at first), when that group is enabled.
    void ApplyDialogColor(COLORREF color);
    COLORREF Color(Which which) const { return m_colors[which]; }
    // -1 enabled with its label, 0 disabled, >0 relabelled with that string.
    int Label(Which which) const { return m_labels[which]; }
    BOOL Enabled(Which which) const { return m_labels[which] != 0; }
    Which LastGroup() const { return m_last; }
    BOOL Changed() const { return m_bChanged; }

private:
    COLORREF m_colors[3] = {0, 0, 0};
    int m_labels[3] = {-1, -1, -1};
    Which m_last = kBrush;
    BOOL m_bChanged = FALSE;
};

// The position page over a rectangle in label units.
class PosPageModel {
public:
    enum Field { kLeft, kTop, kWidth, kHeight };
    void Load(const CPosDlgData& data);
    void Save(CPosDlgData& out) const;
    // A value typed or stepped for a field, in label units.
    void Apply(Field field, LONG value);
    void SetKeepAspect(BOOL on) { m_bKeepAspect = on; }
    void SetRotation(int index) { m_nRotation = index; }
    LONG Value(Field field) const;
    const CRect& Rect() const { return m_rect; }
    int Rotation() const { return m_nRotation; }
    BOOL RotationEnabled() const { return m_bRotationEnabled; }
    BOOL PositionEnabled() const { return m_bPositionEnabled; }

private:
    CRect m_rect, m_initialRect;
    int m_nRotation = -1, m_initialRotation = -1;
    BOOL m_bKeepAspect = FALSE;
    BOOL m_bRotationEnabled = TRUE;
    BOOL m_bPositionEnabled = TRUE;
};
