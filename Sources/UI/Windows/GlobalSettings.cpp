/*
 * Holds the interface preferences as fields and turns each precision setting in 0..1 into a speed
 * factor on a logarithmic scale, so equal steps of the setting multiply the factor by equal
 * ratios.
 */
#include "UI/Windows/GlobalSettings.h"

#include "Core/ClassInfo.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The exact logarithms of the factor ranges.
constexpr double kLn0_02 = -3.912023005428146;
constexpr double kLn0_05 = -2.995732273553991;
constexpr double kLn0_025 = -3.6888794541139363;
constexpr double kLn0_2 = -1.6094379124341003;
constexpr double kLn20Over3 = 1.8971199848858813;
constexpr double kLn1_5 = 0.4054651081081644;

// A precision within the sliders' range 0..1: a maker-wide setting edited by hand (or
// damaged) past it would make every drag or wheel turn jump, or stop, or give no number.
double boundPrecision(double precision) noexcept { return precision >= 0.0 ? std::min(precision, 1.0) : 0.0; }

} // namespace

CObject* CGlobalSettings::create() { return new CGlobalSettings(); }

void CGlobalSettings::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    // Each precision attribute is paired with its factor function; the other attributes go
    // straight into their fields.
    static constexpr CAttrSetter setters[] = {
        { "drag-precision", storeAttr<&CGlobalSettings::dragFactor, dragFactorOf> },
        { "frames-per-second", storeAttr<&CGlobalSettings::framesPerSecond> },
        { "is-curve-drag-adds-points", storeAttr<&CGlobalSettings::isCurveDragAddsPoints> },
        { "is-eq-auto-click", storeAttr<&CGlobalSettings::isEqAutoClick> },
        { "is-mouse-wheel-on-lists", storeAttr<&CGlobalSettings::isMouseWheelOnLists> },
        { "mouse-wheel-precision", storeAttr<&CGlobalSettings::wheelFactor, wheelFactorOf> },
        { "radial-knob-mode", storeAttr<&CGlobalSettings::radialKnobMode> },
        { "shift-key-precision", storeAttr<&CGlobalSettings::shiftFactor, shiftFactorOf> },
        { "show-knob-labels", storeAttr<&CGlobalSettings::showKnobLabels> },
        { "show-preset-selector", storeAttr<&CGlobalSettings::showPresetSelector> },
        { "show-virtual-keyboard", storeAttr<&CGlobalSettings::showVirtualKeyboard> },
        { "tablet-mode", storeAttr<&CGlobalSettings::tabletMode> },
    };
    addAttrSetters(info, setters);
}

// A precision of 0 gives 0.05, 1 gives 0.05 × 0.02 = 0.001, and 0.5 gives about 0.0071.
double CGlobalSettings::dragFactorOf(double precision) noexcept
{
    // NaN fails the >= 0 test and counts as 0, the coarsest.
    return std::exp(kLn0_05 + boundPrecision(precision) * kLn0_02);
}

// A precision of 0 gives 0.2, and 1 gives 0.2 × 0.025 = 0.005.
double CGlobalSettings::wheelFactorOf(double precision) noexcept
{
    return std::exp(kLn0_2 + boundPrecision(precision) * kLn0_025);
}

// The reciprocal runs from 1 / 1.5 ≈ 0.667 at 0 down to 1 / (1.5 × 20/3) = 0.1 at 1.
double CGlobalSettings::shiftFactorOf(double precision) noexcept
{
    return 1.0 / std::exp(kLn1_5 + boundPrecision(precision) * kLn20Over3);
}

} // namespace zel
