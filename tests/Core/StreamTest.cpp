// Byte streams and their wire encodings, the sequential write buffer, the memory readers and
// the buffered output stream.
#include "StreamTestSupport.h"

#include "Core/ByteBuffer.h"
#include "Core/MemoryReader.h"
#include "Core/OutputBufStream.h"
#include "Core/String.h"
#include "Core/WriteSeqBuffer.h"
#include "support/LargeBlockLimit.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// An input stream that supplies only the exact read, so the defaults of the base are used,
// and records the size of every read.
class CPlainInput : public CInputStream {
public:
    using CInputStream::read;
    explicit CPlainInput(Bytes data) : data(std::move(data)) {}

    CError* read(void* buffer, std::int32_t count) override
    {
        reads.push_back(count);
        if (size_t(count) > data.size() - position)
            return addError(nullptr, ZEL_HERE, emptyString, "out of data");
        std::memcpy(buffer, data.data() + position, size_t(count));
        position += size_t(count);
        return nullptr;
    }

    Bytes data;
    size_t position = 0;
    std::vector<std::int32_t> reads;
};

// A positioned stream whose position and size a test sets.
class CSizedStream : public CPosStream {
public:
    CError* getPosition(std::int64_t* p) override { return *p = position, nullptr; }
    CError* setPosition(std::int64_t p) override { return position = p, nullptr; }
    CError* getSize(std::int64_t* s) override { return *s = size, nullptr; }
    std::int64_t position = 0;
    std::int64_t size = 0;
};

// An input stream that knows a position and size, set by the test, and has no bytes.
class CPositionedInput : public CPosInputStream {
public:
    using CInputStream::read;

    CError* read(void*, std::int32_t) override { return addError(nullptr, ZEL_HERE, emptyString, "out of data"); }
    CError* getPosition(std::int64_t* p) override { return *p = position, nullptr; }
    CError* setPosition(std::int64_t p) override { return position = p, nullptr; }
    CError* getSize(std::int64_t* s) override { return *s = size, nullptr; }

    std::int64_t position = 0;
    std::int64_t size = 0;
};

class CFailingOutput : public COutputStream {
public:
    CError* write(const void*, std::int32_t) override { return addError(nullptr, ZEL_HERE, emptyString, "disk full"); }
};

Bytes written(CWriteSeqBuffer& buffer)
{
    CRecordingStream out;
    EXPECT_EQ(buffer.writeTo(&out), nullptr);
    return out.all;
}

CString wide(std::initializer_list<std::uint32_t> chars)
{
    CString s;
    s.resize(std::uint32_t(chars.size()), false);
    EXPECT_TRUE(s.widen(0));
    std::uint32_t i = 0;
    for (std::uint32_t c : chars)
        static_cast<std::uint32_t*>(s.data())[i++] = c;
    return s;
}

// --- Strings

TEST(ByteStream, StringWireFormat)
{
    struct Case {
        const char* what;
        CString text;
        Bytes wire;
        CString readBack;
    };
    const CString e9("\xE9");
    CString withZero("ab");
    static_cast<char*>(withZero.data())[1] = 0;
    const Case cases[] = {
        { "empty", CString(), { 0, 0, 0, 0 }, CString() },
        { "8-bit e-acute", e9, { 2, 0, 0, 0, 0xC3, 0xA9 }, e9 },
        { "32-bit with a surrogate", wide({ 'a', 0xD800, 0x20AC }), { 4, 0, 0, 0, 'a', 0xE2, 0x82, 0xAC }, wide({ 'a', 0x20AC }) },
        { "up to a zero character", withZero, { 1, 0, 0, 0, 'a' }, CString("a") },
    };
    for (const Case& c : cases) {
        CWriteSeqBuffer out;
        ASSERT_EQ(out.writeString(c.text), nullptr) << c.what;
        const Bytes wire = written(out);
        EXPECT_EQ(wire, c.wire) << c.what;

        CMemoryReader in(wire.data(), std::int32_t(wire.size()));
        CString back("junk");
        ASSERT_EQ(in.readString(back), nullptr) << c.what;
        EXPECT_TRUE(back == c.readBack) << c.what;
        EXPECT_EQ(back.isWide(), c.readBack.isWide()) << c.what;
    }
}

