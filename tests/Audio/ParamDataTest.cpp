/*
 * Exercises CAudioParamData, a table of numbered string and raw items. It checks how ids are
 * handed out, copied and carried over, and the byte form the table saves and loads. The expected
 * bytes show that form: a little-endian u32 item count, then for each item a u32 id, a u32 type (1
 * string, 2 raw), a u32 body length and the body. The helpers below route each save and load
 * through memory and return the error text, where every passing case expects an empty text.
 */
#include "ParamTestSupport.h"

#include "Audio/AudioParamData.h"
#include "Core/MemoryReader.h"

using namespace zel;
using namespace zel::test;

namespace {

Bytes saved(const CAudioParamData& data)
{
    CWriteSeqBuffer out;
    // Saving must not fail; the bytes are returned so tests can compare them with hex literals or
    // feed them back to load.
    EXPECT_EQ(messageOf(data.save(out)), "");
    return bytesOf(out);
}

std::string load(CAudioParamData& data, const Bytes& bytes)
{
    // Returns the load error text instead of asserting, so failure tests can match the exact
    // message.
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(data.load(in));
}

TEST(ParamData, HandsOutIdsThatAreNotReused)
{
    CAudioParamData data;
    EXPECT_EQ(data.addString("a"), 1u);
    EXPECT_EQ(data.addRaw(), 2u);
    // Ids come from a running counter: after removing id 1 the next string gets 3, not 1, and the
    // count drops to 2.
    data.removeItem(1);
    EXPECT_EQ(data.addString("b"), 3u);
    EXPECT_EQ(data.getCount(), 2);

    EXPECT_EQ(str(data.getString(3)), "b");
    EXPECT_EQ(str(data.getString(2)), "");    // a raw item
    // Asking for the wrong kind of item, or for a removed id, yields the shared empty raw object,
    // compared here by address.
    EXPECT_EQ(&data.getRaw(3), &emptyRawData()); // a string item
    EXPECT_EQ(&data.getRaw(1), &emptyRawData()); // removed

    CAudioParamData other;
    // copyItem gives the copy a fresh id in the destination (1 here) rather than keeping the
    // source id 3, and returns 0 when the source has no such id.
    EXPECT_EQ(other.copyItem(3, data), 1u);
    EXPECT_EQ(str(other.getString(1)), "b");
    EXPECT_EQ(other.copyItem(1, data), 0u); // the source lacks it
    EXPECT_EQ(other.getCount(), 1);

    // assign copies the ids and the last-id counter, so the next add continues at 4.
    other.assign(data);
    EXPECT_EQ(other.getLastId(), 3u);
    EXPECT_EQ(str(other.getString(3)), "b");
    EXPECT_EQ(other.addString("c"), 4u);
}

TEST(ParamData, TableBytes)
{
    CAudioParamData data;
    EXPECT_EQ(saved(data), hexBytes("00000000"));
    data.addString("Default");
    // Count 1, then id 1, type 1, length 7 and the seven body bytes: 4 + 4 + 4 + 4 + 7 = 23.
    EXPECT_EQ(saved(data), hexBytes("01000000 01000000 01000000 07000000 44656661756c74")); // 23 bytes

    CAudioParamData back;
    back.addString("gone");
    // Loading replaces what was there, so the earlier "gone" item does not survive.
    EXPECT_EQ(load(back, saved(data)), "");
    EXPECT_EQ(back.getCount(), 1);
    EXPECT_EQ(str(back.getString(1)), "Default");

    EXPECT_EQ(load(back, hexBytes("00000000")), "");
    EXPECT_EQ(back.getCount(), 0);
    EXPECT_EQ(back.getLastId(), 0u);
}

TEST(ParamData, LoadTakesAnyIdsInAnyOrder)
{
    CAudioParamData data;
    // Ids 5 and 2; then id 2 once more, whose later item wins.
    EXPECT_EQ(load(data, hexBytes("03000000"
                                  "05000000 01000000 01000000 41"
                                  "02000000 01000000 01000000 42"
                                  "02000000 02000000 02000000 ABCD")),
              "");
    // The last id becomes the largest id read, not the last one, so the next add gets 6.
    EXPECT_EQ(data.getLastId(), 5u);
    EXPECT_EQ(str(data.getString(5)), "A");
    EXPECT_EQ(data.getRaw(2).getSize(), 2u);
    EXPECT_EQ(data.addString("next"), 6u);

    // A count with the top bit set reads nothing.
    EXPECT_EQ(load(data, hexBytes("00000080 01000000")), "");
    EXPECT_EQ(data.getCount(), 0);
}

TEST(ParamData, LoadFailures)
{
    CAudioParamData data;
    EXPECT_EQ(load(data, hexBytes("02000000 01000000 01000000 01000000 41 02000000 03000000")),
              "Unknown data type 3 encountered");
    EXPECT_EQ(str(data.getString(1)), "A"); // the items before stay

    EXPECT_EQ(load(data, hexBytes("01000000 01000000 01000000 05000000 4142")),
              "Premature end of memory resource while reading (pos 16, count 5, size 18).");
    EXPECT_EQ(data.getCount(), 1); // stored, then left empty
    EXPECT_EQ(str(data.getString(1)), "");
}

TEST(ParamData, StringAndRawBodies)
{
    CAudioParamData data;
    data.addString(" ");
    data.addString("");
    Bytes inlineBytes(64, 0x5A), blockBytes(65, 0xA5);
    CByteBuffer a, b;
    a.assign(inlineBytes.data(), 64);
    b.assign(blockBytes.data(), 65);
    data.addRaw(a);
    data.addRaw(static_cast<CByteBuffer&&>(b));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(data.getRaw(3).isInline());
    EXPECT_FALSE(data.getRaw(4).isInline());

    const Bytes bytes = saved(data);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 17), hexBytes("01000000 01000000 01000000 20"));
    EXPECT_EQ(Bytes(bytes.begin() + 17, bytes.begin() + 29), hexBytes("02000000 01000000 00000000"));

    CAudioParamData back;
    EXPECT_EQ(load(back, bytes), "");
    EXPECT_EQ(str(back.getString(1)), ""); // one blank reads as empty
    EXPECT_EQ(str(back.getString(2)), "");
    ASSERT_EQ(back.getRaw(3).getSize(), 64u);
    ASSERT_EQ(back.getRaw(4).getSize(), 65u);
    EXPECT_EQ(Bytes(back.getRaw(3).getData(), back.getRaw(3).getData() + 64), inlineBytes);
    EXPECT_EQ(Bytes(back.getRaw(4).getData(), back.getRaw(4).getData() + 65), blockBytes);
}

} // namespace
