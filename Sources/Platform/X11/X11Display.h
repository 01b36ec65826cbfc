#pragma once

#include "Core/ProblemLedger.h"
#include "Platform/X11/X11PixelFormat.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

struct xcb_cursor_context_t;

namespace zel {

// The atoms the back end speaks.
struct CX11Atoms {
    xcb_atom_t clipboard = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t text = 0;
    xcb_atom_t textPlainUtf8 = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t transfer = 0; // the property selections are delivered into
    xcb_atom_t xsettingsSelection = 0;
    xcb_atom_t wmSelection = 0; // owned by the running window manager
    xcb_atom_t xsettingsSettings = 0;
    xcb_atom_t netWorkarea = 0;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDeleteWindow = 0;
    xcb_atom_t wmTakeFocus = 0; // the window manager hands a window the keyboard
    xcb_atom_t xembed = 0;     // the embedding protocol's messages
    xcb_atom_t xembedInfo = 0; // its property on the embedded window
    xcb_atom_t wmState = 0;    // set by a window manager on the client windows it manages
    xcb_atom_t netWmName = 0;
    xcb_atom_t netWmWindowType = 0;
    xcb_atom_t netWmWindowTypeDialog = 0;
    xcb_atom_t netWmWindowTypeDropdownMenu = 0;
    xcb_atom_t netFrameExtents = 0; // what a window manager's frame adds around a window
    xcb_atom_t netRequestFrameExtents = 0; // asks for it before the window is shown
    xcb_atom_t netSupported = 0;           // what the running window manager offers
};

// One connection to an X server and what the back end chose on its default screen: a
// 24- or 32-bit TrueColor visual (the root's when it is one), a colormap for it, a graphics
// context for presents, the cursors and an unmapped window that owns selections.
class CX11Display {
public:
    // Null, with a log line, when the display cannot be opened or offers no usable visual.
    static std::unique_ptr<CX11Display> connect(const char* displayName);
    ~CX11Display();
    CX11Display(const CX11Display&) = delete;
    CX11Display& operator=(const CX11Display&) = delete;

    xcb_connection_t* connection() const noexcept { return conn; }
    const xcb_screen_t& screen() const noexcept { return *rootScreen; }
    xcb_window_t root() const noexcept { return rootScreen->root; }
    xcb_visualid_t visual() const noexcept { return visualId; }
    std::uint8_t depth() const noexcept { return visualDepth; }
    xcb_colormap_t colormap() const noexcept { return colormapId; }
    xcb_gcontext_t gc() const noexcept { return gcId; }
    const CX11PixelFormat& pixelFormat() const noexcept { return format; }
    const CX11Atoms& atoms() const noexcept { return atomSet; }
    xcb_window_t utilityWindow() const noexcept { return utility; }
    std::int32_t screenNumber() const noexcept { return screenIndex; }
    // Bytes one request may carry.
    std::uint32_t maxRequestBytes() const noexcept { return maxRequest; }

    // Shared memory presents: available until an attach fails (then off for good).
    bool sharedMemory() const noexcept { return shm; }
    // Turns them off and says so once, with why in words ("memory ran out").
    void disableSharedMemory(const char* why);

    xcb_cursor_t arrowCursor() const noexcept { return arrow; }
    xcb_cursor_t blankCursor() const noexcept { return blank; }

    // What the windows on the display meet at every paint (memory short for a picture), said
    // once while the display is open: one display serves every window of the process's editors.
    CProblemLedger& windowProblems() noexcept { return windowLedger; }

    // False, with a log line the first time, once the connection has broken.
    bool alive();
    // A round trip: every event the server generated before it is then queued.
    void sync();

private:
    CX11Display() = default;
    bool chooseVisual();
    void makeCursors();

    xcb_connection_t* conn = nullptr;
    const xcb_screen_t* rootScreen = nullptr;
    std::int32_t screenIndex = 0;
    xcb_visualid_t visualId = 0;
    std::uint8_t visualDepth = 0;
    xcb_colormap_t colormapId = 0;
    bool ownColormap = false;
    xcb_gcontext_t gcId = 0;
    CX11PixelFormat format;
    CX11Atoms atomSet;
    xcb_window_t utility = 0;
    std::uint32_t maxRequest = 0;
    bool shm = false;
    xcb_cursor_context_t* cursorContext = nullptr;
    xcb_cursor_t arrow = XCB_CURSOR_NONE;
    xcb_cursor_t blank = XCB_CURSOR_NONE;
    bool brokenLogged = false;
    CProblemLedger windowLedger;
};

} // namespace zel
