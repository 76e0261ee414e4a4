// Helpers of the data-access tests: the shared temporary folder and command
// runner (tests/support), and a check that a call raises the engine error it should.
#pragma once

#include "platform/dao/daorecordset.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

using zvtest::TempDir;

// Adds table `name` with one Long field "N".
inline void CreateNumberTable(CDaoDatabase& db, const char* name = "T") {
    CDaoTableDef td(&db);
    td.Create(name);
    td.CreateField("N", dbLong, 4);
    td.Append();
}

// The engine error number raised by f, or 0 when it raises none.
inline long DaoErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CDaoException& e) {
        return e.m_pErrorInfo->m_lErrorCode;
    }
    return 0;
}

inline std::string RunShell(const std::string& cmd) {
    return zvtest::RunCommand(cmd);
}
