// Memory that runs out while a host sets the plug-in up: each allocation of the set-up (the
// instance's build, the bus arrangement, the processing set-up, the activation and the start of
// processing) fails in turn, alone or with every one after it, as when the heap is exhausted.
// Nothing crashes. A set-up that cannot build the instance or its audio graph is refused by one
// of the host's calls, with the reason in the log; the instance never runs a half-built graph
// (its blocks are silence), and with memory back the host's next try either works, with the
// output of an instance that never ran out, or is refused again.

#include "Audio/VST/AudioWrapperVST3.h"
#include "Core/Log.h"
#include "Core/ZelMemAllocator.h"
#include "support/AllocationFailure.h"
#include "support/Conversions.h"
#include "support/LogCapture.h"
#include "support/ProductTestApp.h"
#include "support/StandardErrorCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using namespace vst;

constexpr int32 kBlock = 512;
constexpr int kBlocks = 5; // past the latency of 1667 samples

// One instance in the hands of a host: the set-up's calls in the host's order, then blocks.
class CHostedInstance {
public:
    enum Step { kInitialize, kBuses, kSetup, kActivate, kProcessing, kDone };

    // Null when not even the instance could be made.
    static std::unique_ptr<CHostedInstance> make()
    {
        FUnknown* unknown = CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown)
            return nullptr;
        auto instance = std::unique_ptr<CHostedInstance>(new CHostedInstance(*unknown));
        unknown->release();
        return instance;
    }

    ~CHostedInstance()
    {
        if (next > kProcessing)
            processor->setProcessing(0);
        if (next > kActivate)
            component->setActive(0);
        if (next > kInitialize)
            component->terminate();
        processor->release();
        EXPECT_EQ(component->release(), 0u);
    }
    CHostedInstance(const CHostedInstance&) = delete;
    CHostedInstance& operator=(const CHostedInstance&) = delete;

    // The set-up from the step the last one stopped at; false when a call refused it (the
    // host then stops there).
    bool setUp()
    {
        for (; next < kDone; next = Step(next + 1)) {
            if (call(next) != kResultOk)
                return false;
        }
        return true;
    }
    Step stoppedAt() const { return next; }
    IAudioProcessor& audioProcessor() { return *processor; }

    // Blocks of a sine at -6 dBFS: the output's samples, every channel in turn.
    std::vector<float> run(int blocks = kBlocks)
    {
        std::vector<float> in(kBlock), outLeft(kBlock), outRight(kBlock), output;
        float* inputs[] = { in.data(), in.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };
        AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;
        for (int b = 0; b < blocks; ++b) {
            for (int32 i = 0; i < kBlock; ++i)
                in[std::size_t(i)] = float(0.5 * std::sin(0.05 * double(b * kBlock + i)));
            outLeft.assign(kBlock, 9.0f); // must be overwritten
            outRight.assign(kBlock, 9.0f);
            ProcessData data {};
            data.processMode = kOffline;
            data.symbolicSampleSize = kSample32;
            data.numSamples = kBlock;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            EXPECT_EQ(processor->process(data), kResultOk);
            output.insert(output.end(), outLeft.begin(), outLeft.end());
            output.insert(output.end(), outRight.begin(), outRight.end());
        }
        return output;
    }

private:
    explicit CHostedInstance(FUnknown& unknown)
    {
        unknown.queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component));
        unknown.queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor));
    }

    tresult call(Step step)
    {
        SpeakerArrangement stereo = arrangement::kStereo, stereoOut = arrangement::kStereo;
        ProcessSetup setup { kOffline, kSample32, kBlock, 44100.0 };
        switch (step) {
        case kInitialize: return component->initialize(nullptr);
        case kBuses: return processor->setBusArrangements(&stereo, 1, &stereoOut, 1);
        case kSetup: return processor->setupProcessing(setup);
        case kActivate: return component->setActive(1);
        case kProcessing: return processor->setProcessing(1);
        case kDone: break;
        }
        return kResultOk;
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    Step next = kInitialize;
};

bool isSilent(const std::vector<float>& samples)
{
    for (float v : samples)
        if (v != 0.0f)
            return false;
    return true;
}

