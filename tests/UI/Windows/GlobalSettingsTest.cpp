// Global settings turn the stored preferences into the factors and flags controls read.

#include "WindowTestSupport.h"

#include "Core/Globals.h"

#include <cmath>

namespace zel::test {

namespace {

// Each test gets a fresh user interface with one global-settings object named "global-settings"
// directly below it.
class GlobalSettingsTest : public CWindowTest {
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        settings = static_cast<CGlobalSettings*>(add(*ui, "ui:global-settings", "global-settings"));
    }
    // Sets one attribute from text and requires a null error; a failed ASSERT here ends only this
    // helper, so the calling test goes on and still reports its own mismatches.
    void set(const char* name, const char* text)
    {
        ASSERT_EQ(settings->setAttrString(CString(name), CString(text), true), nullptr);
    }

    CGlobalSettings* settings = nullptr;
};

TEST_F(GlobalSettingsTest, PrecisionsBecomeFactorsFromCoarsestToFinest)
{
    struct Case {
        const char* attr;
        const char* value;
        double factor;
    };
    // Expected factors move geometrically from each preference's coarsest value at 0 to its finest
    // at 1: drag at 0.5 gives sqrt(0.05 × 0.001) ≈ 0.0070711 and shift at 0.5 gives sqrt(0.666667
    // × 0.1) ≈ 0.258199. Text that is not a number ("fine", "?", "nan") yields the value for 0,
    // and numbers outside 0..1 take the nearer end.
    const Case cases[] = {
        { "drag-precision", "0", 0.05 },           { "drag-precision", "0.5", 0.0070711 },
        { "drag-precision", "1", 0.001 },          { "drag-precision", "0.8", 0.0021867 },
        { "drag-precision", "fine", 0.05 },        { "mouse-wheel-precision", "0", 0.2 },
        { "mouse-wheel-precision", "0.5", 0.031623 }, { "mouse-wheel-precision", "1", 0.005 },
        { "shift-key-precision", "0", 0.666667 },  { "shift-key-precision", "0.5", 0.258199 },
        { "shift-key-precision", "0.8", 0.146144 }, { "shift-key-precision", "1", 0.1 },
        { "shift-key-precision", "?", 0.666667 },
        // Past the sliders' range, as a hand-edited settings file may hold: bound to it.
        { "drag-precision", "1e308", 0.001 },      { "mouse-wheel-precision", "-4", 0.2 },
        { "shift-key-precision", "nan", 0.666667 }, { "shift-key-precision", "7", 0.1 },
    };
    for (const Case& c : cases) {
        set(c.attr, c.value);
        // The getter is picked by the attribute's first letter: 'd' for drag, 'm' for mouse wheel,
        // anything else for shift.
        const double factor = c.attr[0] == 'd'   ? settings->getDragFactor()
                              : c.attr[0] == 'm' ? settings->getWheelFactor()
                                                 : settings->getShiftFactor();
        // The tolerance is relative, 0.005% of the expected factor, so the six-digit expected
        // values pass.
        EXPECT_NEAR(factor, c.factor, c.factor * 5e-5) << c.attr << " " << c.value;
    }
}

TEST_F(GlobalSettingsTest, FlagsAndTheFrameRateTakeTheirValuesAndFallBackWhenUnreadable)
{
    // Before any precision is set, the drag factor is still 0 rather than the coarsest factor.
    EXPECT_EQ(settings->getDragFactor(), 0.0);
    EXPECT_TRUE(settings->getShowKnobLabels());
    EXPECT_TRUE(settings->getShowVirtualKeyboard());
    EXPECT_FALSE(settings->getTabletMode());

    set("tablet-mode", "true");
    set("show-knob-labels", "false");
    set("radial-knob-mode", "true");
    set("is-mouse-wheel-on-lists", "true");
    set("show-preset-selector", "true");
    set("is-eq-auto-click", "false");
    set("is-curve-drag-adds-points", "maybe");
    set("show-virtual-keyboard", "false");
    set("frames-per-second", "30");
    EXPECT_TRUE(settings->getTabletMode());
    EXPECT_FALSE(settings->getShowKnobLabels());
    EXPECT_TRUE(settings->getRadialKnobMode());
    EXPECT_TRUE(settings->getIsMouseWheelOnLists());
    EXPECT_TRUE(settings->getShowPresetSelector());
    EXPECT_FALSE(settings->getIsEqAutoClick());
    // The unreadable "maybe" reads as false.
    EXPECT_FALSE(settings->getIsCurveDragAddsPoints());
    EXPECT_FALSE(settings->getShowVirtualKeyboard());
    EXPECT_EQ(settings->getFramesPerSecond(), 30);
    set("frames-per-second", "fast");
    // A frame rate that does not parse as a number falls back to 0.
    EXPECT_EQ(settings->getFramesPerSecond(), 0);
}

TEST_F(GlobalSettingsTest, LinkedPreferencesReachTheFieldsWhenTheyChange)
{
    // Each stored preference is an object of its own below "ui.global-data".
    CObject* preference = add(*add(*ui, "core:object", "global-data"), "core:object", "tablet-mode");
    ASSERT_EQ(preference->setAttrString(CString("tablet-mode"), CString("false"), true), nullptr);
    set("tablet-mode", "{*/ui.global-data.tablet-mode tablet-mode}");
    EXPECT_FALSE(settings->getTabletMode());
    ASSERT_EQ(preference->setAttrString(CString("tablet-mode"), CString("true"), true), nullptr);
    EXPECT_TRUE(settings->getTabletMode());
}

TEST(ProcessorCountTest, TestsCanPretendToHaveMoreProcessors)
{
    const std::int32_t system = cpuCount;
    overrideCpuCount(8);
    EXPECT_EQ(cpuCount, 8);
    // Overriding with 0 restores the count found on the system.
    overrideCpuCount(0);
    EXPECT_EQ(cpuCount, system);
}

} // namespace

} // namespace zel::test
