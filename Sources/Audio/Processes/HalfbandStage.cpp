#include "Audio/Processes/HalfbandStage.h"

#include "Audio/Processes/SimdDouble.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>

namespace zel {

namespace halfband {

const double kH14[14] = { 0.631240998626138,      -0.19655597710631964,   0.1027684921342688,
                                      -0.059490988758402405,  0.0346988134060341,     -0.019549960480486066,
                                      0.010349142324331035,   -0.005025002614623113,  0.0021821682186055525,
                                      -0.000822358834526356,  0.00025827473074253247, -6.355752012851194e-05,
                                      1.0958455299770852e-05, -1.0032273970755534e-06 };
const double kH6[6] = { 0.612783922717009,     -0.15000053763035304,   0.047575323515978485,
                                    -0.012320702804596599, 0.0021462442599168604, -0.00018425092390713776 };
const double kH5[5] = { 0.6062680829563801, -0.1358822405377674, 0.03554430539178499,
                                    -0.006512702293187077, 0.0005825545039281257 };
const double kH4[4] = { 0.598350286536635, -0.11999986080299097, 0.024132530818597356,
                                    -0.0024829565615183094 };
const double kH3[3] = { 0.5860080813907921, -0.09776218587529621, 0.011754104552897233 };

} // namespace halfband

namespace {

using halfband::kRingSize;
using simd::Double4;
using simd::broadcast;
using simd::load;
using simd::store;

// The filter sums run in two lanes, coefficients (H0, H1), (H2, H3) ... with an odd last one in
// the first lane, and add the lanes last. The kernels compute four outputs per step in the lanes
// of a vector and the outputs left over one at a time with the same operations, so a result does
// not depend on where a run starts or ends, nor on the instruction set.

// Sum over k of h[k]·(before + after), with `term` giving the k-th product.
template <int K, typename Term>
[[gnu::always_inline]] inline auto symmetricSum(const double* h, Term term)
{
    auto lane0 = term(0, h[0]);
    if constexpr (K == 1)
        return lane0;
    auto lane1 = term(1, h[1]);
    for (int k = 2; k < K; k += 2) {
        lane0 = lane0 + term(k, h[k]);
        if (k + 1 < K)
            lane1 = lane1 + term(k + 1, h[k + 1]);
    }
    return lane0 + lane1;
}

// (p[0], p[4], p[2], p[6]): every second sample for four outputs, in the lane order j, j+2,
// j+1, j+3, which one shuffle gives.
[[gnu::always_inline]] inline Double4 everySecond(const double* p)
{
    return __builtin_shufflevector(load(p), load(p + 4), 0, 4, 2, 6);
}

// Term k of the value half a sample after the centre c: h[k]·(c[-k] + c[1 + k]), for one output
// or for four neighbouring ones.
template <typename T>
struct LaterTerm {
    const double* c;

    [[gnu::always_inline]] T operator()(int k, double hk) const
    {
        if constexpr (std::is_same_v<T, double>)
            return hk * (c[-k] + c[1 + k]);
        else
            return broadcast(hk) * (load(c - k) + load(c + 1 + k));
    }
};

// Term k of a decimated output around its centre c: h[k]·(c[-2k-1] + c[2k+1]), for one output
// or for four (lanes as everySecond gives them).
template <typename T>
struct DecimatedTerm {
    const double* c;

