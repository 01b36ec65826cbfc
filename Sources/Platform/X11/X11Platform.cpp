/*
 * Runs the editor's platform over one X connection. It opens the display, reads the desktop's
 * double-click limits and work area, makes view and window peers, keeps maps from X window ids to
 * them, and tracks the key window. It also finds and follows the X window a host hands over for
 * embedding. Events go through dispatch, which handles those queued, draws due views and flushes.
 * Events met during round trips wait in deferred for the next pass. A focus request counts as
 * taken only when the server's FocusIn notice is among the events read so far.
 */
#include "Platform/X11/X11Platform.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Core/String.h"
#include "Platform/BrowserLauncher.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Redisplay.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Settings.h"

#include <poll.h>

#include <algorithm>
#include <new>

namespace zel {

namespace {

// Deleter for xcb replies, which the caller must release with free.
template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const noexcept { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// How deep the host's window may sit below the root before we stop looking for its top.
constexpr int kMaxWindowDepth = 64;

} // namespace

// Null when CX11Display::connect fails, so no platform is made without a display connection.
std::unique_ptr<CX11Platform> CX11Platform::open(const char* displayName)
{
    std::unique_ptr<CX11Display> display = CX11Display::connect(displayName);
    if (!display)
        return nullptr;
    return std::unique_ptr<CX11Platform>(new CX11Platform(std::move(display)));
}

CX11Platform::CX11Platform(std::unique_ptr<CX11Display> display_) : display(std::move(display_))
{
    // Keyboard and press tracking are set up before the clipboard, which is handed this platform;
    // the settings then replace the default double-click limits and the full-screen work area.
    keyboard.init(display->connection());
    presses.init(display->connection(), display->root());
    selection = std::make_unique<CX11Clipboard>(*this);
    readSessionSettings();
    readWorkArea();
}

CX11Platform::~CX11Platform()
{
    // Uninstalls itself only when it is the installed platform. Host windows go before the
    // clipboard, and events still deferred are freed with free, as xcb replies are.
    if (&CPlatform::get() == this)
        CPlatform::install(nullptr);
    hosts.clear();
    selection.reset();
    for (xcb_generic_event_t* event : deferred)
        std::free(event);
}

void CX11Platform::readSessionSettings()
{
    xcb_connection_t* conn = connection();
    const CX11Atoms& atoms = display->atoms();
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atoms.xsettingsSelection), nullptr));
    // With no owner of the XSETTINGS selection there is no settings manager, and the defaults
    // stay.
    if (!owner || owner->owner == XCB_NONE)
        return;
    // Reads up to 16384 32-bit units of the owner's property; only byte-format data is parsed.
    ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, owner->owner, atoms.xsettingsSettings, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384),
        nullptr));
    if (!property || property->format != 8)
        return;
    CX11Settings settings;
    if (!parseXSettings(static_cast<const std::uint8_t*>(xcb_get_property_value(property.get())),
                        std::size_t(xcb_get_property_value_length(property.get())), settings)) {
        logProblem("The desktop's settings could not be read: they are malformed. Double-clicks keep the usual time "
                   "and distance.");
        return;
    }
    double seconds = clicks.secondsLimit();
    double distance = clicks.distanceLimit();
    // A time outside 1 to 5000 ms or a distance outside 0 to 100 keeps the current limit; for
    // example, 400 ms becomes 0.4 s.
    if (settings.doubleClickTimeMs > 0 && settings.doubleClickTimeMs <= 5000)
        seconds = settings.doubleClickTimeMs / 1000.0;
    if (settings.doubleClickDistance >= 0 && settings.doubleClickDistance <= 100)
        distance = settings.doubleClickDistance;
    clicks.setLimits(seconds, distance);
}

void CX11Platform::readWorkArea()
{
    const CPlatformRect full { 0.0, 0.0, double(display->screen().width_in_pixels), rootHeight() };
    workArea = full;
    xcb_connection_t* conn = connection();
    ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, display->root(), display->atoms().netWorkarea, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Only the first four cardinals (16 bytes) of _NET_WORKAREA are read; anything shorter or of
    // another format keeps the full screen.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 16)
        return;
    const auto* area = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // Flipped to bottom-up coordinates and clipped to the screen: on a 1080-high root, x-y-w-h
    // 0,30,1920,1050 gives a bottom of 1080-30-1050=0. An empty result keeps the full screen.
    const CPlatformRect visible = intersectRect(
        { double(area[0]), rootHeight() - double(area[1]) - double(area[3]), double(area[2]), double(area[3]) }, full);
    if (!visible.isEmpty())
        workArea = visible;
}

