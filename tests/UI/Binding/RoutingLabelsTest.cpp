// Routing labels against a product instance: its input names, routing, grouping and group
// names, with spare routing parameters standing in for the mid/side pairs, sidechains and
// mutes that the product does not have.

#include "UIParamTestSupport.h"

#include "UI/Binding/ValueListAudio.h"

using namespace zel;
using namespace zel::test;

namespace {

// Path prefix shared by the bridged routing parameters.
constexpr const char* kIo = "plugin.modMain.io-params.";

// Every test starts with eight channels in four groups and a selector fixed on group 0; labels()
// adds a new list on each call and leaves `list` pointing at the newest one.
class RoutingLabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counts are reported before any routing edit, so the first lists are built with the
        // default input count.
        reportCounts(editor, counts);
        // Eight channels in pairs of groups, the first two fed by the two inputs.
        instance.product.edit("io-params.in-routing", { 1, 2, 0, 0, 0, 0, 0, 0 });
        instance.product.edit("io-params.grouping", { 0, 0, 1, 1, 2, 2, 3, 3 });
        editor.addBridge("in-channel-names-bridge", (std::string(kIo) + "in-channel-names").c_str());
        editor.addBridge("group-names-bridge", (std::string(kIo) + "group-names").c_str());
        editor.addBridge("grouping-bridge", (std::string(kIo) + "grouping").c_str());
        editor.addBridge("in-routing-bridge", (std::string(kIo) + "in-routing").c_str());
        editor.add({ "ui:param-group-selector",
                     "groupsel",
                     { { "interface-client", "ui.interface-client" }, { "group-index", "0" } },
                     {} });
        // Read once, after the routing edits, so that groupLabel can build the expected group
        // items.
        groupNames = instance.product.texts("io-params.group-names");
    }

    // The items of a routing-label list of the mode, built now.
    Texts labels(const char* mode, Attrs extra = {})
    {
        // Each call adds a list with a new name ("labels-1", "labels-2", ...), so no two calls
        // share a list.
        const std::string name = std::string("labels-") + std::to_string(++made);
        Attrs attrs = { { "mode", "audio-routing-labels" },
                        { "routing-label-mode", mode },
                        { "ui-param-tag", "ui:ui-param" },
                        { "group-selector", "ui.groupsel" } };
        // Extra attributes go after the fixed ones and are added to them, not merged in place of
        // them.
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        editor.add({ "ui:value-list", name.c_str(), attrs, {} });
        list = editor.find<CValueListAudio>(("ui." + name).c_str());
        return textsOf(list->getValues());
    }

    // A group label as the list writes it: name, ';' and the 1-based number.
    std::string groupLabel(int group) { return groupNames.at(std::size_t(group)) + ";" + std::to_string(group + 1); }

    // Four host inputs, named L, R, IN3 and IN4.
    void useFourInputs()
    {
        counts.inputs = 4;
        reportCounts(editor, counts);
        CAudioParam& names = instance.product.param("io-params.in-channel-names");
        // Input names 3 and 4 are set directly on the product; poll brings them to the editor.
        names.setString(0, 2, CString("IN3"), &instance, nullptr, nullptr);
        names.setString(0, 3, CString("IN4"), &instance, nullptr, nullptr);
        editor.poll();
    }

    // A stand-in parameter for the optional inputs: the output routing, set to the values.
    void addSpareBridge(const char* name, const Values& values)
    {
        // The output routing is filled before the bridge is added, so the bridge starts with these
        // values.
        instance.product.edit("io-params.out-routing", values);
        editor.addBridge(name, (std::string(kIo) + "out-routing").c_str());
    }

    CCountsProvider counts;
    CLinkedInstance instance;
    CUIEditor editor { instance };
    Texts groupNames;
    CValueListAudio* list = nullptr;
    int made = 0;
};

