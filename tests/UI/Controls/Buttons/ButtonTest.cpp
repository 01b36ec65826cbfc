// The button on the product's link: a switch of a parameter (one undo step per click, host
// changes followed without writing back, the on/off rounding), the mouse states and their
// commands, list buttons that cycle, step and open their popup, the shared-attribute toggle
// and the disabled rules.

#include "ButtonTestSupport.h"

#include "Audio/AudioParamDef.h"
#include "Core/Application.h"
#include "Core/SharedAttribute.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Windows/UIEventParams.h"

namespace zel::test {

namespace {

// Journals the "popup-result" runs of a button (through its "popup-result-target") as
// "index text combine-changes", and the "state-changed" broadcasts of another.
class CResultJournal : public CObject {
public:
    // Factory entered under "test:result-journal" in buttonTestCreators below.
    static CObject* create() { return new CResultJournal(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        // "popup-result" is bound with its parameter map, and "state-changed" without one.
        ZEL_EVENT_HANDLER_PARAMS(info, "popup-result", CResultJournal, onPopupResult);
        ZEL_EVENT_HANDLER(info, "state-changed", CResultJournal, onStateChanged);
    }
    // Builds one line per run. It starts with the index, or -99 when there is none, then adds the
    // text and the combine-changes value when present. Example: index 3, text "D", combine 1 gives
    // "3 D 1".
    CError* onPopupResult(CAttrMap& params)
    {
        std::string line = std::to_string(getEventParamInt(params, "index", -99));
        if (const CAttrValue* text = params.get("text"))
            line.append(" ").append(str(text->getString()));
        if (const CAttrValue* combine = params.get("combine-changes"))
            line.append(" ").append(std::to_string(combine->getInt()));
        results.push_back(line);
        return nullptr;
    }
    CError* onStateChanged()
    {
        // Counts broadcasts only. The active-state test expects one per real change of
        // "is-active".
        ++stateChanges;
        return nullptr;
    }

    // Lines in arrival order. The list tests clear it before each case.
    std::vector<std::string> results;
    int stateChanges = 0;
};

// The table ends with an entry that has an empty tag and null functions.
const CCreatorTableRecord buttonTestCreators[] = {
    { "test:result-journal", CResultJournal::create, CResultJournal::initClassInfo },
    { "", nullptr, nullptr },
};

class ButtonTest : public CButtonTest {
protected:
    // Each test gets a new journal at "ui.journal", which is the popup-result-target that
    // addButton sets.
    void SetUp() override
    {
        CButtonTest::SetUp();
        // The static local runs the lambda on the first SetUp only, so the creator table is
        // registered once per process and not again for each test.
        static const bool registered = [] {
            EXPECT_EQ(messageOf(CApplication::registerCreators(buttonTestCreators)), "");
            return true;
        }();
        (void)registered;
        CObject* ui = editor->root->findObjectByPath(CString("ui"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*ui, { "test:result-journal", "journal", {}, {} }, &made)), "");
        // Null if the node is not a CResultJournal. The tests use journal without checking it
        // again.
        journal = dynamic_cast<CResultJournal*>(made);
    }

