// The content view turns what the platform delivers into the window events of the renderer,
// with their exact parameter sets.

#include "WindowTestSupport.h"

#include "Platform/PlatformWindow.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/WindowCocoa.h"

namespace zel::test {

namespace {

// A host window whose top-left corner lies at global (100, 100), 400 x 200 points, with the
// editor's content view filling the host's view.
class ContentViewTest : public CWindowTest {
protected:
    // The host rectangle uses a bottom-left origin on a screen 1080 high: y = 1080 - 100 - 200 =
    // 780 puts the top-left corner at global (100, 100).
    void SetUp() override
    {
        CWindowTest::SetUp();
        makeUi();
        window = addWindow("main");
        host.initWithContentRect({ 100.0, 1080.0 - 100.0 - 200.0, 400.0, 200.0 }, kWindowStyleMiniaturizable);
        content = new CWindowCocoaContent_rbtgv430();
        content->initWithFrame({ 0.0, 0.0, 400.0, 200.0 });
        // The content view is tied to the test window before it joins the host, and the window
        // points back at it.
        content->initZelWindow(window);
        window->contentView = content;
        platform.hostView(host.contentView())->addSubview(*content);
        host.makeKeyAndOrderFront();
        // One pass of the loop handles what joining and showing produced, such as the first
        // whole-view paint; the journal and the log are then cleared so each test starts empty.
        platform.runOnce();
        window->events.clear();
        log.clear();
    }
    void TearDown() override
    {
        // Any keyboard hold a test took on this window is dropped before the view goes.
        CKeyFocusHolder::release(window);
        if (content) {
            // The flag keeps teardown from raising close-window; a test that already deleted
            // content set the pointer to null.
            content->setDontNeedDestroyZelWindow();
            delete content;
        }
        CWindowTest::TearDown();
    }

    // The most recent event the window received.
    const CWindowEventRecord& last() const { return window->events.back(); }

    CPlatformWindow host;
    CWindowCocoaContent_rbtgv430* content = nullptr;
    CTestWindow* window = nullptr;
};

TEST_F(ContentViewTest, PressDragAndReleaseRaiseButtonAndMoveEventsAtTheGlobalPosition)
{
    // Coordinates are global with a top-left origin; the press lies inside the host, which spans x
    // 100 to 500 and y 100 to 300.
    platform.pressButton(kButtonNumberLeft, 150.0, 160.0);
    platform.moveMouse(170.0, 165.0);
    platform.releaseButton(kButtonNumberLeft, 171.0, 166.0);

    ASSERT_EQ(window->events.size(), 3u);
    const CWindowEventRecord& press = window->events[0];
    EXPECT_EQ(press.name, "mouse-button");
    EXPECT_EQ(press.intParam("button"), 'L');
    EXPECT_EQ(press.intParam("is-button-down"), 1);
    EXPECT_EQ(press.intParam("is-double-click"), 0);
    EXPECT_EQ(press.intParam("is-button-l"), 1);
    EXPECT_EQ(press.intParam("is-button-r"), 0);
    EXPECT_EQ(press.intParam("is-alt") + press.intParam("is-ctrl") + press.intParam("is-shift"), 0);
    EXPECT_EQ(press.doubleParam("x"), 150.0);
    EXPECT_EQ(press.doubleParam("y"), 160.0);
    EXPECT_FALSE(press.has("is-right-click-simulated"));
    // Ten parameters in all, and is-right-click-simulated is not among them.
    EXPECT_EQ(press.params.count(), 10);

    const CWindowEventRecord& drag = window->events[1];
    EXPECT_EQ(drag.name, "mouse-move");
    EXPECT_FALSE(drag.has("button"));
    EXPECT_EQ(drag.intParam("is-button-l"), 1);
    EXPECT_EQ(drag.doubleParam("x"), 170.0);
    EXPECT_EQ(drag.doubleParam("y"), 165.0);
    // A drag has no button entry and seven parameters, three fewer than the press.
    EXPECT_EQ(drag.params.count(), 7);

    const CWindowEventRecord& release = window->events[2];
    EXPECT_EQ(release.name, "mouse-button");
    EXPECT_EQ(release.intParam("button"), 'L');
    EXPECT_EQ(release.intParam("is-button-down"), 0);
    EXPECT_EQ(release.intParam("is-button-l"), 0); // the buttons held now, not the event's
    EXPECT_EQ(release.doubleParam("x"), 171.0);
}

TEST_F(ContentViewTest, ControlClickIsASimulatedRightPressWhoseReleaseStaysLeft)
{
    // Control turns a left press into a simulated right one, and command is reported as is-ctrl.
    platform.setModifiers(kModifierControl | kModifierCommand | kModifierShift);
    platform.pressButton(kButtonNumberLeft, 150.0, 150.0);
    platform.moveMouse(152.0, 150.0);
    platform.releaseButton(kButtonNumberLeft, 152.0, 150.0);

    ASSERT_EQ(window->events.size(), 3u);
    EXPECT_EQ(window->events[0].intParam("button"), 'R');
    EXPECT_EQ(window->events[0].intParam("is-right-click-simulated"), 1);
    EXPECT_EQ(window->events[0].intParam("is-ctrl"), 1); // the command key
    EXPECT_EQ(window->events[0].intParam("is-shift"), 1);
    EXPECT_EQ(window->events[1].name, "mouse-move");
    EXPECT_EQ(window->events[1].intParam("is-right-click-simulated"), 1);
    // The release keeps the real button, L, and has no simulated flag, while the drag in between
    // still carries it.
    EXPECT_EQ(window->events[2].intParam("button"), 'L');
    EXPECT_FALSE(window->events[2].has("is-right-click-simulated"));
}

TEST_F(ContentViewTest, WheelDropsTinyVerticalDeltasAndReportsTheDirection)
{
    // A vertical delta of 0.005 is dropped, and a purely horizontal scroll raises nothing; -0.02
    // is enough, and delta then carries only the sign, -1 or 1.
    platform.scrollWheel(150.0, 150.0, 0.005);
    platform.scrollWheel(150.0, 150.0, 0.0, 3.0); // horizontal only
    EXPECT_TRUE(window->events.empty());

    platform.scrollWheel(150.0, 150.0, -0.02);
    platform.scrollWheel(150.0, 150.0, 0.5);
    const auto wheels = window->named("mouse-wheel");
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].intParam("delta"), -1);
    EXPECT_EQ(wheels[1].intParam("delta"), 1);
    EXPECT_FALSE(wheels[0].has("button"));
    EXPECT_EQ(wheels[0].doubleParam("x"), 150.0);
}

