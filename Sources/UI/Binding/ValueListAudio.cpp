/*
 * Fills a value list from audio state according to its "mode" attribute. Depending on the mode it
 * lists group names, the current group, channel characters, input and output names, evenly spaced
 * labels, enumeration values, a parameter's element texts or routing labels. init resolves the
 * mode, creates child parameter proxies named after slots, and subscribes to the interface client
 * and the group selector, whose events lead back to rebuildValues. The onUIParam callbacks record
 * each proxy and its activity per slot. The list shows items only while every required slot has a
 * proxy and all recorded proxies are active. fillValues is the override that
 * CValueList::rebuildValues calls for the filled items.
 */
#include "UI/Binding/ValueListAudio.h"

#include "Core/ClassInfo.h"
#include "Core/Rounding.h"
#include "Core/Stream.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Windows/UIEventParams.h"

#include <cstdio>
#include <span>

namespace zel {

namespace {

// Upper bound on how many enumeration values fillEnumValues lists; any wider range is cut to its
// first values.
constexpr std::int64_t kMaxEnumValues = 4096;

// Child names of the slot proxies, indexed by Slot. createParam names each proxy with its entry,
// and onUIParamRegistered maps a proxy's short name back to the same index.
constexpr const char* kSlotNames[CValueListAudio::kSlotCount] = {
    "ui-param-grouping",    "ui-param-group-names", "ui-param-in-channel-names",
    "ui-param-in-routing",  "ui-param-ms-pairs",    "ui-param-sidechain",
    "ui-param-channel-mute", "ui-param-value",      "ui-param-group-color",
};

// Pairs an attribute text with the enumeration value it selects, for lookUp.
template <typename E>
struct CNamed {
    const char* text;
    E value;
};

// The texts accepted in "mode"; any other text makes init fail.
constexpr CNamed<CValueListAudio::Mode> kModes[] = {
    { "manual", CValueListAudio::Mode::Manual },
    { "audio-groups", CValueListAudio::Mode::Groups },
    { "audio-curgroup", CValueListAudio::Mode::CurrentGroup },
    { "audio-channels", CValueListAudio::Mode::Channels },
    { "audio-ins", CValueListAudio::Mode::Ins },
    { "audio-min-max", CValueListAudio::Mode::MinMax },
    { "audio-outs", CValueListAudio::Mode::Outs },
    { "audio-routing-labels", CValueListAudio::Mode::RoutingLabels },
    { "audio-enum-value", CValueListAudio::Mode::EnumValue },
    { "audio-param-values", CValueListAudio::Mode::ParamValues },
};

constexpr CNamed<CValueListAudio::RoutingLabelMode> kRoutingLabelModes[] = {
    { "full", CValueListAudio::RoutingLabelMode::Full },
    { "active-channels", CValueListAudio::RoutingLabelMode::ActiveChannels },
    { "active-channel-names", CValueListAudio::RoutingLabelMode::ActiveChannelNames },
    { "active-in-channel-labels", CValueListAudio::RoutingLabelMode::ActiveInChannelLabels },
    { "active-groups", CValueListAudio::RoutingLabelMode::ActiveGroups },
    { "active-groups-with-channels", CValueListAudio::RoutingLabelMode::ActiveGroupsWithChannels },
    { "active-group-per-channel", CValueListAudio::RoutingLabelMode::ActiveGroupPerChannel },
};

// Searches the table linearly for an exact text match. On no match it returns false and leaves out
// as it was.
template <typename E, std::size_t N>
bool lookUp(const CNamed<E> (&table)[N], const CString& text, E& out)
{
    for (const CNamed<E>& entry : table) {
        if (text == entry.text) {
            out = entry.value;
            return true;
        }
    }
    return false;
}

// Maps "format-id" to the id that fillMinMax hands to the bridge's normToText. Any other text
// gives -1, which makes fillMinMax list element texts instead.
std::int32_t formatIdOf(const CString& text)
{
    if (text == "knob-circle")
        return 1;
    if (text == "automation-string" || text == "normal")
        return 2;
    return -1;
}

// The slots whose proxies a mode's list needs before it shows anything.
std::span<const CValueListAudio::Slot> requiredSlotsOf(CValueListAudio::Mode mode)
{
    using Mode = CValueListAudio::Mode;
    // The arrays are static so the returned span stays valid after the call; init copies them into
    // requiredSlots.
    static constexpr CValueListAudio::Slot groups[] = { CValueListAudio::kGroupNames };
    static constexpr CValueListAudio::Slot routing[] = { CValueListAudio::kInRouting, CValueListAudio::kGroupNames,
                                                         CValueListAudio::kInChannelNames, CValueListAudio::kGrouping };
    static constexpr CValueListAudio::Slot value[] = { CValueListAudio::kValue };
    // Modes not listed here need no slot, so updateActivity never holds them back for a missing
    // proxy.
    switch (mode) {
    case Mode::Groups:
    case Mode::CurrentGroup:
        return groups;
    case Mode::RoutingLabels:
        return routing;
    case Mode::EnumValue:
    case Mode::ParamValues:
        return value;
    default:
        return {};
    }
}

constexpr const char* kValueListActivityNotFollowed =
    "A list of values could not follow whether its parameters are in use; it shows its previous state.";

} // namespace

void CValueListAudio::initClassInfo(ClassInfo& info)
{
    // The base handlers are registered first, so "max-capacity" and "update-values" keep working
    // alongside these.
    CValueList::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "routing-label-show-all-groups", CValueListAudio, attrRoutingLabelShowAllGroups);
    ZEL_ATTR_HANDLER(info, "value-count", CValueListAudio, attrValueCount);
    ZEL_EVENT_HANDLER_PARAMS(info, "group-change", CValueListAudio, onGroupChange);
}

