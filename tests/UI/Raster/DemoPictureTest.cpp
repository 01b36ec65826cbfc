// End to end: image sets made here are coded, written, read back and drawn tinted by ramps
// into a bitmap with clipping and opacity; the picture lands in the test pictures folder.
#include "Other/ImageSetTestSupport.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// The drawable (coded) form of a stored layer, as renditions hold it.
void codedCopy(CImageLayerData& coded, const CImageLayer& layer)
{
    coded.width = layer.width;
    coded.height = layer.height;
    coded.x = layer.x;
    coded.y = layer.y;
    coded.channels = layer.channels;
    coded.setScale(layer.scale);
    ASSERT_TRUE(coded.encode(layer.getPixels(), layer.channels * 8));
}

// Draws every layer of an image, tinted by the colour of its index.
void drawImage(CLinearBitmap& bitmap, const CImage& image, const CColor* colours, std::int32_t x, std::int32_t y,
               const CPixelRect& clip, double opacity)
{
    for (const CImageLayer& layer : image.layers) {
        CImageLayerData coded;
        codedCopy(coded, layer);
        CLayerDrawInfo info;
        prepareLayerDraw(info, coded, colours[layer.colorIndex], false, opacity);
        bitmap.drawLayer(info, x, y, clip);
    }
}

void drawDemo(CLinearBitmap& bitmap, const CImageSet& twoChannels, const CImageSet& fourChannels)
{
    CColor colours[4];
    colours[0].buildRamp(230, 90, 40, 0.5, 1.0, 0);
    colours[1].buildRamp(60, 120, 230, 0.4, 1.0, 0);
    colours[2].buildRamp(250, 240, 200, 0.8, 1.0, 0);
    colours[3].buildLinearRamp(80, 230, 120);
    CColor panel;
    panel.buildRamp(69, 69, 69, 0.5, 1.0, 0);
    ASSERT_EQ(bitmap.setSize(480, 192, true), nullptr);
    bitmap.fillRect(bitmap.getBounds(), panel, 120, 1.0);
    bitmap.fillRect({ 8, 8, 464, 176 }, panel, 200, 0.5);
    const CPixelRect all = bitmap.getBounds();
    // Opacities 1.0, 0.6 and 0.25 side by side; then the same clipped through a slot.
    for (int i = 0; i < 3; ++i) {
        const double opacity = i == 0 ? 1.0 : i == 1 ? 0.6 : 0.25;
        drawImage(bitmap, *twoChannels.getImage(0), colours, 20 + 60 * i, 20, all, opacity);
        drawImage(bitmap, *twoChannels.getImage(1), colours, 20 + 60 * i, 80, all, opacity);
        drawImage(bitmap, *fourChannels.getImage(3), colours, 20 + 60 * i, 130, all, opacity);
    }
    const CPixelRect slot { 220, 30, 30, 140 };
    drawImage(bitmap, *twoChannels.getImage(0), colours, 215, 20, slot, 1.0);
    drawImage(bitmap, *twoChannels.getImage(1), colours, 215, 80, slot, 1.0);
    drawImage(bitmap, *fourChannels.getImage(3), colours, 215, 130, slot, 1.0);
    bitmap.xorRect({ 219, 29, 32, 1 }, 255, 255, 255, 64);
    // The frames of the bar, one under the other.
    for (int frame = 5; frame <= 8; ++frame)
        drawImage(bitmap, *twoChannels.getImage(frame), colours, 280, 30 + 14 * (frame - 5), all, 1.0);
    // A translucent copy of the left part over the right.
    CLinearBitmap copy;
    copy.copyFrom(bitmap);
    copy.blit(bitmap, 200, 0, { 10, 10, 180, 172 });
    bitmap.blendRectFrom(copy, { 330, 10, 140, 172 }, 0.5);
}

TEST(DemoPicture, SetsRoundTripAndDrawTinted)
{
    CImageSet made2, made4;
    buildTwoChannelSet(made2);
    buildFourChannelSet(made4);
    CByteBuffer bytes2, bytes4;
    ASSERT_EQ(made2.saveToBuffer(bytes2), nullptr);
    ASSERT_EQ(made4.saveToBuffer(bytes4), nullptr);
    CImageSet read2, read4;
    ASSERT_EQ(read2.loadFromMemory(bytes2), nullptr);
    ASSERT_EQ(read4.loadFromMemory(bytes4), nullptr);
    CByteBuffer again2, again4;
    ASSERT_EQ(read2.saveToBuffer(again2), nullptr);
    ASSERT_EQ(read4.saveToBuffer(again4), nullptr);
    ASSERT_EQ(again2.getSize(), bytes2.getSize());
    EXPECT_EQ(std::memcmp(again2.getData(), bytes2.getData(), bytes2.getSize()), 0);
    ASSERT_EQ(again4.getSize(), bytes4.getSize());
    EXPECT_EQ(std::memcmp(again4.getData(), bytes4.getData(), bytes4.getSize()), 0);

    // Every path draws the same picture, from the sets as made and as read back.
    std::vector<CLinearBitmap> pictures(pixelPaths().size() + 1);
    for (std::size_t i = 0; i < pixelPaths().size(); ++i) {
        CPathScope scope(*pixelPaths()[i]);
        drawDemo(pictures[i], read2, read4);
    }
    drawDemo(pictures.back(), made2, made4);
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(samePixels(pictures[0], pictures[i])) << i;
    // The slot clips: columns 215..219 keep the panel, 220 shows the disc.
    EXPECT_NE(pixelOf(pictures[0], 220, 40), pixelOf(pictures[0], 219, 40));
    EXPECT_EQ(pixelOf(pictures[0], 219, 40), pixelOf(pictures[0], 214, 40));
    leavePicture(pictureFolder() + "image-sets-tinted.png", pictures[0]);
}

} // namespace
} // namespace zel::test
