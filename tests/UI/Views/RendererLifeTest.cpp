// The window renderer in an editor tree: the main window inside the host's view, its scale,
// initialisation failures and the handlers of the window's life.

#include "RendererTestSupport.h"

#include "UI/Views/TileRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel::test {

namespace {

class RendererLifeTest : public CRendererTest {
protected:
    // A root view below `parent` with a window renderer and the timer children named; the
    // error of the renderer's passes.
    CError* buildWindow(const char* parent, const char* name, CAttrList rootAttrs,
                        std::initializer_list<const char*> timers)
    {
        CObject* rootView = add(*parent ? *object(parent) : *root, "ui:view", name);
        EXPECT_EQ(rootView->setAttrString(CString("is-root-view"), CString("true"), false), nullptr);
        EXPECT_EQ(rootView->setAttrString(CString("width"), CString("100"), false), nullptr);
        EXPECT_EQ(rootView->setAttrString(CString("height"), CString("50"), false), nullptr);
        for (const auto& [key, value] : rootAttrs)
            EXPECT_EQ(rootView->setAttrString(CString(key), CString(value), false), nullptr);
        EXPECT_EQ(rootView->init(), nullptr);
        EXPECT_EQ(rootView->initPost(), nullptr);
        return buildRenderer(*rootView, timers);
    }
    CError* buildRenderer(CObject& parent, std::initializer_list<const char*> timers)
    {
        CObject* window = add(parent, "ui:window-renderer", "window");
        if (CError* error = window->init())
            return error;
        if (CError* error = window->initPost())
            return error;
        for (const char* timer : timers) {
            const bool interval = std::string(timer) == "update-actual-pos-timer";
            CObject* child = add(*window, interval ? "ui:interval-timer" : "ui:update-timer", timer);
            EXPECT_EQ(child->setAttrDouble(CString(interval ? "interval" : "fps"), interval ? 0.3 : 40.0, false),
                      nullptr);
            EXPECT_EQ(child->init(), nullptr);
            EXPECT_EQ(child->initPost(), nullptr);
            EXPECT_EQ(child->initChilds(), nullptr);
        }
        return window->initChilds();
    }
    CError* raise(CObject& target, const char* event, CAttrList params = {})
    {
        CAttrMap map;
        for (const auto& [key, value] : params)
            map.getOrAdd(key).setFromText(value);
        return target.runEvent(CString(event), map);
    }
    // Moves the frame clock.
    void frameTime(double t)
    {
        clock.set(t);
        shared().updateFrameTime();
    }
};

TEST_F(RendererLifeTest, TheMainWindowOpensInsideTheHostView)
{
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    EXPECT_TRUE(main.windowOpen);
    EXPECT_TRUE(main.embedded);
    EXPECT_EQ(main.nativeWindow, nullptr);
    EXPECT_EQ(main.hostView, host.contentView());
    ASSERT_NE(main.contentView, nullptr);
    ASSERT_EQ(host.contentView()->subviews().size(), 1u);
    EXPECT_EQ(host.contentView()->subviews()[0], main.contentView);
    // 480 x 192 units at visual scale 1.5 and pixel scale 1.
    EXPECT_EQ(main.contentView->frame(), (CPlatformRect { 0.0, 0.0, 720.0, 288.0 }));
    EXPECT_EQ(main.nativeFrame.width, 720);
    EXPECT_EQ(main.nativeFrame.height, 288);
    EXPECT_EQ(main.getPixelScale(), 1.0);
    EXPECT_EQ(main.getVisualScale(), 1.5);
    EXPECT_EQ(main.getWindowRect(), (CPlatformRect { kHostX, kHostY, 720.0, 288.0 }));
    EXPECT_EQ(main.sectorMap->getWindowBitmap().placement.width, 720);
    EXPECT_EQ(shared().getMainWindow(), &main);
    EXPECT_EQ(view("ui.main-window").getAttrString("window"), "ui.main-window.window-renderer");
    EXPECT_EQ(view("ui.main-window.top-bar.opener").getWindow(), &main);
    EXPECT_EQ(main.findObjectByPath(CString(".popup-position-timer")), nullptr);

    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= line.rfind("Open window on: ", 0) == 0 && line.find(" s // ui.main-window.window-renderer") != std::string::npos;
    EXPECT_TRUE(logged);

    // Closing takes the view out of the host's view; a new "content-ready" brings it back.
    main.closeWindow();
    EXPECT_FALSE(main.windowOpen);
    EXPECT_TRUE(host.contentView()->subviews().empty());
    ASSERT_EQ(main.runEvent(CString("content-ready")), nullptr);
    EXPECT_TRUE(main.windowOpen);
    EXPECT_EQ(host.contentView()->subviews().size(), 1u);
    EXPECT_NE(main.renderTimer, nullptr);
}

TEST_F(RendererLifeTest, AScaleChangeLaysEverythingOutAgain)
{
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    CView& opener = view("ui.main-window.top-bar.opener");
    EXPECT_EQ(opener.area->getDeliveredTotal().width, 120.0);

    // The scale selector: mode 1 on every window, the new scale, then mode 2.
    CAttrMap before;
    before.getOrAdd("mode").setInt(1);
    ASSERT_EQ(main.runEvent(CString("update-window-scale"), before), nullptr);
    ASSERT_EQ(root->setAttrDouble(CString("VisualScale"), 2.0, true), nullptr);
    CAttrMap after;
    after.getOrAdd("mode").setInt(2);
    ASSERT_EQ(main.runEvent(CString("update-window-scale"), after), nullptr);

    EXPECT_EQ(main.getVisualScale(), 2.0);
    EXPECT_EQ(opener.area->getDeliveredTotal().width, 160.0);
    EXPECT_EQ(view("ui.main-window").area->getDeliveredClip().width, 960.0);
    EXPECT_EQ(main.contentView->frame(), (CPlatformRect { 0.0, 0.0, 960.0, 384.0 }));
    EXPECT_EQ(main.sectorMap->getWindowBitmap().placement.height, 384);

    // Retina mode doubles the pixels, not the points.
    ASSERT_EQ(main.setAttrInt(CString("is-retina-mode"), 1, true), nullptr);
    EXPECT_EQ(main.getPixelScale(), 2.0);
    EXPECT_EQ(view("ui.main-window").area->getDeliveredClip().width, 1920.0);
    EXPECT_EQ(main.contentView->frame(), (CPlatformRect { 0.0, 0.0, 960.0, 384.0 }));

    CAttrMap invalid;
    invalid.getOrAdd("mode").setInt(3);
    EXPECT_EQ(takeMessage(main.runEvent(CString("update-window-scale"), invalid)),
              "Invalid mode.");
}

TEST_F(RendererLifeTest, InitNeedsARootViewAnEventBridgeAndTheTimerChildren)
{
    loadEditor(1.5);
    const std::int32_t windows = shared().getWindowList().count();
    EXPECT_EQ(takeMessage(buildRenderer(*object("ui"), {})), "Unable to find root view.");
    EXPECT_EQ(shared().getWindowList().count(), windows);

    const struct {
        const char* name;
        const char* popup;
        const char* autoClickTimeout;
        std::initializer_list<const char*> timers;
        const char* message;
    } cases[] = {
        { "plain", "false", "0", { "render-timer", "update-actual-pos-timer" }, "" },
        { "no-render", "false", "0", { "update-actual-pos-timer" }, "Unable to find object '.render-timer'" },
        { "no-position", "false", "0", { "render-timer" }, "Unable to find object '.update-actual-pos-timer'" },
        { "popup", "true", "0", { "render-timer", "update-actual-pos-timer" },
          "Unable to find object '.deactivate-timer'" },
        { "auto-click", "false", "0.2", { "render-timer", "update-actual-pos-timer" },
          "Unable to find object '.auto-click-timer'" },
        { "no-auto-click", "false", "-1", { "render-timer", "update-actual-pos-timer" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = takeMessage(buildWindow(
            "ui", c.name, { { "is-popup-window", c.popup }, { "auto-click-timeout", c.autoClickTimeout } }, c.timers));
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message);
    }

    // A window tree outside the user interface's thread context has no bridge to be called on.
    EXPECT_EQ(takeMessage(buildWindow("", "outside", {}, {})), "Unable to locate a suitable event bridge.");
}

TEST_F(RendererLifeTest, APopupClosesOnTheDeactivateTickAfterItLostActivation)
{
    loadEditor(1.5);
    const CAttrList attrs = { { "opener", "ui.main-window.top-bar.opener" }, { "width", "100" }, { "height", "50" } };
    CWindowRenderer* popup = openWindowFrom("test:popup", "ui.main-window", "popup", attrs);
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    CWindowRenderer& main = mainWindow();

    // Only the current popup is deactivated; activation inside its tree wins it back.
    ASSERT_EQ(raise(main, "deactivate-window"), nullptr);
    EXPECT_FALSE(popup->getAttrBool("popup-deactivated"));
    ASSERT_EQ(raise(*popup, "deactivate-window"), nullptr);
    EXPECT_TRUE(popup->getAttrBool("popup-deactivated"));
    ASSERT_EQ(raise(*popup, "activate-window"), nullptr);
    EXPECT_FALSE(popup->getAttrBool("popup-deactivated"));
    ASSERT_EQ(raise(*popup, "deactivate-timer"), nullptr);
    EXPECT_TRUE(popup->windowOpen);

    ASSERT_EQ(raise(*popup, "deactivate-window"), nullptr);
    ASSERT_EQ(raise(main, "activate-window"), nullptr);
    EXPECT_TRUE(popup->getAttrBool("popup-deactivated"));
    ASSERT_EQ(raise(*popup, "deactivate-timer"), nullptr);
    EXPECT_FALSE(popup->windowOpen);
    EXPECT_EQ(popup->nativeWindow, nullptr);
    advance(0.01);
    EXPECT_EQ(object("ui.main-window.popup"), nullptr);
    EXPECT_EQ(shared().getWindowList().count(), 1);
    EXPECT_TRUE(main.windowOpen);
}

TEST_F(RendererLifeTest, KeyFocusAndClosingTheApplication)
{
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    ASSERT_EQ(view("ui.main-window.top-bar.opener").setAttrInt(CString("is-focusable"), 1, false), nullptr);
    ASSERT_EQ(raise(main, "change-key-focus", { { "key-focus-view", "ui.main-window.top-bar.opener" }, { "is-tab", "1" } }),
              nullptr);
    EXPECT_EQ(shared().getKeyFocusViewName(), "ui.main-window.top-bar.opener");
    ASSERT_EQ(raise(main, "change-key-focus", { { "key-focus-view", "ui.nothing" } }), nullptr);
    EXPECT_EQ(shared().getKeyFocusViewName(), "");

    // The editor in the host is the host's to close.
    ASSERT_EQ(raise(main, "close-app"), nullptr);
    advance(0.01);
    EXPECT_TRUE(main.windowOpen);
    EXPECT_FALSE(platform.isTerminated());
}

TEST_F(RendererLifeTest, AStandAloneMainWindowIsCentredAndClosesTheApplication)
{
    loadEditor(1.5, false);
    CWindowRenderer& main = mainWindow();
    ASSERT_TRUE(main.windowOpen);
    EXPECT_FALSE(main.embedded);
    auto* native = static_cast<CPlatformWindow*>(static_cast<void*>(main.contentView->window()));
    EXPECT_EQ(native->styleMask(), kWindowStyleMiniaturizable);
    // Centred in the visible area (0, 25, 1920, 1055).
    EXPECT_EQ(screenRectOf(main), (CPlatformRect { 600.0, 409.0, 720.0, 288.0 }));

    // Outside a host, the windows it opens are child windows of it, modal ones above the rest.
    CWindowRenderer* popup = openWindowFrom("test:popup", "ui.main-window", "popup",
                                            { { "opener", "ui.main-window.top-bar.opener" } });
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(popup->contentView->window()->parentWindow(), native);
    CWindowRenderer* modal = openWindowFrom("test:floating", "ui.main-window", "modal", { { "is-modal-window", "true" } });
    ASSERT_NE(modal, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(modal->contentView->window()->level(), kWindowLevelModalPanel);
    EXPECT_EQ(modal->contentView->window()->parentWindow(), native);

    // The closer asks every window inside it and closes the main window; the others go with
    // its root view.
    ASSERT_EQ(raise(main, "close-app"), nullptr);
    EXPECT_FALSE(main.windowOpen);
    advance(0.01);
    EXPECT_EQ(object("ui.main-window"), nullptr);
    EXPECT_EQ(shared().getWindowList().count(), 0);
    EXPECT_TRUE(platform.isTerminated());
}

TEST_F(RendererLifeTest, DroppedFilesGoToTheFirstViewThatTakesThem)
{
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    const CAttrList drop = { { "x", "120" }, { "y", "350" }, { "is-shift", "1" }, { "count", "1" },
                             { "file-0", "/tmp/a.wav" } };
    ASSERT_EQ(main.setAttrString(CString("test-view-under-mouse"), CString("ui.main-window.bottom-bar.button"), false),
              nullptr);
    windowJournal().clear();
    ASSERT_EQ(raise(main, "drop-files", drop), nullptr);
    ASSERT_EQ(windowJournal().size(), 1u);
    EXPECT_EQ(windowJournal()[0].substr(0, 22), "bottom-bar.drop-files ");
    EXPECT_EQ(shared().getHIDState().x, 120.0);
    EXPECT_EQ(shared().getHIDState().isShift, 1);
    EXPECT_EQ(main.getAttrDouble("actual-x"), kHostX);

    // The view's failure is its own, but logged; without a taker nothing happens.
    ASSERT_EQ(view("ui.main-window.bottom-bar").setAttrInt(CString("fail-drop"), 1, false), nullptr);
    log.clear();
    EXPECT_EQ(raise(main, "drop-files", drop), nullptr);
    EXPECT_TRUE(log.contains("drop refused"));
    ASSERT_EQ(main.setAttrString(CString("test-view-under-mouse"), CString("ui.main-window.top-bar.opener"), false),
              nullptr);
    windowJournal().clear();
    EXPECT_EQ(raise(main, "drop-files", drop), nullptr);
    EXPECT_TRUE(windowJournal().empty());
}

TEST_F(RendererLifeTest, AutoClickGoesToATextViewTheMouseRestsOn)
{
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    ASSERT_EQ(main.setAttrString(CString("test-view-under-mouse"), CString("ui.main-window.top-bar.text"), false),
              nullptr);
    // 10 points into the text view, which spans (600, 0, 120, 60) pixels of the window.
    setMouse(kHostX + 610.0, kHostY + 10.0);
    windowJournal().clear();
    const double ticks[] = { 10.0, 10.05, 10.1, 10.15, 10.2 };
    std::vector<std::string> fired;
    for (const double t : ticks) {
        frameTime(t);
        ASSERT_EQ(raise(main, "auto-click-timer"), nullptr);
        fired.push_back(windowJournal().empty() ? "-" : windowJournal().back());
        windowJournal().clear();
    }
    // The first tick only arms; then one click per timeout of 0.1 s.
    EXPECT_EQ(fired, (std::vector<std::string> { "-", "-", "text.auto-click x=10.0000 y=10.0000", "-",
                                                 "text.auto-click x=10.0000 y=10.0000" }));

    // Not on a view that is no text view, nor on a disabled one.
    ASSERT_EQ(main.setAttrString(CString("test-view-under-mouse"), CString("ui.main-window.bottom-bar.button"), false),
              nullptr);
    frameTime(11.0);
    ASSERT_EQ(raise(main, "auto-click-timer"), nullptr);
    ASSERT_EQ(main.setAttrString(CString("test-view-under-mouse"), CString("ui.main-window.top-bar.text"), false),
              nullptr);
    ASSERT_EQ(view("ui.main-window.top-bar").setAttrInt(CString("is-disabled"), 1, true), nullptr);
    frameTime(12.0);
    ASSERT_EQ(raise(main, "auto-click-timer"), nullptr);
    EXPECT_TRUE(windowJournal().empty());
}

TEST_F(RendererLifeTest, TheVisualScaleFallsBackToTheUserSetting)
{
    const struct {
        double visualScale;
        const char* setting;
        double expected;
    } cases[] = {
        { 1.5, "1.25", 1.5 },
        { 0.0, "1.25", 1.25 },
        { std::nan(""), "1.25", 1.25 },
        { -1.5, "1.25", 1.25 }, // a negative scale would mirror the layout
        { 0.0, "large", 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visualScale);
        storePosition("ui-scale", c.setting);
        CError* error = tryLoadEditor(c.visualScale, true);
        ASSERT_EQ(error, nullptr) << narrow(joinErrors(*error));
        EXPECT_EQ(renderer("ui.main-window.window-renderer")->getVisualScale(), c.expected);
        root->release();
        root = nullptr;
    }
}

TEST_F(RendererLifeTest, TheDisplaysBackingScaleAndRetinaModeSetThePixelScale)
{
    // The backing scale is not consulted before the window exists.
    platform.setBackingScale(host, 2.0);
    loadEditor(1.5);
    CWindowRenderer& main = mainWindow();
    EXPECT_EQ(main.getPixelScale(), 1.0);
    ASSERT_EQ(raise(main, "update-pixel-size"), nullptr);
    // p = 2 and t = 3: twice the pixels for the same points.
    EXPECT_EQ(main.getPixelScale(), 2.0);
    EXPECT_EQ(view("ui.main-window").area->getScale().totalScale, 3.0);
    EXPECT_EQ(view("ui.main-window").area->getDeliveredClip().width, 1440.0);
    EXPECT_EQ(main.contentView->frame(), (CPlatformRect { 0.0, 0.0, 720.0, 288.0 }));

    // A display change reaches the window through its content view.
    platform.setBackingScale(host, 1.0);
    EXPECT_EQ(main.getPixelScale(), 1.0);

    // The main window's retina mode switches every window of the tree.
    CWindowRenderer* popup = openWindowFrom("test:popup", "ui.main-window", "popup",
                                            { { "opener", "ui.main-window.top-bar.opener" } });
    ASSERT_NE(popup, nullptr) << narrow(joinErrors(*openError));
    EXPECT_EQ(popup->getPixelScale(), 1.0);
    ASSERT_EQ(main.setAttrInt(CString("is-retina-mode"), 1, true), nullptr);
    EXPECT_EQ(popup->getPixelScale(), 2.0);
    EXPECT_EQ(screenRectOf(*popup).width, 600.0);
    ASSERT_EQ(main.setAttrInt(CString("is-retina-mode"), 0, true), nullptr);
    EXPECT_EQ(popup->getPixelScale(), 1.0);
}

} // namespace

} // namespace zel::test
