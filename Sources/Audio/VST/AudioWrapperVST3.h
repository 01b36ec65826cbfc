#pragma once

// The VST3 face of a plug-in instance: component, audio processor and edit controller in one
// object, with unit information (one root unit with the program list) and the host's
// channel context.
//
// Threads: the thread that initialises the instance is the host's main thread. The instance
// learns the agreed layout, sample rate and process mode there, before it resumes, so that
// the audio thread rebuilds nothing. The host's own changes (a state, a program, a value it
// sets) update the controller quietly.
//
// Calls back into the host (edits, program notices, restartComponent) are never made from
// inside a call the host is making into the instance: hosts hold their own locks there. They
// go out on the thread that runs the host's run loop, from a timer on it: the run loop that
// the component handler offers, else the one the host context offers, and the open editor's
// (its frame's first). Until one of them runs they wait, flags and values coalesced. Raised
// on that thread outside the host's calls (the editor's own edits), they go out at once, so
// that gestures keep their order.
//
// A host that offers no run loop at all, with no editor open, still learns the values a
// program or a state brought: the next processed block reports them among its output
// parameter changes, the processor's own channel for values that changed on its side. A
// restart is asked for only while the host's view of the values is stale: once a block has
// reported them, an editor's run loop that appears later sends none (a host that reads every
// value again may take a rounding of its own for a change of the session).

#include "Audio/VST/VstHostInterfaces.h"
#include "Audio/VST/VstHostRunLoop.h"
#include "Audio/VST/VstSingleComponentEffect.h"
#include "Audio/Wrapper/AudioWrapper.h"

#include <atomic>
#include <thread>

