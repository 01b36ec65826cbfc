/*
 * Drives the editor as its user would and waits for what follows. Each input method (moveTo,
 * press, release, clickAt, dragBy, tap, type) sends requests on the user's connection and then
 * calls settle(), which syncs that connection, round-trips the editor's X11 platform and fires the
 * host loop, and can also go through a window manager. The geometry helpers turn a view's layout
 * pixels into screen points from its content window's origin and the pixel scale. The window
 * helpers click an opener, poll runUntil until a new root view shows and has painted, and
 * lastClick is shared so a click can wait out the double-click time.
 */
#include "EditorDriver.h"

#include "EditorHostFixture.h"
#include "Platform/X11/TestWindowManager.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/String.h"
#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/TestWindowManager.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCommand.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/Conversions.h"
#include "support/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace zel::test {

namespace {

// The X11 back end the editor runs on; null while no editor is open.
CX11Platform* editorDisplay()
{
    // Null both when no platform is installed and when the installed one is not the X11 back end,
    // because the dynamic_cast fails then.
    return CPlatform::isInstalled() ? dynamic_cast<CX11Platform*>(&CPlatform::get()) : nullptr;
}

} // namespace

// Only the direct children are scanned, and a child counts when its "on-event" string is in the
// set: with events {"click"}, a command child whose on-event is "click" is kept.
std::vector<const CViewCommand*> commandsOn(const CView& view, const std::set<std::string>& events)
{
    std::vector<const CViewCommand*> commands;
    for (std::int32_t i = 0; i < view.getChildCount(); ++i) {
        const auto* command = dynamic_cast<const CViewCommand*>(view.getChild(i));
        if (command && events.count(str(command->getAttrString("on-event"))) > 0)
            commands.push_back(command);
    }
    return commands;
}

bool reactsToClicks(CView& view)
{
    CWindowRenderer* window = view.getWindow();
    // A view with no window or no area, and the window's root view, never count.
    if (!window || !view.area || &view == window->getRootViewOfWindow())
        return false;
    const CLayoutRect& shown = view.area->getDeliveredClip();
    // The editor's own hit test at the centre of the delivered clip must return this very view; an
    // empty clip means nothing of it is shown.
    return !shown.isEmpty()
        && window->findViewAtPixel(shown.x + shown.width / 2, shown.y + shown.height / 2, false, true) == &view;
}

CEditorDriver::CEditorDriver(CX11TestClient& user, CTestRunLoop& hostLoop, IPlugView& view)
    : user(user), hostLoop(hostLoop), view(view)
{
}

void CEditorDriver::settle()
{
    settleEditor();
    // A window manager holds a press on a window it frames until it has seen it: the editor
    // gets the user's input after a round trip through the manager, and what the editor asked
    // then is answered in a second one.
    for (int trip = 0; windowManager && trip < 2; ++trip) {
        // With no window manager the loop never runs, so settle() is a single settleEditor().
        EXPECT_TRUE(windowManager->roundTrip());
        settleEditor();
    }
}

void CEditorDriver::settleEditor()
{
    // The server has made the events of the user's requests (XTest's among them) once it has
    // answered a later request of the user's.
    user.sync();
    // A round trip of the editor's connection queues every event the server sent it before;
    // a pass of the host's loop handles them and runs what they post, and a second pass runs
    // what those calls post in turn.
    for (int pass = 0; pass < 2; ++pass) {
        // The platform is looked up on each pass, so a pass with no editor open just fires the
        // host loop.
        if (CX11Platform* display = editorDisplay())
            display->sync();
        hostLoop.fire();
    }
    // What the editor asked of the server is done.
    if (CX11Platform* display = editorDisplay())
        display->sync();
}

void CEditorDriver::settleWithWindowManager(CTestWindowManager* windowManager)
{
    // A null manager makes this a plain settle(); otherwise each of two manager round trips is
    // followed by a full settle(), which also goes through the member windowManager when that is
    // set.
    settle();
    for (int trip = 0; trip < 2 && windowManager; ++trip) {
        EXPECT_TRUE(windowManager->roundTrip());
        settle();
    }
}

