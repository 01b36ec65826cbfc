/*
 * Implements the half-band interpolator and decimator stages: their coefficient tables, the choice
 * of SIMD kernel for the running processor, and the conversions between plain runs and eight-lane
 * rows. Each init picks every kernel it may need once through pickKernel, sizes the history from
 * the table length, places the buffers on cache lines and then clears them with reset. A plain run
 * hands the stage's window to its kernel and afterwards moves the newest history samples back to
 * the front. Row runs leave the window where it is and give the kernel only a PlainRecent or
 * SplitRecent view of it. The decimator counts held inputs across runs, so an odd count carries
 * into the next run.
 */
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

// Split outputs, or rows, through the clipping curve.
struct CShapedSplit {
    CHalfbandSplit to;
    const CClipShape* shape;
};
struct CShapedRows {
    double* rows;
    const CClipShape* shape;
};

// The samples a stage held before a run of rows, and holds after it: an interpolator's plain,
// a decimator's split into even and odd ones. before(v, k) is where held sample v lies with k
// more before it, readable (the stages keep room for eight); take(from, to, x) holds x[8 v] as
// sample v for v from `from` up to `to`.
struct PlainRecent {
    double* at;

    const double* before(std::int32_t v, std::int32_t k) const { return at + v - k; }
    void take(std::int32_t from, std::int32_t to, const double* x) const
    {
        for (std::int32_t v = from; v < to; ++v)
            at[v] = x[8 * v];
    }
};
struct SplitRecent {
    double* even;
    double* odd;

    // Odd v reads from the odd samples at v >> 1, so v = 5 with k = 1 gives odd + 1, the held odd
    // sample just before odd sample 2.
    const double* before(std::int32_t v, std::int32_t k) const { return (v & 1 ? odd : even) + (v >> 1) - k; }
    void take(std::int32_t from, std::int32_t to, const double* x) const
    {
        // Begins at the first even v at or after from (from = 3 gives v = 4, stored at even[2]);
        // from | 1 below is the first odd one (from = 3 gives odd[1]).
        for (std::int32_t v = from + (from & 1); v < to; v += 2)
            even[v / 2] = x[8 * v];
        for (std::int32_t v = from | 1; v < to; v += 2)
            odd[v / 2] = x[8 * v];
    }
};

// A decimator taking an interpolator's outputs through the curve as they come, in rows at
// between, its own outputs going as rows to out.
struct CShapedDecimation {
    // The next decimator's coefficients, history and even/odd sample views, copied out so the
    // kernel reaches its state without the class.
    struct {
        const double* h;
        std::int32_t history;
        SplitRecent recent;
    } down;
    double* between;
    double* out;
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

// The kinds of kernel.
struct Interpolation {};
struct Decimation {};

#define ZEL_SIMD_KERNELS "Audio/Processes/HalfbandKernels.h"
#include "Audio/Processes/SimdBuilds.h"

// Every kernel in each build (baseline, AVX, AVX2 with fused multiply-adds, AVX-512), for K
// coefficients, the curve's mode Mode and the arguments Args of its kind and form.
template <typename Kind, int K, typename Mode, typename... Args>
struct Kernels {
    static void generic(Args... args) { separate::run<K, Mode>(Kind {}, args...); }
    [[gnu::target("avx")]] static void avx(Args... args) { separate::run<K, Mode>(Kind {}, args...); }
    [[gnu::target("avx2,fma")]] static void fma(Args... args) { fused::run<K, Mode>(Kind {}, args...); }
    [[gnu::target(ZEL_SIMD_WIDE_ISA)]] static void widest(Args... args) { wide::run<K, Mode>(Kind {}, args...); }

