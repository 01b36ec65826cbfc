#include "RealSplit.h"

#include "PlanSizes.h"

namespace realfft::generic {

namespace {

// Direct layout: bins k, k + 1 (k odd) share a group of four doubles (A_k, A_k+1, B_k, B_k+1).
struct BinEntry {
    double a, b;
};
inline BinEntry binEntry(const double* table, std::int64_t k)
{
    const std::int64_t group = (k - 1) >> 1, lane = (k - 1) & 1;
    return {table[4 * group + lane], table[4 * group + 2 + lane]};
}

bool twoLevel(std::int32_t halfLength)
{
    return halfLength >= (std::int32_t(1) << (kGenericTraits.twoLevelSplitOrder - 1));
}

// e^(-i theta_k) of the two-level layout: coarse entry k / 512 times fine entry k mod 512, for the
// bins k = 512 block + 1 .. 512 block + 512.
template <typename PerBin>
void forEachTwoLevelBin(std::int32_t halfLength, const double* table, PerBin perBin)
{
    const double* coarse = table + 1024;
    for (std::int64_t block = 0; block < halfLength / 1024; ++block) {
        const double c = coarse[2 * block], s = coarse[2 * block + 1];
        for (std::int64_t j = 1; j <= 512; ++j) {
            const BinEntry fine = binEntry(table, j);
            perBin(512 * block + j, c * fine.a - s * fine.b, c * fine.b + s * fine.a);
        }
    }
}

} // namespace

void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table)
{
    const std::int64_t m = halfLength;
    if (!twoLevel(halfLength)) {
        // The table holds A = cos/2 and B = (1 - sin)/2, so the halving costs nothing here.
        for (std::int64_t k = 1; k <= m / 2; ++k) {
            double* lo = data + 2 * k;
            double* hi = data + 2 * (m - k);
            const double a = lo[0], b = lo[1], c = hi[0], d = hi[1];
            const BinEntry e = binEntry(table, k);
            const double t1 = e.a * (b + d) + e.b * (a - c);
            const double t2 = e.b * (b + d) - e.a * (a - c);
            lo[0] = c + t1;
            lo[1] = t2 - d;
            hi[0] = a - t1;
            hi[1] = t2 - b;
        }
        return;
    }
    forEachTwoLevelBin(halfLength, table, [data, m](std::int64_t k, double u, double v) {
        double* lo = data + 2 * k;
        double* hi = data + 2 * (m - k);
        const double a = 0.5 * lo[0], b = 0.5 * lo[1], c = 0.5 * hi[0], d = 0.5 * hi[1];
        const double t1 = u * (b + d) + v * (a - c);
        const double t2 = v * (b + d) - u * (a - c);
        lo[0] = (a + c) + t1;
        lo[1] = t2 + (b - d);
        hi[0] = (a + c) - t1;
        hi[1] = t2 - (b - d);
    });
}

void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table)
{
    const std::int64_t m = halfLength;
    // Z_k = (X_k + conj X_(M-k)) + i e^(+i theta_k) (X_k - conj X_(M-k)), with u + iv = e^(-i theta_k).
    const auto mergeBin = [src, dst, m](std::int64_t k, double u, double v) {
        const double* lo = src + 2 * k;
        const double* hi = src + 2 * (m - k);
        const double a = lo[0], b = lo[1], c = hi[0], d = hi[1];
        const double r1 = v * (a - c) - u * (b + d);
        const double r2 = u * (a - c) + v * (b + d);
        dst[2 * k] = (a + c) + r1;
        dst[2 * k + 1] = r2 + (b - d);
        dst[2 * (m - k)] = (a + c) - r1;
        dst[2 * (m - k) + 1] = r2 - (b - d);
    };
    if (!twoLevel(halfLength)) {
        for (std::int64_t k = 1; k <= m / 2; ++k) {
            const BinEntry e = binEntry(table, k);
            mergeBin(k, e.a, e.b);
        }
        return;
    }
    forEachTwoLevelBin(halfLength, table, mergeBin);
}

} // namespace realfft::generic
