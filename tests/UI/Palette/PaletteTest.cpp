// The dynamic palette in an editor tree: applying the palette parameter, writing it back,
// look-ups, the colour list, the swatch, the cache, and damaged data.

#include "PaletteFixture.h"

#include "Core/LittleEndian.h"
#include "Core/MemoryReader.h"
#include "Other/Color.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace zel;
using namespace zel::test;

namespace {

std::string attr(CObject* object, const char* name)
{
    // The attribute as std::string, for comparing with literals.
    return str(object->getAttrString(name));
}

// Every ramp of every record: how many were built in this run (reading does not count).
std::uint32_t rampBuilds(const CDynamicPalette& palette)
{
    std::uint32_t builds = 0;
    // Adds up the change counts of every gradient ramp and hover ramp in the colour-data map. The
    // cache test expects more than 0 after a fresh build and 0 after a start from the cache.
    for (const auto& entry : palette.getColorDataMap()) {
        const CDynamicColorData& data = *entry.value;
        for (std::int32_t i = 0; i < data.getGradientSize(); ++i)
            builds += data.getGradientColor(i)->getChangeCount();
        if (data.getHoverColor())
            builds += data.getHoverColor()->getChangeCount();
    }
    return builds;
}

// What the editor sends for one undoable change of a parameter.
const Texts kOneUndoableChange = { "create-undo-data", "change-param", "submit-undo-data" };

// The names of the messages the editor sent since the last look.
Texts sentNames(CUIEditor& editor)
{
    Texts names;
    // take() empties what the connector holds, so each call sees only what was sent since the
    // previous one. A message's name is its text up to the first space.
    for (const std::string& message : editor.connector->take())
        names.push_back(message.substr(0, message.find(' ')));
    return names;
}

} // namespace

class PaletteTest : public PaletteFixture { };

TEST_F(PaletteTest, RecordsApplyAndTheOtherEditableColoursTakeTheirDefaults)
{
    // A record for an unknown colour and one for a colour without editable features are passed over.
    setParam(paletteBlock({ { "Border", 12.0, 0.9, 0.5, 0x102030 }, { "Nowhere", 1.0, 1.0, 1.0, 0x000000 },
        { "Zone1", 30.0, 0.1, 0.1, 0x000000 } }));
    // The block was set before the palette existed, so the palette reads it while it is built, and
    // it is no longer applying once built.
    palette = buildPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_FALSE(palette->isApplying());

    // "be": only the brightness is applied; the rest stays as described.
    CDynamicColor* border = color("Border");
    // Of Border's record only brightness 12 takes effect; contrast 0.9, opacity 0.5 and tone
    // 0x102030 are dropped.
    EXPECT_TRUE(border->live);
    EXPECT_EQ(border->getAttrDouble("brightness"), 12.0);
    EXPECT_EQ(border->getAttrDouble("contrast"), 0.5);
    EXPECT_EQ(attr(border, "tone"), "202020");
    // At brightness 12 Border counts as bright; at its described -5 the next test finds it not
    // bright.
    EXPECT_TRUE(border->bright);

    // Not editable: found, nothing set.
    EXPECT_EQ(color("Zone1")->getAttrDouble("brightness"), 0.0);
    // Live even with nothing applied: with palette data every colour here becomes live, unlike the
    // empty-parameter case further down.
    EXPECT_TRUE(color("Zone1")->live);

    // No record: the Panel keeps its own defaults (its tone follows the palette's); the
    // PanelText copies the Panel's current values for its editable features.
    EXPECT_EQ(attr(color("Panel"), "tone"), "454545");
    CDynamicColor* text = color("PanelText");
    // PanelText edits tone, brightness, contrast and opacity, and all four come from Panel: tone
    // 454545 instead of its own f6edce, brightness 0 instead of 20.
    EXPECT_EQ(attr(text, "tone"), "454545");
    EXPECT_EQ(text->getAttrDouble("brightness"), 0.0);
    EXPECT_EQ(text->getAttrDouble("contrast"), 0.5);
    // The colour data follows the copied tone as well as the attribute.
    EXPECT_EQ(text->colorData->tone, 0x454545u);
}

