// The real FFT engine's builds (generic, SSSE3, SSE4.1, AVX) against FFTW's real double transforms
// (FFTW_MEASURE plans), forward and inverse, orders 10 and 11 (the clipper's) first, then 6 to 16.
// All run out of place from a source that stays put, on 64-byte aligned arrays; the engine gets its
// work buffer as the clipper passes it. A build this processor cannot run is skipped. "MFLOPS"
// counts 2.5 N log2 N per transform, the usual convention.
#include "CpuDispatch.h"
#include "RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdlib>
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

void engine(benchmark::State& state, realfft::BuildSlot build, int order, bool forward)
{
    if (!realfft::processorRunsBuild(build)) {
        state.SkipWithError("this processor cannot run the build");
        return;
    }
    const realfft::BuildSlot previous = realfft::useBuildSlot(build);
    std::uint32_t planBytes = 0, initBytes = 0;
    std::int32_t workBytes = 0;
    realfft::realFftGetSize(order, realfft::kFftNoScaling, 1, &planBytes, &initBytes, &workBytes);
    const Buffer planMemory = alignedBuffer(planBytes), init = alignedBuffer(initBytes),
                 work = alignedBuffer(std::size_t(workBytes));
    realfft::RealFftPlan* plan = nullptr;
    if (realfft::realFftInit(&plan, order, realfft::kFftNoScaling, 1, planMemory.get(), init.get()) != 0) {
        realfft::useBuildSlot(previous);
        state.SkipWithError("this build cannot plan the order yet");
        return;
    }
    const std::size_t n = std::size_t(1) << order;
    const Buffer src = alignedBuffer(n * sizeof(double)), dst = alignedBuffer(n * sizeof(double));
    double* in = reinterpret_cast<double*>(src.get());
    double* out = reinterpret_cast<double*>(dst.get());
    fillRandom(in, n);
    for (auto _ : state) {
        if (forward)
            realfft::realFftForward(in, out, plan, work.get());
        else
            realfft::realFftInverse(in, out, plan, work.get());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    realfft::useBuildSlot(previous);
    setCounters(state, order);
}

void fftw(benchmark::State& state, int order, bool forward)
{
    const int n = 1 << order;
    double* real = fftw_alloc_real(std::size_t(n));
    fftw_complex* spectrum = fftw_alloc_complex(std::size_t(n / 2 + 1));
    // Planning with FFTW_MEASURE overwrites the arrays: fill them afterwards.
    fftw_plan plan = forward ? fftw_plan_dft_r2c_1d(n, real, spectrum, FFTW_MEASURE)
                             : fftw_plan_dft_c2r_1d(n, spectrum, real, FFTW_MEASURE);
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

const bool kRegistered = [] {
    for (int order : {10, 11, 6, 7, 8, 9, 12, 13, 14, 15, 16}) {
        for (bool forward : {true, false}) {
            const std::string suffix = std::string(forward ? "Forward" : "Inverse") + "/" + std::to_string(order);
            for (const Build& build : kBuilds)
                benchmark::RegisterBenchmark(("RealFft" + std::string(build.name) + "/" + suffix).c_str(), engine,
                                             build.slot, order, forward);
            benchmark::RegisterBenchmark(("Fftw/" + suffix).c_str(), fftw, order, forward);
        }
    }
    return true;
}();

} // namespace
