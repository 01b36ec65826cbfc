// The render loop on an editor of fills: render ticks that wait for the first paint, paints
// that render and present the dirty sectors, popups that open as windows of their own and
// close through the window closer, a hover crossfade over several frames, and the window
// handlers around them.

#include "RenderLoopTestSupport.h"

#include "Core/Globals.h"
#include "support/AllocationFailure.h"
#include "UI/Views/TileRenderer.h"
#include "UI/Windows/KeyFocusHolder.h"
#include "UI/Windows/WindowCocoa.h"

namespace zel::test {

namespace {

constexpr std::uint32_t kMainFill = 0x1c2128;
constexpr std::uint32_t kMenuFill = 0xc08a30;
constexpr std::uint32_t kPopupFill = 0xf0e6d2;
constexpr std::uint32_t kItemFill = 0x3a7bd5;
constexpr std::uint32_t kBannerFill = 0x3050a0;
constexpr std::uint32_t kBannerHoverFill = 0xc04060;

const char* const kMenu = "ui.main-window.header.menu";
const char* const kOther = "ui.main-window.header.other";

class RenderLoopTest : public CRenderLoopTest {
protected:
    CWindowRenderer* popupOf(const char* view, const char* name)
    {
        return renderer((std::string(view) + "." + name + ".window").c_str());
    }
    std::size_t visibleWindows() const
    {
        std::size_t count = 0;
        for (CPlatformWindow* window : platform.windowsInOrder())
            count += window->isVisible() ? 1 : 0;
        return count;
    }
};

TEST_F(RenderLoopTest, RenderTicksWaitForTheFirstPaintThenRepaintWhatChanged)
{
    loadEditor(1.0);
    CWindowRenderer& main = mainWindow();
    CTestView* listener = addView(*object("ui"), "listener");
    listener->listenObject(main.getFullName(), CString("render"), CString("tick"));
    // Before the first paint a tick renders nothing, not even "render".
    ASSERT_EQ(main.runEvent(CString("render-timer")), nullptr);
    EXPECT_TRUE(windowJournal().empty());
    EXPECT_EQ(main.paintCount, 0);

    frame();
    EXPECT_EQ(main.paintCount, 1);
    EXPECT_EQ(colourAt(main, 2, 100), kMainFill);
    EXPECT_EQ(colourAt(main, 10, 10), kMenuFill);
    EXPECT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().find("First render time: "), std::string::npos);
    savePicture(main, "main-window.png");

