// Renditions of a 256 × 256 two-channel layer: resampling (and coding) to 1.5× and 0.75× of
// its size, and the cost of finding a rendition already made. Items are output pixels.
#include "Other/ImageLayer.h"
#include "Other/ImageResampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace zel;

// Side of the square test layer in pixels, used for both its width and its height.
constexpr std::int32_t kSize = 256;

void makeLayer(CImageLayer& layer)
{
    // Two interleaved bytes per pixel, so 256 × 256 × 2 = 131072 bytes in all.
    std::vector<std::uint8_t> raw(std::size_t(kSize) * kSize * 2);
    for (std::int32_t y = 0; y < kSize; ++y)
        for (std::int32_t x = 0; x < kSize; ++x) {
            std::uint8_t* p = raw.data() + 2 * (y * kSize + x);
            // The first channel is x XOR y, truncated to a byte; for example, x = 3 and y = 5 give
            // 6.
            p[0] = std::uint8_t(x ^ y);
            // The second channel is a disc of radius 120 around the centre, with a one-unit edge:
            // 120 minus the distance, clamped to 0..1 and scaled by 255. A pixel at distance 119.5
            // gets 0.5 × 255, stored as 127.
            p[1] = std::uint8_t(std::fmin(std::fmax(120.0 - std::hypot(x - 127.5, y - 127.5), 0.0), 1.0) * 255.0);
        }
    layer.width = layer.height = kSize;
    layer.channels = 2;
    // Renditions below are requested at 2.0 × ratio, so the argument 150 asks for scale 3.0 and 75
    // for 1.5.
    layer.setScale(2.0);
    layer.setRawPixels(raw.data(), std::uint32_t(raw.size()));
}

// Resampling alone, with the workspace's weights already cached (as after the first rendition).
void BM_Resample(benchmark::State& state)
{
    CImageLayer layer;
    makeLayer(layer);
    const double ratio = state.range(0) / 100.0;
    const CRenditionGeometry g = layer.computeRenditionGeometry(2.0 * ratio);
    std::vector<std::uint8_t> out(std::size_t(g.width) * g.height * 2);
    CResampleParams params;
    // Both axes use the geometry's single step, and the geometry's start point is the offset.
    params.scaleX = params.scaleY = -g.step;
    params.offsetX = g.startX;
    params.offsetY = g.startY;
    CImageResampler resampler;
    for (auto _ : state) {
        resampler.resample(layer.getPixels(), kSize, kSize, out.data(), g.width, g.height, 2, &params);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(g.width) * g.height);
}

// A new rendition each time: resampling and run-length coding.
void BM_MakeRendition(benchmark::State& state)
{
    const double ratio = state.range(0) / 100.0;
    std::int64_t pixels = 0;
    for (auto _ : state) {
        // A fresh layer for each iteration, built outside the timing, so no rendition made in an
        // earlier iteration can be found.
        state.PauseTiming();
        auto layer = std::make_unique<CImageLayer>();
        makeLayer(*layer);
        state.ResumeTiming();
        const CImageLayer* rendition = layer->getScaledRendition(2.0 * ratio);
        // The output size is taken from the rendition itself, because the layer decides it.
        pixels += std::int64_t(rendition->width) * rendition->height;
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(pixels);
}

void BM_CachedRenditionLookup(benchmark::State& state)
{
    CImageLayer layer;
    makeLayer(layer);
    // Four renditions are made first, including 1.5, so the timed loop only finds an existing one
    // among several.
    for (double scale : { 1.0, 1.25, 1.5, 3.0 })
        layer.getScaledRendition(scale);
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.getScaledRendition(1.5));
}

} // namespace

BENCHMARK(BM_Resample)->Arg(150)->Arg(75);
BENCHMARK(BM_MakeRendition)->Arg(150)->Arg(75);
BENCHMARK(BM_CachedRenditionLookup);
