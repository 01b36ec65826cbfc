// The copy-and-paste label window on a private X server, on a bare server and with a window
// manager, used as a user does with XTest: a right click on a value readout opens it at the
// pointer with the value's name and text; its Paste makes the clipboard's value the
// parameter's and its Copy puts the text on the clipboard, each closing the window. It opens
// where the status line that shows its buttons' hints stays in view, at every size, and stays
// where the user drags it.

#include "OpenEditorFixture.h"
#include "support/Conversions.h"

#include "Core/AppData.h"
#include "Core/String.h"
#include "Platform/Clipboard.h"
#include "UI/Controls/Pictures/CStatusLineHint.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zel::test {
namespace {

constexpr const char* kInputGainReadout = "ui.main-window.clipper-panel.ingain-readout";
constexpr const char* kOutputGainReadout = "ui.main-window.out-panel.outgain-readout";
constexpr std::uint32_t kEscapeKey = 0xff1b;

bool contains(const xcb_rectangle_t& r, CScreenPoint p)
{
    return p.first >= r.x && p.first < r.x + r.width && p.second >= r.y && p.second < r.y + r.height;
}

xcb_rectangle_t joined(const xcb_rectangle_t& a, const xcb_rectangle_t& b)
{
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return { std::int16_t(left), std::int16_t(top), std::uint16_t(right - left), std::uint16_t(bottom - top) };
}

class EditorLabelWindow : public COpenEditorTest {
protected:
    void SetUp() override
    {
        COpenEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gain = parameterIdByTitle(*editor.controller, u"Gain");
    }

    // A right click on the readout and the window it opens, shown, drawn and, under a window
    // manager, framed and placed; null when none opens.
    CView* openLabelWindow(const CView& readout)
    {
        driver->moveTo(driver->centreOf(readout));
        user->click(3);
        CView* window = nullptr;
        EXPECT_TRUE(driver->runUntil("the label window", [&] {
            window = windowOpenedBy(readout);
            return driver->isShown(window);
        }));
        if (!window || !driver->waitUntilDrawn(*window->getWindow()))
            return nullptr;
        const xcb_window_t native = CEditorDriver::nativeOf(window);
        if (windowManager) {
            EXPECT_TRUE(driver->runUntil("the window manager to frame the label window",
                                         [&] { return driver->topLevelOf(native) != native; }));
            settleWithWindowManager();
        }
        return window;
    }
    CView* openLabelWindow() { return openLabelWindow(*driver->viewAt(kInputGainReadout)); }

    void settleWithWindowManager() { driver->settleWithWindowManager(windowManager.get()); }

    void pick(CView& window, const char* button)
    {
        const auto* view = dynamic_cast<const CView*>(window.findObjectByPath(CString(button)));
        ASSERT_NE(view, nullptr) << button;
        const CObject& opener = *window.getParent();
        const xcb_window_t native = CEditorDriver::nativeOf(&window);
        driver->clickAt(driver->centreOf(*view));
        EXPECT_TRUE(driver->runUntil("the window to close", [&] {
            return windowOpenedBy(opener) == nullptr && !driver->isShown(native);
        }));
    }
    std::string readoutText() { return str(driver->viewAt(kInputGainReadout)->getAttrString("title")); }

    // The editor opened again at a size (a "ui-scale" setting), in a host window of that size.
    void reopenAt(const char* scale)
    {
        // The view takes the setting in for its next opening as it closes.
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(scale), nullptr);
        removeEditor(editor);
        attached = false;
        xcb_destroy_window(user->connection(), parent);
        parent = parentFor(*editor.view);
        ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        ASSERT_TRUE(driver->waitUntilDrawn());
        if (windowManager)
            settleWithWindowManager();
    }

    // The view on the screen, as its window shows it.
    xcb_rectangle_t screenRectOf(const CView& view) const
    {
        const CScreenPoint from = driver->pointOf(view, 0.0, 0.0), to = driver->pointOf(view, 1.0, 1.0);
        return { from.first, from.second, std::uint16_t(to.first - from.first),
                 std::uint16_t(to.second - from.second) };
    }

