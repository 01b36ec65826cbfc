/*
 * Keeps the state that all windows of an editor tree share. Windows, views, status lines and the
 * popup opener are stored by full name and looked up again at each use, so an object that has been
 * released resolves to null instead of leaving a dangling pointer. Changes to the window list
 * recompute modal blocking, and an active modal window clears the hint and the hover. Closing and
 * opening go through the window closer and window opener targets bound in initChilds; when a
 * target yields no object, closeWindow and openWindow do nothing. Hover, cursor hiding and HID
 * handlers are guarded against handlers that change the same state while it is being walked.
 */
#include "UI/Windows/WindowSharedData.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Platform/Platform.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/PrepareThread.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/UpdateTimer.h"
#include "UI/Windows/WindowCloser.h"
#include "UI/Windows/WindowLinks.h"
#include "UI/Windows/WindowOpener.h"

namespace zel {

namespace {

// A null argument gives the empty name, so passing null to a setter clears that slot; the
// resolvers treat an empty name as no object.
const CString& nameOf(CViewLink* view) { return view ? view->getViewObject().getFullName() : emptyString; }
const CString& nameOf(CWindowLink* window) { return window ? window->getWindowObject().getFullName() : emptyString; }

// Linear search by string equality that returns the index of the first match, or -1 when the name
// is not in the list.
std::int32_t indexOf(const CStringArray& list, const CString& name)
{
    for (std::int32_t i = 0; i < list.count(); ++i) {
        if (list[i] == name)
            return i;
    }
    return -1;
}

} // namespace

CObject* CWindowSharedData::create() { return new CWindowSharedData(); }

CWindowSharedData::~CWindowSharedData() = default;

// The base class's children are initialised first. The closer and opener targets are then bound to
// the children ".window-closer" and ".window-opener" and marked required. The frame clock starts
// at the moment of initialisation.
CError* CWindowSharedData::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    windowCloser.init(this, CString(".window-closer"), emptyString, nullptr, emptyString);
    windowCloser.isRequired = true;
    windowOpener.init(this, CString(".window-opener"), emptyString, nullptr, emptyString);
    windowOpener.isRequired = true;
    updateFrameTime();
    return nullptr;
}

// Nanoseconds since the process start, scaled to seconds; for example 2,500,000,000 ns gives 2.5.
void CWindowSharedData::updateFrameTime() { frameTime = double(uiClockNanos() - processStartTime) * 1e-9; }

CWindowLink* CWindowSharedData::resolveWindow(const CString& name) const
{
    return name.isEmpty() ? nullptr : asWindow(findObjectByPath(name));
}

CViewLink* CWindowSharedData::resolveView(const CString& name) const
{
    return name.isEmpty() ? nullptr : asView(findObjectByPath(name));
}

// Pumps native events for a modal loop and reports whether any listed window still resolves and is
// not pending close. With count 3 and wait set, one blocking dispatch runs, then up to two
// non-blocking ones that stop at the first that reports no event. When count is 0 or less, nothing
// is pumped and only the window check runs.
bool CWindowSharedData::runModalEvents(bool wait, std::int32_t count)
{
    // A call made from inside a dispatched event pumps nothing and returns true, so the outer loop
    // keeps going and events are not dispatched from within a dispatch.
    if (inModalDispatch)
        return true;
    CPlatform& platform = CPlatform::get();
    const auto dispatch = [&](bool waiting) {
        // The flag covers each single dispatch, so isInModalDispatch is true while event handlers
        // run, and the re-entry guard above can see it.
        inModalDispatch = 1;
        const bool dispatched = platform.dispatchNextEvent(waiting);
        inModalDispatch = 0;
        return dispatched;
    };
    if (count > 0) {
        std::int32_t left = count;
        if (wait) {
            // A failed blocking dispatch ends the modal loop at once, without the window check.
            if (!dispatch(true))
                return false;
            --left;
        }
        while (left-- > 0 && dispatch(false)) {
        }
    }
    for (const CString& name : windowList) {
        if (CWindowLink* window = resolveWindow(name); window && !window->isClosePending())
            return true;
    }
    return false;
}

