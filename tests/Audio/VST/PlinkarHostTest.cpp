// The built bundle as hosts use it: the VST3 call order with real-time blocks from the first
// one, what the host sees of its own changes and of the plug-in's, and what a host may send.

#include "PlinkarBundleSupport.h"

#include "support/HeapHooks.h"
#include "support/ChunkedStream.h"

#include "Audio/AudioPreset.h"
#include "Core/ByteBuffer.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

#include <malloc.h>

#include <limits>
#include <thread>

using namespace plinkartest;
using zel::test::CChunkedStream;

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

// System-heap calls of the audio thread over the first blocks of a fresh instance, in the
// host's call order: on the thread that set the instance up, or on a thread of its own that
// has never called into the plug-in, as a host's audio thread.
template <typename Sample>
long firstBlockAllocations(IPluginFactory& factory, CRecordingHandler& handler, int32 channels, bool automated,
                           bool freshThread = false)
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
    long allocations = -1;
    auto runBlocks = [&] {
        heaphooks::startCountingThisThread();
        std::int32_t k = 0;
        for (const int32 length : { 1024, 64, 512, 300 }) {
            ProcessData data = buffers.block(length, k++ == 0 ? first : none);
            plugin.processor->process(data);
        }
        allocations = heaphooks::stopCounting();
    };
    if (freshThread)
        std::thread(runBlocks).join();
    else
        runBlocks();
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

// The memory a thread frees is kept near it for its own next requests; a host's audio thread
// that joins late must still find the blocks the set-up left free.
TEST_F(PlinkarHost, AFreshAudioThreadTakesNothingFromTheSystemHeap)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator replaces the hooks";
    for (const bool automated : { false, true }) {
        SCOPED_TRACE(automated ? "automated" : "not automated");
        EXPECT_EQ(firstBlockAllocations<float>(*factory, handler, 2, automated, true), 0);
        EXPECT_EQ(firstBlockAllocations<double>(*factory, handler, 2, automated, true), 0);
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

// --- What the host sees

plinkar::CMemoryStream saveState(CInstance& plugin)
{
    plinkar::CMemoryStream state;
    EXPECT_EQ(plugin.component->getState(&state), kResultOk);
    return state;
}

// A state load changes the controller's values quietly and asks the host to re-read them;
// the selected program comes back with it, also from a host stream that delivers a few
// bytes per call.
TEST_F(PlinkarHost, AStateLoadIsQuietAndBringsBackTheProgram)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    ASSERT_EQ(controller.setParamNormalized(kProgramId, 5.0 / 6.0), kResultTrue);
    ASSERT_EQ(controller.setParamNormalized(2, 0.25), kResultTrue);
    const plinkar::CMemoryStream saved = saveState(plugin);
    std::vector<ParamValue> values;
    for (ParamID id = 0; id < ParamID(kExtParamCount); ++id)
        values.push_back(controller.getParamNormalized(id));

    for (const int32 piece : { 1 << 20, 7, 1 }) {
        SCOPED_TRACE(piece);
        ASSERT_EQ(controller.setParamNormalized(kProgramId, 1.0 / 6.0), kResultTrue);
        ASSERT_EQ(controller.setParamNormalized(2, 0.75), kResultTrue);
        plugin.pumpRunLoop();
        handler.clear();
        CChunkedStream stream(saved.data(), piece);
        {
            const CRecordingHandler::CCall call(handler);
            ASSERT_EQ(plugin.component->setState(&stream), kResultOk);
        }
        EXPECT_TRUE(handler.calls.empty());
        plugin.pumpRunLoop();
        EXPECT_EQ(handler.calls, std::vector<std::string> { "restart " + std::to_string(kParamValuesChanged) });
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(kProgramId), 5.0 / 6.0);
        for (ParamID id = 0; id < ParamID(kExtParamCount); ++id)
            EXPECT_DOUBLE_EQ(controller.getParamNormalized(id), values[id]) << id;
        EXPECT_EQ(saveState(plugin).data(), saved.data()) << "saved back unchanged";
    }
}

