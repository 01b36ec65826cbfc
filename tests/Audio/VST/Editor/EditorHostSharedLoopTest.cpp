// Two instances' editors open at once in a host whose run loop refuses a descriptor that is
// watched already: both open, both take the user's clicks, and either may close first.

#include "EditorDriver.h"
#include "EditorHostFixture.h"

#include "Audio/VST/VstControllerInterfaces.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <string>

namespace zel::test {
namespace {

// A host's run loop as one of its frames hands it out: every frame's registrations go to one
// registry, which refuses a descriptor that any frame watches already.
class CDuplicateRefusingLoop final : public CTestOwned<linux_host::IRunLoop> {
public:
    explicit CDuplicateRefusingLoop(CTestRunLoop& registry) : registry(registry) {}

    tresult registerEventHandler(linux_host::IEventHandler* handler, linux_host::FileDescriptor fd) override
    {
        // Every loop built on the same registry checks that registry's watches, so a descriptor
        // watched through either frame is refused through the other.
        const bool watched = std::any_of(registry.watches.begin(), registry.watches.end(),
                                         [fd](const CTestRunLoop::CWatch& watch) { return watch.fd == fd; });
        // A refusal returns kInvalidArgument and leaves the registry unchanged; a descriptor not
        // yet watched is registered as the registry itself does it.
        return watched ? kInvalidArgument : registry.registerEventHandler(handler, fd);
    }
    tresult unregisterEventHandler(linux_host::IEventHandler* handler) override
    {
        return registry.unregisterEventHandler(handler);
    }
    tresult registerTimer(linux_host::ITimerHandler* handler, linux_host::TimerInterval milliseconds) override
    {
        return registry.registerTimer(handler, milliseconds);
    }
    tresult unregisterTimer(linux_host::ITimerHandler* handler) override { return registry.unregisterTimer(handler); }

private:
    CTestRunLoop& registry;
};

// Finds the parameter by its title rather than by a fixed id; ParamID(-1) stands for no parameter
// titled Residue.
ParamID residueParameter(IEditController& controller)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info {};
        if (controller.getParameterInfo(i, info) == kResultOk && std::u16string(info.title) == u"Residue")
            return info.id;
    }
    return ParamID(-1);
}

class EditorHostSharedLoop : public CEditorHostTest {
protected:
    // One instance with its editor in a host window of its own.
    struct CInstance {
        IEditController* controller = nullptr;
        IPlugView* view = nullptr;
        xcb_window_t parent = 0;
    };

    // The host closes an editor and destroys its window.
    void close(CInstance& instance)
    {
        // The editor is removed before its view is released, and the release must drop the last
        // reference (0) before the controller is ended.
        removeEditor(*instance.view);
        EXPECT_EQ(instance.view->release(), 0u);
        endController(instance.controller);
        // The sync makes the server handle the destruction before the next assertion reads the
        // tree or the registry.
        xcb_destroy_window(user->connection(), instance.parent);
        user->sync();
        // Resetting clears the pointers, so the closed instance is not touched again.
        instance = {};
    }

    // A click on the residue switch of an open editor reaches its instance.
    void expectClickTakes(CInstance& instance, CTestRunLoop& registry)
    {
        const ParamID residue = residueParameter(*instance.controller);
        // The value before the click is kept: any change after it counts as the click taken,
        // whichever way the switch went.
        const double before = instance.controller->getParamNormalized(residue);
        CEditorDriver driver(*user, registry, *instance.view);
        driver.clickAt(driver.centreOf("ui.main-window.clipper-panel.residue"));
        EXPECT_TRUE(driver.runUntil("the click to switch Residue",
                                    [&] { return instance.controller->getParamNormalized(residue) != before; }));
    }
};

TEST_F(EditorHostSharedLoop, TwoEditorsOpenAtOnceAndCloseInEitherOrder)
{
    // Four runs: one loop object or one per frame, each with either editor closing first.
    for (const bool loopPerFrame : { false, true }) {
        for (const int firstClosed : { 0, 1 }) {
            SCOPED_TRACE(std::string(loopPerFrame ? "a loop per frame" : "one loop for both frames")
                         + (firstClosed == 0 ? ", the first closes first" : ", the second closes first"));
            CTestRunLoop registry;
            // Both loops forward to the one registry, so the registry sees what both frames
            // registered.
            CDuplicateRefusingLoop loops[2] { CDuplicateRefusingLoop(registry), CDuplicateRefusingLoop(registry) };
            // With loopPerFrame false, both frames hand out loops[0].
            CTestFrame frames[2] { CTestFrame(&loops[0]), CTestFrame(&loops[loopPerFrame ? 1 : 0]) };
            std::array<CInstance, 2> instances;
            for (int i = 0; i < 2; ++i) {
                CInstance& instance = instances[i];
                instance.controller = makeController(handler);
                ASSERT_NE(instance.controller, nullptr);
                instance.view = instance.controller->createView("editor");
                ASSERT_NE(instance.view, nullptr);
                // The frame is set before attached, so the editor can reach the run loop through
                // the frame when it opens.
                instance.view->setFrame(&frames[i]);
                instance.parent = parentFor(*instance.view);
                ASSERT_EQ(instance.view->attached(handleOf(instance.parent), kPlatformTypeX11EmbedWindowID), kResultOk)
                    << "editor " << i;
            }
            // One watch in every run: the second editor's registration of the same descriptor is
            // refused, so both editors must get their events through that one watch.
            EXPECT_EQ(registry.watches.size(), 1u);
            // One timer per distinct loop handed out: two with a loop per frame, one when both
            // frames share loops[0].
            EXPECT_EQ(registry.timers.size(), loopPerFrame ? 2u : 1u);
            for (const CInstance& instance : instances) {
                EXPECT_TRUE(CEditorDriver(*user, registry, *instance.view).waitUntilDrawn());
                EXPECT_EQ(childrenOf(user->connection(), instance.parent).size(), 1u);
            }

            close(instances[firstClosed]);
            CInstance& remaining = instances[1 - firstClosed];
            // Closing either editor first must leave the shared watch in place for the other.
            EXPECT_EQ(registry.watches.size(), 1u) << "the remaining editor's events are still watched";
            EXPECT_EQ(registry.timers.size(), 1u);
            expectClickTakes(remaining, registry);

            close(remaining);
            EXPECT_TRUE(registry.watches.empty());
            EXPECT_TRUE(registry.timers.empty());
            // The platform is no longer installed once the last editor is closed.
            EXPECT_FALSE(CPlatform::isInstalled());
        }
    }
}

} // namespace
} // namespace zel::test
