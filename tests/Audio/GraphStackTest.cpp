// Stacked processes: instances by tag, group and channel stacks, layers from a parameter,
// and the hand-over of the input by reference.

#include "GraphTestSupport.h"

#include "Audio/AudioProcessStack.h"

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

class GraphStack : public ::testing::Test {
protected:
    CAudioProcessStack* build(const char* definition, const char* name)
    {
        auto* stack = dynamic_cast<CAudioProcessStack*>(instance.create(graphDef(definition), name));
        EXPECT_NE(stack, nullptr);
        sink = instance.make<CTestPass>("sink");
        stack->pushContext(sink, 0, 0);
        return stack;
    }
    CTestSource* source(std::int32_t channels, std::uint32_t tag, std::int32_t firstId, std::int32_t latency = 0)
    {
        auto* s = instance.make<CTestSource>("source");
        s->setLayout(channels, latency, tag, 44100.0, firstId);
        sources.push_back(s);
        return s;
    }
    // One block: every source emits channel c as the constant c + 1; returns what the sink got.
    Channels run(CAudioProcessStack& stack, std::int32_t n = 32)
    {
        for (CTestSource* s : sources) {
            Channels block;
            for (std::int32_t c = 0; c < s->getOutputChannelCount(); ++c)
                block.push_back(constant(n, s->getOutputChannels()[c].channel + 1.0));
            s->emit(block);
        }
        stack.process();
        sink->gatherInputs();
        Channels out = portSamples(*sink->getPort(0), n);
        sink->releaseInputs();
        return out;
    }
    CTestPass* subProcess(const CAudioProcessStack& stack, std::int32_t instanceIndex, std::int32_t layer,
                          std::int32_t slot)
    {
        return dynamic_cast<CTestPass*>(stack.getInstance(instanceIndex).layers[layer].nodes[slot].process);
    }
    void setLayers(const char* name, double value)
    {
        instance.collector->getParam(name).setValue(0, nullptr, nullptr, value);
        instance.collector->drainQueuedChanges();
    }

    CGraphInstance instance;
    CTestPass* sink = nullptr;
    std::vector<CTestSource*> sources;
};

TEST_F(GraphStack, OneInstancePerTag)
{
    CAudioProcessStack* stack = build("group-stack", "plugin.gs");
    source(2, 0, 0, 10)->pushContext(stack, 0, 0);
    source(1, 1, 2)->pushContext(stack, 0, 0);
    const Channels out = run(*stack);
    ASSERT_EQ(stack->getInstanceCount(), 2);
    EXPECT_EQ(stack->getInstance(0).tag, 0u);
    EXPECT_EQ(stack->getInstance(1).tag, 1u);
    CTestPass* first = subProcess(*stack, 0, 0, 0);
    CTestPass* second = subProcess(*stack, 1, 0, 0);
    EXPECT_EQ(first->getGroupIndex(), 0);
    EXPECT_EQ(second->getGroupIndex(), 1);
    EXPECT_EQ(first->getElementIndex(), 0);
    const CAudioPort& firstPort = *first->getPort(0);
    ASSERT_EQ(firstPort.channelCount, 2u);
    EXPECT_EQ(firstPort.channels[1].tag, 0u);
    EXPECT_EQ(firstPort.channels[0].latency, 10) << "the stack's input latency";
    ASSERT_EQ(second->getPort(0)->channelCount, 1u);
    EXPECT_EQ(second->getPort(0)->channels[0].tag, 1u);
    // Every channel arrives at the destination by reference; the one of latency 0 was
    // aligned to the others by the stack's own latency compensation.
    Values aligned = constant(32, 3.0);
    std::fill_n(aligned.begin(), 10, 0.0);
    EXPECT_EQ(out, (Channels { constant(32, 1.0), constant(32, 2.0), aligned }));
    EXPECT_EQ(stack->getProcessCount(), 2);

    // A tag that leaves takes its instance and sub-processes with it.
    sources[1]->popContext(stack, 0, 0);
    sources.pop_back();
    EXPECT_EQ(run(*stack).size(), 2u);
    EXPECT_EQ(stack->getInstanceCount(), 1);
    EXPECT_EQ(subProcess(*stack, 0, 0, 0), first) << "the remaining instance keeps its sub-process";
}

