// Brush atlases against hand-checked values, the brush cache and the brush record.

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/Brush.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zel;

namespace {

// Checks brush creation, the per-diameter brush cache and the brush record against fixed values.
// CBrush::create(bits, diameter) fills an atlas of sub-position cells, 1 << bits per axis, so the
// atlas side is cellSize << bits. The two helpers below turn that atlas into comparable ints and a
// brush into its written record. The record tests read it back through CMemoryReaderStatic, which
// leaves the brush pointing into the record, and through CMemoryReader, which gives the brush its
// own copy.
std::vector<int> atlasOf(const CBrush& brush)
{
    return std::vector<int>(brush.atlasBytes(), brush.atlasBytes() + brush.atlasSize());
}

CByteBuffer recordOf(const CBrush& brush)
{
    CWriteSeqBuffer out;
    // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT; a failed
    // write still returns whatever record was made.
    EXPECT_EQ(brush.write(out), nullptr);
    CByteBuffer record;
    EXPECT_EQ(out.moveTo(record), nullptr);
    return record;
}

} // namespace

TEST(Brush, AtlasesOfSmallDisks)
{
    struct Case {
        std::uint32_t bits;
        double diameter;
        std::uint32_t cellSize;
        double centreOffset;
        std::vector<int> atlas;
    };
    // With bits 1 and cell size 2 the atlas is 4 by 4: sub-position (x, y) is the cell at column
    // x, row y, so each 4-entry atlas row holds one row of two cells.
    const Case cases[] = {
        { 0, 1.0, 2, 0.0, { 201, 0, 0, 0 } },
        { 0, 3.0, 4, 1.0, { 139, 248, 139, 0, 248, 255, 248, 0, 139, 248, 139, 0, 0, 0, 0, 0 } },
        // The four sub-positions (0, 0), (1, 0), (0, 1), (1, 1) in the quadrants.
        { 1, 1.0, 2, 0.0, { 201, 0, 100, 100, 0, 0, 0, 0, 100, 0, 50, 50, 100, 0, 50, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "diameter " << c.diameter << ", bits " << c.bits);
        CBrush brush;
        brush.create(c.bits, c.diameter);
        EXPECT_EQ(brush.cellSize, c.cellSize);
        EXPECT_EQ(brush.centreOffset, c.centreOffset);
        EXPECT_EQ(brush.diameter, c.diameter);
        EXPECT_EQ(atlasOf(brush), c.atlas);
        EXPECT_TRUE(brush.isUsable());
    }
}

TEST(Brush, WideDisksAreLimitedToTheLargestCell)
{
    CBrush brush;
    brush.create(0, 20.0);
    // Diameter 20 would need a wider cell, and 16 is the cap; the centre sits at 7, so the middle
    // row 7 runs 254, thirteen 255s, 254 and a last 0 column.
    ASSERT_EQ(brush.cellSize, 16u);
    EXPECT_EQ(brush.centreOffset, 7.0);
    const std::vector<int> row7(brush.atlasBytes() + 7 * 16, brush.atlasBytes() + 8 * 16);
    std::vector<int> expected { 254 };
    expected.insert(expected.end(), 13, 255);
    expected.insert(expected.end(), { 254, 0 });
    EXPECT_EQ(row7, expected);
}

TEST(Brush, LooseDisksMatchTheBrushCells)
{
    // A disk rendered at a brush cell's centre is that cell.
    CBrush brush;
    // Bits 2 gives 4 sub-positions per axis at quarter-pixel steps; the cell at column 3, row 1 is
    // the disk shifted 3/4 across and 1/4 down from the centre 4.5 / 2 = 2.25.
    brush.create(2, 4.5);
    const std::uint32_t side = brush.atlasSide();
    std::vector<std::uint8_t> disk(brush.cellSize * brush.cellSize);
    renderDiskCoverage(std::int32_t(brush.cellSize), disk.data(), std::int32_t(brush.cellSize), 4.5, 2.25 + 3 / 4.0,
                       2.25 + 1 / 4.0);
    // Row j of that cell starts at atlas row cellSize + j, column 3 × cellSize.
    for (std::uint32_t j = 0; j < brush.cellSize; ++j)
        EXPECT_EQ(std::memcmp(disk.data() + j * brush.cellSize, brush.atlasBytes() + (1 * brush.cellSize + j) * side
                                  + 3 * brush.cellSize, brush.cellSize), 0) << "row " << j;
    std::uint8_t untouched = 7;
    // With a zero first argument nothing may be written, so the sentinel 7 must survive.
    renderDiskCoverage(0, &untouched, 1, 3.0, 1.0, 1.0);
    EXPECT_EQ(untouched, 7);
}

TEST(BrushCache, OneBrushPerExactDiameter)
{
    CBrushCache cache;
    const CBrush& two = cache.getBrush(2.0);
    // Diameter 2 gets cell size 3 and 4 bits, so 16 sub-positions per axis and an atlas of (3 ×
    // 16)² = 48 × 48 bytes.
    EXPECT_EQ(two.cellSize, 3u);
    EXPECT_EQ(two.subPositionBits, 4u);
    EXPECT_EQ(two.atlasSize(), 48u * 48u);
    EXPECT_EQ(&cache.getBrush(2.0), &two);
    // Diameters are matched exactly: one off by 1e-7 gets a brush of its own.
    EXPECT_NE(&cache.getBrush(2.0000001), &two);
}

TEST(BrushRecord, MemoryBackedReadPointsIntoTheRecordAndWritesItBack)
{
    CBrush brush;
    brush.create(1, 3.0);
    const CByteBuffer record = recordOf(brush);
    // 28 header bytes, then the 8 × 8 atlas that bits 1 and cell size 4 give.
    ASSERT_EQ(record.getSize(), 28u + 64u);

    CMemoryReaderStatic inPlace(record.getData(), std::int32_t(record.getSize()));
    CBrush mapped;
    ASSERT_EQ(mapped.read(inPlace), nullptr);
    // The in-place read leaves the brush's own atlas empty and points externalData at the atlas
    // bytes inside the record.
    EXPECT_TRUE(mapped.atlas.isEmpty());
    EXPECT_EQ(mapped.externalData, record.getData() + 28);
    EXPECT_EQ(atlasOf(mapped), atlasOf(brush));
    EXPECT_EQ(mapped.centreOffset, 1.0);

    // Written again, the record is the same bytes, atlas included.
    const CByteBuffer again = recordOf(mapped);
    ASSERT_EQ(again.getSize(), record.getSize());
    EXPECT_EQ(std::memcmp(again.getData(), record.getData(), record.getSize()), 0);

    CMemoryReader copying(record.getData(), std::int32_t(record.getSize()));
    CBrush copied;
    ASSERT_EQ(copied.read(copying), nullptr);
    // The copying reader leaves externalData null, so the brush holds its atlas itself.
    EXPECT_EQ(copied.externalData, nullptr);
    EXPECT_EQ(atlasOf(copied), atlasOf(brush));
}

TEST(BrushRecord, DamagedRecordsAreRefused)
{
    CBrush brush;
    brush.create(0, 3.0);
    const CByteBuffer good = recordOf(brush);
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        std::uint32_t size;
    };
    const std::uint32_t full = good.getSize();
    // Offset 0 patches nothing and only shortens the read; every other case overwrites the 4-byte
    // field its name describes and keeps the full length.
    const Case cases[] = {
        { "cut in the fields", 0, 0, 12 },
        { "cut in the atlas", 0, 0, full - 1 },
        { "cell size above 16", 16, 17, full },
        { "cell size 0", 16, 0, full },
        { "atlas shorter than its cells", 20, 1, full },
        { "block count beyond the record", 24, 1000, full },
    };
    // Each damage is tried with both readers; either must return an error and leave the brush
    // unusable.
    for (const bool inPlace : { true, false })
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (inPlace ? ", in place" : ", copied"));
            std::vector<std::uint8_t> bytes(good.getData(), good.getData() + good.getSize());
            if (c.offset)
                std::memcpy(bytes.data() + c.offset, &c.value, 4);
            CMemoryReaderStatic mapped(bytes.data(), std::int32_t(c.size));
            CMemoryReader copying(bytes.data(), std::int32_t(c.size));
            CBrush read;
            CError* error = inPlace ? read.read(mapped) : read.read(copying);
            EXPECT_NE(error, nullptr);
            destroyError(error);
            EXPECT_FALSE(read.isUsable());
        }
}
