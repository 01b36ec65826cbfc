#pragma once

#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Meters/LevelMeterListener.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <string>

namespace zel {

class CParamGroupSelector;
class CUIParam;
class CValueList;

// The base of the meter views. It owns their level meter listeners (children), reads the
// meter's configuration and, after every change of the data, publishes the summary over all
// channels: the overall peak and level as the texts "sum-peak" and "sum-value", and one text
// per channel into "out-value-list" when there is one. It reacts to the optional proxies
// "ui-param-corr-freqs", "ui-param-show-all-channels", "ui-param-threshold" and
// "ui-param-threshold-enabled", and to the events "freeze" and "group-change". It draws
// nothing itself. Main thread only.
class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    // Adds the meter's handlers to the view's.
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;

    // CUIParamUpdateHandler
    void onUIParamRegistered(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    // CLevelMeterListenerOwner
    [[nodiscard]] CError* updateMeter() override;
    bool isInverted() override { return inverted; }
    bool isMultibandDisplay() override { return multibandDisplay; }
    bool isRawData() override { return rawData; }
    bool isZeroBase() override { return zeroBase; }
    void onChannelGroupsChanged() override;

    [[nodiscard]] virtual CError* attrAcceptSingleBand(CAttrValue& value);
    [[nodiscard]] virtual CError* onFreeze(CAttrMap& params);
    [[nodiscard]] virtual CError* onGroupChange();

    // The text of a decibel value in "out-format": "-inf" below -222.1, no sign on zero.
    CString formatDb(double value) const;

    double getSumPeak() const noexcept { return sumPeak; }
    double getSumValue() const noexcept { return sumValue; }

private:
    [[nodiscard]] CError* initListeners();
    // Sets the attribute to the text unless it holds that text already.
    [[nodiscard]] CError* publishText(const CString& name, const CString& text);

    bool inverted = false;
    bool multibandDisplay = false;
    bool zeroBase = false;
    bool rawData = false;
    bool exportPeaks = false;
    bool surroundCombo = false;
    bool alwaysShowAllChannels = false;
    bool hasThresholdBridge = false;
    std::string narrowFormat; // "out-format", as printf takes it
    bool plainFixed = false;  // it is one "%W.Pf"
    std::int32_t fixedWidth = 0;
    std::int32_t fixedPrecision = 6;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CValueList*> outValueList;
    CTarget<CObject*> freezeSource;
    CValueList* channelNames = nullptr; // a child, not owned
    double sumPeak = -300.0;
    double sumValue = -300.0;
    CUIParam* corrFreqsParam = nullptr;
    CUIParam* showAllChannelsParam = nullptr;
    CUIParam* thresholdParam = nullptr;
    CUIParam* thresholdEnabledParam = nullptr;
};

} // namespace zel
