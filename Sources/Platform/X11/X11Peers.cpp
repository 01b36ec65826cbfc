#include "Platform/X11/X11Peers.h"

#include "Platform/X11/X11Platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace zel {

namespace {

constexpr std::uint32_t kViewEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS
    | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
    | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
    | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
// Keys too: between a window manager's focus on the window and the hand-over to its content,
// a key comes to the window itself. Property changes bring the window manager's answer about
// its frame.
constexpr std::uint32_t kTopLevelEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE
    | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_PROPERTY_CHANGE;

// X sizes are 16-bit and never zero.
std::uint16_t nativeSize(double size) { return std::uint16_t(std::clamp<long>(std::lround(size), 1, 32767)); }
std::int16_t nativePosition(double v) { return std::int16_t(std::clamp<long>(std::lround(v), -32768, 32767)); }

void moveResize(xcb_connection_t* conn, xcb_window_t window, const xcb_rectangle_t& r)
{
    const std::uint32_t values[] = { std::uint32_t(r.x), std::uint32_t(r.y), r.width, r.height };
    xcb_configure_window(conn, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

// WM_NORMAL_HINTS: the position is the program's, the size fixed. Static gravity makes a
// position asked for (at the start, and of every move) the window's own: a window manager
// puts its frame around the window there, not the frame's corner, so that where the window
// is asked to go and where it then is are the same place.
void setFixedPlacementHints(xcb_connection_t* conn, xcb_window_t window, const xcb_rectangle_t& r)
{
    enum : std::uint32_t { kUserPosition = 1, kUserSize = 2, kMinSize = 16, kMaxSize = 32, kWinGravity = 512 };
    std::uint32_t hints[18] = {};
    hints[0] = kUserPosition | kUserSize | kMinSize | kMaxSize | kWinGravity;
    hints[1] = std::uint32_t(r.x);
    hints[2] = std::uint32_t(r.y);
    hints[3] = hints[5] = hints[7] = r.width;
    hints[4] = hints[6] = hints[8] = r.height;
    hints[17] = XCB_GRAVITY_STATIC;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
}

void setAtomProperty(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t value)
{
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32, 1, &value);
}

// WM_HINTS asking for the keyboard: some window managers give none to a window without it.
// With WM_TAKE_FOCUS among the protocols too the window is "locally active": the manager
// focuses the top-level window and says so, and the window passes the keyboard on to its
// content.
void setInputHint(xcb_connection_t* conn, xcb_window_t window)
{
    enum : std::uint32_t { kInputHint = 1 };
    const std::uint32_t hints[9] = { kInputHint, 1 };
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}

// The embedding protocol's version this side speaks, and its flag for a window to be shown.
constexpr std::uint32_t kXEmbedVersion = 0;
constexpr std::uint32_t kXEmbedMapped = 1u << 0;

} // namespace

// --- CX11ViewPeer

CX11ViewPeer::CX11ViewPeer(CX11Platform& platform_, CPlatformView& view_)
    : view(view_), platform(platform_), surface(*platform_.display)
{
    platform.views.push_back(this);
}

CX11ViewPeer::~CX11ViewPeer()
{
    destroyNative();
    auto& list = platform.views;
    list.erase(std::find(list.begin(), list.end(), this));
}

xcb_window_t CX11ViewPeer::wantedParent() const
{
    CPlatformWindow* window = view.window();
    if (!window)
        return 0;
    if (CPlatformView* super = view.superview()) {
        auto* superPeer = static_cast<CX11ViewPeer*>(super->getPeer());
        return superPeer ? superPeer->xid : 0;
    }
    if (window->contentView() != &view)
        return 0;
    auto* windowPeer = static_cast<CX11WindowPeer*>(window->getPeer());
    return windowPeer ? windowPeer->nativeWindow() : 0;
}

xcb_rectangle_t CX11ViewPeer::nativeRect() const
{
    const CPlatformRect& frame = view.frame();
    double parentHeight = frame.height;
    if (const CPlatformView* super = view.superview())
        parentHeight = super->bounds().height;
    else if (const CPlatformWindow* window = view.window())
        parentHeight = window->frame().height;
    return { nativePosition(frame.x), nativePosition(parentHeight - (frame.y + frame.height)), nativeSize(frame.width),
             nativeSize(frame.height) };
}

void CX11ViewPeer::windowChanged() { syncNative(); }

CX11ViewPeer* CX11ViewPeer::hostPeer() const
{
    const CPlatformView* super = view.superview();
    auto* superPeer = super ? static_cast<CX11ViewPeer*>(super->getPeer()) : nullptr;
    return superPeer && superPeer->isForeign() ? superPeer : nullptr;
}

void CX11ViewPeer::syncNative()
{
    if (foreign)
        return;
    CPlatformWindow* window = view.window();
    auto* windowPeer = window ? static_cast<CX11WindowPeer*>(window->getPeer()) : nullptr;
    if (windowPeer && windowPeer->isForeign() && window->contentView() == &view) {
        // The host view is the host's own window.
        xid = windowPeer->nativeWindow();
        foreign = true;
        hostHeight = view.bounds().height;
        return;
    }
    const xcb_window_t parent = wantedParent();
    if (!parent) {
        destroyNative();
        return;
    }
    if (xid && parent == parentXid) {
        place();
        return;
    }
    // The window that lies in the parent moves to the new one, unless the view moves into or
    // out of the host's window, which takes a window of its own.
    if (xid && (embedXid != 0) == (hostPeer() != nullptr)) {
        const xcb_rectangle_t r = nativeRect();
        if (embedXid)
            xcb_reparent_window(platform.connection(), embedXid, parent, 0, 0);
        else
            xcb_reparent_window(platform.connection(), xid, parent, r.x, r.y);
        parentXid = parent;
        place();
    } else {
        destroyNative();
        create(parent);
    }
    for (CPlatformView* child : view.subviews())
        if (auto* childPeer = static_cast<CX11ViewPeer*>(child->getPeer()))
            childPeer->syncNative();
}

void CX11ViewPeer::create(xcb_window_t parent)
{
    if (!platform.display->alive())
        return;
    xcb_connection_t* conn = platform.connection();
    const CX11Display& display = *platform.display;
    const xcb_rectangle_t r = nativeRect();
    parentXid = parent;
    if (const CX11ViewPeer* host = hostPeer())
        embedXid = createEmbedWindow(*host);
    xid = xcb_generate_id(conn);
    // In the host's window, when the host shows its own window: a focus that came before may be
    // taken then.
    const std::uint32_t events = embedXid ? kViewEvents | XCB_EVENT_MASK_VISIBILITY_CHANGE : kViewEvents;
    const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 0, events, display.colormap(), platform.currentCursor() };
    xcb_create_window(conn, display.depth(), xid, embedXid ? embedXid : parent, r.x, r.y, r.width, r.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display.visual(),
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP | XCB_CW_CURSOR,
                      values);
    xcb_map_window(conn, xid);
    // The embedded client is mapped here all the same for hosts that do not speak XEmbed,
    // with its contents at once.
    if (embedXid) {
        fillHostWindow();
        xcb_map_window(conn, embedXid);
    }
    xcb_flush(conn);
    platform.registerView(xid, this);
    surface.resize(r.width, r.height);
    dirty = view.bounds();
}

