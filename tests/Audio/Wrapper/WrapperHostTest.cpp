// What the host sees of the instance besides audio: the state, programs, routing defaults,
// oversampling modes and the external parameters.

#include "WrapperTestSupport.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioParamRegistry.h"
#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZipStream.h"
#include "support/LogCapture.h"
#include "support/ZlibBlocks.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zel::test {

namespace {

std::vector<std::uint8_t> saveState(CTestWrapper& w)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(w.saveState(out)), "");
    return bytesOf(out);
}

std::string loadState(CTestWrapper& w, const std::vector<std::uint8_t>& bytes)
{
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(w.loadState(in));
}

TEST(WrapperState, SaveAndLoadRestoreValuesAndProgram)
{
    auto w = CTestWrapper::make();
    w->setCurrentProgram(2);
    w->getExtParam(1)->setNormalizedValue(0.75);
    const Values gain = w->values("modPlinkar.ingain");
    const std::vector<std::uint8_t> state = saveState(*w);
    ASSERT_GE(state.size(), 12u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "aprs");

    w->setCurrentProgram(4);
    w->getExtParam(1)->setNormalizedValue(0.1);
    EXPECT_EQ(loadState(*w, state), "");
    EXPECT_EQ(w->values("modPlinkar.ingain"), gain);
    EXPECT_EQ(w->getCurrentProgram(), 2);
    EXPECT_DOUBLE_EQ(w->getExtParam(1)->getNormalizedValue(), 0.75);
}

// A state written before the program selection was kept (the preset alone in its block)
// loads its values and leaves the program as it is; a damaged selection is refused.
TEST(WrapperState, StatesWithoutOrWithADamagedProgramSelection)
{
    auto w = CTestWrapper::make();
    w->getExtParam(1)->setNormalizedValue(0.75);
    CWriteSeqBuffer preset;
    ASSERT_EQ(messageOf(w->getParamRegistry()->acquirePreset(false, -1, CAudioParam::kAllGroups, preset)), "");
    CByteBuffer contents;
    ASSERT_EQ(messageOf(preset.moveTo(contents)), "");
    auto pack = [](const CByteBuffer& block) {
        CWriteSeqBuffer out;
        EXPECT_EQ(messageOf(out.writeCompressedData(block, kPresetBlockTag)), "");
        std::vector<std::uint8_t> bytes(out.getSize());
        out.copyTo(bytes.data());
        return bytes;
    };
    const std::vector<std::uint8_t> old = pack(contents);

    w->setCurrentProgram(3);
    w->getExtParam(1)->setNormalizedValue(0.1);
    EXPECT_EQ(loadState(*w, old), "");
    EXPECT_DOUBLE_EQ(w->getExtParam(1)->getNormalizedValue(), 0.75);
    EXPECT_EQ(w->getCurrentProgram(), 3);

    // A tag that is not the selection's, a selection cut short, a program out of range.
    const std::vector<std::vector<std::uint8_t>> tails = {
        { 'x', 'x', 'x', 'x', 1, 0, 0, 0 }, { 'p', 'r', 'o', 'g', 1 }, { 'p', 'r', 'o', 'g', 7, 0, 0, 0 } };
    w->getExtParam(1)->setNormalizedValue(0.1);
    for (const auto& tail : tails) {
        CByteBuffer damaged;
        std::vector<std::uint8_t> bytes(contents.getData(), contents.getData() + contents.getSize());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        ASSERT_TRUE(damaged.assign(bytes.data(), std::uint32_t(bytes.size())));
        EXPECT_NE(loadState(*w, pack(damaged)), "");
        EXPECT_DOUBLE_EQ(w->getExtParam(1)->getNormalizedValue(), 0.1);
        EXPECT_EQ(w->getCurrentProgram(), 3);
    }
}

// Damaged states are refused and the values stay as they were.
TEST(WrapperState, BadStatesAreRefused)
{
    auto w = CTestWrapper::make();
    const std::vector<std::uint8_t> good = saveState(*w);
    w->getExtParam(1)->setNormalizedValue(0.3);
    const Values before = w->values("modPlinkar.ingain");
    std::vector<std::uint8_t> bank = good;
    std::copy_n("abnk", 4, bank.begin());
    std::vector<std::uint8_t> huge = good;
    huge[7] = 0x7F; // the size field: 2 GB
    for (const auto& bad : { std::vector<std::uint8_t> {}, bank, std::vector<std::uint8_t>(good.begin(), good.end() - 9),
                             huge }) {
        EXPECT_NE(loadState(*w, bad), "");
        EXPECT_EQ(w->values("modPlinkar.ingain"), before);
    }
}

