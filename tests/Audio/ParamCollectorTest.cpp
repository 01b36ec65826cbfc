// The parameter collector: parameters by name, renames, registry order, the audio-thread
// queue with its merge rules, and the audio-side readers.

#include "ParamHarness.h"

#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamQueue.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

TEST(ParamCollector, OneParameterPerNameAndRenamesThatChain)
{
    CParamInstance instance;
    CAudioParamCollector& c = *instance.collector;
    // getParam creates the parameter on first use and returns the same object for every later call
    // with that name.
    CAudioParam& a = c.getParam("plugin.a");
    EXPECT_EQ(&c.getParam("plugin.a"), &a);
    EXPECT_EQ(str(a.getFullName()), "plugin.a");
    EXPECT_EQ(a.getCollector(), &c);

    EXPECT_TRUE(c.addParamRename("plugin.x", "plugin.y"));
    EXPECT_TRUE(c.addParamRename("plugin.y", "plugin.z"));
    // findParam follows the rename chain to its end, so x goes through y to z.
    EXPECT_EQ(str(c.findParam("plugin.x").getFullName()), "plugin.z");
    EXPECT_TRUE(c.isParamRenamed("plugin.x"));
    EXPECT_FALSE(c.isParamRenamed("plugin.z"));

    // An entry that would close a cycle is refused, so every lookup ends.
    EXPECT_FALSE(c.addParamRename("plugin.z", "plugin.x"));
    // A rename onto itself is refused in the same way, and the refused entries leave z's lookup
    // unchanged.
    EXPECT_FALSE(c.addParamRename("plugin.q", "plugin.q"));
    EXPECT_EQ(str(c.findParam("plugin.z").getFullName()), "plugin.z");

    // Two uses: the entry stays until the last one is removed.
    EXPECT_TRUE(c.addParamRename("plugin.x", "plugin.y"));
    c.removeParamRename("plugin.x");
    EXPECT_TRUE(c.isParamRenamed("plugin.x"));
    c.removeParamRename("plugin.x");
    EXPECT_FALSE(c.isParamRenamed("plugin.x"));
    // Once the entry is gone, x resolves to itself again.
    EXPECT_EQ(str(c.findParam("plugin.x").getFullName()), "plugin.x");
}

TEST(ParamCollector, RegistriesByPrefixLengthAndOffers)
{
    CParamInstance instance;
    CAudioParamCollector& c = *instance.collector;
    std::unique_ptr<CFakeRegistry> r25(CFakeRegistry::make("r25", 25, false, true));
    std::unique_ptr<CFakeRegistry> r15(CFakeRegistry::make("r15", 15, false, true));
    std::unique_ptr<CFakeRegistry> r30(CFakeRegistry::make("r30", 30, false, false));
    std::unique_ptr<CFakeRegistry> r15b(CFakeRegistry::make("r15b", 15, false, false));
    // From these calls, the third argument marks a registry as enumerated and the fourth decides
    // whether it accepts an offer. Only "enum" is enumerated, and it declines at first.
    std::unique_ptr<CFakeRegistry> enumerated(CFakeRegistry::make("enum", 10, true, false));
    for (CFakeRegistry* r : { r25.get(), r15.get(), r30.get(), r15b.get(), enumerated.get() })
        c.addRegistry(r);

    // A parameter made before bindAllParams is not offered yet.
    c.getParam("plugin.early");
    EXPECT_TRUE(r25->offered.empty()) << "not offered before bindAllParams";
    // A second bindAllParams neither offers plugin.early again nor applies the initial program
    // again, so each count stays at one.
    c.bindAllParams();
    c.bindAllParams();
    for (CFakeRegistry* r : { r25.get(), r15.get(), r30.get(), r15b.get(), enumerated.get() }) {
        EXPECT_EQ(r->offered, std::vector<std::string> { "plugin.early" }) << str(r->name);
        EXPECT_EQ(r->initialPrograms, 1) << str(r->name);
    }

    // An enumerated registry that declines: every other registry is asked, even after one
    // accepted. One that accepts: nobody else is asked.
    c.getParam("plugin.late");
    // r15b is the last registry in order, and it still sees plugin.late even though r25 and r15
    // accept.
    EXPECT_EQ(r15b->offered.back(), "plugin.late");
    enumerated->accepts = true;
    c.getParam("plugin.later");
    EXPECT_EQ(enumerated->offered.back(), "plugin.later");
    // r30 has the longest prefix, yet it never saw plugin.later, so the accepting enumerated
    // registry is asked before all the others.
    EXPECT_EQ(r30->offered.back(), "plugin.late");

    EXPECT_EQ(c.findRegistry("r15b"), r15b.get());
    EXPECT_EQ(c.findRegistry("nothing"), nullptr);
    c.removeRegistry(r15.get());
    // The registry is removed a second time to show that removing one that is already gone is
    // tolerated.
    c.removeRegistry(r15.get());
    EXPECT_EQ(c.findRegistry("r15"), nullptr);
    // The rest are removed while they still exist, because the unique_ptrs free them before the
    // instance is destroyed.
    for (CFakeRegistry* r : { r25.get(), r30.get(), r15b.get(), enumerated.get() })
        c.removeRegistry(r);
}

