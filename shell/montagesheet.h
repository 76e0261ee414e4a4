// The face montage's property page (the face in a square preview, the layout,
// the part and its number, dragging and resizing parts, the effects of the part
// menu) in front of the common colour and position pages, and its two choice
// dialogs: one part at a time as pictures, and the whole face step by step.
#pragma once

#include "graphics/montage/montage_obj.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/tilegrid.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"

#include <QImage>

#include <functional>

class CMenu;
class QPainter;
class QRect;

// The pairing flag (paired parts change together) and the whole-face flag (choice
// cells show the whole face), shared by the page and both dialogs while the editor
// runs; both on at start, never saved.
struct MontageDialogFlags {
    bool pairing = true;
    bool wholeFace = true;
};
MontageDialogFlags& MontageFlags();

// A choice cell: the whole face with the part (and its partner under pairing)
// at the number, or the part's character alone, black on white.
QImage RenderMontageCell(const CMontageObj& work, int part, int number, const QSize& size,
                         bool wholeFace);

class CMontageDlg : public CPropertyPageHelp {
public:
    CMontageDlg() : CPropertyPageHelp(IDD_MONTAGE_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // What the controls do (the widgets call these; tests may too).
    void SetCurrentPart(int part);
    // The scroll bar's value: the current part's number, and its partner's under pairing.
    void SetPartNumber(int number);
    void SetFormat(int format);
    // The topmost shown part under a preview point; -1 for none.
    int HitPart(CPoint point) const;
    // Mouse keys: MK_SHIFT and MK_CONTROL.
    void ButtonDown(CPoint point);
    void MouseMove(CPoint point, UINT keys);
    void ButtonUp(CPoint point, UINT keys);
    void RightButtonDown(CPoint point, CPoint screen);
    void DoubleClick(CPoint point);
    // The point of a drag after the Shift lock and the part's own limits.
    CPoint Constrain(CPoint point, UINT keys) const;
    // The part menu's commands (sizes, effects, part dialog, pairing).
    void OnPartCommand(UINT id);
    // Checks and enables the part menu's items for the current part.
    void PreparePartMenu(CMenu& popup) const;
    void OpenPartMenu(CPoint screen);
    // Dialog 313 for the current part; on OK its number is applied.
    BOOL RunPartDialog();
    // Asks whether to start from a plain face, then runs dialog 312.
    void RunFaceDialog();
    // The preview as drawn (with the drag frame while a drag is under way).
    QImage RenderPreview() const;
    void Redraw();

    // The part menu runs through this hook instead of a pop-up when set: it
    // gets the prepared menu and returns the chosen command (0: none).
    using MenuHook = std::function<UINT(CMenu& popup)>;
    static void SetMenuHook(MenuHook hook);

    CMontageObj m_work;
    int m_nPart = 0;
    int m_nDragPart = -1;
    CPoint m_dragStart;
    CRect m_dragFrame;

private:
    void ShowNumber();
    bool m_bShowing = false;
};

// One part's choices as pictures (template 313).
class CMontagePartDlg : public CDialogHelp {
public:
    CMontagePartDlg(const CMontageObj& work, int part, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void LayOut();

    CMontageObj m_work;
    int m_nPart;
    int m_nChosen = 0; // after OK: the chosen number
    CTileGrid m_grid;
};

// The whole face, part by part (template 312).
class CMontageFaceDlg : public CDialogHelp {
public:
    CMontageFaceDlg(const CMontageObj& work, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Goes to a step (0 to 12): texts, filters and the grid.
    void ShowStep(int step);
    void Next();
    void Back();
    // The grid gets the numbers that match the filter lists.
    void FillGrid();
    // The cell's number becomes the part's (and its partner's).
    void TakeCell(int cell);

    CMontageObj m_work;
    int m_nStep = 0;
    std::vector<int> m_numbers; // the grid's numbers, in order
    CTileGrid m_grid;
};

class CMontageObjSheet : public CZvObjProperty {
public:
    explicit CMontageObjSheet(const CString& caption) : CZvObjProperty(caption) {}
    CMontageDlg m_montagePage;
};

// Makes the montage page the one a montage's properties open, and the insert
// command make montages (once, at start-up).
void InstallMontageObjectSheet();
