/*
 * Edits the picture settings of an image object on a private copy and shows the result in a small
 * rendered preview. The constructor fills the copy, OnInitDialog writes its state into the
 * controls, and OnCommand reads a changed control back into it before the preview is drawn again.
 * PaintPreview also leaves behind the image and the region that PickAt uses, so a colour pick
 * works on what was last drawn. The page's settings reach the edited object in the handler that
 * InstallImageObjectSheet registers, once the sheet has ended with OK.
 */
#include "shell/imagepage.h"

#include "document/objects/obj_attrs.h"
#include "graphics/picture/mono_convert.h"
#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "graphics/picture/progress_dlg.h"
#include "platform/gdi/dc.h"
#include "shell/clipartdlg.h"
#include "shell/monodlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <string>

namespace {

// Pairs of a control and its help number, closed by a pair of zeros. The pair of a new control
// must come before that end mark.
const DWORD kImageHelp[] = {IDC_IMAGE_REGISTER,
                            0x81361400,
                            IDC_IMAGE_CLIP,
                            0x81361401,
                            IDC_IMAGE_CLIP_SHAPE,
                            0x81361402,
                            IDC_IMAGE_CLIP_EDIT,
                            0x81361403,
                            IDC_IMAGE_MONO,
                            0x81361404,
                            IDC_IMAGE_PREVIEW,
                            0x81361405,
                            IDC_IMAGE_TRANSPARENT,
                            0x81361406,
                            IDC_IMAGE_TRANSPARENT_SWATCH,
                            0x81361407,
                            IDC_IMAGE_CLIP_LINE,
                            0x81361408,
                            0,
                            0};

// The clip shapes in the order of their numbers: rectangle, ellipse, shapes 1 to 6.
const UINT kShapeNames[] = {IDS_CLIP_SHAPE_RECTANGLE, IDS_CLIP_SHAPE_ELLIPSE, IDS_CLIP_SHAPE_1,
                            IDS_CLIP_SHAPE_2,         IDS_CLIP_SHAPE_3,       IDS_CLIP_SHAPE_4,
                            IDS_CLIP_SHAPE_5,         IDS_CLIP_SHAPE_6};

// Clicks on the preview pick the transparent colour.
class PreviewClicks : public QObject {
public:
    explicit PreviewClicks(CImagePage* page) : m_page(page) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The position is relative to the label the filter sits on, and PickAt takes it as a
            // pixel of the preview image. The press counts as handled even when PickAt ignores it;
            // other buttons and events go on to the base class.
            if (e->button() == Qt::LeftButton) {
                m_page->PickAt(e->position().toPoint());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned: the page creates this filter and deletes it in its own destructor, so the pointer
    // outlives the filter's use.
    CImagePage* m_page;
};

// A control that is absent or is not a button counts as unchecked, because qobject_cast answers
// null in both cases.
bool IsChecked(QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && b->isChecked();
}

} // namespace

CImagePage::CImagePage(const CImageObj* edited) : CPropertyPageHelp(IDD_IMAGE_PAGE) {
    m_work.CopyPicture(edited);
    if (m_work.m_nKind != CImageObj::kindBitmap) {
        // Metafiles and clip art are not clipped, and are drawn as they are.
        m_work.m_bClip = FALSE;
        m_work.m_nDrawMode = ZV_R2_COPYPEN;
    }
}

CImagePage::~CImagePage() {
    // The filter has no Qt parent, so it must be deleted here. Qt takes a destroyed filter off the
    // widget it was installed on, and the pointer is still null if OnInitDialog never got that
    // far.
    delete m_pPreviewFilter;
}

CString CImagePage::ShortSourceName(const CString& source) {
    std::string s = static_cast<LPCTSTR>(source);
    if (const auto slash = s.find_last_of("\\/"); slash != std::string::npos)
        s.erase(0, slash + 1);
    // The test is on the name without its folder. "C:\pics\holiday-photo.bmp" becomes
    // "holiday-photo.bmp", 17 characters, and is shown as "holiday-....bmp": eight characters,
    // three dots, then the extension with its own dot. A long name without a dot ends after the
    // three dots.
    if (s.size() > 12) {
        const auto dot = s.rfind('.');
        s = s.substr(0, 8) + "..." + (dot != std::string::npos ? s.substr(dot) : std::string());
    }
    return CString(s.c_str());
}

// Guards both the button state and OnMonoConvert itself. Only a bitmap with data and without a
// merge link qualifies, it must have more than one bit per pixel, and a page converts once at
// most. The null test has to come before the header is read.
bool CImagePage::CanConvert() const {
    const BYTE* data = m_work.GetPictureData();
    if (m_bConverted || m_work.m_nKind != CImageObj::kindBitmap || !data || m_work.HasMergeLink())
        return false;
    return DibGetInfoHeader(data)->biBitCount != 1;
}

BOOL CImagePage::OnInitDialog() {
    CPropertyPageHelp::OnInitDialog();
    const bool bitmap = m_work.m_nKind == CImageObj::kindBitmap;
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_IMAGE_CLIP_SHAPE))) {
        combo->clear();
        for (UINT id : kShapeNames) {
            CString name;
            name.LoadString(id);
            combo->addItem(QString::fromUtf8(static_cast<LPCTSTR>(name)));
        }
        // The combo index is the shape number itself, so the names must stay in number order. The
        // clamp brings a stored number outside 0 to 7 to the nearest entry; its upper bound has to
        // follow the length of kShapeNames.
        combo->setCurrentIndex(std::clamp(m_work.m_nClipShape, 0, 7));
    }
    CString hint;
    hint.LoadString(IDS_IMAGE_PICK_TRANSPARENT);
    SetDlgItemText(IDC_IMAGE_TRANSPARENT_HINT, hint);
    CheckDlgButton(IDC_IMAGE_CLIP, m_work.m_bClip ? 1 : 0);
    CheckDlgButton(IDC_IMAGE_CLIP_LINE, m_work.m_bClipLine ? 1 : 0);
    CheckDlgButton(IDC_IMAGE_TRANSPARENT, m_work.IsTransparent() ? 1 : 0);
    // The box can be ticked only if the object has a draw mode attribute and is not in palette
    // display. It is not looked at again in UpdateEnabling, since neither condition is changed by
    // this page's controls.
    if (QWidget* w = GetDlgItemWidget(IDC_IMAGE_TRANSPARENT))
        w->setEnabled(m_work.GetAttrMask(ZV_ATTR_DRAWMODE) != 0 && !m_work.m_bPaletteDisplay);
    if (QWidget* w = GetDlgItemWidget(IDC_IMAGE_CLIP))
        w->setEnabled(bitmap);
    // The clipping editor and the clip-art library's register mode come with their own
    // dialogs; until then their buttons are not offered.
    for (int id : {IDC_IMAGE_CLIP_EDIT, IDC_IMAGE_REGISTER})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setVisible(false);
    CString source;
    if (m_work.m_nKind == CImageObj::kindClipArt)
        source.LoadString(IDS_IMAGE_SOURCE_CLIPART);
    else
        source = ShortSourceName(m_work.m_strSource);
    SetDlgItemText(IDC_IMAGE_SOURCE, source);
    if (QWidget* preview = GetDlgItemWidget(IDC_IMAGE_PREVIEW)) {
        m_pPreviewFilter = new PreviewClicks(this);
        preview->installEventFilter(m_pPreviewFilter);
    }
    InitDialogWithHelpTable(kImageHelp);
    // Both calls read the copy and fill controls, so they come after the set-up above and give the
    // page its first consistent state.
    UpdateEnabling();
    PaintPreview();
    return TRUE;
}

