#include "Audio/AudioBuffer.h"

#include <cstdint>

namespace zel {

namespace {

// Room for the header and the rounding up to 16 bytes in front of the samples.
constexpr std::uint32_t kOverhead = 48;

static_assert(sizeof(CAudioBufferHeader) <= kOverhead - 15);

double* samplesOf(void* raw) noexcept
{
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(CAudioBufferHeader);
    return reinterpret_cast<double*>((first + 15) & ~std::uintptr_t(15));
}

// The free-list link lives in the first 8 bytes of a free buffer's samples.
double*& nextFree(double* samples) noexcept { return *reinterpret_cast<double**>(samples); }

} // namespace

CAudioBufferPool::~CAudioBufferPool()
{
    while (double* samples = pop(setAsideList))
        freeBlock(samples);
    for (double*& head : freeLists) {
        while (double* samples = pop(head))
            freeBlock(samples);
    }
}

double* CAudioBufferPool::pop(double*& head) noexcept
{
    double* samples = head;
    if (samples)
        head = nextFree(samples);
    return samples;
}

void CAudioBufferPool::freeBlock(double* samples) noexcept
{
    memFree(audioBufferHeader(samples).raw);
    --blocks;
}

double* CAudioBufferPool::makeBuffer(std::uint32_t sizeClass, std::uint32_t capacity) noexcept
{
    void* raw = memAlloc(std::size_t(capacity) + kOverhead);
    if (!raw)
        return nullptr;
    ++blocks;
    double* samples = samplesOf(raw);
    audioBufferHeader(samples) = { raw, this, sizeClass, capacity, 1 };
    return samples;
}

double* CAudioBufferPool::alloc(std::int32_t bytes) noexcept
{
    const std::uint32_t wanted = bytes < std::int32_t(minimumBytes) ? minimumBytes : std::uint32_t(bytes);
    if (wanted <= kMaxClassBytes) {
        const std::uint32_t sizeClass = (wanted - 1) / kClassBytes;
        if (double* samples = pop(freeLists[sizeClass]))
            return samples;
        return makeBuffer(sizeClass, (sizeClass + 1) * kClassBytes);
    }
    // Only the head of the large list is looked at: it serves when big enough, and is given
    // back to the allocator when not, so the list cannot fill with buffers too small to use.
    if (double* samples = pop(freeLists[kLargeList])) {
        if (audioBufferHeader(samples).capacity >= wanted)
            return samples;
        freeBlock(samples);
    }
    return makeBuffer(kLargeList, wanted);
}

void CAudioBufferPool::pushFree(double* samples) noexcept
{
    double*& head = freeLists[audioBufferHeader(samples).sizeClass];
    nextFree(samples) = head;
    head = samples;
}

void CAudioBufferPool::setAside(std::int32_t bytes, std::int32_t count) noexcept
{
    for (std::int32_t i = 0; i < count; ++i) {
        double* samples = alloc(bytes);
        if (!samples)
            return;
        nextFree(samples) = setAsideList;
        setAsideList = samples;
    }
}

void CAudioBufferPool::beginSetAside() noexcept
{
    if (setAsideDepth++ == 0)
        ++rounds;
}

void CAudioBufferPool::endSetAside() noexcept
{
    if (--setAsideDepth > 0)
        return;
    while (double* samples = pop(setAsideList))
        pushFree(samples);
}

std::int32_t CAudioBufferPool::freeCount(std::int32_t list) const noexcept
{
    std::int32_t count = 0;
    for (double* samples = freeLists[list]; samples; samples = nextFree(samples))
        ++count;
    return count;
}

CAudioBufferPoolSet::~CAudioBufferPoolSet()
{
    freePools(0, n);
    pools.release();
}

void CAudioBufferPoolSet::reservePools(std::int32_t count)
{
    pools.growToAtLeast(count);
}

CAudioBufferPool* CAudioBufferPoolSet::getPool(std::int32_t index)
{
    if (index < 0)
        return nullptr;
    if (index >= n) {
        pools.growToHold(index);
        for (std::int32_t i = n; i <= index; ++i)
            pools[i] = nullptr;
        n = index + 1;
    }
    if (!pools[index])
        pools[index] = new CAudioBufferPool();
    return pools[index];
}

void CAudioBufferPoolSet::freePools(std::int32_t from, std::int32_t to)
{
    if (to > n)
        to = n;
    for (std::int32_t i = to - 1; i >= from && i >= 0; --i) {
        delete pools[i];
        pools[i] = nullptr;
    }
}

} // namespace zel
