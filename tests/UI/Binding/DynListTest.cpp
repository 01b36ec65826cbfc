// Dynamic lists over value lists, a control's item source, and the release notes of the
// product's shared data.

#include "UIParamTestSupport.h"

#include "UI/Binding/DynList.h"

using namespace zel;
using namespace zel::test;

namespace {

// Each test builds its own linked instance and editor; `source` receives whatever dynamic list
// CControlArray::init binds a control's item list to, so it stays empty until init runs.
class DynListTest : public ::testing::Test {
protected:
    // Adds a manual value list "ui.<name>" with one textview paragraph per item and the given
    // separator character, then looks it up by that full dotted name; the result is null if the
    // added node is not a CValueList.
    CValueList* addValueList(const char* name, const char* separator, std::vector<const char*> items)
    {
        std::vector<CNode> paragraphs;
        for (const char* item : items)
            paragraphs.push_back({ "ui:textview-p", "p", { { "content", item } }, {} });
        editor.add({ "ui:value-list-manual", name, { { "separator-char", separator } }, std::move(paragraphs) });
        return editor.find<CValueList>((std::string("ui.") + name).c_str());
    }

    // Collects the items a dynamic list gives for listId into Texts, so whole lists compare in one
    // expectation.
    static Texts itemsOf(CDynList& list, std::int32_t listId = 0)
    {
        CStringArray items;
        list.getItems(listId, items);
        return textsOf(items);
    }

