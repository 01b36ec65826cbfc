// Geometry delivery: an area's variables become the total and clip rectangles of its view.
#include "Core/Error.h"
#include "Core/Rounding.h"
#include "UI/Views/ViewArea.h"

namespace zel {

CError* CViewArea::deliverGeometry()
{
    if (inBatch(GeometryBatch)) {
        batches[GeometryBatch].list->clearSlot(batches[GeometryBatch].slot);
        leaveBatch(GeometryBatch);
    }
    if (!effectiveVisible) {
        // Hidden views hear of it at every delivery; the clip rectangle keeps its last value.
        deliveredTotal = {};
        if (CError* error = handler->handleViewAreaUpdate(CLayoutRect {}, CLayoutRect {}))
            return addError(error, ZEL_HERE);
        return nullptr;
    }
    CLayoutRect total;
    CLayoutRect clip;
    for (bool again = true; again;) {
        bool changed = false;
        computeRectangles(total, clip);
        CError* error = nullptr;
        if (unclipLevel == -2) {
            if (!clip.isEmpty())
                clip.intersect(root->deliveredClip);
        } else {
            error = clipToAncestors(clip, unclipLevel, unclipLevel == -1, changed);
        }
        if (error)
            return addError(error, ZEL_HERE);
        // An ancestor delivered first may have changed what this area's formulas read.
        again = changed;
    }
    if (total.sameAs(deliveredTotal) && clip.sameAs(deliveredClip) && !forceDelivery)
        return nullptr;
    deliveredTotal = total;
    deliveredClip = clip;
    forceDelivery = false;
    if (CError* error = handler->handleViewAreaUpdate(deliveredTotal, deliveredClip))
        return addError(error, ZEL_HERE);
    engine->addPendingArea(CLayoutFormulaEngine::RedrawList, this);
    return nullptr;
}

void CViewArea::computeRectangles(CLayoutRect& total, CLayoutRect& clip) const
{
    clip = total = { value(ClipX), value(ClipY), value(ClipWidth), value(ClipHeight) };
    if (scrolling) {
        // The clip is the viewport without the scroller bars, the total the whole content,
        // shifted by the offset (a fraction of the content).
        clip.width = total.width - value(ScrollerWidth);
        clip.height = total.height - value(ScrollerHeight);
        total.width = clip.width / value(ScrollRatioX);
        total.height = clip.height / value(ScrollRatioY);
        total.x -= value(ScrollOffsetX) * total.width;
        total.y -= value(ScrollOffsetY) * total.height;
    }
    const double s = scaleValue();
    const double left = roundToWhole(spreadLeft * s);
    const double top = roundToWhole(spreadTop * s);
    const double right = roundToWhole(spreadRight * s);
    const double bottom = roundToWhole(spreadBottom * s);
    for (CLayoutRect* rect : { &clip, &total }) {
        if (rect->isEmpty())
            continue;
        rect->x -= left;
        rect->y -= top;
        rect->width += left + right;
        rect->height += top + bottom;
    }
}

// A parent still waiting in the geometry batch is delivered before the areas it clips.
CError* CViewArea::deliverPendingParent(bool& changed) const
{
    if (!parent->inBatch(GeometryBatch))
        return nullptr;
    if (CError* error = parent->deliverGeometry())
        return addError(error, ZEL_HERE);
    changed = true;
    return nullptr;
}

void CViewArea::clipByParent(const CViewArea& p, CLayoutRect& rect) const
{
    CLayoutRect view = p.deliveredClip;
    if (inScroller && p.scrolling) {
        // Scroller bars lie outside the viewport but inside the view.
        view.width += p.value(ScrollerWidth);
        view.height += p.value(ScrollerHeight);
        if (!rect.isEmpty())
            rect.intersect(view);
        return;
    }
    CLayoutRect content = p.deliveredTotal;
    if (placement != PlaceOverlay) {
        content.x += p.value(InnerBorderLeft);
        content.y += p.value(InnerBorderTop);
        content.width -= p.value(InnerBorderRight) + p.value(InnerBorderLeft);
        content.height -= p.value(InnerBorderBottom) + p.value(InnerBorderTop);
    }
    if (!rect.isEmpty())
        rect.intersect(content);
    if (!rect.isEmpty())
        rect.intersect(view);
}

// Clips by the ancestors as the unclip level says: level 0 and below clip by every ancestor,
// level N skips the N nearest. With scrollingOnly only scrolling ancestors clip, whatever the
// level, and an invisible one ends the walk.
CError* CViewArea::clipToAncestors(CLayoutRect& rect, std::int32_t level, bool scrollingOnly, bool& changed) const
{
    if (placement == PlaceWindowOverlay) {
        if (!rect.isEmpty())
            rect.intersect(root->deliveredClip);
        return nullptr;
    }
    if (!parent)
        return nullptr;
    if (CError* error = deliverPendingParent(changed))
        return addError(error, ZEL_HERE);
    if (!parent->effectiveVisible) {
        if (!scrollingOnly && level <= 0)
            rect = {};
        return nullptr;
    }
    if (scrollingOnly ? parent->scrolling : level <= 0)
        clipByParent(*parent, rect);
    if (CError* error = parent->clipToAncestors(rect, level - 1, scrollingOnly, changed))
        return addError(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
