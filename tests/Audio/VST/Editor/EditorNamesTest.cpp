// Names and hints as the user meets them in the editor on a private X server, through XTest: a
// bank named with fifteen "[" (its limit counts what the user types), a preset file whose name
// holds braces, brackets and a character no rename box takes, loaded through the preset manager with the file dialog's stand-in,
// shown as written in its rename box, Return without a change, and the bank saved and read back
// as written; a name too long for the screen in the preset menu, whose lists stay on the screen
// at 100 % and 175 %.

#include "EditorDriver.h"
#include "EditorHostFixture.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/TextMarkup.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zel::test {
namespace {

constexpr std::uint32_t kReturnKey = 0xff0d;
constexpr std::uint32_t kBracketKey = 0x5b;

class EditorNames : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        open();
    }
    void TearDown() override { close(); }

    void open()
    {
        editor = std::make_unique<CLocalEditor>();
        ASSERT_TRUE(makeLocalEditor(*editor));
        parent = parentFor(*editor->view);
        ASSERT_EQ(editor->view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        driver.emplace(*user, editor->hostLoop, *editor->view);
        ASSERT_TRUE(driver->waitUntilDrawn());
    }
    void close()
    {
        if (driver) {
            removeEditor(*editor);
        }
        driver.reset();
        editor.reset();
    }

    template <typename T>
    static T* child(const CObject& parent, const char* path)
    {
        return dynamic_cast<T*>(parent.findObjectByPath(CString(path)));
    }

    // Clicks a button of a window and waits until the file dialog's stand-in has run once more.
    void clickForDialog(const CView& button, const std::string& answer)
    {
        fileDialog.answer({ { answer + "\n", 0 } });
        const std::size_t before = fileDialog.runs().size();
        driver->clickAt(driver->centreOf(button));
        ASSERT_TRUE(driver->runUntil("the file dialog", [&] { return fileDialog.runs().size() > before; }));
    }

    // The rename box of the list's selected row, once it shows and has the keyboard.
    CTextView* renameBoxOf(CTextView& list)
    {
        CTextView* field = nullptr;
        EXPECT_TRUE(driver->runUntil("the rename box with the keyboard", [&] {
            field = child<CTextView>(list, ".temp-editbox.readout");
            return field && field->isFocused() && field->getLastTotal().height > 0.0;
        }));
        return field && field->isFocused() ? field : nullptr;
    }

    // The screen's size, as the server has it.
    xcb_rectangle_t screen() const { return driver->screenRectOf(user->root()); }

    std::unique_ptr<CLocalEditor> editor;
    std::optional<CEditorDriver> driver;
    xcb_window_t parent = 0;
    const CAppDataEntryGuard restoreBanks { "shared-banks" };
};

TEST_F(EditorNames, ANameFromAFileRenamesAsWrittenAndReturnWithoutAChangeKeepsIt)
{
    CView* manager = driver->openFrom("ui.main-window.preset-manager-button").root;
    ASSERT_NE(manager, nullptr);
    auto* banks = child<CTextView>(*manager, ".c.banks.frame.list");
    auto* presets = child<CTextView>(*manager, ".c.presets.frame.list");
    ASSERT_TRUE(banks && presets);
    ASSERT_TRUE(driver->runUntil("the preset manager to get the keyboard",
                                 [&] { return user->inputFocus() == CEditorDriver::contentOf(manager); }));

    // A new bank opens its rename box: sixteen "[" typed, fifteen taken, as many as letters.
    const std::int32_t bank = banks->getWrapper().getParagraphCount();
    driver->clickAt(driver->centreOf(*child<CView>(*manager, ".c.banks.buttons.add")));
    ASSERT_NE(renameBoxOf(*banks), nullptr) << "no rename box for the new bank";
    for (int i = 0; i < 16; ++i)
        user->tap(kBracketKey);
    user->tap(kReturnKey);
    const std::string fifteen(15, '[');
    EXPECT_TRUE(driver->runUntil("fifteen \"[\" in the bank's name", [&] {
        return str(unescapeMarkup(banks->getWrapper().getParagraph(bank).displayText)) == fifteen;
    })) << str(banks->getWrapper().getParagraph(bank).displayText);

    // A preset file whose name holds references, markup and a character no rename box takes
    // (it shows as the fonts allow), loaded into the new bank.
    const std::string written = "a {name} b {*/^ title} [x] \u20ac";
    CAudioPreset preset;
    preset.name.fromUtf8(("ZPLK:" + written).c_str());
    const std::string file = fileDialog.folder() + "Written.cpf";
    ASSERT_EQ(messageOf(preset.saveFile(CString(file.c_str()))), "");
    clickForDialog(*child<CView>(*manager, ".c.presets.buttons.load"), file);
    CTextWrapper& rows = presets->getWrapper();
    ASSERT_TRUE(driver->runUntil("the loaded preset, named as written", [&] {
        return rows.getParagraphCount() == 1 && utf8Of(unescapeMarkup(rows.getParagraph(0).displayText)) == written;
    })) << utf8Of(rows.getParagraph(0).displayText);

    // The loaded preset is the selected row: a click on it opens its rename box, which shows
    // the name as written.
    ASSERT_EQ(rows.getSelectedParagraph(), 0);
    const CTextParagraph& loaded = rows.getParagraph(0);
    driver->clickAt(driver->pointOf(*presets, 0.25, (4.0 + loaded.y + loaded.height / 2) / presets->getLastTotal().height));
    CTextView* field = renameBoxOf(*presets);
    ASSERT_NE(field, nullptr) << "no rename box for the preset";
    EXPECT_EQ(utf8Of(unescapeMarkup(field->getWrapper().getParagraph(0).displayText)), written);
    driver->picture(CEditorDriver::nativeOf(manager), "names-rename-box");
    user->tap(kReturnKey);
    ASSERT_TRUE(driver->runUntil("the rename box to close",
                                 [&] { return presets->findObjectByPath(CString(".temp-editbox")) == nullptr; }));

    // The bank saved to a file and read back: both names as written.
    const std::string saved = fileDialog.folder() + "Saved.cbf";
    clickForDialog(*child<CView>(*manager, ".c.banks.buttons.save"), saved);
    ASSERT_TRUE(driver->runUntil("the bank saved",
                                 [&] { return std::filesystem::exists(saved) && std::filesystem::file_size(saved) > 0; }));
    CAudioPresetBank readBack;
    ASSERT_EQ(messageOf(readBack.loadFile(CString(saved.c_str()))), "");
    EXPECT_EQ(str(readBack.name), fifteen);
    ASSERT_EQ(readBack.getPresetCount(), 1);
    EXPECT_EQ(utf8Of(readBack.getPreset(0).name), "ZPLK:" + written);
}

