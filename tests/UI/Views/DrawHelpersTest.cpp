// The drawing helpers of views: drawing areas, fills and highlights, painting a view at an
// opacity and across a crossfade of its looks, image-set frames, alignment and tiling.

#include "PopupTestSupport.h"
#include "support/PngWriter.h"

#include "Other/ImageSet.h"
#include "UI/Raster/TintedImage.h"
#include "UI/Views/ViewColorTable.h"

#include <cmath>

namespace zel::test {

namespace {

struct CRgb {
    int r, g, b;
};

// An independent model of one blend step: a + (b - a) × w.
CRgb mix(CRgb a, CRgb b, double w)
{
    auto one = [w](int x, int y) { return int(std::lround(x + (y - x) * w)); };
    return { one(a.r, b.r), one(a.g, b.g), one(a.b, b.b) };
}

class DrawHelpersTest : public CPopupTest {
protected:
    void SetUp() override
    {
        CPopupTest::SetUp();
        loadTree();
    }

    // A sector at (x, y) of the window, cleared to black, its clip the whole sector.
    void useSector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    {
        ASSERT_EQ(bitmap.setSize(0, 0, true), nullptr);
        ASSERT_EQ(bitmap.setSize(width, height, true), nullptr);
        context.windowRect = { x, y, width, height };
        context.clip = { 0, 0, width, height };
        context.target = &bitmap;
    }
    // The clip the render loop gives a view: its drawing rectangle in sector coordinates.
    void clipToView(CView& view)
    {
        const CPixelRect& r = view.getArea(1)->current;
        context.clip = CPixelRect { r.x - context.windowRect.x, r.y - context.windowRect.y, r.width, r.height }.intersect(bitmap.getBounds());
    }
    CRgb at(std::int32_t x, std::int32_t y) const
    {
        const std::uint8_t* p = bitmap.pixelAt(x, y);
        return { p[0], p[1], p[2] };
    }
    // Every pixel of the sector: inside the rectangle `inside`, else `outside`.
    void expectRect(const CPixelRect& rect, CRgb inside, CRgb outside, int tolerance = 0)
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
                const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                const CRgb want = in ? inside : outside;
                const CRgb got = at(x, y);
                if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance
                    || std::abs(got.b - want.b) > tolerance) {
                    if (++wrong < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << got.r << " " << got.g << " " << got.b
                                      << ", expected " << want.r << " " << want.g << " " << want.b;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Which pixels the tinted red images cover (more than half red), against a model.
    template <typename Model>
    void expectCoverage(Model&& covered)
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x)
                wrong += (at(x, y).r > 128) != covered(x, y) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    }
    void savePicture(const char* name) { leavePicture(pictureFolder() + name, bitmap); }

