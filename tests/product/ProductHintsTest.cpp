// Every button of the editor that has a hint says in it what the button does: a table holds,
// for each button of each kind of window, the words its hint must hold, so that two hints
// swapped (the bank's Load and Save) or a hint put on the wrong button fail. Windows are found
// as a user finds them, the on-screen keyboards by the fields they serve; a button with a hint
// missing from the table fails, and so does a button of the table that no window shows.

#include "ProductWindowTour.h"

#include "Core/AppData.h"
#include "UI/Controls/Buttons/CButton.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Per window (its template, "main window" for the editor's own) and button (its path below the
// window's root): the words its hint holds, in any case; "a|b" is either.
const std::map<std::string, std::vector<const char*>> kHintWords = {
    { "main window .preset-selector", { "preset", "list" } },
    { "main window .button-popup-presets-quick", { "presets", "pick" } },
    { "main window .history.button-undo", { "undo" } },
    { "main window .history.button-redo", { "redo" } },
    { "main window .history.button-select", { "history" } },
    { "main window .clipper-panel.residue", { "residue" } },
    { "main window .out-panel.bypass", { "bypass" } },
    { "main window .window-title.ab", { "swap", "a and b" } },
    { "main window .window-title.ab-copy", { "copy", "state" } },
    { "main window .preset-manager-button", { "preset manager" } },
    { "main window .settings-button", { "settings" } },
    { "ui:win-label-copy-paste .copy", { "copy", "clipboard" } },
    { "ui:win-label-copy-paste .paste", { "clipboard", "paste|make" } },
    { "ui:win-preset-manager .c.banks.buttons.add", { "add|new", "bank" } },
    { "ui:win-preset-manager .c.banks.buttons.delete", { "delete", "bank" } },
    { "ui:win-preset-manager .c.banks.buttons.load", { "load|open", "file", "bank" } },
    { "ui:win-preset-manager .c.banks.buttons.save", { "save", "file", "bank" } },
    { "ui:win-preset-manager .c.presets.buttons.add", { "new", "preset" } },
    { "ui:win-preset-manager .c.presets.buttons.delete", { "delete", "preset" } },
    { "ui:win-preset-manager .c.presets.buttons.replace", { "store|update", "selected preset" } },
    { "ui:win-preset-manager .c.presets.buttons.load", { "load|open", "file", "preset" } },
    { "ui:win-preset-manager .c.presets.buttons.save", { "save", "file", "preset" } },
    { "ui:win-preset-manager .c.presets.buttons.activate", { "activate" } },
    { "ui:win-preset-manager .c.presets.buttons.set-default", { "default" } },
    { "ui:win-preset-manager .c.presets.buttons.sort", { "sort" } },
    { "ui:win-confirmation .confirm", { "go ahead" } },
    { "ui:win-confirmation .close", { "close|cancel", "without" } },
    { "ui:win-error-message .buttons.close", { "close" } },
    { "ui:win-error-message .buttons.copy", { "copy", "clipboard" } },
    { "ui:win-settings .uicolor-selector", { "color scheme|colour scheme" } },
    { "ui:win-settings .uicolor-editor-button", { "edit", "colour|color" } },
    { "ui:win-settings .whats-new-button", { "changed", "version" } },
    { "ui:win-settings .update-check-button", { "latest version" } },
    { "ui:win-settings .radial-knob-mode", { "radial" } },
    { "ui:win-settings .show-knob-labels", { "knob labels" } },
    { "ui:win-settings .tablet-mode", { "tablet" } },
    { "ui:win-settings .show-virtual-keyboard", { "keyboard" } },
    { "ui:uicolor-editor .scheme-buttons.presets", { "presets" } },
    { "ui:uicolor-editor .scheme-buttons.load", { "load|open", "file" } },
    { "ui:uicolor-editor .scheme-buttons.save", { "save", "file" } },
    { "ui:uicolor-editor .color-picker.color-selector.list.scroller-v.up", { "up" } },
    { "ui:uicolor-editor .color-picker.color-selector.list.scroller-v.down", { "down" } },
    { "ui:uicolor-editor .color-picker.color-editor.color-frame.tone-editor.clipboard.copy", { "copy", "clipboard" } },
    { "ui:uicolor-editor .color-picker.color-editor.color-frame.tone-editor.clipboard.paste", { "clipboard", "paste|take" } },
    { "ui:uicolor-editor .color-picker.color-editor.color-frame.enabled-checkbox.checkbox.button", { "on or off" } },
    { "ui:win-whatsnew .notes.scroller-v.up", { "up" } },
    { "ui:win-whatsnew .notes.scroller-v.down", { "down" } },
    { "ui:win-whatsnew .close", { "close" } },
    { "ui:virtual-keyboard .main.alpha.caps", { "capital" } },
    { "ui:virtual-keyboard .main.alpha.space", { "space" } },
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Whether the text holds the word or, for "a|b", one of them.
bool holds(const std::string& text, const std::string& words)
{
    for (std::size_t start = 0;;) {
        const std::size_t bar = words.find('|', start);
        if (text.find(words.substr(start, bar - start)) != std::string::npos)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

class ProductHintsTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        // The edit boxes open their keyboards.
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("true"), nullptr);
        flushAppData();
        CProductEditorTest::SetUp();
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        writeAppDataString(appDataGlobal, CString("show-virtual-keyboard"), CString("false"), nullptr);
        flushAppData();
    }

    // Each button of the window with a hint, held against the table.
    void checkButtonsOf(CView& window)
    {
        const auto kind = templateNames.find(window.getTemplate());
        const std::string windowName = kind == templateNames.end() ? "main window" : kind->second;
        const std::string root = str(window.getFullName());
        std::function<void(CObject&)> walk = [&](CObject& object) {
            auto* view = dynamic_cast<CView*>(&object);
            if (view && view != &window && view->getRootViewOfTree() != &window)
                return;
            auto* button = dynamic_cast<CButton*>(&object);
            if (button && !button->getAttrString("hint").isEmpty()) {
                const std::string key = windowName + " " + str(button->getFullName()).substr(root.size());
                const std::string hint = str(button->getAttrString("hint"));
                seen.insert(key);
                const auto words = kHintWords.find(key);
                if (words == kHintWords.end()) {
                    ADD_FAILURE() << key << ": no words in the table for its hint \"" << hint << "\"";
                } else {
                    for (const char* word : words->second)
                        EXPECT_TRUE(holds(lower(hint), word)) << key << ": its hint \"" << hint << "\" does not say \""
                                                              << word << "\"";
                }
            }
            for (std::int32_t i = 0; i < object.getChildCount(); ++i)
                walk(*object.getChild(i));
        };
        walk(window);
    }

    std::map<const CObject*, std::string> templateNames;
    std::set<std::string> seen;
};

} // namespace

TEST_F(ProductHintsTest, EveryButtonsHintSaysWhatTheButtonDoes)
{
    templateNames = runTimeTemplateNames(*editor->root);
    CProductWindowTour tour(*editor, [this] { settle(); }, [&](CView& window, const std::string&) {
        checkButtonsOf(window);
        forEachEditBox(*editor, window, [this] { settle(); }, [&](CReadOut&, CView&, CTextView& field) {
            if (CView* keyboard = keyboardOf(field))
                checkButtonsOf(*keyboard);
        });
    });
    tour.run(*editor->find<CView>("ui.main-window"), "main window", 4);
    for (const auto& [key, words] : kHintWords)
        EXPECT_TRUE(seen.count(key)) << key << ": a button of the table that no window shows";
}