TEST_F(ContentViewTest, MultipleClicksAlternateTheDoubleClickFlagAndReleasesKeepTheirPressCount)
{
    // Four clicks 0.1 s apart at one spot: the flag alternates 0, 1, 0, 1 over the presses, and
    // each release repeats its press's flag.
    for (int click = 0; click < 4; ++click) {
        platform.pressButton(kButtonNumberLeft, 150.0, 150.0);
        platform.releaseButton(kButtonNumberLeft, 150.0, 150.0);
        clock.advance(0.1);
    }
    const auto buttons = window->named("mouse-button");
    ASSERT_EQ(buttons.size(), 8u);
    const int pressFlags[] = { 0, 1, 0, 1 };
    for (int click = 0; click < 4; ++click) {
        EXPECT_EQ(buttons[std::size_t(2 * click)].intParam("is-double-click"), pressFlags[click]) << click;
        EXPECT_EQ(buttons[std::size_t(2 * click + 1)].intParam("is-double-click"), pressFlags[click]) << click;
    }

    // Too late, or too far away, starts a new count.
    clock.advance(1.0);
    platform.pressButton(kButtonNumberLeft, 150.0, 150.0);
    platform.releaseButton(kButtonNumberLeft, 150.0, 150.0);
    platform.pressButton(kButtonNumberLeft, 160.0, 150.0);
    EXPECT_EQ(last().intParam("is-double-click"), 0);
}

TEST_F(ContentViewTest, OtherButtonsAndExtraButtons)
{
    struct Case {
        int button;
        const char* event;
        int xbutton;
    };
    // Button 2 raises an ordinary mouse-button event, while 3 and 4 raise mouse-xbutton with
    // xbutton 2 and 1.
    const Case cases[] = { { 2, "mouse-button", -999 }, { 3, "mouse-xbutton", 2 }, { 4, "mouse-xbutton", 1 } };
    for (const Case& c : cases) {
        window->events.clear();
        platform.pressButton(c.button, 150.0, 150.0);
        platform.moveMouse(155.0, 150.0); // other-button drags raise nothing
        platform.releaseButton(c.button, 155.0, 150.0);
        clock.advance(1.0);
        // Two events per case, the press and the release; the drag in between raises none.
        ASSERT_EQ(window->events.size(), 2u) << c.button;
        EXPECT_EQ(window->events[0].name, c.event);
        EXPECT_EQ(window->events[0].intParam("button"), c.button);
        EXPECT_EQ(window->events[0].intParam("is-button-down"), 1);
        EXPECT_EQ(window->events[0].intParam("xbutton"), c.xbutton);
        EXPECT_EQ(window->events[1].intParam("is-button-down"), 0);
    }
}

