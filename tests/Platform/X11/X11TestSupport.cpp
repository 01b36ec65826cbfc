/*
 * Implements the helpers the X11 tests share. CX11TestClient is a second connection to the test
 * server: it makes windows, fakes pointer and key input through XTEST, sends XEmbed messages and
 * reads window pixels back, and after each input or message it syncs, so the server has handled it
 * on return. X11Test starts an Xvfb server, that client and a platform for each test, installs the
 * platform, embeds recording views into a host window of the client's, and settles both
 * connections before anything is checked. The free functions build test pixels and XSETTINGS blobs
 * and decide whether a test lacking Xvfb is skipped or failed.
 */
#include "X11TestSupport.h"

#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace zel::test {

CX11TestClient::CX11TestClient(const char* display)
{
    int number = 0;
    conn = xcb_connect(display, &number);
    // The screen is read only from a working connection; after a failed connect it is left unset.
    if (!xcb_connection_has_error(conn))
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
}

CX11TestClient::~CX11TestClient() { xcb_disconnect(conn); }

xcb_window_t CX11TestClient::createWindow(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                                          std::uint32_t eventMask)
{
    const xcb_window_t window = xcb_generate_id(conn);
    // Values go in the order of their mask bits, background pixel before event mask, as the
    // protocol requires.
    const std::uint32_t values[] = { screen->black_pixel, eventMask };
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(conn, window);
    // The sync means the window exists and is mapped by the time its id is returned.
    sync();
    return window;
}

// GetInputFocus is a round trip: its reply arrives only after the server has handled every earlier
// request on this connection.
void CX11TestClient::sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return atom;
}

xcb_atom_t CX11TestClient::intern(const char* name) { return internAtom(conn, name); }

xcb_window_t CX11TestClient::inputFocus()
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
    const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return window;
}

void CX11TestClient::sendXEmbed(xcb_window_t window, std::uint32_t message, std::uint32_t detail, std::uint32_t data1,
                                std::uint32_t data2, xcb_timestamp_t time)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = intern("_XEMBED");
    // The XEmbed layout: time, message, detail and two data words.
    event.data.data32[0] = time;
    event.data.data32[1] = message;
    event.data.data32[2] = detail;
    event.data.data32[3] = data1;
    event.data.data32[4] = data2;
    // With no propagation and an empty event mask, the event goes to the client that created the
    // window.
    xcb_send_event(conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

void CX11TestClient::movePointer(std::int16_t x, std::int16_t y)
{
    // Detail 0 makes the motion absolute, in root coordinates.
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, x, y, 0);
    sync();
}

void CX11TestClient::movePointerBy(std::int16_t dx, std::int16_t dy)
{
    // Detail 1 makes the motion relative to where the pointer is.
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, dx, dy, 0);
    sync();
}

void CX11TestClient::button(std::uint8_t button, bool press)
{
    xcb_test_fake_input(conn, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    sync();
}

void CX11TestClient::click(std::uint8_t b)
{
    button(b, true);
    button(b, false);
}

void CX11TestClient::clickAfter(std::uint8_t b, std::uint32_t delay)
{
    // XTest's time field delays the event; the release follows it at once.
    xcb_test_fake_input(conn, XCB_BUTTON_PRESS, b, delay, XCB_NONE, 0, 0, 0);
    button(b, false);
}

xcb_keycode_t CX11TestClient::keycodeOf(std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const std::uint8_t count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, count), nullptr);
    xcb_keycode_t found = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        // The first keycode carrying the keysym at any shift level wins; 0, which is no keycode,
        // means none was found.
        for (int code = 0; code < count && !found; ++code)
            for (int level = 0; level < perCode && !found; ++level)
                if (syms[code * perCode + level] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + code);
    }
    std::free(reply);
    return found;
}

