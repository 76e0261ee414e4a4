// Helpers for the drawing tests: image-backed contexts and pixel counting.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/rgn.h"

#include <QImage>
#include <string>

inline QImage ColourImage(int w, int h, QRgb fill = 0xFFFFFFFFu) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

inline QImage MonoImage(int w, int h, int bit) {
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(uint(bit));
    return img;
}

inline int CountPixels(const QImage& img, QRgb value) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (value & 0xFFFFFF))
                ++n;
    return n;
}

// Rows of the image as text: '#' for black, '.' for white, '?' for anything else.
inline std::string Picture(const QImage& img) {
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = img.pixel(x, y) & 0xFFFFFF;
            s += p == 0 ? '#' : p == 0xFFFFFF ? '.' : '?';
        }
        s += '\n';
    }
    return s;
}

// Bounding box of the pixels that differ from the background.
inline CRect InkBox(const QImage& img, QRgb background) {
    CRect r(img.width(), img.height(), 0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                r.left = std::min<int>(r.left, x);
                r.top = std::min<int>(r.top, y);
                r.right = std::max<int>(r.right, x + 1);
                r.bottom = std::max<int>(r.bottom, y + 1);
            }
    return r;
}
