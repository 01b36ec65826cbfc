// The built Plinkar bundle in an in-tree host: loaded with dlopen and reached through its
// entry points only, as a VST3 host on Linux does.

#include "PlinkarBundleSupport.h"
#include "support/EnvironmentGuard.h"
#include "support/LogCapture.h"
#include "support/ZlibBlocks.h"

#include <fcntl.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace plinkartest;

namespace {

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
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->addRef(), before + 2);
    factory->release();
    again->release();
    factory->release();
}

TEST_F(PlinkarBundle, ExportsOnlyTheEntryPointsFromTheBundleLayout)
{
    for (const char* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit" })
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    EXPECT_EQ(dlsym(module, "_ZN3zel16getPluginFactoryEv"), nullptr);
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
    const Case cases[] = {
        { { mono }, { mono }, kResultTrue, mono, mono },
        { { stereo }, { stereo }, kResultTrue, stereo, stereo },
        { { mono }, { stereo }, kResultFalse, stereo, stereo }, // symmetric I/O
        { { six }, { six }, kResultFalse, stereo, stereo },     // wider than the two internal channels
        { { stereo, stereo }, { stereo }, kResultTrue, stereo, stereo }, // a sidechain is not used
        { {}, { stereo }, kResultFalse, stereo, stereo },       // nothing changes
    };
    for (const Case& c : cases) {
        std::vector<SpeakerArrangement> in = c.in, out = c.out;
        EXPECT_EQ(plugin.processor->setBusArrangements(in.data(), int32(in.size()), out.data(), int32(out.size())),
                  c.result);
        SpeakerArrangement installed = 0;
        EXPECT_EQ(plugin.processor->getBusArrangement(kInput, 0, installed), kResultTrue);
        EXPECT_EQ(installed, c.installedIn);
        EXPECT_EQ(plugin.processor->getBusArrangement(kOutput, 0, installed), kResultTrue);
        EXPECT_EQ(installed, c.installedOut);
        EXPECT_EQ(component.getBusCount(kAudio, kInput), 1);
    }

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
    const Expected expected[] = {
        { 0, u"Bypass", u"", 1, automate | ParameterInfo::kIsBypass },
        { 1, u"Gain", u"dB", 0, automate },
        { 2, u"Hardnes", u"%", 0, automate },
        { 3, u"OutGain", u"dB", 0, automate },
        { 4, u"Residue", u"", 0, automate },
        { kProgramId, u"Program", u"", 6, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange },
    };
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
    EXPECT_EQ(controller.getParameterInfo(6, info), kResultFalse);

    // Defaults that the converters fix: bypass off, full hardness, residue off; and the
    // texts of values.
    for (const auto& [id, normalized] : { std::pair { 0u, 0.0 }, std::pair { 2u, 1.0 }, std::pair { 4u, 0.0 } })
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(id), normalized) << id;
    String128 text;
    ASSERT_EQ(controller.getParamStringByValue(2, 1.0, text), kResultTrue);
    EXPECT_NE(text16(text).find(u"100"), std::u16string::npos);
    std::u16string typed = u"50";
    ParamValue parsed = -1.0;
    ASSERT_EQ(controller.getParamValueByString(2, typed.data(), parsed), kResultTrue);
    EXPECT_NEAR(parsed, 0.5, 1e-9);
    EXPECT_EQ(controller.getParamStringByValue(77, 0.0, text), kResultFalse);

    // Terminate removes buses and parameters; the next initialize declares them again.
    ASSERT_EQ(plugin.component->terminate(), kResultOk);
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
    ASSERT_EQ(list.programCount, int32(std::size(names)));
    EXPECT_EQ(units.getProgramListInfo(1, list), kResultFalse);
    String128 name;
    for (int32 i = 0; i < list.programCount; ++i) {
        ASSERT_EQ(units.getProgramName(999, i, name), kResultOk);
        EXPECT_EQ(text16(name), names[i]);
    }
    EXPECT_EQ(units.getProgramName(998, 0, name), kResultFalse);
    EXPECT_EQ(units.getProgramInfo(999, 0, "name", name), kResultFalse);
}

