// One-pixel polylines and graphs, filled graphs with their gradient, and the column painters,
// each against a model written out here.

#include "GfxTestSupport.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Raster/ShapeDraw.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

void fillWith(CLinearBitmap& bitmap, std::int32_t width, std::int32_t height, std::uint32_t value)
{
    ASSERT_EQ(bitmap.setSize(width, height, false), nullptr);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(bitmap.pixelAt(x, y), &value, 4);
}

int flooredBlend(int d, int c, int w) { return d + int(std::floor((c - d) * double(w) / 32768.0)); }
int roundAway(double v) { return v >= 0 ? int(std::floor(v + 0.5)) : -int(std::floor(0.5 - v)); }

// Rows of a one-pixel graph per column: each point's row, and the rows between neighbours
// shared out, the nearer half (rounded up) to the left column.
struct ColumnRun {
    int top, bottom;
};
std::vector<ColumnRun> graphRuns(const std::vector<CShapePoint>& points, int offsetY)
{
    std::vector<int> rows;
    for (const CShapePoint& p : points)
        rows.push_back(int(std::trunc(p.y + 0.5)) + offsetY);
    std::vector<ColumnRun> runs;
    for (int r : rows)
        runs.push_back({ r, r });
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const int gap = std::abs(rows[i + 1] - rows[i]) - 1;
        if (gap <= 0)
            continue;
        const int dir = rows[i + 1] > rows[i] ? 1 : -1;
        const int left = (gap + 1) / 2;
        for (int k = 1; k <= gap; ++k) {
            ColumnRun& run = k <= left ? runs[i] : runs[i + 1];
            const int row = rows[i] + dir * k;
            run.top = std::min(run.top, row);
            run.bottom = std::max(run.bottom, row);
        }
    }
    return runs;
}

bool inside(const CPixelRect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

struct Shape : testing::Test {
    Shape()
    {
        colour.buildLinearRamp(60, 200, 250);
        shape.colour = &colour;
    }
    void use(const std::vector<CShapePoint>& points)
    {
        shape.points = points.data();
        shape.pointCount = std::int32_t(points.size());
    }
    void keepPicture(const CLinearBitmap& bitmap, const char* name)
    {
        if (HasFailure())
            leavePicture(pictureFolder() + name, bitmap);
    }
    std::uint8_t channel(int i) const { return colour.getEntry(255)[i]; }

    CColor colour;
    CShapeDraw shape;
};

const std::uint32_t kBlack = rgbx(0, 0, 0);

} // namespace

TEST_F(Shape, PolylinesFollowTheIdealLineAndBlendEachPixelPerPass)
{
    // Slopes whose ideal rows never fall half-way, so rounding decides every pixel.
    const std::vector<CShapePoint> points { { 3, 4 }, { 30, 12 }, { 10, 28 }, { 10, 5 }, { 20, 30 }, { 39, 33 } };
    std::vector<int> hits(40 * 40, 0);
    for (std::size_t s = 0; s + 1 < points.size(); ++s) {
        const int x0 = int(points[s].x), y0 = int(points[s].y), x1 = int(points[s + 1].x), y1 = int(points[s + 1].y);
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        // Every segment leaves out its end, except at the bitmap's edge and at the very end.
        const bool last = s + 2 == points.size();
        const bool flat = std::abs(x1 - x0) >= std::abs(y1 - y0);
        const bool edge = flat ? (x1 == 0 || x1 == 39) : (y1 == 0 || y1 == 39);
        for (int k = 0; k < steps + (last || edge ? 1 : 0); ++k) {
            const int x = x0 + roundAway(double(x1 - x0) * k / steps);
            const int y = y0 + roundAway(double(y1 - y0) * k / steps);
            ++hits[std::size_t(y) * 40 + std::size_t(x)];
        }
    }
    for (const double opacity : { 1.0, 0.5 }) {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        CLinearBitmap bitmap;
        fillWith(bitmap, 40, 40, kBlack);
        shape.opacity = opacity;
        use(points);
        bitmap.drawPolyline(shape, 0, 0, bitmap.getBounds());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 3; ++k) {
                    int expected = 0;
                    for (int n = 0; n < hits[std::size_t(y) * 40 + std::size_t(x)]; ++n)
                        expected = opacity == 1.0 ? channel(k) : flooredBlend(expected, channel(k), 16384);
                    ASSERT_EQ(bitmap.pixelAt(x, y)[k], expected) << x << "," << y;
                }
        keepPicture(bitmap, "polyline.png");
    }
}

