// CArtPanel: the defaults of new arranged texts (CArtObj): the guide and character
// settings, kept in the profile section "Objects\Arrange", on top of the font
// defaults of CFontPanel and the pen, brush and colour defaults of CZvPanel. One per
// application run (GetArtPanel); the guide parameters are not kept here: a new object
// takes the default row of its guide style.
#pragma once

#include "text/fontpanel.h"

class CArtPanel : public CFontPanel {
    DECLARE_SERIAL(CArtPanel)
public:
    static constexpr const char* kSection = "Objects\\Arrange";
    static constexpr DWORD kRecordVersion = 0;

    CArtPanel();
    ~CArtPanel() override;

    // The CFontPanel record, then version 0, the guide style byte and six 32-bit
    // values (orientation, guide shown, square, fit, spacing, reverse order).
    void Serialize(CArchive& ar) override;
    // The seven keys of "Objects\Arrange", nothing of the font or base part.
    void SaveSettings() override;
    // The seven keys (values out of range read as the defaults), the fonts of the
    // font panel, then the base part as every plain holder loads it.
    void LoadSettings() override;

    // Each value within its range, else its default.
    void Sanitize();

    int m_nGuideStyle = 0; // a byte in the profile and the record
    int m_nOrientation = 0;
    int m_nSpacing = 1;
    int m_nReverse = 0;
    int m_bSquare = 1;
    int m_bFitFont = 1;
    int m_bGuideShown = 1;
};

// The process-wide arranged-text panel, made after the font panel, loaded and
// registered on first use.
CArtPanel* GetArtPanel();
