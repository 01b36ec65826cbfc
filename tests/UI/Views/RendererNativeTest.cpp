// Native windows of the renderer: popup placement, failures of opening, keeping windows on
// their screen, and the stored window positions.

#include "RendererTestSupport.h"

#include "UI/Windows/WindowCocoa.h"

#include <algorithm>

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
    // A floating window without opener, `width` x 100 units: a dialog the user may drag.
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
    // "low-opener" (0, 228, 120, 60), in its lower half. The visible screen area is (0, 25,
    // 1920, 1055): every popup opens wholly on it.
    const struct {
        const char* alignment;
        const char* opener;
        double hostX;
        double hostY;
        const char* windowX;
        const char* windowY;
        double x;
        double y;
    } cases[] = {
        // Centred on the opener's window.
        { "center", "ui.main-window.top-bar.opener", kHostX, 100.0, "100", "160", 310.0, 169.0 },
        // Below the opener where it fits.
        { "bottom", "ui.main-window.top-bar.opener", kHostX, 100.0, "100", "160", 100.0, 160.0 },
        // Too close to the screen's bottom: above the opener instead.
        { "bottom", "ui.main-window.top-bar.opener", kHostX, 700.0, "100", "900", 100.0, 550.0 },
        // Above would come too close to the screen's top: it stays below, as high as the
        // screen's bottom needs.
        { "bottom", "ui.main-window.top-bar.opener", kHostX, 100.0, "100", "950", 100.0, 930.0 },
        // An opener in the lower half of its window opens upward even with room below.
        { "bottom", "ui.main-window.bottom-bar.low-opener", kHostX, 100.0, "100", "388", 100.0, 178.0 },
        { "bottom-local-center", "ui.main-window.top-bar.opener", kHostX, 100.0, "100", "160", 10.0, 160.0 },
        // Left of a window at the screen's left edge: at the edge.
        { "left", "ui.main-window.top-bar.opener", kHostX, 100.0, "150", "160", 0.0, 100.0 },
        { "right", "ui.main-window.top-bar.opener", kHostX, 100.0, "100", "160", 820.0, 100.0 },
        // Right of a window near the screen's right edge (a sub-list of a list there): left
        // of it instead.
        { "right", "ui.main-window.top-bar.opener", 1500.0, 100.0, "1500", "160", 1200.0, 100.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + " at " + c.windowX + ", " + c.windowY);
        placeHost(c.hostX, c.hostY, 720.0, 288.0);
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
    // 5 right of and 3 below the mouse, far from the status line: not flipped, but not below
    // the screen's bottom.
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 1005.0, 930.0, 300.0, 150.0 }));
    EXPECT_EQ(popup->getAttrDouble("x"), 1005.0);
    EXPECT_EQ(popup->getAttrDouble("y"), 930.0);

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

    // Once painted, a new size waits for the render loop, between two paints.
    popup->paintCount = 1;
    CView& popupRoot = *popup->getRootViewOfWindow();
    ASSERT_EQ(popupRoot.setAttrString(CString("width"), CString("300"), true), nullptr);
    ASSERT_EQ(popupRoot.updateViewArea(), nullptr);
    EXPECT_TRUE(popup->resizePending);
    EXPECT_EQ(screenRectOf(*popup).width, 300.0);
    popup->applyNativeFrame();
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 1005.0, 400.0, 450.0, 150.0 }));
}

// A popup at the pointer (a value's label window) shows its hints in its opener's status line,
// which spans (220, 228, 480, 60) points below the host's top-left corner: it opens below the
// pointer, else above it where that hides less of the line, wholly on the screen.
TEST_F(RendererNativeTest, APopupAtThePointerLeavesTheStatusLineInView)
{
    loadEditor(1.5);
    const struct {
        const char* place;
        double hostX;
        double hostY;
        double mouseX;
        double mouseY;
        double x;
        double y;
    } cases[] = {
        { "below", kHostX, kHostY, 300.0, 120.0, 305.0, 123.0 },
        { "above: below would hide the line", kHostX, kHostY, 300.0, 320.0, 305.0, 167.0 },
        { "above, at the screen's right edge", 1500.0, kHostY, 1900.0, 320.0, 1620.0, 167.0 },
        // The host's window partly above the screen: no place leaves the line whole.
        { "at the screen's top, over the least of the line", kHostX, -100.0, 300.0, 120.0, 305.0, 25.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        placeHost(c.hostX, c.hostY, 720.0, 288.0);
        setMouse(c.mouseX, c.mouseY);
        CWindowRenderer* popup = openPopup("cursor", "ui.main-window.bottom-bar.low-opener", "0", "0");
        ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
        EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { c.x, c.y, 300.0, 150.0 }));
        popup->getParent()->release();
    }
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