    // Each case returns a plain function pointer of one signature; a value outside the four builds
    // falls back to the baseline kernel.
    static auto forActiveBuild()
    {
        switch (simd::activeBuild()) {
        case simd::Build::Generic: return generic;
        case simd::Build::Avx: return avx;
        case simd::Build::Avx2: return fma;
        case simd::Build::Avx512: return widest;
        }
        return generic;
    }
};

// Sets kernel to the one of its type for K coefficients (the chain's 3, 4, 5, 6 and 14; only
// kShapedCount for the curve's modes), for the processor in use.
template <typename Kind, typename Mode = Unshaped, typename... Args>
void pickKernel(void (*&kernel)(Args...), std::int32_t k)
{
    constexpr std::int32_t shaped = halfband::kShapedCount;
    // Kernels through the curve exist only for kShapedCount coefficients; for any other table
    // these pointers stay null, so shaped runs need a stage built from that table.
    if constexpr (!std::is_void_v<Mode>) {
        kernel = k == shaped ? Kernels<Kind, shaped, Mode, Args...>::forActiveBuild() : nullptr;
    } else {
        switch (k) {
        case 3: kernel = Kernels<Kind, 3, Mode, Args...>::forActiveBuild(); break;
        case 4: kernel = Kernels<Kind, 4, Mode, Args...>::forActiveBuild(); break;
        case 5: kernel = Kernels<Kind, 5, Mode, Args...>::forActiveBuild(); break;
        case 6: kernel = Kernels<Kind, 6, Mode, Args...>::forActiveBuild(); break;
        case 14: kernel = Kernels<Kind, 14, Mode, Args...>::forActiveBuild(); break;
        // Other counts give null, which init's asserts catch for the plain kernels.
        default: kernel = nullptr;
        }
    }
}

} // namespace

namespace halfband {

std::int32_t toCacheLine(const double* p) noexcept
{
    // Negates the address counted in doubles and keeps the low three bits, taking a 64-byte line
    // as eight doubles: a pointer 5 doubles past a line start gives -5 & 7 = 3, an aligned one
    // gives 0.
    return std::int32_t((-(reinterpret_cast<std::uintptr_t>(p) / sizeof(double))) & 7);
}

void toRows(const double* in, std::int32_t count, double* rows) noexcept
{
    // Lane l takes the l-th consecutive slice of n inputs: with count 16, n = 2, so in[0] and
    // in[1] go to rows[0] and rows[8], in[2] to rows[1]; inputs past a multiple of 8 are not
    // copied.
    const std::int32_t n = count / kRowLanes;
    for (std::int32_t l = 0; l < kRowLanes; ++l)
        for (std::int32_t r = 0; r < n; ++r)
            rows[kRowLanes * r + l] = in[l * n + r];
}

void fromRows(const double* rows, std::int32_t count, double* out) noexcept
{
    // Exact inverse of toRows for the same count.
    const std::int32_t n = count / kRowLanes;
    for (std::int32_t l = 0; l < kRowLanes; ++l)
        for (std::int32_t r = 0; r < n; ++r)
            out[l * n + r] = rows[kRowLanes * r + l];
}

void fromRows(const double* rows, std::int32_t count, CHalfbandSplit out) noexcept
{
    const std::int32_t n = count / kRowLanes;
    // Indexed rather than chosen by a conditional: g++ 12 at -O1 with UBSan miscompiles that form.
    double* const halves[2] = { out.even, out.odd };
    for (std::int32_t l = 0; l < kRowLanes; ++l)
        for (std::int32_t r = 0; r < n; ++r) {
            // v is the plain output index; its parity picks the half and v >> 1 the slot, so v = 5
            // goes to odd[2].
            const std::int32_t v = l * n + r;
            halves[v & 1][v >> 1] = rows[kRowLanes * r + l];
        }
}

} // namespace halfband

