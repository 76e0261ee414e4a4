// The world of the montage tests: the resource library (names, layouts), a fresh
// profile and panel list, and the four face fonts added from beside the programs.
#pragma once

#include "tests/document/objects/objects_test_util.h"

#include "graphics/montage/montage_obj.h"
#include "platform/framework/resources.h"
#include "platform/gdi/fonts/fontinstance.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

class MontageTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        m_library = CResourceLibrary::Load("zvuitext");
        ASSERT_NE(m_library, nullptr) << "the resource library beside the programs";
        AfxSetResourceHandle(m_library.get());
        static const bool fonts = [] {
            bool all = true;
            for (int n = 1; n <= 4; ++n)
                all = zvfont::AddFontResource(
                          QString("%1/vtfacej%2.ttf").arg(ZV_BIN_DIR).arg(n).toUtf8().constData()) >
                          0 &&
                      all;
            return all;
        }();
        ASSERT_TRUE(fonts) << "the face fonts beside the programs";
        SetMontageFontsProbe([] { return TRUE; });
    }
    void TearDown() override { AfxSetResourceHandle(nullptr); }
    std::unique_ptr<CResourceLibrary> m_library;
};