TEST(ParamCollector, RegistryOrderIsLongerPrefixFirstThenRegistration)
{
    CParamInstance instance;
    CAudioParamCollector& c = *instance.collector;
    std::vector<std::string> order;
    // Every instance of this registry accepts and none is enumerated, so the log shows the order
    // in which all four are asked.
    struct COrderRegistry final : CAudioParamRegistryLink {
        COrderRegistry(const char* n, std::int32_t length, std::vector<std::string>& log)
            : name(n), length(length), log(log)
        {}
        const CString& getRegistryFullName() const override { return name; }
        std::int32_t getHierarchyPrefixLength() const override { return length; }
        bool isEnumeratedRegistry() const override { return false; }
        bool offerParam(const CString&, CAudioParam&) override
        {
            log.push_back(str(name));
            return true;
        }
        void applyInitialProgram() override {}
        void onSelectorChange(const CAudioParamChange&, CAudioParamChangeContext*) override {}
        CAudioParam* getPresetNameParam() const override { return nullptr; }
        bool isGlobalParamStorable() const override { return false; }
        CString name;
        std::int32_t length;
        std::vector<std::string>& log;
    };
    COrderRegistry a("25", 25, order), b("15", 15, order), d("30", 30, order), e("15b", 15, order);
    for (COrderRegistry* r : { &a, &b, &d, &e })
        c.addRegistry(r);
    c.bindAllParams();
    c.getParam("plugin.p");
    // Prefix 30 comes before 25, which comes before 15, and of the two with prefix 15, "15" is
    // asked first because it was registered first.
    EXPECT_EQ(order, (std::vector<std::string> { "30", "25", "15", "15b" }));
    // The registries are locals, so they are removed before they go out of scope.
    for (COrderRegistry* r : { &a, &b, &d, &e })
        c.removeRegistry(r);
}

// --- The queue

class ParamQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // p and q share one info. Draining the queue empties whatever binding queued, so each test
        // starts with no nodes.
        info = realDef("0");
        ASSERT_NE(info, nullptr);
        p = &instance.param("plugin.p", info);
        q = &instance.param("plugin.q", info);
        instance.collector->drainQueuedChanges();
    }

    // Null contexts send the change through the collector's queue, not straight to the audio
    // values.
    void write(CAudioParam& param, const CAudioParamChange& change) { param.applyChange(change, nullptr, nullptr); }

    CParamInstance instance;
    const CAudioParamInfo* info = nullptr;
    CAudioParam* p = nullptr;
    CAudioParam* q = nullptr;
};

TEST_F(ParamQueueTest, ProcessingOffKeepsOneNodePerParameterAndGroup)
{
    // With processing off, the changes to p's group 0 merge into the first node and keep the last
    // value, 3. Nodes stay in the order they first appeared: p group 0, q, then p group 1.
    write(*p, doubleChange(0, 0, { 1 }, false));
    write(*q, doubleChange(0, 0, { 5 }, false));
    write(*p, doubleChange(0, 0, { 2 }, false));
    write(*p, doubleChange(1, 0, { 7 }, false));
    write(*p, doubleChange(0, 0, { 3 }, false));
    auto nodes = instance.queued();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].param, p);
    EXPECT_EQ(nodes[0].values, Values { 3 });
    EXPECT_EQ(nodes[1].param, q);
    EXPECT_EQ(nodes[2].group, 1);

    // A whole-storage change in between keeps the nodes before and after apart.
    instance.collector->drainQueuedChanges();
    write(*p, doubleChange(0, 0, { 1 }, false));
    const Values zero { 0 };
    const CAudioParamChange whole = doubleChange(CAudioParamChange::kWholeStorage, 0, zero, true);
    write(*p, whole);
    write(*p, doubleChange(0, 0, { 2 }, false));
    write(*p, doubleChange(0, 0, { 3 }, false));
    nodes = instance.queued();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].values, Values { 1 });
    EXPECT_EQ(nodes[1].group, CAudioParamChange::kWholeStorage);
    EXPECT_EQ(nodes[2].values, Values { 3 });
}

