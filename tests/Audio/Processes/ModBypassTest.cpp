#include "Audio/Processes/ModBypass.h"
#include "ModuleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

const CAudioProcessDefBase& bypassDef(bool smooth)
{
    return makeModuleDef("audio:modBypass", terminalAttrs(smooth, { { "xfade-length", "0.015" } }),
                         { paramChild("enable", "shared::audio.paramcvt.enum-enable", "0", "1", "0", true, true),
                           paramChild("group-solo", "shared::audio.paramcvt.enum-enable", "0", "1", "0"),
                           allocChild("enable", 0), allocChild("group-solo", 1, true) });
}

// Block b of a signal cut into blocks of n samples.
Values blockOf(const Values& v, std::int32_t b, std::int32_t n)
{
    return Values(v.begin() + b * n, v.begin() + (b + 1) * n);
}

// A bypass process with its processed input on port 0 and, when asked, a dry feed on port 1.
struct BypassRig {
    BypassRig(bool smooth, std::int32_t channels, bool withDry) : rig(bypassDef(smooth), channels)
    {
        if (withDry) {
            feed = std::make_unique<CPortFeed>(rig, 1);
            dry = feed->source;
        }
    }
    Channels run(const Channels& input, const Channels& dryInput)
    {
        if (dry)
            dry->emit(dryInput);
        return rig.run(input);
    }

    CModuleRig rig;
    std::unique_ptr<CPortFeed> feed;
    CChannelSource* dry = nullptr;
};

enum class Out { input, dry, noise };

struct BypassCase {
    double enable;
    bool withDry;
    bool soloGroup0, soloGroup1;
    Out tag0, tag1;
};

class BypassCases : public ::testing::TestWithParam<BypassCase> {};

// The choice between input, dry signal and noise for channels tagged 0 and 1.
TEST_P(BypassCases, ChooseInputDryOrNoise)
{
    const BypassCase& c = GetParam();
    BypassRig bypass(false, 2, c.withDry);
    bypass.rig.setInputTags({ 0, 1 });
    if (bypass.dry)
        bypass.dry->setChannels({ 0, 1 }, { 0, 1 });
    bypass.rig.set("enable", c.enable);
    bypass.rig.set("group-solo", c.soloGroup0 ? 1.0 : 0.0, 0);
    bypass.rig.set("group-solo", c.soloGroup1 ? 1.0 : 0.0, 1);
    const Channels input = { constant(32, 1.0), constant(32, 2.0) };
    const Channels dryInput = { constant(32, -1.0), constant(32, -2.0) };
    const Channels y = bypass.run(input, dryInput);
    ASSERT_EQ(y.size(), 2u);
    const Out expected[2] = { c.tag0, c.tag1 };
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t i = 0; i < y[ch].size(); ++i) {
            if (expected[ch] == Out::input)
                ASSERT_EQ(y[ch][i], input[ch][i]);
            else if (expected[ch] == Out::dry)
                ASSERT_EQ(y[ch][i], dryInput[ch][i]);
            else
                ASSERT_LE(std::fabs(y[ch][i]), std::ldexp(1.0, -42));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ModBypass, BypassCases,
                         ::testing::Values(BypassCase { 0.0, true, false, false, Out::input, Out::input },
                                           BypassCase { 0.0, true, false, true, Out::noise, Out::input },
                                           BypassCase { 0.0, true, true, true, Out::input, Out::input },
                                           BypassCase { 1.0, false, false, false, Out::noise, Out::noise },
                                           BypassCase { 1.0, true, false, false, Out::dry, Out::dry },
                                           BypassCase { 1.0, true, false, true, Out::noise, Out::dry },
                                           BypassCase { 1.0, true, true, true, Out::dry, Out::dry },
                                           BypassCase { 0.5, true, false, false, Out::dry, Out::dry },
                                           BypassCase { 0.4999, true, false, false, Out::input, Out::input }));

