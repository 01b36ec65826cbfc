#include "GfxTestSupport.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One pixel of a coded layer: its run type and its data bytes.
struct CodedPixel {
    std::uint32_t type;
    std::uint8_t data[4];
};

// Decodes a coded layer pixel by pixel, independently of the drawer's walk.
std::vector<CodedPixel> decode(const CImageLayerData& layer)
{
    std::vector<CodedPixel> out(std::size_t(layer.width) * std::size_t(layer.height), CodedPixel { 0, {} });
    const std::uint8_t* block = layer.getPixels();
    const std::int32_t colour = layer.channels == 4 ? 4 : layer.channels - 1;
    for (std::int32_t row = 0; row < layer.height; ++row) {
        std::int32_t offset;
        std::memcpy(&offset, block + 2 + 4 * row, 4);
        if (!offset)
            continue;
        const std::uint8_t* p = block + offset;
        for (std::int32_t x = 0; x < layer.width;) {
            std::uint32_t code = p[0];
            if (code & 4)
                code |= std::uint32_t(p[1]) << 8, ++p;
            ++p;
            const std::uint32_t type = code & 3;
            const std::int32_t length = std::int32_t(code >> 3);
            for (std::int32_t i = 0; i < length; ++i, ++x) {
                CodedPixel& px = out[std::size_t(row) * std::size_t(layer.width) + std::size_t(x)];
                px.type = type;
                const std::int32_t n = type == 1 ? layer.channels : colour;
                std::memcpy(px.data, p, std::size_t(n));
                if (type == 1 || type == 2)
                    p += n;
            }
            if (type == 3)
                p += colour;
        }
    }
    return out;
}

// The drawing formulas, one pixel at a time in 64-bit arithmetic.
void referencePixel(std::uint8_t* d, const CodedPixel& px, std::int32_t channels, const std::uint8_t* ramp,
                    std::int32_t o)
{
    const bool translucent = o < 32640;
    auto rounded = [&](const std::uint8_t* c, std::int64_t w) {
        for (int i = 0; i < 4; ++i)
            d[i] = std::uint8_t(std::clamp<std::int64_t>(d[i] + floorDiv((c[i] - d[i]) * w + 16384, 32768), 0, 255));
    };
    auto floored = [&](const std::uint8_t* c, std::int64_t w, std::int64_t divisor) {
        for (int i = 0; i < 3; ++i)
            d[i] = std::uint8_t(d[i] + floorDiv((c[i] - d[i]) * w, divisor));
    };
    auto storeBytes = [&](const std::uint8_t* c) { std::memcpy(d, c, 4); };
    const std::uint8_t* top = ramp + 4 * 255;
    if (px.type == 0)
        return;
    if (channels == 1) {
        if (px.type == 1)
            translucent ? floored(top, px.data[0] * std::int64_t(o), 1 << 23) : floored(top, px.data[0], 256);
        else
            translucent ? floored(top, o, 32768) : storeBytes(top);
    } else if (channels == 2) {
        const std::uint8_t* c = ramp + 4 * px.data[0];
        if (px.type == 1)
            translucent ? rounded(c, px.data[1] * std::int64_t(o >> 8)) : floored(c, px.data[1], 256);
        else if (px.type == 2)
            translucent ? rounded(c, o) : storeBytes(c);
        else
            translucent ? floored(c, o, 32768) : storeBytes(c);
    } else {
        if (px.type == 1)
            rounded(px.data, px.data[3] * std::int64_t(translucent ? o >> 8 : 128));
        else if (px.type == 2)
            translucent ? rounded(px.data, o) : storeBytes(px.data);
        else {
            const std::uint8_t opaque[4] = { px.data[0], px.data[1], px.data[2], 255 };
            translucent ? rounded(px.data, o) : storeBytes(opaque);
        }
    }
}

