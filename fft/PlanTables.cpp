#include "PlanTables.h"

#include <array>
#include <cmath>

namespace realfft {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Arguments stay within the first octant, where sine and cosine are most accurate.
constexpr double quarterWaveEntry(std::int64_t j, std::int64_t points, double step)
{
    return j <= points / 8 ? __builtin_sin(double(j) * step) : __builtin_cos(double(points / 4 - j) * step);
}

// Evaluated by the compiler, correctly rounded.
constexpr std::array<double, 257> kConstantSine = [] {
    std::array<double, 257> table{};
    for (int j = 0; j <= 256; ++j)
        table[j] = quarterWaveEntry(j, 1024, kTwoPi / 1024);
    return table;
}();

unsigned char* nextTable(const void* end)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(end);
    return reinterpret_cast<unsigned char*>((address + 63) & ~std::uintptr_t(63));
}

// Negation that gives +0.0 for a zero, so that no stored value carries a negative zero.
double negated(double x) { return 0.0 - x; }

struct UnitPoint {
    double cos, sin;
};

// cos and sin of 2 pi index / 2^sine.order, by symmetry from the quarter wave.
UnitPoint unitPoint(const SineTable& sine, std::int64_t index)
{
    const std::int64_t quarter = std::int64_t(1) << (sine.order - 2);
    index &= 4 * quarter - 1;
    const std::int64_t r = index & (quarter - 1);
    const double* s = sine.values;
    switch (index / quarter) {
    case 0: return {s[quarter - r], s[r]};
    case 1: return {negated(s[r]), s[quarter - r]};
    case 2: return {negated(s[quarter - r]), negated(s[r])};
    default: return {s[r], negated(s[quarter - r])};
    }
}

// Groups of two bins k, k + 1 (k odd): first, second entry of bin k and k + 1 interleaved as
// (first_k, first_k+1, second_k, second_k+1).
template <typename Entry>
double* writeBinGroups(double* out, std::int64_t lastBin, Entry entry)
{
    for (std::int64_t k = 1; k < lastBin; k += 2) {
        const auto [a0, b0] = entry(k);
        const auto [a1, b1] = entry(k + 1);
        *out++ = a0;
        *out++ = a1;
        *out++ = b0;
        *out++ = b1;
    }
    return out;
}

template <bool Forward>
unsigned char* buildSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine, double* out)
{
    const std::int32_t shift = sine.order - order;  // index of angle 2 pi k / N in the sine table
    const std::int64_t n = std::int64_t(1) << order;
    if (order < build.twoLevelSplitOrder) {
        out = writeBinGroups(out, n / 4, [&](std::int64_t k) {
            const UnitPoint p = unitPoint(sine, k << shift);
            if (Forward)
                return std::pair{0.5 * p.cos, 0.5 - 0.5 * p.sin};
            return std::pair{p.cos, negated(p.sin)};
        });
        return nextTable(out);
    }
    out = writeBinGroups(out, 512, [&](std::int64_t k) {
        const UnitPoint p = unitPoint(sine, k << shift);
        return std::pair{p.cos, negated(p.sin)};
    });
    for (std::int64_t b = 0; b < n / 2048; ++b) {
        const UnitPoint p = unitPoint(sine, (512 * b) << shift);
        *out++ = p.cos;
        *out++ = negated(p.sin);
    }
    return nextTable(out);
}

// Radix 8 unless the build's rules ask for radix 4, given p and the bits done before a pass.
template <typename FirstIsRadix4, typename LaterIsRadix4>
PassPlan passPlan(std::int32_t p, FirstIsRadix4 firstIsRadix4, LaterIsRadix4 laterIsRadix4)
{
    PassPlan plan{0, {}};
    std::int32_t done = 0;
    while (done < p) {
        const bool radix4 = done == 0 ? firstIsRadix4() : laterIsRadix4(done);
        plan.radix[plan.count++] = radix4 ? 4 : 8;
        done += radix4 ? 2 : 3;
    }
    return plan;
}

} // namespace

