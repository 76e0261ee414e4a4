/*
 * Puts a date, a time or a month calendar on a label, with one settings block deciding both what
 * is drawn and how large the rectangle is. A new object fills that block and its fonts from the
 * defaults panel; the property page, an archive or an older label file can then replace them.
 * BuildText fits the rectangle after a panel load or a change of content on the page, while
 * Serialize, ImportOld and CopyDateTimeAttrs leave the fitting out. Draw passes a copy of the
 * block and a chosen font to the drawing routine of the current mode.
 */
#include "text/datetimeobj.h"

#include "text/datetimepanel.h"
#include "text/old_record_reader.h"
#include "text/zvstring.h"

#include "document/objects/obj_drawcontext.h"
#include "document/objects/obj_seams.h"
#include "platform/core/archive.h"
#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"
#include "platform/core/timeval.h"
#include "platform/gdi/dc.h"

#include <QImage>

#include <algorithm>
#include <utility>

IMPLEMENT_SERIAL(CDateTimeObj, CFontObj, VERSIONABLE_SCHEMA | CDateTimeObj::kSchema)

namespace {

constexpr DWORD kOldVersionReserved = 110; // records from this version on carry a tail
constexpr DWORD kTagEnd = 0x80000002;
// The trailing block as written: day, hour, minute and week start.
constexpr DWORD kTailSize = 16;
// Limits for an imported point size after it has been multiplied by 10.
constexpr LONG kMinPoint = 10, kMaxPoint = 32767;

// Reads a signed 16-bit value stored low byte first, whatever the machine's own byte order: FF FF
// gives -1, D0 07 gives 2000.
int S16(const BYTE* p) {
    return SHORT(WORD(p[0] | p[1] << 8));
}

// Skips n bytes of an archive in small steps, so that a forged length costs nothing
// beyond the bytes that are really there.
void SkipArchiveBytes(CArchive& ar, DWORD n) {
    BYTE chunk[256];
    while (n > 0) {
        const UINT step = UINT(std::min<DWORD>(n, sizeof chunk));
        ar.EnsureRead(chunk, step);
        n -= step;
    }
}

} // namespace

CDateTimeObj::CDateTimeObj() {
    Init();
}

CDateTimeObj::CDateTimeObj(const CRect& position) : CFontObj(position) {
    Init();
}

// Runs in the constructor body, so the virtual calls below already reach this class and its
// date/time panel; the CFontObj constructor could only load from the font panel. The two -1 values
// are set after the load and mark the fields as unused, so later font copies through TakeUsed
// leave them alone.
void CDateTimeObj::Init() {
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
    // This kind draws no lines under or through its text.
    m_fontMain.Underline = m_fontMain.Strikeout = -1;
}

// The resource string has two parts split by a line break and the second is wanted: "Insert a
// date\nDate" gives "Date". A string without a break is used whole, and an empty result falls back
// to a fixed name.
void CDateTimeObj::GetTypeName(CString& out) const {
    CString s;
    if (s.LoadString(kTypeNameString)) {
        const int nl = s.Find('\n');
        out = nl >= 0 ? s.Mid(nl + 1) : s;
    }
    if (out.IsEmpty())
        out = "Date and Time";
}

CZvPanel* CDateTimeObj::GetPanel() const {
    return GetDateTimePanel();
}

DWORD CDateTimeObj::GetAttrMask(DWORD mask) const {
    return mask & kAttrMask;
}

// The base class takes the fonts, which works because the date/time panel is itself a font panel.
// The settings block follows only for the full mask, so a change of font alone keeps mode and
// format. Whatever was taken can alter the measured text, hence the refit.
BOOL CDateTimeObj::LoadAttrsFromPanel(DWORD mask, int which, CObject* panel) {
    BOOL taken = CFontObj::LoadAttrsFromPanel(mask, which, panel);
    if (mask == ZV_ATTR_ALL) {
        CObject* source = panel ? panel : GetPanel();
        if (auto* defaults = DYNAMIC_DOWNCAST(CDateTimePanel, source)) {
            m_draw.CopySettings(defaults->m_draw);
            taken = TRUE;
        }
    }
    if (taken)
        BuildText();
    return taken;
}

