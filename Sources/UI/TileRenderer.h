#pragma once

#include "UI/ViewAreaUpdateHandler.h"

namespace zel {

class CView;

// The sector map of a window tree, owned by its root view. Views report here where they draw
// and what must be repainted; this build keeps the dirty bounds, the union of every rectangle
// reported since the window last took them, for the window renderer to paint.
class CTileRenderer {
public:
    // A view's area moved from one rectangle to another (pixels).
    void moveArea(CView* view, const CLayoutRect& previous, const CLayoutRect& next);
    // Repaint under the rectangle; rectangles under 1e-5 wide or high are ignored.
    void invalidateRect(const CLayoutRect& rect, CView* view);
    // A view leaves the tree: what it covered is repainted.
    void removeView(CView* view, const CLayoutRect& rect);

    // The dirty bounds for a paint; none are left.
    CLayoutRect takeDirtyBounds() noexcept;

private:
    void unite(const CLayoutRect& rect);

    CLayoutRect dirtyBounds;
};

} // namespace zel