TEST(ByteStream, StringLengthLimits)
{
    auto withCount = [](std::uint32_t count, size_t payload) {
        Bytes b = { std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24) };
        b.resize(4 + payload, 'x');
        return b;
    };
    CString text;

    const Bytes longest = withCount(61440, 61440);
    CMemoryReader ok(longest.data(), std::int32_t(longest.size()));
    EXPECT_EQ(ok.readString(text), nullptr);
    EXPECT_EQ(text.length(), 61440u);

    const Bytes tooLong = withCount(61441, 61441);
    CMemoryReader refused(tooLong.data(), std::int32_t(tooLong.size()));
    EXPECT_EQ(messageOf(refused.readString(text)), "String length 61441 too long in readString().");
    std::int64_t position = 0;
    ASSERT_EQ(refused.getPosition(&position), nullptr);
    EXPECT_EQ(position, 4);

    const Bytes negative = withCount(0x80000001u, 10);
    CMemoryReader empty(negative.data(), std::int32_t(negative.size()));
    EXPECT_EQ(empty.readString(text), nullptr);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(empty.getPosition(&position), nullptr);
    EXPECT_EQ(position, 4);

    // What the reader refuses is refused on writing too.
    CWriteSeqBuffer out;
    EXPECT_EQ(out.writeString(CString(std::string(61440, 'a').c_str())), nullptr);
    out.clear();
    std::string twoByteChars;
    for (int i = 0; i < 30721; ++i)
        twoByteChars += '\xE9';
    EXPECT_EQ(messageOf(out.writeString(CString(twoByteChars.c_str()))),
              "String length 61442 too long in writeString().");
    EXPECT_EQ(out.getSize(), 0u);
}

TEST(ByteStream, StringThatCannotBeEncodedIsRefused)
{
    // Past its first blocks the encoding buffer needs a large block: without one the string
    // is refused, not written cut short.
    const CString text(std::string(20000, 'a').c_str());
    CRecordingStream out;
    CLargeBlockLimit limit(4096);
    EXPECT_EQ(messageOf(out.writeString(text)), "Unable to allocate 32768 bytes.");
    EXPECT_TRUE(out.all.empty());
}

TEST(ByteStream, FixedLengthString)
{
    const Bytes bytes = { 0x61, 0x62, 0x00, 0x63, 0x64, 0x00, 0x00, 0x00, 0x7A };
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    CString text;
    ASSERT_EQ(in.readStringFixed(8, text), nullptr);
    EXPECT_TRUE(text == "ab");
    std::int64_t position = 0;
    ASSERT_EQ(in.getPosition(&position), nullptr);
    EXPECT_EQ(position, 8);
}

TEST(ByteStream, DefaultSkipReadsInPieces)
{
    CPlainInput in(Bytes(100000, 1));
    EXPECT_EQ(in.skip(0), nullptr);
    EXPECT_EQ(in.skip(-5), nullptr);
    EXPECT_TRUE(in.reads.empty());
    EXPECT_EQ(in.skip(100000), nullptr);
    EXPECT_EQ(in.reads, (std::vector<std::int32_t> { 32768, 32768, 32768, 1696 }));
    EXPECT_NE(in.skip(1), nullptr) << "the read's failure ends the skip";
}

TEST(ByteStream, DefaultUtf8WriterStagesThroughFiveHundredTwelveBytes)
{
    CRecordingStream out;
    const std::string text(600, '\xE9');
    ASSERT_EQ(out.writeUtf8(text.c_str(), true), nullptr);
    EXPECT_EQ(out.all.size(), 1201u);
    for (size_t n : out.callSizes())
        EXPECT_LE(n, 512u);
    EXPECT_EQ(out.all[0], 0xC3);
    EXPECT_EQ(out.all[1199], 0xA9);
    EXPECT_EQ(out.all[1200], 0);

    CRecordingStream zeroOnly;
    ASSERT_EQ(zeroOnly.writeUtf8("", true), nullptr);
    EXPECT_EQ(zeroOnly.calls, (std::vector<Bytes> { { 0 } }));
    CRecordingStream nothing;
    ASSERT_EQ(nothing.writeUtf8("", false), nullptr);
    EXPECT_TRUE(nothing.calls.empty());
}

