/*
 * Tests the parameter converters: the text each one gives for a value in each mode, the values it
 * parses from typed text with and without clamping, the mappings between normalised, real and
 * display values of the logarithmic, linear, rounded and time scales, and the checks their
 * attributes go through at start-up. Once per suite, the fixture defines one parameter for each
 * entry of kParams and files it under that entry's key. Each test then looks up a parameter and
 * its first converter by key. amp turns decibels into amplitude independently of the converters,
 * and the expected values are built from it.
 */
#include "Audio/ParamTestSupport.h"

#include "Audio/AudioParamData.h"
#include "Audio/Converters/AudioParamConverters.h"

#include <cmath>
#include <map>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// An independent model of the decibel scale.
double amp(double decibels) { return std::pow(10.0, decibels / 20.0); }

// The converter's path below "shared::audio." and the range as attribute text. For gain the range
// is in decibels, while values are amplitudes: "-3" makes the clamped floor amp(-3), about 0.708.
struct CRangedParam {
    const char* converter;
    const char* min;
    const char* max;
};

// One parameter per converter and range that the cases below use.
const std::map<std::string, CRangedParam> kParams = {
    { "gain", { "paramcvt.gain", "-3", "24" } },
    { "gain-wide", { "paramcvt.gain", "-60", "24" } },
    { "freq", { "testcvt.freq", "20", "20000" } },
    { "time", { "paramcvt.time", "0", "5000" } },
    { "time-precise", { "testcvt.time-precise", "0", "5000" } },
    { "time-exact", { "testcvt.time-exact", "0", "5000" } },
    { "percent", { "paramcvt.percent", "0", "100" } },
    { "real", { "paramcvt.real", "10", "8192" } },
    { "enum-enable", { "paramcvt.enum-enable", "0", "1" } },
    { "routing", { "paramcvt.enum", "0", "16" } },
    { "abc", { "testcvt.enum-abc", "0", "5" } },
    { "named", { "testcvt.enum-named", "0", "1" } },
};

class Converters : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every test finds infos already filled.
    static void SetUpTestSuite()
    {
        for (const auto& [key, param] : kParams) {
            // "paramcvt.gain", for example, becomes "shared::audio.paramcvt.gain".
            const std::string path = std::string("shared::audio.") + param.converter;
            // The default is set to the minimum so that it always lies inside the range.
            infos[key] = defineParam({ { "element-size", "1" }, { "converter", path.c_str() },
                                       { "min-values", param.min }, { "max-values", param.max },
                                       { "def-values", param.min } });
        }
    }

    // map::at throws on a key missing from kParams, so a case that names an unknown parameter
    // fails loudly instead of reading an empty entry.
    static const CAudioParamInfo& info(const std::string& key) { return *infos.at(key); }
    static const CAudioParamConverter& converterOf(const std::string& key) { return *info(key).getConverter(0); }

    static std::string text(const std::string& key, std::int32_t mode, double value)
    {
        // items is an empty data set. Of the converters below, only the text converter's test
        // reads items, and that test supplies its own.
        return str(converterOf(key).realToText(info(key), 0, items, mode, value));
    }

    // Inline static members need no definition outside the class.
    static inline std::map<std::string, const CAudioParamInfo*> infos;
    static inline CAudioParamData items;
};

