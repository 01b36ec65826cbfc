#pragma once

#include "Core/CheckedObject.h"
#include "UI/PixelRect.h"

#include <cstdint>

namespace zel {

class CColor;
class CError;
struct CLayerDrawInfo;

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
    // undefined. Always null: a bitmap whose memory cannot be had is left empty.
    virtual CError* setSize(std::int32_t newWidth, std::int32_t newHeight, bool clear);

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

    // Copies the whole source, resizing this bitmap to it first.
    void copyFrom(const CLinearBitmap& source);
    // Resizes like copyFrom, then copies the rect to the same place.
    void copyRectFrom(const CLinearBitmap& source, const CPixelRect& rect);
    // Copies the source rect to (offsetX + rect x, offsetY + rect y), clipped to this bitmap.
    void blit(const CLinearBitmap& source, std::int32_t offsetX, std::int32_t offsetY, const CPixelRect& sourceRect);
    // Blends the source pixels at the same places (both bitmaps of one size, else nothing).
    void blendFrom(const CLinearBitmap& source, double opacity);
    void blendRectFrom(const CLinearBitmap& source, const CPixelRect& rect, double opacity);
    // Raises every byte below 240 by 16.
    void brighten();

    // Draws a prepared layer with its image origin at (x, y), clipped to `clip`.
    void drawLayer(const CLayerDrawInfo& info, std::int32_t x, std::int32_t y, const CPixelRect& clip);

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
};

} // namespace zel
