// Allocate/free pairs across the pooled size range, against the C library's malloc.
#include "Core/ZelMemAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kBatch = 64;

// Sizes cycle over the pooled range so every run touches many classes.
std::size_t sizeFor(int i) { return 16 + (std::size_t(i) * 1021) % (4080 - 16 + 1); }

template <typename Alloc, typename Free>
void runPairs(benchmark::State& state, Alloc alloc, Free release)
{
    void* blocks[kBatch];
    int salt = int(state.thread_index()) * 17;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = alloc(sizeFor(i + salt));
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            release(blocks[i]);
        ++salt;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ZelAllocFree(benchmark::State& state)
{
    runPairs(state, [](std::size_t n) { return zel::memAlloc(n); }, [](void* p) { zel::memFree(p); });
}

void BM_MallocFree(benchmark::State& state)
{
    runPairs(state, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

BENCHMARK(BM_ZelAllocFree)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

} // namespace
