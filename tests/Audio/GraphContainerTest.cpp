// Containers: live links from the automatic chain, link groups and bypass states, children
// made at the first build and wired in and out as links come and go, the processing order,
// and faulty wiring.

#include "GraphTestSupport.h"

#include "support/LogCapture.h"

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

class GraphContainer : public ::testing::Test {
protected:
    void SetUp() override { graphJournal().clear(); }

    CAudioProcess* build(const char* definition, const char* name)
    {
        auto* process = dynamic_cast<CAudioProcess*>(instance.create(graphDef(definition), name));
        EXPECT_NE(process, nullptr);
        return process;
    }

    // Sets a parameter (made with a one-value definition when new) as the editor would, and
    // lets the audio side take the change as at the start of a chunk.
    void setParam(const char* name, double value)
    {
        CAudioParam& param = instance.collector->getParam(name);
        if (!param.getInfo())
            instance.param(name, realDef("0", { { "is-single-group", "true" } }));
        param.setValue(0, nullptr, nullptr, value);
        instance.collector->drainQueuedChanges();
    }

    // The live input links of an entry (or of the output) as "source/port->port" texts.
    static std::vector<std::string> links(const CAudioProcessLinkList& list)
    {
        std::vector<std::string> texts;
        for (std::int32_t i = 0; i < list.count; ++i) {
            const CAudioProcessInputLink& link = list.items[i];
            const std::string source = link.source ? str(link.source->fullName.mid(link.source->fullName.findLast(".") + 1)) : "*";
            texts.push_back(source + "/" + std::to_string(link.sourcePort) + "->" + std::to_string(link.destinationPort)
                            + (link.liveCount > 1 ? " x" + std::to_string(link.liveCount) : ""));
        }
        return texts;
    }
    static std::vector<std::string> linksOf(const CAudioProcess& container, const char* entry)
    {
        return links(container.findEntry(entry)->links);
    }
    static bool made(const CAudioProcess& container, const char* entry)
    {
        return container.findEntry(entry)->process != nullptr;
    }
    static bool live(const CAudioProcess& container, const char* entry)
    {
        return container.findEntry(entry)->isLive();
    }
    std::vector<std::string> block(CGraphHarness& harness, const Values& input, Channels* output = nullptr)
    {
        graphJournal().clear();
        Channels out = harness.run({ input });
        if (output)
            *output = out;
        return graphJournal();
    }

    CGraphInstance instance;
    CLogCapture log;
};

TEST_F(GraphContainer, ChainThroughJunctions)
{
    CAudioProcess* chain = build("chain", "plugin.chain");
    EXPECT_EQ(chain->getEntryCount(), 5) << "a prototype makes no entry";
    EXPECT_FALSE(made(*chain, "a")) << "no child before the first block";
    CGraphHarness harness(instance, *chain, 1);
    Channels out;
    const std::vector<std::string> ran = block(harness, ramp(64, 1.0), &out);
    EXPECT_EQ(ran, (std::vector<std::string> { "plugin.chain.a", "plugin.chain.b", "plugin.chain.meter" }));
    EXPECT_EQ(linksOf(*chain, "a"), (std::vector<std::string> { "*/0->0" }));
    EXPECT_EQ(linksOf(*chain, "b"), (std::vector<std::string> { "a/0->0" }));
    EXPECT_EQ(linksOf(*chain, "meter"), (std::vector<std::string> { "a/0->0", "*/0->1" }));
    EXPECT_EQ(links(chain->getOutputLinks()), (std::vector<std::string> { "b/0->0" }));
    EXPECT_FALSE(made(*chain, "in"));
    EXPECT_FALSE(made(*chain, "hub"));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], ramp(64, 1.0));

    // The bypass state takes b out: the output comes from a through the junction, and b's
    // process rests unwired; back again, the same process is wired in, reset as if new.
    auto* b = dynamic_cast<CTestPass*>(chain->findEntry("b")->process);
    ASSERT_NE(b, nullptr);
    const int resets = b->resets;
    setParam("plugin.chain.skip-b", 1.0);
    EXPECT_EQ(block(harness, ramp(64, 2.0), &out),
              (std::vector<std::string> { "plugin.chain.a", "plugin.chain.meter" }));
    EXPECT_FALSE(live(*chain, "b"));
    EXPECT_EQ(chain->findEntry("b")->process, b);
    EXPECT_FALSE(b->hasFeed());
    EXPECT_EQ(b->getContextCount() + b->getOutputChildCount(), 0);
    EXPECT_EQ(links(chain->getOutputLinks()), (std::vector<std::string> { "a/0->0" }));
    EXPECT_EQ(out[0], ramp(64, 2.0));
    setParam("plugin.chain.skip-b", 0.0);
    EXPECT_EQ(block(harness, ramp(64, 3.0), &out).size(), 3u);
    EXPECT_TRUE(live(*chain, "b"));
    EXPECT_EQ(chain->findEntry("b")->process, b);
    EXPECT_EQ(b->resets, resets + 1);
    EXPECT_EQ(out[0], ramp(64, 3.0));
    chain->reportCountedFaults();
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("feed each other in a cycle"), std::string::npos) << line;
}

