/*
 * Keeps a process-wide pool of real FFT plan entries, one LIFO free list per order, behind a
 * recursive mutex. acquire pops an entry of the order or builds one; release pushes it back to the
 * front of its list. Entries are never freed on release, only by the destructor, and only those
 * then on a list. The store is created and destroyed through the module hooks registered at the
 * end.
 */
#include "Audio/Processes/FftPlanCache.h"

#include "Core/Globals.h"
#include "Core/ModuleInit.h"
#include "Core/ZelMemAllocator.h"

#include "RealFft.h"

#include <cstdlib>

namespace zel {

namespace {

CProcessGlobal<CFftPlanCache> fftPlanCacheStore;

class CMutexGuard {
public:
    explicit CMutexGuard(pthread_mutex_t& m) noexcept : mutex(m) { pthread_mutex_lock(&mutex); }
    ~CMutexGuard() { pthread_mutex_unlock(&mutex); }
    CMutexGuard(const CMutexGuard&) = delete;
    CMutexGuard& operator=(const CMutexGuard&) = delete;

private:
    pthread_mutex_t& mutex;
};

} // namespace

// Bound at constant initialization to the store's object, which createFftPlanCache constructs at
// start-up.
constinit CFftPlanCache& fftPlanCache = fftPlanCacheStore.get();

CFftPlanCache::CFftPlanCache()
{
    // Recursive, as the library's other process-wide mutexes.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CFftPlanCache::~CFftPlanCache()
{
    // Entries still held by users are on no list and are not freed here.
    for (std::int32_t order = kOrderCount - 1; order >= 0; --order) {
        while (CFftPlanEntry* entry = freeLists[order]) {
            freeLists[order] = entry->next;
            destroy(entry);
        }
    }
    pthread_mutex_destroy(&mutex);
}

CFftPlanEntry* CFftPlanCache::acquire(std::int32_t order)
{
    // Checked before locking, so freeLists is only ever indexed within 0 to 30.
    if (order < 0 || order >= kOrderCount)
        return nullptr;
    CMutexGuard hold(mutex);
    if (CFftPlanEntry* entry = freeLists[order]) {
        freeLists[order] = entry->next;
        // Clears the link so the taker holds no pointer into the list.
        entry->next = nullptr;
        return entry;
    }
    // Built while the mutex is held, so concurrent takers of an empty order build their entries
    // one after another.
    return build(order);
}

void CFftPlanCache::release(CFftPlanEntry* entry)
{
    if (!entry)
        return;
    CMutexGuard hold(mutex);
    entry->next = freeLists[entry->order];
    freeLists[entry->order] = entry;
}

// An entry whose plan could not be built is never handed out: a transform on it would do
// nothing and leave its buffer as it was, which the resampler would pass off as audio.
CFftPlanEntry* CFftPlanCache::build(std::int32_t order)
{
    std::uint32_t planBytes = 0, initBytes = 0;
    std::int32_t workBytes = 0;
    // A failed size query returns null before anything is allocated.
    if (realfft::realFftGetSize(order, realfft::kFftNoScaling, 1, &planBytes, &initBytes, &workBytes) != realfft::kFftOk)
        return nullptr;

    auto* entry = static_cast<CFftPlanEntry*>(memAlloc(sizeof(CFftPlanEntry)));
    if (!entry)
        return nullptr;
    // For example, order 11 gives 2048 points and an inversePoints of 1/2048.
    const std::int32_t points = std::int32_t(1) << order;
    *entry = { order, points, 1.0 / points, nullptr, nullptr, memAlloc(planBytes), memAlloc(std::size_t(workBytes)) };

    // Needed only by realFftInit, so it is freed right after, whether or not the plan was built.
    void* initBuffer = memAlloc(initBytes);
    // Short-circuits: realFftInit is not attempted when any of the three allocations failed.
    const bool built = entry->planMemory && entry->workBuffer && initBuffer
                       && realfft::realFftInit(&entry->plan, order, realfft::kFftNoScaling, 1, entry->planMemory,
                                               initBuffer)
                              == realfft::kFftOk;
    if (initBuffer)
        memFree(initBuffer);
    if (!built) {
        destroy(entry);
        return nullptr;
    }
    return entry;
}

void CFftPlanCache::destroy(CFftPlanEntry* entry) noexcept
{
    // Null checks let destroy free a partly built entry from build.
    if (entry->planMemory)
        memFree(entry->planMemory);
    if (entry->workBuffer)
        memFree(entry->workBuffer);
    memFree(entry);
}

namespace {

void createFftPlanCache() { fftPlanCacheStore.create(); }
void destroyFftPlanCache() noexcept { fftPlanCacheStore.destroy(); }

} // namespace

ZEL_MODULE_GLOBAL(fftPlanCacheGlobal, 29, createFftPlanCache, destroyFftPlanCache);

} // namespace zel
