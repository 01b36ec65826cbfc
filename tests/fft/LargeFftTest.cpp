// The large orders of every build through the public operations, in memory of exactly the reported
// sizes: against FFTW in long double up to order 20 and in double up to order 24, against closed
// forms beyond, round trips throughout. Orders 16 to 20 cover every build's path changes up to the
// first blocked permutation (generic order 20); 21 to 24 the out-of-place copies of the SSE and
// AVX builds, the generic build's second level and, from 23, the AVX build's radix-8 outer stages;
// 25 to 28 the second levels of the other builds.
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace realfft;
using ffttest::BuildScope;
using ffttest::forwardFactor;
using ffttest::GuardedBlock;
using ffttest::GuardedPlan;
using ffttest::inverseFactor;
using ffttest::Placement;
using ffttest::runTransform;
using ffttest::sameBits;
using ffttest::TestedBuild;

namespace {

constexpr Placement kSanitizedPlacements[] = {Placement::InPlace, Placement::OutOfPlaceMisaligned};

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
// The sanitizer build, which looks for accesses out of bounds, runs the paths that differ there:
// one scaling flag, in place on aligned arrays and out of place between misaligned ones.
TEST_P(LargeOrders, EveryBuildAgreesWithTheReferenceForEveryFlagAndPlacement)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> x = ffttest::randomSignal(n, 7 + order);
    const std::vector<double> spectrum = ffttest::randomSignal(n, 1000 + order);
    const std::vector<long double> wantForward = ffttest::referenceForward(x);
    const std::vector<long double> wantInverse = ffttest::referenceInverse(spectrum);
    const struct {
        std::int32_t flag;
        std::size_t planOffset;
    } flagCases[] = {{kFftScaleBoth, 16}, {kFftScaleForward, 0}, {kFftScaleInverse, 8}, {kFftNoScaling, 56}};
    const std::span<const Placement> placements =
        ffttest::kSanitized ? std::span<const Placement>(kSanitizedPlacements) : std::span(ffttest::kPlacements);
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        for (const auto& [flag, planOffset] : std::span(flagCases).first(ffttest::kSanitized ? 1 : 4)) {
            SCOPED_TRACE(testing::Message() << build.name << ", flag " << flag);
            const GuardedPlan plan(order, flag, planOffset);
            const auto [forward, inverse] =
                ffttest::expectPlacementsAgree(plan, flag, order, x, spectrum, wantForward, wantInverse, placements);
            expectRoundTrip(plan, flag, order, x, forward);
            if (flag == kFftScaleBoth) {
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

// Orders 21 to 24, too slow for every placement and flag of the orders below: the reference
// transforms of one random signal and spectrum, made once for all builds by FFTW in double, which
// takes a fraction of long double's time.
class LargerOrders : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        if (ffttest::kSanitized)
            GTEST_SKIP() << "the sanitizer's bookkeeping makes the largest orders too slow";
    }
};

// Scaled and unscaled: in place on an aligned array, and out of place from and into misaligned
// arrays with the same bits; the round trip of a random signal in place on a misaligned array. The
// arrays are allocated once for the order and checked for writes past their ends after every call.
TEST_P(LargerOrders, EveryBuildAgreesWithTheReferenceAndRoundTrips)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const std::vector<double> signal = ffttest::randomSignal(n, 7 + order);
    const std::vector<double> spectrum = ffttest::randomSignal(n, 1000 + order);
    const std::vector<double> wantForward = ffttest::fastReferenceForward(signal);
    const std::vector<double> wantInverse = ffttest::fastReferenceInverse(spectrum);
    GuardedBlock aligned(8 * n, 0, 64), src(8 * n, 8, 64), dst(8 * n, 24, 64);
    const auto intact = [&] { return aligned.intact() && src.intact() && dst.intact(); };
    const auto put = [n](const GuardedBlock& block, const std::vector<double>& values) {
        std::memcpy(block.data(), values.data(), 8 * n);
    };
    const auto holds = [n](const GuardedBlock& block, const std::vector<double>& values) {
        return std::memcmp(block.data(), values.data(), 8 * n) == 0;
    };
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        for (const std::int32_t flag : {kFftNoScaling, kFftScaleBoth}) {
            SCOPED_TRACE(testing::Message() << build.name << ", flag " << flag);
            const GuardedPlan plan(order, flag, 16);
            const RealFftPlan* p = plan.get();

            put(aligned, signal);
            ASSERT_EQ(realFftForward(aligned.doubles(), aligned.doubles(), p, plan.work()), kFftOk);
            EXPECT_LE(ffttest::relativeError(aligned.doubles(), wantForward, forwardFactor(flag, order)),
                      ffttest::tolerance(order));
            put(src, signal);
            ASSERT_EQ(realFftForward(src.doubles(), dst.doubles(), p, plan.work()), kFftOk);
            EXPECT_EQ(std::memcmp(dst.data(), aligned.data(), 8 * n), 0) << "forward out of place";
            EXPECT_TRUE(holds(src, signal)) << "src changed";

            put(aligned, spectrum);
            ASSERT_EQ(realFftInverse(aligned.doubles(), aligned.doubles(), p, plan.work()), kFftOk);
            EXPECT_LE(ffttest::relativeError(aligned.doubles(), wantInverse, inverseFactor(flag, order)),
                      ffttest::tolerance(order));
            put(src, spectrum);
            ASSERT_EQ(realFftInverse(src.doubles(), dst.doubles(), p, plan.work()), kFftOk);
            EXPECT_EQ(std::memcmp(dst.data(), aligned.data(), 8 * n), 0) << "inverse out of place";
            EXPECT_TRUE(holds(src, spectrum)) << "src changed";

            if (flag == kFftScaleBoth) {
                double* x = src.doubles();
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = ffttest::hashedSample(i, std::uint64_t(order));
                ASSERT_EQ(realFftForward(x, x, p, plan.work()), kFftOk);
                ASSERT_EQ(realFftInverse(x, x, p, plan.work()), kFftOk);
                double worst = 0;
                for (std::size_t i = 0; i < n; ++i)
                    worst = std::max(worst, std::fabs(x[i] - ffttest::hashedSample(i, std::uint64_t(order))));
                EXPECT_LE(worst, ffttest::tolerance(order)) << "round trip";
            }
            EXPECT_TRUE(intact());
            EXPECT_TRUE(plan.intact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LargerOrders, testing::Range(21, 25),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return "Order" + std::to_string(info.param);
                         });

// Orders 25 to 28 (up to 2 GiB an array): a reference transform would outlast the test, so
// signals with closed-form transforms, checked at a handful of points against the closed form and
// at every point against the recurrence that the closed form obeys, which no misplaced or
// mis-rotated value keeps.
// - Forward of the impulse at an odd p: X_k = e^(-2 pi i kp/N), so X_(k+1) = w X_k with
//   w = e^(-2 pi i p/N) for k = 1 .. N/2 - 2; bin 0 and bin N/2 (odd p) are 1 and -1.
// - Inverse of X_0 = 1, X_(N/2) = -1/2, X_a = c at an odd a (c = 1/4 - 3i/4): x_j = 1 - (-1)^j/2 +
//   y_j with y_j = 2 Re(c e^(2 pi i aj/N)), so y_(j-1) + y_(j+1) = 2 cos(2 pi a/N) y_j.
class HugeOrderCase {
public:
    static constexpr std::int64_t kImpulse = 4097;
    static constexpr std::int64_t kBin = 12345;
    static constexpr std::complex<long double> kCoefficient{0.25L, -0.75L};

