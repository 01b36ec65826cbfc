/*
 * Draws a rotary control as a stack of tinted image-set frames chosen from its normalised value,
 * with a hover glow and an optional ring of value labels. The value arrives through
 * onUIParamValues from the knob's own ".ui-param" proxy for the bound element. updateArea picks
 * one of three layouts from the image ranges present and fixes the geometry, so it must run before
 * prepare; prepare then rebuilds the layer list every frame for draw to blit in order. Hovering
 * the knob but not its readout fades a glow in over 0.15 seconds while listening to window
 * renders; hovering either shows the label ring as a child.
 */
#include "UI/Controls/Knobs/CKnob.h"

#include "Core/ObjectLookup.h"
#include "Core/Rounding.h"
#include "Other/Color.h"
#include "Other/ColorHsv.h"
#include "Other/GfxRounding.h"
#include "Other/ImageSet.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/GlobalSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel {

namespace {

// Relative tolerance for comparing doubles: two values count as equal when their difference is
// within this share of their magnitudes.
constexpr double kEpsilon = 2.2204461e-16;
// Length of a full glow fade in either direction.
constexpr double kGlowSeconds = 0.15;

// The colour slots the image layers pick by their palette index.
enum Slot { kSlotKnob, kSlotIndicator, kSlotPointer, kSlotRulerLabel, kSlotHoverGlow };

// The range names of the two named layouts, in the order of RangeName.
constexpr const char* kRangeNames[] = {
    "Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines", "HairlineZero",
    "KnobPointer", "KnobLight", "KnobTeeth", "KnobStatic", "KnobStaticColor",
};

} // namespace

void CKnob::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "element", CKnob, attrElement);
    ZEL_EVENT_HANDLER_PARAMS(info, "adjust-value", CKnob, onAdjustValue);
    ZEL_EVENT_HANDLER(info, "knob-label-values-change", CKnob, onKnobLabelValuesChange);
    ZEL_EVENT_HANDLER(info, "readout-enter", CKnob, onReadoutEnter);
    ZEL_EVENT_HANDLER(info, "readout-exit", CKnob, onReadoutExit);
    ZEL_EVENT_HANDLER(info, "window-render", CKnob, onWindowRender);
}

CKnob::CKnob() = default;
CKnob::~CKnob() = default;

CError* CKnob::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    labelMin.init(this, CString(), CString(), nullptr, CString("knob-path-label-min"));
    labelMax.init(this, CString(), CString(), nullptr, CString("knob-path-label-max"));
    labelValues.init(this, CString(), CString(), nullptr, CString("knob-path-label-values"));
    showAllChannelsBridge.init(this, CString(), CString(), nullptr, CString("show-all-channels-bridge"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));

    element = getAttrInt("element");
    centerXFraction = getAttrDouble("center-x");
    centerYFraction = getAttrDouble("center-y");
    innerFraction = getAttrDouble("inner-radius");
    outerFraction = getAttrDouble("outer-radius");
    zoneStart = getAttrDouble("zone-start");
    zoneEnd = getAttrDouble("zone-end");
    usePointerColor = getAttrBool("is-use-knob-pointer-color");
    isKnobLabels = getAttrBool("is-knob-labels");
    isLinkInversed = getAttrBool("is-link-inversed");

    // Changes of the label value list raise "knob-label-values-change" on the knob; the direct
    // call copies the current titles once.
    labelValues.listen(CString("values-changed"), CString("knob-label-values-change"));
    if (CError* error = onKnobLabelValuesChange())
        return addError(error, ZEL_HERE, getFullName());

    if (CViewColorTable* table = getColorTable()) {
        table->setSlotName(kSlotKnob, CString());
        table->setSlotName(kSlotIndicator, CString("Indicator"));
        // With "is-use-knob-pointer-color" set, the pointer colour comes from the ramp built in
        // updatePointerColor instead of a named slot.
        if (!usePointerColor) {
            CColorSwatch* swatch = colorSwatch.resolve();
            const CString name = swatch ? swatch->getColorName(getAttrInt("color-index")) : CString();
            table->setSlotName(kSlotPointer, CString("/") + name);
        }
        table->setSlotName(kSlotRulerLabel, CString("/RulerLabelText"));
        table->setSlotName(kSlotHoverGlow, CString("/KnobHoverGlow"));
    }
    return nullptr;
}

