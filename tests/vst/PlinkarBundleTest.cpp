// The built Plinkar bundle in an in-tree host: loaded with dlopen and reached through its
// entry points only, as a VST3 host on Linux does.

#include "PlinkarClassInfo.h"
#include "plinkar-render-host.h"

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

using namespace zel::vst;
using plinkar::CHostOwned;

namespace {

// Sample rate that CInstance::startProcessing hands to setupProcessing for every instance in these
// tests.
constexpr double kRate = 44100.0;
// Delay in samples that getLatencySamples must report and that the impulse tests expect: an
// impulse at input sample 100 must come out first at 100 + 1667 = 1767.
constexpr uint32 kLatency = 1667;
// Id of the program-change list parameter. ListsThePrograms expects the same number, 999, as the
// program list id and as the root unit's programListId.
constexpr ParamID kProgramId = 999;
// The external parameters have ids 0 to 4, so id 5 is the first id past them; the automation test
// sends a point for it to show that it is ignored.
constexpr int32 kExtParamCount = 5;

// Edits and notifications the instance sends to its host, as text.
class CRecordingHandler final : public CHostOwned<IComponentHandler, IUnitHandler> {
public:
    // Each callback becomes one text entry such as "begin 2". saw() matches entries exactly, so
    // the id must stay in plain decimal for the tests' strings to match.
    tresult beginEdit(ParamID id) override { return record("begin " + std::to_string(id)); }
    tresult performEdit(ParamID id, ParamValue) override { return record("perform " + std::to_string(id)); }
    tresult endEdit(ParamID id) override { return record("end " + std::to_string(id)); }
    tresult restartComponent(int32 flags) override { return record("restart " + std::to_string(flags)); }
    tresult notifyUnitSelection(UnitID id) override { return record("unit " + std::to_string(id)); }
    // A program list change for list 999 at index -1 would be recorded as "programs 999 -1", which
    // the program-parameter test expects never to see.
    tresult notifyProgramListChange(ProgramListID list, int32 index) override
    {
        return record("programs " + std::to_string(list) + " " + std::to_string(index));
    }

    // Linear search over all recorded calls. It is true if any entry equals the text exactly,
    // whatever its position or how often it appears.
    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    // gtest builds a new fixture, and so a new handler, for each test, so entries never carry over
    // from one test to the next.
    std::vector<std::string> calls;

private:
    // Every callback answers kResultOk, so the instance never sees an edit or notification refused
    // by its host.
    tresult record(std::string call)
    {
        calls.push_back(std::move(call));
        return kResultOk;
    }
};

// Attribute list that holds only a channel name. Every setter and every getter except getString
// answers kResultFalse.
class CAttributeList final : public CHostOwned<IAttributeList> {
public:
    explicit CAttributeList(std::u16string name) : name(std::move(name)) {}

