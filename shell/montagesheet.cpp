/*
 * Runs the dialogs that edit a montage face: a property page with a square live preview, and two
 * dialogs that offer part numbers as picture cells. The page and both dialogs work on their own
 * CMontageObj copy, so a cancelled dialog changes nothing outside it. Preview events reach the
 * page through an event filter; handlers change the working copy and ask for a repaint, and the
 * next paint draws the whole face again. Chosen data travels from a dialog's copy to the page's
 * copy, and from there to the real object once the sheet closes with OK. The pairing and
 * whole-face flags are shared state that the page and both dialogs read directly.
 */
#include "shell/montagesheet.h"

#include "document/objects/obj_attrs.h"
#include "platform/core/services.h"
#include "platform/framework/menu.h"
#include "platform/framework/msgbox.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/syscolors.h"
#include "shell/inserts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// Context help: the page's help group in the high word, the control's topic in the low.
const DWORD kPageHelp[] = {IDC_MONTAGE_NUMBER,
                           0x80E7043D,
                           IDC_MONTAGE_NUMBER_TEXT,
                           0x80E7043C,
                           IDC_MONTAGE_FORMAT,
                           0x80E7043A,
                           IDC_MONTAGE_PART,
                           0x80E70440,
                           IDC_MONTAGE_FACE_DIALOG,
                           0x80E70441,
                           IDC_MONTAGE_PART_MENU,
                           0x80E7043F,
                           IDC_MONTAGE_PREVIEW,
                           0x80E70439,
                           IDC_MONTAGE_PART_DIALOG,
                           0x80E7043E,
                           0,
                           0};

// Serves as the key under which the services hold the part menu hook; Value tells them the type to
// store.
struct MenuHookSlot {
    using Value = CMontageDlg::MenuHook;
};

CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// A copy of the object drawn black on white into an image of the size, its
// rectangle the image's (the preview's own mapping: one unit a pixel).
QImage DrawMontage(const CMontageObj& source, const QSize& size) {
    // The image starts white, so if no device context can be made for it the caller still gets a
    // blank picture of the right size.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return image;
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    // The drawing uses a copy because its rectangle is replaced by the image's; the source is
    // const and keeps its own position.
    CMontageObj copy;
    copy.CopyClassAttrs(&source, 0);
    copy.m_position = CRect(0, 0, size.width(), size.height());
    copy.Draw(&dc, ZV_DRAW_PREVIEW);
    // The device context is released before the image is returned, so nothing is still drawing on
    // it when the caller takes it.
    dc.DeleteDC();
    return image;
}

// Forwards the preview placeholder's paint and mouse events to the page.
class PreviewFilter : public QObject {
public:
    // The preview widget is the filter's parent, so Qt deletes the filter with the widget. The
    // page is held by plain pointer and must outlive the preview's events.
    PreviewFilter(CMontageDlg* page, QWidget* preview) : QObject(preview), m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        // Turns Qt's modifiers into the MK_ bits that Constrain tests. Only Shift and Control are
        // carried over.
        auto keys = [](const QMouseEvent* m) {
            UINT k = 0;
            if (m->modifiers() & Qt::ShiftModifier)
                k |= MK_SHIFT;
            if (m->modifiers() & Qt::ControlModifier)
                k |= MK_CONTROL;
            return k;
        };
        switch (e->type()) {
        case QEvent::Paint: {
            // Returning true after painting keeps the placeholder's own paint handler from running
            // and drawing over the face.
            QPainter p(w);
            p.drawImage(0, 0, m_page->RenderPreview());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            const CPoint at(m->position().toPoint().x(), m->position().toPoint().y());
            if (m->button() == Qt::LeftButton)
                m_page->ButtonDown(at);
            else if (m->button() == Qt::RightButton)
                m_page->RightButtonDown(at, CPoint(m->globalPosition().toPoint().x(),
                                                   m->globalPosition().toPoint().y()));
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            m_page->MouseMove(CPoint(m->position().toPoint().x(), m->position().toPoint().y()),
                              keys(m));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton)
                m_page->ButtonUp(CPoint(m->position().toPoint().x(), m->position().toPoint().y()),
                                 keys(m));
            return true;
        }
        // Qt sends press, release, double-click and release for a double click. The first press
        // has already selected the part and begun a drag, which the first release ended, so the
        // last release finds no drag and ButtonUp does nothing.
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton)
                m_page->DoubleClick(
                    CPoint(m->position().toPoint().x(), m->position().toPoint().y()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    CMontageDlg* m_page;
};

// The grid in place of the dialog's placeholder, at least as large as the placeholder
// asked to be.
void PlaceGrid(CTileGrid& grid, CWnd* dialog) {
    QWidget* placeholder = dialog->GetDlgItemWidget(IDC_MONTAGE_GRID);
    // The minimum size is read first because ReplaceControl puts the grid where the placeholder
    // was; afterwards the lookup by the same id is for the grid.
    const QSize least = placeholder ? placeholder->minimumSize() : QSize();
    grid.ReplaceControl(dialog, IDC_MONTAGE_GRID);
    if (QWidget* w = grid.GetWidget())
        w->setMinimumSize(least);
}

} // namespace

