/*
 * Checks how makeCodedLayer run-codes rows of 1-, 2- and 4-channel pixels against listed bytes,
 * and checks that isValidCodedBlock rejects damaged blocks. A coded block begins with a 2-byte row
 * count and then a 4-byte offset for each row; a row with no runs has offset 0. rowBytes uses that
 * table to cut out one row's runs, and levelAlpha builds two-channel input from (count, packed)
 * pairs.
 */
#include "UI/Raster/GfxTestSupport.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// The runs of one row of a coded layer, as bytes.
std::vector<std::uint8_t> rowBytes(const CImageLayerData& layer, std::int32_t row)
{
    const std::uint8_t* block = layer.getPixels();
    std::int32_t offset;
    // Offsets start after the 2-byte count, 4 bytes per row.
    std::memcpy(&offset, block + 2 + 4 * row, 4);
    if (offset == 0)
        return {};
    // A row ends where the next row with runs begins, or at the end of the block if no such row
    // follows.
    std::int32_t end = std::int32_t(layer.getPixelSize());
    for (std::int32_t r = row + 1; r < layer.height; ++r) {
        std::int32_t next;
        std::memcpy(&next, block + 2 + 4 * r, 4);
        if (next != 0) {
            end = next;
            break;
        }
    }
    return std::vector<std::uint8_t>(block + offset, block + end);
}

// Two-channel pixels: level, alpha.
std::vector<std::uint8_t> levelAlpha(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<std::uint8_t> raw;
    for (auto [count, packed] : runs)
        for (int i = 0; i < count; ++i) {
            // Level first, then alpha, repeated count times.
            raw.push_back(std::uint8_t(packed >> 8));
            raw.push_back(std::uint8_t(packed));
        }
    return raw;
}

struct CodingCase {
    const char* name;
    std::int32_t width;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> expected;
};

TEST(ImageCoding, TwoChannelRowsCodeAsListed)
{
    // (count, level << 8 | alpha)
    const CodingCase cases[] = {
        { "40 opaque of one level", 40, levelAlpha({ { 40, 0x7FFF } }), { 0x47, 0x01, 0x7F } },
        { "5 transparent after 1 opaque", 6, levelAlpha({ { 1, 0x10FF }, { 5, 0x0000 } }), { 0x0B, 0x10, 0x28 } },
        { "opaque levels differ", 3, levelAlpha({ { 1, 0x01FF }, { 1, 0x02FE }, { 1, 0x03FF } }),
          { 0x1A, 0x01, 0x02, 0x03 } },
        { "translucent keeps level and alpha", 2, levelAlpha({ { 1, 0x0904 }, { 1, 0x08FD } }),
          { 0x11, 0x09, 0x04, 0x08, 0xFD } },
        { "alpha 3 is transparent", 2, levelAlpha({ { 1, 0x0903 }, { 1, 0x08FF } }), { 0x08, 0x0B, 0x08 } },
    };
    for (const CodingCase& c : cases) {
        CImageLayerData layer;
        // One row of the given width with 2 channels; the coded block must also pass the validity
        // check.
        makeCodedLayer(layer, c.width, 1, 2, c.raw);
        EXPECT_EQ(layer.isCoded, 1);
        EXPECT_EQ(rowBytes(layer, 0), c.expected) << c.name;
        EXPECT_TRUE(isValidCodedBlock(layer.getPixels(), layer.getPixelSize(), c.width, 1, 2)) << c.name;
    }
}

TEST(ImageCoding, LongRunsSplitAt8191)
{
    CImageLayerData layer;
    makeCodedLayer(layer, 9000, 1, 2, levelAlpha({ { 9000, 0x42FF } }));
    // 8191 × 8 + 3 + 4 = 0xFFFF; 809 × 8 + 3 + 4 = 0x194F.
    EXPECT_EQ(rowBytes(layer, 0), (std::vector<std::uint8_t> { 0xFF, 0xFF, 0x42, 0x4F, 0x19, 0x42 }));
}

