// Text records of the older flat label format. Every size, length and offset such a
// record states is checked against the bytes it really holds before it is used.
#include "text/textobj.h"

#include "document/objects/obj_seams.h"
#include "platform/core/dbcs.h"
#include "platform/core/exceptions.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr DWORD kTagText = 0x80000011, kTagAttrs = 0x80000012, kTagFont = 0x80000014,
                kTagRange = 0x80000015, kTagEnd = 0x80000002;
constexpr LONG kMinPoint = 10, kMaxPoint = 32767;

int S16(const BYTE* p) {
    return SHORT(WORD(p[0] | p[1] << 8));
}

void FillLegacyFont(FONTREC& f, const BYTE* d) {
    f = FONTREC{};
    f.lf.lfHeight = S16(d + 0);
    f.lf.lfWidth = S16(d + 2);
    f.lf.lfEscapement = S16(d + 4);
    f.lf.lfOrientation = S16(d + 6);
    f.lf.lfWeight = S16(d + 8);
    f.lf.lfItalic = d[10];
    f.lf.lfUnderline = d[11];
    f.lf.lfStrikeOut = d[12];
    f.lf.lfCharSet = d[13];
    f.lf.lfOutPrecision = d[14];
    f.lf.lfQuality = d[16];
    f.lf.lfPitchAndFamily = d[17];
    std::memcpy(f.lf.lfFaceName, d + 18, LF_FACESIZE);
    std::memcpy(f.fullName, d + 50, LF_FULLFACESIZE);
    std::memcpy(f.styleName, d + 114, LF_FACESIZE);
    // Names from outside end inside their fields.
    f.lf.lfFaceName[LF_FACESIZE - 1] = 0;
    f.fullName[LF_FULLFACESIZE - 2] = 0;
    f.styleName[LF_FACESIZE - 1] = 0;
    f.Point = S16(d + 146);
    f.Underline = S16(d + 148);
    f.Strikeout = S16(d + 150);
    static const LONG kEffects[7] = {0, 1, 2, 4, 5, 3, 6};
    const WORD code = WORD(d[152] | d[153] << 8);
    // A code the table does not know draws plainly.
    f.Effect = code < 7 ? kEffects[code] : 0;
}

} // namespace

void ConvertLegacyFont(FONTREC& out, const BYTE* definition) {
    FillLegacyFont(out, definition);
    out.flags = FontStyleBits(out.lf);
}

void CFontObj::ImportOldFont(const BYTE* definition) {
    FillLegacyFont(m_fontMain, definition);
    const DWORD style = FontStyleBits(m_fontMain.lf);
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, m_fontMain.lf.lfFaceName, LF_FACESIZE);
    ENUMLOGFONT elf;
    if (GetFontPanel()->FindStyleVariant(face, style, elf))
        CopyFontFace(m_fontMain, elf);
    m_fontMain.flags = style;
    if (IsMultiByteCharSet(m_fontMain.lf)) {
        m_fontMultiByte = m_fontMain;
        m_fontSingleByte = GetFontPanel()->m_singleByteFont;
    } else {
        m_fontSingleByte = m_fontMain;
        GetFontPanel()->GetCurrentFont(m_fontMultiByte);
    }
}

namespace {

// The bytes of one record, read in order: exactly as many as asked, never more than the
// file still holds, and a count of all that was taken.
class OldRecordReader {
public:
    explicit OldRecordReader(CFile* file) : m_file(file) {}

    bool Read(void* to, UINT n) {
        try {
            if (m_file->Read(to, n) != n)
                return false;
        } catch (CException&) {
            return false;
        }
        m_total += n;
        return true;
    }
    bool ReadDword(DWORD& out) {
        BYTE b[4];
        if (!Read(b, 4))
            return false;
        out = DWORD(b[0] | b[1] << 8 | b[2] << 16 | DWORD(b[3]) << 24);
        return true;
    }
    DWORD Remaining() const {
        const DWORD len = m_file->GetLength(), pos = m_file->GetPosition();
        return len > pos ? len - pos : 0;
    }
    UINT Total() const { return m_total; }

private:
    CFile* m_file;
    UINT m_total = 0;
};

// A font block's definition in label units.
FONTREC OldBlockFont(const BYTE* definition) {
    FONTREC f;
    ConvertLegacyFont(f, definition);
    f.Point = std::clamp<LONG>(f.Point * 10, kMinPoint, kMaxPoint);
    f.lf.lfHeight = -f.Point;
    f.lf.lfWidth = std::clamp<LONG>(f.lf.lfWidth * 720 / 180, 0, kMaxPoint);
    return f;
}

} // namespace

// What the tagged blocks after the body hold, and the text cut into characters.
struct CTextObj::OldText {
    std::vector<BYTE> text, attrs;
    std::map<BYTE, FONTREC> fonts;   // by attribute code
    std::vector<NUMBERRANGE> ranges; // in byte offsets
    int length = 0;                  // bytes of text in use
    // Characters with their first byte; a lead byte without its trail is left out.
    struct Char {
        WORD ch;
        int byte;
    };
    std::vector<Char> chars;

    // The blocks up to the end tag; false for a damaged or short record.
    bool ReadBlocks(OldRecordReader& in);
    // Fills chars from the first length bytes of text.
    void SplitCharacters();

    BYTE AttrAt(int i) const { return i >= 0 && i < int(attrs.size()) ? attrs[size_t(i)] : 0; }
    // The character index of a byte offset.
    int IndexOf(int byteOffset) const {
        int n = 0;
        while (n < int(chars.size()) && chars[size_t(n)].byte < byteOffset)
            ++n;
        return n;
    }
};

