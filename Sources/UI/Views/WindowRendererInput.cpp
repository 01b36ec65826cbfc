/*
 * Turns window input (mouse buttons, moves, wheel, keys, focus loss, cursor warps and auto-click
 * timing) into named events run on the views of the window tree. State kept across windows lives
 * in the shared data object: the HID state, the held button, the capture view, the last pressed
 * view, key focus, popup, hover and hint. A handler first refreshes the HID state from its params,
 * then picks a target from capture, hit-testing and popup rules. It builds a fresh parameter map
 * with a view-relative position and the modifiers, and runs the event on that view. The button,
 * move and key handlers request a frame on every exit through a scope guard.
 */
#include "UI/Views/WindowRenderer.h"

#include "Platform/Platform.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Windows/UIEventParams.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <iterator>

namespace zel {

namespace {

// The wrap-around margin at the screen edges, in points.
constexpr double kWrapMargin = 70.0;

// Copies only the alt, ctrl and shift flags; button flags and any other platform params are not
// carried into view events by this helper.
void copyModifiers(const CAttrMap& from, CAttrMap& to)
{
    setEventParam(to, "is-alt", getEventParamBool(from, "is-alt"));
    setEventParam(to, "is-ctrl", getEventParamBool(from, "is-ctrl"));
    setEventParam(to, "is-shift", getEventParamBool(from, "is-shift"));
}

// A null link gives null, and so does a linked object that is not a CView, so callers treat both
// as no target.
CView* asCView(CViewLink* link) { return link ? dynamic_cast<CView*>(&link->getViewObject()) : nullptr; }

// Resolves a stored full name, such as captureView or lastPressedView, back to a view. An empty
// name gives null without a lookup, and a found object that is not a CView also gives null.
CView* viewByName(const CObject& anchor, const CString& name)
{
    return name.isEmpty() ? nullptr : dynamic_cast<CView*>(anchor.findObjectByPath(name));
}

// The view itself or one of its descendants.
bool isViewAtOrBelow(const CView* view, const CObject* outer)
{
    // Null on either side gives false; descent is tested by the outer object's full name through
    // isInside.
    return view && outer && (view == outer || view->isInside(outer->getFullName()));
}

// Like isViewAtOrBelow but excludes the view itself, so a view is never below itself.
bool isViewBelow(const CView* view, const CObject* outer)
{
    return view && outer && view != outer && view->isInside(outer->getFullName());
}

// The view or its nearest parent that is not decorative.
CView* skipDecorative(CView* view)
{
    // Stops at the first non-decorative view, or when the parent walk yields null, which callers
    // treat as no target.
    while (view && view->decorative)
        view = view->getParentViewOfTree();
    return view;
}

// "x" and "y" of a mouse event on a view: window pixels from the top-left corner of its
// total rectangle, for the mouse position of the window tree.
void addViewPosition(const CView& view, const CHIDState& hid, CAttrMap& params)
{
    double x = 0.0;
    double y = 0.0;
    if (const CWindowRenderer* window = view.getWindow()) {
        // Falls back to the view itself so the scale lookup still works for a view with no tree
        // root.
        const CView* root = view.getRootViewOfTree() ? view.getRootViewOfTree() : &view;
        // Without an area on the root the scale is 1.0, so points count as pixels.
        const double pixelScale = root->area ? root->area->getScale().pixelScale : 1.0;
        // Example: hid.x 500, window actualX 400 and pixelScale 2 give x 200; a total rectangle at
        // x 50 then leaves 150.
        x = (hid.x - window->actualX) * pixelScale;
        y = (hid.y - window->actualY) * pixelScale;
    }
    // With no window, x and y stay 0 and only the total offset is subtracted, so the result can be
    // negative.
    if (view.area) {
        const CLayoutRect& total = view.area->getDeliveredTotal();
        x -= total.x;
        y -= total.y;
    }
    params.getOrAdd("x").setDouble(x);
    params.getOrAdd("y").setDouble(y);
}

// The code a view receives for a key, 0 for none. Ctrl stands for the command key: its
// letters give the editing shortcuts and nothing else, and Shift turns undo into redo and
// Insert into paste.
std::int32_t translateKeyCode(std::int32_t code, bool ctrl, bool shift)
{
    // With ctrl, letters map in either case. Delete, backspace, Home, End and left/right pass
    // through unchanged, and any other code becomes 0, which dispatchKey drops.
    if (ctrl) {
        switch (code) {
        case 'A':
        case 'a': code = kKeyCodeSelectAll; break;
        case 'C':
        case 'c': code = kKeyCodeCopy; break;
        case 'V':
        case 'v': code = kKeyCodePaste; break;
        case 'X':
        case 'x': code = kKeyCodeCut; break;
        case 'Y':
        case 'y': code = kKeyCodeRedo; break;
        case 'Z':
        // So ctrl+shift+z is redo, the same as ctrl+y.
        case 'z': code = shift ? kKeyCodeRedo : kKeyCodeUndo; break;
        case kKeyCodeForwardDelete:
        case kKeyCodeBackspace:
        case kKeyCodeHome:
        case kKeyCodeEnd:
        case kKeyCodeLeft:
        case kKeyCodeRight: break;
        // Ctrl+Insert is copy; the shift step below leaves it as copy because the code is no
        // longer Insert.
        case kKeyCodeInsert: code = kKeyCodeCopy; break;
        default: code = 0; break;
        }
    }
    // Runs after the ctrl mapping, so only plain shift+Insert becomes paste, and an undo code with
    // shift becomes redo.
    if (shift) {
        if (code == kKeyCodeUndo)
            code = kKeyCodeRedo;
        else if (code == kKeyCodeInsert)
            code = kKeyCodePaste;
    }
    return code;
}

// Whatever input a handler takes is shown by a frame of its own as soon as the pacing allows.
class CFrameAfterInput {
public:
    // Holds only a reference; the window must outlive the guard, which holds for a local in a
    // member function.
    explicit CFrameAfterInput(CWindowRenderer& window) noexcept : window(window) {}
    // Runs on every exit path, including early and error returns, so each handled input asks for a
    // frame.
    ~CFrameAfterInput() { window.requestFrame(); }
    // Non-copyable, so each guard requests exactly one frame.
    CFrameAfterInput(const CFrameAfterInput&) = delete;
    CFrameAfterInput& operator=(const CFrameAfterInput&) = delete;

private:
    CWindowRenderer& window;
};

} // namespace

// --- Buttons

CError* CWindowRenderer::onMouseXbutton(CAttrMap& params)
{
    // Extra buttons take the same path; onMouseButton reads the xbutton params and renames the
    // event.
    if (CError* error = onMouseButton(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onMouseButton(CAttrMap& params)
{
    // Declared first so a frame is requested even when shared data is missing.
    const CFrameAfterInput frame(*this);
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    CHIDState& hid = shared->getHIDState();
    hid.updateFromParams(params, false);
    std::int32_t button = getEventParamInt(params, "button", 0);
    const bool isDown = getEventParamBool(params, "is-button-down");

    // One button at a time: presses and releases of another button while one is held go
    // nowhere. A press of the held button means its release was lost.
    if (isDown) {
        // Stored at the press because the release can arrive as a left button; it is mapped back
        // to right below.
        shared->isRightClickSimulated = getEventParamBool(params, "is-right-click-simulated") ? 1 : 0;
        if (CError* error = updateActualPosition(true))
            return addError(error, ZEL_HERE, getFullName());
        // Example: a left press while left is already held resets the state to '?', and the press
        // is then taken as new.
        if (shared->pressedButton == button)
            shared->pressedButton = '?';
        if (shared->pressedButton != '?')
            return nullptr;
        shared->pressedButton = button;
    } else {
        if (button == kMouseButtonLeft && shared->isRightClickSimulated)
            button = kMouseButtonRight;
        if (CError* error = updateActualPosition(true))
            return addError(error, ZEL_HERE, getFullName());
        // A release of a button not held is dropped. If no button is held, the capture is cleared
        // too, so a lost press cannot leave a view capturing.
        if (shared->pressedButton != button) {
            if (shared->pressedButton == '?')
                shared->captureView = emptyString;
            return nullptr;
        }
        shared->pressedButton = '?';
    }

    CView* target = asCView(shared->findViewAt(this, false, true));
    CView* capture = viewByName(*this, shared->captureView);
    CView* lastPressed = viewByName(*this, shared->lastPressedView);
    CObject* opener = shared->getPopupOpener();
    CView* popupRoot = asCView(shared->getPopupRootView());

    if (capture) {
        // A capture view that allows children lets a hit on itself or a descendant through, and
        // with no hit at all target stays null. Otherwise the capture view takes the event.
        const bool keep = capture->isInterceptingAllowChilds && (!target || isViewAtOrBelow(target, capture));
        if (!keep)
            target = capture;
        // Capture ends at any release that gets this far.
        if (!isDown)
            shared->captureView = emptyString;
    } else if (isDown) {
        // A double click on a view whose attribute names a screenshot object runs take-screenshot
        // there, before normal press handling.
        if (getEventParamBool(params, "is-double-click")) {
            if (CView* hover = asCView(shared->findViewAt(this, false, false))) {
                const CString& path = hover->getAttrString("is-screenshot-on-double-click");
                CObject* shooter = path.isEmpty() ? nullptr : hover->findObjectByPath(path);
                if (shooter) {
                    if (CError* error = shooter->runEvent(CString("take-screenshot")))
                        return addError(error, ZEL_HERE, getFullName());
                }
            }
        }
        // A click beside an open popup closes it and does nothing else.
        if (!target && popupRoot) {
            if (CError* error = popupRoot->runEvent(CString("close-window")))
                return addError(error, ZEL_HERE, getFullName());
            return nullptr;
        }
    }

    if (!isDown) {
        // Press-drag-release from a drop-down's opener into its popup is no cancel.
        const bool intoPopup = lastPressed == opener && isViewAtOrBelow(target, popupRoot);
        // The pressed view gets a cancel when the release lands elsewhere, unless it is disabled
        // or the release completes a drag from opener into popup.
        if (lastPressed && target != lastPressed && !intoPopup && !lastPressed->isDisabledInTree()) {
            const char* cancel = button == kMouseButtonLeft ? "mouse-cancel" : "mouse-cancel-r";
            if (CError* error = lastPressed->runEvent(CString(cancel)))
                return addError(error, ZEL_HERE, getFullName());
        }
        // Cleared on every release that gets this far, whether or not a cancel was sent.
        shared->lastPressedView = emptyString;
        // Releasing on the opener of an open drop-down sends nothing and keeps the popup, unless
        // the opener disables drop-down behavior.
        if (popupRoot && opener && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled"))
            return nullptr;
    }
    if (!target)
        return nullptr;

    // Outside popups, a release over a descendant of the pressed view counts as a release on the
    // pressed view when both tree roots carry the same "window" attribute.
    if (!isDown && !popupRoot && isViewBelow(target, lastPressed)
        && target->getRootViewOfTree() && lastPressed->getRootViewOfTree()
        && target->getRootViewOfTree()->getAttrString("window") == lastPressed->getRootViewOfTree()->getAttrString("window"))
        target = lastPressed;
    // A press outside an open popup closes it, and the press still goes on to its target.
    if (isDown && popupRoot && opener && !isViewAtOrBelow(target, popupRoot)) {
        if (CError* error = popupRoot->runEvent(CString("close-window")))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (!isDown) {
        // A release reaches only the view that took the press, or a popup item after a press on or
        // within the opener.
        const bool dropDownSelection = popupRoot && isViewAtOrBelow(lastPressed, opener) && isViewAtOrBelow(target, popupRoot);
        if (target != lastPressed && !dropDownSelection)
            return nullptr;
    }

    // Events are withheld while the target's window is blocked.
    CWindowRenderer* window = target->getWindow();
    if (!window || window->isBlocked())
        return nullptr;

    CAttrMap viewParams;
    addViewPosition(*target, hid, viewParams);
    copyModifiers(params, viewParams);
    const char* eventName = nullptr;
    if (isDown) {
        // Recorded before the event so the matching release can be routed back to this view.
        shared->lastPressedView = target->getFullName();
        // Left presses, and right presses on non-text views, take key focus and window capture; a
        // right press on a text view leaves focus as it is.
        if (button == kMouseButtonLeft || (button == kMouseButtonRight && !target->isTextView())) {
            if (!helperWindow) {
                if (CError* error = shared->setKeyFocus(target, false))
                    return addError(error, ZEL_HERE, getFullName());
            }
            shared->setCaptureWindow(this);
        }
        // An intercepting view becomes the capture view, which routes later moves and the release
        // to it.
        if (target->isIntercepting)
            shared->captureView = target->getFullName();
        setEventParam(viewParams, "is-double-click", getEventParamBool(params, "is-double-click"));
        eventName = button == kMouseButtonLeft ? "mouse-press" : "mouse-press-r";
    } else {
        eventName = button == kMouseButtonLeft ? "mouse-release" : "mouse-release-r";
    }
    // The extra-button name replaces the one chosen above, picked again from is-button-down.
    if (const std::int32_t xbutton = getEventParamInt(params, "xbutton", 0); xbutton > 0) {
        viewParams.getOrAdd("xbutton").setInt(xbutton);
        for (const char* name : { "is-xbutton1", "is-xbutton2" }) {
            if (params.get(name))
                setEventParam(viewParams, name, getEventParamBool(params, name));
        }
        eventName = getEventParamBool(params, "is-button-down") ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }

    // Last pressed view, focus and capture are already updated for a disabled target; only the
    // event itself is withheld.
    if (target->isDisabledInTree())
        return nullptr;
    if (CError* error = target->runEvent(CString(eventName), viewParams))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = target->updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    // Hover and hint are refreshed only when the view under the pointer differs from the target,
    // for example after capture redirected the event.
    CViewLink* hover = shared->findViewAt(this, false, false);
    if (asCView(hover) != target) {
        if (CError* error = shared->updateMouseHover(hover))
            return addError(error, ZEL_HERE, getFullName());
    }
    CViewLink* hint = shared->findViewAt(this, true, false);
    if (asCView(hint) != target) {
        if (CError* error = shared->setHintSource(hint, nullptr))
            return addError(error, ZEL_HERE, getFullName());
        window->pointerInside = false;
    }
    return nullptr;
}

// --- Moves and the wheel

CError* CWindowRenderer::onMouseWheel(CAttrMap& params)
{
    // onMouseMove reads the delta param and sends mouse-wheel instead of mouse-move.
    if (CError* error = onMouseMove(params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onMouseMove(CAttrMap& params)
{
    const CFrameAfterInput frame(*this);
    // Set before the shared-data check, so it records the move even when nothing is dispatched.
    mouseMoved = true;
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    CHIDState& hid = shared->getHIDState();
    hid.updateFromParams(params, false);
    if (CError* error = updateActualPosition(true))
        return addError(error, ZEL_HERE, getFullName());

    CView* capture = viewByName(*this, shared->captureView);
    CView* hover = asCView(shared->findViewAt(this, false, false));
    CViewLink* hint = shared->findViewAt(this, true, false);

    CView* target = hover;
    CView* second = nullptr;
    if (capture) {
        // The non-decorative view under the pointer gets a duplicate mouse-move while another view
        // holds the capture.
        if (capture->isInterceptingHoverOther && hover)
            second = skipDecorative(hover);
        bool replaced = true;
        if (capture->isInterceptingAllowChilds) {
            // leaveWindow does nothing while a capture view exists, so here it only ends the
            // handling.
            if (!hover)
                return leaveWindow();
            replaced = !isViewAtOrBelow(hover, capture);
        }
        if (replaced) {
            target = capture;
            // With the cursor hidden, hints follow the capture view instead of the view under the
            // hidden pointer.
            if (hid.cursorHidden)
                hint = capture;
        }
    } else if (!hover) {
        return leaveWindow();
    }

    target = skipDecorative(target);
    if (!target)
        return nullptr;
    CWindowRenderer* window = target->getWindow();
    if (window && window->isBlocked())
        return nullptr;

    CWindowLink* popup = shared->getPopupWindow();
    // With a popup window other than this one open, hover and hint are updated here when the
    // target is outside the opener.
    if (popup && popup != this && !isViewAtOrBelow(target, shared->getPopupOpener())) {
        if (CError* error = shared->updateMouseHover(second ? second : target))
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = shared->setHintSource(hint, nullptr))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (!window)
        return nullptr;
    window->pointerInside = true;

    if (!target->isDisabledInTree()) {
        CAttrMap viewParams;
        addViewPosition(*target, hid, viewParams);
        viewParams.getOrAdd("button").setInt(shared->pressedButton);
        setEventParam(viewParams, "is-button-l", getEventParamBool(params, "is-button-l"));
        setEventParam(viewParams, "is-button-r", getEventParamBool(params, "is-button-r"));
        copyModifiers(params, viewParams);
        if (const std::int32_t delta = getEventParamInt(params, "delta", 0); delta != 0) {
            // Any nonzero delta is reduced to its sign, e.g. -120 becomes -1. Wheel events go only
            // to the target, never to the second view.
            viewParams.getOrAdd("delta").setInt(delta < 0 ? -1 : 1);
            if (CError* error = target->runEvent(CString("mouse-wheel"), viewParams))
                return addError(error, ZEL_HERE, getFullName());
        } else {
            if (CError* error = target->runEvent(CString("mouse-move"), viewParams))
                return addError(error, ZEL_HERE, getFullName());
            if (second && second != target) {
                if (CError* error = second->runEvent(CString("mouse-move"), viewParams))
                    return addError(error, ZEL_HERE, getFullName());
            }
        }
    }

    // While a view captures, hover stays where it was.
    if (!capture) {
        if (CError* error = shared->updateMouseHover(target))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = shared->setHintSource(hint, nullptr))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::leaveWindow()
{
    if (CError* error = onMouseExit())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = sharedData.get();
    // Nothing changes if the pointer was not inside, the window is blocked or a capture view still
    // exists. So a drag outside the window keeps hover.
    if (!shared || !pointerInside || isBlocked() || viewByName(*this, shared->captureView))
        return nullptr;
    pointerInside = false;
    if (CError* error = shared->updateMouseHover(nullptr))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = shared->setHintSource(nullptr, this))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CWindowRenderer::postMouseWheel(bool reverse)
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return true;
    CHIDState& hid = shared->getHIDState();
    hid.updateFromSystem(false, false);
    CAttrMap params;
    params.getOrAdd("delta").setInt(reverse ? -1 : 1);
    params.getOrAdd("x").setDouble(hid.x);
    params.getOrAdd("y").setDouble(hid.y);
    setEventParam(params, "is-button-l", hid.isButtonL);
    setEventParam(params, "is-button-r", hid.isButtonR);
    setEventParam(params, "is-alt", hid.isAlt);
    setEventParam(params, "is-ctrl", hid.isCtrl);
    setEventParam(params, "is-shift", hid.isShift);
    // Returns true whether or not the event failed and also when shared data is missing, so the
    // caller treats the wheel as consumed.
    showProblemOnce("A wheel turn was not handled whole; the editor goes on with the next input.",
                    runEvent(CString("mouse-wheel"), params));
    return true;
}

// --- Keys

CError* CWindowRenderer::onKeyPress(CAttrMap& params)
{
    const CFrameAfterInput frame(*this);
    // Modifiers are refreshed even when the window is blocked, so later mouse events see the
    // current state.
    if (CWindowSharedData* shared = sharedData.get())
        shared->getHIDState().updateModifiers(params);
    if (isBlocked())
        return nullptr;
    if (CError* error = dispatchKey(params, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onKeyRelease(CAttrMap& params)
{
    const CFrameAfterInput frame(*this);
    if (CWindowSharedData* shared = sharedData.get())
        shared->getHIDState().updateModifiers(params);
    if (isBlocked())
        return nullptr;
    if (CError* error = dispatchKey(params, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::dispatchKey(CAttrMap& params, bool press)
{
    const bool alt = getEventParamBool(params, "is-alt");
    const bool ctrl = getEventParamBool(params, "is-ctrl");
    const bool shift = getEventParamBool(params, "is-shift");
    const std::int32_t code = translateKeyCode(getEventParamInt(params, "keycode", 0), ctrl, shift);
    // A code of 0, from a ctrl combination with no mapping or an unknown code, is dropped before
    // the focus lookup, as are the two listed codes.
    if (code == 0 || code == 0xE00F || code == 0xE010)
        return nullptr;
    CWindowSharedData* shared = sharedData.get();
    // Only the view holding key focus receives keys; a stale or empty focus name drops the key.
    CView* receiver = shared ? viewByName(*this, shared->getKeyFocusViewName()) : nullptr;
    if (!receiver || receiver->isDisabledInTree())
        return nullptr;
    // A fresh map carries only the modifiers and the translated code; other platform params are
    // not forwarded.
    CAttrMap viewParams;
    setEventParam(viewParams, "is-alt", alt);
    setEventParam(viewParams, "is-ctrl", ctrl);
    setEventParam(viewParams, "is-shift", shift);
    viewParams.getOrAdd("keycode").setInt(code);
    if (CError* error = receiver->runEvent(CString(press ? "key-press" : "key-release"), viewParams))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CWindowRenderer::closeOnEscape()
{
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* popup = shared ? shared->getPopupWindow() : nullptr;
    // The editor itself lives in the host, which alone closes it.
    CWindowLink* closing = popup ? popup : mainWindow ? nullptr : this;
    if (!closing)
        return false;
    showErrorMessage("A window could not be closed by Escape; it stays open.",
                     closing->getWindowObject().runEvent(CString("close-window")));
    // True even when the close failed, since the error is shown and the key counts as used.
    return true;
}

bool CWindowRenderer::runHistoryShortcut(std::int32_t keyCode, bool ctrl, bool shift)
{
    // Uses the same translation as key dispatch, so ctrl+z, ctrl+y and ctrl+shift+z qualify. The
    // result goes to the shared data as a broadcast, not to the focused view.
    const std::int32_t code = translateKeyCode(keyCode, ctrl, shift);
    CWindowSharedData* shared = sharedData.get();
    if ((code != kKeyCodeUndo && code != kKeyCodeRedo) || !shared || isBlocked())
        return false;
    showErrorMessage("An undo or redo from the keyboard did not finish; some values may be as they were before it.",
                     shared->broadcastEvent(CString(code == kKeyCodeUndo ? "undo-shortcut" : "redo-shortcut"), false));
    return true;
}

bool CWindowRenderer::runPopupKey(std::int32_t keyCode, bool shift)
{
    static constexpr std::int32_t kListKeys[] = { kKeyCodeUp,   kKeyCodeDown, kKeyCodePageUp, kKeyCodePageDown,
                                                  kKeyCodeHome, kKeyCodeEnd,  kKeyCodeReturn };
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* popup = shared ? shared->getPopupWindow() : nullptr;
    CViewLink* root = popup ? popup->getRootView() : nullptr;
    // Only list-navigation keys and Return are taken, and only while a popup with a root view is
    // open; false lets the key go on elsewhere.
    if (!root || std::find(std::begin(kListKeys), std::end(kListKeys), keyCode) == std::end(kListKeys))
        return false;
    CObject& rootObject = root->getViewObject();
    // The popup root names its receiving view through this attribute; with no such view the key is
    // not taken.
    const CString& path = rootObject.getAttrString("popup-key-view");
    CObject* view = path.isEmpty() ? nullptr : rootObject.findObjectByPath(path);
    if (!view)
        return false;
    CAttrMap params;
    params.getOrAdd("keycode").setInt(keyCode);
    setEventParam(params, "is-shift", shift);
    showErrorMessage("A key for the open list was not handled; the list stays as it is.",
                     view->runEvent(CString("key-press"), params));
    return true;
}

CError* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = sharedData.get();
    // A text view that just took the focus keeps it through the focus loss its taking caused.
    if (!shared || shared->getFrameTime() <= focusGraceTime)
        return nullptr;
    if (CError* error = shared->setKeyFocus(nullptr, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Cursor

CError* CWindowRenderer::onMoveMouseCursor(CAttrMap& params)
{
    const CPlatformPoint point { getEventParamDouble(params, "x"), getEventParamDouble(params, "y") };
    if (CWindowSharedData* shared = sharedData.get()) {
        CHIDState& hid = shared->getHIDState();
        // Position and reference point are both set, so the HID state matches the warped cursor
        // before the handlers are notified.
        hid.x = hid.referenceX = point.x;
        hid.y = hid.referenceY = point.y;
        shared->notifyHIDUpdateHandlers();
    }
    // Detached from the mouse, the warp yields no movement of its own.
    CPlatform& platform = CPlatform::get();
    platform.associateMouseAndCursor(false);
    platform.warpMouse(point);
    platform.associateMouseAndCursor(true);
    return nullptr;
}

CError* CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = sharedData.get();
    if (!shared)
        return nullptr;
    const CHIDState& hid = shared->getHIDState();
    CScreenRect screen;
    // When no monitor is found for the pointer, nothing wraps.
    if (!getMonitorRect(hid.x, hid.y, screen))
        return nullptr;
    // Strict bounds: a point moved off one edge never lands within the margin of the other.
    const auto wrap = [](double& v, double low, double size) {
        bool moved = false;
        // Example: screen x 0 and width 1920 give a span of 1780; v 1860 exceeds 1850 and becomes
        // 80, and v 60 is below 70 and becomes 1840.
        if (v > low + size - kWrapMargin) {
            v -= size - 2.0 * kWrapMargin;
            moved = true;
        }
        if (v < low + kWrapMargin) {
            v += size - 2.0 * kWrapMargin;
            moved = true;
        }
        return moved;
    };
    double x = hid.x;
    double y = hid.y;
    const bool movedX = wrap(x, screen.x, screen.width);
    const bool movedY = wrap(y, screen.y, screen.height);
    if (!movedX && !movedY)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("x").setDouble(x);
    params.getOrAdd("y").setDouble(y);
    params.getOrAdd("is-skip-update").setInt(1);
    params.getOrAdd("is-wrap-around").setInt(1);
    // The new position goes through this window's own move-mouse-cursor event rather than straight
    // to the platform.
    if (CError* error = runEvent(CString("move-mouse-cursor"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Auto-click

CError* CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = sharedData.get();
    const CView* root = rootView;
    // The due time is the current frame time plus the root's timeout attribute. Without shared
    // data or a root view it is left unchanged.
    if (shared && root)
        autoClickDueTime = shared->getFrameTime() + root->getAttrDouble("auto-click-timeout");
    return nullptr;
}

} // namespace zel
