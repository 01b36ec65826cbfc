// View areas: construction, setters, flags and the size formulas of each size kind.
#include "LayoutTestSupport.h"

#include "support/LogCapture.h"

#include <cmath>

namespace zel::test {
namespace {

using A = CViewArea;

// Members are set up in declaration order, so the root exists before the child that names it as
// parent, and the engine is taken from the root.
struct AreaTest : ::testing::Test {
    CTestTree tree;
    CViewArea& root = tree.add("root", nullptr);
    CViewArea& child = tree.add("child", &root);
    CLayoutFormulaEngine& engine = root.getEngine();

    // set writes straight into the area's engine variable, so a case can fix inputs such as the
    // available width that no setter covers.
    void set(CViewArea& area, std::int32_t code, double value) { engine.setValue(area.variable(code), value); }
    const CPendingAreaList* list(std::int32_t which) const { return engine.pendingList(which); }
    // Each pending list is taken and freed, so later checks see only what the test itself queued.
    void drainAll()
    {
        for (std::int32_t l = 0; l < CLayoutFormulaEngine::kPendingListCount; ++l)
            engine.freePendingList(engine.takePendingList(l));
    }
};

TEST_F(AreaTest, NewAreasStartWithTheirDefaults)
{
    EXPECT_EQ(root.getPlacement(), A::PlaceFull);
    EXPECT_EQ(child.getPlacement(), A::PlaceNone);
    EXPECT_EQ(child.getRoot(), &root);
    EXPECT_EQ(child.value(A::MaxWidth), 999999.0);
    EXPECT_EQ(child.value(A::MaxHeight), 999999.0);
    EXPECT_TRUE(child.hasAutoCompactWidth());
    EXPECT_TRUE(child.isEffectivelyVisible());
    // A true third argument makes an area that scrolls. It starts with both scroll ratios at 1.
    CViewArea& scroller = tree.add("scroller", &root, true);
    EXPECT_EQ(scroller.value(A::ScrollRatioX), 1.0);
    EXPECT_EQ(scroller.value(A::ScrollRatioY), 1.0);
}

TEST_F(AreaTest, ChildrenQueueTheirParentForOneRebuild)
{
    // Draining first keeps the fixture's own additions out of the rebuild list.
    drainAll();
    tree.add("a", &child);
    tree.add("b", &child);
    tree.add("c", &child);
    const CPendingAreaList* rebuild = list(CLayoutFormulaEngine::RebuildList);
    ASSERT_NE(rebuild, nullptr);
    // Three new children queue their parent only once.
    EXPECT_EQ(rebuild->memberCount(), 1);
    EXPECT_EQ(rebuild->slot(0), &child);
    EXPECT_EQ(child.getChildCount(), 3);
}

TEST_F(AreaTest, ZeroInfiniteAndNaNLengthsBecomePlainZero)
{
    // Each bad value follows a real border, so the test sees a formula being removed and not one
    // that was never made.
    for (double bad : { 0.0, double(INFINITY), double(NAN) }) {
        child.setInnerBorderLeft(4.0);
        EXPECT_GT(engine.formulaLength(child.variable(A::InnerBorderLeft)), 0);
        child.setInnerBorderLeft(bad);
        EXPECT_EQ(engine.formulaLength(child.variable(A::InnerBorderLeft)), 0);
        EXPECT_EQ(child.value(A::InnerBorderLeft), 0.0);
    }
}

TEST_F(AreaTest, LengthsFollowTheScale)
{
    // At scale 2 the inner border of 3 layout units becomes 6. The outer border of 10 pixels is 5
    // units, so it becomes 15 at scale 3 while the inner border becomes 9.
    root.setScaleVariables(2.0, 1.0);
    child.setInnerBorderTop(3.0);     // layout units
    child.setOuterBorderTop(10.0);    // pixels at scale 2
    child.setCompactWidth(-5.0);      // clamped to 0
    EXPECT_EQ(child.value(A::InnerBorderTop), 6.0);
    EXPECT_EQ(child.value(A::OuterBorderTop), 10.0);
    // Setting any compact width turns off the automatic width only. The height stays automatic.
    EXPECT_FALSE(child.hasAutoCompactWidth());
    EXPECT_TRUE(child.hasAutoCompactHeight());
    root.setScaleVariables(3.0, 1.0);
    EXPECT_EQ(child.value(A::InnerBorderTop), 9.0);
    EXPECT_EQ(child.value(A::OuterBorderTop), 15.0);
}

TEST_F(AreaTest, ScrollerPlacementNeedsAScrollingParent)
{
    CLogCapture log;
    // The child's parent does not scroll, so the area falls back to inline yet still counts as
    // inside a scroller. Two lines are logged: one for the user and one with the placement's
    // number.
    child.setPlacement(A::PlaceScrollerV);
    EXPECT_EQ(child.getPlacement(), A::PlaceInline);
    EXPECT_TRUE(child.isInScroller());
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "A part of the editor is placed in line: the place its "
                                                       "description asks for needs a parent that scrolls.",
                                                       "Placement 11 in a view that does not scroll." }));
}

