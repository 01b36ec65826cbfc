// Automation as hosts play it: the value in force sent again with every block changes
// nothing, a ramp of points is followed one crossfade late, and a change during a fade starts
// where that fade ends.

#include "WrapperTestSupport.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

using testsignals::maxDifference;
using testsignals::sine;

constexpr double kRate = 48000.0;
constexpr long kFade = 720; // 15 ms at 48 kHz

// Counts the changes of the instance's host parameters that anyone listening to them (the
// editor's end of the link, the host parameters) would hear of.
class CChangeCounter final : public CUpdateListener {
public:
    CChangeCounter(CTestWrapper& wrapper, std::int32_t index)
    {
        setNotifier(wrapper.getParamCollector(), CAudioParamUpdate::keyOf(*wrapper.getExtParam(index)->getParam()));
    }
    ~CChangeCounter() override { setNotifier(nullptr); }

    void update(const CUpdateMessage*) override { ++count; }

    int count = 0;
};

// Hosts resend the value in force at the start of every block and anywhere in it, and send
// back what the editor set as they learnt it. None of that is a change: nobody hears of it,
// so no crossfade starts and an open editor has nothing to show, and no block is cut for it.
// A real change is heard.
TEST(WrapperAutomation, ValuesSentAgainChangeNothing)
{
    const Values x = sine(16 * 256, 1.5, 0.0071);
    auto reference = CTestWrapper::make(kRate);
    auto w = CTestWrapper::make(kRate);
    for (CTestWrapper* instance : { reference.get(), w.get() }) {
        instance->set("modPlinkar.hardness", 0.37); // from the editor: the host learns it on its scale
        instance->set("modPlinkar.ingain", 1.3);
    }
    const Values expected = reference->play(x, 256, {}, false);

    std::vector<std::unique_ptr<CChangeCounter>> heard;
    std::vector<CHostPoint> points;
    for (std::int32_t p = 0; p < w->getExtParamCount(); ++p) {
        heard.push_back(std::make_unique<CChangeCounter>(*w, p));
        for (long start = 0; start < long(x.size()); start += 256)
            for (const long offset : { 1L, 100L, 255L })
                points.push_back({ start + offset, p, w->getExtParam(p)->getNormalizedValue() });
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const CHostPoint& a, const CHostPoint& b) { return a.sample < b.sample; });
    w->eventTimes.clear();
    const double start = w->envTime();
    const Values y = w->play(x, 256, points, true);
    for (std::int32_t p = 0; p < w->getExtParamCount(); ++p)
        EXPECT_EQ(heard[std::size_t(p)]->count, 0) << str(w->getExtParam(p)->getExtName());
    ASSERT_EQ(w->eventTimes.size(), 20u * 16u);
    for (const double time : w->eventTimes) {
        const double sample = (time - start) * kRate;
        EXPECT_NEAR(sample, 256.0 * std::round(sample / 256.0), 1e-6) << "taken at the block's start";
    }
    EXPECT_LT(maxDifference(y, expected), 1e-9);
    EXPECT_EQ(w->values("modPlinkar.hardness"), Values { 0.37 });
    EXPECT_EQ(w->values("modPlinkar.ingain"), Values { 1.3 });

    w->play(x, 256, { { 300, 2, 0.5 } }, true);
    EXPECT_EQ(heard[2]->count, 1);
    EXPECT_EQ(w->values("modPlinkar.hardness"), Values { 0.5 });

    // Hosts keep automation in single precision and send the value in force back rounded to
    // it: that changes nothing either, also where the value does not come back from the host's
    // scale exactly (this input gain comes back 2 ulp off), and the value in force stays. A
    // value a float step away is a change.
    w->set("modPlinkar.ingain", 11.677590242978599);
    const CAudioExtParam& inGain = *w->getExtParam(1);
    const CAudioParamInfo& inGainInfo = *inGain.getParam()->getInfo();
    const CAudioParamConverter& inGainConverter = *inGainInfo.getConverter(0);
    ASSERT_NE(inGainConverter.normToReal(inGainInfo, 0, inGainConverter.realToNorm(inGainInfo, 0, 11.677590242978599)),
              11.677590242978599);
    w->play(x, 256, {}, true);
    std::vector<CHostPoint> rounded;
    std::vector<int> before;
    std::vector<double> inForce;
    for (const std::int32_t p : { 1, 3 })
        ASSERT_NE(double(float(w->getExtParam(p)->getNormalizedValue())), w->getExtParam(p)->getNormalizedValue());
    for (std::int32_t p = 0; p < w->getExtParamCount(); ++p) {
        const double value = w->getExtParam(p)->getNormalizedValue();
        for (const long offset : { 0L, 1000L, 2000L })
            rounded.push_back({ offset, p, double(float(value)) });
        before.push_back(heard[std::size_t(p)]->count);
        inForce.push_back(value);
    }
    std::stable_sort(rounded.begin(), rounded.end(),
                     [](const CHostPoint& a, const CHostPoint& b) { return a.sample < b.sample; });
    const Values settled = w->play(x, 256, {}, true);
    EXPECT_LT(maxDifference(w->play(x, 256, rounded, true), settled), 1e-9);
    for (std::int32_t p = 0; p < w->getExtParamCount(); ++p) {
        SCOPED_TRACE(str(w->getExtParam(p)->getExtName()));
        EXPECT_EQ(heard[std::size_t(p)]->count, before[std::size_t(p)]);
        EXPECT_EQ(w->getExtParam(p)->getNormalizedValue(), inForce[std::size_t(p)]);
    }
    EXPECT_EQ(w->values("modPlinkar.ingain"), Values { 11.677590242978599 });
    EXPECT_EQ(w->values("modPlinkar.hardness"), Values { 0.5 });

    const float outGain = float(w->getExtParam(3)->getNormalizedValue());
    w->play(x, 256, { { 300, 3, double(std::nextafter(outGain, 0.0f)) } }, true);
    EXPECT_EQ(heard[3]->count, before[3] + 1);
}