TEST_F(ContentViewTest, KeysGoToTheHolderOfTheKeyboardOrElseToTheHost)
{
    // With no holder of the keyboard, the key goes to the host, which records a down and an up,
    // and the window gets no key-press.
    platform.typeKey(kVirtualKeyLeft, u"\uF702");
    EXPECT_TRUE(window->named("key-press").empty());
    ASSERT_EQ(platform.hostKeys().size(), 2u);
    EXPECT_TRUE(platform.hostKeys()[0].isDown);
    EXPECT_FALSE(platform.hostKeys()[1].isDown);

    CKeyFocusHolder::acquire(window);
    // Acquiring the keyboard makes the content view the host's first responder.
    EXPECT_EQ(host.firstResponder(), content);
    struct Case {
        std::uint16_t keyCode;
        std::u16string characters;
        std::int32_t expected;
    };
    // Special keys map by key code whatever the characters, so Right with none still maps and
    // Return and keypad Enter share a code. For other keys the first character counts: é from "éx"
    // gives 0xE9, and no characters give 0.
    const Case cases[] = {
        { kVirtualKeyLeft, u"\uF702", 0xE00B },  { kVirtualKeyRight, u"", 0xE00C },
        { kVirtualKeyUp, u"", 0xE00D },          { kVirtualKeyDown, u"", 0xE00E },
        { kVirtualKeyDelete, u"\x7F", 0xE004 },  { kVirtualKeyTab, u"\t", 0xE005 },
        { kVirtualKeyReturn, u"\r", 0xE006 },    { kVirtualKeyKeypadEnter, u"\x03", 0xE006 },
        { kVirtualKeyEscape, u"\x1B", 0xE001 },  { kVirtualKeyForwardDelete, u"", 0xE003 },
        { kVirtualKeyHome, u"", 0xE007 },        { kVirtualKeyEnd, u"", 0xE008 },
        { kVirtualKeyPageUp, u"", 0xE009 },      { kVirtualKeyPageDown, u"", 0xE00A },
        { kVirtualKeyA, u"a", 'a' },             { kVirtualKeyA, u"\u00E9x", 0xE9 },
        { kVirtualKeyA, u"", 0 },
    };
    for (const Case& c : cases) {
        window->events.clear();
        platform.typeKey(c.keyCode, c.characters);
        ASSERT_EQ(window->events.size(), 1u) << c.expected; // the key-up raises nothing
        EXPECT_EQ(last().name, "key-press");
        EXPECT_EQ(last().intParam("keycode"), c.expected);
    }
    platform.setModifiers(kModifierCommand | kModifierOption);
    platform.typeKey(kVirtualKeyA, u"a");
    // Command is reported as is-ctrl and option as is-alt, and the key-press has four parameters
    // in all.
    EXPECT_EQ(last().intParam("is-ctrl"), 1);
    EXPECT_EQ(last().intParam("is-alt"), 1);
    EXPECT_EQ(last().intParam("is-shift"), 0);
    EXPECT_EQ(last().params.count(), 4);
    // The host received no further keys once the window held the keyboard.
    EXPECT_EQ(platform.hostKeys().size(), 2u);
}

TEST_F(ContentViewTest, AKeyDeliveredToAnotherWindowsViewReachesTheHolder)
{
    CTestWindow* other = addWindow("other");
    CWindowCocoaContent_rbtgv430 otherView;
    otherView.initWithFrame({ 0.0, 0.0, 10.0, 10.0 });
    otherView.initZelWindow(other);
    // The main window holds the keyboard, so a key delivered to the other window's view reaches
    // the main window and not other.
    CKeyFocusHolder::acquire(window);

    CPlatformEvent escape;
    escape.keyCode = kVirtualKeyEscape;
    otherView.keyDown(escape);
    EXPECT_TRUE(other->events.empty());
    ASSERT_EQ(window->named("key-press").size(), 1u);
    EXPECT_EQ(last().intParam("keycode"), 0xE001);
    // The flag keeps the stack-allocated view from raising close-window when it goes out of scope.
    otherView.setDontNeedDestroyZelWindow();
}

