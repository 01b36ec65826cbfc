// The frame-rate and scale selectors on the product's editor: generated buttons that follow
// their title list and the stored setting, clicks that store it, and the scale choice that
// stores four decimals and has the windows lay themselves out again.

#include "product/ProductEditorFixture.h"

#include "Core/AppData.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Buttons/CSelector.h"
#include "UI/Controls/Buttons/CSelectorScale.h"
#include "UI/Views/WindowRenderer.h"

using namespace zel;
using namespace zel::test;

namespace {

// One "ui:textview-p" per item, all named "p", with the item as content. These become the children
// of a manual value list.
std::vector<CNode> paragraphs(const std::vector<const char*>& items)
{
    std::vector<CNode> out;
    for (const char* item : items)
        out.push_back({ "ui:textview-p", "p", { { "content", item } }, {} });
    return out;
}

class SelectorTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        // The settings outlive a test.
        writeAppDataString(appDataGlobal, CString("frames-per-second"), CString("40"), nullptr);
        CProductEditorTest::SetUp();
    }

    // Titles come from the child list ".fps-values". Buttons 20 wide are generated from the given
    // tags, start with none active, and are bound to the shared frames-per-second setting. Extras
    // follow the defaults. value is text and may be a binding expression.
    CSelectorFPS* addSelector(const std::vector<const char*>& titles, Attrs extra = {}, const char* value = "")
    {
        Attrs attrs = { { "button-title-list", ".fps-values" },
                        { "button-tag", "ui:view" },
                        { "run-event-params-tag", "core:object" },
                        { "param-data-tag", "ui:param-data" },
                        { "view-command-tag", "ui:view-command" },
                        { "button-width", "20" },
                        { "active-button", "-1" },
                        { "shared-attribute", "ui.global-data.frames-per-second" },
                        { "value", value } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        // Null if the built node is not a CSelectorFPS, which each test checks.
        return dynamic_cast<CSelectorFPS*>(build(
            "ui.main-window",
            { "ui:selector-fps", "fps", attrs, { { "ui:value-list-manual", "fps-values", {}, paragraphs(titles) } } }));
    }

    // One entry per generated button, with "*" after the active one. Example: { "20", "50*" }.
    static std::vector<std::string> shown(const CSelector& selector, const char* attr = "title")
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < selector.getButtonCount(); ++i)
            out.push_back(str(selector.getButton(i)->getAttrString(attr)) + (selector.getButton(i)->getAttrInt("is-active") ? "*" : ""));
        return out;
    }

    // A left click on the button: its view command raises "button-released" on the selector.
    static void click(CSelector& selector, std::int32_t index)
    {
        // Runs the button's "mouse-release" command directly, with no press before it.
        auto* button = dynamic_cast<CViewBaseState*>(selector.getButton(index));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(messageOf(button->runCommand(CString("mouse-release"), nullptr)), "");
    }

    // Returns "none" when nothing is stored.
    std::string storedFps() { return str(readAppDataString(appDataGlobal, CString("frames-per-second"), CString("none"))); }

    // Replaces the list's values and pumps the loop, so the buttons are rebuilt before the checks.
    void setTitles(CSelector& selector, const std::vector<const char*>& titles)
    {
        CStringArray items;
        for (const char* title : titles)
            items.append(title);
        auto* list = dynamic_cast<CValueList*>(selector.findObjectByPath(CString(".fps-values")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(messageOf(list->setValues(items)), "");
        editor->loop.pump();
    }
};

// Six rates: 50 is at index 3 and 60 at index 4.
const std::vector<const char*> kRates = { "20", "30", "40", "50", "60", "72" };

TEST_F(SelectorTest, TheStoredRateSelectsItsButton)
{
    // The value 50 marks button 3. Its release command is expected to run "button-released".
    CSelectorFPS* selector = addSelector(kRates, {}, "50");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "20", "30", "40", "50*", "60", "72" }));
    EXPECT_EQ(str(selector->findObjectByPath(CString(".button3.cmd-release"))->getAttrString("run-event")), "button-released");

    // 45 matches no title, so the active index and the attribute are both -1 and no button has a
    // star.
    EXPECT_EQ(messageOf(selector->setAttrString(CString("value"), CString("45"), true)), "");
    EXPECT_EQ(selector->getActiveIndex(), -1);
    EXPECT_EQ(selector->getAttrInt("active-button"), -1);
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "20", "30", "40", "50", "60", "72" }));
}

