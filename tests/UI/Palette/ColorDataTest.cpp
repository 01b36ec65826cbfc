// The computed record of a dynamic colour: gradients, the change check and the stream record;
// and the texts that colours and the palette derive from their names and tones.

#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/Color.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Palette/DynamicPalette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Rgb = std::array<std::int32_t, 3>;

// A colour's ramp equals the one built directly from (r, g, b) with the same settings.
bool sameRamp(const CColor& color, const Rgb& rgb, double contrast, double opacity, double brightness)
{
    // The expected ramp is built straight from the three channels; buildRamp takes contrast,
    // opacity and brightness in that order. A match needs a ramp to exist, equal opacities and
    // equal first kLevels * 4 bytes.
    CColor expected;
    expected.buildRamp(rgb[0], rgb[1], rgb[2], contrast, opacity, brightness);
    return color.getRamp() && color.getOpacity() == expected.getOpacity()
           && std::memcmp(color.getRamp(), expected.getRamp(), CColor::kLevels * 4) == 0;
}

// Gives a std::string so that gtest compares and prints the text.
std::string narrow(const CString& text) { return std::string(text.toNarrow().text()); }

// The tone that stands for no tone: parseTone returns it for text it cannot read, and formatTone
// turns it into an empty text.
constexpr std::uint32_t kNone = CDynamicColorData::kNoTone;

} // namespace

TEST(ColorDataTest, GradientStepsInterpolateTheirTones)
{
    struct Case {
        std::int32_t size;
        std::uint32_t tone, tone2, tone3;
        std::vector<Rgb> steps;
    };
    // One tone fills a single step. Two tones blend from end to end: black to white over three
    // steps puts 128 in the middle. Three tones sit at the start, middle and end of five steps,
    // with the steps between at half of each neighbour, such as 128, 128, 0.
    const Case cases[] = {
        { 1, 0xF6EDCE, kNone, kNone, { { 246, 237, 206 } } },
        { 3, 0x000000, 0xFFFFFF, kNone, { { 0, 0, 0 }, { 128, 128, 128 }, { 255, 255, 255 } } },
        { 5, 0xFF0000, 0x00FF00, 0x0000FF,
          { { 255, 0, 0 }, { 128, 128, 0 }, { 0, 255, 0 }, { 0, 128, 128 }, { 0, 0, 255 } } },
    };
    for (const Case& c : cases) {
        // Built without hover, so no hover colour exists after update.
        CDynamicColorData data(c.size, false);
        // update takes the tones, then brightness, contrast, opacity and hover brightness, and
        // returns true when it rebuilt the ramps.
        ASSERT_TRUE(data.update(c.tone, c.tone2, c.tone3, 4.0, 0.5, 0.8, 0.0));
        ASSERT_EQ(data.getGradientSize(), std::int32_t(c.steps.size()));
        for (std::int32_t i = 0; i < data.getGradientSize(); ++i)
            EXPECT_TRUE(sameRamp(*data.getGradientColor(i), c.steps[std::size_t(i)], 0.5, 0.8, 4.0))
                << "size " << c.size << " step " << i;
        EXPECT_EQ(data.getHoverColor(), nullptr);
    }
}

TEST(ColorDataTest, TheHoverRampTakesTheFirstToneAndTheAddedBrightness)
{
    CDynamicColorData data(2, true);
    // With base brightness 10 and added brightness 6, the hover ramp of the first tone is built at
    // 16. Gradient step 1 keeps the second tone, black, at 10.
    ASSERT_TRUE(data.update(0x336699, 0x000000, kNone, 10.0, 0.6, 1.0, 6.0));
    EXPECT_TRUE(sameRamp(*data.getHoverColor(), { 0x33, 0x66, 0x99 }, 0.6, 1.0, 16.0));
    EXPECT_TRUE(sameRamp(*data.getGradientColor(1), { 0, 0, 0 }, 0.6, 1.0, 10.0));
}

TEST(ColorDataTest, IdenticalInputsBuildNothing)
{
    CDynamicColorData data(3, true);
    ASSERT_TRUE(data.update(0x454545, kNone, kNone, 0.0, 0.5, 1.0, 6.0));
    // Unchanged change counts after the repeated update show that no ramp was rebuilt.
    const std::uint32_t before = data.getGradientColor(0)->getChangeCount();
    EXPECT_FALSE(data.update(0x454545, kNone, kNone, 0.0, 0.5, 1.0, 6.0));
    EXPECT_EQ(data.getGradientColor(0)->getChangeCount(), before);
    EXPECT_EQ(data.getHoverColor()->getChangeCount(), before);
    // Any single input that differs rebuilds.
    EXPECT_TRUE(data.update(0x454545, kNone, kNone, 0.0, 0.5, 1.0, 7.0));
    // Giving a second tone where there was none counts as a change too.
    EXPECT_TRUE(data.update(0x454545, 0x000000, kNone, 0.0, 0.5, 1.0, 7.0));
}

