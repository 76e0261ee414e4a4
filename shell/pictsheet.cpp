/*
 * Lets the user pick a picture's category and the variant of its parts, and writes the choice back
 * to the object on OK. The page and the part dialog each edit a CPictObj copy of their own, and
 * DrawPicturePreview renders such a copy for the icons and grid cells. List clicks, scroll bars,
 * part buttons and random picks end in SelectCategory or SetPartValue, which update the copy, its
 * controls and the preview. m_bShowing marks changes made by the code itself, so that the Qt
 * signals they raise are not taken for user input.
 */
#include "shell/pictsheet.h"

#include "document/objects/obj_attrs.h"
#include "platform/gdi/dc.h"
#include "shell/inserts.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {

// Pairs of control ID and help ID, closed by a pair of zeros.
const DWORD kPictHelp[] = {IDC_PICT_PART1_SCROLL,
                           0x81360850,
                           IDC_PICT_PART2_SCROLL,
                           0x81360851,
                           IDC_PICT_PART1_BUTTON,
                           0x81360852,
                           IDC_PICT_PART2_BUTTON,
                           0x81360853,
                           IDC_PICT_CATEGORIES,
                           0x81360854,
                           IDC_PICT_PREVIEW,
                           0x81360856,
                           IDC_PICT_RANDOM,
                           0x81360857,
                           0,
                           0};

// These four tables share one index, the part number, so entry i of each belongs to the same row
// of controls. The loops over them run to 2, the number of rows on the page.
constexpr int kPartName[2] = {IDC_PICT_PART1_NAME, IDC_PICT_PART2_NAME};
constexpr int kPartCount[2] = {IDC_PICT_PART1_COUNT, IDC_PICT_PART2_COUNT};
constexpr int kPartScroll[2] = {IDC_PICT_PART1_SCROLL, IDC_PICT_PART2_SCROLL};
constexpr int kPartButton[2] = {IDC_PICT_PART1_BUTTON, IDC_PICT_PART2_BUTTON};

CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Paints the page's preview and turns a double-click on a part into that
// part's button.
class PreviewFilter : public QObject {
public:
    // The parent is the preview widget, so Qt deletes the filter together with the widget it
    // watches.
    PreviewFilter(CPictDlg* page, QObject* parent) : QObject(parent), m_page(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        if (event->type() == QEvent::Paint) {
            const int side = std::min(w->width(), w->height());
            if (side > 2) {
                // The same square, anchored at the top left, is used by PartAtPreviewPoint, so
                // clicks match what is drawn here. The position is left in the working copy; the
                // sheet copies only the category and values back to the object.
                m_page->m_work.m_position = CRect(0, 0, side, side);
                CPictObj& work = m_page->m_work;
                QImage image(side, side, QImage::Format_RGB32);
                image.fill(Qt::white);
                CDC dc;
                if (dc.CreateImageDC(&image)) {
                    dc.SetTextColor(RGB(0, 0, 0));
                    const RECT area{0, 0, side, side};
                    work.DrawPreview(FALSE, &dc, &area);
                    dc.DeleteDC();
                }
                QPainter p(w);
                p.drawImage(0, 0, image);
            }
            // Returning true ends the event here, so the widget's own painting does not run over
            // the picture.
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int part = m_page->PartAtPreviewPoint(at.x(), at.y());
            if (part >= 0)
                m_page->ChoosePart(part);
            return true;
        }
        return false;
    }

private:
    CPictDlg* m_page;
};

} // namespace

std::uint32_t& PictRandomState() {
    static std::uint32_t state = 0;
    return state;
}

// Expects a seeded state: from 0 the multiplication stays at 0 and each part gets its smallest
// value. The category is taken from the state before it advances: 16807 modulo 14 gives category
// 7. A picture without a valid category is left with its values unchanged.
void PickRandomPicture(CPictObj& picture, bool withCategory) {
    std::uint32_t& state = PictRandomState();
    if (withCategory)
        picture.m_nCategory = int(state % kPictCategories);
    const PictCategory* category = picture.GetCategoryEntry();
    if (!category)
        return;
    for (int i = 0; i < category->parts; ++i) {
        const PictPart* part = picture.GetPartEntry(i);
        // The product is formed in 64 bits because it can exceed 32. State 16807 becomes
        // 282475249, which is below the modulus and so stays as it is.
        state = std::uint32_t(std::uint64_t(state) * 16807u) % 2147483647u;
        // The remainder runs from 0 to largest, and results below smallest are raised to it. For a
        // range of 1 to 9, state 282475249 gives 9, while a remainder of 0 gives 1.
        int value = int(std::uint16_t(state % std::uint32_t(part->largest + 1)));
        picture.m_nValues[i] = std::max(value, part->smallest);
    }
}

