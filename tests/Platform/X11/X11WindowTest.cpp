/*
 * Tests the X11 back end's windows against an Xvfb of their own, with the test client acting as
 * the host application, another client or a window manager. Each test creates platform windows, or
 * embeds a recording view in a host window. It then checks what the server really shows through
 * placement(), which joins a window's size, its origin in root coordinates and its attributes.
 * Platform frames are bottom-up on a 1024 x 768 screen and X is top-down, so an expected top edge
 * is 768 - y - height. Later tests cover hosts that are missing, destroyed, or lost along with the
 * whole server.
 */
#include "X11TestSupport.h"

#include "Core/RunLoop.h"
#include "Platform/PlatformWindow.h"
#include "support/LogCapture.h"

#include <poll.h>

#include <cstring>

namespace zel::test {
namespace {

// The server's view of one window, compared field by field through the defaulted ==; it stays all
// zero when any query behind it fails.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    bool overrideRedirect = false;
    bool viewable = false;
    bool operator==(const Placement&) const = default;
};

class X11Windows : public X11Test {
protected:
    // Where the server shows a window, in root coordinates.
    Placement placement(xcb_window_t window)
    {
        xcb_connection_t* conn = client->connection();
        Placement p;
        // Three separate requests on the client's connection; any reply may be null, and then the
        // zero Placement is returned so the comparison fails instead of reading a null reply.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
        // Translating the window's (0, 0) to the root gives its screen origin even when it is
        // nested in a host or a frame window.
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            conn, xcb_translate_coordinates(conn, window, client->root(), 0, 0), nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        if (geometry && origin && attributes)
            p = { origin->dst_x, origin->dst_y, geometry->width, geometry->height,
                  attributes->override_redirect != 0, attributes->map_state == XCB_MAP_STATE_VIEWABLE };
        std::free(geometry);
        std::free(origin);
        std::free(attributes);
        return p;
    }
};

// Lets gtest print a Placement in failure messages; it sits in the same namespace so
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << p.x << "," << p.y << " " << p.width << "x" << p.height << (p.overrideRedirect ? " override" : "")
               << (p.viewable ? " viewable" : "");
}

TEST_F(X11Windows, PopupIsAnOverrideRedirectWindowPlacedInRootCoordinates)
{
    // Every conversion below assumes this 1024 x 768 screen.
    EXPECT_EQ(platform->screen(0).frame, (CPlatformRect { 0.0, 0.0, 1024.0, 768.0 }));
    auto* popup = new CPlatformWindow;
    popup->setReleasedWhenClosed(true);
    // Screen space is bottom-up: top edge 200 pixels below the root's top.
    popup->initWithContentRect({ 300.0, 768.0 - 200.0 - 100.0, 150.0, 100.0 }, kWindowStyleBorderless);
    popup->setLevel(kWindowLevelPopUpMenu);
    popup->orderFront();
    settle();
    const xcb_window_t window = platform->nativeWindow(*popup);
    const xcb_window_t content = platform->nativeWindow(*popup->contentView());
    // Content rect y 468 with height 100 gives top 768 - 468 - 100 = 200. The borderless content
    // window covers the same root area, but only the top-level window is override-redirect.
    EXPECT_EQ(placement(window), (Placement { 300, 200, 150, 100, true, true }));
    EXPECT_EQ(placement(content), (Placement { 300, 200, 150, 100, false, true }));

    // y 398 with height 120 gives top 768 - 398 - 120 = 250.
    popup->setFrame({ 400.0, 768.0 - 250.0 - 120.0, 160.0, 120.0 }, true);
    settle();
    EXPECT_EQ(placement(window), (Placement { 400, 250, 160, 120, true, true }));
    EXPECT_EQ(placement(content), (Placement { 400, 250, 160, 120, false, true }));
    popup->orderOut();
    settle();
    // After orderOut the server no longer reports the window as viewable.
    EXPECT_FALSE(placement(window).viewable);
    popup->close();
}

