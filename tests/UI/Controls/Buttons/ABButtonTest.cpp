// The A/B button beside the product's plug-in control: the A/B parameter's rounding, a click
// without a proxy, a copy button made after the button, and the disabled look while the
// plug-in control listens to no registry.

#include "ButtonTestSupport.h"

#include "Audio/AudioParamDef.h"
#include "Core/Application.h"
#include "UI/Controls/Buttons/CButtonAB.h"

namespace zel::test {

namespace {

// Fixture that builds extra A/B buttons straight into the main window, next to the A/B button the
// product already places in the window title.
class ABButtonTest : public CButtonTest {
protected:
    // An A/B button "ab2" of the main window with its labels and the given children.
    CButtonAB* addABButton(const char* copyPath, std::vector<CNode> children = {})
    {
        // The captions are appended after any children the caller passes, so ".labels.a" and
        // ".labels.b" exist for colourOf and for the press test.
        children.push_back({ "ui:view", "labels", {},
                             { { "ui:caption", "a", { { "title", "A" } }, {} }, { "ui:caption", "b", { { "title", "B" } }, {} } } });
        // A view state named "b-state" that changes only inner-spread, set to 0. The copy-button
        // test gives the copy the same state and checks it by name.
        children.push_back({ "ui:view-state", "b-state", { { "state-name", "b-state" }, { "state-attrs", "inner-spread" },
                                                            { "inner-spread", "0" } }, {} });
        // The cast yields null unless the built node is a CButtonAB, and every caller checks that
        // with ASSERT_NE. An empty copyPath gives no copy button. "^late-copy" names a "late-copy"
        // node that is built later.
        return dynamic_cast<CButtonAB*>(add({ "ui:button-ab", "ab2",
                                              { { "placement", "overlay" }, { "width", "30" }, { "height", "16" },
                                                { "copy-button-path", copyPath } },
                                              children }));
    }
    // Builds the node under "ui.main-window" and fails the test, without stopping it, on any build
    // message. made starts null, so a build that makes nothing returns null.
    CObject* add(const CNode& node)
    {
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*window, node, &made)), "");
        return made;
    }
    // Reads the "color" attribute of one caption. The tests expect "Selection" on the caption of
    // the current state and "ButtonAB" on the other one.
    std::string colourOf(CButtonAB& button, const char* label)
    {
        return str(button.findObjectByPath(CString(".labels.") + CString(label))->getAttrString("color"));
    }
};

} // namespace

// Looks up the A/B parameter's definition in the shared root before checking how the title-bar
// button rounds its value.
TEST_F(ABButtonTest, TheParameterShowsBFromHalfAUnit)
{
    // Global, so that the processing graph registers it and the editor can follow it.
    const auto* definition =
        dynamic_cast<const CAudioParamDef*>(getSharedRoot()->findObjectByPath(CString("audio.modMain.ab-state")));
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->getInfo().isGlobal);
    EXPECT_FALSE(definition->getInfo().isStorable);
    auto* ab = editor->find<CButtonAB>("ui.main-window.window-title.ab");
    ASSERT_NE(ab, nullptr);
    // Traced: 0.4 gives A, 0.5 and 1.0 give B, and the final 0.0 gives A again. So B starts at
    // half a unit, and the last case also checks the way back.
    for (const auto& [value, isA] : { std::pair { 0.4, true }, { 0.5, false }, { 1.0, false }, { 0.0, true } }) {
        automate("ab-state", value);
        EXPECT_EQ(ab->isStateA(), isA) << value;
    }
}

