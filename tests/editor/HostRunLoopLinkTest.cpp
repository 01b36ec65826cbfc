// The link between a client and the host's run loop: what it registers, that stopping it
// (even from inside a call of the host) silences the client, and what a refusal leaves.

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

} // namespace
} // namespace zel::test
