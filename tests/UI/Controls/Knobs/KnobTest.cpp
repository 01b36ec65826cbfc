// The knob on the product's link: the frames each image layout picks, radial presses, linked
// gain knobs, resets, wheel turns, the hover glow on the test clock, the value-labels ring,
// mouse events handed on from a level meter, and the product's three knobs in its editor.

#include "UI/Controls/ParamControlTestSupport.h"

#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/WindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel::test {

namespace {

constexpr const char* kIngain = "modPlinkar.ingain";
constexpr double kPi = 3.14159265358979323846;

class KnobTest : public CParamControlTest {
protected:
    CKnob& productKnob(const char* group)
    {
        CKnob* knob = editor->find<CKnob>((std::string("ui.main-window.") + group + ".knob-base").c_str());
        EXPECT_NE(knob, nullptr) << group;
        return *knob;
    }
    static CUIParam& proxyOf(CKnob& knob) { return *knob.getController()->getParam(); }
    static double normOf(CKnob& knob) { return proxyOf(knob).getNormValue(0)[0]; }
    static double displayOf(CKnob& knob) { return proxyOf(knob).toDisplayValue(0, normOf(knob)); }
    void setDisplay(CKnob& knob, double display)
    {
        CUIParam& param = proxyOf(knob);
        param.beginChange(false, -1, nullptr, false);
        param.setNormValue(0, -1, valuesOf(param.fromDisplayValue(0, display)));
        param.endChange(false);
        editor->pollLink();
    }
    void setGlobal(const char* name, const char* value)
    {
        ASSERT_EQ(messageOf(editor->find<CObject>("ui.global-settings")->setAttrString(CString(name), CString(value), true)), "");
    }

    // A mouse event at a point of the knob given by its angle t (0 left, 0.25 up, 0.5 right,
    // 0.75 down) and its distance from the centre as a fraction of the knob's width.
    static std::pair<double, double> pointAt(CKnob& knob, double t, double fraction)
    {
        const CLayoutRect& total = knob.getLastTotal();
        const double a = (t - 0.5) * 2.0 * kPi;
        const double r = fraction * total.width;
        return { 0.5 * total.width + r * std::cos(a), 0.4 * total.height + r * std::sin(a) };
    }
    static CError* send(CKnob& knob, const char* event, std::pair<double, double> at,
                        const std::vector<std::pair<const char*, bool>>& flags = {}, char button = 0)
    {
        CAttrMap params;
        params.getOrAdd("x").setDouble(at.first);
        params.getOrAdd("y").setDouble(at.second);
        for (const auto& [name, on] : flags)
            params.getOrAdd(name).setBool(on);
        if (button)
            params.getOrAdd("button").setInt(button);
        return knob.runEvent(CString(event), params);
    }
    // Presses the knob's middle (a linear drag) and moves the mouse up by `pixels`.
    std::string drag(CKnob& knob, double pixels, const char* pressEvent, bool ctrlAtPress,
                     const std::vector<std::pair<const char*, bool>>& moveFlags, char button)
    {
        mouseAt(300, 300);
        const auto middle = pointAt(knob, 0.25, 0.0);
        std::string fault = messageOf(send(knob, pressEvent, middle, { { "is-ctrl", ctrlAtPress } }));
        mouseBy(0, -pixels);
        if (fault.empty())
            fault = messageOf(send(knob, "mouse-move", middle, moveFlags, button));
        if (fault.empty())
            fault = messageOf(send(knob, "mouse-release", middle));
        editor->pollLink();
        return fault;
    }
    void advanceClock(double seconds)
    {
        editor->clock.advance(seconds);
        editor->find<CWindowSharedData>("ui.window-shared-data")->updateFrameTime();
        // The window's paint tells the views that listen.
        ASSERT_EQ(messageOf(editor->find<CObject>("ui.main-window.window-renderer")->broadcastEvent(CString("render"), false)), "");
    }