TEST_F(Converters, TextsOfRealValues)
{
    struct Case {
        const char* param;
        std::int32_t mode;
        double value;
        const char* expected;
    };
    // A mode chooses the form of the text: mode 1 is the short one, as in "1.5k" against "1.50k",
    // and mode 3 gives an extra decimal, as in "3.27" against "3.3". Times are given in seconds
    // and shown in milliseconds: 0.5 gives "500". Rounding can carry a digit: 99.96 gives "100".
    // An enumeration index outside the names, such as -1, gives the same "Reserve" as 4. Mode 2
    // cuts "Frequency" to its first seven letters.
    const Case cases[] = {
        // Gain, one decimal; short texts keep a decimal from 0.005 dB to below 9.95 dB.
        { "gain", 0, 1.0, "0.0" },
        { "gain", 1, 1.0, "0" },
        { "gain", 0, amp(3.27), "3.3" },
        { "gain", 1, amp(3.27), "3.3" },
        { "gain", 3, amp(3.27), "3.27" },
        { "gain", 1, amp(-3), "-3.0" },
        { "gain-wide", 1, amp(-12.4), "-12" },
        { "gain-wide", 0, amp(-12.4), "-12.4" },
        { "gain", 2, amp(24), "24.0" },
        // Frequency.
        { "freq", 0, 1500, "1.50k" },
        { "freq", 1, 1500, "1.5k" },
        { "freq", 0, 12000, "12.0k" },
        { "freq", 1, 12000, "12k" },
        { "freq", 0, 99.96, "100" },
        { "freq", 0, 60, "60.0" },
        { "freq", 1, 9.5, "9.5" },
        { "freq", 1, 440, "440" },
        { "freq", 3, 440, "440.00" },
        // Time in ms.
        { "time", 0, 0.5, "500" },
        { "time", 1, 0.5, "500" },
        { "time", 0, 0.05, "50.0" },
        { "time", 0, 0.005, "5.00" },
        { "time", 0, 1.5, "1500" },
        { "time", 1, 1.5, "1.5*" },
        { "time", 1, 12.0, "12*" },
        { "time-precise", 0, 0.5, "500.0" },
        { "time-precise", 0, 0.05, "50.00" },
        { "time-precise", 0, 0.005, "5.000" },
        { "time-exact", 0, 0.5, "500.00" },
        // Percent and real.
        { "percent", 0, 1.0, "100.0" },
        { "percent", 1, 1.0, "100" },
        { "real", 0, 480, "480.00" },
        { "real", 0, 3.14159, "3.14" },
        { "real", 1, 3.14159, "3.1" },
        { "real", 1, 12.5, "13" },
        // Enumerations.
        { "enum-enable", 0, 0, "Off" },
        { "enum-enable", 0, 1, "On" },
        { "enum-enable", 1, 1, "On" },
        { "enum-enable", 2, 0, "Off" },
        { "routing", 0, 5, "5" },
        { "abc", 0, 1, "B" },
        { "abc", 0, 4, "Reserve" },
        { "abc", 1, 4, "Rsv" },
        { "abc", 0, -1, "Reserve" },
        { "named", 0, 0, "Volume" },
        { "named", 1, 0, "Vol" },
        { "named", 2, 0, "Vol" },
        { "named", 0, 1, "Frequency" },
        { "named", 2, 1, "Frequen" },
        { "named", 1, 1, "Fre" },
    };
    // The streamed parameter, mode and value name the failing case, since one loop runs them all.
    for (const Case& c : cases)
        EXPECT_EQ(text(c.param, c.mode, c.value), c.expected) << c.param << " mode " << c.mode << " value " << c.value;
}