TEST_F(Shape, PolylinesStayInsideTheClip)
{
    const std::vector<CShapePoint> points { { -20.5, -3.2 }, { 50.7, 44.1 }, { 3.3, 38.8 }, { 31.0, -9.0 } };
    use(points);
    const CPixelRect clip { 8, 6, 20, 22 };
    CLinearBitmap bitmap;
    fillWith(bitmap, 40, 40, kBlack);
    bitmap.drawPolyline(shape, 2, 1, clip);
    int drawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (pixelOf(bitmap, x, y) != kBlack) {
                EXPECT_TRUE(inside(clip, x, y)) << x << "," << y;
                ++drawn;
            }
    EXPECT_GT(drawn, 20);
}

TEST_F(Shape, GraphsJoinTheirColumnsWithoutGaps)
{
    const std::vector<CShapePoint> points { { 2.7, 5 },   { 0, 5.4 },  { 0, 12 },   { 0, 3 },   { 0, 3.6 },
                                            { 0, 30.49 }, { 0, 31 },   { 0, 20.5 }, { 0, -10 }, { 0, 45 },
                                            { 0, 25 },    { 0, 26.2 }, { 0, 9 },    { 0, 8 } };
    use(points);
    const std::vector<ColumnRun> runs = graphRuns(points, 4);
    const int firstColumn = 2 + 3;
    for (const CPixelRect clip : { CPixelRect { 0, 0, 40, 40 }, CPixelRect { 7, 2, 9, 30 } }) {
        SCOPED_TRACE(testing::Message() << "clip x " << clip.x);
        CLinearBitmap bitmap;
        fillWith(bitmap, 40, 40, kBlack);
        bitmap.drawGraph(shape, 3, 4, clip);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int i = x - firstColumn;
                const bool onLine = i >= 0 && i < int(runs.size()) && y >= runs[std::size_t(i)].top
                    && y <= runs[std::size_t(i)].bottom && inside(clip, x, y);
                ASSERT_EQ(pixelOf(bitmap, x, y), onLine ? rgbx(channel(0), channel(1), channel(2)) : kBlack)
                    << x << "," << y;
            }
        keepPicture(bitmap, "graph.png");
    }
    // Translucent: each pixel is blended once by the rounded formula.
    CLinearBitmap bitmap;
    fillWith(bitmap, 40, 40, kBlack);
    shape.opacity = 0.5;
    bitmap.drawGraph(shape, 3, 4, bitmap.getBounds());
    for (int y = runs[2].top; y <= runs[2].bottom; ++y)
        EXPECT_EQ(bitmap.pixelAt(firstColumn + 2, y)[1], roundedBlend(0, channel(1), 16384));
}

namespace {

// The gradient factor at a row counted from the clip's top, written from its definition.
double factorAt(const CShapeDraw& s, int clipRow, int y, const CPixelRect& clip)
{
    const double split = roundAway(y - clip.y + s.gradientOrigin + s.gradientSpan * s.gradientSplit);
    const double above = s.gradientSpan * s.gradientSplit, below = s.gradientSpan - above;
    if (clipRow <= split)
        return above > 0 ? s.gradientPeak + (s.gradientStart - s.gradientPeak) * (split - clipRow) / above : s.gradientPeak;
    return below > 0 ? s.gradientPeak + (s.gradientStart - s.gradientPeak) * (clipRow - split) / below : s.gradientPeak;
}

std::vector<CShapePoint> wave(int count, double middle, double height, double period)
{
    std::vector<CShapePoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({ double(i), middle + height * std::sin(i / period) });
    return points;
}

} // namespace