TEST_F(GraphContainer, LinkGroupsFollowTheLinkState)
{
    CAudioProcess* groups = build("groups", "plugin.groups");
    CGraphHarness harness(instance, *groups, 1);
    Channels out;
    // No value yet (-99999): only group -1, whose x has no feed of its own.
    EXPECT_TRUE(block(harness, ramp(8, 1.0), &out).empty());
    EXPECT_EQ(out[0], ramp(8, 1.0)) << "nothing live: the input passes through";
    EXPECT_FALSE(live(*groups, "x"));
    EXPECT_TRUE(made(*groups, "x")) << "a link state can make it live";
    EXPECT_FALSE(made(*groups, "idle")) << "nothing can";

    setParam("graphtest-route", 5.0);
    EXPECT_EQ(block(harness, ramp(8, 2.0), &out), (std::vector<std::string> { "plugin.groups.x" }));
    EXPECT_EQ(links(groups->getOutputLinks()), (std::vector<std::string> { "x/0->0 x2" }));
    EXPECT_EQ(out[0], ramp(8, 2.0));

    setParam("graphtest-route", 6.0);
    EXPECT_EQ(block(harness, ramp(8, 3.0), &out), (std::vector<std::string> { "plugin.groups.y" }));
    EXPECT_FALSE(live(*groups, "x"));
    EXPECT_EQ(links(groups->getOutputLinks()), (std::vector<std::string> { "y/0->0" })) << "ports into * are ignored";
    EXPECT_EQ(out[0], ramp(8, 3.0));
}

// Faults of the wiring never reach a process without its feed: a cycle, and an output fed by
// a child without input, are left out and counted, and the main thread's report logs them;
// the graph runs on.
TEST_F(GraphContainer, FaultyWiringIsLeftOut)
{
    for (const char* name : { "cycle", "unfed" }) {
        SCOPED_TRACE(name);
        log.clear();
        CAudioProcess* container = build(name, (std::string("plugin.") + name).c_str());
        CGraphHarness harness(instance, *container, 1);
        Channels out;
        const std::uint64_t faultsBefore = CAudioProcessBase::countedFaultSerial();
        EXPECT_TRUE(block(harness, ramp(16, 1.0), &out).empty());
        EXPECT_NE(CAudioProcessBase::countedFaultSerial(), faultsBefore) << "the main thread learns of it";
        EXPECT_EQ(out[0], ramp(16, 1.0));
        EXPECT_EQ(container->getSequenceCount(), 0);
        const std::string line =
            std::string("Processes of the audio graph feed each other in a cycle; they are not run. // plugin.") + name;
        std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << "the processing thread logs nothing";
        container->reportCountedFaults();
        lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
    }
    // Fed only on port 1, or by a process that is not fed: silently not live.
    log.clear();
    CAudioProcess* port1 = build("port1only", "plugin.port1only");
    CGraphHarness harness(instance, *port1, 1);
    block(harness, ramp(4, 0.0));
    EXPECT_FALSE(live(*port1, "u"));
    EXPECT_FALSE(live(*port1, "v"));
    EXPECT_TRUE(log.lines().empty());

    CAudioProcess* allOut = build("allout", "plugin.allout");
    CGraphHarness allOutHarness(instance, *allOut, 1);
    Channels out;
    EXPECT_TRUE(block(allOutHarness, ramp(4, 5.0), &out).empty());
    EXPECT_EQ(out[0], ramp(4, 5.0));
}

TEST_F(GraphContainer, AChildThatCannotStartStaysOut)
{
    CAudioProcess* failing = build("failing", "plugin.failing");
    CGraphHarness harness(instance, *failing, 1);
    Channels out;
    EXPECT_EQ(block(harness, ramp(16, 1.0), &out), (std::vector<std::string> { "plugin.failing.side" }));
    EXPECT_EQ(out[0], ramp(16, 1.0));
    EXPECT_FALSE(made(*failing, "w"));
    EXPECT_FALSE(live(*failing, "w"));
    EXPECT_FALSE(live(*failing, "z")) << "its source has no process";
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "test process refuses to start"), lines.end());
    // It is not tried again every block.
    log.clear();
    EXPECT_EQ(block(harness, ramp(16, 2.0), &out).size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(GraphContainer, DuplicateNamesAreRefused)
{
    CAudioProcess* chain = build("chain", "plugin.dupe");
    EXPECT_EQ(messageOf(chain->addProcess(testPassDef(), "a")), "Duplicate audio process name 'a'.");
    EXPECT_EQ(messageOf(chain->addProcess(testPassDef(), "extra")), "");
}

TEST_F(GraphContainer, ResetAndDisconnectReachTheChildren)
{
    CAudioProcess* chain = build("chain", "plugin.chain");
    {
        CGraphHarness harness(instance, *chain, 1);
        block(harness, ramp(8, 1.0));
        chain->reset();
        block(harness, ramp(8, 1.0));
    }
    CAudioProcessBase* a = chain->findEntry("a")->process;
    ASSERT_NE(a, nullptr);
    chain->disconnect();
    EXPECT_EQ(a->getContextCount(), 0);
    EXPECT_EQ(chain->getPort(0)->linkCount, 0);
}

} // namespace
