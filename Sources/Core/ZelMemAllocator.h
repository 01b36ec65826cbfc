#pragma once

#include "Core/SpinLock.h"

#include <cstddef>
#include <cstdint>

// The free lists read words that another thread may write at the same time, by design (see
// CFreeList): ThreadSanitizer is told not to watch those reads. Elsewhere the attribute is
// left out, so that nothing changes how the hot paths inline.
#if defined(__SANITIZE_THREAD__)
#define ZEL_DELIBERATE_RACE __attribute__((no_sanitize("thread")))
#else
#define ZEL_DELIBERATE_RACE
#endif

namespace zel {

// Lock-free LIFO of free blocks. The head pairs the top block with a generation count so
// that a pop cannot succeed against a head whose block was taken and given back meanwhile.
// Each free block keeps the link to the next one in its first 8 bytes.
class CFreeList {
public:
    void* pop() noexcept
    {
        Head old = loadHead();
        for (;;) {
            if (!old.top)
                return nullptr;
            const Head next { linkOf(old.top), old.generation + 1 };
            if (exchange(old, next))
                return old.top;
        }
    }

    void push(void* block) noexcept
    {
        Head old = loadHead();
        for (;;) {
            *static_cast<void**>(block) = old.top;
            if (exchange(old, Head { block, old.generation + 1 }))
                return;
        }
    }

private:
    struct Head {
        void* top;
        std::uint64_t generation;
    };
    using Word = unsigned __int128;

    static Word pack(Head h) noexcept
    {
        return Word(reinterpret_cast<std::uintptr_t>(h.top)) | (Word(h.generation) << 64);
    }
    static Head unpack(Word w) noexcept
    {
        return { reinterpret_cast<void*>(std::uintptr_t(w)), std::uint64_t(w >> 64) };
    }

    // Pooled memory is never returned to the system while loaded, so reading a link from a
    // block another thread just took (and may be writing) is harmless: the CAS that follows
    // fails, as the head's generation moved on.
    ZEL_DELIBERATE_RACE static void* linkOf(void* block) noexcept { return *static_cast<void* volatile*>(block); }

    // Two plain loads may tear, or race with another thread's CAS; the CAS that follows
    // catches both.
    ZEL_DELIBERATE_RACE Head loadHead() const noexcept
    {
        const volatile Head* h = &head;
        return { h->top, h->generation };
    }

    // On failure `expected` receives the current head.
    bool exchange(Head& expected, Head desired) noexcept
    {
        const Word want = pack(expected);
        const Word seen = __sync_val_compare_and_swap(reinterpret_cast<Word*>(&head), want, pack(desired));
        if (seen == want)
            return true;
        expected = unpack(seen);
        return false;
    }

    alignas(16) Head head { nullptr, 0 };
};

// One size class of the small-object allocator.
struct CMemPool {
    CSpinLock lock;              // held only while a chunk is built
    std::uint64_t cap = 0;       // chunk size (in blocks) from which chunks stop growing
    std::uint64_t stride = 0;    // distance between two blocks of a chunk
    std::uint64_t nextCount = 4; // blocks in the next chunk
    void* chunks = nullptr;      // newest chunk; chunks link through their first 8 bytes
    CFreeList freeList;
    std::uint8_t classIndex = 0;
};

// Process-wide allocator: 255 classes of 16-byte steps (16 to 4080 bytes) with lock-free
// free lists, larger blocks from the system heap. Pooled blocks go back to their class,
// never to the system, so once the pools have grown to the working set any thread (the
// audio thread included) allocates and frees without a lock or a system call.
class CZelMemAllocator {
public:
    static constexpr int kClassCount = 255;
    static constexpr std::size_t kMaxPooledSize = 4080;
    static constexpr std::uint8_t kLargeMark = 255;

    static constexpr int classOf(std::size_t n) noexcept { return n == 0 ? 0 : int((n + 15) >> 4) - 1; }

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
    CMemPool& pool = CZelMemAllocator::pool(CZelMemAllocator::classOf(n));
    if (void* block = pool.freeList.pop())
        return block;
    return CZelMemAllocator::refillPool(pool);
}

// Frees a block from memAlloc; the block must not be null.
inline void memFree(void* block) noexcept { CZelMemAllocator::free(block); }

// Resizes keeping min(old size, n) bytes; a null block is a plain allocation.
inline void* memRealloc(void* block, std::size_t n) noexcept { return CZelMemAllocator::realloc(block, n); }

} // namespace zel
