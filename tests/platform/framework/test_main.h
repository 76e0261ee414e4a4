// Shared set-up of the framework tests: one Qt application for the process
// and the test resource library.
#pragma once

#include "platform/framework/resources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <memory>

inline QApplication& TestQtApp() {
    static int argc = 1;
    static char name[] = "test_framework";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline CResourceLibrary* TestResources() {
    TestQtApp();
    static std::unique_ptr<CResourceLibrary> lib = CResourceLibrary::Load(ZV_TEST_RES);
    AfxSetResourceHandle(lib.get());
    return lib.get();
}

// Lets posted events and deferred deletions run.
inline void Pump(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}
