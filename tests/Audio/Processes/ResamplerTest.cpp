/*
 * Checks the FFT plan cache and the FFT-based FIR resampler that makes the clipper's 2x
 * oversampling. The cache tests acquire and release plan entries by FFT order. The resampler tests
 * build the two clipper stages through small wrappers, compare the stored kernel spectrum with a
 * directly summed windowed sinc, and compare outputs with the clipref reference convolutions. They
 * also check latency, independence from call sizes, reset, and tone response. The clipper stages
 * use a half length of 400 and beta 19, with cutoff 0.5 upward and cutoff 0.485 with gain 1/64
 * downward.
 */
#include "Audio/Processes/FftPlanCache.h"
#include "Audio/Processes/FftResampler.h"
#include "Core/Error.h"

#include "Audio/TestSignals.h"
#include "ClipperReference.h"

#include <RealFft.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace zel;

namespace {

using testsignals::noise;
using testsignals::sine;

// The clipper's two stages.
struct Interpolator : CFftFirResampler {
    // Half length 400, cutoff 0.5 and beta 19 give the 801-tap kernel checked below; run returns
    // two output samples per input sample.
    Interpolator() { EXPECT_EQ(initUp(400.0, 0.5, 19.0), nullptr); }
    std::vector<double> run(const std::vector<double>& x)
    {
        std::vector<double> y(2 * x.size());
        upsample2x(x.data(), y.data(), std::int32_t(x.size()));
        return y;
    }
};

struct Decimator : CFftFirResampler {
    // Cutoff 0.485 and gain 1/64, so an input of amplitude 64 comes out near 1; run keeps one
    // sample in two.
    Decimator() { EXPECT_EQ(initDown(400.0, 0.485, 19.0, 1.0 / 64.0), nullptr); }
    std::vector<double> run(const std::vector<double>& x)
    {
        std::vector<double> y(x.size() / 2);
        downsample2x(x.data(), std::int32_t(x.size()), y.data());
        return y;
    }
};

using testsignals::maxDifference;

TEST(FftPlanCache, RecyclesEntriesLastInFirstOut)
{
    CFftPlanCache cache;
    CFftPlanEntry* first = cache.acquire(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->order, 10);
    EXPECT_EQ(first->points, 1024);
    EXPECT_EQ(first->inversePoints, 1.0 / 1024);
    CFftPlanEntry* second = cache.acquire(10);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);  // the work buffer makes an entry exclusive

    // Releasing first and then second puts second on top, so acquiring order 10 twice gives second
    // and then first; a null release is accepted.
    cache.release(first);
    cache.release(second);
    cache.release(nullptr);
    EXPECT_EQ(cache.acquire(10), second);
    EXPECT_EQ(cache.acquire(10), first);
    // An order-11 entry is distinct from the order-10 ones.
    CFftPlanEntry* other = cache.acquire(11);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    cache.release(first);
    cache.release(second);
    cache.release(other);  // the cache frees all three when it goes
}

TEST(FftPlanCache, PlansAreUnscaled)
{
    CFftPlanCache cache;
    CFftPlanEntry* entry = cache.acquire(11);
    ASSERT_NE(entry, nullptr);
    std::vector<double> x(2048, 0.0), y(2048);
    // A unit impulse has a flat spectrum: bin 0 sits in y[0] and the Nyquist bin in y[1], both 1.
    x[0] = 1.0;
    ASSERT_EQ(realfft::realFftForward(x.data(), y.data(), entry->plan, entry->workBuffer), realfft::kFftOk);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 1.0);
    // The inverse gives the impulse times 2048, not 1, so callers scale by inversePoints
    // themselves.
    ASSERT_EQ(realfft::realFftInverse(y.data(), y.data(), entry->plan, entry->workBuffer), realfft::kFftOk);
    EXPECT_NEAR(y[0], 2048.0, 1e-9);
    cache.release(entry);
}

