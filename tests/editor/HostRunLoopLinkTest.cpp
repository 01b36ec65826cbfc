// The link between a client and the host's run loop: what it registers, that stopping it
// (even from inside a call of the host) silences the client, and that a refusal leaves
// nothing registered.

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
    ASSERT_TRUE(link.start(host, client, 15, 7));
    EXPECT_FALSE(link.start(host, client, 15, 7)); // once only
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers[0].milliseconds, 15u);
    ASSERT_EQ(host.watches.size(), 1u);
    EXPECT_EQ(host.watches[0].fd, 7);
    EXPECT_EQ(host.references, 2);

    host.fire();
    host.fire();
    EXPECT_EQ(client.timerCalls, 2);
    EXPECT_EQ(client.descriptors, (std::vector<int> { 7, 7 }));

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
    ASSERT_TRUE(link.start(host, client, 10, -1));
    EXPECT_TRUE(host.watches.empty()); // no descriptor, no event handler
    host.fire();
    EXPECT_EQ(client.timerCalls, 1);
    EXPECT_FALSE(link.isRunning());
    EXPECT_TRUE(host.timers.empty());
    host.fire();
    EXPECT_EQ(client.timerCalls, 1);
}

TEST(HostRunLoopLink, ARefusalLeavesNothingRegistered)
{
    CCountingClient client;
    for (const bool refuseTimer : { true, false }) {
        CTestRunLoop host;
        host.refuseTimers = refuseTimer;
        host.refuseEventHandlers = !refuseTimer;
        CHostRunLoopLink link;
        EXPECT_FALSE(link.start(host, client, 10, 3));
        EXPECT_FALSE(link.isRunning());
        EXPECT_TRUE(host.timers.empty());
        EXPECT_TRUE(host.watches.empty());
        EXPECT_EQ(host.references, 1);
    }
}

} // namespace
} // namespace zel::test
