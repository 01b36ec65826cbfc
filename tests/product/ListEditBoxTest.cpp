// A list of the product's editor renamed in place: a second click on the selected item opens the
// description's own edit box over the list once the wait is over; what is typed into its field and
// accepted there becomes the item's text, Escape keeps the old one, and the box goes away. The
// field shows an item as written, braces and brackets too, and leaving it unchanged changes
// nothing.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/ObjectTestSupport.h"

#include "UI/Binding/ValueList.h"
#include "UI/Text/CTextView.h"

namespace zel::test {

namespace {

class ListEditBoxTest : public CParamControlTest {
protected:
    void SetUp() override
    {
        CParamControlTest::SetUp();
        CObject* ui = editor->root->findObjectByPath(CString("ui"));
        ASSERT_EQ(messageOf(buildNode(*ui, { "ui:value-list-manual",
                                             "rename-items",
                                             {},
                                             { { "ui:textview-p", "p", { { "content", "One" } }, {} },
                                               { "ui:textview-p", "p", { { "content", "Two" } }, {} },
                                               { "ui:textview-p", "p", { { "content", "Three" } }, {} } } })),
                  "");
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        ASSERT_EQ(messageOf(buildNode(*window,
                                      { "ui:textview",
                                        "rename-list",
                                        { { "placement", "overlay" },
                                          { "alignment-h", "left" },
                                          { "alignment-v", "top" },
                                          { "outer-border", "L20 T40" },
                                          { "width", "120" },
                                          { "height", "60" },
                                          { "font-name", "shared::font.base" },
                                          { "text-color", "/Text" },
                                          { "text-source", "ui.rename-items" },
                                          { "text-source-single-value", "-1" },
                                          { "selected-paragraph", "-1" },
                                          { "dynamic-list-parent-id", "-1" },
                                          { "is-paragraph-hoverable", "true" },
                                          { "is-paragraph-selectable", "true" },
                                          { "is-read-only", "true" },
                                          { "is-editbox-on-click", "true" },
                                          { "is-editbox-full", "true" },
                                          { "paragraph-click-edit-delay", "0.5" },
                                          { "editbox-empty-value", "Empty" },
                                          { "interval-timer-tag", "ui:interval-timer" },
                                          { "editbox-popup-tag", "ui:editbox-popup" },
                                          { "editbox-placement", "match" },
                                          { "editbox-readout-placement", "full" },
                                          { "value-list-manual-tag", "ui:value-list-manual" },
                                          { "virtual-keyboard-tag", "ui:virtual-keyboard" } },
                                        {} },
                                      &made)),
                  "");
        list = dynamic_cast<CTextView*>(made);
        ASSERT_NE(list, nullptr);
        editor->layOut();
    }

    void click(std::int32_t paragraph)
    {
        // The view's own pixels, as the window hands them on.
        const CTextParagraph& p = list->getWrapper().getParagraph(paragraph);
        CAttrMap at;
        at.getOrAdd("x").setDouble(5.0);
        at.getOrAdd("y").setDouble(p.y + p.height / 2);
        for (const char* event : { "mouse-move", "mouse-press", "mouse-release" })
            ASSERT_EQ(messageOf(list->runEvent(CString(event), at)), "") << event;
        EXPECT_EQ(list->getWrapper().getSelectedParagraph(), paragraph);
    }
    // The second click on the item, then the wait: the box's field, or null.
    CTextView* openBox(std::int32_t paragraph)
    {
        click(paragraph);
        click(paragraph);
        // The wait is an interval timer that the window's frames drive.
        CObject& window = list->getViewWindow()->getWindowObject();
        editor->clock.advance(0.4);
        EXPECT_EQ(messageOf(window.broadcastEvent(CString("render"), false)), "");
        EXPECT_FALSE(boxIsOpen()) << "not before the wait is over";
        editor->clock.advance(0.2);
        EXPECT_EQ(messageOf(window.broadcastEvent(CString("render"), false)), "");
        EXPECT_EQ(messageOf(list->updateViewArea()), "");
        return dynamic_cast<CTextView*>(list->findObjectByPath(CString(".temp-editbox.readout")));
    }
    void type(CTextView& field, const std::u32string& keys)
    {
        for (char32_t key : keys) {
            CAttrMap typed;
            typed.getOrAdd("keycode").setInt(std::int32_t(key));
            ASSERT_EQ(messageOf(field.runEvent(CString("key-press"), typed)), "");
        }
    }
    std::string itemText(std::int32_t paragraph) { return narrow(list->getWrapper().getParagraph(paragraph).displayText); }
    bool boxIsOpen() { return list->findObjectByPath(CString(".temp-editbox")) != nullptr; }

    CTextView* list = nullptr;
};

} // namespace

TEST_F(ListEditBoxTest, TheDescriptionsEditBoxRenamesTheItem)
{
    click(1);
    CTextView* field = openBox(1);
    ASSERT_NE(field, nullptr) << "the wait after the second click opens the box";
    EXPECT_EQ(narrow(field->getAttrString("title")), "Two");
    CView* box = dynamic_cast<CView*>(field->getParent());
    ASSERT_NE(box, nullptr);
    const CLayoutRect& inside = box->getLastTotal();
    const CLayoutRect& over = list->getLastTotal();
    EXPECT_TRUE(inside.x == over.x && inside.y == over.y && inside.width == over.width && inside.height == over.height)
        << "the box covers the list";

    // The field takes the focus with its text selected: typing replaces it, leaving accepts it.
    CAttrMap focus;
    focus.getOrAdd("is-tab").setInt(0);
    ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
    type(*field, U"Deux");
    ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
    editor->loop.pump();
    EXPECT_EQ(itemText(1), "Deux");
    EXPECT_EQ(itemText(0), "One");
    EXPECT_FALSE(boxIsOpen()) << "the box closes once the text is in";

    // Escape keeps the item's text.
    field = openBox(1);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
    type(*field, U"Zwei\U0000E001");
    ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
    editor->loop.pump();
    EXPECT_EQ(itemText(1), "Deux");
    EXPECT_FALSE(boxIsOpen());

    // An emptied text becomes the list's empty value.
    field = openBox(1);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
    type(*field, { char32_t(0xE004) });
    ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
    editor->loop.pump();
    EXPECT_EQ(itemText(1), "Empty");
}

// Braces would read as references and brackets as markup: the field shows the item as written,
// accepting it unchanged changes nothing, and Escape after typing puts the written text back.
TEST_F(ListEditBoxTest, TheFieldShowsAnItemAsWrittenAndAnUnchangedOneStaysAsItWas)
{
    const char* const written = "a {name} b {*/^ title} [[B]";
    auto* items = editor->find<CValueList>("ui.rename-items");
    ASSERT_NE(items, nullptr);
    CStringArray values;
    values.add(CString("One"));
    values.add(CString(written));
    ASSERT_EQ(messageOf(items->setValues(values)), "");
    editor->layOut();

    click(1);
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "typed, then Escape" : "accepted unchanged");
        CTextView* field = openBox(1);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(narrow(field->getWrapper().getParagraph(0).displayText), written);
        CAttrMap focus;
        focus.getOrAdd("is-tab").setInt(0);
        ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
        if (cancel)
            type(*field, U"x");
        ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
        EXPECT_EQ(narrow(field->getWrapper().getParagraph(0).displayText), written);
        editor->loop.pump();
        EXPECT_EQ(itemText(1), written);
        EXPECT_FALSE(boxIsOpen());
    }
}

} // namespace zel::test
