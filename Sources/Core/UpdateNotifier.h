#pragma once

#include "Core/CheckedObject.h"
#include "Core/TreeMap.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CUpdateNotifier;

// What a notifier hands its listeners. Each kind of notifier defines the meaning of `sender`
// (the app data stores: the object that wrote) and may derive a record with more fields;
// the mechanism itself reads only `key`, which selects the listeners.
struct CUpdateMessage {
    const void* sender = nullptr;
    std::int64_t key = 0;
};

// The listening half of the observer pair. A listener is registered with at most one
// notifier under one key. Neither side owns the other and either may be destroyed first,
// on any thread: a listener reaches its notifier only after finding it in the process-wide
// registry of live notifiers, under that registry's lock for it.
//
// update runs on the notifying thread under the notifier's lock, so it must stay short and
// must not attach or detach listeners. A final listener class that may be notified while it
// is destroyed detaches (setNotifier(nullptr)) in its own destructor, before its own parts go.
class CUpdateListener : public CCheckedObject {
public:
    CUpdateListener() noexcept = default;
    // Detaches from the notifier when that is still alive.
    ~CUpdateListener() override;
    CUpdateListener(const CUpdateListener&) = delete;
    CUpdateListener& operator=(const CUpdateListener&) = delete;

    // Detaches from the current notifier, then attaches to `notifier` under the key it gives
    // for `argument` (CUpdateNotifier::getKey). A null or destroyed notifier attaches nothing.
    void setNotifier(CUpdateNotifier* notifier, std::uint64_t argument = 0);

    // The notifier this listener is registered with; null when none.
    CUpdateNotifier* getNotifier() const noexcept { return notifier.load(std::memory_order_acquire); }

    // A change of the key this listener is registered under; message may be null (key 0).
    virtual void update(const CUpdateMessage* message) = 0;

private:
    friend class CUpdateNotifier;

    // Detaches from the current notifier, if it is alive; the caller holds `mutex`.
    void detachLocked();

    std::recursive_mutex mutex; // serialises this listener's attaching, detaching and destruction
    // Written by this listener under `mutex`, and cleared by the notifier that drops it.
    std::atomic<CUpdateNotifier*> notifier { nullptr };
    std::int64_t key = 0; // valid while `notifier` is set
};

// A listener that serves one object: `owner` is set by the object that builds it.
template <typename T>
class COwnedUpdateListener : public CUpdateListener {
public:
    explicit COwnedUpdateListener(T* owner = nullptr) noexcept : owner(owner) {}

    T* owner;
};

// The publishing half: per key, the set of listeners attached to it.
class CUpdateNotifier : public CCheckedObject {
public:
    // Enters the registry of live notifiers.
    CUpdateNotifier();
    // Leaves the registry and drops every listener (their notifier becomes null).
    ~CUpdateNotifier() override;
    CUpdateNotifier(const CUpdateNotifier&) = delete;
    CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

    // The key a listener attaching with `argument` is registered under; by default the
    // argument itself. Runs with the listener's and the registry's locks held.
    virtual std::int64_t getKey(std::uint64_t argument);

    // Calls update of every listener of the message's key (0 for a null message), in
    // ascending order of listener address, under this notifier's lock.
    void notifyListeners(const CUpdateMessage* message);
    // Removes the listener from the key's set, and the key when its set becomes empty.
    void removeListener(CUpdateListener* listener, std::int64_t key);
    // Removes the key with all its listeners.
    void removeKey(std::int64_t key);

protected:
    // Leaves the registry and drops every listener. A derived class whose getKey uses its own
    // members calls it first in its destructor, so that no listener attaches while they go.
    void leaveRegistry();

private:
    friend class CUpdateListener;

    // Listeners of one key, ordered by address.
    using CListenerSet = CTreeMap<std::uint64_t, CUpdateListener*>;

    // Adds under the key; the caller holds the registry lock of this notifier.
    void addListener(CUpdateListener* listener, std::int64_t key);
    // Clears the notifier field of every listener of the set that still points here.
    void dropListeners(CListenerSet& set);

    std::recursive_mutex mutex; // guards `listeners`; held while listeners are notified
    CTreeMap<std::int64_t, CListenerSet> listeners;
};

// --- The registry of live notifiers: 64 stripes, each a lock and a set of addresses.

inline constexpr std::uint32_t kNotifierStripes = 64;

// The stripe of a notifier whose CUpdateNotifier part lies at `address`: a hash that mixes
// every bit of the address, so regularly spaced notifiers still spread over the stripes.
std::uint32_t notifierStripe(std::uint64_t address) noexcept;

// Built by the library's start-up before any notifier exists, destroyed after the last.
void createNotifierRegistry();
void destroyNotifierRegistry() noexcept;

} // namespace zel
