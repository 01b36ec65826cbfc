#pragma once

#include "Audio/AudioBuffer.h"
#include "Audio/DenormNoise.h"
#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParamQueue.h"
#include "Audio/AudioProcessEnv.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/CountedArray.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Core/UpdateNotifier.h"
#include "Other/AudioInterfaceBase.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioPortState;
class CAudioProcessBase;
class CAudioVizCollector;
class CError;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;

// One timed event of a host block, queued by the binding before process and dispatched at
// its sample offset.
struct CAudioEvent {
    enum Type : std::int32_t { kMidi = 0, kParam = 1 };

    std::int32_t offset = 0; // sample position in the block, 0 <= offset < block length
    std::int32_t type = kParam;
    std::int32_t index = 0;  // parameter events: the external-parameter index
    double value = 0.0;      // parameter events: the normalised value
};

// One host bus of a block: a pointer per channel (float or double; null reads as silence and
// is not written) or, interleaved, one pointer to all channels.
struct CAudioHostBus {
    void* const* channels = nullptr;
    std::int32_t channelCount = 0; // pointers the host passes
    bool is64Bit = false;
    bool isInterleaved = false;
    std::uint64_t silenceFlags = 0; // inputs: bit c set when the host says channel c is silent
};

// What the host hands over for one block.
struct CAudioHostBlock {
    CAudioHostBus input;
    CAudioHostBus sidechain;
    CAudioHostBus output;
    std::int32_t sampleCount = 0;
};

