// The gradient and the spotlight, painted over a known background and checked pixel by pixel
// against their formulas worked out here.

#include "ControlsTestSupport.h"

#include "UI/Controls/Pictures/CGradientBase.h"
#include "UI/Controls/Pictures/CSpotlightBase.h"
#include "UI/Controls/Pictures/SpotlightBlend.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel::test {

namespace {

// A sector of the whole 80 x 40 window; the background a ramp of greys, so that every row
// and column starts from its own value.
class DecorationTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Every test here paints and checks all 80 x 40 window pixels, so the sector starts at the
        // window's corner; the spotlight test widens it after doubling the scale.
        useSector(0, 0, 80, 40);
    }
    void fillBackground()
    {
        // Each value stays within a byte: at x 79, y 39 the channels are 198, 177 and 121, so the
        // casts never wrap and background() can return the same sums uncast; the fourth byte is
        // set opaque.
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 80; ++x) {
                std::uint8_t* p = bitmap.pixelAt(x, y);
                p[0] = std::uint8_t(40 + 2 * x);
                p[1] = std::uint8_t(60 + 3 * y);
                p[2] = std::uint8_t(200 - x);
                p[3] = 255;
            }
    }
    // Gives the first three bytes fillBackground writes, so a model can return it for every pixel
    // a view leaves alone.
    static CRgb background(std::int32_t x, std::int32_t y) { return { 40 + 2 * x, 60 + 3 * y, 200 - x }; }
    template <typename Model>
    void expectPixels(Model&& model)
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 80; ++x) {
                const CRgb want = model(x, y);
                // Only mismatches 1 to 3 are printed in detail, so a wholly wrong picture does not
                // print 3200 lines; the count checked below still fails on any mismatch.
                if (at(x, y) != want && ++wrong < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << at(x, y).r << " " << at(x, y).g << " "
                                  << at(x, y).b << ", not " << want.r << " " << want.g << " " << want.b;
            }
        EXPECT_EQ(wrong, 0);
    }
    CGradientBase* addGradient(const CAttrList& extra)
    {
        // The outer border and size put the gradient on pixels x 10 to 69 and y 4 to 35, the
        // rectangle inGradient tests; extra attributes are appended after these.
        CAttrList attrs = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                            { "outer-border", "L10 T4" }, { "width", "60" }, { "height", "32" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return addView<CGradientBase>("ui:gradient-base", "gradient", attrs);
    }
    // The row's position in the gradient's 32 rows from y = 4.
    static double rowT(std::int32_t y) { return (y - 4) / 32.0; }
    static bool inGradient(std::int32_t x, std::int32_t y) { return x >= 10 && x < 70 && y >= 4 && y < 36; }
    // A light over the whole 80 x 40 window, centred, of the palette's "Light".
    CSpotlightBase* addWindowLight(const char* radius, const char* brightness)
    {
        // At 50 % of an 80 x 40 view at the window's corner, the light's centre falls on pixel
        // (40, 20), which the overbright test reads.
        return addView<CSpotlightBase>("ui:spotlight-base", "light",
                                       { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                                         { "width", "80" }, { "height", "40" }, { "center-x", "50%" },
                                         { "center-y", "50%" }, { "radius", radius }, { "brightness", brightness },
                                         { "color", "Light" } });
    }
};

} // namespace

TEST_F(DecorationTest, TheMultiplierGradientBrightensTheMiddleAtItsDrawOpacity)
{
    CGradientBase* gradient = addGradient({ { "mult-top", "1.0" }, { "mult-center", "1.6" }, { "mult-bottom", "0.5" },
                                            { "draw-opacity", "0.5" } });
    ASSERT_NE(gradient, nullptr);
    fillBackground();
    paint(*gradient);
    auto factor = [](double t) {
        // The multiplier runs linearly from mult-top 1.0 at t 0 to mult-center 1.6 at t 0.5, then
        // to mult-bottom 0.5 at t 1; the factor moves it toward 1 by the draw opacity 0.5 and
        // holds it in 16.16 fixed point, truncated.
        const double m = t < 0.5 ? 1.0 + 0.6 * 2.0 * t : 1.6 * (2.0 - 2.0 * t) + 0.5 * (2.0 * t - 1.0);
        return std::int64_t((m - 1.0) * 0.5 * 65536.0) + 65536;
    };
    // Row y 20 has t 0.5: m is 1.6, half its excess 0.6 gives 1.3, and both sides truncate 1.3 ×
    // 65536 to 85196.
    EXPECT_EQ(factor(0.5), std::int64_t(1.3 * 65536.0)) << "the middle row takes the centre multiplier";
    expectPixels([&](std::int32_t x, std::int32_t y) {
        const CRgb b = background(x, y);
        if (!inGradient(x, y))
            return b;
        const std::int64_t f = factor(rowT(y));
        // Truncating multiply and shift, capped at 255: on row 20 the blue 190 at x 10 becomes 190
        // × 85196 >> 16 = 246, not 247.
        auto scaled = [f](int v) { return int(std::min<std::int64_t>(255, (v * f) >> 16)); };
        return CRgb { scaled(b.r), scaled(b.g), scaled(b.b) };
    });
    savePicture("gradient-multiplier.png");
}