TEST(FftPlanCache, OrdersWithoutAPlanGiveNull)
{
    CFftPlanCache cache;
    EXPECT_EQ(cache.acquire(-1), nullptr);
    EXPECT_EQ(cache.acquire(29), nullptr);  // beyond the engine
    EXPECT_EQ(cache.acquire(31), nullptr);  // beyond the slots
}

TEST(FftFirResampler, GeometryOfTheClipperStages)
{
    Interpolator up;
    // 801 taps = 2 * 400 + 1; hop 1248 = block 2048 - 2 * 400; latency 1648 = hop 1248 + half
    // length 400.
    EXPECT_EQ(up.kernelLength(), 801);
    EXPECT_EQ(up.kernelOrder(), 10);
    EXPECT_EQ(up.blockLength(), 2048);
    EXPECT_EQ(up.historyLength(), 400);
    EXPECT_EQ(up.hopLength(), 1248);
    EXPECT_EQ(up.latency(), 1648);
    Decimator down;
    EXPECT_EQ(down.kernelLength(), 801);
    EXPECT_EQ(down.blockLength(), 2048);
    EXPECT_EQ(down.historyLength(), 800);
    EXPECT_EQ(down.hopLength(), 1248);
    EXPECT_EQ(down.latency(), 1648);
}

// The stored spectrum against the response of the windowed sinc, summed directly.
TEST(FftFirResampler, KernelSpectrumIsTheWindowedSincResponse)
{
    struct Case {
        bool up;
        double cutoff, gain;
    };
    // The upward case expects gain 2; the downward case expects the 1/64 it is given.
    for (const Case c : { Case { true, 0.5, 2.0 }, Case { false, 0.485, 1.0 / 64.0 } }) {
        CFftFirResampler resampler;
        ASSERT_EQ(c.up ? resampler.initUp(400.0, c.cutoff, 19.0) : resampler.initDown(400.0, c.cutoff, 19.0, c.gain),
                  nullptr);
        const std::vector<double> taps = clipref::kaiserSinc(400, c.cutoff, 19.0);
        // Each tap at offset n sits at index n mod 2048 of the FFT block, so negative offsets wrap
        // to the end; scale folds in the gain and 1/2048, since the plans are unscaled.
        const double scale = c.gain / 2048.0;
        const double* spectrum = resampler.kernelSpectrum();
        for (int bin = 0; bin <= 1024; ++bin) {
            long double sum = 0.0L;
            for (int n = -400; n <= 400; ++n)
                sum += taps[std::size_t(n + 400)]
                       * std::cos(2.0L * std::numbers::pi_v<long double> * ((bin * (n + 2048)) % 2048) / 2048.0L);
            const double expected = double(sum) * scale;
            // Packed layout: bin 0 in slot 0, Nyquist bin 1024 in slot 1, and bin k in slots 2k
            // and 2k + 1, which the test expects to hold the same value.
            const int slot = bin == 0 ? 0 : bin == 1024 ? 1 : 2 * bin;
            ASSERT_NEAR(spectrum[slot], expected, 1e-13 * scale) << "bin " << bin;
            if (bin != 0 && bin != 1024) {
                ASSERT_EQ(spectrum[slot + 1], spectrum[slot]) << "bin " << bin;
            }
        }
    }
}

TEST(FftFirResampler, BetaIsLimited)
{
    // Equal spectra for 0.5 and 1.0, and for 1000 and 350, show beta held between 1 and 350; 19
    // lies inside and gives a different spectrum.
    auto spectrum = [](double beta) {
        CFftFirResampler resampler;
        EXPECT_EQ(resampler.initUp(400.0, 0.5, beta), nullptr);
        return std::vector<double>(resampler.kernelSpectrum(), resampler.kernelSpectrum() + 2048);
    };
    EXPECT_EQ(spectrum(0.5), spectrum(1.0));
    EXPECT_EQ(spectrum(1000.0), spectrum(350.0));
    EXPECT_NE(spectrum(19.0), spectrum(350.0));
}