    // A flat button of 60 x 20 units at (20, 40) of the main window with the states of the
    // description's template, the given attributes and children.
    CButton* addButton(const char* name, const Attrs& attrs, std::vector<CNode> children = {})
    {
        // Fixed place and size, 60 x 20 at (20, 40), so the click points (3, 3) and (5, 5) fall
        // inside. Popup results go to the journal.
        Attrs all = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                      { "outer-border", "L20 T40" }, { "width", "60" }, { "height", "20" },
                      { "is-x-button-allowed", "true" }, { "dynlist-value-list-tag", "ui:dynlist-value-list" },
                      { "popup-result-target", "ui.journal" } };
        // Caller attributes follow the defaults in the list.
        all.insert(all.end(), attrs.begin(), attrs.end());
        // One view state per mouse or activity state, each changing only inner-spread, so hasState
        // can test them by name.
        for (const char* state : { "active", "hover", "pushed", "temp-pushed" })
            children.push_back({ "ui:view-state", state, { { "state-name", state }, { "state-attrs", "inner-spread" },
                                                           { "inner-spread", "0" } }, {} });
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*window, { "ui:button-base", name, all, children }, &made)), "");
        // Lays out after building, so the new button has its place before any event is sent to it.
        editor->layOut();
        return dynamic_cast<CButton*>(made);
    }

    // A switch of the parameter (below "plugin.modMain."): a click toggles "is-active".
    CButton* addSwitch(const char* param, const Attrs& attrs = {})
    {
        // The bridge name is held by reference and passed to the button's ui-param child.
        const std::string& bridge = addBridge("switch", param);
        // The command toggles "is-active" on mouse-release. The ui-param links the button to the
        // bridge, and the first switch test shows that this link writes the parameter.
        return addButton("switch", attrs,
                         { { "ui:ui-param", "ui-param-activity", { { "bridge", bridge.c_str() } }, {} },
                           { "ui:view-command", "toggle", { { "on-event", "mouse-release" }, { "toggle-attr", "is-active" } }, {} } });
    }

    // A list button over a value list of the items.
    CButton* addListButton(const std::vector<const char*>& items, const char* selected)
    {
        // Each call builds a new "items" list in the main window. Loops therefore release both the
        // list and the button before the next case.
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*window, { "ui:value-list-manual", "items", {}, {} }, &made)), "");
        CStringArray texts;
        for (const char* item : items)
            texts.add(CString(item));
        // The cast is not checked. The texts go to the list in the given order.
        EXPECT_EQ(messageOf(dynamic_cast<CValueList*>(made)->setValues(texts)), "");
        // "^items" refers to the list just built. The selection is passed as text, so "-1" can be
        // tested as well.
        return addButton("list", { { "item-list", "^items" }, { "selected-item", selected } });
    }

    // Turns text pairs into an event map with setFromText, runs the event, and hands its error to
    // messageOf.
    static CError* event(CObject& object, const char* name, const Attrs& params = {})
    {
        CAttrMap map;
        for (const auto& [key, value] : params)
            map.getOrAdd(key).setFromText(CString(value));
        return object.runEvent(CString(name), map);
    }
    // Reads whether the named view state is active on the button.
    static bool hasState(const CButton& button, const char* state) { return button.isStateActive(CString(state)); }

    CResultJournal* journal = nullptr;
};

} // namespace

TEST_F(ButtonTest, ASwitchWritesItsParameterOnceAClickAndFollowsTheHostWithoutWritingBack)
{
    // "bypass-enable" is described, so the switch starts enabled and off.
    CButton* button = addSwitch("bypass-enable");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isActive());
    EXPECT_FALSE(button->isViewDisabled());
    // History size before any click. Each click must add exactly one entry.
    const std::size_t before = historySize();

    click(*button);
    // After the click the button is active, shows "active" but not "pushed", and the parameter's
    // plain value is 1.
    EXPECT_TRUE(button->isActive());
    EXPECT_TRUE(hasState(*button, "active"));
    EXPECT_FALSE(hasState(*button, "pushed"));
    EXPECT_EQ(plain("bypass-enable"), 1.0);
    EXPECT_EQ(historySize(), before + 1);

    click(*button);
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(plain("bypass-enable"), 0.0);
    EXPECT_EQ(historySize(), before + 2) << "one undo step per click";

    // Automation: the button follows, and nothing goes back to the processor.
    automate("bypass-enable", 1.0);
    // The host's change sets "is-active" to 1 and the "active" state. The history stays at before
    // + 2, so following the host adds no undo step.
    EXPECT_TRUE(button->isActive());
    EXPECT_TRUE(hasState(*button, "active"));
    EXPECT_EQ(button->getAttrInt("is-active"), 1);
    EXPECT_EQ(historySize(), before + 2);
    automate("bypass-enable", 0.0);
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(plain("bypass-enable"), 0.0);
    EXPECT_EQ(historySize(), before + 2);
}

// The parameter's description comes after the button: the button waits for it, disabled.
TEST_F(ButtonTest, ASwitchIsDisabledUntilItsParameterIsDescribed)
{
    // "host-offline" has no description yet when the switch is built, so the switch starts
    // disabled.
    CButton* button = addSwitch("host-offline");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isViewDisabled());
    const auto* definition =
        dynamic_cast<const CAudioParamDef*>(getSharedRoot()->findObjectByPath(CString("audio.modMain.host-offline")));
    ASSERT_NE(definition, nullptr);
    // Copies the shared definition's info into the parameter with a direct change context.
    // pollLink then lets the editor see the description, and the switch is expected to be enabled.
    CAudioParamChangeContext direct;
    direct.direct = true;
    instance.product.param("host-offline").setInfo(definition->getInfo(), nullptr, &direct);
    editor->pollLink();
    EXPECT_FALSE(button->isViewDisabled());
}

