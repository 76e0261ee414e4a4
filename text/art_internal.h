// Arithmetic shared by the arranged text's files (not part of its interface).
#pragma once

#include <climits>
#include <cmath>

namespace artmath {

constexpr double kPi = 3.14159265358979323846;
// 1800 / pi as the single-precision constant the straight guides turn by.
constexpr float kTenthsPerRadianF = 572.9578f;
constexpr double kTenthsPerRadian = 1800.0 / kPi;

// Truncation toward zero, saturated to the int range (NaN gives 0), so that no value
// of a damaged file or a degenerate guide turns into an undefined conversion.
inline int Trunc(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace artmath