TEST(ColorDataTest, ARecordReadsBackAsWritten)
{
    for (bool hoverable : { false, true }) {
        CDynamicColorData data(4, hoverable);
        data.update(0x112233, 0x445566, 0x778899, -3.0, 0.7, 0.9, 5.0);
        CWriteSeqBuffer buffer;
        ASSERT_EQ(data.write(buffer), nullptr);
        // 48 header bytes, 776 bytes for each of the four gradient colours, one more byte, and 776
        // for the hover colour. Hoverable, that is 48 + 3104 + 1 + 776 = 3929 bytes; otherwise
        // 3153.
        EXPECT_EQ(buffer.getSize(), 48u + 776u * 4 + 1 + (hoverable ? 776u : 0u));
        CByteBuffer block;
        ASSERT_EQ(buffer.moveTo(block), nullptr);

        // The copy starts with one step and the opposite hover setting, so read must replace both
        // the step count and whether a hover colour exists.
        CDynamicColorData copy(1, !hoverable);
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        ASSERT_EQ(copy.read(reader), nullptr);
        EXPECT_EQ(copy.brightness, -3.0);
        EXPECT_EQ(copy.contrast, 0.7);
        EXPECT_EQ(copy.hoverBrightness, 5.0);
        EXPECT_EQ(copy.opacity, 0.9);
        EXPECT_EQ(copy.tone, 0x112233u);
        EXPECT_EQ(copy.tone2, 0x445566u);
        EXPECT_EQ(copy.tone3, 0x778899u);
        ASSERT_EQ(copy.getGradientSize(), 4);
        for (std::int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(std::memcmp(copy.getGradientColor(i)->getRamp(), data.getGradientColor(i)->getRamp(),
                                  CColor::kLevels * 4),
                      0);
        // Whether a hover colour exists follows the record, not the constructor.
        EXPECT_EQ(copy.getHoverColor() != nullptr, hoverable);
        // The same inputs find the read ramps current.
        EXPECT_FALSE(copy.update(0x112233, 0x445566, 0x778899, -3.0, 0.7, 0.9, 5.0));
    }
}

TEST(ColorDataTest, ADamagedRecordFailsWithoutAHugeAllocation)
{
    CWriteSeqBuffer buffer;
    // A header written by hand: four doubles, three tones, then a count of 0x7FFFFFFF colours that
    // the short stream cannot hold. read must report an error for it.
    const double scalars[4] = { 0.0, 0.5, 0.0, 1.0 };
    ASSERT_EQ(buffer.write(scalars, sizeof scalars), nullptr);
    for (std::uint32_t value : { 0x454545u, kNone, kNone, 0x7FFFFFFFu })
        ASSERT_EQ(buffer.writeU32(value), nullptr);
    CByteBuffer block;
    ASSERT_EQ(buffer.moveTo(block), nullptr);
    CDynamicColorData data(1, false);
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CError* error = data.read(reader);
    ASSERT_NE(error, nullptr);
    destroyError(error);

    // Cut short inside the colours: the stream's error.
    CDynamicColorData source(2, false);
    source.update(0x454545, kNone, kNone, 0.0, 0.5, 1.0, 0.0);
    CWriteSeqBuffer full;
    ASSERT_EQ(source.write(full), nullptr);
    CByteBuffer fullBlock;
    ASSERT_EQ(full.moveTo(fullBlock), nullptr);
    // The reader sees the header, the first colour and only 100 bytes of the second.
    CMemoryReader shortReader(fullBlock.getData(), 48 + 776 + 100);
    error = data.read(shortReader);
    ASSERT_NE(error, nullptr);
    destroyError(error);
    // The stream cannot hold the colours it announces: refused before the record changes size.
    ASSERT_EQ(data.getGradientSize(), 1);
    EXPECT_NE(data.getGradientColor(0), nullptr);
}

TEST(ColorTextsTest, TonesNamesAndHoverNames)
{
    // Six hex digits parse to a tone. Empty or non-hex text gives kNone.
    const std::pair<const char*, std::uint32_t> tones[] = {
        { "f6edce", 0xF6EDCE }, { "454545", 0x454545 }, { "", kNone }, { "zz", kNone },
    };
    for (const auto& [text, tone] : tones)
        EXPECT_EQ(CDynamicColor::parseTone(CString(text)), tone) << text;

    // Tones are formatted as six lower-case digits, padded with zeros.
    const std::pair<std::uint32_t, const char*> formatted[] = {
        { 0x454545, "454545" }, { 0xF6EDCE, "f6edce" }, { 0x000000, "000000" }, { kNone, "" },
    };
    for (const auto& [tone, text] : formatted)
        EXPECT_EQ(narrow(CDynamicPalette::formatTone(tone)), text);

    // Names ending in _Active or _Hilite take Hover straight after the suffix. The other names
    // here, including _X, take _Hover.
    const std::pair<const char*, const char*> hoverNames[] = {
        { "Panel", "Panel_Hover" },
        { "ButtonABIndicator", "ButtonABIndicator_Hover" },
        { "Button_Active", "Button_ActiveHover" },
        { "ScrollerBarNeutral_Hilite", "ScrollerBarNeutral_HiliteHover" },
        { "Custom1Text_Active", "Custom1Text_ActiveHover" },
        { "_X", "_X_Hover" },
    };
    for (const auto& [name, hover] : hoverNames)
        EXPECT_EQ(narrow(CDynamicColor::hoverNameOf(CString(name))), hover);
}
