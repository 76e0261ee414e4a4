// The barcode object's data model: construction, the archive record, the older flat-file
// record, attributes, cloning and the object questions.
#include "graphics/barcode/bcdobj.h"

#include "graphics/barcode/bcdpanel.h"
#include "platform/core/archive.h"
#include "platform/core/dbcs.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <algorithm>
#include <climits>
#include <cstring>

IMPLEMENT_SERIAL(CBcdObj, CZvObj, 0)

namespace {
constexpr int kMinHeight = 128, kMaxHeight = 720;
constexpr int kQuery12 = 12, kQuery14 = 14;
constexpr DWORD kFieldTypes = 0x40AFF;
// Byte counts read after the two-byte protocol word. The QR head is followed by as many data bytes
// as its word at offset 10 says.
constexpr UINT kOldRecord54 = 54, kOldRecord113 = 113, kOldQrHead = 20;

WORD Le16(const BYTE* p) {
    return WORD(p[0] | (p[1] << 8));
}
// The top byte is widened to DWORD before its shift; as an int, 0x80 << 24 would run into the sign
// bit.
DWORD Le32(const BYTE* p) {
    return DWORD(p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24));
}

// Cuts text to at most n bytes without splitting a double-byte character.
void CutToBytes(CString& text, int n) {
    if (text.GetLength() <= n)
        return;
    text.str().resize(size_t(DbcsSafeLength(text.c_str(), text.GetLength(), n)));
}
} // namespace

CBcdObj::CBcdObj() {
    Init();
}

CBcdObj::CBcdObj(const CRect& position) : CZvObj(position) {
    Init();
}

// The object owns these three buffers through raw pointers. The class deletes copying, and Clone
// lets the new object build its own, so no two objects free the same memory.
CBcdObj::~CBcdObj() {
    delete param;
    delete[] pdfPattern;
    delete[] customerBars;
}

// Both constructors call this. param, customerBars and pdfPattern are overwritten without a
// delete, so calling it again on a live object would leak them.
void CBcdObj::Init() {
    archiveWord = 0;
    param = new BcdBarcodeParam{};
    param->protocol = BCD_PROTOCOL_NONE;
    dotCounts[0] = dotCounts[1] = dotCounts[2] = 0;
    customerBars = nullptr;
    customerBarCount = 0;
    pdfPattern = nullptr;
    pdfPatternLength = pdfColumns = pdfRows = 0;
    conversionText.Empty();
    conversionValue = 0;
    qrBitmaps.assign(size_t(kBcdMaxQrParts) * kBcdQrBitmapBytes, 0);
    ResetQrParts(TRUE);
    rangeCount = 0;
    for (auto& r : numberRanges)
        r = {-1, -1};
    data.Empty();
    mergedText.Empty();
    // Called during construction, so CBcdObj's own version runs. It has to come before the
    // protocol test and ClampNewHeight, which both read the settings it copies from the panel.
    LoadAttrsFromPanel(ZV_ATTR_ALL, 0, nullptr);
    protocolNotChosen = FALSE;
    // The object gets protocol 0 when the panel has none chosen; the flag records this, since 0 by
    // itself is a normal protocol number.
    if (bcdSetup.Protocol == BCD_PROTOCOL_NONE) {
        bcdSetup.Protocol = 0;
        protocolNotChosen = TRUE;
    }
    ClampNewHeight();
}

// Takes the smaller of the drawn extent and the Height setting, then holds it to 128-720, moving
// only the right or bottom edge. With Height 300, an extent of 1000 becomes 300 and one of 50
// becomes 128.
void CBcdObj::ClampNewHeight() {
    const int extent =
        std::clamp(std::min(ExtentAcross(), bcdSetup.Height), kMinHeight, kMaxHeight);
    if (m_nRotation == 90 || m_nRotation == 270)
        m_position.right = m_position.left + extent;
    else
        m_position.bottom = m_position.top + extent;
}

namespace {
// A side of a rectangle a file gave, which may span more than an int.
int Span(int from, int to) {
    // The difference is taken in 64 bits: from -2000000000 to 2000000000 is 4000000000, which
    // comes back as INT_MAX instead of overflowing.
    return int(std::clamp(static_cast<long long>(to) - from, static_cast<long long>(INT_MIN),
                          static_cast<long long>(INT_MAX)));
}
} // namespace

