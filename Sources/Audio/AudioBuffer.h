#pragma once

#include "Core/Array.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

// What lies immediately before the first sample of every audio buffer.
struct CAudioBufferHeader {
    void* raw;               // the block the buffer lives in, as the allocator gave it
    CAudioBufferPool* pool;  // the pool whose free list takes the buffer back
    std::uint32_t sizeClass; // 0 .. 127: capacity (class + 1) x 512 bytes; 128: large
    std::uint32_t capacity;  // bytes of sample storage
    std::uint32_t refCount;  // holders; 1 while the buffer lies on a free list
};

// Reference-counted blocks of doubles for one plug-in instance. Each size class (512 bytes
// wide, up to 64 KiB) and the large buffers have a LIFO free list linked through the first
// 8 bytes of the free buffers' samples, so once the lists are warm a request is one pop and
// a release one push. A pool keeps every buffer released into it until it is destroyed.
// No lock: the pool serves the graphs of one instance on the audio thread.
class CAudioBufferPool : public CMemAllocated {
public:
    static constexpr std::int32_t kClassCount = 128;
    static constexpr std::int32_t kLargeList = 128;
    static constexpr std::uint32_t kClassBytes = 512;
    static constexpr std::uint32_t kMaxClassBytes = kClassCount * kClassBytes;

    CAudioBufferPool() noexcept = default;
    ~CAudioBufferPool();
    CAudioBufferPool(const CAudioBufferPool&) = delete;
    CAudioBufferPool& operator=(const CAudioBufferPool&) = delete;

    // A buffer of at least `bytes` bytes (at least 1) with reference count 1; its samples are
    // not cleared. Null only when the system heap is exhausted.
    double* alloc(std::int32_t bytes) noexcept;
    // Requests below `bytes` take a buffer of that size: a graph run on blocks of varying
    // length up to a fixed maximum then draws every block's buffers from one size class, so
    // that a short block warms the lists the longest one needs.
    void setMinimumBytes(std::uint32_t bytes) noexcept { minimumBytes = bytes < 1 ? 1 : bytes; }
    // Puts a buffer whose last holder let it go onto its free list.
    void pushFree(double* samples) noexcept;

    // While a graph prepares the configurations it may take later (off the audio thread),
    // the buffers those will hold are set aside instead of staying free, so that the free
    // lists end up holding what all of them hold at once. Preparations nest; the end of the
    // outermost one puts the buffers set aside onto their free lists.
    void beginSetAside() noexcept;
    void endSetAside() noexcept;
    // The number of the outermost preparation running (counted from 1), or 0 outside one.
    std::uint32_t setAsideRound() const noexcept { return setAsideDepth > 0 ? rounds : 0; }
    // Sets aside `count` buffers of at least `bytes` bytes (fewer when memory runs out).
    void setAside(std::int32_t bytes, std::int32_t count) noexcept;

    // Buffers waiting on list 0 .. 128, and blocks this pool holds from the allocator; for
    // statistics and tests.
    std::int32_t freeCount(std::int32_t list) const noexcept;
    std::int32_t blockCount() const noexcept { return blocks; }

private:
    double* makeBuffer(std::uint32_t sizeClass, std::uint32_t capacity) noexcept;
    static double* pop(double*& head) noexcept;
    void freeBlock(double* samples) noexcept;

    double* freeLists[kClassCount + 1] = {};
    std::int32_t blocks = 0;
    std::uint32_t minimumBytes = 1;
    double* setAsideList = nullptr; // linked like a free list
    std::int32_t setAsideDepth = 0;
    std::uint32_t rounds = 0;
};

inline CAudioBufferHeader& audioBufferHeader(double* samples) noexcept
{
    return reinterpret_cast<CAudioBufferHeader*>(samples)[-1];
}

inline double* allocAudioBuffer(CAudioBufferPool* pool, std::int32_t bytes) noexcept { return pool->alloc(bytes); }

// Every holder that stores a buffer where another holder will release it takes a reference.
inline void retainAudioBuffer(double* samples) noexcept { ++audioBufferHeader(samples).refCount; }

// Drops one reference; the last one sends the buffer back to the pool it came from. The
// caller must not use the pointer afterwards.
inline void releaseAudioBuffer(double* samples) noexcept
{
    CAudioBufferHeader& header = audioBufferHeader(samples);
    if (header.refCount == 1)
        header.pool->pushFree(samples);
    else
        --header.refCount;
}

// The pools of one instance by number, made on first use. The wrapper asks only for pool 0.
class CAudioBufferPoolSet : public CMemAllocated {
public:
    CAudioBufferPoolSet() noexcept = default;
    ~CAudioBufferPoolSet();
    CAudioBufferPoolSet(const CAudioBufferPoolSet&) = delete;
    CAudioBufferPoolSet& operator=(const CAudioBufferPoolSet&) = delete;

    // The pool of that number, made on first use; null only when memory is exhausted.
    CAudioBufferPool* getPool(std::int32_t index);
    // Destroys the pools of numbers in [from, to) with every buffer on their free lists.
    void freePools(std::int32_t from, std::int32_t to);
    // Room for n pool pointers.
    void reservePools(std::int32_t n);

    std::int32_t count() const noexcept { return n; }
    CAudioBufferPool* at(std::int32_t index) const noexcept { return pools[index]; }

private:
    CArray<CAudioBufferPool*> pools;
    std::int32_t n = 0;
};

} // namespace zel
