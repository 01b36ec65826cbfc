// Text views: lists fed by value lists and dynamic lists, results sent to a popup's opener,
// tab groups, the click-wait-rename edit, paragraph removal, scrolling, the virtual keyboard,
// paste, sizing, and pictures of a list with hover and selection.

#include "TextTestSupport.h"

#include "support/EnvironmentGuard.h"
#include "support/ObjectPasses.h"

#include "Core/AppData.h"
#include "Other/Color.h"
#include "Platform/Clipboard.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Controls/ReadOuts/CReadOutAlt.h"
#include "UI/Controls/Windows/CLastCheckDate.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

namespace zel::test {

namespace {

// Keeps every event it is sent, by name, with its parameters as texts.
struct CEventLog {
    std::string name;
    std::map<std::string, std::string> params;
};
std::vector<CEventLog>& eventLog()
{
    static std::vector<CEventLog> log;
    return log;
}

constexpr const char* kRecordedEvents[] = { "change-key-focus", "popup-result", "paragraph-text-changed",
                                            "selected-paragraph-changed", "text-changed", "title-changed",
                                            "text-source-updated", "editbox-shown", "reset-auto-click",
                                            "close-window", "can-rename", "focus-lost" };

class CEventRecorder : public CObject {
public:
    static CObject* create() { return new CEventRecorder(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        addHandlers(info, std::make_integer_sequence<int, std::size(kRecordedEvents)>());
    }

private:
    template <int... N>
    static void addHandlers(ClassInfo& info, std::integer_sequence<int, N...>)
    {
        (ZEL_EVENT_HANDLER_PARAMS(info, kRecordedEvents[N], CEventRecorder, record<N>), ...);
    }
    template <int N>
    CError* record(CAttrMap& params)
    {
        CEventLog entry { kRecordedEvents[N], {} };
        for (const auto& p : params)
            entry.params[narrow(p.key)] = narrow(p.value.getString());
        eventLog().push_back(entry);
        return nullptr;
    }
};

// A dynamic list of four items: item 1 is flagged unavailable, item 2 is a separator and
// item 3 opens sub-list 7; every item carries "preset-id".
class CTestDynList : public CDynListObject {
public:
    static CObject* create() { return new CTestDynList(); }
    void getItems(std::int32_t listId, CStringArray& out) override
    {
        for (const char* item : { "Init;x", "Warm", CValueList::kSeparatorItem, "More" })
            out.append(item);
        setItemFlag(listId, 1, kItemUnavailable);
    }
    std::int32_t getSubListId(std::int32_t listId, std::int32_t item) override
    {
        return listId == -1 ? 0 : item == 3 ? 7 : -1;
    }
    std::int32_t getSelectedItem(std::int32_t) override { return 0; }
    CError* getItemParams(std::int32_t, std::int32_t item, CAttrMap& out) override
    {
        out.getOrAdd("preset-id").setInt(100 + item);
        return nullptr;
    }
};

const CCreatorTableRecord textViewCreators[] = {
    { "test:events", CEventRecorder::create, CEventRecorder::initClassInfo },
    { "test:dynlist", CTestDynList::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

std::vector<std::string> displayTexts(CTextView& view)
{
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < view.getWrapper().getParagraphCount(); ++i)
        texts.push_back(narrow(view.getWrapper().getParagraph(i).displayText));
    return texts;
}

std::vector<std::string> names(const std::vector<CEventLog>& events)
{
    std::vector<std::string> out;
    for (const CEventLog& e : events)
        out.push_back(e.name);
    return out;
}

CAttrMap pointer(double x, double y, bool doubleClick = false)
{
    CAttrMap params;
    params.getOrAdd("x").setDouble(x);
    params.getOrAdd("y").setDouble(y);
    params.getOrAdd("is-double-click").setInt(doubleClick ? 1 : 0);
    return params;
}

} // namespace

class TextViewTest : public TextTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TextTest::SetUp());
        ASSERT_EQ(CApplication::registerCreators(textViewCreators), nullptr);
        eventLog().clear();
        CObject* ui = root->findObjectByPath(CString("ui"));
        recorder = add(*ui, "test:events", "recorder");
        items = static_cast<CValueList*>(add(*ui, "ui:value-list-manual", "items"));
        ASSERT_NE(recorder, nullptr);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(runObjectPasses(*recorder, nullptr), nullptr);
        ASSERT_EQ(runObjectPasses(*items, nullptr), nullptr);
        // The recorder stands in for the window: it takes "change-key-focus" and its kin.
        ASSERT_EQ(mainView().setAttrString(CString("window"), CString("ui.recorder"), false), nullptr);
    }

    void setItems(std::initializer_list<const char*> values)
    {
        CStringArray list;
        for (const char* v : values)
            list.append(v);
        ASSERT_EQ(items->setValues(list), nullptr);
    }

    // "Item 0" to "Item <count - 1>".
    void setNumberedItems(int count)
    {
        CStringArray values;
        for (int i = 0; i < count; ++i)
            values.append(("Item " + std::to_string(i)).c_str());
        ASSERT_EQ(items->setValues(values), nullptr);
    }

