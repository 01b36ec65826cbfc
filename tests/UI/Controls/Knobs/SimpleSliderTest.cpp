// The simple slider on the product's link: a scripted drag at twice the global drag rate as
// one undo entry, the stop at the top, throttled writes, the hit zone of the thumb, resets,
// and an Alt drag that moves two groups while the multi-change display lists them.

#include "UI/Controls/ParamControlTestSupport.h"

#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CSimpleSlider.h"

namespace zel::test {

namespace {

// A slider of 160 x 16 units at (20, 40) of the main window on hardness, with a multi-change
// display over it; the thumb is 8 units wide, so it travels 152 units.
class SimpleSliderTest : public CParamControlTest {
protected:
    // Defaults come first: a horizontal slider with parameter min-max on. Caller attributes are
    // appended after them. The control covers groups 1 and 2 and carries the multi-change display
    // as a child. The dynamic_cast gives null if the created control is not a CSimpleSlider, so
    // every test asserts non-null before using it.
    CSimpleSlider* addSlider(const Attrs& controllerAttrs = {}, const char* left = "L20 T40",
                             const char* param = kHardness)
    {
        // The display starts at opacity 0.0, and its "show" view-state raises opacity to 1.0. The
        // Alt-drag test waits half a second for that fade. Its "items" child is where one entry
        // per listed group appears.
        std::vector<CNode> display = {
            { "ui:multichange-display",
              "multichange-display",
              { { "owner-path", "^" },
                { "ui-param-controller-path", "^ui-param-controller" },
                { "active-audio-groups", "^active-audio-groups" },
                { "multichange-item-tag", "ui:multichange-display-item" },
                { "offset-y", "-30" },
                { "placement", "overlay" },
                { "z-index", "topmost 20" },
                { "unclip-level", "-2" }, // above the slider, clipped by the window only
                { "alignment-h", "left" },
                { "alignment-v", "top" },
                { "width", "180" },
                { "height", "28" },
                { "image-set", "shared::is.framex1" },
                { "image-set-range", "Panel" },
                { "color", "RealisticPanel" },
                { "second-layer-color", "PanelBorder" },
                { "has-borders", "true" },
                { "has-center", "true" },
                { "has-view-states", "true" },
                { "opacity", "0.0" },
                { "element", "0" } },
              { { "ui:view-state", "show", { { "state-name", "show" }, { "state-attrs", "opacity" }, { "opacity", "1.0" } }, {} },
                { "ui:view", "items", { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                                        { "outer-border", "L8 T5" }, { "width", "124" }, { "height", "18" } }, {} } } }
        };
        // Only two defaults are set here; the mouse tests below rely on "is-vertical" being false,
        // so drags run along x.
        Attrs controller = { { "is-vertical", "false" }, { "is-param-min-max-enabled", "true" } };
        controller.insert(controller.end(), controllerAttrs.begin(), controllerAttrs.end());
        return dynamic_cast<CSimpleSlider*>(addControl(
            "slider", param, controller, { 1, 2 }, "ui:simple-slider",
            { { "image-set", "shared::is.csurface" }, { "image-set-range", "HSlider" }, { "is-vertical", "false" },
              { "multichange-display", ".multichange-display" }, { "outer-border", left }, { "width", "160" },
              { "height", "16" } },
            display));
    }

