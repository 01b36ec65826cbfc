// The complex transform of n = 64 .. 16384 points behind the generic build's medium orders: radix-8
// and radix-4 decimation in time, the bit reversal folded into the first pass through the plan's
// index table, every later pass reading its twiddles from the plan's stream in the order they are
// stored. Between passes the points live in pair-split layout (points 2q, 2q+1 as re, re, im, im),
// so every butterfly works on two adjacent points at once.
#pragma once

#include <cstdint>

namespace realfft::generic {

// dst[k] = sum_j src[j] e^(-2 pi i jk/n), natural order, unscaled; src and dst hold n interleaved
// complex values and may be the same array (a separate src is not modified). The passes run in dst
// when the call is out of place and dst is 16-byte aligned, otherwise in work (16 n bytes, 16-byte
// aligned).
void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);

// The same with e^(+2 pi i jk/n).
void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work);

} // namespace realfft::generic
