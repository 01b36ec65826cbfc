#include "Audio/Processes/HalfbandStage.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace zel {

namespace halfband {

alignas(16) const double kH14[14] = { 0.631240998626138,      -0.19655597710631964,   0.1027684921342688,
                                      -0.059490988758402405,  0.0346988134060341,     -0.019549960480486066,
                                      0.010349142324331035,   -0.005025002614623113,  0.0021821682186055525,
                                      -0.000822358834526356,  0.00025827473074253247, -6.355752012851194e-05,
                                      1.0958455299770852e-05, -1.0032273970755534e-06 };
alignas(16) const double kH6[6] = { 0.612783922717009,     -0.15000053763035304,   0.047575323515978485,
                                    -0.012320702804596599, 0.0021462442599168604, -0.00018425092390713776 };
alignas(16) const double kH5[5] = { 0.6062680829563801, -0.1358822405377674, 0.03554430539178499,
                                    -0.006512702293187077, 0.0005825545039281257 };
alignas(16) const double kH4[4] = { 0.598350286536635, -0.11999986080299097, 0.024132530818597356,
                                    -0.0024829565615183094 };
alignas(16) const double kH3[3] = { 0.5860080813907921, -0.09776218587529621, 0.011754104552897233 };

} // namespace halfband

namespace {

using halfband::kRingSize;

// The filter sums run in two lanes, coefficients (H0, H1), (H2, H3) ... with an odd last one in
// the first lane, and add the lanes last. The kernels compute two outputs per step in the two
// halves of a vector and a last odd output in the low half alone, with the same operations, so a
// result does not depend on where a run starts or ends.

// Loads for two neighbouring outputs, and for one.
struct LoadPair {
    __m128d operator()(const double* p) const { return _mm_loadu_pd(p); }  // (p[0], p[1])
};
struct LoadStridePair {
    __m128d operator()(const double* p) const  // (p[0], p[2])
    {
        return _mm_unpacklo_pd(_mm_loadu_pd(p), _mm_loadu_pd(p + 2));
    }
};
struct LoadOne {
    __m128d operator()(const double* p) const { return _mm_load_sd(p); }
};

inline __m128d tapPair(double h, __m128d a, __m128d b) { return _mm_mul_pd(_mm_set1_pd(h), _mm_add_pd(a, b)); }

// Sum over k of h[k]·(before(k) + after(k)) in the two lanes.
template <int K, class Taps>
inline __m128d symmetricSum(const double* h, Taps taps)
{
    __m128d lane0 = taps(0, h[0]);
    if constexpr (K == 1)
        return lane0;
    __m128d lane1 = taps(1, h[1]);
    for (int k = 2; k < K; k += 2) {
        lane0 = _mm_add_pd(lane0, taps(k, h[k]));
        if (k + 1 < K)
            lane1 = _mm_add_pd(lane1, taps(k + 1, h[k + 1]));
    }
    return _mm_add_pd(lane0, lane1);
}

// The value half a sample after the centre c: sum of h[k]·(c[-k] + c[1 + k]).
template <int K, class Load>
inline __m128d interpolated(const double* c, const double* h, Load load)
{
    return symmetricSum<K>(h, [&](int k, double hk) { return tapPair(hk, load(c - k), load(c + 1 + k)); });
}

// Inputs from window on, each giving its centre and the value half a sample later.
template <int K>
void interpolate(double* out, std::int32_t count, const double* h, const double* window)
{
    const double* c = window + (K - 1);
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2, c += 2, out += 4) {
        const __m128d centre = LoadPair()(c);
        const __m128d later = interpolated<K>(c, h, LoadPair());
        _mm_storeu_pd(out, _mm_unpacklo_pd(centre, later));
        _mm_storeu_pd(out + 2, _mm_unpackhi_pd(centre, later));
    }
    if (i < count) {
        out[0] = c[0];
        _mm_store_sd(out + 1, interpolated<K>(c, h, LoadOne()));
    }
}

// Output j has its centre at window[2j + 2K - 1]: c[0] + sum of h[k]·(c[-2k-1] + c[2k+1]).
template <int K, class Load>
inline __m128d decimated(const double* c, const double* h, Load load)
{
    const __m128d taps =
        symmetricSum<K>(h, [&](int k, double hk) { return tapPair(hk, load(c - 2 * k - 1), load(c + 2 * k + 1)); });
    return _mm_add_pd(load(c), taps);
}

template <int K>
void decimate(double* out, std::int32_t count, const double* h, const double* window)
{
    const double* c = window + (2 * K - 1);
    std::int32_t j = 0;
    for (; j + 2 <= count; j += 2, c += 4, out += 2)
        _mm_storeu_pd(out, decimated<K>(c, h, LoadStridePair()));
    if (j < count)
        _mm_store_sd(out, decimated<K>(c, h, LoadOne()));
}

template <template <int> class Pick, class Kernel>
Kernel kernelFor(std::int32_t k)
{
    switch (k) {
    case 3: return Pick<3>::kernel;
    case 4: return Pick<4>::kernel;
    case 5: return Pick<5>::kernel;
    case 6: return Pick<6>::kernel;
    case 14: return Pick<14>::kernel;
    default: return nullptr;
    }
}

template <int K>
struct Interpolate {
    static constexpr auto kernel = interpolate<K>;
};
template <int K>
struct Decimate {
    static constexpr auto kernel = decimate<K>;
};

// Writes count samples into the ring at pos (pos + count <= ring size) and again into the
// mirror when they land in its first `history` positions.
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
    mirror(ring, write, count, history);
    write = (write + count) % kRingSize;
    // The window positions wrap at the ring's end; the mirror covers the windows, not the jump.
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
