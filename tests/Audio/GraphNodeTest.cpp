// The process node: feeds, contexts and links (wiring), and what gathering makes of the
// feeds of a block: layouts, latency compensation, combining, release.

#include "GraphTestSupport.h"

using namespace zel;
using namespace zel::test;

namespace {

class GraphNode : public ::testing::Test {
protected:
    CGraphInstance instance;

    CTestSource* source(const char* name, std::int32_t channels, std::int32_t latency, std::uint32_t tag = 0)
    {
        auto* s = instance.make<CTestSource>(name);
        s->setLayout(channels, latency, tag);
        return s;
    }
    // A consumer whose definition carries these attributes.
    CAudioProcessBase* consumer(const Attrs& attrs = {})
    {
        return instance.create(testPassDef(attrs), "consumer");
    }
};

TEST_F(GraphNode, ContextsFeedTheDestinationsPort)
{
    CTestSource* a = source("a", 2, 0);
    auto* b = instance.make<CTestPass>("b");
    const std::int32_t counter = b->getChangeCounter();
    a->pushContext(b, 0, 0);
    const CAudioPort& port = *b->getPort(0);
    ASSERT_EQ(port.feedCount, 1);
    EXPECT_EQ(b->getChangeCounter(), counter + 1);
    const CAudioPortState& feed = *port.feeds[0];
    EXPECT_EQ(feed.find(0), &feed.channels[0]);
    EXPECT_EQ(feed.find(1), &feed.channels[1]);
    EXPECT_EQ(a->getContextPortState(0), &feed);

    // Never pushed, never linked: nothing changes, no counter moves.
    a->popContext(b, 1, 0);
    a->removePortLink(0, b, 0);
    EXPECT_EQ(b->getChangeCounter(), counter + 1);
    a->popContext(b, 0, 0);
    EXPECT_EQ(port.feedCount, 0);
    EXPECT_EQ(b->getChangeCounter(), counter + 2);
    EXPECT_EQ(a->getContextCount(), 0);
}

TEST_F(GraphNode, LayoutsMoveTheCounterOnlyWhenTheyDiffer)
{
    auto* b = instance.make<CTestPass>("b");
    CAudioPortState* feed = b->createPortState(0, 0);
    const std::int32_t counter = b->getChangeCounter();
    CAudioChannel layout[2] = { { 0, 0, 0, 0, nullptr, nullptr }, { 1, 0, 0, 0, nullptr, nullptr } };
    setPortLayout(feed, layout, 2, 44100.0);
    setPortLayout(feed, layout, 2, 44100.0);
    EXPECT_EQ(b->getChangeCounter(), counter + 1);
    layout[1].tag = 3;
    setPortLayout(feed, layout, 2, 44100.0);
    EXPECT_EQ(b->getChangeCounter(), counter + 2);
    setPortLayout(feed, layout, 2, 44100.0000001);
    EXPECT_EQ(b->getChangeCounter(), counter + 3);
    // An empty layout at rate 1.0 is what a new feed already has.
    CAudioPortState* other = b->createPortState(1, 0);
    setPortLayout(other, layout, 0, 1.0);
    EXPECT_EQ(b->getChangeCounter(), counter + 3);
}

TEST_F(GraphNode, FeedsTakeTheChannelsOfTheirGroup)
{
    CTestSource* a = source("a", 2, 5);
    a->setLayout(2, 5, 0, 44100.0, 16); // ids 16 and 17: output port 1
    auto* viaGroup1 = instance.make<CTestPass>("g1");
    auto* viaGroup0 = instance.make<CTestPass>("g0");
    a->pushContext(viaGroup1, 0, 1);
    a->pushContext(viaGroup0, 0, 0);
    a->emit({ constant(8, 1.0), constant(8, 2.0) });
    viaGroup1->gatherInputs();
    viaGroup0->gatherInputs();
    const CAudioPort& port1 = *viaGroup1->getPort(0);
    ASSERT_EQ(port1.channelCount, 2u);
    EXPECT_EQ(port1.channels[1].channel, 1);
    EXPECT_EQ(viaGroup1->getInputLatency(), 5);
    EXPECT_EQ(portSamples(port1, 8), (Channels { constant(8, 1.0), constant(8, 2.0) }));
    EXPECT_EQ(viaGroup1->findInputChannel(0, 1, 0), &port1.inputChannels[1]);
    EXPECT_EQ(viaGroup1->findInputChannel(0, 1, 7), nullptr) << "another tag";
    EXPECT_EQ(viaGroup1->findInputChannel(3, 0, 0), nullptr) << "no such port";
    // Through a feed of group 0 they reach nothing, add no latency, and are still released.
    EXPECT_EQ(viaGroup0->getPort(0)->channelCount, 0u);
    EXPECT_EQ(viaGroup0->getInputLatency(), 0);
    viaGroup1->releaseInputs();
    viaGroup0->releaseInputs();
    EXPECT_EQ(instance.pool->freeCount(0), 4);
}

TEST_F(GraphNode, ContainersPassThroughUntilTheyHaveOutputChildren)
{
    auto* container = instance.make<CAudioProcess>("box");
    auto* child = instance.make<CTestPass>("child");
    auto* destination = instance.make<CTestPass>("destination");
    container->pushContext(destination, 2, 0);
    ASSERT_EQ(container->getPort(0)->linkCount, 1);
    EXPECT_EQ(destination->getPort(2)->feedCount, 1);

    container->addOutputChild(child);
    EXPECT_EQ(container->getPort(0)->linkCount, 0);
    ASSERT_EQ(child->getContextCount(), 1);
    EXPECT_EQ(child->getContext(0).destination, destination);
    EXPECT_EQ(child->getContext(0).port, 2u);
    EXPECT_EQ(destination->getPort(2)->feedCount, 1);

    container->removeOutputChild(child);
    EXPECT_EQ(child->getContextCount(), 0);
    EXPECT_EQ(container->getPort(0)->linkCount, 1);
    EXPECT_EQ(destination->getPort(2)->feedCount, 1);
    container->disconnect();
    EXPECT_EQ(destination->getPort(2)->feedCount, 0);
}

TEST_F(GraphNode, EmptiedPortsGoAtTheNextRebuild)
{
    CTestSource* a = source("a", 1, 0);
    auto* b = instance.make<CTestPass>("b");
    auto* c = instance.make<CTestPass>("c");
    a->pushContext(b, 0, 0);
    a->pushContext(b, 2, 0);
    b->addPortLink(2, c, 0);
    a->emit({ constant(4, 1.0) });
    b->gatherInputs();
    b->releaseInputs();
    ASSERT_NE(b->findPort(2), nullptr);

    a->popContext(b, 2, 0);
    const std::int32_t counter = b->getChangeCounter();
    b->removePortLink(2, c, 0);
    EXPECT_EQ(b->getChangeCounter(), counter + 1) << "the port ran empty";
    a->emit({ constant(4, 1.0) });
    b->gatherInputs();
    b->releaseInputs();
    EXPECT_EQ(b->findPort(2), nullptr);
    EXPECT_NE(b->findPort(0), nullptr);

    a->popContext(b, 0, 0);
    b->gatherInputs();
    EXPECT_NE(b->findPort(0), nullptr) << "port 0 stays without feeds";
    EXPECT_EQ(b->getPort(0)->channelCount, 0u);
}

// Several feeds of one channel are combined into one new buffer: sum, average or maximum.
TEST_F(GraphNode, CombiningByTheDefinitionsMode)
{
    struct Case {
        const char* mode;
        std::vector<double> feeds;
        double want;
    };
    for (const Case& c : { Case { "", { 1.0, 2.0 }, 3.0 }, Case { "avg", { 1.0, 2.0, 6.0 }, 3.0 },
                           Case { "max", { -1.0, -2.0 }, -1.0 }, Case { "AVG", { 1.0, 3.0 }, 4.0 },
                           Case { "", { 1, 2, 3, 4, 5 }, 15.0 }, Case { "avg", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 5.0 },
                           Case { "max", { 3, 9, -4, 7, 8 }, 9.0 } }) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.feeds.size()));
        CAudioProcessBase* target = consumer({ { "input-combo-mode", c.mode } });
        std::vector<CTestSource*> sources;
        for (std::size_t i = 0; i < c.feeds.size(); ++i) {
            sources.push_back(source("s", 1, 0));
            sources.back()->pushContext(target, 0, 0);
            sources.back()->emit({ constant(16, c.feeds[i]) });
        }
        target->gatherInputs();
        const CAudioPort& port = *target->getPort(0);
        ASSERT_EQ(port.channelCount, 1u);
        EXPECT_EQ(port.inputChannels[0], &port.channels[0]);
        EXPECT_EQ(port.channels[0].group, std::int32_t(c.feeds.size())) << "the feed count";
        EXPECT_EQ(portSamples(port, 16)[0], constant(16, c.want));
        // The feeds keep their buffers until the release; temporaries went back already:
        // only the feeds' buffers and the result are held.
        for (CTestSource* s : sources)
            EXPECT_EQ(audioBufferHeader(s->getContextPortState(0)->channels[0].buffer).refCount, 1u);
        const auto held = [&] { return instance.pool->blockCount() - instance.pool->freeCount(0); };
        EXPECT_EQ(held(), std::int32_t(c.feeds.size()) + 1);
        target->releaseInputs();
        EXPECT_EQ(held(), 0);
        for (CTestSource* s : sources)
            s->popContext(target, 0, 0);
    }
}

