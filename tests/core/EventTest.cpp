// Events between objects: subscriptions, same-thread delivery through the hub's queue,
// bridged delivery through the run loop, releasing through the bridge, and broadcasts from
// other threads.

#include "EventTestSupport.h"
#include "LogCapture.h"

#include "Core/EventHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zel::test {
namespace {

using Journal = std::vector<std::string>;

// Each test starts from a fresh ui root holding the plain object "s" (the sender, addressed as
// "ui.s") and two probes "a" and "b", whose handled calls land in the shared event journal.
class EventTest : public CEventTest {
protected:
    void SetUp() override
    {
        CEventTest::SetUp();
        ui = makeUi();
        sender = add(*ui, "core:object", "s");
        a = addProbe(*ui, "a");
        b = addProbe(*ui, "b");
    }

    // The two probes in the order the hub visits them (by identity).
    CProbe* firstVisited() const { return a < b ? a : b; }
    CProbe* secondVisited() const { return a < b ? b : a; }

    CObject* ui = nullptr;
    CObject* sender = nullptr;
    CProbe* a = nullptr;
    CProbe* b = nullptr;
};

// Builds an error with the given text and the current source location; probes return it from
// onPingAction to make a delivery fail.
CError* failure(const char* text) { return addError(nullptr, ZEL_HERE, emptyString, text); }

// Same-thread delivery, chosen by the final false: both pings arrive in visit order, each with the
// caller's "x" plus "sender" and "event-name", while "listener" stays unset ("-") because only
// bridged calls add it.
TEST_F(EventTest, SameThreadListenersRunAfterTheVisitWithTheCallersParameters)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");

    CAttrMap params;
    params.getOrAdd("x").setInt(7);
    EXPECT_EQ(sender->broadcastEvent("bang", params, false), nullptr);

    const std::string first = narrow(firstVisited()->getShortName());
    const std::string second = narrow(secondVisited()->getShortName());
    EXPECT_EQ(eventJournal(), (Journal { first + ".ping", second + ".ping" }));
    for (CProbe* probe : { a, b }) {
        EXPECT_EQ(probe->param("sender"), "ui.s");
        EXPECT_EQ(probe->param("event-name"), "bang");
        EXPECT_EQ(probe->param("x"), "7");
        EXPECT_EQ(probe->param("listener"), "-") << "same-thread calls are not bridged";
    }
}

TEST_F(EventTest, NestedBroadcastOfTheSameSenderDeliversTheOuterCallsFirst)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "boom", "pong");
    // The flag lets only the first ping broadcast "boom"; without it the second ping would queue
    // another pong.
    bool nested = false;
    auto broadcastBoom = [&](CProbe&) -> CError* {
        if (nested)
            return nullptr;
        nested = true;
        return sender->broadcastEvent("boom", false);
    };
    a->onPingAction = broadcastBoom;
    b->onPingAction = broadcastBoom;

    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    const std::string first = narrow(firstVisited()->getShortName());
    const std::string second = narrow(secondVisited()->getShortName());
    // The inner "boom" broadcast queues behind the outer delivery, so both pings come before the
    // single "b.pong" (only b listens to boom).
    EXPECT_EQ(eventJournal(), (Journal { first + ".ping", second + ".ping", "b.pong" }));
}

// The first visited listener fails: the broadcast returns its error and delivery stops after one
// journal entry, leaving the second call queued.
TEST_F(EventTest, AnErrorStopsDeliveryAndTheRestGoesOutWithTheNextBroadcast)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");
    firstVisited()->onPingAction = [](CProbe&) { return failure("refused"); };

    CError* error = sender->broadcastEvent("bang", false);
    ASSERT_NE(error, nullptr);
    const std::string text = narrow(joinErrors(*error));
    // The caller owns the returned error and destroys it once its text is taken.
    destroyError(error);
    EXPECT_EQ(text.rfind("refused\n", 0), 0u) << text;
    EXPECT_NE(text.find("Core/ObjectEvents.cpp( "), std::string::npos) << text;
    EXPECT_NE(text.find(" // ui.s\n"), std::string::npos) << text;
    EXPECT_EQ(eventJournal().size(), 1u);

    // An event nobody listens to still runs this thread's delivery loop for the sender.
    EXPECT_EQ(sender->broadcastEvent("nobody-listens", false), nullptr);
    // The next broadcast, though nobody listens to it, drains the leftover call, so the second
    // listener's ping arrives then.
    EXPECT_EQ(eventJournal().back(), narrow(secondVisited()->getShortName()) + ".ping");
    EXPECT_EQ(eventJournal().size(), 2u);
}

