// The latency delay line against an independent sample-by-sample model, and the noise that
// stands in for silence.

#include "Audio/AudioBuffer.h"
#include "Audio/DSPModDelay.h"
#include "Audio/DenormNoise.h"
#include "Audio/TestSignals.h"
#include "support/HeapHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

using namespace zel;

namespace {

constexpr std::uint32_t kFade44k = 662; // floor(0.015 x 44100 + 0.5)

// What a delay line must output. The ring holds r[t] = x[t] + g r[t - e] while feedback is
// on (x[t] alone otherwise) and the output is y[t] = r[t - d]; history before the first sample
// is the fill value. A change of a tap's delay or gain after the first samples is faded over
// L samples, the old one weighing 0.5 + 0.5 cos(pi i / L); requests during a fade wait, the
// last one winning.
class DelayModel {
public:
    DelayModel(std::uint32_t fadeLength, bool hold) : fade(fadeLength), hold(hold) {}

    void setDelay(std::uint32_t d) { output.request(d, 0.5, started()); }
    void setFeedbackTap(std::uint32_t d, double gain) { feedback.request(d, gain, started()); }
    void setFeedback(bool on) { feedbackOn = on; }

    std::vector<double> process(const std::vector<double>& x)
    {
        std::vector<double> y;
        for (double sample : x) {
            if (!first)
                first = sample;
            const std::int64_t now = std::int64_t(ring.size());
            double r = sample;
            if (feedbackOn)
                r += feedback.mix(now, fade, [&](std::uint32_t d, double g) { return g * at(now - d); });
            ring.push_back(r);
            y.push_back(output.mix(now, fade, [&](std::uint32_t d, double) { return at(now - d); }));
            output.step(now, fade);
            if (feedbackOn)
                feedback.step(now, fade);
        }
        return y;
    }

private:
    struct Tap {
        std::uint32_t delay = 0, previous = 0;
        double gain = 0.0, previousGain = 0.0;
        std::optional<std::int64_t> fadeStart;
        std::optional<std::pair<std::uint32_t, double>> queued;

        void request(std::uint32_t d, double g, bool started)
        {
            if (fadeStart) {
                queued = d == delay && g == gain ? std::nullopt : std::optional(std::pair(d, g));
                return;
            }
            if (d == delay && g == gain)
                return;
            previous = delay;
            previousGain = gain;
            delay = d;
            gain = g;
            if (started)
                fadeStart = std::int64_t(-1); // from the next sample processed
        }
        template <typename Read>
        double mix(std::int64_t now, std::uint32_t fade, Read read)
        {
            if (fadeStart && *fadeStart < 0)
                fadeStart = now;
            if (!fadeStart)
                return read(delay, gain);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * double(now - *fadeStart) / double(fade));
            return w * read(previous, previousGain) + (1.0 - w) * read(delay, gain);
        }
        void step(std::int64_t now, std::uint32_t fade)
        {
            if (!fadeStart || now - *fadeStart + 1 < std::int64_t(fade))
                return;
            fadeStart.reset();
            if (queued) {
                const auto [d, g] = *queued;
                queued.reset();
                request(d, g, true);
            }
        }
    };

    bool started() const { return !ring.empty(); }
    double at(std::int64_t t) const
    {
        if (t >= 0)
            return ring[std::size_t(t)];
        return hold && first ? *first : 0.0;
    }

    std::uint32_t fade;
    bool hold;
    std::vector<double> ring;
    std::optional<double> first;
    Tap output { 0, 0, 0.5, 0.5, {}, {} };
    Tap feedback;
    bool feedbackOn = false;
};

using testsignals::noise;

// A line as latency compensation makes it at 44.1 kHz, or with a larger minimum capacity: a
// ring that never has to grow keeps all the history that the model has.
struct Line {
    explicit Line(bool hold = false, std::uint32_t minimumCapacity = kFade44k)
    {
        line.setup(pool, 1024, kFade44k, minimumCapacity, hold);
    }

    std::vector<double> run(const std::vector<double>& x, bool inPlace = false)
    {
        std::vector<double> y(x.size());
        if (inPlace) {
            y = x;
            line.process(y.data(), y.data(), std::int32_t(y.size()));
        } else {
            line.process(x.data(), y.data(), std::int32_t(x.size()));
        }
        return y;
    }