int CBcdObj::ExtentAcross() const {
    const CRect& r = m_position;
    return (m_nRotation == 90 || m_nRotation == 270) ? Span(r.left, r.right)
                                                     : Span(r.top, r.bottom);
}

int CBcdObj::ExtentAlong() const {
    const CRect& r = m_position;
    return (m_nRotation == 90 || m_nRotation == 270) ? Span(r.top, r.bottom)
                                                     : Span(r.left, r.right);
}

// The left and top edges stay put. At 90 and 270 degrees the symbol runs down the label, so the
// two extents swap axes.
void CBcdObj::SetExtents(int along, int across) {
    if (m_nRotation == 90 || m_nRotation == 270) {
        m_position.right = m_position.left + across;
        m_position.bottom = m_position.top + along;
    } else {
        m_position.right = m_position.left + along;
        m_position.bottom = m_position.top + across;
    }
}

void CBcdObj::ResetQrParts(BOOL clearCount) {
    for (auto& p : qrParts)
        p = {0, 0};
    if (clearCount)
        qrPartCount = 0;
}

// ------------------------------------------------------------------ archive

void CBcdObj::ValidateRanges() {
    const int n = data.GetLength();
    int kept = 0;
    int lastEnd = 0;
    std::array<std::array<int, 2>, kBcdMaxRanges> out;
    for (auto& r : out)
        r = {-1, -1};
    for (int k = 0; k < std::min(rangeCount, kBcdMaxRanges); ++k) {
        const int s = numberRanges[size_t(k)][0], e = numberRanges[size_t(k)][1];
        // Starting lastEnd at 0 also rejects negative starts. In data of 10 bytes, {0,4}, {3,6},
        // {6,12}, {6,9} keeps {0,4} and {6,9}: the second overlaps and the third passes the end.
        // Ranges that only touch are both kept.
        if (s < lastEnd || e <= s || e > n)
            continue;
        // Both ends on character boundaries: a range never holds half a character.
        if (GetCharKind(data, s) == 3 || (e < n && GetCharKind(data, e) == 3))
            continue;
        out[size_t(kept++)] = {s, e};
        lastEnd = e;
    }
    numberRanges = out;
    rangeCount = kept;
}

// Both branches must keep one field order. The setup block comes before the PDF417 or QR block
// because its Protocol decides which of them, if either, follows.
void CBcdObj::Serialize(CArchive& ar) {
    CZvObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << WORD(0);
        bcdSetup.Serialize(ar);
        if (bcdSetup.Protocol == BCD_PROTOCOL_PDF417)
            pdf417.Serialize(ar);
        if (bcdSetup.Protocol == BCD_PROTOCOL_QRCODE)
            qrcode.Serialize(ar);
        ar << DWORD(rangeCount);
        for (int k = 0; k < rangeCount; ++k)
            ar << DWORD(numberRanges[size_t(k)][0]) << DWORD(numberRanges[size_t(k)][1]);
        ar << data;
        return;
    }
    WORD word;
    ar >> word;
    // Loading goes into local copies, so an archive exception part way through leaves the barcode
    // settings, ranges and data as they were.
    CBcdSetup setup = bcdSetup;
    CBcdPdf417 pdf = pdf417;
    CBcdQrcode qr = qrcode;
    setup.Serialize(ar);
    if (setup.Protocol == BCD_PROTOCOL_PDF417)
        pdf.Serialize(ar);
    if (setup.Protocol == BCD_PROTOCOL_QRCODE)
        qr.Serialize(ar);
    DWORD count;
    ar >> count;
    // The object holds 30 ranges: a record claiming more is not one of ours.
    if (count > DWORD(kBcdMaxRanges))
        AfxThrowArchiveException(CArchiveException::badIndex);
    std::array<std::array<int, 2>, kBcdMaxRanges> ranges;
    for (auto& r : ranges)
        r = {-1, -1};
    for (DWORD k = 0; k < count; ++k) {
        DWORD s, e;
        ar >> s >> e;
        // A stored value above INT_MAX turns negative here, and ValidateRanges then drops that
        // range.
        ranges[k] = {int(s), int(e)};
    }
    CString text;
    ar >> text;
    archiveWord = word;
    // Settings are taken over one by one; those not listed, such as Height, keep the value the
    // object already had.
    bcdSetup.StartStop = setup.StartStop;
    bcdSetup.Protocol = setup.Protocol;
    bcdSetup.Length = setup.Length;
    bcdSetup.Width = setup.Width;
    bcdSetup.Ratio = setup.Ratio;
    bcdSetup.Align = setup.Align;
    bcdSetup.Char = setup.Char;
    bcdSetup.CheckDigit = setup.CheckDigit;
    bcdSetup.LengthAuto = setup.LengthAuto;
    // Settings outside the values the pages offer would size symbols beyond any label
    // (and overflow the arithmetic): they take their defaults.
    if (setup.Width < 0 || setup.Width > 2)
        bcdSetup.Width = 1;
    if (pdf.Width != 2 && pdf.Width != 4 && pdf.Width != 6)
        pdf.Width = 4;
    if (pdf.Aspect < 1 || pdf.Aspect > 3)
        pdf.Aspect = 2;
    if (qr.CellSize != 2 && qr.CellSize != 4 && qr.CellSize != 6)
        qr.CellSize = 4;
    if (qr.JointSpace < 1 || qr.JointSpace > 3)
        qr.JointSpace = 2;
    if (qr.JointData < 2 || qr.JointData > kBcdMaxQrParts)
        qr.JointData = kBcdMaxQrParts;
    pdf417 = pdf;
    qrcode = qr;
    data = text;
    // Typed QR data is held to what the encoder takes, as merged data is.
    if (bcdSetup.Protocol == BCD_PROTOCOL_QRCODE)
        CutToBytes(data, kBcdQrMaxData);
    numberRanges = ranges;
    rangeCount = int(count);
    // Must follow the cut of the QR data: a range that now reaches past the end is dropped whole,
    // not shortened.
    ValidateRanges();
    conversionText.Empty();
    conversionValue = 0;
    ResetQrParts(TRUE);
    Regenerate();
}

