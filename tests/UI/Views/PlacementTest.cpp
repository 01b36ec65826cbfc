// Inline rows, automatic compact sizes and the placement of children.
#include "LayoutTestSupport.h"

namespace zel::test {
namespace {

using A = CViewArea;

struct PlacementTest : CLayoutFixture {
    // Checks only the clip origin of an area; what labels the failure so a loop or repeated check
    // shows which one broke.
    static void expectAt(const CViewArea& a, double x, double y, const char* what)
    {
        EXPECT_EQ(a.value(A::ClipX), x) << what;
        EXPECT_EQ(a.value(A::ClipY), y) << what;
    }
};

// --- Rows and compact size

TEST_F(PlacementTest, OnlyTheNewRowFlagOfInlineChildrenBreaksRows)
{
    // Left and top inline alignment let positions be read straight from the row sums.
    root.setInlineAlignmentH(-1);
    root.setInlineAlignmentV(-1);
    CViewArea& a = add(root, A::PlaceInline, 10, 10);
    add(root, A::PlaceInline, 10, 10);
    CViewArea& c = add(root, A::PlaceInline, 10, 10);
    c.setNewInlineRow(true);
    layOut(root);
    EXPECT_EQ(root.getRowCount(), 2);

    // Hidden, the flagged child still breaks the row at the next inline child.
    c.setVisible(false);
    // With left-top alignment d lands at (0, 10): the hidden c still opens a second row below the
    // 10-high first one.
    CViewArea& d = add(root, A::PlaceInline, 10, 10);
    layOut(root);
    EXPECT_EQ(root.getRowCount(), 2);
    expectAt(d, 0, 10, "after the hidden row breaker");

    // A docked child's flag does not break rows.
    c.setVisible(true);
    // Docked, c leaves the inline run, so a, the second child and d form a single row.
    c.setPlacement(A::PlaceTop);
    layOut(root);
    EXPECT_EQ(root.getRowCount(), 1);
    a.setNewInlineRow(true); // the first row needs no break
    layOut(root);
    EXPECT_EQ(root.getRowCount(), 1);
}

TEST_F(PlacementTest, CompactSizeOfDockedChildren)
{
    // The docked chain sets p's compact size: widths 50 + 30 + 100 add up to 180, and the height
    // is left's 40, the largest of 40, 10 and 20; the compact width also becomes p's clip width.
    CViewArea& p = add(root, A::PlaceTop, -1, -1);
    p.setWidthCompact();
    p.setHeightCompact();
    add(p, A::PlaceLeft, 50, 40);
    add(p, A::PlaceRight, 30, 10);
    add(p, A::PlaceTop, 100, 20); // the last docked child also joins the chain
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 180.0);
    EXPECT_EQ(p.value(A::CompactHeight), 40.0);
    EXPECT_EQ(p.value(A::ClipWidth), 180.0);
}

TEST_F(PlacementTest, CompactSizeWithoutChildrenIsAPlainZero)
{
    CViewArea& p = add(root, A::PlaceTop, -1, -1);
    CViewArea& gone = add(p, A::PlaceInline, 10, 10);
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 10.0);
    // Removing the only child leaves a compact width that is the constant 0 rather than a formula,
    // and no rows.
    tree.remove(gone);
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 0.0);
    EXPECT_EQ(p.getEngine().formulaLength(p.variable(A::CompactWidth)), 0);
    EXPECT_EQ(p.getRowCount(), 0);
}

TEST_F(PlacementTest, CompactSizeReadsFixedRowExtentsOnly)
{
    CViewArea& p = add(root, A::PlaceTop, -1, -1);
    // p spans the root's 400, which the two balanced children split.
    p.setWidthFullSimple();
    CViewArea& a = add(p, A::PlaceInline, -1, 10);
    CViewArea& b = add(p, A::PlaceInline, -1, 10);
    a.setWidthBalanced();
    b.setWidthBalanced();
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 0.0); // no feedback through the balanced sizes
    EXPECT_EQ(a.value(A::ClipWidth), 200.0);  // 400 shared by two
    // A fixed width does count: the 25-wide child makes the compact width 25.
    add(p, A::PlaceInline, 25, 10);
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 25.0);
}

TEST_F(PlacementTest, CompactRatioChildEntersWithItsContentSize)
{
    CViewArea& p = add(root, A::PlaceTop, -1, -1);
    CViewArea& c = add(p, A::PlaceLeft, -1, 10);
    c.setCompactWidth(40.0);
    c.setInnerBorderLeft(2.0);
    c.setInnerBorderRight(3.0);
    c.setWidthCompactRatio(0.5);
    layOut(root);
    // The ratio does not scale the child's share here: its content width 40 plus inner borders 2
    // and 3 gives 45.
    EXPECT_EQ(p.value(A::CompactWidth), 45.0);
}