    CLinearBitmap bitmap;
    CDrawContext context;
};

const CRgb kBlack { 0, 0, 0 };
const CRgb kRed { 255, 0, 0 };
const CRgb kBlue { 0, 0, 255 };

TEST_F(DrawHelpersTest, AreasFollowTheViewAndAreClippedToItsClip)
{
    CView& panel = object("ui.main.panel");
    ASSERT_EQ(panel.getArea(1)->current, (CPixelRect { 0, 0, 40, 60 }));
    CView& button = object("ui.main.button");
    ASSERT_EQ(button.getArea(1)->current, (CPixelRect { 40, 10, 40, 40 }));

    const std::int32_t a = button.addArea();
    ASSERT_EQ(a, 2);
    button.setAreaRect(a, 4.0, 30.4, 10.0, 20.0);
    EXPECT_EQ(button.getArea(a)->requested, (CPixelRect { 44, 40, 10, 20 }));
    EXPECT_EQ(button.getArea(a)->current, (CPixelRect { 44, 40, 10, 10 }));
    // Areas 0 and 1 belong to the layout.
    button.setAreaRect(0, 1.0, 1.0, 2.0, 2.0);
    button.setAreaRect(1, 1.0, 1.0, 2.0, 2.0);
    EXPECT_EQ(button.getArea(0)->current, (CPixelRect { 40, 10, 40, 40 }));
    EXPECT_EQ(button.getArea(1)->current, (CPixelRect { 40, 10, 40, 40 }));

    // A sector whose origin is not the window's: the area lands at its place in the sector.
    useSector(32, 16, 32, 48);
    button.fillArea(context, a, &CPaintView::blue(), 255);
    expectRect({ 12, 24, 10, 10 }, kBlue, kBlack);
    // Area 1 stands for the clip the render loop set.
    useSector(32, 16, 32, 32);
    context.clip = { 2, 3, 4, 5 };
    button.fillArea(context, 1, &CPaintView::red(), 255);
    expectRect({ 2, 3, 4, 5 }, kRed, kBlack);

    // Outside the sector, or cleared: nothing.
    useSector(0, 0, 32, 32);
    button.fillArea(context, a, &CPaintView::blue(), 255);
    button.clearAreaRect(a);
    EXPECT_EQ(button.getArea(a)->current.width, 0);
    useSector(32, 16, 32, 48);
    button.fillArea(context, a, &CPaintView::blue(), 255);
    expectRect({}, kBlack, kBlack);
}

TEST_F(DrawHelpersTest, DisabledViewsFillWithTheirDisabledColourAndHighlightsAreXor)
{
    CView& panel = object("ui.main.panel");
    panel.getColorTable()->update();
    CColor* disabled = panel.getColorTable()->getDisabledColor();
    ASSERT_NE(disabled, nullptr);
    panel.drawDisabled = true;
    useSector(0, 0, 40, 60);
    panel.fillArea(context, 1, &CPaintView::red(), 255);
    CLinearBitmap expected;
    ASSERT_EQ(expected.setSize(40, 60, true), nullptr);
    expected.fillRect(expected.getBounds(), *disabled, 255, 1.0);
    EXPECT_EQ(0, std::memcmp(expected.getPixels(), bitmap.getPixels(), std::size_t(40 * 60 * 4)));

    // XOR with the bytes 255, 255, 64, 255 over the part of area 1 in the clip; twice restores.
    useSector(0, 0, 48, 64);
    panel.drawAreaHighlight(context, 1);
    expectRect({ 0, 0, 40, 60 }, { 255, 255, 64 }, kBlack);
    EXPECT_EQ(bitmap.pixelAt(0, 0)[3], 255 ^ 0);
    panel.drawAreaHighlight(context, 1);
    expectRect({}, kBlack, kBlack);
}

TEST_F(DrawHelpersTest, DrawLinesAreClippedAndSkippedBelowTheSmallestWeight)
{
    CView& panel = object("ui.main.panel");
    useSector(10, 10, 20, 20);
    context.clip = { 0, 0, 15, 20 };
    panel.drawLine(context, 5, 12, 40, 12, &CPaintView::red(), 255, 1.0);
    expectRect({ 0, 2, 15, 1 }, kRed, kBlack);
    panel.drawLine(context, 12, 40, 12, 0, &CPaintView::blue(), 255, 0.5);
    EXPECT_EQ(at(2, 0).b, 128);
    EXPECT_EQ(at(2, 19).b, 128);
    // Level above 255: white; a weight below 129 / 32768: nothing.
    useSector(0, 0, 8, 8);
    panel.drawLine(context, 0, 1, 7, 1, &CPaintView::blue(), 256, 1.0);
    expectRect({ 0, 1, 8, 1 }, { 255, 255, 255 }, kBlack);
    panel.drawLine(context, 0, 3, 7, 3, &CPaintView::blue(), 255, 128.0 / 32768.0);
    EXPECT_EQ(at(0, 3).b, 0);
}

// The look of the button: red on its current colour row, blue on the next.
class RenderViewTest : public DrawHelpersTest {
protected:
    void SetUp() override
    {
        DrawHelpersTest::SetUp();
        button = &object<CPaintView>("ui.main.button");
        ASSERT_EQ(button->setState(CString("hover"), false), nullptr);
        ASSERT_TRUE(button->getStateTable()->colorMorphActive);
        ASSERT_TRUE(button->prepare());
        ASSERT_EQ(button->getCurrentLookRow(), 0);
        ASSERT_NE(button->getNextLookRow(), 0);
        useSector(32, 0, 64, 56);
        clipToView(*button);
    }
    void renderAt(double fraction)
    {
        button->getStateTable()->fraction = fraction;
        button->drawCount = 0;
        button->renderView(context);
    }

