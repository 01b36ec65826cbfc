// CView: geometry deliveries, drawing areas and the services through which a view reaches
// its window (mouse position, cursor, window origin, wheel forwarding).

#include "Other/GfxRounding.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zel {

namespace {

bool differs(const CLayoutRect& a, const CLayoutRect& b) { return !a.sameAs(b); }

constexpr const char* kPointerNotMoved = "The pointer could not be moved where the editor put it; it stays where it is.";

} // namespace

// Converts both edges and takes their difference instead of converting the origin and the size.
// Two rectangles that meet at one layout coordinate therefore meet at one pixel edge.
CPixelRect CView::toPixelRect(const CLayoutRect& rect)
{
    const std::int32_t left = toPixel(rect.x);
    const std::int32_t top = toPixel(rect.y);
    const std::int32_t right = toPixel(rect.x + rect.width);
    const std::int32_t bottom = toPixel(rect.y + rect.height);
    return CPixelRect { left, top, right - left, bottom - top };
}

// Grows the slot array to hold index areaCount and then appends the new area. Every area after the
// first gets area 0 as its base, which it is later clipped to; the first area has a null base.
// Returns the new area's index.
std::int32_t CView::addArea()
{
    // Without memory, as the area's own operator new would: std::bad_alloc.
    if (!areas.growToHold(areaCount))
        throw std::bad_alloc();
    auto* drawingArea = new CDrawingArea();
    drawingArea->base = areaCount > 0 ? areas[0] : nullptr;
    areas[areaCount] = drawingArea;
    return areaCount++;
}

// x and y are relative to the view's delivered total, so the total's origin is added after
// conversion. requested keeps the unclipped rectangle so that updateArea can clip it again against
// a later base.
void CView::setAreaRect(std::int32_t index, double x, double y, double width, double height)
{
    // Areas 0 and 1 follow the layout.
    if (index < 2 || index >= areaCount)
        return;
    CPixelRect r = toPixelRect(CLayoutRect { x, y, width, height });
    const CLayoutRect& total = area->getDeliveredTotal();
    r.x += toPixel(total.x);
    r.y += toPixel(total.y);
    CDrawingArea& record = *areas[index];
    record.requested = record.current = r;
    record.current.clipTo(record.base->current);
}

// Leaves an empty rectangle that is still clipped, so current stays consistent with the base.
void CView::clearAreaRect(std::int32_t index)
{
    if (index < 2 || index >= areaCount)
        return;
    CDrawingArea& record = *areas[index];
    record.requested = record.current = CPixelRect {};
    record.current.clipTo(record.base->current);
}

