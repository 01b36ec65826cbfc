/*
 * Adapts the shared audio wrapper to a VST3 host as a single-component effect. The host's set-up
 * calls negotiate buses, sample rate and activation, and rebuild the processing graphs through
 * suspend and resume, while process hands each block's buses and parameter points to the wrapper.
 * Calls back into the host (edits, gestures, program changes, restarts) go out directly only from
 * the thread of the host's run loop while no host call is running; otherwise they wait in atomic
 * flags and per-parameter slots that deliverHostCalls drains from the run loop. CHostCall counts
 * the host calls in progress, and CQuietScope keeps changes the host itself caused from being
 * echoed back as edits. Work held for the main thread (problem lines, offline mode, failed-block
 * counts) is done by serviceMainThread at the start of many host calls.
 */
#include "Audio/VST/AudioWrapperVST3.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/AudioWrapperVST3Parameters.h"
#include "Audio/VST/VstHostEntry.h"
#include "Audio/VST/VstStreams.h"
#include "Audio/VST/VstStrings.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace zel {

using namespace vst;

namespace {

// Labels of the speaker bits 0 to 27; higher bits have none.
constexpr const char* kSpeakerLabels[] = {
    "L",   "R",   "C",   "Lfe", "Ls",  "Rs",   "Lc", "Rc",  "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc",
    "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M",   "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs",
};

// The widest standard arrangement with at most n channels (mono below 2).
SpeakerArrangement standardArrangement(int32 n) noexcept
{
    static constexpr SpeakerArrangement kByCount[] = {
        arrangement::kMono,     arrangement::kMono,     arrangement::kStereo, arrangement::k30Music,
        arrangement::k31Music,  arrangement::k41Music,  arrangement::k51,     arrangement::k61Music,
        arrangement::k71Music,
    };
    // Counts are clamped to the table: 0 and 1 give mono, 5 gives 4.1 music, and 12 gives 7.1
    // music.
    return kByCount[std::clamp(n, 0, 8)];
}

// The labels of the set bits, lowest first.
void labelSpeakers(SpeakerArrangement arr, CStringArray& labels)
{
    labels.clear();
    // A set bit past the table gets an empty label, so the labels still line up one for one with
    // the arrangement's channels.
    for (int bit = 0; bit < 64; ++bit)
        if (arr & (SpeakerArrangement(1) << bit))
            labels.append(bit < int(std::size(kSpeakerLabels)) ? kSpeakerLabels[bit] : "");
}

// The host's pointers of a bus at the block's precision.
CAudioHostBus hostBus(const AudioBusBuffers& bus, bool is64Bit) noexcept
{
    CAudioHostBus host;
    // The block's sample size picks which of the host's two pointer arrays is used.
    host.channels = is64Bit ? reinterpret_cast<void* const*>(bus.channelBuffers64)
                            : reinterpret_cast<void* const*>(bus.channelBuffers32);
    // No pointer array means no channels, and a negative count from the host reads as zero.
    host.channelCount = host.channels ? std::max(bus.numChannels, 0) : 0;
    host.silenceFlags = bus.silenceFlags;
    host.is64Bit = is64Bit;
    return host;
}

// The silence flags of the first n channels.
uint64 allChannels(int32 n) noexcept
{
    // Shifting a 64-bit one by 64 or more is undefined, so full and empty counts are answered
    // directly; 3 channels give binary 111, that is 7.
    return n >= 64 ? ~uint64(0) : n <= 0 ? 0 : (uint64(1) << n) - 1;
}

// The channel count of a negotiated bus; an index the list does not hold, such as a sidechain
// never added, counts 0.
int32 negotiatedChannels(const CVstBusList& list, int32 index) noexcept
{
    const CVstBus* bus = list.at(index);
    return bus ? bus->channelCount : 0;
}

} // namespace

// Factory entry: the host receives the instance through its IAudioProcessor interface.
FUnknown* CAudioWrapperVST3::createInstance(void*)
{
    CAudioWrapperVST3* instance = new CAudioWrapperVST3();
    return instance ? static_cast<IAudioProcessor*>(instance) : nullptr;
}

// Offers the unit-information and channel-context interfaces first, then whatever the
// single-component base answers for.
tresult CAudioWrapperVST3::queryInterface(const TUID iid, void** obj)
{
    if (queryInterfaceIn<IUnitInfo, channelcontext::IInfoListener>(this, iid, obj) == kResultOk)
        return kResultOk;
    return CSingleComponentEffect::queryInterface(iid, obj);
}

// Answers to its own class name, and to the base classes' names only when the caller asks for
// them.
bool CAudioWrapperVST3::isTypeOf(FIDString name, bool askBaseClass) const
{
    if (name && !std::strcmp(name, "CAudioWrapperVST3"))
        return true;
    return askBaseClass && CSingleComponentEffect::isTypeOf(name, true);
}

// --- Set-up

