// The in-tree host that the bundle tests share: the built Plinkar bundle loaded with dlopen
// and reached through its entry points only, as a VST3 host on Linux does, and one
// instance seen through each of its interfaces.
#pragma once

#include "PlinkarClassInfo.h"
#include "plinkar-render-host.h"

#include "Audio/VST/VstViewInterfaces.h"
#include "support/PumpedRunLoop.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace plinkartest {

using namespace zel::vst;
using plinkar::CHostOwned;

constexpr double kRate = 44100.0;
constexpr uint32 kLatency = 1667;
constexpr ParamID kProgramId = 999;
constexpr int32 kExtParamCount = 5;

// Edits and notifications the instance sends to its host, as text. Like a host that holds
// its lock across its own calls into the plug-in, it fails the test when one of them runs.
class CRecordingHandler final : public CHostOwned<IComponentHandler, IUnitHandler> {
public:
    // One of the host's calls into the plug-in, for the scope's life.
    class CCall {
    public:
        explicit CCall(CRecordingHandler& handler) : handler(handler) { ++handler.callsRunning; }
        ~CCall() { --handler.callsRunning; }
        CCall(const CCall&) = delete;
        CCall& operator=(const CCall&) = delete;

    private:
        CRecordingHandler& handler;
    };

    tresult beginEdit(ParamID id) override { return record("begin " + std::to_string(id)); }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        performed.emplace_back(id, value);
        return record("perform " + std::to_string(id));
    }
    tresult endEdit(ParamID id) override { return record("end " + std::to_string(id)); }
    tresult restartComponent(int32 flags) override { return record("restart " + std::to_string(flags)); }
    tresult notifyUnitSelection(UnitID id) override { return record("unit " + std::to_string(id)); }
    tresult notifyProgramListChange(ProgramListID list, int32 index) override
    {
        return record("programs " + std::to_string(list) + " " + std::to_string(index));
    }

    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    // Calls of any kind other than these.
    bool sawOnly(std::initializer_list<std::string> allowed) const
    {
        return std::all_of(calls.begin(), calls.end(), [&](const std::string& call) {
            return std::find(allowed.begin(), allowed.end(), call) != allowed.end();
        });
    }
    void clear()
    {
        calls.clear();
        performed.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::pair<ParamID, ParamValue>> performed;

private:
    tresult record(std::string call)
    {
        EXPECT_EQ(callsRunning, 0) << "\"" << call << "\" from inside one of the host's calls would deadlock";
        calls.push_back(std::move(call));
        return kResultOk;
    }

    int callsRunning = 0;
};

// The host context, with the host's run loop as Linux hosts offer it: timers fire when the
// test pumps the loop.
class CHostContext final : public zel::test::CPumpedRunLoop<CHostOwned<IHostApplication, linux_host::IRunLoop>> {
public:
    tresult getName(String128 name) override { return application.getName(name); }
    tresult createInstance(TUID cid, TUID iid, void** obj) override { return application.createInstance(cid, iid, obj); }

    FUnknown* context() { return static_cast<IHostApplication*>(this); }

private:
    plinkar::CHostApplication application;
};

class CAttributeList final : public CHostOwned<IAttributeList> {
public:
    explicit CAttributeList(std::u16string name) : name(std::move(name)) {}

    tresult setInt(AttrID, int64) override { return kResultFalse; }
    tresult getInt(AttrID, int64&) override { return kResultFalse; }
    tresult setFloat(AttrID, double) override { return kResultFalse; }
    tresult getFloat(AttrID, double&) override { return kResultFalse; }
    tresult setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override
    {
        if (std::strcmp(id, channelcontext::kChannelNameKey) || sizeInBytes < 2)
            return kResultFalse;
        const std::size_t n = std::min<std::size_t>(name.size(), sizeInBytes / 2 - 1);
        std::copy_n(name.data(), n, string);
        string[n] = 0;
        return kResultTrue;
    }
    tresult setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    std::u16string name;
};

inline std::u16string text16(const TChar* text) { return std::u16string(text); }

// One initialised instance, seen through each of its interfaces.
class CInstance {
public:
    CInstance(IPluginFactory& factory, CRecordingHandler& handler)
    {
        PClassInfo info;
        EXPECT_EQ(factory.getClassInfo(0, &info), kResultOk);
        EXPECT_EQ(factory.createInstance(info.cid, IComponent::iid.data(), reinterpret_cast<void**>(&component)),
                  kResultOk);
        if (!component)
            return;
        initialized = component->initialize(host.context());
        query(processor);
        query(controller);
        query(units);
        query(channelContext);
        if (controller)
            controller->setComponentHandler(&handler);
    }
    ~CInstance()
    {
        if (!component)
            return;
        if (initialized == kResultOk)
            component->terminate();
        for (FUnknown* i : std::initializer_list<FUnknown*> { processor, controller, units, channelContext })
            if (i)
                i->release();
        EXPECT_EQ(component->release(), 0u);
    }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    tresult reinitialize() { return initialized = component->initialize(host.context()); }
    // The host's run loop turns once: calls back into the host go out now.
    void pumpRunLoop() { host.pump(); }

