// The bit-reversal permutation with which the large-order transforms begin: point x of an array of
// n = 2^m interleaved points moves to rev_m(x), the reversal of its m low bits.
//
// Two forms, by the plan's index table:
// - whole array (index table entry g = 2 rev_(m-2)(g)): groups of four consecutive points in each
//   quarter of the array are exchanged with their partner groups, 16 points at a time;
// - blocked (entry i = c rev_(m-2b)(i), the first column of block i's partner, followed by the
//   in-block list): the array is seen as c rows of n/c points; a block of c x c points (c = 2^b) is
//   gathered into the work buffer, reversed there and scattered to its partner's place, so that the
//   big array is only ever touched in runs of c consecutive points.
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage). Include the standard headers and the build's layout first.
#pragma once

#include <cstdint>

namespace realfft {
namespace {

inline void swapPoints(double* data, std::int64_t a, std::int64_t b)
{
    const double re = data[2 * a], im = data[2 * a + 1];
    data[2 * a] = data[2 * b];
    data[2 * a + 1] = data[2 * b + 1];
    data[2 * b] = re;
    data[2 * b + 1] = im;
}

inline void copyPoint(const double* src, std::int64_t from, double* dst, std::int64_t to)
{
    dst[2 * to] = src[2 * from];
    dst[2 * to + 1] = src[2 * from + 1];
}

constexpr std::int64_t kReverse2[4] = {0, 2, 1, 3};

// The 16 points around the groups of four at g and at its partner (four points in each quarter):
// point q n/4 + base + j belongs at rev2(j) n/4 + partner + rev2(q). visit(from, to) for each.
template <typename Visit>
inline void forEachGroupPoint(std::int64_t n, std::int64_t base, std::int64_t partner, Visit visit)
{
    const std::int64_t quarter = n / 4;
    for (std::int64_t q = 0; q < 4; ++q)
        for (std::int64_t j = 0; j < 4; ++j)
            visit(q * quarter + base + j, kReverse2[j] * quarter + partner + kReverse2[q]);
}

// Whole-array form, in place. Each pair of partner groups is exchanged once, at the higher one.
inline void bitReverseInPlace(double* data, std::int64_t n, const std::int32_t* table)
{
    for (std::int64_t g = n / 16 - 1; g >= 0; --g) {
        const std::int64_t base = 4 * g, partner = table[g] / 2;
        if (partner < base)
            continue;
        // Between two groups every visit is one exchange; within one group only the first of each
        // pair of positions exchanges.
        forEachGroupPoint(n, base, partner, [&](std::int64_t from, std::int64_t to) {
            if (partner != base || from < to)
                swapPoints(data, from, to);
        });
    }
}

// Whole-array form, from src into a distinct dst. Up to 65536 points the walk follows the source
// groups; above, the destination groups, so that the stores run along dst.
inline void bitReverseCopy(const double* src, double* dst, std::int64_t n, const std::int32_t* table)
{
    const bool walkSource = n <= 65536;
    for (std::int64_t g = n / 16 - 1; g >= 0; --g) {
        forEachGroupPoint(n, 4 * g, table[g] / 2, [&](std::int64_t from, std::int64_t to) {
            if (walkSource)
                copyPoint(src, from, dst, to);
            else
                copyPoint(src, to, dst, from);
        });
    }
}

// In-block reversal of count = 2^(2b) points: point t h + 2y + l (h = count/2, t the top bit, l the
// low bit) moves to l h + 2 rev(y) + t, rev over the 2b - 2 middle bits. The list holds the pairs
// (4y, 4z) with y < z = rev(y), a 0, the y = rev(y) other than 0 as 4y, and a 0.
inline void bitReverseBlock(double* block, std::int64_t count, const std::int32_t* list)
{
    const std::int64_t h = count / 2;
    for (; *list != 0; list += 2) {
        const std::int64_t a = list[0] / 2, b = list[1] / 2;
        swapPoints(block, a, b);
        swapPoints(block, a + 1, b + h);
        swapPoints(block, a + h, b + 1);
        swapPoints(block, a + h + 1, b + h + 1);
    }
    // y = 0 first (the 0 that ends the pairs), then the listed y.
    for (std::int64_t a = 0;; a = *list / 2) {
        swapPoints(block, a + 1, a + h);
        if (*++list == 0)
            break;
    }
}

// rows x cols points (cols a multiple of the layout's group) between a strided array, whose row r
// starts at point r stride, and consecutive rows of a scratch block aligned for the layout.
template <typename Layout>
void gatherBlock(const double* src, double* scratch, std::int64_t stride, std::int64_t rows, std::int64_t cols)
{
    for (std::int64_t r = 0; r < rows; ++r, src += 2 * stride, scratch += 2 * cols)
        for (std::int64_t c = 0; c < cols; c += Layout::kWidth)
            Layout::store(scratch + 2 * c, Layout::loadUnaligned(src + 2 * c));
}

// The reverse copy; `interleave` turns each group from split layout into interleaved points.
template <typename Layout>
void scatterBlock(double* dst, const double* scratch, std::int64_t stride, std::int64_t rows, std::int64_t cols,
                  bool interleave)
{
    for (std::int64_t r = 0; r < rows; ++r, dst += 2 * stride, scratch += 2 * cols) {
        for (std::int64_t c = 0; c < cols; c += Layout::kWidth) {
            if (interleave)
                Layout::storeInterleaved(dst + 2 * c, Layout::load(scratch + 2 * c));
            else
                Layout::storeUnaligned(dst + 2 * c, Layout::load(scratch + 2 * c));
        }
    }
}

// The blocked form over n = 2^m points, blocks of c x c points (c = 2^blockBits); the work buffer
// holds two blocks.
struct BlockedReversal {
    const std::int32_t* table;
    std::int32_t m;
    std::int32_t blockBits;
    double* work;

