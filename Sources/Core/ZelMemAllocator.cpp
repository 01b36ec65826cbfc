#include "Core/ZelMemAllocator.h"

#include <cstdlib>
#include <cstring>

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
            pools[i].classIndex = std::uint8_t(i);
        }
    }
};

constinit CPoolTable poolTable;

// The calling thread's largest large block; see setLargeBlockLimit.
thread_local std::size_t largeBlockLimit = SIZE_MAX;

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

CMemPool& CZelMemAllocator::pool(int classIndex) noexcept { return poolTable.pools[classIndex]; }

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
        return nullptr;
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

void* CZelMemAllocator::allocLarge(std::size_t n) noexcept
{
    if (n > SIZE_MAX - kBlockOffset || n > largeBlockLimit)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(std::malloc(n + kBlockOffset));
    if (!base)
        return nullptr;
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