// Returns the number of bytes consumed, header included, or 0 when a read falls short. Protocol
// word 64 selects the variable-length QR record; other values take a fixed record whose size
// depends on the version.
UINT CBcdObj::ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) {
    if (ReadOldHeader(file, layout) != kOldHeaderSize)
        return 0;
    // A file exception thrown by these reads counts as a short read, so the import answers 0
    // instead of passing it on.
    auto readAll = [&](void* p, UINT n) {
        try {
            return file->Read(p, n) == n;
        } catch (CException&) {
            return false;
        }
    };
    BYTE word[2];
    if (!readAll(word, 2))
        return 0;
    const WORD protocol = Le16(word);
    CBcdPanel* panel = CBcdPanel::Get();
    if (protocol == 64) {
        BYTE h[kOldQrHead];
        if (!readAll(h, kOldQrHead))
            return 0;
        // A 16-bit count, so the buffer holds at most 65535 bytes. All n bytes are read even when
        // the text is cut later, which keeps the returned size equal to the whole record.
        const UINT n = Le16(h + 10);
        std::vector<BYTE> bytes(n);
        if (n && !readAll(bytes.data(), n))
            return 0;
        bcdSetup.Protocol = BCD_PROTOCOL_QRCODE;
        const WORD cell = Le16(h);
        // The result is one of 2, 4 and 6, the sizes Serialize accepts on loading: 3 gives 4, and
        // 5 gives 6.
        qrcode.CellSize = cell <= 1 ? 2 : cell <= 3 ? 4 : 6;
        const WORD level = Le16(h + 2);
        qrcode.Level = level == 1 ? 0 : level == 2 ? 2 : level == 3 ? 3 : 1;
        // The high bit is a flag and the low seven bits are the separator. 0xAC clears
        // SeparateFlag and gives a comma; 0x2D sets it and gives a hyphen.
        const BYTE sep = h[7];
        qrcode.SeparateFlag = (sep & 0x80) ? 0 : 1;
        const char c = char((sep & 0x80) ? (sep & 0x7F) : sep);
        int kind = 0x10;
        switch (c) {
        case 0:
        case ',':
            kind |= 1;
            break;
        case ' ':
            kind |= 4;
            break;
        case '-':
            kind |= 8;
            break;
        case '.':
            kind |= 2;
            break;
        default:
            kind |= 0x20;
            qrcode.SeparateChar = CString(c);
            break;
        }
        qrcode.SeparateKind = kind;
        qrcode.Model = 0;
        qrcode.Mask = -1;
        qrcode.Reserved = 4;
        qrcode.JointFlag = 0;
        qrcode.JointAuto = 0;
        qrcode.JointData = 16;
        qrcode.JointSpace = 2;
        data.str().assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Zero bytes end the text as the older program read it; longer data than the
        // encoder takes is cut.
        data.str().resize(strnlen(data.c_str(), data.str().size()));
        CutToBytes(data, kBcdQrMaxData);
        rangeCount = 0;
        Regenerate();
        return kOldHeaderSize + 2 + kOldQrHead + n;
    }
    const UINT size = version == 1 ? kOldRecord54 : kOldRecord113;
    // Sized for the longer record and zeroed; the 54-byte one fills only the front, where both
    // share the same offsets up to the text.
    BYTE r[kOldRecord113] = {};
    if (!readAll(r, size))
        return 0;
    bcdSetup.Protocol = protocol;
    bcdSetup.Width = Le16(r);
    const WORD length = Le16(r + 4);
    // A stored length of 0 means automatic, and Length then takes the protocol's upper limit.
    if (length == 0) {
        bcdSetup.LengthAuto = 1;
        int lo = 0, hi = 0;
        CBcdPanel::GetProtocolLimit(protocol, &lo, &hi);
        bcdSetup.Length = hi;
    } else {
        bcdSetup.LengthAuto = 0;
        bcdSetup.Length = length;
    }
    bcdSetup.Char = Le16(r + 8) == 0 ? 1 : 0;
    bcdSetup.Align = Le16(r + 10);
    bcdSetup.CheckDigit = Le16(r + 12);
    bcdSetup.Ratio = Le16(r + 14);
    // The text starts at byte 18. The short record leaves 54 - 18 = 36 bytes; in the long one 18 +
    // 91 = 109, where the four-byte value tested below begins.
    const int dataRoom = size == kOldRecord54 ? 36 : 91;
    const char* raw = reinterpret_cast<const char*>(r + 18);
    // The search for the ending zero is bounded because a full text field need not contain one.
    std::string text(raw, strnlen(raw, size_t(dataRoom)));
    for (auto& rg : numberRanges)
        rg = {-1, -1};
    rangeCount = 0;
    if (size == kOldRecord54) {
        data.str() = text;
        // The short record has only a flag for numbering, so the range covers the whole text.
        // Empty text gets none, as {0, 0} is not a valid range.
        if (Le16(r + 16) != 0 && !text.empty()) {
            numberRanges[0] = {0, int(text.size())};
            rangeCount = 1;
        }
    } else if (Le32(r + 109) == 0) {
        // Here the markers stand in the text and are taken out, while ranges are noted as output
        // positions. With the alternative markers, AB>12<C becomes AB12C with the range {2, 4}.
        const BOOL alt = panel && panel->alternativeMarkers;
        const char open = alt ? '>' : kBcdMarkOpen, close = alt ? '<' : kBcdMarkClose;
        std::string out;
        int start = -1;
        for (char c : text) {
            if (c == open) {
                // A second opening marker before a closing one moves the start, so the range
                // begins at the later marker.
                start = int(out.size());
            } else if (c == close) {
                // Pairs beyond the object's 30 ranges are taken out but not counted.
                if (start >= 0 && rangeCount < kBcdMaxRanges)
                    numberRanges[size_t(rangeCount++)] = {start, int(out.size())};
                // Clearing the start makes a further closing marker vanish without forming a
                // range.
                start = -1;
            } else {
                out += c;
            }
        }
        data.str() = out;
    } else {
        data.str() = text;
    }
    // Also drops the empty range left by a marker pair with nothing between.
    ValidateRanges();
    Regenerate();
    return kOldHeaderSize + 2 + size;
}

