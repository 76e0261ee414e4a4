// Pictures of the editor's windows compared with the golden images kept beside the
// tests; ZV_UPDATE_GOLDEN=1 writes them anew, and a differing picture is kept in the
// build's test folder for a look.
//
// The label as the editor draws it is compared exactly: its pixels are the product.
// Windows and dialogs are drawn by Qt, whose look the shared test main pins (Fusion,
// the test fonts with fontconfig's language English, one device pixel per pixel);
// they are compared with a small tolerance, so that shades of smoothed edges and
// gradients and a shift by one pixel do not fail them while a check mark, a letter, a
// moved control or a changed colour does: a pixel matches when a pixel of the other
// picture at most one pixel away in any direction is within kGoldenShade levels in
// each channel, both ways round, and no pixel may go unmatched. Glyphs drawn anew (a
// face or hinting of another version) are beyond it: look at the kept pictures, then
// write the golden images anew.
#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

enum class GoldenMatch { Exact, Close };

constexpr int kGoldenShade = 24;

namespace golden_detail {

inline bool Near(QRgb a, QRgb b, int shade) {
    return std::abs(qRed(a) - qRed(b)) <= shade && std::abs(qGreen(a) - qGreen(b)) <= shade &&
           std::abs(qBlue(a) - qBlue(b)) <= shade;
}

// Whether a pixel of `b` at most one pixel from (x, y) is near `pixel`.
inline bool MatchedAround(QRgb pixel, const QImage& b, int x, int y, int shade) {
    for (int yy = std::max(0, y - 1); yy <= std::min(b.height() - 1, y + 1); ++yy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(b.constScanLine(yy));
        for (int xx = std::max(0, x - 1); xx <= std::min(b.width() - 1, x + 1); ++xx)
            if (Near(pixel, row[xx], shade))
                return true;
    }
    return false;
}

} // namespace golden_detail

// The pixels of two pictures of the same size (Format_RGB32) that differ: exactly, or
// beyond the tolerance described above.
inline int DifferingPixels(const QImage& a, const QImage& b, GoldenMatch match) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            if (match == GoldenMatch::Exact)
                ++differing;
            else
                differing += !golden_detail::MatchedAround(rowA[x], b, x, y, kGoldenShade) ||
                             !golden_detail::MatchedAround(rowB[x], a, x, y, kGoldenShade);
        }
    }
    return differing;
}

// `folder` is below the source tree.
inline void CompareGolden(const QImage& image, const QString& name,
                          const char* folder = "tests/shell/golden/",
                          GoldenMatch match = GoldenMatch::Close) {
    const QString path = QString(ZV_SOURCE_DIR "/") + folder + name;
    if (qEnvironmentVariableIsSet("ZV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(image.save(path));
        return;
    }
    QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing golden image " << path.toStdString();
    golden = golden.convertToFormat(QImage::Format_RGB32);
    const QImage shown = image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), shown.size()) << name.toStdString();
    const int differing = DifferingPixels(shown, golden, match);
    if (differing)
        shown.save(QString(ZV_BIN_DIR "/../tests/") + name);
    EXPECT_EQ(differing, 0) << name.toStdString() << ": the rendering is kept beside the tests";
}
