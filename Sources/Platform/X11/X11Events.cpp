#include "Core/Log.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Platform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zel {

namespace {

enum : std::uint8_t { kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7 };

// The XEmbed messages: data32 holds the time, the message, its detail and two data words.
enum : std::uint32_t {
    kEmbeddedNotify = 0,
    kWindowActivate = 1,
    kWindowDeactivate = 2,
    kRequestFocus = 3,
    kFocusIn = 4,
    kFocusOut = 5,
    kModalityOn = 10,
    kModalityOff = 11,
};

constexpr std::uint16_t kButtonMasks = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;

// X button numbers as native button numbers: left, right, middle, then back and forward.
std::int32_t buttonNumberOf(std::uint8_t detail)
{
    switch (detail) {
    case 1: return kButtonNumberLeft;
    case 2: return kButtonNumberMiddle;
    case 3: return kButtonNumberRight;
    default: return detail >= 8 ? detail - 5 : detail;
    }
}

std::uint32_t heldBitOf(std::int32_t buttonNumber) { return buttonNumber <= 2 ? 1u << buttonNumber : 0u; }

// Sets the pointer context for the length of one event.
class CPointerScope {
public:
    template <typename Context>
    CPointerScope(Context& context, CPlatformPoint device, CPlatformPoint seen, std::uint16_t state,
                  std::uint32_t buttons)
        : active(context.active)
    {
        context.active = true;
        context.device = device;
        context.root = seen;
        context.state = state;
        context.buttons = buttons;
    }
    ~CPointerScope() { active = false; }
    CPointerScope(const CPointerScope&) = delete;
    CPointerScope& operator=(const CPointerScope&) = delete;

private:
    bool& active;
};

bool isMotion(const xcb_generic_event_t* event) { return (event->response_type & 0x7F) == XCB_MOTION_NOTIFY; }

} // namespace

std::int32_t CX11Platform::handleQueued(bool readMore)
{
    std::vector<xcb_generic_event_t*> batch(deferred.begin(), deferred.end());
    deferred.clear();
    while (xcb_generic_event_t* event = readMore ? xcb_poll_for_event(connection())
                                                 : xcb_poll_for_queued_event(connection()))
        batch.push_back(event);
    std::int32_t handled = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        xcb_generic_event_t* event = batch[i];
        // Of a run of moves in one window only the last one counts.
        const bool superseded = isMotion(event) && i + 1 < batch.size() && isMotion(batch[i + 1])
            && reinterpret_cast<xcb_motion_notify_event_t*>(event)->event
                == reinterpret_cast<xcb_motion_notify_event_t*>(batch[i + 1])->event;
        if (!superseded) {
            handleEvent(*event);
            ++handled;
        }
        std::free(event);
    }
    return handled;
}

void CX11Platform::handleEvent(const xcb_generic_event_t& event)
{
    const std::uint8_t type = event.response_type & 0x7F;
    switch (type) {
    case 0: handleError(reinterpret_cast<const xcb_generic_error_t&>(event)); return;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        handleButton(reinterpret_cast<const xcb_button_press_event_t&>(event), type == XCB_BUTTON_PRESS);
        return;
    case XCB_MOTION_NOTIFY: handleMotion(reinterpret_cast<const xcb_motion_notify_event_t&>(event)); return;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        handleCrossing(reinterpret_cast<const xcb_enter_notify_event_t&>(event), type == XCB_ENTER_NOTIFY);
        return;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        handleKey(reinterpret_cast<const xcb_key_press_event_t&>(event), type == XCB_KEY_PRESS);
        return;
    case XCB_EXPOSE: handleExpose(reinterpret_cast<const xcb_expose_event_t&>(event)); return;
    case XCB_VISIBILITY_NOTIFY: handleVisibility(reinterpret_cast<const xcb_visibility_notify_event_t&>(event)); return;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: handleFocus(reinterpret_cast<const xcb_focus_in_event_t&>(event), type == XCB_FOCUS_IN); return;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_DESTROY_NOTIFY: handleStructure(event); return;
    case XCB_CLIENT_MESSAGE: handleClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event)); return;
    case XCB_SELECTION_REQUEST:
    case XCB_SELECTION_CLEAR:
    case XCB_SELECTION_NOTIFY: selection->handleEvent(event); return;
    case XCB_PROPERTY_NOTIFY: handleProperty(reinterpret_cast<const xcb_property_notify_event_t&>(event)); return;
    default:
        if (keyboard.eventBase() && type == keyboard.eventBase())
            keyboard.handleEvent(event);
        else if (const std::uint32_t button = presses.pressedButton(event))
            handleRawPress(button);
        return;
    }
}

