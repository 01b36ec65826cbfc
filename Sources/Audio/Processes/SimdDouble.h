#pragma once

#include "Core/TargetRegion.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Four doubles as one value, for the clipper's inner loops. Code written with it compiles to pairs
// of SSE2 instructions in ordinary functions and to single AVX instructions when it is inlined
// into a function built for AVX, so one source serves both and every lane runs the same
// operations in the same order: results do not depend on the path taken.
//
// Kernels that also have a build for AVX2 and FMA form their products with multiplyAdd, which
// each of the two namespaces below defines: separate rounds the product and the sum, fused
// rounds once. maximum and minimum give the same results in both, in one instruction where the
// build allows. A kernel source is compiled once in each (SimdBuilds.h); within a build, results
// still do not depend on the path taken.
//
// Only the clipper's loop files include this header. The values never cross a call boundary
// (the helpers are always inlined and take them by reference), so the warning about returning
// them without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zel::simd {

using Double4 = double __attribute__((vector_size(32)));
using Bits4 = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Double4 load(const double* p)
{
    Double4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store(double* p, const Double4& v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline Double4 broadcast(double x) { return Double4 { x, x, x, x }; }

[[gnu::always_inline]] inline Double4 absolute(const Double4& x)
{
    return Double4(Bits4(x) & Bits4 { INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX });
}

// Whether the processor and the system support AVX; asked once.
inline bool hasAvx() noexcept
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

// Whether they also support AVX2 and fused multiply-adds; asked once.
inline bool hasAvx2Fma() noexcept
{
    static const bool fma = [] {
        __builtin_cpu_init();
        return hasAvx() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return fma;
}

namespace separate {

[[gnu::always_inline]] inline Double4 multiplyAdd(const Double4& a, const Double4& b, const Double4& c)
{
    return a * b + c;
}
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) { return a * b + c; }

// The larger (smaller) of a and b; b when either is NaN.
[[gnu::always_inline]] inline Double4 maximum(const Double4& a, const Double4& b) { return a > b ? a : b; }
[[gnu::always_inline]] inline Double4 minimum(const Double4& a, const Double4& b) { return a < b ? a : b; }

} // namespace separate

// Everything defined in this region is built for AVX2 and FMA, so these inline into kernels
// built for it and only there.
ZEL_TARGET_REGION_BEGIN("avx2,fma")
namespace fused {

[[gnu::always_inline]] inline Double4 multiplyAdd(const Double4& a, const Double4& b, const Double4& c)
{
    return _mm256_fmadd_pd(a, b, c);
}
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }

[[gnu::always_inline]] inline Double4 maximum(const Double4& a, const Double4& b) { return _mm256_max_pd(a, b); }
[[gnu::always_inline]] inline Double4 minimum(const Double4& a, const Double4& b) { return _mm256_min_pd(a, b); }

} // namespace fused
ZEL_TARGET_REGION_END

} // namespace zel::simd