MontageDialogFlags& MontageFlags() {
    // Hands out a reference to the instance kept by the current services, so writing through it
    // changes the flags for the page and both dialogs at once.
    return zv::CurrentServices().Own<MontageDialogFlags>();
}

QImage RenderMontageCell(const CMontageObj& work, int part, int number, const QSize& size,
                         bool wholeFace) {
    // The whole-face cell copies the object's attributes and then puts the offered number in. The
    // partner follows only under pairing, so the cell shows what choosing that number on the page
    // would give.
    if (wholeFace) {
        CMontageObj preview;
        preview.CopyClassAttrs(&work, 0);
        preview.m_data.parts[size_t(part)] = number;
        const int partner = MontagePart(part).partner;
        if (partner >= 0 && MontageFlags().pairing)
            preview.m_data.parts[size_t(partner)] = number;
        // The face is drawn square and centred, so a cell that is not square does not stretch it.
        // A cell of 100 by 80 gives a side of 80, placed at x 10 and y 0.
        const int side = std::min(size.width(), size.height());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.drawImage((size.width() - side) / 2, (size.height() - side) / 2,
                    DrawMontage(preview, QSize(side, side)));
        return image;
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return image;
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    CMontageObj preview;
    // Only m_data is taken over here, so every attribute outside it keeps the value of a newly
    // made object. The part's own number is replaced afterwards.
    preview.m_data = work.m_data;
    preview.m_data.parts[size_t(part)] = number;
    const int side = std::min(size.width(), size.height());
    const int x = (size.width() - side) / 2, y = (size.height() - side) / 2;
    preview.DrawPartPreview(&dc, CRect(x, y, x + side, y + side), part);
    dc.DeleteDC();
    return image;
}

// --- the page

void CMontageDlg::SetMenuHook(MenuHook hook) {
    zv::CurrentServices().Set<MenuHookSlot>(std::move(hook));
}

BOOL CMontageDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    InitDialogWithHelpTable(kPageHelp);
    // While this flag is set, the scroll bar's valueChanged handler and the part list's command do
    // nothing, so filling the controls does not count as the user's choice.
    m_bShowing = true;
    if (auto* format = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_FORMAT)))
        format->setCurrentIndex(MontageData::ValidFormat(m_work.m_data.format));
    if (auto* parts = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_PART))) {
        parts->clear();
        // Each row carries its part index as data. A part whose name does not load gets no row, so
        // row and part index can differ, and the code elsewhere goes by the data.
        for (int i = 0; i < kMontageParts; ++i) {
            CString name;
            if (name.LoadString(MontagePart(i).nameId))
                parts->addItem(QString::fromUtf8(name.c_str()), i);
        }
        parts->setCurrentIndex(0);
    }
    if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItemWidget(IDC_MONTAGE_NUMBER)))
        QObject::connect(bar, &QScrollBar::valueChanged, [this](int v) {
            if (!m_bShowing)
                SetPartNumber(v);
        });
    // The preview is square: the shorter side, rounded up to an even number.
    if (QWidget* preview = GetDlgItemWidget(IDC_MONTAGE_PREVIEW)) {
        // A placeholder with minimum sizes 151 and 160 gives 151, and adding the lowest bit makes
        // it 152; an even side stays as it is.
        int side = std::min(preview->minimumWidth(), preview->minimumHeight());
        side += side & 1;
        preview->setFixedSize(side, side);
        preview->installEventFilter(new PreviewFilter(this, preview));
        // Without tracking, Qt sends move events only while a button is held, which is all a drag
        // needs.
        preview->setMouseTracking(false);
        // The working copy's rectangle is the preview's own, so part rectangles and mouse points
        // share one scale, a unit to a pixel. Hit tests and drags rely on this and convert
        // nothing.
        m_work.m_position = CRect(0, 0, side, side);
    }
    // The flag has to be cleared before SetCurrentPart, which sets and clears it again by itself
    // and fills the number controls for part 0.
    m_bShowing = false;
    SetCurrentPart(0);
    return TRUE;
}

BOOL CMontageDlg::OnSetActive() {
    // The colours chosen on the colour page show in the preview.
    if (auto* sheet = dynamic_cast<CZvObjProperty*>(GetSheet())) {
        // The rectangle is put back after the update because it must stay the preview's square,
        // whatever UpdateObject writes into the working copy.
        const CRect keep = m_work.m_position;
        sheet->UpdateObject(&m_work, kObjPageColor);
        m_work.m_position = keep;
    }
    Redraw();
    return CPropertyPageHelp::OnSetActive();
}