// Group 0 holds channels 0 and 1 with inputs L and R. "full" shows each name with its 1-based
// channel as a superscript; "active-group-per-channel" gives 0 for those two and -1 for the six
// others; "active-groups-with-channels" keeps only group 0, the one group with inputs.
TEST_F(RoutingLabelsTest, EachModeLabelsTheChannelsOfTheCurrentGroup)
{
    const std::pair<const char*, Texts> cases[] = {
        { "full", { "L[SUP]1[/SUP]", "R[SUP]2[/SUP]" } },
        { "active-channels", { "1", "2" } },
        { "active-channel-names", { "L", "R" } },
        { "active-in-channel-labels", { "L;1", "R;2" } },
        { "active-group-per-channel", { "0", "0", "-1", "-1", "-1", "-1", "-1", "-1" } },
        { "active-groups", { groupLabel(0), groupLabel(1), groupLabel(2), groupLabel(3) } },
        { "active-groups-with-channels", { groupLabel(0) } },
    };
    for (const auto& [mode, expected] : cases)
        EXPECT_EQ(labels(mode), expected) << mode;
}

// Group 1's channels have no inputs, so "full" is empty and every channel reads -1. Turning on
// show-all-groups refills the latest list, and group 0's channels show again.
TEST_F(RoutingLabelsTest, OtherGroupsAreListedOnlyWhenAllGroupsAreShown)
{
    EXPECT_EQ(messageOf(editor.find<CObject>("ui.groupsel")->setAttrInt("group-index", 1, true)), "");
    EXPECT_TRUE(labels("full").empty());
    EXPECT_EQ(labels("active-group-per-channel"), Texts(8, "-1"));

    EXPECT_EQ(messageOf(list->setAttrString("routing-label-show-all-groups", CString("true"), true)), "");
    EXPECT_EQ(textsOf(list->getValues()), (Texts { "0", "0", "-1", "-1", "-1", "-1", "-1", "-1" }));
    EXPECT_EQ(labels("full", { { "routing-label-show-all-groups", "true" } }),
              (Texts { "L[SUP]1[/SUP]", "R[SUP]2[/SUP]" }));
}

// With both inputs routed to channel value 1, one item "(L+R)" stands for channel 1, and the names
// mode lists only "L".
TEST_F(RoutingLabelsTest, InputsJoinIntoTheirChannelsLabel)
{
    instance.product.edit("io-params.in-routing", { 1, 1, 0, 0, 0, 0, 0, 0 });
    editor.poll();
    EXPECT_EQ(labels("full"), Texts { "(L+R)[SUP]1[/SUP]" });
    EXPECT_EQ(labels("active-channel-names"), Texts { "L" });

    // An input routed beyond the labelled channels is part of no item.
    instance.product.edit("io-params.grouping", { 0 });
    instance.product.edit("io-params.in-routing", { 1, 2 });
    editor.poll();
    EXPECT_EQ(labels("full"), Texts { "L[SUP]1[/SUP]" });
}

