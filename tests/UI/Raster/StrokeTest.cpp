// Pen strokes: coverage is a maximum per stroke, the coverage threshold and opacity, clipping.

#include "GfxTestSupport.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Raster/ShapeDraw.h"
#include "UI/Raster/StrokeCoverage.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Strokes polylines and graphs into a grey-filled bitmap and checks the result pixel by pixel. The
// fixture holds a ramp colour and a cached pen, and stroke() points the shape at each test's
// points before calling strokePolyline. getStrokeCoverage keeps only the last stroke's coverage,
// which coverageOf flattens row by row. Expected pixels come from roundedBlend of the grey with
// ramp entry 255 at weight coverage × q, where q is the combined opacity in 128ths. Pixels with
// coverage below 3 must stay grey. A failing test leaves a PNG of its bitmap.
constexpr std::uint8_t kGrey = 90;

void fillGrey(CLinearBitmap& bitmap, std::int32_t width, std::int32_t height)
{
    // ASSERT_EQ in a helper returns only from the helper, so a failed setSize does not stop the
    // calling test.
    ASSERT_EQ(bitmap.setSize(width, height, false), nullptr);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
        {
            const std::uint32_t grey = rgbx(kGrey, kGrey, kGrey);
            std::memcpy(bitmap.pixelAt(x, y), &grey, 4);
        }
}

// The last stroke's coverage of every bitmap pixel, 0 outside its rows' ranges.
std::vector<int> coverageOf(const CLinearBitmap& bitmap)
{
    // The size_t casts keep width × height from overflowing int. Pixels outside a row's range keep
    // 0.
    std::vector<int> values(std::size_t(bitmap.getWidth()) * std::size_t(bitmap.getHeight()), 0);
    const CStrokeCoverage* coverage = bitmap.getStrokeCoverage();
    // A null coverage leaves the all-zero vector, as for a stroke that covered nothing.
    for (std::int32_t y = 0; coverage && y < bitmap.getHeight(); ++y) {
        std::int32_t first, end;
        coverage->getRowRange(y, first, end);
        // A row's range may reach past the bitmap's columns, so it is clamped to [0, width) before
        // indexing.
        for (std::int32_t x = std::max(first, 0); x < std::min(end, bitmap.getWidth()); ++x)
            values[std::size_t(y) * std::size_t(bitmap.getWidth()) + std::size_t(x)] = coverage->rowCoverage(y)[x];
    }
    return values;
}

struct Stroke : testing::Test {
    Stroke()
    {
        // Every test reads this ramp at entry 255.
        colour.buildLinearRamp(250, 120, 30);
        shape.colour = &colour;
        // The horizontal test relies on this pen's reach around row 20 ending before rows 16 and
        // 24.
        shape.pen = &cache.getBrush(5.0);
    }
    // The shape keeps only a pointer into points, so the vector must stay alive for the whole
    // strokePolyline call.
    void stroke(CLinearBitmap& bitmap, const std::vector<CShapePoint>& points, const CPixelRect& clip)
    {
        shape.points = points.data();
        shape.pointCount = std::int32_t(points.size());
        bitmap.strokePolyline(shape, 0, 0, clip);
    }
    void keepPicture(const CLinearBitmap& bitmap, const char* name)
    {
        // A picture is written only when the test has already failed.
        if (HasFailure())
            leavePicture(pictureFolder() + name, bitmap);
    }

    CBrushCache cache;
    CColor colour;
    CShapeDraw shape;
};

} // namespace