// A producer that did not run in a block (its buffer released and cleared last block)
// adds nothing, rather than a stale buffer, and an average is over the feeds present.
TEST_F(GraphNode, AFeedLeftUnwrittenAddsNothing)
{
    for (const char* mode : { "", "avg" }) {
        SCOPED_TRACE(mode);
        const bool average = std::string(mode) == "avg";
        CAudioProcessBase* target = consumer({ { "input-combo-mode", mode } });
        CTestSource* a = source("a", 1, 0);
        CTestSource* b = source("b", 1, 0);
        CTestSource* idle = source("idle", 1, 0);
        for (CTestSource* s : { a, b, idle })
            s->pushContext(target, 0, 0);
        for (int block = 0; block < 2; ++block) {
            a->emit({ constant(8, 1.0) });
            b->emit({ constant(8, 2.0) });
            if (block == 0)
                idle->emit({ constant(8, 6.0) });
            target->gatherInputs();
            const double want = block == 0 ? (average ? 3.0 : 9.0) : (average ? 1.5 : 3.0);
            EXPECT_EQ(portSamples(*target->getPort(0), 8)[0], constant(8, want)) << block;
            target->releaseInputs();
        }
        for (CTestSource* s : { a, b, idle })
            s->popContext(target, 0, 0);
        EXPECT_EQ(instance.pool->freeCount(0), instance.pool->blockCount());
    }
}

