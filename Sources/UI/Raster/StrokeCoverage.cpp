/*
 * Builds the anti-aliased coverage of one pen stroke in a byte buffer with a margin on every side,
 * then blends that coverage into a bitmap. addPolyline loads the pen's stamp atlas and sub-pixel
 * settings and empties every row. It then walks each clipped segment in fixed point with 20
 * fraction bits and calls stamp at evenly spaced positions. stamp merges one atlas cell per row by
 * maximum and widens the covered range kept in the row's two-u32 header. fill reads those ranges
 * back as bitmap columns and blends each byte of at least kMinCoverage, so it draws what the last
 * addPolyline left; setSize must succeed before a stroke is added.
 */
#include "UI/Raster/StrokeCoverage.h"

#include "Core/Rounding.h"
#include "Core/ZelMemAllocator.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/PixelBlend.h"
#include "UI/Raster/SegmentClip.h"
#include "UI/Raster/ShapeDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// Stamps are spaced by the pen's diameter over this.
constexpr double kStampsPerDiameter = 3.7;
// Coverage bytes below this leave the pixel alone.
constexpr std::uint8_t kMinCoverage = 3;

std::uint32_t loadU32(const std::uint8_t* p) noexcept { return pixel::load(p); }
void storeU32(std::uint8_t* p, std::uint32_t v) noexcept { pixel::store(p, v); }

} // namespace

CStrokeCoverage::~CStrokeCoverage()
{
    if (buffer)
        memFree(buffer);
}

// A repeat of the current size keeps the buffer and its bytes. Any other size frees the buffer and
// allocates again, with negative sizes taken as 0. Each row holds 8 header bytes plus width + 32
// coverage bytes, and there are height + 32 rows. For example, 100 × 50 gives rowLength 140 and 82
// rows. After a failed allocation every size is 0.
bool CStrokeCoverage::setSize(std::int32_t newWidth, std::int32_t newHeight)
{
    if (buffer && newWidth == width && newHeight == height)
        return true;
    if (buffer)
        memFree(buffer);
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    rowLength = width + 2 * kMargin + 8;
    buffer = static_cast<std::uint8_t*>(memAlloc(std::size_t(rowLength) * std::size_t(height + 2 * kMargin)));
    if (!buffer)
        width = height = rowLength = 0;
    return buffer != nullptr;
}

// Only each row's first word is set to kEmptyRow; the end word and the bytes stay stale, because
// stamp and getRowRange read them only when the first word says the row is in use.
void CStrokeCoverage::clearRows() noexcept
{
    for (std::int32_t r = 0; r < height + 2 * kMargin; ++r)
        storeU32(rowStart(r), kEmptyRow);
}

void CStrokeCoverage::getRowRange(std::int32_t row, std::int32_t& first, std::int32_t& end) const noexcept
{
    // Bitmap row r is buffer row r + 16, and buffer columns are shifted back by kMargin. An empty
    // row gives first = end = 0, so callers' loops run zero times.
    const std::uint8_t* start = rowStart(row + kMargin);
    const std::uint32_t bufferFirst = loadU32(start);
    first = bufferFirst == kEmptyRow ? 0 : std::int32_t(bufferFirst) - kMargin;
    end = bufferFirst == kEmptyRow ? 0 : std::int32_t(loadU32(start + 4)) - kMargin;
}

void CStrokeCoverage::stamp(std::int64_t fixedX, std::int64_t fixedY) noexcept
{
    // fixedX has kPositionBits fraction bits, and the top subPixelBits of them choose the atlas
    // cell. With 2 sub-pixel bits, positionShift is 18, and (fixedX >> 18) & 3 gives the
    // quarter-pixel step.
    const std::int32_t subX = std::int32_t(fixedX >> positionShift) & subPixelMask;
    const std::int32_t subY = std::int32_t(fixedY >> positionShift) & subPixelMask;
    // The clip window keeps corners inside; the clamp only absorbs the rounding of long steps.
    const std::int32_t px = std::int32_t(std::clamp<std::int64_t>(fixedX >> kPositionBits, 0, width + 2 * kMargin - stampSize));
    const std::int32_t py = std::int32_t(std::clamp<std::int64_t>(fixedY >> kPositionBits, 0, height + 2 * kMargin - stampSize));
    // The atlas has one band of stampSize rows for each subY and one cell of stampSize columns for
    // each subX. With stampSize 5 and 2 sub-pixel bits, atlasRowLength is 20, and subX 3, subY 1
    // starts at byte 1·5·20 + 15 = 115.
    const std::uint8_t* cell = stampAtlas + std::intptr_t(subY) * stampSize * atlasRowLength + subX * stampSize;
    const std::uint32_t stampEnd = std::uint32_t(px + stampSize);
    for (std::int32_t j = 0; j < stampSize; ++j, cell += atlasRowLength) {
        std::uint8_t* row = rowStart(py + j);
        std::uint8_t* bytes = row + 8;
        const std::uint32_t first = loadU32(row);
        const std::uint32_t end = loadU32(row + 4);
        // A row not yet used takes the cell as it is, and the cell's span becomes its range.
        if (first == kEmptyRow) {
            std::memcpy(bytes + px, cell, std::size_t(stampSize));
            storeU32(row, std::uint32_t(px));
            storeU32(row + 4, stampEnd);
            continue;
        }
        // Bytes between the old range and the stamp are stale: zero them.
        if (std::uint32_t(px) > end)
            std::memset(bytes + end, 0, px - end);
        if (stampEnd < first)
            std::memset(bytes + stampEnd, 0, first - stampEnd);
        // Inside the old range the larger coverage wins; outside it the bytes are stale (or were
        // just zeroed), so the cell's byte replaces them.
        for (std::int32_t i = 0; i < stampSize; ++i) {
            const std::uint32_t column = std::uint32_t(px + i);
            std::uint8_t& b = bytes[column];
            b = column >= first && column < end ? std::max(b, cell[i]) : cell[i];
        }
        // The range becomes the union of the old range and the stamp, and the memsets above keep
        // every byte in it defined.
        storeU32(row, std::min(first, std::uint32_t(px)));
        storeU32(row + 4, std::max(end, stampEnd));
    }
}

