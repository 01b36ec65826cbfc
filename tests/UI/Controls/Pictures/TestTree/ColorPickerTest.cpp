// The colour picker over views of its own window: a colour list, a hue strip and a
// saturation/value square with their selectors and colour fill, a readout of the tone, three
// slider proxies in simple mode, an on/off box and the rows they sit in. Loading places the
// editors; drags and sliders write the colour at the next tick only; features the colour lacks
// hide their rows.

#include "ControlsTestSupport.h"
#include "support/ColorPickerViews.h"

#include "UI/Binding/UIParam.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Pictures/CColorPicker.h"
#include "UI/Controls/Pictures/ColorFill.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/ViewArea.h"

#include <string>

namespace zel::test {

namespace {

// Holds the sliders' proxies as a slider would.
class CParamHolder : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CParamHolder(); }
};

const CCreatorTableRecord pickerTestCreators[] = {
    { "test:param-holder", CParamHolder::create, CView::initClassInfo },
    { "ui:dynamic-color", CDynamicColor::create, CDynamicColor::initClassInfo },
    { "ui:ui-param", CUIParam::create, CUIParam::initClassInfo },
    { "", nullptr, nullptr },
};

// The picker's window at scale 1: the strip at (0, 0), 32 x 256, and the square at (40, 0),
// 256 x 256; the list selects among a heading and three colours of the palette.
class ColorPickerTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(pickerTestCreators), nullptr);
        ASSERT_EQ(mainView().setAttrString(CString("width"), CString("400"), true), nullptr);
        ASSERT_EQ(mainView().setAttrString(CString("height"), CString("300"), true), nullptr);
        CObject& palette = *root->findObjectByPath(CString("ui.palette"));
        addColour(palette, "Panel", "3a3d42", "10", "0.8", "tbc");
        addColour(palette, "Glass", "808080", "0", "0.5", "tco-o");
        addColour(palette, "Lamp", "e0a040", "-25", "0.5", "be");

        CObject& main = mainView();
        const CAttrList box = { { "placement", "overlay" }, { "width", "10" }, { "height", "10" } };
        auto at = [](const char* border, const char* width, const char* height) {
            return CAttrList { { "placement", "overlay" }, { "alignment-h", "left" }, { "alignment-v", "top" },
                               { "outer-border", border },  { "width", width },        { "height", height } };
        };
        CAttrList list = box;
        list.push_back({ "is-paragraph-selectable", "true" });
        std::vector<CNode> nodes = { { "ui:value-list-manual", "colors", {}, {} },
                                     { "ui:textview", "list", list, {} } };
        for (CNode& row : colorPickerRows(box, "test:param-holder"))
            nodes.push_back(std::move(row));
        nodes.push_back({ "ui:picture", "spec", at("L0", "32", "256"),
                          { { "ui:picture", "selector", at("L0", "32", "512"), {} } } });
        nodes.push_back({ "ui:picture", "grad", at("L40", "256", "256"),
                          { { "ui:color-fill", "color-fill",
                              { { "placement", "full" }, { "width", "100%" }, { "height", "100%" } }, {} },
                            { "ui:picture", "selector", at("L0", "30", "30"), {} } } });
        for (const CNode& node : nodes)
            ASSERT_EQ(buildNode(main, node), nullptr) << node.name;
        colors = static_cast<CValueList*>(find("colors"));
        CStringArray items;
        for (const char* item : { "[B]Panels[/B]", "Panel;Panel", "Glass;Glass", "Lamp;Lamp" })
            items.append(item);
        ASSERT_EQ(colors->setValues(items), nullptr);
        ASSERT_EQ(mainView().updateViewArea(), nullptr);
    }

    void addColour(CObject& palette, const char* name, const char* tone, const char* brightness, const char* contrast,
                   const char* features)
    {
        CObject* colour = add(palette, "ui:dynamic-color", name);
        const CAttrList attrs = { { "palette", "ui.palette" },
                                  { "gradient-size", "1" },
                                  { "tone", tone },
                                  { "brightness", brightness },
                                  { "contrast", contrast },
                                  { "opacity", "0.9" },
                                  { "editable-features", features },
                                  { "editable-brightness-min", "-25" },
                                  { "editable-brightness-max", "25" } };
        for (const auto& [key, value] : attrs)
            ASSERT_EQ(colour->setAttrString(CString(key), CString(value), false), nullptr);
        ASSERT_EQ(runObjectPasses(*colour, nullptr), nullptr);
    }

    CObject* find(const std::string& path) { return root->findObjectByPath(CString(("ui.main." + path).c_str())); }
    void set(const std::string& path, const CAttrList& attrs)
    {
        CObject* object = find(path);
        ASSERT_NE(object, nullptr) << path;
        for (const auto& [key, value] : attrs)
            ASSERT_EQ(object->setAttrString(CString(key), CString(value), false), nullptr) << key;
    }
    CDynamicColor& colour(const char* name)
    {
        return *static_cast<CDynamicColor*>(root->findObjectByPath(CString("ui.palette.") + name));
    }
    CUIParam& slider(const char* name) { return *static_cast<CUIParam*>(find(std::string("sliders.") + name)); }
    double outerBorder(const char* path, std::int32_t code) { return static_cast<CView*>(find(path))->area->value(code); }

    // The picker, with the list's row `selected` chosen.
    CColorPicker* addPicker(std::int32_t selected)
    {
        CAttrList attrs = { { "placement", "overlay" },
                            { "width", "400" },
                            { "height", "300" },
                            { "color-list", "ui.main.colors" } };
        attrs.insert(attrs.end(), colorPickerLinks().begin(), colorPickerLinks().end());
        selectRow(selected, false);
        return addView<CColorPicker>("ui:color-picker", "picker", attrs);
    }
    // The list view as a list: only its selected row counts here.
    void selectRow(std::int32_t row, bool notify)
    {
        auto* list = static_cast<CTextView*>(find("list"));
        list->getWrapper().setSelectedParagraph(row);
        if (notify) {
            ASSERT_EQ(list->broadcastEvent(CString("selected-paragraph-changed"), false), nullptr);
        }
    }
    CError* tick() { return find("update-timer")->broadcastEvent(CString("tick"), false); }
    // A mouse event at (x, y) of the picker.
    static CError* mouse(CColorPicker& picker, const char* event, double x, double y)
    {
        CAttrMap params;
        params.getOrAdd("x").setDouble(x);
        params.getOrAdd("y").setDouble(y);
        return picker.runEvent(CString(event), params);
    }
    std::string title() { return narrow(find("readout")->getAttrString("title")); }

    CValueList* colors = nullptr;
};