// Draws through the caller's object by changing its position and brush colour for the duration of
// the call, so the object must not be in use elsewhere meanwhile. A size below 1 still yields an
// image of at least one pixel, and a failed DC returns the plain white image before the object is
// touched.
QImage DrawPicturePreview(CPictObj& picture, int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (!dc.CreateImageDC(&image))
        return image;
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    // Both values are kept here and put back after Draw; without that the caller's picture would
    // end up black and at the preview's size.
    const CRect position = picture.m_position;
    const COLORREF fill = picture.m_brush.color;
    picture.m_position = CRect(0, 0, width, height);
    picture.m_brush.color = RGB(0, 0, 0);
    picture.Draw(&dc, ZV_DRAW_PREVIEW);
    picture.m_position = position;
    picture.m_brush.color = fill;
    dc.DeleteDC();
    return image;
}

// --- the part dialog

CPictPartDlg::CPictPartDlg(const CPictObj& picture, int part, CWnd* parent)
    : CDialogHelp(IDD_PICT_PART, parent), m_nPart(part) {
    // The dialog works on its own copy, so trying variants does not alter the caller's picture,
    // and only m_nValue carries the result out.
    m_work.CopyClassAttrs(&picture, 0);
}

// Without a valid category or part it returns before the grid is set up, and OnOK then yields -1.
BOOL CPictPartDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    const PictCategory* category = m_work.GetCategoryEntry();
    const PictPart* part = m_work.GetPartEntry(m_nPart);
    if (!category || !part)
        return TRUE;
    CString format, title;
    // The dialog's own caption serves as the format string, with the category's name filled in.
    GetWindowText(format);
    title.Format(format, LPCTSTR(LoadText(category->nameId)));
    SetWindowText(title);
    m_grid.ReplaceControl(this, IDC_PICT_VARIANTS);
    const int smallest = part->smallest;
    // Each cell shows the whole picture with just this part changed. The variant is written into
    // m_work for the drawing and the old value restored at once, since m_work also holds the value
    // that is selected at the start.
    m_grid.SetCellDrawer(
        [this, smallest](QPainter& p, const QRect& cell, int item, bool selected, bool focused) {
            m_grid.DrawItemBackground(p, cell, selected, focused);
            const int keep = m_work.m_nValues[m_nPart];
            m_work.m_nValues[m_nPart] = smallest + item;
            // Eight pixels less in each direction and an offset of 4 leave a border of 4 pixels,
            // where the selection background stays visible.
            const QImage image = DrawPicturePreview(m_work, cell.width() - 8, cell.height() - 8);
            m_work.m_nValues[m_nPart] = keep;
            p.drawImage(cell.topLeft() + QPoint(4, 4), image);
        });
    // Notification code 2 from the grid ends the dialog just as OK does.
    m_grid.SetNotifyHandler([this](UINT code) {
        if (code == 2)
            OnOK();
    });
    // Both ends of the range count: 1 to 12 gives 12 items, and value 5 is item 4.
    m_grid.SetItemCount(part->largest - part->smallest + 1, 5, 4, true);
    m_grid.SetCurSel(m_work.m_nValues[m_nPart] - smallest);
    return TRUE;
}

// The value is worked out before the base class closes the dialog. With smallest 1 and no
// selection the result is 0, which SetPartValue later clamps back to 1.
void CPictPartDlg::OnOK() {
    const PictPart* part = m_work.GetPartEntry(m_nPart);
    const int smallest = part ? part->smallest : 0;
    const int count = part ? part->largest - part->smallest + 1 : 0;
    const int sel = m_grid.GetCurSel();
    m_nValue = smallest + (sel >= 0 && sel < count ? sel : -1);
    CDialogHelp::OnOK();
}

// --- the page

