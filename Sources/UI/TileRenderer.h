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

    // The window's size in pixels and its pixel scale.
    void resize(CView* root, double width, double height, double scale);
    const CLayoutRect& getExtent() const noexcept { return extent; }
    // The topmost view under a window pixel; this build keeps no views and finds none.
    CView* findObjectAt(bool hintMode, bool skipClickThrough, double x, double y) const;

private:
    void unite(const CLayoutRect& rect);

    CLayoutRect dirtyBounds;
    CLayoutRect extent;
};

} // namespace zel