    // A knob of 88 x 88 units on a parameter, drawn from one of the test sets.
    CKnob* addKnob(const char* name, const char* param, const char* set, const char* range, Attrs extra = {},
                   std::vector<CNode> children = {})
    {
        const std::string setName = std::string(name) + "-set";
        texts.push_back(std::string(ZEL_KNOB_SETS) + "/" + set + ".is");
        CObject* ui = editor->root->findObjectByPath(CString("ui"));
        EXPECT_EQ(messageOf(buildNode(*ui, { "imageset", texts.emplace_back(setName).c_str(),
                                             { { "file", texts[texts.size() - 2].c_str() } }, {} })),
                  "");
        texts.push_back("ui." + setName);
        Attrs attrs = { { "image-set", texts.back().c_str() }, { "image-set-range", range }, { "width", "88" },
                        { "height", "88" }, { "center-x", "0.5" }, { "center-y", "0.4" }, { "inner-radius", "0.20" },
                        { "outer-radius", "0.38" }, { "zone-start", "0.89" }, { "zone-end", "0.60" },
                        { "color", "Knob" }, { "group-selector", "ui.groupsel" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return dynamic_cast<CKnob*>(addControl(name, param, {}, {}, "ui:knob", attrs, std::move(children)));
    }
    // The images (and their layers) that the knob draws, bottom first.
    static std::vector<std::pair<int, int>> imagesOf(CKnob& knob)
    {
        knob.prepare();
        std::vector<std::pair<int, int>> out;
        for (std::int32_t i = 0; i < knob.getLayers().count(); ++i)
            out.emplace_back(knob.getLayers()[i].image, knob.getLayers()[i].layer);
        return out;
    }
};

} // namespace

TEST_F(KnobTest, EachLayoutDrawsTheFramesOfItsValue)
{
    using Images = std::vector<std::pair<int, int>>;
    struct Case {
        const char* set;
        const char* range;
        const char* param;
        double value;
        std::int32_t kind;
        Images images;
    } cases[] = {
        // The plain layout: image 200, the value frame's first two layers, frame 0's third.
        { "KnobPlain", "Knob", kHardness, 0.5, CKnob::kPlain, { { 200, 0 }, { 2, 0 }, { 2, 1 }, { 0, 2 } } },
        { "KnobPlain", "Knob", kHardness, 1.0, CKnob::kPlain, { { 200, 0 }, { 4, 0 }, { 4, 1 }, { 0, 2 } } },
        // 64 pointer frames (span 63) and 8 teeth: 0.5 turns round(31.5) = 32 frames, teeth frame 0.
        { "KnobTeeth", "", kHardness, 0.5, CKnob::kTeeth, { { 0, 0 }, { 1, 0 }, { 41, 0 }, { 73, 0 }, { 76, 0 } } },
        { "KnobTeeth", "", kHardness, 0.1, CKnob::kTeeth, { { 0, 0 }, { 7, 0 }, { 15, 0 }, { 73, 0 }, { 74, 0 } } },
        // "BG": 0.5 turns 135 degrees, base frame 0; 0.52 turns 140, base frame 5 / 9 of 9.
        { "KnobBackground", "", kHardness, 0.5, CKnob::kBackground,
          { { 1, 0 }, { 0, 0 }, { 4, 0 }, { 16, 0 }, { 19, 0 }, { 22, 0 } } },
        { "KnobBackground", "", kHardness, 0.52, CKnob::kBackground,
          { { 1, 0 }, { 0, 0 }, { 9, 0 }, { 16, 0 }, { 19, 0 }, { 22, 0 } } },
        // The input gain's 0 dB lies at 1/9 of its range: the zero mark comes second; at 0 the
        // base stands at (0 + 45) mod 10 = 5 of its 9 steps.
        { "KnobBackground", "", kIngain, 0.0, CKnob::kBackground,
          { { 1, 0 }, { 2, 0 }, { 0, 0 }, { 9, 0 }, { 14, 0 }, { 19, 0 }, { 20, 0 } } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.value));
        const std::string name = "knob" + std::to_string(n++);
        CKnob* knob = addKnob(texts.emplace_back(name).c_str(), c.param, c.set, c.range);
        ASSERT_NE(knob, nullptr);
        setNorm(name.c_str(), c.value);
        EXPECT_EQ(knob->getValue(), c.value);
        EXPECT_EQ(knob->getLayoutKind(), c.kind);
        EXPECT_EQ(imagesOf(*knob), c.images);
    }
}

TEST_F(KnobTest, TheZeroMarkStandsWhereTheDisplayValueZeroLies)
{
    CKnob* knob = addKnob("gain", kIngain, "KnobBackground", "");
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->hasZeroTick());
    // 0 dB of -3..24 dB at f = 1/9: 225 - 30 = 195 degrees on the outer radius.
    const double r = 0.38 * knob->getLastTotal().width;
    const double a = 195.0 * kPi / 180.0;
    EXPECT_EQ(knob->getZeroTickX(), knob->getImageX() + std::lround(r * std::cos(a)));
    EXPECT_EQ(knob->getZeroTickY(), knob->getImageY() - std::lround(r * std::sin(a)));
    setNorm("gain", 0.0);
    knob->prepare();
    EXPECT_EQ(knob->getLayers()[1].x, knob->getZeroTickX());
    EXPECT_EQ(knob->getLayers()[1].y, knob->getZeroTickY());

