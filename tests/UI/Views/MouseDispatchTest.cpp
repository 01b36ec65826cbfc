// Mouse buttons, moves and the wheel as the views receive them: targets, capture, cancels,
// popups and key focus, driven through the headless platform.

#include "InputTestSupport.h"

#include "UI/Windows/KeyFocusHolder.h"

namespace zel::test {

namespace {

using Names = std::vector<std::string>;

class MouseDispatchTest : public CInputTest {
protected:
    const CViewEventRecord& event(const std::string& name)
    {
        for (const CViewEventRecord& record : inputJournal()) {
            if (record.name == name)
                return record;
        }
        static const CViewEventRecord none;
        ADD_FAILURE() << "no " << name;
        return none;
    }
};

} // namespace

TEST_F(MouseDispatchTest, AnInterceptingViewCapturesTheMouseUntilTheRelease)
{
    press(20, 30);
    ASSERT_EQ(journalNames(), (Names { "pad.focus", "pad.mouse-press" }));
    const CViewEventRecord& pressed = event("pad.mouse-press");
    EXPECT_EQ(pressed.real("x"), 20.0);
    EXPECT_EQ(pressed.real("y"), 30.0);
    EXPECT_EQ(pressed.integer("is-double-click"), 0);
    EXPECT_EQ(shared().captureView, CString("ui.main.pad"));
    EXPECT_EQ(shared().getCaptureWindow(), &window());
    EXPECT_EQ(shared().getKeyFocusViewName(), CString("ui.main.pad"));
    EXPECT_EQ(CKeyFocusHolder::holder(), &window());

    // Over the box and then beyond the window: the pad keeps every move, in its coordinates.
    inputJournal().clear();
    moveTo(100, 20);
    moveTo(230, -10);
    ASSERT_EQ(journalNames(), (Names { "pad.mouse-move", "pad.mouse-move" }));
    EXPECT_EQ(inputJournal()[0].real("x"), 100.0);
    EXPECT_EQ(inputJournal()[0].integer("button"), 'L');
    EXPECT_EQ(inputJournal()[0].integer("is-button-l"), 1);
    EXPECT_EQ(inputJournal()[1].real("x"), 230.0);
    EXPECT_EQ(inputJournal()[1].real("y"), -10.0);

    inputJournal().clear();
    release(230, -10);
    ASSERT_EQ(journalNames(), (Names { "pad.mouse-release" }));
    EXPECT_EQ(event("pad.mouse-release").real("x"), 230.0);
    EXPECT_TRUE(shared().captureView.isEmpty());
    EXPECT_EQ(shared().pressedButton, '?');

    // Free again: a move over the knob goes to the knob.
    inputJournal().clear();
    moveTo(100, 20);
    EXPECT_EQ(journalNames(), (Names { "knob.mouse-move" }));
}

TEST_F(MouseDispatchTest, AReleaseAwayFromThePressedViewCancelsIt)
{
    struct Case {
        const char* what;
        double releaseX, releaseY;
        Names expected;
    };
    const Case cases[] = {
        { "over an unrelated view", 185, 50, { "box.mouse-cancel" } },
        { "over a child of the pressed view", 100, 20, { "box.mouse-cancel", "box.mouse-release" } },
        { "over the pressed view", 100, 80, { "box.mouse-release" } },
        { "over nothing", 300, 50, { "box.mouse-cancel" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press(100, 80);
        inputJournal().clear();
        release(c.releaseX, c.releaseY);
        EXPECT_EQ(journalNames(), c.expected);
        EXPECT_TRUE(shared().lastPressedView.isEmpty());
        clock.advance(1.0);
    }
}

TEST_F(MouseDispatchTest, ASecondButtonWhileOneIsHeldRaisesNothing)
{
    press(100, 80);
    press(100, 80, kButtonNumberRight);
    release(100, 80, kButtonNumberRight);
    release(100, 80);
    EXPECT_EQ(journalNames(), (Names { "box.focus", "box.mouse-press", "box.mouse-release" }));

    // A release that follows no press goes nowhere.
    inputJournal().clear();
    release(100, 80, kButtonNumberRight);
    EXPECT_TRUE(inputJournal().empty());
}

TEST_F(MouseDispatchTest, ButtonsOtherThanTheLeftOneRaiseTheirOwnEvents)
{
    struct Case {
        const char* what;
        std::int32_t button;
        std::uint32_t modifiers;
        Names expected;
        std::int32_t xbutton;
    };
    const Case cases[] = {
        { "right", kButtonNumberRight, 0, { "box.mouse-press-r", "box.mouse-release-r" }, -999 },
        // Super stands for the control key: its left click is the right click.
        { "super-left", kButtonNumberLeft, kModifierControl, { "box.mouse-press-r", "box.mouse-release-r" }, -999 },
        { "middle", kButtonNumberMiddle, 0, { "box.mouse-press-r", "box.mouse-release-r" }, -999 },
        { "back", 3, 0, { "box.mouse-xbutton-press", "box.mouse-xbutton-release" }, 2 },
        { "forward", 4, 0, { "box.mouse-xbutton-press", "box.mouse-xbutton-release" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inputJournal().clear();
        platform.setModifiers(c.modifiers);
        press(100, 80, c.button);
        release(100, 80, c.button);
        Names names = journalNames();
        std::erase(names, "box.focus");
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(inputJournal().back().integer("xbutton"), c.xbutton);
        EXPECT_EQ(shared().pressedButton, '?');
        clock.advance(1.0);
    }
    // Only the left and the right click take the key focus.
    EXPECT_EQ(shared().getKeyFocusViewName(), CString("ui.main.box"));
}

TEST_F(MouseDispatchTest, ADoubleClickRunsTheScreenshotObjectOfTheViewUnderTheMouse)
{
    ASSERT_EQ(view("ui.main.box").setAttrString(CString("is-screenshot-on-double-click"), CString(".knob"), false),
              nullptr);
    press(100, 80);
    release(100, 80);
    EXPECT_EQ(journalNames(), (Names { "box.focus", "box.mouse-press", "box.mouse-release" }));
    inputJournal().clear();
    press(100, 80);
    EXPECT_EQ(journalNames(), (Names { "knob.take-screenshot", "box.mouse-press" }));
    EXPECT_EQ(inputJournal().back().integer("is-double-click"), 1);
}

TEST_F(MouseDispatchTest, ADisabledViewGetsNoEventsButTheHoverFollowsIt)
{
    moveTo(150, 50);
    press(150, 50);
    release(150, 50);
    EXPECT_TRUE(inputJournal().empty());
    ASSERT_FALSE(shared().getHoverChain().isEmpty());
    EXPECT_EQ(shared().getHoverChain()[0], CString("ui.main.dis"));
    EXPECT_TRUE(shared().getKeyFocusViewName().isEmpty());
}

TEST_F(MouseDispatchTest, APressBesideAnOpenPopupOnlyClosesIt)
{
    openPopup();
    // With the pad click-through too, a press there finds no click target.
    ASSERT_EQ(view("ui.main.pad").setAttrInt(CString("is-click-through"), 1, true), nullptr);
    press(20, 30);
    release(20, 30);
    EXPECT_EQ(journalNames(), (Names { "popup.close-window" }));
}

TEST_F(MouseDispatchTest, APressElsewhereClosesThePopupAndGoesOn)
{
    openPopup();
    press(20, 30);
    EXPECT_EQ(journalNames(), (Names { "popup.close-window", "pad.focus", "pad.mouse-press" }));
}

TEST_F(MouseDispatchTest, PressOnTheOpenerDragIntoThePopupAndReleaseSelectsTheItem)
{
    press(185, 50);
    openPopup();
    inputJournal().clear();
    moveTo(190, 110); // global (290, 210): inside the popup
    release(190, 110);
    ASSERT_EQ(journalNames(), (Names { "item.mouse-move", "item.mouse-release" }));
    // Coordinates of the item in the popup window.
    EXPECT_EQ(event("item.mouse-release").real("x"), 20.0);
    EXPECT_EQ(event("item.mouse-release").real("y"), 10.0);
}

TEST_F(MouseDispatchTest, AReleaseOverTheOpenerOfAnOpenPopupIsSwallowed)
{
    for (const bool disabled : { false, true }) {
        SCOPED_TRACE(disabled);
        ASSERT_EQ(view("ui.main.opener").setAttrInt(CString("is-drop-down-behavior-disabled"), disabled, false), nullptr);
        press(185, 50);
        openPopup();
        inputJournal().clear();
        release(185, 50);
        EXPECT_EQ(journalNames(), disabled ? Names { "opener.mouse-release" } : Names {});
        shared().setPopupState(nullptr, nullptr);
        clock.advance(1.0);
    }
}

TEST_F(MouseDispatchTest, MovesOutsideEveryViewEmptyTheHoverChain)
{
    moveTo(100, 20);
    ASSERT_EQ(shared().getHoverChain().count(), 3);
    EXPECT_EQ(shared().getHoverChain()[0], CString("ui.main.box.knob"));
    EXPECT_TRUE(window().pointerInside);
    EXPECT_TRUE(window().mouseMoved);

    platform.moveMouse(90, 90); // the pointer leaves the host window
    EXPECT_TRUE(shared().getHoverChain().isEmpty());
    EXPECT_FALSE(window().pointerInside);
}

TEST_F(MouseDispatchTest, TheWheelGoesToTheViewUnderTheMouseAsOneStep)
{
    platform.scrollWheel(200, 150, -3.0);
    ASSERT_EQ(journalNames(), (Names { "box.mouse-wheel" }));
    EXPECT_EQ(inputJournal()[0].integer("delta"), -1);
    EXPECT_EQ(inputJournal()[0].real("x"), 20.0);
    EXPECT_EQ(inputJournal()[0].real("y"), 50.0);
}

TEST_F(MouseDispatchTest, AHostWheelStepGoesToTheLastKnownMousePosition)
{
    moveTo(100, 80);
    inputJournal().clear();
    platform.setModifiers(kModifierShift);
    EXPECT_TRUE(window().postMouseWheel(true));
    ASSERT_EQ(journalNames(), (Names { "box.mouse-wheel" }));
    EXPECT_EQ(inputJournal()[0].integer("delta"), -1);
    EXPECT_EQ(inputJournal()[0].real("y"), 80.0);
    EXPECT_EQ(inputJournal()[0].integer("is-shift"), 1);
}

TEST_F(MouseDispatchTest, ABlockedWindowDispatchesNothing)
{
    ASSERT_EQ(window().setAttrInt(CString("is-blocked"), 1, false), nullptr);
    press(100, 80);
    release(100, 80);
    moveTo(20, 20);
    EXPECT_TRUE(inputJournal().empty());
}

} // namespace zel::test
