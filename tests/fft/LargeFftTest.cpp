// The large orders of every build through the public operations: against FFTW in long double at
// orders 16 to 22, against closed forms beyond, round trips throughout, in memory of exactly the
// reported sizes. Orders 16 to 20 cover every build's path changes up to the first blocked
// permutation (generic order 20); 21 to 24 the out-of-place copies of the SSE and AVX builds and
// the generic build's second level; 25 to 28 (on request) the second levels of the other builds.
#include "RealFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The largest |got[i] - want(i)| over the largest |want(i)|.
template <typename Want>
double relativeErrorOf(const double* got, std::size_t count, Want want)
{
    double err = 0, scale = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = want(i);
        err = std::max(err, std::fabs(got[i] - w));
        scale = std::max(scale, std::fabs(w));
    }
    return err / scale;
}

// The inputs and references of one order beyond 20: up to order 22 random arrays against FFTW, from
// 23 on arrays whose transforms have closed forms:
// - the signal x = delta(p) + delta(q)/2, whose spectrum is X_k = e^(-2 pi i kp/N) + e^(-2 pi i kq/N)/2;
// - the spectrum X_0 = 1, X_(N/2) = -1/2, X_a = 1/4 - 3i/4, whose unscaled inverse is
//   x_j = 1 - (-1)^j/2 + 2 Re((1/4 - 3i/4) e^(2 pi i aj/N)).
class LargeOrderCase {
public:
    explicit LargeOrderCase(std::int32_t order) : order_(order), n_(std::size_t(1) << order)
    {
        if (usesFftw()) {
            signal_ = ffttest::randomSignal(n_, 7 + order);
            spectrum_ = ffttest::randomSignal(n_, 1000 + order);
            wantForward_ = ffttest::referenceForward(signal_);
            wantInverse_ = ffttest::referenceInverse(spectrum_);
        } else {
            circle_ = std::make_unique<ffttest::UnitCircle>(n_);
        }
    }

    double signalAt(std::size_t i) const
    {
        if (usesFftw())
            return signal_[i];
        return std::int64_t(i) == kP ? 1.0 : std::int64_t(i) == q() ? 0.5 : 0.0;
    }
    double spectrumAt(std::size_t i) const
    {
        if (usesFftw())
            return spectrum_[i];
        switch (i) {
        case 0: return 1.0;
        case 1: return -0.5;
        case 2 * kBin: return 0.25;
        case 2 * kBin + 1: return -0.75;
        default: return 0.0;
        }
    }
    void writeSignal(double* out) const { write(out, &LargeOrderCase::signalAt); }
    void writeSpectrum(double* out) const { write(out, &LargeOrderCase::spectrumAt); }
    bool holdsSignal(const double* data) const { return holds(data, &LargeOrderCase::signalAt); }
    bool holdsSpectrum(const double* data) const { return holds(data, &LargeOrderCase::spectrumAt); }

    double forwardError(const double* got, double factor) const
    {
        if (usesFftw())
            return ffttest::relativeError(got, wantForward_, factor);
        return relativeErrorOf(got, n_, [&](std::size_t i) {
            const std::int64_t k = i == 0 ? 0 : i == 1 ? std::int64_t(n_ / 2) : std::int64_t(i / 2);
            const auto part = [&](std::int64_t at) {
                return i < 2 || i % 2 == 0 ? circle_->cos(k * at) : -circle_->sin(k * at);
            };
            return factor * (part(kP) + 0.5 * part(q()));
        });
    }
    double inverseError(const double* got, double factor) const
    {
        if (usesFftw())
            return ffttest::relativeError(got, wantInverse_, factor);
        return relativeErrorOf(got, n_, [&](std::size_t j) {
            const std::int64_t a = std::int64_t(kBin * j);
            const double nyquist = (j & 1) ? 0.5 : -0.5;
            return factor * (1.0 + nyquist + 2 * (0.25 * circle_->cos(a) + 0.75 * circle_->sin(a)));
        });
    }

private:
    static constexpr std::int64_t kP = 4097;
    static constexpr std::size_t kBin = 12345;
    bool usesFftw() const { return order_ <= 22; }
    std::int64_t q() const { return std::int64_t(n_ / 2 + 771); }

