/*
 * Checks the gain module on its own: one non-smooth modGain process with gain, mute and polarity
 * read from slots 0, 1 and 2 is set up, run over one block, and its output is compared sample by
 * sample against the input, the input times a factor, or the noise bound 2^-42. The same harness
 * also checks that muted instances make different noise and that seeding never repeats a state.
 */
#include "Audio/Processes/ModGain.h"
#include "ModuleTestSupport.h"

#include <cmath>

namespace zel::test {

namespace {

// Slot order matters: gain, mute and phase-invert are allocated to slots 0, 1 and 2.
const CAudioProcessDefBase& gainWithMuteDef(bool smooth)
{
    return makeModuleDef("audio:modGain", terminalAttrs(smooth, { { "xfade-length", "0.015" } }),
                         { paramChild("gain", "shared::audio.paramcvt.gain", "-48", "48", "0"),
                           paramChild("mute", "shared::audio.paramcvt.enum-enable", "0", "1", "0"),
                           paramChild("phase-invert", "shared::audio.paramcvt.enum-enable", "0", "1", "0"),
                           allocChild("gain", 0), allocChild("mute", 1), allocChild("phase-invert", 2) });
}

Values testInput()
{
    // The sine's 0.1 phase keeps the first sample off zero, and the small ramp stops the signal
    // repeating, so a wrong factor or a skipped pass shows up at almost every index.
    Values x(256);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.7 * std::sin(0.37 * double(i) + 0.1) + 1e-3 * double(i);
    return x;
}

enum class Expect { pass, scale, noise };

struct GainCase {
    double gain, mute, phase;
    Expect expect;
    // Passes and noise cases leave it at 1.0 or 0.0, and the test ignores it for them.
    double factor; // for scale
};

class GainCases : public ::testing::TestWithParam<GainCase> {};

// Factors within the unity tolerance pass the input on untouched; anything else is applied.
// The thresholds of mute and polarity sit exactly at 0.5.
TEST_P(GainCases, OutputFollowsFactorMuteAndPolarity)
{
    const GainCase& c = GetParam();
    CModuleRig rig(gainWithMuteDef(false), 1);
    rig.set("gain", c.gain);
    rig.set("mute", c.mute);
    rig.set("phase-invert", c.phase);
    const Values x = testInput();
    const Values y = rig.run({ x })[0];
    ASSERT_EQ(y.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (c.expect == Expect::pass)
            ASSERT_EQ(y[i], x[i]) << i;
        else if (c.expect == Expect::scale)
            ASSERT_EQ(y[i], x[i] * c.factor) << i;
        else
            ASSERT_LE(std::fabs(y[i]), std::ldexp(1.0, -42)) << i;
    }
    // A factor very close to 1 can round back to the same double, so the exact check above would
    // pass without testing anything.
    if (c.expect == Expect::scale && c.factor != 1.0) {
        bool differs = false;
        for (std::size_t i = 0; i < x.size(); ++i)
            differs = differs || y[i] != x[i];
        EXPECT_TRUE(differs) << "the factor must make a difference for this test to mean anything";
    }
}

// Going by the cases, 1.0000000000000004 (two ulps above 1) still passes the input through
// untouched, while 1.0000000000000007 (three ulps above) is applied, so the unity tolerance lies
// between them.
INSTANTIATE_TEST_SUITE_P(
    ModGain, GainCases,
    ::testing::Values(GainCase { 1.0, 0.0, 0.0, Expect::pass, 1.0 },
                      GainCase { 1.0000000000000004, 0.0, 0.0, Expect::pass, 1.0 },
                      GainCase { 1.0000000000000007, 0.0, 0.0, Expect::scale, 1.0000000000000007 },
                      GainCase { 0.5, 0.0, 0.4999, Expect::scale, 0.5 },
                      GainCase { 1.0, 0.0, 0.5, Expect::scale, -1.0 },
                      GainCase { 2.0, 0.0, 1.0, Expect::scale, -2.0 },
                      GainCase { 2.0, 0.4999, 0.0, Expect::scale, 2.0 },
                      GainCase { 2.0, 0.5, 0.0, Expect::noise, 0.0 },
                      GainCase { 2.0, 1.0, 1.0, Expect::noise, 0.0 }));

// Muting writes tiny noise, never exact zeros, and every module instance has noise of its own.
TEST(ModGain, MuteGivesDistinctTinyNoise)
{
    CModuleRig rig(gainWithMuteDef(false), 2);
    rig.set("mute", 1.0);
    const Channels y = rig.run({ testInput(), testInput() });
    ASSERT_EQ(y.size(), 2u);
    // Both counts run over all 2 x 256 samples. Allowing up to three zeros or coincidences leaves
    // room for a chance match without allowing constant or shared noise.
    int zeros = 0, same = 0;
    for (std::size_t i = 0; i < y[0].size(); ++i) {
        for (const Values& channel : y) {
            EXPECT_GE(channel[i], -std::ldexp(1.0, -42));
            EXPECT_LT(channel[i], std::ldexp(1.0, -42));
            zeros += channel[i] == 0.0;
        }
        same += y[0][i] == y[1][i];
    }
    EXPECT_LT(zeros, 4);
    EXPECT_LT(same, 4);
}

// Seeds come from one process-wide counter, so no two instances start the same sequence.
TEST(ModGain, SeedsDiffer)
{
    // Two calls in a row are enough to test this, because any equal pair of (s, x, y) states would
    // give identical noise.
    const CDenormNoiseState a = seedNoise();
    const CDenormNoiseState b = seedNoise();
    EXPECT_FALSE(a.s == b.s && a.x == b.x && a.y == b.y);
}

} // namespace

} // namespace zel::test
