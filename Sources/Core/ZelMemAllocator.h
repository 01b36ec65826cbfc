#pragma once

#include "Core/FreeList.h"
#include "Core/SpinLock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zel {

// One size class of the small-object allocator.
struct CMemPool {
    CSpinLock lock;              // held only while a chunk is built
    std::uint64_t cap = 0;       // chunk size (in blocks) from which chunks stop growing
    std::uint64_t stride = 0;    // distance between two blocks of a chunk
    std::uint64_t nextCount = 4; // blocks in the next chunk
    std::uint32_t batch = 0;     // blocks a thread's cache takes or keeps at a time (cacheBatchOf)
    void* chunks = nullptr;      // newest chunk; chunks link through their first 8 bytes
    CFreeList freeList;
    std::uint8_t classIndex = 0;
};

// Process-wide allocator: 255 classes of 16-byte steps (16 to 4080 bytes) with lock-free
// free lists, larger blocks from the system heap. Pooled blocks go back to their class,
// never to the system, so once the pools have grown to the working set any thread (the
// audio thread included) allocates and frees without a lock or a system call.
//
// Each thread has lists of its own in front of the shared ones (a bounded number per class;
// the rest go back to the shared lists), so threads do not fight over the shared heads. A
// thread's lists are lock-free like the shared ones: a thread whose class ran dry takes
// blocks from the others' before it asks the system, so no free block is out of anyone's
// reach and the working set still bounds what the audio thread may need.
class CZelMemAllocator {
public:
    static constexpr int kClassCount = 255;
    static constexpr std::size_t kMaxPooledSize = 4080;
    static constexpr std::uint8_t kLargeMark = 255;

    // The size class of a request of n bytes (at most kMaxPooledSize): blocks of 16 × (class + 1).
    static constexpr int classOf(std::size_t n) noexcept { return n == 0 ? 0 : int((n + 15) >> 4) - 1; }

    // The paths behind a thread's own lists: its first request, a list run dry or grown full.
    static void* allocPooled(int classIndex) noexcept;
    static void spillThreadCache(int classIndex) noexcept;
    static void* refillPool(CMemPool& pool) noexcept;
    static void* allocLarge(std::size_t n) noexcept;
    // Large blocks of more than `bytes` fail on the calling thread from now on, as when the
    // system heap is exhausted (SIZE_MAX lifts the limit): how tests reach the out-of-memory
    // paths of the code that grows arrays and buffers.
    static void setLargeBlockLimit(std::size_t bytes) noexcept;
    // Test hook: after `succeeding` more allocations of the calling thread, the next one
    // fails as when the system heap is exhausted, and with andLater every one after it too,
    // until stopFailingAllocations. How tests reach each allocation of a path in turn.
    static void failAllocationsAfter(std::uint64_t succeeding, bool andLater) noexcept;
    static void stopFailingAllocations() noexcept;
    // The calling thread's allocations still to succeed before the planned failure.
    static std::uint64_t allocationsBeforeFailure() noexcept;
    // Counts an allocation against the plan; true when it is to fail.
    static bool failsByPlan() noexcept;
    // The calling thread's allocations that failed so far. Code that builds something large
    // (an editor, a window) compares it before and after, so that a failure that a layer
    // below absorbed (a string left empty) still refuses the whole.
    static std::uint64_t failedAllocationCount() noexcept;
    static void free(void* block) noexcept;
    static void* realloc(void* block, std::size_t n) noexcept;

    // The usable size of a block: its class size, or the recorded size of a large block.
    static std::size_t blockSize(const void* block) noexcept;

    // The shared lists and chunks of one size class.
    static CMemPool& pool(int classIndex) noexcept;

    // Gives every chunk of every pool back to the system, highest class first. Only for the
    // very end of the library's life: no pooled block may be used afterwards.
    static void releasePools() noexcept;
};

// Blocks a thread's cache takes from the shared list or keeps of a class at a time: enough
// that it goes there seldom, few enough that it stays small (about 4 KB, 2 to 32 blocks).
constexpr std::uint32_t cacheBatchOf(int classIndex)
{
    const std::uint64_t stride = 16 * std::uint64_t(classIndex + 2);
    const std::uint64_t blocks = 4096 / stride;
    return std::uint32_t(blocks < 2 ? 2 : blocks > 32 ? 32 : blocks);
}

