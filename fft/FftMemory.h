// The engine's own memory routines: 64-byte aligned allocation for work buffers, and the guarded
// fills, copies and scaling of the generic build that the plans and transforms use. Each build has
// fills and copies of its own (SseBuilds.h, AvxBuild.h); all of them go around the caches with
// non-temporal stores when a fill or copy is much larger than the largest cache.
#pragma once

#include "RealFft.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace realfft {

class CpuInfoSource;

// Memory of at least bytes bytes at a multiple of 64, or null when bytes < 1 or the allocation
// function fails. alignedFree ignores null.
void* alignedAlloc(std::int32_t bytes);
void alignedFree(void* memory);

// The functions behind alignedAlloc and alignedFree (the C heap's malloc and free). Tests replace
// them to see allocation failures; nothing else does.
struct AllocatorFunctions {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* memory);
};
AllocatorFunctions setAllocatorFunctions(AllocatorFunctions functions);  // returns the previous pair

// Guarded entries: -8 for a null array, -6 for a count below 1 (nothing is written then), else 0.
std::int32_t zeroBytes(void* data, std::int32_t count);
std::int32_t zeroDoubles(double* data, std::int32_t count);
std::int32_t copyBytes(const void* src, void* dst, std::int32_t count);  // src and dst must not overlap

// The cores behind them, which ask cpu for the cache size (the entries ask this processor). No
// checks, count >= 1.
// fillZero streams when more than 512 KiB remain past the 16-byte boundary and at least the size of
// the largest cache that leaf 2 lists.
void fillZero(void* data, std::int32_t count, const CpuInfoSource& cpu);
// copyBytesBody streams from 512 KiB on, once the count reaches half of one core's share of that
// cache; otherwise 16-byte units with aligned stores.
void copyBytesBody(const void* src, void* dst, std::int32_t count, const CpuInfoSource& cpu);

// The checks of every build's guarded entries: -8 for a null array, -6 for a count below 1 (and
// nothing written), else the core runs and the status is 0.
template <typename Core>
std::int32_t guardedFill(void* data, std::int32_t count, Core core)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    core(data, count);
    return kFftOk;
}
template <typename Core>
std::int32_t guardedCopy(const void* src, void* dst, std::int32_t count, Core core)
{
    if (!src || !dst)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    core(src, dst, count);
    return kFftOk;
}

// zeroDoubles of a build from its guarded byte fill. From 2^28 doubles on the byte count leaves 32
// bits: such fills go in pieces.
template <typename ZeroBytes>
std::int32_t zeroDoublesWith(double* data, std::int32_t count, ZeroBytes zeroBytes)
{
    if (!data || count < 1)
        return zeroBytes(data, count);  // its statuses
    constexpr std::int64_t kLargestPiece = std::int64_t(1) << 30;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    for (std::int64_t left = std::int64_t(count) * 8; left > 0;) {
        const std::int32_t piece = std::int32_t(left < kLargestPiece ? left : kLargestPiece);
        zeroBytes(bytes, piece);
        bytes += piece;
        left -= piece;
    }
    return kFftOk;
}

// Multiplies count doubles in place by factor: 1.0 leaves them untouched, 0.0 and -0.0 store +0.0
// everywhere (also over NaN and infinity), anything else (NaN too) multiplies.
std::int32_t scaleDoubles(double* data, std::int32_t count, double factor);

// The multiplying core of scaleDoubles: no checks, count >= 1. Like scaleDoubles it takes arrays
// at any byte address.
void multiplyDoubles(double* data, std::int32_t count, double factor);

// One element of an array that callers may place off an 8-byte boundary: a plain double access
// there is undefined, a byte copy compiles to the same single load and store.
inline void multiplyElement(double* at, double factor)
{
    double value;
    std::memcpy(&value, at, sizeof value);
    value *= factor;
    std::memcpy(at, &value, sizeof value);
}

} // namespace realfft