void referenceDraw(CLinearBitmap& bitmap, const CLayerDrawInfo& info, std::int32_t x, std::int32_t y,
                   const CPixelRect& clip)
{
    if (info.weight < 1)
        return;
    const std::vector<CodedPixel> pixels = decode(*info.rendition);
    for (std::int32_t row = 0; row < info.height; ++row)
        for (std::int32_t col = 0; col < info.width; ++col) {
            const std::int32_t bx = x + info.x + col, by = y + info.y + row;
            if (bx < clip.x || bx >= clip.x + clip.width || by < clip.y || by >= clip.y + clip.height)
                continue;
            referencePixel(bitmap.pixelAt(bx, by), pixels[std::size_t(row) * std::size_t(info.width) + std::size_t(col)],
                           info.channels, info.ramp, info.weight);
        }
}

// A layer of all run kinds: random stretches of transparent, translucent, opaque and
// repeated pixels, some longer than 31 (two-byte codes), whole transparent rows.
void makeMixedLayer(CImageLayerData& layer, std::int32_t width, std::int32_t height, std::int32_t channels,
                    std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> raw(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    for (std::int32_t row = 0; row < height; ++row) {
        std::uint8_t* p = raw.data() + std::size_t(row) * std::size_t(width) * std::size_t(channels);
        const bool empty = row % 7 == 3;
        for (std::int32_t x = 0; x < width;) {
            const std::int32_t run = std::min<std::int32_t>(width - x, 1 + std::int32_t(random() % 45));
            const std::uint32_t kind = empty ? 0 : random() % 4;
            std::uint8_t fixed[4];
            fillRandom(fixed, 4, std::uint32_t(random()));
            for (std::int32_t i = 0; i < run; ++i, ++x) {
                std::uint8_t* q = p + std::size_t(x) * std::size_t(channels);
                fillRandom(q, std::size_t(channels), std::uint32_t(random()));
                if (kind == 3)
                    std::memcpy(q, fixed, std::size_t(channels));
                std::uint8_t& alpha = q[channels - 1];
                alpha = kind == 0 ? std::uint8_t(random() % 4) : kind == 1 ? std::uint8_t(4 + random() % 250) : 255;
            }
        }
    }
    makeCodedLayer(layer, width, height, channels, raw);
    layer.x = -3;
    layer.y = 2;
}

class LayerDrawTest : public ::testing::TestWithParam<const CPixelKernels*> {
protected:
    LayerDrawTest() : scope(*GetParam()) { colour.buildRamp(40, 200, 120, 0.3, 1.0, 0); }

    CPathScope scope;
    CColor colour;
};

TEST_P(LayerDrawTest, DrawsLikeThePixelFormulas)
{
    const CPixelRect clips[] = { { 0, 0, 120, 60 }, { 17, 5, 40, 20 }, { 50, 0, 1, 60 }, { 0, 30, 120, 1 },
                                 { 33, 9, 70, 44 } };
    const double opacities[] = { 0.005, 0.3, 0.99, 32639.0 / 32768, 32640.0 / 32768, 1.0 };
    for (std::int32_t channels : { 1, 2, 4 }) {
        CImageLayerData layer;
        makeMixedLayer(layer, 300, 50, channels, std::uint32_t(channels));
        for (const CPixelRect& clip : clips)
            for (double opacity : opacities) {
                SCOPED_TRACE(testing::Message() << channels << " channels, opacity " << opacity << ", clip "
                                                << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height);
                CLayerDrawInfo info;
                prepareLayerDraw(info, layer, colour, false, opacity);
                CLinearBitmap drawn, expected;
                ASSERT_EQ(drawn.setSize(120, 60, false), nullptr);
                fillRandom(drawn, 77);
                expected.copyFrom(drawn);
                drawn.drawLayer(info, 10, 3, clip);
                referenceDraw(expected, info, 10, 3, clip);
                ASSERT_TRUE(samePixels(drawn, expected));
            }
    }
}

TEST_P(LayerDrawTest, OpacityBelowHalfAPercentDrawsNothing)
{
    CImageLayerData layer;
    makeCodedLayer(layer, 2, 1, 2, { 10, 255, 20, 255 });
    CLayerDrawInfo info;
    prepareLayerDraw(info, layer, colour, false, 0.0049);
    EXPECT_EQ(info.weight, 0);
    prepareLayerDraw(info, layer, colour, false, 0.005);
    EXPECT_EQ(info.weight, 164);
    EXPECT_TRUE(info.translucent);
    // The colour's opacity counts unless it is ignored.
    colour.buildRamp(40, 200, 120, 0.3, 0.5, 0);
    prepareLayerDraw(info, layer, colour, false, 0.009);
    EXPECT_EQ(info.weight, 0);
    prepareLayerDraw(info, layer, colour, true, 1.0);
    EXPECT_EQ(info.weight, 32768);
    EXPECT_FALSE(info.translucent);
}

TEST_P(LayerDrawTest, MasksAndLevelsUseTheRamp)
{
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.setSize(8, 3, true), nullptr);
    // A one-channel mask: opaque pixels take R[255] with byte 3; a partial one floor((c - d) a / 256).
    CImageLayerData mask;
    makeCodedLayer(mask, 3, 1, 1, { 255, 255, 128 });
    CLayerDrawInfo info;
    prepareLayerDraw(info, mask, colour, false, 1.0);
    bitmap.drawLayer(info, 0, 0, bitmap.getBounds());
    const std::uint8_t* top = colour.getEntry(255);
    EXPECT_EQ(pixelOf(bitmap, 0, 0), rgbx(top[0], top[1], top[2], 255));
    EXPECT_EQ(pixelOf(bitmap, 2, 0), rgbx(top[0] * 128 / 256, top[1] * 128 / 256, top[2] * 128 / 256, 0));
    // A two-channel opaque run of level 0 stores R[0].
    CImageLayerData levels;
    makeCodedLayer(levels, 4, 2, 2, { 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0 });
    prepareLayerDraw(info, levels, colour, false, 1.0);
    std::memset(bitmap.pixelAt(0, 2), 9, 32);
    bitmap.drawLayer(info, 0, 1, bitmap.getBounds());
    const std::uint8_t* bottom = colour.getEntry(0);
    EXPECT_EQ(pixelOf(bitmap, 3, 1), rgbx(bottom[0], bottom[1], bottom[2], 255));
    // Its transparent row leaves the destination alone.
    EXPECT_EQ(pixelOf(bitmap, 0, 2), 0x09090909u);
}

