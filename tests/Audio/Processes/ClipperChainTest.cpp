#include "Audio/Processes/ClipperCore.h"
#include "Audio/Processes/ClipperCurve.h"

#include "Audio/TestSignals.h"
#include "ClipperReference.h"
#include "KernelBuilds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Signal = std::vector<double>;

std::unique_ptr<CClipperCore> makeCore(double hardness = 1.0, bool residue = false)
{
    auto core = std::make_unique<CClipperCore>();
    EXPECT_EQ(core->init(), nullptr);
    core->hardness = hardness;
    core->residue = residue;
    return core;
}

// Runs x through the core in blocks of blockSize samples.
Signal run(CClipperCore& core, const Signal& x, std::size_t blockSize = 512)
{
    Signal y(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += blockSize) {
        const std::size_t n = std::min(blockSize, x.size() - pos);
        core.process(x.data() + pos, y.data() + pos, std::int32_t(n));
    }
    return y;
}

Signal run(const Signal& x, double hardness, bool residue)
{
    return run(*makeCore(hardness, residue), x);
}

using testsignals::maxDifference;
using testsignals::noise;
using testsignals::sine;

TEST(ClipperChain, LatencyIs1667AtTheBaseRate)
{
    auto core = makeCore();
    EXPECT_EQ(core->latency(), 1667);
    // The decimating stages' output phases that make it whole.
    const std::int32_t delays[] = { 6, 6, 7, 10, 12, 28 };
    for (std::int32_t k = 0; k < CClipperCore::kStageCount; ++k)
        EXPECT_EQ(core->decimator(k).delay(), delays[k]) << k;
}

TEST(ClipperChain, MatchesTheReferenceModel)
{
    struct Case {
        const char* name;
        Signal x;
    };
    const Case signals[] = {
        { "noise -6 dBFS", noise(6000, 0.5, 11) },
        { "noise +10 dBFS", noise(6000, 3.0, 12) },
        { "sine +6 dBFS low", sine(6000, 2.0, 0.013) },
        { "sine +12 dBFS high", sine(6000, 4.0, 0.41) },
    };
    const clipref::Chain model;
    for (const Case& signal : signals) {
        const Signal raised = model.raise(signal.x);
        for (double hardness : { 1.0, 0.5, 0.0 }) {
            for (bool residue : { false, true }) {
                Signal clipped = raised;
                for (double& v : clipped)
                    v = clipref::curve(v, hardness, residue);
                const Signal expected = model.lower(std::move(clipped));
                SCOPED_TRACE(testing::Message() << signal.name << ", hardness " << hardness << ", residue " << residue);
                EXPECT_LT(maxDifference(run(signal.x, hardness, residue), expected), 1e-9);
            }
        }
    }
}

// Every build of the kernels gives the generic build's output: the same to the bit where both
// fuse their multiply-adds alike (the AVX-512 build makes the AVX2 build's outputs eight at a
// time), otherwise within a rounding of each product. Each build is a case of its own, skipped
// and saying so where this processor lacks it.
class ClipperChainBuild : public testing::TestWithParam<kernelbuilds::Build> {};

TEST_P(ClipperChainBuild, GivesTheSameOutputAsTheOthers)
{
    const kernelbuilds::Build build = GetParam();
    if (!simd::processorRuns(build))
        GTEST_SKIP() << "this processor cannot run the " << simd::buildName(build) << " build";
    const Signal x = noise(3000, 3.0, 21);
    for (double hardness : { 1.0, 0.5 }) {
        for (bool residue : { false, true }) {
            SCOPED_TRACE(testing::Message() << "hardness " << hardness << ", residue " << residue);
            const auto outputIn = [&](kernelbuilds::Build b) {
                const kernelbuilds::Scope scope(b);
                return run(x, hardness, residue);
            };
            const Signal got = outputIn(build);
            EXPECT_LT(maxDifference(got, outputIn(kernelbuilds::Build::Generic)), 1e-12);
            if (build == kernelbuilds::Build::Avx512) {
                EXPECT_EQ(got, outputIn(kernelbuilds::Build::Avx2));
            }
        }
    }
}

std::string chainBuildCaseName(const testing::TestParamInfo<kernelbuilds::Build>& info)
{
    const char* names[] = { "Generic", "Avx", "Avx2", "Avx512" };
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, ClipperChainBuild,
                         testing::Values(kernelbuilds::Build::Generic, kernelbuilds::Build::Avx,
                                         kernelbuilds::Build::Avx2, kernelbuilds::Build::Avx512),
                         chainBuildCaseName);

