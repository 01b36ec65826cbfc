// Painting the tree of fills: the picture, workers against a single thread (also across a
// crossfade), the static cache and opaque occlusion, and no heap traffic in steady repaints.

#include "RenderTestSupport.h"

#include "support/AllocationFailure.h"
#include "support/HeapHooks.h"

#include <cstdlib>

namespace zel::test {

namespace {

std::uint32_t rgbAt(const CHeadlessFramebuffer& fb, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = fb.pixel(x, y);
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

std::uint32_t rgbAt(const CLinearBitmap& bitmap, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = bitmap.pixelAt(x, y);
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Each channel of a within a few steps of b.
bool near(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(std::int32_t((a >> shift) & 255) - std::int32_t((b >> shift) & 255)) > 2)
            return false;
    }
    return true;
}

} // namespace

TEST_F(CRenderTest, PaintsTheEditorIntoTheViewAtEveryScale)
{
    for (const double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        loadTree(scale);
        paint(0);
        savePicture(scale == 1.0 ? "fills.png" : "fills-x2.png");
        const auto at = [&](std::int32_t x, std::int32_t y) {
            return rgbAt(screen(), std::int32_t(x * scale), std::int32_t(y * scale));
        };
        EXPECT_EQ(at(240, 10), 0x2e3a48u);  // header
        EXPECT_EQ(at(240, 30), 0x3050a0u);  // banner across both columns of tiles
        EXPECT_EQ(at(240, 39), 0x1c2128u);  // the root between the panels
        EXPECT_EQ(at(60, 100), 0xe0a030u);  // knob
        EXPECT_EQ(at(50, 55), 0xd8dde4u);   // caption over the knob
        EXPECT_EQ(at(150, 150), 0x28323eu); // left panel
        EXPECT_EQ(at(450, 100), 0x40c060u); // meter
        // The glass: white at 0.25 over the right panel, across the rows of tiles.
        EXPECT_TRUE(near(at(300, 100), 0x646b64u)) << std::hex << at(300, 100);
        EXPECT_EQ(at(300, 100), at(300, 150));
    }
}

TEST_F(CRenderTest, WorkersPaintTheSameBytesAsOneThread)
{
    loadTree(2.0);
    const auto fadeBanner = [this]() {
        tickAt(10.0);
        ASSERT_EQ(view("ui.main.banner").setState(CString("hover"), false), nullptr);
        tickAt(10.5);
    };
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const std::int32_t workers : { 0, 8 }) {
        SCOPED_TRACE(workers);
        loadTree(2.0);
        paint(workers);
        pictures.push_back(screenBytes());
        // The banner halfway to its hover look, in all four columns of tiles.
        fadeBanner();
        paint(workers);
        pictures.push_back(screenBytes());
        if (!workers)
            savePicture("fills-crossfade.png");
        const std::uint32_t left = rgbAt(screen(), 20, 60);
        EXPECT_EQ(rgbAt(screen(), 300, 60), left);
        EXPECT_EQ(rgbAt(screen(), 600, 60), left);
        EXPECT_EQ(rgbAt(screen(), 940, 60), left);
        EXPECT_NE(left, 0x3050a0u);
        EXPECT_NE(left, 0xc04060u);
    }
    EXPECT_TRUE(pictures[0] == pictures[2]);
    EXPECT_TRUE(pictures[1] == pictures[3]);
    EXPECT_FALSE(pictures[0] == pictures[1]);
}

