// Native windows of the renderer: popup placement, failures of opening, keeping windows on
// their screen, and the stored window positions.

#include "RendererTestSupport.h"

#include "UI/WindowCocoa.h"

namespace zel::test {

namespace {

class RendererNativeTest : public CRendererTest {
protected:
    // A popup of 200 x 100 units (300 x 150 points at the editor's scale 1.5).
    CWindowRenderer* openPopup(const char* alignment, const char* opener, const char* x, const char* y)
    {
        return openWindowFrom("test:popup", "ui.main-window", "popup",
                              { { "window-alignment", alignment }, { "opener", opener }, { "window-x", x },
                                { "window-y", y }, { "width", "200" }, { "height", "100" } });
    }
    // A floating window without opener: `width` x 100 units.
    CWindowRenderer* openFloating(const char* x, const char* y, const char* width = "200")
    {
        return openWindowFrom("test:floating", "ui", "floating",
                              { { "window-alignment", "bottom" }, { "window-x", x }, { "window-y", y },
                                { "width", width } });
    }
    std::size_t nativeWindowCount() const { return platform.windowsInOrder().size(); }
};

TEST_F(RendererNativeTest, PopupsArePlacedByTheirAlignment)
{
    loadEditor(1.5);
    // The main window is 720 x 288 points; "opener" spans (0, 0, 120, 60) pixels of it, and
    // "low-opener" (0, 228, 120, 60), in its lower half.
    const struct {
        const char* alignment;
        const char* opener;
        double hostY;
        const char* windowX;
        const char* windowY;
        double x;
        double y;
    } cases[] = {
        // Centred on the opener's window.
        { "center", "ui.main-window.top-bar.opener", 100.0, "100", "160", 310.0, 169.0 },
        // Below the opener where it fits.
        { "bottom", "ui.main-window.top-bar.opener", 100.0, "100", "160", 100.0, 160.0 },
        // Too close to the screen's bottom: above the opener instead.
        { "bottom", "ui.main-window.top-bar.opener", 700.0, "100", "900", 100.0, 550.0 },
        // Above would come too close to the screen's top: it stays below.
        { "bottom", "ui.main-window.top-bar.opener", 100.0, "100", "950", 100.0, 950.0 },
        // An opener in the lower half of its window opens upward even with room below.
        { "bottom", "ui.main-window.bottom-bar.low-opener", 100.0, "100", "388", 100.0, 178.0 },
        { "bottom-local-center", "ui.main-window.top-bar.opener", 100.0, "100", "160", 10.0, 160.0 },
        { "left", "ui.main-window.top-bar.opener", 100.0, "150", "160", -150.0, 100.0 },
        { "right", "ui.main-window.top-bar.opener", 100.0, "100", "160", 820.0, 100.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + " at " + c.windowY);
        placeHost(kHostX, c.hostY, 720.0, 288.0);
        CWindowRenderer* popup = openPopup(c.alignment, c.opener, c.windowX, c.windowY);
        ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
        EXPECT_EQ(popup->requestedX, c.x);
        EXPECT_EQ(popup->requestedY, c.y);
        EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { c.x, c.y, 300.0, 150.0 }));
        popup->getParent()->release();
    }
}

TEST_F(RendererNativeTest, APopupIsAFloatingBorderlessWindowThatWatchesItsOpener)
{
    loadEditor(1.5);
    setMouse(1000.0, 1000.0);
    CWindowRenderer* popup = openPopup("cursor", "ui.main-window.bottom-bar.low-opener", "0", "0");
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    // 5 right of and 3 below the mouse, never flipped, though its bottom is off the screen.
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 1005.0, 1003.0, 300.0, 150.0 }));
    EXPECT_EQ(popup->getAttrDouble("x"), 1005.0);
    EXPECT_EQ(popup->getAttrDouble("y"), 1003.0);

    auto* native = static_cast<CWindowCocoa_rbtgv430*>(popup->nativeWindow);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(popup->embedded);
    EXPECT_TRUE(native->isVisible());
    EXPECT_EQ(native->level(), kWindowLevelPopUpMenu);
    EXPECT_EQ(native->styleMask(), kWindowStyleBorderless);
    EXPECT_FALSE(native->canBecomeKeyWindow());
    // Inside a host no window is a child window: the watch closes the popup instead.
    EXPECT_EQ(native->parentWindow(), nullptr);
    EXPECT_NE(popup->findObjectByPath(CString(".popup-position-timer")), nullptr);
    EXPECT_EQ(shared().getPopupWindow(), popup);
    EXPECT_EQ(popup->getRootWindow(), &mainWindow());

    // A new place is applied at once.
    ASSERT_EQ(popup->setAttrInt(CString("y"), 400, true), nullptr);
    EXPECT_EQ(screenRectOf(*popup).y, 400.0);
}

TEST_F(RendererNativeTest, AWindowThatCannotOpenStaysClosed)
{
    loadEditor(1.5);
    const std::size_t before = nativeWindowCount();

    CWindowRenderer* popup = openPopup("sideways", "ui.main-window.top-bar.opener", "100", "160");
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(takeMessage(std::exchange(openError, nullptr)), "Invalid window alignment 'sideways'");
    EXPECT_EQ(nativeWindowCount(), before);

    // The watch of a popup cannot be made: the native window made before it goes again.
    CWindowRenderer* unwatched = openWindowFrom("test:popup-without-watch", "ui.main-window", "unwatched",
                                                { { "opener", "ui.main-window.top-bar.opener" } });
    EXPECT_EQ(unwatched, nullptr);
    EXPECT_EQ(takeMessage(std::exchange(openError, nullptr)), "Run-time template 'no-such-timer' does not exist.");
    EXPECT_EQ(nativeWindowCount(), before);
    EXPECT_FALSE(renderer("ui.main-window.unwatched.window")->windowOpen);

    // A window without area opens nothing, and no failure.
    EXPECT_NE(openWindowFrom("test:floating", "ui", "empty", { { "width", "0" } }), nullptr);
    EXPECT_FALSE(renderer("ui.empty.window")->windowOpen);
    EXPECT_EQ(nativeWindowCount(), before);
}

} // namespace

} // namespace zel::test