    CPaintView* button = nullptr;
    const CPixelRect viewRect { 8, 10, 40, 40 };
};

TEST_F(RenderViewTest, ACrossfadeBlendsBothLooksAndAnOpacityLayerBlendsTheResult)
{
    renderAt(0.5);
    EXPECT_EQ(button->drawCount, 2);
    const CRgb crossfaded = mix(mix(kBlack, kRed, 0.5), kBlue, 0.5);
    expectRect(viewRect, crossfaded, kBlack, 1);
    savePicture("crossfade-half.png");

    ASSERT_EQ(button->setAttrString(CString("opacity"), CString("0.5"), true), nullptr);
    useSector(32, 0, 64, 56);
    clipToView(*button);
    renderAt(0.5);
    expectRect(viewRect, mix(kBlack, crossfaded, 0.5), kBlack, 1);
    EXPECT_EQ(narrow(button->lastRangeName), "Wide");
}

TEST_F(RenderViewTest, NearTheEndsOfACrossfadeOnlyOneLookIsDrawn)
{
    renderAt(0.005);
    EXPECT_EQ(button->drawCount, 1);
    EXPECT_EQ(narrow(button->lastRangeName), "");
    expectRect(viewRect, mix(kBlack, kRed, 0.995), kBlack, 1);

    useSector(32, 0, 64, 56);
    clipToView(*button);
    renderAt(0.995);
    EXPECT_EQ(button->drawCount, 1);
    EXPECT_EQ(narrow(button->lastRangeName), "Wide");
    expectRect(viewRect, mix(kBlack, kBlue, 0.995), kBlack, 1);
}

TEST_F(RenderViewTest, WithoutACrossfadeTheViewDrawsOnceWithItsCurrentRowAndItsHighlight)
{
    button->getStateTable()->colorMorphActive = false;
    ASSERT_EQ(button->setAttrString(CString("debug-area"), CString("true"), true), nullptr);
    renderAt(0.5);
    EXPECT_EQ(button->drawCount, 1);
    expectRect(viewRect, { 255 ^ 255, 255, 64 }, kBlack);
}

TEST_F(DrawHelpersTest, ImageSetRangesFramesAndSizes)
{
    CView& panel = object("ui.main.panel");
    CView& button = object("ui.main.button");
    struct Case {
        const char* name;
        std::int32_t first, last;
    } cases[] = { { "Wide", 2, 2 }, { "Nope", 0, -1 }, { "", 0, 1 } };
    for (const Case& c : cases) {
        const CImageRange range = panel.findImageSetRange(CString(c.name));
        EXPECT_EQ(range.first, c.first) << c.name;
        EXPECT_EQ(range.last, c.last) << c.name;
    }
    // The empty name: the current look's range before the attribute; no image set: none.
    EXPECT_EQ(button.findImageSetRange(CString()).last, -1);
    ASSERT_EQ(button.setState(CString("hover"), true), nullptr);
    EXPECT_EQ(button.findImageSetRange(CString()).first, 2);
    EXPECT_EQ(object("ui.main").findImageSetRange(CString("Wide")).last, -1);

    struct Frame {
        std::int32_t index;
        bool relative;
        std::int32_t width, height;
    } frames[] = { { 2, false, 11, 7 }, { 1, true, 8, 8 }, { -1, true, 0, 0 }, { 3, false, 0, 0 }, { 99, false, 0, 0 } };
    for (const Frame& f : frames) {
        std::int32_t w = -1, h = -1;
        panel.getImageSetFrameSize(f.index, f.relative, w, h, true);
        EXPECT_EQ(w, f.width) << f.index;
        EXPECT_EQ(h, f.height) << f.index;
    }
    CColor* colour = nullptr;
    std::int32_t level = -1;
    panel.getImageSetImage(0, true, colour, level);
    EXPECT_NE(colour, nullptr);
    EXPECT_EQ(level, 200);
    panel.getImageSetImage(3, false, colour, level);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(level, 0);
}

TEST_F(DrawHelpersTest, AlignedImageCoordinates)
{
    CView& panel = object("ui.main.panel"); // area 1: (0, 0, 40, 60); frame 2: 11 x 7
    struct Case {
        std::int32_t h, v, x, y;
    } cases[] = { { 1, 1, 29, 53 }, { 0, 0, 15, 27 }, { 2, -1, 0, 0 } };
    for (const Case& c : cases) {
        std::int32_t x = -5, y = -5;
        panel.getAlignedImageCoords(2, false, c.h, c.v, 1, x, y);
        EXPECT_EQ(x, c.x) << c.h;
        EXPECT_EQ(y, c.y) << c.v;
    }
    std::int32_t x = -5, y = -5;
    panel.getAlignedImageCoords(3, false, 0, 0, 1, x, y);
    EXPECT_EQ(x, -5);
    EXPECT_FALSE(log.contains("CLIP 0"));
    panel.getAlignedImageCoords(2, false, 1, 1, 0, x, y);
    panel.getAlignedImageCoords(2, false, 1, 1, 0, x, y);
    EXPECT_EQ(log.count("getAlignedImageCoords CLIP 0 // ui.main.panel"), 2);
    EXPECT_EQ(x, 29);
}

// Frame 0 drawn at scale 1: 8 x 8 pixels whose top half is set.
TEST_F(DrawHelpersTest, TilingCoversTheSectorFromTheGridThroughThePosition)
{
    CView& panel = object("ui.main.panel");
    CImageFrameList list;
    panel.prepareImageSetFrame(list, 0, true, false, &CPaintView::red(), 1.0);
    shared().prepareLayers(0);
    ASSERT_EQ(list.count, 1);
    ASSERT_EQ(list.width, 8);
    ASSERT_EQ(list.height, 8);

    // Tiles through (3, 2) of the window over a sector at (20, 20): a pixel is set where its
    // row lies in the top half of its tile.
    useSector(20, 20, 40, 24);
    panel.drawImageLayers(context, list, 3, 2, 1, true, true);
    savePicture("tiles.png");
    expectCoverage([](std::int32_t, std::int32_t y) { return (y + 20 - 2) % 8 < 4; });

    // Horizontal only: one row of tiles at y = 22.
    useSector(20, 20, 40, 24);
    panel.drawImageLayers(context, list, 3, 22, 1, true, false);
    expectCoverage([](std::int32_t, std::int32_t y) { return y >= 2 && y < 6; });

    // Clipped to a drawing area; a frame size of 0 draws nothing.
    const std::int32_t a = panel.addArea();
    panel.setAreaRect(a, 24.0, 24.0, 4.0, 4.0);
    useSector(20, 20, 40, 24);
    panel.drawImageLayers(context, list, 3, 2, a, true, true);
    expectCoverage([](std::int32_t x, std::int32_t y) { return x >= 4 && x < 8 && y >= 4 && y < 8 && (y + 18) % 8 < 4; });
    list.width = 0;
    useSector(20, 20, 40, 24);
    panel.drawImageLayers(context, list, 3, 2, 1, true, true);
    expectCoverage([](std::int32_t, std::int32_t) { return false; });
}

TEST_F(DrawHelpersTest, FramesAreTintedPerLayerAndDisabledViewsUseTheirDisabledColour)
{
    CView& panel = object("ui.main.panel");
    ASSERT_EQ(panel.setAttrString(CString("draw-opacity"), CString("0.5"), true), nullptr);
    CColor* slotColour = panel.getColorTable()->getSlotColor(1);
    CImageFrameList list;
    panel.prepareImageSetFrame(list, 1, false, false, &CPaintView::red(), 1.0);
    shared().prepareLayers(0);
    ASSERT_EQ(list.count, 2);
    auto rampOf = [](const CColor* colour) { return reinterpret_cast<const std::uint8_t*>(colour->getRamp()); };
    EXPECT_EQ(list.images[0]->draw.ramp, rampOf(&CPaintView::red()));
    EXPECT_EQ(list.images[1]->draw.ramp, rampOf(slotColour));
    // The view's draw opacity scales the requested one.
    EXPECT_EQ(list.images[0]->draw.weight, 16384);

    // Drawn centred in the view: the red square with the slot-coloured one inside it.
    std::int32_t x = 0, y = 0;
    panel.getAlignedImageCoords(1, false, 0, 0, 1, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 26);
    useSector(0, 0, 40, 60);
    panel.drawImageLayers(context, list, x, y, 1, false, false);
    savePicture("frame.png");
    const CRgb corner = at(16, 26);
    EXPECT_GT(corner.r, 0);
    EXPECT_EQ(corner.g + corner.b, 0);
    const CRgb inner = at(19, 29);
    EXPECT_TRUE(inner.r != corner.r || inner.g != corner.g || inner.b != corner.b);
    EXPECT_EQ(at(15, 26).r + at(24, 26).r + at(16, 25).r + at(16, 34).r, 0);

    panel.drawDisabled = true;
    CColor* disabled = panel.getColorTable()->getDisabledColor();
    panel.prepareImageSetFrame(list, 1, false, false, &CPaintView::red(), 1.0);
    shared().prepareLayers(0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.images[0]->draw.ramp, rampOf(disabled));
    EXPECT_EQ(list.images[1]->draw.ramp, rampOf(disabled));

    // No frame there, or one without layers: an empty list that draws nothing.
    for (const auto& [index, relative] : { std::pair { 3, false }, { -1, true }, { 99, false } }) {
        panel.prepareImageSetFrame(list, index, relative, false, nullptr, 1.0);
        EXPECT_EQ(list.count, 0) << index;
    }
    useSector(0, 0, 40, 60);
    panel.drawImageLayers(context, list, 0, 0, 1, false, false);
    expectRect({}, kBlack, kBlack);
}

} // namespace

} // namespace zel::test
