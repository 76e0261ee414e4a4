/*
 * Keeps one label page in step with its printer, holding sizes in 1/720 inch while the printer's
 * settings count in dots. Recalc scales the sheet's values to dots and has the printer apply them;
 * TakeSettings scales the answer back and has ClampMargins fit the margins to the new size.
 * Reading a file record fills the fields and picks a printer without calling Recalc, while a size
 * from the profile does go through it. Width and length are stored regardless of orientation, and
 * the rectangle methods turn them into the page as it lies.
 */
#include "document/label/layout_sheet.h"
#include "document/label/print_monochrome.h"

#include "document/label/measure_unit.h"
#include "document/objects/rect_fit.h"
#include "document/printers/label_printer_info.h"
#include "document/printers/printer_list.h"
#include "platform/core/archive.h"
#include "platform/core/services.h"
#include "platform/registry/profile.h"

#include <algorithm>
#include <cstdio>

IMPLEMENT_SERIAL(CLayoutSheet, CObject, 0)

COLORREF CLayoutSheet::s_monoPaperDefault = RGB(255, 255, 255);
COLORREF CLayoutSheet::s_monoInkDefault = RGB(0, 0, 0);
BOOL CLayoutSheet::s_autoLengthDefault = TRUE;
BOOL CLayoutSheet::s_directPrint = FALSE;
BOOL CLayoutSheet::s_monoDraft = TRUE;
int CLayoutSheet::s_xBand = 1024;
int CLayoutSheet::s_yBand = 512;

namespace {

constexpr WORD kRecordVersion = 1;
constexpr DWORD kSpecialTapeModel = 0x10000;
const char kLayoutSection[] = "Layout Settings";
const char kPrintSection[] = "Settings\\Print";

// Serves as the key under which the current service set keeps the probe, so the probe belongs to
// that set and not to a static of this class.
struct DocumentTemplateProbeSlot {
    using Value = CLayoutSheet::DocumentProbe;
};

CString ColorText(COLORREF c) {
    CString s;
    s.Format("%d,%d,%d", int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
    return s;
}

// Falls back unless three numbers can be read, then forces each into a byte: "300,-5,12" gives
// 255, 0, 12.
COLORREF ColorFromText(const CString& text, COLORREF fallback) {
    int r, g, b;
    if (std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b) != 3)
        return fallback;
    auto clamp = [](int v) { return BYTE(std::clamp(v, 0, 255)); };
    return RGB(clamp(r), clamp(g), clamp(b));
}

// Gives 0 for no printer or no model, so a test for the special-tape bit simply fails then.
DWORD ModelCodeOf(const CLabelPrinterInfo* printer) {
    const PrinterModelInfo* m = printer ? printer->GetModelInfo() : nullptr;
    return m ? m->modelCode : 0;
}

} // namespace

void CLayoutSheet::SetDocumentTemplateProbe(DocumentProbe probe) {
    zv::CurrentServices().Set<DocumentTemplateProbeSlot>(probe);
}

CLayoutSheet::CLayoutSheet() : CLayoutSheet(GetPrinterList().GetCurrent()) {}

// The start size is worked out from tenths of a millimetre, 254 to the inch: 240 becomes 680 units
// and 700 becomes 1984. Automatic length and the two colours come from the process-wide defaults
// as they stand at this moment.
CLayoutSheet::CLayoutSheet(CLabelPrinterInfo* printer)
    : m_pPrinter(printer), m_nWidth(MulDiv(240, 720, 254)), m_nLength(MulDiv(700, 720, 254)),
      m_bAutoLength(s_autoLengthDefault), m_monoPaper(s_monoPaperDefault),
      m_monoInk(s_monoInkDefault) {}

CLayoutSheet::CLayoutSheet(const CLayoutSheet& other) : CObject() {
    *this = other;
}

// The copy constructor relies on this too, so a new field must be added here or copies will lack
// it. The printer pointer is shared, not cloned.
CLayoutSheet& CLayoutSheet::operator=(const CLayoutSheet& other) {
    m_pPrinter = other.m_pPrinter;
    m_nPaperId = other.m_nPaperId;
    m_nTableMode = other.m_nTableMode;
    m_nWidth = other.m_nWidth;
    m_nLength = other.m_nLength;
    m_margins = other.m_margins;
    m_bPortrait = other.m_bPortrait;
    m_bAutoLength = other.m_bAutoLength;
    m_bMonochrome = other.m_bMonochrome;
    m_monoPaper = other.m_monoPaper;
    m_monoInk = other.m_monoInk;
    m_nRepeat = other.m_nRepeat;
    m_nonPrintable = other.m_nonPrintable;
    m_effective = other.m_effective;
    m_minMargins = other.m_minMargins;
    return *this;
}