// ------------------------------------------------------------------ attributes and questions

void CBcdObj::GetTypeName(CString& out) const {
    if (!out.LoadString(IDS_BCD_TYPE))
        out = "Barcode";
}

CZvPanel* CBcdObj::GetPanel() const {
    return CBcdPanel::Get();
}

BOOL CBcdObj::LoadAttrsFromPanel(DWORD mask, int colorSelector, CObject* holder) {
    BOOL r = CZvObj::LoadAttrsFromPanel(mask, colorSelector, holder);
    if (mask != ZV_ATTR_ALL)
        return r;
    // A holder of another class makes the cast give null; the barcode settings then stay unchanged
    // and the base class's answer is returned.
    CBcdPanel* panel = holder ? DYNAMIC_DOWNCAST(CBcdPanel, holder) : CBcdPanel::Get();
    if (!panel)
        return r;
    bcdSetup = panel->bcdSetup;
    pdf417 = panel->pdf417;
    qrcode = panel->qrcode;
    return TRUE;
}

BOOL CBcdObj::SaveAttrsToPanel(DWORD mask, int colorSelector, CObject* holder) {
    BOOL r = FALSE;
    // ZV_ATTR_OWN skips the base class, and since the barcode settings go out only for
    // ZV_ATTR_ALL, that mask saves nothing and returns FALSE.
    if (mask != ZV_ATTR_OWN)
        r = CZvObj::SaveAttrsToPanel(mask, colorSelector, holder);
    if (mask != ZV_ATTR_ALL)
        return r;
    CBcdPanel* panel = holder ? DYNAMIC_DOWNCAST(CBcdPanel, holder) : CBcdPanel::Get();
    if (!panel)
        return r;
    panel->bcdSetup = bcdSetup;
    panel->pdf417 = pdf417;
    panel->qrcode = qrcode;
    return TRUE;
}

