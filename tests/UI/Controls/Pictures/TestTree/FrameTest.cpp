// The frame: nine pieces around a centre fill or a flat fill, the gap its caption's title
// opens in the top edge, corner-only frames, corners that shrink in narrow frames, and the
// opacity it reports to the renderer.

#include "ControlsTestSupport.h"

#include "UI/Controls/Pictures/CFrame.h"

namespace zel::test {

namespace {

// Frames of 40 x 20 units at (10, 5) over the solid "Frame" pieces of the shapes: 4-unit
// corners, so the top band is rows 5 to 8 and the middle column runs from x 14 to 46.
class FrameTest : public ControlsTest {
protected:
    CFrame* addFrame(const char* name, const CAttrList& extra, const char* width = "40")
    {
        CAttrList attrs = { { "placement", "overlay" },       { "alignment-h", "left" }, { "alignment-v", "top" },
                            { "outer-border", "L10 T5" },     { "width", width },        { "height", "20" },
                            { "image-set", "ui.shapes" },     { "image-set-range", "Frame" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CFrame>("ui:frame-base", name, attrs);
    }
    // A stand-in for the caption: a 12-unit view whose "title" the frame reads.
    CView* addTitle(const char* title)
    {
        return addView("ui:view", "title-view", { { "placement", "overlay" }, { "alignment-h", "left" },
                                                  { "alignment-v", "top" }, { "outer-border", "L24 T3" },
                                                  { "width", "12" }, { "height", "6" }, { "title", title } });
    }
    void paintFrame(CFrame& frame)
    {
        useSector(0, 0, 60, 30);
        paint(frame);
    }
    static bool inFrame(std::int32_t x, std::int32_t y) { return x >= 10 && x < 50 && y >= 5 && y < 25; }
};

} // namespace

TEST_F(FrameTest, BordersAndCentreCoverTheFrameAndAnOpaqueCentreCoversWhatLiesBelow)
{
    CFrame* full = addFrame("full", { { "has-borders", "true" }, { "has-center", "true" } });
    ASSERT_NE(full, nullptr);
    paintFrame(*full);
    savePicture("frame-full.png");
    expectLit(inFrame);
    EXPECT_EQ(full->getOpaqueCoverage(), 1.0);

    CFrame* hollow = addFrame("hollow", { { "has-borders", "true" }, { "has-center", "false" } });
    ASSERT_NE(hollow, nullptr);
    paintFrame(*hollow);
    expectLit([](std::int32_t x, std::int32_t y) { return inFrame(x, y) && !(x >= 14 && x < 46 && y >= 9 && y < 21); });
    EXPECT_EQ(hollow->getOpaqueCoverage(), 0.0);

    // Without borders: one flat fill in frame 5's colour.
    CFrame* flat = addFrame("flat", {});
    ASSERT_NE(flat, nullptr);
    paintFrame(*flat);
    expectLit(inFrame);
    EXPECT_EQ(flat->getOpaqueCoverage(), 1.0);
}

TEST_F(FrameTest, TheCaptionsTitleOpensAGapInTheTopEdge)
{
    CView* title = addTitle("");
    ASSERT_NE(title, nullptr);
    CFrame* frame = addFrame("framed", { { "has-borders", "true" }, { "has-center", "true" }, { "path-caption", "^title-view" } });
    ASSERT_NE(frame, nullptr);
    paintFrame(*frame);
    expectLit(inFrame);
    EXPECT_EQ(frame->getArea(frame->getPieceArea(3, 0))->requested.width, 0) << "no title, no second part";

    // The title arrives: the middle 32 units split into 5 + (5 + 12 + 5) + 5.
    ASSERT_EQ(title->setAttrString(CString("title"), CString("Panel"), true), nullptr);
    ASSERT_EQ(title->broadcastEvent(CString("title-changed"), false), nullptr);
    paintFrame(*frame);
    savePicture("frame-title-gap.png");
    auto gap = [](std::int32_t x, std::int32_t y) { return x >= 19 && x < 41 && y >= 5 && y < 9; };
    expectLit([&](std::int32_t x, std::int32_t y) { return inFrame(x, y) && !gap(x, y); });

    // Corners only: the four corners, gap or not.
    CFrame* corners = addFrame("corners", { { "has-corners-only", "true" }, { "path-caption", "^title-view" } });
    ASSERT_NE(corners, nullptr);
    paintFrame(*corners);
    expectLit([](std::int32_t x, std::int32_t y) {
        return inFrame(x, y) && (x < 14 || x >= 46) && (y < 9 || y >= 21);
    });
}

TEST_F(FrameTest, NarrowFramesShrinkTheirCornersAndEmptyFramesDrawNothing)
{
    // 6 units for two 4-unit corners: each loses 1, the middle column is empty.
    CFrame* narrow = addFrame("narrow", { { "has-borders", "true" }, { "has-center", "true" } }, "6");
    ASSERT_NE(narrow, nullptr);
    paintFrame(*narrow);
    expectLit([](std::int32_t x, std::int32_t y) { return x >= 10 && x < 16 && y >= 5 && y < 25; });
    for (std::int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(narrow->getArea(narrow->getPieceArea(1, row))->requested.width, 0) << row;
    EXPECT_EQ(narrow->getArea(narrow->getPieceArea(0, 0))->requested.width, 3);

    CFrame* empty = addFrame("empty", { { "has-borders", "true" }, { "has-center", "true" } }, "0");
    ASSERT_NE(empty, nullptr);
    useSector(0, 0, 60, 30);
    EXPECT_TRUE(empty->prepare());
    EXPECT_FALSE(empty->isLayoutVisible());
    paint(*empty);
    expectLit([](std::int32_t, std::int32_t) { return false; });
}

} // namespace zel::test