TEST_F(PlinkarBundle, TheProgramParameterSelectsAProgramWithoutEchoingIt)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    const ParamValue gainBefore = controller.getParamNormalized(1);
    {
        const CRecordingHandler::CCall call(handler);
        ASSERT_EQ(controller.setParamNormalized(kProgramId, 3.0 / 6.0), kResultTrue); // "+5dB Hard-Clip"
    }
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(kProgramId), 0.5);
    EXPECT_GT(controller.getParamNormalized(1), gainBefore);
    // The host's own change is not echoed back as edits; it re-reads the new values when
    // its run loop turns.
    EXPECT_TRUE(handler.calls.empty());
    plugin.pumpRunLoop();
    EXPECT_EQ(handler.calls, std::vector<std::string> { "restart " + std::to_string(kParamValuesChanged) });
    String128 text;
    ASSERT_EQ(controller.getParamStringByValue(kProgramId, 0.5, text), kResultTrue);
    EXPECT_EQ(text16(text), u"+5dB Hard-Clip");
}

TEST_F(PlinkarBundle, ReportsLatencyAndTailAndRestoresItsState)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    EXPECT_EQ(plugin.processor->getLatencySamples(), kLatency);
    EXPECT_EQ(plugin.processor->getTailSamples(), 17640u);

    IEditController& controller = *plugin.controller;
    ASSERT_EQ(controller.setParamNormalized(2, 0.25), kResultTrue);
    ASSERT_EQ(controller.setParamNormalized(kProgramId, 2.0 / 6.0), kResultTrue);
    const ParamValue saved = controller.getParamNormalized(2);
    plinkar::CMemoryStream state;
    ASSERT_EQ(plugin.component->getState(&state), kResultOk);
    ASSERT_GT(state.data().size(), 12u);
    EXPECT_EQ(std::string(state.data().begin(), state.data().begin() + 4), "aprs");

    ASSERT_EQ(controller.setParamNormalized(2, 0.75), kResultTrue);
    plinkar::CMemoryStream restore(state.data());
    ASSERT_EQ(plugin.component->setState(&restore), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), saved);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(kProgramId), 2.0 / 6.0);

    // Refused, and nothing changes: empty, truncated, a bank block in place of the preset.
    std::vector<char> bank = state.data();
    std::memcpy(bank.data(), "abnk", 4);
    const std::vector<char> bad[] = {
        {},
        std::vector<char>(state.data().begin(), state.data().begin() + 8),
        std::vector<char>(state.data().begin(), state.data().end() - 3),
        bank,
    };
    ASSERT_EQ(controller.setParamNormalized(2, 0.125), kResultTrue);
    for (const std::vector<char>& bytes : bad) {
        plinkar::CMemoryStream stream(bytes);
        EXPECT_EQ(plugin.component->setState(&stream), kResultFalse) << bytes.size() << " bytes";
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), 0.125);
    }
    plugin.processor->setProcessing(0);
}

// The bytes of a state's preset: a name, then entries of a key and a raw value, each a u32
// count and the bytes.
class CPresetBytes {
public:
    explicit CPresetBytes(const std::string& name, std::uint32_t count)
    {
        field(name);
        word(count);
    }
    void entry(const std::string& key, const std::string& value)
    {
        field(key);
        field(value);
    }
    void word(std::uint32_t value)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(std::uint8_t(value >> (8 * k)));
    }
    // The state: one compressed block of the tag of the instance's own states.
    std::vector<char> state(std::uint32_t tag) const
    {
        bool given = false;
        const auto block = zel::test::zlibBlockOf(tag, std::uint32_t(bytes.size()), [&] {
            const bool first = !given;
            given = true;
            return first ? bytes : std::vector<std::uint8_t>();
        });
        return std::vector<char>(block.begin(), block.end());
    }