tresult CAudioWrapperVST3::initialize(FUnknown* context)
try {
    // Counted as a running host call, so calls back into the host made during it are queued
    // instead of sent.
    const CHostCall call(*this);
    const tresult result = CSingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    mainThread = std::this_thread::get_id();
    if (!initialised) {
        // A wrapper whose build failed part way (or threw) is not built again: the host gets
        // the same answer every time, and the log told why the first time.
        if (initTried) {
            CSingleComponentEffect::terminate();
            return kResultFalse;
        }
        initTried = true;
        // What the build met on its way is told after why it failed.
        CProblemGroup problems;
        // The allocator's failure count, compared after the build, tells a build that ran out of
        // memory from one whose description is faulty.
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        CError* error = init();
        if (!error) {
            // One slot per external parameter for edits that must wait for the run loop;
            // hostEditCount is set only once the array exists, and a failed allocation becomes an
            // error like any other from init.
            hostEdits = new (std::nothrow) CHostEdit[std::size_t(getExtParamCount())];
            if (hostEdits)
                hostEditCount = getExtParamCount();
            else
                error = addError(nullptr, ZEL_HERE, emptyString,
                                 "@zelstr_CAudioWrapperVST3_initialize_NoMemory No memory for the host's edits.");
        }
        if (error) {
            leadErrors(problems,
                       CZelMemAllocator::failedAllocationCount() != failedAllocations
                           ? "The plug-in could not be built: memory ran out. The host is told so."
                           : "The plug-in could not be built: a part of its description is missing or damaged. The "
                             "host is told so.",
                       *error);
            destroyError(error);
            // The base initialise succeeded, so it is undone before the refusal.
            CSingleComponentEffect::terminate();
            return kResultFalse;
        }
        // A single root unit holding the program list; getUnitInfo hands out this record.
        unitInfo.id = kRootUnitId;
        unitInfo.parentUnitId = kNoParentUnitId;
        copyText(unitInfo.name, "Root");
        unitInfo.programListId = kProgramListId;
        initialised = true;
    }
    // The graphs' first build; a later initialisation tries again after one that failed.
    CProblemGroup problems;
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    // Runs on every initialisation, not only the first, so a graph build that failed earlier is
    // retried after a terminate.
    if (CError* error = start()) {
        leadErrors(problems,
                   CZelMemAllocator::failedAllocationCount() != failedAllocations
                       ? "The plug-in's audio processing could not be built: memory ran out. The host is told so, "
                         "and it is built again when the host next starts the plug-in."
                       : "The plug-in's audio processing could not be built: a part of its description is missing or "
                         "damaged. The host is told so.",
                   *error);
        destroyError(error);
        CSingleComponentEffect::terminate();
        return kResultFalse;
    }
    // Buses are reset to their stereo defaults on each initialisation, before setBusArrangements
    // may change them.
    addBuses();
    if (CError* error = addParameters()) {
        showErrorMessage("The plug-in's parameters could not be listed for the host; the host is told so.",
                         addError(error, ZEL_HERE));
        // Goes through this class's terminate, which also stops notifications and clears the
        // program parameter.
        terminate();
        return kResultFalse;
    }
    // Started last, once the parameters it sends edits for exist.
    startHostRunLoop();
    return kResultOk;
} catch (...) {
    return failedHostCall("initialize", "The plug-in could not be built", "the host is told so", kInternalError);
}

namespace {

// The host's run loop as an object of the host offers it, with a reference; null without one.
linux_host::IRunLoop* runLoopOf(FUnknown* object)
{
    linux_host::IRunLoop* loop = nullptr;
    // A successful query adds a reference, which the caller must release.
    if (!object || object->queryInterface(linux_host::IRunLoop::iid.data(), reinterpret_cast<void**>(&loop)) != kResultOk)
        return nullptr;
    return loop;
}

} // namespace

linux_host::IRunLoop* CAudioWrapperVST3::offeredRunLoop() const
{
    // The component handler's run loop is preferred; the host context is asked only when the
    // handler offers none.
    if (linux_host::IRunLoop* loop = runLoopOf(getComponentHandler()))
        return loop;
    return runLoopOf(getHostContext());
}

void CAudioWrapperVST3::startHostRunLoop()
{
    // Stopped first, so a repeated start, as from setComponentHandler, never leaves two timers.
    stopHostRunLoop();
    linux_host::IRunLoop* loop = offeredRunLoop();
    if (!loop)
        return; // the calls back wait for an editor's run loop
    // hostRunLoopRunning is set only when the timer took, since requestRestart reads it to decide
    // whether a restart can reach the host.
    if (hostRunLoop.start(*loop, *this, kHostCallMilliseconds))
        hostRunLoopRunning.store(true, std::memory_order_release);
    else
        logProblem("The host's run loop refused the timer for calls back into the host.");
    // The reference from the query is given back whether or not the timer started.
    loop->release();
}

void CAudioWrapperVST3::stopHostRunLoop() noexcept
{
    // Cleared before the timer stops, so a requestRestart from another thread falls back to
    // announcing values in the next block.
    hostRunLoopRunning.store(false, std::memory_order_release);
    hostRunLoop.stop();
}

void CAudioWrapperVST3::noteEditorRunLoop(bool running) noexcept
{
    // Editors report their run loops here; requestRestart counts them as a way for a restart to
    // reach the host.
    editorRunLoops.fetch_add(running ? 1 : -1, std::memory_order_acq_rel);
}

