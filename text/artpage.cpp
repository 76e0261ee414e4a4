/*
 * Turns button clicks into the settings of arranged text and paints a preview of an object with
 * those settings. A click goes to the page model, which keeps the guide switch for itself and
 * passes the rest to the setup model. The preview feeds copies of both models through the object's
 * own page exchange, then draws the object into an image.
 */
#include "text/artpage.h"

#include "text/artobj.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"

namespace {
// The value of a button of a group (its index in value order), or -1.
template <size_t N> int ValueOf(const UINT (&buttons)[N], UINT id) {
    // The index is the stored setting, so the order of each button table fixes what the values
    // mean.
    for (size_t i = 0; i < N; ++i)
        if (buttons[i] == id)
            return int(i);
    return -1;
}
} // namespace

BOOL CArngSetupModel::OnClicked(UINT id) {
    const ArtResourceIds& ids = ArtIds();
    if (const int v = ValueOf(ids.styles, id); v >= 0)
        m_nGuideStyle = v;
    else if (const int o = ValueOf(ids.orientations, id); o >= 0)
        m_nOrientation = o;
    else if (const int sp = ValueOf(ids.spacings, id); sp >= 0)
        m_nSpacing = sp;
    else if (const int r = ValueOf(ids.orders, id); r >= 0)
        m_nReverse = r;
    else if (id == ids.square)
        m_bSquare = !m_bSquare;
    else
        return FALSE;
    return TRUE;
}

// FALSE means that neither model knows the button.
BOOL CArngModel::OnClicked(UINT id) {
    if (id == ArtIds().guideShown) {
        input.m_bGuideShown = !input.m_bGuideShown;
        return TRUE;
    }
    return setup.OnClicked(id);
}

namespace {
// Stands in for a label while the preview takes the page values: an object of a label
// neither becomes the defaults nor changes its size.
class PreviewLabel : public IObjDocument {
public:
    IObjMergeLink* GetObjMergeLink() override { return nullptr; }
    void UpdateObjectViews(CZvObj*) override {}
    void SetModifiedFlag(BOOL) override {}
    BOOL RecordUndo(CObList*, CZvObj*, int) override { return FALSE; }
    void ReplaceUndoObject(CZvObj*, CZvObj*, const void*) override {}
};
} // namespace

// The object keeps the settings, font and rectangle given here; only its document pointer is put
// back.
QImage RenderArtPreview(CArtObj& preview, const CArngInputModel& input,
                        const CArngSetupModel& setup, const FONTREC& font, COLORREF textColor,
                        COLORREF backColor, QSize size, int dpi) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (size.isEmpty() || dpi <= 0)
        return image;
    DeviceInfo info;
    info.width = size.width();
    info.height = size.height();
    info.dpiX = info.dpiY = dpi;
    CDC dc;
    if (!dc.CreateImageDC(&image, &info))
        return image;
    // Label units at screen size.
    dc.SetMapMode(MM_ANISOTROPIC);
    // 720 label units cover dpi pixels, so at 96 dpi a 192 pixel width is 1440 units.
    dc.SetWindowExt(720, 720);
    dc.SetViewportExt(dpi, dpi);
    CRect control(0, 0, size.width(), size.height());
    dc.DPtoLP(&control);
    control.NormalizeRect();

    preview.MoveTo(control);
    PreviewLabel label;
    IObjDocument* document = preview.m_pDocument;
    preview.m_pDocument = &label;
    CArngInputModel in = input;
    CArngSetupModel set = setup;
    // Cleared in the copy, leaving the caller's choice intact.
    set.m_bFitFont = FALSE;
    preview.ExchangeInputPage(in, TRUE);
    preview.ExchangeSetupPage(set, TRUE);
    preview.m_pDocument = document;

    // Shrinking waits for the exchange, since the guide style decides the direction. Each side
    // loses the margin: 1000 wide becomes 800 for a ring, 500 high becomes 300 otherwise.
    CRect shrunk = control;
    if (preview.m_nGuideStyle == CArtObj::kEllipse || preview.m_nGuideStyle == CArtObj::kRectangle)
        shrunk.DeflateRect(MulDiv(control.Width(), 10, 100), 0);
    else
        shrunk.DeflateRect(0, MulDiv(control.Height(), 20, 100));
    preview.MoveTo(shrunk);
    preview.m_fontMain = font;
    preview.m_fontMain.Underline = preview.m_fontMain.Strikeout = preview.m_fontMain.Point = -1;

    dc.SetTextColor(textColor);
    dc.SetBkColor(backColor);
    preview.DrawText(&dc, 0);
    if (input.m_bGuideShown)
        preview.DrawGuide(&dc);
    dc.DeleteDC();
    return image;
}
