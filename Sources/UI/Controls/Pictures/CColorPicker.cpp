/*
 * Edits one palette colour, chosen in a list, through views that are all named by path attributes:
 * a hue strip, a saturation/value square, a hexadecimal readout, three sliders and an on/off box.
 * initChilds binds those views, subscribes to their change events and loads the selected colour.
 * Loading pushes the colour's values into the editors and hides the rows the colour cannot edit.
 * Presses and drags move the selectors, update saturation, hsvValue and hueRgb, and mark the tone
 * dirty, while slider and box events only set dirty flags. Each timer tick turns the set flags
 * into attribute writes on the colour.
 */
#include "UI/Controls/Pictures/CColorPicker.h"

#include "Core/Log.h"
#include "Core/Rounding.h"
#include "Core/StringArray.h"
#include "Other/Color.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Pictures/CPicture.h"
#include "UI/Controls/Pictures/ColorFill.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/ViewArea.h"
#include "UI/Windows/UIEventParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// The square and the strip are 256 units long.
constexpr double kSide = 256.0;

// Whether a point relative to a picture's rectangle lies on the picture.
bool liesOn(const CLayoutRect& picture, double x, double y)
{
    // The 0.01 tolerance counts points on the border as inside, so x equal to the width still lies
    // on the picture.
    return x > -0.01 && y > -0.01 && x < picture.width + 0.01 && y < picture.height + 0.01;
}

} // namespace

void CColorPicker::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    // Each handler name matches the event that a listen call in initChilds forwards; for example,
    // brightnessParam's value-changed arrives here as brightness-update.
    ZEL_EVENT_HANDLER(info, "brightness-update", CColorPicker, onBrightnessUpdate);
    ZEL_EVENT_HANDLER(info, "color-index-update", CColorPicker, onColorIndexUpdate);
    ZEL_EVENT_HANDLER(info, "color-readout-changed", CColorPicker, onColorReadoutChanged);
    ZEL_EVENT_HANDLER(info, "contrast-update", CColorPicker, onContrastUpdate);
    ZEL_EVENT_HANDLER(info, "enabled-update", CColorPicker, onEnabledUpdate);
    ZEL_EVENT_HANDLER(info, "opacity-update", CColorPicker, onOpacityUpdate);
    ZEL_EVENT_HANDLER(info, "palette-updated-from-param", CColorPicker, onPaletteUpdatedFromParam);
    ZEL_EVENT_HANDLER(info, "update-timer", CColorPicker, onUpdateTimer);
}

CError* CColorPicker::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    // No drag or tone write is in progress at start.
    isToneWriting = isDraggingGrad = isDraggingHue = false;
    // The first tick writes whatever the editors show.
    isBrightnessDirty = isContrastDirty = isEnabledDirty = isOpacityDirty = isToneDirty = true;
    return nullptr;
}

CError* CColorPicker::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Each target resolves through the path held in this view's attribute of the given name, and
    // is marked required.
    auto bind = [this](auto& target, const char* attribute) {
        target.init(this, CString(), CString(), nullptr, CString(attribute));
        target.isRequired = true;
    };
    bind(brightnessParam, "brightness-param");
    bind(colorFill, "color-fill");
    bind(colorList, "color-list");
    bind(colorListObject, "color-list-object");
    bind(colorReadout, "color-readout");
    bind(contrastParam, "contrast-param");
    bind(editGroupBrightness, "edit-group-brightness");
    bind(editGroupContrast, "edit-group-contrast");
    bind(editGroupEnabled, "edit-group-enabled");
    bind(editGroupOpacity, "edit-group-opacity");
    bind(editGroupTone, "edit-group-tone");
    bind(enabledCheckbox, "enabled-checkbox");
    bind(gradPicture, "grad");
    bind(gradSelector, "grad-selector");
    bind(huePicture, "spec");
    bind(hueSelector, "spec-selector");
    bind(opacityParam, "opacity-param");
    bind(updateTimer, "update-timer");

    // Places both selectors at the top-left before any colour loads: saturation 0, hsvValue 1 and
    // hue 1.
    setGradPoint(0.0, 0.0);
    setHuePoint(0.0);

    // listen turns each child's event into the event of this view named second, which
    // initClassInfo routes to a handler.
    colorListObject.listen(CString("selected-paragraph-changed"), CString("color-index-update"));
    brightnessParam.listen(CString("value-changed"), CString("brightness-update"));
    colorReadout.listen(CString("text-changed"), CString("color-readout-changed"));
    contrastParam.listen(CString("value-changed"), CString("contrast-update"));
    enabledCheckbox.listen(CString("state-changed"), CString("enabled-update"));
    opacityParam.listen(CString("value-changed"), CString("opacity-update"));
    updateTimer.listen(CString("tick"), CString("update-timer"));

    // Loads whatever entry is selected at start; with no usable selection, selectedColor stays
    // unbound and every edit is ignored.
    if (CError* error = onColorIndexUpdate())
        return addError(error, ZEL_HERE, getFullName());
    // Palette changes made elsewhere reload the editors through the same path as a new selection.
    listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
    return nullptr;
}

