// Events between objects: subscriptions, same-thread delivery through the hub's queue,
// bridged delivery through the run loop, releasing through the bridge, broadcasts from
// other threads, and handlers that take locks or change the listeners while they run.

#include "EventTestSupport.h"
#include "support/LogCapture.h"

#include "Core/EventHub.h"
#include "support/WaitProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zel::test {
namespace {

using Journal = std::vector<std::string>;

// "test:hook": its event "ping" runs the action a test hangs on it and keeps no journal, so
// that hooks on several threads share nothing but what the test gives them.
class CHook : public CObject {
public:
    static CObject* create() { return new CHook(); }
    static void initClassInfo(ClassInfo& info)
    {
        CObject::initClassInfo(info);
        ZEL_EVENT_HANDLER(info, "ping", CHook, onPing);
    }
    CError* onPing() { return action ? action() : nullptr; }

    std::function<CError*()> action;
};

const CCreatorTableRecord hookCreators[] = {
    { "test:hook", CHook::create, CHook::initClassInfo },
    { "", nullptr, nullptr },
};

class EventTest : public CEventTest {
protected:
    void SetUp() override
    {
        CEventTest::SetUp();
        ASSERT_EQ(CApplication::registerCreators(hookCreators), nullptr);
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

CError* failure(const char* text) { return addError(nullptr, ZEL_HERE, emptyString, text); }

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
    EXPECT_EQ(eventJournal(), (Journal { first + ".ping", second + ".ping", "b.pong" }));
}

TEST_F(EventTest, AnErrorStopsDeliveryAndTheRestGoesOutWithTheNextBroadcast)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");
    firstVisited()->onPingAction = [](CProbe&) { return failure("refused"); };

    CError* error = sender->broadcastEvent("bang", false);
    ASSERT_NE(error, nullptr);
    const std::string text = narrow(joinErrors(*error));
    destroyError(error);
    EXPECT_EQ(text.rfind("refused\n", 0), 0u) << text;
    EXPECT_NE(text.find("Core/ObjectEvents.cpp( "), std::string::npos) << text;
    EXPECT_NE(text.find(" // ui.s\n"), std::string::npos) << text;
    EXPECT_EQ(eventJournal().size(), 1u);

    // An event nobody listens to still runs this thread's delivery loop for the sender.
    EXPECT_EQ(sender->broadcastEvent("nobody-listens", false), nullptr);
    EXPECT_EQ(eventJournal().back(), narrow(secondVisited()->getShortName()) + ".ping");
    EXPECT_EQ(eventJournal().size(), 2u);
}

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

TEST_F(EventTest, HandlerUnlistensItselfAndAddsAListenerDuringDelivery)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "bang", "ping");
    CProbe* c = addProbe(*ui, "c");
    CProbe* first = firstVisited();
    first->onPingAction = [&](CProbe& self) -> CError* {
        self.unlistenObject("ui.s", "bang");
        c->listenObject("ui.s", "bang", "ping");
        return nullptr;
    };
    const std::string firstName = narrow(first->getShortName());
    const std::string secondName = narrow(secondVisited()->getShortName());

    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Journal { firstName + ".ping", secondName + ".ping" }))
        << "the listener added meanwhile waits for the next broadcast";

    eventJournal().clear();
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    Journal delivered = eventJournal();
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (Journal { secondName + ".ping", "c.ping" }));
}

// The listener whose call is running further up this thread's stack is removed from inside
// the nested delivery: nothing is waited for, and it is never called again.
TEST_F(EventTest, NestedHandlerUnlistensTheListenerThatBroadcast)
{
    a->listenObject("ui.s", "bang", "ping");
    b->listenObject("ui.s", "boom", "ping");
    a->onPingAction = [&](CProbe&) { return sender->broadcastEvent("boom", false); };
    b->onPingAction = [&](CProbe&) -> CError* {
        a->unlistenObject("ui.s", "bang");
        return nullptr;
    };
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Journal { "a.ping", "b.ping" }));
}

// A handler that throws (a standard container without memory, a thread that cannot start)
// leaves the hub as it was: no mark of its call stays behind, which the next call from the
// same stack frame would link to itself, so that a removal walking the marks never ended.
TEST_F(EventTest, AHandlerThatThrowsLeavesNoRunningCallBehind)
{
    CRootContext& hub = *ui->getRootContext();
    a->listenObject("ui.s", "bang", "ping");
    a->onPingAction = [&](CProbe&) -> CError* { throw std::runtime_error("no thread"); };
    EXPECT_THROW(static_cast<void>(sender->broadcastEvent("bang", false)), std::runtime_error);
    ASSERT_FALSE(hub.hasRunningCall(CString("ui.s"))) << "the call that threw is still marked running";

    // A removal from another thread has nothing to wait for.
    std::thread([&] { hub.removeListener(a, CString("ui.s"), CString("bang")); }).join();
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" })) << "the listener is gone";
}