// Both directions must keep the same field order and widths, since the record carries no field
// tags. A change of layout needs a higher kRecordVersion and a matching test in the loading half.
void CLayoutSheet::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << DWORD(720) << m_nTableMode << int(m_nWidth) << int(m_nLength);
        ar << int(m_margins.left) << int(m_margins.top) << int(m_margins.right)
           << int(m_margins.bottom);
        WORD flags =
            WORD((m_bPortrait ? 0x1 : 0) | (m_bAutoLength ? 0x2 : 0) | (m_bMonochrome ? 0x4 : 0));
        ar << flags << DWORD(m_monoPaper) << DWORD(m_monoInk) << WORD(m_nRepeat) << int(m_nPaperId);
        for (int i = 0; i < 4; ++i)
            ar << DWORD(0);
        ar << ModelCodeOf(m_pPrinter) << GetPrinterName();
        return;
    }
    WORD version = 0;
    ar >> version;
    // A later record layout cannot be read field by field; refuse it rather
    // than take misplaced values.
    if (version > kRecordVersion)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    // The values are read into locals and taken over after the last read, so a read that throws
    // midway leaves the sheet unchanged except for its table mode, which is read straight into the
    // member.
    DWORD unit;
    int width, length, left, top, right, bottom;
    WORD flags;
    DWORD paper, ink, paperId, modelCode;
    WORD repeat = 1;
    ar >> unit >> m_nTableMode >> width >> length >> left >> top >> right >> bottom;
    ar >> flags >> paper >> ink;
    // Version 0 records have neither the repeat count nor the four reserved values; reading them
    // regardless would shift everything behind them.
    if (version >= 1)
        ar >> repeat;
    ar >> paperId;
    if (version >= 1) {
        DWORD reserved;
        for (int i = 0; i < 4; ++i)
            ar >> reserved;
    }
    CString name;
    ar >> modelCode >> name;

    m_nWidth = width;
    m_nLength = length;
    m_margins.SetRect(left, top, right, bottom);
    m_bPortrait = (flags & 0x1) != 0;
    m_bAutoLength = (flags & 0x2) != 0;
    m_bMonochrome = (flags & 0x4) != 0;
    m_monoPaper = paper;
    m_monoInk = ink;
    m_nRepeat = version >= 1 ? repeat : 1;
    // A version 0 record has a paper id that must be read past, but the sheet keeps the one it
    // had.
    if (version >= 1)
        m_nPaperId = LONG(paperId);

    CPrinterList& list = GetPrinterList();
    CLabelPrinterInfo* current = list.GetCurrent();
    // One special-tape model on either side is enough, the stored one or the current one, for the
    // printer to be looked up by its stored name and model.
    const bool special =
        (modelCode & kSpecialTapeModel) || (ModelCodeOf(current) & kSpecialTapeModel);
    const bool byTemplate = ar.m_pDocument && zv::Service<DocumentTemplateProbeSlot>() &&
                            zv::Service<DocumentTemplateProbeSlot>()(ar.m_pDocument);
    if (!special && !byTemplate)
        m_pPrinter = current;
    else
        m_pPrinter = list.Load(name.str(), modelCode);
}

// Falls back to 720 dots per inch, where one dot equals one label unit, so callers can divide by
// the result without testing for a printer or for zero.
void CLayoutSheet::GetResolution(SIZE& out) const {
    const PrinterModelInfo* m = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    if (m && m->xResolution > 0 && m->yResolution > 0)
        out = SIZE{m->xResolution, m->yResolution};
    else
        out = SIZE{720, 720};
}

DWORD CLayoutSheet::GetPrinterCaps() const {
    const PrinterModelInfo* m = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    return m ? m->capabilities : 0;
}

// The name is asked for in dots, so width and length are scaled first: 680 units at 360 dots per
// inch are 340. On FALSE the text is empty.
BOOL CLayoutSheet::GetMediaText(CString& out) const {
    out.Empty();
    if (!m_pPrinter)
        return FALSE;
    SIZE res;
    GetResolution(res);
    std::string name;
    if (!m_pPrinter->GetPaperName(name, GetDisplayUnit(FALSE) != 0, MulDiv(m_nWidth, res.cx, 720),
                                  MulDiv(m_nLength, res.cy, 720), int(m_nRepeat), int(m_nPaperId)))
        return FALSE;
    out = name.c_str();
    return TRUE;
}

