// The undo history and its records: submit, merge, the limit, positions and the snapshots.

#include "ParamHarness.h"

#include "Audio/AudioParamUndo.h"

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

using Names = std::vector<std::string>;

// "r1", "r2", ...
CString numbered(int i) { return CString::concat("r", CString::fromInt(std::int32_t(i))); }

class UndoHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        undo = makeUndo("32");
        const CAudioParamInfo* info = realDef("0", { { "is-storable", "true" } });
        ASSERT_NE(info, nullptr);
        a = &instance.param("plugin.a", info);
        b = &instance.param("plugin.b", info);
    }

    CTestUndo* makeUndo(const char* countMax)
    {
        CObject* made = nullptr;
        Attrs attrs;
        if (countMax)
            attrs.push_back({ "undo-count-max", countMax });
        EXPECT_EQ(messageOf(makeObject(*instance.root, "test:undo", "interface-base", attrs, &made)), "");
        auto* history = dynamic_cast<CTestUndo*>(made);
        history->setParamCollector(instance.collector);
        return history;
    }

    // A gesture that sets each parameter's group 0 to a value.
    CAudioParamUndoRecord* gesture(const CString& name, std::vector<std::pair<CAudioParam*, double>> writes,
                                   bool mergeable = false, std::uint32_t id = CAudioParamUndoRecord::kNoMergeId)
    {
        auto* record = new CAudioParamUndoRecord(name, mergeable, id);
        CAudioParamChangeContext context;
        context.undo = record;
        for (const auto& [param, value] : writes)
            param->applyChange(doubleChange(0, 0, { value }, true), nullptr, &context);
        return record;
    }

    Names history(std::uint32_t* position = nullptr)
    {
        CStringArray names;
        std::uint32_t pos = 99;
        undo->getHistory(names, pos);
        if (position)
            *position = pos;
        Names out;
        for (const CString& name : names)
            out.push_back(str(name));
        return out;
    }

    double valueOf(CAudioParam& p) { return groupOf(p.getValues(), 0).at(0); }

    CParamInstance instance;
    CTestUndo* undo = nullptr;
    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
};

TEST_F(UndoHistoryTest, CountLimitFromTheAttribute)
{
    const struct {
        const char* attr;
        std::int32_t limit;
    } cases[] = { { "0", 4 }, { "3", 4 }, { "4", 4 }, { "5", 5 }, { nullptr, 4 }, { "32", 32 } };
    for (const auto& c : cases)
        EXPECT_EQ(makeUndo(c.attr)->getUndoCountMax(), c.limit) << (c.attr ? c.attr : "absent");
}

TEST_F(UndoHistoryTest, EmptyHistoryAndTheOldestFallingOut)
{
    std::uint32_t position = 0;
    EXPECT_EQ(history(&position), Names { "Undo history start" });
    EXPECT_EQ(position, 0u);

    CTestUndo* four = makeUndo("4");
    undo = four;
    for (int i = 1; i <= 5; ++i)
        undo->submitUndoData(gesture(numbered(i), { { a, double(i) } }));
    EXPECT_EQ(history(&position), (Names { "Undo history start", "r2", "r3", "r4", "r5" }));
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(undo->notifications, 5);
}

TEST_F(UndoHistoryTest, SubmitAfterUndoDropsTheRedoTail)
{
    for (int i = 1; i <= 3; ++i)
        undo->submitUndoData(gesture(numbered(i), { { a, double(i) } }));
    undo->setHistoryPos(1, true);
    EXPECT_EQ(valueOf(*a), 1.0);
    undo->submitUndoData(gesture("r4", { { a, 4.0 } }));
    std::uint32_t position = 0;
    EXPECT_EQ(history(&position), (Names { "Undo history start", "r1", "r4" }));
    EXPECT_EQ(position, 2u);
}

TEST_F(UndoHistoryTest, MergeOfEqualGestures)
{
    undo->submitUndoData(gesture("drag", { { a, 1.0 } }, true, 7));
    const int notified = undo->notifications;
    undo->submitUndoData(gesture("drag", { { a, 2.0 } }, true, 7));
    std::uint32_t position = 0;
    EXPECT_EQ(history(&position), (Names { "Undo history start", "drag" }));
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(undo->notifications, notified) << "a merge sends nothing";
    undo->setHistoryPos(0, true);
    EXPECT_EQ(valueOf(*a), 0.0) << "one step undoes both gestures";
    undo->setHistoryPos(1, true);
    EXPECT_EQ(valueOf(*a), 2.0);

    // Another merge id, or one more parameter: separate records.
    undo->submitUndoData(gesture("drag", { { a, 3.0 } }, true, 8));
    undo->submitUndoData(gesture("drag", { { a, 4.0 }, { b, 4.0 } }, true, 8));
    EXPECT_EQ(history().size(), 4u);
    // A record that is not mergeable never merges.
    undo->submitUndoData(gesture("drag", { { a, 5.0 }, { b, 5.0 } }, false, 8));
    EXPECT_EQ(history().size(), 5u);
}

