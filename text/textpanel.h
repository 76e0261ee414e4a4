// The text object's defaults for new objects (CTextPanel), the text-layout state that
// travels between the panel, the property dock and the objects (CTextStatus), and the
// logic of the text page of the property sheet (CTextPageModel), which a page widget
// or a test drives.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "text/fontpanel.h"

#include "platform/core/cstring.h"

class CTextStatus : public CObject {
    DECLARE_DYNCREATE(CTextStatus)
public:
    // Which fields a status or the text panel applies (0: all, for the panel).
    enum : DWORD {
        kHAlign = 1,
        kVAlign = 2,
        kCharPitch = 4,
        kLinePitch = 8,
        kVertical = 16,
        kTextOption = 32
    };
    int m_nHAlign = 0;
    int m_nVAlign = 0;
    int m_nTextOption = 0;
    int m_nLinePitch = 0;
    int m_nCharPitch = 0;
    int m_bVertical = 0;
};

class CTextPanel : public CFontPanel {
    DECLARE_SERIAL(CTextPanel)
public:
    static constexpr const char* kSection = "Objects\\Text";
    static constexpr UINT kNumberMarkBitmap = IDB_NUMBER_MARK;

    CTextPanel();
    ~CTextPanel() override;

    void LoadSettings() override;
    void SaveSettings() override;
    void Serialize(CArchive& ar) override;
    void GetTextStatus(CTextStatus& out) const;

    CTextStatus m_status;
    int m_nCharPitch = 0;
    int m_nLinePitch = 0;
    int m_nOrientation = 0; // direction choice: 0 horizontal, 1 and 2 vertical
    int m_nHAlign = 0;
    int m_nVAlign = 0;
    int m_nTextOption = 0;
};

// The process-wide text panel, made after the font panel, loaded and registered on first use.
CTextPanel* GetTextPanel();

// The text page: alignments, direction choice, text option and the two pitches, with
// the texts the pitch edits show for 0.
class CTextPageModel {
public:
    static constexpr int kMinPitch = -100, kMaxPitch = 300;

    CTextPageModel();

    // What a pitch edit shows for a value.
    CString PitchText(int value, bool line) const;
    // An edit that holds exactly "0" shows the zero text instead.
    CString OnPitchEdited(const CString& text, bool line) const;
    // A pitch text as a value: the zero text and non-numbers count 0 (leading
    // digits are read); the result is limited to -100..300.
    int ParsePitch(const CString& text, bool line) const;
    // Button clicks, selection changes and edit changes mark the page changed.
    void OnCommand(UINT notifyCode);
    // OK: the pitches from their edits' texts.
    void OnOK(const CString& charPitchText, const CString& linePitchText);

    int m_nHAlign = 0;
    int m_nTextOption = -1;
    int m_nOrientation = -1;
    int m_nVAlign = -1;
    int m_nCharPitch = 0;
    int m_nLinePitch = 0;
    BOOL m_bChanged = FALSE;
    CString m_strLinePitchZero;
    CString m_strCharPitchZero;
};