void CX11TestClient::key(std::uint32_t keysym, bool press)
{
    const xcb_keycode_t code = keycodeOf(keysym);
    // On failure the assertion returns from key() before any fake input is sent.
    ASSERT_NE(code, 0) << "no key for keysym " << keysym;
    xcb_test_fake_input(conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void CX11TestClient::tap(std::uint32_t keysym)
{
    key(keysym, true);
    key(keysym, false);
}

bool CX11TestClient::grab(xcb_window_t window, std::int16_t x, std::int16_t y, std::uint16_t width,
                          std::uint16_t height, CHeadlessFramebuffer& out)
{
    // All planes of the region in Z format, where each pixel's bits lie together.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u), nullptr);
    if (!reply)
        return false;
    // The masks of the image's visual say where each channel sits in a 32-bit pixel.
    std::uint32_t masks[3] = {};
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == reply->visual)
                masks[0] = v.data->red_mask, masks[1] = v.data->green_mask, masks[2] = v.data->blue_mask;
    // Usable only with 4 bytes for each pixel and a visual, found among the screen's, that has a
    // red mask.
    const bool fits = xcb_get_image_data_length(reply) >= int(width) * int(height) * 4 && masks[0];
    if (fits) {
        out.width = width;
        out.height = height;
        out.rgbx.assign(std::size_t(width) * height * 4, 0);
        const std::uint8_t* data = xcb_get_image_data(reply);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            const std::uint32_t pixel = std::uint32_t(data[4 * i]) | std::uint32_t(data[4 * i + 1]) << 8
                | std::uint32_t(data[4 * i + 2]) << 16 | std::uint32_t(data[4 * i + 3]) << 24;
            // Dividing by the mask's lowest set bit shifts the channel down, and the cast keeps
            // its low 8 bits. With a green mask of 0xFF00 the divisor is 0x100, so 0x00112233
            // gives 0x1122, kept as 0x22. The X byte stays 0.
            for (int c = 0; c < 3; ++c)
                out.rgbx[4 * i + c] = std::uint8_t(pixel / (masks[c] & -masks[c]));
        }
    }
    std::free(reply);
    return fits;
}

void CRecordingView::drawRect(const CPlatformRect& rect)
{
    // Every rect asked for is kept, whether or not a painter is set.
    draws.push_back(rect);
    if (painter)
        painter(*this, rect);
}

void CRecordingView::record(const char* kind, const CPlatformEvent& event)
{
    const CPlatform& platform = CPlatform::get();
    // The pointer's place and held buttons are asked for when the event is recorded, not taken
    // from the event.
    log.push_back({ kind, event, platform.mouseLocation(), platform.pressedMouseButtons() });
}

std::vector<std::uint8_t> patternPixels(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            // Every 20th row and column is white. Between them red rises across and green down the
            // picture, and blue stays 96. For width 200, x = 199 gives red 255 and x = 101 gives
            // 101 * 255 / 199 = 129; std::max keeps a width or height of 1 from dividing by zero.
            const bool grid = x % 20 == 0 || y % 20 == 0;
            p[0] = grid ? 255 : std::uint8_t(x * 255 / std::max(width - 1, 1));
            p[1] = grid ? 255 : std::uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = grid ? 255 : 96;
            p[3] = 0;
        }
    }
    return pixels;
}

