#pragma once

#include "Audio/CountedArray.h"
#include "Core/Target.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CColorSwatch;
class CGlobalSettings;
class CKnobLabels;
class CMultiChangeDisplay;
class CParamBridge;
class CParamGroupSelector;
class CUIParam;
class CUIParamController;
class CValueList;
struct CTintedImage;

// "ui:knob": the rotary control. It shows the normalised value of one element ("element") of
// its proxy ".ui-param" by composing frames of its image set in one of three layouts (plain,
// "BG", "KnobTeeth", chosen by the names the set holds), glows while the mouse is over it,
// can show a ring of value labels, and titles the captions of its range's ends. Drags, wheel
// turns and double-clicks go through its controller ".ui-param-controller"; a drag is linear,
// or radial (the value follows the pointer's angle) when the global setting asks for it and
// the press lies between the inner and outer radius. Linked knobs ("linked-knob") follow a
// right-button or Ctrl drag by the same change in display units, the opposite way with
// "is-link-inversed"; an Alt or Ctrl+Shift drag moves the value in every channel group.
// Main thread only, but for draw.
class CKnob : public CView, public CUIParamUpdateHandler {
public:
    enum LayoutKind : std::int32_t { kNoLayout = 0, kPlain = 1, kBackground = 2, kTeeth = 4 };
    enum EditMode : std::uint32_t { kIdle = 0, kLinear = 1, kRadial = 2 };

    // One image layer to paint: where (window pixels), which image of the set and which of
    // its layers, and its tinted rendition.
    struct CLayer {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t image = -1;
        std::int32_t layer = 0;
        double opacity = 1.0;
        const CTintedImage* tinted = nullptr;
    };

    static CObject* create() { return new CKnob(); }
    static void initClassInfo(ClassInfo& info);

    CKnob();
    ~CKnob() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;

    [[nodiscard]] CError* onMouseEnter() override;
    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMousePressR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
    // "adjust-value": moves the element by -"delta" display units in one undo entry.
    [[nodiscard]] virtual CError* onAdjustValue(CAttrMap& params);
    [[nodiscard]] virtual CError* onKnobLabelValuesChange();
    [[nodiscard]] virtual CError* onReadoutEnter();
    [[nodiscard]] virtual CError* onReadoutExit();
    [[nodiscard]] virtual CError* onWindowRender();

    // The value of a radial drag at a point of the view (window pixels from its corner).
    double valueAtPoint(double x, double y) const;

    double getValue() const noexcept { return value; }
    std::int32_t getLayoutKind() const noexcept { return layoutKind; }
    const CCountedArray<CLayer>& getLayers() const noexcept { return layers; }
    bool hasZeroTick() const noexcept { return zeroTick[0] != 0 || zeroTick[1] != 0; }
    std::int32_t getZeroTickX() const noexcept { return zeroTick[0]; }
    std::int32_t getZeroTickY() const noexcept { return zeroTick[1]; }
    std::int32_t getImageX() const noexcept { return imagePos[0]; }
    std::int32_t getImageY() const noexcept { return imagePos[1]; }
    double getGlowAmount() const noexcept { return glowAmount; }
    bool isGlowAnimating() const noexcept { return glowAnimating; }
    bool isHovering() const noexcept { return hover; }
    // The pointer is over the knob's readout ("readout-enter").
    bool isReadoutHovered() const noexcept { return readoutHover; }
    std::uint32_t getEditMode() const noexcept { return editMode; }
    bool isLinkedDragOn() const noexcept { return linkedDrag; }
    CKnobLabels* getKnobLabels() const noexcept { return knobLabels; }
    const CColor& getPointerColor() const noexcept { return pointerColor; }
    CUIParamController* getController() const noexcept { return controller; }

private:
    // A press's view of the element: its display value in each group it covers.
    struct CAdjustRecord {
        CCountedArray<std::int32_t> groups; // given to a change gesture
        CCountedArray<std::int32_t> entryGroups;
        CCountedArray<double> displayValues;
    };
    enum RangeName {
        kBase, kIndicator, kLed, kColor, kColorHover, kHairlines, kHairlineZero, kKnobPointer, kKnobLight,
        kKnobTeeth, kKnobStatic, kKnobStaticColor, kRangeCount
    };

