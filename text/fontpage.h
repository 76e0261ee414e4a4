// The logic of the font page of every text-like object: the single- and double-byte
// faces, the style of the current face, size, effect, underline and strikeout, and
// the font records read back from them. A page widget or a test drives it; the style
// lists are those of the font defaults (CFontPanel::BuildStyleList).
#pragma once

#include "text/fontrec.h"

#include "platform/core/cstring.h"

#include <vector>

class CFontPageModel {
public:
    CFontPageModel();

    // ---- filled by the object
    void SetFontRecord(const FONTREC& rec);
    void SetSingleByteFace(const FONTREC& rec);
    void SetMultiByteFace(const FONTREC& rec);

    // ---- opening: the faces of the shared display list, split by character set;
    // without double-byte faces every face stands in the single-byte list and the
    // double-byte choice is disabled.
    void Open();
    const std::vector<CString>& SingleByteFaces() const { return m_singleByteFaces; }
    const std::vector<CString>& MultiByteFaces() const { return m_multiByteFaces; }
    BOOL IsMultiByteEnabled() const { return m_bMultiByteEnabled; }
    BOOL IsSizeEnabled() const {
        return !m_strSize.IsEmpty() && m_strSize[0] != '-' && BYTE(m_strSize[0]) != 0xFF;
    }

    // ---- the user's changes
    // The face box of one kind takes the focus: its face becomes the current one.
    void FocusFace(BOOL singleByte);
    // A face chosen in the current face box: its styles replace the current list; the
    // style index is kept when the new list has it, else the last style is chosen.
    void ChooseFace(const CString& face);
    void ChooseStyle(int index);
    // The names of the current face's styles and the chosen one's index (-1: none).
    std::vector<CString> StyleNames() const;
    int StyleIndex() const;

    // ---- reading back (the record's -1 fields stay -1)
    void GetFontRecord(FONTREC& rec) const;
    void GetSingleByteRecord(FONTREC& rec) const;
    void GetMultiByteRecord(FONTREC& rec) const;
    void OnOK();

    // A size in label units as the size box shows it (points, one decimal when needed).
    static CString FormatPoints(LONG point);

    CString m_strStyle;
    int m_nEffect = -1;
    CString m_strSingleByteFace;
    CString m_strSize;
    int m_nUnderline = -1;
    int m_nStrikeout = -1;
    CString m_strMultiByteFace;
    BOOL m_bModified = FALSE;
    BOOL m_bSingleByteCurrent = TRUE;
    std::vector<ENUMLOGFONT> m_singleByteStyles;
    std::vector<ENUMLOGFONT> m_multiByteStyles;

private:
    const std::vector<ENUMLOGFONT>& CurrentStyles() const {
        return m_bSingleByteCurrent ? m_singleByteStyles : m_multiByteStyles;
    }
    // Steps 1 and 3 of reading a record: the style entry and the lines.
    void FillStyleAndLines(FONTREC& rec, const std::vector<ENUMLOGFONT>& styles) const;
    LONG SizeAsUnits() const;

    std::vector<CString> m_singleByteFaces;
    std::vector<CString> m_multiByteFaces;
    BOOL m_bMultiByteEnabled = TRUE;
};

// The underline and strikeout box: items 0 none, 1 a single line, 2 a double line.
// The y positions of an item's lines in a row from top of the given height.
std::vector<int> TextLinePositions(int item, int top, int height);