std::vector<std::uint8_t> xsettingsBlob(bool msbFirst, std::vector<std::pair<std::string, std::uint32_t>> ints,
                                       bool withStringAndColor)
{
    std::vector<std::uint8_t> out;
    const auto append = [&](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            out.push_back(b);
    };
    const auto u16 = [&](std::uint16_t v) {
        if (msbFirst)
            append({ std::uint8_t(v >> 8), std::uint8_t(v) });
        else
            append({ std::uint8_t(v), std::uint8_t(v >> 8) });
    };
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (msbFirst ? 24 - 8 * i : 8 * i)));
    };
    const auto name = [&](std::uint8_t type, const std::string& text) {
        append({ type, 0 });
        u16(std::uint16_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        // Pads the name to 4 bytes. A setting starting at 12 ends its header at 16, the 19 bytes
        // of "Net/DoubleClickTime" reach 35, and padding takes it to 36.
        out.resize((out.size() + 3) / 4 * 4, 0);
        u32(7); // last change
    };
    // Byte order (1 for most significant first), three padding bytes, serial 1, then the count of
    // settings.
    append({ std::uint8_t(msbFirst ? 1 : 0), 0, 0, 0 });
    u32(1);
    u32(std::uint32_t(ints.size() + (withStringAndColor ? 2 : 0)));
    if (withStringAndColor) {
        name(1, "Net/ThemeName");
        // A string setting is its length, then the text padded to 8 bytes; the colour setting is
        // four 16-bit values.
        u32(5);
        append({ 'A', 'd', 'w', 'a', 'i', 0, 0, 0 });
        name(2, "Gtk/Color");
        for (int i = 0; i < 4; ++i)
            u16(0x1234);
    }
    for (const auto& [key, value] : ints) {
        name(0, key);
        u32(value);
    }
    return out;
}

bool requireInstalled(const char* program, const char* package)
{
    if (isOnPath(program))
        return true;
    // Any non-empty CI variable turns the skip into a failure.
    const char* ci = std::getenv("CI");
    const bool underCI = ci && *ci;
    // The test macros return from where they stand: a function of their own.
    [&] {
        if (underCI)
            GTEST_FAIL() << program << " is not installed, and under CI the tests that need it must run: install "
                         << "the Debian package \"" << package << "\" (scripts/setup-deps.sh installs it)";
        else
            GTEST_SKIP() << program << " is not installed (Debian package \"" << package
                         << "\"): the tests that need it are skipped";
    }();
    // Callers must return at once on false: the skip or failure only marks the test and does not
    // leave the caller.
    return false;
}

void X11Test::SetUp()
{
    // Without Xvfb the test is skipped or failed before anything is opened, and TearDown, finding
    // no platform, does nothing.
    if (!requireInstalled("Xvfb", "xvfb"))
        return;
    server = std::make_unique<CXvfbServer>();
    ASSERT_TRUE(server->started()) << server->why();
    client = std::make_unique<CX11TestClient>(server->name());
    ASSERT_TRUE(client->connected());
    platform = CX11Platform::open(server->name());
    ASSERT_TRUE(platform);
    CPlatform::install(platform.get());
}

void X11Test::TearDown()
{
    if (!platform)
        return;
    // Settling before and after the views are destroyed counts both the errors from what the test
    // did and those from taking the views down.
    settle();
    EXPECT_EQ(platform->errorCount(), 0);
    views.clear();
    settle();
    EXPECT_EQ(platform->errorCount(), 0);
    CPlatform::install(nullptr);
}

void X11Test::settle()
{
    // Two passes: events dispatched in the first may send requests, and the second waits for those
    // and dispatches what they cause.
    for (int pass = 0; pass < 2; ++pass) {
        client->sync();
        platform->sync();
        platform->dispatchPending();
    }
}

CRecordingView& X11Test::embed(const CPlatformRect& frame)
{
    // One host window per test, made on first use unless the test has set its own.
    if (!hostWindow)
        hostWindow = client->createWindow(kHostX, kHostY, kHostWidth, kHostHeight);
    // The platform receives the host's X window id passed as a pointer.
    CPlatformView* host = platform->hostView(reinterpret_cast<void*>(std::uintptr_t(hostWindow)));
    EXPECT_NE(host, nullptr);
    views.push_back(std::make_unique<CRecordingView>());
    CRecordingView& view = *views.back();
    view.initWithFrame(frame);
    if (host) {
        host->addSubview(view);
        host->window()->makeFirstResponder(&view);
    }
    settle();
    return view;
}

std::vector<std::string> X11Test::kinds(const CRecordingView& view) const
{
    std::vector<std::string> out;
    for (const auto& entry : view.log)
        out.push_back(entry.kind);
    return out;
}

} // namespace zel::test