// Without an area, coordinates are taken as unscaled.
double CColorPicker::scale() const { return area ? area->getScale().totalScale : 1.0; }

CDynamicColor* CColorPicker::editedColor() { return selectedColor.resolve(); }

bool CColorPicker::hasTone()
{
    const CDynamicColor* color = editedColor();
    return color && color->editableTone;
}

void CColorPicker::logTargetNull() const
{
    const CString name = getFullName();
    // An empty name logs the bare message; otherwise the name follows, as "target null // name".
    if (name.isEmpty()) {
        logLine("target null", true);
        return;
    }
    char line[1024];
    std::snprintf(line, sizeof line, "%s // %s", "target null", name.toNarrow().text());
    logLine(line, true);
}

CError* CColorPicker::setOn(CObject* object, const char* name, std::int32_t value)
{
    // A missing optional view is skipped without error, so loading goes on for the rest.
    if (!object)
        return nullptr;
    if (CError* error = object->setAttrInt(CString(name), value, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::setOn(CObject* object, const char* name, double value)
{
    if (!object)
        return nullptr;
    if (CError* error = object->setAttrDouble(CString(name), value, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The square and the strip

void CColorPicker::setGradPoint(double x, double y)
{
    // Pixels are divided by scale and side to give fractions; saturation grows to the right and
    // value falls downwards. At scale 2, x 256 gives saturation 0.5, y 384 gives hsvValue 0.25,
    // and a negative y gives hsvValue 1.
    const double s = scale();
    const double u = x / s / kSide;
    saturation = u < 0.0 ? 0.0 : std::min(u, 1.0);
    const double v = y / s / kSide;
    hsvValue = v < 0.0 ? 1.0 : 1.0 - std::min(v, 1.0);
    // The selector's top-left corner stands 15 units left of and above the point.
    if (CPicture* selector = gradSelector.resolve(); selector && selector->area) {
        // With saturation 0.5 at scale 2, the left border is (128 - 15) * 2 = 226.
        selector->area->setOuterBorderLeft((saturation * kSide - 15.0) * s);
        selector->area->setOuterBorderTop(((1.0 - hsvValue) * kSide - 15.0) * s);
        selector->invalidate();
    }
}

void CColorPicker::setHuePoint(double y)
{
    const double s = scale();
    const double v = y / s / kSide;
    // The top of the strip is hue 1 and the bottom is hue 0; at scale 1, y 64 gives v 0.25 and hue
    // 0.75.
    const double hue = v < 0.0 ? 1.0 : 1.0 - std::min(v, 1.0);
    hueRgb = hueToRgb(hue);
    if (CColorFill* fill = colorFill.resolve()) {
        // The ramp's base colour is the pure hue as 0..255 channels, so the square shows every
        // saturation and value of that hue.
        fill->fillColor.buildRamp(roundHalfAway(hueRgb[0] * 255.0), roundHalfAway(hueRgb[1] * 255.0), roundHalfAway(hueRgb[2] * 255.0),
                                  0.5, 1.0, 0.0);
        fill->invalidate();
    }
    if (CPicture* selector = hueSelector.resolve(); selector && selector->area) {
        // The selector moves up by hue * 256 * scale from the strip's top border.
        selector->area->setOuterBorderTop(hue * -kSide * s);
        selector->invalidate();
    }
}

CError* CColorPicker::writeToneFromPicker()
{
    // Colours without an editable tone keep isToneDirty set, so the readout is left untouched.
    if (!hasTone())
        return nullptr;
    // Each channel is mixed toward white by 1 - saturation and then scaled by value. For hue
    // (1,0,0), saturation 0.5 and value 0.8, red stays 1 and gives 204, while green and blue
    // become 0.5 and give 102, which is written as "cc6666".
    std::int32_t channel[3] = {};
    for (std::int32_t i = 0; i < 3; ++i) {
        const double c = hueRgb[i];
        const double whitened = std::clamp((1.0 - c) * (1.0 - saturation) + c, 0.0, 1.0);
        channel[i] = roundHalfAway(whitened * hsvValue * 255.0);
    }
    const std::int32_t rgb = channel[0] * 65536 + channel[1] * 256 + channel[2];
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", (rgb >> 16) & 255, (rgb >> 8) & 255, channel[2] & 255);
    CView* readout = colorReadout.resolve();
    if (readout)
        if (CError* error = readout->setAttrString(CString("title"), CString(text), true))
            return addError(error, ZEL_HERE, getFullName());
    // The flag clears even when there is no readout view.
    isToneDirty = false;
    return nullptr;
}

void CColorPicker::readToneIntoPicker()
{
    CView* readout = colorReadout.resolve();
    // While onUpdateTimer writes the tone into the colour, the selectors keep the positions the
    // user dragged them to.
    if (isToneWriting || !readout)
        return;
    const std::int32_t tone = textToInt(readout->getAttrString("title"));
    // A title that textToInt reads as -1 leaves the picker as it is.
    if (tone == -1)
        return;
    const auto [h, s, v] = rgbToHsv(((tone >> 16) & 255) / 255.0, ((tone >> 8) & 255) / 255.0, (tone & 255) / 255.0);
    // The inverse of setHuePoint and setGradPoint: a value of 0.25 becomes y = 0.75 * 256 * scale,
    // which setGradPoint turns back into 0.25.
    const double unit = kSide * scale();
    setHuePoint((1.0 - h) * unit);
    setGradPoint(s * unit, (1.0 - v) * unit);
}

// --- Loading the selected colour

CError* CColorPicker::loadSelectedColor()
{
    CTextView* list = colorListObject.resolve();
    CValueList* items = colorList.resolve();
    // A missing list gives index -1 and an empty entry; an entry that does not split into exactly
    // two parts returns before selectedColor is rebound, so the previous colour stays edited.
    const std::int32_t index = list ? list->getWrapper().getSelectedParagraph() : -1;
    CString entry;
    if (items && index >= 0 && index < items->getValues().count())
        entry = items->getValues()[index];
    // Colour entries are "display text;name"; headings select nothing.
    CStringArray parts;
    entry.split(parts, ';', false, true);
    if (parts.count() != 2)
        return nullptr;
    // The second part names the colour under ui.palette.
    selectedColor.init(this, CString("ui.palette.") + parts[1], CString(), nullptr, CString());
    selectedColor.isRequired = true;
    CDynamicColor* color = selectedColor.resolve();
    if (!color)
        return nullptr;

    CView* readout = colorReadout.resolve();
    // The readout shows the colour's stored tone; readToneIntoPicker later places the selectors
    // from it.
    if (readout)
        if (CError* error = readout->setAttrString(CString("title"), color->getAttrString("tone"), true))
            return addError(error, ZEL_HERE, getFullName());
    const double min = color->editableBrightnessMin;
    const double max = color->editableBrightnessMax;
    // Maps brightness into the slider's 0..1 range: with min 0, max 200 and brightness 50, the
    // position is 0.25. Equal bounds give 0 instead of a division by zero.
    const double position = max != min ? (color->getAttrDouble("brightness") - min) / (max - min) : 0.0;
    const bool hasEnable = color->editableEnabled;
    // The box is on for any brightness above zero.
    const std::int32_t isOn = color->getAttrDouble("brightness") > 0.0 ? 1 : 0;
    CView* checkbox = enabledCheckbox.resolve();
    const auto tone = std::int32_t(color->editableTone);
    const auto bright = std::int32_t(color->editableBrightness);
    // Each set runs only while no earlier set has failed, so the first error stops the rest and is
    // returned.
    CError* error = setOn(brightnessParam.resolve(), "shared-attribute-value", std::clamp(position, 0.0, 1.0));
    if (!error)
        error = setOn(checkbox, "is-active", isOn);
    if (!error && checkbox)
        error = setOn(checkbox->getParent(), "checked", isOn);
    if (!error)
        error = setOn(contrastParam.resolve(), "shared-attribute-value", 1.0 - color->getAttrDouble("contrast"));
    if (!error)
        error = setOn(opacityParam.resolve(), "shared-attribute-value", color->getAttrDouble("opacity"));
    // Rows for features the colour lacks become invisible.
    const struct {
        CObject* object;
        const char* attribute;
        std::int32_t value;
    } visibility[] = {
        { gradPicture.resolve(), "opacity", tone },
        { huePicture.resolve(), "opacity", tone },
        { gradSelector.resolve(), "is-hidden", 1 - tone },
        { hueSelector.resolve(), "is-hidden", 1 - tone },
        { editGroupBrightness.resolve(), "opacity", bright },
        { editGroupContrast.resolve(), "opacity", std::int32_t(color->editableContrast) },
        { editGroupEnabled.resolve(), "opacity", bright },
        { editGroupOpacity.resolve(), "opacity", std::int32_t(color->editableOpacity) },
        { editGroupTone.resolve(), "opacity", tone },
        // The box takes the place of the brightness slider for switched colours.
        { editGroupBrightness.resolve(), "is-hidden", hasEnable ? 1 : 0 },
        { editGroupEnabled.resolve(), "is-hidden", hasEnable ? 0 : 1 },
    };
    for (const auto& entry : visibility) {
        if (!error)
            error = setOn(entry.object, entry.attribute, entry.value);
    }
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    readToneIntoPicker();
    // The editors now show the colour's own values, so these flags are cleared to keep the next
    // tick from writing them back; the brightness and enabled flags are left as they are.
    isContrastDirty = isOpacityDirty = isToneDirty = false;
    return nullptr;
}

// --- Events

CError* CColorPicker::onBrightnessUpdate()
{
    // Slider and box events only mark the feature; onUpdateTimer writes it at the next tick.
    isBrightnessDirty = true;
    return nullptr;
}

CError* CColorPicker::onContrastUpdate()
{
    isContrastDirty = true;
    return nullptr;
}

CError* CColorPicker::onEnabledUpdate()
{
    isEnabledDirty = true;
    return nullptr;
}

CError* CColorPicker::onOpacityUpdate()
{
    isOpacityDirty = true;
    return nullptr;
}

// A new list selection reloads every editor from the newly selected colour.
CError* CColorPicker::onColorIndexUpdate()
{
    if (CError* error = loadSelectedColor())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The same reload as a selection change, for palette changes made elsewhere.
CError* CColorPicker::onPaletteUpdatedFromParam()
{
    if (CError* error = loadSelectedColor())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onColorReadoutChanged()
{
    CView* readout = colorReadout.resolve();
    // Text in the readout goes into the colour at once, without waiting for a tick.
    if (!hasTone() || !readout)
        return nullptr;
    if (CError* error = editedColor()->setAttrString(CString("tone"), readout->getAttrString("title"), true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onUpdateTimer()
{
    // The picker is turned into readout text, and that text is then copied into the colour's tone.
    if (isToneDirty) {
        if (CError* error = writeToneFromPicker())
            return addError(error, ZEL_HERE, getFullName());
        CDynamicColor* color = editedColor();
        // With no colour, isToneDirty stays set, because writeToneFromPicker returned before
        // clearing it, so each tick logs again until a colour is bound.
        if (!color) {
            logTargetNull();
            return nullptr;
        }
        CView* readout = colorReadout.resolve();
        if (color->editableTone && readout) {
            // Keeps readToneIntoPicker from moving the selectors while the tone is being set.
            isToneWriting = true;
            if (CError* error = color->setAttrString(CString("tone"), readout->getAttrString("title"), true))
                return addError(error, ZEL_HERE, getFullName());
            isToneWriting = false;
        }
    }
    // Each step below takes its flag before it acts; a colour that is missing waits.
    const struct {
        bool* flag;
        bool (*applies)(const CDynamicColor&);
        CError* (*write)(CColorPicker&, CDynamicColor&);
    } steps[] = {
        { &isBrightnessDirty, [](const CDynamicColor& c) { return c.editableBrightness && !c.editableEnabled; },
          [](CColorPicker& picker, CDynamicColor& c) {
              CUIParam* param = picker.brightnessParam.resolve();
              const double p = param ? param->getAttrDouble("shared-attribute-value") : 0.0;
              const double min = c.editableBrightnessMin;
              // The slider's fraction becomes a whole brightness in the colour's range: with min
              // 0, max 200 and p 0.25, the result is 50.
              return c.setAttrInt(CString("brightness"), roundHalfAway(min + p * (c.editableBrightnessMax - min)), true);
          } },
        { &isContrastDirty, [](const CDynamicColor& c) { return c.editableContrast; },
          [](CColorPicker& picker, CDynamicColor& c) {
              CUIParam* param = picker.contrastParam.resolve();
              const double p = param ? param->getAttrDouble("shared-attribute-value") : 0.0;
              return c.setAttrDouble(CString("contrast"), 1.0 - p, true);
          } },
        { &isEnabledDirty, [](const CDynamicColor& c) { return c.editableBrightness && c.editableEnabled; },
          [](CColorPicker& picker, CDynamicColor& c) {
              CView* box = picker.enabledCheckbox.resolve();
              // A missing box counts as off, which sets the minimum brightness.
              const bool on = box && box->getAttrBool("is-active");
              return c.setAttrDouble(CString("brightness"),
                                     c.getAttrDouble(on ? "editable-brightness-max" : "editable-brightness-min"), true);
          } },
        { &isOpacityDirty, [](const CDynamicColor& c) { return c.editableOpacity; },
          [](CColorPicker& picker, CDynamicColor& c) {
              CUIParam* param = picker.opacityParam.resolve();
              return c.setAttrDouble(CString("opacity"), param ? param->getAttrDouble("shared-attribute-value") : 0.0,
                                     true);
          } },
    };
    // Steps run in table order: brightness, contrast, enabled, opacity.
    for (const auto& step : steps) {
        if (!*step.flag)
            continue;
        CDynamicColor* color = editedColor();
        if (!color) {
            logTargetNull();
            // Returning here leaves this flag and the later ones set, so they are written once a
            // colour resolves.
            return nullptr;
        }
        *step.flag = false;
        // The flag is already cleared, so an edit the colour cannot take is dropped rather than
        // retried.
        if (step.applies(*color))
            if (CError* error = step.write(*this, *color))
                return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// --- Mouse

bool CColorPicker::pointerIn(CView* picture, const CAttrMap& params, double& x, double& y) const
{
    if (!picture || !picture->area)
        return false;
    // Event positions are relative to the picker; both rectangles are in window pixels.
    const CLayoutRect& own = getLastTotal();
    const CLayoutRect& rect = picture->getLastTotal();
    // The event's position is moved into the picture's frame: event x 10 with the picker at 100
    // and the picture at 80 gives x 30.
    x = getEventParamDouble(params, "x") + own.x - rect.x;
    y = getEventParamDouble(params, "y") + own.y - rect.y;
    return liesOn(rect, x, y);
}

bool CColorPicker::takesPressAt(double x, double y)
{
    for (CView* picture : { static_cast<CView*>(gradPicture.resolve()), static_cast<CView*>(huePicture.resolve()) }) {
        if (picture && picture->area) {
            const CLayoutRect& rect = picture->getLastTotal();
            // Here x and y are in the same space as the rectangles, so only the picture's origin
            // is subtracted.
            if (liesOn(rect, x - rect.x, y - rect.y))
                return true;
        }
    }
    return false;
}

CError* CColorPicker::onMousePress(CAttrMap& params)
{
    double x = 0.0;
    double y = 0.0;
    // A press on the square or the strip is consumed even for a colour without a tone; only a
    // toneable colour starts a drag.
    if (pointerIn(gradPicture.resolve(), params, x, y)) {
        if (hasTone()) {
            isDraggingGrad = true;
            setGradPoint(x, y);
            isToneDirty = true;
        }
        return nullptr;
    }
    if (pointerIn(huePicture.resolve(), params, x, y)) {
        if (hasTone()) {
            isDraggingHue = true;
            setHuePoint(y);
            isToneDirty = true;
        }
        return nullptr;
    }
    // Presses off both pictures go to the base view.
    if (CError* error = CView::onMousePress(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onMouseMove(CAttrMap& params)
{
    double x = 0.0;
    double y = 0.0;
    if (isDraggingGrad) {
        // Outside positions are clamped to the square.
        pointerIn(gradPicture.resolve(), params, x, y);
        setGradPoint(x, y);
        isToneDirty = true;
        return nullptr;
    }
    if (isDraggingHue) {
        if (hasTone()) {
            pointerIn(huePicture.resolve(), params, x, y);
            setHuePoint(y);
            isToneDirty = true;
        }
        return nullptr;
    }
    if (CError* error = CView::onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CColorPicker::onMouseRelease(CAttrMap& params)
{
    // Any release ends both drags.
    isDraggingGrad = isDraggingHue = false;
    if (CError* error = CView::onMouseRelease(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
