#include "AvxBuild.h"
#include "CpuDispatch.h"
#include "FftMemory.h"
#include "RealFft.h"
#include "SseBuilds.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace realfft;
using ffttest::FakeCpu;
using ffttest::GuardedBlock;

namespace {

using ZeroBytes = std::int32_t (*)(void*, std::int32_t);
using CopyBytes = std::int32_t (*)(const void*, void*, std::int32_t);

// Each build's guarded fills and copy; those of a build this processor cannot run are left out.
struct MemoryEntries {
    const char* name;
    BuildSlot slot;
    ZeroBytes zero;
    CopyBytes copy;
};
const MemoryEntries kEntries[] = {
    {"Generic", kSlotGeneric, zeroBytes, copyBytes},
    {"Ssse3", kSlotSsse3, ssse3::zeroBytes, ssse3::copyBytes},
    {"Sse41", kSlotSse41, sse41::zeroBytes, sse41::copyBytes},
    {"Avx", kSlotAvx, avx::zeroBytes, avx::copyBytes},
};

std::vector<const MemoryEntries*> runnableEntries()
{
    std::vector<const MemoryEntries*> entries;
    for (const MemoryEntries& e : kEntries)
        if (processorRunsBuild(e.slot))
            entries.push_back(&e);
    return entries;
}

// The AVX build scales with a loop of its own.
using ScaleDoubles = std::int32_t (*)(double*, std::int32_t, double);
const ScaleDoubles kScales[] = {scaleDoubles, processorRunsBuild(kSlotAvx) ? avx::scaleDoubles : scaleDoubles};

// An Intel processor whose cpuid leaf 2 lists one cache (a descriptor byte) and whose leaf 4 says
// how many cores share it; or the same from another vendor.
FakeCpu processorWithCache(std::uint8_t descriptor, std::uint32_t sharingCores = 1, bool intel = true)
{
    FakeCpu cpu;
    cpu.leaves[{0, 0}] = intel ? realfft::CpuidRegisters{4, ffttest::kGenu, ffttest::kNtel, ffttest::kIneI}
                               : realfft::CpuidRegisters{4, 1, 2, 3};
    cpu.leaves[{2, 0}] = {0x00000001u | (std::uint32_t(descriptor) << 8), 0, 0, 0};
    cpu.leaves[{4, 0}] = {3u | ((sharingCores - 1) << 26), 0, 0, 0};
    return cpu;
}
constexpr std::uint8_t k512KiB = 0x43, k1MiB = 0x44, k2MiB = 0x45;

// Clears count bytes at offset past a multiple of 64 with fill; every byte of the range must be 0
// and nothing around it written.
template <typename Fill>
void expectCleared(std::int32_t count, std::size_t offset, Fill fill)
{
    SCOPED_TRACE(testing::Message() << "count " << count << " at +" << offset);
    GuardedBlock block(std::size_t(count), offset, 64);
    std::memset(block.data(), 0x77, std::size_t(count));
    fill(block.data(), count);
    const auto* bytes = static_cast<const unsigned char*>(block.data());
    EXPECT_TRUE(std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(block.intact());
}

// Copies count bytes between two arrays whose addresses are srcOffset and dstOffset past a multiple
// of 4096 (offsets up to a page and more, for the copies that look at the low 12 bits); the copy
// must be exact and nothing else in the destination's page-sized surroundings written.
template <typename Copy>
void expectCopied(std::int32_t count, std::size_t srcOffset, std::size_t dstOffset, Copy copy)
{
    SCOPED_TRACE(testing::Message() << "count " << count << " from +" << srcOffset << " to +" << dstOffset);
    const std::size_t room = std::size_t(count) + 8192;
    std::vector<unsigned char> srcStorage(room + 4096), dstStorage(room + 4096);
    const auto pageAligned = [](std::vector<unsigned char>& v) {
        return v.data() + (-reinterpret_cast<std::uintptr_t>(v.data()) & 4095);
    };
    unsigned char* src = pageAligned(srcStorage) + srcOffset;
    unsigned char* dstPage = pageAligned(dstStorage);
    for (std::int32_t i = 0; i < count; ++i)
        src[i] = static_cast<unsigned char>(i * 7 + 1 + i / 251);
    std::memset(dstPage, 0x5A, room);
    copy(src, dstPage + dstOffset, count);
    EXPECT_EQ(std::memcmp(dstPage + dstOffset, src, std::size_t(count)), 0);
    const auto untouched = [](const unsigned char* p, std::size_t n) {
        return std::all_of(p, p + n, [](unsigned char b) { return b == 0x5A; });
    };
    EXPECT_TRUE(untouched(dstPage, dstOffset));
    EXPECT_TRUE(untouched(dstPage + dstOffset + count, room - dstOffset - std::size_t(count)));
}

constexpr std::int32_t kCounts[] = {1,  2,  3,   4,   7,   8,   9,   15,  16,   17,   31,    32,   33,
                                     63, 64, 65,  95,  127, 128, 129, 255, 256,  257,  1000,  4097, 16383,
                                     16384, 32767, 32768};

// Every build's entries at every alignment within a cache line, for counts around their branches
// below the streaming sizes (the AVX copy turns to string moves at 32768 bytes).
TEST(FftMemory, EveryBuildFillsAndCopiesExactlyTheirBytes)
{
    for (const MemoryEntries* entries : runnableEntries()) {
        SCOPED_TRACE(entries->name);
        for (const std::int32_t count : kCounts) {
            for (std::size_t offset = 0; offset < 64; ++offset) {
                expectCleared(count, offset, [&](void* p, std::int32_t n) { ASSERT_EQ(entries->zero(p, n), kFftOk); });
                expectCopied(count, (offset * 5) % 64, offset, [&](const void* s, void* d, std::int32_t n) {
                    ASSERT_EQ(entries->copy(s, d, n), kFftOk);
                });
            }
        }
    }
}

TEST(FftMemory, GuardedEntriesRejectBadArgumentsAndWriteNothing)
{
    unsigned char buffer[4] = {1, 2, 3, 4};
    for (const MemoryEntries* entries : runnableEntries()) {
        SCOPED_TRACE(entries->name);
        EXPECT_EQ(entries->zero(nullptr, 4), kFftNullPointer);
        EXPECT_EQ(entries->zero(buffer, 0), kFftCountTooSmall);
        EXPECT_EQ(entries->zero(buffer, -1), kFftCountTooSmall);
        EXPECT_EQ(entries->copy(nullptr, buffer, 4), kFftNullPointer);
        EXPECT_EQ(entries->copy(buffer, nullptr, 4), kFftNullPointer);
        EXPECT_EQ(entries->copy(buffer + 2, buffer, 0), kFftCountTooSmall);
    }
    double value = 3.0;
    EXPECT_EQ(zeroDoubles(nullptr, 1), kFftNullPointer);
    EXPECT_EQ(zeroDoubles(&value, 0), kFftCountTooSmall);
    for (const ScaleDoubles scale : kScales) {
        EXPECT_EQ(scale(nullptr, 1, 2.0), kFftNullPointer);
        EXPECT_EQ(scale(&value, 0, 2.0), kFftCountTooSmall);
    }
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(value, 3.0);
}

using FillCore = void (*)(void*, std::int32_t, const CpuInfoSource&);

// The generic, SSSE3 and SSE4.1 fills look the cache up (cpuid leaf 2) only when more than 512 KiB
// remain past the head, and stream when that is at least the cache: a processor with a 512 KiB cache
// makes them stream from 524289 remaining bytes on.
TEST(FftMemory, SseFillsLookTheCacheUpAbove512KiBAndStreamFromTheCacheSize)
{
    std::vector<FillCore> fills = {fillZero};
    if (processorRunsBuild(kSlotSsse3))
        fills.push_back(ssse3::fillZero);
    if (processorRunsBuild(kSlotSse41))
        fills.push_back(sse41::fillZero);
    for (const FillCore fill : fills) {
        for (const std::size_t offset : {0u, 1u, 3u, 8u, 15u, 16u, 17u}) {
            const std::int32_t head = std::int32_t((16 - offset % 16) % 16);
            for (const std::int32_t beyond : {-1, 0, 1, 15, 16, 17, 63, 64, 65}) {
                const std::int32_t count = head + 524288 + beyond;
                const FakeCpu cpu = processorWithCache(k512KiB);
                expectCleared(count, offset, [&](void* p, std::int32_t n) { fill(p, n, cpu); });
                EXPECT_EQ(cpu.reads[2] > 0, beyond > 0) << "count " << count << " at +" << offset;
            }
        }
        // A larger cache than the fill, or another vendor: looked up but ordinary stores; the bytes
        // are the same either way.
        const FakeCpu larger = processorWithCache(k2MiB), other = processorWithCache(k512KiB, 1, false);
        expectCleared(1048576 + 3, 5, [&](void* p, std::int32_t n) { fill(p, n, larger); });
        expectCleared(1048576 + 3, 5, [&](void* p, std::int32_t n) { fill(p, n, other); });
        EXPECT_GT(larger.reads[2], 0);
        EXPECT_EQ(other.reads[2], 0);
    }
}

using CopyCore = void (*)(const void*, void*, std::int32_t, const CpuInfoSource&);

// The generic copy streams from 512 KiB on, once the count reaches half of one core's share of
// the cache (here 1 MiB shared by two: 256 KiB); it looks the cache up only when dst was aligned
// on entry or src is not aligned once dst is.
TEST(FftMemory, GenericCopyStreamsFrom512KiB)
{
    for (const std::size_t srcOffset : {0u, 4u, 8u, 3u}) {
        for (const std::size_t dstOffset : {0u, 8u, 1u}) {
            const std::int32_t head = std::int32_t((16 - dstOffset % 16) % 16);
            for (const std::int32_t beyond : {-1, 0, 1, 17, 63}) {
                const std::int32_t count = head + 524288 + beyond;
                const FakeCpu cpu = processorWithCache(k1MiB, 2);
                expectCopied(count, srcOffset, dstOffset,
                             [&](const void* s, void* d, std::int32_t n) { copyBytesBody(s, d, n, cpu); });
                const bool srcAlignedOnceDstIs = (srcOffset + std::size_t(head)) % 16 == 0;
                const bool tested = beyond >= 0 && (dstOffset == 0 || !srcAlignedOnceDstIs);
                EXPECT_EQ(cpu.reads[2] > 0, tested) << "count " << count;
            }
        }
    }
}

// The SSSE3 and SSE4.1 copy: pieces under 64 bytes, byte shifts for sources 4, 8 or 12 bytes past
// a 16-byte boundary, forward or backward by the low 12 bits of aligned addresses, streaming from
// 1 MiB on at half the cache.
TEST(FftMemory, SseCopiesAtEveryBranch)
{
    std::vector<CopyCore> copies;
    if (processorRunsBuild(kSlotSsse3))
        copies.push_back(ssse3::copyBytesBody);
    if (processorRunsBuild(kSlotSse41))
        copies.push_back(sse41::copyBytesBody);
    for (const CopyCore copy : copies) {
        const FakeCpu cpu = processorWithCache(k2MiB);
        const auto run = [&](std::int32_t count, std::size_t srcOffset, std::size_t dstOffset) {
            expectCopied(count, srcOffset, dstOffset,
                         [&](const void* s, void* d, std::int32_t n) { copy(s, d, n, cpu); });
        };
        for (const std::int32_t count : {64, 65, 79, 80, 81, 95, 143, 144, 145, 1000, 4099})
            for (const std::size_t srcOffset : {0u, 4u, 8u, 12u, 20u, 2u, 7u})
                for (const std::size_t dstOffset : {0u, 16u, 4u, 9u})
                    run(count, srcOffset, dstOffset);
        // src - dst in the low 12 bits: forward from 1 to 160 bytes ahead and below -3936, else
        // backward.
        for (const std::size_t srcOffset : {16u, 160u, 176u, 4032u, 4048u, 0u})
            for (const std::int32_t count : {64, 127, 1000, 4159})
                run(count, 4096 + srcOffset, 4096);
        for (const std::size_t dstOffset : {16u, 160u, 3936u, 3952u})
            run(1000, 4096, 4096 + dstOffset);
        for (const std::int32_t beyond : {-1, 0, 1, 63}) {
            cpu.reads.clear();
            run(1048576 + beyond, 0, 0);
            EXPECT_EQ(cpu.reads[2] > 0, beyond >= 0);
        }
    }
}

// The AVX fills and copies around their thresholds: 256 and 32768 bytes for the plain fill, 2 MiB
// and the cache size for the streaming fill, 256 and 16384 bytes for the plain copy, and the string
// copy's unit for every agreement of the two addresses.
TEST(FftMemory, AvxFillsAndCopiesAroundTheirThresholds)
{
    if (!processorRunsBuild(kSlotAvx))
        GTEST_SKIP() << "this processor cannot run the AVX build";
    const std::size_t offsets[] = {0, 1, 8, 15, 16, 24, 31, 32, 33, 48, 63};
    for (const std::size_t offset : offsets) {
        for (const std::int32_t count : {255, 256, 257, 288, 32767, 32768, 32769, 32768 + 63, 32768 + 64})
            expectCleared(count, offset, avx::fillZeroPlain);
        for (const std::int32_t count : {2097152, 2097153, 2097152 + 64 + 48 + 15}) {
            for (const std::int32_t cache : {0, 1048576, 2097152 + 1})
                if (offset % 8 != 0 || cache == 1048576)  // the streaming stores, at each of their heads
                    expectCleared(count, offset,
                                  [cache](void* p, std::int32_t n) { avx::fillZeroStreaming(p, n, cache); });
        }
        for (const std::size_t srcOffset : {0u, 32u, 16u, 48u, 8u, 3u}) {
            for (const std::int32_t count : {255, 256, 257, 511, 16383, 16384, 16385, 16384 + 63})
                expectCopied(count, srcOffset, offset, avx::copyBytesPlain);
        }
        for (const std::size_t srcOffset : {offset, offset + 8, offset + 4, offset + 2, offset + 1, offset + 3})
            for (const std::int32_t count : {32768, 32769, 32775})
                expectCopied(count, srcOffset, offset, avx::copyBytesString);
    }
}

TEST(FftMemory, ZeroDoublesClearsCountDoubles)
{
    for (const auto zero : {zeroDoubles, processorRunsBuild(kSlotAvx) ? avx::zeroDoubles : zeroDoubles}) {
        GuardedBlock block(5 * sizeof(double), 8, 16);
        for (int i = 0; i < 5; ++i)
            block.doubles()[i] = std::numeric_limits<double>::quiet_NaN();
        ASSERT_EQ(zero(block.doubles(), 5), kFftOk);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::memcmp(&block.doubles()[i], "\0\0\0\0\0\0\0\0", 8), 0);
        EXPECT_TRUE(block.intact());
    }
}

TEST(FftMemory, ScaleDoublesSpecialFactors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const ScaleDoubles scale : kScales) {
        double data[3] = {nan, -0.0, 2.5};
        EXPECT_EQ(scale(data, 3, 1.0), kFftOk);  // untouched, NaN and -0.0 included
        EXPECT_TRUE(std::isnan(data[0]));
        EXPECT_TRUE(std::signbit(data[1]));
        EXPECT_EQ(data[2], 2.5);

        for (double zero : {0.0, -0.0}) {
            double values[3] = {inf, nan, -4.0};
            EXPECT_EQ(scale(values, 3, zero), kFftOk);
            for (double v : values) {
                EXPECT_EQ(v, 0.0);
                EXPECT_FALSE(std::signbit(v));
            }
        }

        double multiplied[2] = {1.0, -2.0};
        EXPECT_EQ(scale(multiplied, 2, nan), kFftOk);  // NaN is neither 1 nor 0: it multiplies
        EXPECT_TRUE(std::isnan(multiplied[0]));
        EXPECT_TRUE(std::isnan(multiplied[1]));
    }
}

