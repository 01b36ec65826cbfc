#include "Core/RunLoop.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace zel;

namespace {

struct Log {
    std::vector<int> entries;
    static void record(void* log, std::uint64_t value) { static_cast<Log*>(log)->entries.push_back(int(value)); }
};

struct TickCounter {
    int ticks = 0;
    CRunLoopTimerRef lastRef = 0;
    static void tick(CRunLoopTimerRef ref, void* self)
    {
        auto* counter = static_cast<TickCounter*>(self);
        ++counter->ticks;
        counter->lastRef = ref;
    }
};

bool isReadable(int fd)
{
    pollfd p { fd, POLLIN, 0 };
    return poll(&p, 1, 0) == 1;
}

TEST(RunLoop, PostedCallsRunInOrderOnlyWhenPumped)
{
    CRunLoop loop;
    Log log;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(loop.post(Log::record, &log, i));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(isReadable(loop.wakeFd()));

    EXPECT_EQ(loop.pump(), 3);
    EXPECT_EQ(log.entries, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(isReadable(loop.wakeFd()));
    EXPECT_EQ(loop.pump(), 0);
}

TEST(RunLoop, CallPostedWhileRunningWaitsForNextPump)
{
    struct Reposter {
        CRunLoop* loop;
        int runs = 0;
        static void run(void* self, std::uint64_t)
        {
            auto* r = static_cast<Reposter*>(self);
            if (++r->runs < 3)
                r->loop->post(run, r);
        }
    };
    CRunLoop loop;
    Reposter reposter { &loop };
    loop.post(Reposter::run, &reposter);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_TRUE(isReadable(loop.wakeFd()));
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_EQ(reposter.runs, 3);
}

TEST(RunLoop, PostsFromManyThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4, kPerThread = 2000;
    CRunLoop loop;
    Log log;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                loop.post(Log::record, &log, std::uint64_t(t * kPerThread + i));
        });
    // Pump while the posters run: every call is delivered on this thread only.
    int delivered = 0;
    while (delivered < kThreads * kPerThread)
        delivered += loop.pump();
    for (auto& p : posters)
        p.join();

    ASSERT_EQ(log.entries.size(), std::size_t(kThreads * kPerThread));
    std::vector<int> last(kThreads, -1);
    for (int v : log.entries) {
        EXPECT_GT(v % kPerThread, last[v / kPerThread]);
        last[v / kPerThread] = v % kPerThread;
    }
}

TEST(RunLoop, PendingCallsAreDroppedWithTheLoop)
{
    Log log;
    {
        CRunLoop loop;
        loop.post(Log::record, &log, 1);
    }
    EXPECT_TRUE(log.entries.empty());
}