TEST_F(ContentViewTest, DroppedFilesArriveWithTheirCountPathsAndPosition)
{
    CStringArray paths;
    paths.append("/tmp/a.wav");
    paths.append("/tmp/b c.txt");
    paths.append("/home/u/\xC3\xA9t\xC3\xA9.preset");
    // The plain content view refuses dropped files, so the call returns false.
    EXPECT_FALSE(platform.dropFiles(150.0, 150.0, paths)); // the plain view takes no files

    // The drop-file view covers the host at full size, so a drop at (120, 130) lands in it.
    auto* dropView = new CWindowCocoaContentDropFiles_rbtgv430();
    dropView->initWithFrame({ 0.0, 0.0, 400.0, 200.0 });
    dropView->initZelWindow(window);
    platform.hostView(host.contentView())->addSubview(*dropView);
    EXPECT_TRUE(platform.dropFiles(120.0, 130.0, paths));

    const auto drops = window->named("drop-files");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].intParam("count"), 3);
    EXPECT_EQ(drops[0].textParam("0"), "/tmp/a.wav");
    EXPECT_EQ(drops[0].textParam("1"), "/tmp/b c.txt");
    // The third path is compared as a CString against the source rather than narrowed to text.
    EXPECT_EQ(drops[0].params.get("2")->getString(), paths[2]);
    EXPECT_EQ(drops[0].doubleParam("x"), 120.0);
    EXPECT_EQ(drops[0].doubleParam("y"), 130.0);
    // Six parameters: count, one per path under keys 0 to 2, then x and y.
    EXPECT_EQ(drops[0].params.count(), 6);
    dropView->setDontNeedDestroyZelWindow();
    delete dropView;
}

