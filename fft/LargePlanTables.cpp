#include "LargePlanTables.h"

#include <algorithm>

namespace realfft {

namespace {

unsigned char* nextTable(const void* end)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(end);
    return reinterpret_cast<unsigned char*>((address + 63) & ~std::uintptr_t(63));
}

std::int64_t reverseBits(std::int64_t value, std::int32_t bits)
{
    std::int64_t reversed = 0;
    for (std::int32_t i = 0; i < bits; ++i, value >>= 1)
        reversed = (reversed << 1) | (value & 1);
    return reversed;
}

// Radix 4 when the outer bits left are 2, 4 or 6, else radix 8: the last stage is always radix 4.
std::int32_t outerStageRadix(std::int32_t bitsLeft) { return bitsLeft == 2 || bitsLeft == 4 || bitsLeft == 6 ? 4 : 8; }

// The outer twiddle stream of one level of 2^m points, A outer bits and 2^B points per column
// block. Position t cols + col of a stage with s outer bits done stands for the index
// k = j0 + col + L t inside a row sub-transform, whose multiplier p takes w(p k, L 2^s R). The
// last stage stores the first half of its positions and multipliers 1 and 2 only.
void buildOuterStream(std::int32_t m, std::int32_t outerBits, std::int32_t blockBits, std::int32_t width,
                      const SineTable& sine, double* out)
{
    const std::int32_t rowBits = m - outerBits;
    const std::int64_t rowPoints = std::int64_t(1) << rowBits;
    const std::int64_t cols = std::int64_t(1) << (blockBits - outerBits);
    for (std::int64_t j0 = 0; j0 < rowPoints; j0 += cols) {
        for (std::int32_t done = 0; done < outerBits;) {
            const std::int32_t radix = outerStageRadix(outerBits - done);
            const std::int32_t radixBits = radix == 8 ? 3 : 2;
            const bool last = done + radixBits == outerBits;
            const std::int64_t positions = std::int64_t(1) << (last ? done - 1 : done);
            const std::int32_t multipliers = last ? 2 : radix - 1;
            for (std::int64_t t = 0; t < positions; ++t) {
                for (std::int64_t col = 0; col < cols; col += width) {
                    for (std::int32_t p = 1; p <= multipliers; ++p) {
                        for (std::int32_t lane = 0; lane < width; ++lane) {
                            const std::int64_t k = j0 + col + lane + rowPoints * t;
                            const Twiddle w = twiddle(sine, p * k, rowBits + done + radixBits);
                            out[lane] = w.re;
                            out[width + lane] = w.im;
                        }
                        out += 2 * width;
                    }
                }
            }
            done += radixBits;
        }
    }
}

// The tables of one level and, first, of the levels or block transforms inside it. Returns the end
// of the room of this level's outer stream, 16 2^(m-1) bytes from its start.
unsigned char* buildLevelTables(RealFftPlan* plan, const LargePlanShape& shape, std::int32_t m, const SineTable& sine,
                                std::int32_t level, unsigned char* destination)
{
    const BuildTraits& build = *shape.traits;
    const std::int32_t outerBits = build.outerOrder[m], rowBits = m - outerBits;
    unsigned char* stream = nullptr;
    if (rowBits > build.innerLimit) {
        stream = buildLevelTables(plan, shape, rowBits, sine, level + 1, destination);
    } else {
        plan->twiddleTable = reinterpret_cast<double*>(destination);
        stream = buildTwiddleStream(rowBits, shape.passPlan(rowBits), shape.recordWidth, sine,
                                    reinterpret_cast<double*>(destination));
        plan->workBytes = std::int32_t(roundUp64(16 * (std::int64_t(1) << rowBits)));
    }
    plan->levelTables[level] = reinterpret_cast<double*>(stream);
    buildOuterStream(m, outerBits, build.blockOrder[m], shape.recordWidth, sine, reinterpret_cast<double*>(stream));
    plan->workBytes = std::max(plan->workBytes, std::int32_t(16) << build.blockOrder[m]);
    return stream + 16 * (std::int64_t(1) << (m - 1));
}

} // namespace

unsigned char* buildBlockIndexTable(std::int32_t m, std::int32_t w, std::int32_t* destination)
{
    const std::int32_t blockBits = m - 2 * w;
    std::int32_t* out = destination;
    for (std::int64_t i = 0; i < (std::int64_t(1) << blockBits); ++i)
        *out++ = std::int32_t(reverseBits(i, blockBits) << w);

    const std::int32_t middleBits = 2 * w - 2;
    const std::int64_t count = std::int64_t(1) << middleBits;
    for (std::int64_t k = 1; k < count; ++k) {
        const std::int64_t r = reverseBits(k, middleBits);
        if (k < r) {
            *out++ = std::int32_t(4 * k);
            *out++ = std::int32_t(4 * r);
        }
    }
    *out++ = 0;
    for (std::int64_t k = count - 1; k > 0; --k)
        if (reverseBits(k, middleBits) == k)
            *out++ = std::int32_t(4 * k);
    *out++ = 0;
    return nextTable(out);
}

unsigned char* buildLargePlan(RealFftPlan* plan, const LargePlanShape& shape, std::int32_t m, const SineTable& sine,
                              unsigned char* destination)
{
    const BuildTraits& build = *shape.traits;
    std::int32_t* index = reinterpret_cast<std::int32_t*>(destination);
    plan->indexTable = index;
    const bool blocked = m >= build.blockIndexOrder;
    unsigned char* next = blocked ? buildBlockIndexTable(m, build.blockWidth, index) : buildIndexTable(m, index);
    next = buildLevelTables(plan, shape, m, sine, 0, next);
    if (blocked)
        plan->workBytes = std::max(plan->workBytes, build.workFloor);  // the two blocks of the permutation
    return next;
}

} // namespace realfft
