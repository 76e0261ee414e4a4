// The machine the tests run on must not change their results. A machine like a
// user's desktop is set up here: a print server of its own (a private cupsd
// standing in for the system's) with a default queue, the user's CUPS options
// and environment naming that queue, and a label printer registered in the
// machine-wide settings the way the run script registers one. The tests most
// sensitive to these (the layout records, which name the current printer, and
// the golden label files) then run in child processes given that machine's
// environment, and must pass as they do on a bare one.
#include "tests/platform/print/cups_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct Child {
    const char* program;
    const char* filter;
};

} // namespace

TEST(MachineWorld, SystemPrintServerAndRegisteredPrinterReachNoTest) {
    CupsServer server;
    const QString why = server.Start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // The machine's server, with a default queue.
    ASSERT_EQ(server.AddQueue("OfficeLaser", CupsServer::PpdPath("generic.ppd")), "");
    ASSERT_EQ(server.Admin({"-d", "OfficeLaser"}), "");

    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    const QString root = machine.path();
    for (const char* sub : {"machine", "user", "home/.cups", "out"})
        ASSERT_TRUE(QDir(root).mkpath(sub));
    {
        QFile options(root + "/home/.cups/lpoptions");
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write("Default OfficeLaser\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", server.Socket());
    env.insert("HOME", root + "/home");
    env.insert("LPDEST", "OfficeLaser");
    env.insert("PRINTER", "OfficeLaser");
    env.insert("ZV_MACHINE_SETTINGS_DIR", root + "/machine");
    env.insert("ZV_USER_SETTINGS_DIR", root + "/user");

    // The machine answers as such a machine does: its server names its default
    // queue, and a label printer is registered machine-wide.
    QProcess lpstat;
    lpstat.setProcessEnvironment(env);
    lpstat.start("lpstat", {"-d"});
    ASSERT_TRUE(lpstat.waitForFinished(20000));
    ASSERT_TRUE(lpstat.readAllStandardOutput().contains("OfficeLaser"));
    QProcess reg;
    reg.setProcessEnvironment(env);
    reg.start(ZV_BIN_DIR "/zvprinterreg",
              {"--name", "Shelf Label Printer", "--folder", root + "/out", "--default"});
    ASSERT_TRUE(reg.waitForFinished(20000));
    ASSERT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(root + "/machine/machine.reg"));

    const Child children[] = {
        {ZV_TEST_LAYOUT_SHEET, "LayoutSheet.*"},
        {ZV_TEST_LABEL_FILE, "LabelFileTest.GoldenFilesRoundTrip:LabelSummary.*"},
        {ZV_TEST_ZVDOC_FILE, "ZvDocFileTest.GoldenLabelsRoundTripObjectByObject"},
    };
    for (const Child& c : children) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(ZV_BIN_DIR);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        p.start(c.program, {QString("--gtest_filter=") + c.filter});
        ASSERT_TRUE(p.waitForFinished(120000)) << c.program;
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.filter;
        EXPECT_EQ(p.exitCode(), 0) << c.filter << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ]")) << c.filter << ": no test ran";
        // Asking a print server that is not there costs nothing; asking the
        // machine's would take its time.
        EXPECT_LT(timer.elapsed(), 20000) << c.filter;
    }
}