TEST_F(Converters, ParsesOfTypedText)
{
    // ok is whether textToReal should report success. The two expected values differ when the text
    // parses but lies outside the range.
    struct Case {
        const char* param;
        const char* typed;
        double clamped; // textToReal
        bool ok;
        double raw; // textToRealRaw
    };
    // amp(-3) is the gain's floor. For gain, text that fails to parse ("3 dB", "-inf", "") also
    // gives this floor, while the raw call gives 1.0.
    const double lo = amp(-3);
    // "30" clamps to amp(24) but stays amp(30) raw. In the same way, enum-enable's "2" clamps to 1
    // and stays 2 raw. Case does not matter ("25K", "oN"), spaces around a word are allowed (" On
    // "), but a space before a unit is not ("2.5 k"). "0x10" parses as hexadecimal, giving 16.
    const Case cases[] = {
        { "gain", "6", amp(6), true, amp(6) },
        { "gain", "-3,5", lo, true, amp(-3.5) }, // ',' separates the decimals; -3.5 dB lies below the range
        { "gain", "30", amp(24), true, amp(30) },
        { "gain", "3 dB", lo, false, 1.0 },
        { "gain", "-inf", lo, false, 1.0 },
        { "gain", "", lo, false, 1.0 },
        { "freq", "2.5k", 2500, true, 2500 },
        { "freq", "25K", 20000, true, 25000 },
        { "freq", "k", 20, false, 0 },
        { "freq", "2.5 k", 20, false, 0 },
        { "time", "250", 0.25, true, 0.25 },
        { "time", "ms", 0, false, 0 },
        { "percent", "50", 0.5, true, 0.5 },
        { "percent", "150", 1.0, true, 1.5 },
        { "real", "480", 480, true, 480 },
        { "real", "x", 10, false, 0 },
        { "enum-enable", "true", 1, true, 1 },
        { "enum-enable", "1", 1, true, 1 },
        { "enum-enable", " On ", 1, true, 1 },
        { "enum-enable", "oN", 1, true, 1 },
        { "enum-enable", "off", 0, true, 0 },
        { "enum-enable", "2", 1, true, 2 },
        { "enum-enable", "maybe", 0, false, 0 },
        { "routing", "0x10", 16, true, 16 },
        { "routing", "", 0, false, 0 },
        { "abc", "c", 2, true, 2 },
        { "named", "vol", 0, true, 0 },
        { "named", "frequency band", 1, true, 1 }, // its first 7 characters match the short name
    };
    for (const Case& c : cases) {
        const CAudioParamConverter& converter = converterOf(c.param);
        // ok starts at the opposite of the expected value, so the check below passes only if
        // textToReal writes the flag itself.
        bool ok = !c.ok;
        EXPECT_NEAR(converter.textToReal(info(c.param), 0, c.typed, &ok), c.clamped, 1e-12)
            << c.param << " '" << c.typed << "'";
        EXPECT_EQ(ok, c.ok) << c.param << " '" << c.typed << "'";
        // The raw call is given no flag. Only the value is checked, to the same 1e-12 tolerance.
        EXPECT_NEAR(converter.textToRealRaw(info(c.param), 0, c.typed, nullptr), c.raw, 1e-12)
            << c.param << " '" << c.typed << "' raw";
    }
}

// The text converter does not format a number. It treats the value as the id of an item in the
// data set and shows that item's string.
TEST_F(Converters, TextConverterReadsTheItemOfTheId)
{
    const CAudioParamInfo* strings = defineParam({ { "element-size", "1" }, { "data-type", "string" },
                                                   { "converter", "shared::audio.paramcvt.text" }, { "def-values", "x" } });
    ASSERT_NE(strings, nullptr);
    CAudioParamData data;
    const std::uint32_t id = data.addString("Lead vocal");
    // The item after the string is a raw one, so id + 1 points at something that is not text.
    data.addRaw();
    const CAudioParamConverter& converter = *strings->getConverter(0);
    EXPECT_EQ(str(converter.realToText(*strings, 0, data, 0, id)), "Lead vocal");
    EXPECT_EQ(str(converter.realToText(*strings, 0, data, 0, id + 1)), ""); // a raw item
    // An id past the stored items gives an empty text.
    EXPECT_EQ(str(converter.realToText(*strings, 0, data, 0, 99)), "");
    bool ok = false;
    // Any text parses to 0 and reports success.
    EXPECT_EQ(converter.textToReal(*strings, 0, "anything", &ok), 0.0);
    EXPECT_TRUE(ok);
}

