/*
 * Keeps each view's layout variables in a formula engine shared by the whole area tree. The root
 * area (one without a parent) makes the engine and the window scale and frees them at its
 * destruction; each child copies those pointers and the root's scale variables and appends itself
 * to its parent's children. Setters change a variable or a flag and then put this area or its
 * parent on one of the engine's pending lists (rebuild, geometry, content), so that the work is
 * done later in one pass. An area records the list slot of each batch it is in and clears those
 * slots when destroyed. Lengths are stored as formulas of a constant times the total-scale
 * variable, so changing the scale resizes the whole tree.
 */
#include "UI/Views/ViewArea.h"

#include "Core/Log.h"
#include "Core/String.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zel {

// Gives the horizontal axis's variable codes and flag members at the same positions where
// kVertical gives the vertical ones, so one routine can handle either axis.
const CViewArea::CAxis CViewArea::kHorizontal = {
    ClipX, ClipWidth, OuterBorderLeft, OuterBorderRight, InnerBorderLeft, InnerBorderRight, CompactWidth,
    MinWidth, MaxWidth, AvailableWidth, ScrollerWidth, PlacementX, PlacementWidth,
    &CViewArea::widthKind, &CViewArea::minWidthKind, &CViewArea::maxWidthKind, &CViewArea::autoCompactWidth,
    &CViewArea::alignmentH, &CViewArea::inlineAlignmentH,
};

const CViewArea::CAxis CViewArea::kVertical = {
    ClipY, ClipHeight, OuterBorderTop, OuterBorderBottom, InnerBorderTop, InnerBorderBottom, CompactHeight,
    MinHeight, MaxHeight, AvailableHeight, ScrollerHeight, PlacementY, PlacementHeight,
    &CViewArea::heightKind, &CViewArea::minHeightKind, &CViewArea::maxHeightKind, &CViewArea::autoCompactHeight,
    &CViewArea::alignmentV, &CViewArea::inlineAlignmentV,
};

// A child shares the root's engine, scale and scale variables, and starts with its parent's
// scroller and visibility state.
CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool supportsScrolling)
    : handler(handler), parent(parent), scrolling(supportsScrolling)
{
    if (parent) {
        root = parent->root;
        scale = parent->scale;
        engine = parent->engine;
        scaleVariableTotal = root->scaleVariableTotal;
        scaleVariablePixel = root->scaleVariablePixel;
        scaleTotal = root->scaleTotal;
        scalePixel = root->scalePixel;
        // As a failed operator new would: nothing of the area is made yet.
        if (!parent->children.growToHold(parent->childCount))
            throw std::bad_alloc();
        // The parent must lay out its children again now that it has one more.
        parent->children[parent->childCount++] = this;
        parent->requestRebuild();
        inScroller = parent->inScroller;
        effectiveVisible = parent->effectiveVisible;
    } else {
        placement = PlaceFull;
        root = this;
        // The scale's memory is taken before the engine is made, but the scale is built only once
        // both exist, so a failure of either frees raw memory only.
        void* scaleBlock = memAlloc(sizeof(CWindowScale));
        engine = scaleBlock ? new CLayoutFormulaEngine : nullptr;
        if (!engine) {
            // As a failed operator new would: nothing of the area is kept.
            if (scaleBlock)
                memFree(scaleBlock);
            throw std::bad_alloc();
        }
        scale = new (scaleBlock) CWindowScale;
        // Both scale variables start at 1, so until the window sets them a length formula yields
        // its constant unchanged.
        scaleVariableTotal = engine->createVariable(this, scaleTotal);
        scaleVariablePixel = engine->createVariable(this, scalePixel);
        engine->setValue(scaleVariableTotal, 1.0);
        engine->setValue(scaleVariablePixel, 1.0);
    }
    // A scrolling area has extra variables (scroll offsets, ratios, scroller sizes); the
    // destructor releases the same count.
    const std::int32_t count = scrolling ? kScrollingVariableCount : kVariableCount;
    for (std::int32_t code = 0; code < count; ++code)
        variables[code] = engine->createVariable(this, values[code]);
    // The maxima start at 999999 pixels so that a new area has no practical upper size limit.
    setLength(MaxWidth, true, true, 999999.0);
    setLength(MaxHeight, true, true, 999999.0);
    if (scrolling) {
        // The ratio starts at 1 or at the minimum ratio if that is higher.
        engine->setValue(variables[ScrollRatioX], std::fmax(minRatioX, 1.0));
        engine->setValue(variables[ScrollRatioY], std::fmax(minRatioY, 1.0));
    }
}

