/*
 * Registers the event layer's attribute and event handlers and implements their defaults. init
 * copies five interaction flags from the view's attributes. The button, move and cancel handlers
 * run the view's commands bound to their own event name, and entering or leaving also sets or
 * clears the "hover" state. takesPresses decides whether a press stops at this view or goes on to
 * the view under it.
 */
#include "UI/Views/ViewBaseCtlEvents.h"

namespace zel {

void CViewBaseCtlEvents::initClassInfo(ClassInfo& info)
{
    // The base class registers first, so the handlers added here come after the inherited ones.
    CViewBaseState::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "is-click-through", CViewBaseCtlEvents, attrIsClickThrough);
    ZEL_EVENT_HANDLER(info, "blur", CViewBaseCtlEvents, onBlur);
    ZEL_EVENT_HANDLER_PARAMS(info, "focus", CViewBaseCtlEvents, onFocus);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-press", CViewBaseCtlEvents, onKeyPress);
    ZEL_EVENT_HANDLER_PARAMS(info, "key-release", CViewBaseCtlEvents, onKeyRelease);
    ZEL_EVENT_HANDLER(info, "mouse-cancel", CViewBaseCtlEvents, onMouseCancel);
    ZEL_EVENT_HANDLER(info, "mouse-cancel-r", CViewBaseCtlEvents, onMouseCancelR);
    ZEL_EVENT_HANDLER(info, "mouse-enter", CViewBaseCtlEvents, onMouseEnter);
    ZEL_EVENT_HANDLER(info, "mouse-enter-top", CViewBaseCtlEvents, onMouseEnterTop);
    ZEL_EVENT_HANDLER(info, "mouse-exit", CViewBaseCtlEvents, onMouseExit);
    ZEL_EVENT_HANDLER(info, "mouse-exit-top", CViewBaseCtlEvents, onMouseExitTop);
    ZEL_EVENT_HANDLER(info, "mouse-top-exit", CViewBaseCtlEvents, onMouseTopExit);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-move", CViewBaseCtlEvents, onMouseMove);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-press", CViewBaseCtlEvents, onMousePress);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-press-r", CViewBaseCtlEvents, onMousePressR);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-release", CViewBaseCtlEvents, onMouseRelease);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-release-r", CViewBaseCtlEvents, onMouseReleaseR);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-wheel", CViewBaseCtlEvents, onMouseWheel);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-xbutton-press", CViewBaseCtlEvents, onMouseXbuttonPress);
    ZEL_EVENT_HANDLER_PARAMS(info, "mouse-xbutton-release", CViewBaseCtlEvents, onMouseXbuttonRelease);
}

CError* CViewBaseCtlEvents::init()
{
    if (CError* error = CViewBaseState::init())
        return addError(error, ZEL_HERE);
    // The flags are read once. Of the five, only is-click-through has a handler, so later changes
    // to the other attributes do not reach their fields.
    isClickThrough = getAttrBool("is-click-through");
    isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    isInterceptingHoverOther = getAttrBool("is-intercepting-hover-other");
    return nullptr;
}

CError* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    isClickThrough = value.getBool();
    return nullptr;
}

// The window's root view, an intercepting view and a focusable view always take presses. Any other
// view takes them only when it has a command bound to one of the four click events.
bool CViewBaseCtlEvents::takesPresses() const
{
    if (rootView == this || isIntercepting || isFocusable)
        return true;
    // The event names are built once and then shared by every call.
    static const CString clicks[] = { CString("mouse-press"), CString("mouse-release"), CString("mouse-press-r"),
                                      CString("mouse-release-r") };
    for (const CString& event : clicks) {
        if (hasCommand(event))
            return true;
    }
    return false;
}

// Ignores the point, so by default every point of the view answers the same as the whole view.
bool CViewBaseCtlEvents::takesPressAt(double, double) { return takesPresses(); }

CError* CViewBaseCtlEvents::runMouseCommand(const char* eventName, CAttrMap* params)
{
    // Cancel, enter and exit pass null parameters; the other handlers pass their event's map.
    if (CError* error = runCommand(CString(eventName), params))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseCancel() { return runMouseCommand("mouse-cancel", nullptr); }
CError* CViewBaseCtlEvents::onMouseCancelR() { return runMouseCommand("mouse-cancel-r", nullptr); }
CError* CViewBaseCtlEvents::onMouseMove(CAttrMap& params) { return runMouseCommand("mouse-move", &params); }
CError* CViewBaseCtlEvents::onMousePress(CAttrMap& params) { return runMouseCommand("mouse-press", &params); }
CError* CViewBaseCtlEvents::onMousePressR(CAttrMap& params) { return runMouseCommand("mouse-press-r", &params); }
CError* CViewBaseCtlEvents::onMouseRelease(CAttrMap& params) { return runMouseCommand("mouse-release", &params); }
CError* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& params) { return runMouseCommand("mouse-release-r", &params); }

CError* CViewBaseCtlEvents::onMouseEnter()
{
    // A command may release the view it runs for.
    CObjectGuard alive(*this);
    // The command's error already has this frame added by runMouseCommand, so it is returned as it
    // is.
    if (CError* error = runMouseCommand("mouse-enter", nullptr))
        return error;
    // When the command released the view, the hover state is not touched, because the object is
    // gone.
    if (!alive.isAlive())
        return nullptr;
    if (CError* error = setState(CString("hover"), false))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExit()
{
    CObjectGuard alive(*this);
    if (CError* error = runMouseCommand("mouse-exit", nullptr))
        return error;
    if (!alive.isAlive())
        return nullptr;
    // Leaving clears "hover" under the same survival check as entering.
    if (CError* error = unsetState(CString("hover"), false))
        return addError(error, ZEL_HERE);
    return nullptr;
}

// A view with no window object reports nothing.
CError* CViewBaseCtlEvents::focusLost()
{
    CObject* window = findWindowObject();
    if (!window)
        return nullptr;
    if (CError* error = window->runEvent(CString("focus-lost")))
        return addError(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
