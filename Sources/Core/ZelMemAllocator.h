#pragma once

#include "Core/FreeList.h"
#include "Core/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace zel {

// One size class of the small-object allocator.
struct CMemPool {
    CSpinLock lock;              // held only while a chunk is built
    std::uint64_t cap = 0;       // chunk size (in blocks) from which chunks stop growing
    std::uint64_t stride = 0;    // distance between two blocks of a chunk
    std::uint64_t nextCount = 4; // blocks in the next chunk
    std::uint32_t batch = 0;     // blocks a thread's cache takes or keeps at a time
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

    static constexpr int classOf(std::size_t n) noexcept { return n == 0 ? 0 : int((n + 15) >> 4) - 1; }

    static void* allocPooled(int classIndex) noexcept;
    static void* refillPool(CMemPool& pool) noexcept;
    static void* allocLarge(std::size_t n) noexcept;
    // Large blocks of more than `bytes` fail on the calling thread from now on, as when the
    // system heap is exhausted (SIZE_MAX lifts the limit): how tests reach the out-of-memory
    // paths of the code that grows arrays and buffers.
    static void setLargeBlockLimit(std::size_t bytes) noexcept;
    static void free(void* block) noexcept;
    static void* realloc(void* block, std::size_t n) noexcept;

    // The usable size of a block: its class size, or the recorded size of a large block.
    static std::size_t blockSize(const void* block) noexcept;

    static CMemPool& pool(int classIndex) noexcept;

    // Gives every chunk of every pool back to the system, highest class first. Only for the
    // very end of the library's life: no pooled block may be used afterwards.
    static void releasePools() noexcept;
};

void* memAllocLarge(std::size_t n) noexcept;

// A block of at least n bytes, 16-byte aligned; null only when the system heap is exhausted.
inline void* memAlloc(std::size_t n) noexcept
{
    if (n > CZelMemAllocator::kMaxPooledSize)
        return memAllocLarge(n);
    return CZelMemAllocator::allocPooled(CZelMemAllocator::classOf(n));
}

// Frees a block from memAlloc; the block must not be null.
inline void memFree(void* block) noexcept { CZelMemAllocator::free(block); }

// Resizes keeping min(old size, n) bytes; a null block is a plain allocation.
inline void* memRealloc(void* block, std::size_t n) noexcept { return CZelMemAllocator::realloc(block, n); }

} // namespace zel
