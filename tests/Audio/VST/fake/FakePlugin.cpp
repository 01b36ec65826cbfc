// A tiny VST3 plug-in for testing hosts: a gain with a fixed latency, built on the VST3
// declarations alone. One class, component, processor and controller in one object.
//
// Parameters: 0 "Bypass" (toggle; passes the input, still delayed), 1 "Gain" (plain 0..2,
// linear, default 1), 2 "Invert" (toggle). Every output is the input delayed by
// kLatency samples. The state is "FAKE" followed by the three normalised values.

#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstHostInterfaces.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstProcessorInterfaces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zel::vst;

namespace {

constexpr int32 kLatency = 100;
constexpr uint32 kTailSamples = 441;
constexpr int32 kMaxChannels = 2;
constexpr Uid kClassId = makeUid(0x5A454C46, 0x414B4547, 0x41494E00, 0x00000001);

constexpr ParamID kBypassId = 0;
constexpr ParamID kGainId = 1;
constexpr ParamID kInvertId = 2;
constexpr int32 kParamCount = 3;

bool isParam(ParamID id) { return id < ParamID(kParamCount); }

struct ParamDescription {
    const char* title;
    const char* units;
    int32 stepCount;
    ParamValue defaultValue;
    int32 flags;
};

constexpr ParamDescription kParams[kParamCount] = {
    { "Bypass", "", 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass },
    { "Gain", "x", 0, 0.5, ParameterInfo::kCanAutomate },
    { "Invert", "", 1, 0.0, ParameterInfo::kCanAutomate },
};

template <int N>
void copyAscii(char16 (&out)[N], const char* text)
{
    int i = 0;
    for (; text[i] && i < N - 1; ++i)
        out[i] = char16(std::uint8_t(text[i]));
    out[i] = 0;
}

template <int N>
void copyAscii(char8 (&out)[N], const char* text)
{
    std::snprintf(out, N, "%s", text);
}

std::string asciiOf(const TChar* text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i]; ++i)
        out += char(text[i] < 128 ? text[i] : '?');
    return out;
}

SpeakerArrangement arrangementOf(int32 channels) { return channels == 1 ? arrangement::kMono : arrangement::kStereo; }

class CFakeGain final : public CVstObject<IComponent, IAudioProcessor, IEditController> {
public:
    // --- IPluginBase

    tresult initialize(FUnknown* context) override
    {
        if (host)
            return kResultFalse;
        host = context;
        if (host)
            host->addRef();
        return kResultOk;
    }

    tresult terminate() override
    {
        setComponentHandler(nullptr);
        if (host)
            host->release();
        host = nullptr;
        return kResultOk;
    }

    // --- IComponent

    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(IoMode) override { return kResultOk; }

