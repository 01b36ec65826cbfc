#include "PlanTables.h"
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace realfft;
using ffttest::BuildScope;
using ffttest::GuardedBlock;
using ffttest::TestedBuild;

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Within one unit in the last place of values up to 1 in magnitude.
void expectNear(double got, long double want)
{
    EXPECT_LE(std::fabs(got - want), 0x1p-52L) << got << " vs " << double(want);
}

// A plan of a build with buffers of the reported sizes.
struct PlanFixture {
    explicit PlanFixture(std::int32_t order, std::size_t initOffset = 0,
                         const TestedBuild& build = ffttest::kTestedBuilds[0])
    {
        const BuildScope scope(build.slot);
        std::uint32_t planBytes = 0, initBytes = 0;
        std::int32_t workBytes = 0;
        EXPECT_EQ(realFftGetSize(order, kFftNoScaling, 1, &planBytes, &initBytes, &workBytes), kFftOk);
        planMemory = std::make_unique<GuardedBlock>(planBytes, 0);
        init = std::make_unique<GuardedBlock>(initBytes, initOffset);
        EXPECT_EQ(realFftInit(&plan, order, kFftNoScaling, 1, planMemory->data(), init->data()), kFftOk);
    }
    const unsigned char* base() const { return reinterpret_cast<const unsigned char*>(plan); }

    std::unique_ptr<GuardedBlock> planMemory, init;
    RealFftPlan* plan = nullptr;
};

std::vector<int> radices(const PassPlan& plan) { return {plan.radix, plan.radix + plan.count}; }

TEST(PlanTables, PassPlansOfEveryBuild)
{
    using Plans = std::vector<std::vector<int>>;
    const Plans generic = {{4, 4, 4}, {8, 4, 4}, {8, 8, 4}, {8, 8, 8}, {8, 8, 4, 4}, {8, 8, 8, 4}, {8, 8, 8, 8},
                           {8, 8, 8, 4, 4}, {8, 8, 8, 8, 4}};
    for (std::int32_t p = 6; p <= 14; ++p)
        EXPECT_EQ(radices(genericPassPlan(p)), generic[p - 6]) << "n = 2^" << p;

    const Plans sse = {{8, 8}, {4, 4, 8}, {4, 8, 8}, {8, 8, 8}, {4, 8, 4, 8}, {8, 8, 4, 8}, {8, 8, 8, 8},
                       {8, 8, 4, 4, 8}, {8, 8, 8, 4, 8}, {8, 8, 8, 8, 8}, {8, 8, 8, 4, 4, 8}};
    for (std::int32_t p = 6; p <= 16; ++p)
        EXPECT_EQ(radices(ssePassPlan(p)), sse[p - 6]) << "n = 2^" << p;

    // From 2048 points the passes up to a span of 1024 run block by block; the plans are the same.
    const Plans avx = {{8, 4, 4},          {8, 8, 4},          {8, 8, 8},       {8, 8, 4, 4},
                       {4, 8, 4, 4, 4},    {4, 4, 4, 4, 4, 4}, {4, 8, 8, 8, 4}, {4, 4, 4, 4, 4, 4, 4},
                       {4, 8, 8, 4, 8, 4}, {4, 4, 4, 4, 4, 4, 4, 4}, {4, 8, 8, 4, 8, 4, 4}};
    for (std::int32_t p = 7; p <= 17; ++p)
        EXPECT_EQ(radices(avxPassPlan(p)), avx[p - 7]) << "n = 2^" << p;
}

TEST(PlanTables, SineTables)
{
    const SineTable constant = constantSineTable();
    ASSERT_EQ(constant.order, 10);
    for (int j = 0; j <= 256; ++j)
        expectNear(constant.values[j], std::sin(2 * kPi * j / 1024));
    EXPECT_EQ(constant.values[0], 0.0);
    EXPECT_EQ(constant.values[256], 1.0);

    // Order 11 builds its own table at the initialisation buffer rounded up to 64.
    const PlanFixture fixture(11, 8);
    const double* table = reinterpret_cast<const double*>(static_cast<unsigned char*>(fixture.init->data()) + 56);
    EXPECT_EQ(table[256], std::sin(3.141592653589793 / 4));
    EXPECT_EQ(table[512], 1.0);
    for (int j = 0; j <= 512; ++j)
        expectNear(table[j], std::sin(2 * kPi * j / 2048));
    EXPECT_TRUE(fixture.init->intact());
}

