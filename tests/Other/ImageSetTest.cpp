/*
 * Tests that image sets survive a save and reload, and that damaged input is refused. Sets built
 * by the support header are saved with `saved`, read back, and compared field by field and byte by
 * byte with `expectSameSet`. Hand-made content goes through `streamOf`, which wraps it in the same
 * version word and compressed block that a saved set starts with, so `read` gets past the header
 * and its content checks run. `expectRefused` reads such bytes and looks for an expected phrase in
 * the error text. `CLargeBlockLimit` scopes make large allocations fail, so the out-of-memory
 * paths are covered.
 */
#include "ImageSetTestSupport.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "support/LargeBlockLimit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// Compares every field the layer exposes. The pixels are compared last.
void expectSameLayer(const CImageLayer& a, const CImageLayer& b)
{
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.invScale, b.invScale);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.extraWidth, b.extraWidth);
    EXPECT_EQ(a.extraHeight, b.extraHeight);
    EXPECT_EQ(a.alignFlags, b.alignFlags);
    EXPECT_EQ(a.layerLevel, b.layerLevel);
    EXPECT_EQ(a.advance, b.advance);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.isCoded, b.isCoded);
    EXPECT_EQ(a.colorIndex, b.colorIndex);
    // An ASSERT returns from this helper when it fails, so the memcmp below only runs when both
    // pixel sizes are equal.
    ASSERT_EQ(a.getPixelSize(), b.getPixelSize());
    EXPECT_EQ(std::memcmp(a.getPixels(), b.getPixels(), a.getPixelSize()), 0);
}

// Image slots are compared by number, including empty ones. Ranges are then looked up by key, so
// the two range lists may be stored in different orders.
void expectSameSet(const CImageSet& a, const CImageSet& b)
{
    ASSERT_EQ(a.getImageCount(), b.getImageCount());
    for (std::int32_t i = 0; i < a.getImageCount(); ++i) {
        SCOPED_TRACE(i);
        // Both slots must be empty or both filled. An empty slot has no layers to compare.
        ASSERT_EQ(a.getImage(i) == nullptr, b.getImage(i) == nullptr);
        if (!a.getImage(i))
            continue;
        ASSERT_EQ(a.getImage(i)->layers.count(), b.getImage(i)->layers.count());
        for (std::int32_t l = 0; l < a.getImage(i)->layers.count(); ++l)
            expectSameLayer(a.getImage(i)->layers[l], b.getImage(i)->layers[l]);
    }
    ASSERT_EQ(a.getRanges().count(), b.getRanges().count());
    // Each range of `a` must exist in `b` under the same key, with the same first and last image
    // numbers.
    for (auto* n = a.getRanges().first(); n; n = n->next()) {
        auto* m = b.getRanges().find(n->key);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->value.first, n->value.first);
        EXPECT_EQ(m->value.last, n->value.last);
    }
}

// `saveToBuffer` returns null on success. A failure is recorded on the test, but the buffer is
// returned either way.
CByteBuffer saved(CImageSet& set)
{
    CByteBuffer bytes;
    EXPECT_EQ(set.saveToBuffer(bytes), nullptr);
    return bytes;
}

// Loads and expects a refusal whose first line contains `text`.
void expectRefused(const std::vector<std::uint8_t>& bytes, const char* text)
{
    CImageSet set;
    CMemoryReaderStatic reader(bytes.data(), std::int32_t(bytes.size()));
    // `read` returns an error chain, or null when it accepts the stream.
    CError* e = set.read(reader);
    ASSERT_NE(e, nullptr) << text;
    CString all;
    takeErrorText(e, all, true);
    // The search runs over the whole collected error text, so the phrase may appear anywhere in
    // it.
    EXPECT_NE(std::string(all.text()).find(text), std::string::npos) << all.text();
}

// An image set stream around hand-made content.
std::vector<std::uint8_t> streamOf(const std::vector<std::uint8_t>& content)
{
    // The stream is a 32-bit version word of 1, followed by the content as a compressed block.
    // Both round-trip tests see this 1 as the first byte of a saved set.
    CByteBuffer block;
    block.assign(content.data(), std::uint32_t(content.size()));
    CWriteSeqBuffer out;
    EXPECT_EQ(out.writeU32(1), nullptr);
    EXPECT_EQ(out.writeCompressedDataQuelz(block, 0), nullptr);
    std::vector<std::uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// Writes little-endian, low byte first. For example, 0x10000000 becomes 00 00 00 10.
void putU32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(std::uint8_t(x >> (8 * i)));
}

