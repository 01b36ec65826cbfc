#include "GfxTestSupport.h"
#include "support/AllocationFailure.h"

#include "Core/Error.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// Every behaviour runs on each pixel path the processor has.
class BitmapTest : public ::testing::TestWithParam<const CPixelKernels*> {
protected:
    BitmapTest() : scope(*GetParam()) {}
    void SetUp() override { ASSERT_EQ(bitmap.setSize(40, 6, true), nullptr); }

    CPathScope scope;
    CLinearBitmap bitmap;
};

TEST_P(BitmapTest, FillHonoursTheOpacityLimits)
{
    CColor colour;
    colour.buildRamp(255, 255, 255, 0.5, 1.0, 0);
    const CPixelRect rect { 2, 1, 37, 3 };
    // 128/32768 draws nothing.
    bitmap.fillRect(rect, colour, 255, 128.0 / 32768);
    EXPECT_EQ(pixelOf(bitmap, 2, 1), 0u);
    // 129/32768 blends: floor((255 × 129 + 16384) / 32768) = 1 on every byte.
    bitmap.fillRect(rect, colour, 255, 129.0 / 32768);
    EXPECT_EQ(pixelOf(bitmap, 2, 1), rgbx(1, 1, 1, 1));
    EXPECT_EQ(pixelOf(bitmap, 38, 3), rgbx(1, 1, 1, 1));
    EXPECT_EQ(pixelOf(bitmap, 1, 1), 0u);
    EXPECT_EQ(pixelOf(bitmap, 39, 1), 0u);
    EXPECT_EQ(pixelOf(bitmap, 2, 4), 0u);
    // 32640/32768 stores the entry, byte 3 included.
    bitmap.fillRect(rect, colour, 128, 32640.0 / 32768);
    EXPECT_EQ(pixelOf(bitmap, 20, 2), rgbx(119, 119, 119, 255));
    // 32639/32768 still blends: 119 + floor((136 × 32639 + 16384) / 32768) = 254.
    bitmap.fillRect(rect, colour, 255, 32639.0 / 32768);
    EXPECT_EQ(pixelOf(bitmap, 20, 2), rgbx(254, 254, 254, 255));
    // The colour's own opacity multiplies: 0.5 × 0.5 = 8192/32768.
    colour.buildRamp(255, 0, 0, 0.5, 0.5, 0);
    bitmap.fillRect({ 0, 0, 1, 1 }, colour, 255, 0.5);
    EXPECT_EQ(pixelOf(bitmap, 0, 0), rgbx(64, 0, 0, 64));
}

TEST_P(BitmapTest, FillWithoutRampOrBeyondTheLevelsIsWhite)
{
    CColor none;
    bitmap.fillRect({ 0, 0, 5, 1 }, none, 3, 1.0);
    EXPECT_EQ(pixelOf(bitmap, 4, 0), rgbx(255, 255, 255));
    CColor red;
    red.buildRamp(255, 0, 0, 0.5, 1.0, 0);
    bitmap.fillRect({ 0, 1, 5, 1 }, red, 256, 1.0);
    EXPECT_EQ(pixelOf(bitmap, 4, 1), rgbx(255, 255, 255));
    // An empty rect draws nothing.
    bitmap.fillRect({ 0, 2, 0, 3 }, red, 255, 1.0);
    EXPECT_EQ(pixelOf(bitmap, 0, 2), 0u);
}

TEST_P(BitmapTest, BlendOfBlackTowardWhiteAtHalfIs128)
{
    CColor white;
    white.buildLinearRamp(255, 255, 255);
    bitmap.fillRect(bitmap.getBounds(), white, 255, 16384.0 / 32768);
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(pixelOf(bitmap, x, 5), rgbx(128, 128, 128, 128));
}

TEST_P(BitmapTest, SetSizeKeepsPixelsForTheSameSize)
{
    std::memset(bitmap.getPixels(), 7, 40 * 4 * 6);
    ASSERT_EQ(bitmap.setSize(40, 6, true), nullptr);
    EXPECT_EQ(bitmap.getPixels()[100], 7);
    ASSERT_EQ(bitmap.setSize(0, 5, true), nullptr);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_EQ(bitmap.getStride(), 0);
    ASSERT_EQ(bitmap.setSize(3, 2, true), nullptr);
    EXPECT_EQ(bitmap.getStride(), 12);
    EXPECT_EQ(pixelOf(bitmap, 2, 1), 0u);
}

// Without memory for a new size the bitmap is left empty and says so, so that nobody draws
// into it at the size asked for; a copy into it copies nothing and keeps another size.
TEST_P(BitmapTest, ASizeWithoutMemoryLeavesTheBitmapEmptyWithAnError)
{
    CLinearBitmap copy;
    CError* error = nullptr;
    {
        CAllocationFailure failure(0, false);
        error = bitmap.setSize(30, 4, false);
    }
    ASSERT_NE(error, nullptr);
    ASSERT_FALSE(error->getLines().isEmpty());
    EXPECT_TRUE(error->getLines()[0] == "Not enough memory for a bitmap of 30 x 4 pixels.");
    destroyError(error);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);

    ASSERT_EQ(bitmap.setSize(30, 4, false), nullptr);
    {
        CAllocationFailure failure(0, true);
        copy.copyFrom(bitmap);
    }
    EXPECT_FALSE(copy.hasSizeOf(bitmap));
    EXPECT_EQ(copy.getPixels(), nullptr);
}

