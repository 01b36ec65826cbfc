#include "Audio/Processes/ModPlinkar.h"
#include "Audio/TestSignals.h"
#include "ClipperReference.h"
#include "ModuleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

constexpr std::int32_t kLatency = 1667;
constexpr std::int32_t kBlock = 512;

const CAudioProcessDefBase& clipperDef(bool smooth = false, bool allocated = true)
{
    std::vector<CDefChild> children = {
        paramChild("hardness", "shared::audio.paramcvt.percent", "0.0", "100.0", "100"),
        paramChild("residue", "shared::audio.paramcvt.enum-enable", "0", "1", "0"),
    };
    if (allocated) {
        children.push_back(allocChild("hardness", 0));
        children.push_back(allocChild("residue", 1));
    }
    return makeModuleDef("audio:modPlinkar", terminalAttrs(smooth, { { "xfade-length", "0.015" } }), children);
}

const clipref::Chain& model()
{
    static const clipref::Chain chain;
    return chain;
}

// The reference chain with the curve's controls switching at a base-rate sample: the 128x
// samples from that point on see the second setting.
Values reference(const Values& x, double h0, bool r0, double h1, bool r1, std::size_t switchAt)
{
    Values y = model().raise(x);
    for (std::size_t j = 0; j < y.size(); ++j) {
        const bool second = j >= switchAt * 128;
        y[j] = clipref::curve(y[j], second ? h1 : h0, second ? r1 : r0);
    }
    return model().lower(std::move(y));
}

double maxDifference(const Values& a, const Values& b)
{
    EXPECT_EQ(a.size(), b.size());
    return testsignals::maxDifference(a, b);
}

struct ClipperCase {
    double hardness; // as stored: a fraction
    double residue;
};

class ClipperCases : public ::testing::TestWithParam<ClipperCase> {};

// The module reads hardness (a fraction) and residue (on from 0.5) from its parameters and
// runs the chain block by block: its output equals the reference model's, and its output
// layout carries the chain's latency on top of the input's.
TEST_P(ClipperCases, MatchesTheReferenceModel)
{
    const ClipperCase& c = GetParam();
    CModuleRig rig(clipperDef(), 1);
    rig.setInputTags({ 0 }, 10);
    rig.set("hardness", c.hardness);
    rig.set("residue", c.residue);
    const Values x = sine(6 * kBlock, 2.0, 0.013);
    const Values y = rig.runSplit({ x }, kBlock)[0];
    const bool residue = c.residue >= 0.5;
    EXPECT_LT(maxDifference(y, reference(x, c.hardness, residue, c.hardness, residue, 0)), 1e-9);
    ASSERT_EQ(rig.process->getOutputChannelCount(), 1);
    EXPECT_EQ(rig.process->getOutputChannels()[0].latency, kLatency + 10);
}

INSTANTIATE_TEST_SUITE_P(ModPlinkar, ClipperCases,
                         ::testing::Values(ClipperCase { 1.0, 0.0 }, ClipperCase { 0.5, 0.4999 },
                                           ClipperCase { 0.0, 0.5 }, ClipperCase { 0.998, 1.0 }));

// A definition that allocates no slots: hard clipping without residue, and a log line per slot.
TEST(ModPlinkar, UnboundSlotsClipHard)
{
    CLogCapture log;
    CModuleRig rig(clipperDef(false, false), 1);
    const Values x = sine(4 * kBlock, 3.0, 0.021);
    EXPECT_LT(maxDifference(rig.runSplit({ x }, kBlock)[0], reference(x, 1.0, false, 1.0, false, 0)), 1e-9);
    const std::vector<std::string> lines = log.lines();
    for (const char* line : { "regModuleParam error 0: the slot is left unbound. // plugin.test",
                              "regModuleParam error 1: the slot is left unbound. // plugin.test" })
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
}

// Residue and hardness are taken between blocks, without smoothing: the 128x samples of the
// blocks after the change see the new curve.
TEST(ModPlinkar, ControlsSwitchBetweenBlocks)
{
    CModuleRig rig(clipperDef(), 1);
    rig.set("hardness", 0.9);
    const Values x = sine(8 * kBlock, 1.8, 0.0071);
    Values y;
    for (std::int32_t b = 0; b < 8; ++b) {
        if (b == 3) {
            rig.set("residue", 1.0);
            rig.set("hardness", 1.0);
        }
        const Values part = rig.run({ Values(x.begin() + b * kBlock, x.begin() + (b + 1) * kBlock) })[0];
        y.insert(y.end(), part.begin(), part.end());
    }
    EXPECT_LT(maxDifference(y, reference(x, 0.9, false, 1.0, true, 3 * kBlock)), 1e-9);
}

// On a smooth clipper node a change makes a fresh chain, which starts from silence and speaks
// only after its latency: the old output goes on unchanged for those 1667 samples, then the
// raised-cosine fade runs over 662 samples.
TEST(ModPlinkar, SmoothNodeFadesAfterTheNewInstanceLatency)
{
    CModuleRig rig(clipperDef(true), 1);
    const std::int32_t change = 4 * kBlock, length = 662, total = 10 * kBlock;
    const Values x = sine(total, 2.0, 0.013);
    Values y;
    for (std::int32_t b = 0; b < total / kBlock; ++b) {
        if (b * kBlock == change)
            rig.set("hardness", 0.0);
        const Values part = rig.run({ Values(x.begin() + b * kBlock, x.begin() + (b + 1) * kBlock) })[0];
        y.insert(y.end(), part.begin(), part.end());
    }
    Values late = x;
    std::fill(late.begin(), late.begin() + change, 0.0);
    const Values oldOut = reference(x, 1.0, false, 1.0, false, 0);
    const Values newOut = reference(late, 0.0, false, 0.0, false, 0);
    Values expected(static_cast<std::size_t>(total));
    for (std::int32_t t = 0; t < total; ++t) {
        const std::int32_t s = t - change - kLatency;
        const auto i = std::size_t(t);
        if (s < 0) {
            expected[i] = oldOut[i];
        } else if (s < length) {
            const double c = 0.5 * std::cos(std::numbers::pi * s / length);
            expected[i] = (0.5 + c) * oldOut[i] + (0.5 - c) * newOut[i];
        } else {
            expected[i] = newOut[i];
        }
    }
    EXPECT_LT(maxDifference(y, expected), 1e-9);
    EXPECT_EQ(rig.terminal().getFadingCount(), 0);
}

} // namespace

} // namespace zel::test
