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

namespace separate {
using simd::separate::multiplyAdd;
#include "Audio/Processes/HalfbandKernels.h"
} // namespace separate

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace fused {
using simd::fused::multiplyAdd;
#include "Audio/Processes/HalfbandKernels.h"
} // namespace fused
#pragma GCC pop_options

// One kernel per instruction set: baseline, AVX, AVX2 with fused multiply-adds.
template <int K>
struct Interpolate {
    static void kernel(double* out, std::int32_t count, const double* h, const double* window)
    {
        separate::interpolate<K>(out, count, h, window);
    }
    [[gnu::target("avx")]] static void kernelAvx(double* out, std::int32_t count, const double* h,
                                                 const double* window)
    {
        separate::interpolate<K>(out, count, h, window);
    }
    [[gnu::target("avx2,fma")]] static void kernelFma(double* out, std::int32_t count, const double* h,
                                                      const double* window)
    {
        fused::interpolate<K>(out, count, h, window);
    }
};

template <int K>
struct Decimate {
    static void kernel(double* out, std::int32_t count, const double* h, const double* window, double* phases)
    {
        separate::decimate<K>(out, count, h, window, phases);
    }
    [[gnu::target("avx")]] static void kernelAvx(double* out, std::int32_t count, const double* h,
                                                 const double* window, double* phases)
    {
        separate::decimate<K>(out, count, h, window, phases);
    }
    [[gnu::target("avx2,fma")]] static void kernelFma(double* out, std::int32_t count, const double* h,
                                                      const double* window, double* phases)
    {
        fused::decimate<K>(out, count, h, window, phases);
    }
};

template <template <int> class Pick, int K>
auto kernelFor()
{
    return simd::hasAvx2Fma() ? Pick<K>::kernelFma : simd::hasAvx() ? Pick<K>::kernelAvx : Pick<K>::kernel;
}

// The kernel for K coefficients (the chain's 3, 4, 5, 6 and 14), for the processor in use.
template <template <int> class Pick, typename Kernel>
Kernel kernelFor(std::int32_t k)
{
    switch (k) {
    case 3: return kernelFor<Pick, 3>();
    case 4: return kernelFor<Pick, 4>();
    case 5: return kernelFor<Pick, 5>();
    case 6: return kernelFor<Pick, 6>();
    case 14: return kernelFor<Pick, 14>();
    default: return nullptr;
    }
}

} // namespace

void CHalfbandInterpolator::init(const double* table, std::int32_t count) noexcept
{
    coefficients = table;
    taps = count;
    kernel = kernelFor<Interpolate, Kernel>(count);
    assert(kernel);
    history = 2 * count - 1;
    reset();
}

void CHalfbandInterpolator::reset() noexcept { std::fill_n(samples, history, 0.0); }

void CHalfbandInterpolator::run(std::int32_t count, double* out) noexcept
{
    assert(count <= room());
    kernel(out, count, coefficients, samples);
    std::memmove(samples, samples + count, std::size_t(history) * sizeof(double));
}

void CHalfbandDecimator::init(const double* table, std::int32_t count, std::int32_t alignBit) noexcept
{
    coefficients = table;
    taps = count;
    align = alignBit;
    kernel = kernelFor<Decimate, Kernel>(count);
    assert(kernel);
    history = 4 * count - 1 - alignBit;
    reset();
}

void CHalfbandDecimator::reset() noexcept
{
    held = history;
    std::fill_n(samples, history, 0.0);
}

std::int32_t CHalfbandDecimator::run(std::int32_t count, double* out) noexcept
{
    assert(count <= room());
    // held - history is 0, or -1 after an odd count: then the next output needs one input less.
    const std::int32_t total = held + count;
    const std::int32_t outputs = std::max(total - history + 1, 0) / 2;
    kernel(out, outputs, coefficients, samples, phases);
    held = total - 2 * outputs;
    std::memmove(samples, samples + 2 * outputs, std::size_t(held) * sizeof(double));
    return outputs;
}

} // namespace zel
