// The arranged text's property sheet: the input page (text, guide shown and a live
// preview) and the setup page (guide shape, orientation, spacing, order, square
// characters, fit) before the font page and the common colour and position pages. The
// pages are widgets over the page values of text/artpage.h, which hold their logic.
// The combined page holds both pages' controls on one page.
#pragma once

#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"
#include "shell/textsheet.h"
#include "text/artobj.h"
#include "text/artpage.h"

#include <QIcon>

#include <utility>
#include <vector>

class CArngSetupDlg;

// The 17 picture buttons' icons, made once per page from the resource library's
// bitmaps (grey 0xC0C0C0 shows through).
class CArngButtonIcons {
public:
    void Load();
    // Puts each icon on its button of a page.
    void Apply(CWnd* page) const;

private:
    std::vector<std::pair<UINT, QIcon>> m_icons; // by button
};

class CArngInputDlg : public CPropertyPageHelp {
public:
    CArngInputDlg() : CPropertyPageHelp(ArtIds().inputPage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    // Draws the preview of the page values into the preview control.
    void DrawPreview();

    CArngInputModel m_model;
    UINT m_nCommand = 0;
    CFontDlg* m_pFontPage = nullptr;
    CColorDlg* m_pColorPage = nullptr;
    CArngSetupDlg* m_pSetupPage = nullptr;
    // The object the preview draws: the page values in the preview control.
    CArtObj m_preview;
};

class CArngSetupDlg : public CPropertyPageHelp {
public:
    CArngSetupDlg() : CPropertyPageHelp(ArtIds().setupPage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    CArngSetupModel m_model;
    UINT m_nCommand = 0;
    CArngButtonIcons m_icons;
    CFontDlg* m_pFontPage = nullptr;
    CColorDlg* m_pColorPage = nullptr;
    CArngInputDlg* m_pInputPage = nullptr;
};

// Both pages' controls on one page (template 12500), with a preview of its own.
class CArngDlg : public CPropertyPageHelp {
public:
    CArngDlg() : CPropertyPageHelp(ArtIds().combinedPage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void DrawPreview();

    CArngModel m_model;
    UINT m_nCommand = 0;
    CArngButtonIcons m_icons;
    CFontDlg* m_pFontPage = nullptr;
    CColorDlg* m_pColorPage = nullptr;
    CArtObj m_preview;
};

// The sheet: the input, setup and font pages before the common ones. OK is offered only
// while the text is not empty. Tests answer it through CZvObjProperty's run hook.
class CArtObjSheet : public CZvObjProperty {
public:
    explicit CArtObjSheet(const CString& caption) : CZvObjProperty(caption) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enables OK exactly when the text is not empty.
    void UpdateOkButton(const CString& text);
    BOOL IsOkEnabled() const { return m_okEnabled; }

    CArngInputDlg m_inputPage;
    CArngSetupDlg m_setupPage;
    CFontDlg m_fontPage;

private:
    BOOL m_okEnabled = TRUE;
};

// Runs the sheet over an arranged text; after OK the object holds the pages' values (a
// new object, outside any label, also makes them the defaults) and the result is TRUE.
BOOL EditArtProperties(CArtObj* object, const CString& caption);

// Makes the arranged text's sheet the one its properties open and Insert > Arranged
// Text make one (once, at start-up).
void InstallArtObjectSheet();
