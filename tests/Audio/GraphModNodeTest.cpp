// The node process (fan-out by reference) and the output process (latency publisher).

#include "GraphTestSupport.h"

#include "Audio/AudioEnv.h"
#include "Core/Application.h"

using namespace zel;
using namespace zel::test;

namespace {

class GraphModNode : public ::testing::Test {
protected:
    CAudioProcessBase* node()
    {
        // The static initializer runs once, so the "node" definition is made once and reused by
        // every call. "bypass-state-id" is set to -1 because an absent id reads 0, and state 0
        // would take the process out.
        static const CAudioProcessDefBase* definition = [] {
            CObject* made = nullptr;
            EXPECT_EQ(messageOf(makeObject(*getSharedRoot()->findObjectByPath("graphtest"), "audio:modNode", "node",
                                           { { "bypass-state-id", "-1" } }, &made)),
                      "");
            return dynamic_cast<const CAudioProcessDefBase*>(made);
        }();
        CAudioProcessBase* process = instance.create(*definition, "plugin.node");
        EXPECT_NE(dynamic_cast<CModNode*>(process), nullptr);
        return process;
    }

    CGraphInstance instance;
};

TEST_F(GraphModNode, FansOutByReference)
{
    CAudioProcessBase* fan = node();
    auto* source = instance.make<CTestSource>("source");
    // Two channels with a latency of 7, the value the destinations read back below.
    source->setLayout(2, 7);
    source->pushContext(fan, 0, 0);
    auto* left = instance.make<CTestPass>("left");
    auto* right = instance.make<CTestPass>("right");
    fan->pushContext(left, 0, 0);
    // The two destinations take the fan-out on different ports (0 and 1) and still get the same
    // buffer.
    fan->pushContext(right, 1, 0);
    source->emit({ ramp(8, 1.0), ramp(8, 10.0) });
    double* in0 = source->getContextPortState(0)->channels[0].buffer;
    fan->process();
    EXPECT_EQ(audioBufferHeader(in0).refCount, 2u) << "one reference per destination, no copy";
    left->gatherInputs();
    right->gatherInputs();
    EXPECT_EQ(left->getPort(0)->inputChannels[0]->buffer, in0);
    EXPECT_EQ(right->getPort(1)->inputChannels[0]->buffer, in0);
    EXPECT_EQ(portSamples(*right->getPort(1), 8), (Channels { ramp(8, 1.0), ramp(8, 10.0) }));
    EXPECT_EQ(left->getInputLatency(), 7) << "the node passes latencies on";
    left->releaseInputs();
    right->releaseInputs();
    // After both destinations release their references, every block of the pool is free again, so
    // nothing was copied or leaked.
    EXPECT_EQ(instance.pool->freeCount(0), instance.pool->blockCount());

    // A channel more reaches every destination in the same block.
    source->setLayout(3, 7);
    source->emit({ ramp(8, 1.0), ramp(8, 2.0), ramp(8, 3.0) });
    fan->process();
    left->gatherInputs();
    EXPECT_EQ(left->getPort(0)->channelCount, 3u);
    left->releaseInputs();
    right->gatherInputs();
    right->releaseInputs();

    // Without destinations its input is only released.
    fan->popContext(left, 0, 0);
    fan->popContext(right, 1, 0);
    source->emit({ ramp(8, 1.0), ramp(8, 2.0), ramp(8, 3.0) });
    fan->process();
    EXPECT_EQ(instance.pool->freeCount(0), instance.pool->blockCount());
}

TEST_F(GraphModNode, TheOutputPublishesTheLatencyThatReachesIt)
{
    auto* output = instance.make<CModOutput>("plugin.modOutput");
    auto* source = instance.make<CTestSource>("source");
    // The latency leaves the source through its layout and is published when the output gathers
    // its inputs.
    source->setLayout(2, 1667);
    source->pushContext(output, 0, 0);
    const auto latency = [&] {
        // The environment's latency is read under its spin lock.
        CSpinLockGuard guard(instance.env->getLock());
        return instance.env->getLatency();
    };
    EXPECT_EQ(latency(), 0);
    source->emit({ ramp(4, 0.0), ramp(4, 0.0) });
    output->gatherInputs();
    output->releaseInputs();
    EXPECT_EQ(latency(), 1667);
    source->setLayout(2, 64);
    source->emit({ ramp(4, 0.0), ramp(4, 0.0) });
    output->gatherInputs();
    output->releaseInputs();
    // The published value follows the latest latency, so it can fall (1667 to 64) rather than keep
    // the largest.
    EXPECT_EQ(latency(), 64);
}

} // namespace
