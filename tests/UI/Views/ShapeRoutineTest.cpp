// The bitmap routine a view names for a vector shape.

#include "ViewTestSupport.h"

#include "Other/Brush.h"
#include "UI/Raster/ShapeDraw.h"

namespace zel::test {

// The view is given draw opacity 0.5 and one area update before the cases, so its effective draw
// opacity lies strictly between 0 and 1, and each expected shape opacity is the case's 0.8 scaled
// by a real factor. The update's first rectangle starts at y 7 with height 40: those two numbers
// come back as gradient origin and span, but only for the filled graph.
TEST_F(CViewTest, ShapesGetTheirRoutineAndTheViewsOpacity)
{
    loadTree();
    CView& v = *addView(view("ui.main.content"), "shape-view", { { "draw-opacity", "0.5" } });
    ASSERT_EQ(v.runEvent(CString("request-view-area-updates")), nullptr);
    ASSERT_EQ(v.updateArea({ 0, 7, 50, 40 }, { 0, 0, 50, 40 }), nullptr);
    ASSERT_GT(v.effectiveDrawOpacity, 0.0);
    ASSERT_LT(v.effectiveDrawOpacity, 1.0);

    CBrush pen;
    using R = CShapeDraw::Routine;
    // The first four flags go straight to selectFillRoutine, count becomes the shape's point
    // count, and routine is the member of CLinearBitmap that must be chosen.
    struct Case {
        bool antiAliased, graph, filled, withPen;
        std::int32_t count;
        R routine;
    };
    // Without anti-aliasing the plain draw routines are chosen. With it, a pen is needed to get a
    // stroke routine, and no pen gives drawNothing. A point count below 2 gives drawNothing in
    // either mode, as the counts 1 and 0 show.
    const Case cases[] = {
        { false, false, false, false, 2, &CLinearBitmap::drawPolyline },
        { false, true, false, false, 2, &CLinearBitmap::drawGraph },
        { false, true, true, false, 2, &CLinearBitmap::drawGraphFilled },
        { true, false, false, true, 2, &CLinearBitmap::strokePolyline },
        { true, true, false, true, 2, &CLinearBitmap::strokeGraph },
        { true, false, false, false, 2, &CLinearBitmap::drawNothing },
        { false, false, false, false, 1, &CLinearBitmap::drawNothing },
        { true, true, false, true, 0, &CLinearBitmap::drawNothing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.antiAliased << c.graph << c.filled << c.withPen << " " << c.count);
        CShapeDraw shape;
        shape.opacity = 0.8;
        shape.pointCount = c.count;
        shape.pen = c.withPen ? &pen : nullptr;
        // The 0.25, 0.9 and 0.3 passed here are the gradient start, peak and split expected below;
        // every case that is not a filled graph keeps the defaults 1, 1 and 0.
        v.selectFillRoutine(shape, c.antiAliased, c.graph, c.filled, 0.25, 0.9, 0.3, true);
        EXPECT_TRUE(shape.routine == c.routine);
        EXPECT_DOUBLE_EQ(shape.opacity, 0.8 * v.effectiveDrawOpacity);
        // Only the filled graph takes the gradient, spanning the view's total rectangle.
        const bool gradient = c.routine == R(&CLinearBitmap::drawGraphFilled);
        EXPECT_EQ(shape.gradientSpan, gradient ? 40.0 : 0.0);
        EXPECT_EQ(shape.gradientOrigin, gradient ? 7.0 : 0.0);
        EXPECT_EQ(shape.gradientStart, gradient ? 0.25 : 1.0);
        EXPECT_EQ(shape.gradientPeak, gradient ? 0.9 : 1.0);
        EXPECT_EQ(shape.gradientSplit, gradient ? 0.3 : 0.0);
        EXPECT_EQ(shape.weightMode, gradient);
    }
}

} // namespace zel::test