// A parameter shown as on/off is its plain value rounded half away from zero.
TEST_F(ButtonTest, TheActivityParameterIsOnFromHalfAPlainUnit)
{
    CButton* button = addSwitch(kHardness);
    ASSERT_NE(button, nullptr);
    // Traced on hardness: 0.4 off, 0.5 on, 0.0 off, 1.0 on.
    for (const auto& [value, on] : { std::pair { 0.4, false }, { 0.5, true }, { 0.0, false }, { 1.0, true } }) {
        automate(kHardness, value);
        EXPECT_EQ(button->isActive(), on) << value;
    }
}

TEST_F(ButtonTest, MouseStatesFollowPressDragOutAndBackAndRelease)
{
    // is-inverse shows "active" while the button is not active. A right press would toggle "flag",
    // and a release toggles "released".
    CButton* button = addButton("plain", { { "is-inverse", "true" } },
                                { { "ui:view-command", "right", { { "on-event", "mouse-press-r" }, { "toggle-attr", "flag" } }, {} },
                                  { "ui:view-command", "count", { { "on-event", "mouse-release" }, { "toggle-attr", "released" } }, {} } });
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(hasState(*button, "active")) << "an inverse button that is not active shows active";

    // Enter and then press at (5, 5): the button is pressed, shows pushed and hides its shadow.
    ASSERT_EQ(messageOf(event(*button, "mouse-enter-top")), "");
    EXPECT_TRUE(hasState(*button, "hover"));
    ASSERT_EQ(messageOf(event(*button, "mouse-press", { { "x", "5" }, { "y", "5" } })), "");
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(hasState(*button, "pushed"));
    EXPECT_EQ(button->getAttrInt("is-shadow-hidden"), 1) << "a pushed button drops its shadow";

    // Leaving drops both "pushed" and "hover" but keeps the press. Entering again brings both
    // states back.
    ASSERT_EQ(messageOf(event(*button, "mouse-exit-top")), "");
    EXPECT_FALSE(hasState(*button, "pushed"));
    EXPECT_FALSE(hasState(*button, "hover"));
    EXPECT_TRUE(button->isPressed()) << "leaving keeps the press";
    ASSERT_EQ(messageOf(event(*button, "mouse-enter-top")), "");
    EXPECT_TRUE(hasState(*button, "pushed"));
    EXPECT_TRUE(hasState(*button, "hover"));

    // A release inside ends the press, runs the release command and shows the shadow again.
    ASSERT_EQ(messageOf(event(*button, "mouse-release", { { "x", "5" }, { "y", "5" } })), "");
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(hasState(*button, "pushed"));
    EXPECT_TRUE(button->getAttrBool("released"));
    EXPECT_EQ(button->getAttrInt("is-shadow-hidden"), 0);

    // Without "is-right-click-allowed" the right button does nothing at all.
    ASSERT_EQ(messageOf(event(*button, "mouse-press-r", { { "x", "5" }, { "y", "5" } })), "");
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(hasState(*button, "pushed"));
    EXPECT_TRUE(button->getAttrString("flag").isEmpty());
}

TEST_F(ButtonTest, APressCancelledByItsOwnCommandDoesNotShowPushed)
{
    // The press command runs "mouse-cancel" on the button itself ("."), so the press is cancelled
    // while it is still being handled.
    CButton* button = addButton("cancelling", {},
                                { { "ui:view-command", "cancel", { { "on-event", "mouse-press" }, { "run-event", "mouse-cancel" },
                                                                   { "run-event-target", "." } }, {} } });
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(messageOf(event(*button, "mouse-press", { { "x", "5" }, { "y", "5" } })), "");
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(hasState(*button, "pushed"));
}

