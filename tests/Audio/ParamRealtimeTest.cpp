// The audio side of the parameter collector: writers on editor threads against an audio
// thread that drains the queue per chunk, no system-heap allocation while draining, and
// filters whose sources change on two threads at once.

#include "ParamHarness.h"

#include "Audio/AudioParamFilter.h"
#include "support/HeapHooks.h"
#include "support/Waiting.h"

#include <atomic>
#include <memory>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

TEST(ParamRealtime, WritersAgainstAnAudioThread)
{
    CParamInstance instance;
    const CAudioParamInfo* info = realDef("0;0;0;0");
    constexpr int kParams = 4;
    CAudioParam* params[kParams];
    for (int i = 0; i < kParams; ++i)
        params[i] = &instance.param(("plugin.p" + std::to_string(i)).c_str(), info);
    instance.collector->drainQueuedChanges();
    instance.setProcessing(true);

    // Audio-side readers of all groups of every parameter.
    std::uint8_t changed[kParams] = {};
    std::uint32_t masks[kParams] = {};
    const CAudioParamStorage* audio[kParams] = {};
    CAudioParamListener* listeners[kParams];
    for (int i = 0; i < kParams; ++i)
        listeners[i] = params[i]->addListener(&audio[i], &changed[i], &masks[i], -1, -1);

    std::atomic<bool> writing { true };
    std::atomic<int> finished { 0 };
    std::atomic<long> seenChanges { 0 };
    std::thread audioThread([&] {
        double checksum = 0;
        for (bool last = false; !last;) {
            // One more chunk after the writers stopped takes what they queued last.
            last = !writing;
            instance.collector->drainQueuedChanges();
            for (int i = 0; i < kParams; ++i) {
                if (!changed[i])
                    continue;
                changed[i] = 0;
                ++seenChanges;
                EXPECT_NE(masks[i], 0u);
                for (std::int32_t g = 0; g < audio[i]->getGroupCount(); ++g)
                    checksum += audio[i]->getElementCount(g) ? audio[i]->getValues(g)[0] : 0.0;
            }
        }
        EXPECT_GE(checksum, 0.0);
        ++finished;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                CAudioParam& p = *params[(i + w) % kParams];
                p.setValue((i / kParams) % 4, nullptr, nullptr, double(i % 97));
                if (i % 100 == 0) {
                    // A whole-group replacement now and then.
                    p.applyChange(doubleChange(i % 4, 0, { 1, 2, 3 }, true), nullptr, nullptr);
                }
            }
            ++finished;
        });
    }
    for (std::thread& t : writers)
        t.join();
    writing = false;
    waitOrEnd("the threads to finish", [&] { return finished == 3; });
    audioThread.join();

    EXPECT_GT(seenChanges, 0);
    for (int i = 0; i < kParams; ++i) {
        for (std::int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(groupOf(params[i]->getAudioValues(), g), groupOf(params[i]->getValues(), g)) << i << " " << g;
        params[i]->removeListener(listeners[i]);
    }
}

TEST(ParamRealtime, DrainingAllocatesNothingFromTheSystemHeap)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator has no hooks";
    CParamInstance instance;
    CAudioParam& gain = instance.param("plugin.gain", realDef("0;0"));
    CAudioParam& names = instance.param("plugin.names", stringDef("In 1;In 2"));
    CAudioParam& palette = instance.param("plugin.palette", rawDef());
    instance.collector->drainQueuedChanges();
    instance.setProcessing(true);
    std::uint8_t changed = 0;
    std::uint32_t mask = 0;
    const CAudioParamStorage* audio = nullptr;
    CAudioParamListener* listener = gain.addListener(&audio, &changed, &mask, -1, -1);

    // The editor side: a value, a text and a raw block larger than the small-object
    // allocator serves.
    const auto write = [&](int i) {
        gain.setValue(i % 2, nullptr, nullptr, double(i));
        names.setString(1, 0, CString(i % 2 ? "Left channel input" : "Right"), nullptr, nullptr, nullptr);
        CByteBuffer block;
        block.allocate(16384);
        palette.setRaw(0, 0, block, nullptr, nullptr, nullptr);
    };
    for (int i = 0; i < 8; ++i) {
        write(i);
        instance.collector->drainQueuedChanges();
    }

    long allocations = 0;
    for (int i = 0; i < 16; ++i) {
        write(i);
        heaphooks::startCounting();
        instance.collector->drainQueuedChanges();
        allocations += heaphooks::stopCounting();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(groupOf(*audio, 1), Values { 15 });
    gain.removeListener(listener);
}

TEST(ParamRealtime, FilterSourcesChangedOnTwoThreads)
{
    // Each writer holds one source's lock while the filter wants the other: the filter must
    // not wait for the other source there, or the two writers wait on each other.
    CParamInstance instance;
    CAudioParam& solo = instance.param("plugin.solo", realDef("0;0"));
    CAudioParam& other = instance.param("plugin.other", realDef("0"));
    CAudioParam& bypass = instance.param("plugin.bypass", realDef("0.5"));
    CObject* made = nullptr;
    ASSERT_EQ(messageOf(makeObject(*instance.root, "audio:param-filter-bypass-group-solo", "filter",
                                   { { "src", "plugin.solo,plugin.other" }, { "dst", "plugin.bypass" } }, &made)),
              "");
    auto* def = dynamic_cast<CAudioParamFilterDef*>(made);
    std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
    ASSERT_EQ(messageOf(filter->init(def, instance.collector, def->getSourceNames(), def->getDestinationNames())), "");
    filter->attach();
    EXPECT_EQ(groupOf(bypass.getValues(), 0), Values { 1.0 });

    std::atomic<int> finished { 0 };
    std::thread soloWriter([&] {
        for (int i = 0; i < 3000; ++i)
            solo.setValue(1, nullptr, nullptr, (i % 2) ? 1.0 : 0.0);
        ++finished;
    });
    std::thread otherWriter([&] {
        for (int i = 0; i < 3000; ++i)
            other.setValue(0, nullptr, nullptr, double(i));
        ++finished;
    });
    waitOrEnd("the threads to finish", [&] { return finished == 2; });
    soloWriter.join();
    otherWriter.join();
    // The last solo value is 1.0: the evaluation after it, immediate or deferred, wins.
    EXPECT_EQ(groupOf(bypass.getValues(), 0), Values { 0.0 });
    solo.setValue(1, nullptr, nullptr, 0.0);
    EXPECT_EQ(groupOf(bypass.getValues(), 0), Values { 1.0 });
    filter.reset();
}

} // namespace
