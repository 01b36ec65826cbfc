// The parameter group controller against a product instance, whose groups are named
// "STEREO", "G-2", ... by its group-names parameter: a copy from another channel group and a
// reset of the current one, each one undo entry named after what it did, and the texts and
// references that make it do nothing.

#include "UI/Binding/UIParamTestSupport.h"

#include "UI/Controls/Knobs/CParamGroupController.h"

using namespace zel;
using namespace zel::test;

namespace {

class GroupControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.addBridge("hardness-bridge", kHardnessParam);
        editor.addBridge("ingain-bridge", kIngainParam);
        editor.add({ "ui:param-group-selector", "groupsel", { { "group-index", "0" } }, {} });
        // Writes group 2 (index 1) of both parameters.
        editor.add({ "test:owner",
                     "writer",
                     {},
                     { { "ui:ui-param", "hardness", { { "bridge", "ui.hardness-bridge" }, { "group-selector", "1" } }, {} },
                       { "ui:ui-param", "ingain", { { "bridge", "ui.ingain-bridge" }, { "group-selector", "1" } }, {} } } });
        editor.find<CUIParam>("ui.writer.hardness")->setRealValue(0, -1, valuesOf(0.25));
        editor.find<CUIParam>("ui.writer.ingain")->setRealValue(0, -1, valuesOf(6.0));
        editor.poll();
        historyBefore = editor.history().size();
    }

    CParamGroupController* addController(const char* name, const char* title,
                                          const char* selector = "ui.groupsel")
    {
        editor.add({ "ui:param-group-controller",
                     name,
                     { { "group-selector", selector }, { "interface-client", "ui.interface-client" }, { "title", title } },
                     { { "core:object", "item", { { "bridge", "ui.hardness-bridge" } }, {} },
                       { "core:object", "item", { { "bridge", "ui.ingain-bridge" } }, {} },
                       { "core:object", "item", { { "bridge", "ui.no-such-bridge" } }, {} } } });
        return editor.find<CParamGroupController>((std::string("ui.") + name).c_str());
    }

    // Runs the event; returns the history entries it added.
    Texts run(CObject& controller, const char* event, const char* text = nullptr)
    {
        editor.connector->sent.clear();
        CAttrMap params;
        if (text)
            params.getOrAdd("text").setString(CString(text));
        EXPECT_EQ(messageOf(controller.runEvent(CString(event), params)), "");
        editor.poll();
        const Texts all = editor.history();
        return Texts(all.begin() + std::ptrdiff_t(std::min(historyBefore, all.size())), all.end());
    }

    CLinkedInstance instance;
    CUIEditor editor { instance };
    std::size_t historyBefore = 0;
};

TEST_F(GroupControllerTest, ACopyIntoTheCurrentGroupIsOneEntry)
{
    CParamGroupController* controller = addController("param-group-controller", "");
    EXPECT_EQ(run(*controller, "copy-group-from", "Copy from;2"), Texts { "Group G-2 to STEREO copy" });
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 0), Values { 0.25 });
    EXPECT_EQ(instance.product.values("modPlinkar.ingain", 0), Values { 6.0 });
}

TEST_F(GroupControllerTest, TheTitleNamesTheSetInBothEntries)
{
    CParamGroupController* controller = addController("uicolor-controller", "UI color");
    EXPECT_EQ(run(*controller, "copy-group-from", "a;b;2"), Texts { "Group G-2 to STEREO copy (UI color)" });
    historyBefore = editor.history().size();
    EXPECT_EQ(run(*controller, "reset-group"), Texts { "UI color (STEREO) reset" });
}

TEST_F(GroupControllerTest, AResetRestoresTheDefaultsOfTheCurrentGroupOnly)
{
    CParamGroupController* controller = addController("param-group-controller", "");
    run(*controller, "copy-group-from", "2");
    historyBefore = editor.history().size();
    EXPECT_EQ(run(*controller, "reset-group"), Texts { "Group STEREO reset" });
    EXPECT_NE(instance.product.values("modPlinkar.hardness", 0), Values { 0.25 });
    EXPECT_EQ(instance.product.values("modPlinkar.hardness", 1), Values { 0.25 }) << "the source group keeps its value";
}

TEST_F(GroupControllerTest, TextsThatNameNoOtherGroupDoNothing)
{
    CParamGroupController* controller = addController("param-group-controller", "");
    for (const char* text : { "0", "-1", "abc", "Copy; 3", "", "1", "Copy from;1" }) {
        EXPECT_TRUE(run(*controller, "copy-group-from", text).empty()) << text;
        EXPECT_TRUE(editor.connector->sent.empty()) << text << ": no undo record either";
    }
}

TEST_F(GroupControllerTest, UnresolvedReferencesLeaveTheHistoryAlone)
{
    CParamGroupController* controller = addController("param-group-controller", "", "ui.no-such-selector");
    EXPECT_TRUE(run(*controller, "copy-group-from", "2").empty());
    EXPECT_TRUE(run(*controller, "reset-group").empty());
    EXPECT_TRUE(editor.connector->sent.empty());
}

TEST_F(GroupControllerTest, AnotherControllersSetIsTakenOverAndABridgeChildWins)
{
    addController("first", "");
    editor.add({ "ui:param-group-controller",
                 "second",
                 { { "group-selector", "ui.groupsel" }, { "interface-client", "ui.interface-client" } },
                 { { "core:object", "item", { { "object", "ui.first" } }, {} },
                   { "core:object", "item", { { "bridge", "ui.hardness-bridge" }, { "object", "ui.first" } }, {} },
                   { "core:object", "item", { { "object", "ui.groupsel" } }, {} } } });
    auto* second = editor.find<CParamGroupController>("ui.second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getBridgeCount(), 4) << "three copies and one bridge";
    EXPECT_EQ(run(*second, "copy-group-from", "2"), Texts { "Group G-2 to STEREO copy" });
    EXPECT_EQ(instance.product.values("modPlinkar.ingain", 0), Values { 6.0 });
}

} // namespace