    // The readout's label window opens beside the pointer, wholly on the screen, hiding neither
    // the value pointed at nor the status line of the readout's window; there, the hints of
    // its Copy and Paste read whole, each while the pointer rests on its button, and the
    // window stays where it is (where the user dragged it, with `drag`). Copy closes it.
    void expectItsHintsToReadWhole(const CView& readout, const std::string& name, bool drag = false)
    {
        SCOPED_TRACE(name);
        CView& openerRoot = *readout.getWindow()->getRootViewOfWindow();
        auto* status = dynamic_cast<CStatusLineHint*>(
            openerRoot.findObjectByPath(CString::concat(".", openerRoot.getAttrString("window-status-path"))));
        ASSERT_NE(status, nullptr) << "no status line";
        const CScreenPoint at = driver->centreOf(readout);
        CView* window = openLabelWindow(readout);
        ASSERT_NE(window, nullptr) << "no label window";
        const xcb_window_t outer = driver->topLevelOf(CEditorDriver::nativeOf(window));
        xcb_rectangle_t shown = driver->screenRectOf(outer);
        const xcb_rectangle_t screen = driver->frameOf(user->root());
        const xcb_rectangle_t line = screenRectOf(*status);
        SCOPED_TRACE("the label window at " + placeText(shown) + ", the status line at " + placeText(line));
        EXPECT_TRUE(shown.x >= 0 && shown.y >= 0 && shown.x + shown.width <= screen.width
                    && shown.y + shown.height <= screen.height)
            << "the window leaves the screen";
        EXPECT_FALSE(contains(shown, at)) << "the window hides the value pointed at";
        const xcb_rectangle_t nearPointer { std::int16_t(at.first - 8), std::int16_t(at.second - 8), 17, 17 };
        EXPECT_TRUE(overlap(shown, nearPointer)) << "the window is not at the pointer";
        EXPECT_FALSE(overlap(shown, line)) << "the window covers the status line";

        if (drag) {
            // By its background, left of its name.
            const std::int16_t dx = 40, dy = -20;
            driver->dragBy(driver->pointOf(*window, 0.02, 0.5), dx, dy);
            settleWithWindowManager();
            shown.x = std::int16_t(shown.x + dx);
            shown.y = std::int16_t(shown.y + dy);
            EXPECT_EQ(placeText(driver->screenRectOf(outer)), placeText(shown)) << "the window did not follow the drag";
        }
        for (const char* button : { ".copy", ".paste" }) {
            SCOPED_TRACE(button);
            const auto* view = dynamic_cast<const CView*>(window->findObjectByPath(CString(button)));
            ASSERT_NE(view, nullptr);
            const std::string hint = str(view->getAttrString("hint"));
            driver->moveTo(driver->centreOf(*view));
            EXPECT_TRUE(driver->runUntil("the button's hint in the status line",
                                         [&] { return str(status->getAttrString("title")) == hint; }))
                << "the status line shows \"" << str(status->getAttrString("title")) << "\"";
            EXPECT_TRUE(driver->runUntil("the status line painted with the hint",
                                         [&] { return CEditorDriver::isQuiet(openerRoot); }));
            // The window's place is measured once a window manager has answered the moves too.
            settleWithWindowManager();
            EXPECT_EQ(status->getTravel(), 0.0) << "the hint is wider than its line";
            EXPECT_EQ(placeText(driver->screenRectOf(outer)), placeText(shown)) << "the window moved";
            EXPECT_FALSE(overlap(driver->screenRectOf(outer), line)) << "the window covers the status line";
        }
        driver->picture(joined(driver->screenRectOf(driver->topLevelOf(CEditorDriver::nativeOf(&openerRoot))), shown),
                        named("label-window-hint-" + name));
        pick(*window, ".copy");
    }

    ParamID gain = 0;
};

TEST_P(EditorLabelWindow, ARightClickOnAValueCopiesItOrPastesTheClipboardsValue)
{
    setClipboardText(CString("4.5"));
    const CScreenPoint at = driver->centreOf(kInputGainReadout);
    CView* window = openLabelWindow();
    ASSERT_NE(window, nullptr) << "no label window";
    // Beside the pointer, wherever a window manager puts its frame.
    const xcb_rectangle_t shown = driver->screenRectOf(CEditorDriver::contentOf(window));
    EXPECT_LT(std::abs(shown.x - at.first), 40);
    EXPECT_LT(std::abs(shown.y + shown.height / 2 - at.second), shown.height);
    EXPECT_EQ(str(window->getAttrString("title")), "Input Gain");
    const auto* value = window->findObjectByPath(CString(".value.text"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(str(value->getAttrString("title")), readoutText());
    driver->picture(CEditorDriver::nativeOf(window), named("label-window"));
    pick(*window, ".paste");
    EXPECT_TRUE(driver->runUntil("the pasted value", [&] { return readoutText().substr(0, 3) == "4.5"; })) << readoutText();
    const ParamValue pasted = editor.controller->getParamNormalized(gain);

    setClipboardText(CString());
    window = openLabelWindow();
    ASSERT_NE(window, nullptr);
    pick(*window, ".copy");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(str(copied), readoutText());
    EXPECT_EQ(editor.controller->getParamNormalized(gain), pasted) << "a copy changes nothing";
}

// For the values at the bottom of the editor on either side and in the settings window, at
// 100 %, at the smallest size and at the largest.
TEST_P(EditorLabelWindow, TheHintsOfItsButtonsReadWholeInTheStatusLine)
{
    // The tests after this one see the editor at 100 % whatever happens here.
    struct CScaleReset {
        ~CScaleReset() { writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr); }
    } reset;
    for (const std::string scale : { "1.0", "0.8", "1.75" }) {
        SCOPED_TRACE("at ui-scale " + scale);
        if (scale != "1.0") {
            reopenAt(scale.c_str());
            ASSERT_FALSE(HasFatalFailure());
        }
        expectItsHintsToReadWhole(*driver->viewAt(kInputGainReadout), "gain-" + scale, scale == "1.0");
        expectItsHintsToReadWhole(*driver->viewAt(kOutputGainReadout), "out-" + scale);
        const COpenedWindow settings = driver->openSettings();
        ASSERT_TRUE(settings);
        const auto* rmsTime = dynamic_cast<const CView*>(settings.root->findObjectByPath(CString(".rmstime-readout")));
        ASSERT_NE(rmsTime, nullptr);
        expectItsHintsToReadWhole(*rmsTime, "settings-" + scale);
        // By Escape: at the largest size the settings window covers the editor's gear. A window
        // manager hands the keyboard back only after the label window has gone.
        ASSERT_TRUE(driver->runUntil("the settings window to get the keyboard back",
                                     [&] { return user->inputFocus() == CEditorDriver::contentOf(settings.root); }));
        driver->tap(kEscapeKey);
        const CView* gear = driver->viewAt("ui.main-window.settings-button");
        ASSERT_TRUE(driver->runUntil("the settings window to close", [&] { return !windowOpenedBy(*gear); }));
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorLabelWindow, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
