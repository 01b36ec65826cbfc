/*
 * Keeps a grid of tiles over a window's pixels, records in each tile which views overlap it,
 * layered by z-index, and tracks which tiles and rectangles must be repainted. resize builds or
 * adjusts the grid and fills new tiles from the root view's tree. moveArea, removeView,
 * invalidateRect and addUpdateRect turn view changes into dirty tiles, per-tile dirty rectangles
 * and window-wide dirty bounds. findObjectAt answers hit tests from a single tile's layers. Memory
 * shortages are logged once through the problem ledger, and the unpainted tiles stay dirty so the
 * paint can retry them.
 */
#include "UI/Views/TileRenderer.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/Rounding.h"
#include "UI/Views/View.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace zel {

namespace {

constexpr const char* kNoSectorMap = "An editor window is not painted: memory ran out for its tiles. It is painted again "
                                     "when it is resized.";
constexpr const char* kNoTilePixels = "A part of an editor window is not painted: memory ran out for its pixels. It is "
                                      "painted once memory is back.";

// Width or height below this makes a target rectangle count as empty in unite, so it is replaced
// instead of widened.
constexpr double kEmpty = 0.00001;

// Rounds v up to a multiple of k for non-negative v and positive k: roundUpTo(240, 15) = 254 - 254
// % 15 = 240, roundUpTo(144, 15) = 158 - 8 = 150.
std::int32_t roundUpTo(std::int32_t v, std::int32_t k) { return (v + k - 1) - (v + k - 1) % k; }

// The pixel step of a scale: 100 × scale without its trailing zeros (1.0 → 1, 1.5 → 15).
std::int32_t pixelStepOf(double scale)
{
    // Scale 1.25 gives p = 125, which is neither a multiple of 100 nor of 10, so the step stays
    // 125; scale 0 gives 0, which the max lifts to 1.
    const std::int32_t p = roundHalfAway(100.0 * scale);
    const std::int32_t k = p % 100 == 0 ? p / 100 : p % 10 == 0 ? p / 10 : p;
    return std::max(k, 1);
}

// A pixel coordinate as an int, held far from overflow (anything beyond lies off every grid).
std::int64_t toIndexPixel(double v) { return std::int64_t(std::clamp(v, -1.0e12, 1.0e12)); }

// Maps a pixel to the tile index that holds it and clamps it into 0..count-1, so pixels off the
// grid fall on the nearest edge tile.
std::int32_t clampIndex(std::int64_t pixel, std::int32_t size, std::int32_t count)
{
    return std::int32_t(std::clamp<std::int64_t>(pixel / size, 0, count - 1));
}

// Widens target to the bounding box of both rectangles; an empty rect changes nothing.
void unite(CLayoutRect& target, const CLayoutRect& rect)
{
    if (rect.isEmpty())
        return;
    if (target.width < kEmpty || target.height < kEmpty) {
        target = rect;
        return;
    }
    const double x0 = std::min(target.x, rect.x);
    const double y0 = std::min(target.y, rect.y);
    const double x1 = std::max(target.x + target.width, rect.x + rect.width);
    const double y1 = std::max(target.y + target.height, rect.y + rect.height);
    target = CLayoutRect { x0, y0, x1 - x0, y1 - y0 };
}

// A disabled view that says why is a hint source too.
bool hasHint(const CView& view)
{
    return !view.getAttrString("hint").isEmpty()
        || (view.isViewDisabled() && !view.getAttrString("hint-disabled").isEmpty());
}

// Half-open test: the right and bottom edges lie outside the rectangle.
bool holds(const CLayoutRect& r, double x, double y)
{
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

} // namespace

CTileRenderer::CTileRenderer() = default;

// The renderer owns every tile in the grid.
CTileRenderer::~CTileRenderer() { destroyTiles(); }

// Leaves the grid with zero columns and rows, so getTile and every loop over the grid see no
// tiles; the render queue is cleared as well, because it holds tile pointers.
void CTileRenderer::destroyTiles() noexcept
{
    for (std::int32_t i = 0; i < columns * rows; ++i)
        delete tiles[i];
    columns = rows = 0;
    dirtyTileCount = 0;
    clearRenderQueue();
}

// The last index comes from the pixel just before the right or bottom edge, so a rectangle ending
// exactly on a tile edge does not reach the next tile. With tiles 240 wide, x = 250 and width 230
// end at 480, and 479 / 240 gives column 1. Empty input returns the default range, whose last
// indices are -1, so loops over it run zero times.
CTileRange CTileRenderer::getTileRange(const CLayoutRect& rect) const
{
    if (rect.isEmpty() || columns < 1 || rows < 1)
        return {};
    CTileRange range;
    range.firstColumn = clampIndex(toIndexPixel(std::floor(rect.x)), tileWidth, columns);
    range.lastColumn = clampIndex(toIndexPixel(std::ceil(rect.x + rect.width)) - 1, tileWidth, columns);
    range.firstRow = clampIndex(toIndexPixel(std::floor(rect.y)), tileHeight, rows);
    range.lastRow = clampIndex(toIndexPixel(std::ceil(rect.y + rect.height)) - 1, tileHeight, rows);
    return range;
}

// Keeps dirtyTileCount equal to the number of dirty tiles; flagging a dirty tile again does not
// count it twice.
void CTileRenderer::flagDirty(CRenderTile& tile) noexcept
{
    if (!tile.dirty) {
        tile.dirty = true;
        ++dirtyTileCount;
    }
}

void CTileRenderer::uniteDirtyBounds(const CLayoutRect& rect) { unite(dirtyBounds, rect); }

// The area of tiles that could not be painted joins the returned bounds, so the caller repaints
// them too.
CLayoutRect CTileRenderer::takeDirtyBounds() noexcept
{
    CLayoutRect taken = dirtyBounds;
    unite(taken, unpaintedBounds);
    dirtyBounds = unpaintedBounds = CLayoutRect {};
    return taken;
}

// --- Grid

void CTileRenderer::adjustEdgeTiles(bool lastColumn, std::int32_t size)
{
    // Edge tile i is row i of the last column, or column i of the last row.
    const auto edgeTile = [&](std::int32_t i) -> CRenderTile& {
        return lastColumn ? *getTile(columns - 1, i) : *getTile(i, rows - 1);
    };
    const auto sideOf = [lastColumn](CRenderTile& tile) -> std::int32_t& {
        return lastColumn ? tile.contentRect.width : tile.contentRect.height;
    };
    // The tiles of an edge share their size.
    if (sideOf(edgeTile(0)) == size)
        return;
    // Only the content side changes; the bitmap keeps the full tile size. With a width of 500 and
    // tiles 240 wide, the last column keeps 500 - 480 = 20 pixels.
    for (std::int32_t i = 0, count = lastColumn ? rows : columns; i < count; ++i) {
        CRenderTile& tile = edgeTile(i);
        sideOf(tile) = size;
        // The cached image was drawn for the old content size.
        tile.discardCache();
        const CLayoutRect area { double(tile.windowRect.x), double(tile.windowRect.y), double(tile.contentRect.width),
                                 double(tile.contentRect.height) };
        if (area.width >= 1.0 && area.height >= 1.0)
            uniteDirtyBounds(area);
        flagDirty(tile);
    }
}

// Portrait windows get tiles 144 wide and 240 high, other windows 240 by 144, each rounded up to
// the pixel step so tile edges fall on it. Both counts use ceiling division: a width of 500 gives
// (500 + 239) / 240 = 3 columns.
void CTileRenderer::resize(CView* root, double width, double height, double newScale)
{
    ++layoutSerial;
    scale = newScale;
    const std::int32_t k = pixelStepOf(newScale);
    const bool upright = height > width;
    const std::int32_t newTileWidth = roundUpTo(upright ? 144 : 240, k);
    const std::int32_t newTileHeight = roundUpTo(upright ? 240 : 144, k);
    const std::int32_t w = std::max(roundHalfAway(width), 0);
    const std::int32_t h = std::max(roundHalfAway(height), 0);
    const std::int32_t newColumns = (w + newTileWidth - 1) / newTileWidth;
    const std::int32_t newRows = (h + newTileHeight - 1) / newTileHeight;
    windowBitmap.scale = newScale;
    windowBitmap.blockSize = k;
    // The window placement is padded up to the pixel step, like the tiles.
    windowBitmap.placement = CPixelRect { 0, 0, roundUpTo(w, k), roundUpTo(h, k) };

    // Same tile size and counts: only the edge tiles' content sizes and the bitmaps' scale can
    // have changed.
    if (newTileWidth == tileWidth && newTileHeight == tileHeight && newColumns == columns && newRows == rows) {
        if (columns < 1 || rows < 1)
            return;
        adjustEdgeTiles(true, w - tileWidth * (columns - 1));
        adjustEdgeTiles(false, h - tileHeight * (rows - 1));
        // Every tile's scale and step are set together, so the first tile stands for all of them.
        if (tiles[0]->bitmap.scale == newScale && tiles[0]->bitmap.blockSize == k)
            return;
        for (std::int32_t i = 0; i < columns * rows; ++i) {
            tiles[i]->bitmap.scale = newScale;
            tiles[i]->bitmap.blockSize = k;
        }
        return;
    }

    // Tiles of the same size keep serving at their place; the others go.
    const bool sameSize = newTileWidth == tileWidth && newTileHeight == tileHeight;
    const std::int32_t oldColumns = columns;
    const std::int32_t oldRows = rows;
    // A copy of the old pointers, in old row-major order, read with oldColumns as the stride
    // further down.
    std::vector<CRenderTile*> old(tiles.data(), tiles.data() + std::size_t(columns) * std::size_t(rows));
    // The old tiles not taken over go at the end, also when memory runs out on the way.
    struct CLeftOverTiles {
        std::vector<CRenderTile*>& tiles;
        ~CLeftOverTiles()
        {
            for (CRenderTile* tile : tiles)
                delete tile;
        }
    } leftOver { old };
    // Queued tiles may be deleted below.
    clearRenderQueue();
    // With a new tile size no old tile fits, so all are freed here; the nulls left behind make
    // every position build a new tile.
    if (!sameSize) {
        for (CRenderTile*& tile : old) {
            delete tile;
            tile = nullptr;
        }
    }
    tileWidth = newTileWidth;
    tileHeight = newTileHeight;
    // An empty grid until the new one is complete, so an early return leaves no half-built grid.
    columns = rows = 0;
    // After a rebuild the whole window must be repainted.
    dirtyBounds = CLayoutRect { 0.0, 0.0, width, height };
    dirtyTileCount = 0;
    if (!tiles.growToAtLeast(newColumns * newRows)) {
        problems->logProblem(kNoSectorMap, kNoSectorMap);
        return;
    }
    // The new tiles read the new grid (tile ranges) while they are made.
    for (std::int32_t i = 0; i < newColumns * newRows; ++i)
        tiles[i] = nullptr;
    columns = newColumns;
    rows = newRows;
    for (std::int32_t r = 0; r < newRows; ++r) {
        for (std::int32_t c = 0; c < newColumns; ++c) {
            CRenderTile* tile = nullptr;
            // The swap takes the tile out of old, so the leftover guard frees only the old tiles
            // outside the new grid.
            if (c < oldColumns && r < oldRows)
                std::swap(tile, old[std::size_t(r) * std::size_t(oldColumns) + std::size_t(c)]);
            const bool made = !tile;
            if (made && !(tile = new (std::nothrow) CRenderTile(tileWidth, tileHeight))) {
                // A grid with holes cannot be painted: none until the next resize.
                problems->logProblem(kNoSectorMap, kNoSectorMap);
                destroyTiles();
                return;
            }
            // Placed first, the tile is the renderer's to destroy whatever fails below.
            tiles[r * newColumns + c] = tile;
            // A tile without pixels is skipped by the paints until they can be had.
            if (made && !tile->bitmap.getPixels()) {
                // A failed pixel allocation keeps the tile in the grid; the next paint retries it
                // through ensurePixels.
                if (CError* error = tile->bitmap.setSize(tileWidth, tileHeight, false)) {
                    reportShortage(kNoTilePixels, *error);
                    destroyError(error);
                }
            }
            tile->column = c;
            tile->row = r;
            // The last column and the last row keep only the pixels left in the window; windowRect
            // below always has the full tile size.
            tile->contentRect = CPixelRect { 0, 0, c == newColumns - 1 ? w - tileWidth * c : tileWidth,
                                             r == newRows - 1 ? h - tileHeight * r : tileHeight };
            tile->windowRect = CPixelRect { c * tileWidth, r * tileHeight, tileWidth, tileHeight };
            tile->bitmap.scale = newScale;
            tile->bitmap.blockSize = k;
            tile->bitmap.placement = tile->windowRect;
            tile->discardCache();
            // A reused tile drops its old layers and is filled again from the tree.
            tile->layers.clear();
            // Cleared first so the flagDirty below counts the tile: the dirty count was reset to
            // zero above.
            tile->dirty = false;
            tile->dirtyRect = CLayoutRect {};
            try {
                if (root)
                    addViewToTile(*tile, root);
            } catch (const std::bad_alloc&) {
                // A tile without all its views would paint the window without them.
                problems->logProblem(kNoSectorMap, kNoSectorMap);
                destroyTiles();
                return;
            }
            flagDirty(*tile);
        }
    }
}

// A tile left without pixels is marked unpainted, so its area joins the next dirty bounds and it
// is retried at a later paint.
bool CTileRenderer::ensurePixels(CRenderTile& tile)
{
    if (tile.bitmap.getPixels())
        return true;
    if (CError* error = tile.bitmap.setSize(tile.tileWidth, tile.tileHeight, false)) {
        reportShortage(kNoTilePixels, *error);
        destroyError(error);
    }
    if (tile.bitmap.getPixels())
        return true;
    markUnpainted(tile);
    return false;
}

// Painted whole at the next paint, which the present after this one asks for.
void CTileRenderer::markUnpainted(CRenderTile& tile) noexcept
{
    tile.discardCache();
    unite(unpaintedBounds, CLayoutRect { double(tile.windowRect.x), double(tile.windowRect.y),
                                         double(tile.contentRect.width), double(tile.contentRect.height) });
    flagDirty(tile);
}

void CTileRenderer::reportShortage(const char* what, const CError& error)
{
    // The ledger decides whether this message was already seen, so the same shortage is logged
    // once, not at every paint.
    if (problems->isNew(what))
        logErrors(what, error);
}

// --- Views

void CTileRenderer::addViewToTile(CRenderTile& tile, CView* view)
{
    // A view without an area is skipped together with its whole subtree.
    if (!view || !view->area)
        return;
    ++layoutSerial;
    const CViewArea& area = *view->area;
    // An invisible view, or one whose clip misses the tile, is not added, but its children are
    // still visited.
    if (area.isEffectivelyVisible() && getTileRange(area.getDeliveredClip()).contains(tile.column, tile.row))
        tile.layers[view->zIndex].append(view);
    for (std::int32_t i = 0; i < view->getChildCount(); ++i) {
        auto* child = dynamic_cast<CView*>(view->getChild(i));
        if (child && child->parentView)
            addViewToTile(tile, child);
    }
}

bool CTileRenderer::isViewCached(const CRenderTile& tile, const CView* view) const
{
    // A dynamic view never counts as cached.
    return view && !view->dynamic && tile.isInCache(view);
}

void CTileRenderer::moveArea(CView* view, const CLayoutRect& previous, const CLayoutRect& next)
{
    // The view's drawing place moves with its area, also when its clip stays.
    ++layoutSerial;
    uniteDirtyBounds(previous);
    uniteDirtyBounds(next);
    const CTileRange from = getTileRange(previous);
    const CTileRange to = getTileRange(next);
    // First pass: tiles only under the new area gain the view; tiles under both areas are handled
    // in the second pass.
    for (std::int32_t r = to.firstRow; r <= to.lastRow; ++r) {
        for (std::int32_t c = to.firstColumn; c <= to.lastColumn; ++c) {
            if (from.contains(c, r))
                continue;
            CRenderTile& tile = *getTile(c, r);
            unite(tile.dirtyRect, next);
            CTileLayer& layer = tile.layers[view->zIndex];
            if (!layer.contains(view)) {
                layer.append(view);
                // A static view new to the tile belongs in its static image, which lacks it.
                if (!view->dynamic)
                    tile.discardCache();
            }
            flagDirty(tile);
        }
    }
    // Second pass: every tile under the old area is dirtied, and the view leaves those that the
    // new area no longer covers.
    for (std::int32_t r = from.firstRow; r <= from.lastRow; ++r) {
        for (std::int32_t c = from.firstColumn; c <= from.lastColumn; ++c) {
            CRenderTile& tile = *getTile(c, r);
            unite(tile.dirtyRect, previous);
            flagDirty(tile);
            if (to.contains(c, r))
                continue;
            if (CTileLayer* layer = tile.findLayer(view->zIndex)) {
                if (isViewCached(tile, view))
                    tile.discardCache();
                layer->remove(view);
            }
        }
    }
}

void CTileRenderer::removeView(CView* view, const CLayoutRect& rect)
{
    ++layoutSerial;
    uniteDirtyBounds(rect);
    const CTileRange range = getTileRange(rect);
    for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            CRenderTile& tile = *getTile(c, r);
            CTileLayer* layer = tile.findLayer(view->zIndex);
            if (!layer)
                continue;
            // The cached image includes the view, so it is dropped; otherwise only the view's
            // rectangle needs repainting.
            if (isViewCached(tile, view))
                tile.discardCache();
            else
                unite(tile.dirtyRect, rect);
            flagDirty(tile);
            layer->remove(view);
        }
    }
}