TEST_F(ButtonTest, ActiveStateChangesAreBroadcastAndTempPushedShowsAsAState)
{
    CButton* button = addButton("plain", {});
    ASSERT_NE(button, nullptr);
    // The journal listens to the button's "state-changed" and receives it under the same name.
    editor->root->findObjectByPath(CString("ui.journal"))
        ->listenObject(button->getFullName(), CString("state-changed"), CString("state-changed"));
    // Sets true, true, false. The second true changes nothing, so two broadcasts are expected.
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-active"), CString("true"), true)), "");
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-active"), CString("true"), true)), "");
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-active"), CString("false"), true)), "");
    EXPECT_EQ(journal->stateChanges, 2) << "only changes";

    // "is-temp-pushed" switches the "temp-pushed" view state on and off.
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-temp-pushed"), CString("true"), true)), "");
    EXPECT_TRUE(hasState(*button, "temp-pushed"));
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-temp-pushed"), CString("false"), true)), "");
    EXPECT_FALSE(hasState(*button, "temp-pushed"));
}

// A click on a list of one or two items moves to the next one; longer lists open the popup.
TEST_F(ButtonTest, ShortListsCycleOnRelease)
{
    // Traced for Off/On: selection 1 gives 0, -1 gives 0, and 0 gives 1. A single item reports 0
    // again. An unavailable second item reports nothing. Three items report nothing because they
    // open the popup.
    struct Case {
        std::vector<const char*> items;
        const char* selected;
        std::vector<std::string> results;
    } cases[] = {
        { { "Off", "On" }, "1", { "0" } },
        { { "Off", "On" }, "-1", { "0" } },
        { { "Off", "On" }, "0", { "1" } },
        { { "Only" }, "0", { "0" } },
        { { "Off", "[N/A]On" }, "0", {} },
        { { "A", "B", "C" }, "0", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " of " + std::to_string(c.items.size()));
        CButton* button = addListButton(c.items, c.selected);
        ASSERT_NE(button, nullptr);
        journal->results.clear();
        // The release event of a list button. Its results reach the journal through
        // popup-result-target.
        ASSERT_EQ(messageOf(event(*button, "popup-toggle-check-release")), "");
        EXPECT_EQ(journal->results, c.results);
        // Releasing both the button and the list frees the names "list" and "items" for the next
        // case.
        button->release();
        editor->root->findObjectByPath(CString("ui.main-window.items"))->release();
    }
}

// The wheel and the extra mouse buttons step through the list, skipping what cannot be chosen.
TEST_F(ButtonTest, SteppingWrapsAndSkipsUnavailableItems)
{
    // Five items, with the last one unavailable, starting at 0.
    CButton* button = addListButton({ "A", "B", "C", "D", "[N/A]E" }, "0");
    ASSERT_NE(button, nullptr);
    // Stepping -1 from 0 wraps to the end, skips the unavailable E and lands on 3 D. The trailing
    // 1 is combine-changes.
    ASSERT_EQ(messageOf(button->selectNextItem(-1, true)), "");
    EXPECT_EQ(journal->results, std::vector<std::string> { "3 D 1" });

    // From 3, extra button 1 steps forward: item 4 is unavailable and the end wraps, giving 0 A.
    ASSERT_EQ(messageOf(button->setAttrString(CString("selected-item"), CString("3"), true)), "");
    ASSERT_EQ(messageOf(event(*button, "mouse-xbutton-release", { { "xbutton", "1" } })), "");
    EXPECT_EQ(journal->results.back(), "0 A 1") << "past the end, over the unavailable item";

    // The wheel only while the setting allows it; a delta of 0 steps back.
    journal->results.clear();
    // The wheel setting has not been turned on yet, so the wheel is expected to report nothing.
    ASSERT_EQ(messageOf(event(*button, "mouse-wheel", { { "delta", "0" } })), "");
    EXPECT_TRUE(journal->results.empty());
    auto* setting = editor->find<CSharedAttribute>("ui.global-data.is-mouse-wheel-on-lists");
    ASSERT_NE(setting, nullptr);
    // The loop is pumped after storing so the button sees the new setting. Both wheel expectations
    // trace from item 3: delta 0 goes back to 2 C, and delta -1 goes forward past the unavailable
    // E to 0 A.
    ASSERT_EQ(messageOf(setting->storeValue(CString("true"))), "");
    editor->loop.pump();
    ASSERT_EQ(messageOf(event(*button, "mouse-wheel", { { "delta", "0" } })), "");
    EXPECT_EQ(journal->results, std::vector<std::string> { "2 C 1" });
    ASSERT_EQ(messageOf(event(*button, "mouse-wheel", { { "delta", "-1" } })), "");
    EXPECT_EQ(journal->results.back(), "0 A 1");
    // Puts the wheel setting back to false before the test ends.
    ASSERT_EQ(messageOf(setting->storeValue(CString("false"))), "");
    editor->loop.pump();
}

