/*
 * Tracks a mouse drag for a view in window pixels. beginDrag records the start and registers for
 * HID updates. updateDrag turns each pointer move into per-target deltas and applies them to
 * target positions under optional limits. endDrag unregisters, restores the cursor and leaves a
 * single fresh target. A drag with a master copies the master's first delta and last position
 * instead of reading the mouse, and tablet mode skips cursor locking and moving.
 */
#include "UI/Views/DragInfo.h"

#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zel {

// A target exists from construction, so targets[0] is valid before any drag.
CDragInfo::CDragInfo() { addDragTarget(); }

CDragInfo::~CDragInfo()
{
    // Ending the drag first unregisters from the shared data and shows the cursor again before the
    // settings reference and targets are released.
    endDrag();
    globalSettings.clear();
    targets.destroyOwned();
}

CWindowSharedData* CDragInfo::sharedData() const
{
    // The shared data is looked up by path from the view on every call.
    return view ? dynamic_cast<CWindowSharedData*>(view->findObjectByPath(CString("ui.window-shared-data"))) : nullptr;
}

bool CDragInfo::isTabletMode()
{
    // A tree without its settings is no tablet: the reference has logged the miss.
    const CGlobalSettings* settings = globalSettings.get();
    return settings && settings->getTabletMode();
}

void CDragInfo::clearLimits()
{
    for (std::int32_t i = 0; i < 4; ++i) {
        limitActive[i] = 0;
        limits[i] = 0.0;
    }
}

void CDragInfo::clearDragTargets() { targets.clear(); }

CDragTarget* CDragInfo::addDragTarget() { return targets.add(); }

