// Image preparation of a window tree: tinted-image requests are completed at once when
// their rendition is known, or queued by scale and layer; before a paint every missing
// rendition is made, on worker threads when the work is large enough.
#include "UI/Windows/PrepareThread.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/Rounding.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace zel {

namespace {

constexpr const char* kPicturesShort = "The editor's pictures and letters could not all be drawn: memory ran out. The "
                                       "window shows them incomplete until it can draw them again.";
constexpr const char* kPictureTooLarge = "A picture of the editor is not drawn: at the window's scale it would be larger "
                                         "than any window.";

// Requests without a colour draw their layer untinted.
const CColor& colorOrPlain(const CColor* color)
{
    static const CColor plain;
    return color ? *color : plain;
}

// A request without a rendition (refused or out of memory, said where it was found) draws
// nothing.
void complete(CTintedImage& request, const CImageLayerData* rendition)
{
    if (!rendition) {
        request.draw = CLayerDrawInfo {};
        return;
    }
    prepareLayerDraw(request.draw, *rendition, colorOrPlain(request.requestedColor), request.ignoreColorOpacity != 0,
                     request.requestedOpacity);
}

} // namespace

// --- The request pool

CTintedImagePool::~CTintedImagePool()
{
    for (std::int32_t i = 0; i < pageCount; ++i)
        memFree(pages[i]);
}

bool CTintedImagePool::addPage()
{
    if (!pages.growToHold(pageCount))
        return false;
    void* block = memAlloc(sizeof(CTintedImage) * kPageRecords);
    if (!block)
        return false;
    auto* page = static_cast<CTintedImage*>(block);
    for (std::int32_t i = kPageRecords - 1; i >= 0; --i) {
        CTintedImage* record = new (page + i) CTintedImage();
        record->next = freeList;
        freeList = record;
    }
    pages[pageCount++] = page;
    return true;
}

CTintedImage* CTintedImagePool::take()
{
    if (!freeList && !addPage())
        return nullptr;
    CTintedImage* record = freeList;
    freeList = record->next;
    record->next = usedNewest;
    usedNewest = record;
    if (!usedOldest)
        usedOldest = record;
    return record;
}

void CTintedImagePool::recycle() noexcept
{
    if (!usedNewest)
        return;
    usedOldest->next = freeList;
    freeList = usedNewest;
    usedNewest = nullptr;
    usedOldest = nullptr;
}

// --- Queuing

CTintedImage* CWindowSharedData::takeTintedImage()
{
    CTintedImage* request = tintedImages.take();
    if (!request)
        missPicture("No memory for the record of a picture to draw.");
    return request;
}

void CWindowSharedData::missPicture(const char* detail, ...)
{
    picturesMissed.store(true, std::memory_order_relaxed);
    if (!paintProblems.isNew(kPicturesShort))
        return;
    logProblem(kPicturesShort);
    char line[256];
    va_list args;
    va_start(args, detail);
    std::vsnprintf(line, sizeof line, detail, args);
    va_end(args);
    logProblem(line);
}

void CWindowSharedData::renderTintedImage(CTintedImage* request, CImageLayer* layer, const CColor* color,
                                          bool ignoreColorOpacity, double opacity, double scale)
{
    request->requestedColor = color;
    request->requestedOpacity = opacity;
    request->ignoreColorOpacity = ignoreColorOpacity ? 1 : 0;
    request->nextWaiting = nullptr;
    // A coded layer is drawn as it is: it is its own rendition.
    if (layer->isCoded) {
        complete(*request, layer);
        return;
    }
    // A scale that is no positive number gets no bucket, which it would never match again.
    if (!CImageLayer::isUsableScale(scale)) {
        complete(*request, nullptr);
        return;
    }
    CScaleBucket* bucket = nullptr;
    for (CScaleBucket& candidate : scaleBuckets) {
        if (candidate.scale == scale) {
            bucket = &candidate;
            break;
        }
    }
    if (!bucket) {
        bucket = scaleBuckets.add();
        if (!bucket) {
            missPicture("No memory to prepare pictures at the scale %g.", scale);
            complete(*request, nullptr);
            return;
        }
        bucket->scale = scale;
    }
    const auto key = reinterpret_cast<std::uintptr_t>(layer);
    if (const auto* ready = bucket->ready.find(key)) {
        complete(*request, ready->value);
        return;
    }
    auto* node = bucket->pending.findOrInsert(key);
    if (!node) {
        missPicture("No memory to queue a %d x %d picture at the scale %g.", int(layer->width), int(layer->height),
                    scale);
        complete(*request, nullptr);
        return;
    }
    CScaleBucket::CPendingLayer& pending = node->value;
    if (!pending.layer) {
        pending.layer = layer;
        bucket->pendingCount = bucket->pending.count();
    }
    request->nextWaiting = pending.requests;
    pending.requests = request;

    // The cost of the layer's rendition: its output pixels, and for a resampled layer the
    // channel work of reading the larger of input and output.
    const std::uint64_t source = std::uint64_t(layer->width) * std::uint64_t(layer->height);
    if (scale == layer->scale) {
        bucket->pixelCost += source;
        return;
    }
    const CRenditionGeometry g = layer->computeRenditionGeometry(scale);
    const std::uint64_t output = std::uint64_t(std::max(g.width, 0)) * std::uint64_t(std::max(g.height, 0));
    bucket->pixelCost += output;
    bucket->channelCost += std::max(source, output) * std::uint64_t(std::max(layer->channels, 0));
}