CZvObj* CBcdObj::Clone() const {
    // The constructor fills the new object from the panel, so the copying below has to come after
    // it.
    auto* copy = new CBcdObj(m_position);
    copy->CopyBase(this);
    copy->bcdSetup = bcdSetup;
    copy->pdf417 = pdf417;
    copy->qrcode = qrcode;
    copy->conversionText = conversionText;
    copy->conversionValue = conversionValue;
    copy->qrPartCount = qrPartCount;
    copy->qrParts = qrParts;
    copy->rangeCount = rangeCount;
    copy->numberRanges = numberRanges;
    copy->data = data;
    copy->mergedText = mergedText;
    // Init may have set this from the panel's state, which says nothing about the object being
    // cloned.
    copy->protocolNotChosen = FALSE;
    // The generated symbol is not copied but rebuilt from the copied data. With empty data the
    // copy keeps Init's param, whose protocol is NONE, so IsValid is false.
    if (!copy->data.IsEmpty())
        copy->Regenerate();
    return copy;
}

BOOL CBcdObj::SetRotation(int angle) {
    BOOL r = CZvObj::SetRotation(angle);
    // Extents are computed as right minus left and bottom minus top, so reversed edges would make
    // them negative.
    m_position.NormalizeRect();
    return r;
}

BOOL CBcdObj::Query(int code, LPARAM argument, void* out) {
    switch (code) {
    case kQuery12:
        return CBcdPanel::IsProtocolAvailableStatic(bcdSetup.Protocol) && rangeCount > 0;
    // The answer is a set of bits passed through BOOL, not a yes or no.
    case kQuery14:
        return BOOL(kFieldTypes);
    default:
        return CZvObj::Query(code, argument, out);
    }
}

void CBcdObj::GetText(CString& out) const {
    out = (HasMergeLink() && !mergedText.IsEmpty()) ? mergedText : data;
}

// Changes only the data. Ranges are not rechecked and the symbol is not rebuilt, so Merge calls
// Regenerate afterwards.
void CBcdObj::SetText(const CString& text, int) {
    data = text;
}

void CBcdObj::Merge(IObjMergeLink* merge, BOOL showNames) {
    if (!merge || !m_pMergeField || m_pMergeField == LegacyLinkMarker())
        return;
    CString name, value;
    merge->GetFieldName(name, m_pMergeField);
    merge->GetFieldText(value, m_pMergeField);
    (void)showNames;
    // The field's name becomes the data and its value the merged text. GetText prefers the value,
    // so an empty one shows the name. Both must be set before Regenerate.
    SetText(name, 0);
    mergedText = value;
    Regenerate();
}

void RegisterBarcodeClasses() {
    for (CRuntimeClass* cls : {RUNTIME_CLASS(CBcdObj), RUNTIME_CLASS(CBcdPanel)})
        CRuntimeClass::Register(cls);
}
