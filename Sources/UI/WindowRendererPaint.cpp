// The render loop's handlers: until the render loop lands, the window-level ones the window's
// life needs, and no painting.

#include "UI/WindowRenderer.h"

#include "Platform/Platform.h"
#include "UI/KeyFocusHolder.h"
#include "UI/UpdateTimer.h"
#include "UI/View.h"
#include "UI/WindowCocoa.h"
#include "UI/WindowCocoaContent.h"
#include "UI/WindowSharedData.h"

namespace zel {

// The paint, render-timer and popup handlers accept their events, do nothing and return no error.
CError* CWindowRenderer::onPaint(CAttrMap&) { return nullptr; }
CError* CWindowRenderer::onRenderTimer() { return nullptr; }
CError* CWindowRenderer::onPopupPositionTimer() { return nullptr; }
CError* CWindowRenderer::onPopupChanged(CAttrMap&) { return nullptr; }

// Minimizes only through a native Cocoa window; without one the event is accepted with no effect.
CError* CWindowRenderer::onMinimizeWindow()
{
    if (CWindowCocoa_rbtgv430* window = cocoaWindow())
        window->miniaturize();
    return nullptr;
}

CError* CWindowRenderer::onPopupClose()
{
    // With no shared data or no popup, nothing happens; the popup's own error comes back wrapped
    // with this renderer's name.
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* popup = shared ? shared->getPopupWindow() : nullptr;
    if (!popup)
        return nullptr;
    if (CError* error = popup->getWindowObject().runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onPerformCloseWindow()
{
    closeWindow();
    if (rootView)
        rootView->releaseBridged();
    return nullptr;
}

CError* CWindowRenderer::onUpdateActualPosTimer()
{
    // The timer forces the refresh, while an origin update asks for it without force.
    if (CError* error = updateActualPosition(true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowOrigin()
{
    if (CError* error = updateActualPosition(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdatePixelSize()
{
    // Set before rescaling, so a full redraw is still asked for when updateScale fails.
    redrawAll = true;
    if (CError* error = updateScale(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap& params)
{
    if (CError* error = updateGeometry())
        return addError(error, ZEL_HERE, getFullName());
    // The window is constrained only when "is-winsize" is present and true; the geometry is
    // updated either way.
    const CAttrValue* isWindowSize = params.get("is-winsize");
    if (isWindowSize && isWindowSize->getBool()) {
        if (CError* error = constrainWindow())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CWindowRenderer::applyNativeFrame()
{
    // The pending resize is cleared even when the frame turns out unchanged.
    resizePending = false;
    const CNativeFrame frame = getNativeFrame();
    if (frame == nativeFrame)
        return;
    // The frame is cached before the content view check, so with no content view a repeat call
    // with this frame does nothing.
    nativeFrame = frame;
    if (!contentView)
        return;
    if (embedded) {
        contentView->setFrameSize(frame.width, frame.height);
        contentView->setNeedsDisplay(true);
    } else if (CPlatformWindow* window = contentView->window()) {
        const double displayHeight = CPlatform::get().mainDisplayBounds().height;
        // Native frames run bottom-up: a main display 1080 high and a frame at y 100 that is 400
        // high give y = 1080 - 500 = 580.
        CPlatformRect rect { double(frame.x), displayHeight - (double(frame.y) + frame.height), double(frame.width),
                             double(frame.height) };
        window->setFrame(rect, true);
        // When the window did not take the width, the frame is set again one point narrower.
        if (window->frame().width != rect.width) {
            rect.width -= 1.0;
            window->setFrame(rect, true);
        }
    }
    contentView->updateTrackingAreaSize();
}

void CWindowRenderer::destroyNativeWindow(bool dropTimers)
{
    // Only an open window is torn down, so repeated calls do nothing.
    if (!windowOpen)
        return;
    if (CWindowSharedData* shared = sharedData.get())
        shared->showCursorForced();
    if (contentView)
        contentView->setDontNeedDestroyZelWindow();
    if (dropTimers) {
        // Each timer's "tick" subscription is dropped and its pointer cleared.
        for (CUpdateTimer** timer : { &autoClickTimer, &deactivateTimer, &renderTimer }) {
            if (*timer)
                unlistenObject((*timer)->getFullName(), CString("tick"));
            *timer = nullptr;
        }
    }
    if (!helperWindow)
        CKeyFocusHolder::release(this);
    // Without a Cocoa window, the content view is detached and deleted here.
    if (CWindowCocoa_rbtgv430* window = cocoaWindow()) {
        window->close();
    } else if (contentView) {
        contentView->removeFromSuperview();
        delete contentView;
    }
    hostView = nullptr;
    windowOpen = false;
    resizePending = false;
    paintCount = 0;
    nativeWindow = nullptr;
    contentView = nullptr;
}

} // namespace zel