void CMontageDlg::ShowNumber() {
    const MontagePartInfo& info = MontagePart(m_nPart);
    const int number = m_work.m_data.parts[size_t(m_nPart)];
    // Both setRange and setValue can send valueChanged. If the bar stood at 40 and the new part
    // ends at 30, setRange alone would move it to 30, and without the flag SetPartNumber would
    // store that 30 as the part's number.
    m_bShowing = true;
    if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItemWidget(IDC_MONTAGE_NUMBER))) {
        bar->setRange(info.lowest, info.count);
        bar->setValue(std::clamp(number, info.lowest, info.count));
    }
    // The flag is cleared here whatever it was before, so ShowNumber must not be called from
    // inside another stretch that still needs it set.
    m_bShowing = false;
    CString text;
    text.Format(LoadText(IDS_MONTAGE_NUMBER).c_str(), number, info.count);
    SetDlgItemText(IDC_MONTAGE_NUMBER_TEXT, text.c_str());
}

void CMontageDlg::SetCurrentPart(int part) {
    // An index that is no part leaves the current part and the controls as they were.
    if (!IsMontagePart(part))
        return;
    m_nPart = part;
    if (auto* parts = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_PART))) {
        // The list is changed only when it shows another part, as after a click in the preview.
        // The flag then keeps the list's own notification from coming back here through OnCommand.
        const int row = parts->findData(part);
        if (row >= 0 && parts->currentIndex() != row) {
            m_bShowing = true;
            parts->setCurrentIndex(row);
            m_bShowing = false;
        }
    }
    ShowNumber();
}

void CMontageDlg::SetPartNumber(int number) {
    const MontagePartInfo& info = MontagePart(m_nPart);
    // The number is held to the current part's range before it is stored, and the partner receives
    // this same clamped number under pairing.
    number = std::clamp(number, info.lowest, info.count);
    m_work.m_data.parts[size_t(m_nPart)] = number;
    if (info.partner >= 0 && MontageFlags().pairing)
        m_work.m_data.parts[size_t(info.partner)] = number;
    ShowNumber();
    Redraw();
}

void CMontageDlg::SetFormat(int format) {
    m_work.m_data.format = MontageData::ValidFormat(format);
    m_work.m_data.SetDefaultRects();
    Redraw();
}

BOOL CMontageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_MONTAGE_FORMAT && code == CBN_SELCHANGE) {
        if (auto* format = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_FORMAT)))
            SetFormat(format->currentIndex());
        return TRUE;
    }
    if (id == IDC_MONTAGE_PART && code == CBN_SELCHANGE) {
        if (auto* parts = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_PART)))
            if (!m_bShowing && parts->currentIndex() >= 0)
                SetCurrentPart(parts->currentData().toInt());
        return TRUE;
    }
    // Buttons and menu items both come with code 0, so the part menu's commands, sent to this
    // window by TrackPopupMenu, are handled in the same place as the page's buttons.
    if (code == BN_CLICKED || code == 0) {
        switch (id) {
        case IDC_MONTAGE_FACE_DIALOG:
            RunFaceDialog();
            return TRUE;
        case IDC_MONTAGE_PART_DIALOG:
            RunPartDialog();
            return TRUE;
        case IDC_MONTAGE_PART_MENU:
            if (QWidget* b = GetDlgItemWidget(IDC_MONTAGE_PART_MENU)) {
                const QPoint corner = b->mapToGlobal(b->rect().topRight());
                OpenPartMenu(CPoint(corner.x(), corner.y()));
            }
            return TRUE;
        default:
            break;
        }
        // These tests take each group of commands as one unbroken run of ids from first to last. A
        // new command must be numbered inside its run, or it falls through to the base class.
        if ((id >= ID_MONTAGE_CHEEKS_0 && id <= ID_MONTAGE_CHEEKS_4) ||
            (id >= ID_MONTAGE_SIZE_DEFAULT && id <= ID_MONTAGE_SIZE_TALLER) ||
            (id >= ID_MONTAGE_MOOD_0 && id <= ID_MONTAGE_MOOD_3) ||
            (id >= ID_MONTAGE_SHADOW_0 && id <= ID_MONTAGE_SHADOW_3) ||
            id == ID_MONTAGE_PART_DIALOG || id == ID_MONTAGE_PAIRING) {
            OnPartCommand(id);
            return TRUE;
        }
    }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