tresult CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler)
try {
    const CHostCall call(*this);
    const tresult result = CSingleComponentEffect::setComponentHandler(handler);
    // A new handler may offer a run loop of its own, so the timer is sought again; before
    // initialisation, initialize starts it instead.
    if (initialised)
        startHostRunLoop();
    return result;
} catch (...) {
    return failedHostCall("setComponentHandler", "The plug-in could not connect to the host for its edits",
                          "the host is told so", kInternalError);
}

CAudioWrapperVST3::~CAudioWrapperVST3()
{
    // The timer and notifications stop before hostEdits goes, since deliverHostCalls reads that
    // array from the run loop.
    stopHostRunLoop();
    stopHostNotifications();
    delete[] hostEdits;
}

tresult CAudioWrapperVST3::terminate()
try {
    const CHostCall call(*this);
    // The parameters go now; the host may release us without a terminate.
    stopHostRunLoop();
    stopHostNotifications();
    // Cleared so that program notifications and the unit's program-list queries answer nothing
    // until parameters are listed again.
    programParameter = nullptr;
    return CSingleComponentEffect::terminate();
} catch (...) {
    return failedHostCall("terminate", "The plug-in could not be shut down whole", "the host is told so",
                          kInternalError);
}

void CAudioWrapperVST3::addBuses()
{
    buses.clear();
    // The main buses start stereo, and the sidechain, when the processing uses one, is added
    // inactive as an auxiliary bus; setBusArrangements replaces the audio buses.
    buses.audioInputs.addAudioBus("Audio In", arrangement::kStereo, kMain, BusInfo::kDefaultActive);
    buses.audioOutputs.addAudioBus("Audio Out", arrangement::kStereo, kMain, BusInfo::kDefaultActive);
    if (usesSidechain())
        buses.audioInputs.addAudioBus("Sidechain", arrangement::kStereo, kAux, 0);
    buses.eventInputs.addEventBus("MIDI In", 1, kMain, BusInfo::kDefaultActive);
}

CError* CAudioWrapperVST3::addParameters()
{
    parameters.removeAll();
    const std::int32_t count = getExtParamCount();
    // Parameter ids are the external parameters' indices, which queueParameterChanges,
    // announceValues and setHostParamValue rely on.
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioExtParam* extParam = getExtParam(i);
        // A missing external parameter or a refused add stops the listing with an error naming the
        // index.
        if (!extParam || !parameters.add(CAudioWrapperVST3Parameter::create(*extParam, ParamID(i))))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioWrapperVST3_addParameters_ParamError Unable to add host parameter %1.",
                            CString::fromInt(i));
    }
    // The program parameter comes after the others, under its own id.
    programParameter = CAudioWrapperVST3ProgramParameter::create(*this, kProgramParamId);
    if (!parameters.add(programParameter)) {
        programParameter = nullptr;
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapperVST3_addParameters_ProgramError Unable to add the program parameter.");
    }
    return nullptr;
}

// --- State

tresult CAudioWrapperVST3::setState(IBStream* state)
try {
    const CHostCall call(*this);
    // Held main-thread work, such as problem lines and failed-block reports, is done before the
    // request is handled.
    serviceMainThread();
    if (!state)
        return kInvalidArgument;
    {
        // While the scope is open, parameter changes made by the load are not sent back as edits
        // to the host that is restoring them.
        CQuietScope quiet(*this);
        CInputStreamVST in(*state);
        // What the restore met on its way is told after what became of the settings.
        CProblemGroup problems;
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        if (CError* error = loadState(in)) {
            leadErrors(problems,
                       CZelMemAllocator::failedAllocationCount() != failedAllocations
                           ? "The settings the host restored could not all be applied: memory ran out. Some "
                             "parameters may keep their earlier values; the host is told so."
                           : "The settings the host restored were refused: they are damaged or not this plug-in's. "
                             "The plug-in keeps its settings, and the host is told so.",
                       *error);
            destroyError(error);
            return kResultFalse;
        }
        // The program parameter is set from the loaded current program without notifying anyone;
        // the restart below tells the host to read every value.
        if (programParameter)
            programParameter->setNormalizedQuietly(programParameter->toNormalized(getCurrentProgram()));
    }
    // Requested after the quiet scope closes, so the changes it delivers on closing are already
    // applied.
    requestRestart(kParamValuesChanged);
    return kResultOk;
} catch (...) {
    return failedHostCall("setState", "The settings the host restores could not be read", "the host is told so",
                          kInternalError);
}

tresult CAudioWrapperVST3::getState(IBStream* state)
try {
    const CHostCall call(*this);
    serviceMainThread();
    if (!state)
        return kInvalidArgument;
    COutputStreamVST out(*state);
    if (CError* error = saveState(out)) {
        showErrorMessage("The plug-in's settings could not be saved for the host; the host is told so.",
                         addError(error, ZEL_HERE));
        return kResultFalse;
    }
    return kResultOk;
} catch (...) {
    return failedHostCall("getState", "The plug-in's settings could not be saved for the host", "the host is told so",
                          kInternalError);
}

// --- Editor