    // Hardness, 0..100 %, has its zero at an end: no mark.
    CKnob* hardness = addKnob("hardness", kHardness, "KnobBackground", "");
    ASSERT_NE(hardness, nullptr);
    EXPECT_FALSE(hardness->hasZeroTick());
}

TEST_F(KnobTest, RadialPressesSetTheValueOfTheirAngle)
{
    CKnob& knob = productKnob("fr-clip.hardness");
    setGlobal("radial-knob-mode", "true");
    struct Case {
        double t;
        double value;
    } cases[] = { { 0.25, 0.36 / 0.71 }, { 0.75, 0.0 }, { 0.74, 1.0 }, { 0.5, 0.61 / 0.71 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        setDisplay(knob, 50.0);
        const auto at = pointAt(knob, c.t, 0.3);
        ASSERT_EQ(messageOf(send(knob, "mouse-press", at)), "");
        EXPECT_EQ(knob.getEditMode(), CKnob::kRadial);
        ASSERT_EQ(messageOf(send(knob, "mouse-release", at)), "");
        EXPECT_NEAR(normOf(knob), c.value, 1e-12);
        EXPECT_NEAR(knob.getValue(), c.value, 1e-12) << "the knob follows its proxy";
    }
    EXPECT_NEAR(0.36 / 0.71, 0.507, 5e-4);

    // Within the inner radius the drag is linear even in radial mode; outside the outer one
    // nothing starts.
    ASSERT_EQ(messageOf(send(knob, "mouse-press", pointAt(knob, 0.25, 0.1))), "");
    EXPECT_EQ(knob.getEditMode(), CKnob::kLinear);
    ASSERT_EQ(messageOf(send(knob, "mouse-release", pointAt(knob, 0.25, 0.1))), "");
    ASSERT_EQ(messageOf(send(knob, "mouse-press", pointAt(knob, 0.25, 0.45))), "");
    EXPECT_EQ(knob.getEditMode(), CKnob::kIdle);
}

TEST_F(KnobTest, TheGainKnobsMoveTogetherByTheSameDecibels)
{
    CKnob& in = productKnob("fr-clip.ingain");
    CKnob& out = productKnob("fr-meter.outgain");
    CKnob& hardness = productKnob("fr-clip.hardness");
    struct Case {
        const char* name;
        const char* press;
        bool ctrlAtPress;
        std::vector<std::pair<const char*, bool>> moveFlags;
        char button;
        double outFollows; // the output's change per decibel of the input's
    } cases[] = {
        { "right drag", "mouse-press-r", false, { { "is-button-r", true } }, 'R', -1.0 },
        { "right drag, Ctrl at the press", "mouse-press-r", true, { { "is-button-r", true } }, 'R', 1.0 },
        { "left drag with Ctrl", "mouse-press", false, { { "is-button-l", true }, { "is-ctrl", true } }, 'L', 1.0 },
        { "left drag", "mouse-press", false, { { "is-button-l", true } }, 'L', 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDisplay(in, 6.0);
        setDisplay(out, -6.0);
        const double hardnessBefore = normOf(hardness);
        const std::size_t history = instance.product.history().size();
        // Up by the pixels that raise the input by 3 dB.
        const double pixels = (proxyOf(in).fromDisplayValue(0, 9.0) - normOf(in)) / dragFactor();
        ASSERT_EQ(drag(in, pixels, c.press, c.ctrlAtPress, c.moveFlags, c.button), "");
        const double raised = displayOf(in) - 6.0;
        EXPECT_NEAR(raised, 3.0, 0.01);
        EXPECT_NEAR(displayOf(out), -6.0 + c.outFollows * raised, 1e-6);
        EXPECT_EQ(normOf(hardness), hardnessBefore) << "only linked knobs follow";
        EXPECT_EQ(instance.product.history().size(), history + 1) << "one undo entry for the whole drag";
        EXPECT_FALSE(in.isLinkedDragOn());
    }
}

TEST_F(KnobTest, LettingCtrlGoEndsTheLinkedEditAndPressingItAgainRestartsIt)
{
    CKnob& in = productKnob("fr-clip.ingain");
    CKnob& out = productKnob("fr-meter.outgain");
    setDisplay(in, 0.0);
    setDisplay(out, 0.0);
    const double step = (proxyOf(in).fromDisplayValue(0, 1.0) - normOf(in)) / dragFactor();
    mouseAt(300, 300);
    const auto middle = pointAt(in, 0.25, 0.0);
    const std::vector<std::pair<const char*, bool>> withCtrl = { { "is-button-l", true }, { "is-ctrl", true } };
    ASSERT_EQ(messageOf(send(in, "mouse-press", middle, { { "is-ctrl", true } })), "");
    mouseBy(0, -step);
    ASSERT_EQ(messageOf(send(in, "mouse-move", middle, withCtrl, 'L')), "");
    EXPECT_NEAR(displayOf(out), 1.0, 0.01);
    mouseBy(0, -step);
    ASSERT_EQ(messageOf(send(in, "mouse-move", middle, { { "is-button-l", true } }, 'L')), "");
    EXPECT_FALSE(in.isLinkedDragOn());
    EXPECT_EQ(out.getEditMode(), CKnob::kIdle);
    EXPECT_NEAR(displayOf(out), 1.0, 0.01) << "the output stays where Ctrl left it";
    mouseBy(0, -step);
    ASSERT_EQ(messageOf(send(in, "mouse-move", middle, withCtrl, 'L')), "");
    EXPECT_NEAR(displayOf(in), 3.0, 0.02);
    EXPECT_NEAR(displayOf(out), 2.0, 0.02) << "restarted from its present value, then moved along";
    mouseBy(0, -step);
    ASSERT_EQ(messageOf(send(in, "mouse-move", middle, withCtrl, 'L')), "");
    EXPECT_NEAR(displayOf(out), 3.0, 0.03);
    ASSERT_EQ(messageOf(send(in, "mouse-release", middle)), "");
}

TEST_F(KnobTest, ADoubleClickResetsAndTheDragAfterItDoesNothing)
{
    CKnob& in = productKnob("fr-clip.ingain");
    setDisplay(in, 12.0);
    mouseAt(300, 300);
    const auto middle = pointAt(in, 0.25, 0.0);
    ASSERT_EQ(messageOf(send(in, "mouse-press", middle, { { "is-double-click", true } })), "");
    editor->pollLink();
    EXPECT_NEAR(displayOf(in), 0.0, 1e-9) << "the default, 0 dB";
    EXPECT_EQ(in.getEditMode(), CKnob::kIdle);
    mouseBy(0, -40);
    ASSERT_EQ(messageOf(send(in, "mouse-move", middle, { { "is-button-l", true } }, 'L')), "");
    EXPECT_NEAR(displayOf(in), 0.0, 1e-9);
}

TEST_F(KnobTest, AWheelTurnWithCtrlMovesTheLinkedKnobTheSameWay)
{
    CKnob& in = productKnob("fr-clip.ingain");
    CKnob& out = productKnob("fr-meter.outgain");
    setDisplay(in, 6.0);
    setDisplay(out, -6.0);
    const double inBefore = normOf(in);
    const double outBefore = normOf(out);
    const double step = editor->find<CGlobalSettings>("ui.global-settings")->getWheelFactor();
    CAttrMap params;
    params.getOrAdd("delta").setDouble(1.0);
    params.getOrAdd("is-ctrl").setBool(true);
    ASSERT_EQ(messageOf(in.runEvent(CString("mouse-wheel"), params)), "");
    EXPECT_NEAR(normOf(in), inBefore + step, 1e-12);
    EXPECT_NEAR(normOf(out), outBefore + step, 1e-12) << "inversely linked, yet the same way";
    params.getOrAdd("is-ctrl").setBool(false);
    ASSERT_EQ(messageOf(in.runEvent(CString("mouse-wheel"), params)), "");
    EXPECT_NEAR(normOf(out), outBefore + step, 1e-12) << "without Ctrl alone";
}

TEST_F(KnobTest, TheGlowFadesInOverAFifteenthOfASecondUnlessTheReadoutIsHovered)
{
    // A notifier over the knob's lower part stands in for its readout's.
    CKnob* knob = addKnob("glowing", kHardness, "KnobBackground", "", {},
                          { { "ui:mouse-move-notifier", "readout-notifier",
                              { { "placement", "overlay" }, { "width", "88" }, { "height", "16" },
                                { "is-click-through", "true" }, { "is-send-to-parent", "false" },
                                { "target-view", "^" }, { "mouse-enter-event", "readout-enter" },
                                { "mouse-exit-event", "readout-exit" } }, {} } });
    ASSERT_NE(knob, nullptr);
    auto* notifier = editor->find<CView>("ui.main-window.glowing.readout-notifier");
    ASSERT_NE(notifier, nullptr);
    advanceClock(1.0);
    ASSERT_EQ(messageOf(send(*knob, "mouse-move", pointAt(*knob, 0.25, 0.3))), "");
    EXPECT_TRUE(knob->isHovering());
    EXPECT_EQ(knob->getGlowAmount(), 0.0);
    EXPECT_TRUE(knob->isGlowAnimating());
    advanceClock(0.075);
    EXPECT_NEAR(knob->getGlowAmount(), 0.5, 1e-9);
    knob->prepare();
    bool glowDrawn = false;
    for (std::int32_t i = 0; i < knob->getLayers().count(); ++i)
        glowDrawn |= knob->getLayers()[i].image == 3 && knob->getLayers()[i].opacity > 0.0;
    EXPECT_TRUE(glowDrawn) << "the glow frame is drawn while it fades in";
    advanceClock(0.075);
    EXPECT_NEAR(knob->getGlowAmount(), 1.0, 1e-9);
    EXPECT_FALSE(knob->isGlowAnimating());
    advanceClock(0.5);
    EXPECT_EQ(knob->getGlowAmount(), 1.0);

    // Over the readout the glow fades out, from where it stands.
    ASSERT_EQ(messageOf(notifier->runEvent(CString("mouse-enter"))), "");
    advanceClock(0.03);
    EXPECT_NEAR(knob->getGlowAmount(), 0.8, 1e-9);
    ASSERT_EQ(messageOf(notifier->runEvent(CString("mouse-exit"))), "");
    advanceClock(0.0);
    EXPECT_NEAR(knob->getGlowAmount(), 0.8, 1e-9) << "turning back resumes from the amount reached";
    advanceClock(0.03);
    EXPECT_NEAR(knob->getGlowAmount(), 1.0, 1e-9);
    ASSERT_EQ(messageOf(knob->runEvent(CString("mouse-exit"))), "");
    advanceClock(0.15);
    EXPECT_EQ(knob->getGlowAmount(), 0.0);
    knob->prepare();
    for (std::int32_t i = 0; i < knob->getLayers().count(); ++i)
        EXPECT_NE(knob->getLayers()[i].image, 3) << "no glow frame once faded out";
}

TEST_F(KnobTest, AMeterHandsOnPressesThatDragLinearlyAlongItsAxis)
{
    CKnob& knob = productKnob("fr-clip.hardness");
    setGlobal("radial-knob-mode", "true");
    setDisplay(knob, 50.0);
    mouseAt(300, 300);
    const std::pair<double, double> farAway { 500.0, 500.0 };
    ASSERT_EQ(messageOf(send(knob, "mouse-press", farAway, { { "is-from-level-meter", true }, { "is-level-meter-vertical", true } })), "");
    EXPECT_EQ(knob.getEditMode(), CKnob::kLinear) << "linear even in radial mode, far outside the knob";
    struct Case {
        bool vertical;
        bool inverse;
        double sign;
    } cases[] = { { true, false, 1.0 }, { true, true, -1.0 }, { false, false, -1.0 }, { false, true, 1.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertical) + std::to_string(c.inverse));
        const double before = normOf(knob);
        mouseBy(0, -10);
        ASSERT_EQ(messageOf(send(knob, "mouse-move", farAway,
                                 { { "is-from-level-meter", true }, { "is-level-meter-vertical", c.vertical },
                                   { "is-level-meter-inverse", c.inverse }, { "is-button-l", true } },
                                 'L')),
                  "");
        EXPECT_TRUE(knob.isHovering());
        EXPECT_GT(c.sign * (normOf(knob) - before), 0.0);
    }
    ASSERT_EQ(messageOf(send(knob, "mouse-release", farAway)), "");
}

TEST_F(KnobTest, TheProductsKnobsShowTheirParametersAndTheEndsOfTheirRanges)
{
    for (const char* group : { "fr-clip.ingain", "fr-clip.hardness", "fr-meter.outgain" }) {
        SCOPED_TRACE(group);
        CKnob& knob = productKnob(group);
        EXPECT_FALSE(knob.isViewDisabled());
        EXPECT_EQ(knob.getLayoutKind(), CKnob::kBackground);
        EXPECT_EQ(knob.getValue(), normOf(knob));
        auto* low = editor->find<CCaption>((std::string("ui.main-window.") + group + ".labels.label-min").c_str());
        auto* high = editor->find<CCaption>((std::string("ui.main-window.") + group + ".labels.label-max").c_str());
        ASSERT_NE(low, nullptr);
        ASSERT_NE(high, nullptr);
        EXPECT_FALSE(low->getAttrString("title").isEmpty());
        EXPECT_FALSE(high->getAttrString("title").isEmpty());
        EXPECT_NE(str(low->getAttrString("title")), str(high->getAttrString("title")));
    }
    EXPECT_TRUE(productKnob("fr-clip.ingain").hasZeroTick());
    EXPECT_TRUE(productKnob("fr-meter.outgain").hasZeroTick());
    EXPECT_FALSE(productKnob("fr-clip.hardness").hasZeroTick());
}

} // namespace zel::test