    CAudioBufferPoolSet set;
    CAudioBufferPool* pool = set.getPool(0);
    CDSPModDelay line;
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

TEST(DelayLine, FreshLinesDelayAtOnce)
{
    const std::vector<double> x = noise(3000, 1.0, 1);
    {
        Line plain;
        EXPECT_EQ(plain.run(x), x) << "delay 0 is the input itself";
    }
    for (bool hold : { false, true }) {
        SCOPED_TRACE(hold);
        Line line(hold);
        // Segments come from the pool with whatever their last holder left in them.
        for (double* junk : { allocAudioBuffer(line.pool, 8192), allocAudioBuffer(line.pool, 8192) }) {
            std::fill_n(junk, 1024, 1e300);
            releaseAudioBuffer(junk);
        }
        DelayModel model(kFade44k, hold);
        line.line.setDelay(1700);
        model.setDelay(1700);
        EXPECT_FALSE(line.line.isFading());
        const std::vector<double> y = line.run(x);
        EXPECT_EQ(y, model.process(x));
        EXPECT_EQ(y[1699], hold ? x[0] : 0.0);
        EXPECT_EQ(y[1700], x[0]);
        // The same line after a block fades instead.
        line.line.setDelay(10);
        EXPECT_TRUE(line.line.isFading());
    }
}

TEST(DelayLine, RingSizesFollowTheLargestDelay)
{
    Line line;
    EXPECT_EQ(line.line.getSegmentCount(), 1u);
    line.line.setDelay(1000);
    EXPECT_EQ(line.line.getSegmentCount(), 2u);
    line.line.setDelay(1793);
    EXPECT_EQ(line.line.getSegmentCount(), 3u);
    line.line.setDelay(0);
    EXPECT_EQ(line.line.getSegmentCount(), 1u);
}

// A change mid-stream fades along the raised cosine over 662 samples.
TEST(DelayLine, ChangeFadesOverFifteenMilliseconds)
{
    Line line(false, 4000);
    DelayModel model(kFade44k, false);
    line.line.setDelay(100);
    model.setDelay(100);
    const std::vector<double> before = noise(2000, 1.0, 2);
    expectNear(line.run(before), model.process(before), 0.0);

    line.line.setDelay(1800);
    model.setDelay(1800);
    const std::vector<double> after = noise(3000, 1.0, 3);
    const std::vector<double> y = line.run(after);
    expectNear(y, model.process(after), 1e-12);
    EXPECT_EQ(y[0], before[1900]) << "the fade starts at the old delay";
    EXPECT_NEAR(y[331], 0.5 * after[331 - 100] + 0.5 * before[2000 + 331 - 1800], 1e-12);
    // From sample 662 on, only the new delay is heard (2000 + 662 - 1800 = 862).
    EXPECT_EQ(y[662], before[862]);
    EXPECT_FALSE(line.line.isFading());
}

// A ring that grows during a fade keeps its write segment and the history behind it; what
// it did not hold any more reads as the fill value.
TEST(DelayLine, GrowingTheRingKeepsTheNewestHistory)
{
    Line line;
    line.line.setDelay(100);
    const std::vector<double> before = noise(2000, 1.0, 12);
    line.run(before);
    ASSERT_EQ(line.line.getSegmentCount(), 1u);
    line.line.setDelay(1000);
    EXPECT_EQ(line.line.getSegmentCount(), 2u);
    std::vector<double> x = before;
    const std::vector<double> after = noise(700, 1.0, 13);
    x.insert(x.end(), after.begin(), after.end());
    const std::vector<double> y = line.run(after);
    // The one segment held samples 1024 .. 1999 (offset 976 of the second ring turn), so
    // the new delay finds its samples from fade step 24 on.
    for (std::size_t i = 0; i < 662; ++i) {
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * double(i) / 662.0);
        const double old = x[2000 + i - 100];
        const double wanted = 2000 + i - 1000 >= 1024 ? x[2000 + i - 1000] : 0.0;
        ASSERT_NEAR(y[i], w * old + (1.0 - w) * wanted, 1e-12) << i;
    }
}

