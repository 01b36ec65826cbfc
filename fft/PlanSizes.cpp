/*
 * Derives the plan, initialisation and work byte counts from a build's traits and a real order
 * alone. planSizesFor picks the path by comparing the order with the traits' thresholds and sums
 * the tables that path holds. It then adds the header room and the forward and inverse split
 * tables, which splitTableBytes sizes.
 */
#include "PlanSizes.h"

namespace realfft {

namespace {

constexpr std::int64_t kHeaderBytes = 136;
// The header rounded up to 64 where the tables begin, plus 64 for rounding the caller's block up.
constexpr std::int64_t kHeaderRoom = roundUp64(kHeaderBytes) + 64;

constexpr BuildTraits withTables(BuildTraits traits, const int (&a)[28], const int (&b)[28])
{
    for (int m = 0; m < 28; ++m) {
        traits.outerOrder[m] = std::uint8_t(a[m]);
        traits.blockOrder[m] = std::uint8_t(b[m]);
    }
    return traits;
}

//                                        complex order m: 0 .. 14 unused, then 15 .. 27
constexpr int kGenericA[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 8};
// planSizesFor reads these arrays only at levels above the build's innerLimit (14, 16, 16 and 17
// for the four builds), so the leading zeros are never used.
constexpr int kGenericB[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 10, 10, 10, 13, 13, 14, 14, 14, 14, 14, 14, 14};
constexpr int kSsse3A[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 7, 8, 8, 8, 8, 8, 8, 8};
constexpr int kSsse3B[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 11, 13, 13, 13, 13, 13, 13, 13};
constexpr int kSse41A[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr int kSse41B[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 13, 13, 13, 13, 13, 13, 13, 13, 13};
constexpr int kAvxA[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8};
constexpr int kAvxB[28] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 13, 13, 13, 13, 13, 13};

} // namespace

const BuildTraits kGenericTraits = withTables({5, 6, 15, 18, 19, 6, 14, 131072, {}, {}}, kGenericA, kGenericB);
const BuildTraits kSsse3Traits = withTables({5, 6, 17, 17, 18, 5, 16, 32768, {}, {}}, kSsse3A, kSsse3B);
const BuildTraits kSse41Traits = withTables({5, 6, 17, 19, 18, 5, 16, 32768, {}, {}}, kSse41A, kSse41B);
const BuildTraits kAvxTraits = withTables({4, 7, 18, 17, 18, 5, 17, 32768, {}, {}}, kAvxA, kAvxB);

std::int64_t splitTableBytes(const BuildTraits& build, std::int32_t order)
{
    const std::int64_t n = std::int64_t(1) << order;
    // Direct layout: n/8 groups of four doubles for bins 1 .. n/4, which makes 4 n bytes.
    // Two-level layout: 256 fine groups of 8192 bytes, then 16 bytes per coarse entry.
    if (order < build.twoLevelSplitOrder)
        return roundUp64(4 * n);
    return roundUp64(16 * (n >> 11)) + 8192;  // 512 fine and N/2048 coarse entries
}

PlanSizes planSizesFor(const BuildTraits& build, std::int32_t order)
{
    // Only the header plus 64 bytes of rounding slack is counted, 200 bytes in all, with no split
    // tables.
    if (order <= build.lastDirectOrder)
        return {std::uint32_t(kHeaderBytes + 64), 0, 0};  // the header alone

    const std::int32_t m = order - 1;
    const std::int64_t points = std::int64_t(1) << m;
    std::int64_t tables = 0;
    std::int64_t work = 0;
    if (order <= build.lastComplexKernelOrder) {
        // The complex kernel needs no tables beyond the split tables.
    } else if (order <= build.lastMediumOrder) {
        // points + 4 bytes hold the 2^(m-2) + 1 int32 entries buildIndexTable writes, and 16
        // points bytes hold the 2^(m+1) doubles buildTwiddleStream reserves. For order 12 (m = 11)
        // that is 2112 + 32832 = 34944 table bytes and 32768 work bytes.
        tables = roundUp64(points + 4) + roundUp64(16 * points + 16);  // index table, twiddle stream
        work = roundUp64(16 * points);
    } else {
        // Large path: levels of outer column passes down to rows that a block transform handles.
        std::int32_t level = m;
        std::int64_t outerStreams = 0;
        // Generic order 20 (m = 19): level 19 adds 16 * 2^18 stream bytes and needs 16 * 2^13
        // column work. It then steps down by 6 to level 13, which is at or below 14, so the block
        // transform covers 2^13 points.
        for (;;) {
            outerStreams += 16 * (std::int64_t(1) << (level - 1));
            const std::int64_t columnWork = 16 * (std::int64_t(1) << build.blockOrder[level]);
            work = columnWork > work ? columnWork : work;
            level -= build.outerOrder[level];
            if (level <= build.innerLimit)
                break;
        }
        const std::int64_t blockWork = 16 * (std::int64_t(1) << level);
        work = blockWork > work ? blockWork : work;
        std::int64_t index = 0;
        if (m < build.blockIndexOrder) {
            index = roundUp64(points + 4);
        } else {
            // The blocked permutation takes 4 * 2^(m - 2w) bytes plus an index table the size
            // buildIndexTable gives for order 2w, and it raises the work to at least workFloor.
            const std::int32_t w = build.blockWidth;
            index = 4 * (std::int64_t(1) << (m - 2 * w)) + roundUp64(4 * ((std::int64_t(1) << (2 * w - 2)) + 1));
            work = work > build.workFloor ? work : build.workFloor;
        }
        tables = roundUp64(16 * (std::int64_t(1) << level) + 16) + outerStreams + index;
    }

    const std::int64_t n = std::int64_t(1) << order;
    const std::int64_t plan = kHeaderRoom + tables + 2 * splitTableBytes(build, order);
    // n/4 + 1 doubles, as many as buildSineTable writes at this order, plus 64 for alignment;
    // nothing below order 11.
    const std::int64_t init = order >= 11 ? roundUp64(8 * (n / 4) + 8) + 64 : 0;
    return {std::uint32_t(plan), std::uint32_t(init), std::int32_t(work > 0 ? work + 64 : 0)};
}

} // namespace realfft