    CTextView* addList(const char* name, const CAttrList& extra = {})
    {
        CAttrList attrs = { { "placement", "overlay" },       { "alignment-h", "left" },
                            { "alignment-v", "top" },         { "width", "120" },
                            { "height", "60" },               { "font-name", "shared::font.base" },
                            { "paragraph-spacing", "0" },     { "text-source", "ui.items" },
                            { "is-paragraph-hoverable", "true" }, { "is-paragraph-selectable", "true" },
                            { "is-read-only", "true" },      { "text-color", "Text" },
                            { "interval-timer-tag", "core:object" }, { "editbox-popup-tag", "core:object" },
                            { "is-editbox-full", "true" },   { "value-list-manual-tag", "ui:value-list-manual" },
                            { "text-source-single-value", "-1" }, { "selected-paragraph", "-1" },
                            { "dynamic-list-parent-id", "-1" }, { "disabled-paragraph-opacity", "0.33" },
                            { "paragraph-click-edit-delay", "0.5" },
                            { "text-alignment", "left" },    { "text-alignment-v", "top" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CTextView>("ui:textview", name, attrs);
    }

    // The y in the middle of a paragraph, relative to the view.
    static double middleOf(CTextView& view, std::int32_t paragraph)
    {
        const CTextParagraph& p = view.getWrapper().getParagraph(paragraph);
        return p.y + p.height / 2;
    }

    void click(CTextView& view, std::int32_t paragraph, bool doubleClick = false)
    {
        CAttrMap move = pointer(5, middleOf(view, paragraph));
        ASSERT_EQ(view.runEvent(CString("mouse-move"), move), nullptr);
        CAttrMap press = pointer(5, middleOf(view, paragraph), doubleClick);
        ASSERT_EQ(view.runEvent(CString("mouse-press"), press), nullptr);
        CAttrMap release = pointer(5, middleOf(view, paragraph));
        ASSERT_EQ(view.runEvent(CString("mouse-release"), release), nullptr);
    }

    void listen(CTextView& view, const char* event)
    {
        recorder->listenObject(view.getFullName(), CString(event), CString(event));
    }

    CObject* recorder = nullptr;
    CValueList* items = nullptr;
};

TEST_F(TextViewTest, ParagraphsFollowTheValueList)
{
    setItems({ "Alpha;1", "Beta;2", "a;b;c" });
    CTextView* list = addList("list", { { "separator-char", ";" }, { "no-items-title", "(none)" } });
    ASSERT_NE(list, nullptr);
    listen(*list, "text-source-updated");
    EXPECT_EQ(displayTexts(*list), (std::vector<std::string> { "Alpha", "Beta", "a;b" }));
    EXPECT_EQ(list->getAttrInt("is-disabled"), 0);

    // An item that becomes available again is enabled again.
    setItems({ "[N/A]Alpha;1", "Beta;2" });
    EXPECT_TRUE(list->getWrapper().getParagraph(0).disabled);
    setItems({ "Alpha;1", "Beta;2" });
    EXPECT_FALSE(list->getWrapper().getParagraph(0).disabled);
    EXPECT_EQ(displayTexts(*list), (std::vector<std::string> { "Alpha", "Beta" }));

    setItems({});
    EXPECT_EQ(displayTexts(*list), (std::vector<std::string> { "(none)" }));
    EXPECT_EQ(list->getAttrInt("is-disabled"), 1);
    setItems({ "Gamma" });
    EXPECT_EQ(displayTexts(*list), (std::vector<std::string> { "Gamma" }));
    EXPECT_EQ(list->getAttrInt("is-disabled"), 0);
    EXPECT_EQ(names(eventLog()), std::vector<std::string>(4, "text-source-updated"));

    struct Case {
        const char* single;
        std::vector<std::string> shown;
    } cases[] = { { "1", { "b" } }, { "5", { "" } }, { "-1", { "a", "b", "c" } } };
    setItems({ "a", "b", "c" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single);
        ASSERT_EQ(list->setAttrString(CString("text-source-single-value"), CString(c.single), false), nullptr);
        ASSERT_EQ(list->updateFromTextSource(), nullptr);
        EXPECT_EQ(displayTexts(*list), c.shown);
    }
}

TEST_F(TextViewTest, DynamicListItemsAndTheirResult)
{
    CObject* ui = root->findObjectByPath(CString("ui"));
    CObject* dyn = add(*ui, "test:dynlist", "presets");
    ASSERT_EQ(runObjectPasses(*dyn, nullptr), nullptr);
    ASSERT_EQ(recorder->setAttrString(CString("opener"), CString("ui.recorder"), false), nullptr);
    CTextView* list = addList("list", { { "text-source", "ui.presets" }, { "separator-char", ";" },
                                        { "result-target", "ui.recorder" },
                                        { "result-target-redirect-attr", "opener" },
                                        { "result-target-index-attr", "chosen" } });
    ASSERT_NE(list, nullptr);
    CTextWrapper& w = list->getWrapper();
    EXPECT_EQ(narrow(w.getParagraph(1).sourceText), "[N/A]Warm");
    EXPECT_TRUE(w.getParagraph(1).disabled);
    EXPECT_EQ(narrow(w.getParagraph(0).displayText), "Init");
    EXPECT_EQ(narrow(w.getParagraph(2).sourceText), CValueList::kSeparatorItem);
    EXPECT_EQ(w.getHighlightedParagraph(), 0);

    // A disabled item takes no click: no selection, no result.
    click(*list, 1);
    EXPECT_EQ(w.getSelectedParagraph(), -1);
    EXPECT_TRUE(eventLog().empty());

    click(*list, 0);
    auto results = [] {
        std::vector<CEventLog> found;
        for (const CEventLog& e : eventLog())
            if (e.name == "popup-result")
                found.push_back(e);
        return found;
    };
    ASSERT_EQ(results().size(), 1u);
    const CEventLog result = results()[0];
    EXPECT_EQ(result.name, "popup-result");
    EXPECT_EQ(result.params.at("text"), "Init;x"); // the whole item, not the cut one
    EXPECT_EQ(result.params.at("index"), "0");
    EXPECT_EQ(result.params.at("list-id"), "0");
    EXPECT_EQ(result.params.at("preset-id"), "100");
    EXPECT_EQ(result.params.at("source-popup"), "ui.main");
    EXPECT_EQ(recorder->getAttrInt("chosen"), 0);

    // The same item again sends nothing, unless the view sends same results.
    click(*list, 0);
    EXPECT_EQ(results().size(), 1u);
    ASSERT_EQ(list->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    CTextView* again = addList("again", { { "text-source", "ui.presets" }, { "result-target", "ui.recorder" },
                                          { "result-target-redirect-attr", "opener" }, { "do-send-same-result", "true" } });
    ASSERT_NE(again, nullptr);
    click(*again, 0);
    click(*again, 0);
    EXPECT_EQ(results().size(), 3u);

    // An item with a sub-list opens it instead of sending a result.
    click(*again, 3);
    EXPECT_EQ(results().size(), 3u);
    EXPECT_EQ(again->getWrapper().getSelectedParagraph(), 3);
}

TEST_F(TextViewTest, TabGroupsCycleSkipEditBoxesAndForgetDetachedViews)
{
    setItems({ "x" });
    CTextView* a = addList("a", { { "tab-group", "edit.group#1" }, { "is-read-only", "false" } });
    CTextView* b = addList("b", { { "tab-group", "edit.group#1" }, { "is-read-only", "false" } });
    CTextView* c = addList("c", { { "tab-group", "edit--group--1" }, { "is-read-only", "false" } });
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(narrow(a->getTabGroupPath()), ".tab-group-value-list-edit--group--1");
    auto* group = dynamic_cast<CValueList*>(mainView().findObjectByPath(a->getTabGroupPath()));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getValues().count(), 3);
    EXPECT_EQ(narrow(group->getValues()[1]), "ui.main.b");
    // An edit box's field, still listed after its box closed, is never a target: the view that
    // opened it is.
    CTextView* box = addList("box", { { "tab-group", "edit.group#1" }, { "is-read-only", "false" },
                                      { "temp-editbox-owner", "ui.main.b" } });
    ASSERT_NE(box, nullptr);

    auto tab = [&](CTextView& from, bool shift) {
        eventLog().clear();
        CAttrMap key;
        key.getOrAdd("keycode").setInt(0xE005);
        key.getOrAdd("is-shift").setInt(shift ? 1 : 0);
        EXPECT_EQ(from.runEvent(CString("key-press"), key), nullptr);
        return eventLog().empty() ? std::string() : eventLog().back().params["key-focus-view"];
    };
    EXPECT_EQ(tab(*c, false), "ui.main.a");
    EXPECT_EQ(tab(*a, true), "ui.main.c");
    ASSERT_EQ(b->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    ASSERT_EQ(mainView().updateViewArea(), nullptr);
    EXPECT_EQ(tab(*a, false), "ui.main.c");

    c->release();
    b->release();
    box->release();
    ASSERT_EQ(group->getValues().count(), 1);
    EXPECT_EQ(tab(*a, false), ""); // one member: Tab does nothing
}

TEST_F(TextViewTest, ClickWaitRenameStoresTheNewText)
{
    setItems({ "One", "Two", "Three" });
    CTextView* list = addList("list", { { "is-editbox-on-click", "true" }, { "editbox-empty-value", "Empty" } });
    ASSERT_NE(list, nullptr);
    listen(*list, "paragraph-text-changed");
    listen(*list, "editbox-shown");

    click(*list, 1);
    EXPECT_EQ(list->findObjectByPath(CString(".editbox-timer")), nullptr); // the first click selects
    click(*list, 1);
    CObject* timer = list->findObjectByPath(CString(".editbox-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->getAttrDouble("interval"), 0.5);
    eventLog().clear();
    ASSERT_EQ(list->runEvent(CString("editbox-timer")), nullptr);
    ASSERT_EQ(list->updateViewArea(), nullptr);
    EXPECT_EQ(narrow(list->getEditBoxName()), "ui.main.list.temp-editbox");
    CObject* box = list->findObjectByPath(CString(".temp-editbox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(box->getAttrString("title")), "Two");
    EXPECT_EQ(box->getAttrInt("paragraph-index"), 1);
    EXPECT_EQ(names(eventLog()), (std::vector<std::string> { "change-key-focus", "editbox-shown" }));
    EXPECT_EQ(eventLog()[0].params["key-focus-view"], "ui.main.list.temp-editbox.readout");

    struct Case {
        const char* typed;
        const char* stored;
        bool cancelled;
        bool raised;
    } cases[] = { { "Deux", "Deux", false, true },
                  { "Deux", "Deux", false, false }, // unchanged: nothing raised
                  { "", "Empty", false, true },
                  { "Zwei", "Empty", true, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        eventLog().clear();
        CAttrMap done;
        done.getOrAdd("text").setString(CString(c.typed));
        done.getOrAdd("paragraph-index").setInt(1);
        done.getOrAdd("is-cancelled").setInt(c.cancelled ? 1 : 0);
        ASSERT_EQ(list->runEvent(CString("editbox-text-changed"), done), nullptr);
        EXPECT_EQ(narrow(list->getWrapper().getParagraph(1).displayText), c.stored);
        EXPECT_EQ(eventLog().size(), c.raised ? 1u : 0u);
        EXPECT_TRUE(list->getEditBoxName().isEmpty());
    }
    // After an edit ended by the keys, the next click on the selected item starts another (the
    // fired timer is gone by then), though the pointer rested there while the edit box took
    // the hover away; after an edit that a press on the list ended, that press's release
    // starts none.
    loop.pump();
    ASSERT_EQ(list->findObjectByPath(CString(".editbox-timer")), nullptr);
    ASSERT_EQ(list->getWrapper().getHoveredParagraph(), -1);
    for (const char* event : { "mouse-press", "mouse-release" }) {
        CAttrMap at = pointer(5, middleOf(*list, 1));
        ASSERT_EQ(list->runEvent(CString(event), at), nullptr);
    }
    EXPECT_NE(list->findObjectByPath(CString(".editbox-timer")), nullptr) << "a dead click after the edit";
    ASSERT_EQ(list->runEvent(CString("editbox-timer")), nullptr);
    loop.pump();
    CWindowSharedData* shared = list->getSharedData();
    ASSERT_NE(shared, nullptr);
    shared->lastPressedView = list->getFullName();
    CAttrMap ended;
    ended.getOrAdd("is-cancelled").setInt(1);
    ASSERT_EQ(list->runEvent(CString("editbox-text-changed"), ended), nullptr);
    click(*list, 1);
    shared->lastPressedView = CString();
    EXPECT_EQ(list->findObjectByPath(CString(".editbox-timer")), nullptr);
}

TEST_F(TextViewTest, VirtualKeyboardAndPasteTypeIntoAField)
{
    CTextView* field = addList("field", { { "text-source", "" }, { "is-read-only", "false" }, { "title", "ab" },
                                          { "is-paragraph-hoverable", "false" } });
    ASSERT_NE(field, nullptr);
    CObject* caps = add(*root->findObjectByPath(CString("ui")), "core:object", "caps");
    listen(*field, "text-changed");
    CAttrMap focus; // by Tab: the whole text is selected
    focus.getOrAdd("is-tab").setInt(1);
    ASSERT_EQ(field->runEvent(CString("focus"), focus), nullptr);
    auto press = [&](const char* key) {
        CAttrMap params;
        params.getOrAdd("key").setString(CString(key));
        params.getOrAdd("caps-button").setString(CString("ui.caps"));
        EXPECT_EQ(field->runEvent(CString("virtual-keyboard-press"), params), nullptr);
    };
    for (const char* key : { "Q", "7", "Space", ".", "CAPS", "Q", "Bkspace", "W" })
        press(key);
    EXPECT_EQ(caps->getAttrInt("is-active"), 1);
    EXPECT_EQ(displayTexts(*field), (std::vector<std::string> { "q7 .W" }));

    ASSERT_EQ(field->runEvent(CString("blur")), nullptr);
    setClipboardText(CString("x\ny"));
    eventLog().clear();
    ASSERT_EQ(field->runEvent(CString("paste")), nullptr);
    EXPECT_EQ(displayTexts(*field), (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(names(eventLog()), std::vector<std::string> { "text-changed" });
    EXPECT_FALSE(field->getWrapper().isCaretVisible());
}

TEST_F(TextViewTest, RemovingAParagraphKeepsTheSelectedItem)
{
    setItems({ "One", "Two", "Three", "Four" });
    CTextView* list = addList("list", { { "is-paragraph-removable", "true" },
                                        { "remove-paragraph-image-set", "shared::is.button" },
                                        { "remove-paragraph-glyph", "Square" } });
    ASSERT_NE(list, nullptr);
    click(*list, 2);
    ASSERT_EQ(list->getWrapper().getSelectedParagraph(), 2);

    // Hover paragraph 1, then press and release on its glyph at the right end.
    CAttrMap move = pointer(5, middleOf(*list, 1));
    ASSERT_EQ(list->runEvent(CString("mouse-move"), move), nullptr);
    ASSERT_TRUE(list->prepare());
    const CTextView::CGlyphBox& box = list->getRemoveGlyphBox();
    ASSERT_GT(box.width, 0);
    const CLayoutRect& total = list->getLastTotal();
    const double gx = box.x - total.x + box.width / 2.0;
    const double gy = box.y - total.y + box.height / 2.0;
    CAttrMap press = pointer(gx, gy);
    ASSERT_EQ(list->runEvent(CString("mouse-press"), press), nullptr);
    EXPECT_TRUE(list->isRemoveGlyphHovered());
    CAttrMap release = pointer(gx, gy);
    ASSERT_EQ(list->runEvent(CString("mouse-release"), release), nullptr);

    EXPECT_EQ(narrow(items->getValues()[1]), "Three");
    EXPECT_EQ(items->getValues().count(), 3);
    EXPECT_EQ(displayTexts(*list), (std::vector<std::string> { "One", "Three", "Four" }));
    EXPECT_EQ(list->getWrapper().getSelectedParagraph(), 1); // still "Three"
}

// Thirty items in a list 60 units high: the initially selected item is scrolled to the middle
// of the view as far as the text allows, and a removed item leaves the scrolled distance alone.
TEST_F(TextViewTest, ScrollableListCentresTheSelectionAndKeepsItsOffset)
{
    ASSERT_NO_FATAL_FAILURE(setNumberedItems(30));

    for (const char* selected : { "12", "29" }) {
        SCOPED_TRACE(selected);
        CTextView* list = addList(selected, { { "is-scrollable", "true" }, { "selected-paragraph", selected },
                                              { "is-paragraph-removable", "true" },
                                              { "remove-paragraph-image-set", "shared::is.button" },
                                              { "remove-paragraph-glyph", "Square" } });
        ASSERT_NE(list, nullptr);
        CTextWrapper& wrapper = list->getWrapper();
        double width = 0.0;
        double height = 0.0;
        wrapper.getTextSize(width, height);
        const double ratio = list->getAttrDouble("ratio-y");
        EXPECT_NEAR(ratio, 60.0 / std::round(height), 1e-9);

        const std::int32_t target = std::int32_t(CString(selected).toInt());
        const double top = wrapper.getParagraph(target).y;
        const double bottom = target + 1 < wrapper.getParagraphCount() ? wrapper.getParagraph(target + 1).y : top;
        const double offset = list->getAttrDouble("offset-y");
        EXPECT_NEAR(offset, std::clamp(((top + bottom) / 2 - 30.0) / height, 0.0, 1.0 - ratio), 1e-9);
        EXPECT_GT(offset, 0.0);

        // Remove the item under the middle of the view through its glyph.
        CAttrMap move = pointer(5, 30);
        ASSERT_EQ(list->runEvent(CString("mouse-move"), move), nullptr);
        ASSERT_TRUE(list->prepare());
        const CTextView::CGlyphBox& box = list->getRemoveGlyphBox();
        ASSERT_GT(box.width, 0);
        const CLayoutRect& total = list->getLastTotal();
        CAttrMap press = pointer(box.x - total.x + box.width / 2.0, box.y - total.y + box.height / 2.0);
        ASSERT_EQ(list->runEvent(CString("mouse-press"), press), nullptr);
        CAttrMap release = press;
        ASSERT_EQ(list->runEvent(CString("mouse-release"), release), nullptr);
        ASSERT_EQ(items->getValues().count(), 29);

        double heightAfter = 0.0;
        wrapper.getTextSize(width, heightAfter);
        EXPECT_LT(heightAfter, height);
        EXPECT_NEAR(list->getAttrDouble("offset-y") * heightAfter,
                    std::min(offset * height, heightAfter * (1.0 - list->getAttrDouble("ratio-y"))), 1e-6);
        ASSERT_NO_FATAL_FAILURE(setNumberedItems(30));
    }
}

TEST_F(TextViewTest, TheWheelEndsEditingAndTurnsTheListsBarHalfAPage)
{
    ASSERT_NO_FATAL_FAILURE(setNumberedItems(30));
    CTextView* list = addList("list", { { "is-scrollable", "true" } });
    ASSERT_NE(list, nullptr);
    // The list's bar sits in its picture "scroller-v", as in the product.
    CObject* picture = add(*list, "ui:picture", "scroller-v");
    ASSERT_NE(picture, nullptr);
    for (const auto& [key, value] : CAttrList { { "placement", "scroller-v" }, { "width", "8" }, { "height", "100%" },
                                                { "scrolled-view", "^" } })
        ASSERT_EQ(picture->setAttrString(CString(key), CString(value), false), nullptr);
    CScrollerBar* bar = nullptr;
    ASSERT_EQ(runObjectPasses(*picture, nullptr, [&]() -> CError* {
        bar = static_cast<CScrollerBar*>(add(*picture, "ui:scroller-bar", "bar"));
        for (const auto& [key, value] : CAttrList { { "placement", "full" }, { "width", "100%" }, { "height", "100%" },
                                                    { "is-vertical", "true" } })
            if (CError* error = bar->setAttrString(CString(key), CString(value), false))
                return error;
        return runObjectPasses(*bar, nullptr);
    }),
              nullptr);
    // Laid out after the list announced its state, the bar takes it when it gets its place.
    ASSERT_EQ(mainView().updateViewArea(), nullptr);
    const double ratio = list->getAttrDouble("ratio-y");
    ASSERT_LT(ratio, 0.5);
    EXPECT_DOUBLE_EQ(bar->getRatio(), ratio);

    // The list gives its bar one line as the arrow buttons' step.
    ASSERT_EQ(list->updateTextMetrics(), nullptr);
    CTextWrapper& wrapper = list->getWrapper();
    const double line = std::ceil(wrapper.getAscent() + wrapper.getDescent());
    EXPECT_NEAR(bar->getScrollStepSize(), line / list->getLastClip().height, 1e-9);

    // Each unit of the wheel turns half a visible page towards the end.
    const double start = list->getAttrDouble("offset-y");
    CAttrMap wheel = pointer(5, 30);
    wheel.getOrAdd("delta").setDouble(-1.0);
    ASSERT_EQ(list->runEvent(CString("mouse-wheel"), wheel), nullptr);
    ASSERT_EQ(list->runEvent(CString("mouse-wheel"), wheel), nullptr);
    EXPECT_NEAR(list->getAttrDouble("offset-y"), start + ratio, 1e-9);
    EXPECT_NEAR(bar->getOffset(), start + ratio, 1e-9);
    EXPECT_EQ(names(eventLog()), (std::vector<std::string> { "focus-lost", "focus-lost" }));
}

TEST_F(TextViewTest, SizesFollowTheText)
{
    setItems({ "One", "Two" });
    CTextView* list = addList("list", { { "max-item-count", "8" }, { "height", "compact" } });
    ASSERT_NE(list, nullptr);
    CTextWrapper& w = list->getWrapper();
    EXPECT_DOUBLE_EQ(list->getMaxTextHeight(), 9 * (w.getAscent() + w.getDescent()));
    double width = 0.0, height = 0.0;
    w.getTextSize(width, height);
    // The view grows with its text while that stays below the limit.
    EXPECT_DOUBLE_EQ(list->getAttrDouble("height"), height + 0.3);
    EXPECT_DOUBLE_EQ(list->getAttrDouble("compact-height"), std::ceil(height));

    // An editable field leaves room for the caret.
    setWindowScale(2.0);
    CTextView* field = addList("field", { { "text-source", "" }, { "is-read-only", "false" }, { "title", "Gain" } });
    ASSERT_NE(field, nullptr);
    field->getWrapper().getTextSize(width, height);
    EXPECT_DOUBLE_EQ(field->getAttrDouble("compact-width"), (width + 2.0) / 2.0);
}

// A list sized in items shows whole rows wherever it scrolls to, and its keys walk the items
// past the unavailable one, each brought into view; Return picks the one reached.
TEST_F(TextViewTest, AListSizedInItemsShowsWholeRowsAndTheKeysWalkIt)
{
    ASSERT_NO_FATAL_FAILURE(setNumberedItems(30));
    CStringArray values = items->getValues();
    values[1] = CString("[N/A]Item 1");
    ASSERT_EQ(items->setValues(values), nullptr);
    // Two items fit the test's window.
    CTextView* list = addList("list", { { "max-item-count", "2" }, { "height", "compact" }, { "is-scrollable", "true" },
                                        { "selected-paragraph", "15" } });
    ASSERT_NE(list, nullptr);
    CTextWrapper& wrapper = list->getWrapper();
    const double row = wrapper.getParagraph(0).height;
    const double shown = list->getAttrDouble("height");
    EXPECT_LE(shown, list->getMaxTextHeight());
    EXPECT_DOUBLE_EQ(std::fmod(shown, row), 0.0) << "a row cut at the foot";
    const auto firstRowShown = [&] {
        double width = 0.0, height = 0.0;
        wrapper.getTextSize(width, height);
        return list->getAttrDouble("offset-y") * height / row;
    };
    const auto inView = [&](std::int32_t paragraph) {
        const double first = firstRowShown();
        EXPECT_NEAR(first, std::round(first), 1e-6) << "a row cut at the top";
        return paragraph >= first - 1e-6 && paragraph + 1 <= first + shown / row + 1e-6;
    };
    EXPECT_TRUE(inView(15)) << "the selected item is out of view";

    const auto press = [&](std::int32_t code) {
        CAttrMap key;
        key.getOrAdd("keycode").setInt(code);
        ASSERT_EQ(list->runEvent(CString("key-press"), key), nullptr);
    };
    const std::int32_t page = std::int32_t(shown / row);
    const struct {
        const char* key;
        std::int32_t code;
        std::int32_t hovered;
    } walk[] = {
        { "Down", 0xE00E, 16 }, { "Home", 0xE007, 0 },          { "Down, past the unavailable item", 0xE00E, 2 },
        { "End", 0xE008, 29 },  { "Page Up", 0xE009, 29 - page }, { "Up", 0xE00D, 28 - page },
        { "Page Down", 0xE00A, 28 },
    };
    for (const auto& step : walk) {
        SCOPED_TRACE(step.key);
        press(step.code);
        EXPECT_EQ(wrapper.getHoveredParagraph(), step.hovered);
        EXPECT_TRUE(inView(step.hovered));
    }
    press(0xE006); // Return
    EXPECT_EQ(wrapper.getSelectedParagraph(), 28);
}

TEST_F(TextViewTest, ListDrawsHoverAndSelection)
{
    setItems({ "Alpha", "[N/A]Beta", "Gamma", "Delta" });
    CTextView* list = addList("list", { { "paragraph-hover-color", "/HoveredParagraph" },
                                        { "paragraph-select-color", "/Selection" },
                                        { "paragraph-spacing", "1" } });
    ASSERT_NE(list, nullptr);
    // The test palette gives every name one grey: the slots get colours of their own.
    CColor hover, selection, ink;
    hover.buildRamp(40, 60, 140, 0.5, 1.0, 0);
    selection.buildRamp(140, 40, 40, 0.5, 1.0, 0);
    ink.buildRamp(246, 237, 206, 0.5, 1.0, 0);
    list->getColorTable()->setRawColor(0, &hover);
    list->getColorTable()->setRawColor(1, &selection);
    list->getColorTable()->setRawColor(3, &ink);
    click(*list, 2);
    CAttrMap move = pointer(5, middleOf(*list, 0));
    ASSERT_EQ(list->runEvent(CString("mouse-move"), move), nullptr);
    useSector(0, 0, 160, 60);
    paint(*list, false);
    savePicture("textview-list.png");

    // Rows of the selected and hovered items are filled across the view; the rows of the
    // other items are dark at the right edge.
    const CLayoutRect& total = list->getLastTotal();
    const std::int32_t right = std::int32_t(total.x + total.width) - 2;
    auto litAt = [&](double y) { return at(right, std::int32_t(total.y + y)) != CRgb { 0, 0, 0 }; };
    EXPECT_TRUE(litAt(middleOf(*list, 0)));
    EXPECT_TRUE(litAt(middleOf(*list, 2)));
    EXPECT_FALSE(litAt(middleOf(*list, 1)));
    EXPECT_NE(at(right, std::int32_t(total.y + middleOf(*list, 0))), at(right, std::int32_t(total.y + middleOf(*list, 2))));
    // Text is drawn in every row; the unavailable item's ink reaches about a third of the
    // ink's green (237 at "disabled-paragraph-opacity" 0.33 over black), the others all of it.
    auto brightestGreen = [&](std::int32_t paragraph) {
        const CTextParagraph& p = list->getWrapper().getParagraph(paragraph);
        int most = 0;
        for (std::int32_t y = std::int32_t(total.y + p.y); y < std::int32_t(total.y + p.y + p.height); ++y)
            for (std::int32_t x = std::int32_t(total.x); x < right; ++x)
                most = std::max(most, at(x, y).g);
        return most;
    };
    EXPECT_GE(brightestGreen(0), 200);
    EXPECT_GE(brightestGreen(2), 200);
    EXPECT_GE(brightestGreen(1), 50);
    EXPECT_LE(brightestGreen(1), 100);
}

TEST_F(TextViewTest, GlyphsAndImagesDrawEveryLayer)
{
    CTextView* view = addList("layered", { { "text-source", "" }, { "title", "A[IMG=is.button#Badge:Accent]A" } });
    ASSERT_NE(view, nullptr);
    const auto layered = makeTwoLayerFont(font());
    const CFont* styles[5] = { nullptr, nullptr, nullptr, layered.get(), nullptr };
    view->getWrapper().setStyleFonts(styles);
    CColor ink;
    ink.buildRamp(246, 237, 206, 0.5, 1.0, 0);
    view->getColorTable()->setRawColor(3, &ink);
    useSector(0, 0, 80, 30);
    paint(*view);
    savePicture("textview-layers.png");

    ASSERT_EQ(view->getPreparedLines().size(), 1u);
    const auto& glyphs = view->getPreparedLines()[0].glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    // Both layers of a glyph take the text colour; an image's second layer takes the named
    // palette colour's companion "[1]" (the test palette knows neither name).
    for (const std::size_t g : { 0u, 2u })
        for (std::int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(glyphs[g].images[k]->requestedColor, &ink) << g << " " << k;
    EXPECT_TRUE(log.contains("Color not found: 'Accent'"));
    EXPECT_TRUE(log.contains("Color not found: 'Accent[1]'"));
    // Every layer is drawn where its own offset puts it: the layers lie side by side, so each
    // one's middle shows ink only when that layer itself was drawn.
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        EXPECT_EQ(glyphs[g].layerCount, 2);
        for (std::int32_t k = 0; k < glyphs[g].layerCount; ++k) {
            const CLayerDrawInfo& d = glyphs[g].images[k]->draw;
            ASSERT_GT(d.weight, 0) << g << " " << k;
            EXPECT_NE(at(glyphs[g].x + d.x + d.width / 2, glyphs[g].y + d.y + d.height / 2), (CRgb { 0, 0, 0 }))
                << g << " " << k;
        }
    }
}

} // namespace zel::test

namespace zel::test {

namespace {

// 2 December 2026, 12:00 UTC: already the 3rd in a zone fourteen hours ahead.
std::time_t noonOfDecember2() { return 1796212800; }

} // namespace

class LastCheckDateTest : public TextViewTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TextViewTest::SetUp());
        environment.set("TZ", "UTC-14");
        tzset();
        CLastCheckDate::setClock(noonOfDecember2);
        writeAppDataString(appDataLocal, CString("last-check-date"), CString(), nullptr);
    }
    void TearDown() override
    {
        CLastCheckDate::setClock(nullptr);
        environment.restore();
        tzset();
        TextViewTest::TearDown();
    }

    CLastCheckDate* addLabel(const char* name, const char* title)
    {
        return addView<CLastCheckDate>("ui:last-check-date", name,
                                       { { "placement", "overlay" }, { "width", "compact" }, { "height", "compact" },
                                         { "font-name", "shared::font.base" }, { "title", title },
                                         { "no-browser-title", "(no browser)" },
                                         { "text-source-single-value", "-1" }, { "selected-paragraph", "-1" },
                                         { "is-read-only", "true" } });
    }

    // A label whose check opens the vendor's address.
    CLastCheckDate* addCheckingLabel(const char* name, const char* title)
    {
        CLastCheckDate* label = addLabel(name, title);
        CObject* opener = label ? add(*label, "ui:url-opener", "url-opener") : nullptr;
        if (!opener || opener->setAttrString(CString("url"), CString("{/shared::project app-vendor-url}"), false))
            return nullptr;
        return label;
    }

    CEnvironmentGuard environment;
};

TEST_F(LastCheckDateTest, CheckStoresTodayInTheLocalZone)
{
    CLastCheckDate* label = addCheckingLabel("checked", "(last checked on %date%)");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(displayTexts(*label), std::vector<std::string> { "" });
    EXPECT_EQ(label->getAttrDouble("compact-width"), 0.0);

    ASSERT_EQ(label->runEvent(CString("check")), nullptr);
    EXPECT_EQ(displayTexts(*label), std::vector<std::string> { "(last checked on Dec 3, 2026)" });
    EXPECT_EQ(narrow(readAppDataString(appDataLocal, CString("last-check-date"), CString())), "Dec 3, 2026");
    EXPECT_GT(label->getAttrDouble("compact-width"), 0.0);

    // A new label reads the stored date; every placeholder is replaced, none is needed.
    CLastCheckDate* twice = addLabel("twice", "%date% / %date%");
    CLastCheckDate* plain = addLabel("plain", "Checked");
    ASSERT_TRUE(twice && plain);
    EXPECT_EQ(displayTexts(*twice), std::vector<std::string> { "Dec 3, 2026 / Dec 3, 2026" });
    EXPECT_EQ(displayTexts(*plain), std::vector<std::string> { "Checked" });
}

TEST_F(LastCheckDateTest, CheckOpensTheVendorsAddress)
{
    CLastCheckDate* label = addCheckingLabel("checked", "(last checked on %date%)");
    ASSERT_NE(label, nullptr);

    ASSERT_EQ(label->runEvent(CString("check")), nullptr);
    loop.pump();
    ASSERT_EQ(platform.openedURLs().size(), 1u);
    EXPECT_EQ(narrow(platform.openedURLs()[0]), "https://www.zelmora.example/");
}

// Without a browser the page was never seen: the label says so and the last real check stays.
TEST_F(LastCheckDateTest, WithoutABrowserNoCheckIsRecorded)
{
    writeAppDataString(appDataLocal, CString("last-check-date"), CString("Nov 1, 2026"), nullptr);
    CLastCheckDate* label = addCheckingLabel("checked", "(last checked on %date%)");
    ASSERT_NE(label, nullptr);
    platform.failOpenURL = true;
    ASSERT_EQ(label->runEvent(CString("check")), nullptr);
    platform.failOpenURL = false;
    EXPECT_EQ(displayTexts(*label), std::vector<std::string> { "(no browser)" });
    EXPECT_EQ(narrow(readAppDataString(appDataLocal, CString("last-check-date"), CString())), "Nov 1, 2026");

    // The next check that opens the page records it.
    ASSERT_EQ(label->runEvent(CString("check")), nullptr);
    EXPECT_EQ(displayTexts(*label), std::vector<std::string> { "(last checked on Dec 3, 2026)" });
}

} // namespace zel::test

namespace zel::test {

class ReadOutAltTest : public TextViewTest {
protected:
    CReadOutAlt* addReadOut(const char* name, const CAttrList& extra = {})
    {
        CAttrList attrs = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                            { "outer-border", "L10 T8" }, { "width", "60" }, { "height", "16" },
                            { "font-name", "shared::font.base" }, { "text-color", "Text" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CReadOutAlt>("ui:readout-alt", name, attrs);
    }
    static void type(CReadOutAlt& readout, const std::u32string& keys)
    {
        for (char32_t k : keys) {
            CAttrMap params;
            params.getOrAdd("keycode").setInt(std::int32_t(k));
            EXPECT_EQ(readout.runEvent(CString("key-press"), params), nullptr);
        }
    }
    static void focus(CReadOutAlt& readout, bool byTab)
    {
        CAttrMap params;
        params.getOrAdd("is-tab").setInt(byTab ? 1 : 0);
        EXPECT_EQ(readout.runEvent(CString("focus"), params), nullptr);
    }
};

TEST_F(ReadOutAltTest, AcceptsANumberOnce)
{
    CReadOutAlt* readout = addReadOut("value", { { "title", "1" }, { "accept-chars", "0123456789.-" } });
    ASSERT_NE(readout, nullptr);
    recorder->listenObject(readout->getFullName(), CString("editbox-text-changed"), CString("text-changed"));
    focus(*readout, true); // by Tab: all selected, typing replaces it
    type(*readout, U"3x.5");
    EXPECT_EQ(narrow(readout->getEditText()), "3.5");
    ASSERT_EQ(readout->runEvent(CString("blur")), nullptr);
    ASSERT_EQ(eventLog().size(), 1u);
    EXPECT_EQ(eventLog()[0].params["text"], "3.5");
    EXPECT_EQ(eventLog()[0].params["is-cancelled"], "0");

    // A second visit without a change raises nothing; Escape restores the focus-time text.
    focus(*readout, false);
    ASSERT_EQ(readout->runEvent(CString("blur")), nullptr);
    focus(*readout, true);
    type(*readout, U"7\U0000E001");
    EXPECT_EQ(narrow(readout->getEditText()), "3.5");
    ASSERT_EQ(readout->runEvent(CString("blur")), nullptr);
    EXPECT_EQ(names(eventLog()), (std::vector<std::string> { "text-changed", "focus-lost" }));
}

TEST_F(ReadOutAltTest, WordsUndoAndTheBoundedHistory)
{
    CReadOutAlt* readout = addReadOut("words", { { "word-break-chars", " " } });
    ASSERT_NE(readout, nullptr);
    focus(*readout, false);
    type(*readout, U"ab cd");
    type(*readout, { char32_t(0xE018) });
    EXPECT_EQ(narrow(readout->getEditText()), "ab ");
    EXPECT_EQ(readout->getCaret(), 3);
    type(*readout, { char32_t(0xE018) });
    EXPECT_EQ(narrow(readout->getEditText()), "");
    type(*readout, { char32_t(0xE019), char32_t(0xE019) });
    EXPECT_EQ(narrow(readout->getEditText()), "ab cd");

    // Word steps with Ctrl over "abc def".
    ASSERT_EQ(readout->setEditText(CString("abc def")), nullptr);
    struct Step {
        std::int32_t from, key, to;
    } steps[] = { { 7, 0xE00B, 4 }, { 4, 0xE00B, 0 }, { 0, 0xE00C, 4 }, { 4, 0xE00C, 7 } };
    for (const Step& s : steps) {
        readout->setCaret(s.from, -1, -1, false);
        CAttrMap params;
        params.getOrAdd("keycode").setInt(s.key);
        params.getOrAdd("is-ctrl").setInt(1);
        ASSERT_EQ(readout->runEvent(CString("key-press"), params), nullptr);
        EXPECT_EQ(readout->getCaret(), s.to) << s.from;
    }

    // Every word is an undo step; the history keeps the newest steps only.
    for (int i = 0; i < 150; ++i)
        type(*readout, U" w");
    EXPECT_EQ(std::int32_t(readout->getHistory().snapshots.size()), CReadOutHistory::kMaxSnapshots);
    EXPECT_EQ(readout->getHistory().index, CReadOutHistory::kMaxSnapshots - 1);
}

TEST_F(ReadOutAltTest, ACharacterTheFontLacksShowsAFaintQuestionMark)
{
    CReadOutAlt* readout = addReadOut("missing", { { "width", "120" } });
    ASSERT_NE(readout, nullptr);
    // A CJK character the font lacks, and the currency sign, which the font has (and which is
    // the glyph that other text draws for missing characters).
    CString text;
    text.fromUtf8("a\xE4\xB8\xAD\xC2\xA4" "b");
    ASSERT_EQ(readout->setEditText(text), nullptr);
    useSector(0, 0, 160, 30);
    paint(*readout);

    const auto& items = readout->getGlyphItems();
    ASSERT_EQ(items.size(), 4u);
    const double opacities[4] = { 1.0, 0.5, 1.0, 1.0 };
    const char32_t shown[4] = { U'a', U'?', 0xA4, U'b' };
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].image->requestedOpacity, opacities[i]) << i;
        EXPECT_EQ(items[i].image->draw.rendition,
                  font().getGlyph(std::int32_t(shown[i]))->getScaledRendition(1.0)) << i;
    }
    // The question mark takes its own room.
    EXPECT_EQ(items[2].x - items[1].x, std::int32_t(std::floor(rawAdvance(U'?'))));
}

TEST_F(ReadOutAltTest, TooLongTextShowsItsEndBehindDots)
{
    CReadOutAlt* readout = addReadOut("long", { { "title", "Output gain 12.5 dB" }, { "inner-border", "L2 R2" } });
    ASSERT_NE(readout, nullptr);
    CColor ink;
    ink.buildRamp(246, 237, 206, 0.5, 1.0, 0);
    readout->getColorTable()->setRawColor(0, &ink);
    useSector(0, 0, 80, 30);
    paint(*readout);
    savePicture("readout-overflow.png");

    // Idle: right aligned, the first characters hidden behind three dots at the left edge.
    const CLayoutRect& total = readout->getLastTotal();
    EXPECT_EQ(readout->getLeftClipEdge(), 2.0);
    const auto& items = readout->getGlyphItems();
    ASSERT_GT(items.size(), 3u);
    const std::int32_t dot = std::int32_t(std::floor(rawAdvance(U'.')));
    EXPECT_EQ(items.back().x, items[0].x - 3 * dot); // the third dot, left of the first shown character
    EXPECT_GE(items.back().x, std::int32_t(total.x + 2.0));
    const std::int32_t lastEnd = items[items.size() - 4].x + std::int32_t(std::lround(rawAdvance(U'B')));
    EXPECT_LE(lastEnd, std::int32_t(total.x + total.width - 2.0));

    // Focused with the caret at 0, the beginning scrolls to the left clip edge.
    focus(*readout, false);
    readout->setCaret(0, -1, -1, false);
    EXPECT_DOUBLE_EQ(readout->getCharX(0, true), readout->getLeftClipEdge());
}

} // namespace zel::test

namespace zel::test {

namespace {

CAttrMap readOutKey(std::int32_t code, bool shift = false, bool ctrl = false)
{
    CAttrMap params;
    params.getOrAdd("keycode").setInt(code);
    params.getOrAdd("is-shift").setInt(shift ? 1 : 0);
    params.getOrAdd("is-ctrl").setInt(ctrl ? 1 : 0);
    return params;
}

} // namespace

class ReadOutAltEditingTest : public ReadOutAltTest {
protected:
    static void press(CReadOutAlt& readout, std::int32_t code, bool shift = false)
    {
        CAttrMap params = readOutKey(code, shift);
        EXPECT_EQ(readout.runEvent(CString("key-press"), params), nullptr);
    }
    // The x at `fraction` of character i's width, in the view's pixels as the mouse gives them.
    static double insideChar(CReadOutAlt& readout, std::int32_t i, double fraction)
    {
        const double a = readout.getCharX(i, true);
        return a + fraction * (readout.getCharX(i + 1, true) - a);
    }
    static void mouse(CReadOutAlt& readout, const char* event, double x, bool doubleClick = false)
    {
        CAttrMap params = pointer(x, 8, doubleClick);
        EXPECT_EQ(readout.runEvent(CString(event), params), nullptr);
    }
    static std::string text(const CReadOutAlt& readout) { return narrow(readout.getEditText()); }
    static std::string clipboard()
    {
        CString text;
        getClipboardText(text);
        return narrow(text);
    }
};

TEST_F(ReadOutAltEditingTest, ClicksTakeACharactersBoundaryAtSixtyPercentAndDragsSelect)
{
    CReadOutAlt* readout = addReadOut("mouse", { { "title", "WWWW" } });
    ASSERT_NE(readout, nullptr);
    focus(*readout, false);
    struct Click {
        std::int32_t character;
        double fraction;
        std::int32_t caret;
    } clicks[] = { { 1, 0.59, 1 }, { 1, 0.61, 2 }, { 3, 0.59, 3 }, { 3, 0.61, 4 }, { -1, 0.0, 0 } };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.fraction);
        const double x = c.character < 0 ? readout->getCharX(0, true) - 5 : insideChar(*readout, c.character, c.fraction);
        mouse(*readout, "mouse-press", x);
        mouse(*readout, "mouse-release", x);
        EXPECT_EQ(readout->getCaret(), c.caret) << c.character;
        EXPECT_EQ(readout->getSelectionAnchor(), readout->getSelectionEnd()) << "a click selects nothing";
    }

    // A drag from character 1 to past character 2 selects 1..3 with the anchor where it began.
    mouse(*readout, "mouse-press", insideChar(*readout, 1, 0.2));
    mouse(*readout, "mouse-move", insideChar(*readout, 2, 0.9));
    mouse(*readout, "mouse-release", insideChar(*readout, 2, 0.9));
    EXPECT_EQ(readout->getSelectionAnchor(), 1);
    EXPECT_EQ(readout->getSelectionEnd(), 3);
    EXPECT_EQ(readout->getCaret(), 3);
    // Moves without the button select nothing more.
    mouse(*readout, "mouse-move", insideChar(*readout, 0, 0.1));
    EXPECT_EQ(readout->getSelectionEnd(), 3);

    // Shift-Right twice from 1 selects 1..3; Left without Shift goes to the selection's start.
    readout->setCaret(1, -1, -1, false);
    press(*readout, 0xE00C, true);
    press(*readout, 0xE00C, true);
    EXPECT_EQ(readout->getSelectionAnchor(), 1);
    EXPECT_EQ(readout->getSelectionEnd(), 3);
    press(*readout, 0xE00B);
    EXPECT_EQ(readout->getCaret(), 1);
    EXPECT_EQ(readout->getSelectionAnchor(), -1);
    // Shift-End from there, then Shift-Home: the anchor stays at 1.
    press(*readout, 0xE008, true);
    EXPECT_EQ(readout->getSelectionEnd(), 4);
    press(*readout, 0xE007, true);
    EXPECT_EQ(readout->getSelectionAnchor(), 1);
    EXPECT_EQ(readout->getSelectionEnd(), 0);

    // A double-click selects everything.
    mouse(*readout, "mouse-press", insideChar(*readout, 2, 0.5), true);
    mouse(*readout, "mouse-release", insideChar(*readout, 2, 0.5));
    EXPECT_EQ(readout->getSelectionAnchor(), 0);
    EXPECT_EQ(readout->getSelectionEnd(), 4);
}

TEST_F(ReadOutAltEditingTest, AClickThatGivesTheFocusKeepsTheSelectAllOnFocus)
{
    CReadOutAlt* readout = addReadOut("all", { { "title", "abc" }, { "is-select-all-on-focus", "true" } });
    ASSERT_NE(readout, nullptr);
    focus(*readout, false);
    mouse(*readout, "mouse-press", insideChar(*readout, 1, 0.1));
    mouse(*readout, "mouse-move", insideChar(*readout, 2, 0.1));
    mouse(*readout, "mouse-release", insideChar(*readout, 2, 0.1));
    EXPECT_EQ(readout->getSelectionAnchor(), 0);
    EXPECT_EQ(readout->getSelectionEnd(), 3);
    // The next click places the caret.
    mouse(*readout, "mouse-press", insideChar(*readout, 1, 0.1));
    EXPECT_EQ(readout->getCaret(), 1);
    EXPECT_EQ(readout->getSelectionEnd(), 1);
}

TEST_F(ReadOutAltEditingTest, CutCopyAndPasteKeysEditTheTextOnlyTheEventCommitsAtOnce)
{
    CReadOutAlt* readout =
        addReadOut("clip", { { "title", "1234" }, { "accept-chars", "0123456789" }, { "max-paragraph-length", "6" } });
    ASSERT_NE(readout, nullptr);
    recorder->listenObject(readout->getFullName(), CString("editbox-text-changed"), CString("text-changed"));
    focus(*readout, false);

    readout->setCaret(3, 1, 3, false);
    press(*readout, 0xE016); // copy
    EXPECT_EQ(clipboard(), "23");
    EXPECT_EQ(text(*readout), "1234");
    press(*readout, 0xE015); // cut
    EXPECT_EQ(clipboard(), "23");
    EXPECT_EQ(text(*readout), "14");
    EXPECT_EQ(readout->getCaret(), 1);
    press(*readout, 0xE018); // undo brings the cut characters back
    EXPECT_EQ(text(*readout), "1234");

    // Cut and copy without a selection leave the clipboard alone.
    setClipboardText(CString("kept"));
    readout->setCaret(2, -1, -1, false);
    press(*readout, 0xE015);
    press(*readout, 0xE016);
    EXPECT_EQ(clipboard(), "kept");
    EXPECT_EQ(text(*readout), "1234");

    // Paste inserts only the accepted characters, cut at the maximum length.
    setClipboardText(CString("5x6y789"));
    press(*readout, 0xE017);
    EXPECT_EQ(text(*readout), "125634");
    EXPECT_EQ(readout->getCaret(), 4);
    setClipboardText(CString("abc"));
    press(*readout, 0xE017);
    EXPECT_EQ(text(*readout), "125634") << "nothing accepted, nothing changes";
    EXPECT_TRUE(eventLog().empty()) << "the keys commit nothing while the focus stays";

    // The "paste" event replaces the text and commits at once.
    setClipboardText(CString("42"));
    ASSERT_EQ(readout->runEvent(CString("paste")), nullptr);
    EXPECT_EQ(text(*readout), "42");
    EXPECT_EQ(readout->getCaret(), -1);
    ASSERT_EQ(readout->runEvent(CString("copy")), nullptr);
    EXPECT_EQ(clipboard(), "42") << "the copy event takes the whole text";
}

TEST_F(ReadOutAltEditingTest, MaximumLengthCutsShownTextsAndDropsTypedCharacters)
{
    CReadOutAlt* readout = addReadOut("short", { { "max-paragraph-length", "4" }, { "accept-chars", "abcdefghij" } });
    ASSERT_NE(readout, nullptr);
    ASSERT_EQ(readout->setAttrString(CString("title"), CString("abcdefghij"), true), nullptr);
    EXPECT_EQ(text(*readout), "abcd");
    ASSERT_EQ(readout->setAttrString(CString("title"), CString("a1b2"), true), nullptr);
    EXPECT_EQ(text(*readout), "ab");

    // At the maximum a typed character is dropped, even over a selection.
    ASSERT_EQ(readout->setEditText(CString("abcd")), nullptr);
    focus(*readout, true); // all selected
    type(*readout, U"e");
    EXPECT_EQ(text(*readout), "abcd");
    readout->setCaret(4, -1, -1, false);
    press(*readout, 0xE004); // Backspace makes room for one
    type(*readout, U"ef");
    EXPECT_EQ(text(*readout), "abce");
}

TEST_F(ReadOutAltEditingTest, TabMovesThroughTheGroupPastHiddenAndDisabledMembers)
{
    CReadOutAlt* a = addReadOut("a", { { "tab-group", "fields" }, { "value-list-manual-tag", "ui:value-list-manual" } });
    CReadOutAlt* b = addReadOut("b", { { "tab-group", "fields" }, { "value-list-manual-tag", "ui:value-list-manual" } });
    CReadOutAlt* c = addReadOut("c", { { "tab-group", "fields" }, { "value-list-manual-tag", "ui:value-list-manual" } });
    ASSERT_TRUE(a && b && c);
    auto tab = [&](CReadOutAlt& from, bool shift) {
        eventLog().clear();
        press(from, 0xE005, shift);
        for (const CEventLog& e : eventLog())
            if (e.name == "change-key-focus") {
                EXPECT_EQ(e.params.at("is-tab"), "1");
                return e.params.at("key-focus-view");
            }
        return std::string();
    };
    EXPECT_EQ(tab(*a, false), "ui.main.b");
    EXPECT_EQ(tab(*a, true), "ui.main.c") << "backwards wraps to the last";
    EXPECT_EQ(tab(*c, false), "ui.main.a") << "forwards wraps to the first";
    ASSERT_EQ(b->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    ASSERT_EQ(mainView().updateViewArea(), nullptr);
    EXPECT_EQ(tab(*a, false), "ui.main.c");
    ASSERT_EQ(c->setAttrString(CString("is-disabled"), CString("1"), true), nullptr);
    EXPECT_EQ(tab(*a, false), "") << "no other member takes the focus";

    // A member that goes leaves the group.
    c->release();
    b->release();
    auto* group = dynamic_cast<CValueList*>(mainView().findObjectByPath(CString(".tab-group-value-list-fields")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getValues().count(), 1);
}

TEST_F(ReadOutAltEditingTest, VirtualKeyboardKeysTypeWithCapsAndEnd)
{
    CReadOutAlt* readout = addReadOut("keys", { { "title", "" } });
    ASSERT_NE(readout, nullptr);
    recorder->listenObject(readout->getFullName(), CString("editbox-text-changed"), CString("text-changed"));
    CObject* caps = add(*root->findObjectByPath(CString("ui")), "core:object", "caps");
    focus(*readout, false);
    readout->setCaret(0, -1, -1, false);
    auto key = [&](const char* label) {
        CAttrMap params;
        params.getOrAdd("key").setString(CString(label));
        params.getOrAdd("caps-button").setString(CString("ui.caps"));
        EXPECT_EQ(readout->runEvent(CString("virtual-keyboard-press"), params), nullptr);
    };
    for (const char* label : { "Q", "7", "", "CAPS", "Q", "W", "Bkspace", "." })
        key(label);
    EXPECT_EQ(caps->getAttrInt("is-active"), 1);
    EXPECT_EQ(text(*readout), "q7Q.");
    // OK gives up the focus: the window hears "focus-lost", and its blur commits the text.
    eventLog().clear();
    key("OK");
    EXPECT_EQ(names(eventLog()), std::vector<std::string> { "focus-lost" });
    ASSERT_EQ(readout->runEvent(CString("blur")), nullptr);
    ASSERT_EQ(eventLog().size(), 2u);
    EXPECT_EQ(eventLog().back().params["text"], "q7Q.");
}

} // namespace zel::test