    bool ready() const { return initialized == kResultOk && processor && controller && units && channelContext; }

    // The host's call order: bus arrangements (mono or stereo each way), set-up, activation,
    // processing on.
    void startProcessing(int32 sampleSize, int32 mode = kRealtime, int32 channels = 2)
    {
        SpeakerArrangement in = channels == 1 ? arrangement::kMono : arrangement::kStereo, out = in;
        ASSERT_EQ(processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
        ProcessSetup setup { mode, sampleSize, 4096, kRate };
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }

    // Runs a signal through the instance in blocks, with `changes` in the first block and
    // `channels` host channels on each side; returns the output channels.
    template <typename Sample>
    std::vector<std::vector<double>> run(const std::vector<double>& signal, int32 block, int32 channels = 2,
                                         IParameterChanges* changes = nullptr)
    {
        const int32 sampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
        const std::size_t channelCount = std::size_t(channels);
        std::vector<std::vector<Sample>> in(channelCount, std::vector<Sample>(std::size_t(block)));
        std::vector<std::vector<Sample>> out(in);
        std::vector<Sample*> inPointers, outPointers;
        for (int32 c = 0; c < channels; ++c) {
            inPointers.push_back(in[std::size_t(c)].data());
            outPointers.push_back(out[std::size_t(c)].data());
        }
        AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = channels;
        if constexpr (sizeof(Sample) == 8) {
            inBus.channelBuffers64 = inPointers.data();
            outBus.channelBuffers64 = outPointers.data();
        } else {
            inBus.channelBuffers32 = inPointers.data();
            outBus.channelBuffers32 = outPointers.data();
        }
        plinkar::CParameterChanges none;
        std::vector<std::vector<double>> result(channelCount);
        for (std::size_t done = 0; done < signal.size(); done += std::size_t(block)) {
            for (int32 c = 0; c < channels; ++c)
                for (int32 i = 0; i < block; ++i) {
                    const std::size_t at = done + std::size_t(i);
                    in[std::size_t(c)][std::size_t(i)] = Sample(at < signal.size() ? signal[at] : 0.0);
                    out[std::size_t(c)][std::size_t(i)] = Sample(9.0); // must be overwritten
                }
            ProcessData data {};
            data.processMode = kRealtime;
            data.symbolicSampleSize = sampleSize;
            data.numSamples = block;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = done == 0 && changes ? changes : &none;
            EXPECT_EQ(processor->process(data), kResultOk);
            for (int32 c = 0; c < channels; ++c)
                result[std::size_t(c)].insert(result[std::size_t(c)].end(), out[std::size_t(c)].begin(),
                                              out[std::size_t(c)].end());
        }
        return result;
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    channelcontext::IInfoListener* channelContext = nullptr;
    tresult initialized = kNotInitialized;

private:
    template <typename I>
    void query(I*& out)
    {
        EXPECT_EQ(component->queryInterface(I::iid.data(), reinterpret_cast<void**>(&out)), kResultOk);
    }

    CHostContext host;
};

inline long firstAbove(const std::vector<double>& samples, double threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return long(i);
    return -1;
}

class PlinkarBundle : public ::testing::Test {
protected:
    // One load of the bundle for all tests, with the settings folders in a folder of its own.
    static void SetUpTestSuite()
    {
        configFolder = zel::test::makeTestFolder("zel-plinkar-config");
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        module = dlopen(ZEL_PLINKAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return;
        auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
        getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
        if (moduleEntry && moduleEntry(module) && getFactory)
            factory = getFactory();
    }
    static void TearDownTestSuite()
    {
        if (factory)
            factory->release();
        if (module) {
            if (auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit")))
                moduleExit();
            dlclose(module);
        }
        std::filesystem::remove_all(configFolder);
    }

    void SetUp() override { ASSERT_NE(factory, nullptr) << (module ? "no factory" : dlerror()); }

    static inline std::filesystem::path configFolder;
    static inline void* module = nullptr;
    static inline IPluginFactory* (*getFactory)() = nullptr;
    static inline IPluginFactory* factory = nullptr;
    CRecordingHandler handler;
};

} // namespace plinkartest
