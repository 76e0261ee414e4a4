// The frame object's page (category, style and centre) in front of the
// common pages, and the label's frame style command (ID_FRAME_STYLE), which sets the
// frame defaults and gives the selected frames the chosen style.
#pragma once

#include "graphics/picture/frame_obj.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/controls/tilegrid.h"
#include "shell/dialoghelp.h"
#include "shell/propsheet/objproperty.h"

class QColor;
class QPainter;
class QRect;

class CFrameDlg : public CPropertyPageHelp {
public:
    CFrameDlg() : CPropertyPageHelp(IDD_FRAME_PAGE) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // The grid gets the styles of the combo box's category.
    void FillGrid();
    // The style's frame in a grid cell; FALSE for a category without artwork.
    BOOL DrawSample(QPainter& p, const QRect& cell, int style, const QColor& ink);

    // The working copy the page edits.
    CFrameObj m_work;
    CTileGrid m_grid;
};

class CFrameObjSheet : public CZvObjProperty {
public:
    explicit CFrameObjSheet(const CString& caption) : CZvObjProperty(caption) {}
    CFrameDlg m_framePage;
};

// Makes the frame page the one a frame's properties open (once, at start-up).
void InstallFrameObjectSheet();
