/*
 * Native view callbacks become events on the renderer's window object. Mouse, wheel, key, paint,
 * pixel-size, close and drop callbacks each build a parameter map and go through runZelEvent. That
 * call does nothing without a bound window and reports a failure through showProblemOnce, named by
 * the input that caused it. A key press goes to the window holding the key focus; with no holder,
 * it goes in turn to escape handling, popup keys, undo shortcuts and finally the platform default.
 * A tracking area over the view's bounds drives the enter, exit and move callbacks. The drop-files
 * subclass registers for file drops and reports the dropped names.
 */
#include "UI/Windows/WindowCocoaContent.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/WindowLinks.h"

#include <cmath>
#include <cstring>

namespace zel {

namespace {

// The tracking area: entries, exits and moves over the whole view while the app is active.
constexpr std::uint32_t kTrackingOptions =
    kTrackingMouseEnteredAndExited | kTrackingMouseMoved | kTrackingActiveInActiveApp;

// Wheel movements smaller than this are jitter of the input device.
constexpr double kMinimumWheelDelta = 0.01;

// Flags are sent as the integers 1 and 0.
void setFlag(CAttrMap& params, const char* name, bool on) { params.getOrAdd(name).setInt(on ? 1 : 0); }

// A window event as the user met it, for the log.
const char* inputOf(const char* event)
{
    static constexpr struct {
        const char* event;
        const char* input;
    } kInputs[] = {
        { "mouse-button", "a click" },           { "mouse-xbutton", "a click" },
        { "mouse-wheel", "a wheel turn" },       { "mouse-move", "a move of the pointer" },
        { "mouse-exit", "a move of the pointer" }, { "key-press", "a key" },
        { "paint", "drawing a window" },         { "close-window", "closing a window" },
        { "drop-files", "taking dropped files" },
    };
    for (const auto& entry : kInputs)
        if (!std::strcmp(entry.event, event))
            return entry.input;
    // Any event not in the table is described by this fallback.
    return "a change of its window";
}

// What every mouse event carries: the buttons held now, the modifiers of the event and the
// global pointer position.
void addCommonMouseParams(CAttrMap& params, std::uint32_t modifiers)
{
    const CPlatform& platform = CPlatform::get();
    // Held buttons and pointer position are read from the platform when the event is sent, not
    // taken from the native event.
    const std::uint32_t buttons = platform.pressedMouseButtons();
    setFlag(params, "is-button-l", buttons & kButtonLeftHeld);
    setFlag(params, "is-button-r", buttons & kButtonRightHeld);
    setFlag(params, "is-alt", modifiers & kModifierOption);
    // Command is reported as "is-ctrl"; Control is used instead to simulate the right click in
    // runZelMouseEvent.
    setFlag(params, "is-ctrl", modifiers & kModifierCommand);
    setFlag(params, "is-shift", modifiers & kModifierShift);
    const CPlatformPoint location = platform.mouseLocation();
    params.getOrAdd("x").setDouble(location.x);
    params.getOrAdd("y").setDouble(location.y);
}

} // namespace

CWindowCocoaContent_rbtgv430::~CWindowCocoaContent_rbtgv430()
{
    // A view bound by initZelWindow tells its renderer window "close-window" once, when the view
    // goes away.
    if (needDestroyZelWindow) {
        needDestroyZelWindow = false;
        runZelEvent("close-window");
    }
    removeTrackingArea();
}

void CWindowCocoaContent_rbtgv430::initZelWindow(CWindowLink* window)
{
    needDestroyZelWindow = true;
    zelWindow = window;
}

void CWindowCocoaContent_rbtgv430::addTrackingAreaOverBounds() { addTrackingArea(bounds(), kTrackingOptions); }

void CWindowCocoaContent_rbtgv430::updateTrackingAreaSize()
{
    // The area is fixed to the bounds it was added with, so a size change needs a new one.
    removeTrackingArea();
    addTrackingAreaOverBounds();
}

void CWindowCocoaContent_rbtgv430::viewDidMoveToWindow()
{
    // A view detached from its window gets no tracking area.
    if (window())
        addTrackingAreaOverBounds();
}

void CWindowCocoaContent_rbtgv430::viewDidChangeBackingProperties() { runZelEvent("update-pixel-size"); }

void CWindowCocoaContent_rbtgv430::drawRect(const CPlatformRect& rect)
{
    // The renderer paints from the top-left corner.
    CAttrMap params;
    params.getOrAdd("x").setDouble(rect.x);
    // Flips to a top-left origin: with bounds height 400, a rect at y 100 of height 50 gives y
    // 250.
    params.getOrAdd("y").setDouble(bounds().height - (rect.y + rect.height));
    params.getOrAdd("width").setDouble(rect.width);
    params.getOrAdd("height").setDouble(rect.height);
    runZelEvent("paint", params);
}

void CWindowCocoaContent_rbtgv430::mouseDown(const CPlatformEvent& event)
{
    // Drags below are sent as moves with the button held; presses and releases are the only calls
    // that carry button parameters.
    runZelMouseEvent(event, kMouseButtonLeft, true, false, false);
}

void CWindowCocoaContent_rbtgv430::mouseDragged(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonLeft, true, true, false);
}