// The state's block, opened for editing and packed again.
struct CStateBlock {
    explicit CStateBlock(const std::vector<char>& state)
    {
        zel::CMemoryReader reader(state.data(), std::int32_t(state.size()));
        ok = !reader.readCompressedData(contents, zel::kPresetBlockTag, zel::CAudioPreset::kMaxBlockSize);
    }
    std::vector<char> pack() const
    {
        zel::CWriteSeqBuffer out;
        EXPECT_EQ(out.writeCompressedData(contents, zel::kPresetBlockTag), nullptr);
        zel::CByteBuffer bytes;
        EXPECT_EQ(out.moveTo(bytes), nullptr);
        return std::vector<char>(bytes.getData(), bytes.getData() + bytes.getSize());
    }
    // The preset part alone, with `extra` unknown entries added.
    bool rewritePreset(std::int32_t extra, const char* names)
    {
        zel::CMemoryReader reader(contents.getData(), std::int32_t(contents.getSize()));
        zel::CAudioPreset preset;
        if (preset.read(reader))
            return false;
        const zel::CByteBuffer value = preset.entries.begin()->value;
        for (std::int32_t i = 0; i < extra; ++i)
            preset.entries[zel::CString::concat(names, zel::CString::fromInt(i))] = value;
        zel::CWriteSeqBuffer out;
        return !preset.write(out) && !out.moveTo(contents);
    }
    // Replaces the first double `from` after the name `key` by `to`.
    bool replaceValue(const char* key, double from, double to)
    {
        std::string bytes(contents.getData(), contents.getData() + contents.getSize());
        const std::size_t at = bytes.find(key);
        const std::string pattern(reinterpret_cast<const char*>(&from), sizeof from);
        const std::size_t value = at == std::string::npos ? at : bytes.find(pattern, at);
        if (value == std::string::npos)
            return false;
        std::memcpy(contents.getData() + value, &to, sizeof to);
        return true;
    }

    zel::CByteBuffer contents;
    bool ok = false;
};

// A state with a value that is not a number is refused whole: nothing changes, nothing
// reaches the host.
TEST_F(PlinkarHost, AStateWithValuesThatAreNotFiniteIsRefused)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    ASSERT_EQ(controller.setParamNormalized(0, 1.0), kResultTrue); // bypass on: a stored 1.0
    CStateBlock block(saveState(plugin).data());
    ASSERT_TRUE(block.ok);
    ASSERT_TRUE(block.replaceValue("bypass-enable", 1.0, std::numeric_limits<double>::quiet_NaN()));
    const std::vector<char> damaged = block.pack();
    ASSERT_TRUE(block.replaceValue("bypass-enable", std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()));
    for (const std::vector<char>& bytes : { damaged, block.pack() }) {
        ASSERT_EQ(controller.setParamNormalized(0, 0.0), kResultTrue);
        handler.clear();
        plinkar::CMemoryStream stream(bytes);
        EXPECT_EQ(plugin.component->setState(&stream), kResultFalse);
        plugin.pumpRunLoop();
        EXPECT_TRUE(handler.calls.empty());
        EXPECT_EQ(controller.getParamNormalized(0), 0.0);
    }
}

// Unknown names in a state make nothing: once the first such load has warmed the caches,
// loading states with new unknown names takes no more memory. A state with more entries than
// the instance can use, even with a margin for other versions, is refused.
TEST_F(PlinkarHost, UnknownNamesInAStateCostNothing)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    const plinkar::CMemoryStream plain = saveState(plugin);
    auto load = [&](std::int32_t extra, const char* names, tresult expected) {
        CStateBlock block(plain.data());
        ASSERT_TRUE(block.ok);
        ASSERT_TRUE(block.rewritePreset(extra, names));
        plinkar::CMemoryStream stream(block.pack());
        EXPECT_EQ(plugin.component->setState(&stream), expected) << extra;
    };
    load(200, "warm-", kResultOk);
    const std::size_t before = mallinfo2().uordblks;
    for (const char* names : { "a-", "b-", "c-" })
        load(200, names, kResultOk);
    load(5000, "d-", kResultFalse);
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + (1u << 20)) << "grew by " << (after - before) << " bytes";
}

// --- What a host may send