// One thread's own lists. Only the owner pushes and counts; others pop from them when their
// class ran dry, so a count is at least the blocks its list holds. At two batches the owner
// keeps one and gives the rest back.
struct alignas(64) CBlockCache {
    // Hidden: a shared inline variable is bound process-wide, which keeps a library from ever
    // being unloaded.
    [[gnu::visibility("hidden")]] static constexpr auto kSpillCounts = [] {
        std::array<std::uint16_t, CZelMemAllocator::kClassCount> counts {};
        for (int i = 0; i < CZelMemAllocator::kClassCount; ++i)
            counts[std::size_t(i)] = std::uint16_t(2 * cacheBatchOf(i));
        return counts;
    }();

    // A block of the class from the owner's list; null when it is empty. Owner thread.
    void* take(int classIndex) noexcept
    {
        void* block = lists[classIndex].pop();
        if (block && counts[classIndex])
            --counts[classIndex];
        return block;
    }

    // Keeps a freed block of the class, handing a batch back to the shared list once the
    // list is full. Owner thread.
    void give(int classIndex, void* block) noexcept
    {
        lists[classIndex].push(block);
        if (++counts[classIndex] >= kSpillCounts[std::size_t(classIndex)])
            CZelMemAllocator::spillThreadCache(classIndex);
    }

    CFreeList lists[CZelMemAllocator::kClassCount];
    std::uint16_t counts[CZelMemAllocator::kClassCount];
    std::atomic<bool> owned;
};

// The calling thread's cache; null before its first pooled request and for threads beyond the
// fixed table of caches. Initial-exec: a loaded library's other thread-locals take memory from
// the system on a thread's first touch, which the audio thread may not; this one lives in the
// space the C library keeps for such variables. Hidden: each library that carries the
// allocator has pools of its own, and must not take the program's cache for its own.
extern constinit thread_local CBlockCache* threadBlockCache
    __attribute__((tls_model("initial-exec"), visibility("hidden")));

// The calling thread's allocations until a planned failure, 0 without a plan (see
// failAllocationsAfter); initial-exec and hidden as threadBlockCache.
extern constinit thread_local std::uint64_t threadAllocationCountdown
    __attribute__((tls_model("initial-exec"), visibility("hidden")));

void* memAllocLarge(std::size_t n) noexcept;

// A block of at least n bytes, 16-byte aligned; null only when the system heap is exhausted.
inline void* memAlloc(std::size_t n) noexcept
{
    if (threadAllocationCountdown != 0 && CZelMemAllocator::failsByPlan()) [[unlikely]]
        return nullptr;
    if (n > CZelMemAllocator::kMaxPooledSize)
        return memAllocLarge(n);
    const int classIndex = CZelMemAllocator::classOf(n);
    if (CBlockCache* cache = threadBlockCache)
        if (void* block = cache->take(classIndex))
            return block;
    return CZelMemAllocator::allocPooled(classIndex);
}

// Frees a block from memAlloc; the block must not be null.
inline void memFree(void* block) noexcept
{
    const std::uint8_t mark = static_cast<const std::uint8_t*>(block)[-1];
    CBlockCache* cache = threadBlockCache;
    if (mark == CZelMemAllocator::kLargeMark || !cache) {
        CZelMemAllocator::free(block);
        return;
    }
    cache->give(mark, block);
}

// A base for classes whose objects come from memAlloc: `new` yields null when memory is
// exhausted, never throws, and `delete` returns the block. The placement forms stay in reach,
// which a class's own forms would hide.
struct CMemAllocated {
    static void* operator new(std::size_t n) noexcept { return memAlloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            memFree(block);
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// Resizes keeping min(old size, n) bytes; a null block is a plain allocation.
inline void* memRealloc(void* block, std::size_t n) noexcept { return CZelMemAllocator::realloc(block, n); }

} // namespace zel
