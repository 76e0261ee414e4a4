/*
 * Lets the user tune a picture's conversion to monochrome while a preview shows the effect. The
 * settings live in members as radio indexes and slider positions; Exchange translates them to and
 * from MonoConvertParams, while DoDataExchange and SetSliders tie them to the controls. The
 * preview has two stages: MakePreviewSource crops or scales the picture into a small DIB, needed
 * anew only when the preview mode changes, and RepaintPreview converts that DIB with the current
 * settings. Moving one colour weight makes the other two share the rest of 100.
 */
#include "shell/monodlg.h"

#include "graphics/picture/packed_picture.h"
#include "graphics/picture/picture_utils.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdiobj.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>

#include <algorithm>

namespace {

// Pairs of a control id and its help value, closed by a pair of zeros; new pairs go before that
// end. The three weight sliders share one value.
const DWORD kMonoHelp[] = {IDC_MONO_METHOD_DITHER,
                           0x81361510,
                           IDC_MONO_PREVIEW,
                           0x81361511,
                           IDC_MONO_RED,
                           0x81361512,
                           IDC_MONO_GREEN,
                           0x81361512,
                           IDC_MONO_BLUE,
                           0x81361512,
                           IDC_MONO_THRESHOLD,
                           0x81361513,
                           IDC_MONO_GAMMA,
                           0x81361514,
                           IDC_MONO_DEFAULT,
                           0x81361515,
                           0,
                           0};

// Double-clicks on the preview move to the next preview mode.
class PreviewClicks : public QObject {
public:
    explicit PreviewClicks(CMonoConvertDlg* dlg) : m_dlg(dlg) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_dlg->NextPreviewMode();
            // True consumes the double-click, so the preview widget itself does not get it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CMonoConvertDlg* m_dlg;
};

// A packed picture starts with a file header, but the decoder takes the block behind it, so size
// and pixel offset both shrink by the header. With a header of 14 bytes, a bfOffBits of 54 becomes
// 40. The test before the subtraction keeps the unsigned values from wrapping round.
QImage PictureImage(const BYTE* picture) {
    if (!picture)
        return {};
    const DWORD size = DibBlockSize(picture);
    const DWORD offset = DibGetFileHeader(picture)->bfOffBits;
    if (size <= kDibFileHeaderSize || offset < kDibFileHeaderSize)
        return {};
    return DecodePackedDib(picture + kDibFileHeaderSize, size - kDibFileHeaderSize,
                           offset - kDibFileHeaderSize)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The picture is borrowed: the destructor does not free it, and MakePreviewSource reads it again
// at each mode change, so it has to stay valid as long as the dialog runs.
CMonoConvertDlg::CMonoConvertDlg(CWnd* parent, const BYTE* picture)
    : CDialogHelp(IDD_MONO_CONVERT, parent), m_pPicture(picture) {}

CMonoConvertDlg::~CMonoConvertDlg() {
    FreePackedPicture(m_pPreviewSource);
    delete m_pPreviewFilter;
}

// Touches only members and params. After loading, the controls still need UpdateData(FALSE) and
// SetSliders to show the new values.
void CMonoConvertDlg::Exchange(MonoConvertParams* params, BOOL toDialog) {
    if (!params)
        return;
    if (toDialog) {
        m_nMethod = int(std::min<UINT>(params->method, 3));
        m_nPattern = int(std::min<UINT>(params->ditherPattern, 2));
        m_bEmphasis = params->emphasis ? 1 : 0;
        // A slider step is 5 threshold units, so positions 0 to 51 cover 0 to 255. The division
        // rounds down: 128 becomes position 25 and is returned as 125.
        m_nThresholdPos = std::clamp(int(params->threshold) / 5, 0, 51);
        // A slider step is 20 gamma units. A value of 100 gives position 5, and 10 is raised to
        // position 1, which returns 20.
        m_nGammaPos = std::clamp(params->gamma / 20, 1, 40);
        // Red is limited first, green to what red leaves, and blue takes the remainder, so the sum
        // is 100 whatever comes in. The incoming blue weight is not read.
        m_nRed = std::min<int>(params->weightRed, 100);
        m_nGreen = std::min<int>(params->weightGreen, 100 - m_nRed);
        m_nBlue = 100 - m_nRed - m_nGreen;
        return;
    }
    params->method = UINT(m_nMethod);
    params->ditherPattern = UINT(m_nPattern);
    params->emphasis = UINT(m_bEmphasis);
    params->gamma = m_nGammaPos * 20;
    params->threshold = WORD(m_nThresholdPos * 5);
    params->weightRed = BYTE(m_nRed);
    params->weightGreen = BYTE(m_nGreen);
    params->weightBlue = BYTE(100 - m_nGreen - m_nRed);
    params->polarity = 0;
}

int CMonoConvertDlg::SliderPos(int id) const {
    auto* s = qobject_cast<QSlider*>(GetDlgItemWidget(id));
    return s ? s->value() : 0;
}

void CMonoConvertDlg::SetSliderPos(int id, int pos) {
    if (auto* s = qobject_cast<QSlider*>(GetDlgItemWidget(id)))
        s->setValue(pos);
}

BOOL CMonoConvertDlg::OnInitDialog() {
    CDialogHelp::OnInitDialog();
    InitDialogWithHelpTable(kMonoHelp);
    // The slider is also the context object of its connection, so the handler goes away with it.
    // The flag keeps changes made by SetSliders from being taken for the user's.
    for (int id : {IDC_MONO_RED, IDC_MONO_GREEN, IDC_MONO_BLUE, IDC_MONO_THRESHOLD, IDC_MONO_GAMMA})
        if (auto* s = qobject_cast<QSlider*>(GetDlgItemWidget(id)))
            QObject::connect(s, &QSlider::valueChanged, s, [this] {
                if (!m_bSettingSliders)
                    OnWeightScroll();
            });
    if (QWidget* preview = GetDlgItemWidget(IDC_MONO_PREVIEW)) {
        m_pPreviewFilter = new PreviewClicks(this);
        preview->installEventFilter(m_pPreviewFilter);
    }
    MakePreviewSource();
    SetSliders();
    UpdateLabels();
    UpdateEnabling();
    RepaintPreview();
    return TRUE;
}

// The sliders are only read here, when saving; SetSliders writes them. The colour weights are left
// out because OnWeightScroll keeps them balanced.
void CMonoConvertDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Radio(pDX, IDC_MONO_METHOD_DITHER, m_nMethod);
    DDX_Radio(pDX, IDC_MONO_PATTERN_1, m_nPattern);
    DDX_Check(pDX, IDC_MONO_EMPHASIS, m_bEmphasis);
    if (pDX->m_bSaveAndValidate) {
        m_nThresholdPos = SliderPos(IDC_MONO_THRESHOLD);
        m_nGammaPos = SliderPos(IDC_MONO_GAMMA);
    }
}

// setValue signals at once. Without the flag, OnWeightScroll would run while some sliders still
// hold old positions, take one of these for a user's move and share out the weights again.
void CMonoConvertDlg::SetSliders() {
    m_bSettingSliders = true;
    SetSliderPos(IDC_MONO_THRESHOLD, m_nThresholdPos);
    SetSliderPos(IDC_MONO_GAMMA, m_nGammaPos);
    SetSliderPos(IDC_MONO_RED, m_nRed);
    SetSliderPos(IDC_MONO_GREEN, m_nGreen);
    SetSliderPos(IDC_MONO_BLUE, m_nBlue);
    m_bSettingSliders = false;
}

// With blue at 0, green is shown as all that red leaves, for example 60% beside a red of 40%. The
// three labels add up to 100 in both cases.
void CMonoConvertDlg::UpdateLabels() {
    SetDlgItemText(IDC_MONO_RED_PERCENT, CString(std::to_string(m_nRed).c_str()) + "%");
    const int green = m_nBlue != 0 ? m_nGreen : 100 - m_nRed;
    const int blue = m_nBlue != 0 ? 100 - m_nGreen - m_nRed : 0;
    SetDlgItemText(IDC_MONO_GREEN_PERCENT, CString(std::to_string(green).c_str()) + "%");
    SetDlgItemText(IDC_MONO_BLUE_PERCENT, CString(std::to_string(blue).c_str()) + "%");
}

// Method 0 uses the patterns and the emphasis, method 3 the threshold; methods 1 and 2 disable
// both groups.
void CMonoConvertDlg::UpdateEnabling() {
    const bool dither = m_nMethod == 0;
    for (int id : {IDC_MONO_PATTERN_1, IDC_MONO_PATTERN_2, IDC_MONO_PATTERN_3, IDC_MONO_EMPHASIS,
                   IDC_MONO_PATTERN_GROUP})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(dither);
    const bool threshold = m_nMethod == 3;
    for (int id : {IDC_MONO_THRESHOLD, IDC_MONO_THRESHOLD_LABEL, IDC_MONO_THRESHOLD_LOW,
                   IDC_MONO_THRESHOLD_HIGH})
        if (QWidget* w = GetDlgItemWidget(id))
            w->setEnabled(threshold);
}

// Finds the moved weight by comparing the sliders with the members, which still hold the last
// balanced values. A threshold or gamma move matches none and leaves the weights alone.
void CMonoConvertDlg::OnWeightScroll() {
    m_nThresholdPos = SliderPos(IDC_MONO_THRESHOLD);
    m_nGammaPos = SliderPos(IDC_MONO_GAMMA);
    const int r = SliderPos(IDC_MONO_RED), g = SliderPos(IDC_MONO_GREEN),
              b = SliderPos(IDC_MONO_BLUE);
    int moved = -1;
    if (r != m_nRed)
        moved = IDC_MONO_RED;
    else if (g != m_nGreen)
        moved = IDC_MONO_GREEN;
    else if (b != m_nBlue)
        moved = IDC_MONO_BLUE;
    if (moved != -1) {
        // The snapshot is taken only when another slider starts to move, so a whole drag keeps the
        // same ratio. From 30/59/11, red at 50 gives green 50 * 59 / 70 = 42 and blue 8. Red at
        // 100 leaves both at 0, yet going back to 30 restores 59 and 11, which the current values
        // alone could not do.
        if (moved != m_nLastMoved) {
            m_nSnapR = r, m_nSnapG = g, m_nSnapB = b;
            m_nLastMoved = moved;
        }
        // Shares the rest between two weights in proportion to their snapshot.
        auto share = [](int rest, int first0, int second0, int& first, int& second) {
            // Two zero weights have no ratio, so they split the rest evenly. The second takes the
            // remainder, which keeps the sum exact despite rounding: a rest of 25 gives 12 and 13.
            first = first0 + second0 == 0 ? rest / 2 : rest * first0 / (first0 + second0);
            second = rest - first;
        };
        if (moved == IDC_MONO_RED) {
            m_nRed = r;
            share(100 - r, m_nSnapG, m_nSnapB, m_nGreen, m_nBlue);
        } else if (moved == IDC_MONO_GREEN) {
            m_nGreen = g;
            share(100 - g, m_nSnapR, m_nSnapB, m_nRed, m_nBlue);
        } else {
            m_nBlue = b;
            share(100 - b, m_nSnapR, m_nSnapG, m_nRed, m_nGreen);
        }
    }
    // Moves the other two weight sliders to their new shares.
    SetSliders();
    UpdateLabels();
    RepaintPreview();
}

BOOL CMonoConvertDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == IDC_MONO_DEFAULT) {
        MonoConvertParams defaults = DefaultMonoConvertParams();
        // The members are loaded first, because UpdateData(FALSE) and SetSliders copy them to the
        // controls.
        Exchange(&defaults, TRUE);
        UpdateData(FALSE);
        SetSliders();
        UpdateLabels();
        UpdateEnabling();
        RepaintPreview();
        return TRUE;
    }
    // The range tests rely on the method ids, and the ids from the first pattern to the emphasis
    // box, being consecutive.
    if ((id >= IDC_MONO_METHOD_DITHER && id <= IDC_MONO_METHOD_THRESHOLD) ||
        (id >= IDC_MONO_PATTERN_1 && id <= IDC_MONO_EMPHASIS)) {
        const int before = m_nMethod;
        UpdateData(TRUE);
        UpdateEnabling();
        // Error diffusion takes none of these settings: nothing to show anew.
        if (!(before == 1 && m_nMethod == 1))
            RepaintPreview();
        return TRUE;
    }
    return CDialogHelp::OnCommand(wParam, lParam);
}