CViewArea::~CViewArea()
{
    // Clearing the slot in each list that still holds this area keeps the engine from visiting it
    // after it is freed.
    for (std::int32_t batch = 0; batch < 3; ++batch) {
        if (batches[batch].list) {
            batches[batch].list->clearSlot(batches[batch].slot);
            leaveBatch(EBatch(batch));
        }
    }
    engine->removePendingArea(this);
    if (matchTarget)
        --matchTarget->matchReferences;
    // Other areas match this one, so the tree is searched from the root to detach them.
    if (matchReferences > 0)
        forgetMatchReferences(*root);
    if (parent) {
        for (std::int32_t i = 0; i < parent->childCount; ++i) {
            if (parent->children[i] != this)
                continue;
            CViewArea** slots = parent->children.data();
            // Shifting the later entries down keeps the children in order: removing b from [a, b,
            // c] at i = 1 moves one pointer.
            std::memmove(static_cast<void*>(slots + i), slots + i + 1,
                         sizeof(CViewArea*) * std::size_t(parent->childCount - i - 1));
            --parent->childCount;
            break;
        }
        parent->requestRebuild();
    }
    releaseRowRecords();
    const std::int32_t count = scrolling ? kScrollingVariableCount : kVariableCount;
    for (std::int32_t code = 0; code < count; ++code)
        engine->releaseVariable(variables[code]);
    if (!parent) {
        delete engine;
        memFree(scale);
    }
}

// A match child must not keep the address of an area that is gone: it loses its target and
// its parent lays it out again.
void CViewArea::forgetMatchReferences(CViewArea& area)
{
    if (area.matchTarget == this) {
        area.matchTarget = nullptr;
        --matchReferences;
        area.requestParentRebuild();
    }
    // The search stops as soon as every reference has been found.
    for (std::int32_t i = 0; i < area.childCount && matchReferences > 0; ++i)
        forgetMatchReferences(*area.children[i]);
}

void CViewArea::requestRebuild()
{
    // An area already in the rebuild batch is not queued a second time.
    if (!inBatch(RebuildBatch))
        engine->addPendingArea(CLayoutFormulaEngine::RebuildList, this);
}

void CViewArea::requestParentRebuild()
{
    if (parent)
        parent->requestRebuild();
}

void CViewArea::enterBatch(EBatch batch, CPendingAreaList* list, std::int32_t slot) noexcept
{
    // The destructor uses the stored list and slot to take the area out of that batch.
    batches[batch] = { list, slot };
}

void CViewArea::leaveBatch(EBatch batch) noexcept { batches[batch] = {}; }

// --- Lengths

void CViewArea::setLength(std::int32_t code, bool round, bool unscale, double value)
{
    // This test fails for zero and for NaN; these are stored as a plain 0 instead of a formula.
    if (!(std::fabs(value) > std::fabs(value) * CLayoutFormulaEngine::kChangeTolerance)) {
        engine->setValue(variables[code], 0.0);
        return;
    }
    // Dividing by the current scale turns pixels into units that the formula scales again: 20
    // pixels at scale 2 gives 10 times the total-scale variable. Any rounding comes after the
    // multiplication, so the result is in whole pixels.
    if (unscale)
        value /= scaleValue();
    CLayoutFormula f;
    f.pushConst(*engine, value).pushVar(scaleVariableTotal).op(ELayoutOp::Mul);
    if (round)
        f.op(ELayoutOp::Round);
    setFormula(code, f);
}

void CViewArea::setCompactWidth(double pixels)
{
    // Negative sizes become 0, and a size set here ends the automatic compact width.
    setLength(CompactWidth, true, true, std::fmax(pixels, 0.0));
    autoCompactWidth = false;
}

void CViewArea::setCompactHeight(double pixels)
{
    setLength(CompactHeight, true, true, std::fmax(pixels, 0.0));
    autoCompactHeight = false;
}