// The complex-kernel orders (6 in every build, and 5 in the AVX build) have split tables only, the
// forward one at the first 64-byte boundary after the header.
TEST(PlanTables, ComplexKernelOrdersHaveOnlySplitTables)
{
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        for (std::int32_t order = build.traits->lastDirectOrder + 1; order <= 6; ++order) {
            SCOPED_TRACE(testing::Message() << build.name << " order " << order);
            const PlanFixture fixture(order, 0, build);
            const RealFftPlan& plan = *fixture.plan;
            const std::int32_t n = 1 << order;
            EXPECT_EQ(plan.indexTable, nullptr);
            EXPECT_EQ(plan.twiddleTable, nullptr);
            EXPECT_EQ(plan.workBytes, 0);
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(plan.forwardSplitTable), fixture.base() + 192);
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(plan.inverseSplitTable), fixture.base() + 192 + 4 * n);

            // Groups of two bins: A_k, A_k+1, B_k, B_k+1; forward A = cos/2, B = (1 - sin)/2.
            for (int k = 1; k <= n / 4; ++k) {
                const int group = (k - 1) / 2, lane = (k - 1) % 2;
                const long double theta = 2 * kPi * k / n;
                expectNear(plan.forwardSplitTable[4 * group + lane], 0.5L * std::cos(theta));
                expectNear(plan.forwardSplitTable[4 * group + 2 + lane], 0.5L - 0.5L * std::sin(theta));
                expectNear(plan.inverseSplitTable[4 * group + lane], std::cos(theta));
                expectNear(plan.inverseSplitTable[4 * group + 2 + lane], -std::sin(theta));
            }
            // Bin N/4 is its own partner: both forward entries are exactly zero.
            EXPECT_EQ(plan.forwardSplitTable[n / 2 - 3], 0.0);
            EXPECT_EQ(plan.forwardSplitTable[n / 2 - 1], 0.0);
        }
    }
}

TEST(PlanTables, IndexTableOfTheFirstMediumOrder)
{
    const PlanFixture fixture(7);
    const std::int32_t expected[] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(fixture.plan->indexTable), fixture.base() + 136);
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(fixture.plan->indexTable[k], expected[k]) << k;
    EXPECT_EQ(fixture.plan->workBytes, 1024);

    // The AVX build's first medium order is 8: entry k = 2 rev(k) over 5 bits.
    if (!ffttest::runsOrNotes(ffttest::kTestedBuilds[3]))
        return;
    const PlanFixture avx(8, 0, ffttest::kTestedBuilds[3]);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(avx.plan->indexTable), avx.base() + 136);
    for (int k = 0; k < 32; ++k) {
        int reversed = 0;
        for (int bit = 0; bit < 5; ++bit)
            reversed |= ((k >> bit) & 1) << (4 - bit);
        EXPECT_EQ(avx.plan->indexTable[k], 2 * reversed) << k;
    }
    EXPECT_EQ(avx.plan->indexTable[32], 0);
    EXPECT_EQ(avx.plan->workBytes, 2048);
}

