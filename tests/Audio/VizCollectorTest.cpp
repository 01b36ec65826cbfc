/*
 * Drives CAudioVizCollector through test instances from VizTestSupport. A listener on a named slot
 * turns on the slot's enable switch, which takes effect at the next runBlock. Meter packets
 * submitted to a slot queue up only while someone listens, and writeVizData replies are parsed
 * back into groups of packets with their levels. Further tests cover export slots shared between
 * two instances, the slot-name table and its update notifications, the absence of system-heap use
 * in steady state, and a producer thread racing replies. The fixture keeps its instances in a
 * deque and releases each one in TearDown.
 */
#include "Audio/AudioParamDef.h"
#include "Audio/LinkMessages.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "VizTestSupport.h"
#include "support/HeapHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace zel::test {
namespace {

// The named source that most tests listen to, and its switch parameter, named by adding "-enable".
const char* const kSource = "plugin.modMain.modMeterOut";
const char* const kSourceEnable = "plugin.modMain.modMeterOut-enable";

// Writes one reply at the given frame rate, expects no error message, and returns the written
// bytes.
Bytes reply(CAudioVizCollector& collector, double fps = 40.0)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(collector.writeVizData(out, fps)), "");
    return bytesOf(out);
}

// Levels in packet order, so a test can compare a group's whole sequence at once.
std::vector<double> levelsOf(const CParsedGroup& group)
{
    std::vector<double> levels;
    for (const CParsedPacket& packet : group.packets)
        levels.push_back(packet.level);
    return levels;
}

class VizCollectorTest : public ::testing::Test {
protected:
    // Each instance made by add is released here, after every test.
    void TearDown() override
    {
        for (CTestInstance& instance : instances)
            instance.release();
    }
    // Builds an instance from link attributes and starting parameter values, then returns a
    // reference into the deque.
    CTestInstance& add(const Attrs& attrs = {}, const std::vector<std::pair<std::string, std::vector<double>>>& values = {})
    {
        instances.push_back(makeInstance(attrs, values));
        return instances.back();
    }
    std::deque<CTestInstance> instances; // references stay valid as instances are added
};

TEST_F(VizCollectorTest, ListeningSwitchesTheSourceOnAndPacketsQueue)
{
    CTestInstance& instance = add();
    CAudioVizCollector& collector = *instance.collector;
    CAudioVizCollector::CNamedSlot* slot = collector.findSlotByName(kSource);
    // Looking up the same name twice gives the same slot pointer.
    EXPECT_EQ(collector.findSlotByName(kSource), slot);

    collector.submitVizData(*slot, meter(0.1)); // nobody listens: destroyed
    EXPECT_TRUE(parseVizData(reply(collector)).groups.empty());

    collector.addNamedSlotListener(*slot);
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), -1.0); // applied by the next block
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 1.0);
    EXPECT_EQ(instance.params->lastDefinition, getSharedRoot()->findObjectByPath("audio.param-enable-viz"));
    EXPECT_EQ(instance.params->definedBySwitch(), 1) << "a slot nobody prepared is defined by its first switch";

    collector.submitVizData(*slot, meter(0.5));
    collector.submitVizData(*slot, meter(0.7));
    // The reply carries the environment's vizTime, and the fps passed to writeVizData reaches
    // env->requestedFps.
    instance.env->vizTime = 3.25;
    const CParsedVizData parsed = parseVizData(reply(collector, 60.0));
    EXPECT_EQ(parsed.time, 3.25);
    EXPECT_EQ(instance.env->requestedFps, 60.0);
    ASSERT_EQ(parsed.groups.size(), 1u);
    EXPECT_EQ(parsed.groups[0].name, kSource);
    EXPECT_EQ(levelsOf(parsed.groups[0]), (std::vector<double> { 0.5, 0.7 }));
    // Packets from the instance's own slot carry kOwnSource rather than an export slot index.
    EXPECT_EQ(parsed.groups[0].packets[0].exportSlot, CAudioVizData::kOwnSource);
}