// A ramp of the output gain, one point per block as hosts play it, after a stretch of flat
// automation. It starts at its first point that moves, never runs ahead of the points, and
// follows them one crossfade late: on average by at most one fade length behind the points
// (which themselves lag the ramp they sample by half their spacing), and never by more than
// two fade lengths (a value that arrives as a fade begins waits for that one) and a spacing.
TEST(WrapperAutomation, ARampFollowsItsPointsOneFadeLate)
{
    const long rampStart = 12000, rampEnd = 36000, length = 40000;
    const Values x = sine(std::size_t(length), 1.5, 0.0071);
    const auto probe = CTestWrapper::make(kRate);
    const CAudioExtParam& outGain = *probe->getExtParam(3);
    const CAudioParamInfo& info = *outGain.getParam()->getInfo();
    const CAudioParamConverter& converter = *info.getConverter(0);
    const double from = outGain.getNormalizedValue(), to = 0.6;
    const Values unity = probe->play(x, 512, {}, false);

    for (const std::int32_t block : { 64, 256, 1024 }) {
        SCOPED_TRACE(block);
        auto w = CTestWrapper::make(kRate);
        std::vector<CHostPoint> points;
        for (long start = 0; start < length; start += block) {
            const double f = std::clamp(double(start - rampStart) / double(rampEnd - rampStart), 0.0, 1.0);
            points.push_back({ start, 3, from + f * (to - from) });
        }
        const Values y = w->play(x, block, points, true);

        double lagSum = 0.0, lagMax = 0.0;
        long leaves = -1, counted = 0;
        for (long t = 2000; t < length; ++t) {
            if (std::fabs(unity[std::size_t(t)]) < 0.2)
                continue; // the gain is read where the signal carries it
            const double gain = y[std::size_t(t)] / unity[std::size_t(t)];
            const double reached = (converter.realToNorm(info, 0, gain) - from) / (to - from);
            if (leaves < 0 && reached > 1e-10)
                leaves = t;
            // Never ahead of the points: at most the value of the latest one.
            const double written = points[std::size_t(t / block)].value;
            ASSERT_LE(reached, (written - from) / (to - from) + 1e-9) << t;
            if (t >= rampEnd + 2 * kFade + block) {
                ASSERT_NEAR(reached, 1.0, 1e-9) << t;
            }
            if (reached <= 1e-9 || reached >= 1.0 - 1e-9)
                continue;
            const double lag = double(t) - (double(rampStart) + reached * double(rampEnd - rampStart));
            lagSum += lag;
            lagMax = std::max(lagMax, lag);
            ++counted;
        }
        // The first point that moves, after a stretch of points that hold still, starts a fade.
        const long firstMove = (rampStart / block + 1) * block;
        EXPECT_GE(leaves, firstMove);
        EXPECT_LE(leaves, firstMove + 2);
        const double lagMean = lagSum / double(counted);
        EXPECT_LE(lagMean - block / 2.0, kFade * 1.05);
        EXPECT_LE(lagMax, 2.0 * kFade + block);
    }
}

// Two changes of the output gain within one fade length, inside one block: the second waits
// for the first fade and starts at the very sample where it ends, not with the next block.
// The output is the raised-cosine mix of the fixed renders, sample by sample.
TEST(WrapperAutomation, AChangeDuringAFadeStartsWhereTheFadeEnds)
{
    const Values x = sine(8192, 1.5, 0.0071);
    const double levels[3] = { 0.8, 0.7, 0.6 };
    std::vector<Values> fixed;
    for (const double level : levels)
        fixed.push_back(CTestWrapper::make(kRate)->play(x, 1024, { { 0, 3, level } }, false));
    const long first = 4096 + 300, second = 4096 + 600; // one block of 1024, split at both
    auto w = CTestWrapper::make(kRate);
    const Values y = w->play(x, 1024, { { 0, 3, levels[0] }, { first, 3, levels[1] }, { second, 3, levels[2] } }, true);
    for (long t = 0; t < long(x.size()); ++t) {
        const auto mix = [&](std::size_t from, std::size_t to, long s) {
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * double(s) / double(kFade));
            return w * fixed[from][std::size_t(t)] + (1.0 - w) * fixed[to][std::size_t(t)];
        };
        const double expected = t < first ? fixed[0][std::size_t(t)]
            : t < first + kFade           ? mix(0, 1, t - first)
            : t < first + 2 * kFade       ? mix(1, 2, t - first - kFade)
                                          : fixed[2][std::size_t(t)];
        ASSERT_NEAR(y[std::size_t(t)], expected, 1e-9) << t;
    }
}

} // namespace

} // namespace zel::test
