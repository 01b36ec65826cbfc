/*
 * Checks CColor's 256-entry colour ramps, its Lab and HSV conversions and its record against
 * hand-checked values. buildRamp(r, g, b, contrast, opacity, offset) and buildLinearRamp(r, g, b)
 * refill one ramp buffer, whose entries are read as four bytes: red, green, blue and 255. Each
 * build bumps a change counter. The record is an 8-byte opacity followed by one 256-byte plane per
 * channel, and referenceHsv gives an independent HSV for rgbToHsv to be compared with.
 */
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/Color.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace zel {
namespace {

// Copies the four bytes of ramp entry level, so that whole entries compare in one EXPECT_EQ.
std::array<int, 4> entry(const CColor& c, int level)
{
    const std::uint8_t* e = c.getEntry(level);
    return { e[0], e[1], e[2], e[3] };
}

struct RampCase {
    int r, g, b;
    double contrast, offset;
    int level;
    std::array<int, 4> expected;
};

TEST(ColorRamp, LabRampsGiveTheListedShades)
{
    // White at contrast 0.5 runs from 11 at level 0 to 255 at level 255 and stays flat up to level
    // 8; offset 10 lifts grey 69 at the top level from 69 to 93.
    const RampCase cases[] = {
        { 255, 255, 255, 0.5, 0, 0, { 11, 11, 11, 255 } },
        { 255, 255, 255, 0.5, 0, 8, { 11, 11, 11, 255 } },
        { 255, 255, 255, 0.5, 0, 9, { 13, 13, 13, 255 } },
        { 255, 255, 255, 0.5, 0, 64, { 60, 60, 60, 255 } },
        { 255, 255, 255, 0.5, 0, 128, { 119, 119, 119, 255 } },
        { 255, 255, 255, 0.5, 0, 254, { 254, 254, 254, 255 } },
        { 255, 255, 255, 0.5, 0, 255, { 255, 255, 255, 255 } },
        { 255, 0, 0, 0.5, 0, 0, { 95, 0, 0, 255 } },
        { 255, 0, 0, 0.5, 0, 128, { 167, 0, 0, 255 } },
        { 255, 0, 0, 0.5, 0, 255, { 255, 0, 0, 255 } },
        { 69, 69, 69, 0.5, 0, 255, { 69, 69, 69, 255 } },
        { 69, 69, 69, 0.5, 10, 255, { 93, 93, 93, 255 } },
        { 255, 255, 255, 0.0, 0, 128, { 20, 20, 20, 255 } },
        { 255, 255, 255, 0.0, 0, 200, { 89, 89, 89, 255 } },
        // Contrasts above 1 mirror those below.
        { 255, 255, 255, 1.5, 0, 128, { 119, 119, 119, 255 } },
    };
    for (const RampCase& c : cases) {
        CColor colour;
        colour.buildRamp(c.r, c.g, c.b, c.contrast, 1.0, c.offset);
        EXPECT_EQ(entry(colour, c.level), c.expected)
            << c.r << "," << c.g << "," << c.b << " contrast " << c.contrast << " level " << c.level;
    }
}

TEST(ColorRamp, FullContrastAndBlackAreFlat)
{
    CColor colour;
    // Contrast 1 gives every level the colour itself; the opacity 0.5 is kept apart from the
    // entries.
    colour.buildRamp(12, 140, 200, 1.0, 0.5, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(entry(colour, i), (std::array<int, 4> { 12, 140, 200, 255 })) << i;
    EXPECT_EQ(colour.getOpacity(), 0.5);
    for (double contrast : { 0.0, 0.3, 0.5, 1.0 }) {
        // Black stays black at each contrast tried, 1 included.
        colour.buildRamp(0, 0, 0, contrast, 1.0, 0);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(entry(colour, i), (std::array<int, 4> { 0, 0, 0, 255 })) << i;
    }
}

TEST(ColorRamp, EveryBuildCountsOnceAndReusesTheRamp)
{
    CColor colour;
    EXPECT_EQ(colour.getChangeCount(), 0u);
    EXPECT_EQ(colour.getRamp(), nullptr);
    EXPECT_EQ(colour.getOpacity(), 1.0);
    colour.buildRamp(10, 20, 30, 0.5, 1.0, 0);
    const std::uint32_t* ramp = colour.getRamp();
    // Rebuilding with the same inputs still counts as a change, and neither kind of build moves
    // the ramp buffer.
    colour.buildRamp(10, 20, 30, 0.5, 1.0, 0);
    colour.buildLinearRamp(10, 20, 30);
    EXPECT_EQ(colour.getChangeCount(), 3u);
    EXPECT_EQ(colour.getRamp(), ramp);
}

TEST(ColorRamp, LinearRampFadesFromBlack)
{
    CColor colour;
    // The opacity 0.25 set here is put back to 1 by the linear ramp.
    colour.buildRamp(1, 2, 3, 0.5, 0.25, 0);
    colour.buildLinearRamp(255, 100, 51);
    EXPECT_EQ(colour.getOpacity(), 1.0);
    EXPECT_EQ(entry(colour, 0), (std::array<int, 4> { 0, 0, 0, 255 }));
    // 128/255 × 100 = 50.196 → 50; 128/255 × 51 = 25.6 → 26; 1/255 × 255 = 1.
    EXPECT_EQ(entry(colour, 128), (std::array<int, 4> { 128, 50, 26, 255 }));
    // 5/255 × 100 = 1.96 → 2; 5/255 × 51 = 1 → 1.
    EXPECT_EQ(entry(colour, 5), (std::array<int, 4> { 5, 2, 1, 255 }));
    EXPECT_EQ(entry(colour, 255), (std::array<int, 4> { 255, 100, 51, 255 }));
}

TEST(ColorLab, ConvertsBothWays)
{
    const auto white = CColor::rgbToLab(255, 255, 255);
    EXPECT_NEAR(white[0], 100.0, 1e-3);
    // The rounded matrix leaves white a hundredth off neutral.
    EXPECT_NEAR(white[1], 0.0, 0.02);
    EXPECT_NEAR(white[2], 0.0, 0.02);
    const auto lab = CColor::rgbToLab(200, 120, 40);
    // Back through labToRgb, each channel must land within a tenth of where it started.
    const auto back = CColor::labToRgb(lab[0], lab[1], lab[2]);
    EXPECT_NEAR(back[0], 200.0, 0.1);
    EXPECT_NEAR(back[1], 120.0, 0.1);
    EXPECT_NEAR(back[2], 40.0, 0.1);
    // Unclamped: a saturated red of full lightness lies outside sRGB.
    const auto out = CColor::labToRgb(100, 80, 0);
    EXPECT_GT(out[0], 255.0);
}

TEST(ColorHue, SectorsOfTheWheel)
{
    using Rgb = std::array<double, 3>;
    EXPECT_EQ(hueToRgb(0.25), (Rgb { 0.5, 1, 0 }));
    EXPECT_EQ(hueToRgb(0.5), (Rgb { 0, 1, 1 }));
    // Hue 1 and a negative hue both come back as red, like hue 0; 11/12 lies halfway through the
    // last sixth of the wheel, so blue is 0.5.
    EXPECT_EQ(hueToRgb(1.0), (Rgb { 1, 0, 0 }));
    EXPECT_EQ(hueToRgb(-0.3), (Rgb { 1, 0, 0 }));
    EXPECT_EQ(hueToRgb(0.0), (Rgb { 1, 0, 0 }));
    EXPECT_EQ(hueToRgb(5.0 / 6.0 + 1.0 / 12.0), (Rgb { 1, 0, 0.5 }));
}

// The textbook hexcone conversion: hue from the sector of the largest channel.
std::array<double, 3> referenceHsv(double r, double g, double b)
{
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    const double d = max - min;
    if (d == 0.0)
        return { 0.0, 0.0, max };
    // For (1, 0, 0.5): max is red, d = 1, h = (0 − 0.5) / 1 = −0.5, divided by 6 gives −0.083,
    // which the step below wraps to 0.917.
    double h = max == r ? (g - b) / d : max == g ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
    h /= 6.0;
    if (h < 0.0)
        h += 1.0;
    return { h, d / max, max };
}

TEST(ColorHue, RgbToHsvMatchesTheHexconeModelAndInvertsHueToRgb)
{
    // 16 × 6 × 4 = 384 colours, and each channel's grid includes both 0 and 255.
    for (int r = 0; r <= 255; r += 17)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 85) {
                const auto got = rgbToHsv(r / 255.0, g / 255.0, b / 255.0);
                const auto want = referenceHsv(r / 255.0, g / 255.0, b / 255.0);
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(got[i], want[i], 1e-12) << r << " " << g << " " << b << " component " << i;
            }
    // Pure hues come back where they were taken from; red is hue 0, grey has hue 0.
    for (double hue : { 0.0, 0.1, 0.3, 0.5, 0.7, 0.95 }) {
        const auto rgb = hueToRgb(hue);
        const auto hsv = rgbToHsv(rgb[0], rgb[1], rgb[2]);
        EXPECT_NEAR(hsv[0], hue, 1e-12) << hue;
        EXPECT_DOUBLE_EQ(hsv[1], 1.0);
        EXPECT_DOUBLE_EQ(hsv[2], 1.0);
    }
    using Hsv = std::array<double, 3>;
    EXPECT_EQ(rgbToHsv(0.5, 0.5, 0.5), (Hsv { 0.0, 0.0, 0.5 }));
}

TEST(ColorRecord, RoundTripsAndSetsAlpha)
{
    CColor colour;
    colour.buildRamp(30, 160, 90, 0.4, 0.75, 3);
    CWriteSeqBuffer out;
    ASSERT_EQ(colour.write(out), nullptr);
    // The record is exactly kRecordSize bytes long.
    ASSERT_EQ(out.getSize(), std::uint32_t(CColor::kRecordSize));
    CByteBuffer record;
    ASSERT_EQ(out.moveTo(record), nullptr);
    CMemoryReader reader(record.getData(), std::int32_t(record.getSize()));
    CColor copy;
    ASSERT_EQ(copy.read(reader), nullptr);
    // A read does not count as a build.
    EXPECT_EQ(copy.getChangeCount(), 0u);
    EXPECT_EQ(copy.getOpacity(), 0.75);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(entry(copy, i), entry(colour, i)) << i;
    // Planes: red of entry 255 at offset 8 + 255, green at 264 + 255.
    EXPECT_EQ(record.getData()[8 + 255], colour.getEntry(255)[0]);
    EXPECT_EQ(record.getData()[264 + 255], colour.getEntry(255)[1]);
}

TEST(ColorRecord, ShortReadsKeepTheRamp)
{
    CColor colour;
    colour.buildLinearRamp(255, 255, 255);
    const double opacity = 0.5;
    std::uint8_t bytes[8 + 100] = {};
    std::memcpy(bytes, &opacity, 8);
    // Four bytes cannot hold the 8-byte opacity, so the read fails and the opacity stays 1.
    CMemoryReader shortOpacity(bytes, 4);
    CError* e = colour.read(shortOpacity);
    ASSERT_NE(e, nullptr);
    destroyError(e);
    EXPECT_EQ(colour.getOpacity(), 1.0);
    // 108 bytes hold the opacity but only 100 bytes of the first plane: the read fails after
    // taking opacity 0.5, and entry 255 keeps its white.
    CMemoryReader shortPlanes(bytes, sizeof bytes);
    e = colour.read(shortPlanes);
    ASSERT_NE(e, nullptr);
    destroyError(e);
    EXPECT_EQ(colour.getOpacity(), 0.5);
    EXPECT_EQ(entry(colour, 255), (std::array<int, 4> { 255, 255, 255, 255 }));
}

} // namespace
} // namespace zel
