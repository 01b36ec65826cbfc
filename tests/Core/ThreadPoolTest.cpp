#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/WorkerThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zel;

namespace {

// A gate that jobs can be held at until the test opens it.
struct Gate {
    std::atomic<bool> open { false };
    void pass() const
    {
        while (!open)
            std::this_thread::yield();
    }
};

class TestJob : public CWorkerThread {
public:
    explicit TestJob(const char* failure = nullptr, const Gate* gate = nullptr, std::atomic<int>* done = nullptr)
        : failure(failure), gate(gate), done(done)
    {
    }

    CError* run() override
    {
        ranOn = pthread_self();
        nameSeen = CThread::getThreadName(ranOn);
        if (gate)
            gate->pass();
        if (done)
            ++*done;
        if (!failure)
            return nullptr;
        return addError(nullptr, ZEL_HERE, emptyString, CString("@zelstr_TestJob_run_Failed ") + failure);
    }

    const char* failure;
    const Gate* gate;
    std::atomic<int>* done;
    pthread_t ranOn {};
    CString nameSeen;
};

class WorkerThreadPool : public ::testing::Test {
protected:
    // Idle threads are shared by the whole process: start every test from an empty list.
    void SetUp() override { releaseIdleThreads(); }
    void TearDown() override { releaseIdleThreads(); }
};

TEST_F(WorkerThreadPool, JobsRunOnWorkerThreads)
{
    CWorkerThreadPool pool;
    TestJob* jobs[3];
    for (TestJob*& job : jobs) {
        job = new TestJob;
        ASSERT_EQ(pool.addJob(job), nullptr);
    }
    ASSERT_EQ(pool.getCount(), 3);
    pool.startJobs();
    ASSERT_EQ(pool.waitAll(true), nullptr);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(jobs[i]->thread, pool.getThread(i));
        EXPECT_TRUE(jobs[i]->nameSeen == "worker-thread");
        EXPECT_FALSE(pthread_equal(jobs[i]->ranOn, pthread_self()));
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(pthread_equal(jobs[i]->ranOn, jobs[j]->ranOn));
    }
    pool.releaseAll();
    EXPECT_EQ(pool.getCount(), 0);
}

TEST_F(WorkerThreadPool, JobsNotStartedCountAsFinished)
{
    CWorkerThreadPool pool;
    std::atomic<int> done { 0 };
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, nullptr, &done)), nullptr);
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, nullptr, &done)), nullptr);
    EXPECT_EQ(pool.waitAll(true), nullptr);
    pool.releaseAll();
    EXPECT_EQ(done, 0);
}

TEST_F(WorkerThreadPool, FirstErrorReturnsAtOnceAndIsNotLoggedAgain)
{
    test::CLogCapture log;
    Gate third;
    std::atomic<int> done { 0 };
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, nullptr, &done)), nullptr);
    ASSERT_EQ(pool.addJob(new TestJob("second failed", nullptr, &done)), nullptr);
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, &third, &done)), nullptr);
    pool.startJobs();

    // The third job is still held at its gate: the error must come back regardless.
    CError* error = pool.waitAll(true);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->getLines()[0] == "second failed");
    EXPECT_EQ(error->getLines().count(), 3); // message, where it was made, the pool
    destroyError(error);
    EXPECT_LT(done, 3);

    third.open = true;
    pool.releaseAll();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(log.count("second failed"), 0);
}

TEST_F(WorkerThreadPool, WithoutFirstErrorEveryErrorIsLogged)
{
    test::CLogCapture log;
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addJob(new TestJob("one failed")), nullptr);
    ASSERT_EQ(pool.addJob(new TestJob), nullptr);
    ASSERT_EQ(pool.addJob(new TestJob("two failed")), nullptr);
    pool.startJobs();
    EXPECT_EQ(pool.waitAll(false), nullptr);
    EXPECT_EQ(log.count("one failed"), 1);
    EXPECT_EQ(log.count("two failed"), 1);
}

