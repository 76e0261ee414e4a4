// Symbol generation: the data is chosen and checked, and one of the generators fills the
// object's output members and sizes its rectangle to the symbol.
#include "graphics/barcode/bcdobj.h"

#include "graphics/barcode/bcdaddress.h"

#include "graphics/barcode/bcdpanel.h"
#include "platform/core/dbcs.h"
#include "platform/core/services.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Past this trial a spread of one version between the parts is accepted, since moving whole
// characters back and forth may never make all the versions equal.
constexpr int kQrMaxTrials = 100;
// Trials beyond the first bound while the versions still differ by two or more.
constexpr int kQrTrialHardLimit = 400;
// Bounds the search for a part count in EncodeQrParts; when the passes run out, generation fails.
constexpr int kQrMaxJoiningPasses = 64;
// The literal 5 in the token code below is the length of this text, so the two must change
// together.
constexpr char kNulToken[] = "[NUL]";

// Returns 0 outside the text, 1 for a single byte, 2 for a lead byte and 3 for a trail byte. The
// scan starts at the first byte because a trail byte can have the value of an ordinary character
// and is known only by what precedes it. A lead byte followed by 'A' and then 'B' gives 2, 3, 1. A
// lead byte with nothing after it counts as a single byte.
int CharKindAt(const BYTE* s, int n, int index) {
    if (index < 0 || index >= n)
        return 0;
    int i = 0;
    while (i < n) {
        const int w = (IsDBCSLeadByte(s[i]) && i + 1 < n) ? 2 : 1;
        if (index == i)
            return w;
        if (w == 2 && index == i + 1)
            return 3;
        i += w;
    }
    return 0;
}

// The printable height query of automatic joining, installed by the label document.
struct PrintableHeightSlot {
    using Value = CBcdObj::PrintableHeightQuery;
};
} // namespace

// The query is kept in the current services rather than in an object, so one setting serves the
// objects that use those services. MakeQrcodeSymbol looks it up and does without it when none is
// set.
void CBcdObj::SetPrintableHeightQuery(PrintableHeightQuery query) {
    zv::CurrentServices().Set<PrintableHeightSlot>(query);
}

// ------------------------------------------------------------------ text helpers

int CBcdObj::GetCharKind(const CString& text, int index) {
    return CharKindAt(reinterpret_cast<const BYTE*>(text.c_str()), text.GetLength(), index);
}

// A token covering the position can start at most four bytes before it, so only those starts are
// tried. All five bytes must be single-byte characters, which keeps a trail byte equal to '[' from
// passing as the start of a token.
BOOL CBcdObj::IsInNulToken(const CString& text, int position) {
    const std::string& s = text.str();
    for (int start = std::max(0, position - 4); start <= position; ++start) {
        if (start + 5 > int(s.size()) || s.compare(size_t(start), 5, kNulToken) != 0)
            continue;
        bool single = true;
        for (int k = start; k < start + 5; ++k)
            single = single && GetCharKind(text, k) == 1;
        if (single)
            return TRUE;
    }
    return FALSE;
}

// Returns the byte count without the end byte, though the vector holds one byte more. "A[NUL]B"
// becomes 'A', 0, 'B', 0 and returns 3. Callers must go by the returned count, because a zero
// inside the data does not end it.
int CBcdObj::ConvertNulTokens(const CString& text, std::vector<BYTE>& out) {
    const std::string& s = text.str();
    out.clear();
    out.reserve(s.size() + 1);
    if (s.size() < 5) {
        out.assign(s.begin(), s.end());
    } else {
        for (size_t i = 0; i < s.size();) {
            if (s.compare(i, 5, kNulToken) == 0) {
                out.push_back(0);
                i += 5;
            } else {
                out.push_back(BYTE(s[i++]));
            }
        }
    }
    const int n = int(out.size());
    out.push_back(0);
    return n;
}

// ------------------------------------------------------------------ checks

