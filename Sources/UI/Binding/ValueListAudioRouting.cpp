// The routing labels of an audio value list: how the input channels reach the internal
// channels, and how those are grouped.

#include "Core/Rounding.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueListAudio.h"

#include <algorithm>
#include <vector>

namespace zel {

namespace {

// What one fill knows of the internal channels.
struct CRoutingTables {
    // One text per input of the client, indexed by input number, with "?" for an empty name.
    CStringArray inputNames;
    std::vector<std::vector<std::int32_t>> inputs; // per channel, ascending input numbers
    std::vector<bool> muted;
    std::vector<std::int32_t> partner;      // the other channel of a mid/side pair, or -1
    std::vector<bool> isSide;
    std::vector<std::int32_t> sidechain;    // the source channel, or -1

    // Out-of-range channels count as having no inputs, so callers may pass any number read from a
    // parameter, such as a sidechain source.
    bool hasInputs(std::int32_t c) const { return c >= 0 && c < std::int32_t(inputs.size()) && !inputs[c].empty(); }

    // Joins the names of the channel's inputs with "+". For example, inputs {0, 2} with names "L",
    // "R", "C" give "L+C". A channel without inputs gives an empty text.
    CString inputList(std::int32_t c) const
    {
        CString text;
        if (!hasInputs(c))
            return text;
        for (std::size_t i = 0; i < inputs[c].size(); ++i) {
            if (i > 0)
                text.append("+");
            text.append(inputNames[inputs[c][i]]);
        }
        return text;
    }