    std::int64_t side() const { return std::int64_t(1) << blockBits; }
    std::int64_t blockPoints() const { return side() * side(); }
    std::int64_t stride() const { return (std::int64_t(1) << m) / side(); }
    std::int64_t blocks() const { return stride() / side(); }
    const std::int32_t* inBlockList() const { return table + blocks(); }

    // The block whose first column is `column` into scratch, reversed there.
    template <typename Layout>
    void take(const double* data, std::int64_t column, double* scratch) const
    {
        gatherBlock<Layout>(data + 2 * column, scratch, stride(), side(), side());
        bitReverseBlock(scratch, blockPoints(), inBlockList());
    }
    template <typename Layout>
    void put(double* data, std::int64_t column, const double* scratch) const
    {
        scatterBlock<Layout>(data + 2 * column, scratch, stride(), side(), side(), false);
    }
};

// In place: each pair of partner blocks is exchanged once, at the lower one.
template <typename Layout>
void blockedBitReverseInPlace(double* data, const BlockedReversal& r)
{
    double* half0 = r.work;
    double* half1 = r.work + 2 * r.blockPoints();
    for (std::int64_t i = 0; i < r.blocks(); ++i) {
        const std::int64_t own = r.side() * i, partner = r.table[i];
        if (partner < own)
            continue;
        r.take<Layout>(data, own, half0);
        if (partner == own) {
            r.put<Layout>(data, own, half0);
            continue;
        }
        r.take<Layout>(data, partner, half1);
        r.put<Layout>(data, partner, half0);
        r.put<Layout>(data, own, half1);
    }
}

// From src into a distinct dst: every block of dst is written once, from its partner in src.
template <typename Layout>
void blockedBitReverseCopy(const double* src, double* dst, const BlockedReversal& r)
{
    for (std::int64_t i = 0; i < r.blocks(); ++i) {
        r.take<Layout>(src, r.table[i], r.work);
        r.put<Layout>(dst, r.side() * i, r.work);
    }
}

} // namespace
} // namespace realfft
