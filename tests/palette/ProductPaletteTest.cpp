// The product's palette: its description builds, lists its colours under the nine group
// titles, holds every colour the editor names, and its embedded default block is palette data.

#include "PaletteFixture.h"

#include "Core/Application.h"

using namespace zel;
using namespace zel::test;

namespace {

class ProductPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureProduct();
        ASSERT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
        // The editor's link finds its instance through this root attribute.
        ASSERT_EQ(messageOf(root->setAttrPtr("BaseConnectorRootPtr", &instance.product.root, false)), "");
        ASSERT_EQ(messageOf(root->loadXMLData(CString("UserInterface.xml"), true)), "");
        palette = dynamic_cast<CDynamicPalette*>(root->findObjectByPath(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
    }

    void TearDown() override
    {
        if (root)
            root->release();
    }

    // The editor's event bridge needs a run loop on its thread.
    CManualClock clock;
    CRunLoop loop { &clock };
    CLinkedInstance instance;
    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
};

} // namespace

TEST_F(ProductPaletteTest, EveryNamedColourExists)
{
    const char* names[] = {
        "Panel", "PanelText", "Border", "Knob", "KnobLabels", "Button", "ButtonText_Active", "Button_ActiveHover",
        "ButtonABIndicator", "PanelBorder", "ScrollerBarNeutral_Hilite", "ScrollerButtonGlyph", "Text", "Action",
        "PeakRed", "Zone1", "Zone2", "Zone3", "HIDIcon", "ListItemMarker", "Selection", "HoveredParagraph", "Hover",
        "Disabled", "DisabledText", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "RealisticPanel",
        "PanelGradient", "RealisticPanelGradient",
    };
    for (const char* name : names)
        EXPECT_NE(palette->findColor(CString(name)), nullptr) << name;
    for (int i = 1; i <= 8; ++i)
        EXPECT_NE(palette->findColor(CString(("Custom" + std::to_string(i)).c_str())), nullptr) << i;
    for (int i = 1; i <= 12; ++i)
        EXPECT_NE(palette->findColor(CString(("CustomSpec" + std::to_string(i)).c_str())), nullptr) << i;

    // The switch colours as the style expects them.
    for (const auto& [name, brightness] : { std::pair { "FlatPanels", 60.0 }, { "LargerPanelBorder", -5.0 },
                                            { "MeterInnerBorder", -5.0 } }) {
        const CDynamicColor* color = palette->findColor(CString(name));
        EXPECT_EQ(color->defaultBrightness, brightness) << name;
        EXPECT_TRUE(color->editableBrightness && color->editableEnabled) << name;
        EXPECT_EQ(color->editableBrightnessMin, -5.0) << name;
        EXPECT_EQ(color->editableBrightnessMax, 60.0) << name;
    }
    // The hover modifier reaches the hoverable colours.
    EXPECT_EQ(palette->findColor(CString("Panel"))->getAttrDouble("hover-brightness"), 6.0);
}

TEST_F(ProductPaletteTest, TheColourListHasTheNineGroups)
{
    const auto* list = dynamic_cast<CValueList*>(root->findObjectByPath(CString("ui.palette.color-list")));
    ASSERT_NE(list, nullptr);
    Texts headers;
    std::int32_t colours = 0;
    for (std::int32_t i = 0; i < list->getValues().count(); ++i) {
        const std::string item = str(list->getValues()[i]);
        const auto bold = item.find("[B]");
        if (bold == std::string::npos)
            ++colours;
        else
            headers.push_back(item.substr(bold + 3, item.find("[/B]") - bold - 3));
    }
    EXPECT_EQ(headers, (Texts { "Base colors", "Action control", "Selection", "Rulers", "Control surface (EQ)", "Knob",
                                "Level meter", "Color modifiers", "Visual features" }));
    EXPECT_GT(colours, 40);
}

TEST_F(ProductPaletteTest, TheDefaultBlockIsPaletteDataWithoutRecords)
{
    CByteBuffer block;
    appDataLocal.readData(CString("uicolor-palette"), block, kAppDataRaw, false);
    const CByteBuffer expected = paletteBlock({});
    ASSERT_EQ(block.getSize(), expected.getSize());
    EXPECT_EQ(std::memcmp(block.getData(), expected.getData(), block.getSize()), 0);
}