    // Mouse events at view coordinates; the drag tracker follows the scripted mouse. A press
    // meets the thumb where it was last drawn.
    CError* press(CSimpleSlider& s, double x, bool alt = false, bool doubleClick = false)
    {
        // Preparing before each press means a press made right after setNorm meets the thumb at
        // the value just set, not at an older drawing.
        s.prepare();
        // Each press puts the scripted mouse back at window pixel (300, 300). The drag offsets
        // therefore come only from the later mouseBy calls, while the x given in the event only
        // decides the hit test on the thumb.
        mouseAt(300, 300);
        CAttrMap params;
        params.getOrAdd("x").setDouble(x);
        // The middle of the 16-unit-high slider, so the vertical position never decides a hit.
        params.getOrAdd("y").setDouble(8.0);
        params.getOrAdd("is-alt").setBool(alt);
        params.getOrAdd("is-double-click").setBool(doubleClick);
        return s.runEvent(CString("mouse-press"), params);
    }
    // A move shifts the scripted mouse by dx points. The event's x of 0.0 is not a track position,
    // so the value change comes from dx alone.
    CError* move(CSimpleSlider& s, double dx)
    {
        mouseBy(dx, 0);
        CAttrMap params;
        params.getOrAdd("x").setDouble(0.0);
        params.getOrAdd("y").setDouble(8.0);
        return s.runEvent(CString("mouse-move"), params);
    }
    CError* release(CSimpleSlider& s)
    {
        CAttrMap params;
        // The release carries no coordinates. The link is polled afterwards so the product's
        // values and history already show the write when the test reads them.
        CError* error = s.runEvent(CString("mouse-release"), params);
        editor->pollLink();
        return error;
    }
    // The thumb's centre in view coordinates.
    static double thumbX(double value) { return 4.0 + std::round(value * 152.0); }
    // The undo entries in the product's history; tests compare the count before and after a
    // gesture.
    std::size_t historySize() { return instance.product.history().size(); }
};

} // namespace

// Four moves of 5 points each make 20 points. At 2·D per point that is 40·D in total, recorded as
// a single undo entry at release.
TEST_F(SimpleSliderTest, ADragMovesTwiceTheDragFactorPerPointAsOneUndoEntry)
{
    CSimpleSlider* slider = addSlider();
    ASSERT_NE(slider, nullptr);
    setNorm("slider", 0.5);
    EXPECT_EQ(slider->getValue(), 0.5);
    const std::size_t before = historySize();
    // Each controller keeps one undo record open ahead of time. After a finished drag the open
    // count must be back to this number, not one higher.
    const std::int32_t openBefore = instance.base->getOpenUndoCount(); // each controller keeps one ready
    const double D = dragFactor();

    // Pressing exactly on the thumb's centre starts the drag.
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.5))), "");
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(messageOf(move(*slider, 5)), "");
        // After i moves the value is 0.5 + 10·D·i; for example, i = 4 gives 0.5 + 40·D.
        EXPECT_NEAR(norm("slider"), 0.5 + 2.0 * D * 5.0 * i, 1e-9) << i;
    }
    EXPECT_NEAR(slider->getValue(), norm("slider"), 1e-12) << "the slider follows its proxy";
    ASSERT_EQ(messageOf(release(*slider)), "");
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_EQ(instance.base->getOpenUndoCount(), openBefore) << "only the next drag's record is open";
    EXPECT_NEAR(instance.product.values(kHardness)[0], 0.5 + 40.0 * D, 1e-9);

    // Paints the band from y 20 to 80 around the slider at (20, 40) and saves it. Nothing asserts
    // on the image.
    CPaintedSector sector(0, 20, 200, 60);
    sector.paint(*slider);
    sector.save("slider.png");
}

TEST_F(SimpleSliderTest, AtTheTopTheValueStopsAndTheFirstMoveBackLowersIt)
{
    CSimpleSlider* slider = addSlider();
    ASSERT_NE(slider, nullptr);
    setNorm("slider", 0.9);
    // Each point moves the value by 2·D, so this many points move it by 0.05.
    const double step = 0.05 / (2.0 * dragFactor());
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.9))), "");
    // Six steps from 0.9 would reach 1.2 without the stop. The value reaches 1.0 after two steps
    // and stays there.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(messageOf(move(*slider, step)), "");
    EXPECT_EQ(norm("slider"), 1.0);
    // The offset stopped at the first value past the top, 1.05: one step back is 1.0, the
    // next 0.95.
    ASSERT_EQ(messageOf(move(*slider, -step)), "");
    EXPECT_NEAR(norm("slider"), 1.0, 1e-9);
    ASSERT_EQ(messageOf(move(*slider, -step)), "");
    EXPECT_NEAR(norm("slider"), 0.95, 1e-9);
    ASSERT_EQ(messageOf(release(*slider)), "");
}

// At 15 frames a second, moves between two timer ticks are held back.
TEST_F(SimpleSliderTest, AtFifteenFramesTheDragWritesOnTheTicks)
{
    CSimpleSlider* slider = addSlider({ { "update-fps", "15" } });
    ASSERT_NE(slider, nullptr);
    setNorm("slider", 0.5);
    const double D = dragFactor();
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.5))), "");
    // Two moves of 10 points add 40·D in total, but nothing reaches the proxy until the timer
    // fires.
    ASSERT_EQ(messageOf(move(*slider, 10)), "");
    ASSERT_EQ(messageOf(move(*slider, 10)), "");
    EXPECT_EQ(norm("slider"), 0.5) << "no write between ticks";
    // Just over one frame (about 0.0667 s), so the timer fires exactly once.
    editor->clock.advance(1.0 / 15.0 + 0.001);
    editor->loop.pump();
    EXPECT_NEAR(norm("slider"), 0.5 + 40.0 * D, 1e-9) << "the newest value only";
    ASSERT_EQ(messageOf(move(*slider, 10)), "");
    // The third move was still waiting. The release writes it at once, giving 60·D in total.
    ASSERT_EQ(messageOf(release(*slider)), "");
    EXPECT_NEAR(norm("slider"), 0.5 + 60.0 * D, 1e-9);
}