TEST_F(GraphStack, ChannelStacksRunOneColumnPerChannel)
{
    CAudioProcessStack* stack = build("channel-stack", "plugin.cs");
    source(2, 0, 0)->pushContext(stack, 0, 0);
    const Channels out = run(*stack);
    ASSERT_EQ(stack->getInstanceCount(), 1);
    ASSERT_EQ(stack->getInstance(0).slotCount, 2);
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        CTestPass* column = subProcess(*stack, 0, 0, slot);
        ASSERT_EQ(column->getPort(0)->channelCount, 1u);
        EXPECT_EQ(column->getPort(0)->channels[0].channel, slot);
        EXPECT_EQ(column->getElementIndex(), 1) << "layer 0 plus the definition's shift";
    }
    EXPECT_EQ(out, (Channels { constant(32, 1.0), constant(32, 2.0) }));

    // A channel of another port whose tag has no instance reaches nothing.
    source(1, 5, 3)->pushContext(stack, 1, 0);
    run(*stack);
    EXPECT_EQ(stack->getInstanceCount(), 1);
    EXPECT_EQ(stack->getInstance(0).inputs.count(), 2);
    EXPECT_EQ(stack->getInstance(0).inputs[1].channelCount, 0);
}

TEST_F(GraphStack, LayersFollowTheStackParameter)
{
    CAudioProcessStack* stack = build("layer-stack", "plugin.ls");
    source(1, 0, 0)->pushContext(stack, 0, 0);
    run(*stack);
    ASSERT_EQ(stack->getInstance(0).layers.count(), 1);
    CTestPass* bottom = subProcess(*stack, 0, 0, 0);
    const CAudioPortState* bottomFeed = bottom->getPort(0)->feeds[0];

    setLayers("plugin.ls.layers", 2.5);
    graphJournal().clear();
    EXPECT_EQ(run(*stack), (Channels { constant(32, 1.0) }));
    ASSERT_EQ(stack->getInstance(0).layers.count(), 3);
    EXPECT_EQ(subProcess(*stack, 0, 0, 0), bottom);
    EXPECT_EQ(bottom->getPort(0)->feeds[0], bottomFeed) << "layer 0 keeps its port state";
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(subProcess(*stack, 0, k, 0)->getElementIndex(), k);
    EXPECT_EQ(graphJournal(), (std::vector<std::string>(3, "plugin.ls"))) << "layer by layer, one block each";
    EXPECT_EQ(subProcess(*stack, 0, 1, 0)->getContext(0).destination, subProcess(*stack, 0, 2, 0));

    setLayers("plugin.ls.layers", 2.4);
    EXPECT_EQ(run(*stack), (Channels { constant(32, 1.0) }));
    EXPECT_EQ(stack->getInstance(0).layers.count(), 2);

    // No layer (and below zero, none either): the stack passes its input through.
    for (double value : { 0.0, -3.0 }) {
        setLayers("plugin.ls.layers", value);
        EXPECT_EQ(run(*stack), (Channels { constant(32, 1.0) }));
        EXPECT_EQ(stack->getInstance(0).layers.count(), 0);
        EXPECT_EQ(stack->getOutputChildCount(), 0);
    }
    setLayers("plugin.ls.layers", 1.0);
    EXPECT_EQ(run(*stack), (Channels { constant(32, 1.0) }));
    EXPECT_EQ(stack->getOutputChildCount(), 1);
}

TEST_F(GraphStack, AVanishedPortCountsItsChannelsOut)
{
    CAudioProcessStack* stack = build("channel-stack", "plugin.vp");
    source(1, 0, 0)->pushContext(stack, 0, 0);
    CTestSource* side = source(1, 0, 1);
    side->pushContext(stack, 2, 0);
    run(*stack);
    ASSERT_EQ(stack->getInstance(0).slotCount, 2);
    side->popContext(stack, 2, 0);
    sources.pop_back();
    run(*stack);
    EXPECT_EQ(stack->getInstance(0).slotCount, 1);
    EXPECT_EQ(stack->getInstance(0).inputs.count(), 1);
    EXPECT_EQ(stack->getInstance(0).channelTotal, 1);
}

} // namespace
