// Child placement: a docking layout with inline rows in the middle and overlays on top. Each
// step leaves formulas behind, so later changes move the children without another rebuild.
#include "UI/Views/ViewArea.h"

namespace zel {

namespace {

// Left and right docking run along the horizontal axis, so these children use up width; top and
// bottom use up height.
bool isHorizontal(std::int32_t placement)
{
    return placement == CViewArea::PlaceLeft || placement == CViewArea::PlaceRight;
}

} // namespace

// Rows come first because the compact sizes and inline placement read the row extent variables.
// Docked children then shrink the inner free region, and the inline rows fill what is left. The
// region is then reset to the whole rectangle, without the inner border, so overlays ignore both
// the docking and the border.
void CViewArea::rebuildChildFormulas()
{
    buildInlineRows();
    if (autoCompactWidth)
        buildCompactSize(kHorizontal);
    if (autoCompactHeight)
        buildCompactSize(kVertical);
    updateBalancedCount();
    initFreeRegion(true);
    resetChildPlacement();
    placeDockedChildren();
    placeInlineRows();
    initFreeRegion(false);
    placeOverlayChildren();
}

void CViewArea::updateBalancedCount()
{
    // The count covers visible children placed from PlaceInline to PlaceRight. appendBalancedRoom
    // divides a balanced child's room by this value; it is stored as a plain value, not a formula.
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < childCount; ++i) {
        const CViewArea& c = *children[i];
        if (c.effectiveVisible && c.placement >= PlaceInline && c.placement <= PlaceRight)
            ++n;
    }
    engine->setValue(variables[BalancedCount], double(n));
}

void CViewArea::resetChildPlacement()
{
    // These are the variables the placement steps set. They are cleared on every child, visible or
    // not, so a child that is no longer placed keeps no old formula. Every child is also queued
    // for geometry delivery.
    static constexpr std::int32_t kCleared[] = {
        ClipX, ClipY, PlacementX, PlacementY, PlacementWidth, PlacementHeight, AvailableWidth, AvailableHeight,
    };
    for (std::int32_t i = 0; i < childCount; ++i) {
        CViewArea& c = *children[i];
        for (const std::int32_t code : kCleared)
            engine->clearFormula(c.variables[code]);
        engine->addPendingArea(CLayoutFormulaEngine::GeometryList, &c);
    }
}

// The region children are placed in: inside the inner border or the whole rectangle; for a
// scrolling area the scrolled content, (size - scroller) / ratio large and shifted by the
// offset, a fraction of the content.
void CViewArea::initFreeRegion(bool insideInnerBorder)
{
    // Formulas are stack programs: pushVar pushes a value, and each op replaces the top values
    // with its result. Example: size 300, scroller 20 and ratio 0.5 give a width of (300 - 20) /
    // 0.5 = 560; offset 0.25 gives x - 0.25 * 280 / 0.5 = x - 140.
    for (const CAxis* axis : { &kHorizontal, &kVertical }) {
        const bool horizontal = axis == &kHorizontal;
        CLayoutFormula& position = freeRegion[horizontal ? FreeX : FreeY];
        CLayoutFormula& size = freeRegion[horizontal ? FreeWidth : FreeHeight];
        position.clear();
        size.clear();
        position.pushVar(variables[axis->position]);
        if (scrolling) {
            const std::int32_t offset = variables[horizontal ? ScrollOffsetX : ScrollOffsetY];
            const std::int32_t ratio = variables[horizontal ? ScrollRatioX : ScrollRatioY];
            position.pushVar(offset)
                .pushVar(variables[axis->size])
                .pushVar(variables[axis->scroller])
                .op(ELayoutOp::Sub)
                .op(ELayoutOp::Mul)
                .pushVar(ratio)
                .op(ELayoutOp::Div)
                .op(ELayoutOp::Sub);
            size.pushVar(variables[axis->size])
                .pushVar(variables[axis->scroller])
                .op(ELayoutOp::Sub)
                .pushVar(ratio)
                .op(ELayoutOp::Div);
        } else {
            size.pushVar(variables[axis->size]);
        }
        // The inner border moves the start by innerStart and shrinks the size by both inner
        // borders.
        if (insideInnerBorder) {
            position.pushVar(variables[axis->innerStart]).op(ELayoutOp::Add);
            size.pushVar(variables[axis->innerStart])
                .op(ELayoutOp::Sub)
                .pushVar(variables[axis->innerEnd])
                .op(ELayoutOp::Sub);
        }
        // Only unscrolled regions are rounded, so scrolled content keeps its fractional position.
        if (!scrolling) {
            position.op(ELayoutOp::Round);
            size.op(ELayoutOp::Round);
        }
    }
}