TEST_F(PlacementTest, VerticalRowsAreColumns)
{
    CViewArea& p = add(root, A::PlaceTop, -1, -1);
    // Vertical inline rows stack as columns: the first holds 10x20 and 30x5, so it is 30 wide and
    // 25 high; c's column is 7 wide and 50 high; widths add to 37, and the height is the larger
    // 50.
    p.setInlineVertical(true);
    add(p, A::PlaceInline, 10, 20);
    add(p, A::PlaceInline, 30, 5);
    CViewArea& c = add(p, A::PlaceInline, 7, 50);
    c.setNewInlineRow(true);
    layOut(root);
    EXPECT_EQ(p.value(A::CompactWidth), 37.0);
    EXPECT_EQ(p.value(A::CompactHeight), 50.0);
}

// --- Docked children

TEST_F(PlacementTest, TopThenLeftThenFull)
{
    CViewArea& top = add(root, A::PlaceTop, -1, 20);
    top.setWidthFullSimple();
    CViewArea& left = add(root, A::PlaceLeft, 50, 40);
    CViewArea& full = add(root, A::PlaceFull, 100, 30);
    layOut(root);
    expectAt(top, 0, 0, "top");
    EXPECT_EQ(top.value(A::ClipWidth), 400.0);
    // Below the 20-high top the left child has 280 of the root's 300: 20 + (280 - 40) / 2 = 140.
    expectAt(left, 0, 140, "left: centred in the height below the top child");
    EXPECT_EQ(full.value(A::PlacementX), 50.0);
    EXPECT_EQ(full.value(A::PlacementWidth), 350.0);
    // x = 50 + (350 - 100) / 2 = 175, y = 20 + (280 - 30) / 2 = 145.
    expectAt(full, 175, 145, "full: centred right of the left child");
}

TEST_F(PlacementTest, FullChildrenShareOneRegion)
{
    CViewArea& a = add(root, A::PlaceFull, 10, 10);
    CViewArea& b = add(root, A::PlaceFull, 20, 20);
    layOut(root);
    // The codes PlacementX to PlacementHeight are walked as a range; the children's own sizes
    // differ, yet their regions match.
    for (std::int32_t code = A::PlacementX; code <= A::PlacementHeight; ++code)
        EXPECT_EQ(a.value(code), b.value(code));
}

TEST_F(PlacementTest, LeftAndRightOfOneRunAreOfferedTheSameRoom)
{
    CViewArea& left = add(root, A::PlaceLeft, -1, 10);
    CViewArea& right = add(root, A::PlaceRight, -1, 10);
    left.setWidthPercent(0.25);
    right.setWidthPercent(0.5);
    layOut(root);
    // Both sides are offered the whole 400, so right gets 0.5 × 400 = 200, and its placement width
    // 300 is what left's 0.25 × 400 = 100 leaves.
    EXPECT_EQ(left.value(A::AvailableWidth), 400.0);
    EXPECT_EQ(right.value(A::AvailableWidth), 400.0);
    EXPECT_EQ(right.value(A::ClipWidth), 200.0);
    EXPECT_EQ(right.value(A::PlacementWidth), 300.0);
    // Docked right: x = 400 - 200 = 200; centred vertically: (300 - 10) / 2 = 145.
    expectAt(right, 200, 145, "right");
}

TEST_F(PlacementTest, BottomEdgeUsesTheRoundedOuterHeight)
{
    CViewArea& bottom = add(root, A::PlaceBottom, 10, -1);
    bottom.setHeightCompactRatio(0.5); // 150.5 high, unrounded
    root.setHeight(301.0);
    layOut(root);
    EXPECT_EQ(bottom.value(A::ClipHeight), 150.5);
    EXPECT_EQ(bottom.value(A::ClipY), 150.0); // 301 - Round(150.5)
}

TEST_F(PlacementTest, TopChildIgnoresVerticalAlignment)
{
    CViewArea& top = add(root, A::PlaceTop, 100, 20);
    top.setAlignmentV(1);
    top.setAlignmentH(1);
    layOut(root);
    // Horizontal alignment 1 still applies: x = 400 - 100 = 300, while y stays 0.
    expectAt(top, 300, 0, "top aligned right");
}

// --- Inline rows

TEST_F(PlacementTest, InlineChildrenTakeWhatTheDockedChildrenLeave)
{
    CViewArea& inlined = add(root, A::PlaceInline, 30, 10);
    add(root, A::PlaceLeft, 50, 300);
    root.setInlineAlignmentH(-1);
    root.setInlineAlignmentV(-1);
    layOut(root);
    // Add order does not matter: the left child, though added after, takes x 0 to 50, and the
    // inline row starts at 50.
    expectAt(inlined, 50, 0, "inline right of a later left child");
}