TEST_F(Shape, FilledGraphsShadeTheAreaBelowWithTheGradient)
{
    const std::vector<CShapePoint> upper = wave(30, 12.0, 8.0, 3.0);
    const std::vector<CShapePoint> lower = wave(30, 30.0, 3.0, 2.0);
    shape.gradientSpan = 30.0;
    shape.gradientOrigin = 2.0;
    shape.gradientSplit = 0.4;
    shape.gradientStart = 0.2;
    shape.gradientPeak = 1.3; // past 1 the channels are limited to 255
    const int y = 3;
    const CPixelRect clip { 2, 4, 24, 36 };
    for (const bool between : { false, true }) {
        SCOPED_TRACE(between ? "between two curves" : "down to the clip");
        use(upper);
        shape.secondPoints = lower.data();
        shape.useSecondPoints = between;
        CLinearBitmap bitmap;
        fillWith(bitmap, 30, 44, kBlack);
        bitmap.drawGraphFilled(shape, 0, y, clip);
        const std::vector<ColumnRun> runs = graphRuns(upper, y);
        const std::vector<ColumnRun> lowRuns = graphRuns(lower, y);
        for (int py = 0; py < 44; ++py)
            for (int px = 0; px < 30; ++px) {
                const ColumnRun& run = runs[std::size_t(px)];
                const bool filled = inside(clip, px, py) && py > run.bottom
                    && (!between || py < lowRuns[std::size_t(px)].top);
                const double f = factorAt(shape, py - clip.y, y, clip);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(bitmap.pixelAt(px, py)[k], filled ? std::clamp(roundAway(channel(k) * f), 0, 255) : 0)
                        << px << "," << py;
            }
        keepPicture(bitmap, between ? "graph-filled-between.png" : "graph-filled.png");
    }
}

TEST_F(Shape, WeightModeFillsTowardTheSplitRow)
{
    const std::vector<CShapePoint> points = wave(30, 16.0, 11.0, 4.0);
    use(points);
    shape.weightMode = true;
    shape.opacity = 0.8;
    shape.gradientSpan = 24.0;
    shape.gradientOrigin = 0.0;
    shape.gradientSplit = 0.5;
    shape.gradientStart = 0.1;
    shape.gradientPeak = 1.0;
    const CPixelRect clip { 0, 2, 30, 32 };
    const std::uint8_t grey = 100;
    CLinearBitmap bitmap;
    fillWith(bitmap, 30, 36, rgbx(grey, grey, grey));
    bitmap.drawGraphFilled(shape, 0, 0, clip);
    const std::vector<ColumnRun> runs = graphRuns(points, 0);
    const int split = clip.y + roundAway(0 - clip.y + 0.0 + 12.0);
    for (int py = 0; py < 36; ++py)
        for (int px = 0; px < 30; ++px) {
            const ColumnRun& run = runs[std::size_t(px)];
            const bool filled = inside(clip, px, py)
                && ((py > run.bottom && py <= split) || (py < run.top && py >= split));
            const int w = std::clamp(roundAway(factorAt(shape, py - clip.y, 0, clip) * 0.8 * 32768), 0, 32767);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(bitmap.pixelAt(px, py)[k], filled ? roundedBlend(grey, channel(k), w) : grey) << px << "," << py;
        }
    keepPicture(bitmap, "graph-weight-mode.png");
}

namespace {

const std::uint32_t kPainterColour = rgbx(250, 20, 140);
const std::uint32_t kRowColours[4] = { rgbx(0, 0, 0), rgbx(255, 255, 255), rgbx(10, 200, 30), rgbx(77, 0, 255) };
const std::uint32_t kMask[4] = { 32767, 16384, 30000, 0 };

} // namespace