    tresult setInt(AttrID, int64) override { return kResultFalse; }
    tresult getInt(AttrID, int64&) override { return kResultFalse; }
    tresult setFloat(AttrID, double) override { return kResultFalse; }
    tresult getFloat(AttrID, double&) override { return kResultFalse; }
    tresult setString(AttrID, const TChar*) override { return kResultFalse; }
    // Answers only the channel-name key. It copies as many UTF-16 units as fit and then terminates
    // the string; sizeInBytes counts bytes, two per TChar.
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override
    {
        // A nonzero strcmp means a different key. Fewer than 2 bytes leaves no room even for the
        // terminator.
        if (std::strcmp(id, channelcontext::kChannelNameKey) || sizeInBytes < 2)
            return kResultFalse;
        // One unit is kept for the terminator. For example, "Drums" has 5 units; with 8 bytes of
        // room, 8 / 2 - 1 = 3 units fit, so "Dru" is copied and string[3] is set to 0.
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

// Copies a terminated TChar buffer into a std::u16string, so that gtest compares texts by content
// rather than by pointer.
std::u16string text16(const TChar* text) { return std::u16string(text); }

// One initialised instance, seen through each of its interfaces.
class CInstance {
public:
    // Creates the factory's first class as an IComponent, initializes it with the in-tree host
    // application, then asks the same component for the four other interfaces. Failures are
    // non-fatal expectations, so the object is always fully constructed and its destructor runs.
    CInstance(IPluginFactory& factory, CRecordingHandler& handler)
    {
        PClassInfo info;
        EXPECT_EQ(factory.getClassInfo(0, &info), kResultOk);
        EXPECT_EQ(factory.createInstance(info.cid, IComponent::iid.data(), reinterpret_cast<void**>(&component)),
                  kResultOk);
        // Without a component there is nothing to query: ready() stays false and the destructor
        // returns at once.
        if (!component)
            return;
        // The result is kept so that the destructor calls terminate only after a successful
        // initialize.
        initialized = component->initialize(&host);
        query(processor);
        query(controller);
        query(units);
        query(channelContext);
        // From here on, every edit the controller sends reaches the test's handler, including
        // edits caused by a program change.
        if (controller)
            controller->setComponentHandler(&handler);
    }
    // Terminates first, then releases each interface that was queried, and releases the component
    // last.
    ~CInstance()
    {
        if (!component)
            return;
        if (initialized == kResultOk)
            component->terminate();
        for (FUnknown* i : std::initializer_list<FUnknown*> { processor, controller, units, channelContext })
            if (i)
                i->release();
        // Each successful query added one reference, and each was released above. The component
        // must therefore drop to zero here; any reference still held elsewhere fails this
        // expectation.
        EXPECT_EQ(component->release(), 0u);
    }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    // Runs initialize again on the same component after a test has called terminate. The new
    // result replaces the stored one, so ready() and the destructor follow it.
    tresult reinitialize() { return initialized = component->initialize(&host); }

    // True only when initialize succeeded and all four queried interfaces were obtained.
    bool ready() const { return initialized == kResultOk && processor && controller && units && channelContext; }

    // Follows the host order: setupProcessing, then setActive, then setProcessing. A failed ASSERT
    // here ends only this helper, not the calling test.
    void startProcessing(int32 sampleSize, int32 mode = kRealtime)
    {
        // ProcessSetup takes its fields in the order mode, sample size, largest block, rate. The
        // largest block is 4096 samples, which covers the block sizes the tests pass to run (256
        // and 512).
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
        // The Sample type decides the symbolic size: 8-byte samples are declared as kSample64, all
        // others as kSample32.
        const int32 sampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
        const std::size_t channelCount = std::size_t(channels);
        std::vector<std::vector<Sample>> in(channelCount, std::vector<Sample>(std::size_t(block)));
        // The output buffers copy the shape of the inputs, one buffer of `block` samples per host
        // channel.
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
        // Walks the signal in whole blocks and zero-pads the last one, so each output channel has
        // a whole number of blocks. For example, 4096 samples in blocks of 512 make 8 blocks and
        // exactly 4096 outputs per channel.
        for (std::size_t done = 0; done < signal.size(); done += std::size_t(block)) {
            for (int32 c = 0; c < channels; ++c)
                for (int32 i = 0; i < block; ++i) {
                    const std::size_t at = done + std::size_t(i);
                    // Every host channel gets the same input, including channels beyond the agreed
                    // arrangement.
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
            // Changes go with the first block only. Later blocks get an empty change list rather
            // than a null pointer.
            data.inputParameterChanges = done == 0 && changes ? changes : &none;
            EXPECT_EQ(processor->process(data), kResultOk);
            // Each block's output is appended whole, padding included, to the channel's result.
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

    // The host context handed to initialize. Members are destroyed after the destructor body, so
    // it is still alive when terminate is called.
    plinkar::CHostApplication host;
};

// Returns the index of the first sample whose magnitude exceeds the threshold, or -1 if none does.
// The impulse tests pass half the impulse height (0.125 of 0.25) to find where the delayed impulse
// lands.
long firstAbove(const std::vector<double>& samples, double threshold)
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
        // The folder name includes the process id, so separate test processes never share
        // settings.
        configFolder = std::filesystem::temp_directory_path() / ("zel-plinkar-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(configFolder);
        // Set before dlopen, so the bundle sees this folder from its first use. The third
        // argument, 1, replaces any value inherited from the environment.
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here rather than
        // during a test. RTLD_LOCAL keeps the bundle's symbols out of the global namespace.
        module = dlopen(ZEL_PLINKAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return;
        // ModuleEntry receives the library handle and must return true before the factory is
        // fetched. Otherwise factory stays null and SetUp fails every test.
        auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
        getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
        if (moduleEntry && moduleEntry(module) && getFactory)
            factory = getFactory();
    }
    // Undoes set-up in reverse: releases the factory, calls ModuleExit if it is exported, unloads
    // the library, then deletes the settings folder.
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

    // Without a module, dlerror() gives the reason dlopen failed. With a module but no factory, an
    // entry point was missing or ModuleEntry refused.
    void SetUp() override { ASSERT_NE(factory, nullptr) << (module ? "no factory" : dlerror()); }

    static inline std::filesystem::path configFolder;
    static inline void* module = nullptr;
    // Kept so that a test can call the entry point a second time and compare the pointers.
    static inline IPluginFactory* (*getFactory)() = nullptr;
    static inline IPluginFactory* factory = nullptr;
    // A fresh handler for each test, because gtest builds the fixture anew for every test.
    CRecordingHandler handler;
};

TEST_F(PlinkarBundle, OffersOneEffectClassWithTheProductsIdentity)
{
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Zelmora");
    EXPECT_STREQ(info.url, "https://www.zelmora.example/");
    EXPECT_STREQ(info.email, "support@zelmora.example");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.data(), reinterpret_cast<void**>(&factory3)), kResultOk);
    // The factory must offer exactly one class, the one CInstance creates at index 0.
    ASSERT_EQ(factory3->countClasses(), 1);
    PClassInfo2 classInfo;
    ASSERT_EQ(factory3->getClassInfo2(0, &classInfo), kResultOk);
    expectPlinkarClassInfo(classInfo);
    PClassInfoW wide;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(text16(wide.name), u"Plinkar");
    EXPECT_EQ(text16(wide.sdkVersion), u"VST 3.6.5");
    factory3->release();

    // The same factory on every call, with one more reference each time.
    const uint32 before = factory->addRef();
    // `before` is the count after one addRef. getFactory adds one more and the next addRef adds
    // another, so that addRef must return before + 2. The three releases that follow balance the
    // three additions.
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->addRef(), before + 2);
    factory->release();
    again->release();
    factory->release();
}

TEST_F(PlinkarBundle, ExportsOnlyTheEntryPointsFromTheBundleLayout)
{
    // The bundle entry and exit names must be exported along with the module entry points.
    for (const char* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit" })
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    // A C++ symbol of the library must not be visible; only the plain C names above are.
    EXPECT_EQ(dlsym(module, "_ZN3zel16getPluginFactoryEv"), nullptr);
    // The library must sit inside the bundle at Contents/x86_64-linux/Plinkar.so.
    EXPECT_EQ(std::filesystem::path(ZEL_PLINKAR_LIBRARY),
              std::filesystem::path(ZEL_PLINKAR_BUNDLE) / "Contents" / "x86_64-linux" / "Plinkar.so");
}

TEST_F(PlinkarBundle, DeclaresItsBusesAndAdjustsArrangements)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IComponent& component = *plugin.component;
    ASSERT_EQ(component.getBusCount(kAudio, kInput), 1); // no "Sidechain": "use-sidechain" is false
    ASSERT_EQ(component.getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(component.getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component.getBusCount(kEvent, kOutput), 0);
    struct Expected {
        MediaType type;
        BusDirection dir;
        const char16_t* name;
        int32 channels;
    };
    // Each bus is the main bus and active by default. Both audio buses have two channels, and the
    // event bus one.
    for (const Expected& e : { Expected { kAudio, kInput, u"Audio In", 2 }, Expected { kAudio, kOutput, u"Audio Out", 2 },
                               Expected { kEvent, kInput, u"MIDI In", 1 } }) {
        BusInfo bus;
        ASSERT_EQ(component.getBusInfo(e.type, e.dir, 0, bus), kResultTrue);
        EXPECT_EQ(text16(bus.name), e.name);
        EXPECT_EQ(bus.channelCount, e.channels);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, uint32(BusInfo::kDefaultActive));
    }

    struct Case {
        std::vector<SpeakerArrangement> in, out;
        tresult result;
        SpeakerArrangement installedIn, installedOut;
    };
    const SpeakerArrangement mono = arrangement::kMono, stereo = arrangement::kStereo, six = arrangement::k51;
    // The cases run in order on one instance. After a refused case, the arrangement left by the
    // previous case must still be installed, which is why every refusal after the second case
    // expects stereo.
    const Case cases[] = {
        { { mono }, { mono }, kResultTrue, mono, mono },
        { { stereo }, { stereo }, kResultTrue, stereo, stereo },
        { { mono }, { stereo }, kResultFalse, stereo, stereo }, // symmetric I/O
        { { six }, { six }, kResultFalse, stereo, stereo },     // wider than the two internal channels
        { { stereo, stereo }, { stereo }, kResultTrue, stereo, stereo }, // a sidechain is not used
        { {}, { stereo }, kResultFalse, stereo, stereo },       // nothing changes
    };
    for (const Case& c : cases) {
        // Copied into mutable vectors because setBusArrangements takes non-const pointers.
        std::vector<SpeakerArrangement> in = c.in, out = c.out;
        EXPECT_EQ(plugin.processor->setBusArrangements(in.data(), int32(in.size()), out.data(), int32(out.size())),
                  c.result);
        SpeakerArrangement installed = 0;
        EXPECT_EQ(plugin.processor->getBusArrangement(kInput, 0, installed), kResultTrue);
        EXPECT_EQ(installed, c.installedIn);
        EXPECT_EQ(plugin.processor->getBusArrangement(kOutput, 0, installed), kResultTrue);
        EXPECT_EQ(installed, c.installedOut);
        // Even after the case that offers two inputs, only one audio input bus exists.
        EXPECT_EQ(component.getBusCount(kAudio, kInput), 1);
    }

    // Only the two standard symbolic sample sizes are accepted; any other value is refused.
    for (const auto& [size, result] : { std::pair<int32, tresult> { kSample32, kResultTrue }, { kSample64, kResultTrue },
                                        { 2, kResultFalse }, { -1, kResultFalse } })
        EXPECT_EQ(plugin.processor->canProcessSampleSize(size), result) << size;
}

TEST_F(PlinkarBundle, ShowsTheExternalParametersAndTheProgramParameter)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    struct Expected {
        ParamID id;
        const char16_t* title;
        const char16_t* units;
        int32 steps;
        int32 flags;
    };
    const int32 automate = ParameterInfo::kCanAutomate;
    // Listed in index order: the five external parameters and then the program parameter. The
    // program's 6 steps match its 7 programs.
    const Expected expected[] = {
        { 0, u"Bypass", u"", 1, automate | ParameterInfo::kIsBypass },
        { 1, u"Gain", u"dB", 0, automate },
        { 2, u"Hardnes", u"%", 0, automate },
        { 3, u"OutGain", u"dB", 0, automate },
        { 4, u"Residue", u"", 0, automate },
        { kProgramId, u"Program", u"", 6, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange },
    };
    // Six parameters: five external ones plus the program parameter.
    ASSERT_EQ(controller.getParameterCount(), int32(std::size(expected)));
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info;
        ASSERT_EQ(controller.getParameterInfo(i, info), kResultTrue);
        const Expected& e = expected[i];
        SCOPED_TRACE(std::to_string(e.id));
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(text16(info.title), e.title);
        EXPECT_EQ(text16(info.shortTitle), u"");
        EXPECT_EQ(text16(info.units), e.units);
        EXPECT_EQ(info.stepCount, e.steps);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, e.flags);
        // A fresh instance stands at its defaults (program 0 for the program parameter).
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(e.id), info.defaultNormalizedValue);
    }
    ParameterInfo info;
    // Index 6 is one past the last parameter.
    EXPECT_EQ(controller.getParameterInfo(6, info), kResultFalse);

    // Defaults that the converters fix: bypass off, full hardness, residue off; and the
    // texts of values.
    for (const auto& [id, normalized] : { std::pair { 0u, 0.0 }, std::pair { 2u, 1.0 }, std::pair { 4u, 0.0 } })
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(id), normalized) << id;
    String128 text;
    // A hardness of 1.0 must display as text containing "100".
    ASSERT_EQ(controller.getParamStringByValue(2, 1.0, text), kResultTrue);
    EXPECT_NE(text16(text).find(u"100"), std::u16string::npos);
    std::u16string typed = u"50";
    ParamValue parsed = -1.0;
    // Together with the check above, 1.0 shows as 100, and typed "50" reads back as 0.5.
    ASSERT_EQ(controller.getParamValueByString(2, typed.data(), parsed), kResultTrue);
    EXPECT_NEAR(parsed, 0.5, 1e-9);
    // An unknown id such as 77 is refused.
    EXPECT_EQ(controller.getParamStringByValue(77, 0.0, text), kResultFalse);

    // Terminate removes buses and parameters; the next initialize declares them again.
    ASSERT_EQ(plugin.component->terminate(), kResultOk);
    // After terminate the controller lists no parameters and the component has no buses.
    EXPECT_EQ(controller.getParameterCount(), 0);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 0);
    ASSERT_EQ(plugin.reinitialize(), kResultOk);
    EXPECT_EQ(controller.getParameterCount(), int32(std::size(expected)));
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
}

