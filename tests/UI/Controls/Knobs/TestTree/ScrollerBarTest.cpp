// The scroller bar on a scrolled view 100 units high: the enlarged thumb and the clamped
// writers, thumb drags within the clamp, page jumps and the auto-scroll that repeats them on
// the test clock, arrow scrolling, the wheel's half pages, zooming about either end, the
// double-click snapshots, the picture that hides while everything is visible, and the bar as
// drawn.

#include "UI/Controls/Pictures/TestTree/ControlsTestSupport.h"

#include "Core/TimerQueued.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>

namespace zel::test {

namespace {

const CCreatorTableRecord timerCreators[] = {
    { "core:timer", CTimerQueued::create, CTimerQueued::initClassInfo },
    { "ui:update-timer", CUpdateTimer::create, CUpdateTimer::initClassInfo },
    { "ui:update-timer-group", CUpdateTimerGroup::create, CUpdateTimerGroup::initClassInfo },
    { "", nullptr, nullptr },
};

// A list view at (0, 0), 60 x 100 units, whose vertical bar (8 units wide, the whole height)
// sits in its picture "scroller-v", with the product's scroll settings and a 60 fps timer.
class ScrollerBarTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(timerCreators), nullptr);
        ASSERT_EQ(mainView().setAttrString(CString("height"), CString("100"), true), nullptr);
    }

    CScrollerBar* addBar(const CAttrList& barAttrs = {}, const CAttrList& pictureAttrs = {})
    {
        CAttrList pictureAll = { { "placement", "scroller-v" }, { "width", "8" }, { "height", "100%" },
                                 { "scrolled-view", "^" } };
        pictureAll.insert(pictureAll.end(), pictureAttrs.begin(), pictureAttrs.end());
        CAttrList barAll = { { "placement", "full" },
                             { "width", "100%" },
                             { "height", "100%" },
                             { "is-vertical", "true" },
                             { "image-set", "ui.shapes" },
                             { "image-set-range", "VBar" },
                             { "scroll-timer", ".scroll-timer" },
                             { "scroll-fast-fps", "8" },
                             { "scroll-frame-size", "0.9" },
                             { "scroll-hold-time", "0.2" },
                             { "scroll-screens-per-second", "4" },
                             { "scroll-step-size", "0.1" } };
        barAll.insert(barAll.end(), barAttrs.begin(), barAttrs.end());
        const CNode tree = {
            "ui:view", "list",
            { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" }, { "width", "60" },
              { "height", "100" }, { "is-scrollable", "true" } },
            { { "ui:picture", "scroller-v", pictureAll,
                { { "ui:view-state", "shown", { { "state-name", "shown" }, { "state-attrs", "width" }, { "width", "8" } }, {} },
                  { "ui:scroller-bar", "bar", barAll, { { "ui:update-timer", "scroll-timer", { { "fps", "60" } }, {} } } } } } }
        };
        CError* error = buildNode(mainView(), tree);
        if (!error)
            error = mainView().updateViewArea();
        EXPECT_EQ(error, nullptr) << (error ? narrow(joinErrors(*error)) : "");
        destroyError(error);
        list = mainView().findObjectByPath(CString(".list"));
        return list ? dynamic_cast<CScrollerBar*>(list->findObjectByPath(CString(".scroller-v.bar"))) : nullptr;
    }

    // The list scrolls itself; the bar follows.
    void scrollList(double offset, double ratio)
    {
        ASSERT_EQ(list->setAttrDouble(CString("ratio-y"), ratio, true), nullptr);
        ASSERT_EQ(list->setAttrDouble(CString("offset-y"), offset, true), nullptr);
        ASSERT_EQ(mainView().updateViewArea(), nullptr);
        ASSERT_EQ(static_cast<CView*>(list)->requestUpdateScroller(), nullptr);
    }
    double listOffset() const { return list->getAttrDouble("offset-y"); }

    // Events in the bar's coordinates (window pixels at scale 1, units here).
    static CAttrMap pointer(double y, const CAttrList& flags = {})
    {
        CAttrMap params;
        params.getOrAdd("x").setDouble(4.0);
        params.getOrAdd("y").setDouble(y);
        params.getOrAdd("button").setInt('L');
        for (const auto& [key, value] : flags)
            params.getOrAdd(key).setString(CString(value));
        return params;
    }
    CError* run(CScrollerBar& bar, const char* event, CAttrMap params) { return bar.runEvent(CString(event), params); }
    // Moves the pointer to y of the bar, then sends the move.
    CError* moveTo(CScrollerBar& bar, double y)
    {
        CHIDState& hid = hidState();
        hid.y = hid.referenceY = y;
        return run(bar, "mouse-move", pointer(y));
    }
    CHIDState& hidState()
    {
        return static_cast<CWindowSharedData*>(root->findObjectByPath(CString("ui.window-shared-data")))->getHIDState();
    }
    // Ticks the bar's timer every 1/60 s for `seconds` on the test clock; counts the offset's
    // changes.
    int tickFor(CScrollerBar& bar, double seconds)
    {
        auto* timer = static_cast<CUpdateTimer*>(bar.findObjectByPath(CString(".scroll-timer")));
        int moves = 0;
        for (int i = 0; i < int(std::lround(seconds * 60.0)); ++i) {
            clock.advance(1.0 / 60.0);
            const double before = bar.getOffset();
            EXPECT_EQ(timer->tick(), nullptr);
            moves += bar.getOffset() != before;
        }
        return moves;
    }

    CObject* list = nullptr;
};

