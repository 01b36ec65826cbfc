// The audio environment of an instance.

#include "ParamHarness.h"

#include "Core/Application.h"

using namespace zel;
using namespace zel::test;

namespace {

// A CParamInstance builds its environment from the "audio:audio-env" tag. A fresh environment has
// a 44100 Hz sample rate, zero latency, is inactive, has both times at zero, and has 30 frames per
// second as both its current and its requested rate.
TEST(AudioEnv, FreshEnvironmentAndItsClassTag)
{
    CParamInstance instance;
    ASSERT_NE(instance.env, nullptr) << "\"audio:audio-env\" makes a CAudioEnv";
    CAudioEnv& env = *instance.env;
    // The guard holds the environment's spin lock until the end of the test, so every getter below
    // reads under it.
    CSpinLockGuard guard(env.getLock());
    EXPECT_EQ(env.getSampleRate(), 44100.0);
    EXPECT_EQ(env.getLatency(), 0);
    EXPECT_FALSE(env.isActive());
    EXPECT_EQ(env.getTime(), 0.0);
    EXPECT_EQ(env.getVizTime(), 0.0);
    EXPECT_EQ(env.getVizFrameRate(), 30.0);
    EXPECT_EQ(env.getRequestedVizFrameRate(), 30.0);
    // The visualisation collector reaches the same fields through its interface.
    CAudioVizEnvironment& viz = env;
    viz.setRequestedVizFrameRate(60.0);
    EXPECT_EQ(env.getRequestedVizFrameRate(), 60.0);
}

// A collector fails to start when its "env" attribute is missing, and also when it names an object
// that is not an environment.
TEST(AudioEnv, CollectorNeedsAnEnvironment)
{
    ensureParamClasses();
    CObject* root = nullptr;
    ASSERT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeObject(*root, "audio:param-collector", "param-collector", {}, &made)),
              "Object name attribute 'env' cannot be empty at param-collector.");
    // A plain core:object is made first so that the reference resolves to a real object whose type
    // is the wrong one.
    EXPECT_EQ(messageOf(makeObject(*root, "core:object", "not-an-env", {}, &made)), "");
    EXPECT_EQ(messageOf(makeObject(*root, "audio:param-collector", "param-collector", { { "env", "^not-an-env" } },
                                   &made)),
              "Name attribute 'env' refers to object '^not-an-env' ('not-an-env') of incompatible type at "
              "param-collector.");
    // The test made its root itself, so it releases it itself.
    root->release();
}

} // namespace
