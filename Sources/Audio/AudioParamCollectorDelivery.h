#pragma once

#include "Core/Thread.h"

#include <atomic>
#include <semaphore.h>

namespace zel {

class CAudioParamCollector;
class CError;

// The thread that delivers what the audio thread left pending in a parameter collector: host
// notifications and deferred work whose last hold was a try-lock hold. A request neither
// blocks nor allocates (an atomic flag and a semaphore post), so the audio thread can make
// it; the worker then delivers under the collector's usual protocol.
class CAudioParamDeliveryWorker final : public CThread {
public:
    explicit CAudioParamDeliveryWorker(CAudioParamCollector& collector) noexcept;
    ~CAudioParamDeliveryWorker() override;

    // Starts the thread (at normal priority) unless it runs; an error when it cannot start.
    [[nodiscard]] CError* start();
    // Real-time safe; requests made while one is outstanding fold into it.
    void request() noexcept;
    // Lets a delivery in progress finish and joins the thread. Requests made afterwards are
    // harmless and go unanswered.
    void stop();

private:
    [[nodiscard]] CError* run() override;

    CAudioParamCollector& collector;
    sem_t wakeUps;
    std::atomic<bool> requested { false };
    std::atomic<bool> stopping { false };
};

} // namespace zel
