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
    PassPlan plan{0, {}};
    std::int32_t done = 0;
    while (done < p) {
        const std::int32_t left = p - done;
        // Radix 4 where radix 8 would leave an odd number of bits behind.
        const bool radix4 = done == 0 ? (p == 4 || p == 6) : (left == 2 || left == 4);
        plan.radix[plan.count++] = radix4 ? 4 : 8;
        done += radix4 ? 2 : 3;
    }
    return plan;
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

unsigned char* buildTwiddleStream(std::int32_t p, const SineTable& sine, double* destination)
{
    if (p <= 3)
        return reinterpret_cast<unsigned char*>(destination);
    const PassPlan plan = genericPassPlan(p);
    double* out = destination;
    std::int32_t spanBits = plan.radix[0] == 8 ? 3 : 2;
    for (std::int32_t pass = 1; pass < plan.count; ++pass) {
        const std::int32_t radix = plan.radix[pass];
        const std::int32_t radixBits = radix == 8 ? 3 : 2;
        const std::int64_t span = std::int64_t(1) << spanBits;
        for (std::int64_t j = 0; j < span; j += 2) {
            for (std::int32_t k = 1; k < radix; ++k) {
                const Twiddle w0 = twiddle(sine, k * j, spanBits + radixBits);
                const Twiddle w1 = twiddle(sine, k * (j + 1), spanBits + radixBits);
                out[0] = w0.re;
                out[1] = w1.re;
                out[2] = w0.im;
                out[3] = w1.im;
                out += 4;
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
