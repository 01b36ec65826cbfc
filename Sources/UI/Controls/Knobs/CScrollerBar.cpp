/*
 * A scroll bar that mirrors and drives the offset and ratio of a scrolled view along one axis,
 * both as fractions of the bar's length. It keeps the real range (offset, ratio) and a drawn thumb
 * (visualOffset, visualRatio), which is widened to a minimum length and may lag the real range.
 * setOffset and setRatio clamp the new value, move the thumb and, when asked, write the view and
 * the bound proxies. updateLayout then turns the thumb into piece areas and hit zones, which
 * prepare and draw render. View events, proxy updates and layout pull the view's state in through
 * syncFromScrolledView, except while a drag is under way.
 */
#include "UI/Controls/Knobs/CScrollerBar.h"

#include "Core/Globals.h"
#include "Core/Rounding.h"
#include "Other/GfxRounding.h"
#include "UI/Binding/UIParam.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/UIEventParams.h"
#include "UI/Windows/UpdateTimer.h"

#include <algorithm>
#include <cmath>

namespace zel {

void CScrollerBar::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "scroll-step-size", CScrollerBar, attrScrollStepSize);
    ZEL_EVENT_HANDLER_PARAMS(info, "change-ratio-by", CScrollerBar, onChangeRatioBy);
    ZEL_EVENT_HANDLER_PARAMS(info, "scroll-start", CScrollerBar, onScrollStart);
    ZEL_EVENT_HANDLER(info, "scroll-stop", CScrollerBar, onScrollStop);
    ZEL_EVENT_HANDLER(info, "scroll-timer", CScrollerBar, onScrollTimer);
    ZEL_EVENT_HANDLER(info, "scrolled-view-changed", CScrollerBar, onScrolledViewChanged);
    ZEL_EVENT_HANDLER(info, "switch-snapshot", CScrollerBar, onSwitchSnapshot);
    ZEL_EVENT_HANDLER(info, "update-scroller", CScrollerBar, onUpdateScroller);
}

CError* CScrollerBar::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    // The bar stays usable whatever its proxies do.
    disableWhenAbsent = false;
    disableWhenInactive = false;
    // Two proxy slots, one for the offset and one for the ratio; their ids are kept for
    // getSlotParam.
    offsetSlot = registerUIParam(CString(".ui-param-offset"), true);
    ratioSlot = registerUIParam(CString(".ui-param-ratio"), true);

    isResizeable = getAttrBool("is-resizeable");
    isShowRealRange = getAttrBool("is-show-real-range");
    isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    isVertical = getAttrBool("is-vertical");
    scrollFastFps = getAttrDouble("scroll-fast-fps");
    scrollFrameSize = getAttrDouble("scroll-frame-size");
    scrollHoldTime = getAttrDouble("scroll-hold-time");
    scrollScreensPerSecond = getAttrDouble("scroll-screens-per-second");
    scrollStepSize = getAttrDouble("scroll-step-size");
    // Frame time at init; setRatio uses it to switch the parent's "shown" state without a morph in
    // the first second.
    initTime = getFrameTime();

    // One area per piece; the real-range strip gets its own area only when it is shown.
    for (std::int32_t& index : pieceArea)
        index = addArea();
    if (isShowRealRange)
        realRangeArea = addArea();

    if (CViewColorTable* table = getColorTable()) {
        table->setSlotName(0, CString());
        table->setSlotName(1, CString("Edge"));
    }

    CObject* owner = getParent();
    if (!owner)
        return nullptr;
    // A resizeable bar shows its parent at once and for good: setRatio toggles "shown" only on
    // non-resizeable bars.
    if (isResizeable) {
        if (auto* parentView = dynamic_cast<CView*>(owner))
            if (CError* error = parentView->setState(CString("shown"), true))
                return addError(error, ZEL_HERE, getFullName());
    }
    // The scrolled view is the path in the parent's "scrolled-view" attribute; a change of that
    // target sends "scrolled-view-changed" here, and the view's own "update-scroller" event is
    // forwarded too.
    scrolledView.init(owner, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    const CString& viewPath = owner->getAttrString("scrolled-view");
    if (!viewPath.isEmpty())
        listenObject(owner->getAbsolutePath(viewPath), CString("update-scroller"), CString("update-scroller"));
    return nullptr;
}

