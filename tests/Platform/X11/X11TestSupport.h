#pragma once

#include "Platform/HeadlessPlatform.h"
#include "Platform/PlatformView.h"
#include "Platform/X11/X11Platform.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// The XEmbed messages the tests send, as the protocol numbers them.
enum : std::uint32_t {
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5,
    kXEmbedModalityOn = 10,
    kXEmbedModalityOff = 11,
};

// The atom of the name on the connection; XCB_NONE when the server gives none.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// The host application and the user on a connection of their own: windows of the host,
// input through XTest, screenshots through xcb_get_image.
class CX11TestClient {
public:
    explicit CX11TestClient(const char* display);
    ~CX11TestClient();

    bool connected() const noexcept { return conn && !xcb_connection_has_error(conn); }
    xcb_connection_t* connection() const noexcept { return conn; }
    xcb_window_t root() const noexcept { return screen->root; }

    // A mapped top-level window of the host.
    xcb_window_t createWindow(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                              std::uint32_t eventMask = 0);
    // Every request so far is done.
    void sync();
    xcb_atom_t intern(const char* name);
    // The window that has the keyboard focus.
    xcb_window_t inputFocus();
    // An XEmbed message from the embedder to the embedded window, with the time of the event
    // that made it (none by default, as most embedders send it).
    void sendXEmbed(xcb_window_t window, std::uint32_t message, std::uint32_t detail = 0, std::uint32_t data1 = 0,
                    std::uint32_t data2 = 0, xcb_timestamp_t time = XCB_CURRENT_TIME);

    // To a place of the screen, as an absolute device (a tablet) moves it; by a distance from
    // where the pointer is, as a mouse does.
    void movePointer(std::int16_t x, std::int16_t y);
    void movePointerBy(std::int16_t dx, std::int16_t dy);
    void button(std::uint8_t button, bool press);
    void click(std::uint8_t button);
    // A click that the server makes `delay` milliseconds after the user's input before it, by
    // its own clock: the gap between the two is at least that, however slow the machine.
    void clickAfter(std::uint8_t button, std::uint32_t delay);
    void key(std::uint32_t keysym, bool press);
    void tap(std::uint32_t keysym);
    // The key that types the keysym; 0 for none.
    xcb_keycode_t keycodeOf(std::uint32_t keysym);

    // The pixels of a window region as R,G,B,X (false when it could not be read).
    bool grab(xcb_window_t window, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
              CHeadlessFramebuffer& out);

private:
    xcb_connection_t* conn = nullptr;
    const xcb_screen_t* screen = nullptr;
};

// Records what the back end hands a view.
class CRecordingView : public CPlatformView {
public:
    struct Entry {
        std::string kind;
        CPlatformEvent event;
        CPlatformPoint global;    // the platform's mouse location while it was handled
        std::uint32_t buttons = 0; // the platform's pressed buttons meanwhile
    };

    bool acceptsFirstResponder() const override { return true; }
    void drawRect(const CPlatformRect& rect) override;
    void mouseDown(const CPlatformEvent& e) override { record("mouseDown", e); }
    void mouseDragged(const CPlatformEvent& e) override { record("mouseDragged", e); }
    void mouseUp(const CPlatformEvent& e) override { record("mouseUp", e); }
    void rightMouseDown(const CPlatformEvent& e) override { record("rightMouseDown", e); }
    void rightMouseUp(const CPlatformEvent& e) override { record("rightMouseUp", e); }
    void otherMouseDown(const CPlatformEvent& e) override { record("otherMouseDown", e); }
    void otherMouseUp(const CPlatformEvent& e) override { record("otherMouseUp", e); }
    void mouseMoved(const CPlatformEvent& e) override { record("mouseMoved", e); }
    void scrollWheel(const CPlatformEvent& e) override { record("scrollWheel", e); }
    void mouseEntered(const CPlatformEvent& e) override { record("mouseEntered", e); }
    void mouseExited(const CPlatformEvent& e) override { record("mouseExited", e); }
    void keyDown(const CPlatformEvent& e) override { record("keyDown", e); }
    void keyUp(const CPlatformEvent& e) override { record("keyUp", e); }

    std::vector<Entry> log;
    std::vector<CPlatformRect> draws;
    std::function<void(CRecordingView&, const CPlatformRect&)> painter;

private:
    void record(const char* kind, const CPlatformEvent& event);
};

// A test pattern of R,G,B,X pixels: a colour ramp with a grid.
std::vector<std::uint8_t> patternPixels(std::int32_t width, std::int32_t height);

// The wire form of session settings: the integers given, and with `withStringAndColor` a
// string and a colour setting before them.
std::vector<std::uint8_t> xsettingsBlob(bool msbFirst, std::vector<std::pair<std::string, std::uint32_t>> ints,
                                        bool withStringAndColor);

// Whether a program that the tests' set-up installs (scripts/setup-deps.sh) is on PATH. When it
// is not, the test is skipped with the reason, or, under CI (the variable "CI" set), fails with
// one message naming the program and its package; either way the caller returns at once.
bool requireInstalled(const char* program, const char* package);

// Each test gets an Xvfb of its own, a client for the host and the user, and the back end
// installed as the platform; without Xvfb it is skipped, or fails under CI. No test may leave
// an X error behind.
class X11Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lets the server and the back end catch up with everything sent so far.
    void settle();
    // A host window at (100, 80) of 320 x 200 and the view embedded in it with that frame.
    CRecordingView& embed(const CPlatformRect& frame);
    std::vector<std::string> kinds(const CRecordingView& view) const;

    std::unique_ptr<CXvfbServer> server;
    std::unique_ptr<CX11TestClient> client;
    std::unique_ptr<CX11Platform> platform;
    xcb_window_t hostWindow = 0;
    std::vector<std::unique_ptr<CRecordingView>> views;
};

inline constexpr std::int16_t kHostX = 100;
inline constexpr std::int16_t kHostY = 80;
inline constexpr std::uint16_t kHostWidth = 320;
inline constexpr std::uint16_t kHostHeight = 200;

} // namespace zel::test