::testing::AssertionResult CEditorDriver::runUntil(std::string_view awaited, const std::function<bool()>& condition,
                                                   std::chrono::milliseconds deadline)
{
    // What the user asked of the server before is on its way.
    user.sync();
    // Each retry runs the host loop for 5 ms and then checks the condition again, until the
    // deadline.
    return retryUntil(awaited, condition, [this] { hostLoop.run(std::chrono::milliseconds(5)); }, deadline);
}

::testing::AssertionResult CEditorDriver::waitUntilDrawn()
{
    const CWindowRenderer* window = mainWindow();
    if (!window)
        return ::testing::AssertionFailure() << "the editor is not open";
    return waitUntilDrawn(*window);
}

::testing::AssertionResult CEditorDriver::waitUntilDrawn(const CWindowRenderer& window)
{
    // Painted at least once and no dirty area left; a window that has never painted has empty
    // dirty bounds too, hence the count.
    const auto drawn = [&] { return window.getPaintCount() > 0 && window.getDirtyBounds().isEmpty(); };
    ::testing::AssertionResult result = runUntil("the window painted in full", drawn);
    // settle() runs even after a failure, so the server has done the editor's drawing either way;
    // the result is still returned.
    settle();
    return result;
}

bool CEditorDriver::isQuiet(const CView& window)
{
    // A non-empty pending list is a change not yet laid out, which has not made anything dirty, so
    // the paint check alone would call the window quiet too early. The window's area and renderer
    // must be non-null.
    const CLayoutFormulaEngine& engine = window.area->getEngine();
    for (std::int32_t list = 0; list < CLayoutFormulaEngine::kPendingListCount; ++list)
        if (engine.pendingList(list) && engine.pendingList(list)->hasMembers())
            return false;
    const CWindowRenderer& renderer = *window.getWindow();
    return renderer.getPaintCount() > 0 && renderer.getDirtyBounds().isEmpty();
}

void CEditorDriver::moveTo(CScreenPoint point)
{
    user.movePointer(point.first, point.second);
    settle();
}

void CEditorDriver::press(std::uint8_t button)
{
    user.button(button, true);
    settle();
}

void CEditorDriver::release(std::uint8_t button)
{
    user.button(button, false);
    settle();
}

void CEditorDriver::clickAt(CScreenPoint point, std::uint8_t button) { clickAt(point, button, [] {}, [] {}); }

void CEditorDriver::clickAt(CScreenPoint point, std::uint8_t button, const std::function<void()>& beforePress,
                            const std::function<void()>& onPress)
{
    moveTo(point);
    // lastClick starts at (-1000, -1000) with button 0, so the first click never waits. With a
    // last click of button 1 at (100, 100) and this one at (103, 104), the distance is 5; if that
    // is within the limit, the thread sleeps until the last time plus the limit, and a time
    // already past returns at once.
    if (const CX11Platform* display = editorDisplay()) {
        const CClickCounter& clicks = display->clickCounter();
        if (button == lastClick.button
            && std::hypot(point.first - lastClick.point.first, point.second - lastClick.point.second)
                <= clicks.distanceLimit())
            std::this_thread::sleep_until(lastClick.time + std::chrono::duration<double>(clicks.secondsLimit()));
    }
    beforePress();
    press(button);
    // The time is taken after the press has been handled, so the next click's wait counts from the
    // press.
    lastClick = { point, button, std::chrono::steady_clock::now() };
    onPress();
    release(button);
}

void CEditorDriver::doubleClickAt(CScreenPoint point, const std::function<void(int press)>& onPress)
{
    // The first click goes through clickAt and waits out any earlier click; the second press and
    // release skip clickAt and its wait, so they fall within the double-click time.
    clickAt(point, 1, [] {}, [&] { onPress(1); });
    press();
    onPress(2);
    release();
    // Taken after the second release, so a following click at the same point waits the
    // double-click time out again.
    lastClick.time = std::chrono::steady_clock::now();
}

