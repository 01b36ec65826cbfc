// Members of the AVX build (dispatch slot 4) that the engine's tests reach directly. The build works
// on 32-byte vectors of four doubles, AVX without FMA or AVX2: its direct real kernels serve orders
// 0 to 4, complex kernels of 16 to 64 points with the real split orders 5 to 7, and the medium
// transform orders 8 to 18.
#pragma once

#include "RealFft.h"
#include "SmallKernels.h"

#include <cstdint>

namespace realfft::avx {

extern const RealFftKernelTable kForwardKernels;
extern const RealFftKernelTable kInverseKernels;

// As the generic members of MediumFft.h, for n = 128 .. 131072 points with the AVX pass plan; the
// working buffer is dst when the call is out of place and dst is 32-byte aligned, else work (16 n
// bytes, 32-byte aligned). From 2048 points on, the passes up to a span of 1024 points run block by
// block over blocks of 1024 points.
void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);
void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);

// As the generic members of RealSplit.h, four bins per vector, for halfLength >= 16; the two-level
// table layout from order 17.
void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table);
void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table);

// The forward transform of the medium orders with a direct split table: the medium transform with
// its result left as quads in its working buffer, scaled there when the plan says so, then the
// split from the quads into the packed spectrum in dst. The same values as mediumComplexForward,
// scaleDoubles and splitRealSpectrum after X_0 and X_(N/2), without interleaving the points in
// between. src may equal dst; work as for mediumComplexForward.
void splitQuadsToRealSpectrum(const double* quads, double* dst, std::int32_t halfLength, const double* table);
void mediumRealForward(const double* src, double* dst, std::int32_t halfLength, const RealFftPlan& plan,
                       double* work);

// The inverse of the medium orders with a direct split table: the merge of the packed spectrum src
// (bins 0 .. M - 1, M = halfLength) written to dst as quads whose lanes hold the points 4q, 4q + 2,
// 4q + 1, 4q + 3, then the medium inverse from there, whose first pass takes its points in that
// lane order. The same values as mergeRealSpectrum followed by mediumComplexInverse in place, with
// one round of shuffles fewer. src may equal dst; work as for mediumComplexInverse.
void mergeRealSpectrumToUnpackedQuads(const double* src, double* quads, std::int32_t halfLength, const double* table);
void mediumRealInverse(const double* src, double* dst, std::int32_t halfLength, const RealFftPlan& plan,
                       double* work);

// scaleDoubles (checks and statuses as in FftMemory.h) with this build's multiplying loop.
std::int32_t scaleDoubles(double* data, std::int32_t count, double factor);

// This build's guarded fills and copy (checks and statuses as in FftMemory.h): fills above 2 MiB
// take fillZeroStreaming with the largest cache from getMaxCacheSize, others fillZeroPlain; copies
// of 32 KiB and more take copyBytesString, others copyBytesPlain.
std::int32_t zeroBytes(void* data, std::int32_t count);
std::int32_t zeroDoubles(double* data, std::int32_t count);
std::int32_t copyBytes(const void* src, void* dst, std::int32_t count);

// The cores: no checks, count >= 1, src and dst not overlapping. fillZeroStreaming streams when
// count exceeds both 2 MiB and cacheBytes (> 0), and is fillZeroPlain otherwise.
void fillZeroStreaming(void* data, std::int32_t count, std::int32_t cacheBytes);
void fillZeroPlain(void* data, std::int32_t count);
void copyBytesPlain(const void* src, void* dst, std::int32_t count);
void copyBytesString(const void* src, void* dst, std::int32_t count);

} // namespace realfft::avx
