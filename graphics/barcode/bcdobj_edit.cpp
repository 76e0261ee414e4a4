// Numbering and property editing: stepping the marked ranges between labels, the data
// page's marked text, and the exchange of the five barcode pages with the object.
#include "graphics/barcode/bcdobj.h"
#include "resources/zvuitext/zvuitext_ids.h"

#include "graphics/barcode/bcdpages.h"
#include "graphics/barcode/bcdpanel.h"
#include "platform/core/dbcs.h"
#include "platform/core/services.h"
#include "text/textobj.h"

#include <algorithm>
#include <cstring>

namespace {
// Steps the numbered parts of the data and moves settings between the object and its property
// pages. The data and numberRanges are the shared state: TakeMarkedText builds both from text with
// markers, MarkedText puts the markers back, and StepNumbering changes the characters inside the
// ranges through StepChar. OnEditProperties loads five page models, passes them to the registered
// sheet runner and, once it accepts, stores them and regenerates the symbol. The page checks near
// the end return a message or control id, with 0 for accepted input.
struct SheetRunnerSlot {
    using Value = BcdSheetRunner;
};

// Indexed by protocol number, so the order is fixed. These names serve when the string resource
// cannot be loaded.
const char* const kProtocolNames[] = {"Code 39",
                                      "Industrial 2 of 5",
                                      "UPC-A",
                                      "UPC-E",
                                      "EAN-13",
                                      "EAN-8",
                                      "Codabar",
                                      "Code 128",
                                      "GS1-128",
                                      "POSTNET",
                                      "Interleaved 2 of 5",
                                      "EAN-13 + 2",
                                      "EAN-13 + 5"};

// The three protocols with named constants are mapped to 13, 14 and 15 so that the resource ids
// run on without a gap. A number outside the table gives an empty name.
CString ProtocolName(int protocol) {
    int index = protocol;
    if (protocol == BCD_PROTOCOL_CUSTOMER)
        index = 13;
    else if (protocol == BCD_PROTOCOL_PDF417)
        index = 14;
    else if (protocol == BCD_PROTOCOL_QRCODE)
        index = 15;
    CString name;
    if (index >= 0 && index <= 15 && name.LoadString(IDS_BCD_PROTOCOL_NAME + UINT(index)))
        return name;
    if (index >= 0 && index <= 12)
        return kProtocolNames[index];
    return index == 13 ? "Customer barcode" : index == 14 ? "PDF417" : index == 15 ? "QR Code" : "";
}

CString Caption(int protocol) {
    CString out;
    const CString name = ProtocolName(protocol);
    AfxFormatString1(out, IDS_BCD_PAGE_CAPTION, name.c_str());
    // Falls back to the bare name when the caption template yields nothing.
    if (out.IsEmpty())
        out = name;
    return out;
}

} // namespace

CString BcdProtocolName(int protocol) {
    return ProtocolName(protocol);
}
CString BcdPageCaption(int protocol) {
    return Caption(protocol);
}

namespace {
// A table entry as its two bytes; a single-byte entry (the table's default
// when the strings are missing) matches no double-byte character.
CString DoubleByte(WORD c) {
    if (c < 0x100)
        return CString();
    // The high byte is the lead byte and comes first in the text: 0x8250 becomes 0x82, 0x50.
    const char bytes[3] = {char(c >> 8), char(c & 0xFF), 0};
    return CString(bytes);
}

bool Same2(const std::string& s, int at, const CString& c) {
    return at >= 0 && at + 2 <= int(s.size()) && c.GetLength() == 2 && s[size_t(at)] == c[0] &&
           s[size_t(at) + 1] == c[1];
}
bool InFullRange(const std::string& s, int at, const CString& lo, const CString& hi) {
    if (at < 0 || at + 2 > int(s.size()) || lo.GetLength() != 2 || hi.GetLength() != 2)
        return false;
    // The range must lie under one lead byte, so comparing the second bytes is enough. They are
    // compared as BYTE because values above 0x7F would be negative in a signed char.
    const BYTE b1 = BYTE(s[size_t(at)]), b2 = BYTE(s[size_t(at) + 1]);
    return b1 == BYTE(lo[0]) && b1 == BYTE(hi[0]) && b2 >= BYTE(lo[1]) && b2 <= BYTE(hi[1]);
}
} // namespace

