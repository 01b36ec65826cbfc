#include "X11TestSupport.h"

#include "support/HeapHooks.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"

#include <xcb/xcb.h>

#include <cstring>

namespace zel::test {
namespace {

struct PixelRGB {
    int r, g, b;
    bool operator==(const PixelRGB&) const = default;
};

PixelRGB at(const CHeadlessFramebuffer& f, int x, int y)
{
    const std::uint8_t* p = f.pixel(x, y);
    return { p[0], p[1], p[2] };
}

std::ostream& operator<<(std::ostream& out, const PixelRGB& p)
{
    return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// Embeds a 200 x 120 view 20 points from the host's left edge and 30 above its bottom,
// presents the pattern and then a red square of 10 x 10 alone, and reads the window back.
void presentAndReadBack(CX11Platform& platform, CX11TestClient& client, CRecordingView& view, const char* picture)
{
    const xcb_window_t child = platform.nativeWindow(view);
    ASSERT_NE(child, 0u);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(client.connection(), xcb_get_geometry(client.connection(), child), nullptr);
    ASSERT_TRUE(geometry);
    // Bottom-left view coordinates become top-left ones at the host window's edge.
    EXPECT_EQ(geometry->x, 20);
    EXPECT_EQ(geometry->y, kHostHeight - 150);
    EXPECT_EQ(geometry->width, 200);
    EXPECT_EQ(geometry->height, 120);
    std::free(geometry);

    const std::vector<std::uint8_t> red(10 * 10 * 4, 0);
    std::vector<std::uint8_t> square = red;
    for (std::size_t i = 0; i < square.size(); i += 4)
        square[i] = 255;
    view.drawPixels(square.data(), 40, 50, 40, 10, 10);
    platform.sync();

    CHeadlessFramebuffer window;
    ASSERT_TRUE(client.grab(child, 0, 0, 200, 120, window));
    const std::vector<std::uint8_t> expected = patternPixels(200, 120);
    for (int y : { 1, 39, 50, 119 }) {
        for (int x : { 1, 49, 60, 199 }) {
            const std::uint8_t* e = expected.data() + (y * 200 + x) * 4;
            EXPECT_EQ(at(window, x, y), (PixelRGB { e[0], e[1], e[2] })) << picture << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(at(window, 50, 40), (PixelRGB { 255, 0, 0 })) << picture;
    EXPECT_EQ(at(window, 59, 49), (PixelRGB { 255, 0, 0 })) << picture;

    // The host's area of the screen where the root can be read, else the view alone.
    CHeadlessFramebuffer screen;
    const bool whole = client.grab(client.root(), kHostX, kHostY, kHostWidth, kHostHeight, screen);
    leavePicture(windowTestOutputFolder() + "/" + picture, whole ? screen : window);
}

class X11Present : public X11Test {};

TEST_F(X11Present, EmbeddedViewIsDrawnOnceAndShowsWhatIsPresented)
{
    CRecordingView& view = embed({ 20.0, 30.0, 200.0, 120.0 });
    const std::vector<std::uint8_t> pattern = patternPixels(200, 120);
    view.painter = [&](CRecordingView& v, const CPlatformRect&) { v.drawPixels(pattern.data(), 800, 0, 0, 200, 120); };
    view.setNeedsDisplay(true);
    settle();
    // Joining the host drew it whole; the request afterwards once more.
    ASSERT_GE(view.draws.size(), 1u);
    EXPECT_EQ(view.draws.front(), (CPlatformRect { 0.0, 0.0, 200.0, 120.0 }));
    EXPECT_TRUE(platform->x11Display().sharedMemory());
    presentAndReadBack(*platform, *client, view, "present-shm.png");
}

TEST_F(X11Present, UncoveredPartsAreShownAgainWithoutRedrawing)
{
    CRecordingView& view = embed({ 0.0, 0.0, 200.0, 120.0 });
    const std::vector<std::uint8_t> pattern = patternPixels(200, 120);
    view.drawPixels(pattern.data(), 800, 0, 0, 200, 120);
    settle();
    const std::size_t draws = view.draws.size();
    // Another window covers part of the view, then goes away.
    const xcb_window_t cover = client->createWindow(kHostX + 30, kHostY + 100, 60, 60);
    xcb_destroy_window(client->connection(), cover);
    settle();
    EXPECT_EQ(view.draws.size(), draws);
    CHeadlessFramebuffer shown;
    ASSERT_TRUE(client->grab(platform->nativeWindow(view), 0, 0, 200, 120, shown));
    EXPECT_TRUE(shown.rgbx == pattern); // the pattern's X bytes are 0, as the grab leaves them
}

// A window whose image memory lacks for stays dark, with one line for the user however often
// it is drawn and however many windows meet it; with memory back, its next paint makes the
// image and draws it whole. The window images come from the heap, where a test can fail them,
// on a server without shared memory. A second window beside the first, of half its pixels,
// meets each shortage too.
class X11PresentWithoutSharedMemory : public X11Test {
protected:
    void SetUp() override
    {
        if (!requireInstalled("Xvfb", "xvfb"))
            return;
        server = std::make_unique<CXvfbServer>("1024x768x24", std::vector<std::string> { "-extension", "MIT-SHM" });
        ASSERT_TRUE(server->started()) << server->why();
        client = std::make_unique<CX11TestClient>(server->name());
        platform = CX11Platform::open(server->name());
        ASSERT_TRUE(platform);
        CPlatform::install(platform.get());
    }

    // A window of its own host window beside the first host's.
    CRecordingView& embedBeside()
    {
        const xcb_window_t first = hostWindow;
        hostWindow = client->createWindow(kHostX + kHostWidth + 20, kHostY, 100, 120);
        CRecordingView& view = embed({ 0.0, 0.0, 100.0, 120.0 });
        hostWindow = first;
        return view;
    }

    const std::vector<std::uint8_t> pattern = patternPixels(200, 120);
    const std::vector<std::uint8_t> besidePattern = patternPixels(100, 120);
};

TEST_F(X11PresentWithoutSharedMemory, AWindowImageWithoutMemoryIsReportedOnceAndMadeWhenMemoryIsBack)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
    ASSERT_FALSE(platform->x11Display().sharedMemory());
    CLogCapture log;
    heaphooks::failFrom(besidePattern.size());
    CRecordingView& view = embed({ 20.0, 30.0, 200.0, 120.0 });
    CRecordingView& beside = embedBeside();
    view.painter = [&](CRecordingView& v, const CPlatformRect&) { v.drawPixels(pattern.data(), 800, 0, 0, 200, 120); };
    beside.painter = [&](CRecordingView& v, const CPlatformRect&) {
        v.drawPixels(besidePattern.data(), 400, 0, 0, 100, 120);
    };
    for (int i = 0; i < 3; ++i) {
        view.setNeedsDisplay(true);
        beside.setNeedsDisplay(true);
        settle();
    }
    heaphooks::failFrom(0);
    EXPECT_EQ(log.count("A window of the editor stays dark: memory ran out for its picture. It is drawn once memory is back."), 1)
        << "the shortage was to be said once in the user's words, for both windows";
    EXPECT_EQ(log.count(" window image."), 1) << "its detail was to follow once";
    const std::size_t draws = view.draws.size();
    view.setNeedsDisplayInRect({ 0.0, 0.0, 10.0, 10.0 });
    settle();
    // A corner asked for, the image came back, and the window was drawn again whole.
    ASSERT_GE(view.draws.size(), draws + 2);
    EXPECT_EQ(view.draws.back(), (CPlatformRect { 0.0, 0.0, 200.0, 120.0 }));
    presentAndReadBack(*platform, *client, view, "present-after-shortage.png");
}

// A window that memory lacked an image for and that goes before anything is drawn into it (as
// a window whose opening ran out of memory does) was never dark on the screen: nothing says so.
TEST_F(X11PresentWithoutSharedMemory, AWindowThatGoesBeforeItIsDrawnIsNotReportedDark)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
    CLogCapture log;
    heaphooks::failFrom(200 * 120 * 4);
    CRecordingView& view = embed({ 20.0, 30.0, 200.0, 120.0 });
    view.removeFromSuperview();
    settle();
    heaphooks::failFrom(0);
    EXPECT_FALSE(log.contains("stays dark")) << "a window that was never drawn is not reported dark";
}

// Without memory for a band of rows the rows go one request each, straight from the image:
// the window shows all it was given (a region left unsent stayed stale on the screen).
TEST_F(X11PresentWithoutSharedMemory, RowsWithoutMemoryForABandAreSentOneByOne)
{
    if (!heaphooks::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
    CRecordingView& view = embed({ 20.0, 30.0, 200.0, 120.0 });
    CRecordingView& beside = embedBeside();
    CLogCapture log;
    heaphooks::failFrom(besidePattern.size());
    for (int i = 0; i < 3; ++i) {
        view.drawPixels(pattern.data(), 800, 0, 0, 200, 120);
        beside.drawPixels(besidePattern.data(), 400, 0, 0, 100, 120);
    }
    heaphooks::failFrom(0);
    EXPECT_EQ(log.count("so it goes row by row."), 1) << "the shortage was to be said once, for both windows";
    EXPECT_EQ(log.count(" pixels at once."), 1) << "its detail was to follow once";
    presentAndReadBack(*platform, *client, view, "present-row-by-row.png");
}

// The same picture on servers that offer less: no shared memory, a 16-bit root window.
TEST(X11PresentServers, FallbacksShowTheSamePicture)
{
    if (!requireInstalled("Xvfb", "xvfb"))
        return;
    struct Case {
        const char* screen;
        std::vector<std::string> extra;
        bool sharedMemory;
        const char* picture;
    };
    const Case cases[] = {
        { "640x480x24", { "-extension", "MIT-SHM" }, false, "present-no-shm.png" },
        { "640x480x16", {}, true, "present-depth16.png" },
    };
    for (const Case& c : cases) {
        CXvfbServer server(c.screen, c.extra);
        ASSERT_TRUE(server.started()) << server.why();
        CX11TestClient client(server.name());
        std::unique_ptr<CX11Platform> platform = CX11Platform::open(server.name());
        ASSERT_TRUE(platform) << c.picture;
        CPlatform::install(platform.get());
        EXPECT_EQ(platform->x11Display().sharedMemory(), c.sharedMemory) << c.picture;
        {
            const xcb_window_t host = client.createWindow(kHostX, kHostY, kHostWidth, kHostHeight);
            CRecordingView view;
            view.initWithFrame({ 20.0, 30.0, 200.0, 120.0 });
            const std::vector<std::uint8_t> pattern = patternPixels(200, 120);
            view.painter = [&](CRecordingView& v, const CPlatformRect&) {
                v.drawPixels(pattern.data(), 800, 0, 0, 200, 120);
            };
            platform->hostView(reinterpret_cast<void*>(std::uintptr_t(host)))->addSubview(view);
            client.sync();
            platform->sync();
            platform->dispatchPending();
            presentAndReadBack(*platform, client, view, c.picture);
        }
        platform->sync();
        platform->dispatchPending();
        EXPECT_EQ(platform->errorCount(), 0) << c.picture;
        CPlatform::install(nullptr);
    }
}

TEST(X11PresentServers, ScreenWithoutTrueColorVisualIsRefusedWithALogLine)
{
    if (!requireInstalled("Xvfb", "xvfb"))
        return;
    CXvfbServer server("320x240x8");
    ASSERT_TRUE(server.started()) << server.why();
    CLogCapture log;
    EXPECT_FALSE(CX11Platform::open(server.name()));
    EXPECT_FALSE(CX11Platform::open(":999"));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no 24-bit true colour"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("cannot be reached"), std::string::npos) << lines[1];
}

} // namespace
} // namespace zel::test
