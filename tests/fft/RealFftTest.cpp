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
using ffttest::GuardedBlock;
using ffttest::TestedBuild;

namespace {

constexpr std::int32_t kFlags[] = {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftNoScaling};

double forwardFactor(std::int32_t flag, std::int32_t order)
{
    const double n = std::ldexp(1.0, order);
    return flag == kFftScaleForward ? 1.0 / n : flag == kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0;
}
double inverseFactor(std::int32_t flag, std::int32_t order)
{
    const double n = std::ldexp(1.0, order);
    return flag == kFftScaleInverse ? 1.0 / n : flag == kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0;
}

std::vector<long double> times(std::vector<long double> v, long double f)
{
    for (long double& x : v)
        x *= f;
    return v;
}

// A plan in memory of exactly the reported sizes, the plan memory `offset` bytes past a multiple
// of 64 (the work buffer likewise, rounded differently).
class Plan {
public:
    Plan(std::int32_t order, std::int32_t flag, std::size_t offset = 0) : order_(order)
    {
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        EXPECT_EQ(realFftGetSize(order, flag, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        memory_ = std::make_unique<GuardedBlock>(planBytes, offset);
        init_ = std::make_unique<GuardedBlock>(initBytes, (offset * 3) % 64);
        work_ = std::make_unique<GuardedBlock>(std::size_t(workBytes), (offset * 5) % 64);
        EXPECT_EQ(realFftInit(&plan_, order, flag, 1, memory_->data(), init_->data()), kFftOk);
        EXPECT_TRUE(memory_->intact());
        EXPECT_TRUE(init_->intact());
        // The initialisation buffer is needed no more: spoil it.
        std::memset(init_->data(), 0xEE, init_->size());
    }

    const RealFftPlan* get() const { return plan_; }
    void* work() const { return work_->size() ? work_->data() : nullptr; }
    std::size_t points() const { return std::size_t(1) << order_; }
    bool intact() const { return memory_->intact() && work_->intact(); }

private:
    std::int32_t order_;
    std::unique_ptr<GuardedBlock> memory_, init_, work_;
    RealFftPlan* plan_ = nullptr;
};

enum class Placement { OutOfPlace, OutOfPlaceMisaligned, InPlace, InPlaceMisaligned };
constexpr Placement kPlacements[] = {Placement::OutOfPlace, Placement::OutOfPlaceMisaligned, Placement::InPlace,
                                     Placement::InPlaceMisaligned};

// Runs one transform with src and dst in guarded blocks; checks that nothing outside dst is written,
// that src is kept when it is not dst, and that the plan and work memory kept their bounds.
std::vector<double> transform(bool forward, const Plan& plan, const std::vector<double>& input, Placement placement,
                              bool withWork = true)
{
    const std::size_t bytes = input.size() * sizeof(double);
    const bool misaligned = placement == Placement::OutOfPlaceMisaligned || placement == Placement::InPlaceMisaligned;
    const bool inPlace = placement == Placement::InPlace || placement == Placement::InPlaceMisaligned;
    GuardedBlock src(bytes, misaligned ? 8 : 0, 64), dst(bytes, misaligned ? 24 : 0, 64);
    std::memcpy(src.data(), input.data(), bytes);
    double* out = inPlace ? src.doubles() : dst.doubles();
    void* work = withWork ? plan.work() : nullptr;
    const std::int32_t status = forward ? realFftForward(src.doubles(), out, plan.get(), work)
                                        : realFftInverse(src.doubles(), out, plan.get(), work);
    EXPECT_EQ(status, kFftOk);
    EXPECT_TRUE(src.intact());
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(plan.intact());
    if (!inPlace) {
        EXPECT_EQ(std::memcmp(src.data(), input.data(), bytes), 0) << "src changed";
    }
    return {out, out + input.size()};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<long double> referenceForward(const std::vector<double>& x)
{
    return x.size() <= 512 ? ffttest::naiveForward(x) : ffttest::referenceForward(x);
}
std::vector<long double> referenceInverse(const std::vector<double>& packed)
{
    return packed.size() <= 512 ? ffttest::naiveInverse(packed) : ffttest::referenceInverse(packed);
}

// One build at one order; every test runs its build through the dispatch.
struct BuildOrder {
    const TestedBuild* build;
    std::int32_t order;
};

class RealFftOrders : public testing::TestWithParam<BuildOrder> {
protected:
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam().build); }

private:
    BuildScope scope_{GetParam().build->slot};
};

// Forward and inverse against the reference, with every flag, in place and out of place, aligned
// and misaligned, all in memory of exactly the reported sizes.
TEST_P(RealFftOrders, AgreesWithTheReferenceForEveryFlagAndPlacement)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 7 + order);
    const std::vector<double> spectrum = ffttest::randomSignal(n, 1000 + order);
    const std::vector<long double> wantForward = referenceForward(x);
    const std::vector<long double> wantInverse = referenceInverse(spectrum);
    for (const std::int32_t flag : kFlags) {
        for (std::size_t planOffset : {0u, 8u, 16u, 56u}) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", plan memory at +" << planOffset);
            const Plan plan(order, flag, planOffset);
            std::vector<double> forward, inverse;
            for (const Placement placement : kPlacements) {
                SCOPED_TRACE(int(placement));
                const std::vector<double> f = transform(true, plan, x, placement);
                const std::vector<double> i = transform(false, plan, spectrum, placement);
                if (forward.empty()) {
                    EXPECT_LE(ffttest::relativeError(f.data(), times(wantForward, forwardFactor(flag, order))),
                              ffttest::tolerance(order));
                    EXPECT_LE(ffttest::relativeError(i.data(), times(wantInverse, inverseFactor(flag, order))),
                              ffttest::tolerance(order));
                    forward = f;
                    inverse = i;
                } else {
                    // Placement changes the path, never the bits.
                    EXPECT_TRUE(sameBits(f, forward));
                    EXPECT_TRUE(sameBits(i, inverse));
                }
            }
            // Without a work buffer the call allocates its own and gives the same bits.
            EXPECT_TRUE(sameBits(transform(true, plan, x, Placement::InPlace, false), forward));
            EXPECT_TRUE(sameBits(transform(false, plan, spectrum, Placement::OutOfPlace, false), inverse));
        }
    }
}

