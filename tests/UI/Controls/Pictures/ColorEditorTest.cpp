// The colour picker on the product's palette: a tone chosen in its square reaches the
// palette's colour at the picker's next tick, and the main window's panel shows it in the
// frame painted after that.

#include "UI/Controls/ParamControlTestSupport.h"
#include "support/ColorPickerViews.h"

#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CScrollerBar.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/Pictures/ColorFill.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Text/CTextView.h"

#include <string>

namespace zel::test {

namespace {

class ColorEditorTest : public CParamControlTest {
protected:
    // The picker's own views in the main window (as its window lays them out: the strip, the
    // square with its fill and selector, the readout and the rows), bound to the product's
    // palette list; the readout and the box are plain views standing in for the readout and
    // check box of the colour editor window.
    CColorPicker* addPicker()
    {
        const Attrs box = { { "placement", "overlay" }, { "width", "4" }, { "height", "4" } };
        auto at = [](const char* border, const char* width, const char* height) {
            return Attrs { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                           { "outer-border", border },  { "width", width },        { "height", height } };
        };
        auto picture = [](Attrs attrs, const char* range) {
            attrs.insert(attrs.end(), { { "image-set", "shared::is.colorpicker" }, { "image-set-range", range }, { "crop", "0" } });
            return attrs;
        };
        Attrs list = at("L8 T8", "150", "176");
        list.insert(list.end(), { { "text-source", "ui.palette.color-list" }, { "is-paragraph-selectable", "true" },
                                  { "is-paragraph-hoverable", "true" }, { "font-name", "shared::font.base" },
                                  { "text-color", "/PanelText" }, { "paragraph-select-color", "/Selection" },
                                  { "is-read-only", "true" }, { "is-scrollable", "true" }, { "text-alignment", "left" },
                                  { "text-alignment-v", "top" }, { "scroller-width", "22" },
                                  { "separator-char", ";" },
                                  { "text-source-single-value", "-1" }, { "dynamic-list-parent-id", "-1" },
                                  { "selected-paragraph", "-1" }, { "paragraph-spacing", "1" } });
        // The product's bar: a picture along the right edge holding the bar and its timer.
        const CNode scroller = {
            "ui:picture", "scroller-v",
            { { "placement", "scroller-v" }, { "width", "0" }, { "height", "100%" }, { "scrolled-view", "^" },
              { "image-set", "shared::is.scroller" }, { "image-set-range", "VBase" }, { "color", "ScrollerBarNeutral" },
              { "is-tiling-y", "true" }, { "inner-border", "T14 B14" } },
            { { "ui:view-state", "shown", { { "state-name", "shown" }, { "state-attrs", "width" }, { "width", "22" } }, {} },
              { "ui:scroller-bar", "bar",
                { { "placement", "full" }, { "width", "100%" }, { "height", "100%" }, { "is-vertical", "true" },
                  { "scroll-fast-fps", "8" }, { "scroll-frame-size", "0.9" }, { "scroll-hold-time", "0.2" },
                  { "scroll-screens-per-second", "4" }, { "scroll-step-size", "0.1" }, { "scroll-timer", ".scroll-timer" },
                  { "color", "ScrollerBar" }, { "image-set", "shared::is.scroller" }, { "image-set-range", "VBar" } },
                { { "ui:update-timer", "scroll-timer", { { "fps", "60" } }, {} } } } }
        };
        Attrs picker = { { "placement", "overlay" },
                         { "width", "100%" },
                         { "height", "100%" },
                         { "color-list", "ui.palette.color-list" } };
        picker.insert(picker.end(), colorPickerLinks().begin(), colorPickerLinks().end());
        std::vector<CNode> parts = { { "ui:textview", "list", list, { scroller } } };
        for (CNode& row : colorPickerRows(box, "test:param-owner"))
            parts.push_back(std::move(row));
        parts.push_back({ "ui:picture", "spec", picture(at("L300 T8", "32", "256"), "Spectrum"),
                          { { "ui:picture", "selector", picture(at("L0", "32", "512"), "SpectrumSelector"), {} } } });
        parts.push_back(
            { "ui:picture", "grad", picture(at("L340 T8", "256", "256"), "GradWhite"),
              { { "ui:color-fill", "color-fill",
                  { { "placement", "full" }, { "width", "100%" }, { "height", "100%" }, { "z-index", "-2 ^" } }, {} },
                { "ui:picture", "black", picture(at("L0", "256", "256"), "GradBlack"), {} },
                { "ui:picture", "selector", picture(at("L0", "30", "30"), "GradSelector"), {} } } });
        parts.push_back({ "ui:color-picker", "picker", picker, {} });
        const CNode editor = { "ui:view", "color-editor", at("L0 T0", "640", "280"), parts };
        CObject* window = this->editor->root->findObjectByPath(CString("ui.main-window"));
        // Room for the whole editor.
        EXPECT_EQ(window->setAttrString(CString("width"), CString("640"), true), nullptr);
        EXPECT_EQ(window->setAttrString(CString("height"), CString("280"), true), nullptr);
        EXPECT_EQ(messageOf(buildNode(*window, editor)), "");
        this->editor->layOut();
        return this->editor->find<CColorPicker>("ui.main-window.color-editor.picker");
    }
    CObject& part(const char* name)
    {
        const std::string path = std::string("ui.main-window.color-editor") + (*name ? "." : "") + name;
        return *editor->root->findObjectByPath(CString(path.c_str()));
    }
};

} // namespace

TEST_F(ColorEditorTest, AToneChosenInTheSquareRecoloursThePanelInTheNextFrame)
{
    CColorPicker* picker = addPicker();
    ASSERT_NE(picker, nullptr);
    // Choose "Panel" in the palette's list.
    const CStringArray& items = editor->find<CValueList>("ui.palette.color-list")->getValues();
    std::int32_t row = -1;
    for (std::int32_t i = 0; i < items.count() && row < 0; ++i)
        if (str(items[i]).ends_with(";Panel"))
            row = i;
    ASSERT_GE(row, 0);
    auto& list = static_cast<CTextView&>(part("list"));
    list.getWrapper().setSelectedParagraph(row);
    ASSERT_EQ(list.broadcastEvent(CString("selected-paragraph-changed"), false), nullptr);
    EXPECT_EQ(str(part("readout").getAttrString("title")), "3a3d42");
    ASSERT_EQ(part("update-timer").broadcastEvent(CString("tick"), false), nullptr);

    auto& panel = *editor->find<CColorFill>("ui.main-window.panel");
    auto paintedPanel = [&] {
        CPaintedSector sector(0, 0, 480, 192);
        sector.paint(panel);
        const std::uint8_t* p = sector.bitmap.pixelAt(240, 180);
        return std::vector<int> { p[0], p[1], p[2] };
    };
    const std::vector<int> before = paintedPanel();

    // Pure red: hue 0 at the bottom of the strip, then the square's top right corner (the
    // window is at scale 1 in this test).
    auto mouse = [&](const char* event, double x, double y) {
        CAttrMap params;
        params.getOrAdd("x").setDouble(x);
        params.getOrAdd("y").setDouble(y);
        return picker->runEvent(CString(event), params);
    };
    const double scale = picker->area->getScale().totalScale;
    ASSERT_EQ(mouse("mouse-press", 310 * scale, 264 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-release", 310 * scale, 264 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-press", 400 * scale, 100 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-move", 700 * scale, -5 * scale), nullptr);
    EXPECT_EQ(paintedPanel(), before); // nothing before the tick
    ASSERT_EQ(part("update-timer").broadcastEvent(CString("tick"), false), nullptr);
    ASSERT_EQ(mouse("mouse-release", 700 * scale, -5 * scale), nullptr);
    EXPECT_EQ(str(editor->find<CDynamicColor>("ui.palette.Panel")->getAttrString("tone")), "ff0000");

    const std::vector<int> after = paintedPanel();
    EXPECT_NE(after, before);
    EXPECT_GT(after[0], 200);
    EXPECT_LT(after[1], 60);
    EXPECT_LT(after[2], 60);

    // The fill lies under the square's two overlays (by z-index), the selectors above them.
    auto zIndexOf = [&](const char* name) { return static_cast<CView&>(part(name)).zIndex; };
    EXPECT_LT(zIndexOf("grad.color-fill"), zIndexOf("grad"));
    EXPECT_GT(zIndexOf("grad.black"), zIndexOf("grad"));
    EXPECT_GT(zIndexOf("grad.selector"), zIndexOf("grad.black"));
    editor->layOut();
    CPaintedSector editorPicture(0, 0, 640, 280);
    editorPicture.paintTree(static_cast<CView&>(part("list")));
    for (const char* name : { "spec", "spec.selector", "grad.color-fill", "grad", "grad.black", "grad.selector" })
        editorPicture.paint(static_cast<CView&>(part(name)));
    editorPicture.save("color-editor.png");
}

TEST_F(ColorEditorTest, TheColourListScrollsWithTheProductsBar)
{
    ASSERT_NE(addPicker(), nullptr);
    auto& list = static_cast<CTextView&>(part("list"));
    ASSERT_EQ(list.updateTextMetrics(), nullptr);
    editor->layOut();
    auto& bar = static_cast<CScrollerBar&>(part("list.scroller-v.bar"));
    const double ratio = list.getAttrDouble("ratio-y");
    ASSERT_LT(ratio, 0.5); // the palette's list is several screens long
    EXPECT_DOUBLE_EQ(bar.getRatio(), ratio);
    // The bar's picture is shown, 22 units wide, and the list leaves it that room.
    auto& picture = static_cast<CView&>(part("list.scroller-v"));
    EXPECT_TRUE(picture.isStateActive(CString("shown")));
    EXPECT_DOUBLE_EQ(picture.getLastTotal().width, 22.0 * list.area->getScale().totalScale);
    EXPECT_DOUBLE_EQ(list.getLastClip().width, (150.0 - 22.0) * list.area->getScale().totalScale);

    CAttrMap wheel;
    wheel.getOrAdd("x").setDouble(20.0);
    wheel.getOrAdd("y").setDouble(20.0);
    wheel.getOrAdd("delta").setDouble(-2.0);
    ASSERT_EQ(list.runEvent(CString("mouse-wheel"), wheel), nullptr);
    EXPECT_NEAR(list.getAttrDouble("offset-y"), ratio, 1e-9);
    EXPECT_NEAR(bar.getOffset(), ratio, 1e-9);
    editor->layOut();

    CPaintedSector sector(0, 0, 170, 200);
    sector.paintTree(list);
    sector.save("color-list-scrolled.png");
    // The thumb is drawn in the bar's column, below the top of the track.
    const CLayoutRect& box = bar.getLastTotal();
    bool lit = false;
    for (std::int32_t y = std::int32_t(box.y); y < std::int32_t(box.y + box.height) && !lit; ++y) {
        const std::uint8_t* p = sector.bitmap.pixelAt(std::int32_t(box.x + box.width / 2), y);
        lit = p[0] + p[1] + p[2] > 3 * 0x50;
    }
    EXPECT_TRUE(lit);
}

} // namespace zel::test