TEST_F(DecorationTest, TheColourGradientBlendsThreeStopsWhateverItsDrawOpacity)
{
    for (const char* opacity : { "1.0", "0.3" }) {
        SCOPED_TRACE(opacity);
        CGradientBase* gradient = addGradient({ { "is-rgb-mode", "true" }, { "color-top", "16711680" },
                                                { "color-center", "65280" }, { "color-bottom", "255" },
                                                { "draw-opacity", opacity } });
        ASSERT_NE(gradient, nullptr);
        fillBackground();
        paint(*gradient);
        expectPixels([&](std::int32_t x, std::int32_t y) {
            if (!inGradient(x, y))
                return background(x, y);
            const double t = rowT(y);
            const double s = 2.0 * t;
            auto blend = [&](int top, int centre, int bottom) {
                // The same piecewise blend as the multiplier, per channel; the model ignores the
                // background and the opacity, so at either opacity the gradient's rows replace
                // what lay below.
                const double v = t < 0.5 ? top * (1.0 - s) + centre * s : centre * (2.0 - s) + bottom * (s - 1.0);
                // Rounds half up: row y 12 has t 0.25, so red and green are both 127.5 and both
                // come out 128.
                return int(std::floor(v + 0.5));
            };
            return CRgb { blend(255, 0, 0), blend(0, 255, 0), blend(0, 0, 255) };
        });
        // Each pass releases its gradient before the next pass adds another view named gradient.
        gradient->release();
    }
}

TEST_F(DecorationTest, AGradientAtDrawOpacityZeroLeavesEverythingAsItWas)
{
    // At draw opacity 0 the multiplier formula gives (2.0 − 1) × 0 + 1 = 1 at every row, so even
    // doubling multipliers must leave every pixel as the background.
    CGradientBase* gradient = addGradient({ { "mult-top", "2.0" }, { "mult-center", "2.0" }, { "mult-bottom", "2.0" },
                                            { "draw-opacity", "0" } });
    ASSERT_NE(gradient, nullptr);
    fillBackground();
    paint(*gradient);
    expectPixels([](std::int32_t x, std::int32_t y) { return background(x, y); });
}

namespace {

// The light's weight at q (the squared distance scaled to the table), for a level L.
double lightWeight(double level, double q)
{
    // Entry i of the falloff table at level L: entry 0 is exactly L, and entry 100, with u = 7, is
    // about 0.00172 L.
    auto table = [level](int i) {
        const double u = 0.07 * i;
        return level * (11.768513091756 - u) / (11.768513091756 + 0.7445819484211781 * i + (u * u + 5.82967906616499) * u * u);
    };
    // Written with ! so that NaN, as well as any q from 100 up, takes entry 100, the tail.
    if (!(q < 100.0))
        return table(100);
    const int i = int(q);
    // Linear interpolation between neighbouring entries: q 3.25 gives entry 3 plus a quarter of
    // the step to entry 4.
    return table(i) + (table(i + 1) - table(i)) * (q - i);
}

} // namespace