IPlugView* CAudioWrapperVST3::createView(FIDString name)
try {
    const CHostCall call(*this);
    serviceMainThread();
    // No editor is made before a successful initialise, nor for any view type but the plug-in's
    // own.
    if (!initialised || !name || std::strcmp(name, kEditorViewType))
        return nullptr;
    return CAudioWrapperVST3Editor::create(*this);
} catch (...) {
    return failedHostCall("createView", "The editor could not be made", "the host is told so",
                          static_cast<IPlugView*>(nullptr));
}

// --- Processor

tresult CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts)
try {
    const CHostCall call(*this);
    // Only the first input and output arrangements are read, plus a second input as sidechain; any
    // further buses are ignored.
    if (numIns < 1 || numOuts < 1 || !inputs || !outputs)
        return kResultFalse;
    const int32 maxChannels = int32(getIntChannelCount());
    SpeakerArrangement inArr = inputs[0];
    SpeakerArrangement outArr = outputs[0];
    int32 in = channelCountOf(inArr);
    int32 out = channelCountOf(outArr);
    // A sidechain is considered only when the processing uses one and the host offers a second
    // input bus.
    const int32 sc = numIns >= 2 && usesSidechain() ? channelCountOf(inputs[1]) : 0;
    SpeakerArrangement scArr = sc >= 1 ? inputs[1] : arrangement::kEmpty;
    bool accepted = true;

    // An input that is empty or wider than the processing allows is replaced by the widest
    // standard layout it supports; with maxChannels 2, a 5.1 request becomes stereo.
    if (in < 1 || in > maxChannels) {
        inArr = standardArrangement(maxChannels);
        in = maxChannels;
        accepted = false;
    }
    if (out > maxChannels) {
        outArr = standardArrangement(maxChannels);
        out = maxChannels;
        accepted = false;
    }
    // A sidechain is capped at stereo.
    if (sc > 2) {
        scArr = arrangement::kStereo;
        accepted = false;
    }
    if (in != out) {
        // Processing that needs as many outputs as inputs gets both at the standard layout for the
        // wider count: 1 in and 2 out become stereo both ways.
        if (isSymmetricIO()) {
            inArr = outArr = standardArrangement(std::max(in, out));
            accepted = false;
        } else if (in != 1 && out != 2) {
            inArr = arrangement::kMono;
            outArr = arrangement::kStereo;
            accepted = false;
        }
    }

    // The buses are rebuilt even when the request is refused, so the host can read back the
    // arrangement that will be used.
    buses.audioInputs.clear();
    buses.audioOutputs.clear();
    buses.audioInputs.addAudioBus("Audio In", inArr, kMain, BusInfo::kDefaultActive);
    buses.audioOutputs.addAudioBus("Audio Out", outArr, kMain, BusInfo::kDefaultActive);
    if (sc > 0)
        buses.audioInputs.addAudioBus("Sidechain", scArr, kAux, 0);

    CStringArray mainLabels;
    CStringArray sidechainLabels;
    // Speaker names come from the main input and sidechain layouts chosen above.
    labelSpeakers(inArr, mainLabels);
    labelSpeakers(scArr, sidechainLabels);
    setHostSpeakerNames(mainLabels, sidechainLabels);
    // A layout that cannot be built refuses the call even when every arrangement was accepted.
    if (refuseForBuild(applyNegotiatedLayout()) != kResultOk)
        return kResultFalse;
    // kResultTrue only when every requested arrangement was taken as it came; otherwise the host
    // is told false and finds the adjusted buses.
    return accepted ? kResultTrue : kResultFalse;
} catch (...) {
    return failedHostCall("setBusArrangements", "The host's channel layout could not be applied", "the host is told so",
                          kInternalError);
}

CError* CAudioWrapperVST3::applyNegotiatedLayout()
{
    // Counts are read back from the buses, so the processing is given whatever setBusArrangements
    // settled on.
    const int32 sidechain = usesSidechain() ? negotiatedChannels(buses.audioInputs, 1) : 0;
    setChannelCounts(negotiatedChannels(buses.audioInputs, 0), sidechain, negotiatedChannels(buses.audioOutputs, 0));
    // Rebuilding costs a suspend and a resume, done only when the counts changed and processing is
    // running.
    if (!isIOChanged() || !isResumed())
        return nullptr; // the next resume applies it
    suspend();
    return resume();
}

// Turns a build error into a host refusal after showing it; no error gives kResultOk.
tresult CAudioWrapperVST3::refuseForBuild(CError* error)
{
    if (!error)
        return kResultOk;
    showErrorMessage("The plug-in could not be set up for processing as the host asked; it stays silent, and the "
                     "host is told so.",
                     addError(error, ZEL_HERE));
    return kResultFalse;
}

tresult CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Both precisions are offered; hostBus picks the matching pointers for each block.
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 CAudioWrapperVST3::getLatencySamples()
try {
    const CHostCall call(*this);
    serviceMainThread();
    // A negative latency from the wrapper is reported as 0, since the host's value is unsigned.
    return uint32(std::max(CAudioWrapper::getLatencySamples(), 0));
} catch (...) {
    return failedHostCall("getLatencySamples", "The plug-in's latency could not be told to the host", "it is told 0",
                          uint32(0));
}