TEST_F(SimpleSliderTest, OnlyThePressesInsideTheThumbsZoneStartADragAndADoubleClickResets)
{
    CSimpleSlider* slider = addSlider();
    ASSERT_NE(slider, nullptr);
    setNorm("slider", 0.5);
    // The zone is 80 % of the 8-unit thumb: 3.2 units either side of the centre.
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.5) + 3.5)), "");
    EXPECT_FALSE(controller("slider")->isEditing());
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.5) + 3.0)), "");
    EXPECT_TRUE(controller("slider")->isEditing());
    ASSERT_EQ(messageOf(release(*slider)), "");

    // A double-click on the thumb resets to the default 1.0 and leaves no edit open afterwards.
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.5), false, true)), "");
    editor->pollLink();
    EXPECT_FALSE(controller("slider")->isEditing());
    EXPECT_EQ(norm("slider"), 1.0) << "the default, 100 %";
}

TEST_F(SimpleSliderTest, AnAltDragMovesBothGroupsAndTheDisplayListsThemInsideTheWindow)
{
    // At the right edge: the display (180 units) centred over the slider would end 10 units
    // past the window's edge.
    CSimpleSlider* slider = addSlider({}, "L320 T40");
    ASSERT_NE(slider, nullptr);
    setNorm("slider", 0.4, 0);
    setNorm("slider", 0.2, 1);
    auto* display = editor->find<CMultiChangeDisplay>("ui.main-window.slider.multichange-display");
    ASSERT_NE(display, nullptr);
    const double D = dragFactor();

    // Alt on the press shows the display and turns on the controller's multi-group flag.
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.4), true)), "");
    EXPECT_TRUE(display->isShownNow());
    EXPECT_TRUE(controller("slider")->isMultiGroupEnabled);
    ASSERT_EQ(messageOf(move(*slider, 10)), "");
    // Ten points at 2·D each move both groups by the same 20·D.
    EXPECT_NEAR(norm("slider", 0), 0.4 + 20.0 * D, 1e-9);
    EXPECT_NEAR(norm("slider", 1), 0.2 + 20.0 * D, 1e-9);

    CView* items = editor->find<CView>("ui.main-window.slider.multichange-display.items");
    ASSERT_EQ(items->getChildCount(), 2);
    // Items follow the group order: the first item is named "G1" and the second "G2", and each
    // shows that group's value text from the proxy.
    for (std::int32_t g = 0; g < 2; ++g) {
        CString text;
        proxy("slider")->getStringData(0, text, 0, g, 0);
        EXPECT_EQ(str(items->getChild(g)->getAttrString("group-name")), std::string("G") + std::to_string(g + 1));
        EXPECT_EQ(str(items->getChild(g)->getAttrString("value")), str(text));
    }
    // Half a second lets the fade from opacity 0 to 1 finish, which is checked further down.
    editor->clock.advance(0.5); // the display fades in
    editor->loop.pump();
    // A move of zero points changes no value. The layout that follows gives the display its box
    // after any correction.
    ASSERT_EQ(messageOf(move(*slider, 0)), "");
    editor->layOut();
    const CLayoutRect& box = display->getLastTotal();
    EXPECT_GE(box.x, 0.0);
    // Pulled left, the 180-unit display ends at 480 and starts at 300.
    EXPECT_NEAR(box.x + box.width, 480.0, 1e-9) << "pulled left to the window's edge";

    EXPECT_EQ(display->getAttrDouble("opacity"), 1.0) << "faded in";
    // The band from x 240 to 480 holds the slider and the display. Each item's own sub-views are
    // painted as well, since painting the display alone does not include them here.
    CPaintedSector sector(240, 0, 240, 80);
    sector.paint(*slider);
    sector.paint(*display);
    for (std::int32_t i = 0; i < items->getChildCount(); ++i)
        for (std::int32_t c = 0; c < items->getChild(i)->getChildCount(); ++c)
            sector.paint(*static_cast<CView*>(items->getChild(i)->getChild(c)));
    sector.save("slider-alt-drag.png");
    EXPECT_TRUE(display->isLayoutVisible());

    // Releasing hides the display and clears the multi-group flag again.
    ASSERT_EQ(messageOf(release(*slider)), "");
    EXPECT_FALSE(display->isShownNow());
    EXPECT_FALSE(controller("slider")->isMultiGroupEnabled);
}