// The first listener unsubscribes the second while handling; the second's already queued call is
// dropped, and the next broadcast also reaches only the first.
TEST_F(EventTest, UnlistenedListenerLosesItsQueuedCall)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");
    CProbe* other = secondVisited();
    firstVisited()->onPingAction = [&](CProbe&) -> CError* {
        other->unlistenObject("ui.s", "bang");
        return nullptr;
    };
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal().size(), 1u);
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal().size(), 2u) << "only the first listener is left";
}

// A repeated listen for the same sender and event keeps "ping" and ignores "pong"; a probe under
// another ui root never hears "ui.s", even after the loop is pumped.
TEST_F(EventTest, SubscriptionsKeepTheFirstProcAndReachOnlyTheirOwnRootContext)
{
    a->listenObject("ui.s", "bang", "ping");
    a->listenObject("ui.s", "bang", "pong");
    CObject* otherUi = makeUi();
    CProbe* stranger = addProbe(*otherUi, "stranger");
    stranger->listenObject("ui.s", "bang", "ping");

    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    loop.pump();
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" }));

    a->unlistenObject("ui.s", "bang");
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal().size(), 1u);
}

// With no listeners nothing is added to the caller's parameters; a sender under the shared root
// has no root context, and even a bridged broadcast from it returns no error and leaves them
// empty.
TEST_F(EventTest, SenderWithoutListenersOrRootContextLeavesTheParametersAlone)
{
    CAttrMap params;
    EXPECT_EQ(sender->broadcastEvent("bang", params, false), nullptr);
    EXPECT_TRUE(params.isEmpty());

    CObject* shared = add(*getSharedRoot(), "core:object", "shared-sender");
    EXPECT_EQ(shared->getRootContext(), nullptr);
    EXPECT_EQ(shared->broadcastEvent("bang", params, true), nullptr);
    EXPECT_TRUE(params.isEmpty());
}

// An unknown proc name is logged with the listener's full name and creates no subscription, so the
// broadcast reaches nobody.
TEST_F(EventTest, ListenWithAProcTheClassLacksIsLoggedAndSubscribesNothing)
{
    CLogCapture log;
    a->listenObject("ui.s", "bang", "no-such-proc");
    EXPECT_EQ(log.lines(), (Journal { "Event handler 'no-such-proc' not found in listenObject(). // ui.a" }));
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_TRUE(eventJournal().empty());
}

// A bridged broadcast only posts calls; the caller's parameter set keeps the "listener" of the
// last post, and after the pump the probe also sees "listener-id", "listener-proc", "sender" and
// "event-name".
TEST_F(EventTest, BridgedBroadcastIsDeliveredOnlyWhenTheLoopIsPumped)
{
    a->listenObject("ui.s", "bang", "ping");
    CAttrMap params;
    EXPECT_EQ(sender->broadcastEvent("bang", params, true), nullptr);
    EXPECT_TRUE(eventJournal().empty());
    EXPECT_EQ(narrow(params.get("listener")->getString()), "ui.a") << "the caller's set keeps the last post";

    loop.pump();
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" }));
    EXPECT_EQ(a->param("listener"), "ui.a");
    EXPECT_EQ(a->param("listener-id"), std::to_string(a->getId()));
    EXPECT_EQ(a->param("listener-proc"), "ping");
    EXPECT_EQ(a->param("sender"), "ui.s");
    EXPECT_EQ(a->param("event-name"), "bang");
}

// A broadcast from a worker thread is not delivered there: it waits for the owner thread's pump
// and runs on that thread.
TEST_F(EventTest, BroadcastFromAnotherThreadRunsOnTheOwnerThread)
{
    a->listenObject("ui.s", "bang", "ping");
    std::thread worker([&] { EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr); });
    worker.join();
    EXPECT_TRUE(eventJournal().empty());

    loop.pump();
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" }));
    EXPECT_TRUE(pthread_equal(a->lastThread, pthread_self()));
}

