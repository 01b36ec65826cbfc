#include "MediumFft.h"

#include "Direction.h"
#include "PlanTables.h"

#include <bit>
#include <cstring>

namespace realfft::generic {

namespace {

// sqrt(1/2) one unit in the last place below the nearest double, as this transform has always
// used it for its eighth turns.
constexpr double kHalfSqrt2 = std::bit_cast<double>(std::uint64_t(0x3FE6A09E667F3BCCull));

// One point, as the first pass gathers them.
struct Point {
    double re, im;
};

inline Point operator+(Point a, Point b) { return {a.re + b.re, a.im + b.im}; }
inline Point operator-(Point a, Point b) { return {a.re - b.re, a.im - b.im}; }
inline Point operator*(Point a, double f) { return {a.re * f, a.im * f}; }

// Two adjacent points in pair-split layout.
struct Pair {
    double re[2], im[2];
};

inline Pair operator+(const Pair& a, const Pair& b)
{
    return {{a.re[0] + b.re[0], a.re[1] + b.re[1]}, {a.im[0] + b.im[0], a.im[1] + b.im[1]}};
}
inline Pair operator-(const Pair& a, const Pair& b)
{
    return {{a.re[0] - b.re[0], a.re[1] - b.re[1]}, {a.im[0] - b.im[0], a.im[1] - b.im[1]}};
}
inline Pair operator*(const Pair& a, double f) { return {{a.re[0] * f, a.re[1] * f}, {a.im[0] * f, a.im[1] * f}}; }

inline Pair loadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storePair(double* p, const Pair& v) { std::memcpy(p, &v, sizeof v); }

// rho: times -i forward, +i inverse.
template <Dir D>
inline Point rho(Point z)
{
    if constexpr (D == Dir::Forward)
        return {z.im, -z.re};
    else
        return {-z.im, z.re};
}
template <Dir D>
inline Pair rho(const Pair& z)
{
    if constexpr (D == Dir::Forward)
        return {{z.im[0], z.im[1]}, {-z.re[0], -z.re[1]}};
    else
        return {{-z.im[0], -z.im[1]}, {z.re[0], z.re[1]}};
}

// Times e^(-+ i pi/4) and e^(-+ 3i pi/4).
template <Dir D, typename T>
inline T omega(const T& z)
{
    return (z + rho<D>(z)) * kHalfSqrt2;
}
template <Dir D, typename T>
inline T omega3(const T& z)
{
    return (z - rho<D>(z)) * -kHalfSqrt2;
}

// x times the stored twiddle w = (cos, -sin) of each lane; its conjugate in the inverse.
template <Dir D>
inline Pair twiddled(const Pair& x, const double* w)
{
    const double* wr = w;
    const double* wi = w + 2;
    Pair y;
    for (int l = 0; l < 2; ++l) {
        if constexpr (D == Dir::Forward) {
            y.re[l] = x.re[l] * wr[l] - x.im[l] * wi[l];
            y.im[l] = x.re[l] * wi[l] + x.im[l] * wr[l];
        } else {
            y.re[l] = x.re[l] * wr[l] + x.im[l] * wi[l];
            y.im[l] = x.im[l] * wr[l] - x.re[l] * wi[l];
        }
    }
    return y;
}

// Butterflies on inputs in bit-reversed residue order (radix 4: 0, 2, 1, 3; radix 8: 0, 4, 2, 6,
// 1, 5, 3, 7); outputs in natural order.
template <Dir D, typename T>
inline void radix4(const T* u, T* y)
{
    const T s01 = u[0] + u[1], d01 = u[0] - u[1];
    const T s23 = u[2] + u[3], r23 = rho<D>(u[2] - u[3]);
    y[0] = s01 + s23;
    y[2] = s01 - s23;
    y[1] = d01 + r23;
    y[3] = d01 - r23;
}

template <Dir D, typename T>
inline void radix8(const T* u, T* y)
{
    T a[4], b[4];
    radix4<D>(u, a);
    radix4<D>(u + 4, b);
    const T b1 = omega<D>(b[1]), b2 = rho<D>(b[2]), b3 = omega3<D>(b[3]);
    y[0] = a[0] + b[0];
    y[4] = a[0] - b[0];
    y[1] = a[1] + b1;
    y[5] = a[1] - b1;
    y[2] = a[2] + b2;
    y[6] = a[2] - b2;
    y[3] = a[3] + b3;
    y[7] = a[3] - b3;
}

template <int R, Dir D, typename T>
inline void butterfly(const T* u, T* y)
{
    if constexpr (R == 4)
        radix4<D>(u, y);
    else
        radix8<D>(u, y);
}

// Twiddle multiplier of input b, the residue its sub-transform belongs to.
constexpr int kResidue4[4] = {0, 2, 1, 3};
constexpr int kResidue8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// First pass, no twiddles: gathers the inputs of each butterfly through the index table (step k
// starts at point rev(k); its inputs lie n/R apart in bit-reversed residue order) and writes the
// outputs to consecutive points of w.
template <int R, Dir D>
void firstPass(const double* src, double* w, std::int64_t n, const std::int32_t* index)
{
    const int* residue = R == 4 ? kResidue4 : kResidue8;
    const std::int64_t stride = n / R;
    for (std::int64_t k = 0; k < n / R; ++k) {
        const double* base = src + index[R == 4 ? k : 2 * k];
        Point u[R], y[R];
        for (int b = 0; b < R; ++b) {
            const double* p = base + 2 * residue[b] * stride;
            u[b] = {p[0], p[1]};
        }
        butterfly<R, D>(u, y);
        for (int q = 0; q < R / 2; ++q)
            storePair(w + 4 * (k * (R / 2) + q), {{y[2 * q].re, y[2 * q + 1].re}, {y[2 * q].im, y[2 * q + 1].im}});
    }
}

// A later pass of radix R over groups of R span points; returns the twiddle stream after its segment.
// The last pass, whose single group is the whole array, writes dst interleaved instead of w in
// pair-split layout; where w is dst it rewrites the very blocks it has just read.
template <int R, Dir D, bool Last>
const double* laterPass(double* w, double* dst, std::int64_t n, std::int64_t span, const double* twiddles)
{
    const int* residue = R == 4 ? kResidue4 : kResidue8;
    constexpr int kRecord = 4 * (R - 1);
    for (std::int64_t group = 0; group < n; group += R * span) {
        const double* record = twiddles;
        for (std::int64_t j = 0; j < span; j += 2, record += kRecord) {
            double* at = w + 2 * (group + j);
            Pair u[R], y[R];
            u[0] = loadPair(at);
            for (int b = 1; b < R; ++b)
                u[b] = twiddled<D>(loadPair(at + 2 * b * span), record + 4 * (residue[b] - 1));
            butterfly<R, D>(u, y);
            for (int k = 0; k < R; ++k) {
                if constexpr (Last) {
                    double* out = dst + 2 * (j + k * span);
                    out[0] = y[k].re[0];
                    out[1] = y[k].im[0];
                    out[2] = y[k].re[1];
                    out[3] = y[k].im[1];
                } else {
                    storePair(at + 2 * k * span, y[k]);
                }
            }
        }
    }
    return twiddles + kRecord * (span / 2);
}

template <Dir D>
void mediumComplex(const double* src, double* dst, std::int64_t n, const double* twiddles,
                   const std::int32_t* index, double* work)
{
    const bool dstIsWorkspace = src != dst && (reinterpret_cast<std::uintptr_t>(dst) & 15) == 0;
    double* w = dstIsWorkspace ? dst : work;
    const std::int32_t p = std::countr_zero(std::uint64_t(n));
    const PassPlan plan = genericPassPlan(p);

    std::int64_t span = plan.radix[0];
    if (span == 8)
        firstPass<8, D>(src, w, n, index);
    else
        firstPass<4, D>(src, w, n, index);
    for (std::int32_t pass = 1; pass < plan.count; ++pass) {
        const bool last = pass == plan.count - 1;
        const std::int32_t radix = plan.radix[pass];
        if (last)
            twiddles = radix == 8 ? laterPass<8, D, true>(w, dst, n, span, twiddles)
                                  : laterPass<4, D, true>(w, dst, n, span, twiddles);
        else
            twiddles = radix == 8 ? laterPass<8, D, false>(w, dst, n, span, twiddles)
                                  : laterPass<4, D, false>(w, dst, n, span, twiddles);
        span *= radix;
    }
}

} // namespace

void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    mediumComplex<Dir::Forward>(src, dst, n, twiddles, index, work);
}

void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    mediumComplex<Dir::Inverse>(src, dst, n, twiddles, index, work);
}

} // namespace realfft::generic
