#include "support/LogCapture.h"

#include "Core/Error.h"
#include "Core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zel;

namespace {

// Counts its wake-ups; remembers its own handle.
class CountingThread : public CThread {
public:
    using CThread::CThread;
    ~CountingThread() override { stopThread(); }

    std::atomic<int> wakes { 0 };
    std::atomic<bool> started { false };
    pthread_t self {};

protected:
    CError* run() override
    {
        self = pthread_self();
        started = true;
        while (waitForSignal())
            ++wakes;
        return nullptr;
    }
};

void waitUntil(const std::atomic<bool>& flag)
{
    while (!flag)
        sched_yield();
}

TEST(Thread, StartTwiceFailsAndStartsAgainAfterStop)
{
    CountingThread thread;
    ASSERT_EQ(thread.runThread(false), nullptr);
    waitUntil(thread.started);

    CError* again = thread.runThread(false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getLines()[0] == "Thread is already running.");
    destroyError(again);
    EXPECT_TRUE(thread.isRunning());

    thread.wake();
    while (thread.wakes == 0)
        sched_yield();

    thread.stopThread();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.isStopRequested());
    const int wakesBefore = thread.wakes;

    thread.started = false;
    ASSERT_EQ(thread.runThread(false), nullptr);
    waitUntil(thread.started);
    EXPECT_FALSE(thread.isStopRequested());
    thread.stopThread();
    EXPECT_EQ(thread.wakes, wakesBefore); // the stop wake-up is not counted as a signal
}

TEST(Thread, StopWithoutStartAndDestroyWhileRunning)
{
    CountingThread idle;
    idle.stopThread();
    EXPECT_FALSE(idle.isRunning());

    auto* running = new CountingThread;
    ASSERT_EQ(running->runThread(false), nullptr);
    waitUntil(running->started);
    delete running; // stops and joins
}

TEST(Thread, NamedThreadIsListedOnlyWhileRunning)
{
    CountingThread named(CString("painter"));
    ASSERT_EQ(named.runThread(false), nullptr);
    waitUntil(named.started);
    EXPECT_TRUE(CThread::getThreadName(named.self) == "painter");
    const pthread_t handle = named.self;
    named.stopThread();
    EXPECT_TRUE(CThread::getThreadName(handle).isEmpty());

    CountingThread unnamed;
    ASSERT_EQ(unnamed.runThread(false), nullptr);
    waitUntil(unnamed.started);
    EXPECT_TRUE(CThread::getThreadName(unnamed.self).isEmpty());
}

TEST(Thread, ErrorOfTheBodyIsLogged)
{
    class FailingThread : public CThread {
    protected:
        CError* run() override
        {
            return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_Test_run_Failed Body failed with %1.", "7");
        }
    };
    test::CLogCapture log;
    FailingThread thread;
    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.stopThread();
    EXPECT_TRUE(log.contains("Body failed with 7."));
}

// Takes the right to real-time scheduling away from this process, as an ordinary user
// without an rtprio allowance has it.
void dropRealTimeRights()
{
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_RTPRIO, &none);
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    syscall(SYS_capget, &header, data);
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    syscall(SYS_capset, &header, data);
}

TEST(ThreadDeathTest, HighPriorityFallsBackWhenRealTimeIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dropRealTimeRights();
            test::CLogCapture log;
            CountingThread thread(CString("meter"));
            CError* error = thread.runThread(true);
            waitUntil(thread.started);
            thread.stopThread();
            const bool logged = log.contains("thread \"meter\" runs at normal priority");
            std::_Exit(error == nullptr && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Thread, HighPriorityStartsWhereverPermitted)
{
    CountingThread thread;
    ASSERT_EQ(thread.runThread(true), nullptr);
    waitUntil(thread.started);
    thread.stopThread();
}

} // namespace