// A state whose block would inflate far beyond what a preset can fill is refused before it
// does, the values staying as they were: a valid preset followed by 64 MiB of zeros inside
// the block (stated with the preset alone, 65,708 bytes, or with the zeros), and a preset of
// 2,000,014 keys.
// Only the header is read when the stated size is too large; otherwise inflating stops at the
// preset's limit, within the first piece the inflater reads.
TEST(WrapperState, StatesThatExpandBeyondAPresetAreRefusedBeforeTheyDo)
{
    auto w = CTestWrapper::make();
    const std::vector<std::uint8_t> good = saveState(*w);
    CMemoryReader goodReader(good.data(), std::int32_t(good.size()));
    CByteBuffer contents;
    ASSERT_EQ(messageOf(goodReader.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize)), "");
    const std::vector<std::uint8_t> preset(contents.getData(), contents.getData() + contents.getSize());
    const std::uint32_t zeros = (64u << 20) - std::uint32_t(preset.size());

    const std::uint32_t keys = 2000014;
    const std::uint32_t keysSize = 4 + 4 + keys * (4 + 8 + 4 + 1);
    std::uint32_t nextKey = 0;
    const auto manyKeys = [&]() {
        CWriteSeqBuffer piece;
        if (nextKey == 0) {
            EXPECT_EQ(piece.writeString(CString("ZPLK:Many")), nullptr);
            EXPECT_EQ(piece.writeU32(keys), nullptr);
        }
        for (const std::uint32_t end = std::min(keys, nextKey + 100000); nextKey < end; ++nextKey) {
            char key[12];
            std::snprintf(key, sizeof key, "k%07u", nextKey);
            CByteBuffer value;
            value.assign(key, 1);
            EXPECT_EQ(piece.writeString(CString(key)), nullptr);
            EXPECT_EQ(piece.writeRawBlock(value), nullptr);
        }
        CByteBuffer bytes;
        EXPECT_EQ(piece.moveTo(bytes), nullptr);
        return std::vector<std::uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
    };

    const std::string tooLarge = "Compressed data of ";
    const std::string inflatesTooFar =
        "Compressed data holds more than " + std::to_string(CAudioPreset::kMaxBlockSize) + " bytes.";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        std::string messageStart;
        std::int64_t readAtMost;
    } cases[] = {
        { "zeros after the stated preset", zlibBlockOf(kPresetBlockTag, std::uint32_t(preset.size()), headThenZeros(preset, zeros)),
          inflatesTooFar, 12 + CZipStream::kWorkSize },
        { "zeros stated with the preset", zlibBlockOf(kPresetBlockTag, 64u << 20, headThenZeros(preset, zeros)), tooLarge, 12 },
        { "two million keys", zlibBlockOf(kPresetBlockTag, keysSize, manyKeys), tooLarge, 12 },
    };
    w->getExtParam(1)->setNormalizedValue(0.3);
    const Values before = w->values("modPlinkar.ingain");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader in(c.block.data(), std::int32_t(c.block.size()));
        const std::string message = messageOf(w->loadState(in));
        EXPECT_EQ(message.substr(0, c.messageStart.size()), c.messageStart) << message;
        std::int64_t read = 0;
        ASSERT_EQ(in.getPosition(&read), nullptr);
        EXPECT_LE(read, c.readAtMost) << "of " << c.block.size();
        EXPECT_EQ(w->values("modPlinkar.ingain"), before);
    }
    EXPECT_EQ(loadState(*w, good), "") << "the instance goes on working";
    EXPECT_NE(w->values("modPlinkar.ingain"), before);
}