void CX11Platform::handleFocus(const xcb_focus_in_event_t& focus, bool in)
{
    CPlatformWindow* window = nullptr;
    auto topLevel = windowsByWindow.find(focus.event);
    CX11ViewPeer* peer = viewPeerOf(focus.event);
    if (peer)
        window = peer->view.window();
    else if (topLevel != windowsByWindow.end())
        window = &topLevel->second->window;
    // Grabs take the keyboard for a moment and give it back where it was.
    if (!window || focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB)
        return;
    if (!in) {
        // Into the window's own content, or out of it into the top-level window: still ours.
        if (focus.detail != XCB_NOTIFY_DETAIL_INFERIOR && key == window)
            makeKey(nullptr);
        // A host may hand the window manager's focus to a window of its own after the click
        // that opened a field.
        const bool leftTheView
            = focus.detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus.detail == XCB_NOTIFY_DETAIL_NONLINEAR;
        if (peer && leftTheView && peer->view.isEditingText())
            followKeyboardAway(*peer);
        return;
    }
    makeKey(window);
    // The window manager focuses the top-level window, also when its content had the keyboard
    // (a click on the title bar): the content view, which listens for keys, takes them. The
    // notice carries no time, and the manager's focus may be later than any time this side
    // saw, which the server would take for an outdated request.
    const bool topLevelItself = focus.detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus.detail == XCB_NOTIFY_DETAIL_INFERIOR
        || focus.detail == XCB_NOTIFY_DETAIL_NONLINEAR;
    if (topLevel != windowsByWindow.end() && topLevelItself)
        topLevel->second->focusContent(XCB_CURRENT_TIME);
}

void CX11Platform::handleRawPress(std::uint32_t button)
{
    // The wheel scrolls; it chooses no other window.
    if (button >= kWheelUp && button <= kWheelRight)
        return;
    // One window at a time holds the keyboard for a field.
    CPlatformView* editing = nullptr;
    for (const auto& host : hosts) {
        if (host->gone)
            continue;
        for (CPlatformView* view : host->contentView()->subviews())
            if (view->isEditingText())
                editing = view;
    }
    // A press in a window of the editor's own reaches it, which knows what it means for the field.
    if (editing && display->alive() && !isOwnWindow(windowUnderPointer()))
        editing->keyboardTakenElsewhere();
}

void CX11Platform::handleClientMessage(const xcb_client_message_event_t& message)
{
    if (message.format != 32)
        return;
    const CX11Atoms& atoms = display->atoms();
    if (message.type == atoms.xembed) {
        if (CX11ViewPeer* peer = viewPeerOf(message.window))
            handleEmbedMessage(*peer, message);
        return;
    }
    auto found = windowsByWindow.find(message.window);
    if (found == windowsByWindow.end() || message.type != atoms.wmProtocols)
        return;
    const xcb_atom_t protocol = message.data.data32[0];
    const xcb_timestamp_t time = message.data.data32[1];
    if (protocol == atoms.wmTakeFocus) {
        // The window manager's time comes with it: the focus is handed on under that time.
        noteTime(time);
        makeKey(&found->second->window);
        found->second->focusContent(time);
    } else if (protocol == atoms.wmDeleteWindow) {
        noteTime(time);
        found->second->window.performClose();
    }
}