    // A changed view is repainted at the next tick and paint, only where it lies.
    windowJournal().clear();
    view(kMenu).invalidate();
    frame();
    EXPECT_FALSE(windowJournal().empty());
    EXPECT_EQ(main.paintCount, 2);
    EXPECT_EQ(main.getDirtyBounds().width, 0);
}

TEST_F(RenderLoopTest, PaintWithNothingDirtyPresentsWithoutRendering)
{
    loadEditor(1.0);
    frame();
    CWindowRenderer& main = mainWindow();
    CAttrMap params;
    params.getOrAdd("x").setDouble(0.0);
    params.getOrAdd("y").setDouble(0.0);
    params.getOrAdd("width").setDouble(480.0);
    params.getOrAdd("height").setDouble(192.0);
    ASSERT_EQ(main.runEvent(CString("paint"), params), nullptr);
    EXPECT_EQ(main.sectorMap->getFinishedTiles(), nullptr);
    EXPECT_EQ(colourAt(main, 10, 10), kMenuFill);
}

TEST_F(RenderLoopTest, WorkerCountFollowsTheProcessorsAndTheWork)
{
    const struct {
        std::int32_t processors;
        std::int32_t maxWorkers;
    } budgets[] = { { 1, 0 }, { 2, 0 }, { 8, 2 }, { 22, 8 }, { 32, 8 } };
    for (const auto& b : budgets) {
        overrideCpuCount(b.processors);
        EXPECT_EQ(CWindowRenderer::maxRenderWorkers(), b.maxWorkers) << b.processors << " processors";
    }
    EXPECT_EQ(CWindowRenderer::renderWorkers(10, 1000000, 2), 2);
    EXPECT_EQ(CWindowRenderer::renderWorkers(10, 1000000, 8), 2);
    EXPECT_EQ(CWindowRenderer::renderWorkers(10, 196000, 8), 0);
}

// With many processors a paint spreads its sectors over workers; the picture is the same.
TEST_F(RenderLoopTest, PaintOnWorkersEqualsPaintOnOneThread)
{
    overrideCpuCount(1);
    loadEditor(2.0);
    frame();
    const CHeadlessFramebuffer single = pixels(mainWindow());
    root->release();
    root = nullptr;
    overrideCpuCount(32);
    loadEditor(2.0);
    frame();
    EXPECT_EQ(pixels(mainWindow()).rgbx, single.rgbx);
}

// A paint that left a picture out for lack of memory has the window painted again at the next
// frame, which draws it once memory is back; the user reads of it once. Here the record of a
// picture found no memory.
TEST_F(RenderLoopTest, APaintThatLeftAPictureOutPaintsTheWindowAgain)
{
    loadEditor(1.0);
    frame();
    CWindowRenderer& main = mainWindow();
    auto& shared = *static_cast<CWindowSharedData*>(object("ui.window-shared-data"));
    log.clear();
    {
        CAllocationFailure noMemory(0, true);
        ASSERT_EQ(shared.takeTintedImage(), nullptr) << "the editor of fills was to have no record of a picture yet";
    }
    view(kMenu).invalidate();
    frame();
    const std::int32_t paints = main.paintCount;
    frame();
    EXPECT_EQ(main.paintCount, paints + 1) << "the window was to paint again, nothing else having changed";
    frame();
    EXPECT_EQ(main.paintCount, paints + 1) << "nothing was left out of that paint: no more paints";
    EXPECT_EQ(log.count("The editor's pictures and letters could not all be drawn: memory ran out."), 1);
}

TEST_F(RenderLoopTest, DirtyBoundsSnapToThePixelStepAndTheWindow)
{
    loadEditor(1.0);
    frame();
    CWindowRenderer& main = mainWindow();
    const struct {
        bool retina; // pixel scale 2: steps of 2 pixels over 960 x 384
        CLayoutRect dirty;
        CPixelRect snapped;
    } cases[] = {
        { false, { 7.4, 3.6, 10.0, 10.0 }, { 7, 3, 11, 11 } },
        { false, { 470.0, 180.0, 50.0, 50.0 }, { 470, 180, 10, 12 } },
        { true, { 7.0, 3.2, 10.0, 10.5 }, { 6, 2, 12, 12 } },
        { true, { 955.5, 0.0, 3.0, 1.0 }, { 954, 0, 6, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirty.x);
        ASSERT_EQ(main.setAttrInt(CString("is-retina-mode"), c.retina ? 1 : 0, true), nullptr);
        frame();
        ASSERT_EQ(main.getDirtyBounds().width, 0);
        main.sectorMap->addUpdateRect(c.dirty, nullptr);
        const CPixelRect bounds = main.getDirtyBounds();
        EXPECT_EQ(bounds.x, c.snapped.x);
        EXPECT_EQ(bounds.y, c.snapped.y);
        EXPECT_EQ(bounds.width, c.snapped.width);
        EXPECT_EQ(bounds.height, c.snapped.height);
        main.sectorMap->clearDirtyBounds();
    }
}

TEST_F(RenderLoopTest, PopupToggleOpensAWindowAndPopupResultClosesIt)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* popup = popupOf(kMenu, "popup-1");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(shared().getPopupWindow(), popup);
    EXPECT_EQ(visibleWindows(), 2u);
    frame();
    EXPECT_EQ(popup->paintCount, 1);
    // 160 x 90 points under the menu button.
    EXPECT_EQ(pixels(*popup).width, 160);
    EXPECT_EQ(pixels(*popup).height, 90);
    EXPECT_EQ(screenRectOf(*popup), (CPlatformRect { kHostX + 3.0, kHostY + 21.0, 160.0, 90.0 }));
    EXPECT_EQ(colourAt(*popup, 2, 2), kPopupFill);
    EXPECT_EQ(colourAt(*popup, 80, 20), kItemFill);
    savePicture(*popup, "popup-window.png");

    // The popup's content sends its result: the popup closes through the closer's queue.
    CAttrMap result;
    ASSERT_EQ(object((std::string(kMenu) + ".popup-1.item").c_str())->runEvent(CString("popup-result"), result),
              nullptr);
    EXPECT_EQ(visibleWindows(), 1u);
    EXPECT_EQ(shared().getPopupWindow(), nullptr);
    frame();
    EXPECT_EQ(popupOf(kMenu, "popup-1"), nullptr);
}

// A popup replaced by a new one (a toggle that always creates, as error messages do) closes,
// and the new one opens as soon as the old one's release has run.
TEST_F(RenderLoopTest, ReplacementPopupOpensRightAfterTheOldOneIsReleased)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    frame();
    ASSERT_EQ(toggle(kMenu, true), nullptr);
    EXPECT_EQ(popupOf(kMenu, "popup-2"), nullptr);
    platform.runOnce();
    EXPECT_EQ(popupOf(kMenu, "popup-1"), nullptr);
    CWindowRenderer* replacement = popupOf(kMenu, "popup-2");
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(shared().getPopupWindow(), replacement);
    frame();
    EXPECT_EQ(colourAt(*replacement, 80, 20), kItemFill);
    EXPECT_EQ(visibleWindows(), 2u);
}