// The host-neutral plug-in instance: builds its object tree from the shared data (the
// run-time template named by "shared::audio"'s "plugin-tag"), runs the main and output
// graphs on host blocks with sample-accurate parameter events, reports latency and tail,
// saves and restores the host state and keeps the routing, window size and oversampling
// parameters in step with the host. A plug-in binding derives from it and supplies the
// host-facing operations.
//
// Calling order: construct; init; when it succeeded, start; then any number of resume and
// suspend calls, sample-rate and channel changes and blocks; destroy.
//
// Threads: the host's main thread runs set-up, state, routing and window operations; the
// audio thread runs process. Block processing never waits for a lock the editor can hold:
// host parameter events that find their parameter busy are kept and applied at the next
// chunk, and the event queue has a fixed capacity (events beyond it are dropped and counted).
class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    static constexpr std::int32_t kMaxChannels = 16;
    static constexpr std::int32_t kMaxChunk = 512;
    static constexpr std::int32_t kEventCapacity = 1024;
    static constexpr std::int32_t kMaxGroups = 8;
    // Where the denormal noise starts at each resume while offline.
    static constexpr std::uint64_t kOfflineNoiseSeed = 0x5A454C4D4F524121ull;

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // --- Set-up and lifecycle (main thread)

    // Builds the instance from the shared data. On an error (memory that ran out on the way
    // included) the instance is unusable; what was made so far is released by the destructor.
    [[nodiscard]] virtual CError* init();
    // Connects the editor link and the program listener, binds the parameters to their
    // registries, builds the graphs (ensureGraphsBuilt) and enables edits towards the host.
    // An error of the build is returned, and the next call tries the build again.
    [[nodiscard]] CError* start();
    // Builds the graphs when they are not built (never yet, or the last build failed) by a
    // resume and, unless processing was on, a suspend; null when they are built.
    [[nodiscard]] CError* ensureGraphsBuilt();
    // Processing on and off; each does nothing when that state is already reached. Resume
    // builds what the graphs need for the current layout, the first time all of it. When that
    // fails (memory ran out, a process could not be made) processing stays off, the error is
    // returned, and the instance outputs silence without running its graphs until a later
    // resume, which first makes the graphs anew, succeeds. A graph that cannot be rebuilt on
    // the audio thread stops the same way; the main thread then logs why.
    [[nodiscard]] CError* resume();
    void suspend();
    bool isResumed();
    // Whether the graphs are whole and may run: false after a failed build. Any thread.
    bool areGraphsBuilt() const noexcept { return graphsBuilt.load(std::memory_order_acquire); }
    // Logs what the audio thread counted and may not log itself (a graph build that left
    // processes out, host events dropped from a full queue). Main thread.
    void reportAudioThreadEvents();

    // --- Host context

    // Main thread, while suspended.
    void setSampleRate(double sampleRate);
    void setOffline(bool offline);
    void setHostTempo(double bpm);
    void setHostRecording(bool recording);

    // The channel layout the host and the binding agreed on: main inputs, sidechain inputs
    // and outputs (each sum at most kMaxChannels; larger counts are clamped). A change marks
    // the I/O as changed; the next block or idle tick applies it.
    void setChannelCounts(std::int32_t mainInputs, std::int32_t sidechainInputs, std::int32_t outputs);
    bool isIOChanged();
    // Applies a changed layout to the graph's input ports and tells the editors.
    void configureIO();

    // --- Block processing (audio thread)

    // Queues an event for the next block; false when the queue is full (the event is dropped
    // and counted).
    bool queueEvent(const CAudioEvent& event) noexcept;
    std::uint32_t getDroppedEventCount() const noexcept { return droppedEvents.load(std::memory_order_relaxed); }
    // Processes one host block. Host buses are read and written only up to the agreed
    // layout: extra host channels are ignored (extra outputs are zeroed), missing ones read
    // as silence. A block without samples applies its events and the queued changes.
    // Once every input has been silent for longer than the latency plus the tail, the
    // graphs rest and the outputs are exact zeros until input returns; returns true for
    // such a block, and for one while the graphs are not built (see resume), which applies
    // its events and outputs silence. The block touches no file (CNoFileLogScope).
    bool process(const CAudioHostBlock& block);
    // The one-sample tick of resume and suspend, without host buffers.
    void processIdle();

    // --- Latency and tail

    // The graphs' latency in samples; the host takes it up (acknowledgeLatency).
    std::int32_t getLatencySamples();
    // The host has taken up the current latency: clears "host-latency-change". After a
    // block that changed the latency, the parameter is 1.0 while the latency differs from
    // the one the host last took up (before it took any, from the one the plug-in started
    // with) and 0.0 otherwise; the host is not called, it reads the latency when it asks.
    void acknowledgeLatency();
    double getTailSeconds() const noexcept { return tailSeconds; }
    // The tail at the current sample rate, rounded half away from zero.
    std::uint32_t getTailSamples();

    // --- Host state: one "aprs" block holding the current program as a preset

    [[nodiscard]] CError* saveState(COutputStream& out);
    // A damaged, truncated or empty state is refused and the values stay as they were. A
    // restored state is no edit of the user's: it leaves the undo history empty.
    [[nodiscard]] CError* loadState(CInputStream& in);

    // --- External parameters

    std::int32_t getExtParamCount() const noexcept;
    CAudioExtParam* getExtParam(std::int32_t index) const noexcept;

    // --- Programs of the master registry

    CAudioParamRegistry* getParamRegistry() const noexcept { return paramRegistry; }
    std::int32_t getProgramCount() const;
    std::int32_t getCurrentProgram() const;
    // The stored name after its first ':' (the name shown to the host).
    CString getProgramDisplayName(std::int32_t index) const;
    // Selects a program on behalf of the host; the program listener does not echo it back.
    void setCurrentProgram(std::int32_t index);

    // --- Routing and labels (guarded by the wrapper mutex)

    std::recursive_mutex& getWrapperMutex() noexcept { return wrapperMutex; }
    // The host's speaker labels of the main input and sidechain buses; then the routing
    // parameters follow the new layout unless the user has customised them.
    void setHostSpeakerNames(const CStringArray& mainLabels, const CStringArray& sidechainLabels);
    // Rewrites the default routing for the host's layout (changed: the host layout changed).
    void updateChannelNames(bool changed, CAudioParamUndoRecord* undo, CAudioParamChangeQueue* changes);
    void setHostTrackName(const CString& name);

    // --- Window and UI scale

    // Recomputes the window size in pixels from the stored size and the "ui-scale" setting.
    void computeWindowSize();
    bool updateWindowSize();
    [[nodiscard]] bool getMinWindowSize(std::int32_t& width, std::int32_t& height) const;
    // The editor view's new size in pixels.
    void setWindowSize(std::int32_t width, std::int32_t height);
    std::int32_t getWindowWidth() const noexcept { return windowWidth; }
    std::int32_t getWindowHeight() const noexcept { return windowHeight; }
    double getUIScale() const noexcept { return uiScale; }

    // --- Oversampling

    void setupOversampling(bool offline);
    std::int32_t getOversamplingMode() const noexcept { return oversamplingMode; }

    // --- Identity and switches

    const CString& getAppName() const noexcept { return appName; }
    const CString& getVendorName() const noexcept { return vendorName; }
    std::uint32_t getPluginCode() const noexcept { return pluginCode; }
    std::int32_t getVersionMajor() const noexcept { return versionMajor; }
    std::int32_t getVersionMinor() const noexcept { return versionMinor; }
    std::int32_t getVersionPatch() const noexcept { return versionPatch; }
    bool usesSidechain() const noexcept { return useSidechain; }
    bool usesRouting() const noexcept { return useRouting; }
    bool usesHostBpm() const noexcept { return useHostBpm; }
    bool usesWindowResizing() const noexcept { return useWindowResizing; }
    bool isSymmetricIO() const noexcept { return symmetricIO; }
    bool areHostEditsEnabled() const noexcept { return hostEditsEnabled.load(std::memory_order_acquire); }
    CObject* getInstanceRoot() const noexcept { return instanceRoot; }
    CObject* getPluginObject() const noexcept { return pluginObject; }
    CAudioEnv* getAudioEnv() const noexcept { return env; }
    CAudioParamCollector* getParamCollector() const noexcept { return paramCollector; }

    // --- The editor link's data provider (any thread)

    std::uint32_t getIntChannelCount() override;
    std::uint32_t getGroupCount() override;
    std::uint32_t getInputChannelCount() override;
    std::uint32_t getOutputChannelCount() override;
    std::uint32_t getSidechainChannelCount() override;
    double getSampleRate() override;
    void beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;
    void endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element) override;
    // Copies the host's labels into "in-channel-names" as one undoable change.
    void importChannelLabels() override;

    // The master registry's request after it applied values.
    void updateRouting(CAudioParamUndoRecord* undo, CAudioParamChangeQueue& changes) override;