// The runner is kept in the current services under the slot type; OnEditProperties gives up when
// none is set.
void SetBcdSheetRunner(BcdSheetRunner runner) {
    zv::CurrentServices().Set<SheetRunnerSlot>(runner);
}
BcdSheetRunner GetBcdSheetRunner() {
    return zv::Service<SheetRunnerSlot>();
}

// ------------------------------------------------------------------ numbering

int CBcdObj::StepChar(int position, int direction) {
    // Steps the character whose last byte is at position. The result tells StepNumbering how to go
    // on: 0 ends the carry, 1 or 2 is the number of bytes to move left to the next character.
    // Counting "A-99" up turns both nines to 0, passes the hyphen and ends at A, giving "B-00".
    std::string& s = data.str();
    const int n = int(s.size());
    if (position < 0 || position >= n)
        return 0;
    const int p = bcdSetup.Protocol;
    // Characters of a NUL token are left as they are, and the carry moves on past them.
    if ((p == BCD_PROTOCOL_PDF417 || p == BCD_PROTOCOL_QRCODE) && IsInNulToken(data, position))
        return 1;
    // In Codabar the first and last characters are left alone, as they are the start and stop
    // characters.
    if (p == 6 && (position == 0 || position == n - 1))
        return 1;
    // When the byte before begins a double-byte character, position is on its second half, and
    // both bytes are stepped together.
    const bool wide = position > 0 && GetCharKind(data, position - 1) == 2;
    const int w = wide ? 2 : 1;
    const int at = position - (w - 1);
    enum { kZero, kNine, kUpperA, kUpperZ, kLowerA, kLowerZ, kBlank };
    // The double-byte characters count by the text objects' table.
    const CTextObj::CharClass& k = CTextObj::NumberingChars();
    const CString fw[7] = {DoubleByte(k.zero),   DoubleByte(k.nine),   DoubleByte(k.upperA),
                           DoubleByte(k.upperZ), DoubleByte(k.lowerA), DoubleByte(k.lowerZ),
                           DoubleByte(k.blank)};
    if (!wide) {
        char& c = s[size_t(at)];
        if (direction > 0) {
            if (c == '9') {
                c = '0';
                return 1;
            }
            // A blank counts as an empty leading digit and absorbs the carry: " 9" becomes "10".
            if (c == ' ') {
                c = '1';
                return 0;
            }
            if (c == 'z') {
                c = 'a';
                return 1;
            }
            if (c == 'Z') {
                c = 'A';
                return 1;
            }
            if ((c >= '0' && c <= '8') || (c >= 'a' && c <= 'y') || (c >= 'A' && c <= 'Y')) {
                ++c;
                return 0;
            }
            // Characters that do not count stay unchanged and hand the carry on to their left.
            return 1;
        }
        // Counting down borrows through zeros and blanks, so "100" becomes "099".
        if (c == '0' || c == ' ') {
            c = '9';
            return 1;
        }
        if (c == 'A') {
            c = 'Z';
            return 1;
        }
        if (c == 'a') {
            c = 'z';
            return 1;
        }
        if ((c >= '1' && c <= '9') || (c >= 'b' && c <= 'z') || (c >= 'B' && c <= 'Z')) {
            --c;
            return 0;
        }
        return 1;
    }
    char& second = s[size_t(at) + 1];
    if (direction > 0) {
        if (Same2(s, at, fw[kNine])) {
            s[size_t(at)] = fw[kZero][0];
            second = fw[kZero][1];
            return 2;
        }
        if (Same2(s, at, fw[kBlank])) {
            s[size_t(at)] = fw[kZero][0];
            // A double-byte blank absorbs the carry like the single-byte one and becomes the digit
            // after zero.
            second = char(BYTE(fw[kZero][1]) + 1);
            return 0;
        }
        if (Same2(s, at, fw[kLowerZ]) || Same2(s, at, fw[kUpperZ])) {
            // 0x19 is 25, the distance from Z back to A, and the carry goes on two bytes to the
            // left.
            second = char(BYTE(second) - 0x19);
            return 2;
        }
        // The range ends were handled above, so adding one stays inside the digits or letters.
        if (InFullRange(s, at, fw[kZero], fw[kNine]) ||
            InFullRange(s, at, fw[kLowerA], fw[kLowerZ]) ||
            InFullRange(s, at, fw[kUpperA], fw[kUpperZ])) {
            second = char(BYTE(second) + 1);
            return 0;
        }
        return 2;
    }
    if (Same2(s, at, fw[kZero]) || Same2(s, at, fw[kBlank])) {
        s[size_t(at)] = fw[kNine][0];
        second = fw[kNine][1];
        return 2;
    }
    if (Same2(s, at, fw[kUpperA]) || Same2(s, at, fw[kLowerA])) {
        second = char(BYTE(second) + 0x19);
        return 2;
    }
    if (InFullRange(s, at, fw[kZero], fw[kNine]) || InFullRange(s, at, fw[kLowerA], fw[kLowerZ]) ||
        InFullRange(s, at, fw[kUpperA], fw[kUpperZ])) {
        second = char(BYTE(second) - 1);
        return 0;
    }
    return 2;
}

