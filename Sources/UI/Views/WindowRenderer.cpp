/*
 * Turns one root view into a native window and handles that window's events. init binds the global
 * settings and shared data, and takes the parent view as the root view. It then computes the
 * initial scale, finds the tree's sector map, joins the shared data's window list and keeps the
 * event bridge of the calling thread. initChilds finds the timer children, and initPost makes a
 * main window the shared data's main window. The events registered in initClassInfo then drive
 * popup deactivation, opening on "content-ready", auto-clicks and dropped files through the
 * pointer state kept in the shared data. detachFromParent stores the position, leaves the window
 * list and destroys the native window.
 */
#include "UI/Views/WindowRenderer.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Other/LinkTransport.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Views/View.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/IntervalTimer.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowCocoa.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <cstdio>

namespace zel {

// "x" and "y" share one handler, which reads both each time. The PARAMS entries hand the event's
// parameter map to their handler.
void CWindowRenderer::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "is-retina-mode", CWindowRenderer, attrIsRetinaMode);
    ZEL_ATTR_HANDLER(info, "x", CWindowRenderer, attrXY);
    ZEL_ATTR_HANDLER(info, "y", CWindowRenderer, attrXY);
    ZEL_EVENT_HANDLER(info, "activate-window", CWindowRenderer, onActivateWindow);
    ZEL_EVENT_HANDLER(info, "auto-click-timer", CWindowRenderer, onAutoClickTimer);
    ZEL_EVENT_HANDLER_PARAMS(info, "change-key-focus", CWindowRenderer, onChangeKeyFocus);
    ZEL_EVENT_HANDLER(info, "close-app", CWindowRenderer, onCloseApp);
    ZEL_EVENT_HANDLER(info, "close-window", CWindowRenderer, onCloseWindow);
    ZEL_EVENT_HANDLER(info, "constrain-window", CWindowRenderer, onConstrainWindow);
    ZEL_EVENT_HANDLER(info, "content-ready", CWindowRenderer, onContentReady);
    ZEL_EVENT_HANDLER(info, "deactivate-timer", CWindowRenderer, onDeactivateTimer);
    ZEL_EVENT_HANDLER(info, "deactivate-window", CWindowRenderer, onDeactivateWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "drop-files", CWindowRenderer, onDropFiles);
    ZEL_EVENT_HANDLER(info, "focus-lost", CWindowRenderer, onFocusLost);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-press", CWindowRenderer, onKeyPress);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-release", CWindowRenderer, onKeyRelease);
    ZEL_EVENT_HANDLER(info, "minimize-window", CWindowRenderer, onMinimizeWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-button", CWindowRenderer, onMouseButton);
    ZEL_EVENT_HANDLER(info, "mouse-exit", CWindowRenderer, onMouseExit);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-move", CWindowRenderer, onMouseMove);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-wheel", CWindowRenderer, onMouseWheel);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-xbutton", CWindowRenderer, onMouseXbutton);
    ZEL_EVENT_HANDLER_PARAMS(info, "move-mouse-cursor", CWindowRenderer, onMoveMouseCursor);
    ZEL_EVENT_HANDLER_PARAMS(info, "paint", CWindowRenderer, onPaint);
    ZEL_EVENT_HANDLER(info, "perform-close-window", CWindowRenderer, onPerformCloseWindow);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-changed", CWindowRenderer, onPopupChanged);
    ZEL_EVENT_HANDLER(info, "popup-close", CWindowRenderer, onPopupClose);
    ZEL_EVENT_HANDLER(info, "popup-position-timer", CWindowRenderer, onPopupPositionTimer);
    ZEL_EVENT_HANDLER(info, "render-timer", CWindowRenderer, onRenderTimer);
    ZEL_EVENT_HANDLER(info, "reset-auto-click", CWindowRenderer, onResetAutoClick);
    ZEL_EVENT_HANDLER(info, "update-actual-pos-timer", CWindowRenderer, onUpdateActualPosTimer);
    ZEL_EVENT_HANDLER(info, "update-pixel-size", CWindowRenderer, onUpdatePixelSize);
    ZEL_EVENT_HANDLER_PARAMS(info, "update-window-bounds", CWindowRenderer, onUpdateWindowBounds);
    ZEL_EVENT_HANDLER(info, "update-window-frame", CWindowRenderer, onUpdateWindowFrame);
    ZEL_EVENT_HANDLER(info, "update-window-origin", CWindowRenderer, onUpdateWindowOrigin);
    ZEL_EVENT_HANDLER_PARAMS(info, "update-window-scale", CWindowRenderer, onUpdateWindowScale);
    ZEL_EVENT_HANDLER(info, "wrap-around-mouse-cursor", CWindowRenderer, onWrapAroundMouseCursor);
}

