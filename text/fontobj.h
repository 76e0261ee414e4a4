// CFontObj: the base of every label object that shows text in a font. It carries the
// object's current font and the single- and double-byte fonts it falls back on, and
// is how other object kinds reach the font defaults.
#pragma once

#include "text/fontpanel.h"

#include "document/objects/zvobj.h"

class QImage;

class CFontObj : public CZvObj {
    DECLARE_SERIAL(CFontObj)
public:
    static constexpr DWORD kFontGroup = 0x100;
    static constexpr DWORD kTextLayoutGroup = 0x200;
    // Kinds with a sheet of their own (pages before the common ones) ask the shell for
    // it with this bit in the page mask; the common sheet's mask lacks it.
    static constexpr UINT kOwnSheet = 0x8000;

    CFontObj();
    explicit CFontObj(const CRect& position);

    void Serialize(CArchive& ar) override;
    CZvPanel* GetPanel() const override;
    DWORD GetAttrMask(DWORD mask) const override;
    BOOL LoadAttrsFromPanel(DWORD mask, int which, CObject* source) override;
    BOOL SaveAttrsToPanel(DWORD mask, int which, CObject* panel) override;
    CZvObj* Clone() const override;

    void CopyBase(const CFontObj* source);
    // Copies the main font's face, names and those sizes and effects this kind uses.
    virtual BOOL CopyFontAttrs(const CFontObj* source, BOOL fontOnly);
    // The font page of the property sheet, both ways: the object's three records
    // fill the page, or the page's current, single- and double-byte fonts come back.
    virtual void ExchangeFontPage(class CFontPageModel& page, BOOL save);
    // Makes every font name an installed face; TRUE when one changed.
    virtual BOOL ValidateFonts();

    static CFontPanel* GetFontPanel() { return ::GetFontPanel(); }
    // Takes the 154-byte font definition of an older-format record as the main font
    // (the installed variant of its face and style) and sets the single- and
    // double-byte fonts by its character set. Point stays in points.
    void ImportOldFont(const BYTE* definition);
    // A picture in a rectangle's bottom-left corner, at most its own pixel size.
    static void DrawViaBitmap(CDC* dc, const RECT& rect, const QImage& picture);
    // The double-byte font with the sizes and effects of the main font.
    void GetMultiByteFont(FONTREC& out) const;

    FONTREC m_fontMain{};
    FONTREC m_fontSingleByte{};
    FONTREC m_fontMultiByte{};

protected:
    void InitFonts();
    // The kind's own sheet through the shell, with its type name as caption; TRUE after OK.
    BOOL RunOwnSheet();
};

// The ENUMLOGFONT part of a font record.
void CopyFontFace(FONTREC& to, const ENUMLOGFONT& from);
void CopyFontFace(FONTREC& to, const FONTREC& from);
// An older-format 154-byte font definition as a font record, without looking up an
// installed face; the style flags follow italic and weight.
void ConvertLegacyFont(FONTREC& out, const BYTE* definition);
constexpr size_t kLegacyFontSize = 154;
// Whether two records name the same installed face, style and character set.
bool SameInstalledFont(const FONTREC& a, const FONTREC& b);
// Style flags implied by the LOGFONT (1 italic, 2 bold).
DWORD FontStyleBits(const LOGFONT& lf);
