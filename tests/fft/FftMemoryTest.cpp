#include "AvxBuild.h"
#include "FftMemory.h"
#include "RealFft.h"
#include "SseBuilds.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace realfft;
using ffttest::GuardedBlock;

namespace {

constexpr std::int32_t kCounts[] = {1, 3, 4, 7, 8, 15, 16, 17, 63, 64, 65, 1000};

// The SSE4.1 build clears its plan headers with a fill of its own.
const bool kSse41Runs = processorRunsBuild(kSlotSse41);
using ZeroBytes = std::int32_t (*)(void*, std::int32_t);
const ZeroBytes kZeroFills[] = {zeroBytes, kSse41Runs ? sse41::zeroBytes : zeroBytes};

TEST(FftMemory, FillsAndCopiesTouchExactlyTheirBytes)
{
    for (std::int32_t count : kCounts) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            for (const ZeroBytes fill : kZeroFills) {
                GuardedBlock zeroed(std::size_t(count), offset, 16);
                std::memset(zeroed.data(), 0x77, std::size_t(count));
                ASSERT_EQ(fill(zeroed.data(), count), kFftOk);
                const auto* bytes = static_cast<const unsigned char*>(zeroed.data());
                for (std::int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(bytes[i], 0);
                EXPECT_TRUE(zeroed.intact());
            }

            GuardedBlock source(std::size_t(count), (offset * 5) % 16, 16);
            GuardedBlock copy(std::size_t(count), offset, 16);
            for (std::int32_t i = 0; i < count; ++i)
                static_cast<unsigned char*>(source.data())[i] = static_cast<unsigned char>(i * 7 + 1);
            ASSERT_EQ(copyBytes(source.data(), copy.data(), count), kFftOk);
            EXPECT_EQ(std::memcmp(source.data(), copy.data(), std::size_t(count)), 0);
            EXPECT_TRUE(copy.intact());
        }
    }
}

TEST(FftMemory, ZeroDoublesClearsCountDoubles)
{
    GuardedBlock block(5 * sizeof(double), 8, 16);
    for (int i = 0; i < 5; ++i)
        block.doubles()[i] = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(zeroDoubles(block.doubles(), 5), kFftOk);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&block.doubles()[i], "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_TRUE(block.intact());
}

// The AVX build scales with a loop of its own.
using ScaleDoubles = std::int32_t (*)(double*, std::int32_t, double);
const ScaleDoubles kScales[] = {scaleDoubles, processorRunsBuild(kSlotAvx) ? avx::scaleDoubles : scaleDoubles};

TEST(FftMemory, GuardedEntriesRejectBadArgumentsAndWriteNothing)
{
    unsigned char buffer[4] = {1, 2, 3, 4};
    double value = 3.0;
    for (const ZeroBytes fill : kZeroFills) {
        EXPECT_EQ(fill(nullptr, 4), kFftNullPointer);
        EXPECT_EQ(fill(buffer, 0), kFftCountTooSmall);
        EXPECT_EQ(fill(buffer, -1), kFftCountTooSmall);
    }
    EXPECT_EQ(zeroDoubles(nullptr, 1), kFftNullPointer);
    EXPECT_EQ(zeroDoubles(&value, 0), kFftCountTooSmall);
    EXPECT_EQ(copyBytes(nullptr, buffer, 4), kFftNullPointer);
    EXPECT_EQ(copyBytes(buffer, nullptr, 4), kFftNullPointer);
    EXPECT_EQ(copyBytes(buffer, buffer + 2, 0), kFftCountTooSmall);
    for (const ScaleDoubles scale : kScales) {
        EXPECT_EQ(scale(nullptr, 1, 2.0), kFftNullPointer);
        EXPECT_EQ(scale(&value, 0, 2.0), kFftCountTooSmall);
    }
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(value, 3.0);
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

// Counts around the vector loop's 16 elements, at every 8-byte offset from a 32-byte boundary.
TEST(FftMemory, ScaleDoublesAtEveryCountAndAlignment)
{
    for (const ScaleDoubles scale : kScales) {
        for (std::int32_t count = 1; count <= 40; ++count) {
            for (std::size_t offset : {0u, 8u, 16u, 24u}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
                GuardedBlock block(std::size_t(count) * sizeof(double), offset, 16);
                for (std::int32_t i = 0; i < count; ++i)
                    block.doubles()[i] = 1.0 + i / 3.0;
                EXPECT_EQ(scale(block.doubles(), count, 0.1), kFftOk);
                for (std::int32_t i = 0; i < count; ++i)
                    EXPECT_EQ(block.doubles()[i], (1.0 + i / 3.0) * 0.1);
                EXPECT_TRUE(block.intact());
            }
        }
    }
}

TEST(FftMemory, MultiplyDoublesAtEveryCountAndAlignment)
{
    for (std::int32_t count = 1; count <= 13; ++count) {
        for (std::size_t offset : {0u, 8u}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            GuardedBlock block(std::size_t(count) * sizeof(double), offset, 16);
            for (std::int32_t i = 0; i < count; ++i)
                block.doubles()[i] = 1.0 + i / 3.0;
            multiplyDoubles(block.doubles(), count, 0.1);
            for (std::int32_t i = 0; i < count; ++i)
                EXPECT_EQ(block.doubles()[i], (1.0 + i / 3.0) * 0.1);
            EXPECT_TRUE(block.intact());
        }
    }
    // Long arrays take the prefetching loop.
    const std::int32_t count = 131077;
    GuardedBlock block(std::size_t(count) * sizeof(double), 8, 16);
    for (std::int32_t i = 0; i < count; ++i)
        block.doubles()[i] = i;
    multiplyDoubles(block.doubles(), count, 0.5);
    for (std::int32_t i = 0; i < count; ++i)
        ASSERT_EQ(block.doubles()[i], i * 0.5);
    EXPECT_TRUE(block.intact());
}

} // namespace