TEST_F(RendererNativeTest, WindowsThatLeftTheirScreenArePulledBack)
{
    loadEditor(1.5);
    // Floating windows of 300 x 150 points (or 1728 wide: 90 % of the screen); the visible
    // screen area is (0, 25, 1920, 1055).
    const struct {
        const char* x;
        const char* y;
        const char* width;
        double expectedX;
        double expectedY;
    } cases[] = {
        { "1830", "200", "200", 1620.0, 200.0 }, // 70 % beyond the right edge: back to touch it
        { "1770", "200", "200", 1770.0, 200.0 }, // half beyond: left alone
        { "1500", "200", "1152", 1500.0, 200.0 }, // nearly as wide as the screen: never moved
        { "400", "10", "200", 400.0, 25.0 },      // its top above the screen
        { "400", "1000", "200", 400.0, 1000.0 },
        { "400", "1060", "200", 400.0, 930.0 },
        { "-250", "200", "200", 0.0, 200.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + ", " + c.y);
        // Opened on the screen (as every window opens), then moved there by a drag.
        CWindowRenderer* window = openFloating("100", "100", c.width);
        ASSERT_NE(window, nullptr) << narrow(joinErrors(*openError));
        ASSERT_EQ(window->setAttrString(CString("x"), CString(c.x), false), nullptr);
        ASSERT_EQ(window->setAttrString(CString("y"), CString(c.y), true), nullptr);
        ASSERT_EQ(window->runEvent(CString("constrain-window")), nullptr);
        const CPlatformRect rect = screenRectOf(*window);
        EXPECT_EQ(rect.x, c.expectedX);
        EXPECT_EQ(rect.y, c.expectedY);
        window->getParent()->release();
    }
    // A window on a second screen is kept on that screen.
    platform.setScreens({ platform.screen(0), { { 1920.0, 56.0, 1280.0, 1024.0 }, { 1920.0, 56.0, 1280.0, 1024.0 }, 1.0 } });
    CWindowRenderer* second = openFloating("2500", "300");
    ASSERT_NE(second, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*second).x, 2500.0);
    ASSERT_EQ(second->setAttrInt(CString("x"), 3150, true), nullptr);
    ASSERT_EQ(second->runEvent(CString("constrain-window")), nullptr);
    EXPECT_EQ(screenRectOf(*second).x, 2900.0);

    // The editor inside the host is the host's to place.
    placeHost(-600.0, 100.0, 720.0, 288.0);
    ASSERT_EQ(mainWindow().runEvent(CString("constrain-window")), nullptr);
    EXPECT_EQ(mainWindow().getWindowRect().x, -600.0);
}