int CBcdObj::CheckData(int protocol, const CString& in, CString& out, int lengthTest,
                       int startStop) const {
    if (protocol == BCD_PROTOCOL_PDF417)
        return CBcdPdf417::CheckData(protocol, in, out, lengthTest);
    if (protocol == BCD_PROTOCOL_QRCODE)
        return CBcdQrcode::CheckData(protocol, in, out, lengthTest);
    // The remaining protocols need the panel's marker setting; without a panel the ordinary
    // markers are assumed.
    CBcdPanel* panel = CBcdPanel::Get();
    return CBcdSetup::CheckData(protocol, in, out, lengthTest, panel && panel->alternativeMarkers,
                                HasMergeLink(), startStop);
}

BOOL CBcdObj::CheckDataLength(int protocol, int length) const {
    if (protocol == BCD_PROTOCOL_PDF417)
        return CBcdPdf417::CheckDataLength(protocol, length);
    if (protocol == BCD_PROTOCOL_QRCODE)
        return CBcdQrcode::CheckDataLength(protocol, length);
    return CBcdSetup::CheckDataLength(protocol, length);
}

// Returns 0 when the text is acceptable, otherwise the string id of the message. The outer markers
// are optional and are skipped first. "A123B" passes, "A12B3C" fails for the letter inside, and a
// lone "A" fails because one letter cannot serve as both start and stop. Empty text passes, so
// callers must refuse it themselves.
int CBcdObj::CheckStartStop(const CString& text, BOOL alternative) {
    const std::string& s = text.str();
    if (s.empty())
        return 0;
    const char open = alternative ? '>' : kBcdMarkOpen, close = alternative ? '<' : kBcdMarkClose;
    auto isLetter = [](char c) { return c >= 'A' && c <= 'D'; };
    size_t first = 0, last = s.size() - 1;
    if (s[0] == open && s.size() > 1)
        first = 1;
    if (s[last] == close && last > 0)
        --last;
    if (first > last || !isLetter(s[first]) || !isLetter(s[last]) || first == last)
        return IDS_BCD_START_STOP_ENDS;
    for (size_t i = first + 1; i < last; ++i)
        if (isLetter(s[i]))
            return IDS_BCD_START_STOP_INSIDE;
    return 0;
}

// ------------------------------------------------------------------ regeneration

void CBcdObj::Regenerate() {
    // The old buffers are released and nulled before anything can fail, so a failed generation
    // never leaves pointers to an earlier symbol. The generators below allocate new ones, which
    // the object then owns.
    delete[] pdfPattern;
    pdfPattern = nullptr;
    delete[] customerBars;
    customerBars = nullptr;
    const int protocol = bcdSetup.Protocol;
    CString use;
    // Zero means no symbol. Without a merge link the stored data is used without a check here;
    // merged text goes through CheckData, which also fills the string to encode.
    int verdict = 1;
    if (!HasMergeLink())
        use = data;
    else
        verdict = CheckData(protocol, mergedText, use, 0, bcdSetup.StartStop);
    if (use.IsEmpty())
        verdict = 0;
    // For a protocol other than the customer one, being unavailable does not change the verdict:
    // the object keeps its protocol although no generator ran.
    if (verdict && CBcdPanel::IsProtocolAvailableStatic(protocol)) {
        switch (protocol) {
        case BCD_PROTOCOL_CUSTOMER:
            verdict = MakeCustomerBarcode(use);
            break;
        case BCD_PROTOCOL_PDF417:
            verdict = MakePdf417Symbol(use);
            break;
        case BCD_PROTOCOL_QRCODE:
            verdict = MakeQrcodeSymbol(use);
            break;
        default:
            verdict = MakeLinearSymbol(use);
            break;
        }
    } else if (protocol == BCD_PROTOCOL_CUSTOMER) {
        // Without the postal library or its data a stored customer barcode shows as
        // invalid rather than as nothing.
        verdict = 0;
    }
    // Set last, so that it overrides what a generator put there before failing.
    param->protocol = verdict ? WORD(protocol) : WORD(BCD_PROTOCOL_NONE);
}