TEST_F(Converters, LogarithmicMapping)
{
    // -3..24 dB, no threshold, power 1: linear in decibels.
    const CAudioParamInfo& gain = info("gain");
    const CAudioParamConverter& converter = converterOf("gain");
    // The gain parameter's range is -3..24 dB, so its middle is (-3 + 24) / 2 = 10.5 dB.
    EXPECT_NEAR(converter.normToDisplay(gain, 0, 0.5), 10.5, 1e-9);
    EXPECT_NEAR(converter.normToReal(gain, 0, 0.5), amp(10.5), 1e-12);
    EXPECT_NEAR(converter.normToReal(gain, 0, 0.0), amp(-3), 1e-12);
    EXPECT_NEAR(converter.normToReal(gain, 0, 1.0), amp(24), 1e-12);
    // realToNorm undoes normToReal at both ends and in between.
    for (double norm : { 0.0, 0.1, 0.5, 0.9, 1.0 })
        EXPECT_NEAR(converter.realToNorm(gain, 0, converter.normToReal(gain, 0, norm)), norm, 1e-12);
    EXPECT_NEAR(converter.displayToNorm(gain, 0, 10.5), 0.5, 1e-12);
    // Display values outside the range clamp to 0 or 1 instead of leaving the normalised range.
    EXPECT_EQ(converter.displayToNorm(gain, 0, 40.0), 1.0);
    EXPECT_EQ(converter.displayToNorm(gain, 0, -40.0), 0.0);

    // A threshold of 0.5 pins unity gain to the middle.
    const CAudioParamConverter& split = converterAt("testcvt.gain-split");
    const double hi = amp(24);
    EXPECT_EQ(split.normToReal(gain, 0, 0.5), 1.0);
    // With the threshold at 0.5, each half is linear in decibels on its own side: 0.75 gives
    // sqrt(amp(24)) = amp(12), halfway from 0 to 24 dB, and 0.25 gives sqrt(amp(-3)) = amp(-1.5).
    EXPECT_NEAR(split.normToReal(gain, 0, 0.75), std::sqrt(hi), 1e-12);
    EXPECT_EQ(split.realToNorm(gain, 0, 1.0), 0.5);
    EXPECT_NEAR(split.normToReal(gain, 0, 0.25), std::sqrt(amp(-3)), 1e-12);
    EXPECT_NEAR(split.realToNorm(gain, 0, split.normToReal(gain, 0, 0.2)), 0.2, 1e-12);

    // Power 2 reaches the geometric middle of the range at a quarter of the travel.
    const CAudioParamConverter& power2 = converterAt("testcvt.gain-power2");
    // sqrt(amp(-3) * amp(24)) is amp(10.5), the point that the plain converter reaches at 0.5.
    EXPECT_NEAR(power2.normToReal(gain, 0, 0.25), std::sqrt(amp(-3) * hi), 1e-12);
    EXPECT_NEAR(power2.realToNorm(gain, 0, std::sqrt(amp(-3) * hi)), 0.25, 1e-12);
}

