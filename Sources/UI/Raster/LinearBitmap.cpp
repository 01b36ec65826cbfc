#include "UI/Raster/LinearBitmap.h"

#include "Core/Error.h"
#include "Other/Color.h"
#include "Other/GfxRounding.h"
#include "UI/Raster/PixelBlend.h"
#include "UI/Raster/PixelKernels.h"
#include "UI/Raster/StrokeCoverage.h"

#include <cstdio>
#include <cstring>

namespace zel {

namespace {

std::uint32_t opaquePixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    const std::uint8_t bytes[4] = { std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), 255 };
    return pixel::load(bytes);
}

} // namespace

CLinearBitmap::~CLinearBitmap()
{
    freePixels();
    delete strokeCoverage;
}

void CLinearBitmap::freePixels() noexcept
{
    if (pixels)
        memFree(pixels);
    pixels = nullptr;
}

CError* CLinearBitmap::setSize(std::int32_t newWidth, std::int32_t newHeight, bool clear)
{
    if (newWidth == width && newHeight == height)
        return nullptr;
    freePixels();
    width = height = stride = 0;
    if (newWidth <= 0 || newHeight <= 0)
        return nullptr;
    const std::size_t bytes = std::size_t(newWidth) * 4 * std::size_t(newHeight);
    pixels = static_cast<std::uint8_t*>(memAlloc(bytes));
    if (!pixels) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "@zelstr_CLinearBitmap_setSize_OutOfMemory Not enough memory for a bitmap of %d x %d pixels.",
                      int(newWidth), int(newHeight));
        return addError(nullptr, ZEL_HERE, emptyString, message);
    }
    width = newWidth;
    height = newHeight;
    stride = newWidth * 4;
    if (clear)
        std::memset(pixels, 0, bytes);
    return nullptr;
}

void CLinearBitmap::fillRect(const CPixelRect& rect, const CColor& colour, std::uint32_t level, double opacity)
{
    const std::int32_t weight = opacityWeight(opacity * colour.getOpacity());
    if (weight < kMinDrawWeight || rect.isEmpty())
        return;
    const std::uint32_t value = level < 256 && colour.getRamp() ? pixel::load(colour.getEntry(std::int32_t(level))) | 0xFF000000u
                                                                 : 0xFFFFFFFFu;
    const CPixelKernels& k = pixelKernels();
    for (std::int32_t row = 0; row < rect.height; ++row) {
        std::uint8_t* p = pixelAt(rect.x, rect.y + row);
        if (weight < kOpaqueWeight)
            k.blendColour(p, value, rect.width, weight);
        else
            k.fill(p, value, rect.width);
    }
}

void CLinearBitmap::xorRect(const CPixelRect& rect, std::uint8_t alpha, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue)
{
    if (rect.isEmpty())
        return;
    const std::uint8_t bytes[4] = { red, green, blue, alpha };
    const std::uint32_t value = pixel::load(bytes);
    const CPixelKernels& k = pixelKernels();
    for (std::int32_t row = 0; row < rect.height; ++row)
        k.xorPixels(pixelAt(rect.x, rect.y + row), value, rect.width);
}

void CLinearBitmap::drawHLine(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint32_t red, std::uint32_t green,
                              std::uint32_t blue, std::int32_t weight)
{
    if (x2 < x1)
        return;
    const std::uint32_t value = opaquePixel(red, green, blue);
    const CPixelKernels& k = pixelKernels();
    if (weight >= kOpaqueWeight)
        k.fill(pixelAt(x1, y), value, x2 - x1 + 1);
    else
        k.blendColour(pixelAt(x1, y), value, x2 - x1 + 1, weight);
}

