// Keys to the key-focus view with the shortcut codes of Ctrl and Shift, the focus grace
// time, moving and wrapping the cursor, and the auto-click reset.

#include "InputTestSupport.h"

#include "UI/Windows/HIDState.h"

namespace zel::test {

namespace {

using Names = std::vector<std::string>;

// Adds two helpers: one gives the pad the key focus with a click at window pixel (20, 30), and one
// raises key events on the main window directly instead of through the platform.
class KeyAndCursorTest : public CInputTest {
protected:
    // The pad holds the key focus.
    void focusPad()
    {
        // A full press and release over the pad gives it the key focus. The journal is then
        // cleared so only the keys that follow are seen.
        press(20, 30);
        release(20, 30);
        inputJournal().clear();
    }

    // Builds the parameters that the window's key events read, with alt always off. It returns the
    // window's error so tests can assert that the event itself succeeded.
    CError* key(const char* event, std::int32_t code, bool ctrl, bool shift)
    {
        CAttrMap params;
        params.getOrAdd("keycode").setInt(code);
        params.getOrAdd("is-ctrl").setInt(ctrl);
        params.getOrAdd("is-shift").setInt(shift);
        params.getOrAdd("is-alt").setInt(0);
        return window().runEvent(CString(event), params);
    }
};

// Notes the HID position it sees when told; may take another handler off the list.
struct CHIDProbe final : CHIDInfoUpdateHandler {
    // Holds a reference to the shared data, so the probe must not outlive the tree.
    explicit CHIDProbe(CWindowSharedData& shared) : shared(shared) {}
    void handleHIDInfoUpdate() override
    {
        // Records the reference position at the moment of the call, so a test can check what each
        // handler saw.
        seen.push_back({ shared.getHIDState().referenceX, shared.getHIDState().referenceY });
        // Removing a handler from inside the callback checks that the shared data copes with its
        // list changing during a notification.
        if (removes)
            shared.removeHIDUpdateHandler(removes);
    }
    CWindowSharedData& shared;
    std::vector<CPlatformPoint> seen;
    CHIDInfoUpdateHandler* removes = nullptr;
};

} // namespace

// Command on the platform acts as Ctrl here. Typing z with it reaches the pad as 0xE018, and
// adding Shift gives 0xE019.
TEST_F(KeyAndCursorTest, CtrlShortcutsReachTheFocusedViewThroughThePlatform)
{
    focusPad();
    platform.setModifiers(kModifierCommand);
    platform.typeKey(kVirtualKeyA, u"z");
    platform.setModifiers(kModifierCommand | kModifierShift);
    platform.typeKey(kVirtualKeyA, u"Z");
    ASSERT_EQ(journalNames(), (Names { "pad.key-press", "pad.key-press" }));
    EXPECT_EQ(inputJournal()[0].integer("keycode"), 0xE018);
    EXPECT_EQ(inputJournal()[0].integer("is-ctrl"), 1);
    EXPECT_EQ(inputJournal()[1].integer("keycode"), 0xE019);
    EXPECT_EQ(inputJournal()[1].integer("is-shift"), 1);
    // The shared HID state follows the Shift modifier left on by the last key.
    EXPECT_TRUE(shared().getHIDState().isShift);
}

TEST_F(KeyAndCursorTest, KeyCodesAreTranslatedForCtrlAndShift)
{
    focusPad();
    struct Case {
        std::int32_t code;
        bool ctrl, shift;
        std::int32_t expected; // 0: nothing arrives
    };
    // Ctrl with z, Z, y, A, x, c or v maps to a shortcut code, while Ctrl with an unmapped letter
    // or digit drops the key. Codes in the 0xE000 range are mapped, kept or dropped depending on
    // Ctrl and Shift, and plain keys pass unchanged.
    const Case cases[] = {
        { 'z', true, false, 0xE018 },   { 'Z', true, true, 0xE019 },    { 'y', true, false, 0xE019 },
        { 'A', true, false, 0xE014 },   { 'c', true, false, 0xE016 },   { 'v', true, false, 0xE017 },
        { 'x', true, false, 0xE015 },   { 'b', true, false, 0 },        { '1', true, false, 0 },
        { 0xE002, true, false, 0xE016 }, { 0xE002, false, true, 0xE017 }, { 0xE00B, true, false, 0xE00B },
        { 0xE003, true, true, 0xE003 }, { 0xE00D, true, false, 0 },     { 0xE00F, false, false, 0 },
        { 0xE010, false, false, 0 },    { 'b', false, false, 'b' },     { 'B', false, true, 'B' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        inputJournal().clear();
        ASSERT_EQ(key("key-press", c.code, c.ctrl, c.shift), nullptr);
        ASSERT_EQ(key("key-release", c.code, c.ctrl, c.shift), nullptr);
        // An expected code of 0 means both press and release are swallowed, so the journal must
        // stay empty.
        if (c.expected == 0) {
            EXPECT_TRUE(inputJournal().empty());
            continue;
        }
        // Both press and release must carry the translated code.
        ASSERT_EQ(journalNames(), (Names { "pad.key-press", "pad.key-release" }));
        EXPECT_EQ(inputJournal()[0].integer("keycode"), c.expected);
        EXPECT_EQ(inputJournal()[1].integer("keycode"), c.expected);
    }
}

TEST_F(KeyAndCursorTest, KeysGoNowhereWithoutAFocusOrInABlockedWindow)
{
    // Three keys must not reach the pad: this first one, sent before any view has focus, and the
    // one sent after the window is blocked.
    ASSERT_EQ(key("key-press", 'a', false, false), nullptr);
    focusPad();
    ASSERT_EQ(window().setAttrInt(CString("is-blocked"), 1, false), nullptr);
    ASSERT_EQ(key("key-press", 'a', false, true), nullptr);
    EXPECT_TRUE(inputJournal().empty());
    // The modifiers are followed all the same.
    EXPECT_TRUE(shared().getHIDState().isShift);
}

TEST_F(KeyAndCursorTest, FocusLostWithinTheGraceTimeKeepsTheFocus)
{
    focusPad();
    // The clock is set and the frame time refreshed first, because the grace time is compared with
    // the shared frame time, not with the clock.
    clock.set(10.0);
    shared().updateFrameTime();
    // Grace lasts until frame time 10.2. A focus loss at 10.0 is ignored, and one at 10.3 blurs
    // the pad.
    window().focusGraceTime = shared().getFrameTime() + 0.2;
    ASSERT_EQ(window().runEvent(CString("focus-lost")), nullptr);
    EXPECT_EQ(shared().getKeyFocusViewName(), CString("ui.main.pad"));

    clock.set(10.3);
    shared().updateFrameTime();
    ASSERT_EQ(window().runEvent(CString("focus-lost")), nullptr);
    EXPECT_TRUE(shared().getKeyFocusViewName().isEmpty());
    EXPECT_EQ(journalNames(), (Names { "pad.blur" }));
}

TEST_F(KeyAndCursorTest, MovingTheCursorTellsTheHandlersAndWarpsWithoutMovement)
{
    CHIDProbe first(shared());
    CHIDProbe second(shared());
    CHIDProbe third(shared());
    first.removes = &second; // a handler may take another off the list meanwhile
    // First is registered twice, and during the notification it takes second off the list.
    for (CHIDProbe* probe : { &first, &second, &third, &first })
        shared().addHIDUpdateHandler(probe);

    CAttrMap params;
    params.getOrAdd("x").setDouble(500.0);
    params.getOrAdd("y").setDouble(400.0);
    ASSERT_EQ(window().runEvent(CString("move-mouse-cursor"), params), nullptr);

    const CHIDState& hid = shared().getHIDState();
    EXPECT_EQ(hid.x, 500.0);
    EXPECT_EQ(hid.y, 400.0);
    // First is told once despite its duplicate registration. Second is never told, because first
    // removes it before its turn, and third is told once.
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.seen[0].x, 500.0);
    EXPECT_TRUE(second.seen.empty());
    EXPECT_EQ(third.seen.size(), 1u);
    // The platform warps the cursor exactly once, to the new position.
    ASSERT_EQ(platform.warps().size(), 1u);
    EXPECT_EQ(platform.warps()[0].x, 500.0);
    EXPECT_EQ(platform.mouseLocation().y, 400.0);
    EXPECT_TRUE(platform.isMouseAssociated());

    // The probes live on the stack, so the remaining ones are removed before they go out of scope.
    for (CHIDProbe* probe : { &first, &third })
        shared().removeHIDUpdateHandler(probe);
}

TEST_F(KeyAndCursorTest, TheCursorWrapsAroundNearTheEdgesOfItsDisplay)
{
    // One display of 1920 x 1080 points whose top 25 points are a menu bar.
    struct Case {
        double x, y;
        double expectedX, expectedY;
        bool warps;
    };
    // Near an edge the cursor jumps by the usable extent less 140. Horizontally that is 1920 − 140
    // = 1780, so 1910 becomes 130 and 10 becomes 1790. Vertically it is 1080 − 25 − 140 = 915, so
    // 30 becomes 945 and 1075 becomes 160. A corner wraps on both axes.
    const Case cases[] = {
        { 1910, 500, 130, 500, true },   { 10, 500, 1790, 500, true },   { 500, 30, 500, 945, true },
        { 500, 1075, 500, 160, true },   { 1915, 1075, 135, 160, true }, { 500, 500, 500, 500, false },
        { 1850, 96, 1850, 96, false },   { 2500, 500, 2500, 500, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Warps are counted before each case, so a case that does not wrap must add none.
        const std::size_t warps = platform.warps().size();
        CHIDState& hid = shared().getHIDState();
        hid.x = c.x;
        hid.y = c.y;
        ASSERT_EQ(window().runEvent(CString("wrap-around-mouse-cursor")), nullptr);
        ASSERT_EQ(platform.warps().size(), warps + (c.warps ? 1 : 0));
        EXPECT_EQ(hid.x, c.expectedX);
        EXPECT_EQ(hid.y, c.expectedY);
    }
}

TEST_F(KeyAndCursorTest, ResettingTheAutoClickArmsItOneTimeoutAhead)
{
    // Reset at frame time 4.0, the auto-click is due at 4.5.
    clock.set(4.0);
    shared().updateFrameTime();
    ASSERT_EQ(window().runEvent(CString("reset-auto-click")), nullptr);
    EXPECT_DOUBLE_EQ(window().autoClickDueTime, shared().getFrameTime() + 0.5);
}

} // namespace zel::test