// The counterpart of LoadAttrsFromPanel: the base class stores the fonts, and the settings block
// goes along only with the full mask and only into a date/time panel.
BOOL CDateTimeObj::SaveAttrsToPanel(DWORD mask, int which, CObject* panel) {
    BOOL result = CFontObj::SaveAttrsToPanel(mask, which, panel);
    if (mask == ZV_ATTR_ALL) {
        CObject* target = panel ? panel : GetPanel();
        if (auto* defaults = DYNAMIC_DOWNCAST(CDateTimePanel, target)) {
            defaults->m_draw.CopySettings(m_draw);
            result = TRUE;
        }
    }
    return result;
}

CZvObj* CDateTimeObj::Clone() const {
    auto* copy = new CDateTimeObj(m_position);
    copy->CFontObj::CopyBase(this);
    copy->CopyDateTimeAttrs(this, FALSE);
    return copy;
}

// With fontsDone set, the caller must already have copied the general object attributes as well as
// the fonts, since CopyFontAttrs(source, FALSE) covers both. A null source changes nothing and
// gives FALSE.
BOOL CDateTimeObj::CopyDateTimeAttrs(const CDateTimeObj* source, BOOL fontsDone) {
    if (!source)
        return FALSE;
    if (!fontsDone)
        CopyFontAttrs(source, FALSE);
    m_draw.CopySettings(source->m_draw);
    return TRUE;
}

// ---------------------------------------------------------------- record

void CDateTimeObj::Serialize(CArchive& ar) {
    CFontObj::Serialize(ar);
    CDateTimeDraw& d = m_draw;
    if (ar.IsStoring()) {
        // The order and width of these values are the file format, and the loading branch reads
        // them in the same sequence. The version written is 0x110, which is 272, so it passes the
        // check against 110 and the trailing block is read back.
        ar << kRecordVersion << DWORD(d.m_nMode) << DWORD(d.m_nFormat) << DWORD(d.m_nOption)
           << DWORD(d.m_nOrient) << DWORD(d.m_nMonth) << DWORD(d.m_nYear) << DWORD(d.m_nHoliCircle)
           << DWORD(d.m_crFestColor) << DWORD(d.m_crHoliColor);
        SerializeElements(ar, d.m_holiFlags.data(), d.m_holiFlags.size());
        SerializeElements(ar, d.m_marks.data(), d.m_marks.size());
        // The trailing block carries what the fixed part has no room for: the day,
        // hour and minute of a fixed date or time and the calendar's week start.
        ar << DWORD(1) << DWORD(1) << DWORD(0) << kTailSize;
        ar << DWORD(d.m_nDay) << DWORD(d.m_nHour) << DWORD(d.m_nMinute) << DWORD(d.m_nTopWeek);
        return;
    }
    const UINT schema = ar.GetObjectSchema();
    // UINT(-1) means that the archive knows no schema for the object; it is let through, and only
    // a known schema newer than kSchema is refused.
    if (schema != UINT(-1) && schema > kSchema)
        AfxThrowArchiveException(CArchiveException::badSchema);
    // Everything is read before anything is taken, so a short record changes nothing.
    DWORD version, mode, format, option, orient, month, year, circle, fest, holi;
    ar >> version >> mode >> format >> option >> orient >> month >> year >> circle >> fest >> holi;
    std::array<int, 7> weekly;
    HolidayMarks marks;
    SerializeElements(ar, weekly.data(), weekly.size());
    SerializeElements(ar, marks.data(), marks.size());
    bool tail = false;
    DWORD day = 0, hour = 0, minute = 0, topWeek = 0;
    if (version >= kOldVersionReserved) {
        DWORD reserved, length;
        ar >> reserved >> reserved >> reserved >> length;
        // A length of 20 reads the four known values and skips 4 bytes; a length of 8 is too short
        // for them, so all 8 are skipped and tail stays false. Either way the archive ends up
        // exactly behind the block, where the next object starts.
        if (length >= kTailSize) {
            ar >> day >> hour >> minute >> topWeek;
            length -= kTailSize;
            tail = true;
        }
        SkipArchiveBytes(ar, length);
    }
    d.m_nMode = int(mode);
    d.m_nFormat = UINT(format);
    d.m_nOption = int(option);
    // Anything but horizontal is vertical.
    d.m_nOrient = orient >= 2 ? 1 : int(orient);
    d.m_nMonth = int(month);
    d.m_nYear = int(year);
    d.m_nHoliCircle = int(circle);
    d.m_crFestColor = fest;
    d.m_crHoliColor = holi;
    d.m_holiFlags = weekly;
    d.m_marks = marks;
    // Records without the trailing block keep the defaults' day, time and week start.
    if (tail) {
        d.m_nDay = int(day);
        d.m_nHour = int(hour);
        d.m_nMinute = int(minute);
        d.m_nTopWeek = int(topWeek);
    }
    // An object that follows the current day shows the current month's holidays.
    if (d.m_nOption) {
        const struct tm now = zv::ClockLocalNow();
        d.LoadHolidays(now.tm_year + 1900, now.tm_mon + 1);
    }
}

