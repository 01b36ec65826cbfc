// The preset manager's lists on a private X server, bare and with a window manager, used as a
// user does with XTest: after a rename box closes (Return, Escape, or Cancel of the keyboard
// on the screen), the next click on the selected row, where the pointer rests, opens it again,
// and Escape then closes the box, not the manager; a name longer than its list is wide ends
// with "..." inside it.

#include "OpenEditorFixture.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/ViewArea.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zel::test {
namespace {

constexpr std::uint32_t kRenameReturnKey = 0xff0d;
constexpr std::uint32_t kRenameEscapeKey = 0xff1b;

class EditorPresetLists : public COpenEditorTest {
protected:
    // Whether rename boxes open with the keyboard on the screen.
    virtual bool withKeyboard() const { return false; }

    void SetUp() override
    {
        setKeyboardPreference(withKeyboard() ? "true" : "false");
        COpenEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const CView* opened = driver->openFrom("ui.main-window.preset-manager-button").root;
        ASSERT_NE(opened, nullptr);
        manager = CHeldView<>(*driver, *opened);
        const auto* bankList = dynamic_cast<const CTextView*>(opened->findObjectByPath(CString(".c.banks.frame.list")));
        const auto* presetList = dynamic_cast<const CTextView*>(opened->findObjectByPath(CString(".c.presets.frame.list")));
        ASSERT_TRUE(bankList && presetList);
        banks = CHeldView<CTextView>(*driver, *bankList);
        presets = CHeldView<CTextView>(*driver, *presetList);
        ASSERT_TRUE(driver->runUntil("the preset manager to get the keyboard",
                                     [&] { return user->inputFocus() == CEditorDriver::contentOf(manager.get()); }));
        // Placed and framed for good first: a move of the window closes the keyboard on the
        // screen and ends the rename in it.
        driver->settleWithWindowManager(windowManager.get());
    }
    void TearDown() override
    {
        COpenEditorTest::TearDown();
        setKeyboardPreference("false");
    }

    static void setKeyboardPreference(const char* value)
    {
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString(value), nullptr);
    }

    // The rename box of the list, open and with the keyboard; null while there is none.
    static CTextView* renameBoxOf(const CTextView& list)
    {
        auto* field = dynamic_cast<CTextView*>(list.findObjectByPath(CString(".temp-editbox.readout")));
        return field && field->isFocused() && field->getLastTotal().height > 0.0 ? field : nullptr;
    }
    // Runs until the bank list's rename box is open (`open`), or gone; fails saying which, or
    // that the preset manager closed first.
    ::testing::AssertionResult untilRenameBox(bool open, const char* awaited)
    {
        const auto reached = [&](const CTextView& list) {
            return open ? renameBoxOf(list) != nullptr : list.findObjectByPath(CString(".temp-editbox")) == nullptr;
        };
        ::testing::AssertionResult result = driver->runUntil(awaited, [&] {
            const CTextView* list = banks.get();
            return !list || reached(*list);
        });
        if (!banks.get())
            return ::testing::AssertionFailure() << "the preset manager closed, awaiting " << awaited;
        return result;
    }

    // A new bank, selected, with its rename box open: its row.
    std::int32_t addBank()
    {
        const auto* add = dynamic_cast<const CView*>(manager.get()->findObjectByPath(CString(".c.banks.buttons.add")));
        driver->clickAt(driver->centreOf(*add));
        EXPECT_TRUE(untilRenameBox(true, "the new bank's rename box"));
        CTextView* list = banks.get();
        return list ? list->getWrapper().getSelectedParagraph() : -1;
    }
    // Once the rename box has closed, one click on the row opens it again. The clicks go to
    // either end of the row in turn, so that a quick one never makes a double click with the
    // one before, which opened the box.
    void expectOneClickToReopen(std::int32_t row)
    {
        ASSERT_TRUE(untilRenameBox(false, "the rename box to close"));
        CTextView& list = *banks.get();
        const CTextParagraph& paragraph = list.getWrapper().getParagraph(row);
        const double top = list.area->value(CViewArea::InnerBorderTop);
        const double down = (top + paragraph.y + paragraph.height / 2) / list.getLastTotal().height;
        driver->clickAt(driver->pointOf(list, (++clicks % 2) ? 0.25 : 0.75, down));
        ASSERT_TRUE(untilRenameBox(true, "one click to open the rename box"));
    }

    int clicks = 0;
    CHeldView<> manager;
    CHeldView<CTextView> banks;
    CHeldView<CTextView> presets;
    const CAppDataEntryGuard restoreBanks { "shared-banks" };
};

class EditorPresetListsWithKeyboard : public EditorPresetLists {
protected:
    bool withKeyboard() const override { return true; }
};

