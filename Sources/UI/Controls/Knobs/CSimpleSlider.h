#pragma once

#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Views/View.h"

namespace zel {

class CGlobalSettings;
class CMultiChangeDisplay;
class CUIParamController;

// "ui:simple-slider": a linear slider showing the normalised value of element 0 of its
// proxy: a track of three pieces (frames 2, 3, 4 of its range) and a thumb (frame 0, frame 1
// while dragged, with the shadow of frame 5). Dragging the thumb, turning the wheel and
// double-clicking go through the controller ".ui-param-controller"; Alt (or Ctrl+Shift) at
// the press shows the multi-change display on a parameter with channel groups. Main thread
// only.
class CSimpleSlider : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CSimpleSlider(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;
    // The compact size is the thumb's, in layout units.
    [[nodiscard]] CError* updateContentSize() override;

    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;

    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;
    [[nodiscard]] virtual CError* attrUiStyleShadowHidden(CAttrValue& value);

    // The hit zone: 80 per cent of the thumb in each direction (view coordinates).
    bool isOverThumb(double x, double y) const;

    double getValue() const noexcept { return value; }
    bool isHovering() const noexcept { return isHover; }
    // Window pixels.
    std::int32_t getThumbCentreX() const noexcept { return thumbCentre[0]; }
    std::int32_t getThumbCentreY() const noexcept { return thumbCentre[1]; }

private:
    bool isDragging() const;
    [[nodiscard]] CError* setHover(bool hover);
    void prepareFrame(std::int32_t index);
    void drawAround(CDrawContext& context, std::int32_t layer, const std::int32_t* point, std::int32_t areaIndex,
                    bool fromPointAlong);

    enum Layers { kTrackFirst, kTrackMiddle, kTrackLast, kShadow, kThumb, kThumbDragged, kLayerCount };

    double pressOffset[2] = {};
    std::int32_t thumbCentre[2] = {};
    std::int32_t trackOrigin[2] = {};
    double thumbSize[2] = {};
    double travel = 0.0;
    std::int32_t pieceAnchor[3][2] = {};
    std::int32_t pieceArea[3] = { -1, -1, -1 };
    CImageFrameList pieceLayers[kLayerCount];
    CTarget<CGlobalSettings*> globalSettings;
    CTarget<CMultiChangeDisplay*> multiChangeDisplay;
    CUIParamController* controller = nullptr; // a child
    double value = 0.0;
    bool isHover = false;
    bool ctrlShiftAllGroups = false; // the drag's Ctrl and Shift asked for every group
    bool isShadowHidden = false;
    bool isVertical = false;
};

} // namespace zel