TEST_F(ScrollerBarTest, FollowsItsViewWithAThumbOfAtLeastFortyUnits)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.0, 0.1);
    EXPECT_DOUBLE_EQ(bar->getRatio(), 0.1);
    EXPECT_DOUBLE_EQ(bar->getVisualRatio(), 0.4);

    // Clamped writes reach the view; the enlarged thumb moves at half speed while it still
    // covers the real range, then keeps its edge with it.
    struct Case {
        double value, offset, visualOffset;
    } cases[] = { { -1.0, 0.0, 0.0 }, { 0.2, 0.2, 0.1 }, { 0.5, 0.5, 0.25 }, { 0.7, 0.7, 0.4 },
                  { 2.0, 0.9, 0.6 },  { 0.6, 0.6, 0.45 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(bar->setOffset(true, true, c.value), nullptr);
        EXPECT_NEAR(bar->getOffset(), c.offset, 1e-12);
        EXPECT_NEAR(listOffset(), c.offset, 1e-12);
        EXPECT_NEAR(bar->getVisualOffset(), c.visualOffset, 1e-12);
        EXPECT_LE(bar->getVisualOffset(), bar->getOffset() + 1e-12);
        EXPECT_GE(bar->getVisualOffset() + bar->getVisualRatio(), bar->getOffset() + bar->getRatio() - 1e-12);
    }
    // The thumb's hit zone is the drawn thumb.
    EXPECT_NEAR(bar->getZone(CScrollerBar::kThumbZone)[1], 45.0, 1e-9);
    EXPECT_NEAR(bar->getZone(CScrollerBar::kThumbZone)[3], 40.0, 1e-9);

    // A view that scrolls itself moves the bar without a write back.
    ASSERT_EQ(list->setAttrDouble(CString("offset-y"), 0.3, true), nullptr);
    ASSERT_EQ(static_cast<CView*>(list)->requestUpdateScroller(), nullptr);
    EXPECT_NEAR(bar->getOffset(), 0.3, 1e-12);
}

TEST_F(ScrollerBarTest, AThumbDragStaysWithinTheEndsAndShowsTheCursorOnTheThumbAfterwards)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.0, 0.5);
    EXPECT_DOUBLE_EQ(bar->getVisualRatio(), 0.5); // not enlarged: the cursor stays visible
    ASSERT_EQ(moveTo(*bar, 20.0), nullptr);
    ASSERT_EQ(run(*bar, "mouse-press", pointer(20.0)), nullptr);
    EXPECT_EQ(bar->getDragZone(), CScrollerBar::kThumbZone);
    EXPECT_FALSE(hidState().cursorHidden);
    ASSERT_EQ(moveTo(*bar, 30.0), nullptr);
    EXPECT_NEAR(listOffset(), 0.1, 1e-12);
    // Far past the end: the thumb stops at 1 - ratio, and coming back moves it at once from
    // where the clamp held the drag.
    ASSERT_EQ(moveTo(*bar, 400.0), nullptr);
    EXPECT_NEAR(listOffset(), 0.5, 1e-12);
    ASSERT_EQ(moveTo(*bar, 390.0), nullptr);
    EXPECT_NEAR(listOffset(), 0.5, 1e-12);
    ASSERT_EQ(run(*bar, "mouse-release", pointer(390.0)), nullptr);
    EXPECT_EQ(bar->getDragZone(), -1);

    // An enlarged thumb hides the cursor while it drags.
    scrollList(0.0, 0.1);
    ASSERT_EQ(moveTo(*bar, 10.0), nullptr);
    ASSERT_EQ(run(*bar, "mouse-press", pointer(10.0)), nullptr);
    ASSERT_EQ(moveTo(*bar, 15.0), nullptr);
    EXPECT_TRUE(hidState().cursorHidden);
    EXPECT_NEAR(listOffset(), 0.05, 1e-12);
    // A wheel turn during the drag changes nothing.
    ASSERT_EQ(run(*bar, "mouse-wheel", pointer(15.0, { { "delta", "-1" } })), nullptr);
    EXPECT_NEAR(listOffset(), 0.05, 1e-12);
    ASSERT_EQ(run(*bar, "mouse-release", pointer(15.0)), nullptr);
    EXPECT_FALSE(hidState().cursorHidden);
}