uint32 CAudioWrapperVST3::getTailSamples() { return CAudioWrapper::getTailSamples(); }

tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
try {
    const CHostCall call(*this);
    serviceMainThread();
    // Delay lines and buffers are sized from these: a rate or block size beyond reason would
    // ask for impossible amounts of memory.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate < kMinSampleRate || setup.sampleRate > kMaxSampleRate
        || setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > kMaxBlockSize
        || canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // Suspended before the rate and mode change, so no block runs against half-applied settings;
    // the resume at the end rebuilds with them.
    suspend();
    setSampleRate(setup.sampleRate);
    processMode = setup.processMode;
    // blockProcessMode gets the same value, so serviceMainThread does not see a mode change that
    // is already applied.
    blockProcessMode.store(processMode, std::memory_order_relaxed);
    setOffline(processMode == kOffline);
    CSingleComponentEffect::setupProcessing(setup);
    if (CError* error = applyNegotiatedLayout())
        return refuseForBuild(error);
    return refuseForBuild(resume());
} catch (...) {
    return failedHostCall("setupProcessing", "The host's processing set-up could not be applied", "the host is told so",
                          kInternalError);
}

tresult CAudioWrapperVST3::setActive(TBool state)
try {
    const CHostCall call(*this);
    serviceMainThread();
    // Deactivation needs nothing here; processing is stopped through setProcessing.
    if (!state)
        return kResultOk;
    if (CError* error = applyNegotiatedLayout())
        return refuseForBuild(error);
    // Graphs that a set-up or a block could not build are tried again, and refused again.
    return refuseForBuild(ensureGraphsBuilt());
} catch (...) {
    return failedHostCall("setActive", "The plug-in could not be switched on or off as the host asked",
                          "the host is told so", kInternalError);
}

tresult CAudioWrapperVST3::setProcessing(TBool state)
{
    // VST3 lets a host make this call on its processing thread too, which touches no file: the
    // problem lines there wait for the main thread.
    if (isMainThread())
        return changeProcessing(state);
    const CNoFileLogScope processingThread;
    return changeProcessing(state);
}

tresult CAudioWrapperVST3::changeProcessing(TBool state)
try {
    const CHostCall call(*this);
    serviceMainThread();
    // Stopping suspends; starting resumes, and refuses if the graphs cannot be built.
    if (!state) {
        suspend();
        return kResultOk;
    }
    return refuseForBuild(resume());
} catch (...) {
    return failedHostCall("setProcessing", "Processing could not be started or stopped as the host asked",
                          "the host is told so", kInternalError);
}

int32 CAudioWrapperVST3::pickQueuePoints(int32 count, int32 (&indices)[kMaxPointsPerQueue]) noexcept
{
    // At most kMaxPointsPerQueue points are kept, spread over the queue and always ending at its
    // last point, so the block's final value is never dropped. With a cap of 4, ten points give
    // indices 0, 2, 5 and 9; a count within the cap keeps every point, and a negative count keeps
    // none.
    const int32 n = std::clamp(count, 0, kMaxPointsPerQueue);
    for (int32 k = 0; k < n - 1; ++k)
        indices[k] = int32(std::int64_t(k) * count / n);
    if (n > 0)
        indices[n - 1] = count - 1;
    return n;
}

void CAudioWrapperVST3::queueParameterChanges(IParameterChanges& changes)
{
    const int32 extParamCount = getExtParamCount();
    const int32 queueCount = changes.getParameterCount();
    for (int32 q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
        // Only ids of external parameters are queued; other ids and null queues are skipped.
        if (!queue || queue->getParameterId() >= ParamID(extParamCount))
            continue;
        int32 picked[kMaxPointsPerQueue];
        const int32 n = pickQueuePoints(queue->getPointCount(), picked);
        for (int32 k = 0; k < n; ++k) {
            CAudioEvent event;
            // A point that cannot be read, or that carries a non-finite value, is dropped rather
            // than passed to the processing.
            if (queue->getPoint(picked[k], event.offset, event.value) != kResultOk || !std::isfinite(event.value))
                continue;
            event.type = CAudioEvent::kParam;
            event.index = std::int32_t(queue->getParameterId());
            queueEvent(event);
        }
    }
}

bool CAudioWrapperVST3::takeBuses(ProcessData& data, CAudioHostBlock& block)
{
    // Without a main input and output there is nothing to take, and the caller silences the
    // outputs instead.
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
        return false;
    // The instance keeps the agreed layout whatever the host passes: channels it does not
    // pass read as silence, extra ones are neither read nor written (extra outputs are
    // zeroed). A sidechain flagged all silent is read as silence.
    const bool is64Bit = data.symbolicSampleSize == kSample64;
    if (data.numInputs >= 2 && data.inputs[1].numChannels >= 1) {
        const AudioBusBuffers& sidechain = data.inputs[1];
        // A sidechain is taken only when at least one of its channels is not flagged silent: 2
        // channels flagged 3 are left out, leaving block.sidechain untouched.
        const uint64 all = allChannels(sidechain.numChannels);
        if ((sidechain.silenceFlags & all) != all)
            block.sidechain = hostBus(sidechain, is64Bit);
    }
    block.input = hostBus(data.inputs[0], is64Bit);
    block.output = hostBus(data.outputs[0], is64Bit);
    return true;
}