void CX11Platform::handleEmbedMessage(CX11ViewPeer& peer, const xcb_client_message_event_t& message)
{
    auto* host = dynamic_cast<CX11HostWindow*>(peer.view.window());
    if (!host || host->gone)
        return;
    const std::uint32_t* data = message.data.data32;
    noteTime(data[0]);
    switch (data[1]) {
    case kEmbeddedNotify: host->embedder = data[3]; return;
    case kWindowActivate:
    case kWindowDeactivate: host->active = data[1] == kWindowActivate; return;
    case kFocusIn:
        // The embedder hands the keyboard over: keys come to the editor's window. Hosts send
        // this as soon as they embed it, before they show their own window.
        host->embedderFocus = true;
        if (focusEmbeddedView(*host, peer, data[0]))
            makeKey(host);
        return;
    case kFocusOut:
        host->embedderFocus = false;
        host->focusWhenShown = false;
        // A press or a key in the host gave its focus to another of its controls (the message
        // carries that event's time): an open text field ends. A host that only follows the
        // keyboard as the editor's window takes it says so without a time: the user types in the
        // field until it closes.
        if (peer.view.isEditingText() && data[0] != XCB_CURRENT_TIME)
            peer.view.keyboardTakenElsewhere();
        // The keyboard goes back to the embedder when the editor's window has it.
        if (peer.view.isEditingText() || !display->alive() || inputFocus() != peer.nativeWindow())
            return;
        makeKey(nullptr);
        xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT, host->embedder ? host->embedder : host->hostWindow(),
                            data[0]);
        xcb_flush(connection());
        return;
    case kModalityOn:
    case kModalityOff: host->modal = data[1] == kModalityOn; return;
    default: return; // messages for embedders, or of later versions
    }
}

void CX11Platform::sendEmbedMessage(const CX11HostWindow& host, std::uint32_t message)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = host.embedder;
    event.type = display->atoms().xembed;
    event.data.data32[0] = lastTime;
    event.data.data32[1] = message;
    // An embedder that went first is the host's to mind, no problem of the editor's.
    xcb_connection_t* conn = connection();
    std::free(xcb_request_check(conn, xcb_send_event_checked(conn, 0, host.embedder, XCB_EVENT_MASK_NO_EVENT,
                                                             reinterpret_cast<const char*>(&event))));
}

void CX11Platform::keepKeyboardForText(CX11ViewPeer& peer)
{
    auto* host = dynamic_cast<CX11HostWindow*>(peer.view.window());
    if (!host || host->gone || !peer.nativeWindow() || !display->alive())
        return;
    if (host->embedder && !host->embedderFocus)
        sendEmbedMessage(*host, kRequestFocus);
    // The time of the last event the editor saw: a focus the user gave elsewhere later (a click on
    // the host's own controls) is newer, and the server keeps it. The window becomes key when the
    // focus arrives (FocusIn).
    const xcb_window_t focus = inputFocus();
    if (focus != peer.nativeWindow() && firstTextFocusFrom(*host, focus))
        focusEmbeddedView(*host, peer, lastTime);
}

void CX11Platform::followKeyboardAway(CX11ViewPeer& peer)
{
    auto* host = dynamic_cast<CX11HostWindow*>(peer.view.window());
    if (!host || host->gone || !peer.nativeWindow() || !display->alive())
        return;
    // A window of the editor's own that takes the keys (a popup of the field's) leaves the field
    // open; the window that holds the key focus gets the keys wherever they arrive. A host that
    // insists keeps the keyboard, and may pass the keys on to the field.
    const xcb_window_t focus = inputFocus();
    if (isOwnWindow(focus) || !firstTextFocusFrom(*host, focus))
        return;
    if (!focusEmbeddedView(*host, peer, lastTime))
        peer.view.keyboardTakenElsewhere();
}

