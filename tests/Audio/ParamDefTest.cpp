/*
 * Checks how CAudioParamInfo definitions are built from attribute lists through the shared test
 * helpers. It covers element size and data type, flags, converters and value ranges, and state
 * names given inline or read from a preset bank in an app-data store. It also covers switch values
 * and names, and default values. A fixture saves definitions to bytes and loads them back through
 * loadParamInfo. It checks that a round trip reproduces the same bytes and that malformed input
 * leaves no info behind. Definitions that should fail are checked by their exact error text.
 */
#include "ParamTestSupport.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/MemoryReader.h"

#include <cstring>
#include <initializer_list>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

std::vector<std::string> listOf(const CStringArray& texts)
{
    std::vector<std::string> out;
    for (const CString& text : texts)
        out.push_back(str(text));
    return out;
}

// Copies the array's count elements into a vector, so whole lists compare in one expectation.
std::vector<double> listOf(const CCountedArray<double>& values) { return { values.data(), values.data() + values.count() }; }

using Names = std::vector<std::string>;

TEST(ParamDef, ElementSizeAndDataType)
{
    EXPECT_EQ(defineError({ { "element-size", "0" } }), "Invalid element size 0 specified.");
    EXPECT_EQ(defineError({ { "element-size", "-1" } }), "Invalid element size -1 specified.");
    EXPECT_EQ(defineError({ { "element-size", "several" } }), "Invalid element size several specified.");
    // A missing element size reads as empty text, which still appears in the message.
    EXPECT_EQ(defineError({}), "Invalid element size  specified.");
    // Sizes above 1 are refused for string data.
    EXPECT_EQ(defineError({ { "element-size", "2" }, { "data-type", "string" } }),
              "Invalid element size 2 for non-float data specified.");

    // Only the exact words make string and raw data.
    const CAudioParamInfo* capital = defineParam({ { "element-size", "1" }, { "data-type", "String" },
                                                   { "converter", "shared::audio.paramcvt.real" },
                                                   { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } });
    ASSERT_NE(capital, nullptr);
    // Any other data-type text, here a capitalized word, falls back to double data.
    EXPECT_EQ(capital->dataType, kParamDouble);

    const CAudioParamInfo* raw = defineParam({ { "element-size", "1" }, { "data-type", "raw" },
                                               { "converter", "shared::audio.paramcvt.real" }, { "def-values", "" } });
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->dataType, kParamRaw);
    // A raw definition gets the range 0 to 8388608 without min or max attributes, and its empty
    // default becomes a zero-size raw item with id 1.
    EXPECT_EQ(listOf(raw->minValues), std::vector<double> { 0 });
    EXPECT_EQ(listOf(raw->maxValues), std::vector<double> { 8388608 });
    EXPECT_EQ(raw->defaultValues.getItems().getRaw(1).getSize(), 0u);
}

