#pragma once

#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Surface.h"

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace zel {

class CX11Platform;

// The host's window of an embedded editor: a frame that follows the X window the host gave
// (never created, moved or destroyed here), whose content view is the host view.
class CX11HostWindow final : public CPlatformWindow {
public:
    explicit CX11HostWindow(xcb_window_t id) noexcept : hostId(id) {}
    xcb_window_t hostWindow() const noexcept { return hostId; }
    // The host's window that the window manager places (its ancestor just below the root).
    xcb_window_t topLevel = 0;
    bool gone = false; // the host destroyed its window
    // What a host that speaks the embedding protocol (XEmbed) told: its window that embeds
    // ours, whether its top-level window is active, and whether a modal dialog of its own
    // shadows it (then the editor takes no input).
    xcb_window_t embedder = 0;
    bool active = false;
    bool modal = false;
    // The embedder gave the editor the keyboard (XEMBED_FOCUS_IN) and has not taken it back.
    bool embedderFocus = false;
    // A focus the editor's window could not take yet, not shown while the host's own window
    // is not: it takes it, with this time, once the server shows it, unless another program's
    // window has the keyboard then.
    bool focusWhenShown = false;
    xcb_timestamp_t focusTime = XCB_CURRENT_TIME;
    // The event time at which the editor last took the keyboard back for a text field, and the
    // windows it took it from at that time.
    std::optional<xcb_timestamp_t> textFocusTakenAt;
    std::vector<xcb_window_t> textFocusTakenFrom;

private:
    xcb_window_t hostId;
};

// A view's X window: a child of its superview's window, of its window's top-level window
// when it is a content view, or the host's own window for the host view. A view that lies in
// the host's window has one window there, the one that carries _XEMBED_INFO (an XEmbed
// embedder takes every new child of its window for its client): it fills the host's window
// in the view's background colour, and the view's own window lies in it. Made when the view
// joins a window, destroyed when it leaves it.
class CX11ViewPeer final : public CPlatformViewPeer {
public:
    CX11ViewPeer(CX11Platform& platform, CPlatformView& view);
    ~CX11ViewPeer() override;

    void geometryChanged() override;
    void windowChanged() override;
    void invalidate(const CPlatformRect& rect) override;
    void drawPixels(const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height) override;
    void passKeyToHost(const CPlatformEvent& event, bool isDown) override;
    void editingTextBegan() override;
    void backgroundChanged() override;

    xcb_window_t nativeWindow() const noexcept { return xid; }
    // The X window is the host's own (the host view's), which is never changed or destroyed.
    bool isForeign() const noexcept { return foreign; }
    // From X's top-left window coordinates to the view's.
    CPlatformPoint toView(double x, double y) const noexcept { return { x, view.bounds().height - y }; }
    // Part of the window was uncovered.
    void expose(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // The server destroyed the window with its parent: no request may name it again.
    void nativeWindowGone() noexcept;
    void setCursor(xcb_cursor_t cursor);

    CPlatformView& view;
    CPlatformRect dirty;
    bool pointerInside = false; // inside the tracking area, as last reported

private:
    xcb_window_t wantedParent() const;
    xcb_rectangle_t nativeRect() const;
    void syncNative();
    void create(xcb_window_t parent);
    void destroyNative();
    void place();
    void forgetNativeTree() noexcept;
    // The host view's peer when this view lies directly in the host's window, else null.
    CX11ViewPeer* hostPeer() const;
    // The host view's: its subviews keep their distance from the top as the host resizes.
    void followHostHeight();
    // The window the view lies in inside the host's window, of the host's size.
    xcb_window_t createEmbedWindow(const CX11ViewPeer& host);
    // It keeps the host window's size and the view's background colour, which the server
    // paints where the view does not cover it, so that no pixel of the host's window shows
    // stale whatever size the host gives.
    void fillHostWindow();

    CX11Platform& platform;
    CX11Surface surface;
    xcb_window_t xid = 0;
    xcb_window_t parentXid = 0;
    xcb_window_t embedXid = 0; // while the view lies in the host's window
    std::int32_t embedBackground = CPlatformView::kNoBackground; // the colour it was given
    double hostHeight = 0.0; // of the host view, as its subviews were last placed
    bool foreign = false;
};

// A window of our own: an X top-level window. Borderless windows (popup lists and menus)
// are override-redirect, placed by us in root coordinates; others are managed, titled ones
// as dialogs, and ask to be told of a close by the window manager (WM_DELETE_WINDOW).
class CX11WindowPeer final : public CPlatformWindowPeer {
public:
    CX11WindowPeer(CX11Platform& platform, CPlatformWindow& window);
    // The host's window: nothing is created.
    CX11WindowPeer(CX11Platform& platform, CX11HostWindow& host);
    ~CX11WindowPeer() override;

    void frameChanged() override;
    void orderChanged() override;
    void becameKey() override;
    double backingScaleFactor() const override { return 1.0; }
    void titleChanged() override;
    // WM_CLASS: the name in lower case as the instance, and as the class.
    void applicationNameChanged() override;
    // WM_TRANSIENT_FOR: the owner's window, or for the host's window the top-level window
    // that the window manager manages. The owner gets the keyboard back when the window goes.
    void setOwner(const CPlatformWindow& owner) override;

    xcb_window_t nativeWindow() const noexcept { return xid; }
    // The X window is the host's (a CX11HostWindow's), which is never changed or destroyed.
    bool isForeign() const noexcept { return foreign; }
    // The server destroyed the window: no request may name it again.
    void nativeWindowGone() noexcept { xid = 0; }
    // The window's frame in root coordinates.
    xcb_rectangle_t rootRect() const;
    // The server placed the window at a root position: the answer to a move of ours, or a move
    // made by someone else (the window manager, for the user), which the frame then follows.
    // In a window manager's frame the answer is the window's place in the frame, which the
    // frame follows too: the window's frame is always where its content is.
    void placedByServer(std::int16_t x, std::int16_t y);
    void setReparented(bool isReparented) noexcept { reparented = isReparented; }
    // In a window manager's frame the server's own notices are relative to that frame.
    bool isReparented() const noexcept { return reparented; }
    // Asks the window manager, once and before the window is shown, for the frame it will put
    // around the window: the answer comes as the window's _NET_FRAME_EXTENTS, whenever the
    // manager gives it (the host's thread never waits for it).
    void requestFrameExtents();
    // Gives the keyboard to the content view's X window.
    void focusContent(xcb_timestamp_t time);
    // The content view's peer, which takes the keys; null before the window has content.
    CX11ViewPeer* contentPeer() const;

    CPlatformWindow& window;

private:
    // The keyboard is with the window or its content.
    bool holdsKeyboard() const;

    CX11Platform& platform;
    xcb_window_t xid = 0;
    // The owner, when it is a window of ours, and the host's window the owners lead to.
    xcb_window_t ownerWindow = 0;
    xcb_window_t hostWindow = 0;
    bool foreign = false;
    bool mapped = false;
    bool reparented = false;
    bool frameRequested = false; // the window manager was asked for its frame
    xcb_rectangle_t sentRect {};  // the last geometry asked of the server
    std::int32_t unansweredMoves = 0;
};

} // namespace zel
