// The colour picker on the product's palette: a tone chosen in its square reaches the
// palette's colour at the picker's next tick, and the main window's panel shows it in the
// frame painted after that.

#include "ParamControlTestSupport.h"

#include "Other/DynamicColor.h"
#include "UI/CTextView.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/ColorFill.h"
#include "UI/ValueList.h"

#include <string>

namespace zel::test {

namespace {

std::string text(const CString& s) { return std::string(s.toNarrow().text(), s.length()); }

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
        auto proxy = [](const char* name) { return CNode { "ui:ui-param", name, { { "is-simple-attr", "true" } }, {} }; };
        Attrs list = box;
        list.insert(list.end(), { { "text-source", "ui.palette.color-list" }, { "is-paragraph-selectable", "true" },
                                  { "font-name", "shared::font.base" } });
        Attrs readout = box;
        readout.push_back({ "title", "" });
        const CNode editor = {
            "ui:view", "color-editor", at("L0 T0", "480", "192"),
            { { "ui:textview", "list", list, {} },
              { "ui:view", "readout", readout, {} },
              { "test:param-owner", "sliders", box, { proxy("brightness"), proxy("contrast"), proxy("opacity") } },
              { "ui:view", "enabled-row", box, { { "ui:view", "checkbox", box, {} } } },
              { "ui:view", "brightness-row", box, {} },
              { "ui:view", "contrast-row", box, {} },
              { "ui:view", "opacity-row", box, {} },
              { "ui:view", "tone-row", box, {} },
              { "core:object", "update-timer", {}, {} },
              { "ui:picture", "spec", at("L300 T0", "32", "256"), { { "ui:picture", "selector", at("L0", "32", "512"), {} } } },
              { "ui:picture", "grad", at("L340 T0", "256", "256"),
                { { "ui:color-fill", "color-fill", { { "placement", "full" }, { "width", "100%" }, { "height", "100%" } }, {} },
                  { "ui:picture", "selector", at("L0", "30", "30"), {} } } },
              { "ui:color-picker",
                "picker",
                { { "placement", "overlay" },
                  { "width", "100%" },
                  { "height", "100%" },
                  { "color-list", "ui.palette.color-list" },
                  { "color-list-object", "^list" },
                  { "color-readout", "^readout" },
                  { "brightness-param", "^sliders.brightness" },
                  { "contrast-param", "^sliders.contrast" },
                  { "opacity-param", "^sliders.opacity" },
                  { "enabled-checkbox", "^enabled-row.checkbox" },
                  { "edit-group-brightness", "^brightness-row" },
                  { "edit-group-contrast", "^contrast-row" },
                  { "edit-group-enabled", "^enabled-row" },
                  { "edit-group-opacity", "^opacity-row" },
                  { "edit-group-tone", "^tone-row" },
                  { "grad", "^grad" },
                  { "grad-selector", "^grad.selector" },
                  { "spec", "^spec" },
                  { "spec-selector", "^spec.selector" },
                  { "color-fill", "^grad.color-fill" },
                  { "update-timer", "^update-timer" } },
                {} } }
        };
        CObject* window = this->editor->root->findObjectByPath(CString("ui.main-window"));
        EXPECT_EQ(messageOf(buildNode(*window, editor)), "");
        this->editor->layOut();
        return this->editor->find<CColorPicker>("ui.main-window.color-editor.picker");
    }
    CObject& part(const char* name)
    {
        return *editor->root->findObjectByPath(CString((std::string("ui.main-window.color-editor.") + name).c_str()));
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
        if (text(items[i]).ends_with(";Panel"))
            row = i;
    ASSERT_GE(row, 0);
    auto& list = static_cast<CTextView&>(part("list"));
    list.getWrapper().setSelectedParagraph(row);
    ASSERT_EQ(list.broadcastEvent(CString("selected-paragraph-changed"), false), nullptr);
    EXPECT_EQ(text(part("readout").getAttrString("title")), "3a3d42");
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
    ASSERT_EQ(mouse("mouse-press", 310 * scale, 256 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-release", 310 * scale, 256 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-press", 400 * scale, 100 * scale), nullptr);
    ASSERT_EQ(mouse("mouse-move", 700 * scale, -5 * scale), nullptr);
    EXPECT_EQ(paintedPanel(), before); // nothing before the tick
    ASSERT_EQ(part("update-timer").broadcastEvent(CString("tick"), false), nullptr);
    ASSERT_EQ(mouse("mouse-release", 700 * scale, -5 * scale), nullptr);
    EXPECT_EQ(text(editor->find<CDynamicColor>("ui.palette.Panel")->getAttrString("tone")), "ff0000");

    const std::vector<int> after = paintedPanel();
    EXPECT_NE(after, before);
    EXPECT_GT(after[0], 200);
    EXPECT_LT(after[1], 60);
    EXPECT_LT(after[2], 60);
}

} // namespace zel::test
