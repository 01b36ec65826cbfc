// The built bundle as hosts use it: the VST3 call order with real-time blocks from the first
// one, what the host sees of its own changes and of the plug-in's, and what a host may send.

#include "PlinkarBundleSupport.h"

#include "audio/ClipperHeapHooks.h"

#include <limits>

using namespace plinkartest;

namespace {

// Host buffers for blocks of one sample format: `channels` pointers each way over buffers
// of `length` samples, filled with a constant input.
template <typename Sample>
class CHostBuffers {
public:
    CHostBuffers(int32 channels, int32 length, double input)
        : in(std::size_t(channels), std::vector<Sample>(std::size_t(length), Sample(input)))
        , out(std::size_t(channels), std::vector<Sample>(std::size_t(length), Sample(9.0)))
    {
        for (int32 c = 0; c < channels; ++c) {
            inPointers.push_back(in[std::size_t(c)].data());
            outPointers.push_back(out[std::size_t(c)].data());
        }
        inBus.numChannels = outBus.numChannels = channels;
        if constexpr (sizeof(Sample) == 8) {
            inBus.channelBuffers64 = inPointers.data();
            outBus.channelBuffers64 = outPointers.data();
        } else {
            inBus.channelBuffers32 = inPointers.data();
            outBus.channelBuffers32 = outPointers.data();
        }
    }

    ProcessData block(int32 length, IParameterChanges& changes, int32 mode = kRealtime)
    {
        ProcessData data {};
        data.processMode = mode;
        data.symbolicSampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;
        data.numSamples = length;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        return data;
    }

    std::vector<std::vector<Sample>> in, out;
    AudioBusBuffers inBus {}, outBus {};

private:
    std::vector<Sample*> inPointers, outPointers;
};

// Automation of every external parameter, at the middle of a block.
void automateAll(plinkar::CParameterChanges& changes, int32 offset, double value)
{
    for (ParamID id = 0; id < ParamID(kExtParamCount); ++id) {
        int32 index = 0;
        changes.addParameterData(id, index)->addPoint(offset, id == 0 ? 1.0 : value, index);
    }
}

// System-heap calls of this thread over the first blocks of a fresh instance, in the host's
// call order.
template <typename Sample>
long firstBlockAllocations(IPluginFactory& factory, CRecordingHandler& handler, int32 channels, bool automated)
{
    CInstance plugin(factory, handler);
    EXPECT_TRUE(plugin.ready());
    if (!plugin.ready())
        return -1;
    plugin.startProcessing(sizeof(Sample) == 8 ? kSample64 : kSample32, kRealtime, channels);
    CHostBuffers<Sample> buffers(channels, 1024, 0.5);
    plinkar::CParameterChanges first, none;
    if (automated)
        automateAll(first, 200, 0.3);
    heaphooks::startCountingThisThread();
    std::int32_t k = 0;
    for (const int32 length : { 1024, 64, 512, 300 }) {
        ProcessData data = buffers.block(length, k++ == 0 ? first : none);
        plugin.processor->process(data);
    }
    const long allocations = heaphooks::stopCounting();
    plugin.processor->setProcessing(0);
    return allocations;
}

class PlinkarHost : public PlinkarBundle {};

TEST_F(PlinkarHost, TheFirstBlocksTakeNothingFromTheSystemHeap)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    // The hooks see the bundle's calls: a state takes memory.
    {
        CInstance plugin(*factory, handler);
        ASSERT_TRUE(plugin.ready());
        plinkar::CMemoryStream state;
        heaphooks::startCountingThisThread();
        plugin.component->getState(&state);
        ASSERT_GT(heaphooks::stopCounting(), 0);
    }
    for (const int32 channels : { 1, 2 })
        for (const bool automated : { false, true }) {
            SCOPED_TRACE(std::to_string(channels) + (automated ? " channels, automated" : " channels"));
            EXPECT_EQ(firstBlockAllocations<float>(*factory, handler, channels, automated), 0);
            EXPECT_EQ(firstBlockAllocations<double>(*factory, handler, channels, automated), 0);
        }
}

// Stereo was agreed; the host passes one channel each way. The missing input reads as
// silence, nothing is laid out anew on the audio thread, and the next full block has both.
TEST_F(PlinkarHost, FewerChannelsThanAgreedReadAsSilence)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    CHostBuffers<float> narrow(1, 4096, 0.0), wide(2, 4096, 0.0);
    narrow.in[0][100] = 0.25f;
    wide.in[0][100] = wide.in[1][100] = 0.25f;
    plinkar::CParameterChanges none;
    heaphooks::startCountingThisThread();
    ProcessData data = narrow.block(4096, none);
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    if (heaphooks::available()) {
        EXPECT_EQ(heaphooks::stopCounting(), 0);
    }
    heaphooks::stopCounting();
    std::vector<double> out(narrow.out[0].begin(), narrow.out[0].end());
    EXPECT_EQ(firstAbove(out, 0.125), long(100 + kLatency));

    data = wide.block(4096, none);
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    for (const auto& channel : wide.out) {
        std::vector<double> samples(channel.begin(), channel.end());
        EXPECT_EQ(firstAbove(samples, 0.125), long(100 + kLatency));
    }
    plugin.processor->setProcessing(0);
}

// A block whose process mode differs from the set-up only marks the change: the parameters
// and settings it touches are the main thread's, which applies it at its next call.
TEST_F(PlinkarHost, AChangedProcessModeWaitsForTheMainThread)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32, kRealtime);
    CHostBuffers<float> buffers(2, 512, 0.25);
    plinkar::CParameterChanges none;
    for (const int32 mode : { kOffline, kPrefetch, kRealtime, kOffline }) {
        SCOPED_TRACE(mode);
        heaphooks::startCountingThisThread();
        for (int k = 0; k < 4; ++k) {
            ProcessData data = buffers.block(512, none, mode);
            EXPECT_EQ(plugin.processor->process(data), kResultOk);
        }
        EXPECT_EQ(heaphooks::stopCounting(), 0);
        EXPECT_EQ(plugin.processor->getLatencySamples(), kLatency); // a main-thread call
    }
    plugin.processor->setProcessing(0);
}

} // namespace