TEST_F(ScrollerBarTest, APageJumpRepeatsAtMostEightTimesASecondAfterTheHoldTime)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.0, 0.05);
    // Below the thumb, at 90 of 100: one jump of 0.9 screens at once.
    ASSERT_EQ(run(*bar, "mouse-press", pointer(90.0)), nullptr);
    EXPECT_NEAR(listOffset(), 0.045, 1e-12);
    EXPECT_TRUE(bar->isAutoScrolling());
    EXPECT_EQ(tickFor(*bar, 0.2), 0); // held
    // Then 0.9-screen jumps, never more than 8 a second, until the clicked point is in view:
    // 18 more bring the visible range to [0.855, 0.9].
    const int firstSecond = tickFor(*bar, 1.0);
    EXPECT_GE(firstSecond, 7);
    EXPECT_LE(firstSecond, 8);
    tickFor(*bar, 3.0);
    EXPECT_NEAR(listOffset(), 0.045 * 19, 1e-9);
    EXPECT_EQ(tickFor(*bar, 1.0), 0); // the clicked point is in view
    // Moving the pointer above the thumb turns the scroll round.
    ASSERT_EQ(run(*bar, "mouse-move", pointer(10.0)), nullptr);
    EXPECT_GT(tickFor(*bar, 0.2), 0);
    EXPECT_LT(listOffset(), 0.045 * 19);
    ASSERT_EQ(run(*bar, "mouse-release", pointer(10.0)), nullptr);
    EXPECT_FALSE(bar->isAutoScrolling());
    const double stopped = listOffset();
    EXPECT_EQ(tickFor(*bar, 0.5), 0);
    EXPECT_EQ(listOffset(), stopped);

    // The right button never jumps.
    ASSERT_EQ(run(*bar, "mouse-press-r", pointer(99.0)), nullptr);
    EXPECT_EQ(listOffset(), stopped);
}

TEST_F(ScrollerBarTest, ArrowButtonsStepOnceThenEveryTickUntilStopped)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.0, 0.1);
    CAttrMap down;
    down.getOrAdd("delta").setDouble(1.0);
    ASSERT_EQ(bar->runEvent(CString("scroll-start"), down), nullptr);
    EXPECT_NEAR(listOffset(), 0.01, 1e-12); // 0.1 screens
    EXPECT_EQ(tickFor(*bar, 0.2), 0);
    // At 60 fps a tick is 0.017 s x 4 screens a second: one 0.1-screen step per tick.
    EXPECT_EQ(tickFor(*bar, 0.5), 30);
    EXPECT_NEAR(listOffset(), 0.01 * 31, 1e-9);
    ASSERT_EQ(bar->runEvent(CString("scroll-stop")), nullptr);
    EXPECT_EQ(tickFor(*bar, 0.5), 0);

    // A step size of 0 (or nothing readable) is no auto-scroll, never a division by zero.
    for (const char* step : { "0", "-0.1", "x" }) {
        SCOPED_TRACE(step);
        ASSERT_EQ(bar->setAttrString(CString("scroll-step-size"), CString(step), true), nullptr);
        const double before = listOffset();
        ASSERT_EQ(bar->runEvent(CString("scroll-start"), down), nullptr);
        EXPECT_EQ(tickFor(*bar, 0.5), 0);
        EXPECT_EQ(listOffset(), before);
        // A page click still jumps once.
        ASSERT_EQ(run(*bar, "mouse-press", pointer(99.0)), nullptr);
        EXPECT_NEAR(listOffset(), std::min(before + 0.09, 0.9), 1e-12);
        EXPECT_EQ(tickFor(*bar, 0.5), 0);
        ASSERT_EQ(run(*bar, "mouse-release", pointer(99.0)), nullptr);
        EXPECT_TRUE(std::isfinite(bar->getOffset()));
    }
}

