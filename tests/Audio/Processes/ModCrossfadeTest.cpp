// The terminal's module framework and its crossfade, driven through gain modules.

#include "Audio/AudioBuffer.h"
#include "Audio/Processes/ModGain.h"
#include "ModuleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

const CAudioProcessDefBase& gainDef(bool smooth, const char* xfade = "0.015", bool allGroups = false,
                                    bool withPhaseSlot = true)
{
    std::vector<CDefChild> children = { paramChild("gain", "shared::audio.paramcvt.gain", "-48", "48", "0"),
                                        paramChild("phase-invert", "shared::audio.paramcvt.enum-enable", "0", "1", "0"),
                                        allocChild("gain", 0, allGroups) };
    if (withPhaseSlot)
        children.push_back(allocChild("phase-invert", 2));
    Attrs attrs = terminalAttrs(smooth);
    if (xfade)
        attrs.push_back({ "xfade-length", xfade });
    return makeModuleDef("audio:modGain", attrs, children);
}

// The factor a smooth gain applies s samples into a fade of length L from g0 to g1.
double fadeFactor(double g0, double g1, std::int32_t s, std::int32_t length)
{
    if (s >= length)
        return g1;
    const double c = 0.5 * std::cos(std::numbers::pi * s / length);
    return (0.5 + c) * g0 + (0.5 - c) * g1;
}

struct FadeLengthCase {
    const char* xfade;
    double rate;
    std::int32_t samples;
};

class FadeLengths : public ::testing::TestWithParam<FadeLengthCase> {};

// Rounded half away from zero from "xfade-length" x rate; below 0.1 ms (or absent, or not a
// number) 0.1 ms.
TEST_P(FadeLengths, FollowTheDefinitionAndRate)
{
    const FadeLengthCase& c = GetParam();
    CModuleRig rig(gainDef(true, c.xfade), 1, c.rate);
    rig.run({ constant(16, 1.0) });
    EXPECT_EQ(rig.terminal().getFadeLength(), c.samples);
}

INSTANTIATE_TEST_SUITE_P(ModCrossfade, FadeLengths,
                         ::testing::Values(FadeLengthCase { "0.015", 44100.0, 662 },
                                           FadeLengthCase { "0.015", 48000.0, 720 },
                                           FadeLengthCase { "0.0001", 44100.0, 4 },
                                           FadeLengthCase { "0.00001", 44100.0, 4 },
                                           FadeLengthCase { nullptr, 44100.0, 4 },
                                           FadeLengthCase { "soon", 44100.0, 4 },
                                           FadeLengthCase { "0.015", 100.0, 2 },
                                           FadeLengthCase { "0.015", 20.0, 1 }));

// 1.0 -> 0.5 on a smooth node: the factor runs along the raised cosine (0.75 at L/2) and is
// exactly 0.5 from sample L on; the replaced instance then waits among the spares.
TEST(ModCrossfade, GainChangeGlidesAlongTheRaisedCosine)
{
    CModuleRig rig(gainDef(true), 1);
    const Values ones = constant(512, 1.0);
    EXPECT_EQ(rig.run({ ones })[0], ones);
    rig.set("gain", 0.5);
    const Values y = rig.runSplit({ constant(3 * 512, 1.0) }, 512)[0];
    const std::int32_t length = 662;
    for (std::int32_t s = 0; s < std::int32_t(y.size()); ++s)
        ASSERT_NEAR(y[std::size_t(s)], fadeFactor(1.0, 0.5, s, length), 1e-12) << s;
    EXPECT_NEAR(y[331], 0.75, 1e-12);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[std::size_t(length)], 0.5);
    EXPECT_EQ(rig.terminal().getFadingCount(), 0);
    EXPECT_EQ(rig.terminal().getSpareCount(), 1);
    EXPECT_EQ(rig.terminal().getRunCount(), 1);
}