void CViewArea::setScrollerWidth(double pixels)
{
    // A non-scrolling area has no scroller variables, so these setters do nothing for it.
    if (scrolling)
        setLength(ScrollerWidth, true, true, pixels);
}

void CViewArea::setScrollerHeight(double pixels)
{
    if (scrolling)
        setLength(ScrollerHeight, true, true, pixels);
}

// --- Scrolling

void CViewArea::setOffsetX(double fraction)
{
    if (scrolling)
        engine->setValue(variables[ScrollOffsetX], fraction);
}

void CViewArea::setOffsetY(double fraction)
{
    if (scrolling)
        engine->setValue(variables[ScrollOffsetY], fraction);
}

void CViewArea::setRatioX(double ratio)
{
    // The ratio never drops below the minimum: with a minimum of 0.5, asking for 0.2 stores 0.5.
    if (scrolling)
        engine->setValue(variables[ScrollRatioX], ratio > minRatioX ? ratio : minRatioX);
}

void CViewArea::setRatioY(double ratio)
{
    if (scrolling)
        engine->setValue(variables[ScrollRatioY], ratio > minRatioY ? ratio : minRatioY);
}

// Limits the value to 0.0001 through 1: 0 gives 0.0001 and 1.5 gives 1.
static double clampMinRatio(double ratio) { return std::fmax(std::fmax(std::fmin(ratio, 1.0), 0.0), 0.0001); }

void CViewArea::setMinRatioX(double ratio) { minRatioX = clampMinRatio(ratio); }
void CViewArea::setMinRatioY(double ratio) { minRatioY = clampMinRatio(ratio); }

// --- Flags and modes

void CViewArea::setAlignmentH(std::int32_t alignment)
{
    // Alignment decides where the parent places this area, so it is the parent that lays out
    // again; an unchanged value costs nothing.
    if (alignment == alignmentH)
        return;
    alignmentH = alignment;
    requestParentRebuild();
}

void CViewArea::setAlignmentV(std::int32_t alignment)
{
    if (alignment == alignmentV)
        return;
    alignmentV = alignment;
    requestParentRebuild();
}

void CViewArea::setInlineAlignmentH(std::int32_t alignment)
{
    // Inline alignment positions this area's own children, so this area lays out again.
    inlineAlignmentH = alignment;
    requestRebuild();
}

void CViewArea::setInlineAlignmentV(std::int32_t alignment)
{
    inlineAlignmentV = alignment;
    requestRebuild();
}

void CViewArea::setInlineVertical(bool vertical)
{
    inlineVertical = vertical;
    requestRebuild();
}

void CViewArea::setNewInlineRow(bool newRow)
{
    newInlineRow = newRow;
    // A new inline row changes how the parent arranges its row.
    requestParentRebuild();
}

void CViewArea::setVisible(bool visible)
{
    // The root's visibility cannot be changed.
    if (!parent)
        return;
    ownVisible = visible;
    updateEffectiveVisible();
}

void CViewArea::updateEffectiveVisible()
{
    const bool effective = parent->effectiveVisible && ownVisible;
    // Stops where nothing changes, so only subtrees whose effective visibility flips are visited;
    // the parent lays out again after all descendants have been updated.
    if (effective == effectiveVisible)
        return;
    effectiveVisible = effective;
    for (std::int32_t i = 0; i < childCount; ++i)
        children[i]->updateEffectiveVisible();
    parent->requestRebuild();
}

void CViewArea::setPlacement(std::int32_t code)
{
    if (!parent)
        return;
    placement = code;
    // Scroller placements need a scrolling parent; otherwise the area falls back to inline, and
    // the problem is logged once for each distinct message.
    if (code >= PlaceScrollerH && code <= PlaceScrollerP) {
        inScroller = true;
        if (!parent->scrolling) {
            static constexpr const char* kInline = "A part of the editor is placed in line: the place its description "
                                                   "asks for needs a parent that scrolls.";
            if (engine->problems().isNew(kInline)) {
                logProblem(kInline);
                logProblemFormatted("Placement %i in a view that does not scroll.", code);
            }
            placement = PlaceInline;
        }
    } else if (code == PlaceFull) {
        // A full placement ends only the automatic compact width, not the height.
        autoCompactWidth = false;
    }
    parent->requestRebuild();
}