// --- Peers

std::unique_ptr<CPlatformViewPeer> CX11Platform::createViewPeer(CPlatformView& view)
{
    return std::make_unique<CX11ViewPeer>(*this, view);
}

std::unique_ptr<CPlatformWindowPeer> CX11Platform::createWindowPeer(CPlatformWindow& window)
{
    // The host's window gets the peer that creates nothing; every other window gets an X window of
    // its own.
    if (auto* host = dynamic_cast<CX11HostWindow*>(&window))
        return std::make_unique<CX11WindowPeer>(*this, *host);
    return std::make_unique<CX11WindowPeer>(*this, window);
}

// A later registration under the same id replaces the earlier peer.
void CX11Platform::registerView(xcb_window_t window, CX11ViewPeer* peer) { viewsByWindow[window] = peer; }

void CX11Platform::unregisterView(xcb_window_t window, CX11ViewPeer* peer) noexcept
{
    // Erases only while the entry still names this peer, so a peer that leaves cannot remove
    // another peer registered since under the same id.
    auto found = viewsByWindow.find(window);
    if (found != viewsByWindow.end() && found->second == peer)
        viewsByWindow.erase(found);
}

void CX11Platform::registerWindow(xcb_window_t window, CX11WindowPeer* peer) { windowsByWindow[window] = peer; }

void CX11Platform::unregisterWindow(xcb_window_t window, CX11WindowPeer* peer) noexcept
{
    auto found = windowsByWindow.find(window);
    if (found != windowsByWindow.end() && found->second == peer)
        windowsByWindow.erase(found);
}

CX11ViewPeer* CX11Platform::viewPeerOf(xcb_window_t window) const noexcept
{
    auto found = viewsByWindow.find(window);
    return found == viewsByWindow.end() ? nullptr : found->second;
}

std::uint32_t CX11Platform::nativeWindow(const CPlatformView& view) const
{
    // Relies on the view's peer being one made by createViewPeer.
    auto* peer = static_cast<const CX11ViewPeer*>(view.getPeer());
    return peer ? peer->nativeWindow() : 0;
}

std::uint32_t CX11Platform::nativeWindow(const CPlatformWindow& window) const
{
    auto* peer = static_cast<const CX11WindowPeer*>(window.getPeer());
    return peer ? peer->nativeWindow() : 0;
}

void CX11Platform::makeKey(CPlatformWindow* window) noexcept
{
    // The old key window is told it lost key state before the new one is told it gained it;
    // passing the current key window does nothing.
    if (key == window)
        return;
    if (key)
        key->setKeyState(false);
    key = window;
    if (key)
        key->setKeyState(true);
}

xcb_window_t CX11Platform::inputFocus() const
{
    xcb_connection_t* conn = connection();
    ReplyPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

xcb_window_t CX11Platform::rootChildOf(xcb_window_t window) const
{
    xcb_connection_t* conn = connection();
    xcb_window_t current = window;
    // Climbs parents until the one whose parent is the root. A failed query gives XCB_NONE, and
    // past kMaxWindowDepth levels the last window reached is returned.
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        // A window may be gone by now: that is no error of the editor's.
        xcb_generic_error_t* error = nullptr;
        ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, current), &error));
        std::free(error);
        if (!tree)
            return XCB_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
    return current;
}

xcb_window_t CX11Platform::windowUnderPointer() const
{
    xcb_connection_t* conn = connection();
    xcb_window_t window = display->root();
    // Descends from the root through the child under the pointer at each level to the deepest
    // window holding it. The result is XCB_NONE when the pointer is on another screen or a query
    // fails.
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        // A window may be gone by now: that is no error of the editor's.
        xcb_generic_error_t* error = nullptr;
        ReplyPtr<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(conn, xcb_query_pointer(conn, window), &error));
        std::free(error);
        if (!reply || !reply->same_screen)
            return XCB_NONE;
        if (reply->child == XCB_NONE)
            return window;
        window = reply->child;
    }
    return window;
}

bool CX11Platform::isOwnWindow(xcb_window_t window) const noexcept
{
    return viewsByWindow.count(window) || windowsByWindow.count(window);
}

