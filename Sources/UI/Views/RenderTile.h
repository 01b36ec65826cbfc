#pragma once

#include "Core/Array.h"
#include "Core/TreeMap.h"
#include "UI/Raster/DrawContext.h"
#include "UI/Raster/LinearBitmapDC.h"
#include "UI/Views/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace zel {

class CString;
class CView;

// The views of one z-index over a tile, in insertion order (8 inline, then the array's growth).
struct CTileLayer {
    CArray<CView*> views;
    std::int32_t count = 0;

    bool contains(const CView* view) const;
    // Without memory to grow, the view is left out (the tile does not draw it).
    void append(CView* view);
    // Removes the first entry equal to the view; nothing when there is none.
    void remove(const CView* view);
};

// A view of a tile with where it draws (tile pixels), as the layout last placed it.
struct CViewSpot {
    CView* view = nullptr;
    CPixelRect rect;
};

// A growable list of pixel rectangles with its count.
struct CPixelRectList {
    CArray<CPixelRect> items;
    std::int32_t count = 0;

    void clear() noexcept { count = 0; }
    // Without memory to grow, the rectangle is left out.
    void append(const CPixelRect& rect);
};

// One tile of a window's sector map: its own surface, the views over it grouped by z-index,
// the cached image of its static bottom views, the dirty rectangle since its last paint, and
// the working state of a paint pass. During a paint the tile is also the drawing context of
// the views it draws: they paint into `target`, inside `clip` (tile pixels), and turn window
// pixels into tile pixels by subtracting the origin of `windowRect`.
// The window rectangle of a tile is (column × tile width, row × tile height, tile width, tile
// height).
class CRenderTile : public CDrawContext {
public:
    CRenderTile(std::int32_t tileWidth, std::int32_t tileHeight);
    ~CRenderTile();
    CRenderTile(const CRenderTile&) = delete;
    CRenderTile& operator=(const CRenderTile&) = delete;

    // --- Place and layers

    // The window pixels the tile shows: (0, 0, width, height), narrower or lower at the
    // window's right and bottom edges.
    const CPixelRect& getContentRect() const noexcept { return contentRect; }
    std::int32_t getColumn() const noexcept { return column; }
    std::int32_t getRow() const noexcept { return row; }
    CLinearBitmapDC& getBitmap() noexcept { return bitmap; }
    const CLinearBitmapDC& getBitmap() const noexcept { return bitmap; }
    const CTreeMap<std::uint32_t, CTileLayer>& getLayers() const noexcept { return layers; }
    CTileLayer* findLayer(std::uint32_t zIndex) const;

    // --- Static-layer cache

    // Whether the static layer holds the bottom views' pixels, and whether a view is among them.
    bool hasValidCache() const noexcept { return cachedViews.count > 0; }
    bool isInCache(const CView* view) const { return cachedViews.contains(view); }
    // The cached pixels stay but are no longer used.
    void discardCache() noexcept { cachedViews.count = 0; }
    // Copies the bitmap into the static layer for the cached views; without memory for the
    // copy the cache is given up, and the next paint draws them again.
    void keepStaticLayer();
    const CLinearBitmap& getStaticLayer() const noexcept { return staticLayer; }

    // --- Dirty state

    // Union of the changed window rectangles inside the tile since its last paint.
    const CLayoutRect& getDirtyRect() const noexcept { return dirtyRect; }

    // --- Paint pass: the render loop fills the draw list, the sector renderer draws it

    // Starts the draw list of a paint; `update` is the part of the content to repaint.
    void beginPaint(const CPixelRect& update);
    // Appends a view with the part of it inside the update rectangle and the part of the
    // tile it covers opaquely (zero size when none), both in tile pixels. The rectangle is
    // kept inside the update rectangle.
    void addToDrawList(CView* view, const CPixelRect& rect, const CPixelRect& opaque);
    std::int32_t getDrawCount() const noexcept { return drawCount; }
    const CPixelRect& getUpdateRect() const noexcept { return updateRect; }
    // The part of the tile a paint must redraw: the dirty rectangle in tile pixels (origin
    // floored, far corner ceiled, clipped to the content) while the static cache is valid and
    // the tile has one, else the whole content.
    CPixelRect getPaintRect() const;

    // What the last render did: views drawn (once per visible part), the pixels they were
    // drawn over, and static views served by the cache.
    std::int32_t drawnViews = 0;
    std::uint64_t drawnPixels = 0;
    std::int32_t cachedHits = 0;
    // The tile rendered after this one in the same paint, or null.
    const CRenderTile* getNext() const noexcept { return next; }

private:
    friend class CTileRenderer;

    std::int32_t tileWidth;
    std::int32_t tileHeight;
    std::int32_t column = 0;
    std::int32_t row = 0;
    CPixelRect contentRect;
    CPixelRect updateRect;
    CLinearBitmapDC bitmap;
    CTreeMap<std::uint32_t, CTileLayer> layers;
    CLinearBitmap staticLayer;
    CTileLayer cachedViews;
    CLayoutRect dirtyRect;
    bool dirty = false; // a member of the sector map's dirty set

    // The views of the layers in drawing order with their places, as of the sector map's
    // layout serial spotsLayout: a paint reads only the views whose place meets its rectangle.
    CArray<CViewSpot> spots;
    std::int32_t spotCount = 0;
    std::uint64_t spotsLayout = ~std::uint64_t(0);

    CArray<CView*> drawViews;
    CArray<CPixelRect> drawRects;
    CArray<CPixelRect> opaqueRects;
    std::int32_t drawCount = 0;
    CPixelRectList visibleParts;
    CPixelRectList scratchParts;

    CRenderTile* next = nullptr; // the sector map's chain of tiles rendered in a paint
};

// Appends to `out` the parts of a that b does not cover: the left and right strips, then the
// top and bottom ones between them. Rectangles that only touch do not overlap.
void subtractRect(const CPixelRect& a, const CPixelRect& b, CPixelRectList& out);

} // namespace zel