// ---------------------------------------------------------------- content

FONTREC CDateTimeObj::DrawingFont() const {
    FONTREC font = m_fontMain;
    if (CDateTimeDraw::NeedsMultiByteFont(m_draw.m_nFormat) && !IsMultiByteCharSet(font.lf)) {
        font = m_fontMultiByte;
        font.Point = m_fontMain.Point;
        font.Effect = m_fontMain.Effect;
        font.Underline = font.Strikeout = -1;
    }
    return font;
}

// Changes the size only and leaves the top-left corner in place. An unknown mode, an empty text or
// a measurement without width or height returns early and keeps the old rectangle.
void CDateTimeObj::BuildText() {
    CRect r = m_position;
    r.NormalizeRect();
    const bool quarter = m_nRotation == 90 || m_nRotation == 270;
    if (m_draw.m_nMode == CDateTimeDraw::kCalendar) {
        const bool strip =
            m_draw.m_nFormat == IDS_CALENDAR_STRIP_KANJI || m_draw.m_nFormat == IDS_CALENDAR_STRIP;
        const int factor = strip ? 10 : 2;
        // The side across the calendar is kept and the long side is derived from it. A height of
        // 100 gives a width of 200, or 1000 for a strip; after a quarter turn the width is the
        // kept side and the height is derived.
        if (quarter)
            r.bottom = r.top + factor * r.Width();
        else
            r.right = r.left + factor * r.Height();
        m_position = r;
        return;
    }
    if (m_draw.m_nMode != CDateTimeDraw::kDate && m_draw.m_nMode != CDateTimeDraw::kTime)
        return;
    FONTREC font = m_fontMain;
    if (CDateTimeDraw::NeedsMultiByteFont(m_draw.m_nFormat) && !IsMultiByteCharSet(font.lf))
        CopyFontFace(font, m_fontMultiByte);
    // The text is measured as it will be shown, so the digits are widened before the measurement;
    // narrow digits would give too small a rectangle.
    CString text = m_draw.FormatText(m_draw.ShownTime(), FALSE);
    if (IsMultiByteCharSet(font.lf) == 2)
        CDateTimeDraw::ToFullWidthDigits(text);
    if (text.IsEmpty())
        return;
    CZvString run(font);
    run.m_nTextAlign = ZV_ALIGN_TOP_CENTRE;
    run.m_bVertical = m_draw.m_nOrient ? 1 : 0;
    run.InsertString(0, text, text.GetLength());
    CDC dc;
    // An information context is enough here, because the text is only measured and nothing is
    // drawn.
    dc.CreateIC(ScreenDeviceInfo());
    const CRect measured = run.GetBoundRect(&dc);
    int w = measured.Width(), h = measured.Height();
    // Vertical text and a quarter turn each exchange the sides, and both together cancel out. A
    // measured 300 by 40 becomes 40 by 300 for vertical text without rotation, but stays 300 by 40
    // for vertical text turned by 270.
    if ((m_draw.m_nOrient != 0) != quarter)
        std::swap(w, h);
    if (w <= 0 || h <= 0)
        return;
    r.right = r.left + w;
    r.bottom = r.top + h;
    m_position = r;
}