TEST_F(ColorPickerTest, LoadingAColourPlacesTheEditorsAndShowsOnlyItsFeatures)
{
    struct Case {
        std::int32_t row;
        const char* tone;
        double brightness, contrast, saturation, value;
        std::int32_t toneShown, brightnessShown, contrastShown, opacityShown;
        std::int32_t brightnessHidden, enabledHidden, checked;
    } cases[] = {
        { 1, "3a3d42", 0.7, 0.2, 1.0 - 0x3a / double(0x42), 0x42 / 255.0, 1, 1, 1, 0, 0, 1, 1 },
        { 2, "808080", 0.5, 0.5, 0.0, 128 / 255.0, 1, 0, 1, 0, 0, 1, 0 },
        { 3, "e0a040", 0.0, 0.5, 1.0 - 0x40 / double(0xe0), 0xe0 / 255.0, 0, 1, 0, 0, 1, 0, 0 },
    };
    CColorPicker* picker = addPicker(1);
    ASSERT_NE(picker, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tone);
        selectRow(c.row, true);
        EXPECT_EQ(title(), c.tone);
        EXPECT_NEAR(slider("brightness").getAttrDouble("shared-attribute-value"), c.brightness, 1e-9);
        EXPECT_NEAR(slider("contrast").getAttrDouble("shared-attribute-value"), c.contrast, 1e-9);
        EXPECT_NEAR(slider("opacity").getAttrDouble("shared-attribute-value"), 0.9, 1e-9);
        EXPECT_NEAR(picker->getSaturation(), c.saturation, 1e-9);
        EXPECT_NEAR(picker->getHsvValue(), c.value, 1e-9);
        EXPECT_NEAR(outerBorder("grad.selector", CViewArea::OuterBorderLeft), c.saturation * 256 - 15, 0.5);
        EXPECT_NEAR(outerBorder("grad.selector", CViewArea::OuterBorderTop), (1 - c.value) * 256 - 15, 0.5);
        EXPECT_EQ(find("grad")->getAttrInt("opacity"), c.toneShown);
        EXPECT_EQ(find("spec")->getAttrInt("opacity"), c.toneShown);
        EXPECT_EQ(find("grad.selector")->getAttrInt("is-hidden"), 1 - c.toneShown);
        EXPECT_EQ(find("tone-row")->getAttrInt("opacity"), c.toneShown);
        EXPECT_EQ(find("brightness-row")->getAttrInt("opacity"), c.brightnessShown);
        EXPECT_EQ(find("enabled-row")->getAttrInt("opacity"), c.brightnessShown);
        EXPECT_EQ(find("contrast-row")->getAttrInt("opacity"), c.contrastShown);
        EXPECT_EQ(find("opacity-row")->getAttrInt("opacity"), c.opacityShown);
        EXPECT_EQ(find("brightness-row")->getAttrInt("is-hidden"), c.brightnessHidden);
        EXPECT_EQ(find("enabled-row")->getAttrInt("is-hidden"), c.enabledHidden);
        EXPECT_EQ(find("enabled-row")->getAttrInt("checked"), c.checked);
    }

    // Grey has hue 0: the fill shows red. "ff0000" puts the square's selector in its top right
    // corner and the strip's at the top.
    selectRow(2, true);
    const std::uint8_t* fill = static_cast<CColorFill*>(find("grad.color-fill"))->fillColor.getEntry(255);
    EXPECT_EQ((CRgb { fill[0], fill[1], fill[2] }), (CRgb { 255, 0, 0 }));
    ASSERT_EQ(find("readout")->setAttrString(CString("title"), CString("ff0000"), true), nullptr);
    picker->readToneIntoPicker();
    EXPECT_DOUBLE_EQ(outerBorder("grad.selector", CViewArea::OuterBorderLeft), 241.0);
    EXPECT_DOUBLE_EQ(outerBorder("grad.selector", CViewArea::OuterBorderTop), -15.0);
    EXPECT_DOUBLE_EQ(outerBorder("spec.selector", CViewArea::OuterBorderTop), 0.0);
    // Text that is not hexadecimal leaves the selectors where they are.
    ASSERT_EQ(find("readout")->setAttrString(CString("title"), CString(""), true), nullptr);
    picker->readToneIntoPicker();
    EXPECT_DOUBLE_EQ(outerBorder("grad.selector", CViewArea::OuterBorderLeft), 241.0);
}

