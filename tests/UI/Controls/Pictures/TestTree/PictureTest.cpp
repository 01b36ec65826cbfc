// The picture: frame 0 of its range aligned in the view (or where a target's frame stands),
// cropped by insets at the window scale, tiled from the grid through its position, and its
// compact size; missing frames and oversized crops draw nothing.

#include "ControlsTestSupport.h"

#include "UI/Controls/Pictures/CPicture.h"

namespace zel::test {

namespace {

// Pictures over the shapes: "Box" is a solid 10 x 6 frame, "Stripe" an 8 x 8 tile whose left
// 2 columns and top 2 rows are set, "Bare" has no layers, "Thin" no width (units).
class PictureTest : public ControlsTest {
protected:
    CPicture* addPicture(const char* name, const char* range, std::string x, std::string y, const char* width,
                         const char* height, const CAttrList& extra = {})
    {
        border = "L" + x + " T" + y;
        CAttrList attrs = { { "placement", "overlay" },   { "alignment-h", "left" },    { "alignment-v", "top" },
                            { "outer-border", border.c_str() }, { "image-set", "ui.shapes" }, { "image-set-range", range },
                            { "width", width },           { "height", height } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CPicture>("ui:picture", name, attrs);
    }

    std::string border;
};

TEST_F(PictureTest, AlignmentWordsPlaceTheFrameInTheView)
{
    // A 40 x 20 view at (10, 5); the 10 x 6 box.
    struct Case {
        const char* h;
        const char* v;
        std::int32_t x, y;
    } cases[] = {
        { "", "", 10, 5 },           { "center", "center", 25, 12 }, { "right", "bottom", 40, 19 },
        { "left", "top", 10, 5 },    { "centre", "Bottom", 10, 5 },  { "Right", "middle", 10, 5 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + " / " + c.v);
        const std::string name = "box" + std::to_string(n++);
        CPicture* picture = addPicture(name.c_str(), "Box", "10", "5", "40", "20",
                                       { { "pic-alignment-h", c.h }, { "pic-alignment-v", c.v } });
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getAlignedX(), c.x);
        EXPECT_EQ(picture->getAlignedY(), c.y);
        useSector(0, 0, 80, 40);
        paint(*picture);
        expectLit([&](std::int32_t x, std::int32_t y) { return x >= c.x && x < c.x + 10 && y >= c.y && y < c.y + 6; });
        if (n == 2)
            savePicture("picture-centred.png");
        ASSERT_EQ(picture->setAttrString(CString("is-hidden"), CString("true"), true), nullptr);
    }
}

TEST_F(PictureTest, ACropShortensTheAreaByInsetsAtTheWindowScale)
{
    setWindowScale(2.0);
    // 20 x 20 units at (4, 4): window pixels (8, 8) to (48, 48); the 16-pixel tile repeats
    // down the column of its aligned x.
    CPicture* cropped = addPicture("cropped", "Stripe", "4", "4", "20", "20", { { "crop", "TB2" }, { "is-tiling-y", "true" } });
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->getAlignedX(), 8);
    EXPECT_EQ(cropped->getAlignedY(), 12);
    useSector(0, 0, 64, 64);
    paint(*cropped);
    savePicture("picture-cropped.png");
    auto column = [](std::int32_t top, std::int32_t bottom) {
        return [=](std::int32_t x, std::int32_t y) {
            return y >= top && y < bottom && x >= 8 && x < 24 && ((x - 8) % 16 < 4 || (y - top) % 16 < 4);
        };
    };
    expectLit(column(12, 44));

    // "0": the whole view.
    CPicture* whole = addPicture("whole", "Stripe", "4", "4", "20", "20", { { "crop", "0" }, { "is-tiling-y", "true" } });
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getAlignedY(), 8);
    useSector(0, 0, 64, 64);
    paint(*whole);
    expectLit(column(8, 48));
}

