#pragma once

#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Views/DragInfo.h"
#include "UI/Views/View.h"

#include <cstdint>

namespace zel {

class CUpdateTimer;

// "ui:scroller-bar": the bar of a scrolled view. The view's scroll state on the bar's axis is
// its pair "offset-x"/"ratio-x" (or "-y"): the visible fraction of the content and the
// fraction before it. The bar keeps a copy, draws a thumb from it (never shorter than 40
// units, so a long list keeps a thumb one can grab), writes changes back to the view and to the
// optional proxies ".ui-param-offset" and ".ui-param-ratio", and follows the view when it
// scrolls itself. Input: thumb and grip drags, page jumps that repeat while held, arrow-button
// auto-scroll, the wheel, zooming on resizable bars, and a double click that swaps two stored
// view states. Its parent is the picture that holds it, whose "scrolled-view" names the view.
// Main thread only.
class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CScrollerBar(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;

    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMousePressR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

    [[nodiscard]] virtual CError* attrScrollStepSize(CAttrValue& value);
    [[nodiscard]] virtual CError* onChangeRatioBy(CAttrMap& params);
    [[nodiscard]] virtual CError* onScrollStart(CAttrMap& params);
    [[nodiscard]] virtual CError* onScrollStop();
    [[nodiscard]] virtual CError* onScrollTimer();
    [[nodiscard]] virtual CError* onScrolledViewChanged();
    [[nodiscard]] virtual CError* onSwitchSnapshot();
    [[nodiscard]] virtual CError* onUpdateScroller();

    // The two writers. setOffset keeps 0 <= offset <= 1 - ratio; adjustVisual moves the drawn
    // thumb along. setRatio keeps the start (mode -1), the centre (0) or the end (1) in place.
    // With notify the scrolled view and the bound proxies hear of the change.
    [[nodiscard]] CError* setOffset(bool notify, bool adjustVisual, double value);
    [[nodiscard]] CError* setRatio(std::int32_t mode, bool notify, double value);
    [[nodiscard]] CError* syncFromScrolledView();
    [[nodiscard]] CError* switchSnapshot();
    void updateLayout();

    double getOffset() const noexcept { return offset; }
    double getRatio() const noexcept { return ratio; }
    double getVisualOffset() const noexcept { return visualOffset; }
    double getVisualRatio() const noexcept { return visualRatio; }
    bool isAutoScrolling() const noexcept { return isScrolling; }
    std::int32_t getHoverZone() const noexcept { return hoverZone; }
    std::int32_t getDragZone() const noexcept { return dragZone; }
    double getScrollStepSize() const noexcept { return scrollStepSize; }

    // Hit zones in the bar's coordinates (x, y, width, height).
    enum Zone : std::int32_t { kThumbZone = 0, kEndGripZone = 1, kStartGripZone = 2, kZoneCount = 3 };
    const double* getZone(std::int32_t zone) const noexcept { return zones[zone]; }

private:
    enum Piece : std::int32_t { kThumb = 0, kEndCap = 1, kStartCap = 2, kEndGrip = 3, kStartGrip = 4, kPieceCount = 5 };

    double length() const;
    double scale() const;
    double now() const;
    [[nodiscard]] CError* notifyScrolledView(const char* axisX, const char* axisY, std::int32_t slot, double value);
    // The view's offset and ratio on the bar's axis (0 and 1 without scroll variables).
    void readScrolledView(CView& view, double& viewOffset, double& viewRatio) const;
    [[nodiscard]] CError* pressAt(bool noPageJump, bool pan, bool allowPageJump, double x, double y);
    [[nodiscard]] CError* startScroll(bool isPage, double direction, double target);
    void endDrag();
    void endPopupDrag();
    bool zoneContains(std::int32_t zone, double x, double y) const;
    void moveCursorToZone(std::int32_t zone);

    // Configuration, read by init.
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    double scrollFastFps = 0.0;
    double scrollFrameSize = 0.0;
    double scrollHoldTime = 0.0;
    double scrollScreensPerSecond = 0.0;
    double scrollStepSize = 0.0;

    double offset = 0.0;
    double ratio = 1.0;
    double visualOffset = 0.0;
    double visualRatio = 1.0;
    double snapshots[2][2] = { { 0.0, 1.0 }, { 0.0, 1.0 } }; // (offset, ratio)
    std::uint32_t snapshotIndex = 0;
    std::int32_t offsetSlot = -1;
    std::int32_t ratioSlot = -1;
    double initTime = 0.0;
    std::int32_t pieceArea[kPieceCount] = { -1, -1, -1, -1, -1 };
    std::int32_t realRangeArea = -1;
    double zones[kZoneCount][4] = {};
    std::int32_t alignedImagePos[kPieceCount][2] = {};
    CImageFrameList pieceLayers[kPieceCount];
    CTarget<CView*> scrolledView;
    CTarget<CUpdateTimer*> scrollTimer;

    // Input state.
    std::int32_t hoverZone = -1;
    std::int32_t dragZone = -1;
    CDragInfo drag;
    bool isPressed = false;
    bool isPopupDrag = false;
    bool isCursorHiddenDrag = false;
    bool isScrolling = false;
    std::int32_t panMoveCount = 0;
    double scrollFps = 0.0;
    double scrollDelta = 0.0;
    double scrollTarget = -1.0;
    double nextScrollTime = 0.0;
};

} // namespace zel
