// The editor's size in a host on a private X server: a host that forces another size on its
// window is answered with the editor's own and sees the editor stay where it was, with the
// rest of its window in the panel's colour; a size picked in the settings window by the user
// resizes the host's window through resizeView and the editor is drawn again at the new
// scale, or, where the host refuses, applies when the editor opens again; the windows open
// beside the editor stay beside it as it grows and shrinks, and return beside it when a size
// that pushed them aside is gone.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "support/AllocationFailure.h"
#include "support/Conversions.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/AppData.h"
#include "Core/RunLoop.h"
#include "Core/String.h"
#include "Platform/PlatformWindow.h"
#include "Platform/X11/X11Peers.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "support/ProductTestApp.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// The host's frame, answering resizeView as hosts do: nothing is done for the size the view
// has already (getSize is compared with the request); else the host's window takes the size
// the view agrees to (checkSizeConstraint) and the view is told with onSize, inside the call
// (as the VST SDK's editor host and Ardour do) or from the host's loop a moment later, or when
// the test gives the answer it holds; or the host refuses. It offers the host's run loop.
class CResizingFrame final : public CTestOwned<IPlugFrame> {
public:
    enum class EAnswer { kInside, kFromLoop, kHeld, kRefused };

    explicit CResizingFrame(CTestRunLoop& loop) : loop(loop) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (obj && uidEquals(iid, linux_host::IRunLoop::iid)) {
            loop.addRef();
            *obj = &loop;
            return kResultOk;
        }
        return CTestOwned<IPlugFrame>::queryInterface(iid, obj);
    }
    tresult resizeView(IPlugView* view, ViewRect* rect) override
    {
        asked.push_back(*rect);
        if (answer == EAnswer::kRefused)
            return kResultFalse;
        ViewRect now {};
        view->getSize(&now);
        if (now.getWidth() == rect->getWidth() && now.getHeight() == rect->getHeight())
            return kResultTrue;
        ViewRect allowed = *rect;
        view->checkSizeConstraint(&allowed);
        const std::uint32_t size[] = { std::uint32_t(allowed.getWidth()), std::uint32_t(allowed.getHeight()) };
        xcb_configure_window(host->connection(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        host->sync();
        held = allowed;
        if (answer == EAnswer::kFromLoop) {
            later.view = view;
            later.size = allowed;
            loop.registerTimer(&later, 30);
        } else if (answer == EAnswer::kInside) {
            tell(*view, allowed);
        }
        return kResultTrue;
    }

    CX11TestClient* host = nullptr;
    xcb_window_t window = 0; // the host's window of the view
    EAnswer answer = EAnswer::kInside;
    std::vector<ViewRect> asked;
    ViewRect held {}; // the size last given to the host's window

private:
    static void tell(IPlugView& view, ViewRect size)
    {
        EXPECT_EQ(view.onSize(&size), kResultTrue) << "the view refused the size it agreed to";
    }

    // The onSize of a host that answers from its loop, once.
    class CLaterAnswer final : public CTestOwned<linux_host::ITimerHandler> {
    public:
        explicit CLaterAnswer(CTestRunLoop& loop) : loop(loop) {}
        void onTimer() override
        {
            loop.unregisterTimer(this);
            tell(*view, size);
        }

        IPlugView* view = nullptr;
        ViewRect size {};

    private:
        CTestRunLoop& loop;
    };

    CTestRunLoop& loop;
    CLaterAnswer later { loop };
};

struct CSizeTestRgb {
    std::uint8_t r, g, b;
    bool operator==(const CSizeTestRgb&) const = default;
};

CSizeTestRgb sizeTestColourAt(const CHeadlessFramebuffer& shot, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = shot.pixel(x, y);
    return { p[0], p[1], p[2] };
}

// The window renderer of a window's root view.
CWindowRenderer* rendererOf(const CObject& rootView)
{
    for (std::int32_t i = 0; i < rootView.getChildCount(); ++i)
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(rootView.getChild(i)))
            return renderer;
    return nullptr;
}