// ---------------------------------------------------------------- drawing

void CDateTimeObj::Draw(CDC* dc, UINT flags) {
    CObjDrawContext context;
    context.Select(dc, this, flags);
    CDateTimeDraw draw = m_draw;
    // The rotation belongs to the object, not to its settings, so it is put into the local copy
    // just before drawing.
    draw.m_nRotation = m_nRotation;
    FONTREC font = DrawingFont();
    CRect r = m_position;
    r.NormalizeRect();
    switch (draw.m_nMode) {
    case CDateTimeDraw::kDate:
        draw.DrawDate(dc, font, r, flags);
        break;
    case CDateTimeDraw::kTime:
        draw.DrawTime(dc, font, r, flags);
        break;
    case CDateTimeDraw::kCalendar:
        draw.DrawCalendar(dc, font, r, flags);
        break;
    default:
        break;
    }
    // The device context is restored before the marker and the base class draw, so neither works
    // with what was selected for the content.
    context.Restore(dc);
    if (flags & ZV_DRAW_MARKS) {
        QImage marker;
        if (LoadObjBitmap(kMarkerBitmap, marker))
            DrawViaBitmap(dc, r, marker);
    }
    CZvObj::Draw(dc, flags);
}

// ---------------------------------------------------------------- page and sheet

void CDateTimeObj::ExchangeDateTimePage(CDateTimeDraw& page, BOOL save) {
    if (!save) {
        page.CopySettings(m_draw);
        return;
    }
    if (page.m_nMode != CDateTimeDraw::kCalendar &&
        (page.m_nOrient != 0) != (m_draw.m_nOrient != 0)) {
        CRect r = m_position;
        r.NormalizeRect();
        // Turns the rectangle around its top-left corner, 300 by 40 becoming 40 by 300. This shape
        // remains if BuildText finds nothing to measure.
        m_position = CRect(r.left, r.top, r.left + r.Height(), r.top + r.Width());
    }
    const bool sameCalendar = m_draw.m_nMode == CDateTimeDraw::kCalendar &&
                              page.m_nMode == CDateTimeDraw::kCalendar &&
                              m_draw.m_nFormat == page.m_nFormat;
    // A calendar that keeps its format keeps its rectangle too, so a change of colours or month
    // does not undo a size the object was given.
    m_draw.CopySettings(page);
    if (sameCalendar)
        return;
    BuildText();
    // An object outside any label stands for the defaults being edited.
    if (!m_pDocument)
        SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
}

BOOL CDateTimeObj::OnEditProperties() {
    IObjShellHost* host = GetObjShellHost();
    if (!host)
        return FALSE;
    CString caption;
    GetTypeName(caption);
    return host->RunObjectProperties(this, caption, (m_pDocument ? 6 : 0) | kOwnSheet);
}

// ---------------------------------------------------------------- older format