    void rebind();
    bool isEnabledForInput() const;
    void updateZeroTick();
    void updatePointerColor();
    void addLayer(std::int32_t image, std::int32_t layerIndex, std::int32_t x, std::int32_t y, double opacity);
    void addFrame(std::int32_t image, double opacity = 1.0);
    void addLayersPlain();
    void addLayersBackground();
    void addLayersTeeth();
    const CColor* slotColour(std::int32_t slot);

    [[nodiscard]] CError* setHover(bool value);
    [[nodiscard]] CError* setReadoutHover(bool value);
    void updateGlow();
    [[nodiscard]] CError* updateLabels();
    [[nodiscard]] CError* showLabels();
    void hideLabels();

    // --- Gestures
    void buildLinkedKnobs();
    template <typename Visit>
    void forEachLinkedKnob(Visit&& visit);
    void startEdit(bool forceLinear, bool doubleClick, bool alt, CKnob* leading, bool useAxis, bool axis, double x,
                   double y);
    void endEdit();
    void setLinkedDrag(bool ctrl, bool alt, double x, double y);
    [[nodiscard]] CError* pressAt(CAttrMap& params, bool rightButton);
    bool showsAllChannels();
    void takeRecord(CAdjustRecord& record, bool onlyCurrent);
    void applyDisplayDelta(const CAdjustRecord& record, double delta);
    double currentDisplayValue();
    double recordedCurrentValue(const CAdjustRecord& record);
    [[nodiscard]] CError* showMultiChange(bool alt);
    [[nodiscard]] CError* updateMultiChangeItems();

    double value = -1.0;
    std::int32_t element = 0;
    CUIParam* param = nullptr;
    CUIParamController* controller = nullptr;

    std::int32_t imagePos[2] = {};
    std::int32_t zeroTick[2] = {};
    double centre[2] = {};
    double innerRadius = 0.0;
    double outerRadius = 0.0;
    std::int32_t layoutKind = kNoLayout;
    CImageRange ranges[kRangeCount];
    CCountedArray<CLayer> layers;

    double centerXFraction = 0.0;
    double centerYFraction = 0.0;
    double innerFraction = 0.0;
    double outerFraction = 0.0;
    double zoneStart = 0.0;
    double zoneEnd = 0.0;
    bool usePointerColor = false;
    bool isKnobLabels = false;
    bool isLinkInversed = false;

    bool hover = false;
    bool readoutHover = false;
    double glowAmount = 0.0;
    bool glowTarget = false;
    double glowStart = -1.0;
    bool glowAnimating = false;
    bool listensToRender = false;

    CKnobLabels* knobLabels = nullptr;

    CColor pointerColor;
    std::int64_t pointerColorSource = -1;

    std::uint32_t editMode = kIdle;
    bool ctrlAtPress = false;
    bool ctrlShiftAllGroups = false; // the drag's Ctrl and Shift asked for every group
    bool linkedDrag = false;
    bool lastDragInversion = false;
    double pressViewPos[2] = {};
    CAdjustRecord pressRecord;
    std::vector<std::unique_ptr<CTarget<CKnob*>>> linkedKnobs;
    bool linkedKnobsBuilt = false;

    CTarget<CColorSwatch*> colorSwatch;
    CTarget<CGlobalSettings*> globalSettings;
    CTarget<CView*> labelMin;
    CTarget<CView*> labelMax;
    CTarget<CValueList*> labelValues;
    CTarget<CMultiChangeDisplay*> multiChangeDisplay;
    CTarget<CParamBridge*> showAllChannelsBridge;
    CTarget<CParamGroupSelector*> groupSelector;
};

} // namespace zel
