#include "Core/WorkerThreadPool.h"

#include "Core/Error.h"
#include "Core/Globals.h"

namespace zel {

namespace {

constexpr const char* kTaskFailed = "A task that ran beside others failed; the others were finished all the same.";

struct CIdleThreadList {
    CIdleThreadList() noexcept
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~CIdleThreadList() { pthread_mutex_destroy(&mutex); }

    pthread_mutex_t mutex;
    CPersistentThread* first = nullptr;
};

CProcessGlobal<CIdleThreadList> idleThreads;

class CIdleListLock {
public:
    CIdleListLock() noexcept { pthread_mutex_lock(&idleThreads.get().mutex); }
    ~CIdleListLock() { pthread_mutex_unlock(&idleThreads.get().mutex); }
};

// A job that could not be made, or a thread that memory lacked for.
CError* noThreadForJob()
{
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CWorkerThreadPool_addJob_NoMemory A worker thread could not be started: memory ran out.");
}

} // namespace

void createIdleThreadList() { idleThreads.create(); }

void destroyIdleThreadList() noexcept
{
    releaseIdleThreads();
    idleThreads.destroy();
}

void releaseIdleThreads()
{
    CPersistentThread* first;
    {
        CIdleListLock hold;
        first = idleThreads.get().first;
        idleThreads.get().first = nullptr;
    }
    // The chain is ours now; joining its threads needs no lock.
    delete first;
}

// A job's error that no waitAll collected goes with the job: its pool was not waited for.
CWorkerThread::~CWorkerThread() { destroyError(error); }

CPersistentThread::CPersistentThread() : CThread("worker-thread") {}

CPersistentThread::~CPersistentThread()
{
    // Walked rather than recursed, so a long idle chain cannot exhaust the stack.
    while (CPersistentThread* next = nextIdle) {
        nextIdle = next->nextIdle;
        next->nextIdle = nullptr;
        delete next;
    }
    // The body reads this object's fields: stop it before they go.
    stopThread();
    delete job;
}

void CPersistentThread::startJob()
{
    {
        CSpinLockGuard hold(pool->lock);
        busy = true;
    }
    wake();
}

CError* CPersistentThread::run()
{
    while (waitForSignal()) {
        job->error = job->run();
        pool->jobFinished(*this);
    }
    return nullptr;
}

CWorkerThreadPool::CWorkerThreadPool() noexcept
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

CWorkerThreadPool::~CWorkerThreadPool()
{
    releaseAll();
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

CError* CWorkerThreadPool::addJob(CWorkerThread* job)
{
    // A job that could not be made (no memory) is refused like a thread that cannot start.
    if (!job)
        return noThreadForJob();
    CPersistentThread* thread;
    {
        CIdleListLock hold;
        thread = idleThreads.get().first;
        if (thread) {
            idleThreads.get().first = thread->nextIdle;
            thread->nextIdle = nullptr;
        } else {
            thread = new CPersistentThread;
            if (!thread)
                return noThreadForJob();
            if (CError* error = thread->runThread(false)) {
                delete thread;
                return addError(error, ZEL_HERE);
            }
        }
    }
    if (!threads.growToHold(count)) {
        CIdleListLock hold;
        thread->nextIdle = idleThreads.get().first;
        idleThreads.get().first = thread;
        return noThreadForJob();
    }
    job->thread = thread;
    thread->pool = this;
    delete thread->job;
    thread->job = job;
    threads[count++] = thread;
    return nullptr;
}

void CWorkerThreadPool::startJobs()
{
    for (std::int32_t i = 0; i < count; ++i)
        threads[i]->startJob();
}

// Runs on the worker. Clearing busy and reading `waiting` under the same lock that waitAll()
// sets `waiting` under means a job that ends between its scan and its sleep still wakes it.
void CWorkerThreadPool::jobFinished(CPersistentThread& thread)
{
    CSpinLockGuard hold(lock);
    thread.busy = false;
    if (waiting) {
        waiting = false;
        pthread_mutex_lock(&mutex);
        signalled = true;
        pthread_cond_signal(&condition);
        pthread_mutex_unlock(&mutex);
    }
}

CError* CWorkerThreadPool::waitAll(bool returnFirstError)
{
    for (;;) {
        bool pending = false;
        CError* found = nullptr;
        lock.lock();
        for (std::int32_t i = 0; i < count && !found; ++i) {
            CPersistentThread* thread = threads[i];
            if (thread->busy) {
                pending = true;
            } else if (thread->job && thread->job->error) {
                found = thread->job->error;
                thread->job->error = nullptr;
            }
        }
        if (found) {
            // Logging can take a while: never under the spin lock the workers need.
            lock.unlock();
            if (returnFirstError)
                return addError(found, ZEL_HERE);
            showErrorMessage(kTaskFailed, found);
            continue;
        }
        if (!pending) {
            waiting = false;
            lock.unlock();
            return nullptr;
        }
        waiting = true;
        lock.unlock();

        pthread_mutex_lock(&mutex);
        while (!signalled)
            pthread_cond_wait(&condition, &mutex);
        signalled = false;
        pthread_mutex_unlock(&mutex);
    }
}

void CWorkerThreadPool::releaseAll()
{
    showErrorMessage(kTaskFailed, waitAll(false));
    for (std::int32_t i = 0; i < count; ++i) {
        CPersistentThread* thread = threads[i];
        delete thread->job;
        thread->job = nullptr;
        CIdleListLock hold;
        thread->nextIdle = idleThreads.get().first;
        idleThreads.get().first = thread;
    }
    count = 0;
}

} // namespace zel
