// The visualisation exchange of the product's editor: packets ahead of the processor's time
// wait for it, one frame of a stream a reply, delivery by name, slot, group and channel,
// silence resets once per silence (also after a lowered limit), a bound on waiting packets,
// export slot names, and requests paced at the rate the ticks really arrive, as the processor
// receives them.

#include "MeterTestSupport.h"

#include "Audio/AudioEnv.h"
#include "Audio/LinkMessages.h"
#include "Core/MemoryReader.h"

#include <algorithm>

namespace zel::test {

namespace {

class VizExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(editor.exchange, nullptr); }

    void listen(CJournalVizListener& listener, const char* name, std::int32_t slot = -1, std::int32_t group = -1,
                std::int32_t channel = -1)
    {
        editor.exchange->addListener(&listener, CString(name), slot, group, channel);
    }

    // One tick of the exchange's timer after dt seconds.
    void tick(double dt)
    {
        editor.clock.advance(dt);
        ASSERT_EQ(messageOf(editor.exchange->onTimer()), "");
    }

    double requestedRate() { return instance.product.collector->getEnv()->getRequestedVizFrameRate(); }

    CLinkedInstance instance;
    CProductEditorTree editor { &instance.product.root, &instance };
};

TEST_F(VizExchangeTest, PacketsAheadOfTheProcessorWaitForItsTime)
{
    CJournalVizListener a, b;
    listen(a, "a");
    listen(b, "b");
    ASSERT_EQ(CVizReply(1.0)
                  .add("a", { { .channel = 0, .time = 1.5 }, { .channel = 1, .time = 0.9 } })
                  .add("b", { { .channel = 0, .time = 1.5 } })
                  .add("a", { { .channel = 2, .time = 1.5 } })
                  .feed(*editor.exchange),
              "");
    EXPECT_EQ(a.journal, (std::vector<std::string> { "a 1 0.9" }));
    EXPECT_EQ(editor.exchange->getPendingCount(), 3);

    // The next reply at that time delivers them first, in arrival order across names.
    std::vector<std::string> order;
    ASSERT_EQ(CVizReply(1.5).add("a", { { .channel = 3, .time = 1.2 } }).feed(*editor.exchange), "");
    EXPECT_EQ(a.journal, (std::vector<std::string> { "a 1 0.9", "a 0 1.5", "a 2 1.5", "a 3 1.2" }));
    EXPECT_EQ(b.journal, (std::vector<std::string> { "b 0 1.5" }));
    EXPECT_EQ(editor.exchange->getPendingCount(), 0);

    // A reply cut short keeps what it delivered before the fault.
    CWriteSeqBuffer cut;
    ASSERT_EQ(messageOf(writeLinkField(cut, 2.0)), "");
    ASSERT_EQ(messageOf(writeLinkField(cut, std::uint32_t(2))), "");
    std::vector<std::uint8_t> bytes(cut.getSize());
    cut.copyTo(bytes.data());
    CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
    EXPECT_NE(messageOf(editor.exchange->processVizData(reader)), "");
}

// Frames posted on the grid of the audio blocks reach replies made once a frame two at a time
// and then none; each reply still shows one frame of every stream.
TEST_F(VizExchangeTest, EachReplyShowsOneFrameOfAStreamAndHoldsItsNewestBack)
{
    CJournalVizListener listener;
    listen(listener, "m");
    struct Case {
        std::vector<double> frames; // of channel 0, by their times
        std::vector<std::string> shown;
    } cases[] = {
        { { 1, 2 }, { "m 0 1" } },          // the newest held back
        { {}, { "m 0 2" } },                // and shown when none came
        { { 3 }, { "m 0 3" } },             // a lone frame at once
        { { 4, 5 }, { "m 0 4" } },
        { { 6 }, { "m 0 5" } },             // one frame late while frames come one a reply
        { { 7, 8, 9 }, { "m 0 6", "m 0 7", "m 0 8" } }, // the last shown never more than one frame late
        { {}, { "m 0 9" } },
        { {}, {} },
    };
    double frame = 100.0; // the times of channel 1, one frame a reply, shown at once
    for (const Case& c : cases) {
        std::vector<CMeterPacket> packets;
        for (double time : c.frames)
            packets.push_back({ .channel = 0, .time = time });
        packets.push_back({ .channel = 1, .time = ++frame });
        listener.journal.clear();
        ASSERT_EQ(CVizReply(1000.0).add("m", packets).feed(*editor.exchange), "");
        std::vector<std::string> expected = c.shown;
        expected.push_back("m 1 " + std::to_string(std::int32_t(frame)));
        std::sort(listener.journal.begin(), listener.journal.end());
        EXPECT_EQ(listener.journal, expected) << "frames at " << ::testing::PrintToString(c.frames);
    }

    // Streams of other names, groups or slots are held apart; clearing the client drops
    // what is held.
    ASSERT_EQ(CVizReply(1000.0)
                  .add("m", { { .time = 1 }, { .time = 2 }, { .time = 3, .group = 1 }, { .time = 4, .slot = 2 } })
                  .add("n", { { .time = 5 } })
                  .feed(*editor.exchange),
              "");
    EXPECT_EQ(editor.exchange->getHeldCount(), 1);
    editor.exchange->onClearClient();
    EXPECT_EQ(editor.exchange->getHeldCount(), 0);
}

