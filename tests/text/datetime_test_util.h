// Shared pieces of the date/time tests: the resource library (the formats, weekday
// names and the holidays file's name are its strings), a fixed clock, settings and
// defaults holders of the test's own, and code-page text written as UTF-8.
#pragma once

#include "text/datetimepanel.h"

#include "document/objects/zvpanel.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/editor_services.h"
#include "platform/core/services.h"
#include "platform/framework/resources.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// Code-page text from UTF-8 source text.
inline CString J(const char* utf8) {
    return CString(Utf8ToCp932(utf8));
}
inline std::string U(const CString& cp932) {
    return Cp932ToUtf8(cp932.str());
}

class DateTimeWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource library looks beside the program, which Qt tells once it runs.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        m_library = CResourceLibrary::Load("zvuitext");
        ASSERT_NE(m_library, nullptr) << "the resource library beside the programs";
        AfxSetResourceHandle(m_library.get());
        SetEditorServices(&m_profile);
        zv::SetClock(&m_clock);
    }
    void TearDown() override {
        zv::SetClock(nullptr);
        SetEditorServices(nullptr);
        AfxSetResourceHandle(nullptr);
    }
    // Moves the clock to a local date and time.
    void SetNow(int year, int month, int day, int hour, int minute) {
        m_clock = zv::FixedClock(year, month, day, hour, minute);
    }

    zv::ScopedServices m_services;
    CEditorServices m_profile;
    zv::FixedClock m_clock{2031, 7, 4, 9, 15};
    std::unique_ptr<CResourceLibrary> m_library;
};