TEST(ByteStream, PositionAndSizeAsInt32)
{
    CSizedStream s;
    std::int32_t value = -7;
    s.size = 2147483647;
    EXPECT_EQ(s.getSizeInt(&value), nullptr);
    EXPECT_EQ(value, 2147483647);
    s.size = 2147483648LL;
    value = -7;
    EXPECT_EQ(messageOf(s.getSizeInt(&value)), "The size of the stream is above allowed 2 GB.");
    EXPECT_EQ(value, -7);
    s.position = -1;
    EXPECT_EQ(messageOf(s.getPositionInt(&value)), "The size of the stream is above allowed 2 GB.");
}

TEST(ByteStream, RawBlocks)
{
    for (std::uint32_t n : { 0u, 1u, 64u, 65u, 5000u }) {
        CByteBuffer block;
        ASSERT_TRUE(block.allocate(n));
        for (std::uint32_t i = 0; i < n; ++i)
            block.getData()[i] = std::uint8_t(i * 7);
        CWriteSeqBuffer out;
        ASSERT_EQ(out.writeRawBlock(block), nullptr);
        const Bytes wire = written(out);
        ASSERT_EQ(wire.size(), 4 + n);

        CMemoryReader in(wire.data(), std::int32_t(wire.size()));
        CByteBuffer back;
        ASSERT_EQ(in.readRawBlock(back), nullptr);
        ASSERT_EQ(back.getSize(), n);
        EXPECT_EQ(back.isInline(), n > 0 && n <= 64) << n;
        EXPECT_TRUE(n == 0 || std::memcmp(back.getData(), block.getData(), n) == 0);
    }
}

TEST(ByteStream, RawBlockCountIsCheckedBeforeAllocating)
{
    // A positioned stream is held to the bytes it has left.
    const Bytes huge = { 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3 };
    CMemoryReader in(huge.data(), std::int32_t(huge.size()));
    CByteBuffer block;
    EXPECT_EQ(messageOf(in.readRawBlock(block)), "Raw block of 4294967295 bytes exceeds the 3 bytes available.");
    EXPECT_EQ(block.getSize(), 0u);

    // One that cannot tell is held to the fixed ceiling.
    CPlainInput plain(huge);
    EXPECT_EQ(messageOf(plain.readRawBlock(block)),
              "Raw block of 4294967295 bytes exceeds the " + std::to_string(kMaxStreamBlock) + " bytes available.");

    // A count the stream cannot supply fails as its read fails.
    const Bytes shortBlock = { 5, 0, 0, 0, 1, 2 };
    CPlainInput cut(shortBlock);
    EXPECT_EQ(messageOf(cut.readRawBlock(block)), "out of data");
}

// --- Sequential write buffer

TEST(WriteSeqBuffer, BlockSequence)
{
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, size_t>> writes; // count of writes, bytes each
        std::vector<size_t> blocks;
    };
    const std::vector<size_t> small = { 1024, 2048, 2048, 2048, 2048, 2048 };
    auto plus = [](std::vector<size_t> v, std::initializer_list<size_t> more) {
        v.insert(v.end(), more);
        return v;
    };
    const Case cases[] = {
        { "nothing", {}, { 0 } },
        { "first block full", { { 1024, 1 } }, { 1024 } },
        { "1025th byte", { { 1025, 1 } }, { 1024, 1 } },
        { "small blocks full", { { 11264, 1 } }, small },
        { "then 32768", { { 11264 + 32768 + 1, 1 } }, plus(small, { 32768, 1 }) },
        { "one large write", { { 1, 100000 } }, { 1024, 98976 } },
        { "large after small", { { 1, 1000 }, { 1, 5000 } }, { 1024, 4976 } },
    };
    for (const Case& c : cases) {
        CWriteSeqBuffer buffer;
        std::uint8_t next = 0;
        Bytes expected;
        for (auto [times, size] : c.writes) {
            for (size_t t = 0; t < times; ++t) {
                Bytes piece(size);
                for (auto& b : piece)
                    b = next++;
                ASSERT_EQ(buffer.write(piece.data(), std::int32_t(size)), nullptr);
                expected.insert(expected.end(), piece.begin(), piece.end());
            }
        }
        CRecordingStream out;
        ASSERT_EQ(buffer.writeTo(&out), nullptr);
        EXPECT_EQ(out.callSizes(), c.blocks) << c.what;
        EXPECT_EQ(out.all, expected) << c.what;
        EXPECT_EQ(buffer.getSize(), expected.size()) << c.what;

        CByteBuffer moved;
        ASSERT_EQ(buffer.moveTo(moved), nullptr);
        ASSERT_EQ(moved.getSize(), expected.size());
        EXPECT_TRUE(expected.empty() || std::memcmp(moved.getData(), expected.data(), expected.size()) == 0) << c.what;
        EXPECT_EQ(buffer.getSize(), 0u);
        ASSERT_EQ(buffer.write("xy", 2), nullptr);
        EXPECT_EQ(written(buffer), (Bytes { 'x', 'y' })) << "reused from its first block";
    }
}