TEST_F(Stroke, RetracedPathsBlendEachPixelOnce)
{
    // A→B→A stamps what A→B and B→A stamp, so its coverage is the larger of theirs, and
    // every pixel is blended once with it, however often the path passes.
    shape.opacity = 0.6;
    const CShapePoint a { 10.3, 20.6 }, b { 50.2, 30.1 };
    CLinearBitmap bitmap;
    fillGrey(bitmap, 64, 48);
    stroke(bitmap, { a, b }, bitmap.getBounds());
    const std::vector<int> forward = coverageOf(bitmap);
    stroke(bitmap, { b, a }, bitmap.getBounds());
    // Only the coverage is wanted from these two strokes. Their blending is wiped by the refill
    // below, so the pixels checked come from the retraced stroke alone.
    const std::vector<int> backward = coverageOf(bitmap);
    fillGrey(bitmap, 64, 48);
    stroke(bitmap, { a, b, a, b, a }, bitmap.getBounds());
    const std::vector<int> retraced = coverageOf(bitmap);
    const std::int32_t q = 77; // 0.6 × 128, rounded
    const std::uint8_t* c = colour.getEntry(255);
    int covered = 0;
    for (std::int32_t y = 0; y < 48; ++y)
        for (std::int32_t x = 0; x < 64; ++x) {
            const std::size_t i = std::size_t(y) * 64 + std::size_t(x);
            // ASSERT stops at the first mismatching pixel rather than flooding the log.
            ASSERT_EQ(retraced[i], std::max(forward[i], backward[i])) << x << "," << y;
            // Counts the pixels that are expected to change, which are those with coverage of at
            // least the threshold 3.
            covered += retraced[i] >= 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(bitmap.pixelAt(x, y)[k], retraced[i] < 3 ? kGrey : roundedBlend(kGrey, c[k], retraced[i] * q))
                    << x << "," << y;
        }
    // Guards against an empty stroke passing trivially.
    EXPECT_GT(covered, 150);
    keepPicture(bitmap, "stroke-retraced.png");
}

TEST_F(Stroke, FullyCoveredPixelsTakeTheColourAtFullWeight)
{
    CLinearBitmap bitmap;
    fillGrey(bitmap, 64, 40);
    stroke(bitmap, { { 6.0, 20.0 }, { 58.0, 20.0 } }, bitmap.getBounds());
    const std::uint8_t* c = colour.getEntry(255);
    // Columns 12 to 51 stay clear of the ends at x 6 and 58, so the pen's round ends cannot lower
    // the coverage there.
    for (std::int32_t x = 12; x < 52; ++x) {
        const std::uint8_t* p = bitmap.pixelAt(x, 20);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[i], roundedBlend(kGrey, c[i], 255 * 128)) << "column " << x;
        // Beyond the pen's radius and the one-pixel reach of anti-aliasing nothing changes.
        EXPECT_EQ(pixelOf(bitmap, x, 16), rgbx(kGrey, kGrey, kGrey));
        EXPECT_EQ(pixelOf(bitmap, x, 24), rgbx(kGrey, kGrey, kGrey));
    }
    keepPicture(bitmap, "stroke-horizontal.png");
}

TEST_F(Stroke, CoverageThresholdAndOpacity)
{
    // A 3 × 3 pen whose first two rows hold the coverage bytes under test.
    const std::uint8_t cells[9] = { 1, 2, 3, 255, 128, 0, 0, 0, 0 };
    CBrush pen;
    ASSERT_TRUE(pen.atlas.assign(cells, 9));
    pen.cellSize = 3;
    pen.diameter = 3.0;
    pen.centreOffset = 1.0;
    shape.pen = &pen;
    struct Case {
        double opacity, colourOpacity;
        int q;
    };
    // q is 128 × opacity × colour opacity: 1 × 0.5 gives 64, and 0.25 × 0.5 gives 16. The last
    // case expects an opacity of 2.0 to weigh like 1.0.
    for (const Case& t : { Case { 1.0, 1.0, 128 }, Case { 1.0, 0.5, 64 }, Case { 0.25, 0.5, 16 }, Case { 2.0, 1.0, 128 } }) {
        SCOPED_TRACE(testing::Message() << "q " << t.q);
        shape.opacity = t.opacity;
        colour.setOpacity(t.colourOpacity);
        CLinearBitmap bitmap;
        fillGrey(bitmap, 20, 20);
        // Both ends at (10, 10): the pen's corner lands on (9, 9).
        stroke(bitmap, { { 10.0, 10.0 }, { 10.0, 10.0 } }, bitmap.getBounds());
        const std::uint8_t* c = colour.getEntry(255);
        const auto expect = [&](std::int32_t x, std::int32_t y, int coverage) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(bitmap.pixelAt(x, y)[i], coverage < 3 ? kGrey : roundedBlend(kGrey, c[i], coverage * t.q))
                    << x << "," << y;
        };
        // Coverages 1 and 2 fall below the threshold and stay grey. 3 is the lowest value that
        // blends, and 255 at q 128 is a full blend.
        expect(9, 9, 1);
        expect(10, 9, 2);
        expect(11, 9, 3);
        expect(9, 10, 255);
        expect(10, 10, 128);
        // The zero cell and the empty third row leave their pixels grey.
        expect(11, 10, 0);
    }
}