TEST_F(VizExchangeTest, PacketsReachTheEntriesTheirSlotGroupAndChannelPass)
{
    struct Entry {
        std::int32_t slot, group, channel;
    };
    const Entry entries[] = { { -1, -1, -1 }, { -1, 2, 0 }, { -1, 1, -1 }, { 3, 1, -1 }, { -1, -1, 1 } };
    CJournalVizListener listeners[5];
    for (int i = 0; i < 5; ++i)
        listen(listeners[i], "m", entries[i].slot, entries[i].group, entries[i].channel);

    struct Case {
        CMeterPacket packet;
        std::vector<int> reached;
    } cases[] = {
        { { .channel = 0, .group = 2, .slot = -1 }, { 0, 1 } },
        { { .channel = 0, .group = 7, .slot = 3 }, { 3 } },     // an export slot passes any group
        { { .channel = -1, .group = 1, .slot = -1 }, { 0, 2, 4 } }, // channel -1 passes every filter
        { { .channel = 1, .group = 2, .slot = 4 }, {} },
    };
    for (const Case& c : cases) {
        for (auto& listener : listeners)
            listener.journal.clear();
        ASSERT_EQ(CVizReply(10.0).add("m", { c.packet }).feed(*editor.exchange), "");
        std::vector<int> reached;
        for (int i = 0; i < 5; ++i) {
            if (!listeners[i].journal.empty())
                reached.push_back(i);
        }
        EXPECT_EQ(reached, c.reached) << "slot " << c.packet.slot << " group " << c.packet.group << " channel "
                                      << c.packet.channel;
    }

    // One entry per listener and name; removing an unknown one changes nothing.
    listen(listeners[0], "m", 3, 3, 3);
    CJournalVizListener stranger;
    editor.exchange->removeListener(&stranger, CString("m"));
    listeners[0].journal.clear();
    ASSERT_EQ(CVizReply(10.0).add("m", { { .channel = 0 } }).feed(*editor.exchange), "");
    EXPECT_EQ(listeners[0].journal.size(), 1u);
    editor.exchange->removeListener(&listeners[0], CString("m"));
    ASSERT_EQ(CVizReply(10.0).add("m", { { .channel = 0 } }).feed(*editor.exchange), "");
    EXPECT_EQ(listeners[0].journal.size(), 1u);
}

TEST_F(VizExchangeTest, SilenceResetsAListenerOnceEvenAfterTheLimitIsLowered)
{
    CVizExchange& exchange = *editor.exchange;
    struct Case {
        double fps, timeout;
        std::int32_t limit;
    } cases[] = { { 40, 1.0, 40 }, { 40, 0.0, 20 }, { 0.5, 1.0, 1 }, { 40, 0.25, 10 } };
    for (const Case& c : cases) {
        ASSERT_EQ(messageOf(exchange.setAttrDouble(CString("inactive-timeout"), c.timeout, false)), "");
        ASSERT_EQ(messageOf(exchange.setAttrDouble(CString("fps"), c.fps, true)), "");
        EXPECT_EQ(exchange.getSilenceLimit(), c.limit) << c.fps << " fps, " << c.timeout << " s";
    }

    CJournalVizListener quiet, fed;
    listen(quiet, "quiet");
    listen(fed, "fed");
    ASSERT_EQ(CVizReply(1.0).add("fed", { { .time = 1.0 } }).feed(exchange), "");
    fed.journal.clear();
    for (int i = 0; i < 10; ++i)
        tick(0.025);
    EXPECT_EQ(fed.journal, std::vector<std::string> {}) << "reset at the 11th silent tick, not before";
    tick(0.025);
    tick(0.025);
    EXPECT_EQ(fed.journal, std::vector<std::string> { "reset" });
    EXPECT_EQ(quiet.journal, std::vector<std::string> {}) << "a listener that never had data is never reset";

    // Data again, 5 silent ticks, then a new frame rate lowers the limit below the count.
    ASSERT_EQ(CVizReply(2.0).add("fed", { { .time = 2.0 } }).feed(exchange), "");
    for (int i = 0; i < 5; ++i)
        tick(0.025);
    ASSERT_EQ(messageOf(exchange.setAttrDouble(CString("fps"), 8.0, true)), "");
    EXPECT_EQ(exchange.getSilenceLimit(), 2);
    tick(0.125);
    EXPECT_EQ(fed.journal, (std::vector<std::string> { "reset", "fed 0 2", "reset" }));

    // Stopped, silence is not counted; the requests go on.
    ASSERT_EQ(CVizReply(3.0).add("fed", { { .time = 3.0 } }).feed(exchange), "");
    exchange.onStopViz();
    for (int i = 0; i < 8; ++i)
        tick(0.125);
    EXPECT_EQ(fed.journal.back(), "fed 0 3");
    exchange.onStartViz();
    tick(0.125);
    tick(0.125);
    tick(0.125);
    EXPECT_EQ(fed.journal.back(), "reset");

    // Clearing the client resets every listener and drops what waits.
    ASSERT_EQ(CVizReply(4.0).add("quiet", { { .time = 9.0 } }).feed(exchange), "");
    EXPECT_EQ(exchange.getPendingCount(), 1);
    exchange.onClearClient();
    EXPECT_EQ(exchange.getPendingCount(), 0);
    EXPECT_EQ(quiet.journal, std::vector<std::string> { "reset" });
}

