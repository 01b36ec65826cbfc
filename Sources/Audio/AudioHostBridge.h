#pragma once

#include <cstdint>

namespace zel {

class CAudioParamChangeQueue;
class CAudioParamUndoRecord;

// Where the parameter system tells the plug-in host of a new normalised value. The plug-in
// wrapper implements it; the collector calls it with each deferred host notification, in
// queue order, with no parameter lock held.
class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;

    // The host parameter of that index (the wrapper's numbering) has a new normalised value (0
    // to 1), on the thread that delivered it (never the audio thread).
    virtual void setHostParamValue(std::uint32_t index, double value) = 0;
};

// The plug-in instance's view of its channel routing. The master registry calls it after
// applying values, so that the channel and group names of the routing parameters follow the
// routing; changed names are written through the given undo record (may be null) and change
// queue.
class CAudioRoutingInfoProvider {
public:
    virtual ~CAudioRoutingInfoProvider() = default;

    virtual void updateRouting(CAudioParamUndoRecord* undo, CAudioParamChangeQueue& changes) = 0;
};

} // namespace zel
