// Members of the SSSE3 and SSE4.1 builds that the engine's tests reach directly. The two builds run
// the same code (16-byte vectors of SSE2), each compiled for its own instruction set; they differ in
// the order from which the split tables take the two-level layout (17 and 19), and the SSE4.1 build
// clears plan headers with a fill of its own.
#pragma once

#include "SmallKernels.h"

#include <cstdint>

namespace realfft {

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

// zeroBytes of this build (checks and statuses as in FftMemory.h), and its core: clears count >= 1
// bytes at any alignment, with 16-byte stores from the first 16-byte boundary on; returns data.
std::int32_t zeroBytes(void* data, std::int32_t count);
void* zeroFillKernel(void* data, std::int32_t count);
} // namespace sse41

} // namespace realfft