void CMonoConvertDlg::NextPreviewMode() {
    // Mode 0 shows the top left part at full size, mode 1 the middle part, mode 2 the whole
    // picture scaled down to fit. The source has to be rebuilt before the repaint.
    m_nPreviewMode = (m_nPreviewMode + 1) % 3;
    MakePreviewSource();
    RepaintPreview();
}

void CMonoConvertDlg::MakePreviewSource() {
    FreePackedPicture(m_pPreviewSource);
    // The early returns below leave the pointer null, so RepaintPreview shows just the background
    // and nothing is freed twice.
    m_pPreviewSource = nullptr;
    QWidget* area = GetDlgItemWidget(IDC_MONO_PREVIEW);
    const QImage picture = PictureImage(m_pPicture);
    if (!area || picture.isNull())
        return;
    const int W = area->minimumWidth() > 0 ? area->minimumWidth() : area->width();
    const int H = area->minimumHeight() > 0 ? area->minimumHeight() : area->height();
    const int pw = picture.width(), ph = picture.height();
    if (pw == 0 || ph == 0 || W <= 0 || H <= 0)
        return;
    QRect rect(0, 0, W, H);
    if (m_nPreviewMode < 2) {
        // A smaller picture is centred. A width of 100 in an area of 200 gives a margin of 50 on
        // both sides; a width of 101 gives margins of 49 and a rectangle of 102, whose spare
        // column stays white.
        if (pw < W)
            rect.adjust((W - pw) / 2, 0, -(W - pw) / 2, 0);
        if (ph < H)
            rect.adjust(0, (H - ph) / 2, 0, -(H - ph) / 2);
    } else {
        int w = pw, h = ph;
        // Only shrinks, by the tighter side: 400 x 100 in an area of 200 x 100 gives the factor
        // 0.5 and 200 x 50 at (0, 25). The lower limit of 1 keeps very thin pictures from
        // vanishing.
        if (pw >= W || ph >= H) {
            const double s = std::min(double(W) / pw, double(H) / ph);
            w = std::max(1, int(pw * s));
            h = std::max(1, int(ph * s));
        }
        rect = QRect((W - w) / 2, (H - h) / 2, w, h);
    }
    // The source image covers only this rectangle, so RepaintPreview needs its corner to put the
    // converted result in place.
    m_previewRect = rect;
    QImage source(rect.size(), QImage::Format_RGB32);
    source.fill(Qt::white);
    {
        // The inner block ends the painter before the image is turned into a bitmap.
        QPainter p(&source);
        if (m_nPreviewMode == 2) {
            p.drawImage(QRect(QPoint(0, 0), rect.size()), picture);
        } else {
            // In mode 1, a picture 500 wide in an area of 200 starts at column 150, which cuts
            // both sides equally.
            const int ox = m_nPreviewMode == 1 && pw > W ? (pw - W) / 2 : 0;
            const int oy = m_nPreviewMode == 1 && ph > H ? (ph - H) / 2 : 0;
            p.drawImage(QPoint(0, 0), picture, QRect(ox, oy, rect.width(), rect.height()));
        }
    }
    CBitmap bmp;
    bmp.Attach(CreateBitmapFromImage(source));
    m_pPreviewSource = BitmapToDIB(&bmp);
}

void CMonoConvertDlg::RepaintPreview() {
    auto* area = qobject_cast<QLabel*>(GetDlgItemWidget(IDC_MONO_PREVIEW));
    if (!area)
        return;
    // A label without a minimum size would give an empty image that cannot be painted on, hence at
    // least one pixel each way.
    QImage shown(area->minimumSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    shown.fill(area->palette().color(QPalette::Window));
    if (m_pPreviewSource) {
        MonoConvertParams params;
        Exchange(&params, FALSE);
        // The settings are passed by a static call, not through the converter object, and have to
        // be in place before Convert runs.
        CMonoConverter::SetParams(params, nullptr);
        CMonoConverter converter;
        // When the conversion gives null, only the background filled in above is shown.
        if (BYTE* mono = converter.Convert(m_pPreviewSource)) {
            const QImage converted = PictureImage(mono);
            FreePackedPicture(mono);
            QPainter p(&shown);
            p.drawImage(m_previewRect.topLeft(), converted);
        }
    }
    m_previewShown = shown;
    area->setPixmap(QPixmap::fromImage(shown));
}
