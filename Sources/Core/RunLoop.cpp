#include "Core/RunLoop.h"

#include "Core/CheckedObject.h"
#include "Core/Log.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <new>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace zel {

namespace {

class CMonotonicClock final : public CRunLoopClock {
public:
    double now() const noexcept override
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

const CMonotonicClock monotonicClock;

thread_local CRunLoop* currentLoop = nullptr;

constexpr double kNever = std::numeric_limits<double>::infinity();

// Times closer than this are one: a clock that adds up periods drifts from their multiples
// by rounding.
constexpr double kSameTime = 1e-9;

bool isReached(double due, double time) noexcept { return due <= time + kSameTime; }

// The first point of the interval's grid (its whole multiples) after the time.
double gridPointAfter(double time, double interval) noexcept
{
    double n = std::floor(time / interval) + 1.0;
    // The division may round across a grid point either way.
    if (!isReached((n - 1.0) * interval, time))
        n -= 1.0;
    if (isReached(n * interval, time))
        n += 1.0;
    return n * interval;
}

// A descriptor in the wake set, or -1 with the set when the system gave none.
int addToWakeSet(int set, int fd) noexcept
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (set >= 0 && fd >= 0)
        epoll_ctl(set, EPOLL_CTL_ADD, fd, &event);
    return set;
}

} // namespace

struct CRunLoop::Call : CCheckedObject {
    PostedCall function;
    void* context;
    std::uint64_t value;
    Call* next;
};

struct CRunLoop::Timer : CCheckedObject {
    CRunLoopTimerRef ref;
    double due;
    double interval;
    TimerCallback callback;
    void* context;
    std::uint64_t lastPump; // the pump that fired it, or the one under way when it was made
    Timer* next;
};

CRunLoop::CRunLoop(const CRunLoopClock* clock_) noexcept
    : clock(clock_ ? clock_ : &monotonicClock),
      owner(pthread_self()),
      previousCurrent(currentLoop),
      callDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      // The system's timers run on the system's clock only: a test's clock has none.
      timerDescriptor(clock == &monotonicClock ? timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC) : -1),
      wakeDescriptor(addToWakeSet(addToWakeSet(epoll_create1(EPOLL_CLOEXEC), callDescriptor), timerDescriptor)),
      armedDue(kNever)
{
    currentLoop = this;
}

CRunLoop::~CRunLoop()
{
    if (currentLoop == this)
        currentLoop = previousCurrent;
    for (Call* c = pending.exchange(nullptr, std::memory_order_acquire); c;) {
        Call* next = c->next;
        delete c;
        c = next;
    }
    while (Timer* t = timers) {
        timers = t->next;
        delete t;
    }
    for (int fd : { wakeDescriptor, timerDescriptor, callDescriptor })
        if (fd >= 0)
            close(fd);
}

CRunLoop* CRunLoop::current() noexcept { return currentLoop; }

bool CRunLoop::isOwnerThread() const noexcept { return pthread_equal(owner, pthread_self()) != 0; }

double CRunLoop::now() const noexcept { return clock->now(); }

bool CRunLoop::post(PostedCall function, void* context, std::uint64_t value) noexcept
{
    Call* call = new Call;
    if (!call)
        return false;
    call->function = function;
    call->context = context;
    call->value = value;
    // The consumer takes the whole list at once, so a plain push cannot suffer from ABA.
    Call* head = pending.load(std::memory_order_relaxed);
    do
        call->next = head;
    while (!pending.compare_exchange_weak(head, call, std::memory_order_release, std::memory_order_relaxed));
    // Only the post that makes the queue non-empty needs to wake the owner, and none that the
    // owner makes in a pump that has yet to take the queue.
    if (!head && callDescriptor >= 0 && !(isOwnerThread() && pumpTakesCalls)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(callDescriptor, &one, sizeof one);
        // Told after the write: a pump that misses it leaves the descriptor readable, and
        // the next one reads it.
        callSignalled.store(true, std::memory_order_release);
    }
    return true;
}

