// The keyboard in hosts that route it their own way, as GTK hosts do: they pass every key their
// windows get on to the editor, give the focus as soon as they embed it, and hand the window
// manager's focus to a window of their own after the editor has handled the click it came with.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "OpenEditorFixture.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace zel::test {
namespace {

// Keysyms and views of the tests below; the names are each test's own (the test programs
// compile as one batch).
namespace hostKeys {
enum : std::uint32_t { kLetter = 0x61, kPeriod = 0x2e, kTab = 0xff09, kReturn = 0xff0d };
constexpr const char* kReadout = "ui.main-window.clipper-panel.hardness-readout";
constexpr const char* kOtherReadout = "ui.main-window.clipper-panel.ingain-readout";
constexpr const char* kNoControl = "ui.main-window.status-strip.status-line.hint";
} // namespace hostKeys

// A click on a readout opens its field, which takes the keys.
void openField(CEditorDriver& driver, const char* readout) { EXPECT_TRUE(driver.openForTyping(*driver.viewAt(readout))); }

// The editor open in a host that passes every key its window gets on to the editor.
class EditorHostKeys : public COpenEditorTest {
protected:
    void beforeEditorOpens() override { socket->passKeysOn(); }
};

// One key press in such a host: what the editor has no use for goes to the host once, comes
// back once, and stops there. An editor that passed on the keys the host passed on would send
// them back and forth for as long as the session lasts.
TEST_P(EditorHostKeys, OneKeyPressMakesABoundedNumberOfEvents)
{
    struct CCase {
        const char* name;
        std::function<void(CEditorDriver&)> before;
        std::uint32_t keysym;
        int keysToTheHost; // what the host gets of the press and the release, and passes back
    };
    const auto giveTheEditorTheKeyboard
        = [](CEditorDriver& driver) { driver.clickAt(driver.centreOf(hostKeys::kNoControl)); };
    const CCase cases[] = {
        { "Tab with no field open", giveTheEditorTheKeyboard, hostKeys::kTab, 2 },
        { "Return after a value typed into a readout",
          [](CEditorDriver& driver) {
              openField(driver, hostKeys::kReadout);
              driver.type({ 0x34u, 0x32u });
          },
          hostKeys::kReturn, 1 },
        { "a plain key with no responder",
          [&](CEditorDriver& driver) {
              giveTheEditorTheKeyboard(driver);
              driver.mainWindow()->getContentView()->window()->makeFirstResponder(nullptr);
          },
          hostKeys::kLetter, 2 },
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(*driver);
        const CXEmbedSocketStandIn::CTraffic before = socket->traffic();
        driver->tap(c.keysym);
        // The key events that reached the host's window, and those it passed back to the editor.
        const auto said = [](int received, int passedBack) {
            return "the host's window got " + std::to_string(received) + " key events and passed "
                + std::to_string(passedBack) + " back";
        };
        const auto since = [&](const CXEmbedSocketStandIn::CTraffic& now) {
            return said(now.keysReceived - before.keysReceived, now.keysPassedOn - before.keysPassedOn);
        };
        EXPECT_TRUE(driver->runUntil("the host to pass the keys back", [&] {
            return socket->traffic().keysPassedOn - before.keysPassedOn >= c.keysToTheHost;
        })) << since(socket->traffic());
        // Rounds through the editor and the host: keys going back and forth would add up.
        for (int round = 0; round < 2; ++round)
            driver->settle();
        EXPECT_EQ(since(socket->traffic()), said(c.keysToTheHost, c.keysToTheHost));
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorHostKeys, ::testing::Values(false, true), windowManagerRunName);

class EditorHostFocus : public CEditorHostTest {};

// A host that says XEMBED_FOCUS_IN as soon as it embeds the editor, before it shows its own
// window: the editor takes the keyboard once the window shows, and nothing goes to the log (the
// server refuses the focus to a window it does not show).
TEST_F(EditorHostFocus, AFocusGivenBeforeTheHostShowsItsWindowIsTakenOnceItShows)
{
    CLogCapture log;
    socket->focusOnEmbedding();
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    const xcb_window_t parent = parentFor(*editor.view);
    xcb_unmap_window(user->connection(), parent);
    user->sync();
    ASSERT_EQ(editor.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, editor.hostLoop, *editor.view);
    // The host has embedded the editor's window and given it the focus; the editor has heard.
    EXPECT_EQ(socket->errors(), std::vector<std::string> {});
    driver.settle();

    xcb_map_window(user->connection(), parent);
    user->sync();
    const xcb_window_t content = driver.contentOf(driver.viewAt("ui.main-window"));
    EXPECT_TRUE(driver.runUntil("the editor to take the keyboard once shown",
                                [&] { return content && user->inputFocus() == content; }));
    EXPECT_EQ(log.count("refused"), 0);
    removeEditor(editor);
}

// A host that gives the window manager's focus to a focus window of its own after the editor has
// handled the click it came with, and passes on only the keys that are not its own shortcuts
// (here "." and Return): after a knob drag the host keeps the keyboard, and a readout opened for
// typing takes it back, so that the whole value reaches it and Return commits it.
TEST_F(EditorHostFocus, AValueTypedAfterAKnobDragCommitsInAHostThatTakesTheFocusAfterTheClick)
{
    startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    CLocalEditor editor;
    ASSERT_TRUE(makeLocalEditor(editor));
    ViewRect size {};
    editor.view->getSize(&size);
    socket->passKeysOn({ hostKeys::kPeriod, hostKeys::kReturn });
    const xcb_window_t hostSocket
        = socket->makeGtkHost(std::uint16_t(size.getWidth()), std::uint16_t(size.getHeight()));
    ASSERT_EQ(editor.view->attached(handleOf(hostSocket), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, editor.hostLoop, *editor.view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    const auto hostAnswersTheWindowManager = [&](const char* click) {
        return driver.runUntil(std::string("the window manager's WM_TAKE_FOCUS for ") + click,
                               [&] { return socket->answerTakeFocus(); });
    };
    ASSERT_TRUE(hostAnswersTheWindowManager("the new window"));
    const xcb_window_t content = driver.contentOf(driver.viewAt("ui.main-window"));

    // The host answers once the editor has handled the drag (the press, which the window manager
    // passes on when it has handled it, among it).
    const ParamID hardness = parameterIdByTitle(*editor.controller, u"Hard");
    driver.dragBy(driver.centreOf("ui.main-window.fr-clip.hardness.knob-base"), 0, 30);
    ASSERT_TRUE(driver.runUntil("the drag to turn Hardness down",
                                [&] { return editor.controller->getParamNormalized(hardness) < 1.0; }));
    ASSERT_TRUE(hostAnswersTheWindowManager("the drag"));
    // No field is open: the host keeps the keyboard for its shortcuts.
    EXPECT_TRUE(driver.runUntil("the host's focus window to have the keyboard",
                                [&] { return user->inputFocus() == socket->focusWindow(); }));
    driver.settle();
    EXPECT_EQ(user->inputFocus(), socket->focusWindow()) << "the editor took the keyboard with no field open";

    openField(driver, hostKeys::kReadout);
    ASSERT_TRUE(hostAnswersTheWindowManager("the click on the readout"));
    EXPECT_TRUE(
        driver.runUntil("the open field to take the keyboard back", [&] { return user->inputFocus() == content; }));
    EXPECT_EQ(socket->traffic().focusRequests, 1) << "the field asks the embedder for the keyboard";
    driver.type({ 0x31u, 0x32u, hostKeys::kPeriod, 0x35u, hostKeys::kReturn });
    EXPECT_TRUE(driver.runUntil("12.5 of 0 to 100 for Hardness", [&] {
        return std::abs(editor.controller->getParamNormalized(hardness) - 0.125) < 1e-6;
    })) << editor.controller->getParamNormalized(hardness);

    // A field opened by a click that the host answers before the editor has handled it, then a
    // click on the host's own controls: the keyboard is the host's.
    driver.moveTo(driver.centreOf(hostKeys::kOtherReadout));
    user->button(1, true);
    ASSERT_TRUE(
        pollUntil("the window manager's WM_TAKE_FOCUS for the press", [&] { return socket->answerTakeFocus(); }));
    driver.settle();
    driver.release();
    ASSERT_TRUE(driver.runUntil("the field to take the keyboard", [&] {
        return driver.takesKeys(*driver.viewAt(hostKeys::kOtherReadout)) && user->inputFocus() == content;
    }));
    // The click comes after the pointer has left the editor, by the server's clock, as a user's
    // does.
    const xcb_rectangle_t socketOnScreen = driver.screenRectOf(hostSocket);
    driver.moveTo({ std::int16_t(socketOnScreen.x + 10), std::int16_t(socketOnScreen.y - 10) });
    user->clickAfter(1, 5);
    driver.settle();
    ASSERT_TRUE(hostAnswersTheWindowManager("the click on the host's controls"));
    EXPECT_TRUE(driver.runUntil("the host's focus window to have the keyboard",
                                [&] { return user->inputFocus() == socket->focusWindow(); }));
    driver.settle();
    EXPECT_EQ(user->inputFocus(), socket->focusWindow()) << "the field took the keyboard from the host's controls";
    removeEditor(editor);
}

} // namespace
} // namespace zel::test