void CWindowCocoaContent_rbtgv430::mouseUp(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonLeft, false, false, false);
}

void CWindowCocoaContent_rbtgv430::rightMouseDown(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonRight, true, false, false);
}

void CWindowCocoaContent_rbtgv430::rightMouseDragged(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonRight, true, true, false);
}

void CWindowCocoaContent_rbtgv430::rightMouseUp(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonRight, false, false, false);
}

void CWindowCocoaContent_rbtgv430::otherMouseDown(const CPlatformEvent& event)
{
    // The platform's button number is passed on; numbers 3 and 4 become "mouse-xbutton" in
    // runZelMouseEvent.
    runZelMouseEvent(event, event.buttonNumber, true, false, false);
}

void CWindowCocoaContent_rbtgv430::otherMouseUp(const CPlatformEvent& event)
{
    runZelMouseEvent(event, event.buttonNumber, false, false, false);
}

void CWindowCocoaContent_rbtgv430::mouseMoved(const CPlatformEvent& event)
{
    runZelMouseEvent(event, kMouseButtonNone, false, true, false);
}

void CWindowCocoaContent_rbtgv430::scrollWheel(const CPlatformEvent& event)
{
    // Only the vertical delta counts: 0.005 is dropped, while -0.02 is sent as delta -1.
    if (std::fabs(event.deltaY) >= kMinimumWheelDelta)
        runZelMouseEvent(event, kMouseButtonNone, false, false, true);
}

void CWindowCocoaContent_rbtgv430::mouseEntered(const CPlatformEvent&)
{
    // Moved events are taken only while the pointer is inside the view; mouseExited turns them off
    // again.
    if (CPlatformWindow* native = window())
        native->setAcceptsMouseMovedEvents(true);
}

void CWindowCocoaContent_rbtgv430::mouseExited(const CPlatformEvent&)
{
    if (CPlatformWindow* native = window())
        native->setAcceptsMouseMovedEvents(false);
    runZelEvent("mouse-exit");
}

bool CWindowCocoaContent_rbtgv430::isEditingText() const
{
    // Text editing means this view's window holds the key focus.
    return zelWindow && CKeyFocusHolder::holder() == zelWindow;
}

void CWindowCocoaContent_rbtgv430::keyboardTakenElsewhere()
{
    // A key focus on no view, as a click on a view that takes none gives.
    if (isEditingText())
        runZelEvent("change-key-focus");
}

void CWindowCocoaContent_rbtgv430::keyDown(const CPlatformEvent& event)
{
    if (!zelWindow)
        return;
    CWindowLink* holder = CKeyFocusHolder::holder();
    if (!holder) {
        // Closing may destroy this view: nothing of it is touched afterwards.
        if (event.keyCode == kVirtualKeyEscape && zelWindow->closeOnEscape())
            return;
        if (zelWindow->runPopupKey(frameworkKeyCode(event), event.modifierFlags & kModifierShift))
            return;
        // Outside a text field the editor's own undo history takes the undo shortcuts.
        if (zelWindow->runHistoryShortcut(frameworkKeyCode(event), event.modifierFlags & kModifierCommand,
                                          event.modifierFlags & kModifierShift))
            return;
        // Keys nobody took go to the platform's default handling.
        CPlatformView::keyDown(event);
        return;
    }
    if (holder != zelWindow) {
        // The window that holds the keyboard gets the key wherever it was delivered.
        CWindowCocoaContent_rbtgv430* holderView = holder->getContentView();
        // The check keeps the call from reaching this same view again.
        if (holderView && holderView != this)
            holderView->keyDown(event);
        return;
    }
    CAttrMap params;
    setFlag(params, "is-alt", event.modifierFlags & kModifierOption);
    setFlag(params, "is-ctrl", event.modifierFlags & kModifierCommand);
    setFlag(params, "is-shift", event.modifierFlags & kModifierShift);
    params.getOrAdd("keycode").setInt(frameworkKeyCode(event));
    runZelEvent("key-press", params);
}

void CWindowCocoaContent_rbtgv430::keyUp(const CPlatformEvent& event)
{
    // Key releases reach the platform only when no window holds the key focus.
    if (zelWindow && !CKeyFocusHolder::holder())
        CPlatformView::keyUp(event);
}

