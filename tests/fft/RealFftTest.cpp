/*
 * Tests the real FFT on each tested build. Parameterised suites pair a build with an order, or
 * take a build alone. A BuildScope member keeps that build's slot in force for the whole test,
 * while SetUp skips builds the processor cannot run. Transforms are checked against long double
 * references, against exact results for constants, impulses and the Nyquist bin, and for bit
 * equality between in-place and out-of-place runs. Further tests cover the order in which init and
 * the transforms check their arguments, the plan header fields, allocation failure, the dispatch
 * itself, and the AVX medium path against its separate steps.
 */
#include "AvxBuild.h"
#include "CpuDispatch.h"
#include "FftMemory.h"
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace realfft;
using ffttest::BuildScope;
using ffttest::forwardFactor;
using ffttest::GuardedBlock;
using ffttest::GuardedPlan;
using ffttest::inverseFactor;
using ffttest::Placement;
using ffttest::runTransform;
using ffttest::sameBits;
using ffttest::TestedBuild;

namespace {

// The four scaling flags that every flag loop walks; the round trip expects a gain of N for
// kFftNoScaling alone and 1 for the other three.
constexpr std::int32_t kFlags[] = {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftNoScaling};

// Long double reference for the packed forward spectrum: the naive transform up to 512 points,
// ffttest::referenceForward above that.
std::vector<long double> referenceForward(const std::vector<double>& x)
{
    return x.size() <= 512 ? ffttest::naiveForward(x) : ffttest::referenceForward(x);
}
// The same split for the inverse, which takes a packed spectrum and returns the long double
// signal.
std::vector<long double> referenceInverse(const std::vector<double>& packed)
{
    return packed.size() <= 512 ? ffttest::naiveInverse(packed) : ffttest::referenceInverse(packed);
}

// One build at one order; every test runs its build through the dispatch.
struct BuildOrder {
    // Points at one entry of ffttest::kTestedBuilds.
    const TestedBuild* build;
    // Log2 of the transform length: each test uses n = 1 << order points, so order 0 is a single
    // point.
    std::int32_t order;
};

class RealFftOrders : public testing::TestWithParam<BuildOrder> {
protected:
    // Skips the test when the processor cannot run this build, before the body reaches its code.
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam().build); }

private:
    // Built with the fixture, so before SetUp runs, and kept until the fixture is destroyed, so
    // the build's slot is in force for the whole test body.
    BuildScope scope_{GetParam().build->slot};
};

// Forward and inverse against the reference, with every flag, in place and out of place, aligned
// and misaligned, all in memory of exactly the reported sizes.
TEST_P(RealFftOrders, AgreesWithTheReferenceForEveryFlagAndPlacement)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    // Separate seeds per order and per direction, so the forward input and the spectrum fed to the
    // inverse differ; the inverse reads the random doubles as a packed spectrum.
    const std::vector<double> x = ffttest::randomSignal(n, 7 + order);
    const std::vector<double> spectrum = ffttest::randomSignal(n, 1000 + order);
    const std::vector<long double> wantForward = referenceForward(x);
    const std::vector<long double> wantInverse = referenceInverse(spectrum);
    for (const std::int32_t flag : kFlags) {
        // Plan memory offset by 0, 8, 16 and 56 bytes from its block; the header itself lands on a
        // 64-byte boundary, as PlanHeaderFields checks at offset 16.
        for (std::size_t planOffset : {0u, 8u, 16u, 56u}) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", plan memory at +" << planOffset);
            const GuardedPlan plan(order, flag, planOffset);
            // Checks each placement in ffttest::kPlacements against both references and returns
            // one forward and one inverse result, the bits that the two calls below, made without
            // a work buffer, must match.
            const auto [forward, inverse] = ffttest::expectPlacementsAgree(plan, flag, order, x, spectrum, wantForward,
                                                                           wantInverse, ffttest::kPlacements);
            // Without a work buffer the call allocates its own and gives the same bits.
            EXPECT_TRUE(sameBits(runTransform(true, plan, x, Placement::InPlace, false), forward));
            // The inverse counterpart, out of place, also with no work buffer passed.
            EXPECT_TRUE(sameBits(runTransform(false, plan, spectrum, Placement::OutOfPlace, false), inverse));
        }
    }
}

