/*
 * Pins the plan, init and work byte counts that planSizesFor reports for each build at chosen
 * orders, the generic build's closed forms from order 7 to 15, and the 64-byte multiples at every
 * order. Also checks that realFftGetSize validates its arguments in a fixed order, writes nothing
 * on failure, and ignores the flag and hint.
 */
#include "PlanSizes.h"
#include "RealFft.h"

#include <gtest/gtest.h>

using namespace realfft;

namespace realfft {
// Lets gtest print PlanSizes values as three counts in failure messages; it sits in realfft so
// gtest finds it by argument-dependent lookup.
void PrintTo(const PlanSizes& s, std::ostream* os) { *os << s.planBytes << ", " << s.initBytes << ", " << s.workBytes; }
} // namespace realfft

namespace {

struct SizeRow {
    std::int32_t order;
    PlanSizes generic, ssse3, sse41, avx;
};

// The byte counts that callers have always been told, for each build.
const SizeRow kRows[] = {
    {0, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}},
    {4, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}},
    {5, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {512, 0, 0}},
    {6, {768, 0, 0}, {768, 0, 0}, {768, 0, 0}, {768, 0, 0}},
    {7, {2496, 0, 1088}, {2496, 0, 1088}, {2496, 0, 1088}, {1280, 0, 0}},
    {10, {17280, 0, 8256}, {17280, 0, 8256}, {17280, 0, 8256}, {17280, 0, 8256}},
    {11, {34176, 4224, 16448}, {34176, 4224, 16448}, {34176, 4224, 16448}, {34176, 4224, 16448}},
    {16, {852352, 131200, 32832}, {1081728, 131200, 524352}, {1081728, 131200, 524352}, {1081728, 131200, 524352}},
    {18, {1331584, 524416, 131136}, {1233280, 524416, 32832}, {3309952, 524416, 32832}, {2249088, 524416, 2097216}},
    {20, {4363136, 2097280, 131136}, {4361600, 2097280, 131136}, {4263296, 2097280, 131136}, {4754816, 2097280, 524352}},
    {28,
     {1082413440, 536871040, 262208},
     {1082803584, 536871040, 131136},
     {1082705280, 536871040, 131136},
     {1083196800, 536871040, 524352}},
};

TEST(PlanSizes, EveryBuildReportsItsKnownSizes)
{
    for (const SizeRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "order " << row.order);
        EXPECT_EQ(planSizesFor(kGenericTraits, row.order), row.generic);
        EXPECT_EQ(planSizesFor(kSsse3Traits, row.order), row.ssse3);
        EXPECT_EQ(planSizesFor(kSse41Traits, row.order), row.sse41);
        EXPECT_EQ(planSizesFor(kAvxTraits, row.order), row.avx);
    }
}

TEST(PlanSizes, GenericBuildAtEveryOrder)
{
    // Orders 7 to 15 follow closed forms.
    for (std::int32_t order = 7; order <= 15; ++order) {
        const std::int64_t n = std::int64_t(1) << order;
        const PlanSizes s = planSizesFor(kGenericTraits, order);
        // Order 7, n = 128: 33·128/2 + 384 = 2496, and work is 8·128 + 64 = 1088, matching the
        // table row for order 7.
        EXPECT_EQ(s.planBytes, 33 * n / 2 + 384) << order;
        // No init buffer below order 11; at 11, 2·2048 + 128 = 4224, as in the table.
        EXPECT_EQ(s.initBytes, order >= 11 ? 2 * n + 128 : 0) << order;
        EXPECT_EQ(s.workBytes, 8 * n + 64) << order;
    }
    const struct {
        std::int32_t order;
        PlanSizes sizes;
    } known[] = {
        {15, {541056, 65664, 262208}},
        {17, {1704320, 262272, 65600}},
        {19, {2646400, 1048704, 262208}},
    };
    for (const auto& k : known)
        EXPECT_EQ(planSizesFor(kGenericTraits, k.order), k.sizes) << k.order;

    // The split tables turn two-level at 18, and from 16 the transform runs in blocks.
    EXPECT_LT(planSizesFor(kGenericTraits, 18).planBytes, planSizesFor(kGenericTraits, 17).planBytes);
    // At 16 work drops to 32832 from 262208 at 15.
    EXPECT_LT(planSizesFor(kGenericTraits, 16).workBytes, planSizesFor(kGenericTraits, 15).workBytes);
    // From order 22 on, the generic work count no longer grows with the order.
    for (std::int32_t order = 22; order <= 28; ++order)
        EXPECT_EQ(planSizesFor(kGenericTraits, order).workBytes, 262208) << order;
}

TEST(PlanSizes, EveryCountIsAWholeNumberOfCacheLines)
{
    for (const BuildTraits* build : {&kGenericTraits, &kSsse3Traits, &kSse41Traits, &kAvxTraits}) {
        for (std::int32_t order = 0; order <= kFftMaxOrder; ++order) {
            const PlanSizes s = planSizesFor(*build, order);
            // Orders up to lastDirectOrder all report the same fixed 200-byte plan, which is not a
            // multiple of 64.
            if (order > build->lastDirectOrder)
                EXPECT_EQ(s.planBytes % 64, 0u) << order;
            else
                EXPECT_EQ(s.planBytes, 200u) << order;
            EXPECT_EQ(s.initBytes % 64, 0u) << order;
            EXPECT_EQ(s.workBytes % 64, 0) << order;
        }
    }
}

TEST(PlanSizes, GetSizeChecksInOrder)
{
    std::uint32_t plan = 1, init = 1;
    std::int32_t work = 1;
    // Out-of-range orders such as -1 and 31 are rejected before any pointer is looked at.
    EXPECT_EQ(realFftGetSize(-1, 8, 1, nullptr, nullptr, nullptr), kFftBadOrder);
    EXPECT_EQ(realFftGetSize(31, 8, 1, &plan, &init, &work), kFftBadOrder);
    // Orders 29 and 30 pass the first range check; null pointers are caught next, then the flag (3
    // or 0), and only after that is 29 rejected as an order.
    EXPECT_EQ(realFftGetSize(29, 8, 1, nullptr, &init, &work), kFftNullPointer);
    EXPECT_EQ(realFftGetSize(10, 8, 1, &plan, nullptr, &work), kFftNullPointer);
    EXPECT_EQ(realFftGetSize(10, 8, 1, &plan, &init, nullptr), kFftNullPointer);
    EXPECT_EQ(realFftGetSize(29, 3, 1, &plan, &init, &work), kFftBadFlag);
    EXPECT_EQ(realFftGetSize(29, 8, 1, &plan, &init, &work), kFftBadOrder);
    EXPECT_EQ(realFftGetSize(30, 0, 1, &plan, &init, &work), kFftBadFlag);
    // A failed query writes nothing.
    EXPECT_EQ(plan, 1u);
    EXPECT_EQ(init, 1u);
    EXPECT_EQ(work, 1);

    // Neither flag nor hint changes the counts.
    for (std::int32_t flag : {1, 2, 4, 8}) {
        ASSERT_EQ(realFftGetSize(11, flag, flag * 7, &plan, &init, &work), kFftOk);
        EXPECT_EQ(plan, 34176u);
        EXPECT_EQ(init, 4224u);
        EXPECT_EQ(work, 16448);
    }
}

} // namespace
