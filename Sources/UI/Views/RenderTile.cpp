#include "UI/Views/RenderTile.h"

#include <algorithm>
#include <cmath>

namespace zel {

bool CTileLayer::contains(const CView* view) const
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (views[i] == view)
            return true;
    }
    return false;
}

void CTileLayer::append(CView* view)
{
    if (views.growToHold(count))
        views[count++] = view;
}

void CTileLayer::remove(const CView* view)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (views[i] == view) {
            std::copy(views.data() + i + 1, views.data() + count, views.data() + i);
            --count;
            return;
        }
    }
}

void CPixelRectList::append(const CPixelRect& rect)
{
    if (items.growToHold(count))
        items[count++] = rect;
}

CRenderTile::CRenderTile(std::int32_t width, std::int32_t height) : tileWidth(width), tileHeight(height) {}

CRenderTile::~CRenderTile() = default;

void CRenderTile::keepStaticLayer()
{
    staticLayer.copyFrom(bitmap);
    if (!staticLayer.hasSizeOf(bitmap))
        discardCache();
}

CTileLayer* CRenderTile::findLayer(std::uint32_t zIndex) const
{
    auto* node = layers.find(zIndex);
    return node ? &node->value : nullptr;
}

void CRenderTile::beginPaint(const CPixelRect& update)
{
    updateRect = update;
    drawCount = 0;
}

void CRenderTile::addToDrawList(CView* view, const CPixelRect& rect, const CPixelRect& opaque)
{
    if (!drawViews.growToHold(drawCount) || !drawRects.growToHold(drawCount) || !opaqueRects.growToHold(drawCount))
        return;
    drawViews[drawCount] = view;
    // Views draw only inside their rectangle: it must not reach past the update or the pixels.
    drawRects[drawCount] = rect.intersect(updateRect).intersect(bitmap.getBounds());
    opaqueRects[drawCount] = opaque;
    ++drawCount;
}

CPixelRect CRenderTile::getPaintRect() const
{
    // A tile flagged without a rectangle (an invalidation) is repainted whole.
    if (!hasValidCache() || dirtyRect.isEmpty())
        return contentRect;
    const double left = std::floor(dirtyRect.x) - windowRect.x;
    const double top = std::floor(dirtyRect.y) - windowRect.y;
    const double right = std::ceil(dirtyRect.x + dirtyRect.width) - windowRect.x;
    const double bottom = std::ceil(dirtyRect.y + dirtyRect.height) - windowRect.y;
    // Clamped first, so that far-off rectangles cannot overflow the integers.
    const auto clampToTile = [](double v, std::int32_t limit) {
        return std::int32_t(std::clamp(v, -1.0, double(limit) + 1.0));
    };
    const std::int32_t x0 = clampToTile(left, contentRect.width);
    const std::int32_t y0 = clampToTile(top, contentRect.height);
    const CPixelRect dirtyPart { x0, y0, clampToTile(right, contentRect.width) - x0,
                                 clampToTile(bottom, contentRect.height) - y0 };
    const CPixelRect paint = dirtyPart.intersect(contentRect);
    return paint.isEmpty() ? CPixelRect {} : paint;
}

void subtractRect(const CPixelRect& a, const CPixelRect& b, CPixelRectList& out)
{
    const std::int32_t aRight = a.x + a.width;
    const std::int32_t aBottom = a.y + a.height;
    const std::int32_t bRight = b.x + b.width;
    const std::int32_t bBottom = b.y + b.height;
    if (!(aRight > b.x && aBottom > b.y && bRight > a.x && bBottom > a.y)) {
        out.append(a);
        return;
    }
    const std::int32_t left = std::max(a.x, b.x);
    const std::int32_t right = std::min(aRight, bRight);
    const std::int32_t top = std::max(a.y, b.y);
    const std::int32_t bottom = std::min(aBottom, bBottom);
    if (a.x < b.x)
        out.append({ a.x, a.y, b.x - a.x, a.height });
    if (aRight > bRight)
        out.append({ bRight, a.y, aRight - bRight, a.height });
    if (b.y > a.y)
        out.append({ left, a.y, right - left, top - a.y });
    if (aBottom > bBottom)
        out.append({ left, bottom, right - left, aBottom - bottom });
}

} // namespace zel