    // Both channels of a mid/side pair show the mid inputs first and the side inputs second, and
    // only the prefix says which one c is. For example, mid "L" and side "R" give "m(L & R)" on
    // the mid and "s(L & R)" on the side. Several inputs are bracketed, as in "(L+R)"; one input
    // is its bare name; none gives an empty text.
    CString channelLabel(std::int32_t c) const
    {
        if (partner[c] >= 0) {
            const std::int32_t mid = isSide[c] ? partner[c] : c;
            const std::int32_t side = isSide[c] ? c : partner[c];
            CString text(isSide[c] ? "s(" : "m(");
            text.append(inputList(mid));
            text.append(" & ");
            text.append(inputList(side));
            text.append(")");
            return text;
        }
        if (inputs[c].size() > 1)
            return CString::concat(CString::concat("(", inputList(c)), ")");
        return inputList(c);
    }
};

} // namespace

// Collects the client's input names and the per-channel tables first, then writes the items of the
// current routing label mode to out. If the grouping or routing proxy is absent, out is left
// untouched and no error is raised.
CError* CValueListAudio::buildRoutingLabels(CStringArray& out)
{
    CRoutingTables tables;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // Without a resolved client there are no input names, so no channel gets inputs.
    const std::int32_t inputCount = client ? std::int32_t(client->getInputChannelCount()) : 0;
    for (std::int32_t j = 0; j < inputCount; ++j)
        tables.inputNames.add(elementText(kInChannelNames, j, true));

    CUIParam* grouping = slotParam(kGrouping);
    CUIParam* routing = slotParam(kInRouting);
    if (!grouping || !routing)
        return nullptr;
    // The channel count is the grouping proxy's element count in its current group, and every
    // per-channel table is sized to it.
    const std::int32_t channelCount = grouping->getElementCount(grouping->getGroup());
    tables.inputs.resize(std::size_t(channelCount));
    tables.muted.assign(std::size_t(channelCount), false);
    tables.partner.assign(std::size_t(channelCount), -1);
    tables.isSide.assign(std::size_t(channelCount), false);
    tables.sidechain.assign(std::size_t(channelCount), -1);

    // Each routing value is a 1-based channel number, and values outside 1..channelCount route
    // nowhere. For example, value 3 at input 1 puts input 1 on channel 2. Inputs are visited in
    // ascending order, which keeps each list ascending.
    const std::int32_t routed = std::min(routing->getElementCount(routing->getGroup()), tables.inputNames.count());
    for (std::int32_t j = 0; j < routed; ++j) {
        const std::int32_t channel = elementInt(kInRouting, j) - 1;
        if (channel >= 0 && channel < channelCount)
            tables.inputs[std::size_t(channel)].push_back(j);
    }
    // Without an active mute proxy no channel is muted. A value of 0.5 or more counts as muted.
    if (CUIParam* mute = activeParam(kChannelMute)) {
        for (std::int32_t c = 0; c < channelCount; ++c)
            tables.muted[std::size_t(c)] = mute->getValue(c, mute->getGroup())[0] >= 0.5;
    }
    // Channels with inputs that share a positive pair number are collected. Only a set of exactly
    // two becomes a pair, and the lower channel is mid. For example, channels 1 and 4 with pair 2
    // make 1 mid and 4 side; three channels sharing a number stay unpaired.
    if (activeParam(kMsPairs)) {
        CTreeMap<std::int32_t, std::vector<std::int32_t>> pairs;
        for (std::int32_t c = 0; c < channelCount; ++c) {
            const std::int32_t pair = elementInt(kMsPairs, c);
            if (pair > 0 && tables.hasInputs(c))
                pairs[pair].push_back(c);
        }
        for (const auto& pair : pairs) {
            if (pair.value.size() != 2)
                continue;
            const std::int32_t mid = pair.value[0], side = pair.value[1];
            tables.partner[std::size_t(mid)] = side;
            tables.partner[std::size_t(side)] = mid;
            tables.isSide[std::size_t(side)] = true;
        }
    }
    // A sidechain source is kept only when it is not negative, differs from the channel, and the
    // channel itself has inputs.
    if (activeParam(kSidechain)) {
        for (std::int32_t c = 0; c < channelCount; ++c) {
            const std::int32_t source = elementInt(kSidechain, c);
            if (source >= 0 && source != c && tables.hasInputs(c))
                tables.sidechain[std::size_t(c)] = source;
        }
    }

    // showAllGroups lets every group pass the filter.
    auto inCurrentGroup = [&](std::int32_t group) { return showAllGroups || group == currentGroup; };

    // Gives exactly one item per channel, so the item index equals the channel index. The item is
    // the channel's group number when the channel is unmuted, has inputs and passes the group
    // filter, and "-1" otherwise.
    if (routingLabelMode == RoutingLabelMode::ActiveGroupPerChannel) {
        for (std::int32_t c = 0; c < channelCount; ++c) {
            const std::int32_t group = elementInt(kGrouping, c);
            const bool listed = !tables.muted[std::size_t(c)] && tables.hasInputs(c) && inCurrentGroup(group);
            out.add(CString::fromInt(listed ? group : -1));
        }
        return nullptr;
    }

    const bool groupModes = routingLabelMode == RoutingLabelMode::ActiveGroups
        || routingLabelMode == RoutingLabelMode::ActiveGroupsWithChannels;
    CTreeMap<std::int32_t, std::int32_t> groupCounts;
    // Muted channels never appear in any of these modes. In the group modes, indexing groupCounts
    // inserts the channel's group with count 0 whatever the current group is. The other modes skip
    // channels outside the current group.
    for (std::int32_t c = 0; c < channelCount; ++c) {
        if (tables.muted[std::size_t(c)])
            continue;
        const std::int32_t group = elementInt(kGrouping, c);
        if (groupModes)
            groupCounts[group];
        else if (!inCurrentGroup(group))
            continue;
        const CString label = tables.channelLabel(c);
        // The item is the name of the channel's lowest-numbered input. The in-channel mode appends
        // ";" and the channel character, for example "L;1" for channel 0.
        if (routingLabelMode == RoutingLabelMode::ActiveChannelNames
            || routingLabelMode == RoutingLabelMode::ActiveInChannelLabels) {
            if (!tables.hasInputs(c))
                continue;
            CString item = tables.inputNames[tables.inputs[std::size_t(c)][0]];
            if (routingLabelMode == RoutingLabelMode::ActiveInChannelLabels) {
                item.append(";");
                item.append(channelCharacter(c));
            }
            out.add(item);
            continue;
        }
        // An empty label means the channel has no inputs.
        if (label.isEmpty())
            continue;
        // Only channels with inputs raise their group's count; groups left at 0 are dropped below.
        if (routingLabelMode == RoutingLabelMode::ActiveGroupsWithChannels) {
            ++groupCounts[group];
        } else if (routingLabelMode == RoutingLabelMode::ActiveChannels) {
            out.add(channelCharacter(c));
        } else if (routingLabelMode == RoutingLabelMode::Full) {
            // For example, channel 0 with inputs L and R, sidechained from a channel fed by C,
            // gives "(L+R):sc(C)[SUP]1[/SUP]". The sidechain part appears only when the source
            // channel itself has inputs.
            CString item = label;
            const std::int32_t source = tables.sidechain[std::size_t(c)];
            if (source >= 0 && tables.hasInputs(source)) {
                item.append(":sc(");
                item.append(tables.inputList(source));
                item.append(")");
            }
            item.append("[SUP]");
            item.append(channelCharacter(c));
            item.append("[/SUP]");
            out.add(item);
        }
    }
    if (!groupModes)
        return nullptr;

    if (getAttrBool("routing-label-disable-current") && !groupSelector.resolve())
        bindGroupSelector();
    CStringArray colorNames;
    // Colour names are the items of the object named by the attribute "group-color-swatch".
    // Failing to find that object ends the fill with an error.
    if (activeParam(kGroupColor)) {
        CDynListObject* swatch = nullptr;
        if (CError* error = findObjectByAttr(swatch, "group-color-swatch", true))
            return addError(error, ZEL_HERE, getFullName());
        swatch->clearItemFlags(0);
        swatch->getItems(0, colorNames);
    }
    // Each group becomes one item: the unavailable prefix for the current group, an optional
    // colour name, the group name, ";" and the 1-based group number. For example, group 2 named
    // "Drums" with colour 1 "Red" gives "Red Drums;3".
    for (const auto& entry : groupCounts) {
        const std::int32_t group = entry.key;
        if (routingLabelMode == RoutingLabelMode::ActiveGroupsWithChannels && entry.value == 0)
            continue;
        CString item;
        if (group == currentGroup)
            item = CValueList::kUnavailablePrefix;
        if (!colorNames.isEmpty()) {
            // A colour index outside the names gives no colour.
            const std::int32_t color = std::int32_t(roundToInt64(slotParam(kGroupColor)->getValue(0, group)[0]));
            if (color >= 0 && color < colorNames.count()) {
                item.append(colorNames[color]);
                item.append(" ");
            }
        }
        item.append(elementText(kGroupNames, group, true));
        item.append(";");
        item.append(CString::fromInt(group + 1));
        out.add(item);
    }
    return nullptr;
}

} // namespace zel