void CMontageDlg::OnPartCommand(UINT id) {
    MontageData& d = m_work.m_data;
    if (id >= ID_MONTAGE_SIZE_DEFAULT && id <= ID_MONTAGE_SIZE_TALLER) {
        // The menu greys the sizes for such a part, but this method can also be called directly,
        // so the flag is tested again here.
        if (!(MontagePart(m_nPart).flags & MONTAGE_RESIZABLE))
            return;
        d.ApplySizeCommand(m_nPart, id);
        const int partner = MontagePart(m_nPart).partner;
        if (partner >= 0 && MontageFlags().pairing)
            d.ApplySizeCommand(partner, id);
    } else if (id >= ID_MONTAGE_MOOD_0 && id <= ID_MONTAGE_MOOD_3) {
        // An effect's value is its command's distance from the first of its run, so
        // ID_MONTAGE_MOOD_2 stores 2. Slot 0 holds the mood, slot 1 the shadow and slot 2 the
        // cheeks; PreparePartMenu reads them back the same way.
        d.effects[0] = int(id - ID_MONTAGE_MOOD_0);
    } else if (id >= ID_MONTAGE_SHADOW_0 && id <= ID_MONTAGE_SHADOW_3) {
        d.effects[1] = int(id - ID_MONTAGE_SHADOW_0);
    } else if (id >= ID_MONTAGE_CHEEKS_0 && id <= ID_MONTAGE_CHEEKS_4) {
        d.effects[2] = int(id - ID_MONTAGE_CHEEKS_0);
    } else if (id == ID_MONTAGE_PART_DIALOG) {
        // This branch and the pairing one leave before the Redraw below: the dialog repaints
        // through SetPartNumber on OK, and switching pairing alters no part by itself.
        RunPartDialog();
        return;
    } else if (id == ID_MONTAGE_PAIRING) {
        MontageFlags().pairing = !MontageFlags().pairing;
        return;
    }
    Redraw();
}

void CMontageDlg::PreparePartMenu(CMenu& popup) const {
    const MontageData& d = m_work.m_data;
    const bool resizable = (MontagePart(m_nPart).flags & MONTAGE_RESIZABLE) != 0;
    // The size to check is worked out from the part's present state, but it is shown only on a
    // resizable part; on others every size is both grey and unchecked.
    const UINT size = d.GetSizeCommand(m_nPart);
    for (UINT id = ID_MONTAGE_SIZE_DEFAULT; id <= ID_MONTAGE_SIZE_TALLER; ++id) {
        popup.EnableMenuItem(id, resizable ? MF_ENABLED : MF_GRAYED);
        popup.CheckMenuItem(id, resizable && id == size ? MF_CHECKED : MF_UNCHECKED);
    }
    // The bounds 4 and 5 must match the lengths of the command runs that OnPartCommand accepts.
    for (int i = 0; i < 4; ++i) {
        popup.CheckMenuItem(ID_MONTAGE_MOOD_0 + UINT(i),
                            d.effects[0] == i ? MF_CHECKED : MF_UNCHECKED);
        popup.CheckMenuItem(ID_MONTAGE_SHADOW_0 + UINT(i),
                            d.effects[1] == i ? MF_CHECKED : MF_UNCHECKED);
    }
    for (int i = 0; i < 5; ++i)
        popup.CheckMenuItem(ID_MONTAGE_CHEEKS_0 + UINT(i),
                            d.effects[2] == i ? MF_CHECKED : MF_UNCHECKED);
    popup.CheckMenuItem(ID_MONTAGE_PAIRING, MontageFlags().pairing ? MF_CHECKED : MF_UNCHECKED);
}

