#pragma once

#include "Core/Object.h"
#include "Core/Target.h"
#include "UI/Meters/VizExchange.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zel {

class CLevelMeterListener;
class CParamGroupSelector;
class CValueList;

// Decibels of a linear amplitude, -300 for silence: the floor of every meter.
inline double levelToDb(double x) noexcept { return std::log(std::fabs(x) + 1e-15) * 8.685889638065037; }

// What a level meter listener hears from and asks of its owner (the meter view). The owner
// fills the fields; the listener reads them.
class CLevelMeterListenerOwner : public CCheckedObject {
public:
    enum ComboMode : std::int32_t { kComboSum = 0, kComboMax, kComboMin, kComboAvg, kComboRms };

    // After every reply that changed a channel's values, after a reset and when all bands
    // fell silent.
    [[nodiscard]] virtual CError* updateMeter() { return nullptr; }
    // A recomputed band; -1 for all bands on a reset, silence and group changes.
    virtual void onBandData(double /*time*/, std::int32_t /*listenerIndex*/, std::int32_t /*band*/) {}
    // A channel that a reply's packets changed (once per reply, with its last packet's time);
    // -1 for all channels on a reset.
    virtual void onChannelData(double /*time*/, std::int32_t /*listenerIndex*/, std::int32_t /*channel*/) {}
    // In raw mode, in place of storing.
    virtual void onRawData(double /*time*/, double /*level*/, double /*peak*/, std::int32_t /*listenerIndex*/,
                           std::int32_t /*channel*/)
    {
    }
    virtual bool isInverted() { return false; }
    virtual bool isMultibandDisplay() { return false; }
    // Channel values stay linear instead of decibels.
    virtual bool isRawData() { return false; }
    // Packets of groups other than the selected one are taken too.
    virtual bool isShowAllChannels() { return showAllChannels; }
    virtual bool isZeroBase() { return false; }
    virtual void onChannelCountChanged(std::int32_t /*listenerIndex*/) {}
    virtual void onChannelGroupsChanged() {}

    std::int32_t singleBand = -1; // -1: every band; else only that band, stored as band 0
    bool showAllChannels = false;
    std::vector<CLevelMeterListener*> meterListeners; // children of the owner, not owned
    std::int32_t comboMode = kComboSum;
    std::int32_t comboModePeak = kComboMax;
};

// An invisible child of a meter view (class tag "ui:level-meter-listener") that follows one
// visualisation stream ("viz-name") of the exchange: meter packets become levels and peaks
// per channel and band, combined with the owner's modes and kept in decibels; channels and
// bands that stop receiving data for "inactive-timeout" seconds go inactive, and the owner
// hears of every change, once per reply of the exchange (a reply holds several packets of a
// channel: only the last one shows), and of nothing when the values stayed as they were.
// Main thread only; no locks.
class CLevelMeterListener : public CObject, public CVizListener {
public:
    // Packets that name channels or bands beyond these are dropped: a packet must not size
    // the editor's arrays.
    static constexpr std::int32_t kMaxChannels = 256;
    static constexpr std::int32_t kMaxBands = 256;

    static CObject* create() { return new CLevelMeterListener(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;

    // CVizListener
    void reset() override;
    void receiveVizData(const CString& name, const CAudioVizData& packet) override;
    void endOfVizData() override;

    [[nodiscard]] virtual CError* onAudioChannelsListUpdate();
    [[nodiscard]] virtual CError* onGroupPerChannelListUpdate();
    [[nodiscard]] virtual CError* onUpdateTimer();

    // Called once by the owner; resets the listener when a list is given or bands are set.
    void attachOwner(std::int32_t index, CValueList* channels, CValueList* inputChannelLabels);
    void setFrozen(bool frozen);
    bool setChannelCount(std::int32_t count);
    void setBandCount(std::int32_t count, bool fix);

    // The channel's values combined over its active bands (linear); false when the channel
    // does not exist or is inactive.
    [[nodiscard]] bool computeChannelValues(std::int32_t channel, double& peak, double& level) const;
    // The stored peak or level of a channel in dB (linear with raw data); whether it is
    // active. Channel -1 or an absent channel gives -300 and false.
    bool getChannelValue(std::int32_t channel, bool peakWanted, double& value) const;

    std::int32_t getChannelCount() const noexcept { return std::int32_t(channels.size()); }
    std::int32_t getBandCount() const noexcept { return std::int32_t(bands.size()); }
    const std::vector<std::int32_t>& getGroupPerChannel() const noexcept { return groupPerChannel; }
    const CString& getVizName() const noexcept { return vizName; }

private:
    // Has the owner show the listener's values.
    void updateOwner();

    struct CBand {
        bool active = false;
        bool changed = true;
        double lastData = 0.0;
        double peak = 0.0;
        double level = 0.0;
    };
    struct CChannel {
        bool active = false;
        bool changed = false; // by the reply under way
        double lastData = 0.0;
        double packetTime = 0.0; // of the last packet stored
        std::vector<double> bandPeaks;
        std::vector<double> bandLevels;
        double peak = -300.0; // dB, or linear with raw data
        double level = -300.0;
    };

    [[nodiscard]] bool computeBandValues(std::int32_t band, double& peak, double& level) const;
    void updateBands(double time);
    // Finds the channel of a packet and sets the channel count from the list or the packet.
    std::int32_t takeChannel(std::int32_t packetChannel);
    // Whether a packet of that group is taken; the selector is looked up once per reply.
    bool takesGroup(std::int32_t group);
    static double now();

    CLevelMeterListenerOwner* owner = nullptr;
    std::int32_t listenerIndex = -1;
    bool frozen = false;
    bool ignoreOtherGroups = false;
    bool rawMode = false;
    bool bandCountFixed = false;
    std::int32_t initBandCount = 0;
    double inactiveTimeout = 0.0;
    CString vizName;
    CValueList* channelList = nullptr;       // the owner's, not owned
    CValueList* inChannelLabels = nullptr;   // the owner's, not owned
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CVizExchange*> exchange;
    CTarget<CValueList*> groupPerChannelList;
    std::vector<std::int32_t> groupPerChannel;
    std::vector<CBand> bands;
    std::vector<CChannel> channels;
    // The reply under way: the channels whose values it changed, the time of its last such
    // packet, and the group the selector showed at its first packet (none without a selector).
    std::vector<std::int32_t> changedChannels;
    bool replyChanged = false;
    double replyTime = 0.0;
    bool replyGroupKnown = false;
    std::optional<std::int32_t> replyGroup;
    // The owner's combination modes at its last update.
    std::pair<std::int32_t, std::int32_t> summaryModes { -1, -1 };
};

} // namespace zel
