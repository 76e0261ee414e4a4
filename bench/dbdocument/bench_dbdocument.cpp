// The database document over 100 000 rows: opening the file and its table
// (which builds the record index), stepping through every record reading a
// field, and marking every record that holds a text, each beside the sqlite3 shell doing the same
// reading of the file.
// Goal: none of its own; the record path under it is held to the shell by bench_dao.

#include "bench/support/sqlite_shell.h"
#include "database/document/dbdocument.h"
#include "database/document/dbfindreplace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;

const std::string& Dir() {
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvbenchdoc-XXXXXX").string();
        return std::string(mkdtemp(tmpl.data()));
    }();
    return dir;
}

double Shell(const std::string& db, const std::string& sql) {
    return TimeSqliteShell(Dir(), db, sql);
}

const std::string& Database() {
    static std::string path = [] {
        std::string p = Dir() + "/rows.zvdb";
        {
            CDBDocument doc;
            doc.m_bAutoDelete = FALSE;
            doc.SetPathName(p.c_str(), FALSE);
            if (!doc.OnNewDocument())
                std::abort();
            CDaoFieldInfo name;
            name.m_strName = "Name";
            name.m_nType = dbText;
            name.m_lSize = 50;
            CDaoFieldInfo qty;
            qty.m_strName = "Qty";
            qty.m_nType = dbLong;
            if (!doc.CreateTable("Items", {name, qty}))
                std::abort();
        }
        Shell(p, "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<" +
                     std::to_string(kRows - 1) +
                     ") INSERT INTO Items(Name, Qty) SELECT 'Name '||x, x FROM c;");
        return p;
    }();
    return path;
}

void BM_OpenAndIndex(benchmark::State& state) {
    const std::string& p = Database();
    for (auto _ : state) {
        CDBDocument doc;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(p.c_str()) || !doc.OpenTable("Items"))
            std::abort();
        benchmark::DoNotOptimize(doc.GetRecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellOpenAndIndex(benchmark::State& state) {
    const std::string& p = Database();
    for (auto _ : state)
        state.SetIterationTime(Shell(p, "SELECT rowid FROM Items;"));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StepEveryRecord(benchmark::State& state) {
    const std::string& p = Database();
    CDBDocument doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(p.c_str()) || !doc.OpenTable("Items"))
        std::abort();
    for (auto _ : state) {
        long sum = 0;
        for (long r = doc.Navigate(DBNAV_FIRST); r >= 0; r = doc.Navigate(DBNAV_NEXT))
            sum += doc.GetRecordset()->GetFieldValue(1).lVal;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellStepEveryRecord(benchmark::State& state) {
    const std::string& p = Database();
    for (auto _ : state)
        state.SetIterationTime(Shell(p, "SELECT Qty FROM Items;"));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FindAll(benchmark::State& state) {
    const std::string& p = Database();
    CDBDocument doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(p.c_str()) || !doc.OpenTable("Items"))
        std::abort();
    CDBFindReplace find(&doc);
    DBSearchOptions o;
    o.search = "123";
    find.SetOptions(o);
    for (auto _ : state)
        benchmark::DoNotOptimize(find.MarkAll());
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellFindAll(benchmark::State& state) {
    const std::string& p = Database();
    for (auto _ : state)
        state.SetIterationTime(Shell(
            p,
            "SELECT rowid FROM Items WHERE Name LIKE '%123%' OR CAST(Qty AS TEXT) LIKE '%123%';"));
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_OpenAndIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellOpenAndIndex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_StepEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellStepEveryRecord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FindAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellFindAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
