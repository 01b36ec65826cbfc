// Compressed tagged blocks: zlib blocks and Quelz blocks, as written and as damaged.
#include "StreamTestSupport.h"
#include "support/ZlibBlocks.h"

#include "Core/ByteBuffer.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZipStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <zlib.h>

using namespace zel;
using namespace zel::test;

namespace {

constexpr std::uint32_t tag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8
        | std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

constexpr std::uint32_t kPreset = tag("aprs");
constexpr std::uint32_t kBank = tag("abnk");

CByteBuffer bufferOf(const Bytes& bytes)
{
    CByteBuffer b;
    b.assign(bytes.data(), std::uint32_t(bytes.size()));
    return b;
}

Bytes zlibBlock(const Bytes& data, std::uint32_t id)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(out.writeCompressedData(bufferOf(data), id), nullptr);
    CByteBuffer block;
    EXPECT_EQ(out.moveTo(block), nullptr);
    return bytesOf(block);
}

Bytes quelzBlock(const Bytes& data, std::uint32_t id)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(out.writeCompressedDataQuelz(bufferOf(data), id), nullptr);
    CByteBuffer block;
    EXPECT_EQ(out.moveTo(block), nullptr);
    return bytesOf(block);
}

void putU32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = std::uint8_t(v >> (8 * k));
}

// Sets the header fields after the tag and their check, as a writer would.
void setHeader(Bytes& block, std::initializer_list<std::uint32_t> fields)
{
    size_t at = 4;
    for (std::uint32_t f : fields) {
        putU32(block, at, f);
        at += 4;
    }
    putU32(block, at, std::uint32_t(adler32(1, block.data() + 4, uInt(at - 4))));
}

Bytes randomBytes(size_t n, std::uint32_t seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(rng() % unsigned(alphabet));
    return b;
}

std::string readZlib(const Bytes& block, std::uint32_t id, Bytes* out = nullptr)
{
    CMemoryReader in(block.data(), std::int32_t(block.size()));
    CByteBuffer data;
    const std::string message = messageOf(in.readCompressedData(data, id, kMaxStreamBlock));
    if (out)
        *out = bytesOf(data);
    return message;
}

std::string readQuelz(const Bytes& block, std::uint32_t id, Bytes* out = nullptr, bool inPlace = true)
{
    CByteBuffer data;
    std::string message;
    if (inPlace) {
        CMemoryReaderStatic in(block.data(), std::int32_t(block.size()));
        message = messageOf(in.readCompressedDataQuelz(data, id));
    } else {
        CMemoryReader in(block.data(), std::int32_t(block.size()));
        message = messageOf(in.readCompressedDataQuelz(data, id));
    }
    if (out)
        *out = bytesOf(data);
    return message;
}

// --- zlib blocks

TEST(ZlibBlock, EmptyPresetBlockIsTwentyBytes)
{
    const Bytes block = zlibBlock({}, kPreset);
    EXPECT_EQ(block, (Bytes { 0x61, 0x70, 0x72, 0x73, 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00, 0x78, 0x5E, 0x03, 0x00, 0x00,
                              0x00, 0x00, 0x01 }));
    Bytes back = { 1, 2, 3 };
    EXPECT_EQ(readZlib(block, kPreset, &back), "");
    EXPECT_TRUE(back.empty());
}

TEST(ZlibBlock, HeaderCheckCoversTheSizeField)
{
    const Bytes block = zlibBlock(Bytes(10456, 'z'), kBank);
    EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 12), (Bytes { 0xD8, 0x28, 0x00, 0x00, 0x01, 0x01, 0xDC, 0x03 }));
}

TEST(ZlibBlock, RoundTrips)
{
    for (const Bytes& data : { Bytes { 42 }, randomBytes(100, 1), randomBytes(100000, 2), randomBytes(300000, 3, 3),
                               Bytes(1 << 20, 0) }) {
        const Bytes block = zlibBlock(data, kBank);
        Bytes back;
        EXPECT_EQ(readZlib(block, kBank, &back), "");
        EXPECT_EQ(back, data);
        EXPECT_EQ(block[12], 0x78);
        EXPECT_EQ(block[13], 0x5E) << "level 5";
    }
}