TEST_F(PictureTest, TilesStartOnTheGridThroughTheAlignedPosition)
{
    // At scale 2 the 16-pixel tile is drawn pixel for pixel. Aligned at (0, 0) of the window;
    // the sector starts 40 pixels right of that, so the first column of tiles starts 8 pixels
    // left of the sector (32 right of the aligned x).
    setWindowScale(2.0);
    CPicture* tiled = addPicture("tiled", "Stripe", "0", "0", "80", "40",
                                 { { "is-tiling-x", "true" }, { "is-tiling-y", "true" } });
    ASSERT_NE(tiled, nullptr);
    useSector(40, 6, 100, 60);
    paint(*tiled);
    savePicture("picture-tiled.png");
    expectLit([](std::int32_t x, std::int32_t y) { return (x + 40) % 16 < 4 || (y + 6) % 16 < 4; });

    // One direction: a single row of tiles at the aligned y.
    CPicture* row = addPicture("row", "Stripe", "0", "8", "80", "20", { { "is-tiling-x", "true" } });
    ASSERT_NE(row, nullptr);
    useSector(40, 0, 100, 80);
    paint(*row);
    expectLit([](std::int32_t x, std::int32_t y) { return y >= 16 && y < 32 && ((x + 40) % 16 < 4 || y < 20); });
}

TEST_F(PictureTest, MissingFramesZeroWidthFramesAndOversizedCropsDrawNothing)
{
    struct Case {
        const char* name;
        const char* range;
        CAttrList extra;
    } cases[] = {
        { "missing", "Nope", { { "pic-alignment-h", "center" } } },
        { "bare", "Bare", { { "is-tiling-x", "true" } } },
        { "thin", "Thin", { { "is-tiling-x", "true" }, { "is-tiling-y", "true" } } },
        { "thin-still", "Thin", {} },
        { "overcropped", "Box", { { "crop", "L30 R30" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPicture* picture = addPicture(c.name, c.range, "10", "5", "40", "20", c.extra);
        ASSERT_NE(picture, nullptr);
        useSector(0, 0, 80, 40);
        paint(*picture);
        expectLit([](std::int32_t, std::int32_t) { return false; });
    }
    // No frame: the alignment keeps its last position.
    EXPECT_EQ(dynamic_cast<CPicture&>(*root->findObjectByPath(CString("ui.main.missing"))).getAlignedX(), 0);
    const CView& overcropped = *static_cast<CView*>(root->findObjectByPath(CString("ui.main.overcropped")));
    EXPECT_EQ(overcropped.getArea(overcropped.getAreaCount() - 1)->current.width, 0);
}

TEST_F(PictureTest, TheCompactSizeIsTheFrameInUnitsAndFollowsTheRange)
{
    setWindowScale(2.0);
    CPicture* picture = addPicture("logo", "Box", "0", "0", "40", "20");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getAttrDouble("compact-width"), 10.0);
    EXPECT_EQ(picture->getAttrDouble("compact-height"), 6.0);
    ASSERT_EQ(picture->setAttrString(CString("image-set-range"), CString("Stripe"), true), nullptr);
    EXPECT_EQ(picture->getAttrDouble("compact-width"), 8.0);
    EXPECT_EQ(picture->getAttrDouble("compact-height"), 8.0);
}

TEST_F(PictureTest, APictureAlignedToATargetStandsWhereTheTargetsFrameWould)
{
    // At scale 2 the target's 20 x 12 box, centred in its 60 x 40 at (80, 20), stands at
    // (100, 34); the picture draws its own 16 x 16 tile there, with or without a crop of its
    // own (the target has no crop area: its whole rectangle is used).
    setWindowScale(2.0);
    ASSERT_NE(addPicture("target", "Box", "40", "10", "30", "20"), nullptr);
    for (const char* crop : { "0", "T1" }) {
        SCOPED_TRACE(crop);
        const std::string name = std::string("label-") + (crop[0] == '0' ? "plain" : "cropped");
        CPicture* label = addPicture(name.c_str(), "Stripe", "0", "0", "80", "40",
                                     { { "pic-alignment-target", "ui.main.target" }, { "pic-alignment-h", "center" },
                                       { "pic-alignment-v", "center" }, { "crop", crop } });
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getAlignedX(), 100);
        EXPECT_EQ(label->getAlignedY(), 34);
        useSector(0, 0, 160, 80);
        paint(*label);
        expectLit([](std::int32_t x, std::int32_t y) {
            return x >= 100 && x < 116 && y >= 34 && y < 50 && (x - 100 < 4 || y - 34 < 4);
        });
    }
}

} // namespace

} // namespace zel::test