// Each range counts on its own and a carry does not leave it, so a range holding "99" wraps to
// "00". Zero steps change no character but still regenerate the symbol.
void CBcdObj::StepNumbering(int steps) {
    // The ranges are checked against the data before anything is written through them.
    ValidateRanges();
    const int direction = steps > 0 ? 1 : -1;
    // Widened before negation, because the lowest int has no positive counterpart.
    const long long times = steps < 0 ? -static_cast<long long>(steps) : steps;
    for (long long t = 0; t < times; ++t) {
        for (int k = 0; k < rangeCount; ++k) {
            const int start = numberRanges[size_t(k)][0];
            // Range ends are exclusive, so stepping begins one byte before the end, at the lowest
            // digit.
            for (int pos = numberRanges[size_t(k)][1] - 1; pos >= start;) {
                const int w = StepChar(pos, direction);
                if (w == 0)
                    break;
                pos -= w;
            }
        }
    }
    // Once after the last step, so a jump of many labels encodes the symbol a single time.
    Regenerate();
}

// ------------------------------------------------------------------ markers

void CBcdObj::GetMarkers(int protocol, BOOL alternative, CString& open, CString& close) {
    // The alternative setting takes precedence over the protocol. Otherwise the three protocols
    // with named constants use two-character markers, so code handling markers must go by their
    // length.
    if (alternative) {
        open.str().assign(1, '>');
        close.str().assign(1, '<');
    } else if (protocol == BCD_PROTOCOL_CUSTOMER || protocol == BCD_PROTOCOL_PDF417 ||
               protocol == BCD_PROTOCOL_QRCODE) {
        open.str().assign("[>", 2);
        close.str().assign("<]", 2);
    } else {
        open = CString(kBcdMarkOpen);
        close = CString(kBcdMarkClose);
    }
}

// Walks the ranges once in step with the data, so they have to be in ascending order and must not
// overlap. Data "12ab" with the range 0 to 2 and markers > and < gives ">12<ab".
CString CBcdObj::MarkedText(const CString& open, const CString& close) const {
    const std::string& s = data.str();
    const int n = int(s.size());
    const int count = std::min(rangeCount, kBcdMaxRanges);
    std::string out;
    int k = 0;
    bool opened = false;
    // Runs to n inclusive so that a range ending with the data gets its closing marker.
    for (int i = 0; i <= n; ++i) {
        // Closing comes before opening, so two ranges that touch at one index come out as
        // ">ab<>cd<".
        if (k < count && opened && i == numberRanges[size_t(k)][1]) {
            out += close.str();
            opened = false;
            ++k;
        }
        if (k < count && !opened && i == numberRanges[size_t(k)][0] && i < n) {
            out += open.str();
            opened = true;
        }
        if (i < n)
            out += s[size_t(i)];
    }
    // Closes a range whose end lies beyond the data.
    if (opened)
        out += close.str();
    CString r;
    r.str() = out;
    return r;
}

