// Helpers shared by the engine's tests: reference transforms that share no code with the engine
// (a naive DFT in long double, and FFTW's long-double transforms), memory blocks of exact sizes
// with guard bytes around them, plans and transforms in such blocks, made-up processors, and the
// engine's builds with a way to run each of them.
#pragma once

#include "CpuDispatch.h"
#include "PlanSizes.h"
#include "RealFft.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <span>
#include <vector>

namespace ffttest {

// The builds the tests run, each through the dispatch slot that selects it.
struct TestedBuild {
    realfft::BuildSlot slot;
    const char* name;
    const realfft::BuildTraits* traits;

    std::int32_t firstLargeOrder() const { return traits->lastMediumOrder + 1; }
};
extern const TestedBuild kTestedBuilds[4];

// Whether this is the sanitizer build, where the large orders run fewer cases.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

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

// The same transforms from FFTW in double, for the orders where long double takes most of a
// test's time. Against the long double ones, their error on random signals stays near a fiftieth
// of the tolerance of every order up to 24, so a transform they pass is within the tolerance
// less that fiftieth.
std::vector<double> fastReferenceForward(const std::vector<double>& x);
std::vector<double> fastReferenceInverse(const std::vector<double>& packed);

// Complex DFT of interleaved values, sign -1 forward or +1 inverse, unscaled, in long double: the
// O(n^2) sum, and FFTW's.
std::vector<long double> referenceComplexDft(const std::vector<double>& z, int sign);
std::vector<long double> referenceComplexFft(const std::vector<double>& z, int sign);

// Largest |got - factor want| over largest |factor want|.
double relativeError(const double* got, const std::vector<long double>& want, long double factor = 1);
double relativeError(const double* got, const std::vector<double>& want, double factor = 1);

// Tolerance of the relative error of a transform of 2^order points.
double tolerance(int order);

std::vector<double> randomSignal(std::size_t count, unsigned seed);

// Value i of a random signal in [-1, 1) computed from i alone, for arrays too large to keep twice.
double hashedSample(std::uint64_t i, std::uint64_t seed);

// e^(2 pi i j/n) in long double for any integer j, n a power of two: closed forms of the largest
// orders, whose tolerance is far wider than the long double's error.
std::complex<long double> unitPoint(std::int64_t j, std::size_t n);

// A processor described leaf by leaf; leaves it does not list read as zeros. It counts the reads of
// each leaf.
class FakeCpu final : public realfft::CpuInfoSource {
public:
    std::map<std::pair<std::uint32_t, std::uint32_t>, realfft::CpuidRegisters> leaves;
    std::uint64_t xcr0 = 0;
    mutable int xgetbvCalls = 0;
    mutable std::map<std::uint32_t, int> reads;

    realfft::CpuidRegisters readCpuid(std::uint32_t leaf, std::uint32_t subLeaf) const override;
    std::uint64_t readXgetbv(std::uint32_t index) const override;
};

// "GenuineIntel" and another vendor, as the EBX, EDX, ECX words of leaf 0.
constexpr std::uint32_t kGenu = 0x756E6547, kIneI = 0x49656E69, kNtel = 0x6C65746E;

// A block of exactly `bytes` bytes (not initialised) at `offset` past a multiple of 64, with at
// least 64 guard bytes before it and `trailingGuard` after it: writes into the guards are found by intact(); any access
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

// A plan of one order and flag, for the build in use, in memory of exactly the reported sizes with
// guard bytes around: the plan memory `offset` bytes past a multiple of 64 (the initialisation and
// work buffers likewise, at other offsets). The initialisation buffer is spoilt once the plan is
// made, as the plan must not need it any more.
class GuardedPlan {
public:
    GuardedPlan(std::int32_t order, std::int32_t flag, std::size_t offset = 0);

    const realfft::RealFftPlan* get() const { return plan_; }
    void* work() const { return work_->size() ? work_->data() : nullptr; }
    std::size_t points() const { return std::size_t(1) << order_; }
    bool intact() const { return memory_->intact() && work_->intact(); }

private:
    std::int32_t order_;
    std::unique_ptr<GuardedBlock> memory_, init_, work_;
    realfft::RealFftPlan* plan_ = nullptr;
};

enum class Placement { OutOfPlace, OutOfPlaceMisaligned, InPlace, InPlaceMisaligned };
constexpr Placement kPlacements[] = {Placement::OutOfPlace, Placement::OutOfPlaceMisaligned, Placement::InPlace,
                                     Placement::InPlaceMisaligned};

// Runs one transform with src and dst in guarded blocks and returns dst; checks (with gtest
// expectations) that nothing outside dst is written, that src is kept when it is not dst, and that
// the plan and work memory kept their bounds. Without a work buffer the call allocates its own.
std::vector<double> runTransform(bool forward, const GuardedPlan& plan, const std::vector<double>& input,
                                 Placement placement, bool withWork = true);

bool sameBits(const std::vector<double>& a, const std::vector<double>& b);

// The factors of a scaling flag at an order.
double forwardFactor(std::int32_t flag, std::int32_t order);
double inverseFactor(std::int32_t flag, std::int32_t order);

// Forward of x and inverse of spectrum in each placement: the first placement's results against
// the references (within the order's tolerance, scaled as the flag says), every other placement's
// bit for bit against the first, as placement changes the path, never the bits. Returns the
// first placement's results.
struct TransformResults {
    std::vector<double> forward, inverse;
};
TransformResults expectPlacementsAgree(const GuardedPlan& plan, std::int32_t flag, std::int32_t order,
                                       const std::vector<double>& x, const std::vector<double>& spectrum,
                                       const std::vector<long double>& wantForward,
                                       const std::vector<long double>& wantInverse,
                                       std::span<const Placement> placements);


} // namespace ffttest
