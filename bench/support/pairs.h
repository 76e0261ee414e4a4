// What the benchmarks that time two sides in turn share: the median and range
// of a few figures, and the --pairs option.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

// "median (low-high)", each figure in the printf format given.
inline std::string Show(const Spread& s, const char* format) {
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, s.median);
    std::snprintf(b, sizeof b, format, s.low);
    std::snprintf(c, sizeof c, format, s.high);
    return std::string(a) + " (" + b + "-" + c + ")";
}

// Takes "--pairs N" out of the arguments (so that Google Benchmark does not see
// it) and answers N, at least `least`; `fallback` without the option.
inline int TakePairsOption(int& argc, char** argv, int fallback, int least) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--pairs") == 0) {
            const int n = std::max(least, std::atoi(argv[i + 1]));
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            return n;
        }
    return fallback;
}