TEST_F(ParamQueueTest, ProcessingOnQueuesEveryChangeInOrder)
{
    // With processing on, no merging happens: three writes to the same group give three nodes in
    // order.
    instance.setProcessing(true);
    for (double v : { 1.0, 2.0, 3.0 })
        write(*p, doubleChange(0, 0, { v }, false));
    const auto nodes = instance.queued();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].values, Values { 1 });
    EXPECT_EQ(nodes[2].values, Values { 3 });
}

TEST_F(ParamQueueTest, MergeRules)
{
    // Each case merges a later change into a node and checks the merge result and the node's
    // first, count, truncate flag and values afterwards. The two gap cases do not merge and leave
    // the node as it was.
    struct Case {
        const char* what;
        CAudioParamChange node, later;
        bool merged;
        std::int32_t first, count;
        bool truncate;
        Values values;
    };
    const Values v12 { 1, 2 }, v34 { 3, 4 }, v5 { 5 }, v56 { 5, 6 }, v1234 { 1, 2, 3, 4 }, v567 { 5, 6, 7 };
    // For example, in "adjacent before the node" the node holds {1,2} at element 2 and the later
    // change holds {5,6} at element 0. The later change ends where the node starts, so the merge
    // gives {5,6,1,2} from 0 with count 4. In "overlapping the end", {1,2} with truncate and
    // {5,6,7} at element 1 give {1,5,6,7}, and truncate stays set.
    const Case cases[] = {
        { "gap before the node", doubleChange(0, 2, v12, false), doubleChange(0, 0, v5, false), false, 2, 2, false, v12 },
        { "adjacent before the node", doubleChange(0, 2, v12, false), doubleChange(0, 0, v56, false), true, 0, 4, false,
          { 5, 6, 1, 2 } },
        { "truncating inside the node", doubleChange(0, 0, v1234, false), doubleChange(0, 1, v5, true), true, 0, 2, true,
          { 1, 5 } },
        { "covering the node", doubleChange(0, 1, v12, false), doubleChange(0, 0, v567, false), true, 0, 3, false, v567 },
        { "truncating from before", doubleChange(0, 1, v1234, false), doubleChange(0, 0, v5, true), true, 0, 1, true,
          v5 },
        { "overlapping the end", doubleChange(0, 0, v12, true), doubleChange(0, 1, v567, false), true, 0, 4, true,
          { 1, 5, 6, 7 } },
        { "gap after the node", doubleChange(0, 0, v12, false), doubleChange(0, 3, v5, false), false, 0, 2, false, v12 },
        { "right after the node", doubleChange(0, 0, v12, false), doubleChange(0, 2, v34, false), true, 0, 4, false,
          v1234 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<CAudioParamQueuedChange> node(CAudioParamQueuedChange::create(*p, c.node));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->merge(c.later), c.merged) << c.what;
        EXPECT_EQ(node->change.first, c.first) << c.what;
        EXPECT_EQ(node->change.count, c.count) << c.what;
        EXPECT_EQ(node->change.truncate, c.truncate) << c.what;
        EXPECT_EQ(Values(node->change.values, node->change.values + node->change.count), c.values) << c.what;
    }

    // Another layout never merges.
    std::unique_ptr<CAudioParamQueuedChange> node(CAudioParamQueuedChange::create(*p, doubleChange(0, 0, v12, false)));
    CAudioParamChange pairs = doubleChange(0, 0, v12, false);
    // With an element size of 2 and a count of 1, the change covers the same values but in another
    // layout, so merge refuses it.
    pairs.layout.elementSize = 2;
    pairs.count = 1;
    EXPECT_FALSE(node->merge(pairs));
}

