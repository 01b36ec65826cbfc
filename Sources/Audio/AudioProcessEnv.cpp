#include "Audio/AudioProcessEnv.h"

#include "Core/Error.h"

namespace zel {

CAudioBuildFaults::~CAudioBuildFaults() { destroyError(firstError); }

void CAudioBuildFaults::noteOutOfMemory(const CString& where) noexcept
{
    noted.fetch_add(1, std::memory_order_acq_rel);
    if (!lock.tryLock())
        return; // the main thread is taking the faults: this one is counted
    if (!firstError && !outOfMemory) {
        outOfMemory = true;
        // The name's 8-bit form, copied without allocating: memory has run out.
        std::uint32_t n = 0;
        for (; n < where.length() && n + 1 < kNameBytes; ++n)
            outOfMemoryAt[n] = char(where.charAt(std::int32_t(n)));
        outOfMemoryAt[n] = 0;
    }
    lock.unlock();
}

void CAudioBuildFaults::note(CError* error) noexcept
{
    noted.fetch_add(1, std::memory_order_acq_rel);
    if (lock.tryLock()) {
        if (!firstError && !outOfMemory) {
            firstError = error;
            error = nullptr;
        }
        lock.unlock();
    }
    // Only the first fault is reported; the later ones are counted in `noted`.
    destroyError(error);
}

CError* CAudioBuildFaults::take()
{
    CSpinLockGuard hold(lock);
    if (noted.exchange(0, std::memory_order_acq_rel) == 0)
        return nullptr;
    CError* error = firstError;
    firstError = nullptr;
    if (outOfMemory)
        error = outOfMemoryError(CString(outOfMemoryAt));
    else if (!error)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CAudioBuildFaults_take_Failed A part of the audio graph could not be built.");
    outOfMemory = false;
    return error;
}

CError* CAudioBuildFaults::outOfMemoryError(const CString& where)
{
    return addError(nullptr, ZEL_HERE, where,
                    "@zelstr_CAudioBuildFaults_outOfMemoryError_NoMemory Not enough memory to build the audio process '%1'.",
                    where);
}

} // namespace zel
