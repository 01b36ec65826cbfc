#include "UI/Raster/LinearBitmapDC.h"

#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Platform/PlatformView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The multiple of b at or below v, and at or above v (truncating division, as the grid of
// window pixels never goes negative).
std::int32_t blockFloor(std::int32_t v, std::int32_t b) { return v - v % b; }
std::int32_t blockCeil(std::int32_t v, std::int32_t b) { return blockFloor(v + b - 1, b); }

} // namespace

CLinearBitmapDC::~CLinearBitmapDC() = default;

CError* CLinearBitmapDC::setSize(std::int32_t newWidth, std::int32_t newHeight, bool)
{
    return CLinearBitmap::setSize(newWidth, newHeight, false);
}

void CLinearBitmapDC::releaseImage()
{
    if (CError* error = CLinearBitmap::setSize(0, 0, false))
        destroyError(error); // freeing asks for no memory: nothing to tell
}

bool CLinearBitmapDC::getHandOver(const CPixelRect& dirty, CHandOverRect& out) const
{
    const CPixelRect shown = placement.intersect(dirty);
    if (shown.isEmpty() || !pixels)
        return false;
    const std::int32_t b = blockSize > 0 ? blockSize : 1;
    const std::int32_t left = blockFloor(shown.x, b);
    const std::int32_t top = blockFloor(shown.y, b);
    const std::int32_t right = blockCeil(shown.x + shown.width, b);
    const std::int32_t bottom = blockCeil(shown.y + shown.height, b);
    // A placement off the block grid must not widen the region past the pixels.
    const CPixelRect widened { left - placement.x, top - placement.y, right - left, bottom - top };
    out.source = widened.intersect(getBounds());
    if (out.source.isEmpty())
        return false;
    const std::int32_t x = out.source.x + placement.x;
    const std::int32_t y = out.source.y + placement.y;
    if (scale == 1.0) {
        out.destination = CPixelRect { x, y, out.source.width, out.source.height };
    } else {
        out.destination = CPixelRect { roundHalfAway(x / scale), roundHalfAway(y / scale),
                                       roundHalfAway(out.source.width / scale),
                                       roundHalfAway(out.source.height / scale) };
    }
    return true;
}

void CLinearBitmapDC::drawToWindow(CPlatformView* view, const CPixelRect& dirty)
{
    CHandOverRect region;
    if (!view || !getHandOver(dirty, region))
        return;
    const double backing = view->backingScaleFactor();
    const CPixelRect& d = region.destination;
    const std::int32_t x = roundHalfAway(d.x * backing);
    const std::int32_t y = roundHalfAway(d.y * backing);
    const std::int32_t w = roundHalfAway((d.x + d.width) * backing) - x;
    const std::int32_t h = roundHalfAway((d.y + d.height) * backing) - y;
    const CPixelRect& s = region.source;
    if (w == s.width && h == s.height) {
        view->drawPixels(pixelAt(s.x, s.y), stride, x, y, w, h);
        return;
    }
    // Backing pixels of another density than the bitmap's: nearest-neighbour resampling.
    if (w < 1 || h < 1)
        return;
    // Without memory for the copy nothing is drawn, as the size check below finds; the next
    // paint tries again.
    if (CError* error = scaled.setSize(std::max(w, scaled.getWidth()), std::max(h, scaled.getHeight()), false))
        destroyError(error);
    if (scaled.getWidth() < w || scaled.getHeight() < h)
        return;
    for (std::int32_t row = 0; row < h; ++row) {
        const std::int32_t sy = s.y + std::min(std::int32_t(std::int64_t(row) * s.height / h), s.height - 1);
        std::uint8_t* to = scaled.pixelAt(0, row);
        for (std::int32_t col = 0; col < w; ++col) {
            const std::int32_t sx = s.x + std::min(std::int32_t(std::int64_t(col) * s.width / w), s.width - 1);
            std::memcpy(to + std::ptrdiff_t(col) * 4, pixelAt(sx, sy), 4);
        }
    }
    view->drawPixels(scaled.getPixels(), scaled.getStride(), x, y, w, h);
}

} // namespace zel
