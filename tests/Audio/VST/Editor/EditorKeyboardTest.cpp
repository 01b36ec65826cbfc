// The virtual keyboards on a private X server, on a bare server and with a window manager, used
// as a user does with XTest: the settings window's "Virtual keyboard" box turned on, a click on
// a value readout opens its edit box with the keyboard for numbers under it, and the edit box
// keeps the keyboard focus while the keyboard shows: its keys and the real keyboard type into
// it, Bksp takes a character back, OK enters the value as one undo step, Cancel leaves it,
// Tab moves the edit box and the keyboard on to the next readout. The colour editor's web
// colour opens the keyboard for texts, whose CAPS key types capitals. The keys are found by
// their labels, as a user finds them, and every key of both keyboards types what its label
// shows, into a readout and into a preset's rename box.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "OpenEditorFixture.h"
#include "support/Conversions.h"

#include "Core/AppData.h"
#include "Core/String.h"
#include "UI/Binding/ValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

constexpr std::uint32_t kControlKey = 0xffe3;

// What the host hears of the edits: the gestures of each parameter.
class CGestureLog final : public CTestOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID id) override { return note(id, 'b'); }
    tresult performEdit(ParamID id, ParamValue) override { return note(id, 'p'); }
    tresult endEdit(ParamID id) override { return note(id, 'e'); }
    tresult restartComponent(int32) override { return kResultOk; }

    // The gestures of one parameter: "b", then "p" for each value, "e" at the end.
    std::string of(ParamID id) const
    {
        std::string kinds;
        for (const auto& [edited, kind] : edits)
            if (edited == id && (kinds.empty() || kind != 'p' || kinds.back() != 'p'))
                kinds += kind;
        return kinds;
    }
    void clear() { edits.clear(); }
    bool empty() const { return edits.empty(); }

private:
    tresult note(ParamID id, char kind)
    {
        edits.emplace_back(id, kind);
        return kResultOk;
    }
    std::vector<std::pair<ParamID, char>> edits;
};

// The log outlives the editor, whose controller lets go of its handler when it goes: a base
// class is destroyed after the fixture that holds the editor.
struct CGestureLogHolder {
    CGestureLog gestures;
};

class EditorKeyboard : protected CGestureLogHolder, public COpenEditorTest {
protected:
    EditorKeyboard() { componentHandler = &gestures; }

