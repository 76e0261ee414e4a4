// What the benchmarks that time two sides in turn share: the median and range
// of a few figures, and the --pairs option.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Wall-clock and processor seconds of f.
struct Took {
    double wall, cpu;
};
inline double ThreadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
template <class F> Took Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpu();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            ThreadCpu() - c0};
}

// The time ratio a / b over `pairs` pairs, the two drawing all they hold in turn
// (`DrawAll`): median and range, of wall-clock time and of processor time (steadier
// on a shared machine).
template <class A, class B> void PrintRatio(const char* name, int pairs, A& a, B& b) {
    std::vector<double> wall, cpu;
    for (int k = 0; k < pairs; ++k) {
        const Took ta = Seconds([&] { a.DrawAll(); });
        const Took tb = Seconds([&] { b.DrawAll(); });
        wall.push_back(ta.wall / tb.wall);
        cpu.push_back(ta.cpu / tb.cpu);
    }
    std::printf("%-28s %s  %s\n", name, Show(SpreadOf(wall), "%.2f").c_str(),
                Show(SpreadOf(cpu), "%.2f").c_str());
}
