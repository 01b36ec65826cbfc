#pragma once

#include "Audio/DSPModDelay.h"
#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "Core/StringArray.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioBufferPoolSet;
class CAudioParam;
class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamListener;
class CAudioParamStorage;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CError;
class CString;
struct CAudioProcessEnv;

// One channel. In an output layout `channel` is the id: channel number + 16 x output port;
// in a port state or a port it is the channel number 0 .. 15. `group` is the channel's
// output port in a port state and the number of feeds providing it in a port.
struct CAudioChannel {
    std::int32_t channel = -1;
    std::uint32_t tag = 0;
    std::int32_t latency = 0;
    std::int32_t group = 0;
    CAudioChannel* next = nullptr; // in a port: the next record of the process's combine list
    double* buffer = nullptr;      // the channel's buffer of the current block
};

// A channel of a feed that arrives with less latency than the process and is delayed by the
// difference. Owned by its port state.
struct CAudioLatencyDelay : CMemAllocated {
    std::int32_t channel = 0;
    std::uint32_t tag = 0;
    CAudioChannel* record = nullptr;
    CDSPModDelay line;
    std::uint32_t setAsideRound = 0; // the pool's preparation that counted this line
};

// One feed: what one producer (or pass-through link) delivers into one input port. The
// producer writes the buffer of each of its channels here every block, and the length.
class CAudioPortState : public CCheckedObject {
public:
    static constexpr std::int32_t kMaxChannels = 32;

    CAudioPortState(std::uint32_t group, std::int32_t* consumerCounter) noexcept
        : group(group), consumerCounter(consumerCounter)
    {
    }
    ~CAudioPortState() override;

    // The record of a channel id of the producer's layout.
    CAudioChannel* find(std::int32_t id) const noexcept { return lookup[id]; }

    std::uint32_t group;             // the producer's output port this feed takes
    std::int32_t* consumerCounter;   // change counter of the process owning the port
    double sampleRate = 1.0;
    std::uint32_t channelCount = 0;
    CAudioChannel channels[kMaxChannels];
    CAudioChannel* lookup[kMaxChannels] = {};
    std::uint32_t blockLength = 0;
    CArray<CAudioLatencyDelay*> latencyDelays;
    std::int32_t latencyDelayCount = 0;
};

// Gives a feed the layout of `count` records (each read as id, tag and latency) at a sample
// rate; raises the consumer's change counter only when something differs.
void setPortLayout(CAudioPortState* state, const CAudioChannel* channels, std::int32_t count, double sampleRate);

struct CAudioPortLink {
    CAudioProcessBase* destination;
    std::uint32_t destinationPort;
    CAudioPortState* state; // the feed on the destination's port
};

struct CAudioProcessContext {
    CAudioProcessBase* destination;
    std::uint32_t port;
    std::uint32_t group;

    bool operator==(const CAudioProcessContext&) const = default;
};

// An input port: the feeds registered on it, the pass-through links that hand it on, and its
// layout after the last rebuild.
class CAudioPort : public CCheckedObject {
public:
    static constexpr std::int32_t kMaxChannels = 16;

    explicit CAudioPort(std::uint32_t index) noexcept;
    ~CAudioPort() override;

    CAudioPortState* getFeed(std::int32_t i) const noexcept { return feeds[i]; }
    // Destroys the feed when it is one of this port's; whether it was.
    bool removeFeed(CAudioPortState* state);

    std::uint32_t index;
    CArray<CAudioPortState*> feeds;
    std::int32_t feedCount = 0;
    CArray<CAudioPortLink> links;
    std::int32_t linkCount = 0;
    // Channel m's record for the current block: a feed's own record, or this port's record
    // m when several feeds are combined into it.
    CAudioChannel* inputChannels[kMaxChannels] = {};
    CAudioChannel channels[kMaxChannels];
    std::uint32_t channelCount = 0;
    std::uint32_t changeCounter = 0; // layout changed and not yet passed to the links
};

// The first component of element e of group g of a parameter's values (group 0 for a
// single-group parameter, element 0 for a single-element one), the matching default value
// where the values do not reach, and `missing` while the parameter holds no values.
double readParamValue(const CAudioParamStorage* storage, std::int32_t group, std::int32_t element, double missing);

// A timer of a process: when its time has run out, the next update sets its flag.
struct CAudioProcessTimer {
    double secondsLeft;
    std::uint8_t* flag;
    CAudioProcessTimer* next;
};

