// The settings window on a private X server, used as a user does with XTest: the Size list
// offers every size and a pick sets "ui-scale" (also back to 100 % after a smaller one); the
// colour editor opened from "Edit..." lists the palette's colours with their swatches beside
// its sliders and takes a typed web colour; its "Presets..." opens the colour presets window
// with the user's stored schemes.

#include "EditorHostFixture.h"
#include "support/PngWriter.h"

#include "Audio/AudioPreset.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using namespace std::chrono_literals;

using CSettingsPoint = std::pair<std::int16_t, std::int16_t>;

// The window that a view opened last: popups are made as children of their opener.
CView* settingsWindowOpenedBy(const CObject& opener)
{
    for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i) {
        auto* window = dynamic_cast<CView*>(opener.getChild(i));
        if (window && window->getAttrBool("is-root-view"))
            return window;
    }
    return nullptr;
}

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
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        editor.hostLoop.run(400ms);
        user->sync();
        shownAtStart = mappedTopLevels();
    }

    void TearDown() override
    {
        if (attached) {
            EXPECT_EQ(editor.view->removed(), kResultOk);
        }
        writeAppDataString(appDataLocal, CString("ui-scale"), usersScale, nullptr);
    }

    std::vector<xcb_window_t> mappedTopLevels() { return shownChildrenOf(user->connection(), user->root()); }

    // The top-level window shown now that was not before, or 0.
    xcb_window_t windowShownSince(const std::vector<xcb_window_t>& before)
    {
        for (const xcb_window_t window : mappedTopLevels())
            if (std::find(before.begin(), before.end(), window) == before.end())
                return window;
        return 0;
    }

    xcb_rectangle_t frameOf(xcb_window_t window) { return zel::test::frameOf(user->connection(), window); }

    void clickAt(CSettingsPoint point)
    {
        user->movePointer(point.first, point.second);
        editor.hostLoop.run(100ms);
        user->click(1);
        editor.hostLoop.run(400ms);
        user->sync();
    }

    // The centre of a view of a window of its own, on the screen.
    CSettingsPoint centreOn(xcb_window_t window, const CView& view)
    {
        const xcb_rectangle_t frame = frameOf(window);
        const CLayoutRect& box = view.getLastTotal();
        return { std::int16_t(frame.x + std::lround(box.x + box.width / 2)),
                 std::int16_t(frame.y + std::lround(box.y + box.height / 2)) };
    }

    CHeadlessFramebuffer screenshot(xcb_window_t window, const std::string& name)
    {
        const xcb_rectangle_t frame = frameOf(window);
        CHeadlessFramebuffer shot;
        EXPECT_TRUE(user->grab(user->root(), frame.x, frame.y, frame.width, frame.height, shot)) << name;
        EXPECT_TRUE(writeFramebufferPng(windowTestOutputFolder() + "/" + name + ".png", shot)) << name;
        return shot;
    }

    // Clicks a view's button and answers the window it opened, shown as `shown`.
    CView* openFrom(CView& button, CSettingsPoint at, xcb_window_t& shown)
    {
        const std::vector<xcb_window_t> before = mappedTopLevels();
        clickAt(at);
        shown = windowShownSince(before);
        EXPECT_NE(shown, 0u) << "no window opened";
        return settingsWindowOpenedBy(button);
    }

    // Runs the host's loop until the condition holds, for at most five seconds.
    bool waitFor(const std::function<bool()>& condition)
    {
        for (int turn = 0; turn < 100; ++turn) {
            if (condition())
                return true;
            editor.hostLoop.run(50ms);
        }
        return condition();
    }

    // The point of a row of a list view of a window of its own, on the screen.
    CSettingsPoint rowOn(xcb_window_t window, CTextView& list, std::int32_t row)
    {
        const xcb_rectangle_t frame = frameOf(window);
        const CLayoutRect& box = list.getLastTotal();
        const CTextParagraph& paragraph = list.getWrapper().getParagraph(row);
        return { std::int16_t(frame.x + std::lround(box.x + box.width / 2)),
                 std::int16_t(frame.y + std::lround(box.y + paragraph.y + paragraph.height / 2)) };
    }

    // The colour editor, opened from the settings window's "Edit...".
    CView* openColourEditor(xcb_window_t& shown)
    {
        xcb_window_t settingsShown = 0;
        CView* settings = openSettings(settingsShown);
        auto* edit = settings ? dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button"))) : nullptr;
        return edit ? openFrom(*edit, centreOn(settingsShown, *edit), shown) : nullptr;
    }

    // The settings window, moved off the editor, as a user moves it.
    CView* openSettings(xcb_window_t& shown)
    {
        CView* button = viewOf(*editor.view, "ui.main-window.settings-button");
        CView* window = button ? openFrom(*button, centreOf(*editor.view, "ui.main-window.settings-button"), shown) : nullptr;
        if (window && shown) {
            const xcb_rectangle_t host = frameOf(parent);
            const std::uint32_t position[] = { std::uint32_t(host.x), std::uint32_t(host.y + host.height + 8) };
            xcb_configure_window(user->connection(), shown, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
            user->sync();
            editor.hostLoop.run(200ms);
        }
        return window;
    }

    double uiScale()
    {
        CObject* root = static_cast<CAudioWrapperVST3Editor&>(*editor.view).getUIRoot();
        CObject* shared = root ? root->findObjectByPath(CString("ui.local-data.ui-scale")) : nullptr;
        return shared ? shared->getAttrDouble("scale") : 0.0;
    }

    CLocalEditor editor;
    xcb_window_t parent = 0;
    bool attached = false;
    std::vector<xcb_window_t> shownAtStart;
    CString usersScale;
};