void CHalfbandInterpolator::init(const double* table, std::int32_t count) noexcept
{
    coefficients = table;
    taps = count;
    pickKernel<Interpolation>(kernel, count);
    pickKernel<Interpolation>(splitKernel, count);
    pickKernel<Interpolation, CurveMode<false, false>>(shapedKernels[0][0], count);
    pickKernel<Interpolation, CurveMode<false, true>>(shapedKernels[0][1], count);
    pickKernel<Interpolation, CurveMode<true, false>>(shapedKernels[1][0], count);
    pickKernel<Interpolation, CurveMode<true, true>>(shapedKernels[1][1], count);
    pickKernel<Interpolation>(rowsKernel, count);
    pickKernel<Interpolation, CurveMode<false, false>>(shapedRowsKernels[0][0], count);
    pickKernel<Interpolation, CurveMode<false, true>>(shapedRowsKernels[0][1], count);
    pickKernel<Interpolation, CurveMode<true, false>>(shapedRowsKernels[1][0], count);
    pickKernel<Interpolation, CurveMode<true, true>>(shapedRowsKernels[1][1], count);
    pickKernel<Interpolation, CurveMode<false, false>>(decimatingKernels[0][0], count);
    pickKernel<Interpolation, CurveMode<false, true>>(decimatingKernels[0][1], count);
    pickKernel<Interpolation, CurveMode<true, false>>(decimatingKernels[1][0], count);
    pickKernel<Interpolation, CurveMode<true, true>>(decimatingKernels[1][1], count);
    // Only the unshaped kernels are asserted, since those through the curve are null for every
    // table but kShapedCount.
    assert(kernel && splitKernel && rowsKernel);
    // A window of count outputs needs 2K - 1 earlier inputs: K = 3 keeps 5.
    history = 2 * count - 1;
    // kBefore leaves room for row kernels reading held samples a vector at a time; the extra shift
    // up to 7 doubles, which samples reserves, puts the window on a cache line.
    windowStart = kBefore + halfband::toCacheLine(samples + kBefore);
    // Runs after windowStart is set, because reset clears through window().
    reset();
}

// Only the history is cleared; the inputs after it are written by the caller before each run.
void CHalfbandInterpolator::reset() noexcept { std::fill_n(window(), history, 0.0); }

template <typename Target>
void CHalfbandInterpolator::filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept
{
    assert(count <= room() && using_);
    using_(out, count, coefficients, window());
    // Keeps the last history inputs as the next window's start; the ranges overlap when count <
    // history (K = 3, count 4 moves window()[4..8] to [0..4]), so memmove rather than memcpy.
    std::memmove(window(), window() + count, std::size_t(history) * sizeof(double));
}

void CHalfbandInterpolator::run(std::int32_t count, double* out) noexcept { filter(count, out, kernel); }
void CHalfbandInterpolator::run(std::int32_t count, CHalfbandSplit out) noexcept { filter(count, out, splitKernel); }
void CHalfbandInterpolator::run(std::int32_t count, CHalfbandSplit out, const CClipShape& shape) noexcept
{
    // The curve's two flags index the 2x2 table of modes chosen in init.
    filter(count, CShapedSplit { out, &shape }, shapedKernels[shape.hard][shape.residue]);
}

bool CHalfbandInterpolator::takesRows(std::int32_t count) const noexcept
{
    // Rows must be whole rows of eight and fit in the kRowsAfter doubles a run's rows may take.
    return count > 0 && count % halfband::kRowLanes == 0 && count <= halfband::kRowsAfter;
}

template <typename Target>
void CHalfbandInterpolator::filterRows(std::int32_t count, double* rows, Target out, RowsKernel<Target> using_) noexcept
{
    assert(takesRows(count) && using_);
    // Unlike filter, nothing is moved here: the kernel sees the window only as PlainRecent, whose
    // take stores held samples at the window's front in place.
    using_(out, count / halfband::kRowLanes, coefficients, rows, PlainRecent { window() });
}

void CHalfbandInterpolator::runRows(std::int32_t count, double* rows, double* out) noexcept
{
    filterRows(count, rows, out, rowsKernel);
}
void CHalfbandInterpolator::runRows(std::int32_t count, double* rows, double* out, const CClipShape& shape) noexcept
{
    filterRows(count, rows, CShapedRows { out, &shape }, shapedRowsKernels[shape.hard][shape.residue]);
}

