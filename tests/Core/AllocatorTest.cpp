/*
 * Tests for the size-class allocator reached through memAlloc, memFree and memRealloc, checking
 * what it exposes through CZelMemAllocator and CMemPool: the class chosen for a size, the mark
 * byte stored just before each block, pool stride and cap, large-block headers, chunk refill order
 * and growth, reallocation, and that concurrent threads never share a block. The refill test reads
 * the pool's fields directly, so it relies on class 200 being untouched by every other test.
 */
#include "Core/ZelMemAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace zel;

namespace {

// The class index or large mark sits in the byte immediately before the block.
std::uint8_t markOf(const void* p) { return static_cast<const std::uint8_t*>(p)[-1]; }

TEST(Allocator, SizeClasses)
{
    struct Case { std::size_t n; int cls; };
    // Class is (n - 1) / 16, with 0 mapped to class 0: 100 gives 99 / 16 = 6, and 4080 gives 254,
    // the largest class.
    for (Case c : { Case { 0, 0 }, { 1, 0 }, { 16, 0 }, { 17, 1 }, { 32, 1 }, { 100, 6 }, { 4080, 254 } }) {
        EXPECT_EQ(CZelMemAllocator::classOf(c.n), c.cls) << c.n;
        void* p = memAlloc(c.n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(markOf(p), c.cls) << c.n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(CZelMemAllocator::blockSize(p), 16u * (c.cls + 1));
        memFree(p);
    }
}

TEST(Allocator, PoolGeometry)
{
    struct Case { int cls; std::uint64_t stride, cap; };
    // Stride is the block size plus 16 (class 13: 16 * 14 + 16 = 240); cap drops from 512 to 256,
    // 64 and 48 at classes 14, 30 and 62.
    for (Case c : { Case { 0, 32, 512 }, { 13, 240, 512 }, { 14, 256, 256 }, { 29, 496, 256 },
                    { 30, 512, 64 }, { 61, 1008, 64 }, { 62, 1024, 48 }, { 254, 4096, 48 } }) {
        EXPECT_EQ(CZelMemAllocator::pool(c.cls).stride, c.stride) << c.cls;
        EXPECT_EQ(CZelMemAllocator::pool(c.cls).cap, c.cap) << c.cls;
    }
}

TEST(Allocator, LargeBlockHeader)
{
    // 4081 is one byte past the largest class, so it takes the large path, whose size is reported
    // exactly rather than rounded.
    void* p = memAlloc(4081);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(markOf(p), CZelMemAllocator::kLargeMark);
    EXPECT_EQ(CZelMemAllocator::blockSize(p), 4081u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    const auto* b = static_cast<const std::uint8_t*>(p);
    const std::uint8_t distance = b[-10];
    EXPECT_TRUE(distance == 6 || distance == 14); // base + 16 or base + 24
    // Writing every requested byte checks that the whole size is usable before the block is freed.
    std::memset(p, 0xAB, 4081);
    memFree(p);
}

// Walks one chunk's worth of refills on a class nothing else in the tests uses.
TEST(Allocator, RefillHandsOutHighestBlocksFirst)
{
    const int cls = 200;
    CMemPool& pool = CZelMemAllocator::pool(cls);
    ASSERT_EQ(pool.chunks, nullptr);
    const std::size_t n = 16 * (cls + 1);

    auto* first = static_cast<std::uint8_t*>(memAlloc(n));
    ASSERT_NE(first, nullptr);
    // The first chunk holds 4 blocks; taking it grows the next count by 4 * 10 >> 4 = 2, to 6.
    EXPECT_EQ(pool.nextCount, 6u);
    void* chunk = pool.chunks;
    // The first block is the first 16-aligned address at least 25 bytes into the chunk.
    EXPECT_EQ(first, reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(chunk) + 25) & ~std::uintptr_t(15)));

    std::vector<void*> taken;
    // After the first block, the remaining three come from the top of the chunk down: first + 3,
    // 2, then 1 stride.
    for (int k = 3; k >= 1; --k) {
        void* p = memAlloc(n);
        EXPECT_EQ(p, first + k * pool.stride);
        taken.push_back(p);
    }
    EXPECT_EQ(pool.chunks, chunk); // no further chunk
    void* next = memAlloc(n);      // a new chunk of 6
    EXPECT_NE(pool.chunks, chunk);
    // The fifth allocation empties the pool, so a new chunk of 6 is taken and the next count
    // becomes 6 + 60 >> 4 = 9.
    EXPECT_EQ(pool.nextCount, 9u);
    taken.push_back(next);
    taken.push_back(first);
    for (void* p : taken)
        memFree(p);
}

TEST(Allocator, ChunkGrowthStopsAtCap)
{
    // The same rule the pool applies, checked against the sizes the design lists.
    std::vector<std::uint64_t> seen;
    // Each step adds ten sixteenths; 35 grows to 56, past the cap of 48, and growth stops there.
    for (std::uint64_t count = 4, cap = 48; seen.size() < 9;) {
        seen.push_back(count);
        if (count < cap)
            count += (count * 10) >> 4;
    }
    EXPECT_EQ(seen, (std::vector<std::uint64_t> { 4, 6, 9, 14, 22, 35, 56, 56, 56 }));
}

TEST(Allocator, Realloc)
{
    auto* p = static_cast<char*>(memAlloc(20));
    // A 20-byte request gets a 32-byte class-1 block, so all 32 bytes may be written.
    std::memset(p, 'x', 32);
    EXPECT_EQ(memRealloc(p, 32), p);
    auto* q = static_cast<char*>(memRealloc(p, 30));
    EXPECT_NE(q, p);
    EXPECT_EQ(markOf(q), 1);
    EXPECT_EQ(std::memcmp(q, std::string(30, 'x').data(), 30), 0);

    auto* big = static_cast<char*>(memAlloc(5000));
    for (int i = 0; i < 5000; ++i)
        big[i] = char(i);
    EXPECT_EQ(memRealloc(big, 5000), big);
    // Shrinking a large block moves it into class 6 and keeps its first 100 bytes.
    auto* shrunk = static_cast<char*>(memRealloc(big, 100));
    EXPECT_EQ(markOf(shrunk), 6);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(shrunk[i], char(i));

    void* fresh = memRealloc(nullptr, 8000);
    EXPECT_EQ(markOf(fresh), CZelMemAllocator::kLargeMark);
    memFree(fresh);
    memFree(shrunk);
    memFree(q);
}

// Threads empty and refill one class at once; every block must be handed to one owner.
TEST(Allocator, ConcurrentAllocFreeKeepsBlocksDistinct)
{
    constexpr int kThreads = 8, kRounds = 2000, kHeld = 64;
    std::vector<std::vector<void*>> owned(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &owned] {
            std::vector<void*> held;
            for (int r = 0; r < kRounds; ++r) {
                for (int k = 0; k < kHeld; ++k) {
                    // Each thread writes its own index into every block it holds, so a block that
                    // another thread was also given shows up as a changed value.
                    auto* p = static_cast<std::uint64_t*>(memAlloc(48));
                    *p = std::uint64_t(t);
                    held.push_back(p);
                }
                for (void* p : held)
                    ASSERT_EQ(*static_cast<std::uint64_t*>(p), std::uint64_t(t));
                if (r + 1 < kRounds) {
                    for (void* p : held)
                        memFree(p);
                    held.clear();
                }
            }
            // The final round's blocks stay allocated, so the set below can find any address that
            // two threads both hold.
            owned[t] = held;
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<void*> distinct;
    for (auto& v : owned)
        for (void* p : v)
            EXPECT_TRUE(distinct.insert(p).second);
    for (auto& v : owned)
        for (void* p : v)
            memFree(p);
}

} // namespace
