#pragma once

#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace zel {

class CError;
struct CDrawContext;
struct CDrawingArea;
struct CPixelRect;

// The scale of a window tree, shared by all its areas: the device's pixel scale and the
// total scale (visual scale × pixel scale), each with its inverse.
struct CWindowScale {
    double pixelScale = 1.0;
    double invPixelScale = 1.0;
    double totalScale = 1.0;
    double invTotalScale = 1.0;
};

// The layout record of one view. Its geometry lives in variables of the window tree's formula
// engine, so a change of a border, a size, a sibling or the window scale moves everything that
// depends on it at once; the layout pass (updateLayout) rebuilds the formulas that arrange
// children and hands changed rectangles to the view's update handler.
class CViewArea : public CCheckedObject {
public:
    // Variable codes; 25 to 30 exist only for areas that support scrolling.
    enum EVariable : std::int32_t {
        ClipX, ClipY, ClipWidth, ClipHeight,
        InnerBorderBottom, InnerBorderLeft, InnerBorderRight, InnerBorderTop,
        OuterBorderBottom, OuterBorderLeft, OuterBorderRight, OuterBorderTop,
        BalancedCount, CompactWidth, CompactHeight, MinWidth, MinHeight, MaxWidth, MaxHeight,
        PlacementX, PlacementY, PlacementWidth, PlacementHeight, AvailableWidth, AvailableHeight,
        ScrollOffsetX, ScrollOffsetY, ScrollRatioX, ScrollRatioY, ScrollerWidth, ScrollerHeight,
    };
    static constexpr std::int32_t kVariableCount = 25;
    static constexpr std::int32_t kScrollingVariableCount = 31;

    // The part of a drawing area's current rectangle inside the context's clip, in the
    // context's bitmap coordinates; false (r untouched) when nothing is left.
    static bool intersectClip(const CDrawingArea& record, const CDrawContext& context, CPixelRect& r);

    // Placement codes.
    enum EPlacement : std::int32_t {
        PlaceNone, PlaceInline, PlaceFull, PlaceTop, PlaceBottom, PlaceLeft, PlaceRight,
        PlaceOverlay, PlaceWindowOverlay, PlaceMatch, PlaceScrollerH, PlaceScrollerV, PlaceScrollerP,
    };

    // How the last width, height, minimum or maximum was given.
    enum ESizeKind : std::int32_t {
        SizeNone, SizeBalanced, SizeCompact, SizeCompactRatio, SizeFullSimple, SizeAbsolute, SizePercent,
    };