// A text is cut, at a character boundary, to what a stream can carry when it is set, so that
// a state holding the longest text loads again.
TEST(WrapperState, LongestTextSurvivesAState)
{
    auto w = CTestWrapper::make();
    CAudioParam& names = w->getParamCollector()->getParam("plugin.modMain.io-params.in-channel-names");
    const std::string fits(std::size_t(kMaxStreamString) - 2, 'n');
    // Character 233 (an accented 'e') takes two UTF-8 bytes.
    for (const auto& [given, kept] : { std::pair { fits + "\xE9", fits + "\xE9" },
                                       std::pair { fits + "n\xE9", fits + "n" } }) {
        names.setString(0, 0, CString(given.c_str()), nullptr, nullptr, nullptr);
        ASSERT_EQ(w->texts("io-params.in-channel-names"), (Texts { kept, "R" }));
        const std::vector<std::uint8_t> state = saveState(*w);
        names.setString(0, 0, CString("L"), nullptr, nullptr, nullptr);
        EXPECT_EQ(loadState(*w, state), "");
        EXPECT_EQ(w->texts("io-params.in-channel-names"), (Texts { kept, "R" }));
    }
}

// The system's routing presets come embedded, readable through the global store as a list of
// the routing registry's presets; the instance lists the block among its app data objects.
TEST(WrapperAppData, RoutingPresetsHaveAnEmbeddedDefault)
{
    auto w = CTestWrapper::make();
    const CObject* appData = w->getInstanceRoot()->findObjectByPath("plugin.appdata");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(str(appData->getAttrString("file")), "../routing-presets-sys|AppDataGlobal_routing-presets-sys");

    CAudioParamInfo info;
    EXPECT_EQ(messageOf(info.parseStateNames(*appData, "@/routing-presets-sys")), "");
    ASSERT_EQ(info.stateNames.count(), 1);
    EXPECT_EQ(str(info.stateNames[0]), "Stereo");
    EXPECT_EQ(str(info.stateShortNames[0]), "ST");
}

// The default preset the user stored is read as a preset: a block that states more than a
// preset holds (here 5 MiB, a preset and zeros after it) is refused before it is inflated, the
// log says so, and program 0 keeps the factory's values; one that fits is the default.
TEST(WrapperAppData, AStoredDefaultPresetIsBoundedByWhatAPresetHolds)
{
    std::vector<std::uint8_t> preset;
    Values stored;
    {
        auto source = CTestWrapper::make();
        source->getExtParam(1)->setNormalizedValue(0.3);
        stored = source->values("modPlinkar.ingain");
        const std::vector<std::uint8_t> state = saveState(*source);
        CMemoryReader reader(state.data(), std::int32_t(state.size()));
        CByteBuffer contents;
        ASSERT_EQ(messageOf(reader.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize)), "");
        preset.assign(contents.getData(), contents.getData() + contents.getSize());
    }
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zelmora/Audio Plug-Ins/Plinkar";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/default-preset";
    // The oversized block first: the good one, once read, stays in the store's cache (no test
    // of this program reads a default preset before).
    for (const bool oversized : { true, false }) {
        SCOPED_TRACE(oversized ? "5 MiB stated" : "the preset alone");
        const std::uint32_t stated = oversized ? 5u << 20 : std::uint32_t(preset.size());
        const std::vector<std::uint8_t> block
            = zlibBlockOf(kPresetBlockTag, stated, headThenZeros(preset, stated - preset.size()));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        CLogCapture log;
        auto w = CTestWrapper::make();
        EXPECT_EQ(w->values("modPlinkar.ingain") == stored, !oversized);
        EXPECT_EQ(log.contains("The stored copy of the default preset in '" + file + "' is damaged"), oversized);
    }
    // The instances of the tests after this one start without a default preset.
    appDataLocal.writeData(CString("default-preset"), CByteBuffer(), nullptr, kPresetBlockTag);
}

// The host's choice of program is not reported back to it; a change made elsewhere is.
TEST(WrapperPrograms, ListAndChangesTowardsTheHost)
{
    auto w = CTestWrapper::make();
    Texts names;
    for (std::int32_t i = 0; i < w->getProgramCount(); ++i)
        names.push_back(str(w->getProgramDisplayName(i)));
    EXPECT_EQ(names, (Texts { "Default", "+3dB Hard-Clip", "+3dB Soft-Clip", "+5dB Hard-Clip", "+5dB Soft-Clip",
                              "+8dB Hard-Clip", "+8dB Soft-Clip" }));
    w->setCurrentProgram(3);
    EXPECT_EQ(w->getCurrentProgram(), 3);
    EXPECT_EQ(w->programNotifications, 0);
    w->getParamRegistry()->setCurrentProgram(1, nullptr);
    EXPECT_EQ(w->programNotifications, 1);
}