TEST(ClipperChain, ImpulseResponseIsSymmetricAboutTheLatency)
{
    Signal x(5000, 0.0);
    x[100] = 0.5;
    const Signal y = run(x, 1.0, false);
    const std::size_t centre = 100 + 1667;
    EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), std::ptrdiff_t(centre));
    for (std::size_t k = 1; k < 1600; ++k)
        ASSERT_NEAR(y[centre + k], y[centre - k], 1e-11) << k;  // the FFT stages' rounding
}

// A constant goes through every linear stage unchanged (their DC gains are 1 to within about
// 1e-9: the half-band tables sum to 0.5 only that closely), so after settling the output is the
// curve of the constant.
TEST(ClipperChain, ConstantSettlesOnItsCurveValue)
{
    for (double hardness : { 0.0, 0.5, 0.9979, 0.998, 1.0 }) {
        for (bool residue : { false, true }) {
            auto core = makeCore(hardness, residue);
            for (double v : { 0.0, 0.3, -0.3, 1.0, -1.0, 2.0, -2.0, 10.0, -10.0 }) {
                core->reset();
                const Signal y = run(*core, Signal(6000, v));
                const double expected = clipref::curve(v, hardness, residue);
                SCOPED_TRACE(testing::Message() << "hardness " << hardness << ", residue " << residue << ", v " << v);
                EXPECT_NEAR(y.back(), expected, 1e-8 * std::max(1.0, std::fabs(v)));
            }
        }
    }
}

TEST(ClipperChain, OutputDoesNotDependOnTheBlockCutting)
{
    const Signal x = noise(4000, 2.0, 13);
    const Signal expected = run(*makeCore(0.5), x, 512);
    EXPECT_EQ(run(*makeCore(0.5), x, 1), expected);
    EXPECT_EQ(run(*makeCore(0.5), x, 37), expected);

    auto core = makeCore(0.5);
    Signal y(x.size());
    const std::int32_t sizes[] = { 15, 1, 0, 64, 65, 511, -1, 3, 1000 };
    for (std::size_t pos = 0, i = 0; pos < x.size(); ++i) {
        const std::int32_t n = std::min(sizes[i % std::size(sizes)], std::int32_t(x.size() - pos));
        core->process(x.data() + pos, y.data() + pos, n);
        pos += std::size_t(std::max(n, 0));
    }
    EXPECT_EQ(y, expected);
}

// The chain is linear apart from the curve, and x / 16 (|x| <= 8) stays inside ±1 at 128x,
// so residue(x) = clipped(x) - 16 · clipped(x / 16).
TEST(ClipperChain, ResidueIsClippedMinusUnclipped)
{
    const Signal x = noise(5000, 8.0, 14);
    Signal scaled = x;
    for (double& v : scaled)
        v /= 16.0;
    const Signal unclipped = run(scaled, 1.0, false);
    for (double hardness : { 1.0, 0.5, 0.0 }) {
        const Signal clipped = run(x, hardness, false);
        const Signal residue = run(x, hardness, true);
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(residue[i] - (clipped[i] - 16.0 * unclipped[i])));
        EXPECT_LT(worst, 1e-12) << hardness;
    }
}

TEST(ClipperChain, SilenceStaysSilence)
{
    const Signal silence(4000, 0.0);
    for (double hardness : { 0.0, 0.5, 1.0 })
        for (bool residue : { false, true }) {
            auto core = makeCore(hardness, residue);
            EXPECT_EQ(run(*core, silence), silence);
            run(*core, noise(3000, 4.0, 15));
            core->reset();
            EXPECT_EQ(run(*core, silence), silence) << hardness << " " << residue;
        }
}

// What a change of sample rate does: the module resets the chain, which then starts afresh.
TEST(ClipperChain, ResetRestartsFromSilence)
{
    const Signal x = noise(3000, 2.0, 16);
    auto used = makeCore(0.0, true);
    run(*used, noise(2345, 2.0, 17), 100);
    used->reset();
    EXPECT_EQ(run(*used, x), run(*makeCore(0.0, true), x));
}

TEST(ClipperChain, CountBelowOneDoesNothing)
{
    auto core = makeCore();
    const Signal in(4, 1.0);
    Signal out(4, 7.0);
    core->process(in.data(), out.data(), 0);
    core->process(in.data(), out.data(), -2);
    EXPECT_EQ(out, Signal(4, 7.0));
    // And the state did not move: the chain still answers like a fresh one.
    const Signal x = noise(2000, 1.0, 18);
    EXPECT_EQ(run(*core, x), run(*makeCore(), x));
}