CView* CTileRenderer::findObjectAt(bool hintSearch, bool skipClickThrough, double x, double y) const
{
    if (tileWidth < 1 || tileHeight < 1)
        return nullptr;
    // The point is rounded and divided by the tile size, so only the one tile under it is
    // searched.
    const std::int64_t column = toIndexPixel(roundToWhole(x)) / tileWidth;
    const std::int64_t row = toIndexPixel(roundToWhole(y)) / tileHeight;
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    const CRenderTile& tile = *tiles[std::int32_t(row) * columns + std::int32_t(column)];
    // Walks the layers from last to first and each layer from its last view back, returning the
    // first view that passes every test.
    for (auto* node = tile.layers.last(); node; node = node->prev()) {
        const CTileLayer& layer = node->value;
        for (std::int32_t i = layer.count - 1; i >= 0; --i) {
            CView* view = layer.views[i];
            if (!view->area || !view->area->isEffectivelyVisible() || view->effectiveOpacity == 0.0)
                continue;
            if (view->decorative && (!hintSearch || !hasHint(*view)))
                continue;
            if (skipClickThrough && (view->getAttrBool("is-click-through") || !view->takesPresses()))
                continue;
            if (!holds(view->area->getDeliveredClip(), x, y))
                continue;
            // A precise test of the view's own shape, run after the cheaper clip test.
            if (skipClickThrough && !view->takesPressAt(x, y))
                continue;
            if (!hintSearch)
                return view;
            // A hint search answers the nearest view, up the tree, that has a hint; if none has
            // one, the search goes on to views further down.
            for (CView* v = view; v; v = v->getParentViewOfTree()) {
                if (hasHint(*v))
                    return v;
            }
        }
    }
    return nullptr;
}

// --- Dirty state

void CTileRenderer::invalidateRect(const CLayoutRect& rect, CView* view)
{
    // Flags the tiles only: neither the dirty bounds nor the tiles' dirty rectangles grow. The
    // cache is dropped whenever it holds the view, dynamic or not.
    const CTileRange range = getTileRange(rect);
    for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            CRenderTile& tile = *getTile(c, r);
            if (view && tile.isInCache(view))
                tile.discardCache();
            flagDirty(tile);
        }
    }
}

void CTileRenderer::addUpdateRect(const CLayoutRect& rect, CView* view)
{
    if (rect.isEmpty())
        return;
    uniteDirtyBounds(rect);
    const CTileRange range = getTileRange(rect);
    for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
            CRenderTile& tile = *getTile(c, r);
            // The cached static image holds the view's old pixels, so it cannot serve the repaint.
            if (isViewCached(tile, view))
                tile.discardCache();
            unite(tile.dirtyRect, rect);
            flagDirty(tile);
        }
    }
}

} // namespace zel