TEST_F(ScrollerBarTest, TheWheelTurnsHalfAVisiblePagePerUnit)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.5, 0.2);
    ASSERT_EQ(run(*bar, "mouse-wheel", pointer(50.0, { { "delta", "-1" } })), nullptr);
    EXPECT_NEAR(listOffset(), 0.6, 1e-9);
    ASSERT_EQ(run(*bar, "mouse-wheel", pointer(50.0, { { "delta", "2.5" } })), nullptr);
    EXPECT_NEAR(listOffset(), 0.35, 1e-9);
    ASSERT_EQ(run(*bar, "mouse-wheel", pointer(50.0, { { "delta", "-10" } })), nullptr);
    EXPECT_NEAR(listOffset(), 0.8, 1e-9);
}

TEST_F(ScrollerBarTest, ResizingKeepsTheStartTheCentreOrTheEnd)
{
    CScrollerBar* bar = addBar({ { "is-resizeable", "true" } });
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* name;
        double offset, ratio;
        std::int32_t mode;
        double value, wantOffset, wantRatio;
    } cases[] = {
        { "start fixed", 0.2, 0.5, -1, 0.6, 0.2, 0.6 },
        { "start fixed, end at 1", 0.6, 0.3, -1, 0.6, 0.6, 0.4 },
        { "centre", 0.2, 0.5, 0, 0.7, 0.1, 0.7 },
        { "centre near the end snaps", 0.7, 0.3, 0, 0.5, 0.5, 0.5 },
        { "end fixed", 0.3, 0.5, 1, 0.6, 0.2, 0.6 },
        { "end fixed, start stops at 0", 0.1, 0.5, 1, 0.8, 0.0, 0.6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollList(c.offset, c.ratio);
        ASSERT_EQ(bar->setRatio(c.mode, true, c.value), nullptr);
        EXPECT_NEAR(bar->getOffset(), c.wantOffset, 1e-12);
        EXPECT_NEAR(bar->getRatio(), c.wantRatio, 1e-12);
        EXPECT_NEAR(list->getAttrDouble("ratio-y"), c.wantRatio, 1e-12);
        EXPECT_NEAR(listOffset(), c.wantOffset, 1e-12);
    }

    // The wheel zooms a resizable bar around its centre.
    scrollList(0.2, 0.4);
    ASSERT_EQ(run(*bar, "mouse-wheel", pointer(50.0, { { "delta", "1" } })), nullptr);
    EXPECT_NEAR(bar->getRatio(), 0.5, 1e-12);
    EXPECT_NEAR(bar->getOffset(), 0.15, 1e-12);
}

