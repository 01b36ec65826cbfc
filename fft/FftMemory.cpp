#include "FftMemory.h"

#include "RealFft.h"

#include <cstdlib>
#include <cstring>
#include <xmmintrin.h>

namespace realfft {

namespace {

AllocatorFunctions gAllocator{std::malloc, std::free};

} // namespace

AllocatorFunctions setAllocatorFunctions(AllocatorFunctions functions)
{
    const AllocatorFunctions previous = gAllocator;
    gAllocator = functions;
    return previous;
}

void* alignedAlloc(std::int32_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    // 64 bytes of room for the alignment plus 8 below the block for the raw pointer.
    void* raw = gAllocator.allocate(std::size_t(bytes) + 72);
    if (!raw)
        return nullptr;
    const std::uintptr_t aligned = (std::uintptr_t(raw) + 71) & ~std::uintptr_t(63);
    std::memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof raw);
    return reinterpret_cast<void*>(aligned);
}

void alignedFree(void* memory)
{
    if (!memory)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(memory) - 8, sizeof raw);
    gAllocator.release(raw);
}

std::int32_t zeroBytes(void* data, std::int32_t count)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    std::memset(data, 0, std::size_t(count));
    return kFftOk;
}

std::int32_t zeroDoubles(double* data, std::int32_t count)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    std::memset(data, 0, std::size_t(count) * sizeof(double));
    return kFftOk;
}

std::int32_t copyBytes(const void* src, void* dst, std::int32_t count)
{
    if (!src || !dst)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    std::memcpy(dst, src, std::size_t(count));
    return kFftOk;
}

std::int32_t scaleDoubles(double* data, std::int32_t count, double factor)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    if (factor == 1.0)
        return kFftOk;
    if (factor == 0.0)
        return zeroDoubles(data, count);
    multiplyDoubles(data, count, factor);
    return kFftOk;
}

void multiplyDoubles(double* data, std::int32_t count, double factor)
{
    std::int32_t i = 0;
    if (count >= 5) {
        if ((std::uintptr_t(data) & 15) != 0)
            data[i++] *= factor;  // one element reaches a 16-byte boundary
        const std::int32_t grouped = (count - i) & ~3;
        // Long arrays are touched once: ask for them ahead without keeping them in the caches.
        const bool prefetch = grouped > 131072;
        for (const std::int32_t end = i + grouped; i < end; i += 4) {
            if (prefetch)
                _mm_prefetch(reinterpret_cast<const char*>(data + i + 4), _MM_HINT_NTA);
            data[i] *= factor;
            data[i + 1] *= factor;
            data[i + 2] *= factor;
            data[i + 3] *= factor;
        }
    }
    for (; i < count; ++i)
        data[i] *= factor;
}

} // namespace realfft