TEST_F(VizExchangeTest, WaitingPacketsAreBoundedByDroppingTheEarliest)
{
    CJournalVizListener listener;
    listen(listener, "far");
    const std::int32_t extra = 5;
    std::vector<CMeterPacket> packets;
    for (std::int32_t i = 0; i < CVizExchange::kMaxPendingPackets + extra; ++i)
        packets.push_back({ .channel = i, .time = 100.0 + i });
    ASSERT_EQ(CVizReply(1.0).add("far", packets).feed(*editor.exchange), "");
    EXPECT_EQ(editor.exchange->getPendingCount(), CVizExchange::kMaxPendingPackets);
    EXPECT_EQ(editor.exchange->getDroppedCount(), extra);

    ASSERT_EQ(CVizReply(100.0 + extra).feed(*editor.exchange), "");
    EXPECT_EQ(listener.journal, std::vector<std::string> { "far 5 105" }) << "the earliest five went";
}

TEST_F(VizExchangeTest, ExportSlotNamesAreReplacedWhole)
{
    auto names = [&](std::initializer_list<std::pair<std::uint32_t, const char*>> pairs) {
        CWriteSeqBuffer message;
        EXPECT_EQ(messageOf(writeLinkField(message, std::uint32_t(pairs.size()))), "");
        for (const auto& [slot, name] : pairs) {
            EXPECT_EQ(messageOf(writeLinkField(message, slot)), "");
            EXPECT_EQ(messageOf(writeLinkField(message, CString(name))), "");
        }
        std::vector<std::uint8_t> bytes(message.getSize());
        message.copyTo(bytes.data());
        CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
        EXPECT_EQ(messageOf(editor.exchange->onExportSlotNamesChanged(reader)), "");
        std::string shown;
        for (const auto& node : editor.exchange->getExportSlotNames())
            shown += std::to_string(node.key) + "=" + str(node.value) + " ";
        return shown;
    };
    EXPECT_EQ(names({ { 2, "Drums" }, { 0, "Bass" }, { 2, "Kick" } }), "0=Bass 2=Kick ");
    EXPECT_EQ(names({}), "");
}

TEST_F(VizExchangeTest, RequestsFollowTheRateTheTicksArriveAt)
{
    // Ticks every 25 ms from the timer's creation hold the default 40 frames a second.
    for (int i = 0; i < 60; ++i) {
        tick(0.025);
        ASSERT_EQ(requestedRate(), 40.0) << "tick " << i;
    }
    // Ticks every 50 ms bring the requests down to 20 within a few dozen ticks, monotonically.
    double previous = 40.0;
    int reachedAt = -1;
    for (int i = 0; i < 120; ++i) {
        tick(0.05);
        const double rate = requestedRate();
        ASSERT_LE(rate, previous) << "tick " << i;
        previous = rate;
        if (rate == 20.0 && reachedAt < 0)
            reachedAt = i;
    }
    EXPECT_EQ(previous, 20.0);
    EXPECT_GT(reachedAt, 10);
    EXPECT_LT(reachedAt, 80);
}

} // namespace

} // namespace zel::test
