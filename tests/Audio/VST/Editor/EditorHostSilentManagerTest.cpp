// The editor's dialogs under a window manager that says it tells the frame it will put around a
// window (_NET_REQUEST_FRAME_EXTENTS) but tells it late, as a slow, busy or not quite compliant
// one does: the host's thread never waits for it. A dialog shows at once, asking to be shown
// right after asking for its frame, placed with the frame the manager put around the last one
// (or around the host's window), and is placed again when the manager tells its frame: beside
// the editor, wholly on the screen, clear of the other dialogs.

#include "EditorDriver.h"
#include "OpenEditorFixture.h"
#include "Platform/X11/SilentWindowManager.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

// What the manager puts around each window: left, right, top and bottom.
constexpr std::uint32_t kFrameLeft = 4;
constexpr std::uint32_t kFrameRight = 4;
constexpr std::uint32_t kFrameTop = 28;
constexpr std::uint32_t kFrameBottom = 4;

// How soon after asking for its frame a dialog asks to be shown. A dialog that waits for the
// frame loses a second there, the host frozen all the while; one that does not asks after a few
// round trips to the server, under a tenth of a second on a loaded machine under a sanitizer.
constexpr std::chrono::milliseconds kShownAtOnce { 400 };

// The editor opens under the silent manager (the run without openbox).
class EditorHostSilentManager : public COpenEditorTest {
protected:
    // Room for two dialogs beside the editor.
    EditorHostSilentManager() { screenSize = "1600x1000x24"; }

    void beforeEditorOpens() override
    {
        manager = std::make_unique<CSilentWindowManager>(server->name());
        ASSERT_TRUE(manager->started()) << manager->why();
    }

    // The dialog's window with the manager's frame around it, on the screen.
    xcb_rectangle_t framed(const COpenedWindow& dialog) const
    {
        const xcb_rectangle_t window = driver->screenRectOf(dialog.native);
        return { std::int16_t(window.x - kFrameLeft), std::int16_t(window.y - kFrameTop),
                 std::uint16_t(window.width + kFrameLeft + kFrameRight),
                 std::uint16_t(window.height + kFrameTop + kFrameBottom) };
    }
    // Framed, wholly on the screen, clear of the editor and of the other windows given.
    ::testing::AssertionResult placedRight(const COpenedWindow& dialog, const std::vector<xcb_rectangle_t>& others)
    {
        const xcb_rectangle_t frame = framed(dialog);
        const xcb_rectangle_t screen = frameOf(user->connection(), user->root());
        if (frame.x < screen.x || frame.y < screen.y || frame.x + frame.width > screen.width
            || frame.y + frame.height > screen.height)
            return ::testing::AssertionFailure() << "off the screen at " << frame.x << "," << frame.y;
        if (overlap(frame, driver->screenRectOf(parent)))
            return ::testing::AssertionFailure() << "over the editor at " << frame.x << "," << frame.y;
        for (const xcb_rectangle_t& other : others) {
            if (overlap(frame, other))
                return ::testing::AssertionFailure() << "over another dialog at " << frame.x << "," << frame.y;
        }
        return ::testing::AssertionSuccess();
    }

    // The dialog asked to be shown at once after asking for its frame, without waiting for it.
    ::testing::AssertionResult shownAtOnce(const COpenedWindow& dialog)
    {
        const auto after = manager->mappedAfterFrameRequest(dialog.native);
        if (!after)
            return ::testing::AssertionFailure() << "it did not ask for its frame before it asked to be shown";
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(*after);
        if (waited > kShownAtOnce)
            return ::testing::AssertionFailure() << "it asked to be shown " << waited.count()
                                                 << " ms after asking for its frame";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<CSilentWindowManager> manager;
};

// The settings window shows while the manager has not told its frame; when it does, the window
// is placed again with it. The preset manager then comes with that frame at once, placed right
// before its own is told, and stays when it is.
TEST_P(EditorHostSilentManager, ADialogShowsBeforeTheManagerTellsItsFrameAndIsPlacedWithItOnceItDoes)
{
    const COpenedWindow settings = driver->openSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(manager->unansweredRequests(), std::vector<xcb_window_t> { settings.native })
        << "the settings window is shown before the manager told its frame";
    EXPECT_TRUE(shownAtOnce(settings)) << "the settings window";
    manager->answerRequests(kFrameLeft, kFrameRight, kFrameTop, kFrameBottom);
    EXPECT_TRUE(driver->runUntil("the settings window placed with its frame", [&] { return placedRight(settings, {}); }))
        << placedRight(settings, {}).message();

    const COpenedWindow presets = driver->openFrom("ui.main-window.preset-manager-button");
    ASSERT_TRUE(presets);
    EXPECT_EQ(manager->unansweredRequests(), std::vector<xcb_window_t> { presets.native })
        << "the preset manager is shown before the manager told its frame";
    EXPECT_TRUE(shownAtOnce(presets)) << "the preset manager";
    EXPECT_TRUE(placedRight(presets, { framed(settings) }));
    const xcb_rectangle_t before = driver->screenRectOf(presets.native);
    manager->answerRequests(kFrameLeft, kFrameRight, kFrameTop, kFrameBottom);
    driver->settle();
    const xcb_rectangle_t after = driver->screenRectOf(presets.native);
    EXPECT_EQ(std::make_pair(after.x, after.y), std::make_pair(before.x, before.y))
        << "the preset manager moved, though placed with its frame";
    EXPECT_TRUE(placedRight(settings, { framed(presets) }));
}

INSTANTIATE_TEST_SUITE_P(, EditorHostSilentManager, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "WithASilentWindowManager"; });

} // namespace
} // namespace zel::test
