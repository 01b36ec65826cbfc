// View states, morphs, commands and control events on views made by the tests.

#include "ViewTestSupport.h"

#include "UI/Views/ViewCommand.h"
#include "support/LargeBlockLimit.h"

#include <cstdio>

namespace zel::test {

namespace {

// Each test starts from the loaded tree with ui.main.content as the parent of the views it makes.
// Children get their attributes before the passes run, so declaration errors show up as the
// passes' message.
class StateCommandTest : public CViewTest {
protected:
    void SetUp() override
    {
        CViewTest::SetUp();
        loadTree();
        parent = &view("ui.main.content");
    }

    // Every attribute is set before runPasses, and the message it yields must equal expectedError,
    // where "" means success. The object is returned even on failure so that a test can go on
    // using a faulty declaration.
    CObject* child(CObject& owner, const char* tag, const char* name,
                   std::initializer_list<std::pair<const char*, const char*>> attrs, const char* expectedError = "")
    {
        CObject* object = add(owner, tag, name);
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(object->setAttrString(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(takeMessage(runPasses(*object)), expectedError);
        return object;
    }
    // Each call adds a fresh view named s0, s1 and so on from the fixture's counter.
    // DeclarationErrors relies on its first such view being s0, which appears in its expected
    // paths.
    CView& stateView(std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        return *addView(*parent, nextName("s").c_str(), attrs);
    }

    // A command on `event` that has the parent of the object at `victim` release it, as a
    // popup's close button does; `more` adds attributes.
    CObject& releasingCommand(CObject& owner, const char* name, const char* event, const std::string& victim,
                              std::initializer_list<std::pair<const char*, const char*>> more = {})
    {
        // The victim is looked up at once: its parent's full name is the target of
        // "release-child-bridged", and its own path is sent as the "sender" parameter. The extra
        // attributes in `more` are set only after the command's passes have run.
        CObject* victimObject = root->findObjectByPath(CString(victim.c_str()));
        const std::string victimParent = narrow(victimObject->getParent()->getFullName());
        CObject& command = *child(owner, "ui:view-command", name,
                                  { { "on-event", event }, { "run-event", "release-child-bridged" },
                                    { "run-event-target", victimParent.c_str() }, { "run-event-params", ".params" } });
        for (const auto& [key, value] : more)
            EXPECT_EQ(command.setAttrString(CString(key), CString(value), true), nullptr);
        // The holder is named "params" so that the ".params" set above resolves to it relative to
        // the command.
        CObject& holder = *child(command, "core:object", "params", {});
        child(holder, "ui:param-data", "sender", { { "attr", "sender" }, { "value", victim.c_str() } });
        return command;
    }

    CView* parent = nullptr;
    int counter = 0;

    std::string nextName(const char* prefix) { return std::string(prefix).append(std::to_string(counter++)); }
};

} // namespace

// The double space between the two names must be accepted. The queued names come out as "active
// error", and the colour values join in that same order into "ActiveError". Once only "hover" is
// set, the colour is "Hover" alone.
TEST_F(StateCommandTest, ColourStatesAccumulateInNameOrder)
{
    CView& v = stateView({ { "has-view-states", "true" } });
    child(v, "ui:view-state", "a", { { "state-name", "active" }, { "state-attrs", "color-state" }, { "color-state", "Active" } });
    child(v, "ui:view-state", "e", { { "state-name", "error" }, { "state-attrs", "color-state" }, { "color-state", "Error" } });
    child(v, "ui:view-state", "h", { { "state-name", "hover" }, { "state-attrs", "color-state" }, { "color-state", "/Hover" } });
    ASSERT_EQ(v.setState(CString("error  active"), true), nullptr);
    EXPECT_EQ(v.getStateTable()->queued.colorState, CString("ActiveError"));
    EXPECT_EQ(v.getStateTable()->queued.stateNames, CString("active error"));
    ASSERT_EQ(v.setState(CString("hover"), true), nullptr);
    EXPECT_EQ(v.getStateTable()->queued.colorState, CString("Hover"));
    ASSERT_EQ(v.toggleState(CString("hover"), true), nullptr);
    EXPECT_FALSE(v.isStateActive(CString("hover")));
}

// With a one-second morph, states set during a fade do not change its target. They gather in
// `queued` instead, which grows from "a" to "a b" and then "a b c". When the fade ends at 11, the
// next one goes straight to "a b c", skipping "a b". That second fade ends at 12, and after the
// ticks at 12.0 and 12.1 nothing is morphing.
TEST_F(StateCommandTest, CrossfadeQueuesTheLatestTarget)
{
    CView& v = stateView({ { "has-view-states", "true" }, { "morph-duration", "1" } });
    for (const char* name : { "a", "b", "c" })
        child(v, "ui:view-state", name,
              { { "state-name", name }, { "state-attrs", "color-state" }, { "color-state", name }, { "morph-duration", "1" } });
    tickAt(10.0);
    ASSERT_EQ(v.setState(CString("a"), false), nullptr);
    const CViewStateTable& table = *v.getStateTable();
    EXPECT_TRUE(table.colorMorphActive);
    EXPECT_EQ(table.next.stateNames, CString("a"));
    tickAt(10.5);
    EXPECT_DOUBLE_EQ(table.fraction, 0.5);
    ASSERT_EQ(v.setState(CString("b"), false), nullptr);
    EXPECT_EQ(table.next.stateNames, CString("a"));
    EXPECT_EQ(table.queued.stateNames, CString("a b"));
    ASSERT_EQ(v.setState(CString("c"), false), nullptr);
    EXPECT_EQ(table.queued.stateNames, CString("a b c"));
    tickAt(11.0); // the first fade completes, the second starts
    EXPECT_EQ(table.current.stateNames, CString("a"));
    EXPECT_EQ(table.next.stateNames, CString("a b c"));
    tickAt(12.0);
    tickAt(12.1);
    EXPECT_EQ(table.current.stateNames, CString("a b c"));
    EXPECT_FALSE(table.colorMorphActive);
}

TEST_F(StateCommandTest, NumericMorphs)
{
    // Each case starts at `from`, and the state moves the attribute to `to` over one second,
    // starting at the tick at 100.0.
    struct Case {
        const char* attr;
        const char* from;
        const char* to;
        const char* halfway; // the text written halfway, "" when it lands at once
        const char* end;
    } const cases[] = {
        { "width", "50%", "100%", "75.0000%", "100.0000%" },
        { "width", "0", "22", "11", "22" },
        { "opacity", "0.0", "1.0", "0.5", "1" },
        { "opacity", "1.0", "0.0", "", "0" },               // decreasing: lands at once
        { "width", "compact", "40", "", "40" },             // a keyword end: written at once
        { "width", "30%", "40", "", "40" },                 // mixed units: written at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + c.from + " -> " + c.to);
        CView& v = stateView({ { "has-view-states", "true" }, { c.attr, c.from }, { "placement", "top" } });
        child(v, "ui:view-state", "grow", { { "state-name", "grow" }, { "state-attrs", c.attr }, { c.attr, c.to }, { "duration", "1" } });
        tickAt(100.0);
        ASSERT_EQ(v.setState(CString("grow"), false), nullptr);
        // Percentages are written as text with four decimals, numbers as doubles.
        const auto written = [&](const char* expected) {
            if (std::string(expected).back() == '%')
                EXPECT_EQ(narrow(v.getAttrString(c.attr)), expected);
            else
                EXPECT_NEAR(v.getAttrDouble(c.attr), std::stod(expected), 1e-12);
        };
        tickAt(100.5);
        written(*c.halfway ? c.halfway : c.end);
        // 101.5 lies past the one-second end, so the end value is written and the table must have
        // stopped morphing.
        tickAt(101.5);
        written(c.end);
        EXPECT_FALSE(v.getStateTable()->isMorphing());
    }
}

// The 0.2-second morph starts at 1.0 and ends at 1.2. The tick at 1.1 still runs nothing. The tick
// at 1.3 runs the "state-ready" command exactly once, and it journals as "probe.ping".
TEST_F(StateCommandTest, StateReadyRunsWhenTheMorphEnds)
{
    CView& v = stateView({ { "has-view-states", "true" }, { "opacity", "0" } });
    child(v, "ui:view-state", "show", { { "state-name", "show" }, { "state-attrs", "opacity" }, { "opacity", "1.0" }, { "duration", "0.2" } });
    child(v, "ui:view-command", "ready", { { "on-event", "state-ready" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
    tickAt(1.0);
    viewJournal().clear();
    ASSERT_EQ(v.setState(CString("show"), false), nullptr);
    EXPECT_TRUE(viewJournal().empty());
    tickAt(1.1);
    EXPECT_TRUE(viewJournal().empty());
    tickAt(1.3);
    ASSERT_EQ(viewJournal().size(), 1u);
    EXPECT_EQ(viewJournal()[0], "probe.ping");
    // Listening has ended: further ticks run nothing.
    tickAt(1.4);
    EXPECT_EQ(viewJournal().size(), 1u);
}

// The press command's condition holds only once the morph to "on" is over. A press at time 0,
// while the morph runs, does nothing. After the tick at 2.0 the morph is over, and the targets are
// run in their order: ui.probe is pinged first, and then "." fails, so ui.nowhere is never
// reached.
TEST_F(StateCommandTest, ConditionsWaitForTheMorph)
{
    CView& v = stateView({ { "has-view-states", "true" }, { "opacity", "0" } });
    child(v, "ui:view-state", "on", { { "state-name", "on" }, { "state-attrs", "opacity" }, { "opacity", "1" }, { "duration", "1" } });
    child(v, "ui:view-command", "c", { { "on-event", "mouse-press" }, { "condition-state-set", "on" }, { "run-event", "ping" },
                                        { "run-event-target", "ui.probe . ui.nowhere" } });
    tickAt(0.0);
    ASSERT_EQ(v.setState(CString("on"), false), nullptr);
    viewJournal().clear();
    CAttrMap params;
    ASSERT_EQ(v.runEvent(CString("mouse-press"), params), nullptr);
    EXPECT_TRUE(viewJournal().empty());
    tickAt(2.0);
    log.clear();
    // "." is the view itself, which has no "ping": the run stops there with its error.
    CError* error = v.runEvent(CString("mouse-press"), params);
    ASSERT_NE(error, nullptr);
    // The error is not inspected here; the test destroys it itself and then checks that exactly
    // one ping came before the failure.
    destroyError(error);
    ASSERT_EQ(viewJournal().size(), 1u);
}

// The unknown first target is logged and skipped, and the run goes on to ui.probe. Only "index" is
// forwarded, because the params hold no "text", so the journal reads "index=4".
TEST_F(StateCommandTest, CommandTargetsAndParameters)
{
    CView& v = stateView({});
    CObject& cmd = *child(v, "ui:view-command", "c",
                          { { "on-event", "mouse-release" }, { "run-event", "ping" }, { "run-event-target", "ui.nowhere ui.probe" },
                            { "run-event-forward-params", "index text" } });
    viewJournal().clear();
    log.clear();
    CAttrMap params;
    params.getOrAdd("index").setInt(4);
    ASSERT_EQ(v.runEvent(CString("mouse-release"), params), nullptr);
    EXPECT_TRUE(log.contains("Target not found: 'ui.nowhere'; the command mouse-release is not sent there. // "
                             + narrow(v.getFullName())));
    ASSERT_EQ(viewJournal().size(), 1u);
    EXPECT_EQ(viewJournal()[0], "probe.ping index=4");

    // A parameter object with a child of another class stops the run before state changes.
    CObject& holder = *child(cmd, "core:object", "params", {});
    child(holder, "core:object", "stray", {});
    // With the holder in place, reading the parameters fails on the stray child. Because that
    // happens before anything changes, the "marker" set-attr added alongside must not be applied.
    ASSERT_EQ(cmd.setAttrString(CString("run-event-params"), CString(".params"), true), nullptr);
    ASSERT_EQ(cmd.setAttrString(CString("set-attr"), CString("marker"), true), nullptr);
    EXPECT_EQ(takeMessage(v.runEvent(CString("mouse-release"), params)), "Unexpected tag 'core:object', expected <param>.");
    EXPECT_TRUE(v.getAttrString("marker").isEmpty());

    // A set-attr target that does not exist sets the view's own attribute.
    ASSERT_EQ(cmd.setAttrString(CString("run-event"), CString(""), true), nullptr);
    ASSERT_EQ(cmd.setAttrString(CString("set-attr-target"), CString("ui.nowhere"), true), nullptr);
    ASSERT_EQ(cmd.setAttrString(CString("set-attr-value"), CString("here"), true), nullptr);
    ASSERT_EQ(v.runEvent(CString("mouse-release"), params), nullptr);
    EXPECT_EQ(v.getAttrString("marker"), CString("here"));
}

// Registering "one" a second time must not add it again. If it were added, it would run again
// after "two" and toggle the 7. After "one" is released, the run still succeeds, and "two" sets 7.
TEST_F(StateCommandTest, RegistrationKeepsOrderAndDetachUnregisters)
{
    CView& v = stateView({});
    CObject* first = child(v, "ui:view-command", "one", { { "on-event", "mouse-cancel" }, { "toggle-attr", "flag" } });
    child(v, "ui:view-command", "two", { { "on-event", "mouse-cancel" }, { "set-attr", "flag" }, { "set-attr-value", "7" } });
    // Already there: kept once.
    ASSERT_EQ(v.registerCommand(CString("mouse-cancel"), dynamic_cast<CViewCommand*>(first)), nullptr);
    ASSERT_EQ(v.runEvent(CString("mouse-cancel")), nullptr);
    EXPECT_EQ(v.getAttrString("flag"), CString("7")); // toggled to 1 first, then set
    first->release();
    ASSERT_EQ(v.setAttrString(CString("flag"), CString("0"), true), nullptr);
    ASSERT_EQ(v.runEvent(CString("mouse-cancel")), nullptr);
    EXPECT_EQ(v.getAttrString("flag"), CString("7"));
}

// The view's first "mouse-enter" command releases the view through its parent. runEvent still
// returns no error, the view is gone from the tree, and neither its set-attr "after" nor the
// "later" command runs.
TEST_F(StateCommandTest, CommandsThatReleaseViewsEndOrSkipTheRun)
{
    // The view's first command releases the view: its other commands, the rest of the first
    // and the hover state that entering sets never run.
    CView& closing = stateView({ { "has-view-states", "true" } });
    const std::string closingPath = narrow(closing.getFullName());
    releasingCommand(closing, "close", "mouse-enter", closingPath, { { "set-attr", "after" } });
    child(closing, "ui:view-command", "later", { { "on-event", "mouse-enter" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
    viewJournal().clear();
    EXPECT_EQ(closing.runEvent(CString("mouse-enter")), nullptr);
    EXPECT_EQ(root->findObjectByPath(CString(closingPath.c_str())), nullptr);
    EXPECT_TRUE(viewJournal().empty());

    // A command that releases a later command of the same event: that one is skipped.
    CView& v = stateView({});
    const std::string laterPath = narrow(v.getFullName()) + ".later";
    child(v, "ui:view-command", "first", { { "on-event", "mouse-release" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
    CObject& later = *child(v, "ui:view-command", "later", { { "on-event", "mouse-release" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
    // Registered after "later", but it runs before it once "later" is registered again last.
    releasingCommand(v, "drop", "mouse-release", laterPath);
    v.unregisterCommand(CString("mouse-release"), static_cast<CViewCommand*>(&later));
    ASSERT_EQ(v.registerCommand(CString("mouse-release"), static_cast<CViewCommand*>(&later)), nullptr);
    viewJournal().clear();
    EXPECT_EQ(v.runEvent(CString("mouse-release")), nullptr);
    EXPECT_EQ(v.findChild(CString("later")), nullptr);
    EXPECT_EQ(viewJournal(), std::vector<std::string> { "probe.ping" });
}

TEST_F(StateCommandTest, CommandListsThatCannotGrowSayWhy)
{
    // 600 commands of one event: their list, and the copy a run takes, are large blocks.
    CView& v = stateView({});
    // The 600 commands are registered before the limit is set. So the list exists, but the run's
    // copy of it must fail under the 4096-byte large-block limit.
    std::vector<CViewCommand*> commands;
    for (int i = 0; i < 600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d", i);
        commands.push_back(static_cast<CViewCommand*>(child(v, "ui:view-command", name, { { "on-event", "mouse-cancel" } })));
    }
    CLargeBlockLimit limit(4096);
    EXPECT_EQ(takeMessage(v.runEvent(CString("mouse-cancel"))), "Not enough memory to run the commands of 'mouse-cancel'.");
    std::string refused;
    // The loop registers the same commands for "mouse-move" one at a time and stops at the first
    // refusal. The test expects that refusal to come with the memory message before the commands
    // run out.
    for (CViewCommand* command : commands) {
        refused = takeMessage(v.registerCommand(CString("mouse-move"), command));
        if (!refused.empty())
            break;
    }
    EXPECT_EQ(refused, "Not enough memory for the command of 'mouse-move'.");
}

// In both cases the "close" command releases the view on "state-ready", and the "later" command
// never pings. The keyword width ends its morph during setState itself. The eased opacity ends at
// the tick at 1.5, after its 0.2 seconds from 1.0.
TEST_F(StateCommandTest, AMorphThatReleasesItsViewStops)
{
    // "state-ready" runs as soon as a morph has nothing left to do: while the state's values
    // are being set when a keyword lands at once, from the render tick when a number eases.
    const struct {
        const char* channel;
        const char* target;
    } cases[] = { { "width", "compact" }, { "opacity", "1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        CView& v = stateView({ { "has-view-states", "true" }, { "opacity", "0" } });
        const std::string path = narrow(v.getFullName());
        const std::string attrs = std::string(c.channel) + " tooltip";
        child(v, "ui:view-state", "gone",
              { { "state-name", "gone" }, { "state-attrs", attrs.c_str() }, { c.channel, c.target }, { "tooltip", "bye" },
                { "duration", "0.2" } });
        releasingCommand(v, "close", "state-ready", path);
        child(v, "ui:view-command", "later", { { "on-event", "state-ready" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
        tickAt(1.0);
        viewJournal().clear();
        // setState reports no error even in the keyword case, where the view is released while the
        // state's values are still being set.
        EXPECT_EQ(v.setState(CString("gone"), false), nullptr);
        tickAt(1.1);
        tickAt(1.5);
        EXPECT_EQ(root->findObjectByPath(CString(path.c_str())), nullptr);
        EXPECT_TRUE(viewJournal().empty());
    }
}

// A state, a command and a colour slot each refuse a parent that is not a view. On a view, the
// empty state name, the empty state-attrs and a reserved name in state-attrs each give their own
// message. The paths in these messages name s0, the first view this test makes.
TEST_F(StateCommandTest, DeclarationErrors)
{
    CObject& plain = *add(*parent, "core:object", "plain");
    child(plain, "ui:view-state", "s", { { "state-name", "x" } }, "Parent object is not a view.");
    child(plain, "ui:view-command", "c", {}, "Parent object is not a view.");
    child(plain, "ui:view-color-slot", "k", {}, "Parent object is not a view.");
    CView& v = stateView({});
    child(v, "ui:view-state", "unnamed", {}, "State name is empty.");
    child(v, "ui:view-state", "empty", { { "state-name", "empty" } },
          "The state-attrs attribute is empty in ui.main.content.s0.empty");
    child(v, "ui:view-state", "reserved", { { "state-name", "reserved" }, { "state-attrs", "opacity duration" } },
          "Reserved attribute name specified in state-attrs in ui.main.content.s0.reserved");
    // The faulty state stays declared: setting it fails every time.
    EXPECT_EQ(takeMessage(v.setState(CString("empty"), true)), "The state-attrs attribute is empty in ui.main.content.s0.empty");
}

// The "hover" state from entering is set only after the enter commands succeed. While ui.probe's
// "fail" is true, the error "ping failed" comes back and hover stays off. Once "fail" is false
// again, the same event sets hover.
TEST_F(StateCommandTest, AFailingEnterCommandLeavesHoverAlone)
{
    CView& v = stateView({ { "has-view-states", "true" } });
    child(v, "ui:view-command", "c", { { "on-event", "mouse-enter" }, { "run-event", "ping" }, { "run-event-target", "ui.probe" } });
    ASSERT_EQ(root->findObjectByPath(CString("ui.probe"))->setAttrString(CString("fail"), CString("true"), true), nullptr);
    EXPECT_EQ(takeMessage(v.runEvent(CString("mouse-enter"))), "ping failed");
    EXPECT_FALSE(v.isStateActive(CString("hover")));
    ASSERT_EQ(root->findObjectByPath(CString("ui.probe"))->setAttrString(CString("fail"), CString("false"), true), nullptr);
    ASSERT_EQ(v.runEvent(CString("mouse-enter")), nullptr);
    EXPECT_TRUE(v.isStateActive(CString("hover")));
}

TEST_F(StateCommandTest, ControlEventFlagsAndDefaults)
{
    // "maybe" reads as false, while "1" and "true" both read as true. Setting "true" afterwards
    // switches click-through on.
    CView& v = stateView({ { "is-click-through", "maybe" }, { "is-focusable", "true" }, { "is-intercepting", "1" } });
    EXPECT_FALSE(v.isClickThrough);
    EXPECT_TRUE(v.isFocusable);
    EXPECT_TRUE(v.isIntercepting);
    ASSERT_EQ(v.setAttrString(CString("is-click-through"), CString("true"), true), nullptr);
    EXPECT_TRUE(v.isClickThrough);
    // Without states or commands every mouse event does nothing.
    CAttrMap params;
    for (const char* event : { "mouse-enter", "mouse-exit", "mouse-cancel", "blur" })
        EXPECT_EQ(v.runEvent(CString(event)), nullptr) << event;
    for (const char* event : { "mouse-press", "mouse-move", "mouse-wheel", "key-press", "focus" })
        EXPECT_EQ(v.runEvent(CString(event), params), nullptr) << event;
    viewJournal().clear();
    // focusLost journals "window.focus-lost" as its last entry even though the view has no
    // commands.
    ASSERT_EQ(v.focusLost(), nullptr);
    EXPECT_EQ(viewJournal().back(), "window.focus-lost");
}

} // namespace zel::test
