// The settings window on a private X server, used as a user does with XTest: the Size list
// offers every size and a pick sets "ui-scale" (also back to 100 % after a smaller one); the
// colour editor opened from "Edit..." lists the palette's colours with their swatches beside
// its sliders and takes a typed web colour; its "Presets..." opens the colour presets window
// with the user's stored schemes.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/Conversions.h"
#include "support/PngWriter.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Controls/Windows/CPresetManager.h"
#include "Core/String.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicColor.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// The rows a list view shows, as text.
std::vector<std::string> settingsRowsOf(CTextView& list)
{
    CTextWrapper& rows = list.getWrapper();
    std::vector<std::string> shown;
    for (std::int32_t i = 0; i < rows.getParagraphCount(); ++i)
        shown.push_back(str(rows.getParagraph(i).displayText));
    return shown;
}

class EditorSettings : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        usersScale = readAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"));
        ASSERT_TRUE(makeLocalEditor(editor));
        driver.emplace(*user, editor.hostLoop, *editor.view);
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(driver->waitUntilDrawn());
    }

    void TearDown() override
    {
        if (attached) {
            removeEditor(editor);
        }
        writeAppDataString(appDataLocal, CString("ui-scale"), usersScale, nullptr);
    }

    // The settings window, moved off the editor, as a user moves it.
    COpenedWindow openSettings()
    {
        const COpenedWindow settings = driver->openSettings();
        if (settings)
            driver->moveBelowTheEditor(settings.native);
        return settings;
    }

    // The colour editor, opened from the settings window's "Edit...".
    COpenedWindow openColourEditor() { return driver->openColourEditor(openSettings()); }

    // A picture of the window, once it has painted.
    CHeadlessFramebuffer picture(const COpenedWindow& window, const std::string& name)
    {
        EXPECT_TRUE(driver->waitUntilDrawn(*window.root->getWindow()));
        return driver->picture(window.native, name);
    }

    double uiScale()
    {
        CObject* shared = driver->uiRoot() ? driver->uiRoot()->findObjectByPath(CString("ui.local-data.ui-scale")) : nullptr;
        return shared ? shared->getAttrDouble("scale") : 0.0;
    }

    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    xcb_window_t parent = 0;
    bool attached = false;
    CString usersScale;
    // A typed colour leaves the user's scheme renamed as their own.
    const CAppDataEntryGuard restoreScheme { "uicolor-name", kAppDataString };
    const CAppDataEntryGuard restorePalette { "uicolor-palette", kAppDataRaw };
};

TEST_F(EditorSettings, TheSizeListOffersEverySizeAndAPickSetsTheScale)
{
    const COpenedWindow settings = openSettings();
    ASSERT_TRUE(settings);
    auto* sizeButton = dynamic_cast<CView*>(settings.root->findObjectByPath(CString(".ui-scale-selector2.button")));
    ASSERT_NE(sizeButton, nullptr);

    const struct {
        const char* row;
        double scale;
    } picks[] = { { "80%", 0.8 }, { "100%", 1.0 }, { "125%", 1.25 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.row);
        const COpenedWindow popup = driver->openFrom(*sizeButton);
        ASSERT_TRUE(popup) << "the list did not open";
        auto* list = dynamic_cast<CTextView*>(popup.root->findObjectByPath(CString(".list")));
        ASSERT_NE(list, nullptr);
        const std::vector<std::string> shown = settingsRowsOf(*list);
        EXPECT_EQ(shown, (std::vector<std::string> { "80%", "90%", "100%", "110%", "125%", "150%", "175%" }));
        picture(popup, std::string("settings-size-list-") + std::to_string(int(pick.scale * 100)));

        const auto row = std::find(shown.begin(), shown.end(), pick.row);
        ASSERT_NE(row, shown.end());
        driver->clickAt(driver->centreOfRow(*list, std::int32_t(row - shown.begin())));
        EXPECT_TRUE(driver->runUntil("the pick to close the list", [&] { return !windowOpenedBy(*sizeButton); }));
        EXPECT_TRUE(driver->runUntil("the picked scale", [&] { return std::abs(uiScale() - pick.scale) < 1e-9; })) << uiScale();
        EXPECT_EQ(str(sizeButton->getAttrString("title")), pick.row) << "the button shows the size";
    }
}