// The factory routing follows the host: stereo, then mono; a routing the user customised
// stays as it is.
TEST(WrapperRouting, DefaultsFollowTheHostLayout)
{
    auto w = CTestWrapper::make();
    w->setHostSpeakerNames(labels({ "L", "R" }), CStringArray());
    EXPECT_EQ(w->texts("io-params.group-names"), (Texts { "STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8" }));
    EXPECT_EQ(w->texts("io-params.in-channel-names"), (Texts { "L", "R" }));
    EXPECT_EQ(w->values("io-params.in-routing"), (Values { 1, 2 }));
    EXPECT_EQ(w->values("io-params.out-routing"), (Values { 1, 2 }));
    EXPECT_EQ(w->values("io-params.grouping"), (Values { 0, 0 }));

    w->setHostSpeakerNames(labels({ "M" }), CStringArray());
    EXPECT_EQ(w->texts("io-params.group-names")[0], "MONO");
    EXPECT_EQ(w->values("io-params.in-routing"), (Values { 1, 0 }));
    EXPECT_EQ(w->values("io-params.out-routing"), (Values { 1, 0 }));
    EXPECT_EQ(w->values("io-params.grouping"), (Values { 0, 0 }));

    CAudioParam& groupNames = w->getParamCollector()->getParam(CString("plugin.modMain.io-params.group-names"));
    groupNames.setString(0, 0, CString("Drums"), nullptr, nullptr, nullptr);
    w->setHostSpeakerNames(labels({ "L", "R" }), CStringArray());
    EXPECT_EQ(w->texts("io-params.group-names")[0], "Drums");
    EXPECT_EQ(w->values("io-params.in-routing"), (Values { 1, 0 }));
}

TEST(WrapperRouting, LabelImportIsOneUndoableChange)
{
    auto w = CTestWrapper::make();
    w->setHostSpeakerNames(labels({ "L", "R" }), CStringArray());
    CAudioParam& names = w->getParamCollector()->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    names.setString(0, 0, CString("Kick"), nullptr, nullptr, nullptr);
    auto* undo = dynamic_cast<CAudioParamUndo*>(w->getPluginObject()->findObjectByPath(".interface-base"));
    ASSERT_NE(undo, nullptr);
    auto historyLength = [&] {
        CStringArray entries;
        std::uint32_t position = 0;
        undo->getHistory(entries, position);
        return entries.count();
    };
    const std::int32_t before = historyLength();
    w->importChannelLabels();
    EXPECT_EQ(w->texts("io-params.in-channel-names"), (Texts { "L", "R" }));
    EXPECT_EQ(historyLength(), before + 1);
    w->importChannelLabels();
    EXPECT_EQ(historyLength(), before + 1) << "labels that match make no record";
}

TEST(WrapperOversampling, ModeFollowsSettingsAndSampleRate)
{
    writeAppDataString(appDataGroup, CString("oversampling-level"), CString("1"), nullptr);
    struct Case {
        double sampleRate;
        const char* force;
        std::int32_t mode;
    };
    for (const Case& c : { Case { 48000, "0", 2 }, Case { 96000, "0", 1 }, Case { 192000, "0", 0 },
                           Case { 48000, "1", -2 } }) {
        writeAppDataString(appDataLocal, CString("force-auto-oversampling"), CString(c.force), nullptr);
        auto w = CTestWrapper::make(c.sampleRate);
        EXPECT_EQ(w->getOversamplingMode(), 0) << "real time";
        w->suspend();
        w->setOffline(true);
        EXPECT_EQ(w->getOversamplingMode(), c.mode) << c.sampleRate;
        EXPECT_EQ(w->values("host-oversampling-mode"), Values { double(c.mode) });
        EXPECT_EQ(w->values("host-offline"), Values { 1.0 });
    }
    writeAppDataString(appDataLocal, CString("force-auto-oversampling"), CString("0"), nullptr);
}

