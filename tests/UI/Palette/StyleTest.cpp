// The style: its fourteen attributes from the palette's switch colours and the global switches.

#include "PaletteFixture.h"

#include "UI/Palette/Style.h"

using namespace zel;
using namespace zel::test;

namespace {

// The derived attributes, in the order the style sets them, as text (numbers with four decimals).
Texts styleAttrs(const CObject& style)
{
    // A fixed order, so a whole result compares as a single list.
    Texts out;
    for (const char* name : { "title-frame-spread", "title-frame-caption-border", "title-frame-spread-overlays",
             "meter-inner-border", "meter-inner-border-spread", "meter-inner-border-spread2", "is-global-light-hidden",
             "is-shadow-hidden", "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
             "overlay-texture-opacity-bg", "panel-color", "panel-gradient-color" })
        out.push_back(str(style.getAttrString(name)));
    return out;
}

class StyleTest : public PaletteFixture {
protected:
    // Adds a style named 'style' with the given global switches; tests that add more than one
    // release the previous style first.
    CObject* addStyle(Attrs switches) { return editor.add({ "ui:style", "style", std::move(switches), {} }); }

    void setBrightness(const char* name, const char* value)
    {
        // Sets the brightness through the attribute, as an edit would, so styles already made
        // follow it.
        ASSERT_EQ(messageOf(color(name)->setAttrString(CString("brightness"), CString(value), true)), "");
    }
};

} // namespace

TEST_F(StyleTest, TheProductDefaults)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    // All three switches off, with the palette's described colours.
    CObject* style = addStyle({ { "ui-shadows", "false" }, { "ui-spotlight", "false" }, { "ui-textures", "false" } });
    EXPECT_EQ(styleAttrs(*style),
        (Texts { "1", "B5.5", "-1", "0", "2", "4", "1", "1", "0.0000", "0.0000", "0.0000", "0.0000", "Panel",
            "RealisticPanelGradient" }));
}

TEST_F(StyleTest, SwitchesCombine)
{
    // FlatPanels at exactly 0 turns flat panels off. MeterInnerBorder at 10 moves
    // meter-inner-border and its two spreads from the default 0, 2, 4 to 1, 3, 5 in both cases
    // below.
    setParam(
        paletteBlock({ { "FlatPanels", 0.0, 0.5, 1.0, 0x454545 }, { "MeterInnerBorder", 10.0, 0.5, 1.0, 0x454545 } }));
    palette = buildPalette();
    struct Case {
        Attrs switches;
        Texts expected;
    };
    const Case cases[] = {
        // Flat panels off (brightness exactly 0), spotlight and shadows on, textures off.
        { { { "ui-shadows", "1" }, { "ui-spotlight", "1" }, { "ui-textures", "0" } },
            { "1", "B5.5", "-1", "1", "3", "5", "0", "0", "0.6600", "0.3300", "0.3300", "0.0000", "RealisticPanel",
                "RealisticPanelGradient" } },
        // Textures on, no spotlight.
        { { { "ui-shadows", "0" }, { "ui-spotlight", "0" }, { "ui-textures", "1" } },
            { "1", "B5.5", "-1", "1", "3", "5", "1", "1", "1.0000", "0.0000", "1.0000", "1.0000", "Panel",
                "PanelGradient" } },
    };
    for (const Case& c : cases) {
        CObject* style = addStyle(c.switches);
        EXPECT_EQ(styleAttrs(*style), c.expected);
        // Released before the next case adds another style named 'style'.
        style->release();
    }

    // Textures with flat panels on.
    setBrightness("FlatPanels", "60");
    CObject* style = addStyle({ { "ui-textures", "true" } });
    // With flat panels on, texture opacity is 0.75 instead of the 1 seen with them off.
    EXPECT_EQ(style->getAttrDouble("overlay-texture-opacity"), 0.75);
    EXPECT_EQ(str(style->getAttrString("panel-color")), "Panel");
    EXPECT_EQ(str(style->getAttrString("panel-gradient-color")), "PanelGradient");
}

TEST_F(StyleTest, AChangedSwitchColourRestylesThroughThePalette)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    CObject* style = addStyle({ { "ui-shadows", "false" } });
    // Raising LargerPanelBorder from -5 to 60 changes the style already made: the title-frame
    // values go from 1, B5.5, -1 to 0.25, B4, -1.75.
    setBrightness("LargerPanelBorder", "60");
    EXPECT_EQ(str(style->getAttrString("title-frame-spread")), "0.25");
    EXPECT_EQ(str(style->getAttrString("title-frame-caption-border")), "B4");
    EXPECT_EQ(str(style->getAttrString("title-frame-spread-overlays")), "-1.75");

    // A global switch rebuilds too.
    ASSERT_EQ(messageOf(style->setAttrString(CString("ui-shadows"), CString("true"), true)), "");
    // Shadows on: is-shadow-hidden goes from 1 to 0.
    EXPECT_EQ(str(style->getAttrString("is-shadow-hidden")), "0");
}

TEST_F(StyleTest, WithoutSwitchColoursFlatPanelsAreOn)
{
    setParam(paletteBlock({}));
    // A palette with no colours, so the style finds none of its switch colours.
    editor.add({ "ui:dynamic-palette", "palette", { { "color-list", ".color-list" } },
        { { "ui:value-list-manual", "color-list", {}, {} } } });
    // ui-flat-meters alone gives the same values as the defaults test.
    CObject* style = addStyle({ { "ui-flat-meters", "true" } });
    EXPECT_EQ(styleAttrs(*style),
        (Texts { "1", "B5.5", "-1", "0", "2", "4", "1", "1", "0.0000", "0.0000", "0.0000", "0.0000", "Panel",
            "RealisticPanelGradient" }));
}