bool CX11Platform::isOtherProgramsWindow(const CX11HostWindow& host, xcb_window_t window) const
{
    // PointerRoot counts as no window. Each call walks two parent chains, each a round trip per
    // level.
    return window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && !isOwnWindow(window)
        && rootChildOf(window) != rootChildOf(host.hostWindow());
}

bool CX11Platform::focusEmbeddedView(CX11HostWindow& host, const CX11ViewPeer& peer, xcb_timestamp_t time)
{
    // Clears any pending focus first, so only a refused (not yet shown) window sets it again; true
    // means the keyboard is known to be at the view's window.
    host.focusWhenShown = false;
    const xcb_window_t target = peer.nativeWindow();
    if (!target || host.gone || !display->alive())
        return false;
    // A focus it has already would only tell the host that the focus moved. A time of 0 (the
    // server's current time, which hosts send) would take the keyboard from whoever has it.
    const xcb_window_t focus = inputFocus();
    if (focus == target)
        return true;
    // The editor does not take the keyboard from another program's window.
    if (isOtherProgramsWindow(host, focus))
        return false;
    xcb_connection_t* conn = connection();
    // The server refuses a window it does not show (BadMatch): it takes the focus once shown.
    if (xcb_generic_error_t* refused
        = xcb_request_check(conn, xcb_set_input_focus_checked(conn, XCB_INPUT_FOCUS_PARENT, target, time))) {
        // Only BadMatch is kept to retry once the window is shown, with the same time; any other
        // error drops the request.
        host.focusWhenShown = refused->error_code == XCB_MATCH;
        host.focusTime = time;
        std::free(refused);
        return false;
    }
    // The server ignores a time older than the keyboard's last move; the notice of a move it made
    // comes before its answer to the check, among the events read by now.
    return focusNoticeRead(target);
}

bool CX11Platform::focusNoticeRead(xcb_window_t window)
{
    // Events already read are moved to deferred, so they are still handled later and in order.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection()))
        defer(event);
    return std::any_of(deferred.begin(), deferred.end(), [window](const xcb_generic_event_t* event) {
        const auto& focus = *reinterpret_cast<const xcb_focus_in_event_t*>(event);
        // Masking with 0x7F drops the flag that marks sent events, so a sent FocusIn also counts.
        return (event->response_type & 0x7F) == XCB_FOCUS_IN && focus.event == window
            && focus.mode != XCB_NOTIFY_MODE_GRAB && focus.mode != XCB_NOTIFY_MODE_UNGRAB;
    });
}

void CX11Platform::returnKeyboard(xcb_window_t owner, xcb_window_t hostWindow)
{
    // The owner gets the keyboard back only when it is one of our windows and visible; otherwise
    // the first content subview of hostWindow's host that has an X window takes it, at the last
    // event time.
    if (auto found = windowsByWindow.find(owner); owner && found != windowsByWindow.end()
        && found->second->window.isVisible()) {
        makeKey(&found->second->window);
        found->second->focusContent(lastTime);
        return;
    }
    // As a click in the editor gives it the keys: those it has no use for go on to the host.
    for (const auto& host : hosts) {
        // A zero hostWindow matches no host, so nothing is focused.
        if (host->gone || host->hostWindow() != hostWindow || !hostWindow)
            continue;
        for (const CPlatformView* view : host->contentView()->subviews()) {
            const auto* peer = static_cast<const CX11ViewPeer*>(view->getPeer());
            if (!peer || !peer->nativeWindow())
                continue;
            makeKey(host.get());
            focusEmbeddedView(*host, *peer, lastTime);
            return;
        }
    }
}

void CX11Platform::forget(CPlatformWindow* window) noexcept
{
    // Clears key without telling the window, so key never points at a window that is going away.
    if (key == window)
        key = nullptr;
}

// --- The host's window