TEST_P(BitmapTest, XorTwiceRestores)
{
    fillRandom(bitmap, 5);
    CLinearBitmap before;
    before.copyFrom(bitmap);
    bitmap.xorRect({ 3, 1, 33, 4 }, 255, 255, 255, 64);
    EXPECT_EQ(pixelOf(bitmap, 3, 1), pixelOf(before, 3, 1) ^ rgbx(255, 255, 64, 255));
    EXPECT_EQ(pixelOf(bitmap, 2, 1), pixelOf(before, 2, 1));
    bitmap.xorRect({ 3, 1, 33, 4 }, 255, 255, 255, 64);
    EXPECT_TRUE(samePixels(bitmap, before));
}

TEST_P(BitmapTest, LinesIncludeBothEnds)
{
    bitmap.drawHLine(3, 37, 2, 10, 20, 30, 32640);
    EXPECT_EQ(pixelOf(bitmap, 3, 2), rgbx(10, 20, 30));
    EXPECT_EQ(pixelOf(bitmap, 37, 2), rgbx(10, 20, 30));
    EXPECT_EQ(pixelOf(bitmap, 38, 2), 0u);
    bitmap.drawHLine(5, 4, 3, 10, 20, 30, 32640);
    EXPECT_EQ(pixelOf(bitmap, 4, 3), 0u);
    bitmap.drawVLine(0, 1, 4, 200, 100, 0, 16384);
    EXPECT_EQ(pixelOf(bitmap, 0, 1), rgbx(100, 50, 0, 128));
    EXPECT_EQ(pixelOf(bitmap, 0, 4), rgbx(100, 50, 0, 128));
    EXPECT_EQ(pixelOf(bitmap, 0, 5), 0u);
    bitmap.drawHLine(0, 39, 5, 255, 255, 255, 8192);
    EXPECT_EQ(pixelOf(bitmap, 39, 5), rgbx(64, 64, 64, 64));
}

TEST_P(BitmapTest, BlitClipsToTheDestination)
{
    CLinearBitmap source;
    ASSERT_EQ(source.setSize(12, 3, false), nullptr);
    fillRandom(source, 9);
    // A 10-pixel-wide source rect at offset -3 lands its 7 right-hand columns at 0..6.
    bitmap.blit(source, -3, 0, { 0, 1, 10, 2 });
    for (int x = 0; x < 7; ++x)
        ASSERT_EQ(pixelOf(bitmap, x, 1), pixelOf(source, x + 3, 1)) << x;
    EXPECT_EQ(pixelOf(bitmap, 7, 1), 0u);
    // Cut at the right and bottom edges; nothing at all when entirely outside.
    bitmap.blit(source, 35, 4, { 0, 0, 12, 3 });
    EXPECT_EQ(pixelOf(bitmap, 39, 5), pixelOf(source, 4, 1));
    EXPECT_EQ(pixelOf(bitmap, 34, 5), 0u);
    bitmap.blit(source, 40, 0, { 0, 0, 12, 3 });
    bitmap.blit(source, -20, 0, { 0, 0, 12, 3 });
}

TEST_P(BitmapTest, BlendFromNeedsEqualSizes)
{
    CLinearBitmap source;
    ASSERT_EQ(source.setSize(40, 6, false), nullptr);
    fillRandom(source, 3);
    CLinearBitmap other;
    ASSERT_EQ(other.setSize(39, 6, false), nullptr);
    fillRandom(other, 4);
    bitmap.blendRectFrom(other, { 0, 0, 10, 2 }, 1.0);
    bitmap.blendFrom(other, 0.5);
    EXPECT_EQ(pixelOf(bitmap, 0, 0), 0u);
    // Opacity 1.0 copies the rect.
    bitmap.blendRectFrom(source, { 4, 2, 30, 3 }, 1.0);
    EXPECT_EQ(pixelOf(bitmap, 4, 2), pixelOf(source, 4, 2));
    EXPECT_EQ(pixelOf(bitmap, 33, 4), pixelOf(source, 33, 4));
    EXPECT_EQ(pixelOf(bitmap, 3, 2), 0u);
    // A half blend of black toward the source.
    CLinearBitmap black;
    ASSERT_EQ(black.setSize(40, 6, true), nullptr);
    black.blendFrom(source, 0.5);
    const std::uint8_t* s = source.pixelAt(17, 3);
    const std::uint8_t* d = black.pixelAt(17, 3);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(d[c], (s[c] * 16384 + 16384) >> 15);
}

TEST_P(BitmapTest, CopiesFollowTheSource)
{
    CLinearBitmap source;
    ASSERT_EQ(source.setSize(7, 9, false), nullptr);
    fillRandom(source, 11);
    bitmap.copyFrom(source);
    EXPECT_TRUE(samePixels(bitmap, source));
    CLinearBitmap part;
    part.copyRectFrom(source, { 2, 3, 4, 5 });
    EXPECT_EQ(part.getWidth(), 7);
    EXPECT_EQ(pixelOf(part, 2, 3), pixelOf(source, 2, 3));
    EXPECT_EQ(pixelOf(part, 5, 7), pixelOf(source, 5, 7));
}

TEST_P(BitmapTest, BrightenStopsAt240)
{
    const std::uint8_t row[8] = { 0, 239, 240, 255, 100, 224, 225, 16 };
    std::memcpy(bitmap.getPixels(), row, 8);
    bitmap.brighten();
    const std::uint8_t expected[8] = { 16, 255, 240, 255, 116, 240, 241, 32 };
    EXPECT_EQ(std::memcmp(bitmap.getPixels(), expected, 8), 0);
    EXPECT_EQ(bitmap.getPixels()[40 * 4 * 6 - 1], 16);
}

INSTANTIATE_TEST_SUITE_P(Paths, BitmapTest, ::testing::ValuesIn(pixelPaths()),
                         [](const auto& info) { return pathName(info.param); });

} // namespace
} // namespace zel::test
