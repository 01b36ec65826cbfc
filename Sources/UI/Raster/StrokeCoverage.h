#pragma once

#include "UI/Raster/PixelRect.h"

#include <cstdint>

namespace zel {

class CColor;
class CLinearBitmap;
struct CBrush;
struct CShapePoint;

// The coverage of one anti-aliased stroke, kept by a bitmap between strokes: a byte per pixel
// with a 16-pixel margin on every side, so stamps near the edges need no clipping. Stamps
// merge by maximum, so a pixel that several stamps cover is blended once, with the largest
// coverage. Each buffer row (bitmap row − 16) starts with two u32, the first covered and the
// end column (buffer columns, bitmap column + 16; first = all ones for an empty row), then
// width + 32 coverage bytes; bytes outside a row's range are stale.
class CStrokeCoverage {
public:
    static constexpr std::int32_t kMargin = 16;

    CStrokeCoverage() noexcept = default;
    ~CStrokeCoverage();
    CStrokeCoverage(const CStrokeCoverage&) = delete;
    CStrokeCoverage& operator=(const CStrokeCoverage&) = delete;

    // Follows the bitmap's size (the contents are not kept); false when memory ran out.
    bool setSize(std::int32_t newWidth, std::int32_t newHeight);

    // Empties every row, then stamps the pen along the polyline moved by (x, y).
    void addPolyline(const CBrush& pen, const CShapePoint* points, std::int32_t count, double x, double y);
    // Blends the coverage inside the clip into the bitmap; bytes below 3 are skipped.
    void fill(CLinearBitmap& bitmap, const CPixelRect& clip, const CColor& colour, std::uint32_t level,
              double opacity) const;

    // The covered range of a bitmap row, as bitmap columns (first >= end when empty).
    void getRowRange(std::int32_t row, std::int32_t& first, std::int32_t& end) const noexcept;
    // The coverage bytes of a bitmap row, indexed by bitmap column (valid inside its range).
    const std::uint8_t* rowCoverage(std::int32_t row) const noexcept { return rowStart(row + kMargin) + 8 + kMargin; }

private:
    static constexpr std::uint32_t kEmptyRow = 0xFFFFFFFFu;
    static constexpr int kPositionBits = 20;

    std::uint8_t* rowStart(std::int32_t bufferRow) const noexcept
    {
        return buffer + std::intptr_t(bufferRow) * rowLength;
    }
    void clearRows() noexcept;
    // Merges the cell of the fixed-point position's sub-position at its whole-pixel part.
    void stamp(std::int64_t fixedX, std::int64_t fixedY) noexcept;

    const std::uint8_t* stampAtlas = nullptr;
    std::int32_t atlasRowLength = 0;
    std::int32_t stampSize = 0;
    std::int32_t subPixelBits = 0;
    std::int32_t subPixelMask = 0;
    std::int32_t positionShift = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* buffer = nullptr;
    std::int32_t rowLength = 0;
};

} // namespace zel
