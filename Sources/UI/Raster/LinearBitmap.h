#pragma once

#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "UI/Raster/PixelRect.h"

#include <cstdint>

namespace zel {

class CColor;
class CError;
class CStrokeCoverage;
struct CLayerDrawInfo;
struct CShapeDraw;

// The software raster every view paints into: 32-bit pixels in memory, rows top to bottom,
// bytes red, green, blue, X (X is not shown; fills write 255 there, blends treat it like a
// colour byte). Opacities become weights in 1/32768: below 129 nothing is drawn, from 32640
// on the colour is stored unchanged, in between every byte is blended with the rounding
// multiply-high. Only blit clips: callers intersect rectangles with the bitmap first. No
// lock: one thread draws into a bitmap at a time.
class CLinearBitmap : public CCheckedObject {
public:
    CLinearBitmap() noexcept = default;
    ~CLinearBitmap() override;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;

    // Reallocates for a new size (nothing happens for the current size, even with clear);
    // a width or height of 0 makes the bitmap empty. New pixels are zero with clear, else
    // undefined. A bitmap whose memory cannot be had is left empty, and the error says so:
    // nothing may be drawn into it at the size asked for.
    [[nodiscard]] virtual CError* setSize(std::int32_t newWidth, std::int32_t newHeight, bool clear);

    // Fills with ramp entry `level` of the colour (white for level 256 and above or a
    // colour without ramp), at opacity × the colour's opacity.
    void fillRect(const CPixelRect& rect, const CColor& colour, std::uint32_t level, double opacity);
    // XORs every pixel with the bytes red, green, blue, alpha; twice restores the pixels.
    void xorRect(const CPixelRect& rect, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // Pixels x1..x2 of row y (or rows y1..y2 of column x), both ends included, set to the
    // colour from weight 32640 on, else blended with the weight; the caller skips weights
    // below 129.
    void drawHLine(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint32_t red, std::uint32_t green,
                   std::uint32_t blue, std::int32_t weight);
    void drawVLine(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t red, std::uint32_t green,
                   std::uint32_t blue, std::int32_t weight);

    // Copies the whole source, resizing this bitmap to it first. Without memory for the new
    // size nothing is copied and the bitmap is left empty: hasSizeOf(source) tells.
    void copyFrom(const CLinearBitmap& source);
    // Resizes like copyFrom, then copies the rect to the same place.
    void copyRectFrom(const CLinearBitmap& source, const CPixelRect& rect);
    bool hasSizeOf(const CLinearBitmap& other) const noexcept
    {
        return width == other.width && height == other.height;
    }
    // Copies the source rect to (offsetX + rect x, offsetY + rect y), clipped to this bitmap.
    void blit(const CLinearBitmap& source, std::int32_t offsetX, std::int32_t offsetY, const CPixelRect& sourceRect);
    // Blends the source pixels at the same places (both bitmaps of one size, else nothing).
    void blendFrom(const CLinearBitmap& source, double opacity);
    void blendRectFrom(const CLinearBitmap& source, const CPixelRect& rect, double opacity);
    // Raises every byte below 240 by 16.
    void brighten();

    // Draws a prepared layer with its image origin at (x, y), clipped to `clip`.
    void drawLayer(const CLayerDrawInfo& info, std::int32_t x, std::int32_t y, const CPixelRect& clip);

    // --- Vector shapes (LinearBitmapShapes.cpp): the routines a CShapeDraw names. Points are
    // moved by (x, y); nothing is drawn outside the clip, which lies inside the bitmap.

    // Anti-aliased strokes with the shape's pen: every covered pixel is blended once, with
    // the largest coverage any stamp gave it.
    void strokePolyline(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // The same for a graph (one point per column), stroking only the points near the clip.
    void strokeGraph(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // One-pixel lines between the points, without anti-aliasing.
    void drawPolyline(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // A one-pixel graph line without gaps: each column's run reaches half-way to its neighbours.
    void drawGraph(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // A graph whose area (below it, toward the split row, or down to the second curve) is
    // filled with the vertical gradient of the shape.
    void drawGraphFilled(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // The pen stamped straight into the pixels along the points; overlapping stamps add up.
    void stampPolylineDirect(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);
    // The routine of a shape that has nothing to draw.
    void drawNothing(const CShapeDraw& shape, std::int32_t x, std::int32_t y, const CPixelRect& clip);

    // Column painters: rows y1 to y2 - 1 of column x blended toward a colour (a pixel value,
    // byte 3 = 255) with per-row weights in 1/32768, by the rounded formula.
    // Weight of row i: (mask[i] × (w0 + i × dw)) >> 15.
    void blendColumnMaskRamp(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour,
                             const std::uint32_t* mask, std::int32_t w0, std::int32_t dw);
    // colours[i] with weight w0 + i × dw.
    void blendColumnColoursRamp(std::int32_t x, std::int32_t y1, std::int32_t y2, const std::uint32_t* colours,
                                std::int32_t w0, std::int32_t dw);
    // w0 at the first row to w1 at the last, in equal integer steps.
    void blendColumnFade(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour, std::int32_t w0,
                         std::int32_t w1);
    // Weight mask[i].
    void blendColumnMask(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t colour,
                         const std::uint32_t* mask);
    // colours[i] with the fixed weight; from 32640 on the colours are stored.
    void blendColumnColours(std::int32_t x, std::int32_t y1, std::int32_t y2, const std::uint32_t* colours,
                            std::int32_t weight);

    // The coverage of the last stroke (null before the first).
    const CStrokeCoverage* getStrokeCoverage() const noexcept { return strokeCoverage; }

    std::uint8_t* getPixels() noexcept { return pixels; }
    const std::uint8_t* getPixels() const noexcept { return pixels; }
    std::uint8_t* pixelAt(std::int32_t px, std::int32_t py) noexcept
    {
        return pixels + std::intptr_t(py) * stride + std::intptr_t(px) * 4;
    }
    const std::uint8_t* pixelAt(std::int32_t px, std::int32_t py) const noexcept
    {
        return pixels + std::intptr_t(py) * stride + std::intptr_t(px) * 4;
    }
    std::int32_t getWidth() const noexcept { return width; }
    std::int32_t getHeight() const noexcept { return height; }
    std::int32_t getStride() const noexcept { return stride; }
    CPixelRect getBounds() const noexcept { return { 0, 0, width, height }; }

protected:
    // A derived bitmap whose pixels belong to a platform image sets these itself (and
    // clears `pixels` before this destructor would free them).
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

private:
    void freePixels() noexcept;
    // Resizes to the source when the sizes differ; false when that left no room.
    bool matchSize(const CLinearBitmap& source);
    void blendPixels(const CLinearBitmap& source, const CPixelRect& rect, std::int32_t weight);
    CStrokeCoverage* strokeCoverage = nullptr;
    // Per-row scratch of the filled graphs; keeps its capacity.
    CArray<std::uint32_t> spanList;
};

} // namespace zel
