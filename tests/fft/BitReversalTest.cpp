// The bit-reversal routines of the large-order path on their own (the generic build's copy): the
// whole-array form in both walks, the blocked form in place and out of place, and the block copies.
#include "LargePlanTables.h"
#include "PlanTables.h"

#include <cstdint>
#include <emmintrin.h>

#include "BitReversal.h"
#include "PairLayout.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace realfft;

namespace {

std::int64_t reverse(std::int64_t v, int bits)
{
    std::int64_t r = 0;
    for (int i = 0; i < bits; ++i)
        r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
}

// Point i holds (i, -i - 0.5), so that every point and its two parts are told apart.
std::vector<double> numberedPoints(std::int64_t n)
{
    std::vector<double> points(2 * std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
        points[2 * i] = double(i);
        points[2 * i + 1] = -double(i) - 0.5;
    }
    return points;
}

// data[rev(x)] = point x for every x.
bool bitReversed(const double* data, std::int64_t n, int bits)
{
    for (std::int64_t x = 0; x < n; ++x) {
        const std::int64_t at = reverse(x, bits);
        if (data[2 * at] != double(x) || data[2 * at + 1] != -double(x) - 0.5)
            return false;
    }
    return true;
}

std::vector<std::int32_t> indexTable(int m)
{
    std::vector<std::int32_t> table((std::size_t(1) << (m - 2)) + 16);
    buildIndexTable(m, table.data());
    return table;
}

// Up to 65536 points the copy follows the source, above it the destination.
TEST(BitReversal, WholeArrayCopyInBothWalks)
{
    for (const int m : {15, 16, 17}) {
        const std::int64_t n = std::int64_t(1) << m;
        const std::vector<std::int32_t> table = indexTable(m);
        const std::vector<double> src = numberedPoints(n);
        std::vector<double> dst(src.size());
        bitReverseCopy(src.data(), dst.data(), n, table.data());
        EXPECT_TRUE(bitReversed(dst.data(), n, m)) << m;
    }
}

TEST(BitReversal, WholeArrayInPlaceTwiceRestores)
{
    const int m = 16;
    const std::int64_t n = std::int64_t(1) << m;
    const std::vector<std::int32_t> table = indexTable(m);
    std::vector<double> data = numberedPoints(n);
    bitReverseInPlace(data.data(), n, table.data());
    EXPECT_TRUE(bitReversed(data.data(), n, m));
    bitReverseInPlace(data.data(), n, table.data());
    EXPECT_EQ(data, numberedPoints(n));
}

// 64 x 64 blocks at 2^19 points (the generic build's first blocked order) and 32 x 32 at 2^18 (the
// other builds'): in place and out of place give the whole-array order, and src stays as it was.
TEST(BitReversal, BlockedFormsGiveTheWholeArrayOrder)
{
    for (const auto& [m, blockBits] : {std::pair{19, 6}, std::pair{18, 5}}) {
        SCOPED_TRACE(testing::Message() << "2^" << m << " points, blocks of 2^" << blockBits);
        const std::int64_t n = std::int64_t(1) << m;
        const std::size_t blocks = std::size_t(n >> (2 * blockBits));
        std::vector<std::int32_t> table(blocks + (std::size_t(1) << (2 * blockBits - 2)) + 16);
        buildBlockIndexTable(m, blockBits, table.data());
        const ffttest::GuardedBlock work(std::size_t(32) << (2 * blockBits), 0, 64);  // two blocks
        const BlockedReversal reversal{table.data(), m, blockBits, work.doubles()};

        std::vector<double> data = numberedPoints(n);
        blockedBitReverseInPlace<PairLayout>(data.data(), reversal);
        EXPECT_TRUE(bitReversed(data.data(), n, m));

        const std::vector<double> src = numberedPoints(n);
        std::vector<double> dst(src.size() + 1);
        blockedBitReverseCopy<PairLayout>(src.data(), dst.data() + 1, reversal);  // dst 8 bytes off
        EXPECT_TRUE(bitReversed(dst.data() + 1, n, m));
        EXPECT_EQ(src, numberedPoints(n));
        EXPECT_TRUE(work.intact());
    }
}

// A block gathered from a strided array and scattered back unchanged is the same array; scattered
// with interleaving, each pair-split group (re, re, im, im) becomes two points (re, im, re, im).
TEST(BitReversal, GatherAndScatterBlocks)
{
    const std::int64_t stride = 40, rows = 3, cols = 8;
    const std::vector<double> array = numberedPoints(stride * rows);
    const ffttest::GuardedBlock scratch(std::size_t(16 * rows * cols), 0, 64);
    gatherBlock<PairLayout>(array.data() + 2 * 5, scratch.doubles(), stride, rows, cols);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c)
            EXPECT_EQ(scratch.doubles()[2 * (r * cols + c)], double(r * stride + 5 + c));

    std::vector<double> copy = array;
    scatterBlock<PairLayout>(copy.data() + 2 * 5 + 1, scratch.doubles(), stride, rows, cols, false);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t d = 0; d < 2 * cols; ++d)
            EXPECT_EQ(copy[std::size_t(2 * (r * stride + 5) + 1 + d)], array[std::size_t(2 * (r * stride + 5) + d)]);

    std::vector<double> interleaved(array.size(), 0.0);
    scatterBlock<PairLayout>(interleaved.data(), scratch.doubles(), stride, rows, cols, true);
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t q = 0; q < cols; q += 2) {
            const double* group = scratch.doubles() + 2 * (r * cols + q);
            const double* points = interleaved.data() + 2 * (r * stride + q);
            EXPECT_EQ(points[0], group[0]);
            EXPECT_EQ(points[1], group[2]);
            EXPECT_EQ(points[2], group[1]);
            EXPECT_EQ(points[3], group[3]);
        }
    }
    EXPECT_TRUE(scratch.intact());
}

} // namespace