TEST_F(RendererNativeTest, APopupKeepsItsPlaceRelativeToItsOpenerAcrossScales)
{
    loadEditor(2.0);
    const CAttrList popupAttrs = { { "opener", "ui.main-window.top-bar.opener" }, { "window-x", "700" },
                                   { "window-y", "500" }, { "width", "100" }, { "height", "50" },
                                   { "is-window-position-stored", "true" },
                                   { "is-window-position-storing-enabled", "true" } };
    CWindowRenderer* popup = openWindowFrom("test:popup", "ui.main-window", "preset", popupAttrs);
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 700.0, 500.0, 200.0, 100.0 }));
    popup->mouseMoved = true;
    popup->getParent()->release();
    // The offset from the opener window at (100, 100), in units of its visual scale 2.
    EXPECT_EQ(storedPosition("winpos-plugin-preset-manager"), "300 200");

    placeHost(kHostX, kHostY, 480.0, 192.0);
    ASSERT_EQ(root->setAttrDouble(CString("VisualScale"), 1.0, true), nullptr);
    CAttrMap mode;
    mode.getOrAdd("mode").setInt(2);
    ASSERT_EQ(mainWindow().runEvent(CString("update-window-scale"), mode), nullptr);
    popup = openWindowFrom("test:popup", "ui.main-window", "preset", popupAttrs);
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 400.0, 300.0, 100.0, 50.0 }));

    // Beyond the opener's screen it is pulled into the screen's visible area.
    popup->getParent()->release();
    storePosition("winpos-plugin-preset-manager", "5000 -400");
    popup = openWindowFrom("test:popup", "ui.main-window", "preset", popupAttrs);
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 1820.0, 25.0, 100.0, 50.0 }));

    // An opener without id names no record: the popup opens where it was asked to.
    popup->getParent()->release();
    ASSERT_EQ(view("ui.main-window").setAttrString(CString("window-position-id"), CString(), false), nullptr);
    log.clear();
    popup = openWindowFrom("test:popup", "ui.main-window", "preset", popupAttrs);
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { 700.0, 500.0, 100.0, 50.0 }));
    const std::vector<std::string> lines = log.lines();
    const char* const warning = "Parent window position ID is empty. // ui.main-window.preset.window";
    EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end());
}

TEST_F(RendererNativeTest, AStoredPositionIsRestoredOnlyWhenItIsTwoNumbersOnAScreen)
{
    loadEditor(1.5);
    const struct {
        const char* stored;
        double x;
        double y;
    } cases[] = {
        { "500 400", 500.0, 400.0 },
        { "1800 1000", 1620.0, 930.0 }, // clamped into the visible area
        { "3000 3000", 400.0, 200.0 },  // on no screen
        { "-5 300", 400.0, 200.0 },     // left of every screen
        { "1 2 3", 400.0, 200.0 },
        { "5", 400.0, 200.0 },
        { "abc def", 400.0, 200.0 },
        { "12x 40", 400.0, 200.0 },
    };
    const auto open = [this] {
        return openWindowFrom("test:floating", "ui", "floating",
                              { { "window-alignment", "bottom" }, { "window-x", "400" }, { "window-y", "200" },
                                { "window-position-id", "float" }, { "is-window-position-stored", "true" },
                                { "is-window-position-storing-enabled", "true" } });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storePosition("winpos-float", c.stored);
        CWindowRenderer* window = open();
        ASSERT_NE(window, nullptr) << narrow(joinErrors(*openError));
        const CPlatformRect rect = screenRectOf(*window);
        EXPECT_EQ(rect.x, c.x);
        EXPECT_EQ(rect.y, c.y);
        window->getParent()->release();
    }

    // A screen without menu bar holds its top row.
    platform.setScreens({ { { 0.0, 0.0, 1920.0, 1080.0 }, { 0.0, 0.0, 1920.0, 1080.0 }, 1.0 } });
    storePosition("winpos-float", "100 0");
    CWindowRenderer* window = open();
    ASSERT_NE(window, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*window).y, 0.0);
}

