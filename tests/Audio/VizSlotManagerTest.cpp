/*
 * Tests CAudioVizSlotManager, a table of export slots that instances join, own one at a time,
 * name, post packets into and read packets from. The cases cover ownership and index checks, the
 * slot-names message and its change counter, what releasing a slot clears, how readers consume
 * queued packets, purging by age, and listener counts. The helpers make meter packets, collect
 * levels from a read list, serialise the names table and build a slot-to-name map.
 */
#include "Audio/AudioVizData.h"
#include "Audio/AudioVizSlotManager.h"
#include "Core/WriteSeqBuffer.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zel::test {
namespace {

using CSlotRecord = CAudioVizSlotManager::CSlotRecord;
using CNames = CTreeMap<std::int32_t, CString>;

// Only the level is set, so packets read back can be told apart by it.
CAudioVizDataMeter* meter(double level)
{
    auto* packet = new CAudioVizDataMeter();
    packet->level = level;
    return packet;
}

// The cast holds only because these tests post meters alone.
std::vector<double> levelsOf(const CAudioVizSlotManager::CReadList& list)
{
    std::vector<double> levels;
    for (std::int32_t i = 0; i < list.count(); ++i)
        levels.push_back(static_cast<CAudioVizDataMeter&>(list.packet(i)).level);
    return levels;
}

// Serialises the names table; an error message fails the test.
Bytes slotNames(CAudioVizSlotManager& table)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(table.writeSlotNames(out)), "");
    return bytesOf(out);
}

CNames names(std::initializer_list<std::pair<std::int32_t, const char*>> entries)
{
    CNames map;
    // findOrInsert reuses an existing key, so a slot listed twice keeps the last text.
    for (const auto& [slot, text] : entries)
        map.findOrInsert(slot)->value = text;
    return map;
}

class VizSlotManagerTest : public ::testing::Test {
protected:
    // A fresh table for each test, so instance ids start at 1 in every test.
    std::unique_ptr<CAudioVizSlotManager> table = std::make_unique<CAudioVizSlotManager>();
};

TEST_F(VizSlotManagerTest, OneOwnerPerSlotUntilReleased)
{
    const std::uint32_t a = table->joinInstance(), b = table->joinInstance();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // The record belongs to the index: after release, the same record object is handed to the next
    // owner, as the last check shows.
    CSlotRecord* record = table->acquireSlot(5, a);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getIndex(), 5);
    EXPECT_EQ(table->acquireSlot(5, b), nullptr);
    table->releaseSlot(5, b); // not the owner: nothing happens
    EXPECT_EQ(table->acquireSlot(5, b), nullptr);
    table->releaseSlot(5, a);
    EXPECT_EQ(table->acquireSlot(5, b), record);

    // Indices outside the table are refused rather than trusted.
    EXPECT_EQ(table->acquireSlot(48, a), nullptr);
    EXPECT_EQ(table->acquireSlot(-1, a), nullptr);
    // Out-of-range indices here must simply do nothing; the test passes as long as these calls
    // return.
    table->addListener(99, "x");
    table->releaseSlot(-3, a);
}

TEST_F(VizSlotManagerTest, NamesShowTheFirstRegistrationAndCountChanges)
{
    // An empty table writes only a zero count.
    EXPECT_EQ(slotNames(*table), hexBytes("00000000"));

    table->updateSlotNames(names({ { 3, "4: A" } }), 1);
    const std::uint32_t afterFirst = table->getChangeCounter();
    EXPECT_GT(afterFirst, 0u);
    // Registering the same name again by the same instance leaves the counter unchanged.
    table->updateSlotNames(names({ { 3, "4: A" } }), 1);
    EXPECT_EQ(table->getChangeCounter(), afterFirst);

    table->updateSlotNames(names({ { 3, "4: B" } }), 2); // not the first entry: no change shown
    EXPECT_EQ(table->getChangeCounter(), afterFirst);
    // Count 1, slot 3, text length 4, then the text's four bytes with no terminator.
    Bytes expected = hexBytes("01000000 03000000 04000000");
    for (char c : std::string("4: A"))
        expected.push_back(std::uint8_t(c));
    EXPECT_EQ(slotNames(*table), expected);

    table->updateSlotNames(CNames(), 1); // 1 leaves: 2's name is shown now
    EXPECT_GT(table->getChangeCounter(), afterFirst);
    // "4: B" also has four characters, so the count, slot and length bytes stay and only the text
    // changes.
    expected.resize(12);
    for (char c : std::string("4: B"))
        expected.push_back(std::uint8_t(c));
    EXPECT_EQ(slotNames(*table), expected);
}

