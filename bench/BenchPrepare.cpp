// Image preparation of a window tree: a frame of tinted-image requests whose renditions are
// already known (taking records, completing them, recycling them), and the first preparation
// of many layers on this thread alone or with helper threads. Items are requests or layers.
#include "Other/ImageLayer.h"
#include "UI/Windows/WindowSharedData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zel;

std::unique_ptr<CImageLayer> makeLayer(std::int32_t width, std::int32_t height)
{
    auto layer = std::make_unique<CImageLayer>();
    std::vector<std::uint8_t> raw(std::size_t(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            raw[std::size_t(y * width + x)] = std::uint8_t((x * 7 + y * 3) & 255);
    layer->width = width;
    layer->height = height;
    layer->channels = 1;
    layer->setScale(2.0);
    layer->setRawPixels(raw.data(), std::uint32_t(raw.size()));
    return layer;
}

struct CSharedData {
    CWindowSharedData* object = static_cast<CWindowSharedData*>(CWindowSharedData::create());
    ~CSharedData() { delete object; }
};

// A steady frame: 500 requests over 50 layers whose renditions are known; no allocation.
void BM_KnownRenditionsFrame(benchmark::State& state)
{
    CSharedData shared;
    std::vector<std::unique_ptr<CImageLayer>> layers;
    for (std::int32_t i = 0; i < 50; ++i)
        layers.push_back(makeLayer(48, 48));
    const auto frame = [&] {
        for (std::int32_t i = 0; i < 500; ++i) {
            CTintedImage* request = shared.object->takeTintedImage();
            shared.object->renderTintedImage(request, layers[std::size_t(i % 50)].get(), nullptr, false, 0.8, 1.5);
        }
        shared.object->prepareLayers(0);
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_KnownRenditionsFrame);

// The first frame after a scale change: 24 layers of 300 × 200 resampled to 1.5 / 2, with
// up to range(0) helper threads.
void BM_FirstPreparation(benchmark::State& state)
{
    const auto helpers = std::int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CSharedData shared;
        std::vector<std::unique_ptr<CImageLayer>> layers;
        for (std::int32_t i = 0; i < 24; ++i)
            layers.push_back(makeLayer(300, 200));
        for (auto& layer : layers)
            shared.object->renderTintedImage(shared.object->takeTintedImage(), layer.get(), nullptr, false, 1.0, 1.5);
        state.ResumeTiming();
        shared.object->prepareLayers(helpers);
        state.PauseTiming();
        layers.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 24);
}
BENCHMARK(BM_FirstPreparation)->Arg(0)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