TEST_P(RealFftOrders, RoundTripReturnsTheSignalTimesTheScaling)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 31 + order);
    for (const std::int32_t flag : kFlags) {
        const Plan plan(order, flag);
        const std::vector<double> back =
            transform(false, plan, transform(true, plan, x, Placement::InPlace), Placement::InPlace);
        const double gain = flag == kFftNoScaling ? double(n) : 1.0;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], gain * x[i], gain * ffttest::tolerance(order)) << "flag " << flag << " at " << i;
    }
}

// A constant goes to bin 0 alone and an impulse to every bin, exactly, at every order.
TEST_P(RealFftOrders, ExactForConstantsAndImpulses)
{
    const std::int32_t order = GetParam().order;
    const std::size_t n = std::size_t(1) << order;
    const Plan plan(order, kFftNoScaling);
    const std::vector<double> constant = transform(true, plan, std::vector<double>(n, 0.75), Placement::InPlace);
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1.0;
    const std::vector<double> ones = transform(true, plan, impulse, Placement::OutOfPlace);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(constant[i], i == 0 ? 0.75 * double(n) : 0.0) << i;
        ASSERT_EQ(ones[i], i < 2 || i % 2 == 0 ? 1.0 : 0.0) << i;
    }
    std::vector<double> dcOnly(n, 0.0);
    dcOnly[0] = 0.5;
    const std::vector<double> flat = transform(false, plan, dcOnly, Placement::InPlace);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(flat[i], 0.5) << i;
}

std::vector<BuildOrder> everyPlannedOrder()
{
    std::vector<BuildOrder> cases;
    for (const TestedBuild& build : ffttest::kTestedBuilds)
        for (std::int32_t order = 0; order <= build.lastPlannedOrder(); ++order)
            cases.push_back({&build, order});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Builds, RealFftOrders, testing::ValuesIn(everyPlannedOrder()),
                         [](const testing::TestParamInfo<BuildOrder>& info) {
                             return std::string(info.param.build->name) + "Order" + std::to_string(info.param.order);
                         });

// The tests below run on every build.
class RealFft : public testing::TestWithParam<const TestedBuild*> {
protected:
    void SetUp() override { FFTTEST_SKIP_IF_NOT_RUNNABLE(*GetParam()); }

private:
    BuildScope scope_{GetParam()->slot};
};