    // A root area (no parent) creates the tree's engine and scale record; any other area joins
    // its parent's tree and asks the parent for a rebuild.
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool supportsScrolling);
    // Leaves the tree and asks the parent for a rebuild; match children lose it as their target.
    ~CViewArea() override;
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // --- Lengths and borders (pixels, or layout units where marked)

    // The variable becomes value × the total scale from now on (value in pixels when unscale,
    // else in layout units), rounded when asked; zero, infinite and NaN give the plain value 0.
    void setLength(std::int32_t code, bool round, bool unscale, double value);
    // Inner borders keep the children in from the area's edges; outer borders keep the area
    // apart from its neighbours.
    void setInnerBorderBottom(double units) { setLength(InnerBorderBottom, true, false, units); }
    void setInnerBorderLeft(double units) { setLength(InnerBorderLeft, true, false, units); }
    void setInnerBorderRight(double units) { setLength(InnerBorderRight, true, false, units); }
    void setInnerBorderTop(double units) { setLength(InnerBorderTop, true, false, units); }
    void setOuterBorderBottom(double pixels) { setLength(OuterBorderBottom, true, true, pixels); }
    void setOuterBorderLeft(double pixels) { setLength(OuterBorderLeft, true, true, pixels); }
    void setOuterBorderRight(double pixels) { setLength(OuterBorderRight, true, true, pixels); }
    void setOuterBorderTop(double pixels) { setLength(OuterBorderTop, true, true, pixels); }
    // What the content needs (negative counts as 0); also ends the automatic compact size on
    // that axis.
    void setCompactWidth(double pixels);
    void setCompactHeight(double pixels);
    // The room the scroller bars take from the viewport; ignored without scrolling support.
    void setScrollerWidth(double pixels);
    void setScrollerHeight(double pixels);

    // --- Scrolling (ignored without scrolling support)

    // The part of the content scrolled past the viewport's start, as a fraction of the content.
    void setOffsetX(double fraction);
    void setOffsetY(double fraction);
    // The viewport's size as a fraction of the content's, raised to the minimum ratio.
    void setRatioX(double ratio);
    void setRatioY(double ratio);
    // The smallest ratio, kept between 0.0001 and 1; the next setRatio uses it.
    void setMinRatioX(double ratio);
    void setMinRatioY(double ratio);

    // --- Size formulas
    //
    // The room is what the parent offers the area on that axis (its available width or
    // height). Every size is clamped to its minimum and maximum; the root's absolute and
    // compact sizes are whole device pixels.

    // An equal share of the room among the parent's visible docked and inline children, less
    // the outer borders.
    void setWidthBalanced();
    // What the content needs: the compact width, the inner borders and the scroller.
    void setWidthCompact();
    // The larger of the parent's compact width and the room less the outer borders, times
    // ratio; not on the root.
    void setWidthCompactRatio(double ratio);
    // The room less the outer borders, plus the scroller, so that a scrolling viewport fills it.
    void setWidthFullSimple();
    // On the root also the window's width until the first delivery.
    void setWidth(double pixels);
    // A part of the room (the ratio kept between 0 and 1) less the outer borders.
    void setWidthPercent(double ratio);
    // The limits take the same terms as the sizes, neither clamped nor rounded; an absolute
    // limit is a length.
    void setMinWidthBalanced();
    void setMinWidthCompact();
    void setMinWidth(double pixels);
    void setMinWidthPercent(double ratio);
    void setMaxWidth(double pixels);
    void setMaxWidthPercent(double ratio);
    // The height's formulas and limits, as the width's.
    void setHeightBalanced();
    void setHeightCompact();
    void setHeightCompactRatio(double ratio);
    void setHeightFullSimple();
    void setHeight(double pixels);
    void setHeightPercent(double ratio);
    void setMinHeightBalanced();
    void setMinHeightCompact();
    void setMinHeight(double pixels);
    void setMinHeightPercent(double ratio);
    void setMaxHeight(double pixels);
    void setMaxHeightPercent(double ratio);

    // --- Flags and modes

    // Where the area sits in the room its parent gives it: in its placement rectangle when
    // docked, across its row when inline.
    void setAlignmentH(std::int32_t alignment); // -1 left, 0 centre, 1 right
    void setAlignmentV(std::int32_t alignment); // -1 top, 0 centre, 1 bottom
    // Where this area puts its inline children on each axis: along a row, the children; across
    // the rows, the block of rows (-1 start, 0 centre, 1 end).
    void setInlineAlignmentH(std::int32_t alignment);
    void setInlineAlignmentV(std::int32_t alignment);
    // Inline children run in columns, top to bottom, rather than in rows.
    void setInlineVertical(bool vertical);
    // This inline child begins a new row.
    void setNewInlineRow(bool newRow);
    // A hidden area hides its subtree and leaves its parent's layout; ignored on the root.
    void setVisible(bool visible);
    // An EPlacement; ignored on the root. A scroller placement needs a scrolling parent (else
    // the area is placed inline, which is logged); a full one ends the automatic compact width.
    void setPlacement(std::int32_t placement);
    // The area whose rectangle a "match" child takes; null for none. Set before setPlacement.
    void setMatchTarget(CViewArea* target);
    // The ancestors that clip the delivered rectangles: 0 and below all of them, N all but the
    // N nearest, -1 only the scrolling ones, -2 none but the window.
    void setUnclipLevel(std::int32_t level);
    // The insets (layout units) inside which the view paints every pixel opaquely.
    void setOpaqueBorder(bool enabled, double left, double top, double right, double bottom);
    // Grows the delivered rectangles on that side, for what the view paints beyond its box.
    void setSpreadBottom(double pixels);
    void setSpreadLeft(double pixels);
    void setSpreadRight(double pixels);
    void setSpreadTop(double pixels);
    // Root area: the window's total and pixel scale.
    void setScaleVariables(double totalScale, double pixelScale);

    // --- Requests of views

    // Have the geometry delivered again at the next pass, even if it did not change.
    void requestGeometryDelivery();
    // Have the view measure its content at the next pass.
    void requestContentUpdate();

    // --- Layout pass

    // Works off the tree's pending lists: rebuilds child formulas, lets views measure their
    // content and delivers changed rectangles. Any area of the tree may be asked.
    [[nodiscard]] CError* updateLayout();
    // The pass itself, at most 64 rounds: a pass whose content sizes keep changing is logged
    // and stopped, which is no error.
    [[nodiscard]] CError* computeLayout();
    // Rebuilds every formula through which this area arranges its children.
    void rebuildChildFormulas();

    // --- Reading

    // The spreads in pixels at the current scale.
    double getSpreadBottom() const noexcept { return spreadBottom * *scaleTotal; }
    double getSpreadLeft() const noexcept { return spreadLeft * *scaleTotal; }
    double getSpreadRight() const noexcept { return spreadRight * *scaleTotal; }
    double getSpreadTop() const noexcept { return spreadTop * *scaleTotal; }
    // Shrinks rect by the opaque border (the caller checks that it is enabled).
    void applyOpaqueBorder(CLayoutRect& rect) const noexcept;
    // Five lines of the area's geometry to the log, each after prefix.
    void dumpDebug(const CString& prefix) const;

    // The current value of a variable (EVariable); lengths and positions in pixels.
    double value(std::int32_t code) const noexcept { return *values[code]; }
    double getMinRatioX() const noexcept { return minRatioX; }
    double getMinRatioY() const noexcept { return minRatioY; }
    // The engine's id of a variable (EVariable), for formulas of other areas.
    std::int32_t variable(std::int32_t code) const noexcept { return variables[code]; }
    // The formula engine and the scale record the whole tree shares.
    CLayoutFormulaEngine& getEngine() const noexcept { return *engine; }
    CWindowScale& getScale() const noexcept { return *scale; }
    // The parent is null for the root, whose root is itself.
    CViewArea* getParent() const noexcept { return parent; }
    CViewArea* getRoot() const noexcept { return root; }
    // The children in the order they were made, which is the order of docking and of rows.
    std::int32_t getChildCount() const noexcept { return childCount; }
    CViewArea* getChild(std::int32_t i) const noexcept { return children[i]; }
    // The view that receives this area's rectangles and measures its content.
    CViewAreaUpdateHandler* getHandler() const noexcept { return handler; }
    // The rectangles last handed to the view, in window pixels.
    const CLayoutRect& getDeliveredTotal() const noexcept { return deliveredTotal; }
    const CLayoutRect& getDeliveredClip() const noexcept { return deliveredClip; }
    // An EPlacement; the root's is PlaceFull.
    std::int32_t getPlacement() const noexcept { return placement; }
    std::int32_t getUnclipLevel() const noexcept { return unclipLevel; }
    // How the last width or height formula was given (ESizeKind).
    std::int32_t getWidthKind() const noexcept { return widthKind; }
    std::int32_t getHeightKind() const noexcept { return heightKind; }
    // Fixed when the area is made: only then does it have the scrolling variables.
    bool supportsScrolling() const noexcept { return scrolling; }
    // Visible by its own flag; effectively, when every ancestor is visible too.
    bool isOwnVisible() const noexcept { return ownVisible; }
    bool isEffectivelyVisible() const noexcept { return effectiveVisible; }
    // A scroller bar, or an area made inside one.
    bool isInScroller() const noexcept { return inScroller; }
    bool hasOpaqueBorder() const noexcept { return opaqueBorderEnabled; }
    // The compact size follows the children until it is set (a full placement ends it for
    // the width).
    bool hasAutoCompactWidth() const noexcept { return autoCompactWidth; }
    bool hasAutoCompactHeight() const noexcept { return autoCompactHeight; }
    // The inline rows of the last rebuild.
    std::int32_t getRowCount() const noexcept { return rowCount; }
    // The running layout pass is yet to measure this area's content.
    bool isInContentBatch() const noexcept { return batches[ContentBatch].list != nullptr; }

