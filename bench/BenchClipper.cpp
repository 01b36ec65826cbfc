// The clipper core: one stereo pair of oversampling chains run in blocks of 512 samples of noise
// at +6 dBFS, hard (hardness 100 %) and soft (50 %), residue on and off, in the kernels' build for
// this processor and, hard and soft, in each narrower build it runs. Reported per base-rate
// sample per channel, as the share of one core a stereo instance takes at 44.1, 48, 96 and
// 192 kHz (the chain's work does not depend on the rate), and as the fraction of the machine's
// peak double-precision rate ("of peak"), measured by a fused multiply-add loop at the widest
// vectors the processor has (a separate multiply and add where it cannot fuse) in the same run.
// Also: the top half-band stages on their own in each wide build, building a stereo pair (the
// first block of a new graph), and the direct-form reference model on the same input.
#include "Audio/Processes/ClipperCore.h"
#include "Audio/Processes/ClipperCurve.h"
#include "Audio/Processes/SimdDispatch.h"

#include "../tests/Audio/Processes/ClipperReference.h"
#include "CpuDispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using zel::CClipperCore;
namespace simd = zel::simd;

constexpr std::int32_t kBlock = 512;
constexpr int kChannels = 2;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr const char* kRateNames[] = { "load@44.1k", "load@48k", "load@96k", "load@192k" };

// Floating-point operations per base-rate sample per channel of the chain as built: the half-band
// stages 2538 (3K - 1 per input of an interpolating stage, 3K per output of a decimating one),
// the FFT stages about 280, the curve 2 per 128x sample hard and 20 soft. A fused multiply-add
// counts as two.
constexpr double kFlopsHard = 3076.0;
constexpr double kFlopsSoft = 5380.0;

std::vector<double> noise(std::size_t count, double amplitude)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<double> x(count);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

// Twelve independent multiply-add chains: enough to fill the pipelines. SSE2 and AVX multiply
// and add separately (no contraction); the AVX2 and AVX-512 forms fuse them (the compiler
// contracts the same expression there), the widest showing the machine's peak.
using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using Double8 = double __attribute__((vector_size(64)));

template <typename Vector>
[[gnu::always_inline]] inline double multiplyAddChains(std::int64_t rounds)
{
    Vector acc[12];
    for (int i = 0; i < 12; ++i)
        acc[i] = Vector {} + (1.0 + i * 1e-3);
    const Vector m = Vector {} + 0.999999, c = Vector {} + 1e-7;
    for (std::int64_t r = 0; r < rounds; ++r)
        for (int i = 0; i < 12; ++i)
            acc[i] = acc[i] * m + c;
    Vector sum = acc[0];
    for (int i = 1; i < 12; ++i)
        sum += acc[i];
    return sum[0];
}

__attribute__((noipa)) double multiplyAddSse2(std::int64_t rounds) { return multiplyAddChains<Double2>(rounds); }

__attribute__((noipa, target("avx"))) double multiplyAddAvx(std::int64_t rounds)
{
    return multiplyAddChains<Double4>(rounds);
}

__attribute__((noipa, target("avx2,fma"))) double multiplyAddFma(std::int64_t rounds)
{
    return multiplyAddChains<Double4>(rounds);
}

__attribute__((noipa, target("avx512f,avx2,fma"))) double multiplyAddFma512(std::int64_t rounds)
{
    return multiplyAddChains<Double8>(rounds);
}

// Each loop needs what the kernels' build of the same width needs, the system's register state
// included.
enum class Peak { Sse2, Avx, Fma, Fma512 };

simd::Build buildFor(Peak kind)
{
    switch (kind) {
    case Peak::Sse2: return simd::Build::Generic;
    case Peak::Avx: return simd::Build::Avx;
    case Peak::Fma: return simd::Build::Avx2;
    case Peak::Fma512: return simd::Build::Avx512;
    }
    return simd::Build::Generic;
}

bool supported(Peak kind) { return simd::processorRuns(buildFor(kind)); }

double multiplyAdd(Peak kind, std::int64_t rounds)
{
    switch (kind) {
    case Peak::Sse2: return multiplyAddSse2(rounds);
    case Peak::Avx: return multiplyAddAvx(rounds);
    case Peak::Fma: return multiplyAddFma(rounds);
    case Peak::Fma512: return multiplyAddFma512(rounds);
    }
    return 0.0;
}