private:
    void field(const std::string& text)
    {
        word(std::uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> bytes;
};

// What the process holds of the system heap, where the plug-in's allocator takes its pools.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A host that sends state after state that the instance refuses, each of other sizes (so
// that what one left in the allocator's pools could not serve the next), does not make the
// instance larger: many keys it does not know, unknown keys before a damaged program
// selection, and unknown keys beside a known value that is damaged.
TEST_F(PlinkarBundle, RefusedStatesLeaveTheInstanceNoLarger)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory aside";
#endif
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plinkar::CMemoryStream good;
    ASSERT_EQ(plugin.component->getState(&good), kResultOk);
    // The instance's preset name and first key, from its own state.
    const auto& saved = good.data();
    const auto u32At = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
            | std::uint32_t(bytes[at + 3]) << 24;
    };
    const std::vector<std::uint8_t> head(saved.begin(), saved.begin() + 12);
    std::vector<std::uint8_t> preset(u32At(head, 4));
    uLongf presetSize = uLongf(preset.size());
    ASSERT_EQ(uncompress(preset.data(), &presetSize, reinterpret_cast<const Bytef*>(saved.data()) + 12,
                         uLong(saved.size() - 12)),
              Z_OK);
    const std::string name(preset.begin() + 4, preset.begin() + 4 + u32At(preset, 0));
    const std::size_t keyAt = 4 + name.size() + 4;
    const std::string knownKey(preset.begin() + std::ptrdiff_t(keyAt) + 4,
                               preset.begin() + std::ptrdiff_t(keyAt) + 4 + u32At(preset, keyAt));

    const auto refuse = [&](int round) {
        const std::string value(std::size_t(400 + 113 * round), 'v');
        const auto unknown = [](std::uint32_t i) { return "modPlinkar.unknown-" + std::to_string(i); };
        CPresetBytes many(name, 20014);
        for (std::uint32_t i = 0; i < 20014; ++i)
            many.entry(unknown(i), "12345678");
        CPresetBytes badProgram(name, 250);
        for (std::uint32_t i = 0; i < 250; ++i)
            badProgram.entry(unknown(i), value);
        badProgram.word(0x676f7270); // "prog"
        badProgram.word(999);
        CPresetBytes badValue(name, 251);
        badValue.entry(knownKey, "damaged");
        for (std::uint32_t i = 0; i < 250; ++i)
            badValue.entry(unknown(i), value);
        for (const CPresetBytes* bytes : { &many, &badProgram, &badValue }) {
            plinkar::CMemoryStream stream(bytes->state(u32At(head, 0)));
            EXPECT_EQ(plugin.component->setState(&stream), kResultFalse) << "round " << round;
        }
    };
    refuse(0);
    const std::size_t before = heapInUse();
    for (int round = 1; round <= 8; ++round)
        refuse(round);
    plinkar::CMemoryStream restore(saved);
    EXPECT_EQ(plugin.component->setState(&restore), kResultOk);
    const std::size_t after = heapInUse();
    EXPECT_LT(after, before + (256u << 10)) << "the instance grew by " << (after - before) / 1024 << " KiB";
}

TEST_F(PlinkarBundle, AnImpulseComesOutAtTheLatencyAt32And64Bits)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    std::vector<double> impulse(4096, 0.0);
    impulse[100] = 0.25;
    for (const int32 size : { kSample32, kSample64 }) {
        SCOPED_TRACE(size);
        plugin.startProcessing(size);
        const auto out = size == kSample64 ? plugin.run<double>(impulse, 512) : plugin.run<float>(impulse, 512);
        for (const auto& channel : out) {
            ASSERT_EQ(channel.size(), impulse.size());
            EXPECT_EQ(firstAbove(channel, 0.125), long(100 + kLatency));
            EXPECT_NEAR(channel[100 + kLatency], 0.25, 0.01);
        }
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
    IParamValueQueue* hardness = changes.addParameterData(2, index);
    for (int32 p = 0; p < 40; ++p)
        hardness->addPoint(p * 10, p == 39 ? 0.3 : 0.9, index);
    changes.addParameterData(kProgramId, index)->addPoint(0, 1.0, index);
    changes.addParameterData(ParamID(kExtParamCount), index)->addPoint(0, 1.0, index);
    plugin.run<float>(std::vector<double>(512, 0.0), 512, 2, &changes);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(2), 0.3);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kProgramId), 0.0);
    plugin.processor->setProcessing(0);
}

