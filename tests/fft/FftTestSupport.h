// Helpers shared by the engine's tests: reference transforms that share no code with the engine
// (a naive DFT in long double, and FFTW's long-double transforms), memory blocks of exact sizes
// with guard bytes around them, and the engine's builds with a way to run each of them.
#pragma once

#include "CpuDispatch.h"
#include "PlanSizes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffttest {

// The builds the tests run, each through the dispatch slot that selects it.
struct TestedBuild {
    realfft::BuildSlot slot;
    const char* name;
    const realfft::BuildTraits* traits;

    std::int32_t lastPlannedOrder() const { return traits->lastMediumOrder; }  // the large path is not built yet
};
extern const TestedBuild kTestedBuilds[4];

// Sends the engine's operations to one build while it lives; the dispatch is restored afterwards.
// Tests skip a build that this processor cannot run (skipIfNotRunnable gives the message).
class BuildScope {
public:
    explicit BuildScope(realfft::BuildSlot slot) : previous_(realfft::useBuildSlot(slot)) {}
    ~BuildScope() { realfft::useBuildSlot(previous_); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    realfft::BuildSlot previous_;
};
bool processorRuns(const TestedBuild& build);
// For loops over the builds: false, with a note on the output, for a build this processor cannot run.
bool runsOrNotes(const TestedBuild& build);
#define FFTTEST_SKIP_IF_NOT_RUNNABLE(build)                                                        \
    if (!ffttest::processorRuns(build))                                                            \
    GTEST_SKIP() << "this processor cannot run the " << (build).name << " build"

// The packed spectrum of x (unscaled), from FFTW in long double; naiveForward is the O(N^2) sum.
std::vector<long double> referenceForward(const std::vector<double>& x);
std::vector<long double> naiveForward(const std::vector<double>& x);

// The unscaled inverse of a packed spectrum: N times the signal, in long double.
std::vector<long double> referenceInverse(const std::vector<double>& packed);
std::vector<long double> naiveInverse(const std::vector<double>& packed);

// Complex DFT of interleaved values, sign -1 forward or +1 inverse, unscaled, in long double: the
// O(n^2) sum, and FFTW's.
std::vector<long double> referenceComplexDft(const std::vector<double>& z, int sign);
std::vector<long double> referenceComplexFft(const std::vector<double>& z, int sign);

// Largest |got - want| over largest |want|.
double relativeError(const double* got, const std::vector<long double>& want);

// Tolerance of the relative error of a transform of 2^order points.
double tolerance(int order);

std::vector<double> randomSignal(std::size_t count, unsigned seed);

// A block of exactly `bytes` bytes at `offset` past a multiple of 64, with at least 64 guard bytes
// before it and `trailingGuard` after it: writes into the guards are found by intact(); any access
// past the end of the allocation is found by the sanitizer build (with no trailing guard the
// allocation ends where the block does).
class GuardedBlock {
public:
    GuardedBlock(std::size_t bytes, std::size_t offset, std::size_t trailingGuard = 0);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    double* doubles() const { return reinterpret_cast<double*>(data_); }
    std::size_t size() const { return bytes_; }
    bool intact() const;

private:
    unsigned char* raw_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t bytes_, lead_, trail_;
};

} // namespace ffttest
