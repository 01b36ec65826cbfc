// The real FFT engine's builds (generic, SSSE3, SSE4.1, AVX) against FFTW's real double transforms,
// forward and inverse, in one run: orders 10 and 11 (the clipper's) first, then 6 to 24. All run out
// of place from a source that stays put, on 64-byte aligned arrays; the engine gets its work buffer
// as the clipper passes it. FFTW plans with FFTW_MEASURE, which takes minutes for each of the
// largest sizes: set ZEL_FFTW_WISDOM to a file name to keep its plans from one run to the next. A
// build this processor cannot run is skipped.
//
// "MFLOPS" counts 2.5 N log2 N per transform, the usual convention. FlopPeak/Avx and FlopPeak/Sse2
// measure what one core reaches with independent vector multiplies and adds and no fused
// multiply-add (the engine uses none): divide a transform's MFLOPS by them for its fraction of the
// machine's peak.
//
// On a shared machine compare in one run with interleaved repetitions and their fastest one, e.g.
//   BenchFft --benchmark_filter='(RealFftAvx|Fftw)/(Forward|Inverse)/1[01]$' --benchmark_repetitions=30
//            --benchmark_min_time=0.02 --benchmark_enable_random_interleaving=true
//            --benchmark_report_aggregates_only=true
//
// Also: plan initialisation per order, and each build's zero fill and copy against memset and
// memcpy at sizes inside and beyond the caches.
#include "AvxBuild.h"
#include "CpuDispatch.h"
#include "FftMemory.h"
#include "RealFft.h"
#include "SseBuilds.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;

Buffer alignedBuffer(std::size_t bytes)
{
    void* p = nullptr;
    if (bytes == 0 || posix_memalign(&p, 64, bytes) != 0)
        return nullptr;
    return Buffer(static_cast<unsigned char*>(p));
}

void fillRandom(double* data, std::size_t count)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = uniform(rng);
}

