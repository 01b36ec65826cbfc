#pragma once

// Test signals and their comparison, shared by the audio suites.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testsignals {

inline std::vector<double> sine(std::size_t n, double amplitude, double cyclesPerSample, double phase = 0.0)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i) + phase);
    return x;
}

// The largest absolute difference over the samples both signals hold.
inline double maxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

} // namespace testsignals