// A thread that removes a listener whose call is running on the owner thread returns only
// after the call: the listener may be destroyed as soon as the removal returns.
TEST_F(EventTest, RemovalFromAnotherThreadWaitsForTheRunningCall)
{
    a->listenObject("ui.s", "bang", "ping");
    std::atomic<bool> removed { false };
    bool removedDuringCall = false;
    std::thread remover;
    CWaitProbe probe;
    a->onPingAction = [&](CProbe& self) -> CError* {
        remover = std::thread([&] {
            probe.watchThisThread();
            ui->getRootContext()->removeListener(&self, "ui.s", "bang");
            removed = true;
        });
        // The removal waits on the hub's condition only while a call to the listener runs.
        EXPECT_TRUE(probe.waitForWait(CWaitKind::kCondition)) << "the removal did not wait for the running call";
        removedDuringCall = removed;
        return nullptr;
    };
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    remover.join();
    EXPECT_FALSE(removedDuringCall);
    EXPECT_TRUE(removed);

    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_EQ(eventJournal(), (Journal { "a.ping" }));
}

// Two owner threads, each with a listener whose handler takes a shared lock; each thread
// broadcasts to its own listener, and, holding that lock, to the other thread's. A hub that
// kept the sender locked while a handler waits for the lock would deadlock here.
TEST_F(EventTest, OwnerThreadsBroadcastingToEachOthersLockingListenersDoNotDeadlock)
{
    constexpr int kRounds = 500;
    std::mutex shared;
    int callsHere = 0;
    int callsThere = 0;
    CObject* otherSender = add(*ui, "core:object", "t");
    CHook* here = static_cast<CHook*>(add(*ui, "test:hook", "here"));
    here->action = [&]() -> CError* {
        std::lock_guard hold(shared);
        ++callsHere;
        return nullptr;
    };
    here->listenObject("ui.s", "bang", "ping");

    // Each round: a broadcast to the own listener, then one to the other thread's listener
    // under the shared lock, then the own run loop pumped.
    auto playRounds = [&](CObject& own, CObject& others, CRunLoop& ownLoop) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(own.broadcastEvent("bang", false), nullptr);
            {
                std::lock_guard hold(shared);
                EXPECT_EQ(others.broadcastEvent("bang", false), nullptr);
            }
            ownLoop.pump();
        }
    };

    std::barrier sync(2);
    std::thread other([&] {
        CRunLoop otherLoop;
        CObject* otherUi = add(*ui->getParent(), "ui:ui-event-bridge", "ui2");
        EXPECT_EQ(runPasses(*otherUi), nullptr);
        CHook* there = static_cast<CHook*>(add(*otherUi, "test:hook", "there"));
        there->action = [&]() -> CError* {
            std::lock_guard hold(shared);
            ++callsThere;
            return nullptr;
        };
        there->listenObject("ui.t", "bang", "ping");
        sync.arrive_and_wait(); // set up
        playRounds(*otherSender, *sender, otherLoop);
        sync.arrive_and_wait(); // every post made
        otherLoop.pump();
        sync.arrive_and_wait(); // every post delivered
        otherUi->release();
    });
    sync.arrive_and_wait();
    playRounds(*sender, *otherSender, loop);
    sync.arrive_and_wait();
    loop.pump();
    sync.arrive_and_wait();
    other.join();

    EXPECT_EQ(callsHere, 2 * kRounds);
    EXPECT_EQ(callsThere, 2 * kRounds);
}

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

TEST_F(EventTest, ListenWithAProcTheClassLacksIsLoggedAndSubscribesNothing)
{
    CLogCapture log;
    a->listenObject("ui.s", "bang", "no-such-proc");
    EXPECT_EQ(log.lines(),
              (Journal {
                  "A part of the plug-in does not follow another: it has no action 'no-such-proc' for it. // ui.a" }));
    EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
    EXPECT_TRUE(eventJournal().empty());
}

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

// The first line names what the failed call brought, as the user knows it: by the event that
// was broadcast, else by the call posted; one unknown to the bridge is a change.
TEST_F(EventTest, ErrorOfABridgedCallIsLogged)
{
    a->onPingAction = [](CProbe&) { return failure("late failure"); };
    const struct {
        const char* event;
        bool broadcast;
        const char* said;
    } cases[] = {
        { "param-change", true, "The editor could not follow a parameter's new value; it is left out." },
        { "bang", true, "The editor could not follow a change; it is left out." },
        { "ping", false, "The editor could not follow a change; it is left out." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        if (c.broadcast) {
            a->listenObject("ui.s", c.event, "ping");
            EXPECT_EQ(sender->broadcastEvent(c.event, true), nullptr);
            a->unlistenObject("ui.s", c.event);
        } else {
            CAttrMap params;
            a->postBridgedEvent(CString("ui.s"), CString(c.event), params);
        }
        CLogCapture log;
        loop.pump();
        const Journal lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.said);
        EXPECT_EQ(lines[1], "late failure");
        EXPECT_NE(lines.back().find("UI/Windows/UIEventBridge.cpp( "), std::string::npos) << lines.back();
    }
}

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
    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kBroadcasts; ++i)
                EXPECT_EQ(sender->broadcastEvent("bang", false), nullptr);
            ++finished;
        });
    while (finished < kThreads) {
        b->listenObject("ui.s", "bang", "pong");
        loop.pump();
        b->unlistenObject("ui.s", "bang");
    }
    for (std::thread& worker : workers)
        worker.join();
    loop.pump();
    const auto pings = std::count(eventJournal().begin(), eventJournal().end(), "a.ping");
    EXPECT_EQ(pings, kThreads * kBroadcasts);
}

} // namespace
} // namespace zel::test
