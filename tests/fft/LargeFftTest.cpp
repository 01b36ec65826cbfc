// The large orders of every build through the public operations: against FFTW in long double at
// orders 16 to 22, against closed forms beyond, round trips throughout, in memory of exactly the
// reported sizes. Orders 16 to 20 cover every build's path changes up to the first blocked
// permutation (generic order 20); 21 to 24 the out-of-place copies of the SSE and AVX builds and
// the generic build's second level; 25 to 28 (on request) the second levels of the other builds.
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace realfft;
using ffttest::BuildScope;
using ffttest::forwardFactor;
using ffttest::GuardedPlan;
using ffttest::inverseFactor;
using ffttest::Placement;
using ffttest::runTransform;
using ffttest::sameBits;
using ffttest::TestedBuild;
using ffttest::times;

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr std::int32_t kFlags[] = {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftNoScaling};

// inverse(forward(x)) against x times the product of the plan's two factors.
void expectRoundTrip(const GuardedPlan& plan, std::int32_t flag, std::int32_t order, const std::vector<double>& x,
                     const std::vector<double>& spectrum)
{
    const double gain = double(x.size()) * forwardFactor(flag, order) * inverseFactor(flag, order);
    const std::vector<double> back = runTransform(false, plan, spectrum, Placement::InPlace);
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(back[i] - gain * x[i]));
    EXPECT_LE(worst, gain * ffttest::tolerance(order)) << "round trip";
}

class LargeOrders : public testing::TestWithParam<std::int32_t> {};

// Forward and inverse against the reference with every flag, the plan memory at another offset for
// each; every placement gives the same bits, and so does a call that allocates its own work buffer.
TEST_P(LargeOrders, EveryBuildAgreesWithTheReferenceForEveryFlagAndPlacement)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 7 + order);
    const std::vector<double> spectrum = ffttest::randomSignal(n, 1000 + order);
    const std::vector<long double> wantForward = ffttest::referenceForward(x);
    const std::vector<long double> wantInverse = ffttest::referenceInverse(spectrum);
    const std::size_t planOffsets[] = {0, 8, 16, 56};
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        for (int f = 0; f < 4; ++f) {
            const std::int32_t flag = kFlags[f];
            SCOPED_TRACE(testing::Message() << build.name << ", flag " << flag);
            const GuardedPlan plan(order, flag, planOffsets[f]);
            std::vector<double> forward, inverse;
            for (const Placement placement : ffttest::kPlacements) {
                SCOPED_TRACE(int(placement));
                const std::vector<double> fw = runTransform(true, plan, x, placement);
                const std::vector<double> iv = runTransform(false, plan, spectrum, placement);
                if (forward.empty()) {
                    EXPECT_LE(ffttest::relativeError(fw.data(), times(wantForward, forwardFactor(flag, order))),
                              ffttest::tolerance(order));
                    EXPECT_LE(ffttest::relativeError(iv.data(), times(wantInverse, inverseFactor(flag, order))),
                              ffttest::tolerance(order));
                    forward = fw;
                    inverse = iv;
                } else {
                    EXPECT_TRUE(sameBits(fw, forward));
                    EXPECT_TRUE(sameBits(iv, inverse));
                }
            }
            expectRoundTrip(plan, flag, order, x, forward);
            if (flag == kFftNoScaling) {
                EXPECT_TRUE(sameBits(runTransform(true, plan, x, Placement::OutOfPlace, false), forward));
                EXPECT_TRUE(sameBits(runTransform(false, plan, spectrum, Placement::InPlace, false), inverse));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LargeOrders, testing::Range(16, 21),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return "Order" + std::to_string(info.param);
                         });

// The largest |got - want| over the largest |want|, want given element by element.
template <typename Want>
double relativeErrorOf(const std::vector<double>& got, Want want)
{
    long double err = 0, scale = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const long double w = want(i);
        err = std::max(err, std::fabs(got[i] - w));
        scale = std::max(scale, std::fabs(w));
    }
    return double(err / scale);
}