void CEditorDriver::dragBy(CScreenPoint from, std::int16_t dx, std::int16_t dy, int steps,
                           CTestWindowManager* windowManager)
{
    // A window manager that reads a drag only after its release (on a busy machine) starts
    // the move at the last step and ends it at once with the release: the window stays.
    const auto answered = [&] {
        if (windowManager)
            settleWithWindowManager(windowManager);
    };
    moveTo(from);
    press();
    // The click counter counts the drag's press where it began.
    lastClick = { from, 1, std::chrono::steady_clock::now() };
    answered();
    for (int step = 1; step <= steps; ++step) {
        // Integer steps end exactly at the target: dx 25 over 10 steps gives 2, 5, 7 and so on up
        // to 25. steps of 0 or less moves nothing and releases at `from`.
        moveTo({ std::int16_t(from.first + dx * step / steps), std::int16_t(from.second + dy * step / steps) });
        answered();
    }
    release();
}

void CEditorDriver::tap(std::uint32_t keysym)
{
    user.tap(keysym);
    settle();
}

void CEditorDriver::type(std::initializer_list<std::uint32_t> keysyms)
{
    // Every key goes out before one settle(), so the editor may handle them together.
    for (const std::uint32_t keysym : keysyms)
        user.tap(keysym);
    settle();
}

// The view must be a CAudioWrapperVST3Editor; the static_cast does not check it.
CObject* CEditorDriver::uiRoot() const { return static_cast<CAudioWrapperVST3Editor&>(view).getUIRoot(); }

CView* CEditorDriver::viewAt(const std::string& path) const
{
    CObject* root = uiRoot();
    // Null when there is no tree, nothing at the path, or something there that is not a view.
    return root ? dynamic_cast<CView*>(root->findObjectByPath(CString(path.c_str()))) : nullptr;
}

CWindowRenderer* CEditorDriver::mainWindow() const
{
    return static_cast<CAudioWrapperVST3Editor&>(view).getWindowRenderer();
}

bool CEditorDriver::takesKeys(const CView& shown) const
{
    CWindowRenderer* window = mainWindow();
    const CObject* root = uiRoot();
    if (!window || !root)
        return false;
    // The focused view is found by the name kept in the window's shared data; a view inside the
    // shown one counts by its place under the shown view's full name.
    const CObject* focus = root->findObjectByPath(window->sharedData.get()->getKeyFocusViewName());
    return focus && (focus == &shown || focus->isInside(shown.getFullName()));
}

::testing::AssertionResult CEditorDriver::openForTyping(const CView& field)
{
    clickAt(centreOf(field));
    // The field's content window is taken once, before the wait; both the editor's key focus and
    // the server's input focus must reach it.
    const xcb_window_t content = contentOf(&field);
    ::testing::AssertionResult open
        = runUntil("the field open for typing", [&] { return takesKeys(field) && user.inputFocus() == content; });
    if (!open) {
        CWindowRenderer* window = mainWindow();
        // On failure the message gives where the keys go instead and both X windows, to tell the
        // editor's focus from the server's.
        open << "; the keys go to \""
             << (window ? str(window->sharedData.get()->getKeyFocusViewName()) : std::string("no editor")) << "\", the server's input focus is on window "
             << user.inputFocus() << " and the field's is " << content;
    }
    return open;
}

xcb_window_t CEditorDriver::hostWindow() const
{
    const CWindowRenderer* window = mainWindow();
    const CPlatformView* content = window ? window->getContentView() : nullptr;
    const auto* host = content ? dynamic_cast<const CX11HostWindow*>(content->window()) : nullptr;
    // Any missing link (no main window, no content view, a window that is not a host window) gives
    // 0.
    return host ? host->hostWindow() : 0;
}

xcb_rectangle_t CEditorDriver::frameOf(xcb_window_t window) const { return zel::test::frameOf(user.connection(), window); }

xcb_rectangle_t CEditorDriver::screenRectOf(xcb_window_t window) const
{
    xcb_connection_t* conn = user.connection();
    xcb_rectangle_t rect = frameOf(window);
    // Window origin (0, 0) is translated into root coordinates, which counts every frame around
    // it; when the reply fails, x and y stay relative to the parent. The size always comes from
    // frameOf.
    if (xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            conn, xcb_translate_coordinates(conn, window, user.root(), 0, 0), nullptr)) {
        rect.x = origin->dst_x;
        rect.y = origin->dst_y;
        std::free(origin);
    }
    return rect;
}

