// The one-bit conversion settings dialog: method, dither pattern, emphasis, colour
// weights, threshold and gamma, with a live preview of a preview-sized part of the
// picture converted at every change. It only reads the picture it is given.
#pragma once

#include "graphics/picture/mono_convert.h"
#include "resources/zvuitext/zvuitext_ids.h"
#include "shell/dialoghelp.h"

#include <QImage>

class QObject;

class CMonoConvertDlg : public CDialogHelp {
public:
    CMonoConvertDlg(CWnd* parent, const BYTE* picture);
    ~CMonoConvertDlg() override;

    // Into the dialog (toDialog TRUE, before DoModal) or out of it (after IDOK):
    // thresholds come back as multiples of 5, gammas as multiples of 20, blue as
    // 100 - red - green, polarity 0.
    void Exchange(MonoConvertParams* params, BOOL toDialog);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // A slider moved: the moved weight keeps its position and the other two share the
    // rest in proportion to their values when this slider's move began.
    void OnWeightScroll();
    // The next preview mode (0 top-left 1:1, 1 centre 1:1, 2 whole picture fitted).
    void NextPreviewMode();
    // Converts the preview source with the settings shown and shows the result.
    void RepaintPreview();
    const QImage& PreviewImage() const { return m_previewShown; }
    int GetPreviewMode() const { return m_nPreviewMode; }
    // The red, green and blue weights as held.
    int m_nRed = 30, m_nGreen = 59, m_nBlue = 11;

private:
    void UpdateEnabling();
    void UpdateLabels();
    void SetSliders();
    void MakePreviewSource();
    int SliderPos(int id) const;
    void SetSliderPos(int id, int pos);

    const BYTE* m_pPicture;
    int m_nMethod = 0;
    int m_nPattern = 1;
    int m_bEmphasis = 0;
    int m_nThresholdPos = 25;
    int m_nGammaPos = 5;
    int m_nSnapR = 0, m_nSnapG = 0, m_nSnapB = 0;
    int m_nLastMoved = -1; // slider id moved last, -1 none
    int m_nPreviewMode = 0;
    bool m_bSettingSliders = false;
    BYTE* m_pPreviewSource = nullptr;
    QRect m_previewRect;
    QImage m_previewShown;
    QObject* m_pPreviewFilter = nullptr;
};