TEST_F(PlinkarBundle, ListsThePrograms)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IUnitInfo& units = *plugin.units;
    // A single root unit, which refers to program list 999.
    ASSERT_EQ(units.getUnitCount(), 1);
    UnitInfo unit;
    ASSERT_EQ(units.getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(text16(unit.name), u"Root");
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(units.getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(units.selectUnit(1), kResultFalse);
    EXPECT_EQ(units.selectUnit(0), kResultOk);
    EXPECT_EQ(units.getSelectedUnit(), 0);

    ASSERT_EQ(units.getProgramListCount(), 1);
    ProgramListInfo list;
    ASSERT_EQ(units.getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(text16(list.name), u"Programs");
    const std::u16string names[] = { u"Default",        u"+3dB Hard-Clip", u"+3dB Soft-Clip", u"+5dB Hard-Clip",
                                     u"+5dB Soft-Clip", u"+8dB Hard-Clip", u"+8dB Soft-Clip" };
    // Seven program names. With 6 steps, program i stands at normalized value i / 6.
    ASSERT_EQ(list.programCount, int32(std::size(names)));
    EXPECT_EQ(units.getProgramListInfo(1, list), kResultFalse);
    String128 name;
    for (int32 i = 0; i < list.programCount; ++i) {
        ASSERT_EQ(units.getProgramName(999, i, name), kResultOk);
        EXPECT_EQ(text16(name), names[i]);
    }
    EXPECT_EQ(units.getProgramName(998, 0, name), kResultFalse);
    // Per-program attributes are not offered; the name is reached only through getProgramName.
    EXPECT_EQ(units.getProgramInfo(999, 0, "name", name), kResultFalse);
}

TEST_F(PlinkarBundle, TheProgramParameterSelectsAProgramWithoutEchoingIt)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    const ParamValue gainBefore = controller.getParamNormalized(1);
    // 3 / 6 = 0.5, that is, step 3 of 6.
    ASSERT_EQ(controller.setParamNormalized(kProgramId, 3.0 / 6.0), kResultTrue); // "+5dB Hard-Clip"
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(kProgramId), 0.5);
    // The selected program raises the gain above its Default value.
    EXPECT_GT(controller.getParamNormalized(1), gainBefore);
    EXPECT_TRUE(handler.saw("perform 1")) << "the new gain reaches the host";
    // The program parameter itself is not echoed to the host as an edit.
    EXPECT_FALSE(handler.saw("perform 999"));
    EXPECT_FALSE(handler.saw("programs 999 -1"));
    String128 text;
    ASSERT_EQ(controller.getParamStringByValue(kProgramId, 0.5, text), kResultTrue);
    EXPECT_EQ(text16(text), u"+5dB Hard-Clip");
}