TEST_P(LayerDrawTest, ClipInsideALongRunLinesUp)
{
    // 300 opaque pixels of varying level (one two-byte code), then 10 transparent ones.
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < 310; ++i) {
        raw.push_back(std::uint8_t(i));
        raw.push_back(i < 300 ? 255 : 0);
    }
    CImageLayerData layer;
    makeCodedLayer(layer, 310, 1, 2, raw);
    EXPECT_EQ(layer.getPixels()[6], std::uint8_t((300 * 8 + 2) | 4));
    CColor grey;
    grey.buildLinearRamp(255, 255, 255);
    CLayerDrawInfo info;
    prepareLayerDraw(info, layer, grey, false, 1.0);
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.setSize(320, 1, true), nullptr);
    bitmap.drawLayer(info, 0, 0, { 250, 0, 55, 1 });
    EXPECT_EQ(pixelOf(bitmap, 249, 0), 0u);
    EXPECT_EQ(pixelOf(bitmap, 250, 0), rgbx(250, 250, 250));
    EXPECT_EQ(pixelOf(bitmap, 299, 0), rgbx(43, 43, 43));
    EXPECT_EQ(pixelOf(bitmap, 300, 0), 0u);
    // The whole run draws 300 pixels.
    bitmap.drawLayer(info, 0, 0, bitmap.getBounds());
    EXPECT_EQ(pixelOf(bitmap, 0, 0), rgbx(0, 0, 0));
    EXPECT_EQ(pixelOf(bitmap, 1, 0), rgbx(1, 1, 1));
    EXPECT_EQ(pixelOf(bitmap, 299, 0), rgbx(43, 43, 43));
    EXPECT_EQ(pixelOf(bitmap, 300, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, LayerDrawTest, ::testing::ValuesIn(pixelPaths()),
                         [](const auto& info) { return pathName(info.param); });

} // namespace
} // namespace zel::test