private:
    friend class CLayoutFormulaEngine; // keeps pendingLists

    // One row (or column) of inline children and the four variables that measure it.
    struct CRowRecord {
        std::int32_t first;
        std::int32_t last;
        std::int32_t mainExtent;
        std::int32_t fixedMainExtent;
        std::int32_t crossExtent;
        std::int32_t fixedCrossExtent;
    };

    // Where the area waits while the layout pass works through a detached list.
    enum EBatch : std::int32_t { RebuildBatch, ContentBatch, GeometryBatch };
    struct CBatchRef {
        CPendingAreaList* list = nullptr;
        std::int32_t slot = 0;
    };

    // The free region's formulas, in the four formula buffers.
    enum EFreeRegion : std::int32_t { FreeX, FreeY, FreeWidth, FreeHeight };

    // The variables and fields of one axis (width or height), so that each formula builder
    // is written once for both.
    struct CAxis {
        std::int32_t position;    // ClipX
        std::int32_t size;        // ClipWidth
        std::int32_t startBorder; // OuterBorderLeft
        std::int32_t endBorder;   // OuterBorderRight
        std::int32_t innerStart;  // InnerBorderLeft
        std::int32_t innerEnd;    // InnerBorderRight
        std::int32_t compact;     // CompactWidth
        std::int32_t minimum;     // MinWidth
        std::int32_t maximum;     // MaxWidth
        std::int32_t available;   // AvailableWidth
        std::int32_t scroller;    // ScrollerWidth
        std::int32_t placementPosition; // PlacementX
        std::int32_t placementSize;     // PlacementWidth
        std::int32_t CViewArea::*kind;
        std::int32_t CViewArea::*minKind;
        std::int32_t CViewArea::*maxKind;
        bool CViewArea::*autoCompact;
        std::int32_t CViewArea::*alignment;
        std::int32_t CViewArea::*inlineAlignment;
    };
    static const CAxis kHorizontal;
    static const CAxis kVertical;

    bool isInline() const noexcept { return effectiveVisible && placement == PlaceInline; }
    bool isDocked() const noexcept { return placement >= PlaceFull && placement <= PlaceRight; }
    bool inBatch(EBatch batch) const noexcept { return batches[batch].list != nullptr; }
    void requestRebuild();
    void requestParentRebuild();
    void updateEffectiveVisible();
    void enterBatch(EBatch batch, CPendingAreaList* list, std::int32_t slot) noexcept;
    void leaveBatch(EBatch batch) noexcept;
    double scaleValue() const noexcept { return *scaleTotal; }
    void setFormula(std::int32_t code, const CLayoutFormula& formula) { engine->setFormula(variables[code], formula); }
    void forgetMatchReferences(CViewArea& area);

    // Size formulas.
    void buildSize(const CAxis& axis, ESizeKind kind, double amount);
    void buildLimit(const CAxis& axis, ESizeKind kind, double amount, std::int32_t target);
    void appendBalancedRoom(CLayoutFormula& f, const CAxis& axis) const;
    void appendCompactNeed(CLayoutFormula& f, const CAxis& axis) const;
    void appendClampToLimits(CLayoutFormula& f, const CAxis& axis) const;
    void appendPixelSnap(CLayoutFormula& f) const;

    // Inline rows and compact size.
    void buildInlineRows();
    void buildRowRecord(std::int32_t first, std::int32_t last);
    void releaseRowRecords();
    void buildCompactSize(const CAxis& axis);
    bool appendRowsMaxMain(CLayoutFormula& f, bool fixed) const;
    bool appendRowsSumCross(CLayoutFormula& f, bool fixed) const;
    void appendMaxN(CLayoutFormula& f, std::int32_t n) const { f.maxN(*engine, n); }
    const CAxis& mainAxis() const noexcept { return inlineVertical ? kVertical : kHorizontal; }
    const CAxis& crossAxis() const noexcept { return inlineVertical ? kHorizontal : kVertical; }

    // Child placement.
    void updateBalancedCount();
    void resetChildPlacement();
    void initFreeRegion(bool insideInnerBorder);
    void placeDockedChildren();
    void placeInlineRows();
    void alignInlineBlock(CLayoutFormula& start) const;
    void placeOverlayChildren();

    // Geometry delivery.
    [[nodiscard]] CError* deliverGeometry();
    void computeRectangles(CLayoutRect& total, CLayoutRect& clip) const;
    [[nodiscard]] CError* clipToAncestors(CLayoutRect& rect, std::int32_t level, bool scrollingOnly,
                                          bool& changed) const;
    void clipByParent(const CViewArea& p, CLayoutRect& rect) const;
    [[nodiscard]] CError* deliverPendingParent(bool& changed) const;

    // Layout pass steps.
    void runRebuildStep();
    [[nodiscard]] CError* runGeometryStep();
    [[nodiscard]] CError* runContentStep();
    CPendingAreaList* detachBatch(std::int32_t list, EBatch batch);
    void endBatch(CPendingAreaList* batch, EBatch kind, std::int32_t requeueList);

    CArray<CViewArea*> children;
    std::int32_t childCount = 0;
    CLayoutFormula freeRegion[4];
    CLayoutFormulaEngine* engine = nullptr;
    CLayoutRect deliveredClip;
    CArray<CRowRecord> rows;
    std::int32_t rowCount = 0;
    CViewArea* matchTarget = nullptr;
    std::int32_t matchReferences = 0; // areas whose match target this is
    std::int32_t maxWidthKind = SizeAbsolute;
    std::int32_t maxHeightKind = SizeAbsolute;
    double minRatioX = 0.0001;
    double minRatioY = 0.0001;
    std::int32_t minWidthKind = SizeNone;
    std::int32_t minHeightKind = SizeNone;
    CViewAreaUpdateHandler* handler;
    double opaqueBottom = 0.0;
    double opaqueLeft = 0.0;
    double opaqueRight = 0.0;
    double opaqueTop = 0.0;
    CViewArea* parent;
    std::int32_t placement = PlaceNone;
    CViewArea* root = nullptr;
    std::int32_t widthKind = SizeNone;
    std::int32_t heightKind = SizeNone;
    double spreadBottom = 0.0; // spreads are kept in layout units
    double spreadLeft = 0.0;
    double spreadRight = 0.0;
    double spreadTop = 0.0;
    CLayoutRect deliveredTotal;
    std::int32_t unclipLevel = 0;
    std::int32_t variables[kScrollingVariableCount] = {};
    const double* values[kScrollingVariableCount] = {};
    std::int32_t scaleVariableTotal = -1;
    std::int32_t scaleVariablePixel = -1;
    const double* scaleTotal = nullptr;
    const double* scalePixel = nullptr;
    std::int32_t alignmentH = 0;
    std::int32_t alignmentV = 0;
    std::int32_t inlineAlignmentH = 0;
    std::int32_t inlineAlignmentV = 0;
    bool scrolling;
    bool autoCompactWidth = true;
    bool autoCompactHeight = true;
    bool inlineVertical = false;
    bool newInlineRow = false;
    bool opaqueBorderEnabled = false;
    bool inScroller = false;
    bool forceDelivery = false;
    bool ownVisible = true;
    bool effectiveVisible = true;
    std::uint8_t pendingLists = 0; // bit n: on the engine's pending list n
    CBatchRef batches[3];
    CWindowScale* scale = nullptr;
};

} // namespace zel
