// The text object's property sheet: the text page (alignment, frame option, direction
// and pitches) and the font page (faces, style, size, effect, lines and a sample) in
// front of the common colour and position pages. The pages are widgets over the text
// page and font page models, which hold their logic.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"
#include "text/fontpage.h"
#include "text/textpanel.h"

#include <QImage>

class CTextObj;
class QComboBox;

enum : UINT {
    // The command that opens the sheet at its font page.
};

class CFontDlg : public CPropertyPageHelp {
public:
    CFontDlg() : CPropertyPageHelp(IDD_TEXT_FONT_PAGE) {}
    BOOL OnInitDialog() override;
    // The sample is drawn again in the colours the colour page holds now.
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // The sample of the page's current font in a box of the given size (pixels).
    QImage RenderSample(QSize size) const;

    CFontPageModel m_model;
    // The sheet's colour page, whose colours the sample takes (none: the defaults).
    CColorDlg* m_pColorPage = nullptr;
    BOOL m_bMonochrome = FALSE;

private:
    QComboBox* Combo(int id) const;
    void ShowStyles();
    void ShowSample();
    bool m_bShowing = false;
};

class CTextDlg : public CPropertyPageHelp {
public:
    CTextDlg() : CPropertyPageHelp(IDD_TEXT_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    CTextPageModel m_model;

private:
    bool m_bShowing = false;
};

// The sheet: the text and font pages in front of the common pages. Tests answer it
// through CZvObjProperty's run hook and reach the pages by casting to this class.
class CTextObjSheet : public CZvObjProperty {
public:
    CTextObjSheet(const CString& caption, UINT firstPage)
        : CZvObjProperty(caption, nullptr, firstPage) {}
    CTextDlg m_textPage;
    CFontDlg m_fontPage;
};

// Runs the sheet over a text object; the page it opens at follows the command (the
// font page for ID_FORMAT_FONT). After OK the object holds the pages' values
// and `ok` is TRUE; the result is the groups that changed (0x100 font, 0x200 layout).
DWORD EditTextProperties(CTextObj* text, const CString& caption, UINT command, BOOL& ok);

// Makes the text object's sheet the one its properties open (once, at start-up).
void InstallTextObjectSheet();
