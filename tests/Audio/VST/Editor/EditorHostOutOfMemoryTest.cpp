// Memory that runs out while a host opens the editor or the editor opens a window: each
// allocation of the path fails in turn (alone, or with all after it, as when the heap is
// exhausted); the host goes on running, the editor or the window is refused with a line in
// the log, and the next try, with memory back, opens as usual.

#include "EditorDriver.h"
#include "EditorHostFixture.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/AttrValue.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowSharedData.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zel::test {
namespace {

class EditorHostOutOfMemory : public CEditorHostTest {
protected:
    void SetUp() override
    {
        CEditorHostTest::SetUp();
        if (!server)
            return;
        controller = makeController(handler);
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        if (controller)
            endController(controller);
    }

    IEditController* controller = nullptr;
    CTestRunLoop hostLoop;
    CTestFrame frame { &hostLoop };
};

TEST_F(EditorHostOutOfMemory, AttachedRefusesTheEditorWhenMemoryRunsOut)
{
    const auto attach = [&](IPlugView& view, xcb_window_t parent) {
        return view.attached(handleOf(parent), kPlatformTypeX11EmbedWindowID);
    };
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    const xcb_window_t parent = parentFor(*view);
    tresult result = kResultFalse;
    const std::uint64_t count = allocationsOf([&] { result = attach(*view, parent); });
    ASSERT_EQ(result, kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (andLater ? " and later" : " alone"));
            CLogCapture log;
            {
                CAllocationFailure failure(n, andLater);
                result = attach(*view, parent);
            }
            if (result == kResultOk) {
                EXPECT_EQ(view->removed(), kResultOk);
            } else {
                EXPECT_EQ(result, kResultFalse);
                // With every later allocation failing, the log's own copy of a line fails too.
                if (!andLater) {
                    EXPECT_FALSE(log.lines().empty()) << "the log says why";
                }
            }
        }
    }
    EXPECT_EQ(attach(*view, parent), kResultOk) << "memory back, the editor opens";
    EXPECT_TRUE(CEditorDriver(*user, hostLoop, *view).waitUntilDrawn());
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// The preset manager's button, as a click runs it: the window opens, or, when memory runs
// out while it is made, it does not and the log says why; the editor and the host go on, and
// with memory back the window opens.
TEST_F(EditorHostOutOfMemory, AWindowThatRunsOutOfMemoryDoesNotOpen)
{
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(handleOf(parentFor(*view)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    CView* button = viewOf(*view, "ui.main-window.preset-manager-button");
    ASSERT_NE(button, nullptr);
    auto* shared = dynamic_cast<CWindowSharedData*>(
        static_cast<CAudioWrapperVST3Editor&>(*view).getUIRoot()->findObjectByPath(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    // The click's event, made before memory runs out; a click's command hands an error on to
    // the log, as a refused toggle does here.
    const CString event("popup-toggle");
    CAttrMap params;
    params.getOrAdd("popup-tag").setString(CString("ui:win-preset-manager"));
    CError* refusal = nullptr;
    const auto toggle = [&] { refusal = button->runEvent(event, params); };
    const auto logRefusal = [&] {
        if (refusal) {
            logErrors(*refusal);
            destroyError(refusal);
            refusal = nullptr;
        }
    };
    // Closing is finished on the editor's loop; the next opening waits for it.
    const auto closeWindow = [&] {
        if (windowOpenedBy(*button)) {
            toggle();
            logRefusal();
        }
        return driver.runUntil("the preset manager to close", [&] { return !windowOpenedBy(*button); });
    };
    const std::uint64_t count = allocationsOf(toggle);
    logRefusal();
    ASSERT_NE(windowOpenedBy(*button), nullptr) << "the preset manager did not open";
    ASSERT_TRUE(closeWindow());
    // With memory back, the click opens the window (a request may wait for the last closing
    // to finish): nothing the failed click left behind stands in the way.
    const auto opensAgain = [&] {
        toggle();
        logRefusal();
        return driver.runUntil("the preset manager to open", [&] { return windowOpenedBy(*button); }) && closeWindow();
    };
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(count)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (andLater ? " and later" : " alone"));
            CLogCapture log;
            const std::int32_t popupsBefore = shared->popupCounter;
            {
                CAllocationFailure failure(n, andLater);
                toggle();
            }
            logRefusal();
            // Once the view has taken the click up (it numbers the popup it asks for), a
            // refusal is logged; a failure in the event's dispatch before it drops the click
            // unsaid, and the next click works.
            const bool takenUp = shared->popupCounter != popupsBefore;
            if (!windowOpenedBy(*button) && takenUp && !andLater) {
                EXPECT_FALSE(log.lines().empty()) << "the log says why";
            }
            ASSERT_TRUE(closeWindow());
            ASSERT_TRUE(opensAgain()) << "memory back, the window opens";
        }
    }
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

} // namespace
} // namespace zel::test