// Derives the dependent controls from the copy, not from the tick boxes, so the copy must be
// updated before this is called. The shape controls need a bitmap with clipping on; the hint,
// label and swatch need transparency.
void CImagePage::UpdateEnabling() {
    const bool bitmap = m_work.m_nKind == CImageObj::kindBitmap;
    const bool clip = bitmap && m_work.m_bClip;
    for (int id : {IDC_IMAGE_CLIP_SHAPE, IDC_IMAGE_SHAPE_LABEL, IDC_IMAGE_CLIP_EDIT})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(clip);
    const bool transparent = m_work.IsTransparent() != FALSE;
    for (int id :
         {IDC_IMAGE_TRANSPARENT_HINT, IDC_IMAGE_TRANSPARENT_LABEL, IDC_IMAGE_TRANSPARENT_SWATCH})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(transparent);
    if (QWidget* w = GetDlgItemWidget(IDC_IMAGE_MONO))
        w->setEnabled(CanConvert());
    if (auto* swatch = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_IMAGE_TRANSPARENT_SWATCH))) {
        QPixmap fill(40, 20);
        const COLORREF c = m_work.m_transparentColor;
        // Without transparency the swatch takes the window colour and so looks empty, while the
        // stored colour is kept for when the box is ticked again.
        fill.fill(transparent ? QColor(GetRValue(c), GetGValue(c), GetBValue(c))
                              : swatch->palette().color(QPalette::Window));
        swatch->setPixmap(fill);
    }
}