TEST(DelayLine, RequestsDuringAFadeWaitAndTheLastWins)
{
    Line line;
    DelayModel model(kFade44k, false);
    const std::vector<double> start = noise(1500, 1.0, 4);
    line.run(start);
    model.process(start);
    line.line.setDelay(200);
    model.setDelay(200);
    for (std::uint32_t d : { 300u, 900u, 50u }) {
        line.line.setDelay(d);
        model.setDelay(d);
    }
    const std::vector<double> x = noise(2000, 1.0, 5);
    expectNear(line.run(x), model.process(x), 1e-12);
    EXPECT_EQ(line.line.getDelay(), 50u);

    // A request for the fade's own target cancels what was queued.
    line.line.setDelay(400);
    model.setDelay(400);
    line.line.setDelay(700);
    model.setDelay(700);
    line.line.setDelay(400);
    model.setDelay(400);
    const std::vector<double> more = noise(2000, 1.0, 6);
    expectNear(line.run(more), model.process(more), 1e-12);
    EXPECT_EQ(line.line.getDelay(), 400u);
}

// Any cutting of the blocks gives the same samples, in place or not, across segment
// boundaries, sub-blocks of 256 and fades.
TEST(DelayLine, OutputDoesNotDependOnBlockCutting)
{
    const std::vector<double> x = noise(20000, 1.0, 7);
    const std::vector<std::pair<std::size_t, std::uint32_t>> changes = { { 0, 333 },     { 3000, 1500 },
                                                                         { 3100, 2900 }, { 9000, 0 },
                                                                         { 12000, 4000 } };
    const auto render = [&](std::mt19937* random, bool inPlace, std::uint32_t capacity) {
        Line line(false, capacity);
        std::vector<double> y;
        std::size_t next = 0;
        for (std::size_t pos = 0; pos < x.size();) {
            while (next < changes.size() && changes[next].first == pos)
                line.line.setDelay(changes[next++].second);
            std::size_t n = random ? std::uniform_int_distribution<std::size_t>(1, 700)(*random) : 512;
            if (next < changes.size())
                n = std::min(n, changes[next].first - pos);
            n = std::min(n, x.size() - pos);
            const std::vector<double> part = line.run(std::vector<double>(x.begin() + std::ptrdiff_t(pos),
                                                                          x.begin() + std::ptrdiff_t(pos + n)),
                                                      inPlace);
            y.insert(y.end(), part.begin(), part.end());
            pos += n;
        }
        return y;
    };
    const std::vector<double> reference = render(nullptr, false, kFade44k);
    for (unsigned seed : { 8u, 9u }) {
        std::mt19937 random(seed);
        EXPECT_EQ(render(&random, seed == 9, kFade44k), reference) << seed;
    }
    DelayModel model(kFade44k, false);
    std::vector<double> expected;
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < x.size(); ++pos) {
        while (next < changes.size() && changes[next].first == pos)
            model.setDelay(changes[next++].second);
        expected.push_back(model.process({ x[pos] })[0]);
    }
    // With all the history kept, the model's output.
    std::mt19937 random(10);
    expectNear(render(&random, false, 5000), expected, 1e-12);
}

TEST(DelayLine, ResetEndsTheFadeAtItsTarget)
{
    Line line(true);
    line.line.setDelay(64);
    line.run(noise(500, 1.0, 10));
    line.line.setDelay(128);
    line.line.setDelay(256);
    ASSERT_TRUE(line.line.isFading());
    line.line.reset();
    EXPECT_TRUE(line.line.isFresh());
    EXPECT_FALSE(line.line.isFading());
    EXPECT_EQ(line.line.getDelay(), 256u) << "the delay queued behind the fade";
    // Fresh again: the history is the new first sample (hold), and changes apply at once.
    const std::vector<double> y = line.run(std::vector<double>(300, 0.25));
    EXPECT_EQ(y[0], 0.25);
    EXPECT_EQ(y[255], 0.25);
    line.line.reset();
    line.line.setDelay(10);
    EXPECT_FALSE(line.line.isFading());
}

TEST(DelayLine, GivesItsSegmentsBack)
{
    Line line;
    line.line.setDelay(3000);
    line.run(noise(5000, 1.0, 11));
    const std::int32_t made = line.pool->blockCount();
    EXPECT_EQ(made, 4);
    line.line.reset();
    EXPECT_EQ(line.pool->freeCount(15), made);
}

// The feedback tap: changes of either tap at sample positions, applied alike to a line and
// to the model.
struct TapChange {
    enum Kind { Output, Feedback, FeedbackOn, FeedbackOff } kind;
    std::size_t at;
    std::uint32_t delay = 0;
    double gain = 0.0;

    template <typename Target>
    void applyTo(Target& target) const
    {
        switch (kind) {
        case Output: target.setDelay(delay); break;
        case Feedback: target.setFeedbackTap(delay, gain); break;
        case FeedbackOn: target.setFeedback(true); break;
        case FeedbackOff: target.setFeedback(false); break;
        }
    }
};
using TapChanges = std::vector<TapChange>;

