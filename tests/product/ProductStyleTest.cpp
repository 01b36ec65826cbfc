// The product's look switches and disabled states: the user's switches and the palette's
// switch colours reach, through the style object, the views that link to it; a selector whose
// parameter turns inactive shows disabled until the parameter is back.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/SharedAttribute.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Buttons/CButton.h"

namespace zel::test {

namespace {

class ProductStyleTest : public CParamControlTest {
protected:
    std::string attr(const char* path, const char* name)
    {
        CObject* object = editor->root->findObjectByPath(CString(path));
        EXPECT_NE(object, nullptr) << path;
        return object ? str(object->getAttrString(name)) : std::string();
    }
    void setGlobal(const char* name, const char* value)
    {
        auto* shared = editor->find<CSharedAttribute>((std::string("ui.global-data.") + name).c_str());
        ASSERT_NE(shared, nullptr) << name;
        ASSERT_EQ(messageOf(shared->setAttrString(CString(name), CString(value), true)), "");
    }
};

} // namespace

TEST_F(ProductStyleTest, TheUsersSwitchesReachTheViewsThatLinkToTheStyle)
{
    const char* light = "ui.main-window.clipper-panel.overlay-global-light";
    const char* gradient = "ui.main-window.out-panel.gradient-base";
    // The product's defaults: the light on, flat panels (no gradient).
    EXPECT_EQ(attr("ui.style", "is-global-light-hidden"), "0");
    EXPECT_EQ(attr(light, "is-hidden"), "0");
    EXPECT_EQ(std::stod(attr(gradient, "draw-opacity")), 0.0);

    setGlobal("ui-spotlight", "false");
    EXPECT_EQ(attr(light, "is-hidden"), "1");
    setGlobal("ui-spotlight", "true");
    EXPECT_EQ(attr(light, "is-hidden"), "0");

    // The flat-panels colour dimmed to 0 brightness turns the panels' gradient on, softened
    // under the light.
    CObject* flat = editor->root->findObjectByPath(CString("ui.palette.FlatPanels"));
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(messageOf(flat->setAttrString(CString("brightness"), CString("0"), true)), "");
    EXPECT_NEAR(std::stod(attr(gradient, "draw-opacity")), 0.66, 1e-9);
    setGlobal("ui-spotlight", "false");
    EXPECT_NEAR(std::stod(attr(gradient, "draw-opacity")), 1.0, 1e-9);
    setGlobal("ui-spotlight", "true"); // the user's setting as the other tests expect it
}

// The preset selector stands for both quick selectors (the colour-scheme one is the same class
// with the same slot in the settings window).
TEST_F(ProductStyleTest, ASelectorWhoseParameterIsInactiveShowsDisabled)
{
    auto* selector = editor->find<CButton>("ui.main-window.preset-selector");
    auto* title = editor->find<CUIParam>("ui.main-window.preset-selector.ui-param-title");
    ASSERT_TRUE(selector && title);
    EXPECT_FALSE(selector->isViewDisabled());
    ASSERT_EQ(messageOf(title->setAttrInt(CString("element"), -1, true)), "");
    EXPECT_TRUE(selector->isViewDisabled());
    ASSERT_EQ(messageOf(title->setAttrInt(CString("element"), 0, true)), "");
    EXPECT_FALSE(selector->isViewDisabled());

    // "is-disabled" on its own still disables it, and lifting it enables it again.
    ASSERT_EQ(messageOf(selector->setAttrInt(CString("is-disabled"), 1, true)), "");
    EXPECT_TRUE(selector->isViewDisabled());
    ASSERT_EQ(messageOf(selector->setAttrInt(CString("is-disabled"), 0, true)), "");
    EXPECT_FALSE(selector->isViewDisabled());
}

} // namespace zel::test