DWORD CLayoutSheet::GetModelCode() const {
    return ModelCodeOf(m_pPrinter);
}

CString CLayoutSheet::GetPrinterName() const {
    return m_pPrinter ? CString(m_pPrinter->DisplayName().c_str()) : CString();
}

void CLayoutSheet::SetMonoFromPrinter() {
    m_bMonochrome = m_pPrinter ? (m_pPrinter->GetCapsMask() & 0x48) == 0 : FALSE;
}

void CLayoutSheet::SetMonoColors(COLORREF paper, COLORREF ink, BOOL asDefault) {
    m_monoPaper = paper;
    m_monoInk = ink;
    if (asDefault) {
        s_monoPaperDefault = paper;
        s_monoInkDefault = ink;
    }
}

// Ends in one of two ways: with no change bits left it reads the printer's settings, otherwise it
// fills s from the sheet and has the printer apply it. Without a printer nothing changes and the
// result is FALSE.
BOOL CLayoutSheet::Recalc(DWORD bits) {
    if (!m_pPrinter)
        return FALSE;
    // Must be read before the mask below strips everything outside CHANGE_ALL.
    const bool callOnly = (bits & kPrinterCallOnly) != 0;
    bits &= CHANGE_ALL;
    SIZE res;
    GetResolution(res);
    const PrinterModelInfo* model = m_pPrinter->GetModelInfo();
    const bool mediaMode = (GetPrinterCaps() & PRINTER_CAP_MEDIA) != 0;
    // Automatic length on a media printer means the longest the model takes, for example 3000 dots
    // at 300 per inch give 7200 units. The added bit makes even a call with 0 take the applying
    // branch.
    if (m_bAutoLength && mediaMode && model) {
        m_nLength = MulDiv(model->maxLength, 720, res.cy);
        bits |= CHANGE_LENGTH;
    }
    PaperSettings s;
    BOOL result;
    if (bits == 0) {
        m_margins.SetRectEmpty();
        m_pPrinter->GetPaperSettings(s);
        if (!mediaMode) {
            // Printing offsets of the tape in force stand for the margins.
            TapeRecord t = m_pPrinter->FindTape(s.paperId);
            // An id of 0 marks a tape that was not found; s then keeps the margins the printer
            // reported.
            result = t.id != 0;
            if (result) {
                s.margins = RECT{t.offsetX, t.offsetY, t.offsetX, t.offsetY};
                s.effective = s.margins;
                s.nonPrintable = s.margins;
            }
        } else {
            result = TRUE;
        }
    } else {
        s.paperId = SHORT(m_nPaperId);
        s.width = MulDiv(m_nWidth, res.cx, 720);
        s.length = MulDiv(m_nLength, res.cy, 720);
        // A tiny size can round to no dots at all, such as 1 unit at 180 per inch, so at least one
        // dot is requested.
        if (s.width == 0)
            s.width = 1;
        if (s.length == 0)
            s.length = 1;
        s.repeat = m_nRepeat;
        ScaleRect(s.margins, m_margins, res.cx, res.cy, 720, 720);
        s.orientation = SHORT(m_bPortrait ? 1 : 2);
        result = m_pPrinter->ApplyDevModeChanges(bits, s);
    }
    // This does not depend on result: after a failed call the sheet still takes whatever s holds.
    if (!callOnly)
        TakeSettings(s, bits);
    return result;
}

