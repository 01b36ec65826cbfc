#pragma once

#include "Platform/ClickCounter.h"
#include "Platform/Platform.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Keyboard.h"
#include "Platform/X11/X11PointerWarps.h"
#include "Platform/X11/X11PressWatch.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zel {

class CX11Clipboard;
class CX11HostWindow;
class CX11ViewPeer;
class CX11WindowPeer;

// The back end on an X server. The editor's content view lives in a child window of the
// host's window (the "ParentWindow" handle is its X window id); other windows are top-level
// windows, popups (borderless windows) override-redirect ones placed in root coordinates.
// Presents go through shared memory when the server can attach it, else through the
// connection; keys through the XKB keymap; the general clipboard is the CLIPBOARD selection.
// X reports top-left coordinates: window frames are converted with the height of the root
// window, view coordinates with the height of the view's parent.
//
// Nothing here waits on its own: the host's run loop watches fileDescriptor() and calls
// dispatchPending() when it is readable, and calls runOnce() on a timer (it pumps the
// thread's CRunLoop). Everything runs on the thread that opened the platform.
class CX11Platform final : public CPlatform {
public:
    // Null, with a line saying that the editor cannot open and why, when there is no usable
    // display (null name: $DISPLAY).
    static std::unique_ptr<CX11Platform> open(const char* displayName = nullptr);
    ~CX11Platform() override;

    // --- CPlatform
    std::unique_ptr<CPlatformViewPeer> createViewPeer(CPlatformView& view) override;
    std::unique_ptr<CPlatformWindowPeer> createWindowPeer(CPlatformWindow& window) override;
    // The handle is an X window id (uintptr_t); null, with a log line, when no such window
    // exists. The view stays valid until the next call or the platform's end.
    CPlatformView* hostView(void* parentHandle) override;
    std::int32_t screenCount() const override { return 1; }
    CPlatformScreen screen(std::int32_t index) const override;
    CPlatformEdges windowManagerFrame(const CPlatformWindow& window) const override;
    CPlatformPoint mouseLocation() const override;
    std::uint32_t pressedMouseButtons() const override;
    std::uint32_t currentKeyModifiers() const override;
    void warpMouse(CPlatformPoint globalPoint) override;
    void associateMouseAndCursor(bool associated) override { mouseAssociated = associated; }
    void hideCursor() override;
    void unhideCursor() override;
    bool dispatchNextEvent(bool wait) override;
    void terminate() override { terminated = true; }
    bool openURL(const CString& url) override;
    CPlatformClipboard& clipboard() override;

    // --- The host's run loop
    // The connection's descriptor: readable when events wait; -1 once the connection broke.
    int fileDescriptor() const noexcept;
    bool isConnected() const noexcept;
    // Handles every event that has arrived, without waiting, then redisplays; returns the
    // number of events and redisplays.
    std::int32_t dispatchPending();
    // The same for the events already read off the connection only.
    std::int32_t dispatchQueued();
    // Pumps the thread's run loop once, then dispatchPending().
    std::int32_t runOnce();
    // Calls drawRect: with the union of its requests on every view that has any, then sends
    // the server what they presented. A view that runs out of memory as it draws draws
    // nothing (logged).
    std::int32_t displayIfNeeded();
    // A round trip: every event the server sent before it is then queued.
    void sync();

    // --- What tests and diagnostics look at
    xcb_connection_t* connection() const noexcept { return display->connection(); }
    const CX11Display& x11Display() const noexcept { return *display; }
    // The X window of a view or window; 0 when it has none.
    std::uint32_t nativeWindow(const CPlatformView& view) const;
    std::uint32_t nativeWindow(const CPlatformWindow& window) const;
    // X errors the server reported so far (each is logged).
    std::int32_t errorCount() const noexcept { return errors; }
    bool isCursorHidden() const noexcept { return cursorHidden; }
    bool isTerminated() const noexcept { return terminated; }
    const CClickCounter& clickCounter() const noexcept { return clicks; }

private:
    friend class CX11ViewPeer;
    friend class CX11WindowPeer;
    friend class CX11Clipboard;

    explicit CX11Platform(std::unique_ptr<CX11Display> display);
    void readSessionSettings();
    void readWorkArea();