    int32 getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }

    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput))
            return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = channels;
        copyAscii(bus.name, dir == kInput ? "Fake In" : "Fake Out");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultTrue;
    }

    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultTrue; }

    tresult setActive(TBool) override
    {
        for (auto& line : delay)
            line.assign(std::size_t(kLatency), 0.0);
        writePos = 0;
        return kResultOk;
    }

    // Shared by the component and the controller: there is only one state.
    tresult setState(IBStream* state) override
    {
        char bytes[4 + 8 * kParamCount];
        int32 read = 0;
        if (!state || state->read(bytes, sizeof bytes, &read) != kResultOk || read != int32(sizeof bytes)
            || std::memcmp(bytes, "FAKE", 4) != 0)
            return kResultFalse;
        for (int i = 0; i < kParamCount; ++i) {
            double v;
            std::memcpy(&v, bytes + 4 + 8 * i, 8);
            values[i] = std::clamp(v, 0.0, 1.0);
        }
        return kResultOk;
    }

    tresult getState(IBStream* state) override
    {
        char bytes[4 + 8 * kParamCount];
        std::memcpy(bytes, "FAKE", 4);
        for (int i = 0; i < kParamCount; ++i) {
            const double v = values[i];
            std::memcpy(bytes + 4 + 8 * i, &v, 8);
        }
        int32 written = 0;
        if (!state || state->write(bytes, sizeof bytes, &written) != kResultOk || written != int32(sizeof bytes))
            return kResultFalse;
        return kResultOk;
    }

    // --- IAudioProcessor

    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
            return kResultFalse;
        const int32 in = channelCountOf(inputs[0]);
        if (inputs[0] != outputs[0] || in < 1 || in > kMaxChannels)
            return kResultFalse;
        channels = in;
        delay.assign(std::size_t(channels), std::vector<double>(std::size_t(kLatency), 0.0));
        return kResultTrue;
    }

    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        if (index != 0 || (dir != kInput && dir != kOutput))
            return kInvalidArgument;
        arr = arrangementOf(channels);
        return kResultTrue;
    }

    tresult canProcessSampleSize(int32 size) override
    {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }

    uint32 getLatencySamples() override { return kLatency; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    uint32 getTailSamples() override { return kTailSamples; }

    tresult process(ProcessData& data) override
    {
        applyChanges(data.inputParameterChanges);
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
            return kResultOk;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        const int32 count = std::min({ in.numChannels, out.numChannels, channels });
        const double gain = values[kBypassId] >= 0.5
            ? 1.0
            : values[kGainId] * 2.0 * (values[kInvertId] >= 0.5 ? -1.0 : 1.0);
        const bool wide = data.symbolicSampleSize == kSample64;
        int32 pos = writePos;
        for (int32 c = 0; c < count; ++c) {
            std::vector<double>& line = delay[std::size_t(c)];
            pos = writePos;
            for (int32 i = 0; i < data.numSamples; ++i) {
                const double x = wide ? in.channelBuffers64[c][i] : in.channelBuffers32[c][i];
                const double y = line[std::size_t(pos)] * gain;
                line[std::size_t(pos)] = x;
                pos = (pos + 1) % kLatency;
                if (wide)
                    out.channelBuffers64[c][i] = y;
                else
                    out.channelBuffers32[c][i] = float(y);
            }
        }
        writePos = pos;
        out.silenceFlags = 0;
        return kResultOk;
    }

    // --- IEditController

    tresult setComponentState(IBStream* state) override { return setState(state); }
    int32 getParameterCount() override { return kParamCount; }

    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= kParamCount)
            return kResultFalse;
        const ParamDescription& p = kParams[index];
        info = ParameterInfo {};
        info.id = ParamID(index);
        copyAscii(info.title, p.title);
        copyAscii(info.units, p.units);
        info.stepCount = p.stepCount;
        info.defaultNormalizedValue = p.defaultValue;
        info.unitId = kRootUnitId;
        info.flags = p.flags;
        return kResultTrue;
    }

    tresult getParamStringByValue(ParamID id, ParamValue value, String128 text) override
    {
        if (!isParam(id) || !text)
            return kResultFalse;
        char buffer[32];
        if (kParams[id].stepCount == 1)
            std::snprintf(buffer, sizeof buffer, "%s", value >= 0.5 ? "On" : "Off");
        else
            std::snprintf(buffer, sizeof buffer, "%.3f", value * 2.0);
        for (int i = 0;; ++i) {
            text[i] = char16(buffer[i]);
            if (!buffer[i])
                break;
        }
        return kResultTrue;
    }

    tresult getParamValueByString(ParamID id, TChar* text, ParamValue& value) override
    {
        if (!isParam(id) || !text)
            return kResultFalse;
        const std::string ascii = asciiOf(text);
        if (kParams[id].stepCount == 1) {
            if (ascii != "On" && ascii != "Off")
                return kResultFalse;
            value = ascii == "On" ? 1.0 : 0.0;
            return kResultTrue;
        }
        char* end = nullptr;
        const double plain = std::strtod(ascii.c_str(), &end);
        if (ascii.empty() || *end)
            return kResultFalse;
        value = std::clamp(plain / 2.0, 0.0, 1.0);
        return kResultTrue;
    }

    ParamValue normalizedParamToPlain(ParamID id, ParamValue value) override
    {
        return id == kGainId ? value * 2.0 : value;
    }
    ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override
    {
        return id == kGainId ? plain / 2.0 : plain;
    }
    ParamValue getParamNormalized(ParamID id) override { return isParam(id) ? values[id].load() : 0.0; }

    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        if (!isParam(id) || std::isnan(value))
            return kResultFalse;
        values[id] = std::clamp(value, 0.0, 1.0);
        return kResultOk;
    }

    tresult setComponentHandler(IComponentHandler* handler) override
    {
        if (handler)
            handler->addRef();
        if (componentHandler)
            componentHandler->release();
        componentHandler = handler;
        return kResultTrue;
    }

    IPlugView* createView(FIDString) override { return nullptr; }