TEST_F(WorkerThreadPool, MostRecentlyReleasedThreadIsReusedFirst)
{
    CPersistentThread* first;
    CPersistentThread* second;
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addJob(new TestJob), nullptr);
        ASSERT_EQ(pool.addJob(new TestJob), nullptr);
        first = pool.getThread(0);
        second = pool.getThread(1);
        pool.startJobs();
    } // released in array order: `second` ends up at the front of the idle list

    CWorkerThreadPool other;
    ASSERT_EQ(other.addJob(new TestJob), nullptr);
    ASSERT_EQ(other.addJob(new TestJob), nullptr);
    ASSERT_EQ(other.addJob(new TestJob), nullptr);
    EXPECT_EQ(other.getThread(0), second);
    EXPECT_EQ(other.getThread(1), first);
    EXPECT_NE(other.getThread(2), first);
    EXPECT_NE(other.getThread(2), second);
}

TEST_F(WorkerThreadPool, ReleasingTheIdleListEndsItsThreads)
{
    auto* job = new TestJob;
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addJob(job), nullptr);
        pool.startJobs();
        ASSERT_EQ(pool.waitAll(true), nullptr);
        const pthread_t worker = job->ranOn;
        EXPECT_TRUE(CThread::getThreadName(worker) == "worker-thread");
        pool.releaseAll();
        releaseIdleThreads();
        EXPECT_TRUE(CThread::getThreadName(worker).isEmpty());
    }
}

TEST_F(WorkerThreadPool, ManyRoundsShareTheWorkWithTheCaller)
{
    class AddJob : public CWorkerThread {
    public:
        explicit AddJob(std::atomic<long>& sum) : sum(sum) {}
        CError* run() override
        {
            for (int i = 1; i <= 100; ++i)
                sum += i;
            return nullptr;
        }
        std::atomic<long>& sum;
    };
    const int workers = cpuCount > 1 ? cpuCount : 2;
    CWorkerThreadPool pool;
    std::atomic<long> sum { 0 };
    for (int round = 0; round < 200; ++round) {
        for (int w = 0; w < workers; ++w)
            ASSERT_EQ(pool.addJob(new AddJob(sum)), nullptr);
        pool.startJobs();
        sum += 5050; // the caller's own share
        ASSERT_EQ(pool.waitAll(true), nullptr);
        ASSERT_EQ(sum, 5050L * (workers + 1) * (round + 1));
        pool.releaseAll();
    }
}

// Under a thread limit, or without memory for a stack, a pool gets fewer threads: the job
// that found none stays with the caller, the threads already bound keep theirs, and with
// threads to be had again the pool takes jobs as before.
TEST_F(WorkerThreadPool, AThreadThatCannotStartLeavesTheJobWithTheCaller)
{
    std::atomic<int> done { 0 };
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, nullptr, &done)), nullptr);
    auto* refused = new TestJob(nullptr, nullptr, &done);
    {
        zel::test::CThreadStartFailure failure(0, true);
        CError* error = pool.addJob(refused);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->getLines()[0]
                    == "The thread 'worker-thread' could not be started (Resource temporarily unavailable).");
        destroyError(error);
    }
    EXPECT_EQ(refused->thread, nullptr);
    delete refused;
    CError* unmade = pool.addJob(nullptr);
    EXPECT_NE(unmade, nullptr) << "a job that could not be made is refused too";
    destroyError(unmade);
    pool.startJobs();
    ASSERT_EQ(pool.waitAll(true), nullptr);
    EXPECT_EQ(done, 1);
    pool.releaseAll();

    releaseIdleThreads();
    ASSERT_EQ(pool.addJob(new TestJob(nullptr, nullptr, &done)), nullptr) << "threads to be had again";
    pool.startJobs();
    ASSERT_EQ(pool.waitAll(true), nullptr);
    EXPECT_EQ(done, 2);
}

} // namespace