// The pending call is matched by object identity, not by full name, so the newcomer called "ui.a"
// gets nothing and nothing is logged.
TEST_F(EventTest, BridgedCallForAnObjectReplacedUnderItsNameIsDropped)
{
    a->listenObject("ui.s", "bang", "ping");
    EXPECT_EQ(sender->broadcastEvent("bang", true), nullptr);
    a->release();
    CProbe* newcomer = addProbe(*ui, "a");
    ASSERT_EQ(narrow(newcomer->getFullName()), "ui.a");

    CLogCapture log;
    loop.pump();
    EXPECT_TRUE(eventJournal().empty());
    EXPECT_TRUE(log.lines().empty());
}

// releaseBridged defers the release to the next pump; if the object was already released and
// replaced under its name, the pump leaves the newer one alone.
TEST_F(EventTest, ReleaseBridgedReleasesLaterButNeverANewerObjectOfTheSameName)
{
    CObject* child = add(*ui, "core:object", "popup");
    child->releaseBridged();
    EXPECT_EQ(ui->findChild("popup"), child);
    loop.pump();
    EXPECT_EQ(ui->findChild("popup"), nullptr);

    CObject* first = add(*ui, "core:object", "popup");
    first->releaseBridged();
    first->release();
    CObject* second = add(*ui, "core:object", "popup");
    loop.pump();
    EXPECT_EQ(ui->findChild("popup"), second);

    ui->getParent()->releaseBridged(); // a root has no parent: nothing happens
    loop.pump();
}

// Releasing the ui root drops the pending call: the pump still runs one run-loop call, which
// delivers nothing and logs nothing.
TEST_F(EventTest, ReleasingTheBridgeObjectDropsWhatIsPending)
{
    a->listenObject("ui.s", "bang", "ping");
    EXPECT_EQ(sender->broadcastEvent("bang", true), nullptr);
    CLogCapture log;
    ui->release();
    EXPECT_EQ(loop.pump(), 1) << "the run loop's call finds nothing to deliver";
    EXPECT_TRUE(eventJournal().empty());
    EXPECT_TRUE(log.lines().empty());
}

// A bridged call has no caller to return its error to, so the error is logged: its text first, the
// bridge's source location last.
TEST_F(EventTest, ErrorOfABridgedCallIsLogged)
{
    a->listenObject("ui.s", "bang", "ping");
    a->onPingAction = [](CProbe&) { return failure("late failure"); };
    EXPECT_EQ(sender->broadcastEvent("bang", true), nullptr);
    CLogCapture log;
    loop.pump();
    const Journal lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "late failure");
    EXPECT_NE(lines.back().find("UI/UIEventBridge.cpp( "), std::string::npos) << lines.back();
}

// Broadcasting by root context id posts bridged calls to that ui only; the unknown id -5 returns
// no error and adds nothing, so a single ping arrives after the pump.
TEST_F(EventTest, BroadcastToRootContextGoesBridgedToThatInstance)
{
    a->listenObject("ui.s", "bang", "ping");
    CAttrMap params;
    EXPECT_EQ(broadcastToRootContext(std::int32_t(ui->getRootContextId()), "ui.s", "bang", params), nullptr);
    EXPECT_EQ(broadcastToRootContext(-5, "ui.s", "bang", params), nullptr);
    EXPECT_TRUE(eventJournal().empty());
    loop.pump();
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" }));
}

// Threads broadcast while the owner thread subscribes, unsubscribes and pumps: every call
// made while the probe listened arrives, none after it stopped.
TEST_F(EventTest, ConcurrentBroadcastsAndSubscriptionChanges)
{
    constexpr int kThreads = 4;
    constexpr int kBroadcasts = 200;
    a->listenObject("ui.s", "bang", "ping");
    // Atomic because the workers increment it while the owner thread reads it in its loop.
    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kBroadcasts; ++i)
                EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
            ++finished;
        });
    // The owner keeps toggling b's subscription and pumping while broadcasts pour in; b's pongs
    // depend on timing and are not counted, only a's pings.
    while (finished < kThreads) {
        b->listenObject("ui.s", "bang", "pong");
        loop.pump();
        b->unlistenObject("ui.s", "bang");
    }
    for (std::thread& worker : workers)
        worker.join();
    // Drains the calls queued after the last pass of the loop, so all 4 × 200 = 800 pings arrive.
    loop.pump();
    const auto pings = std::count(eventJournal().begin(), eventJournal().end(), "a.ping");
    EXPECT_EQ(pings, kThreads * kBroadcasts);
}

} // namespace
} // namespace zel::test
