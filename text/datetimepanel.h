// CDateTimePanel: the defaults of new date/time objects: the fonts (taken from the
// font panel whenever the defaults load) and a whole CDateTimeDraw block, kept in the
// profile section "Objects\DateTime".
#pragma once

#include "text/datetime_draw.h"
#include "text/fontpanel.h"

class CDateTimePanel : public CFontPanel {
    DECLARE_SERIAL(CDateTimePanel)
public:
    static constexpr const char* kSection = "Objects\\DateTime";

    CDateTimePanel();
    ~CDateTimePanel() override;

    // After the CFontPanel record: a version, the mode, format, option, orientation,
    // week start, circle flag, both colours, the 31 marks and the 7 weekly holidays.
    void Serialize(CArchive& ar) override;
    // The keys of the section; then the font panel's fonts and the base section.
    void LoadSettings() override;
    // The keys of the section only (the fonts belong to the font panel).
    void SaveSettings() override;

    CDateTimeDraw m_draw;
};

// The process-wide date/time defaults, made after the font panel, loaded and
// registered on first use.
CDateTimePanel* GetDateTimePanel();