CError* CKnob::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // An error from looking up the ".ui-param-controller" child ends initChilds.
    if (CError* error = findObjectChecked(controller, CString(".ui-param-controller")))
        return addError(error, ZEL_HERE, getFullName());
    multiChangeDisplay.init(this, CString(), CString(), nullptr, CString("multichange-display"));
    rebind();
    return nullptr;
}

// --- Parameter binding

void CKnob::rebind()
{
    // Disabled while no element is chosen (negative), no proxy is registered or the proxy is
    // inactive; a failure is shown, not returned.
    showErrorMessage("A knob could not follow whether its parameter is in use; it keeps its look.",
                     setDisabled(element < 0 || !param || !param->isActive()));
}

void CKnob::onUIParamRegistered(CUIParam* registered)
{
    // Other proxies below the knob (its readout's) register elsewhere; only ".ui-param" is its own.
    if (registered->getParent() == this && registered->getFullName() == getFullName() + ".ui-param")
        param = registered;
}

void CKnob::onUIParamActivated(CUIParam*)
{
    rebind();
    // The parameter's range may have arrived after the last area update.
    updateZeroTick();
    invalidate();
}

void CKnob::onUIParamDeactivated(CUIParam*) { rebind(); }

CError* CKnob::attrElement(CAttrValue& attr)
{
    const std::int32_t wanted = attr.getInt();
    // An unchanged element does nothing; otherwise the value is reread with count 0, which accepts
    // any element.
    if (wanted == element)
        return nullptr;
    element = wanted;
    rebind();
    if (CError* error = onUIParamValues(param, 0, 0))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onUIParamValues(CUIParam* changed, std::int32_t first, std::int32_t count)
{
    if (element < 0 || !changed || changed != param)
        return nullptr;
    // A count of 0 accepts every element; otherwise the element must lie in first..first+count-1,
    // so first 2 and count 3 cover 2 to 4.
    if (count > 0 && (element < first || element >= first + count))
        return nullptr;
    const double v = param->getNormValue(element)[0];
    // Only the first component of the normalised value is kept, and a redraw is requested only
    // when it changed beyond rounding.
    if (std::fabs(v - value) > (std::fabs(value) + std::fabs(v)) * kEpsilon) {
        value = v;
        invalidate();
    }
    return nullptr;
}

CError* CKnob::onKnobLabelValuesChange()
{
    CValueList* list = labelValues.resolve();
    CView* low = labelMin.resolve();
    CView* high = labelMax.resolve();
    // Exactly two titles are needed: the first goes to the minimum label, the second to the
    // maximum.
    if (!list || !low || !high || list->getTitles().count() != 2)
        return nullptr;
    if (CError* error = low->setAttrString(CString("title"), list->getTitles()[0], true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = high->setAttrString(CString("title"), list->getTitles()[1], true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Geometry and drawing

CError* CKnob::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    getAlignedImageCoords(0, true, 0, 0, 1, imagePos[0], imagePos[1]);
    centre[0] = centerXFraction * total.width;
    centre[1] = centerYFraction * total.height;
    // Both radii are fractions of the width.
    innerRadius = innerFraction * total.width;
    outerRadius = outerFraction * total.width;
    updateZeroTick();

    auto present = [this](const char* name) {
        const CImageRange range = findImageSetRange(CString(name));
        return range.last >= range.first;
    };
    // A non-empty "KnobTeeth" range picks the teeth layout, else a "BG" range the background
    // layout, else the plain one. The teeth layout fills the ranges from KnobPointer on, the
    // background layout those before it, and the rest stay empty.
    layoutKind = present("KnobTeeth") ? kTeeth : present("BG") ? kBackground : kPlain;
    for (std::int32_t i = 0; i < kRangeCount; ++i) {
        const bool ofKind = layoutKind == kTeeth ? i >= kKnobPointer : layoutKind == kBackground && i < kKnobPointer;
        ranges[i] = ofKind ? findImageSetRange(CString(kRangeNames[i])) : CImageRange {};
    }
    if (layoutKind == kPlain) {
        // The plain layout counts its frames from the start of the view's own range.
        const CImageRange own = getRangeName().isEmpty() ? CImageRange {} : findImageSetRange(CString());
        // With the view's range at frames 40 to 139 this gives 0 to 99.
        ranges[0] = { 0, own.last - own.first };
    }
    return nullptr;
}

void CKnob::updateZeroTick()
{
    zeroTick[0] = zeroTick[1] = 0;
    if (!param)
        return;
    const double d0 = param->toDisplayValue(0, 0.0);
    const double d1 = param->toDisplayValue(0, 1.0);
    // f is where display value 0 lies in the range: display -10 to 30 gives 0.25. Equal ends give
    // no finite f and so no tick.
    const double f = -d0 / (d1 - d0);
    // Near either end or the middle the tick would only repeat what the scale shows.
    if (!(f >= 0.05 && f <= 0.95) || (f > 0.45 && f < 0.55))
        return;
    // 0 maps to 225° and 1 to -45°, a 270° sweep, so f 0.25 gives 157.5°. The sine is subtracted
    // because screen y grows downwards.
    const double a = (225.0 - 270.0 * f) * std::numbers::pi / 180.0;
    zeroTick[0] = imagePos[0] + roundHalfAway(outerRadius * std::cos(a));
    zeroTick[1] = imagePos[1] - roundHalfAway(outerRadius * std::sin(a));
}

void CKnob::updatePointerColor()
{
    CColorSwatch* swatch = colorSwatch.resolve();
    CViewColorTable* table = getColorTable();
    CDynamicPalette* palette = table ? table->getPalette() : nullptr;
    if (!swatch || !palette)
        return;
    const CColor* source = palette->getColor(swatch->getColorName(getAttrInt("color-index")), 0.0);
    // The ramp is rebuilt only when the source colour's change count differs from the one it was
    // built from.
    if (!source || std::int64_t(source->getChangeCount()) == pointerColorSource)
        return;
    double rgb[3] = { 1.0, 1.0, 1.0 };
    if (source->getRamp()) {
        for (std::int32_t c = 0; c < 3; ++c)
            rgb[c] = source->getEntry(255)[c] / 255.0;
    }
    // Deeper colour up to level 193, then brighter and paler towards the top of the ramp.
    pointerColor.buildRampWith([&rgb](std::int32_t k) {
        const double f = k / 255.0;
        auto [h, s, v] = rgbToHsv(rgb[0] * f, rgb[1] * f, rgb[2] * f);
        // m rises from 0 at level 193 to about 1 at 242. Level 193 gets saturation × 1.65 with
        // value unchanged, and level 242 keeps its saturation with value × 1.35.
        const double m = std::clamp((k - 193) * 0.0204081632653, 0.0, 1.0);
        s *= (1.0 - m) * 0.65 + 1.0;
        v *= m * 0.35 + 1.0;
        const std::array<double, 3> out = hsvToRgb(h, s, v);
        std::array<std::uint8_t, 3> bytes {};
        for (std::int32_t c = 0; c < 3; ++c)
            bytes[c] = std::uint8_t(roundHalfAway(std::clamp(out[c], 0.0, 1.0) * 255.0));
        return bytes;
    });
    pointerColorSource = source->getChangeCount();
    table->markDirty();
}

const CColor* CKnob::slotColour(std::int32_t slot)
{
    // The knob's own ramp stands in for the pointer slot only once it has been built.
    if (slot == kSlotPointer && usePointerColor && pointerColorSource >= 0)
        return &pointerColor;
    CViewColorTable* table = getColorTable();
    return table ? table->getSlotColor(slot) : nullptr;
}

void CKnob::addLayer(std::int32_t image, std::int32_t layerIndex, std::int32_t x, std::int32_t y, double opacity)
{
    const CImageSet* set = getImageSet();
    CImage* frame = set ? set->getImage(image) : nullptr;
    // When there is no such frame or it has too few layers, nothing is added.
    if (!frame || layerIndex >= frame->layers.count())
        return;
    CImageLayer& layer = frame->layers[layerIndex];
    CLayer entry { x, y, image, layerIndex, opacity, nullptr };
    // The glow's opacity already holds its colour's: the colour must not apply it again.
    getTintedImage(entry.tinted, layer, slotColour(layer.colorIndex), false, opacity != 1.0, opacity);
    (void)layers.add(entry); // without memory the layer is not drawn
}

void CKnob::addFrame(std::int32_t image, double opacity) { addLayer(image, 0, imagePos[0], imagePos[1], opacity); }

namespace {

// The frame at x (0..1) of a range; -1 (no frame) for an empty range.
std::int32_t frameAt(std::int32_t first, std::int32_t last, double x)
{
    // First 10, last 20 and x 0.5 give frame 15.
    return last < first ? -1 : first + roundHalfAway((last - first) * x);
}

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

void CKnob::addLayersPlain()
{
    const std::int32_t start = getRangeName().isEmpty() ? 0 : findImageSetRange(CString()).first;
    const CImageSet* set = getImageSet();
    // Image 200 goes beneath everything when the set holds it.
    if (set && set->getImageCount() >= 201)
        addLayer(200, 0, imagePos[0], imagePos[1], 1.0);
    const std::int32_t frame = frameAt(ranges[0].first, ranges[0].last, unit(value));
    if (frame >= 0) {
        addLayer(start + frame, 0, imagePos[0], imagePos[1], 1.0);
        addLayer(start + frame, 1, imagePos[0], imagePos[1], 1.0);
    }
    // Layer 2 of the range's first frame lies on top of the value frame.
    addLayer(start, 2, imagePos[0], imagePos[1], 1.0);
}

void CKnob::addLayersBackground()
{
    const std::int32_t start = getRangeName().isEmpty() ? 0 : findImageSetRange(CString()).first;
    auto offsetFrame = [this, start](RangeName name, double x) {
        const std::int32_t frame = frameAt(ranges[name].first, ranges[name].last, x);
        return frame < 0 ? -1 : start + frame;
    };
    // The value becomes whole degrees of the 270° sweep, and q is the value rounded to those
    // degrees.
    const std::int32_t a = roundHalfAway(value * 270.0);
    const double q = a / 270.0;
    addFrame(offsetFrame(kHairlines, 0.0));
    if (hasZeroTick()) {
        const std::int32_t tick = offsetFrame(kHairlineZero, 0.0);
        addLayer(tick, 0, zeroTick[0], zeroTick[1], 1.0);
    }
    addFrame(start);
    // The glow frame is added only while the fade has some amount, weighted by the hover-glow
    // colour's opacity.
    if (glowAmount != 0.0) {
        const CColor* glow = slotColour(kSlotHoverGlow);
        addFrame(offsetFrame(kColorHover, 0.0), glowAmount * (glow ? glow->getOpacity() : 1.0));
    }
    // The base frame cycles with the angle: an a of 100 gives (145 % 10) / 9, about 0.56, and
    // every 10 degrees it starts over.
    addFrame(offsetFrame(kBase, unit(((a + 45) % 10) / 9.0)));
    addFrame(offsetFrame(kLed, unit(q)));
    addFrame(offsetFrame(kColor, 0.0));
    addFrame(offsetFrame(kIndicator, unit(q)));
}

void CKnob::addLayersTeeth()
{
    auto firstOf = [this](RangeName name) { return ranges[name].last < ranges[name].first ? -1 : ranges[name].first; };
    const CImageRange& pointer = ranges[kKnobPointer];
    const CImageRange& teeth = ranges[kKnobTeeth];
    addFrame(firstOf(kKnobStatic));
    const std::int32_t teethCount = teeth.last - teeth.first + 1;
    if (teethCount > 0) {
        // The teeth turn with the value past its range: v is not clamped here.
        const std::int64_t step = std::int64_t(roundToWhole((pointer.last - pointer.first) * value));
        // With 100 pointer frames, a value of 0.25 gives step 25 (24.75 rounded); with 4 teeth
        // frames that is teeth frame 1.
        addFrame(teeth.first + std::int32_t(step % teethCount));
    }
    addFrame(frameAt(pointer.first, pointer.last, unit(value)));
    addFrame(firstOf(kKnobStaticColor));
    addFrame(frameAt(ranges[kKnobLight].first, ranges[kKnobLight].last, unit(value)));
}

bool CKnob::prepare()
{
    // The base result is not used, and the knob always reports ready. The layer list is rebuilt
    // from scratch each time, bottom layer first.
    CView::prepare();
    if (usePointerColor)
        updatePointerColor();
    layers.clear();
    if (layoutKind == kPlain)
        addLayersPlain();
    else if (layoutKind == kBackground)
        addLayersBackground();
    else if (layoutKind == kTeeth)
        addLayersTeeth();
    return true;
}

void CKnob::draw(CDrawContext& context)
{
    // Layers are drawn in the order they were added, at positions made relative to the window
    // rectangle; those without a tinted image are skipped.
    for (std::int32_t i = 0; i < layers.count(); ++i) {
        const CLayer& layer = layers[i];
        if (layer.tinted)
            context.target->drawLayer(layer.tinted->draw, layer.x - context.windowRect.x,
                                      layer.y - context.windowRect.y, context.clip);
    }
}

// --- Hover glow and labels

CError* CKnob::setHover(bool wanted)
{
    // A repeated hover state does nothing.
    if (wanted == hover)
        return nullptr;
    hover = wanted;
    invalidate();
    updateGlow();
    return updateLabels();
}

void CKnob::updateGlow()
{
    const bool target = hover && !readoutHover;
    const double now = getFrameTime();
    const double targetAmount = target ? 1.0 : 0.0;
    // The fade restarts on a change of direction and whenever glowStart is negative. Restarting at
    // amount 0.4 while fading in sets the start 0.06 s back, so t begins at 0.4 and the amount
    // does not jump.
    if (target != glowTarget || glowStart < 0.0) {
        glowTarget = target;
        // The fade resumes from the amount reached so far.
        glowStart = now - kGlowSeconds * (1.0 - std::fabs(targetAmount - glowAmount));
    }
    // Frame times come from a nanosecond clock: a fade within a nanosecond of its end is done.
    const double elapsed = now - glowStart;
    const double t = elapsed >= kGlowSeconds - 1e-9 ? 1.0 : std::clamp(elapsed / kGlowSeconds, 0.0, 1.0);
    glowAmount = targetAmount * t + (1.0 - targetAmount) * (1.0 - t);
    invalidate();
    glowAnimating = std::fabs(t - 1.0) > (std::fabs(t) + 1.0) * kEpsilon;
    // The knob listens to window renders only while a fade runs. Without a window, listensToRender
    // is left as it was, and the switch is tried again on the next call.
    if (glowAnimating != listensToRender) {
        if (CWindowRenderer* window = getWindow()) {
            if (glowAnimating)
                listenWindowEvent(CString("window-render"));
            else
                unlistenObject(window->getFullName(), CString("render"));
            listensToRender = glowAnimating;
        }
    }
}

CError* CKnob::onWindowRender()
{
    // Each rendered frame advances the fade until updateGlow finds it done.
    if (glowAnimating)
        updateGlow();
    return nullptr;
}

CError* CKnob::setReadoutHover(bool value)
{
    readoutHover = value;
    updateGlow();
    if (CError* error = updateLabels())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onReadoutEnter() { return setReadoutHover(true); }

CError* CKnob::onReadoutExit() { return setReadoutHover(false); }

void CKnob::hideLabels()
{
    if (!knobLabels)
        return;
    // Hidden at once; gone once the release request has run.
    showErrorMessage("A knob's ring of values could not be hidden at once; it goes at the editor's next turn.",
                     knobLabels->setAttrInt(CString("is-hidden"), 1, true));
    knobLabels->releaseBridged();
    knobLabels = nullptr;
}

CError* CKnob::updateLabels()
{
    // Labels go when neither the knob nor its readout is hovered, or when the knob is disabled.
    if ((!hover && !readoutHover) || isDisabledInTree()) {
        hideLabels();
        return nullptr;
    }
    CGlobalSettings* settings = globalSettings.resolve();
    // A ring is made only when the knob allows labels, none is shown yet, and the global settings
    // resolve and have labels switched on.
    if (!isKnobLabels || knobLabels || !settings || !settings->getShowKnobLabels())
        return nullptr;
    return showLabels();
}

CError* CKnob::showLabels()
{
    CAttrMap params;
    params.getOrAdd("bridge").setString(getAttrString("bridge"));
    params.getOrAdd("group-selector").setString(getAttrString("group-selector"));
    params.getOrAdd("knob-label-count").setInt(getAttrInt("knob-label-count"));
    CKnobLabels* ring = nullptr;
    CError* error = createChild(ring, getAttrString("knob-labels-tag"), CString("knob-labels"), true, &params);
    // The ring is laid out first so that its size is known for centring; on any failure the
    // half-made ring is released.
    if (!error)
        error = ring->updateViewArea();
    if (error) {
        if (ring)
            ring->release();
        return addError(error, ZEL_HERE, getFullName());
    }
    const CLayoutRect& own = getLastTotal();
    const CLayoutRect& made = ring->getLastTotal();
    auto offset = [](double at, double size, double ringSize) {
        // Centres the ring on the knob on whole pixels, relative to the knob's x or y: a knob at
        // 100 that is 40 wide, with a ring 80 wide, gives -20.
        return snapToPixel(at + size / 2.0 - ringSize / 2.0) - at;
    };
    ring->area->setOuterBorderLeft(offset(own.x, own.width, made.width));
    ring->area->setOuterBorderTop(offset(own.y, own.height, made.height));
    error = ring->setState(CString("show"), false);
    if (!error)
        error = ring->onScaleValuesChange();
    if (error) {
        ring->release();
        return addError(error, ZEL_HERE, getFullName());
    }
    // Kept only after every step has succeeded; hideLabels releases it.
    knobLabels = ring;
    return nullptr;
}

} // namespace zel
