#include "LargePlanTables.h"
#include "PlanTables.h"
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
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

// A level's outer twiddle stream as the outer stages read it, against w(p k, P) in long double:
// column block after column block (2^(B-A) columns), stage after stage (radix 4 when 2, 4 or 6 outer
// bits are left, else 8), position t cols + col (index k = j0 + col + L t in a row of L points) in
// records of g positions, multiplier after multiplier; the last stage the first half of its
// positions and multipliers 1 and 2 only. Returns the doubles read.
std::size_t expectOuterStream(const double* stream, std::int32_t m, std::int32_t outerBits, std::int32_t blockBits,
                              int g)
{
    const std::int64_t rowPoints = std::int64_t(1) << (m - outerBits);
    const std::int64_t cols = std::int64_t(1) << (blockBits - outerBits);
    const double* w = stream;
    bool exact = true;
    for (std::int64_t j0 = 0; j0 < rowPoints; j0 += cols) {
        std::int64_t done = 0;
        while (done < outerBits) {
            const std::int64_t left = outerBits - done, radix = left == 2 || left == 4 || left == 6 ? 4 : 8;
            const std::int64_t radixBits = radix == 4 ? 2 : 3;
            const bool last = done + radixBits == outerBits;
            const long double size = std::ldexp(1.0L, std::int32_t(m - outerBits + done + radixBits));
            for (std::int64_t t = 0; t < (std::int64_t(1) << done) / (last ? 2 : 1); ++t) {
                for (std::int64_t col = 0; col < cols; col += g) {
                    for (std::int64_t p = 1; p <= (last ? 2 : radix - 1); ++p) {
                        for (int lane = 0; lane < g; ++lane) {
                            const std::int64_t k = j0 + col + lane + rowPoints * t;
                            const long double theta = 2 * kPi * (long double)(p * k) / size;
                            exact = exact && std::fabs(w[lane] - std::cos(theta)) <= 0x1p-52L &&
                                    std::fabs(w[g + lane] + std::sin(theta)) <= 0x1p-52L;
                        }
                        w += 2 * g;
                    }
                }
            }
            done += radixBits;
        }
    }
    EXPECT_TRUE(exact);
    return std::size_t(w - stream);
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Where the tables after the bit-reversal table of a large plan start.
const unsigned char* afterIndexTable(const RealFftPlan& plan, const BuildTraits& build, std::int32_t m)
{
    const std::int32_t w = build.blockWidth;
    const std::int64_t entries = m >= build.blockIndexOrder ? (std::int64_t(1) << (m - 2 * w)) + (1 << (2 * w - 2)) + 1
                                                            : (std::int64_t(1) << (m - 2)) + 1;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(plan.indexTable + entries);
    return reinterpret_cast<const unsigned char*>((end + 63) & ~std::uintptr_t(63));
}

// One level: the index table right after the header, the rows' twiddle stream, the level's outer
// stream in a room of 16 2^(m-1) bytes, then the split tables; the outer streams of several shapes
// (A = 4, 7 and 8; records of 2 and 4 positions).
TEST(PlanTables, OneLevelLargePlans)
{
    const struct {
        const TestedBuild* build;
        std::int32_t order;
        std::size_t streamDoubles;  // read by the outer stages
        std::int32_t workBytes;
    } cases[] = {
        // 128 blocks of 16 columns, each 48 + 64 twiddles.
        {&ffttest::kTestedBuilds[0], 16, 128 * (48 + 64) * 2, 32768},
        // The SSSE3 build's first large order: 31744 groups of four doubles in 1 MiB.
        {&ffttest::kTestedBuilds[1], 18, 31744 * 4, 32768},
        {&ffttest::kTestedBuilds[1], 21, 0, 131072},
        {&ffttest::kTestedBuilds[3], 19, 0, 262144},
        {&ffttest::kTestedBuilds[3], 23, 0, 262144},
    };
    for (const auto& c : cases) {
        const TestedBuild& build = *c.build;
        if (!ffttest::runsOrNotes(build))
            continue;
        SCOPED_TRACE(testing::Message() << build.name << " order " << c.order);
        const PlanFixture fixture(c.order, 0, build);
        const RealFftPlan& plan = *fixture.plan;
        const std::int32_t m = c.order - 1, outerBits = build.traits->outerOrder[m], rowBits = m - outerBits;
        EXPECT_EQ(bytes(plan.indexTable), fixture.base() + sizeof(RealFftPlan));
        if (m < build.traits->blockIndexOrder) {
            EXPECT_EQ(plan.indexTable[(std::int64_t(1) << m) / 4], 0);
            EXPECT_EQ(plan.indexTable[1], std::int32_t(1) << (m - 2));
        }
        EXPECT_EQ(bytes(plan.twiddleTable), afterIndexTable(plan, *build.traits, m));
        EXPECT_EQ(bytes(plan.levelTables[0]), bytes(plan.twiddleTable) + (std::int64_t(16) << rowBits));
        EXPECT_EQ(plan.levelTables[1], nullptr);
        EXPECT_EQ(bytes(plan.forwardSplitTable), bytes(plan.levelTables[0]) + (std::int64_t(16) << (m - 1)));
        EXPECT_EQ(plan.workBytes, c.workBytes);
        const std::size_t read = expectOuterStream(plan.levelTables[0], m, outerBits, build.traits->blockOrder[m],
                                                   build.slot == kSlotAvx ? 4 : 2);
        if (c.streamDoubles) {
            EXPECT_EQ(read, c.streamDoubles);
        }
        EXPECT_LE(read * sizeof(double), std::size_t(16) << (m - 1));
    }
}

// Generic order 24: the rows of order 15 are a level of their own. Memory order: block index table,
// the 2048-point rows' stream, level 1's outer stream, level 0's.
TEST(PlanTables, SecondLevelOfTheGenericBuild)
{
    const PlanFixture fixture(24);
    const RealFftPlan& plan = *fixture.plan;
    EXPECT_EQ(bytes(plan.indexTable), fixture.base() + sizeof(RealFftPlan));
    EXPECT_EQ(plan.indexTable[0], 0);
    EXPECT_EQ(plan.indexTable[1], 1 << (23 - 12 - 1 + 6));  // rev over 11 bits of 1, times 64
    EXPECT_EQ(bytes(plan.twiddleTable), afterIndexTable(plan, kGenericTraits, 23));
    EXPECT_EQ(bytes(plan.levelTables[1]), bytes(plan.twiddleTable) + 16 * 2048);
    EXPECT_EQ(bytes(plan.levelTables[0]), bytes(plan.levelTables[1]) + 16 * (1 << 14));
    EXPECT_EQ(bytes(plan.forwardSplitTable), bytes(plan.levelTables[0]) + 16 * (1 << 22));
    EXPECT_EQ(plan.levelTables[2], nullptr);
    EXPECT_EQ(plan.workBytes, 262144);
    expectOuterStream(plan.levelTables[1], 15, 4, 8, 2);
    expectOuterStream(plan.levelTables[0], 23, 8, 14, 2);
}

// Blocks of 64 x 64 (generic) and 32 x 32 points: the partner columns, then the in-block list of
// pairs (4y, 4 rev(y)) in ascending y, a 0, the palindromes other than 0 in descending order, a 0.
TEST(PlanTables, BlockIndexTables)
{
    for (const auto& [m, w, pairs, singles] : {std::tuple{19, 6, 496, 31}, std::tuple{18, 5, 120, 15}}) {
        SCOPED_TRACE(testing::Message() << "m " << m << ", blocks of 2^" << w);
        const std::int32_t blocks = 1 << (m - 2 * w), middleBits = 2 * w - 2;
        std::vector<std::int32_t> table(blocks + (1 << middleBits) + 64, -1);
        const unsigned char* end = buildBlockIndexTable(m, w, table.data());
        const auto reverse = [](std::int32_t v, int bits) {
            std::int32_t r = 0;
            for (int i = 0; i < bits; ++i)
                r |= ((v >> i) & 1) << (bits - 1 - i);
            return r;
        };
        for (std::int32_t i = 0; i < blocks; ++i)
            ASSERT_EQ(table[i], reverse(i, m - 2 * w) << w) << i;
        const auto afterList = [](const std::int32_t* p) {
            const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p);
            return reinterpret_cast<const unsigned char*>((end + 63) & ~std::uintptr_t(63));
        };
        const std::int32_t* list = table.data() + blocks;
        std::int32_t previous = 0;
        for (int i = 0; i < pairs; ++i, list += 2) {
            const std::int32_t y = list[0] / 4;
            EXPECT_GT(y, previous);
            EXPECT_LT(y, reverse(y, middleBits));
            EXPECT_EQ(list[1], 4 * reverse(y, middleBits));
            previous = y;
        }
        EXPECT_EQ(*list++, 0);
        previous = 1 << middleBits;
        for (int i = 0; i < singles; ++i, ++list) {
            const std::int32_t y = *list / 4;
            EXPECT_LT(y, previous);
            EXPECT_GT(y, 0);
            EXPECT_EQ(reverse(y, middleBits), y);
            previous = y;
        }
        EXPECT_EQ(*list++, 0);
        EXPECT_EQ(list - table.data(), blocks + 2 * pairs + singles + 2);
        EXPECT_EQ(end, afterList(list));
    }
}

} // namespace
