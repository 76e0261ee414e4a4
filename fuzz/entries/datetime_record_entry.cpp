#include "fuzz/entries/fixed_fonts.h"
#include "fuzz/entries/fuzz_entries.h"

#include "text/datetimeobj.h"

#include "document/objects/obj_seams.h"
#include "platform/core/archive.h"
#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A few formats of every kind, so that the texts of what was read are made and drawn.
bool Strings(UINT id, CString& out) {
    switch (id) {
    case IDS_DATE_JAPANESE:
        out = "a\n%EC%#Ey/%Y/%#m/%#d %a %B %j %U";
        return true;
    case IDS_DATE_JAPANESE_ERA:
    case IDS_DATE_KANJI:
        out = "b\n%Y/%#m/%#d";
        return true;
    case IDS_TIME_JAPANESE_12:
        out = "c\n%p%#K:%M";
        return true;
    case IDS_TIME_JAPANESE_24:
        out = "d\n%#I %p %H";
        return true;
    case IDS_CALENDAR_STRIP_KANJI:
    case IDS_CALENDAR_BLOCK_KANJI:
    case IDS_CALENDAR_STRIP:
        out = "e\n";
        return true;
    case IDS_WEEKDAY_SUNDAY:
        out = "x \x93\xfa y";
        return true;
    default:
        return false;
    }
}

void Exercise(CDateTimeObj& o) {
    if (o.m_draw.m_nOrient != 0 && o.m_draw.m_nOrient != 1)
        std::abort();
    const CDateTimeDraw& d = o.m_draw;
    (void)d.FormatText(d.ShownTime());
    // Calendars of whatever month, week start and marks the record holds.
    const auto lay = d.LayoutCalendar(CRect(0, 0, 1000, 500), 0, 0);
    if (lay.month < 1 || lay.month > 12 || lay.rows < 4 || lay.rows > 6)
        std::abort();
    // Drawn small, on a one-bit band, whatever the rectangle claims.
    o.m_position = CRect(0, 0, 360, 120);
    if (o.m_nRotation % 90 != 0)
        o.m_nRotation = 0;
    QImage img(40, 20, QImage::Format_Mono);
    img.fill(1);
    DeviceInfo info;
    info.width = img.width();
    info.height = img.height();
    info.dpiX = info.dpiY = 72;
    info.bitsPixel = 1;
    CDC dc;
    if (!dc.CreateImageDC(&img, &info))
        return;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(72, 72);
    o.Draw(&dc, ZV_DRAW_MONO | ZV_DRAW_ONEBIT);
}

} // namespace

int ZvFuzzDateTimeRecord(const std::uint8_t* data, std::size_t size) {
    static zv::FixedClock clock(2024, 2, 29, 12, 0);
    static bool ready = [] {
        UseFixedTextFonts();
        CString::SetStringLoader(&Strings);
        zv::SetClock(&clock);
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    // The first byte chooses the reader: 0 the label file's record, any other value the
    // older flat format's record of that file version.
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CDateTimeObj o;
    if (data[0] == 0) {
        try {
            CArchive ar(&file, CArchive::load);
            o.Serialize(ar);
        } catch (CException&) {
            return 0;
        }
    } else {
        LegacyLayoutRecord layout;
        layout.resolution = 180;
        const UINT read = o.ImportOld(&file, data[0], &layout);
        if (read > bytes.size())
            std::abort();
        if (!read)
            return 0;
    }
    Exercise(o);
    return 0;
}