TEST(ParamDef, Flags)
{
    struct Case {
        Attrs flags;
        bool persistent, storable, global;
    };
    // The cases show the rules: persistent forces storable off and global on, storable forces
    // global on whatever is-global says, and with no flags all three stay false.
    const Case cases[] = {
        { { { "is-persistent", "true" }, { "is-storable", "true" }, { "is-global", "false" } }, true, false, true },
        { { { "is-storable", "true" }, { "is-global", "false" } }, false, true, true },
        { { { "is-global", "true" } }, false, false, true },
        { {}, false, false, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        Attrs attrs = { { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum-enable" },
                        { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } };
        attrs.insert(attrs.end(), c.flags.begin(), c.flags.end());
        const CAudioParamInfo* info = defineParam(attrs);
        ASSERT_NE(info, nullptr);
        // ++n numbers the failure output 1 to 4, so a failing case can be told apart.
        EXPECT_EQ(info->isPersistent, c.persistent) << ++n;
        EXPECT_EQ(info->isStorable, c.storable) << n;
        EXPECT_EQ(info->isGlobal, c.global) << n;
    }
}

TEST(ParamDef, ConvertersAndRanges)
{
    // With element size 3 a third converter name is looked up, finds no attribute, and reports an
    // empty name.
    EXPECT_EQ(defineError({ { "element-size", "3" }, { "converter", "shared::audio.paramcvt.real" },
                            { "converter2", "shared::audio.paramcvt.real" } }),
              "Audio parameter converter '' not found.");
    // A name that exists but is not a converter is reported with its full text.
    EXPECT_EQ(defineError({ { "element-size", "1" }, { "converter", "shared::audio.defs" } }),
              "Audio parameter converter 'shared::audio.defs' not found.");

    const auto ranged = [](const char* esize, const char* min, const char* max) {
        return defineError({ { "element-size", esize }, { "converter", "shared::audio.paramcvt.real" },
                             { "converter2", "shared::audio.paramcvt.real" }, { "min-values", min },
                             { "max-values", max }, { "def-values", "1 1" } });
    };
    // A tab does not split values, so "0\t20" counts as one minimum where two are needed.
    EXPECT_EQ(ranged("2", "0\t20", "1 30"), "Not enough minimum values defined 1 (should be 2).");
    EXPECT_EQ(ranged("2", "0 20", "1"), "Not enough maximum values defined 1 (should be 2).");
    // Equal minimum and maximum in an element is refused and reported with the element index.
    EXPECT_EQ(ranged("1", "3", "3"), "Zero default min-max values difference detected in element 0.");

    // Doubled blanks are skipped; "converter2" of a one-element definition is never read.
    const CAudioParamInfo* pair = defineParam({ { "element-size", "2" }, { "converter", "shared::audio.paramcvt.real" },
                                                { "converter2", "shared::audio.paramcvt.percent" },
                                                { "min-values", "0  20" }, { "max-values", "10 50 99" },
                                                { "def-values", "1 30" } });
    ASSERT_NE(pair, nullptr);
    // The second element's limits pass through its percent converter, so 20 and 50 become 0.2 and
    // 0.5, and the surplus maximum 99 is dropped.
    EXPECT_EQ(listOf(pair->minValues), (std::vector<double> { 0, 0.2 }));
    EXPECT_EQ(listOf(pair->maxValues), (std::vector<double> { 10, 0.5 }));
    const CAudioParamInfo* single = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                                  { "converter2", "shared::nowhere" }, { "min-values", "10" },
                                                  { "max-values", "0" }, { "def-values", "5" } });
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->converters.count(), 1);
    EXPECT_EQ(single->getMin(0), 10.0); // a maximum below the minimum is accepted
}

TEST(ParamDef, StateNames)
{
    const auto states = [](const char* text) {
        return defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum" },
                             { "min-values", "0" }, { "max-values", "3" }, { "def-values", "0" },
                             { "state-names", text } });
    };
    const CAudioParamInfo* onOff = states("Off;On");
    // ';' separates states and '|' splits a long name from its short one; blanks are trimmed and
    // short names are cut to seven characters. So Extended gives Extende, Threshold with no short
    // part gives Thresho, and a lone '|' stays as the name with an empty short name.
    const CAudioParamInfo* mixed = states("Compressed|Extended; Bypass ;Threshold;|");
    // Empty entries between separators are dropped, leaving only A.
    const CAudioParamInfo* sparse = states(";;A;;");
    ASSERT_TRUE(onOff && mixed && sparse);
    EXPECT_EQ(listOf(onOff->stateNames), (Names { "Off", "On" }));
    EXPECT_EQ(listOf(onOff->stateShortNames), (Names { "Off", "On" }));
    EXPECT_EQ(listOf(mixed->stateNames), (Names { "Compressed", "Bypass", "Threshold", "|" }));
    EXPECT_EQ(listOf(mixed->stateShortNames), (Names { "Extende", "Bypass", "Thresho", "" }));
    EXPECT_EQ(listOf(sparse->stateNames), (Names { "A" }));

}

