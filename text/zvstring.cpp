// The run's data, editing and its archive record.
#include "text/zvstring.h"

#include "document/objects/obj_profile.h"
#include "document/objects/zvobj.h"
#include "platform/core/archive.h"
#include "platform/core/dbcs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

IMPLEMENT_SERIAL(CZvString, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// Process-wide tables from the resource library, loaded once: the double-byte blank (with
// the text object's character classes) and the character sets counted as multi-byte
// (by the first font panel).
WORD g_doubleByteBlank = 0;
std::vector<BYTE> g_multiByteCharSets{GB2312_CHARSET};

// The largest em height and character width a font can be realised at: glyph cell
// increments are 16-bit.
constexpr LONG kMaxFontUnits = 32767;
constexpr LONG kMinPoint = 10;
constexpr int kMinCharPitch = -100, kMaxCharPitch = 100;

} // namespace

void BoundStoredFont(FONTREC& font) {
    // Names from a file may lack their terminator; the face name and the style name
    // are cut at their last byte. The full name's last byte is the style marker and
    // stays: the full name is only ever read within its field.
    font.lf.lfFaceName[LF_FACESIZE - 1] = 0;
    font.styleName[LF_FACESIZE - 1] = 0;
    // Sizes are taken within what the editor and the font engine accept; -1 marks an
    // attribute the owner does not use.
    if (font.Point != -1)
        font.Point = std::clamp<LONG>(font.Point, kMinPoint, kMaxFontUnits);
    font.lf.lfWidth = std::clamp<LONG>(font.lf.lfWidth, 0, kMaxFontUnits);
    if (font.Effect < 0 || font.Effect > 6)
        font.Effect = font.Effect == -1 ? -1 : 0;
    font.Underline = std::clamp<LONG>(font.Underline, -1, 2);
    font.Strikeout = std::clamp<LONG>(font.Strikeout, -1, 2);
}

int IsMultiByteCharSet(BYTE charSet) {
    if (charSet == SHIFTJIS_CHARSET)
        return 2;
    return std::find(g_multiByteCharSets.begin(), g_multiByteCharSets.end(), charSet) !=
                   g_multiByteCharSets.end()
               ? 1
               : 0;
}

void AddMultiByteCharSet(BYTE charSet) {
    if (!IsMultiByteCharSet(charSet))
        g_multiByteCharSets.push_back(charSet);
}

WORD CZvString::DoubleByteBlank() {
    return g_doubleByteBlank ? g_doubleByteBlank : 32;
}
void CZvString::SetDoubleByteBlank(WORD ch) {
    g_doubleByteBlank = ch;
}

CZvString::CZvString() {
    Init();
}

CZvString::CZvString(const FONTREC& font) : m_font(font) {
    Init();
}

CZvString::CZvString(const CZvString& other)
    : CWordArray(other), m_font(other.m_font), m_nTextAlign(other.m_nTextAlign),
      m_nRotation(other.m_nRotation), m_bVertical(other.m_bVertical), m_crLine(other.m_crLine),
      m_crFill(other.m_crFill), m_crBack(other.m_crBack), m_nCharPitch(other.m_nCharPitch) {
    int align = m_nTextAlign;
    Init();
    m_nTextAlign = align;
}

CZvString::~CZvString() = default;

namespace {
// Process-wide: serial numbers are unique across every run the process makes.
std::atomic<std::uint64_t> g_runSerial{1};
} // namespace

std::uint64_t CZvString::NextCreationSerial() {
    return g_runSerial.load();
}

void CZvString::Init() {
    m_nSerial = g_runSerial.fetch_add(1);
    int unit = EditorServices().GetInt("Font", "FontPixelUnit", 64);
    m_nPixelUnit = std::clamp(unit, 1, 64);
    m_nTextAlign = ZV_ALIGN_BASELINE_LEFT;
    m_nLineAscent = m_nLineDescent = 0;
    if (g_doubleByteBlank == 0)
        g_doubleByteBlank = 32;
}

CZvString& CZvString::operator=(const CZvString& other) {
    if (this == &other)
        return *this;
    CWordArray::operator=(other);
    m_ptOrigin = other.m_ptOrigin;
    m_nAdvance = other.m_nAdvance;
    m_nHeight = other.m_nHeight;
    m_nAscent = other.m_nAscent;
    m_nInkLeft = other.m_nInkLeft;
    m_nInkRight = other.m_nInkRight;
    m_font = other.m_font;
    m_nTextAlign = other.m_nTextAlign;
    m_nRotation = other.m_nRotation;
    m_bVertical = other.m_bVertical;
    m_nLineAscent = other.m_nLineAscent;
    m_nLineDescent = other.m_nLineDescent;
    m_crLine = other.m_crLine;
    m_crFill = other.m_crFill;
    m_crBack = other.m_crBack;
    m_nCharPitch = other.m_nCharPitch;
    return *this;
}

// ---- editing

void CZvString::InsertChars(int index, const WORD* chars, int count) {
    if (!chars || count <= 0)
        return;
    index = std::clamp(index, 0, int(GetSize()));
    m_data.insert(m_data.begin() + index, chars, chars + count);
}

void CZvString::InsertString(int index, const char* text, int byteCount) {
    if (!text || byteCount <= 0)
        return;
    std::vector<WORD> chars;
    for (int i = 0; i < byteCount;) {
        BYTE b = BYTE(text[i]);
        if (IsDBCSLeadByte(b) && i + 1 < byteCount) {
            chars.push_back(WORD((b << 8) | BYTE(text[i + 1])));
            i += 2;
        } else {
            chars.push_back(b);
            ++i;
        }
    }
    InsertChars(index, chars.data(), int(chars.size()));
}

