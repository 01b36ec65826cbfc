#include "Audio/AudioProcessEnv.h"

#include "Core/Error.h"

#include <cstring>
#include <sched.h>

namespace zel {

CAudioBuildFaults::~CAudioBuildFaults()
{
    if (stateOf(record.load(std::memory_order_acquire)) == kFirstIsError)
        destroyError(firstError);
}

bool CAudioBuildFaults::countAndClaimFirst() noexcept
{
    std::uint64_t seen = record.load(std::memory_order_relaxed);
    bool claimed;
    std::uint64_t next;
    do {
        claimed = stateOf(seen) == kFirstEmpty;
        next = seen + 1 + (claimed ? std::uint64_t(kFirstFilling) << 32 : 0);
    } while (!record.compare_exchange_weak(seen, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    return claimed;
}

void CAudioBuildFaults::keepFirst(std::uint32_t state) noexcept
{
    record.fetch_add(std::uint64_t(state - kFirstFilling) << 32, std::memory_order_release);
}

void CAudioBuildFaults::noteOutOfMemory(const CString& where) noexcept
{
    if (!countAndClaimFirst())
        return; // a later fault: counted
    // The name's 8-bit form, copied without allocating: memory has run out.
    std::uint32_t n = 0;
    for (; n < where.length() && n + 1 < kNameBytes; ++n)
        outOfMemoryAt[n] = char(where.charAt(std::int32_t(n)));
    outOfMemoryAt[n] = 0;
    keepFirst(kFirstIsOutOfMemory);
}

void CAudioBuildFaults::note(CError* error) noexcept
{
    if (!countAndClaimFirst()) {
        destroyError(error); // only the first fault is reported; the later ones are counted
        return;
    }
    firstError = error;
    keepFirst(kFirstIsError);
}

CError* CAudioBuildFaults::take()
{
    CSpinLockGuard hold(takeLock);
    // The first fault is read while it is kept, and the record emptied only if no fault came
    // meanwhile: a fault is kept first or counted with the one kept, never lost.
    for (int spins = 0;; ++spins) {
        std::uint64_t seen = record.load(std::memory_order_acquire);
        if (countOf(seen) == 0)
            return nullptr;
        const std::uint32_t state = stateOf(seen);
        if (state == kFirstFilling) {
            if (spins < 64)
                __builtin_ia32_pause();
            else
                sched_yield();
            continue;
        }
        char name[kNameBytes];
        if (state == kFirstIsOutOfMemory)
            std::memcpy(name, outOfMemoryAt, sizeof name);
        CError* error = firstError;
        if (!record.compare_exchange_strong(seen, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
            continue;
        return state == kFirstIsError ? error : outOfMemoryError(CString(name));
    }
}

CError* CAudioBuildFaults::outOfMemoryError(const CString& where)
{
    return addError(nullptr, ZEL_HERE, where,
                    "@zelstr_CAudioBuildFaults_outOfMemoryError_NoMemory Not enough memory to build the audio process '%1'.",
                    where);
}

} // namespace zel
