#include "Core/UpdateNotifier.h"

#include "Core/Globals.h"

#include <cstdlib>

namespace zel {

namespace {

// The live notifiers by address, striped so that unrelated notifiers rarely share a lock.
// The mutexes come first so that the sets go before them at exit.
struct CNotifierRegistry {
    std::recursive_mutex mutexes[kNotifierStripes];
    CTreeMap<std::uint64_t, bool> sets[kNotifierStripes];
};

CProcessGlobal<CNotifierRegistry> registryStore;

std::uint64_t addressOf(const void* p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

// Holds the registry lock of one notifier address. While it is held, a notifier found alive
// cannot finish leaving the registry, so it may be used.
class CStripeGuard {
public:
    explicit CStripeGuard(const CUpdateNotifier* notifier)
        : address(addressOf(notifier)), stripe(notifierStripe(address)), hold(registry().mutexes[stripe])
    {
    }

    bool isAlive() const { return registry().sets[stripe].find(address) != nullptr; }
    void enter() { registry().sets[stripe][address] = true; }
    void leave() { registry().sets[stripe].erase(address); }

private:
    static CNotifierRegistry& registry() noexcept { return registryStore.get(); }

    std::uint64_t address;
    std::uint32_t stripe;
    std::lock_guard<std::recursive_mutex> hold;
};

} // namespace

std::uint32_t notifierStripe(std::uint64_t address) noexcept
{
    using U128 = unsigned __int128;
    const std::uint64_t x = address ^ 0x01D2EE0AE40A48DCu;
    const U128 first = U128(x) * 0x4EF2E8526FEA8BC8u;
    const std::uint64_t c = std::uint64_t(first >> 64) + 0x4EF2E8526FEA8BC9u;
    const U128 second = U128(std::uint64_t(first) ^ c) * c;
    return std::uint32_t((std::uint64_t(second) ^ (c + std::uint64_t(second >> 64))) & (kNotifierStripes - 1));
}

void createNotifierRegistry() { registryStore.create(); }

void destroyNotifierRegistry() noexcept { registryStore.destroy(); }

// --- CUpdateListener

CUpdateListener::~CUpdateListener()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    detachLocked();
}

void CUpdateListener::setNotifier(CUpdateNotifier* newNotifier, std::uint64_t argument)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    detachLocked();
    if (!newNotifier)
        return;
    CStripeGuard stripe(newNotifier);
    if (!stripe.isAlive())
        return;
    key = newNotifier->getKey(argument);
    newNotifier->addListener(this, key);
}

void CUpdateListener::detachLocked()
{
    CUpdateNotifier* current = notifier.load(std::memory_order_acquire);
    if (!current)
        return;
    {
        CStripeGuard stripe(current);
        // A notifier that is no longer alive has already dropped this listener.
        if (stripe.isAlive())
            current->removeListener(this, key);
    }
    notifier.store(nullptr, std::memory_order_release);
}

// --- CUpdateNotifier

CUpdateNotifier::CUpdateNotifier()
{
    CStripeGuard stripe(this);
    stripe.enter();
}

CUpdateNotifier::~CUpdateNotifier() { leaveRegistry(); }

void CUpdateNotifier::leaveRegistry()
{
    // Everything happens under the stripe lock: a listener that is being destroyed or
    // re-attached on another thread at this moment waits for it there, so no listener is
    // freed while it is visited, and none is cleared after it has moved to another notifier.
    CStripeGuard stripe(this);
    stripe.leave();
    std::lock_guard<std::recursive_mutex> hold(mutex);
    for (auto& entry : listeners)
        dropListeners(entry.value);
    listeners.clear();
}

std::int64_t CUpdateNotifier::getKey(std::uint64_t argument) { return std::int64_t(argument); }

void CUpdateNotifier::notifyListeners(const CUpdateMessage* message)
{
    const std::int64_t key = message ? message->key : 0;
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const auto* node = listeners.find(key);
    if (!node)
        return;
    for (auto& entry : node->value)
        entry.value->update(message);
}

void CUpdateNotifier::addListener(CUpdateListener* listener, std::int64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    listeners[key][addressOf(listener)] = listener;
    listener->notifier.store(this, std::memory_order_release);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, std::int64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    auto* node = listeners.find(key);
    if (!node)
        return;
    // Only a listener found in a set is touched: a listener stays alive while it is in one.
    if (auto* entry = node->value.find(addressOf(listener))) {
        CUpdateNotifier* self = this;
        listener->notifier.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        node->value.erase(entry);
    }
    if (node->value.isEmpty())
        listeners.erase(node);
}

void CUpdateNotifier::removeKey(std::int64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (auto* node = listeners.find(key)) {
        dropListeners(node->value);
        listeners.erase(node);
    }
}

void CUpdateNotifier::dropListeners(CListenerSet& set)
{
    for (auto& entry : set) {
        CUpdateNotifier* self = this;
        entry.value->notifier.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
}

} // namespace zel