// A second change during a fade leaves it alone; at the sample where it ends, inside a block,
// a second fade starts from the instance that faded in towards the latest value.
TEST(ModCrossfade, ChangeDuringAFadeRefadesAfterIt)
{
    CModuleRig rig(gainDef(true), 1);
    rig.run({ constant(512, 1.0) });
    rig.set("gain", 0.5);
    Values y = rig.run({ constant(512, 1.0) })[0];
    rig.set("gain", 0.25);
    for (int block = 0; block < 4; ++block) {
        const Values more = rig.run({ constant(512, 1.0) })[0];
        y.insert(y.end(), more.begin(), more.end());
    }
    // The first fade completes in the second block, where the second one takes over.
    const std::int32_t length = 662, secondStart = length;
    for (std::int32_t s = 0; s < std::int32_t(y.size()); ++s) {
        const double expected = s < secondStart ? fadeFactor(1.0, 0.5, s, length)
                                                : fadeFactor(0.5, 0.25, s - secondStart, length);
        ASSERT_NEAR(y[std::size_t(s)], expected, 1e-12) << s;
    }
    // The instances that faded out went back to the spares.
    EXPECT_EQ(rig.terminal().getFadingCount(), 0);
    EXPECT_EQ(rig.terminal().getRunCount(), 1);
    EXPECT_EQ(rig.terminal().getSpareCount(), 1);
}

// A node that is not smooth updates the running module in place: the new factor holds from the
// first sample of the next block.
TEST(ModCrossfade, PlainNodeUpdatesInPlace)
{
    CModuleRig rig(gainDef(false), 1);
    rig.run({ constant(64, 1.0) });
    rig.set("gain", 0.5);
    EXPECT_EQ(rig.run({ constant(64, 1.0) })[0], constant(64, 0.5));
    EXPECT_EQ(rig.terminal().getSpareCount(), 0);
}

// Prepared off the audio thread, a smooth terminal readies what the first fades of all its
// holders take at once: a spare instance per holder and, set aside in the pool, two buffers
// per output (the incoming instance's and the mix). A second preparation of the same round
// counts nothing more, and a warm spare fades in exactly like an instance made on the spot.
// A plain node readies nothing.
TEST(ModCrossfade, PreparationReadiesTheFirstFades)
{
    for (const bool smooth : { true, false }) {
        SCOPED_TRACE(smooth ? "smooth" : "plain");
        CModuleRig rig(gainDef(smooth), 2);
        const std::int32_t n = 64; // buffers of n doubles come from size class 0
        rig.run(Channels(2, constant(n, 1.0)));
        CAudioBufferPool& pool = *rig.instance.pool;
        const std::int32_t freeBefore = pool.freeCount(0);

        pool.beginSetAside();
        rig.process->prepareLayout();
        rig.process->prepareLayout();
        pool.endSetAside();
        EXPECT_EQ(rig.terminal().getSpareCount(), smooth ? 2 : 0);
        EXPECT_EQ(pool.freeCount(0), smooth ? std::max(freeBefore, 4) : freeBefore);

        rig.set("gain", 0.5);
        const Channels y = rig.runSplit(Channels(2, constant(12 * n, 1.0)), n);
        for (const Values& channel : y) {
            for (std::int32_t s = 0; s < 12 * n; ++s)
                ASSERT_NEAR(channel[std::size_t(s)], smooth ? fadeFactor(1.0, 0.5, s, 662) : 0.5, 1e-12) << s;
        }
        EXPECT_EQ(rig.terminal().getSpareCount(), smooth ? 2 : 0);
    }
}

struct GroupCase {
    bool allGroups;
    std::int32_t changedGroup;
    std::int32_t fades;
    double level0, level3; // what the channels tagged 0 and 3 end at
};

class GroupChanges : public ::testing::TestWithParam<GroupCase> {};

// A process hears of changes in its own group (0 here) and updates only the modules that read
// that group; with "use-all-groups" it hears every group and updates every module. Each
// module reads the value of its own channel's group.
TEST_P(GroupChanges, ReachTheModulesOfTheirGroup)
{
    const GroupCase& c = GetParam();
    CModuleRig rig(gainDef(true, "0.015", c.allGroups), 2);
    rig.setInputTags({ 0, 3 });
    rig.run({ constant(32, 1.0), constant(32, 1.0) });
    rig.set("gain", 0.5, c.changedGroup);
    rig.run({ constant(32, 1.0), constant(32, 1.0) });
    EXPECT_EQ(rig.terminal().getFadingCount(), c.fades);
    const Channels y = rig.runSplit({ constant(2048, 1.0), constant(2048, 1.0) }, 512);
    EXPECT_EQ(y[0].back(), c.level0);
    EXPECT_EQ(y[1].back(), c.level3);
}