    [[gnu::always_inline]] T operator()(int k, double hk) const
    {
        if constexpr (std::is_same_v<T, double>)
            return hk * (c[-2 * k - 1] + c[2 * k + 1]);
        else
            return broadcast(hk) * (everySecond(c - 2 * k - 1) + everySecond(c + 2 * k + 1));
    }
};

// Each input from window on gives its centre c[0] and the value half a sample later.
template <int K>
[[gnu::always_inline]] inline void interpolate(double* out, std::int32_t count, const double* h, const double* window)
{
    const double* c = window + (K - 1);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, c += 4, out += 8) {
        const Double4 centre = load(c);
        const Double4 later = symmetricSum<K>(h, LaterTerm<Double4> { c });
        store(out, __builtin_shufflevector(centre, later, 0, 4, 1, 5));
        store(out + 4, __builtin_shufflevector(centre, later, 2, 6, 3, 7));
    }
    for (; i < count; ++i, ++c, out += 2) {
        out[0] = c[0];
        out[1] = symmetricSum<K>(h, LaterTerm<double> { c });
    }
}

// Output j has its centre c at window[2j + 2K - 1] and is c[0] + the sum of its terms.
template <int K>
[[gnu::always_inline]] inline void decimate(double* out, std::int32_t count, const double* h, const double* window)
{
    const double* c = window + (2 * K - 1);
    std::int32_t j = 0;
    for (; j + 4 <= count; j += 4, c += 8, out += 4) {
        const Double4 y = everySecond(c) + symmetricSum<K>(h, DecimatedTerm<Double4> { c });
        store(out, __builtin_shufflevector(y, y, 0, 2, 1, 3));
    }
    for (; j < count; ++j, c += 2, ++out)
        *out = c[0] + symmetricSum<K>(h, DecimatedTerm<double> { c });
}

template <int K>
void interpolateDefault(double* out, std::int32_t count, const double* h, const double* window)
{
    interpolate<K>(out, count, h, window);
}
template <int K>
__attribute__((target("avx"))) void interpolateAvx(double* out, std::int32_t count, const double* h,
                                                   const double* window)
{
    interpolate<K>(out, count, h, window);
}
template <int K>
void decimateDefault(double* out, std::int32_t count, const double* h, const double* window)
{
    decimate<K>(out, count, h, window);
}
template <int K>
__attribute__((target("avx"))) void decimateAvx(double* out, std::int32_t count, const double* h, const double* window)
{
    decimate<K>(out, count, h, window);
}

template <int K>
struct Interpolate {
    static constexpr auto kernel = interpolateDefault<K>;
    static constexpr auto kernelAvx = interpolateAvx<K>;
};
template <int K>
struct Decimate {
    static constexpr auto kernel = decimateDefault<K>;
    static constexpr auto kernelAvx = decimateAvx<K>;
};

// The kernel for K coefficients (the chain's 3, 4, 5, 6 and 14), for the processor in use.
template <template <int> class Pick, typename Kernel>
Kernel kernelFor(std::int32_t k)
{
    const bool avx = simd::hasAvx();
    switch (k) {
    case 3: return avx ? Pick<3>::kernelAvx : Pick<3>::kernel;
    case 4: return avx ? Pick<4>::kernelAvx : Pick<4>::kernel;
    case 5: return avx ? Pick<5>::kernelAvx : Pick<5>::kernel;
    case 6: return avx ? Pick<6>::kernelAvx : Pick<6>::kernel;
    case 14: return avx ? Pick<14>::kernelAvx : Pick<14>::kernel;
    default: return nullptr;
    }
}

// Copies the count samples just written at pos into the mirror past the ring's end, as far as
// they lie in the first `history` positions.
void mirror(double* ring, std::int32_t pos, std::int32_t count, std::int32_t history)
{
    if (pos < history)
        std::memcpy(ring + kRingSize + pos, ring + pos, std::size_t(std::min(count, history - pos)) * sizeof(double));
}

} // namespace

void CHalfbandInterpolator::init(const double* table, std::int32_t count) noexcept
{
    coefficients = table;
    taps = count;
    kernel = kernelFor<Interpolate, Kernel>(count);
    assert(kernel);
    history = 2 * count - 1;
    capacity = kRingSize - history;
    reset();
}

void CHalfbandInterpolator::reset() noexcept
{
    write = 0;
    read = capacity;
    std::fill(ring + capacity, ring + kRingSize, 0.0);
}

std::int32_t CHalfbandInterpolator::room() const noexcept { return std::min(kRingSize - write, capacity); }

void CHalfbandInterpolator::run(std::int32_t count, double* out) noexcept
{
    assert(count <= room());
    mirror(ring, write, count, history);
    write = (write + count) % kRingSize;
    // The mirror lets a window run past the ring's end; the run's start position itself wraps
    // at most once.
    const std::int32_t first = std::min(count, kRingSize - read);
    kernel(out, first, coefficients, ring + read);
    if (first < count)
        kernel(out + 2 * first, count - first, coefficients, ring);
    read = (read + count) % kRingSize;
}

void CHalfbandDecimator::init(const double* table, std::int32_t count, std::int32_t alignBit) noexcept
{
    coefficients = table;
    taps = count;
    align = alignBit;
    kernel = kernelFor<Decimate, Kernel>(count);
    assert(kernel);
    history = 4 * count - 1 - alignBit;
    capacity = kRingSize - history;
    reset();
}

void CHalfbandDecimator::reset() noexcept
{
    pending = 0;
    write = 0;
    read = capacity;
    std::fill(ring + capacity, ring + kRingSize, 0.0);
}

std::int32_t CHalfbandDecimator::run(const double* in, std::int32_t count, double* out) noexcept
{
    std::int32_t written = 0;
    while (count > 0) {
        const std::int32_t t = std::min({ count, kRingSize - write, capacity - pending });
        std::memcpy(ring + write, in, std::size_t(t) * sizeof(double));
        mirror(ring, write, t, history);
        write = (write + t) % kRingSize;
        pending += t;
        const std::int32_t outputs = (pending + 1) / 2;
        pending -= 2 * outputs;

        // Outputs step two positions; split where the window start passes the ring's end.
        const std::int32_t first = std::min(outputs, (kRingSize - read + 1) / 2);
        kernel(out + written, first, coefficients, ring + read);
        if (first < outputs)
            kernel(out + written + first, outputs - first, coefficients, ring + (read + 2 * first - kRingSize));
        read = (read + 2 * outputs) % kRingSize;

        written += outputs;
        in += t;
        count -= t;
    }
    return written;
}

} // namespace zel
