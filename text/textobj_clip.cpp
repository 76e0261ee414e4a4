// The text object on the clipboard: plain text for other programs and the native
// records that keep every character's font.
#include "text/nativetext.h"
#include "text/textobj.h"

#include <algorithm>

// Both outputs are emptied first, so a FALSE return for an empty selection leaves nothing old in
// them.
BOOL CTextObj::CopySelection(CString& plain, std::vector<BYTE>& native) {
    plain.Empty();
    native.clear();
    LoadSelection();
    const int lo = std::clamp(std::min(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
    const int hi = std::clamp(std::max(m_nSelAnchor, m_nSelEnd), 0, m_nLength);
    if (lo == hi)
        return FALSE;
    std::string s;
    std::vector<NativeTextChar> chars;
    int index = 0;
    for (POSITION p = m_runs.GetHeadPosition(); p && index < hi;) {
        const CZvString* run = static_cast<const CZvString*>(m_runs.GetNext(p));
        // index counts characters over all the runs while i counts inside this one, so both must
        // advance even for characters that are skipped.
        for (INT_PTR i = 0; i < run->GetSize(); ++i, ++index) {
            if (index < lo || index >= hi)
                continue;
            const WORD ch = run->GetAt(i);
            chars.push_back({run->m_font, ch});
            // A double-byte character holds its lead byte in the high half, so 0x82A0 is written
            // as 82 and then A0. The plain text also gets a line feed after each CR, which the
            // native records don't.
            if (ch >> 8)
                s += char(ch >> 8);
            s += char(ch & 0xFF);
            if (ch == kCR)
                s += '\n';
        }
    }
    plain = CString(s.c_str(), int(s.size()));
    native = WriteNativeText(chars);
    return TRUE;
}

BOOL CTextObj::PasteText(const BYTE* native, size_t nativeSize, const CString* plain) {
    std::vector<NativeTextChar> chars;
    // Native records win because they carry fonts; if they are absent or can't be read, the plain
    // text is used instead.
    if (native && ReadNativeText(native, nativeSize, chars)) {
        LoadSelection();
        DeleteChars(0);
        for (const NativeTextChar& c : chars) {
            // InsertChar is given only the character, so its font has to be set in m_fontMain
            // beforehand.
            m_fontMain = c.font;
            InsertChar(c.ch);
        }
    } else if (plain && !plain->IsEmpty()) {
        SetText(*plain, TRUE);
    } else {
        return FALSE;
    }
    RecalcLayout(TRUE, 0);
    return TRUE;
}