TEST_F(CRenderTest, TheStaticCacheServesTheViewsBelowADynamicOne)
{
    loadTree();
    paint(0);
    const auto first = screenBytes();
    CRenderTile& knobTile = *sectors().getTile(0, 0);
    EXPECT_EQ(knobTile.cachedHits, 0);
    const std::int32_t rootDraws = view("ui.main").draws.load();
    const std::int32_t panelDraws = view("ui.main.left").draws.load();
    const std::int32_t captionDraws = view("ui.main.left.caption").draws.load();

    view("ui.main.left.knob").invalidate();
    paint(0);
    EXPECT_EQ(sectors().getFinishedTiles(), &knobTile);
    EXPECT_EQ(knobTile.getUpdateRect(), (CPixelRect { 18, 44, 88, 88 }));
    // The root and the panel come from the cache; the knob and the caption over it are drawn.
    EXPECT_EQ(knobTile.cachedHits, 2);
    EXPECT_EQ(view("ui.main").draws.load(), rootDraws);
    EXPECT_EQ(view("ui.main.left").draws.load(), panelDraws);
    EXPECT_EQ(view("ui.main.left.caption").draws.load(), captionDraws + 1);
    EXPECT_TRUE(screenBytes() == first);

    // A tile of static views only: drawn once, then copied from its cache.
    CRenderTile& quiet = *sectors().getTile(0, 1);
    sectors().addUpdateRect({ 0, 150, 200, 30 }, nullptr);
    const std::int32_t before = totalDraws();
    paint(0);
    EXPECT_EQ(sectors().getFinishedTiles(), &quiet);
    EXPECT_EQ(quiet.drawnViews, 0);
    EXPECT_EQ(quiet.cachedHits, 2);
    EXPECT_EQ(totalDraws(), before);
    EXPECT_TRUE(screenBytes() == first);
}

// A paint reads the views where the layout last put them: one moved inside its tile is
// drawn at its new place, and its old place shows what lies below.
TEST_F(CRenderTest, AViewTheLayoutMovesIsDrawnAtItsNewPlace)
{
    loadTree();
    paint(0);
    ASSERT_EQ(rgbAt(screen(), 20, 100), 0xe0a030u);
    ASSERT_EQ(rgbAt(screen(), 140, 100), 0x28323eu);
    ASSERT_EQ(view("ui.main.left.knob").setAttrString(CString("outer-border"), CString("L60 R12 T2 B54"), true),
              nullptr);
    ASSERT_EQ(rootView().updateViewArea(), nullptr);
    paint(0);
    EXPECT_EQ(rgbAt(screen(), 20, 100), 0x28323eu) << "the panel where the knob was";
    EXPECT_EQ(rgbAt(screen(), 140, 100), 0xe0a030u) << "the knob";
    EXPECT_EQ(sectors().getFinishedTiles(), sectors().getTile(0, 0));
}

TEST_F(CRenderTest, OpaqueViewsHideTheStaticViewsBelow)
{
    loadTree();
    paint(0);
    // The first tile (240 × 144): the root shows only beside the header and the left panel;
    // the panel is not hidden by the caption, as the dynamic knob lies between them.
    const std::uint64_t root = 240 * 144 - 240 * 24 - 228 * 102;
    const std::uint64_t header = 240 * 24;
    const std::uint64_t banner = 240 * 12;
    const std::uint64_t panel = 228 * 102;
    const std::uint64_t knob = 88 * 88;
    const std::uint64_t caption = 120 * 14;
    const CRenderTile& tile = *sectors().getTile(0, 0);
    EXPECT_EQ(tile.drawnPixels, root + header + banner + panel + knob + caption);
    EXPECT_GT(view("ui.main").draws.load(), 4); // one draw per visible part of each tile
    EXPECT_LT(tile.drawnPixels + 240 * 144, sectors().getPaintedArea());
}