namespace {

// Zeroes every output bus of a block that has no input to process, and flags it silent.
void silenceOutputs(ProcessData& data) noexcept
{
    // Nothing is zeroed without samples or an output array.
    if (data.numSamples <= 0 || !data.outputs)
        return;
    const bool is64Bit = data.symbolicSampleSize == kSample64;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        const CAudioHostBus host = hostBus(bus, is64Bit);
        for (int32 c = 0; c < host.channelCount; ++c) {
            // Null channel pointers are skipped; the byte count follows the block's sample size.
            if (void* channel = host.channels[c])
                std::memset(channel, 0, std::size_t(data.numSamples) * (is64Bit ? sizeof(double) : sizeof(float)));
        }
        bus.silenceFlags = allChannels(host.channelCount);
    }
}

} // namespace

tresult CAudioWrapperVST3::process(ProcessData& data)
{
    // The audio thread writes nothing to file for the whole block.
    const CNoFileLogScope processingThread;
    return processBlock(data);
}

tresult CAudioWrapperVST3::processBlock(ProcessData& data)
try {
    // A mode other than the one set up is applied by the main thread (its parameters wait
    // for locks and read settings).
    blockProcessMode.store(data.processMode, std::memory_order_relaxed);
    // The host's tempo is taken only when the processing uses it and the block carries a context.
    if (data.processContext && usesHostBpm())
        setHostTempo(data.processContext->tempo);
    if (data.inputParameterChanges)
        queueParameterChanges(*data.inputParameterChanges);
    // Values go out through this block's output changes only when a restart could not reach the
    // host; the flag is taken, so they go once.
    if (data.outputParameterChanges && valuesToAnnounce.exchange(false, std::memory_order_acq_rel))
        announceValues(*data.outputParameterChanges);

    // A block without buses or samples still applies the changes it carries, so that they
    // do not pile up between audio blocks.
    CAudioHostBlock block;
    const bool hasBuses = takeBuses(data, block);
    if (hasBuses)
        block.sampleCount = std::max(data.numSamples, 0);
    else
        silenceOutputs(data);
    const bool silent = CAudioWrapper::process(block);
    if (hasBuses)
        data.outputs[0].silenceFlags = silent ? allChannels(data.outputs[0].numChannels) : 0;
    return kResultOk;
} catch (...) {
    // An exception in a block leaves its outputs silent and is counted rather than rethrown, and
    // serviceMainThread reports the count later; the host is still told kResultOk.
    silenceOutputs(data);
    failedBlocks.fetch_add(1, std::memory_order_relaxed);
    return kResultOk;
}

void CAudioWrapperVST3::announceValues(IParameterChanges& changes) noexcept
{
    // The host has the values once the block reports them: a restart asking it to read them
    // again would be one for values it already has. Cleared before the values are read, so
    // that a request made after them keeps its restart.
    pendingRestartFlags.fetch_and(~kParamValuesChanged, std::memory_order_acq_rel);
    // Each external parameter gets one point at offset 0 with its current normalized value; a
    // parameter not found, or a queue the host will not add, is skipped.
    for (int32 i = 0; i < hostEditCount; ++i) {
        const CVstParameter* parameter = parameters.find(ParamID(i));
        int32 index = 0;
        IParamValueQueue* queue = parameter ? changes.addParameterData(ParamID(i), index) : nullptr;
        if (queue)
            queue->addPoint(0, parameter->getNormalized(), index);
    }
}

// --- Unit information

tresult CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    // Only one unit exists, at index 0.
    if (unitIndex != 0)
        return kResultFalse;
    info = unitInfo;
    return kResultOk;
}

tresult CAudioWrapperVST3::selectUnit(UnitID unitId)
{
    if (unitId != kRootUnitId)
        return kResultFalse;
    // Only the root unit can be selected.
    selectedUnit = unitId;
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0 || !programParameter)
        return kResultFalse;
    info.id = kProgramListId;
    copyText(info.name, "Programs");
    // The count comes from the program parameter, so the list is unavailable once terminate clears
    // it.
    info.programCount = programParameter->getProgramCount();
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
try {
    if (listId != kProgramListId || !programParameter || !name)
        return kResultFalse;
    // The name is the program parameter's display text for that program's normalized value.
    programParameter->toString(programParameter->toNormalized(programIndex), name);
    return kResultOk;
} catch (...) {
    return failedHostCall("getProgramName", "A program's name could not be given to the host", "the host is told so",
                          kInternalError);
}

// --- Channel context

tresult CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
try {
    String128 name {};
    // sizeof gives the buffer's size in bytes, as the attribute list expects; without a name the
    // call still succeeds.
    if (list && list->getString(channelcontext::kChannelNameKey, name, sizeof name) == kResultTrue)
        setHostTrackName(readText(name, int32(std::size(name))));
    return kResultTrue;
} catch (...) {
    return failedHostCall("setChannelContextInfos", "The host's track name could not be taken",
                          "the plug-in goes on without it", kResultTrue);
}

