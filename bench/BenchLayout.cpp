// The layout pass over a tree of 500 areas: the first pass, a pass after one leaf changes, a
// pass after a change of scale, and a pass over an unchanged tree.
#include "Core/Error.h"
#include "UI/Views/ViewArea.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using zel::CViewArea;

// A view that only counts what it is told.
class CCountingView : public zel::CViewAreaUpdateHandler {
public:
    // Counts each update the area delivers and returns no error, so a layout pass never fails
    // because of the view.
    zel::CError* handleViewAreaUpdate(const zel::CLayoutRect&, const zel::CLayoutRect&) override
    {
        ++deliveries;
        return nullptr;
    }
    long deliveries = 0;
};

// 1 root, 9 docked panels, 9 × 5 groups of inline rows, 9 × 5 × 10 leaves: 500 areas.
class CLayoutTree {
public:
    // Builds four levels under one root: 9 panels, 5 groups per panel (45), and 10 leaves per
    // group (450). Only the leaves have fixed sizes; panels and groups size themselves from their
    // contents.
    CLayoutTree()
    {
        CViewArea& root = add(nullptr);
        root.setScaleVariables(2.0, 2.0);
        root.setWidth(960.0);
        root.setHeight(384.0);
        for (int p = 0; p < 9; ++p) {
            CViewArea& panel = add(&root);
            // Panels 0, 3 and 6 dock at the top and the other six dock at the left, so the pass
            // has to handle both placements.
            panel.setPlacement(p % 3 == 0 ? CViewArea::PlaceTop : CViewArea::PlaceLeft);
            panel.setWidthCompact();
            panel.setHeightCompact();
            panel.setInnerBorderLeft(2.0);
            for (int g = 0; g < 5; ++g) {
                CViewArea& group = add(&panel);
                group.setPlacement(CViewArea::PlaceInline);
                // Groups 0, 2 and 4 start a new inline row, and groups 1 and 3 continue the row
                // before them.
                group.setNewInlineRow(g % 2 == 0);
                group.setWidthCompact();
                group.setHeightCompact();
                for (int l = 0; l < 10; ++l) {
                    CViewArea& leaf = add(&group);
                    leaf.setPlacement(CViewArea::PlaceInline);
                    // Leaf 5 starts a second row, so each group holds two rows of five leaves. The
                    // widths run from 8 for leaf 0 to 17 for leaf 9.
                    leaf.setNewInlineRow(l == 5);
                    leaf.setWidth(8.0 + l);
                    leaf.setHeight(6.0);
                    leaf.setOuterBorderLeft(2.0);
                }
            }
        }
    }
    // Pops from the back, so leaves go first, then groups, then panels, and the root last. No
    // parent is destroyed while its children still exist.
    ~CLayoutTree()
    {
        while (!areas.empty())
            areas.pop_back();
    }

    void layOut()
    {
        // Any error is destroyed and dropped, so a failing pass cannot stop the timing loop.
        if (zel::CError* error = areas[0]->updateLayout())
            zel::destroyError(error);
    }
    CViewArea& root() { return *areas[0]; }
    // The last area added is leaf 9 of group 4 in panel 8.
    CViewArea& lastLeaf() { return *areas.back(); }
    std::size_t size() const { return areas.size(); }

private:
    // The view is created before its area, and the area is bound to it. A null parent makes the
    // new area the root.
    CViewArea& add(CViewArea* parent)
    {
        views.push_back(std::make_unique<CCountingView>());
        areas.emplace_back(new CViewArea(views.back().get(), parent, false));
        return *areas.back();
    }

    std::vector<std::unique_ptr<CCountingView>> views; // outlive the areas
    std::vector<std::unique_ptr<CViewArea>> areas;
};

// The allocation count is the total since `before`, summed over every iteration, not a figure per
// pass.
void reportAllocations(benchmark::State& state, CLayoutTree& tree, std::uint64_t before)
{
    state.counters["areas"] = double(tree.size());
    state.counters["engine_allocations"] = double(tree.root().getEngine().allocationCount() - before);
}

// Building and destroying the tree are paused, so only the first layout pass of a fresh tree is
// timed.
void BM_LayoutFirstPass(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<CLayoutTree>();
        state.ResumeTiming();
        tree->layOut();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

void BM_LayoutAfterLeafChange(benchmark::State& state)
{
    CLayoutTree tree;
    tree.layOut();
    // The leaf is set to 20 and laid out before timing starts. The first timed iteration then
    // flips `wide` to true and sets 30, so every timed pass sees a real change of width: 30, 20,
    // 30 and so on.
    bool wide = false;
    tree.lastLeaf().setWidth(20.0);
    tree.layOut();
    const std::uint64_t before = tree.root().getEngine().allocationCount();
    for (auto _ : state) {
        wide = !wide;
        tree.lastLeaf().setWidth(wide ? 30.0 : 20.0);
        tree.layOut();
    }
    reportAllocations(state, tree, before);
}

void BM_LayoutAfterScaleChange(benchmark::State& state)
{
    CLayoutTree tree;
    tree.layOut();
    // As with the leaf width, 3.0 is laid out first, and the timed passes then alternate 2.0, 3.0,
    // 2.0, each one an actual change.
    bool large = false;
    tree.root().setScaleVariables(3.0, 2.0);
    tree.layOut();
    const std::uint64_t before = tree.root().getEngine().allocationCount();
    for (auto _ : state) {
        large = !large;
        tree.root().setScaleVariables(large ? 2.0 : 3.0, 2.0);
        tree.layOut();
    }
    reportAllocations(state, tree, before);
}

void BM_LayoutUnchanged(benchmark::State& state)
{
    CLayoutTree tree;
    tree.layOut();
    const std::uint64_t before = tree.root().getEngine().allocationCount();
    for (auto _ : state)
        tree.layOut();
    reportAllocations(state, tree, before);
}

} // namespace

BENCHMARK(BM_LayoutFirstPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAfterScaleChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutUnchanged)->Unit(benchmark::kMicrosecond);