CPlatformView* CX11Platform::hostView(void* parentHandle)
{
    const auto handle = reinterpret_cast<std::uintptr_t>(parentHandle);
    const auto id = xcb_window_t(handle);
    // The handle must be non-zero and fit a 32-bit window id: 0x100000001 would truncate to 1, so
    // it is refused.
    if (!id || handle != id || !display->alive()) {
        logProblem("The editor does not open: the host gave no window for it.");
        return nullptr;
    }
    // A host view without the editor's view in it is left over from an earlier editor.
    std::erase_if(hosts, [id](const std::unique_ptr<CX11HostWindow>& host) {
        return host->contentView()->subviews().empty() && (host->hostWindow() != id || host->gone);
    });
    for (const auto& host : hosts)
        if (host->hostWindow() == id && !host->gone)
            return host->contentView();

    xcb_connection_t* conn = connection();
    // Both requests are sent before either reply is awaited, costing one round trip instead of
    // two.
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(conn, id);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(conn, id);
    xcb_generic_error_t* errors[2] = {};
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, attributesAsked, &errors[0]));
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, geometryAsked, &errors[1]));
    std::free(errors[0]);
    std::free(errors[1]);
    if (!attributes || !geometry) {
        logProblemFormatted("The editor does not open: the host's window 0x%x does not exist.", unsigned(id));
        return nullptr;
    }
    // The editor's window needs a parent that shows pixels, on our screen.
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || geometry->root != display->root()) {
        logProblemFormatted("The editor does not open: the host's window 0x%x cannot hold the editor (it takes input "
                            "only, or is on another screen).",
                            unsigned(id));
        return nullptr;
    }
    // The top-level window: where the window manager moves the host.
    xcb_window_t top = rootChildOf(id);
    if (top == XCB_NONE)
        top = id;
    auto host = std::make_unique<CX11HostWindow>(id);
    host->topLevel = top;
    // STRUCTURE_NOTIFY on the host's window and its top-level window reports their moves, resizes
    // and destruction. The event mask is this client's own, so the host's selections are
    // untouched.
    const std::uint32_t events[] = { XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_change_window_attributes(conn, id, XCB_CW_EVENT_MASK, events);
    if (top != id)
        xcb_change_window_attributes(conn, top, XCB_CW_EVENT_MASK, events);
    // An empty frame to begin with; refreshHost sets the real one once the host is in hosts.
    host->initWithContentRect({}, kWindowStyleBorderless);
    host->orderFront();
    // Taken before the move into hosts, which leaves host empty.
    CX11HostWindow* made = host.get();
    hosts.push_back(std::move(host));
    refreshHost(*made);
    return made->contentView();
}

void CX11Platform::refreshHost(CX11HostWindow& host)
{
    xcb_connection_t* conn = connection();
    const xcb_window_t id = host.hostWindow();
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, id), nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        conn, xcb_translate_coordinates(conn, id, display->root(), 0, 0), nullptr));
    // On a failed query the frame stays as it was.
    if (!geometry || !origin)
        return;
    // Bottom-up root coordinates: a 300-high window at root y=100 on a 1080-high root has its
    // bottom at 1080-(100+300)=680.
    const double height = geometry->height;
    host.setFrame({ double(origin->dst_x), rootHeight() - (double(origin->dst_y) + height), double(geometry->width),
                    height },
                  false);
}

xcb_window_t CX11Platform::managedTopLevel(xcb_window_t window) const
{
    xcb_connection_t* conn = connection();
    xcb_window_t current = window;
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
        // A length of 0 asks only for the property's type, enough to tell whether WM_STATE exists;
        // the first window up the chain that has it is returned.
        ReplyPtr<xcb_get_property_reply_t> state(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, current, display->atoms().wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        if (state && state->type != XCB_NONE)
            return current;
        ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, current), nullptr));
        // Without a WM_STATE anywhere, the window just below the root is returned.
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
            return current;
        current = tree->parent;
    }
    return current;
}

bool CX11Platform::windowManagerRunning() const
{
    xcb_connection_t* conn = connection();
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, display->atoms().wmSelection), nullptr));
    // True only while some client owns the selection in wmSelection.
    return owner && owner->owner != XCB_NONE;
}

CX11HostWindow* CX11Platform::hostOf(xcb_window_t window) const noexcept
{
    // Matches the host's own window or its top-level one, so notices on either find the host.
    for (const auto& host : hosts)
        if (host->hostWindow() == window || host->topLevel == window)
            return host.get();
    return nullptr;
}

// --- Screens, pointer, keys, cursor

CPlatformScreen CX11Platform::screen(std::int32_t) const
{
    return { { 0.0, 0.0, double(display->screen().width_in_pixels), rootHeight() }, workArea, 1.0 };
}

bool CX11Platform::queryPointer(CPlatformPoint& root, std::uint16_t& state) const
{
    xcb_connection_t* conn = display->connection();
    if (xcb_connection_has_error(conn))
        return false;
    ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(conn, xcb_query_pointer(conn, display->root()), nullptr));
    if (!reply)
        return false;
    root = { double(reply->root_x), double(reply->root_y) };
    state = reply->mask;
    return true;
}

