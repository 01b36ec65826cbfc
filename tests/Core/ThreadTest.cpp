#include "support/LogCapture.h"

#include "Core/Error.h"
#include "Core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zel;

namespace {

// Counts its wake-ups; remembers its own handle and the scheduling it runs with.
class CountingThread : public CThread {
public:
    using CThread::CThread;
    ~CountingThread() override { stopThread(); }

    std::atomic<int> wakes { 0 };
    std::atomic<bool> started { false };
    pthread_t self {};
    int policy = -1;
    sched_param scheduling {};

protected:
    CError* run() override
    {
        self = pthread_self();
        pthread_getschedparam(self, &policy, &scheduling);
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

// Whether this process may start a thread with the real-time scheduling that a high-priority
// CThread asks for, found by starting one the same way.
bool realTimeThreadsPermitted()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    sched_param top {};
    top.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_RR);
    pthread_attr_setschedparam(&attributes, &top);
    pthread_t probe;
    const int status = pthread_create(&probe, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
    pthread_attr_destroy(&attributes);
    if (status == 0)
        pthread_join(probe, nullptr);
    return status == 0;
}

TEST(Thread, HighPriorityRunsRealTimeWherePermittedAndFallsBackElsewhere)
{
    const bool permitted = realTimeThreadsPermitted();
    test::CLogCapture log;
    CountingThread thread(CString("meter"));
    ASSERT_EQ(thread.runThread(true), nullptr);
    waitUntil(thread.started);
    thread.stopThread();

    const bool fellBack = log.contains("thread \"meter\" runs at normal priority");
    if (permitted) {
        EXPECT_EQ(thread.policy, SCHED_RR);
        EXPECT_EQ(thread.scheduling.sched_priority, sched_get_priority_max(SCHED_RR));
        EXPECT_FALSE(fellBack);
        return;
    }
    int starterPolicy = -1;
    sched_param starter {};
    pthread_getschedparam(pthread_self(), &starterPolicy, &starter);
    EXPECT_EQ(thread.policy, starterPolicy);
    EXPECT_EQ(thread.scheduling.sched_priority, starter.sched_priority);
    EXPECT_TRUE(fellBack);
    GTEST_SKIP() << "this system refuses real-time threads: only the fall-back to normal priority was checked";
}

} // namespace