    using Value = double (LargeOrderCase::*)(std::size_t) const;
    void write(double* out, Value value) const
    {
        for (std::size_t i = 0; i < n_; ++i)
            out[i] = (this->*value)(i);
    }
    bool holds(const double* data, Value value) const
    {
        for (std::size_t i = 0; i < n_; ++i) {
            const double want = (this->*value)(i);
            if (std::memcmp(&data[i], &want, sizeof want) != 0)
                return false;
        }
        return true;
    }

    std::int32_t order_;
    std::size_t n_;
    std::vector<double> signal_, spectrum_;
    std::vector<long double> wantForward_, wantInverse_;
    std::unique_ptr<ffttest::UnitCircle> circle_;
};

class LargerOrders : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override
    {
        if (GetParam() > ffttest::largestTestedOrder())
            GTEST_SKIP() << "set ZEL_FFT_TEST_MAX_ORDER=" << GetParam() << " to run this order";
    }
};

// Scaled and unscaled: in place on an aligned array, and out of place from and into misaligned
// arrays with the same bits; the round trip of a random signal in place on a misaligned array. The
// arrays are allocated once for the order and checked for writes past their ends after every call.
TEST_P(LargerOrders, EveryBuildAgreesWithTheReferenceAndRoundTrips)
{
    const std::int32_t order = GetParam();
    const std::size_t n = std::size_t(1) << order;
    const LargeOrderCase reference(order);
    GuardedBlock aligned(8 * n, 0, 64), src(8 * n, 8, 64), dst(8 * n, 24, 64);
    const auto intact = [&] { return aligned.intact() && src.intact() && dst.intact(); };
    for (const TestedBuild& build : ffttest::kTestedBuilds) {
        if (!ffttest::runsOrNotes(build))
            continue;
        const BuildScope scope(build.slot);
        for (const std::int32_t flag : {kFftNoScaling, kFftScaleBoth}) {
            SCOPED_TRACE(testing::Message() << build.name << ", flag " << flag);
            const GuardedPlan plan(order, flag, 16);
            const RealFftPlan* p = plan.get();

            reference.writeSignal(aligned.doubles());
            ASSERT_EQ(realFftForward(aligned.doubles(), aligned.doubles(), p, plan.work()), kFftOk);
            EXPECT_LE(reference.forwardError(aligned.doubles(), forwardFactor(flag, order)), ffttest::tolerance(order));
            reference.writeSignal(src.doubles());
            ASSERT_EQ(realFftForward(src.doubles(), dst.doubles(), p, plan.work()), kFftOk);
            EXPECT_EQ(std::memcmp(dst.data(), aligned.data(), 8 * n), 0) << "forward out of place";
            EXPECT_TRUE(reference.holdsSignal(src.doubles())) << "src changed";

            reference.writeSpectrum(aligned.doubles());
            ASSERT_EQ(realFftInverse(aligned.doubles(), aligned.doubles(), p, plan.work()), kFftOk);
            EXPECT_LE(reference.inverseError(aligned.doubles(), inverseFactor(flag, order)), ffttest::tolerance(order));
            reference.writeSpectrum(src.doubles());
            ASSERT_EQ(realFftInverse(src.doubles(), dst.doubles(), p, plan.work()), kFftOk);
            EXPECT_EQ(std::memcmp(dst.data(), aligned.data(), 8 * n), 0) << "inverse out of place";
            EXPECT_TRUE(reference.holdsSpectrum(src.doubles())) << "src changed";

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

INSTANTIATE_TEST_SUITE_P(, LargerOrders, testing::Range(21, kFftMaxOrder + 1),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return "Order" + std::to_string(info.param);
                         });

} // namespace
