/*
 * Keeps a view's place among superviews, subviews and windows, and forwards each change to the
 * back end's peer, which exists only after initWithFrame. Setters store the value and then tell
 * the peer; they skip the notice when the frame or background is unchanged or when there is no
 * peer. moveToWindow is the single path by which a view and its subviews change window.
 * addSubview, removeFromSuperview and the destructor all go through it, and it clears the old
 * window's first responder when that is this view. Keys a view does not take go to the peer's
 * host.
 */
#include "Platform/PlatformView.h"

#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"

#include <algorithm>

namespace zel {

CPlatformView::~CPlatformView()
{
    // Leaving the superview first takes this view out of its parent's list while both are alive.
    removeFromSuperview();
    for (CPlatformView* child : children) {
        // Nulling the parent means a child destroyed later does not search this view's list.
        child->parent = nullptr;
        child->moveToWindow(nullptr);
    }
    children.clear();
    // After children.clear() this moves only the view itself; the subviews were detached one by
    // one above.
    moveToWindow(nullptr);
    // Gone here rather than after the members: the peer walks the subviews as it goes.
    peer.reset();
}

void CPlatformView::initWithFrame(const CPlatformRect& frame)
{
    viewFrame = frame;
    peer = CPlatform::get().createViewPeer(*this);
}

void CPlatformView::setFrame(const CPlatformRect& frame)
{
    // An equal frame sends no notice; setFrameSize keeps the origin and goes through here.
    if (frame == viewFrame)
        return;
    viewFrame = frame;
    if (peer)
        peer->geometryChanged();
}

void CPlatformView::setFrameSize(double width, double height)
{
    setFrame({ viewFrame.x, viewFrame.y, width, height });
}

void CPlatformView::setBackgroundColor(std::int32_t rgb)
{
    if (rgb == background)
        return;
    background = rgb;
    if (peer)
        peer->backgroundChanged();
}

void CPlatformView::addSubview(CPlatformView& view)
{
    // Taking the view out first keeps it in at most one list, so re-adding it to its own superview
    // moves it to the end (on top).
    view.removeFromSuperview();
    view.parent = this;
    children.push_back(&view);
    // Re-adding under a parent in the same window passes through a null window, so
    // viewDidMoveToWindow runs twice.
    view.moveToWindow(owningWindow);
}

void CPlatformView::removeFromSuperview()
{
    if (!parent)
        return;
    auto& siblings = parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent = nullptr;
    moveToWindow(nullptr);
}

void CPlatformView::moveToWindow(CPlatformWindow* window)
{
    // Returning early also skips the subviews, which share this view's window.
    if (window == owningWindow)
        return;
    // Without this, the old window would keep a responder that is no longer in it.
    if (owningWindow && owningWindow->firstResponder() == this)
        owningWindow->makeFirstResponder(nullptr);
    owningWindow = window;
    if (peer)
        peer->windowChanged();
    viewDidMoveToWindow();
    for (CPlatformView* child : children)
        child->moveToWindow(window);
}

void CPlatformView::setNeedsDisplayInRect(const CPlatformRect& rect)
{
    // Example: bounds 100x50 and rect {90, 40, 20, 20} give a request for {90, 40, 10, 10}.
    if (peer)
        peer->invalidate(intersectRect(rect, bounds()));
}

void CPlatformView::setNeedsDisplay(bool needed)
{
    if (needed)
        setNeedsDisplayInRect(bounds());
}

CPlatformRect CPlatformView::convertRectToWindow(const CPlatformRect& rect) const
{
    CPlatformRect result = rect;
    // Adds every frame origin up to the root; example: a view at (10, 20) in a content view at (0,
    // 0) turns rect (1, 1) into (11, 21).
    for (const CPlatformView* v = this; v; v = v->parent) {
        result.x += v->viewFrame.x;
        result.y += v->viewFrame.y;
    }
    return result;
}

double CPlatformView::backingScaleFactor() const { return owningWindow ? owningWindow->backingScaleFactor() : 1.0; }

void CPlatformView::addTrackingArea(const CPlatformRect& rect, std::uint32_t options)
{
    // Replaces the single area; options 0 leave hasTrackingArea() false.
    trackingArea = rect;
    trackingOptions = options;
    if (peer)
        peer->trackingChanged();
}

void CPlatformView::removeTrackingArea()
{
    trackingArea = {};
    trackingOptions = 0;
    if (peer)
        peer->trackingChanged();
}

void CPlatformView::drawPixels(const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height)
{
    if (peer)
        peer->drawPixels(pixels, stride, x, y, width, height);
}

void CPlatformView::beginEditingText()
{
    if (peer)
        peer->editingTextBegan();
}

void CPlatformView::drawRect(const CPlatformRect&) {}

void CPlatformView::keyDown(const CPlatformEvent& event)
{
    // A subclass that overrides keyDown without calling this keeps the key from the host.
    if (peer)
        peer->passKeyToHost(event, true);
}

void CPlatformView::keyUp(const CPlatformEvent& event)
{
    if (peer)
        peer->passKeyToHost(event, false);
}

// By default every drag is refused.
std::uint32_t CPlatformView::draggingEntered(std::uint32_t, bool) { return kDragOperationNone; }

bool CPlatformView::performDragOperation(const CStringArray&) { return false; }

} // namespace zel