namespace {

// The outer size of a child on one axis: size + start border + end border.
void appendOuterSize(CLayoutFormula& f, const std::int32_t* v, std::int32_t size, std::int32_t start,
                     std::int32_t end)
{
    f.pushVar(v[size]).pushVar(v[start]).op(ELayoutOp::Add).pushVar(v[end]).op(ELayoutOp::Add);
}

} // namespace

// Each visible docked child, taken in child order, is placed in the current free region. The
// region is then rebuilt from that child's own placement variables, so later children follow the
// earlier ones through formulas.
void CViewArea::placeDockedChildren()
{
    CLayoutFormula runWidth;
    CLayoutFormula runHeight;
    const CViewArea* lastDocked = nullptr;
    CLayoutFormula f;
    for (std::int32_t i = 0; i < childCount; ++i) {
        CViewArea& c = *children[i];
        if (!c.effectiveVisible || !c.isDocked())
            continue;
        // Children of one run are offered the same room, so that "50%" means the same for each.
        bool continuesRun = false;
        // A run is a sequence of non-full docked children with the same orientation and the same
        // width and height kinds. A full child takes the current free region as its room and
        // leaves lastDocked unchanged. Example: two left children with 50% width both get the
        // width that was free before the first, not what the first one leaves.
        if (c.placement != PlaceFull) {
            continuesRun = lastDocked && isHorizontal(lastDocked->placement) == isHorizontal(c.placement)
                && lastDocked->widthKind == c.widthKind && lastDocked->heightKind == c.heightKind;
            if (!continuesRun)
                lastDocked = &c;
        }
        if (!continuesRun) {
            runWidth.assign(freeRegion[FreeWidth]);
            runHeight.assign(freeRegion[FreeHeight]);
        }
        const auto& v = c.variables;
        c.setFormula(PlacementX, freeRegion[FreeX]);
        c.setFormula(PlacementY, freeRegion[FreeY]);
        c.setFormula(PlacementWidth, freeRegion[FreeWidth]);
        c.setFormula(PlacementHeight, freeRegion[FreeHeight]);
        c.setFormula(AvailableWidth, runWidth);
        c.setFormula(AvailableHeight, runHeight);

        // Position on each axis: at the start, aligned in the placement rectangle, or at its
        // end (measured with the rounded outer size).
        for (const CAxis* axis : { &kHorizontal, &kVertical }) {
            const bool horizontal = axis == &kHorizontal;
            // Right or bottom docking puts the child at the far end. The axis a child docks along
            // puts it at the start. On the other axis, and for full children, the alignment
            // decides: below 0 is start, 0 is centre, above 0 is end.
            const bool atEnd = c.placement == (horizontal ? PlaceRight : PlaceBottom);
            const bool atStart = !atEnd && (horizontal ? isHorizontal(c.placement)
                                                       : c.placement == PlaceTop || c.placement == PlaceBottom);
            const std::int32_t alignment = c.*axis->alignment;
            f.clear();
            f.pushVar(v[axis->placementPosition]).pushVar(v[axis->startBorder]).op(ELayoutOp::Add);
            // Example, centred: placement width 200, size 50 and borders 5 and 5 give an outer
            // size of 60, so x = px + 5 + (200 - 60) / 2 = px + 75.
            if (atEnd || (!atStart && alignment >= 0)) {
                f.pushVar(v[axis->placementSize]);
                appendOuterSize(f, v, axis->size, axis->startBorder, axis->endBorder);
                if (atEnd)
                    f.op(ELayoutOp::Round);
                f.op(ELayoutOp::Sub);
                if (!atEnd && alignment == 0)
                    f.op(ELayoutOp::Half);
                f.op(ELayoutOp::Add);
            }
            f.op(ELayoutOp::Round);
            c.setFormula(axis->position, f);
        }

        // What the child leaves of the free region, through its own placement variables; a
        // full child takes nothing, so full children overlap.
        for (std::int32_t side = FreeX; side <= FreeHeight; ++side)
            freeRegion[side].clear().pushVar(v[PlacementX + side]);
        // At this point the free region equals the child's placement rectangle; a full child
        // leaves it so, and the next child gets the same rectangle.
        if (c.placement == PlaceFull)
            continue;
        const CAxis& along = isHorizontal(c.placement) ? kHorizontal : kVertical;
        const bool alongX = &along == &kHorizontal;
        const std::int32_t pos = alongX ? FreeX : FreeY;
        const std::int32_t size = alongX ? FreeWidth : FreeHeight;
        // Only top and left docking move the region's start, by the child's outer size. Example:
        // placement x 0 and width 300 with a left child 80 wide without borders leave x 80 and
        // width 220.
        if (c.placement == PlaceTop || c.placement == PlaceLeft) {
            freeRegion[pos].pushVar(v[along.size]).op(ELayoutOp::Add);
            freeRegion[pos].pushVar(v[along.startBorder]).op(ELayoutOp::Add);
            freeRegion[pos].pushVar(v[along.endBorder]).op(ELayoutOp::Add);
        }
        appendOuterSize(freeRegion[size], v, along.size, along.startBorder, along.endBorder);
        freeRegion[size].op(ELayoutOp::Sub);
    }
}