// Packed spectrum of x = delta(p) + delta(q)/2: X_k = e^(-2 pi i kp/N) + e^(-2 pi i kq/N)/2.
long double impulsePairSpectrum(std::size_t n, std::size_t p, std::size_t q, std::size_t i)
{
    const std::size_t k = i < 2 ? (i == 0 ? 0 : n / 2) : i / 2;
    const auto part = [&](std::size_t at) {
        const long double a = kTwoPi * (long double)((std::uint64_t(k) * at) % n) / (long double)n;
        return (i < 2 || i % 2 == 0) ? std::cos(a) : -std::sin(a);
    };
    return part(p) + 0.5L * part(q);
}

// Signal of the packed spectrum with X_0 = 1, X_(N/2) = -0.5 and X_a = 0.25 - 0.75i: N times
// x_n = (1 - 0.5 (-1)^n + 2 Re((0.25 - 0.75i) e^(2 pi i an/N))) / N.
constexpr std::size_t kBin = 12345;
long double threeBinSignal(std::size_t n, std::size_t j)
{
    const long double a = kTwoPi * (long double)((std::uint64_t(kBin) * j) % n) / (long double)n;
    return 1.0L - 0.5L * ((j & 1) ? -1.0L : 1.0L) + 2 * (0.25L * std::cos(a) + 0.75L * std::sin(a));
}

class LargerOrders : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        if (GetParam() > ffttest::largestTestedOrder())
            GTEST_SKIP() << "set ZEL_FFT_TEST_MAX_ORDER=" << GetParam() << " to run this order";
    }
};

// Scaled and unscaled, in place and out of place from and into misaligned arrays: against FFTW up
// to order 22, against closed forms beyond; and the round trip of a random signal.
TEST_P(LargerOrders, EveryBuildAgreesWithTheReferenceAndRoundTrips)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 7 + order);
    std::vector<double> signal, spectrum;
    std::vector<long double> wantForward, wantInverse;
    if (order <= 22) {
        signal = x;
        spectrum = ffttest::randomSignal(n, 1000 + order);
        wantForward = ffttest::referenceForward(signal);
        wantInverse = ffttest::referenceInverse(spectrum);
    } else {
        signal.assign(n, 0.0);
        signal[4097] = 1.0;
        signal[n / 2 + 771] = 0.5;
        spectrum.assign(n, 0.0);
        spectrum[0] = 1.0;
        spectrum[1] = -0.5;
        spectrum[2 * kBin] = 0.25;
        spectrum[2 * kBin + 1] = -0.75;
    }
    const auto forwardError = [&](const std::vector<double>& got, double factor) {
        if (!wantForward.empty())
            return ffttest::relativeError(got.data(), times(wantForward, factor));
        return relativeErrorOf(got, [&](std::size_t i) { return factor * impulsePairSpectrum(n, 4097, n / 2 + 771, i); });
    };
    const auto inverseError = [&](const std::vector<double>& got, double factor) {
        if (!wantInverse.empty())
            return ffttest::relativeError(got.data(), times(wantInverse, factor));
        return relativeErrorOf(got, [&](std::size_t j) { return factor * threeBinSignal(n, j); });
    };
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        for (const std::int32_t flag : {kFftNoScaling, kFftScaleBoth}) {
            SCOPED_TRACE(testing::Message() << build.name << ", flag " << flag);
            const GuardedPlan plan(order, flag, 16);
            const std::vector<double> forward = runTransform(true, plan, signal, Placement::InPlace);
            const std::vector<double> inverse = runTransform(false, plan, spectrum, Placement::InPlace);
            EXPECT_LE(forwardError(forward, forwardFactor(flag, order)), ffttest::tolerance(order));
            EXPECT_LE(inverseError(inverse, inverseFactor(flag, order)), ffttest::tolerance(order));
            EXPECT_TRUE(sameBits(runTransform(true, plan, signal, Placement::OutOfPlaceMisaligned), forward));
            EXPECT_TRUE(sameBits(runTransform(false, plan, spectrum, Placement::OutOfPlaceMisaligned), inverse));
            if (flag == kFftScaleBoth)
                expectRoundTrip(plan, flag, order, x, runTransform(true, plan, x, Placement::InPlaceMisaligned));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LargerOrders, testing::Range(21, kFftMaxOrder + 1),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return "Order" + std::to_string(info.param);
                         });

} // namespace