void CRunLoop::armTimerDescriptor(double due) noexcept
{
    armedDue = due;
    if (timerDescriptor < 0)
        return;
    itimerspec setting {};
    if (due != kNever) {
        // Rounded up, so that the pump it wakes finds the timer due.
        const double seconds = std::floor(due);
        setting.it_value.tv_sec = time_t(seconds);
        setting.it_value.tv_nsec = long(std::ceil((due - seconds) * 1e9)) + 1;
        if (setting.it_value.tv_nsec >= 1000000000L) {
            ++setting.it_value.tv_sec;
            setting.it_value.tv_nsec -= 1000000000L;
        }
        // Zero would disarm it.
        if (setting.it_value.tv_sec <= 0)
            setting.it_value = { 0, 1 };
    }
    timerfd_settime(timerDescriptor, TFD_TIMER_ABSTIME, &setting, nullptr);
}

int CRunLoop::installTimer(double fireDelay, double interval, TimerCallback callback, void* context,
                           CRunLoopTimerRef& timer) noexcept
{
    timer = 0;
    if (!callback || !(fireDelay >= 0) || !(interval >= 0) || std::isinf(fireDelay) || std::isinf(interval))
        return kInvalidTimerArgs;
    Timer* t = new Timer;
    if (!t)
        return kTimerNoMemory;
    t->due = now() + fireDelay;
    t->interval = interval;
    t->callback = callback;
    t->context = context;
    t->next = nullptr;

    CSpinLockGuard guard(timerLock);
    t->ref = ++lastTimerRef;
    t->lastPump = pumpSerial;
    Timer** tail = &timers;
    while (*tail)
        tail = &(*tail)->next;
    *tail = t;
    timer = t->ref;
    if (t->due < armedDue)
        armTimerDescriptor(t->due);
    return 0;
}