// The reverse of MarkedText. Range positions are taken from the length of the stripped output, not
// from the marked input, so ">12<ab" gives data "12ab" and the range 0 to 2. After count ranges
// have been closed, further marker characters are kept as data.
void CBcdObj::TakeMarkedText(const CString& text, const CString& open, const CString& close,
                             int count) {
    const std::string& s = text.str();
    count = std::clamp(count, 0, kBcdMaxRanges);
    for (auto& r : numberRanges)
        r = {-1, -1};
    std::string out;
    int k = 0;
    for (size_t i = 0; i < s.size();) {
        // compare shortens the length at the end of the text, so a partial marker there does not
        // match and is copied as data.
        if (k < count && !open.IsEmpty() &&
            s.compare(i, size_t(open.GetLength()), open.str()) == 0) {
            numberRanges[size_t(k)][0] = int(out.size());
            i += size_t(open.GetLength());
        } else if (k < count && !close.IsEmpty() &&
                   s.compare(i, size_t(close.GetLength()), close.str()) == 0) {
            numberRanges[size_t(k)][1] = int(out.size());
            ++k;
            i += size_t(close.GetLength());
        } else {
            out += s[i++];
        }
    }
    data.str() = out;
    rangeCount = count;
    // Text with fewer marker pairs than count leaves entries at -1, so the ranges are checked
    // before use.
    ValidateRanges();
}

// ------------------------------------------------------------------ pages

void CBcdObj::ExchangeDataPage(CBcdDataPage& page, BOOL toObject) {
    CBcdPanel* panel = CBcdPanel::Get();
    const BOOL alt = panel && panel->alternativeMarkers;
    CString open, close;
    GetMarkers(bcdSetup.Protocol, alt, open, close);
    // Loading fills the page from the object; further down, storing takes back the text, ranges,
    // start/stop choice and conversion fields. The protocol travels through its own page.
    if (!toObject) {
        page.protocol = bcdSetup.Protocol;
        page.SetTitle(Caption(bcdSetup.Protocol));
        AfxFormatString1(page.charName, IDS_BCD_CHAR_NAME, "");
        page.SetMarkers(open, close);
        page.rangeCount = rangeCount;
        page.text = MarkedText(open, close);
        page.startStop = bcdSetup.StartStop;
        // Code at which the control characters begin in the page's text; CharNameIndex subtracts
        // it to find their names.
        page.codeBase =
            (bcdSetup.Protocol == BCD_PROTOCOL_CUSTOMER ||
             bcdSetup.Protocol == BCD_PROTOCOL_PDF417 || bcdSetup.Protocol == BCD_PROTOCOL_QRCODE)
                ? 0
                : 0xB0;
        page.maxLength = bcdSetup.Protocol == BCD_PROTOCOL_PDF417   ? kBcdPdf417MaxData
                         : bcdSetup.Protocol == BCD_PROTOCOL_QRCODE ? kBcdQrMaxData
                         : bcdSetup.Protocol == BCD_PROTOCOL_CUSTOMER
                             ? 99
                             : (bcdSetup.LengthAuto ? 0 : bcdSetup.Length);
        // Zero stands for automatic length, or a stored length of 0, and is replaced by the
        // protocol's upper limit.
        if (page.maxLength == 0) {
            int lo = 0;
            CBcdPanel::GetProtocolLimit(bcdSetup.Protocol, &lo, &page.maxLength);
        }
        page.font = LOGFONT{};
        page.font.lfHeight = 18;
        page.font.lfCharSet = 1;
        page.font.lfPitchAndFamily = 1;
        // One byte less than the array is copied, so the zero from the cleared LOGFONT always ends
        // the name.
        std::strncpy(page.font.lfFaceName, "OCR B", sizeof page.font.lfFaceName - 1);
        return;
    }
    // Markers held by the page win; the object's own are the fallback. They depend on the
    // protocol, so OnEditProperties stores this page before the protocol page.
    TakeMarkedText(page.text, page.openMarker.IsEmpty() ? open : page.openMarker,
                   page.closeMarker.IsEmpty() ? close : page.closeMarker, page.rangeCount);
    bcdSetup.StartStop = page.startStop;
    conversionText = page.conversionText;
    conversionValue = page.conversionValue;
}

