// The user's colour schemes against a product instance: an edited scheme written to a file
// comes back whole, and one stored in the colour presets window (the preset manager that the
// colour editor opens) stays among the chooser's schemes, so a bundled pick does not lose it.

#include "ProductEditorFixture.h"

#include "Core/AppData.h"
#include "Core/ResourceReader.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewBaseState.h"
#include "UI/Windows/WindowSharedData.h"

#include "support/ScriptedFilePanel.h"

#include <filesystem>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kSchemeChooser = "ui.main-window.settings.uicolor-selector";
constexpr const char* kEditedColour = "ui.palette.Panel";

// The product's bundled schemes, each with its palette, as the store's default holds them.
CByteBuffer bundledSchemes()
{
    CResourceReader reader;
    CByteBuffer block;
    EXPECT_EQ(messageOf(reader.openEmbedded(CString("AppDataGlobal_uicolor-presets"))), "");
    EXPECT_EQ(messageOf(reader.readCompressedData(block, kAppDataList)), "");
    return block;
}

class ProductColorSchemesTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        appDataGlobal.writeData(CString("uicolor-presets"), bundledSchemes(), nullptr, kAppDataList);
        // No stored schemes of the user's: a list of no banks.
        CByteBuffer noBanks;
        const std::uint8_t zero[4] = {};
        noBanks.assign(zero, 4);
        appDataGlobal.writeData(CString("uicolor-presets-user"), noBanks, nullptr, kAppDataList);
        flushAppData();
        CProductEditorTest::SetUp();
        CFileDialogRegistry::get().setPanel(&panel);
        shared = editor->find<CWindowSharedData>("ui.window-shared-data");
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(messageOf(shared->openWindow(CString("ui.main-window"), CString("ui:win-settings"),
                                               CString("settings"), CAttrMap(), CString(), false)),
                  "");
        settle();
        chooser = editor->find<CQuickPresetSelector>(kSchemeChooser);
        ASSERT_NE(chooser, nullptr);
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        CFileDialogRegistry::get().setPanel(nullptr);
        std::filesystem::remove_all(folder);
    }

    // A button's click as its commands see it; answers the window it opened, if any.
    CView* click(CObject& scope, const char* path)
    {
        auto* button = dynamic_cast<CViewBaseState*>(scope.findObjectByPath(CString(path)));
        EXPECT_NE(button, nullptr) << path;
        if (!button)
            return nullptr;
        EXPECT_EQ(messageOf(button->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
        for (std::int32_t i = button->getChildCount() - 1; i >= 0; --i) {
            auto* window = dynamic_cast<CView*>(button->getChild(i));
            if (window && window->getAttrBool("is-root-view"))
                return window;
        }
        return nullptr;
    }

    // The user edits a colour in the colour editor: the palette writes itself to its parameter.
    void editColour(const char* tone)
    {
        CObject* colour = find(kEditedColour);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(messageOf(colour->setAttrString(CString("tone"), CString(tone), true)), "");
        settle();
    }
    std::string colourTone() { return str(find(kEditedColour)->getAttrString("tone")); }
    std::string scheme() { return instance.product.texts("uicolor-params.mode-name").at(0); }

    // Picks a row of the chooser's list as the popup list reports it.
    void pick(std::int32_t row)
    {
        CAttrMap choice;
        EXPECT_EQ(messageOf(chooser->getItemParams(0, row, choice)), "");
        EXPECT_EQ(messageOf(chooser->runEvent(CString("popup-result"), choice)), "");
        settle();
    }

    CScriptedFilePanel panel;
    CWindowSharedData* shared = nullptr;
    CQuickPresetSelector* chooser = nullptr;
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("zel-schemes-" + std::to_string(getpid()));
};

TEST_F(ProductColorSchemesTest, AnEditedSchemeSavedToAFileComesBackWhole)
{
    std::filesystem::create_directories(folder);
    editColour("123456");
    ASSERT_EQ(colourTone(), "123456");
    EXPECT_EQ(scheme(), "User") << "an edited scheme is the user's";

    CView* colourEditor = click(*chooser->getParent(), ".uicolor-editor-button");
    ASSERT_NE(colourEditor, nullptr);
    // The file dialog's answer waits for the click that opens it.
    panel.answers.push_back({ (folder / "mine").string() });
    click(*colourEditor, ".scheme-buttons.save");
    ASSERT_TRUE(std::filesystem::exists(folder / "mine.ccf"));

    pick(0);
    EXPECT_NE(colourTone(), "123456") << "a bundled scheme brings its own colours";
    EXPECT_NE(scheme(), "User");

    panel.answers.push_back({ (folder / "mine.ccf").string() });
    click(*colourEditor, ".scheme-buttons.load");
    EXPECT_EQ(colourTone(), "123456");
    EXPECT_EQ(scheme(), "User");
}

TEST_F(ProductColorSchemesTest, ASchemeStoredInTheColourPresetsStaysBesideTheBundledOnes)
{
    editColour("654321");
    CView* colourEditor = click(*chooser->getParent(), ".uicolor-editor-button");
    ASSERT_NE(colourEditor, nullptr);
    auto* presets = dynamic_cast<CPresetManager*>(click(*colourEditor, ".scheme-buttons.presets"));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(str(presets->getAttrString("title")), "UI Color Presets");
    EXPECT_EQ(str(presets->getAttrString("store-name")), "uicolor-presets-user");
    EXPECT_TRUE(presets->getAttrBool("is-global-data"));
    auto* setDefault = dynamic_cast<CView*>(presets->findObjectByPath(CString(".c.presets.buttons.set-default")));
    ASSERT_NE(setDefault, nullptr);
    EXPECT_TRUE(setDefault->getAttrBool("is-hidden")) << "no default preset of the colour registry is ever read";

    // A new bank, and the current scheme stored in it.
    EXPECT_EQ(messageOf(presets->runEvent(CString("bank-add"))), "");
    settle();
    CAttrMap add;
    EXPECT_EQ(messageOf(presets->runEvent(CString("preset-add"), add)), "");
    settle();
    CByteBuffer stored;
    appDataGlobal.readData(CString("uicolor-presets-user"), stored, kAppDataList, true);
    EXPECT_GT(stored.getSize(), 4u) << "the user's schemes in the global store";

    CStringArray items;
    chooser->getItems(0, items);
    ASSERT_GE(items.count(), 3);
    EXPECT_EQ(str(items[items.count() - 2]), "[IMG=is.button#HR:Action]");
    EXPECT_EQ(str(items[items.count() - 1]), "User");

    pick(0);
    EXPECT_NE(colourTone(), "654321");
    pick(items.count() - 1);
    EXPECT_EQ(colourTone(), "654321") << "the stored scheme brings the user's colours back";
}

} // namespace