UINT CTextObj::ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) {
    if (!file)
        return 0;
    OldRecordReader in(file);
    BYTE skipped[8], header[24];
    if (!in.Read(skipped, sizeof skipped) || !in.Read(header, sizeof header) ||
        !ParseOldHeader(header, layout))
        return 0;
    const BYTE flags = header[2];
    m_nTextOption = (flags & 0x04) ? 0 : (flags & 0x01) ? 1 : 2;
    const UINT bodySize = version == 1 ? 204 : 210;
    BYTE body[210];
    if (!in.Read(body, bodySize))
        return 0;
    const int storedLength = ApplyOldBody(flags, body, version);

    OldText old;
    if (!old.ReadBlocks(in))
        return 0;
    // The stored length never reaches past the text block.
    old.length = std::min<int>(storedLength, int(old.text.size()));
    old.SplitCharacters();
    MakeOldRuns(old);
    MakeOldRanges(old);
    m_nSelAnchor = m_nSelEnd = 0;
    m_bNewText = FALSE;
    RecalcLayout(m_nTextOption == 0, 0);
    return in.Total();
}

int CTextObj::ApplyOldBody(BYTE flags, const BYTE* body, UINT version) {
    const int fontAt = version == 1 ? 18 : 24, lengthAt = version == 1 ? 174 : 180;
    m_nLinePitch = body[11] == 1 ? -25 : body[11] == 2 ? 0 : 25;
    m_nCharPitch = 0;
    m_nOrientation = S16(body + 12) != 0 ? 1 : 0;
    const int align = S16(body + 14);
    m_nHAlign = align == 2 ? 0 : align == 1 ? 1 : 2;
    m_nVAlign = 0;
    const int storedLength = std::max(0, S16(body + lengthAt));
    ImportOldFont(body + fontAt);
    m_fontMain.Point = std::clamp<LONG>(m_fontMain.Point * 10, kMinPoint, kMaxPoint);
    if (m_nOrientation == 0)
        m_nRotation = (flags & 0x10) ? 270 : 0;
    else
        m_nRotation = (flags & 0x10) ? 180 : 270;
    m_rcText = m_position;
    m_bInEdit = FALSE;
    return storedLength;
}

bool CTextObj::OldText::ReadBlocks(OldRecordReader& in) {
    for (;;) {
        DWORD tag = 0, size = 0;
        if (!in.ReadDword(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (!in.ReadDword(size))
            return false;
        // A size past the end of the file is a damaged record, not a reason to allocate.
        if (size > in.Remaining())
            return false;
        std::vector<BYTE> block(size);
        if (size && !in.Read(block.data(), UINT(size)))
            return false;
        switch (tag) {
        case kTagText:
            text = std::move(block);
            break;
        case kTagAttrs:
            attrs = std::move(block);
            break;
        case kTagFont:
            if (block.size() >= 9 + kLegacyFontSize)
                fonts[block[8]] = OldBlockFont(block.data() + 9);
            break;
        case kTagRange:
            if (block.size() >= 12)
                ranges.push_back({S16(block.data() + 8), S16(block.data() + 10)});
            break;
        default:
            break;
        }
    }
}

void CTextObj::OldText::SplitCharacters() {
    for (int k = 0; k < length;) {
        const BYTE b = text[size_t(k)];
        if (IsDBCSLeadByte(b)) {
            if (k + 1 < length && text[size_t(k + 1)] >= 0x40) {
                chars.push_back({WORD(b << 8 | text[size_t(k + 1)]), k});
                k += 2;
            } else {
                ++k;
            }
        } else {
            chars.push_back({WORD(b), k});
            ++k;
        }
    }
}

void CTextObj::MakeOldRuns(const OldText& old) {
    const auto& chars = old.chars;
    DeleteRuns();
    CFontPanel* panel = GetFontPanel();
    panel->ValidateFont(m_fontMain);
    size_t c = 0;
    while (c < chars.size()) {
        const int offset = chars[c].byte;
        if (auto it = old.fonts.find(old.AttrAt(offset)); it != old.fonts.end())
            m_fontMain = it->second;
        // The run reaches the first byte that is a CR, the text's last byte or has a
        // different code than the byte after it.
        int j = offset;
        while (j < old.length - 1 && old.text[size_t(j)] != kCR &&
               old.AttrAt(j) == old.AttrAt(j + 1))
            ++j;
        std::vector<WORD> runChars;
        while (c < chars.size() && chars[c].byte <= j)
            runChars.push_back(chars[c++].ch);
        if (runChars.empty())
            continue;
        panel->ValidateFont(m_fontMain);
        CZvString* run = NewRun();
        run->InsertChars(0, runChars.data(), int(runChars.size()));
        run->m_font = m_fontMain;
        run->SetColors(*this);
        m_runs.AddTail(run);
    }
    m_nLength = int(chars.size());
    m_nCaret = 0;
}

void CTextObj::MakeOldRanges(const OldText& old) {
    for (const NUMBERRANGE& r : old.ranges) {
        if (r.first < 0 || r.end <= r.first)
            continue;
        const int first = old.IndexOf(r.first), end = old.IndexOf(r.end);
        if (first >= end || end > m_nLength)
            continue;
        // Ranges stay apart: one that meets a range already made is left out.
        const bool meets = std::any_of(m_ranges.begin(), m_ranges.end(), [&](const NUMBERRANGE& o) {
            return first < o.end && o.first < end;
        });
        if (meets)
            continue;
        m_nSelAnchor = first;
        m_nSelEnd = end;
        ToggleNumberingRange();
    }
}
