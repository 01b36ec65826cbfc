// The window renderer in an editor tree: the main window inside the host's view, its scale,
// initialisation failures and the handlers of the window's life.

#include "RendererTestSupport.h"

#include "UI/TileRenderer.h"

namespace zel::test {

namespace {

class RendererLifeTest : public CRendererTest {};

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
    for (const std::string& line : log.lines)
        logged |= line.rfind("Open window on: ", 0) == 0 && line.find(" s // ui.main-window.window-renderer") != std::string::npos;
    EXPECT_TRUE(logged);

    // Closing takes the view out of the host's view; a new "content-ready" brings it back.
    main.closeWindow();
    EXPECT_FALSE(main.windowOpen);
    EXPECT_TRUE(host.contentView()->subviews().empty());
    ASSERT_EQ(main.runEvent(CString("content-ready")), nullptr);
    EXPECT_TRUE(main.windowOpen);
    EXPECT_EQ(host.contentView()->subviews().size(), 1u);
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

} // namespace

} // namespace zel::test