BOOL CPictDlg::OnInitDialog() {
    InitDialogWithHelpTable(kPictHelp);
    // Seeds once per process, from the clock in tenths of a second: 12345678 ms gives 123456.
    // Later openings of the page carry on with the sequence.
    if (PictRandomState() == 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        PictRandomState() = std::uint32_t(ms / 100);
    }
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_PICT_CATEGORIES))) {
        list->setIconSize(QSize(48, 48));
        list->setResizeMode(QListView::Adjust);
        // Items are added in category order, so a list row number is also the category number;
        // SelectCategory depends on this.
        for (int c = 0; c < kPictCategories; ++c) {
            // The icon: the category's first variants.
            CPictObj sample{CRect()};
            sample.m_nCategory = c;
            std::fill(std::begin(sample.m_nValues), std::end(sample.m_nValues), 1);
            const QImage icon = DrawPicturePreview(sample, 48, 48);
            list->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(icon)),
                                              QString(LoadText(PictCategoryRow(c)->nameId))));
        }
        // Row -1 means that no row is current and is ignored. The list is also the connection's
        // context object, so the handler goes away with it.
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
            if (!m_bShowing && row >= 0)
                SelectCategory(row);
        });
    }
    for (int i = 0; i < 2; ++i)
        if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItemWidget(kPartScroll[i]))) {
            bar->setSingleStep(1);
            bar->setPageStep(5);
            QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, i](int value) {
                if (!m_bShowing)
                    SetPartValue(i, value);
            });
        }
    if (QWidget* preview = GetDlgItemWidget(IDC_PICT_PREVIEW))
        preview->installEventFilter(new PreviewFilter(this, preview));
    // Runs last because it needs the filled list and the connected bars. A category that has no
    // entry falls back to 0.
    SelectCategory(m_work.GetCategoryEntry() ? m_work.m_nCategory : 0);
    return TRUE;
}

BOOL CPictDlg::OnSetActive() {
    // The colour page's choice shows in the preview.
    if (auto* sheet = dynamic_cast<CZvObjProperty*>(GetSheet()))
        sheet->UpdateObject(&m_work, kObjPageColor);
    RepaintPreview();
    return CPropertyPageHelp::OnSetActive();
}

BOOL CPictDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == IDC_PICT_RANDOM) {
        // Shift is read while the command is handled, so it must be held down as the button is
        // pressed.
        Randomise((QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
        return TRUE;
    }
    for (int i = 0; i < 2; ++i)
        if (id == kPartButton[i]) {
            ChoosePart(i);
            return TRUE;
        }
    return CPropertyPageHelp::OnCommand(wParam, lParam);
}

// Also the general refresh of the page, used at start and after a random pick. An unknown category
// leaves everything as it was.
void CPictDlg::SelectCategory(int category) {
    const PictCategory* row = PictCategoryRow(category);
    if (!row)
        return;
    m_work.m_nCategory = category;
    // setCurrentRow raises currentRowChanged, which would call this method again without the flag.
    m_bShowing = true;
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItemWidget(IDC_PICT_CATEGORIES))) {
        list->setCurrentRow(category);
        list->scrollToItem(list->item(category));
    }
    CString name;
    name.Format("\"%s\"", LPCTSTR(LoadText(row->nameId)));
    SetDlgItemText(IDC_PICT_NAME, name);
    m_bShowing = false;
    // Needs the new m_nCategory in place. It sets and clears m_bShowing itself, and as the flag is
    // a plain bool and not a counter, the call stands after the block above.
    ShowPartRows();
    RepaintPreview();
}

// Hides the whole row of controls for a part the category does not have, and fits the remaining
// rows to the new ranges.
void CPictDlg::ShowPartRows() {
    m_bShowing = true;
    const PictCategory* category = m_work.GetCategoryEntry();
    for (int i = 0; i < 2; ++i) {
        const PictPart* part = m_work.GetPartEntry(i);
        const bool shown = category && part;
        for (int id : {kPartName[i], kPartCount[i], kPartScroll[i], kPartButton[i]})
            if (QWidget* w = GetDlgItemWidget(id))
                w->setVisible(shown);
        if (!shown)
            continue;
        // The page shows values in the part's range; the object keeps what it had
        // until the user changes it here.
        m_work.m_nValues[i] = std::clamp(m_work.m_nValues[i], part->smallest, part->largest);
        if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItemWidget(kPartScroll[i]))) {
            // The range goes first because setValue is limited to it: under an old range of 1 to
            // 4, a value of 6 would be cut to 4. Both calls can raise valueChanged, which
            // m_bShowing keeps from reaching SetPartValue.
            bar->setRange(part->smallest, part->largest);
            bar->setValue(m_work.m_nValues[i]);
        }
        SetDlgItemText(kPartName[i], LoadText(part->nameId));
        ShowCounter(i);
    }
    m_bShowing = false;
}