    explicit HugeOrderCase(std::int32_t order) : n_(std::size_t(1) << order), tolerance_(ffttest::tolerance(order)) {}

    void writeSignal(double* x) const
    {
        std::fill(x, x + n_, 0.0);
        x[kImpulse] = 1.0;
    }
    void writeSpectrum(double* x) const
    {
        std::fill(x, x + n_, 0.0);
        x[0] = 1.0;
        x[1] = -0.5;
        x[2 * kBin] = double(kCoefficient.real());
        x[2 * kBin + 1] = double(kCoefficient.imag());
    }
    // Zero everywhere but at the impulse, which holds gain.
    bool isImpulse(const double* x, double gain, double tolerance) const
    {
        for (std::size_t i = 0; i < n_; ++i)
            if (std::fabs(x[i] - (std::int64_t(i) == kImpulse ? gain : 0.0)) > tolerance * gain)
                return false;
        return true;
    }

    // The largest error, relative to the values' magnitude f, at the sample bins and along the
    // recurrence; bins k and k + 1 at positions 2k and 2k + 2.
    double forwardError(const double* X, double f) const
    {
        const auto at = [&](std::size_t k) { return std::complex<long double>(X[2 * k], X[2 * k + 1]); };
        const auto want = [&](std::int64_t k) { return (long double)f * ffttest::unitPoint(-k * kImpulse, n_); };
        long double worst = std::max(std::fabs(X[0] - f), std::fabs(X[1] + f));
        for (const std::size_t k : sampleIndices(n_ / 2))
            worst = std::max(worst, std::abs(at(k) - want(std::int64_t(k))));
        // In doubles: a rounding or two of 2^-53 is far inside the tolerance.
        const std::complex<long double> w = ffttest::unitPoint(-kImpulse, n_);
        const double wr = double(w.real()), wi = double(w.imag());
        double worstStep = 0;  // squared
        for (std::size_t k = 1; k + 1 < n_ / 2; ++k) {
            const double re = X[2 * k + 2] - (wr * X[2 * k] - wi * X[2 * k + 1]);
            const double im = X[2 * k + 3] - (wr * X[2 * k + 1] + wi * X[2 * k]);
            worstStep = std::max(worstStep, re * re + im * im);
        }
        worst = std::max(worst, (long double)std::sqrt(worstStep) / 2);
        return double(worst / f);
    }
    double inverseError(const double* x, double f) const
    {
        const auto y = [&](std::size_t j) { return x[j] - f * ((j & 1) ? 1.5L : 0.5L); };
        const auto want = [&](std::int64_t j) { return 2 * f * (kCoefficient * ffttest::unitPoint(j * kBin, n_)).real(); };
        long double worst = 0;
        for (const std::size_t j : sampleIndices(n_))
            worst = std::max(worst, std::fabs(y(j) - want(std::int64_t(j))));
        const double twiceCos = double(2 * ffttest::unitPoint(kBin, n_).real());
        const double even = 0.5 * f, odd = 1.5 * f;
        double worstStep = 0;
        for (std::size_t j = 1; j + 1 < n_; ++j) {
            const double middle = x[j] - ((j & 1) ? odd : even), outer = (j & 1) ? even : odd;
            worstStep = std::max(worstStep, std::fabs(x[j - 1] - outer + x[j + 1] - outer - twiceCos * middle));
        }
        worst = std::max(worst, (long double)worstStep / 4);
        return double(worst / (2 * f * std::abs(kCoefficient)));
    }
    double tolerance() const { return tolerance_; }

private:
    // A handful of indices below count: both ends, around the middle, and a few in between.
    static std::vector<std::size_t> sampleIndices(std::size_t count)
    {
        return {1, 2, 3, 777, count / 4 + 5, count / 2 - 1, count / 2, count / 2 + 1, count - 1001, count - 1};
    }

