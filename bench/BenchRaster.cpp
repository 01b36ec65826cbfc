// The raster's loops on editor-sized bitmaps (480 × 192 and 960 × 384), scalar against SIMD:
// opaque and translucent fills, whole-bitmap blends, and layer draws, against a plain memcpy
// of the same bytes. Items are pixels, so items per second read as pixels per second.
#include "BenchErrors.h"
#include "Other/Color.h"
#include "Other/ImageLayer.h"
#include "UI/Raster/LayerDraw.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/PixelKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace zel;

// Argument 2 asks for SIMD. If `simdPixelKernels` returns null, the scalar kernels run even for
// simd = 1; the label set in `finish` shows which path was used.
const CPixelKernels& pathOf(const benchmark::State& state)
{
    const CPixelKernels* simd = simdPixelKernels();
    return state.range(2) && simd ? *simd : scalarPixelKernels();
}

struct Bitmaps {
    CLinearBitmap target, source;
    CColor colour;

    // Argument 0 is the width and argument 1 the height. Seed 1 gives the same source bytes on
    // every run, so scalar and SIMD runs blend identical data.
    explicit Bitmaps(const benchmark::State& state)
    {
        const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
        bench::require(target.setSize(w, h, true));
        bench::require(source.setSize(w, h, false));
        std::mt19937 random(1);
        for (std::int32_t i = 0; i < w * h * 4; ++i)
            source.getPixels()[i] = std::uint8_t(random());
        colour.buildRamp(200, 120, 40, 0.5, 1.0, 0);
    }
};

// Items are width × height × draws. No caller passes `draws`, so it stays 1.
void finish(benchmark::State& state, const CLinearBitmap& bitmap, std::int32_t draws = 1)
{
    state.SetItemsProcessed(state.iterations() * std::int64_t(bitmap.getWidth()) * bitmap.getHeight() * draws);
    state.SetLabel(pixelKernels().name);
}

// Opacity in percent as the fourth argument: 100 stores, below blends.
void BM_Fill(benchmark::State& state)
{
    usePixelKernels(pathOf(state));
    Bitmaps b(state);
    for (auto _ : state) {
        // Argument 3 as a fraction: 100 gives 1.0 and 50 gives 0.5.
        b.target.fillRect(b.target.getBounds(), b.colour, 200, state.range(3) / 100.0);
        benchmark::ClobberMemory();
    }
    finish(state, b.target);
}

void BM_Blend(benchmark::State& state)
{
    usePixelKernels(pathOf(state));
    Bitmaps b(state);
    for (auto _ : state) {
        b.target.blendFrom(b.source, 0.5);
        benchmark::ClobberMemory();
    }
    finish(state, b.target);
}

// The floor any blend has to beat: copying the same bytes.
void BM_Memcpy(benchmark::State& state)
{
    Bitmaps b(state);
    // Stride × height, so any row padding is copied too.
    const std::size_t bytes = std::size_t(b.target.getStride()) * std::size_t(b.target.getHeight());
    for (auto _ : state) {
        std::memcpy(b.target.getPixels(), b.source.getPixels(), bytes);
        benchmark::ClobberMemory();
    }
    finish(state, b.target);
}

// A 64 × 64 anti-aliased two-channel disc tiled over the bitmap; items are the pixels covered.
void BM_DrawLayer(benchmark::State& state)
{
    usePixelKernels(pathOf(state));
    Bitmaps b(state);
    const std::int32_t size = 64;
    std::vector<std::uint8_t> raw(std::size_t(size) * size * 2);
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x) {
            // Distance from the disc's centre at (31.5, 31.5). The alpha is 255 where r ≤ 30 and 0
            // where r ≥ 31, with a one-pixel ramp between. The first channel, x × 4, runs from 0
            // up to 252 at x = 63.
            const double r = std::hypot(x - 31.5, y - 31.5);
            std::uint8_t* p = raw.data() + 2 * (y * size + x);
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(std::fmin(std::fmax(31.0 - r, 0.0), 1.0) * 255.0);
        }
    CImageLayerData layer;
    layer.width = layer.height = size;
    layer.channels = 2;
    layer.setScale(1.0);
    layer.encode(raw.data(), 16);
    CLayerDrawInfo info;
    prepareLayerDraw(info, layer, b.colour, false, state.range(3) / 100.0);
    const CPixelRect all = b.target.getBounds();
    for (auto _ : state) {
        // Only whole 64-pixel tiles are drawn. 480 × 192 gives 7 × 3 = 21 draws, and 960 × 384
        // gives 15 × 6 = 90.
        for (std::int32_t y = 0; y + size <= all.height; y += size)
            for (std::int32_t x = 0; x + size <= all.width; x += size)
                b.target.drawLayer(info, x, y, all);
        benchmark::ClobberMemory();
    }
    finish(state, b.target);
}

// Arguments are { width, height, simd }: four runs per benchmark. `opacityCases` adds opacity as a
// fourth argument, for eight runs.
void sizesAndPaths(benchmark::internal::Benchmark* bench)
{
    for (int simd : { 0, 1 })
        for (auto size : { std::pair { 480, 192 }, std::pair { 960, 384 } })
            bench->Args({ size.first, size.second, simd });
}

void opacityCases(benchmark::internal::Benchmark* bench)
{
    for (int opacity : { 100, 50 })
        for (int simd : { 0, 1 })
            for (auto size : { std::pair { 480, 192 }, std::pair { 960, 384 } })
                bench->Args({ size.first, size.second, simd, opacity });
}

} // namespace

BENCHMARK(BM_Fill)->Apply(opacityCases);
BENCHMARK(BM_Blend)->Apply(sizesAndPaths);
// Only simd 0 is given, since memcpy does not use the pixel kernels; the label shows whichever
// kernels were last selected.
BENCHMARK(BM_Memcpy)->Args({ 480, 192, 0 })->Args({ 960, 384, 0 });
BENCHMARK(BM_DrawLayer)->Apply(opacityCases);
