#pragma once

#include "Platform/PlatformTypes.h"

#include <cstdint>
#include <memory>

namespace zel {

class CPlatformClipboard;
class CPlatformView;
class CPlatformViewPeer;
class CPlatformWindow;
class CPlatformWindowPeer;
class CString;

// One display. Rectangles in screen space: origin at the bottom-left corner of the main
// screen, y upwards.
struct CPlatformScreen {
    CPlatformRect frame;
    CPlatformRect visibleFrame; // without menu bars and docks
    double backingScaleFactor = 1.0;
};

// The native side of the user interface: everything the window layer asks of the system
// (screens, the host's view, views and windows through their peers, pointer, keys, cursor,
// the application, clipboard and browser). One back end is installed per process; each
// converts at its own edge to the coordinate spaces used here:
//  - screen space (window frames, screens): bottom-left of the main screen, y upwards;
//  - the global pointer space (mouseLocation, warps): top-left of the main screen, y down;
//  - view and window coordinates: bottom-left of the view or window, y upwards.
// Every call is made on the user-interface thread.
class CPlatform {
public:
    virtual ~CPlatform() = default;

    // The installed back end; the headless one of the process when none was installed.
    static CPlatform& get();
    // Installs a back end (null: the default again). It must outlive every view and window
    // made while it is installed.
    static void install(CPlatform* platform) noexcept;
    // Whether a back end was installed (else get() answers the headless default).
    static bool isInstalled() noexcept;

    // The native side of a view or window being initialised (initWithFrame,
    // initWithContentRect); the view or window owns it.
    virtual std::unique_ptr<CPlatformViewPeer> createViewPeer(CPlatformView& view) = 0;
    virtual std::unique_ptr<CPlatformWindowPeer> createWindowPeer(CPlatformWindow& window) = 0;
    // The host's view given to an editor as its parent ("ParentWindow"); null when the
    // handle names none.
    virtual CPlatformView* hostView(void* parentHandle) = 0;

    // Screen 0 is the main screen.
    virtual std::int32_t screenCount() const = 0;
    virtual CPlatformScreen screen(std::int32_t index) const = 0;
    // The main display in the global pointer space: origin (0, 0), its width and height.
    CPlatformRect mainDisplayBounds() const;

    // What a window manager's frame (title bar and borders) adds around the window; none
    // without a window manager. Before the manager tells it, the back end may give the frame it
    // expects, and tells the window when the manager does (windowManagerFrameChanged).
    virtual CPlatformEdges windowManagerFrame(const CPlatformWindow& /*window*/) const { return {}; }

    // Pointer and keyboard as they are now.
    virtual CPlatformPoint mouseLocation() const = 0;
    virtual std::uint32_t pressedMouseButtons() const = 0; // kButton*Held bits
    virtual std::uint32_t currentKeyModifiers() const = 0; // kKeyState* bits
    // Moves the pointer to a point of the global pointer space.
    virtual void warpMouse(CPlatformPoint globalPoint) = 0;
    // False while a warp must not count as a move of the user's: the warp that wraps a drag
    // around the screen is made between false and true.
    virtual void associateMouseAndCursor(bool associated) = 0;
    // The cursor over the program's windows goes until unhideCursor; the calls do not nest.
    virtual void hideCursor() = 0;
    virtual void unhideCursor() = 0;

    // Hands one pending native event to its window; with `wait`, waits for one. False when
    // there was none.
    virtual bool dispatchNextEvent(bool wait) = 0;
    // For a host's run loop that drives the user interface: a descriptor that is readable
    // while native events wait (-1 when the back end has none), the handling of every event
    // that has arrived, without waiting, and the redisplay of what was invalidated. The two
    // return the events handled and the views drawn.
    virtual int fileDescriptor() const noexcept { return -1; }
    virtual std::int32_t dispatchPending() { return 0; }
    // As dispatchPending, but only for the events the back end read ahead (during its own
    // round trips), which its descriptor no longer tells of: it reads nothing more.
    virtual std::int32_t dispatchQueued() { return dispatchPending(); }
    virtual std::int32_t displayIfNeeded() { return 0; }
    // Ends a stand-alone program.
    virtual void terminate() = 0;
    // Opens a web page in the user's browser; false when that could not be started, which the
    // back end has then said in the user's log, with why.
    virtual bool openURL(const CString& url) = 0;
    // The general clipboard of this back end; the default keeps it inside the process.
    virtual CPlatformClipboard& clipboard();
};

} // namespace zel
