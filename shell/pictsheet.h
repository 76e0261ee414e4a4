// The picture object's page (category, parts, random choice) in front of the
// common pages, its part dialog (every variant of one part in a grid), and
// the insert command of picture objects (ID_INSERT_FRAME_PICTURE).
#pragma once

#include "graphics/picture/pict_obj.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/tilegrid.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"

#include <cstdint>

class QImage;

// The process-wide state of the page's random choice (0: not seeded yet).
std::uint32_t& PictRandomState();
// One random choice for the picture: with withCategory the category too
// (state modulo 14, the state not advanced for it); then for each part of the
// category the state is advanced and the value drawn from the part's range.
void PickRandomPicture(CPictObj& picture, bool withCategory);

// The picture drawn on white, black ink, into an image of the size (the
// page's preview, the category icons and the part grid use it).
QImage DrawPicturePreview(CPictObj& picture, int width, int height);

class CPictPartDlg : public CDialogHelp {
public:
    CPictPartDlg(const CPictObj& picture, int part, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CPictObj m_work;
    int m_nPart;
    // After OK: smallest + the grid's selection (smallest - 1 without one).
    int m_nValue = 0;
    CTileGrid m_grid;
};

class CPictDlg : public CPropertyPageHelp {
public:
    CPictDlg() : CPropertyPageHelp(IDD_PICT_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The category list's choice became the working copy's category.
    void SelectCategory(int category);
    // A part's scroll bar moved to value.
    void SetPartValue(int part, int value);
    // Runs the part dialog for part i and applies its value.
    void ChoosePart(int part);
    // The random button (Shift: the category too).
    void Randomise(bool withCategory);
    // The part whose area holds a point of the preview (last part first); -1.
    int PartAtPreviewPoint(int x, int y) const;
    void RepaintPreview();

    // The working copy the page edits.
    CPictObj m_work;

private:
    void ShowPartRows();
    void ShowCounter(int part);
    bool m_bShowing = false;
};

class CPictObjSheet : public CZvObjProperty {
public:
    explicit CPictObjSheet(const CString& caption) : CZvObjProperty(caption) {}
    CPictDlg m_pictPage;
};

// Makes the picture page the one a picture object's properties open and
// registers the insert command (once, at start-up).
void InstallPictObjectSheet();