xcb_window_t CEditorDriver::parentOf(xcb_window_t window) const
{
    xcb_connection_t* conn = user.connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    // XCB_NONE when the query fails; the reply is freed either way, and free(nullptr) does
    // nothing.
    const xcb_window_t found = tree ? tree->parent : xcb_window_t(XCB_NONE);
    std::free(tree);
    return found;
}

xcb_window_t CEditorDriver::topLevelOf(xcb_window_t window) const
{
    // Climbs until the parent is the root: content inside a frame gives the frame, and a window
    // directly under the root gives itself.
    for (xcb_window_t up = parentOf(window); up != XCB_NONE && up != user.root(); up = parentOf(up))
        window = up;
    return window;
}

xcb_window_t CEditorDriver::nativeOf(const CView* root)
{
    const CWindowRenderer* window = root ? root->getWindow() : nullptr;
    const CPlatformView* content = window ? window->getContentView() : nullptr;
    const CX11Platform* display = editorDisplay();
    // The X window of the platform window, where contentOf below takes the content view's own X
    // window.
    return content && content->window() && display ? display->nativeWindow(*content->window()) : 0;
}

xcb_window_t CEditorDriver::contentOf(const CView* root)
{
    const CWindowRenderer* window = root ? root->getWindow() : nullptr;
    const CPlatformView* content = window ? window->getContentView() : nullptr;
    const CX11Platform* display = editorDisplay();
    return content && display ? display->nativeWindow(*content) : 0;
}