// The node of the processing graph. Every process has input ports that producers feed, one
// output layout of up to 32 channels, and contexts: where its output goes. A leaf feeds the
// destinations of its contexts itself; a container hands its contexts to its output
// children, or links its input through when it has none. Buffers move by reference.
//
// Everything here runs on the thread that processes the graph; nothing is locked. A step of a
// build (a feed, a context, a link, a delay line, a child) either is done whole or, when memory
// runs out, not at all: it notes a build fault (CAudioBuildFaults) and leaves the graph
// consistent but incomplete, and the wrapper never runs a graph with a fault.
class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr std::int32_t kMaxOutputChannels = 32;

    CAudioProcessBase();
    ~CAudioProcessBase() override;
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // --- The slots

    // After creation and onCreated: reads the definition and sets the process up; an error
    // keeps the process out of the graph. The base does nothing.
    [[nodiscard]] virtual CError* init();
    // Processing stops: clears the latency delay lines.
    virtual void reset();
    // Before a block, when a bound parameter changed, a timer ran out or the layout changed.
    virtual void update();
    virtual void process();
    // Undoes every connection this process made in other processes, before it is deleted
    // or wired anew.
    virtual void disconnect();
    // Once, after creation filled in the base fields and before init.
    virtual void onCreated();
    // The processes a graph runs, prepared after the graph's own layout (prepareLayout).
    virtual void prepareChildren();
    // Logs what the processing thread counted and could not log itself; the main thread's
    // call, with no block running.
    virtual void reportCountedFaults();
    // Moves whenever any process counts a fault: a main thread that saw it stay has nothing
    // to report and need not walk its graph.
    static std::uint64_t countedFaultSerial() noexcept;

    // --- Creation (CAudioProcessDefBase::createProcess fills these in)

    // The process's name (kept by pointer: the creator's string outlives it), definition,
    // environment, place in the parameter groups and buffer pool.
    void setBase(const CString* fullName, const CAudioProcessDefBase* definition, CAudioProcessEnv* environment,
                 std::int32_t groupIndex, std::int32_t elementIndex, CAudioBufferPool* pool);
    // The names whose renames the creation registered; taken back at destruction.
    void addRegisteredRename(const CString& name) { registeredRenames.add(name); }

    // --- Ports, feeds, contexts and links
    //
    // Each of these is done whole or, when memory runs out, not at all and noted as a fault;
    // undoing one that was never done does nothing.

    // The port of that index, made when missing; null when memory ran out. Port 0 always exists.
    CAudioPort* getPort(std::int32_t index);
    CAudioPort* findPort(std::int32_t index) const noexcept;
    // A new feed of a port; null when memory ran out.
    CAudioPortState* createPortState(std::int32_t port, std::uint32_t group);
    // Removes and destroys a feed of one of this process's ports (a change of its layout).
    void removePortState(std::int32_t port, CAudioPortState* state);
    void pushContext(CAudioProcessBase* destination, std::uint32_t port, std::uint32_t group);
    void popContext(CAudioProcessBase* destination, std::uint32_t port, std::uint32_t group);
    void addPortLink(std::int32_t port, CAudioProcessBase* destination, std::uint32_t destinationPort);
    void removePortLink(std::int32_t port, CAudioProcessBase* destination, std::uint32_t destinationPort);
    void addOutputChild(CAudioProcessBase* child);
    void removeOutputChild(CAudioProcessBase* child);
    // The address of a port's input-channel pointer for a channel number and tag, or null.
    CAudioChannel** findInputChannel(std::int32_t port, std::int32_t channel, std::uint32_t tag) const noexcept;

    // --- Per block: around every leaf's work, and around the wrapper's read of the output

    // Makes one buffer per channel of every port: rebuilds the layout after a change, runs
    // the update when due, aligns latencies, combines channels of several feeds and hands
    // pass-through ports on.
    void gatherInputs();
    // Drops the references the feeds and the combining held.
    void releaseInputs();
    // Off the audio thread, before a block needs it: takes the layout of the feeds the process
    // has now and builds what that layout makes (modules, delay lines), passing no audio; while
    // the pool sets buffers aside, also those the delay lines will take.
    void prepareLayout();

    // --- Parameters, filters and timers
    //
    // A binding or timer that memory does not allow is a build fault.

    // Binds a parameter allocation of the definition to a value slot and change mask: live
    // when the name is renamed or the definition's parameter is global, else constant.
    void bindParam(const CAudioParamAllocDef& allocation, const CAudioParamStorage** valueSlot,
                   std::uint32_t* changeMask);
    void bindParamByIndex(std::int32_t index, const CAudioParamStorage** valueSlot, std::uint32_t* changeMask);
    // Listens to the parameter of a full name (made when missing).
    void listenParam(const CString& name, const CAudioParamStorage** valueSlot, std::uint32_t* changeMask,
                     bool allGroups, bool allElements);
    [[nodiscard]] CError* createParamFilter(const CAudioParamFilterDef& filterDefinition, const CString& groupPath);
    // Counts down the timers and runs update; called by gatherInputs.
    void runUpdate();
    // A timer that sets *flag at the first update after `samples` samples at the input rate.
    void addTimer(std::int32_t samples, std::uint8_t* flag);

    // --- State

    const CString& getFullName() const noexcept;
    const CAudioProcessDefBase* getDefinition() const noexcept { return definition; }
    CAudioProcessEnv* getEnvironment() const noexcept { return environment; }
    CAudioParamCollector* getCollector() const noexcept;
    CAudioBufferPool* getPool() const noexcept { return pool; }
    std::int32_t getGroupIndex() const noexcept { return groupIndex; }
    std::int32_t getElementIndex() const noexcept { return elementIndex; }
    std::int32_t getPortCount() const noexcept { return portCount; }
    CAudioPort* getPortAt(std::int32_t i) const noexcept { return ports[i]; }
    std::int32_t getContextCount() const noexcept { return contextCount; }
    const CAudioProcessContext& getContext(std::int32_t i) const noexcept { return contexts[i]; }
    // The feed a leaf writes for context i.
    CAudioPortState* getContextPortState(std::int32_t i) const noexcept { return contextStates[i]; }
    std::int32_t getOutputChildCount() const noexcept { return outputChildCount; }
    CAudioProcessBase* getOutputChild(std::int32_t i) const noexcept { return outputChildren[i]; }
    bool hasFeed() const noexcept { return feedList[0] != nullptr; }
    double getInputSampleRate() const noexcept { return inputSampleRate; }
    std::int32_t getInputLatency() const noexcept { return inputLatency; }
    std::int32_t getChangeCounter() const noexcept { return changeCounter; }
    bool isLayoutChanged() const noexcept { return layoutChanged; }
    std::int32_t getOutputChannelCount() const noexcept { return outputChannelCount; }
    const CAudioChannel* getOutputChannels() const noexcept { return outputChannels; }

    // A build step of this process could not be done (see CAudioBuildFaults); without a
    // record of the faults it is logged. Any thread that builds.
    void noteOutOfMemory() noexcept;
    void noteBuildFault(CError* error) noexcept;

