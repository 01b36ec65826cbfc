/*
 * Turns the meter packets of one visualisation stream into peaks and levels per channel and band
 * for the owning meter view. receiveVizData filters each packet by name, kind, index range and
 * group, stores it in its channel's band slot and marks the channel as changed. endOfVizData then
 * reports each changed channel once, recomputes the changed bands and has the owner redraw. reset
 * clears everything and reports -1 ("all") to the owner; it runs on attachment, on unfreezing, on
 * channel list changes and when every channel has timed out. A timer child retires bands and
 * channels that got no data within "inactive-timeout"; values combine under the owner's comboMode
 * for levels and comboModePeak for peaks.
 */
#include "UI/Meters/LevelMeterListener.h"

#include "Audio/AudioVizData.h"
#include "Core/ClassInfo.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/ValueList.h"
#include "UI/Binding/ValueListAudio.h"
#include "UI/Views/ViewBasePlacement.h"
#include "UI/Windows/UIClock.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The combination of values by a meter's mode; false without values.
bool combineValues(const CArray<double>& values, std::int32_t count, std::int32_t mode, double& result)
{
    // Zeroed first, so a false return always leaves 0.
    result = 0.0;
    if (count == 0)
        return false;
    double sum = 0.0;
    // The sentinels are replaced by the first value, since count is at least 1 here.
    double max = -1e15;
    double min = 1e15;
    for (std::int32_t i = 0; i < count; ++i) {
        const double v = values[i];
        // RMS accumulates squares and every other mode a plain sum; for values 3 and 4: Sum 7, Avg
        // 3.5, RMS sqrt(25/2) ≈ 3.54.
        sum += mode == CLevelMeterListenerOwner::kComboRms ? v * v : v;
        max = std::max(max, v);
        min = std::min(min, v);
    }
    switch (mode) {
    case CLevelMeterListenerOwner::kComboMax: result = max; break;
    case CLevelMeterListenerOwner::kComboMin: result = min; break;
    case CLevelMeterListenerOwner::kComboAvg: result = sum / count; break;
    case CLevelMeterListenerOwner::kComboRms: result = std::sqrt(sum / count); break;
    // Covers kComboSum and any mode value the enum does not name.
    default: result = sum; break;
    }
    return true;
}

// The values gathered for one combination; inline room for 8, so small meters combine
// without the heap.
struct CCombination {
    void add(double peak, double level)
    {
        // The pair is stored only when both calls succeed; otherwise it is dropped and count
        // stays, so peaks and levels keep the same length.
        if (peaks.growToHold(count + 1) && levels.growToHold(count + 1)) {
            peaks[count] = peak;
            levels[count] = level;
            ++count;
        }
    }
    bool combine(const CLevelMeterListenerOwner& owner, double& peak, double& level) const
    {
        peak = level = 0.0;
        // Both arrays hold count entries, so the two combinations succeed or fail together.
        return combineValues(peaks, count, owner.comboModePeak, peak)
            && combineValues(levels, count, owner.comboMode, level);
    }

    CArray<double> peaks;
    CArray<double> levels;
    std::int32_t count = 0;
};

constexpr const char* kMeterNotUpdated = "A meter could not show its latest levels; it shows them at its next update.";

} // namespace

void CLevelMeterListener::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "audio-channels-list-update", CLevelMeterListener, onAudioChannelsListUpdate);
    ZEL_EVENT_HANDLER(info, "group-per-channel-list-update", CLevelMeterListener, onGroupPerChannelListUpdate);
    ZEL_EVENT_HANDLER(info, "update-timer", CLevelMeterListener, onUpdateTimer);
}

// In seconds, so lastData, the timer's "interval" and inactiveTimeout all share that unit.
double CLevelMeterListener::now() { return double(uiClockNanos()) * 1e-9; }