TEST_F(EditorSettings, TheSizeListOffersEverySizeAndAPickSetsTheScale)
{
    xcb_window_t settingsShown = 0;
    CView* settings = openSettings(settingsShown);
    ASSERT_NE(settings, nullptr);
    auto* sizeButton = dynamic_cast<CView*>(settings->findObjectByPath(CString(".ui-scale-selector2.button")));
    ASSERT_NE(sizeButton, nullptr);

    const struct {
        const char* row;
        double scale;
    } picks[] = { { "80%", 0.8 }, { "100%", 1.0 }, { "125%", 1.25 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.row);
        xcb_window_t listShown = 0;
        CView* popup = openFrom(*sizeButton, centreOn(settingsShown, *sizeButton), listShown);
        ASSERT_NE(popup, nullptr) << "the list did not open";
        auto* list = dynamic_cast<CTextView*>(popup->findObjectByPath(CString(".list")));
        ASSERT_NE(list, nullptr);
        CTextWrapper& rows = list->getWrapper();
        std::vector<std::string> shown;
        for (std::int32_t i = 0; i < rows.getParagraphCount(); ++i)
            shown.push_back(str(rows.getParagraph(i).displayText));
        EXPECT_EQ(shown, (std::vector<std::string> { "80%", "90%", "100%", "110%", "125%", "150%", "175%" }));
        screenshot(listShown, std::string("settings-size-list-") + std::to_string(int(pick.scale * 100)));

        const auto row = std::find(shown.begin(), shown.end(), pick.row);
        ASSERT_NE(row, shown.end());
        const CTextParagraph& paragraph = rows.getParagraph(std::int32_t(row - shown.begin()));
        const xcb_rectangle_t frame = frameOf(listShown);
        const CLayoutRect& box = list->getLastTotal();
        clickAt({ std::int16_t(frame.x + std::lround(box.x + box.width / 2)),
                  std::int16_t(frame.y + std::lround(box.y + paragraph.y + paragraph.height / 2)) });
        EXPECT_EQ(settingsWindowOpenedBy(*sizeButton), nullptr) << "the list stayed open";
        EXPECT_DOUBLE_EQ(uiScale(), pick.scale);
        EXPECT_EQ(str(sizeButton->getAttrString("title")), pick.row) << "the button shows the size";
    }
}

