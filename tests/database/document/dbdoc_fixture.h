// A private folder, the application profile, answered message boxes and a
// notice sink that records what the database document announces.
#pragma once

#include "database/document/dbdocument.h"
#include "platform/framework/msgbox.h"
#include "platform/registry/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Sent and posted notices share one list in arrival order, told apart only by the posted flag.
// Each is stored by value, so it can be checked after its document is gone.
struct RecordingSink : IDBNoticeSink {
    struct Entry {
        UINT message;
        DBCHANGENOTICE notice;
        bool posted;
    };
    std::vector<Entry> entries;
    // The answer CountLinks gives for whatever document asks; a nonzero value acts as labels in
    // use.
    int links = 0;
    int SendNotice(UINT message, const DBCHANGENOTICE& n) override {
        entries.push_back({message, n, false});
        return 1;
    }
    void PostNotice(UINT message, const DBCHANGENOTICE& n) override {
        entries.push_back({message, n, true});
    }
    int CountLinks(DWORD) override { return links; }
    // Ignores the message and the posted flag, so a sent and a posted notice both satisfy it.
    bool Has(DWORD code, const char* name) const {
        for (auto& e : entries)
            if (e.notice.m_nCode == code && e.notice.m_strObject == name)
                return true;
        return false;
    }
};

class DBDocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests apart.
        dir = (std::filesystem::temp_directory_path() /
               ("zvdbdoc-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        AfxGetProfile().SetRegistryKey("ZvTest");
        AfxGetProfile().SetApplicationName("dbdoc");
        // The low four bits of the type hold the button set: a Yes/No box is answered No, others
        // OK.
        AfxSetMessageBoxHandler([this](const MessageBoxRequest& r) {
            boxes.push_back(r.helpId);
            texts.push_back(r.text);
            return (r.type & 0xF) == MB_YESNO ? IDNO : IDOK;
        });
        SetDBNoticeSink(&sink);
    }
    void TearDown() override {
        // These hooks are global and point into this fixture, so they must be cleared before it is
        // destroyed.
        SetDBNoticeSink(nullptr);
        SetDBPasswordPrompt(nullptr);
        AfxSetMessageBoxHandler({});
        std::filesystem::remove_all(dir);
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    int Count(UINT id) const {
        int n = 0;
        for (UINT b : boxes)
            n += b == id;
        return n;
    }
    // What the sqlite3 shell says about the file.
    static std::string Shell(const std::string& file, const std::string& sql) {
        // The shell quoting limits callers: no single quote in the path, no double quote in the
        // SQL. Errors join the output, so they fail the comparison.
        std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    std::string dir;
    std::vector<UINT> boxes;
    std::vector<CString> texts;
    RecordingSink sink;
};
