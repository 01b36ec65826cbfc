#include "Core/ZelMemAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace zel {

namespace {

constexpr std::uint64_t capForStride(std::uint64_t stride)
{
    if (stride < 256)
        return 512;
    if (stride < 512)
        return 256;
    if (stride < 1024)
        return 64;
    return 48;
}

// Built at compile time, so the pools are ready before any static initialiser allocates.
struct CPoolTable {
    CMemPool pools[CZelMemAllocator::kClassCount];

    constexpr CPoolTable()
    {
        for (int i = 0; i < CZelMemAllocator::kClassCount; ++i) {
            const std::uint64_t size = 16 * std::uint64_t(i + 1);
            pools[i].stride = (size & ~std::uint64_t(15)) + 16;
            pools[i].cap = capForStride(pools[i].stride);
            pools[i].batch = cacheBatchOf(i);
            pools[i].classIndex = std::uint8_t(i);
        }
    }
};

constinit CPoolTable poolTable;

// Caches come from a fixed table, so that a thread's first allocation takes nothing from the
// system; threads beyond it use the shared lists directly.
constexpr int kCacheCount = 64;
constinit CBlockCache caches[kCacheCount] {};

// A thread-specific key holds a thread's cache only for its destructor, which frees the slot
// when the thread ends. glibc keeps the values of the first 32 keys in the thread itself; a
// later key may take memory on a thread's first use, so with one the caches stay off.
enum : int { kNoKey, kMakingKey, kKeyReady, kCachesOff };
constexpr pthread_key_t kKeysHeldInThread = 32;
std::atomic<int> keyState { kNoKey };
pthread_key_t cacheKey;
// Set once a thread looked for a cache, so that one that found none does not look again.
thread_local bool cacheSought __attribute__((tls_model("initial-exec"))) = false;

inline void*& linkOf(void* block) { return *static_cast<void**>(block); }

void releaseCache(void* cache)
{
    // The blocks stay in its lists, for the next owner and for every thread that runs dry.
    static_cast<CBlockCache*>(cache)->owned.store(false, std::memory_order_release);
    threadBlockCache = nullptr;
    cacheSought = false;
}

bool makeKey()
{
    int state = keyState.load(std::memory_order_acquire);
    if (state == kNoKey && keyState.compare_exchange_strong(state, kMakingKey, std::memory_order_acquire)) {
        pthread_key_t key;
        const bool made = pthread_key_create(&key, releaseCache) == 0;
        const bool usable = made && key < kKeysHeldInThread;
        if (made && !usable)
            pthread_key_delete(key);
        if (usable)
            cacheKey = key;
        keyState.store(usable ? kKeyReady : kCachesOff, std::memory_order_release);
    }
    while ((state = keyState.load(std::memory_order_acquire)) == kMakingKey)
        __builtin_ia32_pause();
    return state == kKeyReady;
}

CBlockCache* claimCache()
{
    if (!makeKey())
        return nullptr;
    for (CBlockCache& cache : caches) {
        bool expected = false;
        if (!cache.owned.load(std::memory_order_relaxed)
            && cache.owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            pthread_setspecific(cacheKey, &cache);
            return &cache;
        }
    }
    return nullptr;
}

CBlockCache* threadCache()
{
    if (!threadBlockCache && !cacheSought) {
        cacheSought = true;
        threadBlockCache = claimCache();
    }
    return threadBlockCache;
}

// Takes one block, and up to a batch more into the cache, from the shared list.
void* takeShared(CMemPool& pool, CBlockCache& cache)
{
    void* first = pool.freeList.pop();
    if (!first)
        return nullptr;
    void *head = nullptr, *tail = nullptr;
    std::uint32_t taken = 0;
    while (taken + 1 < pool.batch) {
        void* block = pool.freeList.pop();
        if (!block)
            break;
        (tail ? linkOf(tail) : head) = block;
        tail = block;
        ++taken;
    }
    if (head) {
        cache.lists[pool.classIndex].pushChain(head, tail); // in the shared list's order
        cache.counts[pool.classIndex] = std::uint16_t(cache.counts[pool.classIndex] + taken);
    }
    return first;
}

// Another thread's free block, for a thread whose class ran dry.
void* takeFromOthers(int classIndex, const CBlockCache* own)
{
    for (CBlockCache& cache : caches)
        if (&cache != own)
            if (void* block = cache.lists[classIndex].pop())
                return block;
    return nullptr;
}

// The calling thread's largest large block; see setLargeBlockLimit.
thread_local std::size_t largeBlockLimit = SIZE_MAX;
// Whether the calling thread's allocations after a planned failure fail too.
thread_local bool failingAfterPlannedFailure = false;
// See failedAllocationCount. Initial-exec: counted on the failure path of any thread, the
// audio thread's included, where a first touch may not take memory.
thread_local std::uint64_t failedAllocations __attribute__((tls_model("initial-exec"))) = 0;

// Counts the failure and gives the null result.
void* failedAllocation() noexcept
{
    ++failedAllocations;
    return nullptr;
}

constexpr std::size_t kChunkHeader = 24;
constexpr std::size_t kBlockOffset = 25; // first block: base + 25 rounded down to 16

inline std::uint8_t* alignedBlock(void* base)
{
    return reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + kBlockOffset) & ~std::uintptr_t(15));
}

