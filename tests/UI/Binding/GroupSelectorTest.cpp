// The parameter group selector: a fixed group, the group parameter of the processor, and the
// restriction to the groups of an active-groups list.

#include "UIParamTestSupport.h"

using namespace zel;
using namespace zel::test;

namespace {

// Each test gets a fresh editor; addSelector fills knob and knobOwner, so they stay null until it
// is called.
class GroupSelectorTest : public ::testing::Test {
protected:
    // A selector "groupsel" (with the group proxy when withProxy) and a knob following it.
    CParamGroupSelector* addSelector(bool withProxy, const char* list = "")
    {
        std::vector<CNode> children;
        if (withProxy) {
            // With the proxy, the selector reads and writes the processor's group parameter
            // through this bridge; without it the selector keeps the group by itself.
            editor.addBridge("groupsel-bridge", kGroupSelParam);
            children.push_back({ "ui:ui-param", "ui-param-group", { { "bridge", "ui.groupsel-bridge" } }, {} });
        }
        editor.add({ "ui:param-group-selector",
                     "groupsel",
                     { { "interface-client", "ui.interface-client" }, { "active-groups-list", list } },
                     children });
        // The knob's proxy names "ui.groupsel" as its group selector, so its group follows every
        // change of the selector.
        editor.addBridge("hardness-bridge", kHardnessParam);
        editor.add({ "test:owner",
                     "knob",
                     {},
                     { { "ui:ui-param",
                         "ui-param",
                         { { "bridge", "ui.hardness-bridge" }, { "group-selector", "ui.groupsel" } },
                         {} } } });
        knob = editor.find<CUIParam>("ui.knob.ui-param");
        knobOwner = editor.find<CJournalOwner>("ui.knob");
        return editor.find<CParamGroupSelector>("ui.groupsel");
    }

    // A value list "groups" with the given paragraphs.
    void addList(const std::vector<const char*>& items)
    {
        std::vector<CNode> paragraphs;
        for (const char* item : items)
            paragraphs.push_back({ "ui:textview-p", "p", { { "content", item } }, {} });
        // No separator is given; the items are read by parseGroupIndex and getGroupLabel, which
        // split at the last ';'.
        editor.add({ "ui:value-list-manual", "groups", {}, paragraphs });
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    CUIParam* knob = nullptr;
    CJournalOwner* knobOwner = nullptr;
};

// Setting an index the selector already has must not notify followers again, so the knob owner's
// journal stays empty after the repeated 3.
TEST_F(GroupSelectorTest, AFixedGroupIsAnnouncedOncePerChange)
{
    CParamGroupSelector* selector = addSelector(false);
    EXPECT_EQ(messageOf(selector->setAttrInt("group-index", 3, true)), "");
    EXPECT_EQ(selector->getGroup(), 3);
    EXPECT_EQ(knob->getGroup(), 3);
    knobOwner->journal.clear();
    EXPECT_EQ(messageOf(selector->setAttrInt("group-index", 3, true)), "");
    EXPECT_TRUE(knobOwner->journal.empty());

    // A negative group is returned as it is.
    EXPECT_EQ(messageOf(selector->setGroup(-2)), "");
    EXPECT_EQ(selector->getGroup(), -2);
}

// The value 0.25 is written into group 2 before the switch; after setGroup(2) the product's
// "groupsel" holds 2, the knob shows group 2's 0.25, and the history is unchanged, so switching
// creates no undo entry.
TEST_F(GroupSelectorTest, AGroupSwitchRetargetsProxiesWithoutAnUndoEntry)
{
    CParamGroupSelector* selector = addSelector(true);
    // Group 0's hardness is set in the product first; poll delivers it, so the knob starts on
    // group 0 showing 0.5.
    instance.product.edit("modPlinkar.hardness", { 0.5 });
    editor.poll();
    EXPECT_EQ(knob->getGroup(), 0);
    EXPECT_EQ(knob->getValue()[0], 0.5);
    const Texts before = editor.history();

    knob->setRealValue(0, 2, valuesOf(0.25));
    EXPECT_EQ(messageOf(selector->setGroup(2)), "");
    EXPECT_EQ(instance.product.values("groupsel"), Values { 2.0 });
    EXPECT_EQ(selector->getGroup(), 2);
    EXPECT_EQ(knob->getGroup(), 2);
    EXPECT_EQ(knob->getValue()[0], 0.25);
    EXPECT_EQ(editor.history(), before);

    // The processor's own change of the group parameter moves the editor along.
    instance.product.edit("groupsel", { 5.0 });
    editor.poll();
    EXPECT_EQ(knob->getGroup(), 5);
}

// "Left;2" and "Right;4" allow groups 1 and 3 (0-based). The cases: 3 and 1 are kept; 2 and 7 are
// not listed and fall back to 1, the first listed group. The selector and the knob agree in every
// case.
TEST_F(GroupSelectorTest, TheActiveGroupsListRestrictsTheGroup)
{
    addList({ "Left;2", "Right;4" });
    CParamGroupSelector* selector = addSelector(false, "ui.groups");
    struct Case {
        std::int32_t asked;
        std::int32_t got;
    };
    for (const Case& c : { Case { 3, 3 }, Case { 1, 1 }, Case { 2, 1 }, Case { 7, 1 } }) {
        EXPECT_EQ(messageOf(selector->setGroup(c.asked)), "");
        EXPECT_EQ(selector->getGroup(), c.got) << c.asked;
        EXPECT_EQ(knob->getGroup(), c.got) << c.asked;
    }

    // The list changes: the selector follows at once.
    EXPECT_EQ(messageOf(selector->setGroup(3)), "");
    CStringArray items;
    items.append("Only;6");
    EXPECT_EQ(messageOf(editor.find<CValueList>("ui.groups")->setValues(items)), "");
    // After the list is replaced by "Only;6", group 3 is no longer allowed and the knob moves at
    // once to group 5, the only one listed.
    EXPECT_EQ(knob->getGroup(), 5);
}

// The number after the last ';' is 1-based: "Main;3" gives 2 and "a;b;1" gives 0 with label "a;b".
// An item without ';' means group 0; an empty or non-numeric number gives -1, and the label is
// still the text before the ';'.
TEST_F(GroupSelectorTest, ListItemsNameGroupsAfterTheirLastSemicolon)
{
    struct Case {
        const char* item;
        std::int32_t index;
        const char* label;
    };
    for (const Case& c : { Case { "Main;3", 2, "Main" }, Case { "a;b;1", 0, "a;b" }, Case { "Plain", 0, "Plain" },
                           Case { "Bad;", -1, "Bad" }, Case { "Bad;x", -1, "Bad" } }) {
        EXPECT_EQ(CParamGroupSelector::parseGroupIndex(CString(c.item)), c.index) << c.item;
        EXPECT_EQ(str(CParamGroupSelector::getGroupLabel(CString(c.item))), c.label) << c.item;
    }

    // Both "x;3" and "y;3" name group 2, which is reported once; "bad;" is dropped; "z;1" gives 0.
    // The result keeps list order: 2, then 0.
    addList({ "x;3", "y;3", "bad;", "z;1" });
    CParamGroupSelector* selector = addSelector(false, "ui.groups");
    CCountedArray<std::int32_t> groups;
    selector->getActiveGroups(groups);
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(groups[0], 2);
    EXPECT_EQ(groups[1], 0);
}

} // namespace
