// Block processing of the real instance: formats, chunks and events, channel bounds, the
// denormal noise, the latency hand-shake, independent instances and a heap-free steady state.

#include "WrapperTestSupport.h"

#include "Audio/GatedReceiver.h"
#include "Audio/Processes/ClipperReference.h"
#include "Audio/TestSignals.h"
#include "support/HeapHooks.h"

#include <cmath>
#include <numbers>
#include <thread>

namespace zel::test {

namespace {

using testsignals::maxDifference;
using testsignals::sine;

// The clipper at its defaults (unity gains, hardness 100 %, no residue); the model's FIR
// chain carries the 1667 samples of latency.
Values model(const Values& x)
{
    static const clipref::Chain chain;
    Values y = chain.raise(x);
    for (double& v : y)
        v = clipref::curve(v, 1.0, false);
    return chain.lower(std::move(y));
}

CAudioHostBlock stereoBlock(void** in, void** out, std::int32_t n, bool is64Bit = true)
{
    CAudioHostBlock block;
    block.input = { in, 2, is64Bit, false };
    block.output = { out, 2, is64Bit, false };
    block.sampleCount = n;
    return block;
}

TEST(WrapperInit, ReadsIdentityAndBuildsTheInstance)
{
    auto w = CTestWrapper::make();
    EXPECT_EQ(str(w->getAppName()), "Plinkar");
    EXPECT_EQ(str(w->getVendorName()), "Zelmora");
    EXPECT_EQ(w->getPluginCode(), 0x5A504C4Bu); // "ZPLK"
    EXPECT_EQ(w->getVersionMajor() * 10000 + w->getVersionMinor() * 100 + w->getVersionPatch(), 10000);
    EXPECT_DOUBLE_EQ(w->getTailSeconds(), 0.4);
    EXPECT_EQ(w->getTailSamples(), 17640u);
    EXPECT_EQ(w->getIntChannelCount(), 2u);
    EXPECT_EQ(w->getGroupCount(), 8u);
    EXPECT_EQ(w->getInputChannelCount(), 2u);
    EXPECT_EQ(w->getSidechainChannelCount(), 0u);
    EXPECT_EQ(w->getLatencySamples(), 1667);
    Texts names;
    for (std::int32_t i = 0; i < w->getExtParamCount(); ++i)
        names.push_back(str(w->getExtParam(i)->getExtName()));
    EXPECT_EQ(names, (Texts { "Bypass", "Gain", "Hardnes", "OutGain", "Residue" }));
}

// A sine through every host format, cut into blocks that are not multiples of 512, equals
// the reference model (32-bit formats within float precision).
TEST(WrapperProcess, EveryHostFormatFollowsTheReferenceModel)
{
    const Values x = sine(6 * 512, 1.5, 0.011);
    const Values expected = model(x);
    struct Case {
        bool is64Bit, interleaved;
        double tolerance;
    };
    for (const Case& c : { Case { true, false, 1e-9 }, Case { true, true, 1e-9 }, Case { false, false, 2e-6 },
                           Case { false, true, 2e-6 } }) {
        auto w = CTestWrapper::make();
        const std::vector<Values> y = w->run({ x, x }, 1000, c.is64Bit, c.interleaved);
        EXPECT_LT(maxDifference(y[0], expected), c.tolerance) << c.is64Bit << c.interleaved;
        EXPECT_LT(maxDifference(y[1], expected), c.tolerance) << c.is64Bit << c.interleaved;
        EXPECT_EQ(w->getLatencySamples(), 1667);
    }
}

// 1000 samples run as 512 + 488; events at 0, 100 and 100 of 600 cut the block at 100 and are
// dispatched in arrival order there; an event at 700 never runs and does not survive.
TEST(WrapperProcess, EventsCutTheBlock)
{
    auto w = CTestWrapper::make();
    Values in(2000, 0.0), out(2000, 0.0);
    void* inPtr[2] = { in.data(), in.data() + 1000 };
    void* outPtr[2] = { out.data(), out.data() + 1000 };
    const double sr = 44100.0;

    double t0 = w->envTime();
    w->process(stereoBlock(inPtr, outPtr, 1000));
    EXPECT_DOUBLE_EQ(w->vizTime(), t0 + 512 / sr);
    EXPECT_DOUBLE_EQ(w->envTime(), t0 + 512 / sr + 488 / sr);

    t0 = w->envTime();
    w->queueEvent({ 100, CAudioEvent::kParam, 1, 0.3 });
    w->queueEvent({ 0, CAudioEvent::kParam, 3, 0.5 });
    w->queueEvent({ 100, CAudioEvent::kParam, 1, 0.6 });
    w->queueEvent({ 700, CAudioEvent::kParam, 1, 0.9 });
    w->process(stereoBlock(inPtr, outPtr, 600));
    ASSERT_EQ(w->eventTimes.size(), 3u);
    EXPECT_DOUBLE_EQ(w->eventTimes[0], t0);
    EXPECT_DOUBLE_EQ(w->eventTimes[1], t0 + 100 / sr);
    EXPECT_DOUBLE_EQ(w->eventTimes[2], t0 + 100 / sr);
    EXPECT_DOUBLE_EQ(w->vizTime(), t0 + 100 / sr);
    // Equal offsets keep their order: the newer automation value is the one in force.
    EXPECT_DOUBLE_EQ(w->getExtParam(1)->getNormalizedValue(), 0.6);

    w->process(stereoBlock(inPtr, outPtr, 600));
    EXPECT_EQ(w->eventTimes.size(), 3u) << "the event beyond the block was dropped";
    EXPECT_DOUBLE_EQ(w->getExtParam(1)->getNormalizedValue(), 0.6);
}

TEST(WrapperProcess, EventsOutsideTheListAndOfOtherTypesChangeNothing)
{
    auto w = CTestWrapper::make();
    const Values before = w->values("modPlinkar.ingain");
    for (std::int32_t index : { -1, 5 })
        w->queueEvent({ 0, CAudioEvent::kParam, index, 1.0 });
    w->queueEvent({ 0, 7, 1, 1.0 });
    Values in(128, 0.0), out(128, 0.0);
    void* inPtr[2] = { in.data(), in.data() + 64 };
    void* outPtr[2] = { out.data(), out.data() + 64 };
    w->process(stereoBlock(inPtr, outPtr, 64));
    EXPECT_EQ(w->values("modPlinkar.ingain"), before);
}

// A host that flushes parameters with blocks of no samples still gets them applied, and the
// queue does not grow.
TEST(WrapperProcess, ABlockWithoutSamplesAppliesItsEvents)
{
    auto w = CTestWrapper::make();
    for (int i = 0; i < 3 * CAudioWrapper::kEventCapacity; ++i)
        w->queueEvent({ 0, CAudioEvent::kParam, 4, 1.0 });
    EXPECT_EQ(w->getDroppedEventCount(), std::uint32_t(2 * CAudioWrapper::kEventCapacity));
    w->process(stereoBlock(nullptr, nullptr, 0));
    EXPECT_EQ(w->values("modPlinkar.residue"), Values { 1.0 });
    EXPECT_TRUE(w->queueEvent({ 0, CAudioEvent::kParam, 4, 0.0 })) << "the queue was emptied";
}

// The host passes more output channels than were agreed, a missing input channel and a null
// output pointer: extra outputs are zeroed, nothing is written out of bounds, missing input
// reads as silence (carrying only the denormal noise).
TEST(WrapperProcess, HostChannelsAreBoundedByTheLayout)
{
    auto w = CTestWrapper::make();
    constexpr std::int32_t n = 256, hostOutputs = 25;
    Values in(n, 0.5);
    std::vector<Values> out(hostOutputs, Values(n + 1, 7.0));
    void* inPtr[1] = { in.data() };
    void* outPtr[hostOutputs];
    for (std::int32_t c = 0; c < hostOutputs; ++c)
        outPtr[c] = out[std::size_t(c)].data();
    outPtr[1] = nullptr;
    CAudioHostBlock block;
    block.input = { inPtr, 1, true, false };
    block.output = { outPtr, hostOutputs, true, false };
    block.sampleCount = n;
    for (int i = 0; i < 8; ++i)
        w->process(block);
    for (std::int32_t c = 2; c < hostOutputs; ++c) {
        EXPECT_EQ(*std::max_element(out[std::size_t(c)].begin(), out[std::size_t(c)].end() - 1), 0.0) << c;
        EXPECT_EQ(out[std::size_t(c)][n], 7.0) << "written past the block";
    }
    EXPECT_NE(out[0][n - 1], 0.0);
}

TEST(WrapperProcess, SilenceArrivesAsTinyNoise)
{
    auto w = CTestWrapper::make();
    constexpr std::int32_t n = 512;
    Values out(2 * n, 1.0);
    void* outPtr[2] = { out.data(), out.data() + n };
    CAudioHostBlock block;
    block.output = { outPtr, 2, true, false };
    block.sampleCount = n;
    double largest = 0.0;
    bool anyNonZero = false;
    for (int i = 0; i < 8; ++i) {
        w->process(block);
        for (double v : out) {
            largest = std::max(largest, std::fabs(v));
            anyNonZero = anyNonZero || v != 0.0;
        }
    }
    EXPECT_TRUE(anyNonZero);
    EXPECT_LT(largest, 1e-11);
}

// Once every input has been silent for longer than the latency plus the tail (1667 + 17640
// samples), the graphs rest: exact zeros, reported as such, while events still apply; input
// that returns wakes them. The host's silence flags count as silence whatever the buffer holds.
TEST(WrapperProcess, LongSilenceRestsTheGraphsUntilInputReturns)
{
    constexpr std::int32_t n = 512;
    constexpr std::int32_t wakingBlocks = (1667 + 17640 + n - 1) / n;
    for (const bool flagged : { false, true }) {
        SCOPED_TRACE(flagged ? "flagged silent" : "zeros");
        auto w = CTestWrapper::make();
        Values in(2 * n, 0.5), out(2 * n, 7.0);
        void* inPtr[2] = { in.data(), in.data() + n };
        void* outPtr[2] = { out.data(), out.data() + n };
        CAudioHostBlock block = stereoBlock(inPtr, outPtr, n);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(w->process(block));

        if (flagged)
            block.input.silenceFlags = 3;
        else
            std::fill(in.begin(), in.end(), 0.0);
        std::int32_t working = 0;
        while (!w->process(block) && working <= wakingBlocks)
            ++working;
        EXPECT_EQ(working, wakingBlocks);

        w->queueEvent({ 10, CAudioEvent::kParam, 2, 0.25 });
        std::fill(out.begin(), out.end(), 7.0);
        EXPECT_TRUE(w->process(block));
        for (const double v : out)
            ASSERT_EQ(v, 0.0);
        EXPECT_DOUBLE_EQ(w->getExtParam(2)->getNormalizedValue(), 0.25);

        block.input.silenceFlags = 0;
        std::fill(in.begin(), in.end(), 0.5);
        double largest = 0.0;
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(w->process(block));
            largest = std::max(largest, *std::max_element(out.begin(), out.end()));
        }
        EXPECT_GT(largest, 0.1);
    }
}

// Offline, the denormal noise starts from one seed at every resume, so two renders of the
// same input are equal bit for bit; realtime instances each have noise of their own.
TEST(WrapperProcess, OfflineRendersAreEqualBitForBit)
{
    Values x = sine(4 * 512, 1.5, 0.011);
    std::fill(x.begin() + 512, x.end(), 0.0);
    const auto render = [&](bool offline) {
        auto w = CTestWrapper::make();
        w->suspend();
        w->setOffline(offline);
        EXPECT_EQ(messageOf(w->resume()), "");
        return w->run({ x, x }, 512, true, false);
    };
    EXPECT_EQ(render(true), render(true));
    EXPECT_NE(render(false), render(false));
}

// The notice is for a latency the host has not taken up: not the one the plug-in starts with,
// nor one that comes back to what the host has; the host's query takes it up.
TEST(WrapperProcess, LatencyHandShake)
{
    auto w = CTestWrapper::make();
    // Without inputs the graph has no latency: the way a host's layout changes it here.
    const auto layOut = [&](std::int32_t inputs) {
        w->suspend();
        w->setChannelCounts(inputs, 0, 2);
        EXPECT_EQ(messageOf(w->resume()), "");
        return w->values("host-latency-change");
    };
    EXPECT_EQ(w->values("host-latency-change"), Values { 0.0 }) << "the starting latency is no change";
    EXPECT_EQ(layOut(0), Values { 1.0 });
    EXPECT_EQ(layOut(2), Values { 0.0 }) << "back at the starting latency, before the host took any";
    EXPECT_EQ(layOut(0), Values { 1.0 });
    EXPECT_EQ(w->getLatencySamples(), 0);
    EXPECT_EQ(w->values("host-latency-change"), Values { 0.0 }) << "taken up by the host";
    EXPECT_EQ(layOut(2), Values { 1.0 }) << "the starting latency differs from what the host took up";
    EXPECT_EQ(layOut(0), Values { 0.0 });
    EXPECT_EQ(layOut(2), Values { 1.0 });
    EXPECT_EQ(w->getLatencySamples(), 1667);
    EXPECT_EQ(w->values("host-latency-change"), Values { 0.0 });
    w->set("host-latency-change", 0.5);
    w->getLatencySamples();
    EXPECT_EQ(w->values("host-latency-change"), Values { 0.5 }) << "a second query changes nothing";
}

// Two instances side by side keep their own parameters, noise and processing state.
TEST(WrapperProcess, InstancesAreIndependent)
{
    auto a = CTestWrapper::make();
    auto b = CTestWrapper::make();
    a->queueEvent({ 0, CAudioEvent::kParam, 0, 1.0 }); // bypass only on a
    const Values x = sine(4 * 512, 1.5, 0.011);
    const std::vector<Values> ya = a->run({ x, x }, 512, true, false);
    const std::vector<Values> yb = b->run({ x, x }, 512, true, false);
    EXPECT_EQ(a->values("bypass-enable"), Values { 1.0 });
    EXPECT_EQ(b->values("bypass-enable"), Values { 0.0 });
    EXPECT_LT(maxDifference(yb[0], model(x)), 1e-9);
    EXPECT_GT(maxDifference(ya[0], yb[0]), 0.01);
}

// Blocks with host automation on every parameter, after warm-up, take nothing from the
// system heap.
TEST(WrapperRealtime, SteadyStateBlocksWithEventsDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    auto w = CTestWrapper::make();
    constexpr std::int32_t n = 512;
    Values in(2 * n), out(2 * n);
    for (std::int32_t i = 0; i < 2 * n; ++i)
        in[std::size_t(i)] = std::sin(0.01 * i);
    void* inPtr[2] = { in.data(), in.data() + n };
    void* outPtr[2] = { out.data(), out.data() + n };
    auto block = [&](int k) {
        for (std::int32_t p = 1; p < 5; ++p) {
            w->queueEvent({ 0, CAudioEvent::kParam, p, 0.25 + 0.05 * (k % 5) });
            w->queueEvent({ 256, CAudioEvent::kParam, p, 0.5 + 0.05 * (k % 3) });
        }
        w->process(stereoBlock(inPtr, outPtr, n));
    };
    for (int k = 0; k < 64; ++k)
        block(k);
    w->eventTimes.reserve(10000);
    // Counted on this thread, the audio thread: workers (the library's, or ones an earlier test
    // left winding down) may allocate meanwhile.
    heaphooks::startCountingThisThread();
    for (int k = 0; k < 200; ++k)
        block(k);
    EXPECT_EQ(heaphooks::stopCounting(), 0);
}

// Resume readies everything the first blocks take: the graphs' buffers come from lists its
// one-sample tick filled, whatever the block length, and the first automation's crossfades
// find their second module instances and buffers made. So the very first blocks, plain or
// changing every host parameter (bypass included), take nothing from the system heap.
TEST(WrapperRealtime, FirstBlocksAfterResumeDoNotAllocate)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    constexpr std::int32_t n = 1000;
    Values in(2 * n, 0.5), out(2 * n);
    void* inPtr[2] = { in.data(), in.data() + n };
    void* outPtr[2] = { out.data(), out.data() + n };
    for (const bool automated : { false, true }) {
        SCOPED_TRACE(automated ? "automated" : "plain");
        auto w = CTestWrapper::make();
        w->eventTimes.reserve(1000);
        heaphooks::startCountingThisThread();
        std::int32_t k = 0;
        for (const std::int32_t length : { 1000, 64, 512, 300 }) {
            ++k;
            if (automated) {
                w->queueEvent({ length / 2, CAudioEvent::kParam, 0, double(k % 2) });
                for (std::int32_t p = 1; p < 5; ++p)
                    w->queueEvent({ length / 2, CAudioEvent::kParam, p, 0.3 + 0.1 * k });
            }
            w->process(stereoBlock(inPtr, outPtr, length));
        }
        EXPECT_EQ(heaphooks::stopCounting(), 0);
        EXPECT_EQ(w->eventTimes.size(), automated ? 20u : 0u);
    }
}

