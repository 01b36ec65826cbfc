/*
 * Tests the framed binary form of visualisation packets: writeFramed writes a u32 kind, a u32
 * payload length and then the payload, and create reads one such frame back into a new packet of
 * the matching kind. The helpers below fill and check the shared base fields, turn a packet into
 * framed bytes, and read one frame while a unique_ptr keeps ownership of the result. The tests
 * cover the meter's exact layout, round trips and clones of each kind, skipping of unknown kinds,
 * refusal of damaged frames, and release by reference count.
 */
#include "Audio/AudioVizData.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace zel::test {
namespace {

// Lets CPacketPtr hold a packet of any kind; readFramed releases the pointer around create and
// takes it back afterwards.
struct CPacketDeleter {
    void operator()(CAudioVizData* packet) const { delete packet; }
};
using CPacketPtr = std::unique_ptr<CAudioVizData, CPacketDeleter>;

// Gives the five writable base fields distinct non-default values, so that expectBase can tell a
// correct copy or read from a default packet.
void fillBase(CAudioVizData& packet)
{
    packet.channel = 1;
    packet.group = 7;
    packet.stack = 3;
    packet.time = 2.5;
    packet.exportSlot = 12;
}

void expectBase(const CAudioVizData& packet)
{
    EXPECT_EQ(packet.channel, 1u);
    EXPECT_EQ(packet.group, 7u);
    EXPECT_EQ(packet.stack, 3u);
    EXPECT_EQ(packet.time, 2.5);
    EXPECT_EQ(packet.exportSlot, 12u);
    // A copy or a read packet starts with one reference and no successor, whatever the source
    // held.
    EXPECT_EQ(packet.refCount, 1);
    EXPECT_EQ(packet.next, nullptr);
}

// Frames the packet and returns the bytes; an error message from writeFramed fails the test, but
// whatever was written is still returned.
Bytes framed(const CAudioVizData& packet)
{
    CWriteSeqBuffer out, scratch;
    EXPECT_EQ(messageOf(CAudioVizData::writeFramed(out, packet, scratch)), "");
    return bytesOf(out);
}

void appendU32(Bytes& bytes, std::uint32_t value)
{
    // Writes the lowest byte first, matching the frame headers, so 40 becomes 28 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

// Reads one framed packet from the bytes; `packet` keeps its value on failure.
std::string readFramed(const Bytes& bytes, CPacketPtr& packet, std::int32_t* consumed = nullptr)
{
    CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
    // create may replace or clear the pointer; the pointer is released here and taken back
    // afterwards, so on failure the same pointer returns to `packet`.
    CAudioVizData* raw = packet.release();
    const std::string message = messageOf(CAudioVizData::create(reader, raw));
    packet.reset(raw);
    if (consumed) {
        std::int64_t position = 0;
        // After the read, the position is the number of bytes consumed; any error from getPosition
        // is discarded.
        destroyError(reader.getPosition(&position));
        *consumed = std::int32_t(position);
    }
    return message;
}

TEST(VizDataTest, MeterIsFramedAsKindLengthAndFortyBytes)
{
    CAudioVizDataMeter meter;
    fillBase(meter);
    meter.level = 0.7071;
    meter.peak = 1.0;
    const Bytes bytes = framed(meter);
    // The 40 payload bytes are 24 base bytes (three u32, an 8-byte time and a u32 slot) plus the
    // level and the peak as two doubles.
    ASSERT_EQ(bytes.size(), 4u + 4u + 40u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), hexBytes("00000000 28000000"));
    // channel, group, stack, then the time as its 8 bytes, then the export slot
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 20), hexBytes("01000000 07000000 03000000"));
    // The time fills bytes 20 to 27, so the export slot, 12, starts at byte 28.
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 32), hexBytes("0C000000"));

    CPacketPtr read;
    ASSERT_EQ(readFramed(bytes, read), "");
    ASSERT_EQ(read->getKind(), CAudioVizData::kMeter);
    expectBase(*read);
    // Exact equality holds because each double is carried as its 8 bytes.
    EXPECT_EQ(static_cast<CAudioVizDataMeter&>(*read).level, 0.7071);
    EXPECT_EQ(static_cast<CAudioVizDataMeter&>(*read).peak, 1.0);
}