// Stores an "alst" block under a name that cannot be a file name, so that it stays in the
// store's cache: a u32 that tells whether a bank follows, then the bank.
void storeStateBank(CAppData& store, const char* name, std::initializer_list<const char*> presetNames)
{
    // The flag is 1 when presets follow and 0 otherwise, so a lookup can find the block yet read
    // no names from it.
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(out.writeU32(presetNames.size() ? 1 : 0)), "");
    if (presetNames.size()) {
        CAudioPresetBank bank;
        bank.name = "States";
        for (const char* presetName : presetNames)
            bank.addPreset()->name = presetName;
        EXPECT_EQ(messageOf(bank.write(out)), "");
    }
    CByteBuffer block;
    EXPECT_EQ(messageOf(out.moveTo(block)), "");
    store.writeData(name, block, nullptr, kAppDataList);
}

TEST(ParamDef, StateNamesFromABank)
{
    // In a bank, ';' splits a preset's long name from its short name. A leading ZMIO: and
    // surrounding blanks are removed, a third part is ignored, and short names are cut to seven
    // characters. Unlike inline lists, empty parts stay as empty entries.
    storeStateBank(appDataLocal, "test\\states", { "ZMIO:Stereo;ST", "ZMIO: Mid side ", "Dual mono;DualMono;x", ";;" });
    storeStateBank(appDataGlobal, "test\\none", {});
    const auto states = [](const char* text) {
        return defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum" },
                             { "min-values", "0" }, { "max-values", "3" }, { "def-values", "0" },
                             { "state-names", text } });
    };
    const CAudioParamInfo* fromBank = states("@test\\states");
    // The '@/' form finds the block stored in the global store; that block says no bank follows,
    // so no names are set and no error is raised.
    const CAudioParamInfo* none = states("@/test\\none");
    ASSERT_TRUE(fromBank && none);
    EXPECT_EQ(listOf(fromBank->stateNames), (Names { "Stereo", "Mid side", "Dual mono", "" }));
    EXPECT_EQ(listOf(fromBank->stateShortNames), (Names { "ST", "Mid sid", "DualMon", "" }));
    EXPECT_TRUE(none->stateNames.isEmpty());

    // An unknown bank name fails the definition, quoting the whole attribute text.
    EXPECT_EQ(defineError({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum" },
                            { "min-values", "0" }, { "max-values", "3" }, { "def-values", "0" },
                            { "state-names", "@no-such-bank" } }),
              "No state names data available in '@no-such-bank'.");
}

TEST(ParamDef, SwitchValues)
{
    const auto switches = [](const char* values, const char* names) {
        return defineParam({ { "element-size", "1" }, { "converter", "shared::audio.testcvt.freq" },
                             { "min-values", "20" }, { "max-values", "20000" }, { "def-values", "Off" },
                             { "switch-values", values }, { "switch-names", names } });
    };
    // One unparsable value, x, discards both the switch values and the switch names.
    const CAudioParamInfo* bad = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.testcvt.freq" },
                                               { "min-values", "20" }, { "max-values", "20000" }, { "def-values", "20" },
                                               { "switch-values", "0,x,5" }, { "switch-names", "Off" } });
    // Names are padded with empty text up to the count of values, here two values and one name.
    const CAudioParamInfo* padded = switches("20,10", "Off");
    // Surplus names are kept even though only one value exists.
    const CAudioParamInfo* extra = switches("20", "Off,Min,Max");
    // Empty entries in the value list are skipped.
    const CAudioParamInfo* sparse = switches(",,20,", "Off");
    ASSERT_TRUE(bad && padded && extra && sparse);
    EXPECT_TRUE(bad->switchValues.isEmpty());
    EXPECT_TRUE(bad->switchNames.isEmpty());
    EXPECT_EQ(listOf(padded->switchNames), (Names { "Off", "" }));
    EXPECT_EQ(listOf(extra->switchValues), std::vector<double> { 20 });
    EXPECT_EQ(listOf(extra->switchNames), (Names { "Off", "Min", "Max" }));
    EXPECT_EQ(listOf(sparse->switchValues), std::vector<double> { 20 });

    // The switch name reads and parses as its value ("def-values" was "Off").
    EXPECT_EQ(padded->defaultValues.getValues(0)[0], 20.0);
    CAudioParamData none;
    // 20.05 lies close enough to the switch value 20 to print as Off, while 20.2 prints as a plain
    // number.
    EXPECT_EQ(str(padded->getConverter(0)->realToText(*padded, 0, none, 0, 20.05)), "Off");
    EXPECT_EQ(str(padded->getConverter(0)->realToText(*padded, 0, none, 0, 20.2)), "20.2");
}