namespace zel::test {

// The clipper's knobs as the largest window scale shows them, one of them glowing.
TEST_F(KnobTest, TheKnobsReadWellAtTheLargestScale)
{
    CView& window = *editor->find<CView>("ui.main-window");
    CViewArea& area = *window.area;
    area.getScale().totalScale = 1.75;
    area.getScale().invTotalScale = 1.0 / 1.75;
    area.setScaleVariables(1.75, 1.0);
    editor->layOut();
    CKnob& hardness = productKnob("fr-clip.hardness");
    setDisplay(hardness, 65.0);
    advanceClock(1.0);
    ASSERT_EQ(messageOf(send(hardness, "mouse-move", pointAt(hardness, 0.25, 0.3))), "");
    advanceClock(0.2);
    CPaintedSector sector(0, 40, 420, 220);
    for (const char* view : { "panel", "clipper-panel", "fr-clip" })
        sector.paintTree(*editor->find<CView>((std::string("ui.main-window.") + view).c_str()));
    sector.save("knobs-175.png");
    EXPECT_EQ(hardness.getGlowAmount(), 1.0);
}

} // namespace zel::test

namespace zel::test {

// The ring of value labels, with the product's templates: seven captions on an arc of 38.5
// units about the knob's centre while the knob is hovered; a shorter list drops its surplus
// captions at once and by identity (they all share the name "label").
TEST_F(KnobTest, HoveringShowsTheLabelsRingAndAShorterListDropsItsOwnSurplus)
{
    CKnob* knob = addKnob("labelled", kHardness, "KnobBackground", "",
                          { { "is-knob-labels", "true" }, { "knob-labels-tag", "ui:knob-labels" },
                            { "knob-label-count", "7" }, { "bridge", "ui.labelled-bridge" },
                            { "image-set", "shared::is.knob2" }, { "is-use-knob-pointer-color", "true" },
                            { "color-swatch", "/ui.color-swatch" } });
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getKnobLabels(), nullptr);
    ASSERT_EQ(messageOf(send(*knob, "mouse-move", pointAt(*knob, 0.25, 0.3))), "");
    CKnobLabels* ring = knob->getKnobLabels();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->getLabels().count(), 7);

    const double s = knob->area->getScale().totalScale;
    const CLayoutRect& k = knob->getLastTotal();
    const double cx = k.x + 0.5 * k.width;
    const double cy = k.y + 0.4 * k.height;
    std::vector<std::pair<double, double>> centres;
    for (std::int32_t i = 0; i < 7; ++i) {
        CCaption* caption = ring->getLabels()[i];
        ASSERT_NE(caption, nullptr);
        EXPECT_FALSE(caption->getAttrString("title").isEmpty());
        const CLayoutRect& c = caption->getLastTotal();
        centres.emplace_back(c.x + c.width / 2.0 - cx, c.y + c.height / 2.0 - cy);
        EXPECT_NEAR(std::hypot(centres.back().first, centres.back().second), 38.5 * s, 1.5) << i;
    }
    EXPECT_LT(centres[0].first, 0.0);
    EXPECT_GT(centres[0].second, 0.0) << "the first at the lower left";
    EXPECT_NEAR(centres[3].first, 0.0, 1.0);
    EXPECT_LT(centres[3].second, 0.0) << "the fourth at the top";
    EXPECT_GT(centres[6].first, 0.0);
    EXPECT_GT(centres[6].second, 0.0) << "the last at the lower right";
    advanceClock(0.3); // the ring fades in
    CPaintedSector sector(std::int32_t(k.x) - 40, std::int32_t(k.y) - 30, std::int32_t(k.width) + 80,
                          std::int32_t(k.height) + 50);
    sector.paintTree(*knob);
    sector.save("knob-labels.png");

    std::vector<CCaption*> kept;
    for (std::int32_t i = 0; i < 5; ++i)
        kept.push_back(ring->getLabels()[i]);
    auto* scale = editor->find<CValueList>((knob->getFullName() + ".knob-labels.scale").toNarrow().text());
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(messageOf(scale->setAttrString(CString("value-count"), CString("5"), true)), "");
    ASSERT_EQ(ring->getLabels().count(), 5);
    std::int32_t labelChildren = 0;
    for (std::int32_t i = 0; i < ring->getChildCount(); ++i)
        labelChildren += dynamic_cast<CCaption*>(ring->getChild(i)) != nullptr;
    EXPECT_EQ(labelChildren, 5) << "the surplus went at once";
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ring->getLabels()[i], kept[i]) << "the first five stay, " << i;
    const CLayoutRect& last = ring->getLabels()[4]->getLastTotal();
    EXPECT_GT(last.x + last.width / 2.0, cx) << "the rest spread over the arc again";

    ASSERT_EQ(messageOf(knob->runEvent(CString("mouse-exit"))), "");
    EXPECT_EQ(knob->getKnobLabels(), nullptr);
    editor->loop.pump();
    EXPECT_EQ(editor->find<CObject>((knob->getFullName() + ".knob-labels").toNarrow().text()), nullptr);
}

} // namespace zel::test