void CStrokeCoverage::addPolyline(const CBrush& pen, const CShapePoint* points, std::int32_t count, double x, double y)
{
    // The pen's stamp layout is read again on every call, so one coverage object can serve pens of
    // different cell sizes and sub-pixel precisions.
    stampAtlas = pen.atlasBytes();
    stampSize = std::int32_t(pen.cellSize);
    subPixelBits = std::int32_t(pen.subPositionBits);
    subPixelMask = (1 << subPixelBits) - 1;
    positionShift = kPositionBits - subPixelBits;
    atlasRowLength = stampSize << subPixelBits;
    // Rows are emptied before the early return, so a polyline with fewer than two points leaves no
    // coverage from the stroke before it.
    clearRows();
    if (count < 2 || !buffer)
        return;

    // kOne is 2^20 = 1048576, one pixel in fixed point.
    constexpr double kOne = double(1 << kPositionBits);
    // Adding kMargin moves points into buffer columns, and subtracting centreOffset turns a pen
    // centre into the top-left corner of its cell.
    const double dx = x + kMargin - pen.centreOffset;
    const double dy = y + kMargin - pen.centreOffset;
    // Corners clipped to this window keep the clamp in stamp from moving the pen except for
    // rounding.
    const CClipWindow window { kWindowInset, kWindowInset, width + 2 * kMargin - stampSize - kWindowInset,
                               height + 2 * kMargin - stampSize - kWindowInset };
    double endX = 0.0, endY = 0.0;
    const bool lastKept = forEachClippedSegment(points, count, dx, dy, window, [&](double x0, double y0, double x1, double y1) {
        // For example, with a pen of diameter 2, a segment of length 10 gets floor(10 · 3.7 / 2) =
        // 18 stamps, capped at 64 · 11 = 704.
        const std::int64_t n = penStampCount(std::hypot(x1 - x0, y1 - y0), kStampsPerDiameter, pen.diameter);
        const std::int64_t stepX = roundToInt64((x1 - x0) * kOne / double(n));
        const std::int64_t stepY = roundToInt64((y1 - y0) * kOne / double(n));
        std::int64_t fx = std::int64_t(std::floor(x0 * kOne));
        std::int64_t fy = std::int64_t(std::floor(y0 * kOne));
        // Stamps start at the segment's start and stop one step short of its end; the next
        // segment, or the final stamp below, covers that end.
        for (std::int64_t k = 0; k < n; ++k, fx += stepX, fy += stepY)
            stamp(fx, fy);
        endX = x1;
        endY = y1;
    });
    // The end of the last segment is stamped only when that segment was kept. endX and endY then
    // hold its clipped end.
    if (lastKept)
        stamp(std::int64_t(std::floor(endX * kOne)), std::int64_t(std::floor(endY * kOne)));
}

void CStrokeCoverage::fill(CLinearBitmap& bitmap, const CPixelRect& clip, const CColor& colour, std::uint32_t level,
                           double opacity) const
{
    const std::uint8_t white[4] = { 255, 255, 255, 255 };
    std::uint8_t rgb[4];
    // A ramp entry is used only when level is below 256 and the colour has a ramp; otherwise white
    // is used. Alpha is forced to 255.
    std::memcpy(rgb, level < 256 && colour.getRamp() ? colour.getEntry(std::int32_t(level)) : white, 4);
    rgb[3] = 255;
    // The combined opacity becomes a 0..128 factor; for example, opacity 0.5 with colour opacity 1
    // gives 64. The blend weight coverage · q is then at most 255 · 128.
    const std::int32_t q = std::clamp(roundHalfAway(opacity * 128.0 * colour.getOpacity()), 0, 128);
    const std::int32_t top = std::max(clip.y, 0);
    const std::int32_t bottom = std::min({ clip.y + clip.height, height, bitmap.getHeight() });
    for (std::int32_t row = top; row < bottom; ++row) {
        std::int32_t first, end;
        getRowRange(row, first, end);
        // The covered range is clipped to the clip rectangle, the coverage width and the bitmap,
        // so only defined coverage bytes are read.
        first = std::max({ first, clip.x, 0 });
        end = std::min({ end, clip.x + clip.width, width, bitmap.getWidth() });
        const std::uint8_t* coverage = rowCoverage(row);
        for (std::int32_t column = first; column < end; ++column)
            if (coverage[column] >= kMinCoverage)
                pixel::blendRounded(bitmap.pixelAt(column, row), rgb, coverage[column] * q);
    }
}

} // namespace zel