TEST_P(RealFftOrders, RoundTripReturnsTheSignalTimesTheScaling)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 31 + order);
    for (const std::int32_t flag : kFlags) {
        const GuardedPlan plan(order, flag);
        // Forward then inverse, both in place on the same plan, so each direction's scaling
        // applies once.
        const std::vector<double> back =
            runTransform(false, plan, runTransform(true, plan, x, Placement::InPlace), Placement::InPlace);
        // The unscaled pair returns N times the signal, for example 8x at order 3. The scaled
        // flags give 1: for kFftScaleBoth at order 8, each direction multiplies by 1/16, 1/256 in
        // all, which cancels N = 256.
        const double gain = flag == kFftNoScaling ? double(n) : 1.0;
        // The tolerance grows with the gain, because unscaled samples are N times larger.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], gain * x[i], gain * ffttest::tolerance(order)) << "flag " << flag << " at " << i;
    }
}

// A constant goes to bin 0 alone and an impulse to every bin, exactly, at every order.
TEST_P(RealFftOrders, ExactForConstantsAndImpulses)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    // No scaling, so the sums stay exact: a constant c gives bin 0 = c * N and nothing in any
    // other bin.
    const GuardedPlan plan(order, kFftNoScaling);
    // 0.75 * N is exact in double for every power-of-two N (3.0 at N = 4), so ASSERT_EQ compares
    // with no tolerance.
    const std::vector<double> constant = runTransform(true, plan, std::vector<double>(n, 0.75), Placement::InPlace);
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1.0;
    // Packed layout: [0] is X_0, [1] is X_(N/2), then real and imaginary pairs. An impulse puts 1
    // in [0], [1] and every real part, and 0 in every imaginary part.
    const std::vector<double> ones = runTransform(true, plan, impulse, Placement::OutOfPlace);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(constant[i], i == 0 ? 0.75 * double(n) : 0.0) << i;
        // For N = 8 the expected pattern is 1, 1, 1, 0, 1, 0, 1, 0; for N = 1 only i = 0 exists.
        ASSERT_EQ(ones[i], i < 2 || i % 2 == 0 ? 1.0 : 0.0) << i;
    }
    std::vector<double> dcOnly(n, 0.0);
    dcOnly[0] = 0.5;
    // The unscaled inverse of X_0 = 0.5 alone is 0.5 at every sample, with no 1/N factor.
    const std::vector<double> flat = runTransform(false, plan, dcOnly, Placement::InPlace);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(flat[i], 0.5) << i;
}

// Orders up to the generic build's last medium one; LargeFftTest takes the larger orders.
std::vector<BuildOrder> smallAndMediumOrders()
{
    std::vector<BuildOrder> cases;
    // Every build is paired with orders from 0 up to, but not including, the first large order of
    // kTestedBuilds[0]; that one bound serves all builds.
    for (const TestedBuild& build : ffttest::kTestedBuilds)
        for (std::int32_t order = 0; order < ffttest::kTestedBuilds[0].firstLargeOrder(); ++order)
            cases.push_back({&build, order});
    return cases;
}

// Each case is named from the build's name and the order, so a build named X at order 5 becomes
// XOrder5.
INSTANTIATE_TEST_SUITE_P(Builds, RealFftOrders, testing::ValuesIn(smallAndMediumOrders()),
                         [](const testing::TestParamInfo<BuildOrder>& info) {
                             return std::string(info.param.build->name) + "Order" + std::to_string(info.param.order);
                         });

// The tests below run on every build.
class RealFft : public testing::TestWithParam<const TestedBuild*> {
protected:
    // The same skip and slot scope as RealFftOrders, with the build as the only parameter.
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam()); }

private:
    BuildScope scope_{GetParam()->slot};
};

// The first step of the inverse forms X_0 + X_(N/2) and X_0 - X_(N/2): in place it must not read
// the first result back as an input.
TEST_P(RealFft, InverseInPlaceKeepsTheNyquistBin)
{
    // Starts at order 1, because at order 0 N = 1 and nyquist[1] would be out of range.
    for (std::int32_t order = 1; order < ffttest::kTestedBuilds[0].firstLargeOrder(); ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::size_t n = std::size_t(1) << order;
        const GuardedPlan plan(order, kFftNoScaling);
        std::vector<double> nyquist(n, 0.0);
        nyquist[1] = 1.0;  // X_(N/2) alone: the signal alternates +1, -1
        // Out of place gives the reference bits; in place must match them exactly, so the first
        // inverse step cannot overwrite an input it still needs.
        const std::vector<double> outOfPlace = runTransform(false, plan, nyquist, Placement::OutOfPlace);
        const std::vector<double> inPlace = runTransform(false, plan, nyquist, Placement::InPlace);
        EXPECT_TRUE(sameBits(inPlace, outOfPlace));
        // The unscaled inverse of X_(N/2) = 1 is exactly +1 at even and -1 at odd indices.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(inPlace[i], i % 2 == 0 ? 1.0 : -1.0) << i;
    }
}

