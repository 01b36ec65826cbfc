#include "Audio/Processes/HalfbandStage.h"

#include "Audio/Processes/ClipperCurve.h"
#include "Audio/Processes/SimdDispatch.h"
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

// Split outputs through the clipping curve.
struct CShapedSplit {
    CHalfbandSplit to;
    const CClipShape* shape;
};

namespace {

// The curve's mode, for kernels that apply it; Unshaped for the others.
template <bool Hard, bool Residue>
struct CurveMode {
    static constexpr bool hard = Hard;
    static constexpr bool residue = Residue;
};
using Unshaped = void;

#define ZEL_SIMD_KERNELS "Audio/Processes/HalfbandKernels.h"
#include "Audio/Processes/SimdBuilds.h"

// One kernel per build (baseline, AVX, AVX2 with fused multiply-adds, AVX-512) and per place
// the outputs go (double* in order, CHalfbandSplit split).
template <int K>
struct Interpolate {
    template <typename Target, typename Mode>
    static void kernel(Target out, std::int32_t count, const double* h, const double* window)
    {
        separate::interpolate<K>(separate::template layout<Mode>(out), count, h, window);
    }
    template <typename Target, typename Mode>
    [[gnu::target("avx")]] static void kernelAvx(Target out, std::int32_t count, const double* h, const double* window)
    {
        separate::interpolate<K>(separate::template layout<Mode>(out), count, h, window);
    }
    template <typename Target, typename Mode>
    [[gnu::target("avx2,fma")]] static void kernelFma(Target out, std::int32_t count, const double* h,
                                                      const double* window)
    {
        fused::interpolate<K>(fused::template layout<Mode>(out), count, h, window);
    }
    template <typename Target, typename Mode>
    [[gnu::target(ZEL_SIMD_WIDE_ISA)]] static void kernelWide(Target out, std::int32_t count, const double* h,
                                                             const double* window)
    {
        wide::interpolate<K>(wide::template layout<Mode>(out), count, h, window);
    }
};

template <int K>
struct Decimate {
    template <typename Target, typename Mode>
    static void kernel(Target out, std::int32_t count, const double* h, const double* even, const double* odd)
    {
        separate::decimate<K>(separate::template layout<Mode>(out), count, h, even, odd);
    }
    template <typename Target, typename Mode>
    [[gnu::target("avx")]] static void kernelAvx(Target out, std::int32_t count, const double* h, const double* even,
                                                 const double* odd)
    {
        separate::decimate<K>(separate::template layout<Mode>(out), count, h, even, odd);
    }
    template <typename Target, typename Mode>
    [[gnu::target("avx2,fma")]] static void kernelFma(Target out, std::int32_t count, const double* h,
                                                      const double* even, const double* odd)
    {
        fused::decimate<K>(fused::template layout<Mode>(out), count, h, even, odd);
    }
    template <typename Target, typename Mode>
    [[gnu::target(ZEL_SIMD_WIDE_ISA)]] static void kernelWide(Target out, std::int32_t count, const double* h,
                                                             const double* even, const double* odd)
    {
        wide::decimate<K>(wide::template layout<Mode>(out), count, h, even, odd);
    }
};

template <template <int> class Pick, typename Target, typename Mode, int K>
auto kernelFor()
{
    using P = Pick<K>;
    switch (simd::activeBuild()) {
    case simd::Build::Generic: return P::template kernel<Target, Mode>;
    case simd::Build::Avx: return P::template kernelAvx<Target, Mode>;
    case simd::Build::Avx2: return P::template kernelFma<Target, Mode>;
    case simd::Build::Avx512: return P::template kernelWide<Target, Mode>;
    }
    return P::template kernel<Target, Mode>;
}

// The kernel for K coefficients (the chain's 3, 4, 5, 6 and 14), for the processor in use.
template <template <int> class Pick, typename Target, typename Kernel, typename Mode = Unshaped>
Kernel kernelFor(std::int32_t k)
{
    switch (k) {
    case 3: return kernelFor<Pick, Target, Mode, 3>();
    case 4: return kernelFor<Pick, Target, Mode, 4>();
    case 5: return kernelFor<Pick, Target, Mode, 5>();
    case 6: return kernelFor<Pick, Target, Mode, 6>();
    case 14: return kernelFor<Pick, Target, Mode, 14>();
    default: return nullptr;
    }
}

// Doubles from p to the next cache line.
std::int32_t toCacheLine(const double* p)
{
    return std::int32_t((-(reinterpret_cast<std::uintptr_t>(p) / sizeof(double))) & 7);
}

} // namespace