TEST_F(ColorPickerTest, ADragInTheSquareWritesTheToneAtTheNextTick)
{
    CColorPicker* picker = addPicker(1);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(tick(), nullptr); // what the load left pending
    // Hue 0 at the bottom of the strip, then a drag from the square to beyond its top right.
    ASSERT_EQ(mouse(*picker, "mouse-press", 10, 256), nullptr);
    ASSERT_EQ(mouse(*picker, "mouse-release", 10, 256), nullptr);
    ASSERT_EQ(mouse(*picker, "mouse-press", 140, 100), nullptr);
    ASSERT_EQ(mouse(*picker, "mouse-move", 40 + 300, -5), nullptr);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(picker->getHsvValue(), 1.0);
    EXPECT_DOUBLE_EQ(outerBorder("grad.selector", CViewArea::OuterBorderLeft), 241.0);
    EXPECT_EQ(narrow(colour("Panel").getAttrString("tone")), "3a3d42");
    ASSERT_EQ(tick(), nullptr);
    EXPECT_EQ(title(), "ff0000");
    EXPECT_EQ(narrow(colour("Panel").getAttrString("tone")), "ff0000");
    ASSERT_EQ(mouse(*picker, "mouse-release", 340, -5), nullptr);

    // A press outside both starts no drag.
    ASSERT_EQ(mouse(*picker, "mouse-press", 350, 280), nullptr);
    ASSERT_EQ(mouse(*picker, "mouse-move", 60, 200), nullptr);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0);
    EXPECT_FALSE(picker->isToneDirtyNow());

    // An accepted readout text goes to the colour at once.
    ASSERT_EQ(find("readout")->setAttrString(CString("title"), CString("00ff00"), true), nullptr);
    ASSERT_EQ(find("readout")->broadcastEvent(CString("text-changed"), false), nullptr);
    EXPECT_EQ(narrow(colour("Panel").getAttrString("tone")), "00ff00");
}