// Accepts a printf format only when it holds exactly one conversion and that conversion is a
// floating one. "%%" is skipped, flags, width and precision digits are passed over, and the next
// character must be one of f F e E g G a A. For example "%.2f dB" passes, while "%d", "%lf",
// "%*f", "%f / %f", "100%%" and a trailing '%' all fail.
bool CValueListAudio::isSingleFloatFormat(const CString& text)
{
    std::int32_t conversions = 0;
    const std::int32_t length = std::int32_t(text.length());
    for (std::int32_t i = 0; i < length; ++i) {
        if (text.charAt(i) != '%')
            continue;
        // The increment steps past the '%', and a second '%' right after it is an escaped percent
        // sign that counts as no conversion.
        if (++i < length && text.charAt(i) == '%')
            continue;
        while (i < length && (text.charAt(i) == '-' || text.charAt(i) == '+' || text.charAt(i) == ' '
                              || text.charAt(i) == '#' || text.charAt(i) == '0'))
            ++i;
        while (i < length && isDigit(text.charAt(i)))
            ++i;
        if (i < length && text.charAt(i) == '.') {
            ++i;
            while (i < length && isDigit(text.charAt(i)))
                ++i;
        }
        // The text ended inside a conversion, as in "%5.", so there is no conversion character.
        if (i >= length)
            return false;
        const std::uint32_t conversion = text.charAt(i);
        const bool floating = conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E'
            || conversion == 'g' || conversion == 'G' || conversion == 'a' || conversion == 'A';
        if (!floating)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// --- Set-up

CError* CValueListAudio::init()
{
    if (CError* error = CValueList::init())
        return addError(error, ZEL_HERE, getFullName());
    const CString& modeText = getAttrString("mode");
    if (!lookUp(kModes, modeText, mode))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText);
    hideReserve = getAttrBool("is-hide-reserve");

    // These modes read counts from the interface client, and init fails when none resolves. The
    // other modes never resolve it.
    const bool needsClient = mode == Mode::Groups || mode == Mode::Channels || mode == Mode::Ins
        || mode == Mode::Outs || mode == Mode::RoutingLabels;
    if (needsClient) {
        interfaceClient.init(this, "ui.interface-client", emptyString, nullptr, emptyString);
        interfaceClient.isRequired = true;
        if (!interfaceClient.resolve())
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
    }
    // Copies the mode's required slots. updateActivity checks that each one has a registered proxy
    // before the list may show anything.
    for (const Slot slot : requiredSlotsOf(mode)) {
        if (!requiredSlots.add(slot))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CValueListAudio_init_OutOfMemory No memory for the proxies the list needs.");
    }
    // Each listened client event is raised on this list as "update-values", which onUpdateValues
    // answers with a rebuild.
    switch (mode) {
    case Mode::Groups:
        interfaceClient.listen("update-group-count", "update-values");
        break;
    case Mode::Channels:
        interfaceClient.listen("update-internal-channel-count", "update-values");
        break;
    case Mode::Ins:
    case Mode::Outs:
        interfaceClient.listen("update-io-channel-counts", "update-values");
        break;
    case Mode::RoutingLabels: {
        const CString& labelMode = getAttrString("routing-label-mode");
        if (!lookUp(kRoutingLabelModes, labelMode, routingLabelMode))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1",
                            labelMode);
        // The two active-groups label modes do without a group selector; every other routing label
        // mode binds one.
        if (routingLabelMode != RoutingLabelMode::ActiveGroups
            && routingLabelMode != RoutingLabelMode::ActiveGroupsWithChannels)
            bindGroupSelector();
        interfaceClient.listen("update-io-channel-counts", "update-values");
        break;
    }
    case Mode::CurrentGroup:
        bindGroupSelector();
        break;
    case Mode::MinMax:
        format = getAttrString("format");
        // The format goes to snprintf with one double: anything else would read past it.
        if (!isSingleFloatFormat(format))
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CValueListAudio_init_InvalidFormat Number format '%1' must hold exactly one floating-point conversion.",
                            format);
        // The UTF-8 copy is kept because fillMinMax hands its bytes to snprintf on every rebuild.
        utf8Format = format.toUtf8();
        maxValue = getAttrDouble("max-value");
        minValue = getAttrDouble("min-value");
        formatId = formatIdOf(getAttrString("format-id"));
        break;
    default:
        break;
    }

    // Proxies are created only after the configuration above has succeeded; each mode creates just
    // the proxies its items read.
    CError* error = nullptr;
    switch (mode) {
    case Mode::Groups:
    case Mode::CurrentGroup:
        error = createParam(kGroupNames, "ui.group-names-bridge");
        break;
    case Mode::Ins:
        error = createParam(kInChannelNames, "ui.in-channel-names-bridge");
        break;
    case Mode::MinMax:
    case Mode::EnumValue:
    case Mode::ParamValues:
        // Without a "bridge" attribute these modes create no value proxy. MinMax then formats
        // numbers itself, and the other two list nothing.
        if (!getAttrString("bridge").isEmpty())
            error = createParam(kValue, nullptr, true);
        break;
    case Mode::RoutingLabels: {
        const std::pair<Slot, const char*> needed[] = { { kInChannelNames, "ui.in-channel-names-bridge" },
                                                        { kGroupNames, "ui.group-names-bridge" },
                                                        { kGrouping, "ui.grouping-bridge" },
                                                        { kInRouting, "ui.in-routing-bridge" } };
        const std::pair<Slot, const char*> optional[] = { { kMsPairs, "ui.ms-pairs-bridge" },
                                                          { kSidechain, "ui.sidechain-bridge" },
                                                          { kChannelMute, "ui.sidechain-mute-bridge" } };
        // The first failure stops all later creations, and its error is returned once after the
        // switch.
        for (const auto& [slot, bridge] : needed) {
            if (!error)
                error = createParam(slot, bridge);
        }
        for (const auto& [slot, bridge] : optional) {
            // An optional proxy is created only when an object exists at its bridge path; a
            // missing one is no error.
            if (!error && findObjectByPath(bridge))
                error = createParam(slot, bridge);
        }
        break;
    }
    default:
        break;
    }
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Creates a proxy child with the tag from "ui-param-tag", named after the slot. Its "bridge" is
// set to bridgePath or, when that is null, to this list's own "bridge", and withGroupSelector also
// passes this list's "group-selector". The created pointer is not kept; the slot is filled only
// when onUIParamRegistered sees the name.
CError* CValueListAudio::createParam(Slot slot, const char* bridgePath, bool withGroupSelector)
{
    CAttrMap initial;
    initial.getOrAdd("bridge").setString(bridgePath ? CString(bridgePath) : getAttrString("bridge"));
    if (withGroupSelector)
        initial.getOrAdd("group-selector").setString(getAttrString("group-selector"));
    CUIParam* param = nullptr;
    if (CError* error = createChild(param, getAttrString("ui-param-tag"), kSlotNames[slot], false, &initial))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CValueListAudio::bindGroupSelector()
{
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.isRequired = true;
    // The selector's "group-change" is raised on this list under the same name and handled by
    // onGroupChange.
    groupSelector.listen("group-change", "group-change");
    // Without a selector the list has no current group.
    CParamGroupSelector* selector = groupSelector.resolve();
    // currentGroup starts at the selector's group, so the first build shows it without waiting for
    // an event.
    currentGroup = selector ? selector->getGroup() : -1;
}

// --- Proxies

void CValueListAudio::onUIParamRegistered(CUIParam* param)
{
    // Proxies are matched to slots only by short name. A name found in no slot is ignored, and a
    // later proxy with the same name replaces the earlier one in its record.
    const CString name = param->getShortName();
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (name != kSlotNames[slot])
            continue;
        CSlotRecord& record = slots[slot];
        record.param = param;
        record.active = param->checkActive();
        return;
    }
}