    // Registry of our windows, for routing.
    void registerView(xcb_window_t window, CX11ViewPeer* peer);
    void unregisterView(xcb_window_t window, CX11ViewPeer* peer) noexcept;
    void registerWindow(xcb_window_t window, CX11WindowPeer* peer);
    void unregisterWindow(xcb_window_t window, CX11WindowPeer* peer) noexcept;
    CX11ViewPeer* viewPeerOf(xcb_window_t window) const noexcept;
    xcb_cursor_t currentCursor() const noexcept;
    void applyCursor();
    [[nodiscard]] bool queryPointer(CPlatformPoint& root, std::uint16_t& state) const;
    void refreshHost(CX11HostWindow& host);
    CX11HostWindow* hostOf(xcb_window_t window) const noexcept;
    // The window the window manager manages that holds `window`: the nearest one up the tree
    // with WM_STATE, else (no window manager) the child of the root that holds it.
    xcb_window_t managedTopLevel(xcb_window_t window) const;
    bool windowManagerRunning() const;
    void makeKey(CPlatformWindow* window) noexcept;
    // The window that has the keyboard now (asked of the server).
    xcb_window_t inputFocus() const;
    // The window's ancestor just below the root (the window itself when it is one), or 0 when
    // the server knows no such window.
    xcb_window_t rootChildOf(xcb_window_t window) const;
    // The deepest window under the pointer now; XCB_NONE when the server knows none.
    xcb_window_t windowUnderPointer() const;
    // A window of the editor's own (a view's or a window's).
    bool isOwnWindow(xcb_window_t window) const noexcept;
    // A window of another program: neither the editor's nor in the host's top-level window (nor
    // the pointer's root or none, which are nobody's).
    bool isOtherProgramsWindow(const CX11HostWindow& host, xcb_window_t window) const;
    // Gives the keyboard to the view's window in the host's window, with the time given, unless
    // another program's window has it; true when the view's window has it then. Only a window
    // the server shows may take it: one that is not shown yet (the host has not shown its own
    // window) takes it once it is, unless another program's window has it then.
    bool focusEmbeddedView(CX11HostWindow& host, const CX11ViewPeer& peer, xcb_timestamp_t time);
    // The server has told the window that it has the keyboard, in an event read but not handled
    // yet (the events read are held for the next dispatch).
    bool focusNoticeRead(xcb_window_t window);
    // A text field of the view in the host's window holds the keyboard. The embedder hears that
    // the editor wants the keys, and the view's window takes the input focus from wherever it
    // lies in the host's top-level window: some hosts give the window manager's focus to a window
    // of their own there after the click that opened the field, and pass on only the keys that
    // are not their own shortcuts.
    void keepKeyboardForText(CX11ViewPeer& peer);
    // The keyboard left the view's window while a text field of it is open. It is taken back, with
    // the time of the last event the editor saw, from a host that took it for that event or an
    // earlier one (a window manager's focus moves after a click in the editor, which hosts
    // follow). Where the server keeps it elsewhere (the user chose another window after that
    // event), and from another program's window, it is not: the field ends, as a click outside it
    // ends it.
    void followKeyboardAway(CX11ViewPeer& peer);
    // The keyboard is taken for a text field from each window once per event time. A click in
    // the editor moves it away at most twice with its time: a window manager focuses the host's
    // top-level window, and a host may hand that focus on to a window of its own. A window that
    // takes it back at the same time (insists) is not fought, and keeps it.
    bool firstTextFocusFrom(CX11HostWindow& host, xcb_window_t window);
    // A window that had the keyboard goes: its owner, a window of ours while it is shown, takes
    // it back, else the editor's view in the host's window.
    void returnKeyboard(xcb_window_t owner, xcb_window_t hostWindow);
    void forget(CPlatformWindow* window) noexcept;

