/*
 * Builds the shared setting for the palette tests: a linked product instance and an editor over
 * it, with the palette parameter given its description and a bridge to it. SetUp first empties the
 * palette's stored cache, then adds a test owner holding a proxy UI parameter on that bridge, and
 * setParam writes through this proxy as another editor would. Tests call setParam before
 * buildPalette when the palette should find the data as it is built, and assign the result of
 * buildPalette to palette, which color() then searches. paletteBlock and colorNode make the
 * parameter bytes and the colour descriptions that feed this path.
 */
#pragma once

// An editor tree with the palette parameter's bridge, and a small palette built below it:
// colours of each kind (editable or not, hoverable, gradient, copy, copy-default-from), group
// titles, the colour list and the palette proxy. The palette's cache is cleared first.

#include "Audio/AudioParam.h"
#include "Audio/AudioParamDef.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/ByteBuffer.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Binding/UIParamTestSupport.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"

#include <string>
#include <vector>

namespace zel::test {

// Path of the palette parameter as the bridge names it; SetUp finds its definition under the audio
// path of the same parameter instead.
constexpr const char* kPaletteParam = "plugin.modMain.uicolor-params.palette";

// One record of the palette parameter's block.
struct CPaletteRecord {
    const char* name;
    // Brightness, contrast and opacity are written in this order, eight raw bytes each.
    double brightness;
    double contrast;
    double opacity;
    // Only the first of a record's three tone slots; paletteBlock always fills the other two with
    // kNoTone.
    std::uint32_t tone;
};

// A palette parameter block of the given version with the records and the end mark.
inline CByteBuffer paletteBlock(const std::vector<CPaletteRecord>& records, std::uint32_t version = 1)
{
    // Layout: a 32-bit version, then for each record its name, three 8-byte doubles and three
    // 32-bit tones, then an empty name as the end mark. PaletteTest reads written-back blocks in
    // this same layout.
    CWriteSeqBuffer buffer;
    // Each write returns an error or null; a failure fails the test, but the block is still
    // returned.
    EXPECT_EQ(buffer.writeU32(version), nullptr);
    for (const CPaletteRecord& record : records) {
        EXPECT_EQ(buffer.writeString(CString(record.name)), nullptr);
        // Each double is copied as its raw host bytes, not converted.
        for (double value : { record.brightness, record.contrast, record.opacity })
            EXPECT_EQ(buffer.write(&value, 8), nullptr);
        // Only the first tone comes from the record, so a block made here never sets a second or
        // third tone.
        for (std::uint32_t tone : { record.tone, CDynamicColorData::kNoTone, CDynamicColorData::kNoTone })
            EXPECT_EQ(buffer.writeU32(tone), nullptr);
    }
    // The empty name ends the list; readers stop at it.
    EXPECT_EQ(buffer.writeString(CString()), nullptr);
    CByteBuffer block;
    // moveTo hands the written bytes over to block and is checked for an error like the writes.
    EXPECT_EQ(buffer.moveTo(block), nullptr);
    return block;
}

// The extra attributes are appended after the defaults, so a name given in both appears twice and
// the later one counts: Zone1's gradient-size 5 gives it five ramps in
// LookUpsByNameHoverNameAndLevel.
inline CNode colorNode(const char* name, Attrs extra, std::vector<CNode> children = {})
{
    Attrs attrs
        = { { "palette", "ui.palette" }, { "gradient-size", "1" }, { "contrast", "0.5" }, { "opacity", "1.0" } };
    attrs.insert(attrs.end(), extra.begin(), extra.end());
    return { "ui:dynamic-color", name, attrs, std::move(children) };
}

class PaletteFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty block under the cache name clears what an earlier test stored, so ramps are
        // built anew unless a test stores a cache itself.
        appDataLocal.writeData(CString(CDynamicPalette::kCacheName), CByteBuffer(), nullptr, kAppDataRaw);
        // The test instance makes no processing graph, whose creation gives the global
        // parameters their descriptions: give the palette parameter its own as that would.
        const auto* definition = dynamic_cast<const CAudioParamDef*>(
            getSharedRoot()->findObjectByPath(CString("audio.modMain.uicolor-params.palette")));
        ASSERT_NE(definition, nullptr);
        CAudioParamChangeContext direct;
        direct.direct = true;
        instance.product.param("uicolor-params.palette").setInfo(definition->getInfo(), nullptr, &direct);
        // Both the proxy below and the palette's own ui-param reach this bridge as
        // ui.uicolor-palette-bridge.
        editor.addBridge("uicolor-palette-bridge", kPaletteParam);
        // The owner 'writer' and its 'proxy' stand for another editor that shares the parameter.
        editor.add({ "test:owner", "writer", {},
            { { "ui:ui-param", "proxy", { { "bridge", "ui.uicolor-palette-bridge" } }, {} } } });
        writer = editor.find<CUIParam>("ui.writer.proxy");
    }

    // Sets the palette parameter as another editor would.
    void setParam(CByteBuffer block)
    {
        // The raw data is set between beginChange and endChange so that it is made as one change;
        // the block is moved in, so the caller's buffer is used up.
        writer->beginChange(false, 0, nullptr, false);
        writer->setRawData(0, 0, static_cast<CByteBuffer&&>(block));
        writer->endChange(false);
    }

    // The palette's own tone 454545 is what Panel follows and what PanelText copies while it has
    // no record.
    static CNode paletteNode()
    {
        // Children: the palette's parameter, the colour list, a titled and an untitled group, the
        // colours, and a swatch. Border's copy-default-from names no colour, PanelBorder is a copy
        // of its parent Border, and Zone1 has three tones and five ramps but no editable features.
        // In the swatch, c1 and c1b share index 1, and x lacks is-color.
        return { "ui:dynamic-palette", "palette",
            { { "color-list", ".color-list" }, { "brightness", "0" }, { "contrast", "0.5" }, { "tone", "454545" } },
            {
                { "ui:ui-param", "ui-param-palette", { { "bridge", "ui.uicolor-palette-bridge" } }, {} },
                { "ui:value-list-manual", "color-list", {}, {} },
                { "core:object", "base", { { "title", "Base colors" } }, {} },
                colorNode("Panel",
                    { { "tone", "{*/^ tone}" }, { "brightness", "0" }, { "editable-features", "tb" },
                        { "title", "Panel" }, { "is-hoverable", "true" }, { "hover-brightness", "6" } }),
                colorNode("PanelText",
                    { { "tone", "f6edce" }, { "brightness", "20" }, { "editable-features", "tbco" },
                        { "editable-brightness-min", "-25" }, { "editable-brightness-max", "25" },
                        { "title", "Panel text" }, { "copy-default-from", "Panel" } }),
                colorNode("Border",
                    { { "tone", "202020" }, { "brightness", "-5" }, { "editable-features", "be" },
                        { "editable-brightness-min", "-5" }, { "editable-brightness-max", "60" },
                        { "title", "Border" }, { "copy-default-from", "Missing" } },
                    { colorNode("PanelBorder", { { "is-copy-parent-color", "true" } }) }),
                { "core:object", "untitled", { { "title", "" } }, {} },
                colorNode("Zone1",
                    { { "tone", "ff0000" }, { "tone2", "00ff00" }, { "tone3", "0000ff" }, { "gradient-size", "5" } }),
                colorNode("FlatPanels",
                    { { "tone", "454545" }, { "brightness", "60" }, { "editable-features", "be" },
                        { "editable-brightness-min", "-5" }, { "editable-brightness-max", "60" },
                        { "title", "Flat panels" } }),
                colorNode("LargerPanelBorder",
                    { { "tone", "454545" }, { "brightness", "-5" }, { "editable-features", "be" },
                        { "editable-brightness-min", "-5" }, { "editable-brightness-max", "60" },
                        { "title", "Larger panel border" } }),
                colorNode("MeterInnerBorder",
                    { { "tone", "454545" }, { "brightness", "-5" }, { "editable-features", "be" },
                        { "editable-brightness-min", "-5" }, { "editable-brightness-max", "60" },
                        { "title", "Meter inner border" } }),
                { "ui:color-swatch", "swatch", {},
                    { { "core:object", "c0", { { "is-color", "true" }, { "index", "0" }, { "color", "Panel" } }, {} },
                        { "core:object", "c1", { { "is-color", "true" }, { "index", "1" }, { "color", "Border" } },
                            {} },
                        { "core:object", "c1b", { { "is-color", "true" }, { "index", "1" }, { "color", "Zone1" } },
                            {} },
                        { "core:object", "x", { { "index", "2" }, { "color", "Text" } }, {} } } },
            } };
    }

    // Adds the palette node and finds it by path; the caller keeps the result in palette, which
    // color() reads.
    CDynamicPalette* buildPalette()
    {
        editor.add(paletteNode());
        return editor.find<CDynamicPalette>("ui.palette");
    }

    // Searches the current palette, so palette must be set first; it returns null for a name it
    // doesn't hold.
    CDynamicColor* color(const char* name) { return palette->findColor(CString(name)); }

    CLinkedInstance instance;
    // Built from instance, which is declared above it, as members are initialised in declaration
    // order.
    CUIEditor editor { instance };
    CUIParam* writer = nullptr;
    // Set by each test from buildPalette; released palettes are replaced by the next build.
    CDynamicPalette* palette = nullptr;
};

} // namespace zel::test