private:
    void applyChanges(IParameterChanges* changes)
    {
        const int32 queues = changes ? changes->getParameterCount() : 0;
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            const int32 points = queue ? queue->getPointCount() : 0;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultOk)
                setParamNormalized(queue->getParameterId(), value);
        }
    }

    FUnknown* host = nullptr;
    IComponentHandler* componentHandler = nullptr;
    std::atomic<ParamValue> values[kParamCount] = { kParams[0].defaultValue, kParams[1].defaultValue,
                                                    kParams[2].defaultValue };
    int32 channels = 2;
    std::vector<std::vector<double>> delay = { std::vector<double>(kLatency), std::vector<double>(kLatency) };
    int32 writePos = 0;
};

class CFakeFactory;
// The one factory while a host holds a reference to it.
CFakeFactory* factory = nullptr;
int moduleEntries = 0;

class CFakeFactory final : public CVstObject<IPluginFactory3> {
public:
    ~CFakeFactory() override { factory = nullptr; }

    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        *info = PFactoryInfo {};
        copyAscii(info->vendor, "Zelmora Test");
        copyAscii(info->url, "https://www.zelmora.example/");
        copyAscii(info->email, "test@zelmora.example");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 countClasses() override { return 1; }

    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = PClassInfo {};
        std::memcpy(info->cid, kClassId.bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyAscii(info->category, kVstAudioEffectClass);
        copyAscii(info->name, "Fake Gain");
        return kResultOk;
    }

    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = PClassInfo2 {};
        std::memcpy(info->cid, kClassId.bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyAscii(info->category, kVstAudioEffectClass);
        copyAscii(info->name, "Fake Gain");
        copyAscii(info->subCategories, "Fx|Test");
        copyAscii(info->version, "1.0.0");
        copyAscii(info->sdkVersion, "VST 3.6.5");
        return kResultOk;
    }

    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = PClassInfoW {};
        std::memcpy(info->cid, kClassId.bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyAscii(info->category, kVstAudioEffectClass);
        copyAscii(info->name, "Fake Gain");
        copyAscii(info->subCategories, "Fx|Test");
        copyAscii(info->version, "1.0.0");
        copyAscii(info->sdkVersion, "VST 3.6.5");
        return kResultOk;
    }

    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        if (!uidEquals(cid, kClassId))
            return kNoInterface;
        auto* instance = new CFakeGain;
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        return result;
    }

    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

} // namespace

#define ZEL_EXPORT extern "C" [[gnu::visibility("default")]]

ZEL_EXPORT IPluginFactory* GetPluginFactory()
{
    if (factory)
        factory->addRef();
    else
        factory = new CFakeFactory;
    return factory;
}

ZEL_EXPORT bool ModuleEntry(void*)
{
    ++moduleEntries;
    return true;
}

ZEL_EXPORT bool ModuleExit()
{
    if (moduleEntries > 0)
        --moduleEntries;
    return true;
}

ZEL_EXPORT bool bundleEntry(void*) { return true; }
ZEL_EXPORT bool bundleExit() { return true; }

// Marked for export on purpose: the bundle's export list must still keep it hidden.
ZEL_EXPORT int zelFakeHiddenProbe() { return moduleEntries; }
