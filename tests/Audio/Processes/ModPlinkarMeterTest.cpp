#include "Audio/Processes/ModPlinkarMeter.h"
#include "ClipperReference.h"
#include "ModuleTestSupport.h"

#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

const CAudioProcessDefBase& reductionMeterDef()
{
    return makeModuleDef("audio:modPlinkarMeter", terminalAttrs(false, { { "fps", "" } }),
                         { paramChild("release", "shared::audio.paramcvt.time", "0", "5000", "500"),
                           paramChild("hardness", "shared::audio.paramcvt.percent", "0.0", "100.0", "100"),
                           allocChild("release", 0), allocChild("hardness", 1) });
}

struct CurveGainCase {
    double x, hardness, gain;
};

class CurveGains : public ::testing::TestWithParam<CurveGainCase> {};

// The gain the curve applies to a sample's magnitude, against the curve itself (its blend form
// at any hardness) and the values the meter is known to show.
TEST_P(CurveGains, FollowTheClippingCurve)
{
    const CurveGainCase& c = GetParam();
    const double gain = std::sqrt(CModPlinkarMeterModule::squaredGain(c.x, c.hardness));
    EXPECT_NEAR(gain, c.gain, 1e-5);
    const double a = std::fabs(c.x);
    if (a > 0 && c.hardness < 0.998) {
        EXPECT_NEAR(gain, clipref::curve(a, c.hardness, false) / a, 1e-12);
    }
    EXPECT_EQ(CModPlinkarMeterModule::squaredGain(-c.x, c.hardness), CModPlinkarMeterModule::squaredGain(c.x, c.hardness));
}

INSTANTIATE_TEST_SUITE_P(ModPlinkarMeter, CurveGains,
                         ::testing::Values(CurveGainCase { 0.5, 1.0, 1.0 }, CurveGainCase { 1.0, 1.0, 1.0 },
                                           CurveGainCase { 2.0, 1.0, 0.5 }, CurveGainCase { -4.0, 1.0, 0.25 },
                                           CurveGainCase { 0.0, 1.0, 1.0 }, CurveGainCase { 0.0, 0.0, 1.0 },
                                           CurveGainCase { 1.0, 0.0, 0.76216 }, CurveGainCase { 0.001, 0.0, 0.99941 },
                                           CurveGainCase { 3.0, 0.5, 0.3321573 }));

// x = 2 at hardness 100 % shows 0.5 at once; after the signal drops, the held gain releases
// towards 1 along the one-pole of the release time; with release 0 each frame shows the gain
// of its last sample.
TEST(ModPlinkarMeter, HoldsTheSmallestGainWithRelease)
{
    for (const double release : { 0.2, 0.0 }) {
        SCOPED_TRACE(release);
        CModuleRig rig(reductionMeterDef(), 1);
        CVizCapture viz(rig);
        rig.set("release", release);
        rig.runSplit({ constant(1470, 2.0) }, 490);
        std::vector<CMeterFrame> frames = viz.take();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_DOUBLE_EQ(frames[0].level, 0.5);
        EXPECT_DOUBLE_EQ(frames[0].peak, 0.5);

        rig.runSplit({ constant(1470, 0.5) }, 490);
        frames = viz.take();
        ASSERT_EQ(frames.size(), 1u);
        double held = 0.25;
        if (release > 0) {
            const double c = std::cos(2 * std::numbers::pi / (release * 1.362 * 44100.0));
            const double k = c - 1 + std::sqrt((2 - c) * (2 - c) - 1);
            for (int i = 0; i < 1470; ++i)
                held += (1.0 - held) * k;
        } else {
            held = 1.0;
        }
        EXPECT_NEAR(frames[0].level, std::sqrt(held), 1e-12);
        EXPECT_GT(frames[0].level, 0.5);
    }
}

// A soft setting reads the hardness from its slot and shows a slight reduction even for quiet
// signals; silence reads 1.
TEST(ModPlinkarMeter, SoftHardnessAndSilence)
{
    CModuleRig rig(reductionMeterDef(), 1);
    CVizCapture viz(rig);
    rig.set("release", 0.0);
    rig.set("hardness", 0.0);
    rig.runSplit({ constant(1470, 0.001) }, 512);
    rig.runSplit({ constant(1470, 0.0) }, 512);
    const std::vector<CMeterFrame> frames = viz.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0].level, 0.99941, 1e-5);
    EXPECT_EQ(frames[1].level, 1.0);
}

} // namespace

} // namespace zel::test