void CImagePage::PaintPreview() {
    auto* area = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_IMAGE_PREVIEW));
    if (!area)
        return;
    // The label's minimum size is used, not its current one, and is raised to at least 1 by 1
    // because a QImage without an area is a null image.
    const QSize size = area->minimumSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    const QColor face = area->palette().color(QPalette::Button);
    image.fill(face);
    const CRect visible = m_work.GetVisibleRect();
    const int pen = m_work.m_bClipLine ? m_work.m_pen.widthX : 0;
    // The scale is taken from the visible rectangle grown by the line width on each side, so that
    // the line fits too. For 200 by 100 with a line of 10 in a 100 by 100 label, the reference is
    // 220 by 120 and the scale 100/220. The picture becomes 90 by 45 at left 5, top 27.
    CRect reference = visible;
    reference.NormalizeRect();
    reference.InflateRect(pen, pen);
    // A picture of 20 units or less in either direction is not drawn and the preview stays plain.
    // This also keeps the divisions below away from zero.
    if (reference.Width() > 20 && reference.Height() > 20) {
        const double scale = std::min(double(size.width()) / reference.Width(),
                                      double(size.height()) / reference.Height());
        const int w = int(visible.Width() * scale), h = int(visible.Height() * scale);
        const int left = std::max(0, (size.width() - w) / 2);
        const int top = std::max(0, (size.height() - h) / 2);
        // The copy is drawn into the target rectangle and then put back where it was.
        const CRect picture = m_work.m_pictureRect, clip = m_work.m_clipRect,
                    position = m_work.m_position;
        m_work.PlaceInRect(left, top, left + w, top + h);
        CDC dc;
        if (dc.CreateImageDC(&image)) {
            // Read again after PlaceInRect, because drawing and picking need the rectangle in
            // preview pixels and no longer the one in label units.
            const CRect target = m_work.GetVisibleRect();
            m_work.DrawPicture(&dc, target, ZV_DRAW_PREVIEW);
            if (m_work.m_bClipLine)
                m_work.DrawClipLine(&dc, target, ZV_DRAW_PREVIEW);
            // The device context is released before the image is stored and shown, so that no
            // drawing on it is still open.
            dc.DeleteDC();
            m_pickRegion = QRect(target.left, target.top, target.Width(), target.Height());
        }
        // Restored whether or not the device context could be created; otherwise the copy would
        // keep preview pixels as its position and size.
        m_work.m_pictureRect = picture;
        m_work.m_clipRect = clip;
        m_work.m_position = position;
    }
    m_preview = image;
    area->setPixmap(QPixmap::fromImage(image));
}

// Clicks in the margin around the picture are ignored, as are those outside the image. The colour
// is that of the rendered preview pixel, and the new swatch and preview follow at once.
void CImagePage::PickAt(const QPoint& at) {
    if (!m_work.IsTransparent() || !m_pickRegion.contains(at) || !m_preview.valid(at))
        return;
    const QRgb c = m_preview.pixel(at);
    m_work.m_transparentColor = RGB(qRed(c), qGreen(c), qBlue(c));
    UpdateEnabling();
    PaintPreview();
}

