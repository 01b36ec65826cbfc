// The product's settings window against a product instance: its meter-time knobs set the
// processor's meter parameters, its precision sliders the user's shared preferences, whatever
// takes the mouse there has a hint, the update check keeps its date and "What's new" lists the
// release notes. Pictures of the window at 100 % and 150 % are left for a look.

#include "ProductEditorFixture.h"

#include "Audio/AudioParamDef.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/SharedAttribute.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Controls/Knobs/CSimpleSlider.h"
#include "UI/Controls/Windows/CLastCheckDate.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/WindowSharedData.h"

#include <string>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kWindow = "ui.main-window.settings";

std::time_t thirdOfDecember() { return std::time_t(1796299200); } // 2026-12-03 12:00 UTC

class ProductSettingsTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        writeAppDataString(appDataLocal, CString("last-check-date"), CString(), nullptr);
        for (const char* name : { "mouse-wheel-precision", "shift-key-precision" })
            writeAppDataString(appDataGlobal, CString(name), CString("0.5"), nullptr);
        writeAppDataString(appDataGlobal, CString("drag-precision"), CString("0.8"), nullptr);
        ensureProduct();
        describeMeterTimes();
        CProductEditorTest::SetUp();
    }
    void TearDown() override
    {
        CLastCheckDate::setClock(nullptr);
        CProductEditorTest::TearDown();
    }

    // The instance has no processing graph, whose making describes the meter times: they get
    // their descriptions as a started instance has them.
    void describeMeterTimes()
    {
        CAudioParamChangeContext direct;
        direct.direct = true;
        for (const char* name : { "meter-rmstime", "meter-releasetime", "meter-peaktime" }) {
            const auto* definition = dynamic_cast<const CAudioParamDef*>(
                getSharedRoot()->findObjectByPath(CString("audio.modMain.") + name));
            ASSERT_NE(definition, nullptr) << name;
            instance.product.param(name).setInfo(definition->getInfo(), nullptr, &direct);
        }
    }

    template <typename T>
    T* inWindow(const std::string& path)
    {
        auto* found = dynamic_cast<T*>(find(std::string(kWindow) + "." + path));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    void turnWheel(CView& view, double delta)
    {
        CAttrMap params;
        params.getOrAdd("delta").setDouble(delta);
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-wheel"), params)), "");
        settle();
    }
    void click(CView& view)
    {
        CAttrMap params;
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-press"), params)), "");
        EXPECT_EQ(messageOf(view.runEvent(CString("mouse-release"), params)), "");
        settle();
    }
    std::string stored(const char* name) { return str(readAppDataString(appDataGlobal, CString(name), CString())); }
    // Where the controls' drags see the mouse, in window pixels.
    void mouseAt(double x, double y)
    {
        CHIDState& hid = editor->find<CWindowSharedData>("ui.window-shared-data")->getHIDState();
        hid.referenceX = x;
        hid.referenceY = y;
    }
    static void collectSliders(CObject& parent, std::vector<CSimpleSlider*>& out)
    {
        for (std::int32_t i = 0; i < parent.getChildCount(); ++i) {
            if (auto* slider = dynamic_cast<CSimpleSlider*>(parent.getChild(i)))
                out.push_back(slider);
            collectSliders(*parent.getChild(i), out);
        }
    }

    // The window opened anew at the scale, with the mouse over the release knob as its hint on
    // the hint line shows, painted into a picture of the tests' folder.
    std::unique_ptr<CPaintedSector> paintSettings(double scale, const char* picture)
    {
        editor.reset();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(std::to_string(scale).c_str()), nullptr);
        writeAppDataString(appDataLocal, CString("last-check-date"), CString("Dec 3, 2026"), nullptr);
        editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
        CView* window = openSettings();
        if (!window)
            return nullptr;
        EXPECT_EQ(messageOf(editor->find<CWindowSharedData>("ui.window-shared-data")
                                ->setHintSource(inWindow<CView>("releasetime.knob-base"), nullptr)),
                  "");
        editor->clock.advance(0.1);
        settle();
        auto sector = std::make_unique<CPaintedSector>(0, 0, std::int32_t(540 * scale), std::int32_t(326 * scale));
        sector->paintTree(*window);
        sector->save(picture);
        return sector;
    }
};

