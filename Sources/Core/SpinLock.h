#pragma once

#include <atomic>
#include <cstdint>
#include <sched.h>

namespace zel {

// A short-section lock that never sleeps in the kernel: a try-lock, a brief spin, then
// yielding the processor. Holders keep it for a handful of instructions only.
class CSpinLock {
public:
    bool tryLock() noexcept
    {
        std::uint32_t expected = 0;
        return state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }

    void lock() noexcept
    {
        for (int spins = 0; !tryLock(); ++spins) {
            if (spins < 64)
                __builtin_ia32_pause();
            else
                sched_yield();
        }
    }

    void unlock() noexcept { state.store(0, std::memory_order_release); }

private:
    std::atomic<std::uint32_t> state { 0 };
};

// Scoped holder for CSpinLock.
class CSpinLockGuard {
public:
    explicit CSpinLockGuard(CSpinLock& l) noexcept : lock(l) { lock.lock(); }
    ~CSpinLockGuard() { lock.unlock(); }
    CSpinLockGuard(const CSpinLockGuard&) = delete;
    CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

private:
    CSpinLock& lock;
};

} // namespace zel
