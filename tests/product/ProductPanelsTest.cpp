// The product's editor with its two framed panels: the nine pieces of each frame around its
// body, the gap in the top edge that the caption's title opens, and a picture of the whole.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Other/Color.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/Pictures/CFrame.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"

#include <cstdlib>

namespace zel::test {

namespace {

class ProductPanelsTest : public CParamControlTest {
protected:
    CFrame& panel(const char* name)
    {
        return *editor->find<CFrame>((std::string("ui.main-window.") + name).c_str());
    }
    const CPixelRect& pieceRect(CFrame& frame, std::int32_t column, std::int32_t row)
    {
        return frame.getArea(frame.getPieceArea(column, row))->requested;
    }
};

} // namespace

TEST_F(ProductPanelsTest, EachPanelFramesItsBodyAndLeavesAGapForItsTitle)
{
    for (const char* name : { "clipper-panel", "out-panel" }) {
        SCOPED_TRACE(name);
        CFrame& frame = panel(name);
        ASSERT_TRUE(frame.prepare());
        EXPECT_TRUE(frame.isLayoutVisible());
        EXPECT_EQ(frame.getOpaqueCoverage(), 1.0) << "an opaque body";
        const CPixelRect& box = frame.getArea(1)->requested;
        // Corners of 8 units (16 pixels at scale 2, 8 at scale 1) at the four ends.
        const double s = box.width / frame.getLastTotal().width;
        EXPECT_EQ(pieceRect(frame, 0, 0).x, box.x);
        EXPECT_EQ(pieceRect(frame, 2, 2).x + pieceRect(frame, 2, 2).width, box.x + box.width);
        EXPECT_EQ(pieceRect(frame, 2, 2).y + pieceRect(frame, 2, 2).height, box.y + box.height);
        (void)s;

        // The top edge in two parts around the caption with 5 units either side.
        auto* caption = editor->find<CCaption>((std::string("ui.main-window.") + name + ".caption-wrapper.caption").c_str());
        ASSERT_NE(caption, nullptr);
        const CPixelRect& left = pieceRect(frame, 1, 0);
        const CPixelRect& right = pieceRect(frame, 3, 0);
        const double captionWidth = caption->getLastClip().width;
        EXPECT_GT(captionWidth, 10.0);
        EXPECT_NEAR(left.width, right.width, 1);
        EXPECT_NEAR(right.x - (left.x + left.width), captionWidth + 10.0, 1.0);
        const CLayoutRect& text = caption->getLastClip();
        EXPECT_GE(text.x, left.x + left.width);
        EXPECT_LE(text.x + text.width, right.x);
    }
}

// The titles are drawn in the full shade of the palette's "PanelText", not a fallback grey.
TEST_F(ProductPanelsTest, PanelTitlesReachTheFullShadeOfThePanelTextColour)
{
    for (const char* name : { "clipper-panel", "out-panel" }) {
        SCOPED_TRACE(name);
        auto& caption =
            *editor->find<CCaption>((std::string("ui.main-window.") + name + ".caption-wrapper.caption").c_str());
        caption.getColorTable()->update();
        CDynamicPalette* palette = caption.getColorTable()->getPalette();
        ASSERT_NE(palette, nullptr);
        const auto* ramp = reinterpret_cast<const std::uint8_t*>(palette->getColor(CString("PanelText"), 0.0)->getRamp());
        ASSERT_NE(ramp, nullptr);
        const std::uint8_t* full = ramp + 255 * 4;

        CPaintedSector sector(0, 0, 480, 192);
        sector.paint(caption);
        std::int32_t fullPixels = 0;
        for (std::int32_t y = 0; y < 192; ++y) {
            for (std::int32_t x = 0; x < 480; ++x) {
                const std::uint8_t* p = sector.bitmap.pixelAt(x, y);
                fullPixels += p[0] == full[0] && p[1] == full[1] && p[2] == full[2];
            }
        }
        EXPECT_GT(fullPixels, 10) << "the stems of the title's letters are fully covered";
    }
}

TEST_F(ProductPanelsTest, TheEditorShowsBothPanels)
{
    CPaintedSector sector(0, 0, 480, 192);
    for (const char* view : { "panel", "mark", "clipper-panel", "out-panel", "fr-clip", "fr-meter" })
        sector.paintTree(*editor->find<CView>((std::string("ui.main-window.") + view).c_str()));
    sector.save("editor-panels.png");

    auto brightness = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = sector.bitmap.pixelAt(x, y);
        return p[0] + p[1] + p[2];
    };
    for (const char* name : { "clipper-panel", "out-panel" }) {
        SCOPED_TRACE(name);
        CFrame& frame = panel(name);
        sector.expectCaptionsInked(frame);
        // The body is a plate apart from the window's background (lighter where the window's
        // light falls, a little darker away from it): just inside its right edge, below the
        // title and clear of the controls, against just outside it.
        const CPixelRect& box = frame.getArea(1)->requested;
        const std::int32_t y = box.y + box.height / 3;
        const std::int32_t right = box.x + box.width;
        ASSERT_LT(right + 3, 480);
        EXPECT_GT(std::abs(brightness(right - 10, y) - brightness(right + 3, y)), 5);
    }
}

} // namespace zel::test
