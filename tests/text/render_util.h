// Rendering runs for the drawing tests: label-unit contexts over colour buffers and
// one-bit bands, the effects sheet and golden image comparison.
#pragma once

#include "text_test_util.h"

#include "tests/platform/gdi/gdi_test_util.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <string>

constexpr COLORREF kFill = RGB(20, 40, 160);
constexpr COLORREF kBack = RGB(250, 220, 40);
constexpr COLORREF kLine = RGB(200, 0, 0);

inline QImage NewSurface(int w, int h, bool mono) {
    if (mono) {
        QImage img(w, h, QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(1);
        return img;
    }
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    return img;
}

// A context drawing in label units (1/720 inch) at dpi.
struct LabelDC {
    LabelDC(QImage& img, int dpi) {
        DeviceInfo info;
        info.width = img.width();
        info.height = img.height();
        info.dpiX = info.dpiY = dpi;
        info.bitsPixel = img.format() == QImage::Format_Mono ? 1 : 32;
        dc.CreateImageDC(&img, &info);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(720, 720);
        dc.SetViewportExt(dpi, dpi);
    }
    CDC dc;
};

// The words the sheets draw: Latin and Japanese in one run.
inline const char* SampleText() {
    return "Ag\x93\xfa\x96\x7b";
} // "Ag" + two kanji

inline CZvString SampleRun(LONG effect, int point = 200) {
    CZvString s(MakeFontRec("IPAGothic", point, SHIFTJIS_CHARSET, effect));
    s.InsertString(0, SampleText(), int(std::strlen(SampleText())));
    s.m_crFill = kFill;
    s.m_crBack = kBack;
    s.m_crLine = kLine;
    return s;
}

// One tile: the run turned by `rotation`, centred on (cx, cy) in label units.
inline void DrawTurned(CDC& dc, CDC& ic, LONG effect, int rotation, int cx, int cy, DWORD flags,
                       bool mono) {
    CZvString s = SampleRun(effect);
    if (mono) {
        s.m_crFill = RGB(0, 0, 0);
        s.m_crBack = RGB(255, 255, 255);
        s.m_crLine = RGB(0, 0, 0);
    }
    s.m_nRotation = rotation;
    s.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
    s.Layout(&ic);
    s.m_ptOrigin = CPoint(cx, cy);
    s.Draw(&dc, flags);
}

// The characters of the sample set along a straight guide at `degrees`, one run each.
inline void DrawGuide(CDC& dc, CDC& ic, LONG effect, int degrees, int cx, int cy, DWORD flags,
                      bool mono) {
    CZvString whole = SampleRun(effect);
    whole.Layout(&ic);
    const double t = degrees * 3.1415926535 / 180;
    int along = -whole.m_nAdvance / 2;
    for (int i = 0; i < whole.GetSize(); ++i) {
        CZvString c = SampleRun(effect);
        c.Delete(0, -1);
        WORD ch = whole[i];
        c.InsertChars(0, &ch, 1);
        if (mono) {
            c.m_crFill = RGB(0, 0, 0);
            c.m_crBack = RGB(255, 255, 255);
        }
        c.m_nRotation = degrees * 10;
        c.Layout(&ic);
        const int mid = along + c.m_nAdvance / 2;
        c.m_ptOrigin = CPoint(cx + int(std::lround(std::cos(t) * mid)),
                              cy + int(std::lround(std::sin(t) * mid)));
        c.DrawAlongGuide(&dc, flags);
        along += c.m_nAdvance;
    }
}

// The six tiles of one effect: 0, 90, 180, 270 degrees, then the guide at 30 and 135.
constexpr int kTileUnits = 900;
inline QImage EffectStrip(LONG effect, bool mono) {
    const int dpi = mono ? 360 : 180;
    const int tile = kTileUnits * dpi / 720;
    QImage img = NewSurface(tile * 6, tile, mono);
    LabelDC target(img, dpi);
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    const DWORD flags = mono ? (ZV_DRAW_MONO | ZV_DRAW_ONEBIT) : 0;
    const int rotations[4] = {0, 900, 1800, 2700};
    for (int k = 0; k < 4; ++k)
        DrawTurned(target.dc, ic, effect, rotations[k], kTileUnits * k + kTileUnits / 2,
                   kTileUnits / 2, flags, mono);
    DrawGuide(target.dc, ic, effect, 30, kTileUnits * 4 + kTileUnits / 2, kTileUnits / 2, flags,
              mono);
    DrawGuide(target.dc, ic, effect, 135, kTileUnits * 5 + kTileUnits / 2, kTileUnits / 2, flags,
              mono);
    return img;
}

// Vertical Japanese runs (effects 0, 4 and 6 at rotations 0 and 900) and the polygon
// renderer (draw flag 0x200; effects 1, 2, 4, 5 and 6, then synthetic italic and bold),
// on the colour buffer.
inline QImage VerticalAndPolygonSheet() {
    const int dpi = 180;
    const int tile = kTileUnits * dpi / 720;
    QImage img = NewSurface(tile * 7, tile * 2, false);
    LabelDC target(img, dpi);
    CDC ic;
    ic.CreateIC(ScreenDeviceInfo());
    int k = 0;
    for (LONG effect : {0, 4, 6})
        for (int rotation : {0, 900}) {
            CZvString s = SampleRun(effect);
            s.m_bVertical = 1;
            s.m_nRotation = rotation;
            s.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
            s.Layout(&ic);
            s.m_ptOrigin = CPoint(kTileUnits * k + kTileUnits / 2, kTileUnits / 2);
            s.Draw(&target.dc, 0);
            ++k;
        }
    k = 0;
    for (int variant = 0; variant < 7; ++variant) {
        const LONG effects[7] = {1, 2, 4, 5, 6, 4, 1};
        CZvString s = SampleRun(effects[variant]);
        if (variant == 5) { // synthetic italic
            s.m_font.lf.lfItalic = 1;
            s.m_font.fullName[LF_FULLFACESIZE - 1] = char(0x0F);
        } else if (variant == 6) { // synthetic bold
            s.m_font.lf.lfWeight = 700;
            s.m_font.fullName[LF_FULLFACESIZE - 1] = char(0xF0);
        }
        s.m_nTextAlign = ZV_ALIGN_BASELINE_CENTRE;
        s.m_nRotation = variant % 2 ? 900 : 0;
        s.Layout(&ic);
        s.m_ptOrigin = CPoint(kTileUnits * k + kTileUnits / 2, kTileUnits + kTileUnits / 2);
        s.Draw(&target.dc, ZV_DRAW_DIRECT);
        ++k;
    }
    return img;
}

inline std::string GoldenPath(const std::string& name) {
    return std::string(ZV_TEST_SOURCE_DIR) + "/golden/" + name;
}

inline bool UpdatingGolden() {
    return std::getenv("ZV_UPDATE_GOLDEN") != nullptr;
}

// Number of pixels that differ from the golden image (-1: sizes differ or missing).
inline int CompareWithGolden(const QImage& got, const std::string& name) {
    const QString path = QString::fromStdString(GoldenPath(name));
    if (UpdatingGolden()) {
        got.convertToFormat(QImage::Format_RGB32).save(path, "PNG");
        return 0;
    }
    QImage want(path);
    if (want.isNull() || want.size() != got.size())
        return -1;
    QImage a = got.convertToFormat(QImage::Format_RGB32),
           b = want.convertToFormat(QImage::Format_RGB32);
    int diff = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                ++diff;
    return diff;
}