void CMontageDlg::OpenPartMenu(CPoint screen) {
    // The menu is loaded afresh for each opening, and the pop-up belongs to it, so the menu object
    // has to live until the choice is made.
    CMenu menu;
    if (!menu.LoadMenu(IDR_MONTAGE_MENU))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    PreparePartMenu(*popup);
    if (const MenuHook hook = zv::Service<MenuHookSlot>()) {
        // A hook returns the command itself, so it is carried out here; without a hook, the
        // command arrives later through OnCommand.
        if (const UINT id = hook(*popup))
            OnPartCommand(id);
        return;
    }
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

int CMontageDlg::HitPart(CPoint point) const {
    // The draw order is walked backwards because what is drawn last lies on top, so where
    // rectangles overlap the click goes to the part the user sees in front.
    for (int i = kMontageParts - 1; i >= 0; --i) {
        const int part = kMontageDrawOrder[i];
        // A hidden part has no picture to take hold of.
        if (m_work.m_data.parts[size_t(part)] < 1)
            continue;
        RECT r;
        if (m_work.GetPartRect(part, r) && CRect(r).PtInRect(point))
            return part;
    }
    return -1;
}

void CMontageDlg::ButtonDown(CPoint point) {
    const int part = HitPart(point);
    if (part < 0)
        return;
    SetCurrentPart(part);
    if (QWidget* bar = GetDlgItemWidget(IDC_MONTAGE_NUMBER))
        bar->setFocus();
    RECT r;
    m_work.GetPartRect(part, r);
    // From here until ButtonUp a non-negative m_nDragPart means a drag is under way. The part
    // itself stays put meanwhile; only m_dragFrame moves.
    m_nDragPart = part;
    m_dragStart = point;
    m_dragFrame = CRect(r);
    if (QWidget* preview = GetDlgItemWidget(IDC_MONTAGE_PREVIEW))
        preview->grabMouse();
    Redraw();
}

CPoint CMontageDlg::Constrain(CPoint point, UINT keys) const {
    CPoint p = point;
    const int dx = p.x - m_dragStart.x, dy = p.y - m_dragStart.y;
    const int ax = std::abs(dx), ay = std::abs(dy);
    // Shift locks the drag to an axis or a diagonal. With dx 3 and dy 10 the ratio is 3, so x goes
    // back to the start and the move is vertical. With dx 6 and dy -10 the ratio is 1 and the
    // longer side is at least 9, so y is cut to -6, an exact diagonal. Below 9 pixels the longer
    // direction wins. The zero tests also keep the divisions valid.
    if (keys & MK_SHIFT) {
        if (ax < ay) {
            if (ax != 0) {
                if (ay / ax == 1 && ay >= 9)
                    p.y = m_dragStart.y + (dy < 0 ? -ax : ax);
                else
                    p.x = m_dragStart.x;
            }
        } else if (ay != 0) {
            if (ax / ay < 2 && ax >= 9)
                p.x = m_dragStart.x + (dx < 0 ? -ay : ay);
            else
                p.y = m_dragStart.y;
        }
    }
    // The part's own limits come after the Shift lock and so override it: a fixed part does not
    // move, a vertical one keeps its x. Holding Control lifts both limits.
    if (!(keys & MK_CONTROL) && IsMontagePart(m_nDragPart)) {
        const UINT flags = MontagePart(m_nDragPart).flags;
        if (flags & MONTAGE_FIXED)
            p = m_dragStart;
        else if (flags & MONTAGE_VERTICAL)
            p.x = m_dragStart.x;
    }
    return p;
}

void CMontageDlg::MouseMove(CPoint point, UINT keys) {
    if (m_nDragPart < 0)
        return;
    const CPoint p = Constrain(point, keys);
    RECT r;
    // The frame is rebuilt from the part's unchanged rectangle plus the whole distance from the
    // start, so repeated moves do not add up rounding or leftover offsets.
    m_work.GetPartRect(m_nDragPart, r);
    m_dragFrame = CRect(r);
    m_dragFrame.OffsetRect(p.x - m_dragStart.x, p.y - m_dragStart.y);
    Redraw();
}

void CMontageDlg::ButtonUp(CPoint point, UINT keys) {
    if (m_nDragPart < 0)
        return;
    const int part = m_nDragPart;
    // Constrain looks up the limits through m_nDragPart, so the point must be worked out before
    // that field is reset.
    const CPoint p = Constrain(point, keys);
    m_nDragPart = -1;
    if (QWidget* preview = GetDlgItemWidget(IDC_MONTAGE_PREVIEW))
        preview->releaseMouse();
    const int dx = p.x - m_dragStart.x, dy = p.y - m_dragStart.y;
    // A release close to the press counts as a plain click and moves nothing. With a system
    // double-click width of 4 the limit is 2, so one pixel is ignored and two pixels move the
    // part. The minimum of 1 means a release on the very same point is still a click.
    const int halfX = std::max(1, GetSystemMetrics(SM_CXDOUBLECLK) / 2);
    const int halfY = std::max(1, GetSystemMetrics(SM_CYDOUBLECLK) / 2);
    if (std::abs(dx) < halfX && std::abs(dy) < halfY) {
        Redraw();
        return;
    }
    RECT r;
    m_work.GetPartRect(part, r);
    CRect moved(r);
    moved.OffsetRect(dx, dy);
    m_work.SetPartRect(part, moved);
    const int partner = MontagePart(part).partner;
    if (partner >= 0 && MontageFlags().pairing) {
        RECT pr;
        m_work.GetPartRect(partner, pr);
        CRect mirrored(pr);
        // The partner moves as a mirror image: a drag of 5 right and 3 down takes it 5 left and 3
        // down.
        mirrored.OffsetRect(-dx, dy);
        m_work.SetPartRect(partner, mirrored);
    }
    Redraw();
}

void CMontageDlg::RightButtonDown(CPoint point, CPoint screen) {
    const int part = HitPart(point);
    if (part < 0)
        return;
    SetCurrentPart(part);
    OpenPartMenu(screen);
}

void CMontageDlg::DoubleClick(CPoint point) {
    const int part = HitPart(point);
    if (part < 0)
        return;
    SetCurrentPart(part);
    RunPartDialog();
}

BOOL CMontageDlg::RunPartDialog() {
    CMontagePartDlg dlg(m_work, m_nPart, this);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    // Going through SetPartNumber applies the choice to the partner under pairing and brings the
    // bar, the text and the preview up to date.
    SetPartNumber(dlg.m_nChosen);
    return TRUE;
}

void CMontageDlg::RunFaceDialog() {
    const int answer = AfxMessageBox(IDP_MONTAGE_START_OVER, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return;
    // Yes starts from reset parts, No from the face as it stands. The reset is done on a separate
    // copy, so cancelling the dialog afterwards still leaves the page's face untouched.
    CMontageObj start;
    start.CopyClassAttrs(&m_work, 0);
    if (answer == IDYES)
        start.ResetParts();
    CMontageFaceDlg dlg(start, this);
    if (dlg.DoModal() != IDOK)
        return;
    // Only the montage data comes back; the working copy keeps its rectangle, which the preview
    // depends on.
    m_work.m_data = dlg.m_work.m_data;
    SetCurrentPart(0);
    Redraw();
}

QImage CMontageDlg::RenderPreview() const {
    CRect r = m_work.m_position;
    // The size is at least one pixel each way, so an image can be made even before OnInitDialog
    // has set the rectangle.
    QImage image = DrawMontage(m_work, QSize(std::max(1, r.Width()), std::max(1, r.Height())));
    if (m_nDragPart >= 0) {
        QPainter p(&image);
        // White combined by exclusive-or inverts what lies beneath, so the dotted frame shows on
        // dark and light areas alike. One is taken off width and height because Qt's one-pixel
        // outline reaches one pixel past the given size.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(QRect(m_dragFrame.left, m_dragFrame.top, m_dragFrame.Width() - 1,
                         m_dragFrame.Height() - 1));
    }
    return image;
}

