// The AVX build's kernel tables: the direct real kernels and the complex kernels of up to 4 points
// are the shared networks, compiled for this build (so their results are those of the other builds,
// bit for bit); from 8 points on the complex kernels are two passes of small transforms.
#include "AvxBuild.h"

#include <cstdint>

#pragma GCC target("avx")

#include "SmallKernelNetworks.h"

namespace realfft::avx {

namespace {

// The transform of R = 2, 4 or 8 points in natural order; 8 points by decimation in frequency:
// sums and differences four apart, the differences times 1, the eighth turn, the quarter turn and
// three eighths, then a 4-point transform of each half.
template <int R, Dir D>
void smallTransform(const Cx* z, Cx* out)
{
    if constexpr (R == 2) {
        out[0] = z[0] + z[1];
        out[1] = z[0] - z[1];
    } else if constexpr (R == 4) {
        const Cx t0 = z[0] + z[2], t1 = z[0] - z[2], t2 = z[1] + z[3], t3 = quarter<D>(z[1] - z[3]);
        out[0] = t0 + t2;
        out[1] = t1 + t3;
        out[2] = t0 - t2;
        out[3] = t1 - t3;
    } else {
        Cx sums[4], differences[4], even[4], odd[4];
        for (int j = 0; j < 4; ++j) {
            sums[j] = z[j] + z[j + 4];
            differences[j] = rotate<D>(z[j] - z[j + 4], 4 * j);
        }
        smallTransform<4, D>(sums, even);
        smallTransform<4, D>(differences, odd);
        for (int k = 0; k < 4; ++k) {
            out[2 * k] = even[k];
            out[2 * k + 1] = odd[k];
        }
    }
}

// M = R1 R2 points: R2 transforms of R1 points over the inputs R2 apart, y[n][m] times w^(nm) as
// general products, then R1 transforms of R2 points across n: X[m + R1 k]. The scaled members
// multiply every input as it is loaded, so they give the unscaled bits of the scaled inputs.
template <int R1, int R2, Dir D, bool Scaled>
void twoPassKernel(const double* src, double* dst, double factor)
{
    constexpr int M = R1 * R2;
    Cx z[M];
    for (int i = 0; i < M; ++i)
        z[i] = Scaled ? Cx{src[2 * i] * factor, src[2 * i + 1] * factor} : Cx{src[2 * i], src[2 * i + 1]};
    Cx y[R2][R1];
    for (int n = 0; n < R2; ++n) {
        Cx column[R1];
        for (int j = 0; j < R1; ++j)
            column[j] = z[n + R2 * j];
        smallTransform<R1, D>(column, y[n]);
        for (int m = 1; m < R1 && n > 0; ++m)
            y[n][m] = generalRotate<D>(y[n][m], n * m, M);
    }
    Cx out[M];
    for (int m = 0; m < R1; ++m) {
        Cx row[R2], x[R2];
        for (int n = 0; n < R2; ++n)
            row[n] = y[n][m];
        smallTransform<R2, D>(row, x);
        for (int k = 0; k < R2; ++k)
            out[m + R1 * k] = x[k];
    }
    for (int k = 0; k < M; ++k) {
        dst[2 * k] = out[k].re;
        dst[2 * k + 1] = out[k].im;
    }
}

template <int R1, int R2, Dir D>
void twoPassUnscaled(const double* src, double* dst)
{
    twoPassKernel<R1, R2, D, false>(src, dst, 1.0);
}

template <int R1, int R2, Dir D>
void twoPassScaled(const double* src, double* dst, double factor)
{
    twoPassKernel<R1, R2, D, true>(src, dst, factor);
}

template <Dir D>
constexpr RealFftKernelTable withTwoPassKernels(RealFftKernelTable table)
{
    table.complex[3] = twoPassUnscaled<4, 2, D>;
    table.complex[4] = twoPassUnscaled<4, 4, D>;
    table.complex[5] = twoPassUnscaled<4, 8, D>;
    table.complex[6] = twoPassUnscaled<8, 8, D>;
    table.complexScaled[3] = twoPassScaled<4, 2, D>;
    table.complexScaled[4] = twoPassScaled<4, 4, D>;
    table.complexScaled[5] = twoPassScaled<4, 8, D>;
    table.complexScaled[6] = twoPassScaled<8, 8, D>;
    return table;
}

} // namespace

const RealFftKernelTable kForwardKernels = withTwoPassKernels<Dir::Forward>(forwardNetworks());
const RealFftKernelTable kInverseKernels = withTwoPassKernels<Dir::Inverse>(inverseNetworks());

} // namespace realfft::avx
