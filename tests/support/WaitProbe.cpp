#include "support/WaitProbe.h"
#include "support/Waiting.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace zel::test {

namespace {

// Each probe is a new generation: a thread watched by an earlier one is not counted.
std::atomic<unsigned> generation { 0 };
std::atomic<bool> probing { false };
thread_local unsigned watchedIn = 0;
std::atomic<long> waits[std::size_t(CWaitKind::kCount)];

void note(CWaitKind kind) noexcept
{
    if (probing.load(std::memory_order_acquire) && watchedIn == generation.load(std::memory_order_relaxed))
        waits[std::size_t(kind)].fetch_add(1, std::memory_order_release);
}

// The definition the call would have reached without the probe: the C library's, or a
// sanitizer's that wraps it.
template <typename Function>
Function next(const char* name) noexcept
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

auto realJoin()
{
    static const auto join = next<int (*)(pthread_t, void**)>("pthread_join");
    return join;
}

auto realConditionWait()
{
    static const auto wait = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    return wait;
}

// Resolved at start-up too, not only at the first call: the first wait of a thread of a library
// being unloaded would otherwise ask the loader for the symbol, and the loader's lock is held by
// the thread that unloads the library while it waits for that thread to end.
const bool waitsResolvedAtStartUp = (realJoin(), realConditionWait(), true);

} // namespace

CWaitProbe::CWaitProbe() noexcept
{
    for (std::atomic<long>& count : waits)
        count.store(0, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_relaxed);
    probing.store(true, std::memory_order_release);
}

CWaitProbe::~CWaitProbe() { probing.store(false, std::memory_order_release); }

void CWaitProbe::watchThisThread() const noexcept { watchedIn = generation.load(std::memory_order_relaxed); }

bool CWaitProbe::waitForWait(CWaitKind kind) const
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitDeadline;
    while (waits[std::size_t(kind)].load(std::memory_order_acquire) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Polled: the hooks run inside the waits of any thread and take no lock of their own.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace zel::test

using zel::test::CWaitKind;

extern "C" {

int sched_yield() noexcept
{
    zel::test::note(CWaitKind::kYield);
    return int(syscall(SYS_sched_yield));
}

int pthread_join(pthread_t thread, void** result)
{
    zel::test::note(CWaitKind::kJoin);
    return zel::test::realJoin()(thread, result);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    zel::test::note(CWaitKind::kCondition);
    return zel::test::realConditionWait()(condition, mutex);
}

} // extern "C"
