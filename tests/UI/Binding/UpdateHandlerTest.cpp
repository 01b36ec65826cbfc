// The update handler of owners with declared slots: binding by path, activity, the owner
// view's disabled state, and the updates that reach the owner.

#include "UIParamTestSupport.h"

#include "support/LogCapture.h"

using namespace zel;
using namespace zel::test;

namespace {

class UpdateHandlerTest : public ::testing::Test {
protected:
    // Every proxy in these tests reaches the hardness parameter through this one bridge unless
    // another bridge is named.
    void SetUp() override { editor.addBridge("hardness-bridge", kHardnessParam); }

    CSlotViewOwner* addOwner(const char* name, Attrs attrs, std::vector<CNode> proxies)
    {
        editor.add({ "test:slot-view", name, std::move(attrs), std::move(proxies) });
        // The owner is looked up under "ui." plus its name, the path its proxies' names are joined
        // to.
        return editor.find<CSlotViewOwner>((std::string("ui.") + name).c_str());
    }

    static CNode proxy(const char* name, const char* bridge = "ui.hardness-bridge")
    {
        return { "ui:ui-param", name, { { "bridge", bridge } }, {} };
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
};

TEST_F(UpdateHandlerTest, AProxyBindsToTheSlotItsPathNamesAndOthersAreIgnored)
{
    // The slot path ".ui-param-group" is relative to the owner, so only the child proxy of that
    // name binds to slot 0; "other" has no slot.
    CSlotViewOwner* owner = addOwner("selector", { { "slots", ".ui-param-group" } },
                                     { proxy("ui-param-group"), proxy("other") });
    EXPECT_TRUE(owner->isUIParamActive());
    EXPECT_EQ(owner->getSlotParam(0), editor.find<CUIParam>("ui.selector.ui-param-group"));
    EXPECT_FALSE(owner->disabled);
    // Registration reports the owner active once, then one first update of slot 0.
    EXPECT_EQ(owner->journal, (std::vector<std::string> { "activity 1", "update 0 0 0" }));

    // Changes of the bound proxy reach the owner with its slot; the other one's never do.
    owner->journal.clear();
    // Both proxies share the hardness bridge, so the write through "other" changes the bound
    // proxy's value as well, and only slot 0 updates reach the journal.
    editor.find<CUIParam>("ui.selector.other")->setNormValue(0, -1, valuesOf(0.5));
    EXPECT_EQ(owner->journal, (std::vector<std::string> { "update 0 0 1", "update 0 0 1" }));
}

TEST_F(UpdateHandlerTest, AnAbsentSlotDisablesUnlessAllowedOrKeptEnabled)
{
    struct Case {
        const char* name;
        Attrs flags;
        bool active;
        bool disabled;
    };
    // The second slot names a proxy that is never added: strict leaves the owner inactive and
    // disabled, "absent-allowed" makes it active and enabled, "keep-enabled-when-absent" leaves it
    // inactive but enabled.
    const Case cases[] = {
        { "strict", {}, false, true },
        { "allowed", { { "absent-allowed", "true" } }, true, false },
        { "kept", { { "keep-enabled-when-absent", "true" } }, false, false },
    };
    for (const Case& c : cases) {
        // The flags are copied so the slot list can be appended; each case gets its own owner name
        // so their paths never clash.
        Attrs attrs = c.flags;
        attrs.push_back({ "slots", ".ui-param,.ui-param-missing" });
        CSlotViewOwner* owner = addOwner(c.name, attrs, { proxy("ui-param") });
        EXPECT_EQ(owner->isUIParamActive(), c.active) << c.name;
        EXPECT_EQ(owner->disabled, c.disabled) << c.name;
    }
}

TEST_F(UpdateHandlerTest, TheViewsOwnDisabledAttributeWins)
{
    // "is-disabled" keeps the view disabled even though its only slot is bound and active.
    CSlotViewOwner* owner = addOwner("view", { { "slots", ".ui-param" }, { "is-disabled", "true" } }, { proxy("ui-param") });
    EXPECT_TRUE(owner->isUIParamActive());
    EXPECT_TRUE(owner->disabled);
}

TEST_F(UpdateHandlerTest, AProxyThatLosesItsDescriptionDeactivatesTheOwnerOnce)
{
    CSlotViewOwner* owner = addOwner("view", { { "slots", ".ui-param" } }, { proxy("ui-param") });
    owner->journal.clear();
    // The bridge follows nothing: its description is gone at the next check.
    auto* bridge = editor.find<CParamBridge>("ui.hardness-bridge");
    // An empty "param" leaves the bridge without a parameter description.
    EXPECT_EQ(messageOf(bridge->setAttrString("param", CString(), true)), "");
    // The owner notices at the proxy's next update, and reports the change once.
    CUIParam* param = editor.find<CUIParam>("ui.view.ui-param");
    // Calling the handler directly stands in for the proxy's next update; the journal shows one
    // disable and one deactivation, with no update.
    EXPECT_EQ(messageOf(owner->handleUIParam(param, 0, 0)), "");
    EXPECT_FALSE(param->isActive());
    EXPECT_EQ(owner->journal, (std::vector<std::string> { "disabled 1", "activity 0" })) << "and no update";
}

TEST_F(UpdateHandlerTest, ATracingHandlerLogsItsSteps)
{
    // The capture collects every log line written while the owner is built.
    CLogCapture log;
    addOwner("view", { { "slots", ".ui-param,.ui-param-missing" }, { "absent-allowed", "true" }, { "trace", "true" } },
             { proxy("ui-param"), proxy("stray") });
    std::vector<std::string> shown;
    for (const std::string& line : log.lines()) {
        // The proxy's address varies from run to run.
        shown.push_back(line.rfind("performRegisterUIParam 0", 0) == 0 ? line.substr(0, 35) : line);
    }
    // Both slots are registered first, then the bound proxy; the stray proxy is logged as not
    // handled, yet activity checks and a handler call still follow it.
    const std::vector<std::string> expected = {
        "registerUIParam 0 .ui-param",
        "registerUIParam 1 .ui-param-missing",
        "performRegisterUIParam 0 .ui-param ",
        "checkUIParamActivity active=1 disable=0",
        "checkUIParamActivity active=1 disable=0",
        "checkUIParamActivity active=1 disable=0",
        "handleUIParam active=1",
        "performRegisterUIParam NOT HANDLED ui.view.stray",
        "checkUIParamActivity active=1 disable=0",
        "checkUIParamActivity active=1 disable=0",
        "handleUIParam active=1",
    };
    EXPECT_EQ(shown, expected);
}

} // namespace
