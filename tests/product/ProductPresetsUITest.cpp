// The product's top bar and settings window against a product instance, end to end: the
// colour-scheme chooser with a scheme set of its own, scheme files through the scripted
// dialog, undo and redo along the history, a group copy as one entry, the frame rate and the
// editor's size. Pictures of the top bar and the settings window are left for a look.

#include "ProductEditorFixture.h"

#include "Core/AppData.h"
#include "UI/Binding/DynList.h"
#include "UI/Controls/Buttons/CSelector.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Views/WindowRenderer.h"

#include "support/ScriptedFilePanel.h"
#include "support/TestFolder.h"

#include <filesystem>

using namespace zel;
using namespace zel::test;

namespace {

class ProductPresetsUITest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        writeAppDataString(appDataGlobal, CString("frames-per-second"), CString("40"), nullptr);
        storeSchemes("uicolor-presets", { "Dark", "Light", "High contrast", "Warm" });
        storeSchemes("uicolor-presets-user", { "Mine" });
        CProductEditorTest::SetUp();
        CFileDialogRegistry::get().setPanel(&panel);
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        CFileDialogRegistry::get().setPanel(nullptr);
    }

    void release(const std::string& buttonPath)
    {
        auto* button = dynamic_cast<CViewBaseState*>(find(buttonPath));
        ASSERT_NE(button, nullptr) << buttonPath;
        EXPECT_EQ(messageOf(button->runCommand(CString("mouse-release"), nullptr)), "");
        editor->pollLink();
    }

    std::string scheme() { return instance.product.texts("uicolor-params.mode-name").at(0); }

    std::uint32_t position()
    {
        std::uint32_t at = 0;
        instance.product.history(&at);
        return at;
    }

    double scaleOf(const char* renderer) { return editor->find<CWindowRenderer>(renderer)->getVisualScale(); }

    CScriptedFilePanel panel;
};

