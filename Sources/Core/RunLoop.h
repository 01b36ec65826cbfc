#pragma once

#include "Core/ProblemLedger.h"
#include "Core/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace zel {

// Time source of a run loop, in seconds from an arbitrary origin.
class CRunLoopClock {
public:
    virtual ~CRunLoopClock() = default;
    virtual double now() const noexcept = 0;
};

// A clock that moves only when told to: tests drive timers with it.
class CManualClock final : public CRunLoopClock {
public:
    double now() const noexcept override { return seconds; }
    void set(double t) noexcept { seconds = t; }
    void advance(double dt) noexcept { seconds += dt; }

private:
    double seconds = 0;
};

// Names an installed timer; 0 names none.
using CRunLoopTimerRef = std::uint64_t;
// Names a watched descriptor; 0 names none.
using CRunLoopWatchRef = std::uint64_t;

// The event loop of one user-interface thread: calls posted from any thread, timers and
// watched descriptors, all run on the owner thread when it pumps the loop. In a host the
// host's own loop pumps it whenever wakeFd() becomes readable; tests pump it by hand with a
// CManualClock.
//
// A loop belongs to the thread that constructs it, which becomes that thread's current()
// loop until the loop is destroyed, on the same thread. A loop must outlive everything
// that may still post to it or hold one of its timers.
class CRunLoop {
public:
    using PostedCall = void (*)(void* context, std::uint64_t value);
    using TimerCallback = void (*)(CRunLoopTimerRef timer, void* context);
    using DescriptorCallback = void (*)(int fd, void* context);

    // Timer installation failures; 0 is success.
    static constexpr int kInvalidTimerArgs = -1;
    static constexpr int kTimerNoMemory = -2;

    // With no clock the loop reads the system's monotonic clock.
    explicit CRunLoop(const CRunLoopClock* clock = nullptr) noexcept;
    // Drops pending calls unrun and removes every timer.
    ~CRunLoop();

    CRunLoop(const CRunLoop&) = delete;
    CRunLoop& operator=(const CRunLoop&) = delete;

    // The loop of the calling thread, or null when it has none.
    static CRunLoop* current() noexcept;

    // Queues call(context, value) for the owner thread's next pump and returns at once;
    // callable from any thread, never waits for a lock. Calls run in the order posted.
    // False, with nothing queued, only when memory is exhausted.
    bool post(PostedCall call, void* context, std::uint64_t value = 0) noexcept;

    // Installs a timer that first fires fireDelay seconds from now and then every interval
    // seconds (only once when interval is 0). The repeats fall on the grid of whole multiples
    // of the interval on the loop's clock: timers of one period (or of multiples of it) fire
    // in the same pump, so that a loop of many timers wakes once per period. A fire that
    // falls behind by whole periods runs once and keeps to the grid. Returns 0 and sets
    // timer, or a failure status.
    int installTimer(double fireDelay, double interval, TimerCallback callback, void* context,
                     CRunLoopTimerRef& timer) noexcept;
    // After this returns on the owner thread the timer's callback is never called again.
    // False when no such timer is installed.
    bool removeTimer(CRunLoopTimerRef timer) noexcept;

    // Owner thread only: has every pump() call callback(fd, context) while the descriptor is
    // readable or its other end has gone (the callback reads, or unwatches it); wakeFd()
    // tells of it. The pump never waits on it. 0 when kMaxWatches descriptors are watched
    // already.
    static constexpr int kMaxWatches = 16;
    CRunLoopWatchRef watchDescriptor(int fd, DescriptorCallback callback, void* context) noexcept;
    // Owner thread only; the callback is not called again. False when no such watch exists.
    bool unwatchDescriptor(CRunLoopWatchRef watch) noexcept;

    // Owner thread only: fires each due timer once (earliest first), calls the callbacks of
    // the watched descriptors that are ready, then runs the calls posted before the pump took
    // them; calls and timers they add wait for the next pump. Returns the number of callbacks
    // run.
    int pump() noexcept;

    // The time of the loop's clock (the system's monotonic clock unless one was given).
    double now() const noexcept;

    // Readable while pump() has something to do: a posted call waits, a watched descriptor
    // is ready, or (with the system's clock) a timer is due. A host watches it and pumps the
    // loop only then. -1 when the system gave none (pump() still does everything).
    int wakeFd() const noexcept { return wakeDescriptor; }

    bool isOwnerThread() const noexcept;

private:
    struct Call;
    struct Timer;

    bool fireNextDueTimer(double time, std::uint64_t pumpSerial) noexcept;
    int runReadyDescriptors() noexcept;
    int runPostedCalls() noexcept;
    // Sets the timer descriptor to expire at `due` (never for infinity); the caller holds
    // timerLock.
    void armTimerDescriptor(double due) noexcept;
    // Adds a descriptor to the wake descriptor's set, or takes it out.
    void followDescriptor(int fd, bool follow) noexcept;

    const CRunLoopClock* clock;
    pthread_t owner;
    CRunLoop* previousCurrent;
    int callDescriptor;  // an eventfd: readable while posted calls wait
    int timerDescriptor; // a timerfd set to the earliest due timer; -1 with a clock of a test
    int wakeDescriptor;  // an epoll set of the two and the watched descriptors

    std::atomic<Call*> pending { nullptr }; // newest first
    std::atomic<bool> callSignalled { false }; // the call descriptor was written
    bool pumpTakesCalls = false;               // owner thread only: a pump will take the queue

    CSpinLock timerLock; // guards the timer list, the id counter, the pump serial and armedDue
    Timer* timers = nullptr;
    double armedDue; // when the timer descriptor expires; infinity: never
    CRunLoopTimerRef lastTimerRef = 0;
    std::uint64_t pumpSerial = 0;

    struct Watch {
        CRunLoopWatchRef ref = 0; // 0: a free slot
        int fd = -1;
        DescriptorCallback callback = nullptr;
        void* context = nullptr;
    };
    Watch watches[kMaxWatches]; // owner thread only
    CRunLoopWatchRef lastWatchRef = 0;
    CProblemLedger callbackFaults; // what the callbacks met, said once for the loop
};

} // namespace zel
