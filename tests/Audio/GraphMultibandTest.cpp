// Multiband processes: the band count from the two parameters, the filter chain of each
// band, pass-through ports, and rewiring when bands come and go.

#include "GraphTestSupport.h"

#include "Audio/AudioProcessMB.h"

using namespace zel;
using namespace zel::test;

namespace {

class GraphMultiband : public ::testing::Test {
protected:
    CAudioProcessMB* build(const char* definition)
    {
        auto* mb = dynamic_cast<CAudioProcessMB*>(instance.create(graphDef(definition), "plugin.mb"));
        EXPECT_NE(mb, nullptr);
        sink = instance.make<CTestPass>("sink");
        mb->pushContext(sink, 0, 0);
        input = instance.make<CTestSource>("input");
        input->setLayout(1, 0);
        input->pushContext(mb, 0, 0);
        return mb;
    }
    void setValues(const char* name, const Values& values)
    {
        CAudioParam& param = instance.collector->getParam(name);
        CAudioParamChangeContext context;
        param.applyChange(doubleChange(0, 0, values, true), nullptr, &context);
        instance.collector->drainQueuedChanges();
    }
    // One block of the constant 1.0: what the sink got, the bands summed by its port.
    Values run(CAudioProcessMB& mb)
    {
        input->emit({ constant(16, 1.0) });
        mb.process();
        sink->gatherInputs();
        Values out = portSamples(*sink->getPort(0), 16)[0];
        sink->releaseInputs();
        return out;
    }
    static std::int32_t count(const CArray<CAudioProcessBase*>& processes, std::int32_t n)
    {
        std::int32_t made = 0;
        for (std::int32_t p = 0; p < n; ++p)
            made += processes[p] != nullptr;
        return made;
    }

    CGraphInstance instance;
    CTestPass* sink = nullptr;
    CTestSource* input = nullptr;
};

TEST_F(GraphMultiband, BandCountFromTheParameters)
{
    CAudioProcessMB* mb = build("bands-full");
    struct Case {
        double wanted;
        Values freqs;
        std::int32_t bands;
    };
    for (const Case& c : { Case { 4, { 200, 2000, 8000 }, 4 }, Case { 4, { 200, 30000, 8000 }, 2 },
                           Case { 4, { 2000, 200 }, 2 }, Case { 4, { 30000 }, 1 },
                           Case { 4, {}, 4 } /* an empty group reads the defaults */, Case { 0, { 200, 2000 }, 1 },
                           Case { -2, { 200, 2000 }, 1 }, Case { 2.5, { 200, 2000, 8000 }, 3 } }) {
        SCOPED_TRACE(c.wanted);
        setValues("plugin.mb.count", { c.wanted });
        setValues("plugin.mb.freqs", c.freqs);
        // Every band passes its share through unchanged, so the sink sums one per band.
        EXPECT_EQ(run(*mb), constant(16, double(c.bands)));
        EXPECT_EQ(mb->getBandCount(), c.bands);
    }
}

TEST_F(GraphMultiband, FilterChainsWithHighPassAndPre)
{
    CAudioProcessMB* mb = build("bands-full");
    EXPECT_EQ(run(*mb), constant(16, 1.0));
    ASSERT_EQ(mb->getBandCount(), 1);
    // One band: the input straight into the band process, no filter.
    EXPECT_EQ(count(mb->getBand(0).lowPass, mb->getBand(0).portCount), 0);
    EXPECT_EQ(mb->getProcessCount(), 1);

    setValues("plugin.mb.count", { 3 });
    graphJournal().clear();
    EXPECT_EQ(run(*mb), constant(16, 3.0));
    ASSERT_EQ(mb->getBandCount(), 3);
    std::vector<std::string> order;
    for (std::int32_t i = 0; i < mb->getProcessCount(); ++i)
        order.push_back(str(mb->getProcess(i)->getFullName()));
    EXPECT_EQ(order, (std::vector<std::string> { "plugin.mb.lp", "plugin.mb.pre", "plugin.mb.hp", "plugin.mb.mod",
                                                 "plugin.mb.lp", "plugin.mb.pre", "plugin.mb.hp", "plugin.mb.mod",
                                                 "plugin.mb.mod" }));
    EXPECT_EQ(graphJournal().size(), 9u);
    // Band i reads its parameters at element i.
    for (std::int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(mb->getBand(b).bandProcess->getElementIndex(), b);
    // The last band takes the high-pass of the band before it.
    CAudioProcessBase* previousHighPass = mb->getBand(1).highPass[0];
    ASSERT_EQ(previousHighPass->getContextCount(), 1);
    EXPECT_EQ(previousHighPass->getContext(0).destination, mb->getBand(2).bandProcess);

    // Down to two: band 2 goes, band 1 becomes the last, fed by band 0's high-pass.
    setValues("plugin.mb.count", { 2 });
    EXPECT_EQ(run(*mb), constant(16, 2.0));
    ASSERT_EQ(mb->getBandCount(), 2);
    EXPECT_EQ(count(mb->getBand(1).lowPass, mb->getBand(1).portCount), 0);
    CAudioProcessBase* highPass0 = mb->getBand(0).highPass[0];
    ASSERT_EQ(highPass0->getContextCount(), 1);
    EXPECT_EQ(highPass0->getContext(0).destination, mb->getBand(1).bandProcess);
}

TEST_F(GraphMultiband, PassThroughPortsAndLowPassOnly)
{
    CAudioProcessMB* mb = build("bands-lp");
    // Without a high-pass every band takes its own low-pass of the input.
    EXPECT_EQ(run(*mb), constant(16, 3.0));
    ASSERT_EQ(mb->getBandCount(), 3);
    for (std::int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(count(mb->getBand(b).lowPass, mb->getBand(b).portCount), 1) << b;
    EXPECT_EQ(mb->getPort(0)->linkCount, 3);

    CAudioProcessMB* full = build("bands-full");
    setValues("plugin.mb.count", { 3 });
    CTestSource* side = instance.make<CTestSource>("side");
    side->setLayout(1, 0);
    side->pushContext(full, 2, 0);
    side->emit({ constant(16, 1.0) });
    EXPECT_EQ(run(*full), constant(16, 3.0));
    // Port 2 is handed to every band process unfiltered.
    EXPECT_EQ(full->getPort(2)->linkCount, 3);
    for (std::int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(full->getBand(b).bandProcess->getPort(2)->feedCount, 1);
}

TEST_F(GraphMultiband, ALowPassMustBeNamed)
{
    CAudioProcessBase* process = nullptr;
    const CString name("plugin.broken");
    EXPECT_EQ(messageOf(graphDef("bands-broken").createProcess(process, name, &instance.environment, 0, 0,
                                                                 instance.pool, false, false)),
              "Name attribute 'multiband-lp' refers to a non-existent object 'shared::graphtest.nothing' "
              "('graphtest.nothing') at graphtest.bands-broken.");
    delete process;
    process = nullptr;
    const auto& noCount = testPassDef({ { "is-multiband", "true" }, { "multiband-freq-param", "f" } });
    EXPECT_EQ(messageOf(noCount.createProcess(process, name, &instance.environment, 0, 0, instance.pool, false, false)),
              "No 'multiband-count-param' attribute defined.");
    delete process;
}

} // namespace