TEST(WriteSeqBuffer, Utf8StraightIntoBlocks)
{
    CWriteSeqBuffer buffer;
    const std::string text(600, '\xE9');
    ASSERT_EQ(buffer.writeUtf8(text.c_str(), false), nullptr);
    CRecordingStream out;
    ASSERT_EQ(buffer.writeTo(&out), nullptr);
    EXPECT_EQ(out.callSizes(), (std::vector<size_t> { 1024, 176 }));
    CByteBuffer moved;
    ASSERT_EQ(buffer.moveTo(moved), nullptr);
    ASSERT_EQ(moved.getSize(), 1200u);
    for (std::uint32_t i = 0; i < 1200; i += 2)
        ASSERT_TRUE(moved.getData()[i] == 0xC3 && moved.getData()[i + 1] == 0xA9) << i;

    // A 32-bit text near a block end moves to the next block whole; the zero byte always fits.
    CWriteSeqBuffer wideBuffer;
    ASSERT_EQ(wideBuffer.write(Bytes(1021, 'x').data(), 1021), nullptr);
    const std::uint32_t chars[] = { 0x1F600, 0 };
    ASSERT_EQ(wideBuffer.writeUtf8(chars, true), nullptr);
    CRecordingStream wideOut;
    ASSERT_EQ(wideBuffer.writeTo(&wideOut), nullptr);
    EXPECT_EQ(wideOut.callSizes(), (std::vector<size_t> { 1021, 5 }));
    EXPECT_EQ(wideOut.calls[1], (Bytes { 0xF0, 0x9F, 0x98, 0x80, 0 }));
}

TEST(WriteSeqBuffer, TargetFailureKeepsContents)
{
    CWriteSeqBuffer buffer;
    ASSERT_EQ(buffer.write("abc", 3), nullptr);
    CFailingOutput failing;
    CError* error = buffer.writeTo(&failing);
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->getLines().count(), 3) << "the buffer's location follows the target's";
    EXPECT_EQ(messageOf(error), "disk full");
    EXPECT_EQ(buffer.getSize(), 3u);
}

// --- Memory readers

