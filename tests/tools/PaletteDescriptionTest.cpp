// The palette as the colour-block writer reads it from a description: references resolved the
// editor's way, copies carrying their parent's values, and the faults it stops the build on;
// and the colour schemes derived from it.

#include "ColorSchemes.h"
#include "PaletteDescription.h"
#include "SourceError.h"

#include <gtest/gtest.h>

#include <string>

using namespace zeltools;

namespace {

std::vector<CPaletteColor> readColours(const std::string& colours)
{
    const std::string source = R"(<zel:data><ui:ui-event-bridge zel:name="ui">
        <core:object zel:name="mods" hover="6"/>
        <ui:dynamic-palette zel:name="palette" contrast="0.5" tone="454545">)"
                               + colours + R"(</ui:dynamic-palette></ui:ui-event-bridge></zel:data>)";
    return readPalette(parseDescription(source, "ui.xml"), "ui.xml");
}

std::string faultOf(const std::string& colours)
{
    try {
        readColours(colours);
    } catch (const CSourceError& error) {
        return error.message();
    }
    return "";
}

} // namespace

TEST(PaletteDescription, ReferencesResolveAndCopiesTakeTheirParentsValues)
{
    const auto colours = readColours(R"(
        <ui:dynamic-color zel:name="Panel" gradient-size="1" tone="{*/^ tone}" contrast="{*/^ contrast}"
                          brightness="-3" opacity="0.35" is-hoverable="true" hover-brightness="{/ui.mods hover}"
                          editable-features="tbc">
          <ui:dynamic-color zel:name="Background" is-copy-parent-color="true">
            <ui:dynamic-color zel:name="Deep" is-copy-parent-color="true"/>
          </ui:dynamic-color>
        </ui:dynamic-color>
        <ui:dynamic-color zel:name="Fade" gradient-size="16" tone="ffffff" tone2="000000" contrast="0.7"/>
        <core:object zel:name="title" title="Not a colour"/>)");
    ASSERT_EQ(colours.size(), 4u);
    for (const CPaletteColor& c : { colours[0], colours[1], colours[2] }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tone, 0x454545u);
        EXPECT_EQ(c.contrast, 0.5);
        EXPECT_EQ(c.brightness, -3.0);
        EXPECT_EQ(c.opacity, 0.35);
        EXPECT_EQ(c.hoverBrightness, 6.0);
        EXPECT_TRUE(c.hoverable);
        EXPECT_TRUE(c.isEditable());
    }
    EXPECT_FALSE(colours[0].copy);
    EXPECT_TRUE(colours[2].copy);
    EXPECT_EQ(colours[2].name, "Deep");
    EXPECT_EQ(colours[2].owner, "Panel");
    EXPECT_EQ(colours[3].owner, "Fade");
    EXPECT_EQ(colours[3].gradientSize, 16);
    EXPECT_EQ(colours[3].tone2, 0x000000u);
    EXPECT_EQ(colours[3].tone3, kNoTone);
    EXPECT_FALSE(colours[3].isEditable());
}

TEST(PaletteDescription, WhatCannotBeReadStopsTheBuild)
{
    EXPECT_EQ(faultOf(R"(<ui:dynamic-color zel:name="A" tone="{/ui.nowhere tone}"/>)"),
              "cannot resolve the reference {/ui.nowhere tone}");
    EXPECT_EQ(faultOf(R"(<ui:dynamic-color zel:name="A" tone="{*/^tone}"/>)"), "cannot resolve the reference {*/^tone}");
    EXPECT_EQ(faultOf(R"(<ui:dynamic-color zel:name="A" opacity="half"/>)"), "opacity is not a number: half");
    EXPECT_EQ(faultOf(R"(<ui:dynamic-color zel:name="A" is-copy-parent-color="true"/>)"),
              "copy colour A has no parent colour");
    EXPECT_THROW(readPalette(parseDescription("<zel:data/>", "ui.xml"), "ui.xml"), CSourceError);
}

TEST(ColorSchemes, TheFirstIsTheDescriptionsOwnAndTheOthersKeepAccentsApartFromGreys)
{
    auto colour = [](std::string name, std::string features, std::uint32_t tone) {
        CPaletteColor c;
        c.name = name;
        c.owner = std::move(name);
        c.features = std::move(features);
        c.tone = tone;
        c.contrast = 0.5;
        return c;
    };
    const CPaletteColor grey = colour("Panel", "tbc", 0x3a3d42);
    const CPaletteColor accent = colour("Action", "tbc", 0xe0a040);
    const CPaletteColor fixed = colour("Panel", "o", 0x3a3d42); // tone not editable

    const auto& names = colorSchemeNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(applyColorScheme(names.front(), grey).tone, grey.tone);
    for (std::string_view scheme : names) {
        SCOPED_TRACE(std::string(scheme));
        EXPECT_EQ(applyColorScheme(scheme, fixed).tone, fixed.tone);
    }
    // Light: a dark grey turns light; the accent keeps its hue and lightness.
    const std::uint32_t light = applyColorScheme("Light", grey).tone;
    EXPECT_GT(light >> 16 & 255, 0xb0u);
    EXPECT_EQ(applyColorScheme("Light", accent).tone, accent.tone);
    // High contrast pushes greys apart and raises the contrast.
    EXPECT_LT(applyColorScheme("High contrast", grey).tone >> 16 & 255, 0x3au);
    EXPECT_EQ(applyColorScheme("High contrast", grey).contrast, 0.7);
    // Warm: blue falls below red in a grey.
    const std::uint32_t warm = applyColorScheme("Warm", grey).tone;
    EXPECT_LT(warm & 255, warm >> 16 & 255);

    // A copy's record sets the colour it stands for: whatever its own name, it takes that
    // colour's treatment (a text on accents keeps its tone, where a grey would turn).
    const CPaletteColor onAccent = colour("ButtonText_Active", "tb", 0x1c1d20);
    CPaletteColor copy = colour("ButtonText_ActiveError", "tb", 0x1c1d20);
    copy.copy = true;
    copy.owner = onAccent.name;
    for (std::string_view scheme : names) {
        SCOPED_TRACE(std::string(scheme));
        EXPECT_EQ(applyColorScheme(scheme, copy).tone, applyColorScheme(scheme, onAccent).tone);
    }
}