TEST_F(PlacementTest, RowsFollowTheInlineAlignment)
{
    CViewArea& a = add(root, A::PlaceInline, 30, 10);
    CViewArea& b = add(root, A::PlaceInline, 40, 20);
    // The row width counts a's outer border, 5 + 30 + 40 = 75, so right alignment starts the row
    // at 325 and a at 330; a's 10 height sits at the bottom of the 20-high row, y 150.
    a.setOuterBorderLeft(5.0);
    a.setAlignmentV(1);
    root.setInlineAlignmentH(1);
    root.setInlineAlignmentV(0);
    layOut(root);
    // The row is 75 wide and 20 high, centred vertically: top at 140.
    expectAt(a, 330, 150, "first child, aligned to the bottom of its row");
    expectAt(b, 360, 140, "second child");
    CViewArea& c = add(root, A::PlaceInline, 20, 30);
    c.setNewInlineRow(true);
    root.setInlineAlignmentH(-1);
    layOut(root);
    // Two rows 20 + 30 high, centred: the block starts at 125.
    expectAt(b, 35, 125, "first row");
    // c's row starts below b's 20-high row, 125 + 20 = 145; left alignment puts b after a's 35.
    expectAt(c, 0, 145, "second row");
}

// --- Overlays and the rest

TEST_F(PlacementTest, OverlayCoversTheWholeArea)
{
    root.setInnerBorderLeft(10.0);
    root.setInnerBorderTop(10.0);
    CViewArea& overlay = add(root, A::PlaceOverlay, 50, 50);
    overlay.setOuterBorderLeft(3.0);
    overlay.setAlignmentH(1); // no effect on overlays
    layOut(root);
    // The overlay ignores the root's inner borders and its own horizontal alignment; only its
    // outer border of 3 moves it, and it is offered the full 400.
    expectAt(overlay, 3, 0, "overlay");
    EXPECT_EQ(overlay.value(A::AvailableWidth), 400.0);
}

TEST_F(PlacementTest, MatchChildTakesItsTargetsRectangle)
{
    CViewArea& target = add(root, A::PlaceLeft, 50, 40);
    CViewArea& lost = add(root, A::PlaceMatch, 33, 44);
    CViewArea& match = tree.add("match", &root);
    match.setMatchTarget(&target);
    match.setPlacement(A::PlaceMatch);
    layOut(root);
    // The codes ClipX to ClipHeight are walked as a range, so the whole clip rectangle is copied
    // from the target.
    for (std::int32_t code = A::ClipX; code <= A::ClipHeight; ++code)
        EXPECT_EQ(match.value(code), target.value(code));
    // Without a target a match child keeps its own 33 width, inside a 400-wide region.
    EXPECT_EQ(lost.value(A::ClipWidth), 33.0);
    EXPECT_EQ(lost.value(A::PlacementWidth), 400.0);
}

// A match child must not keep the address of a target that is gone.
TEST_F(PlacementTest, AMatchTargetThatGoesAwayIsForgotten)
{
    CViewArea& target = add(root, A::PlaceLeft, 50, 40);
    CViewArea& match = tree.add("match", &root);
    match.setMatchTarget(&target);
    match.setPlacement(A::PlaceMatch);
    layOut(root);
    EXPECT_EQ(match.value(A::ClipWidth), 50.0);
    tree.remove(target);
    layOut(root); // rebuilds the root, which would read the target
    EXPECT_EQ(match.value(A::ClipWidth), 50.0);
    // The value stays as a constant: no formula is left that refers to the removed target.
    EXPECT_EQ(match.getEngine().formulaLength(match.variable(A::ClipWidth)), 0);
}

TEST_F(PlacementTest, ChildrenWithoutPlacementOrHiddenKeepTheirValues)
{
    CViewArea& placed = add(root, A::PlaceFull, 10, 10);
    CViewArea& unplaced = add(root, A::PlaceNone, 10, 10);
    layOut(root);
    // Centred in the root: (400 - 10) / 2 = 195, (300 - 10) / 2 = 145.
    expectAt(placed, 195, 145, "placed");
    placed.setVisible(false);
    layOut(root);
    root.setWidth(600.0);
    layOut(root);
    // Laid out in the 600-wide root it would be at 295; hidden, it keeps 195.
    expectAt(placed, 195, 145, "hidden");
    // A PlaceNone child is never positioned and stays at the origin.
    expectAt(unplaced, 0, 0, "unplaced");
}

} // namespace
} // namespace zel::test