TEST_F(ParamQueueTest, MergedQueueGivesTheSameAudioValuesAsSequentialChanges)
{
    // Random changes with processing off against the same changes applied one by one.
    CAudioParamStorage reference;
    reference.initLayout(info->getLayout());
    // The reference starts with a truncating change of {0}, which gives group 0 one element.
    reference.applyChange(doubleChange(0, 0, { 0 }, true));
    unsigned seed = 7;
    // A fixed linear congruential generator with seed 7 gives the same 400 changes on every run,
    // so a failure repeats.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 400; ++i) {
        const std::int32_t group = std::int32_t(next(2));
        // A group the reference does not have yet counts as 0 elements. Each change then starts
        // anywhere from 0 up to one past the group's current end.
        const std::int32_t n = group < reference.getGroupCount() ? reference.getElementCount(group) : 0;
        Values values(next(4));
        for (double& v : values)
            v = double(next(100));
        // Each change carries 0 to 3 values and truncates about one time in three.
        const CAudioParamChange change = doubleChange(group, std::int32_t(next(std::uint32_t(n) + 1)), values, next(3) == 0);
        write(*p, change);
        reference.applyChange(change);
        // Draining at random points, about one step in 50, mixes merges that cross a drain with
        // merges that do not.
        if (next(50) == 0)
            instance.collector->drainQueuedChanges();
    }
    instance.collector->drainQueuedChanges();
    for (std::int32_t g = 0; g < 2; ++g)
        EXPECT_EQ(groupOf(p->getAudioValues(), g), groupOf(reference, g)) << g;
    EXPECT_EQ(groupOf(p->getValues(), 0), groupOf(reference, 0));
}

// --- Audio-side readers

TEST_F(ParamQueueTest, ListenersFollowGroupsAndElements)
{
    std::uint8_t changed1 = 0, changedAll = 0, changedE4 = 0;
    std::uint32_t mask1 = 0, maskAll = 0, maskE4 = 0;
    const CAudioParamStorage* audio = nullptr;
    // From these calls, group and element -1 mean all groups and all elements. The mask has one
    // bit per group, bit g for group g, and the listener on p's group 1 starts at 0 because p has
    // no group 1 yet.
    CAudioParamListener* l1 = p->addListener(&audio, &changed1, &mask1, 1, -1);
    CAudioParamListener* lAll = p->addListener(&audio, &changedAll, &maskAll, -1, -1);
    CAudioParamListener* lE4 = p->addListener(&audio, &changedE4, &maskE4, 0, 4);
    EXPECT_EQ(audio, &p->getAudioValues());
    EXPECT_EQ(mask1, 0u) << "group 1 does not exist yet";
    EXPECT_EQ(maskAll, 1u);

    // The flags and masks are cleared and the queue is drained on each call, so every check sees
    // just this one change.
    const auto run = [&](const CAudioParamChange& change) {
        changed1 = changedAll = changedE4 = 0;
        mask1 = maskAll = maskE4 = 0;
        write(*p, change);
        instance.collector->drainQueuedChanges();
    };
    run(doubleChange(2, 0, { 1 }, false));
    EXPECT_EQ(changed1, 0);
    EXPECT_EQ(changedAll, 1);
    // The change to group 2 sets bit 2, which is 4. Only the listener on all groups sees it.
    EXPECT_EQ(maskAll, 4u);
    run(doubleChange(1, 0, { 1 }, false));
    EXPECT_EQ(changed1, 1);
    EXPECT_EQ(mask1, 2u);

    run(doubleChange(0, 0, { 1, 2, 3, 4, 5, 6 }, true));
    // Truncating at element 1 with two values leaves elements 0 to 2, so element 4 is removed and
    // its listener is notified. The non-truncating write of the same values below leaves element 4
    // alone.
    run(doubleChange(0, 1, { 9, 9 }, true));
    EXPECT_EQ(changedE4, 1) << "a truncating change ends the group before element 4";
    run(doubleChange(0, 0, { 1, 2, 3, 4, 5, 6 }, true));
    run(doubleChange(0, 1, { 9, 9 }, false));
    EXPECT_EQ(changedE4, 0);

    // A whole-storage change reaches every listener and sets all 32 mask bits.
    run(doubleChange(CAudioParamChange::kWholeStorage, 0, { 0 }, true));
    EXPECT_EQ(changed1 + changedAll + changedE4, 3);
    EXPECT_EQ(mask1 & maskAll & maskE4, 0xFFFFFFFFu);

    for (CAudioParamListener* l : { l1, lAll, lE4 })
        p->removeListener(l);
    // After removal, listeners are no longer written to.
    run(doubleChange(1, 0, { 2 }, false));
    EXPECT_EQ(changed1, 0);
}