TEST_P(EditorPresetLists, AClickOnTheSelectedRowAfterARenameOpensItsRenameBoxAgain)
{
    const std::int32_t row = addBank();
    ASSERT_GE(row, 0);
    for (const std::uint32_t key : { kRenameReturnKey, kRenameEscapeKey, kRenameReturnKey }) {
        SCOPED_TRACE(key == kRenameReturnKey ? "Return" : "Escape");
        user->tap(key);
        ASSERT_NO_FATAL_FAILURE(expectOneClickToReopen(row));
    }
    // Escape closes the rename box, and the manager stays.
    user->tap(kRenameEscapeKey);
    EXPECT_TRUE(untilRenameBox(false, "the rename box to close"));
    driver->settle();
    EXPECT_NE(manager.get(), nullptr) << "Escape closed the preset manager";
}

// With the keyboard on the screen its Cancel closes the rename box, and so does Escape.
TEST_P(EditorPresetListsWithKeyboard, AClickOnTheSelectedRowAfterCancelOrEscapeOpensTheRenameBoxAgain)
{
    const std::int32_t row = addBank();
    ASSERT_GE(row, 0);
    for (const char* how : { "Cancel", "Escape", "Cancel" }) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Escape") {
            user->tap(kRenameEscapeKey);
        } else {
            // Where its Cancel is, found while the keyboard shows.
            CScreenPoint cancel;
            ASSERT_TRUE(driver->runUntil("the keyboard on the screen", [&] {
                const CTextView* list = banks.get();
                const CTextView* field = list ? renameBoxOf(*list) : nullptr;
                const CView* keyboard = field ? windowOpenedBy(*field) : nullptr;
                if (!driver->isShown(keyboard))
                    return false;
                cancel = driver->centreOf(*dynamic_cast<const CView*>(keyboard->findObjectByPath(CString(".main.special.cancel"))));
                return true;
            }));
            driver->clickAt(cancel);
        }
        ASSERT_NO_FATAL_FAILURE(expectOneClickToReopen(row));
    }
    driver->settle();
    EXPECT_NE(manager.get(), nullptr) << "the preset manager closed";
}

// A bank and a preset named longer than their lists are wide: each row ends with "..." inside
// its list.
TEST_P(EditorPresetLists, ANameLongerThanItsListEndsWithAnEllipsis)
{
    CAudioPresetBank bank;
    bank.name = CString(std::string(60, 'W').c_str());
    bank.addPreset()->name = CString(("ZPLK:" + std::string(120, 'W')).c_str());
    const std::string file = fileDialog.folder() + "Long.cbf";
    ASSERT_EQ(messageOf(bank.saveFile(CString(file.c_str()))), "");
    fileDialog.answer({ { file + "\n", 0 } });
    // The views are looked up again after each step: the manager may have closed meanwhile.
    const auto rows = [](const CHeldView<CTextView>& list) {
        CTextView* view = list.get();
        return view ? view->getWrapper().getParagraphCount() : -1;
    };
    const std::int32_t count = rows(banks);
    driver->clickAt(driver->centreOf(*dynamic_cast<CView*>(manager.get()->findObjectByPath(CString(".c.banks.buttons.load")))));
    ASSERT_TRUE(driver->runUntil("the bank loaded", [&] { return rows(banks) == count + 1; }));
    driver->clickAt(driver->centreOfRow(*banks.get(), count));
    ASSERT_TRUE(driver->runUntil("its presets", [&] {
        CTextView* list = presets.get();
        return rows(presets) == 1 && utf8Of(list->getWrapper().getParagraph(0).displayText).find("WWW") != std::string::npos;
    }));
    driver->moveTo(driver->pointOf(*manager.get(), 0.01, 0.01));
    CView* window = manager.get();
    ASSERT_NE(window, nullptr) << "the preset manager closed";
    ASSERT_TRUE(driver->waitUntilDrawn(*window->getWindow()));
    driver->picture(CEditorDriver::nativeOf(manager.get()), named("preset-lists-long"));
    CTextView* bankList = banks.get();
    CTextView* presetList = presets.get();
    ASSERT_TRUE(bankList && presetList) << "the preset manager closed";

    // The lists show as many characters of a name as a rename box takes, which the bank list
    // is too narrow for.
    for (auto [list, row] : { std::pair { bankList, count }, std::pair { presetList, 0 } }) {
        SCOPED_TRACE(str(list->getFullName()));
        list->getWrapper().updateLayout();
        const CTextParagraph& paragraph = list->getWrapper().getParagraph(row);
        ASSERT_EQ(paragraph.lines.size(), 1u);
        const CTextLine& line = *paragraph.lines.front();
        const auto& runs = line.runs;
        ASSERT_GE(runs.size(), 4u);
        double end = line.x;
        for (const CTextRun& run : runs)
            end += run.advance;
        EXPECT_LE(end, list->getLastTotal().width) << "the row runs past the list";
        const bool cut = line.x + line.naturalWidth > list->getLastTotal().width;
        EXPECT_TRUE(cut || list == presetList) << "the long bank name fits: nothing to test";
        const CImage* dot = runs.back().image;
        if (cut) {
            EXPECT_TRUE(dot == runs[runs.size() - 2].image && dot == runs[runs.size() - 3].image && dot != runs.front().image)
                << "the name does not end with \"...\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorPresetLists, ::testing::Values(false, true), windowManagerRunName);
INSTANTIATE_TEST_SUITE_P(, EditorPresetListsWithKeyboard, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
