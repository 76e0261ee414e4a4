// The text import of a 100 000-row, 10-column CSV file, as the same work on both
// sides: creating a new database file, importing the file into a new table and
// closing the database, in process, beside the sqlite3 shell's whole process
// doing the same (".import" of the same file into a new plain SQLite file). The
// two run in turn, 5 pairs; the row's time is ours, the counters give the
// shell's median seconds ("sqlite3_s") and the time ratio pair by pair
// ("ratio" median, "ratio_min", "ratio_max"). Goal: a ratio within 1.2.
#include "bench/support/sqlite_shell.h"
#include "database/window/dbtextimport.h"
#include "platform/dao/dao.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_TextImport(benchmark::State& state) {
    const std::string csv = CsvFile();
    const std::string db = Dir() + "/zv.zvdb", plain = Dir() + "/plain.sqlite";
    std::vector<double> shell, ratios;
    for (auto _ : state) {
        std::filesystem::remove(db);
        const auto t0 = std::chrono::steady_clock::now();
        {
            CDaoWorkspace ws;
            CDaoDatabase database(&ws);
            database.Create(db.c_str());
            CDBTextImport import{DBImportSettings()};
            DBImportReport report;
            if (!import.ImportFile(&database, CString(csv.c_str()), "data", report) ||
                report.records != kRows)
                state.SkipWithError("the import failed");
            database.Close();
        }
        const double ours =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ours);
        std::filesystem::remove(plain);
        const double theirs =
            TimeSqliteShell(Dir(), plain, ".mode csv\n.import '" + csv + "' data\n");
        shell.push_back(theirs);
        ratios.push_back(ours / theirs);
    }
    state.counters["sqlite3_s"] = Median(shell);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
