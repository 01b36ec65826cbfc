// Who has the keyboard while the editor lives in a host's window: the window the user chose.
// A host may give the editor the focus before it shows its window, hand the window manager's
// focus to a window of its own after the editor has handled the click it came with, or keep the
// keyboard on a window of its own and pass the keys on; the user may click the host's own
// controls or another program's window while a field is open, and that field then ends as a
// click outside it ends it.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "OpenEditorFixture.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace zel::test {
namespace {

// Keysyms and views of the tests below; the names are each test's own (the test programs
// compile as one batch).
namespace hostFocus {
enum : std::uint32_t { kFour = 0x34, kSeven = 0x37, kTwo = 0x32, kThree = 0x33, kPeriod = 0x2e, kReturn = 0xff0d };
constexpr const char* kReadout = "ui.main-window.clipper-panel.hardness-readout";
constexpr const char* kOtherReadout = "ui.main-window.clipper-panel.ingain-readout";
// Another program's window, away from the host's.
constexpr std::int16_t kOtherX = 700;
constexpr std::int16_t kOtherY = 600;
} // namespace hostFocus

// The time of the next key press the program hears of (on a window it listens to for them).
xcb_timestamp_t nextKeyPressTime(CX11TestClient& program)
{
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    EXPECT_TRUE(pollUntil("the key press the program listens for", [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(program.connection())) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS && time == XCB_CURRENT_TIME)
                time = reinterpret_cast<const xcb_key_press_event_t*>(event)->time;
            std::free(event);
        }
        return time != XCB_CURRENT_TIME;
    }));
    return time;
}

// The editor's window in the host's, which the host's XEmbed messages go to.
xcb_window_t clientIn(CX11TestClient& user, xcb_window_t hostWindow)
{
    const std::vector<xcb_window_t> children = childrenOf(user.connection(), hostWindow);
    EXPECT_EQ(children.size(), 1u) << "one window of the editor's in the host's";
    return children.empty() ? XCB_NONE : children.front();
}

// How the user opens a readout's field: users double-click a value to edit it.
enum class EOpening { Click, DoubleClick };

std::string nameOf(EOpening opening) { return opening == EOpening::Click ? "a click" : "a double click"; }
void PrintTo(EOpening opening, std::ostream* out) { *out << nameOf(opening); }

// The editor opened in a host window made as GTK makes one (CXEmbedSocketStandIn::makeGtkHost).
class CGtkHostTest : public CEditorHostTest {
protected:
    void TearDown() override
    {
        if (attached)
            removeEditor(editor);
    }

