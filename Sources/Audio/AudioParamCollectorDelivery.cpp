#include "Audio/AudioParamCollectorDelivery.h"

#include "Audio/AudioParamCollector.h"

#include <cerrno>

namespace zel {

CAudioParamDeliveryWorker::CAudioParamDeliveryWorker(CAudioParamCollector& owner) noexcept
    : CThread(CString("parameter delivery")), collector(owner)
{
    sem_init(&wakeUps, 0, 0);
}

CAudioParamDeliveryWorker::~CAudioParamDeliveryWorker()
{
    stop();
    sem_destroy(&wakeUps);
}

CError* CAudioParamDeliveryWorker::start()
{
    if (isRunning())
        return nullptr;
    stopping.store(false, std::memory_order_relaxed);
    return runThread(false);
}

void CAudioParamDeliveryWorker::request() noexcept
{
    if (!requested.exchange(true, std::memory_order_acq_rel))
        sem_post(&wakeUps);
}

void CAudioParamDeliveryWorker::stop()
{
    if (!isRunning())
        return;
    stopping.store(true, std::memory_order_release);
    sem_post(&wakeUps);
    stopThread();
}

CError* CAudioParamDeliveryWorker::run()
{
    for (;;) {
        while (sem_wait(&wakeUps) != 0 && errno == EINTR) {
        }
        if (stopping.load(std::memory_order_acquire))
            return nullptr;
        // Cleared before delivering: a request made from here on wakes the thread again.
        if (requested.exchange(false, std::memory_order_acq_rel))
            collector.deliverHandedOff();
    }
}

} // namespace zel
