/*
 * Holds a window's state and tells the back end's window peer after each change. The window owns
 * its content view and its peer; child windows are linked both ways by plain pointers, the child's
 * parent and the parent's children list. initWithContentRect must come first: it creates the peer
 * and a plain content view of the content size. setFrame keeps the content view filling the window
 * and moves child windows by the same offset, down every level. The destructor unlinks children
 * and parent so neither keeps a pointer to the deleted window.
 */
#include "Platform/PlatformWindow.h"

#include "Platform/Platform.h"
#include "Platform/PlatformView.h"

#include <algorithm>

namespace zel {

CPlatformWindow::~CPlatformWindow()
{
    // Nulling each child's parent keeps a child destroyed later from calling into this window.
    for (CPlatformWindow* child : children)
        child->parent = nullptr;
    if (parent)
        parent->removeChildWindow(*this);
    // The view leaves while this window still exists, so its first-responder check and
    // viewDidMoveToWindow see a live window.
    if (content)
        content->moveToWindow(nullptr);
    content.reset();
    peer.reset();
}

void CPlatformWindow::initWithContentRect(const CPlatformRect& contentRect, std::uint32_t styleMask)
{
    windowFrame = contentRect;
    style = styleMask;
    peer = CPlatform::get().createWindowPeer(*this);
    auto view = std::make_unique<CPlatformView>();
    // The content view sits at the origin with the content rectangle's size.
    view->initWithFrame({ 0.0, 0.0, contentRect.width, contentRect.height });
    setContentView(std::move(view));
}

void CPlatformWindow::setFrame(const CPlatformRect& frame, bool)
{
    // Only width and height count: a pure move leaves the content view's frame alone.
    const bool resized = frame.width != windowFrame.width || frame.height != windowFrame.height;
    // Example: a window going from (100, 100) to (150, 80) gives dx 50, dy -20, so a child at
    // (300, 300) moves to (350, 280).
    const double dx = frame.x - windowFrame.x;
    const double dy = frame.y - windowFrame.y;
    windowFrame = frame;
    if (peer)
        peer->frameChanged();
    if (resized && content)
        content->setFrame({ 0.0, 0.0, frame.width, frame.height });
    // Child windows keep their place relative to their parent.
    for (CPlatformWindow* child : children) {
        CPlatformRect moved = child->windowFrame;
        moved.x += dx;
        moved.y += dy;
        // The child's own setFrame moves its children in turn.
        child->setFrame(moved, true);
    }
}

void CPlatformWindow::setLevel(std::int32_t level)
{
    windowLevel = level;
    if (peer)
        peer->orderChanged();
}

void CPlatformWindow::setTitle(const std::string& title)
{
    windowTitle = title;
    if (peer)
        peer->titleChanged();
}

void CPlatformWindow::setApplicationName(const std::string& name)
{
    appName = name;
    if (peer)
        peer->applicationNameChanged();
}

void CPlatformWindow::setOwner(const CPlatformWindow& owner)
{
    // A window named as its own owner is ignored.
    if (peer && &owner != this)
        peer->setOwner(owner);
}

void CPlatformWindow::setContentView(std::unique_ptr<CPlatformView> view)
{
    // Assigning to `content` destroys the old view, so it leaves the window first.
    if (content)
        content->moveToWindow(nullptr);
    content = std::move(view);
    if (!content)
        return;
    // A view taken from a superview becomes the root; its frame fills the window from the origin.
    content->removeFromSuperview();
    content->setFrame({ 0.0, 0.0, windowFrame.width, windowFrame.height });
    content->moveToWindow(this);
}

void CPlatformWindow::makeFirstResponder(CPlatformView* view)
{
    // Null always clears the responder; a refused view leaves the current responder in place.
    if (view && (view->window() != this || !view->acceptsFirstResponder()))
        return;
    responder = view;
}

void CPlatformWindow::makeKeyAndOrderFront()
{
    orderFront();
    // Only asks: isKeyWindow changes when the back end calls setKeyState.
    if (canBecomeKeyWindow() && peer)
        peer->becameKey();
}

void CPlatformWindow::addChildWindow(CPlatformWindow& child)
{
    // Adding a window already a child neither duplicates nor reorders it.
    if (child.parent == this)
        return;
    if (child.parent)
        child.parent->removeChildWindow(child);
    child.parent = this;
    children.push_back(&child);
    child.orderFront();
}

void CPlatformWindow::removeChildWindow(CPlatformWindow& child)
{
    auto found = std::find(children.begin(), children.end(), &child);
    if (found == children.end())
        return;
    children.erase(found);
    child.parent = nullptr;
}

void CPlatformWindow::orderFront()
{
    visible = true;
    // Showing also ends a miniaturized state.
    miniaturized = false;
    if (peer)
        peer->orderChanged();
}

void CPlatformWindow::orderOut()
{
    visible = false;
    if (peer)
        peer->orderChanged();
}

void CPlatformWindow::miniaturize()
{
    // Set before orderOut, so the peer sees it in orderChanged.
    miniaturized = true;
    orderOut();
}

void CPlatformWindow::close()
{
    orderOut();
    // After deletion no member is touched; the caller must not use the window again.
    if (releasedWhenClosed)
        delete this;
}

double CPlatformWindow::backingScaleFactor() const { return peer ? peer->backingScaleFactor() : 1.0; }

CPlatformRect CPlatformWindow::convertRectToScreen(const CPlatformRect& rect) const
{
    // Window coordinates only shift by the frame origin; the size is kept.
    return { rect.x + windowFrame.x, rect.y + windowFrame.y, rect.width, rect.height };
}

CPlatformScreen CPlatformWindow::screen() const
{
    const CPlatform& platform = CPlatform::get();
    // Screen 0 stays the answer when no screen overlaps, since an area of 0 never beats 0; with
    // equal overlaps the first screen wins.
    CPlatformScreen best = platform.screen(0);
    double bestArea = 0.0;
    for (std::int32_t i = 0; i < platform.screenCount(); ++i) {
        const CPlatformScreen s = platform.screen(i);
        const CPlatformRect common = intersectRect(s.frame, windowFrame);
        if (common.width * common.height > bestArea) {
            bestArea = common.width * common.height;
            best = s;
        }
    }
    return best;
}

void CPlatformWindow::backingPropertiesChanged()
{
    struct Walk {
        // Depth-first, each view before its subviews, and the peer resizes before the view's
        // callback.
        static void tell(CPlatformView& view)
        {
            if (CPlatformViewPeer* p = view.getPeer())
                p->geometryChanged();
            view.viewDidChangeBackingProperties();
            for (CPlatformView* child : view.subviews())
                tell(*child);
        }
    };
    if (content)
        Walk::tell(*content);
}

} // namespace zel
