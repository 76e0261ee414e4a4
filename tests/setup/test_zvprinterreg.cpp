// zvprinterreg as the run script calls it: registers once, then leaves the
// settings alone; says so when the machine-wide settings cannot be written.
#include "platform/print/printer_store.h"
#include "platform/print/spooler.h"
#include "platform/print/virtual_label_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the built command-line tool as a child process and checks what it left behind. SetUp points
// the user settings, machine settings and data directories into a fresh temporary directory
// through environment variables, which the child inherits and which the test's own
// RegistrySettingsStore reads back through. The variables must be set before Run; a test may
// override them, since SetUp sets these three again for the next one.
class PrinterRegTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvreg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        ::setenv("ZV_USER_SETTINGS_DIR", (m_dir + "/user").c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_dir + "/machine").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed cleanup without throwing.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // The shell splits args at spaces, and output is discarded, so the exit code is the only
    // direct result.
    int Run(const std::string& args) {
        const std::string cmd =
            std::string(ZV_BIN_DIR "/zvprinterreg ") + args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code; -1 marks a child that did not exit
        // normally and cannot equal a real code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir;
};

TEST_F(PrinterRegTool, EnsureRegistersOnceWithAFolderPortAndDefault) {
    ASSERT_EQ(Run("--ensure"), 0);
    RegistrySettingsStore store;
    const std::string key = std::string(kPrintersKey) + "\\Zelvo Label Printer";
    EXPECT_EQ(store.ReadString(StoreRoot::Machine, key, kPortValue),
              "FOLDER:" + m_dir + "/data/zelvo/output");
    EXPECT_EQ(store.ReadDword(StoreRoot::Machine, key, VirtualLabelPrinter::kStatusMonitorValue),
              1u);
    EXPECT_EQ(store.ReadString(StoreRoot::Machine,
                               LabelDriverKeyPath("Vantrel", "Zelvo Virtual Label Printer"),
                               kInfoDllValue),
              "zvpcf.dll");
    EXPECT_EQ(store.ReadString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue),
              "Zelvo Label Printer");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/data/zelvo/output"));

    // Whole files are compared, so a change to values not read above shows too.
    const std::string machine = Read(m_dir + "/machine/machine.reg");
    const std::string user = Read(m_dir + "/user/user.reg");
    // A different name and folder make a second registration visible if one happened.
    ASSERT_EQ(Run("--ensure --name Other --folder " + m_dir + "/other"), 0);
    EXPECT_EQ(Read(m_dir + "/machine/machine.reg"), machine); // nothing changed
    EXPECT_EQ(Read(m_dir + "/user/user.reg"), user);

    // Without --ensure another printer is added; the user's default stays.
    ASSERT_EQ(Run("--name Other --folder " + m_dir + "/other"), 0);
    EXPECT_EQ(store.EnumSubkeys(StoreRoot::Machine, kPrintersKey).size(), 2u);
    EXPECT_EQ(store.ReadString(StoreRoot::User, kDefaultPrinterKey, kDefaultPrinterValue),
              "Zelvo Label Printer");
}

// A printer is registered for the whole machine: a folder in the registering user's
// home is kept as "~/...", which each user who prints finds in their own home.
TEST_F(PrinterRegTool, FoldersInTheRegisteringUsersHomeAreKeptForEveryUser) {
    const std::string home = m_dir + "/home/someone";
    std::filesystem::create_directories(home);
    ::setenv("HOME", (home + "/").c_str(), 1);
    // An empty dataHome unsets XDG_DATA_HOME. The ".." path must be normalized before it is
    // matched against the home, and "someone-else" shares the home's leading characters without
    // lying inside it, so it stays absolute.
    const struct {
        std::string args, dataHome, port;
    } cases[] = {
        {"", home + "/.local/share", "FOLDER:~/.local/share/zelvo/output"},
        {"", m_dir + "/data", "FOLDER:" + m_dir + "/data/zelvo/output"},
        {"--folder " + home + "/labels", "", "FOLDER:~/labels"},
        {"--folder " + home + "/../someone/labels/x", "", "FOLDER:~/labels/x"},
        {"--folder " + m_dir + "/home/someone-else", "", "FOLDER:" + m_dir + "/home/someone-else"},
        {"--folder " + m_dir + "/shared", "", "FOLDER:" + m_dir + "/shared"},
    };
    RegistrySettingsStore store;
    for (const auto& c : cases) {
        if (c.dataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        // Every round registers the same name and must replace the port, so --ensure is not
        // passed.
        ASSERT_EQ(Run("--name P " + c.args), 0) << c.args;
        EXPECT_EQ(
            store.ReadString(StoreRoot::Machine, std::string(kPrintersKey) + "\\P", kPortValue),
            c.port)
            << c.args;
    }
}

TEST_F(PrinterRegTool, ReportsMachineSettingsItCannotWrite) {
    // No directory can be created below a regular file, whatever the user's permissions.
    std::ofstream(m_dir + "/plain-file") << "x";
    ::setenv("ZV_MACHINE_SETTINGS_DIR", (m_dir + "/plain-file/machine").c_str(), 1);
    EXPECT_EQ(Run("--ensure"), 2);
    // The settings are still unwritable here, so 1 instead of 2 shows that bad arguments are
    // reported as such.
    EXPECT_EQ(Run("--bogus"), 1);
    EXPECT_EQ(Run("--folder a --queue b"), 1);
}

} // namespace