TEST_F(DecorationTest, TheSpotlightFollowsItsFalloffAroundItsCentre)
{
    setWindowScale(2.0);
    useSector(0, 0, 160, 80);
    // A centre at 30 % of the spotlight's own width plus 10 units, 50 % of its height; a radius
    // of half its larger side.
    auto* light = addView<CSpotlightBase>("ui:spotlight-base", "light",
                                          { { "placement", "overlay" }, { "alignment-h", "left" },
                                            { "alignment-v", "top" }, { "outer-border", "L10 T4" },
                                            { "width", "60" }, { "height", "32" }, { "center-x", "30%" },
                                            { "center-y", "50%" }, { "offset-x", "10" }, { "radius", "50%" },
                                            { "brightness", "1.0" }, { "color", "Light" } });
    ASSERT_NE(light, nullptr);
    // At scale 2 the view's 60 x 32 units at (10, 4) cover pixels x 20 to 139 and y 8 to 71; its
    // left edge stays at 20 because offset-x moves only the light's centre.
    EXPECT_EQ(light->getLastTotal().x, 20.0) << "offset-x moves the light, not the view";
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 160; ++x) {
            std::uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(2 * y);
            p[2] = 30;
        }
    paint(*light);
    // 30 % of the 120-pixel width is 36, plus 10 units at scale 2 gives 56 from the view's left,
    // pixel 76 of the window; the centre y 32 is pixel 40.
    EXPECT_DOUBLE_EQ(light->getCenterX(), 0.3 * 120.0 + 10.0 * 2.0);
    EXPECT_DOUBLE_EQ(light->getCenterY(), 0.5 * 64.0);
    EXPECT_DOUBLE_EQ(light->getRadius(), 60.0);

    light->getColorTable()->update();
    const std::uint8_t* colour = light->getColorTable()->getPalette()->getColor(CString("Light"), 0.0)->getEntry(255);
    // 14.285714 is 1 / 0.07, so q × 0.07 = (1.5 d / 60)²; q would reach the tail entry 100 at d² =
    // 11200, beyond the view's farthest corner at d² = 4930.
    const double k = (1.5 / 60.0) * (1.5 / 60.0) * 14.285714285714285;
    // Brightness 1.0 as a weight shifted by 15 bits: 32768 blends a channel fully to the light
    // colour.
    const double level = 32768.0;
    int wrong = 0;
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 160; ++x) {
            const bool inside = x >= 20 && x < 140 && y >= 8 && y < 72;
            const int old[3] = { x, 2 * y, 30 };
            CRgb want { old[0], old[1], old[2] };
            if (inside) {
                const double dx = x - (20 + 56.0);
                const double dy = y - (8 + 32.0);
                const auto a = std::int64_t(lightWeight(level, (dx * dx + dy * dy) * k));
                int out[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = int(old[c] + (((colour[c] - old[c]) * a) >> 15));
                want = { out[0], out[1], out[2] };
            }
            if (at(x, y) != want && ++wrong < 4)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
    // At (76, 40) dx and dy are 0, q is 0 and the weight is entry 0, exactly 32768.
    EXPECT_EQ(at(76, 40), (CRgb { colour[0], colour[1], colour[2] })) << "full light at the centre";
    savePicture("spotlight.png");
}

// Weights above full strength (a brightness over 1) overshoot: each channel stops at its end
// instead of wrapping round to a dark value.
TEST_F(DecorationTest, AnOverbrightSpotlightSaturatesInsteadOfWrapping)
{
    CSpotlightBase* light = addWindowLight("40", "8.0");
    ASSERT_NE(light, nullptr);
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 80; ++x) {
            std::uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = p[1] = p[2] = 20;
        }
    paint(*light);
    light->getColorTable()->update();
    const std::uint8_t* colour = light->getColorTable()->getPalette()->getColor(CString("Light"), 0.0)->getEntry(255);
    // At the centre the weight is eight times full strength: past 255, where 8 bits wrap.
    const int overshoot = 20 + (colour[0] - 20) * 8;
    // Guards the premise: were the light's red so close to 20 that eight times the step stayed
    // under 256, no wrap could show.
    ASSERT_GT(overshoot, 255);
    EXPECT_EQ(at(40, 20), (CRgb { 255, 255, 255 }));
    // Checks the row from the centre to the right edge, where the weight falls from eight times
    // full strength, for red never below the background 20.
    for (std::int32_t x = 40; x < 80; ++x)
        EXPECT_GE(at(x, 20).r, 20) << "never darker than the background, " << x;
}

TEST_F(DecorationTest, ASpotlightWithoutRadiusLeavesOnlyTheRemnantOfItsLight)
{
    CSpotlightBase* light = addWindowLight("0", "1.0");
    ASSERT_NE(light, nullptr);
    paint(*light);
    const std::uint8_t* colour = light->getColorTable()->getPalette()->getColor(CString("Light"), 0.0)->getEntry(255);
    // The expected weight is the tail: entry 100 of lightWeight at level 1 is 0.0017197, so a is
    // int(32768 × 0.0017197) = 56 and each channel is the colour × 56 >> 15.
    const auto a = std::int64_t(32768.0 * 0.0017196962734455372);
    expectPixels([&](std::int32_t, std::int32_t) {
        auto c = [&](int i) { return int((colour[i] * a) >> 15); };
        return CRgb { c(0), c(1), c(2) };
    });
}

