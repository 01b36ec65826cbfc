// Memory that runs out while a graph builds what its layout or a parameter asks for, inside a
// block (the first one, and one after a parameter changed): each allocation of that block fails
// in turn, alone or with every one after it. No block crashes, that one or the ones after it,
// and whatever the graph leaves out it notes as a build fault: a graph whose output differs
// from a whole one's has a fault noted, so that the wrapper never lets it run.

#include "GraphTestSupport.h"

#include "Audio/AudioProcessEnv.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

#include <cstring>
#include <memory>

using namespace zel;
using namespace zel::test;

namespace {

constexpr std::int32_t kLength = 16;

struct Case {
    const char* definition;
    std::int32_t channels;
    const char* param;  // set to `value` before the block that rebuilds; null: a layout change
    double value;
};

// One graph of a case, fed and read as the wrapper does, with a record of its build faults.
class CFaultedGraph {
public:
    explicit CFaultedGraph(const Case& c)
        : test(c)
    {
        instance.environment.buildFaults = &faults;
        main = instance.create(graphDef(c.definition), "plugin.main");
        harness = std::make_unique<CGraphHarness>(instance, *main, c.channels);
    }
    ~CFaultedGraph() { harness.reset(); }

    // What the block's change asks for: the parameter's new value, or a channel more.
    void change()
    {
        if (test.param) {
            instance.collector->getParam(test.param).setValue(0, nullptr, nullptr, test.value);
            instance.collector->drainQueuedChanges();
            return;
        }
        CAudioChannel layout[CAudioPortState::kMaxChannels];
        for (std::int32_t i = 0; i <= test.channels; ++i)
            layout[i] = { i, 0, 0, 0, nullptr, nullptr };
        setPortLayout(harness->feed, layout, test.channels + 1, 44100.0);
    }
    // One block of each channel c at the constant c + 1, its input made before `during` runs
    // the graph; what reached the output.
    template <typename During>
    Channels run(During during)
    {
        for (std::uint32_t c = 0; c < harness->feed->channelCount; ++c) {
            double* buffer = allocAudioBuffer(instance.pool, kLength * std::int32_t(sizeof(double)));
            std::fill_n(buffer, kLength, double(c + 1));
            harness->feed->channels[c].buffer = buffer;
        }
        harness->feed->blockLength = kLength;
        during([&] { main->process(); });
        harness->output->gatherInputs();
        Channels out = portSamples(*harness->output->getPort(0), kLength);
        harness->output->releaseInputs();
        return out;
    }
    Channels run()
    {
        return run([](const auto& block) { block(); });
    }

    CAudioBuildFaults faults; // outlives the graph
    CGraphInstance instance;
    CAudioProcessBase* main = nullptr;
    std::unique_ptr<CGraphHarness> harness;

private:
    const Case& test;
};

TEST(GraphOutOfMemory, WhatABuildLeavesOutIsAFaultAndNothingCrashes)
{
    const Case cases[] = {
        { "bands-full", 1, "plugin.main.count", 4 },
        { "bands-lp", 1, "plugin.main.count", 1 },
        { "channel-stack", 2, nullptr, 0 },
        { "layer-stack", 1, "plugin.main.layers", 3 },
    };
    CLogCapture quiet;
    for (const Case& c : cases) {
        for (const bool rebuild : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.definition << (rebuild ? ", rebuilt" : ", first block"));
            // The block under test, and what a graph that built it whole gives.
            const auto prepare = [&](CFaultedGraph& graph) {
                if (rebuild) {
                    graph.run();
                    graph.change();
                }
            };
            Channels whole;
            std::uint64_t count = 0;
            {
                CFaultedGraph graph(c);
                prepare(graph);
                whole = graph.run([&](const auto& block) { count = allocationsOf(block); });
                ASSERT_EQ(graph.faults.count(), 0u);
            }
            for (const bool andLater : { false, true }) {
                for (const std::uint64_t n : failingAllocations(count)) {
                    SCOPED_TRACE(testing::Message() << "allocation " << n << (andLater ? " and later" : " alone"));
                    CFaultedGraph graph(c);
                    prepare(graph);
                    const Channels out = graph.run([&](const auto& block) {
                        CAllocationFailure failure(n, andLater);
                        block();
                    });
                    if (out != whole) {
                        EXPECT_GT(graph.faults.count(), 0u) << "left out without a fault";
                    }
                    graph.run();
                    graph.run();
                    destroyError(graph.faults.take());
                }
            }
        }
    }
}

} // namespace