// The first step of the inverse forms X_0 + X_(N/2) and X_0 - X_(N/2): in place it must not read
// the first result back as an input.
TEST_P(RealFft, InverseInPlaceKeepsTheNyquistBin)
{
    for (std::int32_t order = 1; order <= GetParam()->lastPlannedOrder(); ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const std::size_t n = std::size_t(1) << order;
        const Plan plan(order, kFftNoScaling);
        std::vector<double> nyquist(n, 0.0);
        nyquist[1] = 1.0;  // X_(N/2) alone: the signal alternates +1, -1
        const std::vector<double> outOfPlace = transform(false, plan, nyquist, Placement::OutOfPlace);
        const std::vector<double> inPlace = transform(false, plan, nyquist, Placement::InPlace);
        EXPECT_TRUE(sameBits(inPlace, outOfPlace));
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
        ASSERT_EQ(realFftGetSize(order, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        GuardedBlock planMemory(planBytes, 0), work(std::size_t(workBytes), 0);
        RealFftPlan* plan = nullptr;
        {
            GuardedBlock init(initBytes, 0);
            ASSERT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, planMemory.data(), init.data()), kFftOk);
        }
        const std::size_t n = std::size_t(1) << order;
        GuardedBlock block(n * sizeof(double), 0, 64);
        const std::vector<double> x = ffttest::randomSignal(n, 2024);
        std::memcpy(block.data(), x.data(), n * sizeof(double));

        ASSERT_EQ(realFftForward(block.doubles(), block.doubles(), plan, work.data()), kFftOk);
        EXPECT_LE(ffttest::relativeError(block.doubles(), ffttest::referenceForward(x)), ffttest::tolerance(order));
        const std::vector<double> spectrum(block.doubles(), block.doubles() + n);

        ASSERT_EQ(realFftInverse(block.doubles(), block.doubles(), plan, work.data()), kFftOk);
        EXPECT_LE(ffttest::relativeError(block.doubles(), ffttest::referenceInverse(spectrum)),
                  ffttest::tolerance(order));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(block.doubles()[i], double(n) * x[i], double(n) * ffttest::tolerance(order));
        EXPECT_TRUE(block.intact());
        EXPECT_TRUE(planMemory.intact());
        EXPECT_TRUE(work.intact());
    }
}

TEST_P(RealFft, InitChecksInOrder)
{
    alignas(64) static unsigned char memory[4096];
    RealFftPlan* plan = nullptr;
    EXPECT_EQ(realFftInit(nullptr, 5, kFftNoScaling, 1, memory, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInit(&plan, -1, kFftNoScaling, 1, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(realFftInit(&plan, 29, kFftNoScaling, 1, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(realFftInit(&plan, 5, kFftNoScaling, 1, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInit(&plan, 11, kFftNoScaling, 1, memory, nullptr), kFftNullPointer);
    EXPECT_EQ(plan, nullptr);

    // A bad flag leaves a header whose tag is 0, which the transforms refuse.
    EXPECT_EQ(realFftInit(&plan, 5, 3, 1, memory + 16, nullptr), kFftBadFlag);
    EXPECT_EQ(plan, nullptr);
    const auto* rejected = reinterpret_cast<const RealFftPlan*>(memory + 64);
    EXPECT_EQ(rejected->tag, 0u);
    double data[32] = {};
    EXPECT_EQ(realFftForward(data, data, rejected, nullptr), kFftNotAPlan);
    EXPECT_EQ(realFftInverse(data, data, rejected, nullptr), kFftNotAPlan);

    // Orders from 11 need the initialisation buffer, order 10 does not.
    std::vector<unsigned char> order10(17280);
    EXPECT_EQ(realFftInit(&plan, 10, kFftNoScaling, 1, order10.data(), nullptr), kFftOk);
    EXPECT_NE(plan, nullptr);
}

TEST_P(RealFft, LargeOrdersAreSizedButNotPlannedYet)
{
    alignas(64) static unsigned char memory[4096];
    alignas(64) static unsigned char init[64];
    for (std::int32_t order = GetParam()->lastPlannedOrder() + 1; order <= kFftMaxOrder; ++order) {
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        EXPECT_EQ(realFftGetSize(order, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        RealFftPlan* plan = nullptr;
        EXPECT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, memory, init), kFftBadOrder) << order;
        EXPECT_EQ(plan, nullptr);
        EXPECT_EQ(reinterpret_cast<const RealFftPlan*>(memory)->tag, 0u);
        // The checks before still come first.
        EXPECT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, nullptr, init), kFftNullPointer);
        EXPECT_EQ(realFftInit(&plan, order, 0, 1, memory, init), kFftBadFlag);
        EXPECT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, memory, nullptr), kFftNullPointer);
    }
}

TEST_P(RealFft, PlanHeaderFields)
{
    const Plan scaled(8, kFftScaleBoth, 16);
    const RealFftPlan& plan = *scaled.get();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&plan) % 64, 0u);
    EXPECT_EQ(plan.tag, kFftPlanTag);
    EXPECT_EQ(plan.order, 8);
    EXPECT_EQ(plan.scaleForward, 1u);
    EXPECT_EQ(plan.scaleInverse, 1u);
    EXPECT_EQ(plan.scaleFactor, 1.0 / 16.0);
    EXPECT_EQ(plan.hint, 1u);
    EXPECT_EQ(plan.workBytes, 2048);
    for (const double* level : plan.levelTables)
        EXPECT_EQ(level, nullptr);
    for (unsigned char b : plan.reserved)
        EXPECT_EQ(b, 0);

    const Plan unscaled(3, kFftNoScaling);
    EXPECT_EQ(unscaled.get()->scaleFactor, 0.0);
    EXPECT_EQ(unscaled.get()->workBytes, 0);
    EXPECT_EQ(unscaled.get()->forwardSplitTable, nullptr);
}