TEST(ZlibBlock, AcceptsAnyZlibLevel)
{
    const Bytes data = randomBytes(5000, 4, 16);
    Bytes block(12 + compressBound(uLong(data.size())));
    uLongf packed = uLongf(block.size() - 12);
    ASSERT_EQ(compress2(block.data() + 12, &packed, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    block.resize(12 + packed);
    putU32(block, 0, kPreset);
    setHeader(block, { std::uint32_t(data.size()) });
    EXPECT_EQ(block[13], 0x9C);
    Bytes back;
    EXPECT_EQ(readZlib(block, kPreset, &back), "");
    EXPECT_EQ(back, data);
}

TEST(ZlibBlock, DamagedBlocks)
{
    const Bytes data = randomBytes(2000, 5, 8);
    const Bytes good = zlibBlock(data, kPreset);

    EXPECT_EQ(readZlib(good, kBank),
              "Invalid ID encountered when reading compressed data (expected " + std::to_string(std::int32_t(kBank))
                  + ", read 1936879713).");

    // A size changed after writing is caught before anything is inflated.
    Bytes resized = good;
    resized[4] ^= 1;
    const auto check = [](const Bytes& b) { return std::to_string(std::int32_t(adler32(1, b.data() + 4, 4))); };
    EXPECT_EQ(readZlib(resized, kPreset), "Invalid CRC encountered when reading compressed data (expected "
                                              + check(good) + ", read " + check(resized) + ").");

    // Fewer bytes in the zlib stream than the header states, also with more bytes after it.
    Bytes longer = good;
    setHeader(longer, { 2001 });
    EXPECT_EQ(readZlib(longer, kPreset), "Premature end of file.");
    longer.insert(longer.end(), 100, 0x55);
    EXPECT_EQ(readZlib(longer, kPreset), "Premature end of file.");

    // A cut stream ends early too.
    const Bytes cut(good.begin(), good.end() - 40);
    EXPECT_EQ(readZlib(cut, kPreset), "Premature end of file.");

    // The stream's own Adler-32 trailer is checked, so damage after the last data byte shows,
    // also when the reader takes fewer bytes than the stream holds.
    Bytes badTrailer = good;
    badTrailer.back() ^= 0x01;
    EXPECT_EQ(readZlib(badTrailer, kPreset).rfind("zlib inflate error -3 (", 0), 0u);
    setHeader(badTrailer, { 1000 });
    EXPECT_EQ(readZlib(badTrailer, kPreset).rfind("zlib inflate error -3 (", 0), 0u);

    // Bytes after a complete block do not disturb it.
    Bytes followed = good;
    followed.insert(followed.end(), 10, 0xAA);
    Bytes back;
    EXPECT_EQ(readZlib(followed, kPreset, &back), "");
    EXPECT_EQ(back, data);

    Bytes garbled = good;
    for (size_t i = 14; i < 30; ++i)
        garbled[i] = 0xFF;
    EXPECT_EQ(readZlib(garbled, kPreset).rfind("zlib inflate error -3 (", 0), 0u);
}

// A stream may hold more than the stated size: the reader takes the first bytes.
TEST(ZlibBlock, StatedSizeBelowTheStreamGivesItsFirstBytes)
{
    const Bytes data = randomBytes(2000, 6, 8);
    for (std::uint32_t stated : { 0u, 1u, 1000u, 1999u }) {
        Bytes block = zlibBlock(data, kPreset);
        setHeader(block, { stated });
        Bytes back;
        EXPECT_EQ(readZlib(block, kPreset, &back), "") << stated;
        EXPECT_EQ(back, Bytes(data.begin(), data.begin() + stated));
    }
}

// Skipping the rest of a stream costs time in proportion to what it inflates to, so a
// stream that inflates beyond the block limit is refused even when little of it is taken.
TEST(ZlibBlock, StreamBeyondTheBlockLimitIsRefused)
{
    z_stream zip {};
    ASSERT_EQ(deflateInit(&zip, 9), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes packed(1 << 20);
    Bytes block(12);
    putU32(block, 0, kPreset);
    setHeader(block, { 16 });
    for (std::uint32_t n = 0; n <= kMaxStreamBlock >> 20; ++n) {
        zip.next_in = const_cast<Bytef*>(zeros.data());
        zip.avail_in = uInt(zeros.size());
        const int flush = n == kMaxStreamBlock >> 20 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zip.next_out = packed.data();
            zip.avail_out = uInt(packed.size());
            deflate(&zip, flush);
            block.insert(block.end(), packed.begin(), packed.end() - zip.avail_out);
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    EXPECT_EQ(readZlib(block, kPreset), "Compressed data holds more than " + std::to_string(kMaxStreamBlock) + " bytes.");
}

// A reader's own limit: a block stating more is refused from its header alone, before
// anything is allocated or inflated; a stream that inflates to more is refused as soon as it
// passes the limit, long before its end; a limit above the general one is the general one.
TEST(ZlibBlock, TheReadersLimitRefusesBeforeInflating)
{
    const Bytes data = randomBytes(100, 7, 8);
    struct Case {
        const char* what;
        std::uint32_t stated;
        std::uint64_t zerosAfter;
        std::uint32_t limit;
        std::string message;
        std::int64_t readAtMost; // bytes of the block taken from the source
    } cases[] = {
        { "stated above the limit", 4097, 3997, 4096, "Compressed data of 4097 bytes exceeds the allowed 4096 bytes.", 12 },
        { "inflates past the limit", 100, 64u << 20, 4096, "Compressed data holds more than 4096 bytes.",
          12 + CZipStream::kWorkSize },
        { "inflates to the limit", 100, 3996, 4096, "", -1 },
        { "stated above the general limit", kMaxStreamBlock + 1, 0, UINT32_MAX,
          "Compressed data of " + std::to_string(kMaxStreamBlock + 1) + " bytes exceeds the allowed "
              + std::to_string(kMaxStreamBlock) + " bytes.",
          12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes block = zlibBlockOf(kPreset, c.stated, headThenZeros(data, c.zerosAfter));
        CMemoryReader in(block.data(), std::int32_t(block.size()));
        CByteBuffer contents;
        EXPECT_EQ(messageOf(in.readCompressedData(contents, kPreset, c.limit)), c.message);
        std::int64_t read = 0;
        ASSERT_EQ(in.getPosition(&read), nullptr);
        if (c.message.empty())
            EXPECT_EQ(bytesOf(contents), data);
        else
            EXPECT_LE(read, c.readAtMost) << "of " << block.size();
    }
}

TEST(ZlibBlock, StatedSizeIsBoundedBeforeAllocating)
{
    Bytes block = zlibBlock({ 1, 2, 3 }, kPreset);
    setHeader(block, { 0xFFFFFFF0u });
    EXPECT_EQ(readZlib(block, kPreset), "Compressed data of 4294967280 bytes exceeds the allowed "
                                            + std::to_string(kMaxStreamBlock) + " bytes.");
    CByteBuffer tooLarge;
    ASSERT_TRUE(tooLarge.allocate(kMaxStreamBlock + 1));
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(out.writeCompressedData(tooLarge, kPreset)).rfind("Compressed data of 67108865 bytes", 0), 0u);
    EXPECT_EQ(out.getSize(), 0u);
}

TEST(ZipStream, ClosedStreams)
{
    CInputZipStream in;
    COutputZipStream out;
    EXPECT_EQ(in.close(), nullptr);
    EXPECT_EQ(out.close(), nullptr);
    std::uint8_t b = 0;
    EXPECT_EQ(messageOf(in.read(&b, 1)), "Input stream not specified.");
    EXPECT_EQ(messageOf(out.write(&b, 1)), "Output stream not specified.");
}

// --- Quelz blocks

TEST(QuelzBlock, RoundTripsInPlaceAndCopied)
{
    for (const Bytes& data : { Bytes {}, Bytes { 'a', 'b', 'c' }, randomBytes(70000, 6, 4), randomBytes(5000, 7) }) {
        const Bytes block = quelzBlock(data, 0);
        for (bool inPlace : { true, false }) {
            Bytes back = { 9 };
            EXPECT_EQ(readQuelz(block, 0, &back, inPlace), "");
            EXPECT_EQ(back, data);
        }
    }
    EXPECT_EQ(quelzBlock({}, 0).size(), 16u);
}

TEST(QuelzBlock, DamagedBlocks)
{
    const Bytes abc = quelzBlock({ 'a', 'b', 'c' }, 7);
    ASSERT_EQ(abc.size(), 24u);
    auto withStream = [&](std::uint32_t rawSize, const Bytes& stream) {
        Bytes b(16 + stream.size());
        std::copy(abc.begin(), abc.begin() + 16, b.begin());
        std::copy(stream.begin(), stream.end(), b.begin() + 16);
        setHeader(b, { rawSize, std::uint32_t(stream.size()) });
        return b;
    };
    const std::string invalid = "Invalid uncompressed data (expected ";

    EXPECT_EQ(readQuelz(abc, 8), "Invalid ID encountered when reading compressed data (expected 8, read 7).");
    Bytes sizeChanged = abc;
    sizeChanged[4] = 4;
    EXPECT_EQ(readQuelz(sizeChanged, 7).rfind("Invalid CRC encountered when reading compressed data", 0), 0u);

    struct Case {
        const char* what;
        Bytes block;
        std::string message;
    };
    const Bytes abcStream(abc.begin() + 16, abc.end());
    const Case cases[] = {
        { "raw size 0, packed above 0", withStream(0, abcStream), invalid + "0 bytes, read -1)." },
        { "packed 0, raw above 0", withStream(3, {}), invalid + "3 bytes, read -1)." },
        { "unknown format", withStream(3, { 0x35, 3, 'a', 'b', 'c', 0, 0, 0 }), invalid + "3 bytes, read -6)." },
        { "more data than stated", withStream(2, abcStream), invalid + "2 bytes, read -3)." },
        { "less data than stated", withStream(4, abcStream), invalid + "4 bytes, read -5)." },
        { "distance before the start", withStream(6, { 0x25, 0x01, 'a', 0x11, 0x10, 0, 0, 0, 0, 0, 0 }),
          invalid + "6 bytes, read -4)." },
        { "raw size beyond what the packed size can hold", withStream(1089, abcStream),
          "8 packed bytes cannot hold 1089 bytes." },
    };
    for (const Case& c : cases)
        for (bool inPlace : { true, false })
            EXPECT_EQ(readQuelz(c.block, 7, nullptr, inPlace), c.message) << c.what << " in place " << inPlace;
}

TEST(QuelzBlock, PackedSizeBeyondTheDataIsCheckedBeforeDecoding)
{
    Bytes block = quelzBlock({ 'a', 'b', 'c' }, 0);
    setHeader(block, { 3, 100 });
    EXPECT_EQ(readQuelz(block, 0, nullptr, true),
              "Premature end of memory resource while skipping (pos 16, count 100, size 24).");
    EXPECT_EQ(readQuelz(block, 0, nullptr, false), "Packed data of 100 bytes exceeds the 8 bytes available.");
}

} // namespace