TEST(WrapperWindow, SizeFollowsTheUIScale)
{
    auto w = CTestWrapper::make();
    w->computeWindowSize(); // the parameter holds its values once the instance has started
    EXPECT_EQ(w->getWindowWidth(), 480);
    EXPECT_EQ(w->getWindowHeight(), 192);
    // A damaged setting keeps to the sizes the size selector offers, 80 % to 175 %.
    const struct {
        const char* text;
        std::int32_t width, height;
    } cases[] = { { "1.5", 720, 288 }, { "big", 480, 192 }, { "0", 480, 192 },     { "100", 840, 336 },
                  { "1e9", 840, 336 }, { "30", 840, 336 },  { "1e-9", 384, 154 }, { "nan", 480, 192 },
                  { "inf", 480, 192 }, { "-2", 480, 192 },  { "\xff\xfe\x01\x80", 480, 192 } };
    for (const auto& c : cases) {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(c.text), nullptr);
        w->computeWindowSize();
        EXPECT_EQ(w->getWindowWidth(), c.width) << c.text;
        EXPECT_EQ(w->getWindowHeight(), c.height) << c.text;
    }
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
}

// The host's values clamp; edits elsewhere reach the host once, the host's own do not echo.
TEST(WrapperExtParams, ClampAndReportChanges)
{
    auto w = CTestWrapper::make();
    w->hostValues.clear(); // the initial program's values, reported at the start
    CAudioExtParam& gain = *w->getExtParam(1);
    gain.setNormalizedValue(1.7);
    EXPECT_DOUBLE_EQ(gain.getNormalizedValue(), 1.0);
    EXPECT_DOUBLE_EQ(w->values("modPlinkar.ingain")[0], std::pow(10.0, 24.0 / 20.0));
    gain.setNormalizedValue(-0.2);
    EXPECT_DOUBLE_EQ(gain.getNormalizedValue(), 0.0);
    EXPECT_TRUE(w->hostValues.empty());

    w->set("modPlinkar.residue", 1.0);
    ASSERT_EQ(w->hostValues.size(), 1u);
    EXPECT_EQ(w->hostValues[0], (std::pair<std::uint32_t, double> { 4, 1.0 }));
    EXPECT_EQ(str(w->getExtParam(4)->getCurrentText()), str(w->getExtParam(4)->getValueText(1.0)));
    EXPECT_DOUBLE_EQ(w->getExtParam(4)->parseValueText(w->getExtParam(4)->getValueText(0.0)), 0.0);

    w->beginParamEdit(*gain.getParam(), 0, 0);
    w->endParamEdit(*gain.getParam(), 0, 1);
    EXPECT_EQ(w->beginEdits, std::vector<std::int32_t> { 1 });
    EXPECT_TRUE(w->endEdits.empty()) << "element 1 is no external parameter";
}

// An external parameter on an element the group does not hold yet fills the gap with
// defaults; an external name longer than 7 characters is refused.
TEST(WrapperExtParams, GapsFillWithDefaultsAndNamesAreShort)
{
    auto w = CTestWrapper::make();
    auto add = [&](const char* extName, const char* element) {
        CObject* child = nullptr;
        CError* error = w->getPluginObject()->addChild(child, "audio:ext-param", "extra", false);
        for (const auto& [attr, value] :
             { std::pair { "ext-name", extName }, std::pair { "param-name", "plugin.modMain.io-params.out-routing" },
               std::pair { "group", "0" }, std::pair { "element-index", element },
               std::pair { "param-collector", "plugin.param-collector" } }) {
            if (!error)
                error = child->setAttrString(attr, CString(value), false);
        }
        if (!error)
            error = child->init();
        const std::string message = messageOf(error);
        return std::pair { dynamic_cast<CAudioExtParam*>(child), message };
    };
    EXPECT_EQ(add("Routing1", "0").second, "Externalized parameter name 'Routing1' is too long");
    const auto [routing, message] = add("Routing", "3");
    ASSERT_EQ(message, "");
    routing->setNormalizedValue(0.5);
    EXPECT_EQ(w->values("io-params.out-routing"), (Values { 1, 2, 1, 8 }));
}

} // namespace

} // namespace zel::test