void CMontageDlg::Redraw() {
    if (QWidget* preview = GetDlgItemWidget(IDC_MONTAGE_PREVIEW))
        preview->update();
}

// --- dialog 313: one part

CMontagePartDlg::CMontagePartDlg(const CMontageObj& work, int part, CWnd* parent)
    : CDialogHelp(IDD_MONTAGE_PART, parent), m_nPart(IsMontagePart(part) ? part : 0) {
    m_work.CopyClassAttrs(&work, 0);
}

BOOL CMontagePartDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    CString title;
    // The window text from the template serves as the format, and the part's name is put into it.
    title.Format(GetWindowText().c_str(), LoadText(MontagePart(m_nPart).nameId).c_str());
    SetWindowText(title.c_str());
    PlaceGrid(m_grid, this);
    m_grid.SetCellDrawer(
        [this](QPainter& p, const QRect& cell, int item, bool selected, bool focused) {
            m_grid.DrawItemBackground(p, cell, selected, focused);
            const QRect inner = cell.adjusted(3, 3, -3, -3);
            p.drawImage(inner.topLeft(),
                        RenderMontageCell(m_work, m_nPart, MontagePart(m_nPart).lowest + item,
                                          inner.size(), MontageFlags().wholeFace));
        });
    m_grid.SetNotifyHandler([this](UINT code) {
        if (code == 2)
            OnOK();
    });
    if (auto* whole = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_MONTAGE_WHOLE)))
        whole->setChecked(MontageFlags().wholeFace);
    LayOut();
    return TRUE;
}

void CMontagePartDlg::LayOut() {
    const MontagePartInfo& info = MontagePart(m_nPart);
    const MontagePartFilter& f = MontageFilter(m_nPart);
    const bool whole = MontageFlags().wholeFace;
    // With numbers from 0 to 20 there are 21 cells. Single-part cells use the filter's columns and
    // one and a half times its rows in whole numbers: 4 rows become 6, and 3 become 4.
    m_grid.SetItemCount(info.count - info.lowest + 1, whole ? 5 : f.columns,
                        whole ? 3 : f.rows * 3 / 2, true);
    m_grid.SetCurSel(std::max(0, m_work.m_data.parts[size_t(m_nPart)] - info.lowest));
    if (QWidget* w = GetDlgItemWidget(IDC_MONTAGE_GRID))
        w->update();
}

BOOL CMontagePartDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_MONTAGE_WHOLE) {
        if (auto* whole = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_MONTAGE_WHOLE)))
            MontageFlags().wholeFace = whole->isChecked();
        LayOut();
        return TRUE;
    }
    return CDialogHelp::OnCommand(wParam, lParam);
}

void CMontagePartDlg::OnOK() {
    // The choice is read before the base class closes the dialog. If no cell is selected, the
    // first one counts, which gives the part's lowest number.
    m_nChosen = MontagePart(m_nPart).lowest + std::max(0, m_grid.GetCurSel());
    CDialogHelp::OnOK();
}

// --- dialog 312: the whole face

CMontageFaceDlg::CMontageFaceDlg(const CMontageObj& work, CWnd* parent)
    : CDialogHelp(IDD_MONTAGE_FACE, parent) {
    m_work.CopyClassAttrs(&work, 0);
}

