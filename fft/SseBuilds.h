// Members of the SSSE3 and SSE4.1 builds that the engine's tests reach directly. The two builds run
// the same code (16-byte vectors of SSE2, byte shifts of SSSE3 in the copy), each compiled for its
// own instruction set; they differ in the order from which the split tables take the two-level
// layout (17 and 19) and in the thresholds of their large-order bit reversal.
#pragma once

#include "SmallKernels.h"

#include <cstdint>

namespace realfft {

class CpuInfoSource;

namespace ssse3 {
extern const RealFftKernelTable kForwardKernels;
extern const RealFftKernelTable kInverseKernels;

// As the generic members of MediumFft.h and RealSplit.h, for n = 64 .. 65536 points with the SSE
// pass plan.
void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);
void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);
void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table);
void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table);

// zeroBytes and copyBytes of this build (checks and statuses as in FftMemory.h), and their cores,
// which ask cpu for the cache size. fillZero streams as the generic build's does; copyBytesBody
// streams from 1 MiB on, once the count reaches half the largest cache that leaf 2 lists.
std::int32_t zeroBytes(void* data, std::int32_t count);
std::int32_t copyBytes(const void* src, void* dst, std::int32_t count);
void fillZero(void* data, std::int32_t count, const CpuInfoSource& cpu);
void copyBytesBody(const void* src, void* dst, std::int32_t count, const CpuInfoSource& cpu);
} // namespace ssse3

namespace sse41 {
extern const RealFftKernelTable kForwardKernels;
extern const RealFftKernelTable kInverseKernels;

void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);
void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);
void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table);
void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table);

// zeroBytes and copyBytes of this build (checks and statuses as in FftMemory.h), and their cores,
// which ask cpu for the cache size. fillZero streams as the generic build's does; copyBytesBody
// streams from 1 MiB on, once the count reaches half the largest cache that leaf 2 lists.
std::int32_t zeroBytes(void* data, std::int32_t count);
std::int32_t copyBytes(const void* src, void* dst, std::int32_t count);
void fillZero(void* data, std::int32_t count, const CpuInfoSource& cpu);
void copyBytesBody(const void* src, void* dst, std::int32_t count, const CpuInfoSource& cpu);
} // namespace sse41

} // namespace realfft
