// Each thread's own free lists: a thread keeps only a bounded share of what it frees, what it
// keeps stays within every other thread's reach, and threads beyond the caches still work.

#include "Core/ZelMemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <latch>
#include <set>
#include <thread>
#include <vector>

using namespace zel;

namespace {

std::size_t sizeOfClass(int classIndex) { return 16 * std::size_t(classIndex + 1); }

// The blocks on a class's shared list; they go back in their order.
std::size_t sharedBlockCount(CMemPool& pool)
{
    std::vector<void*> taken;
    while (void* block = pool.freeList.pop())
        taken.push_back(block);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        pool.freeList.push(*it);
    return taken.size();
}

TEST(AllocatorThreads, ABlockAnotherThreadKeepsIsTakenBeforeANewChunk)
{
    for (const bool ownerAlive : { true, false }) {
        SCOPED_TRACE(ownerAlive ? "owner still running" : "owner ended");
        const int classIndex = ownerAlive ? 190 : 191;
        CMemPool& pool = CZelMemAllocator::pool(classIndex);
        const std::size_t n = sizeOfClass(classIndex);

        void* kept = nullptr;
        std::latch freed(1), done(1);
        std::thread owner([&] {
            kept = memAlloc(n);
            memFree(kept); // stays with this thread
            freed.count_down();
            if (ownerAlive)
                done.wait();
        });
        freed.wait();
        if (!ownerAlive)
            owner.join();

        // Whatever else of the class is free comes first; the kept block before any new chunk.
        void* const chunk = pool.chunks;
        std::vector<void*> taken;
        while (taken.size() < 100000 && (taken.empty() || taken.back() != kept) && pool.chunks == chunk)
            taken.push_back(memAlloc(n));
        EXPECT_EQ(taken.back(), kept) << "a new chunk while a free block was held by another thread";
        EXPECT_EQ(pool.chunks, chunk);

        done.count_down();
        if (owner.joinable())
            owner.join();
        for (void* block : taken)
            memFree(block);
    }
}

TEST(AllocatorThreads, AThreadKeepsAtMostTwoBatchesOfAClass)
{
    const int classIndex = 192;
    CMemPool& pool = CZelMemAllocator::pool(classIndex);
    const std::size_t batch = pool.batch;
    const std::size_t count = 8 * batch;

    std::size_t handedBack = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        for (std::size_t k = 0; k < count; ++k)
            blocks.push_back(memAlloc(sizeOfClass(classIndex)));
        const std::size_t before = sharedBlockCount(pool);
        for (void* block : blocks)
            memFree(block);
        handedBack = sharedBlockCount(pool) - before;
    }).join();
    EXPECT_GT(handedBack, count - 2 * batch);
}

// Beyond the fixed table of caches, threads use the shared lists: every block still has one owner.
TEST(AllocatorThreads, MoreThreadsThanCachesKeepBlocksDistinct)
{
    constexpr int kThreads = 96, kHeld = 16;
    std::vector<std::vector<void*>> owned(kThreads);
    std::barrier allHolding(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kHeld; ++k)
                owned[std::size_t(t)].push_back(memAlloc(48));
            allHolding.arrive_and_wait(); // all alive at once, so some find no cache
            for (void* block : owned[std::size_t(t)])
                memFree(block);
            for (int k = 0; k < kHeld; ++k)
                owned[std::size_t(t)][std::size_t(k)] = memAlloc(48);
        });
    for (auto& thread : threads)
        thread.join();
    std::set<void*> distinct;
    for (const auto& blocks : owned)
        for (void* block : blocks)
            EXPECT_TRUE(distinct.insert(block).second);
    for (const auto& blocks : owned)
        for (void* block : blocks)
            memFree(block);
}

} // namespace