// A popup that finishes closing after another one became the current popup leaves the
// newer popup's record alone.
TEST_F(RenderLoopTest, LateCloseKeepsTheNewerPopupsRecord)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* first = popupOf(kMenu, "popup-1");
    ASSERT_EQ(toggle(kOther), nullptr);
    CWindowRenderer* second = popupOf(kOther, "popup-2");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(shared().getPopupWindow(), second);
    windowJournal().clear();
    ASSERT_EQ(first->runEvent(CString("perform-close-window")), nullptr);
    EXPECT_EQ(shared().getPopupWindow(), second);
    EXPECT_EQ(shared().getPopupOpener(), object(kOther));
}

TEST_F(RenderLoopTest, MovingTheOpenersWindowClosesThePopup)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* popup = popupOf(kMenu, "popup-1");
    ASSERT_EQ(popup->runEvent(CString("popup-position-timer")), nullptr);
    EXPECT_EQ(visibleWindows(), 2u);
    placeHost(kHostX + 40.0, kHostY, 480.0, 192.0);
    ASSERT_EQ(popup->runEvent(CString("popup-position-timer")), nullptr);
    EXPECT_EQ(visibleWindows(), 1u);
    frame();
    EXPECT_EQ(popupOf(kMenu, "popup-1"), nullptr);
}

// A close that arrives while a modal loop hands out a native event hides the window at once
// and finishes on a later pass of the loop.
TEST_F(RenderLoopTest, CloseDuringAModalDispatchHidesAtOnceAndFinishesLater)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* popup = popupOf(kMenu, "popup-1");
    CAttrMap none;
    popup->postBridgedEvent(popup->getFullName(), CString("perform-close-window"), none);
    shared().runModalEvents(false, 1);
    EXPECT_TRUE(popup->closePending);
    EXPECT_EQ(visibleWindows(), 1u);
    EXPECT_EQ(popupOf(kMenu, "popup-1"), popup);
    frame();
    frame();
    EXPECT_EQ(popupOf(kMenu, "popup-1"), nullptr);
}

// A window that holds the keyboard gives it back when its native window goes, whatever kind
// of window it is; a holder outliving its window would send keys to a destroyed view.
TEST_F(RenderLoopTest, DestroyedWindowReleasesTheKeyboard)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* popup = popupOf(kMenu, "popup-1");
    popup->helperWindow = true;
    CKeyFocusHolder::acquire(popup);
    ASSERT_EQ(CKeyFocusHolder::holder(), popup);
    popup->destroyNativeWindow(true);
    EXPECT_EQ(CKeyFocusHolder::holder(), nullptr);
    EXPECT_EQ(popup->paintCount, 0);
    EXPECT_EQ(popup->contentView, nullptr);
}

TEST_F(RenderLoopTest, MinimizeReachesTheNativeWindowOnly)
{
    loadEditor(1.0);
    frame();
    ASSERT_EQ(mainWindow().runEvent(CString("minimize-window")), nullptr);
    ASSERT_EQ(toggle(kMenu), nullptr);
    CWindowRenderer* popup = popupOf(kMenu, "popup-1");
    ASSERT_EQ(popup->runEvent(CString("minimize-window")), nullptr);
    EXPECT_TRUE(static_cast<CPlatformWindow*>(popup->nativeWindow)->isMiniaturized());
}

// The banner fades to its hover look over a second of render ticks; each frame is a picture.
TEST_F(RenderLoopTest, HoverCrossfadeRendersOverSeveralTicks)
{
    loadEditor(1.0);
    frame();
    CWindowRenderer& main = mainWindow();
    const std::int32_t x = 240;
    const std::int32_t y = 44;
    ASSERT_EQ(colourAt(main, x, y), kBannerFill);
    ASSERT_EQ(object("ui.main-window.banner")->runEvent(CString("mouse-enter")), nullptr);
    std::int32_t previousRed = 0x30;
    for (std::int32_t i = 1; i <= 5; ++i) {
        frame(0.25);
        const std::uint32_t colour = colourAt(main, x, y);
        const auto red = std::int32_t(colour >> 16);
        EXPECT_GE(red, previousRed) << "frame " << i;
        previousRed = red;
        savePicture(main, "hover-frame-" + std::to_string(i) + ".png");
        if (i == 2) {
            EXPECT_NE(colour, kBannerFill);
            EXPECT_NE(colour, kBannerHoverFill);
        }
    }
    EXPECT_EQ(colourAt(main, x, y), kBannerHoverFill);
}

} // namespace

} // namespace zel::test
