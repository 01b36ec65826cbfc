// Value lists built from paragraphs: titles and values, the fixed items, the capacity, the
// events, and the availability mark of items.

#include "UIParamTestSupport.h"

using namespace zel;
using namespace zel::test;

namespace {

class ValueListTest : public ::testing::Test {
protected:
    CValueList* addList(const char* name, Attrs attrs, std::vector<CNode> children)
    {
        // Manual value lists take their items from paragraph and content children.
        editor.add({ "ui:value-list-manual", name, std::move(attrs), std::move(children) });
        return editor.find<CValueList>((std::string("ui.") + name).c_str());
    }

    static CNode paragraph(const char* content, std::vector<CNode> children = {})
    {
        return { "ui:textview-p", "p", { { "content", content } }, std::move(children) };
    }
    static CNode content(const char* value) { return { "content", "c", { { "value", value } }, {} }; }
    static CNode lineBreak() { return { "ui:textview-br", "br", {}, {} }; }

    // Counts the list's "values-changed" while the action runs.
    int changesOf(CValueList& list, void (*action)(CValueList&))
    {
        auto* counter = dynamic_cast<CEventCounter*>(editor.add({ "test:event-counter", "counter", {}, {} }));
        counter->listenObject(list.getFullName(), "values-changed", "count");
        action(list);
        const int count = counter->count;
        counter->release();
        return count;
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
};

TEST_F(ValueListTest, TitlesEndBeforeTheLastSeparatorAndValuesKeepTheWholeText)
{
    CValueList* list = addList("scale", { { "separator-char", ";" } },
                               { paragraph("80%;0.8"), paragraph("a;b;c"), paragraph(";x"), paragraph("plain") });
    EXPECT_EQ(textsOf(list->getTitles()), (Texts { "80%", "a;b", "", "plain" }));
    EXPECT_EQ(textsOf(list->getValues()), (Texts { "80%;0.8", "a;b;c", ";x", "plain" }));

    // Without "separator-char" the ";" in "20;x" is plain text.
    CValueList* fps = addList("fps", {}, { paragraph("20;x"), paragraph("30") });
    EXPECT_EQ(textsOf(fps->getTitles()), textsOf(fps->getValues())) << "no separator: titles are the values";
}

TEST_F(ValueListTest, ParagraphChildrenJoinIntoItems)
{
    // "A" joins the next paragraph into "AB"; a paragraph's content children make its text, a line
    // break turns into "[BR]", and the empty paragraph adds no item, leaving "tail" on its own.
    CValueList* list = addList("list", {},
                               { content("A"), paragraph("B"), paragraph("", { content("x") }),
                                 paragraph("", { content("x"), lineBreak(), content("y") }), paragraph(""),
                                 content("tail") });
    EXPECT_EQ(textsOf(list->getValues()), (Texts { "AB", "x", "x[BR]y", "tail" }));
}

TEST_F(ValueListTest, FixedItemsGoFirstAndTheCapacityLimitsTheRest)
{
    const std::vector<CNode> five = { paragraph("1"), paragraph("2"), paragraph("3"), paragraph("4"), paragraph("5") };
    // The empty item "---" is fixed and goes first; the capacity of 3 then keeps paragraphs 1 to
    // 3, 4 items in all.
    CValueList* limited = addList("limited", { { "add-empty-value", "true" }, { "max-capacity", "3" } }, five);
    EXPECT_EQ(textsOf(limited->getValues()), (Texts { "---", "1", "2", "3" }));
    EXPECT_EQ(limited->getFixedCount(), 1);

    // A capacity of 0 lifts the limit: the fixed item plus all 5 paragraphs make 6.
    EXPECT_EQ(messageOf(limited->setAttrInt("max-capacity", 0, true)), "");
    EXPECT_EQ(limited->getCount(), 6);

    // With manual items added, both paragraphs count as fixed.
    CValueList* manual = addList("manual", { { "is-add-manual-items", "true" } }, { paragraph("a"), paragraph("b") });
    EXPECT_EQ(textsOf(manual->getValues()), (Texts { "a", "b" }));
    EXPECT_EQ(manual->getFixedCount(), 2);
}

TEST_F(ValueListTest, ARebuildWithoutChangeRaisesNothingButSetValuesAlwaysDoes)
{
    CValueList* list = addList("list", {}, { paragraph("a") });
    // A rebuild that gives the same items raises nothing, setValues raises once even with the same
    // values, and setting capacity 0 again raises nothing.
    EXPECT_EQ(changesOf(*list, [](CValueList& l) { EXPECT_EQ(messageOf(l.runEvent(CString("update-values"))), ""); }), 0);
    EXPECT_EQ(changesOf(*list, [](CValueList& l) { EXPECT_EQ(messageOf(l.setValues(l.getValues())), ""); }), 1);
    EXPECT_EQ(changesOf(*list, [](CValueList& l) { EXPECT_EQ(messageOf(l.setAttrInt("max-capacity", 0, true)), ""); }), 0);

    // A selector following the list hears of its changes: its group follows the list.
    editor.add({ "ui:param-group-selector",
                 "groupsel",
                 { { "interface-client", "ui.interface-client" }, { "active-groups-list", "ui.list" }, { "group-index", "0" } },
                 {} });
    auto* selector = editor.find<CParamGroupSelector>("ui.groupsel");
    EXPECT_EQ(selector->getGroup(), 0);

    CStringArray items;
    items.append("x;3");
    // The list's change reaches the selector, which moves to group 2.
    EXPECT_EQ(messageOf(list->setValues(items)), "");
    EXPECT_EQ(selector->getGroup(), 2);
    EXPECT_EQ(list->getCount(), 1);

    // "update-values" brings the list's own items back.
    EXPECT_EQ(messageOf(list->runEvent(CString("update-values"))), "");
    EXPECT_EQ(textsOf(list->getValues()), Texts { "a" });
}

TEST_F(ValueListTest, AvailabilityIsAPrefixThatSeparatorsNeverGet)
{
    struct Case {
        const char* item;
        bool available;
        const char* madeAvailable;
        const char* madeUnavailable;
    };
    // "[N/A]" marks an unavailable item and is added or removed by setItemAvailable; an
    // "[IMG=...]" separator counts as unavailable but is returned unchanged either way.
    const Case cases[] = {
        { "Item", true, "Item", "[N/A]Item" },
        { "[N/A]Item", false, "Item", "[N/A]Item" },
        { "[IMG=is.button#HR:Action]", false, "[IMG=is.button#HR:Action]", "[IMG=is.button#HR:Action]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CValueList::isItemAvailable(CString(c.item)), c.available) << c.item;
        EXPECT_EQ(str(CValueList::setItemAvailable(CString(c.item), true)), c.madeAvailable) << c.item;
        EXPECT_EQ(str(CValueList::setItemAvailable(CString(c.item), false)), c.madeUnavailable) << c.item;
    }
}

} // namespace