// Expects a printer, which Recalc has checked. Size, repeat count and effective margins have to be
// stored before ClampMargins runs, because it computes its limits from them.
void CLayoutSheet::TakeSettings(const PaperSettings& s, DWORD bits) {
    SIZE res;
    GetResolution(res);
    const PrinterModelInfo* model = m_pPrinter->GetModelInfo();
    m_nWidth = MulDiv(s.width, 720, res.cx);
    m_nLength = MulDiv(s.length, 720, res.cy);
    if (model)
        m_nTableMode = model->tableMode;
    m_nPaperId = s.paperId;
    m_nRepeat = s.repeat;
    RECT r;
    ScaleRect(r, s.effective, 720, 720, res.cx, res.cy);
    // What rounding added to the size goes to the far margins, so that the
    // printable area never grows by a rounding.
    r.right += m_nWidth - LONG(std::int64_t(s.width) * 720 / res.cx);
    r.bottom += m_nLength - LONG(std::int64_t(s.length) * 720 / res.cy);
    m_effective = r;
    RECT requested = m_margins;
    // For exactly this set of bits the sheet's own margins are clamped, which spares them the
    // rounding to dots and back; otherwise the margins in s count.
    if (bits != 0x21E)
        ScaleRect(requested, s.margins, 720, 720, res.cx, res.cy);
    ClampMargins(requested);
    ScaleRect(r, s.nonPrintable, 720, 720, res.cx, res.cy);
    m_nonPrintable = r;
    ScaleRect(r, s.minMargins, 720, 720, res.cx, res.cy);
    m_minMargins = r;
    // Only a media printer can keep automatic length, and its choice becomes the default for new
    // sheets. Other printers switch it off here and leave that default alone.
    if (GetPrinterCaps() & PRINTER_CAP_MEDIA)
        s_autoLengthDefault = m_bAutoLength;
    else
        m_bAutoLength = FALSE;
    m_bPortrait = s.orientation == 1;
}

// Keeps each margin between the effective margin and about half of one label, the effective margin
// winning if they conflict. With width 680, one repeat and 20 effective on both sides the limit is
// 330, so a requested 400 becomes 330 and 5 becomes 20. Returns TRUE when a margin changed.
BOOL CLayoutSheet::ClampMargins(const RECT& requested) {
    const CRect before = m_margins;
    const LONG perLabel = m_nWidth / std::max<LONG>(m_nRepeat, 1);
    const LONG half = (perLabel - std::max(m_effective.left, m_effective.right)) / 2;
    m_margins.left = std::max(m_effective.left, std::min(half, requested.left));
    m_margins.right = std::max(m_effective.right, std::min(half, requested.right));
    // Length counts up to 7200 units, ten inches, so a very long label does not allow margins
    // beyond 3600 unless the effective margin is larger.
    const LONG half2 =
        (std::min<LONG>(m_nLength, 7200) - std::max(m_effective.top, m_effective.bottom)) / 2;
    m_margins.top = std::max(m_effective.top, std::min(half2, requested.top));
    m_margins.bottom = std::max(m_effective.bottom, std::min(half2, requested.bottom));
    return !(before == m_margins);
}

void CLayoutSheet::GetPaperRect(RECT& out) const {
    out = m_bPortrait ? RECT{0, 0, m_nWidth, m_nLength} : RECT{0, 0, m_nLength, m_nWidth};
}

void CLayoutSheet::GetMinimumPaperRect(RECT& out) const {
    const PrinterModelInfo* m = m_pPrinter ? m_pPrinter->GetModelInfo() : nullptr;
    SIZE res;
    GetResolution(res);
    const LONG minW = m ? MulDiv(m->minWidth, 720, res.cx) : 0;
    const LONG minL = m ? MulDiv(m->minLength, 720, res.cy) : 0;
    // The extra 1 keeps at least one unit between the margins, even without a model to give a
    // minimum.
    const LONG w = std::max(minW, m_margins.left + m_margins.right + 1);
    const LONG l = std::max(minL, m_margins.top + m_margins.bottom + 1);
    out = m_bPortrait ? RECT{0, 0, w, l} : RECT{0, 0, l, w};
}

// With four zero margins, out is a plain copy of rect and the result is FALSE.
BOOL CLayoutSheet::MapBy(RECT& out, const RECT& rect, const RECT& by) const {
    out = rect;
    if (by.left == 0 && by.top == 0 && by.right == 0 && by.bottom == 0)
        return FALSE;
    if (m_bPortrait) {
        out.left += by.left;
        out.top += by.top;
        out.right -= by.right;
        out.bottom -= by.bottom;
    } else {
        // The page lies turned, so each edge takes the margin of a neighbouring side. Margins 10,
        // 20, 30, 40 (left, top, right, bottom) turn 0, 0, 1984, 680 into 20, 30, 1944, 670.
        out.left += by.top;
        out.top += by.right;
        out.right -= by.bottom;
        out.bottom -= by.left;
    }
    return TRUE;
}

BOOL CLayoutSheet::MapToMargins(RECT& out, const RECT& rect) const {
    return MapBy(out, rect, m_margins);
}
BOOL CLayoutSheet::MapToNonPrintable(RECT& out, const RECT& rect) const {
    return MapBy(out, rect, m_nonPrintable);
}
BOOL CLayoutSheet::MapToMinimumMargins(RECT& out, const RECT& rect) const {
    return MapBy(out, rect, m_minMargins);
}

