#pragma once

#include "Core/TargetRegion.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <utility>

// Doubles as one vector value, for the clipper's inner loops. Code written with them compiles to
// pairs of SSE2 instructions in ordinary functions and to single instructions when it is inlined
// into a function built for a wider set, so one source serves every build and every lane runs
// the same operations in the same order: results do not depend on the path taken.
//
// A kernel source is compiled once in each namespace below (SimdBuilds.h). Each names its vector
// type (Vector) and defines multiplyAdd: separate rounds the product and the sum, fused and wide
// round once. maximum and minimum give the same results in all, in one instruction where the
// build allows. The fused and the wide builds therefore give the same value for every output;
// they differ only in how many outputs one instruction makes.
//
// Only the clipper's loop files include this header. The values never cross a call boundary
// (the helpers are always inlined and take them by reference), so the warning about returning
// them without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// The instruction sets of the wide build, for its regions and functions.
#define ZEL_SIMD_WIDE_ISA "avx512f,avx512dq,avx512vl,avx2,fma"

// clang refuses vectors of eight doubles in some of the inlined helpers of a file not built for
// AVX-512 as a whole (the fuzzing build); there the wide build runs the AVX2 kernels.
#if defined(__clang__) && !defined(__AVX512F__)
#define ZEL_SIMD_WIDE_LANES 0
#else
#define ZEL_SIMD_WIDE_LANES 1
#endif

namespace zel::simd {

using Double4 = double __attribute__((vector_size(32)));
using Double8 = double __attribute__((vector_size(64)));

// The bits of each: a vector of as many 64-bit integers.
template <typename V>
struct BitsOf;
template <>
struct BitsOf<Double4> {
    using Type = std::int64_t __attribute__((vector_size(32)));
};
template <>
struct BitsOf<Double8> {
    using Type = std::int64_t __attribute__((vector_size(64)));
};

template <typename V>
inline constexpr int kLanes = int(sizeof(V) / sizeof(double));

template <typename V>
[[gnu::always_inline]] inline V load(const double* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(double* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline V broadcast(double x)
{
    return V {} + x;
}

template <typename V>
[[gnu::always_inline]] inline V absolute(const V& x)
{
    using Bits = typename BitsOf<V>::Type;
    return V(Bits(x) & (Bits {} + INT64_MAX));
}

// Lanes picked from the pair (a, b), numbered 0 .. 2L - 1 across both, lane l of the result
// taking Pattern::from(l).
template <typename Pattern, typename V, int... L>
[[gnu::always_inline]] inline V pick(const V& a, const V& b, std::integer_sequence<int, L...>)
{
    return __builtin_shufflevector(a, b, Pattern::template from<V>(L)...);
}
template <typename Pattern, typename V>
[[gnu::always_inline]] inline V pick(const V& a, const V& b)
{
    return pick<Pattern>(a, b, std::make_integer_sequence<int, kLanes<V>> {});
}

// a[0], b[0], a[1], b[1] ... through the first (Half 0) or second half of each.
template <int Half>
struct Interleaved {
    template <typename V>
    static constexpr int from(int l)
    {
        return Half * kLanes<V> / 2 + l / 2 + (l % 2) * kLanes<V>;
    }
};

// The even (Phase 0) or odd lanes of a followed by b.
template <int Phase>
struct EveryOther {
    template <typename V>
    static constexpr int from(int l)
    {
        return 2 * l + Phase;
    }
};

// The lanes of a followed by b from lane S on.
template <int S>
struct From {
    template <typename V>
    static constexpr int from(int l)
    {
        return l + S;
    }
};

// Of a and b holding the samples from D before and from D after some point, the samples from that
// point: lanes taken in groups of D, alternately from a and from b. A single in-lane shuffle for
// D = 1.
template <int D>
struct Between {
    template <typename V>
    static constexpr int from(int l)
    {
        return (l / D) % 2 ? kLanes<V> + l - D : l + D;
    }
};

namespace separate {

using Vector = Double4;
inline constexpr int kWindowRegisters = 16;  // of the sixteen the build has

[[gnu::always_inline]] inline Vector multiplyAdd(const Vector& a, const Vector& b, const Vector& c)
{
    return a * b + c;
}
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) { return a * b + c; }

// The larger (smaller) of a and b; b when either is NaN.
[[gnu::always_inline]] inline Vector maximum(const Vector& a, const Vector& b) { return a > b ? a : b; }
[[gnu::always_inline]] inline Vector minimum(const Vector& a, const Vector& b) { return a < b ? a : b; }

} // namespace separate

// Everything defined in this region is built for AVX2 and FMA, so these inline into kernels
// built for it and only there.
ZEL_TARGET_REGION_BEGIN("avx2,fma")
namespace fused {

using Vector = Double4;
inline constexpr int kWindowRegisters = 16;

[[gnu::always_inline]] inline Vector multiplyAdd(const Vector& a, const Vector& b, const Vector& c)
{
    return _mm256_fmadd_pd(a, b, c);
}
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }

[[gnu::always_inline]] inline Vector maximum(const Vector& a, const Vector& b) { return _mm256_max_pd(a, b); }
[[gnu::always_inline]] inline Vector minimum(const Vector& a, const Vector& b) { return _mm256_min_pd(a, b); }

} // namespace fused
ZEL_TARGET_REGION_END

#if ZEL_SIMD_WIDE_LANES
// The same for AVX-512, eight lanes.
ZEL_TARGET_REGION_BEGIN(ZEL_SIMD_WIDE_ISA)
namespace wide {

using Vector = Double8;
inline constexpr int kWindowRegisters = 24;  // of 32, the rest for the weights and the sums

[[gnu::always_inline]] inline Vector multiplyAdd(const Vector& a, const Vector& b, const Vector& c)
{
    return _mm512_fmadd_pd(a, b, c);
}
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }

// GCC 12's _mm512_max_pd and _mm512_min_pd pass an undefined vector for the lanes a mask would
// leave, and warn about it; its builtins under them take every lane instead.
[[gnu::always_inline]] inline Vector maximum(const Vector& a, const Vector& b)
{
#if defined(__clang__)
    return _mm512_max_pd(a, b);
#else
    return __builtin_ia32_maxpd512_mask(a, b, a, 0xFF, _MM_FROUND_CUR_DIRECTION);
#endif
}
[[gnu::always_inline]] inline Vector minimum(const Vector& a, const Vector& b)
{
#if defined(__clang__)
    return _mm512_min_pd(a, b);
#else
    return __builtin_ia32_minpd512_mask(a, b, a, 0xFF, _MM_FROUND_CUR_DIRECTION);
#endif
}

} // namespace wide
ZEL_TARGET_REGION_END
#endif

} // namespace zel::simd