TEST_F(AreaTest, FullPlacementEndsOnlyTheAutomaticCompactWidth)
{
    child.setPlacement(A::PlaceFull);
    EXPECT_FALSE(child.hasAutoCompactWidth());
    EXPECT_TRUE(child.hasAutoCompactHeight());
}

TEST_F(AreaTest, VisibilityFollowsTheParent)
{
    CViewArea& grandchild = tree.add("grandchild", &child);
    child.setVisible(false);
    EXPECT_FALSE(grandchild.isEffectivelyVisible());
    // Hiding a child whose parent is already hidden changes its own flag but queues no rebuild.
    drainAll();
    grandchild.setVisible(false);
    EXPECT_FALSE(grandchild.isOwnVisible());
    EXPECT_EQ(list(CLayoutFormulaEngine::RebuildList), nullptr);
    grandchild.setVisible(true);
    child.setVisible(true);
    EXPECT_TRUE(grandchild.isEffectivelyVisible());
    root.setVisible(false); // the root ignores it
    EXPECT_TRUE(root.isEffectivelyVisible());
}

TEST_F(AreaTest, RatiosKeepTheirMinimum)
{
    CViewArea& scroller = tree.add("scroller", &root, true);
    scroller.setRatioX(0.0);
    // A ratio never drops below 0.0001.
    EXPECT_EQ(scroller.value(A::ScrollRatioX), 0.0001);
    scroller.setMinRatioY(0.25);
    scroller.setRatioY(0.1);
    EXPECT_EQ(scroller.value(A::ScrollRatioY), 0.25);
    // The minimum is capped at 1, so any ratio set after that is raised to 1.
    scroller.setMinRatioY(7.0); // clamped to 1
    scroller.setRatioY(0.5);
    EXPECT_EQ(scroller.value(A::ScrollRatioY), 1.0);
    // The child has no scrolling support, and the call must leave it alone without failing.
    child.setRatioX(0.5); // no scrolling support: ignored
}

TEST_F(AreaTest, SpreadIsKeptInLayoutUnits)
{
    root.setScaleVariables(2.0, 1.0);
    child.setSpreadLeft(10.0);
    // 10 pixels at scale 2 are stored as 5 layout units, which read back as 15 at scale 3.
    EXPECT_EQ(child.getSpreadLeft(), 10.0);
    root.setScaleVariables(3.0, 1.0);
    EXPECT_EQ(child.getSpreadLeft(), 15.0);
}

TEST_F(AreaTest, OpaqueBorderShrinksARectangleAtTheCurrentScale)
{
    root.setScaleVariables(2.0, 1.0);
    // At scale 2 the borders 1, 2, 3 and 4 become 2, 4, 6 and 8. So {10, 10, 100, 100} moves to
    // 12, 14 and shrinks to 100 - 2 - 6 = 92 wide and 100 - 4 - 8 = 88 high.
    child.setOpaqueBorder(true, 1.0, 2.0, 3.0, 4.0);
    CLayoutRect r { 10.0, 10.0, 100.0, 100.0 };
    child.applyOpaqueBorder(r);
    expectRect(r, 12.0, 14.0, 92.0, 88.0);
}