INSTANTIATE_TEST_SUITE_P(ModCrossfade, GroupChanges,
                         ::testing::Values(GroupCase { false, 0, 1, 0.5, 1.0 }, GroupCase { true, 3, 2, 1.0, 0.5 }));

// Channels 0, 1, then 0 .. 3: the two holders keep their modules, two are appended; a later
// shrink parks modules among the spares and growth takes them back before making new ones.
TEST(ModCrossfade, LayoutChangesKeepAndRecycleModules)
{
    CModuleRig rig(gainDef(true), 2);
    rig.run({ constant(8, 1.0), constant(8, 1.0) });
    const CAudioProcessTerminalBase& terminal = rig.terminal();
    ASSERT_EQ(terminal.getHolderCount(), 2);
    const CAudioModule* first = terminal.getHolder(0).module;
    const CAudioModule* second = terminal.getHolder(1).module;

    rig.setInputTags({ 0, 0, 0, 0 });
    EXPECT_EQ(rig.run(Channels(4, ramp(8, 1.0))), Channels(4, ramp(8, 1.0)));
    ASSERT_EQ(terminal.getHolderCount(), 4);
    EXPECT_EQ(terminal.getHolder(0).module, first);
    EXPECT_EQ(terminal.getHolder(1).module, second);
    EXPECT_EQ(terminal.getHolder(3).module->channel, 3);

    rig.setInputTags({ 0 });
    rig.run({ ramp(8, 1.0) });
    EXPECT_EQ(terminal.getHolderCount(), 1);
    EXPECT_EQ(terminal.getSpareCount(), 3);
    rig.setInputTags({ 0, 0, 0 });
    rig.run(Channels(3, ramp(8, 1.0)));
    EXPECT_EQ(terminal.getHolderCount(), 3);
    EXPECT_EQ(terminal.getSpareCount(), 1);
}

// A layout change during a fade ends it at once; the instance that was fading in stays.
TEST(ModCrossfade, LayoutChangeEndsAFade)
{
    CModuleRig rig(gainDef(true), 1);
    rig.run({ constant(64, 1.0) });
    rig.set("gain", 0.5);
    rig.run({ constant(64, 1.0) });
    ASSERT_EQ(rig.terminal().getFadingCount(), 1);
    rig.setInputTags({ 0, 0 });
    const Channels y = rig.run({ constant(64, 1.0), constant(64, 1.0) });
    EXPECT_EQ(rig.terminal().getFadingCount(), 0);
    EXPECT_EQ(y[0], constant(64, 0.5));
    EXPECT_EQ(y[1], constant(64, 0.5));
}

// Processing stops: the fade ends, the new values stay.
TEST(ModCrossfade, ResetEndsAFade)
{
    CModuleRig rig(gainDef(true), 1);
    rig.run({ constant(64, 1.0) });
    rig.set("gain", 0.5);
    rig.run({ constant(64, 1.0) });
    rig.process->reset();
    EXPECT_EQ(rig.terminal().getFadingCount(), 0);
    EXPECT_EQ(rig.run({ constant(64, 1.0) })[0], constant(64, 0.5));
}

// A slot the definition does not allocate is logged with the process's name; the module then
// reads its fallback (no polarity inversion).
TEST(ModCrossfade, UnallocatedSlotIsLogged)
{
    const CAudioProcessDefBase& definition = gainDef(false, "0.015", false, false);
    CLogCapture log;
    CModuleRig rig(definition, 1);
    rig.set("phase-invert", 1.0);
    EXPECT_EQ(rig.run({ constant(8, 1.0) })[0], constant(8, 1.0));
    const std::vector<std::string> lines = log.lines();
    for (const char* line : { "regModuleParam error 1: the slot is left unbound. // plugin.test",
                              "regModuleParam error 2: the slot is left unbound. // plugin.test" })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

} // namespace

} // namespace zel::test