// The line's output in blocks of 512 or of random lengths (up to 700), cut at every change.
std::vector<double> renderLine(const std::vector<double>& x, const TapChanges& changes, std::mt19937* random,
                               bool inPlace = false, std::uint32_t capacity = 5000)
{
    Line line(false, capacity);
    std::vector<double> y;
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < x.size();) {
        for (; next < changes.size() && changes[next].at == pos; ++next)
            changes[next].applyTo(line.line);
        std::size_t n = random ? std::uniform_int_distribution<std::size_t>(1, 700)(*random) : 512;
        if (next < changes.size())
            n = std::min(n, changes[next].at - pos);
        n = std::min(n, x.size() - pos);
        const auto part = line.run({ x.begin() + std::ptrdiff_t(pos), x.begin() + std::ptrdiff_t(pos + n) }, inPlace);
        y.insert(y.end(), part.begin(), part.end());
        pos += n;
    }
    return y;
}

std::vector<double> renderModel(const std::vector<double>& x, const TapChanges& changes)
{
    DelayModel model(kFade44k, false);
    std::vector<double> y;
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < x.size(); ++pos) {
        for (; next < changes.size() && changes[next].at == pos; ++next)
            changes[next].applyTo(model);
        y.push_back(model.process({ x[pos] })[0]);
    }
    return y;
}

// The same samples whatever the cutting, in place or not, and the model's: the fade weight's
// recurrence drifts from the cosine by ~1e-13, which the feedback carries into later samples.
void expectFeedbackRender(const std::vector<double>& x, const TapChanges& changes)
{
    const std::vector<double> reference = renderLine(x, changes, nullptr);
    for (unsigned seed : { 21u, 22u }) {
        std::mt19937 random(seed);
        EXPECT_EQ(renderLine(x, changes, &random, seed == 22), reference) << "cut at random, seed " << seed;
    }
    expectNear(reference, renderModel(x, changes), 1e-11);
}

// The ring receives the input plus the feedback read times its gain: delay 1 feeds back the
// sample written just before in the same sub-block; negative gains invert.
TEST(DelayLine, FeedbackRecirculatesTheTap)
{
    struct Case {
        std::uint32_t output, feedback;
        double gain;
    };
    for (const Case& c : { Case { 0, 1, 0.5 }, Case { 100, 300, -0.7 }, Case { 1500, 700, 0.9 } }) {
        SCOPED_TRACE(testing::Message() << c.output << " " << c.feedback << " " << c.gain);
        expectFeedbackRender(noise(6000, 1.0, 20), { { TapChange::Feedback, 0, c.feedback, c.gain },
                                                { TapChange::FeedbackOn, 0 },
                                                { TapChange::Output, 0, c.output } });
    }
    // A lone impulse echoes every feedback delay, scaled by the gain once more each time.
    std::vector<double> impulse(2000, 0.0);
    impulse[0] = 1.0;
    const std::vector<double> y = renderLine(impulse, { { TapChange::Feedback, 0, 300, -0.5 },
                                                        { TapChange::FeedbackOn, 0 },
                                                        { TapChange::Output, 0, 10 } },
                                             nullptr);
    EXPECT_EQ(y[10], 1.0);
    EXPECT_EQ(y[310], -0.5);
    EXPECT_EQ(y[1210], 0.0625);
    EXPECT_EQ(y[311], 0.0);
}

// Changes of the feedback tap's delay and gain fade like those of the output tap, queue
// during a fade, and run alongside an output fade; a fade towards a delay shorter than a
// sub-block reads only samples that already hold their input.
TEST(DelayLine, FeedbackChangesFadeAndQueue)
{
    expectFeedbackRender(noise(12000, 1.0, 23), {
                                               { TapChange::Feedback, 0, 400, 0.5 },
                                               { TapChange::FeedbackOn, 0 },
                                               { TapChange::Output, 0, 200 },
                                               { TapChange::Feedback, 3000, 1200, -0.6 },
                                               { TapChange::Feedback, 3100, 3, 0.3 },
                                               { TapChange::Feedback, 3200, 900, 0.8 },
                                               { TapChange::Output, 3300, 50 },
                                               { TapChange::Feedback, 6000, 5, 0.5 },
                                               { TapChange::Feedback, 7000, 5, -0.25 },
                                               { TapChange::FeedbackOff, 9000 },
                                           });
}

