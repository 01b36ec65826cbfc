// The networks of the small kernels: straight-line transforms of 1 to 32 points, written once and
// compiled into every build. The generic, SSSE3 and SSE4.1 builds take all their small kernels from
// here, the AVX build its direct real kernels and its complex kernels of up to 4 points.
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage), so that no build runs code compiled for another. Include the standard
// headers first.
#pragma once

#include "Direction.h"
#include "SmallKernels.h"

namespace realfft {
namespace {

// Every network below reads all of its inputs into locals before it stores the first output,
// which makes it correct in place; with sizes fixed at compile time the loops unroll into
// straight-line code.

struct Cx {
    double re, im;
};
inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, double f) { return {a.re * f, a.im * f}; }

// sin(k pi / 32) for k = 0 .. 16 as the kernels store them: the nearest doubles, except sin(pi/16)
// and sin(3 pi/32), one unit in the last place below.
constexpr double kSinPi32[17] = {
    0.0, 0.0980171403295606, 0.19509032201612825, 0.29028467725446233, 0.3826834323650898,
    0.47139673682599764, 0.5555702330196022, 0.6343932841636455, 0.7071067811865476, 0.773010453362737,
    0.8314696123025452, 0.881921264348355, 0.9238795325112867, 0.9569403357322088, 0.9807852804032304,
    0.9951847266721969, 1.0,
};

constexpr double kCos45 = kSinPi32[8];

// Multiplication by the quarter turn: -i forward, +i inverse. Costs no product.
template <Dir D>
inline Cx quarter(Cx z)
{
    if constexpr (D == Dir::Forward)
        return {z.im, -z.re};
    else
        return {-z.im, z.re};
}

// z times w^e, w = e^(-+ 2 pi i / 32) (minus forward), that is a turn by e steps of pi/16: whole
// quarter turns are exact, the rest uses the first-quadrant constants.
template <Dir D>
inline Cx rotate(Cx z, int e)
{
    e &= 31;
    for (int q = e / 8; q > 0; --q)
        z = quarter<D>(z);
    const int r = e % 8;
    if (r == 0)
        return z;
    if (r == 4) {  // eighth turn: one product per part
        if constexpr (D == Dir::Forward)
            return {(z.re + z.im) * kCos45, (z.im - z.re) * kCos45};
        else
            return {(z.re - z.im) * kCos45, (z.im + z.re) * kCos45};
    }
    const double c = kSinPi32[16 - 2 * r], s = kSinPi32[2 * r];
    if constexpr (D == Dir::Forward)
        return {z.re * c + z.im * s, z.im * c - z.re * s};
    else
        return {z.re * c - z.im * s, z.im * c + z.re * s};
}

// z times w^e, w = e^(-+ 2 pi i / points) (minus forward), as one general product whatever the
// angle: the products by its cosine and sine, then one sum per part. points divides 64.
template <Dir D>
inline Cx generalRotate(Cx z, int e, int points)
{
    const int steps = (e * (64 / points)) & 63;  // the angle in steps of pi/32
    const int r = steps % 16;
    const double lo = kSinPi32[r], hi = kSinPi32[16 - r];
    double c = 0, s = 0;
    switch (steps / 16) {
    case 0: c = hi; s = lo; break;
    case 1: c = -lo; s = hi; break;
    case 2: c = -hi; s = -lo; break;
    default: c = lo; s = -hi; break;
    }
    if constexpr (D == Dir::Forward)
        return {z.re * c + z.im * s, z.im * c - z.re * s};
    else
        return {z.re * c - z.im * s, z.im * c + z.re * s};
}

// Split-radix decimation in frequency of M <= 16 points: the even outputs from the half-size
// transform of the sums, outputs 4k+1 and 4k+3 from quarter-size transforms of the twiddled
// differences.
template <int M, Dir D>
void splitRadix(const Cx* z, Cx* out)
{
    if constexpr (M == 1) {
        out[0] = z[0];
    } else if constexpr (M == 2) {
        out[0] = z[0] + z[1];
        out[1] = z[0] - z[1];
    } else {
        Cx sums[M / 2], odd1[M / 4], odd3[M / 4];
        for (int n = 0; n < M / 2; ++n)
            sums[n] = z[n] + z[n + M / 2];
        for (int n = 0; n < M / 4; ++n) {
            const Cx u = z[n] - z[n + M / 2];
            const Cx v = quarter<D>(z[n + M / 4] - z[n + 3 * M / 4]);
            odd1[n] = rotate<D>(u + v, n * 32 / M);
            odd3[n] = rotate<D>(u - v, 3 * n * 32 / M);
        }
        Cx even[M / 2], x1[M / 4], x3[M / 4];
        splitRadix<M / 2, D>(sums, even);
        splitRadix<M / 4, D>(odd1, x1);
        splitRadix<M / 4, D>(odd3, x3);
        for (int k = 0; k < M / 2; ++k)
            out[2 * k] = even[k];
        for (int k = 0; k < M / 4; ++k) {
            out[4 * k + 1] = x1[k];
            out[4 * k + 3] = x3[k];
        }
    }
}

// The twiddles of the 32-point transform's first pass: w^0 and the quarter turn w^8 cost nothing,
// every other angle is a general product (eighth turns included).
template <Dir D>
inline Cx twiddle32(Cx z, int e)
{
    return e % 8 == 0 ? rotate<D>(z, e) : generalRotate<D>(z, e, 32);
}

// 32 points as 4 x 2 x 4: a radix-4 pass with twiddles w^(jk), a radix-2 pass with w^(4j), and
// 4-point transforms whose outputs land at their natural positions.
template <Dir D>
void transform32(const Cx* z, Cx* out)
{
    Cx y[4][8];
    for (int j = 0; j < 8; ++j) {
        const Cx a = z[j], b = z[j + 8], c = z[j + 16], d = z[j + 24];
        const Cx t0 = a + c, t1 = a - c, t2 = b + d, t3 = quarter<D>(b - d);
        y[0][j] = t0 + t2;
        y[1][j] = twiddle32<D>(t1 + t3, j);
        y[2][j] = twiddle32<D>(t0 - t2, 2 * j);
        y[3][j] = twiddle32<D>(t1 - t3, 3 * j);
    }
    for (int k = 0; k < 4; ++k) {
        Cx u[4], v[4];
        for (int j = 0; j < 4; ++j) {
            u[j] = y[k][j] + y[k][j + 4];
            v[j] = rotate<D>(y[k][j] - y[k][j + 4], 4 * j);
        }
        Cx xu[4], xv[4];
        splitRadix<4, D>(u, xu);
        splitRadix<4, D>(v, xv);
        for (int m = 0; m < 4; ++m) {
            out[8 * m + k] = xu[m];
            out[8 * m + 4 + k] = xv[m];
        }
    }
}

template <int M, Dir D>
void complexTransform(const Cx* z, Cx* out)
{
    if constexpr (M == 32)
        transform32<D>(z, out);
    else
        splitRadix<M, D>(z, out);
}

template <int J, Dir D, bool Scaled>
void complexKernel(const double* src, double* dst, double factor)
{
    constexpr int M = 1 << J;
    Cx z[M], out[M];
    for (int n = 0; n < M; ++n)
        z[n] = {src[2 * n], src[2 * n + 1]};
    complexTransform<M, D>(z, out);
    for (int k = 0; k < M; ++k) {
        const Cx v = Scaled ? out[k] * factor : out[k];
        dst[2 * k] = v.re;
        dst[2 * k + 1] = v.im;
    }
}

template <int J, Dir D>
void complexUnscaled(const double* src, double* dst)
{
    complexKernel<J, D, false>(src, dst, 1.0);
}

template <int J, Dir D>
void complexScaled(const double* src, double* dst, double factor)
{
    complexKernel<J, D, true>(src, dst, factor);
}

// Forward real transform of N >= 4 samples after its first stage: a[n] = x_n + x_(n+N/2) carry the
// even bins (a real transform of half the size), b[n] = x_n - x_(n+N/2) the odd bins (a complex
// transform of N/4 points of (b_n - i b_(n+N/4)) w^n; its outputs are bins 4k+1, or the conjugates
// of bins N-4k-1 beyond N/2).
template <int N>
void realForwardFrom(const double* a, const double* b, double* packed);

template <int N>
void realForward(const double* x, double* packed)
{
    if constexpr (N == 1) {
        packed[0] = x[0];
    } else if constexpr (N == 2) {
        packed[0] = x[0] + x[1];
        packed[1] = x[0] - x[1];
    } else {
        double a[N / 2], b[N / 2];
        for (int n = 0; n < N / 2; ++n) {
            a[n] = x[n] + x[n + N / 2];
            b[n] = x[n] - x[n + N / 2];
        }
        realForwardFrom<N>(a, b, packed);
    }
}

template <int N>
void realForwardFrom(const double* a, const double* b, double* packed)
{
    double even[N / 2];
    realForward<N / 2>(a, even);
    packed[0] = even[0];
    packed[1] = even[1];
    for (int k = 1; k < N / 4; ++k) {
        packed[4 * k] = even[2 * k];
        packed[4 * k + 1] = even[2 * k + 1];
    }
    Cx z[N / 4], odd[N / 4];
    for (int n = 0; n < N / 4; ++n)
        z[n] = rotate<Dir::Forward>(Cx{b[n], -b[n + N / 4]}, n * 32 / N);
    splitRadix<N / 4, Dir::Forward>(z, odd);
    for (int k = 0; k < N / 4; ++k) {
        const int bin = 4 * k + 1;
        if (bin < N / 2) {
            packed[2 * bin] = odd[k].re;
            packed[2 * bin + 1] = odd[k].im;
        } else {
            packed[2 * (N - bin)] = odd[k].re;
            packed[2 * (N - bin) + 1] = -odd[k].im;
        }
    }
}

template <int Order, bool Scaled>
void directForwardKernel(const double* src, double* dst, double factor)
{
    constexpr int N = 1 << Order;
    double out[N];
    if constexpr (N == 1) {
        out[0] = Scaled ? factor * src[0] : src[0];
    } else if constexpr (N == 2) {
        out[0] = src[0] + src[1];
        out[1] = src[0] - src[1];
        if (Scaled) {
            out[0] *= factor;
            out[1] *= factor;
        }
    } else {
        double a[N / 2], b[N / 2];
        for (int n = 0; n < N / 2; ++n) {
            a[n] = src[n] + src[n + N / 2];
            b[n] = src[n] - src[n + N / 2];
            if (Scaled) {
                a[n] *= factor;
                b[n] *= factor;
            }
        }
        realForwardFrom<N>(a, b, out);
    }
    for (int i = 0; i < N; ++i)
        dst[i] = out[i];
}

// Inverse real transform of a packed spectrum of N >= 4 values, decimated in frequency: the even
// samples are the half-size inverse of G_m = X_m + conj X_(N/2-m), the odd samples that of
// H_m = (X_m - conj X_(N/2-m)) e^(+2 pi i m/N). The first stage forms the sums and differences,
// then the twiddle products follow.
template <int N>
void realInverse(const double* packed, double* x);

template <int N, bool Scaled>
void realInverseStages(const double* y, double* x, double factor)
{
    double g[N / 2], h[N / 2];
    g[0] = y[0] + y[1];
    h[0] = y[0] - y[1];
    g[1] = 2.0 * y[N / 2];
    h[1] = 2.0 * y[N / 2 + 1];
    Cx d[N / 4];
    for (int m = 1; m < N / 4; ++m) {
        const double re = y[2 * m], im = y[2 * m + 1];
        const double reMirror = y[N - 2 * m], imMirror = y[N - 2 * m + 1];
        g[2 * m] = re + reMirror;
        g[2 * m + 1] = im - imMirror;
        d[m] = {re - reMirror, im + imMirror};
    }
    if (Scaled) {
        for (int i = 0; i < 2; ++i) {
            g[i] *= factor;
            h[i] *= factor;
        }
        for (int m = 1; m < N / 4; ++m) {
            g[2 * m] *= factor;
            g[2 * m + 1] *= factor;
            d[m] = d[m] * factor;
        }
    }
    h[1] = -h[1];  // H_(N/4) = -2 Im X_(N/4)
    for (int m = 1; m < N / 4; ++m) {
        const Cx t = rotate<Dir::Inverse>(d[m], m * 32 / N);
        h[2 * m] = t.re;
        h[2 * m + 1] = t.im;
    }
    double even[N / 2], odd[N / 2];
    realInverse<N / 2>(g, even);
    realInverse<N / 2>(h, odd);
    for (int n = 0; n < N / 2; ++n) {
        x[2 * n] = even[n];
        x[2 * n + 1] = odd[n];
    }
}

template <int N>
void realInverse(const double* packed, double* x)
{
    if constexpr (N == 1) {
        x[0] = packed[0];
    } else if constexpr (N == 2) {
        x[0] = packed[0] + packed[1];
        x[1] = packed[0] - packed[1];
    } else {
        realInverseStages<N, false>(packed, x, 1.0);
    }
}

template <int Order, bool Scaled>
void directInverseKernel(const double* src, double* dst, double factor)
{
    constexpr int N = 1 << Order;
    static_assert(N >= 4, "orders 0 and 1 share the forward members");
    double y[N], out[N];
    for (int i = 0; i < N; ++i)
        y[i] = src[i];
    realInverseStages<N, Scaled>(y, out, factor);
    for (int i = 0; i < N; ++i)
        dst[i] = out[i];
}

template <int Order>
void directForward(const double* src, double* dst)
{
    directForwardKernel<Order, false>(src, dst, 1.0);
}

template <int Order>
void directForwardScaled(const double* src, double* dst, double factor)
{
    directForwardKernel<Order, true>(src, dst, factor);
}

template <int Order>
void directInverse(const double* src, double* dst)
{
    directInverseKernel<Order, false>(src, dst, 1.0);
}

template <int Order>
void directInverseScaled(const double* src, double* dst, double factor)
{
    directInverseKernel<Order, true>(src, dst, factor);
}

constexpr Dir F = Dir::Forward;
constexpr Dir I = Dir::Inverse;

// The kernel tables of the networks. Orders 0 and 1 (and the complex transforms of 1 and 2 points)
// are the same in both directions and share one member.
constexpr RealFftKernelTable forwardNetworks()
{
    return {
        {directForward<0>, directForward<1>, directForward<2>, directForward<3>, directForward<4>, directForward<5>},
        {directForwardScaled<0>, directForwardScaled<1>, directForwardScaled<2>, directForwardScaled<3>,
         directForwardScaled<4>, directForwardScaled<5>},
        {complexUnscaled<0, F>, complexUnscaled<1, F>, complexUnscaled<2, F>, complexUnscaled<3, F>,
         complexUnscaled<4, F>, complexUnscaled<5, F>},
        {complexScaled<0, F>, complexScaled<1, F>, complexScaled<2, F>, complexScaled<3, F>, complexScaled<4, F>,
         complexScaled<5, F>},
    };
}

constexpr RealFftKernelTable inverseNetworks()
{
    return {
        {directForward<0>, directForward<1>, directInverse<2>, directInverse<3>, directInverse<4>, directInverse<5>},
        {directForwardScaled<0>, directForwardScaled<1>, directInverseScaled<2>, directInverseScaled<3>,
         directInverseScaled<4>, directInverseScaled<5>},
        {complexUnscaled<0, F>, complexUnscaled<1, F>, complexUnscaled<2, I>, complexUnscaled<3, I>,
         complexUnscaled<4, I>, complexUnscaled<5, I>},
        {complexScaled<0, F>, complexScaled<1, F>, complexScaled<2, I>, complexScaled<3, I>, complexScaled<4, I>,
         complexScaled<5, I>},
    };
}

} // namespace
} // namespace realfft