bool CX11Platform::firstTextFocusFrom(CX11HostWindow& host, xcb_window_t window)
{
    if (host.textFocusTakenAt != lastTime) {
        host.textFocusTakenAt = lastTime;
        host.textFocusTakenFrom.clear();
    } else if (std::find(host.textFocusTakenFrom.begin(), host.textFocusTakenFrom.end(), window)
               != host.textFocusTakenFrom.end()) {
        return false;
    }
    host.textFocusTakenFrom.push_back(window);
    return true;
}

bool CX11Platform::isShadowed(const CX11ViewPeer& peer) const noexcept
{
    const auto* host = dynamic_cast<const CX11HostWindow*>(peer.view.window());
    return host && host->modal;
}

void CX11Platform::handleError(const xcb_generic_error_t& error)
{
    ++errors;
    logProblemFormatted("The display refused a request of the editor; the editor goes on without it (X error %u on "
                        "request %u.%u, resource 0x%x).",
                        unsigned(error.error_code), unsigned(error.major_code), unsigned(error.minor_code),
                        unsigned(error.resource_id));
}

void CX11Platform::noteTime(xcb_timestamp_t time) noexcept
{
    if (time != XCB_CURRENT_TIME)
        lastTime = time;
}

bool CX11Platform::insideTrackingArea(const CX11ViewPeer& peer, double x, double y) const
{
    const CPlatformView& view = peer.view;
    return (view.trackingAreaOptions() & kTrackingMouseEnteredAndExited)
        && view.trackingRect().contains(peer.toView(x, y));
}

void CX11Platform::updateTracking(CX11ViewPeer& peer, bool inside, const CPlatformEvent& event)
{
    if (inside == peer.pointerInside)
        return;
    peer.pointerInside = inside;
    if (inside)
        peer.view.mouseEntered(event);
    else
        peer.view.mouseExited(event);
}

void CX11Platform::handleButton(const xcb_button_press_event_t& x, bool press)
{
    CX11ViewPeer* peer = viewPeerOf(x.event);
    if (!peer || !peer->view.window() || isShadowed(*peer))
        return;
    noteTime(x.time);
    CPlatformView& view = peer->view;
    CPlatformEvent event;
    event.modifierFlags = modifierFlagsOfState(x.state);
    if (x.detail >= kWheelUp && x.detail <= kWheelRight) {
        if (!press)
            return;
        const CPlatformPoint device { double(x.root_x), double(x.root_y) };
        CPointerScope scope(pointer, device, warps.follow(device, false), x.state, heldButtonsOfState(x.state));
        const double step = x.detail == kWheelUp || x.detail == kWheelLeft ? 1.0 : -1.0;
        // Shift stays a modifier of the vertical wheel: the views' fine adjustment needs it.
        if (x.detail >= kWheelLeft)
            event.deltaX = step;
        else
            event.deltaY = step;
        view.scrollWheel(event);
        return;
    }
    const std::int32_t button = buttonNumberOf(x.detail);
    std::uint32_t held = heldButtonsOfState(x.state);
    held = press ? held | heldBitOf(button) : held & ~heldBitOf(button);
    const CPlatformPoint device { double(x.root_x), double(x.root_y) };
    CPointerScope scope(pointer, device, warps.follow(device, false), x.state, held);
    event.buttonNumber = button;
    if (press) {
        event.clickCount = clicks.press(button, x.time / 1000.0, pointer.root);
        CPlatformWindow* window = view.window();
        // Only a window still shown may take the focus (the server refuses it otherwise).
        if (view.acceptsFirstResponder() && window->canBecomeKeyWindow() && window->isVisible() && display->alive()) {
            makeKey(window);
            xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT, x.event, x.time);
            xcb_flush(connection());
        }
    } else {
        event.clickCount = clicks.count(); // a release carries the count of its press
    }
    const xcb_window_t target = x.event;
    if (button == kButtonNumberLeft)
        press ? view.mouseDown(event) : view.mouseUp(event);
    else if (button == kButtonNumberRight)
        press ? view.rightMouseDown(event) : view.rightMouseUp(event);
    else
        press ? view.otherMouseDown(event) : view.otherMouseUp(event);
    // Entries and exits wait while a button is held; the last release catches up.
    if (!press && !held) {
        warps.endDrag();
        CPlatformEvent crossing;
        crossing.modifierFlags = event.modifierFlags;
        if (CX11ViewPeer* still = viewPeerOf(target))
            updateTracking(*still, insideTrackingArea(*still, x.event_x, x.event_y), crossing);
    }
}