std::int32_t CWindowCocoaContent_rbtgv430::frameworkKeyCode(const CPlatformEvent& event) noexcept
{
    switch (event.keyCode) {
    case kVirtualKeyDelete: return kKeyCodeBackspace;
    case kVirtualKeyTab: return kKeyCodeTab;
    case kVirtualKeyReturn:
    case kVirtualKeyKeypadEnter: return kKeyCodeReturn;
    case kVirtualKeyEscape: return kKeyCodeEscape;
    case kVirtualKeyForwardDelete: return kKeyCodeForwardDelete;
    case kVirtualKeyHome: return kKeyCodeHome;
    case kVirtualKeyEnd: return kKeyCodeEnd;
    case kVirtualKeyPageUp: return kKeyCodePageUp;
    case kVirtualKeyPageDown: return kKeyCodePageDown;
    case kVirtualKeyLeft: return kKeyCodeLeft;
    case kVirtualKeyRight: return kKeyCodeRight;
    case kVirtualKeyUp: return kKeyCodeUp;
    case kVirtualKeyDown: return kKeyCodeDown;
    // Other keys send their first character's code, or 0 when the event has no characters.
    default: return event.characters.empty() ? 0 : std::int32_t(event.characters.front());
    }
}

void CWindowCocoaContent_rbtgv430::runZelMouseEvent(const CPlatformEvent& event, std::int32_t button, bool isDown,
                                                    bool isMove, bool isWheel)
{
    // Wheel events report no click count.
    const std::int32_t clickCount = isWheel ? 0 : event.clickCount;
    const std::uint32_t modifiers = event.modifierFlags;
    CAttrMap params;
    // A Control press of the left button is the right click of one-button mice; the
    // release is left as it is (the dispatch remembers the press).
    if (button == kMouseButtonLeft && isDown && (modifiers & kModifierControl)) {
        setFlag(params, "is-right-click-simulated", true);
        button = kMouseButtonRight;
    }
    if (isWheel)
        params.getOrAdd("delta").setInt(event.deltaY > 0.0 ? 1 : -1);
    if (!isWheel && !isMove) {
        params.getOrAdd("button").setInt(button);
        setFlag(params, "is-button-down", isDown);
        // Even counts are double clicks: 2 and 4 are, 1 and 3 are not.
        setFlag(params, "is-double-click", clickCount % 2 == 0);
    }
    addCommonMouseParams(params, modifiers);

    const char* name = "mouse-button";
    // Buttons 4 and 3 are sent as "mouse-xbutton" with xbutton 1 and 2. This test comes before the
    // wheel and move cases.
    if (button == 4 || button == 3) {
        params.getOrAdd("xbutton").setInt(button == 4 ? 1 : 2);
        name = "mouse-xbutton";
    } else if (isWheel) {
        name = "mouse-wheel";
    } else if (isMove) {
        name = "mouse-move";
    }
    runZelEvent(name, params);
}

void CWindowCocoaContent_rbtgv430::runZelEvent(const char* name)
{
    CAttrMap none;
    runZelEvent(name, none);
}

void CWindowCocoaContent_rbtgv430::runZelEvent(const char* name, CAttrMap& params)
{
    if (!zelWindow)
        return;
    // The window shows the problem once and the view carries on with the next input.
    if (CError* error = zelWindow->getWindowObject().runEvent(CString(name), params)) {
        const CProblemLine line("The editor did not finish %s; it goes on with what comes next.", inputOf(name));
        zelWindow->showProblemOnce(line, addError(error, ZEL_HERE, CString(name)));
    }
}

// --- CWindowCocoaContentDropFiles_rbtgv430

void CWindowCocoaContentDropFiles_rbtgv430::initZelWindow(CWindowLink* window)
{
    CWindowCocoaContent_rbtgv430::initZelWindow(window);
    registerForFileDrops();
}

std::uint32_t CWindowCocoaContentDropFiles_rbtgv430::draggingEntered(std::uint32_t sourceOperations,
                                                                      bool hasFileNames)
{
    // Only copying drags that carry file names are accepted.
    return (sourceOperations & kDragOperationCopy) && hasFileNames ? kDragOperationCopy : kDragOperationNone;
}

bool CWindowCocoaContentDropFiles_rbtgv430::performDragOperation(const CStringArray& fileNames)
{
    CAttrMap params;
    params.getOrAdd("count").setInt(fileNames.count());
    for (std::int32_t i = 0; i < fileNames.count(); ++i)
        params.getOrAdd(CString::fromInt(i)).setFromText(fileNames[i]);
    const CPlatformPoint location = CPlatform::get().mouseLocation();
    params.getOrAdd("x").setDouble(location.x);
    params.getOrAdd("y").setDouble(location.y);
    runZelEvent("drop-files", params);
    // The drop is reported as taken even when the event fails.
    return true;
}

} // namespace zel