TEST_F(PaletteTest, DataOfAnotherVersionGivesEveryEditableColourItsDefaults)
{
    // Version 7 differs from the version 1 that paletteBlock writes by default, so the whole block
    // is set aside, Border's record with it.
    setParam(paletteBlock({ { "Border", 12.0, 0.9, 0.5, 0x102030 } }, 7));
    palette = buildPalette();
    // -5 is Border's described brightness.
    EXPECT_EQ(color("Border")->getAttrDouble("brightness"), -5.0);
    EXPECT_FALSE(color("Border")->bright);
    // FlatPanels is described at brightness 60, so it counts as bright.
    EXPECT_TRUE(color("FlatPanels")->bright);
    // A copy-default-from naming no colour takes the colour's own defaults.
    EXPECT_EQ(attr(color("Border"), "tone"), "202020");
}

TEST_F(PaletteTest, AColourChangeIsWrittenBackAsOneUndoableChange)
{
    // An empty block, holding only the version and the end mark: every colour keeps its defaults.
    setParam(paletteBlock({}));
    palette = buildPalette();
    // Drops what was sent while building, so sentNames below sees only this change.
    editor.connector->take();

    ASSERT_EQ(messageOf(color("Border")->setAttrDouble(CString("brightness"), 20.0, true)), "");
    // A changed colour marks the cache to be written.
    EXPECT_TRUE(palette->isCacheModified());
    EXPECT_EQ(sentNames(editor), kOneUndoableChange);
    // After poll the writer's proxy holds the block that the palette sent.
    editor.poll();

    // The block lists every editable colour by name, in name order, with its current values.
    const CByteBuffer* block = writer->getRawData(0, 0);
    ASSERT_NE(block, nullptr);
    CMemoryReader reader(block->getData(), std::int32_t(block->getSize()));
    std::uint32_t version = 0;
    ASSERT_EQ(reader.readU32(version), nullptr);
    EXPECT_EQ(version, 1u);
    std::vector<std::string> names;
    double borderBrightness = 0.0;
    // Reads records until the empty name: 24 bytes of doubles and 12 of tones each, as
    // paletteBlock writes them.
    for (;;) {
        CString name;
        ASSERT_EQ(reader.readString(name), nullptr);
        if (name.isEmpty())
            break;
        double values[3];
        std::uint32_t tones[3];
        ASSERT_EQ(reader.read(values, 24), nullptr);
        ASSERT_EQ(reader.read(tones, 12), nullptr);
        if (name == "Border")
            borderBrightness = values[0];
        names.push_back(str(name));
    }
    // Zone1 isn't listed, having no editable features, but the copy colour PanelBorder is.
    EXPECT_EQ(names,
        (Texts {
            "Border", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "Panel", "PanelBorder", "PanelText" }));
    EXPECT_EQ(borderBrightness, 20.0);

    // An unchanged value builds nothing and writes nothing.
    ASSERT_EQ(messageOf(color("Border")->setAttrDouble(CString("brightness"), 20.0, true)), "");
    EXPECT_TRUE(sentNames(editor).empty());
}

TEST_F(PaletteTest, AParameterChangeFromElsewhereIsApplied)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    setParam(paletteBlock({ { "PanelText", 3.0, 0.8, 1.0, 0xABCDEF } }));
    // This block arrives after the palette exists, so it comes as a change, and poll delivers it.
    editor.poll();
    CDynamicColor* text = color("PanelText");
    // The tone attribute is shown as six lowercase hex digits.
    EXPECT_EQ(attr(text, "tone"), "abcdef");
    EXPECT_EQ(text->getAttrDouble("contrast"), 0.8);
    EXPECT_EQ(text->colorData->tone, 0xABCDEFu);
}

