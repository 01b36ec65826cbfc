/*
 * Opens one X connection and prepares everything the rest of the back end draws and talks with.
 * `connect` runs the steps in order: find the screen, pick a visual and colormap, check for shared
 * memory, make a graphics context and the utility window, intern every atom, then make the
 * cursors. The setup is returned only if the connection is still healthy at the end. The
 * destructor frees the server-side resources only while the connection works. `alive` reports a
 * broken connection to the log only once.
 */
#include "Platform/X11/X11Display.h"

#include "Core/Log.h"

#include <xcb/shm.h>
#include <xcb/xcb_cursor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Walks the root screens in setup order; null when `number` is past the last one, e.g. number 2 on
// a display with two screens.
const xcb_screen_t* screenOfNumber(xcb_connection_t* conn, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number)
            return it.data;
    return nullptr;
}

// 0 when no pixmap format of the setup has that depth.
std::uint32_t bitsPerPixelOfDepth(xcb_connection_t* conn, std::uint8_t depth)
{
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(conn));
    for (; it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    return 0;
}

} // namespace

std::unique_ptr<CX11Display> CX11Display::connect(const char* displayName)
{
    // The constructor is private, so `make_unique` cannot reach it.
    std::unique_ptr<CX11Display> display(new CX11Display);
    int screenNumber = 0;
    display->conn = xcb_connect(displayName, &screenNumber);
    // `xcb_connect` hands back a connection in an error state rather than null, so returning here
    // still lets the destructor disconnect it.
    if (xcb_connection_has_error(display->conn)) {
        // A null `displayName` means xcb used DISPLAY, so the message names that instead.
        const char* name = displayName ? displayName : std::getenv("DISPLAY");
        if (name && *name)
            logProblemFormatted("The editor cannot open: the X display \"%s\" cannot be reached.", name);
        else
            logProblem("The editor cannot open: no X display is named (DISPLAY is not set).");
        return nullptr;
    }
    display->screenIndex = screenNumber;
    display->rootScreen = screenOfNumber(display->conn, screenNumber);
    if (!display->rootScreen) {
        logProblemFormatted("The editor cannot open: the X display has no screen %d.", screenNumber);
        return nullptr;
    }
    // `chooseVisual` logs its own reason.
    if (!display->chooseVisual())
        return nullptr;

    xcb_connection_t* conn = display->conn;
    // The server gives the limit in 4-byte units: 65535 units allow 262140 bytes.
    display->maxRequest = xcb_get_maximum_request_length(conn) * 4u;
    const xcb_query_extension_reply_t* shmExtension = xcb_get_extension_data(conn, &xcb_shm_id);
    display->shm = shmExtension && shmExtension->present;
    if (!display->shm)
        logProblem("The editor's windows are drawn the slower way, through the connection to the display: the display "
                   "shares no memory with programs.");

    // The graphics context is made on a pixmap of the chosen depth, so that it serves every
    // window of that visual.
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    // The 1×1 pixmap only fixes the context's depth; it is freed at once, and the context goes on
    // serving drawables of that depth.
    xcb_create_pixmap(conn, display->visualDepth, pixmap, display->root(), 1, 1);
    display->gcId = xcb_generate_id(conn);
    const std::uint32_t gcValues[] = { 0 };
    // With graphics exposures off, copies made with this context queue no GraphicsExpose or
    // NoExpose events.
    xcb_create_gc(conn, display->gcId, pixmap, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    xcb_free_pixmap(conn, pixmap);

    display->utility = xcb_generate_id(conn);
    const std::uint32_t utilityValues[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
    // An input-only 1×1 window at -1,-1 that is not mapped here; its property-change mask lets
    // PropertyNotify events for transfers into its properties reach the process.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, display->utility, display->root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, utilityValues);

    // Pairs an atom field of `CX11Atoms` with its name, so one loop can fill every field.
    struct Name {
        xcb_atom_t CX11Atoms::*field;
        const char* text;
    };
    const Name names[] = {
        { &CX11Atoms::clipboard, "CLIPBOARD" },
        { &CX11Atoms::utf8String, "UTF8_STRING" },
        { &CX11Atoms::targets, "TARGETS" },
        { &CX11Atoms::text, "TEXT" },
        { &CX11Atoms::textPlainUtf8, "text/plain;charset=utf-8" },
        { &CX11Atoms::incr, "INCR" },
        { &CX11Atoms::transfer, "ZEL_SELECTION" },
        { &CX11Atoms::xsettingsSettings, "_XSETTINGS_SETTINGS" },
        { &CX11Atoms::netWorkarea, "_NET_WORKAREA" },
        { &CX11Atoms::wmProtocols, "WM_PROTOCOLS" },
        { &CX11Atoms::wmDeleteWindow, "WM_DELETE_WINDOW" },
        { &CX11Atoms::wmTakeFocus, "WM_TAKE_FOCUS" },
        { &CX11Atoms::xembed, "_XEMBED" },
        { &CX11Atoms::xembedInfo, "_XEMBED_INFO" },
        { &CX11Atoms::wmState, "WM_STATE" },
        { &CX11Atoms::netWmName, "_NET_WM_NAME" },
        { &CX11Atoms::netWmWindowType, "_NET_WM_WINDOW_TYPE" },
        { &CX11Atoms::netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG" },
        { &CX11Atoms::netWmWindowTypeDropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" },
        { &CX11Atoms::netFrameExtents, "_NET_FRAME_EXTENTS" },
        { &CX11Atoms::netRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS" },
        { &CX11Atoms::netSupported, "_NET_SUPPORTED" },
    };
    // And the two selections named after the screen: the session's settings and the window manager.
    char settingsName[32];
    char managerName[32];
    // Screen 0 gives "_XSETTINGS_S0" and "WM_S0"; 32 bytes leave room for any int.
    std::snprintf(settingsName, sizeof settingsName, "_XSETTINGS_S%d", screenNumber);
    std::snprintf(managerName, sizeof managerName, "WM_S%d", screenNumber);
    const Name screenNames[] = { { &CX11Atoms::xsettingsSelection, settingsName },
                                 { &CX11Atoms::wmSelection, managerName } };
    constexpr std::size_t count = std::size(names) + std::size(screenNames);
    xcb_intern_atom_cookie_t cookies[count];
    const auto nameAt = [&](std::size_t i) -> const Name& {
        return i < std::size(names) ? names[i] : screenNames[i - std::size(names)];
    };
    // Every intern request is sent before any reply is awaited, so the whole batch costs one round
    // trip instead of one per atom.
    for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(nameAt(i).text)), nameAt(i).text);
    for (std::size_t i = 0; i < count; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookies[i], nullptr);
        // A failed reply leaves that atom NONE rather than aborting the connection.
        display->atomSet.*nameAt(i).field = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    display->makeCursors();
    xcb_flush(conn);
    // Catches a connection that broke during setup; `alive` has logged it.
    if (!display->alive())
        return nullptr;
    return display;
}

CX11Display::~CX11Display()
{
    if (!conn)
        return;
    // On a broken connection the free requests would go nowhere, so they are skipped; the cursor
    // context and the disconnect still run.
    if (!xcb_connection_has_error(conn)) {
        if (arrow != XCB_CURSOR_NONE)
            xcb_free_cursor(conn, arrow);
        if (blank != XCB_CURSOR_NONE)
            xcb_free_cursor(conn, blank);
        if (utility)
            xcb_destroy_window(conn, utility);
        if (gcId)
            xcb_free_gc(conn, gcId);
        if (ownColormap)
            xcb_free_colormap(conn, colormapId);
        xcb_flush(conn);
    }
    if (cursorContext)
        xcb_cursor_context_free(cursorContext);
    xcb_disconnect(conn);
}

// The root's visual when it holds 8-bit channels in 32-bit pixels, else the first 24-bit
// TrueColor visual, else the first 32-bit one (with its own colormap).
bool CX11Display::chooseVisual()
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const xcb_visualtype_t* chosen = nullptr;
    std::uint8_t chosenDepth = 0;
    const auto usable = [&](const xcb_visualtype_t& v, std::uint8_t depth) {
        CX11PixelFormat f;
        return v._class == XCB_VISUAL_CLASS_TRUE_COLOR
            && CX11PixelFormat::fromVisual(v.red_mask, v.green_mask, v.blue_mask, bitsPerPixelOfDepth(conn, depth),
                                           msbFirst, f);
    };
    // Pass 0 accepts only the root visual, pass 1 any depth-24 visual, pass 2 any depth-32 visual.
    // Each candidate must be TrueColor and map to a pixel format. The inner `break` ends the
    // visual loop, and `!chosen` then ends both outer loops.
    for (int pass = 0; pass < 3 && !chosen; ++pass) {
        xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(rootScreen);
        for (; d.rem && !chosen; xcb_depth_next(&d)) {
            xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
            for (; v.rem; xcb_visualtype_next(&v)) {
                const bool wanted = pass == 0 ? v.data->visual_id == rootScreen->root_visual
                                              : d.data->depth == (pass == 1 ? 24 : 32);
                if (wanted && usable(*v.data, d.data->depth)) {
                    chosen = v.data;
                    chosenDepth = d.data->depth;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        logProblemFormatted("The editor cannot open: the screen shows no 24-bit true colour (its depth is %u bits).",
                            unsigned(rootScreen->root_depth));
        return false;
    }
    visualId = chosen->visual_id;
    visualDepth = chosenDepth;
    // The `usable` lambda threw its format away; this call stores the chosen one in `format`.
    CX11PixelFormat::fromVisual(chosen->red_mask, chosen->green_mask, chosen->blue_mask,
                                bitsPerPixelOfDepth(conn, chosenDepth),
                                setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, format);
    // A window whose visual differs from the root's cannot use the default colormap, so that case
    // creates one. `ownColormap` tells the destructor to free it.
    if (visualId == rootScreen->root_visual) {
        colormapId = rootScreen->default_colormap;
    } else {
        colormapId = xcb_generate_id(conn);
        xcb_create_colormap(conn, XCB_COLORMAP_ALLOC_NONE, colormapId, rootScreen->root, visualId);
        ownColormap = true;
    }
    return true;
}

void CX11Display::makeCursors()
{
    // `xcb_cursor_context_new` takes a non-const screen pointer.
    xcb_screen_t* screenCopy = const_cast<xcb_screen_t*>(rootScreen);
    // If the context cannot be made, `arrow` stays XCB_CURSOR_NONE and the destructor skips it.
    if (xcb_cursor_context_new(conn, screenCopy, &cursorContext) >= 0)
        arrow = xcb_cursor_load_cursor(cursorContext, "left_ptr");
    // An empty mask shows nothing: the hidden cursor.
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    // A depth-1 pixmap, cleared by filling it with foreground 0.
    xcb_create_pixmap(conn, 1, pixmap, root(), 1, 1);
    const xcb_gcontext_t clearGc = xcb_generate_id(conn);
    const std::uint32_t zero[] = { 0 };
    xcb_create_gc(conn, clearGc, pixmap, XCB_GC_FOREGROUND, zero);
    const xcb_rectangle_t all = { 0, 0, 1, 1 };
    xcb_poly_fill_rectangle(conn, pixmap, clearGc, 1, &all);
    xcb_free_gc(conn, clearGc);
    blank = xcb_generate_id(conn);
    // The same all-zero pixmap serves as source and mask, so no pixel is drawn and the colours do
    // not matter.
    xcb_create_cursor(conn, blank, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(conn, pixmap);
}

void CX11Display::disableSharedMemory(const char* why)
{
    // Only the first call logs; later calls return here.
    if (!shm)
        return;
    shm = false;
    logProblemFormatted("The editor's windows are drawn the slower way, through the connection to the display: memory "
                        "shared with the display could not be had (%s).",
                        why);
}

bool CX11Display::alive()
{
    if (!xcb_connection_has_error(conn))
        return true;
    // Logs the break once; later calls return false silently.
    if (!brokenLogged) {
        brokenLogged = true;
        logProblem("The editor's windows show nothing more: the connection to the display broke.");
    }
    return false;
}

void CX11Display::sync()
{
    if (!alive())
        return;
    // GetInputFocus is a cheap request whose reply is only awaited, which forces the round trip;
    // its content is unused.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

} // namespace zel
