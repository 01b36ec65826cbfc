// Parameters of a process: live and constant bindings, their change masks, and timers.

#include "GraphTestSupport.h"

using namespace zel;
using namespace zel::test;

namespace {

class GraphParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        container = dynamic_cast<CAudioProcess*>(instance.create(graphDef("params"), "plugin.params"));
        harness = std::make_unique<CGraphHarness>(instance, *container, 1);
        run();
        mod = dynamic_cast<CTestPass*>(container->findEntry("mod")->process);
        ASSERT_NE(mod, nullptr);
    }
    void TearDown() override { harness.reset(); }

    void run() { harness->run({ ramp(512, 0.0) }); }
    void set(const char* name, std::int32_t group, double value)
    {
        instance.collector->getParam(name).setValue(group, nullptr, nullptr, value);
        instance.collector->drainQueuedChanges();
    }
    std::vector<std::uint32_t> lastMasks() const { return mod->maskHistory.back(); }

    CGraphInstance instance;
    CAudioProcess* container = nullptr;
    std::unique_ptr<CGraphHarness> harness;
    CTestPass* mod = nullptr;
};

TEST_F(GraphParams, BindingsReadTheirValues)
{
    ASSERT_EQ(mod->boundCount, 3);
    // "gain" is renamed to the container's "level" (groups 1 and 2), "fixed" is constant at
    // its definition's default, "wide" is the module's own global parameter.
    EXPECT_EQ(readParamValue(mod->slots[0], 0, 0, -1.0), 1.0);
    EXPECT_EQ(readParamValue(mod->slots[0], 1, 0, -1.0), 2.0);
    EXPECT_EQ(mod->slots[0], &instance.collector->getParam("plugin.params.level").getAudioValues());
    EXPECT_EQ(readParamValue(mod->slots[1], 0, 0, -1.0), 7.0);
    EXPECT_EQ(mod->slots[2], &instance.collector->getParam("plugin.params.mod.wide").getAudioValues());
    // By index: the allocation of that index, or nothing. (The mask outlives the process.)
    const CAudioParamStorage* byIndex = nullptr;
    static std::uint32_t mask = 0;
    mod->bindParamByIndex(1, &byIndex, &mask);
    EXPECT_EQ(byIndex, mod->slots[1]);
    const CAudioParamStorage* none = nullptr;
    mod->bindParamByIndex(9, &none, &mask);
    EXPECT_EQ(none, nullptr);
    // The first update after the layout change sees every mask as all ones.
    ASSERT_EQ(mod->maskHistory.size(), 1u);
    EXPECT_EQ(lastMasks(), (std::vector<std::uint32_t> { ~0u, ~0u, ~0u }));
}

TEST_F(GraphParams, ChangesReachTheMasksOfTheirListeners)
{
    run();
    EXPECT_EQ(lastMasks(), (std::vector<std::uint32_t> { 0, 0, 0 }));

    // A change of the remapped parameter in the process's group sets its bit; one in another
    // group does not reach a listener of group 0.
    set("plugin.params.level", 1, 5.0);
    run();
    EXPECT_EQ(lastMasks()[0], 0u);
    set("plugin.params.level", 0, 3.0);
    run();
    EXPECT_EQ(lastMasks()[0], 1u);
    EXPECT_EQ(readParamValue(mod->slots[0], 0, 0, -1.0), 3.0);

    // A binding of all groups hears every group.
    set("plugin.params.mod.wide", 2, 1.0);
    run();
    EXPECT_EQ(lastMasks(), (std::vector<std::uint32_t> { 0, 0, 1u << 2 }));
    // The masks are cleared after the update; a block without changes (and with the timer
    // gone) runs none.
    EXPECT_EQ(mod->masks[2], 0u);
    const std::size_t updates = mod->maskHistory.size();
    run();
    EXPECT_EQ(mod->maskHistory.size(), updates);
}

TEST_F(GraphParams, ATimerFiresInTheThirdBlockAfterIt)
{
    // Set in the first block's update: 661 samples are 0.01499 s, 0.00338 s after the second
    // block and -0.00823 s after the third; it fires in the fourth block's update.
    EXPECT_TRUE(mod->timerSet);
    run();
    run();
    EXPECT_EQ(mod->timerFired, 0);
    run();
    EXPECT_EQ(mod->timerFired, 1);
    // Without timers or changes no further update runs.
    const std::size_t updates = mod->maskHistory.size();
    run();
    EXPECT_EQ(mod->maskHistory.size(), updates);
}

TEST_F(GraphParams, ValuesOfAStorage)
{
    CAudioParamStorage storage;
    EXPECT_EQ(readParamValue(&storage, 0, 0, -5.0), -5.0) << "no values yet";
    EXPECT_EQ(readParamValue(nullptr, 0, 0, -5.0), -5.0);
    const CAudioParamInfo* info = realDef("4,5;6", { { "is-single-element", "true" } });
    CAudioParam& param = instance.param("plugin.values", info);
    const CAudioParamStorage& values = param.getAudioValues();
    EXPECT_EQ(readParamValue(&values, 1, 0, -5.0), 6.0);
    EXPECT_EQ(readParamValue(&values, 0, 1, -5.0), 4.0) << "single element: element 0";
    EXPECT_EQ(readParamValue(&values, 7, 0, -5.0), 4.0) << "no such group: the default";
}

} // namespace