    // The host passes on every key but its shortcuts (keysyms).
    void openInGtkHost(CGtkHostWays ways = {}, const std::vector<std::uint32_t>& shortcuts = {})
    {
        // Room for the host's answers between the presses of a double click, on a busy machine.
        setDoubleClickTime(5000);
        ASSERT_TRUE(makeLocalEditor(editor));
        ViewRect size {};
        editor.view->getSize(&size);
        socket->passKeysOn(shortcuts);
        hostSocket = socket->makeGtkHost(std::uint16_t(size.getWidth()), std::uint16_t(size.getHeight()), ways);
        ASSERT_EQ(editor.view->attached(handleOf(hostSocket), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        driver.emplace(*user, editor.hostLoop, *editor.view);
        ASSERT_TRUE(driver->waitUntilDrawn());
        hardness = parameterIdByTitle(*editor.controller, u"Hard");
    }
    // Under a window manager the host hands the keyboard to its focus window once the editor
    // has handled the click that came with the manager's WM_TAKE_FOCUS.
    ::testing::AssertionResult hostAnswersTheWindowManager(const char* click)
    {
        if (!windowManager)
            return ::testing::AssertionSuccess();
        return driver->runUntil(std::string("the window manager's WM_TAKE_FOCUS for ") + click,
                                [&] { return socket->answerTakeFocus(); });
    }
    // Opens the readout's field for typing. Under a window manager the host answers the
    // WM_TAKE_FOCUS of a press once the editor has handled it and the manager's focus that came
    // with it: after the second press of a double click, while the field is open, the manager
    // and then the host take the keyboard, both with that press's time.
    ::testing::AssertionResult openField(const CView& readout, EOpening opening)
    {
        ::testing::AssertionResult answered = ::testing::AssertionSuccess();
        const auto answer = [&](const char* press) {
            driver->settleWithWindowManager(windowManager.get());
            if (answered)
                answered = hostAnswersTheWindowManager(press);
        };
        if (opening == EOpening::Click) {
            driver->clickAt(driver->centreOf(readout));
            answer("the click on the readout");
        } else {
            driver->doubleClickAt(driver->centreOf(readout), [&](int press) {
                if (press == 2) {
                    answer("the second press on the readout");
                    return;
                }
                answer("the first press on the readout");
                if (answered)
                    answered = driver->runUntil("the field to open", [&] { return driver->takesKeys(readout); });
            });
        }
        if (!answered)
            return answered;
        const xcb_window_t content = driver->contentOf(&readout);
        return driver->runUntil("the field open for typing after " + nameOf(opening),
                                [&] { return driver->takesKeys(readout) && user->inputFocus() == content; });
    }
    bool hardnessIs(double percent) const
    {
        return std::abs(editor.controller->getParamNormalized(hardness) - percent / 100.0) < 1e-6;
    }

    CLocalEditor editor;
    std::optional<CEditorDriver> driver;
    xcb_window_t hostSocket = 0;
    ParamID hardness = 0;
    bool attached = false;
};

class EditorHostFocus : public CGtkHostTest {};

// A host that says XEMBED_FOCUS_IN as soon as it embeds the editor, before it shows its own
// window (with no time, which the server grants whatever happened meanwhile): the editor takes
// the keyboard once the window shows, and nothing goes to the log (the server refuses the focus
// to a window it does not show). Another program's window that has the keyboard then keeps it,
// whether it had it all along or took it meanwhile.
TEST_F(EditorHostFocus, AFocusGivenBeforeTheHostShowsItsWindowIsTakenOnceItShowsFromNoOtherProgram)
{
    CLogCapture log;
    socket->focusOnEmbedding();
    CX11TestClient otherProgram(server->name());
    const xcb_window_t other = otherProgram.createWindow(hostFocus::kOtherX, hostFocus::kOtherY, 100, 100);
    enum class EOther { None, AllAlong, Meanwhile };
    const struct {
        const char* name;
        EOther other;
    } cases[] = {
        { "no program has the keyboard", EOther::None },
        { "another program's window has had it all along", EOther::AllAlong },
        { "another program's window took it after the host gave it", EOther::Meanwhile },
    };
    const auto focusOn = [&](xcb_window_t window) {
        xcb_set_input_focus(otherProgram.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        otherProgram.sync();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focusOn(c.other == EOther::AllAlong ? other : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
        CLocalEditor hidden;
        ASSERT_TRUE(makeLocalEditor(hidden));
        const xcb_window_t parent = parentFor(*hidden.view);
        xcb_unmap_window(user->connection(), parent);
        user->sync();
        ASSERT_EQ(hidden.view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        CEditorDriver hands(*user, hidden.hostLoop, *hidden.view);
        // The host has embedded the editor's window and given it the focus; the editor has heard.
        EXPECT_EQ(socket->errors(), std::vector<std::string> {});
        hands.settle();
        if (c.other == EOther::Meanwhile)
            focusOn(other);

        xcb_map_window(user->connection(), parent);
        user->sync();
        const xcb_window_t content = hands.contentOf(hands.viewAt("ui.main-window"));
        if (c.other == EOther::None) {
            EXPECT_TRUE(hands.runUntil("the editor to take the keyboard once shown",
                                       [&] { return content && user->inputFocus() == content; }));
        } else {
            // Shown and drawn: the editor has handled the notice that it shows.
            EXPECT_TRUE(hands.waitUntilDrawn());
            hands.settle();
            EXPECT_EQ(user->inputFocus(), other) << "the editor took the keyboard from another program";
        }
        removeEditor(hidden);
    }
    EXPECT_EQ(log.count("refused"), 0);
}

// A host that gives the window manager's focus to a focus window of its own after the editor has
// handled the click it came with, and passes on only the keys that are not its own shortcuts
// (here "." and Return): after a knob drag the host keeps the keyboard, and a readout opened for
// typing, by a click or a double click, takes it back, so that the whole value reaches it and
// Return commits it. The second press of a double click comes while the field is open: the
// window manager focuses the host's window and the host hands that focus to its own, both with
// the press's time, and the field takes the keyboard back from each.
TEST_F(EditorHostFocus, AValueTypedAfterAKnobDragCommitsInAHostThatTakesTheFocusAfterTheClick)
{
    startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(openInGtkHost({}, { hostFocus::kPeriod, hostFocus::kReturn }));
    ASSERT_TRUE(hostAnswersTheWindowManager("the new window"));
    const xcb_window_t content = driver->contentOf(driver->viewAt("ui.main-window"));

    const struct {
        EOpening opening;
        std::initializer_list<std::uint32_t> typed;
        double percent;
    } rounds[] = {
        { EOpening::Click, { 0x31u, 0x32u, hostFocus::kPeriod, 0x35u, hostFocus::kReturn }, 12.5 },
        { EOpening::DoubleClick, { 0x33u, 0x37u, hostFocus::kPeriod, 0x35u, hostFocus::kReturn }, 37.5 },
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE("a field opened by " + nameOf(round.opening));
        // The host answers once the editor has handled the drag (the press, which the window
        // manager passes on when it has handled it, among it).
        const double before = editor.controller->getParamNormalized(hardness);
        driver->dragBy(driver->centreOf("ui.main-window.fr-clip.hardness.knob-base"), 0, 30);
        ASSERT_TRUE(driver->runUntil("the drag to turn Hardness down",
                                     [&] { return editor.controller->getParamNormalized(hardness) < before; }));
        ASSERT_TRUE(hostAnswersTheWindowManager("the drag"));
        // No field is open: the host keeps the keyboard for its shortcuts.
        EXPECT_TRUE(driver->runUntil("the host's focus window to have the keyboard",
                                     [&] { return user->inputFocus() == socket->focusWindow(); }));
        driver->settle();
        EXPECT_EQ(user->inputFocus(), socket->focusWindow()) << "the editor took the keyboard with no field open";

        EXPECT_TRUE(openField(*driver->viewAt(hostFocus::kReadout), round.opening));
        EXPECT_GE(socket->traffic().focusRequests, 1) << "the field asks the embedder for the keyboard";
        driver->type(round.typed);
        EXPECT_TRUE(driver->runUntil("the value typed for Hardness", [&] { return hardnessIs(round.percent); }))
            << editor.controller->getParamNormalized(hardness) << " where " << round.percent << " % was typed";
    }

    // A field opened by a click that the host answers before the editor has handled it, then a
    // click on the host's own controls: the keyboard is the host's.
    driver->moveTo(driver->centreOf(hostFocus::kOtherReadout));
    user->button(1, true);
    ASSERT_TRUE(
        pollUntil("the window manager's WM_TAKE_FOCUS for the press", [&] { return socket->answerTakeFocus(); }));
    driver->settle();
    driver->release();
    ASSERT_TRUE(driver->runUntil("the field to take the keyboard", [&] {
        return driver->takesKeys(*driver->viewAt(hostFocus::kOtherReadout)) && user->inputFocus() == content;
    }));
    // The click comes after the pointer has left the editor, by the server's clock, as a user's
    // does.
    const xcb_rectangle_t socketOnScreen = driver->screenRectOf(hostSocket);
    driver->moveTo({ std::int16_t(socketOnScreen.x + 10), std::int16_t(socketOnScreen.y - 10) });
    user->clickAfter(1, 5);
    driver->settle();
    ASSERT_TRUE(hostAnswersTheWindowManager("the click on the host's controls"));
    EXPECT_TRUE(driver->runUntil("the host's focus window to have the keyboard",
                                 [&] { return user->inputFocus() == socket->focusWindow(); }));
    driver->settle();
    EXPECT_EQ(user->inputFocus(), socket->focusWindow()) << "the field took the keyboard from the host's controls";
}

// A host that keeps the keyboard on a window of its own and passes the keys on: the field's
// request for the keyboard makes the host take it there with the request's time, the editor takes
// it back once with that time, and the host takes it again with the same time, which the server
// grants each of them. The editor does not fight on (each taking would be granted, endlessly);
// the field stays open, and the keys the host passes on reach it.
TEST_F(EditorHostFocus, AHostThatKeepsTheKeyboardOnAWindowOfItsOwnIsNotFought)
{
    ASSERT_NO_FATAL_FAILURE(openInGtkHost({ .keepsTheKeyboard = true }));
    const CView& readout = *driver->viewAt(hostFocus::kReadout);

    // The press opens the field, and nothing after it moves the editor's clock on.
    driver->moveTo(driver->centreOf(readout));
    driver->press();
    EXPECT_TRUE(driver->runUntil("the host to take the keyboard back", [&] {
        return socket->traffic().keyboardTakenBack >= 1 && user->inputFocus() == socket->focusWindow();
    }));
    for (int round = 0; round < 2; ++round)
        driver->settle();
    EXPECT_EQ(socket->traffic().keyboardTakenBack, 1) << "the editor fought the host for the keyboard";
    EXPECT_EQ(user->inputFocus(), socket->focusWindow());
    driver->release();
    EXPECT_TRUE(driver->takesKeys(readout)) << "the field closed as the host kept the keyboard";
    driver->type({ hostFocus::kThree, hostFocus::kThree, hostFocus::kReturn });
    EXPECT_TRUE(driver->runUntil("33 for Hardness, passed on by the host", [&] { return hardnessIs(33.0); }))
        << editor.controller->getParamNormalized(hardness);
}

// How a host of the GTK kind tells a click on its own controls, and whether a window manager runs.
struct CControlsClick {
    const char* name;
    bool windowManager;
    bool tellsFocusOut;
};

void PrintTo(const CControlsClick& click, std::ostream* out) { *out << click.name; }

class EditorHostControlsClick : public CGtkHostTest,
                                public ::testing::WithParamInterface<std::tuple<CControlsClick, EOpening>> {};

// A click on the host's own controls while a readout's field is open, however the field was
// opened: the field ends as a click outside it ends it (the value typed commits), and the host has
// its keys. The host tells so (XEMBED_FOCUS_OUT with the click's time, as GTK's sockets do); or,
// under a window manager, gives its focus window the keyboard for a click the editor never saw,
// which the server keeps against the editor's earlier time; or, without one, moves no keyboard
// and says nothing, and the server's report of the press is all the editor hears of it. A
// focus-out without a time, which GTK's sockets say as the editor's window takes the keyboard
// from theirs, leaves the field open.
TEST_P(EditorHostControlsClick, EndsAnOpenFieldAndTheHostHasItsKeys)
{
    const auto& [click, opening] = GetParam();
    if (click.windowManager)
        startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(openInGtkHost({ .tellsFocusOut = click.tellsFocusOut }));
    ASSERT_TRUE(hostAnswersTheWindowManager("the new window"));
    const CView& readout = *driver->viewAt(hostFocus::kReadout);

    ASSERT_TRUE(openField(readout, opening));
    user->sendXEmbed(clientIn(*user, hostSocket), kXEmbedFocusOut);
    driver->type({ hostFocus::kFour, hostFocus::kTwo });
    EXPECT_TRUE(driver->takesKeys(readout)) << "a focus-out without a time ended the field";

    // The click comes after the pointer has left the editor, by the server's clock, as a user's
    // does.
    const xcb_rectangle_t socketOnScreen = driver->screenRectOf(hostSocket);
    driver->moveTo({ std::int16_t(socketOnScreen.x + 10),
                     std::int16_t(socketOnScreen.y - CXEmbedSocketStandIn::kGtkControlsHeight / 2) });
    user->clickAfter(1, 5);
    driver->settle();
    ASSERT_TRUE(hostAnswersTheWindowManager("the click on the host's controls"));
    EXPECT_TRUE(driver->runUntil("the field to end, committing 42 to Hardness",
                                 [&] { return !driver->takesKeys(readout) && hardnessIs(42.0); }))
        << editor.controller->getParamNormalized(hardness);

    const CXEmbedSocketStandIn::CTraffic before = socket->traffic();
    driver->tap(hostFocus::kSeven);
    EXPECT_TRUE(driver->runUntil("the host to have the key press and release",
                                 [&] { return socket->traffic().keysReceived >= before.keysReceived + 2; }));
    driver->settle();
    EXPECT_EQ(socket->traffic().keysPassedOn, before.keysPassedOn) << "the host's keys went on to the editor";
    EXPECT_FALSE(driver->takesKeys(readout));
    EXPECT_TRUE(hardnessIs(42.0)) << editor.controller->getParamNormalized(hardness);
}

INSTANTIATE_TEST_SUITE_P(
    , EditorHostControlsClick,
    ::testing::Combine(::testing::Values(CControlsClick { "WithoutWindowManager", false, true },
                                         CControlsClick { "WithoutWindowManagerAndAHostThatTellsNothing", false, false },
                                         CControlsClick { "WithWindowManager", true, true },
                                         CControlsClick { "WithWindowManagerAndAHostThatTellsNothing", true, false }),
                       ::testing::Values(EOpening::Click, EOpening::DoubleClick)),
    [](const ::testing::TestParamInfo<std::tuple<CControlsClick, EOpening>>& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == EOpening::DoubleClick ? "OpenedByDoubleClick" : "");
    });

class EditorHostOtherProgram : public COpenEditorTest {};

// The user starts another program with a key typed into a readout's field (the program hears of
// it too) and types on into the field; the program's window then takes the keyboard with the time
// of that key, which the server grants (no move of the keyboard came later), though the editor has
// seen later keys. The window keeps the keyboard, and the field ends as a click outside it ends it.
TEST_P(EditorHostOtherProgram, KeepsTheKeyboardItTookWithAnEarlierTimeAndTheOpenFieldEnds)
{
    CX11TestClient otherProgram(server->name());
    const xcb_window_t other = otherProgram.createWindow(hostFocus::kOtherX, hostFocus::kOtherY, 100, 100);
    if (windowManager) {
        ASSERT_TRUE(pollUntil("the window manager to take the program's window on",
                              [&] { return isManaged(otherProgram, other); }));
    }
    const ParamID hardness = parameterIdByTitle(*editor.controller, u"Hard");
    const CView& readout = *driver->viewAt(hostFocus::kReadout);
    ASSERT_TRUE(driver->openForTyping(readout));
    const std::uint32_t keys[] = { XCB_EVENT_MASK_KEY_PRESS };
    xcb_change_window_attributes(otherProgram.connection(), driver->contentOf(&readout), XCB_CW_EVENT_MASK, keys);
    otherProgram.sync();
    driver->tap(hostFocus::kFour);
    const xcb_timestamp_t started = nextKeyPressTime(otherProgram);
    driver->tap(hostFocus::kTwo);
    ASSERT_TRUE(driver->takesKeys(readout));

    xcb_set_input_focus(otherProgram.connection(), XCB_INPUT_FOCUS_PARENT, other, started);
    otherProgram.sync();
    ASSERT_EQ(user->inputFocus(), other) << "the server did not grant the program the keyboard";
    EXPECT_TRUE(driver->runUntil("the field to end, committing 42 to Hardness", [&] {
        return !driver->takesKeys(readout)
            && std::abs(editor.controller->getParamNormalized(hardness) - 0.42) < 1e-6;
    })) << editor.controller->getParamNormalized(hardness);
    driver->settle();
    EXPECT_EQ(user->inputFocus(), other) << "the editor took the keyboard from another program";
}

INSTANTIATE_TEST_SUITE_P(, EditorHostOtherProgram, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