TEST(VizDataTest, EveryKindRoundTripsAndClones)
{
    CAudioVizDataInfo info;
    fillBase(info);
    info.text = "Gain reduction";
    info.value = 42;

    CAudioVizDataSpectrum empty, nine;
    fillBase(empty);
    fillBase(nine);
    nine.values.resize(9); // one past the inline room
    for (std::int32_t i = 0; i < 9; ++i)
        nine.values[i] = i * 0.5;
    nine.real1 = 1.5;
    nine.int1 = 2;
    nine.int2 = 3;
    nine.real2 = 4.5;
    nine.int3 = 5;

    CAudioVizDataVScope scope;
    fillBase(scope);
    scope.sizes.resize(2);
    scope.sizes[0] = 2;
    scope.sizes[1] = 3;
    // With true, the cells were sized from `sizes`: 2 x 2 + 3 x 3 = 13, and the second view starts
    // after the first view's 4 cells.
    scope.updateViews(true);
    ASSERT_EQ(scope.cells.count(), 13);
    // A marker in the last cell lets the clone check below confirm that cell contents are copied,
    // not just the cell count.
    scope.cells[12] = 0xDEADBEEF;
    EXPECT_EQ(scope.views[0], 0);
    EXPECT_EQ(scope.views[1], 4);

    // Each kind is both cloned and framed-then-read; both results must frame to the same bytes as
    // the original, which compares every field without knowing that kind's layout.
    for (const CAudioVizData* original : { static_cast<CAudioVizData*>(&info), static_cast<CAudioVizData*>(&empty),
                                           static_cast<CAudioVizData*>(&nine), static_cast<CAudioVizData*>(&scope) }) {
        CPacketPtr copy(original->clone());
        CPacketPtr read;
        ASSERT_EQ(readFramed(framed(*original), read), "");
        for (const CAudioVizData* packet : { copy.get(), read.get() }) {
            SCOPED_TRACE(int(original->getKind()));
            ASSERT_EQ(packet->getKind(), original->getKind());
            expectBase(*packet);
            EXPECT_EQ(framed(*packet), framed(*original));
        }
    }

    // Byte comparison alone cannot show that the clone's views and cells were copied, so they are
    // checked directly here.
    CPacketPtr scopeCopy(scope.clone());
    auto& copied = static_cast<CAudioVizDataVScope&>(*scopeCopy);
    ASSERT_EQ(copied.views.count(), 2);
    EXPECT_EQ(copied.views[1], 4);
    EXPECT_EQ(copied.cells[12], 0xDEADBEEFu);
}

TEST(VizDataTest, CloneOfAnUnknownKindIsAPlainBasePacket)
{
    CAudioVizData base;
    fillBase(base);
    CPacketPtr copy(base.clone());
    EXPECT_EQ(copy->getKind(), CAudioVizData::kBase);
    expectBase(*copy);
    // A base packet has no kind-specific fields, so its frame is only the 8 header bytes plus the
    // base payload.
    EXPECT_EQ(framed(base).size(), 4u + 4u + std::size_t(CAudioVizData::kBasePayloadSize));
}

TEST(VizDataTest, UnknownKindsAreSkippedAndTheNextPacketIsRead)
{
    CAudioVizDataMeter meter;
    meter.level = 0.25;
    for (const std::uint32_t kind : { 2u, 5u, 99u }) {
        SCOPED_TRACE(kind);
        Bytes bytes;
        appendU32(bytes, kind);
        appendU32(bytes, 70); // longer than the small scratch area
        bytes.insert(bytes.end(), 70, 0xAB);
        const Bytes next = framed(meter);
        bytes.insert(bytes.end(), next.begin(), next.end());

        CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
        CAudioVizData* packet = new CAudioVizDataMeter(); // replaced by "no packet"
        // An unknown kind reads without error, consumes its whole declared length and leaves no
        // packet; the second create then starts exactly at the meter frame.
        ASSERT_EQ(messageOf(CAudioVizData::create(reader, packet)), "");
        EXPECT_EQ(packet, nullptr);
        ASSERT_EQ(messageOf(CAudioVizData::create(reader, packet)), "");
        ASSERT_NE(packet, nullptr);
        // The meter's level shows the reader landed right after the 70 skipped bytes.
        EXPECT_EQ(static_cast<CAudioVizDataMeter*>(packet)->level, 0.25);
        delete packet;
    }
}

TEST(VizDataTest, DamagedPacketsFailAndKeepThePreviousPacket)
{
    CAudioVizDataSpectrum spectrum;
    spectrum.values.resize(3);
    const Bytes good = framed(spectrum);

    Bytes truncated(good.begin(), good.end() - 3);
    Bytes hugeLength = good;
    // Setting the two low bytes of the little-endian length to FF makes the length at least 65535,
    // far past the data.
    hugeLength[4] = 0xFF;
    hugeLength[5] = 0xFF;
    Bytes hugeCount = good; // the value count is the first u32 after the 24 base bytes
    // The count becomes the largest positive int32.
    std::memcpy(hugeCount.data() + 8 + 24, "\xFF\xFF\xFF\x7F", 4);
    Bytes shortLength = good; // a frame that ends before its payload does
    shortLength[4] = std::uint8_t(shortLength[4] - 8);
    Bytes unknownHuge;
    appendU32(unknownHuge, 7);
    // Unlike the skip test's 70, a length this large cannot be skipped within the data, so the
    // read fails instead.
    appendU32(unknownHuge, 0xFFFFFFF0);

    CAudioVizDataVScope scope;
    scope.sizes.resize(1);
    scope.sizes[0] = 3;
    scope.cells.resize(8); // 3 x 3 needs 9
    CAudioVizDataVScope negative;
    negative.sizes.resize(1);
    negative.sizes[0] = -1;

    // The empty case has no header at all; each case must fail and leave the previous packet in
    // place.
    const Bytes cases[] = { truncated, hugeLength, hugeCount, shortLength, unknownHuge, {}, framed(scope),
                            framed(negative) };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto* previous = new CAudioVizDataMeter();
        CPacketPtr packet(previous);
        EXPECT_NE(readFramed(cases[i], packet), "");
        EXPECT_EQ(packet.get(), previous);
    }
}

TEST(VizDataTest, SharedReferencesDestroyOnTheLastRelease)
{
    auto* packet = new CAudioVizDataMeter();
    // A new packet holds one reference; after this increment it holds two, so the first release
    // below must not destroy it.
    ++packet->refCount;
    packet->releaseRef();
    EXPECT_EQ(packet->refCount, 1);
    packet->releaseRef(); // destroys; the sanitizer build would report a leak otherwise
}

} // namespace
} // namespace zel::test