// Every medium order's stream holds, pass after pass of the build's plan, records of two positions
// j (four in the AVX build): per multiplier m = 1 .. R-1 the cosines, then the negated sines of
// 2 pi m j / (R L).
TEST(PlanTables, TwiddleStreamsFollowTheBuildsPassPlan)
{
    struct Layout {
        const TestedBuild* build;
        PassPlan (*passPlan)(std::int32_t);
        int recordWidth;
    };
    const Layout layouts[] = {
        {&ffttest::kTestedBuilds[0], genericPassPlan, 2},
        {&ffttest::kTestedBuilds[1], ssePassPlan, 2},
        {&ffttest::kTestedBuilds[2], ssePassPlan, 2},
        {&ffttest::kTestedBuilds[3], avxPassPlan, 4},
    };
    for (const Layout& layout : layouts) {
        const TestedBuild& build = *layout.build;
        if (!ffttest::runsOrNotes(build))
            continue;
        for (std::int32_t order = build.traits->lastComplexKernelOrder + 1; order <= build.traits->lastMediumOrder;
             ++order) {
            SCOPED_TRACE(testing::Message() << build.name << " order " << order);
            const PlanFixture fixture(order, 0, build);
            const std::int32_t p = order - 1;
            const PassPlan passes = layout.passPlan(p);
            const int g = layout.recordWidth;
            const double* w = fixture.plan->twiddleTable;
            long double span = passes.radix[0];
            bool exact = true;
            for (int pass = 1; pass < passes.count; ++pass) {
                const int radix = passes.radix[pass];
                for (int j = 0; j < span; j += g) {
                    for (int m = 1; m < radix; ++m) {
                        for (int lane = 0; lane < g; ++lane) {
                            const long double theta = 2 * kPi * m * (j + lane) / (radix * span);
                            exact = exact && std::fabs(w[lane] - std::cos(theta)) <= 0x1p-52L &&
                                    std::fabs(w[g + lane] + std::sin(theta)) <= 0x1p-52L;
                        }
                        w += 2 * g;
                    }
                }
                span *= radix;
            }
            EXPECT_TRUE(exact);
            const std::ptrdiff_t streamBytes = reinterpret_cast<const unsigned char*>(w) -
                                               reinterpret_cast<const unsigned char*>(fixture.plan->twiddleTable);
            EXPECT_EQ(streamBytes, 16 * ((std::int64_t(1) << p) - passes.radix[0]));
            if (order == 7) {
                EXPECT_EQ(streamBytes, build.slot == kSlotGeneric ? 960 : 896);
            }
        }
    }
}

TEST(PlanTables, SplitTablesTurnTwoLevelAtTheBuildsOrder)
{
    for (std::int32_t order : {17, 18}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        std::vector<double> sineStorage((std::size_t(1) << order) / 4 + 1);
        const SineTable sine = buildSineTable(order, sineStorage.data());
        const GuardedBlock block((std::size_t(1) << order) * 4, 0);
        double* table = block.doubles();
        const unsigned char* end = buildForwardSplitTable(kGenericTraits, order, sine, table);
        const std::ptrdiff_t bytes = end - static_cast<const unsigned char*>(block.data());
        const long double n = std::ldexp(1.0L, order);
        if (order == 17) {
            EXPECT_EQ(bytes, 4 * (std::int64_t(1) << order));
            continue;
        }
        EXPECT_EQ(bytes, 10240);
        std::vector<double> inverse(block.size() / sizeof(double));
        buildInverseSplitTable(kGenericTraits, order, sine, inverse.data());
        for (int k = 1; k <= 512; ++k) {
            const int group = (k - 1) / 2, lane = (k - 1) % 2;
            expectNear(table[4 * group + lane], std::cos(2 * kPi * k / n));
            expectNear(table[4 * group + 2 + lane], -std::sin(2 * kPi * k / n));
            EXPECT_EQ(table[4 * group + lane], inverse[4 * group + lane]);
        }
        EXPECT_EQ(table[1024], 1.0);
        EXPECT_EQ(table[1025], 0.0);
        EXPECT_FALSE(std::signbit(table[1025]));
        for (int b = 1; b < 128; ++b) {
            expectNear(table[1024 + 2 * b], std::cos(2 * kPi * 512 * b / n));
            expectNear(table[1025 + 2 * b], -std::sin(2 * kPi * 512 * b / n));
        }
    }
    // Each build's own threshold: 18 generic, 17 SSSE3 and AVX, 19 SSE4.1.
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        const std::int32_t twoLevel = build.traits->twoLevelSplitOrder;
        EXPECT_EQ(twoLevel, build.slot == kSlotSse41 ? 19 : build.slot == kSlotGeneric ? 18 : 17) << build.name;
        for (std::int32_t order : {twoLevel - 1, twoLevel}) {
            std::vector<double> sineStorage((std::size_t(1) << order) / 4 + 1);
            const SineTable sine = buildSineTable(order, sineStorage.data());
            const GuardedBlock block(std::size_t(4) << order, 0);
            const unsigned char* end = buildForwardSplitTable(*build.traits, order, sine, block.doubles());
            const std::int64_t direct = std::int64_t(4) << order, twoLevelBytes = 16 * (512 + (1 << (order - 11)));
            EXPECT_EQ(end - static_cast<const unsigned char*>(block.data()), order < twoLevel ? direct : twoLevelBytes)
                << build.name << " order " << order;
        }
    }
}

} // namespace
