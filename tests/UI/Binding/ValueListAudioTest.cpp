// Audio value lists against a product instance: the lists of the audio set-up, the labels of
// a value range, the names of enumerated values, and the rebuilds that keep them current.

#include "UIParamTestSupport.h"

#include "Core/Application.h"
#include "UI/Binding/ValueListAudio.h"
#include "support/ObjectPasses.h"

using namespace zel;
using namespace zel::test;

namespace {

class AudioValueListTest : public ::testing::Test {
protected:
    // Counts are reported before any list exists, so count-based lists start from the provider's
    // defaults (2 outputs and 2 channels, as the outputs test shows).
    void SetUp() override { reportCounts(editor, counts); }

    CValueListAudio* addList(const char* name, Attrs attrs)
    {
        // Lists that create their own proxies make them with this tag.
        attrs.push_back({ "ui-param-tag", "ui:ui-param" });
        editor.add({ "ui:value-list", name, std::move(attrs), {} });
        return editor.find<CValueListAudio>((std::string("ui.") + name).c_str());
    }

    // The first line of the error of building the list, "" when it builds.
    std::string failureOf(Attrs attrs)
    {
        attrs.push_back({ "ui-param-tag", "ui:ui-param" });
        // The node is built straight through buildNode under the name "failing" rather than added
        // to the editor, so only the error text is kept.
        return messageOf(buildNode(*editor.ui, { "ui:value-list", "failing", std::move(attrs), {} }));
    }

    Texts items(const char* name) { return textsOf(editor.find<CValueList>((std::string("ui.") + name).c_str())->getValues()); }

    // Counts the list's "values-changed" while the action runs.
    int changesOf(CValueList& list, const std::function<void()>& action)
    {
        // A temporary counter listens for the list's "values-changed" during the action and is
        // released right after, so each call counts afresh.
        auto* counter = dynamic_cast<CEventCounter*>(editor.add({ "test:event-counter", "counter", {}, {} }));
        counter->listenObject(list.getFullName(), "values-changed", "count");
        action();
        const int count = counter->count;
        counter->release();
        return count;
    }