// Fits merged data to the length rules, fills the shared parameter record and has the panel's
// library work out the bars. The copy of the text is changed freely; the object's own data is not
// touched.
BOOL CBcdObj::MakeLinearSymbol(CString in) {
    CBcdPanel* panel = CBcdPanel::Get();
    if (!panel)
        return FALSE;
    const int protocol = bcdSetup.Protocol;
    if (protocol < 0 || protocol > 0x7F)
        return FALSE;
    std::string s = in.str();
    if (HasMergeLink()) {
        // The chosen letter goes on both ends, so a StartStop of 2 turns "123" into "B123B". This
        // comes before the length is measured, so the two letters count towards the limits.
        if (protocol == 6 && bcdSetup.StartStop >= 1 && bcdSetup.StartStop <= 4) {
            const char letter = char('A' + bcdSetup.StartStop - 1);
            s = letter + s + letter;
        }
        const int n = int(s.size());
        if (bcdSetup.LengthAuto) {
            int lo = 0, hi = 0;
            CBcdPanel::GetProtocolLimit(protocol, &lo, &hi);
            if (n < lo)
                return FALSE;
            if (n < hi) {
                // Between the limits two protocols still need particular lengths. Protocol 9 takes
                // 9 or 5 characters, so 7 are cut to 5; protocol 10 takes an odd number, so 12
                // become 11.
                if (protocol == 9)
                    s.resize(n > 8 ? 9 : 5);
                else if (protocol == 10 && n % 2 == 0)
                    s.pop_back();
            } else {
                s.resize(size_t(std::max(hi, 0)));
            }
        } else {
            // With a fixed length, short data is refused and longer data is cut to fit.
            if (n < bcdSetup.Length)
                return FALSE;
            s.resize(size_t(std::max(bcdSetup.Length, 0)));
        }
    }
    if (protocol == 6) {
        CString check;
        check.str() = s;
        if (CheckStartStop(check, panel->alternativeMarkers) != 0)
            return FALSE;
    }
    // This bound protects the copy into the fixed data array of the record.
    if (s.empty() || s.size() > size_t(kBcdMaxDataLength))
        return FALSE;
    std::memset(param, 0, sizeof *param);
    std::memcpy(param->data, s.data(), s.size());
    param->dataLength = WORD(s.size());
    param->protocol = WORD(protocol);
    param->checkDigit = WORD(bcdSetup.CheckDigit);
    param->ratio = WORD(bcdSetup.Ratio);
    if (!panel->HasGetBarcode())
        return FALSE;
    // Records the dot count for each of the three widths. Protocol 9 uses width index 2 every
    // time.
    for (int w = 0; w < 3; ++w) {
        param->widthIndex = WORD(protocol == 9 ? 2 : w);
        if (!panel->LinGetBarcode(param))
            return FALSE;
        dotCounts[w] = param->dotCount;
    }
    // The library is called again because the loop leaves the record filled for its last width,
    // not the chosen one.
    param->widthIndex = WORD(protocol == 9 ? 2 : std::clamp(bcdSetup.Width, 0, 2));
    if (!panel->LinGetBarcode(param))
        return FALSE;
    // The length follows from the dots plus a quiet zone at each end. The other dimension keeps
    // its present value unless it is under 18, where 72 is used; protocol 9 has a fixed 100.
    const int along = param->dotCount * kBcdDot + 2 * kBcdQuiet;
    int across = ExtentAcross();
    if (protocol == 9)
        across = 100;
    else if (across < 18)
        across = 72;
    SetExtents(along, across);
    return TRUE;
}

BOOL CBcdObj::MakeCustomerBarcode(const CString& in) {
    CBcdPanel* panel = CBcdPanel::Get();
    if (!panel || !panel->postalLibrary)
        return FALSE;
    CBcdAddressSearch search;
    search.Attach(panel->postalLibrary);
    // Allocated zeroed before the remaining checks. If one of them fails the buffer stays with the
    // object until the next Regenerate frees it.
    customerBars = new BYTE[kBcdCustomerBarBytes]{};
    customerBarCount = 0;
    CString data = in;
    if (HasMergeLink()) {
        // Merged text is limited to 99 bytes. Index 98 is the last byte kept, so if it is a lead
        // byte the cut is made one earlier to avoid splitting a character.
        if (data.GetLength() > 99)
            data = data.Left(GetCharKind(data, 98) == 2 ? 98 : 99);
        conversionText.Empty();
        conversionValue = 0;
    }
    if (!search.IsOpen())
        return FALSE;
    std::string text;
    if (search.HasPostalCodeForm(data)) {
        // Data already in the barcode's form: its postal code must be a known one.
        if (!search.Search(data.Left(data[3] == '-' ? 8 : 7), FALSE))
            return FALSE;
        text = data.str();
    } else {
        // Other data is treated as an address and converted first. The converted bytes are taken
        // by the job's count, not by an end byte.
        BYTE converted[kBcdCustomerDataBytes] = {};
        CustomerBarcodeJob job;
        job.data = data.str().data();
        job.length = data.GetLength();
        job.out = converted;
        if (!search.MakeCustomerData(&job, &conversionText, &conversionValue))
            return FALSE;
        text.assign(reinterpret_cast<const char*>(converted), size_t(job.count));
    }
    CustomerBarcodeJob bars;
    bars.data = text.data();
    bars.length = int(text.size());
    bars.out = customerBars;
    if (!CBcdAddressSearch::EncodeCustomerBars(&bars))
        return FALSE;
    customerBarCount = bars.count;
    // Each bar takes 32 units of length and the margins 112, so 10 bars give 432. The height is
    // fixed.
    SetExtents(customerBarCount * 32 + 112, 228);
    return TRUE;
}

