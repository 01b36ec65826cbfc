// State switches: states chosen by the values of a processor parameter and of a simple
// value, the 'if' grammar and its errors, and targets replaced by a state's tag.

#include "UIParamTestSupport.h"

#include "Audio/AudioParam.h"
#include "UI/Binding/StateSwitch.h"

#include <deque>

using namespace zel;
using namespace zel::test;

namespace {

// Each test gets a fresh instance and editor; "made" numbers the switches built by holds so their
// names never clash.
class StateSwitchTest : public ::testing::Test {
protected:
    // Builds a "ui:state-data" node with the attributes "if", "state-target" and "state-tag", then
    // "state-attrs" listing the given attribute names joined by spaces, then those attributes
    // themselves; for example {state=yes, first=1} gives state-attrs "state first".
    static CNode state(const char* name, const char* condition, const char* target, Attrs attrs, const char* tag = "")
    {
        std::string names;
        for (const auto& [attr, value] : attrs) {
            // A space goes only between names; no attributes give an empty list, which, with an
            // empty tag, is a build error.
            if (!names.empty())
                names += ' ';
            names += attr;
        }
        Attrs all = { { "if", condition }, { "state-target", target }, { "state-tag", tag } };
        // A deque never moves its existing elements on push_back, so the pointers handed out by
        // earlier calls stay valid for the whole run.
        static std::deque<std::string> keep; // the joined names outlive the node
        keep.push_back(names);
        all.push_back({ "state-attrs", keep.back().c_str() });
        all.insert(all.end(), attrs.begin(), attrs.end());
        return { "ui:state-data", name, all, {} };
    }