xcb_window_t CX11ViewPeer::createEmbedWindow(const CX11ViewPeer& host)
{
    xcb_connection_t* conn = platform.connection();
    const CX11Display& display = *platform.display;
    const xcb_window_t id = xcb_generate_id(conn);
    // Only the embedder's messages come to it, which need no event mask.
    const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 0, display.colormap() };
    // An embedder asks a new child for _XEMBED_INFO as soon as it hears of it, and ends when
    // the property is missing: no other client's request comes between the two.
    xcb_grab_server(conn);
    xcb_create_window(conn, display.depth(), id, host.xid, 0, 0, nativeSize(host.view.bounds().width),
                      nativeSize(host.view.bounds().height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, display.visual(),
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    const std::uint32_t info[] = { kXEmbedVersion, kXEmbedMapped };
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, display.atoms().xembedInfo, display.atoms().xembedInfo, 32,
                        2, info);
    xcb_ungrab_server(conn);
    platform.registerView(id, this);
    embedBackground = CPlatformView::kNoBackground;
    return id;
}

void CX11ViewPeer::backgroundChanged()
{
    fillHostWindow();
    if (embedXid && platform.display->alive())
        xcb_flush(platform.connection());
}

void CX11ViewPeer::fillHostWindow()
{
    const CX11ViewPeer* host = hostPeer();
    if (!embedXid || !host || !platform.display->alive())
        return;
    xcb_connection_t* conn = platform.connection();
    moveResize(conn, embedXid,
               { 0, 0, nativeSize(host->view.bounds().width), nativeSize(host->view.bounds().height) });
    const std::int32_t rgb = view.backgroundColor();
    if (rgb == embedBackground)
        return;
    embedBackground = rgb;
    std::uint32_t value = XCB_BACK_PIXMAP_NONE;
    std::uint32_t attribute = XCB_CW_BACK_PIXMAP;
    if (rgb != CPlatformView::kNoBackground) {
        const CX11PixelFormat& format = platform.display->pixelFormat();
        const auto channel = [rgb](int shift) { return std::uint32_t(rgb >> shift) & 0xFFu; };
        value = format.fill | channel(16) << format.redShift | channel(8) << format.greenShift
            | channel(0) << format.blueShift;
        attribute = XCB_CW_BACK_PIXEL;
    }
    xcb_change_window_attributes(conn, embedXid, attribute, &value);
    xcb_clear_area(conn, 0, embedXid, 0, 0, 0, 0);
}