// Every wide blend the processor runs gives the one-pixel loop's bytes: clips narrower than a
// step, ending off a step and wider than a band of columns, every distance from the centre to
// the tail, lights so small that neighbouring pixels read distant table entries, weights on both
// sides of 16 bits, negative, overbright and radius-less lights.
TEST_F(DecorationTest, TheWideSpotlightLoopsGiveTheBytesOfTheScalarOne)
{
    // A synthetic falloff table shared by every case, scaled below by each case's level.
    double table[CSpotlightBase::kTableSize];
    for (int i = 0; i < CSpotlightBase::kTableSize; ++i)
        table[i] = 8192.0 * std::exp(-0.05 * i) + 0.37 * i;
    // The last light has its centre on a pixel, where its weight is 32768 exactly.
    struct Case {
        // At 8.0 entry 0 becomes 8192 × 8 = 65536, past 16 bits; −5.0 makes every weight negative.
        double level;
        // Infinity sends every q to falloffTail, as a light without radius does; 0.3 makes
        // neighbouring pixels land entries apart, and 1e-5 keeps the whole bitmap within the first
        // two entries.
        double k;
        // Quarter- and half-pixel origins keep the default centre off the pixel grid, left of and
        // above the bitmap.
        double originX = -37.25;
        double originY = -11.5;
    } cases[] = { { 1.0, 0.004 }, { 8.0, 0.02 },    { 1.0, std::numeric_limits<double>::infinity() },
                  { 0.5, 1e-5 },  { -5.0, 0.004 }, { 4.0, 0.3, -37.0, -11.0 } };
    const CPixelRect clips[] = { { 3, 2, 77, 25 }, { 80, 0, 3, 29 }, { 1, 3, 298, 5 } };
    struct Path {
        const char* name;
        CSpotlightBlend blend;
    } paths[] = { { "AVX-512", spotlightBlendAvx512() }, { "AVX2", spotlightBlendAvx2() } };
    for (const Path& path : paths) {
        // A path whose factory returns an empty blend is skipped.
        if (!path.blend)
            continue;
        for (const Case& c : cases)
            for (const CPixelRect& clip : clips) {
                SCOPED_TRACE(testing::Message() << path.name << " level " << c.level << " k " << c.k << " clip x "
                                                << clip.x);
                double scaled[CSpotlightBase::kTableSize];
                for (int i = 0; i < CSpotlightBase::kTableSize; ++i)
                    scaled[i] = table[i] * c.level;
                CSpotlightKernel kernel;
                kernel.falloff = scaled;
                kernel.falloffTail = 11.5 * c.level;
                kernel.light[0] = 250;
                kernel.light[1] = 30;
                kernel.light[2] = 128;
                kernel.originX = c.originX;
                kernel.originY = c.originY;
                kernel.k = c.k;
                CLinearBitmap wide;
                CLinearBitmap narrow;
                // Both bitmaps get identical bytes in all four channels, x × y wrapping modulo
                // 256, so any byte the two runs treat differently shows up.
                for (CLinearBitmap* b : { &wide, &narrow }) {
                    ASSERT_EQ(b->setSize(300, 29, true), nullptr);
                    for (std::int32_t y = 0; y < 29; ++y)
                        for (std::int32_t x = 0; x < 300; ++x) {
                            std::uint8_t* p = b->pixelAt(x, y);
                            p[0] = std::uint8_t(3 * x);
                            p[1] = std::uint8_t(255 - 7 * y);
                            p[2] = std::uint8_t(x * y);
                            p[3] = std::uint8_t(x + y);
                        }
                }
                path.blend(wide, clip, kernel);
                // The one-pixel loop over the same clip and kernel, started at the clip's own x,
                // is the reference.
                blendSpotlightScalar(narrow, clip, kernel, clip.x);
                int differing = 0;
                for (std::int32_t y = 0; y < 29; ++y)
                    differing += std::memcmp(wide.pixelAt(0, y), narrow.pixelAt(0, y), 300 * 4) != 0;
                EXPECT_EQ(differing, 0);
            }
    }
}

} // namespace zel::test
