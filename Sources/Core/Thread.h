#pragma once

#include "Core/CheckedObject.h"
#include "Core/String.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace zel {

class CError;

// A joinable thread whose body is run(). The thread sleeps in waitForSignal() until woken
// and ends when run() returns; stopThread() asks it to stop, wakes it and joins it. A named
// thread is listed in the process-wide thread-name map while it runs.
//
// A subclass whose run() uses its own members must call stopThread() in its destructor:
// by the time ~CThread runs, those members are gone.
class CThread : public CCheckedObject {
public:
    CThread() noexcept;
    explicit CThread(const CString& name);
    ~CThread() override;

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread. High priority asks for round-robin real-time scheduling at the
    // highest priority; where the system refuses that, the thread runs at normal priority
    // and a log line says so.
    [[nodiscard]] CError* runThread(bool highPriority);
    // Requests a stop, wakes the thread and joins it; nothing when it is not running.
    void stopThread();
    // Sets the wake flag and signals the thread.
    void wake();

    // From runThread until stopThread has joined it (also after run() returned by itself).
    // The starting thread's view: the body asks isStopRequested.
    bool isRunning() const noexcept { return running; }
    // Whether the caller is this object's running thread.
    bool isCurrentThread() const noexcept { return running && pthread_equal(handle, pthread_self()); }
    // Any thread: stopThread has asked the body to end.
    bool isStopRequested() const noexcept { return stopRequested.load(std::memory_order_acquire); }
    const CString& getName() const noexcept { return name; }

    // The registered name of a running thread; empty when it has none.
    static CString getThreadName(pthread_t handle);

    // Every thread the library starts is made here: false, with errno-style `status` set,
    // when the system refuses (a thread limit, no memory for a stack) or a test plans it.
    [[nodiscard]] static bool createSystemThread(pthread_t& handle, const pthread_attr_t* attributes,
                                                 void* (*entry)(void*), void* argument, int& status) noexcept;
    // For tests: the calling thread's thread starts fail, after `succeeding` more, once or
    // (with andLater) from then on, until stopFailingThreadStarts().
    static void failThreadStartsAfter(std::uint32_t succeeding, bool andLater) noexcept;
    static void stopFailingThreadStarts() noexcept;

protected:
    // The body. An error it returns is logged and destroyed.
    [[nodiscard]] virtual CError* run() = 0;

    // For the body: sleeps until woken, consuming the wake-up; false when a stop was requested.
    bool waitForSignal();

private:
    static void* threadEntry(void* self);
    [[nodiscard]] CError* createThread(bool highPriority);

    pthread_t handle {};
    pthread_mutex_t mutex;  // guards wakeFlag
    pthread_cond_t condition;
    bool wakeFlag = false;
    pthread_attr_t attributes;
    bool running = false;   // touched only by the thread that starts and stops it
    std::atomic<bool> stopRequested { false };
    CString name;
};

// The process-wide map from thread handle to name, built by the library's start-up.
void createThreadNameMap();
void destroyThreadNameMap() noexcept;

} // namespace zel