// Without the proxy the display still toggles and the states are still swapped.
TEST_F(ABButtonTest, TwoClicksWithoutAProxySwapTwiceAndEndInA)
{
    // Built with no copy button while the fixture's plug-in control is still in place, so the view
    // is expected to be enabled.
    CButtonAB* ab = addABButton("");
    ASSERT_NE(ab, nullptr);
    EXPECT_FALSE(ab->isViewDisabled());
    // Hardness 0.3 is taken into the shadow preset, and then the live value moves to 0.6. The two
    // states now differ, so a swap shows up in the plain value.
    automate(kHardness, 0.3);
    instance.product.master->updateShadowPreset();
    automate(kHardness, 0.6);

    // First click: the button leaves A, and hardness takes the shadow's 0.3. "ab-state" stays 0
    // because no proxy writes the parameter.
    click(*ab);
    EXPECT_FALSE(ab->isStateA());
    EXPECT_EQ(plain(kHardness), 0.3) << "on-ab swapped";
    EXPECT_EQ(plain("ab-state"), 0.0) << "no proxy, no write";
    EXPECT_EQ(colourOf(*ab, "b"), "Selection");
    // The second click swaps back: hardness returns to 0.6, caption a takes "Selection" and
    // caption b goes back to "ButtonAB".
    click(*ab);
    EXPECT_TRUE(ab->isStateA());
    EXPECT_EQ(plain(kHardness), 0.6);
    EXPECT_EQ(colourOf(*ab, "a"), "Selection");
    EXPECT_EQ(colourOf(*ab, "b"), "ButtonAB");
}

TEST_F(ABButtonTest, ACopyButtonMadeLaterShowsTheStateOnceReady)
{
    // The copy path names a node that does not exist yet. One click puts the button in B before
    // the copy is built.
    CButtonAB* ab = addABButton("^late-copy");
    ASSERT_NE(ab, nullptr);
    click(*ab);
    ASSERT_FALSE(ab->isStateA());
    // The copy has the same "b-state" view state as the button's own. Built while the button shows
    // B, it is expected to show "b-state" at once.
    auto* copy = dynamic_cast<CButton*>(
        add({ "ui:button-base", "late-copy", { { "placement", "overlay" }, { "width", "30" }, { "height", "16" } },
              { { "ui:view-state", "b-state", { { "state-name", "b-state" }, { "state-attrs", "inner-spread" }, { "inner-spread", "0" } }, {} } } }));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isStateActive(CString("b-state")));
    // Clicking back to A clears the copy's "b-state", so the copy keeps following once it has been
    // found.
    click(*ab);
    EXPECT_FALSE(copy->isStateActive(CString("b-state")));
}

TEST_F(ABButtonTest, PushedLabelsMoveWithThePicture)
{
    CButtonAB* ab = addABButton("");
    ASSERT_NE(ab, nullptr);
    CAttrMap params;
    // A bare press with an empty parameter map. Caption a is then expected to carry the pressed
    // border "LT1 BR-1".
    ASSERT_EQ(messageOf(ab->runEvent(CString("mouse-press"), params)), "");
    EXPECT_EQ(str(ab->findObjectByPath(CString(".labels.a"))->getAttrString("outer-border")), "LT1 BR-1");
    // A cancel instead of a release: caption b's border is empty again and the state stays A.
    ASSERT_EQ(messageOf(ab->runEvent(CString("mouse-cancel"), params)), "");
    EXPECT_EQ(str(ab->findObjectByPath(CString(".labels.b"))->getAttrString("outer-border")), "");
    EXPECT_TRUE(ab->isStateA()) << "a cancelled click swaps nothing";
}

TEST_F(ABButtonTest, WithoutAListeningPluginControlTheButtonShowsDisabled)
{
    // Releases the fixture's plug-in control and builds a new one with an empty registry. A
    // control exists, but it follows no registry.
    editor->root->findObjectByPath(CString("ui.plugin-control"))->release();
    ASSERT_NE(addPluginControl("plugin-control", ""), nullptr);
    CButtonAB* ab = addABButton("");
    ASSERT_NE(ab, nullptr);
    EXPECT_TRUE(ab->isViewDisabled());
}

// With no "ui.plugin-control" at all, building has to fail.
TEST_F(ABButtonTest, WithoutThePluginControlTheButtonFailsToStart)
{
    editor->root->findObjectByPath(CString("ui.plugin-control"))->release();
    CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
    // "ab3" has no attributes or children, so the expected failure comes only from the missing
    // plug-in control. The message must name that path, and no "ab3" child may be left in the
    // window.
    const std::string message = messageOf(buildNode(*window, { "ui:button-ab", "ab3", {}, {} }));
    EXPECT_NE(message.find("ui.plugin-control"), std::string::npos) << message;
    EXPECT_EQ(window->findChild(CString("ab3")), nullptr);
}

} // namespace zel::test
