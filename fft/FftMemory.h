// The engine's own memory routines: 64-byte aligned allocation for work buffers, and the guarded
// fills, copies and scaling that the plans and transforms use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace realfft {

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

// Multiplies count doubles in place by factor: 1.0 leaves them untouched, 0.0 and -0.0 store +0.0
// everywhere (also over NaN and infinity), anything else (NaN too) multiplies.
std::int32_t scaleDoubles(double* data, std::int32_t count, double factor);

// The multiplying core of scaleDoubles: no checks, count >= 1.
void multiplyDoubles(double* data, std::int32_t count, double factor);

} // namespace realfft