TEST_F(GraphNode, OneFeedIsUsedAsItIs)
{
    CAudioProcessBase* target = consumer();
    CTestSource* a = source("a", 1, 0);
    a->pushContext(target, 0, 0);
    a->emit({ ramp(8, 0.0) });
    const std::int32_t made = instance.pool->blockCount();
    target->gatherInputs();
    EXPECT_EQ(target->getPort(0)->inputChannels[0], &a->getContextPortState(0)->channels[0]);
    EXPECT_EQ(instance.pool->blockCount(), made);
    target->releaseInputs();
}

// Two producers with latencies 0 and 64 into one consumer: the early one is delayed so
// both line up at 64, then they are combined.
TEST_F(GraphNode, LatenciesAreAlignedBeforeCombining)
{
    struct Case {
        const char* mode;
        bool compInput;
    };
    for (const Case& c : { Case { "", false }, Case { "avg", false }, Case { "max", false }, Case { "", true } }) {
        SCOPED_TRACE(std::string(c.mode) + (c.compInput ? " comp" : ""));
        CAudioProcessBase* target =
            consumer({ { "input-combo-mode", c.mode }, { "is-comp-input", c.compInput ? "true" : "false" } });
        CTestSource* early = source("early", 1, 0);
        CTestSource* late = source("late", 1, 64);
        early->pushContext(target, 0, 0);
        late->pushContext(target, 0, 0);
        const Values lateSignal = constant(512, 0.5);
        Values earlyAll;
        Values combined;
        for (int block = 0; block < 3; ++block) {
            const Values earlySignal = ramp(512, 1.0 + 512 * block);
            earlyAll.insert(earlyAll.end(), earlySignal.begin(), earlySignal.end());
            early->emit({ earlySignal });
            late->emit({ lateSignal });
            target->gatherInputs();
            EXPECT_EQ(target->getInputLatency(), 64);
            EXPECT_EQ(target->getPort(0)->channels[0].latency, 64);
            const Values out = portSamples(*target->getPort(0), 512)[0];
            combined.insert(combined.end(), out.begin(), out.end());
            target->releaseInputs();
        }
        for (std::size_t i = 0; i < combined.size(); ++i) {
            const double delayed = i >= 64 ? earlyAll[i - 64] : (c.compInput ? earlyAll[0] : 0.0);
            const double want = std::string(c.mode) == "avg"   ? (delayed + 0.5) / 2
                                : std::string(c.mode) == "max" ? std::max(delayed, 0.5)
                                                               : delayed + 0.5;
            ASSERT_NEAR(combined[i], want, 1e-12) << i;
        }
    }
}