BOOL CBcdObj::MakePdf417Symbol(const CString& in) {
    CBcdPanel* panel = CBcdPanel::Get();
    if (!panel || !panel->Pdf417().Complete())
        return FALSE;
    const BcdPdf417Api& api = panel->Pdf417();
    std::vector<BYTE> converted;
    const int n = ConvertNulTokens(in, converted);
    // The conversion buffer holds 5056 bytes with its end byte: longer data is refused.
    if (n >= kBcdPdfConvertSize)
        return FALSE;
    pdfPattern = new char[kBcdPdfPatternSize];
    // The defaults must come first, because the calls after it override them one by one.
    api.SetDefaults();
    api.SetSymbolStyle(pdf417.Truncate ? 1 : 0);
    api.SetECCLevel(pdf417.EcclAuto ? 0 : pdf417.Eccl);
    // If either dimension is fixed, both are passed, with 0 for the automatic one. Only when both
    // are automatic is the shape left to an aspect ratio.
    if (!(pdf417.RowAuto && pdf417.ColAuto)) {
        api.SetDimType(0);
        api.SetRowCol(pdf417.RowAuto ? 0 : pdf417.Row, pdf417.ColAuto ? 0 : pdf417.Col);
    } else {
        api.SetAspect("1:2");
    }
    // Both memory objects point at buffers held here, so those buffers must outlive the Encode and
    // MakeImage calls.
    PdfMemoryObject input{}, output{};
    api.MakeMemoryObject(&input, PdfMemoryInput, reinterpret_cast<char*>(converted.data()), n);
    api.MakeMemoryObject(&output, PdfMemoryOutput, pdfPattern, kBcdPdfPatternSize);
    api.OutputAsPatterns(0, 0);
    if (api.Encode(&input, n) < 0 || api.MakeImage(&output, 0) != 0)
        return FALSE;
    // The reported length is held within the buffer because the loop below reads that far.
    pdfPatternLength = std::clamp(int(output.length), 0, kBcdPdfPatternSize);
    int rows = 0, cols = 0;
    bool firstRow = true;
    // Each row ends in a carriage return and its digits are element widths, so the first row's
    // digits add up to the symbol's width in modules. "8111" and a carriage return give 11 columns
    // and one row.
    for (int i = 0; i < pdfPatternLength; ++i) {
        const char c = pdfPattern[i];
        if (c == '\r') {
            ++rows;
            firstRow = false;
        } else if (firstRow && c >= '0' && c <= '9') {
            cols += c - '0';
        }
    }
    if (rows == 0 || cols == 0)
        return FALSE;
    pdfRows = rows;
    pdfColumns = cols;
    const int width = pdf417.Width;
    SetExtents(width * pdfColumns * kBcdDot + 2 * kBcdQuiet,
               pdf417.Aspect * pdfRows * width * kBcdDot + 2 * kBcdMargin);
    return TRUE;
}

// ------------------------------------------------------------------ QR Code

