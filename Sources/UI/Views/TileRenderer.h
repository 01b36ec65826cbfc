#pragma once

#include "Core/Array.h"
#include "Core/ProblemLedger.h"
#include "Core/SpinLock.h"
#include "UI/Views/RenderTile.h"

#include <cstdint>

namespace zel {

class CError;
class CLayoutFormulaEngine;
class CPlatformView;
class CView;

// Columns and rows of the tiles under a rectangle; empty when a first index exceeds its last.
struct CTileRange {
    std::int32_t firstColumn = 0;
    std::int32_t lastColumn = -1;
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;

    bool isEmpty() const noexcept { return firstColumn > lastColumn || firstRow > lastRow; }
    bool contains(std::int32_t column, std::int32_t row) const noexcept
    {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
};

// The sector map of a window tree, owned by its root view: a grid of tiles over the window's
// pixels that remembers which views lie where (layers by z-index, for drawing order and hit
// tests) and what must be repainted (dirty tiles, their dirty rectangles and the dirty bounds
// over all). The window renderer resizes it, feeds it the views' redraw rectangles, renders
// the dirty tiles (on its worker threads too) and presents them.
//
// Everything but the rendering of queued tiles runs on the main thread, without a lock; while
// tiles render, no other operation runs (the paint waits for its workers).
class CTileRenderer {
public:
    CTileRenderer();
    ~CTileRenderer();
    CTileRenderer(const CTileRenderer&) = delete;
    CTileRenderer& operator=(const CTileRenderer&) = delete;

    // Where the renderer says what it met while painting: the editor's ledger, so that a
    // shortage every window meets is said once; its own until given one.
    void setProblems(CProblemLedger& ledger) noexcept { problems = &ledger; }

    // --- Grid

    // Lays the grid over a window of width × height pixels at the window scale: adjusts the
    // edge tiles when the grid keeps its size, else rebuilds it, reusing the tiles that keep
    // their place, and fills new tiles' layers from the root view's tree.
    void resize(CView* root, double width, double height, double scale);
    CTileRange getTileRange(const CLayoutRect& rect) const;
    CRenderTile* getTile(std::int32_t column, std::int32_t row) const
    {
        return column >= 0 && column < columns && row >= 0 && row < rows ? tiles[row * columns + column] : nullptr;
    }
    std::int32_t getColumns() const noexcept { return columns; }
    std::int32_t getRows() const noexcept { return rows; }
    std::int32_t getTileWidth() const noexcept { return tileWidth; }
    std::int32_t getTileHeight() const noexcept { return tileHeight; }
    double getScale() const noexcept { return scale; }
    // The grid that tile edges and presented regions fall on (1 at scale 1, 2 at 2, 15 at 1.5).
    std::int32_t getPixelStep() const noexcept { return windowBitmap.blockSize; }
    // Scale, pixel step and the whole window's padded placement.
    const CLinearBitmapDC& getWindowBitmap() const noexcept { return windowBitmap; }

    // --- Views

    // Adds the view and its placed descendants to the tile's layers where their areas
    // overlap it.
    void addViewToTile(CRenderTile& tile, CView* view);
    bool isViewCached(const CRenderTile& tile, const CView* view) const;
    // A view's area went from one rectangle to another.
    void moveArea(CView* view, const CLayoutRect& previous, const CLayoutRect& next);
    // A view leaves the tree.
    void removeView(CView* view, const CLayoutRect& rect);
    // The topmost view at a window pixel, or null. A hint search passes over decorative views
    // without a hint and answers the nearest ancestor with a hint; with skipClickThrough, the
    // search for the view a press goes to passes over views that are click-through or take no
    // presses.
    CView* findObjectAt(bool hintSearch, bool skipClickThrough, double x, double y) const;

    // --- Dirty state

    // Flags the tiles under the rectangle for repainting; the view's cached image goes.
    void invalidateRect(const CLayoutRect& rect, CView* view);
    // A view's changed rectangle, from its queued redraws.
    void addUpdateRect(const CLayoutRect& rect, CView* view);
    // Union of every rectangle reported since the window last took them; empty for none.
    const CLayoutRect& getDirtyBounds() const noexcept { return dirtyBounds; }
    // After a present: what is left are the tiles that could not be painted, for a retry.
    void clearDirtyBounds() noexcept
    {
        dirtyBounds = unpaintedBounds;
        unpaintedBounds = CLayoutRect {};
    }
    // The dirty bounds with the area of the tiles that wait to be painted again, both cleared.
    CLayoutRect takeDirtyBounds() noexcept;
    std::int32_t getDirtyTileCount() const noexcept { return dirtyTileCount; }
    bool isTileDirty(std::int32_t column, std::int32_t row) const
    {
        const CRenderTile* tile = getTile(column, row);
        return tile && tile->dirty;
    }