// --- Values the host reads and sets

ParamValue CAudioWrapperVST3::getParamNormalized(ParamID id)
try {
    const CHostCall call(*this);
    serviceMainThread();
    return CSingleComponentEffect::getParamNormalized(id);
} catch (...) {
    return failedHostCall("getParamNormalized", "A parameter's value could not be given to the host", "it reads 0",
                          ParamValue(0.0));
}

tresult CAudioWrapperVST3::setParamNormalized(ParamID id, ParamValue value)
try {
    const CHostCall call(*this);
    serviceMainThread();
    // Non-finite values are refused before they reach a parameter.
    if (!std::isfinite(value))
        return kResultFalse;
    tresult result;
    {
        // The host set this value itself, so the change is not echoed back to it as an edit.
        CQuietScope quiet(*this);
        result = CSingleComponentEffect::setParamNormalized(id, value);
    }
    // A program brings values of its own, which the host learns by reading them.
    if (id == kProgramParamId && result == kResultTrue)
        requestRestart(kParamValuesChanged);
    return result;
} catch (...) {
    return failedHostCall("setParamNormalized", "A parameter change from the host could not be applied",
                          "the host is told so", kInternalError);
}

CAudioWrapperVST3::CQuietScope::CQuietScope(CAudioWrapperVST3& owner) noexcept : owner(owner)
{
    // Scopes nest: quietChanges counts them, and any count above zero holds back edits and program
    // notifications.
    owner.quietChanges.fetch_add(1, std::memory_order_acq_rel);
}

CAudioWrapperVST3::CQuietScope::~CQuietScope()
{
    // Changes handed off to the collector are delivered before the count drops, so they too stay
    // quiet.
    if (CAudioParamCollector* collector = owner.getParamCollector())
        collector->deliverHandedOff();
    owner.quietChanges.fetch_sub(1, std::memory_order_acq_rel);
}

CAudioWrapperVST3::CHostCall::CHostCall(CAudioWrapperVST3& owner) noexcept : owner(owner)
{
    // While any host call is running, mayCallHost is false and calls back into the host are queued
    // instead.
    owner.hostCallsRunning.fetch_add(1, std::memory_order_acq_rel);
}

CAudioWrapperVST3::CHostCall::~CHostCall() { owner.hostCallsRunning.fetch_sub(1, std::memory_order_acq_rel); }

// --- Towards the host

void CAudioWrapperVST3::serviceMainThread()
{
    // Does nothing before initialisation or off the main thread.
    if (!initialised || !isMainThread())
        return;
    writeHeldProblemLines();
    const bool offline = blockProcessMode.load(std::memory_order_relaxed) == kOffline;
    // A block that ran in a mode other than the one applied switches the wrapper's offline setting
    // here, on the main thread.
    if (offline != (processMode == kOffline)) {
        processMode = offline ? kOffline : kRealtime;
        setOffline(offline);
    }
    reportAudioThreadEvents();
    // The counter only grows, and the difference since the last report is logged: 5 failed blocks
    // after 3 reported logs 2. Unsigned subtraction keeps the difference right across wraparound.
    const std::uint32_t failed = failedBlocks.load(std::memory_order_relaxed);
    if (failed != reportedFailedBlocks) {
        logProblemFormatted("%u blocks of audio could not be processed; they were left silent.",
                            unsigned(failed - reportedFailedBlocks));
        reportedFailedBlocks = failed;
    }
}

void CAudioWrapperVST3::serviceRunLoop()
{
    // Recorded on every tick, because mayCallHost allows calls back only on this thread.
    runLoopThread.store(std::this_thread::get_id(), std::memory_order_release);
    if (!initialised || !mayCallHost())
        return;
    // The host may let go of the instance from inside one of the calls below (or one of them
    // may throw).
    addRef();
    const struct CReleaseAtEnd {
        CAudioWrapperVST3& instance;
        ~CReleaseAtEnd() { instance.release(); }
    } keptAlive { *this };
    // Main-thread work first, then the held calls to the host.
    serviceMainThread();
    deliverHostCalls();
}

