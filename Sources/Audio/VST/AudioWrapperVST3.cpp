#include "Audio/VST/AudioWrapperVST3.h"

#include "Audio/AudioExtParam.h"
#include "Audio/VST/AudioWrapperVST3Parameters.h"
#include "Audio/VST/VstStreams.h"
#include "Audio/VST/VstStrings.h"
#include "Core/Error.h"

#include <algorithm>
#include <cstring>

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
    return kByCount[std::clamp(n, 0, 8)];
}

// The labels of the set bits, lowest first.
void labelSpeakers(SpeakerArrangement arr, CStringArray& labels)
{
    labels.clear();
    for (int bit = 0; bit < 64; ++bit)
        if (arr & (SpeakerArrangement(1) << bit))
            labels.append(bit < int(std::size(kSpeakerLabels)) ? kSpeakerLabels[bit] : "");
}

// The host's pointers of a bus at the block's precision.
CAudioHostBus hostBus(const AudioBusBuffers& bus, bool is64Bit) noexcept
{
    CAudioHostBus host;
    host.channels = is64Bit ? reinterpret_cast<void* const*>(bus.channelBuffers64)
                            : reinterpret_cast<void* const*>(bus.channelBuffers32);
    host.channelCount = host.channels ? std::max(bus.numChannels, 0) : 0;
    host.is64Bit = is64Bit;
    return host;
}

int32 negotiatedChannels(const CVstBusList& list, int32 index) noexcept
{
    const CVstBus* bus = list.at(index);
    return bus ? bus->channelCount : 0;
}

} // namespace

FUnknown* CAudioWrapperVST3::createInstance(void*)
{
    CAudioWrapperVST3* instance = new CAudioWrapperVST3();
    return instance ? static_cast<IAudioProcessor*>(instance) : nullptr;
}

tresult CAudioWrapperVST3::queryInterface(const TUID iid, void** obj)
{
    if (queryInterfaceIn<IUnitInfo, channelcontext::IInfoListener>(this, iid, obj) == kResultOk)
        return kResultOk;
    return CSingleComponentEffect::queryInterface(iid, obj);
}

bool CAudioWrapperVST3::isTypeOf(FIDString name, bool askBaseClass) const
{
    if (name && !std::strcmp(name, "CAudioWrapperVST3"))
        return true;
    return askBaseClass && CSingleComponentEffect::isTypeOf(name, true);
}

// --- Set-up

tresult CAudioWrapperVST3::initialize(FUnknown* context)
{
    const tresult result = CSingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    if (!initialised) {
        if (CError* error = init()) {
            showErrorMessage(addError(error, ZEL_HERE));
            CSingleComponentEffect::terminate();
            return kResultFalse;
        }
        start();
        unitInfo.id = kRootUnitId;
        unitInfo.parentUnitId = kNoParentUnitId;
        copyText(unitInfo.name, "Root");
        unitInfo.programListId = kProgramListId;
        initialised = true;
    }
    addBuses();
    if (CError* error = addParameters()) {
        showErrorMessage(addError(error, ZEL_HERE));
        terminate();
        return kResultFalse;
    }
    return kResultOk;
}

CAudioWrapperVST3::~CAudioWrapperVST3() { stopHostNotifications(); }

tresult CAudioWrapperVST3::terminate()
{
    // The parameters go now; the host may release us without a terminate.
    stopHostNotifications();
    programParameter = nullptr;
    return CSingleComponentEffect::terminate();
}

void CAudioWrapperVST3::addBuses()
{
    buses.clear();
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
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioExtParam* extParam = getExtParam(i);
        if (!extParam || !parameters.add(CAudioWrapperVST3Parameter::create(*extParam, ParamID(i))))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CAudioWrapperVST3_addParameters_ParamError Unable to add host parameter %1.",
                            CString::fromInt(i));
    }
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
{
    if (!state)
        return kInvalidArgument;
    CInputStreamVST in(*state);
    if (CError* error = loadState(in)) {
        showErrorMessage(addError(error, ZEL_HERE));
        return kResultFalse;
    }
    return kResultOk;
}

