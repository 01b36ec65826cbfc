// The sector map's grid: tile sizes and edges, reuse on resize, tile ranges, dirty tracking,
// layers and hit tests.

#include "RenderTestSupport.h"

#include "UI/Views/ViewArea.h"
#include "support/Conversions.h"

#include <string>
#include <vector>

namespace zel::test {

namespace {

std::vector<CRenderTile*> allTiles(const CTileRenderer& map)
{
    std::vector<CRenderTile*> tiles;
    for (std::int32_t r = 0; r < map.getRows(); ++r) {
        for (std::int32_t c = 0; c < map.getColumns(); ++c)
            tiles.push_back(map.getTile(c, r));
    }
    return tiles;
}

// The path of the view a hit test of the map finds, or "nothing".
std::string foundAt(const CTileRenderer& map, bool hintSearch, bool skipClickThrough, double x, double y)
{
    const CView* found = map.findObjectAt(hintSearch, skipClickThrough, x, y);
    return found ? str(found->getFullName()) : std::string("nothing");
}

// Takes the dirty state out, as a paint does.
void settle(CTileRenderer& map)
{
    map.prepareDirtyTiles(1);
    map.clearDirtyBounds();
}

} // namespace

TEST(TileGrid, ResizeLaysTilesOnThePixelStep)
{
    struct Case {
        double width, height, scale;
        std::int32_t tileWidth, tileHeight, columns, rows, step;
    } const cases[] = {
        { 1000, 500, 1.0, 240, 144, 5, 4, 1 },  { 500, 1000, 1.0, 144, 240, 4, 5, 1 },
        { 1000, 500, 1.25, 250, 250, 4, 2, 125 }, { 1000, 500, 1.5, 240, 150, 5, 4, 15 },
        { 960, 384, 2.0, 240, 144, 4, 3, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CTileRenderer map;
        map.resize(nullptr, c.width, c.height, c.scale);
        EXPECT_EQ(map.getTileWidth(), c.tileWidth);
        EXPECT_EQ(map.getTileHeight(), c.tileHeight);
        EXPECT_EQ(map.getColumns(), c.columns);
        EXPECT_EQ(map.getRows(), c.rows);
        EXPECT_EQ(map.getPixelStep(), c.step);
        EXPECT_EQ(map.getDirtyTileCount(), c.columns * c.rows);
        const CRenderTile& last = *map.getTile(c.columns - 1, c.rows - 1);
        EXPECT_EQ(last.getContentRect().width, std::int32_t(c.width) - c.tileWidth * (c.columns - 1));
        EXPECT_EQ(last.getContentRect().height, std::int32_t(c.height) - c.tileHeight * (c.rows - 1));
        EXPECT_EQ(last.getBitmap().getWidth(), c.tileWidth);
        EXPECT_EQ(last.getBitmap().placement, (CPixelRect { (c.columns - 1) * c.tileWidth, (c.rows - 1) * c.tileHeight,
                                                            c.tileWidth, c.tileHeight }));
    }
    CTileRenderer map;
    map.resize(nullptr, 1000, 500, 1.0);
    const CLayoutRect bounds = map.getDirtyBounds();
    EXPECT_EQ(bounds.width, 1000.0);
    EXPECT_EQ(bounds.height, 500.0);
    EXPECT_EQ(map.getTile(4, 3)->getContentRect(), (CPixelRect { 0, 0, 40, 68 }));
}

TEST(TileGrid, ResizeKeepsWhatItCan)
{
    CTileRenderer map;
    map.resize(nullptr, 1000, 500, 1.0);
    const std::vector<CRenderTile*> before = allTiles(map);
    settle(map);

    map.resize(nullptr, 1000, 500, 1.0);
    EXPECT_EQ(map.getDirtyTileCount(), 0);
    EXPECT_TRUE(map.getDirtyBounds().isEmpty());

    // A wider last column: only its tiles change, lose their cache and are repainted.
    map.resize(nullptr, 1010, 500, 1.0);
    EXPECT_EQ(allTiles(map), before);
    EXPECT_EQ(map.getDirtyTileCount(), 4);
    for (std::int32_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(map.isTileDirty(4, r));
        EXPECT_EQ(map.getTile(4, r)->getContentRect().width, 50);
    }
    EXPECT_EQ(map.getDirtyBounds().x, 960.0);
    EXPECT_EQ(map.getDirtyBounds().width, 50.0);
    settle(map);

    // Two more columns: the old tiles serve at their places, 8 are new, all are dirty.
    map.resize(nullptr, 1500, 500, 1.0);
    EXPECT_EQ(map.getColumns(), 7);
    for (std::int32_t r = 0; r < 4; ++r) {
        for (std::int32_t c = 0; c < 5; ++c)
            EXPECT_EQ(map.getTile(c, r), before[std::size_t(r * 5 + c)]);
    }
    EXPECT_EQ(map.getTile(4, 0)->getContentRect().width, 240);
    EXPECT_EQ(map.getDirtyTileCount(), 28);
}

TEST(TileGrid, TileRangesClampToTheGrid)
{
    CTileRenderer map;
    EXPECT_TRUE(map.getTileRange({ 0, 0, 10, 10 }).isEmpty()); // no grid yet
    map.resize(nullptr, 1000, 500, 1.0);
    settle(map);
    struct Case {
        CLayoutRect rect;
        CTileRange range;
    } const cases[] = {
        { { 0, 0, 0.000005, 10 }, { 0, -1, 0, -1 } },
        { { -500, 150, 100, 10 }, { 0, 0, 1, 1 } },
        { { 239.5, 143.2, 1, 1 }, { 0, 1, 0, 1 } },
        { { 240, 144, 240, 144 }, { 1, 1, 1, 1 } },
        { { 5000, 5000, 10, 10 }, { 4, 4, 3, 3 } },
    };
    for (const Case& c : cases) {
        const CTileRange r = map.getTileRange(c.rect);
        EXPECT_EQ(r.firstColumn, c.range.firstColumn);
        EXPECT_EQ(r.lastColumn, c.range.lastColumn);
        EXPECT_EQ(r.firstRow, c.range.firstRow);
        EXPECT_EQ(r.lastRow, c.range.lastRow);
    }
    map.addUpdateRect({ 0, 0, 0.000005, 10 }, nullptr);
    EXPECT_EQ(map.getDirtyTileCount(), 0);
    map.addUpdateRect({ -500, 150, 100, 10 }, nullptr);
    EXPECT_EQ(map.getDirtyTileCount(), 1);
    EXPECT_TRUE(map.isTileDirty(0, 1));
}

class TileTreeTest : public CRenderTest {
protected:
    void SetUp() override
    {
        CRenderTest::SetUp();
        loadTree();
        paint(0);
    }
    bool inLayer(std::int32_t column, std::int32_t row, CView& v)
    {
        const CTileLayer* layer = sectors().getTile(column, row)->findLayer(v.zIndex);
        return layer && layer->contains(&v);
    }
};

TEST_F(TileTreeTest, LayersHoldTheViewsOverEachTile)
{
    // 480 × 192 at scale 1: 2 × 2 tiles. The banner crosses both columns, the knob stays in
    // the first tile, the glass crosses both rows of the second column.
    EXPECT_TRUE(inLayer(0, 0, view("ui.main.banner")));
    EXPECT_TRUE(inLayer(1, 0, view("ui.main.banner")));
    EXPECT_FALSE(inLayer(0, 1, view("ui.main.banner")));
    EXPECT_TRUE(inLayer(0, 0, view("ui.main.left.knob")));
    EXPECT_FALSE(inLayer(1, 0, view("ui.main.left.knob")));
    EXPECT_TRUE(inLayer(1, 0, view("ui.main.right.glass")));
    EXPECT_TRUE(inLayer(1, 1, view("ui.main.right.glass")));
    // Every tile holds the root; a parent precedes its children in the draw order.
    for (CRenderTile* tile : allTiles(sectors()))
        EXPECT_EQ(str(tile->getLayers().first()->value.views[0]->getFullName()), "ui.main");
}

TEST_F(TileTreeTest, FindObjectAtTakesTheTopmostCandidate)
{
    CTileRenderer& map = sectors();
    EXPECT_EQ(foundAt(map, false, false, 50, 90), "ui.main.left.knob");    // over its panel
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main.left.caption"); // over the knob
    EXPECT_EQ(foundAt(map, false, false, 150, 150), "ui.main.left");
    EXPECT_EQ(foundAt(map, false, false, -1, 10), "nothing");
    EXPECT_EQ(foundAt(map, false, false, 10, 500), "nothing");

    // A press passes over the views that take none, down to the window's root; it stops at a
    // view that takes presses unless that view is click-through. Hidden and transparent views
    // are passed over always.
    CFillView& caption = view("ui.main.left.caption");
    CFillView& knob = view("ui.main.left.knob");
    EXPECT_EQ(foundAt(map, false, true, 50, 55), "ui.main");
    caption.isIntercepting = true;
    knob.isIntercepting = true;
    EXPECT_EQ(foundAt(map, false, true, 50, 55), "ui.main.left.caption");
    ASSERT_EQ(caption.setAttrString(CString("is-click-through"), CString("true"), false), nullptr);
    EXPECT_EQ(foundAt(map, false, true, 50, 55), "ui.main.left.knob");
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main.left.caption");
    caption.effectiveOpacity = 0.0;
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main.left.knob");
    caption.effectiveOpacity = 1.0;

    // Hint searches: the nearest view with a hint, decorative views only with one.
    ASSERT_EQ(view("ui.main.left").setAttrString(CString("hint"), CString("Panel"), false), nullptr);
    EXPECT_EQ(foundAt(map, true, false, 50, 90), "ui.main.left");
    caption.decorative = 1;
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main.left.knob");
    EXPECT_EQ(foundAt(map, true, false, 50, 55), "ui.main.left");
    ASSERT_EQ(caption.setAttrString(CString("hint"), CString("Caption"), false), nullptr);
    EXPECT_EQ(foundAt(map, true, false, 50, 55), "ui.main.left.caption");
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main.left.knob");
}

TEST_F(TileTreeTest, MovingIntoTheNextTileMovesTheRegistration)
{
    CTileRenderer& map = sectors();
    CFillView& panel = view("ui.main.left");
    CRenderTile& from = *map.getTile(0, 0);
    CRenderTile& to = *map.getTile(1, 0);
    ASSERT_TRUE(from.isInCache(&panel));
    ASSERT_TRUE(to.hasValidCache());
    const CLayoutRect previous { 6, 42, 228, 144 };
    const CLayoutRect next { 250, 42, 228, 144 };
    map.moveArea(&panel, previous, next);

    EXPECT_TRUE(inLayer(1, 0, panel));
    EXPECT_TRUE(inLayer(1, 1, panel));
    EXPECT_FALSE(inLayer(0, 0, panel));
    EXPECT_EQ(map.getDirtyTileCount(), 4);
    EXPECT_EQ(from.getDirtyRect().x, 6.0);
    EXPECT_EQ(to.getDirtyRect().x, 250.0);
    EXPECT_FALSE(from.hasValidCache()); // the panel was cached there
    // A static view new to a tile is missing from its static image: that goes too.
    EXPECT_FALSE(to.hasValidCache());
    EXPECT_EQ(map.getDirtyBounds().x, 6.0);
    EXPECT_EQ(map.getDirtyBounds().width, 472.0);
    // A dynamic view entering keeps the static image.
    paint(0);
    map.moveArea(&view("ui.main.left.knob"), { 18, 44, 88, 88 }, { 300, 44, 88, 88 });
    EXPECT_TRUE(inLayer(1, 0, view("ui.main.left.knob")));
    EXPECT_TRUE(to.hasValidCache());
}

TEST_F(TileTreeTest, InvalidationsDropOnlyTheCacheOfCachedViews)
{
    CTileRenderer& map = sectors();
    CRenderTile& tile = *map.getTile(0, 0);
    ASSERT_TRUE(tile.hasValidCache());
    // A dynamic view is never cached: its tiles are only flagged.
    map.invalidateRect({ 18, 44, 88, 88 }, &view("ui.main.left.knob"));
    EXPECT_TRUE(tile.hasValidCache());
    EXPECT_TRUE(map.isTileDirty(0, 0));
    EXPECT_EQ(map.getDirtyTileCount(), 1);
    EXPECT_TRUE(map.getDirtyBounds().isEmpty());
    map.addUpdateRect({ 18, 44, 88, 88 }, &view("ui.main.left.knob"));
    EXPECT_TRUE(tile.hasValidCache());
    map.invalidateRect({ 6, 42, 228, 144 }, &view("ui.main.left"));
    EXPECT_FALSE(tile.hasValidCache());
    EXPECT_FALSE(map.getTile(0, 1)->hasValidCache());
    EXPECT_TRUE(map.getTile(1, 0)->hasValidCache());

    // A tile flagged without a rectangle is repainted whole, even with a valid cache.
    paint(0);
    CRenderTile& flagged = *map.getTile(1, 1);
    ASSERT_TRUE(flagged.hasValidCache());
    map.invalidateRect({ 300, 150, 10, 10 }, nullptr);
    paint(0);
    EXPECT_EQ(map.getFinishedTiles(), &flagged);
    EXPECT_EQ(flagged.getUpdateRect(), flagged.getContentRect());
}

TEST_F(TileTreeTest, RemovedViewsLeaveTheirLayers)
{
    CTileRenderer& map = sectors();
    CFillView& glass = view("ui.main.right.glass");
    const CLayoutRect rect = glass.area->getDeliveredClip();
    const CView* gone = &glass;
    const std::uint32_t z = glass.zIndex;
    glass.release();
    EXPECT_FALSE(map.getTile(1, 0)->findLayer(z)->contains(gone));
    EXPECT_FALSE(map.getTile(1, 1)->hasValidCache());
    EXPECT_TRUE(map.isTileDirty(1, 1));
    EXPECT_FALSE(map.isTileDirty(0, 0));
    EXPECT_EQ(foundAt(map, false, false, 300, 100), "ui.main.right");
    EXPECT_EQ(map.getDirtyBounds().x, rect.x);

    // A panel goes with its children: none of them is left to be found or drawn.
    view("ui.main.left").release();
    EXPECT_EQ(foundAt(map, false, false, 50, 55), "ui.main");
    EXPECT_EQ(foundAt(map, false, false, 50, 90), "ui.main");
    paint(0);
    EXPECT_EQ(screen().pixel(50, 90)[0], 0x1c);
}

} // namespace zel::test