CPlatformEdges CX11Platform::windowManagerFrame(const CPlatformWindow& window) const
{
    xcb_window_t managed = 0;
    auto* own = dynamic_cast<CX11WindowPeer*>(window.getPeer());
    // A host window's extents are read from its managed ancestor, and none once its window is
    // gone; ours from their own X window.
    if (const auto* host = dynamic_cast<const CX11HostWindow*>(&window))
        managed = host->gone ? 0 : managedTopLevel(host->hostWindow());
    else
        managed = own ? own->nativeWindow() : 0;
    if (!managed || !display->alive())
        return {};
    if (const std::optional<CPlatformEdges> frame = readFrameExtents(managed))
        return *frame;
    // The host's window, or a window without our peer, has nothing to ask for.
    if (!own || own->isForeign())
        return {};
    // A window of ours about to be shown: the window manager is asked for the frame it will put
    // around it, and the window is placed again when it tells (handleProperty). Until then it
    // gets the frame the manager put around the last one, which is most likely its own.
    own->requestFrameExtents();
    return lastFrame;
}

std::optional<CPlatformEdges> CX11Platform::readFrameExtents(xcb_window_t window) const
{
    xcb_connection_t* conn = connection();
    ReplyPtr<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, display->atoms().netFrameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Exactly four cardinals (16 bytes) or nothing.
    if (!extents || xcb_get_property_value_length(extents.get()) != 16)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* edges = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    // Passed to the constructor as left, top, right, bottom.
    return CPlatformEdges { double(edges[0]), double(edges[2]), double(edges[1]), double(edges[3]) };
}

bool CX11Platform::windowManagerTellsFrames() const
{
    // True only with a running window manager whose _NET_SUPPORTED, read up to 1024 atoms, lists
    // _NET_REQUEST_FRAME_EXTENTS.
    if (!windowManagerRunning())
        return false;
    xcb_connection_t* conn = connection();
    const CX11Atoms& atoms = display->atoms();
    ReplyPtr<xcb_get_property_reply_t> supported(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, display->root(), atoms.netSupported, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!supported)
        return false;
    const auto* offered = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const auto count = std::size_t(xcb_get_property_value_length(supported.get())) / sizeof(xcb_atom_t);
    return std::find(offered, offered + count, atoms.netRequestFrameExtents) != offered + count;
}

CPlatformPoint CX11Platform::mouseLocation() const
{
    // While pointer tracking is active its values serve without a round trip; otherwise the server
    // is asked, and on failure the answer is a zero point.
    if (pointer.active)
        return pointer.root;
    CPlatformPoint device;
    std::uint16_t state = 0;
    return queryPointer(device, state) ? warps.seen(device) : CPlatformPoint {};
}

std::uint32_t CX11Platform::pressedMouseButtons() const
{
    if (pointer.active)
        return pointer.buttons;
    CPlatformPoint root;
    std::uint16_t state = 0;
    return queryPointer(root, state) ? heldButtonsOfState(state) : 0;
}

std::uint32_t CX11Platform::currentKeyModifiers() const
{
    if (pointer.active)
        return keyStateOfState(pointer.state);
    CPlatformPoint root;
    std::uint16_t state = 0;
    return queryPointer(root, state) ? keyStateOfState(state) : 0;
}

void CX11Platform::warpMouse(CPlatformPoint globalPoint)
{
    if (!display->alive())
        return;
    // Rounded and clamped to X's 16-bit coordinates: 40000.4 gives 32767, -3.6 gives -4.
    const auto rootUnits = [](double v) { return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L)); };
    const std::int16_t x = rootUnits(globalPoint.x);
    const std::int16_t y = rootUnits(globalPoint.y);
    CPlatformPoint device = pointer.device;
    std::uint16_t state = 0;
    // The device point comes from tracking when active, else from a query; when neither is known,
    // the warp is sent without consulting warps.
    const bool known = pointer.active || queryPointer(device, state);
    // The pointer of a device that undoes warps stays: the program sees it moved all the same.
    if (!known || warps.warp(device, { double(x), double(y) })) {
        xcb_warp_pointer(connection(), XCB_NONE, display->root(), 0, 0, 0, 0, x, y);
        xcb_flush(connection());
    }
    // Tracking takes the asked point at once, even when no warp request was sent.
    if (pointer.active)
        pointer.root = globalPoint;
}