    CCountsProvider counts;
    CLinkedInstance instance;
    CUIEditor editor { instance };
};

TEST_F(AudioValueListTest, AModeOrFormatOutsideTheTablesFailsTheSetUp)
{
    // With no mode the message ends in an empty mode name.
    EXPECT_EQ(failureOf({}), "Invalid value list mode specified: ");
    EXPECT_EQ(failureOf({ { "mode", "audio-group" } }), "Invalid value list mode specified: audio-group");
    EXPECT_EQ(failureOf({ { "mode", "audio-routing-labels" }, { "routing-label-mode", "all" } }),
              "Invalid routing label mode specified: all");
    EXPECT_EQ(failureOf({ { "mode", "audio-min-max" }, { "format", "%s" } }),
              "Number format '%s' must hold exactly one floating-point conversion.");
    // Here the test's own tag comes first and failureOf appends "ui:ui-param" after it.
    EXPECT_NE(failureOf({ { "mode", "audio-ins" }, { "ui-param-tag", "no-such-tag" } }), "")
        << "a proxy that cannot be made fails the list";
}

// The description's format goes to snprintf with one double: only a single floating
// conversion may reach it.
TEST_F(AudioValueListTest, OnlyFormatsWithOneFloatingConversionAreAccepted)
{
    // Accepted: one f, e or g conversion with flags, width or precision, and "%%" beside it;
    // rejected: a string or integer conversion, two conversions, %n, a star width, the L length,
    // no conversion, a lone "%" and a lone "%%".
    const std::pair<const char*, bool> cases[] = {
        { "%1.0f", true },  { "%.2f dB", true }, { "%+08.3e", true }, { "100%% of %g", true },
        { "%s", false },    { "%f %f", false },  { "%n", false },     { "%*f", false },
        { "%Lf", false },   { "%d", false },     { "label", false },  { "%", false },
        { "%%", false },
    };
    for (const auto& [format, accepted] : cases)
        EXPECT_EQ(CValueListAudio::isSingleFloatFormat(CString(format)), accepted) << format;
}

TEST_F(AudioValueListTest, OutputsAndChannelsFollowTheReportedCounts)
{
    addList("outs", { { "mode", "audio-outs" } });
    addList("channels", { { "mode", "audio-channels" } });
    EXPECT_EQ(items("outs"), (Texts { "OUT1", "OUT2" }));
    EXPECT_EQ(items("channels"), (Texts { "1", "2" }));

    // The new counts reach the lists only once reportCounts passes them to the editor.
    counts.outputs = 4;
    counts.intChannels = 11;
    reportCounts(editor, counts);
    EXPECT_EQ(items("outs"), (Texts { "OUT1", "OUT2", "OUT3", "OUT4" }));
    const Texts channels = items("channels");
    ASSERT_EQ(channels.size(), 11u);
    EXPECT_EQ(channels[8], "9");
    // Channel texts are '1' plus the index: index 8 gives '9', index 9 the next character ':',
    // index 10 ';'.
    EXPECT_EQ(channels[9], ":") << "channel numbers are characters, not decimals";
    EXPECT_EQ(channels[10], ";");
}

TEST_F(AudioValueListTest, InputsAreNamedAndSidechainInputsBracketed)
{
    // The bridge on the input names lets a later rename reach the list through poll.
    editor.addBridge("in-channel-names-bridge", "plugin.modMain.io-params.in-channel-names");
    counts.inputs = 4;
    counts.sidechains = 2;
    reportCounts(editor, counts);
    // The sidechain inputs have no names yet.
    CAudioParam& names = instance.product.param("io-params.in-channel-names");
    // With 4 inputs and 2 of them sidechains, elements 2 and 3 are the sidechain inputs; both lose
    // their names.
    for (std::int32_t element : { 2, 3 })
        names.setString(0, element, CString(), &instance, nullptr, nullptr);
    // Poll delivers the cleared names before the list is built, so it starts with them.
    editor.poll();
    addList("ins", { { "mode", "audio-ins" } });
    // Unnamed sidechain inputs show "?" and, like every sidechain input, are bracketed; the main
    // inputs keep their names.
    EXPECT_EQ(items("ins"), (Texts { "L", "R", "(?)", "(?)" }));

    names.setString(0, 3, CString("Key"), &instance, nullptr, nullptr);
    editor.poll();
    EXPECT_EQ(items("ins").back(), "(Key)") << "a renamed input rebuilds the list";
}

TEST_F(AudioValueListTest, GroupsAreNamedForTheReportedCount)
{
    editor.addBridge("group-names-bridge", "plugin.modMain.io-params.group-names");
    CValueListAudio* list = addList("groups", { { "mode", "audio-groups" } });
    const Texts groupNames = instance.product.texts("io-params.group-names");
    ASSERT_GE(groupNames.size(), 8u);
    // Before a group count is reported the list holds the first 8 group names.
    EXPECT_EQ(items("groups"), Texts(groupNames.begin(), groupNames.begin() + 8));

    // A new count rebuilds the list; an unnamed group shows "?", a renamed one its name.
    EXPECT_EQ(changesOf(*list,
                        [&] {
                            counts.groups = 3;
                            reportCounts(editor, counts);
                        }),
              1);
    CAudioParam& names = instance.product.param("io-params.group-names");
    names.setString(0, 1, CString(), &instance, nullptr, nullptr);
    names.setString(0, 2, CString("Drums"), &instance, nullptr, nullptr);
    editor.poll();
    // The cleared name at element 1 shows "?", the renamed element 2 its new name.
    EXPECT_EQ(items("groups"), (Texts { groupNames[0], "?", "Drums" }));
}

TEST_F(AudioValueListTest, ParameterValuesListTheTextOfEachElement)
{
    CParamBridge* bridge = editor.addBridge("hardness-bridge", kHardnessParam);
    addList("unbound", { { "mode", "audio-param-values" } });
    // Without a bridge the list has no parameter and no items.
    EXPECT_EQ(items("unbound"), Texts {}) << "nothing without a parameter";

    addList("values", { { "mode", "audio-param-values" }, { "bridge", "ui.hardness-bridge" }, { "group-selector", "0" } });
    // The list creates its own proxy under the name "ui-param-value".
    auto* proxy = editor.find<CUIParam>("ui.values.ui-param-value");
    ASSERT_NE(proxy, nullptr);
    // Three elements, the list one text each in the converter's format 1.
    proxy->beginChange(false, -1, nullptr, false);
    proxy->setNormValue(0, -1, valuesOf(0.25));
    proxy->setNormValue(2, -1, valuesOf(0.75));
    proxy->endChange(false);
    editor.poll();
    ASSERT_EQ(proxy->getElementCount(), 3);
    Texts expected;
    // The middle value is read back from the proxy, since the test never sets it.
    for (const double norm : { 0.25, proxy->getNormValue(1)[0], 0.75 }) {
        CString text;
        // The expected texts go through the bridge's converter with format 1, the same as the
        // list.
        bridge->normToText(text, 0, 1, norm);
        expected.push_back(str(text));
    }
    EXPECT_EQ(items("values"), expected);
    // The two written elements must differ in text, so a list repeating one element would not
    // match.
    EXPECT_NE(expected[0], expected[2]);
}

TEST_F(AudioValueListTest, TheCurrentGroupIsNamedOnceASelectorGivesOne)
{
    editor.addBridge("group-names-bridge", "plugin.modMain.io-params.group-names");
    addList("no-selector", { { "mode", "audio-curgroup" } });
    // Without a selector the current group has no name and shows "?".
    EXPECT_EQ(items("no-selector"), Texts { "?" });

    editor.add({ "ui:param-group-selector",
                 "groupsel",
                 { { "interface-client", "ui.interface-client" }, { "group-index", "2" } },
                 {} });
    CValueListAudio* list = addList("curgroup", { { "mode", "audio-curgroup" }, { "group-selector", "ui.groupsel" } });
    const Texts groupNames = instance.product.texts("io-params.group-names");
    EXPECT_EQ(items("curgroup"), Texts { groupNames.at(2) });

    auto* selector = editor.find<CParamGroupSelector>("ui.groupsel");
    // Moving the selector to group 5 rebuilds the list once.
    EXPECT_EQ(changesOf(*list, [&] { EXPECT_EQ(messageOf(selector->setAttrInt("group-index", 5, true)), ""); }), 1);
    EXPECT_EQ(items("curgroup"), Texts { groupNames.at(5) });
    CAttrMap same;
    // The event's "index" is the group the list already shows, so it rebuilds nothing.
    same.getOrAdd("index").setInt(5);
    EXPECT_EQ(changesOf(*list, [&] { EXPECT_EQ(messageOf(list->runEvent("group-change", same)), ""); }), 0);
}

TEST_F(AudioValueListTest, RangeLabelsSpreadOverTheValueCount)
{
    CValueListAudio* list = addList(
        "labels", { { "mode", "audio-min-max" }, { "format", "%1.0f" }, { "min-value", "-12" }, { "max-value", "12" } });
    const std::pair<int, Texts> cases[] = {
        { 2, { "-12", "12" } }, { 1, { "0" } }, { 3, { "-12", "0", "12" } }, { 0, {} },
    };
    for (const auto& [count, expected] : cases) {
        EXPECT_EQ(messageOf(list->setAttrInt("value-count", count, true)), "");
        EXPECT_EQ(items("labels"), expected) << count;
    }
    // The loop ended with count 0, so setting 0 again raises no "values-changed".
    EXPECT_EQ(changesOf(*list, [&] { EXPECT_EQ(messageOf(list->setAttrInt("value-count", 0, true)), ""); }), 0)
        << "the same count rebuilds nothing";
}

// U+0125 has the low byte of '%': cut to 8 bits, "\u0125s" would read as "%s".
TEST_F(AudioValueListTest, WideCharactersInAFormatStayText)
{
    CObject* list = nullptr;
    // The list is built by hand: attributes are set without notification and runObjectPasses
    // builds it once all are set.
    ASSERT_EQ(messageOf(editor.ui->addChild(list, "ui:value-list", "wide", false)), "");
    for (const auto& [attr, value] : Attrs { { "mode", "audio-min-max" }, { "min-value", "-3" }, { "max-value", "3" },
                                             { "value-count", "2" } })
        ASSERT_EQ(messageOf(list->setAttrString(CString(attr), CString(value), false)), "");
    CString format;
    // The format holds the wide character after the "%.0f" conversion.
    ASSERT_EQ(messageOf(list->setAttrString(CString("format"), format.fromUtf8("%.0f \xC4\xA5s"), false)), "");
    ASSERT_EQ(messageOf(runObjectPasses(*list, nullptr)), "");

    const CStringArray& values = editor.find<CValueList>("ui.wide")->getValues();
    ASSERT_EQ(values.count(), 2);
    CString expected;
    // The wide character comes through unchanged after each number.
    EXPECT_TRUE(values[0] == expected.fromUtf8("-3 \xC4\xA5s"));
    EXPECT_TRUE(values[1] == expected.fromUtf8("3 \xC4\xA5s"));
}

TEST_F(AudioValueListTest, RangeLabelsOfABridgeUseTheConvertersFormat)
{
    CParamBridge* bridge = editor.addBridge("ingain-bridge", kIngainParam);
    // With a bridge and the "knob-circle" format id, the labels come from the bridge's converter
    // rather than from "%1.0f".
    addList("knob", { { "mode", "audio-min-max" },
                      { "format", "%1.0f" },
                      { "format-id", "knob-circle" },
                      { "value-count", "2" },
                      { "bridge", "ui.ingain-bridge" },
                      { "group-selector", "0" } });
    CString low, high;
    // The expected labels are the converter's texts for the two ends, norm 0 and norm 1.
    bridge->normToText(low, 0, 1, 0.0);
    bridge->normToText(high, 0, 1, 1.0);
    EXPECT_EQ(items("knob"), (Texts { str(low), str(high) }));
    EXPECT_NE(str(low), str(high));
}

// Enumerations: the product's grouping parameter (0 to 7) through its enumeration
// converter, with the state names of each case.
class AudioEnumListTest : public AudioValueListTest {
protected:
    void SetUp() override
    {
        AudioValueListTest::SetUp();
        // The converter is shared by every test, so its state names are set per test and cleared
        // in TearDown.
        converter = getSharedRoot()->findObjectByPath(CString("audio.paramcvt.enum"));
        ASSERT_NE(converter, nullptr);
        editor.addBridge("grouping-bridge", "plugin.modMain.io-params.grouping");
    }
    // Clearing the state names keeps one test's names from reaching the next.
    void TearDown() override { EXPECT_EQ(messageOf(converter->setAttrString("state-names", CString(), true)), ""); }

