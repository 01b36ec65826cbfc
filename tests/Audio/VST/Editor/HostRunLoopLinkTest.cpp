// The link between a client and the host's run loop: what it registers, that stopping it
// (even from inside a call of the host) silences the client, and what a refusal leaves; and
// where an editor finds the host's loop.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "EditorTestSupport.h"

#include "Audio/VST/VstHostRunLoop.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

class CCountingClient final : public CHostRunLoopClient {
public:
    void onHostTimer() override
    {
        ++timerCalls;
        if (stopOnTimer)
            link->stop();
    }
    void onHostDescriptor(linux_host::FileDescriptor fd) override { descriptors.push_back(fd); }

    int timerCalls = 0;
    std::vector<int> descriptors;
    bool stopOnTimer = false;
    CHostRunLoopLink* link = nullptr;
};

TEST(HostRunLoopLink, RegistersOneTimerAndOneDescriptorUntilStopped)
{
    CTestRunLoop host;
    CCountingClient client;
    CHostRunLoopLink link;
    EXPECT_FALSE(link.watchDescriptor(7)); // only while running
    ASSERT_TRUE(link.start(host, client, 15));
    EXPECT_FALSE(link.start(host, client, 15)); // once only
    ASSERT_TRUE(link.watchDescriptor(7));
    EXPECT_FALSE(link.watchDescriptor(8));
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0].milliseconds, 15u);
    ASSERT_EQ(host.watches.size(), 1u);
    EXPECT_EQ(host.watches[0].fd, 7);
    EXPECT_EQ(host.references, 2);

    host.fire();
    host.fire();
    EXPECT_EQ(client.timerCalls, 2);
    EXPECT_EQ(client.descriptors, (std::vector<int> { 7, 7 }));
    ASSERT_TRUE(link.setTimerInterval(40));
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0].milliseconds, 40u);

    // A host that still holds a handler after the stop reaches one that does nothing.
    linux_host::ITimerHandler* kept = host.timers[0].handler;
    kept->addRef();
    link.stop();
    EXPECT_FALSE(link.isRunning());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.watches.empty());
    EXPECT_EQ(host.references, 1);
    kept->onTimer();
    EXPECT_EQ(client.timerCalls, 2);
    EXPECT_EQ(kept->release(), 0u);
}

TEST(HostRunLoopLink, StopsFromInsideItsOwnTimerCall)
{
    CTestRunLoop host;
    CCountingClient client;
    CHostRunLoopLink link;
    client.link = &link;
    client.stopOnTimer = true;
    ASSERT_TRUE(link.start(host, client, 10));
    EXPECT_TRUE(host.watches.empty()); // no descriptor, no event handler
    host.fire();
    EXPECT_EQ(client.timerCalls, 1);
    EXPECT_FALSE(link.isRunning());
    EXPECT_TRUE(host.timers.empty());
    host.fire();
    EXPECT_EQ(client.timerCalls, 1);
}

TEST(HostRunLoopLink, ARefusedTimerLeavesNothingARefusedDescriptorLeavesTheTimer)
{
    CCountingClient client;
    CTestRunLoop refusingTimers;
    refusingTimers.refuseTimers = true;
    CHostRunLoopLink link;
    EXPECT_FALSE(link.start(refusingTimers, client, 10));
    EXPECT_FALSE(link.isRunning());
    EXPECT_TRUE(refusingTimers.timers.empty());
    EXPECT_EQ(refusingTimers.references, 1);

    CTestRunLoop refusingDescriptors;
    refusingDescriptors.refuseEventHandlers = true;
    ASSERT_TRUE(link.start(refusingDescriptors, client, 10));
    EXPECT_FALSE(link.watchDescriptor(3));
    EXPECT_FALSE(link.watchesDescriptor());
    EXPECT_EQ(refusingDescriptors.timers.size(), 1u);
    EXPECT_TRUE(refusingDescriptors.watches.empty());
    link.stop();
    EXPECT_TRUE(refusingDescriptors.timers.empty());
    EXPECT_EQ(refusingDescriptors.references, 1);
}

// A component handler that offers the host's run loop, as some hosts' do.
class CLoopOfferingHandler final : public CTestOwned<IComponentHandler> {
public:
    explicit CLoopOfferingHandler(CTestRunLoop* loop) : loop(loop) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (loop && obj && uidEquals(iid, linux_host::IRunLoop::iid)) {
            loop->addRef();
            *obj = loop;
            return kResultOk;
        }
        return CTestOwned<IComponentHandler>::queryInterface(iid, obj);
    }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }

private:
    CTestRunLoop* loop;
};

class HostRunLoopOffer : public CEditorHostTest {};

// A frame without a run loop: the editor opens on the component handler's loop, and where
// the host offers none anywhere it does not open.
TEST_F(HostRunLoopOffer, TheEditorTakesTheComponentHandlersLoopWhenTheFrameHasNone)
{
    CTestRunLoop handlerLoop;
    CTestFrame frameWithoutLoop(nullptr);
    for (const bool offered : { true, false }) {
        SCOPED_TRACE(offered ? "offered by the handler" : "offered nowhere");
        CLoopOfferingHandler offering(offered ? &handlerLoop : nullptr);
        IEditController* controller = makeController(offering);
        ASSERT_NE(controller, nullptr);
        IPlugView* view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frameWithoutLoop), kResultOk);
        const std::size_t instanceTimers = handlerLoop.timers.size();
        const xcb_window_t parent = parentFor(*view);
        ASSERT_EQ(view->attached(handleOf(parent), kPlatformTypeX11EmbedWindowID), offered ? kResultOk : kResultFalse);
        if (offered) {
            EXPECT_EQ(handlerLoop.timers.size(), instanceTimers + 1) << "the editor's timer";
            EXPECT_EQ(handlerLoop.watches.size(), 1u) << "the display's descriptor";
            EXPECT_TRUE(CEditorDriver(*user, handlerLoop, *view).waitUntilDrawn());
            removeEditor(*view);
        }
        EXPECT_EQ(handlerLoop.watches.size(), 0u);
        EXPECT_EQ(view->release(), 0u);
        endController(controller);
        EXPECT_TRUE(handlerLoop.timers.empty());
    }
}

} // namespace
} // namespace zel::test