TEST_F(ColorPickerTest, SlidersAndTheBoxWriteTheColourOncePerTick)
{
    CColorPicker* picker = addPicker(1);
    ASSERT_NE(picker, nullptr);
    // Right after the load the brightness is written back as a whole number in range.
    ASSERT_EQ(tick(), nullptr);
    EXPECT_EQ(colour("Panel").getAttrString("brightness"), CString("10"));
    // Brightness -25..25: 0.25 is -12.5, taken away from zero; the last of several moves counts.
    slider("brightness").setNormValue(0, -1, CUIParamValues { { 0.9 } });
    slider("brightness").setNormValue(0, -1, CUIParamValues { { 0.25 } });
    slider("contrast").setNormValue(0, -1, CUIParamValues { { 0.3 } });
    slider("opacity").setNormValue(0, -1, CUIParamValues { { 0.5 } });
    EXPECT_EQ(colour("Panel").getAttrString("brightness"), CString("10"));
    ASSERT_EQ(tick(), nullptr);
    EXPECT_EQ(colour("Panel").getAttrInt("brightness"), -13);
    EXPECT_NEAR(colour("Panel").getAttrDouble("contrast"), 0.7, 1e-9);
    EXPECT_NEAR(colour("Panel").getAttrDouble("opacity"), 0.9, 1e-9); // no opacity feature

    // A switched colour: the box writes its editable maximum or minimum.
    selectRow(3, true);
    CObject& box = *find("enabled-row.checkbox");
    for (const auto& [active, brightness] : { std::pair { 1, 25.0 }, std::pair { 0, -25.0 } }) {
        ASSERT_EQ(box.setAttrInt(CString("is-active"), active, true), nullptr);
        ASSERT_EQ(box.broadcastEvent(CString("state-changed"), false), nullptr);
        ASSERT_EQ(tick(), nullptr);
        EXPECT_DOUBLE_EQ(colour("Lamp").getAttrDouble("brightness"), brightness);
    }
}

TEST_F(ColorPickerTest, HeadingsAndRowsOutOfRangeChangeNothing)
{
    CColorPicker* picker = addPicker(2);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(title(), "808080");
    for (std::int32_t row : { 0, 4, -1 }) {
        SCOPED_TRACE(row);
        selectRow(row, true);
        EXPECT_EQ(title(), "808080");
        EXPECT_EQ(find("grad")->getAttrInt("opacity"), 1);
    }
    // The edits still go to the colour loaded before.
    slider("contrast").setNormValue(0, -1, CUIParamValues { { 0.25 } });
    ASSERT_EQ(tick(), nullptr);
    EXPECT_NEAR(colour("Glass").getAttrDouble("contrast"), 0.75, 1e-9);
}

TEST_F(ColorPickerTest, WithoutAColourEveryTickLogsAndWaits)
{
    CColorPicker* picker = addPicker(0);
    ASSERT_NE(picker, nullptr);
    for (int i = 0; i < 2; ++i) {
        log.clear();
        ASSERT_EQ(tick(), nullptr);
        EXPECT_TRUE(log.contains("target null // ui.main.picker"));
    }
    // A press in the square changes nothing without a colour.
    ASSERT_EQ(mouse(*picker, "mouse-press", 140, 100), nullptr);
    EXPECT_DOUBLE_EQ(picker->getSaturation(), 0.0);
    selectRow(1, true);
    ASSERT_EQ(tick(), nullptr);
    log.clear();
    ASSERT_EQ(tick(), nullptr);
    EXPECT_FALSE(log.contains("target null"));
}

} // namespace

} // namespace zel::test
