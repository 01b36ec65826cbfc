// The X11 present's pixel conversion on editor-sized rows (480 and 960 pixels): the usual
// visual's byte swap against the general path of other visuals, and a plain memcpy of the
// same bytes. Items are pixels.
#include "Platform/X11/X11PixelFormat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace zel;

// Each of the 192 rows is converted on its own, at a stride of width × 4 bytes. At 480 pixels, one
// frame is 480 × 192 × 4 = 368640 bytes.
void convertRows(benchmark::State& state, const CX11PixelFormat& format)
{
    const auto width = std::int32_t(state.range(0));
    constexpr std::int32_t kRows = 192;
    // A constant source fill, so only the conversion's own cost is measured.
    std::vector<std::uint8_t> source(std::size_t(width) * kRows * 4, 0x5A), target(source.size());
    for (auto _ : state) {
        for (std::int32_t row = 0; row < kRows; ++row)
            format.convert(source.data() + std::size_t(row) * width * 4, target.data() + std::size_t(row) * width * 4,
                           width);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * width * kRows);
}

void BM_ConvertUsualVisual(benchmark::State& state)
{
    CX11PixelFormat format;
    // Red in the top byte's mask 0xFF0000, then green and blue, in 32 bits with the flag false.
    CX11PixelFormat::fromVisual(0xFF0000, 0xFF00, 0xFF, 32, false, format);
    convertRows(state, format);
}

void BM_ConvertOtherVisual(benchmark::State& state)
{
    CX11PixelFormat format;
    // Red and blue masks are exchanged and the flag is set, so this format takes the other path.
    CX11PixelFormat::fromVisual(0xFF, 0xFF00, 0xFF0000, 32, true, format);
    convertRows(state, format);
}

void BM_CopyRows(benchmark::State& state)
{
    const auto width = std::int32_t(state.range(0));
    std::vector<std::uint8_t> source(std::size_t(width) * 192 * 4, 0x5A), target(source.size());
    for (auto _ : state) {
        // One copy of the whole buffer, the same bytes as the 192 row conversions.
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    // The same item count as convertRows, so the pixel rates of all three compare directly.
    state.SetItemsProcessed(state.iterations() * width * 192);
}

BENCHMARK(BM_ConvertUsualVisual)->Arg(480)->Arg(960);
BENCHMARK(BM_ConvertOtherVisual)->Arg(480)->Arg(960);
BENCHMARK(BM_CopyRows)->Arg(480)->Arg(960);

} // namespace
