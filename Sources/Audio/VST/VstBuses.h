#pragma once

// The buses a component shows its host: one list per media type and direction, filled at
// initialisation and emptied at termination. Lists have a fixed capacity so that no bus
// operation allocates.

#include "Audio/VST/VstProcessorInterfaces.h"
#include "Audio/VST/VstStrings.h"

#include <algorithm>
#include <iterator>

namespace zel::vst {

struct CVstBus {
    String128 name;
    BusType busType;
    uint32 flags;                    // BusInfo::BusFlags
    bool active;                     // starts as the kDefaultActive flag says
    SpeakerArrangement arrangement;  // audio buses
    int32 channelCount;              // from the arrangement for audio buses
};

class CVstBusList {
public:
    static constexpr int32 kCapacity = 4;

    CVstBusList(MediaType type, BusDirection direction) noexcept : type(type), direction(direction) {}

    // False when the list is full.
    bool addAudioBus(const char* name, SpeakerArrangement arr, BusType busType, uint32 flags)
    {
        return add(name, busType, flags, arr, channelCountOf(arr));
    }
    bool addEventBus(const char* name, int32 channelCount, BusType busType, uint32 flags)
    {
        return add(name, busType, flags, arrangement::kEmpty, channelCount);
    }

    void clear() noexcept { n = 0; }

    int32 count() const noexcept { return n; }
    // Null when index is out of range.
    CVstBus* at(int32 index) noexcept { return index >= 0 && index < n ? &buses[index] : nullptr; }
    const CVstBus* at(int32 index) const noexcept { return index >= 0 && index < n ? &buses[index] : nullptr; }

    // kResultTrue with info filled, kInvalidArgument for an index out of range.
    tresult getInfo(int32 index, BusInfo& info) const
    {
        const CVstBus* bus = at(index);
        if (!bus)
            return kInvalidArgument;
        info.mediaType = type;
        info.direction = direction;
        info.channelCount = bus->channelCount;
        std::copy(std::begin(bus->name), std::end(bus->name), info.name);
        info.busType = bus->busType;
        info.flags = bus->flags;
        return kResultTrue;
    }

private:
    bool add(const char* name, BusType busType, uint32 flags, SpeakerArrangement arr, int32 channelCount)
    {
        if (n == kCapacity)
            return false;
        CVstBus& bus = buses[n++];
        copyText(bus.name, name);
        bus.busType = busType;
        bus.flags = flags;
        bus.active = (flags & BusInfo::kDefaultActive) != 0;
        bus.arrangement = arr;
        bus.channelCount = channelCount;
        return true;
    }

    MediaType type;
    BusDirection direction;
    int32 n = 0;
    CVstBus buses[kCapacity];
};

// The four lists of a component, with the bus queries of IComponent and IAudioProcessor.
class CVstBuses {
public:
    CVstBusList audioInputs { kAudio, kInput };
    CVstBusList audioOutputs { kAudio, kOutput };
    CVstBusList eventInputs { kEvent, kInput };
    CVstBusList eventOutputs { kEvent, kOutput };

    // Null for a media type or direction that does not exist.
    CVstBusList* list(MediaType type, BusDirection dir) noexcept
    {
        if (dir != kInput && dir != kOutput)
            return nullptr;
        if (type == kAudio)
            return dir == kInput ? &audioInputs : &audioOutputs;
        if (type == kEvent)
            return dir == kInput ? &eventInputs : &eventOutputs;
        return nullptr;
    }

    // Every list emptied: what a component does at termination.
    void clear() noexcept
    {
        audioInputs.clear();
        audioOutputs.clear();
        eventInputs.clear();
        eventOutputs.clear();
    }

    int32 getBusCount(MediaType type, BusDirection dir) noexcept
    {
        const CVstBusList* buses = list(type, dir);
        return buses ? buses->count() : 0;
    }

    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) noexcept
    {
        const CVstBusList* buses = list(type, dir);
        return buses ? buses->getInfo(index, info) : kInvalidArgument;
    }

    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) noexcept
    {
        CVstBusList* buses = list(type, dir);
        CVstBus* bus = buses ? buses->at(index) : nullptr;
        if (!bus)
            return kInvalidArgument;
        bus->active = state != 0;
        return kResultTrue;
    }

    // Audio buses only.
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) noexcept
    {
        CVstBusList* buses = list(kAudio, dir);
        const CVstBus* bus = buses ? buses->at(index) : nullptr;
        if (!bus)
            return kInvalidArgument;
        arr = bus->arrangement;
        return kResultTrue;
    }
};

} // namespace zel::vst