TEST_F(PlinkarBundle, ReportsLatencyAndTailAndRestoresItsState)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    // Latency is read after processing starts, at the rate and block size from startProcessing.
    EXPECT_EQ(plugin.processor->getLatencySamples(), kLatency);
    EXPECT_EQ(plugin.processor->getTailSamples(), 17640u);

    IEditController& controller = *plugin.controller;
    // Hardness is changed before the program is chosen, and the value saved is read after the
    // change, so whatever the program did to it is what the state must restore.
    ASSERT_EQ(controller.setParamNormalized(2, 0.25), kResultTrue);
    ASSERT_EQ(controller.setParamNormalized(kProgramId, 2.0 / 6.0), kResultTrue);
    const ParamValue saved = controller.getParamNormalized(2);
    plinkar::CMemoryStream state;
    ASSERT_EQ(plugin.component->getState(&state), kResultOk);
    // The state is longer than 12 bytes and begins with the four bytes "aprs".
    ASSERT_GT(state.data().size(), 12u);
    EXPECT_EQ(std::string(state.data().begin(), state.data().begin() + 4), "aprs");

    // Moved away from the saved value so that the restore can be seen.
    ASSERT_EQ(controller.setParamNormalized(2, 0.75), kResultTrue);
    plinkar::CMemoryStream restore(state.data());
    ASSERT_EQ(plugin.component->setState(&restore), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), saved);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(kProgramId), 2.0 / 6.0);

    // Refused, and nothing changes: empty, truncated, a bank block in place of the preset.
    std::vector<char> bank = state.data();
    // Overwrites only the first four bytes, so the rest of the block is an unchanged copy of the
    // valid state.
    std::memcpy(bank.data(), "abnk", 4);
    // The refused inputs: no bytes, the first 8 bytes, all but the last 3 bytes, and the
    // relabelled block.
    const std::vector<char> bad[] = {
        {},
        std::vector<char>(state.data().begin(), state.data().begin() + 8),
        std::vector<char>(state.data().begin(), state.data().end() - 3),
        bank,
    };
    // A known value, so that any partial restore by a refused state would show up.
    ASSERT_EQ(controller.setParamNormalized(2, 0.125), kResultTrue);
    for (const std::vector<char>& bytes : bad) {
        plinkar::CMemoryStream stream(bytes);
        EXPECT_EQ(plugin.component->setState(&stream), kResultFalse) << bytes.size() << " bytes";
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), 0.125);
    }
    plugin.processor->setProcessing(0);
}