TEST_F(VizCollectorTest, APreparedSlotsFirstSwitchLeavesTheParameterAsPrepared)
{
    CTestInstance& instance = add();
    CAudioVizCollector& collector = *instance.collector;
    CAudioVizCollector::CNamedSlot* slot = collector.findSlotByName(kSource);
    collector.prepareSlot(*slot);
    collector.prepareSlot(*slot); // a later placement of the module: nothing more to do
    // Two prepareSlot calls on one slot still prepare the parameter only once.
    EXPECT_EQ(instance.params->prepareCount(), 1);

    collector.addNamedSlotListener(*slot);
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 1.0);
    collector.removeNamedSlotListener(*slot);
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 0.0);
    EXPECT_EQ(instance.params->switchCount(), 2);
    // A prepared slot's switches leave definedBySwitch at 0, unlike the unprepared slot above,
    // where the first switch sets it to 1.
    EXPECT_EQ(instance.params->definedBySwitch(), 0);
}

TEST_F(VizCollectorTest, AFullQueueKeepsTheNewest1024)
{
    CTestInstance& instance = add();
    CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(kSource);
    instance.collector->addNamedSlotListener(*slot);
    instance.runBlock();
    // 1030 packets against a queue of 1024: the six oldest, levels 0 to 5, are dropped, so the
    // reply runs from 6 to 1029.
    for (int i = 0; i < 1030; ++i)
        instance.collector->submitVizData(*slot, meter(i));
    const CParsedVizData parsed = parseVizData(reply(*instance.collector));
    ASSERT_EQ(parsed.groups.size(), 1u);
    const std::vector<double> levels = levelsOf(parsed.groups[0]);
    ASSERT_EQ(levels.size(), 1024u);
    EXPECT_EQ(levels.front(), 6.0);
    EXPECT_EQ(levels.back(), 1029.0);
}

TEST_F(VizCollectorTest, TheLastUnlistenSwitchesTheSourceOffAndEmptiesItsQueue)
{
    CTestInstance& instance = add();
    CAudioVizCollector& collector = *instance.collector;
    CAudioVizCollector::CNamedSlot* slot = collector.findSlotByName(kSource);
    collector.addNamedSlotListener(*slot);
    // Two listeners on one slot: removing one keeps the switch on and adds no second switch.
    collector.addNamedSlotListener(*slot);
    instance.runBlock();
    collector.removeNamedSlotListener(*slot);
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 1.0);
    EXPECT_EQ(instance.params->switchCount(), 1);

    collector.submitVizData(*slot, meter(0.5));
    // Removing the last listener switches the source off and drops the queued 0.5 packet, so the
    // next reply is empty.
    collector.removeNamedSlotListener(*slot);
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 0.0);
    EXPECT_TRUE(parseVizData(reply(collector)).groups.empty());
}

TEST_F(VizCollectorTest, ASwitchWhoseParameterIsBusyWaitsForALaterBlock)
{
    CTestInstance& instance = add();
    CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(kSource);
    instance.collector->addNamedSlotListener(*slot);
    // While the parameters report busy, the pending switch survives two blocks unapplied. It is
    // applied exactly once at the first block after busy clears.
    instance.params->busy = true;
    instance.runBlock();
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), -1.0);
    instance.params->busy = false;
    instance.runBlock();
    EXPECT_EQ(instance.params->switchValue(kSourceEnable), 1.0);
    EXPECT_EQ(instance.params->switchCount(), 1);
}

TEST_F(VizCollectorTest, TheProductsConfigurationHasNoExportTable)
{
    // As the product's shared data declares it: linked to root attributes that do not exist.
    CTestInstance& instance = add({ { "export-slot-param", "{/^ export-slot-param}" },
                                    { "export-opt-param1", "{/^ export-opt-param1}" },
                                    { "export-opt-param2", "{/^ export-opt-param2}" } });
    // With no export table, the whole reply is twelve zero bytes and holds no groups.
    EXPECT_EQ(reply(*instance.collector), hexBytes("0000000000000000 00000000"));

    CWriteSeqBuffer names;
    EXPECT_EQ(messageOf(instance.collector->writeExportSlotNames(names)), "");
    // The name table starts with a 32-bit count, here zero.
    EXPECT_EQ(bytesOf(names), hexBytes("00000000"));
    // Slot 48 and slot -2 are refused, while slot 0 is accepted.
    EXPECT_FALSE(instance.collector->addSlotListener(48, kSource));
    EXPECT_FALSE(instance.collector->addSlotListener(-2, kSource));
    EXPECT_TRUE(instance.collector->addSlotListener(0, kSource));
}