void CX11ViewPeer::forgetNativeTree() noexcept
{
    for (CPlatformView* child : view.subviews())
        if (auto* childPeer = static_cast<CX11ViewPeer*>(child->getPeer()))
            childPeer->forgetNativeTree();
    if (xid && !foreign)
        platform.unregisterView(xid, this);
    if (embedXid)
        platform.unregisterView(embedXid, this);
    xid = 0;
    parentXid = 0;
    embedXid = 0;
    pointerInside = false;
}

void CX11ViewPeer::nativeWindowGone() noexcept { forgetNativeTree(); }

void CX11ViewPeer::destroyNative()
{
    // X destroys the subwindows with the window that lies in the parent.
    const xcb_window_t old = embedXid ? embedXid : xid;
    const bool wasForeign = foreign;
    foreign = false;
    forgetNativeTree();
    dirty = {};
    if (old && !wasForeign && platform.display->alive()) {
        xcb_destroy_window(platform.connection(), old);
        xcb_flush(platform.connection());
    }
}

void CX11ViewPeer::place()
{
    if (!xid || foreign || !platform.display->alive())
        return;
    moveResize(platform.connection(), xid, nativeRect());
    fillHostWindow();
    xcb_flush(platform.connection());
}

void CX11ViewPeer::geometryChanged()
{
    if (foreign) {
        followHostHeight();
        return;
    }
    place();
    if (xid) {
        const xcb_rectangle_t r = nativeRect();
        if (r.width != surface.width() || r.height != surface.height()) {
            surface.resize(r.width, r.height);
            dirty = view.bounds();
        }
    }
    // Subviews keep their distance from the bottom edge, which moved in X's terms.
    for (CPlatformView* child : view.subviews())
        if (auto* childPeer = static_cast<CX11ViewPeer*>(child->getPeer()))
            childPeer->place();
}

// X keeps a child where it was from its parent's top-left corner when a host resizes its
// window, and so do the views in it: their distance from the top edge stays, which in their
// bottom-up frames follows the host window's height (and their windows are placed again, for
// the window they lie in to fill the host's).
void CX11ViewPeer::followHostHeight()
{
    const double grown = view.bounds().height - hostHeight;
    hostHeight = view.bounds().height;
    // Copied: a view may leave while it is placed.
    const std::vector<CPlatformView*> children = view.subviews();
    for (CPlatformView* child : children) {
        auto* childPeer = static_cast<CX11ViewPeer*>(child->getPeer());
        CPlatformRect frame = child->frame();
        frame.y += grown;
        if (grown != 0.0)
            child->setFrame(frame);
        else if (childPeer)
            childPeer->place();
    }
}

void CX11ViewPeer::invalidate(const CPlatformRect& rect)
{
    if (xid && !foreign)
        dirty = unionRect(dirty, rect);
}

void CX11ViewPeer::drawPixels(const std::uint8_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height)
{
    if (!xid || foreign)
        return;
    if (!surface.hasImage()) {
        if (!surface.retryImage())
            return;
        // The image is back, empty: the whole window is drawn again.
        view.setNeedsDisplay(true);
    }
    surface.present(xid, pixels, stride, x, y, width, height);
}

void CX11ViewPeer::expose(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    if (surface.hasContents())
        surface.show(xid, x, y, width, height);
    else
        invalidate({ double(x), view.bounds().height - double(y + height), double(width), double(height) });
}

void CX11ViewPeer::setCursor(xcb_cursor_t cursor)
{
    if (!xid || foreign)
        return;
    const std::uint32_t values[] = { cursor };
    xcb_change_window_attributes(platform.connection(), xid, XCB_CW_CURSOR, values);
}

void CX11ViewPeer::passKeyToHost(const CPlatformEvent&, bool isDown) { platform.forwardKeyToHost(*this, isDown); }

void CX11ViewPeer::editingTextBegan() { platform.keepKeyboardForText(*this); }

// --- CX11WindowPeer

