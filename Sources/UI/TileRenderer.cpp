/*
 * Keeps one dirty rectangle: every moved, invalidated or removed area is merged into the smallest
 * rectangle that encloses all of them. takeDirtyBounds hands that rectangle out and clears it, and
 * resize only records the window's extent.
 */
#include "UI/TileRenderer.h"

#include <algorithm>

namespace zel {

void CTileRenderer::unite(const CLayoutRect& rect)
{
    // A rectangle that isEmpty reports adds nothing, so a zero-sized rectangle cannot stretch the
    // bounds towards its position.
    if (rect.isEmpty())
        return;
    // With nothing collected yet, the rectangle is taken as it is and not merged with the empty
    // default.
    if (dirtyBounds.isEmpty()) {
        dirtyBounds = rect;
        return;
    }
    // Example: (0,0,10,10) united with (5,5,10,10) gives x0=y0=0 and x1=y1=15, so the result is
    // (0,0,15,15).
    const double x0 = std::min(dirtyBounds.x, rect.x);
    const double y0 = std::min(dirtyBounds.y, rect.y);
    const double x1 = std::max(dirtyBounds.x + dirtyBounds.width, rect.x + rect.width);
    const double y1 = std::max(dirtyBounds.y + dirtyBounds.height, rect.y + rect.height);
    dirtyBounds = CLayoutRect { x0, y0, x1 - x0, y1 - y0 };
}

void CTileRenderer::moveArea(CView*, const CLayoutRect& previous, const CLayoutRect& next)
{
    // Both rectangles are repainted, the one the view left and the one it now covers.
    unite(previous);
    unite(next);
}

void CTileRenderer::invalidateRect(const CLayoutRect& rect, CView*) { unite(rect); }

void CTileRenderer::removeView(CView*, const CLayoutRect& rect) { unite(rect); }

CLayoutRect CTileRenderer::takeDirtyBounds() noexcept
{
    const CLayoutRect taken = dirtyBounds;
    // Resetting to the default rectangle makes the next report start a fresh union.
    dirtyBounds = CLayoutRect {};
    return taken;
}

void CTileRenderer::resize(CView*, double width, double height, double) { extent = CLayoutRect { 0.0, 0.0, width, height }; }

CView* CTileRenderer::findObjectAt(bool, bool, double, double) const { return nullptr; }

} // namespace zel
