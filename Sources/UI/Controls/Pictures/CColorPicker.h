#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

#include <array>

namespace zel {

class CColorFill;
class CDynamicColor;
class CPicture;
class CTextView;
class CUIParam;
class CValueList;

// "ui:color-picker": the editor of the colour scheme. It draws nothing itself; it ties the
// views of its window together, all named by path attributes: the palette's list (the
// selected entry picks the colour being edited), a hue strip and a saturation/value square
// with their selector pictures, a hexadecimal readout of the tone, sliders for brightness,
// contrast and opacity (proxies in simple mode) and an on/off box for colours that are only
// switched. Edits set dirty flags; the timer's tick writes them into the colour, so a fast drag
// costs one colour update per tick. Rows for features the colour lacks are made invisible.
// Main thread only.
class CColorPicker : public CView {
public:
    static CObject* create() { return new CColorPicker(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    // Only the square and the strip: a press beside them (the space between the picker's
    // editors) goes on to the window, which moves by it.
    bool takesPressAt(double x, double y) override;
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;

    [[nodiscard]] virtual CError* onBrightnessUpdate();
    [[nodiscard]] virtual CError* onColorReadoutChanged();
    [[nodiscard]] virtual CError* onColorIndexUpdate();
    [[nodiscard]] virtual CError* onContrastUpdate();
    [[nodiscard]] virtual CError* onEnabledUpdate();
    [[nodiscard]] virtual CError* onOpacityUpdate();
    [[nodiscard]] virtual CError* onPaletteUpdatedFromParam();
    [[nodiscard]] virtual CError* onUpdateTimer();

    // Points are in window pixels relative to the square or the strip.
    void setGradPoint(double x, double y);
    void setHuePoint(double y);
    [[nodiscard]] CError* loadSelectedColor();
    [[nodiscard]] CError* writeToneFromPicker();
    void readToneIntoPicker();

    double getSaturation() const noexcept { return saturation; }
    double getHsvValue() const noexcept { return hsvValue; }
    bool isToneDirtyNow() const noexcept { return isToneDirty; }

private:
    double scale() const;
    // The colour being edited, or null (logged by its reference when it is missing).
    CDynamicColor* editedColor();
    bool hasTone();
    // The pointer of an event relative to a picture; whether it lies inside it.
    bool pointerIn(CView* picture, const CAttrMap& params, double& x, double& y) const;
    [[nodiscard]] CError* setOn(CObject* object, const char* name, std::int32_t value);
    [[nodiscard]] CError* setOn(CObject* object, const char* name, double value);
    void logTargetNull() const;

    CTarget<CUIParam*> brightnessParam;
    CTarget<CColorFill*> colorFill;
    CTarget<CValueList*> colorList;
    CTarget<CTextView*> colorListObject;
    CTarget<CView*> colorReadout;
    CTarget<CUIParam*> contrastParam;
    CTarget<CView*> editGroupBrightness;
    CTarget<CView*> editGroupContrast;
    CTarget<CView*> editGroupEnabled;
    CTarget<CView*> editGroupOpacity;
    CTarget<CView*> editGroupTone;
    CTarget<CView*> enabledCheckbox;
    CTarget<CPicture*> gradPicture;
    CTarget<CPicture*> gradSelector;
    double saturation = 0.0;
    double hsvValue = 1.0;
    bool isToneWriting = false;
    bool isDraggingGrad = false;
    bool isDraggingHue = false;
    CTarget<CUIParam*> opacityParam;
    bool isBrightnessDirty = false;
    bool isContrastDirty = false;
    bool isEnabledDirty = false;
    bool isOpacityDirty = false;
    bool isToneDirty = false;
    CTarget<CPicture*> huePicture;
    std::array<double, 3> hueRgb = { 1.0, 0.0, 0.0 };
    CTarget<CPicture*> hueSelector;
    CTarget<CDynamicColor*> selectedColor;
    CTarget<CObject*> updateTimer;
};

} // namespace zel