TEST(GraphBuildOutOfMemory, ASetUpThatRunsOutIsRefusedAndTheNextOneWorks)
{
    ensureProduct();
    std::vector<float> reference;
    {
        const auto plugin = CHostedInstance::make();
        ASSERT_TRUE(plugin && plugin->setUp());
        reference = plugin->run();
        ASSERT_FALSE(isSilent(reference));
    }
    const std::uint64_t count = allocationsOf([] { CHostedInstance::make()->setUp(); });
    ASSERT_GT(count, 100u);

    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (andLater ? " and later" : " alone"));
            const CUserLogCapture log;
            std::unique_ptr<CHostedInstance> plugin;
            bool accepted = false;
            {
                CAllocationFailure failure(n, andLater);
                plugin = CHostedInstance::make();
                accepted = plugin && plugin->setUp();
            }
            if (!plugin)
                continue;
            if (!accepted) {
                // With every later allocation failing, the log's own copy of a line fails too.
                if (!andLater) {
                    ASSERT_FALSE(log.lines().empty()) << "the log says why";
                    // A refused build says first, in words, that memory ran out.
                    if (plugin->stoppedAt() == CHostedInstance::kInitialize) {
                        const std::string first = log.lines().front();
                        EXPECT_TRUE(first.rfind("The plug-in", 0) == 0 && first.find(": memory ran out") != std::string::npos)
                            << "the first line was to say that the plug-in was not built because memory ran out: "
                            << first;
                    }
                }
                if (plugin->stoppedAt() > CHostedInstance::kInitialize) {
                    EXPECT_TRUE(isSilent(plugin->run())) << "refused at step " << plugin->stoppedAt();
                }
                if (!plugin->setUp()) {
                    // An instance that could not be built stays refused; its graph alone is
                    // built again.
                    EXPECT_EQ(plugin->stoppedAt(), CHostedInstance::kInitialize);
                    continue;
                }
            }
            EXPECT_EQ(plugin->run(), reference);
        }
    }
}

// Each file below a folder, with its size and time of change.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> filesBelow(const std::string& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = { entry.file_size(), entry.last_write_time() };
    return files;
}

// VST3 lets a host start and stop processing on its processing thread, which must touch no
// file. After each set-up that ran out of memory, the processing thread starts processing, runs
// a block and stops, with no memory at all: whatever that refuses or logs, no file below the
// settings folder (where the user's log lies) changes and nothing reaches standard error until
// the main thread's next call from the host, which writes the problem lines.
TEST(GraphBuildOutOfMemory, TheProcessingThreadTouchesNoFileAndItsProblemsWaitForTheMainThread)
{
    ensureProduct();
    const std::string settings = std::getenv("XDG_CONFIG_HOME");
    openUserLog("Maker", "Group", "Product");
    const std::string logFile = str(userLogFilePath());
    CStandardErrorCatch standardError;
    const std::uint64_t count = allocationsOf([] { CHostedInstance::make()->setUp(); });
    int logged = 0;
    for (const std::uint64_t n : failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        std::unique_ptr<CHostedInstance> plugin;
        {
            CLogCapture quiet;
            CAllocationFailure failure(n, false);
            plugin = CHostedInstance::make();
            if (plugin)
                plugin->setUp();
        }
        if (!plugin || plugin->stoppedAt() == CHostedInstance::kInitialize)
            continue;
        std::filesystem::remove(logFile);
        const auto before = filesBelow(settings);
        const std::size_t errorBytes = standardError.size();
        CLogCapture log;
        std::thread([&] {
            CAllocationFailure failure(0, true);
            plugin->audioProcessor().setProcessing(1);
            plugin->run(1);
            plugin->audioProcessor().setProcessing(0);
        }).join();
        EXPECT_EQ(filesBelow(settings), before);
        EXPECT_EQ(standardError.size(), errorBytes);
        if (log.lines().empty())
            continue;
        ++logged;
        plugin->audioProcessor().getLatencySamples();
        EXPECT_TRUE(std::filesystem::exists(logFile)) << "the main thread writes what the processing thread logged";
        EXPECT_GT(standardError.size(), errorBytes);
    }
    EXPECT_GT(logged, 0) << "no set-up left the processing thread a problem to log";
    openUserLog(nullptr, nullptr, nullptr);
}

} // namespace
} // namespace zel::test
