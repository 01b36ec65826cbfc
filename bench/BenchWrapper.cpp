// One plug-in instance built from the product's data, run the way a host runs it: blocks of
// 512 stereo samples at 48 kHz, 32-bit separate buffers, hard (hardness 100 %), half (50 %)
// and soft (0 %), with and without host automation, and one instance per thread on up to four
// threads. "cpu" is the share of one core the instance takes (per thread: instances on several
// threads scale per core when it stays as with one). The "resent" runs play automation that
// holds still, as hosts do: every parameter's value in force comes again with every block,
// and should cost what the same settings cost without automation.

#include "BenchConfigHome.h"

#include "Audio/Converters/AudioParamCreators.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Audio/Wrapper/AudioWrapper.h"
#include "Audio/Wrapper/AudioWrapperCreators.h"
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "ProductClasses.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

using namespace zel;

namespace {

class CBenchWrapper final : public CAudioWrapper {
protected:
    void setHostParamValue(std::uint32_t, double) override {}
    void notifyProgramChange() override {}
    void hostBeginEdit(std::int32_t) override {}
    void hostEndEdit(std::int32_t) override {}
};

bool startProduct()
{
    static const bool started = [] {
        bench::useCallersOrOwnConfigHome();
        std::vector<const CCreatorTableRecord*> tables(productCreatorTables,
                                                       productCreatorTables + kProductCreatorTableCount);
        tables.push_back(audioParamCreators);
        tables.push_back(audioWrapperCreators);
        CError* error = startApplication(tables, productResources);
        destroyError(error);
        return error == nullptr;
    }();
    return started;
}

constexpr double kSampleRate = 48000.0;
constexpr std::int32_t kHardnessParam = 2;  // the host's index of "Hardness"

enum class Automation {
    kNone,
    kRamps,  // the gain and the hardness move
    kResent, // every parameter's value in force, again at the start of every block
};

void runBlocks(benchmark::State& state, Automation automation, double hardness)
{
    if (!startProduct()) {
        state.SkipWithError("start-up failed");
        return;
    }
    // Instances are built one at a time; they run side by side.
    static std::mutex building;
    std::unique_lock<std::mutex> lock(building);
    auto wrapper = std::make_unique<CBenchWrapper>();
    if (CError* error = wrapper->init()) {
        destroyError(error);
        state.SkipWithError("init failed");
        return;
    }
    if (CError* error = wrapper->start()) {
        destroyError(error);
        state.SkipWithError("the graph's build failed");
        return;
    }
    wrapper->setSampleRate(kSampleRate);
    wrapper->setChannelCounts(2, 0, 2);
    if (CError* error = wrapper->resume()) {
        destroyError(error);
        state.SkipWithError("the graph's build failed");
        return;
    }
    wrapper->queueEvent({ 0, CAudioEvent::kParam, kHardnessParam, hardness });
    lock.unlock();

    constexpr std::int32_t n = 512;
    std::vector<float> in(2 * n), out(2 * n);
    for (std::int32_t i = 0; i < n; ++i)
        in[std::size_t(i)] = in[std::size_t(n + i)] = float(1.5 * std::sin(0.07 * i));
    void* inPtr[2] = { in.data(), in.data() + n };
    void* outPtr[2] = { out.data(), out.data() + n };
    CAudioHostBlock block;
    block.input = { inPtr, 2, false, false };
    block.output = { outPtr, 2, false, false };
    block.sampleCount = n;
    wrapper->process(block);  // applies the hardness

    std::int64_t k = 0;
    for (auto _ : state) {
        if (automation == Automation::kResent) {
            for (std::int32_t p = 0; p < wrapper->getExtParamCount(); ++p)
                wrapper->queueEvent({ 0, CAudioEvent::kParam, p, wrapper->getExtParam(p)->getNormalizedValue() });
        } else if (automation == Automation::kRamps) {
            // Ramps on the gain and, just below its set value (so that the mode stays), on the
            // hardness: four points each per block.
            for (std::int32_t p = 0; p < 4; ++p) {
                const double wobble = std::sin(0.01 * double(k * 4 + p));
                wrapper->queueEvent({ p * 128, CAudioEvent::kParam, 1, 0.3 + 0.01 * wobble });
                wrapper->queueEvent({ p * 128, CAudioEvent::kParam, kHardnessParam, hardness - 0.001 * std::fabs(wobble) });
            }
        }
        wrapper->process(block);
        benchmark::DoNotOptimize(out.data());
        ++k;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["cpu"] = benchmark::Counter(double(state.iterations()) * n / kSampleRate,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(runBlocks, hard, Automation::kNone, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, half, Automation::kNone, 0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, soft, Automation::kNone, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, hard_automated, Automation::kRamps, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, half_automated, Automation::kRamps, 0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, half_resent, Automation::kResent, 0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, hard_resent, Automation::kResent, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(runBlocks, hard_per_thread, Automation::kNone, 1.0)->Unit(benchmark::kMicrosecond)->ThreadRange(1, 4);
