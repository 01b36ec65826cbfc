// The product's look switches and disabled states: the user's switches and the palette's
// switch colours reach, through the style object, the views that link to it; a selector with
// no preset to offer, or whose parameter turns inactive, shows disabled until it has one and
// the parameter is back.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/SharedAttribute.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"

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
// with the same slot in the settings window). It offers the programs of the first shared bank,
// which a fresh install has none of: with nothing to offer it shows disabled, as it does while
// its parameter is inactive.
TEST_F(ProductStyleTest, ASelectorWithNothingToOfferOrAnInactiveParameterShowsDisabled)
{
    auto* selector = editor->find<CQuickPresetSelector>("ui.main-window.preset-selector");
    auto* title = editor->find<CUIParam>("ui.main-window.preset-selector.ui-param-title");
    ASSERT_TRUE(selector && title);
    EXPECT_TRUE(selector->isViewDisabled()) << "a fresh install's selector offers nothing";
    EXPECT_EQ(selector->getAttrInt("is-item-list-empty"), 1);

    const auto storeFirstBank = [&](std::vector<std::int32_t> factoryPresets) {
        const CAudioPresetBank& factory = instance.product.master->getFactoryBank();
        CPtrArray<CAudioPresetBank> banks;
        CAudioPresetBank& first = *banks.add();
        for (std::int32_t i : factoryPresets)
            first.appendPresetCopy(factory.getPreset(i));
        CWriteSeqBuffer list;
        CByteBuffer block;
        ASSERT_EQ(messageOf(writeBankList(list, banks)), "");
        ASSERT_EQ(messageOf(list.moveTo(block)), "");
        appDataLocal.writeData(CString("shared-banks"), block, nullptr, kAppDataList);
        editor->loop.pump(); // the entry's listener posts the update
    };
    storeFirstBank({ 1, 2 });
    CStringArray offered;
    selector->getItems(0, offered);
    EXPECT_EQ(offered.count(), 2);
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

    // Emptied, the bank offers nothing again; the entry goes as a fresh install has it.
    storeFirstBank({});
    EXPECT_TRUE(selector->isViewDisabled());
    appDataLocal.writeData(CString("shared-banks"), CByteBuffer(), nullptr, kAppDataList);
}

} // namespace zel::test