CError* CLevelMeterListener::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // Any error from the owner lookup ends init before the listener registers anywhere.
    if (CError* error = findObjectChecked(owner, CString("^")))
        return addError(error, ZEL_HERE, getFullName());
    groupSelector.init(this, emptyString, emptyString, nullptr, CString("group-selector"));
    groupSelector.isRequired = true;
    ignoreOtherGroups = getAttrBool("is-ignore-all-channel-meters");
    rawMode = getAttrBool("is-raw-mode");
    initBandCount = getAttrInt("init-band-count");
    vizName = getAttrString("viz-name");
    // Without a name the listener could match no stream, so init fails.
    if (vizName.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    exchange.init(this, CString("ui.viz-exchange"), emptyString, nullptr, emptyString);
    exchange.isRequired = true;
    // detachFromParent unregisters under vizName, so the name must stay as it is after this call.
    if (CVizExchange* viz = exchange.resolve())
        viz->addListener(this, vizName, -1, -1, -1);
    inactiveTimeout = getAttrDouble("inactive-timeout");
    // A timeout of 0.01 s or less creates no timer, and onUpdateTimer does nothing below 0.01.
    if (inactiveTimeout > 0.01) {
        CAttrMap params;
        params.getOrAdd("interval").setDouble(inactiveTimeout);
        CObject* timer = nullptr;
        if (CError* error = createChild(timer, getAttrString("interval-timer-tag"), CString("update-timer"), true,
                                        &params))
            return addError(error, ZEL_HERE, getFullName());
        // Each tick of the timer arrives as the "update-timer" event, handled by onUpdateTimer.
        listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    }
    return nullptr;
}

CError* CLevelMeterListener::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Changes to that list arrive as "group-per-channel-list-update" and rebuild groupPerChannel.
    groupPerChannelList.init(this, CString(".group-per-channel-values"), CString("group-per-channel-list-update"),
                             nullptr, emptyString);
    groupPerChannelList.listen(CString("values-changed"), CString("group-per-channel-list-update"));
    groupPerChannelList.resolve();
    return nullptr;
}

void CLevelMeterListener::detachFromParent()
{
    // Unregistered before the base detaches, so no packet reaches a listener that is leaving its
    // parent.
    if (CVizExchange* viz = exchange.resolve())
        viz->removeListener(this, vizName);
    CObject::detachFromParent();
}