// The first row's cross-axis start. An alignment below 0 keeps the region start. Otherwise the
// leftover, region size minus the summed row cross extents, is added, halved and rounded for
// centre. Example: region 400 and rows of 100 and 50 give a centre offset of 125.
void CViewArea::alignInlineBlock(CLayoutFormula& start) const
{
    const CAxis& cross = crossAxis();
    const bool crossX = &cross == &kHorizontal;
    const std::int32_t alignment = this->*cross.inlineAlignment;
    start.assign(freeRegion[crossX ? FreeX : FreeY]);
    if (alignment < 0)
        return;
    start.append(freeRegion[crossX ? FreeWidth : FreeHeight]);
    for (std::int32_t r = 0; r < rowCount; ++r)
        start.pushVar(rows[r].crossExtent).op(ELayoutOp::Sub);
    if (alignment == 0)
        start.op(ELayoutOp::Half).op(ELayoutOp::Round);
    start.op(ELayoutOp::Add);
}

// Every inline child gets the whole free region along the main axis and its row's band across it.
// Positions chain from child to child and from row to row through variables, so size changes move
// them without a rebuild.
void CViewArea::placeInlineRows()
{
    if (rowCount == 0)
        return;
    const CAxis& main = mainAxis();
    const CAxis& cross = crossAxis();
    const bool mainX = &main == &kHorizontal;
    const CLayoutFormula& mainPosition = freeRegion[mainX ? FreeX : FreeY];
    const CLayoutFormula& mainSize = freeRegion[mainX ? FreeWidth : FreeHeight];
    CLayoutFormula rowStart;
    CLayoutFormula rowSize;
    alignInlineBlock(rowStart);
    rowSize.assign(freeRegion[mainX ? FreeHeight : FreeWidth]);
    const std::int32_t alignment = this->*main.inlineAlignment;
    CLayoutFormula f;
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const CRowRecord& row = rows[r];
        const CViewArea* previous = nullptr;
        for (std::int32_t i = row.first; i <= row.last; ++i) {
            CViewArea& c = *children[i];
            if (!c.isInline())
                continue;
            const auto& v = c.variables;
            c.setFormula(main.placementPosition, mainPosition);
            c.setFormula(main.placementSize, mainSize);
            c.setFormula(cross.placementPosition, rowStart);
            c.setFormula(cross.placementSize, rowSize);
            c.setFormula(AvailableWidth, freeRegion[FreeWidth]);
            c.setFormula(AvailableHeight, freeRegion[FreeHeight]);

            // Along the row: the first child where the row's inline alignment puts the row,
            // each next one after its predecessor.
            f.clear();
            // The row's first child is shifted by the leftover of the main size after the row's
            // extent: half of it for centre, all of it for end alignment, none for start.
            if (!previous) {
                f.pushVar(v[main.placementPosition]);
                if (alignment >= 0) {
                    f.pushVar(v[main.placementSize]).pushVar(row.mainExtent).op(ELayoutOp::Sub);
                    if (alignment == 0)
                        f.op(ELayoutOp::Half);
                    f.op(ELayoutOp::Add);
                }
            } else {
                const auto& pv = previous->variables;
                // Example: a predecessor at 10, 40 long with an end border of 2, and a start
                // border of 3 here give 10 + 40 + 2 + 3 = 55.
                f.pushVar(pv[main.position])
                    .pushVar(pv[main.size])
                    .op(ELayoutOp::Add)
                    .pushVar(pv[main.endBorder])
                    .op(ELayoutOp::Add);
            }
            f.pushVar(v[main.startBorder]).op(ELayoutOp::Add).op(ELayoutOp::Round);
            c.setFormula(main.position, f);

            // Across the row: aligned by the child's own alignment within the row's extent.
            const std::int32_t own = c.*cross.alignment;
            f.clear();
            f.pushVar(v[cross.placementPosition]).pushVar(v[cross.startBorder]).op(ELayoutOp::Add);
            // The child is aligned inside the row's cross extent, the largest outer cross size of
            // the row, not inside the whole band.
            if (own >= 0) {
                f.pushVar(row.crossExtent);
                appendOuterSize(f, v, cross.size, cross.startBorder, cross.endBorder);
                f.op(ELayoutOp::Sub);
                if (own == 0)
                    f.op(ELayoutOp::Half);
                f.op(ELayoutOp::Add);
            }
            f.op(ELayoutOp::Round);
            c.setFormula(cross.position, f);
            previous = &c;
        }
        // The next row starts below this one, through its first child's placement.
        const auto& first = children[row.first]->variables;
        // row.first is always an inline child, since buildInlineRows starts rows only at inline
        // children. The next band starts one cross extent later and is that much smaller.
        rowStart.clear().pushVar(first[cross.placementPosition]).pushVar(row.crossExtent).op(ELayoutOp::Add);
        rowSize.clear().pushVar(first[cross.placementSize]).pushVar(row.crossExtent).op(ELayoutOp::Sub);
    }
}