TEST(MemoryReader, BoundsAndPositions)
{
    const Bytes ten = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    CMemoryReader in(ten.data(), 10);
    std::uint8_t out[16];
    std::int64_t value = 0;

    EXPECT_EQ(in.bytesLeft(), 10);
    ASSERT_EQ(in.read(out, 10), nullptr);
    EXPECT_EQ(in.bytesLeft(), 0);
    EXPECT_EQ(messageOf(in.read(out, 1)), "Premature end of memory resource while reading (pos 10, count 1, size 10).");
    EXPECT_EQ(messageOf(in.skip(1)), "Premature end of memory resource while skipping (pos 10, count 1, size 10).");
    ASSERT_EQ(in.getPosition(&value), nullptr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(in.read(out, 0), nullptr);
    EXPECT_EQ(in.skip(0), nullptr);

    ASSERT_EQ(in.setPosition(6), nullptr);
    EXPECT_EQ(in.bytesLeft(), 4);
    std::int32_t count = 8;
    ASSERT_EQ(in.read(out, &count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(out[0], 6);
    count = 8;
    ASSERT_EQ(in.read(out, &count), nullptr);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(in.setPosition(10), nullptr);
    EXPECT_EQ(messageOf(in.setPosition(11)), "Positioning beyond memory resource end (newpos 11, size 10).");
    ASSERT_EQ(in.getPosition(&value), nullptr);
    EXPECT_EQ(value, 10);
    ASSERT_EQ(in.getSize(&value), nullptr);
    EXPECT_EQ(value, 10);
}

// Streams without their own count of what is left answer through position and size.
TEST(ByteStream, BytesLeftOfOtherStreams)
{
    CPlainInput unpositioned({ 1, 2, 3 });
    EXPECT_EQ(unpositioned.bytesLeft(), -1);

    CPositionedInput positioned;
    positioned.size = 10;
    positioned.position = 3;
    EXPECT_EQ(positioned.bytesLeft(), 7);
    positioned.position = 12;
    EXPECT_EQ(positioned.bytesLeft(), 0);
}

TEST(MemoryReader, StaticReaderGivesItsBytesInPlace)
{
    const Bytes ten(10, 0);
    CMemoryReaderStatic fixed(ten.data(), 10);
    CMemoryReader plain(ten.data(), 10);
    EXPECT_EQ(fixed.getReadPtr(), ten.data());
    ASSERT_EQ(fixed.skip(3), nullptr);
    ASSERT_EQ(plain.skip(3), nullptr);
    EXPECT_EQ(fixed.getReadPtr(), ten.data() + 3);
    EXPECT_EQ(plain.getReadPtr(), nullptr);
    ASSERT_EQ(fixed.skip(7), nullptr);
    EXPECT_EQ(fixed.getReadPtr(), nullptr);

    CMemoryReaderStatic empty(nullptr, 0);
    std::int64_t value = -1;
    ASSERT_EQ(empty.getSize(&value), nullptr);
    EXPECT_EQ(value, 0);
    std::uint8_t b;
    EXPECT_NE(messageOf(empty.read(&b, 1)), "");
}

// --- Buffered output stream

TEST(OutputBufStream, WritePattern)
{
    struct Case {
        const char* what;
        std::vector<size_t> writes;
        std::vector<size_t> beforeFlush;
        std::vector<size_t> afterFlush;
    };
    const Case cases[] = {
        { "40000 bytes", { 40000 }, { 32768 }, { 32768, 7232 } },
        { "70000 bytes", { 70000 }, { 32768, 37232 }, { 32768, 37232 } },
        { "exactly full", { 32000, 768 }, {}, { 32768 } },
        { "one byte more", { 32000, 768, 1 }, { 32768 }, { 32768, 1 } },
        { "nothing", {}, {}, {} },
    };
    for (const Case& c : cases) {
        CRecordingStream target;
        COutputBufStream out;
        ASSERT_EQ(out.open(&target), nullptr);
        Bytes expected;
        std::uint8_t next = 0;
        for (size_t n : c.writes) {
            Bytes piece(n);
            for (auto& b : piece)
                b = next++;
            ASSERT_EQ(out.write(piece.data(), std::int32_t(n)), nullptr);
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(target.callSizes(), c.beforeFlush) << c.what;
        ASSERT_EQ(out.flush(), nullptr);
        ASSERT_EQ(out.flush(), nullptr);
        EXPECT_EQ(target.callSizes(), c.afterFlush) << c.what;
        EXPECT_EQ(target.all, expected) << c.what;
    }
}

TEST(OutputBufStream, OpenFlushAndDestroy)
{
    CRecordingStream first, second;
    {
        COutputBufStream out;
        EXPECT_EQ(messageOf(out.write("a", 1)), "Output stream not specified.");
        ASSERT_EQ(out.open(&first), nullptr);
        ASSERT_EQ(out.write("abc", 3), nullptr);
        EXPECT_EQ(messageOf(out.open(&second)), "A previously opened stream was not flushed.");
        ASSERT_EQ(out.flush(), nullptr);
        ASSERT_EQ(out.open(&second), nullptr);
        ASSERT_EQ(out.writeUtf8("\xE9", true), nullptr);
        const std::uint32_t euro[] = { 0x20AC, 0xDC00, 0 };
        ASSERT_EQ(out.writeUtf8(euro, false), nullptr);
        EXPECT_TRUE(second.calls.empty());
    }
    EXPECT_EQ(first.all, (Bytes { 'a', 'b', 'c' }));
    EXPECT_EQ(second.all, (Bytes { 0xC3, 0xA9, 0, 0xE2, 0x82, 0xAC })) << "passed on when destroyed";
}

TEST(OutputBufStream, Utf8AtTheBufferEnd)
{
    CRecordingStream target;
    COutputBufStream out;
    ASSERT_EQ(out.open(&target), nullptr);
    ASSERT_EQ(out.write(Bytes(32767, 'x').data(), 32767), nullptr);
    ASSERT_EQ(out.writeUtf8("\xE9", true), nullptr);
    ASSERT_EQ(out.flush(), nullptr);
    EXPECT_EQ(target.callSizes(), (std::vector<size_t> { 32767, 3 }));
}

} // namespace