void CBcdObj::ExchangeSetupPage(CBcdSetupPage& page, BOOL toObject) {
    if (!toObject) {
        page.Length = bcdSetup.Length;
        page.Width = bcdSetup.Width;
        page.LengthAuto = bcdSetup.LengthAuto;
        page.Char = bcdSetup.Char;
        page.CheckDigit = bcdSetup.CheckDigit;
        // An out-of-range ratio or alignment is corrected in the object itself, even though this
        // is the loading direction.
        if (bcdSetup.Ratio < 0 || bcdSetup.Ratio > 2)
            bcdSetup.Ratio = 0;
        // The buttons run opposite to the stored value: ratio 0 is button 2.
        page.ratioButton = 2 - bcdSetup.Ratio;
        if (bcdSetup.Align < 0 || bcdSetup.Align > 3)
            bcdSetup.Align = 1;
        // Button 0 is left, stored as 1, and button 1 is centred, stored as 0; right and spread
        // keep 2 and 3. The last line of this function applies the same swap in reverse.
        page.alignButton = bcdSetup.Align == 1 ? 0 : bcdSetup.Align == 0 ? 1 : bcdSetup.Align;
        page.caption = Caption(bcdSetup.Protocol);
        return;
    }
    bcdSetup.Length = page.Length;
    bcdSetup.Width = page.Width;
    bcdSetup.LengthAuto = page.LengthAuto;
    bcdSetup.Char = page.Char;
    bcdSetup.CheckDigit = page.CheckDigit;
    bcdSetup.Ratio = 2 - std::clamp(page.ratioButton, 0, 2);
    bcdSetup.Align = page.alignButton == 0 ? 1 : page.alignButton == 1 ? 0 : page.alignButton;
}

void CBcdObj::ExchangeProtocolPage(CBcdProtocolPage& page, BOOL toObject) {
    if (!toObject) {
        // Set before BuildDescription, which reads the page's protocol.
        page.protocol = page.startProtocol = bcdSetup.Protocol;
        page.BuildDescription();
        return;
    }
    bcdSetup.Protocol = page.protocol;
}

void CBcdObj::ExchangePdf417Page(CBcdPdf417Page& page, BOOL toObject) {
    if (!toObject) {
        page.Row = pdf417.Row;
        page.Col = pdf417.Col;
        page.Eccl = pdf417.Eccl;
        page.RowAuto = pdf417.RowAuto;
        page.ColAuto = pdf417.ColAuto;
        page.EcclAuto = pdf417.EcclAuto;
        page.Truncate = pdf417.Truncate;
        // Buttons 0, 1 and 2 stand for widths 2, 4 and 6. Another stored width loads as the middle
        // button and is saved as 4.
        page.widthButton = pdf417.Width == 2 ? 0 : pdf417.Width == 6 ? 2 : 1;
        page.caption = Caption(BCD_PROTOCOL_PDF417);
        return;
    }
    pdf417.Row = page.Row;
    pdf417.Col = page.Col;
    pdf417.Eccl = page.Eccl;
    pdf417.RowAuto = page.RowAuto;
    pdf417.ColAuto = page.ColAuto;
    pdf417.EcclAuto = page.EcclAuto;
    pdf417.Truncate = page.Truncate;
    pdf417.Width = page.widthButton == 0 ? 2 : page.widthButton == 2 ? 6 : 4;
}

void CBcdObj::ExchangeQrcodePage(CBcdQrcodePage& page, BOOL toObject) {
    if (!toObject) {
        page.Model = qrcode.Model;
        page.Level = qrcode.Level;
        page.CellSize = qrcode.CellSize;
        page.JointFlag = qrcode.JointFlag;
        page.JointData = qrcode.JointData;
        page.JointAuto = qrcode.JointAuto;
        page.JointSpace = qrcode.JointSpace;
        page.SeparateFlag = qrcode.SeparateFlag;
        page.SeparateChar = qrcode.SeparateChar;
        // Bit b of SeparateKind is check box b, so boxes 0 and 2 store 1 + 4 = 5. Loading only
        // switches boxes on and relies on the page starting with them clear.
        for (int b = 0; b < 6; ++b)
            if (qrcode.SeparateKind & (1 << b))
                page.separators[b] = TRUE;
        page.caption = Caption(BCD_PROTOCOL_QRCODE);
        return;
    }
    qrcode.Model = page.Model;
    qrcode.Level = page.Level;
    qrcode.CellSize = page.CellSize;
    qrcode.JointFlag = page.JointFlag;
    qrcode.JointData = page.JointData;
    qrcode.JointAuto = page.JointAuto;
    qrcode.JointSpace = page.JointSpace;
    qrcode.SeparateFlag = page.SeparateFlag;
    qrcode.SeparateChar = page.SeparateChar;
    int kind = 0;
    for (int b = 0; b < 6; ++b)
        if (page.separators[b])
            kind |= 1 << b;
    qrcode.SeparateKind = kind;
}