UINT CDateTimeObj::ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) {
    if (!file)
        return 0;
    OldRecordReader in(file);
    BYTE lead[8], header[kOldHeaderSize];
    if (!in.Read(lead, sizeof lead) || !in.Read(header, sizeof header) ||
        !ParseOldHeader(header, layout))
        return 0;
    // Up to file version 1 the block is 6 bytes shorter and has no orientation.
    const bool modern = version >= 2;
    BYTE body[210];
    if (!in.Read(body, modern ? 210 : 204))
        return 0;
    // Both layouts share the fields from here on, only shifted by 6 bytes. The font part starts at
    // at + 6, which is 24 of 210 or 18 of 204, leaving 186 bytes in either case.
    const int at = modern ? 18 : 12;
    const int mode = S16(body + at), index = S16(body + at + 2), fixed = S16(body + at + 4);
    if (mode < CDateTimeDraw::kDate || mode > CDateTimeDraw::kCalendar)
        return 0;
    const bool vertical = modern && S16(body + 12) != 0;

    DWORD unused, n;
    // The stated length is checked against what is left in the file. Only the first 4 bytes are
    // kept, and the rest is skipped to reach the extension blocks.
    if (!in.ReadDword(unused) || !in.ReadDword(n) || n > in.Remaining())
        return 0;
    BYTE data[4] = {0, 0, 0, 0};
    const DWORD head = std::min<DWORD>(n, sizeof data);
    if (!in.Read(data, UINT(head)) || !in.Skip(n - head))
        return 0;
    // Each extension block is a tag, a length and that many bytes; the end tag has no length.
    // Every turn consumes at least 8 bytes, so the loop ends at the end tag or with a failed read.
    for (;;) {
        DWORD tag, length;
        if (!in.ReadDword(tag))
            return 0;
        if (tag == kTagEnd)
            break;
        if (!in.ReadDword(length) || !in.Skip(length))
            return 0;
    }

    // The record is whole: take it.
    CDateTimeDraw& d = m_draw;
    // The constructor filled these from the defaults; they are cleared so that the user's present
    // holidays do not appear in an imported object.
    d.m_holiFlags.fill(0);
    d.m_marks.fill(0);
    d.m_nOption = fixed == 0 ? 1 : 0;
    d.m_nMode = mode;
    d.m_nOrient = vertical ? 1 : 0;
    if (vertical)
        m_nRotation = 270;
    static const int kDateIndexes[13] = {0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 2, 3, 4};
    std::vector<UINT> formats;
    CDateTimeDraw::GetFormats(mode, formats);
    const UINT first = CDateTimeDraw::GetFirstFormatId(mode);
    UINT format = first;
    // Date formats are numbered differently in old files: index 2 maps to 5 and so becomes first +
    // 5. The bound of 13 protects the table, and a negative index keeps the first format.
    if (index >= 0 && (mode != CDateTimeDraw::kDate || index < 13))
        format = first + UINT(mode == CDateTimeDraw::kDate ? kDateIndexes[index] : index);
    // An index past the formats this library has shows the mode's first one.
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        format = first;
    d.m_nFormat = format;
    ImportOldFont(body + at + 6);
    // Old sizes are multiplied by 10: 12 becomes 120, 0 is raised to 10, and 4000 is cut from
    // 40000 to 32767.
    m_fontMain.Point = std::clamp<LONG>(m_fontMain.Point * 10, kMinPoint, kMaxPoint);
    m_fontMain.Underline = m_fontMain.Strikeout = -1;
    GetDateTimePanel()->SetFont(m_fontMain);
    if (mode == CDateTimeDraw::kCalendar) {
        // The data block holds year and month as two 16-bit values: D0 07 05 00 is May 2000. With
        // fewer than 4 bytes the object keeps the year and month it had.
        if (head >= 4) {
            d.m_nYear = S16(data);
            d.m_nMonth = std::clamp(S16(data + 2), 1, 12);
        }
    } else if (d.m_nOption == 0) {
        // A fixed date is the day the label file was made.
        CFileStatus status;
        if (file->GetStatus(status) && status.m_mtime.GetTime() > 0) {
            const CTime& t = status.m_mtime;
            d.m_nYear = t.GetYear();
            d.m_nMonth = t.GetMonth();
            d.m_nDay = t.GetDay();
            d.m_nHour = t.GetHour();
            d.m_nMinute = t.GetMinute();
        }
    }
    return in.Total();
}