void CLinearBitmap::drawVLine(std::int32_t x, std::int32_t y1, std::int32_t y2, std::uint32_t red, std::uint32_t green,
                              std::uint32_t blue, std::int32_t weight)
{
    if (y2 < y1)
        return;
    const std::uint32_t value = opaquePixel(red, green, blue);
    const CPixelKernels& k = pixelKernels();
    for (std::int32_t row = y1; row <= y2; ++row) {
        if (weight >= kOpaqueWeight)
            pixel::store(pixelAt(x, row), value);
        else
            k.blendColour(pixelAt(x, row), value, 1, weight);
    }
}

bool CLinearBitmap::matchSize(const CLinearBitmap& source)
{
    if (source.width != width || source.height != height) {
        if (CError* e = setSize(source.width, source.height, false)) {
            destroyError(e); // no memory for that size, which false says
            return false;
        }
    }
    return pixels || (width == 0 && height == 0);
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    if (!matchSize(source) || !pixels)
        return;
    if (stride == source.stride) {
        std::memcpy(pixels, source.pixels, std::size_t(stride) * std::size_t(height));
        return;
    }
    for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(pixelAt(0, row), source.pixelAt(0, row), std::size_t(width) * 4);
}

void CLinearBitmap::copyRectFrom(const CLinearBitmap& source, const CPixelRect& rect)
{
    if (!matchSize(source) || !pixels || rect.height < 1)
        return;
    if (stride == source.stride && rect.width == width && rect.height == height) {
        std::memcpy(pixels, source.pixels, std::size_t(stride) * std::size_t(rect.height));
        return;
    }
    for (std::int32_t row = rect.y; row < rect.y + rect.height; ++row)
        std::memcpy(pixelAt(rect.x, row), source.pixelAt(rect.x, row), std::size_t(rect.width) * 4);
}

void CLinearBitmap::blit(const CLinearBitmap& source, std::int32_t offsetX, std::int32_t offsetY,
                         const CPixelRect& sourceRect)
{
    std::int32_t dx = offsetX + sourceRect.x;
    std::int32_t dy = offsetY + sourceRect.y;
    std::int32_t sx = sourceRect.x;
    std::int32_t sy = sourceRect.y;
    std::int32_t w = sourceRect.width;
    std::int32_t h = sourceRect.height;
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (dx + w > width)
        w = width - dx;
    if (dy + h > height)
        h = height - dy;
    if (w < 1 || h < 1)
        return;
    for (std::int32_t row = 0; row < h; ++row)
        std::memcpy(pixelAt(dx, dy + row), source.pixelAt(sx, sy + row), std::size_t(w) * 4);
}

void CLinearBitmap::blendPixels(const CLinearBitmap& source, const CPixelRect& rect, std::int32_t weight)
{
    const CPixelKernels& k = pixelKernels();
    for (std::int32_t row = rect.y; row < rect.y + rect.height; ++row)
        k.blend(pixelAt(rect.x, row), source.pixelAt(rect.x, row), rect.width, weight);
}

void CLinearBitmap::blendFrom(const CLinearBitmap& source, double opacity)
{
    if (width < 1 || source.width != width || source.height != height)
        return;
    const std::int32_t weight = opacityWeight(opacity);
    if (weight < kMinDrawWeight)
        return;
    if (weight >= kOpaqueWeight)
        copyFrom(source);
    else
        blendPixels(source, getBounds(), weight);
}

void CLinearBitmap::blendRectFrom(const CLinearBitmap& source, const CPixelRect& rect, double opacity)
{
    if (rect.width < 1 || source.width != width || source.height != height)
        return;
    const std::int32_t weight = opacityWeight(opacity);
    if (weight < kMinDrawWeight)
        return;
    if (weight >= kOpaqueWeight)
        copyRectFrom(source, rect);
    else
        blendPixels(source, rect, weight);
}

void CLinearBitmap::brighten()
{
    if (!pixels)
        return;
    const CPixelKernels& k = pixelKernels();
    for (std::int32_t row = 0; row < height; ++row)
        k.brighten(pixelAt(0, row), std::size_t(width) * 4);
}

} // namespace zel
