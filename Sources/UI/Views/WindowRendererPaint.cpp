// The render loop of a window: render ticks that collect the views' redraws and ask the
// native view for display, paints that render the dirty sectors and present them, the
// native frame, and the window-level handlers around it (popups, closing, minimizing).

#include "UI/Views/WindowRenderer.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/Rounding.h"
#include "Platform/Platform.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowCocoa.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// Work below one worker's share stays on the paint's own thread.
constexpr double kCostPerView = 400.0;
constexpr double kCostPerWorker = 600000.0;

CLayoutRect unite(const CLayoutRect& a, const CLayoutRect& b)
{
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    return { left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top };
}

void traceTimedLine(const char* format, double first, double second, const CString& fullName)
{
    char line[256];
    std::snprintf(line, sizeof line, format, first, second);
    logObjectLine(line, fullName);
}

} // namespace

std::int32_t CWindowRenderer::maxRenderWorkers()
{
    const auto budget = std::int32_t(std::ceil(double(cpuCount) * 0.37));
    return std::min(budget, 9) - 1;
}

std::int32_t CWindowRenderer::renderWorkers(std::uint32_t views, std::uint64_t pixels, std::int32_t maxWorkers)
{
    const double cost = double(views) * kCostPerView + double(pixels);
    return std::min(maxWorkers, roundHalfAway(cost / kCostPerWorker));
}

// --- Render tick

CError* CWindowRenderer::onRenderTimer()
{
    cancelFrameRequest();
    if (const CRunLoop* loop = CRunLoop::current())
        lastTickTime = lastFrameTime = loop->now();
    return renderFrame();
}

bool CWindowRenderer::hasPendingWork() const
{
    if (!rootView || !rootView->area)
        return false;
    const CLayoutFormulaEngine& engine = rootView->area->getEngine();
    for (std::int32_t list = 0; list < CLayoutFormulaEngine::kPendingListCount; ++list) {
        const CPendingAreaList* pending = engine.pendingList(list);
        if (pending && pending->hasMembers())
            return true;
    }
    return false;
}

// Frames keep half a render period apart, from each other and from the render timer's next
// tick, which a frame due that close would only duplicate: a stream of moves neither piles up
// frames nor waits a whole period for one.
void CWindowRenderer::requestFrame()
{
    CRunLoop* loop = CRunLoop::current();
    if (frameTimer || paintCount == 0 || !renderTimer || renderTimer->getInterval() < 1 || !loop
        || !hasPendingWork())
        return;
    const double period = renderTimer->getInterval() * 0.001;
    const double now = loop->now();
    const double due = std::max(now, lastFrameTime + period * 0.5);
    if (due > lastTickTime + period * 0.5 && now < lastTickTime + period * 2.0)
        return;
    if (loop->installTimer(due - now, 0.0, onFrameTimer, this, frameTimer) != 0)
        frameTimer = 0;
}

void CWindowRenderer::onFrameTimer(CRunLoopTimerRef, void* self)
{
    auto& window = *static_cast<CWindowRenderer*>(self);
    window.frameTimer = 0;
    if (const CRunLoop* loop = CRunLoop::current())
        window.lastFrameTime = loop->now();
    window.showProblemOnce("A frame of the editor could not be drawn whole; the next frame draws it again.",
                           window.renderFrame());
}

void CWindowRenderer::cancelFrameRequest() noexcept
{
    if (frameTimer) {
        if (CRunLoop* loop = CRunLoop::current())
            loop->removeTimer(frameTimer);
        frameTimer = 0;
    }
}

CError* CWindowRenderer::renderFrame()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared)
        shared->updateFrameTime();
    // Nothing is rendered before the native view has painted once.
    if (paintCount == 0)
        return nullptr;
    if (CError* error = broadcastEvent(CString("render"), false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = collectRedraws())
        return addError(error, ZEL_HERE, getFullName());
    if (resizePending) {
        applyNativeFrame();
        return nullptr;
    }
    if (sectorMap && sectorMap->getDirtyTileCount() > 0)
        invalidateNativeRect(getDirtyBounds(), 1.0, 1.0);
    return nullptr;
}