TEST_F(CRenderTest, AStaticViewDrawnAnewIsCoveredByTheCachedViewsAboveIt)
{
    loadTree();
    CRenderTile& tile = *sectors().getTile(0, 0);
    CView& panel = view("ui.main.left");
    CView& caption = view("ui.main.left.caption");
    CFillView& knob = view("ui.main.left.knob");
    const CPixelRect whole = tile.getContentRect();
    tile.beginPaint(whole);
    tile.addToDrawList(&rootView(), whole, {});
    tile.addToDrawList(&panel, panel.getArea(1)->current, {});
    tile.addToDrawList(&caption, caption.getArea(1)->current, {});
    sectors().renderSector(tile);
    ASSERT_TRUE(tile.isInCache(&caption));

    // A static view, not in the cache, between cached ones: the caption above it is drawn
    // again instead of being skipped.
    knob.dynamic = 0;
    const CPixelRect knobRect = knob.getArea(1)->current;
    tile.beginPaint(knobRect);
    tile.addToDrawList(&rootView(), knobRect, {});
    tile.addToDrawList(&panel, knobRect, {});
    tile.addToDrawList(&knob, knobRect, {});
    tile.addToDrawList(&caption, caption.getArea(1)->current.intersect(knobRect), {});
    sectors().renderSector(tile);
    knob.dynamic = 1;
    EXPECT_EQ(tile.cachedHits, 2);
    EXPECT_EQ(rgbAt(tile.getBitmap(), 50, 55), 0xd8dde4u);
    EXPECT_EQ(rgbAt(tile.getBitmap(), 50, 100), 0xe0a030u);
}

// A view that cannot be drawn for lack of memory (here the glass, whose opacity layer cannot
// be had) is left out of that paint only: its tile's cache does not keep the picture without
// it, and the tile is painted again at the next paint.
TEST_F(CRenderTest, AViewLeftOutWithoutMemoryIsDrawnAtTheNextPaint)
{
    loadTree();
    paint(0);
    const auto whole = screenBytes();
    const std::uint32_t glass = rgbAt(screen(), 300, 100);
    CRenderTile& tile = *sectors().getTile(1, 0);
    ASSERT_EQ(tile.opacityLayer.setSize(0, 0, false), nullptr); // made again at its next use
    view("ui.main.right.glass").invalidate();
    {
        CAllocationFailure noMemory(0, true);
        paint(0);
    }
    ASSERT_EQ(rgbAt(screen(), 300, 100), 0x303a30u) << "the panel without the glass";
    EXPECT_FALSE(tile.hasValidCache());
    EXPECT_GT(sectors().getDirtyTileCount(), 0) << "the tile waits for the next paint";

    paint(0);
    EXPECT_EQ(rgbAt(screen(), 300, 100), glass);
    // Later paints of the tile take its cache, which now holds the glass.
    view("ui.main.right.meter").invalidate();
    paint(0);
    EXPECT_TRUE(tile.hasValidCache());
    EXPECT_TRUE(screenBytes() == whole);
}

TEST_F(CRenderTest, TheRenderQueueIsTakenFromItsEnd)
{
    loadTree();
    paint(0);
    CTileRenderer& map = sectors();
    const CRenderTile* lastPaint = map.getFinishedTiles();
    EXPECT_FALSE(map.renderNextSector());
    EXPECT_EQ(map.getFinishedTiles(), lastPaint);

    map.clearRenderQueue();
    CRenderTile* tiles[] = { map.getTile(0, 0), map.getTile(1, 0), map.getTile(0, 1) };
    for (CRenderTile* tile : tiles) {
        tile->beginPaint({});
        map.queueTile(*tile);
    }
    EXPECT_TRUE(map.renderNextSector());
    EXPECT_TRUE(map.renderNextSector());
    EXPECT_FALSE(map.renderNextSector());
    EXPECT_FALSE(map.renderNextSector());
    const CRenderTile* finished = map.getFinishedTiles();
    for (std::int32_t i = 2; i >= 0; --i, finished = finished->getNext())
        EXPECT_EQ(finished, tiles[i]);
    EXPECT_EQ(finished, nullptr);
}

TEST_F(CRenderTest, SteadyRepaintsAllocateNothing)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "sanitizer builds bring their own allocator";
    loadTree(2.0);
    paint(0);
    for (const std::int32_t workers : { 0, 4 }) {
        SCOPED_TRACE(workers);
        const auto repaint = [&]() {
            view("ui.main.left.knob").invalidate();
            view("ui.main.right.meter").invalidate();
            paint(workers);
        };
        for (int i = 0; i < 3; ++i)
            repaint();
        heaphooks::startCounting();
        for (int i = 0; i < 10; ++i)
            repaint();
        EXPECT_EQ(heaphooks::stopCounting(), 0);
    }
}

} // namespace zel::test