TEST_F(SelectorTest, AClickStoresTheRateAndTheSettingFollows)
{
    // The value is bound to the setting. Clicking index 4 stores "60" at once, while the shared
    // attribute and the selector's value follow after a pump.
    CSelectorFPS* selector = addSelector(kRates, {}, "{*/ui.global-data.frames-per-second frames-per-second}");
    ASSERT_NE(selector, nullptr);
    click(*selector, 4);
    EXPECT_EQ(storedFps(), "60");
    editor->loop.pump();
    EXPECT_EQ(str(find("ui.global-data.frames-per-second")->getAttrString("frames-per-second")), "60");
    EXPECT_EQ(selector->getActiveIndex(), 4);
    EXPECT_EQ(str(selector->getAttrString("value")), "60") << "bound to the setting";

    // Clicking the active button again writes nothing.
    writeAppDataString(appDataGlobal, CString("frames-per-second"), CString("40"), nullptr);
    // 40 was written behind the selector's back, so "40" is still stored after the click only if
    // clicking the active button writes nothing.
    click(*selector, 4);
    EXPECT_EQ(storedFps(), "40");
}

TEST_F(SelectorTest, TitlesAreShownUpToTheLastSeparator)
{
    // With "|" as separator, "Low|20" shows "Low", "Mid" has no separator and shows as it is, and
    // "a|b|60" shows "a|b". real-title keeps the full text. 99 matches no button.
    CSelectorFPS* selector = addSelector({ "Low|20", "Mid", "a|b|60" }, { { "separator-char", "|" } }, "99");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "Low", "Mid", "a|b" }));
    EXPECT_EQ(shown(*selector, "real-title"), (std::vector<std::string> { "Low|20", "Mid", "a|b|60" }));
}

TEST_F(SelectorTest, ANewTitleListKeepsTheSelectionOnlyWhereItsTitleStayed)
{
    CSelectorFPS* selector = addSelector({ "20", "30", "40" }, {}, "30");
    ASSERT_NE(selector, nullptr);
    // Growing the list keeps "30" active at index 1. Once "30" is replaced by "35", the expected
    // active button is the first one.
    setTitles(*selector, { "20", "30", "40", "50", "60" });
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "20", "30*", "40", "50", "60" }));
    setTitles(*selector, { "20", "35", "40" });
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "20*", "35", "40" }));
    EXPECT_EQ(find("ui.main-window.fps.button3"), nullptr) << "the old buttons are released";
}

TEST_F(SelectorTest, WithoutATitleListTheCountGivesUntitledButtons)
{
    // The title-list path finds nothing, so button-count 3 gives three buttons titled "?".
    // Clicking index 1 still makes it active.
    CSelectorFPS* selector = addSelector({}, { { "button-title-list", ".nothing" }, { "button-count", "3" } }, "99");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(shown(*selector), (std::vector<std::string> { "?", "?", "?" }));
    click(*selector, 1);
    EXPECT_EQ(selector->getActiveIndex(), 1);
}

// --- Scale

class ScaleSelectorTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        // Written before the editor is built, so each test opens at 1.0.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        CProductEditorTest::SetUp();
    }
    // The settings outlive a test: the editors of the tests after this one open at 100 %.
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        // Rewritten after the base tear-down.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
    }

    // The scale is read through a binding and stored in "ui-scale". The second attribute is a
    // parameter so that a test can point it at a missing node. Each title is "percent;factor".
    CSelectorScale* addScaleSelector(const char* sharedAttribute2 = "ui.local-data.ui-scale2")
    {
        return dynamic_cast<CSelectorScale*>(build(
            "ui.main-window",
            { "ui:selector-scale",
              "ui-scale-selector2",
              { { "scale", "{*/ui.local-data.ui-scale scale}" },
                { "shared-attribute", "ui.local-data.ui-scale" },
                { "shared-attribute2", sharedAttribute2 },
                { "dropdown-button-path", ".button" } },
              { { "ui:view", "button", { { "width", "46" }, { "height", "14" } }, {} },
                { "ui:value-list-manual", "ui-scale-titles", {},
                  paragraphs({ "80%;0.8", "90%;0.9", "100%;1.0", "110%;1.1", "125%;1.25", "150%;1.5", "175%;1.75" }) } } }));
    }

    // Reads an attribute of the dropdown button ".button".
    std::string button(const char* attr) { return str(find("ui.main-window.ui-scale-selector2.button")->getAttrString(attr)); }
    std::string storedScale() { return str(readAppDataString(appDataLocal, CString("ui-scale"), CString())); }

    // Always sends index 3. In the choice test "150%;1.5" gives selected item 5, so the
    // expectations follow the text.
    void choose(CSelectorScale& selector, const char* text)
    {
        CAttrMap params;
        params.getOrAdd("text").setString(CString(text));
        params.getOrAdd("index").setInt(3);
        EXPECT_EQ(messageOf(selector.runEvent(CString("select-scale"), params)), "");
        editor->loop.pump();
    }

    double windowScale() { return editor->find<CWindowRenderer>("ui.main-window.window-renderer")->getVisualScale(); }
};