TEST_F(EditorSettings, TheColourEditorListsThePalettesColoursBesideItsSliders)
{
    const COpenedWindow colourEditor = openColourEditor();
    ASSERT_TRUE(colourEditor);
    const CHeadlessFramebuffer shot = picture(colourEditor, "colour-editor");
    ASSERT_GT(shot.width, 0) << "the colour editor is not on the screen";

    // One row per editable colour of the palette and one per group heading, in its order.
    CObject* palette = driver->uiRoot()->findObjectByPath(CString("ui.palette"));
    ASSERT_NE(palette, nullptr);
    std::vector<std::string> expected;
    for (std::int32_t i = 0; i < palette->getChildCount(); ++i) {
        const CObject& child = *palette->getChild(i);
        auto* colour = dynamic_cast<const CDynamicColor*>(&child);
        if (colour && colour->hasEditableFeature())
            expected.push_back(str(child.getAttrString("title")));
        else if (child.getTag() == "core:object" && !child.getAttrString("title").isEmpty())
            expected.push_back(str(child.getAttrString("title")));
    }
    auto* list
        = dynamic_cast<CTextView*>(colourEditor.root->findObjectByPath(CString(".color-picker.color-selector.list")));
    ASSERT_NE(list, nullptr);
    CTextWrapper& rows = list->getWrapper();
    std::vector<std::string> shown;
    for (std::int32_t i = 0; i < rows.getParagraphCount(); ++i) {
        // The row's words without its markup (the swatch's picture, bold headings).
        const std::string text = str(rows.getParagraph(i).displayText);
        std::string words;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '[' && text.find(']', at) != std::string::npos)
                at = text.find(']', at);
            else
                words += text[at];
        }
        words.erase(0, words.find_first_not_of(' '));
        shown.push_back(words);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_GT(expected.size(), 20u);

    // The first colour's row, "Panel", is selected and shows its swatch: pixels in the row's
    // left part that are neither the selection's nor the text's.
    const CLayoutRect& box = list->getLastTotal();
    const CTextParagraph& first = rows.getParagraph(1);
    const std::int32_t rowY = std::int32_t(std::lround(box.y + first.y + first.height / 2));
    const std::uint8_t* selection = shot.pixel(std::int32_t(box.x + box.width) - 30, rowY);
    std::int32_t swatch = 0;
    for (std::int32_t x = std::int32_t(box.x); x < std::int32_t(box.x) + 16; ++x) {
        const std::uint8_t* p = shot.pixel(x, rowY);
        swatch += std::abs(p[0] - selection[0]) + std::abs(p[1] - selection[1]) + std::abs(p[2] - selection[2]) > 40;
    }
    EXPECT_GE(swatch, 5) << "no swatch in front of the colour's name";

    // The sliders and the web colour have their room, inside the window.
    for (const char* path : { ".color-picker.color-editor.color-frame.brightness-slider.slider",
                              ".color-picker.color-editor.color-frame.contrast-slider.slider",
                              ".color-picker.color-editor.color-frame.tone-editor.editbox" }) {
        SCOPED_TRACE(path);
        auto* view = dynamic_cast<CView*>(colourEditor.root->findObjectByPath(CString(path)));
        ASSERT_NE(view, nullptr);
        const CLayoutRect& area = view->getLastTotal();
        EXPECT_GE(area.height, 12.0);
        EXPECT_LE(area.x + area.width, double(shot.width));
    }
}

TEST_F(EditorSettings, AWebColourTypedIntoTheColourEditorColoursThePalette)
{
    const COpenedWindow colourEditor = openColourEditor();
    ASSERT_TRUE(colourEditor);
    auto* field = dynamic_cast<CView*>(colourEditor.root->findObjectByPath(
        CString(".color-picker.color-editor.color-frame.tone-editor.editbox.readout")));
    ASSERT_NE(field, nullptr);
    CObject* panel = driver->uiRoot()->findObjectByPath(CString("ui.palette.Panel"));
    ASSERT_NE(panel, nullptr) << "the list's first colour, selected at the start";
    const std::string before = str(panel->getAttrString("tone"));
    ASSERT_EQ(str(field->getAttrString("title")), before);

    // A click opens the field for typing; Return takes the text. The user's own tone is
    // typed back at the end.
    for (const std::string& tone : { std::string("ff0000"), before }) {
        SCOPED_TRACE(tone);
        ASSERT_TRUE(driver->openForTyping(*field));
        for (const char c : tone)
            user->tap(std::uint32_t(static_cast<unsigned char>(c)));
        driver->tap(XK_Return);
        EXPECT_TRUE(driver->runUntil("the typed colour in the palette",
                                     [&] { return str(panel->getAttrString("tone")) == tone; }))
            << "the colour is " << str(panel->getAttrString("tone"));
    }
}

TEST_F(EditorSettings, TheColourPresetsOpenFromTheColourEditorWithTheStoredSchemes)
{
    // The user's stored schemes: one bank of two, in place of the ones kept here until the end.
    struct CKeptSchemes {
        CKeptSchemes() { appDataGlobal.readData(CString("uicolor-presets-user"), kept, kAppDataList, CAudioPresetBank::kMaxListBlockSize, true); }
        ~CKeptSchemes() { appDataGlobal.writeData(CString("uicolor-presets-user"), kept, nullptr, kAppDataList); }
        CByteBuffer kept;
    } usersSchemes;
    CAudioPresetBank bank;
    bank.name = "My schemes";
    for (const char* name : { "ZMUS:Mine", "ZMUS:Night" })
        bank.addPreset()->name = CString(name);
    CWriteSeqBuffer list;
    ASSERT_EQ(list.writeU32(1), nullptr);
    ASSERT_EQ(bank.write(list), nullptr);
    CByteBuffer stored;
    ASSERT_EQ(list.moveTo(stored), nullptr);
    appDataGlobal.writeData(CString("uicolor-presets-user"), stored, nullptr, kAppDataList);

    const COpenedWindow colourEditor = openColourEditor();
    ASSERT_TRUE(colourEditor);
    auto* button = dynamic_cast<CView*>(colourEditor.root->findObjectByPath(CString(".scheme-buttons.presets")));
    ASSERT_NE(button, nullptr);
    const COpenedWindow presetsWindow = driver->openFrom(*button);
    auto* presets = dynamic_cast<CPresetManager*>(presetsWindow.root);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(str(presets->getAttrString("title")), "UI Color Presets");
    CTextView* banks = presets->getBankList();
    CTextView* schemes = presets->getPresetList();
    ASSERT_TRUE(banks && schemes);
    EXPECT_EQ(settingsRowsOf(*banks), (std::vector<std::string> { "Session Bank", "Factory ROM", "My schemes" }));

    driver->clickAt(driver->centreOfRow(*banks, 2));
    EXPECT_TRUE(driver->runUntil("the bank's schemes listed", [&] {
        return settingsRowsOf(*schemes) == std::vector<std::string> { "Mine", "Night" };
    }));
    picture(presetsWindow, "colour-presets");
}

} // namespace
} // namespace zel::test