TEST_F(VizCollectorTest, EachReplyCarriesWhatCameSinceThePreviousOne)
{
    CTestInstance& instance = add();
    CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(kSource);
    instance.collector->addNamedSlotListener(*slot);
    instance.runBlock();
    instance.collector->submitVizData(*slot, meter(1));
    const CParsedVizData first = parseVizData(reply(*instance.collector));
    instance.collector->submitVizData(*slot, meter(2));
    const CParsedVizData second = parseVizData(reply(*instance.collector));
    ASSERT_EQ(first.groups.size(), 1u);
    ASSERT_EQ(second.groups.size(), 1u);
    EXPECT_EQ(levelsOf(first.groups[0]), (std::vector<double> { 1 }));
    EXPECT_EQ(levelsOf(second.groups[0]), (std::vector<double> { 2 }));

    instance.collector->submitVizData(*slot, meter(3));
    // reset drops the packet still waiting, so nothing reaches the next reply.
    instance.collector->reset(); // processing stops: what waits is dropped
    EXPECT_TRUE(parseVizData(reply(*instance.collector)).groups.empty());
}

TEST_F(VizCollectorTest, MissingOrMistypedLinksFailTheInitialisation)
{
    CTestInstance& instance = add();
    const std::string missing = messageOf(makeObject(*instance.plugin, "audio:viz-collector", "second",
                                                     { { "param-collector", "^param-collector" } }));
    // Leaving out the env link fails with this exact message.
    EXPECT_EQ(missing, "Object name attribute 'env' cannot be empty at plugin.second.");
    const std::string mistyped = messageOf(makeObject(*instance.plugin, "audio:viz-collector", "third",
                                                      { { "env", "^param-collector" },
                                                        { "param-collector", "^param-collector" } }));
    // An env link that points at a param-collector object is rejected as an incompatible type.
    EXPECT_NE(mistyped.find("of incompatible type"), std::string::npos) << mistyped;
}

TEST_F(VizCollectorTest, TwoInstancesShareAPacketThroughAnExportSlot)
{
    // Instance a exports through a.slot and shows a.opt1 in its name. Instance b has an export
    // slot parameter of its own, set to 0.
    CTestInstance& a = add({ { "export-slot-param", "a.slot" }, { "export-opt-param1", "a.opt1" } },
                           { { "a.slot", { 1, 0, 0, 0, 0, 0, 0, 0 } }, { "a.opt1", { 7 } } });
    a.params->setText("plugin.modMain.io-params.group-names", 0, 0, "Main");
    a.params->setText("plugin.modMain.host-track-name", 0, 0, "Bass`DI");
    CTestInstance& b = add({ { "export-slot-param", "b.slot" } }, { { "b.slot", { 0 } } });

    a.runBlock(); // takes slot index 0
    CWriteSeqBuffer names;
    EXPECT_EQ(messageOf(b.collector->writeExportSlotNames(names)), "");
    const Bytes nameBytes = bytesOf(names);
    CMemoryReader nameReader(nameBytes.data(), std::int32_t(nameBytes.size()));
    std::uint32_t count = 0, index = 99;
    CString shown;
    EXPECT_EQ(messageOf(nameReader.readU32(count)), "");
    EXPECT_EQ(messageOf(nameReader.readU32(index)), "");
    EXPECT_EQ(messageOf(nameReader.readString(shown)), "");
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(index, 0u);
    // The track name's grave accent appears as an apostrophe, while grave accents separate the
    // option fields in the shown text.
    EXPECT_EQ(str(shown), "1: Bass'DI (Main)`opt1=7`opt2=0");

    // b listens to a's "src" through export slot 0. a turns the source on only at its own next
    // block.
    EXPECT_TRUE(b.collector->addSlotListener(0, "src"));
    a.runBlock(); // the export listener reaches a
    EXPECT_EQ(a.params->switchValue("src-enable"), 1.0);

    CAudioVizCollector::CNamedSlot* source = a.collector->findSlotByName("src");
    a.collector->submitVizData(*source, meter(0.25));
    a.collector->submitVizData(*source, meter(0.5));
    EXPECT_TRUE(parseVizData(reply(*a.collector)).groups.empty()); // a's own editor does not listen

    const CParsedVizData parsed = parseVizData(reply(*b.collector));
    ASSERT_EQ(parsed.groups.size(), 2u); // one group per exported packet, newest first
    for (const CParsedGroup& group : parsed.groups) {
        EXPECT_EQ(group.name, "src");
        ASSERT_EQ(group.packets.size(), 1u);
        EXPECT_EQ(group.packets[0].exportSlot, 0u);
        EXPECT_EQ(group.packets[0].time, 0.0);
    }
    // Groups come newest first, so the first group holds the later 0.5 packet.
    EXPECT_EQ(parsed.groups[0].packets[0].level, 0.5);
    EXPECT_TRUE(parseVizData(reply(*b.collector)).groups.empty()); // read once

    // Removing b's export listener switches a's source off at a's next block.
    EXPECT_TRUE(b.collector->removeSlotListener(0, "src"));
    a.runBlock();
    EXPECT_EQ(a.params->switchValue("src-enable"), 0.0);

    // An instance name keeps its grave accents; a.slot 0 leaves the table without names.
    a.params->setText("plugin.modMain.instance-name", 0, 0, "My`Inst");
    // Setting a.slot to 0 takes a out of the table, so b sees a count of zero.
    a.params->setValues("a.slot", { 0 });
    a.runBlock();
    CWriteSeqBuffer empty;
    EXPECT_EQ(messageOf(b.collector->writeExportSlotNames(empty)), "");
    EXPECT_EQ(bytesOf(empty), hexBytes("00000000"));
}