TEST_F(ContentViewTest, PaintRectanglesAreCoalescedAndFlippedToATopLeftOrigin)
{
    // View rectangles use a bottom-left origin: y 150 with height 30 flips to 200 - 150 - 30 = 20.
    content->setNeedsDisplayInRect({ 10.0, 150.0, 40.0, 30.0 });
    platform.runOnce();
    auto paints = window->named("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].doubleParam("x"), 10.0);
    EXPECT_EQ(paints[0].doubleParam("y"), 20.0);
    EXPECT_EQ(paints[0].doubleParam("width"), 40.0);
    EXPECT_EQ(paints[0].doubleParam("height"), 30.0);

    window->events.clear();
    content->setNeedsDisplayInRect({ 10.0, 10.0, 10.0, 10.0 });
    content->setNeedsDisplayInRect({ 50.0, 40.0, 10.0, 20.0 });
    content->setNeedsDisplayInRect({ 380.0, 190.0, 100.0, 100.0 }); // clipped to the bounds
    // The last rectangle is clipped to x 380 to 400 and y 190 to 200, and the three join into one
    // spanning x 10 to 400 and bottom-left y 10 to 200. That gives x 10, y 200 - 200 = 0, width
    // 390 and height 190, handled by one run, and the next run finds nothing.
    EXPECT_EQ(platform.runOnce(), 1);
    paints = window->named("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].doubleParam("x"), 10.0);
    EXPECT_EQ(paints[0].doubleParam("y"), 0.0);
    EXPECT_EQ(paints[0].doubleParam("width"), 390.0);
    EXPECT_EQ(paints[0].doubleParam("height"), 190.0);
    EXPECT_EQ(platform.runOnce(), 0);
}

TEST_F(ContentViewTest, AViewThatJoinsAWindowIsPaintedWholeOnce)
{
    CWindowCocoaContent_rbtgv430 second;
    second.initWithFrame({ 0.0, 0.0, 120.0, 80.0 });
    // A view tied to the window but not yet inside a host raises nothing.
    second.initZelWindow(window);
    platform.runOnce();
    EXPECT_TRUE(window->events.empty()); // not in a window yet

    platform.hostView(host.contentView())->addSubview(second);
    // Joining the host sets up mouse tracking and queues one paint of the whole 120 x 80 view.
    EXPECT_EQ(second.trackingAreaOptions(), 0x43u);
    platform.runOnce();
    const auto paints = window->named("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].doubleParam("width"), 120.0);
    EXPECT_EQ(paints[0].doubleParam("height"), 80.0);
    // The stack view is removed and flagged so that going out of scope raises no close-window.
    second.removeFromSuperview();
    second.setDontNeedDestroyZelWindow();
}

TEST_F(ContentViewTest, BackingScaleChangeRaisesUpdatePixelSizeAndResizesTheFramebuffer)
{
    // At scale 2 the 400 x 200 view needs an 800 x 400 framebuffer, and one repaint follows.
    platform.setBackingScale(host, 2.0);
    EXPECT_EQ(window->named("update-pixel-size").size(), 1u);
    const CHeadlessFramebuffer* pixels = platform.framebuffer(*content);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 800);
    EXPECT_EQ(pixels->height, 400);
    platform.runOnce();
    EXPECT_EQ(window->named("paint").size(), 1u);
}

TEST_F(ContentViewTest, LeavingTheViewRaisesMouseExitAndStopsMoves)
{
    // Moves are accepted only while the mouse is over the view. The first move enters, the move to
    // x 600 (past the host's right edge at 500) leaves, and the move after that raises nothing.
    EXPECT_FALSE(host.acceptsMouseMovedEvents());
    platform.moveMouse(150.0, 150.0); // enters: moves are accepted from now on
    EXPECT_TRUE(host.acceptsMouseMovedEvents());
    platform.moveMouse(151.0, 150.0);
    platform.moveMouse(600.0, 150.0);
    EXPECT_FALSE(host.acceptsMouseMovedEvents());
    platform.moveMouse(601.0, 150.0);
    ASSERT_EQ(window->events.size(), 3u);
    EXPECT_EQ(window->events[1].name, "mouse-move");
    EXPECT_EQ(window->events[1].doubleParam("x"), 151.0);
    // events[1] is the move at 151, and the exit after it has no parameters.
    EXPECT_EQ(window->events[1].intParam("is-button-l"), 0);
    EXPECT_EQ(window->events[2].name, "mouse-exit");
    EXPECT_EQ(window->events[2].params.count(), 0);
}

TEST_F(ContentViewTest, DestroyingTheViewRaisesCloseWindowOnceUnlessTheRendererDestroysIt)
{
    // Deleting the view raises close-window; content is set to null so TearDown does not delete it
    // again.
    delete content;
    content = nullptr;
    EXPECT_EQ(window->named("close-window").size(), 1u);

    window->events.clear();
    auto* quiet = new CWindowCocoaContent_rbtgv430();
    quiet->initWithFrame({ 0.0, 0.0, 10.0, 10.0 });
    quiet->initZelWindow(window);
    // With the flag set, deleting the view raises nothing.
    quiet->setDontNeedDestroyZelWindow();
    delete quiet;
    EXPECT_TRUE(window->events.empty());
}

TEST_F(ContentViewTest, HandlerErrorsAreLoggedAndTheNextEventIsHandled)
{
    // Every handler fails, yet both button events still reach the window; the log starts with a
    // summary line followed by the error's text.
    window->failEvents = true;
    platform.pressButton(kButtonNumberLeft, 150.0, 150.0);
    platform.releaseButton(kButtonNumberLeft, 150.0, 150.0);
    EXPECT_EQ(window->named("mouse-button").size(), 2u);
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "The editor did not finish a click; it goes on with what comes next.");
    EXPECT_NE(log.lines()[1].find("window event failed"), std::string::npos) << log.lines()[1];
}

TEST_F(ContentViewTest, PopupWindowsMakeTheirOwnContentViewAndNeverTakeTheKeyboard)
{
    window->events.clear();
    auto* popup = new CWindowCocoa_rbtgv430();
    popup->initWithContentRect({ 200.0, 500.0, 100.0, 50.0 }, kWindowStyleBorderless);
    // Drop files are enabled before the popup is tied to the window, so the view the popup makes
    // for itself is the drop-file kind.
    ASSERT_EQ(window->setAttrInt(CString("is-drop-files-enabled"), 1, true), nullptr);
    popup->initZelWindow(window, true, false);
    auto* popupView = dynamic_cast<CWindowCocoaContentDropFiles_rbtgv430*>(popup->contentView());
    ASSERT_NE(popupView, nullptr);
    // The popup's own view is its first responder, yet ordering the popup to the front leaves the
    // host as the key window.
    EXPECT_EQ(popup->firstResponder(), popupView);
    EXPECT_TRUE(popup->getHasShadow());
    EXPECT_FALSE(popup->displaysWhenScreenProfileChanges());
    popup->setLevel(kWindowLevelPopUpMenu);
    popup->makeKeyAndOrderFront();
    EXPECT_EQ(platform.keyWindow(), &host);

    // A separate framebuffer, drawn on its own.
    platform.runOnce();
    // One run paints the popup into its own framebuffer, 100 wide and separate from the content's.
    ASSERT_EQ(window->named("paint").size(), 1u);
    EXPECT_EQ(platform.framebuffer(*popupView)->width, 100);
    EXPECT_NE(platform.framebuffer(*popupView), platform.framebuffer(*content));

    // Events over the popup go to its view; closing releases it and its view reports it.
    platform.pressButton(kButtonNumberLeft, 210.0, 1080.0 - 540.0);
    EXPECT_EQ(window->named("mouse-button").size(), 1u);
    platform.releaseButton(kButtonNumberLeft, 210.0, 1080.0 - 540.0);
    popup->close();
    EXPECT_EQ(window->named("close-window").size(), 1u);
}

} // namespace

} // namespace zel::test