    // A control (an event counter whose "count" follows its list) bound to "item-list".
    CEventCounter* addControl(const char* name, const char* itemList)
    {
        // The "dynlist-value-list-tag" attribute names the node type init creates when "item-list"
        // points at a plain value list that needs wrapping. The cast yields null if the added node
        // is not an event counter.
        return dynamic_cast<CEventCounter*>(editor.add(
            { "test:event-counter",
              name,
              { { "item-list", itemList }, { "dynlist-value-list-tag", "ui:dynlist-value-list" } },
              {} }));
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    CTarget<CDynListObject*> source;
};

// Items are cut at their last separator: with "|", "Small|0" gives "Small" and "a|b|c" gives
// "a|b", while "plain" has no separator and stays whole. The "whole" list has an empty separator,
// so "Small|0" is kept uncut. A wrapper over the missing "ui.nothing" gives no items rather than
// failing.
TEST_F(DynListTest, ValueListItemsEndBeforeTheLastSeparator)
{
    addValueList("sizes", "|", { "Small|0", "Large|1", "a|b|c", "plain" });
    addValueList("whole", "", { "Small|0" });
    editor.add({ "ui:dynlist-value-list", "sizes-list", { { "value-list", "ui.sizes" } }, {} });
    editor.add({ "ui:dynlist-value-list", "whole-list", { { "value-list", "ui.whole" } }, {} });
    editor.add({ "ui:dynlist-value-list", "lost-list", { { "value-list", "ui.nothing" } }, {} });

    auto& sizes = *editor.find<CDynListValueList>("ui.sizes-list");
    EXPECT_EQ(itemsOf(sizes), (Texts { "Small", "Large", "a|b", "plain" }));
    EXPECT_EQ(itemsOf(sizes, 7), itemsOf(sizes)) << "every list id gives the same items";
    EXPECT_EQ(itemsOf(*editor.find<CDynListValueList>("ui.whole-list")), Texts { "Small|0" });
    EXPECT_TRUE(itemsOf(*editor.find<CDynListValueList>("ui.lost-list")).empty());
    EXPECT_EQ(sizes.getSubListId(-1, 0), 0);
    EXPECT_EQ(sizes.getSubListId(0, 1), -1);
    EXPECT_EQ(sizes.getSelectedItem(0), -1);
}

// A control whose item list names a plain value list gets one child, created by init from the tag
// attribute, and `source` resolves to that wrapper. A later setValues on the wrapped list raises
// the control's "count" once, and the wrapper then reports the new item cut before its separator:
// "Tiny|2" becomes "Tiny".
TEST_F(DynListTest, AValueListSourceIsWrappedAndItsChangesReachTheControl)
{
    CValueList* values = addValueList("sizes", "|", { "Small|0", "Large|1" });
    CEventCounter* control = addControl("button", "ui.sizes");
    ASSERT_EQ(messageOf(CControlArray::init(*control, source, CString("item-list"), CString("count"), false)), "");
    ASSERT_EQ(control->getChildCount(), 1);
    EXPECT_EQ(str(control->getChild(0)->getShortName()), "dynlist-value-list");
    ASSERT_NE(source.resolve(), nullptr);
    EXPECT_EQ(itemsOf(*source.resolve()), (Texts { "Small", "Large" }));

    const int before = control->count;
    CStringArray items;
    items.append("Tiny|2");
    EXPECT_EQ(messageOf(values->setValues(items)), "");
    EXPECT_EQ(control->count, before + 1);
    EXPECT_EQ(itemsOf(*source.resolve()), Texts { "Tiny" });
}

// A name that already denotes a dynamic list is bound as it is: init adds no child and `source`
// resolves to that very object.
TEST_F(DynListTest, ADynamicListSourceIsBoundDirectly)
{
    editor.add({ "ui:dynlist-whats-new", "notes", {}, {} });
    CEventCounter* control = addControl("button", "ui.notes");
    ASSERT_EQ(messageOf(CControlArray::init(*control, source, CString("item-list"), CString("count"), true)), "");
    EXPECT_EQ(control->getChildCount(), 0);
    EXPECT_EQ(source.resolve(), editor.find<CDynListObject>("ui.notes"));

    // An empty item list: with the last argument false, init succeeds and leaves the target
    // unresolved; with true, the same call fails with a message naming the attribute, the empty
    // list name and the owner.
    CEventCounter* empty = addControl("empty", "");
    CTarget<CDynListObject*> none;
    EXPECT_EQ(messageOf(CControlArray::init(*empty, none, CString("item-list"), CString("count"), false)), "");
    EXPECT_EQ(none.resolve(), nullptr);
    EXPECT_EQ(messageOf(CControlArray::init(*empty, none, CString("item-list"), CString("count"), true)),
              "Name attribute 'item-list' refers to invalid dynamic/value list '' (in 'ui.empty').");
}

// Every item must be a bold version heading directly followed by a bulleted note, a
// horizontal-rule image, or a bulleted note running more than ten characters past the bullet.
TEST_F(DynListTest, TheReleaseNotesListEveryVersionNewestFirst)
{
    editor.add({ "ui:dynlist-whats-new", "notes", {}, {} });
    const Texts items = itemsOf(*editor.find<CDynListWhatsNew>("ui.notes"));
    const std::string bullet = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    Texts headings;
    int separators = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].rfind("[B]Version ", 0) == 0) {
            headings.push_back(items[i]);
            ASSERT_LT(i + 1, items.size());
            EXPECT_EQ(items[i + 1].rfind(bullet, 0), 0u) << "every version has a note";
        } else if (items[i] == "[IMG=is.button#HR:Action]") {
            ++separators;
            // A separator may never be the first item.
            EXPECT_GT(i, 0u);
        } else {
            EXPECT_EQ(items[i].rfind(bullet, 0), 0u) << items[i];
            EXPECT_GT(items[i].size(), bullet.size() + 10) << "a note says something";
        }
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], "[B]Version 1.0.0, 12-dec-2026[/B]");
    // Exactly one heading is found, so the list holds a single version and, by the next check, no
    // separators at all.
    EXPECT_EQ(headings, (Texts { "[B]Version 1.0.0, 12-dec-2026[/B]" })) << "the product's own versions only";
    EXPECT_EQ(separators, 0) << "separators stand between versions only";
}

} // namespace