SineTable constantSineTable() { return {kConstantSine.data(), 10}; }

SineTable buildSineTable(std::int32_t order, double* destination)
{
    const std::int64_t points = std::int64_t(1) << order;
    const double step = kTwoPi / double(points);
    for (std::int64_t j = 0; j <= points / 4; ++j)
        destination[j] = j <= points / 8 ? std::sin(double(j) * step) : std::cos(double(points / 4 - j) * step);
    return {destination, order};
}

Twiddle twiddle(const SineTable& sine, std::int64_t a, std::int32_t log2P)
{
    const UnitPoint p = unitPoint(sine, a << (sine.order - log2P));
    return {p.cos, negated(p.sin)};
}

PassPlan genericPassPlan(std::int32_t p)
{
    // Radix 4 where radix 8 would leave an odd number of bits behind.
    return passPlan(
        p, [p] { return p == 4 || p == 6; }, [p](std::int32_t d) { return p - d == 2 || p - d == 4; });
}

PassPlan ssePassPlan(std::int32_t p)
{
    // Every plan ends with a radix-8 pass.
    return passPlan(
        p, [p] { return p == 4 || p == 5 || p == 7 || p == 8 || p == 10; },
        [p](std::int32_t d) {
            const std::int32_t left = p - d;
            return left == 2 || left == 4 || left == 5 || left == 7;
        });
}

PassPlan avxPassPlan(std::int32_t p)
{
    // From 2^11 points the first pass is radix 4 and the plan ends with one, so that the passes up
    // to a span of 1024 points fit the transform's cache blocks.
    return passPlan(
        p, [p] { return p == 4 || p >= 11; },
        [p](std::int32_t d) {
            const std::int32_t left = p - d;
            if (left == 2 || left == 4)
                return true;
            if (p <= 10 || p == 13)
                return false;
            if (p % 2 == 0)
                return true;
            return p == 11 ? d >= 5 : d == 8;
        });
}

unsigned char* buildIndexTable(std::int32_t m, std::int32_t* destination)
{
    if (m < 2)
        return reinterpret_cast<unsigned char*>(destination);
    const std::int32_t count = std::int32_t(1) << (m - 2);
    // A counter whose carries run from the top bit down yields rev(k) for k = 0, 1, 2, ...
    std::int32_t v = 0;
    destination[0] = 0;
    for (std::int32_t k = 1; k < count; ++k) {
        std::int32_t h = count / 2;
        while (h <= v && h > 0) {
            v -= h;
            h /= 2;
        }
        v += h;
        destination[k] = 2 * v;
    }
    destination[count] = 0;
    return nextTable(destination + count + 1);
}

unsigned char* buildTwiddleStream(std::int32_t p, const PassPlan& passes, std::int32_t recordWidth,
                                  const SineTable& sine, double* destination)
{
    if (p <= 3)
        return reinterpret_cast<unsigned char*>(destination);
    double* out = destination;
    std::int32_t spanBits = passes.radix[0] == 8 ? 3 : 2;
    for (std::int32_t pass = 1; pass < passes.count; ++pass) {
        const std::int32_t radix = passes.radix[pass];
        const std::int32_t radixBits = radix == 8 ? 3 : 2;
        const std::int64_t span = std::int64_t(1) << spanBits;
        for (std::int64_t j = 0; j < span; j += recordWidth) {
            for (std::int32_t k = 1; k < radix; ++k) {
                for (std::int32_t lane = 0; lane < recordWidth; ++lane) {
                    const Twiddle w = twiddle(sine, k * (j + lane), spanBits + radixBits);
                    out[lane] = w.re;
                    out[recordWidth + lane] = w.im;
                }
                out += 2 * recordWidth;
            }
        }
        spanBits += radixBits;
    }
    return nextTable(destination + 2 * (std::int64_t(1) << p));
}

unsigned char* buildForwardSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination)
{
    return buildSplitTable<true>(build, order, sine, destination);
}

unsigned char* buildInverseSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination)
{
    return buildSplitTable<false>(build, order, sine, destination);
}

} // namespace realfft