// A preset named with 200 letters: the preset menu's lists stay on the screen at either scale,
// and the long name ends with "...".
TEST_F(EditorNames, ALongNameKeepsThePresetMenuOnTheScreen)
{
    CAudioPresetBank bank;
    bank.name = "Long";
    bank.addPreset()->name = CString(("ZPLK:" + std::string(200, 'W')).c_str());
    bank.addPreset()->name = "ZPLK:Short";
    const std::string file = fileDialog.folder() + "Long.cbf";
    ASSERT_EQ(messageOf(bank.saveFile(CString(file.c_str()))), "");
    CView* manager = driver->openFrom("ui.main-window.preset-manager-button").root;
    ASSERT_NE(manager, nullptr);
    auto* banks = child<CTextView>(*manager, ".c.banks.frame.list");
    ASSERT_NE(banks, nullptr);
    clickForDialog(*child<CView>(*manager, ".c.banks.buttons.load"), file);
    ASSERT_TRUE(driver->runUntil("the bank loaded", [&] { return banks->getWrapper().getParagraphCount() == 3; }));
    driver->clickAt(driver->centreOf("ui.main-window.preset-manager-button"));
    ASSERT_TRUE(driver->runUntil("the preset manager to close", [&] {
        return windowOpenedBy(*driver->viewAt("ui.main-window.preset-manager-button")) == nullptr;
    }));

    const xcb_rectangle_t shown = screen();
    for (const char* scale : { "1.0", "1.75" }) {
        SCOPED_TRACE(scale);
        close();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(scale), nullptr);
        open();
        ASSERT_FALSE(HasFatalFailure());
        CView* menu = driver->openFrom("ui.main-window.button-popup-presets-quick").root;
        ASSERT_NE(menu, nullptr) << "no preset menu";
        auto* list = child<CTextView>(*menu, ".list");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getWrapper().getParagraphCount(), 3);
        const CTextParagraph& longBank = list->getWrapper().getParagraph(2);
        const xcb_rectangle_t menuRect = driver->screenRectOf(CEditorDriver::nativeOf(menu));
        driver->clickAt({ std::int16_t(menuRect.x + menuRect.width / 2),
                         std::int16_t(menuRect.y + std::lround(list->getLastTotal().y + 4.0 + longBank.y + longBank.height / 2)) });
        CView* presets = nullptr;
        ASSERT_TRUE(driver->runUntil("the bank's presets", [&] {
            presets = windowOpenedBy(*list);
            return driver->isShown(presets);
        }));
        for (const CView* popup : { menu, presets }) {
            const xcb_rectangle_t rect = driver->screenRectOf(CEditorDriver::nativeOf(popup));
            EXPECT_GE(rect.x, shown.x) << str(popup->getFullName());
            EXPECT_GE(rect.y, shown.y) << str(popup->getFullName());
            EXPECT_LE(rect.x + rect.width, shown.x + shown.width) << str(popup->getFullName());
            EXPECT_LE(rect.y + rect.height, shown.y + shown.height) << str(popup->getFullName());
        }
        auto* names = child<CTextView>(*presets, ".list");
        ASSERT_NE(names, nullptr);
        const auto& runs = names->getWrapper().getParagraph(0).lines.at(0)->runs;
        ASSERT_GE(runs.size(), 4u);
        EXPECT_TRUE(runs.back().image == runs[runs.size() - 3].image && runs.back().image != runs.front().image)
            << "the long name does not end with an ellipsis";
        driver->picture(user->root(), std::string("names-long-menu-") + scale);
        user->tap(0xff1b); // Escape closes the menu
        ASSERT_TRUE(driver->runUntil("Escape to close the menu", [&] {
            return windowOpenedBy(*driver->viewAt("ui.main-window.button-popup-presets-quick")) == nullptr;
        }));
    }
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
}

} // namespace
} // namespace zel::test