TEST_F(VizSlotManagerTest, ReleasingAnOwnedSlotRemovesItsNameAndEmptiesItsQueues)
{
    CSlotRecord* record = table->acquireSlot(0, 1);
    table->updateSlotNames(names({ { 0, "1: A" } }), 1);
    // The queue needs a non-empty entry before release so that its emptying can be seen.
    ASSERT_TRUE(table->postVizData(*record, "src", meter(1), 1, 0.0));
    const std::uint32_t before = table->getChangeCounter();
    table->releaseSlot(0, 1);
    EXPECT_GT(table->getChangeCounter(), before);
    EXPECT_EQ(slotNames(*table), hexBytes("00000000"));
    CAudioVizSlotManager::CReadList list;
    // Reader 2 was not counted as a reader yet, so an empty list shows the queue itself was
    // cleared.
    table->readVizData(0, "src", 2, list);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(VizSlotManagerTest, ReadersGetUnreadPacketsNewestFirstUntilTheLastExpectedReader)
{
    CSlotRecord* record = table->acquireSlot(2, 1);
    // Each post expects two readers before its entry may go.
    ASSERT_TRUE(table->postVizData(*record, "src", meter(1), 2, 0.0));
    ASSERT_TRUE(table->postVizData(*record, "src", meter(2), 2, 0.0));

    CAudioVizSlotManager::CReadList first, again, second, after;
    table->readVizData(2, "src", 10, first);
    EXPECT_EQ(levelsOf(first), (std::vector<double> { 2, 1 }));
    // Hands the list's packets back before the next read.
    table->releaseVizData(first);
    table->readVizData(2, "src", 10, again); // read once per instance
    EXPECT_EQ(again.count(), 0);

    table->readVizData(2, "src", 11, second); // the second of two expected readers takes them
    EXPECT_EQ(levelsOf(second), (std::vector<double> { 2, 1 }));
    table->releaseVizData(second);
    // A third reader finds nothing, since the entries went once the two expected readers had read
    // them.
    table->readVizData(2, "src", 12, after);
    EXPECT_EQ(after.count(), 0);
}

TEST_F(VizSlotManagerTest, PurgeDropsEntriesOlderThanThreeQuartersOfASecond)
{
    CSlotRecord* record = table->acquireSlot(7, 1);
    // Five expected readers, so reading alone does not remove the entry before the purge is
    // tested.
    ASSERT_TRUE(table->postVizData(*record, "src", meter(1), 5, 1.0));
    CAudioVizSlotManager::CReadList list;
    // At 1.75 the entry posted at 1.0 is exactly 0.75 s old and stays; at 1.76 it is older and
    // goes.
    table->purgeVizData(*record, 1.75);
    table->readVizData(7, "src", 2, list);
    EXPECT_EQ(list.count(), 1);
    table->releaseVizData(list);
    table->purgeVizData(*record, 1.76);
    // Reader 3 is used because reader 2 has already read this entry.
    table->readVizData(7, "src", 3, list);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(VizSlotManagerTest, ListenerDeltasAccumulateUntilTheOwnerTakesThem)
{
    table->addListener(4, "a");
    table->addListener(4, "a");
    table->addListener(4, "b");
    // "b" is added then removed, so its net change is zero and it is not reported.
    table->removeListener(4, "b");
    // Listener counts added before anyone owns the slot are kept for its later owner.
    CSlotRecord* record = table->acquireSlot(4, 1);
    CAudioVizSlotManager::CListenerCounts taken;
    table->takeListenerChanges(*record, taken);
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.find("a")->value, 2);
    // Taking clears the accumulated changes, so a second take is empty.
    table->takeListenerChanges(*record, taken);
    EXPECT_TRUE(taken.isEmpty());
}

} // namespace
} // namespace zel::test
