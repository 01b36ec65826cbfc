// Drag tracking: scaled movement per target, limits and range mode, hiding, locking and
// wrapping the cursor, master drags and tablet mode.

#include "InputTestSupport.h"

#include "UI/Views/DragInfo.h"
#include "UI/Windows/GlobalSettings.h"

#include <cmath>

namespace zel::test {

namespace {

// Drags begin on the pad view; positions are in window pixels, while warps and mouse locations are
// in global points, the window lying 100 points right and down of the global origin.
class DragTrackingTest : public CInputTest {
protected:
    // A press on the pad at window pixel (20, 30) starts the drag there.
    void begin(CDragInfo& drag, bool hide, bool lock, CDragInfo* master = nullptr, bool vertical = false)
    {
        press(20, 30);
        // beginDrag takes the view, the master, whether the drag is vertical, whether to hide and
        // whether to lock, and returns null on success.
        ASSERT_EQ(drag.beginDrag(&view("ui.main.pad"), master, vertical, hide, lock), nullptr);
    }
    void setTabletMode(bool on)
    {
        // Tablet mode is an attribute of the global settings object; setAttrInt returns null when
        // it took the value.
        ASSERT_EQ(root->findObjectByPath(CString("ui.global-settings"))->setAttrInt(CString("tablet-mode"), on, true),
                  nullptr);
    }
};

} // namespace

TEST_F(DragTrackingTest, ShiftGivesTheFinerMovementOfThePrecisionSetting)
{
    CDragInfo drag;
    begin(drag, false, false);
    EXPECT_EQ(drag.factor, 1.0);
    EXPECT_EQ(drag.getStartX(), 20.0);
    EXPECT_EQ(drag.getStartY(), 30.0);

    // With updateDrag's first flag set, 10 px of movement counts as about 2.582, in both delta and
    // position.
    moveTo(30, 30);
    drag.updateDrag(true, true);
    EXPECT_NEAR(drag.getTarget(0).deltaX, 2.582, 5e-4);
    EXPECT_NEAR(drag.getTarget(0).positionX, 2.582, 5e-4);
    EXPECT_EQ(drag.getTarget(0).deltaY, 0.0);

    // Without flags the move from (30, 30) to (35, 40) counts in full, and the distance is
    // measured from the start (20, 30): hypot(15, 10).
    moveTo(35, 40);
    drag.updateDrag(false, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 5.0);
    EXPECT_EQ(drag.getTarget(0).deltaY, 10.0);
    EXPECT_NEAR(drag.getDistanceFromStart(), std::hypot(15.0, 10.0), 1e-12);
}

TEST_F(DragTrackingTest, AHidingDragHidesTheCursorAtTheFirstMoveOnly)
{
    {
        CDragInfo still;
        begin(still, true, false);
        // A hiding drag that ends before any move never hides the cursor.
        still.endDrag();
        release(20, 30);
    }
    EXPECT_EQ(platform.cursorHideCalls(), 0);

    CDragInfo drag;
    begin(drag, true, false);
    EXPECT_FALSE(platform.isCursorHidden());
    // The cursor is hidden once at the first move; the second move must not hide it again, so one
    // hide call is counted.
    moveTo(40, 30);
    drag.updateDrag(false, false);
    moveTo(50, 30);
    drag.updateDrag(false, false);
    EXPECT_TRUE(platform.isCursorHidden());
    EXPECT_EQ(platform.cursorHideCalls(), 1);

    // Without lock the cursor shows again where it is.
    drag.endDrag();
    EXPECT_FALSE(platform.isCursorHidden());
    EXPECT_EQ(shared().getHIDState().cursorHideCount, 0);
    EXPECT_TRUE(platform.warps().empty());
}

TEST_F(DragTrackingTest, ALockedCursorGoesBackToTheStartAndTheJumpIsNoMovement)
{
    CDragInfo drag;
    begin(drag, true, true);
    moveTo(60, 30);
    drag.updateDrag(false, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 40.0);

    // Locking warps the cursor back to the start, (120, 130) in global points, and resets the last
    // position to 20 so the jump adds no movement.
    drag.lockCursor();
    ASSERT_EQ(platform.warps().size(), 1u);
    EXPECT_EQ(platform.warps()[0].x, 120.0); // the start, in global points
    EXPECT_EQ(platform.warps()[0].y, 130.0);
    EXPECT_EQ(drag.getLastX(), 20.0);

    // The next move, from 20 to 25, counts 5 on top of the 40 already travelled, giving 45.
    moveTo(25, 30);
    drag.updateDrag(false, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 5.0);
    EXPECT_EQ(drag.getTarget(0).positionX, 45.0);

    // Ending a locked drag warps once more, to the start, shows the cursor and resets the target's
    // position to 0.
    drag.endDrag();
    EXPECT_EQ(platform.warps().size(), 2u);
    EXPECT_EQ(platform.mouseLocation().x, 120.0);
    EXPECT_FALSE(platform.isCursorHidden());
    EXPECT_EQ(drag.getTargetCount(), 1);
    EXPECT_EQ(drag.getTarget(0).positionX, 0.0);
}

TEST_F(DragTrackingTest, AWrapNearTheScreenEdgeCountsAsNoMovement)
{
    CDragInfo drag;
    begin(drag, true, false);
    // Global 1910 is window x 1810, which is 1790 from the start at 20.
    platform.moveMouse(1910.0, 500.0); // a drag far to the right, past the window
    drag.updateDrag(false, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 1790.0);

    // Wrapping warps to global 130, window 30, and takes that as the last position, so the move to
    // 140 counts only 10 and the position goes 1790 + 10 = 1800.
    drag.wrapCursor();
    ASSERT_EQ(platform.warps().size(), 1u);
    EXPECT_EQ(platform.warps()[0].x, 130.0);
    EXPECT_EQ(drag.getLastX(), 30.0);
    platform.moveMouse(140.0, 500.0);
    drag.updateDrag(false, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 10.0);
    EXPECT_EQ(drag.getTarget(0).positionX, 1800.0);
}

TEST_F(DragTrackingTest, TabletModeNeverHidesLocksWrapsOrMovesTheCursor)
{
    // With tablet mode on, hiding, locking, wrapping and centring are all asked for, yet the
    // platform sees no hide and no warp, and the mouse stays at 1910.
    setTabletMode(true);
    CDragInfo drag;
    begin(drag, true, true);
    platform.moveMouse(1910.0, 500.0);
    drag.updateDrag(false, false);
    drag.lockCursor();
    drag.wrapCursor();
    drag.moveCursorToRectCenter(0, 0, 10, 10);
    drag.endDrag();
    EXPECT_EQ(platform.cursorHideCalls(), 0);
    EXPECT_TRUE(platform.warps().empty());
    EXPECT_EQ(platform.mouseLocation().x, 1910.0);
}

TEST_F(DragTrackingTest, MovingToARectangleCentreStartsThere)
{
    CDragInfo drag;
    begin(drag, false, false);
    // The rectangle's centre is (10 + 40 / 2, 20 + 10 / 2) = (30, 25) in pad pixels, warped to
    // global (130, 125), and it becomes the new start.
    drag.moveCursorToRectCenter(10, 20, 40, 10); // pad pixels: the pad starts at the window's left
    ASSERT_EQ(platform.warps().size(), 1u);
    EXPECT_EQ(platform.warps()[0].x, 130.0);
    EXPECT_EQ(platform.warps()[0].y, 125.0);
    EXPECT_EQ(drag.getStartX(), 30.0);
    EXPECT_EQ(drag.getStartY(), 25.0);
}

TEST_F(DragTrackingTest, RangeModeStopsAtTheLimitWithADeadZoneAsWideAsTheOvershoot)
{
    CDragInfo drag;
    drag.setAxisValue(-100.0, 10.0);
    CDragTarget& target = drag.getTarget(0);
    struct Step {
        double move, delta, position;
    };
    // Trace with the limit at 10: 8 moves to 8; 5 moves only 2, to the limit, overshooting by 3;
    // +1 at the limit moves nothing; -3 is taken by the dead zone of 3; -2 then moves back to 8.
    const Step steps[] = { { 8, 8, 8 }, { 5, 2, 10 }, { 1, 0, 10 }, { -3, 0, 10 }, { -2, -2, 8 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.move);
        target.deltaX = step.move;
        drag.applyDelta(target);
        EXPECT_EQ(target.deltaX, step.delta);
        EXPECT_EQ(target.positionX, step.position);
    }
}

TEST_F(DragTrackingTest, AResetAxisHoldsThePositionAwayFromZeroAndLetsItBackAtOnce)
{
    CDragInfo drag;
    CDragTarget& target = drag.getTarget(0);
    target.deltaX = 0.5;
    drag.applyDelta(target);
    // After the reset, +0.25 leaves the position at 0.5 although the delta is still reported, and
    // -0.125 then moves it at once to 0.375.
    drag.resetAxis();
    target.deltaX = 0.25;
    drag.applyDelta(target);
    EXPECT_EQ(target.positionX, 0.5);
    EXPECT_EQ(target.deltaX, 0.25); // still reported
    target.deltaX = -0.125;
    drag.applyDelta(target);
    EXPECT_EQ(target.positionX, 0.375);
}

TEST_F(DragTrackingTest, LimitsKeepAnInnerRectangleTouchingTheOuterOne)
{
    CDragInfo drag;
    const double outer[4] = { 0, 0, 100, 50 };
    const double inner[4] = { 10, 10, 20, 20 };
    // The inner rectangle's left at 10 may reach outer's right at 100, a move of 90, and its
    // bottom at 10 + 20 = 30 may reach outer's top at 0, a move of -30, so the two still touch.
    drag.setLimits(outer, inner);
    CDragTarget& target = drag.getTarget(0);
    target.deltaX = 500;
    target.deltaY = -500;
    drag.applyDelta(target);
    EXPECT_EQ(target.positionX, 90.0);
    EXPECT_EQ(target.positionY, -30.0);
}

TEST_F(DragTrackingTest, ASlaveCopiesTheMastersMovementAndAppliesItsOwnLimits)
{
    CDragInfo master;
    begin(master, false, false);
    CDragInfo slave;
    // The slave takes the master's start, 20, instead of a press of its own.
    ASSERT_EQ(slave.beginDrag(&view("ui.main.box"), &master, false, false, false), nullptr);
    EXPECT_EQ(slave.getStartX(), 20.0);
    // The slave's range of 0 to 1 holds its X delta at 1 while the master moves 10; its Y delta
    // follows the master unchanged.
    slave.setAxisValue(0.0, 1.0);

    moveTo(30, 35);
    master.updateDrag(true, false);
    slave.updateDrag(false, false);
    EXPECT_NEAR(slave.getTarget(0).deltaY, master.getTarget(0).deltaY, 1e-12);
    EXPECT_NEAR(slave.getTarget(0).deltaX, 1.0, 1e-12); // held at the slave's maximum
    EXPECT_EQ(slave.getLastX(), master.getLastX());
    slave.endDrag();
    master.endDrag();
}

TEST_F(DragTrackingTest, ADragDestroyedWhileDraggingLeavesTheHandlerList)
{
    {
        // Leaving this scope destroys the drag while the cursor is hidden, and destruction shows
        // the cursor again.
        CDragInfo drag;
        begin(drag, true, false);
        moveTo(40, 30);
        drag.updateDrag(false, false);
        EXPECT_TRUE(platform.isCursorHidden());
    }
    EXPECT_FALSE(platform.isCursorHidden());
    CAttrMap params;
    params.getOrAdd("x").setDouble(10.0);
    params.getOrAdd("y").setDouble(10.0);
    // A later cursor-move event must still run without error once the destroyed drag is gone from
    // the handler list.
    EXPECT_EQ(window().runEvent(CString("move-mouse-cursor"), params), nullptr);
}

TEST_F(DragTrackingTest, WithoutGlobalSettingsTheDragMovesUnscaledAndSaysWhy)
{
    // Releasing the global settings object leaves the drag unscaled, so even with the first flag
    // set 10 px stay 10, and a log line reports the broken reference.
    root->findObjectByPath(CString("ui.global-settings"))->release();
    CDragInfo drag;
    begin(drag, false, false);
    moveTo(30, 30);
    drag.updateDrag(true, false);
    EXPECT_EQ(drag.getTarget(0).deltaX, 10.0);
    EXPECT_TRUE(log.contains("used a reference that leads nowhere"));
}

} // namespace zel::test