TEST_F(ParamQueueTest, SingleGroupChangesReachReadersOfEveryGroup)
{
    const CAudioParamInfo* single = realDef("0", { { "is-single-group", "true" } });
    CAudioParam& s = instance.param("plugin.single", single);
    instance.collector->drainQueuedChanges();
    std::uint8_t changed = 0;
    std::uint32_t mask = 0;
    const CAudioParamStorage* audio = nullptr;
    // The listener asks for group 1 of a single-group parameter, yet a change through setValue
    // still notifies it.
    CAudioParamListener* l = s.addListener(&audio, &changed, &mask, 1, -1);
    s.setValue(0, nullptr, nullptr, 3.0);
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(changed, 1);
    s.removeListener(l);
}

TEST_F(ParamQueueTest, InitialMaskOfReadersOfAllGroups)
{
    // The mask starts with one bit per existing group, all 32 bits from 32 groups on.
    const struct {
        std::int32_t groups;
        std::uint32_t mask;
    } cases[] = { { 3, 7u }, { 31, 0x7FFFFFFFu }, { 32, 0xFFFFFFFFu }, { 40, 0xFFFFFFFFu } };
    for (const auto& c : cases) {
        // Writing to the last group grows p to c.groups groups. For example, 3 groups give bits 0
        // to 2, which is 7.
        write(*p, doubleChange(c.groups - 1, 0, { 1 }, false));
        instance.collector->drainQueuedChanges();
        std::uint8_t changed = 0;
        std::uint32_t mask = 0;
        const CAudioParamStorage* audio = nullptr;
        CAudioParamListener* l = p->addListener(&audio, &changed, &mask, -1, -1);
        EXPECT_EQ(mask, c.mask) << c.groups;
        p->removeListener(l);
    }

    CAudioParam& unbound = instance.collector->getParam("plugin.unbound");
    std::uint8_t changed = 0;
    // The mask starts at 99 to show that addListener overwrites it: an unbound parameter gets 0.
    std::uint32_t mask = 99;
    const CAudioParamStorage* audio = nullptr;
    CAudioParamListener* l = unbound.addListener(&audio, &changed, &mask, -1, -1);
    EXPECT_EQ(mask, 0u);
    unbound.removeListener(l);
}

TEST_F(ParamQueueTest, ManyListenersGrowThePoolAndRecycleRecords)
{
    std::vector<std::uint8_t> flags(600);
    std::vector<std::uint32_t> masks(600);
    std::vector<CAudioParamListener*> records;
    const CAudioParamStorage* audio = nullptr;
    for (std::size_t i = 0; i < flags.size(); ++i)
        records.push_back(p->addListener(&audio, &flags[i], &masks[i], 0, -1));
    write(*p, doubleChange(0, 0, { 4 }, false));
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 600);
    for (CAudioParamListener* l : records)
        p->removeListener(l);
    // After all 600 are removed, the next listener gets a record from the removed ones, not a new
    // one.
    CAudioParamListener* again = p->addListener(&audio, &flags[0], &masks[0], 0, -1);
    EXPECT_NE(std::find(records.begin(), records.end(), again), records.end()) << "records are reused";
    p->removeListener(again);
}

