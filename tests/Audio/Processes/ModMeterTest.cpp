/*
 * Tests the level meter through its visualisation packets. Each test builds a non-smooth modMeter
 * definition with eleven parameter slots, runs it in blocks, and reads the frames captured by
 * CVizCapture. A second input, when the test uses one, comes from a CPortFeed that has to emit
 * each block before the rig runs it. The tests cover how long a frame is and when packets arrive.
 * They also compare every frame of the level, reduction, difference and loudness kernels with
 * MeterModel, a separate sample-by-sample recomputation of the same recurrences.
 */
#include "Audio/AudioEnv.h"
#include "Audio/Processes/ModMeter.h"
#include "ModuleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <random>

namespace zel::test {

namespace {

// The extra attributes (fps, is-diff, is-compression, is-inverted) are added to the terminal's
// own. Each of the eleven parameters is allocated to slots 0 to 10 in the order it is declared.
const CAudioProcessDefBase& meterDef(const Attrs& more = {})
{
    const char* const time = "shared::audio.paramcvt.time";
    const char* const gain = "shared::audio.paramcvt.gain";
    const char* const enable = "shared::audio.paramcvt.enum-enable";
    return makeModuleDef("audio:modMeter", terminalAttrs(false, more),
                         { paramChild("peak-time", time, "1", "10000", "1000"),
                           paramChild("rms-time", time, "0", "5000", "100"),
                           paramChild("gain", gain, "-96", "96", "0"),
                           paramChild("bias-time", time, "1", "10000", "2000"),
                           paramChild("use-bias", enable, "0", "1", "0"),
                           paramChild("release", time, "0", "5000", "500"),
                           paramChild("peak-gain", gain, "-12", "12", "0"),
                           paramChild("rms-time2", time, "0", "5000", "100"),
                           paramChild("release2", time, "0", "5000", "500"),
                           paramChild("use-time2", enable, "0", "1", "0"),
                           paramChild("use-ebu128", enable, "0", "1", "0"),
                           allocChild("peak-time", 0), allocChild("rms-time", 1), allocChild("gain", 2),
                           allocChild("bias-time", 3), allocChild("use-bias", 4), allocChild("release", 5),
                           allocChild("peak-gain", 6), allocChild("rms-time2", 7), allocChild("release2", 8),
                           allocChild("use-time2", 9), allocChild("use-ebu128", 10) });
}

// The static_cast assumes the holder's module is a CModStatsModule, which holds only for meter
// definitions.
const CModStatsModule& statsModule(const CModuleRig& rig, std::int32_t holder = 0)
{
    return static_cast<const CModStatsModule&>(*rig.terminal().getHolder(holder).module);
}

// The environment's frame rate is set under its spin lock. The FrameLengths test sets it before
// the first run, which is when the frame length gets fixed.
void setEnvFrameRate(CModuleRig& rig, double fps)
{
    CSpinLockGuard guard(rig.instance.env->getLock());
    rig.instance.env->setVizFrameRate(fps);
}

// Bursts of noise under a slow envelope: levels and peaks that rise and fall.
Values bursts(std::int32_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Values x(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        x[std::size_t(i)] = uniform(rng) * (0.05 + std::pow(std::sin(i * 0.0007), 8.0));
    return x;
}

// --- An independent model of the meter: the recurrences sample by sample, the peak window as
// the plain extreme of the last C sub-block values, the loudness window as the plain sum of
// the last W squares, and the K-weighting from the audio-EQ cookbook's bandwidth form.

struct Biquad {
    // The coefficients are already divided by a0, which is why a1 and a2 are subtracted and no
    // division happens per sample.
    double b0, b1, b2, a1, a2; // normalised; direct form I below
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Biquad cookbookHighShelf(double sr, double f0, double dbGain, double octaves)
{
    // A is 10^(dB/40), so a dB value of 40 log10(g) makes A exactly g.
    const double A = std::pow(10.0, dbGain / 40.0), w0 = 2 * std::numbers::pi * f0 / sr;
    const double c = std::cos(w0), s = std::sin(w0);
    // alpha comes from a bandwidth in octaves, scaled by w0 / sin(w0) to correct for the bilinear
    // warping.
    const double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
    const double a0 = (A + 1) - (A - 1) * c + 2 * std::sqrt(A) * alpha;
    return { A * ((A + 1) + (A - 1) * c + 2 * std::sqrt(A) * alpha) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
             A * ((A + 1) + (A - 1) * c - 2 * std::sqrt(A) * alpha) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
             ((A + 1) - (A - 1) * c - 2 * std::sqrt(A) * alpha) / a0 };
}

Biquad cookbookHighPass(double sr, double f0, double octaves)
{
    const double w0 = 2 * std::numbers::pi * f0 / sr, c = std::cos(w0), s = std::sin(w0);
    const double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
    const double a0 = 1 + alpha;
    return { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
}

struct MeterModel {
    // The kinds correspond to the attributes the test sets: reduction to "is-compression",
    // difference to "is-diff", loudness to "use-ebu128", and level to none of them.
    enum class Kind { level, reduction, difference, loudness };

    MeterModel(Kind kind, double sr, double peakTime, double rmsTime, double releaseTime, double biasTime, bool useBias)
        : kind(kind), useBias(useBias)
    {
        const auto coefficient = [&](double t) {
            const double c = std::cos(2 * std::numbers::pi / (t * 1.362 * sr));
            return c - 1 + std::sqrt((2 - c) * (2 - c) - 1);
        };
        // A time under 0.0001 sets the coefficient to 1, so a += (x - a) * 1 makes the average
        // equal the newest value, with no smoothing.
        rmsK = rmsTime < 0.0001 ? 1.0 : coefficient(rmsTime);
        releaseK = releaseTime < 0.0001 ? 1.0 : coefficient(releaseTime);
        biasK = coefficient(biasTime);
        // At 44100 Hz, 0.025 * 44100 = 1102.5, and lround takes that half away from zero to 1103
        // samples per sub-block.
        subLength = int(std::lround(0.025 * sr));
        // With a peak time of 0.1 s: 4410 / 1103 is about 3.998, which rounds to 4 sub-blocks.
        // Very short peak times still keep a window of one.
        windowCount = std::max(1, int(std::lround(peakTime * sr / subLength)));
        // The kinds that track a minimum start at 1, which is unity gain. Starting them at 0 would
        // hold their minimum at 0 for good.
        start = kind == Kind::reduction || kind == Kind::difference ? 1.0 : 0.0;
        a = b = held = bias = sub = start;
        // Pre-filling one full window of start values lets windowExtreme read windowCount entries
        // from the very first frame.
        pushes.assign(std::size_t(windowCount), start);
        // At 0.03 s and 44100 Hz the loudness window holds 1323 squares.
        window = int(std::lround(rmsTime * sr));
        // The cookbook's bandwidth form of the two K-weighting sections.
        const double shelfW0 = 9429.912441572329, hpW0 = 239.61223106957323;
        // The shelf's gain is 1.2588999027632095 (a hair under 4 dB) as the meter defines it.
        const double shelfDb = 40.0 * std::log10(1.2588999027632095);
        shelf = cookbookHighShelf(sr, shelfW0 / (2 * std::numbers::pi), shelfDb,
                                  2 * 6168.293148788002 / (std::log(2.0) * shelfW0));
        highPass = cookbookHighPass(sr, hpW0 / (2 * std::numbers::pi), 2 * 211.07623108366076 / (std::log(2.0) * hpW0));
    }

    // x is the first input. y, the second input, is used only by the difference kind.
    void sample(double x, double y)
    {
        switch (kind) {
        case Kind::level:
            // The first max records the raw square before smoothing, so a single sharp peak still
            // reaches the sub-block value. The second max records the held level.
            sub = std::max(sub, x * x);
            a += (x * x - a) * rmsK;
            held = a > held ? a : held + (a - held) * releaseK;
            sub = std::max(sub, held);
            break;
        case Kind::reduction: {
            double p = x * x;
            // Each sample is divided by the bias as it stood before this sample updates it.
            if (useBias) {
                p /= bias;
                bias += (x * x - bias) * biasK;
            }
            sub = std::min(sub, p);
            a += (p - a) * rmsK;
            held = a < held ? a : held + (a - held) * releaseK;
            sub = std::min(sub, held);
            break;
        }
        case Kind::difference:
            a += (x * x - a) * rmsK;
            b += (y * y - b) * rmsK;
            // Without a bias, the difference kind never advances subCount, so no sub-block is
            // pushed and frame() reads the two averages directly.
            if (!useBias)
                return; // no sub-blocks
            // The 1e-15 added to both a and b keeps the ratio finite when both inputs are silent.
            bias += ((a + 1e-15) / (b + 1e-15) - bias) * biasK;
            held = (a + 1e-15) / (b + 1e-15) / bias;
            sub = std::min(sub, held);
            break;
        case Kind::loudness: {
            // The loudness peak is a plain absolute sample value, not a square. That is why
            // frame() takes no root of it.
            sub = std::max(sub, std::fabs(x));
            const double v = shelf.run(highPass.run(x));
            squares.push_back(v * v);
            // The sum is rebuilt from the whole deque on every sample. This is slower than a
            // running sum but free of its rounding drift, and it serves as a plain reference.
            if (int(squares.size()) > window)
                squares.pop_front();
            held = 0.0;
            for (double e : squares)
                held += e;
            break;
        }
        }
        // Every subLength samples, the finished sub-block value is pushed.
        if (++subCount == subLength) {
            subCount = 0;
            pushes.push_back(sub);
            // The next sub-block starts from the held level. Loudness starts from 0, because its
            // held value is a sum of squares and cannot be compared with a peak amplitude.
            sub = kind == Kind::loudness ? 0.0 : held;
        }
    }

    double windowExtreme() const
    {
        // Only the newest windowCount pushes count. Older entries stay in the vector but are never
        // read.
        const auto last = pushes.end() - windowCount;
        const bool minimum = kind == Kind::reduction || kind == Kind::difference;
        return minimum ? *std::min_element(last, pushes.end()) : *std::max_element(last, pushes.end());
    }

    void frame(double& level, double& peak) const
    {
        switch (kind) {
        case Kind::level:
            level = std::sqrt(std::fabs(held));
            // Taking sub along with the window adds the sub-block that has not been pushed yet.
            peak = std::sqrt(std::max(sub, windowExtreme()));
            return;
        case Kind::loudness:
            // held / window is the mean square over the last window samples.
            level = 0.927414538975768 * std::sqrt(std::fabs(held / window));
            peak = std::max(sub, windowExtreme());
            return;
        case Kind::difference:
            if (!useBias) {
                // Without a bias, both readings are the root of the current ratio of the averaged
                // powers of the two inputs.
                level = peak = std::sqrt((a + 1e-15) / (b + 1e-15));
                return;
            }
            [[fallthrough]];
        case Kind::reduction:
            level = std::sqrt(std::fabs(held));
            peak = std::sqrt(std::min(sub, windowExtreme()));
            return;
        }
    }

    Kind kind;
    bool useBias;
    double rmsK, releaseK, biasK, start;
    int subLength, windowCount, window, subCount = 0;
    double a, b, held, bias, sub;
    // Holds every completed sub-block value since the start, seeded with the start values.
    std::vector<double> pushes;
    std::deque<double> squares;
    Biquad shelf {}, highPass {};
};

struct FrameLengthCase {
    const char* fps;
    double envFps;
    double sampleRate;
    std::int32_t length;
};

class FrameLengths : public ::testing::TestWithParam<FrameLengthCase> {};

// sample rate / frame rate, rounded half away from zero, made even, at least 32 (below 33);
// an "fps" that is no number counts as 30, an empty one follows the environment.
TEST_P(FrameLengths, FollowRateAndFps)
{
    const FrameLengthCase& c = GetParam();
    CModuleRig rig(meterDef({ { "fps", c.fps } }), 1, c.sampleRate);
    setEnvFrameRate(rig, c.envFps);
    rig.run({ constant(16, 0.0) });
    EXPECT_EQ(statsModule(rig).getFrameLength(), c.length);
}

// Worked lengths: 44100/30 = 1470; 44100/6 = 7350. At 60 from the environment, 735 is odd and goes
// up to 736. "fast" counts as 30, giving 1470. At 2000, 22.05 rounds to 22 and is raised to 32. At
// 1336, 33.008 rounds to 33, which is odd and goes to 34. At 48000 Hz, a given "30" overrides the
// environment's 60, giving 1600.
INSTANTIATE_TEST_SUITE_P(ModMeter, FrameLengths,
                         ::testing::Values(FrameLengthCase { "", 30.0, 44100.0, 1470 },
                                           FrameLengthCase { "6", 30.0, 44100.0, 7350 },
                                           FrameLengthCase { "", 60.0, 44100.0, 736 },
                                           FrameLengthCase { "fast", 60.0, 44100.0, 1470 },
                                           FrameLengthCase { "2000", 30.0, 44100.0, 32 },
                                           FrameLengthCase { "1336", 30.0, 44100.0, 34 },
                                           FrameLengthCase { "30", 60.0, 48000.0, 1600 }));

// A frame of 1470 samples in blocks of 512: nothing after two blocks, one packet in the third.
// Each packet names its module's channel, group and element and the time of its frame's middle.
TEST(ModMeter, PacketsComeAtFrameEnds)
{
    // The two channels are tagged 0 and 2, so frames[1].group should read 2 while its channel
    // index is 1.
    CModuleRig rig(meterDef(), 2);
    CVizCapture viz(rig);
    rig.setInputTags({ 0, 2 });
    const Channels block = { constant(512, 0.5), constant(512, 0.25) };
    rig.run(block);
    rig.run(block);
    EXPECT_TRUE(viz.take().empty());
    rig.run(block);
    std::vector<CMeterFrame> frames = viz.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].channel, 0u);
    EXPECT_EQ(frames[1].channel, 1u);
    EXPECT_EQ(frames[1].group, 2u);
    EXPECT_EQ(frames[1].element, 0u);
    EXPECT_DOUBLE_EQ(frames[0].time, 735.0 / 44100.0);
    // 27 more blocks make 30 in all, which is 15360 samples. 15360 / 1470 is about 10.4, so there
    // are 10 frames, 9 of them new. The last one is centred at 10 * 1470 - 735.
    for (int i = 0; i < 27; ++i)
        rig.run(block);
    frames = viz.take();
    ASSERT_EQ(frames.size(), 2u * 9u); // 30 blocks hold 10 frames of 1470
    EXPECT_DOUBLE_EQ(frames.back().time, (10 * 1470 - 735) / 44100.0);
    // A meter passes no audio on.
    EXPECT_EQ(rig.process->getOutputChannelCount(), 0);
}

struct SineCase {
    double gain, peakGain;
};

class SineLevels : public ::testing::TestWithParam<SineCase> {};

// A sine of amplitude 1 settles at a level of about 0.7071 (its RMS) and a peak of 1.0, times
// the gains.
TEST_P(SineLevels, ShowRmsAndPeak)
{
    const SineCase& c = GetParam();
    CModuleRig rig(meterDef(), 1);
    CVizCapture viz(rig);
    // The gains are set as plain factors. The level scales by gain only; the peak scales by gain
    // times peak-gain.
    rig.set("gain", c.gain);
    rig.set("peak-gain", c.peakGain);
    // One second at 44100 Hz, in blocks of 512, is long enough for the averages to settle before
    // the last frame is taken.
    rig.runSplit({ sine(44100, 1.0, 1000.0 / 44100.0) }, 512);
    const CMeterFrame last = viz.take().back();
    EXPECT_NEAR(last.level, std::sqrt(0.5) * c.gain, 3e-3 * c.gain);
    EXPECT_NEAR(last.peak, c.gain * c.peakGain, 1e-3 * c.gain * c.peakGain);
}

INSTANTIATE_TEST_SUITE_P(ModMeter, SineLevels,
                         ::testing::Values(SineCase { 1.0, 1.0 }, SineCase { 2.0, 0.5 }, SineCase { 0.5, 4.0 }));

struct ModelCase {
    const char* name;
    MeterModel::Kind kind;
    bool useBias;
    bool inverted;
};

class ModelCases : public ::testing::TestWithParam<ModelCase> {};

// Every frame of every kernel against the model, over bursts whose peaks enter and leave a
// window of four sub-blocks.
TEST_P(ModelCases, FramesMatchTheModel)
{
    const ModelCase& c = GetParam();
    using Kind = MeterModel::Kind;
    const bool diff = c.kind == Kind::difference;
    // At 25 fps and 44100 Hz a frame is 1764 samples, which the model loop uses below.
    Attrs attrs = { { "fps", "25" } };
    if (diff)
        attrs.push_back({ "is-diff", "true" });
    if (c.kind == Kind::reduction)
        attrs.push_back({ "is-compression", "true" });
    if (c.inverted)
        attrs.push_back({ "is-inverted", "true" });
    const double sr = 44100.0, peakTime = 0.1, rmsTime = 0.03, releaseTime = 0.2, biasTime = 0.5;
    CModuleRig rig(meterDef(attrs), 1, sr);
    CPortFeed second(rig, 1);
    second.source->setChannels({ 0 }, { 0 });
    CVizCapture viz(rig);
    rig.set("peak-time", peakTime);
    rig.set("rms-time", rmsTime);
    rig.set("release", releaseTime);
    rig.set("bias-time", biasTime);
    rig.set("use-bias", c.useBias ? 1.0 : 0.0);
    rig.set("use-ebu128", c.kind == Kind::loudness ? 1.0 : 0.0);

    // 68 * 441 = 29988 = 17 * 1764, so the input holds exactly 17 whole frames and none is left
    // partly filled.
    const std::int32_t block = 441, n = 68 * block;
    Values x = bursts(n, 5), y = bursts(n, 6);
    // Since |v| is at most 1.05, x ends up between 0.16 and 1.
    if (c.kind == Kind::reduction) // a gain signal: 1 and below
        for (double& v : x)
            v = 1.0 - 0.8 * std::fabs(v);
    // The second port has to emit its block before rig.run, so that both inputs carry the same
    // samples in every block.
    for (std::int32_t start = 0; start < n; start += block) {
        second.source->emit({ Values(y.begin() + start, y.begin() + start + block) });
        rig.run({ Values(x.begin() + start, x.begin() + start + block) });
    }
    const std::vector<CMeterFrame> frames = viz.take();

    MeterModel model(c.kind, sr, peakTime, rmsTime, releaseTime, biasTime, c.useBias);
    const std::int32_t frameLength = 1764;
    // The model is advanced one whole frame at a time and read once per frame, the same way the
    // meter emits packets.
    ASSERT_EQ(frames.size(), std::size_t(n / frameLength));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (std::int32_t i = 0; i < frameLength; ++i) {
            const auto t = std::size_t(std::int32_t(f) * frameLength + i);
            model.sample(x[t], y[t]);
        }
        double level = 0, peak = 0;
        model.frame(level, peak);
        // An inverted meter reports the reciprocal of both readings. The model stays uninverted,
        // and the reciprocal is taken here.
        if (c.inverted) {
            level = 1 / level;
            peak = 1 / peak;
        }
        ASSERT_NEAR(frames[f].level, level, 1e-9 * std::fabs(level)) << c.name << " frame " << f;
        ASSERT_NEAR(frames[f].peak, peak, 1e-9 * std::fabs(peak)) << c.name << " frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(ModMeter, ModelCases,
                         ::testing::Values(ModelCase { "level", MeterModel::Kind::level, false, false },
                                           ModelCase { "inverted level", MeterModel::Kind::level, false, true },
                                           ModelCase { "reduction", MeterModel::Kind::reduction, false, false },
                                           ModelCase { "reduction, bias", MeterModel::Kind::reduction, true, false },
                                           ModelCase { "difference", MeterModel::Kind::difference, false, false },
                                           ModelCase { "difference, bias", MeterModel::Kind::difference, true, false },
                                           ModelCase { "loudness", MeterModel::Kind::loudness, false, false }));

// The difference meter with the same signal on both inputs shows 1.
TEST(ModMeter, DifferenceOfEqualSignalsIsOne)
{
    // Without "use-bias" the difference kind reads (a + 1e-15) / (b + 1e-15). With the same
    // samples on both ports a equals b, so every frame is exactly sqrt(1).
    CModuleRig rig(meterDef({ { "is-diff", "true" } }), 1);
    CPortFeed second(rig, 1);
    second.source->setChannels({ 0 }, { 0 });
    CVizCapture viz(rig);
    const Values x = bursts(8192, 9);
    // 8192 samples in blocks of 512 make 16 blocks, which at the default 1470 samples per frame
    // give 5 frames.
    for (std::int32_t start = 0; start < 8192; start += 512) {
        const Values part(x.begin() + start, x.begin() + start + 512);
        second.source->emit({ part });
        rig.run({ part });
    }
    const std::vector<CMeterFrame> frames = viz.take();
    ASSERT_FALSE(frames.empty());
    for (const CMeterFrame& frame : frames) {
        EXPECT_DOUBLE_EQ(frame.level, 1.0);
        EXPECT_DOUBLE_EQ(frame.peak, 1.0);
    }
}

} // namespace

} // namespace zel::test
