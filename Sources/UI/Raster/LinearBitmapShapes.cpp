#include "UI/Raster/LinearBitmap.h"

#include "Other/Brush.h"
#include "Other/Color.h"
#include "Other/GfxRounding.h"
#include "UI/Raster/PixelBlend.h"
#include "UI/Raster/SegmentClip.h"
#include "UI/Raster/ShapeDraw.h"
#include "UI/Raster/StrokeCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace zel {

namespace {

// Graph rows and columns are kept far inside the i32 range, so that offsets and run lengths
// computed from damaged points cannot overflow.
constexpr double kCoordinateLimit = double(1 << 28);

std::int32_t limitedInt(double v) noexcept
{
    return v != v ? 0 : std::int32_t(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// The shape's colour as a pixel value: the ramp entry at its level, white without one.
std::uint32_t shapeColour(const CShapeDraw& shape) noexcept
{
    const bool hasEntry = shape.level < 256 && shape.colour && shape.colour->getRamp();
    const std::uint8_t white[4] = { 255, 255, 255, 255 };
    return pixel::load(hasEntry ? shape.colour->getEntry(std::int32_t(shape.level)) : white) | 0xFF000000u;
}

void blendPixel(std::uint8_t* p, std::uint32_t colour, std::int32_t weight) noexcept
{
    std::uint8_t c[4];
    pixel::store(c, colour);
    pixel::blendRounded(p, c, std::clamp(weight, 0, kWeightOne));
}

bool usablePen(const CShapeDraw& shape) noexcept { return shape.pen && shape.pen->isUsable(); }

// A graph: point i stands at column firstColumn + i, its row is its y rounded half up.
struct CGraph {
    CGraph(const CShapePoint* points, std::int32_t count, std::int32_t x, std::int32_t y)
        : points(points), count(count), firstColumn(limitedInt(std::floor(points[0].x)) + x), offsetY(y)
    {
    }

    std::int32_t row(std::int32_t i) const noexcept { return limitedInt(std::trunc(points[i].y + 0.5)) + offsetY; }

    // The rows between two neighbouring points are shared out: the first half (rounded up)
    // to the left column, the rest to the right one, so the line is 8-connected and no pixel
    // is drawn twice.
    void run(std::int32_t i, std::int32_t& top, std::int32_t& bottom) const noexcept
    {
        const std::int32_t r = row(i);
        top = bottom = r;
        if (i + 1 < count) {
            const std::int32_t d = row(i + 1) - r;
            const std::int32_t reach = std::abs(d) / 2;
            (d < 0 ? top : bottom) = r + (d < 0 ? -reach : reach);
        }
        if (i > 0) {
            const std::int32_t d = row(i - 1) - r;
            const std::int32_t reach = std::abs(d) > 0 ? (std::abs(d) - 1) / 2 : 0;
            if (d < 0)
                top = std::min(top, r - reach);
            else
                bottom = std::max(bottom, r + reach);
        }
    }

    // The points whose columns lie in [left, right).
    void columnsIn(std::int32_t left, std::int32_t right, std::int32_t& first, std::int32_t& end) const noexcept
    {
        first = std::clamp(left - firstColumn, 0, count);
        end = std::clamp(right - firstColumn, first, count);
    }

    const CShapePoint* points;
    std::int32_t count;
    std::int32_t firstColumn;
    std::int32_t offsetY;
};

// The linear weight ramp of a soft edge over rows top..bottom (whole run), full at the end
// toward `fullAtBottom`, started at the clipped first row y1.
void softEdgeRamp(std::int32_t top, std::int32_t bottom, std::int32_t y1, bool fullAtBottom, std::int32_t full,
                  std::int32_t& w0, std::int32_t& dw) noexcept
{
    const std::int32_t rows = bottom - top + 1;
    const std::int32_t step = full / rows;
    dw = fullAtBottom ? step : -step;
    w0 = fullAtBottom ? step * (y1 - top + 1) : step * (bottom - y1 + 1);
}

// The vertical gradient of a filled graph: a factor per bitmap row, linear on each side of
// the split row (peak there, start a side's length away, continuing beyond).
struct CGradient {
    CGradient(const CShapeDraw& shape, std::int32_t y, const CPixelRect& clip)
        : shape(shape),
          above(shape.gradientSpan * shape.gradientSplit),
          below(shape.gradientSpan * (1.0 - shape.gradientSplit)),
          splitRow(clip.y + roundHalfAway(y - clip.y + shape.gradientOrigin + above))
    {
    }

    double factorAt(std::int32_t row) const noexcept
    {
        const double side = row <= splitRow ? above : below;
        if (!(side > 0.0))
            return shape.gradientPeak;
        return shape.gradientPeak + (shape.gradientStart - shape.gradientPeak) * std::abs(row - splitRow) / side;
    }
    // Weight mode: the factor scales the drawing weight.
    std::int32_t weightAt(std::int32_t row) const noexcept
    {
        return std::clamp(roundHalfAway(factorAt(row) * shape.opacity * kWeightOne), 0, kWeightOne - 1);
    }
    // Brightness mode: the factor scales each channel of the colour.
    std::uint32_t colourAt(std::uint32_t colour, std::int32_t row) const noexcept
    {
        std::uint8_t bytes[4];
        pixel::store(bytes, colour);
        const double factor = factorAt(row);
        for (int b = 0; b < 3; ++b)
            bytes[b] = std::uint8_t(std::clamp(roundHalfAway(bytes[b] * factor), 0, 255));
        return pixel::load(bytes);
    }

    const CShapeDraw& shape;
    double above, below;
    std::int32_t splitRow;
};

} // namespace

// --- Anti-aliased strokes

void CLinearBitmap::strokePolyline(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    if (!usablePen(shape) || !shape.colour || shape.pointCount < 2)
        return;
    if (!strokeCoverage)
        strokeCoverage = new (std::nothrow) CStrokeCoverage;
    if (!strokeCoverage || !strokeCoverage->setSize(width, height))
        return;
    strokeCoverage->addPolyline(*shape.pen, shape.points, shape.pointCount, x, y);
    strokeCoverage->fill(*this, clip, *shape.colour, shape.level, shape.opacity);
}

void CLinearBitmap::strokeGraph(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    if (!usablePen(shape) || shape.pointCount < 2)
        return;
    const std::int32_t stampSize = std::int32_t(shape.pen->cellSize);
    const CGraph graph(shape.points, shape.pointCount, x, y);
    std::int32_t first, end;
    graph.columnsIn(clip.x - stampSize, clip.x + clip.width + stampSize, first, end);
    if (end - first < 2)
        return;
    CShapeDraw part = shape;
    part.points = shape.points + first;
    part.pointCount = end - first;
    strokePolyline(part, x, y, clip);
}

void CLinearBitmap::stampPolylineDirect(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    if (!usablePen(shape) || !shape.colour || shape.pointCount < 2)
        return;
    const std::int32_t weight = opacityWeight(shape.opacity * shape.colour->getOpacity());
    if (weight <= 0)
        return;
    const CBrush& pen = *shape.pen;
    const std::int32_t size = std::int32_t(pen.cellSize);
    const std::int32_t positions = 1 << pen.subPositionBits;
    const std::int32_t side = std::int32_t(pen.atlasSide());
    std::uint8_t colour[4];
    pixel::store(colour, shapeColour(shape));
    const auto stampAt = [&](double cornerX, double cornerY) {
        const double px = std::floor(cornerX), py = std::floor(cornerY);
        const std::int32_t subX = std::min(std::int32_t((cornerX - px) * positions), positions - 1);
        const std::int32_t subY = std::min(std::int32_t((cornerY - py) * positions), positions - 1);
        const std::uint8_t* cell = pen.atlasBytes() + std::intptr_t(subY) * size * side + subX * size;
        const std::int32_t left = std::int32_t(px), top = std::int32_t(py);
        for (std::int32_t j = std::max(0, clip.y - top); j < std::min(size, clip.y + clip.height - top); ++j)
            for (std::int32_t i = std::max(0, clip.x - left); i < std::min(size, clip.x + clip.width - left); ++i) {
                const std::int32_t s = cell[j * side + i];
                std::uint8_t* p = pixelAt(left + i, top + j);
                for (int b = 0; b < 3; ++b) {
                    const std::int64_t delta = std::int64_t(colour[b]) - p[b];
                    const std::int64_t step = weight >= kOpaqueWeight ? (delta * s) >> 8 : (delta * s * weight) >> 23;
                    p[b] = std::uint8_t(p[b] + step);
                }
            }
    };
    // Stamp corners may reach a stamp's width beyond the clip on every side.
    const CClipWindow window { double(clip.x - size), double(clip.y - size), double(clip.x + clip.width),
                               double(clip.y + clip.height) };
    double endX = 0.0, endY = 0.0;
    const bool lastKept = forEachClippedSegment(shape.points, shape.pointCount, x - pen.centreOffset, y - pen.centreOffset,
                                                window, [&](double x0, double y0, double x1, double y1) {
        const std::int64_t n = penStampCount(std::hypot(x1 - x0, y1 - y0), 3.0, pen.diameter);
        for (std::int64_t k = 0; k < n; ++k)
            stampAt(x0 + (x1 - x0) * double(k) / double(n), y0 + (y1 - y0) * double(k) / double(n));
        endX = x1;
        endY = y1;
    });
    if (lastKept)
        stampAt(endX, endY);
}

void CLinearBitmap::drawNothing(const CShapeDraw&, std::int32_t, std::int32_t, const CPixelRect&) {}

// --- One-pixel lines

void CLinearBitmap::drawPolyline(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    const std::int32_t weight = opacityWeight(shape.opacity);
    if (shape.pointCount < 2 || weight <= 0 || clip.isEmpty())
        return;
    const std::uint32_t colour = shapeColour(shape);
    std::uint8_t bytes[4];
    pixel::store(bytes, colour);
    const auto plot = [&](std::int32_t px, std::int32_t py) {
        if (weight >= kOpaqueWeight)
            pixel::store(pixelAt(px, py), colour);
        else
            pixel::blendFloored(pixelAt(px, py), bytes, weight, 15);
    };
    const CClipWindow window { double(clip.x), double(clip.y), clip.x + clip.width - kWindowInset,
                               clip.y + clip.height - kWindowInset };
    bool endDrawn = false;
    std::int32_t endX = 0, endY = 0;
    const bool lastKept = forEachClippedSegment(shape.points, shape.pointCount, x, y, window,
                                                [&](double x0, double y0, double x1, double y1) {
        std::int32_t px = std::int32_t(std::floor(x0)), py = std::int32_t(std::floor(y0));
        endX = std::int32_t(std::floor(x1));
        endY = std::int32_t(std::floor(y1));
        const std::int32_t dx = std::abs(endX - px), dy = -std::abs(endY - py);
        const std::int32_t sx = px < endX ? 1 : -1, sy = py < endY ? 1 : -1;
        // At the bitmap's edge the end pixel is drawn too: no following segment reaches it.
        const bool steep = -dy > dx;
        endDrawn = steep ? (endY == 0 || endY == height - 1) : (endX == 0 || endX == width - 1);
        for (std::int32_t error = dx + dy; px != endX || py != endY;) {
            plot(px, py);
            const std::int32_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                px += sx;
            }
            if (twice <= dx) {
                error += dx;
                py += sy;
            }
        }
        if (endDrawn)
            plot(endX, endY);
    });
    if (lastKept && !endDrawn)
        plot(endX, endY);
}

void CLinearBitmap::drawGraph(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    const std::int32_t weight = std::min(opacityWeight(shape.opacity), kWeightOne);
    if (shape.pointCount < 2 || weight <= 0 || clip.isEmpty())
        return;
    std::uint8_t rgb[4];
    pixel::store(rgb, shapeColour(shape));
    const CGraph graph(shape.points, shape.pointCount, x, y);
    std::int32_t first, end;
    graph.columnsIn(clip.x, clip.x + clip.width, first, end);
    for (std::int32_t i = first; i < end; ++i) {
        std::int32_t top, bottom;
        graph.run(i, top, bottom);
        drawVLine(graph.firstColumn + i, std::max(top, clip.y), std::min(bottom, clip.y + clip.height - 1), rgb[0],
                  rgb[1], rgb[2], weight);
    }
}

// --- Filled graphs

void CLinearBitmap::drawGraphFilled(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip)
{
    if (shape.pointCount < 2 || clip.isEmpty() || !spanList.growToAtLeast(clip.height))
        return;
    const CGradient gradient(shape, y, clip);
    const std::uint32_t colour = shapeColour(shape);
    for (std::int32_t r = 0; r < clip.height; ++r)
        spanList[r] = shape.weightMode ? std::uint32_t(gradient.weightAt(clip.y + r)) : gradient.colourAt(colour, clip.y + r);
    const std::uint32_t* rows = spanList.data() - clip.y; // indexed by bitmap row
    const std::int32_t weight = std::clamp(opacityWeight(shape.opacity), 0, kWeightOne - 1);
    const std::int32_t clipBottom = clip.y + clip.height; // exclusive
    const std::int32_t splitRow = gradient.splitRow;
    const bool between = shape.useSecondPoints && shape.secondPoints;
    const CGraph upper(shape.points, shape.pointCount, x, y);
    const CGraph lower(between ? shape.secondPoints : shape.points, shape.pointCount, x, y);
    std::int32_t first, end;
    upper.columnsIn(clip.x, clip.x + clip.width, first, end);
    for (std::int32_t i = first; i < end; ++i) {
        const std::int32_t column = upper.firstColumn + i;
        std::int32_t top, bottom;
        upper.run(i, top, bottom);
        std::int32_t lowTop = clipBottom, lowBottom = clipBottom;
        if (between)
            lower.run(i, lowTop, lowBottom);
        // The area: below the curve (down to the clip's bottom or the second curve), or in
        // weight mode toward the split row.
        std::int32_t areaTop = bottom + 1, areaEnd = between ? lowTop : clipBottom;
        bool fullAtBottom = true;
        if (shape.weightMode && !between) {
            if (top > splitRow) {
                areaTop = splitRow;
                areaEnd = top;
                fullAtBottom = false;
            } else {
                areaEnd = std::max(areaTop, splitRow + 1);
            }
        }
        const std::int32_t y1 = std::max(areaTop, clip.y), y2 = std::min(areaEnd, clipBottom);
        if (y1 < y2) {
            if (!shape.weightMode)
                blendColumnColours(column, y1, y2, rows + y1, weight);
            else if (!between)
                blendColumnMask(column, y1, y2, colour, rows + y1);
            else {
                const std::int32_t w0 = gradient.weightAt(areaTop), w1 = gradient.weightAt(areaEnd - 1);
                const std::int32_t step = areaEnd - areaTop > 1 ? (w1 - w0) / (areaEnd - areaTop - 1) : 0;
                blendColumnFade(column, y1, y2, colour, w0 + (y1 - areaTop) * step, w0 + (y2 - 1 - areaTop) * step);
            }
        }
        if (!shape.softEdge)
            continue;
        // The curve runs fade in from the side away from the area.
        const auto softEdge = [&](std::int32_t runTop, std::int32_t runBottom, bool full) {
            const std::int32_t r1 = std::max(runTop, clip.y), r2 = std::min(runBottom + 1, clipBottom);
            if (r1 >= r2)
                return;
            std::int32_t w0, dw;
            if (shape.weightMode) {
                softEdgeRamp(runTop, runBottom, r1, full, kWeightOne, w0, dw);
                blendColumnMaskRamp(column, r1, r2, colour, rows + r1, w0, dw);
            } else {
                softEdgeRamp(runTop, runBottom, r1, full, weight, w0, dw);
                blendColumnColoursRamp(column, r1, r2, rows + r1, w0, dw);
            }
        };
        softEdge(top, bottom, fullAtBottom);
        if (between)
            softEdge(lowTop, lowBottom, false);
    }
}

// --- Column painters

void CLinearBitmap::blendColumnMaskRamp(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour,
                                        const std::uint32_t* mask, std::int32_t w0, std::int32_t dw)
{
    for (std::int32_t i = 0; i < y2 - y1; ++i)
        blendPixel(pixelAt(x, y1 + i), colour, std::int32_t((std::int64_t(mask[i]) * (w0 + i * dw)) >> 15));
}

void CLinearBitmap::blendColumnColoursRamp(std::int32_t x, std::int32_t y1, std::int32_t y2,
                                           const std::uint32_t* colours, std::int32_t w0, std::int32_t dw)
{
    for (std::int32_t i = 0; i < y2 - y1; ++i)
        blendPixel(pixelAt(x, y1 + i), colours[i], w0 + i * dw);
}

void CLinearBitmap::blendColumnFade(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour,
                                    std::int32_t w0, std::int32_t w1)
{
    const std::int32_t rows = y2 - y1;
    const std::int32_t step = rows > 1 ? (w1 - w0) / (rows - 1) : 0;
    for (std::int32_t i = 0; i < rows; ++i)
        blendPixel(pixelAt(x, y1 + i), colour, w0 + i * step);
}

void CLinearBitmap::blendColumnMask(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour,
                                    const std::uint32_t* mask)
{
    for (std::int32_t i = 0; i < y2 - y1; ++i)
        blendPixel(pixelAt(x, y1 + i), colour, std::int32_t(mask[i]));
}

void CLinearBitmap::blendColumnColours(std::int32_t x, std::int32_t y1, std::int32_t y2, const std::uint32_t* colours,
                                       std::int32_t weight)
{
    for (std::int32_t i = 0; i < y2 - y1; ++i) {
        if (weight >= kOpaqueWeight)
            pixel::store(pixelAt(x, y1 + i), colours[i]);
        else
            blendPixel(pixelAt(x, y1 + i), colours[i], weight);
    }
}

} // namespace zel