double flopsPerRound(Peak kind)
{
    const double lanes = kind == Peak::Sse2 ? 2 : kind == Peak::Fma512 ? 8 : 4;
    return 12 * lanes * 2;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The machine's peak flop rate, measured once: the best of many short runs, timed in the
// thread's own processor time like the chain, so that other work on a shared machine does not
// lower it.
double machinePeakFlops()
{
    static const double peak = [] {
        Peak kind = Peak::Fma512;
        while (!supported(kind))
            kind = Peak(int(kind) - 1);
        constexpr std::int64_t rounds = 2'000'000;
        double best = 0.0;
        for (int attempt = 0; attempt < 30; ++attempt) {
            const double start = threadSeconds();
            benchmark::DoNotOptimize(multiplyAdd(kind, rounds));
            best = std::max(best, double(rounds) * flopsPerRound(kind) / (threadSeconds() - start));
        }
        return best;
    }();
    return peak;
}

void peakFlops(benchmark::State& state, Peak kind)
{
    if (!supported(kind)) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    constexpr std::int64_t rounds = 1'000'000;
    for (auto _ : state)
        benchmark::DoNotOptimize(multiplyAdd(kind, rounds));
    state.counters["GFLOPS"] = benchmark::Counter(double(rounds) * flopsPerRound(kind) * double(state.iterations()) * 1e-9,
                                                  benchmark::Counter::kIsRate);
}

// The chain in the build given, or in the processor's own.
void clipperCore(benchmark::State& state, double hardness, bool residue, std::optional<simd::Build> build = {})
{
    if (build && !simd::processorRuns(*build)) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    struct BuildScope {
        simd::Build previous;
        ~BuildScope() { simd::useBuild(previous); }
    } scope { simd::useBuild(build.value_or(simd::activeBuild())) };
    const std::vector<double> in = noise(64 * kBlock, 2.0);
    std::vector<double> out(kBlock);
    realfft::initCpuDispatch();  // the FFT build for this processor, as the library's start-up picks it
    std::unique_ptr<CClipperCore> channels[kChannels];
    for (auto& core : channels) {
        core = std::make_unique<CClipperCore>();
        if (core->init()) {
            state.SkipWithError("the chain could not be built");
            return;
        }
        core->hardness = hardness;
        core->residue = residue;
    }
    std::size_t pos = 0;
    for (auto _ : state) {
        for (auto& core : channels)
            core->process(in.data() + pos, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        pos = (pos + kBlock) % in.size();
    }

    const double samples = double(state.iterations()) * kBlock * kChannels;  // per channel, summed
    state.counters["ns/sample"] = benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (std::size_t r = 0; r < std::size(kRates); ++r)
        state.counters[kRateNames[r]] = benchmark::Counter(samples / kChannels / kRates[r],
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double flops = samples * (hardness >= 0.998 ? kFlopsHard : kFlopsSoft);
    state.counters["GFLOPS"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsRate);
    state.counters["of peak"] = benchmark::Counter(flops / machinePeakFlops(), benchmark::Counter::kIsRate);
    state.counters["peak GFLOPS"] = machinePeakFlops() * 1e-9;
}

// One half-band stage on its own, its block of inputs run again and again in the level-1 cache:
// the kernels' speed apart from the chain's traffic between stages. Interpolators of K = 3 with the
// hard curve (the top stage) and decimators of K = 3 (the first on the way down), per input, on
// plain runs or on rows; and the two as the chain runs them at the top, the interpolator feeding
// the decimator as it goes, per input of the interpolator.
enum class Form { Plain, Rows, Top };

void halfbandStage(benchmark::State& state, bool interpolator, simd::Build build, Form form = Form::Plain)
{
    const bool rows = form != Form::Plain;
    if (!simd::processorRuns(build)) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    const simd::Build previous = simd::useBuild(build);
    const std::vector<double> in = noise(zel::halfband::kBlockSize, 2.0);
    // Outputs on cache lines, as the next stage's buffers are.
    std::vector<double> outputs(2 * zel::halfband::kBlockSize + 8);
    double* even = outputs.data() + zel::halfband::toCacheLine(outputs.data());
    double* odd = even + zel::halfband::kBlockSize;
    const zel::CClipShape shape = zel::CClipShape::of(1.0, false);
    auto up = std::make_unique<zel::CHalfbandInterpolator>();
    auto down = std::make_unique<zel::CHalfbandDecimator>();
    up->init(zel::halfband::kH3, 3);
    down->init(zel::halfband::kH3, 3, 0);
    // A quarter of a block: inputs and outputs together stay well inside the level-1 cache.
    const std::int32_t count = zel::halfband::kBlockSize / 4;
    // The inputs are written once: each run leaves the ones after its history in place.
    namespace hb = zel::halfband;
    std::vector<double> rowMemory(7 + 2 * hb::kRowsBefore + hb::kRowsAfter + hb::kSliceAfter);
    double* inRows = rowMemory.data() + hb::toCacheLine(rowMemory.data()) + hb::kRowsBefore;
    double* between = inRows + hb::kRowsAfter + hb::kRowsBefore;
    if (rows) {
        std::copy_n(in.data(), count, inRows);
    } else {
        std::copy_n(in.data(), count, up->input());
        const zel::CHalfbandSplit to = down->input();
        std::copy_n(in.data(), count / 2, to.even);
        std::copy_n(in.data(), count / 2, to.odd);
    }
    for (auto _ : state) {
        if (form == Form::Top)
            up->runRows(count, inRows, *down, between, even, shape);
        else if (interpolator && rows)
            up->runRows(count, inRows, even, shape);
        else if (interpolator)
            up->run(count, zel::CHalfbandSplit { even, odd }, shape);
        else if (rows)
            down->runRows(count, inRows, even);
        else
            down->run(count, zel::CHalfbandSplit { even, odd });
        benchmark::DoNotOptimize(even);
    }
    simd::useBuild(previous);
    state.counters["ns/input"] = benchmark::Counter(double(state.iterations()) * count * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A stereo pair built and run for its first block: what a new graph costs on the audio thread.
// The first iteration also builds the plans; later ones take them from the cache.
void firstBlock(benchmark::State& state)
{
    const std::vector<double> in = noise(kBlock, 2.0);
    std::vector<double> out(kBlock);
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            auto core = std::make_unique<CClipperCore>();
            if (core->init()) {
                state.SkipWithError("the chain could not be built");
                return;
            }
            core->process(in.data(), out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void referenceModel(benchmark::State& state, double hardness, bool residue)
{
    const std::vector<double> in = noise(2048, 2.0);
    const clipref::Chain model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.run(in, hardness, residue).data());
    state.counters["ns/sample"] = benchmark::Counter(double(state.iterations()) * double(in.size()) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(peakFlops, sse2_mul_add, Peak::Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakFlops, avx_mul_add, Peak::Avx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakFlops, avx2_fma, Peak::Fma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakFlops, avx512_fma, Peak::Fma512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipperCore, hard_residue, 1.0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, hard, 1.0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, soft_residue, 0.5, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, soft, 0.5, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, hard_avx2, 1.0, false, simd::Build::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, soft_avx2, 0.5, false, simd::Build::Avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, hard_avx, 1.0, false, simd::Build::Avx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(clipperCore, hard_generic, 1.0, false, simd::Build::Generic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(halfbandStage, up3_avx2, true, simd::Build::Avx2);
BENCHMARK_CAPTURE(halfbandStage, up3_avx512, true, simd::Build::Avx512);
BENCHMARK_CAPTURE(halfbandStage, down3_avx2, false, simd::Build::Avx2);
BENCHMARK_CAPTURE(halfbandStage, down3_avx512, false, simd::Build::Avx512);
BENCHMARK_CAPTURE(halfbandStage, up3_rows_avx2, true, simd::Build::Avx2, Form::Rows);
BENCHMARK_CAPTURE(halfbandStage, up3_rows_avx512, true, simd::Build::Avx512, Form::Rows);
BENCHMARK_CAPTURE(halfbandStage, down3_rows_avx2, false, simd::Build::Avx2, Form::Rows);
BENCHMARK_CAPTURE(halfbandStage, down3_rows_avx512, false, simd::Build::Avx512, Form::Rows);
BENCHMARK_CAPTURE(halfbandStage, top3_rows_avx2, true, simd::Build::Avx2, Form::Top);
BENCHMARK_CAPTURE(halfbandStage, top3_rows_avx512, true, simd::Build::Avx512, Form::Top);
BENCHMARK(firstBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(referenceModel, hard_residue, 1.0, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(referenceModel, soft_residue, 0.5, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