TEST(DelayLine, FeedbackSizesTheRingAndResetEndsItsFade)
{
    Line line;
    line.line.setFeedbackTap(3000, 0.5);
    EXPECT_EQ(line.line.getSegmentCount(), 1u) << "feedback off";
    line.line.setFeedback(true);
    EXPECT_EQ(line.line.getSegmentCount(), 4u);
    line.run(noise(500, 1.0, 24));
    line.line.setFeedbackTap(300, 0.2);
    EXPECT_TRUE(line.line.isFeedbackFading());
    line.line.setFeedbackTap(600, -0.4);
    line.line.reset();
    EXPECT_TRUE(line.line.isFresh());
    EXPECT_FALSE(line.line.isFeedbackFading());
    EXPECT_EQ(line.line.getFeedbackDelay(), 600u) << "the request queued behind the fade";
    EXPECT_EQ(line.line.getFeedbackGain(), -0.4);
    EXPECT_EQ(line.line.getSegmentCount(), 1u);
}

// out may run ahead of b in the same array: each element sees the ones written before it.
TEST(DelayLine, MulAddAndAddGoInIndexOrder)
{
    CDSPModDelay line;
    const double a[4] = { 1.0, 2.0, 3.0, 4.0 };
    double ring[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    line.mulAdd(a, ring, ring + 1, 4, 0.5);
    EXPECT_EQ(std::vector<double>(ring, ring + 5), (std::vector<double> { 1.0, 1.5, 2.75, 4.375, 6.1875 }));
    line.add(a, ring + 1, 4);
    EXPECT_EQ(std::vector<double>(ring, ring + 5), (std::vector<double> { 1.0, 2.5, 4.75, 7.375, 10.1875 }));
}

// A ring whose memory cannot be had is never used: the line keeps the ring it has (none
// yet: it passes its fill value) instead of writing through storage it lacks.
TEST(DelayLine, ARingThatCannotBeHadLeavesTheLineSafe)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    heaphooks::failFrom(std::size_t(1) << 24);
    {
        Line line(false, 0xFFFFFFF0u);
        EXPECT_EQ(line.run(std::vector<double>(600, 0.5)), std::vector<double>(600, 0.0));
    }
    Line grown;
    grown.line.setDelay(100);
    const std::vector<double> x = noise(2000, 1.0, 5);
    grown.run(x);
    grown.line.setDelay(0xFFFFFF00u); // fades towards a delay whose ring cannot be had
    const std::vector<double> y = grown.run(x);
    heaphooks::failFrom(0);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }));
}

TEST(DenormNoise, TinyNoiseFromTheGenerator)
{
    // From the state {1, 0, 0}: t = 1, x = 0x5555555555555556, so the first word is
    // 0x5555555455555556 and its parts, low first, are 0x5556, 0x5555, 0x5554, 0x5555.
    CDenormNoiseState state { 1, 0, 0 };
    double first[4];
    fillDenormNoise(state, first, 4);
    const double unit = std::ldexp(1.0, -57);
    const double offset = std::ldexp(1.0, -42);
    EXPECT_EQ(first[0], 0x5556 * unit - offset);
    EXPECT_EQ(first[1], 0x5555 * unit - offset);
    EXPECT_EQ(first[2], 0x5554 * unit - offset);
    EXPECT_EQ(first[3], 0x5555 * unit - offset);

    // Whole steps continue the stream across calls; values stay in [-2^-42, 2^-42).
    CDenormNoiseState a { 0x1234567, 0x89, 0xABC };
    CDenormNoiseState b = a;
    std::vector<double> one(4096);
    std::vector<double> two(4096);
    fillDenormNoise(a, one.data(), 4096);
    fillDenormNoise(b, two.data(), 1024);
    fillDenormNoise(b, two.data() + 1024, 3072);
    EXPECT_EQ(one, two);
    double sum = 0.0;
    for (double v : one) {
        ASSERT_GE(v, -offset);
        ASSERT_LT(v, offset);
        sum += v;
    }
    EXPECT_LT(std::fabs(sum / 4096.0), offset / 10.0);
    // A last part-step uses only its first parts.
    CDenormNoiseState c { 1, 0, 0 };
    double three[3];
    fillDenormNoise(c, three, 3);
    EXPECT_EQ(three[2], first[2]);
}

} // namespace
