// CZvObjProperty: the modal property sheet of every label object, with the
// common line and fill (CDrawDlg), colour (CColorDlg) and position (CPosDlg)
// pages chosen by a mask. Object kinds add their own pages in front of them
// (see RegisterObjectSheet below). The sheet reopens the page that was
// active when the last sheet ended and reports which attribute groups the
// user changed.
#pragma once

#include "document/objects/obj_seams.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/colorpicker.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/page_models.h"

#include <functional>

class CZvObj;
class QComboBox;

// Page mask bits of CZvObjProperty::DoModal.
enum : UINT { kObjPageDraw = 1, kObjPageColor = 2, kObjPagePosition = 4 };

class CZvObjProperty;

class CDrawDlg : public CPropertyPageHelp {
public:
    CDrawDlg() : CPropertyPageHelp(IDD_OBJ_DRAW_PAGE) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // Takes the exchange record (after the object filled it) into the model.
    void LoadModel() { m_model.Load(m_data, m_nOptions); }
    // Writes the model back into the exchange record.
    void SaveModel() { m_model.Save(m_data); }

    CDrawDlgData m_data;
    WORD m_nOptions = 0;
    // The tiled-fill samples are drawn as on a monochrome label; set by the
    // sheet that owns the page.
    BOOL m_bMonoSample = FALSE;
    DrawPageModel m_model;

private:
    void ShowModel();
    QComboBox* Combo(int id) const;
    bool m_bShowing = false;
};

class CColorDlg : public CPropertyPageHelp {
public:
    CColorDlg() : CPropertyPageHelp(IDD_OBJ_COLOR_PAGE) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void LoadModel() { m_model.Load(m_data); }
    void SaveModel() { m_model.Save(m_data); }
    // The colour dialog (button IDC_COLOR_MORE): its colour goes to the group worked on last.
    void OnMoreColors();

    CColorDlgData m_data;
    ColorPageModel m_model;
    CColorPicker m_pickers[3]; // brush IDC_COLOR_BRUSH, pen IDC_COLOR_PEN, back IDC_COLOR_BACK
};

class CPosDlg : public CPropertyPageHelp {
public:
    CPosDlg() : CPropertyPageHelp(IDD_OBJ_POS_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    void LoadModel() { m_model.Load(m_data); }
    void SaveModel() { m_model.Save(m_data); }

    CPosDlgData m_data;
    PosPageModel m_model;
    // The size fields stay disabled (objects whose size the symbol decides).
    BOOL m_bSizeLocked = FALSE;

private:
    void ShowValues();
    void ReadEdits();
    bool m_bShowing = false;
};

class CZvObjProperty : public CZvPropertySheet {
public:
    explicit CZvObjProperty(UINT nIDCaption, CWnd* pParent = nullptr, UINT iSelectPage = 0);
    explicit CZvObjProperty(LPCTSTR caption, CWnd* pParent = nullptr, UINT iSelectPage = 0);

    // Fills the common pages of the mask from the object, adds them behind
    // the pages already added, runs the sheet and on OK writes them back.
    INT_PTR DoModal(CZvObj* object, UINT pageMask);
    using CZvPropertySheet::DoModal;
    // Writes the existing common pages of the mask into the object now (live
    // previews of other pages).
    void UpdateObject(CZvObj* object, UINT pageMask);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The remembered page (type name of the page active when a sheet last
    // ended with a button); empty at start.
    static CString& LastPageName();

    CDrawDlg m_drawPage;
    CColorDlg m_colorPage;
    CPosDlg m_posPage;
    BOOL m_bRememberLastPage = TRUE;
    DWORD m_dwChanged = 0; // after OK: 1|2|16 line and fill, 8 colours
    BOOL m_bMonochrome = FALSE;

    // The sheet runs through this hook instead of a modal window when one is
    // set (tests drive the pages and answer for the user).
    using RunHook = std::function<INT_PTR(CZvObjProperty& sheet)>;
    static void SetRunHook(RunHook hook);

private:
    void PrepareFromActiveLabel();
};

// How the properties of an object kind are edited. The runner makes the
// kind's sheet (a CZvObjProperty or a class derived from it), adds the kind's
// pages, runs CZvObjProperty::DoModal (object, mask) and reads its pages back
// into the object; TRUE when the sheet ended with OK. One call per kind at
// start-up; the runner of the nearest registered base class of an object is
// used, and objects of kinds without one get the common pages of the mask.
using ObjectSheetRunner =
    std::function<BOOL(CZvObj* object, const CString& caption, UINT pageMask)>;
void RegisterObjectSheet(const CRuntimeClass* objectClass, ObjectSheetRunner runner);
void UnregisterObjectSheets();

// The editor's way into the sheet for any object (what the objects' shell
// host calls): the registered runner, else the common sheet.
BOOL RunObjectPropertySheet(CZvObj* object, const CString& caption, UINT pageMask);
