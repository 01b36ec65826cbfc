#pragma once

#include "Platform/PlatformTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {

class CPlatformView;
class CPlatformWindow;
struct CPlatformScreen;

// The back end's side of one window: it is told of each change of the window and makes the
// native window follow.
class CPlatformWindowPeer {
public:
    virtual ~CPlatformWindowPeer() = default;
    // Moved or resized: frame() holds the new place.
    virtual void frameChanged() = 0;
    virtual void orderChanged() = 0; // shown, hidden, raised or its level changed
    // The window asks for the keyboard.
    virtual void becameKey() = 0;
    // Pixels per point of the screen the native window is on.
    virtual double backingScaleFactor() const = 0;
    virtual void titleChanged() = 0;
    virtual void applicationNameChanged() = 0;
    // The window belongs to `owner`: a window manager keeps it above its owner.
    virtual void setOwner(const CPlatformWindow& owner) = 0;
};

// A native window: a frame in screen space (origin at the bottom-left of the main screen, y
// upwards), a content view that fills it, a first responder, child windows that move with
// it. The host's window of an embedded editor is one too, made by the back end. A window
// owns its content view; one made released-when-closed deletes itself in close().
class CPlatformWindow {
public:
    CPlatformWindow() = default;
    virtual ~CPlatformWindow();
    CPlatformWindow(const CPlatformWindow&) = delete;
    CPlatformWindow& operator=(const CPlatformWindow&) = delete;

    // Gives the window its content rectangle (screen space), a plain content view and its
    // native counterpart.
    void initWithContentRect(const CPlatformRect& contentRect, std::uint32_t styleMask);

    const CPlatformRect& frame() const noexcept { return windowFrame; }
    // Moves or resizes the window: the content view takes the new size and child windows move
    // by as much. `display` is not used: the back end redraws what changed anyway.
    void setFrame(const CPlatformRect& frame, bool display);
    // The kWindowStyle bits given at initWithContentRect; borderless (0) is a popup.
    std::uint32_t styleMask() const noexcept { return style; }
    // kWindowLevel: a window stays above those of lower levels.
    std::int32_t level() const noexcept { return windowLevel; }
    void setLevel(std::int32_t level);
    // UTF-8, shown by the window manager on titled windows.
    const std::string& title() const noexcept { return windowTitle; }
    void setTitle(const std::string& title);
    // UTF-8: the application the window belongs to, which window managers and task bars group
    // and name windows by.
    const std::string& applicationName() const noexcept { return appName; }
    void setApplicationName(const std::string& name);
    // A secondary window of `owner` (not a child window: it moves on its own).
    void setOwner(const CPlatformWindow& owner);

    CPlatformView* contentView() const noexcept { return content.get(); }
    // Takes the view; the previous content view is destroyed.
    void setContentView(std::unique_ptr<CPlatformView> view);

    // The view that gets the keys: one of this window that accepts it, or null for none;
    // another view is refused and the responder stays.
    void makeFirstResponder(CPlatformView* view);
    CPlatformView* firstResponder() const noexcept { return responder; }
    // Shows the window and, when it can become key, asks for the keyboard.
    void makeKeyAndOrderFront();
    // Whether the window has the keyboard, as the back end marks it (setKeyState).
    bool isKeyWindow() const noexcept { return keyWindow; }
    virtual bool canBecomeKeyWindow() const { return true; }

    // Makes `child` a child window, shown, moving with this one; it leaves a former parent.
    void addChildWindow(CPlatformWindow& child);
    // Detaches `child`, which stays where it is; a window that is no child is left alone.
    void removeChildWindow(CPlatformWindow& child);
    CPlatformWindow* parentWindow() const noexcept { return parent; }
    const std::vector<CPlatformWindow*>& childWindows() const noexcept { return children; }

    // Shows and raises the window, restoring it when it was miniaturized.
    void orderFront();
    // Hides the window.
    void orderOut();
    bool isVisible() const noexcept { return visible; }
    // Hides the window as miniaturized, until orderFront.
    void miniaturize();
    bool isMiniaturized() const noexcept { return miniaturized; }
    // Hides the window; deletes it when it is released when closed.
    void close();
    // The user asked to close the window (the window manager's close button): closes it
    // unless the window's owner closes it its own way. The window may be gone on return.
    virtual void performClose() { close(); }
    // The window manager told the frame it puts around the window (the back end's
    // windowManagerFrame), after the window was placed without it.
    virtual void windowManagerFrameChanged() {}

    // A window released when closed deletes itself in close().
    void setReleasedWhenClosed(bool released) noexcept { releasedWhenClosed = released; }
    // Kept for the windows that set it; no back end draws a shadow of its own.
    void setHasShadow(bool shadow) noexcept { hasShadow = shadow; }
    bool getHasShadow() const noexcept { return hasShadow; }
    // Kept for the windows that set it: there are no screen colour profiles to follow.
    void setDisplaysWhenScreenProfileChanges(bool on) noexcept { displaysOnProfileChange = on; }
    bool displaysWhenScreenProfileChanges() const noexcept { return displaysOnProfileChange; }
    // Whether moves without a button reach mouseMoved of a view whose tracking area asks for
    // them; drags arrive either way.
    void setAcceptsMouseMovedEvents(bool accepts) noexcept { mouseMoved = accepts; }
    bool acceptsMouseMovedEvents() const noexcept { return mouseMoved; }

    // Pixels per point of the window's screen; 1 before the window has its native side.
    double backingScaleFactor() const;
    // A rectangle of window coordinates in screen space.
    CPlatformRect convertRectToScreen(const CPlatformRect& rect) const;
    // The screen that holds most of the window, else the main screen.
    CPlatformScreen screen() const;

    CPlatformWindowPeer* getPeer() const noexcept { return peer.get(); }
    // The back end marks its key window.
    void setKeyState(bool key) noexcept { keyWindow = key; }
    // The backing scale changed: every view of the window resizes its backing and is told.
    void backingPropertiesChanged();

private:
    std::unique_ptr<CPlatformWindowPeer> peer;
    std::unique_ptr<CPlatformView> content;
    CPlatformView* responder = nullptr;
    CPlatformWindow* parent = nullptr;
    std::vector<CPlatformWindow*> children;
    CPlatformRect windowFrame;
    std::string windowTitle;
    std::string appName;
    std::uint32_t style = 0;
    std::int32_t windowLevel = kWindowLevelNormal;
    bool visible = false;
    bool miniaturized = false;
    bool keyWindow = false;
    bool releasedWhenClosed = false;
    bool hasShadow = false;
    bool displaysOnProfileChange = true;
    bool mouseMoved = false;
};

} // namespace zel