bool CRunLoop::removeTimer(CRunLoopTimerRef ref) noexcept
{
    Timer* found = nullptr;
    {
        CSpinLockGuard guard(timerLock);
        for (Timer** link = &timers; *link; link = &(*link)->next) {
            if ((*link)->ref == ref) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    delete found;
    return found != nullptr;
}

int CRunLoop::pump() noexcept
{
    if (!isOwnerThread())
        return 0;
    std::uint64_t serial;
    {
        CSpinLockGuard guard(timerLock);
        serial = ++pumpSerial;
    }
    pumpTakesCalls = true;
    const double time = now();
    int ran = 0;
    while (fireNextDueTimer(time, serial))
        ++ran;
    ran += runReadyDescriptors();
    ran += runPostedCalls();
    // The descriptor wakes the host for the next due timer: already expired for one that a
    // callback made due now, so that it fires at the next pump.
    CSpinLockGuard guard(timerLock);
    double earliest = kNever;
    for (const Timer* t = timers; t; t = t->next)
        earliest = std::min(earliest, t->due);
    if (earliest != armedDue || armedDue <= time)
        armTimerDescriptor(earliest);
    return ran;
}

CRunLoopWatchRef CRunLoop::watchDescriptor(int fd, DescriptorCallback callback, void* context) noexcept
{
    if (fd < 0 || !callback || !isOwnerThread())
        return 0;
    for (Watch& watch : watches) {
        if (watch.ref == 0) {
            followDescriptor(fd, true);
            watch = { ++lastWatchRef, fd, callback, context };
            return watch.ref;
        }
    }
    return 0;
}

bool CRunLoop::unwatchDescriptor(CRunLoopWatchRef ref) noexcept
{
    for (Watch& watch : watches) {
        if (ref != 0 && watch.ref == ref) {
            const int fd = watch.fd;
            watch = {};
            followDescriptor(fd, false);
            return true;
        }
    }
    return false;
}

// A descriptor watched twice stays in the set until its last watch ends.
void CRunLoop::followDescriptor(int fd, bool follow) noexcept
{
    for (const Watch& watch : watches)
        if (watch.ref != 0 && watch.fd == fd)
            return;
    if (follow)
        addToWakeSet(wakeDescriptor, fd);
    else if (wakeDescriptor >= 0)
        epoll_ctl(wakeDescriptor, EPOLL_CTL_DEL, fd, nullptr);
}

// A callback may unwatch any descriptor, or watch new ones: each is looked up again before
// its call, and one watched meanwhile waits for the next pump.
namespace {

constexpr const char* kCallbackShort = "An update or input of the editor was left undone: memory ran out while it was "
                                       "handled. The editor goes on with the next one.";
constexpr const char* kCallbackFailed = "An update or input of the editor was left undone: it failed while it was "
                                        "handled. The editor goes on with the next one.";

// Said once for the loop: a fault that comes back at every pump is the same for the user.
void reportCallbackFault(CProblemLedger& faults, bool memory) noexcept
{
    try {
        if (memory)
            faults.logProblem(kCallbackShort, kCallbackShort);
        else
            faults.logProblem(kCallbackFailed, kCallbackFailed);
    } catch (...) {
        // Without memory for the log line, the loop goes on all the same.
    }
}

// A callback's fault stays in it: the loop is pumped from inside the host's run loop, whose
// frames nothing thrown may reach, and the other callbacks still run.
template <typename Call>
void runCallback(CProblemLedger& faults, Call&& call) noexcept
{
    try {
        call();
    } catch (const std::bad_alloc&) {
        reportCallbackFault(faults, true);
    } catch (...) {
        reportCallbackFault(faults, false);
    }
}

} // namespace

int CRunLoop::runReadyDescriptors() noexcept
{
    pollfd ready[kMaxWatches];
    CRunLoopWatchRef refs[kMaxWatches];
    nfds_t count = 0;
    for (const Watch& watch : watches) {
        if (watch.ref != 0) {
            ready[count] = { watch.fd, POLLIN, 0 };
            refs[count++] = watch.ref;
        }
    }
    if (count == 0 || ::poll(ready, count, 0) <= 0)
        return 0;
    int ran = 0;
    for (nfds_t i = 0; i < count; ++i) {
        if (ready[i].revents == 0)
            continue;
        for (const Watch& watch : watches) {
            if (watch.ref == refs[i]) {
                const Watch call = watch;
                runCallback(callbackFaults, [&call] { call.callback(call.fd, call.context); });
                ++ran;
                break;
            }
        }
    }
    return ran;
}

// Fires the earliest due timer that has not fired in this pump. The callback runs without
// the lock, so it may install or remove timers, its own included.
bool CRunLoop::fireNextDueTimer(double time, std::uint64_t serial) noexcept
{
    TimerCallback callback;
    void* context;
    CRunLoopTimerRef ref;
    Timer* finished = nullptr;
    {
        CSpinLockGuard guard(timerLock);
        Timer** dueLink = nullptr;
        for (Timer** link = &timers; *link; link = &(*link)->next) {
            const Timer* t = *link;
            if (t->lastPump != serial && isReached(t->due, time) && (!dueLink || t->due < (*dueLink)->due))
                dueLink = link;
        }
        if (!dueLink)
            return false;
        Timer* t = *dueLink;
        callback = t->callback;
        context = t->context;
        ref = t->ref;
        if (t->interval > 0) {
            t->lastPump = serial;
            t->due = gridPointAfter(time, t->interval);
        } else {
            *dueLink = t->next;
            finished = t;
        }
    }
    delete finished;
    runCallback(callbackFaults, [=] { callback(ref, context); });
    return true;
}

int CRunLoop::runPostedCalls() noexcept
{
    // Clear the wake-up before taking the queue: a post that lands after the take then
    // signals again instead of being lost.
    if (callDescriptor >= 0 && callSignalled.exchange(false, std::memory_order_acquire)) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t got = read(callDescriptor, &count, sizeof count);
    }
    pumpTakesCalls = false;
    Call* newestFirst = pending.exchange(nullptr, std::memory_order_acquire);
    Call* oldestFirst = nullptr;
    while (newestFirst) {
        Call* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    int ran = 0;
    while (Call* c = oldestFirst) {
        oldestFirst = c->next;
        runCallback(callbackFaults, [c] { c->function(c->context, c->value); });
        delete c;
        ++ran;
    }
    return ran;
}

} // namespace zel