    void nameStates(const char* names)
    {
        EXPECT_EQ(messageOf(converter->setAttrString("state-names", CString(names), true)), "");
    }
    CValueListAudio* addEnumList(const char* name, Attrs attrs)
    {
        // Every enumeration list is bound to the grouping bridge in group 0.
        attrs.push_back({ "mode", "audio-enum-value" });
        attrs.push_back({ "bridge", "ui.grouping-bridge" });
        attrs.push_back({ "group-selector", "0" });
        return addList(name, std::move(attrs));
    }

    CObject* converter = nullptr;
};

TEST_F(AudioEnumListTest, AReserveLowestValueListsTheValuesByNumber)
{
    nameStates("Reserve;A;B;C;D;E;F;G");
    addEnumList("plain", {});
    // With "Reserve" as the lowest state the values are listed by number, 0 to 7.
    EXPECT_EQ(items("plain"), (Texts { "0", "1", "2", "3", "4", "5", "6", "7" }));

    CValueListAudio* list = addEnumList("empty-first", { { "add-empty-value", "true" }, { "separator-char", ";" } });
    // The empty item "---" takes the place of value 0; each other item carries its number, the
    // separator and its number again, and the titles keep only the part before the separator.
    EXPECT_EQ(items("empty-first"), (Texts { "---", "1;1", "2;2", "3;3", "4;4", "5;5", "6;6", "7;7" }));
    EXPECT_EQ(textsOf(list->getTitles()), (Texts { "---", "1", "2", "3", "4", "5", "6", "7" }));
}

TEST_F(AudioEnumListTest, AReserveFurtherUpEndsTheListWhenHidden)
{
    nameStates("Off;On;Reserve;Reserve;Reserve;Reserve;Reserve;Reserve");
    addEnumList("hidden", { { "is-hide-reserve", "true" } });
    addEnumList("shown", {});
    // Hiding reserves ends the list at the first "Reserve", after "On"; shown, all 8 states
    // remain.
    EXPECT_EQ(items("hidden"), (Texts { "Off", "On" }));
    EXPECT_EQ(items("shown").size(), 8u);
    EXPECT_EQ(items("shown")[2], "Reserve");
}

TEST_F(AudioEnumListTest, AnIndexRangeBeyondReadingIsCutToItsFirstValues)
{
    nameStates("Off;On");
    addEnumList("huge", { { "is-enum-index-mode", "true" }, { "enum-min-index", "0" },
                          { "enum-max-index", "2147483647" } });
    // The index range 0 to 2147483647 is cut to its first 4096 values.
    EXPECT_EQ(items("huge").size(), 4096u);
}

// The meters find a channel's packets by the one character its list writes: every channel a
// host can have gets its own, none of them NUL.
TEST(AudioChannelCharacters, EveryChannelHasItsOwnCharacter)
{
    // Each of 1024 channels must give one character, not NUL, and one that no lower channel gave:
    // a set insert fails on a repeat.
    std::set<std::uint32_t> seen;
    for (std::int32_t channel = 0; channel < 1024; ++channel) {
        const CString text = CValueListAudio::channelCharacter(channel);
        ASSERT_EQ(text.length(), 1) << channel;
        EXPECT_NE(text.charAt(0), 0u) << channel;
        EXPECT_TRUE(seen.insert(std::uint32_t(text.charAt(0))).second) << channel;
    }
}

TEST_F(AudioEnumListTest, WithoutItsProxyTheListIsEmpty)
{
    nameStates("Off;On");
    // The list names no bridge, so it has no proxy and no values.
    addList("unbound", { { "mode", "audio-enum-value" } });
    EXPECT_TRUE(items("unbound").empty());
}

} // namespace
