/*
 * Lets the user pick a frame's category, style and centring on a property page, and gives the
 * result to one frame or to the selected ones. The page edits only its working copy, m_work; the
 * registered sheet function fills that copy from the frame and writes it back after OK. The combo
 * box sets the category, FillGrid then sizes the grid to it, and each cell draws its sample by way
 * of the same working copy. The style command runs the sheet on a frame without a document, then
 * copies that frame's attributes to the selection.
 */
#include "shell/framesheet.h"

#include "document/label/zvdoc.h"
#include "document/objects/obj_attrs.h"
#include "document/objects/shape_lib.h"
#include "platform/gdi/dc.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/tool.h"
#include "shell/viewcmds.h"
#include "shell/zvview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {
// Pairs of a control id and its help id, closed by a pair of zeros; a new control's pair must go
// before that end mark.
const DWORD kFrameHelp[] = {IDC_FRAME_CATEGORY,
                            0x8136082A,
                            IDC_FRAME_STYLES,
                            0x8136082B,
                            IDC_FRAME_CENTER,
                            0x8136082C,
                            0,
                            0};
} // namespace

BOOL CFrameDlg::OnInitDialog() {
    InitDialogWithHelpTable(kFrameHelp);
    m_grid.ReplaceControl(this, IDC_FRAME_STYLES);
    m_grid.SetCellDrawer(
        [this](QPainter& p, const QRect& cell, int item, bool selected, bool focused) {
            m_grid.DrawItemBackground(p, cell, selected, focused);
            const QColor ink = QApplication::palette().color(selected ? QPalette::HighlightedText
                                                                      : QPalette::WindowText);
            if (!DrawSample(p, cell, item, ink)) {
                // Vector frames have no artwork here: the cell shows the style's number.
                p.setPen(ink);
                p.drawText(cell.adjusted(5, 5, -5, -5), Qt::AlignCenter, QString::number(item + 1));
            }
        });
    m_grid.SetNotifyHandler([this](UINT code) {
        // Code 1 takes over the cell chosen in the grid; code 2 presses the sheet's OK button, so
        // the choice is accepted at once.
        if (code == 1)
            m_work.m_nStyle = m_grid.GetCurSel();
        else if (code == 2 && GetSheet())
            GetSheet()->PressButton(PSBTN_OK);
    });
    // Must come before FillGrid, which reads the category back from the combo box; otherwise the
    // frame's own category would be lost. A category outside 0 to 2 is shown as 0.
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_FRAME_CATEGORY)))
        combo->setCurrentIndex(
            m_work.m_nCategory >= 0 && m_work.m_nCategory <= 2 ? m_work.m_nCategory : 0);
    FillGrid();
    return TRUE;
}

BOOL CFrameDlg::DrawSample(QPainter& p, const QRect& cell, int style, const QColor& ink) {
    // Vector frames need the shape library; without it the cell shows the number.
    const bool known = m_work.m_nCategory == 0 || m_work.m_nCategory == 1 ||
                       (m_work.m_nCategory == 2 && ShapeLibInstance());
    if (!known)
        return FALSE;
    // The working copy, with the cell's style for the moment, drawn black on
    // white; its black becomes the cell's ink over the cell's own background.
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return FALSE;
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    // Draw works from the members of m_work, so they are swapped for the sample and put back right
    // after it. A return between the two steps would leave the user's working copy changed.
    const int style0 = m_work.m_nStyle;
    const COLORREF pen = m_work.m_pen.color, brush = m_work.m_brush.color;
    const COLORREF back = m_work.m_backColor;
    const CRect position = m_work.m_position;
    m_work.m_nStyle = style;
    m_work.m_pen.color = m_work.m_brush.color = RGB(0, 0, 0);
    m_work.m_backColor = RGB(255, 255, 255);
    // The frame keeps 5 pixels clear of each cell edge: a cell 60 by 40 gives a frame from 5, 5 to
    // 55, 35.
    m_work.m_position = CRect(5, 5, cell.width() - 5, cell.height() - 5);
    m_work.Draw(&dc, ZV_DRAW_PREVIEW);
    m_work.m_nStyle = style0;
    m_work.m_pen.color = pen;
    m_work.m_brush.color = brush;
    m_work.m_backColor = back;
    m_work.m_position = position;
    dc.DeleteDC();
    QImage sample(cell.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = ink;
            // Darkness becomes opacity: black gives alpha 255, white 0, and a grey of 100 gives
            // 155, so softened edges blend into the cell's background.
            c.setAlpha(255 - qGray(image.pixel(x, y)));
            sample.setPixelColor(x, y, c);
        }
    p.drawImage(cell.topLeft(), sample);
    return TRUE;
}

