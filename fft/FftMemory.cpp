/*
 * Implements the generic build's memory routines: a 64-byte aligned allocator that over-allocates
 * and keeps the raw pointer just below the block, and SSE2 zero fills, byte copies and double
 * scaling. The guarded entries run the checks of guardedFill and guardedCopy, then call the cores
 * with hostCpu(). Each copy path finishes its remainder in copyShort.
 */
#include "FftMemory.h"

#include "CpuDispatch.h"
#include "RealFft.h"

#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "StreamingMemory.h"

namespace realfft {

namespace {

// alignedAlloc and alignedFree both read this pair when called, so a block must be released while
// the pair that allocated it is still installed.
AllocatorFunctions gAllocator{std::malloc, std::free};

// Under 64 bytes: 8-byte words, the last one first, then downward from the last one aligned in dst,
// then the first one (they may overlap); under 8 bytes, single bytes from the end.
void copyShort(const unsigned char* src, unsigned char* dst, std::int32_t count)
{
    if (count < 8) {
        for (std::int32_t i = count - 1; i >= 0; --i)
            dst[i] = src[i];
        return;
    }
    // Example: count 20 with dst 3 past a multiple of 8 copies bytes 12..19 here, then offset 5
    // (bytes 5..12), then 0..7. Overlapping units write equal bytes twice.
    copyUnit<8>(src + count - 8, dst + count - 8);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(dst);
    for (std::int32_t offset = std::int32_t(((address + std::uintptr_t(count) - 8) & ~std::uintptr_t(7)) - address);
         offset > 0; offset -= 8)
        copyUnit<8>(src + offset, dst + offset);
    copyUnit<8>(src, dst);
}

// Bytes from which a copy streams: half of one core's share of the largest cache that leaf 2 lists,
// or 0 when there is none (another vendor, or no listed cache).
std::int32_t streamingCopyThreshold(const CpuInfoSource& cpu)
{
    const std::int32_t cache = lookupCacheDescriptors(cpu);
    if (cache <= 0)
        return 0;
    // The cache is divided by leaf 4's EAX bits 26 and up, plus one. Example: cache 4194304 with
    // field 3 gives 4194304 / 4 / 2 = 524288.
    const std::int32_t sharing = getMaxCpuidLeaf(cpu) >= 4 ? std::int32_t(cpu.readCpuid(4, 0).eax >> 26) + 1 : 1;
    return cache / sharing / 2;
}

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
    // Rounding raw + 71 down to a multiple of 64 leaves 8 to 71 bytes above raw, inside the 72
    // spare bytes. Example: raw 0x1008 gives 0x1040, and raw is stored at 0x1038.
    const std::uintptr_t aligned = (std::uintptr_t(raw) + 71) & ~std::uintptr_t(63);
    std::memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof raw);
    return reinterpret_cast<void*>(aligned);
}

void alignedFree(void* memory)
{
    if (!memory)
        return;
    void* raw = nullptr;
    // memory must come from alignedAlloc, because the pointer to release is read from the 8 bytes
    // stored below the block.
    std::memcpy(&raw, static_cast<char*>(memory) - 8, sizeof raw);
    gAllocator.release(raw);
}

void fillZero(void* data, std::int32_t count, const CpuInfoSource& cpu) { fillZeroSse(data, count, cpu); }

void copyBytesBody(const void* source, void* destination, std::int32_t count, const CpuInfoSource& cpu)
{
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    if (count < 64) {
        copyShort(src, dst, count);
        return;
    }
    const bool dstAlignedOnEntry = (reinterpret_cast<std::uintptr_t>(dst) & 15) == 0;
    if (!dstAlignedOnEntry) {
        // One unaligned 16-byte unit is copied, then src and dst advance only to dst's next
        // 16-byte boundary. The bytes in between are written twice, with equal values. Example:
        // dst ending in 5 gives step 11.
        copyUnit<16>(src, dst);
        const std::int32_t step = 16 - std::int32_t(reinterpret_cast<std::uintptr_t>(dst) & 15);
        src += step;
        dst += step;
        count -= step;
        if (count < 64) {
            copyShort(src, dst, count);
            return;
        }
    }
    const bool srcAligned = (reinterpret_cast<std::uintptr_t>(src) & 15) == 0;
    // Streaming is tried only from 512 KiB on, and not when this realignment also left src
    // aligned.
    if (count >= 524288 && (dstAlignedOnEntry || !srcAligned)) {
        const std::int32_t threshold = streamingCopyThreshold(cpu);
        if (threshold > 0 && count >= threshold) {
            // copyShort finishes the count that copyStreaming returns.
            count = copyStreaming(src, dst, count, 128);
            copyShort(src, dst, count);
            return;
        }
    }
    // From here dst is 16-byte aligned, so every store is aligned, and loads are aligned only when
    // src is too.
    const auto load = [srcAligned](const unsigned char* p) {
        return srcAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(p))
                          : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (; count >= 64; count -= 64, src += 64, dst += 64) {
        const __m128i a = load(src), b = load(src + 16), c = load(src + 32), d = load(src + 48);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 32), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
    for (; count >= 16; count -= 16, src += 16, dst += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(dst), load(src));
    copyShort(src, dst, count);
}

std::int32_t zeroBytes(void* data, std::int32_t count)
{
    return guardedFill(data, count, [](void* p, std::int32_t bytes) { fillZero(p, bytes, hostCpu()); });
}

std::int32_t zeroDoubles(double* data, std::int32_t count) { return zeroDoublesWith(data, count, zeroBytes); }

std::int32_t copyBytes(const void* src, void* dst, std::int32_t count)
{
    return guardedCopy(src, dst, count, [](const void* from, void* to, std::int32_t bytes) {
        copyBytesBody(from, to, bytes, hostCpu());
    });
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
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(data);
        const bool onElementBoundary = (address & 7) == 0;
        // An array on an 8-byte boundary but not a 16-byte one gets one element first, so the
        // pairs use aligned access. Example: count 11 at 8 past a multiple of 16 gives i = 1 and
        // grouped = 10 & ~3 = 8. The pairs then cover 1..8 and the tail loop covers 9 and 10.
        if (onElementBoundary && (address & 15) != 0)
            multiplyElement(data + i++, factor);  // one element reaches a 16-byte boundary
        const std::int32_t grouped = (count - i) & ~3;
        // Long arrays are touched once: ask for them ahead without keeping them in the caches.
        const bool prefetch = grouped > 131072;
        const __m128d f = _mm_set1_pd(factor);
        const auto multiplyPair = [&](double* at) {
            if (onElementBoundary)
                _mm_store_pd(at, _mm_mul_pd(_mm_load_pd(at), f));
            else
                _mm_storeu_pd(at, _mm_mul_pd(_mm_loadu_pd(at), f));
        };
        for (const std::int32_t end = i + grouped; i < end; i += 4) {
            if (prefetch)
                _mm_prefetch(reinterpret_cast<const char*>(data + i + 4), _MM_HINT_NTA);
            multiplyPair(data + i);
            multiplyPair(data + i + 2);
        }
    }
    // Handles the tail after the groups, or the whole array when count < 5.
    for (; i < count; ++i)
        multiplyElement(data + i, factor);
}

} // namespace realfft