TEST_F(ScrollerBarTest, GripsMoveOneEndAndTheRightButtonZoomsAroundTheCentre)
{
    CScrollerBar* bar = addBar({ { "is-resizeable", "true" } });
    ASSERT_NE(bar, nullptr);
    scrollList(0.2, 0.5);
    // Grips of 6 units hit over their first 4 (0.6 of their length, rounded).
    EXPECT_DOUBLE_EQ(bar->getZone(CScrollerBar::kStartGripZone)[3], 4.0);
    EXPECT_DOUBLE_EQ(bar->getZone(CScrollerBar::kEndGripZone)[1], 70.0 - 4.0);

    struct Case {
        const char* name;
        double press, to;
        bool right;
        double offset, ratio;
    } cases[] = {
        { "end grip down", 68.0, 78.0, false, 0.2, 0.6 },
        { "start grip up", 21.0, 11.0, false, 0.1, 0.6 },
        { "start grip down", 21.0, 31.0, false, 0.3, 0.4 },
        { "right drag on the thumb, up", 45.0, 35.0, true, 0.15, 0.6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollList(0.2, 0.5);
        ASSERT_EQ(moveTo(*bar, c.press), nullptr);
        const char* press = c.right ? "mouse-press-r" : "mouse-press";
        ASSERT_EQ(run(*bar, press, pointer(c.press, { { "button", c.right ? "82" : "76" } })), nullptr);
        CHIDState& hid = hidState();
        hid.y = hid.referenceY = c.to;
        ASSERT_EQ(run(*bar, "mouse-move", pointer(c.to, { { "button", c.right ? "82" : "76" } })), nullptr);
        EXPECT_NEAR(bar->getOffset(), c.offset, 1e-12);
        EXPECT_NEAR(bar->getRatio(), c.ratio, 1e-12);
        EXPECT_NEAR(list->getAttrDouble("ratio-y"), c.ratio, 1e-12);
        EXPECT_FALSE(bar->isAutoScrolling()); // a grip or a right press is never a page jump
        ASSERT_EQ(run(*bar, c.right ? "mouse-release-r" : "mouse-release", pointer(c.to)), nullptr);
    }
}

TEST_F(ScrollerBarTest, InAPopupAMoveWithTheButtonHeldGrabsTheThumbUntilThePointerLeaves)
{
    ASSERT_EQ(mainView().setAttrString(CString("is-popup-window"), CString("true"), true), nullptr);
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.0, 0.5);
    ASSERT_EQ(moveTo(*bar, 20.0), nullptr);
    EXPECT_EQ(bar->getDragZone(), CScrollerBar::kThumbZone);
    ASSERT_EQ(moveTo(*bar, 40.0), nullptr);
    EXPECT_NEAR(listOffset(), 0.2, 1e-12);
    ASSERT_EQ(bar->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_EQ(bar->getDragZone(), -1);
}

TEST_F(ScrollerBarTest, TwoDoubleClicksReturnToTheViewThatWasShown)
{
    CScrollerBar* bar = addBar({ { "is-snapshots-enabled", "true" } });
    ASSERT_NE(bar, nullptr);
    scrollList(0.3, 0.25);
    ASSERT_EQ(run(*bar, "mouse-press", pointer(5.0, { { "is-double-click", "true" } })), nullptr);
    EXPECT_DOUBLE_EQ(listOffset(), 0.0);
    EXPECT_DOUBLE_EQ(list->getAttrDouble("ratio-y"), 1.0);
    EXPECT_DOUBLE_EQ(bar->getRatio(), 1.0);
    ASSERT_EQ(run(*bar, "mouse-release", pointer(5.0)), nullptr);
    ASSERT_EQ(run(*bar, "mouse-press", pointer(5.0, { { "is-double-click", "true" } })), nullptr);
    EXPECT_DOUBLE_EQ(listOffset(), 0.3);
    EXPECT_DOUBLE_EQ(list->getAttrDouble("ratio-y"), 0.25);
    EXPECT_DOUBLE_EQ(bar->getOffset(), 0.3);
    EXPECT_DOUBLE_EQ(bar->getRatio(), 0.25);
    EXPECT_FALSE(bar->isAutoScrolling()); // no page jump either

    // A pan double click grabs the thumb instead.
    ASSERT_EQ(run(*bar, "mouse-press", pointer(99.0, { { "is-double-click", "true" }, { "is-pan", "true" } })), nullptr);
    EXPECT_EQ(bar->getDragZone(), CScrollerBar::kThumbZone);
    EXPECT_DOUBLE_EQ(listOffset(), 0.3);
}

TEST_F(ScrollerBarTest, ThePictureHidesWhileEverythingIsVisible)
{
    CScrollerBar* bar = addBar({}, { { "is-hidden", "false" } });
    ASSERT_NE(bar, nullptr);
    auto* picture = static_cast<CView*>(bar->getParent());
    scrollList(0.0, 0.5);
    EXPECT_TRUE(picture->isStateActive(CString("shown")));
    scrollList(0.0, 1.0);
    EXPECT_FALSE(picture->isStateActive(CString("shown")));
    scrollList(0.0, 0.99);
    EXPECT_TRUE(picture->isStateActive(CString("shown")));
}

TEST_F(ScrollerBarTest, DrawsTheThumbAndLightsItWhileHovered)
{
    CScrollerBar* bar = addBar();
    ASSERT_NE(bar, nullptr);
    scrollList(0.25, 0.5);
    // Caps and the tiled middle cover the thumb from 25 to 75, and nothing else; the bar is
    // the list's right 8 units.
    useSector(52, 0, 8, 100);
    paint(*bar, true);
    savePicture("scroller-bar.png");
    expectLit([](std::int32_t, std::int32_t y) { return y >= 25 && y < 75; });

    // Hovering the thumb draws it in the colour state "Hilite"; leaving ends that.
    ASSERT_EQ(moveTo(*bar, 50.0), nullptr);
    EXPECT_EQ(bar->getHoverZone(), CScrollerBar::kThumbZone);
    ASSERT_TRUE(bar->prepare());
    CViewColorTable& colours = *bar->getColorTable();
    EXPECT_EQ(colours.getCurrentRow(), colours.findOrAddRow(CString("Hilite")));
    ASSERT_EQ(run(*bar, "mouse-exit", CAttrMap()), nullptr);
    EXPECT_EQ(bar->getHoverZone(), -1);
    ASSERT_TRUE(bar->prepare());
    EXPECT_EQ(colours.getCurrentRow(), colours.findOrAddRow(CString()));
}

} // namespace

} // namespace zel::test