std::int32_t CHalfbandInterpolator::runRows(std::int32_t count, double* rows, CHalfbandDecimator& next,
                                            double* between, double* out, const CClipShape& shape) noexcept
{
    // The decimator must accept 2 count inputs as rows, with no odd count carried, and share this
    // stage's table length, since the fused kernel is built for one K.
    assert(next.takesRows(2 * count) && next.taps == taps);
    // The decimator's even and odd samples start at phase(0) and phase(1), where its history sits
    // while held equals history.
    const CShapedDecimation to { { next.coefficients, next.history, { next.phase(0), next.phase(1) } },
                                 between, out, &shape };
    filterRows(count, rows, &to, decimatingKernels[shape.hard][shape.residue]);
    // count inputs become 2 count at the doubled rate, which the decimator halves back to count
    // outputs.
    return count;
}

void CHalfbandDecimator::init(const double* table, std::int32_t count, std::int32_t alignBit) noexcept
{
    coefficients = table;
    taps = count;
    align = alignBit;
    pickKernel<Decimation>(kernel, count);
    pickKernel<Decimation>(splitKernel, count);
    pickKernel<Decimation>(rowsKernel, count);
    assert(kernel && splitKernel && rowsKernel);
    // K = 3 holds 11 inputs with align 0 and 10 with align 1, so align shifts which input phase
    // each output centres on.
    history = 4 * count - 1 - alignBit;
    // Output j's centre is odd sample j + K - 1.
    starts[0] = kBefore + halfband::toCacheLine(phases[0] + kBefore);
    // Adding (1 - K) & 7 puts odd entry K - 1, the first output's centre, on a cache line: K = 3
    // shifts by 6, and 6 + 2 = 8 doubles past the aligned start.
    starts[1] = kBefore + halfband::toCacheLine(phases[1] + kBefore) + ((1 - count) & 7);
    reset();
}

void CHalfbandDecimator::reset() noexcept
{
    // The held stream starts at even sample 0, so history 11 clears 6 even and 5 odd samples.
    held = history;
    std::fill_n(phase(0), (history + 1) / 2, 0.0);
    std::fill_n(phase(1), history / 2, 0.0);
}

CHalfbandSplit CHalfbandDecimator::input() noexcept
{
    // Input i becomes stream sample held + i; when held is odd the split's even pointer lies among
    // the odd samples, so the writer's output 0 still lands in the right phase.
    return { phase(held), phase(held + 1) };
}

template <typename Target>
std::int32_t CHalfbandDecimator::filter(std::int32_t count, Target out, Kernel<Target> using_) noexcept
{
    assert(count <= room());
    // held - history is 0, or -1 after an odd count: then the next output needs one input less.
    const std::int32_t total = held + count;
    // With history 11 and held 11, count 5 gives total 16 and (16 - 11 + 1) / 2 = 3 outputs,
    // leaving held 10; the max keeps a short total from giving a negative count.
    const std::int32_t outputs = std::max(total - history + 1, 0) / 2;
    using_(out, outputs, coefficients, phase(0), phase(1));
    held = total - 2 * outputs;
    // Samples from 2 outputs on are kept, again from an even index, so (held + 1) / 2 even and
    // held / 2 odd ones move back.
    std::memmove(phase(0), phase(2 * outputs), std::size_t((held + 1) / 2) * sizeof(double));
    std::memmove(phase(1), phase(2 * outputs + 1), std::size_t(held / 2) * sizeof(double));
    return outputs;
}

std::int32_t CHalfbandDecimator::run(std::int32_t count, double* out) noexcept { return filter(count, out, kernel); }
std::int32_t CHalfbandDecimator::run(std::int32_t count, CHalfbandSplit out) noexcept
{
    return filter(count, out, splitKernel);
}

bool CHalfbandDecimator::takesRows(std::int32_t count) const noexcept
{
    // Rows here need an even number of rows and no odd count carried, so the row kernel's input
    // starts on an even sample.
    return count > 0 && count % (2 * halfband::kRowLanes) == 0 && held == history && count <= halfband::kRowsAfter;
}

std::int32_t CHalfbandDecimator::runRows(std::int32_t count, double* rows, double* out) noexcept
{
    assert(takesRows(count));
    // history tells the kernel how many held samples precede row 0; the outputs are half the
    // inputs.
    rowsKernel(out, count / halfband::kRowLanes, coefficients, rows, history, SplitRecent { phase(0), phase(1) });
    return count / 2;
}

} // namespace zel