    // Every test of the program shares the user's settings: this one starts without the
    // keyboard and leaves it so.
    void beforeEditorOpens() override { setKeyboardPreference("false"); }
    void SetUp() override
    {
        COpenEditorTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            hardness = parameterIdByTitle(*editor.controller, u"Hard");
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

    // The settings window opened from the top bar, the "Virtual keyboard" box clicked, and
    // the window closed again by its button.
    void turnTheKeyboardOn()
    {
        const std::set<xcb_window_t> shownBefore = shownTopLevels();
        const COpenedWindow settings = driver->openSettings();
        ASSERT_TRUE(settings) << "no settings window";
        const auto* box = dynamic_cast<const CView*>(settings.root->findObjectByPath(CString(".show-virtual-keyboard")));
        ASSERT_NE(box, nullptr);
        driver->clickAt(driver->centreOf(*box));
        ASSERT_TRUE(driver->runUntil("the box ticked", [&] { return box->getAttrBool("is-active"); }));
        ASSERT_TRUE(driver->closeSettings());
        // The next click must find the window gone from the screen (a window manager takes its
        // frame down a moment after it), and the keyboard focus handed back at the editor, or
        // the frame would take the click, or the focus's late arrival close the edit box that
        // the click opens.
        const xcb_window_t content = CEditorDriver::contentOf(driver->mainWindow()->getRootViewOfWindow());
        ASSERT_TRUE(driver->runUntil("the settings window off the screen and the keys back at the editor", [&] {
            return shownTopLevels() == shownBefore && keyboardFocus() == content;
        }));
    }

    // The windows on the screen: the root's mapped children (a window manager's frames).
    std::set<xcb_window_t> shownTopLevels()
    {
        const std::vector<xcb_window_t> shown = shownChildrenOf(user->connection(), user->root());
        return { shown.begin(), shown.end() };
    }

    // The field of the edit box that a view opened (a readout's, or a list's rename box), or null.
    static CTextView* fieldOf(const CView* owner)
    {
        return owner ? dynamic_cast<CTextView*>(owner->findObjectByPath(CString(".temp-editbox.readout"))) : nullptr;
    }
    CTextView* fieldOver(const char* readout) { return fieldOf(driver->viewAt(readout)); }
    // The keyboard the field opened, shown on the screen; null while there is none.
    CView* keyboardOf(CTextView* field)
    {
        CView* keyboard = field ? windowOpenedBy(*field) : nullptr;
        return driver->isShown(keyboard) ? keyboard : nullptr;
    }
    static std::string textOf(CTextView& field) { return str(field.getWrapper().getParagraph(0).displayText); }

    // Clicks a readout and waits for its edit box and the keyboard the edit box opened.
    std::pair<CTextView*, CView*> openOver(const char* readout)
    {
        driver->clickAt(driver->centreOf(readout));
        return editBoxOf(*driver->viewAt(readout));
    }
    // Waits for the edit box that the view opened (a readout's, or a list's rename box) and for
    // the keyboard under it: the box's field and the keyboard.
    std::pair<CTextView*, CView*> editBoxOf(const CView& owner)
    {
        CTextView* field = nullptr;
        CView* keyboard = nullptr;
        EXPECT_TRUE(driver->runUntil("the edit box and its keyboard", [&] {
            field = fieldOf(&owner);
            keyboard = keyboardOf(field);
            return keyboard != nullptr;
        })) << (field ? "the edit box is open" : "no edit box is open") << "; the keys go to " << keyboardFocus();
        return { field, keyboard };
    }
    // The keys of a keyboard: the views that send it their label's key.
    static std::vector<CView*> keysOf(CView& keyboard)
    {
        std::vector<CView*> keys;
        std::function<void(CObject&)> collect = [&](CObject& object) {
            if (object.getAttrString("run-event") == "virtual-keyboard-press") {
                if (auto* key = dynamic_cast<CView*>(object.getParent()))
                    keys.push_back(key);
            }
            for (std::int32_t i = 0; i < object.getChildCount(); ++i)
                collect(*object.getChild(i));
        };
        collect(keyboard);
        return keys;
    }
    // What a key's label shows.
    static std::string labelOf(const CView& key)
    {
        const CObject* label = key.findObjectByPath(CString(".label"));
        return label ? str(label->getAttrString("title")) : std::string();
    }
    // A click on the key that shows the label, as a user finds it.
    void press(CView& keyboard, const std::string& label)
    {
        for (CView* key : keysOf(keyboard))
            if (labelOf(*key) == label) {
                driver->clickAt(driver->centreOf(*key));
                return;
            }
        ADD_FAILURE() << "no key shows \"" << label << "\"";
    }
    // Every key of the keyboard types what its label shows, into the field that opened it: a
    // key of one character types that character (a letter its capital while CAPS is on, which
    // its label shows), and Bksp takes it back. The keys named otherwise are CAPS and the
    // editing keys that the tests use by their labels.
    void expectEveryKeyTypesItsLabel(CView& keyboard, CTextView& field)
    {
        press(keyboard, "Bksp"); // the selected text goes
        ASSERT_TRUE(driver->runUntil("an empty field", [&] { return textOf(field).empty(); })) << textOf(field);
        std::set<std::string> named, typed;
        for (CView* key : keysOf(keyboard)) {
            const std::string label = labelOf(*key);
            SCOPED_TRACE(str(key->getFullName()) + " \"" + label + "\"");
            if (CString(label.c_str()).length() != 1) {
                named.insert(label);
                continue;
            }
            typed.insert(label);
            driver->clickAt(driver->centreOf(*key));
            EXPECT_TRUE(driver->runUntil("the label's character in the field", [&] { return textOf(field) == label; }))
                << textOf(field);
            press(keyboard, "Bksp");
            ASSERT_TRUE(driver->runUntil("an empty field", [&] { return textOf(field).empty(); })) << textOf(field);
        }
        for (const std::string& label : named)
            EXPECT_TRUE(label == "CAPS" || label == "Bksp" || label == "Tab" || label == "OK" || label == "Cancel")
                << "a key labelled \"" << label << "\", which no test presses";
        for (const char digit : std::string("0123456789"))
            EXPECT_EQ(typed.count(std::string(1, digit)), 1u) << "both keyboards have the digits";
    }
    // The keys go to the editor's window that the edit box is in.
    xcb_window_t keyboardFocus() { return user->inputFocus(); }

    ParamID hardness = 0;
};

TEST_P(EditorKeyboard, TheNumberKeyboardTypesIntoAReadoutWhoseEditBoxKeepsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(turnTheKeyboardOn());
    editor.controller->setParamNormalized(hardness, 0.3);
    const char* readout = "ui.main-window.clipper-panel.hardness-readout";
    auto [field, keyboard] = openOver(readout);
    ASSERT_NE(keyboard, nullptr) << "no keyboard opened under the edit box";
    const xcb_window_t shown = CEditorDriver::nativeOf(keyboard);
    EXPECT_NE(keyboard->findObjectByPath(CString(".main.digits.key-7")), nullptr) << "the keyboard for numbers";
    EXPECT_EQ(keyboard->findObjectByPath(CString(".main.alpha")), nullptr);
    // Beside the readout, clear of it (above, as it lies in the window's lower half), and the
    // readout's window keeps the keyboard focus.
    const xcb_rectangle_t beside = driver->screenRectOf(shown);
    const xcb_rectangle_t box = driver->screenRectOf(CEditorDriver::contentOf(driver->mainWindow()->getRootViewOfWindow()));
    const CLayoutRect& at = driver->viewAt(readout)->getLastTotal();
    EXPECT_LE(beside.y + beside.height, box.y + at.y);
    EXPECT_LT(std::abs(beside.x + beside.width / 2 - (box.x + at.x + at.width / 2)), 2) << "centred on the readout";
    EXPECT_EQ(keyboardFocus(), CEditorDriver::contentOf(driver->mainWindow()->getRootViewOfWindow()));

    for (const char* key : { "4", "2", "7" })
        press(*keyboard, key);
    EXPECT_TRUE(driver->runUntil("\"427\" in the field", [&] { return textOf(*field) == "427"; })) << textOf(*field);
    press(*keyboard, "Bksp");
    EXPECT_TRUE(driver->runUntil("\"42\" in the field", [&] { return textOf(*field) == "42"; })) << textOf(*field);
    driver->picture(parent, named("keyboard-number-editor"));
    driver->picture(shown, named("keyboard-number"));
    // The real keyboard types there too: ".5".
    user->tap(0x2e);
    user->tap(0x35);
    EXPECT_TRUE(driver->runUntil("\"42.5\" in the field", [&] { return textOf(*field) == "42.5"; })) << textOf(*field);
    EXPECT_EQ(fieldOver(readout), field) << "the edit box stayed open";
    EXPECT_EQ(keyboardOf(field), keyboard) << "the keyboard stayed open";

    const auto* history = dynamic_cast<const CValueList*>(
        driver->uiRoot()->findObjectByPath(CString("ui.main-window.history.history-list")));
    ASSERT_NE(history, nullptr);
    const std::int32_t steps = history->getCount();
    gestures.clear();
    press(*keyboard, "OK");
    EXPECT_TRUE(driver->runUntil("OK to close the edit box and the keyboard",
                                 [&] { return fieldOver(readout) == nullptr && !driver->isShown(shown); }));
    EXPECT_NEAR(editor.controller->getParamNormalized(hardness), 0.425, 1e-6) << "42.5 of 0 to 100";
    EXPECT_EQ(gestures.of(hardness), "bpe") << "one edit";

    // One undo step takes it back whole, once the history has it.
    ASSERT_TRUE(driver->runUntil("the edit in the history", [&] { return history->getCount() == steps + 1; }));
    user->key(kControlKey, true);
    user->tap(0x7a); // "z"
    user->key(kControlKey, false);
    EXPECT_TRUE(driver->runUntil("the undo to take the value back", [&] {
        return std::abs(editor.controller->getParamNormalized(hardness) - 0.3) < 1e-6;
    }))
        << editor.controller->getParamNormalized(hardness);

    // Cancel leaves the value as it was.
    std::tie(field, keyboard) = openOver(readout);
    ASSERT_NE(keyboard, nullptr);
    press(*keyboard, "9");
    EXPECT_TRUE(driver->runUntil("\"9\" in the field", [&] { return textOf(*field) == "9"; })) << textOf(*field);
    gestures.clear();
    const xcb_window_t second = CEditorDriver::nativeOf(keyboard);
    press(*keyboard, "Cancel");
    EXPECT_TRUE(driver->runUntil("Cancel to close the edit box and the keyboard",
                                 [&] { return fieldOver(readout) == nullptr && !driver->isShown(second); }));
    EXPECT_NEAR(editor.controller->getParamNormalized(hardness), 0.3, 1e-6);
    EXPECT_EQ(gestures.of(hardness), "");
}

TEST_P(EditorKeyboard, TabOnTheKeyboardMovesTheEditBoxAndTheKeyboardToTheNextReadout)
{
    ASSERT_NO_FATAL_FAILURE(turnTheKeyboardOn());
    const char* from = "ui.main-window.clipper-panel.ingain-readout";
    const char* to = "ui.main-window.clipper-panel.hardness-readout";
    auto [field, keyboard] = openOver(from);
    ASSERT_NE(keyboard, nullptr);
    const xcb_window_t first = CEditorDriver::nativeOf(keyboard);
    press(*keyboard, "Tab");
    CTextView* next = nullptr;
    CView* moved = nullptr;
    ASSERT_TRUE(driver->runUntil("the edit box and its keyboard to move on", [&] {
        next = fieldOver(to);
        moved = keyboardOf(next);
        return fieldOver(from) == nullptr && moved && !driver->isShown(first);
    }));
    const xcb_rectangle_t beside = driver->screenRectOf(CEditorDriver::nativeOf(moved));
    EXPECT_LT(std::abs(beside.x + beside.width / 2 - driver->centreOf(to).first), 2) << "the keyboard is at the next readout";
    EXPECT_EQ(keyboardFocus(), CEditorDriver::contentOf(driver->mainWindow()->getRootViewOfWindow()));
    gestures.clear();
    press(*moved, "Cancel");
    EXPECT_TRUE(driver->runUntil("Cancel to close the edit box", [&] { return fieldOver(to) == nullptr; }));
    EXPECT_TRUE(gestures.empty()) << "nothing typed, nothing entered";
}

// The colour editor's web colour takes letters: its edit box opens the keyboard for texts, and
// CAPS turns its letter keys to capitals and back.
TEST_P(EditorKeyboard, TheTextKeyboardsCapsKeyTypesCapitals)
{
    ASSERT_NO_FATAL_FAILURE(turnTheKeyboardOn());
    CView* colours = driver->openColourEditor(driver->openSettings()).root;
    ASSERT_NE(colours, nullptr) << "no colour editor";
    auto* web = dynamic_cast<CView*>(
        colours->findObjectByPath(CString(".color-picker.color-editor.color-frame.tone-editor.editbox.readout")));
    ASSERT_NE(web, nullptr);
    driver->clickAt(driver->centreOf(*web));
    const auto [field, keyboard] = editBoxOf(*web);
    ASSERT_NE(keyboard, nullptr) << "no keyboard under the web colour";
    ASSERT_NE(keyboard->findObjectByPath(CString(".main.alpha.caps")), nullptr) << "the keyboard for texts";
    EXPECT_EQ(keyboardFocus(), CEditorDriver::contentOf(colours)) << "the colour editor keeps the keyboard focus";

    press(*keyboard, "Bksp"); // the selected code goes
    for (const char* key : { "C", "CAPS", "A", "F", "CAPS", "E", "0", "1" })
        press(*keyboard, key);
    EXPECT_TRUE(driver->runUntil("\"cAFe01\" in the field", [&] { return textOf(*field) == "cAFe01"; }))
        << textOf(*field);
    driver->picture(CEditorDriver::nativeOf(keyboard), named("keyboard-text"));
    press(*keyboard, "Cancel");
    EXPECT_TRUE(driver->runUntil("Cancel to close the edit box",
                                 [&] { return web->findObjectByPath(CString(".temp-editbox")) == nullptr; }));
}

// Every key of both keyboards types what its label shows: the keyboard for numbers under a
// readout, and the keyboard for texts under a preset's rename box in the preset manager, with
// CAPS on, so that its letters type the capitals their labels show.
TEST_P(EditorKeyboard, EveryKeyOfBothKeyboardsTypesWhatItsLabelShows)
{
    ASSERT_NO_FATAL_FAILURE(turnTheKeyboardOn());
    const char* readout = "ui.main-window.clipper-panel.hardness-readout";
    auto [field, keyboard] = openOver(readout);
    ASSERT_NE(keyboard, nullptr) << "no keyboard under the readout's edit box";
    ASSERT_NE(keyboard->findObjectByPath(CString(".main.digits")), nullptr) << "the keyboard for numbers";
    expectEveryKeyTypesItsLabel(*keyboard, *field);
    press(*keyboard, "Cancel");
    ASSERT_TRUE(driver->runUntil("Cancel to close the edit box", [&] { return fieldOver(readout) == nullptr; }));

    CView* manager = driver->openFrom("ui.main-window.preset-manager-button").root;
    ASSERT_NE(manager, nullptr) << "no preset manager";
    // The keys go to the window that opens, which must have them before a click opens the
    // rename box in it, or their late arrival would close the box.
    ASSERT_TRUE(driver->runUntil("the preset manager to get the keyboard",
                                 [&] { return keyboardFocus() == CEditorDriver::contentOf(manager); }));
    auto* presets = dynamic_cast<CTextView*>(manager->findObjectByPath(CString(".c.presets.frame.list")));
    ASSERT_NE(presets, nullptr);
    // A click on the selected row opens its rename box once the wait is over: the current
    // program's, once the instance's programs have come in place of the empty list's "<no items>".
    CTextWrapper& rows = presets->getWrapper();
    ASSERT_TRUE(driver->runUntil("the session's programs", [&] {
        return rows.getParagraphCount() > 0 && rows.getParagraph(0).sourceText != presets->getAttrString("no-items-title")
            && rows.getHighlightedParagraph() >= 0;
    }));
    const std::int32_t row = rows.getHighlightedParagraph();
    if (rows.getSelectedParagraph() != row)
        driver->clickAt(driver->centreOfRow(*presets, row));
    driver->clickAt(driver->centreOfRow(*presets, row));
    const auto [name, letters] = editBoxOf(*presets);
    ASSERT_NE(letters, nullptr) << "no keyboard under the rename box";
    ASSERT_NE(letters->findObjectByPath(CString(".main.alpha")), nullptr) << "the keyboard for texts";
    press(*letters, "CAPS");
    const std::vector<CView*> keys = keysOf(*letters);
    const auto caps = std::find_if(keys.begin(), keys.end(), [](const CView* key) { return labelOf(*key) == "CAPS"; });
    ASSERT_NE(caps, keys.end());
    ASSERT_TRUE(driver->runUntil("CAPS on", [&] { return (*caps)->getAttrBool("is-active"); }));
    expectEveryKeyTypesItsLabel(*letters, *name);
    driver->picture(CEditorDriver::nativeOf(letters), named("keyboard-text-capitals"));
    press(*letters, "Cancel");
    EXPECT_TRUE(driver->runUntil("Cancel to close the rename box",
                                 [&] { return presets->findObjectByPath(CString(".temp-editbox")) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(, EditorKeyboard, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
