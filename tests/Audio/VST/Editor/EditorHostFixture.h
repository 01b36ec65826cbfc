#pragma once

// A host on a private X server with the product in this process: its windows for the editor,
// the user's pointer and keyboard through XTest, stand-ins for the programs the editor starts,
// and what the tree of an open editor shows.

#include "EditorTestSupport.h"
#include "Core/AppData.h"
#include "Platform/X11/TestWindowManager.h"
#include "Platform/X11/X11EventThread.h"
#include "Platform/X11/X11TestSupport.h"
#include "Platform/X11/XvfbServer.h"
#include "support/StandInProgram.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {
class CView;
}

namespace zel::test {

// The host's windows for the editor sit at (kHostWindowX, kHostWindowY) of the screen.
inline constexpr std::int16_t kHostWindowX = 20;
inline constexpr std::int16_t kHostWindowY = 20;

// The children of a window, as the server has them now.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window);
// Its children that are mapped and viewable, in stacking order.
std::vector<xcb_window_t> shownChildrenOf(xcb_connection_t* connection, xcb_window_t window);
// Where a window sits in its parent, and its size.
xcb_rectangle_t frameOf(xcb_connection_t* connection, xcb_window_t window);
// A window's size and place as a failure tells them: "640x480 at 20,20".
std::string placeText(const xcb_rectangle_t& r);
// The two rectangles (the server's, or the layout's) share a point.
template <typename Rect>
bool overlap(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// A window manager has taken the window on: it says so in WM_STATE.
bool isManaged(CX11TestClient& client, xcb_window_t window);

// A view of the open editor's tree found by its path, or null (a test failure).
CView* viewOf(IPlugView& view, const char* path);

// The centre of a view of the open editor, found by its path in the tree, on the screen.
std::pair<std::int16_t, std::int16_t> centreOf(IPlugView& view, const char* path);

// The id of the controller's first parameter whose title starts with the text (a test failure
// when none does).
ParamID parameterIdByTitle(IEditController& controller, std::u16string_view title);

// An entry of the user's app data (a block of the tag) as it was when the guard was made,
// written back at the end of its scope: a test that changes the stored banks or the colours
// leaves them as it found them for the tests after it.
class CAppDataEntryGuard {
public:
    explicit CAppDataEntryGuard(const char* name, std::uint32_t tag = kAppDataList) : entry(name), tag(tag)
    {
        appDataLocal.readData(entry, stored, tag, kMaxStreamBlock, false);
    }
    ~CAppDataEntryGuard() { appDataLocal.writeData(entry, stored, nullptr, tag); }
    CAppDataEntryGuard(const CAppDataEntryGuard&) = delete;
    CAppDataEntryGuard& operator=(const CAppDataEntryGuard&) = delete;
    const CString& name() const { return entry; }

private:
    CString entry;
    std::uint32_t tag;
    CByteBuffer stored;
};

// How a host made by CXEmbedSocketStandIn::makeGtkHost minds its socket's focus.
struct CGtkHostWays {
    // A press on the host's own controls gives them the host's focus: the socket's client hears
    // XEMBED_FOCUS_OUT with the press's time, as GTK's sockets tell it, and the host passes no
    // keys on until the client asks for the keyboard again. A host that speaks no focus
    // messages says nothing.
    bool tellsFocusOut = true;
    // The host keeps the keyboard on its focus window, as the protocol's embedders may, and
    // passes the keys on: it answers the client's request for the keyboard by giving it there,
    // with the request's time, and takes it back with that time whenever it leaves (a few times
    // at most: a client that fought it would never stop).
    bool keepsTheKeyboard = false;
};

// The embedding side of a host that speaks XEmbed, as the VST SDK's editor host and GTK's
// sockets do, on a connection and a thread of its own: each window made in a host window it
// watches is taken for the client, asked for _XEMBED_INFO, told that it is embedded and given
// the host window's size. A second window in the host's, or one without _XEMBED_INFO, is an
// error of the protocol that ends such a host.
class CXEmbedSocketStandIn {
public:
    explicit CXEmbedSocketStandIn(const char* display);
    ~CXEmbedSocketStandIn();
    CXEmbedSocketStandIn(const CXEmbedSocketStandIn&) = delete;
    CXEmbedSocketStandIn& operator=(const CXEmbedSocketStandIn&) = delete;

    // From now on (before the editor is attached to it).
    void watch(xcb_window_t hostWindow);
    // The errors of the protocol so far, once every event the server sent before the call has
    // been handled.
    std::vector<std::string> errors();

    // --- The ways of GTK hosts, taken on from the call on (before the editor is attached)

    // Every key that reaches a host window goes on to its client, sent (XSendEvent) as GTK's
    // sockets pass on the keys of their window, whoever sent it; the presses of the host's own
    // shortcuts (keysyms) it takes for itself, as a host that offers its shortcuts first does.
    void passKeysOn(const std::vector<std::uint32_t>& shortcuts = {});
    // XEMBED_FOCUS_IN right after XEMBED_EMBEDDED_NOTIFY, whether the host window is shown yet
    // or not.
    void focusOnEmbedding();
    // A host window made as GTK makes one, shown at once: a top-level window that the window
    // manager gives the keyboard by WM_TAKE_FOCUS, which the host hands to a focus window of its
    // own in it, and in it, below a strip of the host's own controls, the socket the editor is
    // embedded in (returned, watched). A socket that its client asks for the keyboard
    // (XEMBED_REQUEST_FOCUS) answers XEMBED_FOCUS_IN.
    xcb_window_t makeGtkHost(std::uint16_t width, std::uint16_t height, CGtkHostWays ways = {});
    // The host's focus window, and the height of its strip of controls above the socket.
    xcb_window_t focusWindow() const noexcept { return gtkFocusWindow; }
    static constexpr std::uint16_t kGtkControlsHeight = 24;
    // Hands the keyboard to the focus window, with the time of the window manager's last
    // WM_TAKE_FOCUS: as a host whose loop gets to that message after the editor has handled the
    // click it came with. False when no WM_TAKE_FOCUS waits.
    bool answerTakeFocus();

    // Keys that reached the host's windows and those it passed on, and the editor's requests for
    // the keyboard, once every event the server sent before the call has been handled.
    struct CTraffic {
        int keysReceived = 0;
        int keysPassedOn = 0;
        int focusRequests = 0;
        int keyboardTakenBack = 0; // by a host that keeps the keyboard
    };
    CTraffic traffic();

private:
    void handle(const xcb_generic_event_t& event);
    void takeClient(xcb_window_t hostWindow, xcb_window_t window);
    void passOn(const xcb_key_press_event_t& key);
    // The GTK host's ways with a press on its controls, a request for the keyboard and its loss.
    void pressOnControls(const xcb_button_press_event_t& press);
    void requestFocus(xcb_window_t hostWindow, xcb_timestamp_t time);
    void focusWindowLeft(const xcb_focus_out_event_t& focus);

    CX11TestClient client;
    xcb_atom_t infoAtom;
    xcb_atom_t xembedAtom;
    xcb_atom_t takeFocusAtom;
    xcb_window_t gtkTopLevel = XCB_NONE;
    xcb_window_t gtkFocusWindow = XCB_NONE;
    xcb_window_t gtkSocket = XCB_NONE;
    std::mutex mutex; // guards what follows, shared with the thread
    std::vector<std::string> found;
    std::map<xcb_window_t, xcb_window_t> clients; // of each host window watched; 0 for none
    std::uint32_t hostEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY; // selected on host windows
    bool keysPassed = false;
    std::vector<xcb_keycode_t> shortcutKeys;
    bool focusOnEmbed = false;
    std::optional<xcb_timestamp_t> takeFocusTime; // of a WM_TAKE_FOCUS not answered yet
    CGtkHostWays gtkWays;
    bool socketFocused = true; // the GTK host's focus is on its socket, not its own controls
    std::optional<xcb_timestamp_t> keptSince; // the time a host that keeps the keyboard took it with
    CTraffic counted;
    CX11EventThread events; // last: it stops before what it uses goes
};

// A private X server with the host's window for the editor, on the display the plug-in opens.
class CEditorHostTest : public ::testing::Test {
protected:
    // Every host window the fixture made saw the editor keep to the embedding protocol.
    ~CEditorHostTest() override;
    void SetUp() override;

    // The product in this process, initialised, with the given handler.
    IEditController* makeController(IComponentHandler& componentHandler);
    static void endController(IEditController* controller);

    // The product's controller in this process with a view of its editor, whose frame offers
    // the host's run loop; both are let go with it.
    struct CLocalEditor {
        ~CLocalEditor();
        IEditController* controller = nullptr;
        IPlugView* view = nullptr;
        CTestRunLoop hostLoop;
        CTestFrame frame { &hostLoop };
    };
    // With `componentHandler` the host hears the editor's edits there instead of in `handler`.
    bool makeLocalEditor(CLocalEditor& editor, IComponentHandler* componentHandler = nullptr);

    // A host window of the editor's size, with the embedding side of XEmbed.
    xcb_window_t parentFor(IPlugView& view, std::uint32_t eventMask = 0);
    // Takes the editor out of its host window as a host closes it, once the X11 back end it ran
    // on has seen no protocol error.
    static void removeEditor(IPlugView& view);
    static void removeEditor(CLocalEditor& editor) { removeEditor(*editor.view); }

    static void* handleOf(xcb_window_t window) { return reinterpret_cast<void*>(std::uintptr_t(window)); }

    // The session's settings manager, as a user's desktop runs one, gives this double-click time;
    // the editor reads it as it opens.
    void setDoubleClickTime(std::uint32_t milliseconds);

    // Starts openbox on the private server, as a user's desktop runs a window manager: the test
    // is skipped without openbox installed, and fails when it does not start.
    void startWindowManager();

    // The programs the editor starts, played by stand-ins that cancel unless a test answers
    // otherwise: no test shows the machine's own file dialog or browser.
    CStandInProgram fileDialog { "zenity" };
    CStandInProgram browser { "xdg-open" };
    // The server's first screen, as Xvfb takes it; a test sets another before SetUp.
    std::string screenSize = "1024x768x24";
    std::unique_ptr<CXvfbServer> server;
    std::unique_ptr<CX11TestClient> user;
    std::unique_ptr<CXEmbedSocketStandIn> socket;
    std::unique_ptr<CTestWindowManager> windowManager;
    CAcceptingComponentHandler handler;
};

} // namespace zel::test