TEST_F(GraphNode, DelayingASharedBufferLeavesItToItsOtherHolder)
{
    CAudioProcessBase* target = consumer();
    CTestSource* early = source("early", 2, 0);
    CTestSource* late = source("late", 1, 64);
    early->pushContext(target, 0, 0);
    late->setLayout(1, 64, 0, 44100.0, 2);
    late->pushContext(target, 0, 0);
    early->emit({ ramp(8, 1.0), ramp(8, 1.0) });
    late->emit({ constant(8, 0.0) });
    double* shared = early->getContextPortState(0)->channels[0].buffer;
    retainAudioBuffer(shared);
    target->gatherInputs();
    const double* delayed = target->getPort(0)->inputChannels[0]->buffer;
    EXPECT_NE(delayed, shared);
    EXPECT_EQ(audioBufferHeader(shared).refCount, 1u);
    EXPECT_EQ(shared[3], 4.0);
    EXPECT_EQ(delayed[3], 0.0);
    target->releaseInputs();
    releaseAudioBuffer(shared);
}

TEST_F(GraphNode, ARateChangeMakesEveryDelayLineAnew)
{
    CAudioProcessBase* target = consumer();
    CTestSource* early = source("early", 1, 0);
    CTestSource* late = source("late", 1, 100);
    late->setLayout(1, 100, 0, 44100.0, 1);
    early->pushContext(target, 0, 0);
    late->pushContext(target, 0, 0);
    const auto block = [&](double value) {
        early->emit({ constant(256, value) });
        late->emit({ constant(256, 0.0) });
        target->gatherInputs();
        const Values out = portSamples(*target->getPort(0), 256)[0];
        target->releaseInputs();
        return out;
    };
    block(1.0);
    EXPECT_EQ(block(1.0)[0], 1.0);
    early->setLayout(1, 0, 0, 48000.0);
    late->setLayout(1, 100, 0, 48000.0, 1);
    EXPECT_TRUE(target->getChangeCounter() > 0);
    const std::size_t updates = static_cast<CTestPass*>(target)->maskHistory.size();
    const Values fresh = block(2.0);
    EXPECT_EQ(static_cast<CTestPass*>(target)->maskHistory.size(), updates + 1) << "a layout change";
    EXPECT_EQ(target->getInputSampleRate(), 48000.0);
    // A fresh line: 100 samples of silence, then the new input.
    EXPECT_EQ(fresh[99], 0.0);
    EXPECT_EQ(fresh[100], 2.0);
}

} // namespace