CX11WindowPeer::CX11WindowPeer(CX11Platform& platform_, CPlatformWindow& window_)
    : window(window_), platform(platform_)
{
    if (!platform.display->alive())
        return;
    xcb_connection_t* conn = platform.connection();
    const CX11Display& display = *platform.display;
    const xcb_rectangle_t r = rootRect();
    xid = xcb_generate_id(conn);
    sentRect = r;
    const bool popup = window.styleMask() == kWindowStyleBorderless;
    const std::uint32_t values[] = { XCB_BACK_PIXMAP_NONE, 0, popup ? 1u : 0u, kTopLevelEvents, display.colormap() };
    xcb_create_window(conn, display.depth(), xid, display.root(), r.x, r.y, r.width, r.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display.visual(),
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK
                          | XCB_CW_COLORMAP,
                      values);
    const CX11Atoms& atoms = display.atoms();
    if (popup) {
        setAtomProperty(conn, xid, atoms.netWmWindowType, atoms.netWmWindowTypeDropdownMenu);
    } else {
        const xcb_atom_t protocols[] = { atoms.wmDeleteWindow, atoms.wmTakeFocus };
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, xid, atoms.wmProtocols, XCB_ATOM_ATOM, 32, 2, protocols);
        setFixedPlacementHints(conn, xid, r);
        setInputHint(conn, xid);
        if (window.styleMask() & kWindowStyleTitled)
            setAtomProperty(conn, xid, atoms.netWmWindowType, atoms.netWmWindowTypeDialog);
    }
    platform.registerWindow(xid, this);
    if (!window.title().empty())
        titleChanged();
    if (!window.applicationName().empty())
        applicationNameChanged();
}

CX11WindowPeer::CX11WindowPeer(CX11Platform& platform_, CX11HostWindow& host)
    : window(host), platform(platform_), xid(host.hostWindow()), foreign(true)
{
}

CX11WindowPeer::~CX11WindowPeer()
{
    platform.forget(&window);
    if (!xid || foreign)
        return;
    platform.unregisterWindow(xid, this);
    if (platform.display->alive()) {
        xcb_destroy_window(platform.connection(), xid);
        xcb_flush(platform.connection());
    }
}

xcb_rectangle_t CX11WindowPeer::rootRect() const
{
    const CPlatformRect& frame = window.frame();
    return { nativePosition(frame.x), nativePosition(platform.rootHeight() - (frame.y + frame.height)),
             nativeSize(frame.width), nativeSize(frame.height) };
}

void CX11WindowPeer::frameChanged()
{
    if (!xid || foreign || !platform.display->alive())
        return;
    const xcb_rectangle_t r = rootRect();
    if (r.x == sentRect.x && r.y == sentRect.y && r.width == sentRect.width && r.height == sentRect.height)
        return;
    if (r.x != sentRect.x || r.y != sentRect.y)
        ++unansweredMoves;
    sentRect = r;
    xcb_connection_t* conn = platform.connection();
    moveResize(conn, xid, r);
    if (window.styleMask() != kWindowStyleBorderless)
        setFixedPlacementHints(conn, xid, r);
    xcb_flush(conn);
}

void CX11WindowPeer::titleChanged()
{
    if (!xid || foreign || !platform.display->alive())
        return;
    xcb_connection_t* conn = platform.connection();
    const CX11Atoms& atoms = platform.display->atoms();
    const std::string& title = window.title();
    // Both the old property and the newer one, in UTF-8, which window managers of either age read.
    for (const xcb_atom_t property : { xcb_atom_t(XCB_ATOM_WM_NAME), atoms.netWmName })
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, xid, property, atoms.utf8String, 8,
                            std::uint32_t(title.size()), title.data());
    xcb_flush(conn);
}

