// Reference-counted audio buffers and their pools.

#include "Audio/AudioBuffer.h"
#include "support/HeapHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace zel;

namespace {

TEST(AudioBufferPool, SizeClassesAndAlignment)
{
    CAudioBufferPool pool;
    struct Case {
        std::int32_t bytes;
        std::uint32_t sizeClass;
        std::uint32_t capacity;
    };
    for (const Case& c : { Case { 1, 0, 512 }, Case { 512, 0, 512 }, Case { 513, 1, 1024 }, Case { 4096, 7, 4096 },
                           Case { 65536, 127, 65536 }, Case { 65537, 128, 65537 } }) {
        SCOPED_TRACE(c.bytes);
        double* samples = allocAudioBuffer(&pool, c.bytes);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(samples) % 16, 0u);
        const CAudioBufferHeader& header = audioBufferHeader(samples);
        EXPECT_EQ(header.sizeClass, c.sizeClass);
        EXPECT_EQ(header.capacity, c.capacity);
        EXPECT_EQ(header.refCount, 1u);
        EXPECT_EQ(header.pool, &pool);
        // The whole capacity is writable.
        samples[c.capacity / sizeof(double) - 1] = 1.0;
        releaseAudioBuffer(samples);
    }
}

// With a minimum, every request up to it shares one class: a short block's buffer serves the
// longest block next time.
TEST(AudioBufferPool, AMinimumPutsShortRequestsInOneClass)
{
    CAudioBufferPool pool;
    pool.setMinimumBytes(4096);
    double* tick = allocAudioBuffer(&pool, 8);
    EXPECT_EQ(audioBufferHeader(tick).capacity, 4096u);
    releaseAudioBuffer(tick);
    EXPECT_EQ(allocAudioBuffer(&pool, 4096), tick);
    EXPECT_EQ(pool.blockCount(), 1);
    releaseAudioBuffer(tick);
    double* larger = allocAudioBuffer(&pool, 4097);
    EXPECT_EQ(audioBufferHeader(larger).sizeClass, 8u);
    releaseAudioBuffer(larger);
}

TEST(AudioBufferPool, ReferencesAndLifoReuse)
{
    CAudioBufferPool pool;
    double* shared = allocAudioBuffer(&pool, 800);
    retainAudioBuffer(shared);
    retainAudioBuffer(shared);
    releaseAudioBuffer(shared);
    EXPECT_EQ(audioBufferHeader(shared).refCount, 2u);
    EXPECT_EQ(pool.freeCount(1), 0);
    releaseAudioBuffer(shared);
    releaseAudioBuffer(shared);
    EXPECT_EQ(pool.freeCount(1), 1);
    EXPECT_EQ(allocAudioBuffer(&pool, 1024), shared);
    EXPECT_EQ(audioBufferHeader(shared).refCount, 1u);

    double* other = allocAudioBuffer(&pool, 600);
    releaseAudioBuffer(shared);
    releaseAudioBuffer(other);
    EXPECT_EQ(allocAudioBuffer(&pool, 700), other);
    EXPECT_EQ(allocAudioBuffer(&pool, 900), shared);
    releaseAudioBuffer(other);
    releaseAudioBuffer(shared);
    EXPECT_EQ(pool.blockCount(), 2);
}

TEST(AudioBufferPool, LargeBuffersServeFromTheHeadOnly)
{
    CAudioBufferPool pool;
    double* big = allocAudioBuffer(&pool, 100000);
    double* smaller = allocAudioBuffer(&pool, 70000);
    releaseAudioBuffer(big);
    releaseAudioBuffer(smaller);
    // 70000 bytes at the head are too few for 80000: that block goes, a new one is made.
    double* made = allocAudioBuffer(&pool, 80000);
    EXPECT_EQ(audioBufferHeader(made).capacity, 80000u);
    EXPECT_EQ(pool.freeCount(CAudioBufferPool::kLargeList), 1);
    EXPECT_EQ(allocAudioBuffer(&pool, 90000), big);
    EXPECT_EQ(audioBufferHeader(big).capacity, 100000u);
    EXPECT_EQ(pool.blockCount(), 2);
    releaseAudioBuffer(made);
    releaseAudioBuffer(big);
}

TEST(AudioBufferPoolSet, PoolsByNumber)
{
    CAudioBufferPoolSet set;
    CAudioBufferPool* third = set.getPool(3);
    EXPECT_EQ(set.count(), 4);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(set.at(i), nullptr);
    EXPECT_EQ(set.getPool(3), third);
    // Beyond the inline slots, the pointers move to a block and stay.
    CAudioBufferPool* far = set.getPool(20);
    EXPECT_EQ(set.getPool(3), third);
    EXPECT_EQ(set.getPool(20), far);
    releaseAudioBuffer(allocAudioBuffer(far, 100));
    set.freePools(0, 21);
    EXPECT_EQ(set.at(3), nullptr);
    // Freed pools come back new.
    EXPECT_NE(set.getPool(20), nullptr);
}

// A steady stream of blocks: buffers taken and given back in the same order every block, as
// the graph does. After the first block no block is made, and the lists hold exactly what
// the first block made.
TEST(AudioBufferPool, ThousandBlocksNeitherLeakNorAllocate)
{
    CAudioBufferPoolSet set;
    CAudioBufferPool& pool = *set.getPool(0);
    std::vector<double*> held;
    double* lastReleased = nullptr;
    const auto block = [&](std::int32_t samples) {
        for (int channel = 0; channel < 6; ++channel) {
            double* buffer = allocAudioBuffer(&pool, samples * std::int32_t(sizeof(double)));
            buffer[0] = channel;
            held.push_back(buffer);
        }
        retainAudioBuffer(held[0]); // passed on by reference to a second holder
        releaseAudioBuffer(held[0]);
        for (double* buffer : held)
            releaseAudioBuffer(buffer);
        lastReleased = held.back();
        held.clear();
    };
    block(512);
    block(37);
    const std::int32_t made = pool.blockCount();
    EXPECT_EQ(made, 12);

    heaphooks::startCounting();
    for (int i = 0; i < 1000; ++i)
        block(i % 2 ? 512 : 37);
    EXPECT_EQ(heaphooks::stopCounting(), 0);
    EXPECT_EQ(pool.blockCount(), made);
    EXPECT_EQ(pool.freeCount(7) + pool.freeCount(0), made);
    // The last buffer given back is the first taken.
    double* next = allocAudioBuffer(&pool, 4096);
    EXPECT_EQ(next, lastReleased);
    releaseAudioBuffer(next);
}

} // namespace