TEST_F(AreaTest, DumpWritesFiveLinesWithBordersTopFirst)
{
    CLogCapture log;
    child.setInnerBorderLeft(5.0);
    child.setInnerBorderRight(5.0);
    // The five lines are compact size, clip, inner border, outer border and placement, each after
    // the given indent. The borders list the top first, and the left and right 5s land in the
    // second and fourth places.
    child.dumpDebug("  ");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)");
    EXPECT_EQ(lines[1], "  * CLIP-AREA: 0.0 0.0 0.0 0.0");
    EXPECT_EQ(lines[2], "  * INNER-BORDER: 0.0 5.0 0.0 5.0");
    EXPECT_EQ(lines[3], "  * OUTER-BORDER: 0.0 0.0 0.0 0.0");
    EXPECT_EQ(lines[4], "  * PLACEMENT: 0.0 0.0 0.0 0.0 | 0.0 0.0");
}

// --- Size formulas

TEST_F(AreaTest, RootWidthSnapsToThePixelScaleAndFollowsTheScale)
{
    // Root widths snap to whole device pixels. 200 at scale 2 is 100 units, so it is 300 at scale
    // 3. At 1.25 the width is 125; 125 / 1.5 = 83.3, which rounds to 83; 83 × 1.5 = 124.5, which
    // rounds to 125.
    root.setScaleVariables(2.0, 2.0);
    root.setWidth(200.0);
    EXPECT_EQ(root.value(A::ClipWidth), 200.0);
    EXPECT_EQ(root.getDeliveredClip().width, 200.0);
    root.setScaleVariables(3.0, 1.5);
    EXPECT_EQ(root.value(A::ClipWidth), 300.0);
    root.setScaleVariables(1.25, 1.5); // 125 snapped to whole device pixels of 1.5
    EXPECT_EQ(root.value(A::ClipWidth), std::round(std::round(125.0 / 1.5) * 1.5));
}

TEST_F(AreaTest, ChildWidthFollowsTheScale)
{
    // A child's width of 100 is in layout units, so it doubles at scale 2.
    child.setWidth(100.0);
    EXPECT_EQ(child.value(A::ClipWidth), 100.0);
    EXPECT_EQ(child.getWidthKind(), A::SizeAbsolute);
    root.setScaleVariables(2.0, 1.0);
    EXPECT_EQ(child.value(A::ClipWidth), 200.0);
}

// One row per width kind: the setter to apply, the area's available width and outer borders, the
// parent's compact width and balanced count, and the clip width expected.
struct SizeCase {
    const char* name;
    void (*apply)(CViewArea&);
    double available, outerLeft, outerRight, parentCompact, balancedCount;
    double expected;
};

// Percent takes a share of the available width, then subtracts both outer borders, capped at 1 and
// floored at 0, and rounds: 0.5 × 401 = 200.5, which gives 201. Balanced divides by the parent's
// count, or uses the whole width if the count is 0, then subtracts the borders: 300 / 2 - 10 =
// 140. A compact ratio of 1 is rounded but 0.5 is not, and it uses the parent's compact width when
// one is set: 0.5 × 300 = 150.
const SizeCase kWidthCases[] = {
    { "percent 1.0", [](CViewArea& a) { a.setWidthPercent(1.0); }, 400, 10, 20, 0, 0, 370 },
    { "percent 1.7 is 1.0", [](CViewArea& a) { a.setWidthPercent(1.7); }, 400, 10, 20, 0, 0, 370 },
    { "percent 0.5", [](CViewArea& a) { a.setWidthPercent(0.5); }, 401, 0, 0, 0, 0, 201 },
    { "percent -0.5 clamps to the minimum", [](CViewArea& a) { a.setWidthPercent(-0.5); }, 400, 10, 20, 0, 0, 0 },
    { "balanced 301 / 3", [](CViewArea& a) { a.setWidthBalanced(); }, 301, 0, 0, 0, 3, 100 },
    { "balanced with no count", [](CViewArea& a) { a.setWidthBalanced(); }, 301, 0, 0, 0, 0, 301 },
    { "balanced minus borders", [](CViewArea& a) { a.setWidthBalanced(); }, 300, 5, 5, 0, 2, 140 },
    { "compact ratio 0.5 unrounded", [](CViewArea& a) { a.setWidthCompactRatio(0.5); }, 101, 0, 0, 0, 0, 50.5 },
    { "compact ratio 1.0 rounded", [](CViewArea& a) { a.setWidthCompactRatio(1.0); }, 100.6, 0, 0, 0, 0, 101 },
    { "compact ratio 1.5", [](CViewArea& a) { a.setWidthCompactRatio(1.5); }, 100, 0, 0, 0, 0, 150 },
    { "compact ratio takes the parent's compact size", [](CViewArea& a) { a.setWidthCompactRatio(0.5); }, 100, 0,
      0, 300, 0, 150 },
    { "full-simple", [](CViewArea& a) { a.setWidthFullSimple(); }, 400, 10, 20, 0, 0, 370 },
};

