// Vector shapes on an editor-sized bitmap (480 × 192): a 480-point graph stroked with pens
// of several diameters, drawn as a one-pixel line, and filled with a gradient. Items are
// points, so items per second read as graph points per second.
#include "BenchErrors.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Raster/LinearBitmap.h"
#include "UI/Raster/ShapeDraw.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace zel;

// Everything one drawing needs. shape keeps raw pointers to colour and into points, so a Scene
// must stay where it was built, and points must not grow after the constructor.
struct Scene {
    CLinearBitmap bitmap;
    CColor colour;
    CBrushCache pens;
    std::vector<CShapePoint> points;
    CShapeDraw shape;

    Scene()
    {
        bench::require(bitmap.setSize(480, 192, true));
        colour.buildRamp(200, 120, 40, 0.5, 1.0, 0);
        for (int i = 0; i < 480; ++i)
            points.push_back({ double(i), 96.0 + 70.0 * std::sin(i / 23.0) * std::cos(i / 7.0) });
        shape.points = points.data();
        shape.pointCount = std::int32_t(points.size());
        shape.colour = &colour;
        // The same shape settings serve all three benchmarks; only the filled one adds gradient
        // settings.
        shape.opacity = 0.8;
    }
};

void strokeGraph(benchmark::State& state)
{
    Scene scene;
    // The argument is twice the diameter, so it can ask for half units: 3 gives a pen of 1.5, and
    // 16 gives 8.
    scene.shape.pen = &scene.pens.getBrush(double(state.range(0)) / 2);
    for (auto _ : state) {
        scene.bitmap.strokeGraph(scene.shape, 0, 0, scene.bitmap.getBounds());
        benchmark::ClobberMemory();
    }
    // Counting graph points rather than pixels makes the pen sizes comparable per point.
    state.SetItemsProcessed(state.iterations() * std::int64_t(scene.points.size()));
}
BENCHMARK(strokeGraph)->ArgName("diameter x2")->Arg(3)->Arg(6)->Arg(16);

void drawGraphLine(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.bitmap.drawGraph(scene.shape, 0, 0, scene.bitmap.getBounds());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(scene.points.size()));
}
BENCHMARK(drawGraphLine);

void drawGraphFilled(benchmark::State& state)
{
    Scene scene;
    // The gradient span equals the bitmap's 192 rows.
    scene.shape.gradientSpan = 192.0;
    scene.shape.gradientSplit = 0.3;
    scene.shape.gradientStart = 0.2;
    // Any nonzero argument turns weightMode on.
    scene.shape.weightMode = state.range(0) != 0;
    scene.shape.softEdge = true;
    for (auto _ : state) {
        scene.bitmap.drawGraphFilled(scene.shape, 0, 0, scene.bitmap.getBounds());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(scene.points.size()));
}
BENCHMARK(drawGraphFilled)->ArgName("weight mode")->Arg(0)->Arg(1);

} // namespace