void CPictDlg::ShowCounter(int part) {
    const PictPart* row = m_work.GetPartEntry(part);
    if (!row)
        return;
    CString text;
    text.Format(LoadText(IDS_PICT_VARIANT), m_work.m_nValues[part], row->largest);
    SetDlgItemText(kPartCount[part], text);
}

// Serves both the scroll bar and the part dialog, so the value may come from outside the range and
// is clamped first.
void CPictDlg::SetPartValue(int part, int value) {
    const PictPart* row = m_work.GetPartEntry(part);
    if (!row)
        return;
    value = std::clamp(value, row->smallest, row->largest);
    if (auto* bar = qobject_cast<QScrollBar*>(GetDlgItemWidget(kPartScroll[part]))) {
        m_bShowing = true;
        bar->setValue(value);
        m_bShowing = false;
    }
    // Tested only after the bar has been set, so the bar is in step even when the value is
    // unchanged; the counter and preview then need no update.
    if (value == m_work.m_nValues[part])
        return;
    m_work.m_nValues[part] = value;
    ShowCounter(part);
    RepaintPreview();
}

void CPictDlg::ChoosePart(int part) {
    if (!m_work.GetPartEntry(part))
        return;
    CPictPartDlg dlg(m_work, part, this);
    if (dlg.DoModal() == IDOK)
        SetPartValue(part, dlg.m_nValue);
}

void CPictDlg::Randomise(bool withCategory) {
    PickRandomPicture(m_work, withCategory);
    // Called even when the category stayed the same, because it brings the bars, counters and
    // preview up to the new values.
    SelectCategory(m_work.m_nCategory);
}

int CPictDlg::PartAtPreviewPoint(int x, int y) const {
    QWidget* preview = GetDlgItemWidget(IDC_PICT_PREVIEW);
    if (!preview)
        return -1;
    // In a preview of 120 by 90 the side is 90, so a point at x = 100 lies outside every part.
    const int side = std::min(preview->width(), preview->height());
    const RECT within{0, 0, side, side};
    const PictCategory* category = m_work.GetCategoryEntry();
    // Where areas overlap, the part with the higher number wins. Without a category the loop
    // starts at -1 and does not run.
    for (int i = category ? category->parts - 1 : -1; i >= 0; --i) {
        RECT r;
        if (m_work.GetPartRect(i, &r, &within) && CRect(r).PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

void CPictDlg::RepaintPreview() {
    if (QWidget* preview = GetDlgItemWidget(IDC_PICT_PREVIEW))
        preview->update();
}

// --- installation

void InstallPictObjectSheet() {
    RegisterObjectSheet(
        RUNTIME_CLASS(CPictObj), [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
            auto* picture = DYNAMIC_DOWNCAST(CPictObj, object);
            if (!picture)
                return FALSE;
            CPictObjSheet sheet(caption);
            sheet.m_pictPage.m_work.CopyClassAttrs(picture, 0);
            sheet.AddPage(&sheet.m_pictPage);
            // Of the common pages asked for, only colour and position are let through.
            if (sheet.DoModal(object, mask & (kObjPageColor | kObjPagePosition)) != IDOK)
                return FALSE;
            const CPictObj& work = sheet.m_pictPage.m_work;
            // Reached only after OK; a cancelled sheet leaves category and values untouched.
            picture->m_nCategory = work.m_nCategory;
            std::copy(std::begin(work.m_nValues), std::end(work.m_nValues), picture->m_nValues);
            // For an object outside a document, the finished attributes are also saved through
            // SaveAttrsToPanel. This comes last so that the new values and position are included.
            if (!picture->m_pDocument) {
                CRect r = picture->m_position;
                if (r.IsRectEmpty()) {
                    // An empty rectangle at 0,0 becomes -720 to 720 both ways, a square of 1440.
                    r.InflateRect(720, 720);
                    picture->m_position = r;
                }
                picture->SaveAttrsToPanel(ZV_ATTR_ALL, 0, nullptr);
            }
            return TRUE;
        });
    RegisterInsertKind(
        ID_INSERT_FRAME_PICTURE, [](const RECT& r) -> CZvObj* { return new CPictObj(CRect(r)); },
        FALSE);
}