    // A switch over a simple value (its proxy child "value"), with the states given, and a
    // target "<name>-mark" beside it.
    CStateSwitch* addSimpleSwitch(const std::string& name, std::vector<CNode> states, Attrs extra = {})
    {
        // The mark is built before the switch, because the switch applies its states while it is
        // being built, before any value is set.
        editor.add({ "core:object", (name + "-mark").c_str(), {}, {} });
        // The proxy child "value" starts at the shared value "0", so the states are first chosen
        // for 0.
        states.insert(states.begin(),
                      { "ui:ui-param", "value", { { "is-simple-attr", "true" }, { "shared-attribute-value", "0" } }, {} });
        Attrs attrs = { { "is-simple-value", "true" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        editor.add({ "ui:state-switch", name.c_str(), attrs, std::move(states) });
        // Returns null if the build failed, since add only records the failure.
        return editor.find<CStateSwitch>(("ui." + name).c_str());
    }

    CError* setValue(const std::string& name, const char* value)
    {
        // The write returns the switch's error, such as an unknown state tag; callers turn it into
        // text, where "" means no error.
        return editor.find<CObject>(("ui." + name + ".value").c_str())
            ->setAttrString("shared-attribute-value", CString(value), true);
    }
    std::string markOf(const std::string& name, const char* attr = "state")
    {
        return str(editor.find<CObject>(("ui." + name + "-mark").c_str())->getAttrString(attr));
    }

    // Whether the expression holds for the simple value.
    bool holds(const char* expression, const char* value)
    {
        // Names run "sw1", "sw2" and so on, so each case gets its own switch and mark.
        const std::string name = "sw" + std::to_string(++made);
        const std::string target = "^" + name + "-mark";
        // "on" applies when the expression holds and the empty-condition "off" applies only when
        // nothing holds, so the mark reads "yes" exactly when the expression holds.
        addSimpleSwitch(name, { state("on", expression, target.c_str(), { { "state", "yes" } }),
                                state("off", "", target.c_str(), { { "state", "no" } }) });
        EXPECT_EQ(messageOf(setValue(name, value)), "") << expression;
        return markOf(name) == "yes";
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    int made = 0;
};

TEST_F(StateSwitchTest, TheOfflineFrameIsHiddenWhileTheBridgeReadsZero)
{
    // The host parameters take their description from the graph that a running plug-in
    // builds; a bare instance binds it here, as that graph would.
    CAudioParamNameRemaps remaps;
    remaps.add(CAudioParamNameRemap { CString("plugin"), CString("audio") });
    // The parameter needs its description before a bridge can be added, since addBridge expects it
    // to be there.
    ASSERT_TRUE(instance.product.param("host-offline").bindInfo(remaps, nullptr, nullptr));
    editor.addBridge("host-offline-bridge", "plugin.modMain.host-offline");
    editor.add({ "core:object", "frame", {}, {} });
    editor.add({ "core:object", "online-mark", {}, {} });
    // The switch's own bridge is empty and each condition names its bridge, once as a full path
    // and once relative to the switch.
    editor.add({ "ui:state-switch",
                 "offline-switch",
                 { { "bridge", "" }, { "is-simple-value", "false" }, { "element", "0" }, { "group-selector", "0" } },
                 { state("hidden", "ui.host-offline-bridge=0", "^frame", { { "is-hidden", "true" } }),
                   state("shown", "", "^frame", { { "is-hidden", "false" } }),
                   state("offline", "^host-offline-bridge=0", "^online-mark", { { "state", "offline" } }),
                   state("online", "", "^online-mark", { { "state", "online" } }) } });
    CObject* frame = editor.find<CObject>("ui.frame");
    EXPECT_TRUE(frame->getAttrBool("is-hidden"));
    EXPECT_EQ(str(editor.find<CObject>("ui.online-mark")->getAttrString("state")), "offline")
        << "a bridge written as a relative path is read too";
    ASSERT_NE(editor.find<CUIParam>("ui.offline-switch.ui-param-dynamic"), nullptr)
        << "the bridge is watched through a proxy of the switch";
    EXPECT_EQ(editor.find<CObject>("ui.offline-switch.ui-param-dynamic#1"), nullptr)
        << "one proxy per bridge, however the path is written";

    // The parameter starts at 0, so the frame starts hidden; the change reaches the editor only
    // when it polls.
    instance.product.edit("host-offline", { 1 });
    editor.poll();
    EXPECT_FALSE(frame->getAttrBool("is-hidden"));
    EXPECT_EQ(str(editor.find<CObject>("ui.online-mark")->getAttrString("state")), "online");
    instance.product.edit("host-offline", { 0 });
    editor.poll();
    EXPECT_TRUE(frame->getAttrBool("is-hidden"));
}

TEST_F(StateSwitchTest, ValuesRoundHalfAwayFromZero)
{
    addSimpleSwitch("round", { state("zero", "0", "^round-mark", { { "state", "zero" } }),
                               state("minus", "-1", "^round-mark", { { "state", "minus" } }),
                               state("one", "1", "^round-mark", { { "state", "one" } }),
                               state("other", "", "^round-mark", { { "state", "none" } }) });
    // Half values round away from zero: -0.5 becomes -1 and 0.5 becomes 1, while 0.4 and -0.4 both
    // become 0; 7 matches no state, so the default applies.
    const std::pair<const char*, const char*> cases[] = {
        { "0.4", "zero" }, { "-0.5", "minus" }, { "0.5", "one" }, { "-0.4", "zero" }, { "7", "none" },
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(messageOf(setValue("round", value)), "");
        EXPECT_EQ(markOf("round"), expected) << value;
    }
}

TEST_F(StateSwitchTest, ExpressionsFollowTheGrammar)
{
    // With nothing before '=' the simple value is tested; '!' negates the list; spaces separate
    // alternatives; "0x", "#" and "$" all read 10 as sixteen; '&' needs every condition, a
    // trailing one included; '|' needs any group; "==" reads as '='.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "=!1", "2", true },
        { "=!1", "1", false },
        { "*simple-value*!=1", "2", true },
        { "*simple-value*!=1", "1", false },
        { "*simple-value*!=!1", "1", false },
        { "1 2 3", "2", true },
        { "1 2 3", "4", false },
        { "0x10", "16", true },
        { "#10", "16", true },
        { "$10", "16", true },
        { "-3", "-3", true },
        { "1&", "1", true },
        { "1&2", "1", false },
        { "5|1", "1", true },
        { "*simple-value*[0]=1", "1", true },
        { "*simple-value*==1", "1", true },
    };
    for (const auto& [expression, value, expected] : cases)
        EXPECT_EQ(holds(expression, value), expected) << expression << " with " << value;
}

TEST_F(StateSwitchTest, AllHoldingStatesApplyInOrderAndTheDefaultOnlyWhenNoneHolds)
{
    // At value 0 both "first" and "second" hold; they apply in order, so "second" overwrites
    // "state", while the "first" attribute set by "first" stays.
    addSimpleSwitch("both", { state("first", "0", "^both-mark", { { "state", "first" }, { "first", "1" } }),
                              state("second", "0 1", "^both-mark", { { "state", "second" } }),
                              state("fallback", "", "^both-mark", { { "fallback", "1" } }) });
    EXPECT_EQ(markOf("both"), "second");
    EXPECT_EQ(markOf("both", "first"), "1");
    EXPECT_EQ(markOf("both", "fallback"), "") << "the default state stays out while a state holds";

    // Value 3 matches neither list, so only now does the default apply.
    EXPECT_EQ(messageOf(setValue("both", "3")), "");
    EXPECT_EQ(markOf("both", "fallback"), "1");
}

TEST_F(StateSwitchTest, BadStatesFailTheSwitchWithTheirMessage)
{
    // The switch has no bridge, so "a=" finds no default bridge; an empty state-attrs together
    // with an empty tag, and "if" in state-attrs, are build errors too.
    const std::tuple<CNode, const char*> cases[] = {
        { state("s", "a=1 !2", "", { { "x", "1" } }), "The '!' sign is only allowed before the list of values: '1 !2'" },
        { state("s", "a=1 x", "", { { "x", "1" } }), "Invalid integer value 'x'" },
        { state("s", "a=", "", { { "x", "1" } }), "Default bridge name is not set." },
        { state("s", "a=1=2", "", { { "x", "1" } }), "Invalid 'if' attribute syntax." },
        { state("s", "|", "", { { "x", "1" } }), "Condition group list cannot be empty: '|'" },
        { state("s", "&|a=1", "", { { "x", "1" } }), "Condition list cannot be empty: '&'" },
        { state("s", "a=1", "", {}), "Both state-attrs and state-tag are empty in ui.failing.s" },
        { state("s", "a=1", "", { { "if", "1" } }), "Reserved attribute name specified in state-attrs in ui.failing.s" },
    };
    for (const auto& [node, expected] : cases) {
        // Each switch is built straight under "ui" and must fail with the message, leaving no
        // "ui.failing" behind.
        EXPECT_EQ(messageOf(buildNode(*editor.ui, { "ui:state-switch", "failing", {}, { node } })), expected);
        EXPECT_EQ(editor.find<CObject>("ui.failing"), nullptr);
    }
}

TEST_F(StateSwitchTest, AStateTagReplacesTheTargets)
{
    editor.add({ "core:object", "slot", { { "mark", "original" } }, {} });
    // All three states replace "^slot" with a new object of their tag; the switch's "target"
    // attribute names the slot.
    addSimpleSwitch("tagged", { state("list", "1", "", {}, "ui:value-list-manual"),
                                state("broken", "2", "", {}, "no:such-tag"),
                                state("plain", "", "", {}, "core:object") },
                    { { "target", "^slot" } });
    CObject* slot = editor.find<CObject>("ui.slot");
    EXPECT_EQ(str(slot->getTag()), "core:object");
    // The value starts at 0, so the default "plain" applies and a new core:object replaces the
    // slot, losing "mark".
    EXPECT_EQ(str(slot->getAttrString("mark")), "") << "the default state's tag made a new object";

    EXPECT_EQ(messageOf(setValue("tagged", "1")), "");
    EXPECT_NE(editor.find<CValueList>("ui.slot"), nullptr);
    EXPECT_EQ(messageOf(setValue("tagged", "0")), "");
    EXPECT_EQ(str(editor.find<CObject>("ui.slot")->getTag()), "core:object");

    // An unknown tag fails the value write itself, and the object already in the slot is kept.
    EXPECT_EQ(messageOf(setValue("tagged", "2")), "Unknown state tag 'no:such-tag'.");
    EXPECT_EQ(str(editor.find<CObject>("ui.slot")->getTag()), "core:object") << "the target stays";
}

} // namespace