TEST_F(UndoHistoryTest, MergeIntoTheRecordBeforeThePositionKeepsTheRedoTail)
{
    undo->submitUndoData(gesture("r1", { { a, 1.0 } }, true, 1));
    undo->submitUndoData(gesture("r2", { { b, 2.0 } }, true, 2));
    undo->submitUndoData(gesture("r3", { { b, 3.0 } }, true, 3));
    undo->setHistoryPos(1, true);
    undo->submitUndoData(gesture("r1 again", { { a, 9.0 } }, true, 1));
    std::uint32_t position = 0;
    EXPECT_EQ(history(&position), (Names { "Undo history start", "r1", "r2", "r3" }));
    EXPECT_EQ(position, 1u);
    undo->setHistoryPos(3, true);
    EXPECT_EQ(valueOf(*b), 3.0);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(valueOf(*a), 0.0);
    undo->setHistoryPos(1, true);
    EXPECT_EQ(valueOf(*a), 9.0) << "the merged record redoes to the later gesture";
}

TEST_F(UndoHistoryTest, RecordsWithoutSnapshotsAndPositionsOutOfRange)
{
    const CAudioParamInfo* plainInfo = realDef("0");
    CAudioParam& plain = instance.param("plugin.plain", plainInfo);
    undo->submitUndoData(gesture("nothing recorded", { { &plain, 1.0 } }));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(undo->notifications, 0);

    undo->setHistoryPos(0, true);
    EXPECT_EQ(undo->notifications, 0) << "no history";
    undo->submitUndoData(gesture("r1", { { a, 1.0 } }));
    for (std::int32_t pos : { 1, -1, 2 })
        undo->setHistoryPos(pos, true);
    EXPECT_EQ(undo->notifications, 1);
}

TEST_F(UndoHistoryTest, UndoNewestFirstRedoOldestFirst)
{
    std::vector<CAudioParamUndoRecord*> records;
    for (int i = 1; i <= 3; ++i) {
        records.push_back(gesture("r", { { a, double(i) } }));
        undo->submitUndoData(records.back());
    }
    CRecordingListener listener(*instance.collector, *a);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(valueOf(*a), 0.0);
    undo->setHistoryPos(3, true);
    EXPECT_EQ(valueOf(*a), 3.0);
    const std::vector<const void*> expected { records[2], records[1], records[0],
                                              records[0], records[1], records[2] };
    ASSERT_EQ(listener.seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(listener.seen[i].sender, expected[i]) << i;

    // The audio side receives the steps as well.
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(groupOf(a->getAudioValues(), 0), Values { 3 });
}

TEST_F(UndoHistoryTest, SwapCopyAndClear)
{
    undo->submitUndoData(gesture("r1", { { a, 1.0 } }));
    CAudioParamUndo::CUndoRecordList* copy = nullptr;
    undo->copyHistory(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count(), 1);
    EXPECT_NE(copy->entries[0], nullptr);

    CAudioParamUndo::CUndoRecordList* parked = nullptr;
    CAudioParamUndo::CUndoRecordList* none = nullptr;
    undo->swapHistory(parked, none);
    EXPECT_EQ(history().size(), 1u);
    undo->swapHistory(none, copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(history(), (Names { "Undo history start", "r1" }));
    undo->setHistoryPos(0, true);
    EXPECT_EQ(valueOf(*a), 0.0) << "the copy undoes like the original";

    const int notified = undo->notifications;
    undo->clearHistory();
    undo->clearHistory();
    EXPECT_EQ(undo->notifications, notified + 2);
    EXPECT_EQ(history().size(), 1u);
    delete parked;
}

TEST_F(UndoHistoryTest, SnapshotsOfStringsAndTheFirstBeforeStays)
{
    const CAudioParamInfo* names = stringDef("one", { { "is-storable", "true" } });
    CAudioParam& s = instance.param("plugin.s", names);
    CAudioParamUndoRecord record;
    recordUndoBefore(record, "plugin.s", 0, s.getValues(), false);
    s.setString(0, 0, "two", nullptr, nullptr, nullptr);
    recordUndoBefore(record, "plugin.s", 0, s.getValues(), false);
    recordUndoAfter(record, "plugin.s", 0, s.getValues(), false);
    s.setString(0, 0, "three", nullptr, nullptr, nullptr);

    applyUndoBefore(record, *instance.collector);
    EXPECT_EQ(str(s.getString(0, 0)), "one");
    applyUndoAfter(record, *instance.collector);
    EXPECT_EQ(str(s.getString(0, 0)), "two");

    CCountedArray<CAudioParamUndoRecord::CCellMap*> cells;
    collectUndoCellMaps(record, cells);
    EXPECT_EQ(cells.count(), 1);
}

} // namespace
