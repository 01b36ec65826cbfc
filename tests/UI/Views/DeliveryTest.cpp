// Geometry delivery: scrolling, spread, clipping by unclip level, change detection, hidden
// views and the debug line.
#include "LayoutTestSupport.h"

#include "support/LogCapture.h"

namespace zel::test {
namespace {

using A = CViewArea;

using DeliveryTest = CLayoutFixture;

// formatRect prints x and y, then width x height, each with two decimals, so -0.05 keeps its sign
// and 10 becomes 10.00.
TEST_F(DeliveryTest, FormatRectWritesTwoDecimals)
{
    EXPECT_STREQ(CViewAreaUpdateHandler::formatRect({ 10, 20.5, 300, 40.25 }).text(),
                 "(10.00 20.50; 300.00 x 40.25)");
    EXPECT_STREQ(CViewAreaUpdateHandler::formatRect({ -0.05, 0, 0, 0 }).text(), "(-0.05 0.00; 0.00 x 0.00)");
}

TEST_F(DeliveryTest, UnchangedAreasAreNotDeliveredAgainUnlessForced)
{
    CViewArea& a = add(root, A::PlaceFull, 100, 50);
    layOut(root);
    CFakeView& view = viewOf(a);
    EXPECT_EQ(view.deliveries, 1);
    expectRect(view.total, 150, 125, 100, 50);
    // Re-setting these widths must leave the geometry as the first pass delivered it, so the
    // second pass delivers nothing, though a redraw list still exists.
    root.setWidth(400.0);
    a.setWidth(100.0);
    layOut(root);
    EXPECT_EQ(view.deliveries, 1);
    const CPendingAreaList* redraw = root.getEngine().pendingList(CLayoutFormulaEngine::RedrawList);
    ASSERT_NE(redraw, nullptr);
    // Taking and freeing the redraw list empties it, so the check after the next pass sees only
    // what that pass added.
    root.getEngine().freePendingList(root.getEngine().takePendingList(CLayoutFormulaEngine::RedrawList));
    // Changing the unclip level makes the next pass deliver the area again and list it first for
    // redraw.
    a.setUnclipLevel(0);
    layOut(root);
    EXPECT_EQ(view.deliveries, 2);
    EXPECT_EQ(root.getEngine().pendingList(CLayoutFormulaEngine::RedrawList)->slot(0), &a);
}

TEST_F(DeliveryTest, SpreadWidensBothRectanglesButNotEmptyOnes)
{
    root.setScaleVariables(2.0, 1.0);
    CViewArea& a = add(root, A::PlaceOverlay, 100, 50);
    a.setUnclipLevel(-1); // no scrolling ancestor: nothing clips
    for (auto setSpread : { &A::setSpreadLeft, &A::setSpreadTop, &A::setSpreadRight, &A::setSpreadBottom })
        (a.*setSpread)(22.0); // 11 units at scale 2
    layOut(root);
    // A spread of 22 on every side widens the overlay's total and clip alike: 100 + 2 x 22 = 144
    // wide, 50 + 2 x 22 = 94 high, starting at -22.
    expectRect(viewOf(a).total, -22, -22, 144, 94, "total");
    expectRect(viewOf(a).clip, -22, -22, 144, 94, "clip");
    // With zero width the total is empty and gets no spread at all, not even vertically: it stays
    // 0 x 50 at the origin.
    a.setWidth(0.0);
    layOut(root);
    expectRect(viewOf(a).total, 0, 0, 0, 50, "empty total");
}

TEST_F(DeliveryTest, ScrollingAreasDeliverViewportAndContent)
{
    CViewArea& s = add(root, A::PlaceOverlay, 200, 100, "list", true);
    s.setOuterBorderLeft(50.0);
    s.setInnerBorderLeft(5.0);
    s.setInnerBorderRight(5.0);
    s.setInnerBorderTop(5.0);
    s.setInnerBorderBottom(5.0);
    s.setScrollerWidth(10.0);
    s.setRatioX(0.5);
    s.setOffsetX(0.25);
    CViewArea& content = add(s, A::PlaceFull, 500, 50);
    CViewArea& bar = add(s, A::PlaceScrollerV, 10, 100);
    layOut(root);
    // The viewport begins after the outer border of 50 and is 190 wide, with the 10-wide scroller
    // bar to its right.
    expectRect(viewOf(s).clip, 50, 0, 190, 100, "viewport");
    // A ratio of 0.5 makes the content 190 / 0.5 = 380 wide, and an offset of 0.25 scrolls it 0.25
    // x 380 = 95 left of the viewport: 50 - 95 = -45.
    expectRect(viewOf(s).total, -45, 0, 380, 100, "content, 95 left of the view");
    // The content lies in the scrolled region: x = -45 + 5 + (370 - 500) / 2.
    expectRect(viewOf(content).total, -105, 25, 500, 50, "child total");
    // Only the child's part inside the viewport remains, from 50 to 240.
    expectRect(viewOf(content).clip, 50, 25, 190, 50, "child clipped to the viewport");
    // The bar lies beside the viewport, inside the view.
    expectRect(viewOf(bar).clip, 240, 0, 10, 100, "scroller bar");
}

TEST_F(DeliveryTest, UnclipLevelsChooseTheClippingAncestors)
{
    CViewArea& p = add(root, A::PlaceFull, 200, 200); // at 100, 50
    CViewArea& q = add(p, A::PlaceFull, 100, 100);    // at 150, 100
    CViewArea& r = add(q, A::PlaceFull, 600, 20);     // at -100, 140
    // Level 0 clips r to its parent q, 1 to p, 2 and -2 to the root's width of 400, -1 to nothing,
    // and -5 back to q; y and height stay 140 and 20 in every case.
    const struct {
        std::int32_t level;
        double x, width;
    } cases[] = { { 0, 150, 100 }, { 1, 100, 200 }, { 2, 0, 400 }, { -2, 0, 400 }, { -1, -100, 600 }, { -5, 150, 100 } };
    for (const auto& c : cases) {
        r.setUnclipLevel(c.level);
        layOut(root);
        expectRect(viewOf(r).clip, c.x, 140, c.width, 20, "level " + std::to_string(c.level));
    }
}

TEST_F(DeliveryTest, WindowOverlaysAreClippedByTheRootOnly)
{
    CViewArea& p = add(root, A::PlaceFull, 50, 50);
    CViewArea& w = add(p, A::PlaceWindowOverlay, 500, 30);
    layOut(root);
    // Though its parent p is only 50 wide, the 500-wide window overlay is cut only at the root's
    // right edge, 400.
    expectRect(viewOf(w).clip, 0, 0, 400, 30);
}

TEST_F(DeliveryTest, HiddenViewsGetZeroRectanglesAtEveryDelivery)
{
    CViewArea& p = add(root, A::PlaceFull, 200, 200);
    CViewArea& q = add(p, A::PlaceFull, 100, 100);
    layOut(root);
    const CLayoutRect lastClip = q.getDeliveredClip();
    // Hiding the parent sends q zero rectangles but keeps the clip stored from its last visible
    // delivery.
    p.setVisible(false);
    layOut(root);
    CFakeView& view = viewOf(q);
    expectRect(view.total, 0, 0, 0, 0);
    expectRect(view.clip, 0, 0, 0, 0);
    EXPECT_TRUE(q.getDeliveredClip().sameAs(lastClip));
    const int before = view.deliveries;
    // Requesting a delivery makes the next pass deliver again although the zero rectangles have
    // not changed.
    q.requestGeometryDelivery();
    layOut(root);
    EXPECT_EQ(view.deliveries, before + 1);
}

TEST_F(DeliveryTest, DebugViewsLogTheirRectangles)
{
    CLogCapture log;
    CViewArea& a = add(root, A::PlaceFull, 100, 50);
    // A view flagged for debug logs its delivery as one line with its quoted name and the total in
    // formatRect's form.
    viewOf(a).debug = true;
    viewOf(a).name = "ui.main.knob";
    layOut(root);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "handleViewAreaUpdate \"ui.main.knob\" Total=(150.00 125.00; 100.00 x 50.00) Clip=no");
}

TEST_F(DeliveryTest, AFailingViewStopsThePassAndIsRetriedNextTime)
{
    CViewArea& a = add(root, A::PlaceTop, 100, 50);
    CViewArea& b = add(root, A::PlaceTop, 100, 50);
    // View a fails during its delivery, and the error is returned up through updateLayout.
    viewOf(a).onDelivery = [] { return addError(nullptr, ZEL_HERE, "ui.a", "@zelstr_Test_Broken Broken view."); };
    CError* error = root.updateLayout();
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    // The first line is the message text without its @-prefixed identifier.
    EXPECT_STREQ(lines[0].text(), "Broken view.");
    EXPECT_GE(lines.count(), 5); // the view, the delivery, the geometry step, the pass, updateLayout
    destroyError(error);
    // The pass stops at a, so b, placed after it, receives nothing.
    EXPECT_EQ(viewOf(b).deliveries, 0);

    viewOf(a).onDelivery = nullptr;
    // Once a no longer fails, the next pass reaches b and delivers it at its place below a, at y =
    // 50.
    layOut(root);
    EXPECT_EQ(viewOf(b).deliveries, 1);
    expectRect(viewOf(b).total, 150, 50, 100, 50);
}

} // namespace
} // namespace zel::test