namespace zel::test {

// The ring follows the user's "show-knob-labels" at each hover, and lies over the knob without
// taking its mouse: a press or a hover at the knob's middle still finds the knob. An Alt press
// reads the setting too, for the place of its display.
TEST_F(KnobTest, TheLabelsRingFollowsTheSettingAndLeavesTheMouseToTheKnob)
{
    CKnob* knob = addKnob("ringed", kHardness, "KnobBackground", "",
                          { { "is-knob-labels", "true" }, { "knob-labels-tag", "ui:knob-labels" },
                            { "knob-label-count", "7" }, { "bridge", "ui.ringed-bridge" } });
    ASSERT_NE(knob, nullptr);
    const auto hover = [&] {
        ASSERT_EQ(messageOf(send(*knob, "mouse-move", pointAt(*knob, 0.25, 0.3))), "");
    };
    const auto leave = [&] { ASSERT_EQ(messageOf(knob->runEvent(CString("mouse-exit"))), ""); };

    setGlobal("show-knob-labels", "false");
    hover();
    EXPECT_EQ(knob->getKnobLabels(), nullptr) << "no ring while the setting is off";
    leave();
    setGlobal("show-knob-labels", "true");
    hover();
    ASSERT_NE(knob->getKnobLabels(), nullptr) << "the next hover reads the setting";

    advanceClock(0.3); // the ring fades in
    editor->layOut();
    auto* window = editor->find<CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(window, nullptr);
    const CLayoutRect& k = knob->getLastTotal();
    const double s = knob->area->getScale().pixelScale;
    for (const bool press : { true, false }) {
        SCOPED_TRACE(press ? "press" : "hover");
        EXPECT_EQ(window->findViewAtPixel((k.x + 0.5 * k.width) * s, (k.y + 0.4 * k.height) * s, false, press),
                  static_cast<CViewLink*>(knob));
    }
    leave();

    // An Alt press shows the display of every channel group above the knob, higher while the
    // setting leaves room for labels.
    CKnob& gain = productKnob("fr-clip.ingain");
    auto* display = editor->find<CObject>("ui.main-window.fr-clip.ingain.knob-base.multichange-display");
    ASSERT_NE(display, nullptr);
    for (const auto& [setting, offset] : { std::pair { "true", -62.0 }, std::pair { "false", -50.0 } }) {
        SCOPED_TRACE(setting);
        setGlobal("show-knob-labels", setting);
        ASSERT_EQ(messageOf(send(gain, "mouse-press", pointAt(gain, 0.25, 0.0), { { "is-alt", true } })), "");
        EXPECT_EQ(display->getAttrDouble("offset-y"), offset);
        ASSERT_EQ(messageOf(send(gain, "mouse-release", pointAt(gain, 0.25, 0.0))), "");
    }
}

TEST_F(KnobTest, AdjustValueMovesTheElementDownByItsDeltaInOneUndoEntry)
{
    CKnob& in = productKnob("fr-clip.ingain");
    setDisplay(in, 6.0);
    const std::size_t history = instance.product.history().size();
    CAttrMap params;
    params.getOrAdd("delta").setString(CString("3"));
    ASSERT_EQ(messageOf(in.runEvent(CString("adjust-value"), params)), "");
    editor->pollLink();
    EXPECT_NEAR(displayOf(in), 3.0, 1e-9);
    EXPECT_EQ(instance.product.history().size(), history + 1);
    for (const char* ignored : { "three", "0" }) {
        params.getOrAdd("delta").setString(CString(ignored));
        ASSERT_EQ(messageOf(in.runEvent(CString("adjust-value"), params)), "");
        EXPECT_NEAR(displayOf(in), 3.0, 1e-9) << ignored;
    }
    EXPECT_EQ(instance.product.history().size(), history + 1);
}

// The product's swatches name the user's colours by index: the knobs' eight and the spectrum's
// twelve.
TEST_F(KnobTest, TheSwatchesNameTheUsersColoursInOrder)
{
    const struct {
        const char* path;
        const char* prefix;
        std::int32_t count;
    } swatches[] = { { "ui.color-swatch", "Custom", 8 }, { "ui.color-swatch-spectrum", "CustomSpec", 12 } };
    for (const auto& s : swatches) {
        SCOPED_TRACE(s.path);
        auto* swatch = editor->find<CColorSwatch>(s.path);
        ASSERT_NE(swatch, nullptr);
        for (std::int32_t i = 0; i < s.count; ++i)
            EXPECT_EQ(str(swatch->getColorName(i)), s.prefix + std::to_string(i + 1));
        EXPECT_EQ(str(swatch->getColorName(s.count)), "");
    }
}

// The pointer colour deepens the swatch colour up to level 193 (its saturation times 1.65 at
// the same value: each channel moves 1.65 times as far from the brightest) and brightens it
// from level 242 (its value times 1.35: each channel times 1.35), within 0..255. Each knob
// takes the user's colour of its index, and a change of that colour reaches it.
TEST_F(KnobTest, ThePointerColourDeepensTheSwatchColourBelowAndBrightensItAtTheTop)
{
    auto expectPointerOf = [](CKnob& knob, const char* colour) {
        SCOPED_TRACE(colour);
        knob.prepare();
        const CColor& pointer = knob.getPointerColor();
        ASSERT_NE(pointer.getRamp(), nullptr);
        const std::uint8_t* source = knob.getColorTable()->getPalette()->getColor(CString(colour), 0.0)->getEntry(255);
        for (std::int32_t k : { 60, 193, 242, 255 }) {
            SCOPED_TRACE(k);
            double c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = source[i] / 255.0 * k / 255.0;
            const double top = std::max({ c[0], c[1], c[2] });
            for (int i = 0; i < 3; ++i) {
                const double deep = top - (top - c[i]) * 1.65;
                const double want = k <= 193 ? deep : c[i] * 1.35;
                EXPECT_NEAR(pointer.getEntry(k)[i], std::lround(std::clamp(want, 0.0, 1.0) * 255.0), 1.0) << i;
            }
        }
    };
    expectPointerOf(productKnob("fr-clip.ingain"), "Custom1");
    CKnob& hardness = productKnob("fr-clip.hardness");
    expectPointerOf(hardness, "Custom2");
    CDynamicColor* custom2 = hardness.getColorTable()->getPalette()->findColor(CString("Custom2"));
    ASSERT_EQ(messageOf(custom2->setAttrString(CString("tone"), CString("30c060"), true)), "");
    expectPointerOf(hardness, "Custom2");
    EXPECT_GT(hardness.getPointerColor().getEntry(193)[1], hardness.getPointerColor().getEntry(193)[2])
        << "now green";
}

} // namespace zel::test