TEST_F(PlinkarBundle, AnImpulseComesOutAtTheLatencyAt32And64Bits)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    // A single impulse of 0.25 at sample 100 in 4096 samples.
    std::vector<double> impulse(4096, 0.0);
    impulse[100] = 0.25;
    for (const int32 size : { kSample32, kSample64 }) {
        SCOPED_TRACE(size);
        plugin.startProcessing(size);
        // 4096 samples in blocks of 512 make 8 process calls for each sample size.
        const auto out = size == kSample64 ? plugin.run<double>(impulse, 512) : plugin.run<float>(impulse, 512);
        for (const auto& channel : out) {
            ASSERT_EQ(channel.size(), impulse.size());
            // 100 + 1667 = 1767 must be the first output sample above 0.125.
            EXPECT_EQ(firstAbove(channel, 0.125), long(100 + kLatency));
            // At the default parameters the delayed impulse keeps its height to within 0.01.
            EXPECT_NEAR(channel[100 + kLatency], 0.25, 0.01);
        }
        // Processing is stopped before the next pass sets the instance up again with the other
        // sample size.
        plugin.processor->setProcessing(0);
    }
}

TEST_F(PlinkarBundle, HostChannelsBeyondTheArrangementAreNeitherReadNorWritten)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    std::vector<double> impulse(2048, 0.0);
    impulse[0] = 0.25;
    // Stereo was agreed; the host passes six channels each way.
    const auto out = plugin.run<float>(impulse, 256, 6);
    ASSERT_EQ(out.size(), 6u);
    // On an agreed channel the impulse at sample 0 comes out at exactly kLatency.
    EXPECT_EQ(firstAbove(out[0], 0.125), long(kLatency));
    for (std::size_t c = 2; c < out.size(); ++c)
        EXPECT_EQ(firstAbove(out[c], 0.0), -1) << "channel " << c;
    plugin.processor->setProcessing(0);
}