protected:
    // With every fault counted for reportCountedFaults: lock-free, for the processing thread.
    static void noteCountedFault() noexcept;
    // Gives the output a layout: the destinations of every context learn it.
    void setOutputLayout(const CAudioChannel* channels, std::int32_t count, double sampleRate);
    void clearLeaf() noexcept { leaf = false; }
    // Wakes the process for the next block's update.
    void requestUpdate() noexcept { updatePending = 1; }

    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioBufferPool* pool = nullptr;
    std::int32_t groupIndex = 0;
    std::int32_t elementIndex = 0;
    double inputSampleRate = 1.0;
    std::int32_t inputLatency = 0;
    std::uint8_t layoutChanged = 0;
    std::uint32_t blockLength = 0;
    double outputSampleRate = 44100.0;
    CAudioChannel outputChannels[kMaxOutputChannels];
    std::int32_t outputChannelCount = 0;

private:
    // A pass-through link as the hand-over walks it: the feed it writes and the port it reads.
    struct CForwardEntry {
        CAudioPortState* state;
        const CAudioPort* port;
    };

    // Both lists are sized before a feed or link is added, so that rebuilding them cannot fail.
    void rebuildFeedList();
    void rebuildForwardList();
    std::int32_t countFeeds() const noexcept;
    std::int32_t countLinks() const noexcept;
    void destroyPort(std::int32_t i);

    bool rebuildLayout();
    bool rebuildPortLayout(CAudioPort& port, bool& firstFeed);
    void rebuildLatencyDelays(bool fromScratch);
    void setAsideDelayBuffers();
    void runLatencyDelay(CAudioLatencyDelay& delay);
    double* combine(CAudioChannel* const* feeds, std::int32_t n);
    void handOver();

    void addListener(CAudioParam& param, const CAudioParamStorage** valueSlot, std::uint32_t* changeMask,
                     std::int32_t group, std::int32_t element);
    void dropParams();

    bool leaf = true;
    const CString* fullName = nullptr;
    const CAudioProcessDefBase* definition = nullptr;
    CAudioProcessEnv* environment = nullptr;

    CAudioPort firstPort { 0 }; // port 0, which every process has
    CArray<CAudioPort*> ports;
    std::int32_t portCount = 0;

    CArray<CAudioProcessBase*> outputChildren;
    std::int32_t outputChildCount = 0;
    CArray<CAudioProcessContext> contexts;
    CArray<CAudioPortState*> contextStates; // parallel to contexts; leaves only
    std::int32_t contextCount = 0;

    std::int32_t changeCounter = 1;
    CArray<CAudioPortState*> feedList;      // all feeds, port by port; null-terminated
    CArray<CAudioChannel*> combineSlots;    // the feed records taking part in combining
    std::int32_t combineSlotCount = 0;
    CAudioChannel* combineList = nullptr;   // port records fed by several feeds
    CArray<CForwardEntry> forwardList;      // one per pass-through link; null-terminated
    CArray<CAudioLatencyDelay*> latencyDelayList; // null-terminated

    CArray<CAudioParamListener*> listeners;
    std::int32_t listenerCount = 0;
    CStringArray registeredRenames;
    CArray<CAudioParamFilter*> filters;
    std::int32_t filterCount = 0;
    std::uint8_t forceAllChanged = 0;
    std::uint8_t updatePending = 0;
    CArray<CAudioProcessTimer*> timerBlocks; // blocks of 32 entries
    std::int32_t timerBlockCount = 0;
    CAudioProcessTimer* freeTimers = nullptr;
    CAudioProcessTimer* firstTimer = nullptr;
    CAudioProcessTimer* lastTimer = nullptr;
    CArray<std::uint32_t*> unboundMasks;
    std::int32_t unboundMaskCount = 0;
};

} // namespace zel