TEST_F(RendererNativeTest, PositionsAreStoredOnlyAfterTheMouseMovedOverTheWindow)
{
    loadEditor(1.5);
    const auto open = [this](const char* id, const char* enabled, const char* global) {
        return openWindowFrom("test:floating", "ui", "floating",
                              { { "window-alignment", "bottom" }, { "window-x", "400" }, { "window-y", "200" },
                                { "window-position-id", id }, { "is-window-position-stored", "true" },
                                { "is-window-position-storing-enabled", enabled },
                                { "is-window-position-stored-globally", global } });
    };
    CWindowRenderer* window = open("float", "false", "false");
    ASSERT_NE(window, nullptr);
    // Opening runs one move for the hover state; the flag stands for a move of the user.
    window->mouseMoved = false;
    window->getParent()->release();
    EXPECT_EQ(storedPosition("winpos-float"), "");

    window = open("float", "false", "true");
    window->mouseMoved = true;
    CAttrMap mode;
    mode.getOrAdd("mode").setInt(1);
    ASSERT_EQ(window->runEvent(CString("update-window-scale"), mode), nullptr);
    EXPECT_EQ(storedPosition("winpos-float", true), "400 200");
    EXPECT_EQ(storedPosition("winpos-float"), "");
    window->getParent()->release();

    // Without an id the record still has a name; restoring it is refused.
    window = open("", "false", "false");
    window->mouseMoved = true;
    window->getParent()->release();
    EXPECT_EQ(storedPosition("winpos-"), "400 200");
    EXPECT_EQ(open("", "true", "false"), nullptr);
    EXPECT_EQ(takeMessage(std::exchange(openError, nullptr)), "Window position ID is empty.");
}

TEST_F(RendererNativeTest, OnlyARealScaleChangeMovesAWindowToItsStoredPlace)
{
    loadEditor(1.5);
    storePosition("winpos-float", "500 400");
    CWindowRenderer* window = openWindowFrom(
        "test:floating", "ui", "floating",
        { { "window-alignment", "bottom" }, { "window-position-id", "float" }, { "is-window-position-stored", "true" },
          { "is-window-position-storing-enabled", "true" } });
    ASSERT_NE(window, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*window), (CPlatformRect { 500.0, 400.0, 300.0, 150.0 }));

    storePosition("winpos-float", "700 600");
    CAttrMap mode;
    mode.getOrAdd("mode").setInt(2);
    ASSERT_EQ(window->runEvent(CString("update-window-scale"), mode), nullptr);
    EXPECT_EQ(screenRectOf(*window), (CPlatformRect { 500.0, 400.0, 300.0, 150.0 }));

    ASSERT_EQ(root->setAttrDouble(CString("VisualScale"), 2.0, true), nullptr);
    ASSERT_EQ(window->runEvent(CString("update-window-scale"), mode), nullptr);
    EXPECT_EQ(screenRectOf(*window), (CPlatformRect { 700.0, 600.0, 400.0, 200.0 }));
}

TEST_F(RendererNativeTest, AWindowCanFollowItsOpenerWindowOnEveryGeometryUpdate)
{
    loadEditor(1.5);
    CWindowRenderer* centred = openWindowFrom("test:floating", "ui.main-window", "centred",
                                              { { "window-alignment", "bottom" }, { "window-x", "0" },
                                                { "window-y", "500" }, { "is-window-centered-at-parent", "true" } });
    ASSERT_NE(centred, nullptr) << narrow(joinErrors(*openError));
    ASSERT_EQ(centred->runEvent(CString("update-window-bounds")), nullptr);
    // A dialog centred on the editor at (100, 100), 720 x 288 points, would hide it: it stands
    // centred below it, 8 points apart.
    EXPECT_EQ(screenRectOf(*centred), (CPlatformRect { 310.0, 396.0, 300.0, 150.0 }));
    placeHost(300.0, 400.0, 720.0, 288.0);
    ASSERT_EQ(centred->runEvent(CString("update-window-bounds")), nullptr);
    EXPECT_EQ(screenRectOf(*centred), (CPlatformRect { 510.0, 696.0, 300.0, 150.0 }));

    // Or redo its alignment.
    CWindowRenderer* aligned = openWindowFrom("test:floating", "ui.main-window", "aligned",
                                              { { "window-alignment", "right" }, { "window-x", "300" },
                                                { "window-y", "460" }, { "opener", "ui.main-window.top-bar.opener" },
                                                { "is-window-alignment-auto", "true" } });
    ASSERT_NE(aligned, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(screenRectOf(*aligned), (CPlatformRect { 1020.0, 400.0, 300.0, 150.0 }));
    ASSERT_EQ(aligned->setAttrInt(CString("x"), 5, true), nullptr);
    EXPECT_EQ(screenRectOf(*aligned).x, 1020.0);
}

} // namespace

} // namespace zel::test