namespace {
struct QrWork {
    QrSymbolRecord record;
    QrSegment trial[kQrMaxSegments];
    QrSegment final[kQrMaxSegments];
    // The extra byte is for the 0xFF end mark that follows a part of the greatest length.
    BYTE part[kQrMaxCharacters + 1];
    // The segments point into it from each segmentation to the symbol after it.
    BYTE copyBuffer[2 * kQrMaxCharacters + 16];
};
} // namespace

// Works in place. The bits of kind select comma 0x01, period 0x02, space 0x04, hyphen 0x08, a CR
// LF pair 0x10 and the given string 0x20; a kind of 0x09 turns "1,2-3" into "123". Double-byte
// characters are stepped over whole, so a trail byte is not taken for a separator. After a removal
// the same index is examined again.
void CBcdObj::RemoveSeparators(std::vector<BYTE>& message, int kind, const CString& separator) {
    const std::string& sep = separator.str();
    for (size_t i = 0; i < message.size();) {
        if ((kind & 0x20) && !sep.empty() && i + sep.size() <= message.size() &&
            std::memcmp(&message[i], sep.data(), sep.size()) == 0) {
            message.erase(message.begin() + long(i), message.begin() + long(i + sep.size()));
            continue;
        }
        const BYTE c = message[i];
        if (IsDBCSLeadByte(c) && i + 1 < message.size()) {
            i += 2;
            continue;
        }
        if ((c == ',' && (kind & 0x01)) || (c == '.' && (kind & 0x02)) ||
            (c == ' ' && (kind & 0x04)) || (c == '-' && (kind & 0x08))) {
            message.erase(message.begin() + long(i));
            continue;
        }
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n' && (kind & 0x10)) {
            message.erase(message.begin() + long(i), message.begin() + long(i + 2));
            continue;
        }
        ++i;
    }
}

// Counts characters as the symbol will carry them: a double-byte character or a [NUL] token counts
// as one, and removed separators do not count.
int CBcdObj::CountQrCharacters(const CString& text, int separateFlag, int kind,
                               const CString& separator) {
    std::vector<BYTE> message;
    // The conversion fills the vector and the resize then drops its end byte.
    message.resize(size_t(std::max(ConvertNulTokens(text, message), 0)));
    if (separateFlag)
        RemoveSeparators(message, kind, separator);
    const int n = int(message.size());
    int chars = 0;
    for (int i = 0; i < n; ++chars)
        i += CharKindAt(message.data(), n, i) == 2 ? 2 : 1;
    return chars;
}

BOOL CBcdObj::MakeQrcodeSymbol(CString in) {
    CBcdPanel* panel = CBcdPanel::Get();
    if (!panel || !panel->Qr().autoConv || !panel->Qr().encode)
        return FALSE;
    if (HasMergeLink()) {
        if (in.GetLength() > kBcdQrMaxData)
            in.str().resize(size_t(DbcsSafeLength(in.c_str(), in.GetLength(), kBcdQrMaxData)));
        ResetQrParts(TRUE);
    }
    std::vector<BYTE> message;
    int n = ConvertNulTokens(in, message);
    message.resize(size_t(n));
    // The limit applies before separators are removed, so a message that only removal would bring
    // within it is refused.
    if (n > kQrMaxCharacters || n == 0)
        return FALSE;
    if (qrcode.SeparateFlag) {
        RemoveSeparators(message, qrcode.SeparateKind, qrcode.SeparateChar);
        n = int(message.size());
        if (n == 0)
            return FALSE;
    }
    // Zero stands for no height limit, and EncodeQrParts then accepts its first encoding. It stays
    // zero unless joining is both on and automatic and a query is installed.
    int availableHeight = 0;
    if (qrcode.JointFlag && qrcode.JointAuto) {
        if (const PrintableHeightQuery query = zv::Service<PrintableHeightSlot>())
            availableHeight = std::max(0, query(m_pDocument));
    }
    // A count of zero means none has been settled. Manual joining takes the user's number;
    // automatic joining starts its search from one part.
    if (qrPartCount == 0) {
        qrPartCount = 1;
        if (qrcode.JointFlag && !qrcode.JointAuto)
            qrPartCount = qrcode.JointData;
    }
    if (qrPartCount < 1 || qrPartCount > kBcdMaxQrParts)
        return FALSE;
    // Part lengths kept from an earlier generation hold only while they still cover the message.
    int covered = 0;
    for (int i = 0; i < qrPartCount; ++i)
        covered += qrParts[size_t(i)][1];
    if (qrParts[0][1] != 0 && covered != n)
        ResetQrParts(FALSE);
    return EncodeQrParts(message, n, availableHeight);
}

