#pragma once

#include "Core/Object.h"

#include <cstdint>

namespace zel {

// The object of tag "ui:global-settings" ("ui.global-settings"): the user's interface
// preferences in the form controls read. Its attributes follow the stored preferences of
// "ui.global-data"; each is converted once into a field.
class CGlobalSettings : public CObject {
public:
    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    // Factors of the precision settings: 0 is the coarsest, 1 the finest.
    static double dragFactorOf(double precision) noexcept;
    static double wheelFactorOf(double precision) noexcept;
    static double shiftFactorOf(double precision) noexcept;

    double getDragFactor() const noexcept { return dragFactor; }
    std::int32_t getFramesPerSecond() const noexcept { return framesPerSecond; }
    bool getIsCurveDragAddsPoints() const noexcept { return isCurveDragAddsPoints; }
    bool getIsEqAutoClick() const noexcept { return isEqAutoClick; }
    bool getIsMouseWheelOnLists() const noexcept { return isMouseWheelOnLists; }
    bool getRadialKnobMode() const noexcept { return radialKnobMode; }
    bool getShowKnobLabels() const noexcept { return showKnobLabels; }
    bool getShowPresetSelector() const noexcept { return showPresetSelector; }
    bool getShowVirtualKeyboard() const noexcept { return showVirtualKeyboard; }
    bool getTabletMode() const noexcept { return tabletMode; }
    double getWheelFactor() const noexcept { return wheelFactor; }
    double getShiftFactor() const noexcept { return shiftFactor; }

private:
    double dragFactor = 0.0;
    std::int32_t framesPerSecond = 40;
    bool isCurveDragAddsPoints = true;
    bool isEqAutoClick = true;
    bool isMouseWheelOnLists = false;
    bool radialKnobMode = false;
    bool showKnobLabels = true;
    bool showPresetSelector = false;
    bool showVirtualKeyboard = true;
    bool tabletMode = false;
    double wheelFactor = 0.0;
    double shiftFactor = 0.0;
};

} // namespace zel
