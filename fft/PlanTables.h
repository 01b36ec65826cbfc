// The tables that plan initialisation computes once, so that the transforms only read them.
//
// Every twiddle comes from a quarter-wave sine table through exact symmetries, never from a
// trigonometric call of its own: orders up to 10 read the engine's constant 1024-point table,
// larger orders a table of their own order built in the initialisation buffer.
#pragma once

#include "PlanSizes.h"

#include <cstdint>

namespace realfft {

// s[j] = sin(2 pi j / 2^order) for j = 0 .. 2^order / 4.
struct SineTable {
    const double* values;
    std::int32_t order;
};

// The constant table of order 10 (257 values, the last exactly 1.0).
SineTable constantSineTable();

// Writes the quarter-wave table of an order (>= 11) at destination, which must be 8-byte aligned.
SineTable buildSineTable(std::int32_t order, double* destination);

struct Twiddle {
    double re;  // cos(2 pi a / P)
    double im;  // -sin(2 pi a / P)
};

// w(a, P) = e^(-2 pi i a / P) for P = 2^log2P <= 2^sine.order.
Twiddle twiddle(const SineTable& sine, std::int64_t a, std::int32_t log2P);

// Radices of the medium transform's passes in run order, for 2^p points (p >= 4). Each build has
// its own plan; its twiddle stream follows it.
struct PassPlan {
    std::int32_t count;
    std::int32_t radix[8];
};
PassPlan genericPassPlan(std::int32_t p);
PassPlan ssePassPlan(std::int32_t p);  // the SSSE3 and SSE4.1 builds
PassPlan avxPassPlan(std::int32_t p);

// Each builder writes at destination and returns where the next table starts: its end rounded up
// to 64 bytes.

// n/4 + 1 entries for n = 2^m points: entry k = 2 rev(k) over m - 2 bits, then a terminating 0.
unsigned char* buildIndexTable(std::int32_t m, std::int32_t* destination);

// The twiddles of every pass but the first of a 2^p-point transform with the given passes, in the
// order the passes read them: records of recordWidth consecutive positions (2, or 4 in the AVX
// build), per multiplier the recordWidth cosines then the recordWidth negated sines. Reserves
// 16 2^p bytes; writes nothing for p <= 3.
unsigned char* buildTwiddleStream(std::int32_t p, const PassPlan& passes, std::int32_t recordWidth,
                                  const SineTable& sine, double* destination);

// The split tables of a real order: the direct layout below the build's two-level order, else 512
// fine entries and N/2048 coarse ones.
unsigned char* buildForwardSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination);
unsigned char* buildInverseSplitTable(const BuildTraits& build, std::int32_t order, const SineTable& sine,
                                      double* destination);

} // namespace realfft