TEST_F(X11Windows, ManagedWindowClosesWhenTheWindowManagerAsks)
{
    // The destructor raises the flag, so the test can see that the close asked for by the window
    // manager released the window.
    struct CountedWindow : CPlatformWindow {
        explicit CountedWindow(bool& gone) : gone(gone) {}
        ~CountedWindow() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    auto* window = new CountedWindow(gone);
    window->setReleasedWhenClosed(true);
    window->initWithContentRect({ 50.0, 300.0, 200.0, 100.0 }, kWindowStyleMiniaturizable);
    window->makeKeyAndOrderFront();
    settle();
    const xcb_window_t id = platform->nativeWindow(*window);
    // Content y 300 and height 100 give top 768 - 400 = 368.
    EXPECT_EQ(placement(id), (Placement { 50, 768 - 400, 200, 100, false, true }));

    xcb_connection_t* conn = client->connection();
    // Interns with only_if_exists 0, so the atom is created if the server lacks it.
    const auto atom = [conn](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    // The window manager's close request: a 32-bit WM_PROTOCOLS message whose first datum is
    // WM_DELETE_WINDOW.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    // With no event mask the sent event goes to the client that created the window, which is the
    // back end.
    xcb_send_event(conn, 0, id, 0, reinterpret_cast<const char*>(&message));
    settle();
    EXPECT_TRUE(gone);
}

TEST_F(X11Windows, AWindowMovedByOthersIsFollowedAndItsOwnMovesStand)
{
    auto* window = new CPlatformWindow;
    window->setReleasedWhenClosed(true);
    window->initWithContentRect({ 50.0, 300.0, 200.0, 100.0 }, kWindowStyleMiniaturizable);
    window->makeKeyAndOrderFront();
    settle();
    const xcb_window_t id = platform->nativeWindow(*window);

    // Moves of its own in a row: the server's notices of the earlier ones do not take it back.
    for (double x : { 60.0, 70.0, 80.0 })
        window->setFrame({ x, 300.0, 200.0, 100.0 }, true);
    settle();
    EXPECT_EQ(window->frame(), (CPlatformRect { 80.0, 300.0, 200.0, 100.0 }));
    EXPECT_EQ(placement(id), (Placement { 80, 768 - 400, 200, 100, false, true }));

    // Moved by another client, as a window manager does for the user: clicks and child
    // windows need the frame where the window is.
    const std::uint32_t position[] = { 500, 40 };
    // Top 40 with height 100 makes the bottom-up y 768 - 40 - 100 = 628, as checked next.
    xcb_configure_window(client->connection(), id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    settle();
    EXPECT_EQ(window->frame(), (CPlatformRect { 500.0, 768.0 - 40.0 - 100.0, 200.0, 100.0 }));
    EXPECT_EQ(placement(id), (Placement { 500, 40, 200, 100, false, true }));

    // In a window manager's frame: the server's own notices are relative to the frame and are
    // not positions; the manager's sent notice gives the root position.
    xcb_connection_t* conn = client->connection();
    // A parent window of the kind a window manager makes, at (300, 200) on the root.
    const xcb_window_t wmFrame = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, wmFrame, client->root(), 300, 200, 200, 124, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn, wmFrame);
    // The reparent and the configure both make real ConfigureNotify events with frame-relative
    // positions (0, 20) and (0, 24); the check below shows the frame stays at 500, 628.
    xcb_reparent_window(conn, id, wmFrame, 0, 20);
    const std::uint32_t inFrame[] = { 0, 24 };
    xcb_configure_window(conn, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, inFrame);
    settle();
    EXPECT_EQ(window->frame(), (CPlatformRect { 500.0, 768.0 - 40.0 - 100.0, 200.0, 100.0 }));
    // A synthetic notice with root coordinates: the frame top 200 plus 24 gives y 224, so the
    // frame becomes 300, 768 - 224 - 100 = 444.
    xcb_configure_notify_event_t notice {};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = notice.window = id;
    notice.x = 300;
    notice.y = 224;
    notice.width = 200;
    notice.height = 100;
    xcb_send_event(conn, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
    settle();
    EXPECT_EQ(window->frame(), (CPlatformRect { 300.0, 768.0 - 224.0 - 100.0, 200.0, 100.0 }));
    window->close();
    // The window is closed first, then the frame is destroyed; settle lets both finish so no X
    // error is left behind.
    xcb_destroy_window(conn, wmFrame);
    settle();
}

TEST_F(X11Windows, HostMovesAndResizesAreFollowed)
{
    CRecordingView& view = embed({ 20.0, 30.0, 200.0, 120.0 });
    CPlatformWindow* host = view.window();
    ASSERT_TRUE(host);
    // Host at (100, 80), 320 x 200, gives bottom-up y 768 - 80 - 200 = 488.
    EXPECT_EQ(host->frame(), (CPlatformRect { kHostX, 768.0 - kHostY - kHostHeight, kHostWidth, kHostHeight }));
    // x, y, width, height in the order the value mask lists them.
    const std::uint32_t values[] = { 150, 90, 320, 260 };
    xcb_configure_window(client->connection(), hostWindow,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    settle();
    EXPECT_EQ(host->frame(), (CPlatformRect { 150.0, 768.0 - 90.0 - 260.0, 320.0, 260.0 }));
    // The view keeps its distance from the top edge, as X keeps a child's, and its frame says so.
    EXPECT_EQ(placement(platform->nativeWindow(view)),
              (Placement { 150 + 20, 90 + kHostHeight - 150, 200, 120, false, true }));
    EXPECT_EQ(view.frame(), (CPlatformRect { 20.0, 30.0 + 260.0 - kHostHeight, 200.0, 120.0 }));
}

TEST_F(X11Windows, MissingOrVanishingHostWindowsFailCleanly)
{
    CLogCapture log;
    // An id no client created, and then null; neither may yield a view.
    EXPECT_EQ(platform->hostView(reinterpret_cast<void*>(std::uintptr_t(0x7ffffe))), nullptr);
    EXPECT_EQ(platform->hostView(nullptr), nullptr);
    // Ids of things that are no windows to draw in: a pixmap, an input-only window.
    xcb_connection_t* conn = client->connection();
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    // A 24-bit pixmap: an id of the right kind of number but not a window.
    xcb_create_pixmap(conn, 24, pixmap, client->root(), 4, 4);
    const xcb_window_t inputOnly = xcb_generate_id(conn);
    xcb_create_window(conn, 0, inputOnly, client->root(), 0, 0, 4, 4, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The platform queries on its own connection, so the pixmap and window must exist on the
    // server first.
    client->sync();
    EXPECT_EQ(platform->hostView(reinterpret_cast<void*>(std::uintptr_t(pixmap))), nullptr);
    EXPECT_EQ(platform->hostView(reinterpret_cast<void*>(std::uintptr_t(inputOnly))), nullptr);

    CRecordingView& view = embed({ 0.0, 0.0, 100.0, 100.0 });
    EXPECT_NE(platform->nativeWindow(view), 0u);
    xcb_destroy_window(client->connection(), hostWindow);
    settle();
    // Once the host is destroyed, the view reports no native window.
    EXPECT_EQ(platform->nativeWindow(view), 0u);
    // Nothing the view does afterwards names a window that is gone.
    const std::vector<std::uint8_t> pixels = patternPixels(100, 100);
    view.drawPixels(pixels.data(), 400, 0, 0, 100, 100);
    view.setFrame({ 5.0, 5.0, 90.0, 90.0 });
    view.removeFromSuperview();
    settle();
    const std::vector<std::string> lines = log.lines();
    // In order: the unknown id, null, the pixmap, the input-only window, and the host's
    // destruction. Exactly five lines means the draw, move and removal after that log nothing.
    const char* expected[] = { "does not exist", "gave no window", "does not exist", "cannot hold the editor",
                               "destroyed its window" };
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

TEST_F(X11Windows, LosingTheServerLeavesEverythingQuiet)
{
    CRecordingView& view = embed({ 0.0, 0.0, 100.0, 100.0 });
    const std::vector<std::uint8_t> pixels = patternPixels(100, 100);
    view.painter = [&](CRecordingView& v, const CPlatformRect&) { v.drawPixels(pixels.data(), 400, 0, 0, 100, 100); };
    CLogCapture log;
    // The server's destructor sends SIGTERM and waits for it to exit, so every call after this
    // runs on a dead connection.
    server.reset();
    view.setNeedsDisplay(true);
    platform->dispatchPending();
    platform->dispatchPending();
    platform->warpMouse({ 1.0, 1.0 });
    platform->hideCursor();
    EXPECT_FALSE(platform->isConnected());
    EXPECT_EQ(platform->fileDescriptor(), -1);
    // With no connection, the mouse location falls back to zero rather than keeping the warped
    // point.
    EXPECT_EQ(platform->mouseLocation().x, 0.0);
    view.removeFromSuperview();
    const std::vector<std::string> lines = log.lines();
    // A server going down may still destroy the host's window in front of our eyes.
    ASSERT_GE(lines.size(), 1u);
    ASSERT_LE(lines.size(), 2u);
    EXPECT_NE(lines.back().find("connection to the display broke"), std::string::npos) << lines.back();
}

// The host's loop: the connection's descriptor turns readable when input waits, and one pass
// runs the thread's timers and redraws what they asked for.
TEST_F(X11Windows, HostLoopDrivesTimersAndTheConnection)
{
    // A manual clock puts timer firing under the test's control: advancing 0.03 passes the first
    // 0.025 deadline exactly once.
    CManualClock clock;
    CRunLoop loop(&clock);
    CRecordingView& view = embed({ 0.0, 0.0, 100.0, 100.0 });
    // Draws made while embedding are counted first, so only the timer's redraw is checked.
    const std::size_t draws = view.draws.size();
    CRunLoopTimerRef timer = 0;
    const auto redraw = [](CRunLoopTimerRef, void* v) { static_cast<CRecordingView*>(v)->setNeedsDisplay(true); };
    ASSERT_EQ(loop.installTimer(0.025, 0.025, redraw, &view, timer), 0);
    clock.advance(0.03);
    EXPECT_EQ(platform->runOnce(), 2); // the timer, the redraw
    EXPECT_EQ(view.draws.size(), draws + 1);

    // Host x 10 and y 150 fall inside the view, whose top in the 200-high host is 200 - 0 - 100 =
    // 100, covering rows 100 to 200.
    client->movePointer(kHostX + 10, kHostY + 150);
    client->click(1);
    pollfd watched { platform->fileDescriptor(), POLLIN, 0 };
    // Waits up to 30 s for the first input to make the descriptor readable.
    ASSERT_EQ(poll(&watched, 1, 30000), 1);
    // Up to 100 passes, each waiting at most 20 ms, until both the press and the release have been
    // logged.
    for (int tries = 0; tries < 100 && view.log.size() < 2; ++tries) {
        platform->dispatchPending();
        poll(&watched, 1, 20);
    }
    EXPECT_EQ(kinds(view), (std::vector<std::string> { "mouseDown", "mouseUp" }));
    // The timer is removed before the loop and the view go out of scope.
    loop.removeTimer(timer);
}

TEST_F(X11Windows, CursorHidesAndWarpsOnTheRoot)
{
    embed({ 0.0, 0.0, 100.0, 100.0 });
    platform->hideCursor();
    EXPECT_TRUE(platform->isCursorHidden());
    platform->unhideCursor();
    EXPECT_FALSE(platform->isCursorHidden());
    platform->warpMouse({ 50.0, 60.0 });
    // The server orders requests per connection only: another client sees the pointer moved
    // once a round trip on the platform's connection has come back.
    platform->sync();
    EXPECT_EQ(platform->mouseLocation().x, 50.0);
    EXPECT_EQ(platform->mouseLocation().y, 60.0);
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
        client->connection(), xcb_query_pointer(client->connection(), client->root()), nullptr);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->root_x, 50);
    EXPECT_EQ(pointer->root_y, 60);
    // Replies from xcb are malloc'd and must be freed by the caller.
    std::free(pointer);
}

} // namespace
} // namespace zel::test