// Bands are set for the turned page and swapped for portrait. From 1024 by 512, the factor gives
// 2048 by 1024 in table mode 10 and 4096 by 512 in other modes, before any swap.
void CLayoutSheet::GetBandSize(SIZE& out, BOOL factor) const {
    int fx = 1, fy = 1;
    if (factor) {
        if (m_nTableMode == 10)
            fx = fy = 2;
        else
            fx = 4;
    }
    if (!m_bPortrait)
        out = SIZE{s_xBand * fx, s_yBand * fy};
    else
        out = SIZE{s_yBand * fy, s_xBand * fx};
}

BOOL g_bPrintMonochrome = FALSE;

BOOL CLayoutSheet::MustPrintAsBitmap(BOOL asked) const {
    return asked || (m_bMonochrome && (GetPrinterCaps() & PRINTER_CAP_MONO_DIRECT) == 0);
}

// The present values act as fallbacks, so a missing key changes nothing.
void CLayoutSheet::LoadProfile(LPCTSTR section) {
    if (!section)
        section = kLayoutSection;
    CProfile& p = AfxGetProfile();
    s_monoPaperDefault =
        ColorFromText(p.GetProfileString(section, "MonoPaperColor"), s_monoPaperDefault);
    s_monoInkDefault = ColorFromText(p.GetProfileString(section, "MonoInkColor"), s_monoInkDefault);
    int f[8];
    CString size = p.GetProfileString(section, "SheetSize");
    // Of the eight numbers only the fourth, automatic length, is used here, yet all must parse;
    // LoadSheetSize takes the rest.
    if (std::sscanf(size.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4],
                    &f[5], &f[6], &f[7]) == 8)
        s_autoLengthDefault = f[3] != 0;
    s_directPrint = p.GetProfileInt(kPrintSection, "DirectPrint", s_directPrint);
    s_monoDraft = p.GetProfileInt(kPrintSection, "MonoDraft", s_monoDraft);
    s_xBand = p.GetProfileInt(kPrintSection, "XBand", s_xBand);
    s_yBand = p.GetProfileInt(kPrintSection, "YBand", s_yBand);
}

void CLayoutSheet::SaveProfile(LPCTSTR section) {
    if (!section)
        section = kLayoutSection;
    CProfile& p = AfxGetProfile();
    p.WriteProfileString(section, "MonoPaperColor", ColorText(s_monoPaperDefault));
    p.WriteProfileString(section, "MonoInkColor", ColorText(s_monoInkDefault));
    p.WriteProfileInt(section, "AutoLength", s_autoLengthDefault);
    p.WriteProfileInt(kPrintSection, "DirectPrint", s_directPrint);
    p.WriteProfileInt(kPrintSection, "MonoDraft", s_monoDraft);
    p.WriteProfileInt(kPrintSection, "XBand", s_xBand);
    p.WriteProfileInt(kPrintSection, "YBand", s_yBand);
}

void CLayoutSheet::LoadSheetSize() {
    CString size = AfxGetProfile().GetProfileString(kLayoutSection, "SheetSize");
    if (size.IsEmpty())
        return;
    int f[8];
    if (std::sscanf(size.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d", &f[0], &f[1], &f[2], &f[3], &f[4],
                    &f[5], &f[6], &f[7]) != 8)
        return; // a damaged value is ignored rather than half taken
    m_nWidth = f[0];
    m_nLength = f[1];
    m_bPortrait = f[2] != 0;
    m_bAutoLength = f[3] != 0;
    m_margins.SetRect(f[4], f[5], f[6], f[7]);
    // Set before Recalc, which may switch automatic length off for this sheet's printer; the
    // default then still holds the stored choice.
    s_autoLengthDefault = m_bAutoLength;
    Recalc(CHANGE_LAYOUT);
}

// The field order must match what LoadProfile and LoadSheetSize parse.
void CLayoutSheet::SaveSheetSize() const {
    CString size;
    size.Format("%d,%d,%d,%d,%d,%d,%d,%d", int(m_nWidth), int(m_nLength), int(m_bPortrait),
                int(m_bAutoLength), int(m_margins.left), int(m_margins.top), int(m_margins.right),
                int(m_margins.bottom));
    AfxGetProfile().WriteProfileString(kLayoutSection, "SheetSize", size);
}
