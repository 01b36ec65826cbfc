// The drawing context's hand-over to a view: the region widened to whole blocks, scaled to
// points and presented in the view's backing pixels; and the rectangle subtraction that
// occlusion uses.

#include "RenderTestSupport.h"

namespace zel::test {

namespace {

// Window rows run top-down here; the view's points bottom-up: a rectangle of a bitmap h
// pixels high (or a view h points high) seen the other way up.
CPixelRect flipped(const CPixelRect& r, std::int32_t h) { return { r.x, h - r.y - r.height, r.width, r.height }; }

void fillPattern(CLinearBitmap& bitmap)
{
    for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
        for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
            std::uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
    }
}

} // namespace

TEST(BitmapDC, HandOverWidensToBlocksAndScalesToPoints)
{
    struct Case {
        double scale;
        std::int32_t block;
        CPixelRect placement;
        std::int32_t bitmapHeight, viewHeight;
        CPixelRect dirty;
        // As the view's coordinates have them: bottom-up.
        CPixelRect source, destination;
    } const cases[] = {
        { 2.0, 2, { 0, 0, 200, 100 }, 100, 50, { 3, 1, 2, 2 }, { 2, 96, 4, 4 }, { 1, 48, 2, 2 } },
        { 2.0, 2, { 0, 0, 200, 128 }, 128, 64, { 64, 0, 64, 64 }, { 64, 64, 64, 64 }, { 32, 32, 32, 32 } },
        { 1.0, 1, { 240, 144, 240, 144 }, 144, 192, { 250, 150, 3, 5 }, { 10, 133, 3, 5 }, { 250, 37, 3, 5 } },
        // Step 15 at scale 1.5: the region grows to whole steps, inside the placement.
        { 1.5, 15, { 240, 0, 240, 150 }, 150, 128, { 250, 20, 5, 5 }, { 0, 120, 15, 15 }, { 160, 108, 10, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CLinearBitmapDC dc;
        ASSERT_EQ(dc.setSize(c.placement.width, c.bitmapHeight, true), nullptr);
        dc.scale = c.scale;
        dc.blockSize = c.block;
        dc.placement = c.placement;
        CHandOverRect region;
        ASSERT_TRUE(dc.getHandOver(c.dirty, region));
        EXPECT_EQ(flipped(region.source, c.bitmapHeight), c.source);
        EXPECT_EQ(flipped(region.destination, c.viewHeight), c.destination);
    }
}

TEST(BitmapDC, SizesAndEmptyRegions)
{
    CLinearBitmapDC dc;
    dc.placement = { 0, 0, 100, 50 };
    CHandOverRect region;
    EXPECT_FALSE(dc.getHandOver({ 0, 0, 10, 10 }, region)); // no pixels yet
    ASSERT_EQ(dc.setSize(100, 50, true), nullptr);
    const std::uint8_t* pixels = dc.getPixels();
    ASSERT_EQ(dc.setSize(100, 50, false), nullptr);
    EXPECT_EQ(dc.getPixels(), pixels);
    EXPECT_FALSE(dc.getHandOver({ 100, 0, 10, 10 }, region)); // beside the placement
    EXPECT_TRUE(dc.getHandOver({ 90, 40, 30, 30 }, region));
    EXPECT_EQ(region.source, (CPixelRect { 90, 40, 10, 10 }));
    ASSERT_EQ(dc.setSize(0, 10, false), nullptr);
    EXPECT_EQ(dc.getPixels(), nullptr);
    EXPECT_FALSE(dc.getHandOver({ 0, 0, 10, 10 }, region));
    ASSERT_EQ(dc.setSize(8, 8, false), nullptr);
    dc.releaseImage();
    EXPECT_EQ(dc.getWidth(), 0);
    dc.drawToWindow(nullptr, { 0, 0, 8, 8 }); // no view: nothing happens
}

TEST_F(CRenderTest, PresentsIntoTheViewsBackingPixels)
{
    loadTree();
    CLinearBitmapDC dc;
    ASSERT_EQ(dc.setSize(240, 144, false), nullptr);
    fillPattern(dc);
    dc.placement = { 240, 0, 240, 144 };

    // Bitmap and backing pixels alike: copied one to one, only the region asked for.
    dc.drawToWindow(&content, { 250, 10, 20, 4 });
    EXPECT_EQ(screen().pixel(250, 10)[0], 10);
    EXPECT_EQ(screen().pixel(269, 13)[0], 29);
    EXPECT_EQ(screen().pixel(269, 13)[1], 13);
    EXPECT_EQ(screen().pixel(270, 13)[2], 0);
    EXPECT_EQ(screen().pixel(250, 14)[2], 0);

    // Backing pixels twice as dense as the bitmap's: every pixel is shown 2 × 2.
    platform.setBackingScale(window, 2.0);
    dc.drawToWindow(&content, { 250, 10, 20, 4 });
    EXPECT_EQ(screen().pixel(500, 20)[0], 10);
    EXPECT_EQ(screen().pixel(501, 21)[0], 10);
    EXPECT_EQ(screen().pixel(502, 21)[0], 11);
    EXPECT_EQ(screen().pixel(539, 27)[1], 13);
    EXPECT_EQ(screen().pixel(540, 27)[2], 0);
}

TEST(SubtractRect, LeavesWhatTheSecondDoesNotCover)
{
    struct Case {
        CPixelRect b;
        std::vector<CPixelRect> parts;
    } const cases[] = {
        { { 3, 3, 4, 4 }, { { 0, 0, 3, 10 }, { 7, 0, 3, 10 }, { 3, 0, 4, 3 }, { 3, 7, 4, 3 } } },
        { { 10, 0, 5, 5 }, { { 0, 0, 10, 10 } } },
        { { -1, -1, 12, 12 }, {} },
        { { 0, 5, 10, 10 }, { { 0, 0, 10, 5 } } },
        { { -5, 2, 8, 3 }, { { 3, 0, 7, 10 }, { 0, 0, 3, 2 }, { 0, 5, 3, 5 } } },
    };
    for (const Case& c : cases) {
        CPixelRectList out;
        out.append({ 1, 1, 1, 1 }); // appends after what the list holds
        subtractRect({ 0, 0, 10, 10 }, c.b, out);
        ASSERT_EQ(out.count, std::int32_t(c.parts.size()) + 1);
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(out.items[std::int32_t(i) + 1], c.parts[i]);
    }
}

} // namespace zel::test