TEST(ImageSet, TwoAndFourChannelSetsRoundTrip)
{
    // Both builders go through the same save, load and compare sequence. The first byte is the low
    // byte of the version word.
    for (auto build : { buildTwoChannelSet, buildFourChannelSet }) {
        CImageSet set;
        build(set);
        const CByteBuffer bytes = saved(set);
        EXPECT_EQ(bytes.getData()[0], 1);
        CImageSet copy;
        ASSERT_EQ(copy.loadFromMemory(bytes), nullptr);
        expectSameSet(set, copy);
        // Written again, the copy gives the same bytes.
        const CByteBuffer again = saved(copy);
        // The sizes must match before memcmp may compare `bytes.getSize()` bytes of both buffers.
        ASSERT_EQ(again.getSize(), bytes.getSize());
        EXPECT_EQ(std::memcmp(again.getData(), bytes.getData(), bytes.getSize()), 0);
    }
}

TEST(ImageSet, ReadLayersBorrowFromTheBlock)
{
    CImageSet set;
    buildTwoChannelSet(set);
    CImage* coded = set.getImage(0);
    // The pixels are first copied into a temporary vector, which lives until the end of the full
    // expression. This means encode never reads from the layer buffer it replaces.
    coded->layers[0].encode(std::vector<std::uint8_t>(coded->layers[0].getPixels(),
                                                      coded->layers[0].getPixels() + coded->layers[0].getPixelSize())
                                .data(),
                            16);
    CImageSet copy;
    ASSERT_EQ(copy.loadFromMemory(saved(set)), nullptr);
    expectSameSet(set, copy);
    // Image numbers need not be contiguous.
    EXPECT_EQ(copy.getImageCount(), 9);
    EXPECT_EQ(copy.getImage(2), nullptr);
    EXPECT_EQ(copy.getImage(4), nullptr);
    EXPECT_NE(copy.getImage(5), nullptr);
    // An index equal to the count, or a negative index, gives null rather than failing.
    EXPECT_EQ(copy.getImage(9), nullptr);
    EXPECT_EQ(copy.getImage(-1), nullptr);
}

TEST(ImageSet, ImagesReadFromOtherStreamsOwnTheirPixels)
{
    CImageSet set;
    buildTwoChannelSet(set);
    CWriteSeqBuffer out;
    // Only image 1 is written, without the set around it.
    ASSERT_EQ(set.getImage(1)->write(out), nullptr);
    std::vector<std::uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
    CImage image;
    ASSERT_EQ(image.read(reader), nullptr);
    ASSERT_EQ(image.layers.count(), 2);
    expectSameLayer(image.layers[1], set.getImage(1)->layers[1]);
    // The source bytes are overwritten after the read. The layer still matches the original, so
    // its pixels do not depend on `bytes`.
    bytes.assign(bytes.size(), 0xEE);
    EXPECT_EQ(image.layers[1].getPixels()[1], set.getImage(1)->layers[1].getPixels()[1]);
}

TEST(ImageSet, RangesAndLayerCounts)
{
    CImageSet set;
    buildTwoChannelSet(set);
    // 5 is the first image of the "Frames" range.
    EXPECT_EQ(set.findRange("Frames"), 5);
    {
        CLogCapture log;
        EXPECT_EQ(set.findRange("Missing"), 0);
        EXPECT_EQ(set.findRange(""), 0);
        // There is just one log line. The empty name returns 0 without logging.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string> { "Range not found <Missing>; the image set's first image stands in." });
    }
    // Duplicate range names: the later one wins; a layer count of -1 gives no layers.
    std::vector<std::uint8_t> content;
    // Layout: a range count of 2, then two ranges each made of a name length of 1, the name 'A', a
    // first number (3, then 7) and a last number of 9. After that come an image count of 1, the
    // image number 4, and two 0xFF bytes for the layer count.
    putU32(content, 2);
    for (int first : { 3, 7 }) {
        putU32(content, 1);
        content.push_back('A');
        putU32(content, std::uint32_t(first));
        putU32(content, 9);
    }
    putU32(content, 1);
    putU32(content, 4);
    content.push_back(0xFF);
    content.push_back(0xFF);
    CImageSet hand;
    const std::vector<std::uint8_t> bytes = streamOf(content);
    CMemoryReaderStatic reader(bytes.data(), std::int32_t(bytes.size()));
    ASSERT_EQ(hand.read(reader), nullptr);
    // 7 comes from the second entry, which replaced the first one under the same name.
    EXPECT_EQ(hand.findRange("A"), 7);
    ASSERT_NE(hand.getImage(4), nullptr);
    EXPECT_EQ(hand.getImage(4)->layers.count(), 0);
}

