// The input side of the scroller bar: drags of the thumb and its grips, page jumps and the
// auto-scroll that repeats them while held, the wheel, zooming and the snapshot double click.

#include "UI/Controls/Knobs/CScrollerBar.h"

#include "Core/Rounding.h"
#include "UI/Windows/HIDState.h"
#include "UI/Windows/UIEventParams.h"
#include "UI/Windows/UpdateTimer.h"

#include <cmath>

namespace zel {

namespace {

// The "button" parameter carries the button as a character code, and 'R' marks the right one. A
// missing parameter reads as 0, so it counts as not right.
bool isRightButton(const CAttrMap& params) { return getEventParamInt(params, "button", 0) == 'R'; }

} // namespace

// Half-open test against the zone's (x, y, width, height): left and top edges belong to the zone,
// right and bottom edges do not. Zones sharing an edge never both claim a point, and a zone of
// zero width or height contains nothing.
bool CScrollerBar::zoneContains(std::int32_t zone, double x, double y) const
{
    const double* r = zones[zone];
    return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
}

void CScrollerBar::moveCursorToZone(std::int32_t zone)
{
    const double* r = zones[zone];
    drag.moveCursorToRectCenter(r[0], r[1], r[2], r[3]);
}

// Ends a drag that a popup window received without its press. The scrolled view is invalidated
// too, so it redraws once the drag is over.
void CScrollerBar::endPopupDrag()
{
    drag.endDrag();
    dragZone = -1;
    if (CView* view = scrolledView.resolve())
        view->invalidate();
    isPopupDrag = false;
}

// Zones are tried in the order thumb, end grip, start grip; the first one hit that is not already
// dragged starts the drag. If none is hit, the press may become a page jump.
CError* CScrollerBar::pressAt(bool noPageJump, bool pan, bool allowPageJump, double x, double y)
{
    const double L = length();
    for (std::int32_t zone = kThumbZone; zone < kZoneCount; ++zone) {
        // A pan grabs the thumb wherever the pointer is.
        const bool hit = pan ? zone == kThumbZone : zoneContains(zone, x, y);
        if (!hit || zone == dragZone)
            continue;
        dragZone = zone;
        // The pointer hides wherever it would not stay on what it drags.
        const bool hide = zone != kThumbZone || noPageJump || pan || visualRatio > ratio;
        isCursorHiddenDrag = hide && !isPopupDrag;
        if (CError* error = drag.beginDrag(this, nullptr, isVertical, hide && !isPopupDrag, false))
            return addError(error, ZEL_HERE, getFullName());
        if (!isResizeable)
            drag.setAxisValue(-offset * L, (1.0 - ratio) * L - offset * L);
        break;
    }
    // A press off every zone jumps a page towards the pointer; L >= 0.1 keeps the division by L
    // meaningful. For example, L 200, pointer at 150, thumb starting at 40: direction +1, target
    // 0.75.
    if (allowPageJump && dragZone == -1 && !noPageJump && L >= 0.1) {
        const double pos = isVertical ? y : x;
        const double thumbStart = zones[kThumbZone][isVertical ? 1 : 0];
        if (CError* error = startScroll(true, thumbStart > pos ? -1.0 : 1.0, pos / L))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CScrollerBar::onMousePress(CAttrMap& params)
{
    if (CError* error = CView::onMousePress(params))
        return addError(error, ZEL_HERE, getFullName());
    if (isPopupDrag)
        endPopupDrag();
    isPressed = true;
    // isPressed is already set, so a later move will not mistake this press for a popup drag, even
    // without a scrolled view.
    if (!scrolledView.resolve())
        return nullptr;
    const bool pan = getEventParamBool(params, "is-pan");
    // A double click only swaps the stored view states; it starts no drag.
    if (getEventParamBool(params, "is-double-click") && !pan && isSnapshotsEnabled) {
        if (CError* error = switchSnapshot())
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (CError* error = pressAt(false, pan, true, getEventParamDouble(params, "x"), getEventParamDouble(params, "y")))
        return addError(error, ZEL_HERE, getFullName());
    // A pan always grabs the thumb, so the thumb shows as hovered.
    if (pan) {
        hoverZone = kThumbZone;
        invalidate();
    }
    return nullptr;
}

CError* CScrollerBar::onMousePressR(CAttrMap& params)
{
    if (CError* error = CView::onMousePressR(params))
        return addError(error, ZEL_HERE, getFullName());
    const bool pan = getEventParamBool(params, "is-pan");
    // A right press grabs zones but never jumps a page. On a resizable bar, a right-button drag of
    // the thumb then zooms.
    if (CError* error = pressAt(true, pan, true, getEventParamDouble(params, "x"), getEventParamDouble(params, "y")))
        return addError(error, ZEL_HERE, getFullName());
    if (pan) {
        hoverZone = kThumbZone;
        invalidate();
    }
    return nullptr;
}

CError* CScrollerBar::onMouseMove(CAttrMap& params)
{
    if (CError* error = CView::onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    const double L = length();
    // Every drag delta is divided by L, so a bar shorter than 0.1 units ignores moves.
    if (L < 0.1)
        return nullptr;
    const double x = getEventParamDouble(params, "x");
    const double y = getEventParamDouble(params, "y");
    const double pos = isVertical ? y : x;
    const bool pan = getEventParamBool(params, "is-pan");

    // A popup opened by a press receives the drag without its press.
    const CView* root = getRootViewOfTree();
    // A left-button move in a popup window, with no press seen here, starts a drag without a page
    // jump.
    if (getEventParamInt(params, "button", 0) == 'L' && root && root->getAttrBool("is-popup-window") && !isPressed) {
        isPopupDrag = true;
        if (CError* error = pressAt(false, pan, false, x, y))
            return addError(error, ZEL_HERE, getFullName());
    }

    const std::int32_t lastHover = hoverZone;
    std::int32_t hovered = -1;
    // Hover is worked out only when nothing is dragged and no pan runs. The last zone containing
    // the point wins, so the start grip beats the end grip, which beats the thumb.
    for (std::int32_t zone = kThumbZone; zone < kZoneCount; ++zone) {
        if (dragZone == -1 && !pan && zoneContains(zone, x, y))
            hovered = zone;
        if (zone != dragZone)
            continue;
        drag.updateDrag(getEventParamBool(params, "is-shift"), false);
        // A pan relocks the hidden cursor every tenth move. Other drags relock only once the
        // pointer leaves the bar along its axis.
        if (isCursorHiddenDrag) {
            if (pan) {
                if (++panMoveCount % 10 == 0)
                    drag.lockCursor();
            } else if (pos < 0.0 || pos > L) {
                drag.lockCursor();
            }
        }
        const CDragTarget& moved = drag.getTarget(0);
        // Turns the drag movement into a fraction of the bar. For example, a delta of 20, factor 1
        // and L 200 give d = 0.1.
        const double d = (isVertical ? moved.deltaY : moved.deltaX) * drag.factor / L;
        CError* error = nullptr;
        // Each grip keeps its opposite end fixed. Moving the start grip forward by 0.1 shrinks
        // ratio by 0.1 with the end in place (mode 1); the end grip grows ratio with the start in
        // place (mode -1).
        if (zone == kStartGripZone)
            error = setRatio(1, true, ratio - d);
        else if (zone == kEndGripZone)
            error = setRatio(-1, true, ratio + d);
        else if (isResizeable && isRightButton(params))
            error = setRatio(0, true, isVertical ? ratio - d : ratio + d); // zoom around the centre
        else
            error = setOffset(true, true, offset + d);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    if (dragZone == -1)
        hoverZone = hovered;

    if (isScrolling) {
        // The pointer steers a running page scroll.
        const double thumbStart = zones[kThumbZone][isVertical ? 1 : 0];
        // A running page scroll follows the pointer: its direction flips to the pointer's side of
        // the thumb start, and its target follows the pointer.
        scrollDelta = pos < thumbStart ? -std::fabs(scrollDelta) : std::fabs(scrollDelta);
        scrollTarget = pos / L;
    }
    if (hoverZone != lastHover)
        invalidate();
    return nullptr;
}

CError* CScrollerBar::onMouseRelease(CAttrMap& params)
{
    if (CError* error = CView::onMouseRelease(params))
        return addError(error, ZEL_HERE, getFullName());
    isPressed = false;
    // The cursor reappears on what was dragged.
    if (getHIDState().cursorHidden && dragZone != -1)
        moveCursorToZone(dragZone);
    dragZone = -1;
    if (getEventParamBool(params, "is-pan")) {
        hoverZone = -1;
        invalidate();
    }
    drag.endDrag();
    // Releasing the left button also ends any page scroll or arrow auto-scroll.
    isScrolling = false;
    return nullptr;
}

CError* CScrollerBar::onMouseReleaseR(CAttrMap& params)
{
    if (CError* error = CView::onMouseReleaseR(params))
        return addError(error, ZEL_HERE, getFullName());
    // A right release ends the drag but leaves isPressed and any running scroll as they were.
    if (dragZone != -1) {
        if (getEventParamBool(params, "is-pan")) {
            hoverZone = -1;
            invalidate();
        } else {
            moveCursorToZone(dragZone);
        }
    }
    dragZone = -1;
    drag.endDrag();
    return nullptr;
}

CError* CScrollerBar::onMouseExit()
{
    if (hoverZone >= 0) {
        hoverZone = -1;
        invalidate();
    }
    if (isPopupDrag)
        endPopupDrag();
    return nullptr;
}

CError* CScrollerBar::onMouseWheel(CAttrMap& params)
{
    // The wheel is ignored while a zone is dragged.
    if (dragZone != -1)
        return nullptr;
    if (hoverZone >= 0) {
        hoverZone = -1;
        invalidate();
    }
    const double delta = getEventParamDouble(params, "delta");
    CError* error = nullptr;
    if (isResizeable) {
        // On a resizable bar each wheel unit zooms ratio by 0.1 about the centre.
        error = setRatio(0, true, ratio + 0.1 * delta);
    } else if (CView* view = scrolledView.resolve()) {
        // Half a visible page per unit; a negative delta scrolls towards the end.
        const double full = view->getLastTotal().height;
        // For example, a clip height of 300 over a total of 1200 gives page 0.25, so one unit
        // moves offset by -0.125.
        const double page = full > 0.0 ? view->getLastClip().height / full : 1.0;
        error = setOffset(true, true, offset - 0.5 * page * delta);
    }
    if (!error)
        error = onMouseMove(params);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

// --- Auto-scroll

CError* CScrollerBar::onScrollStart(CAttrMap& params)
{
    // Arrow scrolling has no target (-1). Since offset is never below 0, the timer's pause test
    // never holds, and the scroll runs until stopped.
    if (CError* error = startScroll(false, getEventParamDouble(params, "delta") > 0.0 ? 1.0 : -1.0, -1.0))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onScrollStop()
{
    isScrolling = false;
    return nullptr;
}

CError* CScrollerBar::startScroll(bool isPage, double direction, double target)
{
    CUpdateTimer* timer = scrollTimer.resolve();
    if (!timer)
        return nullptr;
    const double jump = isPage ? scrollFrameSize : scrollStepSize;
    // The negated test also catches a NaN step.
    if (!(scrollStepSize > 0.0)) {
        // Without a step there is nothing to repeat: a page jump moves once, an arrow not at all.
        if (CError* error = setOffset(true, true, offset + (isPage ? jump : 0.0) * ratio * direction))
            return addError(error, ZEL_HERE, getFullName());
        isScrolling = false;
        return nullptr;
    }
    // A page tick is a frame; an arrow tick is the timer interval in seconds times screens per
    // second. Both are rounded to whole steps. For example, step 0.05 with a frame of 0.9 gives 18
    // steps, while 20 ms at 3 screens per second gives 0.06, so 1 step.
    const double tick = isPage ? scrollFrameSize : timer->getInterval() * 0.001 * scrollScreensPerSecond;
    const double first = roundToWhole(jump / scrollStepSize) * scrollStepSize;
    const double steps = roundToWhole(tick / scrollStepSize);
    if (CError* error = setOffset(true, true, offset + first * ratio * direction))
        return addError(error, ZEL_HERE, getFullName());
    // 9999 frames per second means arrow repeats come on every timer tick once the hold time has
    // passed.
    scrollFps = isPage ? scrollFastFps : 9999.0;
    scrollDelta = direction * ratio * scrollStepSize * steps;
    // The first jump happens now; repeats wait for the hold time.
    nextScrollTime = now() + scrollHoldTime;
    scrollTarget = target;
    isScrolling = true;
    return nullptr;
}

CError* CScrollerBar::onScrollTimer()
{
    const double time = now();
    if (!isScrolling || time <= nextScrollTime)
        return nullptr;
    // Scrolling pauses while the target is in view.
    if (offset > scrollTarget || scrollTarget > offset + ratio) {
        if (CError* error = setOffset(true, true, offset + scrollDelta))
            return addError(error, ZEL_HERE, getFullName());
        nextScrollTime = time + 1.0 / scrollFps;
    }
    return nullptr;
}

} // namespace zel