protected:
    // Host notifications arrive on the parameter collector's delivery thread: a binding stops
    // that thread before what the notifications reach goes away (its terminate, its
    // destructor). Later notifications are delivered by the main thread's next release.
    void stopHostNotifications();

    // --- What the binding supplies

    // Tells the host a new value of an external parameter (CAudioExtParamHostBridge).
    void setHostParamValue(std::uint32_t index, double value) override = 0;
    // Reports the registry's current program to the host.
    virtual void notifyProgramChange() = 0;
    virtual void hostBeginEdit(std::int32_t index) = 0;
    virtual void hostEndEdit(std::int32_t index) = 0;
    // Asks the host to take the current window size; the base answers false.
    virtual bool resizeHostWindow();
    virtual void handleMidiEvent(const CAudioEvent& event);
    // Sets the external parameter to the event's value without waiting for its lock; a
    // binding that overrides it calls this one to apply the value.
    virtual void handleParamEvent(const CAudioEvent& event);

private:
    class CProgramChangeListener final : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        void update(const CUpdateMessage* message) override;
    };
    class CWinSizeParamListener final : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        void update(const CUpdateMessage* message) override;
    };

    // A host value that found its parameter busy; applied at the next chunk.
    struct CPendingHostValue {
        double value = 0.0;
        bool pending = false;
    };
    struct CHostFormats {
        CAudioHostBus input, sidechain, output;
    };
    // Set-up steps
    [[nodiscard]] CError* readIdentity(CObject& project);
    [[nodiscard]] CError* acquirePluginCode(const CString& text);
    [[nodiscard]] CError* parseVersion(const CString& text);
    [[nodiscard]] CError* findInstanceObjects();
    // Makes both graphs from their definitions and connects them to the host's input and to
    // each other; destroyGraphs undoes it.
    [[nodiscard]] CError* createGraphs();
    void destroyGraphs() noexcept;
    // The faults of the build just run as an error, or null when it was whole; a failed build
    // marks the graphs unbuilt. `failedAllocations`: the thread's count before the build.
    [[nodiscard]] CError* takeBuildFaults(std::uint64_t failedAllocations);
    void getHostParams(CObject& project);
    // False when memory for the parameters' slots ran out.
    [[nodiscard]] bool bindExtParams();
    // The external parameter bound to that element of the parameter, or -1.
    std::int32_t findExtParamIndex(const CAudioParam& param, std::int32_t group, std::int32_t element) const;

    // Block steps
    void sortEvents() noexcept;
    // Dispatches the events at the current position; returns the chunk length cut at the
    // next event, and whether any was dispatched. Later values that the parameters already
    // have are dispatched with them: they change nothing, so they cut no chunk.
    std::int32_t dispatchDueEvents(std::int32_t chunk, bool& dispatched);
    bool changesNothing(const CAudioEvent& event) const noexcept;
    void retryPendingHostValues();
    void updateBlock(bool first, std::int32_t chunk);
    void convertInput(const CAudioHostBus& bus, std::int32_t channels, std::int32_t chunk, std::int32_t offset,
                      std::int32_t firstPort);
    void convertOutput(const CAudioHostBus& bus, std::int32_t channels, std::int32_t chunk, std::int32_t offset);
    // Counts the block's silent input; true when the silence before it outlasts what the
    // graphs can still give out (latency plus tail), so that they may rest for this block.
    bool mayRest(const CAudioHostBlock& block, std::int32_t mainCount, std::int32_t chainCount, std::int32_t latency,
                 double sampleRate) noexcept;
    // The events of a block that the graphs do not run, and the queued changes, at once.
    void applyEventsAtOnce(bool firstOfBlock, std::int32_t length);
    void fillNoise(double* out, std::int32_t n) noexcept;
    void addNoise(double* out, std::int32_t n) noexcept;
    void runGraphs();
    void finishBlock(std::int32_t latencyBefore);
    // Sets "host-latency-change" to 0.0 when acknowledged, else 1.0, unless its lock is busy
    // (then after the next block).
    void publishLatencyFlag();
    void setParamValue(CAudioParam* param, double value);

    // Objects
    CObject* instanceRoot = nullptr;
    CObject* pluginObject = nullptr;
    CObject* projectObject = nullptr;
    CAudioExtParamList* extParamList = nullptr;
    CAudioParamRegistry* paramRegistry = nullptr;
    CAudioEnv* env = nullptr;
    CAudioInterfaceBase* interfaceBase = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CAudioCCTable* ccTable = nullptr;
    CAudioProcessBase* mainGraph = nullptr;
    CAudioProcessBase* outputGraph = nullptr;
    CModOutput* output = nullptr;
    CAudioBufferPoolSet* poolSet = nullptr;
    CAudioBuildFaults buildFaults;
    CAudioProcessEnv processEnv {};
    // False until the first build and after a failed one: the graphs do not run.
    std::atomic<bool> graphsBuilt { false };
    bool graphsFresh = false; // made and never built yet (main thread)
    bool started = false;
    CAudioBufferPool* pool = nullptr;
    CAudioPortState* mainPorts = nullptr;

    // Identity
    CString appName;
    CString vendorName;
    std::uint32_t pluginCode = 0;
    std::int32_t versionMajor = 0, versionMinor = 0, versionPatch = 0;
    std::int32_t intChannelCount = 0;
    std::int32_t groupCount = 0;
    double tailSeconds = 0.0;

    // Switches
    bool useSidechain = false, vizAlwaysActive = false, symmetricIO = false, useHostBpm = false,
         useHostRecording = false, useWindowResizing = false, useRouting = false, useMidSide = false,
         useDenorm = false;
    std::int32_t autoOversamplingRtMode = 0;

    // Host I/O, guarded by the environment lock
    std::int32_t inputCount = 1; // main plus sidechain
    std::int32_t outputCount = 1;
    std::int32_t sidechainCount = 0;
    bool ioChanged = true;

    // Host state
    // The latency the host last took up or, before it took any, the one the first tick
    // found; guarded by the environment lock, as is every decision on latencyAcknowledged
    // (whose store the flag reads without it).
    static constexpr std::int32_t kNoHostLatency = -1;
    std::int32_t hostLatency = kNoHostLatency;
    std::atomic<bool> latencyAcknowledged { true };
    std::atomic<bool> latencyFlagPending { false };
    double hostTempo = 0.0;
    bool hostRecording = false;
    bool offline = false;
    std::int32_t oversamplingMode = 0;
    std::atomic<bool> hostEditsEnabled { false };
    std::uint32_t reportedDroppedEvents = 0; // main thread
    std::uint64_t reportedFaultSerial = 0;   // main thread: CAudioProcessBase::countedFaultSerial at the last walk

    // Parameters held
    CAudioParam* oversamplingModeParam = nullptr;
    CAudioParam* offlineParam = nullptr;
    CAudioParam* latencyChangeParam = nullptr;
    CAudioParam* trackNameParam = nullptr;
    CAudioParam* bypassParam = nullptr;
    CAudioParam* windowSizeParam = nullptr;
    CAudioParam* hostBpmParam = nullptr;
    CAudioParam* hostRecParam = nullptr;
    CAudioParam* sidechainParam = nullptr;
    CAudioParam* sidechainMuteParam = nullptr;
    CAudioParam* inChannelNamesParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* inRoutingParam = nullptr;
    CAudioParam* groupingParam = nullptr;
    CAudioParam* outRoutingParam = nullptr;
    CAudioParam* msPairsParam = nullptr;

    // Events (audio thread; filled by the binding on the same thread)
    CAudioEvent events[kEventCapacity];
    std::int32_t eventCount = 0;
    std::int32_t eventCursor = 0;
    std::int32_t position = 0;
    std::atomic<std::uint32_t> droppedEvents { 0 };
    CCountedArray<CPendingHostValue> pendingHostValues; // one per external parameter
    bool anyPendingHostValue = false;

    CDenormNoiseState noise;
    // Samples of silent input in a row (audio thread).
    std::int64_t silentSamples = 0;

    // Routing, guarded by the wrapper mutex
    std::recursive_mutex wrapperMutex;
    CStringArray hostMainLabels;
    CStringArray hostSidechainLabels;
    bool hostLabelsSet = false;
    bool hostLayoutDescribed = false;

    // Window
    double uiScale = 1.0;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;

    // What updateBlock takes from the visualisation collector; kept so that its map's
    // nodes are reused.
    CAudioVizCollector::CBlockChanges vizChanges;
    CAudioParamChangeQueue audioChanges;

    CString mainGraphName { "plugin.modMain" };
    CString outputGraphName { "plugin.modOutput" };
    CProgramChangeListener programChangeListener { this };
    CWinSizeParamListener* winSizeListener = nullptr;
};

} // namespace zel