CError* CScrollerBar::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    scrollTimer.init(this, CString(), CString(), nullptr, CString("scroll-timer"));
    scrollTimer.isRequired = true;
    // Each timer tick arrives as this bar's "scroll-timer" event.
    scrollTimer.listen(CString("tick"), CString("scroll-timer"));
    return nullptr;
}

CError* CScrollerBar::attrScrollStepSize(CAttrValue& value)
{
    scrollStepSize = value.getDouble();
    return nullptr;
}

double CScrollerBar::length() const
{
    const CLayoutRect& total = getLastTotal();
    return isVertical ? total.height : total.width;
}

double CScrollerBar::scale() const { return area ? area->getScale().totalScale : 1.0; }

// Seconds since processStartTime, from the UI clock's nanoseconds.
double CScrollerBar::now() const { return double(uiClockNanos() - processStartTime) * 1e-9; }

// --- The writers

CError* CScrollerBar::notifyScrolledView(const char* axisX, const char* axisY, std::int32_t slot, double value)
{
    // Writes the axis attribute on the view, then mirrors the value into the slot's proxy as a
    // normalised value when the proxies are active.
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    if (CError* error = view->setAttrDouble(CString(isVertical ? axisY : axisX), value, true))
        return addError(error, ZEL_HERE, getFullName());
    if (isUIParamActive())
        if (CUIParam* param = getSlotParam(slot))
            param->setNormValue(0, -1, CUIParamValues { { value, 0.0, 0.0, 0.0 } });
    return nullptr;
}

CError* CScrollerBar::setOffset(bool notify, bool adjustVisual, double value)
{
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    // The offset is kept in [0, 1 - ratio]: with ratio 0.3, a value of 0.9 becomes 0.7 and a
    // negative value becomes 0.
    const double next = value < 0.0 ? 0.0 : std::min(value, 1.0 - ratio);
    // An unchanged value within layout tolerance notifies nobody and skips relayout.
    if (sameLayoutValue(offset, next))
        return nullptr;
    const double d = next - offset;
    offset = next;
    // Only with adjustVisual does the thumb follow here; setRatio passes false and places the
    // thumb itself afterwards.
    if (adjustVisual) {
        visualOffset += d;
        if (visualRatio > ratio) {
            // An enlarged thumb moves at half speed until the real range reaches its edge.
            visualOffset -= d / 2.0;
            if (d < 0.0 && visualOffset > next)
                visualOffset = next;
            else if (d > 0.0 && next + ratio > visualOffset + visualRatio)
                visualOffset = next + ratio - visualRatio;
        }
        // Keeps the whole thumb inside the bar.
        visualOffset = std::clamp(visualOffset, 0.0, std::max(0.0, 1.0 - visualRatio));
    }
    if (notify)
        if (CError* error = notifyScrolledView("offset-x", "offset-y", offsetSlot, offset))
            return addError(error, ZEL_HERE, getFullName());
    updateLayout();
    invalidate();
    view->invalidate();
    return nullptr;
}

