// The colour fill: it covers exactly its clip area, in the colour its owner built, else the
// palette colour it names, else white; at its draw opacity; disabled in its disabled colour.

#include "ControlsTestSupport.h"

#include "UI/Controls/Pictures/ColorFill.h"
#include "UI/Views/ViewColorTable.h"

namespace zel::test {

namespace {

CRgb entry255(const CColor& colour)
{
    const std::uint8_t* p = colour.getEntry(255);
    return { p[0], p[1], p[2] };
}

// At (10, 5) of the window, 30 x 20, painted into a sector at (4, 2) of the window.
class ColorFillTest : public ControlsTest {
protected:
    CColorFill* addFill(const char* name, const CAttrList& extra = {})
    {
        CAttrList attrs = { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                            { "outer-border", "L10 T5" }, { "width", "30" },        { "height", "20" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        useSector(4, 2, 70, 36);
        return addView<CColorFill>("ui:color-fill", name, attrs);
    }
    // Every pixel of the sector: `inside` on the fill's rectangle, black elsewhere.
    void expectFilled(CRgb inside)
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < bitmap.getHeight(); ++y) {
            for (std::int32_t x = 0; x < bitmap.getWidth(); ++x) {
                const bool in = x >= 6 && x < 36 && y >= 3 && y < 23;
                const CRgb want = in ? inside : CRgb { 0, 0, 0 };
                const CRgb got = at(x, y);
                if ((std::abs(got.r - want.r) > 1 || std::abs(got.g - want.g) > 1 || std::abs(got.b - want.b) > 1)
                    && ++wrong < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << got.r << " " << got.g << " " << got.b;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(ColorFillTest, FillsExactlyItsClipAreaWithThePaletteColourItNames)
{
    CColorFill* fill = addFill("fill", { { "color", "Ink" } });
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->getArea(0)->current, (CPixelRect { 10, 5, 30, 20 }));
    paint(*fill, true);
    const CRgb named = entry255(*fill->getColorTable()->getColor(0));
    EXPECT_NE(named, (CRgb { 255, 255, 255 }));
    expectFilled(named);
    savePicture("color-fill.png");

    // Moved half out of the window: only the visible part of it is filled.
    ASSERT_EQ(fill->setAttrString(CString("outer-border"), CString("L60 T5"), true), nullptr);
    ASSERT_EQ(mainView().updateViewArea(), nullptr);
    EXPECT_EQ(fill->getArea(0)->current, (CPixelRect { 60, 5, 20, 20 }));
    useSector(0, 0, 100, 40);
    paint(*fill, true);
    expectLit([](std::int32_t x, std::int32_t y) { return x >= 60 && x < 80 && y >= 5 && y < 25; });
}

TEST_F(ColorFillTest, TheBuiltColourWinsThenTheNamedOneThenWhite)
{
    // Built by the owner: its colour, whatever the fill names.
    CColorFill* fill = addFill("fill", { { "color", "Ink" } });
    ASSERT_NE(fill, nullptr);
    fill->fillColor.buildLinearRamp(0, 200, 40);
    paint(*fill, true);
    expectFilled({ 0, 200, 40 });

    // Neither built nor named (every view falls back to the panel colour): white.
    fill = addFill("plain");
    ASSERT_NE(fill, nullptr);
    paint(*fill, true);
    expectFilled({ 255, 255, 255 });

    // At its draw opacity over what lies below.
    ASSERT_EQ(fill->setAttrString(CString("draw-opacity"), CString("0.5"), true), nullptr);
    useSector(4, 2, 70, 36);
    paint(*fill, true);
    expectFilled({ 128, 128, 128 });
}

TEST_F(ColorFillTest, ADisabledFillUsesItsDisabledColour)
{
    CColorFill* fill = addFill("fill", { { "color", "Ink" } });
    ASSERT_NE(fill, nullptr);
    fill->fillColor.buildLinearRamp(0, 200, 40);
    fill->drawDisabled = true;
    paint(*fill, true);
    const CColor* disabled = fill->getColorTable()->getDisabledColor();
    ASSERT_NE(disabled, nullptr);
    expectFilled(entry255(*disabled));
}

} // namespace

} // namespace zel::test