void CHalfbandInterpolator::init(const double* table, std::int32_t count) noexcept
{
    coefficients = table;
    taps = count;
    kernel = kernelFor<Interpolate, double*, Kernel<double*>>(count);
    splitKernel = kernelFor<Interpolate, CHalfbandSplit, Kernel<CHalfbandSplit>>(count);
    shapedKernels[0][0] = kernelFor<Interpolate, CShapedSplit, Kernel<CShapedSplit>, CurveMode<false, false>>(count);
    shapedKernels[0][1] = kernelFor<Interpolate, CShapedSplit, Kernel<CShapedSplit>, CurveMode<false, true>>(count);
    shapedKernels[1][0] = kernelFor<Interpolate, CShapedSplit, Kernel<CShapedSplit>, CurveMode<true, false>>(count);
    shapedKernels[1][1] = kernelFor<Interpolate, CShapedSplit, Kernel<CShapedSplit>, CurveMode<true, true>>(count);
    assert(kernel && splitKernel);
    history = 2 * count - 1;
    windowStart = toCacheLine(samples);
    reset();
}

void CHalfbandInterpolator::reset() noexcept { std::fill_n(window(), history, 0.0); }

template <typename Target>
void CHalfbandInterpolator::filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept
{
    assert(count <= room());
    using_(out, count, coefficients, window());
    std::memmove(window(), window() + count, std::size_t(history) * sizeof(double));
}

void CHalfbandInterpolator::run(std::int32_t count, double* out) noexcept { filter(count, out, kernel); }
void CHalfbandInterpolator::run(std::int32_t count, CHalfbandSplit out) noexcept { filter(count, out, splitKernel); }
void CHalfbandInterpolator::run(std::int32_t count, CHalfbandSplit out, const CClipShape& shape) noexcept
{
    filter(count, CShapedSplit { out, &shape }, shapedKernels[shape.hard][shape.residue]);
}

void CHalfbandDecimator::init(const double* table, std::int32_t count, std::int32_t alignBit) noexcept
{
    coefficients = table;
    taps = count;
    align = alignBit;
    kernel = kernelFor<Decimate, double*, Kernel<double*>>(count);
    splitKernel = kernelFor<Decimate, CHalfbandSplit, Kernel<CHalfbandSplit>>(count);
    assert(kernel && splitKernel);
    history = 4 * count - 1 - alignBit;
    // Output j's centre is odd sample j + K - 1.
    starts[0] = toCacheLine(phases[0]);
    starts[1] = toCacheLine(phases[1]) + ((1 - count) & 7);
    reset();
}

void CHalfbandDecimator::reset() noexcept
{
    held = history;
    std::fill_n(phase(0), (history + 1) / 2, 0.0);
    std::fill_n(phase(1), history / 2, 0.0);
}

CHalfbandSplit CHalfbandDecimator::input() noexcept
{
    return { phase(held), phase(held + 1) };
}

template <typename Target>
std::int32_t CHalfbandDecimator::filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept
{
    assert(count <= room());
    // held - history is 0, or -1 after an odd count: then the next output needs one input less.
    const std::int32_t total = held + count;
    const std::int32_t outputs = std::max(total - history + 1, 0) / 2;
    using_(out, outputs, coefficients, phase(0), phase(1));
    held = total - 2 * outputs;
    std::memmove(phase(0), phase(2 * outputs), std::size_t((held + 1) / 2) * sizeof(double));
    std::memmove(phase(1), phase(2 * outputs + 1), std::size_t(held / 2) * sizeof(double));
    return outputs;
}

std::int32_t CHalfbandDecimator::run(std::int32_t count, double* out) noexcept { return filter(count, out, kernel); }
std::int32_t CHalfbandDecimator::run(std::int32_t count, CHalfbandSplit out) noexcept
{
    return filter(count, out, splitKernel);
}

} // namespace zel