// Element access at any byte address, as the routines under test must make it themselves.
double loadAt(const GuardedBlock& block, std::int32_t i)
{
    double value;
    std::memcpy(&value, static_cast<const unsigned char*>(block.data()) + std::size_t(i) * sizeof value, sizeof value);
    return value;
}
void storeAt(const GuardedBlock& block, std::int32_t i, double value)
{
    std::memcpy(static_cast<unsigned char*>(block.data()) + std::size_t(i) * sizeof value, &value, sizeof value);
}

// Fills count doubles at offset past a multiple of 64, multiplies them by 0.1 and expects every
// product exact and nothing around them written.
template <typename Multiply>
void expectMultiplied(std::int32_t count, std::size_t offset, Multiply multiply)
{
    SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
    GuardedBlock block(std::size_t(count) * sizeof(double), offset, 16);
    for (std::int32_t i = 0; i < count; ++i)
        storeAt(block, i, 1.0 + i / 3.0);
    multiply(static_cast<double*>(block.data()), count);
    for (std::int32_t i = 0; i < count; ++i)
        EXPECT_EQ(loadAt(block, i), (1.0 + i / 3.0) * 0.1) << i;
    EXPECT_TRUE(block.intact());
}

// Every 8-byte offset from a 32-byte boundary, and addresses off the element boundary (which the
// vector loops must leave to unaligned accesses).
constexpr std::size_t kScaleOffsets[] = {0, 8, 16, 24, 1, 4, 13, 31};

// Counts around the vector loop's 16 elements.
TEST(FftMemory, ScaleDoublesAtEveryCountAndAlignment)
{
    for (const ScaleDoubles scale : kScales)
        for (std::int32_t count = 1; count <= 40; ++count)
            for (std::size_t offset : kScaleOffsets)
                expectMultiplied(count, offset, [&](double* data, std::int32_t n) { EXPECT_EQ(scale(data, n, 0.1), kFftOk); });
}

TEST(FftMemory, MultiplyDoublesAtEveryCountAndAlignment)
{
    const auto multiply = [](double* data, std::int32_t n) { multiplyDoubles(data, n, 0.1); };
    for (std::int32_t count = 1; count <= 13; ++count)
        for (std::size_t offset : kScaleOffsets)
            expectMultiplied(count, offset, multiply);
    // Long arrays take the prefetching loop.
    for (std::size_t offset : {8u, 5u})
        expectMultiplied(131077, offset, multiply);
}

} // namespace