TEST(RunLoop, CurrentLoopBelongsToItsThread)
{
    EXPECT_EQ(CRunLoop::current(), nullptr);
    CRunLoop outer;
    EXPECT_EQ(CRunLoop::current(), &outer);
    {
        CRunLoop inner;
        EXPECT_EQ(CRunLoop::current(), &inner);
    }
    EXPECT_EQ(CRunLoop::current(), &outer);

    Log log;
    outer.post(Log::record, &log, 7);
    CRunLoop* seenElsewhere = &outer;
    int pumpedElsewhere = -1;
    std::thread([&] {
        seenElsewhere = CRunLoop::current();
        pumpedElsewhere = outer.pump(); // not the owner: delivers nothing
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(pumpedElsewhere, 0);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(outer.pump(), 1);
}

class RunLoopTimer : public ::testing::Test {
protected:
    CManualClock clock;
    CRunLoop loop { &clock };

    CRunLoopTimerRef install(TickCounter& counter, double delay, double interval)
    {
        CRunLoopTimerRef ref = 0;
        EXPECT_EQ(loop.installTimer(delay, interval, TickCounter::tick, &counter, ref), 0);
        EXPECT_NE(ref, 0u);
        return ref;
    }
};

TEST_F(RunLoopTimer, FiresOnePeriodAfterInstallAndRepeats)
{
    TickCounter counter;
    const CRunLoopTimerRef ref = install(counter, 0.025, 0.025);
    clock.advance(0.02);
    EXPECT_EQ(loop.pump(), 0);
    clock.advance(0.005);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(counter.lastRef, ref);
    EXPECT_EQ(loop.pump(), 0); // due again only one period later
    for (int i = 0; i < 4; ++i) {
        clock.advance(0.025);
        loop.pump();
    }
    EXPECT_EQ(counter.ticks, 5);
}

TEST_F(RunLoopTimer, LateFireRunsOnceAndKeepsTheGrid)
{
    TickCounter counter;
    install(counter, 1.0, 1.0);
    clock.set(3.5);
    EXPECT_EQ(loop.pump(), 1);
    clock.set(3.9);
    EXPECT_EQ(loop.pump(), 0);
    clock.set(4.0);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(counter.ticks, 2);
}

TEST_F(RunLoopTimer, ZeroIntervalFiresOnce)
{
    TickCounter counter;
    const CRunLoopTimerRef ref = install(counter, 0.0, 0.0);
    EXPECT_EQ(loop.pump(), 1);
    clock.advance(10);
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_FALSE(loop.removeTimer(ref));
}

TEST_F(RunLoopTimer, RemovedTimerStopsFiring)
{
    TickCounter counter;
    const CRunLoopTimerRef ref = install(counter, 1, 1);
    clock.advance(1);
    loop.pump();
    EXPECT_TRUE(loop.removeTimer(ref));
    EXPECT_FALSE(loop.removeTimer(ref));
    clock.advance(5);
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(RunLoopTimer, CallbackMayRemoveItselfAndInstallAnother)
{
    struct SelfRemover {
        CRunLoop* loop;
        TickCounter replacement;
        CRunLoopTimerRef replacementRef = 0;
        int fired = 0;
        static void tick(CRunLoopTimerRef ref, void* self)
        {
            auto* s = static_cast<SelfRemover*>(self);
            ++s->fired;
            s->loop->removeTimer(ref);
            // Due at once, yet it waits for the next pump.
            s->loop->installTimer(0, 1, TickCounter::tick, &s->replacement, s->replacementRef);
        }
    };
    SelfRemover remover { &loop, {} };
    CRunLoopTimerRef ref;
    ASSERT_EQ(loop.installTimer(1, 1, SelfRemover::tick, &remover, ref), 0);
    clock.advance(1);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(remover.replacement.ticks, 0);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(remover.fired, 1);
    EXPECT_EQ(remover.replacement.ticks, 1);
}

TEST_F(RunLoopTimer, EarliestDueFiresFirstAndTimersRunBeforePostedCalls)
{
    struct Order {
        CRunLoop* loop;
        std::vector<int> seen;
        static void timer(CRunLoopTimerRef, void* self)
        {
            auto* o = static_cast<Order*>(self);
            o->seen.push_back(int(o->seen.size() + 1) * 10);
            o->loop->post(call, o, 0); // delivered within the same pump
        }
        static void call(void* self, std::uint64_t) { static_cast<Order*>(self)->seen.push_back(0); }
    };
    Order order { &loop, {} };
    CRunLoopTimerRef late, early;
    ASSERT_EQ(loop.installTimer(0.5, 0, Order::timer, &order, late), 0);
    ASSERT_EQ(loop.installTimer(0.2, 0, Order::timer, &order, early), 0);
    clock.advance(1);
    EXPECT_EQ(loop.pump(), 4);
    EXPECT_EQ(order.seen, (std::vector<int> { 10, 20, 0, 0 }));
}

TEST_F(RunLoopTimer, TimersOfOnePeriodFireTogetherAfterTheirFirstFire)
{
    TickCounter early, late;
    install(early, 0.025, 0.025);
    clock.advance(0.01);
    install(late, 0.025, 0.025);
    clock.set(0.025);
    EXPECT_EQ(loop.pump(), 1);
    clock.set(0.035);
    EXPECT_EQ(loop.pump(), 1) << "the first fire comes one period after the install";
    clock.set(0.05);
    EXPECT_EQ(loop.pump(), 2) << "then both keep to the grid of the period";
    clock.advance(0.025);
    EXPECT_EQ(loop.pump(), 2);
    EXPECT_EQ(early.ticks, 3);
    EXPECT_EQ(late.ticks, 3);
}

// With the system's clock the wake descriptor tells the host when to pump: when a timer is
// due, a call was posted or a watched descriptor is ready, and not in between.
TEST(RunLoopWake, TheWakeDescriptorIsReadableOnlyWhilePumpHasWork)
{
    CRunLoop loop;
    TickCounter counter;
    CRunLoopTimerRef ref = 0;
    ASSERT_EQ(loop.installTimer(0.02, 0.02, TickCounter::tick, &counter, ref), 0);
    EXPECT_FALSE(isReadable(loop.wakeFd()));
    pollfd wake { loop.wakeFd(), POLLIN, 0 };
    ASSERT_EQ(poll(&wake, 1, 1000), 1) << "the timer became due";
    EXPECT_GE(loop.pump(), 1);
    EXPECT_EQ(counter.ticks, 1);
    EXPECT_FALSE(isReadable(loop.wakeFd())) << "until the next period";
    EXPECT_TRUE(loop.removeTimer(ref));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto drain = [](int fd, void*) {
        char c;
        [[maybe_unused]] const ssize_t got = ::read(fd, &c, 1);
    };
    const CRunLoopWatchRef watch = loop.watchDescriptor(fds[0], drain, nullptr);
    ASSERT_NE(watch, 0u);
    loop.pump();
    EXPECT_FALSE(isReadable(loop.wakeFd()));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(isReadable(loop.wakeFd())) << "the watched descriptor";
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_FALSE(isReadable(loop.wakeFd()));
    EXPECT_TRUE(loop.unwatchDescriptor(watch));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_FALSE(isReadable(loop.wakeFd())) << "no longer watched";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(RunLoopTimer, InvalidArgumentsAreRefused)
{
    TickCounter counter;
    CRunLoopTimerRef ref = 99;
    EXPECT_EQ(loop.installTimer(-1, 1, TickCounter::tick, &counter, ref), CRunLoop::kInvalidTimerArgs);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(loop.installTimer(1, -1, TickCounter::tick, &counter, ref), CRunLoop::kInvalidTimerArgs);
    EXPECT_EQ(loop.installTimer(1, 1, nullptr, &counter, ref), CRunLoop::kInvalidTimerArgs);
    EXPECT_EQ(loop.installTimer(0.0 / 0.0, 1, TickCounter::tick, &counter, ref), CRunLoop::kInvalidTimerArgs);
}

// A pipe's read end watched by the loop: calls come with the pump while it is readable or its
// writer has gone, never when it is empty, and stop once a callback unwatches it.
TEST(RunLoopDescriptor, ReadyDescriptorsAreCalledOnThePumpUntilUnwatched)
{
    struct Reader {
        CRunLoop* loop = nullptr;
        CRunLoopWatchRef ref = 0;
        std::string read;
        int calls = 0;
        static void onReady(int fd, void* self)
        {
            auto* reader = static_cast<Reader*>(self);
            ++reader->calls;
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                reader->read.append(buffer, std::size_t(got));
            else
                reader->loop->unwatchDescriptor(reader->ref);
        }
    };
    CRunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Reader reader;
    reader.loop = &loop;
    reader.ref = loop.watchDescriptor(fds[0], Reader::onReady, &reader);
    ASSERT_NE(reader.ref, 0u);
    EXPECT_EQ(loop.pump(), 0) << "nothing to read";
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(reader.read, "abc");
    ::close(fds[1]);
    EXPECT_EQ(loop.pump(), 1) << "the end of the data";
    EXPECT_EQ(loop.pump(), 0) << "unwatched";
    EXPECT_EQ(reader.calls, 2);
    EXPECT_FALSE(loop.unwatchDescriptor(reader.ref));
    ::close(fds[0]);

    // A full table refuses further descriptors.
    std::vector<CRunLoopWatchRef> refs;
    for (int i = 0; i < CRunLoop::kMaxWatches; ++i)
        refs.push_back(loop.watchDescriptor(0, Reader::onReady, &reader));
    EXPECT_EQ(loop.watchDescriptor(0, Reader::onReady, &reader), 0u);
    for (CRunLoopWatchRef ref : refs)
        EXPECT_TRUE(loop.unwatchDescriptor(ref));
}

} // namespace