TEST(ParamInfo, SwitchNameTolerance)
{
    CAudioParamInfo info;
    ASSERT_TRUE(info.switchValues.add(100));
    info.switchNames.add("Max");
    CString name;
    // The same gap of 0.4 matches at 100 but not at -100, where only a gap as small as 0.004 still
    // matches; 0.6 fails at 100.
    EXPECT_TRUE(info.findSwitchName(name, 100.4));
    EXPECT_EQ(str(name), "Max");
    EXPECT_FALSE(info.findSwitchName(name, 100.6));
    info.switchValues[0] = -100;
    EXPECT_TRUE(info.findSwitchName(name, -100.004));
    EXPECT_FALSE(info.findSwitchName(name, -100.4));
    double value = 0;
    EXPECT_TRUE(info.findSwitchValue("Max", value));
    EXPECT_EQ(value, -100.0);
    // Looking up a value by switch name is case-sensitive.
    EXPECT_FALSE(info.findSwitchValue("max", value));
}

TEST(ParamDef, DefaultValues)
{
    const CAudioParamInfo* text = defineParam({ { "element-size", "1" }, { "data-type", "string" },
                                                { "converter", "shared::audio.paramcvt.text" }, { "def-values", "" } });
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->defaultValues.getGroupCount(), 1);
    ASSERT_EQ(text->defaultValues.getElementCount(0), 1);
    // A string default is stored as an item id into the default items table; reading that id back
    // gives the empty string.
    EXPECT_EQ(str(text->defaultValues.getItems().getString(std::int32_t(text->defaultValues.getValues(0)[0]))), "");

    // For float data an empty default list is a parse error.
    EXPECT_EQ(defineError({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                            { "min-values", "0" }, { "max-values", "1" }, { "def-values", "" } }),
              "Default values parsing error.");
}

class ParamInfoDataSet : public ::testing::Test {
protected:
    // Saving must succeed; the bytes feed comparisons and the loads below.
    static Bytes saved(const CAudioParamInfo& info)
    {
        CWriteSeqBuffer out;
        EXPECT_EQ(messageOf(info.save(out)), "");
        return bytesOf(out);
    }

    static std::string load(CAudioParamInfo*& slot, const Bytes& bytes)
    {
        CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
        // The slot is passed by reference so the loader can create the info when it is null; after
        // a failure it is left null, as the failure cases check.
        return messageOf(loadParamInfo(slot, in));
    }
};