void CValueListAudio::onUIParamActivated(CUIParam* param)
{
    // Rebuild errors are shown to the user here, because these callbacks return nothing.
    showErrorMessage(kValueListActivityNotFollowed, updateActivity(param, true));
}

void CValueListAudio::onUIParamDeactivated(CUIParam* param)
{
    showErrorMessage(kValueListActivityNotFollowed, updateActivity(param, false));
}

// A value change of any proxy rebuilds the whole list; rebuildValues then replaces the items only
// if they differ.
CError* CValueListAudio::onUIParamValues(CUIParam*, std::int32_t, std::int32_t)
{
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Checks every recorded slot, required or optional; with no records at all it returns true.
bool CValueListAudio::areAllSlotsActive() const
{
    for (const auto& node : slots) {
        if (!node.value.active)
            return false;
    }
    return true;
}

// While any required slot lacks a proxy, allActive stays false and nothing rebuilds. Otherwise the
// records of this proxy take the new activity, and the list rebuilds only when the combined state
// flips, for example from all active to one inactive, which empties the list.
CError* CValueListAudio::updateActivity(CUIParam* param, bool active)
{
    for (std::int32_t i = 0; i < requiredSlots.count(); ++i) {
        const auto* required = slots.find(requiredSlots[i]);
        if (!required || !required->value.param) {
            allActive = false;
            return nullptr;
        }
    }
    const bool before = areAllSlotsActive();
    for (auto& node : slots) {
        if (node.value.param == param)
            node.value.active = active;
    }
    allActive = areAllSlotsActive();
    if (allActive == before)
        return nullptr;
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Turns a channel index into one character whose code point is 49 plus the index. For example,
// channel 3 gives code point 52, encoded as UTF-8 in at most four bytes.
CString CValueListAudio::channelCharacter(std::int32_t channel)
{
    // A code point, not a byte: channels past 206 would wrap to NUL and beyond.
    std::uint8_t bytes[4];
    const int length = encodeUtf8(std::uint32_t(49 + channel), bytes);
    return CString().fromUtf8(bytes, std::uint32_t(length));
}

CUIParam* CValueListAudio::slotParam(Slot slot) const
{
    const auto* record = slots.find(slot);
    return record ? record->value.param : nullptr;
}

CUIParam* CValueListAudio::activeParam(Slot slot) const
{
    // Unlike slotParam, this also returns null while the slot's proxy is inactive.
    const auto* record = slots.find(slot);
    return record && record->value.active ? record->value.param : nullptr;
}

CString CValueListAudio::elementText(Slot slot, std::int32_t element, bool replaceEmpty, std::int32_t textFormat) const
{
    // The element is read in the proxy's own current group with textFormat passed through. Without
    // a proxy the text stays empty, and replaceEmpty turns an empty text into "?".
    CString text;
    if (CUIParam* param = slotParam(slot))
        param->getStringData(element, text, textFormat, param->getGroup(), 0);
    if (replaceEmpty && text.isEmpty())
        text = "?";
    return text;
}

std::int32_t CValueListAudio::elementInt(Slot slot, std::int32_t element) const
{
    CUIParam* param = slotParam(slot);
    // Rounds the element's first value to the nearest integer; without a proxy the result is 0.
    return param ? std::int32_t(roundToInt64(param->getValue(element, param->getGroup())[0])) : 0;
}

// --- Attributes and events

CError* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value)
{
    const bool showAll = value.getBool();
    // Like the other handlers here, this rebuilds only when the value really changes.
    if (showAll == showAllGroups)
        return nullptr;
    showAllGroups = showAll;
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueListAudio::attrValueCount(CAttrValue& value)
{
    const std::int32_t count = value.getInt();
    if (count == valueCount)
        return nullptr;
    valueCount = count;
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueListAudio::onGroupChange(CAttrMap& params)
{
    // A missing "index" reads as -1, the same as having no current group, which CurrentGroup mode
    // shows as "?".
    const std::int32_t group = getEventParamInt(params, "index", -1);
    if (group == currentGroup)
        return nullptr;
    currentGroup = group;
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The items

CError* CValueListAudio::fillValues(CStringArray& out)
{
    // A proxy reports a change of its activity while it is read; have those reports (and
    // the rebuilds they cause) run first, so that this fill reads proxies as they are.
    for (const auto& node : slots) {
        if (node.value.param)
            node.value.param->checkActive();
    }
    // While a required proxy is missing or any proxy is inactive, out is cleared. This also drops
    // the "---" and manual items that rebuildValues placed before the call, so the list becomes
    // empty.
    if (!allActive) {
        out.clear();
        return nullptr;
    }
    CAudioInterfaceClient* client = nullptr;
    // Only these four modes read the client here; without one they add nothing and report no
    // error.
    if (mode == Mode::Groups || mode == Mode::Channels || mode == Mode::Ins || mode == Mode::Outs) {
        client = interfaceClient.resolve();
        if (!client)
            return nullptr;
    }
    switch (mode) {
    case Mode::Manual:
        return CValueList::fillValues(out);
    case Mode::Groups:
        for (std::uint32_t i = 0; i < client->getGroupCount(); ++i)
            out.add(elementText(kGroupNames, std::int32_t(i), true));
        break;
    case Mode::CurrentGroup:
        out.add(currentGroup != -1 ? elementText(kGroupNames, currentGroup, true) : CString("?"));
        break;
    case Mode::Channels:
        for (std::uint32_t i = 0; i < client->getIntChannelCount(); ++i)
            out.add(channelCharacter(std::int32_t(i)));
        break;
    case Mode::Ins: {
        const std::int32_t n = std::int32_t(client->getInputChannelCount());
        const std::int32_t m = std::int32_t(client->getSidechainChannelCount());
        for (std::int32_t i = 0; i < n; ++i) {
            CString name = elementText(kInChannelNames, i, true);
            // The last m of the n inputs get parentheses. With n 4, m 1 and names L, R, C, S, the
            // items are L, R, C and (S).
            if (i >= n - m)
                name = CString::concat(CString::concat("(", name), ")");
            out.add(name);
        }
        break;
    }
    case Mode::Outs:
        // Outputs are numbered from 1: "OUT1", "OUT2" and so on.
        for (std::uint32_t i = 1; i <= client->getOutputChannelCount(); ++i)
            out.add(CString::concat("OUT", CString::fromInt(std::int32_t(i))));
        break;
    case Mode::MinMax:
        fillMinMax(out);
        break;
    case Mode::RoutingLabels:
        if (CError* error = buildRoutingLabels(out))
            return addError(error, ZEL_HERE, getFullName());
        break;
    case Mode::EnumValue:
        fillEnumValues(out);
        break;
    case Mode::ParamValues:
        if (CUIParam* param = slotParam(kValue)) {
            // Lists the text of every element in the proxy's current group, in text format 1.
            for (std::int32_t i = 0; i < param->getElementCount(param->getGroup()); ++i)
                out.add(elementText(kValue, i, false, 1));
        }
        break;
    }
    return nullptr;
}

void CValueListAudio::fillMinMax(CStringArray& out)
{
    CUIParam* param = slotParam(kValue);
    for (std::int32_t i = 0; i < valueCount; ++i) {
        // t spaces the labels evenly from 0 to 1, so valueCount 5 gives 0, 0.25, 0.5, 0.75 and 1.
        // A single value sits at 0.5, and a count of zero or less lists nothing.
        const double t = valueCount == 1 ? 0.5 : double(i) / double(valueCount - 1);
        if (!param) {
            // init accepted the format only with one floating conversion; in UTF-8 no other
            // character turns into a '%'.
            char text[128];
            // snprintf cuts longer labels to 127 bytes plus the terminator.
            std::snprintf(text, sizeof text, reinterpret_cast<const char*>(utf8Format.getData()),
                          minValue + (maxValue - minValue) * t);
            CString label;
            out.add(label.fromUtf8(text));
        } else if (formatId == -1) {
            // With formatId -1, the proxy's own texts are listed by element index rather than by
            // t.
            out.add(elementText(kValue, i, false));
        } else {
            CString text;
            // Without a bridge the item is an empty text, so the item count still equals
            // valueCount.
            if (CParamBridge* bridge = param->getBridge())
                bridge->normToText(text, 0, formatId, t);
            out.add(text);
        }
    }
}

void CValueListAudio::fillEnumValues(CStringArray& out)
{
    CUIParam* param = slotParam(kValue);
    if (!param)
        return;
    // In index mode the bounds come from "enum-min-index" and "enum-max-index" and the items are
    // element texts. Otherwise the bounds are the parameter's real range, rounded.
    const bool indexMode = getAttrBool("is-enum-index-mode");
    std::int64_t low = getAttrInt("enum-min-index");
    std::int64_t high = getAttrInt("enum-max-index");
    if (!indexMode) {
        low = roundToInt64(param->getRealMin(0));
        high = roundToInt64(param->getRealMax(0));
    }
    // A high bound of exactly 8388608, or a high bound not above low, lists nothing.
    if (high == 8388608 || high <= low)
        return;
    // A list is read by a person: a range beyond that is a parameter that is no enumeration.
    if (high - low >= kMaxEnumValues) {
        logObjectProblem("The enumeration's range is too large to list; only its first values are listed.",
                      getFullName());
        // For example, low 0 and high 10000 become 0 to 4095, which is 4096 values.
        high = low + kMaxEnumValues - 1;
    }

    const bool addEmpty = getAttrBool("add-empty-value");
    const CString& separator = getSeparator();
    CParamBridge* bridge = param->getBridge();
    bool reserveSeen = false;
    for (std::int64_t i = low; i <= high; ++i) {
        if (indexMode) {
            out.add(elementText(kValue, std::int32_t(i), false));
            continue;
        }
        // After the switch to numbers, the value 0 is left out when "add-empty-value" is set.
        if (reserveSeen && i == 0 && addEmpty)
            continue;
        CString text;
        // In number mode each item is the value itself. With a separator and "add-empty-value" it
        // is doubled, so 3 with separator "|" gives "3|3", whose title after the split is "3".
        if (reserveSeen) {
            text = CString::fromInt(i);
            if (!separator.isEmpty() && addEmpty) {
                text.append(separator);
                text.append(CString::fromInt(i));
            }
        } else if (bridge) {
            bridge->realToText(text, 0, 0, double(i));
        }
        // Only the lowest value's text can switch to numbers, and a number never equals "Reserve",
        // so the restart happens at most once. Setting i to low - 1 makes the loop's increment
        // start again at low.
        if (i == low && text == "Reserve") {
            // Listed by number: start again at the lowest value.
            reserveSeen = true;
            i = low - 1;
            continue;
        }
        // With "is-hide-reserve", the first later value whose text is "Reserve" ends the list,
        // leaving out that value and every one after it.
        if (hideReserve && text == "Reserve")
            break;
        out.add(text);
    }
}

} // namespace zel
