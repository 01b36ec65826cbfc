#pragma once

#include "Core/StringArray.h"
#include "Platform/PlatformTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CPlatformView;
class CPlatformWindow;

// The back end's side of one view: its native counterpart, backing store and redisplay.
class CPlatformViewPeer {
public:
    virtual ~CPlatformViewPeer() = default;
    // The view's frame or its window's backing scale changed.
    virtual void geometryChanged() = 0;
    // The view joined a window (or left one: window() is null).
    virtual void windowChanged() = 0;
    // Part of the view (view coordinates) must be drawn again; requests add up until the
    // back end calls drawRect: once with their union.
    virtual void invalidate(const CPlatformRect& rect) = 0;
    // Copies R,G,B,X pixels into the view's backing store: `pixels` is the top-left pixel of
    // the source region, `x`, `y` its place in backing pixels from the top-left corner.
    virtual void drawPixels(const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height) = 0;
    // The view's tracking area changed.
    virtual void trackingChanged() {}
    // The view's background colour changed.
    virtual void backgroundChanged() {}
    // A key reached a view that does not take it: the host (next responder) gets it.
    virtual void passKeyToHost(const CPlatformEvent& event, bool isDown) = 0;
    // A text field of the view took the keyboard (CPlatformView::beginEditingText).
    virtual void editingTextBegan() {}
};

// A native view: a rectangle in its superview (y upwards, origin at the bottom-left) that
// draws itself and receives the pointer, wheel, key and drop events of its area. The
// services are the ones every back end offers; the virtual callbacks are what a subclass
// overrides to handle events. A superview does not own its subviews; a window owns its
// content view. Views live on the user-interface thread.
class CPlatformView {
public:
    CPlatformView() = default;
    // Leaves its superview and window; its subviews stay alive, detached.
    virtual ~CPlatformView();
    CPlatformView(const CPlatformView&) = delete;
    CPlatformView& operator=(const CPlatformView&) = delete;

    // Gives the view its frame and its native counterpart.
    void initWithFrame(const CPlatformRect& frame);

    // The rectangle in the superview's coordinates; bounds() is the same size at the origin.
    const CPlatformRect& frame() const noexcept { return viewFrame; }
    CPlatformRect bounds() const noexcept { return { 0.0, 0.0, viewFrame.width, viewFrame.height }; }
    // The back end follows a changed frame (its native view and backing store).
    void setFrame(const CPlatformRect& frame);
    void setFrameSize(double width, double height);

    // Adds `view` last (on top), taking it from a former superview; it joins this view's
    // window, with its own subviews.
    void addSubview(CPlatformView& view);
    // Leaves the superview and its window (no longer the first responder there).
    void removeFromSuperview();
    CPlatformView* superview() const noexcept { return parent; }
    const std::vector<CPlatformView*>& subviews() const noexcept { return children; }
    CPlatformWindow* window() const noexcept { return owningWindow; }

    // Asks for drawRect: of that part of the view (clipped to its bounds), or of all of it;
    // false asks for nothing.
    void setNeedsDisplayInRect(const CPlatformRect& rect);
    void setNeedsDisplay(bool needed);
    // A rectangle of this view in its window's coordinates.
    CPlatformRect convertRectToWindow(const CPlatformRect& rect) const;
    // The window's pixels per point; 1 outside a window.
    double backingScaleFactor() const;

    // One tracking area per view: where the pointer's entries, exits and moves are reported.
    void addTrackingArea(const CPlatformRect& rect, std::uint32_t options);
    void removeTrackingArea();
    bool hasTrackingArea() const noexcept { return trackingOptions != 0; }
    const CPlatformRect& trackingRect() const noexcept { return trackingArea; }
    std::uint32_t trackingAreaOptions() const noexcept { return trackingOptions; }

    // What shows where a host's window is larger than the view embedded in it: a colour as
    // 0xRRGGBB, or kNoBackground.
    static constexpr std::int32_t kNoBackground = -1;
    void setBackgroundColor(std::int32_t rgb);
    std::int32_t backgroundColor() const noexcept { return background; }

    // Offers dragged file names to draggingEntered: and performDragOperation:.
    void registerForFileDrops() noexcept { fileDrops = true; }
    bool isRegisteredForFileDrops() const noexcept { return fileDrops; }

    // A text field of the view took the keyboard: the back end sees that its keys come to the
    // view, also where a host routes the keys of its window through its own shortcuts.
    void beginEditingText();

    // Present: see CPlatformViewPeer::drawPixels.
    void drawPixels(const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height);

    CPlatformViewPeer* getPeer() const noexcept { return peer.get(); }

    // --- Callbacks of the back end; the defaults take nothing.
    // Asked by no back end here; kept for the views that answer them.
    virtual bool acceptsFirstMouse() const { return false; }
    virtual bool isOpaque() const { return false; }
    virtual bool mouseDownCanMoveWindow() const { return true; }
    // Whether the view may be its window's first responder (and take the keyboard on a click).
    virtual bool acceptsFirstResponder() const { return false; }
    // Whether a text field of the view holds the keyboard: while it does, the back end keeps the
    // keys coming to the view when the host's own focus handling would take them.
    virtual bool isEditingText() const { return false; }
    // The user gave the keyboard to a window outside the editor (a click elsewhere in the host or
    // in another program): an open text field ends, as a click outside it ends it.
    virtual void keyboardTakenElsewhere() {}
    // After the view joined or left a window (window() tells which).
    virtual void viewDidMoveToWindow() {}
    // After the window's backing scale changed; the peer has resized the backing store.
    virtual void viewDidChangeBackingProperties() {}
    // `rect` in view coordinates.
    virtual void drawRect(const CPlatformRect& rect);
    virtual void mouseDown(const CPlatformEvent&) {}
    virtual void mouseDragged(const CPlatformEvent&) {}
    virtual void mouseUp(const CPlatformEvent&) {}
    virtual void rightMouseDown(const CPlatformEvent&) {}
    virtual void rightMouseDragged(const CPlatformEvent&) {}
    virtual void rightMouseUp(const CPlatformEvent&) {}
    virtual void otherMouseDown(const CPlatformEvent&) {}
    virtual void otherMouseDragged(const CPlatformEvent&) {}
    virtual void otherMouseUp(const CPlatformEvent&) {}
    virtual void mouseMoved(const CPlatformEvent&) {}
    virtual void scrollWheel(const CPlatformEvent&) {}
    virtual void mouseEntered(const CPlatformEvent&) {}
    virtual void mouseExited(const CPlatformEvent&) {}
    // Keys the view does not take go on to the host.
    virtual void keyDown(const CPlatformEvent& event);
    virtual void keyUp(const CPlatformEvent& event);
    virtual std::uint32_t draggingEntered(std::uint32_t sourceOperations, bool hasFileNames);
    virtual bool performDragOperation(const CStringArray& fileNames);

private:
    void moveToWindow(CPlatformWindow* window);
    friend class CPlatformWindow;

    std::unique_ptr<CPlatformViewPeer> peer;
    CPlatformRect viewFrame;
    CPlatformView* parent = nullptr;
    CPlatformWindow* owningWindow = nullptr;
    std::vector<CPlatformView*> children;
    CPlatformRect trackingArea;
    std::uint32_t trackingOptions = 0;
    bool fileDrops = false;
    std::int32_t background = kNoBackground;
};

} // namespace zel
