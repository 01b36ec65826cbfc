// The large-order complex transform, written once for the builds that compute in split layout. A
// build describes itself by a type whose static members give:
//   using Layout                     PairLayout or QuadLayout
//   traits()                         its sizes and thresholds (PlanSizes.h): outer and block orders,
//                                    inner limit, blocked-permutation order and block width
//   passPlan(p)                      the passes of its block transforms of 2^p points
//   kChunkPoints                     0, or the chunk over which a block transform runs its first
//                                    passes before the rest sweep the whole block
//   kLastPermutingCopy               the largest complex order whose out-of-place call permutes
//                                    while copying in the whole-array form (0 for none)
//   kLastBlockedCopy                 likewise in the blocked form (0 for none)
//   kCopyChunkBytes                  otherwise the call copies src into dst in pieces of at most
//                                    this many bytes and permutes in place
//   scale(data, count, factor), copy(src, dst, bytes)   its scaleDoubles and copyBytes
//
// A transform of n = 2^m points runs in three phases (decimation in time):
// 1. the bit reversal of the whole array into dst (BitReversal.h);
// 2. the 2^A rows of 2^(m - A) points, each a block transform (or, above the inner limit, a level
//    of its own), scaled right after its deepest block transform when the plan asks for it;
// 3. the level's outer stages, on 2^(B - A) columns at a time gathered into the work buffer, whose
//    twiddles come from the level's outer stream in the order stored; the result is scattered back
//    interleaved at the top level and in split layout below it, where the level above reads it.
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage). Include the standard headers and the build's layout first.
#pragma once

#include "BitReversal.h"
#include "PlanSizes.h"
#include "PlanTables.h"
#include "RealFft.h"
#include "SplitPasses.h"
#include "VectorButterflies.h"

#include <algorithm>
#include <cstdint>