CError* CScrollerBar::setRatio(std::int32_t mode, bool notify, double value)
{
    const double L = length();
    // A bar without length leaves the ratio as it is.
    if (L < 0.1)
        return nullptr;
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    // The floor is the view area's minimum ratio on this axis, or 0.0001 when the view has no
    // area.
    const double minRatio = view->area ? (isVertical ? view->area->getMinRatioY() : view->area->getMinRatioX()) : 0.0001;
    const double next = value < minRatio ? minRatio : std::min(value, 1.0);
    if (sameLayoutValue(ratio, next))
        return nullptr;
    const double d = next - ratio;
    // The thumb is at least 40 scaled units long, but never longer than the bar: at scale 1, a
    // length of 200 gives 0.2 and a length of 30 gives 1.
    const double minVisual = std::min(L, 40.0 * scale()) / L;
    const double oldOffset = offset;
    const double oldVisualOffset = visualOffset;
    const double oldVisualRatio = visualRatio;
    double newVisualOffset = visualOffset;

    CError* error = nullptr;
    // Mode -1 moves the end and keeps the offset, mode 0 grows about the centre, and any other
    // mode moves the start and keeps the end.
    switch (mode) {
    case -1:
        ratio = next;
        // The end may not pass 1: at offset 0.8, a requested 0.3 is cut to 0.2.
        if (offset > 1.0 - next)
            ratio = 1.0 - offset;
        if (ratio <= minVisual && d > 0.0 && offset + ratio - minVisual > visualOffset)
            newVisualOffset = offset + ratio - minVisual;
        break;
    case 0:
        ratio = next;
        // At offset 0.4 and ratio 0.2, a ratio of 0.3 gives offset 0.35, so the centre stays at
        // 0.5. A range that would overrun the end by more than 0.01 is pinned to the end instead.
        error = setOffset(notify, false, offset > 1.0 - next + 0.01 ? 1.0 - next : offset - d / 2.0);
        if (ratio <= minVisual)
            newVisualOffset = std::clamp(offset - (minVisual - ratio) / 2.0, 0.0, 1.0 - minVisual);
        break;
    default: {
        // The start moves; it stops at 0, and the ratio grows only by what was left before it.
        const double grow = oldOffset - d < 0.0 ? oldOffset : d;
        ratio += grow;
        error = setOffset(notify, false, oldOffset - grow);
        if (ratio <= minVisual) {
            // When the ratio grows and the old thumb lies past both real edges, its start goes to
            // the old offset. Otherwise its end stays where it was.
            if (d > 0.0 && oldVisualOffset > oldOffset && oldVisualOffset + oldVisualRatio > ratio + oldOffset)
                newVisualOffset = oldOffset;
            else
                newVisualOffset = oldVisualOffset + oldVisualRatio - minVisual;
        }
        break;
    }
    }
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (ratio > minVisual) {
        // Above the minimum the thumb equals the real range; only mode 1 clamps its start to [0, 1
        // - ratio].
        visualOffset = mode == 1 ? std::clamp(offset, 0.0, 1.0 - ratio) : offset;
        visualRatio = ratio;
    } else {
        visualOffset = newVisualOffset;
        visualRatio = minVisual;
    }
    if (notify)
        if (CError* failed = notifyScrolledView("ratio-x", "ratio-y", ratioSlot, ratio))
            return addError(failed, ZEL_HERE, getFullName());

    if (!isResizeable) {
        // A bar with nothing to scroll gets out of the way; at start-up without a morph.
        auto* parentView = dynamic_cast<CView*>(getParent());
        const CString shown("shown");
        // The bar counts as needed whenever the ratio differs from 1 within layout tolerance.
        const bool show = !sameLayoutValue(ratio, 1.0);
        if (parentView && parentView->isStateActive(shown) != show) {
            const bool immediate = getFrameTime() - initTime < 1.0;
            CError* failed = show ? parentView->setState(shown, immediate) : parentView->unsetState(shown, immediate);
            if (failed)
                return addError(failed, ZEL_HERE, getFullName());
        }
    }
    updateLayout();
    invalidate();
    view->invalidate();
    return nullptr;
}

void CScrollerBar::readScrolledView(CView& view, double& viewOffset, double& viewRatio) const
{
    // A view without a scrolling area reads as the full range, offset 0 and ratio 1.
    viewOffset = 0.0;
    viewRatio = 1.0;
    if (view.area && view.area->supportsScrolling()) {
        viewOffset = view.area->value(isVertical ? CViewArea::ScrollOffsetY : CViewArea::ScrollOffsetX);
        viewRatio = view.area->value(isVertical ? CViewArea::ScrollRatioY : CViewArea::ScrollRatioX);
    }
}

CError* CScrollerBar::syncFromScrolledView()
{
    CView* view = scrolledView.resolve();
    if (!view)
        return nullptr;
    double viewOffset = 0.0;
    double viewRatio = 1.0;
    readScrolledView(*view, viewOffset, viewRatio);
    CError* error = setOffset(false, true, viewOffset);
    // Neither write goes back to the view, because notify is false. The mode-0 ratio write also
    // shifts the offset to keep the centre, so the last write restores the view's own offset.
    if (!error)
        error = setRatio(0, false, viewRatio);
    // The first write may have been clamped by the old ratio.
    if (!error)
        error = setOffset(false, true, viewOffset);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    updateLayout();
    return nullptr;
}