TEST_F(PlinkarBundle, TakesTheTrackNameFromTheChannelContext)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    CAttributeList list(u"Drums");
    EXPECT_EQ(plugin.channelContext->setChannelContextInfos(&list), kResultTrue);
    EXPECT_EQ(plugin.channelContext->setChannelContextInfos(nullptr), kResultTrue);
}

// Problems a user meets reach the user: an editor that cannot open says why on standard error
// ("Plinkar: ...") and in the log file below the settings folder, as the README says.
TEST_F(PlinkarBundle, AnEditorThatCannotOpenSaysWhyOnStandardErrorAndInTheLogFile)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    const std::string logFile =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelmora/Audio Plug-Ins/Plinkar/Plinkar.log";
    std::filesystem::remove(logFile);
    const zel::test::CTestFolder folder { "plinkar-stderr" };
    const std::string caught = folder.file("stderr");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    zel::test::CEnvironmentGuard environment;
    environment.set("DISPLAY", ":9999"); // no server answers there
    IPlugView* view = plugin.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->attached(nullptr, "HWND"), kResultOk);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(std::uintptr_t(0x123)), kPlatformTypeX11EmbedWindowID), kResultOk);
    view->release();
    dup2(saved, STDERR_FILENO);
    close(saved);

    const auto textOf = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string notX11 = "The editor opens in an X11 window only, not in a \"HWND\"; it does not open.";
    const std::string noDisplay = "The editor cannot open: the X display \":9999\" cannot be reached.";
    const std::string errors = textOf(caught);
    const std::string logged = textOf(logFile);
    for (const std::string& line : { notX11, noDisplay }) {
        EXPECT_NE(errors.find("Plinkar: " + line + "\n"), std::string::npos) << errors;
        EXPECT_NE(logged.find(" " + line + "\n"), std::string::npos) << logged;
    }
}

// A state the host restores that is refused: the user's log says so first, in words, and that
// the plug-in keeps its settings; the reader's own messages and the locations follow it.
TEST_F(PlinkarBundle, ARefusedStateSaysFirstThatTheSettingsStayAsTheyWere)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plinkar::CMemoryStream state;
    ASSERT_EQ(plugin.component->getState(&state), kResultOk);
    std::vector<char> bank = state.data();
    std::memcpy(bank.data(), "abnk", 4);
    std::vector<char> badCheck = state.data();
    badCheck[8] ^= 0x5A;
    const struct {
        const char* name;
        std::vector<char> bytes;
        const char* cause;
    } cases[] = {
        { "empty", {}, "Unable to read 4 bytes from the host stream" },
        { "a bank in place of the settings", bank, "Invalid ID encountered when reading compressed data" },
        { "a damaged check value", badCheck, "Invalid" },
    };
    const std::string refused = "The settings the host restored were refused: they are damaged or not this "
                                "plug-in's. The plug-in keeps its settings, and the host is told so.";
    ASSERT_EQ(plugin.controller->setParamNormalized(2, 0.375), kResultTrue);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zel::test::CUserLogCapture log;
        plinkar::CMemoryStream stream(c.bytes);
        EXPECT_EQ(plugin.component->setState(&stream), kResultFalse);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(2), 0.375);
        const std::vector<std::string> lines = log.lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], refused);
        EXPECT_EQ(lines[1].rfind(c.cause, 0), 0u) << lines[1];
        EXPECT_NE(lines.back().find(".cpp( "), std::string::npos) << "the locations come last: " << lines.back();
    }
}

} // namespace
