// The large-order complex transforms of each build (LargeTransform.h): the half-length complex
// transform of the real orders from 16 (generic build), 18 (SSSE3 and SSE4.1 builds) or 19 (AVX
// build) to 28.
//
// Each computes dst[k] = sum_j src[j] e^(-2 pi i jk/n) (inverse: +) for n = 2^m interleaved points,
// in natural order, times the plan's factor when the plan scales that direction. src may be dst; a
// separate src (not overlapping dst) is left unchanged. plan is the same build's plan of real order
// m + 1; work is the call's work buffer of the plan's workBytes, 64-byte aligned.
#pragma once

#include "RealFft.h"

#include <cstdint>

namespace realfft {

namespace generic {
void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
} // namespace generic

namespace ssse3 {
void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
} // namespace ssse3

namespace sse41 {
void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
} // namespace sse41

namespace avx {
void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work);
} // namespace avx

} // namespace realfft