TEST_F(PaletteTest, RecordsThatAreNotNumbersAreRefusedAndTheOthersKeptToTheColoursRanges)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // PanelText edits brightness (-25..25), contrast and opacity; a refused record leaves it to
    // the Panel's values, as when it has no record.
    const struct {
        double brightness, contrast, opacity;
        double wantBrightness, wantContrast, wantOpacity;
        bool refused;
    } cases[] = {
        { kNaN, 0.5, 1.0, 0.0, 0.5, 1.0, true },
        { 3.0, kInf, 1.0, 0.0, 0.5, 1.0, true },
        { 3.0, 0.5, -kInf, 0.0, 0.5, 1.0, true },
        { 1e308, 1e308, 1e308, 25.0, 1.0, 1.0, false },
        { -1e308, -1e308, -1e308, -25.0, 0.0, 0.0, false },
        { 7.0, 0.25, 0.75, 7.0, 0.25, 0.75, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.opacity);
        // The parameter is set before each build; the palette is released at the end of the loop
        // so each case builds a fresh one.
        setParam(paletteBlock({ { "PanelText", c.brightness, c.contrast, c.opacity, 0xABCDEF } }));
        // The capture begins before the build, so it catches the refusal message.
        CLogCapture log;
        palette = buildPalette();
        ASSERT_NE(palette, nullptr);
        CDynamicColor* text = color("PanelText");
        EXPECT_EQ(text->getAttrDouble("brightness"), c.wantBrightness);
        EXPECT_EQ(text->getAttrDouble("contrast"), c.wantContrast);
        EXPECT_EQ(text->getAttrDouble("opacity"), c.wantOpacity);
        EXPECT_EQ(attr(text, "tone"), c.refused ? "454545" : "abcdef");
        EXPECT_EQ(log.contains("The stored adjustments of the colour 'PanelText' are not numbers; the colour keeps its "
                               "defaults."),
                  c.refused);
        // What is drawn is a colour, not black.
        const CColor* drawn = palette->getColor(CString("PanelText"), 0.0);
        // The drawn colour carries the clamped opacity, 0 in the -1e308 case.
        EXPECT_EQ(drawn->getOpacity(), c.wantOpacity);
        // The top level's first three bytes are not all zero, even for refused or clamped records.
        EXPECT_NE(std::memcmp(drawn->getEntry(CColor::kLevels - 1), "\0\0\0", 3), 0);
        palette->release();
    }
}

TEST_F(PaletteTest, LookUpsByNameHoverNameAndLevel)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    CDynamicColorData* zone = color("Zone1")->colorData;
    // Zone1 has five ramps. In these cases the index is the level times 4: 0 gives 0, 0.5 gives 2,
    // 1.0 gives 4. Levels outside 0..1, such as 1.2 and -0.2, give ramp 0 rather than the nearer
    // end.
    const std::pair<double, std::int32_t> levels[] = { { 0.0, 0 }, { 0.5, 2 }, { 1.0, 4 }, { 1.2, 0 }, { -0.2, 0 } };
    for (const auto& [level, index] : levels)
        EXPECT_EQ(palette->getColor(CString("Zone1"), level), zone->getGradientColor(index)) << level;

    CDynamicColorData* panel = color("Panel")->colorData;
    // Panel has a single ramp, so level 0.7 still gives ramp 0.
    EXPECT_EQ(palette->getColor(CString("Panel"), 0.7), panel->getGradientColor(0));
    // The _Hover suffix selects a hoverable colour's hover ramp.
    EXPECT_EQ(palette->getColor(CString("Panel_Hover"), 0.0), panel->getHoverColor());
    // Not hoverable: the hover name gives the gradient colour.
    EXPECT_EQ(palette->getColor(CString("Zone1_Hover"), 1.0), zone->getGradientColor(4));
    // A copy colour answers with its parent's record.
    EXPECT_EQ(palette->getColor(CString("PanelBorder"), 0.0), color("Border")->colorData->getGradientColor(0));

    CLogCapture log;
    // An unknown name still yields a colour.
    CColor* fallback = palette->getColor(CString("NoSuchColor"), 0.0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(log.contains("Color not found: 'NoSuchColor'; the default colour stands in. // ui.palette"));
    EXPECT_EQ(fallback->getEntry(255)[0], fallback->getEntry(255)[2]);
    // Views ask again whenever their colours are resolved: the log names a missing colour once.
    EXPECT_EQ(palette->getColor(CString("NoSuchColor"), 0.5), fallback);
    EXPECT_EQ(log.count("Color not found: 'NoSuchColor'"), 1);
    // An empty name asks for no colour: the same fallback, without a report.
    log.clear();
    EXPECT_EQ(palette->getColor(CString(), 0.0), fallback);
    EXPECT_FALSE(log.contains("Color not found"));
}