TEST_F(VizCollectorTest, SlotNamesChangeNotifiesTheCollectorsListeners)
{
    struct CCounter final : CUpdateListener {
        // The counter detaches from its notifier before it is destroyed, since it lives on the
        // stack of this test.
        ~CCounter() override { setNotifier(nullptr); }
        void update(const CUpdateMessage*) override { ++calls; }
        int calls = 0;
    } counter;
    CTestInstance& a = add({ { "export-slot-param", "a.slot" } }, { { "a.slot", { 3 } } });
    counter.setNotifier(a.collector);
    reply(*a.collector); // the first reply always announces the names
    EXPECT_EQ(counter.calls, 1);
    reply(*a.collector);
    // A reply with unchanged names sends no notification; renaming the instance below triggers the
    // second one.
    EXPECT_EQ(counter.calls, 1);
    a.params->setText("plugin.modMain.instance-name", 0, 0, "Renamed");
    reply(*a.collector);
    EXPECT_EQ(counter.calls, 2);
}

TEST_F(VizCollectorTest, SteadyStatePostingAndBlockUpdatesUseNoSystemHeap)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer build brings its own allocator";
    CTestInstance& instance = add();
    CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(kSource);
    instance.collector->addNamedSlotListener(*slot);
    instance.runBlock();

    // Submitting and running a block are counted across 50 rounds. The first five rounds are left
    // out of the total, and each reply is written after counting stops.
    long allocations = 0;
    for (int round = 0; round < 50; ++round) {
        heaphooks::startCounting();
        for (int i = 0; i < 20; ++i)
            instance.collector->submitVizData(*slot, meter(i));
        instance.runBlock();
        const long made = heaphooks::stopCounting();
        if (round >= 5) // the first rounds warm the pools
            allocations += made;
        reply(*instance.collector);
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(VizCollectorTest, AProducerThreadAndRepliesKeepOrderWithoutDuplicates)
{
    CTestInstance& instance = add();
    CAudioVizCollector::CNamedSlot* slot = instance.collector->findSlotByName(kSource);
    instance.collector->addNamedSlotListener(*slot);
    instance.runBlock();

    constexpr int kPackets = 20000;
    std::atomic<bool> done { false };
    // The producer submits strictly increasing levels and runs a block after every 64th packet,
    // while the main thread keeps writing replies at the same time.
    std::thread producer([&] {
        for (int i = 0; i < kPackets; ++i) {
            instance.collector->submitVizData(*slot, meter(i));
            if (i % 64 == 0)
                instance.runBlock();
        }
        done = true;
    });
    double last = -1.0;
    std::size_t received = 0;
    for (bool finished = false; !finished;) {
        // done is read before the reply, so once the loop sees it set, that reply is written after
        // the last submit and picks up every remaining packet.
        finished = done.load();
        const CParsedVizData parsed = parseVizData(reply(*instance.collector));
        for (const CParsedGroup& group : parsed.groups) {
            for (const CParsedPacket& packet : group.packets) {
                // Strictly increasing levels across all replies mean no packet arrived out of
                // order or twice.
                EXPECT_GT(packet.level, last);
                last = packet.level;
                ++received;
            }
        }
    }
    producer.join();
    EXPECT_EQ(last, kPackets - 1.0);
    // A full queue may drop older packets, so only a lower bound is checked: at least one queue's
    // worth of packets must arrive, and the last one must be 19999.
    EXPECT_GE(received, std::size_t(CAudioVizCollector::kMaxQueuedPackets));
}

} // namespace
} // namespace zel::test