TEST_F(AreaTest, WidthKindsAsTabled)
{
    for (const SizeCase& c : kWidthCases) {
        // Each case gets a new area under the child, while the child's compact width and balanced
        // count are overwritten for every case.
        CViewArea& a = tree.add(c.name, &child);
        set(a, A::AvailableWidth, c.available);
        set(a, A::OuterBorderLeft, c.outerLeft);
        set(a, A::OuterBorderRight, c.outerRight);
        child.setCompactWidth(c.parentCompact);
        set(child, A::BalancedCount, c.balancedCount);
        c.apply(a);
        EXPECT_DOUBLE_EQ(a.value(A::ClipWidth), c.expected) << c.name;
    }
}

TEST_F(AreaTest, PercentOfOneEmitsNoMultiplication)
{
    child.setWidthPercent(1.0);
    // A percent of 1 is kept as the plain width. Any other percent adds three formula entries for
    // the multiplication.
    const std::int32_t plain = engine.formulaLength(child.variable(A::ClipWidth));
    child.setWidthPercent(0.5);
    EXPECT_EQ(engine.formulaLength(child.variable(A::ClipWidth)), plain + 3);
}

TEST_F(AreaTest, CompactWidthAddsInnerBordersAndScroller)
{
    child.setInnerBorderLeft(5.0);
    child.setInnerBorderRight(5.0);
    child.setCompactWidth(90.0);
    child.setWidthCompact();
    // Compact width plus both inner borders: 90 + 5 + 5 = 100. In an area that scrolls, the
    // scroller's 12 is added too, giving 112.
    EXPECT_EQ(child.value(A::ClipWidth), 100.0);
    EXPECT_EQ(child.getWidthKind(), A::SizeCompact);

    CViewArea& scrolling = tree.add("scrolling", &root, true);
    scrolling.setInnerBorderLeft(5.0);
    scrolling.setInnerBorderRight(5.0);
    scrolling.setCompactWidth(90.0);
    scrolling.setScrollerWidth(12.0);
    scrolling.setWidthCompact();
    EXPECT_EQ(scrolling.value(A::ClipWidth), 112.0);
}

TEST_F(AreaTest, SizesAreClampedByTheirLimits)
{
    child.setMinHeight(50.0);
    child.setMaxHeight(80.0);
    child.setHeight(20.0);
    EXPECT_EQ(child.value(A::ClipHeight), 50.0);
    child.setHeight(200.0);
    // The minimum raises a height of 20 to 50, and the maximum cuts 200 to 80.
    EXPECT_EQ(child.value(A::ClipHeight), 80.0);
    child.setMinHeight(-3.0); // limits are never negative
    EXPECT_EQ(child.value(A::MinHeight), 0.0);
}

TEST_F(AreaTest, LimitsByKind)
{
    set(child, A::AvailableWidth, 400.0);
    set(child, A::OuterBorderLeft, 10.0);
    set(child, A::OuterBorderRight, 10.0);
    child.setMaxWidthPercent(0.5);
    // Limits follow the width formulas: 0.5 × 400 - 10 - 10 = 180. A balanced minimum with a count
    // of 4 gives 400 / 4 - 20 = 80. A compact minimum adds the inner border: 30 + 2 = 32.
    EXPECT_EQ(child.value(A::MaxWidth), 180.0);
    set(root, A::BalancedCount, 4.0);
    child.setMinWidthBalanced();
    EXPECT_EQ(child.value(A::MinWidth), 80.0);
    child.setInnerBorderLeft(2.0);
    child.setCompactWidth(30.0);
    child.setMinWidthCompact();
    EXPECT_EQ(child.value(A::MinWidth), 32.0);

    set(root, A::MinWidth, 17.0);
    // The root has no parent to share with, so the balanced minimum leaves the value it already
    // had.
    root.setMinWidthBalanced(); // the root has no share to take: the value stays
    EXPECT_EQ(root.value(A::MinWidth), 17.0);
}

} // namespace
} // namespace zel::test
