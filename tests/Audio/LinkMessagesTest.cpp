/*
 * Checks the link message wire format. A message is a name with a 32-bit length prefix, followed
 * by little-endian fields in order with no padding. The tests cover building, writing and reading
 * messages, ids that carry a client number, reads that stop at the field that runs out, and string
 * lists whose count is checked against the bytes left. withName builds the expected bytes by hand,
 * built captures what a message's build writes, and CFieldReader skips the name the way a handler
 * would.
 */
#include "Audio/LinkMessages.h"
#include "Core/MemoryReader.h"
#include "Core/StringArray.h"
#include "Core/WriteSeqBuffer.h"
#include "ParamTestSupport.h"

#include <cstring>

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// The four zero bytes form a little-endian 32-bit length, and only its low byte is set, so this
// works for names shorter than 256 characters. For example, "request-bank" has 12 characters and
// gives 0C 00 00 00.
Bytes withName(const char* name, const char* fieldsHex)
{
    Bytes bytes = hexBytes("00000000");
    bytes[0] = std::uint8_t(std::strlen(name));
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    const Bytes fields = hexBytes(fieldsHex);
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

template <typename Message, typename... Fields>
Bytes built(const Message& message, const Fields&... fields)
{
    CByteBuffer block;
    EXPECT_EQ(messageOf(message.build(block, fields...)), "");
    return Bytes(block.getData(), block.getData() + block.getSize());
}

// A reader positioned after the message name, as a handler gets it.
struct CFieldReader {
    // bytes is declared before reader, so it is initialized first and reader points into data it
    // already owns. Swapping the two members would leave the reader with a pointer to an empty
    // vector.
    explicit CFieldReader(Bytes source) : bytes(std::move(source)), reader(bytes.data(), std::int32_t(bytes.size()))
    {
        CString name;
        // The name is read and then dropped, which leaves the reader at the first field.
        EXPECT_EQ(messageOf(reader.readString(name)), "");
    }
    Bytes bytes;
    CMemoryReader reader;
};

TEST(LinkMessagesTest, FieldsAreEncodedInOrderWithoutPadding)
{
    // 65537 is encoded as 01 00 01 00, and a bool takes four bytes, with true as 1.
    EXPECT_EQ(built(linkmsg::kRequestBank, 65537u, 9u, true),
              withName("request-bank", "01000100 09000000 01000000"));
    EXPECT_EQ(built(linkmsg::kRequestBank, 1u, 2u, false)[0], 0x0C);
    // The -1 becomes FFFFFFFF. A string is a 32-bit length followed by its bytes with no
    // terminator, so "m" is 01000000 6D.
    EXPECT_EQ(built(linkmsg::kListenViz, -1, CString("m"), 3u),
              withName("listen-viz", "FFFFFFFF 01000000 6D 03000000"));
    EXPECT_EQ(built(linkmsg::kRequestVizData, 1u, 40.0), withName("request-viz-data", "01000000 0000000000004440"));
    EXPECT_EQ(built(linkmsg::kImportChannelLabels), withName("import-channel-labels", ""));
    // The message built from kExportSlotNames is four bytes shorter than the name followed by one
    // zero field, so it carries no fields.
    EXPECT_EQ(built(linkmsg::kExportSlotNames).size() + 4, withName("export-slot-names", "00000000").size());

    // "update-param-info" with neither info nor values: 12 bytes of fields.
    CWriteSeqBuffer info;
    // write puts the name, the id and the first bool into the buffer, and writeLinkField appends
    // the second bool.
    EXPECT_EQ(messageOf(linkmsg::kUpdateParamInfo.write(info, 65537u, false)), "");
    EXPECT_EQ(messageOf(writeLinkField(info, false)), "");
    EXPECT_EQ(bytesOf(info), withName("update-param-info", "01000100 00000000 00000000"));
}

TEST(LinkMessagesTest, IdsCarryTheClientInTheUpperHalf)
{
    CLinkIdSource ids;
    // With client 1, the first id of a kind is 1 × 65536 + 1, which is 65537.
    ids.setClientId(1);
    EXPECT_EQ(ids.next(CLinkIdSource::kParamListen), 65537u);
    EXPECT_EQ(ids.next(CLinkIdSource::kParamListen), 65538u);
    EXPECT_EQ(ids.next(CLinkIdSource::kUndo), 65537u); // each kind counts on its own
    EXPECT_EQ(linkIdClient(65538u), 1);
    EXPECT_EQ(makeLinkId(0, 0), 1u);
    EXPECT_EQ(built(linkmsg::kRequestUndoHistory, 1u), withName("request-undo-history", "01000000"));
}

TEST(LinkMessagesTest, FieldsReadBackAndAnyNonZeroBoolIsTrue)
{
    // undoId starts at 1 so the check shows that it is overwritten with 0. The flag field is 7,
    // not 1.
    CFieldReader in(withName("reset-param", "05000000 FFFFFFFF 02000000 00000000 07000000"));
    std::uint32_t listenId = 0, undoId = 1;
    std::int32_t group = 0, element = 0;
    bool flag = false;
    ASSERT_EQ(messageOf(linkmsg::kResetParam.read(in.reader, listenId, group, element, undoId, flag)), "");
    EXPECT_EQ(listenId, 5u);
    EXPECT_EQ(group, -1);
    EXPECT_EQ(element, 2);
    EXPECT_EQ(undoId, 0u);
    EXPECT_TRUE(flag);

    CFieldReader trailing(withName("update-sample-rate", "07000000 0000000080888E40 AABBCC"));
    std::int32_t sequence = 0;
    double rate = 0.0;
    ASSERT_EQ(messageOf(linkmsg::kUpdateSampleRate.read(trailing.reader, sequence, rate)), "");
    EXPECT_EQ(sequence, 7);
    EXPECT_EQ(rate, 977.0625); // bytes after the last field are not read
}

TEST(LinkMessagesTest, ShortMessagesFailInTheFieldTheyRunOutIn)
{
    // The name field claims 5 bytes but only "AB" follows it. The read fails at position 29, which
    // is 4 + 13 for "rename-preset" plus 12 bytes of fields, in a message of 31 bytes.
    CFieldReader in(withName("rename-preset", "01000000 02000000 05000000 4142"));
    std::uint32_t listenId = 0, index = 0;
    CString name;
    const std::string message = messageOf(linkmsg::kRenamePreset.read(in.reader, listenId, index, name));
    EXPECT_EQ(message, "Premature end of memory resource while reading (pos 29, count 5, size 31).");
    EXPECT_EQ(index, 2u); // what was read before the short field stays
}

TEST(LinkMessagesTest, StringListsRoundTripAndRefuseCountsBeyondTheData)
{
    CStringArray names;
    names.append("Undo history start");
    names.append("Gain change");
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(linkmsg::kUpdateUndoHistory.write(out, 1u)), "");
    EXPECT_EQ(messageOf(writeLinkStrings(out, names)), "");

    // The name, the position and the list all read back from the bytes that were written.
    CFieldReader in(bytesOf(out));
    std::uint32_t position = 0;
    CStringArray read;
    ASSERT_EQ(messageOf(linkmsg::kUpdateUndoHistory.read(in.reader, position)), "");
    ASSERT_EQ(messageOf(readLinkStrings(in.reader, read)), "");
    ASSERT_EQ(read.count(), 2);
    EXPECT_EQ(str(read[1]), "Gain change");

    // The count is 4294967295, but only the four zero bytes follow it. At least 4 bytes per string
    // gives 17179869180, so the count is refused before anything is read, and the array that held
    // 2 strings is left empty.
    CFieldReader huge(withName("update-undo-history", "00000000 FFFFFFFF 00000000"));
    ASSERT_EQ(messageOf(linkmsg::kUpdateUndoHistory.read(huge.reader, position)), "");
    EXPECT_EQ(messageOf(readLinkStrings(huge.reader, read)),
              "Count 4294967295 needs at least 17179869180 bytes, but only 4 are left.");
    EXPECT_EQ(read.count(), 0);
}

} // namespace
} // namespace zel::test