    std::size_t n_;
    double tolerance_;
};

class HugeOrders : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        if (ffttest::kSanitized)
            GTEST_SKIP() << "the sanitizer's bookkeeping makes the largest orders too slow";
    }
};

// Scaled in both directions: the forward transform out of place between misaligned arrays (src
// kept), the inverse of its result in place (back to the impulse), and the inverse of the sparse
// spectrum in place.
TEST_P(HugeOrders, EveryBuildMatchesTheClosedFormsAndRoundTrips)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const HugeOrderCase reference(order);
    GuardedBlock src(8 * n, 8, 64), dst(8 * n, 24, 64);
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        SCOPED_TRACE(build.name);
        const GuardedPlan plan(order, kFftScaleBoth, 16);
        const double forwardScale = forwardFactor(kFftScaleBoth, order);
        const double inverseScale = inverseFactor(kFftScaleBoth, order);

        reference.writeSignal(src.doubles());
        ASSERT_EQ(realFftForward(src.doubles(), dst.doubles(), plan.get(), plan.work()), kFftOk);
        EXPECT_TRUE(reference.isImpulse(src.doubles(), 1.0, 0.0)) << "src changed";
        EXPECT_LE(reference.forwardError(dst.doubles(), forwardScale), reference.tolerance());
        ASSERT_EQ(realFftInverse(dst.doubles(), dst.doubles(), plan.get(), plan.work()), kFftOk);
        EXPECT_TRUE(reference.isImpulse(dst.doubles(), double(n) * forwardScale * inverseScale, reference.tolerance()))
            << "round trip";

        reference.writeSpectrum(src.doubles());
        ASSERT_EQ(realFftInverse(src.doubles(), src.doubles(), plan.get(), plan.work()), kFftOk);
        EXPECT_LE(reference.inverseError(src.doubles(), inverseScale), reference.tolerance());
        EXPECT_TRUE(src.intact() && dst.intact() && plan.intact());
    }
}

INSTANTIATE_TEST_SUITE_P(, HugeOrders, testing::Range(25, kFftMaxOrder + 1),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return "Order" + std::to_string(info.param);
                         });

} // namespace