TEST_F(Stroke, ShapesOutsideOrTooShortDrawNothing)
{
    struct Case {
        const char* name;
        std::vector<CShapePoint> points;
    };
    const Case cases[] = {
        { "one point", { { 20.0, 20.0 } } },
        { "beyond the left margin", { { -100.0, -100.0 }, { -50.0, 30.0 } } },
        { "beyond the bottom margin", { { 5.0, 100.0 }, { 60.0, 70.0 } } },
        { "not a number", { { NAN, 10.0 }, { 20.0, 10.0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLinearBitmap bitmap, untouched;
        fillGrey(bitmap, 40, 30);
        fillGrey(untouched, 40, 30);
        stroke(bitmap, c.points, bitmap.getBounds());
        EXPECT_TRUE(samePixels(bitmap, untouched));
        // A bitmap may have no coverage at all. If it has one, every row must have an empty range
        // (first ≥ end), including the kMargin rows beyond each edge.
        if (const CStrokeCoverage* coverage = bitmap.getStrokeCoverage())
            for (std::int32_t row = -CStrokeCoverage::kMargin; row < 30 + CStrokeCoverage::kMargin; ++row) {
                std::int32_t first, end;
                coverage->getRowRange(row, first, end);
                EXPECT_GE(first, end) << "row " << row;
            }
    }
}

TEST_F(Stroke, FarPointsAreClippedAndTheClipHolds)
{
    CLinearBitmap bitmap, whole;
    fillGrey(bitmap, 48, 32);
    fillGrey(whole, 48, 32);
    // End points a million pixels out on either side force the segment to be clipped before it is
    // rasterised.
    const std::vector<CShapePoint> points { { -1e6, 16.0 }, { 1e6, 16.0 } };
    // The rectangle is read as x, y, width and height, which gives columns 10 to 29 and rows 4 to
    // 23, as the inside test below shows.
    const CPixelRect clip { 10, 4, 20, 20 };
    stroke(bitmap, points, clip);
    stroke(whole, points, whole.getBounds());
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 48; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 4 && y < 24;
            EXPECT_EQ(pixelOf(bitmap, x, y), inside ? pixelOf(whole, x, y) : rgbx(kGrey, kGrey, kGrey)) << x << "," << y;
        }
    // Pixel (20, 16) lies inside the clip and on the line, so the clip must not have removed the
    // whole stroke.
    EXPECT_NE(pixelOf(bitmap, 20, 16), rgbx(kGrey, kGrey, kGrey));
}

TEST_F(Stroke, GraphStrokesOnlyThePointsNearTheClip)
{
    std::vector<CShapePoint> points;
    // One point per column gives x from 0 to 199, and y swings 14 pixels either side of row 30.
    for (int i = 0; i < 200; ++i)
        points.push_back({ 0.0 + i, 30.0 + 14.0 * std::sin(i / 9.0) });
    shape.points = points.data();
    shape.pointCount = std::int32_t(points.size());
    shape.pen = &cache.getBrush(3.0);
    const CPixelRect clip { 60, 0, 50, 64 };
    CLinearBitmap graph, polyline;
    fillGrey(graph, 200, 64);
    fillGrey(polyline, 200, 64);
    // Both calls shift y by 2. The graph stroke may skip points far from the clip, but inside the
    // clip it must match the full polyline.
    graph.strokeGraph(shape, 0, 2, clip);
    polyline.strokePolyline(shape, 0, 2, clip);
    EXPECT_TRUE(samePixels(graph, polyline));
    // Column 80 is inside the clip and 2 + 30 + round(14 sin(80/9)) is the curve's row there, so
    // the stroke must have drawn something.
    EXPECT_NE(pixelOf(graph, 80, 2 + 30 + std::lround(14.0 * std::sin(80 / 9.0))), rgbx(kGrey, kGrey, kGrey));

    CLinearBitmap away, untouched;
    fillGrey(away, 200, 64);
    fillGrey(untouched, 200, 64);
    // Shifting x by -150 puts the points at -150 to 49, all left of the clip's column 60, so
    // nothing may be drawn.
    away.strokeGraph(shape, -150, 0, clip);
    EXPECT_TRUE(samePixels(away, untouched));
    keepPicture(graph, "stroke-graph.png");
}