xcb_cursor_t CX11Platform::currentCursor() const noexcept
{
    return cursorHidden ? display->blankCursor() : display->arrowCursor();
}

void CX11Platform::applyCursor()
{
    if (!display->alive())
        return;
    // Every view peer gets the blank or the arrow cursor, and one flush sends all the changes.
    for (CX11ViewPeer* peer : views)
        peer->setCursor(currentCursor());
    xcb_flush(connection());
}

void CX11Platform::hideCursor()
{
    cursorHidden = true;
    applyCursor();
}

void CX11Platform::unhideCursor()
{
    cursorHidden = false;
    applyCursor();
}

bool CX11Platform::openURL(const CString& url) { return launchBrowser(url); }

CPlatformClipboard& CX11Platform::clipboard() { return *selection; }

// --- Run loop

int CX11Platform::fileDescriptor() const noexcept
{
    xcb_connection_t* conn = display->connection();
    // -1 once the connection has failed.
    return xcb_connection_has_error(conn) ? -1 : xcb_get_file_descriptor(conn);
}

bool CX11Platform::isConnected() const noexcept { return !xcb_connection_has_error(display->connection()); }

void CX11Platform::sync() { display->sync(); }

std::int32_t CX11Platform::dispatchPending() { return dispatch(true); }

std::int32_t CX11Platform::dispatchQueued() { return dispatch(false); }

std::int32_t CX11Platform::dispatch(bool readMore)
{
    if (!display->alive())
        return 0;
    // Queued events are handled before drawing, so the views draw the state those events left.
    std::int32_t handled = handleQueued(readMore) + displayIfNeeded();
    // Round trips made meanwhile may have queued events that the descriptor no longer
    // announces, or held them: they are handled now rather than at the host's next timer.
    for (int pass = 0; pass < 3 && display->alive(); ++pass) {
        // A queued event is deferred and a pass runs; with none queued, the loop stops once
        // deferred is also empty.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(connection()))
            defer(queued);
        else if (deferred.empty())
            break;
        handled += handleQueued(false) + displayIfNeeded();
    }
    return handled;
}

std::int32_t CX11Platform::runOnce()
{
    std::int32_t ran = 0;
    // Run-loop work first, then X events; the sum counts both.
    if (CRunLoop* loop = CRunLoop::current())
        ran = loop->pump();
    return ran + dispatchPending();
}

bool CX11Platform::dispatchNextEvent(bool wait)
{
    // Loops until something is handled. With wait it blocks in poll on the connection with no
    // timeout; it returns false without wait or once the display dies.
    for (;;) {
        if (dispatchPending() > 0)
            return true;
        if (!wait || !display->alive())
            return false;
        pollfd watched { fileDescriptor(), POLLIN, 0 };
        ::poll(&watched, 1, -1);
    }
}

std::int32_t CX11Platform::displayIfNeeded()
{
    std::int32_t drawn = 0;
    try {
        // Only views in a visible window, with an X window that is not the host's own, are drawn.
        drawn = drawDueViews(views, [](const CX11ViewPeer& peer) {
            const CPlatformWindow* window = peer.view.window();
            return window && window->isVisible() && peer.nativeWindow() && !peer.isForeign();
        });
    } catch (const std::bad_alloc&) {
        // The view keeps what it showed; the views after it in the pass wait for the next one.
        // A fault that comes back at every pass is said once.
        if (++drawFailures == 1)
            logProblem("A part of the editor's window shows an older picture: memory ran out while it was drawn. It is "
                       "drawn again as soon as memory allows.");
    }
    // The presents of a pass (and any made since the last one) leave in one write.
    if (display->alive())
        xcb_flush(connection());
    return drawn;
}

// Deferred events belong to this list until handled; the destructor frees any left.
void CX11Platform::defer(xcb_generic_event_t* event) { deferred.push_back(event); }

double CX11Platform::secondsNow() noexcept { return double(monotonicNanos()) * 1e-9; }

bool CX11Platform::waitForInput(double deadline) const
{
    // False once the deadline has passed; otherwise it waits for input at most the time left,
    // truncated to milliseconds plus one (0.0004 s waits 1 ms), and returns true whether or not
    // input came.
    const double left = deadline - secondsNow();
    if (left <= 0.0)
        return false;
    pollfd watched { xcb_get_file_descriptor(connection()), POLLIN, 0 };
    ::poll(&watched, 1, int(left * 1000.0) + 1);
    return true;
}

} // namespace zel