TEST(FftFirResampler, RejectsAHalfLengthBelowOne)
{
    CFftFirResampler resampler;
    // A half length of 0.9 is below one, so initUp returns an error.
    CError* error = resampler.initUp(0.9, 0.5, 19.0);
    ASSERT_NE(error, nullptr);
    destroyError(error);
}

TEST(FftFirResampler, InterpolatesAsTheDirectConvolution)
{
    const std::vector<double> x = noise(5000, 1.0, 1);
    // The reference is delayed by the same 1648 samples the resampler reports.
    const std::vector<double> expected = clipref::upsample(x, clipref::kaiserSinc(400, 0.5, 19.0), 2.0, 1648);
    Interpolator up;
    const std::vector<double> y = up.run(x);
    EXPECT_LT(maxDifference(y, expected), 1e-13);
    // Nothing reaches the output before the kernel's first tap does.
    for (std::size_t j = 0; j < 1648 - 400; ++j)
        ASSERT_EQ(y[j], 0.0) << j;
}

// A plain FIR decimator keeps every bin; the block step drops the bins above the base rate's
// Nyquist frequency, where the kernel is below -165 dB, and keeps half of the Nyquist bin.
TEST(FftFirResampler, DecimatesAsTheDirectConvolution)
{
    const std::vector<double> x = noise(10000, 1.0, 2);
    // Gain 1/64 scales the outputs, so the tolerance is scaled too.
    const std::vector<double> expected = clipref::downsample(x, clipref::kaiserSinc(400, 0.485, 19.0), 1.0 / 64.0, 1648);
    Decimator down;
    EXPECT_LT(maxDifference(down.run(x), expected), 1e-9 / 64.0);
}

TEST(FftFirResampler, LatencyIsHopPlusHalf)
{
    Interpolator up;
    std::vector<double> x(3000, 0.0);
    // An impulse at input sample 100 lands at output 2 * 100 + 1648 = 1848 with height 1.
    x[100] = 1.0;
    const std::vector<double> y = up.run(x);
    const auto peak = std::max_element(y.begin(), y.end()) - y.begin();
    EXPECT_EQ(peak, 2 * 100 + up.latency());
    EXPECT_NEAR(y[std::size_t(peak)], 1.0, 1e-12);  // the centre tap: gain 2 times cutoff 0.5

    Decimator down;
    std::vector<double> z(6000, 0.0);
    // Height 64 times gain 1/64 times centre tap 0.485 gives 0.485, at output 924, since 2 * 924 =
    // 200 + 1648.
    z[200] = 64.0;
    const std::vector<double> w = down.run(z);
    const auto downPeak = std::max_element(w.begin(), w.end()) - w.begin();
    EXPECT_EQ(2 * downPeak, 200 + down.latency());
    EXPECT_NEAR(w[std::size_t(downPeak)], 0.485, 1e-10);
}

TEST(FftFirResampler, OutputDoesNotDependOnTheCallSizes)
{
    const std::vector<double> x = noise(7000, 1.0, 3);
    Interpolator whole, pieces;
    const std::vector<double> expected = whole.run(x);
    std::vector<double> y(expected.size());
    // The sizes include 1, 0 and -5, and straddle 624 base-rate samples, half the 1248-sample hop;
    // for a negative size pos does not move, and the output must still match.
    const std::int32_t sizes[] = { 1, 0, 623, 624, 625, 1, 1, 1000, 1248, 17, -5, 2 };
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < x.size(); ++i) {
        const std::int32_t n = std::min<std::int32_t>(sizes[i % std::size(sizes)], std::int32_t(x.size() - pos));
        pieces.upsample2x(x.data() + pos, y.data() + 2 * pos, n);
        pos += std::size_t(std::max(n, 0));
    }
    EXPECT_EQ(y, expected);

    const std::vector<double> z = noise(14000, 1.0, 4);
    Decimator wholeDown, piecesDown;
    const std::vector<double> expectedDown = wholeDown.run(z);
    std::vector<double> w(expectedDown.size());
    pos = 0;
    for (std::size_t i = 0; pos < z.size(); ++i) {
        // The decimator gets twice each size in high-rate samples and writes at pos / 2.
        const std::int32_t n = std::min<std::int32_t>(2 * sizes[i % std::size(sizes)], std::int32_t(z.size() - pos));
        piecesDown.downsample2x(z.data() + pos, n, w.data() + pos / 2);
        pos += std::size_t(std::max(n, 0));
    }
    EXPECT_EQ(w, expectedDown);
}

