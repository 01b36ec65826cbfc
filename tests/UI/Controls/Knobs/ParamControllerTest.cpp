// The parameter controller on the product's link: drags in shift and scale mode, limits,
// wheel steps on continuous and discrete parameters, moves in several groups, throttled
// writes, an external control surface, resets, and the undo entries each gesture leaves in
// the instance's history.

#include "UI/Controls/ParamControlTestSupport.h"
#include "support/LogCapture.h"

#include <cmath>

namespace zel::test {

namespace {

constexpr const char* kResidue = "modPlinkar.residue";

class ParamControllerTest : public CParamControlTest {
protected:
    // A drag from window pixel (300, 300), inside the screen, by (dx, dy) pixels; released unless asked not to.
    void drag(CUIParamController& c, std::uint32_t mode, double dx, double dy, bool end = true)
    {
        mouseAt(300, 300);
        c.beginEdit(mode, CUIParamController::kNone, -1, nullptr, false, 0);
        mouseAt(300 + dx, 300 + dy);
        c.applyDrag(false, false, true);
        if (end)
            c.endEdit();
        editor->pollLink();
    }
    std::size_t historySize() { return instance.product.history().size(); }

    // Gives the control's parameter two elements, 0.2 and 0.6.
    CUIParam& twoElements(const char* control)
    {
        CUIParam& param = *proxy(control);
        param.beginChange(false, -1, nullptr, false);
        param.setNormValue(0, -1, valuesOf(0.2));
        param.setNormValue(1, -1, valuesOf(0.6));
        param.endChange(false);
        editor->pollLink();
        return param;
    }
};

} // namespace

TEST_F(ParamControllerTest, DragsMoveByTheDragFactorTimesTheOffset)
{
    // d = D x S x offset along the axis; the vertical axis lowers values downwards, the
    // horizontal one raises them to the right. Pixels for d = 0.25 at D of the settings.
    const double pixels = 0.25 / dragFactor();
    struct Case {
        const char* vertical;
        const char* sensitivity;
        double dx, dy, start, expected;
    } cases[] = {
        { "true", "1.0", 0, pixels, 0.5, 0.25 },      { "true", "1.0", 0, -pixels, 0.5, 0.75 },
        { "false", "1.0", pixels, 0, 0.5, 0.75 },     { "false", "1.0", -pixels, 0, 0.5, 0.25 },
        { "true", "0.5", 0, -pixels, 0.2, 0.325 },    { "true", "1.0", pixels, 0, 0.4, 0.4 }, // across the axis
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = std::string("c") + std::to_string(n++);
        ASSERT_NE(addControl(name.c_str(), kHardness, { { "is-vertical", c.vertical }, { "sensitivity", c.sensitivity } }),
                  nullptr);
        setNorm(name.c_str(), c.start);
        const std::size_t before = historySize();
        drag(*controller(name.c_str()), CUIParamController::kShift, c.dx, c.dy);
        EXPECT_NEAR(norm(name.c_str()), c.expected, 1e-9);
        EXPECT_NEAR(instance.product.values(kHardness)[0], c.expected, 1e-9) << "the processor has it";
        EXPECT_EQ(historySize(), before + 1) << "one entry per drag";
    }
}

TEST_F(ParamControllerTest, ADragPastTheTopStopsThereAndTheWayBackActsAtOnce)
{
    ASSERT_NE(addControl("k", kHardness, {}), nullptr);
    setNorm("k", 0.9);
    CUIParamController& c = *controller("k");
    const double step = 0.05 / dragFactor(); // pixels per 0.05
    mouseAt(300, 300);
    c.beginEdit(CUIParamController::kShift, CUIParamController::kNone, -1, nullptr, false, 0);
    for (int i = 1; i <= 8; ++i) { // up to d = -0.4: 0.5 past the top
        mouseBy(0, -step);
        c.applyDrag(false, false, true);
    }
    EXPECT_EQ(norm("k"), 1.0);
    // The offset stopped at the first value above 1.0001 (1.05): one step back gives 1.0.
    mouseBy(0, step);
    c.applyDrag(false, false, true);
    EXPECT_NEAR(norm("k"), 1.0, 1e-9);
    mouseBy(0, step);
    c.applyDrag(false, false, true);
    EXPECT_NEAR(norm("k"), 0.95, 1e-9);
    c.endEdit();

    // Without the limit the way back first crosses the excess.
    setNorm("k", 0.9);
    mouseAt(300, 300);
    c.beginEdit(CUIParamController::kShift, CUIParamController::kNone, -1, nullptr, false, 0);
    mouseBy(0, -8 * step);
    c.applyDrag(false, false, false);
    mouseBy(0, 2 * step);
    c.applyDrag(false, false, false);
    EXPECT_EQ(norm("k"), 1.0);
    c.endEdit();
}

TEST_F(ParamControllerTest, AScaleDragScalesAroundTheCentreAndShowsThePercentage)
{
    std::vector<CNode> readout = { { "ui:view", "scale-holder", { { "is-hidden", "true" } },
                                     { { "ui:view", "scale-readout", { { "title", "" } }, {} } } } };
    ASSERT_NE(addControl("k", kHardness, { { "scale-readout", "^scale-holder.scale-readout" } }, {}, "test:param-owner", {},
                         readout),
              nullptr);
    // Two elements, 0.2 and 0.6: the centre is 0.4, halfway between the extremes.
    CUIParam& param = twoElements("k");
    ASSERT_EQ(param.getElementCount(), 2);
    CUIParamController& c = *controller("k");
    CAttrMap none;
    mouseAt(300, 300);
    ASSERT_EQ(messageOf(c.runEvent(CString("start-scale"), none)), "");
    CObject* title = editor->root->findObjectByPath(CString("ui.main-window.k.scale-holder.scale-readout"));
    EXPECT_EQ(str(title->getAttrString("title")), "100%");
    EXPECT_FALSE(title->getParent()->getAttrBool("is-hidden"));
    mouseAt(300, 300 + 0.25 / dragFactor());
    ASSERT_EQ(messageOf(c.runEvent(CString("advance-scale"), none)), "");
    EXPECT_EQ(str(title->getAttrString("title")), "75%");
    EXPECT_NEAR(param.getNormValue(0)[0], 0.25, 1e-9);
    EXPECT_NEAR(param.getNormValue(1)[0], 0.55, 1e-9);
    // Back above the start by a little: the values spread again and the title passes 100 %.
    mouseBy(0, -0.255 / dragFactor());
    ASSERT_EQ(messageOf(c.runEvent(CString("advance-scale"), none)), "");
    EXPECT_EQ(str(title->getAttrString("title")), "101%");
    EXPECT_NEAR(param.getNormValue(0)[0], 0.199, 1e-9);
    EXPECT_NEAR(param.getNormValue(1)[0], 0.601, 1e-9);
    ASSERT_EQ(messageOf(c.runEvent(CString("finish-scale"))), "");
    EXPECT_TRUE(title->getParent()->getAttrBool("is-hidden"));

    // Around the plain value 0 instead: 0.3 x 0.5.
    ASSERT_NE(addControl("z", kHardness, { { "is-axis-zero", "true" } }), nullptr);
    setNorm("z", 0.3);
    CAttrMap half;
    half.getOrAdd("scale").setDouble(0.5);
    ASSERT_EQ(messageOf(controller("z")->runEvent(CString("scale"), half)), "");
    EXPECT_NEAR(norm("z"), 0.15, 1e-9);
}

TEST_F(ParamControllerTest, WheelStepsAreEntriesOfTheirOwnAndDiscreteParametersMoveByOneUnit)
{
    ASSERT_NE(addControl("k", kHardness, {}), nullptr);
    setNorm("k", 0.5);
    CGlobalSettings& settings = *editor->find<CGlobalSettings>("ui.global-settings");
    const std::size_t before = historySize();
    controller("k")->applyWheel(0, 1, false, 1.0);
    controller("k")->applyWheel(0, 1, true, -1.0);
    editor->pollLink();
    EXPECT_NEAR(norm("k"), 0.5 + settings.getWheelFactor() * (1.0 - settings.getShiftFactor()), 1e-9);
    EXPECT_EQ(historySize(), before + 2);

    ASSERT_NE(addControl("r", kResidue, {}), nullptr);
    struct Case {
        double start, delta, expected;
    } cases[] = { { 1.0, 0.01, 0.0 }, { 0.0, 0.0101, 1.0 }, { 0.0, -3.0, 0.0 } };
    for (const Case& w : cases) {
        SCOPED_TRACE(w.delta);
        setNorm("r", w.start);
        controller("r")->applyWheel(0, 1, false, w.delta);
        EXPECT_EQ(norm("r"), w.expected);
    }

    // A wheel turn during a drag that has written does nothing.
    drag(*controller("k"), CUIParamController::kShift, 0, 10, false);
    const double dragged = norm("k");
    controller("k")->applyWheel(0, 1, false, 1.0);
    EXPECT_EQ(norm("k"), dragged);
    controller("k")->endEdit();
}

TEST_F(ParamControllerTest, WithTheMultiGroupFlagADragMovesEveryActiveGroupByTheSameAmount)
{
    ASSERT_NE(addControl("k", kHardness, {}, { 1, 2, 3 }), nullptr);
    setNorm("k", 0.3, 0);
    setNorm("k", 0.6, 1);
    setNorm("k", 0.1, 2);
    CUIParamController& c = *controller("k");
    c.isMultiGroupEnabled = true;
    const std::size_t before = historySize();
    drag(c, CUIParamController::kShift, 0, -0.2 / dragFactor());
    EXPECT_NEAR(norm("k", 0), 0.5, 1e-9);
    EXPECT_NEAR(norm("k", 1), 0.8, 1e-9);
    EXPECT_NEAR(norm("k", 2), 0.3, 1e-9);
    EXPECT_EQ(historySize(), before + 1) << "one entry for every group";

    // A double-click resets in each group of the list the drag left.
    c.resetElements(CUIParamController::kNone, -1);
    editor->pollLink();
    for (std::int32_t g = 0; g < 3; ++g)
        EXPECT_EQ(norm("k", g), 1.0) << g; // the default 100 %
}

TEST_F(ParamControllerTest, AtFifteenFramesADragWritesOnTheTickAndTheReleaseFlushes)
{
    ASSERT_NE(addControl("k", kHardness, { { "update-fps", "15" } }), nullptr);
    setNorm("k", 0.5);
    CUIParamController& c = *controller("k");
    ASSERT_NE(editor->find<CObject>("ui.main-window.k.ui-param-controller.update-timer"), nullptr);
    const std::size_t before = historySize();
    drag(c, CUIParamController::kShift, 0, 0.1 / dragFactor(), false);
    EXPECT_EQ(norm("k"), 0.5) << "nothing before the tick";
    editor->clock.advance(1.0 / 15.0 + 0.001);
    editor->loop.pump();
    EXPECT_NEAR(norm("k"), 0.4, 1e-9);

    mouseBy(0, 0.1 / dragFactor());
    c.applyDrag(false, false, true);
    EXPECT_NEAR(norm("k"), 0.4, 1e-9);
    c.endEdit();
    editor->pollLink();
    EXPECT_NEAR(norm("k"), 0.3, 1e-9) << "the release writes what waited";
    EXPECT_EQ(historySize(), before + 1);

    // A rate of 0 removes the timer: writes are immediate again.
    ASSERT_EQ(messageOf(c.setAttrString(CString("update-fps"), CString("0"), true)), "");
    EXPECT_EQ(editor->find<CObject>("ui.main-window.k.ui-param-controller.update-timer"), nullptr);
    drag(c, CUIParamController::kShift, 0, 0.1 / dragFactor(), false);
    EXPECT_NEAR(norm("k"), 0.2, 1e-9);
    c.endEdit();
}

TEST_F(ParamControllerTest, WithoutAnInterfaceClientEachDragIsTheProxysOwnEntry)
{
    ASSERT_NE(addControl("k", kHardness, { { "interface-client", "" } }), nullptr);
    setNorm("k", 0.5);
    const std::size_t before = historySize();
    drag(*controller("k"), CUIParamController::kShift, 0, 0.1 / dragFactor());
    EXPECT_NEAR(norm("k"), 0.4, 1e-9);
    EXPECT_EQ(historySize(), before + 1);
}

TEST_F(ParamControllerTest, AControlSurfaceSetsTheRefreshRateInPlaceOfTheOwnOne)
{
    const std::vector<CNode> surface = { { "ui:control-surface-extern", "surface", { { "update-fps", "15" } }, {} } };
    ASSERT_NE(addControl("k", kHardness, { { "control-surface", "^surface" }, { "update-fps", "0" } }, {},
                         "test:param-owner", {}, surface),
              nullptr);
    setNorm("k", 0.5);
    CUIParamController& c = *controller("k");
    const char* timer = "ui.main-window.k.ui-param-controller.update-timer";
    EXPECT_EQ(editor->find<CObject>(timer), nullptr) << "the surface is looked up at the first use";
    drag(c, CUIParamController::kShift, 0, 0.1 / dragFactor(), false);
    ASSERT_NE(editor->find<CObject>(timer), nullptr);
    EXPECT_EQ(editor->find<CObject>(timer)->getAttrInt("fps"), 15);
    EXPECT_EQ(norm("k"), 0.5) << "nothing before the tick";
    c.endEdit();
    editor->pollLink();
    EXPECT_NEAR(norm("k"), 0.4, 1e-9);
    // The own rate no longer counts.
    ASSERT_EQ(messageOf(c.setAttrString(CString("update-fps"), CString("0"), true)), "");
    EXPECT_NE(editor->find<CObject>(timer), nullptr);

    // A path to an object of another kind is reported, and the controller keeps its own rate.
    CLogCapture log;
    ASSERT_NE(addControl("w", kHardness, { { "control-surface", "^ui-param" }, { "update-fps", "0" } }), nullptr);
    setNorm("w", 0.5);
    drag(*controller("w"), CUIParamController::kShift, 0, 0.1 / dragFactor());
    EXPECT_NEAR(norm("w"), 0.4, 1e-9);
    EXPECT_TRUE(log.contains("'control-surface' refers to object '^ui-param'"));
}

TEST_F(ParamControllerTest, AScaleDragLeavesTheElementsTheSurfaceHoldsOut)
{
    // Element 1 held out; "x" is no element and holds nothing out.
    const std::vector<CNode> surface = { { "ui:control-surface-extern", "surface", { { "scale-fixed-elements", "x 1" } }, {} } };
    ASSERT_NE(addControl("k", kHardness, { { "control-surface", "^surface" } }, {}, "test:param-owner", {}, surface),
              nullptr);
    CUIParam& param = twoElements("k");
    ASSERT_EQ(param.getElementCount(), 2);
    const std::size_t before = historySize();
    drag(*controller("k"), CUIParamController::kScale, 0, 0.25 / dragFactor());
    EXPECT_NEAR(param.getNormValue(0)[0], 0.25, 1e-9) << "scaled around 0.4";
    EXPECT_NEAR(param.getNormValue(1)[0], 0.6, 1e-9);
    EXPECT_EQ(historySize(), before + 1);
    // A shift drag moves it as any other.
    drag(*controller("k"), CUIParamController::kShift, 0, 0.1 / dragFactor());
    EXPECT_NEAR(param.getNormValue(0)[0], 0.15, 1e-9);
    EXPECT_NEAR(param.getNormValue(1)[0], 0.5, 1e-9);
}

} // namespace zel::test