TEST_F(PlinkarHost, SetUpRefusesRatesAndBlockSizesBeyondReason)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int32> refused[] = {
        { -44100.0, 512 }, { -96000.0, 512 }, { 0.0, 512 }, { nan, 512 },     { inf, 512 },
        { 999.0, 512 },    { 1536001.0, 512 }, { 44100.0, 0 }, { 44100.0, -1 }, { 44100.0, 1 << 30 },
    };
    for (const auto& [rate, block] : refused) {
        ProcessSetup setup { kRealtime, kSample32, block, rate };
        EXPECT_EQ(plugin.processor->setupProcessing(setup), kResultFalse) << rate << " Hz, " << block;
    }
    ProcessSetup oddSize { kRealtime, 7, 512, kRate };
    EXPECT_EQ(plugin.processor->setupProcessing(oddSize), kResultFalse);
    for (const double rate : { 1000.0, 1536000.0 }) {
        ProcessSetup setup { kRealtime, kSample32, 512, rate };
        EXPECT_EQ(plugin.processor->setupProcessing(setup), kResultOk) << rate;
    }
    // A good set-up after all of them works as ever.
    std::vector<double> impulse(4096, 0.0);
    impulse[100] = 0.25;
    plugin.startProcessing(kSample32);
    const auto out = plugin.run<float>(impulse, 512);
    EXPECT_EQ(firstAbove(out[0], 0.125), long(100 + kLatency));
    plugin.processor->setProcessing(0);
}

// Values that are not finite, from the controller or from automation, are ignored.
TEST_F(PlinkarHost, ValuesThatAreNotFiniteAreIgnored)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    IEditController& controller = *plugin.controller;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(controller.setParamNormalized(2, 0.4), kResultTrue);
    for (const double bad : { nan, inf, -inf }) {
        EXPECT_EQ(controller.setParamNormalized(2, bad), kResultFalse);
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), 0.4);
    }
    plugin.startProcessing(kSample32);
    plinkar::CParameterChanges changes;
    int32 index = 0;
    IParamValueQueue* hardness = changes.addParameterData(2, index);
    hardness->addPoint(0, 0.6, index);
    hardness->addPoint(100, nan, index);
    IParamValueQueue* bypass = changes.addParameterData(0, index);
    bypass->addPoint(0, inf, index);
    plugin.run<float>(std::vector<double>(512, 0.0), 512, 2, &changes);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), 0.6);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(0), 0.0);
    plugin.processor->setProcessing(0);
}

// A block without an input bus leaves no stale samples: its outputs are silent and flagged.
TEST_F(PlinkarHost, ABlockWithoutInputsWritesSilence)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample64);
    CHostBuffers<double> buffers(2, 256, 0.5);
    plinkar::CParameterChanges none;
    ProcessData data = buffers.block(256, none);
    data.numInputs = 0;
    data.inputs = nullptr;
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    for (const auto& channel : buffers.out)
        EXPECT_EQ(*std::max_element(channel.begin(), channel.end()), 0.0);
    EXPECT_EQ(buffers.outBus.silenceFlags, 3u);
    plugin.processor->setProcessing(0);
}

// Silent input outlasting the latency and the tail gives outputs of exact zeros flagged
// silent, as a host's silence check expects; input that returns clears the flags.
TEST_F(PlinkarHost, LongSilenceIsFlaggedSilent)
{
    CInstance plugin(*factory, handler);
    ASSERT_TRUE(plugin.ready());
    plugin.startProcessing(kSample32);
    constexpr int32 n = 4096;
    CHostBuffers<float> buffers(2, n, 0.0);
    plinkar::CParameterChanges none;
    for (int block = 0; block < 5; ++block) {
        ProcessData data = buffers.block(n, none);
        EXPECT_EQ(plugin.processor->process(data), kResultOk);
        EXPECT_EQ(buffers.outBus.silenceFlags, 0u) << block;
    }
    ProcessData data = buffers.block(n, none);
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    EXPECT_EQ(buffers.outBus.silenceFlags, 3u);
    for (const auto& channel : buffers.out)
        for (const float v : channel)
            ASSERT_EQ(v, 0.0f);

    buffers.in[0][0] = 0.5f;
    data = buffers.block(n, none);
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    EXPECT_EQ(buffers.outBus.silenceFlags, 0u);
    plugin.processor->setProcessing(0);
}

} // namespace