void CViewArea::setMatchTarget(CViewArea* target)
{
    // The target's counter tells its destructor whether other areas must be detached from it.
    if (matchTarget)
        --matchTarget->matchReferences;
    matchTarget = target;
    if (target)
        ++target->matchReferences;
}

void CViewArea::setUnclipLevel(std::int32_t level)
{
    unclipLevel = level;
    requestGeometryDelivery();
}

void CViewArea::setOpaqueBorder(bool enabled, double left, double top, double right, double bottom)
{
    // The border is stored unscaled; applyOpaqueBorder multiplies it by the scale when reading.
    opaqueBorderEnabled = enabled;
    opaqueLeft = left;
    opaqueTop = top;
    opaqueRight = right;
    opaqueBottom = bottom;
}

void CViewArea::setSpreadBottom(double pixels)
{
    // Pixels are turned into units at the current scale, and the area is queued for geometry
    // directly, without a batch check.
    spreadBottom = pixels / scaleValue();
    engine->addPendingArea(CLayoutFormulaEngine::GeometryList, this);
}

void CViewArea::setSpreadLeft(double pixels)
{
    spreadLeft = pixels / scaleValue();
    engine->addPendingArea(CLayoutFormulaEngine::GeometryList, this);
}

void CViewArea::setSpreadRight(double pixels)
{
    spreadRight = pixels / scaleValue();
    engine->addPendingArea(CLayoutFormulaEngine::GeometryList, this);
}

void CViewArea::setSpreadTop(double pixels)
{
    spreadTop = pixels / scaleValue();
    engine->addPendingArea(CLayoutFormulaEngine::GeometryList, this);
}

void CViewArea::setScaleVariables(double totalScale, double pixelScale)
{
    // Every length formula multiplies by the total-scale variable, so setting it rescales every
    // length in the tree at the next computation.
    engine->setValue(scaleVariableTotal, totalScale);
    engine->setValue(scaleVariablePixel, pixelScale);
}

// --- Requests of views

void CViewArea::requestGeometryDelivery()
{
    // Unlike the spread setters, this also sets forceDelivery before queuing.
    forceDelivery = true;
    engine->addPendingArea(CLayoutFormulaEngine::GeometryList, this);
}

void CViewArea::requestContentUpdate()
{
    // As with rebuilds, an area already in the content batch is not queued again.
    if (!inBatch(ContentBatch))
        engine->addPendingArea(CLayoutFormulaEngine::ContentList, this);
}

// --- Reading

void CViewArea::applyOpaqueBorder(CLayoutRect& rect) const noexcept
{
    // Left 2, right 3 at scale 2: x moves by 4 and the width shrinks by 10.
    const double s = scaleValue();
    rect.x += opaqueLeft * s;
    rect.y += opaqueTop * s;
    rect.width -= (opaqueLeft + opaqueRight) * s;
    rect.height -= (opaqueTop + opaqueBottom) * s;
}

void CViewArea::dumpDebug(const CString& prefix) const
{
    // Borders are logged in the order top, right, bottom, left.
    const CString narrow = prefix.toNarrow();
    const char* p = narrow.text();
    auto v = [this](std::int32_t code) { return value(code); };
    logFormatted("%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", p, v(CompactWidth), v(CompactHeight),
                 int(autoCompactWidth), int(autoCompactHeight));
    logFormatted("%s* CLIP-AREA: %.1f %.1f %.1f %.1f", p, v(ClipX), v(ClipY), v(ClipWidth), v(ClipHeight));
    logFormatted("%s* INNER-BORDER: %.1f %.1f %.1f %.1f", p, v(InnerBorderTop), v(InnerBorderRight),
                 v(InnerBorderBottom), v(InnerBorderLeft));
    logFormatted("%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", p, v(OuterBorderTop), v(OuterBorderRight),
                 v(OuterBorderBottom), v(OuterBorderLeft));
    logFormatted("%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", p, v(PlacementX), v(PlacementY),
                 v(PlacementWidth), v(PlacementHeight), v(AvailableWidth), v(AvailableHeight));
}

} // namespace zel
