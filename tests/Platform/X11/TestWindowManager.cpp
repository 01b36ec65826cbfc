#include "TestWindowManager.h"

#include "X11TestSupport.h"
#include "XvfbServer.h"
#include "support/TestFolder.h"
#include "support/Waiting.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace zel::test {
namespace {

// Focus goes to new windows and to a clicked one, not after the pointer; the title bar holds
// the title and a close button at its right end, and moves the window when dragged; Alt with
// the left button moves a window from anywhere in it and with the right one resizes it, as
// openbox's own configuration has it; no menus, no keys of its own.
constexpr const char* kConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>LC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <mouse>
    <dragThreshold>2</dragThreshold>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
      <mousebind button="A-Right" action="Drag"><action name="Resize"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// Whether a window manager owns the screen's selection and has said so on the root window.
bool managesTheScreen(xcb_connection_t* conn, xcb_window_t root)
{
    const auto atom = [&](const char* name) { return internAtom(conn, name); };
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom("WM_S0")), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (!owned)
        return false;
    xcb_get_property_reply_t* check = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool announced = check && xcb_get_property_value_length(check) == 4;
    std::free(check);
    return announced;
}

bool hasWmState(xcb_connection_t* conn, xcb_window_t window)
{
    const xcb_atom_t state = internAtom(conn, "WM_STATE");
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, state, state, 0, 2), nullptr);
    const bool managed = reply && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    return managed;
}

} // namespace

CTestWindowManager::CTestWindowManager(const char* display)
{
    home = makeTestFolder("zel-wm");
    const std::string configuration = (home / "rc.xml").string();
    std::ofstream(configuration) << kConfiguration;

    child = startTiedProgram({ "openbox", "--sm-disable", "--config-file", configuration },
                             { std::string("DISPLAY=") + display, "HOME=" + home.string(),
                               "XDG_CONFIG_HOME=" + home.string(), "XDG_CACHE_HOME=" + home.string(),
                               "XDG_DATA_HOME=" + home.string(), "PATH=/usr/bin:/bin" });
    if (child < 0) {
        failure = "no process";
        return;
    }

    conn = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(conn)) {
        failure = "no connection to the display";
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    // A long limit: only an openbox that hangs reaches it, a loaded machine starts it slowly.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!(ready = managesTheScreen(conn, root)) && std::chrono::steady_clock::now() < until) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = -1; // gone, and reaped
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ready) {
        failure = child > 0 ? "openbox did not take the screen" : "openbox stopped at its start";
        return;
    }

    // Openbox takes the screen before it reads its events, and drops the requests to map a
    // window that come meanwhile: a window of ours mapped until it frames one says it is
    // ready for the test's windows.
    const xcb_window_t probe = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    ready = false;
    while (!ready && std::chrono::steady_clock::now() < until) {
        xcb_map_window(conn, probe);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!(ready = hasWmState(conn, probe)) && std::chrono::steady_clock::now() < retry)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_destroy_window(conn, probe);
    if (!ready) {
        failure = "openbox frames no window";
        return;
    }
    asker = xcb_generate_id(conn);
    const std::uint32_t events[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, asker, root, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
    requestExtents = internAtom(conn, "_NET_REQUEST_FRAME_EXTENTS");
    frameExtents = internAtom(conn, "_NET_FRAME_EXTENTS");
}

CTestWindowManager::~CTestWindowManager()
{
    if (conn)
        xcb_disconnect(conn);
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    std::error_code ignored;
    if (!home.empty())
        std::filesystem::remove_all(home, ignored);
}

::testing::AssertionResult CTestWindowManager::roundTrip()
{
    if (!started())
        return ::testing::AssertionFailure() << "no window manager: " << failure;
    // The manager answers the request by setting the property, which it does in turn with
    // the events before it.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = asker;
    message.type = requestExtents;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
    const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const bool answered = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && property->window == asker
                && property->atom == frameExtents;
            std::free(event);
            if (answered)
                return ::testing::AssertionSuccess();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(conn))
            return ::testing::AssertionFailure()
                << "waited " << kWaitDeadline.count() << " ms for the window manager's answer";
        pollfd readable { xcb_get_file_descriptor(conn), POLLIN, 0 };
        ::poll(&readable, 1, int(left.count()));
    }
}

} // namespace zel::test