// Returns FALSE, without storing the pages, when the protocol is unavailable, no runner is set or
// the runner declines.
BOOL CBcdObj::OnEditProperties() {
    if (!CBcdPanel::IsProtocolAvailableStatic(bcdSetup.Protocol))
        return FALSE;
    BcdSheetRunner runner = GetBcdSheetRunner();
    if (!runner)
        return FALSE;
    CBcdDataPage dataPage;
    CBcdProtocolPage protocolPage;
    CBcdSetupPage setupPage;
    CBcdPdf417Page pdfPage;
    CBcdQrcodePage qrPage;
    ExchangeDataPage(dataPage, FALSE);
    ExchangeProtocolPage(protocolPage, FALSE);
    ExchangeSetupPage(setupPage, FALSE);
    ExchangePdf417Page(pdfPage, FALSE);
    ExchangeQrcodePage(qrPage, FALSE);
    setupPage.GetLimits(bcdSetup.Protocol);
    CBcdPages pages{&dataPage, &protocolPage, &setupPage, &pdfPage, &qrPage};
    CString caption;
    GetTypeName(caption);
    const CRect before = m_position;
    if (!runner(*this, caption, pages))
        return FALSE;
    // Compared here because storing the protocol page below makes both values equal.
    const bool protocolChanged = protocolPage.protocol != bcdSetup.Protocol;
    Invalidate(nullptr);
    ExchangeDataPage(dataPage, TRUE);
    ExchangeSetupPage(setupPage, TRUE);
    ExchangeProtocolPage(protocolPage, TRUE);
    ExchangePdf417Page(pdfPage, TRUE);
    ExchangeQrcodePage(qrPage, TRUE);
    protocolNotChosen = FALSE;
    if (!m_pDocument) {
        // An object without a document hands its attributes to the panel.
        SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
    } else if (m_position != before) {
        // The runner receives the object and may have changed its rectangle; the new height then
        // goes into both the object's and the panel's settings.
        bcdSetup.Height = ExtentAcross();
        if (CBcdPanel* panel = CBcdPanel::Get())
            panel->bcdSetup.Height = bcdSetup.Height;
        // SnapSize works from the counts of the symbol last generated. After a protocol change
        // those belong to the old symbol until Regenerate runs below, so no snapping is done.
        if (!protocolChanged) {
            const CSize size = SnapSize(m_position.Width(), m_position.Height());
            m_position.right = m_position.left + size.cx;
            m_position.bottom = m_position.top + size.cy;
        }
    }
    ResetQrParts(TRUE);
    Regenerate();
    return TRUE;
}

// ------------------------------------------------------------------ page models

UINT CBcdDataPage::Validate(const CBcdObj& object) const {
    // Codabar without a start/stop choice must carry these characters in its text, which is
    // checked first so that its more specific message is returned.
    if (protocol == 6 && startStop == 0) {
        CBcdPanel* panel = CBcdPanel::Get();
        if (UINT m = UINT(CBcdObj::CheckStartStop(text, panel && panel->alternativeMarkers)))
            return m;
    }
    CString out;
    return object.CheckData(protocol, text, out, 1, startStop) ? 0 : UINT(IDS_BCD_INVALID);
}

UINT CBcdDataPage::CheckQrCharacters(const CBcdQrcodePage& qr) const {
    int kind = 0;
    for (int b = 0; b < 6; ++b)
        if (qr.separators[b])
            kind |= 1 << b;
    // Markers are stripped because they are not encoded, and the separator boxes are packed into
    // the same bits that ExchangeQrcodePage stores.
    const int chars =
        CBcdObj::CountQrCharacters(StripMarkers(), qr.SeparateFlag, kind, qr.SeparateChar);
    if (chars == 0)
        return IDS_BCD_NOTHING_TO_ENCODE;
    // With a fixed number of joined symbols there must be at least as many characters: JointData 4
    // with three characters is refused.
    if (qr.JointFlag && !qr.JointAuto && chars < qr.JointData)
        return IDS_BCD_WRONG_LENGTH;
    return 0;
}

