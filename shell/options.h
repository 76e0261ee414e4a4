// The editor's options sheet: display options, the colours of monochrome
// labels, the set-up of the property dock and of the object dock, and the
// default folder of the file dialogs. The label opens it from the menu
// (ID_DB_OPTIONS), from the property dock's strip (ID_OPTIONS_PROPERTY_DOCK,
// at the dock's page) and from the object dock's palette
// (ID_OPTIONS_OBJECT_DOCK, at that dock's page). Each page keeps its values in
// plain members that the sheet fills before it runs and reads back after OK;
// the widgets only show them.
#pragma once

#include "database/window/dboptions.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/checklist.h"
#include "shell/controls/colorpicker.h"
#include "shell/dialoghelp.h"
#include "shell/docks/dock_models.h"

#include <array>
#include <functional>
#include <vector>

class CZvDoc;
class CPropertyDock;
class CObjectDock;

enum : UINT {
    ID_OPTIONS_OBJECT_DOCK = 42003,
};

// The display page: object frames, object icons, OLE frames, the display unit
// (0 millimetre, 1 inch, 2 point) and field names in merge fields.
class COptionDsp : public CPropertyPageHelp {
public:
    COptionDsp() : CPropertyPageHelp(IDD_OPTION_DISPLAY) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_bObjectFrame = FALSE;
    int m_bObjectIcon = TRUE;
    int m_bOleFrame = FALSE;
    int m_nUnit = 0;
    int m_bFieldName = FALSE;
};

// The monochrome colours of the active label: paper and ink.
class COptionMono : public CPropertyPageHelp {
public:
    COptionMono() : CPropertyPageHelp(IDD_OPTION_MONO) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    COLORREF m_paper = RGB(255, 255, 255);
    COLORREF m_ink = RGB(0, 0, 0);
    CColorPicker m_paperPicker;
    CColorPicker m_inkPicker;
};

// The property dock page: which panels are offered, AutoRegulation and the
// docked state.
class CPropSetup : public CPropertyPageHelp {
public:
    CPropSetup() : CPropertyPageHelp(IDD_PROPERTY_DOCK_SETUP) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void LoadFromDock(CPropertyDock* dock);
    void ApplyToDock(CPropertyDock* dock) const;
    // The panel rows as the list shows them (page, font, layout, text, colour, database).
    PaletteArrays Palette() const;

    int m_bAutoRegulation = TRUE;
    int m_bDocked = TRUE;
    std::array<BYTE, kDockPanelCount> m_offered{1, 1, 1, 1, 1, 1};
    CCheckListCtrl m_list;
};

// The object dock page: captions, docked state, OLE classes offered, and the
// palette's order and visibility.
class CObjectDockSetupPage : public CPropertyPageHelp {
public:
    CObjectDockSetupPage() : CPropertyPageHelp(IDD_OBJECT_DOCK_SETUP) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    int m_bShowCaptions = TRUE;
    int m_bDocked = TRUE;
    int m_bOleClasses = TRUE;
    // The palette: availability of the built-in kinds, show flags and order.
    PaletteArrays m_palette;
    std::vector<CString> m_names;
    CDragListCtrl m_list;
};
// The object dock's settings into the page, or (save) the page's into the dock.
void ExchangeObjectDockSetup(CObjectDock* dock, CObjectDockSetupPage& page, BOOL save);

// The default folder page: the folder of the file dialogs, the size of new
// labels and the numbering reset.
class COptionDlg2 : public CPropertyPageHelp {
public:
    COptionDlg2() : CPropertyPageHelp(IDD_OPTION_FOLDER) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Refuses to let go while the folder does not exist (message IDS_FOLDER_MISSING).
    BOOL OnKillActive() override;
    virtual void LoadDefPath(CZvDoc* doc);
    virtual void SaveDefPath(CZvDoc* doc);
    // The check of OnKillActive on a folder text: TRUE when it may be left.
    static BOOL IsFolderAcceptable(const CString& path);

    CString m_strPath;
    CString m_strLoadedPath;
    int m_nNewSize = 1;
    int m_bNumReset = FALSE;
    // The numbering reset is offered only where the active label's printer numbers.
    BOOL m_bNumResetShown = TRUE;
};

// "Settings" "DefPath", else the personal documents folder, else the current folder.
CString GetDefaultFolder();
// The folder a file dialog starts in for a path: its folder part, else the default folder.
CString SplitPathFolder(const CString& path);

class COptionsSheet : public CZvPropertySheet {
public:
    COptionsSheet(const CString& caption, UINT firstPage)
        : CZvPropertySheet(caption, nullptr, firstPage) {}
    COptionDsp m_display;
    COptionMono m_mono;
    CPropSetup m_propSetup;
    CObjectDockSetupPage m_objSetup;
    COptionDlg2 m_folder;

    // Tests answer for the user: the hook gets the filled sheet and returns
    // what DoModal would (IDOK or IDCANCEL), without showing it.
    using RunHook = std::function<INT_PTR(COptionsSheet&)>;
    static void SetRunHook(RunHook hook);
    INT_PTR DoModal() override;
};

// The page a command opens the sheet at: 0 display, 2 property dock, 3 object dock.
UINT OptionsStartPage(UINT command);
// Fills the sheet from the label, the docks and the profile, runs it and, after
// OK, stores what it holds. The result is what the sheet ended with.
INT_PTR RunOptionsSheet(CZvDoc* doc, UINT command);