// Areas 0 (clip) and 1 (total) are set first because every later area is clipped against area 0.
// The sector map and the change test both read lastClip and lastTotal before they are overwritten.
CError* CView::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    // A view whose set-up ran out of memory before it had its areas has nothing to place.
    if (areaCount < 2)
        return nullptr;
    if (CError* error = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    CDrawingArea& clipArea = *areas[0];
    clipArea.requested = clipArea.current = toPixelRect(clip);
    CDrawingArea& totalArea = *areas[1];
    totalArea.requested = totalArea.current = toPixelRect(total);
    totalArea.current.clipTo(clipArea.current);

    // The opaque rectangle is the total shrunk by the opaque border and then intersected with the
    // clip. Its origin is floored and its size is ceiled. For example, opaque x 10.4..50.2 with
    // clip 0..40 gives x0 10.4 and x1 40, so pixel x 10 and width ceil(29.6) = 30.
    totalArea.opaque = 0;
    if (area->hasOpaqueBorder()) {
        CLayoutRect opaque = total;
        area->applyOpaqueBorder(opaque);
        if (opaque.width >= 1e-5 && opaque.height >= 1e-5) {
            const double x0 = std::max(opaque.x, clip.x);
            const double y0 = std::max(opaque.y, clip.y);
            const double x1 = std::min(opaque.x + opaque.width, clip.x + clip.width);
            const double y1 = std::min(opaque.y + opaque.height, clip.y + clip.height);
            if (x1 - x0 >= 1e-5 && y1 - y0 >= 1e-5) {
                totalArea.opaqueRect = CPixelRect { std::int32_t(std::floor(x0)), std::int32_t(std::floor(y0)),
                                                    std::int32_t(std::ceil(x1 - x0)), std::int32_t(std::ceil(y1 - y0)) };
                totalArea.opaque = 1;
            }
        }
    }
    // Extra areas are re-clipped from their requested rectangles on every delivery, so they follow
    // a moved or resized clip.
    for (std::int32_t i = 2; i < areaCount; ++i) {
        areas[i]->current = areas[i]->requested;
        areas[i]->current.clipTo(areas[i]->base->current);
    }
    // moveArea receives the previous clip, so it has to run before lastClip is replaced below.
    if (rootViewOfTree && rootViewOfTree->sectorMap)
        rootViewOfTree->sectorMap->moveArea(this, lastClip, clip);

    const bool changed = differs(lastClip, clip) || differs(lastTotal, total);
    lastClip = clip;
    lastTotal = total;
    // A view without a parent tells its window to update its bounds on every delivery, whether or
    // not the rectangles changed.
    if (!parentView) {
        if (CWindowRenderer* window = getWindow()) {
            if (CError* error = window->runEvent(CString("update-window-bounds")))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    // "view-area-update" is broadcast only when a rectangle really changed and the view asked for
    // these updates.
    if (changed && viewAreaUpdatesRequested) {
        if (CError* error = broadcastEvent(CString("view-area-update"), false))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Only scrollable views adjust their ratios and scrollers. Errors from applyAutoRatio already
    // carry a frame, so they are returned as they are.
    if (!scrollable)
        return nullptr;
    if (autoRatioX) {
        if (CError* error = applyAutoRatio(true, clip))
            return error;
    }
    if (autoRatioY) {
        if (CError* error = applyAutoRatio(false, clip))
            return error;
    }
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The ratio is the visible size divided by the compact content size, clamped to 0..1 and snapped
// to 1 above 0.99. Content under one pixel counts as fully visible. For example, clip width 300
// over compact 1000 gives 0.3, and an offset of 0.9 is then lowered to 0.7 so the visible part
// stays within the content.
CError* CView::applyAutoRatio(bool horizontal, const CLayoutRect& clip)
{
    const double compact = area->value(horizontal ? CViewArea::CompactWidth : CViewArea::CompactHeight);
    double ratio = compact < 1.0 ? 1.0 : (horizontal ? clip.width : clip.height) / compact;
    ratio = std::clamp(ratio, 0.0, 1.0);
    if (ratio > 0.99)
        ratio = 1.0;
    const CString ratioName(horizontal ? "ratio-x" : "ratio-y");
    const CString offsetName(horizontal ? "offset-x" : "offset-y");
    // Reads the offset before the ratio is written, and only lowers it, never raises it.
    const double offset = getAttrDouble(offsetName);
    if (CError* error = setAttrDouble(ratioName, ratio, true))
        return addError(error, ZEL_HERE, getFullName());
    if (offset > 1.0 - ratio) {
        if (CError* error = setAttrDouble(offsetName, 1.0 - ratio, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CView::requestUpdateScroller()
{
    if (CError* error = broadcastEvent(CString("update-scroller"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CHIDState& CView::getHIDState() const { return sharedData->getHIDState(); }

// Returns -1, -1 and false when there is no open window. Otherwise the pointer is taken relative
// to the window's actual origin and multiplied by pixelScale. Without testInside the result is
// whether the pointer is in the window. With testInside the point is made relative to the clip or
// total rectangle and tested with a 0.01 margin, so width 100 accepts x from just above -0.01 to
// just below 100.01.
bool CView::getMousePosition(double& x, double& y, bool useClip, bool testInside) const
{
    CWindowRenderer* window = getWindow();
    if (!window || !window->windowOpen) {
        x = y = -1.0;
        return false;
    }
    // A failed position refresh is shown once, and the last known position is still used.
    window->showProblemOnce(CWindowRenderer::kPlaceNotRead, window->updateActualPosition(true));
    const CHIDState& hid = sharedData->getHIDState();
    const double pixelScale = area->getScale().pixelScale;
    x = (hid.x - window->actualX) * pixelScale;
    y = (hid.y - window->actualY) * pixelScale;
    if (!testInside)
        return window->pointerInside;
    const CLayoutRect& rect = useClip ? area->getDeliveredClip() : area->getDeliveredTotal();
    x -= rect.x;
    y -= rect.y;
    return x > -0.01 && y > -0.01 && x < rect.width + 0.01 && y < rect.height + 0.01;
}

bool CView::isMouseInWindow() const
{
    const CWindowRenderer* window = getWindow();
    return window && window->pointerInside;
}

// Turns view-relative coordinates into window layout coordinates by adding the total's origin.
void CView::moveMouseCursorInView(double x, double y)
{
    const CLayoutRect& total = area->getDeliveredTotal();
    moveMouseCursor(x + total.x, y + total.y);
}

// Refreshes the window origin first, then converts layout units back to screen units. With
// pixelScale 2 (inverse 0.5), x 100 and actual-x 300, the cursor goes to 350.
void CView::moveMouseCursor(double x, double y)
{
    CWindowRenderer* window = getWindow();
    if (!window)
        return;
    window->showProblemOnce(kPointerNotMoved, window->runEvent(CString("update-window-origin")));
    const double invPixelScale = area->getScale().invPixelScale;
    CAttrMap params;
    params.getOrAdd("x").setDouble(x * invPixelScale + window->getAttrDouble("actual-x"));
    params.getOrAdd("y").setDouble(y * invPixelScale + window->getAttrDouble("actual-y"));
    window->showProblemOnce(kPointerNotMoved, window->runEvent(CString("move-mouse-cursor"), params));
}

// Passes the coordinates on unchanged, with no origin refresh and no scaling.
void CView::moveMouseCursorTo(double x, double y)
{
    CWindowRenderer* window = getWindow();
    if (!window)
        return;
    CAttrMap params;
    params.getOrAdd("x").setDouble(x);
    params.getOrAdd("y").setDouble(y);
    window->showProblemOnce(kPointerNotMoved, window->runEvent(CString("move-mouse-cursor"), params));
}

void CView::showCursor(bool show)
{
    if (sharedData)
        sharedData->showCursor(show);
}

void CView::listenWindowEvent(const CString& eventName)
{
    if (CWindowRenderer* window = getWindow())
        listenObject(window->getFullName(), CString("render"), eventName);
}

// Falls back to 1.0 while there is no open window.
double CView::getSystemScale() const
{
    const CWindowRenderer* window = getWindow();
    return window && window->windowOpen ? window->getSystemScale() : 1.0;
}

CView* CView::getTopRootView() const
{
    const CWindowRenderer* window = getWindow();
    return window ? window->getRootWindow()->getRootViewOfWindow() : nullptr;
}

void CView::getWindowScreenOrigin(double& x, double& y) const
{
    x = y = 0.0;
    CWindowRenderer* window = getWindow();
    if (!window || !window->windowOpen)
        return;
    window->showProblemOnce(CWindowRenderer::kPlaceNotRead, window->updateActualPosition(true));
    x = window->actualX;
    y = window->actualY;
}

void* CView::getNativeWindow() const
{
    const CWindowRenderer* window = getWindow();
    return window ? window->nativeWindow : nullptr;
}

// Points at the window's own field, so a write through the slot changes the window's nativeWindow.
void** CView::getNativeWindowSlot() const
{
    CWindowRenderer* window = getWindow();
    return window ? &window->nativeWindow : nullptr;
}

// Wheel forwarding goes only to a scrollable view's vertical scroller bar. When that bar is
// absent, the wheel is silently ignored.
CError* CView::forwardMouseWheel(CAttrMap& params)
{
    if (!scrollable)
        return nullptr;
    CObject* bar = findObjectByPath(CString(".scroller-v.bar"));
    if (!bar)
        return nullptr;
    if (CError* error = bar->runEvent(CString("mouse-wheel"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