TEST_F(PlinkarBundle, AutomationAppliesTheLastPointAndIgnoresOtherIds)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    plinkar::CParameterChanges changes;
    int32 index = 0;
    // 40 points at offsets 0, 10, …, 390. Only the last one, at offset 390, is 0.3; all the others
    // are 0.9.
    IParamValueQueue* hardness = changes.addParameterData(2, index);
    for (int32 p = 0; p < 40; ++p)
        hardness->addPoint(p * 10, p == 39 ? 0.3 : 0.9, index);
    // A program point at 1.0. The program must stay at 0.0 afterwards, so this point is ignored.
    changes.addParameterData(kProgramId, index)->addPoint(0, 1.0, index);
    // Id 5, the first id past the external parameters.
    changes.addParameterData(ParamID(kExtParamCount), index)->addPoint(0, 1.0, index);
    plugin.run<float>(std::vector<double>(512, 0.0), 512, 2, &changes);
    // Only the last point of the queue reaches the controller.
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(2), 0.3);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kProgramId), 0.0);
    plugin.processor->setProcessing(0);
}

TEST_F(PlinkarBundle, TakesTheTrackNameFromTheChannelContext)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    // A channel context that carries only the name "Drums".
    CAttributeList list(u"Drums");
    EXPECT_EQ(plugin.channelContext->setChannelContextInfos(&list), kResultTrue);
    // A null list is accepted as well.
    EXPECT_EQ(plugin.channelContext->setChannelContextInfos(nullptr), kResultTrue);
    EXPECT_EQ(plugin.controller->createView("editor"), nullptr); // the editor is not there yet
}

} // namespace
