// The product editor's buttons against a real instance: bypass and residue switch their
// parameters with one undo step per click and follow the host without writing back; the A/B
// button swaps the plug-in's two states and recolours its labels, the copy button copies the
// current state into the other one; and pictures of the buttons in their states.

#include "UI/Controls/Buttons/ButtonTestSupport.h"

#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Controls/Knobs/CKnob.h"

namespace zel::test {

namespace {

class ProductButtonsTest : public CButtonTest {
protected:
    template <typename T = CButton>
    T& button(const char* path)
    {
        T* found = editor->find<T>((std::string("ui.main-window.") + path).c_str());
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    std::string labelColour(const char* label)
    {
        return str(editor->find<CView>((std::string("ui.main-window.window-title.ab.labels.") + label).c_str())
                       ->getAttrString("color"));
    }
};

} // namespace

TEST_F(ProductButtonsTest, BypassAndResidueSwitchWithOneUndoStepEachAndFollowTheHost)
{
    struct Case {
        const char* path;
        const char* param;
    } cases[] = { { "out-panel.bypass", "bypass-enable" }, { "clipper-panel.residue", "modPlinkar.residue" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CButton& b = button(c.path);
        EXPECT_FALSE(b.isViewDisabled());
        EXPECT_FALSE(b.isActive());
        const std::size_t before = historySize();
        click(b);
        EXPECT_TRUE(b.isActive());
        EXPECT_EQ(plain(c.param), 1.0);
        EXPECT_EQ(historySize(), before + 1);
        click(b);
        EXPECT_FALSE(b.isActive());
        EXPECT_EQ(plain(c.param), 0.0);
        EXPECT_EQ(historySize(), before + 2);

        automate(c.param, 1.0);
        EXPECT_TRUE(b.isActive());
        EXPECT_TRUE(b.isStateActive(CString("active")));
        EXPECT_EQ(historySize(), before + 2) << "nothing written back";
    }
    editor->paintMainWindow("editor-buttons-on.png");
}

// The switches show the channel group the editor shows, as the knobs beside them do; the
// bypass has one value for every group.
TEST_F(ProductButtonsTest, TheSwitchesFollowTheShownChannelGroup)
{
    CButton& residue = button("clipper-panel.residue");
    CButton& bypass = button("out-panel.bypass");
    instance.product.param(kHardness).setValue(2, nullptr, nullptr, 80.0);
    instance.product.param("modPlinkar.residue").setValue(2, nullptr, nullptr, 1.0);
    automate("bypass-enable", 1.0);
    EXPECT_FALSE(residue.isActive()) << "group 0 has the residue off";

    ASSERT_EQ(messageOf(editor->root->findObjectByPath(CString("ui.groupsel"))
                            ->setAttrString(CString("group-index"), CString("2"), true)),
              "");
    editor->pollLink();
    auto& hardness = *editor->find<CKnob>("ui.main-window.fr-clip.hardness.knob-base");
    EXPECT_EQ(hardness.getController()->getParam()->getValue(0)[0], 80.0) << "the knob shows group 2";
    EXPECT_TRUE(residue.isActive()) << "the switch shows group 2";
    EXPECT_TRUE(bypass.isActive());

    // A click switches the shown group's residue only.
    click(residue);
    EXPECT_FALSE(residue.isActive());
    EXPECT_EQ(plain("modPlinkar.residue"), 0.0);
    EXPECT_EQ(instance.product.values("modPlinkar.residue", 2)[0], 0.0);
}

TEST_F(ProductButtonsTest, TheABButtonSwapsTheTwoStatesAndTheCopyButtonCopiesTheCurrentOne)
{
    auto& ab = button<CButtonAB>("window-title.ab");
    CButton& copy = button("window-title.ab-copy");
    EXPECT_FALSE(ab.isViewDisabled()) << "the plug-in control listens";
    // A compact picture button takes its picture's size: the pill is 30 x 18 units.
    EXPECT_EQ(ab.getAttrInt("compact-width"), 30);
    EXPECT_EQ(ab.getAttrInt("compact-height"), 18);
    EXPECT_TRUE(ab.isStateA());
    EXPECT_EQ(labelColour("a"), "Selection");
    EXPECT_EQ(labelColour("b"), "ButtonAB");
    editor->paintMainWindow("editor-buttons-a.png");

    // A: hardness 30 %, copied into B; then A moves on to 60 %.
    automate(kHardness, 0.3);
    click(copy);
    automate(kHardness, 0.6);

    click(ab);
    EXPECT_FALSE(ab.isStateA());
    EXPECT_EQ(plain(kHardness), 0.3) << "B holds the copy";
    EXPECT_EQ(plain("ab-state"), 1.0);
    EXPECT_EQ(labelColour("a"), "ButtonAB");
    EXPECT_EQ(labelColour("b"), "Selection");
    EXPECT_TRUE(ab.isStateActive(CString("b-state")));
    EXPECT_TRUE(copy.isStateActive(CString("b-state")));
    EXPECT_EQ(str(copy.getAttrString("title-a")), "B") << "the copy button reads B to A";
    editor->paintMainWindow("editor-buttons-b.png");

    automate(kHardness, 0.75);
    click(ab);
    EXPECT_TRUE(ab.isStateA());
    EXPECT_EQ(plain(kHardness), 0.6) << "A as it was left";
    EXPECT_EQ(plain("ab-state"), 0.0);
    EXPECT_FALSE(copy.isStateActive(CString("b-state")));
    click(ab);
    EXPECT_EQ(plain(kHardness), 0.75) << "B as it was left";
}

// A state change that reaches the A/B parameter from elsewhere only updates the display.
TEST_F(ProductButtonsTest, TheABParameterFromElsewhereOnlyMovesTheDisplay)
{
    auto& ab = button<CButtonAB>("window-title.ab");
    automate(kHardness, 0.3);
    for (const auto& [value, isA] : { std::pair { 1.0, false }, { 0.0, true } }) {
        automate("ab-state", value);
        EXPECT_EQ(ab.isStateA(), isA) << value;
        EXPECT_EQ(plain(kHardness), 0.3) << "nothing swapped";
    }
}

} // namespace zel::test