// Splits the message into qrPartCount parts, evens out their versions, encodes them and stores the
// bitmaps. With a height limit it repeats this to search for a suitable count. The caller must
// have checked the panel and its QR functions, and n must not exceed kQrMaxCharacters. In qrParts,
// element 0 is a part's version index and element 1 its length in bytes.
BOOL CBcdObj::EncodeQrParts(const std::vector<BYTE>& message, int n, int availableHeight) {
    CBcdPanel* panel = CBcdPanel::Get();
    const BcdQrApi& api = panel->Qr();
    auto work = std::make_unique<QrWork>();
    QrSymbolRecord& rec = work->record;
    std::memset(&rec, 0, sizeof rec);
    rec.model = BYTE(qrcode.Model);
    rec.ecLevel = BYTE(qrcode.Level);
    rec.mask = SHORT(qrcode.Mask);
    // The parity is the XOR of the whole message, not of one part, so joined symbols all carry the
    // same value. The bytes 0x31, 0x32, 0x33 give 0x30.
    BYTE parity = 0;
    for (BYTE b : message)
        parity ^= b;
    rec.parity = parity;
    // Counting stops at the largest part count, since this only serves to ensure that each part
    // can have at least one character.
    int chars = 0;
    for (int i = 0; i < n && chars < kBcdMaxQrParts; ++chars)
        i += CharKindAt(message.data(), n, i) == 2 ? 2 : 1;
    if (qrPartCount > chars)
        return FALSE;

    // Returns the version index, or -1 on failure. The result stays in the shared record only
    // until the next call, so the bitmap must be copied before then.
    auto encodePart = [&](int index, int start, int length, QrSegment* segs) -> int {
        if (length <= 0 || start < 0 || start + length > n)
            return -1;
        std::memcpy(work->part, message.data() + start, size_t(length));
        work->part[length] = 0xFF;
        // The high four bits hold the part's index and the low four the count less one: the second
        // of three parts gives 0x12.
        const BYTE position = qrPartCount >= 2 ? BYTE((index << 4) | (qrPartCount - 1)) : 0;
        rec.segmentCount = 0;
        const DWORD used = api.autoConv(segs, work->part, work->copyBuffer, &rec, position);
        if (used > DWORD(kQrMaxCharacters) || rec.segmentCount > kQrMaxSegments)
            return -1;
        if (api.encode(segs, &rec) == 0)
            return -1;
        return rec.versionIndex;
    };

    // The count is searched by halving steps. If three parts are needed, starting from one, the
    // counts tried are 1, 9, 5, 3, 2 and 3, given enough characters. The search ends when a count
    // fits at step 1.
    int step = 16;
    for (int pass = 0; pass < kQrMaxJoiningPasses; ++pass) {
        // A nonzero first length marks a split kept from before, which is encoded as it stands
        // without evening out.
        const bool fixed = qrParts[0][1] != 0;
        rec.structuredAppend = qrPartCount >= 2 ? 3 : 0;
        if (!fixed) {
            int remaining = n, pos = 0;
            for (int i = 0; i < qrPartCount; ++i) {
                int& len = qrParts[size_t(i)][1];
                if (len == 0) {
                    const int left = qrPartCount - i;
                    // The share is rounded up over the parts still to fill, so 10 bytes in three
                    // parts become 4, 3 and 3.
                    len = (remaining + left - 1) / left;
                    // A part must not end on a lead byte. It gives that byte to the next part, or
                    // takes the whole character if it would otherwise be empty.
                    if (len > 0 && CharKindAt(message.data(), n, pos + len - 1) == 2)
                        len -= 1;
                    if (len == 0 && remaining > 0)
                        len = std::min(remaining, CharKindAt(message.data(), n, pos) == 2 ? 2 : 1);
                }
                remaining -= len;
                pos += len;
            }
            if (remaining != 0)
                return FALSE;
            // Each trial encodes all the parts, then passes one character across each boundary
            // from the higher version to the lower, until the versions agree or a limit is
            // reached.
            for (int trial = 0;; ++trial) {
                int lo = 99, hi = -1, start = 0;
                for (int i = 0; i < qrPartCount; ++i) {
                    const int v = encodePart(i, start, qrParts[size_t(i)][1], work->trial);
                    if (v < 0)
                        return FALSE;
                    qrParts[size_t(i)][0] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    start += qrParts[size_t(i)][1];
                }
                if (lo == hi || (trial > kQrMaxTrials && hi - lo <= 1) || trial > kQrTrialHardLimit)
                    break;
                start = 0;
                bool moved = false;
                for (int i = 0; i + 1 < qrPartCount; ++i) {
                    int& a = qrParts[size_t(i)][1];
                    int& b = qrParts[size_t(i) + 1][1];
                    const int boundary = start + a;
                    if (qrParts[size_t(i) + 1][0] < qrParts[size_t(i)][0]) {
                        // The last character of part i goes to the front of part i + 1.
                        const int w = CharKindAt(message.data(), n, boundary - 1) == 3 ? 2 : 1;
                        // A part must keep at least one byte, so its only character is never
                        // moved.
                        if (a > w) {
                            a -= w;
                            b += w;
                            moved = true;
                        }
                    } else if (qrParts[size_t(i)][0] < qrParts[size_t(i) + 1][0]) {
                        const int w = CharKindAt(message.data(), n, boundary) == 2 ? 2 : 1;
                        if (b > w) {
                            a += w;
                            b -= w;
                            moved = true;
                        }
                    }
                    // The changed length is used here, so the next boundary is still found
                    // correctly.
                    start += a;
                }
                // Without a move the next trial would only repeat this one.
                if (!moved)
                    break;
            }
        }
        // The settled parts are encoded again because the trials kept only versions. This also
        // covers a kept split, which had no trials.
        int sum = 0, max = 0, start = 0;
        for (int i = 0; i < qrPartCount; ++i) {
            if (encodePart(i, start, qrParts[size_t(i)][1], work->final) < 0)
                return FALSE;
            qrParts[size_t(i)][0] = rec.versionIndex;
            qrModuleCounts[i] = rec.moduleCount;
            std::memcpy(&qrBitmaps[size_t(i) * kBcdQrBitmapBytes], rec.modules, kBcdQrBitmapBytes);
            sum += rec.moduleCount;
            max = std::max(max, int(rec.moduleCount));
            start += qrParts[size_t(i)][1];
        }
        if (start != n)
            return FALSE;
        qrModuleSum = sum;
        qrModuleMax = max;
        const int cell = qrcode.CellSize;
        // Eight modules of margin are added to the modules, and JointSpace times four for each
        // gap. Two parts of 21 modules with a JointSpace and CellSize of 1 give 216 by 116.
        const int along = (sum + 8 + (qrPartCount - 1) * qrcode.JointSpace * 4) * cell * 4;
        const int across = (max + 8) * cell * 4;
        if (availableHeight <= 0) {
            SetExtents(along, across);
            return TRUE;
        }
        const int encodedCount = qrPartCount;
        // Too tall: more parts make smaller symbols. If the count passes the number of characters,
        // smaller steps are taken back; with 4 characters, 1 goes to 9, 5 and then 3.
        if (availableHeight < across) {
            step = std::max(step / 2, 1);
            qrPartCount += step;
            while (qrPartCount > chars && step != 1) {
                step = std::max(step / 2, 1);
                qrPartCount -= step;
            }
        } else {
            if (step == 1) {
                SetExtents(along, across);
                return TRUE;
            }
            // It fits, so fewer parts are tried. When the first pass already fits with one part,
            // the count drops below 1 and the block below keeps that encoding.
            step = std::max(step / 2, 1);
            qrPartCount -= step;
        }
        if (qrPartCount < 1 || qrPartCount > chars || qrPartCount > kBcdMaxQrParts) {
            // The symbols drawn are those of the last encoding: its count stays.
            qrPartCount = encodedCount;
            SetExtents(along, across);
            return TRUE;
        }
        // The lengths belong to the old count, and a nonzero first one would be taken as a fixed
        // split in the next pass.
        ResetQrParts(FALSE);
    }
    return FALSE;
}
