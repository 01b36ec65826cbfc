/*
 * Drives a real X server with fake input from the test client and checks what reaches views
 * embedded in a host window the client owns. It covers buttons with their global positions, held
 * buttons and modifier flags, click counts, wheel deltas, tracking-area entries and drags, and
 * keys with their text and codes. Each step is followed by settle(), so the server has handled the
 * fake input and the platform has dispatched what it caused before the recorded log is read. The
 * last test publishes an XSETTINGS selection and reopens the platform to check the click limits it
 * reads.
 */
#include "X11TestSupport.h"

#include "Platform/PlatformWindow.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <thread>

namespace zel::test {
namespace {

class X11Input : public X11Test {
protected:
    // The view covers the host's window; a point of it in root coordinates.
    CRecordingView& embedWhole() { return embed({ 0.0, 0.0, kHostWidth, kHostHeight }); }
    // Host coordinates shifted by the host window's place on the root, where fake pointer moves
    // are given.
    static std::int16_t rootX(int x) { return std::int16_t(kHostX + x); }
    static std::int16_t rootY(int y) { return std::int16_t(kHostY + y); }
};

TEST_F(X11Input, ClicksArriveWithGlobalPositionButtonsAndModifiers)
{
    CRecordingView& view = embedWhole();
    struct Case {
        std::uint8_t button;
        std::uint32_t modifierKey; // keysym held during the click, 0 for none
        const char* down;
        const char* up;
        std::int32_t buttonNumber;
        std::uint32_t flags;
        std::uint32_t heldDuringPress;
    };
    // The X Control key sets the command flag and the Super key the control flag. Button 2 is held
    // as bit 2, and button 9 comes through as button number 4 with no held bit.
    const Case cases[] = {
        { 1, XKB_KEY_Control_L, "mouseDown", "mouseUp", kButtonNumberLeft, kModifierCommand, kButtonLeftHeld },
        { 1, XKB_KEY_Super_L, "mouseDown", "mouseUp", kButtonNumberLeft, kModifierControl, kButtonLeftHeld },
        { 3, XKB_KEY_Alt_L, "rightMouseDown", "rightMouseUp", kButtonNumberRight, kModifierOption, kButtonRightHeld },
        { 2, XKB_KEY_Shift_L, "otherMouseDown", "otherMouseUp", kButtonNumberMiddle, kModifierShift, 1u << 2 },
        { 9, 0, "otherMouseDown", "otherMouseUp", 4, 0, 0 },
    };
    int x = 30;
    for (const Case& c : cases) {
        view.log.clear();
        // The first click is at x = 50, the next at 70 and so on, each 20 pixels from the last,
        // beyond the distance limit.
        x += 20; // far apart: every click counts 1
        client->movePointer(rootX(x), rootY(70));
        if (c.modifierKey)
            client->key(c.modifierKey, true);
        client->click(c.button);
        if (c.modifierKey)
            client->key(c.modifierKey, false);
        settle();
        ASSERT_EQ(kinds(view), (std::vector<std::string> { c.down, c.up })) << c.down << " " << int(c.button);
        for (const auto& entry : view.log) {
            EXPECT_EQ(entry.event.buttonNumber, c.buttonNumber) << entry.kind;
            EXPECT_EQ(entry.event.modifierFlags, c.flags) << entry.kind;
            EXPECT_EQ(entry.event.clickCount, 1) << entry.kind;
            EXPECT_EQ(entry.global.x, rootX(x)) << entry.kind;
            EXPECT_EQ(entry.global.y, rootY(70)) << entry.kind;
        }
        // Held buttons are read while recording, so the press sees its own button held and the
        // release sees none.
        EXPECT_EQ(view.log[0].buttons, c.heldDuringPress);
        EXPECT_EQ(view.log[1].buttons, 0u);
    }
    // Outside an event the platform asks the server.
    EXPECT_EQ(platform->mouseLocation().x, rootX(x));
    EXPECT_EQ(platform->pressedMouseButtons(), 0u);
    EXPECT_EQ(platform->currentKeyModifiers(), 0u);
}

TEST_F(X11Input, ClicksCountWithinTimeAndDistanceAndReleasesCarryTheCount)
{
    CRecordingView& view = embedWhole();
    client->movePointer(rootX(40), rootY(40));
    // Three clicks at one spot count 1, 2 and 3, and each release carries the count of its press.
    for (int i = 0; i < 3; ++i)
        client->click(1);
    client->movePointer(rootX(40 + 5), rootY(40)); // farther than 4 pixels
    client->click(1);
    client->click(3); // another button starts again
    settle();
    std::vector<std::int32_t> counts;
    for (const auto& entry : view.log)
        counts.push_back(entry.event.clickCount);
    // Press and release pairs: three clicks in one place, one 5 pixels on that starts again, then
    // the right button at the same place, which restarts at 1.
    EXPECT_EQ(counts, (std::vector<std::int32_t> { 1, 1, 2, 2, 3, 3, 1, 1, 1, 1 }));
}

TEST_F(X11Input, WheelButtonsBecomeDeltasAndShiftKeepsTheWheelVertical)
{
    CRecordingView& view = embedWhole();
    client->movePointer(rootX(60), rootY(60));
    struct Case {
        std::uint8_t button;
        bool shift;
        double deltaX;
        double deltaY;
    };
    // Buttons 4 and 5 scroll up and down, and 6 and 7 scroll left and right. With Shift held they
    // give the same deltas, only with the shift flag set.
    const Case cases[] = {
        { 4, false, 0.0, 1.0 }, { 5, false, 0.0, -1.0 }, { 6, false, 1.0, 0.0 },
        { 7, false, -1.0, 0.0 }, { 4, true, 0.0, 1.0 },  { 5, true, 0.0, -1.0 }, { 6, true, 1.0, 0.0 },
    };
    for (const Case& c : cases) {
        view.log.clear();
        if (c.shift)
            client->key(XKB_KEY_Shift_L, true);
        client->click(c.button);
        if (c.shift)
            client->key(XKB_KEY_Shift_L, false);
        settle();
        ASSERT_EQ(kinds(view), (std::vector<std::string> { "scrollWheel" })) << int(c.button);
        EXPECT_EQ(view.log[0].event.deltaX, c.deltaX) << int(c.button) << " shift " << c.shift;
        EXPECT_EQ(view.log[0].event.deltaY, c.deltaY) << int(c.button) << " shift " << c.shift;
        EXPECT_EQ(view.log[0].global.x, rootX(60));
        EXPECT_EQ((view.log[0].event.modifierFlags & kModifierShift) != 0, c.shift) << int(c.button);
    }
}

TEST_F(X11Input, TrackingAreaReportsEntriesMovesAndExitsButNotDuringDrags)
{
    CRecordingView& view = embed({ 40.0, 40.0, 100.0, 80.0 }); // X: 40..140, 80..160 in the host
    view.addTrackingArea(view.bounds(), kTrackingMouseEnteredAndExited | kTrackingMouseMoved);
    view.window()->setAcceptsMouseMovedEvents(true);
    // Moves that queue up together are reported once: settle after each.
    for (int x : { 10, 60, 70, 200 }) {
        // x = 10 lies left of the view, which starts 40 into the host; 60 and 70 lie inside it;
        // 200 lies past its right edge at 140.
        client->movePointer(rootX(x), rootY(100));
        settle();
    }
    EXPECT_EQ(kinds(view), (std::vector<std::string> { "mouseEntered", "mouseMoved", "mouseMoved", "mouseExited" }));

    // A drag out of the view and back reports only the drags.
    view.log.clear();
    // The pointer moves back into the view before the press, which reports the entry. From then on
    // the button is held, so leaving and coming back give only drags.
    client->movePointer(rootX(60), rootY(100));
    client->button(1, true);
    client->movePointer(rootX(200), rootY(100));
    client->movePointer(rootX(70), rootY(100));
    client->button(1, false);
    settle();
    EXPECT_EQ(kinds(view), (std::vector<std::string> { "mouseEntered", "mouseMoved", "mouseDown", "mouseDragged",
                                                       "mouseDragged", "mouseUp" }));
}

TEST_F(X11Input, KeysReachTheFirstResponderWithTextCodesAndModifiers)
{
    CRecordingView& view = embedWhole();
    client->movePointer(rootX(50), rootY(50));
    client->click(1); // takes the keyboard focus
    settle();
    EXPECT_TRUE(view.window()->isKeyWindow());
    struct Case {
        std::uint32_t modifier;
        std::uint32_t keysym;
        std::u16string characters;
        std::uint16_t keyCode;
        std::uint32_t flags;
    };
    // Control with z gives the plain letter and the command flag. Keys without text, such as
    // arrows, give empty characters but a virtual key code.
    const Case cases[] = {
        { 0, XKB_KEY_a, u"a", kVirtualKeyUnknown, 0 },
        { XKB_KEY_Shift_L, XKB_KEY_a, u"A", kVirtualKeyUnknown, kModifierShift },
        { XKB_KEY_Control_L, XKB_KEY_z, u"z", kVirtualKeyUnknown, kModifierCommand },
        { 0, XKB_KEY_Left, u"", kVirtualKeyLeft, 0 },
        { 0, XKB_KEY_BackSpace, u"\b", kVirtualKeyDelete, 0 },
        { 0, XKB_KEY_Return, u"\r", kVirtualKeyReturn, 0 },
    };
    for (const Case& c : cases) {
        view.log.clear();
        if (c.modifier)
            client->key(c.modifier, true);
        client->tap(c.keysym);
        if (c.modifier)
            client->key(c.modifier, false);
        settle();
        ASSERT_EQ(kinds(view), (std::vector<std::string> { "keyDown", "keyUp" })) << c.keysym;
        EXPECT_EQ(view.log[0].event.characters, c.characters) << c.keysym;
        EXPECT_EQ(view.log[0].event.keyCode, c.keyCode) << c.keysym;
        EXPECT_EQ(view.log[0].event.modifierFlags, c.flags) << c.keysym;
    }
    // The host takes the focus back.
    xcb_set_input_focus(client->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, hostWindow, XCB_CURRENT_TIME);
    settle();
    EXPECT_FALSE(view.window()->isKeyWindow());
}

// A window manager focuses the window it manages, which hands the keyboard on to its content: a
// key typed in between comes to the window itself and reaches the first responder all the same.
TEST_F(X11Input, AKeyBeforeTheContentTakesTheKeyboardReachesTheFirstResponder)
{
    auto* window = new CPlatformWindow;
    window->setReleasedWhenClosed(true);
    window->initWithContentRect({ 50.0, 300.0, 200.0, 100.0 }, kWindowStyleTitled);
    auto content = std::make_unique<CRecordingView>();
    CRecordingView& view = *content;
    view.initWithFrame({ 0.0, 0.0, 200.0, 100.0 });
    window->setContentView(std::move(content));
    // The content view is made first responder before the window shows, so a key that reaches the
    // window itself has somewhere to go.
    window->makeFirstResponder(&view);
    window->orderFront();
    // Away from the window: the server gives the key to the focused window, not to a child.
    client->movePointer(900, 700);
    settle();
    // Focus goes straight to the platform's top-level window, reverting to its parent if that
    // window goes.
    xcb_set_input_focus(client->connection(), XCB_INPUT_FOCUS_PARENT, platform->nativeWindow(*window),
                        XCB_CURRENT_TIME);
    client->tap(XKB_KEY_Escape);
    settle();
    EXPECT_EQ(kinds(view), (std::vector<std::string> { "keyDown", "keyUp" }));
    window->close();
}

// A view that takes no keys passes them to the host's window.
TEST_F(X11Input, KeysNobodyTakesGoOnToTheHost)
{
    // A host window of the test's own that selects key presses and releases, so keys the platform
    // forwards show up on the client's connection.
    hostWindow = client->createWindow(kHostX, kHostY, kHostWidth, kHostHeight,
                                      XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
    CRecordingView& view = embedWhole();
    view.window()->makeFirstResponder(nullptr);
    client->movePointer(rootX(50), rootY(50));
    client->click(1);
    settle();
    // The responder is cleared once more after the click, so the key finds no responder whatever
    // the click changed.
    view.window()->makeFirstResponder(nullptr);
    client->tap(XKB_KEY_b);
    settle();
    EXPECT_TRUE(kinds(view) == (std::vector<std::string> { "mouseDown", "mouseUp" }));
    int forwarded = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(client->connection())) {
        const std::uint8_t type = event->response_type & 0x7F;
        // Sent events carry the high bit.
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && (event->response_type & 0x80))
            ++forwarded;
        std::free(event);
    }
    // One press and one release of b, both forwarded with SendEvent.
    EXPECT_EQ(forwarded, 2);
}

TEST_F(X11Input, SessionSettingsSetTheClickLimits)
{
    // A settings manager on the client's side: a second and 10 pixels.
    const xcb_window_t manager = client->createWindow(0, 0, 1, 1);
    // Asks the server for the atom, creating it when new, since only_if_exists is 0.
    const auto intern = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            client->connection(), xcb_intern_atom(client->connection(), 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    };
    const std::vector<std::uint8_t> data =
        xsettingsBlob(false, { { "Net/DoubleClickTime", 1000 }, { "Net/DoubleClickDistance", 10 } }, false);
    const xcb_atom_t settings = intern("_XSETTINGS_SETTINGS");
    // The blob is stored on the manager window as 8-bit data, with the property's own name as its
    // type.
    xcb_change_property(client->connection(), XCB_PROP_MODE_REPLACE, manager, settings, settings, 8,
                        std::uint32_t(data.size()), data.data());
    // Owning the screen 0 selection is what marks this window as the settings manager.
    xcb_set_selection_owner(client->connection(), manager, intern("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    client->sync();

    // The platform opened in SetUp read no settings. It is uninstalled before the assignment
    // destroys it, and a new one is opened that reads the manager's blob.
    CPlatform::install(nullptr);
    platform = CX11Platform::open(server->name());
    ASSERT_TRUE(platform);
    CPlatform::install(platform.get());
    EXPECT_DOUBLE_EQ(platform->clickCounter().secondsLimit(), 1.0);
    EXPECT_DOUBLE_EQ(platform->clickCounter().distanceLimit(), 10.0);

    // A click and one within 10 pixels at once: the second of a double click; one where the
    // last was, more than the time later, and one at once but further away: single clicks.
    CRecordingView& view = embedWhole();
    client->movePointer(rootX(40), rootY(40));
    client->click(1);
    client->movePointer(rootX(48), rootY(40));
    client->click(1);
    // Pressed after a delay of 1100 ms, more than the one-second limit, at the same spot as the
    // last click.
    client->clickAfter(1, 1100);
    client->movePointer(rootX(60), rootY(40));
    client->click(1);
    settle();
    std::vector<std::int32_t> counts;
    for (const auto& entry : view.log)
        counts.push_back(entry.event.clickCount);
    // One count per press and release: 1, then 2 for the click 8 pixels on, 1 after the long
    // pause, and 1 for the click 12 pixels away.
    EXPECT_EQ(counts, (std::vector<std::int32_t> { 1, 1, 2, 2, 1, 1, 1, 1 }));
}

} // namespace
} // namespace zel::test