bool CAudioWrapperVST3::mayCallHost() const noexcept
{
    return hostCallsRunning.load(std::memory_order_acquire) == 0
        && runLoopThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void CAudioWrapperVST3::requestRestart(int32 flags) noexcept
{
    // Flags accumulate until deliverHostCalls sends them in one restart.
    pendingRestartFlags.fetch_or(flags, std::memory_order_acq_rel);
    // Without a run loop the restart may wait for ever: the host learns the values from the
    // next block instead (a run loop found meanwhile sends the restart all the same).
    const bool noRunLoop = !hostRunLoopRunning.load(std::memory_order_acquire)
        && editorRunLoops.load(std::memory_order_acquire) == 0;
    if ((flags & kParamValuesChanged) && noRunLoop)
        valuesToAnnounce.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::deliverHostCalls()
{
    // The program change goes first, then queued edits and gesture closes, then the restart, so a
    // close follows the value it ends and the host rereads values only after the edits.
    if (programChangePending.exchange(false, std::memory_order_acq_rel))
        sendProgramChange();
    if (anyHostEdit.exchange(false, std::memory_order_acq_rel)) {
        for (std::int32_t i = 0; i < hostEditCount; ++i) {
            CHostEdit& edit = hostEdits[i];
            if (edit.pending.exchange(false, std::memory_order_acq_rel))
                sendEdit(ParamID(i), edit.value.load(std::memory_order_relaxed));
            // A close is sent only for a gesture the host saw open.
            if (edit.closePending.exchange(false, std::memory_order_acq_rel) && edit.gestureOpen) {
                edit.gestureOpen = false;
                endEdit(ParamID(i));
            }
        }
    }
    if (const int32 flags = pendingRestartFlags.exchange(0, std::memory_order_acq_rel)) {
        if (IComponentHandler* handler = getComponentHandler()) {
            // A restart that will reach the host makes the fallback announcement in a block
            // unnecessary.
            if (flags & kParamValuesChanged)
                valuesToAnnounce.store(false, std::memory_order_release);
            handler->restartComponent(flags);
        }
    }
}

void CAudioWrapperVST3::sendEdit(ParamID id, ParamValue value)
{
    // An edit inside an open gesture is sent alone; otherwise it gets a begin and an end of its
    // own.
    const bool inGesture = id < ParamID(hostEditCount) && hostEdits[id].gestureOpen;
    if (!inGesture)
        beginEdit(id);
    performEdit(id, value);
    if (!inGesture)
        endEdit(id);
}

void CAudioWrapperVST3::setHostParamValue(std::uint32_t index, double value)
{
    // The host parameter always shows the new value, quietly, even when no edit is sent.
    if (CVstParameter* parameter = parameters.find(ParamID(index)))
        parameter->setNormalizedQuietly(value);
    // No edit is sent while edits are off, during a quiet scope, or for an index without a slot.
    if (!areHostEditsEnabled() || quietChanges.load(std::memory_order_acquire) > 0
        || index >= std::uint32_t(hostEditCount))
        return;
    if (mayCallHost()) {
        // What waits goes first: a value queued before this one must not follow it.
        deliverHostCalls();
        sendEdit(ParamID(index), value);
        return;
    }
    // Each parameter has one slot, so only the latest waiting value is sent: 0.2 then 0.7 queued
    // before a tick send 0.7.
    CHostEdit& edit = hostEdits[index];
    edit.value.store(value, std::memory_order_relaxed);
    edit.pending.store(true, std::memory_order_release);
    // Set after the slot, so a drain that sees the flag finds the value.
    anyHostEdit.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::notifyProgramChange()
{
    if (!programParameter)
        return;
    // The program parameter follows the program even in a quiet scope; only the notification is
    // held back.
    programParameter->setNormalizedQuietly(programParameter->toNormalized(getCurrentProgram()));
    if (quietChanges.load(std::memory_order_acquire) > 0)
        return;
    if (mayCallHost())
        sendProgramChange();
    else
        programChangePending.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::sendProgramChange()
{
    if (!programParameter)
        return;
    const ParamValue value = programParameter->getNormalized();
    sendEdit(kProgramParamId, value);
    IComponentHandler* handler = getComponentHandler();
    IUnitHandler* unitHandler = nullptr;
    if (handler && handler->queryInterface(IUnitHandler::iid.data(), reinterpret_cast<void**>(&unitHandler)) == kResultOk
        && unitHandler) {
        // The whole program list is marked changed, so the host rereads the names.
        unitHandler->notifyProgramListChange(kProgramListId, kAllProgramInvalid);
        unitHandler->release();
    }
}

void CAudioWrapperVST3::hostBeginEdit(std::int32_t index) { setGesture(index, true); }

void CAudioWrapperVST3::hostEndEdit(std::int32_t index) { setGesture(index, false); }

void CAudioWrapperVST3::setGesture(std::int32_t index, bool open)
{
    // Indices without an edit slot get no gesture.
    if (index < 0 || index >= hostEditCount)
        return;
    // A gesture that cannot be told now is left out: its values go in gestures of their own,
    // and one the host saw open is closed with them.
    if (!mayCallHost()) {
        // Off the run loop, an opening is dropped and a closing is queued; deliverHostCalls sends
        // the close only if the host saw the opening.
        if (!open) {
            hostEdits[index].closePending.store(true, std::memory_order_release);
            anyHostEdit.store(true, std::memory_order_release);
        }
        return;
    }
    // Edits raised before the gesture go first.
    deliverHostCalls();
    CHostEdit& edit = hostEdits[index];
    if (edit.gestureOpen == open)
        return; // the host never saw it open, or sees it open already
    edit.gestureOpen = open;
    if (open)
        beginEdit(ParamID(index));
    else
        endEdit(ParamID(index));
}

void CAudioWrapperVST3::handleParamEvent(const CAudioEvent& event)
{
    // The host parameter shows the value without passing it on: the instance applies it
    // below without waiting for the parameter's lock, which the audio thread must not do.
    if (CVstParameter* parameter = parameters.find(ParamID(event.index)))
        parameter->setNormalizedQuietly(event.value);
    // The wrapper then applies the value itself.
    CAudioWrapper::handleParamEvent(event);
}

} // namespace zel