// Automation while a host notification and a deferred task wait for delivery: the audio
// thread (this one) leaves both to the collector's delivery worker and takes nothing from
// the system heap.
TEST(WrapperRealtime, AutomationWithDeliveryPendingDoesNotAllocate)
{
    CGatedReceiver pending; // outlives the instance, whose worker may call it
    auto w = CTestWrapper::make();
    constexpr std::int32_t n = 512;
    Values in(2 * n, 0.25), out(2 * n);
    void* inPtr[2] = { in.data(), in.data() + n };
    void* outPtr[2] = { out.data(), out.data() + n };
    auto block = [&](int k) {
        w->queueEvent({ 0, CAudioEvent::kParam, 1, 0.25 + 0.05 * (k % 5) });
        w->process(stereoBlock(inPtr, outPtr, n));
    };
    for (int k = 0; k < 64; ++k)
        block(k);
    w->eventTimes.reserve(1000);

    pending.close();
    CAudioParamCollector& collector = *w->getParamCollector();
    collector.queueExtParamChange(&pending, 4, 1.0);
    collector.queueDeferredTask(&pending);
    heaphooks::startCountingThisThread();
    for (int k = 0; k < 32; ++k)
        block(k);
    const long allocations = heaphooks::stopCounting();
    pending.open();

    if (heaphooks::available()) {
        EXPECT_EQ(allocations, 0);
    }
    ASSERT_TRUE(pending.waitFinished(2));
    const auto calls = pending.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].isTask);
    EXPECT_TRUE(calls[1].isTask);
    for (const auto& call : calls)
        EXPECT_NE(call.thread, std::this_thread::get_id());
}

} // namespace

} // namespace zel::test