TEST(ImageCoding, TransparentRowsHaveNoRuns)
{
    CImageLayerData layer;
    std::vector<std::uint8_t> raw = levelAlpha({ { 4, 0x00FF }, { 4, 0x0002 }, { 4, 0x20FF } });
    makeCodedLayer(layer, 4, 3, 2, raw);
    const std::uint8_t* block = layer.getPixels();
    // Row count 3 is in the first two bytes.
    EXPECT_EQ(block[0] | block[1] << 8, 3);
    std::int32_t offsets[3];
    std::memcpy(offsets, block + 2, 12);
    // The header is 2 + 3 × 4 = 14 bytes, so row 0 starts at 14; row 1 has no runs and offset 0;
    // row 2 starts at 16, which leaves row 0 two bytes.
    EXPECT_EQ(offsets[0], 14);
    EXPECT_EQ(offsets[1], 0);
    EXPECT_EQ(offsets[2], 16);
    // An empty layer is the header alone.
    CImageLayerData empty;
    makeCodedLayer(empty, 0, 5, 2, {});
    // 22 = 2 + 5 × 4: the count and five row offsets, and no runs.
    EXPECT_EQ(empty.getPixelSize(), 22u);
}

TEST(ImageCoding, FourChannelsStoreRedGreenBlue)
{
    // Source pixels are blue, green, red, alpha.
    const std::vector<std::uint8_t> raw = { 1, 2, 3, 255, 1, 2, 3, 254, 9, 8, 7, 100, 5, 5, 5, 255, 6, 5, 5, 255 };
    CImageLayerData layer;
    makeCodedLayer(layer, 5, 1, 4, raw);
    EXPECT_EQ(rowBytes(layer, 0), (std::vector<std::uint8_t> { 0x13, 3, 2, 1, 255, 0x09, 7, 8, 9, 100, 0x12, 5, 5,
                                                                5, 255, 5, 5, 6, 255 }));
}

TEST(ImageCoding, OneChannelMasksRepeatOpaqueRuns)
{
    const std::vector<std::uint8_t> raw = { 255, 254, 255, 128, 0, 0 };
    CImageLayerData layer;
    makeCodedLayer(layer, 6, 1, 1, raw);
    EXPECT_EQ(rowBytes(layer, 0), (std::vector<std::uint8_t> { 0x1B, 0x09, 128, 0x10 }));
}

TEST(ImageCoding, DamagedBlocksAreRecognised)
{
    CImageLayerData layer;
    makeCodedLayer(layer, 6, 2, 2, levelAlpha({ { 3, 0x10FF }, { 3, 0x2080 }, { 6, 0x30FF } }));
    std::vector<std::uint8_t> block(layer.getPixels(), layer.getPixels() + layer.getPixelSize());
    EXPECT_TRUE(isValidCodedBlock(block.data(), std::uint32_t(block.size()), 6, 2, 2));
    // Cut short, too narrow a layer, too wide a layer, another channel count, a wild offset.
    EXPECT_FALSE(isValidCodedBlock(block.data(), std::uint32_t(block.size() - 1), 6, 2, 2));
    EXPECT_FALSE(isValidCodedBlock(block.data(), std::uint32_t(block.size()), 5, 2, 2));
    EXPECT_FALSE(isValidCodedBlock(block.data(), std::uint32_t(block.size()), 7, 2, 2));
    EXPECT_FALSE(isValidCodedBlock(block.data(), std::uint32_t(block.size()), 6, 2, 4));
    // 9 bytes cannot hold even the 2 + 2 × 4 = 10-byte header.
    EXPECT_FALSE(isValidCodedBlock(block.data(), 9, 6, 2, 2));
    std::vector<std::uint8_t> wild = block;
    // Byte 2 is the low byte of row 0's offset, and 0xF0 points it past the end of the block.
    wild[2] = 0xF0;
    EXPECT_FALSE(isValidCodedBlock(wild.data(), std::uint32_t(wild.size()), 6, 2, 2));
    std::vector<std::uint8_t> zeroRun = block;
    // Byte 10, just past the 10-byte header, is the first byte of row 0's runs.
    zeroRun[10] = 0x02; // length 0
    EXPECT_FALSE(isValidCodedBlock(zeroRun.data(), std::uint32_t(zeroRun.size()), 6, 2, 2));
}

} // namespace
} // namespace zel::test
