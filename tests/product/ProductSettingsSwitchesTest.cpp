// The settings window's switches against a product instance: each check box turns its shared
// preference on and off in the global store, the controls' settings follow at once, and a value
// stored elsewhere (another instance) moves the check box; the strip of switches stays tidy at
// every size of the editor.

#include "ProductEditorFixture.h"

#include "Core/AppData.h"
#include "Core/SharedAttribute.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Windows/GlobalSettings.h"

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kSwitchesWindow = "ui.main-window.settings";

struct CSwitchCase {
    const char* name;
    bool (CGlobalSettings::*read)() const noexcept;
    bool stock; // the product's default
};

const CSwitchCase kSwitches[] = {
    { "radial-knob-mode", &CGlobalSettings::getRadialKnobMode, false },
    { "show-knob-labels", &CGlobalSettings::getShowKnobLabels, true },
    { "tablet-mode", &CGlobalSettings::getTabletMode, false },
    { "show-virtual-keyboard", &CGlobalSettings::getShowVirtualKeyboard, false },
};

class ProductSettingsSwitchesTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        for (const CSwitchCase& c : kSwitches)
            writeAppDataString(appDataGlobal, CString(c.name), CString(c.stock ? "true" : "false"), nullptr);
        ensureProduct();
        CProductEditorTest::SetUp();
    }

    CButton* switchOf(const char* name) { return dynamic_cast<CButton*>(find(std::string(kSwitchesWindow) + "." + name)); }
    void click(CView& view)
    {
        CAttrMap params;
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-press"), params)), "");
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-release"), params)), "");
        settle();
    }
    static std::string stored(const char* name)
    {
        return str(readAppDataString(appDataGlobal, CString(name), CString()));
    }
};

TEST_F(ProductSettingsSwitchesTest, EachSwitchTurnsItsSharedPreferenceAndTheControlsReadIt)
{
    ASSERT_NE(openSettings(), nullptr);
    auto* settings = editor->find<CGlobalSettings>("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    for (const CSwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        CButton* box = switchOf(c.name);
        auto* shared = editor->find<CSharedAttribute>((std::string("ui.global-data.") + c.name).c_str());
        ASSERT_TRUE(box && shared);
        EXPECT_EQ(box->getAttrBool("is-active"), c.stock) << "the box shows the stored preference";
        EXPECT_FALSE(box->getAttrString("hint").isEmpty());

        click(*box);
        EXPECT_EQ(stored(c.name), c.stock ? "false" : "true");
        EXPECT_EQ(((*settings).*c.read)(), !c.stock) << "the controls' next read sees it";
        EXPECT_EQ(box->getAttrBool("is-active"), !c.stock);
        EXPECT_EQ(box->isStateActive(CString("active")), !c.stock) << "and the box shows its tick";

        click(*box);
        EXPECT_EQ(stored(c.name), c.stock ? "true" : "false");
        EXPECT_EQ(((*settings).*c.read)(), c.stock);

        // Another instance (or product) of the maker changes it: the box follows.
        ASSERT_EQ(messageOf(shared->storeValue(CString(c.stock ? "false" : "true"))), "");
        settle();
        EXPECT_EQ(box->getAttrBool("is-active"), !c.stock);
        EXPECT_EQ(((*settings).*c.read)(), !c.stock);
        ASSERT_EQ(messageOf(shared->storeValue(CString(c.stock ? "true" : "false"))), "");
        settle();
    }
}

// At every size the editor offers, the four boxes sit in a row inside their panel, above the
// hint line, each label inside its own box's clickable width and clear of the next box.
TEST_F(ProductSettingsSwitchesTest, TheSwitchesFitTheirPanelAtEverySize)
{
    for (const double scale : { 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75 }) {
        SCOPED_TRACE(scale);
        editor.reset();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
        CView* window = openSettings();
        ASSERT_NE(window, nullptr);
        settle();
        auto* panel = dynamic_cast<CView*>(find(std::string(kSwitchesWindow) + ".controls-panel"));
        auto* hintLine = dynamic_cast<CView*>(find(std::string(kSwitchesWindow) + ".hint-line"));
        ASSERT_TRUE(panel && hintLine);
        const CLayoutRect& p = panel->getLastTotal();
        const CLayoutRect& w = window->getLastTotal();
        EXPECT_LE(p.x + p.width, w.x + w.width);
        EXPECT_LE(p.y + p.height, hintLine->getLastTotal().y);
        double right = p.x;
        for (const CSwitchCase& c : kSwitches) {
            SCOPED_TRACE(c.name);
            CButton* box = switchOf(c.name);
            ASSERT_NE(box, nullptr);
            auto* label = dynamic_cast<CCaption*>(box->findObjectByPath(CString(".label")));
            ASSERT_NE(label, nullptr);
            const CLayoutRect& b = box->getLastTotal();
            const CLayoutRect& l = label->getLastTotal();
            double inkWidth = 0.0;
            double inkHeight = 0.0;
            label->measureText(inkWidth, inkHeight, true);
            EXPECT_GE(b.x, right + 4.0 * scale) << "clear of the box before";
            EXPECT_LE(l.x + inkWidth, b.x + b.width) << "the label inside the box's width";
            EXPECT_GE(b.y, p.y);
            EXPECT_LE(b.y + b.height, p.y + p.height);
            EXPECT_LE(b.x + b.width, p.x + p.width - 4.0 * scale) << "inside the panel";
            right = b.x + b.width;
        }
        if (scale == 1.75) {
            CPaintedSector sector(0, 0, std::int32_t(w.width), std::int32_t(w.height));
            sector.paintTree(*window);
            sector.save("settings-175.png");
            sector.expectCaptionsInked(*window);
        }
    }
}

} // namespace