TEST_F(Converters, LinearRoundedAndTimeMappings)
{
    const CAudioParamInfo& real = info("real"); // 10..8192
    const CAudioParamConverter& linear = converterOf("real");
    EXPECT_EQ(linear.normToReal(real, 0, 0.0), 10.0);
    EXPECT_EQ(linear.normToReal(real, 0, 1.0), 8192.0);
    // Normalised input is not clamped here: 1.5 gives 10 + 1.5 * 8182 = 12283.
    EXPECT_EQ(linear.normToReal(real, 0, 1.5), 10.0 + 1.5 * 8182.0);
    // Going the other way, a value below the minimum gives a normalised value below zero.
    EXPECT_LT(linear.realToNorm(real, 0, 5.0), 0.0);
    EXPECT_EQ(linear.displayToNorm(real, 0, 9000.0), 1.0);
    EXPECT_EQ(linear.displayToNorm(real, 0, 1.0), 0.0);

    // Here the minimum, 10, lies above the maximum, 0, so the direction of the mapping is
    // reversed.
    const CAudioParamInfo* reversed = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                                                    { "min-values", "10" }, { "max-values", "0" }, { "def-values", "5" } });
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(linear.displayToNorm(*reversed, 0, 12.0), 0.0); // clamped to 10, the minimum
    EXPECT_EQ(linear.displayToNorm(*reversed, 0, -1.0), 1.0);

    const CAudioParamConverter& rounded = converterOf("routing");
    const CAudioParamInfo* sevens = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum" },
                                                  { "min-values", "0" }, { "max-values", "7" }, { "def-values", "0" } });
    const CAudioParamInfo* symmetric = defineParam({ { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum" },
                                                     { "min-values", "-3" }, { "max-values", "3" }, { "def-values", "0" } });
    ASSERT_TRUE(sevens && symmetric);
    // Half of 0..7 is 3.5, and half of -3..3 at a quarter is -1.5. Both round away from zero, to 4
    // and -2.
    EXPECT_EQ(rounded.normToReal(*sevens, 0, 0.5), 4.0);
    EXPECT_EQ(rounded.normToReal(*symmetric, 0, 0.25), -2.0);
    // realToNorm does not round: 3.5 maps straight back to 0.5.
    EXPECT_EQ(rounded.realToNorm(*sevens, 0, 3.5), 0.5);

    // Square law over 0..5 s.
    const CAudioParamConverter& time = converterOf("time");
    // On the square law, 0.5 of travel gives 0.25 * 5 s = 1.25 s, which the display shows as 1250
    // ms.
    EXPECT_DOUBLE_EQ(time.normToReal(info("time"), 0, 0.5), 1.25);
    EXPECT_DOUBLE_EQ(time.realToNorm(info("time"), 0, 1.25), 0.5);
    EXPECT_DOUBLE_EQ(time.normToDisplay(info("time"), 0, 0.5), 1250.0);
    // The "time-exact" converter maps 0.5 linearly, to 2.5 s.
    EXPECT_DOUBLE_EQ(converterOf("time-exact").normToReal(info("time"), 0, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(converterOf("percent").normToDisplay(info("percent"), 0, 0.25), 25.0);
}

TEST(ConverterInit, ChecksItsAttributes)
{
    // Each object is made under the ".testcvt" object, with a name that numbers its case: init1,
    // init2 and so on.
    CObject& parent = *sharedTestRoot().findObjectByPath(".testcvt");
    struct Case {
        const char* tag;
        Attrs attrs;
        const char* message;
    };
    // A scale power that is not a number, such as "steep", is accepted without a message. A
    // threshold of 1 passes and 1.5 fails. The real converter rejects decimals with a different
    // message from the gain converter's. A time converter with no scale fails, because its scale
    // is then 0.
    const Case cases[] = {
        { "audio:cvt-gain", { { "scale-power", "0" } }, "Invalid 'scale-power' attribute value 0 specified." },
        { "audio:cvt-freq", { { "scale-power", "-2" } }, "Invalid 'scale-power' attribute value -2 specified." },
        { "audio:cvt-gain", { { "scale-power", "steep" } }, "" },
        { "audio:cvt-gain", { { "scale-threshold", "1" } }, "" },
        { "audio:cvt-gain", { { "scale-threshold", "1.5" } }, "Invalid 'scale-threshold' attribute value 1.5 specified." },
        { "audio:cvt-gain", { { "decimals", "11" } }, "Invalid 'decimals' attribute value 11 specified." },
        { "audio:cvt-gain", { { "decimals", "-1" } }, "Invalid 'decimals' attribute value -1 specified." },
        { "audio:cvt-real", { { "decimals", "12" } }, "Invalid decimals 12 specified." },
        { "audio:cvt-time", {}, "Invalid scale 0.0000 specified." },
        { "audio:cvt-time", { { "scale", "-0.5" } }, "Invalid scale -0.5000 specified." },
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "init";
        name += std::to_string(++n);
        EXPECT_EQ(messageOf(makeObject(parent, c.tag, name.c_str(), c.attrs)), c.message) << c.tag << " " << n;
    }

    // init3 is the "steep" case. Its power falls back to 1.0, and its threshold, which was never
    // given, reads -1.0.
    const auto* power = dynamic_cast<const CAudioParamConverterLog*>(parent.findObjectByPath(".init3"));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->getScalePower(), 1.0); // not a number: the default
    EXPECT_EQ(power->getScaleThreshold(), -1.0);
}

TEST(ConverterInit, LabelAndDiscreteFlag)
{
    // Gain carries the "dB" label while the split variant has none. Only the enumeration
    // converters report being discrete.
    EXPECT_EQ(str(converterAt("paramcvt.gain").getLabel()), "dB");
    EXPECT_FALSE(converterAt("paramcvt.gain").isDiscrete());
    EXPECT_EQ(str(converterAt("testcvt.gain-split").getLabel()), "");
    EXPECT_TRUE(converterAt("paramcvt.enum-enable").isDiscrete());
    const auto& enable = dynamic_cast<const CAudioParamConverterEnum&>(converterAt("paramcvt.enum-enable"));
    EXPECT_TRUE(enable.isBoolean());
    EXPECT_FALSE(dynamic_cast<const CAudioParamConverterEnum&>(converterAt("paramcvt.enum")).isBoolean());
    // The boolean enumeration has exactly two states, and the short name of state 1 is "On".
    ASSERT_EQ(enable.getStateNames().count(), 2);
    EXPECT_EQ(str(enable.getStateShortNames()[1]), "On");
}

} // namespace