CError* CWindowRenderer::collectRedraws()
{
    if (!rootView || !rootView->area || !sectorMap)
        return nullptr;
    if (CError* error = rootView->updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    sectorMap->collectQueuedRedraws(rootView->area->getEngine());
    return nullptr;
}

CPixelRect CWindowRenderer::getDirtyBounds() const
{
    if (!sectorMap)
        return {};
    const CLayoutRect& dirty = sectorMap->getDirtyBounds();
    if (dirty.width < 1e-5 || dirty.height < 1e-5)
        return {};
    // Snapped outward to the pixel step, so that presented regions start on whole steps.
    const double g = sectorMap->getPixelStep();
    const CPixelRect& extent = sectorMap->getWindowBitmap().placement;
    const std::int32_t left = std::max(roundHalfAway(std::floor(dirty.x / g) * g), extent.x);
    const std::int32_t top = std::max(roundHalfAway(std::floor(dirty.y / g) * g), extent.y);
    const std::int32_t right = std::min(roundHalfAway(std::ceil((dirty.x + dirty.width) / g) * g), extent.x + extent.width);
    const std::int32_t bottom =
        std::min(roundHalfAway(std::ceil((dirty.y + dirty.height) / g) * g), extent.y + extent.height);
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

void CWindowRenderer::invalidateNativeRect(const CPixelRect& rect, double fx, double fy)
{
    if (!contentView)
        return;
    const double pixelScale = getPixelScale();
    const std::int32_t x = roundHalfAway(rect.x * fx / pixelScale);
    const std::int32_t y = roundHalfAway(rect.y * fy / pixelScale);
    const std::int32_t w = roundHalfAway(rect.width * fx / pixelScale);
    const std::int32_t h = roundHalfAway(rect.height * fy / pixelScale);
    if (w < 1 || h < 1)
        return;
    const double viewHeight = contentView->bounds().height;
    contentView->setNeedsDisplayInRect({ double(x), viewHeight - double(y + h), double(w), double(h) });
}

// --- Paint

CError* CWindowRenderer::onPaint(CAttrMap& params)
{
    const std::uint64_t start = uiClockNanos();
    CWindowSharedData* shared = sharedData.get();
    if (shared) {
        shared->updateFrameTime();
        CHIDState& hid = shared->getHIDState();
        hid.referenceX = hid.x;
        hid.referenceY = hid.y;
    }
    const bool firstPaint = paintCount++ == 0;
    if (firstPaint) {
        if (CError* error = updateScale(false))
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = broadcastEvent(CString("render"), false))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = collectRedraws())
        return addError(error, ZEL_HERE, getFullName());
    if (firstPaint)
        applyNativeFrame();
    if (!sectorMap)
        return nullptr;

    sectorMap->prepareDirtyTiles(paintCount);
    if (sectorMap->getQueuedCount() > 0) {
        const std::int32_t maxWorkers = maxRenderWorkers();
        if (shared)
            shared->prepareLayers(maxWorkers);
        sectorMap->setBackdrop(rootView->getBaseColorRgb());
        const std::int32_t workers =
            renderWorkers(sectorMap->getQueuedViewCount(), sectorMap->getPaintedArea(), maxWorkers);
        if (CError* error = sectorMap->renderQueued(workers))
            return addError(error, ZEL_HERE, getFullName());
    }
    present(params);
    // What memory lacked for is drawn at the next frame, or at a later one once memory is back.
    if (shared && shared->takeMissedPictures())
        rootView->invalidate();

    if (firstPaint) {
        const double now = double(uiClockNanos() - processStartTime) * 1e-9;
        traceTimedLine("First render time: %.4f s @ %.4f s", double(uiClockNanos() - start) * 1e-9, now, getFullName());
    }
    // Layer backing with asynchronous drawing has no counterpart here: the flag is only spent.
    redrawAll = false;
    return nullptr;
}

void CWindowRenderer::present(CAttrMap& params)
{
    const double pixelScale = getPixelScale();
    const auto read = [&](const char* name) {
        const CAttrValue* value = params.get(name);
        return (value ? value->getDouble() : 0.0) * pixelScale;
    };
    const CLayoutRect paintRect { read("x"), read("y"), read("width"), read("height") };
    const CPixelRect paintPixels { roundHalfAway(paintRect.x), roundHalfAway(paintRect.y),
                                   roundHalfAway(paintRect.width), roundHalfAway(paintRect.height) };
    const CPixelRect dirty = getDirtyBounds();
    CPixelRect presentRect = paintPixels;
    if (!dirty.isEmpty()) {
        if (paintPixels.width == 0 && paintPixels.height == 0) {
            presentRect = dirty;
        } else {
            const CLayoutRect both = unite(CLayoutRect { double(paintPixels.x), double(paintPixels.y),
                                                         double(paintPixels.width), double(paintPixels.height) },
                                           CLayoutRect { double(dirty.x), double(dirty.y), double(dirty.width),
                                                         double(dirty.height) });
            presentRect = { std::int32_t(both.x), std::int32_t(both.y), std::int32_t(both.width),
                            std::int32_t(both.height) };
        }
    }
    sectorMap->clearDirtyBounds();
    sectorMap->presentTiles(contentView, paintRect, presentRect);
}

// --- Native frame

void CWindowRenderer::applyNativeFrame()
{
    resizePending = false;
    const CNativeFrame frame = getNativeFrame();
    if (frame == nativeFrame)
        return;
    nativeFrame = frame;
    if (!contentView)
        return;
    if (embedded) {
        contentView->setFrameSize(frame.width, frame.height);
        contentView->setNeedsDisplay(true);
    } else if (CPlatformWindow* window = contentView->window()) {
        const double displayHeight = CPlatform::get().mainDisplayBounds().height;
        CPlatformRect rect { double(frame.x), displayHeight - (double(frame.y) + frame.height), double(frame.width),
                             double(frame.height) };
        window->setFrame(rect, true);
        if (window->frame().width != rect.width) {
            rect.width -= 1.0;
            window->setFrame(rect, true);
        }
    }
    contentView->updateTrackingAreaSize();
}

// --- Window-level handlers

CError* CWindowRenderer::onUpdatePixelSize()
{
    redrawAll = true;
    if (CError* error = updateScale(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowOrigin()
{
    if (CError* error = updateActualPosition(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateActualPosTimer()
{
    if (CError* error = updateActualPosition(true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap& params)
{
    if (CError* error = updateGeometry())
        return addError(error, ZEL_HERE, getFullName());
    const CAttrValue* isWindowSize = params.get("is-winsize");
    if (isWindowSize && isWindowSize->getBool()) {
        if (CError* error = constrainWindow())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowFrame()
{
    if (!windowOpen || !isDialog() || windowManagerFrame() == placedWithFrame)
        return nullptr;
    double x = 0.0;
    double y = 0.0;
    if (!readActualPosition(x, y) || roundHalfAway(x) != nativeFrame.x || roundHalfAway(y) != nativeFrame.y)
        return nullptr;
    if (CError* error = placeDialog())
        return addError(error, ZEL_HERE, getFullName());
    // A new size on its way comes with the next frame, and the new place with it.
    if (!resizePending)
        applyNativeFrame();
    return nullptr;
}

CError* CWindowRenderer::onPopupChanged(CAttrMap& params)
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    const CAttrValue* openerPath = params.get("opener");
    const CAttrValue* popupPath = params.get("popup");
    CObject* opener = openerPath ? findObjectByPath(openerPath->getString()) : nullptr;
    CObject* popup = popupPath ? findObjectByPath(popupPath->getString()) : nullptr;
    CWindowLink* popupWindow = popup ? asWindow(popup->findObjectByPath(popup->getAttrString("window"))) : nullptr;
    shared->setPopupState(opener, popupWindow);
    return nullptr;
}

CError* CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* popup = shared ? shared->getPopupWindow() : nullptr;
    if (!popup)
        return nullptr;
    if (CError* error = popup->getWindowObject().runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onPopupPositionTimer()
{
    if (!popupWindow && !helperWindow)
        return nullptr;
    CWindowRenderer* opener = getOpenerWindow();
    if (!opener || !opener->windowOpen || !opener->contentView)
        return nullptr;
    const CPlatformWindow* openerWindow = opener->contentView->window();
    if (!openerWindow)
        return nullptr;
    const CPlatformRect& frame = openerWindow->frame();
    const double x = frame.x;
    const double y = CPlatform::get().mainDisplayBounds().height - (frame.y + frame.height);
    if (lastOpenerX == 0.0 && lastOpenerY == 0.0) {
        lastOpenerX = x;
        lastOpenerY = y;
    }
    if (x == lastOpenerX && y == lastOpenerY)
        return nullptr;
    if (helperWindow) {
        if (CError* error = opener->runEvent(CString("focus-lost")))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onMinimizeWindow()
{
    if (CWindowCocoa_rbtgv430* window = cocoaWindow())
        window->miniaturize();
    return nullptr;
}

CError* CWindowRenderer::onPerformCloseWindow()
{
    if (windowOpen && !embedded) {
        if (CWindowCocoa_rbtgv430* window = cocoaWindow())
            window->orderOut();
    }
    CWindowSharedData* shared = sharedData.get();
    // Inside a modal dispatch the native event is still running: finish on a later pass.
    if (shared && shared->isInModalDispatch()) {
        closePending = true;
        CAttrMap params;
        postBridgedEvent(getFullName(), CString("perform-close-window"), params);
        return nullptr;
    }
    // Only the popup on record is forgotten: a popup that finishes closing after another
    // one opened leaves the newer popup's record alone.
    if (popupWindow && shared && shared->getPopupWindow() == this) {
        if (CObject* opener = shared->getPopupOpener()) {
            if (CError* error = opener->runEvent(CString("popup-closed")))
                return addError(error, ZEL_HERE, getFullName());
        }
        shared->setPopupState(nullptr, nullptr);
    }
    destroyNativeWindow(true);
    if (rootView)
        rootView->releaseBridged();
    // A popup that replaces this window waits for its release, which is now posted.
    if (shared)
        shared->retryOpenRequests();
    return nullptr;
}

void CWindowRenderer::destroyNativeWindow(bool dropTimers)
{
    if (!windowOpen)
        return;
    if (CWindowSharedData* shared = sharedData.get())
        shared->showCursorForced();
    if (contentView)
        contentView->setDontNeedDestroyZelWindow();
    cancelFrameRequest();
    if (dropTimers) {
        for (CUpdateTimer** timer : { &autoClickTimer, &deactivateTimer, &renderTimer }) {
            if (*timer)
                unlistenObject((*timer)->getFullName(), CString("tick"));
            *timer = nullptr;
        }
    }
    // Whatever kind of window holds the keyboard hands it back: a holder that outlived its
    // window would send the next key to a destroyed view.
    CKeyFocusHolder::release(this);
    if (CWindowCocoa_rbtgv430* window = cocoaWindow()) {
        window->close();
    } else if (contentView) {
        contentView->removeFromSuperview();
        delete contentView;
    }
    hostView = nullptr;
    windowOpen = false;
    resizePending = false;
    paintCount = 0;
    nativeWindow = nullptr;
    contentView = nullptr;
}

} // namespace zel