// The editor drawn in full: the panel in its bottom corners, not black, and the maker's amber
// ring about the centre.
void expectEditorDrawn(const CHeadlessFramebuffer& shot)
{
    const CSizeTestRgb corner = sizeTestColourAt(shot, 0, shot.height - 1);
    EXPECT_GT(corner.r + corner.g + corner.b, 0) << "a black editor";
    EXPECT_EQ(sizeTestColourAt(shot, shot.width - 1, shot.height - 1), corner);
    int amber = 0;
    for (std::int32_t y = shot.height / 2 - 20; y < shot.height / 2 + 20; ++y) {
        for (std::int32_t x = shot.width / 2 - 20; x < shot.width / 2 + 20; ++x) {
            const CSizeTestRgb p = sizeTestColourAt(shot, x, y);
            amber += p.r > 200 && p.g > 130 && p.g < 190 && p.b < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(amber, 50) << "no mark at the centre";
}

class EditorHostSize : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureProduct();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        controller = makeController(handler);
        ASSERT_NE(controller, nullptr);
        view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        frame.host = user.get();
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        driver.emplace(*user, hostLoop, *view);
        // The pointer stays off the editor: its hints would change the status line.
        user->movePointer(1000, 740);
    }

    void TearDown() override
    {
        if (view) {
            if (static_cast<CAudioWrapperVST3Editor*>(view)->getUIRoot()) {
                removeEditor(*view);
            }
            EXPECT_EQ(view->release(), 0u);
        }
        if (controller)
            endController(controller);
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
    }

    // Opens the editor in a host window of the size it asks for.
    void open()
    {
        frame.window = parentFor(*view);
        ASSERT_EQ(view->attached(handleOf(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(driver->waitUntilDrawn());
    }

    // The editor's own window inside the host's, as the server has it.
    xcb_rectangle_t editorWindow()
    {
        for (const xcb_window_t child : childrenOf(user->connection(), frame.window)) {
            const xcb_rectangle_t r = frameOf(user->connection(), child);
            if (const CPlatformView* content = driver->mainWindow()->getContentView()) {
                if (r.width == std::lround(content->frame().width) && r.height == std::lround(content->frame().height))
                    return r;
            }
        }
        return {};
    }

    // The editor drawn in the host's window of the size the editor's own window has.
    ::testing::AssertionResult editorWindowIs(std::int32_t width, std::int32_t height)
    {
        const ::testing::AssertionResult sized = driver->runUntil("the editor's window of the new size", [&] {
            const xcb_rectangle_t editor = editorWindow();
            return editor.width == width && editor.height == height;
        });
        return sized ? driver->waitUntilDrawn() : sized;
    }

    // What the host's window shows, left as a picture too.
    CHeadlessFramebuffer grabHost(const std::string& picture)
    {
        const xcb_rectangle_t host = frameOf(user->connection(), frame.window);
        CHeadlessFramebuffer shot;
        EXPECT_TRUE(user->grab(frame.window, 0, 0, host.width, host.height, shot));
        leavePicture(windowTestOutputFolder() + "/" + picture + ".png", shot);
        return shot;
    }

    // Picks a size in the settings window as a user does: the gear opens it (unless it is open),
    // a click on the size selector opens its list, a click on the row picks it; the settings
    // window is moved off the host's window first (unless `whereItIs`), as a user would.
    void pickSize(const char* percent, bool whereItIs = false)
    {
        SCOPED_TRACE(percent);
        const CView* gear = driver->viewAt("ui.main-window.settings-button");
        ASSERT_NE(gear, nullptr);
        CView* settings = windowOpenedBy(*gear);
        if (!settings)
            settings = driver->openSettings().root;
        ASSERT_NE(settings, nullptr) << "the settings window did not open";
        settingsRenderer = rendererOf(*settings);
        ASSERT_NE(settingsRenderer, nullptr);
        if (!whereItIs)
            moveSettingsOffTheHost();

        auto* button = dynamic_cast<CView*>(settings->findObjectByPath(CString(".ui-scale-selector2.button")));
        ASSERT_NE(button, nullptr);
        const COpenedWindow popup = driver->openFrom(*button);
        ASSERT_TRUE(popup) << "the list of sizes did not open";
        auto* list = dynamic_cast<CTextView*>(popup.root->findObjectByPath(CString(".list")));
        ASSERT_NE(list, nullptr);
        CTextWrapper& rows = list->getWrapper();
        std::int32_t row = 0;
        while (row < rows.getParagraphCount() && str(rows.getParagraph(row).displayText).rfind(percent, 0) != 0)
            ++row;
        ASSERT_LT(row, rows.getParagraphCount()) << "no such size in the list";
        driver->clickAt(driver->centreOfRow(*list, row));
        driver->moveTo({ 1000, 740 });
    }

    // Moves the settings window below the host's window, as a user does with a window that
    // hides the editor.
    void moveSettingsOffTheHost()
    {
        const CPlatformView* content = settingsRenderer ? settingsRenderer->getContentView() : nullptr;
        const CPlatformWindow* native = content ? content->window() : nullptr;
        const auto* peer = native ? static_cast<const CX11WindowPeer*>(native->getPeer()) : nullptr;
        ASSERT_NE(peer, nullptr);
        const std::uint32_t below[] = { 40, 300 };
        xcb_configure_window(user->connection(), peer->nativeWindow(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, below);
        EXPECT_TRUE(driver->runUntil("the settings window moved", [&] {
            double x = 0.0, y = 0.0;
            settingsRenderer->getActualPosition(x, y);
            return x == below[0] && y == below[1];
        }));
    }

    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    CWindowRenderer* settingsRenderer = nullptr; // once opened
    CTestRunLoop hostLoop;
    CResizingFrame frame { hostLoop };
    std::optional<CEditorDriver> driver; // of `view`
};

// The editor and the windows it opened, on a large screen, with a window manager that frames
// them and without one.
class EditorHostSizeDialogs : public EditorHostSize, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kScreenWidth = 2560;
    static constexpr int kScreenHeight = 1600;
    // Beside: no farther than this from the window beside.
    static constexpr int kBesideGap = 16;

    EditorHostSizeDialogs() { screenSize = "2560x1600x24"; }

    void SetUp() override
    {
        EditorHostSize::SetUp();
        if (!IsSkipped() && !HasFatalFailure() && GetParam())
            startWindowManager();
    }

    // The editor in the host's window, which the window manager has taken on first, with its
    // frame's top-left corner at (kHostWindowX, top) wherever the manager put it.
    void openManaged(std::int16_t top = kHostWindowY)
    {
        frame.window = parentFor(*view);
        if (windowManager) {
            ASSERT_TRUE(driver->runUntil("the window manager to take on the host's window",
                                         [&] { return isManaged(*user, frame.window); }));
        }
        const std::uint32_t corner[] = { std::uint32_t(kHostWindowX), std::uint32_t(top) };
        xcb_configure_window(user->connection(), frame.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
        // The manager may have put the window there already: its answer to this move is awaited.
        user->sync();
        if (windowManager) {
            ASSERT_TRUE(windowManager->roundTrip());
        }
        ASSERT_EQ(outerFrame(frame.window).y, top) << "the host's window did not move";
        ASSERT_EQ(view->attached(handleOf(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_TRUE(driver->waitUntilDrawn());
    }

    // What the user sees of a top-level window: the window manager's frame about it, else
    // the window itself.
    xcb_rectangle_t outerFrame(xcb_window_t window)
    {
        xcb_connection_t* conn = user->connection();
        for (;;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_NONE);
            std::free(tree);
            if (parent == XCB_NONE || parent == user->root())
                return frameOf(conn, window);
            window = parent;
        }
    }

    // The frame of the window a root view is shown in.
    xcb_rectangle_t outerFrameOf(const CObject& rootView)
    {
        const CWindowRenderer* renderer = rendererOf(rootView);
        const CPlatformView* content = renderer ? renderer->getContentView() : nullptr;
        const CPlatformWindow* native = content ? content->window() : nullptr;
        const auto* peer = native ? static_cast<const CX11WindowPeer*>(native->getPeer()) : nullptr;
        return peer ? outerFrame(peer->nativeWindow()) : xcb_rectangle_t {};
    }

    // How far apart two windows are, across and down.
    static int apart(const xcb_rectangle_t& a, const xcb_rectangle_t& b)
    {
        const int across = std::max({ 0, b.x - (a.x + a.width), a.x - (b.x + b.width) });
        const int down = std::max({ 0, b.y - (a.y + a.height), a.y - (b.y + b.height) });
        return across + down;
    }

    static bool onScreen(const xcb_rectangle_t& r)
    {
        return r.x >= 0 && r.y >= 0 && r.x + r.width <= kScreenWidth && r.y + r.height <= kScreenHeight;
    }

    // Runs the host's loop until the host's window has the width and every window lies beside
    // the one it was opened from (the first the editor's): on the screen, off the editor and
    // each other, no farther than kBesideGap; false when they never did.
    bool settleBeside(std::uint16_t width, const std::vector<const CObject*>& opened, std::string& seen)
    {
        const bool settled = driver->runUntil("every window beside the one it was opened from", [&] {
            std::vector<xcb_rectangle_t> frames { outerFrame(frame.window) };
            for (const CObject* root : opened)
                frames.push_back(outerFrameOf(*root));
            seen = "the editor " + placeText(frames[0]);
            bool beside = frameOf(user->connection(), frame.window).width == width;
            for (std::size_t i = 1; i < frames.size(); ++i) {
                seen += ", window " + std::to_string(i) + " " + placeText(frames[i]);
                beside = beside && onScreen(frames[i]) && apart(frames[i], frames[i - 1]) <= kBesideGap;
                for (std::size_t j = 0; j < i; ++j)
                    beside = beside && !overlap(frames[i], frames[j]);
            }
            return beside;
        });
        return settled;
    }

};

// A user picks larger and smaller sizes in the settings window, with the colour editor open
// from it: each window stays beside the one it was opened from as the editor grows and
// shrinks, off the editor and off each other, wholly on the screen.
TEST_P(EditorHostSizeDialogs, OpenWindowsStayBesideTheEditorAsItsSizeChanges)
{
    openManaged();
    CView* settings = driver->openSettings().root;
    ASSERT_NE(settings, nullptr) << "the settings window did not open";
    auto* edit = dynamic_cast<CView*>(settings->findObjectByPath(CString(".uicolor-editor-button")));
    ASSERT_NE(edit, nullptr);
    const CView* colours = driver->openFrom(*edit).root;
    ASSERT_NE(colours, nullptr) << "the colour editor did not open";
    const struct {
        const char* percent;
        std::uint16_t width; // of the editor
    } picks[] = { { "150%", 720 }, { "175%", 840 }, { "80%", 384 }, { "100%", 480 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.percent);
        pickSize(pick.percent, true);
        std::string seen;
        EXPECT_TRUE(settleBeside(pick.width, { settings, colours }, seen)) << seen;
    }
}

// An editor low on the screen grows past where the settings window below it could go: the
// window goes where there is room beside the editor, off it.
TEST_P(EditorHostSizeDialogs, AWindowWithNoRoomBelowTheGrownEditorGoesBesideIt)
{
    openManaged(std::int16_t(kScreenHeight - 560));
    CView* settings = driver->openSettings().root;
    ASSERT_NE(settings, nullptr) << "the settings window did not open";
    std::string seen;
    ASSERT_TRUE(settleBeside(480, { settings }, seen)) << "the settings window opened elsewhere: " << seen;
    pickSize("175%", true);
    EXPECT_TRUE(settleBeside(840, { settings }, seen)) << seen;
}

// On a screen too small for the largest size, the settings window and the preset manager are
// pushed against its edge: back at smaller sizes the settings window returns beside the
// editor, and neither window covers the editor or the other.
class EditorHostSizeDialogsOnASmallScreen : public EditorHostSizeDialogs {
protected:
    EditorHostSizeDialogsOnASmallScreen() { screenSize = "1280x900x24"; }
};

TEST_P(EditorHostSizeDialogsOnASmallScreen, WindowsPushedAsideByALargeSizeReturnBesideTheEditor)
{
    openManaged();
    CView* settings = driver->openSettings().root;
    ASSERT_NE(settings, nullptr) << "the settings window did not open";
    const CView* manager = driver->openFrom("ui.main-window.preset-manager-button").root;
    ASSERT_NE(manager, nullptr) << "the preset manager did not open";
    const struct {
        const char* percent;
        double scale;
        std::uint16_t width; // of the editor
        bool room;           // for both windows beside the editor
    } picks[] = { { "175%", 1.75, 840, false }, { "80%", 0.8, 384, true }, { "100%", 1.0, 480, true },
                  { "175%", 1.75, 840, false }, { "100%", 1.0, 480, true } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.percent);
        pickSize(pick.percent, true);
        // The change has reached the editor and both windows, which go beside the editor as
        // they take the new size (their X windows take it, and the place, between two frames),
        // and a window manager has answered their moves.
        const auto atScale = [&](const CView& root) {
            const CWindowRenderer* renderer = rendererOf(root);
            const xcb_rectangle_t shown = frameOf(user->connection(), CEditorDriver::nativeOf(&root));
            const CPlatformRect size = renderer->getWindowRect();
            return std::fabs(renderer->getVisualScale() - pick.scale) < 1e-9 && shown.width == std::lround(size.width)
                && shown.height == std::lround(size.height);
        };
        ASSERT_TRUE(driver->runUntil("the editor and its windows at the new size", [&] {
            return frameOf(user->connection(), frame.window).width == pick.width && atScale(*settings)
                && atScale(*manager);
        }));
        driver->settleWithWindowManager(windowManager.get());
        if (!pick.room)
            continue;
        std::string seen;
        EXPECT_TRUE(settleBeside(pick.width, { settings }, seen))
            << seen << "; the preset manager " << placeText(outerFrameOf(*manager));
        EXPECT_TRUE(driver->runUntil("the preset manager off the editor and the settings window", [&] {
            const xcb_rectangle_t own = outerFrameOf(*manager);
            seen = placeText(own);
            return onScreen(own) && !overlap(own, outerFrame(frame.window)) && !overlap(own, outerFrameOf(*settings));
        })) << "the preset manager " << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorHostSizeDialogsOnASmallScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

INSTANTIATE_TEST_SUITE_P(, EditorHostSizeDialogs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

// A host that forces a larger or a smaller window: the editor says its own size, keeps its
// pixels where they were, and the rest of the host's window shows the panel colour.
TEST_F(EditorHostSize, AForcedSizeIsRefusedAndTheEditorStaysInPlace)
{
    open();
    const CHeadlessFramebuffer own = grabHost("size-own");
    ASSERT_EQ(own.width, 480);
    const CSizeTestRgb panel = sizeTestColourAt(own, 0, own.height - 1);

    const struct {
        std::int32_t width, height;
        const char* picture;
    } forced[] = { { 700, 300, "size-forced-700x300" }, { 300, 120, "size-forced-300x120" } };
    for (const auto& size : forced) {
        SCOPED_TRACE(size.picture);
        ViewRect rect { 0, 0, size.width, size.height };
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultFalse);
        EXPECT_EQ(rect.getWidth(), 480);
        EXPECT_EQ(rect.getHeight(), 192);
        rect = { 0, 0, size.width, size.height };
        EXPECT_EQ(view->onSize(&rect), kResultFalse);
        // The host resizes its window all the same.
        const std::uint32_t values[] = { std::uint32_t(size.width), std::uint32_t(size.height) };
        xcb_configure_window(user->connection(), frame.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        driver->settle();
        ASSERT_TRUE(driver->waitUntilDrawn());

        const xcb_rectangle_t editor = editorWindow();
        EXPECT_EQ(editor.x, 0);
        EXPECT_EQ(editor.y, 0);
        const CHeadlessFramebuffer shot = grabHost(size.picture);
        int moved = 0, stale = 0;
        for (std::int32_t y = 0; y < shot.height; ++y) {
            for (std::int32_t x = 0; x < shot.width; ++x) {
                if (x < own.width && y < own.height)
                    moved += std::memcmp(shot.pixel(x, y), own.pixel(x, y), 3) != 0 ? 1 : 0;
                else
                    stale += sizeTestColourAt(shot, x, y) == panel ? 0 : 1;
            }
        }
        EXPECT_EQ(moved, 0) << "pixels of the editor changed or moved";
        EXPECT_EQ(stale, 0) << "pixels around the editor are not in the panel colour";
    }
    // Back at its own size, the editor is as it was.
    const std::uint32_t values[] = { 480, 192 };
    xcb_configure_window(user->connection(), frame.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    driver->settle();
    ASSERT_TRUE(driver->waitUntilDrawn());
    const CHeadlessFramebuffer back = grabHost("size-own-again");
    ASSERT_EQ(back.height, own.height);
    EXPECT_TRUE(back.rgbx == own.rgbx);
}

// A user picks a larger size and a smaller one in the settings window: the host's window
// takes each through resizeView, asked while the editor still says its old size, and the
// editor fills it at the new scale, drawn in full; once with a host that answers inside
// resizeView, once with one that answers from its loop.
TEST_F(EditorHostSize, APickedSizeResizesTheHostsWindow)
{
    open();
    const struct {
        const char* percent;
        CResizingFrame::EAnswer answer;
        double scale;
        std::uint16_t width, height;
    } picks[] = { { "125%", CResizingFrame::EAnswer::kInside, 1.25, 600, 240 },
                  { "80%", CResizingFrame::EAnswer::kFromLoop, 0.8, 384, 154 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.percent);
        frame.answer = pick.answer;
        frame.asked.clear();
        pickSize(pick.percent);
        ASSERT_EQ(frame.asked.size(), 1u) << "the host was not asked for the new size";
        EXPECT_EQ(frame.asked[0].getWidth(), pick.width);
        EXPECT_EQ(frame.asked[0].getHeight(), pick.height);
        EXPECT_TRUE(editorWindowIs(pick.width, pick.height));
        const xcb_rectangle_t host = frameOf(user->connection(), frame.window);
        EXPECT_EQ(host.width, pick.width) << "the host's window kept its size";
        EXPECT_EQ(host.height, pick.height);
        EXPECT_DOUBLE_EQ(driver->mainWindow()->getVisualScale(), pick.scale);
        ViewRect size {};
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), pick.width);
        moveSettingsOffTheHost();
        ASSERT_TRUE(driver->waitUntilDrawn());
        const CHeadlessFramebuffer shot = grabHost("size-picked-" + std::to_string(std::lround(pick.scale * 100)));
        ASSERT_EQ(shot.width, pick.width);
        ASSERT_EQ(shot.height, pick.height);
        expectEditorDrawn(shot);
    }
}

// Every size the settings offer, stored as the size selector stores it, takes effect in the
// open editor at once: the host is asked for the size of the editor's units at that scale and
// the editor fills it, drawn in full; with a host that answers inside resizeView and with one
// that answers from its loop.
TEST_F(EditorHostSize, EverySizeTakesEffectWhileTheEditorIsOpen)
{
    open();
    const struct {
        const char* stored;
        double scale;
        std::int32_t width, height;
    } sizes[] = { { "0.8000", 0.8, 384, 154 },  { "0.9000", 0.9, 432, 173 },  { "1.1000", 1.1, 528, 211 },
                  { "1.2500", 1.25, 600, 240 }, { "1.5000", 1.5, 720, 288 }, { "1.7500", 1.75, 840, 336 },
                  { "1.0000", 1.0, 480, 192 } };
    for (const auto answer : { CResizingFrame::EAnswer::kInside, CResizingFrame::EAnswer::kFromLoop }) {
        const bool inside = answer == CResizingFrame::EAnswer::kInside;
        SCOPED_TRACE(inside ? "answered inside resizeView" : "answered from the host's loop");
        frame.answer = answer;
        frame.asked.clear();
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.stored);
            writeAppDataString(appDataLocal, CString("ui-scale"), CString(size.stored), nullptr);
            EXPECT_TRUE(editorWindowIs(size.width, size.height));
            ASSERT_FALSE(frame.asked.empty());
            EXPECT_EQ(frame.asked.back().getWidth(), size.width);
            EXPECT_EQ(frame.asked.back().getHeight(), size.height);
            EXPECT_DOUBLE_EQ(driver->mainWindow()->getVisualScale(), size.scale);
            const CHeadlessFramebuffer shot
                = grabHost(std::string("size-at-") + size.stored + (inside ? "" : "-from-loop"));
            ASSERT_EQ(shot.width, size.width);
            ASSERT_EQ(shot.height, size.height);
            expectEditorDrawn(shot);
        }
        EXPECT_EQ(frame.asked.size(), std::size(sizes));
    }
}

// Memory that runs out as the editor is laid out anew at the size the host gave, with the
// settings window open beside the main one, at one allocation after another: the user reads
// once, in the layout's words, that parts of the editor keep their last place, never again for
// another window, size or failure. The editor goes on through every failure (a window whose
// tiles memory ran out for is painted again at its next size) and, with memory back, takes its
// size in full.
TEST_F(EditorHostSize, ALayoutShortOfMemoryAtNewSizesIsSaidOnce)
{
    open();
    ASSERT_NE(driver->openSettings().root, nullptr) << "the settings window did not open";
    frame.answer = CResizingFrame::EAnswer::kHeld;
    const auto ask = [&](const char* stored) {
        const std::size_t before = frame.asked.size();
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(stored), nullptr);
        return driver->runUntil("the host to be asked for the size", [&] { return frame.asked.size() > before; });
    };
    const auto give = [&] {
        ViewRect size = frame.held;
        return view->onSize(&size);
    };
    const char* const scales[] = { "1.2500", "1.0000" };
    ASSERT_TRUE(ask(scales[0]));
    tresult taken = kResultFalse;
    const std::uint64_t count = allocationsOf([&] { taken = give(); });
    ASSERT_EQ(taken, kResultTrue);
    CLogCapture log;
    std::size_t next = 1;
    for (const std::uint64_t n : failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        ASSERT_TRUE(ask(scales[next]));
        next ^= 1;
        CAllocationFailure failure(n, false);
        give();
    }
    EXPECT_EQ(log.count("keep their last place"), 1) << "of " << count << " allocations failing in turn";
    ASSERT_TRUE(ask(scales[next]));
    EXPECT_EQ(give(), kResultTrue);
    EXPECT_TRUE(driver->waitUntilDrawn());
    expectEditorDrawn(grabHost("size-after-layout-shortage"));
}

// A host that refuses: the editor stays as it was and says so; it opens at the new size the
// next time.
TEST_F(EditorHostSize, ARefusedSizeAppliesAtTheNextOpening)
{
    frame.answer = CResizingFrame::EAnswer::kRefused;
    open();
    pickSize("80%");
    ASSERT_EQ(frame.asked.size(), 1u);
    EXPECT_EQ(driver->mainWindow()->getVisualScale(), 1.0);
    const xcb_rectangle_t editor = editorWindow();
    EXPECT_EQ(editor.width, 480);
    EXPECT_EQ(editor.height, 192);
    ViewRect size {};
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 480);
    const CView* statusLine = driver->viewAt("ui.main-window.status-strip.status-line.hint");
    ASSERT_NE(statusLine, nullptr);
    EXPECT_TRUE(driver->runUntil("the status line to say when the size applies", [&] {
        return str(statusLine->getAttrString("title")).find("applies when the editor opens again") != std::string::npos;
    })) << str(statusLine->getAttrString("title"));
    grabHost("size-refused-after");

    removeEditor(*view);
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 384);
    EXPECT_EQ(size.getHeight(), 154);
    xcb_destroy_window(user->connection(), frame.window);
    open();
    EXPECT_DOUBLE_EQ(driver->mainWindow()->getVisualScale(), 0.8);
    const xcb_rectangle_t reopened = editorWindow();
    EXPECT_EQ(reopened.width, 384);
    EXPECT_EQ(reopened.height, 154);
    grabHost("size-refused-reopened");
    EXPECT_EQ(frame.asked.size(), 1u) << "nothing more to ask";
}

// A size stored after the host asked the editor's size and before it opens the editor
// (picked in another instance's editor meanwhile): the editor opens at the size the host made
// room for, then asks the host for the new one, as for a size picked while it is open.
TEST_F(EditorHostSize, ASizeStoredBeforeTheEditorOpensIsAskedOfTheHost)
{
    frame.window = parentFor(*view); // of the size the editor says now: 480x192
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.5"), nullptr);
    ASSERT_EQ(view->attached(handleOf(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(driver->runUntil("the host asked for the stored size", [&] { return !frame.asked.empty(); }))
        << "the editor did not ask the host for the size stored before it opened";
    EXPECT_TRUE(editorWindowIs(720, 288));
    const CHeadlessFramebuffer shot = grabHost("size-stored-before-opening");
    ASSERT_EQ(shot.width, 720) << "the host's window kept the size it had before the editor opened";
    ASSERT_EQ(shot.height, 288);
    expectEditorDrawn(shot);
    ASSERT_EQ(frame.asked.size(), 1u);
    EXPECT_EQ(frame.asked[0].getWidth(), 720);
    EXPECT_EQ(frame.asked[0].getHeight(), 288);
}

// A damaged "ui-scale" (shared by every instance, and set right only from inside the editor)
// opens the editor at the nearest size the selector offers, drawn in full; text that is no
// number opens it at 100 %.
TEST_F(EditorHostSize, ADamagedSettingOpensTheEditorAtAClampedSize)
{
    const struct {
        const char* stored;
        std::int32_t width, height;
    } cases[] = { { "100", 840, 336 }, { "1e9", 840, 336 }, { "30", 840, 336 },  { "1e-9", 384, 154 },
                  { "nan", 480, 192 }, { "-2", 480, 192 },  { "\x01\xff\xfe\x80", 480, 192 } };
    EXPECT_EQ(view->release(), 0u);
    view = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeAppDataString(appDataLocal, CString("ui-scale"), CString(c.stored), nullptr);
        view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ViewRect size {};
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), c.width);
        EXPECT_EQ(size.getHeight(), c.height);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        driver.emplace(*user, hostLoop, *view);
        frame.window = parentFor(*view);
        ASSERT_EQ(view->attached(handleOf(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_TRUE(editorWindowIs(c.width, c.height)) << "the editor's window is not of the clamped size";
        if (c.width != 480)
            expectEditorDrawn(grabHost(std::string("size-damaged-") + (c.width > 480 ? "large" : "small")));
        removeEditor(*view);
        EXPECT_EQ(view->release(), 0u);
        view = nullptr;
        xcb_destroy_window(user->connection(), frame.window);
    }
    EXPECT_TRUE(frame.asked.empty()) << "the editor opened at its size and kept it";
}

// A view that cannot get the memory to draw: the host's loop goes on, the failure is said once
// (a fault that comes back fills no log), and the editor around it is drawn as before.
class CViewOutOfMemory final : public CPlatformView {
public:
    void drawRect(const CPlatformRect&) override
    {
        ++draws;
        throw std::bad_alloc();
    }
    int draws = 0;
};

TEST_F(EditorHostSize, AViewThatRunsOutOfMemoryDrawsNothing)
{
    CLogCapture log;
    open();
    CPlatformView* content = driver->mainWindow()->getContentView();
    ASSERT_NE(content, nullptr);
    CViewOutOfMemory failing;
    failing.initWithFrame({ 10.0, 10.0, 40.0, 40.0 });
    content->addSubview(failing);
    for (int pass = 0; pass < 4; ++pass) {
        failing.setNeedsDisplay(true);
        EXPECT_TRUE(driver->runUntil("a draw of the view", [&] { return failing.draws > pass; }));
    }
    EXPECT_EQ(log.count("A part of the editor's window shows an older picture: memory ran out while it was drawn."), 1)
        << "four failed draws were to be said once";
    failing.removeFromSuperview();
    // The editor draws in full again, all of it.
    content->setNeedsDisplay(true);
    driver->settle();
    expectEditorDrawn(grabHost("size-after-failed-draw"));
}

// A timer of the editor's thread that runs out of memory: the host's loop goes on, the other
// timers and the drawing too, and the failure is logged.
TEST_F(EditorHostSize, ATimerThatRunsOutOfMemoryLeavesTheLoopRunning)
{
    CLogCapture log;
    open();
    CRunLoop* loop = CRunLoop::current();
    ASSERT_NE(loop, nullptr);
    struct CTicks {
        int failing = 0, working = 0;
    } ticks;
    CRunLoopTimerRef failingTimer = 0, workingTimer = 0;
    ASSERT_EQ(loop->installTimer(0.0, 0.01, [](CRunLoopTimerRef, void* context) {
        ++static_cast<CTicks*>(context)->failing;
        throw std::bad_alloc();
    }, &ticks, failingTimer), 0);
    ASSERT_EQ(loop->installTimer(0.0, 0.01, [](CRunLoopTimerRef, void* context) {
        ++static_cast<CTicks*>(context)->working;
    }, &ticks, workingTimer), 0);
    EXPECT_TRUE(driver->runUntil("four ticks of each timer", [&] { return ticks.failing >= 4 && ticks.working >= 4; }));
    loop->removeTimer(failingTimer);
    loop->removeTimer(workingTimer);
    EXPECT_EQ(log.count("An update or input of the editor was left undone: memory ran out while it was handled. "
                        "The editor goes on with the next one."),
              1)
        << "a fault that came back " << ticks.failing << " times was to be said once";
    expectEditorDrawn(grabHost("size-after-failed-timer"));
}

} // namespace
} // namespace zel::test