void CImagePage::OnMonoConvert() {
    if (!CanConvert())
        return;
    auto* panel = DYNAMIC_DOWNCAST(CImagePanel, m_work.GetPanel());
    // The dialog starts with the settings of the object's panel, or with the defaults if the
    // object has no image panel.
    MonoConvertParams params = panel ? panel->GetMonoParams() : DefaultMonoConvertParams();
    CMonoConvertDlg dlg(this, m_work.GetPictureData());
    dlg.Exchange(&params, TRUE);
    if (dlg.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    CProgressDlg progress(this);
    if (progress.CreateModeless()) {
        CString line;
        line.LoadString(IDS_IMAGE_CONVERTING);
        progress.SetText(line, "");
    }
    const BYTE* picture = m_work.GetPictureData();
    BYTE* expanded = nullptr;
    // The converter is given plain pixel data, so a picture in another compression is expanded
    // first. The expanded buffer belongs to this method and is freed right after the conversion;
    // while it is null, the copy's own data is used.
    if (DibGetInfoHeader(picture)->biCompression != BI_RGB &&
        DibGetInfoHeader(picture)->biCompression != BI_BITFIELDS) {
        expanded = DecompressedCopy(picture);
        if (!expanded) {
            progress.DestroyWindow();
            return;
        }
    }
    dlg.Exchange(&params, FALSE);
    // The parameters are set on the class, not on the converter object. If the progress window
    // could not be created, the conversion runs without one.
    CMonoConverter::SetParams(params, progress.GetSafeHwnd() ? &progress : nullptr);
    CMonoConverter converter;
    BYTE* mono = converter.Convert(expanded ? expanded : picture);
    FreePackedPicture(expanded);
    // Takes the progress pointer out of the class-wide settings before the local dialog it points
    // to goes away.
    CMonoConverter::SetParams(params, nullptr);
    progress.DestroyWindow();
    if (!mono || !m_work.SetPictureData(mono, DibBlockSize(mono)))
        return; // the copy keeps its picture, the settings are not kept
    if (panel)
        panel->SetMonoParams(params);
    // Set only after the new picture is in the copy, so a cancelled or failed conversion can be
    // tried again.
    m_bConverted = true;
    UpdateEnabling();
    PaintPreview();
}

BOOL CImagePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
    case IDC_IMAGE_CLIP:
        m_work.m_bClip = IsChecked(GetDlgItemWidget(IDC_IMAGE_CLIP));
        // The flag is changed first, so that the position is taken from the visible rectangle
        // under the new setting. The clip line case below keeps the same order.
        m_work.m_position = m_work.GetVisibleRect();
        UpdateEnabling();
        PaintPreview();
        return TRUE;
    case IDC_IMAGE_CLIP_SHAPE:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            if (auto* combo = qobject_cast<QComboBox*>(GetDlgItemWidget(IDC_IMAGE_CLIP_SHAPE)))
                if (combo->currentIndex() >= 0)
                    m_work.m_nClipShape = combo->currentIndex();
            PaintPreview();
        }
        return TRUE;
    case IDC_IMAGE_CLIP_LINE:
        m_work.m_bClipLine = IsChecked(GetDlgItemWidget(IDC_IMAGE_CLIP_LINE));
        m_work.m_position = m_work.GetVisibleRect();
        PaintPreview();
        return TRUE;
    case IDC_IMAGE_TRANSPARENT:
        m_work.SetTransparent(IsChecked(GetDlgItemWidget(IDC_IMAGE_TRANSPARENT)));
        UpdateEnabling();
        PaintPreview();
        return TRUE;
    case IDC_IMAGE_MONO:
        OnMonoConvert();
        return TRUE;
    default:
        return CPropertyPageHelp::OnCommand(wParam, lParam);
    }
}

void InstallImageObjectSheet() {
    RegisterObjectSheet(RUNTIME_CLASS(CImageObj),
                        [](CZvObj* object, const CString& caption, UINT mask) -> BOOL {
                            auto* image = DYNAMIC_DOWNCAST(CImageObj, object);
                            // FALSE stands for an object of another class as well as for a
                            // cancelled sheet; the object has not been given the page's settings
                            // in either case.
                            if (!image)
                                return FALSE;
                            // A new clip-art object is first given its picture from the library.
                            if (image->m_nKind == CImageObj::kindNone && image->m_nSourceKind == 1)
                                return BrowseClipArt(image);
                            CZvObjProperty sheet(caption);
                            // The sheet gets a pointer to this local page, and the page's copy is
                            // read after DoModal, so both must live until the handler returns.
                            CImagePage page(image);
                            sheet.AddPage(&page);
                            // Read before the sheet runs, since the sheet may change the object.
                            // SetTransparent is then called only if the page's final state differs
                            // from this one.
                            const BOOL wasTransparent = image->IsTransparent();
                            if (sheet.DoModal(object, mask) != IDOK)
                                return FALSE;
                            // The common pages wrote their attributes to the object; the picture
                            // page's own settings come from its copy.
                            image->TakeImageSettings(*page.GetObject());
                            if (page.GetObject()->IsTransparent() != wasTransparent)
                                image->SetTransparent(page.GetObject()->IsTransparent());
                            return TRUE;
                        });
}