// --- Update timers

CError* CWindowSharedData::addUpdateTimer(CUpdateTimer* timer)
{
    // All timers with the same interval share one group child, keyed by that interval in
    // timerGroups. The group is created with its interval as a parameter the first time that
    // interval is needed.
    const std::int32_t interval = timer->getInterval();
    CUpdateTimerGroup* group = nullptr;
    if (auto* node = timerGroups.find(interval)) {
        group = node->value;
    } else {
        CAttrMap params;
        params.getOrAdd("interval").setInt(interval);
        if (CError* error = createChild(group, CString("ui:update-timer-group"), CString("group-timer"), true, &params))
            return addError(error, ZEL_HERE, getFullName());
        // Unlisted for lack of memory, the group still serves this timer; a later timer of
        // the interval gets a group of its own.
        (void)timerGroups.set(interval, group);
    }
    if (CError* error = group->addTimer(timer))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// A timer whose interval has no listed group is ignored. A group that becomes empty is unlisted
// before it is released, so the next timer of that interval creates a new group.
void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer)
{
    auto* node = timerGroups.find(timer->getInterval());
    if (!node)
        return;
    CUpdateTimerGroup* group = node->value;
    group->removeTimer(timer);
    if (group->hasTimers())
        return;
    timerGroups.erase(node);
    // A group whose pass is running is still on the call stack: it goes once the pass is over.
    if (group->isTicking())
        group->releaseBridged();
    else
        group->release();
}

// --- Windows

CWindowLink* CWindowSharedData::getMainWindow() const { return resolveWindow(mainWindow); }
CWindowLink* CWindowSharedData::getPopupWindow() const { return resolveWindow(popupWindow); }
CWindowLink* CWindowSharedData::getCaptureWindow() const { return resolveWindow(captureWindow); }

CObject* CWindowSharedData::getPopupOpener() const
{
    return popupOpener.isEmpty() ? nullptr : findObjectByPath(popupOpener);
}

CViewLink* CWindowSharedData::getPopupRootView() const
{
    CWindowLink* popup = getPopupWindow();
    return popup ? popup->getRootView() : nullptr;
}

// Storing the name rather than the pointer means that a window which has since been released makes
// getMainWindow return null.
void CWindowSharedData::setMainWindow(CWindowLink* window) { mainWindow = nameOf(window); }

void CWindowSharedData::setPopupState(CObject* opener, CWindowLink* popup)
{
    popupOpener = opener ? opener->getFullName() : emptyString;
    popupWindow = nameOf(popup);
}

void CWindowSharedData::setCaptureWindow(CWindowLink* window) { captureWindow = nameOf(window); }

// The mouse position comes from the HID state in screen points. The popup takes the mouse whenever
// the point lies inside its rectangle; its "is-blocked" flag is not consulted.
CViewLink* CWindowSharedData::findViewAt(CWindowLink* window, bool hintMode, bool skipClickThrough) const
{
    const double x = hid.x;
    const double y = hid.y;
    CWindowLink* popup = getPopupWindow();
    if (popup) {
        const CPlatformRect r = popup->getWindowRect();
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
            window = popup;
        else
            popup = nullptr;
    }
    // Outside the popup, a missing or blocked window gets no view under the mouse.
    if (!popup && (!window || window->getWindowObject().getAttrBool("is-blocked")))
        return nullptr;
    // The inner area is the window rectangle minus the root's outer border, converted from pixels
    // to points, with every edge exclusive. With pixel scale 2, a left border of 4 px and r.x
    // equal to 100, x must be greater than 102.
    const CPlatformRect r = window->getWindowRect();
    const double pixelScale = window->getPixelScale();
    const double toPoints = 1.0 / pixelScale;
    const CWindowBorder border = window->getRootOuterBorder();
    if (!(r.x + border.left * toPoints < x && r.y + border.top * toPoints < y
          && x < r.x + r.width - border.right * toPoints && y < r.y + r.height - border.bottom * toPoints))
        return nullptr;
    // The point is made relative to the window's top-left corner and converted to pixels; with
    // scale 2, x = 110 and r.x = 100 give 20.
    return window->findViewAtPixel((x - r.x) * pixelScale, (y - r.y) * pixelScale, hintMode, skipClickThrough);
}