CError* CDragInfo::beginDrag(CView* dragView, CDragInfo* masterDrag, bool isVertical, bool hideCursor, bool lock)
{
    clearLimits();
    view = dragView;
    factor = 1.0;
    rangeMode = 0;
    lockCursorFlag = lock ? 1 : 0;
    vertical = isVertical ? 1 : 0;
    master = masterDrag;
    hideCursorFlag = hideCursor ? 1 : 0;
    clearDragTargets();
    addDragTarget();
    globalSettings.init(view, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.isRequired = true;
    // A drag with a master starts where its master started, so both measure from the same point.
    if (master) {
        startX = master->startX;
        startY = master->startY;
    } else {
        getMousePixelPosition(startX, startY);
    }
    if (CWindowSharedData* shared = sharedData())
        shared->addHIDUpdateHandler(this);
    lastX = startX;
    lastY = startY;
    dragging = 1;
    return nullptr;
}

void CDragInfo::getMousePixelPosition(double& x, double& y) const
{
    // Both results are zero whenever the view or the shared data is missing.
    x = y = 0.0;
    if (!view)
        return;
    double originX = 0.0;
    double originY = 0.0;
    view->getWindowScreenOrigin(originX, originY);
    const CView* root = view->getRootViewOfTree() ? view->getRootViewOfTree() : view;
    const double pixelScale = root->area ? root->area->getScale().pixelScale : 1.0;
    const CWindowSharedData* shared = sharedData();
    if (!shared)
        return;
    const CHIDState& hid = shared->getHIDState();
    // The HID reference position becomes window pixels, relative to the window origin and scaled
    // by the root's pixel scale. For example, reference 150, origin 100 and scale 2 give 100.
    x = (hid.referenceX - originX) * pixelScale;
    y = (hid.referenceY - originY) * pixelScale;
}

void CDragInfo::hideCursorOnce()
{
    // The cursor is hidden at most once, and cursorHidden lets endDrag show it again.
    if (!hideCursorFlag || cursorHidden)
        return;
    if (CWindowSharedData* shared = sharedData()) {
        shared->showCursor(false);
        cursorHidden = 1;
    }
}

void CDragInfo::updateDrag(bool useShiftFactor, bool applySystemScale)
{
    if (!dragging)
        return;
    if (master) {
        // Only the first target takes the master's delta.
        CDragTarget& first = targets[0];
        first.deltaX = master->targets[0].deltaX;
        first.deltaY = master->targets[0].deltaY;
        lastX = master->lastX;
        lastY = master->lastY;
    } else {
        double f = 1.0;
        // The shift factor comes from the global settings and is 1 when they are missing.
        if (useShiftFactor) {
            const CGlobalSettings* settings = globalSettings.get();
            f = settings ? settings->getShiftFactor() : 1.0;
        }
        if (applySystemScale)
            f *= view->getSystemScale();
        double x = 0.0;
        double y = 0.0;
        getMousePixelPosition(x, y);
        // Each delta is the move since the last update, times the factor, times each target's
        // scale on that axis. A 4 px move with factor 0.5 and scaleX 2 gives deltaX 4.
        const double dx = (x - lastX) * f;
        const double dy = (y - lastY) * f;
        for (CDragTarget& target : targets) {
            target.deltaX = target.scaleX * dx;
            target.deltaY = target.scaleY * dy;
        }
        lastX = x;
        lastY = y;
    }
    for (CDragTarget& target : targets)
        applyDelta(target);
    // Tablet mode never hides the cursor.
    if (hideCursorFlag && !cursorHidden && !isTabletMode())
        hideCursorOnce();
}

void CDragInfo::applyDelta(CDragTarget& target)
{
    target.rawX += target.deltaX;
    target.rawY += target.deltaY;
    // In range mode the raw position keeps accumulating, and the position follows it only inside
    // the limits.
    if (rangeMode) {
        // An axis held at a limit moves no further until its raw position is back in range.
        bool heldX = false;
        bool heldY = false;
        if (limitActive[kMaxX] && target.rawX > limits[kMaxX]) {
            // The delta is cut to the distance left to the limit and is never negative. A target
            // at 90 with max 100 and raw 105 gets deltaX 10 and position 100.
            target.deltaX = std::max(0.0, limits[kMaxX] - target.positionX);
            target.positionX = limits[kMaxX];
            heldX = true;
        }
        if (limitActive[kMaxY] && target.rawY > limits[kMaxY]) {
            target.deltaY = std::max(0.0, limits[kMaxY] - target.positionY);
            target.positionY = limits[kMaxY];
            heldY = true;
        }
        if (limitActive[kMinX] && target.rawX < limits[kMinX]) {
            target.deltaX = std::min(0.0, limits[kMinX] - target.positionX);
            target.positionX = limits[kMinX];
            heldX = true;
        }
        if (limitActive[kMinY] && target.rawY < limits[kMinY]) {
            target.deltaY = std::min(0.0, limits[kMinY] - target.positionY);
            target.positionY = limits[kMinY];
            heldY = true;
        }
        if (!heldX)
            target.positionX += target.deltaX;
        if (!heldY)
            target.positionY += target.deltaY;
        return;
    }
    target.positionX += target.deltaX;
    target.positionY += target.deltaY;
    // Outside range mode the position is clamped after it moves. Max is applied after min, so max
    // wins if the two cross.
    if (limitActive[kMinX])
        target.positionX = std::max(target.positionX, limits[kMinX]);
    if (limitActive[kMinY])
        target.positionY = std::max(target.positionY, limits[kMinY]);
    if (limitActive[kMaxX])
        target.positionX = std::min(target.positionX, limits[kMaxX]);
    if (limitActive[kMaxY])
        target.positionY = std::min(target.positionY, limits[kMaxY]);
}

void CDragInfo::setAxisValue(double minimum, double maximum)
{
    // Range mode limits only the drag axis, at both ends; clearLimits frees the other axis.
    rangeMode = 1;
    clearLimits();
    const std::int32_t minIndex = vertical ? kMinY : kMinX;
    const std::int32_t maxIndex = vertical ? kMaxY : kMaxX;
    limits[minIndex] = minimum;
    limits[maxIndex] = maximum;
    limitActive[minIndex] = 1;
    limitActive[maxIndex] = 1;
}

void CDragInfo::resetAxis()
{
    // Limits the first target's current position on the drag axis: a positive position becomes the
    // maximum, and zero or a negative position becomes the minimum.
    const double v = vertical ? targets[0].positionY : targets[0].positionX;
    rangeMode = 0;
    clearLimits();
    const std::int32_t index = v > 0.0 ? (vertical ? kMaxY : kMaxX) : (vertical ? kMinY : kMinX);
    limits[index] = v;
    limitActive[index] = 1;
}

void CDragInfo::setLimits(const double outer[4], const double inner[4])
{
    rangeMode = 0;
    // The arrays hold x, y, width, height. Outer (0,0,100,50) with inner (10,5,20,10) gives minX
    // -30 and maxX 90.
    limits[kMinX] = outer[0] - inner[0] - inner[2];
    limits[kMinY] = outer[1] - inner[1] - inner[3];
    limits[kMaxX] = outer[0] + outer[2] - inner[0];
    limits[kMaxY] = outer[1] + outer[3] - inner[1];
    for (std::uint8_t& active : limitActive)
        active = 1;
}

void CDragInfo::lockCursor()
{
    if (!dragging || isTabletMode())
        return;
    hideCursorOnce();
    // Moves the cursor back to the drag's start position.
    view->moveMouseCursor(startX, startY);
}

void CDragInfo::wrapCursor()
{
    if (!dragging || isTabletMode())
        return;
    CWindowRenderer* window = view->getWindow();
    if (!window)
        return;
    // A failed wrap is reported once and the drag continues. lastX and lastY are read again
    // afterwards, so the cursor's jump does not count as movement.
    window->showProblemOnce("The pointer could not be brought back into the window during a drag; the drag goes on.",
                            window->runEvent(CString("wrap-around-mouse-cursor")));
    getMousePixelPosition(lastX, lastY);
}

void CDragInfo::moveCursorToRectCenter(double x, double y, double width, double height)
{
    if (!view || isTabletMode())
        return;
    view->moveMouseCursorInView(x + 0.5 * width, y + 0.5 * height);
    // The start is read again, so later distances measure from the cursor's new place.
    getMousePixelPosition(startX, startY);
}

void CDragInfo::endDrag()
{
    if (!dragging)
        return;
    if (CWindowSharedData* shared = sharedData())
        shared->removeHIDUpdateHandler(this);
    master = nullptr;
    // A single fresh target remains, so targets[0] stays valid between drags.
    clearDragTargets();
    addDragTarget();
    // A locked drag returns the cursor to where it began.
    if (lockCursorFlag && !isTabletMode()) {
        hideCursorOnce();
        view->moveMouseCursor(startX, startY);
    }
    if (cursorHidden) {
        // Looked up anew: the drag may end while its tree is taken down.
        if (CWindowSharedData* shared = sharedData())
            shared->showCursor(true);
        cursorHidden = 0;
    }
    dragging = 0;
}

// Each HID update refreshes the last position from the HID state.
void CDragInfo::handleHIDInfoUpdate() { getMousePixelPosition(lastX, lastY); }

double CDragInfo::getDistanceFromStart() const
{
    if (!view)
        return 0.0;
    double x = 0.0;
    double y = 0.0;
    getMousePixelPosition(x, y);
    // Gives the straight-line distance from the start in window pixels: points 3 px and 4 px apart
    // on the two axes give 5.
    return std::hypot(x - startX, y - startY);
}

} // namespace zel