TEST_F(ProductSettingsTest, TheMeterTimeKnobsSetTheProcessorsMeterParameters)
{
    ASSERT_NE(openSettings(), nullptr);
    const struct {
        const char* knob;
        const char* param;
        const char* shown; // the readout of the default, in milliseconds
    } cases[] = { { "rmstime", "meter-rmstime", "100" },
                  { "releasetime", "meter-releasetime", "500" },
                  { "peaktime", "meter-peaktime", "1000" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        auto* knob = inWindow<CKnob>(std::string(c.knob) + ".knob-base");
        auto* readout = inWindow<CView>(std::string(c.knob) + "-readout");
        ASSERT_TRUE(knob && readout);
        const double before = instance.product.values(c.param).at(0);
        EXPECT_GT(knob->getValue(), 0.0) << "the knob shows the parameter's default";
        EXPECT_EQ(str(readout->getAttrString("title")), c.shown);

        turnWheel(*knob, 1.0);
        const double turned = instance.product.values(c.param).at(0);
        EXPECT_GT(turned, before);
        EXPECT_NE(str(readout->getAttrString("title")), c.shown);
        auto* proxy = dynamic_cast<CUIParam*>(knob->findObjectByPath(CString(".ui-param")));
        ASSERT_NE(proxy, nullptr);
        EXPECT_DOUBLE_EQ(proxy->getValue()[0], turned) << "the editor's copy is the processor's value";
        EXPECT_DOUBLE_EQ(knob->getValue(), proxy->getNormValue()[0]);

        // A change from the processor's side (another instance, a preset) turns the knob back.
        instance.product.edit(c.param, { before });
        settle();
        EXPECT_DOUBLE_EQ(proxy->getValue()[0], before);
        EXPECT_DOUBLE_EQ(knob->getValue(), proxy->getNormValue()[0]);

        // A drag writes fifteen times a second, not at every move of the mouse.
        auto* controller = dynamic_cast<CUIParamController*>(knob->findObjectByPath(CString(".ui-param-controller")));
        ASSERT_NE(controller, nullptr);
        mouseAt(300, 300);
        controller->beginEdit(CUIParamController::kShift, CUIParamController::kNone, -1, nullptr, false, 0);
        mouseAt(300, 290);
        controller->applyDrag(false, false, true);
        settle();
        EXPECT_EQ(instance.product.values(c.param).at(0), before) << "nothing before the tick";
        editor->clock.advance(1.0 / 15.0 + 0.001);
        settle();
        EXPECT_GT(instance.product.values(c.param).at(0), before);
        controller->endEdit();
        instance.product.edit(c.param, { before });
        settle();
    }
}

// The sliders of the settings and of the colour editor set values of the editor's own, which
// have no channel groups: with Alt held a drag moves the value once, as without it, and the
// slider's multi-change display stays hidden.
TEST_F(ProductSettingsTest, AnAltDragOnASliderMovesItsValueOnce)
{
    CView* window = openSettings();
    ASSERT_NE(window, nullptr);
    auto* edit = inWindow<CButton>("uicolor-editor-button");
    ASSERT_NE(edit, nullptr);
    click(*edit);
    CView* colourEditor = nullptr;
    for (std::int32_t i = 0; i < edit->getChildCount() && !colourEditor; ++i)
        if (auto* view = dynamic_cast<CView*>(edit->getChild(i)); view && view->getAttrBool("is-root-view"))
            colourEditor = view;
    ASSERT_NE(colourEditor, nullptr);
    EXPECT_EQ(messageOf(colourEditor->updateViewArea()), "");
    std::vector<CSimpleSlider*> sliders; // the colour editor is the button's child
    collectSliders(*window, sliders);
    ASSERT_EQ(sliders.size(), 6u);

    for (CSimpleSlider* slider : sliders) {
        SCOPED_TRACE(str(slider->getFullName()));
        auto* display = dynamic_cast<CMultiChangeDisplay*>(slider->findObjectByPath(CString(".multichange-display")));
        auto* proxy = dynamic_cast<CUIParam*>(slider->findObjectByPath(CString(".ui-param")));
        ASSERT_TRUE(display && proxy);
        proxy->setNormValue(0, -1, valuesOf(0.5));
        settle();
        const double D = editor->find<CGlobalSettings>("ui.global-settings")->getDragFactor(); // the drag precision's
        slider->prepare();
        const CLayoutRect& box = slider->getLastTotal();
        CAttrMap press;
        press.getOrAdd("x").setDouble(slider->getThumbCentreX() - box.x);
        press.getOrAdd("y").setDouble(slider->getThumbCentreY() - box.y);
        press.getOrAdd("is-alt").setBool(true);
        mouseAt(300, 300);
        ASSERT_EQ(messageOf(slider->runEvent(CString("mouse-press"), press)), "");
        EXPECT_FALSE(display->isShownNow());
        mouseAt(310, 300);
        CAttrMap move;
        ASSERT_EQ(messageOf(slider->runEvent(CString("mouse-move"), move)), "");
        ASSERT_EQ(messageOf(slider->runEvent(CString("mouse-release"), move)), "");
        settle();
        // The values are kept as texts with four decimals.
        EXPECT_NEAR(proxy->getNormValue()[0], 0.5 + 20.0 * D, 1e-4) << "moved once, not once per group";
    }
}

TEST_F(ProductSettingsTest, ThePrecisionSlidersKeepTheUsersSharedPreferences)
{
    ASSERT_NE(openSettings(), nullptr);
    auto* settings = editor->find<CGlobalSettings>("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    const struct {
        const char* name;
        double (CGlobalSettings::*factor)() const noexcept;
        const char* coarsest; // what the far left of the slider stores
        const char* elsewhere; // a value set in another instance
        double elsewhereNorm; // where the slider shows it
    } cases[] = {
        { "mouse-wheel-precision", &CGlobalSettings::getWheelFactor, "0.0000", "0.25", 0.25 },
        { "shift-key-precision", &CGlobalSettings::getShiftFactor, "0.0000", "0.75", 0.75 },
        { "drag-precision", &CGlobalSettings::getDragFactor, "0.4000", "0.7", 0.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* slider = inWindow<CSimpleSlider>(c.name);
        auto* shared = editor->find<CSharedAttribute>((std::string("ui.global-data.") + c.name).c_str());
        ASSERT_TRUE(slider && shared);
        auto* proxy = dynamic_cast<CUIParam*>(slider->findObjectByPath(CString(".ui-param")));
        ASSERT_NE(proxy, nullptr);
        const double factorBefore = ((*settings).*c.factor)();
        const std::string before = stored(c.name);

        turnWheel(*slider, 1.0);
        const std::string turned = stored(c.name);
        EXPECT_NE(turned, before);
        EXPECT_EQ(str(shared->getAttrString(CString(c.name))), turned);
        EXPECT_NE(((*settings).*c.factor)(), factorBefore) << "the controls read the new precision";

        proxy->beginChange(false, -1, nullptr, false);
        proxy->setNormValue(0, -1, CUIParamValues {});
        proxy->endChange(false);
        settle();
        EXPECT_EQ(stored(c.name), c.coarsest);
        EXPECT_DOUBLE_EQ(slider->getValue(), 0.0);

        EXPECT_EQ(messageOf(shared->storeValue(CString(c.elsewhere))), "");
        settle();
        EXPECT_NEAR(slider->getValue(), c.elsewhereNorm, 1e-12) << "the slider follows the shared value";
    }
}

// What a hover over any view shows: its own hint or the nearest one of the views around it.
void expectHintsOver(CView& view, CView& window)
{
    for (std::int32_t i = 0; i < view.getChildCount(); ++i) {
        auto* child = dynamic_cast<CView*>(view.getChild(i));
        if (!child)
            continue;
        if (!child->getAttrBool("is-click-through") && !child->getAttrBool("is-decorative")) {
            std::string hint;
            for (CObject* v = child; v && v != &window && hint.empty(); v = v->getParent())
                hint = str(v->getAttrString("hint"));
            EXPECT_FALSE(hint.empty()) << str(child->getFullName()) << " takes the mouse but shows no hint";
        }
        expectHintsOver(*child, window);
    }
}

TEST_F(ProductSettingsTest, WhateverTakesTheMouseHasAHintShownOnTheWindowsHintLine)
{
    CView* window = openSettings();
    ASSERT_NE(window, nullptr);
    expectHintsOver(*window, *window);

    auto* shared = editor->find<CWindowSharedData>("ui.window-shared-data");
    const CObject* line = inWindow<CObject>("hint-line.hint");
    ASSERT_NE(line, nullptr);
    for (const char* control : { "drag-precision", "rmstime.knob-base" }) {
        SCOPED_TRACE(control);
        auto* view = inWindow<CView>(control);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(messageOf(shared->setHintSource(view, nullptr)), "");
        EXPECT_NE(str(line->getAttrString("title")), "");
        EXPECT_EQ(str(line->getAttrString("title")),
                  str((view->getAttrString("hint").isEmpty() ? view->getParent() : view)->getAttrString("hint")));
    }
    EXPECT_EQ(str(window->getAttrString("title")), "Settings") << "the window keeps its title";
}

TEST_F(ProductSettingsTest, TheUpdateCheckKeepsItsDateAndWhatsNewListsTheReleaseNotes)
{
    CLastCheckDate::setClock(thirdOfDecember);
    ASSERT_NE(openSettings(), nullptr);
    auto* date = inWindow<CLastCheckDate>("last-check-date");
    auto* check = inWindow<CButton>("update-check-button");
    ASSERT_TRUE(date && check);
    EXPECT_EQ(str(date->getAttrString("title")), "") << "never checked";

    click(*check);
    EXPECT_EQ(str(date->getAttrString("title")), "(last checked on Dec 3, 2026)");
    EXPECT_EQ(str(readAppDataString(appDataLocal, CString("last-check-date"), CString())), "Dec 3, 2026");
    ASSERT_EQ(editor->platform.openedURLs().size(), 1u);
    EXPECT_EQ(str(editor->platform.openedURLs()[0]), "https://www.zelmora.example/plinkar/latest-version");

    // Without a browser the label says so, and the last check that opened the page stays.
    CLastCheckDate::setClock(nullptr);
    editor->platform.failOpenURL = true;
    click(*check);
    editor->platform.failOpenURL = false;
    EXPECT_EQ(str(date->getAttrString("title")), "(no web browser could be opened)");
    EXPECT_EQ(str(readAppDataString(appDataLocal, CString("last-check-date"), CString())), "Dec 3, 2026");

    auto* whatsNew = inWindow<CButton>("whats-new-button");
    ASSERT_NE(whatsNew, nullptr);
    click(*whatsNew);
    CView* notesWindow = nullptr;
    for (std::int32_t i = 0; i < whatsNew->getChildCount() && !notesWindow; ++i)
        if (auto* view = dynamic_cast<CView*>(whatsNew->getChild(i)); view && view->getAttrBool("is-root-view"))
            notesWindow = view;
    ASSERT_NE(notesWindow, nullptr) << "the button opens the release notes";
    auto* list = dynamic_cast<CTextView*>(notesWindow->findObjectByPath(CString(".notes")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findObjectByPath(list->getAttrString("text-source")),
              notesWindow->findObjectByPath(CString(".dynlist-whats-new")));
    EXPECT_NE(dynamic_cast<CDynListWhatsNew*>(notesWindow->findObjectByPath(CString(".dynlist-whats-new"))), nullptr);
    EXPECT_GT(list->getWrapper().getParagraphCount(), 0) << "one heading and one item per note";
    EXPECT_EQ(messageOf(notesWindow->updateViewArea()), "");
    CPaintedSector sector(0, 0, 460, 280);
    sector.paintTree(*notesWindow);
    sector.save("settings-whats-new.png");

    click(*whatsNew);
    for (std::int32_t i = 0; i < whatsNew->getChildCount(); ++i)
        EXPECT_FALSE(whatsNew->getChild(i)->getAttrBool("is-root-view")) << "a second click closes them";
}

// The window at 100 % and 150 %: the same layout scaled, the size it was opened at, the
// release knob's hint on the hint line and every title inked.
TEST_F(ProductSettingsTest, PicturesOfTheWindowAtTwoScales)
{
    const struct {
        double scale;
        const char* picture;
        const char* size;
    } cases[] = { { 1.0, "settings-100.png", "100%" }, { 1.5, "settings-150.png", "150%" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::unique_ptr<CPaintedSector> sector = paintSettings(c.scale, c.picture);
        ASSERT_NE(sector, nullptr);
        auto* window = editor->find<CView>(kWindow);
        CView* release = inWindow<CView>("releasetime");
        CView* hint = inWindow<CView>("hint-line.hint");
        CView* size = inWindow<CView>("ui-scale-selector2.button");
        ASSERT_TRUE(window && release && hint && size);
        const CLayoutRect& frame = window->getLastTotal();
        EXPECT_EQ(frame.width, 540 * c.scale);
        EXPECT_EQ(frame.height, 326 * c.scale);
        const CLayoutRect& knob = release->getLastTotal();
        EXPECT_NEAR(knob.x - frame.x, 122 * c.scale, 1.0);
        EXPECT_NEAR(knob.y - frame.y, 116 * c.scale, 1.0);
        EXPECT_NEAR(knob.width, 88 * c.scale, 1.0);
        EXPECT_EQ(str(size->getAttrString("title")), c.size);
        EXPECT_EQ(str(hint->getAttrString("title")), "Time the meters' level takes to fall back, in milliseconds.");
        sector->expectCaptionsInked(*window);
    }
}

} // namespace