BOOL CBcdDataPage::InsertCode(int code, int first, int end, int* caret) {
    std::string& s = text.str();
    first = std::clamp(first, 0, int(s.size()));
    // Limited from first upward, so a reversed selection becomes an empty one at first.
    end = std::clamp(end, first, int(s.size()));
    const bool twoD = protocol == BCD_PROTOCOL_CUSTOMER || protocol == BCD_PROTOCOL_PDF417 ||
                      protocol == BCD_PROTOCOL_QRCODE;
    if (!twoD && maxLength > 0 && int(s.size()) >= maxLength)
        return FALSE;
    // Code 0 is written as a visible token because a zero byte would end the text in C string
    // functions. Inserted at 2, it puts the caret at 2 + 5 = 7.
    const std::string insert = code == 0 ? std::string("[NUL]") : std::string(1, char(code));
    s.replace(size_t(first), size_t(end - first), insert);
    if (caret)
        *caret = first + int(insert.size());
    return TRUE;
}

// Gives the name index of the character before the caret, or -1 for none. Control codes give 0 to
// 31 and 0x7F gives 32. With base 0xB0, 0xC1 gives 17, and 0xD1 to 0xD4 continue after 32 as 33 to
// 36.
int CBcdDataPage::CharNameIndex(int caret) const {
    const std::string& s = text.str();
    if (caret <= 0 || caret > int(s.size()))
        return -1;
    if (protocol != 7 && protocol != 8 && protocol != BCD_PROTOCOL_PDF417 &&
        protocol != BCD_PROTOCOL_QRCODE)
        return -1;
    // Skips double-byte characters, whose second byte could be mistaken for a control code.
    if (CBcdObj::GetCharKind(text, caret - 1) != 1)
        return -1;
    const int c = BYTE(s[size_t(caret) - 1]);
    if (c == 0x7F)
        return 32;
    if (c >= codeBase && c <= codeBase + 0x1F)
        return c - codeBase;
    if (codeBase == 0xB0 && c >= codeBase + 0x21 && c <= codeBase + 0x24)
        return c - codeBase;
    if (codeBase == 0 && CBcdObj::IsInNulToken(text, caret - 1))
        return 0;
    return -1;
}

void CBcdSetupPage::GetLimits(int protocol) {
    CBcdPanel::GetProtocolLimit(protocol, &minLength, &maxLength);
}

// Lists the numbered protocols first, then the three with named constants, and is empty while no
// panel exists.
std::vector<int> CBcdProtocolPage::OfferedProtocols() {
    std::vector<int> out;
    CBcdPanel* panel = CBcdPanel::Get();
    if (!panel)
        return out;
    for (int p = 0; p <= 12; ++p)
        if (panel->IsProtocolAvailable(p))
            out.push_back(p);
    for (int p : {int(BCD_PROTOCOL_CUSTOMER), int(BCD_PROTOCOL_PDF417), int(BCD_PROTOCOL_QRCODE)})
        if (panel->IsProtocolAvailable(p))
            out.push_back(p);
    return out;
}

void CBcdProtocolPage::BuildDescription() {
    int lo = 0, hi = 0;
    // PDF417 and QR Code take their limits from the constants that ExchangeDataPage also uses, the
    // rest from the panel.
    if (protocol == BCD_PROTOCOL_PDF417) {
        lo = 1;
        hi = kBcdPdf417MaxData;
    } else if (protocol == BCD_PROTOCOL_QRCODE) {
        lo = 1;
        hi = kBcdQrMaxData;
    } else {
        CBcdPanel::GetProtocolLimit(protocol, &lo, &hi);
    }
    description = ProtocolName(protocol);
    description.AppendFormat(": %d-%d", lo, hi);
}

// Returns the id of the first field out of range, tested as columns, rows, level. A field set to
// automatic is not tested, so a stale number there does not block the page.
UINT CBcdPdf417Page::Validate() const {
    if (!ColAuto && (Col < 1 || Col > 30))
        return IDC_PDF417_COLS;
    if (!RowAuto && (Row < 3 || Row > 90))
        return IDC_PDF417_ROWS;
    if (!EcclAuto && (Eccl < 1 || Eccl > 8))
        return IDC_PDF417_LEVEL;
    return 0;
}

UINT CBcdQrcodePage::Validate() const {
    // Box 5 is the separator typed by the user, so it needs a character when separation is on.
    if (SeparateFlag && separators[5] && SeparateChar.IsEmpty())
        return IDS_BCD_SEPARATOR_EMPTY;
    return 0;
}
