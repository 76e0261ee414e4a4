/*
 * Keeps the default settings for new date/time objects and moves them between memory, the user's
 * profile and an archive. The profile holds mode, format, option, orientation, week start, colours
 * and weekly holidays, but no date, time or monthly marks. The fonts are copied from the font
 * panel at each load, so that panel must exist first, and GetDateTimePanel sees to it.
 */
#include "text/datetimepanel.h"

#include "document/objects/obj_profile.h"
#include "platform/core/archive.h"
#include "platform/core/editor_services.h"

IMPLEMENT_SERIAL(CDateTimePanel, CFontPanel, 0)

namespace {
// "HoliFlag": bit 6 - i holds weekday i, so Sunday is bit 6 and Saturday bit 0.
constexpr int kSundayAndSaturday = 0x41;
} // namespace

CDateTimePanel::CDateTimePanel() = default;
CDateTimePanel::~CDateTimePanel() = default;

void CDateTimePanel::LoadSettings() {
    CEditorServices& p = EditorServices();
    m_draw.m_nMode = p.GetInt(kSection, "Mode", 0);
    m_draw.m_nFormat = UINT(p.GetInt(kSection, "Format", 0));
    m_draw.m_nOption = p.GetInt(kSection, "Option", 0);
    m_draw.m_nOrient = p.GetInt(kSection, "Orient", 0);
    m_draw.m_nTopWeek = p.GetInt(kSection, "TopWeek", 0);
    m_draw.m_crFestColor = ReadObjProfileColor(&p, kSection, "FestColor", RGB(0, 255, 0));
    m_draw.m_crHoliColor = ReadObjProfileColor(&p, kSection, "HoliColor", RGB(255, 0, 0));
    // The circle flag is read with the colour helper because SaveSettings writes it with the
    // matching one; the two have to change together.
    m_draw.m_nHoliCircle = int(ReadObjProfileColor(&p, kSection, "HoliCircle", 0));
    const int flags = p.GetInt(kSection, "HoliFlag", kSundayAndSaturday);
    // Weekday 0 is taken from the highest of the seven bits. With 0x41, i = 0 shifts by 6 and
    // gives 1, i = 1 shifts by 5 and gives 0, and i = 6 gives 1 again.
    for (int i = 0; i < 7; ++i)
        m_draw.m_holiFlags[size_t(i)] = (flags >> (6 - i)) & 1;
    // The fonts always start from the font panel's.
    CFontPanel::operator=(*GetFontPanel());
    // Calls the CZvPanel version directly, past CFontPanel, whose fonts have just been copied. It
    // comes after the assignment, so that the assignment cannot overwrite what is read here.
    CZvPanel::LoadSettings();
}

void CDateTimePanel::SaveSettings() {
    CEditorServices& p = EditorServices();
    p.WriteInt(kSection, "Mode", m_draw.m_nMode);
    p.WriteInt(kSection, "Format", int(m_draw.m_nFormat));
    p.WriteInt(kSection, "Option", m_draw.m_nOption);
    p.WriteInt(kSection, "Orient", m_draw.m_nOrient);
    p.WriteInt(kSection, "TopWeek", m_draw.m_nTopWeek);
    WriteObjProfileColor(&p, kSection, "FestColor", m_draw.m_crFestColor);
    WriteObjProfileColor(&p, kSection, "HoliColor", m_draw.m_crHoliColor);
    WriteObjProfileColor(&p, kSection, "HoliCircle", COLORREF(m_draw.m_nHoliCircle));
    // Builds the same reversed bit order that LoadSettings takes apart: Sunday adds 0x40 and
    // Saturday 0x01.
    int flags = 0;
    for (int i = 0; i < 7; ++i)
        if (m_draw.m_holiFlags[size_t(i)])
            flags |= 1 << (6 - i);
    p.WriteInt(kSection, "HoliFlag", flags);
}

// The order differs from a date/time object's record: the week start is part of the fixed values,
// and the marks come before the weekly holidays. Code for one record cannot read the other.
// Loading fills local variables first, so a read that throws leaves the settings block unchanged.
void CDateTimePanel::Serialize(CArchive& ar) {
    CFontPanel::Serialize(ar);
    CDateTimeDraw& d = m_draw;
    if (ar.IsStoring()) {
        ar << DWORD(0) << DWORD(d.m_nMode) << DWORD(d.m_nFormat) << DWORD(d.m_nOption)
           << DWORD(d.m_nOrient) << DWORD(d.m_nTopWeek) << DWORD(d.m_nHoliCircle)
           << DWORD(d.m_crFestColor) << DWORD(d.m_crHoliColor);
        SerializeElements(ar, d.m_marks.data(), d.m_marks.size());
        SerializeElements(ar, d.m_holiFlags.data(), d.m_holiFlags.size());
        return;
    }
    DWORD version, mode, format, option, orient, topWeek, circle, fest, holi;
    ar >> version >> mode >> format >> option >> orient >> topWeek >> circle >> fest >> holi;
    HolidayMarks marks;
    std::array<int, 7> weekly;
    SerializeElements(ar, marks.data(), marks.size());
    SerializeElements(ar, weekly.data(), weekly.size());
    d.m_nMode = int(mode);
    d.m_nFormat = UINT(format);
    d.m_nOption = int(option);
    d.m_nOrient = int(orient);
    d.m_nTopWeek = int(topWeek);
    d.m_nHoliCircle = int(circle);
    d.m_crFestColor = fest;
    d.m_crHoliColor = holi;
    d.m_marks = marks;
    d.m_holiFlags = weekly;
}

CDateTimePanel* GetDateTimePanel() {
    // The font panel comes first, so that a look-up by the font panel's class finds it.
    GetFontPanel();
    static CZvPanelSlot slot;
    return slot.Get<CDateTimePanel>();
}