    // Events
    // Handles the deferred events and those queued in the connection, reading more off it
    // with readMore.
    std::int32_t handleQueued(bool readMore);
    // dispatchPending (readMore) or dispatchQueued.
    std::int32_t dispatch(bool readMore);
    void handleEvent(const xcb_generic_event_t& event);
    void handleButton(const xcb_button_press_event_t& event, bool press);
    void handleMotion(const xcb_motion_notify_event_t& event);
    void handleCrossing(const xcb_enter_notify_event_t& event, bool enter);
    void handleKey(const xcb_key_press_event_t& event, bool press);
    void handleExpose(const xcb_expose_event_t& event);
    void handleVisibility(const xcb_visibility_notify_event_t& event);
    void handleStructure(const xcb_generic_event_t& event);
    void handleProperty(const xcb_property_notify_event_t& change);
    void handleFocus(const xcb_focus_in_event_t& focus, bool in);
    // The user pressed a button somewhere on the screen: an open text field ends when it was
    // outside the editor's windows.
    void handleRawPress(std::uint32_t button);
    void handleClientMessage(const xcb_client_message_event_t& message);
    // An XEmbed message from the host to the editor's window.
    void handleEmbedMessage(CX11ViewPeer& peer, const xcb_client_message_event_t& message);
    // An XEmbed message from the editor's window to its embedder.
    void sendEmbedMessage(const CX11HostWindow& host, std::uint32_t message);
    // A modal dialog of the host shadows the view: it takes no input.
    bool isShadowed(const CX11ViewPeer& peer) const noexcept;
    void handleError(const xcb_generic_error_t& error);
    // Reports an entry into or an exit from the view's tracking area when that changed.
    void updateTracking(CX11ViewPeer& peer, bool inside, const CPlatformEvent& event);
    bool insideTrackingArea(const CX11ViewPeer& peer, double x, double y) const;
    void forwardKeyToHost(const CX11ViewPeer& peer, bool isDown);
    void noteTime(xcb_timestamp_t time) noexcept;
    // Holds an event that arrived while the clipboard waited for its answer, or that was read
    // before its turn.
    void defer(xcb_generic_event_t* event);
    // The next event that `wanted` accepts (the caller frees it), holding the others for the
    // next dispatch; null once the deadline (monotonic seconds, secondsNow) has passed or the
    // connection broke.
    template <typename Wanted>
    xcb_generic_event_t* waitForEvent(double deadline, Wanted wanted)
    {
        while (display->alive()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection())) {
                if (wanted(*event))
                    return event;
                defer(event);
            }
            if (!waitForInput(deadline))
                break;
        }
        return nullptr;
    }
    // Waits until the connection has input or the deadline has passed; false once it has.
    bool waitForInput(double deadline) const;
    static double secondsNow() noexcept;
    // A window manager runs that tells the frame it will put around a window before it shows
    // it (_NET_REQUEST_FRAME_EXTENTS).
    bool windowManagerTellsFrames() const;
    // The frame a window manager put or will put around the window (_NET_FRAME_EXTENTS), when it
    // has told it.
    std::optional<CPlatformEdges> readFrameExtents(xcb_window_t window) const;

    // Root coordinates to screen space and back.
    double rootHeight() const noexcept { return display->screen().height_in_pixels; }

    std::unique_ptr<CX11Display> display;
    CX11Keyboard keyboard;
    CX11PressWatch presses;
    std::unique_ptr<CX11Clipboard> selection;
    std::unordered_map<xcb_window_t, CX11ViewPeer*> viewsByWindow;
    std::unordered_map<xcb_window_t, CX11WindowPeer*> windowsByWindow;
    std::vector<CX11ViewPeer*> views; // every view peer, for redisplay
    std::vector<std::unique_ptr<CX11HostWindow>> hosts;
    std::deque<xcb_generic_event_t*> deferred;
    CPlatformWindow* key = nullptr;
    CPlatformRect workArea; // screen space
    CPlatformEdges lastFrame; // the last frame a window manager told for a window of ours

    // The pointer event being handled: its place (as the program sees it) and state answer
    // the polls meanwhile.
    struct PointerContext {
        bool active = false;
        CPlatformPoint device; // where the server has the pointer
        CPlatformPoint root;
        std::uint16_t state = 0;
        std::uint32_t buttons = 0;
    } pointer;
    CX11PointerWarps warps;
    // The key event being handled, for passing it on to the host.
    const xcb_key_press_event_t* currentKey = nullptr;
    CClickCounter clicks;
    xcb_timestamp_t lastTime = XCB_CURRENT_TIME;
    std::int32_t errors = 0;
    bool cursorHidden = false;
    bool mouseAssociated = true;
    bool terminated = false;
    std::uint32_t drawFailures = 0; // display passes that ran out of memory
};

} // namespace zel