TEST_F(ParamQueueTest, DirectChangesWriteTheAudioValuesAtOnce)
{
    CAudioParamChangeContext direct;
    direct.direct = true;
    // With a direct context, the audio values change at once and nothing is queued.
    p->applyChange(doubleChange(0, 0, { 42 }, true), nullptr, &direct);
    EXPECT_EQ(groupOf(p->getAudioValues(), 0), Values { 42 });
    EXPECT_TRUE(instance.queued().empty());

    // A change list collects the copies; handing it over queues them.
    CAudioParamChangeQueue list;
    CAudioParamChangeContext collecting;
    collecting.changes = &list;
    p->applyChange(doubleChange(0, 0, { 43 }, true), nullptr, &collecting);
    EXPECT_TRUE(instance.queued().empty());
    EXPECT_EQ(list.count(), 1);
    // requeueChanges moves the collected change into the collector's queue and empties the list,
    // and the drain then applies 43.
    instance.collector->requeueChanges(list);
    EXPECT_TRUE(list.isEmpty());
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(groupOf(p->getAudioValues(), 0), Values { 43 });
}

TEST_F(ParamQueueTest, StringPayloadsStayOffTheAudioSide)
{
    const CAudioParamInfo* names = stringDef("one;two");
    CAudioParam& s = instance.param("plugin.names", names);
    instance.collector->drainQueuedChanges();
    s.setString(1, 0, "renamed", nullptr, nullptr, nullptr);
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(str(s.getString(1, 0)), "renamed");
    const CAudioParamStorage& audio = s.getAudioValues();
    // The audio side still has group 1 with its one element, but that element's index finds an
    // empty string in the audio items. The main values still read "renamed".
    ASSERT_EQ(audio.getGroupCount(), 2);
    EXPECT_EQ(audio.getElementCount(1), 1);
    EXPECT_EQ(str(audio.getItems().getString(std::int32_t(audio.getValues(1)[0]))), "");
}

} // namespace

namespace {

TEST(ParamCollectorViz, SwitchesAndReadsForTheVisualisationCollector)
{
    CParamInstance instance;
    CAudioParamCollector& c = *instance.collector;
    CObject* defs = sharedTestRoot().findObjectByPath(".defs");
    ASSERT_NE(defs, nullptr);
    CObject* made = nullptr;
    // The shared root can keep this definition from an earlier test, so it is made only when it is
    // missing.
    if (!defs->findObjectByPath(".viz-enable")) {
        ASSERT_EQ(messageOf(makeObject(*defs, "audio:param", "viz-enable",
                                       { { "element-size", "1" }, { "is-single-group", "true" },
                                         { "converter", "shared::audio.paramcvt.enum-enable" },
                                         { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } },
                                       &made)),
                  "");
    }
    const auto* enable = dynamic_cast<const CAudioParamDef*>(defs->findObjectByPath(".viz-enable"));
    ASSERT_NE(enable, nullptr);

    CAudioVizParams& viz = c;
    EXPECT_TRUE(viz.trySetSwitch("plugin.modMeterOut-enable", *enable, 1.0));
    CAudioParam& p = c.getParam("plugin.modMeterOut-enable");
    EXPECT_EQ(groupOf(p.getValues(), 0), Values { 1.0 }) << "bound to the definition on first use";
    EXPECT_EQ(viz.getFirstValue("plugin.modMeterOut-enable", 0), 1.0);
    // Group 3 was never set, so the value read there is 0.0.
    EXPECT_EQ(viz.getFirstValue("plugin.modMeterOut-enable", 3), 0.0) << "a missing group reads the default";

    // Locked by another thread: the switch gives up at once.
    std::atomic<bool> locked { false }, done { false };
    // The helper thread holds the parameter's lock until done is set. The atomics make the main
    // thread wait until the lock is really held.
    std::thread holder([&] {
        CAudioParamLock lock(p, nullptr);
        locked = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!locked)
        std::this_thread::yield();
    EXPECT_FALSE(viz.trySetSwitch("plugin.modMeterOut-enable", *enable, 0.0));
    done = true;
    holder.join();
    // The refused switch left the value at 1.0.
    EXPECT_EQ(groupOf(p.getValues(), 0), Values { 1.0 });

    CAudioParam& names = instance.param("plugin.group-names", stringDef("1,2,3"));
    // The text "3" is read from the definition's comma-separated list.
    EXPECT_EQ(str(viz.getText("plugin.group-names", 0, 2)), "3");
    // The collector itself is the change notifier, and each parameter's change key is the one
    // CAudioParamUpdate::keyOf gives for it.
    EXPECT_EQ(viz.getChangeNotifier(), &c);
    EXPECT_EQ(viz.getChangeKey("plugin.group-names"), CAudioParamUpdate::keyOf(names));
}

} // namespace
