#include "HeapHooks.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace heaphooks {
bool available() { return false; }
void startCounting() {}
void startCountingThisThread() {}
long stopCounting() { return 0; }
void failFrom(std::size_t) {}
} // namespace heaphooks

#else

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
}

namespace {

std::atomic<bool> counting { false };
std::atomic<bool> countingOneThread { false };
thread_local bool isCountedThread = false;
std::atomic<std::size_t> failingFrom { 0 };
std::atomic<long> allocations { 0 };

// Counts the call and tells whether it may go ahead.
bool admit(std::size_t bytes) noexcept
{
    if (counting.load(std::memory_order_relaxed) && (!countingOneThread.load(std::memory_order_relaxed) || isCountedThread))
        allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t limit = failingFrom.load(std::memory_order_relaxed);
    if (limit == 0 || bytes < limit)
        return true;
    errno = ENOMEM;
    return false;
}

} // namespace

namespace heaphooks {
bool available() { return true; }
void startCounting()
{
    allocations = 0;
    countingOneThread = false;
    counting = true;
}
void startCountingThisThread()
{
    allocations = 0;
    isCountedThread = true;
    countingOneThread = true;
    counting = true;
}
long stopCounting()
{
    counting = false;
    isCountedThread = false;
    return allocations;
}
void failFrom(std::size_t bytes) { failingFrom = bytes; }
} // namespace heaphooks

// The C library's own allocator does the work; free needs no hook.
extern "C" {

void* malloc(std::size_t bytes) noexcept { return admit(bytes) ? __libc_malloc(bytes) : nullptr; }
void* calloc(std::size_t count, std::size_t bytes) noexcept
{
    return admit(count * bytes) ? __libc_calloc(count, bytes) : nullptr;
}
void* realloc(void* block, std::size_t bytes) noexcept
{
    return admit(bytes) ? __libc_realloc(block, bytes) : nullptr;
}
void* memalign(std::size_t alignment, std::size_t bytes) noexcept
{
    return admit(bytes) ? __libc_memalign(alignment, bytes) : nullptr;
}
void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept { return memalign(alignment, bytes); }
int posix_memalign(void** block, std::size_t alignment, std::size_t bytes) noexcept
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, bytes);
    if (!p)
        return ENOMEM;
    *block = p;
    return 0;
}

} // extern "C"

#endif