inline std::uint8_t markOf(const void* block) { return static_cast<const std::uint8_t*>(block)[-1]; }

inline std::uint64_t largeSize(const void* block)
{
    std::uint64_t n;
    std::memcpy(&n, static_cast<const std::uint8_t*>(block) - 9, sizeof n);
    return n;
}

} // namespace

constinit thread_local CBlockCache* threadBlockCache = nullptr;
constinit thread_local std::uint64_t threadAllocationCountdown = 0;

CMemPool& CZelMemAllocator::pool(int classIndex) noexcept { return poolTable.pools[classIndex]; }

void* CZelMemAllocator::allocPooled(int classIndex) noexcept
{
    CMemPool& pool = poolTable.pools[classIndex];
    CBlockCache* cache = threadCache();
    if (cache) {
        if (void* block = cache->take(classIndex))
            return block;
        if (void* block = takeShared(pool, *cache))
            return block;
    } else if (void* block = pool.freeList.pop()) {
        return block;
    }
    if (void* block = takeFromOthers(classIndex, cache))
        return block;
    return refillPool(pool);
}

// Keeps the newest batch (still warm in this core's cache) and gives the rest back.
void CZelMemAllocator::spillThreadCache(int classIndex) noexcept
{
    CMemPool& pool = poolTable.pools[classIndex];
    CBlockCache& cache = *threadBlockCache;
    CFreeList& own = cache.lists[classIndex];
    void* newest = own.popAll();
    std::uint16_t kept = 0;
    if (newest) {
        void* keptTail = newest;
        for (kept = 1; kept < pool.batch && linkOf(keptTail); ++kept)
            keptTail = linkOf(keptTail);
        if (void* rest = linkOf(keptTail)) {
            void* restTail = rest;
            while (linkOf(restTail))
                restTail = linkOf(restTail);
            pool.freeList.pushChain(rest, restTail);
        }
        own.pushChain(newest, keptTail);
    }
    cache.counts[classIndex] = kept;
}

void* CZelMemAllocator::refillPool(CMemPool& pool) noexcept
{
    // Whoever fails to take the lock keeps polling the free list, which the holder
    // fills block by block; nobody sleeps here.
    while (!pool.lock.tryLock()) {
        if (void* block = pool.freeList.pop())
            return block;
    }

    const std::uint64_t count = pool.nextCount;
    auto* chunk = static_cast<std::uint8_t*>(std::malloc(count * pool.stride + kChunkHeader));
    if (!chunk) {
        pool.lock.unlock();
        return failedAllocation();
    }
    *reinterpret_cast<void**>(chunk) = pool.chunks;
    pool.chunks = chunk;

    std::uint8_t* first = alignedBlock(chunk);
    first[-1] = pool.classIndex;
    std::uint8_t* block = first;
    for (std::uint64_t k = 1; k < count; ++k) {
        block += pool.stride;
        block[-1] = pool.classIndex;
        pool.freeList.push(block);
    }
    if (pool.nextCount < pool.cap)
        pool.nextCount += (pool.nextCount * 10) >> 4;

    pool.lock.unlock();
    return first;
}