// The clipper's resampler: orders 10 and 11, no scaling, hint 1, in place on 64-byte aligned
// blocks, with the work buffer of the reported size and the initialisation buffer released at once.
TEST_P(RealFft, ClipperUseOrders10And11InPlaceWithWorkBuffer)
{
    for (const std::int32_t order : {10, 11}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        // Asks for the plan, initialisation and work sizes for this order, flag and hint, so the
        // blocks below have exactly those sizes.
        ASSERT_EQ(realFftGetSize(order, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        // Both blocks start at offset 0; the guards let intact() detect any write beyond the
        // reported sizes.
        GuardedBlock planMemory(planBytes, 0), work(std::size_t(workBytes), 0);
        RealFftPlan* plan = nullptr;
        {
            // The init buffer lives only in this scope, so both transforms run after it is
            // released and the plan cannot rely on it.
            GuardedBlock init(initBytes, 0);
            ASSERT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, planMemory.data(), init.data()), kFftOk);
        }
        const std::size_t n = std::size_t(1) << order;
        // The signal block is aligned to 64 bytes and transformed in place, with src equal to dst.
        GuardedBlock block(n * sizeof(double), 0, 64);
        const std::vector<double> x = ffttest::randomSignal(n, 2024);
        std::memcpy(block.data(), x.data(), n * sizeof(double));

        ASSERT_EQ(realFftForward(block.doubles(), block.doubles(), plan, work.data()), kFftOk);
        EXPECT_LE(ffttest::relativeError(block.doubles(), ffttest::referenceForward(x)), ffttest::tolerance(order));
        // Copies the spectrum the forward produced, so the inverse is checked against the
        // reference inverse of those exact values.
        const std::vector<double> spectrum(block.doubles(), block.doubles() + n);

        ASSERT_EQ(realFftInverse(block.doubles(), block.doubles(), plan, work.data()), kFftOk);
        EXPECT_LE(ffttest::relativeError(block.doubles(), ffttest::referenceInverse(spectrum)),
                  ffttest::tolerance(order));
        // No scaling in either direction, so the round trip gives N times the input, for example
        // 1024x at order 10.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(block.doubles()[i], double(n) * x[i], double(n) * ffttest::tolerance(order));
        // The guards around the data, plan and work blocks must be untouched after both
        // transforms.
        EXPECT_TRUE(block.intact());
        EXPECT_TRUE(planMemory.intact());
        EXPECT_TRUE(work.intact());
    }
}

