// Built with ThreadSanitizer: a port is deleted while a job writes through it.
// The delete must wait for the job to close the port, never free it under the
// job (which the sanitizer reports as a race or a use after free).
#include "driver/portmon_monitor.h"
#include "driver/portmon_rules.h"
#include "platform/registry/iniprofile.h"
#include "portmon_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zvportmon;
using portmon_test::W;

TEST(PortMonitorThreads, DeleteNeverFreesAPortInUse) {
    portmon_test::MapSerialDevice("/dev/null", "COM1");
    portmon_test::UseTestPrinters({{"Label", "LPT1:"}});
    WriteProfileString(kPortsSection, "ZVCOM1:", "");
    InitializePrintMonitor(nullptr);

    std::atomic<bool> jobOpen{false}, jobDone{false};
    std::atomic<int> refused{0};
    std::thread job([&] {
        HANDLE port = nullptr;
        ASSERT_TRUE(OpenPort(W(u"ZVCOM1:"), &port));
        jobOpen = true;
        ASSERT_TRUE(StartDocPort(port, W(u"Label"), 1, 1, nullptr));
        BYTE data[512] = {};
        for (int i = 0; i < 2000; ++i) {
            DWORD written = 0;
            ASSERT_TRUE(WritePort(port, data, sizeof data, &written));
            ASSERT_EQ(written, sizeof data);
        }
        ASSERT_TRUE(EndDocPort(port));
        ASSERT_TRUE(ClosePort(port));
        jobDone = true;
    });
    while (!jobOpen)
        std::this_thread::yield();
    // Delete attempts while the job runs are refused as busy; the first one
    // after the job closed the port succeeds.
    bool deleted = false;
    while (!deleted) {
        const bool doneBefore = jobDone;
        deleted = DeletePort(nullptr, nullptr, W(u"ZVCOM1:"));
        if (!deleted) {
            EXPECT_EQ(LastError(), DWORD(ERROR_BUSY));
            EXPECT_FALSE(doneBefore);
            ++refused;
        }
    }
    job.join();
    EXPECT_TRUE(jobDone);
    EXPECT_GT(refused.load(), 0);
    EXPECT_TRUE(PortNames().empty());
}