void CZelMemAllocator::setLargeBlockLimit(std::size_t bytes) noexcept { largeBlockLimit = bytes; }

void CZelMemAllocator::failAllocationsAfter(std::uint64_t succeeding, bool andLater) noexcept
{
    threadAllocationCountdown = succeeding < UINT64_MAX ? succeeding + 1 : UINT64_MAX;
    failingAfterPlannedFailure = andLater;
}

void CZelMemAllocator::stopFailingAllocations() noexcept { threadAllocationCountdown = 0; }

std::uint64_t CZelMemAllocator::allocationsBeforeFailure() noexcept
{
    return threadAllocationCountdown > 0 ? threadAllocationCountdown - 1 : UINT64_MAX;
}

bool CZelMemAllocator::failsByPlan() noexcept
{
    if (--threadAllocationCountdown > 0)
        return false;
    // Left at 1, the countdown fails the next allocation again.
    threadAllocationCountdown = failingAfterPlannedFailure ? 1 : 0;
    ++failedAllocations;
    return true;
}

std::uint64_t CZelMemAllocator::failedAllocationCount() noexcept { return failedAllocations; }

void* CZelMemAllocator::allocLarge(std::size_t n) noexcept
{
    if (n > SIZE_MAX - kBlockOffset || n > largeBlockLimit)
        return failedAllocation();
    auto* base = static_cast<std::uint8_t*>(std::malloc(n + kBlockOffset));
    if (!base)
        return failedAllocation();
    // Each of the first 16 bytes holds its own distance from base, so the byte at
    // block - 10 leads back to the allocation whatever base's alignment.
    for (std::uint8_t i = 0; i < 16; ++i)
        base[i] = i;
    std::uint8_t* block = alignedBlock(base);
    const std::uint64_t recorded = n;
    std::memcpy(block - 9, &recorded, sizeof recorded);
    block[-1] = kLargeMark;
    return block;
}

void* memAllocLarge(std::size_t n) noexcept { return CZelMemAllocator::allocLarge(n); }

void CZelMemAllocator::free(void* block) noexcept
{
    const std::uint8_t mark = markOf(block);
    if (mark == kLargeMark) {
        auto* b = static_cast<std::uint8_t*>(block);
        std::free(b - 10 - b[-10]);
        return;
    }
    if (CBlockCache* cache = threadCache())
        cache->give(mark, block);
    else
        poolTable.pools[mark].freeList.push(block);
}

std::size_t CZelMemAllocator::blockSize(const void* block) noexcept
{
    const std::uint8_t mark = markOf(block);
    return mark == kLargeMark ? std::size_t(largeSize(block)) : 16 * (std::size_t(mark) + 1);
}

void* CZelMemAllocator::realloc(void* block, std::size_t n) noexcept
{
    if (!block)
        return memAlloc(n);
    const std::size_t old = blockSize(block);
    if (old == n)
        return block;
    void* fresh = memAlloc(n);
    if (!fresh)
        return nullptr; // the old block stays valid, as with the C library
    std::memcpy(fresh, block, old < n ? old : n);
    free(block);
    return fresh;
}

void CZelMemAllocator::releasePools() noexcept
{
    // No thread of the unloaded library's may call back into it when it ends.
    if (keyState.load(std::memory_order_acquire) == kKeyReady)
        pthread_key_delete(cacheKey);
    keyState.store(kNoKey, std::memory_order_release);
    for (CBlockCache& cache : caches) {
        for (CFreeList& list : cache.lists)
            list = CFreeList();
        std::memset(cache.counts, 0, sizeof cache.counts);
        cache.owned.store(false, std::memory_order_relaxed);
    }

    for (int i = kClassCount - 1; i >= 0; --i) {
        CMemPool& p = poolTable.pools[i];
        while (p.chunks) {
            void* chunk = p.chunks;
            p.chunks = *static_cast<void**>(chunk);
            std::free(chunk);
        }
        p.freeList = CFreeList();
        p.nextCount = 4;
    }
}

} // namespace zel
