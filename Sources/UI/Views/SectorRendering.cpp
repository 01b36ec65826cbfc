// The sector map's paint pass: preparing the dirty tiles' draw lists, rendering the queued
// tiles (on worker threads too) from their static caches, and presenting them.

#include "Core/Error.h"
#include "Core/WorkerThreadPool.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/WindowRendererThread.h"
#include "UI/Windows/WindowSharedData.h"

namespace zel {

namespace {

bool drawsDisabled(const CView& view)
{
    for (const CView* v = &view; v; v = v->getParentViewOfTree()) {
        if (v->disabled)
            return true;
    }
    return false;
}

CPixelRect relativeTo(const CPixelRect& r, const CPixelRect& origin)
{
    return { r.x - origin.x, r.y - origin.y, r.width, r.height };
}

} // namespace

void CTileRenderer::collectQueuedRedraws(CLayoutFormulaEngine& engine)
{
    CPendingAreaList* list = engine.takePendingList(CLayoutFormulaEngine::RedrawList);
    if (!list)
        return;
    for (std::int32_t i = 0; i < list->slotCount(); ++i) {
        CViewArea* area = list->slot(i);
        CViewAreaUpdateHandler* handler = area ? area->getHandler() : nullptr;
        CView* view = handler ? handler->asView() : nullptr;
        if (!view)
            continue;
        if (view->wholeViewDirty || view->dirtyRectCount == 0) {
            addUpdateRect(area->getDeliveredClip(), view);
        } else {
            for (std::int32_t r = 0; r < view->dirtyRectCount; ++r)
                addUpdateRect(view->dirtyRects[r], view);
        }
        view->wholeViewDirty = 0;
        view->dirtyRectCount = 0;
    }
    engine.freePendingList(list);
}

void CTileRenderer::clearRenderQueue() noexcept
{
    queuedCount = 0;
    finishedHead = finishedTail = nullptr;
}

void CTileRenderer::queueTile(CRenderTile& tile)
{
    if (renderQueue.growToHold(queuedCount))
        renderQueue[queuedCount++] = &tile;
}

void CTileRenderer::prepareDirtyTiles(std::int32_t paintNumber)
{
    clearRenderQueue();
    paintedArea = 0;
    queuedCost = 0;
    // A view is prepared once, at the first tile it draws in: the bounds cover them all.
    paintBounds = CPixelRect {};
    for (std::int32_t i = 0; i < columns * rows; ++i) {
        const CRenderTile& tile = *tiles[i];
        if (!tile.dirty)
            continue;
        const CPixelRect update = tile.getPaintRect();
        paintBounds = paintBounds.unite(
            { update.x + tile.windowRect.x, update.y + tile.windowRect.y, update.width, update.height });
    }
    preparing = true;
    std::int32_t unpainted = 0;
    for (std::int32_t i = 0; i < columns * rows && dirtyTileCount > 0; ++i) {
        CRenderTile& tile = *tiles[i];
        if (!tile.dirty)
            continue;
        --dirtyTileCount;
        if (!ensurePixels(tile)) {
            ++unpainted;
            continue;
        }
        tile.dirty = false;
        prepareTile(tile, paintNumber);
        if (tile.drawCount > 0) {
            queueTile(tile);
            queuedCost += std::uint32_t(tile.drawCount);
        }
    }
    preparing = false;
    dirtyTileCount = unpainted;
}

void CTileRenderer::prepareTile(CRenderTile& tile, std::int32_t paintNumber)
{
    const CPixelRect update = tile.getPaintRect();
    tile.dirtyRect = CLayoutRect {};
    tile.beginPaint(update);
    tile.visibleParts.items.growToHold(0);
    tile.scratchParts.items.growToHold(0);
    if (update.isEmpty())
        return;
    if (tile.spotsLayout != layoutSerial)
        collectSpots(tile);
    // The static views at the bottom whose image the cache holds are drawn from it: they need
    // no preparing (renderSector skips them the same way).
    bool inCachedPrefix = tile.hasValidCache();
    for (std::int32_t i = 0; i < tile.spotCount; ++i) {
        const CViewSpot& spot = tile.spots[i];
        // Most views of a tile lie beside a small update: they are passed over unread.
        const CPixelRect rect = spot.rect.intersect(update);
        if (rect.isEmpty())
            continue;
        CView* view = spot.view;
        if (!view->area->isEffectivelyVisible() || view->effectiveOpacity < 0.005)
            continue;
        const CLayoutRect& clip = view->area->getDeliveredClip();
        if (clip.width <= 0.1 || clip.height <= 0.1)
            continue;
        inCachedPrefix = inCachedPrefix && !view->dynamic && tile.isInCache(view);
        if (inCachedPrefix) {
            tile.addToDrawList(view, rect, CPixelRect {});
            continue;
        }
        if (view->drawStamp != paintNumber) {
            view->drawStamp = -1;
            view->drawDisabled = drawsDisabled(*view);
            view->prepared = view->prepare();
            view->drawStamp = paintNumber;
        }
        if (!view->prepared)
            continue;
        const CDrawingArea& drawing = *view->getArea(1);
        CPixelRect opaque;
        if (view->effectiveOpacity >= 0.99 && view->effectiveDrawOpacity >= 0.99 && drawing.opaque &&
            view->getOpaqueCoverage() >= 0.99)
            opaque = relativeTo(drawing.opaqueRect, tile.windowRect);
        paintedArea += std::uint64_t(rect.width) * std::uint64_t(rect.height);
        tile.addToDrawList(view, rect, opaque);
    }
    tile.visibleParts.items.growToAtLeast(tile.drawCount);
    tile.scratchParts.items.growToAtLeast(tile.drawCount);
}

void CTileRenderer::collectSpots(CRenderTile& tile) const
{
    tile.spotCount = 0;
    for (auto* node = tile.layers.first(); node; node = node->next()) {
        const CTileLayer& layer = node->value;
        for (std::int32_t i = 0; i < layer.count; ++i) {
            CView* view = layer.views[i];
            const CDrawingArea* drawing = view->getArea(1);
            if (!view->area || !drawing)
                continue;
            // Without memory for the list it is taken again at the next paint.
            if (!tile.spots.growToHold(tile.spotCount))
                return;
            tile.spots[tile.spotCount++] = CViewSpot { view, relativeTo(drawing->current, tile.windowRect) };
        }
    }
    tile.spotsLayout = layoutSerial;
}

CError* CTileRenderer::renderQueued(std::int32_t workers)
{
    if (workers < 1) {
        while (renderNextSector()) {
        }
        retryIncompleteTiles();
        return nullptr;
    }
    CWorkerThreadPool pool;
    for (std::int32_t i = 0; i < workers; ++i) {
        auto* job = new CWindowRendererThread(*this);
        if (CError* error = pool.addJob(job)) {
            // A thread limit, or no memory for a thread: this thread renders their share.
            delete job;
            reportShortage(kPaintedOnFewerThreads, *error);
            destroyError(error);
            break;
        }
    }
    pool.startJobs();
    while (renderNextSector()) {
    }
    CError* error = pool.waitAll(true);
    pool.releaseAll();
    retryIncompleteTiles();
    return error ? addError(error, ZEL_HERE) : nullptr;
}

void CTileRenderer::retryIncompleteTiles() noexcept
{
    for (CRenderTile* tile = finishedHead; tile; tile = tile->next) {
        if (tile->incomplete) {
            tile->incomplete = false;
            markUnpainted(*tile);
        }
    }
}

bool CTileRenderer::renderNextSector()
{
    CRenderTile* tile;
    bool more;
    {
        CSpinLockGuard hold(queueLock);
        if (queuedCount == 0)
            return false;
        more = queuedCount >= 2;
        tile = renderQueue[--queuedCount];
        tile->next = nullptr;
        if (finishedTail)
            finishedTail->next = tile;
        else
            finishedHead = tile;
        finishedTail = tile;
    }
    renderSector(*tile);
    return more;
}

void CTileRenderer::renderSector(CRenderTile& tile)
{
    CLinearBitmap& surface = tile.bitmap;
    const CPixelRect update = tile.updateRect;
    tile.incomplete = false;
    tile.drawnViews = 0;
    tile.cachedHits = 0;
    tile.drawnPixels = 0;
    bool cacheValid = tile.cachedViews.count > 0;
    if (cacheValid) {
        surface.copyRectFrom(tile.staticLayer, update);
    } else if (backdrop >= 0) {
        constexpr std::int32_t kOpaque = 32768;
        for (std::int32_t y = update.y; y < update.y + update.height; ++y)
            surface.drawHLine(update.x, update.x + update.width - 1, y, std::uint32_t(backdrop >> 16) & 0xFFu,
                              std::uint32_t(backdrop >> 8) & 0xFFu, std::uint32_t(backdrop) & 0xFFu, kOpaque);
    }
    // Views served by the cache: the static ones from the bottom up to the first view drawn.
    bool inCachedPrefix = cacheValid;

    const auto draw = [&tile](CView& view, const CPixelRect& part) {
        tile.target = &tile.bitmap;
        tile.clip = part;
        view.renderView(tile);
        ++tile.drawnViews;
        tile.drawnPixels += std::uint64_t(part.width) * std::uint64_t(part.height);
    };

    for (std::int32_t i = 0; i < tile.drawCount; ++i) {
        CView& view = *tile.drawViews[i];
        if (view.dynamic) {
            if (!cacheValid) {
                tile.keepStaticLayer();
                cacheValid = true;
            }
            draw(view, tile.drawRects[i]);
            inCachedPrefix = false;
            continue;
        }
        if (inCachedPrefix && tile.cachedViews.contains(&view)) {
            ++tile.cachedHits;
            continue;
        }
        // A static view drawn anew covers what the cache holds of the views above it, so
        // those are drawn again too.
        inCachedPrefix = false;
        if (!cacheValid)
            tile.cachedViews.append(&view);
        CPixelRectList* parts = &tile.visibleParts;
        CPixelRectList* spare = &tile.scratchParts;
        parts->clear();
        parts->append(tile.drawRects[i]);
        for (std::int32_t j = i + 1; j < tile.drawCount && !tile.drawViews[j]->dynamic; ++j) {
            const CPixelRect& cover = tile.opaqueRects[j];
            if (cover.width == 0 && cover.height == 0)
                continue;
            spare->clear();
            for (std::int32_t p = 0; p < parts->count; ++p)
                subtractRect(parts->items[p], cover, *spare);
            std::swap(parts, spare);
        }
        for (std::int32_t p = 0; p < parts->count; ++p)
            draw(view, parts->items[p]);
    }
    if (!cacheValid && tile.cachedViews.count > 0)
        tile.keepStaticLayer();
    // A view left out must not be left out of the cache's picture too: it would stay missing.
    if (tile.incomplete)
        tile.discardCache();
    tile.target = &tile.bitmap;
}

void CTileRenderer::presentTiles(CPlatformView* view, const CLayoutRect& paintRect, const CPixelRect& presentRect)
{
    const CTileRange range = getTileRange(paintRect);
    for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
            getTile(c, r)->bitmap.drawToWindow(view, presentRect);
    }
}

} // namespace zel