TEST_F(PaletteTest, AColourWithoutRampsDrawsAsDarkGrey)
{
    // Without palette data no colour is made live, so none has ramps yet.
    setParam(CByteBuffer());
    palette = buildPalette();
    EXPECT_FALSE(color("Panel")->live);
    // A colour that isn't live still answers getColor.
    CColor* grey = palette->getColor(CString("Panel"), 0.0);
    // All three levels match the same four bytes.
    for (std::int32_t level : { 0, 128, 255 })
        EXPECT_EQ(std::memcmp(grey->getEntry(level), "\x40\x40\x40\xFF", 4), 0);
}

TEST_F(PaletteTest, TheColourListHoldsHeadersAndEditableColours)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    // The palette's color-list attribute points at this child.
    const CValueList* list = editor.find<CValueList>("ui.palette.color-list");
    ASSERT_NE(list, nullptr);
    Texts items;
    for (std::int32_t i = 0; i < list->getValues().count(); ++i)
        items.push_back(str(list->getValues()[i]));
    // One header for the titled group, then one item per editable colour in tree order. The
    // untitled group adds no header, and Zone1 and PanelBorder are not listed. Each colour item
    // ends with ';' and the colour's name.
    EXPECT_EQ(items,
        (Texts {
            "[N/A][IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]",
            "[IMG=is.button#Color:Panel] Panel;Panel",
            "[IMG=is.button#Color:PanelText] Panel text;PanelText",
            "[IMG=is.button#Color:Border] Border;Border",
            "[IMG=is.button#Color:FlatPanels] Flat panels;FlatPanels",
            "[IMG=is.button#Color:LargerPanelBorder] Larger panel border;LargerPanelBorder",
            "[IMG=is.button#Color:MeterInnerBorder] Meter inner border;MeterInnerBorder",
        }));
    // The header is marked unavailable, so it can't be picked.
    EXPECT_FALSE(CValueList::isItemAvailable(CString(items[0].c_str())));
}

TEST_F(PaletteTest, TheSwatchMapsIndicesToColourNames)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    const CColorSwatch* swatch = editor.find<CColorSwatch>("ui.palette.swatch");
    ASSERT_NE(swatch, nullptr);
    // c0 gives index 0. Index 1 is named twice, by Border and then by Zone1, and the later one
    // wins. The child at index 2 lacks is-color, so index 2 gives no name.
    EXPECT_EQ(str(swatch->getColorName(0)), "Panel");
    EXPECT_EQ(str(swatch->getColorName(1)), "Zone1");
    EXPECT_EQ(str(swatch->getColorName(2)), "");
}

TEST_F(PaletteTest, TheCacheSparesEveryRampBuildAtTheNextStart)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    // SetUp emptied the cache, so the first build makes its ramps.
    EXPECT_GT(rampBuilds(*palette), 0u);
    // Unchanged, the palette leaves the cache alone; changed, it writes it at tear-down.
    ASSERT_EQ(messageOf(color("Border")->setAttrDouble(CString("brightness"), 25.0, true)), "");
    editor.poll();
    // Releasing the palette is the tear-down that writes the cache.
    palette->release();
    CByteBuffer cache;
    // Reads back at most kMaxCacheBytes.
    appDataLocal.readData(CString(CDynamicPalette::kCacheName), cache, kAppDataRaw, CDynamicPalette::kMaxCacheBytes, false);
    ASSERT_FALSE(cache.isEmpty());
    // The cache begins with a little-endian 32-bit version, 2, not the parameter block's 1.
    EXPECT_EQ(loadU32LE(cache.getData()), 2u);

    // A second palette, built from the parameter the first one wrote back and from the cache.
    palette = buildPalette();
    // No ramp counted a change, so all of them came from the cache.
    EXPECT_EQ(rampBuilds(*palette), 0u);
    // 25 comes from the parameter that the first palette wrote before it was released.
    EXPECT_EQ(color("Border")->getAttrDouble("brightness"), 25.0);
    EXPECT_NE(palette->getColor(CString("Border"), 0.0)->getRamp(), nullptr);
    // Loading from the cache doesn't count as a change, so this tear-down doesn't write the cache
    // again.
    EXPECT_FALSE(palette->isCacheModified());
}