// Host bypass on a process whose processed input is 100 samples late: the dry feed is delayed
// to match by the input step, and the output fades from the input to it along the raised
// cosine over 662 samples.
TEST(ModBypass, HostBypassFadesToTheAlignedDrySignal)
{
    BypassRig bypass(true, 1, true);
    const std::int32_t latency = 100, length = 662, n = 512;
    bypass.rig.setInputTags({ 0 }, latency);
    bypass.dry->setChannels({ 0 }, { 0 });
    const Values x = sine(4 * n, 0.5, 0.01);
    const Values d = sine(4 * n, 0.9, 0.003, 1.0);

    Values y = bypass.run({ blockOf(x, 0, n) }, { blockOf(d, 0, n) })[0];
    EXPECT_EQ(bypass.rig.process->getInputLatency(), latency);
    bypass.rig.set("enable", 1.0);
    for (std::int32_t b = 1; b < 4; ++b) {
        const Values more = bypass.run({ blockOf(x, b, n) }, { blockOf(d, b, n) })[0];
        y.insert(y.end(), more.begin(), more.end());
    }
    for (std::int32_t t = 0; t < 4 * n; ++t) {
        const double delayedDry = t >= latency ? d[std::size_t(t - latency)] : 0.0;
        const std::int32_t s = t - n;
        double expected = x[std::size_t(t)];
        if (s >= length) {
            expected = delayedDry;
        } else if (s >= 0) {
            const double c = 0.5 * std::cos(std::numbers::pi * s / length);
            expected = (0.5 + c) * x[std::size_t(t)] + (0.5 - c) * delayedDry;
        }
        ASSERT_NEAR(y[std::size_t(t)], expected, 1e-12) << t;
    }
}

// The host bypass switched on, off and on again, each switch during the fade of the one before:
// each fade starts where the one before ends, inside a block, from the signal faded to towards
// the other (the input on port 0, the aligned dry signal on port 1).
TEST(ModBypass, SwitchesDuringAFadeFollowOneAnother)
{
    BypassRig bypass(true, 1, true);
    const std::int32_t latency = 100, length = 662, n = 512, blocks = 6;
    bypass.rig.setInputTags({ 0 }, latency);
    bypass.dry->setChannels({ 0 }, { 0 });
    const Values x = sine(blocks * n, 0.5, 0.01);
    const Values d = sine(blocks * n, 0.9, 0.003, 1.0);

    Values y;
    for (std::int32_t b = 0; b < blocks; ++b) {
        if (b >= 1 && b <= 3)
            bypass.rig.set("enable", b % 2 == 1 ? 1.0 : 0.0);
        const Values more = bypass.run({ blockOf(x, b, n) }, { blockOf(d, b, n) })[0];
        y.insert(y.end(), more.begin(), more.end());
    }
    for (std::int32_t t = 0; t < blocks * n; ++t) {
        const double delayedDry = t >= latency ? d[std::size_t(t - latency)] : 0.0;
        // Fade k runs from n + k L, from the input to the dry signal when k is even.
        const std::int32_t k = t < n ? -1 : std::min((t - n) / length, 3);
        const double to = k % 2 == 0 ? delayedDry : x[std::size_t(t)];
        const double from = k % 2 == 0 ? x[std::size_t(t)] : delayedDry;
        const double c = 0.5 * std::cos(std::numbers::pi * (t - n - k * length) / length);
        const double expected = k < 0 ? x[std::size_t(t)] : k == 3 ? delayedDry : (0.5 + c) * from + (0.5 - c) * to;
        ASSERT_NEAR(y[std::size_t(t)], expected, 1e-12) << t;
    }
}

// A dry port that carries only other channel numbers of the same tag: the last of them.
TEST(ModBypass, DryChannelFallsBackToTheLastOfTheSameTag)
{
    BypassRig bypass(false, 1, true);
    bypass.dry->setChannels({ 1, 2, 3 }, { 0, 0, 5 });
    bypass.rig.set("enable", 1.0);
    const Channels y = bypass.run({ constant(16, 1.0) }, { constant(16, 10.0), constant(16, 20.0), constant(16, 30.0) });
    EXPECT_EQ(y[0], constant(16, 20.0));
}

} // namespace

} // namespace zel::test
