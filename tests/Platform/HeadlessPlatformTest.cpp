// The headless back end behaves as a window server would: stacking, hit testing, redisplay,
// framebuffers, screens and the pointer.

#include "UI/Windows/WindowTestSupport.h"
#include "support/PngWriter.h"

#include "Platform/PlatformClipboard.h"
#include "Platform/PlatformWindow.h"

namespace zel::test {

namespace {

// A view that paints a picture of its own at its backing scale: a vertical colour ramp, a
// frame and a filled square, redrawn only where it is asked to.
class CPictureView final : public CPlatformView {
public:
    explicit CPictureView(std::uint8_t blue) : blue(blue) {}

    void drawRect(const CPlatformRect& rect) override
    {
        ++paints;
        lastRect = rect;
        const double scale = backingScaleFactor();
        const auto width = std::int32_t(bounds().width * scale);
        const auto height = std::int32_t(bounds().height * scale);
        // The dirty rectangle in backing pixels from the top-left corner.
        const auto left = std::int32_t(rect.x * scale);
        const auto top = std::int32_t((bounds().height - rect.y - rect.height) * scale);
        const auto w = std::int32_t(rect.width * scale);
        const auto h = std::int32_t(rect.height * scale);
        std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::int32_t px = left + x;
                const std::int32_t py = top + y;
                std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                const bool border = px < 2 || py < 2 || px >= width - 2 || py >= height - 2;
                const bool square = px >= width / 4 && px < width / 2 && py >= height / 4 && py < height * 3 / 4;
                p[0] = border ? 255 : square ? 240 : std::uint8_t(255 * py / std::max(height - 1, 1));
                p[1] = border ? 255 : square ? 200 : 40;
                p[2] = border ? 255 : square ? 0 : blue;
                p[3] = 0;
            }
        }
        drawPixels(pixels.data(), w * 4, left, top, w, h);
    }

    std::uint8_t blue;
    int paints = 0;
    CPlatformRect lastRect;
};

class HeadlessPlatformTest : public CWindowTest {
protected:
    void SetUp() override
    {
        CWindowTest::SetUp();
        host.initWithContentRect({ 100.0, 680.0, 320.0, 200.0 }, kWindowStyleMiniaturizable);
        picture.initWithFrame({ 0.0, 0.0, 320.0, 200.0 });
        host.contentView()->addSubview(picture);
        host.makeKeyAndOrderFront();
    }
    void TearDown() override
    {
        picture.removeFromSuperview();
        CWindowTest::TearDown();
    }

    CPlatformWindow host;
    CPictureView picture { 160 };
};

TEST_F(HeadlessPlatformTest, ViewsDrawIntoFramebuffersThatTestsCanDump)
{
    platform.runOnce();
    EXPECT_EQ(picture.paints, 1);
    const CHeadlessFramebuffer* pixels = platform.framebuffer(picture);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->width, 320);
    ASSERT_EQ(pixels->height, 200);
    EXPECT_EQ(pixels->pixel(0, 0)[0], 255); // the frame
    EXPECT_EQ(pixels->pixel(100, 100)[1], 200); // the square
    EXPECT_EQ(pixels->pixel(300, 199 - 3)[0], 251); // the ramp near the bottom
    leavePicture(windowTestOutputFolder() + "/headless-main.png", *pixels);

    // A popup is a window of its own with a framebuffer of its own, at twice the scale.
    auto* popup = new CPlatformWindow();
    popup->initWithContentRect({ 300.0, 600.0, 80.0, 60.0 }, kWindowStyleBorderless);
    popup->setReleasedWhenClosed(true);
    popup->setLevel(kWindowLevelPopUpMenu);
    platform.setBackingScale(*popup, 2.0);
    CPictureView popupPicture(0);
    popupPicture.initWithFrame({ 0.0, 0.0, 80.0, 60.0 });
    popup->contentView()->addSubview(popupPicture);
    platform.runOnce();
    EXPECT_EQ(popupPicture.paints, 0); // not shown yet
    popup->orderFront();
    platform.runOnce();
    EXPECT_EQ(popupPicture.paints, 1);
    EXPECT_EQ(picture.paints, 1);
    const CHeadlessFramebuffer* popupPixels = platform.framebuffer(popupPicture);
    EXPECT_EQ(popupPixels->width, 160);
    EXPECT_EQ(popupPixels->height, 120);
    leavePicture(windowTestOutputFolder() + "/headless-popup.png", *popupPixels);
    popupPicture.removeFromSuperview();
    popup->close();
}

TEST_F(HeadlessPlatformTest, OnlyTheDirtyPartIsDrawnAgain)
{
    platform.runOnce();
    const CHeadlessFramebuffer* pixels = platform.framebuffer(picture);
    std::vector<std::uint8_t> before = pixels->rgbx;
    picture.blue = 0;
    picture.setNeedsDisplayInRect({ 10.0, 150.0, 20.0, 30.0 }); // top-left pixels (10, 20) to (30, 50)
    EXPECT_EQ(platform.pendingDisplayRect(picture), (CPlatformRect { 10.0, 150.0, 20.0, 30.0 }));
    platform.runOnce();
    EXPECT_EQ(picture.paints, 2);
    EXPECT_EQ(pixels->pixel(15, 30)[2], 0);
    EXPECT_EQ(pixels->pixel(15, 60)[2], 160);
    EXPECT_EQ(pixels->pixel(35, 30)[2], 160);
}

