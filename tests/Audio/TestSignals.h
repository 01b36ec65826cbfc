#pragma once

// Test signals and their comparison, shared by the audio suites.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace testsignals {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline std::vector<double> sine(std::size_t n, double amplitude, double cyclesPerSample, double phase = 0.0)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i) + phase);
    return x;
}

// Uniform noise in [-amplitude, amplitude], the same for the same seed.
inline std::vector<double> noise(std::size_t n, double amplitude, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(rng);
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