tresult CAudioWrapperVST3::getState(IBStream* state)
{
    if (!state)
        return kInvalidArgument;
    COutputStreamVST out(*state);
    if (CError* error = saveState(out)) {
        showErrorMessage(addError(error, ZEL_HERE));
        return kResultFalse;
    }
    return kResultOk;
}

// --- Processor

tresult CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts)
{
    if (numIns < 1 || numOuts < 1 || !inputs || !outputs)
        return kResultFalse;
    const int32 maxChannels = int32(getIntChannelCount());
    SpeakerArrangement inArr = inputs[0];
    SpeakerArrangement outArr = outputs[0];
    int32 in = channelCountOf(inArr);
    int32 out = channelCountOf(outArr);
    const int32 sc = numIns >= 2 && usesSidechain() ? channelCountOf(inputs[1]) : 0;
    SpeakerArrangement scArr = sc >= 1 ? inputs[1] : arrangement::kEmpty;
    bool accepted = true;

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
    if (sc > 2) {
        scArr = arrangement::kStereo;
        accepted = false;
    }
    if (in != out) {
        if (isSymmetricIO()) {
            inArr = outArr = standardArrangement(std::max(in, out));
            accepted = false;
        } else if (in != 1 && out != 2) {
            inArr = arrangement::kMono;
            outArr = arrangement::kStereo;
            accepted = false;
        }
    }

    buses.audioInputs.clear();
    buses.audioOutputs.clear();
    buses.audioInputs.addAudioBus("Audio In", inArr, kMain, BusInfo::kDefaultActive);
    buses.audioOutputs.addAudioBus("Audio Out", outArr, kMain, BusInfo::kDefaultActive);
    if (sc > 0)
        buses.audioInputs.addAudioBus("Sidechain", scArr, kAux, 0);

    CStringArray mainLabels;
    CStringArray sidechainLabels;
    labelSpeakers(inArr, mainLabels);
    labelSpeakers(scArr, sidechainLabels);
    setHostSpeakerNames(mainLabels, sidechainLabels);
    return accepted ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 CAudioWrapperVST3::getLatencySamples() { return uint32(std::max(CAudioWrapper::getLatencySamples(), 0)); }

uint32 CAudioWrapperVST3::getTailSamples() { return CAudioWrapper::getTailSamples(); }

tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
{
    suspend();
    setSampleRate(setup.sampleRate);
    setOffline(setup.processMode == kOffline);
    CSingleComponentEffect::setupProcessing(setup);
    resume();
    return kResultOk;
}

tresult CAudioWrapperVST3::setProcessing(TBool state)
{
    if (state)
        resume();
    else
        suspend();
    return kResultOk;
}

int32 CAudioWrapperVST3::pickQueuePoints(int32 count, int32 (&indices)[kMaxPointsPerQueue]) noexcept
{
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
        if (!queue || queue->getParameterId() >= ParamID(extParamCount))
            continue;
        int32 picked[kMaxPointsPerQueue];
        const int32 n = pickQueuePoints(queue->getPointCount(), picked);
        for (int32 k = 0; k < n; ++k) {
            CAudioEvent event;
            if (queue->getPoint(picked[k], event.offset, event.value) != kResultOk)
                continue;
            event.type = CAudioEvent::kParam;
            event.index = std::int32_t(queue->getParameterId());
            queueEvent(event);
        }
    }
}

