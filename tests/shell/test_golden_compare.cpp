// The tolerance of the window pictures' comparison (golden_compare.h): what may change
// without failing a picture (shades, everything one pixel over), and what must still
// fail one (a check mark, a letter, a word, a moved control, another colour).
#include "golden_compare.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

// Draws a small dialog page, alters it in one way at a time and checks which changes the close
// comparison lets pass. Page draws a Look; the defaults give the golden picture, and the cases
// either draw a changed Look or alter the golden pixels with Shaded or MovedRightByOne. Page calls
// App first, since widgets need an application object.
QApplication& App() {
    // QApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "test_golden_compare";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Look {
    bool checked = true;
    QString text = "Show object frames";
    int indent = 0;
    QColor background = Qt::white;
};

// A small page of a dialog: a check box and a label over a background.
QImage Page(const Look& look) {
    App();
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, look.background);
    page.setPalette(palette);
    // The layout belongs to page and hands it the box and the label, so all of them go with page
    // at the end.
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(8 + look.indent, 8, 8, 8);
    auto* box = new QCheckBox(look.text);
    box->setChecked(look.checked);
    layout->addWidget(box);
    layout->addWidget(new QLabel("Unit: Millimetres"));
    // One fixed size for every Look: the comparison test demands equal sizes.
    page.resize(240, 70);
    return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Shaded(QImage image, int delta) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Clamped so that no channel wraps: at +16 white stays 255 while black becomes 16.
            auto shade = [&](int c) { return std::clamp(c + delta, 0, 255); };
            row[x] = qRgb(shade(qRed(row[x])), shade(qGreen(row[x])), shade(qBlue(row[x])));
        }
    }
    return image;
}

// Each row is read from the untouched image, so a pixel moves once only. Column 0 keeps its old
// value and the last column falls off.
QImage MovedRightByOne(const QImage& image) {
    QImage moved = image.copy();
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(moved.scanLine(y));
        for (int x = 1; x < image.width(); ++x)
            to[x] = from[x - 1];
    }
    return moved;
}

} // namespace

TEST(GoldenCompare, CloseMatchToleratesRenderingChangesButNotChangedContent) {
    const QImage golden = Page({});
    const struct {
        const char* change;
        std::function<QImage()> picture;
        bool tolerated;
    } cases[] = {
        {"nothing", [] { return Page({}); }, true},
        {"every shade 16 levels lighter", [&] { return Shaded(golden, 16); }, true},
        {"everything one pixel to the right", [&] { return MovedRightByOne(golden); }, true},
        {"the check mark gone", [] { return Page({.checked = false}); }, false},
        {"one letter less", [] { return Page({.text = "Show object frame"}); }, false},
        {"another word", [] { return Page({.text = "Show object fields"}); }, false},
        {"the controls three pixels over", [] { return Page({.indent = 3}); }, false},
        {"every shade 40 levels lighter", [&] { return Shaded(golden, 40); }, false},
        {"a grey background", [] { return Page({.background = QColor(224, 224, 224)}); }, false},
    };
    for (const auto& c : cases) {
        const QImage shown = c.picture();
        ASSERT_EQ(shown.size(), golden.size()) << c.change;
        // The pair is compared both ways round, so content missing from either picture counts.
        EXPECT_EQ(DifferingPixels(shown, golden, GoldenMatch::Close) == 0, c.tolerated) << c.change;
        EXPECT_EQ(DifferingPixels(golden, shown, GoldenMatch::Close) == 0, c.tolerated) << c.change;
    }
    // The label drawing's comparison tolerates nothing.
    EXPECT_EQ(DifferingPixels(Page({}), golden, GoldenMatch::Exact), 0);
    // One level more on the dark pixels is already enough to fail.
    EXPECT_GT(DifferingPixels(Shaded(golden, 1), golden, GoldenMatch::Exact), 0);
}