BOOL CMontageFaceDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    PlaceGrid(m_grid, this);
    m_grid.SetCellDrawer(
        [this](QPainter& p, const QRect& cell, int item, bool selected, bool focused) {
            m_grid.DrawItemBackground(p, cell, selected, focused);
            // The filter lists decide which numbers the cells stand for, so a cell is looked up in
            // m_numbers, and one beyond its end gets only the background.
            if (item < 0 || item >= int(m_numbers.size()))
                return;
            const QRect inner = cell.adjusted(3, 3, -3, -3);
            p.drawImage(inner.topLeft(), RenderMontageCell(m_work, m_nStep, m_numbers[size_t(item)],
                                                           inner.size(), MontageFlags().wholeFace));
        });
    m_grid.SetNotifyHandler([this](UINT code) {
        if (code == 1)
            TakeCell(m_grid.GetCurSel());
        else if (code == 2 && m_nStep < kMontageParts - 1)
            Next();
    });
    if (auto* whole = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_MONTAGE_WHOLE)))
        whole->setChecked(MontageFlags().wholeFace);
    for (int id : {IDC_MONTAGE_FILTER0, IDC_MONTAGE_FILTER1})
        if (auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(id)))
            QObject::connect(list, &QComboBox::activated, [this](int) { FillGrid(); });
    ShowStep(0);
    return TRUE;
}

void CMontageFaceDlg::ShowStep(int step) {
    m_nStep = std::clamp(step, 0, kMontageParts - 1);
    const MontagePartInfo& info = MontagePart(m_nStep);
    CString text;
    if (info.partner >= 0)
        text.Format(LoadText(IDS_MONTAGE_STEP_PAIR).c_str(), LoadText(info.nameId).c_str(),
                    LoadText(MontagePart(info.partner).nameId).c_str());
    else
        text.Format(LoadText(IDS_MONTAGE_STEP_ONE).c_str(), LoadText(info.nameId).c_str());
    SetDlgItemText(IDC_MONTAGE_STEP_TEXT, text.c_str());
    const MontagePartFilter& f = MontageFilter(m_nStep);
    const int number = m_work.m_data.parts[size_t(m_nStep)];
    for (int i = 0; i < 2; ++i) {
        QWidget* label = GetDlgItemWidget(IDC_MONTAGE_FILTER_LABEL0 + i);
        auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_FILTER0 + i));
        const bool shown = i < f.filters;
        if (label)
            label->setVisible(shown);
        if (!list)
            continue;
        list->setVisible(shown);
        list->clear();
        if (!shown)
            continue;
        // The last character separates the fields: the label, then text and value pairs.
        const QString spec = QString::fromUtf8(LoadText(f.firstLabel + UINT(i)).c_str());
        if (spec.isEmpty())
            continue;
        // A text such as Hair/short/1/long/2/ has the separator as its last character. Dropping
        // that and splitting gives the label Hair, then the rows short with value 1 and long with
        // value 2. A text left without a value at the end is ignored.
        const QStringList fields = spec.left(spec.size() - 1).split(spec.back());
        if (auto* l = qobject_cast<QLabel*>(label))
            l->setText(fields.value(0));
        list->addItem(QString::fromUtf8(LoadText(IDS_MONTAGE_ANY).c_str()), -1);
        for (int k = 1; k + 1 < fields.size(); k += 2)
            list->addItem(fields[k], fields[k + 1].toInt());
        list->setCurrentIndex(0);
        // For a part that already has a number above the lowest, the lists start on that number's
        // own attributes, so FillGrid includes it. Otherwise they stay on the first row, whose -1
        // accepts everything.
        if (number != info.lowest) {
            const int row = list->findData(MontageAttribute(m_nStep, number, i));
            if (row >= 0)
                list->setCurrentIndex(row);
        }
    }
    if (QWidget* back = GetDlgItemWidget(IDC_MONTAGE_BACK))
        back->setEnabled(m_nStep > 0);
    if (QWidget* next = GetDlgItemWidget(IDC_MONTAGE_NEXT)) {
        next->setEnabled(m_nStep < kMontageParts - 1);
        // Next is disabled on the last step, so the focus moves to Back, which is enabled there.
        if (m_nStep == kMontageParts - 1)
            if (QWidget* back = GetDlgItemWidget(IDC_MONTAGE_BACK))
                back->setFocus();
    }
    FillGrid();
}