    // --- Paint pass

    // Takes the redraws the views queued in the layout engine: a view wholly dirty (or
    // without rectangles) adds its clip rectangle, others their dirty rectangles; the views'
    // records are cleared.
    void collectQueuedRedraws(CLayoutFormulaEngine& engine);

    // Fills the draw lists of the dirty tiles (row by row, columns ascending) and queues the
    // tiles with something to draw; empties the dirty set, but for tiles whose pixels cannot
    // be had (no memory), which stay dirty, with their area in the next dirty bounds. Each view is prepared at most once
    // per paint, told apart by paintNumber. Views thinner than 0.1 pixel, transparent below
    // 0.005 or hidden are left out.
    void prepareDirtyTiles(std::int32_t paintNumber);
    // Queues a tile whose draw list is ready.
    void queueTile(CRenderTile& tile);
    void clearRenderQueue() noexcept;
    std::int32_t getQueuedCount() const noexcept { return queuedCount; }
    // Views to draw in the queued tiles and their pixel area, as prepareDirtyTiles counted them.
    std::uint32_t getQueuedViewCount() const noexcept { return queuedCost; }
    // While prepareDirtyTiles prepares the views: the bounds of what the paint redraws
    // (window pixels), so that a view prepares only what lies in them; null at other times.
    const CPixelRect* getPaintBounds() const noexcept { return preparing ? &paintBounds : nullptr; }
    std::uint64_t getPaintedArea() const noexcept { return paintedArea; }
    // What a tile shows where its views leave it transparent (0xRRGGBB): a native window has
    // no pixels of its own under them. -1 leaves the tiles' pixels as they were.
    void setBackdrop(std::int32_t rgb) noexcept { backdrop = rgb; }
    // Renders the queued tiles: on this thread alone with fewer than 1 worker, else on that
    // many pooled worker threads and this one; threads that cannot be started leave their
    // share to this one. A tile that could not draw a view as it should for lack of memory
    // keeps no cache and is dirty again. The first job error is returned.
    [[nodiscard]] CError* renderQueued(std::int32_t workers);
    // Renders one queued tile (the last queued first); true when more were queued after the
    // one taken, false at once when none was. Safe from several threads.
    bool renderNextSector();
    // Draws the tile's list into its bitmap, from its static cache where it holds.
    void renderSector(CRenderTile& tile);
    // The chain of tiles rendered since the queue was last cleared, in the order taken.
    CRenderTile* getFinishedTiles() const noexcept { return finishedHead; }

    // Hands the tiles under the paint rectangle (window pixels) to the view, each clipped to
    // the present rectangle.
    void presentTiles(CPlatformView* view, const CLayoutRect& paintRect, const CPixelRect& presentRect);

private:
    void flagDirty(CRenderTile& tile) noexcept;
    void uniteDirtyBounds(const CLayoutRect& rect);
    void adjustEdgeTiles(bool lastColumn, std::int32_t size);
    void destroyTiles() noexcept;
    void prepareTile(CRenderTile& tile, std::int32_t paintNumber);
    // The tile's views with their places, taken again after the layout changed.
    void collectSpots(CRenderTile& tile) const;
    // The tile's bitmap has its pixels, made now when an earlier try found no memory;
    // without them its area waits in unpaintedBounds.
    bool ensurePixels(CRenderTile& tile);
    // The tile stays dirty (or is dirty again), without its cache, and its area waits in
    // unpaintedBounds.
    void markUnpainted(CRenderTile& tile) noexcept;
    // After a render: the tiles that could not draw a view as it should for lack of memory
    // are painted whole at the next paint.
    void retryIncompleteTiles() noexcept;
    // Logs a failure that would repeat at every paint, once for the editor: what the renderer
    // does about it, then the error's trace.
    void reportShortage(const char* what, const CError& error);

    double scale = 1.0;
    std::int32_t tileWidth = 256;
    std::int32_t tileHeight = 128;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    CLinearBitmapDC windowBitmap;
    CArray<CRenderTile*> tiles;
    CRenderTile* finishedHead = nullptr;
    CRenderTile* finishedTail = nullptr;
    CLayoutRect dirtyBounds;
    CLayoutRect unpaintedBounds;
    std::int32_t dirtyTileCount = 0;
    CArray<CRenderTile*> renderQueue;
    std::int32_t queuedCount = 0;
    std::uint64_t paintedArea = 0;
    std::uint32_t queuedCost = 0;
    CSpinLock queueLock; // the render queue and the finished chain while tiles render
    // Counts the changes of the views' places and of the tiles' layers.
    std::uint64_t layoutSerial = 0;
    CPixelRect paintBounds;
    bool preparing = false;
    std::int32_t backdrop = -1;
    CProblemLedger ownProblems;
    CProblemLedger* problems = &ownProblems;
};

} // namespace zel