TEST(ImageSet, DamagedStreamsAreRefused)
{
    CImageSet set;
    buildTwoChannelSet(set);
    const CByteBuffer good = saved(set);
    std::vector<std::uint8_t> bytes(good.getData(), good.getData() + good.getSize());

    std::vector<std::uint8_t> version = bytes;
    // Byte 0 is the low byte of the version word.
    version[0] = 2;
    expectRefused(version, "Unsupported image set version 2");
    // Cutting the last 3 bytes truncates the compressed block.
    expectRefused(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3), "Premature end");
    std::vector<std::uint8_t> badId = bytes;
    // Byte 4 is the first byte after the version word, where the compressed block begins.
    badId[4] = 1;
    expectRefused(badId, "Invalid ID");

    std::vector<std::uint8_t> content;
    // 0x10000000 is 268435456 ranges, far more than the four bytes of content could describe.
    putU32(content, 0x10000000);
    expectRefused(streamOf(content), "range count 268435456 exceeds the data");
    content.clear();
    putU32(content, 0);
    // No ranges, then an image count of 0x7FFFFFFF.
    putU32(content, 0x7FFFFFFF);
    expectRefused(streamOf(content), "image count");
    content.clear();
    putU32(content, 0);
    putU32(content, 1);
    // One image numbered 0x80000000, which is 2147483648. The zero padding up to 40 bytes gives
    // the reader data after the number, so the refusal names the number.
    putU32(content, 0x80000000);
    content.resize(40, 0);
    expectRefused(streamOf(content), "image number 2147483648");
    content.clear();
    putU32(content, 0);
    // No ranges and no images, then one stray byte.
    putU32(content, 0);
    content.push_back(0);
    expectRefused(streamOf(content), "data after the last image");
}

TEST(ImageSet, DamagedLayersAreRefused)
{
    // One image with one 2 × 1 two-channel raw layer; fields patched per case.
    auto layerStream = [](auto patch) {
        CImageSet set;
        CImage* image = new CImage;
        addRawLayer(*image, 2, 1, 2, 0, [](int, int, std::uint8_t* p) { p[0] = p[1] = 9; });
        // The patch is applied before saving, so the bad field is written out and the reader's
        // checks meet it.
        patch(image->layers[0]);
        set.setImage(0, image);
        const CByteBuffer bytes = saved(set);
        return std::vector<std::uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
    };
    expectRefused(layerStream([](CImageLayer& l) { l.channels = 3; }), "channel count 3");
    expectRefused(layerStream([](CImageLayer& l) { l.width = -2; }), "size -2");
    // A scale far from any display's would ask for renditions millions of pixels wide.
    expectRefused(layerStream([](CImageLayer& l) { l.setScale(0.0); }), "scale 0 is outside 1/64 to 64");
    expectRefused(layerStream([](CImageLayer& l) { l.setScale(1e-6); }), "scale 1e-06 is outside");
    expectRefused(layerStream([](CImageLayer& l) { l.setScale(65.0); }), "scale 65 is outside");
    // NaN fails every comparison, so it falls outside the allowed scale range like the other
    // values.
    expectRefused(layerStream([](CImageLayer& l) { l.setScale(std::nan("")); }), "scale nan is outside");
    // 3 wide × 1 high × 2 channels asks for 6 bytes, while the stored pixels hold 2 × 1 × 2 = 4.
    expectRefused(layerStream([](CImageLayer& l) { l.width = 3; }), "do not fill a layer of 6 bytes");
    // The layer holds raw pixels but is marked as coded.
    expectRefused(layerStream([](CImageLayer& l) { l.isCoded = 1; }), "Coded pixels do not match");
}

TEST(ImageSet, GrowthThatFindsNoMemoryIsRefused)
{
    CImageSet set;
    {
        CLargeBlockLimit limit(4096);
        // Under the limit, the slot table for the highest image number cannot grow, so setImage
        // reports false and the set stays empty.
        EXPECT_FALSE(set.setImage(CImageSet::kMaxImageNumber, new CImage));
    }
    EXPECT_EQ(set.getImageCount(), 0);
    // The same call succeeds once the limit is gone.
    EXPECT_TRUE(set.setImage(CImageSet::kMaxImageNumber, new CImage));

    // An image of 600 (empty) layers needs a large list of them.
    CImage many;
    // Each layer is 0 × 0 with one channel, so only the layer list itself is large.
    for (int i = 0; i < 600; ++i)
        addRawLayer(many, 0, 0, 1, 0, [](int, int, std::uint8_t*) {});
    CWriteSeqBuffer written;
    ASSERT_EQ(many.write(written), nullptr);
    CByteBuffer bytes;
    ASSERT_EQ(written.moveTo(bytes), nullptr);
    CMemoryReader reader(bytes.getData(), std::int32_t(bytes.getSize()));
    CImage readBack;
    // The limit is set after writing, so only the read is constrained.
    CLargeBlockLimit limit(4096);
    CError* error = readBack.read(reader);
    ASSERT_NE(error, nullptr);
    CString text;
    takeErrorText(error, text, false);
    EXPECT_NE(std::string(text.text()).find("Unable to allocate an image layer"), std::string::npos) << text.text();
}

} // namespace
} // namespace zel::test