bool CEditorDriver::isShown(xcb_window_t window) const
{
    xcb_connection_t* conn = user.connection();
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    // Viewable means mapped with every ancestor mapped; a failed query counts as not shown.
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

CScreenPoint CEditorDriver::onScreen(const CView& shown, double x, double y) const
{
    const CWindowRenderer* window = shown.getWindow();
    const xcb_window_t native = window ? contentOf(window->getRootViewOfWindow()) : 0;
    EXPECT_NE(native, 0u) << str(shown.getFullName()) << " is in no window on the screen";
    if (!native)
        return { 0, 0 };
    const xcb_rectangle_t origin = screenRectOf(native);
    // Layout pixels become screen points: with a scale of 2, x = 101 gives 50.5, which lround
    // takes to 51, added to the window's screen origin.
    const double toPoints = 1.0 / window->getPixelScale();
    return { std::int16_t(origin.x + std::lround(x * toPoints)), std::int16_t(origin.y + std::lround(y * toPoints)) };
}

CScreenPoint CEditorDriver::centreOf(const CView& shown) const
{
    // The part of the view its window shows, else its box.
    const CLayoutRect& clip = shown.area ? shown.area->getDeliveredClip() : shown.getLastTotal();
    const CLayoutRect& box = clip.isEmpty() ? shown.getLastTotal() : clip;
    return onScreen(shown, box.x + box.width / 2, box.y + box.height / 2);
}

CScreenPoint CEditorDriver::pointOf(const CView& shown, double across, double down) const
{
    const CLayoutRect& box = shown.getLastTotal();
    return onScreen(shown, box.x + box.width * across, box.y + box.height * down);
}

CScreenPoint CEditorDriver::centreOfRow(CTextView& list, std::int32_t row) const
{
    const CLayoutRect& box = list.getLastTotal();
    const CTextParagraph& paragraph = list.getWrapper().getParagraph(row);
    // The paragraph's y is relative to the list's box, so the row's centre is the box top plus its
    // middle.
    return onScreen(list, box.x + box.width / 2, box.y + paragraph.y + paragraph.height / 2);
}

CScreenPoint CEditorDriver::centreOf(const std::string& path) const
{
    const CView* found = viewAt(path);
    EXPECT_NE(found, nullptr) << "no view " << path;
    return found ? centreOf(*found) : CScreenPoint { 0, 0 };
}

COpenedWindow CEditorDriver::openFrom(const std::string& path)
{
    CView* opener = viewAt(path);
    EXPECT_NE(opener, nullptr) << "no view " << path;
    return opener ? openFrom(*opener) : COpenedWindow {};
}

COpenedWindow CEditorDriver::openFrom(const CView& opener)
{
    clickAt(centreOf(opener));
    COpenedWindow opened;
    EXPECT_TRUE(runUntil("the window of " + str(opener.getFullName()) + " to show", [&] {
        // Polled again on each check, so the newest root view the opener made is taken once it
        // appears.
        opened.root = windowOpenedBy<CView>(opener);
        opened.native = nativeOf(opened.root);
        return opened.native && isShown(opened.native);
    }));
    // On time-out the result is empty; otherwise the wait goes on until the new window has painted
    // in full.
    if (!opened)
        return {};
    EXPECT_TRUE(waitUntilDrawn(*opened.root->getWindow()));
    return opened;
}

COpenedWindow CEditorDriver::openSettings() { return openFrom("ui.main-window.settings-button"); }

::testing::AssertionResult CEditorDriver::closeSettings()
{
    const CView* button = viewAt("ui.main-window.settings-button");
    if (!button)
        return ::testing::AssertionFailure() << "no settings button";
    clickAt(centreOf(*button));
    // Closed once the button holds no child that is a root view.
    return runUntil("the settings window to close", [&] { return !windowOpenedBy(*button); });
}

COpenedWindow CEditorDriver::openColourEditor(const COpenedWindow& settings)
{
    // Looked up under the settings window's root view; an empty settings window gives an empty
    // result without a click.
    auto* edit = settings ? dynamic_cast<CView*>(settings.root->findObjectByPath(CString(".uicolor-editor-button")))
                          : nullptr;
    return edit ? openFrom(*edit) : COpenedWindow {};
}

void CEditorDriver::moveBelowTheEditor(xcb_window_t window)
{
    const xcb_rectangle_t host = screenRectOf(hostWindow());
    // 8 pixels below the host's bottom: a host at y 100 and 300 high puts the window at y 408.
    const std::int16_t x = host.x, y = std::int16_t(host.y + host.height + 8);
    const std::uint32_t position[] = { std::uint32_t(x), std::uint32_t(y) };
    xcb_configure_window(user.connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    // A window manager moves it in its own time, with the frame it put around it.
    EXPECT_TRUE(runUntil("the window to move below the editor", [&] {
        const xcb_rectangle_t now = screenRectOf(window);
        // A manager's frame can push the window lower or shift it a little, so any y at or below
        // the target and an x within 20 are taken as moved.
        return now.y >= y && std::abs(now.x - x) < 20;
    }));
    settle();
}

CHeadlessFramebuffer CEditorDriver::picture(xcb_window_t window, const std::string& name)
{
    return picture(screenRectOf(window), name);
}

CHeadlessFramebuffer CEditorDriver::picture(xcb_rectangle_t rect, const std::string& name)
{
    // Only what lies on the screen can be read.
    const int screenWidth = int(frameOf(user.root()).width), screenHeight = int(frameOf(user.root()).height);
    // Clamped to the screen: a rect at x -10 and 100 wide gives left 0 and right 90, a 90-pixel
    // grab.
    const int left = std::max<int>(rect.x, 0), top = std::max<int>(rect.y, 0);
    const int right = std::min(rect.x + int(rect.width), screenWidth);
    const int bottom = std::min(rect.y + int(rect.height), screenHeight);
    CHeadlessFramebuffer shot;
    // The grab is taken from the root, so windows over the area show; a rect wholly off screen, or
    // a failed grab, gives an empty picture and a note, not a failure.
    if (right <= left || bottom <= top
        || !user.grab(user.root(), std::int16_t(left), std::int16_t(top), std::uint16_t(right - left),
                      std::uint16_t(bottom - top), shot)) {
        std::cerr << "no picture " << name << ": it is not on the screen\n";
        return {};
    }
    leavePicture(windowTestOutputFolder() + "/" + name + ".png", shot);
    return shot;
}

} // namespace zel::test
