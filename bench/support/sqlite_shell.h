// Timing the sqlite3 shell on the same work as a benchmark of our own, in the same run.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

// Runs `sql` with the sqlite3 shell on database `db` (the statements are written to
// "<folder>/q.sql") and answers the wall time in seconds. A failing shell ends the run:
// a figure measured on a failed command would be meaningless.
inline double TimeSqliteShell(const std::string& folder, const std::string& db,
                              const std::string& sql) {
    const std::string file = folder + "/q.sql";
    std::ofstream(file) << sql;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string cmd = "sqlite3 '" + db + "' < '" + file + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
