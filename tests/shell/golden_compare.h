// Pictures of the editor's windows compared with the golden images kept beside the
// tests; ZV_UPDATE_GOLDEN=1 writes them anew, and a differing picture is kept in the
// build's test folder for a look.
#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

// `folder` is below the source tree.
inline void CompareGolden(const QImage& image, const QString& name,
                          const char* folder = "tests/shell/golden/") {
    const QString path = QString(ZV_SOURCE_DIR "/") + folder + name;
    if (qEnvironmentVariableIsSet("ZV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(image.save(path));
        return;
    }
    QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing golden image " << path.toStdString();
    golden = golden.convertToFormat(QImage::Format_RGB32);
    const QImage shown = image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), shown.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != golden.pixel(x, y);
    if (differing)
        shown.save(QString(ZV_BIN_DIR "/../tests/") + name);
    EXPECT_EQ(differing, 0) << name.toStdString() << ": the rendering is kept beside the tests";
}