TEST_F(ParamInfoDataSet, RoundTrip)
{
    // is-storable also makes the info global, which the copy checks below.
    const CAudioParamInfo* rich = defineParam({ { "element-size", "2" }, { "converter", "shared::audio.paramcvt.gain" },
                                                { "converter2", "shared::audio.paramcvt.enum" },
                                                { "min-values", "-3 0" }, { "max-values", "24 2" },
                                                { "def-values", "0 1,6 2;3 0" }, { "state-names", "Low|Lo;Mid;High" },
                                                { "switch-values", "1" }, { "switch-names", "Unity" },
                                                { "is-storable", "true" }, { "visual-name", "Band gain" },
                                                { "param-registry", "^param-registry" }, { "is-single-group", "true" } });
    ASSERT_NE(rich, nullptr);
    const Bytes bytes = saved(*rich);

    CAudioParamInfo* copy = nullptr;
    ASSERT_EQ(load(copy, bytes), "");
    ASSERT_NE(copy, nullptr);
    // Saving the loaded copy must give the very same bytes.
    EXPECT_EQ(saved(*copy), bytes);
    EXPECT_EQ(copy->elementSize, 2);
    EXPECT_TRUE(copy->isStorable && copy->isGlobal && !copy->isPersistent && copy->isSingleGroup);
    EXPECT_EQ(str(copy->visualName), "Band gain");
    EXPECT_EQ(str(copy->name), str(rich->name));
    EXPECT_EQ(str(copy->registryName), "^param-registry");
    EXPECT_EQ(copy->getConverter(0), rich->getConverter(0)); // resolved again to the same objects
    EXPECT_EQ(copy->getConverter(1), rich->getConverter(1));
    EXPECT_EQ(listOf(copy->minValues), listOf(rich->minValues));
    EXPECT_EQ(listOf(copy->stateShortNames), (Names { "Lo", "Mid", "High" }));
    EXPECT_EQ(listOf(copy->switchNames), (Names { "Unity" }));
    ASSERT_EQ(copy->defaultValues.getGroupCount(), 2);
    EXPECT_EQ(copy->defaultValues.getDefaultCount(), 4);
    EXPECT_EQ(copy->defaultValues.getValues(1)[0], rich->defaultValues.getValues(1)[0]);

    // Loading over an existing info replaces its contents.
    ASSERT_EQ(load(copy, saved(*defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                                 { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } }))),
              "");
    EXPECT_EQ(copy->elementSize, 1);
    // The earlier state names are gone rather than merged with the new definition.
    EXPECT_TRUE(copy->stateNames.isEmpty());
    delete copy;
}

TEST_F(ParamInfoDataSet, FailuresDropTheInfo)
{
    const CAudioParamInfo* plain = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                                 { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } });
    ASSERT_NE(plain, nullptr);
    const Bytes good = saved(*plain);

    Bytes version = good;
    // Byte 0 starts the version field, so setting it to 2 makes the data claim version 2.
    version[0] = 2;
    Bytes unknownConverter = good;
    // The converter name follows the header (16 bytes), three strings and four layout fields.
    const std::size_t nameAt = 16 + 4 + plain->visualName.length() + 4 + plain->name.length() + 4 + 16;
    unknownConverter[nameAt + 4 + 15] = 'X'; // "shared::audio.pXramcvt.real"
    Bytes zeroSize = good;
    // nameAt - 16 is the first of the four layout fields, the element size, so zeroing it gives
    // esize=0.
    std::memset(&zeroSize[nameAt - 16], 0, 4);
    // Dropping the last byte leaves the final 8-byte record one byte short.
    const Bytes truncated(good.begin(), good.end() - 1);

    struct Case {
        const Bytes* bytes;
        const char* message;
    };
    const Case cases[] = {
        { &version, "Unsupported data set version 2." },
        { &unknownConverter, "Audio parameter converter 'shared::audio.pXramcvt.real' not found." },
        { &zeroSize, "Unsupported parameter layout (esize=0, dtype=0)." },
        { &truncated, "Record declares 8 bytes, more than the 7 bytes available." },
    };
    for (const Case& c : cases) {
        CAudioParamInfo* slot = nullptr;
        EXPECT_EQ(load(slot, *c.bytes), c.message);
        // Every failure leaves the slot null, so no partly loaded info is handed back.
        EXPECT_EQ(slot, nullptr);
    }
}

} // namespace
