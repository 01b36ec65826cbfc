// The product's palette: its description builds, lists its colours under the nine group
// titles and holds every colour the editor names; the embedded colour blocks (the palette
// parameter's default, the palette cache and the colour schemes) agree with the description.

#include "UI/Palette/PaletteFixture.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/Registry/RegistryTestSupport.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Core/ResourceReader.h"

#include <cmath>
#include <map>

using namespace zel;
using namespace zel::test;

namespace {

class ProductPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The editor at its usual scale, whatever a test before this one in the program stored.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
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

// An embedded default block, unpacked.
CByteBuffer embeddedBlock(const char* name, std::uint32_t tag)
{
    CResourceReader reader;
    CByteBuffer block;
    EXPECT_EQ(messageOf(reader.openEmbedded(CString(name))), "") << name;
    EXPECT_EQ(messageOf(reader.readCompressedData(block, tag, kMaxStreamBlock)), "") << name;
    return block;
}

struct CRecord {
    double brightness = 0.0, contrast = 0.0, opacity = 0.0;
    std::uint32_t tone = 0, tone2 = 0, tone3 = 0;
};
using Records = std::vector<std::pair<std::string, CRecord>>;

// The records of palette data, in the order they stand.
Records readPaletteData(const CByteBuffer& block)
{
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    std::uint32_t version = 0;
    EXPECT_EQ(messageOf(reader.readU32(version)), "");
    EXPECT_EQ(version, 1u);
    Records records;
    for (;;) {
        CString name;
        CRecord r;
        const std::string message = messageOf(reader.readString(name));
        EXPECT_EQ(message, "");
        if (!message.empty() || name.length() == 0)
            return records;
        double values[3];
        EXPECT_EQ(messageOf(reader.read(values, sizeof values)), "");
        r.brightness = values[0], r.contrast = values[1], r.opacity = values[2];
        for (std::uint32_t* tone : { &r.tone, &r.tone2, &r.tone3 })
            EXPECT_EQ(messageOf(reader.readU32(*tone)), "");
        records.emplace_back(str(name), r);
    }
}

// Every dynamic colour of the palette's tree, nested ones included.
void collectColours(const CObject& parent, std::vector<CDynamicColor*>& colours)
{
    for (std::int32_t i = 0; i < parent.getChildCount(); ++i) {
        if (auto* colour = dynamic_cast<CDynamicColor*>(const_cast<CObject*>(parent.getChild(i))))
            colours.push_back(colour);
        collectColours(*parent.getChild(i), colours);
    }
}

// The contrast ratio of two sRGB tones as readability guidelines define it (1 to 21).
double contrastRatio(std::uint32_t a, std::uint32_t b)
{
    auto luminance = [](std::uint32_t tone) {
        double sum = 0.0;
        const double weights[3] = { 0.2126, 0.7152, 0.0722 };
        for (int i = 0; i < 3; ++i) {
            const double c = double(tone >> (16 - 8 * i) & 255) / 255.0;
            sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST_F(ProductPaletteTest, EveryNamedColourExists)
{
    const char* names[] = {
        "Panel", "PanelText", "Border", "Knob", "KnobLabels", "Button", "ButtonText_Active", "Button_ActiveHover",
        "ButtonABIndicator", "PanelBorder", "ScrollerBarNeutral_Hilite", "ScrollerButtonGlyph", "Text", "Action",
        "PeakRed", "Zone1", "Zone2", "Zone3", "HIDIcon", "ListItemMarker", "Selection", "HoveredParagraph", "Hover",
        "Disabled", "DisabledText", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "RealisticPanel",
        "PanelGradient", "RealisticPanelGradient", "ButtonText", "ButtonText_Error", "ButtonAB", "Glyph",
        "ScrollerBar", "ScrollerBar_Hilite", "ScrollerBarEdge", "ScrollerBarEdge_Hilite", "ScrollerButton", "Shadow",
        "ShadowLight", "SpotlightColor", "PanelTexture", "CheckboxTick", "CSSliderBar", "CSSliderBarPit",
        "KnobPointer", "KnobLight", "KnobStatic", "KnobStaticColor", "KnobHoverGlow", "Hairlines", "HairlineZero",
        "RulerLabelText", "MeterText", "Custom1Text_Active", "Custom8Text_Active",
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
    EXPECT_EQ(colours, 90);

    // 271 colours (with "Invisible", the place holder of the list's headings), 90 of them
    // editable; the 115 copies stand in for others, so 156 own data.
    std::vector<CDynamicColor*> all;
    collectColours(*palette, all);
    EXPECT_EQ(all.size(), 271u);
    std::int32_t editable = 0, copies = 0;
    for (CDynamicColor* colour : all) {
        editable += !colour->copyParent && colour->hasEditableFeature();
        copies += colour->copyParent;
        EXPECT_EQ(palette->findColor(colour->name), colour->resolveCopy()) << str(colour->name);
    }
    EXPECT_EQ(editable, 90);
    EXPECT_EQ(copies, 115);
    EXPECT_EQ(palette->getColorDataMap().count(), 156);
}

TEST_F(ProductPaletteTest, TheDefaultPaletteDataHoldsEveryEditableNameWithItsDescribedValues)
{
    const Records records = readPaletteData(embeddedBlock("AppDataLocal_uicolor-palette", kAppDataRaw));
    ASSERT_EQ(records.size(), 180u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [name, record] = records[i];
        if (i > 0) {
            EXPECT_LT(records[i - 1].first, name);
        }
        const CDynamicColor* colour = palette->findColor(CString(name.c_str()));
        ASSERT_NE(colour, nullptr) << name;
        EXPECT_TRUE(colour->hasEditableFeature()) << name;
        EXPECT_EQ(record.brightness, colour->defaultBrightness) << name;
        EXPECT_EQ(record.contrast, colour->defaultContrast) << name;
        EXPECT_EQ(record.opacity, colour->defaultOpacity) << name;
        EXPECT_EQ(record.tone, colour->defaultTone) << name;
        EXPECT_EQ(record.tone2, colour->defaultTone2) << name;
    }
}

// A palette stored before a colour was added has no record of it: the colour takes its
// default, the tone of the colour it copies its default from where it names one. Each text
// stays readable on its ground so, disabled text on the disabled fill too.
TEST_F(ProductPaletteTest, AColourThatAStoredPaletteLacksTakesADefaultThatStaysReadable)
{
    const auto defaultTone = [&](const char* name) {
        const CDynamicColor* colour = palette->findColor(CString(name));
        EXPECT_NE(colour, nullptr) << name;
        if (!colour)
            return std::uint32_t(0);
        const CDynamicColor* source = colour->copyDefaultFrom.isEmpty() ? nullptr : palette->findColor(colour->copyDefaultFrom);
        return source ? source->defaultTone : colour->defaultTone;
    };
    const std::pair<const char*, const char*> readable[] = {
        { "PanelText", "Panel" }, { "PanelTitle", "Panel" }, { "ButtonText", "Button" }, { "ButtonGlyph", "Button" },
        { "DisabledText", "Disabled" }, { "EditBoxText", "EditBox" }, { "ButtonText_Active", "Button_Active" },
    };
    for (const auto& [text, ground] : readable)
        EXPECT_GE(contrastRatio(defaultTone(text), defaultTone(ground)), 3.0) << text << " on " << ground;
}

TEST_F(ProductPaletteTest, TheDefaultCacheHoldsTheRampsTheEditorComputes)
{
    const CByteBuffer block = embeddedBlock("AppDataLocal_ui-palette-cache", kAppDataRaw);
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    std::uint32_t version = 0, count = 0;
    ASSERT_EQ(messageOf(reader.readU32(version)), "");
    ASSERT_EQ(messageOf(reader.readU32(count)), "");
    EXPECT_EQ(version, 2u);
    ASSERT_EQ(count, 156u);
    std::string previous;
    for (std::uint32_t i = 0; i < count; ++i) {
        CString name;
        ASSERT_EQ(messageOf(reader.readString(name)), "");
        CDynamicColorData cached(1, false);
        ASSERT_EQ(messageOf(cached.read(reader)), "") << str(name);
        EXPECT_LT(previous, str(name));
        previous = str(name);
        // The inputs are the description's, so a first opening with the default palette takes
        // the cached ramps as they are.
        const CDynamicColor* colour = palette->findColor(name);
        ASSERT_NE(colour, nullptr) << previous;
        EXPECT_FALSE(colour->copyParent) << previous;
        EXPECT_EQ(cached.getGradientSize(), colour->getAttrInt("gradient-size")) << previous;
        EXPECT_EQ(cached.getHoverColor() != nullptr, colour->getAttrBool("is-hoverable")) << previous;
        EXPECT_FALSE(cached.update(colour->defaultTone, colour->defaultTone2, colour->defaultTone3,
                                   colour->defaultBrightness, colour->defaultContrast, colour->defaultOpacity,
                                   colour->getAttrDouble("hover-brightness")))
            << previous;
    }
}

TEST_F(ProductPaletteTest, TheBundledColourSchemesApplyAndKeepTextsReadable)
{
    CByteBuffer list = embeddedBlock("AppDataGlobal_uicolor-presets", kAppDataList);
    CMemoryReader reader(list.getData(), std::int32_t(list.getSize()));
    std::uint32_t banks = 0;
    ASSERT_EQ(messageOf(reader.readU32(banks)), "");
    ASSERT_EQ(banks, 1u);
    CAudioPresetBank bank;
    ASSERT_EQ(messageOf(bank.read(reader)), "");

    const Records defaults = readPaletteData(embeddedBlock("AppDataLocal_uicolor-palette", kAppDataRaw));
    const char* schemes[] = { "Gray", "Midnight", "Light", "High contrast", "Warm" };
    ASSERT_EQ(bank.getPresetCount(), 5);
    const std::pair<const char*, const char*> readable[] = {
        { "PanelText", "Panel" }, { "Text", "Panel" }, { "ButtonText", "Button" },
        { "ButtonText_Active", "Button_Active" }, { "ReadoutText", "Readout" }, { "WindowText", "Window" },
        { "EditBoxText", "EditBox" }, { "StatusLineText", "StatusLine" }, { "KnobPointer", "Knob" },
    };
    CProductInstance& product = instance.product;
    std::map<std::string, Records> applied;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i) {
        const CAudioPreset& preset = bank.getPreset(i);
        EXPECT_EQ(str(preset.name), std::string("ZMUS:") + schemes[i]);
        // The colour registry takes the preset: its name and palette become the parameters'.
        ASSERT_EQ(messageOf(product.color->applyPreset(preset, nullptr, true, 0)), "") << schemes[i];
        EXPECT_EQ(product.texts("uicolor-params.mode-name"), Texts { schemes[i] });
        CAudioParam& param = product.param("uicolor-params.palette");
        CAudioParamLock lock(param, nullptr);
        const CAudioParamStorage& values = param.getValues();
        const Records records = readPaletteData(values.getItems().getRaw(std::int32_t(values.getValues(0)[0])));
        ASSERT_EQ(records.size(), defaults.size()) << schemes[i];
        std::map<std::string, std::uint32_t> tones;
        for (std::size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(records[r].first, defaults[r].first);
            tones[records[r].first] = records[r].second.tone;
        }
        const double least = std::string(schemes[i]) == "High contrast" ? 7.0 : 4.5;
        for (const auto& [text, ground] : readable)
            EXPECT_GE(contrastRatio(tones[text], tones[ground]), least) << schemes[i] << ": " << text << " on " << ground;
        applied[schemes[i]] = records;
    }
    // The first scheme is the description's own; the others differ from it.
    EXPECT_EQ(applied["Gray"].size(), defaults.size());
    for (std::size_t r = 0; r < defaults.size(); ++r)
        EXPECT_EQ(applied["Gray"][r].second.tone, defaults[r].second.tone) << defaults[r].first;
    auto panel = [&](const char* scheme) {
        for (const auto& [name, record] : applied[scheme])
            if (name == "Panel")
                return record.tone;
        return CDynamicColorData::kNoTone;
    };
    for (const char* scheme : { "Midnight", "Light", "High contrast", "Warm" })
        EXPECT_NE(panel(scheme), panel("Gray")) << scheme;
    EXPECT_GT(contrastRatio(0x000000, panel("Light")), 10.0) << "a light scheme";
    // The palette parameter is kept in the store the other tests share: back to the default.
    ASSERT_EQ(messageOf(product.color->applyPreset(bank.getPreset(0), nullptr, true, 0)), "");
}

TEST_F(ProductPaletteTest, TheDefaultSchemeNameIsTheColourRegistrysDefault)
{
    const CByteBuffer block = embeddedBlock("AppDataLocal_uicolor-name", kAppDataString);
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CString name;
    ASSERT_EQ(messageOf(reader.readString(name)), "");
    EXPECT_EQ(str(name), "Gray");
    EXPECT_EQ(instance.product.texts("uicolor-params.mode-name"), Texts { "Gray" });
}

TEST_F(ProductPaletteTest, TheDescriptionSharesTheOversamplingLevelAndTheScale)
{
    // Each record is named after its object, in the store of its kind, as the instance reads
    // "oversampling-level" (group store) and "ui-scale" (product store).
    const struct {
        const char* path;
        const char* attribute;
        const char* storage;
        const char* value;
    } shared[] = {
        { "ui.group-data.oversampling-level", "oversampling-level", "group", "1" },
        { "ui.local-data.ui-scale", "scale", "local", "1.0" },
        { "ui.local-data.ui-scale2", "scale2", "local", "1.0" },
        { "ui.local-data.ui-scale-usesr", "scale-usesr", "local", "true" },
    };
    for (const auto& s : shared) {
        const CObject* object = root->findObjectByPath(CString(s.path));
        ASSERT_NE(object, nullptr) << s.path;
        EXPECT_EQ(str(object->getAttrString("storage-type")), s.storage) << s.path;
        EXPECT_EQ(str(object->getAttrString("data-name")), "") << s.path;
        EXPECT_EQ(str(object->getAttrString(s.attribute)), s.value) << s.path;
    }
}
