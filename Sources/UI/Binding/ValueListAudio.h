#pragma once

#include "Audio/CountedArray.h"
#include "Core/ByteBuffer.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Binding/ValueList.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CParamGroupSelector;
class CUIParam;

// A value list whose items are computed (class tag "ui:value-list"): from the instance's
// audio set-up as the interface client "ui.interface-client" reports it, from parameters
// that its proxy children watch, or from its paragraphs ("mode" "manual"). It rebuilds when
// a watched proxy changes or changes its activity, when the client reports new counts, and
// when the current group changes. While a required proxy is missing or inactive the list is
// empty. Main thread only.
class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CValueListAudio(); }
    static void initClassInfo(ClassInfo& info);

    enum class Mode {
        Manual,
        Groups,
        CurrentGroup,
        Channels,
        Ins,
        MinMax,
        Outs,
        RoutingLabels,
        EnumValue,
        ParamValues,
    };
    enum class RoutingLabelMode {
        Full,
        ActiveChannels,
        ActiveChannelNames,
        ActiveInChannelLabels,
        ActiveGroups,
        ActiveGroupsWithChannels,
        ActiveGroupPerChannel,
    };
    // The proxies a list may watch, each under its own child name.
    enum Slot : std::int32_t {
        kGrouping,
        kGroupNames,
        kInChannelNames,
        kInRouting,
        kMsPairs,
        kSidechain,
        kChannelMute,
        kValue,
        kGroupColor,
        kSlotCount,
    };

    // A one-character channel number, as the channel lists write it and the meters read it:
    // "1" for channel 0, then the characters that follow.
    static CString channelCharacter(std::int32_t channel);

    // Reads the mode and its attributes, binds the client or group selector and creates the
    // proxies the mode needs.
    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* fillValues(CStringArray& out) override;

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    [[nodiscard]] virtual CError* attrRoutingLabelShowAllGroups(CAttrValue& value);
    [[nodiscard]] virtual CError* attrValueCount(CAttrValue& value);
    // Event "group-change" of the group selector.
    [[nodiscard]] virtual CError* onGroupChange(CAttrMap& params);

    // Whether a printf format is safe to give one double: one floating conversion with
    // flags, width and precision as digits, and no other conversion but "%%".
    static bool isSingleFloatFormat(const CString& format);

private:
    struct CSlotRecord {
        bool active = false;
        CUIParam* param = nullptr; // a child, not owned
    };

    void bindGroupSelector();
    [[nodiscard]] CError* createParam(Slot slot, const char* bridgePath, bool withGroupSelector = false);
    [[nodiscard]] CError* updateActivity(CUIParam* param, bool active);
    bool areAllSlotsActive() const;

    // The proxy of the slot, or null.
    CUIParam* slotParam(Slot slot) const;
    // The proxy of the slot when it is present and active; null otherwise.
    CUIParam* activeParam(Slot slot) const;
    // The text of an element of the slot's proxy in its current group; "?" for an empty one
    // when asked.
    CString elementText(Slot slot, std::int32_t element, bool replaceEmpty, std::int32_t format = 0) const;
    // The value of an element of the slot's proxy in its current group, rounded.
    std::int32_t elementInt(Slot slot, std::int32_t element) const;
    void fillMinMax(CStringArray& out);
    void fillEnumValues(CStringArray& out);
    // The items of the mode "audio-routing-labels" (ValueListAudioRouting.cpp).
    [[nodiscard]] CError* buildRoutingLabels(CStringArray& out);

    CTreeMap<std::int32_t, CSlotRecord> slots;
    std::int32_t currentGroup = -1;
    CString format;
    CByteBuffer utf8Format; // zero-terminated
    std::int32_t formatId = -1;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool allActive = true;
    bool hideReserve = false;
    bool showAllGroups = false;
    Mode mode = Mode::Manual;
    CCountedArray<std::int32_t> requiredSlots;
    RoutingLabelMode routingLabelMode = RoutingLabelMode::Full;
    std::int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
};

} // namespace zel