// The placement checks rely on the order PlaceOverlay, PlaceWindowOverlay, PlaceMatch, then the
// scroller placements.
void CViewArea::placeOverlayChildren()
{
    CLayoutFormula f[4];
    for (std::int32_t i = 0; i < childCount; ++i) {
        CViewArea& c = *children[i];
        if (!c.effectiveVisible || c.placement < PlaceOverlay)
            continue;
        const auto& v = c.variables;
        const auto& rv = root->variables;
        // The side loops rely on the Clip, Placement and Free codes running X, Y, width, height in
        // the same order.
        switch (c.placement) {
        case PlaceOverlay:
            // The free region now covers the whole rectangle, or the scrolled content when
            // scrolling.
            for (std::int32_t side = FreeX; side <= FreeHeight; ++side)
                f[side].assign(freeRegion[side]);
            break;
        case PlaceWindowOverlay:
        case PlaceMatch:
            // Window overlays and matching children are placed in the root's clip rectangle.
            for (std::int32_t side = FreeX; side <= FreeHeight; ++side)
                f[side].clear().pushVar(rv[ClipX + side]);
            break;
        default: { // scroller bars along the edges of the unscrolled rectangle
            // Scroller children of an area that does not scroll get no new placement formulas.
            if (!scrolling)
                continue;
            for (std::int32_t side = FreeX; side <= FreeHeight; ++side)
                f[side].clear().pushVar(variables[ClipX + side]);
            // A horizontal bar is shortened by ScrollerWidth and a vertical bar by ScrollerHeight.
            if (c.placement == PlaceScrollerH)
                f[FreeWidth].pushVar(variables[ScrollerWidth]).op(ELayoutOp::Sub);
            else if (c.placement == PlaceScrollerV)
                f[FreeHeight].pushVar(variables[ScrollerHeight]).op(ELayoutOp::Sub);
            break;
        }
        }
        for (std::int32_t side = FreeX; side <= FreeHeight; ++side)
            c.setFormula(PlacementX + side, f[side]);
        // Overlays and matching children may take their whole region; scroller bars get only their
        // own placement size.
        if (c.placement <= PlaceMatch) {
            c.setFormula(AvailableWidth, f[FreeWidth]);
            c.setFormula(AvailableHeight, f[FreeHeight]);
        } else {
            c.setFormula(AvailableWidth, CLayoutFormula().pushVar(v[PlacementWidth]));
            c.setFormula(AvailableHeight, CLayoutFormula().pushVar(v[PlacementHeight]));
        }

        if (c.placement == PlaceMatch) {
            // A matching child without a target gets only its placement and available-room
            // formulas.
            if (c.matchTarget) {
                for (std::int32_t code = ClipX; code <= ClipHeight; ++code)
                    c.setFormula(code, CLayoutFormula().pushVar(c.matchTarget->variables[code]));
            }
            continue;
        }
        // Overlays sit at the corner of their region, shifted by their outer border; scroller
        // bars at the far edge their placement names.
        const bool atRight = c.placement == PlaceScrollerV || c.placement == PlaceScrollerP;
        const bool atBottom = c.placement == PlaceScrollerH || c.placement == PlaceScrollerP;
        const bool overlay = c.placement <= PlaceWindowOverlay;
        // Example: a vertical bar with placement x 0, placement width 300 and clip width 12 gets
        // clip x 0 + 300 - 12 = 288.
        f[0].clear().pushVar(v[PlacementX]);
        f[1].clear().pushVar(v[PlacementY]);
        if (overlay) {
            f[0].pushVar(v[OuterBorderLeft]).op(ELayoutOp::Add);
            f[1].pushVar(v[OuterBorderTop]).op(ELayoutOp::Add);
        }
        if (atRight)
            f[0].pushVar(v[PlacementWidth]).op(ELayoutOp::Add).pushVar(v[ClipWidth]).op(ELayoutOp::Sub);
        if (atBottom)
            f[1].pushVar(v[PlacementHeight]).op(ELayoutOp::Add).pushVar(v[ClipHeight]).op(ELayoutOp::Sub);
        c.setFormula(ClipX, f[0]);
        c.setFormula(ClipY, f[1]);
    }
}

} // namespace zel