void CX11Platform::handleMotion(const xcb_motion_notify_event_t& x)
{
    CX11ViewPeer* peer = viewPeerOf(x.event);
    if (!peer || !peer->view.window() || isShadowed(*peer))
        return;
    noteTime(x.time);
    const std::uint32_t held = heldButtonsOfState(x.state);
    const bool dragging = x.state & kButtonMasks;
    // A drag whose release went elsewhere is over all the same.
    if (!dragging)
        warps.endDrag();
    const CPlatformPoint device { double(x.root_x), double(x.root_y) };
    CPointerScope scope(pointer, device, warps.follow(device, dragging), x.state, held);
    CPlatformEvent event;
    event.modifierFlags = modifierFlagsOfState(x.state);
    CPlatformView& view = peer->view;
    if (dragging) {
        if (x.state & XCB_BUTTON_MASK_1)
            view.mouseDragged(event);
        else if (x.state & XCB_BUTTON_MASK_3)
            view.rightMouseDragged(event);
        else
            view.otherMouseDragged(event);
        return;
    }
    const xcb_window_t target = x.event;
    updateTracking(*peer, insideTrackingArea(*peer, x.event_x, x.event_y), event);
    peer = viewPeerOf(target);
    if (!peer || !peer->view.window())
        return;
    const CPlatformView& moved = peer->view;
    if (peer->pointerInside && moved.window()->acceptsMouseMovedEvents()
        && (moved.trackingAreaOptions() & kTrackingMouseMoved))
        peer->view.mouseMoved(event);
}

void CX11Platform::handleCrossing(const xcb_enter_notify_event_t& x, bool enter)
{
    CX11ViewPeer* peer = viewPeerOf(x.event);
    if (!peer || !peer->view.window())
        return;
    noteTime(x.time);
    // Moving into a subwindow does not leave the view; a drag reports nothing until it ends.
    if ((!enter && x.detail == XCB_NOTIFY_DETAIL_INFERIOR) || (x.state & kButtonMasks))
        return;
    const CPlatformPoint device { double(x.root_x), double(x.root_y) };
    CPointerScope scope(pointer, device, warps.seen(device), x.state, heldButtonsOfState(x.state));
    CPlatformEvent event;
    event.modifierFlags = modifierFlagsOfState(x.state);
    updateTracking(*peer, enter && insideTrackingArea(*peer, x.event_x, x.event_y), event);
}

void CX11Platform::handleKey(const xcb_key_press_event_t& x, bool press)
{
    CX11ViewPeer* peer = viewPeerOf(x.event);
    if (auto topLevel = windowsByWindow.find(x.event); !peer && topLevel != windowsByWindow.end())
        peer = topLevel->second->contentPeer(); // before the content has taken the keyboard on
    if (!peer || !peer->view.window() || isShadowed(*peer))
        return;
    noteTime(x.time);
    const CX11Key translated = keyboard.translate(x.detail, x.state);
    if (translated.modifierOnly)
        return;
    CPlatformEvent event;
    event.modifierFlags = modifierFlagsOfState(x.state);
    event.keyCode = translated.virtualKey;
    event.characters = translated.characters;
    const CPlatformPoint device { double(x.root_x), double(x.root_y) };
    CPointerScope scope(pointer, device, warps.seen(device), x.state, heldButtonsOfState(x.state));
    currentKey = &x;
    CPlatformView* responder = peer->view.window()->firstResponder();
    if (!responder)
        forwardKeyToHost(*peer, press);
    else if (press)
        responder->keyDown(event);
    else
        responder->keyUp(event);
    currentKey = nullptr;
}

