// The text import of a 100 000-row, 10-column CSV file into a new table,
// beside the sqlite3 shell's ".import" of the same file into a plain SQLite
// file in the same run (counter "sqlite3_s"; the goal is within twice its time).
#include "bench/support/sqlite_shell.h"
#include "database/window/dbtextimport.h"
#include "platform/dao/dao.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

std::string Dir() {
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() /
                         ("zvtextimport-bench-" + std::to_string(getpid())))
                            .string();
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("zvtextimport-bench-" + std::to_string(getpid())));
        });
        return d;
    }();
    return dir;
}

// Half text columns (some quoted, with the delimiter inside), half numbers.
const std::string& CsvFile() {
    static std::string path = [] {
        std::string p = Dir() + "/data.csv";
        std::ofstream out(p, std::ios::binary);
        for (int c = 0; c < kColumns; ++c)
            out << (c ? "," : "") << "col" << c;
        out << "\r\n";
        char buf[64];
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                if (c)
                    out << ',';
                if (c % 2 == 0)
                    std::snprintf(buf, sizeof buf, "%d.%d", r * 7 + c, r % 10);
                else if (c == 3)
                    std::snprintf(buf, sizeof buf, "\"Name %06d, Tokyo\"", (r * 7919) % kRows);
                else
                    std::snprintf(buf, sizeof buf, "text %d-%d", r, c);
                out << buf;
            }
            out << "\r\n";
        }
        return p;
    }();
    return path;
}

void BM_TextImport(benchmark::State& state) {
    const std::string csv = CsvFile();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = Dir() + "/zv.zvdb";
        std::filesystem::remove(db);
        CDaoWorkspace ws;
        CDaoDatabase database(&ws);
        database.Create(db.c_str());
        state.ResumeTiming();
        CDBTextImport import{DBImportSettings()};
        DBImportReport report;
        if (!import.ImportFile(&database, CString(csv.c_str()), "data", report) ||
            report.records != kRows)
            state.SkipWithError("the import failed");
        state.PauseTiming();
        database.Close();
        state.ResumeTiming();
    }
    const std::string plain = Dir() + "/plain.sqlite";
    std::filesystem::remove(plain);
    state.counters["sqlite3_s"] =
        TimeSqliteShell(Dir(), plain, ".mode csv\n.import '" + csv + "' data\n");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