TEST_F(RoutingLabelsTest, MidSidePairsNeedExactlyTwoChannelsWithInputs)
{
    // Out-routing values 1, 1 pair channels 0 and 1, which are labelled as mid and side of L & R.
    addSpareBridge("ms-pairs-bridge", { 1, 1, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ(labels("full"), (Texts { "m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]" }));

    useFourInputs();
    instance.product.edit("io-params.in-routing", { 1, 2, 3, 0, 0, 0, 0, 0 });
    instance.product.edit("io-params.grouping", { 0, 0, 0, 1, 1, 2, 2, 3 });
    // Neither set forms a pair: in the first, each number is used once; in the second, three
    // channels share one number. So all three channels of group 0 keep plain labels.
    for (const Values& pairs : { Values { 1, 2, 0, 0, 0, 0, 0, 0 }, Values { 1, 1, 1, 0, 0, 0, 0, 0 } }) {
        instance.product.edit("io-params.out-routing", pairs);
        editor.poll();
        EXPECT_EQ(textsOf(list->getValues()), (Texts { "L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "IN3[SUP]3[/SUP]" }))
            << "pair numbers " << pairs[0] << pairs[1] << pairs[2];
    }
}

TEST_F(RoutingLabelsTest, ASidechainNamesItsSourcesInputs)
{
    useFourInputs();
    instance.product.edit("io-params.in-routing", { 1, 2, 3, 0, 0, 0, 0, 0 });
    // Channel 0 takes channel 2's inputs; channel 1 names itself, which is none.
    addSpareBridge("sidechain-bridge", { 2, 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ(labels("full"), (Texts { "L:sc(IN3)[SUP]1[/SUP]", "R[SUP]2[/SUP]" }))
        << "channel 2 is in group 1, not listed";
}

TEST_F(RoutingLabelsTest, AMutedChannelIsLeftOutEverywhere)
{
    // The value 1 on channel 1 mutes it, so R drops out of every mode, and its per-channel entry
    // becomes -1.
    addSpareBridge("sidechain-mute-bridge", { 0, 1, 0, 0, 0, 0, 0, 0 });
    const std::pair<const char*, Texts> cases[] = {
        { "full", { "L[SUP]1[/SUP]" } },
        { "active-channels", { "1" } },
        { "active-in-channel-labels", { "L;1" } },
        { "active-group-per-channel", { "0", "-1", "-1", "-1", "-1", "-1", "-1", "-1" } },
    };
    for (const auto& [mode, expected] : cases)
        EXPECT_EQ(labels(mode), expected) << mode;
}

// The current group, 0, is prefixed with "[N/A]"; the other groups are unchanged.
TEST_F(RoutingLabelsTest, TheCurrentGroupCanBeShownAsNotAvailable)
{
    const Texts items = labels("active-groups", { { "routing-label-disable-current", "true" } });
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], "[N/A]" + groupLabel(0));
    EXPECT_EQ(items[1], groupLabel(1));
}

TEST_F(RoutingLabelsTest, GroupLabelsStartWithTheirColourName)
{
    editor.add({ "ui:value-list-manual",
                 "colors",
                 {},
                 { { "ui:textview-p", "p", { { "content", "Red" } }, {} },
                   { "ui:textview-p", "p", { { "content", "Green" } }, {} } } });
    // The swatch wraps the colour list, so its items are "Red" and "Green" by index.
    editor.add({ "ui:dynlist-value-list", "swatch", { { "value-list", "ui.colors" } }, {} });
    // The colour index of every group: the single-group stand-in reads 1 for all of them.
    instance.product.edit("io-params.out-routing", { 1 });
    editor.addBridge("group-color-bridge", (std::string(kIo) + "out-routing").c_str());
    editor.add({ "ui:value-list",
                 "colored",
                 { { "mode", "audio-routing-labels" },
                   { "routing-label-mode", "active-groups-with-channels" },
                   { "ui-param-tag", "ui:ui-param" },
                   { "group-color-swatch", "ui.swatch" } },
                 { { "ui:ui-param", "ui-param-group-color", { { "bridge", "ui.group-color-bridge" } }, {} } } });
    // The colour index 1 of group 0 picks "Green" from the swatch, and it is joined to the group
    // label by a space.
    EXPECT_EQ(textsOf(editor.find<CValueList>("ui.colored")->getValues()), Texts { "Green " + groupLabel(0) });

    // A swatch that is not there fails the fill, which keeps the items.
    CValueList* list = editor.find<CValueList>("ui.colored");
    // Setting the attribute without an update returns no error; only the "update-values" event
    // fails, and it leaves the previous items in place.
    EXPECT_EQ(messageOf(list->setAttrString("group-color-swatch", CString("ui.nothing"), false)), "");
    EXPECT_NE(messageOf(list->runEvent("update-values")), "");
    EXPECT_EQ(textsOf(list->getValues()), Texts { "Green " + groupLabel(0) });
}

} // namespace