void CFrameDlg::FillGrid() {
    // A combo box without a selection reports -1, which counts as category 0.
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_FRAME_CATEGORY)))
        m_work.m_nCategory = std::max(0, combo->currentIndex());
    const int count = FrameStyleCount(m_work.m_nCategory);
    m_grid.SetItemCount(count, 2, 3, true);
    // The categories may differ in their number of styles, so a style number beyond the new count
    // falls back to the first cell.
    m_grid.SetCurSel(m_work.m_nStyle >= 0 && m_work.m_nStyle < count ? m_work.m_nStyle : 0);
    if (auto* center = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_FRAME_CENTER))) {
        // Only vector frames (category 2) keep their ends in proportion.
        const bool vector = m_work.m_nCategory == 2;
        center->setEnabled(vector);
        // For the other categories the box shows a fixed tick, but m_bCenter is left alone, so the
        // user's choice is back when category 2 is chosen again.
        center->setChecked(!vector || m_work.m_bCenter);
    }
}

BOOL CFrameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == IDC_FRAME_CATEGORY && HIWORD(wParam) == CBN_SELCHANGE) {
        FillGrid();
        return TRUE;
    }
    if (id == IDC_FRAME_CENTER && m_work.m_nCategory == 2) {
        if (auto* center = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_FRAME_CENTER)))
            m_work.m_bCenter = center->isChecked();
        return TRUE;
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CFrameDlg::OnOK() {
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_FRAME_CATEGORY)))
        m_work.m_nCategory = std::max(0, combo->currentIndex());
    const int style = m_grid.GetCurSel();
    // -1 tells the sheet function that there is no usable style; it then leaves the frame's
    // category and style as they were.
    m_work.m_nStyle = style >= 0 && style < FrameStyleCount(m_work.m_nCategory) ? style : -1;
    if (m_work.m_nCategory == 2)
        if (auto* center = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_FRAME_CENTER)))
            m_work.m_bCenter = center->isChecked();
}

void InstallFrameObjectSheet() {
    RegisterObjectSheet(
        RUNTIME_CLASS(CFrameObj), [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
            auto* frame = DYNAMIC_DOWNCAST(CFrameObj, object);
            if (!frame)
                return FALSE;
            CFrameObjSheet sheet(caption);
            // The page starts from the frame's own attributes, and a cancelled sheet returns
            // before any of the page's values reach the frame.
            sheet.m_framePage.m_work.CopyClassAttrs(frame, 0);
            sheet.AddPage(&sheet.m_framePage);
            if (sheet.DoModal(object, mask & (kObjPageColor | kObjPagePosition)) != IDOK)
                return FALSE;
            const CFrameObj& work = sheet.m_framePage.m_work;
            // A style the grid could not offer keeps the frame's own.
            if (work.m_nStyle >= 0) {
                frame->m_nCategory = work.m_nCategory;
                frame->m_nStyle = work.m_nStyle;
            }
            frame->m_bCenter = work.m_bCenter;
            // A frame without a document is a sample or a new object, so its attributes become the
            // defaults. An empty rectangle at 0, 0 grows to -720..720 both ways, which gives it a
            // size.
            if (!frame->m_pDocument) {
                CRect r = frame->m_position;
                if (r.IsRectEmpty()) {
                    r.InflateRect(720, 720);
                    frame->m_position = r;
                }
                frame->SaveAttrsToPanel(ZV_ATTR_OWN, 0, nullptr);
            }
            return TRUE;
        });
}

void CLabelCommands::OnFrameStyle() {
    CZvDoc* doc = Doc();
    if (!doc)
        return;
    CFrameObj sample{CRect()};
    if (!sample.OnEditProperties())
        return;
    sample.SaveAttrsToPanel(ZV_ATTR_OWN, 0, nullptr);
    // The selected frames take the style, as one undo step.
    UINT step = IDS_UNDO_PROPERTIES;
    CObList& sel = m_pView->GetSelection();
    // The frames are gathered first, so the changes below do not run while the selection list is
    // being walked; other object types are left out.
    std::vector<CFrameObj*> frames;
    for (POSITION p = sel.GetHeadPosition(); p;) {
        CObject* o = sel.GetNext(p);
        if (auto* f = DYNAMIC_DOWNCAST(CFrameObj, o))
            frames.push_back(f);
    }
    for (CFrameObj* f : frames) {
        // The old state must be recorded before the copy. All calls share the one step variable,
        // which ties them together, and a frame that cannot be recorded stays unchanged.
        if (!doc->RecordUndoGroup(f, UNDO_CHANGED, &step))
            continue;
        // Invalidated before and after the copy, so that both the old and the new look are
        // repainted.
        f->Invalidate(nullptr);
        f->CopyClassAttrs(&sample, ZV_ATTR_OWN);
        f->Invalidate(nullptr);
        doc->SetModifiedFlag();
    }
}