CError* CScrollerBar::switchSnapshot()
{
    CView* view = scrolledView.resolve();
    if (!isSnapshotsEnabled || !view)
        return nullptr;
    // The current view state is saved in the active slot, and the other slot's state is applied. A
    // second call saves that state and brings back the first, if the view took the values.
    readScrolledView(*view, snapshots[snapshotIndex][0], snapshots[snapshotIndex][1]);
    snapshotIndex = 1 - snapshotIndex;
    const double nextOffset = snapshots[snapshotIndex][0];
    const double nextRatio = snapshots[snapshotIndex][1];
    if (CError* error = view->setAttrDouble(CString(isVertical ? "offset-y" : "offset-x"), nextOffset, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = view->setAttrDouble(CString(isVertical ? "ratio-y" : "ratio-x"), nextRatio, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = view->requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    if (isUIParamActive()) {
        if (CUIParam* param = getSlotParam(offsetSlot))
            param->setNormValue(0, -1, CUIParamValues { { nextOffset, 0.0, 0.0, 0.0 } });
        if (CUIParam* param = getSlotParam(ratioSlot))
            param->setNormValue(0, -1, CUIParamValues { { nextRatio, 0.0, 0.0, 0.0 } });
    }
    // No piece keeps its hover highlight after the thumb jumps.
    hoverZone = -1;
    invalidate();
    return nullptr;
}

// --- Layout and drawing

void CScrollerBar::updateLayout()
{
    const double L = length();
    if (L < 0.1)
        return;
    const std::int32_t along = isVertical ? 1 : 0;
    const CLayoutRect& total = getLastTotal();
    const double thickness = isVertical ? total.width : total.height;
    // Size along the axis of an image-set frame.
    auto extent = [this, along](std::int32_t frame) {
        std::int32_t size[2] = {};
        getImageSetFrameSize(frame, true, size[0], size[1], true);
        return double(size[along]);
    };
    // A rectangle given along and across the axis, in the bar's coordinates.
    auto place = [this](double start, double size, double acrossStart, double acrossSize, double* out) {
        const double rect[4] = { isVertical ? acrossStart : start, isVertical ? start : acrossStart,
                                 isVertical ? acrossSize : size, isVertical ? size : acrossSize };
        std::copy(rect, rect + 4, out);
    };
    auto setArea = [&](std::int32_t index, double start, double size, double acrossStart, double acrossSize) {
        double rect[4];
        place(start, std::max(0.0, size), acrossStart, acrossSize, rect);
        setAreaRect(index, rect[0], rect[1], rect[2], rect[3]);
    };

    // In bar units: with length 200, visual offset 0.25 and ratio 0.2, the thumb starts at 50 and
    // is 40 long.
    const double P = visualOffset * L;
    const double Sz = visualRatio * L;
    const double e2 = extent(kStartCap);
    const double e1 = extent(kEndCap);
    const double gStart = isResizeable ? extent(kStartGrip) : 0.0;
    const double gEnd = isResizeable ? extent(kEndGrip) : 0.0;
    // Grip hit zones cover 60% of the grip image, rounded: a 10-unit grip gives a 6-unit zone.
    const double hStart = roundToWhole(0.6 * gStart);
    const double hEnd = roundToWhole(0.6 * gEnd);

    if (isShowRealRange)
        setArea(realRangeArea, offset * L, ratio * L, 0.4 * thickness, 0.2 * thickness);
    // The caps are snapped to pixels, and the body fills the gap between them, its start rounded
    // to 1/128. With start 50, length 40 and 4-unit caps, that gives caps at 50 and 86 and a
    // 32-unit body at 54.
    const double startCap = snapToPixel(P);
    const double endCap = snapToPixel(P + Sz - e1);
    const double middle = startCap + e2;
    setArea(pieceArea[kStartCap], startCap, e2, 0.0, thickness);
    setArea(pieceArea[kEndCap], endCap, e1, 0.0, thickness);
    setArea(pieceArea[kThumb], roundToWhole(128.0 * middle) / 128.0, roundToWhole(endCap - middle), 0.0, thickness);
    setArea(pieceArea[kStartGrip], P, gStart, 0.0, thickness);
    setArea(pieceArea[kEndGrip], P + Sz - gEnd, gEnd, 0.0, thickness);
    // The three hit zones split the thumb along the axis: start grip, body and end grip. With
    // 6-unit zones on a 40-unit thumb starting at 50, that is 50..56, 56..84 and 84..90.
    place(P, hStart, 0.0, thickness, zones[kStartGripZone]);
    place(P + hStart, Sz - hEnd - hStart, 0.0, thickness, zones[kThumbZone]);
    place(P + Sz - hEnd, hEnd, 0.0, thickness, zones[kEndGripZone]);

    for (std::int32_t frame = 0; frame < kPieceCount; ++frame) {
        // The end grip image is aligned to its far edge, and every other piece to its near edge.
        const std::int32_t alongAlign = frame == kEndGrip ? 1 : -1;
        getAlignedImageCoords(frame, true, isVertical ? 0 : alongAlign, isVertical ? alongAlign : 0, pieceArea[frame],
                              alignedImagePos[frame][0], alignedImagePos[frame][1]);
    }
}

CError* CScrollerBar::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    // The view may have announced its state while the bar had no length yet (the view is laid
    // out first); a bar that gets its place takes the state again.
    if (dragZone == -1)
        if (CError* error = syncFromScrolledView())
            return addError(error, ZEL_HERE, getFullName());
    updateLayout();
    return nullptr;
}

bool CScrollerBar::prepare()
{
    CView::prepare();
    CViewColorTable* table = getColorTable();
    // The colour row is chosen before each frame: the named hover row when its zone is hovered,
    // the empty row otherwise.
    auto prepareFrame = [this, table](std::int32_t frame, bool hovered, const char* hoverState) {
        if (table)
            table->selectRow(CString(hovered ? hoverState : ""));
        prepareImageSetFrame(pieceLayers[frame], frame, true, false, nullptr, 1.0);
    };
    for (std::int32_t frame : { kThumb, kEndCap, kStartCap })
        prepareFrame(frame, hoverZone == kThumbZone, "Hilite");
    // Grips are prepared, and later drawn, only on resizeable bars.
    if (isResizeable) {
        prepareFrame(kEndGrip, hoverZone == kEndGripZone, "Hover");
        prepareFrame(kStartGrip, hoverZone == kStartGripZone, "Hover");
    }
    return true;
}

void CScrollerBar::draw(CDrawContext& context)
{
    // The body is drawn first, then the caps and grips over it, and the real-range highlight last.
    drawImageLayers(context, pieceLayers[kThumb], alignedImagePos[kThumb][0], alignedImagePos[kThumb][1],
                    pieceArea[kThumb], !isVertical, isVertical);
    for (std::int32_t frame : { kEndCap, kStartCap })
        drawImageLayers(context, pieceLayers[frame], alignedImagePos[frame][0], alignedImagePos[frame][1],
                        pieceArea[frame], false, false);
    if (isResizeable) {
        for (std::int32_t frame : { kEndGrip, kStartGrip })
            drawImageLayers(context, pieceLayers[frame], alignedImagePos[frame][0], alignedImagePos[frame][1],
                            pieceArea[frame], false, false);
    }
    if (isShowRealRange)
        drawAreaHighlight(context, realRangeArea);
}

// --- Events of the view and the proxies

CError* CScrollerBar::onUpdateScroller()
{
    // A drag owns the state until it ends.
    if (dragZone != -1)
        return nullptr;
    if (CError* error = syncFromScrolledView())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onChangeRatioBy(CAttrMap& params)
{
    // A fixed-size bar ignores the event. Otherwise the ratio changes about its centre and is
    // written to the view and the proxies.
    if (!isResizeable)
        return nullptr;
    if (CError* error = setRatio(0, true, ratio + getEventParamDouble(params, "delta")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onScrolledViewChanged()
{
    // Proxy values are pushed into a newly resolved view only when both proxies are bound and
    // active; the bar then asks for fresh geometry either way.
    if (scrolledView.resolve() && getSlotParam(offsetSlot) && getSlotParam(ratioSlot) && isUIParamActive())
        if (CError* error = onUIParamUpdate(CUIParamUpdateInfo {}))
            return addError(error, ZEL_HERE, getFullName());
    if (area)
        area->requestGeometryDelivery();
    return nullptr;
}

CError* CScrollerBar::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    CView* view = scrolledView.resolve();
    // Only whole-parameter updates, with no element count, are handled.
    if (info.elementCount != 0 || !view)
        return nullptr;
    // A proxy that is not bound leaves its value as the bar has it.
    CUIParam* offsetParam = getSlotParam(offsetSlot);
    CUIParam* ratioParam = getSlotParam(ratioSlot);
    const double nextOffset = offsetParam ? offsetParam->getNormValue(0)[0] : offset;
    const double nextRatio = ratioParam ? ratioParam->getNormValue(0)[0] : ratio;
    // The ratio is written before the offset; the bar then reads back whatever the view kept.
    if (CError* error = view->setAttrDouble(CString(isVertical ? "ratio-y" : "ratio-x"), nextRatio, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = view->setAttrDouble(CString(isVertical ? "offset-y" : "offset-x"), nextOffset, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = syncFromScrolledView())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onSwitchSnapshot()
{
    if (CError* error = switchSnapshot())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