TEST(ColumnPainters, WeightsPerRow)
{
    const std::uint8_t grey = 100;
    struct Case {
        const char* name;
        void (*paint)(CLinearBitmap&);
        bool ownColours;
        std::vector<int> weights;
    };
    const Case cases[] = {
        { "mask ramp", [](CLinearBitmap& b) { b.blendColumnMaskRamp(0, 1, 5, kPainterColour, kMask, 20000, 3000); },
          false, { (32767 * 20000) >> 15, (16384 * 23000) >> 15, (30000 * 26000) >> 15, 0 } },
        { "colours ramp", [](CLinearBitmap& b) { b.blendColumnColoursRamp(0, 1, 5, kRowColours, 1000, 9000); },
          true, { 1000, 10000, 19000, 28000 } },
        { "fade", [](CLinearBitmap& b) { b.blendColumnFade(0, 1, 5, kPainterColour, 1000, 30000); },
          false, { 1000, 10666, 20332, 29998 } },
        { "mask", [](CLinearBitmap& b) { b.blendColumnMask(0, 1, 5, kPainterColour, kMask); },
          false, { 32767, 16384, 30000, 0 } },
        { "colours", [](CLinearBitmap& b) { b.blendColumnColours(0, 1, 5, kRowColours, 20000); },
          true, { 20000, 20000, 20000, 20000 } },
        { "colours stored", [](CLinearBitmap& b) { b.blendColumnColours(0, 1, 5, kRowColours, 32640); },
          true, { 32768, 32768, 32768, 32768 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLinearBitmap bitmap;
        fillWith(bitmap, 1, 6, rgbx(grey, grey, grey));
        c.paint(bitmap);
        EXPECT_EQ(pixelOf(bitmap, 0, 0), rgbx(grey, grey, grey));
        EXPECT_EQ(pixelOf(bitmap, 0, 5), rgbx(grey, grey, grey));
        for (int i = 0; i < 4; ++i) {
            std::uint8_t target[4];
            std::memcpy(target, c.ownColours ? &kRowColours[i] : &kPainterColour, 4);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(bitmap.pixelAt(0, 1 + i)[k], roundedBlend(k == 3 ? 255 : grey, target[k], c.weights[std::size_t(i)]))
                    << "row " << i << " byte " << k;
        }
    }
}

TEST_F(Shape, PictureOfEveryKind)
{
    // Every kind side by side in cells of 80 x 80, each at its own offset: a picture to look
    // at, and a check that each lands in its cell with the colour, the opacity and the side
    // of the curve it should.
    CLinearBitmap bitmap;
    fillWith(bitmap, 320, 160, rgbx(24, 28, 36));
    CBrushCache pens;
    const std::vector<CShapePoint> star { { 40, 10 }, { 60, 70 }, { 10, 32 }, { 70, 32 }, { 20, 70 }, { 40, 10 } };
    use(star);
    shape.pen = &pens.getBrush(2.5);
    bitmap.strokePolyline(shape, 0, 0, bitmap.getBounds());
    shape.pen = &pens.getBrush(7.0);
    shape.opacity = 0.5;
    bitmap.strokePolyline(shape, 80, 0, bitmap.getBounds());
    shape.opacity = 1.0;
    bitmap.drawPolyline(shape, 160, 0, bitmap.getBounds());
    shape.pen = &pens.getBrush(1.5);
    bitmap.stampPolylineDirect(shape, 240, 0, bitmap.getBounds());

    const std::vector<CShapePoint> upper = wave(78, 20.0, 14.0, 7.0);
    const std::vector<CShapePoint> lower = wave(78, 58.0, 6.0, 4.0);
    use(upper);
    bitmap.drawGraph(shape, 0, 80, { 0, 80, 80, 80 });
    shape.gradientSpan = 70.0;
    shape.gradientSplit = 0.3;
    shape.gradientStart = 0.15;
    shape.gradientPeak = 1.0;
    shape.softEdge = true;
    bitmap.drawGraphFilled(shape, 80, 80, { 80, 82, 78, 76 });
    shape.weightMode = true;
    shape.secondPoints = lower.data();
    shape.useSecondPoints = true;
    bitmap.drawGraphFilled(shape, 160, 80, { 160, 82, 78, 76 });
    shape.pen = &pens.getBrush(3.0);
    bitmap.strokeGraph(shape, 240, 80, { 240, 80, 80, 80 });
    leavePicture(pictureFolder() + "strokes-and-graphs.png", bitmap);

    auto blue = [&](int x, int y) { return int(bitmap.pixelAt(x, y)[2]); };
    const int background = 36;
    // Stars: the middle of the first stroke is inked, the pentagon inside it is not; the half
    // opaque stroke lies about halfway between the background and the full colour.
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(blue(80 * cell + 40, 40), background);
        EXPECT_GT(blue(80 * cell + 50, 40), background + 40);
        EXPECT_EQ(blue(80 * cell + 2, 40), background) << "nothing left of the star";
    }
    EXPECT_GE(blue(50, 40), channel(2) - 10);
    EXPECT_NEAR(blue(80 + 50, 40), (background + channel(2)) / 2, 15);

    // Graphs at column 33 of their cells, the wave's crest: the curve inked, nothing above it,
    // and below it only the filled kinds, brighter near the curve than at the bottom.
    const int curve = 80 + roundAway(upper[33].y);
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE(cell);
        const int x = 80 * cell + 33;
        EXPECT_GT(blue(x, curve), background + 40);
        EXPECT_EQ(blue(x, curve - 4), background);
        const bool filled = cell == 1 || cell == 2;
        EXPECT_EQ(blue(x, curve + 4) != background, filled);
    }
    EXPECT_GT(blue(113, curve + 2), blue(113, 155) + 40);
}
