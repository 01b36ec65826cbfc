#include "Core/Thread.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/SpinLock.h"
#include "Core/TreeMap.h"

#include <cerrno>
#include <cstring>
#include <sched.h>

namespace zel {

namespace {

struct CThreadNameMap {
    CSpinLock lock;
    CTreeMap<std::uint64_t, CString> names;
};

CProcessGlobal<CThreadNameMap> threadNames;

std::uint64_t keyOf(pthread_t handle) noexcept { return std::uint64_t(handle); }

// The calling thread's planned failures: 0 for none, else the starts left until one fails.
constinit thread_local std::uint32_t threadStartCountdown = 0;
constinit thread_local bool failingAfterPlannedStartFailure = false;

bool startFailsByPlan() noexcept
{
    if (threadStartCountdown == 0 || --threadStartCountdown > 0)
        return false;
    threadStartCountdown = failingAfterPlannedStartFailure ? 1 : 0;
    return true;
}

// Without memory for the entry the thread simply has no name: names only label it.
void registerThreadName(pthread_t handle, const CString& name)
{
    CSpinLockGuard hold(threadNames.get().lock);
    static_cast<void>(threadNames.get().names.set(keyOf(handle), name));
}

void unregisterThreadName(pthread_t handle)
{
    CSpinLockGuard hold(threadNames.get().lock);
    threadNames.get().names.erase(keyOf(handle));
}

// Joinable, with explicit round-robin scheduling at the top priority when asked.
bool initAttributes(pthread_attr_t& attributes, bool highPriority)
{
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    if (highPriority) {
        sched_param param {};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attributes, SCHED_RR);
        pthread_attr_setschedparam(&attributes, &param);
        pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM);
    }
    return true;
}

} // namespace

void createThreadNameMap() { threadNames.create(); }
void destroyThreadNameMap() noexcept { threadNames.destroy(); }

CString CThread::getThreadName(pthread_t handle)
{
    CSpinLockGuard hold(threadNames.get().lock);
    const auto* node = threadNames.get().names.find(keyOf(handle));
    return node ? node->value : CString();
}

bool CThread::createSystemThread(pthread_t& handle, const pthread_attr_t* attributes, void* (*entry)(void*),
                                 void* argument, int& status) noexcept
{
    status = startFailsByPlan() ? EAGAIN : pthread_create(&handle, attributes, entry, argument);
    return status == 0;
}

void CThread::failThreadStartsAfter(std::uint32_t succeeding, bool andLater) noexcept
{
    threadStartCountdown = succeeding + 1;
    failingAfterPlannedStartFailure = andLater;
}

void CThread::stopFailingThreadStarts() noexcept { threadStartCountdown = 0; }

CThread::CThread() noexcept
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
}

CThread::CThread(const CString& name_) : CThread()
{
    name = name_;
}

CThread::~CThread()
{
    stopThread();
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

CError* CThread::runThread(bool highPriority)
{
    if (running)
        return addError(nullptr, ZEL_HERE, emptyString, "@zelstr_CThread_runThread_AlreadyRunning Thread is already running.");
    running = true;
    stopRequested.store(false, std::memory_order_release);
    if (CError* error = createThread(highPriority)) {
        running = false;
        return error;
    }
    if (!name.isEmpty())
        registerThreadName(handle, name);
    return nullptr;
}

CError* CThread::createThread(bool highPriority)
{
    if (!initAttributes(attributes, highPriority))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CThread_runThread_createThreadAttrsError The attributes of a new thread could not be made; it is not started.");
    int status = 0;
    static_cast<void>(createSystemThread(handle, &attributes, threadEntry, this, status));
    if (status == EPERM && highPriority) {
        // Real-time scheduling needs a privilege that ordinary users usually lack; the
        // thread is still wanted, so it runs at the normal priority instead.
        pthread_attr_destroy(&attributes);
        if (!initAttributes(attributes, false))
            return addError(nullptr, ZEL_HERE, emptyString,
                            "@zelstr_CThread_runThread_createThreadAttrsError The attributes of a new thread could not be made; it is not started.");
        static_cast<void>(createSystemThread(handle, &attributes, threadEntry, this, status));
        if (status == 0)
            logProblemFormatted("Real-time scheduling is not permitted; the thread \"%s\" runs at normal priority.",
                         name.isEmpty() ? "(unnamed)" : name.toNarrow().text());
    }
    if (status != 0) {
        pthread_attr_destroy(&attributes);
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CThread_runThread_createThreadError The thread '%1' could not be started (%2).",
                        name.isEmpty() ? CString("unnamed") : name, CString(std::strerror(status)));
    }
    return nullptr;
}

void CThread::stopThread()
{
    if (!running)
        return;
    stopRequested.store(true, std::memory_order_release);
    // Out of the map before the join: once joined, a new thread may get the same handle.
    if (!name.isEmpty())
        unregisterThreadName(handle);
    wake();
    pthread_join(handle, nullptr);
    pthread_attr_destroy(&attributes);
    running = false;
}

void CThread::wake()
{
    pthread_mutex_lock(&mutex);
    wakeFlag = true;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}

bool CThread::waitForSignal()
{
    pthread_mutex_lock(&mutex);
    while (!wakeFlag)
        pthread_cond_wait(&condition, &mutex);
    wakeFlag = false;
    pthread_mutex_unlock(&mutex);
    return !isStopRequested();
}

void* CThread::threadEntry(void* self)
{
    showErrorMessage("A background task of the plug-in stopped on a failure; what it had left to do is not done.",
                     static_cast<CThread*>(self)->run());
    return nullptr;
}

} // namespace zel