TEST_F(ProductPresetsUITest, TheSettingsAndTheTopBarWorkTogether)
{
    CView* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    auto* chooser = editor->find<CQuickPresetSelector>("ui.main-window.settings.uicolor-selector");
    ASSERT_NE(chooser, nullptr);

    // The chooser: main and user schemes around the separator; steps wrap around.
    CStringArray items;
    chooser->getItems(0, items);
    EXPECT_EQ(textsOf(items),
              (Texts { "Dark", "Light", "High contrast", "Warm", "[IMG=is.button#HR:Action]", "Mine" }));
    EXPECT_EQ(messageOf(chooser->selectNextItem(-1, true)), "");
    editor->pollLink();
    EXPECT_EQ(scheme(), "Mine") << "from the product's scheme, which no list holds, back to the last";
    EXPECT_EQ(messageOf(chooser->selectNextItem(1, true)), "");
    editor->pollLink();
    EXPECT_EQ(scheme(), "Dark");
    EXPECT_EQ(str(chooser->getAttrString("title")), "Dark");

    // A scheme file through the scripted dialog, and back.
    const CTestFolder demo("zel-demo");
    const std::filesystem::path folder = demo.path();
    EXPECT_EQ(messageOf(chooser->runEvent(CString("save-preset"))), "");
    panel.answers.push_back({ (folder / "dark").string() });
    settle();
    EXPECT_TRUE(std::filesystem::exists(folder / "dark.ccf"));
    EXPECT_EQ(messageOf(chooser->selectNextItem(1, true)), "");
    editor->pollLink();
    EXPECT_EQ(scheme(), "Light");
    EXPECT_EQ(messageOf(chooser->runEvent(CString("load-preset"))), "");
    panel.answers.push_back({ (folder / "dark.ccf").string() });
    settle();
    EXPECT_EQ(scheme(), "Dark");

    // A scheme file that cannot be written opens the message window of a failed save.
    EXPECT_EQ(messageOf(chooser->runEvent(CString("save-preset"))), "");
    panel.answers.push_back({ (folder / "missing" / "dark.ccf").string() });
    settle();
    CWinDrag* message = nullptr;
    for (std::int32_t i = chooser->getChildCount() - 1; i >= 0 && !message; --i)
        message = dynamic_cast<CWinDrag*>(chooser->getChild(i));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(str(message->getAttrString("title")), "Color scheme file save");

    // Undo and redo in the top bar follow the history those changes made.
    const std::uint32_t last = position();
    ASSERT_GE(last, 1u);
    EXPECT_EQ(instance.product.history().back(), "UI color preset activate");
    release("ui.main-window.history.button-undo");
    EXPECT_EQ(position(), last - 1);
    EXPECT_NE(scheme(), "Dark");
    EXPECT_EQ(find("ui.main-window.history.button-redo")->getAttrInt("is-disabled"), 0);
    release("ui.main-window.history.button-redo");
    EXPECT_EQ(position(), last);
    EXPECT_EQ(find("ui.main-window.history.button-redo")->getAttrInt("is-disabled"), 1);

    // The group controller: a copy of the clipper's parameters is one entry.
    for (const char* name : { "ingain", "hardness" })
        build("ui", { "ui:param-bridge",
                      (std::string(name) + "-bridge").c_str(),
                      { { "interface-client", "ui.interface-client" },
                        { "param", (std::string("plugin.modMain.modPlinkar.") + name).c_str() } },
                      {} });
    editor->pollLink();
    CAttrMap copy;
    copy.getOrAdd("text").setString(CString("Copy from;2"));
    EXPECT_EQ(messageOf(find("ui.param-group-controller")->runEvent(CString("copy-group-from"), copy)), "");
    editor->pollLink();
    EXPECT_EQ(instance.product.history().back(), "Group G-2 to STEREO copy");
    EXPECT_EQ(position(), last + 1);

    // The frame rate: a click on "60".
    auto* fps = editor->find<CSelectorFPS>("ui.main-window.settings.fps-selector");
    ASSERT_NE(fps, nullptr);
    ASSERT_EQ(fps->getButtonCount(), 6);
    EXPECT_EQ(fps->getActiveIndex(), 2) << "the stored 40";
    release("ui.main-window.settings.fps-selector.button4");
    EXPECT_EQ(str(readAppDataString(appDataGlobal, CString("frames-per-second"), CString())), "60");
    editor->loop.pump();
    EXPECT_EQ(fps->getActiveIndex(), 4);

    // The size: the pick "150%" of the drop-down list.
    CAttrMap pick;
    pick.getOrAdd("index").setInt(5);
    pick.getOrAdd("text").setString(CString("150%;1.5"));
    auto* sizeButton = dynamic_cast<CViewBaseState*>(find("ui.main-window.settings.ui-scale-selector2.button"));
    ASSERT_NE(sizeButton, nullptr);
    EXPECT_EQ(messageOf(sizeButton->runCommand(CString("popup-result"), &pick)), "");
    editor->loop.pump();
    EXPECT_EQ(str(readAppDataString(appDataLocal, CString("ui-scale"), CString())), "1.5000");
    EXPECT_DOUBLE_EQ(scaleOf("ui.main-window.window-renderer"), 1.5);
    EXPECT_EQ(str(sizeButton->getAttrString("title")), "150%");
    CObject* popupParams = find("ui.main-window.settings.ui-scale-selector2.button.popup-params");
    ASSERT_TRUE(popupParams && popupParams->getChildCount() > 0);
    EXPECT_EQ(str(popupParams->getChild(0)->getAttrString("value")),
              "ui.main-window.settings.ui-scale-selector2.ui-scale-titles")
        << "the list the popup shows";
    // The button's items are the same list, offered through a dynamic list over it.
    auto* sizeItems = dynamic_cast<CDynListValueList*>(
        find("ui.main-window.settings.ui-scale-selector2.button.dynlist-value-list"));
    ASSERT_NE(sizeItems, nullptr);
    CStringArray sizes;
    sizeItems->getItems(0, sizes);
    ASSERT_EQ(sizes.count(), 7);
    EXPECT_EQ(str(sizes[5]), "150%;1.5");
    EXPECT_EQ(sizeButton->getAttrInt("selected-item"), 5);
    EXPECT_EQ(sizeButton->getAttrInt("is-item-list-empty"), 0);
}

TEST_F(ProductPresetsUITest, PicturesOfTheTopBarAndTheSettings)
{
    CPaintedSector bar(0, 0, 480, 40);
    for (const char* view :
         { "panel", "preset-selector", "button-popup-presets-quick", "history", "clipper-panel", "out-panel" })
        bar.paintTree(*editor->find<CView>((std::string("ui.main-window.") + view).c_str()));
    bar.save("presets-top-bar.png");
    for (const char* view : { "preset-selector", "button-popup-presets-quick", "history" })
        bar.expectCaptionsInked(*editor->find<CView>((std::string("ui.main-window.") + view).c_str()));

    CView* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    CPaintedSector window(0, 0, 540, 326);
    window.paintTree(*settings);
    window.save("presets-settings.png");
    window.expectCaptionsInked(*settings);
}

} // namespace