TEST_F(SimpleSliderTest, AltOnAParameterWithoutGroupsDragsOnlyItsValue)
{
    // The meters' release time is one value for every group; the active-group list still
    // names two groups.
    CSimpleSlider* slider = addSlider({}, "L20 T40", "meter-releasetime");
    ASSERT_NE(slider, nullptr);
    auto* display = editor->find<CMultiChangeDisplay>("ui.main-window.slider.multichange-display");
    ASSERT_NE(display, nullptr);
    setNorm("slider", 0.4);
    // Snapshots taken before the drag. Afterwards only the release time may differ from them.
    const Values releaseTime = instance.product.values("meter-releasetime");
    const Values hardness[] = { instance.product.values(kHardness, 0), instance.product.values(kHardness, 1) };
    const Bytes program = instance.product.saveState();
    const double D = dragFactor();

    // Alt is pressed, but a parameter without groups shows no display and keeps multi-group off.
    ASSERT_EQ(messageOf(press(*slider, thumbX(0.4), true)), "");
    EXPECT_FALSE(display->isShownNow()) << "no groups to list";
    EXPECT_FALSE(controller("slider")->isMultiGroupEnabled);
    ASSERT_EQ(messageOf(move(*slider, 10)), "");
    EXPECT_NEAR(norm("slider"), 0.4 + 20.0 * D, 1e-9) << "moved once, not once per listed group";
    ASSERT_EQ(messageOf(release(*slider)), "");

    EXPECT_NE(instance.product.values("meter-releasetime"), releaseTime) << "the instance has the new value";
    EXPECT_EQ(instance.product.values(kHardness, 0), hardness[0]);
    EXPECT_EQ(instance.product.values(kHardness, 1), hardness[1]);
    // An unchanged saved state shows the drag touched nothing the program stores.
    EXPECT_EQ(instance.product.saveState(), program) << "the program holds no global setting: nothing else moved";
}

TEST_F(SimpleSliderTest, ShowingOrHidingTheMultiChangeDisplayTwiceChangesNothing)
{
    ASSERT_NE(addSlider(), nullptr);
    auto* display = editor->find<CMultiChangeDisplay>("ui.main-window.slider.multichange-display");
    ASSERT_NE(display, nullptr);
    // Calling setShown(true) a second time must neither toggle the display back nor fail.
    ASSERT_EQ(messageOf(display->setShown(true)), "");
    ASSERT_EQ(messageOf(display->setShown(true)), "");
    EXPECT_TRUE(display->isShownNow());
    EXPECT_TRUE(controller("slider")->isMultiGroupEnabled);
    ASSERT_EQ(messageOf(display->setShown(false)), "");
    ASSERT_EQ(messageOf(display->setShown(false)), "");
    EXPECT_FALSE(display->isShownNow());
    EXPECT_FALSE(controller("slider")->isMultiGroupEnabled);
}

} // namespace zel::test

namespace zel::test {

TEST_F(SimpleSliderTest, SurplusItemsGoAtOnceEachByItsOwnIdentity)
{
    CSimpleSlider* slider = addSlider();
    ASSERT_NE(slider, nullptr);
    auto* display = editor->find<CMultiChangeDisplay>("ui.main-window.slider.multichange-display");
    auto* groups = editor->find<CValueList>("ui.main-window.slider.active-audio-groups");
    CView* items = editor->find<CView>("ui.main-window.slider.multichange-display.items");
    ASSERT_TRUE(display && groups && items);
    ASSERT_EQ(messageOf(display->setShown(true)), "");

    CStringArray three;
    // Of these five entries only "A;1", "B;2" and "C;3" have exactly one ';', so only three items
    // are made.
    for (const char* item : { "A;1", "B;2", "C;3", "no group", "two;;parts" })
        three.add(CString(item));
    ASSERT_EQ(messageOf(groups->setValues(three)), "");
    ASSERT_EQ(messageOf(display->updateItems()), "");
    ASSERT_EQ(items->getChildCount(), 3) << "items without exactly one ';' are skipped";
    // Kept to check below which item object survives when the list shrinks.
    CObject* first = items->getChild(0);

    CStringArray one;
    one.add(CString("B;2"));
    ASSERT_EQ(messageOf(groups->setValues(one)), "");
    ASSERT_EQ(messageOf(display->updateItems()), "");
    ASSERT_EQ(items->getChildCount(), 1) << "released now, not on a later turn";
    // The surviving child is the object that showed "A" and now shows "B". Items are reused by
    // position and given new names, not matched by name.
    EXPECT_EQ(items->getChild(0), first) << "the kept item is the first one, whatever their names";
    EXPECT_EQ(str(first->getAttrString("group-name")), "B");
    // Pumping the loop removes nothing more, because the surplus items were already released
    // during updateItems.
    editor->loop.pump();
    EXPECT_EQ(items->getChildCount(), 1);
}

} // namespace zel::test