TEST(ClipperChain, ControlsFromParameterValues)
{
    CClipperCore core;
    core.setControls(0.25, 0.5);
    EXPECT_EQ(core.hardness, 0.25);
    EXPECT_TRUE(core.residue);
    core.setControls(1.0, 0.4999);
    EXPECT_FALSE(core.residue);
}

// Power left after removing every harmonic below the base rate's Nyquist frequency (and DC)
// from a coherent window, relative to the fundamental, in dB.
double aliasLevel(const Signal& y, long window, long cycles)
{
    const double* w = y.data() + y.size() - window;
    Signal rest(w, w + window);
    for (long harmonic = 0; harmonic * cycles < window / 2; ++harmonic) {
        long double re = 0.0L, im = 0.0L;
        for (long n = 0; n < window; ++n) {
            const long double angle = 2.0L * std::numbers::pi_v<long double> * ((harmonic * cycles * n) % window) / window;
            re += w[n] * std::cos(angle);
            im += w[n] * std::sin(angle);
        }
        const long double scale = harmonic == 0 ? 1.0L / window : 2.0L / window;
        for (long n = 0; n < window; ++n) {
            const long double angle = 2.0L * std::numbers::pi_v<long double> * ((harmonic * cycles * n) % window) / window;
            rest[std::size_t(n)] -= double(scale * (re * std::cos(angle) + im * std::sin(angle)));
        }
    }
    double power = 0.0;
    for (double v : rest)
        power += v * v;
    const double fundamental = clipref::toneAmplitude(w, window, cycles);
    return 10.0 * std::log10(power / window / (fundamental * fundamental / 2.0));
}

// The aliases that clipping at 128 times the rate must leave, from the Fourier series of the
// clipped sine: harmonic n of amplitude b_n folds at the 128x rate, and what lands below the base
// rate's Nyquist frequency passes the decimating filters with the FFT kernel's response. For
// y = clamp(A sin t, -1, 1) the odd harmonics are b_n = 4/pi ((A/2)(sin((n-1)c)/(n-1) -
// sin((n+1)c)/(n+1)) + cos(nc)/n) with c = asin(1/A), the first fraction being c for n = 1.
// Returns the aliases' power relative to the fundamental's, in dB.
double expectedAliasLevel(double amplitude, long window, long cycles)
{
    const double pi = std::numbers::pi;
    const double c = std::asin(1.0 / amplitude);
    auto harmonic = [&](long n) {
        const double first = n == 1 ? c : std::sin(double(n - 1) * c) / double(n - 1);
        return 4.0 / pi * (amplitude / 2.0 * (first - std::sin(double(n + 1) * c) / double(n + 1)) + std::cos(double(n) * c) / double(n));
    };
    const Signal kernel = clipref::kaiserSinc(400, 0.485, 19.0);
    auto response = [&](double cyclesPerHighSample) {
        double sum = 0.0;
        for (int k = -400; k <= 400; ++k)
            sum += kernel[std::size_t(k + 400)] * std::cos(2.0 * pi * cyclesPerHighSample * k);
        return sum;
    };

    const long oversampled = 128 * window;
    std::vector<double> bins(std::size_t(window / 2), 0.0);
    for (long n = 3; n < 40 * oversampled / cycles; n += 2) {
        long m = (n * cycles) % oversampled;
        const double sign = m > oversampled / 2 ? -1.0 : 1.0;  // sin folds with its sign flipped
        if (sign < 0.0)
            m = oversampled - m;
        if (m < window / 2 && m % cycles != 0)
            bins[std::size_t(m)] += sign * harmonic(n) * response(double(m) / (2 * window));
    }
    double power = 0.0;
    for (double b : bins)
        power += b * b;
    return 10.0 * std::log10(power / (harmonic(1) * harmonic(1)));
}

TEST(ClipperChain, ClippedSinesAliasOnlyAsSamplingAt128xDoes)
{
    constexpr long kWindow = 8192;
    for (long cycles : { 171L, 853L, 2561L }) {  // about 1, 5 and 15 kHz at 48 kHz
        const Signal x = sine(4096 + kWindow, 2.0, double(cycles) / kWindow);
        SCOPED_TRACE(cycles);
        EXPECT_NEAR(aliasLevel(run(x, 1.0, false), kWindow, cycles), expectedAliasLevel(2.0, kWindow, cycles), 0.1);
        // The soft curve is smooth: its harmonics die out long before they could fold.
        EXPECT_LT(aliasLevel(run(x, 0.0, false), kWindow, cycles), -160.0);
    }
}

} // namespace