void CZvString::Delete(int index, int count) {
    int n = int(GetSize());
    if (index < 0 || index >= n)
        return;
    if (count < 0 || index + count > n)
        count = n - index;
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
}

void CZvString::AppendChars(const CZvString& other) {
    Append(other);
}

void CZvString::SetFontSize(int width, int point) {
    m_font.lf.lfWidth = width;
    m_font.Point = point;
}

void CZvString::SetColors(const CZvObj& object) {
    m_crLine = object.GetColor(2);
    m_crFill = object.GetColor(1);
    m_crBack = object.GetColor(3);
}

BOOL CZvString::EndsWithNewline() const {
    return !m_data.empty() && m_data.back() == 13;
}

// ---- facts shared by layout and the renderers

int CZvString::EffectiveAngle() const {
    int a = (m_nRotation + (m_bVertical ? 900 : 0)) % 3600;
    return a < 0 ? a + 3600 : a;
}

bool CZvString::IsSyntheticBold() const {
    return m_font.lf.lfWeight >= 500 && MarkerAsksBold(m_font);
}

bool CZvString::IsSyntheticItalic() const {
    return m_font.lf.lfItalic != 0 && MarkerAsksItalic(m_font);
}

bool CZvString::IsMultiByte() const {
    return IsMultiByteCharSet(m_font.lf) != 0;
}

int CZvString::VisibleCount() const {
    int n = int(GetSize());
    for (int i = 0; i < n; ++i)
        if (m_data[size_t(i)] == 13)
            return i;
    return n;
}

bool CZvString::IsBlankChar(UINT ch) {
    return ch == 32 || ch == DoubleByteBlank();
}

// ---- archive

void CZvString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD(m_data.size()));
        for (WORD c : m_data)
            ar << c;
        ar.Write(&m_font, sizeof m_font);
        ar << DWORD(0);
        ar << DWORD(m_nTextAlign);
        // The rotation is written as the signed value, so that negative angles
        // (arranged text turns characters by -angle) come back unchanged.
        ar << DWORD(m_nRotation);
        ar << DWORD(m_bVertical);
        ar << DWORD(0); // no extra words
        ar << DWORD(m_nCharPitch);
        ar << kArchiveVersion;
        ar << DWORD(m_crLine) << DWORD(m_crFill) << DWORD(m_crBack);
        ar.WriteObject(nullptr);
        return;
    }
    ReadBody(ar);
}

void CZvString::ReadBody(CArchive& ar) {
    // Characters arrive in chunks, so a forged count allocates no more than the
    // bytes that are actually there.
    DWORD count = ar.ReadCount();
    std::vector<WORD> chars;
    constexpr DWORD kChunk = 4096;
    while (chars.size() < count) {
        size_t old = chars.size();
        size_t n = std::min<size_t>(count - old, kChunk);
        chars.resize(old + n);
        ar.EnsureRead(chars.data() + old, UINT(n * sizeof(WORD)));
    }

    FONTREC font;
    ar.EnsureRead(&font, sizeof font);
    BoundStoredFont(font);
    if (font.lf.lfItalic)
        font.flags |= FONTREC_ITALIC;
    if (font.lf.lfWeight >= 500)
        font.flags |= FONTREC_BOLD;

    DWORD reserved, align, rotation, vertical, extra, pitch, version;
    ar >> reserved >> align >> rotation >> vertical >> extra >> pitch >> version;
    COLORREF line = m_crLine, fill = m_crFill, back = m_crBack;
    if (version >= 102) {
        DWORD l, f, b;
        ar >> l >> f >> b;
        line = l;
        fill = f;
        back = b;
        // An embedded picture object, which older versions kept here: read it and a
        // second picture body behind it, then drop both. The slot may hold a reference
        // to an object read before, which belongs to its own record: only what this
        // read made is freed, and later references to it read as null.
        const CRuntimeClass* imageClass = CRuntimeClass::FromName("CImageObj");
        const size_t mark = ar.GetLoadMark();
        CObject* picture = ar.ReadObject(imageClass);
        if (picture) {
            const bool owned = ar.MadeSince(mark, picture);
            CRuntimeClass* cls = picture->GetRuntimeClass();
            auto drop = [&] {
                ar.ForgetObjectsSince(mark);
                if (owned)
                    delete picture;
            };
            if (!imageClass) {
                drop();
                AfxThrowArchiveException(CArchiveException::badClass);
            }
            std::unique_ptr<CObject> second(cls->CreateObject());
            try {
                if (second)
                    second->Serialize(ar);
            } catch (...) {
                second.reset();
                drop();
                throw;
            }
            second.reset();
            drop();
        }
    }
    // Extra words of later versions: skipped one by one (no allocation).
    for (DWORD i = 0; i < extra; ++i) {
        DWORD ignored;
        ar >> ignored;
    }

    m_data = std::move(chars);
    m_font = font;
    m_nTextAlign = int(align);
    // The angle is the low word taken as signed: files that kept only the low 16
    // bits and files with garbage in the high word both read back the angle.
    m_nRotation = SHORT(rotation & 0xFFFF);
    m_bVertical = int(vertical & 1);
    // Within the editor's range, so that spacing arithmetic cannot overflow.
    m_nCharPitch = std::clamp(int(pitch), kMinCharPitch, kMaxCharPitch);
    if (version == 0) {
        if (reserved == 1)
            m_nCharPitch = 50;
        else if (reserved == 2)
            m_nCharPitch = 100;
    }
    m_crLine = line;
    m_crFill = fill;
    m_crBack = back;
    m_glyphs.clear();
}
