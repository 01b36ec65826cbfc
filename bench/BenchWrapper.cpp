// One plug-in instance built from the product's data, run the way a host runs it: blocks of
// 512 stereo samples at 44.1 kHz, 32-bit separate buffers, with and without host automation.

#include "Audio/AudioParamCreators.h"
#include "Audio/AudioWrapper.h"
#include "Audio/AudioWrapperCreators.h"
#include "Core/Error.h"
#include "Core/ModuleInit.h"
#include "ProductClasses.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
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
        setenv("XDG_CONFIG_HOME", "/tmp/zel-bench-wrapper", 1);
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

void runBlocks(benchmark::State& state, bool automated)
{
    if (!startProduct()) {
        state.SkipWithError("start-up failed");
        return;
    }
    auto wrapper = std::make_unique<CBenchWrapper>();
    if (CError* error = wrapper->init()) {
        destroyError(error);
        state.SkipWithError("init failed");
        return;
    }
    wrapper->start();
    wrapper->setChannelCounts(2, 0, 2);
    wrapper->resume();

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

    std::int64_t k = 0;
    for (auto _ : state) {
        if (automated) {
            // A ramp on the gain and the hardness: four points each per block.
            for (std::int32_t p = 0; p < 4; ++p) {
                const double value = 0.3 + 0.1 * std::sin(0.01 * double(k * 4 + p));
                wrapper->queueEvent({ p * 128, CAudioEvent::kParam, 1, value });
                wrapper->queueEvent({ p * 128, CAudioEvent::kParam, 2, value });
            }
        }
        wrapper->process(block);
        benchmark::DoNotOptimize(out.data());
        ++k;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_WrapperBlocks(benchmark::State& state) { runBlocks(state, false); }
void BM_WrapperBlocksAutomated(benchmark::State& state) { runBlocks(state, true); }

} // namespace

BENCHMARK(BM_WrapperBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperBlocksAutomated)->Unit(benchmark::kMicrosecond);