TEST_P(RealFft, InitChecksInOrder)
{
    // Aligned to 64 bytes, so memory + 16 rounds up to memory + 64 below.
    alignas(64) static unsigned char memory[4096];
    RealFftPlan* plan = nullptr;
    // The checks run in this order: the plan pointer first, even with a valid order and memory;
    // then the order, with -1 and 29 rejected although memory is null; then the plan memory; then,
    // at order 11, the initialisation buffer.
    EXPECT_EQ(realFftInit(nullptr, 5, kFftNoScaling, 1, memory, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInit(&plan, -1, kFftNoScaling, 1, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(realFftInit(&plan, 29, kFftNoScaling, 1, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(realFftInit(&plan, 5, kFftNoScaling, 1, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInit(&plan, 11, kFftNoScaling, 1, memory, nullptr), kFftNullPointer);
    // After all five failures, plan is still null.
    EXPECT_EQ(plan, nullptr);

    // A bad flag leaves a header whose tag is 0, which the transforms refuse.
    EXPECT_EQ(realFftInit(&plan, 5, 3, 1, memory + 16, nullptr), kFftBadFlag);
    // The header is written, yet plan stays null.
    EXPECT_EQ(plan, nullptr);
    // memory + 16 rounds up to the next 64-byte boundary, memory + 64, where the rejected header
    // lies.
    const auto* rejected = reinterpret_cast<const RealFftPlan*>(memory + 64);
    EXPECT_EQ(rejected->tag, 0u);
    double data[32] = {};
    // A zero tag is refused with kFftNotAPlan in both directions.
    EXPECT_EQ(realFftForward(data, data, rejected, nullptr), kFftNotAPlan);
    EXPECT_EQ(realFftInverse(data, data, rejected, nullptr), kFftNotAPlan);

    // Orders from 11 need the initialisation buffer, order 10 does not.
    std::vector<unsigned char> order10(17280);
    EXPECT_EQ(realFftInit(&plan, 10, kFftNoScaling, 1, order10.data(), nullptr), kFftOk);
    EXPECT_NE(plan, nullptr);
}

TEST_P(RealFft, PlanHeaderFields)
{
    const GuardedPlan scaled(8, kFftScaleBoth, 16);
    const RealFftPlan& plan = *scaled.get();
    // The header lands on a 64-byte boundary even though its memory is given 16 bytes into the
    // block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&plan) % 64, 0u);
    EXPECT_EQ(plan.tag, kFftPlanTag);
    EXPECT_EQ(plan.order, 8);
    EXPECT_EQ(plan.scaleForward, 1u);
    EXPECT_EQ(plan.scaleInverse, 1u);
    // With both directions scaled, each applies 1/sqrt(N): N = 256 gives 1/16, which is exact in
    // double, so EXPECT_EQ holds.
    EXPECT_EQ(plan.scaleFactor, 1.0 / 16.0);
    EXPECT_EQ(plan.hint, 1u);
    // 2048 bytes is N doubles at order 8: 256 * 8.
    EXPECT_EQ(plan.workBytes, 2048);
    for (const double* level : plan.levelTables)
        EXPECT_EQ(level, nullptr);
    for (unsigned char b : plan.reserved)
        EXPECT_EQ(b, 0);

    // When nothing is scaled, scaleFactor is 0, not 1. Order 3 sets neither a work buffer nor a
    // forward split table.
    const GuardedPlan unscaled(3, kFftNoScaling);
    EXPECT_EQ(unscaled.get()->scaleFactor, 0.0);
    EXPECT_EQ(unscaled.get()->workBytes, 0);
    EXPECT_EQ(unscaled.get()->forwardSplitTable, nullptr);
}

TEST_P(RealFft, TransformChecksInOrder)
{
    const GuardedPlan plan(7, kFftNoScaling);
    double data[128] = {};
    // The plan pointer is checked first, then src, then dst, in both directions.
    EXPECT_EQ(realFftForward(data, data, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftForward(nullptr, data, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftForward(data, nullptr, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(data, data, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(nullptr, data, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(data, nullptr, plan.get(), nullptr), kFftNullPointer);
    // A value-initialised plan has tag 0. It gets kFftNotAPlan even with null src and dst, so the
    // tag is checked before the data pointers.
    const RealFftPlan notAPlan{};
    EXPECT_EQ(realFftForward(nullptr, nullptr, &notAPlan, nullptr), kFftNotAPlan);
}

// An allocator that always returns null, to fail the path where a transform allocates its own work
// buffer.
void* failingAllocate(std::size_t) { return nullptr; }

TEST_P(RealFft, FailedWorkAllocationLeavesDstUntouched)
{
    const GuardedPlan plan(9, kFftNoScaling);
    const std::vector<double> x = ffttest::randomSignal(512, 5);
    // The sentinel 42.0 in every element shows whether a failed call wrote anything to dst.
    std::vector<double> dst(512, 42.0);
    // Swaps in the failing allocator and keeps the previous pair to restore at the end; frees go
    // to std::free.
    const AllocatorFunctions previous = setAllocatorFunctions({failingAllocate, std::free});
    // No work buffer is passed at order 9 (512 points), so the call must allocate, and it reports
    // kFftNoMemory.
    EXPECT_EQ(realFftForward(x.data(), dst.data(), plan.get(), nullptr), kFftNoMemory);
    EXPECT_EQ(realFftInverse(x.data(), dst.data(), plan.get(), nullptr), kFftNoMemory);
    for (double v : dst)
        ASSERT_EQ(v, 42.0);
    // Orders that need no work buffer do not allocate.
    const GuardedPlan small(6, kFftNoScaling);
    // Order 6 succeeds under the failing allocator, so it allocates nothing.
    EXPECT_EQ(realFftForward(x.data(), dst.data(), small.get(), nullptr), kFftOk);
    // Restores the allocator for the tests that follow.
    setAllocatorFunctions(previous);
}

// Each of the four tested builds, named by the build's own name.
INSTANTIATE_TEST_SUITE_P(Builds, RealFft,
                         testing::Values(&ffttest::kTestedBuilds[0], &ffttest::kTestedBuilds[1],
                                         &ffttest::kTestedBuilds[2], &ffttest::kTestedBuilds[3]),
                         [](const testing::TestParamInfo<const TestedBuild*>& info) { return info.param->name; });

// The dispatch itself: each slot reaches its own build (at order 18 all four report other sizes).
TEST(RealFftDispatch, EachSlotReachesItsBuild)
{
    // Sets up the dispatch; the slot it then reports as current must be one the processor runs.
    initCpuDispatch();
    EXPECT_TRUE(processorRunsBuild(currentBuildSlot()));
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        // Builds the processor cannot run are left out.
        if (!ffttest::processorRuns(build))
            continue;
        const BuildScope scope(build.slot);
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        // At order 18 the four builds report different sizes, so a match with planSizesFor on this
        // build's traits shows the query reached this build.
        ASSERT_EQ(realFftGetSize(18, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        EXPECT_EQ(planBytes, planSizesFor(*build.traits, 18).planBytes) << build.name;
        EXPECT_EQ(workBytes, planSizesFor(*build.traits, 18).workBytes) << build.name;
    }
}

// The AVX build runs its medium orders through the merge into quads and the split from quads; the
// result must be bit for bit that of its separate steps: the medium transform, the scaling, X_0
// and X_(N/2), the split; the merge, the medium inverse in place, the scaling.
TEST(RealFftAvx, MediumOrdersGiveTheBitsOfTheirSeparateSteps)
{
    FFTTEST_SKIP_IF_NOT_RUNNABLE(ffttest::kTestedBuilds[3]);
    const BuildScope scope(kSlotAvx);
    // Orders above the last one the AVX complex kernel takes and below the two-level split
    // threshold.
    for (std::int32_t order = kAvxTraits.lastComplexKernelOrder + 1; order < kAvxTraits.twoLevelSplitOrder; ++order) {
        for (const std::int32_t flag : {kFftNoScaling, kFftScaleBoth}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag);
            const GuardedPlan plan(order, flag);
            const RealFftPlan& p = *plan.get();
            // A real transform of N points runs as a complex one of m = N / 2 points.
            const std::int32_t m = std::int32_t(plan.points() / 2);
            // Rounds the plan's work pointer up to 64 bytes with (p + 63) & ~63; for example,
            // 0x1008 becomes 0x1040.
            double* work = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(plan.work()) + 63) & ~std::uintptr_t(63));
            const std::vector<double> x = ffttest::randomSignal(plan.points(), 300 + order);

            std::vector<double> forward(plan.points());
            // The forward steps: a complex transform of the signal read as m complex points, then
            // scaling of all 2m doubles if the plan scales forward, then X_0 and X_(N/2) from the
            // first bin's two parts, then the split.
            avx::mediumComplexForward(x.data(), forward.data(), m, p.twiddleTable, p.indexTable, work);
            if (p.scaleForward)
                avx::scaleDoubles(forward.data(), 2 * m, p.scaleFactor);
            const double a = forward[0], b = forward[1];
            forward[0] = a + b;
            forward[1] = a - b;
            avx::splitRealSpectrum(forward.data(), m, p.forwardSplitTable);

            std::vector<double> inverse(plan.points());
            // The inverse steps in reverse: the first input pair folds to a + b and a - b, the
            // merge fills the rest, the medium inverse runs in place, then scaling.
            inverse[0] = x[0] + x[1];
            inverse[1] = x[0] - x[1];
            avx::mergeRealSpectrum(x.data(), inverse.data(), m, p.inverseSplitTable);
            avx::mediumComplexInverse(inverse.data(), inverse.data(), m, p.twiddleTable, p.indexTable, work);
            if (p.scaleInverse)
                avx::scaleDoubles(inverse.data(), 2 * m, p.scaleFactor);

            // Every placement must give exactly these bits, forward and inverse.
            for (const Placement placement : ffttest::kPlacements) {
                EXPECT_TRUE(sameBits(runTransform(true, plan, x, placement), forward)) << int(placement);
                EXPECT_TRUE(sameBits(runTransform(false, plan, x, placement), inverse)) << int(placement);
            }
        }
    }
}

} // namespace