namespace zel {

class CAudioWrapperVST3ProgramParameter;

// Instances come from the framework's allocator (the wrapper is a CCheckedObject); the last
// release returns them to it.
class CAudioWrapperVST3 final : public vst::CSingleComponentEffect,
                                public vst::IUnitInfo,
                                public vst::channelcontext::IInfoListener,
                                public CAudioWrapper,
                                private vst::CHostRunLoopClient {
public:
    static constexpr vst::ParamID kProgramParamId = 999;
    static constexpr vst::ProgramListID kProgramListId = 999;
    // Host automation points taken per parameter and block.
    static constexpr vst::int32 kMaxPointsPerQueue = 32;
    static constexpr double kMinSampleRate = 1000.0;
    static constexpr double kMaxSampleRate = 1536000.0;
    static constexpr vst::int32 kMaxBlockSize = 1 << 20;
    // The period of the timer on the host context's run loop that sends the queued calls.
    static constexpr vst::linux_host::TimerInterval kHostCallMilliseconds = 20;

    // The points of a queue of count points that become events, in order: n - 1 spread
    // evenly, then the last one (n = min(count, kMaxPointsPerQueue)). Returns n.
    static vst::int32 pickQueuePoints(vst::int32 count, vst::int32 (&indices)[kMaxPointsPerQueue]) noexcept;

    // The factory's create function: a new instance as its IAudioProcessor with one
    // reference, or null.
    static vst::FUnknown* createInstance(void* context);

    // --- FUnknown: one count for every interface

    vst::tresult queryInterface(const vst::TUID iid, void** obj) override;
    vst::uint32 addRef() override { return CSingleComponentEffect::addRef(); }
    vst::uint32 release() override { return CSingleComponentEffect::release(); }

    bool isTypeOf(vst::FIDString name, bool askBaseClass) const override;

    // --- Component and controller

    // Builds the instance on the first successful call; declares buses and parameters on
    // every call (terminate removes them).
    vst::tresult initialize(vst::FUnknown* context) override;
    vst::tresult terminate() override;
    vst::tresult setState(vst::IBStream* state) override;
    vst::tresult getState(vst::IBStream* state) override;
    vst::tresult setActive(vst::TBool state) override;
    vst::ParamValue getParamNormalized(vst::ParamID id) override;
    // Values that are not finite are ignored (kResultFalse).
    vst::tresult setParamNormalized(vst::ParamID id, vst::ParamValue value) override;
    // The editor for the name "editor" (compared exactly), else null.
    vst::IPlugView* createView(vst::FIDString name) override;
    // Keeps the handler, and moves the timer for calls back onto its run loop when it offers
    // one.
    vst::tresult setComponentHandler(vst::IComponentHandler* handler) override;

    // --- Processor

    vst::tresult setBusArrangements(vst::SpeakerArrangement* inputs, vst::int32 numIns,
                                    vst::SpeakerArrangement* outputs, vst::int32 numOuts) override;
    vst::tresult canProcessSampleSize(vst::int32 symbolicSampleSize) override;
    vst::uint32 getLatencySamples() override;
    // Refuses a sample rate that is not finite or outside kMinSampleRate..kMaxSampleRate, a
    // block size outside 1..kMaxBlockSize and an unknown sample size.
    vst::tresult setupProcessing(vst::ProcessSetup& setup) override;
    vst::tresult setProcessing(vst::TBool state) override;
    // A block that fails (it must not, but nothing thrown may reach the host's audio thread)
    // is silent; the main thread logs it.
    vst::tresult process(vst::ProcessData& data) override;
    vst::uint32 getTailSamples() override;

    // --- Unit information

    vst::int32 getUnitCount() override { return 1; }
    vst::tresult getUnitInfo(vst::int32 unitIndex, vst::UnitInfo& info) override;
    vst::int32 getProgramListCount() override { return 1; }
    vst::tresult getProgramListInfo(vst::int32 listIndex, vst::ProgramListInfo& info) override;
    vst::tresult getProgramName(vst::ProgramListID listId, vst::int32 programIndex, vst::String128 name) override;
    vst::tresult getProgramInfo(vst::ProgramListID, vst::int32, const vst::char8*, vst::String128) override
    {
        return vst::kResultFalse;
    }
    vst::tresult hasProgramPitchNames(vst::ProgramListID, vst::int32) override { return vst::kResultFalse; }
    vst::tresult getProgramPitchName(vst::ProgramListID, vst::int32, vst::int16, vst::String128) override
    {
        return vst::kResultFalse;
    }
    vst::UnitID getSelectedUnit() override { return selectedUnit; }
    vst::tresult selectUnit(vst::UnitID unitId) override;
    vst::tresult getUnitByBus(vst::MediaType, vst::BusDirection, vst::int32, vst::int32, vst::UnitID&) override
    {
        return vst::kResultFalse;
    }
    vst::tresult setUnitProgramData(vst::int32, vst::int32, vst::IBStream*) override { return vst::kResultFalse; }

    // --- Channel context

    // Takes the track's "channel name" as the host track name; always kResultTrue.
    vst::tresult setChannelContextInfos(vst::IAttributeList* list) override;

    // --- The editor's run loop

    // Run by an open editor's run loop, on the host's run loop thread: sends what waits for
    // the host.
    void serviceFromEditor() { serviceRunLoop(); }
    // The host's run loop as the component handler, else the host context, offers it, with a
    // reference; null when neither does.
    vst::linux_host::IRunLoop* offeredRunLoop() const;
    // An editor's run loop started or stopped serving the calls back.
    void noteEditorRunLoop(bool running) noexcept;

protected:
    // --- Towards the host

    void setHostParamValue(std::uint32_t index, double value) override;
    void notifyProgramChange() override;
    void hostBeginEdit(std::int32_t index) override;
    void hostEndEdit(std::int32_t index) override;
    void handleParamEvent(const CAudioEvent& event) override;

private:
    // An edit towards the host that waits to be sent, and the gesture state of one.
    struct CHostEdit {
        std::atomic<double> value { 0.0 };
        std::atomic<bool> pending { false };
        std::atomic<bool> closePending { false }; // the editor ended a gesture meanwhile
        bool gestureOpen = false;                 // run loop thread
    };
    // One call of the host into the instance, for as long as it runs.
    class CHostCall {
    public:
        explicit CHostCall(CAudioWrapperVST3& owner) noexcept;
        ~CHostCall();
        CHostCall(const CHostCall&) = delete;
        CHostCall& operator=(const CHostCall&) = delete;

    private:
        CAudioWrapperVST3& owner;
    };
    // The host's own change in progress: what it causes is not echoed as edits. At its end
    // the changes it queued are delivered, still quietly.
    class CQuietScope {
    public:
        explicit CQuietScope(CAudioWrapperVST3& owner) noexcept;
        ~CQuietScope();
        CQuietScope(const CQuietScope&) = delete;
        CQuietScope& operator=(const CQuietScope&) = delete;

    private:
        CAudioWrapperVST3& owner;
    };

    CAudioWrapperVST3() noexcept = default;
    ~CAudioWrapperVST3() override;

    void addBuses();
    [[nodiscard]] CError* addParameters();
    // Queues the picked points of each external parameter's queue as events.
    void queueParameterChanges(vst::IParameterChanges& changes);
    // The host's buses of a block; false when it carries no input or no output bus.
    bool takeBuses(vst::ProcessData& data, CAudioHostBlock& block);
    vst::tresult changeProcessing(vst::TBool state);
    vst::tresult processBlock(vst::ProcessData& data);
    // Tells the instance the agreed channel counts; a changed layout is applied here, on the
    // main thread, by a suspend and resume when processing is on: the resume's error.
    [[nodiscard]] CError* applyNegotiatedLayout();
    // kResultOk without an error; with one, logs it (the graphs could not be built) and
    // answers kResultFalse.
    vst::tresult refuseForBuild(CError* error);

    bool isMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
    // The main thread's share of work left by the audio thread: a process mode that changed
    // in a block, what the audio thread counted and the problem lines it left.
    void serviceMainThread();

    // The timer that runs serviceRunLoop, on offeredRunLoop() when there is one.
    void startHostRunLoop();
    void stopHostRunLoop() noexcept;
    void onHostTimer() override { serviceRunLoop(); }
    void onHostDescriptor(vst::linux_host::FileDescriptor) override {}
    void serviceRunLoop();
    // On the run loop's thread while none of the host's calls into the instance runs.
    bool mayCallHost() const noexcept;
    // Sends what waits: the program notice, edits and gesture ends, restart flags.
    void deliverHostCalls();
    void requestRestart(vst::int32 flags) noexcept;
    // On the audio thread: the external parameters' values as the block's output changes.
    void announceValues(vst::IParameterChanges& changes) noexcept;
    // The editor's begin (open) or end of a gesture on an external parameter.
    void setGesture(std::int32_t index, bool open);
    // performEdit, inside a gesture of its own unless one is open.
    void sendEdit(vst::ParamID id, vst::ParamValue value);
    void sendProgramChange();

    std::thread::id mainThread;
    std::atomic<std::thread::id> runLoopThread {}; // where the host's run loop last ran us
    std::atomic<std::int32_t> hostCallsRunning { 0 };
    std::atomic<vst::int32> pendingRestartFlags { 0 };
    vst::CHostRunLoopLink hostRunLoop;
    std::atomic<bool> hostRunLoopRunning { false };
    std::atomic<std::int32_t> editorRunLoops { 0 };
    std::atomic<bool> valuesToAnnounce { false }; // by the next block, for want of a run loop
    std::atomic<std::uint32_t> failedBlocks { 0 };
    std::uint32_t reportedFailedBlocks = 0; // main thread
    CHostEdit* hostEdits = nullptr; // one per external parameter
    std::int32_t hostEditCount = 0;
    std::atomic<bool> anyHostEdit { false };
    std::atomic<bool> programChangePending { false };
    std::atomic<std::int32_t> quietChanges { 0 };
    std::int32_t processMode = 0;                  // as set up (main thread)
    std::atomic<std::int32_t> blockProcessMode { 0 }; // as the last block said

    bool initialised = false;
    bool initTried = false; // the wrapper's build ran, whatever came of it
    vst::UnitInfo unitInfo {};
    vst::UnitID selectedUnit = vst::kRootUnitId;
    CAudioWrapperVST3ProgramParameter* programParameter = nullptr; // owned by the container
};

} // namespace zel
