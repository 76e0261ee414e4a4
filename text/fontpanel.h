// CFontPanel: the default fonts of every text-like object kind (one single-byte and
// one double-byte record), their profile sections, and the process-wide knowledge of
// the installed faces: the usable display faces, the character sets that count as
// multi-byte and whether the system has multi-byte faces at all. CFontStatus: the
// small font state the property dock shows and sends back.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "text/fontrec.h"

#include "document/objects/zvpanel.h"
#include "platform/core/cstring.h"

#include <functional>
#include <vector>

class CFontStatus : public CObject {
    DECLARE_DYNCREATE(CFontStatus)
public:
    // Which fields a status applies when it stands in for a panel.
    enum : DWORD {
        kFace = 1,
        kSize = 2,
        kStyle = 4,
        kEffect = 8,
        kStrikeout = 16,
        kUnderline = 32
    };
    CString m_strFace;
    DWORD m_nStyle = 0; // FONTREC_ITALIC | FONTREC_BOLD
    DWORD m_nPoint = 0;
    DWORD m_nEffect = 0;
    DWORD m_nStrikeout = 0;
    DWORD m_nUnderline = 0;
};

class CFontPanel : public CZvPanel {
    DECLARE_SERIAL(CFontPanel)
public:
    CFontPanel();
    ~CFontPanel() override;
    CFontPanel(const CFontPanel&) = delete;
    // Base attributes, both records, the single-byte choice and the style list.
    CFontPanel& operator=(const CFontPanel& other);

    void Serialize(CArchive& ar) override;
    void SaveSettings() override;
    void LoadSettings() override;

    // The current default: the double-byte one when it was chosen last on a
    // multi-byte system, else the single-byte record.
    void GetFont(FONTREC& out) const;
    // The double-byte default (the single-byte one on a system without double-byte
    // faces) with the sizes and effects of the single-byte record, which holds them.
    void GetCurrentFont(FONTREC& out) const;
    void SetFont(const FONTREC& rec);
    void GetFontStatus(CFontStatus& out) const;
    int OnFontChange();
    // Makes the record name a face and style that are installed.
    BOOL ValidateFont(FONTREC& rec);
    // The entry of the face's style list nearest to the style (1 italic, 2 bold).
    // FALSE, with `out` untouched, when no list offers one.
    BOOL FindStyleVariant(const char* face, DWORD style, ENUMLOGFONT& out) const;
    void LoadFontSection(LPCTSTR section, FONTREC& rec, BOOL singleByte);

    // Style list of one face: its outline styles (one per style name), synthetic
    // italic, bold and bold-italic entries for missing ones, ordered light before
    // bold and upright before italic.
    static void BuildStyleList(const char* face, std::vector<ENUMLOGFONT>& out);
    // The same over entries already enumerated (the part that does not ask the system).
    static void ArrangeStyleList(const std::vector<ENUMLOGFONT>& enumerated,
                                 std::vector<ENUMLOGFONT>& out);
    // Refills the shared display-face list; the caller becomes single-byte only when
    // no multi-byte face is installed.
    static void EnumDisplayFonts(CFontPanel* caller = nullptr);
    // Vertical faces and the program's own symbol faces never reach the face list.
    static bool IsHiddenFace(const char* face);
    // Adds the character sets of a comma-separated list to the multi-byte list.
    static void AddCharsetList(const char* list);

    // What the system offers: every family (one entry each, with its font type
    // bits) and the styles of one face. Tests replace them with fixed answers.
    struct EnumEntry {
        ENUMLOGFONT elf;
        DWORD fontType;
    };
    using FamilyEnumerator = std::function<std::vector<EnumEntry>()>;
    using StyleEnumerator = std::function<std::vector<EnumEntry>(const char* face)>;
    // The face a device context would select for a record (installed or substituted).
    using FaceMatcher = std::function<CString(const LOGFONT& lf)>;
    static void SetEnumerators(FamilyEnumerator families, StyleEnumerator styles,
                               FaceMatcher matcher);

    // 0 no multi-byte faces, 1 multi-byte faces without Shift-JIS, 2 Shift-JIS faces.
    static int s_nMultiByteMode;
    static std::vector<ENUMLOGFONT>* s_pFontList;
    static int s_nFontListRefs;
    static ENUMLOGFONT s_lastMultiByteFace;
    static ENUMLOGFONT s_lastSingleByteFace;
    static int s_nMultiByteFaces;
    static int s_nShiftJisFaces;

    std::vector<ENUMLOGFONT> m_styleList;
    FONTREC m_multiByteFont{};
    FONTREC m_singleByteFont{};
    DWORD m_bSingleByteOnly = 1;
    CFontStatus m_status;
    BYTE m_nDefaultCharset = 0;

private:
    void RebuildStyleList(const FONTREC& rec);
};

// The process-wide font panel, made and loaded on first use and registered with
// the panel list.
CFontPanel* GetFontPanel();