TEST_F(ButtonTest, NothingIsRaisedWhenOnlyTheCurrentItemCanBeChosen)
{
    // Only A can be chosen: B is marked unavailable, and the test expects the image entry not to
    // be chosen either. Stepping either way reports nothing.
    CButton* button = addListButton({ "A", "[N/A]B", "[IMG=is.button#HR:Action]" }, "0");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(messageOf(button->selectNextItem(1, false)), "");
    ASSERT_EQ(messageOf(button->selectNextItem(-1, false)), "");
    EXPECT_TRUE(journal->results.empty());
}

TEST_F(ButtonTest, AnEmptyListDisablesTheButtonAndMarksTheValueUndefined)
{
    // Traced: a list of only "---", or no items at all, is empty and disables the button. With
    // items, the title "?" or "---" marks the value undefined but leaves the button enabled. The
    // title "A" is defined.
    struct Case {
        std::vector<const char*> items;
        const char* title;
        int listEmpty;
        int undefined;
    } cases[] = {
        { { "---" }, "", 1, 1 },
        { {}, "", 1, 1 },
        { { "A", "B" }, "?", 0, 1 },
        { { "A", "B" }, "---", 0, 1 },
        { { "A", "B" }, "A", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items.size()) + " items, title " + c.title);
        CButton* button = addListButton(c.items, "0");
        ASSERT_NE(button, nullptr);
        // The title is set after building, and then both flags are read.
        ASSERT_EQ(messageOf(button->setAttrString(CString("title"), CString(c.title), true)), "");
        EXPECT_EQ(button->getAttrInt("is-item-list-empty"), c.listEmpty);
        EXPECT_EQ(button->getAttrInt("is-value-undefined"), c.undefined);
        // The button is expected to be disabled exactly when the list is empty.
        EXPECT_EQ(button->isViewDisabled(), c.listEmpty == 1);
        button->release();
        editor->root->findObjectByPath(CString("ui.main-window.items"))->release();
    }
}

TEST_F(ButtonTest, ADisabledButtonStaysDisabledWhenItsListFillsAndRecoversWithIt)
{
    CButton* button = addListButton({ "---" }, "0");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isViewDisabled());
    auto* items = editor->find<CValueList>("ui.main-window.items");
    CStringArray texts;
    texts.add(CString("A"));
    texts.add(CString("B"));
    // Filling the existing list enables the button without rebuilding it. "is-disabled" then
    // disables and re-enables it on its own.
    ASSERT_EQ(messageOf(items->setValues(texts)), "");
    EXPECT_FALSE(button->isViewDisabled()) << "the list's update reaches the button";
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-disabled"), CString("true"), true)), "");
    EXPECT_TRUE(button->isViewDisabled());
    ASSERT_EQ(messageOf(button->setAttrString(CString("is-disabled"), CString("false"), true)), "");
    EXPECT_FALSE(button->isViewDisabled());
}

TEST_F(ButtonTest, ASharedAttributeToggleFlipsTheSetting)
{
    auto* setting = editor->find<CSharedAttribute>("ui.global-data.show-knob-labels");
    ASSERT_NE(setting, nullptr);
    // The release command runs "shared-attr-toggle" on the button itself ("."), and the button is
    // marked as a checkbox.
    CButton* button = addButton("check", { { "shared-attribute", "ui.global-data.show-knob-labels" }, { "is-checkbox", "true" } },
                                { { "ui:view-command", "toggle", { { "on-event", "mouse-release" }, { "run-event", "shared-attr-toggle" }, { "run-event-target", "." } }, {} } });
    ASSERT_NE(button, nullptr);
    // The setting starts true. Each click is followed by a pump before the stored value is read
    // back, and each click flips it.
    EXPECT_EQ(setting->getAttrString("show-knob-labels"), CString("true"));
    click(*button);
    editor->loop.pump();
    EXPECT_EQ(setting->getAttrString("show-knob-labels"), CString("false"));
    click(*button);
    editor->loop.pump();
    EXPECT_EQ(setting->getAttrString("show-knob-labels"), CString("true"));
}

} // namespace zel::test