void CX11WindowPeer::applicationNameChanged()
{
    if (!xid || foreign || !platform.display->alive())
        return;
    const std::string& name = window.applicationName();
    std::string instance = name;
    std::transform(instance.begin(), instance.end(), instance.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Both strings end with a NUL, as ICCCM has them.
    const std::string value = instance + '\0' + name + '\0';
    xcb_change_property(platform.connection(), XCB_PROP_MODE_REPLACE, xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(value.size()), value.data());
    xcb_flush(platform.connection());
}

void CX11WindowPeer::setOwner(const CPlatformWindow& owner)
{
    if (!xid || foreign || !platform.display->alive())
        return;
    xcb_window_t ownerId = 0;
    if (const auto* host = dynamic_cast<const CX11HostWindow*>(&owner)) {
        ownerId = host->gone ? 0 : platform.managedTopLevel(host->hostWindow());
        ownerWindow = 0;
        hostWindow = host->gone ? 0 : host->hostWindow();
    } else if (const auto* ownerPeer = static_cast<const CX11WindowPeer*>(owner.getPeer())) {
        ownerId = ownerPeer->xid;
        ownerWindow = ownerPeer->xid;
        hostWindow = ownerPeer->hostWindow;
    }
    if (!ownerId)
        return;
    xcb_change_property(platform.connection(), XCB_PROP_MODE_REPLACE, xid, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &ownerId);
    xcb_flush(platform.connection());
}

void CX11WindowPeer::placedByServer(std::int16_t x, std::int16_t y)
{
    if (!xid || foreign)
        return;
    // A window manager that ignores the static gravity puts its frame's corner where a move of
    // ours asks, and tells where the window lies in that frame: the answer to the move all the
    // same.
    std::int16_t askedX = x;
    std::int16_t askedY = y;
    if (reparented && unansweredMoves > 0 && (x != sentRect.x || y != sentRect.y)) {
        const CPlatformEdges frame = platform.windowManagerFrame(window);
        askedX = nativePosition(x - frame.left);
        askedY = nativePosition(y - frame.top);
    }
    // The server answers moves in order: the notice of the last one asked means every
    // earlier one is answered too, and a notice of another place while moves of ours are
    // on their way is one of theirs.
    if (askedX == sentRect.x && askedY == sentRect.y) {
        unansweredMoves = 0;
        if (askedX == x && askedY == y)
            return;
    } else if (unansweredMoves > 0) {
        --unansweredMoves;
        return;
    }
    sentRect.x = x;
    sentRect.y = y;
    CPlatformRect frame = window.frame();
    frame.x = x;
    frame.y = platform.rootHeight() - (y + frame.height);
    window.setFrame(frame, true);
}

void CX11WindowPeer::orderChanged()
{
    if (!xid || foreign || !platform.display->alive())
        return;
    xcb_connection_t* conn = platform.connection();
    if (window.isVisible()) {
        if (!mapped)
            xcb_map_window(conn, xid);
        const std::uint32_t above[] = { XCB_STACK_MODE_ABOVE };
        xcb_configure_window(conn, xid, XCB_CONFIG_WINDOW_STACK_MODE, above);
        mapped = true;
    } else if (mapped) {
        // Handed on before the window goes: its going would leave the keyboard to the root
        // window, or to whichever window the window manager picks.
        if (window.styleMask() != kWindowStyleBorderless && holdsKeyboard())
            platform.returnKeyboard(ownerWindow, hostWindow);
        xcb_unmap_window(conn, xid);
        mapped = false;
        if (platform.key == &window)
            platform.makeKey(nullptr);
    }
    xcb_flush(conn);
}

void CX11WindowPeer::requestFrameExtents()
{
    if (!xid || foreign || mapped || frameRequested || !platform.display->alive()
        || !platform.windowManagerTellsFrames())
        return;
    frameRequested = true;
    xcb_connection_t* conn = platform.connection();
    const CX11Atoms& atoms = platform.display->atoms();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xid;
    message.type = atoms.netRequestFrameExtents;
    xcb_send_event(conn, 0, platform.display->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
}

CX11ViewPeer* CX11WindowPeer::contentPeer() const
{
    CPlatformView* content = window.contentView();
    return content ? static_cast<CX11ViewPeer*>(content->getPeer()) : nullptr;
}

bool CX11WindowPeer::holdsKeyboard() const
{
    const xcb_window_t focus = platform.inputFocus();
    const CX11ViewPeer* content = contentPeer();
    return focus != XCB_NONE && (focus == xid || (content && focus == content->nativeWindow()));
}

void CX11WindowPeer::becameKey()
{
    platform.makeKey(&window);
    // A window manager gives the windows it manages the focus when it maps them, and the focus
    // handler passes it on to the content; without one, and for popups, it is ours to take.
    if (!xid || foreign || !mapped || !platform.display->alive())
        return;
    if (window.styleMask() != kWindowStyleBorderless && platform.windowManagerRunning())
        return;
    focusContent(platform.lastTime);
}

void CX11WindowPeer::focusContent(xcb_timestamp_t time)
{
    if (!xid || foreign || !mapped || !platform.display->alive())
        return;
    // Keys go to the content view's window, which listens for them, wherever the pointer is.
    const CX11ViewPeer* content = contentPeer();
    const xcb_window_t target = content && content->nativeWindow() ? content->nativeWindow() : xid;
    xcb_set_input_focus(platform.connection(), XCB_INPUT_FOCUS_PARENT, target, time);
    xcb_flush(platform.connection());
}

} // namespace zel
