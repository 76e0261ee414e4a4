// Data access on 100 000 rows: import, paging 1000 rows at a time, a Like
// find and a sort on a text field, each beside the sqlite3 shell doing the
// same work on a plain SQLite file.
// Goal: the import within 1.2 times the shell's time and the find within 1.5 times;
// paging and the sort have none of their own.
#include "bench/support/sqlite_shell.h"
#include "platform/dao/daorecordset.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr int kPage = 1000;

std::string Dir() {
    static std::string dir = [] {
        std::string d =
            (std::filesystem::temp_directory_path() / ("zvdao-bench-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::filesystem::remove_all((std::filesystem::temp_directory_path() /
                                         ("zvdao-bench-" + std::to_string(getpid()))));
        });
        return d;
    }();
    return dir;
}

CString NameOf(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Name %06d \x83\x65\x83\x58\x83\x67", (i * 7919) % kRows);
    return buf;
}

void Import(const std::string& path) {
    std::filesystem::remove(path);
    CDaoWorkspace ws;
    CDaoDatabase db(&ws);
    db.Create(path.c_str());
    CDaoTableDef td(&db);
    td.Create("T");
    td.CreateField("ID", dbLong, 4);
    td.CreateField("Name", dbText, 50);
    td.CreateField("City", dbText, 20);
    td.CreateField("Score", dbDouble, 8);
    td.Append();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "T");
    ws.BeginTrans();
    for (int i = 0; i < kRows; ++i) {
        rs.AddNew();
        rs.SetFieldValue(0, COleVariant::Long(i));
        rs.SetFieldValue(1, COleVariant(NameOf(i)));
        rs.SetFieldValue(2, COleVariant(i % 3 ? "Tokyo" : "Osaka"));
        rs.SetFieldValue(3, COleVariant::Double(i * 0.5));
        rs.Update();
    }
    ws.CommitTrans();
}

const std::string& Prepared() {
    static std::string path = [] {
        std::string p = Dir() + "/prepared.zvdb";
        Import(p);
        return p;
    }();
    return path;
}

// The same rows as a plain SQLite file for the shell, in UTF-8.
const std::string& ShellDb() {
    static std::string path = [] {
        std::string p = Dir() + "/shell.sqlite";
        std::string sql = Dir() + "/rows.sql";
        {
            std::ofstream f(sql);
            f << "CREATE TABLE T(ID INTEGER, Name VARCHAR(50), City VARCHAR(20), Score "
                 "DOUBLE);\nBEGIN;\n";
            for (int i = 0; i < kRows; ++i) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "Name %06d \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
                              (i * 7919) % kRows);
                f << "INSERT INTO T VALUES(" << i << ",'" << buf << "','"
                  << (i % 3 ? "Tokyo" : "Osaka") << "'," << i * 0.5 << ");\n";
            }
            f << "COMMIT;\n";
        }
        std::filesystem::remove(p);
        std::string cmd = "sqlite3 '" + p + "' < '" + sql + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

double Shell(const std::string& db, const std::string& sql) {
    return TimeSqliteShell(Dir(), db, sql);
}

void BM_Import(benchmark::State& state) {
    for (auto _ : state)
        Import(Dir() + "/import.zvdb");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellImport(benchmark::State& state) {
    ShellDb();
    std::string sql = Dir() + "/rows.sql";
    for (auto _ : state) {
        std::string p = Dir() + "/shell-import.sqlite";
        std::filesystem::remove(p);
        std::ifstream in(sql);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        state.SetIterationTime(Shell(p, all));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PageThrough(benchmark::State& state) {
    CDaoDatabase db;
    db.Open(Prepared().c_str(), FALSE, TRUE);
    for (auto _ : state) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, "Select * From [T] Order By [ID]");
        long sum = 0;
        for (int page = 0; page < kRows / kPage; ++page) {
            rs.SetAbsolutePosition(page * kPage);
            for (int i = 0; i < kPage && !rs.IsEOF(); ++i, rs.MoveNext()) {
                sum += rs.GetFieldValue(0).lVal;
                benchmark::DoNotOptimize(rs.GetFieldValue(1));
                benchmark::DoNotOptimize(rs.GetFieldValue(3));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ShellPageThrough(benchmark::State& state) {
    std::string sql;
    for (int page = 0; page < kRows / kPage; ++page)
        sql += "SELECT ID, Name, Score FROM T ORDER BY ID LIMIT 1000 OFFSET " +
               std::to_string(page * kPage) + ";\n";
    for (auto _ : state)
        state.SetIterationTime(Shell(ShellDb(), sql));
}

void BM_FindLike(benchmark::State& state) {
    CDaoDatabase db;
    db.Open(Prepared().c_str(), FALSE, TRUE);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, "T");
    for (auto _ : state) {
        int found = 0;
        if (rs.FindFirst("[Name] Like '*123*'"))
            do
                ++found;
            while (rs.FindNext("[Name] Like '*123*'"));
        benchmark::DoNotOptimize(found);
        rs.Requery(); // the next round compiles the criterion again
    }
}

void BM_ShellFindLike(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(Shell(ShellDb(), "SELECT rowid FROM T WHERE Name LIKE '%123%';"));
}

void BM_SortText(benchmark::State& state) {
    CDaoDatabase db;
    db.Open(Prepared().c_str(), FALSE, TRUE);
    for (auto _ : state) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, "Select * From [T] Order By [Name]");
        benchmark::DoNotOptimize(rs.GetFieldValue(1));
    }
}

void BM_ShellSortText(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(Shell(ShellDb(), "SELECT * FROM T ORDER BY Name;"));
}

} // namespace

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PageThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellPageThrough)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FindLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellFindLike)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellSortText)->Unit(benchmark::kMillisecond)->UseManualTime();