// --- Preparing

bool CWindowSharedData::prepareNextLayer(CScaleBucket& bucket)
{
    CScaleBucket::CPendingLayer taken;
    bool more = false;
    {
        CSpinLockGuard hold(prepareLock);
        auto* first = bucket.pending.first();
        if (!first)
            return false;
        taken = first->value;
        bucket.pending.erase(first);
        more = bucket.pendingCount >= 2;
        --bucket.pendingCount;
    }
    const CImageLayer* rendition = taken.layer->getScaledRendition(bucket.scale);
    const CImageLayer& layer = *taken.layer;
    // A layer refused at this scale is known to have none; one that memory lacked for is made
    // at a later paint, when the window draws again.
    const bool refused = !rendition && layer.computeRenditionGeometry(bucket.scale).step == 0.0;
    if (refused && paintProblems.isNew(kPictureTooLarge)) {
        logProblem(kPictureTooLarge);
        logProblemFormatted("No rendition of a %d x %d layer at scale %g.", int(layer.width), int(layer.height),
                            bucket.scale);
    } else if (!rendition && !refused) {
        missPicture("No memory for a %d x %d picture at the scale %g.", int(layer.width), int(layer.height),
                    bucket.scale);
    }
    if (rendition || refused) {
        // Without memory to keep the answer the next paint asks the layer again, which has
        // its rendition by then.
        CSpinLockGuard hold(prepareLock);
        [[maybe_unused]] const bool kept = bucket.ready.set(reinterpret_cast<std::uintptr_t>(taken.layer), rendition);
    }
    for (CTintedImage* request = taken.requests; request; request = request->nextWaiting)
        complete(*request, rendition);
    return more;
}

CError* CWindowSharedData::CPrepareThread::run()
{
    while (shared.prepareNextLayer(bucket)) {
    }
    return nullptr;
}

void CWindowSharedData::prepareLayers(std::int32_t maxThreads)
{
    for (CScaleBucket& bucket : scaleBuckets) {
        if (bucket.pendingCount == 0)
            continue;
        // One helper per 800,000 units of work, never more than the layers to share out.
        const double cost = 35.0 * double(bucket.pixelCost) + 14.0 * double(bucket.channelCost);
        const std::int64_t wanted = roundHalfAway(cost * 1.25e-6);
        const std::int32_t threads =
            std::int32_t(std::min<std::int64_t>({ wanted, maxThreads, std::int64_t(bucket.pendingCount) - 1 }));
        bucket.pixelCost = 0;
        bucket.channelCost = 0;
        if (threads < 1) {
            while (prepareNextLayer(bucket)) {
            }
            continue;
        }
        CWorkerThreadPool pool;
        for (std::int32_t i = 0; i < threads; ++i) {
            auto* job = new CPrepareThread(*this, bucket);
            if (CError* error = pool.addJob(job)) {
                // This thread prepares their share; said once, as every paint would say it.
                delete job;
                paintProblems.showErrorMessage(kPaintedOnFewerThreads, error);
                break;
            }
        }
        pool.startJobs();
        while (prepareNextLayer(bucket)) {
        }
        showErrorMessage("A helper thread failed to prepare images; those it left are prepared as they are drawn.",
                         pool.waitAll(true));
        pool.releaseAll();
    }
    tintedImages.recycle();
}

} // namespace zel