TEST_F(EditorSettings, TheColourEditorListsThePalettesColoursBesideItsSliders)
{
    xcb_window_t editorShown = 0;
    CView* colourEditor = openColourEditor(editorShown);
    ASSERT_NE(colourEditor, nullptr);
    const CHeadlessFramebuffer shot = screenshot(editorShown, "colour-editor");

    // One row per editable colour of the palette and one per group heading, in its order.
    CObject* root = static_cast<CAudioWrapperVST3Editor&>(*editor.view).getUIRoot();
    CObject* palette = root ? root->findObjectByPath(CString("ui.palette")) : nullptr;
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
    auto* list = dynamic_cast<CTextView*>(colourEditor->findObjectByPath(CString(".color-picker.color-selector.list")));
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
        auto* view = dynamic_cast<CView*>(colourEditor->findObjectByPath(CString(path)));
        ASSERT_NE(view, nullptr);
        const CLayoutRect& area = view->getLastTotal();
        EXPECT_GE(area.height, 12.0);
        EXPECT_LE(area.x + area.width, double(shot.width));
    }
}

TEST_F(EditorSettings, AWebColourTypedIntoTheColourEditorColoursThePalette)
{
    xcb_window_t editorShown = 0;
    CView* colourEditor = openColourEditor(editorShown);
    ASSERT_NE(colourEditor, nullptr);
    auto* field = dynamic_cast<CView*>(
        colourEditor->findObjectByPath(CString(".color-picker.color-editor.color-frame.tone-editor.editbox.readout")));
    ASSERT_NE(field, nullptr);
    CObject* root = static_cast<CAudioWrapperVST3Editor&>(*editor.view).getUIRoot();
    CObject* panel = root ? root->findObjectByPath(CString("ui.palette.Panel")) : nullptr;
    ASSERT_NE(panel, nullptr) << "the list's first colour, selected at the start";
    const std::string before = str(panel->getAttrString("tone"));
    ASSERT_EQ(str(field->getAttrString("title")), before);

    // A click opens the field for typing; Return takes the text. The user's own tone is
    // typed back at the end.
    for (const std::string& tone : { std::string("ff0000"), before }) {
        SCOPED_TRACE(tone);
        clickAt(centreOn(editorShown, *field));
        for (const char c : tone)
            user->tap(std::uint32_t(static_cast<unsigned char>(c)));
        user->tap(XK_Return);
        EXPECT_TRUE(waitFor([&] { return str(panel->getAttrString("tone")) == tone; }))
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

    xcb_window_t editorShown = 0;
    CView* colourEditor = openColourEditor(editorShown);
    ASSERT_NE(colourEditor, nullptr);
    auto* button = dynamic_cast<CView*>(colourEditor->findObjectByPath(CString(".scheme-buttons.presets")));
    ASSERT_NE(button, nullptr);
    xcb_window_t presetsShown = 0;
    auto* presets = dynamic_cast<CPresetManager*>(openFrom(*button, centreOn(editorShown, *button), presetsShown));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(str(presets->getAttrString("title")), "UI Color Presets");
    CTextView* banks = presets->getBankList();
    CTextView* schemes = presets->getPresetList();
    ASSERT_TRUE(banks && schemes);
    EXPECT_EQ(settingsRowsOf(*banks), (std::vector<std::string> { "Session Bank", "Factory ROM", "My schemes" }));

    clickAt(rowOn(presetsShown, *banks, 2));
    EXPECT_TRUE(waitFor([&] { return settingsRowsOf(*schemes) == std::vector<std::string> { "Mine", "Night" }; }))
        << "the bank's schemes are not listed";
    screenshot(presetsShown, "colour-presets");
}

} // namespace
} // namespace zel::test