void setCounters(benchmark::State& state, int order)
{
    const double n = double(std::size_t(1) << order);
    state.counters["MFLOPS"] =
        benchmark::Counter(2.5 * n * order * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

struct Build {
    realfft::BuildSlot slot;
    const char* name;
};
constexpr Build kBuilds[] = {
    {realfft::kSlotGeneric, "Generic"},
    {realfft::kSlotSsse3, "Ssse3"},
    {realfft::kSlotSse41, "Sse41"},
    {realfft::kSlotAvx, "Avx"},
};

// Sends the engine's operations to one build while it lives.
class BuildScope {
public:
    explicit BuildScope(realfft::BuildSlot slot) : previous_(realfft::useBuildSlot(slot)) {}
    ~BuildScope() { realfft::useBuildSlot(previous_); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    realfft::BuildSlot previous_;
};

// A plan of an order without scaling, in buffers of the reported sizes.
struct EnginePlan {
    explicit EnginePlan(int order)
    {
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        realfft::realFftGetSize(order, realfft::kFftNoScaling, 1, &planBytes, &initBytes, &workBytes);
        memory = alignedBuffer(planBytes);
        init = alignedBuffer(initBytes);
        work = alignedBuffer(std::size_t(workBytes));
        if (work)
            std::memset(work.get(), 0, std::size_t(workBytes));  // its pages, faulted in before timing
        realfft::realFftInit(&plan, order, realfft::kFftNoScaling, 1, memory.get(), init.get());
    }
    Buffer memory, init, work;
    realfft::RealFftPlan* plan = nullptr;
};

void engine(benchmark::State& state, realfft::BuildSlot build, int order, bool forward)
{
    if (!realfft::processorRunsBuild(build)) {
        state.SkipWithError("this processor cannot run the build");
        return;
    }
    const BuildScope scope(build);
    const EnginePlan plan(order);
    const std::size_t n = std::size_t(1) << order;
    const Buffer src = alignedBuffer(n * sizeof(double)), dst = alignedBuffer(n * sizeof(double));
    double* in = reinterpret_cast<double*>(src.get());
    double* out = reinterpret_cast<double*>(dst.get());
    fillRandom(in, n);
    std::memset(out, 0, n * sizeof(double));
    for (auto _ : state) {
        if (forward)
            realfft::realFftForward(in, out, plan.plan, plan.work.get());
        else
            realfft::realFftInverse(in, out, plan.plan, plan.work.get());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setCounters(state, order);
}

void fftw(benchmark::State& state, int order, bool forward)
{
    const int n = 1 << order;
    double* real = fftw_alloc_real(std::size_t(n));
    fftw_complex* spectrum = fftw_alloc_complex(std::size_t(n / 2 + 1));
    // Planning with FFTW_MEASURE overwrites the arrays: fill them afterwards.
    const char* wisdom = std::getenv("ZEL_FFTW_WISDOM");
    if (wisdom)
        fftw_import_wisdom_from_filename(wisdom);
    // The inverse keeps its input (by default it may overwrite it, and after some thousand
    // runs would transform overflowed values).
    fftw_plan plan = forward ? fftw_plan_dft_r2c_1d(n, real, spectrum, FFTW_MEASURE)
                             : fftw_plan_dft_c2r_1d(n, spectrum, real, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    if (wisdom)
        fftw_export_wisdom_to_filename(wisdom);
    fillRandom(real, std::size_t(n));
    fillRandom(&spectrum[0][0], std::size_t(n + 2));
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(real);
        benchmark::ClobberMemory();
    }
    setCounters(state, order);
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(real);
}

void planInit(benchmark::State& state, realfft::BuildSlot build, int order)
{
    if (!realfft::processorRunsBuild(build)) {
        state.SkipWithError("this processor cannot run the build");
        return;
    }
    const BuildScope scope(build);
    EnginePlan plan(order);  // the buffers, touched once
    for (auto _ : state) {
        realfft::realFftInit(&plan.plan, order, realfft::kFftNoScaling, 1, plan.memory.get(), plan.init.get());
        benchmark::ClobberMemory();
    }
}

// Independent 4-wide (AVX) or 2-wide (SSE2) multiplies and adds, 6 chains of each: the flop rate
// a core reaches without fused multiply-adds.
__attribute__((target("avx"))) void flopPeakAvx(benchmark::State& state)
{
    if (!realfft::processorRunsBuild(realfft::kSlotAvx)) {
        state.SkipWithError("this processor cannot run AVX");
        return;
    }
    constexpr int kChains = 6;  // 12 accumulators and 2 constants stay in the 16 vector registers
    __m256d sums[kChains], products[kChains];
    for (int i = 0; i < kChains; ++i) {
        sums[i] = _mm256_set1_pd(i);
        products[i] = _mm256_set1_pd(1.0 + i * 1e-3);
    }
    const __m256d step = _mm256_set1_pd(1e-9), factor = _mm256_set1_pd(0.999999999);
    constexpr int kRounds = 1000;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kChains; ++i) {
                sums[i] = _mm256_add_pd(sums[i], step);
                products[i] = _mm256_mul_pd(products[i], factor);
            }
        }
        for (int i = 0; i < kChains; ++i) {
            benchmark::DoNotOptimize(sums[i]);
            benchmark::DoNotOptimize(products[i]);
        }
    }
    state.counters["MFLOPS"] = benchmark::Counter(
        double(kRounds) * kChains * 8 * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void flopPeakSse2(benchmark::State& state)
{
    constexpr int kChains = 6;  // 12 accumulators and 2 constants stay in the 16 vector registers
    __m128d sums[kChains], products[kChains];
    for (int i = 0; i < kChains; ++i) {
        sums[i] = _mm_set1_pd(i);
        products[i] = _mm_set1_pd(1.0 + i * 1e-3);
    }
    const __m128d step = _mm_set1_pd(1e-9), factor = _mm_set1_pd(0.999999999);
    constexpr int kRounds = 1000;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kChains; ++i) {
                sums[i] = _mm_add_pd(sums[i], step);
                products[i] = _mm_mul_pd(products[i], factor);
            }
        }
        for (int i = 0; i < kChains; ++i) {
            benchmark::DoNotOptimize(sums[i]);
            benchmark::DoNotOptimize(products[i]);
        }
    }
    state.counters["MFLOPS"] = benchmark::Counter(
        double(kRounds) * kChains * 4 * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

// The builds' fills and copies, and the C library's, on 64-byte aligned buffers.
using ZeroBytes = std::int32_t (*)(void*, std::int32_t);
using CopyBytes = std::int32_t (*)(const void*, void*, std::int32_t);
struct MemoryBuild {
    realfft::BuildSlot slot;
    const char* name;
    ZeroBytes zero;
    CopyBytes copy;
};
const MemoryBuild kMemoryBuilds[] = {
    {realfft::kSlotGeneric, "Generic", realfft::zeroBytes, realfft::copyBytes},
    {realfft::kSlotSsse3, "Ssse3", realfft::ssse3::zeroBytes, realfft::ssse3::copyBytes},
    {realfft::kSlotSse41, "Sse41", realfft::sse41::zeroBytes, realfft::sse41::copyBytes},
    {realfft::kSlotAvx, "Avx", realfft::avx::zeroBytes, realfft::avx::copyBytes},
};

template <typename Operation>
void memoryOperation(benchmark::State& state, realfft::BuildSlot slot, std::int32_t bytes, Operation operation)
{
    if (!realfft::processorRunsBuild(slot)) {
        state.SkipWithError("this processor cannot run the build");
        return;
    }
    const Buffer src = alignedBuffer(std::size_t(bytes)), dst = alignedBuffer(std::size_t(bytes));
    std::memset(src.get(), 1, std::size_t(bytes));
    std::memset(dst.get(), 2, std::size_t(bytes));
    for (auto _ : state) {
        operation(src.get(), dst.get(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

// With repetitions, the fastest one besides the median: on a shared machine other work only ever
// slows a run down, so the fastest runs of two transforms compare them best.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

const bool kRegistered = [] {
    for (int order : {10, 11, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
        for (bool forward : {true, false}) {
            const std::string suffix = std::string(forward ? "Forward" : "Inverse") + "/" + std::to_string(order);
            for (const Build& build : kBuilds)
                benchmark::RegisterBenchmark(("RealFft" + std::string(build.name) + "/" + suffix).c_str(), engine,
                                             build.slot, order, forward)
                    ->ComputeStatistics("min", fastest);
            benchmark::RegisterBenchmark(("Fftw/" + suffix).c_str(), fftw, order, forward)
                ->ComputeStatistics("min", fastest);
        }
    }
    benchmark::RegisterBenchmark("FlopPeak/Avx", flopPeakAvx);
    benchmark::RegisterBenchmark("FlopPeak/Sse2", flopPeakSse2);
    for (int order : {10, 11, 16, 20, 24})
        for (const Build& build : kBuilds)
            benchmark::RegisterBenchmark(("PlanInit" + std::string(build.name) + "/" + std::to_string(order)).c_str(),
                                         planInit, build.slot, order)
                ->Unit(benchmark::kMicrosecond);
    for (std::int32_t bytes : {4096, 1 << 20, 1 << 26}) {
        const std::string size = std::string("/").append(std::to_string(bytes));
        const auto registerMemory = [&](const std::string& name, realfft::BuildSlot slot, auto operation) {
            benchmark::RegisterBenchmark((name + size).c_str(), [=](benchmark::State& state) {
                memoryOperation(state, slot, bytes, operation);
            });
        };
        for (const MemoryBuild& build : kMemoryBuilds) {
            const ZeroBytes zero = build.zero;
            const CopyBytes copy = build.copy;
            registerMemory("ZeroBytes" + std::string(build.name), build.slot,
                           [zero](const void*, void* dst, std::int32_t n) { zero(dst, n); });
            registerMemory("CopyBytes" + std::string(build.name), build.slot,
                           [copy](const void* src, void* dst, std::int32_t n) { copy(src, dst, n); });
        }
        registerMemory("Memset", realfft::kSlotGeneric,
                       [](const void*, void* dst, std::int32_t n) { std::memset(dst, 0, std::size_t(n)); });
        registerMemory("Memcpy", realfft::kSlotGeneric,
                       [](const void* src, void* dst, std::int32_t n) { std::memcpy(dst, src, std::size_t(n)); });
    }
    return true;
}();

} // namespace
