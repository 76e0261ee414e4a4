// A private settings folder pair for each test: the store is re-rooted through the
// environment, so no test sees another's settings or the user's own.
#pragma once

#include "platform/registry/settingsstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Derived fixtures that override SetUp must call this one first, or the store still points at
// whatever folders the environment named before. The user and machine folders are only named here,
// not created, so a test can check that reading leaves no file behind.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvreg-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the path is taken from tmpl only
        // afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_userDir = m_dir + "/user";
        m_machineDir = m_dir + "/machine";
        ::setenv("ZV_USER_SETTINGS_DIR", m_userDir.c_str(), 1);
        ::setenv("ZV_MACHINE_SETTINGS_DIR", m_machineDir.c_str(), 1);
        // The list is static, so that a lambda without captures can reach it, and therefore
        // outlives each test.
        s_reports.clear();
        zv::settings::SetProblemReporter([](const std::string& m) { s_reports.push_back(m); });
    }
    void TearDown() override {
        zv::settings::SetProblemReporter(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string UserFile() const { return m_userDir + "/user.reg"; }
    std::string MachineFile() const { return m_machineDir + "/machine.reg"; }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the caller goes on.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Files in a folder whose names start with prefix.
    static std::vector<std::string> FilesStartingWith(const std::string& dir,
                                                      const std::string& prefix) {
        // Gives full paths in no particular order; a missing folder throws.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().string());
        return out;
    }

    std::string m_dir, m_userDir, m_machineDir;
    static inline std::vector<std::string> s_reports;
};
