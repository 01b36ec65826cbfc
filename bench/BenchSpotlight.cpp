// The panels' light: a full repaint of the editor's 480 x 192 window under 34 spotlights, each
// over the whole window as the nested panels' lights are at their largest, with the product's
// geometry (one light a quarter of the way towards each panel, radius 320 units) at scale 1.
#include "BenchErrors.h"
#include "UI/Controls/Pictures/CSpotlightBase.h"
#include "UI/Controls/Pictures/SpotlightBlend.h"
#include "UI/Raster/LinearBitmap.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using zel::CSpotlightBase;

constexpr int kLights = 34;
constexpr int kWidth = 480;
constexpr int kHeight = 192;

void repaint(benchmark::State& state, zel::CSpotlightBlend blend)
{
    zel::CLinearBitmap bitmap;
    zel::bench::require(bitmap.setSize(kWidth, kHeight, true));
    double falloff[CSpotlightBase::kTableSize];
    double tail = 0.0;
    CSpotlightBase::buildFalloff(0.1 * 32768.0, falloff, tail);
    std::vector<zel::CSpotlightKernel> lights(kLights);
    for (int n = 0; n < kLights; ++n) {
        zel::CSpotlightKernel& light = lights[n];
        light.falloff = falloff;
        light.falloffTail = tail;
        light.light[0] = light.light[1] = light.light[2] = 255;
        // Panels spread over the window: the light sits a quarter of the way towards each.
        const double panelX = (n % 6) * 80.0;
        const double panelY = (n / 6) * 32.0;
        light.originX = -(0.25 * panelX + 0.3 * kWidth);
        light.originY = -(0.25 * panelY + 0.2 * kHeight);
        light.k = (1.5 / 320.0) * (1.5 / 320.0) * 14.285714285714285;
    }
    const zel::CPixelRect all { 0, 0, kWidth, kHeight };
    for (auto _ : state) {
        for (const zel::CSpotlightKernel& light : lights)
            blend(bitmap, all, light);
        benchmark::DoNotOptimize(bitmap.pixelAt(0, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLights * kWidth * kHeight);
}

// The loop the processor runs, then each path on its own where the processor has it.
void BM_SpotlightFullRepaint(benchmark::State& state)
{
    repaint(state, &CSpotlightBase::blend);
}
BENCHMARK(BM_SpotlightFullRepaint)->Unit(benchmark::kMillisecond);

void scalar(zel::CLinearBitmap& target, const zel::CPixelRect& clip, const zel::CSpotlightKernel& kernel)
{
    zel::blendSpotlightScalar(target, clip, kernel, clip.x);
}

void BM_SpotlightFullRepaintByPath(benchmark::State& state, zel::CSpotlightBlend blend)
{
    if (!blend) {
        state.SkipWithError("not on this processor");
        return;
    }
    repaint(state, blend);
}
BENCHMARK_CAPTURE(BM_SpotlightFullRepaintByPath, scalar, &scalar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpotlightFullRepaintByPath, avx2, zel::spotlightBlendAvx2())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpotlightFullRepaintByPath, avx512, zel::spotlightBlendAvx512())->Unit(benchmark::kMillisecond);

} // namespace