void CMontageFaceDlg::FillGrid() {
    const MontagePartInfo& info = MontagePart(m_nStep);
    const MontagePartFilter& f = MontageFilter(m_nStep);
    // A wanted value of -1 puts no condition on that attribute; it stands for a missing list or
    // the first row. A number must meet both conditions to enter the grid.
    int wanted[2] = {-1, -1};
    for (int i = 0; i < f.filters && i < 2; ++i)
        if (auto* list = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_MONTAGE_FILTER0 + i)))
            if (list->currentIndex() >= 0)
                wanted[i] = list->currentData().toInt();
    m_numbers.clear();
    for (int n = info.lowest; n <= info.count; ++n) {
        bool match = true;
        for (int i = 0; i < 2; ++i) {
            // Number 0 (no part) has the attributes 0.
            const int attribute = n >= 1 ? MontageAttribute(m_nStep, n, i) : 0;
            if (wanted[i] >= 0 && attribute != wanted[i])
                match = false;
        }
        if (match)
            m_numbers.push_back(n);
    }
    QWidget* grid = GetDlgItemWidget(IDC_MONTAGE_GRID);
    QWidget* none = GetDlgItemWidget(IDC_MONTAGE_NO_MATCH);
    // With no match the method stops before TakeCell, so the part keeps its number until a filter
    // choice yields cells again.
    if (m_numbers.empty()) {
        if (grid)
            grid->setVisible(false);
        if (none)
            none->setVisible(true);
        QApplication::beep();
        return;
    }
    if (grid)
        grid->setVisible(true);
    if (none)
        none->setVisible(false);
    const bool whole = MontageFlags().wholeFace;
    m_grid.SetItemCount(int(m_numbers.size()), whole ? 5 : f.columns, whole ? 2 : f.rows, true);
    const int current = m_work.m_data.parts[size_t(m_nStep)];
    const auto it = std::find(m_numbers.begin(), m_numbers.end(), current);
    // The current number stays selected if it passed the filters; otherwise the first match is
    // taken. With 3, 7 and 9 in the grid, 7 selects cell 1, while 5 selects cell 0.
    const int cell = it == m_numbers.end() ? 0 : int(it - m_numbers.begin());
    m_grid.SetCurSel(cell);
    // The selected cell is stored at once, so a filter that excludes the current number changes
    // the face without a click.
    TakeCell(cell);
    if (grid)
        grid->update();
}

void CMontageFaceDlg::TakeCell(int cell) {
    // The grid's selection is passed in unchecked, so a negative or too large cell is turned away
    // here.
    if (cell < 0 || cell >= int(m_numbers.size()))
        return;
    const int number = m_numbers[size_t(cell)];
    m_work.m_data.parts[size_t(m_nStep)] = number;
    const int partner = MontagePart(m_nStep).partner;
    // The partner takes the number here whatever the pairing flag says, unlike on the page.
    if (partner >= 0)
        m_work.m_data.parts[size_t(partner)] = number;
}

void CMontageFaceDlg::Next() {
    if (m_nStep < kMontageParts - 1)
        ShowStep(m_nStep + (m_nStep == 4 || m_nStep == 6 ? 2 : 1));
}

void CMontageFaceDlg::Back() {
    if (m_nStep > 0)
        ShowStep(m_nStep - (m_nStep == 6 || m_nStep == 8 ? 2 : 1));
}

BOOL CMontageFaceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_MONTAGE_NEXT:
        Next();
        return TRUE;
    case IDC_MONTAGE_BACK:
        Back();
        return TRUE;
    case IDC_MONTAGE_WHOLE:
        if (auto* whole = qobject_cast<QAbstractButton*>(GetDlgItemWidget(IDC_MONTAGE_WHOLE)))
            MontageFlags().wholeFace = whole->isChecked();
        // The flag changes the number of columns and rows as well as the pictures, so the grid is
        // laid out again and not merely repainted.
        FillGrid();
        return TRUE;
    default:
        return CDialogHelp::OnCommand(wParam, lParam);
    }
}

// --- the sheet and the insert command

void InstallMontageObjectSheet() {
    RegisterObjectSheet(
        RUNTIME_CLASS(CMontageObj), [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
            auto* montage = DYNAMIC_DOWNCAST(CMontageObj, object);
            if (!montage)
                return FALSE;
            CMontageObjSheet sheet(caption);
            // The page gets its copy before the sheet opens, because OnInitDialog reads the layout
            // from it.
            sheet.m_montagePage.m_work.CopyClassAttrs(montage, 0);
            sheet.AddPage(&sheet.m_montagePage);
            // Only the colour and position bits of the caller's mask reach the sheet, so no other
            // common page can be asked for beside the montage page.
            if (sheet.DoModal(object, mask & (kObjPageColor | kObjPagePosition)) != IDOK)
                return FALSE;
            // This runs only after OK, and before the settings are saved below, so what is saved
            // already holds the new face.
            montage->m_data = sheet.m_montagePage.m_work.m_data;
            if (!montage->m_pDocument) {
                // The defaults prototype: its settings become those of new montages.
                CRect r = montage->m_position;
                if (r.IsRectEmpty()) {
                    // An empty rectangle grows by 720 on each side, so one of all zeros becomes
                    // -720, -720, 720, 720 before the attributes are saved.
                    r.InflateRect(720, 720);
                    montage->m_position = r;
                }
                montage->SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
            }
            return TRUE;
        });
    RegisterInsertKind(ID_INSERT_MONTAGE,
                       [](const RECT& r) -> CZvObj* { return new CMontageObj(CRect(r)); });
}
