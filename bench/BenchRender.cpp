// Painting the render tests' editor of fills (480 × 192 units) at window scales 1 and 2: a
// full repaint (every cache dropped) and a one-knob repaint, each collected, prepared,
// rendered with 0, 1 or 4 pooled workers beside this thread, and presented in a headless
// view. Times are milliseconds per frame.
#include "BenchErrors.h"
#include "UI/Views/FillEditor.h"

#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/RunLoop.h"
#include "Platform/HeadlessPlatform.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/ViewArea.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace zel;

using bench::check;

class CEditorFixture {
public:
    explicit CEditorFixture(double scale)
    {
        static const bool registered = [] {
            CObject::initClassInfo(objectClassInfo());
            return check(test::registerFillEditor()) && check(CApplication::initSharedObject(""));
        }();
        if (!registered || !check(test::loadFillEditor(root, scale)))
            std::abort();
        window.initWithContentRect({ 100.0, 100.0, 480.0, 192.0 }, 0);
        view.initWithFrame({ 0.0, 0.0, 480.0, 192.0 });
        window.contentView()->addSubview(view);
        window.orderFront();
        platform.setBackingScale(window, scale);
        paint(0);
    }
    ~CEditorFixture()
    {
        view.removeFromSuperview();
        if (root)
            root->release();
    }

    void paint(std::int32_t workers) { check(test::paintFillEditor(main(), ++paintNumber, workers, &view)); }
    CView& main() { return test::fillEditorRoot(*root); }
    CView& knob() { return *static_cast<CView*>(root->findObjectByPath(CString("ui.main.left.knob"))); }

private:
    CRunLoop loop; // the tree's event bridge lives on it
    CHeadlessPlatform platform;
    CPlatformWindow window;
    CPlatformView view;
    CObject* root = nullptr;
    std::int32_t paintNumber = 0;
};

// Arguments: window scale, workers.
void BM_FullRepaint(benchmark::State& state)
{
    CEditorFixture editor(double(state.range(0)));
    const auto workers = std::int32_t(state.range(1));
    CView& main = editor.main();
    for (auto _ : state) {
        // The root is cached in every tile: reporting all of it drops every cache.
        main.getSectorMap()->addUpdateRect(main.area->getDeliveredClip(), &main);
        editor.paint(workers);
    }
}

void BM_KnobRepaint(benchmark::State& state)
{
    CEditorFixture editor(double(state.range(0)));
    const auto workers = std::int32_t(state.range(1));
    CView& knob = editor.knob();
    for (auto _ : state) {
        knob.invalidate();
        editor.paint(workers);
    }
}

void arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "scale", "workers" })->Unit(benchmark::kMillisecond);
    for (const int scale : { 1, 2 }) {
        for (const int workers : { 0, 1, 4 })
            b->Args({ scale, workers });
    }
}

BENCHMARK(BM_FullRepaint)->Apply(arguments);
BENCHMARK(BM_KnobRepaint)->Apply(arguments);

} // namespace