bool CAudioWrapperVST3::takeChannelLayout(ProcessData& data, CAudioHostBlock& block)
{
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
        return false;
    const bool is64Bit = data.symbolicSampleSize == kSample64;
    const AudioBusBuffers& input = data.inputs[0];
    AudioBusBuffers& output = data.outputs[0];

    // The host may pass more channels than it agreed to: the instance is told the agreed
    // layout and reads and writes no further.
    const int32 mainInputs = std::clamp(input.numChannels, 0, negotiatedChannels(buses.audioInputs, 0));
    const int32 outputs = std::clamp(output.numChannels, 0, negotiatedChannels(buses.audioOutputs, 0));
    int32 sidechainInputs = 0;
    if (data.numInputs >= 2 && data.inputs[1].numChannels >= 1) {
        const AudioBusBuffers& sidechain = data.inputs[1];
        const int32 channels = std::min(sidechain.numChannels, 64);
        const uint64 all = channels == 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
        const bool silent = (sidechain.silenceFlags & all) == all;
        if (!silent && sidechain.channelBuffers32) {
            sidechainInputs = std::min(sidechain.numChannels, negotiatedChannels(buses.audioInputs, 1));
            block.sidechain = hostBus(sidechain, is64Bit);
        }
    }
    setChannelCounts(mainInputs, sidechainInputs, outputs);

    block.input = hostBus(input, is64Bit);
    block.output = hostBus(output, is64Bit);
    output.silenceFlags = 0;
    return true;
}

tresult CAudioWrapperVST3::process(ProcessData& data)
{
    setOffline(data.processMode == kOffline);
    if (data.processContext && usesHostBpm())
        setHostTempo(data.processContext->tempo);
    if (data.inputParameterChanges)
        queueParameterChanges(*data.inputParameterChanges);

    // A block without buses or samples still applies the changes it carries, so that they
    // do not pile up between audio blocks.
    CAudioHostBlock block;
    if (takeChannelLayout(data, block))
        block.sampleCount = std::max(data.numSamples, 0);
    CAudioWrapper::process(block);
    return kResultOk;
}

// --- Unit information

tresult CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex != 0)
        return kResultFalse;
    info = unitInfo;
    return kResultOk;
}

tresult CAudioWrapperVST3::selectUnit(UnitID unitId)
{
    if (unitId != kRootUnitId)
        return kResultFalse;
    selectedUnit = unitId;
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0 || !programParameter)
        return kResultFalse;
    info.id = kProgramListId;
    copyText(info.name, "Programs");
    info.programCount = programParameter->getProgramCount();
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (listId != kProgramListId || !programParameter || !name)
        return kResultFalse;
    programParameter->toString(programParameter->toNormalized(programIndex), name);
    return kResultOk;
}

// --- Channel context

tresult CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
{
    String128 name {};
    if (list && list->getString(channelcontext::kChannelNameKey, name, sizeof name) == kResultTrue)
        setHostTrackName(readText(name, int32(std::size(name))));
    return kResultTrue;
}

// --- Towards the host

void CAudioWrapperVST3::setHostParamValue(std::uint32_t index, double value)
{
    if (CVstParameter* parameter = parameters.find(ParamID(index)))
        parameter->setNormalizedQuietly(value);
    if (areHostEditsEnabled())
        performEdit(ParamID(index), value);
}

void CAudioWrapperVST3::notifyProgramChange()
{
    if (!programParameter)
        return;
    const ParamValue value = programParameter->toNormalized(getCurrentProgram());
    programParameter->setNormalizedQuietly(value);
    beginEdit(kProgramParamId);
    performEdit(kProgramParamId, value);
    endEdit(kProgramParamId);
    IComponentHandler* handler = getComponentHandler();
    IUnitHandler* unitHandler = nullptr;
    if (handler && handler->queryInterface(IUnitHandler::iid.data(), reinterpret_cast<void**>(&unitHandler)) == kResultOk
        && unitHandler) {
        unitHandler->notifyProgramListChange(kProgramListId, kAllProgramInvalid);
        unitHandler->release();
    }
}

void CAudioWrapperVST3::hostBeginEdit(std::int32_t index) { beginEdit(ParamID(index)); }

void CAudioWrapperVST3::hostEndEdit(std::int32_t index) { endEdit(ParamID(index)); }

void CAudioWrapperVST3::handleParamEvent(const CAudioEvent& event)
{
    // The host parameter shows the value without passing it on: the instance applies it
    // below without waiting for the parameter's lock, which the audio thread must not do.
    if (CVstParameter* parameter = parameters.find(ParamID(event.index)))
        parameter->setNormalizedQuietly(event.value);
    CAudioWrapper::handleParamEvent(event);
}

} // namespace zel