TEST_F(PaletteTest, ADamagedCacheIsDroppedAndThePaletteStillWorks)
{
    setParam(paletteBlock({}));
    CWriteSeqBuffer hugeCount;
    // Every damaged cache but otherVersion begins with version 2, like a real one.
    ASSERT_EQ(hugeCount.writeU32(2), nullptr);
    // A record count close to 2^32, which no block of this size can hold.
    ASSERT_EQ(hugeCount.writeU32(0xFFFFFFF0u), nullptr);
    CWriteSeqBuffer cutShort;
    ASSERT_EQ(cutShort.writeU32(2), nullptr);
    // One record announced, but after its name come only four bytes instead of a whole record.
    ASSERT_EQ(cutShort.writeU32(1), nullptr);
    ASSERT_EQ(cutShort.writeString(CString("Panel")), nullptr);
    ASSERT_EQ(cutShort.writeU32(0x1234), nullptr);
    CWriteSeqBuffer otherVersion;
    // Version 3 and no records: set aside without the damage message checked below.
    ASSERT_EQ(otherVersion.writeU32(3), nullptr);
    ASSERT_EQ(otherVersion.writeU32(0), nullptr);
    // Ramps whose inputs match are drawn as cached: an opacity no drawing can use is damage.
    CWriteSeqBuffer badOpacity;
    ASSERT_EQ(badOpacity.writeU32(2), nullptr);
    ASSERT_EQ(badOpacity.writeU32(1), nullptr);
    ASSERT_EQ(badOpacity.writeString(CString("Panel")), nullptr);
    // A real record for Panel: one ramp, with hover, tone 454545 and the values 0, 0.5, 1.0 and 6,
    // as Panel is described. Only its first ramp's opacity is then made NaN.
    CDynamicColorData record(1, true);
    record.update(0x454545, CDynamicColorData::kNoTone, CDynamicColorData::kNoTone, 0.0, 0.5, 1.0, 6.0);
    record.getGradientColor(0)->setOpacity(std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(record.write(badOpacity), nullptr);
    // Each case stores its damaged cache, builds a palette and releases it before the next one.
    for (CWriteSeqBuffer* damaged : { &hugeCount, &cutShort, &otherVersion, &badOpacity }) {
        CByteBuffer block;
        ASSERT_EQ(damaged->moveTo(block), nullptr);
        appDataLocal.writeData(CString(CDynamicPalette::kCacheName), block, nullptr, kAppDataRaw);
        CLogCapture log;
        palette = buildPalette();
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(color("Panel")->live);
        // A change count above 0 shows that Panel's ramp was built afresh, not read.
        EXPECT_GT(color("Panel")->colorData->getGradientColor(0)->getChangeCount(), 0u);
        // Opacity 1.0, not the NaN that was cached.
        EXPECT_EQ(color("Panel")->colorData->getGradientColor(0)->getOpacity(), 1.0);
        // Only the version mismatch goes unreported.
        EXPECT_EQ(log.contains("The stored shades of the editor's colours could not be read; they are worked out anew."),
                  damaged != &otherVersion);
        palette->release();
    }
}

TEST_F(PaletteTest, ADamagedParameterBlockIsDroppedAndEveryColourTakesItsDefaults)
{
    CByteBuffer good = paletteBlock({ { "Border", 12.0, 0.9, 0.5, 0x102030 } });
    CByteBuffer cut;
    // Ten bytes off the end, so the end mark is gone.
    cut.assign(good.getData(), good.getSize() - 10);
    setParam(static_cast<CByteBuffer&&>(cut));
    CLogCapture log;
    palette = buildPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(
        log.contains("The stored adjustments of the editor's colours are damaged; the colours keep their defaults."));
    // The failed read leaves the palette not applying; the change at the end of this test then
    // reaches the parameter as usual.
    EXPECT_FALSE(palette->isApplying());
    EXPECT_EQ(color("Border")->getAttrDouble("brightness"), -5.0);
    // Still live, with its defaults, despite the damaged block.
    EXPECT_TRUE(color("Border")->live);

    // Later changes reach the parameter again.
    editor.connector->take();
    ASSERT_EQ(messageOf(color("Border")->setAttrDouble(CString("brightness"), 3.0, true)), "");
    EXPECT_EQ(sentNames(editor), kOneUndoableChange);
}

TEST_F(PaletteTest, ColoursFailInitOnBadDescriptions)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    struct Case {
        const char* name;
        Attrs attrs;
        const char* message;
    };
    // 'x' is not a feature letter, a gradient size of 0 is refused, and a copy colour needs a
    // dynamic colour as parent, while these colours are built directly under the palette.
    const Case cases[] = {
        { "BadFeatures", { { "editable-features", "x" } }, "Invalid characters in editable-features attribute." },
        { "NoGradient", { { "gradient-size", "0" } }, "Gradient size not defined." },
        { "Orphan", { { "is-copy-parent-color", "true" } }, "Parent dynamic color not found." },
    };
    for (const Case& c : cases) {
        // buildNode adds the node under the palette and returns its init error; a colour whose
        // init fails can't be found afterwards.
        CError* error = buildNode(*palette, colorNode(c.name, c.attrs));
        EXPECT_EQ(messageOf(error), c.message) << c.name;
        EXPECT_EQ(palette->findColor(CString(c.name)), nullptr) << c.name;
    }
}