TEST_P(RealFft, TransformChecksInOrder)
{
    const Plan plan(7, kFftNoScaling);
    double data[128] = {};
    EXPECT_EQ(realFftForward(data, data, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftForward(nullptr, data, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftForward(data, nullptr, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(data, data, nullptr, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(nullptr, data, plan.get(), nullptr), kFftNullPointer);
    EXPECT_EQ(realFftInverse(data, nullptr, plan.get(), nullptr), kFftNullPointer);
    const RealFftPlan notAPlan{};
    EXPECT_EQ(realFftForward(nullptr, nullptr, &notAPlan, nullptr), kFftNotAPlan);
}

void* failingAllocate(std::size_t) { return nullptr; }

TEST_P(RealFft, FailedWorkAllocationLeavesDstUntouched)
{
    const Plan plan(9, kFftNoScaling);
    const std::vector<double> x = ffttest::randomSignal(512, 5);
    std::vector<double> dst(512, 42.0);
    const AllocatorFunctions previous = setAllocatorFunctions({failingAllocate, std::free});
    EXPECT_EQ(realFftForward(x.data(), dst.data(), plan.get(), nullptr), kFftNoMemory);
    EXPECT_EQ(realFftInverse(x.data(), dst.data(), plan.get(), nullptr), kFftNoMemory);
    for (double v : dst)
        ASSERT_EQ(v, 42.0);
    // Orders that need no work buffer do not allocate.
    const Plan small(6, kFftNoScaling);
    EXPECT_EQ(realFftForward(x.data(), dst.data(), small.get(), nullptr), kFftOk);
    setAllocatorFunctions(previous);
}

INSTANTIATE_TEST_SUITE_P(Builds, RealFft,
                         testing::Values(&ffttest::kTestedBuilds[0], &ffttest::kTestedBuilds[1],
                                         &ffttest::kTestedBuilds[2], &ffttest::kTestedBuilds[3]),
                         [](const testing::TestParamInfo<const TestedBuild*>& info) { return info.param->name; });

// The dispatch itself: each slot reaches its own build (at order 18 all four report other sizes).
TEST(RealFftDispatch, EachSlotReachesItsBuild)
{
    initCpuDispatch();
    EXPECT_TRUE(processorRunsBuild(currentBuildSlot()));
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::processorRuns(build))
            continue;
        const BuildScope scope(build.slot);
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        ASSERT_EQ(realFftGetSize(18, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        EXPECT_EQ(planBytes, planSizesFor(*build.traits, 18).planBytes) << build.name;
        EXPECT_EQ(workBytes, planSizesFor(*build.traits, 18).workBytes) << build.name;
    }
}

} // namespace