TEST(FftFirResampler, ResetRestartsFromSilence)
{
    const std::vector<double> x = noise(3000, 1.0, 5);
    Interpolator used, fresh;
    // Equality is exact, so reset must clear all history left by 1777 samples of noise.
    used.run(noise(1777, 1.0, 6));
    used.reset();
    EXPECT_EQ(used.run(x), fresh.run(x));

    Decimator usedDown, freshDown;
    usedDown.run(noise(2222, 1.0, 7));
    usedDown.reset();
    EXPECT_EQ(usedDown.run(x), freshDown.run(x));
}

// Coherent sines (whole periods in the measuring window) after the filters have settled. Tones
// are given as cycles per kBaseWindow base-rate samples.
constexpr long kBaseWindow = 4096;
// Base-rate samples allowed for settling before the measuring window.
constexpr long kSettle = 4096;
constexpr long kTones[] = { 150, 800, 1800 };  // 0.037, 0.195 and 0.44 of the base rate

TEST(FftFirResampler, InterpolatorPassbandAndImages)
{
    for (long cycles : kTones) {
        Interpolator up;
        // The output has twice the rate, so the 8192-sample window holds whole cycles of the tone;
        // the image lands at 4096 - cycles, e.g. 3946 for 150.
        const std::vector<double> y = up.run(sine(kSettle + kBaseWindow, 1.0, double(cycles) / kBaseWindow));
        const long window = 2 * kBaseWindow;
        const double* last = y.data() + y.size() - window;
        SCOPED_TRACE(cycles);
        EXPECT_NEAR(clipref::toneAmplitude(last, window, cycles), 1.0, 1e-7);
        // The image mirrors the tone about the base rate's Nyquist frequency.
        const double image = clipref::toneAmplitude(last, window, window / 2 - cycles);
        EXPECT_LT(20.0 * std::log10(image), -160.0);
    }
}

TEST(FftFirResampler, DecimatorPassbandAndAliases)
{
    for (long cycles : kTones) {
        const long window = 2 * kBaseWindow;  // at the high rate
        Decimator pass, stop;
        // Amplitude 64 offsets gain 1/64; 2 * (4096 + 4096) high-rate samples give 8192 output
        // samples.
        const std::vector<double> y = pass.run(sine(2 * (kSettle + kBaseWindow), 64.0, double(cycles) / window));
        // A tone as far above the base rate's Nyquist frequency folds onto the same frequency.
        const std::vector<double> z =
            stop.run(sine(2 * (kSettle + kBaseWindow), 64.0, double(window / 2 - cycles) / window));
        SCOPED_TRACE(cycles);
        EXPECT_NEAR(clipref::toneAmplitude(y.data() + y.size() - kBaseWindow, kBaseWindow, cycles), 1.0, 1e-7);
        // A tone at 4096 - cycles in the 8192-sample high-rate window, e.g. 3946 for 150, folds to
        // 150 cycles in the 4096-sample window after decimation.
        const double alias = clipref::toneAmplitude(z.data() + z.size() - kBaseWindow, kBaseWindow, cycles);
        EXPECT_LT(20.0 * std::log10(alias), -160.0);
    }
}

} // namespace