// --- Object passes

CError* CWindowRenderer::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // snprintf truncates anything beyond 63 characters, so the line always fits the buffer.
    char line[64];
    std::snprintf(line, sizeof line, "Open window on: %.4f s", secondsSinceStart());
    logObjectLine(line, getFullName());

    // Both targets are bound by name before anything below calls sharedData.get(). get() can still
    // give null, and the calls in this method check for that.
    globalSettings.init(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    sharedData.init(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    mainWindow = getAttrBool("is-main-window");

    // The renderer must be a direct child of a view, which becomes the window's root view; any
    // other parent fails init.
    rootView = dynamic_cast<CView*>(getParent());
    if (!rootView)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CWindow_init_NoRootView Unable to find root view.");
    // Writes this renderer's full name into the root view's "window" attribute.
    if (CError* error = rootView->setAttrString(CString("window"), getFullName(), true))
        return addError(error, ZEL_HERE, getFullName());
    // Initial scale: the scale record is computed without laying out or placing the window again.
    if (CError* error = updateScale(true))
        return addError(error, ZEL_HERE, getFullName());
    // The sector map comes from the tree's top root view. Without one, init fails, and
    // findViewAtPixel would find nothing.
    sectorMap = rootView->getRootViewOfTree() ? rootView->getRootViewOfTree()->getSectorMap() : nullptr;
    if (!sectorMap)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CWindow_init_NoSectorMap Unable to find sector map.");
    // Missing shared data is skipped here, not treated as an error.
    if (CWindowSharedData* shared = sharedData.get()) {
        if (CError* error = shared->addWindow(this))
            return addError(error, ZEL_HERE, getFullName());
    }

    pthread_t thread {};
    CObjectEventBridge* bridge = nullptr;
    // A bridge is accepted only when the thread context exists and its thread is the one running
    // init.
    if (!getThreadContext(thread, bridge) || !pthread_equal(thread, pthread_self()))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    eventBridge = bridge;

    // The root view's "window-x" and "window-y" become the initial and requested position through
    // "x" and "y".
    initialX = rootView->getAttrInt("window-x");
    initialY = rootView->getAttrInt("window-y");
    if (CError* error = setAttrDouble(CString("x"), initialX, false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrDouble(CString("y"), initialY, false))
        return addError(error, ZEL_HERE, getFullName());
    helperWindow = rootView->getAttrBool("is-helper-window");
    popupWindow = rootView->getAttrBool("is-popup-window");
    if (popupWindow) {
        // A popup records itself as the shared popup, together with the object found at its root
        // view's "opener" path.
        if (CWindowSharedData* shared = sharedData.get())
            shared->setPopupState(findObjectByPath(rootView->getAttrString("opener")), this);
    }
    storePosition = rootView->getAttrBool("is-window-position-stored");
    storeGlobally = rootView->getAttrBool("is-window-position-stored-globally");

    // Whatever the processor side has queued arrives before the first paint.
    if (mainWindow) {
        auto* client = dynamic_cast<CParamInterfaceClient*>(findObjectByPath(CString("ui.interface-client")));
        // Without an interface client or its connector, no poll happens and init still succeeds.
        if (client && client->getConnector()) {
            if (CError* error = client->getConnector()->poll())
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CError* CWindowRenderer::initPost()
{
    if (CError* error = CObject::initPost())
        return addError(error, ZEL_HERE, getFullName());
    // The main window is announced to the shared data in the post pass, not in init.
    if (mainWindow) {
        if (CWindowSharedData* shared = sharedData.get())
            shared->setMainWindow(this);
    }
    return nullptr;
}

CError* CWindowRenderer::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The auto-click timer is looked up only when the root view's timeout is positive. Otherwise
    // autoClickTimer stays null.
    if (rootView->getAttrDouble("auto-click-timeout") > 0.0) {
        if (CError* error = findObjectChecked(autoClickTimer, CString(".auto-click-timer")))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Only popups need a deactivate timer.
    if (popupWindow) {
        if (CError* error = findObjectChecked(deactivateTimer, CString(".deactivate-timer")))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Every window needs the render and actual-position timers; a missing one fails initChilds.
    if (CError* error = findObjectChecked(renderTimer, CString(".render-timer")))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(actualPosTimer, CString(".update-actual-pos-timer")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowRenderer::detachFromParent()
{
    // The position is stored first, while the root view and native window still exist.
    storeWindowPosition();
    if (rootView) {
        const CString& windowTag = rootView->getAttrString("window-tag");
        // A window with a "window-tag" is removed by that tag from its top root view's popups.
        if (!windowTag.isEmpty()) {
            if (CView* top = rootView->getTopRootView())
                top->forgetPopup(windowTag);
        }
    }
    // A failure to leave the window list is shown, and detach goes on.
    if (CWindowSharedData* shared = sharedData.get())
        showErrorMessage("A window that closed could not be taken off the editor's list of windows; the editor goes "
                         "on.",
                         shared->removeWindow(this));
    // false: the timer subscriptions are not ended here.
    destroyNativeWindow(false);
    CObject::detachFromParent();
}

// --- Attributes

CError* CWindowRenderer::attrXY(CAttrValue&)
{
    // Both coordinates are read whichever one changed.
    requestedX = getAttrInt("x");
    requestedY = getAttrInt("y");
    // A window centred on its opener that is put elsewhere while it is open (dragged by the
    // user) keeps that place beside the opener from then on.
    double centreX = 0.0;
    double centreY = 0.0;
    // This applies only while the window is open and centred on its opener. Example: centre (400,
    // 300), requested (450, 280) stores the offset (50, -20) and sets movedFromCentre.
    if (windowOpen && getCentreOnOpener(centreX, centreY)) {
        movedFromCentre = true;
        fromCentreX = requestedX - centreX;
        fromCentreY = requestedY - centreY;
    }
    if (CError* error = updateGeometry())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The window tree

CViewLink* CWindowRenderer::getRootView() const { return rootView; }

CWindowRenderer* CWindowRenderer::getOpenerWindow() const
{
    // The opener is the root view's parent when it is a view. A root view without one gives null.
    auto* opener = rootView ? dynamic_cast<CView*>(rootView->getParent()) : nullptr;
    return opener ? opener->getWindow() : nullptr;
}

CWindowRenderer* CWindowRenderer::getRootWindow() const
{
    const CWindowRenderer* window = this;
    // Follows openers until a window has none; a window with no opener returns itself.
    while (CWindowRenderer* opener = window->getOpenerWindow())
        window = opener;
    return const_cast<CWindowRenderer*>(window);
}

void CWindowRenderer::showProblemOnce(const char* whatHappened, CError* error)
{
    // Without a root view the base link's handling is used.
    if (rootView)
        rootView->problems().showErrorMessage(whatHappened, error);
    else
        CWindowLink::showProblemOnce(whatHappened, error);
}

CWindowCocoa_rbtgv430* CWindowRenderer::cocoaWindow() const noexcept
{
    return static_cast<CWindowCocoa_rbtgv430*>(nativeWindow);
}

void CWindowRenderer::getRootClipSize(double& width, double& height) const
{
    // Zero without a root view or area; otherwise the clip size in pixels.
    width = height = 0.0;
    if (rootView && rootView->area) {
        width = rootView->area->value(CViewArea::ClipWidth);
        height = rootView->area->value(CViewArea::ClipHeight);
    }
}

void CWindowRenderer::getSizeInPoints(double& width, double& height) const
{
    getRootClipSize(width, height);
    // Example: a clip width of 1600 pixels with invPixelScale 0.5 gives 800 points. Without an
    // area the scale is 1 and the size stays 0.
    const double invPixelScale = rootView && rootView->area ? rootView->area->getScale().invPixelScale : 1.0;
    width *= invPixelScale;
    height *= invPixelScale;
}

double CWindowRenderer::getPixelScale() const
{
    return rootView && rootView->area ? rootView->area->getScale().pixelScale : 1.0;
}

CPlatformRect CWindowRenderer::getWindowRect() const
{
    // The stored actual position is the default; readActualPosition overwrites it only when it can
    // read the native objects.
    CPlatformRect rect { actualX, actualY, 0.0, 0.0 };
    // Without a window the position last read stands.
    (void)readActualPosition(rect.x, rect.y);
    getSizeInPoints(rect.width, rect.height);
    return rect;
}

CWindowBorder CWindowRenderer::getRootOuterBorder() const
{
    // A zero border without a root view or area.
    if (!rootView || !rootView->area)
        return {};
    const CViewArea& area = *rootView->area;
    return { area.value(CViewArea::OuterBorderLeft), area.value(CViewArea::OuterBorderTop),
             area.value(CViewArea::OuterBorderRight), area.value(CViewArea::OuterBorderBottom) };
}

CViewLink* CWindowRenderer::findViewAtPixel(double x, double y, bool hintMode, bool skipClickThrough)
{
    // Null without a sector map.
    return sectorMap ? sectorMap->findObjectAt(hintMode, skipClickThrough, x, y) : nullptr;
}

// --- Window life

CError* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* popup = shared ? shared->getPopupWindow() : nullptr;
    CViewLink* popupRoot = popup ? popup->getRootView() : nullptr;
    // Only an activation of the popup's root view, or of a view inside it, clears the popup's
    // "popup-deactivated". The deactivate timer then leaves it open.
    if (!popupRoot || !rootView)
        return nullptr;
    if (!rootView->isSameOrInside(popupRoot->getViewObject().getFullName()))
        return nullptr;
    if (CError* error = popup->getWindowObject().setAttrInt(CString("popup-deactivated"), 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = sharedData.get();
    // Only the current shared popup marks itself deactivated; other windows ignore deactivation.
    if (!shared || shared->getPopupWindow() != this)
        return nullptr;
    if (CError* error = setAttrInt(CString("popup-deactivated"), 1, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onDeactivateTimer()
{
    // Each tick closes the popup only while "popup-deactivated" is still set.
    if (!getAttrBool("popup-deactivated"))
        return nullptr;
    if (CError* error = runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared || !rootView)
        return nullptr;
    const double now = shared->getFrameTime();
    const double timeout = rootView->getAttrDouble("auto-click-timeout");
    // A due time below 1.0 means not armed, so the first tick only arms it. Example: now 10.0 and
    // timeout 2.0 arm it for 12.0. A tick at 12.1 raises the click and rearms for 14.1.
    if (autoClickDueTime < 1.0) {
        autoClickDueTime = now + timeout;
        return nullptr;
    }
    if (now < autoClickDueTime)
        return nullptr;
    autoClickDueTime = now + timeout;
    if (CError* error = raiseAutoClick())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::raiseAutoClick()
{
    // Dereferenced without a check: the only caller shown returns early when the shared data is
    // null.
    CWindowSharedData& shared = *sharedData.get();
    CViewLink* found = shared.findViewAt(this, false, false);
    // Click-through views pass the click on to their nearest parent view that is not
    // click-through.
    while (found && found->getViewObject().getAttrBool("is-click-through"))
        found = found->getParentView();
    auto* view = found ? dynamic_cast<CView*>(&found->getViewObject()) : nullptr;
    // Only an enabled text view of this window, with an area, gets the click, and only while the
    // window is not blocked.
    if (!view || !view->isTextView() || view->isDisabledInTree() || view->getWindow() != this
        || getAttrBool("is-blocked") || !view->area)
        return nullptr;

    // A failed refresh is shown once and the last actualX and actualY are used.
    showProblemOnce(kPlaceNotRead, updateActualPosition(true));
    const CHIDState& hid = shared.getHIDState();
    const double pixelScale = getPixelScale();
    const CLayoutRect& rect = view->area->getDeliveredTotal();
    CAttrMap params;
    // Screen points become pixels relative to the view. Example: hid.x 500, actualX 300,
    // pixelScale 2 and rect.x 100 give (200 × 2) − 100 = 300.
    params.getOrAdd("x").setDouble((hid.x - actualX) * pixelScale - rect.x);
    params.getOrAdd("y").setDouble((hid.y - actualY) * pixelScale - rect.y);
    if (CError* error = view->runEvent(CString("auto-click"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onChangeKeyFocus(CAttrMap& params)
{
    const CAttrValue* path = params.get("key-focus-view");
    const CAttrValue* isTab = params.get("is-tab");
    // A missing path, or one that is not a view, passes a null view on to setKeyFocus. A missing
    // "is-tab" counts as false.
    auto* view = path ? dynamic_cast<CView*>(findObjectByPath(path->getString())) : nullptr;
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    if (CError* error = shared->setKeyFocus(view, isTab && isTab->getBool()))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* main = shared ? shared->getMainWindow() : nullptr;
    // The plug-in's editor lives in the host's view: only the host closes it.
    if (!main || main->isEmbedded())
        return nullptr;
    // The close goes to the main window's root view, not to this window.
    CViewLink* mainRoot = main->getRootView();
    if (!mainRoot)
        return nullptr;
    if (CError* error = mainRoot->getViewObject().runEvent(CString("close-window")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    // Closing goes through the shared data, which is given this window.
    if (CError* error = shared->closeWindow(this))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onConstrainWindow()
{
    if (CError* error = constrainWindow())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onContentReady()
{
    // Steps run in order: open, take the keyboard, pull the window onto its screen, then send a
    // mouse move at the stored pointer position.
    if (CError* error = openWindow())
        return addError(error, ZEL_HERE, getFullName());
    // A secondary window takes the keyboard (Escape closes it); popups cannot.
    if (!embedded && cocoaWindow())
        cocoaWindow()->makeKeyAndOrderFront();
    // In the host's window the editor sees its keys first (its shortcuts); the rest go on to the host.
    if (embedded && contentView && contentView->window() && !contentView->window()->firstResponder())
        contentView->window()->makeFirstResponder(contentView);
    // Runs after opening, so it works on the window as the native objects now place it.
    if (CError* error = constrainWindow())
        return addError(error, ZEL_HERE, getFullName());
    // Hover is right before the user moves the mouse.
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("x").setDouble(shared->getHIDState().x);
    params.getOrAdd("y").setDouble(shared->getHIDState().y);
    if (CError* error = onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onDropFiles(CAttrMap& params)
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    CHIDState& hid = shared->getHIDState();
    // A missing or false flag gives 0.
    const auto flag = [&params](const char* name) -> std::uint8_t {
        const CAttrValue* value = params.get(name);
        return value && value->getBool() ? 1 : 0;
    };
    // Missing coordinates keep the last pointer position.
    if (const CAttrValue* x = params.get("x"))
        hid.x = x->getDouble();
    if (const CAttrValue* y = params.get("y"))
        hid.y = y->getDouble();
    hid.isAlt = flag("is-alt");
    hid.isCtrl = flag("is-ctrl");
    hid.isShift = flag("is-shift");
    hid.isButtonL = flag("is-button-l");
    hid.isButtonR = flag("is-button-r");
    // Not quiet, so the refreshed position is published before the view under the pointer is
    // looked up.
    if (CError* error = updateActualPosition(false))
        return addError(error, ZEL_HERE, getFullName());

    // Walks up from the view under the pointer. The first view with "is-drop-files-enabled" gets
    // the event and ends the walk; with none, the drop does nothing.
    for (CViewLink* view = shared->findViewAt(this, false, false); view; view = view->getParentView()) {
        CObject& target = view->getViewObject();
        if (target.getAttrBool("is-drop-files-enabled")) {
            // The view's failure is not the window's: it is logged, and the drop succeeds.
            showErrorMessage("Files dropped onto the editor could not all be taken; those that could not are left out.",
                             target.runEvent(CString("drop-files"), params));
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace zel
