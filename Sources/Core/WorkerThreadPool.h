#pragma once

#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "Core/SpinLock.h"
#include "Core/Thread.h"

#include <cstdint>
#include <pthread.h>

namespace zel {

class CError;
class CPersistentThread;
class CWorkerThreadPool;

// One job of a worker pool. The pool's thread stores what run() returned in `error`,
// which waitAll() collects.
class CWorkerThread : public CCheckedObject {
public:
    ~CWorkerThread() override;

    // The job, on a pool thread; its error goes to waitAll.
    [[nodiscard]] virtual CError* run() = 0;

    CError* error = nullptr;
    CPersistentThread* thread = nullptr; // the thread that runs it, set by addJob()
};

// A thread that outlives the pools it serves: it sleeps until a pool starts its job, runs
// it, reports to the pool and sleeps again. Between pools it waits on the process-wide
// idle list, which owns it through the nextIdle chain.
class CPersistentThread final : public CThread {
public:
    CPersistentThread();
    // Deletes the rest of the idle chain after it, stops and joins the thread, then
    // deletes its job.
    ~CPersistentThread() override;

    // Marks the thread busy and wakes it to run its job once.
    void startJob();

private:
    friend class CWorkerThreadPool;

    [[nodiscard]] CError* run() override;

    CPersistentThread* nextIdle = nullptr;
    CWorkerThreadPool* pool = nullptr;
    CWorkerThread* job = nullptr;
    bool busy = false; // guarded by the pool's lock
};

// Spreads jobs over persistent threads taken from the idle list. Order of use: addJob()
// for each job, startJobs(), optionally work on the calling thread, waitAll(), then
// releaseAll() (or the destructor), after which the pool can be filled again. A thread
// that was added but not started counts as finished.
class CWorkerThreadPool {
public:
    CWorkerThreadPool() noexcept;
    ~CWorkerThreadPool();

    CWorkerThreadPool(const CWorkerThreadPool&) = delete;
    CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

    // Binds the job (which the pool then owns) to an idle thread, or to a new one named
    // "worker-thread". When no thread can be started the error is returned and the job
    // stays with the caller.
    [[nodiscard]] CError* addJob(CWorkerThread* job);
    // Starts the job of every thread of the pool.
    void startJobs();
    // Waits until no thread of the pool is busy. With returnFirstError the first job error
    // found is returned at once, even while other jobs still run; otherwise every job error
    // is logged and destroyed.
    [[nodiscard]] CError* waitAll(bool returnFirstError);
    // Waits, deletes the jobs and hands the threads back to the idle list.
    void releaseAll();

    std::int32_t getCount() const noexcept { return count; }
    CPersistentThread* getThread(std::int32_t index) const noexcept { return threads[index]; }

private:
    friend class CPersistentThread;

    void jobFinished(CPersistentThread& thread);

    CSpinLock lock; // guards the busy flags of its threads and `waiting`
    CArray<CPersistentThread*> threads;
    std::int32_t count = 0;
    pthread_mutex_t mutex; // guards `signalled`
    pthread_cond_t condition;
    bool signalled = false;
    bool waiting = false;
};

// The process-wide list of idle persistent threads, built by the library's start-up.
void createIdleThreadList();
// Ends every idle thread and destroys the list.
void destroyIdleThreadList() noexcept;
// Empties the list and ends its threads (stopped and joined); threads bound to a pool stay.
void releaseIdleThreads();

} // namespace zel