void CLevelMeterListener::attachOwner(std::int32_t index, CValueList* channelsList, CValueList* inputChannelLabels)
{
    listenerIndex = index;
    channelList = channelsList;
    inChannelLabels = inputChannelLabels;
    // A change in either list arrives as "audio-channels-list-update", which resets the listener.
    for (CValueList* list : { channelsList, inputChannelLabels }) {
        if (list)
            listenObject(list->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    // Without a list and without preset bands there is nothing to size, so channels and bands grow
    // from packets instead.
    if (channelsList || inputChannelLabels || initBandCount > 0)
        reset();
}

void CLevelMeterListener::setFrozen(bool value)
{
    if (frozen == value)
        return;
    frozen = value;
    // Freezing keeps the shown values; reset does nothing while frozen, so the reset happens only
    // after the flag is cleared.
    if (!frozen)
        reset();
}

bool CLevelMeterListener::setChannelCount(std::int32_t count)
{
    // A count of 300 becomes 256; an unchanged count returns false and the owner is not told.
    count = std::clamp(count, 0, kMaxChannels);
    if (count == getChannelCount())
        return false;
    // Existing channels keep their data; new ones start inactive at -300.
    channels.resize(std::size_t(count));
    if (owner)
        owner->onChannelCountChanged(listenerIndex);
    return true;
}

void CLevelMeterListener::setBandCount(std::int32_t count, bool fix)
{
    count = std::clamp(count, 0, kMaxBands);
    // The owner hears nothing here; with fix the count is pinned, and receiveVizData drops any
    // band at or beyond it.
    bands.resize(std::size_t(count));
    if (fix) {
        initBandCount = count;
        bandCountFixed = true;
    }
}

void CLevelMeterListener::reset()
{
    if (frozen)
        return;
    // The reset reports every channel: what the reply under way changed goes with it.
    for (CChannel& channel : channels)
        channel.changed = false;
    changedChannels.clear();
    replyChanged = false;
    // Unpinned: reset keeps the pinned number through initBandCount, but later packets may grow
    // the band count again.
    bandCountFixed = false;
    for (CBand& band : bands)
        band.active = false;
    for (CChannel& channel : channels)
        channel.active = false;
    // Without a channel list the channel count stays, and takeChannel grows it from packets.
    if (channelList)
        setChannelCount(channelList->getCount());
    setBandCount(initBandCount, false);
    // changed is false here, unlike a default band, so updateBands skips a band until a packet
    // marks it.
    for (CBand& band : bands)
        band = CBand { false, false, 0.0, 0.0, 0.0 };
    for (CChannel& channel : channels) {
        channel.bandPeaks.clear();
        channel.bandLevels.clear();
    }
    // Before attachOwner there is no index to report under, so the owner hears nothing.
    if (listenerIndex < 0 || !owner)
        return;
    // In raw mode the owner gets one zeroed onRawData for all channels and no redraw request.
    if (rawMode) {
        owner->onRawData(0.0, 0.0, 0.0, listenerIndex, -1);
        return;
    }
    owner->onChannelData(0.0, listenerIndex, -1);
    owner->onBandData(-1.0, listenerIndex, -1);
    updateOwner();
}

void CLevelMeterListener::updateOwner()
{
    // A meter that cannot follow its data would say so at every reply: its window hears it once.
    if (const CViewBasePlacement* view = CViewBasePlacement::asPlacement(getParent()))
        view->problems().showErrorMessage(kMeterNotUpdated, owner->updateMeter());
    else
        showErrorMessage(kMeterNotUpdated, owner->updateMeter());
}

std::int32_t CLevelMeterListener::takeChannel(std::int32_t packetChannel)
{
    // Without a list the packet's channel index is used directly and the count grows to cover it:
    // packet channel 3 with 2 channels gives 4 channels and returns 3.
    if (!channelList) {
        setChannelCount(std::max(packetChannel + 1, getChannelCount()));
        return packetChannel < getChannelCount() ? packetChannel : -1;
    }
    setChannelCount(channelList->getCount());
    // With a list, the channel is the first list position whose entry equals the packet channel's
    // character, within the current count; no match drops the packet.
    const CString key = CValueListAudio::channelCharacter(packetChannel);
    const CStringArray& values = channelList->getValues();
    for (std::int32_t i = 0; i < values.count() && i < getChannelCount(); ++i) {
        if (values[i] == key)
            return i;
    }
    return -1;
}

void CLevelMeterListener::receiveVizData(const CString& name, const CAudioVizData& packet)
{
    // Frozen meters keep their values by ignoring packets entirely.
    if (frozen || !owner || !(name == vizName))
        return;
    // By its kind, which only the meter packet carries: cheaper than a cast at every packet.
    if (packet.getKind() != CAudioVizData::kMeter)
        return;
    const auto* meter = static_cast<const CAudioVizDataMeter*>(&packet);
    const auto packetChannel = std::int32_t(meter->channel);
    auto band = std::int32_t(meter->stack);
    // Negative or absurd indices would address outside the arrays.
    if (packetChannel < 0 || packetChannel >= kMaxChannels || band < 0 || band >= kMaxBands)
        return;
    if (!takesGroup(std::int32_t(meter->group)))
        return;
    // With a single band selected, other bands are dropped and the chosen one is stored as band 0.
    if (owner->singleBand >= 0) {
        if (band != owner->singleBand)
            return;
        band = 0;
    }
    const std::int32_t c = takeChannel(packetChannel);
    if (c < 0)
        return;
    const double time = now();
    // Raw mode forwards the packet and stores nothing, so endOfVizData has nothing of it to
    // report.
    if (rawMode) {
        owner->onRawData(meter->time, meter->level, meter->peak, listenerIndex, c);
        return;
    }
    CChannel& channel = channels[std::size_t(c)];
    // The band slots of a channel grow lazily and are zero-filled, so bands it never received
    // combine as 0.
    if (std::int32_t(channel.bandPeaks.size()) <= band) {
        channel.bandPeaks.resize(std::size_t(band) + 1, 0.0);
        channel.bandLevels.resize(std::size_t(band) + 1, 0.0);
    }
    // The channel's slots have already grown even when the band is dropped for a pinned count.
    if (band >= getBandCount()) {
        if (bandCountFixed)
            return;
        setBandCount(band + 1, false);
    }
    CBand& stored = bands[std::size_t(band)];
    // Data arriving after the channel or the band was inactive is reported even when the values
    // equal the stored ones.
    const bool arriving = !channel.active || !stored.active;
    channel.bandPeaks[std::size_t(band)] = meter->peak;
    channel.bandLevels[std::size_t(band)] = meter->level;
    channel.active = true;
    channel.lastData = time;
    stored.changed = true;
    stored.active = true;
    stored.lastData = time;

    double peak = 0.0;
    double level = 0.0;
    if (!computeChannelValues(c, peak, level))
        return;
    const bool raw = owner->isRawData();
    // Linear peak 1.0 shows as 0 dB and 0.5 as about -6.02 dB, unless the owner wants raw values.
    const double shownPeak = raw ? peak : levelToDb(peak);
    const double shownLevel = raw ? level : levelToDb(level);
    // Set before the equality test, so it is the time of the reply's last accepted packet, changed
    // or not.
    replyTime = meter->time;
    // A channel that shows what it showed has nothing to tell its meter.
    if (!arriving && shownPeak == channel.peak && shownLevel == channel.level)
        return;
    channel.peak = shownPeak;
    channel.level = shownLevel;
    channel.packetTime = meter->time;
    // The changed flag keeps a channel with several packets in one reply listed only once.
    if (!channel.changed) {
        channel.changed = true;
        changedChannels.push_back(c);
    }
    replyChanged = true;
}

bool CLevelMeterListener::takesGroup(std::int32_t group)
{
    // The selector's group is read at the first packet of a reply; endOfVizData clears
    // replyGroupKnown for the next one.
    if (!replyGroupKnown) {
        CParamGroupSelector* selector = groupSelector.resolve();
        replyGroup = selector ? std::optional<std::int32_t>(selector->getGroup()) : std::nullopt;
        replyGroupKnown = true;
    }
    // Taken when there is no selector, when the group matches, or when the owner shows all
    // channels and this listener does not ignore other groups.
    return !replyGroup || group == *replyGroup || (!ignoreOtherGroups && owner->isShowAllChannels());
}

void CLevelMeterListener::endOfVizData()
{
    // Cleared first, so the next reply rereads the selector even when there is no owner.
    replyGroupKnown = false;
    if (!owner)
        return;
    // The owner's summary follows its combination modes too.
    const std::pair<std::int32_t, std::int32_t> modes { owner->comboMode, owner->comboModePeak };
    // A change of the owner's modes alone still triggers a redraw, so the summary follows the new
    // modes.
    if (!replyChanged && modes == summaryModes)
        return;
    replyChanged = false;
    summaryModes = modes;
    for (const std::int32_t c : changedChannels) {
        // A reset or resize during the reply can shrink the channels or clear their flags; such
        // entries are skipped.
        if (c >= getChannelCount() || !channels[std::size_t(c)].changed)
            continue;
        channels[std::size_t(c)].changed = false;
        if (listenerIndex >= 0)
            owner->onChannelData(channels[std::size_t(c)].packetTime, listenerIndex, c);
    }
    changedChannels.clear();
    if (listenerIndex >= 0) {
        updateBands(replyTime);
        updateOwner();
    }
}

bool CLevelMeterListener::computeChannelValues(std::int32_t c, double& peak, double& level) const
{
    peak = level = 0.0;
    if (c < 0 || c >= getChannelCount() || !owner)
        return false;
    const CChannel& channel = channels[std::size_t(c)];
    if (!channel.active)
        return false;
    CCombination values;
    // Only active bands count, and only as many as the channel has slots for: 2 slots and 4 bands
    // combine the first 2.
    for (std::size_t b = 0; b < channel.bandPeaks.size() && b < bands.size(); ++b) {
        if (bands[b].active)
            values.add(channel.bandPeaks[b], channel.bandLevels[b]);
    }
    return values.combine(*owner, peak, level);
}

bool CLevelMeterListener::computeBandValues(std::int32_t b, double& peak, double& level) const
{
    peak = level = 0.0;
    if (b < 0 || b >= getBandCount() || !bands[std::size_t(b)].active || !owner)
        return false;
    CCombination values;
    for (const CChannel& channel : channels) {
        // Channels that never received this band are left out of its combination.
        if (channel.active && std::int32_t(channel.bandPeaks.size()) > b)
            values.add(channel.bandPeaks[std::size_t(b)], channel.bandLevels[std::size_t(b)]);
    }
    return values.combine(*owner, peak, level);
}

void CLevelMeterListener::updateBands(double time)
{
    for (std::int32_t b = 0; b < getBandCount(); ++b) {
        CBand& band = bands[std::size_t(b)];
        double peak = 0.0;
        double level = 0.0;
        // changed is cleared only after a successful combination, so an inactive band keeps its
        // flag.
        if (!band.changed || !computeBandValues(b, peak, level))
            continue;
        band.peak = peak;
        band.level = level;
        band.changed = false;
        if (listenerIndex >= 0)
            owner->onBandData(time, listenerIndex, b);
    }
}

bool CLevelMeterListener::getChannelValue(std::int32_t c, bool peakWanted, double& value) const
{
    if (c < 0 || c >= getChannelCount()) {
        // levelToDb(0.0) is ln(1e-15) × 8.6859 ≈ -300 dB.
        value = levelToDb(0.0);
        return false;
    }
    const CChannel& channel = channels[std::size_t(c)];
    value = peakWanted ? channel.peak : channel.level;
    // The stored value is returned even for an inactive channel; only the result tells them apart.
    return channel.active;
}

CError* CLevelMeterListener::onUpdateTimer()
{
    if (inactiveTimeout < 0.01 || !owner)
        return nullptr;
    CVizExchange* viz = exchange.resolve();
    // While the exchange is absent or not started, nothing is retired.
    if (!viz || !viz->isStarted())
        return nullptr;
    const double time = now();
    // True only when this tick retired something and nothing is left active: with lastData 1.0 and
    // 2.5, a timeout of 1 and time 2.2, one item stays active, so false.
    auto retire = [&](auto& items) {
        bool retired = false;
        bool anyActive = false;
        for (auto& item : items) {
            if (item.active && time - item.lastData >= inactiveTimeout) {
                item.active = false;
                retired = true;
            }
            anyActive = anyActive || item.active;
        }
        return retired && !anyActive;
    };
    // When every band falls silent, the owner hears -1 for all bands and redraws at once.
    if (retire(bands) && listenerIndex >= 0) {
        owner->onBandData(-1.0, listenerIndex, -1);
        if (CError* error = owner->updateMeter())
            return addError(error, ZEL_HERE, getFullName());
    }
    // When every channel falls silent, the whole state is reset.
    if (retire(channels))
        reset();
    return nullptr;
}

CError* CLevelMeterListener::onAudioChannelsListUpdate()
{
    reset();
    return nullptr;
}

CError* CLevelMeterListener::onGroupPerChannelListUpdate()
{
    CValueList* list = groupPerChannelList.resolve();
    if (!list || !owner)
        return nullptr;
    // Rebuilt from scratch; entries that do not parse to a non-negative number are skipped.
    groupPerChannel.clear();
    const CStringArray& values = list->getValues();
    for (std::int32_t i = 0; i < values.count(); ++i) {
        bool ok = false;
        const std::int32_t group = values[i].toInt(-1, &ok);
        if (group >= 0)
            groupPerChannel.push_back(group);
    }
    owner->onChannelGroupsChanged();
    // Showing all channels deactivates none.
    if (!ignoreOtherGroups && owner->isShowAllChannels())
        return nullptr;
    CParamGroupSelector* selector = groupSelector.resolve();
    // Without a selector the current group is 0.
    const std::int32_t current = selector ? selector->getGroup() : 0;
    bool differed = false;
    for (std::size_t i = 0; i < groupPerChannel.size(); ++i) {
        if (groupPerChannel[i] == current)
            continue;
        differed = true;
        // Channels of another group go inactive; list entries beyond the channel count are
        // ignored.
        if (i < channels.size())
            channels[i].active = false;
    }
    if (differed && listenerIndex >= 0)
        owner->onBandData(0.0, listenerIndex, -1);
    return nullptr;
}

} // namespace zel
