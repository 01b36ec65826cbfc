// The butterflies of the medium transforms of the SSE and AVX builds, on points in split layout: a
// vector V holds the real parts of 2 (SSE) or 4 (AVX) consecutive points and a second one their
// imaginary parts, and each operation works on all of those points at once.
//
// The arithmetic is the generic transform's, operation for operation (a + rho(b) is formed as one
// sum per part, which gives the same bits as the generic build's rotation followed by the sum), so
// that builds running the same passes give the same results.
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage). Include the standard headers first.
#pragma once

#include "Direction.h"

#include <bit>
#include <cstdint>

namespace realfft {
namespace {

// sqrt(1/2) one unit in the last place below the nearest double, as the medium and block
// transforms have always used it for their eighth turns; the outer stages of the large-order path
// use the nearest double. Template arguments name it by its bits: not every compiler takes a
// double there.
using ConstantBits = std::uint64_t;
constexpr ConstantBits kHalfSqrt2Bits = 0x3FE6A09E667F3BCCull;
constexpr ConstantBits kNearestHalfSqrt2Bits = 0x3FE6A09E667F3BCDull;
constexpr double kNearestHalfSqrt2 = std::bit_cast<double>(kNearestHalfSqrt2Bits);

// Vectors of two and four doubles (GCC's vector extension, which gives them the arithmetic
// operators; the intrinsics' __m128d and __m256d convert to and from them).
typedef double Double2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

template <typename V>
struct Split {
    V re, im;
};

template <typename V>
inline Split<V> operator+(const Split<V>& a, const Split<V>& b)
{
    return {a.re + b.re, a.im + b.im};
}
template <typename V>
inline Split<V> operator-(const Split<V>& a, const Split<V>& b)
{
    return {a.re - b.re, a.im - b.im};
}

// a + rho(b) and a - rho(b), rho being the multiplication by -i (forward) or +i (inverse).
template <Dir D, typename V>
inline Split<V> addRho(const Split<V>& a, const Split<V>& b)
{
    if constexpr (D == Dir::Forward)
        return {a.re + b.im, a.im - b.re};
    else
        return {a.re - b.im, a.im + b.re};
}
template <Dir D, typename V>
inline Split<V> subRho(const Split<V>& a, const Split<V>& b)
{
    if constexpr (D == Dir::Forward)
        return {a.re - b.im, a.im + b.re};
    else
        return {a.re + b.im, a.im - b.re};
}

// Times e^(-+ i pi/4), as (z + rho(z)) c, and times e^(-+ 3i pi/4), as (z - rho(z)) (-c), c being
// sqrt(1/2) as the caller rounds it.
template <Dir D, ConstantBits CBits, typename V>
inline Split<V> omega(const Split<V>& z)
{
    constexpr double C = std::bit_cast<double>(CBits);
    if constexpr (D == Dir::Forward)
        return {(z.re + z.im) * C, (z.im - z.re) * C};
    else
        return {(z.re - z.im) * C, (z.im + z.re) * C};
}
template <Dir D, ConstantBits CBits, typename V>
inline Split<V> omega3(const Split<V>& z)
{
    constexpr double C = std::bit_cast<double>(CBits);
    if constexpr (D == Dir::Forward)
        return {(z.re - z.im) * -C, (z.im + z.re) * -C};
    else
        return {(z.re + z.im) * -C, (z.im - z.re) * -C};
}

// x times the stored twiddle w = (cos, -sin), or its conjugate in the inverse.
template <Dir D, typename V>
inline Split<V> twiddled(const Split<V>& x, V wr, V wi)
{
    if constexpr (D == Dir::Forward)
        return {x.re * wr - x.im * wi, x.re * wi + x.im * wr};
    else
        return {x.re * wr + x.im * wi, x.im * wr - x.re * wi};
}

// Butterflies on inputs in bit-reversed residue order (radix 4: 0, 2, 1, 3; radix 8: 0, 4, 2, 6,
// 1, 5, 3, 7); outputs in natural order, handed to out(k, value) as soon as they are formed, two at
// a time, so that few values are live at once.
template <Dir D, typename V, typename Out>
inline void radix4(const Split<V>* u, Out out)
{
    const Split<V> s01 = u[0] + u[1], s23 = u[2] + u[3];
    out(0, s01 + s23);
    out(2, s01 - s23);
    const Split<V> d01 = u[0] - u[1], d23 = u[2] - u[3];
    out(1, addRho<D>(d01, d23));
    out(3, subRho<D>(d01, d23));
}

template <Dir D, ConstantBits C, typename V, typename Out>
inline void radix8(const Split<V>* u, Out out)
{
    Split<V> a[4], b[4];
    radix4<D>(u, [&a](int k, const Split<V>& v) { a[k] = v; });
    radix4<D>(u + 4, [&b](int k, const Split<V>& v) { b[k] = v; });
    out(0, a[0] + b[0]);
    out(4, a[0] - b[0]);
    out(2, addRho<D>(a[2], b[2]));
    out(6, subRho<D>(a[2], b[2]));
    const Split<V> b1 = omega<D, C>(b[1]);
    out(1, a[1] + b1);
    out(5, a[1] - b1);
    const Split<V> b3 = omega3<D, C>(b[3]);
    out(3, a[3] + b3);
    out(7, a[3] - b3);
}

template <int R, Dir D, ConstantBits C = kHalfSqrt2Bits, typename V, typename Out>
inline void butterfly(const Split<V>* u, Out out)
{
    if constexpr (R == 4)
        radix4<D>(u, out);
    else
        radix8<D, C>(u, out);
}

// The same, into an array of outputs.
template <int R, Dir D, ConstantBits C = kHalfSqrt2Bits, typename V>
inline void butterfly(const Split<V>* u, Split<V>* y)
{
    butterfly<R, D, C>(u, [y](int k, const Split<V>& v) { y[k] = v; });
}

// The residue whose sub-transform input b of a butterfly belongs to (its twiddle multiplier).
template <int R>
constexpr int residue(int b)
{
    constexpr int kResidue4[4] = {0, 2, 1, 3};
    constexpr int kResidue8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return R == 4 ? kResidue4[b] : kResidue8[b];
}

} // namespace
} // namespace realfft