TEST_F(PaletteTest, EditableFeaturesFollowTheirSigns)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    struct Case {
        const char* features;
        bool b, c, e, o, t;
    };
    // Letters: b brightness, c contrast, e enabled, o opacity, t tone. A '-' clears the letters
    // after it and a '+' sets them again: 'tco-o' sets t, c and o and then clears o, and '-b+c'
    // leaves only c.
    const Case cases[] = {
        { "", false, false, false, false, false },
        { "be", true, false, true, false, false },
        { "tco-o", false, true, false, false, true },
        { "-b+c", false, true, false, false, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name for each case, since all of them are added to the same palette.
        const std::string name = "Features" + std::to_string(n++);
        CObject* made = nullptr;
        ASSERT_EQ(
            messageOf(buildNode(*palette, colorNode(name.c_str(), { { "editable-features", c.features } }), &made)),
            "");
        // made is the object that buildNode created.
        auto* color = dynamic_cast<CDynamicColor*>(made);
        EXPECT_EQ(color->editableBrightness, c.b) << c.features;
        EXPECT_EQ(color->editableContrast, c.c) << c.features;
        EXPECT_EQ(color->editableEnabled, c.e) << c.features;
        EXPECT_EQ(color->editableOpacity, c.o) << c.features;
        EXPECT_EQ(color->editableTone, c.t) << c.features;
    }
}

TEST_F(PaletteTest, AColourThatIsNotLiveIgnoresChangesAndHoverChangesOnlyRebuildHoverable)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    CDynamicColor* zone = color("Zone1");
    // Zone1 isn't hoverable, so a hover-brightness change rebuilds none of its ramps.
    const std::uint32_t zoneBuilds = zone->colorData->getGradientColor(0)->getChangeCount();
    ASSERT_EQ(messageOf(zone->setAttrDouble(CString("hover-brightness"), 9.0, true)), "");
    EXPECT_EQ(zone->colorData->getGradientColor(0)->getChangeCount(), zoneBuilds);

    CDynamicColor* panel = color("Panel");
    const std::uint32_t panelBuilds = panel->colorData->getHoverColor()->getChangeCount();
    ASSERT_EQ(messageOf(panel->setAttrDouble(CString("hover-brightness"), 9.0, true)), "");
    // Panel is hoverable: its hover ramp is rebuilt exactly once.
    EXPECT_EQ(panel->colorData->getHoverColor()->getChangeCount(), panelBuilds + 1);

    // With live cleared, the tone change leaves the colour data at 454545.
    panel->live = false;
    ASSERT_EQ(messageOf(panel->setAttrString(CString("tone"), CString("000000"), true)), "");
    EXPECT_EQ(panel->colorData->tone, 0x454545u);
}

TEST_F(PaletteTest, ColoursFollowThePalettesOwnAttributes)
{
    setParam(paletteBlock({}));
    palette = buildPalette();
    // Panel's tone is described as following the palette's tone, so this change reaches Panel's
    // data.
    ASSERT_EQ(messageOf(palette->setAttrString(CString("tone"), CString("123456"), true)), "");
    EXPECT_EQ(color("Panel")->colorData->tone, 0x123456u);
}
