#include "UI/Windows/GlobalSettings.h"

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

} // namespace

CObject* CGlobalSettings::create() { return new CGlobalSettings(); }

void CGlobalSettings::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "drag-precision", CGlobalSettings, attrDragPrecision);
    ZEL_ATTR_HANDLER(info, "frames-per-second", CGlobalSettings, attrFramesPerSecond);
    ZEL_ATTR_HANDLER(info, "is-curve-drag-adds-points", CGlobalSettings, attrIsCurveDragAddsPoints);
    ZEL_ATTR_HANDLER(info, "is-eq-auto-click", CGlobalSettings, attrIsEqAutoClick);
    ZEL_ATTR_HANDLER(info, "is-mouse-wheel-on-lists", CGlobalSettings, attrIsMouseWheelOnLists);
    ZEL_ATTR_HANDLER(info, "mouse-wheel-precision", CGlobalSettings, attrMouseWheelPrecision);
    ZEL_ATTR_HANDLER(info, "radial-knob-mode", CGlobalSettings, attrRadialKnobMode);
    ZEL_ATTR_HANDLER(info, "shift-key-precision", CGlobalSettings, attrShiftKeyPrecision);
    ZEL_ATTR_HANDLER(info, "show-knob-labels", CGlobalSettings, attrShowKnobLabels);
    ZEL_ATTR_HANDLER(info, "show-preset-selector", CGlobalSettings, attrShowPresetSelector);
    ZEL_ATTR_HANDLER(info, "show-virtual-keyboard", CGlobalSettings, attrShowVirtualKeyboard);
    ZEL_ATTR_HANDLER(info, "tablet-mode", CGlobalSettings, attrTabletMode);
}

double CGlobalSettings::dragFactorOf(double precision) noexcept { return std::exp(kLn0_05 + precision * kLn0_02); }

double CGlobalSettings::wheelFactorOf(double precision) noexcept { return std::exp(kLn0_2 + precision * kLn0_025); }

double CGlobalSettings::shiftFactorOf(double precision) noexcept
{
    return 1.0 / std::exp(kLn1_5 + precision * kLn20Over3);
}

CError* CGlobalSettings::attrDragPrecision(CAttrValue& value)
{
    dragFactor = dragFactorOf(value.getDouble());
    return nullptr;
}

CError* CGlobalSettings::attrFramesPerSecond(CAttrValue& value)
{
    framesPerSecond = value.getInt();
    return nullptr;
}

CError* CGlobalSettings::attrIsCurveDragAddsPoints(CAttrValue& value)
{
    isCurveDragAddsPoints = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrIsEqAutoClick(CAttrValue& value)
{
    isEqAutoClick = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrIsMouseWheelOnLists(CAttrValue& value)
{
    isMouseWheelOnLists = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value)
{
    wheelFactor = wheelFactorOf(value.getDouble());
    return nullptr;
}

CError* CGlobalSettings::attrRadialKnobMode(CAttrValue& value)
{
    radialKnobMode = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    shiftFactor = shiftFactorOf(value.getDouble());
    return nullptr;
}

CError* CGlobalSettings::attrShowKnobLabels(CAttrValue& value)
{
    showKnobLabels = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrShowPresetSelector(CAttrValue& value)
{
    showPresetSelector = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value)
{
    showVirtualKeyboard = value.getBool();
    return nullptr;
}

CError* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    tabletMode = value.getBool();
    return nullptr;
}

} // namespace zel