TEST_F(ScaleSelectorTest, TheButtonShowsTheScaleAsAPercentage)
{
    CSelectorScale* selector = addScaleSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(button("title"), "100%");
    EXPECT_EQ(button("selected-item"), "2");
    // 1.25 is item 4. 1.3 and 1.125 are not listed; 1.125 shows rounded as "113%", and both keep
    // item 4. 0.8 is item 0.
    const struct {
        const char* scale;
        const char* title;
        const char* selected;
    } cases[] = { { "1.25", "125%", "4" }, { "1.3", "130%", "4" }, { "1.125", "113%", "4" }, { "0.8", "80%", "0" } };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(selector->setAttrString(CString("scale"), CString(c.scale), true)), "");
        EXPECT_EQ(button("title"), c.title) << c.scale;
        EXPECT_EQ(button("selected-item"), c.selected) << c.scale << ": an unlisted percentage keeps the selection";
    }
}

TEST_F(ScaleSelectorTest, AChoiceIsStoredAndTheWindowIsLaidOutAgain)
{
    CSelectorScale* selector = addScaleSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_DOUBLE_EQ(windowScale(), 1.0);
    // The stored text has four decimals, "1.5000". The window scale becomes 1.5, and the button
    // shows "150%" as item 5.
    choose(*selector, "150%;1.5");
    EXPECT_EQ(storedScale(), "1.5000");
    EXPECT_DOUBLE_EQ(windowScale(), 1.5);
    EXPECT_EQ(button("title"), "150%");
    EXPECT_EQ(button("selected-item"), "5");
}

TEST_F(ScaleSelectorTest, TextsThatAreNoChoiceStoreNothing)
{
    CSelectorScale* selector = addScaleSelector();
    ASSERT_NE(selector, nullptr);
    choose(*selector, "125%;1.25");
    EXPECT_EQ(storedScale(), "1.2500");
    // Texts tried: no factor, three parts, a factor that is not a number, zero, a negative value
    // and the empty text. None of them changes the stored "1.2500".
    for (const char* text : { "125%", "a;b;1.5", "90%;abc", "0%;0", "-50%;-0.5", "" }) {
        choose(*selector, text);
        EXPECT_EQ(storedScale(), "1.2500") << text;
    }
}

TEST_F(ScaleSelectorTest, AHostScaleIsOnlyStored)
{
    CSelectorScale* selector = addScaleSelector();
    ASSERT_NE(selector, nullptr);
    // With a host scale of 2.0 set on the root, a choice is stored but the window keeps scale 1.0.
    EXPECT_EQ(messageOf(editor->root->setAttrDouble(CString("VisualScale"), 2.0, false)), "");
    choose(*selector, "175%;1.75");
    EXPECT_EQ(storedScale(), "1.7500");
    EXPECT_DOUBLE_EQ(windowScale(), 1.0) << "no window was told";
}

TEST_F(ScaleSelectorTest, NoChoiceWithoutTheSecondAttribute)
{
    // The second attribute names a node that does not exist, so the stored scale stays the "1.0"
    // written by SetUp.
    CSelectorScale* selector = addScaleSelector("ui.local-data.nothing");
    ASSERT_NE(selector, nullptr);
    choose(*selector, "150%;1.5");
    EXPECT_EQ(storedScale(), "1.0");
}

} // namespace