// Returns the first listed window whose root view has the given "unique-name". Windows that do not
// resolve, or that have no root view, are skipped.
CWindowLink* CWindowSharedData::findWindowByUniqueName(const CString& uniqueName) const
{
    for (const CString& name : windowList) {
        CWindowLink* window = resolveWindow(name);
        CViewLink* root = window ? window->getRootView() : nullptr;
        if (root && root->getViewObject().getAttrString("unique-name") == uniqueName)
            return window;
    }
    return nullptr;
}

CError* CWindowSharedData::addWindow(CWindowLink* window)
{
    // A name that could not be copied would name no window: it would fail every later
    // walk of the list, and so every window to come.
    const CString* added = windowList.add(nameOf(window));
    // The stored copy is compared with the source name. When they differ, the last entry is
    // removed again, so the list never holds a damaged name.
    if (!added || *added != nameOf(window)) {
        if (added)
            windowList.removeAt(windowList.count() - 1);
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindowSharedData_addWindow_OutOfMemory No memory to list the window.");
    }
    // The new window may be modal, or may sit inside a modal window, so blocking is computed
    // again.
    if (CError* error = updateBlockedWindows())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Only the first entry with the window's name is removed. When the window is not listed, blocking
// is still recomputed.
CError* CWindowSharedData::removeWindow(CWindowLink* window)
{
    const CString& name = nameOf(window);
    if (const std::int32_t i = indexOf(windowList, name); i >= 0)
        windowList.removeAt(i);
    if (CError* error = updateBlockedWindows())
        return addError(error, ZEL_HERE, getFullName());
    // The window is compared by its resolved object. The main-window slot is cleared before the
    // platform is told to terminate.
    if (window && getMainWindow() == window) {
        mainWindow = emptyString;
        // Only a stand-alone program's main window is not embedded: closing it ends the program.
        if (!window->isEmbedded())
            CPlatform::get().terminate();
    }
    // A window that goes takes the hint of its views along, from an opener's status line too.
    if (name.isEmpty() || !(name == hintWindow))
        return nullptr;
    hintView = emptyString;
    hintWindow = emptyString;
    const CObject* root = window->getWindowObject().getParent();
    CObject* status = hintStatusLine.isEmpty() ? nullptr : findObjectByPath(hintStatusLine);
    // The status line keeps its text when it lies at or inside the window object's parent.
    if (!status || !root || status->isSameOrInside(root->getFullName()))
        return nullptr;
    if (CError* error = status->setAttrStringVerbatim(CString("title"), emptyString, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Resolves every listed name into out, which grows to at least count entries. If any entry does
// not resolve, the call fails with an error; callers read only the first count entries.
CError* CWindowSharedData::resolveWindowList(CArray<CWindowLink*>& out, std::int32_t& count)
{
    count = windowList.count();
    out.growToAtLeast(count);
    for (std::int32_t i = 0; i < count; ++i) {
        if (CError* error = findObjectChecked(out[i], windowList[i]))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// --- Opening and closing

CError* CWindowSharedData::openWindow(const CString& ownerPath, const CString& windowTag, const CString& popupName,
                                      const CAttrMap& attrs, const CString& waitForPath, bool showErrors)
{
    // With no opener object, the request is dropped and no error is returned.
    CWindowOpener* opener = windowOpener.get();
    if (!opener)
        return nullptr;
    if (CError* error = opener->openWindow(ownerPath, windowTag, popupName, attrs, waitForPath, showErrors))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowSharedData::retryOpenRequests()
{
    if (CWindowOpener* opener = windowOpener.get())
        opener->retryAfterPostedEvents();
}

// Builds one closing queue, named after the window object, over the listed windows from newest to
// oldest: modal roots inside the closing root first, then non-modal ones. For the list [main, A,
// B], where B is modal and inside A, closing A queues B and then A.
CError* CWindowSharedData::closeWindow(CWindowLink* window)
{
    CWindowCloser* closer = windowCloser.get();
    CViewLink* closingView = window ? window->getRootView() : nullptr;
    // With no closer, or a window without a root view, nothing closes and no error is returned.
    if (!closer || !closingView)
        return nullptr;
    CArray<CWindowLink*> windows;
    std::int32_t count = 0;
    if (CError* error = resolveWindowList(windows, count))
        return addError(error, ZEL_HERE, getFullName());
    const CString closingRoot = nameOf(closingView);
    const std::uint32_t queue = closer->createQueue(window->getWindowObject().getFullName());
    for (const bool modalPass : { true, false }) {
        for (std::int32_t i = count - 1; i >= 0; --i) {
            CViewLink* root = windows[i]->getRootView();
            if (!root)
                continue;
            CObject& rootObject = root->getViewObject();
            if (rootObject.isSameOrInside(closingRoot) && rootObject.getAttrBool("is-modal-window") == modalPass)
                closer->addToQueue(queue, rootObject.getFullName());
        }
    }
    if (CError* error = closer->startClose(queue))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The last listed modal window wins. Every other window is blocked unless its root lies inside
// that modal root, and the modal window itself is never blocked. For [main, dlg (modal), sub
// inside dlg], the flags are main 1, dlg 0 and sub 0. With no modal window, every flag is set to
// 0.
CError* CWindowSharedData::updateBlockedWindows()
{
    CArray<CWindowLink*> windows;
    std::int32_t count = 0;
    if (CError* error = resolveWindowList(windows, count))
        return addError(error, ZEL_HERE, getFullName());

    std::int32_t modal = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        CViewLink* root = windows[i]->getRootView();
        if (root && root->getViewObject().getAttrBool("is-modal-window"))
            modal = i;
    }
    const CString modalRoot = modal >= 0 ? nameOf(windows[modal]->getRootView()) : emptyString;
    for (std::int32_t i = 0; i < count; ++i) {
        CViewLink* root = windows[i]->getRootView();
        if (!root)
            continue;
        CObject& rootObject = root->getViewObject();
        const bool blocked = modal >= 0 && i != modal && !rootObject.isInside(modalRoot);
        if (CError* error = rootObject.setAttrInt(CString("is-blocked"), blocked ? 1 : 0, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    // While a modal window exists, the hint source and the hover chain are both cleared, so
    // nothing in a blocked window keeps showing as hovered or hinted.
    if (modal < 0)
        return nullptr;
    if (CError* error = setHintSource(nullptr, nullptr))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateMouseHover(nullptr))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Keyboard focus and hints

CError* CWindowSharedData::setKeyFocus(CViewLink* view, bool isTab)
{
    // The focus is compared by resolved object. A call for the view already focused changes
    // nothing.
    CViewLink* old = resolveView(keyFocusView);
    if (old == view)
        return nullptr;
    CWindowLink* newWindow = view ? view->getViewWindow() : nullptr;

    bool blur = false;
    // The old view is blurred only when its focus window is still listed and the view is not
    // disabled in its tree. The old window's focus holder is released in either case.
    if (old && !keyFocusWindow.isEmpty() && indexOf(windowList, keyFocusWindow) >= 0) {
        blur = !old->isDisabledInTree();
        CKeyFocusHolder::release(old->getViewWindow());
    }
    bool focus = false;
    // A view that cannot take focus clears the focus view, but its window is still recorded as the
    // focus window. All state is stored before the blur and focus events run, and blur runs before
    // focus.
    if (view && view->getViewObject().getAttrBool("is-focusable") && !view->isDisabledInTree()) {
        keyFocusView = nameOf(view);
        if (newWindow)
            CKeyFocusHolder::acquire(newWindow);
        keyFocusWindow = nameOf(newWindow);
        focus = true;
    } else {
        keyFocusView = emptyString;
        keyFocusWindow = nameOf(newWindow);
    }
    if (blur) {
        if (CError* error = old->getViewObject().runEvent(CString("blur")))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (focus) {
        CAttrMap params;
        params.getOrAdd("is-tab").setInt(isTab ? 1 : 0);
        if (CError* error = view->getViewObject().runEvent(CString("focus"), params))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowSharedData::setHintSource(CViewLink* view, CWindowLink* window)
{
    // A source that is gone is no longer the one shown: none in its place clears its hint.
    if (resolveView(hintView) == view && (view || hintView.isEmpty()))
        return nullptr;
    hintView = nameOf(view);
    // When no window is given, the view's own window is used; with no view, the previous hint
    // window is used. If no window is found, the new source is stored but the status line is not
    // updated.
    if (!window)
        window = view ? view->getViewWindow() : resolveWindow(hintWindow);
    if (!window)
        return nullptr;
    hintWindow = nameOf(window);
    if (CError* error = setHintView())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// Walks from the window through the "opener" attribute of each root view, over at most 8 windows.
// The first root with a "window-status-path" decides the result. A path that does not resolve
// relative to that root is an error, and a chain that breaks off yields no status line.
CError* CWindowSharedData::findStatusLine(CWindowLink* window, CObject*& status)
{
    status = nullptr;
    // A window without a status line of its own (a list, a message) shows its hints in the
    // status line of the window it was opened from; the chain of openers is short.
    for (std::int32_t depth = 0; window && depth < 8; ++depth) {
        CViewLink* root = window->getRootView();
        if (!root)
            return nullptr;
        CObject& rootObject = root->getViewObject();
        const CString& path = rootObject.getAttrString("window-status-path");
        if (!path.isEmpty()) {
            status = rootObject.findObjectByPath(CString::concat(".", path));
            if (!status)
                return addError(nullptr, ZEL_HERE, getFullName(),
                                "@zelstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
            return nullptr;
        }
        CViewLink* opener = asView(rootObject.findObjectByPath(rootObject.getAttrString("opener")));
        window = opener ? opener->getViewWindow() : nullptr;
    }
    return nullptr;
}

// The status line that is found is remembered, so removeWindow can clear its text later.
CError* CWindowSharedData::setHintView()
{
    CObject* status = nullptr;
    if (CError* error = findStatusLine(resolveWindow(hintWindow), status))
        return error;
    if (!status)
        return nullptr;
    hintStatusLine = status->getFullName();
    // The nearest hint, unless a disabled view on the way up says why it is disabled.
    CString text;
    for (CViewLink* view = resolveView(hintView); view; view = view->getParentView()) {
        const CObject& object = view->getViewObject();
        if (view->isViewDisabled() && !object.getAttrString("hint-disabled").isEmpty()) {
            text = object.getAttrString("hint-disabled");
            break;
        }
        if (text.isEmpty())
            text = object.getAttrString("hint");
    }
    if (CError* error = status->setAttrStringVerbatim(CString("title"), text, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

namespace {

// Whether view is from itself or one of from's ancestors; a null from gives false.
bool isOnTheWayUp(CViewLink* from, const CViewLink& view)
{
    for (; from; from = from->getParentView())
        if (from == &view)
            return true;
    return false;
}

} // namespace

// Acts only while both the hint window and the shown view resolve. The view under the mouse is
// looked up again in hint mode, and the status line is refreshed when the changed view is the
// shown one or the one under the mouse, or an ancestor of either.
CError* CWindowSharedData::refreshHintOf(CViewLink& view)
{
    CWindowLink* window = resolveWindow(hintWindow);
    CViewLink* shown = resolveView(hintView);
    if (!window || !shown)
        return nullptr;
    // A view that became disabled may be a source of its own now; one enabled again no longer.
    CViewLink* under = findViewAt(window, true, false);
    if (!isOnTheWayUp(shown, view) && !isOnTheWayUp(under, view))
        return nullptr;
    // When a view lies under the mouse, it becomes the hint source; otherwise the old source stays
    // and only its text is refreshed.
    if (under)
        hintView = nameOf(under);
    if (CError* error = setHintView())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Hover

CError* CWindowSharedData::updateMouseHover(CViewLink* view)
{
    // A call made while events are being raised is deferred. Only the last deferred view is kept,
    // and it is replayed once the current pass is over.
    if (hoverBusy) {
        hoverPending = 1;
        pendingHoverView = nameOf(view);
        return nullptr;
    }
    if (!view && hoverChain.isEmpty())
        return nullptr;
    // An unchanged innermost view raises nothing.
    if (!hoverChain.isEmpty() && view && findObjectByPath(hoverChain[0]) == &view->getViewObject())
        return nullptr;
    hoverBusy = 1;

    // Handlers may release views: everything is kept by name and looked up when raised.
    const CString viewName = nameOf(view);
    // The old top is kept only while it still resolves, so a released top gets no
    // "mouse-exit-top".
    const CString oldTop = hoverChain.isEmpty() || !resolveView(hoverChain[0]) ? emptyString : hoverChain[0];
    CStringArray oldChain(hoverChain);
    CStringArray newChain;
    CStringArray enterList;
    // The new chain is walked from the innermost view outward. Names that are in both chains stay
    // hovered and raise nothing. New views that are enabled go to the enter list, while disabled
    // ones join the chain without an enter event.
    for (CViewLink* w = view; w; w = w->getParentView()) {
        const CString& name = nameOf(w);
        newChain.add(name);
        if (const std::int32_t i = indexOf(oldChain, name); i >= 0)
            oldChain.removeAt(i);
        else if (!w->isDisabledInTree())
            enterList.add(name);
    }
    CStringArray exitList;
    // What is left of the old chain is exited, unless the object it resolves to is in the enter
    // list, in which case it gets neither event. Names that no longer resolve raise nothing.
    for (const CString& name : oldChain) {
        CObject* object = findObjectByPath(name);
        if (!object)
            continue;
        if (const std::int32_t i = indexOf(enterList, object->getFullName()); i >= 0)
            enterList.removeAt(i);
        else
            exitList.add(object->getFullName());
    }
    // The new chain is stored before any handler runs, so the handlers see the new hover state.
    hoverChain = newChain;

    const auto raise = [this](const CString& name, const char* event) -> CError* {
        CObject* object = name.isEmpty() ? nullptr : findObjectByPath(name);
        return object ? object->runEvent(CString(event)) : nullptr;
    };
    CError* error = nullptr;
    // The first error stops every event after it. For the old chain [B, A, root] and a new view C
    // inside A, the events are: B mouse-exit, C mouse-enter, A and root mouse-top-exit, B
    // mouse-exit-top, C mouse-enter-top.
    for (std::int32_t i = 0; !error && i < exitList.count(); ++i)
        error = raise(exitList[i], "mouse-exit");
    for (std::int32_t i = 0; !error && i < enterList.count(); ++i)
        error = raise(enterList[i], "mouse-enter");
    for (std::int32_t i = 0; !error && i < newChain.count(); ++i) {
        if (newChain[i] != viewName)
            error = raise(newChain[i], "mouse-top-exit");
    }
    if (!error && oldTop != viewName) {
        error = raise(oldTop, "mouse-exit-top");
        if (!error)
            error = raise(viewName, "mouse-enter-top");
    }
    hoverBusy = 0;
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (!hoverPending)
        return nullptr;
    hoverPending = 0;
    CViewLink* pending = resolveView(pendingHoverView);
    pendingHoverView = emptyString;
    if (CError* replayed = updateMouseHover(pending))
        return addError(replayed, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Cursor

void CWindowSharedData::showCursor(bool show)
{
    // Counts outstanding hides; only the transitions between 0 and 1 reach the platform. Hide,
    // hide, show, show gives the counts 2, 1, 0 and calls the platform only on the first hide and
    // the last show. An extra show takes the count below zero, so starting from -1, one hide
    // brings it to 0 and only the next one hides the pointer.
    const std::int32_t before = hid.cursorHideCount;
    hid.cursorHideCount = before + (show ? -1 : 1);
    if (show && before <= 0)
        logObjectProblem("The pointer was shown more often than it was hidden; the later hides first make up for it.",
                         getFullName());
    if (hid.cursorHideCount > 0 && !hid.cursorHidden) {
        CPlatform::get().hideCursor();
        hid.cursorHidden = 1;
    } else if (hid.cursorHideCount == 0 && hid.cursorHidden) {
        CPlatform::get().unhideCursor();
        hid.cursorHidden = 0;
    }
}

// Only a positive count is reset. The pointer is shown and both the count and the flag go back to
// their starting state.
void CWindowSharedData::showCursorForced()
{
    if (hid.cursorHideCount <= 0)
        return;
    logObjectProblem("The pointer was still hidden where it must show; it is shown again.", getFullName());
    CPlatform::get().unhideCursor();
    hid.cursorHideCount = 0;
    hid.cursorHidden = 0;
}

// --- HID update handlers

void CWindowSharedData::addHIDUpdateHandler(CHIDInfoUpdateHandler* handler)
{
    // A handler that is already listed is not added again. If the array cannot grow, the handler
    // is not listed.
    for (std::int32_t i = 0; i < hidUpdateHandlerCount; ++i) {
        if (hidUpdateHandlers[i] == handler)
            return;
    }
    if (!hidUpdateHandlers.growToHold(hidUpdateHandlerCount))
        return;
    hidUpdateHandlers[hidUpdateHandlerCount++] = handler;
}

// Later handlers move down one place, which keeps the notification order. Only the first match is
// removed.
void CWindowSharedData::removeHIDUpdateHandler(CHIDInfoUpdateHandler* handler)
{
    for (std::int32_t i = 0; i < hidUpdateHandlerCount; ++i) {
        if (hidUpdateHandlers[i] != handler)
            continue;
        for (std::int32_t j = i + 1; j < hidUpdateHandlerCount; ++j)
            hidUpdateHandlers[j - 1] = hidUpdateHandlers[j];
        --hidUpdateHandlerCount;
        return;
    }
}

void CWindowSharedData::notifyHIDUpdateHandlers()
{
    // A handler may end its drag and leave the list, or end another's: each one is told
    // only while it is still listed.
    CArray<CHIDInfoUpdateHandler*> pass;
    // The pass runs over a snapshot, checking each handler against the current list before telling
    // it. A handler added during the pass is not told until the next one. If the snapshot cannot
    // be allocated, no handler is told.
    const std::int32_t count = hidUpdateHandlerCount;
    if (!pass.growToAtLeast(count))
        return;
    for (std::int32_t i = 0; i < count; ++i)
        pass[i] = hidUpdateHandlers[i];
    for (std::int32_t i = 0; i < count; ++i) {
        for (std::int32_t j = 0; j < hidUpdateHandlerCount; ++j) {
            if (hidUpdateHandlers[j] == pass[i]) {
                pass[i]->handleHIDInfoUpdate();
                break;
            }
        }
    }
}

} // namespace zel
