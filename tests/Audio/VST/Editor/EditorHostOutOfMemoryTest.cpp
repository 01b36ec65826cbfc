// Memory that runs out while a host opens the editor or the editor opens a window: each
// allocation of the path fails in turn (alone, or with all after it, as when the heap is
// exhausted); the host goes on running, the editor or the window is refused with a line in
// the log, and the next try, with memory back, opens as usual.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "Platform/X11/X11TestSupport.h"

#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Core/AttrValue.h"
#include "Core/Error.h"
#include "Core/String.h"
#include "Platform/X11/X11Platform.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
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
            const CUserLogCapture log;
            {
                CAllocationFailure failure(n, andLater);
                result = attach(*view, parent);
            }
            if (result == kResultOk) {
                EXPECT_EQ(view->removed(), kResultOk);
            } else {
                EXPECT_EQ(result, kResultFalse);
                // With every later allocation failing, the log's own copy of a line fails too.
                // The first line says that the editor does not open, whatever was met before.
                if (!andLater) {
                    ASSERT_FALSE(log.lines().empty()) << "the log says why";
                    const std::string first = log.lines().front();
                    EXPECT_TRUE(first.rfind("The editor cannot open: ", 0) == 0
                                || first.rfind("The editor does not open: ", 0) == 0)
                        << first;
                }
            }
        }
    }
    EXPECT_EQ(attach(*view, parent), kResultOk) << "memory back, the editor opens";
    EXPECT_TRUE(CEditorDriver(*user, hostLoop, *view).waitUntilDrawn());
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// The buttons of the top bar, as a click runs them: the window opens, or, when memory runs
// out while it is made, it does not and the log says why; a click that closes it without
// memory leaves it closed or closable; the editor and the host go on, and with memory back
// the window opens.
TEST_F(EditorHostOutOfMemory, AWindowThatRunsOutOfMemoryDoesNotOpen)
{
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(handleOf(parentFor(*view)), kPlatformTypeX11EmbedWindowID), kResultOk);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    auto* shared = dynamic_cast<CWindowSharedData*>(
        static_cast<CAudioWrapperVST3Editor&>(*view).getUIRoot()->findObjectByPath(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    struct Window {
        const char* button;
        const char* tag;
        const char* title;
    };
    for (const Window& window :
         { Window { "ui.main-window.preset-manager-button", "ui:win-preset-manager", "Preset Manager" },
           Window { "ui.main-window.settings-button", "ui:win-settings", "Settings" } }) {
        SCOPED_TRACE(window.tag);
        CView* button = viewOf(*view, window.button);
        ASSERT_NE(button, nullptr);
        // The click's event, made before memory runs out; a click's command hands an error on
        // to the log, as a refused toggle does here.
        const CString event("popup-toggle");
        CAttrMap params;
        params.getOrAdd("popup-tag").setString(CString(window.tag));
        CError* refusal = nullptr;
        const auto toggle = [&] { refusal = button->runEvent(event, params); };
        const auto logRefusal = [&] {
            if (refusal) {
                logErrors("The editor did not finish a click; it goes on with what comes next.", *refusal);
                destroyError(refusal);
                refusal = nullptr;
            }
        };
        const auto isOpen = [&] { return windowOpenedBy(*button) != nullptr; };
        // Closing is finished on the editor's loop; the next opening waits for it.
        const auto closeWindow = [&] {
            if (isOpen()) {
                toggle();
                logRefusal();
            }
            return driver.runUntil("the window to close", [&] { return !isOpen(); });
        };
        // With memory back, the click opens the window (a request may wait for the last
        // closing to finish): nothing the failed click left behind stands in the way.
        const auto open = [&] {
            toggle();
            logRefusal();
            return driver.runUntil("the window to open", isOpen);
        };
        const std::uint64_t openings = allocationsOf(toggle);
        logRefusal();
        ASSERT_TRUE(isOpen()) << "the window did not open";
        const std::uint64_t closings = allocationsOf(toggle);
        logRefusal();
        ASSERT_TRUE(closeWindow());
        for (const bool andLater : { false, true }) {
            for (const std::uint64_t n : failingAllocations(openings)) {
                SCOPED_TRACE(testing::Message() << "opening, allocation " << n << (andLater ? " and later" : " alone"));
                const CUserLogCapture log;
                const std::int32_t popupsBefore = shared->popupCounter;
                {
                    CAllocationFailure failure(n, andLater);
                    toggle();
                }
                logRefusal();
                // Once the view has taken the click up (it numbers the popup it asks for), a
                // refusal is logged; a failure in the event's dispatch before it drops the
                // click unsaid, and the next click works.
                const bool takenUp = shared->popupCounter != popupsBefore;
                if (!isOpen() && takenUp && !andLater) {
                    // In the user's words first: the window by the title the user knows, or the
                    // click that did not finish; the template's name and what the making met
                    // (a layout short of memory) follow.
                    ASSERT_FALSE(log.lines().empty()) << "the log says why";
                    const std::string first = log.lines().front();
                    const std::string refused = "The window \"" + std::string(window.title) + "\" does not open: ";
                    EXPECT_TRUE(first.rfind(refused, 0) == 0
                                || first.rfind("The editor did not finish a click; ", 0) == 0)
                        << first;
                }
                ASSERT_TRUE(closeWindow());
                ASSERT_TRUE(open()) << "memory back, the window opens";
                ASSERT_TRUE(closeWindow());
            }
            for (const std::uint64_t n : failingAllocations(closings)) {
                SCOPED_TRACE(testing::Message() << "closing, allocation " << n << (andLater ? " and later" : " alone"));
                ASSERT_TRUE(open());
                // A click's event comes through the run loop, which stops what it throws.
                try {
                    CAllocationFailure failure(n, andLater);
                    toggle();
                } catch (const std::bad_alloc&) {
                }
                logRefusal();
                ASSERT_TRUE(closeWindow()) << "memory back, the window closes";
            }
        }
    }
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// Painting, closing and starting the render threads, each with memory or threads running out
// at one allocation or start after another: a paint that lacked memory is made up by the next
// ones on the editor's loop (the window then looks as it did), a closing that lacked memory
// still closes, and an editor whose render threads cannot start draws on the host's thread.
TEST_F(EditorHostOutOfMemory, PaintsClosingsAndThreadStartsThatFailAreMadeUp)
{
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    const xcb_window_t parent = parentFor(*view);
    const auto attach = [&] { return view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID); };
    // Without render threads every tile is drawn on this thread, where its allocations fail.
    auto noThreads = std::make_unique<CThreadStartFailure>(0, true);
    ASSERT_EQ(attach(), kResultOk);
    CEditorDriver driver(*user, hostLoop, *view);
    ASSERT_TRUE(driver.waitUntilDrawn());
    const xcb_rectangle_t size = frameOf(user->connection(), parent);
    // The back end goes with the last editor and comes with the next.
    const auto platform = []() -> CX11Platform& { return dynamic_cast<CX11Platform&>(CPlatform::get()); };
    const auto paintAll = [&] {
        CWindowRenderer* renderer = static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer();
        renderer->getRootViewOfWindow()->invalidate();
        renderer->getContentView()->setNeedsDisplay(true);
        platform().displayIfNeeded();
    };
    const auto grab = [&](CHeadlessFramebuffer& shot) {
        platform().sync();
        return user->grab(parent, 0, 0, size.width, size.height, shot);
    };
    CHeadlessFramebuffer reference;
    paintAll();
    ASSERT_TRUE(grab(reference));
    // The editor's loop makes up what a paint left out; the window shows all of it again.
    const auto showsAllAgain = [&] {
        CHeadlessFramebuffer shot;
        return driver.runUntil("the whole editor to show again",
                               [&] { return grab(shot) && shot.rgbx == reference.rgbx; });
    };

    const std::uint64_t paints = allocationsOf(paintAll);
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(paints)) {
            SCOPED_TRACE(testing::Message() << "paint, allocation " << n << (andLater ? " and later" : " alone"));
            {
                CAllocationFailure failure(n, andLater);
                paintAll();
            }
            ASSERT_TRUE(showsAllAgain());
        }
    }
    noThreads.reset();

    const std::uint64_t closings = allocationsOf([&] { EXPECT_EQ(view->removed(), kResultOk); });
    for (const bool andLater : { false, true }) {
        for (const std::uint64_t n : failingAllocations(closings)) {
            SCOPED_TRACE(testing::Message() << "closing, allocation " << n << (andLater ? " and later" : " alone"));
            ASSERT_EQ(attach(), kResultOk);
            CAllocationFailure failure(n, andLater);
            EXPECT_EQ(view->removed(), kResultOk);
        }
    }

    for (const bool andLater : { false, true }) {
        for (std::uint32_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(testing::Message() << "thread start " << n << (andLater ? " and later" : " alone"));
            {
                CThreadStartFailure failure(n, andLater);
                ASSERT_EQ(attach(), kResultOk);
                paintAll();
            }
            ASSERT_TRUE(showsAllAgain());
            EXPECT_EQ(view->removed(), kResultOk);
        }
    }
    EXPECT_EQ(view->release(), 0u);
}

} // namespace
} // namespace zel::test