namespace realfft {
namespace {

// First pass of a block transform over points [begin, end): step k transforms the R consecutive
// points R k .. R k + R - 1, which the bit reversal has put in residue order, and writes them back
// in split layout to the same places of w. A vector lane per step.
template <typename Layout, int R, Dir D>
void blockFirstPass(const double* block, double* w, std::int64_t begin, std::int64_t end)
{
    using Points = typename Layout::Points;
    for (std::int64_t p = begin; p < end; p += R * Layout::kWidth) {
        Points u[R], y[R];
        for (int b = 0; b < R; ++b)
            u[b] = Layout::gatherPoints(block + 2 * (p + b), 2 * R);
        butterfly<R, D>(u, y);
        for (int c = 0; c < R; c += Layout::kWidth)
            Layout::storeLanes(w + 2 * (p + c), 2 * R, y + c);
    }
}

// The n points of data, bit-reversed and interleaved, become their transform in natural order in
// split layout. The passes run in data when it is aligned for the layout, else in work (16 n bytes)
// between a first pass that reads data and a last pass that writes it.
template <typename Build, Dir D>
void blockComplex(double* data, std::int64_t n, const double* twiddles, double* work)
{
    using Layout = typename Build::Layout;
    const bool aligned = reinterpret_cast<std::uintptr_t>(data) % Layout::kAlignment == 0;
    double* w = aligned ? data : work;
    const PassPlan plan = Build::passPlan(__builtin_ctzll(std::uint64_t(n)));
    const auto firstPass = [&](std::int64_t begin, std::int64_t end) {
        if (plan.radix[0] == 8)
            blockFirstPass<Layout, 8, D>(data, w, begin, end);
        else
            blockFirstPass<Layout, 4, D>(data, w, begin, end);
    };

    PassCursor at{twiddles, plan.radix[0]};
    std::int32_t pass = 1;
    if constexpr (Build::kChunkPoints > 0) {
        // Each chunk gets its first pass and the passes within it while it is in the cache; every
        // chunk reads those passes' twiddles from the start of the stream.
        const std::int32_t chunkPasses = passesWithin(plan, Build::kChunkPoints);
        PassCursor afterChunks = at;
        for (std::int64_t chunk = 0; chunk < n; chunk += Build::kChunkPoints) {
            firstPass(chunk, chunk + Build::kChunkPoints);
            afterChunks = runPasses<Layout, D>(plan, 1, chunkPasses, PassOutput::InPlace, w + 2 * chunk, data,
                                               Build::kChunkPoints, at);
        }
        at = afterChunks;
        pass = chunkPasses;
    } else {
        firstPass(0, n);
    }
    runPasses<Layout, D>(plan, pass, plan.count, aligned ? PassOutput::InPlace : PassOutput::Split, w, data, n, at);
}

// The last outer stage: radix 4 over the single group, the legs span points apart. The stream
// holds w1, w2 for the first half of the positions; the second half uses w1 e^(-i pi/4) and -i w2
// of the same record (conjugated in the inverse, as every twiddle).
template <typename Layout, Dir D>
const double* lastRadix4Stage(double* data, std::int64_t span, const double* twiddles)
{
    using V = typename Layout::V;
    using Points = typename Layout::Points;
    constexpr int kWidth = Layout::kWidth;
    const V c = V{} + kNearestHalfSqrt2;
    const std::int64_t half = span / 2;
    for (std::int64_t s = 0; s < span; s += kWidth) {
        const bool second = s >= half;
        const double* record = twiddles + 4 * (second ? s - half : s);
        V w1re = Layout::loadVector(record), w1im = Layout::loadVector(record + kWidth);
        V w2re = Layout::loadVector(record + 2 * kWidth), w2im = Layout::loadVector(record + 3 * kWidth);
        if (second) {
            const V re = (w1re + w1im) * c, im = (w1im - w1re) * c;
            w1re = re;
            w1im = im;
            const V negatedRe = -w2re;
            w2re = w2im;
            w2im = negatedRe;
        }
        double* x = data + 2 * s;
        const Points x0 = Layout::load(x), x1 = Layout::load(x + 2 * span);
        const Points x2 = Layout::load(x + 4 * span), x3 = Layout::load(x + 6 * span);
        const Points t1 = twiddled<D>(x1, w2re, w2im), t3 = twiddled<D>(x3, w2re, w2im);
        const Points a = x0 + t1, b = x0 - t1;
        const Points e = twiddled<D>(x2 + t3, w1re, w1im), f = twiddled<D>(x2 - t3, w1re, w1im);
        Layout::store(x, a + e);
        Layout::store(x + 2 * span, addRho<D>(b, f));
        Layout::store(x + 4 * span, a - e);
        Layout::store(x + 6 * span, subRho<D>(b, f));
    }
    return twiddles + 2 * span;
}

// The outer stages of a level of 2^m points whose rows are done, column block by column block in
// the scratch at the start of the work buffer. Stages with several groups are the passes of the
// block transforms with the nearest sqrt(1/2); the last is lastRadix4Stage.
template <typename Build, Dir D>
void outerStages(double* data, std::int32_t m, const double* twiddles, double* scratch, bool interleave)
{
    using Layout = typename Build::Layout;
    const BuildTraits& build = Build::traits();
    const std::int32_t outerBits = build.outerOrder[m];
    const std::int64_t rowPoints = std::int64_t(1) << (m - outerBits), rows = std::int64_t(1) << outerBits;
    const std::int64_t cols = std::int64_t(1) << (build.blockOrder[m] - outerBits);
    for (std::int64_t j0 = 0; j0 < rowPoints; j0 += cols) {
        gatherBlock<Layout>(data + 2 * j0, scratch, rowPoints, rows, cols);
        std::int64_t span = cols, groups = rows;
        for (std::int32_t done = 0; done < outerBits;) {
            const std::int32_t left = outerBits - done;
            if (left == 2 || left == 4 || left == 6) {
                groups /= 4;
                twiddles = groups == 1 ? lastRadix4Stage<Layout, D>(scratch, span, twiddles)
                                       : splitPass<Layout, 4, D, PassOutput::InPlace, kNearestHalfSqrt2Bits>(
                                             scratch, scratch, rows * cols, span, twiddles);
                span *= 4;
                done += 2;
            } else {
                groups /= 8;
                twiddles = splitPass<Layout, 8, D, PassOutput::InPlace, kNearestHalfSqrt2Bits>(scratch, scratch,
                                                                                          rows * cols, span, twiddles);
                span *= 8;
                done += 3;
            }
        }
        scatterBlock<Layout>(data + 2 * j0, scratch, rowPoints, rows, cols, interleave);
    }
}

// Phases 2 and 3 on the bit-reversed 2^m points of data, at recursion depth Depth (the tables
// hold no levels beyond the plan's three, and no build's orders reach beyond depth 1).
template <typename Build, Dir D, std::int32_t Depth>
void largeLevel(const RealFftPlan& plan, double* data, std::int32_t m, double* work)
{
    constexpr std::int32_t kLevels = sizeof(plan.levelTables) / sizeof(plan.levelTables[0]);
    static_assert(Depth < kLevels);
    const BuildTraits& build = Build::traits();
    const std::int32_t rowBits = m - build.outerOrder[m];
    const std::int64_t rowPoints = std::int64_t(1) << rowBits;
    const bool scaled = (D == Dir::Forward ? plan.scaleForward : plan.scaleInverse) != 0;
    for (double* row = data; row < data + (std::int64_t(2) << m); row += 2 * rowPoints) {
        if (rowBits > build.innerLimit) {
            if constexpr (Depth + 1 < kLevels)
                largeLevel<Build, D, Depth + 1>(plan, row, rowBits, work);
        } else {
            blockComplex<Build, D>(row, rowPoints, plan.twiddleTable, work);
            if (scaled)
                Build::scale(row, std::int32_t(2 * rowPoints), plan.scaleFactor);
        }
    }
    outerStages<Build, D>(data, m, plan.levelTables[Depth], work, Depth == 0);
}

// Copies all n points of src into dst, no piece larger than the build's copy chunk: an order-28
// array holds 2^31 bytes, more than one byte count can say.
template <typename Build>
void copyInChunks(const double* src, double* dst, std::int64_t n)
{
    const auto* from = reinterpret_cast<const unsigned char*>(src);
    auto* to = reinterpret_cast<unsigned char*>(dst);
    const std::int64_t bytes = 16 * n;
    for (std::int64_t offset = 0; offset < bytes; offset += Build::kCopyChunkBytes)
        Build::copy(from + offset, to + offset,
                    std::int32_t(std::min<std::int64_t>(Build::kCopyChunkBytes, bytes - offset)));
}

// Phase 1: dst[rev(x)] = src[x], src = dst meaning in place.
template <typename Build>
void bitReverseIntoDst(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    using Layout = typename Build::Layout;
    const BuildTraits& build = Build::traits();
    const std::int64_t n = std::int64_t(1) << m;
    if (m < build.blockIndexOrder) {
        if (src != dst && m <= Build::kLastPermutingCopy) {
            bitReverseCopy(src, dst, n, plan.indexTable);
            return;
        }
        if (src != dst)
            copyInChunks<Build>(src, dst, n);
        bitReverseInPlace(dst, n, plan.indexTable);
        return;
    }
    const BlockedReversal reversal{plan.indexTable, m, build.blockWidth, work};
    if (src != dst && m <= Build::kLastBlockedCopy) {
        blockedBitReverseCopy<Layout>(src, dst, reversal);
        return;
    }
    if (src != dst)
        copyInChunks<Build>(src, dst, n);
    blockedBitReverseInPlace<Layout>(dst, reversal);
}

// dst[k] = sum_j src[j] e^(-+ 2 pi i jk/n) for the n = 2^m interleaved points, times the plan's
// factor when it scales this direction. src may be dst; a separate src is left unchanged. work is
// the call's 64-byte aligned work buffer of the plan's workBytes.
template <typename Build, Dir D>
void largeComplex(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    bitReverseIntoDst<Build>(plan, src, dst, m, work);
    largeLevel<Build, D, 0>(plan, dst, m, work);
}

} // namespace
} // namespace realfft
