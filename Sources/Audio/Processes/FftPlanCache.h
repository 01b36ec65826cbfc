#pragma once

#include <cstdint>
#include <pthread.h>

namespace realfft {
struct RealFftPlan;
}

namespace zel {

// One real FFT plan in unscaled mode together with the work buffer its transforms use. An entry
// belongs either to the cache (on a free list) or to exactly one user, because the work buffer
// must not be shared by two transforms at once.
struct CFftPlanEntry {
    std::int32_t order;
    std::int32_t points;   // N = 2^order
    double inversePoints;  // 1/N, the factor the unscaled transforms leave to their user
    CFftPlanEntry* next;   // free-list link while the cache holds the entry
    realfft::RealFftPlan* plan;
    void* planMemory;
    void* workBuffer;
};

// Process-wide recycling of FFT plans, one LIFO free list per order. Plans are costly to build
// and every clipper needs four, so entries given back are kept for the next taker until the
// process ends. Acquiring and releasing take a mutex: call them while a graph is built or torn
// down, never from a block being processed.
class CFftPlanCache {
public:
    static constexpr std::int32_t kOrderCount = 31;

    CFftPlanCache();
    // Frees the entries on the free lists, highest order first; acquired entries are not touched.
    ~CFftPlanCache();

    CFftPlanCache(const CFftPlanCache&) = delete;
    CFftPlanCache& operator=(const CFftPlanCache&) = delete;

    // An entry of that order, reused or newly built; null when the order has no slot, the engine
    // cannot plan it or memory runs out.
    CFftPlanEntry* acquire(std::int32_t order);
    // Gives an entry back; null is ignored.
    void release(CFftPlanEntry* entry);

private:
    static CFftPlanEntry* build(std::int32_t order);
    static void destroy(CFftPlanEntry* entry) noexcept;

    pthread_mutex_t mutex;
    CFftPlanEntry* freeLists[kOrderCount] = {};
};

// The cache every resampler of the process uses, built by the library's start-up and
// destroyed at exit; its destruction frees pooled blocks, so it comes before the small-object
// allocator's teardown.
extern CFftPlanCache& fftPlanCache;

} // namespace zel