void CX11Platform::forwardKeyToHost(const CX11ViewPeer& peer, bool isDown)
{
    auto* host = dynamic_cast<CX11HostWindow*>(peer.view.window());
    // A key that another client sent (the send-event bit) is one the host passed on to the
    // editor: it has had it already, and one that went back would come back again, endlessly.
    if (!currentKey || (currentKey->response_type & 0x80) || !host || host->gone || !display->alive())
        return;
    // To the nearest of the host's windows that listens for keys.
    xcb_key_press_event_t copy = *currentKey;
    copy.response_type = isDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    copy.event = host->hostWindow();
    copy.child = XCB_NONE;
    copy.event_x = 0;
    copy.event_y = 0;
    const std::uint32_t mask = isDown ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
    xcb_send_event(connection(), 1, host->hostWindow(), mask, reinterpret_cast<const char*>(&copy));
    xcb_flush(connection());
}

void CX11Platform::handleExpose(const xcb_expose_event_t& x)
{
    if (CX11ViewPeer* peer = viewPeerOf(x.window))
        peer->expose(x.x, x.y, x.width, x.height);
}

void CX11Platform::handleVisibility(const xcb_visibility_notify_event_t& x)
{
    // Only a shown window has a visibility: the host's own window was shown.
    CX11ViewPeer* peer = viewPeerOf(x.window);
    auto* host = peer ? dynamic_cast<CX11HostWindow*>(peer->view.window()) : nullptr;
    if (host && host->focusWhenShown && x.window == peer->nativeWindow())
        focusEmbeddedView(*host, *peer, host->focusTime);
}

void CX11Platform::handleProperty(const xcb_property_notify_event_t& change)
{
    // The window manager tells the frame it puts around a window of ours, which was placed with
    // the one it was thought to get.
    auto found = windowsByWindow.find(change.window);
    if (change.atom != display->atoms().netFrameExtents || found == windowsByWindow.end())
        return;
    if (const std::optional<CPlatformEdges> frame = readFrameExtents(change.window))
        lastFrame = *frame;
    found->second->window.windowManagerFrameChanged();
}

void CX11Platform::handleStructure(const xcb_generic_event_t& event)
{
    if ((event.response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        if (CX11ViewPeer* peer = viewPeerOf(gone))
            peer->nativeWindowGone();
        if (auto found = windowsByWindow.find(gone); found != windowsByWindow.end()) {
            CX11WindowPeer* peer = found->second;
            windowsByWindow.erase(found);
            peer->nativeWindowGone();
        }
        for (const auto& host : hosts) {
            if (host->hostWindow() != gone)
                continue;
            host->gone = true;
            // Hosts may take their window before they take the editor out: no problem of the user's.
            logFormatted("X11: the host destroyed its window 0x%x before the editor was taken out", unsigned(gone));
            for (CPlatformView* child : host->contentView()->subviews())
                if (auto* childPeer = static_cast<CX11ViewPeer*>(child->getPeer()))
                    childPeer->nativeWindowGone();
        }
        return;
    }
    if ((event.response_type & 0x7F) == XCB_REPARENT_NOTIFY) {
        const auto& reparent = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (auto found = windowsByWindow.find(reparent.window); found != windowsByWindow.end())
            found->second->setReparented(reparent.parent != display->root());
        return;
    }
    const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    if (CX11HostWindow* host = hostOf(configure.window); host && !host->gone)
        refreshHost(*host);
    // Root positions: the server's notice of a window on the root, or the window manager's
    // own (sent) notice of one in its frame.
    const bool sent = (event.response_type & 0x80) != 0;
    if (auto found = windowsByWindow.find(configure.window); found != windowsByWindow.end()
        && (sent || !found->second->isReparented()))
        found->second->placedByServer(configure.x, configure.y);
}

} // namespace zel