TEST_F(HeadlessPlatformTest, PointerEventsGoToTheFrontWindowUnderThePointer)
{
    struct CCounting final : CPlatformView {
        void mouseDown(const CPlatformEvent&) override { ++downs; }
        void mouseUp(const CPlatformEvent&) override { ++ups; }
        int downs = 0;
        int ups = 0;
    };
    CCounting lower;
    lower.initWithFrame({ 0.0, 0.0, 320.0, 200.0 });
    host.contentView()->addSubview(lower); // in front of the picture
    CPlatformWindow floating;
    floating.initWithContentRect({ 150.0, 700.0, 50.0, 50.0 }, kWindowStyleBorderless);
    floating.setLevel(kWindowLevelFloating);
    CCounting upper;
    upper.initWithFrame({ 0.0, 0.0, 50.0, 50.0 });
    floating.contentView()->addSubview(upper);
    floating.orderFront();
    host.orderFront(); // raised, but below the floating level

    platform.pressButton(kButtonNumberLeft, 160.0, 1080.0 - 710.0);
    platform.releaseButton(kButtonNumberLeft, 300.0, 300.0); // the release goes where the press went
    platform.pressButton(kButtonNumberLeft, 110.0, 250.0);
    platform.releaseButton(kButtonNumberLeft, 110.0, 250.0);
    platform.pressButton(kButtonNumberLeft, 5.0, 5.0); // on no window
    platform.releaseButton(kButtonNumberLeft, 5.0, 5.0);
    EXPECT_EQ(upper.downs, 1);
    EXPECT_EQ(upper.ups, 1);
    EXPECT_EQ(lower.downs, 1);
    EXPECT_EQ(lower.ups, 1);
    upper.removeFromSuperview();
    lower.removeFromSuperview();
}

TEST_F(HeadlessPlatformTest, ChildWindowsMoveWithTheirParentAndScreensAreFound)
{
    platform.setScreens({ { { 0.0, 0.0, 1920.0, 1080.0 }, { 0.0, 0.0, 1920.0, 1055.0 }, 1.0 },
                          { { 1920.0, 0.0, 1280.0, 1024.0 }, { 1920.0, 0.0, 1280.0, 1024.0 }, 2.0 } });
    CPlatformWindow child;
    child.initWithContentRect({ 150.0, 650.0, 40.0, 20.0 }, kWindowStyleBorderless);
    host.addChildWindow(child);
    host.setFrame({ 2000.0, 600.0, 320.0, 200.0 }, true);
    EXPECT_EQ(child.frame(), (CPlatformRect { 2050.0, 570.0, 40.0, 20.0 }));
    EXPECT_EQ(host.screen().backingScaleFactor, 2.0);
    EXPECT_EQ(host.backingScaleFactor(), 2.0);
    EXPECT_EQ(platform.mainDisplayBounds(), (CPlatformRect { 0.0, 0.0, 1920.0, 1080.0 }));
    EXPECT_EQ(picture.convertRectToWindow({ 1.0, 2.0, 3.0, 4.0 }), (CPlatformRect { 1.0, 2.0, 3.0, 4.0 }));
    EXPECT_EQ(host.convertRectToScreen({ 1.0, 2.0, 3.0, 4.0 }), (CPlatformRect { 2001.0, 602.0, 3.0, 4.0 }));
    host.removeChildWindow(child);
}

TEST_F(HeadlessPlatformTest, PointerCursorApplicationAndClipboardServicesAreRecorded)
{
    platform.warpMouse({ 40.0, 50.0 });
    EXPECT_EQ(platform.mouseLocation().x, 40.0);
    EXPECT_EQ(platform.warps().size(), 1u);
    platform.associateMouseAndCursor(false);
    EXPECT_FALSE(platform.isMouseAssociated());
    platform.setModifiers(kModifierCommand | kModifierShift | kModifierOption | kModifierControl);
    EXPECT_EQ(platform.currentKeyModifiers(), kKeyStateCommand | kKeyStateShift | kKeyStateOption | kKeyStateControl);
    platform.pressButton(kButtonNumberRight, 5.0, 5.0);
    EXPECT_EQ(platform.pressedMouseButtons(), kButtonRightHeld);
    platform.releaseButton(kButtonNumberRight, 5.0, 5.0);
    EXPECT_TRUE(platform.openURL(CString("https://www.zelmora.example/")));
    platform.failOpenURL = true;
    EXPECT_FALSE(platform.openURL(CString("https://elsewhere.example/")));
    EXPECT_EQ(platform.openedURLs().size(), 1u);
    EXPECT_EQ(&platform.clipboard(), &CPlatformClipboard::general());
    EXPECT_EQ(&CPlatform::get(), &platform);
    EXPECT_EQ(platform.hostView(host.contentView()), host.contentView());
}

} // namespace

} // namespace zel::test
